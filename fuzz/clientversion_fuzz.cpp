// The client's version file: any bytes as the file's text, read line by
// line into the version (never more than 127 characters, always ended).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorvath3/clientversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char version[128];
    ParseVersionText(reinterpret_cast<const char*>(data), size, version, sizeof version);
    if (strnlen(version, sizeof version) >= sizeof version)
        __builtin_trap();
    return 0;
}
