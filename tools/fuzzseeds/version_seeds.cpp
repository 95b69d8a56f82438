// Seeds of the client's version file: files the writer makes, the "v" form,
// the platform keys in other orders, long and malformed lines.
#include "fuzzseeds/fuzzseeds.h"

#include <cstdio>

#include "quorvath3/clientversion.h"

namespace {

std::string KeyLine(uint32_t key, const char* value)
{
    char line[160];
    snprintf(line, sizeof line, "%08x %s\n", key, value);
    return line;
}

}  // namespace

std::vector<FuzzSeed> VersionFileSeeds(const FuzzSeedPlace&)
{
    const VersionFileKeys& k = GetVersionFileKeys();
    return TextSeeds("version",
                     {
                         MakeVersionFileText("1.0.0"),
                         "v1.2.3\n",
                         "00000000 1.2\n" + KeyLine(k.k2, "1.3"),
                         KeyLine(0x12345678, "9") + KeyLine(k.k3, "2.0") + KeyLine(k.k4, "2.1"),
                         "00000000 " + std::string(200, 'x') + "\n" + KeyLine(k.k1, "3"),
                         "00000000 1.0\ngarbage\n",
                         std::string(130, 'a') + "v9\n",
                     });
}
