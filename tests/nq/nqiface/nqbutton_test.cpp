// The button: command streams of pointer, keys and long presses through the
// window manager, states and styles, the glow border and the caption.
#include <gtest/gtest.h>

#include "nq/nqiface/nqbutton.h"
#include "widgettest.h"

namespace {

// Fixture with a button at 100,100, sized 80 by 20, inside the shared dialog. Every test presses
// at 110,110, which lies inside it, and 300,300 lies outside.
class ButtonTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        button = std::make_unique<NQButton>("Start", &owner, dialog.get());
        button->SetPosition(100, 100);
        button->SetSize(80, 20);
    }
    void TearDown() override
    {
        button.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<NQButton> button;
};

TEST_F(ButtonTest, PressMoveAndReleaseGiveTheCommandStream)
{
    struct Case {
        float dx;
        std::vector<int> codes;
    } cases[] = {
        {0, {CMD_PRESS, CMD_CLICK}},
        {5, {CMD_PRESS, CMD_CLICK}},                    // exactly 5 px is no drag
        {5.5f, {CMD_PRESS, CMD_DRAG_START, CMD_CLICK}}, // reported once per press
    };
    // Each case presses, which captures the pointer, then moves by dx and releases there.
    // Releasing ends the capture and leaves the focus on the button. A dx of 5 stays a click and
    // 5.5 adds one drag start.
    for (const Case& c : cases) {
        EXPECT_EQ(Button(MB_LEFT | MB_DOWN, 110, 110), 1);
        EXPECT_EQ(CmdTarget::capture, button.get());
        Move(110 + c.dx, 110);
        // This move also shifts 5.5 down, about 7.8 px from the press, yet adds no second drag
        // start.
        Move(110 + c.dx, 110 - c.dx);   // no second drag start
        EXPECT_EQ(Button(MB_LEFT, 110 + c.dx, 110), 1);
        EXPECT_EQ(Codes(), c.codes) << c.dx;
        EXPECT_EQ(CmdTarget::capture, nullptr);
        EXPECT_EQ(CmdTarget::focus, button.get());
    }
}

TEST_F(ButtonTest, ReleaseOutsideReleasesTheCaptureSilently)
{
    Button(MB_LEFT | MB_DOWN, 110, 110);
    owner.Take();
    Button(MB_LEFT, 300, 300);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(ButtonTest, LongPressFiresOnceAndSwallowsTheRelease)
{
    button->m_flags |= WF_LONGPRESS;
    Button(MB_LEFT | MB_DOWN, 110, 110);
    button->Animate(0.5f);
    button->Animate(0.5f);   // 1 s held
    button->Animate(0.5f);
    Button(MB_LEFT, 110, 110);
    // Keeping only these three codes means other commands from a held button cannot change the
    // count.
    std::vector<Cmd> commands;
    for (const Cmd& c : owner.Take())
        if (c.code == CMD_PRESS || c.code == CMD_LONG_PRESS || c.code == CMD_CLICK)
            commands.push_back(c);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, CMD_PRESS);
    EXPECT_EQ(commands[1].code, CMD_LONG_PRESS);
    EXPECT_EQ(commands[1].a, 0x1000000);

    // 0.9 s held is under the 1 s reached above, so the release gives a plain click.
    Button(MB_LEFT | MB_DOWN, 110, 110);
    button->Animate(0.9f);
    Button(MB_LEFT, 110, 110);
    EXPECT_EQ(Codes(), (std::vector<int>{CMD_PRESS, CMD_CLICK}));

    // With this fourth argument the long press fires at the press itself, and the release then
    // adds no click.
    Button(MB_LEFT | MB_DOWN, 110, 110, 0x1000000);   // fires at once
    Button(MB_LEFT, 110, 110);
    EXPECT_EQ(Codes(), (std::vector<int>{CMD_PRESS, CMD_LONG_PRESS}));
}

TEST_F(ButtonTest, StylesToggleOrStayOn)
{
    struct Case {
        int style;
        std::vector<int> states;
    } cases[] = {{0, {1, 0, 1}}, {1 << 8, {1, 0, 1}}, {2 << 8, {1, 1, 1}}};
    for (const Case& c : cases) {
        button->SetProperty(PROP_ORIENTATION, &c.style);
        EXPECT_EQ(button->GetState(), 0);
        std::vector<int> states;
        for (int i = 0; i < 3; ++i) {
            Click(110, 110);
            states.push_back(button->GetState());
        }
        EXPECT_EQ(states, c.states) << c.style;
    }
    // GetState and the int property PROP_SELECTED both read this state back as -3.
    button->SetState(5);
    EXPECT_EQ(button->GetState(), -3);
    int32_t state = 0;
    EXPECT_EQ(button->GetProperty(PROP_SELECTED, &state), PT_INT);
    EXPECT_EQ(state, -3);
}

TEST_F(ButtonTest, KeysClickWhenFocusedAndHotKeysAlways)
{
    // The property takes the upper case and the dialog's map the lower case. The 's' press still
    // reaches the button, its click carries 's', and the focus moves there.
    int32_t hotkey = 'S';
    button->SetProperty(PROP_HOTKEY, &hotkey);
    dialog->AddHotKey('s', button.get());
    EXPECT_EQ(button->m_caption->m_highlight, 0);   // the S of "Start"
    EXPECT_EQ(Key('s'), 1);                         // reaches the button through the dialog
    std::vector<Cmd> commands = owner.Take();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().code, CMD_CLICK);
    EXPECT_EQ(commands.back().a, 's');
    EXPECT_EQ(CmdTarget::focus, button.get());
    // Once the button holds the focus, each of these codes gives exactly one click.
    for (int key : {32, 13, 8032, 7959}) {
        EXPECT_EQ(Key(key), 1);
        EXPECT_EQ(Codes(), std::vector<int>{CMD_CLICK}) << key;
    }
    button->Disable(true);
    // Called directly, a disabled button sends nothing for its own hot key.
    button->OnKey('s', 1, 0);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(ButtonTest, ConfirmKeyOnALongPressButtonClicksOnRelease)
{
    button->m_flags |= WF_LONGPRESS;
    button->SetFocus();
    owner.Take();
    // On a long-press button the confirm key sends nothing on the press and clicks on the release.
    Key(8032, 1);
    EXPECT_TRUE(Codes().empty());
    Key(8032, 0);
    EXPECT_EQ(Codes(), std::vector<int>{CMD_CLICK});
}

TEST_F(ButtonTest, GlowBorderGrowsTheStoredRectangleOnly)
{
    // A border of 4 adds 4 on each side of the stored rectangle: 100 by 20 is stored as 108 by 28
    // at x 96. The getters still report 100 by 20 at 100,100, and the frame moves with the stored
    // position.
    button->SetGlowBorder(4);
    button->SetSize(100, 20);
    EXPECT_FLOAT_EQ(button->m_size[0], 108);
    EXPECT_FLOAT_EQ(button->m_size[1], 28);
    float w, h, x, y;
    button->GetSize(&w, &h);
    button->GetPosition(&x, &y);
    EXPECT_FLOAT_EQ(w, 100);
    EXPECT_FLOAT_EQ(h, 20);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 100);
    EXPECT_FLOAT_EQ(button->m_pos[0], 96);
    EXPECT_FLOAT_EQ(button->m_frame.m_pos[0], 96);
}

TEST_F(ButtonTest, SoundNameIsKeptAndCleared)
{
    const char* silent = "";
    // An empty name is kept as an empty string, unlike null, which clears it.
    button->SetProperty(PROP_SOUND, &silent);
    const char* got = nullptr;
    EXPECT_EQ(button->GetProperty(PROP_SOUND, &got), PT_STRING);
    EXPECT_STREQ(got, "");
    const char* none = nullptr;
    button->SetProperty(PROP_SOUND, &none);
    button->GetProperty(PROP_SOUND, &got);
    EXPECT_EQ(got, nullptr);
    Click(110, 110);   // plays "androidclick", which no table defines here
    EXPECT_EQ(Codes(), (std::vector<int>{CMD_PRESS, CMD_CLICK}));
}

TEST_F(ButtonTest, DisabledButtonDrawsWhiteWithTheDisabledTextColour)
{
    // Disabled, the frame's diffuse red is 1 and the caption's red is 0.5. Enabled again, the
    // caption's green becomes 0.65625.
    button->Disable(true);
    button->Draw(sv->m_renderer);
    EXPECT_FLOAT_EQ(button->m_frame.m_material.diffuse[0], 1);
    EXPECT_FLOAT_EQ(button->m_caption->m_color[0], 0.5f);
    button->Disable(false);
    button->Draw(sv->m_renderer);
    EXPECT_FLOAT_EQ(button->m_caption->m_color[1], 0.65625f);
}

}  // namespace
