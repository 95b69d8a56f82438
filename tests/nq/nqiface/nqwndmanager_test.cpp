// The window manager: stacking, scripted pointer sequences with the owner
// commands and deliveries they cause, modal and topmost rules, rays, focus
// on removal, and drawing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/supervisorhooks.h"
#include "wndtest.h"

namespace {

using namespace NQWndManager;

class WndManagerTest : public WndTest {
protected:
    // A shown window at the rectangle, owned by the test.
    TestDialog* Window(const char* name, float x, float y, float w, float h, uint32_t extraFlags = 0)
    {
        windows.push_back(std::make_unique<TestDialog>(name, &log, &owner));
        TestDialog* d = windows.back().get();
        d->At(x, y, w, h);
        d->SetFlags(d->m_flags | extraFlags);
        return d;
    }
    TestWidget* Widget(const char* name, NQWnd* parent, float x, float y, float w, float h)
    {
        widgets.push_back(std::make_unique<TestWidget>(name, &log, &owner, parent));
        return widgets.back()->At(x, y, w, h);
    }
    // Window names bottom to top, as DrawAll draws them.
    std::vector<std::string> Stack()
    {
        log.Take();
        DrawAll(nullptr);
        std::vector<std::string> names;
        for (const std::string& line : log.Take())
            for (auto& w : windows)
                if (line == w->name + " draw")
                    names.push_back(w->name);
        return names;
    }
    void TearDown() override
    {
        for (auto& w : windows)
            RemoveWindow(w.get());
        WndTest::TearDown();
    }

    std::vector<std::unique_ptr<TestWidget>> widgets;     // destroyed before the windows
    std::vector<std::unique_ptr<TestDialog>> windows;
};

using Strings = std::vector<std::string>;
using Cmds = std::vector<Cmd>;

TEST_F(WndManagerTest, InsertionsKeepTopmostWindowsAbove)
{
    TestDialog *a = Window("a", 0, 0, 10, 10), *b = Window("b", 0, 0, 10, 10), *c = Window("c", 0, 0, 10, 10);
    TestDialog *t1 = Window("t1", 0, 0, 10, 10, WF_TOPMOST), *t2 = Window("t2", 0, 0, 10, 10, WF_TOPMOST);
    AddWindow(nullptr, true);
    AddWindow(a, true);
    AddWindow(t1, true);
    AddWindow(b, true);   // below the lowest topmost window
    AddWindow(t2, true);  // topmost itself: the very top
    AddWindow(c, false);  // the bottom
    EXPECT_EQ(Stack(), (Strings{"c", "a", "b", "t1", "t2"}));
    EXPECT_EQ(GetActiveWindow(), t2);
    EXPECT_EQ(FindWindow(b), b);
    RemoveWindow(b);
    EXPECT_EQ(FindWindow(b), nullptr);
    AddWindow(a, false);  // listed twice
    EXPECT_EQ(WindowCount(), 5);
    RemoveWindow(a);
    EXPECT_EQ(Stack(), (Strings{"c", "t1", "t2"}));
}

TEST_F(WndManagerTest, AClickRaisesAWindowButNeverAboveATopmostOne)
{
    TestDialog* a = Window("a", 0, 0, 10, 10);
    TestDialog* b = Window("b", 20, 0, 10, 10);
    TestDialog* t1 = Window("t1", 40, 0, 10, 10, WF_TOPMOST);
    TestDialog* t2 = Window("t2", 60, 0, 10, 10, WF_TOPMOST);
    for (TestDialog* w : {a, b, t1, t2})
        AddWindow(w, true);
    struct {
        float x;
        Strings stack;
    } clicks[] = {
        {5, {"b", "a", "t1", "t2"}},
        {45, {"b", "a", "t2", "t1"}},
        {25, {"a", "b", "t2", "t1"}},
        {90, {"a", "b", "t2", "t1"}},  // nothing hit: no change
    };
    for (auto& c : clicks) {
        MouseButton(MB_LEFT | MB_DOWN, 0, c.x, 5);
        EXPECT_EQ(Stack(), c.stack) << "click at " << c.x;
    }
    // The hovered window does not follow a click.
    EXPECT_EQ(GetHoveredWindow(), nullptr);
}

// Two overlapping windows with a button each; every step is one pointer
// event, with what reached the widgets and what their owner was told.
TEST_F(WndManagerTest, ScriptedPointerSequenceTellsEnterAndLeave)
{
    TestDialog* back = Window("back", 0, 0, 200, 200);
    TestDialog* front = Window("front", 100, 100, 200, 200);
    TestWidget* b1 = Widget("b1", back, 10, 10, 50, 20);
    TestWidget* b2 = Widget("b2", front, 110, 110, 50, 20);
    AddWindow(back, true);
    AddWindow(front, true);
    enum Kind { MOVE, PRESS, RELEASE };
    struct Step {
        Kind kind;
        float x, y;
        int answer;
        Strings events;
        Cmds commands;
    };
    const Step steps[] = {
        {MOVE, 20, 15, 1, {"back move 0 20 15", "b1 move 0 20 15"}, {{b1->id, CMD_MOUSE_ENTER}}},
        {MOVE, 25, 16, 1, {"back move 0 25 16", "b1 move 0 25 16"}, {}},
        // Over the window but no child: the window is its own hovered child.
        {MOVE, 30, 150, 1, {"back move 0 30 150"}, {{b1->id, CMD_MOUSE_LEAVE}, {back->id, CMD_MOUSE_ENTER}}},
        // Into the front window: the back window's hovered child leaves.
        {MOVE, 120, 115, 1, {"front move 0 120 115", "b2 move 0 120 115"},
         {{back->id, CMD_MOUSE_LEAVE}, {b2->id, CMD_MOUSE_ENTER}}},
        // A click on the back window raises it; the hover stays.
        {PRESS, 20, 15, 1, {"b1 button 9 0 20 15"}, {}},
        {RELEASE, 20, 15, 1, {"b1 button 8 0 20 15"}, {}},
        // Now the back window covers the point.
        {MOVE, 120, 115, 1, {"back move 0 120 115"}, {{b2->id, CMD_MOUSE_LEAVE}, {back->id, CMD_MOUSE_ENTER}}},
        // Off every window: nothing happens.
        {MOVE, 500, 500, 0, {}, {}},
        {PRESS, 500, 500, 0, {}, {}},
    };
    log.Take();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        int answer = s.kind == MOVE ? MouseMove(0, s.x, s.y)
                                    : MouseButton(s.kind == PRESS ? MB_LEFT | MB_DOWN : MB_LEFT, 0, s.x, s.y);
        EXPECT_EQ(answer, s.answer) << "step " << i;
        EXPECT_EQ(log.Take(), s.events) << "step " << i;
        EXPECT_EQ(owner.Take(), s.commands) << "step " << i;
    }
    EXPECT_EQ(GetHoveredWindow(), back);
    EXPECT_TRUE(ismouseover(back));
    ClearHover();
    EXPECT_FALSE(ismouseover(back));
    EXPECT_EQ(owner.Take(), (Cmds{{back->id, CMD_MOUSE_LEAVE}}));
    EXPECT_EQ(GetHoveredWindow(), back);
}

TEST_F(WndManagerTest, ModalWindowsTakeThePointerFromTheWindowsBelow)
{
    TestDialog* below = Window("below", 0, 0, 100, 100);
    TestDialog* modal = Window("modal", 200, 200, 50, 50, WF_MODAL);
    AddWindow(below, true);
    AddWindow(modal, true);
    struct Step {
        bool shown;
        bool button;
        int answer;
        Strings events;
    };
    const Step steps[] = {
        // Hidden: moves stop at it; buttons reach it directly, answer dropped.
        {false, false, 0, {}},
        {false, true, 0, {"modal button 9 0 10 10"}},
        // Shown: moves and buttons anywhere reach it, never the window below.
        {true, false, 1, {"modal move 0 10 10"}},
        {true, true, 0, {"modal button 9 0 10 10"}},
    };
    log.Take();
    for (size_t i = 0; i < std::size(steps); ++i) {
        modal->Show(steps[i].shown);
        int answer = steps[i].button ? MouseButton(MB_LEFT | MB_DOWN, 0, 10, 10) : MouseMove(0, 10, 10);
        EXPECT_EQ(answer, steps[i].answer) << "step " << i;
        EXPECT_EQ(log.Take(), steps[i].events) << "step " << i;
    }
    EXPECT_EQ(WindowFromPoint(10, 10), nullptr);
    modal->Show(false);
    EXPECT_EQ(WindowFromPoint(10, 10), nullptr);
    RemoveWindow(modal);
    EXPECT_EQ(WindowFromPoint(10, 10), below);
}

TEST_F(WndManagerTest, WindowsThatRefuseThePointerArePassedOver)
{
    TestDialog* below = Window("below", 0, 0, 100, 100);
    TestDialog* glass = Window("glass", 0, 0, 100, 100);
    TestDialog* off = Window("off", 0, 0, 100, 100);
    glass->props.noMouse = 1;
    off->Disable(true);
    for (TestDialog* w : {below, glass, off})
        AddWindow(w, true);
    EXPECT_EQ(GetActiveWindow(), glass);
    log.Take();
    EXPECT_EQ(MouseMove(0, 5, 5), 1);
    EXPECT_EQ(MouseButton(MB_LEFT | MB_DOWN, 0, 5, 5), 0);
    EXPECT_EQ(log.Take(), (Strings{"below move 0 5 5", "below button 9 0 5 5"}));
    EXPECT_EQ(GetActiveWindow(), below);  // raised by the press
}

TEST_F(WndManagerTest, DispatchTriesChildrenTopDownUntilOneAnswers)
{
    TestDialog* dlg = Window("dlg", 0, 0, 100, 100);
    TestWidget* low = Widget("low", dlg, 0, 0, 50, 50);
    TestWidget* high = Widget("high", dlg, 0, 0, 50, 50);
    TestWidget* hidden = Widget("hidden", dlg, 0, 0, 50, 50);
    TestWidget* unit = Widget("unit", dlg, 60, 60, 30, 30);
    Widget("inner", unit, 60, 60, 10, 10);
    unit->m_pointertarget = 1;
    hidden->Show(false);
    high->buttonAnswer = 0;
    AddWindow(dlg, true);
    log.Take();
    EXPECT_EQ(MouseButton(MB_RIGHT | MB_DOWN, MF_SYNTHETIC, 5, 5), 1);
    EXPECT_EQ(log.Take(), (Strings{"high button 21 10000000 5 5", "low button 21 10000000 5 5"}));
    // A pointer target takes the event itself.
    EXPECT_EQ(MouseButton(MB_LEFT, 0, 62, 62), 1);
    EXPECT_EQ(log.Take(), (Strings{"unit button 8 0 62 62"}));
    // Nobody answers: the window itself is asked, which asks its child again.
    low->buttonAnswer = 0;
    EXPECT_EQ(MouseButton(MB_LEFT, 0, 5, 5), 0);
    EXPECT_EQ(log.Take(), (Strings{"high button 8 0 5 5", "low button 8 0 5 5", "dlg button 8 0 5 5",
                                   "high button 8 0 5 5"}));
    EXPECT_EQ(WindowFromPoint(62, 62), unit);
    EXPECT_EQ(WindowFromPoint(95, 5), dlg);
}

TEST_F(WndManagerTest, AMiddlePressPastesIntoAFocusedEditField)
{
    TestDialog* a = Window("a", 0, 0, 100, 100);
    TestDialog* b = Window("b", 0, 0, 100, 100);
    AddWindow(a, true);
    AddWindow(b, true);
    widgets.push_back(std::make_unique<TestWidget>("edit", &log, &owner, a, WK_EDIT));
    TestWidget* edit = widgets.back()->At(0, 0, 10, 10);
    edit->charAnswer = 7;
    edit->SetFocus();
    log.Take();
    EXPECT_EQ(MouseButton(MB_MIDDLE | MB_DOWN, 0, 5, 5), 7);
    EXPECT_EQ(MouseButton(MB_MIDDLE, 0, 5, 5), 0);
    EXPECT_EQ(MouseButtonRay(MB_MIDDLE | MB_DOWN, nullptr, nullptr, 0), 7);
    EXPECT_EQ(log.Take(), (Strings{"edit char 22", "edit char 22"}));
    EXPECT_EQ(Stack(), (Strings{"a", "b"}));  // nothing raised
    // Another button, or no edit field in focus: ordinary routing.
    EXPECT_EQ(MouseButton(MB_LEFT | MB_DOWN, 0, 5, 5), 0);
    b->SetFocus();
    EXPECT_EQ(MouseButton(MB_MIDDLE | MB_DOWN, 0, 5, 5), 0);
    EXPECT_EQ(log.Take(), (Strings{"b button 9 0 5 5", "edit focuslost", "b button 11 0 5 5"}));
}

TEST_F(WndManagerTest, RemovingTheWindowWithTheFocusHandsItToTheActiveWindow)
{
    TestDialog* lower = Window("lower", 0, 0, 100, 100);
    TestDialog* hidden = Window("hidden", 0, 0, 100, 100);
    TestDialog* upper = Window("upper", 0, 0, 100, 100);
    hidden->Show(false);
    TestWidget* field = Widget("field", upper, 0, 0, 10, 10);
    TestWidget* deep = Widget("deep", field, 0, 0, 5, 5);
    for (TestDialog* w : {lower, hidden, upper})
        AddWindow(w, true);
    MouseMove(0, 50, 50);
    ASSERT_EQ(GetHoveredWindow(), upper);

    // A window that does not hold the focus leaves it alone.
    field->SetFocus();
    RemoveWindow(hidden);
    EXPECT_EQ(CmdTarget::focus, field);

    deep->SetFocus();
    log.Take();
    owner.Take();
    RemoveWindow(upper);
    EXPECT_EQ(log.Take(), (Strings{"deep focuslost"}));
    EXPECT_EQ(owner.Take(), (Cmds{{deep->id, CMD_FOCUS, CMD_FOCUS_LOST}, {lower->id, CMD_FOCUS, CMD_FOCUS_GAINED}}));
    EXPECT_EQ(CmdTarget::focus, lower);
    EXPECT_EQ(GetHoveredWindow(), nullptr);

    // The last window goes: nobody takes the focus.
    RemoveWindow(lower);
    EXPECT_EQ(CmdTarget::focus, nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WndManagerTest, DrawAllSkipsWindowsPastTheScreenThenDrawsOverlays)
{
    struct Screen : NQSupervisorHooks {
        int GetScreenWidth() override { return 800; }
        int GetScreenHeight() override { return 600; }
    } screen;
    SetSupervisorHooks(&screen);
    struct {
        const char* name;
        float x, y;
    } places[] = {{"right", 800, 0}, {"below", 0, 600}, {"negative", -50, -50}, {"corner", 799.5f, 599.5f}};
    for (auto& p : places)
        AddWindow(Window(p.name, p.x, p.y, 10, 10), true);
    TestDialog* overlay = Window("overlay", 900, 900, 10, 10);
    AddOverlay(overlay);
    AddOverlay(nullptr);
    log.Take();
    EXPECT_EQ(DrawAll(nullptr), 4);
    EXPECT_EQ(log.Take(), (Strings{"negative draw", "corner draw", "overlay draw"}));
    RemoveOverlay(overlay);
    DrawAll(nullptr);
    EXPECT_EQ(log.Take(), (Strings{"negative draw", "corner draw"}));
    SetSupervisorHooks(nullptr);
}

// ---------------------------------------------------------------------------
// Rays: each test window is the plane z = planeZ with pixels equal to world
// x and y; the ray looks along +z from (50, 50, 0).

class WndRayTest : public WndManagerTest {
protected:
    TestDialog* RayWindow(const char* name, float z, uint32_t flags = 0, float x = 0)
    {
        TestDialog* d = Window(name, x, 0, 100, 100, flags);
        d->rays = true;
        d->planeZ = z;
        AddWindow(d, true);
        return d;
    }
    GVector origin{50, 50, 0};
    GVector direction{0, 0, 1};
};

TEST_F(WndRayTest, WindowFromRayAnswersTheLowestWindowAboveTheFirstStop)
{
    struct {
        uint32_t upperFlags;
        const char* expected;
        float depth;
    } cases[] = {{0, "lower", 20}, {WF_TOPMOST, "upper", 10}, {WF_MODAL, "upper", 10}};
    for (auto& c : cases) {
        TestDialog* lower = RayWindow("lower", 20);
        TestDialog* upper = RayWindow("upper", 10, c.upperFlags);
        GVector point{}, hit{};
        auto* found = static_cast<TestDialog*>(WindowFromRay(&origin, &direction, &point, &hit));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, c.expected);
        EXPECT_EQ(point.z, c.depth);
        EXPECT_EQ(hit.z, c.depth);
        EXPECT_EQ(point.x, 50);
        RemoveWindow(lower);
        RemoveWindow(upper);
    }
    // Too far, or not reachable by rays: nothing.
    TestDialog* far = RayWindow("far", 2e8f);
    TestDialog* flat = Window("flat", 0, 0, 100, 100);
    AddWindow(flat, true);
    GVector point{1, 2, 3}, hit{};
    EXPECT_EQ(WindowFromRay(&origin, &direction, &point, &hit), nullptr);
    EXPECT_EQ(point.x, 1);
    RemoveWindow(far);
}

TEST_F(WndRayTest, RayMovesAndButtonsFollowTheModalAndTopmostRules)
{
    TestDialog* lower = RayWindow("lower", 20);
    TestDialog* upper = RayWindow("upper", 10, 0, 200);  // the ray misses its rectangle
    log.Take();
    EXPECT_EQ(MouseMoveRay(&origin, &direction, 0), 1);
    EXPECT_EQ(MouseButtonRay(MB_LEFT | MB_DOWN, &origin, &direction, 0), 0);
    EXPECT_EQ(log.Take(), (Strings{"lower move 0 50 50", "lower button 9 0 50 50"}));
    EXPECT_EQ(Stack(), (Strings{"upper", "lower"}));  // raised by the press
    EXPECT_EQ(GetHoveredWindow(), lower);

    struct {
        uint32_t flags;
        bool rays;
        int move;
        Strings events;
    } cases[] = {
        // A modal window that takes rays gets them even when they miss it.
        {WF_MODAL, true, 1, {"upper move 0 50 50", "upper button 9 0 50 50"}},
        // A topmost window missed by the ray stops the search.
        {WF_TOPMOST, true, 0, {}},
        // A window that cannot take rays stops the search when modal...
        {WF_MODAL, false, 0, {}},
        // ...and is passed over otherwise.
        {0, false, 1, {"lower move 0 50 50", "lower button 9 0 50 50"}},
    };
    for (auto& c : cases) {
        RemoveWindow(upper);
        upper->SetFlags(WF_SHOWN | c.flags);
        upper->rays = c.rays;
        AddWindow(upper, true);
        EXPECT_EQ(MouseMoveRay(&origin, &direction, 0), c.move) << c.flags;
        MouseButtonRay(MB_LEFT | MB_DOWN, &origin, &direction, 0);
        EXPECT_EQ(log.Take(), c.events) << c.flags;
    }
    // A hidden topmost window ends a ray move at once.
    RemoveWindow(upper);
    upper->SetFlags(WF_TOPMOST);
    AddWindow(upper, true);
    EXPECT_EQ(MouseMoveRay(&origin, &direction, 0), 0);
}

// A window whose drawing ends with a test's hook (a script run while the
// frame draws), which may remove and delete windows.
class DrawHookDialog : public TestDialog {
public:
    using TestDialog::TestDialog;
    void Draw(NQGL* gl) override
    {
        TestDialog::Draw(gl);
        if (hook)
            (*hook)();
    }
    std::function<void()>* hook = nullptr;   // kept by the test: the window may go
};

TEST_F(WndManagerTest, AWindowsDrawingMayRemoveAndDeleteWindows)
{
    enum Doomed { ITSELF, THE_NEXT, ALL };
    const struct {
        Doomed doomed;
        Strings drawn;
        int left;
    } cases[] = {
        {ITSELF, {"a draw", "b draw", "c draw"}, 2},
        {THE_NEXT, {"a draw", "c draw"}, 2},
        {ALL, {"a draw"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doomed);
        TestDialog* ws[3] = {new DrawHookDialog("a", &log, &owner), new TestDialog("b", &log, &owner),
                             new TestDialog("c", &log, &owner)};
        for (TestDialog* w : ws) {
            w->At(0, 0, 10, 10);
            AddWindow(w, true);
        }
        auto drop = [&](int i) {
            RemoveWindow(ws[i]);
            delete ws[i];
            ws[i] = nullptr;
        };
        std::function<void()> hook = [&] {
            if (c.doomed == ALL) {
                drop(2);
                drop(1);
            }
            if (c.doomed == THE_NEXT)
                drop(1);
            else
                drop(0);
        };
        static_cast<DrawHookDialog*>(ws[0])->hook = &hook;
        log.Take();
        EXPECT_EQ(DrawAll(nullptr), c.left);
        EXPECT_EQ(log.Take(), c.drawn);
        for (int i = 0; i < 3; ++i)
            if (ws[i])
                drop(i);
    }
}

// A widget whose pointer and focus handlers end with a test's hooks (the
// scripts of the game), which may remove and delete windows and widgets.
class HookWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
    int OnMouseButton(uint32_t, uint32_t, float, float) override
    {
        if (onButton)
            (*onButton)();
        return 0;
    }
    void OnMouseLeave() override
    {
        TestWidget::OnMouseLeave();
        if (onLeave)
            (*onLeave)();
    }
    void OnFocusLost() override
    {
        if (onFocusLost)
            (*onFocusLost)();
    }
    // Kept by the test: the widget may go while one runs.
    std::function<void()>* onButton = nullptr;
    std::function<void()>* onLeave = nullptr;
    std::function<void()>* onFocusLost = nullptr;
};

TEST_F(WndManagerTest, PointerAndFocusHandlersMayDeleteWindows)
{
    enum Kind { PRESS, HOVER_MOVES, FOCUS_ON_REMOVAL, CLEAR_HOVER };
    for (Kind kind : {PRESS, HOVER_MOVES, FOCUS_ON_REMOVAL, CLEAR_HOVER}) {
        SCOPED_TRACE(kind);
        TestDialog* a = new TestDialog("a", &log, &owner);
        TestDialog* b = new TestDialog("b", &log, &owner);
        a->At(0, 0, 100, 100);
        b->At(200, 0, 100, 100);
        auto* inA = new HookWidget("inA", &log, &owner, a);
        auto* inB = new HookWidget("inB", &log, &owner, b);
        inA->At(10, 10, 20, 20);
        inB->At(210, 10, 20, 20);
        AddWindow(a, true);
        AddWindow(b, true);
        auto drop = [&](TestDialog*& w) {
            RemoveWindow(w);
            delete w;
            w = nullptr;
        };
        std::function<void()> dropA = [&] {
            drop(a);
            delete inA;
            inA = nullptr;
        };
        std::function<void()> dropB = [&] { drop(b); };
        switch (kind) {
        case PRESS:
            inA->onButton = &dropA;
            EXPECT_EQ(MouseButton(MB_LEFT | MB_DOWN, 0, 15, 15), 0);
            break;
        case HOVER_MOVES:
            MouseMove(0, 15, 15);
            inA->onLeave = &dropB;
            EXPECT_EQ(MouseMove(0, 215, 15), 1);
            break;
        case FOCUS_ON_REMOVAL:
            inA->SetFocus();
            inA->onFocusLost = &dropA;
            RemoveWindow(a);
            break;
        case CLEAR_HOVER:
            a->OnMouseMove(0, 15, 15);
            b->OnMouseMove(0, 215, 15);
            inB->onLeave = &dropB;
            ClearHover();
            // The window below is still walked.
            EXPECT_FALSE(ismouseover(inA));
            break;
        }
        EXPECT_EQ(kind == HOVER_MOVES || kind == CLEAR_HOVER ? b : a, nullptr);
        // A removal hands the focus on to the active window.
        EXPECT_EQ(CmdTarget::focus, kind == FOCUS_ON_REMOVAL ? static_cast<CmdTarget*>(b) : nullptr);
        CmdTarget::focus = nullptr;
        if (inA)
            inA->onLeave = inA->onButton = inA->onFocusLost = nullptr;
        inB->onLeave = nullptr;
        if (a)
            drop(a);
        if (b)
            drop(b);
        delete inA;
        delete inB;
        log.Take();
        owner.Take();
    }
}

TEST_F(WndManagerTest, AnOverlaysDrawingMayRemoveAndDeleteItself)
{
    auto* first = new DrawHookDialog("first", &log, &owner);
    auto* second = new TestDialog("second", &log, &owner);
    first->At(0, 0, 10, 10);
    second->At(0, 0, 10, 10);
    AddOverlay(first);
    AddOverlay(second);
    std::function<void()> hook = [&] {
        RemoveOverlay(first);
        delete first;
        first = nullptr;
    };
    first->hook = &hook;
    log.Take();
    DrawAll(nullptr);
    EXPECT_EQ(log.Take(), (Strings{"first draw", "second draw"}));
    EXPECT_EQ(first, nullptr);
    RemoveOverlay(second);
    delete second;
}

}  // namespace
