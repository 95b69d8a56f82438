// Container readers (DDS, PVR, KTX in both byte orders, ASTC) through
// GImage::loadfile, and GImage::DecodeDDS over BC7 and BC6H files.
#include <gtest/gtest.h>

#include <array>

#include "nq/display/bptc.h"
#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "testlog.h"
#include "texturetestutil.h"

using namespace texturetest;
using imagetest::LoadBytes;
using imagetest::OwnedImage;

namespace {

// Checks the record a container reader leaves behind. Format and dimensions are as given, with 24
// bpp and shift 2. size equals the whole file's length, and flags hold the level count. For
// example, 9 levels are expected as 18 kept within GIMAGE_LEVELS_MASK, and 0 levels as 0.
void ExpectContainer(const GImage& image, const Bytes& file, int32_t format, int width, int height, int levels)
{
    EXPECT_EQ(image.format, format);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.bpp, 24);
    EXPECT_EQ(image.shift, 2);
    EXPECT_EQ(image.size, file.size());
    EXPECT_EQ(image.flags, uint32_t(levels * 2) & GIMAGE_LEVELS_MASK);
}

} // namespace

// squish builds each file first, and only then is the header word at offset 28 overwritten. So the
// block data stays the same while the declared level count varies.
TEST(ReadDDS, KeepsTheWholeFile)
{
    struct Case {
        const char* what;
        uint32_t levels;
        int flagsLevels;
    };
    // A 17-level header is described as one level (the count modulo 16);
    // its file holds 17 levels of one block past the top.
    const Case cases[] = {{"no level count", 0, 0}, {"9 levels", 9, 9}, {"17 levels", 17, 1}};
    for (const Case& c : cases) {
        // The file is built with at least one level, so a declared count of 0 still has top-level
        // data behind its header.
        SquishTexture t = SquishDDS("DXT1", squish::kDxt1, 256, 256, int(std::max(c.levels, 1u)));
        Put32(&t.file, 28, c.levels);
        OwnedImage image;
        ASSERT_EQ(LoadBytes(&image, "t/a.dds", t.file), 0) << c.what;
        ExpectContainer(image, t.file, GIMAGE_DDS, 256, 256, c.flagsLevels);
        // The reader keeps the file byte for byte rather than decoding it.
        EXPECT_EQ(std::memcmp(image.ptr, t.file.data(), t.file.size()), 0);
    }
}

// With a declared count of 0, DecodeDDS decodes only the 8x4 top level. That is 32 words, and size
// becomes 0 once the record holds pixels.
TEST(ReadDDS, DecodeDDSOfALevelCountOfZeroGivesTheTopLevel)
{
    SquishTexture t = SquishDDS("DXT5", squish::kDxt5, 8, 4, 1);
    Put32(&t.file, 28, 0);
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "t/a.dds", t.file), 0);
    ASSERT_EQ(image.DecodeDDS(), 1);
    EXPECT_EQ(image.format, GIMAGE_8888);
    EXPECT_EQ(image.bpp, 32);
    EXPECT_EQ(image.shift, 2);
    EXPECT_EQ(image.size, 0u);
    const auto* words = static_cast<const uint32_t*>(image.ptr);
    for (int i = 0; i < 32; ++i) {
        const uint8_t* rgba = &t.decoded[0][size_t(i) * 4];
        // Red may differ from squish by one because the interpolation rounds differently. Alpha
        // must match exactly.
        EXPECT_NEAR(int(words[i] >> 16 & 255), rgba[0], 1);
        EXPECT_EQ(words[i] >> 24, rgba[3]);
    }
}

// Each file is broken in one way. Width above the limit is at offset 16, and a zero height is at
// offset 12. The KTX key-value length at offset 60 points far past the end. The DX10 header is cut
// to 140 bytes.
TEST(ReadContainers, RefuseBadHeadersAndShortFiles)
{
    RecordingLog log;
    ScopedGameLog scope(&log);
    SquishTexture dds = SquishDDS("DXT1", squish::kDxt1, 16, 16, 3);
    Bytes wrongMagic = dds.file;
    wrongMagic[0] = 'X';
    Bytes tooWide = dds.file;
    Put32(&tooWide, 16, kGImageMaxDimension + 1);
    Bytes zeroHigh = dds.file;
    Put32(&zeroHigh, 12, 0);
    Bytes keysPastTheEnd = KTXFile(4, 4, {16}, false);
    Put32(&keysPastTheEnd, 60, 0x7FFFFFF0);
    Bytes dx10Short = DDSHeader("", 4, 4, 1, 98).substr(0, 140);
    struct Case {
        const char* name;
        Bytes file;
    };
    // The short-data cases stop one byte or one face short. "t/level.ktx" keeps 15 of the second
    // level's 16 bytes, and "t/cube.ktx" has 5 of 6 faces. "t/blocks.astc" has 63 of the 64 bytes
    // that four 4x4 blocks of an 8x8 image take. The ASTC block shapes with depth 2, width 13 or
    // width 2 are refused.
    const Case cases[] = {
        {"t/magic.dds", wrongMagic},
        {"t/header.dds", dds.file.substr(0, 127)},
        {"t/level.dds", dds.file.substr(0, dds.file.size() - 1)},
        {"t/wide.dds", tooWide},
        {"t/zero.dds", zeroHigh},
        {"t/dx10.dds", dx10Short},
        {"t/magic.pvr", PVRFile(8, 8, 1, 32).replace(44, 4, "PVR?")},
        {"t/short.pvr", PVRFile(8, 8, 1, 32).substr(0, 52 + 31)},
        {"t/header.pvr", Bytes("PVR!", 4)},
        {"t/magic.ktx", KTXFile(4, 4, {16}, false).replace(1, 1, "k")},
        {"t/level.ktx", KTXFile(8, 8, {64, 16}, false).substr(0, 64 + 4 + 64 + 4 + 15)},
        {"t/keys.ktx", keysPastTheEnd},
        {"t/cube.ktx", KTXFile(4, 4, {16}, false, 6).substr(0, 64 + 4 + 16 * 5)},
        {"t/header.ktx", KTXFile(4, 4, {16}, false).substr(0, 63)},
        {"t/depth2.astc", ASTCFile(4, 4, 2, 8, 8)},
        {"t/wide13.astc", ASTCFile(13, 4, 1, 8, 8)},
        {"t/narrow2.astc", ASTCFile(2, 4, 1, 8, 8)},
        {"t/blocks.astc", ASTCFile(4, 4, 1, 8, 8).substr(0, 16 + 63)},
        {"t/magic.astc", ASTCFile(4, 4, 1, 8, 8).replace(0, 1, "\x14")},
    };
    for (const Case& c : cases) {
        OwnedImage image;
        // A refused file returns -1 and leaves the record without pixels.
        EXPECT_EQ(LoadBytes(&image, c.name, c.file), -1) << c.name;
        EXPECT_EQ(image.ptr, nullptr) << c.name;
    }
}

// A legacy PVR header of 64x32 with 7 levels is kept whole, and the level count reaches flags.
TEST(ReadPVR, LegacyHeader)
{
    Bytes file = PVRFile(64, 32, 7, 64 * 32 / 2 + 100);
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "t/a.pvr", file), 0);
    ExpectContainer(image, file, GIMAGE_PVR, 64, 32, 7);
}

// The three level sizes are 4800, 1200 and 304 bytes. Each file is tried in both byte orders and
// with 1 or 6 faces.
TEST(ReadKTX, BothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        for (uint32_t faces : {1u, 6u}) {
            Bytes file = KTXFile(300, 20, {4800, 1200, 304}, bigEndian, faces, 12);
            OwnedImage image;
            ASSERT_EQ(LoadBytes(&image, "t/a.ktx", file), 0) << bigEndian << faces;
            ExpectContainer(image, file, GIMAGE_KTX, 300, 20, 3);
            // The kept copy's header words are in this machine's order; the
            // marker and the data stay as the file has them.
            const auto* bytes = static_cast<const uint8_t*>(image.ptr);
            // Offsets 36, 40 and 52 of the kept header hold width, height and face count. They
            // must read correctly even when the file was big-endian.
            EXPECT_EQ(Get32(bytes, 36), 300u);
            EXPECT_EQ(Get32(bytes, 40), 20u);
            EXPECT_EQ(Get32(bytes, 52), faces);
            EXPECT_EQ(std::memcmp(bytes, file.data(), 16), 0);
            EXPECT_EQ(std::memcmp(bytes + 64, file.data() + 64, file.size() - 64), 0);
        }
    }
}

// ASTC block depths 1, 3 and 12 are all accepted. The record gets the image's 1000x70 size and a
// single level.
TEST(ReadASTC, BlockSizesAndOneLevel)
{
    for (int depth : {1, 3, 12}) {
        Bytes file = ASTCFile(12, 10, depth, 1000, 70000 / 1000);
        OwnedImage image;
        ASSERT_EQ(LoadBytes(&image, "t/a.astc", file), 0) << depth;
        ExpectContainer(image, file, GIMAGE_ASTC, 1000, 70, 1);
    }
    Bytes big = ASTCFile(4, 4, 1, 0x1000, 0x20);  // the 24-bit sizes' upper bytes
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "t/b.astc", big), 0);
    // Sizes past one byte must be assembled from all three bytes of each field.
    EXPECT_EQ(image.width, 0x1000);
    EXPECT_EQ(image.height, 0x20);
}

// ---------------------------------------------------------------------------
// GImage::DecodeDDS of BC7 and BC6H files

TEST(DecodeDDS, BC7FileKeepsTheBlockDecodersByteOrder)
{
    // A 6 x 5 texture of two levels, one random block of mode 6 per block
    // position; each pixel must be its block's decode at its place.
    imagetest::Random r(9);
    // Level 0 of 6x5 takes 2x2 blocks, and level 1 of 3x2 takes one, so decoded holds 5 entries in
    // file order.
    const int width = 6, height = 5;
    Bytes file = DDSHeader("", width, height, 2, 98);
    std::vector<std::array<uint32_t, 16>> decoded;
    for (int n = 0; n < 2; ++n)
        for (size_t k = 0; k < BlockBytes(width, height, n, 16) / 16; ++k) {
            uint8_t block[16];
            for (uint8_t& v : block)
                v = uint8_t(r.Below(256));
            // Block k is given mode k % 8, so the positions carry different modes.
            SetModeBC7(block, int(k % 8));
            std::array<uint32_t, 16> words;
            ASSERT_TRUE(DecodeBlockBC7(block, 0xFFFFFFFF, 0, words.data()));
            decoded.push_back(words);
            file.append(reinterpret_cast<const char*>(block), 16);
        }
    OwnedImage image;
    ASSERT_EQ(LoadBytes(&image, "t/bc7.dds", file), 0);
    ASSERT_EQ(image.DecodeDDS(), 1);
    EXPECT_EQ(image.format, GIMAGE_8888);
    const auto* words = static_cast<const uint32_t*>(image.ptr);
    // Level 0: blocks (0,0) (1,0) / (0,1) (1,1); level 1 (3 x 2): block 4.
    EXPECT_EQ(words[0], decoded[0][0]);
    // Pixel (5,0) lies in block 1 at local index 1.
    EXPECT_EQ(words[5], decoded[1][1]);
    // Pixel (5,4) lies in block 3 at local x 1, y 0, which is index 1.
    EXPECT_EQ(words[4 * width + 5], decoded[3][1]);
    // Level 1 starts after 30 words. Its pixel (2,1) is local index 1*4+2 in block 4.
    EXPECT_EQ(words[30 + 3 + 2], decoded[4][4 + 2]);
}

// An 8x8 texture with 4 levels has 4 + 1 + 1 + 1 blocks. Every pixel is 8 bytes, so the chain
// holds 64 + 16 + 4 + 1 pixels.
TEST(DecodeDDS, BC6HFilesGetEightBytesAPixel)
{
    imagetest::Random r(4);
    for (uint32_t dxgi : {95u, 96u}) {
        const int width = 8, height = 8;
        Bytes file = DDSHeader("", width, height, 4, dxgi);
        std::vector<std::array<uint64_t, 16>> decoded;
        for (int n = 0; n < 4; ++n)
            for (size_t k = 0; k < BlockBytes(width, height, n, 16) / 16; ++k) {
                uint8_t block[16];
                for (uint8_t& v : block)
                    v = uint8_t(r.Below(256));
                // The mode (k + n) % 14 varies over both blocks and levels.
                SetModeBC6H(block, int(k + n) % 14);
                std::array<uint64_t, 16> halves;
                // The third argument is true only for DXGI 96.
                ASSERT_EQ(DecodeBlockBC6H(block, 0xFFFFFFFF, dxgi == 96, halves.data()), 1);
                decoded.push_back(halves);
                file.append(reinterpret_cast<const char*>(block), 16);
            }
        OwnedImage image;
        ASSERT_EQ(LoadBytes(&image, "t/bc6h.dds", file), 0);
        EXPECT_EQ(DDSDecodedPixelShift(image.ptr, image.size), 3);
        ASSERT_EQ(image.DecodeDDS(), 1);
        EXPECT_EQ(image.format, GIMAGE_8888);
        EXPECT_EQ(image.shift, 3);
        EXPECT_EQ(image.bpp, 64);
        EXPECT_EQ(GImageBufferSize(image), (64u + 16u + 4u + 1u) * 8u);
        const auto* halves = static_cast<const uint64_t*>(image.ptr);
        EXPECT_EQ(halves[0], decoded[0][0]);
        // Pixel (7,7) is the last pixel of block 3.
        EXPECT_EQ(halves[63], decoded[3][15]);
        // Word 84 follows the 64-, 16- and 4-pixel levels, and block 6 is the seventh and last
        // block.
        EXPECT_EQ(halves[64 + 16 + 4], decoded[6][0]);  // the 1 x 1 level, last of the chain
        // A copy covers the whole buffer.
        OwnedImage copy;
        copy.Copy(image);
        EXPECT_EQ(std::memcmp(copy.ptr, image.ptr, GImageBufferSize(image)), 0);
        // With 4-byte pixels the decoder refuses rather than overrun.
        std::vector<uint32_t> small(85, 0xDEADBEEF);
        // The 85-word buffer has room for 4-byte pixels only. The call must return GIMAGE_DDS with
        // the first word unchanged.
        EXPECT_EQ(DecodeDDSImage(file.data(), uint32_t(file.size()), small.data(), width, height, 2, 4, 0),
                  GIMAGE_DDS);
        EXPECT_EQ(small[0], 0xDEADBEEFu);
    }
}

// A block the BC7 decoder refuses still lets the file decode as GIMAGE_8888. That block's 16
// pixels are written as zero over the fill.
TEST(DecodeDDS, RefusedBlocksDecodeToZero)
{
    Bytes file = DDSHeader("", 4, 4, 1, 98) + Bytes(16, '\0');  // byte 0 = 0: no BC7 mode
    std::vector<uint32_t> out(16, 0xDEADBEEF);
    ASSERT_EQ(DecodeDDSImage(file.data(), uint32_t(file.size()), out.data(), 4, 4, 2, 1, 0), GIMAGE_8888);
    for (uint32_t word : out)
        EXPECT_EQ(word, 0u);
}
