// JPEG reader: colour and grey images against stb_image, the abandon codes
// of an empty file and of a library error, files that end early, and images
// the engine does not take.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "imagetestutil.h"
#include <jerror.h>
#include "nq/display/gimage.h"
#include "testlog.h"

using namespace imagetest;

namespace {

constexpr int W = 45;  // not a multiple of the 8 or 16 pixel blocks
constexpr int H = 33;

// Two JPEG decoders agree up to the rounding of their inverse transforms,
// upsampling and colour conversion: every channel within `tolerance`, and on
// average within one step.
template <typename Pixel>
void ExpectClose(const std::vector<Pixel>& mine, const std::vector<Pixel>& reference, int channels, int tolerance)
{
    ASSERT_EQ(mine.size(), reference.size());
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < mine.size(); ++i)
        for (int c = 0; c < channels; ++c) {
            int d = std::abs(int((mine[i] >> (8 * c)) & 255) - int((reference[i] >> (8 * c)) & 255));
            worst = std::max(worst, d);
            total += d;
        }
    EXPECT_LE(worst, tolerance);
    EXPECT_LT(total / double(mine.size() * channels), 1.0);
}

Bytes Colour(bool subsample, int quality = 90)
{
    return EncodeJPEG(W, H, 3, PhotoBytes(W, H, 3, 4), quality, subsample);
}

// Offset of the frame header's height field (after FF C0 and its length).
size_t FrameSizeOffset(const Bytes& file)
{
    size_t at = file.find("\xff\xc0");
    return at == Bytes::npos ? 0 : at + 5;
}

} // namespace

TEST(ReadJPEG, ColourAndGreyImagesMatchTheReferenceDecoder)
{
    struct Case {
        const char* name;
        Bytes file;
        int32_t format;
        int tolerance;
    };
    const Case cases[] = {
        {"colour 4:4:4", Colour(false), GIMAGE_888, 2},
        {"colour 4:2:0", Colour(true), GIMAGE_888, 4},
        {"grey", EncodeJPEG(W, H, 1, PhotoBytes(W, H, 1, 6)), GIMAGE_L8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedImage image;
        ASSERT_EQ(LoadBytes(&image, "c.JPG", c.file), 0);
        const bool grey = c.format == GIMAGE_L8;
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.bpp, grey ? 8 : 24);
        EXPECT_EQ(image.shift, grey ? 0 : 2);
        int w = 0, h = 0;
        if (grey) {
            std::vector<uint8_t> reference = StbGrey(c.file, &w, &h);
            ASSERT_EQ(reference.size(), size_t(image.width) * image.height);
            const auto* p = static_cast<const uint8_t*>(image.ptr);
            ExpectClose(std::vector<uint8_t>(p, p + reference.size()), reference, 1, c.tolerance);
            continue;
        }
        std::vector<uint32_t> reference = StbWords(c.file, &w, &h);
        ASSERT_EQ(w, image.width);
        ASSERT_EQ(h, image.height);
        std::vector<uint32_t> words = Words(image);
        for (uint32_t word : words)
            ASSERT_EQ(word >> 24, 255u);
        ExpectClose(words, reference, 3, c.tolerance);
    }
}

TEST(ReadJPEG, EmptyFileIsAbandonedWithCode123)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    OwnedImage image;
    EXPECT_EQ(LoadBytes(&image, "e.jpg", ""), -1);
    EXPECT_TRUE(log.HasLine("caught 123\n")) << log.Joined();
    EXPECT_TRUE(log.HasLine("GImage::loadfile(\"e.jpg\"): Failed to load image.\n"));
}

TEST(ReadJPEG, LibraryErrorsAreAbandonedWithCode124)
{
    for (const Bytes& file : {Bytes("not a jpeg at all, just text"), Colour(false).substr(0, 2) + "\xff\xc0junk"}) {
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "x.jpg", file), -1);
        EXPECT_TRUE(log.Contains("jpg error exit: msg=")) << log.Joined();
        EXPECT_TRUE(log.HasLine("throwing 124.\n"));
        EXPECT_TRUE(log.HasLine("caught 124\n"));
        EXPECT_EQ(image.ptr, nullptr);
    }
}

// Leaves freed blocks of every size from 1 to 16 KiB filled with `pattern`,
// so that a reader's working record is likely to be handed one of them as it
// is. The small guards between them keep them apart and off the top of the
// heap; free them afterwards.
std::vector<void*> DirtyTheHeap(int pattern)
{
    std::vector<void*> blocks, guards;
    for (size_t size = 1024; size <= 16384; size += 16) {
        blocks.push_back(std::malloc(size));
        std::memset(blocks.back(), pattern, size);
        guards.push_back(std::malloc(16));
    }
    for (void* b : blocks)
        std::free(b);
    return guards;
}

// The error line prints all eight integer parameters of the message, also
// those the library left unset: they read 0, whatever the heap held before.
TEST(ReadJPEG, ErrorLineShowsUnsetParametersAsZero)
{
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "jpg error exit: msg=%d,  0x0000006e 0x0000006f 0x00000000 0x00000000 0x00000000 0x00000000 "
                  "0x00000000 0x00000000\n",
                  int(JERR_NO_SOI));
    for (int pattern : {0xa5, 0x5a, 0xff}) {
        SCOPED_TRACE(pattern);
        RecordingLog log;
        std::vector<void*> guards = DirtyTheHeap(pattern);
        {
            ScopedGameLog scope(&log);
            OwnedImage image;
            EXPECT_EQ(LoadBytes(&image, "n.jpg", "not a jpeg"), -1);
        }
        for (void* g : guards)
            std::free(g);
        EXPECT_TRUE(log.HasLine(expected)) << log.Joined();
    }
}

TEST(ReadJPEG, FileThatEndsEarlyDecodesWithWhatItHas)
{
    Bytes file = Colour(true);
    RecordingLog log;
    ScopedGameLog scope(&log);
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "t.jpg", file.substr(0, file.size() * 2 / 3)), 0);
    EXPECT_TRUE(log.HasLine("JWRN_JPEG_EOF\n")) << log.Joined();
    EXPECT_EQ(image.width, W);
    EXPECT_EQ(image.height, H);
}

TEST(ReadJPEG, FileThatEndsInsideASkippedSegmentStopsThere)
{
    // A comment segment claiming 65000 bytes, then nothing: skipping it meets
    // the end once, not once per buffer of the claimed length.
    RecordingLog log;
    ScopedGameLog scope(&log);
    OwnedImage image;
    EXPECT_EQ(LoadBytes(&image, "s.jpg", Bytes("\xff\xd8\xff\xfe\xfd\xe8skipped", 13)), -1);
    EXPECT_EQ(log.Count("JWRN_JPEG_EOF"), 1) << log.Joined();
    EXPECT_TRUE(log.HasLine("caught 124\n"));
}

TEST(ReadJPEG, ImagesTheEngineDoesNotTakeAreRefused)
{
    Bytes huge = Colour(false);
    size_t at = FrameSizeOffset(huge);
    ASSERT_NE(at, 0u);
    huge.replace(at, 4, "\xea\x60\xea\x60");  // 60000 x 60000
    struct Case {
        const char* name;
        Bytes file;
        const char* line;
    };
    const Case cases[] = {
        {"oversized", huge, "ReadJPEG: size 60000x60000 out of range.\n"},
        {"cmyk", EncodeJPEG(8, 8, 4, PhotoBytes(8, 8, 4, 1)), "ReadJPEG: images of 4 components are not supported.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "r.jpg", c.file), -1);
        EXPECT_TRUE(log.HasLine(c.line)) << log.Joined();
    }
}

TEST(ReadJPEG, EveryTruncationEndsCleanly)
{
    Bytes file = Colour(true, 50);
    RecordingLog log;
    ScopedGameLog scope(&log);
    for (size_t n = 0; n < file.size(); n += 11) {
        OwnedImage image;
        int result = LoadBytes(&image, "cut.jpg", file.substr(0, n));
        EXPECT_EQ(result == 0, image.ptr != nullptr) << n;
        if (result == 0) {
            EXPECT_EQ(image.width, W);
        }
    }
}
