// BC1 to BC5 block decoding against libsquish's decoder, the cases whose
// values are fixed by the engine's arithmetic, and whole DDS files of
// squish-compressed levels through DecodeDDSImage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "testlog.h"
#include "texturetestutil.h"

using namespace texturetest;

namespace {

// An engine word 0xAARRGGBB as red, green, blue, alpha.
void Channels(uint32_t word, int out[4])
{
    out[0] = int(word >> 16 & 255);
    out[1] = int(word >> 8 & 255);
    out[2] = int(word & 255);
    out[3] = int(word >> 24);
}

// Largest colour difference of 16 decoded pixels from squish's RGBA bytes;
// alpha must match exactly (its arithmetic is the same in both).
int ColourDifference(const uint32_t ours[16], const uint8_t* squishRGBA, int* alphaMismatches)
{
    int worst = 0;
    for (int i = 0; i < 16; ++i) {
        int c[4];
        Channels(ours[i], c);
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(c[k] - squishRGBA[i * 4 + k]));
        *alphaMismatches += c[3] != squishRGBA[i * 4 + 3];
    }
    return worst;
}

struct ColourFormat {
    const char* name;
    int squishFlags;
    void (*decode)(const void*, uint32_t*);
    int blockBytes;
};

const ColourFormat kColourFormats[] = {
    {"BC1", squish::kDxt1, DecodeBlockBC1, 8},
    {"BC2", squish::kDxt3, DecodeBlockBC2, 16},
    {"BC3", squish::kDxt5, DecodeBlockBC3, 16},
};

// A block of squish's alpha format (BC3, BC4) inside a DXT5 block, so that
// squish's DXT5 decoder gives its 16 values.
std::vector<uint8_t> SquishAlphaValues(const uint8_t* alphaBlock)
{
    uint8_t dxt5[16] = {};
    std::memcpy(dxt5, alphaBlock, 8);
    uint8_t rgba[64];
    squish::Decompress(rgba, dxt5, squish::kDxt5);
    std::vector<uint8_t> values(16);
    for (int i = 0; i < 16; ++i)
        values[i] = rgba[i * 4 + 3];
    return values;
}

} // namespace

TEST(DDSBlocks, ColourBlocksMatchSquish)
{
    // Blocks squish compressed from test pixels, then random bytes, which
    // reach every index and both BC1 modes.
    for (const ColourFormat& f : kColourFormats) {
        SCOPED_TRACE(f.name);
        imagetest::Random random(7);
        int worst = 0, alphaMismatches = 0, threeColour = 0;
        for (int n = 0; n < 600; ++n) {
            uint8_t block[16];
            if (n < 300) {
                std::vector<uint8_t> rgba = LevelRGBA(4, 4, uint32_t(n));
                squish::Compress(rgba.data(), block, f.squishFlags);
            } else {
                for (uint8_t& b : block)
                    b = uint8_t(random.Below(256));
            }
            const uint8_t* colour = block + (f.blockBytes == 16 ? 8 : 0);
            const bool fourColour = (colour[0] | colour[1] << 8) > (colour[2] | colour[3] << 8);
            threeColour += !fourColour;
            if (!fourColour && f.blockBytes == 16)
                continue;  // squish reads BC2/BC3 colour always as four colours
            uint32_t ours[16];
            f.decode(block, ours);
            uint8_t theirs[64];
            squish::Decompress(theirs, block, f.squishFlags);
            worst = std::max(worst, ColourDifference(ours, theirs, &alphaMismatches));
        }
        EXPECT_LE(worst, 1);  // interpolation rounds differently by at most one
        EXPECT_EQ(alphaMismatches, 0);
        EXPECT_GT(threeColour, 20) << "both BC1 modes are reached";
    }
}

TEST(DDSBlocks, AlphaBlocksMatchSquish)
{
    imagetest::Random random(3);
    for (int n = 0; n < 400; ++n) {
        uint8_t block[16];
        std::vector<uint8_t> rgba = LevelRGBA(4, 4, uint32_t(n));
        if (n < 200) {
            squish::Compress(rgba.data(), block, squish::kBc5);  // red and green
        } else {
            for (uint8_t& b : block)
                b = uint8_t(random.Below(256));
            if (n % 2)
                std::swap(block[0], block[1]);  // both orders of the endpoints
        }
        const std::vector<uint8_t> first = SquishAlphaValues(block), second = SquishAlphaValues(block + 8);
        uint32_t bc4[16], bc5[16], bc3[16];
        DecodeBlockBC4(block, bc4);
        DecodeBlockBC5(block, bc5);
        DecodeBlockBC3(block, bc3);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(bc4[i], first[i] * 0x01010101u) << "block " << n << " pixel " << i;
            ASSERT_EQ(bc5[i], uint32_t(second[i]) << 24 | uint32_t(first[i]) << 16 | uint32_t(second[i]) << 8 |
                                  first[i]);
            ASSERT_EQ(bc3[i] >> 24, first[i]);
        }
    }
}

TEST(DDSBlocks, ValuesFixedByTheArithmetic)
{
    uint32_t out[16];
    // White and black endpoints: colours 2 and 3 are 170 and 85.
    const uint8_t whiteBlack[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0, 0, 0};  // row 0: indices 0 1 2 3
    DecodeBlockBC1(whiteBlack, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFAAAAAAu);
    EXPECT_EQ(out[3], 0xFF555555u);
    // Equal endpoints: three-colour mode, index 3 transparent black.
    const uint8_t equal[8] = {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    DecodeBlockBC1(equal, out);
    for (uint32_t word : out)
        EXPECT_EQ(word, 0u);
    // BC2: 4-bit alpha 15 gives 255, 8 gives 136, 0 gives 0.
    uint8_t bc2[16] = {0x8F, 0x00};
    std::memcpy(bc2 + 8, whiteBlack, 8);
    DecodeBlockBC2(bc2, out);
    EXPECT_EQ(out[0] >> 24, 255u);
    EXPECT_EQ(out[1] >> 24, 136u);
    EXPECT_EQ(out[2] >> 24, 0u);
    EXPECT_EQ(out[0] & 0xFFFFFF, 0xFFFFFFu);
    // BC3's colour block has the three-colour mode too: index 3 is black,
    // with the block's own alpha.
    uint8_t bc3[16] = {200, 200};
    std::memcpy(bc3 + 8, equal, 8);
    DecodeBlockBC3(bc3, out);
    for (uint32_t word : out)
        EXPECT_EQ(word, 200u << 24);
    // BC4 with a0 = 0, a1 = 255: six values, index 6 is 0 and 7 is 255.
    const uint8_t bc4[8] = {0, 255, 0x3E, 0, 0, 0, 0, 0};  // pixel 0 index 6, pixel 1 index 7
    DecodeBlockBC4(bc4, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], 0u);  // index 0: a0
}

TEST(DDSBlocks, ThreeColourModeMidpointOfGreen)
{
    // c0 = pure green 6-bit 10, c1 = green 6-bit 50 (c0 < c1): colour 2's
    // green follows (256 G0 + 128 (G1 - G0) + (G1 - G0) / 4 + 128) >> 8.
    const int g0 = 10, g1 = 50;
    const int G0 = (g0 << 2) | (g0 >> 4), G1 = (g1 << 2) | (g1 >> 4);
    const uint16_t c0 = uint16_t(g0 << 5), c1 = uint16_t(g1 << 5);
    const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0x02, 0, 0, 0};
    uint32_t out[16];
    DecodeBlockBC1(block, out);
    EXPECT_EQ(int(out[0] >> 8 & 255), (256 * G0 + 128 * (G1 - G0) + (G1 - G0) / 4 + 128) >> 8);
    EXPECT_EQ(out[0] >> 24, 255u);
}

// ---------------------------------------------------------------------------
// DecodeDDSImage

namespace {

struct FileFormat {
    const char* fourCC;
    uint32_t dxgi;
    int squishFlags;
    int result;
};

const FileFormat kFileFormats[] = {
    {"DXT1", 0, squish::kDxt1, GIMAGE_888},  {"DXT3", 0, squish::kDxt3, GIMAGE_8888},
    {"DXT2", 0, squish::kDxt3, GIMAGE_8888}, {"DXT5", 0, squish::kDxt5, GIMAGE_8888},
    {"DXT4", 0, squish::kDxt5, GIMAGE_8888}, {"ATI1", 0, squish::kBc4, GIMAGE_8888},
    {"BC4U", 0, squish::kBc4, GIMAGE_8888},  {"ATI2", 0, squish::kBc5, GIMAGE_8888},
    {"", 71, squish::kDxt1, GIMAGE_888},     {"", 74, squish::kDxt3, GIMAGE_8888},
    {"", 77, squish::kDxt5, GIMAGE_8888},    {"", 80, squish::kBc4, GIMAGE_8888},
    {"", 83, squish::kBc5, GIMAGE_8888},
};

// What the engine's word for squish's decoded pixel is: colour formats keep
// the colour; BC4 spreads red to all four bytes; BC5 red to red and blue,
// green to green and alpha.
uint32_t Expected(int squishFlags, const uint8_t* rgba)
{
    const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    if (squishFlags & squish::kBc4)
        return r * 0x01010101u;
    if (squishFlags & squish::kBc5)
        return g << 24 | r << 16 | g << 8 | r;
    return a << 24 | r << 16 | g << 8 | b;
}

// For BC4 and BC5 squish's DecompressImage does not decode; their values
// come from its DXT5 alpha decode of each block instead.
std::vector<uint8_t> SquishAlphaLevel(const uint8_t* blocks, int w, int h, int blockBytes, int half)
{
    std::vector<uint8_t> values(size_t(w) * h * 4, 0);
    const int across = (w + 3) / 4;
    for (int by = 0; by < (h + 3) / 4; ++by)
        for (int bx = 0; bx < across; ++bx) {
            std::vector<uint8_t> v = SquishAlphaValues(blocks + (size_t(by) * across + bx) * blockBytes + half * 8);
            for (int y = 0; y < 4 && by * 4 + y < h; ++y)
                for (int x = 0; x < 4 && bx * 4 + x < w; ++x)
                    values[(size_t(by * 4 + y) * w + bx * 4 + x) * 4 + half] = v[size_t(y) * 4 + x];
        }
    return values;
}

} // namespace

TEST(DecodeDDSImage, SquishFilesOfEveryFormatAndLevel)
{
    // 12 x 6 with 4 levels: 12x6, 6x3, 3x1, 1x1, none a multiple of 4 in
    // both directions after the first.
    const int width = 12, height = 6, levels = 4;
    for (const FileFormat& f : kFileFormats) {
        SCOPED_TRACE(f.dxgi ? std::to_string(f.dxgi) : std::string(f.fourCC));
        SquishTexture t = SquishDDS(f.fourCC, f.squishFlags, width, height, levels, f.dxgi);
        std::vector<uint32_t> out(GImageChainSize(width, height, 0, levels), 0xDEADBEEF);
        ASSERT_EQ(DDSDecodedPixelShift(t.file.data(), t.file.size()), 2);
        EXPECT_EQ(DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), out.data(), width, height, 2, levels, 0),
                  f.result);
        const size_t dataStart = f.dxgi ? 148 : 128;
        const int blockBytes = (f.squishFlags & (squish::kDxt1 | squish::kBc4)) ? 8 : 16;
        size_t at = 0, blockAt = dataStart;
        int worst = 0;
        for (int n = 0; n < levels; ++n) {
            const int w = Side(width, n), h = Side(height, n);
            std::vector<uint8_t> reference = t.decoded[n];
            if (f.squishFlags & (squish::kBc4 | squish::kBc5)) {
                const auto* blocks = reinterpret_cast<const uint8_t*>(t.file.data()) + blockAt;
                reference = SquishAlphaLevel(blocks, w, h, blockBytes, 0);
                if (f.squishFlags & squish::kBc5) {
                    std::vector<uint8_t> g = SquishAlphaLevel(blocks, w, h, blockBytes, 1);
                    for (size_t i = 0; i < reference.size(); i += 4)
                        reference[i + 1] = g[i + 1];
                }
            }
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                const uint32_t expected = Expected(f.squishFlags, &reference[i * 4]);
                for (int k = 0; k < 32; k += 8)
                    worst = std::max(worst, std::abs(int(out[at + i] >> k & 255) - int(expected >> k & 255)));
            }
            at += size_t(w) * h;
            blockAt += BlockBytes(width, height, n, blockBytes);
        }
        EXPECT_LE(worst, 1);  // alpha included: transparent BC1 pixels stay transparent
    }
}

TEST(DecodeDDSImage, SmallLevelsTakeTheFirstPixelsOfTheirOwnBlocks)
{
    // 4 x 2 BC1: levels of 8, 2 and 1 pixels. Each level's block has its own
    // colours; the small levels take the block's first row.
    Bytes file = DDSHeader("DXT1", 4, 2, 3);
    const uint8_t level0[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    const uint8_t level1[8] = {0x00, 0xF8, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};  // red, black: p0 0, p1 1
    const uint8_t level2[8] = {0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // blue
    for (const uint8_t* level : {level0, level1, level2})
        file.append(reinterpret_cast<const char*>(level), 8);
    std::vector<uint32_t> out(11, 0xDEADBEEF);
    ASSERT_EQ(DecodeDDSImage(file.data(), uint32_t(file.size()), out.data(), 4, 2, 2, 3, 0), GIMAGE_888);
    const std::vector<uint32_t> expected = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                            0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                            0xFFFF0000, 0xFF000000, 0xFF0000FF};
    EXPECT_EQ(out, expected);
    // From the second level on only those levels are written.
    std::vector<uint32_t> tail(4, 0xDEADBEEF);
    ASSERT_EQ(DecodeDDSImage(file.data(), uint32_t(file.size()), tail.data(), 4, 2, 2, 3, 1), GIMAGE_888);
    EXPECT_EQ(tail, (std::vector<uint32_t>{0xFFFF0000, 0xFF000000, 0xFF0000FF, 0xDEADBEEF}));
}

TEST(DecodeDDSImage, RefusesWhatItCannotDecodeWithoutWriting)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    SquishTexture t = SquishDDS("DXT5", squish::kDxt5, 8, 8, 2);
    std::vector<uint32_t> out(GImageChainSize(8, 8, 0, 2), 0xDEADBEEF);
    const std::vector<uint32_t> untouched = out;
    struct Case {
        const char* what;
        Bytes file;
        int width, height, shift, levels;
    };
    Bytes unknown = t.file;
    std::memcpy(unknown.data() + 84, "RGBA", 4);
    Bytes sRGB = SquishDDS("", squish::kDxt5, 8, 8, 2, 78).file;  // BC3 sRGB: outside the table
    const Case cases[] = {
        {"unknown FourCC", unknown, 8, 8, 2, 2},
        {"DXGI format outside the table", sRGB, 8, 8, 2, 2},
        {"one level short", t.file.substr(0, t.file.size() - 1), 8, 8, 2, 2},
        {"more levels than the file", t.file, 8, 8, 2, 3},
        {"header cut", t.file.substr(0, 100), 8, 8, 2, 1},
        {"8-byte pixels for a 4-byte format", t.file, 8, 8, 3, 2},
        {"width 0", t.file, 0, 8, 2, 1},
        {"height above the limit", t.file, 8, kGImageMaxDimension + 1, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeDDSImage(c.file.data(), uint32_t(c.file.size()), out.data(), c.width, c.height, c.shift,
                                 c.levels, 0),
                  GIMAGE_DDS)
            << c.what;
        EXPECT_EQ(out, untouched) << c.what;
    }
}

// ---------------------------------------------------------------------------
// BuildDXT5DDS

TEST(BuildDXT5DDS, ChainOf256By128)
{
    const int width = 256, height = 128, levels = 9;
    std::vector<uint8_t> source = ChainPixels(width, height, levels, 5);
    uint32_t size = 0;
    auto* file = static_cast<uint8_t*>(BuildDXT5DDS(width, height, source.data(), levels, &size));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, 43856u);
    EXPECT_EQ(std::memcmp(file, "DDS ", 4), 0);
    const uint32_t header[][2] = {{4, 124},     {8, 0xA1007}, {12, 128}, {16, 256},     {20, 32768},
                                  {24, 0},      {28, 9},      {76, 32},  {80, 4},       {108, 0x401008}};
    for (const auto& field : header)
        EXPECT_EQ(Get32(file, field[0]), field[1]) << "offset " << field[0];
    EXPECT_EQ(std::memcmp(file + 84, "DXT5xGxR", 8), 0);
    for (int at : {32, 72, 92, 104, 112, 124})
        EXPECT_EQ(Get32(file, size_t(at)), 0u) << "offset " << at;

    // Decoded again, close to the source. The compressor takes each pixel's
    // bytes in memory order as red, green, blue, alpha, so the decoded
    // engine words hold the source's first and third bytes exchanged.
    std::vector<uint8_t> decoded(GImageChainSize(width, height, 2, levels));
    ASSERT_EQ(DecodeDDSImage(file, size, decoded.data(), width, height, 2, levels, 0), GIMAGE_8888);
    double squaredError = 0;
    for (size_t i = 0; i < source.size(); i += 4) {
        const int expected[4] = {source[i + 2], source[i + 1], source[i], source[i + 3]};
        for (int k = 0; k < 4; ++k)
            squaredError += std::pow(double(decoded[i + k]) - expected[k], 2);
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squaredError / double(source.size())));
    std::printf("BuildDXT5DDS 256x128, 9 levels: PSNR %.2f dB\n", psnr);
    EXPECT_GT(psnr, 30.0);
    NQFree(file);
}

TEST(BuildDXT5DDS, SmallLevelsRepeatTheirPixels)
{
    // 2 x 1: one block whose rows are p0 p0 p1 p1 four times.
    const uint8_t pixels[8] = {10, 200, 30, 255, 250, 40, 90, 128};
    uint32_t size = 0;
    auto* file = static_cast<uint8_t*>(BuildDXT5DDS(2, 1, pixels, 1, &size));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(size, 128u + 16u);
    uint32_t block[16];
    DecodeBlockBC3(file + 128, block);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(block[y * 4 + 0], block[0]);
        EXPECT_EQ(block[y * 4 + 1], block[0]);
        EXPECT_EQ(block[y * 4 + 2], block[2]);
        EXPECT_EQ(block[y * 4 + 3], block[2]);
    }
    EXPECT_NE(block[0], block[2]);
    NQFree(file);
    // 8 x 2, a level whose short side is below 4 and long side above: the
    // rows repeat, each column keeps its own pixel.
    std::vector<uint8_t> wide(8 * 2 * 4);
    for (size_t i = 0; i < wide.size(); i += 4) {
        const uint8_t grey = uint8_t((i / 4 % 8) * 32);  // a ramp along each row
        wide[i] = wide[i + 1] = wide[i + 2] = grey;
        wide[i + 3] = 255;
    }
    file = static_cast<uint8_t*>(BuildDXT5DDS(8, 2, wide.data(), 1, &size));
    ASSERT_EQ(size, 128u + 32u);
    std::vector<uint32_t> decoded(16);
    ASSERT_EQ(DecodeDDSImage(file, size, decoded.data(), 8, 2, 2, 1, 0), GIMAGE_8888);
    for (int x = 0; x < 16; ++x)
        EXPECT_NEAR(int(decoded[x] & 255), wide[size_t(x % 8) * 4], 12) << x;
    NQFree(file);
}

TEST(BuildDXT5DDS, RefusesSizesOutOfRange)
{
    const uint8_t pixels[4] = {};
    uint32_t size = 7;
    EXPECT_EQ(BuildDXT5DDS(0, 4, pixels, 1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(BuildDXT5DDS(4, kGImageMaxDimension + 1, pixels, 1, &size), nullptr);
    EXPECT_EQ(BuildDXT5DDS(4, 4, nullptr, 1, &size), nullptr);
    EXPECT_EQ(BuildDXT5DDS(4, 4, pixels, 17, &size), nullptr);
}
