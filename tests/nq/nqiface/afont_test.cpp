// Bitmap fonts: size choice, the description reader, glyph placement, run-time
// glyphs, font names, loading from the generated sample fonts and their
// agreement with FreeType.
#include "nq/nqiface/afont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "nq/kernel/nqmalloc.h"

#include "nq/nqiface/quadbatch.h"
#include "tools/fontgen/fontmetrics.h"
#include "uitest.h"

namespace {

using uitest::MakeFont;

// Each row builds a font with the listed block heights and asks GetSize for a pixel size. With
// snap set, a scale close to 1 becomes exactly 1: 16 on the 14 block gives 16/14 ≈ 1.14, snapped
// to 1.0, and 19 on the 20 block gives 1.0. 18 on the 20 block keeps 0.9, and 5 on the 12 block
// keeps 5/12. Without snap the scale is always the requested pixels over the chosen height.
TEST(AFontSize, ChoosesTheNearestBlockAndSnapsTheScale)
{
    // The block heights handed to MakeFont and the two GetSize arguments, then the block height
    // and scale the row expects back.
    struct Case {
        std::initializer_list<int> heights;
        int snap;
        float pixels;
        int chosen;
        float scale;
    } cases[] = {
        {{12, 14, 20}, 1, 16, 14, 1.0f},
        {{12, 14, 20}, 0, 16, 14, 16.0f / 14.0f},
        {{20}, 1, 18, 20, 0.9f},        // 0.9 is not strictly inside the snap band
        {{20}, 1, 19, 20, 1.0f},
        {{20}, 0, 19, 20, 0.95f},
        {{12, 16}, 0, 14, 16, 14.0f / 16.0f},   // a tie goes to the later block
        {{12, 14, 20}, 1, 40, 20, 2.0f},        // the last block at the end
        {{12, 14, 20}, 1, 5, 12, 5.0f / 12.0f}, // 5 is outside the snapped sizes
        {{2000}, 1, 10, 2000, 1.0f},            // first distance above 1000: first block
    };
    for (const Case& c : cases) {
        AFont font;
        MakeFont(&font, c.heights);
        AFontSize size = font.GetSize(c.snap, c.pixels);
        // The block is asserted first because the expectations below dereference it; a null block
        // would crash them instead of failing the row.
        ASSERT_NE(size.block, nullptr);
        EXPECT_EQ(size.block->h, c.chosen) << c.pixels;
        EXPECT_FLOAT_EQ(size.scale, c.scale) << c.pixels;
    }
}

// With no blocks GetSize answers a null block. Drawing with that size must add no batch and leave
// the pen where it was.
TEST(AFontSize, FontWithoutBlocksHasNoBlockToDraw)
{
    AFont font;
    AFontSize size = font.GetSize(1, 16);
    EXPECT_EQ(size.block, nullptr);
    QuadBatchList list;
    QuadColor colour{{1, 1, 1, 1}, {1, 1, 1, 1}};
    font.DrawGlyph(&list, size, 'A', &colour, true, false);
    EXPECT_TRUE(list.batches.empty());
    EXPECT_EQ(list.pen[0], 0);
}

// Wraps a copy of the text in a memory-backed RaylibFile, so that ReadDescription reads it as it
// would a file on disk; the caller closes it with rlfclose.
RaylibFile* MemoryOf(const std::string& text)
{
    void* copy = NQMalloc(text.size() + 1);
    memcpy(copy, text.data(), text.size());
    return rlOpenMemory(copy, text.size());
}

// A block describes characters 32 to 127, so it takes 96 glyph lines; tests build most of them by
// repeating one line.
std::string GlyphLines(int count, const char* line)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += line;
    return out;
}

// The header "10 3 16" gives a = 10 and h = 16. In a glyph line the first field is the page and
// the fourth the tracking. u0 is x plus the fifth field, u1 is u0 plus the sixth, and v1 is y plus
// the cell height. For the space, u0 = 100 + 1 = 101, u1 = 101 + 5 = 106 and v1 = 50 + 16 = 66.
// The coordinates stay in texels here.
TEST(AFontDescription, ReadsBlocksGlyphRectanglesAndTheHighestPage)
{
    std::string text = "# made by hand\n# second comment\n10 3 16\n";
    text += "2 100 50 7 1 5\n";   // the space: page 2
    text += GlyphLines(95, "0 0 0 8 0 6\n");
    // The second block runs out after 10 glyphs. It is still kept, and its remaining glyphs stay
    // zero.
    text += "# another block\n4 2 20\n" + GlyphLines(10, "1 10 20 9 -1 8\n");   // ends early
    AFont font;
    RaylibFile* f = MemoryOf(text);
    // ReadDescription answers the highest page named by any glyph: 2 from the space line.
    EXPECT_EQ(font.ReadDescription(f), 2);
    rlfclose(f);
    ASSERT_EQ(font.m_blocks.size(), 2u);
    const AFontSizeBlock& a = font.m_blocks[0];
    EXPECT_EQ(a.a, 10);
    EXPECT_EQ(a.h, 16);
    // 96 glyphs from the first character 32 end at 127.
    EXPECT_EQ(a.lastchar, 127);
    const AFontGlyph& space = a.glyphs[0];
    EXPECT_EQ(space.texid, 2);
    EXPECT_EQ(space.tracking, 7);
    EXPECT_FLOAT_EQ(space.u0, 101);
    EXPECT_FLOAT_EQ(space.v0, 50);
    EXPECT_FLOAT_EQ(space.u1, 106);
    EXPECT_FLOAT_EQ(space.v1, 66);
    const AFontSizeBlock& b = font.m_blocks[1];
    EXPECT_EQ(b.h, 20);
    EXPECT_EQ(b.glyphs[9].tracking, 9);
    EXPECT_FLOAT_EQ(b.glyphs[9].u0, 9);
    EXPECT_EQ(b.glyphs[10].tracking, 0);   // after the end of the file
}

// A header with two numbers, an empty line or a cell height of 0 stops reading before any block is
// made. A page outside 0..255 or a tracking above 255 leaves that glyph empty, but the block is
// still kept. A comment line after a header is read as the first glyph, so 1 plus 95 lines fills
// the block and page 3 becomes the highest.
TEST(AFontDescription, MalformedLinesGiveEmptyGlyphsOrEndTheDescription)
{
    struct Case {
        const char* name;
        std::string text;
        size_t blocks;
        int highest;
    } cases[] = {
        {"two numbers end it", "10 3\n" + GlyphLines(96, "0 0 0 8 0 6\n"), 0, 0},
        {"empty line ends it", "\n10 3 16\n", 0, 0},
        {"cell height 0 ends it", "10 3 0\n" + GlyphLines(96, "0 0 0 8 0 6\n"), 0, 0},
        {"page beyond a byte is refused", "10 3 16\n" + GlyphLines(96, "300 0 0 8 0 6\n"), 1, 0},
        {"negative page is refused", "10 3 16\n" + GlyphLines(96, "-1 0 0 8 0 6\n"), 1, 0},
        {"tracking beyond a byte is refused", "10 3 16\n" + GlyphLines(96, "1 0 0 900 0 6\n"), 1, 0},
        {"comment among glyphs counts as a glyph", "1 2 16\n# x\n" + GlyphLines(95, "3 0 0 8 0 6\n"), 1, 3},
    };
    for (const Case& c : cases) {
        AFont font;
        RaylibFile* f = MemoryOf(c.text);
        EXPECT_EQ(font.ReadDescription(f), c.highest) << c.name;
        rlfclose(f);
        EXPECT_EQ(font.m_blocks.size(), c.blocks) << c.name;
        // Only the rows whose glyph lines were all refused check that a glyph stayed empty, with
        // tracking and page both 0.
        if (!font.m_blocks.empty() && c.blocks == 1 && c.highest == 0) {
            EXPECT_EQ(font.m_blocks[0].glyphs[5].tracking, 0) << c.name;
            EXPECT_EQ(font.m_blocks[0].glyphs[5].texid, 0) << c.name;
        }
    }
}

// In DrawGlyph, the fifth argument asks for an underline and the sixth only measures. The space
// and the measured 'x' each advance the pen by MakeFont's 10 pixels without emitting a quad.
TEST(AFontGlyphs, SpaceAndMeasuringMoveThePenWithoutQuads)
{
    AFont font;
    MakeFont(&font, {16});
    AFontSize size = font.GetSize(1, 16);
    QuadBatchList list;
    list.clip[2] = list.clip[3] = 1000;
    QuadColor colour{{1, 1, 1, 1}, {1, 1, 1, 1}};
    font.DrawGlyph(&list, size, ' ', &colour, false, false);
    font.DrawGlyph(&list, size, 'x', &colour, false, true);
    EXPECT_TRUE(list.batches.empty());
    EXPECT_FLOAT_EQ(list.pen[0], 20);
    font.DrawGlyph(&list, size, 'x', &colour, true, false);
    ASSERT_EQ(list.batches.size(), 1u);
    // The glyph and its underline, which starts one pixel further left.
    EXPECT_EQ(uitest::QuadLefts(list), (std::vector<float>{20, 19}));
    EXPECT_FLOAT_EQ(list.pen[0], 30);
    // Drawing moves the pen only along x.
    EXPECT_FLOAT_EQ(list.pen[1], 0);
}

// AddGlyph appends the glyph after lastchar in every block. Here it answers 128, the new code in
// the second block. Once any block has reached 159, the call answers 0 and leaves every block as
// it was.
TEST(AFontGlyphs, RunTimeGlyphsDrawWhereTheBlockHasThem)
{
    AFont font;
    MakeFont(&font, {12, 16});
    font.m_blocks[0].lastchar = 158;   // only room for one more in the first block
    // The check on Glyph(128) below shows that this glyph advances 30.
    AFontGlyph wide{0, 30, 0, 29, 0, 0, 1, 1};
    EXPECT_EQ(font.AddGlyph(wide), 128);   // 159 in the first block, 128 in the second
    EXPECT_EQ(font.m_blocks[0].lastchar, 159);
    EXPECT_EQ(font.m_blocks[1].lastchar, 128);
    EXPECT_EQ(font.m_blocks[1].Glyph(128).tracking, 30);
    // Glyph() falls back to glyph 127 for codes past lastchar, and glyph 127 has MakeFont's
    // advance of 10.
    EXPECT_EQ(font.m_blocks[1].Glyph(129).tracking, 10);   // beyond the last character: glyph 127
    // The first block is full: nothing changes any more.
    EXPECT_EQ(font.AddGlyph(wide), 0);
    EXPECT_EQ(font.m_blocks[1].lastchar, 128);

    AFont fresh;
    MakeFont(&fresh, {12, 16});
    // 127 + 32 = 159, so 32 additions fill both blocks.
    for (int i = 0; i < 32; ++i)
        fresh.AddGlyph(wide);
    EXPECT_EQ(fresh.m_blocks[0].lastchar, 159);
    EXPECT_EQ(fresh.m_blocks[1].lastchar, 159);
    EXPECT_EQ(fresh.AddGlyph(AFontGlyph{}), 0);
    EXPECT_EQ(fresh.m_blocks[1].Glyph(159).tracking, 30);

    AFontGlyph replaced{0, 5, 0, 4, 0, 0, 1, 1};
    // SetGlyph replaces the glyph only in the block whose cell height matches the third argument.
    // No block is 15 high, so the second call changes nothing, and the 12-high block keeps the
    // wide glyph.
    fresh.SetGlyph(140, replaced, 16);
    fresh.SetGlyph(140, replaced, 15);   // no block of that height
    EXPECT_EQ(fresh.m_blocks[1].Glyph(140).tracking, 5);
    EXPECT_EQ(fresh.m_blocks[0].Glyph(140).tracking, 30);
}

// The table expects names up to kAFontNameMax characters to pass. It expects refusal for an empty
// or null name, for a '/', a '\\' or "..", and for one character over the limit.
TEST(AFontNames, PathSeparatorsDotsAndLongNamesAreRefused)
{
    std::string longest(kAFontNameMax, 'a'), tooLong(kAFontNameMax + 1, 'a');
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"Play-Bold", true},        {"default", true},       {longest.c_str(), true},
        {"", false},                {nullptr, false},        {"../secret", false},
        {"fonts/Play-Bold", false}, {"a\\b", false},         {"x..y", false},
        {tooLong.c_str(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AFont::IsSafeName(c.name), c.safe) << (c.name ? c.name : "(null)");
}

class AFontFiles : public uitest::UIScene {};

TEST_F(AFontFiles, LoadsGeneratedFontsAndNormalisesTexels)
{
    // After loading, texel coordinates are fractions of the 512-wide page, so every printable
    // glyph's v range is the cell height over 512. A 16-high block gives 0.03125.
    AFont* font = AFont::GetFont("Play-Bold");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->m_name, "Play-Bold");
    ASSERT_EQ(font->m_pages.size(), 1u);
    EXPECT_EQ(font->m_pages[0]->width, 512);
    for (const AFontSizeBlock& b : font->m_blocks)
        for (int c = 33; c < 127; ++c) {
            const AFontGlyph& g = b.glyphs[c - kAFontFirstChar];
            EXPECT_GE(g.u0, 0);
            EXPECT_LE(g.u1, 1);
            EXPECT_NEAR(g.v1 - g.v0, b.h / 512.0f, 1e-6);
        }
    // A name is loaded once: the same font comes back.
    EXPECT_EQ(AFont::GetFont("Play-Bold"), font);
}

TEST_F(AFontFiles, NamesFoundInLowerCaseAndUnknownNamesFallBack)
{
    // The generated default files are registered under the lower-case name, while LoadFont is
    // asked for "MixedCase"; the lookup must lower-case it.
    uitest::AddGenerated("fonts/default.txt", "fonts/mixedcase.txt");
    uitest::AddGenerated("fonts/default_0.png", "fonts/mixedcase_0.png");
    AFont font;
    EXPECT_TRUE(font.LoadFont("MixedCase"));
    EXPECT_FALSE(font.m_blocks.empty());

    // Unknown names answer null until GetDefaultFont has made the default. After that, unknown
    // names and refused names answer the default, and nothing new is loaded.
    AFont* fallback = AFont::GetFont("NoSuchFace");
    EXPECT_EQ(fallback, nullptr);   // the default font was not made yet
    AFont* def = AFont::GetDefaultFont();
    EXPECT_STREQ(def->m_name, "Play-Bold");
    EXPECT_EQ(AFont::GetFont("AnotherMissingFace"), def);
    EXPECT_EQ(AFont::GetFont("../fonts/Play-Bold"), def);   // refused, not loaded
}

TEST_F(AFontFiles, PageThatCannotBeLoadedFailsTheFont)
{
    // The description is present but its png page is not, so LoadFont fails, empties the blocks
    // and logs a single line.
    uitest::AddGenerated("fonts/default.txt", "fonts/nopage.txt");
    AFont font;
    EXPECT_FALSE(font.LoadFont("nopage"));
    EXPECT_TRUE(font.m_blocks.empty());
    EXPECT_EQ(log.Count("page 0 of the font 'nopage' cannot be loaded"), 1);
}

TEST_F(AFontFiles, MissingDefaultFontIsAnErrorLineAndABuiltInFont)
{
    // The configured font name is one IsSafeName refuses, and both description files are removed.
    // No file can supply the default, so GetDefaultFont builds a font in code with 4 blocks and no
    // pages, and it logs one error line.
    box.WriteSettings("[Quorvath]\nfont=../escape\n");
    rlRemoveMemoryFile("fonts/Play-Bold.txt");
    rlRemoveMemoryFile("fonts/default.txt");
    AFont* font = AFont::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->m_name, "built-in");
    ASSERT_EQ(font->m_blocks.size(), 4u);
    EXPECT_EQ(font->GetSize(1, 16).block->Glyph('A').tracking, 8);
    EXPECT_TRUE(font->m_pages.empty());
    EXPECT_EQ(log.Count("no default font could be loaded"), 1);
}

// Every generated block's pen advance is FreeType's own for that face at the
// pixel size fontgen chose for the cell.
TEST(AFontMetrics, GeneratedTrackingMatchesFreeType)
{
    struct Face {
        const char* name;
        const char* ttf;
    } faces[] = {
        {"Play-Bold", "/usr/share/fonts/truetype/play/Play-Bold.ttf"},
        {"DejaVuSansCondensed-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
    };
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const Face& f : faces) {
        AFont font;
        // The generated text is parsed without loading pages, so the test needs no texture.
        std::string text = uitest::ReadFile(uitest::GeneratedPath(std::string("fonts/") + f.name + ".txt"));
        RaylibFile* file = MemoryOf(text);
        font.ReadDescription(file);
        rlfclose(file);
        ASSERT_GE(font.m_blocks.size(), 3u) << f.name;
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, f.ttf, 0, &face), 0) << f.ttf;
        for (const AFontSizeBlock& b : font.m_blocks) {
            // ChooseCellSize must succeed for every block height. Its ascender plus descender must
            // equal the block's a plus b. FT_Load_Char below renders at whatever size the face was
            // last set to.
            ASSERT_TRUE(ChooseCellSize(face, b.h).ok);
            EXPECT_EQ(b.a + b.b, ChooseCellSize(face, b.h).ascender + ChooseCellSize(face, b.h).descender);
            for (int c = 32; c < 127; ++c) {
                ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER), 0);
                // FreeType gives advance.x in 26.6 fixed point, so dividing by 64 and rounding
                // yields whole pixels: 640 gives 10. totalwidth must match the width of the
                // rendered bitmap.
                EXPECT_EQ(b.Glyph(unsigned(c)).tracking, std::lround(face->glyph->advance.x / 64.0))
                    << f.name << " " << b.h << " '" << char(c) << "'";
                EXPECT_EQ(b.Glyph(unsigned(c)).totalwidth, int(face->glyph->bitmap.width));
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

}  // namespace
