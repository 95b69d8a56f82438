// Texture descriptions: the text form's header lines and every build, over
// TGA, JPEG, PNG and DDS sources made here, and the fixed-header form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/display/gtx.h"
#include "nq/kernel/nqmalloc.h"
#include "testlog.h"
#include "texturetestutil.h"

using namespace texturetest;
using imagetest::BuildTGA;
using imagetest::LoadBytes;
using imagetest::MemoryFile;
using imagetest::OwnedImage;
using imagetest::Words;

namespace {

// A 32-bit TGA (top row first) of the given engine words.
Bytes TGA32(int width, int height, const std::vector<uint32_t>& words)
{
    // The words are copied in host byte order, and descriptor 8 | 32 gives 8 alpha bits plus the
    // TGA top-left-origin bit, so row 0 of words is the first row read.
    Bytes data(words.size() * 4, '\0');
    std::memcpy(data.data(), words.data(), data.size());
    return BuildTGA({.type = 2, .width = width, .height = height, .depth = 32, .descriptor = 8 | 32, .data = data});
}

// A 24-bit TGA (GIMAGE_888) of the given engine words.
Bytes TGA24(int width, int height, const std::vector<uint32_t>& words)
{
    // Only the low three bytes of each word are written, lowest first, so the top byte is dropped;
    // descriptor 32 sets the origin bit and declares no alpha bits.
    Bytes data;
    for (uint32_t w : words)
        data += Bytes{char(w & 255), char(w >> 8 & 255), char(w >> 16 & 255)};
    return BuildTGA({.type = 2, .width = width, .height = height, .depth = 24, .descriptor = 32, .data = data});
}

// Tests keep the returned vector and compute expected pixels from it, so the seed only has to
// differ between sources in the same test.
std::vector<uint32_t> RandomWords(size_t n, uint32_t seed)
{
    imagetest::Random r(seed);
    std::vector<uint32_t> out(n);
    for (uint32_t& w : out)
        w = r.Next();
    return out;
}

// Truncating integer mean of a word's low three bytes: for bytes 10, 20 and 31 the sum is 61,
// giving 20. Expected grey and luminance bytes in the builds below are computed with it.
int Grey(uint32_t w) { return int((w & 255) + (w >> 8 & 255) + (w >> 16 & 255)) / 3; }

// Files registered for one test, and a description read through loadfile.
class GTXTest : public ::testing::Test {
protected:
    // files_ owns every MemoryFile until the fixture is destroyed, so later loads in the same test
    // can still reach earlier sources.
    void Add(const std::string& name, const Bytes& bytes) { files_.push_back(std::make_unique<MemoryFile>(name, bytes)); }
    // The description text is registered as one more file under name, and loadfile's own result is
    // returned; the tests treat 0 as success and -1 as refusal.
    int Load(GImage* image, const std::string& text, const char* name = "d/t.gtx")
    {
        Add(name, text);
        return image->loadfile(name);
    }

    // Members are built in declaration order, so log_ exists before scope_ points the game log at
    // it, and scope_ is destroyed first.
    RecordingLog log_;
    ScopedGameLog scope_{&log_};
    std::vector<std::unique_ptr<MemoryFile>> files_;
};

} // namespace

// ---------------------------------------------------------------------------
// Header lines

TEST_F(GTXTest, HeaderLines)
{
    // Two small sources give every header case a valid array to build, so a failure can only come
    // from the header lines.
    Add("d/a.tga", TGA32(2, 2, RandomWords(4, 1)));
    Add("d/b.tga", TGA32(2, 2, RandomWords(4, 2)));
    struct Case {
        const char* header;
        int quality;
        uint32_t flags;
    };
    // An array build keeps the header's quality and flags as they are.
    const Case cases[] = {
        {"GTX! GIMAGE_ARRAY\nquality=Very High\n", -1, 0},
        {"GTX! GIMAGE_ARRAY\nquality=   Very Low\n", 3, 0},
        {"GTX! GIMAGE_ARRAY\nquality=Low\n", 2, 0},
        {"GTX! GIMAGE_ARRAY\nquality=Medium\n", 1, 0},
        {"GTX! GIMAGE_ARRAY\nquality=Ultra\n", 0, 0},
        {"GTX! GIMAGE_ARRAY\r\nquality=High\r\nsRGB\r\n", 0, 1},
        {"GTX! GIMAGE_ARRAY\nsRGB\nnumlevels=17\n", 0, 1 | 2},
        {"GTX! GIMAGE_ARRAY\nnumlevels=5\noverlayblend=0.5\n", 0, 10},
        // Out of order, quality is offered to every later test and taken by none.
        {"GTX! GIMAGE_ARRAY\nsRGB\nquality=Low\nd/a.tga\n", 0, 1},
    };
    for (const Case& c : cases) {
        OwnedImage image;
        // Each header is followed by the same two paths; only the header lines differ between
        // cases.
        const int result = Load(&image, std::string(c.header) + "d/a.tga\nd/b.tga\n");
        // Only the last case has a quality line right before the first path. Earlier cases show
        // quality may precede sRGB, but here it follows sRGB and the load must fail.
        if (std::strstr(c.header, "quality=Low\nd/a.tga")) {
            EXPECT_EQ(result, -1) << c.header;  // "quality=Low" is taken as the first path
            continue;
        }
        // ASSERT stops the whole loop at the first failed load, since the field checks would read
        // an unbuilt record.
        ASSERT_EQ(result, 0) << c.header;
        // Per the table, "Very High" maps to -1, Ultra and High to 0, Medium 1, Low 2 and "Very
        // Low" 3. Leading spaces after '=' are skipped, and CRLF endings read like LF.
        EXPECT_EQ(image.quality, c.quality) << c.header;
        EXPECT_EQ(image.flags, c.flags) << c.header;
        EXPECT_EQ(image.format, GIMAGE_ARRAY);
    }
}

TEST_F(GTXTest, FormatLineAndParam)
{
    // Two sources are needed because both the colour-plus-alpha build and the array read a second
    // path.
    Add("d/a.tga", TGA32(2, 2, RandomWords(4, 1)));
    Add("d/b.tga", TGA32(2, 2, RandomWords(4, 2)));
    // The colour-plus-alpha build takes the first source's param over 2.5.
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_8888 2.5\nd/a.tga\nd/b.tga\n"), 0);
    EXPECT_EQ(image.param, 1.0f);
    // A build that keeps the header's number: an array.
    OwnedImage array;
    ASSERT_EQ(Load(&array, "GTX! GIMAGE_ARRAY 2.5\nd/a.tga\nd/b.tga\n"), 0);
    EXPECT_EQ(array.param, 2.5f);
    // Unknown names and a missing name mean GIMAGE_8888.
    for (const char* first : {"GTX! GIMAGE_9999\n", "GTX!\n", "GTX! gimage_888\n"}) {
        OwnedImage other;
        ASSERT_EQ(Load(&other, std::string(first) + "d/a.tga\nd/b.tga\n"), 0) << first;
        EXPECT_EQ(other.format, GIMAGE_8888) << first;
    }
}

TEST_F(GTXTest, DeswizzleLineMustMatchWhole)
{
    Add("d/a.tga", TGA32(2, 2, RandomWords(4, 1)));
    OwnedImage image;
    // The trailing space keeps the line from matching the option, so it is read as a path that
    // names no file.
    EXPECT_EQ(Load(&image, "GTX! GIMAGE_888\ndeswizzlenormal \nd/a.tga\n"), -1);  // "deswizzlenormal " is the path
    OwnedImage whole;
    // A different description name keeps this text apart from the one registered just above.
    EXPECT_EQ(Load(&whole, "GTX! GIMAGE_888\ndeswizzlenormal\nd/a.tga\n", "d/w.gtx"), 0);
}

TEST_F(GTXTest, RefusesWrongMagicAndDeepNesting)
{
    OwnedImage image;
    // Only the magic differs, and no source lines follow.
    EXPECT_EQ(Load(&image, "GTX?\n"), -1);
    // A description naming itself stops at the nesting limit.
    EXPECT_EQ(Load(&image, "GTX! GIMAGE_ARRAY\nd/self.gtx\n", "d/self.gtx"), -1);
    EXPECT_TRUE(log_.Contains("too deeply"));
    EXPECT_EQ(image.ptr, nullptr);
}

// ---------------------------------------------------------------------------
// Builds

TEST_F(GTXTest, L8A8FromColourTGAAndGreyJPEG)
{
    // Colour words feed the low byte through Grey; the JPEG's grey feeds the high byte.
    const std::vector<uint32_t> colour = RandomWords(16 * 8, 3);
    std::vector<uint8_t> grey = imagetest::PhotoBytes(16, 8, 1, 4);
    const Bytes jpeg = imagetest::EncodeJPEG(16, 8, 1, grey);
    int w = 0, h = 0;
    // The expected grey comes from a separate decoder, so the high byte is compared within 1
    // rather than exactly.
    const std::vector<uint8_t> jpegGrey = imagetest::StbGrey(jpeg, &w, &h);
    Add("d/c.tga", TGA24(16, 8, colour));
    Add("d/g.jpg", jpeg);
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_L8A8\nd/c.tga\nd/g.jpg\n"), 0);
    // Two bytes per pixel: across these tests, shift is log2 of bytes per pixel (8 bpp 0, 16 bpp
    // 1, 24 and 32 bpp 2).
    EXPECT_EQ(image.bpp, 16);
    EXPECT_EQ(image.shift, 1);
    const std::vector<uint16_t> out = imagetest::Words16(image);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i] & 255, Grey(colour[i])) << i;
        EXPECT_NEAR(out[i] >> 8, jpegGrey[i], 1) << i;
    }
}

TEST_F(GTXTest, L8A8RefusesSourcesWithFewerLevelsThanTheResult)
{
    Add("d/c.tga", TGA24(4, 4, RandomWords(16, 5)));
    Add("d/a.tga", TGA24(4, 4, RandomWords(16, 6)));
    OwnedImage image;
    // The single-level 4 × 4 sources cannot fill three levels, so the build is refused and nothing
    // is left allocated.
    EXPECT_EQ(Load(&image, "GTX! GIMAGE_L8A8\nnumlevels=3\nd/c.tga\nd/a.tga\n"), -1);
    EXPECT_EQ(image.ptr, nullptr);
}

TEST_F(GTXTest, ColourPlusAlphaResamplesTheAlphaSource)
{
    // The 64 × 64 alpha source is half the 128 × 128 colour size, so it must be resampled; the
    // result keeps the colour source's size.
    Add("d/c.tga", TGA24(128, 128, RandomWords(128 * 128, 7)));
    Add("d/a.tga", TGA32(64, 64, RandomWords(64 * 64, 8)));
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_8888\nnumlevels=4\nd/c.tga\nd/a.tga\n"), 0);
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.bpp, 32);
    EXPECT_EQ(GImageLevelCount(image.flags), 0);  // the resampled source has one level
}

TEST_F(GTXTest, ColourPlusAlphaTable)
{
    const std::vector<uint32_t> c = RandomWords(4, 9), a = RandomWords(4, 10);
    // The JPEG is lossy, so the expected grey is read back through the engine's own loader below
    // rather than from these four input bytes.
    Add("d/g.jpg", imagetest::EncodeJPEG(2, 2, 1, {10, 100, 200, 250}));
    OwnedImage grey;  // GIMAGE_L8
    ASSERT_EQ(grey.loadfile("d/g.jpg"), 0);
    ASSERT_EQ(grey.format, GIMAGE_L8);
    const uint8_t* greyBytes = static_cast<const uint8_t*>(grey.ptr);
    Add("d/c888.tga", TGA24(2, 2, c));
    Add("d/c8888.tga", TGA32(2, 2, c));
    Add("d/a8888.tga", TGA32(2, 2, a));
    Add("d/a888.tga", TGA24(2, 2, a));
    struct Case {
        const char* colour;
        const char* alpha;
        uint32_t (*expected)(uint32_t c, uint32_t a, uint8_t grey);
    };
    // In order: the L8 grey becomes alpha, the alpha source's top byte is copied, grey fills all
    // four bytes (g = 100 gives 0x64646464), and a grey colour takes the RGB alpha source's Grey.
    // A 32-bit colour source also takes Grey of its alpha source, not that source's top byte.
    const Case cases[] = {
        {"d/c888.tga", "d/g.jpg", [](uint32_t c, uint32_t, uint8_t g) { return (c & 0xFFFFFF) | uint32_t(g) << 24; }},
        {"d/c888.tga", "d/a8888.tga", [](uint32_t c, uint32_t a, uint8_t) { return (c & 0xFFFFFF) | (a & 0xFF000000); }},
        {"d/g.jpg", "d/g.jpg", [](uint32_t, uint32_t, uint8_t g) { return g * 0x01010101u; }},
        {"d/g.jpg", "d/a888.tga", [](uint32_t, uint32_t a, uint8_t g) { return g * 0x010101u | uint32_t(Grey(a)) << 24; }},
        {"d/c8888.tga", "d/a8888.tga", [](uint32_t c, uint32_t a, uint8_t) { return (c & 0xFFFFFF) | uint32_t(Grey(a)) << 24; }},
    };
    for (const Case& k : cases) {
        OwnedImage image;
        // The same default description name is reused for each case, and each case gets a fresh
        // record.
        ASSERT_EQ(Load(&image, std::string("GTX! GIMAGE_8888\n") + k.colour + "\n" + k.alpha + "\n"), 0) << k.colour;
        const std::vector<uint32_t> out = Words(image);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], k.expected(c[i], a[i], greyBytes[i])) << k.colour << " + " << k.alpha << " pixel " << i;
    }
}

TEST_F(GTXTest, OverlayOfOtherPairs)
{
    // Pixels 2 and 3 push channels to the extremes 0 and 255 on either side.
    const std::vector<uint32_t> c = {0xFF204080, 0xFFF0A010, 0x80000000, 0x11FFFFFF};
    const std::vector<uint32_t> b = {0xFF808080, 0xFF10F040, 0xFFFFFFFF, 0x22000000};
    Add("d/c.tga", TGA32(2, 2, c));
    Add("d/b.tga", TGA32(2, 2, b));
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_8888\noverlayblend= 0.25\nd/c.tga\nd/b.tga\n"), 0);
    // The overlay build yields 24-bit words; expected below sets only the low 24 bits, so out's
    // top byte must be 0.
    EXPECT_EQ(image.format, GIMAGE_888);
    // 0.25 × 255 is 63.75, truncated to 63.
    const int amount = int(0.25f * 255);
    auto overlay = [amount](int a, int bb) {
        // p is the multiply branch and q the screen branch, both scaled by 65536. s (0..255) is
        // the chosen branch's top byte and weights the two, then amount pulls the result back
        // toward the base channel a.
        const int p = 2 * a * bb, q = 65535 - 2 * (255 - a) * (255 - bb);
        const int s = (a < 128 ? p : q) >> 8;
        int r = ((255 - s) * p + s * q) >> 16;
        r += ((a - r) * amount) >> 8;
        return std::min(255, std::max(0, r));
    };
    const std::vector<uint32_t> out = Words(image);
    for (size_t i = 0; i < 4; ++i) {
        uint32_t expected = 0;
        // Each of the three low channels is blended independently, with c as the base and b as the
        // overlay.
        for (int k = 0; k < 24; k += 8)
            expected |= uint32_t(overlay(int(c[i] >> k & 255), int(b[i] >> k & 255))) << k;
        EXPECT_EQ(out[i], expected) << i;
    }
    // Worked by hand: a = b = 128: p = 32768, q = 33277, s = 129,
    // r = (126 * 32768 + 129 * 33277) >> 16 = 128, and a - r = 0.
    EXPECT_EQ(out[0] & 255, 128u);
    // A huge amount saturates a channel whose base differs from its overlay
    // (blue of pixel 1: a = 16, b = 64 overlay to 4, then 4 + 12 x amount)
    // and leaves one that does not (pixel 0).
    OwnedImage huge;
    // A separate description name, because the first description is still registered.
    ASSERT_EQ(Load(&huge, "GTX! GIMAGE_8888\noverlayblend=1e20\nd/c.tga\nd/b.tga\n", "d/huge.gtx"), 0);
    EXPECT_EQ(Words(huge)[1] & 255, 255u);
    EXPECT_EQ(Words(huge)[0] & 255, 128u);
    EXPECT_EQ(out[1] & 255, 6u);  // the same channel at 0.25: 4 + (12 x 63 >> 8)
}

TEST_F(GTXTest, L8ChainFromFurtherSources)
{
    const std::vector<uint32_t> top = RandomWords(16, 11), second = RandomWords(4, 12);
    Add("d/l0.tga", TGA32(4, 4, top));
    Add("d/l1.tga", TGA32(2, 2, second));
    OwnedImage image;
    // Three levels asked, the file ends after the second: the last stays 0.
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_L8\nnumlevels=3\nd/l0.tga\nd/l1.tga"), 0);
    EXPECT_EQ(image.bpp, 8);
    // The chain is 16 + 4 + 1 bytes; byte 20 is the missing 1 × 1 level, which must be
    // zero-filled.
    EXPECT_EQ(GImageLevelCount(image.flags), 3);
    const auto* bytes = static_cast<const uint8_t*>(image.ptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], Grey(top[size_t(i)]));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[16 + i], Grey(second[size_t(i)]));
    EXPECT_EQ(bytes[20], 0);
}

TEST_F(GTXTest, Chain888FromFurtherSourcesCopiesEachLevel)
{
    const std::vector<uint32_t> top = RandomWords(16, 13), second = RandomWords(4, 14), third = RandomWords(1, 15);
    Add("d/l0.tga", TGA24(4, 4, top));
    Add("d/l1.tga", TGA24(2, 2, second));
    Add("d/l2.tga", TGA24(1, 1, third));
    OwnedImage image;
    // Each source supplies one level of 4 × 4, 2 × 2 and 1 × 1 words at offsets 0, 16 and 20.
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_888\nnumlevels=3\nd/l0.tga\nd/l1.tga\nd/l2.tga\n"), 0);
    const auto* words = static_cast<const uint32_t*>(image.ptr);
    // The 24-bit sources gain an opaque top byte when stored as words.
    EXPECT_EQ(words[0], top[0] | 0xFF000000);
    EXPECT_EQ(words[16 + 3], second[3] | 0xFF000000);
    EXPECT_EQ(words[20], third[0] | 0xFF000000);
}

TEST_F(GTXTest, Format888OverADDSDropsTheTopLevel)
{
    // 256 × 256 with nine levels, so dropping the top leaves 128 × 128 with levels down to 1 × 1,
    // which is eight.
    SquishTexture t = SquishDDS("DXT1", squish::kDxt1, 256, 256, 9);
    Add("d/n.dds", t.file);
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_888\nd/n.dds\n"), 0);
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(GImageLevelCount(image.flags), 8);
    EXPECT_EQ(image.shift, 2);
    // size 0 for this plain pixel chain; containers below set size to a byte count.
    EXPECT_EQ(image.size, 0u);
    std::vector<uint32_t> expected(GImageChainSize(128, 128, 0, 8));
    // The expected chain is decoded by the same library call with the arguments shown, so the
    // build must match that decode byte for byte.
    ASSERT_EQ(DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), expected.data(), 256, 256, 2, 9, 1), GIMAGE_888);
    EXPECT_EQ(std::memcmp(image.ptr, expected.data(), expected.size() * 4), 0);
}

TEST_F(GTXTest, NormalReconstruction)
{
    // A 4 x 4 DDS of two levels; the result is its 2 x 2 level.
    SquishTexture t = SquishDDS("DXT5", squish::kDxt5, 4, 4, 2);
    Add("d/n.dds", t.file);
    std::vector<uint32_t> level(4);
    // level is the 2 × 2 decode that both reconstructions should rebuild.
    ASSERT_EQ(DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), level.data(), 4, 4, 2, 2, 1), GIMAGE_8888);
    // A byte maps to -1..1, and z = sqrt(1 - x² - y²) is mapped back to 0..255. Points outside the
    // unit circle give 0, and +0.01 guards the truncation against float error just below a whole
    // value.
    auto z = [](int xb, int yb) {
        const float x = (float(xb) / 255.0f - 0.5f) * 2.0f, y = (float(yb) / 255.0f - 0.5f) * 2.0f;
        const float l = x * x + y * y;
        return l > 1.0f ? 0 : int(double((std::sqrt(1.0f - l) + 1.0f) * 0.5f * 255.0f) + 0.01);
    };
    OwnedImage alphaGreen, redGreen;
    ASSERT_EQ(Load(&alphaGreen, "GTX! GIMAGE_888\ndeswizzlenormal\nd/n.dds\n"), 0);
    // Plain deswizzlenormal reads x from alpha; the _BC5 form reads it from red. Both put x in
    // red, y in green and z in blue.
    ASSERT_EQ(Load(&redGreen, "GTX! GIMAGE_888\ndeswizzlenormal_BC5\nd/n.dds\n", "d/rg.gtx"), 0);
    for (size_t i = 0; i < 4; ++i) {
        const int red = int(level[i] >> 16 & 255), green = int(level[i] >> 8 & 255), alpha = int(level[i] >> 24);
        const uint32_t ag = static_cast<const uint32_t*>(alphaGreen.ptr)[i];
        EXPECT_EQ(ag, 0xFF000000u | uint32_t(alpha) << 16 | uint32_t(green) << 8 | uint32_t(z(alpha, green)));
        const uint32_t rg = static_cast<const uint32_t*>(redGreen.ptr)[i];
        EXPECT_EQ(rg, 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(z(red, green)));
    }
    // Worked by hand: x = y = 0 (bytes 127.5 are not bytes; 128 is near): the
    // centre normal points straight out, z byte 254 or 255.
    EXPECT_GE(z(128, 128), 254);
    EXPECT_EQ(z(255, 255), 0);  // outside the unit circle
}

TEST_F(GTXTest, DeswizzledBC5NormalMapIsEncodedAgainAsDXT5)
{
    // BC5 at 64 × 32 with seven levels; the result drops the top level, giving 32 × 16 with six.
    SquishTexture t = SquishDDS("ATI2", squish::kBc5, 64, 32, 7);
    Add("d/n.dds", t.file);
    OwnedImage image;
    ASSERT_EQ(Load(&image, "GTX! GIMAGE_DDS\ndeswizzlenormal_BC5\nd/n.dds\n"), 0);
    EXPECT_EQ(image.format, GIMAGE_DDS);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(GImageLevelCount(image.flags), 6);
    // A 128-byte DDS header (4-byte magic plus 124) plus 16-byte blocks: 32 × 16 is 32 blocks
    // (512), then 8, 2, 1, 1 and 1 block.
    ASSERT_EQ(image.size, 128u + 512u + 128u + 32u + 16u + 16u + 16u);
    // Offset 84 is the pixel format's four-character code (magic 4 + header 80); the compare also
    // covers the four bytes after it.
    EXPECT_EQ(std::memcmp(static_cast<const char*>(image.ptr) + 84, "DXT5xGxR", 8), 0);
    // Decoded: blue = green = red = the source's green, alpha its red.
    std::vector<uint32_t> source(GImageChainSize(32, 16, 0, 6)), again(source.size());
    ASSERT_EQ(DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), source.data(), 64, 32, 2, 7, 1), GIMAGE_8888);
    // The second decode reads the built file itself, with the six levels at 32 × 16.
    ASSERT_EQ(DecodeDDSImage(image.ptr, image.size, again.data(), 32, 16, 2, 6, 0), GIMAGE_8888);
    double greyError = 0, alphaError = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const int green = int(source[i] >> 8 & 255), red = int(source[i] >> 16 & 255);
        // Blue and red hold the same 5-bit value, so they decode equal; green has 6 bits and may
        // differ by a rounding step.
        EXPECT_EQ(again[i] & 255, again[i] >> 16 & 255);                   // 5-bit blue and red
        EXPECT_NEAR(int(again[i] & 255), int(again[i] >> 8 & 255), 8);  // and 6-bit green
        greyError += std::abs(int(again[i] & 255) - green);
        alphaError += std::abs(int(again[i] >> 24) - red);
    }
    // DXT5 keeps the alpha block's eight values and four colours a block.
    EXPECT_LT(greyError / double(source.size()), 8.0);
    EXPECT_LT(alphaError / double(source.size()), 3.0);
}

TEST_F(GTXTest, Format888SourcesItCannotUse)
{
    // A PVR file, a DDS with a single level, and a DDS header whose format code is given by number
    // with 32 filler bytes.
    Add("d/a.pvr", PVRFile(8, 8, 1, 32));
    Add("d/one.dds", SquishDDS("DXT1", squish::kDxt1, 8, 8, 1).file);
    Bytes bc6h = DDSHeader("", 4, 4, 2, 95) + Bytes(32, '\x03');
    Add("d/hdr.dds", bc6h);
    for (const char* source : {"d/a.pvr", "d/one.dds", "d/hdr.dds"}) {
        OwnedImage image;
        // Each refusal must also leave the record with no buffer.
        EXPECT_EQ(Load(&image, std::string("GTX! GIMAGE_888\n") + source + "\n"), -1) << source;
        EXPECT_EQ(image.ptr, nullptr) << source;
    }
}

TEST_F(GTXTest, ArrayOfTwoRecords)
{
    Add("d/a.tga", TGA32(4, 2, RandomWords(8, 16)));
    Add("d/b.tga", TGA32(2, 2, RandomWords(4, 17)));
    OwnedImage both, one;
    // size counts records, and width and bpp come from the first source, while each record keeps
    // its own size.
    ASSERT_EQ(Load(&both, "GTX! GIMAGE_ARRAY\nd/a.tga\nd/b.tga\n"), 0);
    EXPECT_EQ(both.format, GIMAGE_ARRAY);
    EXPECT_EQ(both.size, 2u);
    EXPECT_EQ(both.width, 4);
    EXPECT_EQ(both.bpp, 32);
    const auto* parts = static_cast<const GImage*>(both.ptr);
    EXPECT_EQ(parts[0].width, 4);
    EXPECT_EQ(parts[1].width, 2);
    // A missing source still succeeds: size counts only loaded records, and the second slot stays
    // empty.
    ASSERT_EQ(Load(&one, "GTX! GIMAGE_ARRAY\nd/a.tga\nd/missing.tga\n"), 0);
    EXPECT_EQ(one.size, 1u);
    EXPECT_EQ(static_cast<const GImage*>(one.ptr)[1].ptr, nullptr);
}

TEST_F(GTXTest, ContainersTakeTheSourceOver)
{
    SquishTexture t = SquishDDS("DXT5", squish::kDxt5, 8, 8, 2);
    Add("d/a.dds", t.file);
    Add("d/a.pvr", PVRFile(16, 8, 3, 64));
    Add("d/a.tga", TGA32(2, 2, RandomWords(4, 18)));
    OwnedImage dds, pvr, wrong;
    ASSERT_EQ(Load(&dds, "GTX! GIMAGE_DDS\nsRGB\nd/a.dds\n"), 0);
    // The DDS file is kept whole: size is its byte count and the bytes are identical.
    EXPECT_EQ(dds.size, t.file.size());
    // sRGB is bit 1, and the source's two levels add 2 × 2; compare numlevels=5 giving flags 10
    // above.
    EXPECT_EQ(dds.flags, 1u | 2u * 2u);
    EXPECT_EQ(std::memcmp(dds.ptr, t.file.data(), t.file.size()), 0);
    ASSERT_EQ(Load(&pvr, "GTX! GIMAGE_PVR\nd/a.pvr\n"), 0);
    EXPECT_EQ(pvr.width, 16);
    EXPECT_EQ(GImageLevelCount(pvr.flags), 3);
    // A container format needs a source of that same container, so a TGA or DDS in the wrong slot
    // is refused.
    EXPECT_EQ(Load(&wrong, "GTX! GIMAGE_DDS\nd/a.tga\n"), -1);
    EXPECT_EQ(Load(&wrong, "GTX! GIMAGE_PVR\nd/a.dds\n"), -1);
}

TEST_F(GTXTest, BumpFormats)
{
    const std::vector<uint32_t> c = RandomWords(4, 19), d = RandomWords(9, 20);
    Add("d/c.tga", TGA32(2, 2, c));
    Add("d/d.tga", TGA32(3, 3, d));
    Add("d/small.tga", TGA32(1, 1, d));
    // A single-channel PNG whose fourth pixel is 4, expected unchanged in the 8-bit result.
    Add("d/g.png", imagetest::EncodePNG({2, 2, PNG_COLOR_TYPE_GRAY, 8}, {1, 2, 3, 4}));
    OwnedImage u8v8, fromGrey, u8v8l8, refused;
    ASSERT_EQ(Load(&u8v8, "GTX! GIMAGE_BUMPU8V8\nd/c.tga\n"), 0);
    EXPECT_EQ(u8v8.bpp, 8);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<const uint8_t*>(u8v8.ptr)[i], Grey(c[i]));
    ASSERT_EQ(Load(&fromGrey, "GTX! GIMAGE_BUMPU8V8\nd/g.png\n"), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(fromGrey.ptr)[3], 4);
    // The second source is 3 × 3; the expected value uses its first four words by flat index, not
    // by 2 × 2 position.
    ASSERT_EQ(Load(&u8v8l8, "GTX! GIMAGE_BUMPU8V8L8\nd/c.tga\nd/d.tga\n"), 0);
    EXPECT_EQ(u8v8l8.bpp, 16);
    EXPECT_EQ(u8v8l8.shift, 1);
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t s2 = d[i];
        // The low byte averages the second source's two lowest bytes with Grey of the first; the
        // high byte is its third byte.
        const int low = (int(s2 & 255) + int(s2 >> 8 & 255) + Grey(c[i])) / 3;
        EXPECT_EQ(static_cast<const uint16_t*>(u8v8l8.ptr)[i], uint16_t((s2 >> 16 & 255) << 8 | uint32_t(low)));
    }
    // A 1 × 1 second source against a 2 × 2 first is refused for this build.
    EXPECT_EQ(Load(&refused, "GTX! GIMAGE_BUMPU5V5L6\nd/c.tga\nd/small.tga\n"), -1);
}

// ---------------------------------------------------------------------------
// Fixed-header form

namespace {

Bytes Fixed(uint32_t compression, uint32_t width, uint32_t height, uint32_t code, const Bytes& palette,
            const Bytes& pixels)
{
    // The magic is followed by five 32-bit fields, so the header is 24 bytes. The last field is
    // the palette entry count: bytes / 3, truncated.
    Bytes out("Kr4d", 4);
    for (uint32_t v : {compression, width, height, code, uint32_t(palette.size() / 3)})
        Put32(&out, out.size(), v);
    return out + palette + pixels;
}

} // namespace

TEST_F(GTXTest, FixedHeaderPixels)
{
    // Sixteen distinct bytes, so any reordering within words would show.
    const Bytes words32 = Bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    struct Case {
        const char* what;
        Bytes file;
        int32_t format, bpp, shift;
        Bytes expected;
    };
    // Format equals the header code in each case. The run-length and palette cases expand to more
    // bytes than they store.
    const Case cases[] = {
        {"32-bit raw", Fixed(1, 2, 2, 5, {}, words32), 5, 32, 2, words32},
        {"24-bit in words, run-length", Fixed(2, 3, 1, 4, {}, Bytes("\x81\xAA\xBB\xCC\xDD\x00\x11\x22\x33\x44", 10)), 4,
         24, 2, Bytes("\xAA\xBB\xCC\xDD\xAA\xBB\xCC\xDD\x11\x22\x33\x44", 12)},
        {"16-bit words", Fixed(1, 2, 1, 0, {}, Bytes("\x34\x12\x78\x56", 4)), 0, 16, 1, Bytes("\x34\x12\x78\x56", 4)},
        {"8-bit with palette", Fixed(2, 4, 1, 6, Bytes("\x01\x02\x03\x04\x05\x06", 6), Bytes("\x83\x07", 2)), 6, 8, 0,
         Bytes("\x07\x07\x07\x07", 4)},
    };
    for (const Case& c : cases) {
        OwnedImage image;
        ASSERT_EQ(Load(&image, c.file), 0) << c.what;
        EXPECT_EQ(image.format, c.format) << c.what;
        EXPECT_EQ(image.bpp, c.bpp) << c.what;
        EXPECT_EQ(image.shift, c.shift) << c.what;
        // GImageBufferSize must match exactly, so a larger allocation or a short decode fails here
        // before the byte compare.
        ASSERT_EQ(GImageBufferSize(image), c.expected.size()) << c.what;
        EXPECT_EQ(Bytes(static_cast<const char*>(image.ptr), c.expected.size()), c.expected) << c.what;
    }
    OwnedImage palette;
    ASSERT_EQ(Load(&palette, cases[3].file), 0);
    // For the palette case, size holds the entry count, 6 bytes / 3 = 2, and palette holds those
    // bytes.
    EXPECT_EQ(palette.size, 2u);
    EXPECT_EQ(std::memcmp(palette.palette, "\x01\x02\x03\x04\x05\x06", 6), 0);
}

TEST_F(GTXTest, FixedHeaderMessages)
{
    OwnedImage four;
    // Code 7 loads as 4-bit with a buffer even though the log reports it unsupported; no pixel
    // bytes are supplied.
    ASSERT_EQ(Load(&four, Fixed(2, 4, 4, 7, {}, {})), 0);
    EXPECT_TRUE(log_.HasLine("Error: 4bit compressed currently not supported due to laziness.\n"));
    EXPECT_EQ(four.format, GIMAGE_4bit);
    EXPECT_EQ(four.bpp, 4);
    ASSERT_NE(four.ptr, nullptr);
    OwnedImage copy;  // a copy by the record's fields stays inside its buffer
    // Copy sizes the new buffer from the record's fields, and the result must match
    // GImageBufferSize.
    copy.Copy(four);
    EXPECT_EQ(GImageBufferSize(copy), 16u);
    OwnedImage raw;
    ASSERT_EQ(Load(&raw, Fixed(1, 4, 4, 7, {}, {})), 0);
    EXPECT_TRUE(log_.HasLine("Error: 4bit raw currently not supported due to laziness.\n"));
    for (uint32_t code : {9u, 13u}) {
        OwnedImage unknown;
        // Unknown codes 9 and 13 still return 0 but build no buffer, and each logs one error.
        ASSERT_EQ(Load(&unknown, Fixed(1, 4, 4, code, {}, Bytes(64, 'x'))), 0);
        EXPECT_EQ(unknown.ptr, nullptr);
    }
    EXPECT_EQ(log_.Count("ERROR! unknown GTX file format"), 2);
}

TEST_F(GTXTest, FixedHeaderRefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    // Each file ends before what its header promises: 63 of 64 pixel bytes, a run with too few
    // following bytes, and 5 of the 6 palette bytes after the 24-byte header. The fourth keeps
    // only the magic and one field, and the fifth has a width past the accepted range.
    const Case cases[] = {
        {"pixels cut short", Fixed(1, 4, 4, 5, {}, Bytes(63, 'x'))},
        {"run cut short", Fixed(2, 4, 4, 5, {}, Bytes("\x8F\x01\x02", 3))},
        {"palette cut short", Fixed(1, 1, 1, 6, Bytes(6, 'p'), {}).substr(0, 24 + 5)},
        {"header cut short", Bytes("Kr4d\x01\x00\x00\x00", 8)},
        {"width out of range", Fixed(1, 20000, 1, 8, {}, Bytes(20000, 'x'))},
    };
    for (const Case& c : cases) {
        OwnedImage image;
        EXPECT_EQ(Load(&image, c.file), -1) << c.what;
        EXPECT_EQ(image.ptr, nullptr) << c.what;
    }
    // A record that already holds a smaller buffer is not overrun.
    OwnedImage held;
    // A held 2 × 2 buffer of 16 bytes against a 4 × 4 file needing 64 must be refused rather than
    // written.
    held.width = held.height = 2;
    held.shift = 2;
    held.format = GIMAGE_8888;
    held.ptr = NQMalloc(16);
    EXPECT_EQ(Load(&held, Fixed(1, 4, 4, 5, {}, Bytes(64, 'x'))), -1);
    // Nor relabelled by a code the form does not know (16 would make its
    // pixels an array of records).
    for (uint32_t code : {9u, 13u, 16u}) {
        OwnedImage pixels;
        pixels.width = pixels.height = 2;
        pixels.shift = 2;
        pixels.format = GIMAGE_8888;
        pixels.ptr = NQMalloc(16);
        EXPECT_EQ(Load(&pixels, Fixed(1, 2, 2, code, {}, Bytes(16, 'x'))), -1) << code;
        EXPECT_EQ(pixels.format, GIMAGE_8888) << code;
    }
}

TEST_F(GTXTest, FixedHeaderIntoAHeldBufferKeepsItsSize)
{
    OwnedImage held;
    held.width = held.height = 4;
    held.shift = 2;
    held.format = GIMAGE_8888;
    // A 64-byte 4 × 4 buffer takes a 2 × 2 file of 16 bytes. The record keeps its width, and the
    // data fills the first 16 bytes with the zeroed rest untouched.
    held.ptr = NQMalloc(64);
    std::memset(held.ptr, 0, 64);
    ASSERT_EQ(Load(&held, Fixed(1, 2, 2, 5, {}, Bytes("abcdefghijklmnop", 16))), 0);
    EXPECT_EQ(held.width, 4);
    EXPECT_EQ(std::memcmp(held.ptr, "abcdefghijklmnop", 16), 0);
}
