// The dialog container: Tab and game-pad navigation, arrow groups, hot keys,
// pointer tracking, showing and hiding, and the draw offset.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisorhooks.h"
#include "tests/smallstack.h"
#include "wndtest.h"

namespace {

using Strings = std::vector<std::string>;
using Cmds = std::vector<Cmd>;

class GDialogTest : public WndTest {
protected:
    TestWidget* Add(const char* name, NQWnd* parent, uint32_t flags, WndKind kind = WK_BUTTON)
    {
        widgets.push_back(std::make_unique<TestWidget>(name, &log, &owner, parent, kind));
        TestWidget* w = widgets.back()->At(0, 0, 10, 10);
        w->SetFlags(w->m_flags | flags);
        byName[name] = w;
        return w;
    }
    // The focus holder's name ("dlg" for the dialog, "-" for none).
    std::string Focus()
    {
        if (CmdTarget::focus == static_cast<CmdTarget*>(&dlg))
            return "dlg";
        auto* w = dynamic_cast<TestWidget*>(CmdTarget::focus);
        return w ? w->name : "-";
    }
    void TearDown() override
    {
        HeadMouseMode = false;
        StereoMode = false;
        WndTest::TearDown();
    }

    TestDialog dlg{"dlg", &log, &owner};
    std::vector<std::unique_ptr<TestWidget>> widgets;
    std::map<std::string, TestWidget*> byName;
};

// a, box { b1, b2 }, unit (a pointer target hiding a stop), c
class NavigationTest : public GDialogTest {
protected:
    void SetUp() override
    {
        GDialogTest::SetUp();
        dlg.At(0, 0, 100, 100);
        Add("a", &dlg, WF_FOCUSABLE);
        TestWidget* box = Add("box", &dlg, WF_FOCUSABLE, WK_PLAIN);
        Add("b1", box, WF_FOCUSABLE);
        Add("b2", box, WF_FOCUSABLE);
        TestWidget* unit = Add("unit", &dlg, 0, WK_LIST);
        unit->m_pointertarget = 1;
        Add("inside", unit, WF_FOCUSABLE);
        Add("c", &dlg, WF_FOCUSABLE);
    }
    struct Step {
        int key;
        uint32_t mods;
        const char* focus;
    };
    void Run(const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(dlg.OnKey(steps[i].key, 1, steps[i].mods), 1) << "step " << i;
            EXPECT_EQ(Focus(), steps[i].focus) << "step " << i;
        }
    }
};

TEST_F(NavigationTest, NavigationKeysWalkTheStopsInTreeOrderAndWrap)
{
    dlg.SetFocus();
    Run({
        // The dialog holds the focus: the first stop, even with the reverse modifier.
        {InputCode::Tab, InputCode::ModShift, "a"},
        {InputCode::Tab, 0, "box"},          // a container before its children
        {InputCode::R1, 0, "b1"},
        {InputCode::DPadRight, 0, "b2"},
        {InputCode::FocusForward, 0, "c"},   // the pointer target is not entered
        {InputCode::DPadDown, 0, "a"},       // wraps to the first stop of the tree
        {InputCode::L1, 0, "c"},
        {InputCode::DPadUp, 0, "b2"},        // children before their container
        {InputCode::FocusBack, 0, "b1"},
        // From the first stop of a container back to the container itself.
        {InputCode::Tab, InputCode::ModShift, "box"},
        {InputCode::DPadLeft, 0, "a"},
    });
}

TEST_F(NavigationTest, HiddenAndDisabledWidgetsAreNoStops)
{
    byName["b2"]->Show(false);
    byName["box"]->Disable(true);
    byName["c"]->SetFocus();
    Run({{InputCode::Tab, 0, "a"}, {InputCode::Tab, 0, "b1"}, {InputCode::Tab, 0, "c"}});
    byName["box"]->Show(false);
    Run({{InputCode::Tab, InputCode::ModShift, "a"}, {InputCode::Tab, InputCode::ModShift, "c"}});
}

TEST_F(NavigationTest, FocusMovesTellBothOwnersAndReleasesAreNotNavigation)
{
    byName["a"]->SetFocus();
    owner.Take();
    dlg.OnKey(InputCode::Tab, 1, 0);
    EXPECT_EQ(owner.Take(), (Cmds{{byName["a"]->id, CMD_FOCUS, CMD_FOCUS_LOST},
                                  {byName["box"]->id, CMD_FOCUS, CMD_FOCUS_GAINED}}));
    EXPECT_EQ(dlg.OnKey(InputCode::Tab, 0, 0), 0);
    EXPECT_EQ(Focus(), "box");
}

// A stop 100,000 levels down, or none there so the walks come back up to
// the stops beside the chain; run on a small stack, where a walk taking one
// call per level would overflow.
TEST(FocusWalkTest, DeepTreesTakeBoundedStack)
{
    constexpr int kDepth = 100000;
    GDialog dialog(nullptr, nullptr);
    dialog.Show(true);
    NQWnd before(nullptr, &dialog);
    std::vector<std::unique_ptr<NQWnd>> chain;
    NQWnd* parent = &dialog;
    for (int level = 0; level < kDepth; ++level) {
        chain.push_back(std::make_unique<NQWnd>(nullptr, parent));
        parent = chain.back().get();
    }
    NQWnd after(nullptr, &dialog);
    NQWnd* top = chain.front().get();
    NQWnd* leaf = chain.back().get();
    for (NQWnd* stop : {&before, &after})
        stop->SetFlags(stop->m_flags | WF_FOCUSABLE);
    OnSmallStack([&] {
        EXPECT_EQ(FirstFocusable(top), &after);
        EXPECT_EQ(LastFocusable(top), &before);
        leaf->SetFlags(leaf->m_flags | WF_FOCUSABLE);
        EXPECT_EQ(FirstFocusable(top), leaf);
        EXPECT_EQ(LastFocusable(top), leaf);
        EXPECT_EQ(dialog.NextFocusable(&before, true), leaf);
        EXPECT_EQ(dialog.NextFocusable(&after, false), leaf);
    });
    while (!chain.empty())   // leaf first: each parent goes with no children left
        chain.pop_back();
}

TEST_F(GDialogTest, ADialogWithoutStopsTakesTheKeyAndKeepsTheFocus)
{
    Add("plain", &dlg, 0);
    TestWidget* other = Add("other", nullptr, 0);
    other->SetFocus();
    EXPECT_EQ(dlg.OnKey(InputCode::Tab, 1, 0), 1);
    EXPECT_EQ(Focus(), "other");
    EXPECT_EQ(dlg.NextFocusable(byName["plain"], true), byName["plain"]);
    EXPECT_EQ(dlg.NextFocusable(nullptr, false), nullptr);
}

// Groups: g1a g1b g1c | lbl (a static group start) | g2a g2b
TEST_F(GDialogTest, ArrowKeysMoveWithinGroupsAndSkipStaticWidgets)
{
    Add("g1a", &dlg, WF_GROUP);
    Add("g1b", &dlg, 0);
    Add("g1c", &dlg, 0);
    Add("lbl", &dlg, WF_GROUP, WK_LABEL);
    Add("g2a", &dlg, WF_GROUP);
    Add("g2b", &dlg, 0);
    struct {
        const char* from;   // "dlg": the dialog holds the focus
        int key;
        const char* to;
    } cases[] = {
        {"g1a", InputCode::RightArrow, "g1b"},
        {"g1c", InputCode::RightArrow, "g1a"},   // wraps inside the group
        {"g2b", InputCode::DownArrow, "g2a"},    // past the last child
        {"g1a", InputCode::LeftArrow, "g2b"},
        {"g1b", InputCode::UpArrow, "g1c"},      // the neighbour before is a group start
        {"g2a", InputCode::LeftArrow, "g2b"},    // the neighbour before is a static group start
        {"dlg", InputCode::RightArrow, "g1b"},   // from the first child
        {"dlg", InputCode::LeftArrow, "g2b"},    // from the last child
    };
    for (auto& c : cases) {
        if (std::string(c.from) == "dlg")
            dlg.SetFocus();
        else
            byName[c.from]->SetFocus();
        EXPECT_EQ(dlg.OnKey(c.key, 1, 0), 1) << c.from << " " << c.key;
        EXPECT_EQ(Focus(), c.to) << c.from << " " << c.key;
    }
}

TEST_F(GDialogTest, ArrowKeysStopBeforeAStaticWidgetAndClickToggleButtons)
{
    EXPECT_EQ(dlg.OnKey(InputCode::RightArrow, 1, 0), 1);  // no children: nothing to do
    TestWidget* x = Add("x", &dlg, 0);
    Add("txt", &dlg, 0, WK_TEXT);
    TestWidget* toggle = Add("toggle", &dlg, 0);
    toggle->props.buttonStyle = 0x200;
    x->SetFocus();
    dlg.OnKey(InputCode::RightArrow, 1, 0);
    EXPECT_EQ(Focus(), "x");
    log.Take();
    owner.Take();
    dlg.OnKey(InputCode::LeftArrow, 1, 0);  // wraps to the toggle
    EXPECT_EQ(Focus(), "toggle");
    EXPECT_EQ(log.Take(), (Strings{"dlg key 3868 1", "toggle selected 1", "x focuslost"}));
    EXPECT_EQ(owner.Take(), (Cmds{{toggle->id, CMD_CLICK, 0},
                                  {x->id, CMD_FOCUS, CMD_FOCUS_LOST},
                                  {toggle->id, CMD_FOCUS, CMD_FOCUS_GAINED}}));
    // A release is no arrow key.
    EXPECT_EQ(dlg.OnKey(InputCode::RightArrow, 0, 0), 0);
    EXPECT_EQ(Focus(), "toggle");
}

TEST_F(GDialogTest, HotKeysGoToTheFirstUsableWidgetOfTheirCode)
{
    dlg.At(0, 0, 100, 100);
    TestWidget* hidden = Add("hidden", &dlg, 0);
    TestWidget* shown = Add("shown", &dlg, 0);
    TestWidget* lower = Add("lower", &dlg, 0);
    TestWidget* upper = Add("upper", &dlg, 0);
    TestWidget* child = Add("child", &dlg, 0);
    hidden->Show(false);
    for (TestWidget* w : {hidden, shown, lower, upper, child})
        w->keyAnswer = 3;
    child->m_hotkey = 'z';
    dlg.AddHotKey('k', hidden);
    dlg.AddHotKey('k', shown);
    dlg.AddHotKey('a', lower);
    dlg.AddHotKey('B', upper);
    struct {
        int key, down;
        int answer;
        Strings events;
    } steps[] = {
        {'k', 1, 3, {"shown key 107 1"}},
        {'k', 0, 0, {}},                       // a release goes to the base behaviour
        {'a', 1, 3, {"lower key 97 1"}},
        {'A', 1, 3, {"lower key 65 1"}},       // no entry under 65: the lower case
        {'B', 1, 3, {"upper key 66 1"}},
        {'b', 1, 0, {}},                       // an entry under 66 serves only 66
        {'Z', 1, 3, {"child key 90 1"}},       // the base: the children's own hot keys
    };
    for (auto& s : steps) {
        EXPECT_EQ(dlg.OnKey(s.key, s.down, 0), s.answer) << s.key;
        s.events.insert(s.events.begin(), "dlg key " + std::to_string(s.key) + " " + std::to_string(s.down));
        EXPECT_EQ(log.Take(), s.events) << s.key;
    }
    dlg.RemoveHotKey(shown);
    EXPECT_EQ(dlg.OnKey('k', 1, 0), 0);
    EXPECT_EQ(dlg.m_hotkeys.size(), 3u);
}

// A widget that relays every key it gets to its parent, turning its own
// hot key into another key.
class Relay : public TestWidget {
public:
    using TestWidget::TestWidget;
    int OnKey(int key, int down, uint32_t mods) override
    {
        log->Add(name, "key %d %d", key, down);
        return m_parent->OnKey(key == 'r' ? 'j' : key, down, mods);
    }
};

// The dialog's hot-key map and its children's hot keys give a press to a
// widget once: a widget that passes its hot key back up does not get it
// again, whichever way it was found, while another key it passes on routes
// as usual.
TEST_F(GDialogTest, AHotKeyIsRoutedOncePerPress)
{
    dlg.At(0, 0, 100, 100);
    TestWidget* panel = Add("panel", &dlg, 0, WK_PLAIN);
    TestWidget* passer = Add("passer", panel, 0);  // no answer: passes keys up
    passer->m_hotkey = 'k';
    dlg.AddHotKey('k', passer);
    TestWidget* target = Add("target", &dlg, 0);
    target->keyAnswer = 4;
    target->m_hotkey = 'j';
    auto relay = std::make_unique<Relay>("relay", &log, &owner, &dlg);
    relay->m_hotkey = 'r';
    dlg.AddHotKey('r', relay.get());
    struct {
        int key;
        int answer;
        Strings events;
    } steps[] = {
        {'k', 0, {"dlg key 107 1", "passer key 107 1", "panel key 107 1", "dlg key 107 1"}},
        {'K', 0, {"dlg key 75 1", "passer key 75 1", "panel key 75 1", "dlg key 75 1"}},
        {'r', 4, {"dlg key 114 1", "relay key 114 1", "dlg key 106 1", "target key 106 1"}},
    };
    for (int press = 0; press < 2; ++press) {
        for (auto& s : steps) {
            EXPECT_EQ(dlg.OnKey(s.key, 1, 0), s.answer) << s.key;
            EXPECT_EQ(log.Take(), s.events) << s.key;
        }
    }
}

TEST_F(GDialogTest, ThePointerIsTrackedOverChildrenAndTheDialogItself)
{
    dlg.At(0, 0, 100, 100);
    TestWidget* button = Add("button", &dlg, 0)->At(10, 10, 20, 20);
    struct {
        bool headMouse;
        float x, y;
        Cmds commands;
        std::string focus;
    } steps[] = {
        // Over no child: the dialog is its own hovered child.
        {false, 50, 50, {{dlg.id, CMD_MOUSE_ENTER}}, "-"},
        {false, 15, 15, {{dlg.id, CMD_MOUSE_LEAVE}, {button->id, CMD_MOUSE_ENTER}}, "-"},
        // In head-mouse mode the focus follows the pointer.
        {true, 50, 50, {{button->id, CMD_MOUSE_LEAVE}, {dlg.id, CMD_MOUSE_ENTER}, {dlg.id, CMD_FOCUS, CMD_FOCUS_GAINED}},
         "dlg"},
        {true, 15, 15,
         {{dlg.id, CMD_MOUSE_LEAVE}, {button->id, CMD_MOUSE_ENTER}, {dlg.id, CMD_FOCUS, CMD_FOCUS_LOST},
          {button->id, CMD_FOCUS, CMD_FOCUS_GAINED}},
         "button"},
        // Off the dialog: nothing is hovered and the dialog takes the focus.
        {true, 500, 500,
         {{button->id, CMD_MOUSE_LEAVE}, {button->id, CMD_FOCUS, CMD_FOCUS_LOST}, {dlg.id, CMD_FOCUS, CMD_FOCUS_GAINED}},
         "dlg"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        HeadMouseMode = steps[i].headMouse;
        EXPECT_EQ(dlg.OnMouseMove(0, steps[i].x, steps[i].y), 1) << "step " << i;
        EXPECT_EQ(owner.Take(), steps[i].commands) << "step " << i;
        EXPECT_EQ(Focus(), steps[i].focus) << "step " << i;
    }
    EXPECT_EQ(dlg.m_hoveredchild, nullptr);
    log.Take();
    EXPECT_EQ(dlg.OnMouseButton(MB_LEFT | MB_DOWN, 0, 15, 15), 1);
    EXPECT_EQ(dlg.OnMouseButton(MB_LEFT | MB_DOWN, 0, 50, 50), 0);
    EXPECT_EQ(log.Take(), (Strings{"dlg button 9 0 15 15", "button button 9 0 15 15", "dlg button 9 0 50 50"}));
}

TEST_F(GDialogTest, ShowingAndHidingMoveTheFocusAndThePostList)
{
    GDialog parent(&owner, nullptr);
    dlg.SetSize(100, 100);
    parent.AddChild(&dlg);
    EXPECT_FALSE(dlg.m_flags & WF_SHOWN);  // created hidden
    EXPECT_EQ(dlg.m_kind, WK_DIALOG);
    parent.Show(true);
    TestWidget* button = Add("button", &dlg, 0);
    dlg.OnMouseMove(0, 5, 5);  // hidden: no hovered child
    dlg.Show(true);
    dlg.OnMouseMove(0, 5, 5);
    dlg.Show(false);
    owner.Take();
    log.Take();

    dlg.ShowDialog(true);
    EXPECT_TRUE(dlg.IsVisible());
    EXPECT_EQ(dlg.m_post, NQPOST_2D);
    EXPECT_EQ(dlg.m_posted, 1);
    EXPECT_EQ(dlg.m_hoveredchild, nullptr);
    EXPECT_EQ(log.Take(), (Strings{"dlg show"}));
    EXPECT_EQ(owner.Take(), (Cmds{{dlg.id, CMD_FOCUS, CMD_FOCUS_GAINED}, {button->id, CMD_MOUSE_LEAVE}}));

    dlg.HideDialog();
    EXPECT_FALSE(dlg.IsVisible());
    EXPECT_EQ(dlg.m_post, -1);
    EXPECT_EQ(dlg.m_posted, 0);
    EXPECT_EQ(log.Take(), (Strings{"dlg hide", "dlg focuslost"}));
    EXPECT_EQ(CmdTarget::focus, &parent);

    // A child's focus stays where it is; a disabled dialog takes none.
    dlg.ShowDialog(false);
    EXPECT_EQ(dlg.m_post, -1);
    button->SetFocus();
    dlg.HideDialog();
    EXPECT_EQ(CmdTarget::focus, button);
    dlg.Disable(true);
    dlg.ShowDialog(false);
    EXPECT_EQ(CmdTarget::focus, button);
    EXPECT_TRUE(dlg.IsVisible());
    parent.RemoveChild(&dlg);
}

TEST_F(GDialogTest, ShowingADialogHiddenBehindHideDialogsBackKeepsOnePostEntry)
{
    dlg.ShowDialog(true);
    dlg.Show(false);      // hidden directly, still on the post list
    dlg.ShowDialog(true);
    EXPECT_EQ(dlg.m_post, NQPOST_2D);
    EXPECT_EQ(dlg.m_posted, 1);
    dlg.HideDialog();
    EXPECT_EQ(dlg.m_post, -1);
}

class GDialogDrawTest : public GDialogTest {
protected:
    void SetUp() override
    {
        GDialogTest::SetUp();
        SetSupervisorHooks(&screen);
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        dlg.At(40, 40, 100, 100);
        Add("child", &dlg, 0)->At(50, 50, 10, 10);
    }
    void TearDown() override
    {
        NQGLHeadlessRecord()->destroy(gl);
        SetSupervisorHooks(nullptr);
        GDialogTest::TearDown();
    }
    // The driver calls of one Draw, and the widgets drawn.
    Strings Draw()
    {
        log.Take();
        NQGLHeadless_ClearTrace();
        dlg.Draw(gl);
        Strings calls = NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace);
        for (const std::string& line : log.Take())
            calls.push_back(line);
        return calls;
    }

    struct Screen : NQSupervisorHooks {
        int GetScreenWidth() override { return 800; }
        int GetScreenHeight() override { return 400; }
    } screen;
    NQGL* gl = nullptr;
};

TEST_F(GDialogDrawTest, TheDrawOffsetShiftsTheViewportOrTheStereoTransform)
{
    EXPECT_EQ(Draw(), (Strings{"dlg draw", "child draw"}));
    dlg.m_drawoffset[0] = 10;
    dlg.m_drawoffset[1] = -20;
    EXPECT_EQ(Draw(), (Strings{"GetViewport", "SetViewport 0.0125 -0.05 1 1", "SetViewport 0 0 1 1", "dlg draw",
                               "child draw"}));
    StereoMode = true;
    EXPECT_EQ(Draw(), (Strings{"PushMatrix", "Translate 10 -20 0", "PopMatrix", "dlg draw", "child draw"}));
    // The widgets and their hit tests do not move.
    EXPECT_TRUE(byName["child"]->HitTest(55, 55));
    EXPECT_FALSE(byName["child"]->HitTest(65, 55));
}

// A dialog whose hiding and hover changes run a test's hook (HIDE_CB and the
// hover callbacks of scripts in the game), which may delete the dialog.
class HookDialog : public TestDialog {
public:
    using TestDialog::TestDialog;
    void OnHide() override
    {
        TestDialog::OnHide();
        if (onHide)
            (*onHide)();
    }
    std::function<void()>* onHide = nullptr;   // kept by the test: the dialog may go
};

class LeaveHookWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
    void OnMouseLeave() override
    {
        TestWidget::OnMouseLeave();
        if (hook)
            (*hook)();
    }
    std::function<void()>* hook = nullptr;
};

TEST_F(GDialogTest, TheDialogMayBeDeletedWhileItHidesOrThePointerLeavesAChild)
{
    enum Kind { HIDE, LEAVE_CHILD };
    for (Kind kind : {HIDE, LEAVE_CHILD}) {
        SCOPED_TRACE(kind);
        auto* d = new HookDialog("gone", &log, &owner);
        d->At(0, 0, 100, 100);
        auto* child = new LeaveHookWidget("child", &log, &owner, d);
        child->At(10, 10, 20, 20);
        TestWidget* other = Add("other", d, 0)->At(50, 50, 20, 20);
        std::function<void()> drop = [&] {
            delete d;
            d = nullptr;
        };
        if (kind == HIDE) {
            d->SetFocus();
            d->onHide = &drop;
            d->HideDialog();
        } else {
            child->hook = &drop;
            d->OnMouseMove(0, 15, 15);
            d->OnMouseMove(0, 55, 55);
        }
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(CmdTarget::focus, nullptr);
        EXPECT_FALSE(NQWndManager::ismouseover(child));
        EXPECT_FALSE(NQWndManager::ismouseover(other));
        delete child;
        log.Take();
    }
}

}  // namespace

namespace {

// A window may name as its hovered child a widget that was never flagged as
// hovered (a dialog shown inside another): destroying that widget clears
// the window's record instead of ending the program.
TEST_F(GDialogTest, AHoveredChildWithoutTheFlagIsForgottenWhenDestroyed)
{
    NQWndManager::AddWindow(&dlg, true);
    auto inner = std::make_unique<TestDialog>("inner", &log, &owner, &dlg);
    dlg.m_hoveredchild = inner.get();
    ASSERT_FALSE(inner->m_hover);
    inner.reset();
    EXPECT_EQ(dlg.m_hoveredchild, nullptr);
    NQWndManager::RemoveWindow(&dlg);
}

}  // namespace
