// Fuzzes the BC7 and BC6H block decoders.
//   [kind: 0 BC7, 1 BC6H unsigned, 2 BC6H signed][mode mask, 4 bytes]
//   [flags, 1 byte][16-byte blocks...]
// A block that is not decoded must leave the output as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nq/display/bptc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const int kind = data[0] % 3;
    uint32_t mask;
    memcpy(&mask, data + 1, 4);
    const uint32_t flags = data[5];
    for (size_t at = 6; at + 16 <= size; at += 16) {
        const uint8_t* block = data + at;
        if (kind == 0) {
            uint32_t out[16];
            memset(out, 0xA5, sizeof out);
            const bool decoded = DecodeBlockBC7(block, mask, flags, out);
            const int mode = GetModeBC7(block);
            if (decoded != (mode >= 0 && (mask >> mode & 1) && !((flags & 2) && mode >= 4) && !((flags & 4) && mode < 4)))
                abort();
            if (!decoded)
                for (uint32_t w : out)
                    if (w != 0xA5A5A5A5u)
                        abort();
            continue;
        }
        uint64_t out[16];
        memset(out, 0xA5, sizeof out);
        const int decoded = DecodeBlockBC6H(block, mask, kind == 2, out);
        for (uint64_t v : out)
            if (decoded ? (v >> 48) != 0 : v != 0xA5A5A5A5A5A5A5A5u)
                abort();
        uint8_t copy[16];
        memcpy(copy, block, 16);
        const int mode = GetModeBC6H(copy);
        if (mode >= 0) {
            SetModeBC6H(copy, mode);
            if (memcmp(copy, block, 16) != 0)
                abort();
        }
    }
    return 0;
}
