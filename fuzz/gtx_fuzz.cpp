// Fuzzes texture descriptions. The input is a ".gtx" file (text or fixed
// header form), read into a fresh record or (first byte odd) into a record
// that already holds a buffer, as a further level's source is. The
// descriptions may name these sources, kept in memory:
//   s/c.tga 8x8 32-bit              s/t.tga 4x4 24-bit
//   s/b.dds BC1 16x16, 5 levels     s/h.dds BC6H 8x8, 2 levels
//   s/p.pvr 8x8                     s/n.gtx  a description naming itself
// A built record must hold at least the bytes its fields describe, and one
// of at most 64 MB copies whole (a legal 16384 x 16384 texture is larger:
// copying it too would only run the fuzzer out of memory).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/display/gtx.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

namespace {

constexpr size_t kMaxCopiedBytes = size_t(64) << 20;

std::string Word32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

std::string TGA(int side, int depth, int descriptor)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(side);
    out[14] = char(side);
    out[16] = char(depth);
    out[17] = char(descriptor);
    for (int i = 0; i < side * side * depth / 8; ++i)
        out += char(i * 37);
    return out;
}

std::string DDS(int side, uint32_t levels, const char* fourCC, uint32_t dxgi, size_t dataBytes)
{
    std::string out(dxgi ? 148 : 128, '\0');
    memcpy(&out[0], "DDS ", 4);
    memcpy(&out[12], Word32(uint32_t(side)).data(), 4);
    memcpy(&out[16], Word32(uint32_t(side)).data(), 4);
    memcpy(&out[28], Word32(levels).data(), 4);
    memcpy(&out[84], dxgi ? "DX10" : fourCC, 4);
    if (dxgi)
        memcpy(&out[128], Word32(dxgi).data(), 4);
    for (size_t i = 0; i < dataBytes; ++i)
        out += char(i * 13 + 5);
    return out;
}

// A legacy PVR header of an 8 x 8 texture and its 32 bytes.
std::string PVR()
{
    std::string out = Word32(52) + Word32(8) + Word32(8) + Word32(1) + Word32(0x19) + Word32(32) + Word32(4);
    out += std::string(16, '\0') + "PVR!" + Word32(1);
    return out + std::string(32, 'p');
}

void AddSources()
{
    static const std::string files[][2] = {
        {"s/c.tga", TGA(8, 32, 8 | 32)},
        {"s/t.tga", TGA(4, 24, 32)},
        {"s/b.dds", DDS(16, 5, "DXT1", 0, 128 + 32 + 8 + 8 + 8)},
        {"s/h.dds", DDS(8, 2, "", 95, 64 + 16)},
        {"s/p.pvr", PVR()},
        {"s/n.gtx", "GTX! GIMAGE_888\ns/n.gtx\n"},
    };
    for (const auto& f : files)
        rlAddMemoryFile(f[0].c_str(), f[1].data(), f[1].size());
    // The layer keeps its entries to the end; they go before it does.
    atexit([] {
        for (const auto& f : files)
            rlRemoveMemoryFile(f[0].c_str());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (AddSources(), true);
    (void)once;
    fuzztext::SilenceGameLog();
    if (size < 1)
        return 0;
    rlAddMemoryFile("f/in.gtx", data + 1, size - 1);
    GImage image;
    if (data[0] & 1) {
        image.width = image.height = 4;
        image.shift = 2;
        image.format = GIMAGE_8888;
        image.ptr = NQMalloc(64);
    }
    if (image.loadfile("f/in.gtx") >= 0 && image.ptr && image.format != GIMAGE_ARRAY) {
        const size_t bytes = GImageBufferSize(image);
        if (bytes) {
            volatile uint8_t last = static_cast<const uint8_t*>(image.ptr)[bytes - 1];
            (void)last;
        }
        if (bytes <= kMaxCopiedBytes) {
            GImage copy;
            copy.Copy(image);
            copy.Free();
        }
    }
    image.Free();
    rlRemoveMemoryFile("f/in.gtx");
    return 0;
}
