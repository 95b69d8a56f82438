// GImage: loading by extension and name, release, copy and move, DDS
// decoding of what cannot be decoded, resampling, 16-bit conversion,
// colour conversions, format names, ".raw".
#include <gtest/gtest.h>

#include <cmath>

#include "imagetestutil.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "testlog.h"

using namespace imagetest;

namespace {

// A one-pixel 32-bit TGA.
Bytes TinyTGA() { return BuildTGA({.type = 2, .depth = 32, .descriptor = 8, .data = Bytes("\x01\x02\x03\x04", 4)}); }

// A 2x2 RGB PNG with 8 bits a sample serves wherever a valid PNG is needed. Its pixel values do
// not matter to these tests.
Bytes TinyPNG()
{
    PngSpec spec{2, 2, PNG_COLOR_TYPE_RGB, 8};
    return EncodePNG(spec, PngSamples(spec, 3));
}

// Copies n bytes into a fresh NQMalloc block. The GImage record under test then owns memory that
// it can release itself.
void* CopyOf(const void* bytes, size_t n)
{
    void* p = NQMalloc(n);
    std::memcpy(p, bytes, n);
    return p;
}

} // namespace

// The tests below start from this state: null pointers, every size field zero and param 1.0.
TEST(GImage, FreshRecordIsZeroWithParamOne)
{
    GImage image;
    EXPECT_EQ(image.ptr, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    // The OR of the fields is zero only if each one is zero.
    EXPECT_EQ(image.width | image.height | image.bpp | image.shift | image.format | image.quality, 0);
    EXPECT_EQ(image.size | image.flags, 0u);
    EXPECT_EQ(image.param, 1.0f);
}

// Extension matching ignores case, so ".TgA" loads. Only the text after the last dot of the last
// path component counts, so "tex.png/a" has no extension. An unknown extension logs both its own
// line and the failure line.
TEST(GImage, LoadfileChoosesTheReaderByExtension)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        bool unknownExtension;
    };
    const Case cases[] = {
        {"tex/a.tga", TinyTGA(), 0, false},
        {"tex/a.TgA", TinyTGA(), 0, false},
        {"tex/a.PNG", TinyPNG(), 0, false},
        {"tex/a.jpeg", TinyPNG(), -1, true},
        {"tex.png/a", TinyPNG(), -1, true},
        {"tex/noextension", TinyPNG(), -1, true},
        {"tex/a.tga.png", TinyTGA(), -1, false},  // the last "." counts: read as PNG, fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, c.name, c.bytes), c.result);
        // Every log line is prefixed with the quoted file name.
        std::string prefix = std::string("GImage::loadfile(\"") + c.name + "\"): ";
        EXPECT_EQ(log.HasLine(prefix + "Unknown extension.\n"), c.unknownExtension);
        EXPECT_EQ(log.HasLine(prefix + "Failed to load image.\n"), c.result < 0);
        // A pointer is present exactly when the load returns 0.
        EXPECT_EQ(image.ptr != nullptr, c.result == 0);
    }
}

// A missing, empty or null name returns -1 without logging. The record's fields are left as they
// were, whereas a failed read of an existing file empties the record.
TEST(GImage, MissingFileFailsSilentlyAndLeavesTheRecord)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    GImage image;
    image.width = 7;
    EXPECT_EQ(image.loadfile("no/such/file.png"), -1);
    EXPECT_EQ(image.loadfile(""), -1);
    EXPECT_EQ(image.loadfile(nullptr), -1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(image.width, 7);
}

// The name "x/../a.tga" exists in memory, so the refusal cannot come from a missing file. Absolute
// names and ".." at the start, middle or end all log the same refusal.
TEST(GImage, NamesThatLeaveTheDataDirectoryAreRefused)
{
    MemoryFile file("x/../a.tga", TinyTGA());
    for (const char* name : {"/etc/a.tga", "../a.tga", "x/../a.tga", "x/.."}) {
        SCOPED_TRACE(name);
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(image.loadfile(name), -1);
        EXPECT_TRUE(log.Contains("Refusing an absolute name"));
        EXPECT_EQ(image.ptr, nullptr);
    }
    OwnedImage image;
    // "a..b" is a single component, not a parent reference, so it loads.
    EXPECT_EQ(LoadBytes(&image, "x/a..b.tga", TinyTGA()), 0) << "\"..\" inside a name is not a component";
}

// A failed read releases the pixels and palette the record already held and zeroes its dimensions.
TEST(GImage, FailedLoadEmptiesTheRecord)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    GImage image;
    image.ptr = NQMalloc(64);
    image.palette = NQMalloc(6);
    image.width = image.height = 4;
    image.bpp = 32;
    EXPECT_EQ(LoadBytes(&image, "bad.png", "not a png"), -1);
    EXPECT_EQ(image.ptr, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.width | image.height | image.bpp, 0);
}

// For GIMAGE_ARRAY, ptr holds size sub-images. Free must release each part's pixels and palette as
// well as the array block itself.
TEST(GImage, FreeReleasesBothSubImagesOfAnArray)
{
    GImage image;
    image.format = GIMAGE_ARRAY;
    auto* parts = static_cast<GImage*>(NQMalloc(2 * sizeof(GImage)));
    new (&parts[0]) GImage;
    new (&parts[1]) GImage;
    parts[0].ptr = NQMalloc(16);
    parts[1].ptr = NQMalloc(16);
    parts[1].palette = NQMalloc(3);
    image.ptr = parts;
    image.size = 2;
    image.Free();  // the leak checker sees anything left behind
    EXPECT_EQ(image.ptr, nullptr);
}

// A 3x1 level plus a 1x1 level of 4-byte pixels take 4 words, which is why only 16 of the 20 bytes
// are copied.
TEST(GImage, CopyIsDeepAndTakesEveryField)
{
    const uint8_t pixels[4 * 3 + 4 * 1 + 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    OwnedImage source;
    source.width = 3;
    source.height = 1;
    source.shift = 2;
    source.bpp = 32;
    source.format = GIMAGE_8888;
    source.flags = GIMAGE_FLAG_SRGB | 2u << GIMAGE_LEVELS_SHIFT;  // 3x1 then 1x1
    source.param = 2.5f;
    source.quality = -1;
    source.size = 2;
    source.ptr = CopyOf(pixels, 16);
    source.palette = CopyOf("abcdef", 6);

    OwnedImage copy;
    copy.ptr = NQMalloc(1);
    // The target's 1-byte block is replaced. Pixels and palette are duplicated into new blocks,
    // and flags, param, quality, size and dimensions are taken over.
    copy.Copy(source);
    EXPECT_NE(copy.ptr, source.ptr);
    EXPECT_EQ(std::memcmp(copy.ptr, pixels, 16), 0);
    EXPECT_EQ(std::memcmp(copy.palette, "abcdef", 6), 0);
    EXPECT_EQ(copy.flags, source.flags);
    EXPECT_EQ(copy.param, 2.5f);
    EXPECT_EQ(copy.quality, -1);
    EXPECT_EQ(copy.width, 3);
    EXPECT_EQ(copy.format, GIMAGE_8888);

    // Copying onto itself must not release the data before reading it.
    copy.Copy(copy);  // copying onto itself changes nothing
    EXPECT_EQ(std::memcmp(copy.ptr, pixels, 16), 0);

    OwnedImage empty;
    // Copying an empty record releases the target's pixels and leaves it empty.
    copy.Copy(empty);  // a source without pixels leaves none
    EXPECT_EQ(copy.ptr, nullptr);
}

// For KTX and ASTC the copy length is size, 5 bytes here. It is not a length computed from the
// 1024x1024 dimensions.
TEST(GImage, CopyOfAContainerTakesExactlyItsFileBytes)
{
    for (int32_t format : {GIMAGE_KTX, GIMAGE_ASTC}) {
        OwnedImage source;
        source.format = format;
        source.width = source.height = 1024;  // the chain size would be far larger
        source.size = 5;
        source.ptr = CopyOf("12345", 5);
        OwnedImage copy;
        copy.Copy(source);  // the address checker sees any over-read
        EXPECT_EQ(std::memcmp(copy.ptr, "12345", 5), 0);
    }
}

// Copy onto an array record returns without changes, so ptr keeps the parts and width stays 0.
// Copying from an array builds a new array whose part 0 owns its own copy of the 4 bytes.
TEST(GImage, CopyIntoAnArrayDoesNothingAndCopyOfAnArrayIsDeep)
{
    OwnedImage array;
    array.format = GIMAGE_ARRAY;
    auto* parts = static_cast<GImage*>(NQMalloc(2 * sizeof(GImage)));
    new (&parts[0]) GImage;
    new (&parts[1]) GImage;
    parts[0].width = parts[0].height = 1;
    parts[0].shift = 2;
    parts[0].ptr = CopyOf("\x01\x02\x03\x04", 4);
    array.ptr = parts;
    array.size = 1;

    OwnedImage source;
    source.width = 9;
    array.Copy(source);
    EXPECT_EQ(array.ptr, parts);
    EXPECT_EQ(array.width, 0);

    OwnedImage copy;
    copy.Copy(array);
    ASSERT_NE(copy.ptr, nullptr);
    ASSERT_NE(copy.ptr, array.ptr);
    const GImage* copied = static_cast<const GImage*>(copy.ptr);
    EXPECT_NE(copied[0].ptr, parts[0].ptr);
    EXPECT_EQ(std::memcmp(copied[0].ptr, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(copied[1].ptr, nullptr);
    // Both arrays are released by their owners without a double free.
}

// Take moves the pointers: the target's 8-byte block is released. The source keeps its other
// fields, such as width, but loses ptr and palette. Taking from itself keeps the data.
TEST(GImage, TakeMovesTheData)
{
    OwnedImage source;
    source.width = 2;
    source.format = GIMAGE_L8;
    source.ptr = CopyOf("ab", 2);
    source.palette = CopyOf("xyz", 3);
    void* pixels = source.ptr;
    OwnedImage target;
    target.ptr = NQMalloc(8);
    target.Take(source);
    EXPECT_EQ(target.ptr, pixels);
    EXPECT_EQ(target.width, 2);
    EXPECT_EQ(target.format, GIMAGE_L8);
    EXPECT_EQ(source.ptr, nullptr);
    EXPECT_EQ(source.palette, nullptr);
    EXPECT_EQ(source.width, 2);
    target.Take(target);
    EXPECT_EQ(target.ptr, pixels);
}

// DecodeDDS returns 0 for a format other than DDS and for a 4-byte DDS record. Format, size and
// bytes are left untouched in both cases.
TEST(GImage, DecodeDDSLeavesWhatItCannotDecode)
{
    OwnedImage image;
    image.format = GIMAGE_888;
    EXPECT_EQ(image.DecodeDDS(), 0);

    image.format = GIMAGE_DDS;
    image.width = image.height = 4;
    image.size = 4;
    image.ptr = CopyOf("DDS ", 4);
    EXPECT_EQ(image.DecodeDDS(), 0);  // too short to hold a DDS header
    EXPECT_EQ(image.format, GIMAGE_DDS);
    EXPECT_EQ(image.size, 4u);
    EXPECT_EQ(std::memcmp(image.ptr, "DDS ", 4), 0);
}

// Sums (width*height)<<shift over the levels, halving each side down to 1. For 4x2 with shift 2
// this is 32, then 8 for 2x1, then 4 for each 1x1. Level counts 0 and 1 both give the top level
// alone, and a negative width gives 0.
TEST(GImage, ChainSizeSumsTheLevels)
{
    EXPECT_EQ(GImageChainSize(4, 2, 2, 0), 32u);
    EXPECT_EQ(GImageChainSize(4, 2, 2, 1), 32u);
    EXPECT_EQ(GImageChainSize(4, 2, 2, 3), 32u + 8u + 4u);
    EXPECT_EQ(GImageChainSize(4, 2, 2, 5), 32u + 8u + 4u + 4u + 4u);  // levels stay 1x1
    // 256x128 halves eight times down to 2x1. The remaining seven levels are all 1x1.
    EXPECT_EQ(GImageChainSize(256, 128, 0, 15), 256u * 128 + 128 * 64 + 64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 +
                                                    2 * 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1);
    EXPECT_EQ(GImageChainSize(-1, 2, 2, 1), 0u);
}

// The 2x2 grey image becomes a 4x1 row of 00 7f ff ff. The resized result drops the level count
// from flags but keeps the sRGB flag.
TEST(GImageResample, TwoByTwoGreyToFourByOne)
{
    OwnedImage image;
    image.format = GIMAGE_L8;
    image.width = image.height = 2;
    image.ptr = CopyOf("\x00\xff\x00\xff", 4);
    image.flags = 3u << GIMAGE_LEVELS_SHIFT | GIMAGE_FLAG_SRGB;
    ASSERT_EQ(image.Resample(4, 1), 0);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(Bytes(static_cast<const char*>(image.ptr), 4), Bytes("\x00\x7f\xff\xff", 4));
    EXPECT_EQ(image.flags, GIMAGE_FLAG_SRGB) << "the result has one level";
}

// Resampling to the same size keeps the two levels in flags. Resampling 1x1 to 2x3 repeats the
// whole word, alpha included.
TEST(GImageResample, SameSizeKeepsLevelsAndOtherFormatsAreRefused)
{
    OwnedImage image;
    image.format = GIMAGE_8888;
    image.shift = 2;
    image.width = image.height = 1;
    image.flags = 2u << GIMAGE_LEVELS_SHIFT;
    image.ptr = CopyOf("\x10\x20\x30\x40", 4);
    EXPECT_EQ(image.Resample(1, 1), 0);
    EXPECT_EQ(image.flags, 2u << GIMAGE_LEVELS_SHIFT);

    ASSERT_EQ(image.Resample(2, 3), 0);  // every channel of the word, alpha included
    for (uint32_t w : Words(image))
        EXPECT_EQ(w, 0x40302010u);

    RecordingLog log;
    ScopedGameLog scope(&log);
    // A zero or oversized target, or a 565 image, is refused with -1 and the width stays 2.
    EXPECT_EQ(image.Resample(0, 3), -1);
    EXPECT_EQ(image.Resample(kGImageMaxDimension + 1, 1), -1);
    EXPECT_EQ(image.width, 2);
    image.format = GIMAGE_565;
    EXPECT_EQ(image.Resample(4, 4), -1);
    EXPECT_EQ(image.width, 2);
}

// Stretches three pixels to kGImageMaxDimension. The first and last output pixels must equal the
// source's ends.
TEST(GImageResample, LongStretchStaysInsideTheSource)
{
    // Float steps summed 16384 times drift; the neighbours must stay in the
    // three source pixels (the address checker watches).
    OwnedImage image;
    image.format = GIMAGE_888;
    image.shift = 2;
    image.width = 3;
    image.height = 1;
    image.ptr = CopyOf("\x00\x00\x00\xff\x80\x80\x80\xff\xff\xff\xff\xff", 12);
    ASSERT_EQ(image.Resample(kGImageMaxDimension, 1), 0);
    std::vector<uint32_t> words = Words(image);
    EXPECT_EQ(words.front(), 0xff000000u);
    EXPECT_EQ(words.back(), 0xffffffffu);
}

// Each channel keeps its top bits. For 0x00080408, red 0x08>>3 is 1 and blue is 1, so 555 gives
// 0x0401. In 565, green 0x04>>2 is 1, giving 0x0821. Alpha is dropped, and 0x80070307 gives 0.
TEST(GImageConvert, To555And565KeepTheTopBits)
{
    struct Case {
        uint32_t pixel;
        uint16_t c555;
        uint16_t c565;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0x7FFF, 0xFFFF}, {0x00FF0000u, 0x7C00, 0xF800}, {0x0000FF00u, 0x03E0, 0x07E0},
        {0x000000FFu, 0x001F, 0x001F}, {0x80070307u, 0x0000, 0x0000}, {0x00080408u, 0x0401, 0x0821},
    };
    for (const Case& c : cases) {
        uint16_t a, b;
        ConvertTo555(&c.pixel, &a, 1);
        ConvertTo565(&c.pixel, &b, 1);
        EXPECT_EQ(a, c.c555) << std::hex << c.pixel;
        EXPECT_EQ(b, c.c565) << std::hex << c.pixel;
    }
    // Output halfword i occupies bytes 2i and 2i+1, which are never past source word i. So the
    // conversion can run in place.
    uint32_t words[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};  // in place
    ConvertTo565(words, reinterpret_cast<uint16_t*>(words), 3);
    uint16_t converted[3];
    std::memcpy(converted, words, sizeof converted);
    EXPECT_EQ(converted[0], 0xF800);
    EXPECT_EQ(converted[1], 0x07E0);
    EXPECT_EQ(converted[2], 0x001F);
}

// With linear mode off, both conversions copy the colour unchanged. With it on, 0.0031308 maps to
// the 0.04045 breakpoint, 2.0 clamps to 1 and alpha is copied.
TEST(GImageColour, SRGBConversionsFollowTheLinearColourMode)
{
    const float colour[4] = {0.5f, 0.0031308f, 2.0f, 0.25f};
    float out[4];
    SetLinearColourMode(false);
    LinearToSRGBColor(colour, out);
    EXPECT_EQ(std::memcmp(out, colour, sizeof out), 0);
    SRGBToLinearColor(colour, out);
    EXPECT_EQ(std::memcmp(out, colour, sizeof out), 0);

    SetLinearColourMode(true);
    EXPECT_TRUE(GetLinearColourMode());
    LinearToSRGBColor(colour, out);
    EXPECT_NEAR(out[0], 0.7354f, 1e-4);
    EXPECT_NEAR(out[1], 0.04045f, 1e-6);
    EXPECT_NEAR(out[2], 1.0f, 1e-6);
    EXPECT_EQ(out[3], 0.25f);
    float back[4];
    SRGBToLinearColor(out, back);
    EXPECT_NEAR(back[0], 0.5f, 1e-5);
    EXPECT_NEAR(back[1], 0.0031308f, 1e-6);
    // A negative channel clamps to 0 and 1.5 clamps to 1, while alpha -3 passes through.
    const float negative[4] = {-1.0f, 0.04045f, 1.5f, -3.0f};
    SRGBToLinearColor(negative, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 0.04045f / 12.92f, 1e-7);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], -3.0f) << "alpha is copied";
    // The mode is set back to off so that later tests start with it off.
    SetLinearColourMode(false);
}

// Hue is in degrees, and lightness and saturation run from 0 to 1. For h 30, l 0.75, s 0.5, the
// chroma is (1 - |2l - 1|) * s = 0.25. That gives red 0.875, blue 0.625 and green 0.75, and a grey
// with s 0 converts back with hue 0.
TEST(GImageColour, HSLAndRGB)
{
    struct Case {
        float h, l, s;
        float r, g, b;
    };
    const Case cases[] = {
        {0, 0.5f, 1, 1, 0, 0},       {120, 0.5f, 1, 0, 1, 0},     {240, 0.5f, 1, 0, 0, 1},
        {60, 0.5f, 1, 1, 1, 0},      {300, 0.25f, 1, 0.5f, 0, 0.5f}, {0, 0.4f, 0, 0.4f, 0.4f, 0.4f},
        {30, 0.75f, 0.5f, 0.875f, 0.75f, 0.625f},
    };
    for (const Case& c : cases) {
        float r, g, b;
        HSLToRGB(&r, &g, &b, c.h, c.l, c.s);
        EXPECT_NEAR(r, c.r, 1e-5) << c.h;
        EXPECT_NEAR(g, c.g, 1e-5) << c.h;
        EXPECT_NEAR(b, c.b, 1e-5) << c.h;
        float h, l, s;
        RGBToHSL(&h, &l, &s, c.r, c.g, c.b);
        EXPECT_NEAR(h, c.h, 1e-3) << c.h;
        EXPECT_NEAR(l, c.l, 1e-5) << c.h;
        EXPECT_NEAR(s, c.s, 1e-5) << c.h;
    }
}

// Names match exactly and case-sensitively. Both DDS spellings give 13. Unknown, space-padded,
// empty and null names all give 5.
TEST(GImage, FormatNames)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    const Case cases[] = {
        {"GIMAGE_565", 0},    {"GIMAGE_1555", 2},      {"GIMAGE_888", 4},   {"GIMAGE_8bit", 6},
        {"GIMAGE_L8A8", 9},   {"GIMAGE_BUMPU8V8L8", 12}, {"GIMAGE_DDS", 13}, {"GIMAGE_DDS_xGxR", 13},
        {"GIMAGE_ARRAY", 16}, {"GIMAGE_ASTC", 26},     {"gimage_888", 5},   {"GIMAGE_888 ", 5},
        {"", 5},              {nullptr, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GImageFormatFromName(c.name), c.code) << (c.name ? c.name : "(null)");
}

// A .raw read needs width, height, shift and a buffer set by the caller. It reads 3 bytes a pixel,
// so 01 02 03 becomes 0x010203. The success still logs the message about missing dimensions.
TEST(GImageRaw, ReadsThreeBytePixelsIntoTheCallersBuffer)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    OwnedImage image;
    image.width = 2;
    image.height = 1;
    image.shift = 2;
    image.ptr = NQMalloc(8);
    ASSERT_EQ(LoadBytes(&image, "a.raw", "\x01\x02\x03\x0a\x0b\x0c"), 0);
    EXPECT_TRUE(log.HasLine("Can't load RAW files right now! (don't have a width and height defined for them)\n"));
    EXPECT_EQ(Words(image), (std::vector<uint32_t>{0x010203u, 0x0a0b0cu}));
    EXPECT_EQ(image.format, GIMAGE_888);
    EXPECT_EQ(image.bpp, 24);

    // A record with no dimensions reads nothing and succeeds.
    OwnedImage empty;  // no size: nothing read
    EXPECT_EQ(LoadBytes(&empty, "a.raw", ""), 0);
}

// Three cases are refused: no buffer, a buffer with shift 0, and an 11-byte file where 4 pixels
// need 12. Each refusal logs one "ReadRAW: " line.
TEST(GImageRaw, RefusesMissingOrSmallBuffersAndShortFiles)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    OwnedImage noBuffer;
    noBuffer.width = noBuffer.height = 2;
    EXPECT_EQ(LoadBytes(&noBuffer, "a.raw", Bytes(12, 'x')), -1);

    OwnedImage bytesOnly;  // a buffer of one byte a pixel cannot take words
    bytesOnly.width = bytesOnly.height = 2;
    bytesOnly.ptr = NQMalloc(4);
    EXPECT_EQ(LoadBytes(&bytesOnly, "a.raw", Bytes(12, 'x')), -1);

    OwnedImage shortFile;
    shortFile.width = shortFile.height = 2;
    shortFile.shift = 2;
    shortFile.ptr = NQMalloc(16);
    EXPECT_EQ(LoadBytes(&shortFile, "a.raw", Bytes(11, 'x')), -1);
    EXPECT_EQ(log.Count("ReadRAW: "), 3);
}
