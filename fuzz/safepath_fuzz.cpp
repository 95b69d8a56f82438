// Fuzzes the confinement of file names that scripts and the console give for
// writing. Input: a file name (cut at the first NUL). A name the check
// accepts must stay below the data directory however its components are
// read: with '\\' as a separator too, the name joined to a directory and
// taken to its normal form still lies inside that directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "quorvath3/safepath.h"

#include "fuzztext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fuzztext::TextUpToNul(data, size);
    if (!IsSafeDataPath(name.c_str()))
        return 0;
    std::string slashes = name;
    for (char& c : slashes)
        if (c == '\\')
            c = '/';
    const std::filesystem::path inside = (std::filesystem::path("data") / slashes).lexically_normal();
    const std::string normal = inside.generic_string();
    if (name.empty() || slashes[0] == '/' || (normal != "data" && normal.rfind("data/", 0) != 0)) {
        fprintf(stderr, "accepted name leaves the data directory: \"%s\" -> \"%s\"\n", name.c_str(), normal.c_str());
        abort();
    }
    return 0;
}
