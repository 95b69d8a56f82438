// Fuzzes the node-text parser of mesh-attached effects: any bytes (cut at
// the first NUL) as the text of a mesh hierarchy node. The parser must not
// fail; a type of 4 names an effect whose name is a token of the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/fx/fxevent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(strnlen(text.c_str(), text.size()));
    FXNodeEffect parsed = FXParseNodeText(text.c_str());
    if (parsed.effectGiven && (parsed.effect.empty() || text.find(parsed.effect) == std::string::npos))
        abort();
    if (parsed.effect.find_first_of(" \t\r\n;") != std::string::npos)
        abort();
    return 0;
}
