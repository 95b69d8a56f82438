// DDS decoding into pixels, and the DXT5 writer.
//
// Decodable formats: FourCC "DXT1" (BC1, result 4), "DXT2"/"DXT3" (BC2),
// "DXT4"/"DXT5" (BC3), "ATI1"/"BC4U" (BC4), "ATI2" (BC5); with "DX10" the
// DXGI formats 71, 74, 77, 80, 83 (the same), 95/96 (BC6H unsigned/signed,
// 8 bytes per pixel) and 98/99 (BC7); result 5 for all but BC1. Levels
// narrower or shorter than a block keep the pixels inside the level.
//
// The DXT5 file the writer makes: the 128-byte header below, then the levels
// (ceil(w/4) x ceil(h/4) blocks of 16 bytes, row by row).
//     0 "DDS "   4 124   8 0xA1007 (caps, height, width, pixel format,
//    level count, linear size)  12 height  16 width  20 top level bytes
//    24 0  28 level count  76 32  80 4 (FourCC)  84 "DXT5"  88 "xGxR"
//   108 0x401008 (complex, texture, mip-map); every other byte 0.
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

#include "nq/display/bptc.h"
#include "nq/display/dds.h"
#include "nq/display/dds_int.h"
#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

namespace dds {

namespace {

struct FourCCFormat {
    const char* code;
    Block block;
    bool decodable;
};

const FourCCFormat kFourCCs[] = {
    {"DXT1", Block::BC1, true}, {"DXT2", Block::BC2, true}, {"DXT3", Block::BC2, true},
    {"DXT4", Block::BC3, true}, {"DXT5", Block::BC3, true}, {"ATI1", Block::BC4, true},
    {"BC4U", Block::BC4, true}, {"ATI2", Block::BC5, true}, {"BC4S", Block::BC4, false},
    {"BC5U", Block::BC5, false}, {"BC5S", Block::BC5, false},
};

struct DXGIFormat {
    uint32_t first;  // a run of typeless, plain and sRGB (or signed) codes
    uint32_t last;
    uint32_t decoded;  // the codes of the run that are decoded
    uint32_t decoded2;
    Block block;
};

const DXGIFormat kDXGIFormats[] = {
    {70, 72, 71, 71, Block::BC1},          {73, 75, 74, 74, Block::BC2},
    {76, 78, 77, 77, Block::BC3},          {79, 81, 80, 80, Block::BC4},
    {82, 84, 83, 83, Block::BC5},          {94, 94, 0, 0, Block::BC6HUnsigned},
    {95, 95, 95, 95, Block::BC6HUnsigned}, {96, 96, 96, 96, Block::BC6HSigned},
    {97, 99, 98, 99, Block::BC7},
};

size_t BlockBytesOf(Block block) { return block == Block::BC1 || block == Block::BC4 ? 8 : 16; }

Layout LayoutOfDX10(const uint8_t* file, size_t fileSize)
{
    Layout layout;
    layout.dataOffset = kDX10HeaderSize;
    if (fileSize < kDX10HeaderSize)
        return layout;
    const uint32_t code = Load32(file + 128);
    for (const DXGIFormat& f : kDXGIFormats)
        if (code >= f.first && code <= f.last) {
            layout.block = f.block;
            layout.blockBytes = BlockBytesOf(f.block);
            layout.decodable = code == f.decoded || code == f.decoded2;
        }
    return layout;
}

} // namespace

Layout LayoutOf(const uint8_t* file, size_t fileSize)
{
    Layout layout;
    if (fileSize < kHeaderSize)
        return layout;
    const uint32_t fourCC = Load32(file + 84);
    if (fourCC == FourCC("DX10"))
        return LayoutOfDX10(file, fileSize);
    for (const FourCCFormat& f : kFourCCs)
        if (fourCC == FourCC(f.code)) {
            layout.block = f.block;
            layout.blockBytes = BlockBytesOf(f.block);
            layout.decodable = f.decodable;
            return layout;
        }
    // Uncompressed pixels: RGB, luminance, alpha or bump data without FourCC.
    const uint32_t pixelFlags = Load32(file + 80), bits = Load32(file + 88);
    if (!(pixelFlags & 4) && (pixelFlags & 0xA0042) && bits >= 8 && bits <= 128 && bits % 8 == 0) {
        layout.block = Block::Other;
        layout.blockBytes = bits / 8;
    }
    return layout;
}

size_t LevelBytes(const Layout& layout, int width, int height, int level)
{
    const size_t w = size_t(LevelSide(width, level)), h = size_t(LevelSide(height, level));
    if (layout.block == Block::None)
        return 0;
    if (layout.block == Block::Other)
        return w * h * layout.blockBytes;
    return (w + 3) / 4 * ((h + 3) / 4) * layout.blockBytes;
}

} // namespace dds

namespace {

using dds::Block;

// One block's pixels, 4 or 8 bytes each, row by row.
union BlockPixels {
    uint32_t words[16];
    uint64_t halves[16];
};

void DecodeBlock(Block block, const uint8_t* data, BlockPixels* out)
{
    std::memset(out, 0, sizeof *out);  // what a refused BC6H/BC7 block leaves
    switch (block) {
    case Block::BC1: DecodeBlockBC1(data, out->words); break;
    case Block::BC2: DecodeBlockBC2(data, out->words); break;
    case Block::BC3: DecodeBlockBC3(data, out->words); break;
    case Block::BC4: DecodeBlockBC4(data, out->words); break;
    case Block::BC5: DecodeBlockBC5(data, out->words); break;
    case Block::BC6HUnsigned: DecodeBlockBC6HUnsigned(data, 0xFFFFFFFFu, out->halves); break;
    case Block::BC6HSigned: DecodeBlockBC6HSigned(data, 0xFFFFFFFFu, out->halves); break;
    case Block::BC7: DecodeBlockBC7(data, 0xFFFFFFFFu, 0, out->words); break;
    default: break;
    }
}

// Decodes one level of w x h pixels from its blocks into out.
void DecodeLevel(const dds::Layout& layout, const uint8_t* data, uint8_t* out, int w, int h, int shift)
{
    const size_t pixelBytes = size_t(1) << shift;
    BlockPixels pixels;
    for (int by = 0; by < h; by += 4)
        for (int bx = 0; bx < w; bx += 4) {
            DecodeBlock(layout.block, data, &pixels);
            data += layout.blockBytes;
            const auto* from = reinterpret_cast<const uint8_t*>(&pixels);
            const int across = std::min(4, w - bx);
            for (int y = 0; y < std::min(4, h - by); ++y)
                std::memcpy(out + (size_t(by + y) * w + bx) * pixelBytes, from + y * 4 * pixelBytes,
                            size_t(across) * pixelBytes);
        }
}

int DecodedShift(Block block) { return block == Block::BC6HUnsigned || block == Block::BC6HSigned ? 3 : 2; }

int Unable(const char* why)
{
    LogOrPrintf("DecodeDDSImage: %s\n", why);
    return GIMAGE_DDS;
}

} // namespace

int DDSDecodedPixelShift(const void* file, size_t fileSize)
{
    if (!file)
        return -1;
    const dds::Layout layout = dds::LayoutOf(static_cast<const uint8_t*>(file), fileSize);
    return layout.decodable ? DecodedShift(layout.block) : -1;
}

int DecodeDDSImage(const void* file, uint32_t fileSize, void* output, int width, int height, int shift,
                   int levels, int firstLevel)
{
    if (!file || !output)
        return GIMAGE_DDS;
    const auto* bytes = static_cast<const uint8_t*>(file);
    const dds::Layout layout = dds::LayoutOf(bytes, fileSize);
    if (!layout.decodable)
        return GIMAGE_DDS;
    if (shift != DecodedShift(layout.block))
        return Unable("the output's pixel size does not fit the format.");
    if (!GImageSizeAllowed(width, height) || levels < 0 || levels > 31 || firstLevel < 0)
        return Unable("size or level count out of range.");
    levels = std::max(levels, 1);
    size_t need = layout.dataOffset;
    for (int n = 0; n < levels; ++n)
        need += dds::LevelBytes(layout, width, height, n);
    if (need > fileSize)
        return Unable("the file is shorter than its levels.");
    const uint8_t* data = bytes + layout.dataOffset;
    auto* out = static_cast<uint8_t*>(output);
    for (int n = 0; n < levels; ++n) {
        const int w = dds::LevelSide(width, n), h = dds::LevelSide(height, n);
        if (n >= firstLevel) {
            DecodeLevel(layout, data, out, w, h, shift);
            out += (size_t(w) * h) << shift;
        }
        data += dds::LevelBytes(layout, width, height, n);
    }
    return layout.block == Block::BC1 ? GIMAGE_888 : GIMAGE_8888;
}

// ---------------------------------------------------------------------------
// DXT5 writer

namespace {

void Store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void WriteDXT5Header(uint8_t* header, int width, int height, int levels)
{
    std::memset(header, 0, dds::kHeaderSize);
    std::memcpy(header, "DDS ", 4);
    Store32(header + 4, 124);
    Store32(header + 8, 0xA1007);
    Store32(header + 12, uint32_t(height));
    Store32(header + 16, uint32_t(width));
    Store32(header + 20, uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4) * 16);
    Store32(header + 28, uint32_t(levels));
    Store32(header + 76, 32);
    Store32(header + 80, 4);
    std::memcpy(header + 84, "DXT5", 4);
    std::memcpy(header + 88, "xGxR", 4);
    Store32(header + 108, 0x401008);
}

// Source column or row of a block's pixel i (0..3) in a level side of n: a
// side below 4 repeats each pixel 4/n times (1 and 2: p0 p0 p1 p1); a side
// that is not a multiple of 4 repeats its last pixel.
inline int SourceOf(int blockStart, int i, int side) { return side < 4 ? i * side / 4 : std::min(blockStart + i, side - 1); }

void EncodeLevel(const uint8_t* pixels, uint8_t* out, int w, int h)
{
    uint8_t block[64];
    for (int by = 0; by < h; by += 4)
        for (int bx = 0; bx < w; bx += 4) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    std::memcpy(block + (y * 4 + x) * 4,
                                pixels + (size_t(SourceOf(by, y, h)) * w + size_t(SourceOf(bx, x, w))) * 4, 4);
            stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            out += 16;
        }
}

} // namespace

void* BuildDXT5DDS(int width, int height, const void* pixels, int levels, uint32_t* outSize)
{
    const dds::Layout layout{Block::BC3, 16, dds::kHeaderSize, true};
    if (outSize)
        *outSize = 0;
    if (!pixels || !GImageSizeAllowed(width, height) || levels < 0 || levels > 16)
        return nullptr;
    const int count = std::max(levels, 1);
    size_t total = dds::kHeaderSize;
    for (int n = 0; n < count; ++n)
        total += dds::LevelBytes(layout, width, height, n);
    auto* file = static_cast<uint8_t*>(NQMalloc(total));
    WriteDXT5Header(file, width, height, count);
    uint8_t* out = file + dds::kHeaderSize;
    const auto* in = static_cast<const uint8_t*>(pixels);
    for (int n = 0; n < count; ++n) {
        const int w = dds::LevelSide(width, n), h = dds::LevelSide(height, n);
        EncodeLevel(in, out, w, h);
        out += dds::LevelBytes(layout, width, height, n);
        in += size_t(w) * h * 4;
    }
    if (outSize)
        *outSize = uint32_t(total);
    return file;
}
