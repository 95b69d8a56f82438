// Fuzzes the node-text parser of mesh-attached effects: any bytes (cut at
// the first NUL) as the text of a mesh hierarchy node. The parser must not
// fail; a type of 4 names an effect whose name is a token of the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/fx/fxevent.h"

#include "fuzztext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzztext::TextUpToNul(data, size);
    FXNodeEffect parsed = FXParseNodeText(text.c_str());
    if (parsed.effectGiven && (parsed.effect.empty() || text.find(parsed.effect) == std::string::npos))
        abort();
    if (parsed.effect.find_first_of(" \t\r\n;") != std::string::npos)
        abort();
    return 0;
}
