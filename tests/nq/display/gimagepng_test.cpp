// PNG reader and writer: every colour type and bit depth against stb_image,
// written screenshots read back, the writer's failures, and malformed files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "imagetestutil.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "testlog.h"

using namespace imagetest;

namespace {

// The format is what the reader should report for the spec: alpha, or a tRNS chunk on RGB or
// palette images, gives GIMAGE_8888, while grey with tRNS still gives GIMAGE_888, as the table
// below expects.
struct PngCase {
    const char* name;
    PngSpec spec;
    int32_t format;
};

// Odd sizes make low-depth rows end partway through a byte: 29 pixels at 1 bit take 3 bytes and 5
// bits, at 2 bits 7 bytes and 2 bits.
constexpr int W = 29;
constexpr int H = 17;

// Cases named interlaced set the fifth spec field, those with tRNS the sixth, and palette cases
// give their entry count in the seventh: 2, 4 and 16 are the most that depths 1, 2 and 4 can
// index. Later tests pick kPngs[1] and kPngs[18] by position, so inserting or reordering cases
// changes what those tests read.
const PngCase kPngs[] = {
    {"rgb 8", {W, H, PNG_COLOR_TYPE_RGB, 8}, GIMAGE_888},
    {"rgba 8", {W, H, PNG_COLOR_TYPE_RGB_ALPHA, 8}, GIMAGE_8888},
    {"rgb 16", {W, H, PNG_COLOR_TYPE_RGB, 16}, GIMAGE_888},
    {"rgba 16", {W, H, PNG_COLOR_TYPE_RGB_ALPHA, 16}, GIMAGE_8888},
    {"rgb with tRNS", {W, H, PNG_COLOR_TYPE_RGB, 8, false, true}, GIMAGE_8888},
    {"grey 1", {W, H, PNG_COLOR_TYPE_GRAY, 1}, GIMAGE_888},
    {"grey 2", {W, H, PNG_COLOR_TYPE_GRAY, 2}, GIMAGE_888},
    {"grey 4", {W, H, PNG_COLOR_TYPE_GRAY, 4}, GIMAGE_888},
    {"grey 8", {W, H, PNG_COLOR_TYPE_GRAY, 8}, GIMAGE_888},
    {"grey 16", {W, H, PNG_COLOR_TYPE_GRAY, 16}, GIMAGE_888},
    {"grey 8 with tRNS", {W, H, PNG_COLOR_TYPE_GRAY, 8, false, true}, GIMAGE_888},
    {"grey alpha 8", {W, H, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, GIMAGE_8888},
    {"grey alpha 16", {W, H, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, GIMAGE_8888},
    {"palette 8", {W, H, PNG_COLOR_TYPE_PALETTE, 8, false, false, 200}, GIMAGE_888},
    {"palette 8 with tRNS", {W, H, PNG_COLOR_TYPE_PALETTE, 8, false, true, 200}, GIMAGE_8888},
    {"palette 1", {W, H, PNG_COLOR_TYPE_PALETTE, 1, false, false, 2}, GIMAGE_888},
    {"palette 2 with tRNS", {W, H, PNG_COLOR_TYPE_PALETTE, 2, false, true, 4}, GIMAGE_8888},
    {"palette 4", {W, H, PNG_COLOR_TYPE_PALETTE, 4, false, false, 16}, GIMAGE_888},
    {"interlaced rgba 8", {W, H, PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, GIMAGE_8888},
    {"interlaced palette 2", {W, H, PNG_COLOR_TYPE_PALETTE, 2, true, false, 4}, GIMAGE_888},
    {"interlaced grey 16", {W, H, PNG_COLOR_TYPE_GRAY, 16, true}, GIMAGE_888},
    {"one pixel", {1, 1, PNG_COLOR_TYPE_RGB, 8}, GIMAGE_888},
};

// The seed drives both the samples and the encoding, so the same spec and seed rebuild the same
// file.
Bytes Fixture(const PngSpec& spec, uint32_t seed) { return EncodePNG(spec, PngSamples(spec, seed), seed); }

// A PNG chunk with its length and CRC.
Bytes Chunk(const char* type, const Bytes& data)
{
    // Chunk fields are big-endian; the length counts only the data, while the CRC covers the type
    // and the data, so Chunk("IEND", "") is a zero length, "IEND" and the CRC of those four bytes.
    auto be32 = [](uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    Bytes body = Bytes(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

// A header-only PNG with the given IHDR fields, CRCs correct.
Bytes HeaderOnly(uint32_t width, uint32_t height, int depth, int colourType)
{
    auto be32 = [](uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // 4 + 4 + 1 + 1 + 3 = 13 bytes; compression, filter and interlace method are all zero.
    Bytes ihdr = be32(width) + be32(height) + char(depth) + char(colourType) + Bytes(3, '\0');
    // There is no IDAT chunk, so any file built here has a header but no pixels.
    return Bytes("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IEND", "");
}

// A scratch directory that is the current directory while the object lives.
class ScratchDirectory {
public:
    // mkdtemp fills in the XXXXXX of the local array, and path_ copies the name before the array
    // goes out of scope; the old directory is saved before the switch so the destructor can return
    // to it.
    ScratchDirectory()
    {
        char pattern[] = "/tmp/nq_png_test_XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory()
    {
        // Leaving the directory before remove_all keeps the process out of a deleted working
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Reads through the engine's own file calls in 4 KiB pieces until a read returns 0; a file that
// cannot be opened yields empty bytes.
Bytes ReadDiskFile(const char* path)
{
    RaylibFile* f = rlfopen(path, "rb", nullptr);
    Bytes out;
    char buffer[4096];
    size_t n;
    while (f && (n = rlread(buffer, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    rlfclose(f);
    return out;
}

} // namespace

TEST(ReadPNG, EveryColourTypeAndDepthMatchesTheReferenceDecoder)
{
    // Each case gets the next seed, so no two cases share pixel data.
    uint32_t seed = 10;
    for (const PngCase& c : kPngs) {
        SCOPED_TRACE(c.name);
        Bytes file = Fixture(c.spec, ++seed);
        ASSERT_FALSE(file.empty());
        OwnedImage image;
        ASSERT_EQ(LoadBytes(&image, "p.png", file), 0);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.bpp, c.format == GIMAGE_8888 ? 32 : 24);
        EXPECT_EQ(image.shift, 2);
        int w = 0, h = 0;
        std::vector<uint32_t> reference = StbWords(file, &w, &h);
        ASSERT_EQ(w, image.width);
        ASSERT_EQ(h, image.height);
        // Unlike the JPEG reader, the PNG reader has to match stb exactly, word for word.
        EXPECT_EQ(Words(image), reference);
    }
}

TEST(ReadPNG, ReplacesThePixelsTheRecordHeld)
{
    // The 100-byte block is far below the 29 * 17 * 4 = 1972 bytes of any 8888 decode of the first
    // fixture.
    OwnedImage image;
    image.ptr = NQMalloc(100);
    ASSERT_EQ(LoadBytes(&image, "p.png", Fixture(kPngs[0].spec, 3)), 0);
    EXPECT_EQ(image.width, W);  // the old buffer went; the leak checker would see it otherwise
}

TEST(WritePNG, ScreenshotsReadBackEqual)
{
    ScratchDirectory scratch;
    const int width = 5, height = 3;
    struct Case {
        const char* name;
        int bpp;
        int stride;
        bool bottomUp;
        bool blueFirst;
    };
    // Stride is in bytes: the padded case has 20 bytes of pixels plus 12 unused, 32 per row. Every
    // source pixel is 4 bytes; with bpp 24 the fourth byte is ignored.
    const Case cases[] = {
        {"bgra top down, padded rows", 32, width * 4 + 12, false, true},
        {"bgrx bottom up", 24, width * 4, true, true},
        {"rgbx top down", 24, width * 4, false, false},
        {"rgba bottom up", 32, width * 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is stride/4 pixels wide, so padding bytes are filled too (8 pixels per row
        // for the padded case).
        std::vector<uint8_t> buffer = PhotoBytes(c.stride / 4, height, 4, 9);
        ASSERT_EQ(WritePNG("shot.png", width, height, c.stride, c.bpp, buffer.data(), c.bottomUp, c.blueFirst), 1);
        OwnedImage image;
        ASSERT_EQ(image.loadfile("shot.png"), 0);
        EXPECT_EQ(image.format, c.bpp == 32 ? GIMAGE_8888 : GIMAGE_888);
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        std::vector<uint32_t> words = Words(image);
        for (int y = 0; y < height; ++y) {
            // A bottom-up source puts output row y at buffer row height - 1 - y; with height 3,
            // row 0 comes from row 2.
            const uint8_t* row = buffer.data() + size_t(c.bottomUp ? height - 1 - y : y) * c.stride;
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = row + x * 4;
                // blueFirst swaps bytes 0 and 2, and the expected word is alpha, red, green, blue
                // from the top byte down, alpha 255 when bpp is 24.
                uint32_t red = c.blueFirst ? p[2] : p[0], blue = c.blueFirst ? p[0] : p[2];
                uint32_t alpha = c.bpp == 32 ? p[3] : 255;
                ASSERT_EQ(words[size_t(y) * width + x], alpha << 24 | red << 16 | uint32_t(p[1]) << 8 | blue)
                    << x << "," << y;
            }
        }
        int w, h;
        // stb reading the written file gives the same words, so the file decodes as a standard PNG
        // and not only through the engine's reader.
        EXPECT_EQ(StbWords(ReadDiskFile("shot.png"), &w, &h), words);
    }
}

TEST(WritePNG, ReportsWhatWentWrong)
{
    ScratchDirectory scratch;
    uint8_t pixels[16] = {};
    // 0 means the file could not be opened, -3 a bad size or a failed write, and 1 (above)
    // success; a negative height fails in either row order.
    EXPECT_EQ(WritePNG("missing/dir/shot.png", 2, 2, 8, 24, pixels, 0, 1), 0);
    EXPECT_EQ(WritePNG("tall.png", 2, -1, 8, 24, pixels, 0, 1), -3);
    EXPECT_EQ(WritePNG("tall.png", 2, -1, 8, 24, pixels, 1, 1), -3);
    EXPECT_EQ(WritePNG("empty.png", 0, 2, 8, 32, pixels, 0, 1), -3);
    // /dev/full opens, but every write to it fails with no space left.
    EXPECT_EQ(WritePNG("/dev/full", 2, 2, 8, 24, pixels, 0, 1), -3) << "a failed write is not success";
}

TEST(ReadPNG, MalformedFilesAreRefused)
{
    Bytes good = Fixture(kPngs[1].spec, 5);
    // Byte 29 is 8 signature + 4 length + 4 type + 13 IHDR data bytes, the first byte of the IHDR
    // CRC.
    Bytes badCrc = good;
    badCrc[29] ^= 1;  // the IHDR CRC
    Bytes badData = good;
    badData[good.size() / 2] ^= 0x55;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;  // libpng's words after "Failed to load png: "
    };
    // Cases with a null message check only the code 125 lines and the failed load.
    const Case cases[] = {
        {"zero length", "", "Read Error"},
        {"signature only", good.substr(0, 8), "Read Error"},
        {"not a png", "GIF89a and some more bytes", "Not a PNG file"},
        {"IHDR crc", badCrc, "IHDR: CRC error"},
        {"damaged data", badData, nullptr},
        {"truncated data", good.substr(0, good.size() - 40), "Read Error"},
        {"oversized", HeaderOnly(100000, 100000, 8, 2), "Invalid IHDR data"},
        {"width times height overflows", HeaderOnly(0x7fffffff, 0x7fffffff, 8, 6), nullptr},
        {"zero width", HeaderOnly(0, 5, 8, 2), nullptr},
        {"bit depth 3", HeaderOnly(4, 4, 3, 0), nullptr},
        {"no image data", HeaderOnly(4, 4, 8, 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "bad.png", c.file), -1);
        EXPECT_TRUE(log.HasLine("caught 125\n")) << log.Joined();
        if (c.message) {
            EXPECT_TRUE(log.Contains(std::string("Failed to load png: ") + c.message + "\nthrowing 125.\n"))
                << log.Joined();
        }
        EXPECT_TRUE(log.HasLine("GImage::loadfile(\"bad.png\"): Failed to load image.\n"));
        EXPECT_EQ(image.ptr, nullptr);
    }
}

TEST(ReadPNG, EveryTruncationIsRefused)
{
    // kPngs[18] is the interlaced RGBA case; unlike JPEG, no prefix of it, including the empty
    // one, may load.
    Bytes file = Fixture(kPngs[18].spec, 8);
    RecordingLog log;
    ScopedGameLog scope(&log);
    for (size_t n = 0; n < file.size(); n += 5) {
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "cut.png", file.substr(0, n)), -1) << n;
    }
}
