// Text drawing with a made-up font whose glyphs all advance 10 pixels
// (cells of 16 pixels, tab unit 40): line breaking, tabs, colour codes,
// alignment, wrapping and indent, highlight, clipping, measuring and caret
// mapping.
#include "nq/nqiface/ctextdraw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "uitest.h"

namespace {

using uitest::QuadLefts;

class TextTest : public ::testing::Test {
protected:
    TextTest() : parent(nullptr, nullptr), text(nullptr, &parent)
    {
        uitest::MakeFont(&font, {12, 16, 24});
        parent.SetSize(1000, 400);
        text.m_font = &font;
    }
    // Lays out with the parent width w; the y of every quad's top edge.
    void LayoutAt(float width)
    {
        parent.SetSize(width, 400);
        text.SetPosition(0, 0);
        text.Layout();
    }
    std::vector<float> QuadTops() const
    {
        std::vector<float> out;
        for (auto& b : text.m_glyphs.batches)
            for (size_t v = 0; v < b->positions.size(); v += 12)
                out.push_back(b->positions[v + 1]);
        return out;
    }
    const float* QuadColour(size_t quad) const { return &text.m_glyphs.batches[0]->colours[quad * 16]; }

    AFont font;
    NQWnd parent;
    CTextDraw text;
};

TEST(BreakLine, WordsHyphensLongWordsAndLineFeeds)
{
    AFont font;
    uitest::MakeFont(&font, {16});
    AFontSize size = font.GetSize(1, 16);
    struct Case {
        const char* text;
        bool skip;
        float width;
        int end, start;
        float lineWidth;
    } cases[] = {
        {"aaa bbb ccc", false, 75, 7, 0, 70},    // room for two words
        {"aaa bbb ccc", false, 200, 11, 0, 110},
        {" ccc", true, 75, 4, 1, 30},           // leading space skipped
        {"abcdefghij", false, 45, 4, 0, 40},     // broken before the first that does not fit
        {"abcd", false, 40, 4, 0, 40},           // exactly as wide as the space: one line
        {"ab cd", false, 50, 5, 0, 50},
        {"abcd efgh", false, 40, 4, 0, 40},
        {"abc", false, 5, 0, 0, 0},              // a character wider than the line: none fits
        {"ab-cdef", false, 35, 3, 0, 30},        // after the hyphen
        {"-abc", false, 25, 2, 0, 20},           // a leading hyphen is no break point
        {"ab\ncd", false, 200, 3, 0, 20},        // a line feed ends the line after it
        {"a\r\rb", false, 200, 4, 0, 20},        // carriage returns are passed over
        {"a\tb c", false, 45, 1, 0, 40},         // the tab breaks; its stop is the line width
        {"\x7f" "ff0000ab cd", false, 35, 9, 0, 20},   // colour codes add nothing
        {"\x7f" "ab", false, 200, 3, 0, 20},     // a code cut by the end adds nothing; "ab" is measured
        {"ab\x7f" "12", false, 200, 5, 0, 40},
    };
    for (const Case& c : cases) {
        AFontLine line = font.BreakLine(c.text, int(strlen(c.text)), c.skip, c.width, size);
        EXPECT_EQ(line.end, c.end) << c.text;
        EXPECT_EQ(line.start, c.start) << c.text;
        EXPECT_FLOAT_EQ(line.width, c.lineWidth) << c.text;
    }
    const char* codes = "\x7f" "ff0000a\x7f" "00ff00b\x7fo";
    AFontLine coloured = font.BreakLine(codes, int(strlen(codes)), false, 200, size);
    EXPECT_EQ(coloured.colorpos, 0);   // a restore goes back to the code before the last
    EXPECT_EQ(coloured.colorlen, 2);
}

// floor(d / u + 1.0001) * u: a pen less than 0.0001 of a unit before a stop
// goes on to the following one; further before, to that stop.
TEST(TabStop, RoundsWithinATenThousandthOfAUnit)
{
    struct Case {
        float distance, stop;
    } cases[] = {
        {0, 40}, {10, 40}, {40, 80},   // at a stop: a whole unit on
        {79.998f, 120},                // 0.00005 of a unit before 80
        {79.992f, 80},                 // 0.0002 of a unit before 80
        {119.999f, 160},
        {119.99f, 120},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(NextTabStop(c.distance, 40), c.stop) << c.distance;
}

TEST_F(TextTest, TabsGoToTheNextStop)
{
    struct Case {
        const char* text;
        std::vector<float> lefts;
    } cases[] = {
        {"a\tb", {0, 40}},
        {"abcd\tx", {0, 10, 20, 30, 80}},   // at a stop: a whole unit on
        {"\t\tz", {80}},
    };
    for (const Case& c : cases) {
        text.SetText(c.text);
        LayoutAt(1000);
        EXPECT_EQ(QuadLefts(text.m_glyphs), c.lefts) << c.text;
    }
}

TEST_F(TextTest, ColourCodesChangeAndRestoreTheColour)
{
    text.SetText("\x7f" "FF0000x\x7foy");
    LayoutAt(1000);
    ASSERT_EQ(QuadLefts(text.m_glyphs), (std::vector<float>{0, 10}));
    const float* x = QuadColour(0);
    const float* y = QuadColour(1);
    EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(TextTest, WordWrapBreaksBetweenWordsAndIndentsContinuations)
{
    text.SetWordWrap(true);
    text.SetText("aaa bbb ccc");
    LayoutAt(75);
    EXPECT_EQ(QuadLefts(text.m_glyphs), (std::vector<float>{0, 10, 20, 40, 50, 60, 0, 10, 20}));
    EXPECT_EQ(QuadTops(), (std::vector<float>{0, 0, 0, 0, 0, 0, 16, 16, 16}));
    EXPECT_FLOAT_EQ(text.m_widest, 70);

    text.SetIndent(true);
    text.SetText("aaa bbb ccc\nddd");
    LayoutAt(85);
    EXPECT_EQ(QuadLefts(text.m_glyphs), (std::vector<float>{0, 10, 20, 40, 50, 60, 50, 60, 70, 0, 10, 20}));
    EXPECT_EQ(QuadTops().back(), 32);
}

TEST_F(TextTest, RightAlignmentEndsAtTheParentsEdgeAndCentreHalvesTheRest)
{
    parent.SetPosition(100, 0);
    text.SetText("ab");
    struct Case {
        int alignment;
        std::vector<float> lefts;
    } cases[] = {{TA_RIGHT, {280, 290}}, {TA_CENTRE, {190, 200}}, {TA_LEFT, {100, 110}}};
    for (const Case& c : cases) {
        text.SetAlignment(c.alignment);
        parent.SetSize(200, 400);
        text.SetPosition(100, 0);
        text.Layout();
        EXPECT_EQ(QuadLefts(text.m_glyphs), c.lefts) << c.alignment;
    }
}

TEST_F(TextTest, HighlightKeepsItsUnderlineWhenDisabledButNotItsColour)
{
    text.SetText("abc");
    text.SetHighlightIndex(1);
    for (bool disabled : {false, true}) {
        parent.Disable(disabled);
        LayoutAt(1000);
        // a, b, the underline under b, c.
        ASSERT_EQ(QuadLefts(text.m_glyphs), (std::vector<float>{0, 10, 9, 20})) << disabled;
        const float* b = QuadColour(1);
        EXPECT_EQ(b[1] == text.m_highlightcolor[1], !disabled);
        EXPECT_EQ(QuadColour(2)[0], QuadColour(1)[0]);
    }
}

TEST_F(TextTest, TextBelowTheClipEmitsNothingAndKeepsItsWidestLine)
{
    text.SetText("abcd");
    LayoutAt(1000);
    EXPECT_FLOAT_EQ(text.m_widest, 40);
    text.SetText("ab");
    parent.SetSize(1000, 50);
    text.SetPosition(0, 60);
    text.Layout();
    EXPECT_TRUE(text.m_glyphs.batches.empty());
    EXPECT_FLOAT_EQ(text.m_widest, 40);
}

TEST_F(TextTest, WidthsOfTextsAndTheirBeginnings)
{
    struct Case {
        const char* text;
        bool wrap;
        int n;
        float width;
    } cases[] = {
        {"abcd", false, -1, 40}, {"abcd", false, 2, 20},     {"abcd", false, 0, 0},
        {"abcd", false, 99, 40}, {"a\tb", false, -1, 50},    {"ab\ncdef", true, -1, 40},
        {"ab\ncd", false, -1, 50},                           // a line feed counts as glyph 127
        {"\x7f" "00ff00ab\x7fo", false, -1, 20},
    };
    for (const Case& c : cases) {
        text.SetWordWrap(c.wrap);
        text.SetText(c.text);
        EXPECT_FLOAT_EQ(text.GetTextWidth(c.n), c.width) << c.text << " " << c.n;
    }
}

TEST_F(TextTest, CaretPositionsAndPointsMapBothWays)
{
    text.SetPosition(5, 7);
    text.SetText("abc def");
    float x, y;
    text.GetCharPos(2, &x, &y);
    EXPECT_FLOAT_EQ(x, 25);
    EXPECT_FLOAT_EQ(y, 7);
    struct Case {
        float x;
        int index;
    } points[] = {{5, 0}, {13, 1}, {16, 1}, {24, 2}, {500, 7}};
    for (const Case& p : points)
        EXPECT_EQ(text.CharFromPoint(p.x, 10), p.index) << p.x;

    text.SetWordWrap(true);
    text.SetPosition(0, 0);
    parent.SetSize(45, 400);
    text.GetCharPos(5, &x, &y);   // "e" on the second line
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 16);
    EXPECT_EQ(text.CharFromPoint(12, 20), 5);
    EXPECT_EQ(text.CharFromPoint(2, 300), 7);   // below every line
    EXPECT_FLOAT_EQ(text.GetTextHeight(), 16 + 16);
}

// Word wrap: a caret whose pen lands exactly on the available width stays
// at the end of its line; only a pen beyond it moves to the next line.
TEST_F(TextTest, CaretAtExactlyTheAvailableWidthStaysOnItsLine)
{
    text.SetWordWrap(true);
    text.SetPosition(0, 0);
    parent.SetSize(40, 400);
    struct Case {
        const char* text;
        int index;
        float x, y;
    } cases[] = {
        {"abcd", 4, 40, 0},
        {"abcd", 3, 30, 0},
        {"abcde", 4, 0, 16},   // "e" wraps: the caret before it starts the next line
    };
    for (const Case& c : cases) {
        text.SetText(c.text);
        float x, y;
        text.GetCharPos(c.index, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.text << " " << c.index;
        EXPECT_FLOAT_EQ(y, c.y) << c.text << " " << c.index;
    }
}

TEST_F(TextTest, ControlBytesDrawAsBoxesWithAWarning)
{
    text.SetText("a\x01" "b");
    testing::internal::CaptureStdout();
    LayoutAt(1000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CTextDraw warning: trying to display character 1 0x01 ('\x01')\n");
    EXPECT_EQ(QuadLefts(text.m_glyphs), (std::vector<float>{0, 10, 20}));
}

TEST_F(TextTest, SettersMarkTheLayoutDirtyOnlyWhenTheyChangeSomething)
{
    text.SetText("abc");
    text.GetWidestLine();
    ASSERT_FALSE(text.m_textflags & TF_DIRTY);
    text.SetText("abc");
    text.SetColor(text.m_color);
    text.SetAlignment(text.m_alignment);
    text.SetSnap(false);
    EXPECT_FALSE(text.m_textflags & TF_DIRTY);
    text.SetText(nullptr);
    EXPECT_TRUE(text.m_textflags & TF_DIRTY);
    EXPECT_STREQ(text.GetText(), "");
    text.SetTextf("%d-%s", 42, "x");
    EXPECT_STREQ(text.GetText(), "42-x");
    float size = 24;
    text.SetProperty(PROP_FONTSIZE, &size);
    EXPECT_FLOAT_EQ(text.GetLineHeight(), 24);
    EXPECT_FLOAT_EQ(text.GetCharAdvance('x'), 10);
}

}  // namespace
