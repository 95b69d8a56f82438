// TGA reader: every image type and depth against stb_image in both vertical
// orders, run-length data against the same pixels stored plain, the
// right-to-left bit, colour maps, decoding into a buffer the record holds,
// and malformed files.
#include <gtest/gtest.h>

#include "imagetestutil.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "testlog.h"

using namespace imagetest;

namespace {

constexpr int kWidth = 37;  // odd sizes: run-length packets cross row ends
// 37 * 23 = 851 pixels per fixture.
constexpr int kHeight = 23;

// stb expands 5-bit channels as v * 255 / 31; back to the 5 bits.
int FiveBits(uint32_t channel8) { return int((channel8 * 31 + 127) / 255); }

// The image's pixels against stb's decode of the same file. fiveBit: the
// colours went through 5-bit channels (16-bit pixels or colour-map entries).
void ExpectSameAsStb(const GImage& image, const Bytes& file, bool fiveBit)
{
    // Three checks, by layout: 16-bit pixels unpack as 5:5:5 with red at bit 10 and the top bit
    // unchecked; 32-bit words from 5-bit colours must hold each channel as five bits shifted left
    // by three with alpha 255; anything else must equal stb exactly. Worked: a 5-bit 1 is 8 in
    // stb, and FiveBits(8) = (248 + 127) / 255 = 1, matched by the engine's 8 >> 3; a 5-bit 31 is
    // 255 in stb and 248 in the engine.
    int w = 0, h = 0;
    std::vector<uint32_t> reference = StbWords(file, &w, &h);
    ASSERT_FALSE(reference.empty()) << stbi_failure_reason();
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    if (image.shift == 1) {
        std::vector<uint16_t> words = Words16(image);
        for (size_t i = 0; i < words.size(); ++i) {
            uint32_t ref = reference[i];
            int r = (words[i] >> 10) & 31, g = (words[i] >> 5) & 31, b = words[i] & 31;
            ASSERT_EQ(r, FiveBits((ref >> 16) & 255)) << "pixel " << i;
            ASSERT_EQ(g, FiveBits((ref >> 8) & 255)) << "pixel " << i;
            ASSERT_EQ(b, FiveBits(ref & 255)) << "pixel " << i;
        }
        return;
    }
    std::vector<uint32_t> words = Words(image);
    for (size_t i = 0; i < words.size(); ++i) {
        if (!fiveBit) {
            ASSERT_EQ(words[i], reference[i]) << "pixel " << i;
            continue;
        }
        for (int shift : {0, 8, 16}) {
            uint32_t mine = (words[i] >> shift) & 255, ref = (reference[i] >> shift) & 255;
            ASSERT_EQ(mine & 7, 0u);
            ASSERT_EQ(int(mine >> 3), FiveBits(ref)) << "pixel " << i;
        }
        ASSERT_EQ(words[i] >> 24, 255u);
    }
}

// type is the TGA image type byte (1 colour-mapped, 2 true colour, 3 grey, plus 8 for run-length);
// alphaBits goes into the descriptor's low bits; format and bpp are what the reader should report.
struct TypeCase {
    const char* name;
    int type;
    int depth;
    int alphaBits;
    int mapBits;  // 0: no colour map
    int32_t format;
    int32_t bpp;
};

// Mapped and grey images always come back as 24-bit GIMAGE_888, and 32-bit pixels without alpha
// bits stay 32 bpp but GIMAGE_888. kTypes[12], run-length 24, is picked by position below.
const TypeCase kTypes[] = {
    {"mapped 8, 24-bit map", 1, 8, 0, 24, GIMAGE_888, 24},
    {"mapped 8, 16-bit map", 1, 8, 0, 16, GIMAGE_888, 24},
    {"mapped 8, 15-bit map", 1, 8, 0, 15, GIMAGE_888, 24},
    {"mapped 8, 32-bit map", 1, 8, 0, 32, GIMAGE_888, 24},
    {"run-length mapped 8", 9, 8, 0, 24, GIMAGE_888, 24},
    {"true colour 15", 2, 15, 0, 0, GIMAGE_555, 16},
    {"true colour 16 with alpha bit", 2, 16, 1, 0, GIMAGE_1555, 16},
    {"true colour 24", 2, 24, 0, 0, GIMAGE_888, 24},
    {"true colour 32 with alpha", 2, 32, 8, 0, GIMAGE_8888, 32},
    {"true colour 32 without alpha bits", 2, 32, 0, 0, GIMAGE_888, 32},
    {"grey 8", 3, 8, 0, 0, GIMAGE_888, 24},
    {"run-length 16", 10, 16, 0, 0, GIMAGE_555, 16},
    {"run-length 24", 10, 24, 0, 0, GIMAGE_888, 24},
    {"run-length 32", 10, 32, 8, 0, GIMAGE_8888, 32},
    {"run-length grey 8", 11, 8, 0, 0, GIMAGE_888, 24},
};

// A fixture of the case: pixels with runs, a colour map of 200 entries for
// mapped types, stored plain or as run-length packets by the type.
TgaSpec Fixture(const TypeCase& c, bool topFirst, uint32_t seed)
{
    TgaSpec s;
    s.type = c.type;
    s.width = kWidth;
    s.height = kHeight;
    s.depth = c.depth;
    // Descriptor bit 0x20 puts the first stored row at the top.
    s.descriptor = c.alphaBits | (topFirst ? 0x20 : 0);
    const int pixelBytes = (c.depth + 7) / 8;
    if (c.mapBits) {
        s.mapType = 1;
        s.mapLength = 200;
        s.mapBits = c.mapBits;
        // The map uses seed + 99 so its bytes differ from the pixel stream; a 15-bit map still
        // takes two bytes per entry.
        Random r(seed + 99);
        for (int i = 0; i < 200 * ((c.mapBits + 7) / 8); ++i)
            s.map += char(r.Below(256));
    }
    // For mapped types the last argument is 200, the map's entry count, and 256 otherwise.
    Bytes stored = RunnyPixels(size_t(kWidth) * kHeight, pixelBytes, seed, c.mapBits ? 200 : 256);
    s.data = c.type >= 9 ? RunLengthPackets(stored, pixelBytes) : stored;
    return s;
}

// Keeps the header and map of Fixture and drops the run-length bit (10 to 2, 9 to 1, 11 to 3); the
// pixels come from the same RunnyPixels arguments, so this relies on RunnyPixels giving the same
// bytes for the same arguments.
TgaSpec PlainOf(const TypeCase& c, bool topFirst, uint32_t seed)
{
    TgaSpec s = Fixture(c, topFirst, seed);
    s.type = c.type - 8;
    s.data = RunnyPixels(size_t(kWidth) * kHeight, (c.depth + 7) / 8, seed, c.mapBits ? 200 : 256);
    return s;
}

} // namespace

TEST(ReadTGA, EveryTypeAndDepthMatchesTheReferenceDecoder)
{
    uint32_t seed = 1;
    for (const TypeCase& c : kTypes) {
        for (bool topFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topFirst ? ", top first" : ", bottom first"));
            Bytes file = BuildTGA(Fixture(c, topFirst, ++seed));
            OwnedImage image;
            ASSERT_EQ(LoadBytes(&image, "t.tga", file), 0);
            EXPECT_EQ(image.format, c.format);
            EXPECT_EQ(image.bpp, c.bpp);
            // Only 15- and 16-bit pixels are stored in 2-byte words; every other case uses 4-byte
            // words.
            EXPECT_EQ(image.shift, c.depth == 15 || c.depth == 16 ? 1 : 2);
            ExpectSameAsStb(image, file, c.mapBits == 15 || c.mapBits == 16);
            if (c.type >= 9) {  // the same pixels stored plain decode alike
                OwnedImage plain;
                ASSERT_EQ(LoadBytes(&plain, "p.tga", BuildTGA(PlainOf(c, topFirst, seed))), 0);
                ASSERT_EQ(plain.shift, image.shift);
                EXPECT_EQ(std::memcmp(plain.ptr, image.ptr, GImageBufferSize(image)), 0);
            }
        }
    }
}

TEST(ReadTGA, RightToLeftMirrorsPlainRowsButNotRunLengthData)
{
    const Bytes stored("\x01\x01\x01\x01\x02\x02\x02\x02\x03\x03\x03\x03"
                       "\x04\x04\x04\x04\x05\x05\x05\x05\x06\x06\x06\x06",
                       24);
    // 0x30 is top-first (0x20) plus right-to-left (0x10): the plain rows 01 02 03 and 04 05 06
    // come back as 03 02 01 and 06 05 04, while run-length data keeps the stored order.
    TgaSpec s{.type = 2, .width = 3, .height = 2, .depth = 32, .descriptor = 0x30, .data = stored};
    OwnedImage plain;
    ASSERT_EQ(LoadBytes(&plain, "p.tga", BuildTGA(s)), 0);
    EXPECT_EQ(Words(plain), (std::vector<uint32_t>{0x03030303, 0x02020202, 0x01010101, 0x06060606, 0x05050505,
                                                   0x04040404}));
    s.type = 10;
    s.data = RunLengthPackets(stored, 4);
    OwnedImage runs;
    ASSERT_EQ(LoadBytes(&runs, "r.tga", BuildTGA(s)), 0);
    EXPECT_EQ(Words(runs), (std::vector<uint32_t>{0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505,
                                                  0x06060606}));
}

TEST(ReadTGA, LongImageIdIsSkipped)
{
    // The image is one 24-bit pixel stored blue, green, red: 10 20 30 reads as 0xFF302010 after
    // the 200 id bytes.
    TgaSpec s{.type = 2, .depth = 24, .id = Bytes(200, 'i'), .data = "\x10\x20\x30"};
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "id.tga", BuildTGA(s)), 0);
    EXPECT_EQ(Words(image), std::vector<uint32_t>{0xFF302010u});
}

TEST(ReadTGA, TrueColourWithAColourMapReadsItsPixelsDirectly)
{
    // The four map bytes are skipped and never applied, so 01 02 03 reads as blue 1, green 2, red
    // 3.
    TgaSpec s{.type = 2, .depth = 24, .mapType = 1, .mapLength = 2, .mapBits = 16, .map = Bytes("\xff\x7f\x00\x00", 4),
              .data = "\x01\x02\x03"};
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "m.tga", BuildTGA(s)), 0);
    EXPECT_EQ(Words(image), std::vector<uint32_t>{0xFF030201u});
}

TEST(ReadTGA, ColourMapEntriesStartAtTheFirstIndex)
{
    // Entries for indices 2, 3 and 4; 16-bit entries keep the top five bits.
    TgaSpec s{.type = 1, .width = 3, .depth = 8, .descriptor = 0x20, .mapType = 1, .mapFirst = 2, .mapLength = 3,
              .mapBits = 16, .map = Bytes("\x1f\x00\xe0\x03\x00\x7c", 6), .data = "\x02\x03\x04"};
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "m.tga", BuildTGA(s)), 0);
    // Index 2 takes entry 0: bytes 1f 00 are 0x001F, blue 31, widened to 0xF8; 0x03E0 is green and
    // 0x7C00 is red.
    EXPECT_EQ(Words(image), (std::vector<uint32_t>{0xFF0000F8u, 0xFF00F800u, 0xFFF80000u}));

    // Index 1 is below mapFirst and index 5 is past mapFirst + mapLength - 1 = 4, so both are
    // refused; the log line turns the index into its digit.
    for (const char* data : {"\x02\x01\x04", "\x02\x05\x04"}) {
        RecordingLog log;
        ScopedGameLog scope(&log);
        s.data = data;
        OwnedImage refused;
        EXPECT_EQ(LoadBytes(&refused, "m.tga", BuildTGA(s)), -1);
        EXPECT_TRUE(log.HasLine(std::string("ReadTGA: colour-map index ") + char('0' + data[1]) +
                                " out of range\n"))
            << log.Joined();
    }
}

TEST(ReadTGA, DecodesIntoTheRecordsBufferWhenItFits)
{
    // 0x28 is top-first with 8 alpha bits; 2 * 3 pixels * 4 bytes = 24 bytes of data.
    TgaSpec s{.type = 2, .width = 2, .height = 3, .depth = 32, .descriptor = 0x28,
              .data = RunnyPixels(6, 4, 5)};
    OwnedImage image;
    // The record claims 4 * 4 pixels of 4 bytes, 64 bytes, so the 24-byte decode fits in place and
    // bytes 24 onwards keep their 0xEE.
    image.width = image.height = 4;
    image.shift = 2;
    image.format = GIMAGE_8888;
    image.ptr = NQMalloc(64);
    std::memset(image.ptr, 0xEE, 64);
    void* buffer = image.ptr;
    ASSERT_EQ(LoadBytes(&image, "b.tga", BuildTGA(s)), 0);
    EXPECT_EQ(image.ptr, buffer);
    EXPECT_EQ(image.width, 4) << "the record keeps its size";
    EXPECT_EQ(std::memcmp(image.ptr, s.data.data(), 24), 0) << "rows laid out with the file's width";
    EXPECT_EQ(static_cast<uint8_t*>(image.ptr)[24], 0xEE);
}

TEST(ReadTGA, RefusesToDecodeIntoASmallerBuffer)
{
    struct Case {
        int width, height, shift;
    };
    // The file needs 3 * 3 * 4 = 36 bytes; each case is a record with a smaller buffer, and the
    // whole buffer must still hold 0xEE after the refusal.
    for (Case c : {Case{2, 2, 2}, Case{4, 4, 1}, Case{5, 5, 0}}) {
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        image.width = c.width;
        image.height = c.height;
        image.shift = c.shift;
        size_t bytes = GImageBufferSize(image);
        image.ptr = NQMalloc(bytes);
        std::memset(image.ptr, 0xEE, bytes);
        TgaSpec s{.type = 2, .width = 3, .height = 3, .depth = 32, .data = Bytes(36, 'x')};
        MemoryFile file("s.tga", BuildTGA(s));
        RaylibFile* f = rlfopen(file.name(), "rb", nullptr);
        EXPECT_EQ(ReadTGA(&image, f), -1);
        rlfclose(f);
        EXPECT_TRUE(log.Contains("does not fit the record's buffer")) << log.Joined();
        EXPECT_EQ(Bytes(static_cast<const char*>(image.ptr), bytes), Bytes(bytes, '\xEE'));
    }
}

TEST(ReadTGA, MalformedFilesAreRefusedWithAReason)
{
    const TgaSpec good{.type = 2, .width = 4, .height = 2, .depth = 32, .data = Bytes(32, 'p')};
    // Builds a file from a copy of the good spec with one change applied.
    auto with = [&good](auto change) {
        TgaSpec s = good;
        change(s);
        return BuildTGA(s);
    };
    // 851 pixels: a 0xFF header repeats one pixel 128 times, so six runs cover 768, and the 0x7F
    // literal promises 128 pixels (512 bytes) but carries 4.
    Bytes runs = with([](TgaSpec& s) {  // 6 full runs and a literal packet that ends early
        s.width = 37;
        s.height = 23;
        s.type = 10;
        s.data.clear();
        for (int i = 0; i < 6; ++i)
            s.data += Bytes("\xff\x01\x02\x03\x04", 5);
        s.data += Bytes("\x7f\x01\x02\x03\x04", 5);
    });
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // Offsets: the header is 18 bytes, so 17 is short and 23 stops inside a 10-byte id; 300
    // three-byte entries need 900 map bytes but 100 are given; 4 * 2 * 4 = 32 pixel bytes, cut to
    // 31.
    const Case cases[] = {
        {"zero length", "", "truncated header"},
        {"short header", BuildTGA(good).substr(0, 17), "truncated header"},
        {"type 4", with([](TgaSpec& s) { s.type = 4; }), "image type 4 is not supported"},
        {"type 0", with([](TgaSpec& s) { s.type = 0; }), "image type 0 is not supported"},
        {"depth 12", with([](TgaSpec& s) { s.depth = 12; }), "pixel depth 12 is not supported"},
        {"no width", with([](TgaSpec& s) { s.width = 0; }), "size 0x2 out of range"},
        {"oversized", with([](TgaSpec& s) { s.width = s.height = 65535; }), "size 65535x65535 out of range"},
        {"short id", with([](TgaSpec& s) { s.id = Bytes(10, 'i'); }).substr(0, 23), "truncated image id"},
        {"short map", with([](TgaSpec& s) {
             s.mapType = 1;
             s.mapLength = 300;
             s.mapBits = 24;
             s.map = Bytes(100, 'm');
             s.data.clear();
         }),
         "truncated colour map"},
        {"unusable map for indices", with([](TgaSpec& s) {
             s.type = 1;
             s.depth = 8;
             s.mapType = 1;
             s.mapLength = 4;
             s.mapBits = 8;
             s.map = "abcd";
             s.data = Bytes(8, '\0');
         }),
         "colour-map entries of 8 bits are not supported"},
        {"short pixels", BuildTGA(good).substr(0, 18 + 31), "truncated pixel data"},
        {"short run-length data", runs, "truncated run-length data"},
        {"too few packets", runs.substr(0, runs.size() - 6), "truncated pixel data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ScopedGameLog scope(&log);
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "bad.tga", c.file), -1);
        EXPECT_TRUE(log.HasLine(std::string("ReadTGA: ") + c.reason + "\n")) << log.Joined();
        EXPECT_TRUE(log.HasLine("GImage::loadfile(\"bad.tga\"): Failed to load image.\n"));
        EXPECT_EQ(image.ptr, nullptr);
    }
}

TEST(ReadTGA, EveryTruncationOfARunLengthFileIsRefused)
{
    // Every seventh prefix of the run-length 24-bit fixture, the empty one included, must fail.
    Bytes file = BuildTGA(Fixture(kTypes[12], false, 77));
    RecordingLog log;
    ScopedGameLog scope(&log);
    for (size_t n = 0; n < file.size(); n += 7) {
        OwnedImage image;
        EXPECT_EQ(LoadBytes(&image, "cut.tga", file.substr(0, n)), -1) << n;
    }
}
