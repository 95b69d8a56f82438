// Seeds of the compressed-texture targets.
//
//   fuzz_texture  [reader: 0 DDS, 1 PVR, 2 KTX, 3 ASTC][file]: DXT5 files
//                 of the engine's own DXT5 writer, BC7 and BC6H files with
//                 the "DX10" header, legacy PVR, KTX in both byte orders,
//                 ASTC.
//   fuzz_bptc     [kind][mode mask][flags][blocks]: blocks of every BC7 and
//                 BC6H mode, set with the decoders' own mode writers.
//   fuzz_gtx      [held buffer?][description]: every build over the
//                 target's in-memory sources, and the fixed-header form.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/display/bptc.h"
#include "nq/display/dds.h"
#include "nq/kernel/nqmalloc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian at byte offset at, first growing the buffer with zeros if it is too
// short, so passing the current size appends; e.g. Put32(out, 12, 8) sets bytes 12 to 15 to 08 00
// 00 00.
void Put32(Bytes* out, size_t at, uint32_t v)
{
    if (out->size() < at + 4)
        out->resize(at + 4, 0);
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = uint8_t(v >> (8 * i));
}

// The first byte is the target's selector (reader index, kind or held flag) and the rest follows
// it unchanged.
FuzzSeed Seed(const std::string& name, uint8_t first, const Bytes& rest)
{
    Bytes bytes(rest.size() + 1);
    bytes[0] = first;
    std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
    return {name, bytes};
}

// Each level halves width and height down to 1, so 16x8 with 5 levels gives 16x8, 8x4, 4x2, 2x1
// and 1x1, which is 171 RGBA pixels.
Bytes DXT5File(int width, int height, int levels)
{
    std::vector<uint8_t> pixels;
    for (int n = 0; n < levels; ++n)
        for (int i = 0; i < std::max(1, width >> n) * std::max(1, height >> n) * 4; ++i)
            pixels.push_back(uint8_t(i * 7 + n * 31));
    uint32_t size = 0;
    // The writer returns its own allocation and reports its length through size; it is copied out
    // and then released with NQFree.
    auto* file = static_cast<uint8_t*>(BuildDXT5DDS(width, height, pixels.data(), levels, &size));
    Bytes out(file, file + size);
    NQFree(file);
    return out;
}

// 148 bytes is the 4-byte magic, the 124-byte DDS header and the 20-byte DX10 extension; height
// and width go at 12 and 16, the level count at 28, the FourCC at 84 and the DXGI format at 128.
Bytes BPTCFile(uint32_t dxgi, int side)
{
    Bytes out(148, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(&out, 12, uint32_t(side));
    Put32(&out, 16, uint32_t(side));
    Put32(&out, 28, 1);
    std::memcpy(out.data() + 84, "DX10", 4);
    Put32(&out, 128, dxgi);
    // One 16-byte block per 4x4 tile, rounded up, so side 8 and side 5 each give 2x2 = 4 blocks.
    for (int k = 0; k < (side + 3) / 4 * ((side + 3) / 4); ++k) {
        uint8_t block[16];
        for (int i = 0; i < 16; ++i)
            block[i] = uint8_t(k * 29 + i * 53);
        // Only 98 takes the BC7 mode writer, and any other value takes BC6H; modes cycle by block
        // index, so a 4-block file covers modes 0 to 3.
        if (dxgi == 98)
            SetModeBC7(block, k % 8);
        else
            SetModeBC6H(block, k % 14);
        out.insert(out.end(), block, block + 16);
    }
    return out;
}

Bytes KTXFile(bool bigEndian)
{
    const uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes out(identifier, identifier + 12);
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * (bigEndian ? 3 - i : i))));
    };
    // The thirteen words follow the KTX 1.1 header order, from the endianness marker to 2 levels
    // and 4 bytes of key/value data; the marker is written in the chosen byte order, so a reader
    // can detect a swapped file.
    for (uint32_t v : {0x04030201u, 0u, 1u, 0u, 0x93B0u, 0x1908u, 8u, 8u, 0u, 0u, 1u, 2u, 4u})
        word(v);
    out.insert(out.end(), 4, 'k');
    // Each level is an image size word and then that many bytes, 64 for the 8x8 level and 16 for
    // the next.
    for (uint32_t bytes : {64u, 16u}) {
        word(bytes);
        out.insert(out.end(), bytes, 0x33);
    }
    return out;
}

Bytes PVRFile()
{
    // Legacy 52-byte PVR header with header size, height 8, width 8, one level, a data size of 32
    // and the "PVR!" tag at 44, followed by exactly the 32 data bytes it declares.
    Bytes out(52, 0);
    Put32(&out, 0, 52);
    Put32(&out, 4, 8);
    Put32(&out, 8, 8);
    Put32(&out, 12, 1);
    Put32(&out, 20, 32);
    std::memcpy(out.data() + 44, "PVR!", 4);
    out.insert(out.end(), 32, 0x5A);
    return out;
}

Bytes ASTCFile()
{
    // After the 4-byte magic come block dimensions 6x6x1 and 24-bit sizes of 12, 12 and 1, so 2x2
    // blocks of 16 bytes follow.
    Bytes out = {0x13, 0xAB, 0xA1, 0x5C, 6, 6, 1, 12, 0, 0, 12, 0, 0, 1, 0, 0};
    out.insert(out.end(), 4 * 16, 0x44);
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

std::vector<FuzzSeed> TextureFileSeeds(const FuzzSeedPlace&)
{
    return {
        Seed("dds-dxt5-chain", 0, DXT5File(16, 8, 5)),
        Seed("dds-dxt5-small", 0, DXT5File(2, 1, 1)),
        Seed("dds-bc7", 0, BPTCFile(98, 8)),
        Seed("dds-bc6h", 0, BPTCFile(95, 8)),
        Seed("dds-bc6h-signed", 0, BPTCFile(96, 5)),
        Seed("pvr", 1, PVRFile()),
        Seed("ktx-little", 2, KTXFile(false)),
        Seed("ktx-big", 2, KTXFile(true)),
        Seed("astc", 3, ASTCFile()),
    };
}

std::vector<FuzzSeed> BPTCBlockSeeds(const FuzzSeedPlace&)
{
    std::vector<FuzzSeed> seeds;
    for (int kind = 0; kind < 3; ++kind) {
        // The four 0xFF bytes form the mode mask with every bit set, and the flag byte is 0 for
        // BC7 and 2 for both BC6H kinds.
        Bytes in = {0xFF, 0xFF, 0xFF, 0xFF, uint8_t(kind == 0 ? 0 : 2)};
        // Writes one block for each mode, 8 for BC7 and 14 for BC6H; kinds 1 and 2 share the BC6H
        // writer and differ only by the selector byte.
        for (int mode = 0; mode < (kind == 0 ? 8 : 14); ++mode) {
            uint8_t block[16];
            for (int i = 0; i < 16; ++i)
                block[i] = uint8_t(mode * 41 + i * 97 + kind);
            if (kind == 0)
                SetModeBC7(block, mode);
            else
                SetModeBC6H(block, mode);
            in.insert(in.end(), block, block + 16);
        }
        seeds.push_back(Seed(kind == 0 ? "bc7-every-mode" : kind == 1 ? "bc6h-every-mode" : "bc6h-signed-every-mode",
                             uint8_t(kind), in));
    }
    return seeds;
}

std::vector<FuzzSeed> TextureDescriptionSeeds(const FuzzSeedPlace&)
{
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"gtx-colour-alpha", "GTX! GIMAGE_8888 1.5\nquality=Low\nsRGB\ns/c.tga\ns/t.tga\n"},
        {"gtx-overlay", "GTX! GIMAGE_8888\noverlayblend=0.5\ns/c.tga\ns/c.tga\n"},
        {"gtx-888-chain", "GTX! GIMAGE_888\nnumlevels=3\ns/c.tga\ns/t.tga\ns/t.tga\n"},
        {"gtx-888-dds", "GTX! GIMAGE_888\ndeswizzlenormal\ns/b.dds\n"},
        {"gtx-dds-bc5", "GTX! GIMAGE_DDS\ndeswizzlenormal_BC5\ns/b.dds\n"},
        {"gtx-dds-hdr", "GTX! GIMAGE_888\ns/h.dds\n"},
        {"gtx-l8", "GTX! GIMAGE_L8\nnumlevels=2\ns/c.tga\ns/t.tga\n"},
        {"gtx-l8a8", "GTX! GIMAGE_L8A8\ns/c.tga\ns/t.tga\n"},
        {"gtx-bump", "GTX! GIMAGE_BUMPU8V8L8\ns/t.tga\ns/c.tga\n"},
        {"gtx-array", "GTX! GIMAGE_ARRAY\ns/c.tga\ns/b.dds\n"},
        {"gtx-pvr", "GTX! GIMAGE_PVR\ns/p.pvr\n"},
        {"gtx-nested", "GTX! GIMAGE_8888\ns/n.gtx\ns/c.tga\n"},
    };
    std::vector<FuzzSeed> seeds;
    for (const auto& t : texts)
        seeds.push_back(Seed(t.name, 0, Text(t.text)));
    // The same fixed-header bytes become two seeds, once with selector 0 and once with selector 1,
    // so both buffer paths read identical data.
    Bytes fixed = Text("Kr4d");
    for (uint32_t v : {2u, 4u, 2u, 5u, 0u})
        Put32(&fixed, fixed.size(), v);
    fixed.insert(fixed.end(), {0x87, 1, 2, 3, 4});
    seeds.push_back(Seed("kr4d-run-length", 0, fixed));
    seeds.push_back(Seed("kr4d-held", 1, fixed));
    return seeds;
}
