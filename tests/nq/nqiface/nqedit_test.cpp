// The edit field: typing, the character table, paste and cut through the
// headless driver's clipboard, keys and their owner commands, the maximum
// length, password masking and wiping, and multi-line scrolling with its
// scroll bar.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "nq/nqiface/nqedit.h"
#include "nq/supervisor/nqgl.h"
#include "widgettest.h"

namespace {

class EditTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        edit = std::make_unique<NQEdit>(nullptr, &owner, dialog.get());
        edit->SetPosition(20, 20);
        edit->SetSize(200, 24);
        Click(30, 30);   // focus by pointer
        owner.Take();
    }
    void TearDown() override
    {
        edit.reset();
        WidgetTest::TearDown();
    }
    void Type(const std::string& text)
    {
        for (unsigned char c : text)
            Char(c);
    }
    std::string Clipboard()
    {
        NQGL* gl = sv->m_renderer;
        char* text = gl->GetClipboardText();
        std::string s = text ? text : "";
        if (text)
            gl->FreeText(text);
        return s;
    }
    std::unique_ptr<NQEdit> edit;
};

TEST_F(EditTest, TypedCharactersGoThroughTheTable)
{
    EXPECT_EQ(CmdTarget::focus, edit.get());
    struct Case {
        int ch;
        const char* stored;
    } cases[] = {{'a', "a"}, {233, "E"}, {1, "?"}, {127, ""}, {8, ""}, {27, ""}, {128, "A"}, {218, "/"}};
    for (const Case& c : cases) {
        edit->SetText("");
        EXPECT_EQ(Char(c.ch), 1);
        EXPECT_STREQ(edit->GetText(), c.stored) << c.ch;
    }
    EXPECT_EQ(EditCharTable[9], 9);
    EXPECT_EQ(EditCharTable[13], 10);
    EXPECT_EQ(EditCharTable[255], '?');
}

// InsertChar translates as typing does, and DEL (127), which typing drops,
// becomes '?'.
TEST_F(EditTest, InsertCharTranslatesDelToAQuestionMark)
{
    struct Case {
        int ch;
        char stored;
    } cases[] = {{127, '?'}, {'a', 'a'}, {'~', '~'}, {1, '?'}, {9, '\t'}, {13, '\n'}, {233, 'E'}, {200, '?'}};
    for (const Case& c : cases) {
        edit->SetText("");
        edit->InsertChar(c.ch);
        ASSERT_EQ(edit->m_length, 1u) << c.ch;
        EXPECT_EQ(edit->m_text[0], c.stored) << c.ch;
    }
    EXPECT_EQ(EditCharTable[127], '?');
}

// The box behind the text draws with material flags 3, not 3 | 0xc.
TEST_F(EditTest, FrameStartsWithMaterialFlagsThree)
{
    NQEdit fresh(nullptr, &owner, dialog.get());
    EXPECT_EQ(fresh.m_frame.m_material.flags, 3u);
    int32_t flags = 0;
    EXPECT_EQ(fresh.GetProperty(PROP_MATERIAL_FLAGS, &flags), PT_INT);
    EXPECT_EQ(flags, 3);
}

// A script's maximum of 2^31 - 1 is a limit: the buffer grows with the text
// and stays zero behind it.
TEST_F(EditTest, HugeMaximumIsALimitNotABuffer)
{
    int32_t length = INT_MAX;
    edit->SetProperty(PROP_MAXLENGTH, &length);
    EXPECT_EQ(edit->m_maxlength, uint32_t(INT_MAX));
    EXPECT_LE(edit->m_textcapacity, 4096u);
    edit->SetText(std::string(1000, 'm').c_str());
    EXPECT_EQ(edit->m_length, 1000u);
    EXPECT_GT(edit->m_textcapacity, 1000u);
    EXPECT_LE(edit->m_textcapacity, 4096u);
    Type("xyz");
    sv->m_renderer->SetClipboardText(std::string(5000, 'p').c_str(), 5000);
    Char(22);
    EXPECT_EQ(edit->m_length, 6003u);
    EXPECT_LE(edit->m_textcapacity, 65536u);
    EXPECT_EQ(std::string(edit->GetText()), std::string(1000, 'm') + "xyz" + std::string(5000, 'p'));
    edit->SetText("short");
    for (size_t i = edit->m_length; i < edit->m_textcapacity; ++i)
        ASSERT_EQ(edit->m_text[i], 0) << i;
}

TEST_F(EditTest, PasteSkipsCarriageReturnsAndKeepsTheRest)
{
    Type("xy");
    Key(3868);   // caret between x and y
    sv->m_renderer->SetClipboardText("a\r\nb", 4);
    Char(22);
    EXPECT_STREQ(edit->GetText(), "xa\nby");
    EXPECT_EQ(edit->m_length, 5u);
    EXPECT_EQ(edit->m_caret, 4);
}

TEST_F(EditTest, FullFieldTakesNoTypingOrPaste)
{
    edit->SetText(std::string(200, 'k').c_str());
    EXPECT_EQ(edit->m_length, 160u);
    Char('z');
    sv->m_renderer->SetClipboardText("zz", 2);
    Char(22);
    EXPECT_EQ(std::string(edit->GetText()), std::string(160, 'k'));
}

TEST_F(EditTest, KeysMoveTheCaretAndSendCommands)
{
    Type("hello");
    Key(3841);           // Home
    Key(8);              // Backspace at 0: nothing
    Key(3844);           // End
    Key(3846);           // Delete at the end: nothing
    EXPECT_STREQ(edit->GetText(), "hello");
    Key(8);
    EXPECT_STREQ(edit->GetText(), "hell");
    EXPECT_EQ(edit->m_text[4], 0);
    EXPECT_EQ(edit->m_text[5], 0);   // the removed byte is wiped
    owner.Take();
    Char(13);
    Key(27);
    Key(3870);
    std::vector<Cmd> got = owner.Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, CMD_ENTER);
    EXPECT_EQ(got[1].code, CMD_ESCAPE);
    EXPECT_EQ(got[2].code, CMD_NAV_KEY);
    EXPECT_EQ(got[2].a, 3870);
    EXPECT_STREQ(edit->GetText(), "hell");   // Return inserted nothing
}

TEST_F(EditTest, TabNavigatesUnlessTheFieldWantsIt)
{
    Key(9);
    EXPECT_EQ(Codes(), std::vector<int>{CMD_NAV_KEY});
    int32_t want = 1;
    edit->SetProperty(PROP_TAB_COMMAND, &want);
    EXPECT_EQ(Key(9), 1);
    Char(9);
    EXPECT_EQ(Codes(), (std::vector<int>{CMD_NAV_KEY, CMD_TAB}));
    EXPECT_EQ(CmdTarget::focus, edit.get());
}

TEST_F(EditTest, PasswordCopyAndCutGiveTheMaskAndWipeTheText)
{
    Type("secret");
    int32_t on = 1;
    edit->SetProperty(PROP_PASSWORD, &on);
    EXPECT_STREQ(edit->m_display->GetText(), "******");
    Char(3);
    EXPECT_EQ(Clipboard(), "************");
    Char(24);
    EXPECT_EQ(Clipboard(), "************");
    EXPECT_EQ(edit->m_length, 0u);
    for (size_t i = 0; i < edit->m_textcapacity; ++i)
        ASSERT_EQ(edit->m_text[i], 0) << i;
    // A shorter new text leaves nothing of the longer old one behind it.
    edit->SetText("longer secret");
    edit->SetText("ab");
    EXPECT_EQ(std::string(edit->m_text, 14), std::string("ab\0\0\0\0\0\0\0\0\0\0\0\0", 14));
}

TEST_F(EditTest, MaskShowsAtMost160Stars)
{
    int32_t length = 200, on = 1;
    edit->SetProperty(PROP_MAXLENGTH, &length);
    edit->SetText(std::string(200, 'p').c_str());
    edit->SetProperty(PROP_PASSWORD, &on);
    edit->m_firstvisible = 0;
    edit->SetPassword(true);
    EXPECT_EQ(std::string(edit->m_display->GetText()), std::string(160, '*'));
}

TEST_F(EditTest, LowerMaximumCutsTheTextAndTypingGoesOn)
{
    Type("abcdef");
    int32_t length = 3;
    edit->SetProperty(PROP_MAXLENGTH, &length);
    EXPECT_STREQ(edit->GetText(), "abc");
    EXPECT_EQ(edit->m_caret, 3);
    Char('x');
    EXPECT_STREQ(edit->GetText(), "abc");
    Key(8);
    Char('x');
    EXPECT_STREQ(edit->GetText(), "abx");
    int32_t got = 0;
    EXPECT_EQ(edit->GetProperty(PROP_MAXLENGTH, &got), PT_INT);
    EXPECT_EQ(got, 3);
}

TEST_F(EditTest, ReadOnlyIgnoresTypingButCopies)
{
    Type("fixed");
    int32_t on = 1;
    edit->SetProperty(PROP_READONLY, &on);
    EXPECT_EQ(Char('z'), 0);
    EXPECT_EQ(Char(3), 1);
    EXPECT_EQ(Clipboard(), "fixed");
    EXPECT_STREQ(edit->GetText(), "fixed");
}

TEST_F(EditTest, FocusLossReportsLeave)
{
    dialog->SetFocus();
    std::vector<Cmd> got = owner.Take();
    bool left = false;
    for (const Cmd& c : got)
        left |= c.code == CMD_EDIT_LEAVE;
    EXPECT_TRUE(left);
}

TEST_F(EditTest, MultiLineInsertsLineFeedsAndScrollsByWheel)
{
    edit->SetSize(200, 40);
    edit->SetMultiLine(true, false);
    for (int i = 0; i < 10; ++i) {
        Type("line");
        Char(13);
    }
    EXPECT_EQ(edit->m_text[4], '\n');
    EXPECT_GT(edit->m_scrollrange, 0);
    int32_t state = 0;
    EXPECT_EQ(edit->GetProperty(PROP_SCROLL_STATE, &state), PT_INT);
    EXPECT_EQ(state, 1);
    edit->SetScrollPos(0);
    owner.Take();
    Button(0x40 | MB_DOWN, 30, 30);   // wheel down: half the height
    EXPECT_FLOAT_EQ(edit->m_scrolloffset, std::min(20.0f, edit->m_scrollrange));
    edit->OnCommand(0, CMD_END);
    std::vector<Cmd> got = owner.Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().code, CMD_END);
    EXPECT_FLOAT_EQ(edit->m_scrolloffset, edit->m_scrollrange);
}

TEST_F(EditTest, MultiLineScrollBarShowsAndScrollsTheText)
{
    edit->SetSize(200, 40);
    edit->SetMultiLine(true, false);
    ASSERT_NE(edit->m_scrollbar, nullptr);
    for (int i = 0; i < 10; ++i) {
        Type("line");
        Char(13);
    }
    NQScrollBar* bar = edit->m_scrollbar;
    const float w = GetUIDefaultFontSize(), a = 40 - 2;   // text area: height less both borders
    EXPECT_FLOAT_EQ(bar->m_pos[0], 20 + 200 - w - 1);
    EXPECT_FLOAT_EQ(bar->m_pos[1], 21);
    EXPECT_FLOAT_EQ(bar->m_size[0], w);
    EXPECT_FLOAT_EQ(bar->m_size[1], 38);
    ASSERT_GT(edit->m_scrollrange, 0);
    EXPECT_FLOAT_EQ(bar->minpos, 0);
    EXPECT_FLOAT_EQ(bar->maxpos, edit->m_scrollrange);
    EXPECT_NEAR(bar->m_fraction, a / (edit->m_scrollrange + a), 1e-5);   // the visible share
    EXPECT_FLOAT_EQ(bar->GetPos(), edit->m_scrolloffset);

    edit->SetScrollPos(0);
    EXPECT_FLOAT_EQ(bar->GetPos(), 0);
    const float bx = bar->m_pos[0] + w / 2, by = bar->m_pos[1] + bar->m_size[1] - 2;   // its lower button
    Button(MB_LEFT | MB_DOWN, bx, by);
    Button(MB_LEFT, bx, by);
    EXPECT_FLOAT_EQ(edit->m_scrolloffset, edit->m_display->m_fontsize);
    EXPECT_FLOAT_EQ(bar->GetPos(), edit->m_scrolloffset);
    EXPECT_EQ(CmdTarget::focus, static_cast<CmdTarget*>(edit.get()));

    float width = 24;
    edit->SetProperty(PROP_SCROLLBAR_WIDTH, &width);
    EXPECT_FLOAT_EQ(bar->m_size[0], 24);
    EXPECT_FLOAT_EQ(edit->m_frame.m_size[0], 199 - 1 - 24);   // the box leaves the bar its room

    edit->SetMultiLine(false, false);
    EXPECT_EQ(edit->m_scrollbar, nullptr);
}

// Single-line scrolling with a font of 10-pixel glyphs: the caret may stand
// up to w - 3 - left margin from the field's left (label and left margin
// counted in), and the first visible character steps back by 8.
class EditScrollTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        uitest::MakeFont(&font, {16});
        font.m_pages.clear();   // measuring only; no fake page reaches the supervisor
        edit->m_display->m_font = &font;
    }
    AFont font;
};

TEST_F(EditScrollTest, CaretMayReachWidthLessThreeLessTheMargin)
{
    struct Case {
        float width, margin;
        int typed, firstVisible;
    } cases[] = {
        {203, 0, 20, 0},   // limit 200: 200 fits
        {202, 0, 20, 1},   // limit 199: one character scrolls out
        {203, 0, 21, 1},
        {213, 5, 20, 0},   // limit 205, the caret at 5 + 200
        {212, 5, 20, 1},
    };
    for (const Case& c : cases) {
        edit->m_leftmargin = c.margin;
        edit->SetSize(c.width, 24);
        edit->SetText(std::string(size_t(c.typed), 'w').c_str());
        EXPECT_EQ(edit->m_firstvisible, c.firstVisible) << c.width << " " << c.margin << " " << c.typed;
    }
}

TEST_F(EditScrollTest, CaretBeforeTheFirstVisibleStepsBackByEight)
{
    struct Case {
        int caret, firstVisible;
    } cases[] = {
        {15, 13},   // 21 - 8
        {13, 5},    // at the first visible: one step more
        {14, 13},
        {2, 0},     // never below 0
        {30, 21},   // visible already
    };
    for (const Case& c : cases) {
        edit->SetSize(193, 24);   // room for 19 characters
        edit->SetText(std::string(40, 'w').c_str());
        ASSERT_EQ(edit->m_firstvisible, 21);
        edit->SetCaretPos(c.caret);
        EXPECT_EQ(edit->m_firstvisible, c.firstVisible) << c.caret;
    }
}

// The caret is drawn while its x lies within the clip rectangle, its right
// edge included.
TEST_F(EditScrollTest, CaretOnTheClipsRightEdgeIsDrawn)
{
    edit->SetSize(300, 24);
    dialog->SetSize(221.5f, 480);   // the caret after k characters is at 21.5 + 10k
    struct Case {
        int typed;
        bool drawn;
    } cases[] = {{19, true}, {20, true}, {21, false}};
    for (const Case& c : cases) {
        edit->SetText(std::string(size_t(c.typed), 'w').c_str());
        ASSERT_EQ(edit->m_firstvisible, 0);
        edit->m_caretpoints[0][0] = -1;
        edit->Draw(sv->m_renderer);
        EXPECT_EQ(edit->m_caretpoints[0][0], c.drawn ? 21.5f + 10 * float(c.typed) : -1) << c.typed;
    }
}

}  // namespace
