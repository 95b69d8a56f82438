// Element animation: the curves, the completion rules, the keep markers,
// restarting in place and ANIM_CB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iuptest.h"
#include "nq/nqiface/gdialog.h"

namespace {

constexpr int K = QD_ANIM_KEEP;

struct AnimCall {
    Ihandle* e;
    int state;
};
std::vector<AnimCall> gCalls;
// What ANIM_CB does besides recording: nothing, restart, or destroy.
Ihandle* gDestroyOnCallback = nullptr;
bool gRestartOnCallback = false;

int AnimCb(Ihandle* e, int state)
{
    gCalls.push_back({e, state});
    if (gRestartOnCallback) {
        gRestartOnCallback = false;
        qdAnimate(e, 0, K, K, K, 50, K, K, K, 1000, 0);
    }
    if (Ihandle* victim = gDestroyOnCallback) {
        gDestroyOnCallback = nullptr;
        IupDestroy(victim);
    }
    return IUP_DEFAULT;
}

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

struct Rect {
    float x, y, w, h;
};

Rect RectOf(Ihandle* e)
{
    Rect r{};
    NQWnd* w = Widget(e);
    if (w->m_kind == WK_DIALOG) {
        r.x = static_cast<GDialog*>(w)->m_drawoffset[0];
        r.y = static_cast<GDialog*>(w)->m_drawoffset[1];
    } else {
        w->GetPosition(&r.x, &r.y);
    }
    w->GetSize(&r.w, &r.h);
    return r;
}

class AnimTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        gCalls.clear();
        gDestroyOnCallback = nullptr;
        gRestartOnCallback = false;
        IupSetFunction("anim_cb", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(AnimCb)));
        label = IupLabel("moving");
        other = IupLabel("other");
        dialog = IupDialog(IupVbox(label, other, nullptr));
        IupSetAttribute(dialog, "RASTERSIZE", "400x300");
        IupSetAttribute(label, "ANIM_CB", "anim_cb");
        IupSetAttribute(other, "ANIM_CB", "anim_cb");
        IupSetAttribute(dialog, "ANIM_CB", "anim_cb");
        IupMap(dialog);
        // A known starting rectangle.
        Widget(label)->SetPosition(10, 20);
        Widget(label)->SetSize(30, 40);
    }

    Ihandle* label = nullptr;
    Ihandle* other = nullptr;
    Ihandle* dialog = nullptr;
};

TEST_F(AnimTest, LinearMoveReachesItsEndOnTheSixthTick)
{
    qdAnimate(label, 0, K, K, K, 100, K, K, K, 500, 0);
    ASSERT_EQ(qdAnimations().count(label), 1u);
    EXPECT_EQ(qdAnimations()[label]->flags, QD_ANIM_POSITION);
    const float want[] = {0, 20, 40, 60, 80, 100};
    for (int tick = 0; tick < 6; ++tick) {
        SCOPED_TRACE(tick + 1);
        EXPECT_TRUE(gCalls.empty());
        qdAnimationTick(0.1f);
        Rect r = RectOf(label);
        EXPECT_NEAR(r.x, want[tick], 1e-3);
        EXPECT_EQ(r.y, 20);
        EXPECT_EQ(r.w, 30);
        EXPECT_EQ(r.h, 40);
    }
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].e, label);
    EXPECT_EQ(gCalls[0].state, 1);
    EXPECT_TRUE(qdAnimations().empty());
    qdAnimationTick(0.1f);
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(AnimTest, CurvesAtHalfAndLaterTimes)
{
    struct Case {
        int kind;
        float t;
        float eased;
    };
    const Case cases[] = {
        {0, 0.5f, 0.5f},        {7, 0.25f, 0.25f},          // linear (any other kind)
        {2, 0.5f, 0.8660254f},  {2, 0.2f, 0.6f},            // circular ease-out
        {1, 0.5f, 0.7071068f},  {1, 0.8f, 0.4755283f},      // bounce: out and back, then half out
        {1, 0.3333f, 0.9999999f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " t " + std::to_string(c.t));
        Widget(label)->SetPosition(0, 0);
        // One second from x 0 to 100: after a first tick (t 0), a tick of
        // c.t seconds shows the curve at t.
        qdAnimate(label, 0, 0, K, K, 100, 0, K, K, 1000, c.kind);
        qdAnimationTick(c.t);
        EXPECT_NEAR(RectOf(label).x, 0, 1e-4);
        qdAnimationTick(0.01f);
        EXPECT_NEAR(RectOf(label).x, 100 * c.eased, 2e-3);
        qdStopAnimation(label);
    }
}

TEST_F(AnimTest, BounceEndsAtTheStartForWidgetsAndAtTheEndForDialogs)
{
    qdAnimate(label, 0, 0, 10, 10, 200, 100, 60, 60, 100, 1);
    EXPECT_EQ(qdAnimations()[label]->flags, QD_ANIM_POSITION | QD_ANIM_SIZE);
    Rect r = RectOf(label);
    EXPECT_EQ(r.x, 0);   // placed at the start at once
    EXPECT_EQ(r.w, 10);
    for (int i = 0; i < 20 && gCalls.empty(); ++i)
        qdAnimationTick(0.03f);
    ASSERT_EQ(gCalls.size(), 1u);
    r = RectOf(label);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 10);
    EXPECT_EQ(r.h, 10);

    // A dialog bounces through its draw offset and stays at the end.
    float w = 0, h = 0, x = 0, y = 0;
    Widget(dialog)->GetSize(&w, &h);
    Widget(dialog)->GetPosition(&x, &y);
    qdAnimate(dialog, 0, 0, K, K, 200, 100, K, K, 100, 1);
    for (int i = 0; i < 20 && gCalls.size() < 2; ++i)
        qdAnimationTick(0.03f);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].e, dialog);
    r = RectOf(dialog);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 100);
    float nx = 0, ny = 0;
    Widget(dialog)->GetPosition(&nx, &ny);
    EXPECT_EQ(nx, x);   // the widget tree itself never moved
    EXPECT_EQ(ny, y);
}

TEST_F(AnimTest, ASecondAnimationKeepsTheFirstOnesFlags)
{
    qdAnimate(label, 0, K, K, K, 100, K, K, K, 1000, 0);
    qdAnimationTick(0.1f);
    qdAnimationTick(0.1f);
    // Now asking for a size change too: the entry restarts in place, but
    // still only moves.
    qdAnimate(label, 50, K, 30, 40, 150, K, 300, 400, 200, 0);
    ASSERT_EQ(qdAnimations().size(), 1u);
    EXPECT_EQ(qdAnimations()[label]->flags, QD_ANIM_POSITION);
    EXPECT_EQ(qdAnimations()[label]->elapsed, 0);
    EXPECT_EQ(RectOf(label).x, 50);
    for (int i = 0; i < 5; ++i)
        qdAnimationTick(0.1f);
    ASSERT_EQ(gCalls.size(), 1u);
    Rect r = RectOf(label);
    EXPECT_EQ(r.x, 150);
    EXPECT_EQ(r.w, 30);
    EXPECT_EQ(r.h, 40);
}

TEST_F(AnimTest, KeepMarkersEverywhereMoveNothingButStillCallBack)
{
    qdAnimate(label, K, K, K, K, K, K, K, K, 200, 0);
    ASSERT_EQ(qdAnimations().count(label), 1u);
    EXPECT_EQ(qdAnimations()[label]->flags, 0);
    qdAnimationTick(0.1f);
    qdAnimationTick(0.1f);
    EXPECT_TRUE(gCalls.empty());
    qdAnimationTick(0.1f);
    EXPECT_EQ(gCalls.size(), 1u);
    Rect r = RectOf(label);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.w, 30);
    EXPECT_EQ(r.h, 40);
}

TEST_F(AnimTest, NoDurationArrivesAtOnce)
{
    // Without a running animation: at the end at once, one callback, no entry.
    qdAnimate(label, K, K, K, K, 70, 80, 90, 95, 0, 0);
    Rect r = RectOf(label);
    EXPECT_EQ(r.x, 70);
    EXPECT_EQ(r.y, 80);
    EXPECT_EQ(r.w, 90);
    EXPECT_EQ(r.h, 95);
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_TRUE(qdAnimations().empty());

    // With one running: a callback now and another on the next tick.
    qdAnimate(label, 0, K, K, K, 100, K, K, K, 1000, 0);
    qdAnimate(label, K, K, K, K, 40, K, K, K, -5, 0);
    EXPECT_EQ(RectOf(label).x, 40);
    EXPECT_EQ(gCalls.size(), 2u);
    qdAnimationTick(0.1f);
    EXPECT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(RectOf(label).x, 40);
    EXPECT_TRUE(qdAnimations().empty());
}

TEST_F(AnimTest, CallbackMayRestartOrDestroy)
{
    // ANIM_CB finds its entry gone and may start a new one.
    gRestartOnCallback = true;
    qdAnimate(label, K, K, K, K, 5, K, K, K, 0, 0);
    ASSERT_EQ(gCalls.size(), 1u);
    ASSERT_EQ(qdAnimations().count(label), 1u);
    EXPECT_EQ(RectOf(label).x, 0);

    // Two animations ending on the same tick; the first callback destroys
    // the dialog, and with it the other entry.
    qdAnimate(other, 0, K, K, K, 1, K, K, K, 100, 0);
    qdAnimate(label, 0, K, K, K, 1, K, K, K, 100, 0);
    qdAnimationTick(0.2f);
    gDestroyOnCallback = dialog;
    qdAnimationTick(0.2f);
    EXPECT_EQ(gCalls.size(), 2u);
    EXPECT_TRUE(qdAnimations().empty());
}

TEST_F(AnimTest, UnmappedElementsAreIgnored)
{
    Ihandle* loose = IupLabel("loose");
    IupSetAttribute(loose, "ANIM_CB", "anim_cb");
    qdAnimate(loose, 0, 0, 1, 1, 5, 5, 6, 6, 0, 0);
    qdAnimate(nullptr, 0, 0, 1, 1, 5, 5, 6, 6, 100, 0);
    float start[4] = {0, 0, 1, 1};
    qdStartAnimation(loose, start, start, 0, 100);
    EXPECT_TRUE(qdAnimations().empty());
    EXPECT_TRUE(gCalls.empty());
}

}  // namespace
