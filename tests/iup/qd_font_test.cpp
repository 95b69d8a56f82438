/*
 * Tests the qd font and colour helpers. It covers parsing FONT strings into a size and a face, the
 * character and text metrics taken from the default font's size blocks, colour strings with their
 * blend flags, and the `iup.*` font functions that `qdfont_open` registers in Lua. Several tests
 * change shared state: the default font's glyph blocks and the globals `qdMetrics` and
 * `qdScrollbarSize`. `FontLuaTest` opens a new Lua state before each test and closes it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "iuptest.h"
#include "nq/display/gimage.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

using FontTest = IupTest;

// Relative sizes count from 16 ("big" fails and gives 16), so "+4" gives 20 and "-4" gives 12;
// "1e30" parses but its height is clamped to INT_MAX.
TEST_F(FontTest, FontAttributeSizesAndFaces)
{
    // `parsed` is the expected return of `qdParseFont`; `charHeight` is the expected return of
    // `qdGetCharSize` for a label carrying that FONT.
    struct Case {
        const char* font;
        bool parsed;
        float size;
        const char* face;
        int charHeight;
    } cases[] = {
        {"+4", true, 20, nullptr, 20},
        {"-4", true, 12, nullptr, 12},
        {"12:DejaVuSansCondensed-Bold", true, 12, "DejaVuSansCondensed-Bold", 12},
        {"32:NoSuchFace", true, 32, "NoSuchFace", 32},  // the default font stands in
        {"24:", true, 24, nullptr, 24},
        {"big", false, 0, nullptr, 16},
        {"20.6", true, 20.6f, nullptr, 20},  // the integer part of 20.6, not rounded
        {"1e30", true, 1e30f, nullptr, INT_MAX},
    };
    for (const Case& c : cases) {
        float size = 0;
        const char* face = nullptr;
        EXPECT_EQ(qdParseFont(c.font, &size, &face), c.parsed) << c.font;
        if (c.parsed) {
            EXPECT_FLOAT_EQ(size, c.size) << c.font;
            // With no face in the string, `face` stays null, and both sides print as "(none)" so
            // that two null pointers compare equal.
            EXPECT_EQ(face ? std::string(face) : "(none)", c.face ? c.face : "(none)") << c.font;
        }
        // The label is never mapped, so only its stored FONT attribute decides the character
        // height.
        Ihandle* label = IupLabel("x");
        IupStoreAttribute(label, "FONT", c.font);
        int w = 0, h = 0;
        EXPECT_EQ(qdGetCharSize(label, &w, &h), c.charHeight) << c.font;
    }
    // A null font string is refused even when the output pointers are null too.
    EXPECT_FALSE(qdParseFont(nullptr, nullptr, nullptr));

    // FONT reaches the widget at map time: the size and the face.
    Ihandle* label = IupLabel("x");
    Ihandle* dialog = IupDialog(IupVbox(label, nullptr));
    // The label has no FONT of its own, so it takes the dialog's "+4" (16 + 4 = 20) when the
    // dialog is mapped.
    IupSetAttribute(dialog, "FONT", "+4:Play-Bold");
    IupMap(dialog);
    // The IUP handle holds an `NQWnd*`; the `dynamic_cast` checks that the label became an
    // `NQLabel`.
    auto* w = dynamic_cast<NQLabel*>(static_cast<NQWnd*>(label->handle));
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_fontsize, 20);
    EXPECT_FLOAT_EQ(w->m_text->m_fontsize, 20);
    // The face is checked by pointer identity with the font that `AFont::GetFont` returns for that
    // name.
    EXPECT_EQ(w->m_text->m_font, AFont::GetFont("Play-Bold"));
}

TEST_F(FontTest, CharacterWidthFromCharacter127WhenTheBlockEndsEarly)
{
    AFont* font = AFont::GetDefaultFont();
    // Block 1 is the 16-pixel one; the ASSERT stops the test before the writes below if the block
    // order differs.
    AFontSizeBlock& block = font->m_blocks[1];  // 16 pixels
    ASSERT_EQ(block.h, 16);
    block.lastchar = 100;
    // Glyph arrays start at `kAFontFirstChar`. Character 127 lies past `lastchar` 100, yet its
    // tracking of 5 becomes the character width.
    block.glyphs[127 - kAFontFirstChar].tracking = 5;
    qdSetDefaultFontSize(16);
    EXPECT_FLOAT_EQ(qdMetrics.charwidth, 5);
    EXPECT_FLOAT_EQ(qdMetrics.charheight, 16);
    // The 24-pixel block was not touched, so its own width of 12 is expected.
    qdSetDefaultFontSize(24);
    EXPECT_FLOAT_EQ(qdMetrics.charwidth, 12);
    EXPECT_FLOAT_EQ(qdMetrics.charheight, 24);
    EXPECT_FLOAT_EQ(qdScrollbarSize, 24);
    EXPECT_FLOAT_EQ(GetUIDefaultFontSize(), 24);  // the widget kit follows
    // A negative size leaves the metrics and the widget kit at 24.
    qdSetDefaultFontSize(-1);  // refused
    EXPECT_FLOAT_EQ(qdMetrics.fontsize, 24);
    EXPECT_FLOAT_EQ(GetUIDefaultFontSize(), 24);
}

TEST_F(FontTest, TextExtent)
{
    Ihandle* label = IupLabel("");
    int w = 0, h = 0;
    qdGetTextExtent(label, "abcd", &w, &h, 0);
    // Width and height are packed as w*1000+h so one check covers both: "abcd" is 4 × 8 = 32 wide
    // and 16 high.
    EXPECT_EQ(w * 1000 + h, 32016);
    w = 40, h = 0;
    qdGetTextExtent(label, "aaaa bbbb cccc", &w, &h, 1);  // three lines at 40 pixels
    // With wrapping on, the given width of 40 is kept, and three lines of 16 pixels make 48.
    EXPECT_EQ(w * 1000 + h, 40048);
    w = 7, h = 9;
    qdGetTextExtent(label, "anything", &w, &h, 1);  // both known: untouched
    EXPECT_EQ(w * 1000 + h, 7009);
    w = 0;
    // A null height pointer is accepted, and only the width is filled.
    qdGetTextExtent(label, "ab", &w, nullptr, 0);
    EXPECT_EQ(w, 16);
}

TEST_F(FontTest, ColourTexts)
{
    // A nine-slice image keeps one colour for both codes and its material
    // flags (12 as made, 0xc always added).
    NQSegmentedIcon w(nullptr, nullptr, nullptr);
    // Reads a colour property into four floats. An empty string means the property did not come
    // back as `PT_RECORD`. `%g` prints 1 rather than 1.000000.
    auto colour = [&w](int code) {
        float v[4];
        WndFloats record{v};
        if (w.GetProperty(code, &record) != PT_RECORD)
            return std::string();
        char text[96];
        snprintf(text, sizeof text, "%g %g %g %g", v[0], v[1], v[2], v[3]);
        return std::string(text);
    };
    auto flags = [&w] {
        int32_t value = 0;
        w.GetProperty(PROP_MATERIAL_FLAGS, &value);
        return std::to_string(value);
    };
    qdApplyColor(&w, "255 0 0");
    EXPECT_EQ(colour(PROP_BACKCOLOR), "1 0 0 1");
    EXPECT_EQ(flags(), "12");
    qdApplyColor(&w, "255 0 0+");  // the blend character needs an alpha
    // With only three numbers, the "+" is ignored and the flags stay at 12.
    EXPECT_EQ(flags(), "12");
    struct Case {
        const char* text;
        const char* flags;
    } blends[] = {{"255 0 0 128 +", "15"}, {"1 2 3 4 *", "45"}, {"1 2 3 4 &", "8205"}, {"1 2 3 4 x", "12"}};
    for (const Case& c : blends) {
        qdApplyColor(&w, c.text);
        EXPECT_EQ(flags(), c.flags) << c.text;
    }
    qdApplyColor(&w, "255 0 0 128 +");
    // `%g` and `to_string` format 128/255 differently, so only the first seven characters of the
    // alpha are compared (6 + 7 = 13).
    EXPECT_EQ(colour(PROP_BACKCOLOR).substr(0, 13), "1 0 0 " + std::to_string(128 / 255.0f).substr(0, 7));
    // Four numbers without a blend character change the colour, not the blend.
    qdApplyColor(&w, "0 0 255 255");
    EXPECT_EQ(colour(PROP_BACKCOLOR), "0 0 1 1");
    EXPECT_EQ(flags(), "15");
    qdApplyColor(&w, "255 0 0 128 +");
    // Too few numbers, a null text and a null widget each leave the red colour as it was.
    qdApplyColor(&w, "10 20");  // unchanged
    qdApplyColor(&w, nullptr);
    qdApplyColor(nullptr, "1 2 3");
    EXPECT_EQ(colour(PROP_BACKCOLOR).substr(0, 6), "1 0 0 ");
    qdApplyForeColor(&w, "0 255 0");
    EXPECT_EQ(colour(PROP_FORECOLOR), "0 1 0 1");

    float rgba[4] = {9, 9, 9, 9};
    // Too few numbers still overwrite the output: the RGB channels come out as 0 and the alpha as
    // 1.
    qdParseColor("10 20", rgba);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
    EXPECT_EQ(rgba[3], 1);
    qdParseColor("255 255 255 51", rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1);
    // 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(rgba[3], 0.2f);

    // The alpha is clamped: 300 gives 1 and -5 gives 0. The other channels are kept.
    qdSetColorAlpha(&w, PROP_FORECOLOR, "300");
    EXPECT_EQ(colour(PROP_FORECOLOR), "0 1 0 1");
    qdSetColorAlpha(&w, PROP_FORECOLOR, "-5");
    EXPECT_EQ(colour(PROP_FORECOLOR), "0 1 0 0");
    qdSetColorAlpha(&w, PROP_FORECOLOR, nullptr);
    qdSetColorAlpha(&w, PROP_TEXT, "5");  // not a colour: nothing
    EXPECT_EQ(colour(PROP_FORECOLOR), "0 1 0 0");

    float f[4] = {7, 7, 7, 7};
    EXPECT_EQ(qdParseFloat4("0.25 0.5 0.75 1", f), 1);
    EXPECT_FLOAT_EQ(f[2], 0.75f);
    // Three numbers return 0 and leave `f` as it was, so `f[0]` still holds 0.25.
    EXPECT_EQ(qdParseFloat4("1 2 3", f), 0);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_EQ(qdParseFloat4(nullptr, f), 0);
}

class FontLuaTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Each test gets a new state, so Lua globals cannot carry over between tests.
        L = luaL_newstate();
        luaL_openlibs(L);
        qdfont_open(L);
    }
    void TearDown() override
    {
        lua_close(L);
        FontTest::TearDown();
    }
    // Runs code and answers its results joined by ", ", or the error.
    std::string Run(const std::string& code)
    {
        // The stack height is taken first so that only the chunk's own results are joined and the
        // stack can be restored afterwards.
        int top = lua_gettop(L);
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            return "error: " + error;
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            // The values go through Lua's `tostring`, so booleans and nil print the way Lua prints
            // them.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += (out.empty() ? "" : ", ") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }
    lua_State* L = nullptr;
};

TEST_F(FontLuaTest, GlyphsAddedAndReplaced)
{
    EXPECT_EQ(Run("return iup.GetFontGlyphHeights()"), "12, 16, 24, 32");
    // Without a renderer no page image can be loaded: the index is -1.
    EXPECT_EQ(Run("return iup.AddFontTexture('fonts/extra.png'), iup.AddFontTexture('fonts/extra.png')"), "-1, -1");
    // The first glyph added becomes character 128 in every block, at index 128 - 32, using texture
    // 1 with `u1` 1.
    EXPECT_EQ(Run("return iup.AddFontGlyph(1)"), "128");
    const AFont* font = AFont::GetDefaultFont();
    for (const AFontSizeBlock& b : font->m_blocks) {
        EXPECT_EQ(b.lastchar, 128);
        EXPECT_EQ(b.glyphs[128 - 32].texid, 1);
        EXPECT_FLOAT_EQ(b.glyphs[128 - 32].u1, 1);
    }
    // Only the entry whose height is 16 matches a block. Height 99 matches none, and the non-table
    // entry is skipped.
    EXPECT_EQ(Run("iup.UpdateFontGlyph(128, {{texid = 2, tracking = 9, advance = 1, totalwidth = 7, u0 = 0.5, "
                  "height = 16}, {height = 99}, 'not a table'})"),
              "");
    EXPECT_EQ(font->m_blocks[1].glyphs[96].tracking, 9);
    EXPECT_EQ(font->m_blocks[1].glyphs[96].texid, 2);
    EXPECT_FLOAT_EQ(font->m_blocks[1].glyphs[96].u0, 0.5f);
    EXPECT_EQ(font->m_blocks[0].glyphs[96].tracking, 0);  // other blocks keep the added glyph

    EXPECT_EQ(Run("iup.UpdateFontGlyph(65 + 256, {{tracking = 3, height = 16}})"), "");  // modulo 256
    EXPECT_EQ(font->m_blocks[1].glyphs['A' - 32].tracking, 3);
    // The 24-pixel block keeps its own tracking of 12 for 'A'.
    EXPECT_EQ(font->m_blocks[2].glyphs['A' - 32].tracking, 12);
    // Character 10 lies below the first glyph, so there is no slot and nothing changes.
    EXPECT_EQ(Run("iup.UpdateFontGlyph(10, {{tracking = 3, height = 16}})"), "");  // no slot: nothing
    EXPECT_EQ(Run("iup.UpdateFontGlyph(65, nil)"), "");

    // Fill every block to 159: further glyphs are refused.
    EXPECT_EQ(Run("local c for i = 1, 31 do c = iup.AddFontGlyph(0) end return c, iup.AddFontGlyph(0)"), "159, 0");
    // A non-numeric argument raises Lua's standard bad-argument error rather than returning a
    // value.
    EXPECT_NE(Run("return iup.AddFontGlyph('x')").find("bad argument #1 to 'AddFontGlyph'"), std::string::npos);
    EXPECT_NE(Run("return iup.AddFontTexture({})").find("bad argument #1 to 'AddFontTexture'"), std::string::npos);
}

TEST_F(FontLuaTest, FaceAndDefaultSize)
{
    // No font files here: the default font is the built-in one, and faces
    // (with their page images) cannot be loaded; names with a path are
    // refused before any file is looked for.
    EXPECT_EQ(Run("return iup.GetCurrentFont()"), "built-in");
    EXPECT_EQ(Run("return iup.ChangeFont(nil), iup.ChangeFont('NoSuchFace'), iup.GetCurrentFont()"),
              "false, false, built-in");
    // A name containing a path is refused, and the current font stays the built-in one.
    EXPECT_EQ(Run("return iup.ChangeFont('../fonts/Play-Bold'), iup.GetCurrentFont()"), "false, built-in");
    // The Lua call moves the same globals that `qdSetDefaultFontSize` does.
    EXPECT_EQ(Run("iup.SetDefaultFontSize(32)"), "");
    EXPECT_FLOAT_EQ(qdMetrics.charheight, 32);
    EXPECT_FLOAT_EQ(qdScrollbarSize, 32);
    EXPECT_FLOAT_EQ(GetUIDefaultFontSize(), 32);
    EXPECT_EQ(Run("iup.SetDefaultFontSize('x')"), "");  // not a size: nothing
    EXPECT_FLOAT_EQ(qdMetrics.fontsize, 32);
}

}  // namespace
