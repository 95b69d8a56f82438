// The scroll bar: layout by shape, range and thumb, and the command streams
// of pointer, keys, auto-repeat, thumb drags and touch flings, driven
// through the window manager.
#include <gtest/gtest.h>

#include <bit>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqscrollbar.h"
#include "wndtest.h"

namespace {

// Pointer events as the client delivers them: to the capture holder while
// there is one, else through the window manager.
int Button(uint32_t buttons, float x, float y)
{
    if (CmdTarget::capture)
        return CmdTarget::capture->OnMouseButton(buttons, 0, x, y);
    return NQWndManager::MouseButton(buttons, 0, x, y);
}
int Move(float x, float y)
{
    if (CmdTarget::capture)
        return CmdTarget::capture->OnMouseMove(0, x, y);
    return NQWndManager::MouseMove(0, x, y);
}

int64_t FloatArg(float v) { return int64_t(std::bit_cast<uint32_t>(v)); }

int64_t PackXY(float x, float y)
{
    return int64_t(uint64_t(std::bit_cast<uint32_t>(x)) | uint64_t(std::bit_cast<uint32_t>(y)) << 32);
}

class ScrollBarTest : public WndTest {
protected:
    void SetUp() override
    {
        WndTest::SetUp();
        dialog = new TestDialog("dialog", &log, nullptr);
        dialog->At(0, 0, 400, 400);
        NQWndManager::AddWindow(dialog, true);
        bar = new NQScrollBar(&owner, dialog);
        bar->SetPosition(100, 0);
        bar->SetSize(16, 200);   // vertical: buttons 0-16 and 184-200
        bar->SetRange(0, 100, 50);
    }
    void TearDown() override
    {
        delete bar;
        NQWndManager::RemoveWindow(dialog);
        delete dialog;
        WndTest::TearDown();
    }
    Cmd C(int code, int64_t a = 0) const { return {bar->id, code, a, 0}; }

    TestDialog* dialog = nullptr;
    NQScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, ShapeDecidesOrientationAndButtonsTakeTheirShare)
{
    struct Case {
        float w, h;
        int nobuttons;
        int orientation;
        float trackstart, trackend;
    } cases[] = {
        {16, 200, 0, 0, 16, 184},      // tall: vertical, square buttons
        {200, 16, 0, 1, 116, 284},     // wide: horizontal along x from 100
        {16, 16, 0, 1, 100 + 16.0f / 3, 116 - 16.0f / 3},   // square counts as horizontal; thirds
        {16, 40, 0, 0, 40.0f / 3, 40 - 40.0f / 3},          // shorter than three thicknesses
        {16, 200, 1, 0, 0, 200},       // no buttons: the track spans the bar
    };
    for (const Case& c : cases) {
        bar->SetProperty(PROP_ORIENTATION, &c.nobuttons);
        bar->SetSize(c.w, c.h);
        EXPECT_EQ(bar->m_orientation, c.orientation) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(bar->m_trackstart, c.trackstart) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(bar->m_trackend, c.trackend) << c.w << "x" << c.h;
        int32_t state = 0;
        bar->GetProperty(PROP_SCROLL_STATE, &state);
        EXPECT_EQ(state, c.w > c.h ? 3 : 1);
    }
}

TEST_F(ScrollBarTest, RangeSetsFractionValueAndThumb)
{
    // Track 16..184 (168 long); page 50 of 100: thumb half the track.
    bar->SetPos(100);
    EXPECT_FLOAT_EQ(bar->GetPos(), 100);
    EXPECT_FLOAT_EQ(bar->m_thumbstart, 16 + 84);
    EXPECT_FLOAT_EQ(bar->m_thumbend, 184);
    bar->SetPos(-5);
    EXPECT_FLOAT_EQ(bar->GetPos(), 0);

    struct Case {
        float min, max, page;
        float fraction, pageAfter;
    } cases[] = {
        {0, 100, 0, 1, 100},      // page 0 counts as maxpos
        {0, 100, 400, 1, 100},    // page above maxpos too
        {0, 0, 10, 1, 0},         // empty range: thumb fills the track
        {0, 200, 50, 0.25f, 50},
    };
    for (const Case& c : cases) {
        bar->SetPos(c.max);
        bar->SetRange(c.min, c.max, c.page);
        EXPECT_FLOAT_EQ(bar->m_fraction, c.fraction);
        EXPECT_FLOAT_EQ(bar->m_page, c.pageAfter);
        EXPECT_FLOAT_EQ(bar->GetPos(), c.min);
        EXPECT_FLOAT_EQ(bar->m_thumbend - bar->m_thumbstart, c.fraction * 168);
    }
    // A range whose maximum lies below its minimum is reported and refused.
    bar->SetRange(5, 1, 1);
    EXPECT_EQ(bar->minpos, 0);
    EXPECT_EQ(bar->maxpos, 200);
    int32_t min = 300;
    bar->SetProperty(PROP_MIN, &min);
    EXPECT_EQ(bar->minpos, 0);
}

TEST_F(ScrollBarTest, PressesOnEachRegionSendTheirCommand)
{
    bar->SetPos(50);   // thumb 16+42=58 .. 142
    struct Case {
        float y;
        uint32_t buttons;
        int code;
    } cases[] = {
        {5, MB_LEFT | MB_DOWN, CMD_LINE_UP},
        {16, MB_LEFT | MB_DOWN, CMD_LINE_UP},      // exactly the track start: the button
        {184, MB_LEFT | MB_DOWN, CMD_PAGE_DOWN},   // exactly the track end: the track
        {190, MB_LEFT | MB_DOWN, CMD_LINE_DOWN},
        {30, MB_LEFT | MB_DOWN, CMD_PAGE_UP},
        {150, MB_LEFT | MB_DOWN, CMD_PAGE_DOWN},
        {100, MB_LEFT | MB_DOWN | 0x80, CMD_PAGE_UP},
        {100, MB_LEFT | MB_DOWN | 0x40, CMD_PAGE_DOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Button(c.buttons, 108, c.y), 1) << c.y;
        Button(MB_LEFT, 108, c.y);
        EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(c.code)}) << c.y;
        EXPECT_EQ(CmdTarget::capture, nullptr);
    }
    // Other buttons are not the bar's.
    EXPECT_EQ(bar->OnMouseButton(MB_RIGHT | MB_DOWN, 0, 108, 5), 0);
}

TEST_F(ScrollBarTest, HeldButtonRepeatsAfterDelayThenEveryFiftiethOfASecond)
{
    Button(MB_LEFT | MB_DOWN, 108, 195);
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_LINE_DOWN)});
    EXPECT_EQ(CmdTarget::capture, bar);
    bar->Animate(0.37f);
    EXPECT_TRUE(owner.Take().empty());
    bar->Animate(0.011f);   // 0.381 s
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_LINE_DOWN)});
    bar->Animate(0.04f);
    EXPECT_TRUE(owner.Take().empty());
    bar->Animate(0.011f);
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_LINE_DOWN)});
    Button(MB_LEFT, 108, 195);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(bar->m_pressstate, 0);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(ScrollBarTest, ThumbDragReportsPositionsAndRelease)
{
    bar->SetPos(0);   // thumb 16..100, free travel 84
    Button(MB_LEFT | MB_DOWN, 108, 50);
    EXPECT_EQ(CmdTarget::capture, bar);
    EXPECT_TRUE(owner.Take().empty());
    Move(108, 92);     // 42 of 84 pixels: half the range
    Move(108, 400);    // far past the end: clamped
    Button(MB_LEFT, 108, 400);
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{C(CMD_SCROLL_POS, FloatArg(50)), C(CMD_SCROLL_POS, FloatArg(100)),
                                              C(CMD_SCROLL_RELEASE, FloatArg(0))}));
    // The value moves only when the owner sets it.
    EXPECT_FLOAT_EQ(bar->GetPos(), 0);

    // An empty range has a full thumb that does not drag.
    bar->SetRange(0, 0, 0);
    Button(MB_LEFT | MB_DOWN, 108, 50);
    EXPECT_EQ(Move(108, 90), 0);
    Button(MB_LEFT, 108, 90);
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_SCROLL_RELEASE, FloatArg(0))});
}

TEST_F(ScrollBarTest, KeysFollowTheOrientation)
{
    struct Case {
        int key;
        int vertical;     // command of a vertical bar, 0 passed on
        int horizontal;
    } cases[] = {
        {InputCode::Home, CMD_HOME, CMD_HOME},
        {InputCode::End, CMD_END, CMD_END},
        {InputCode::PageUp, CMD_PAGE_UP, CMD_PAGE_UP},
        {InputCode::PageDown, CMD_PAGE_DOWN, CMD_PAGE_DOWN},
        {InputCode::UpArrow, CMD_LINE_UP, 0},
        {InputCode::DPadDown, CMD_LINE_DOWN, 0},
        {InputCode::LeftArrow, 0, CMD_LINE_UP},
        {InputCode::DPadRight, 0, CMD_LINE_DOWN},
        {'a', 0, 0},
    };
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        bar->SetSize(horizontal ? 200 : 16, horizontal ? 16 : 200);
        for (const Case& c : cases) {
            int expected = horizontal ? c.horizontal : c.vertical;
            dialog->keyAnswer = 7;
            log.Take();
            int answer = bar->OnKey(c.key, 1, 0);
            EXPECT_EQ(answer, expected ? 1 : 7) << c.key;
            EXPECT_EQ(owner.Take(), expected ? std::vector<Cmd>{C(expected)} : std::vector<Cmd>{}) << c.key;
            // A release always goes on.
            EXPECT_EQ(bar->OnKey(c.key, 0, 0), 7);
        }
    }
}

TEST_F(ScrollBarTest, TouchDragFollowsTheFingerAndFlings)
{
    bar->SetRange(0, 100, 50);   // L 200: m = (300/100) * 50 / 200 = 0.75
    bar->SetPos(40);
    bar->OnCommand(1, CMD_THUMB_GRAB, PackXY(0, 100));
    bar->OnCommand(1, CMD_THUMB_DRAG, PackXY(0, 80));   // finger up 20: +15
    bar->OnCommand(1, CMD_THUMB_DRAG, PackXY(0, 300));  // far down: clamped to 0, re-anchored
    bar->OnCommand(1, CMD_THUMB_DRAG, PackXY(0, 296));  // reversing acts at once: +3
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{C(CMD_SCROLL_POS, FloatArg(55)), C(CMD_SCROLL_POS, FloatArg(0)),
                                              C(CMD_SCROLL_POS, FloatArg(3))}));
    // Release with a fast upward finger: speed cut to 400 per step.
    bar->OnCommand(1, CMD_THUMB_RELEASE, PackXY(0, 296), PackXY(0, -20));
    owner.Take();
    EXPECT_FLOAT_EQ(bar->m_flingvelocity, 400);
    bar->SetPos(0);
    bar->Animate(0.02f);
    EXPECT_TRUE(owner.Take().empty());
    bar->Animate(0.02f);   // one step: 400 * 0.8 = 320, clamped value 100
    EXPECT_EQ(owner.Take(), std::vector<Cmd>{C(CMD_SCROLL_POS, FloatArg(100))});
    bar->Animate(1.0f);    // at most one step a frame
    EXPECT_EQ(owner.Take().size(), 1u);
    // A release without velocity starts no fling.
    bar->m_flingvelocity = 0;
    bar->OnCommand(1, CMD_THUMB_RELEASE, PackXY(0, 296), PackXY(0, 0));
    EXPECT_EQ(bar->m_flingvelocity, 0);
    // The fling decays until its step falls below 0.1.
    bar->m_flingvelocity = 0.12f;
    bar->m_flingtime = 0;
    owner.Take();
    bar->Animate(0.04f);
    EXPECT_EQ(bar->m_flingvelocity, 0);
    EXPECT_TRUE(owner.Take().empty());
}

}  // namespace
