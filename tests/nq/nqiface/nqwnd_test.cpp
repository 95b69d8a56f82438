// The widget base: tree, geometry and clipping, hit tests, properties,
// routing defaults, hover notifications and quad clipping.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/nqiface/nqwnd.h"
#include "wndtest.h"

namespace {

using NQWndTest = WndTest;

std::vector<NQWnd*> Children(NQWnd* w)
{
    std::vector<NQWnd*> out;
    for (NQWnd* c = w->m_firstchild; c; c = c->m_nextsibling)
        out.push_back(c);
    // The backward links must tell the same order.
    std::vector<NQWnd*> back;
    for (NQWnd* c = w->m_lastchild; c; c = c->m_prevsibling)
        back.insert(back.begin(), c);
    EXPECT_EQ(out, back);
    return out;
}

std::vector<float> Clip(const NQWnd& w) { return {w.m_clip, w.m_clip + 4}; }

TEST_F(NQWndTest, ConstructionShowsTheWidgetAndAppendsItToItsParent)
{
    NQWnd parent(&owner, nullptr);
    NQWnd a(&owner, &parent, WK_BUTTON);
    NQWnd b(nullptr, &parent);
    EXPECT_EQ(a.id, reinterpret_cast<uintptr_t>(static_cast<CmdTarget*>(&a)));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.owner, &owner);
    EXPECT_EQ(a.m_flags, WF_SHOWN);
    EXPECT_EQ(a.m_kind, WK_BUTTON);
    EXPECT_EQ(a.m_post, -1);
    EXPECT_EQ(Children(&parent), (std::vector<NQWnd*>{&a, &b}));
    EXPECT_EQ(a.Clone(), nullptr);
}

TEST_F(NQWndTest, ChildrenMoveBetweenParentsAndSurviveTheirParent)
{
    auto* p1 = new NQWnd(&owner, nullptr);
    NQWnd p2(&owner, nullptr);
    NQWnd a(&owner, p1), b(&owner, p1), c(&owner, p1);
    p1->AddChild(&a);  // already its child: stays first
    EXPECT_EQ(Children(p1), (std::vector<NQWnd*>{&a, &b, &c}));
    p2.AddChild(&b);
    EXPECT_EQ(Children(p1), (std::vector<NQWnd*>{&a, &c}));
    EXPECT_EQ(b.m_parent, &p2);
    p2.RemoveChild(&a);  // not its child: nothing
    EXPECT_EQ(a.m_parent, p1);
    {
        NQWnd d(&owner, p1);
        EXPECT_EQ(Children(p1), (std::vector<NQWnd*>{&a, &c, &d}));
    }
    EXPECT_EQ(Children(p1), (std::vector<NQWnd*>{&a, &c}));
    delete p1;
    EXPECT_EQ(a.m_parent, nullptr);
    EXPECT_EQ(c.m_parent, nullptr);
}

TEST_F(NQWndTest, MovingAParentMovesTheSubtreeAndRecomputesClips)
{
    NQWnd root(&owner, nullptr), mid(&owner, &root), leaf(&owner, &mid), outside(&owner, &root);
    root.SetSize(100, 100);
    mid.SetPosition(10, 10);
    mid.SetSize(50, 50);
    leaf.SetPosition(40, 40);
    leaf.SetSize(30, 30);       // sticks out of mid on the right and bottom
    outside.SetPosition(200, 0);
    outside.SetSize(10, 10);    // beyond the root

    root.SetPosition(5, 7);
    float x, y;
    leaf.GetPosition(&x, &y);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 47);
    EXPECT_EQ(Clip(root), (std::vector<float>{5, 7, 105, 107}));
    EXPECT_EQ(Clip(mid), (std::vector<float>{15, 17, 65, 67}));
    EXPECT_EQ(Clip(leaf), (std::vector<float>{45, 47, 65, 67}));
    EXPECT_GT(outside.m_clip[0], outside.m_clip[2]);
    EXPECT_FALSE(outside.HitTest(207, 10));

    // Shrinking the root cuts every descendant's clip.
    root.SetSize(20, 20);
    EXPECT_EQ(Clip(mid), (std::vector<float>{15, 17, 25, 27}));
    EXPECT_GT(leaf.m_clip[0], leaf.m_clip[2]);
}

TEST_F(NQWndTest, HitTestExcludesTheRectanglesFarEdgesButIncludesTheClips)
{
    NQWnd parent(&owner, nullptr), w(&owner, &parent);
    parent.SetSize(100, 100);
    w.SetPosition(10, 20);
    w.SetSize(30, 40);
    NQWnd clipped(&owner, &parent);
    clipped.SetPosition(80, 80);
    clipped.SetSize(40, 40);  // clip ends at 100, 100
    struct {
        NQWnd* w;
        float x, y;
        bool hit;
    } cases[] = {
        {&w, 10, 20, true},      {&w, 39.9f, 59.9f, true}, {&w, 40, 30, false},       {&w, 20, 60, false},
        {&w, 9.9f, 30, false},
        // The clip ends at 100: its edge is in, beyond it is out.
        {&clipped, 100, 100, true}, {&clipped, 100.5f, 90, false}, {&clipped, 90, 100.5f, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.w->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    // The clip's far edge counts: a clip narrower than the rectangle.
    w.m_clip[2] = 25;
    EXPECT_TRUE(w.HitTest(25, 30));
    EXPECT_FALSE(w.HitTest(25.5f, 30));
}

TEST_F(NQWndTest, AHiddenAncestorHidesTheSubtreeFromHitsAndDrawing)
{
    TestWidget root("root", &log, &owner, nullptr), mid("mid", &log, &owner, &root),
        leaf("leaf", &log, &owner, &mid);
    root.At(0, 0, 100, 100);
    mid.At(0, 0, 100, 100);
    leaf.At(0, 0, 100, 100);
    EXPECT_TRUE(leaf.HitTest(5, 5));
    root.Draw(nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"root draw", "mid draw", "leaf draw"}));
    mid.Show(false);
    EXPECT_TRUE(leaf.m_flags & WF_SHOWN);
    EXPECT_FALSE(leaf.HitTest(5, 5));
    EXPECT_EQ(root.ChildFromPoint(5, 5), &root);
    root.Draw(nullptr);
    leaf.Draw(nullptr);  // drawn directly: still hidden through mid
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"root draw", "leaf draw"}));
}

TEST_F(NQWndTest, ChildFromPointFindsTheTopmostEnabledWidget)
{
    NQWnd root(&owner, nullptr);
    root.SetSize(100, 100);
    NQWnd low(&owner, &root), high(&owner, &root), unit(&owner, &root), inner(&owner, &unit);
    for (NQWnd* w : {&low, &high, &unit, &inner})
        w->SetSize(50, 50);
    unit.SetPosition(60, 60);
    unit.SetSize(40, 40);
    inner.SetPosition(60, 60);
    inner.SetSize(10, 10);
    EXPECT_EQ(root.ChildFromPoint(10, 10), &high);   // the later sibling is on top
    high.Disable(true);
    EXPECT_EQ(root.ChildFromPoint(10, 10), &low);
    low.Disable(true);
    EXPECT_EQ(root.ChildFromPoint(10, 10), &root);
    EXPECT_EQ(root.ChildFromPoint(65, 65), &inner);
    unit.m_pointertarget = 1;                        // taken as one unit
    EXPECT_EQ(root.ChildFromPoint(65, 65), &unit);
    EXPECT_EQ(root.ChildFromPoint(150, 10), nullptr);
}

TEST_F(NQWndTest, BasePropertiesReadAndWriteOneValueAtATime)
{
    NQWnd parent(&owner, nullptr), w(&owner, &parent, WK_LIST);
    parent.SetSize(100, 100);
    w.SetPosition(3, 4);
    w.SetSize(30, 40);
    float v = 7;
    w.SetProperty(PROP_X, &v);
    v = 50;
    w.SetProperty(PROP_WIDTH, &v);
    int32_t key = 'q', flags = WF_SHOWN | WF_GROUP;
    w.SetProperty(PROP_HOTKEY, &key);
    w.SetProperty(PROP_FLAGS, &flags);
    w.SetProperty(PROP_TEXT, "ignored");

    struct {
        int code;
        int type;
        float f;
        int32_t i;
    } cases[] = {
        {PROP_X, PT_FLOAT, 7, 0},   {PROP_Y, PT_FLOAT, 4, 0},      {PROP_WIDTH, PT_FLOAT, 50, 0},
        {PROP_HEIGHT, PT_FLOAT, 40, 0}, {PROP_HOTKEY, PT_INT, 0, 'q'}, {PROP_FLAGS, PT_INT, 0, WF_SHOWN | WF_GROUP},
        {PROP_KIND, PT_INT, 0, WK_LIST}, {PROP_TEXT, PT_NONE, 0, 0},  {PROP_SCROLL_STATE, PT_NONE, 0, 0},
    };
    for (auto& c : cases) {
        union {
            float f;
            int32_t i;
        } out{};
        out.i = -99;
        EXPECT_EQ(w.GetProperty(c.code, &out), c.type) << c.code;
        if (c.type == PT_FLOAT)
            EXPECT_EQ(out.f, c.f) << c.code;
        else if (c.type == PT_INT)
            EXPECT_EQ(out.i, c.i) << c.code;
        else
            EXPECT_EQ(out.i, -99) << "nothing written for " << c.code;
    }
    EXPECT_EQ(w.m_clip[2], 57);  // the size change reached the clip
}

TEST_F(NQWndTest, ScrollStateAndPanAreAskedOfTheParent)
{
    TestWidget list("list", &log, &owner, nullptr);
    list.props.scrollState = 3;
    NQWnd row(&owner, &list), cell(&owner, &row), orphan(&owner, nullptr);
    int32_t out = -1;
    EXPECT_EQ(cell.GetProperty(PROP_SCROLL_STATE, &out), PT_INT);
    EXPECT_EQ(out, 3);
    out = -1;
    EXPECT_EQ(orphan.GetProperty(PROP_SCROLL_STATE, &out), PT_NONE);
    EXPECT_EQ(orphan.GetProperty(PROP_PAN, &out), PT_NONE);
    EXPECT_EQ(out, -1);
}

TEST_F(NQWndTest, ColourSettersConvertFromSRGB)
{
    struct Colours : NQWnd {
        using NQWnd::NQWnd;
        void SetProperty(int code, const void* value) override
        {
            const float* v = static_cast<const WndFloats*>(value)->values;
            got.push_back({static_cast<float>(code), v[0], v[1], v[2], v[3]});
        }
        std::vector<std::vector<float>> got;
    } w(&owner, nullptr);
    bool linear = GetLinearColourMode();
    SetLinearColourMode(true);
    const float srgb[4] = {0.5f, 0.02f, 1, 0.25f};
    float expect[4];
    SRGBToLinearColor(srgb, expect);
    w.SetForeColor(srgb);
    w.SetBackColor(srgb);
    w.SetHoverColor(srgb);
    SetLinearColourMode(linear);
    ASSERT_NE(expect[0], 0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.got[i], (std::vector<float>{static_cast<float>((int[]){PROP_FORECOLOR, PROP_BACKCOLOR,
                                                                          PROP_HOVER_COLOR}[i]),
                                                 expect[0], expect[1], expect[2], expect[3]}));
}

TEST_F(NQWndTest, UpCommandsClimbWithTheSendersIdAndOthersStop)
{
    RecordingOwner top;
    struct Catcher : NQWnd {
        Catcher(RecordingOwner* r) : NQWnd(nullptr, nullptr), r(r) {}
        void OnCommand(uint64_t id, int code, CmdArg a, CmdArg b) override { r->OnCommand(id, code, a, b); }
        RecordingOwner* r;
    } root(&top);
    NQWnd mid(&owner, &root), leaf(&owner, &mid);
    for (int code = CMD_LIST_ADD_ROW; code <= CMD_VIRTUAL_DEFAULT; ++code)
        leaf.OnCommand(12345, code, 7, 8);
    std::vector<Cmd> expected;
    for (int code : {139, 140, 141, 142, 143, 144, 169})
        expected.push_back({mid.id, code, 7, 8});
    EXPECT_EQ(top.commands, expected);
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(NQWndTest, KeyPressesReachAChildByItsHotKeyAndEverythingElseClimbs)
{
    TestWidget root("root", &log, &owner, nullptr), panel("panel", &log, &owner, &root);
    TestWidget hidden("hidden", &log, &owner, &panel), off("off", &log, &owner, &panel),
        ok("ok", &log, &owner, &panel);
    for (TestWidget* w : {&hidden, &off, &ok})
        w->m_hotkey = 'o';
    hidden.Show(false);
    off.Disable(true);
    root.keyAnswer = 0;
    ok.keyAnswer = 5;
    struct {
        int key, down;
        int answer;
        std::vector<std::string> events;
    } steps[] = {
        // Upper case finds the lower-case hot key of the first usable child.
        {'O', 1, 5, {"panel key 79 1", "ok key 79 1"}},
        {'o', 1, 5, {"panel key 111 1", "ok key 111 1"}},
        // A release never reaches a child through its hot key.
        {'o', 0, 0, {"panel key 111 0", "root key 111 0"}},
        {'x', 1, 0, {"panel key 120 1", "root key 120 1"}},
    };
    for (auto& s : steps) {
        EXPECT_EQ(panel.OnKey(s.key, s.down, 0), s.answer) << s.key;
        EXPECT_EQ(log.Take(), s.events) << s.key;
    }
    NQWnd orphan(&owner, nullptr);
    EXPECT_EQ(orphan.OnKey('a', 1, 0), 0);
    EXPECT_EQ(orphan.OnChar('a', 0), 0);
}

// A widget that passes its own hot key on to its parent does not get it back:
// a hot key reaches a widget once per press, and the press climbs on.
TEST_F(NQWndTest, AHotKeyPassedBackUpIsNotRoutedAgain)
{
    TestWidget root("root", &log, &owner, nullptr), panel("panel", &log, &owner, &root);
    TestWidget passer("passer", &log, &owner, &panel);
    passer.m_hotkey = 'p';  // no answer of its own: the base passes the key up
    root.keyAnswer = 0;
    for (int press = 0; press < 2; ++press) {
        EXPECT_EQ(panel.OnKey('P', 1, 0), 0);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"panel key 80 1", "passer key 80 1", "panel key 80 1",
                                                        "root key 80 1"}));
    }
}

TEST_F(NQWndTest, MouseLeaveIsSentOnlyAfterAnEnter)
{
    NQWnd w(&owner, nullptr);
    w.OnMouseLeave();
    EXPECT_TRUE(owner.Take().empty());
    w.OnMouseEnter();
    EXPECT_EQ(w.m_hover, 1);
    w.OnMouseLeave();
    w.OnMouseLeave();
    EXPECT_EQ(w.m_hover, 0);
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{{w.id, CMD_MOUSE_ENTER}, {w.id, CMD_MOUSE_LEAVE}}));
}

TEST_F(NQWndTest, DestroyingTheHoveredWidgetClearsTheHover)
{
    TestDialog dlg("dlg", &log, &owner);
    dlg.At(0, 0, 100, 100);
    NQWndManager::AddWindow(&dlg, true);
    auto* button = (new TestWidget("button", &log, &owner, &dlg))->At(10, 10, 20, 20);
    NQWndManager::MouseMove(0, 15, 15);
    ASSERT_EQ(dlg.m_hoveredchild, button);
    uint64_t id = button->id;
    owner.Take();
    delete button;
    EXPECT_EQ(dlg.m_hoveredchild, nullptr);
    EXPECT_EQ(owner.Take(), (std::vector<Cmd>{{id, CMD_MOUSE_LEAVE}}));
    NQWndManager::RemoveWindow(&dlg);
}

// ---------------------------------------------------------------------------
// Quad clipping

struct Quad {
    float pos[4][3];
    float st[4][2];
};

Quad Clipped(const float* rect, const float* tex, const float* clip, int orientation, bool fan = false)
{
    Quad q;
    for (auto& p : q.pos)
        p[2] = 9;  // the caller's depth must survive
    if (fan)
        ClipQuadFan(rect, tex, clip, q.pos, q.st);
    else
        ClipQuad(rect, tex, clip, orientation, q.pos, q.st);
    return q;
}

std::vector<float> Positions(const Quad& q)
{
    std::vector<float> out;
    for (auto& p : q.pos)
        out.insert(out.end(), p, p + 3);
    return out;
}

std::vector<float> TexCoords(const Quad& q)
{
    std::vector<float> out;
    for (auto& t : q.st)
        out.insert(out.end(), t, t + 2);
    return out;
}

TEST(ClipQuadTest, AContainedQuadOnlyArrangesTheTextureByOrientation)
{
    const float rect[4] = {10, 20, 30, 60}, tex[4] = {0.1f, 0.2f, 0.3f, 0.4f}, clip[4] = {0, 0, 100, 100};
    const float s0 = 0.1f, t0 = 0.2f, s1 = 0.3f, t1 = 0.4f;
    struct {
        int orientation;
        std::vector<float> st;  // strip order
    } cases[] = {
        {0, {s0, t0, s1, t0, s0, t1, s1, t1}},
        {1, {s1, t0, s0, t0, s1, t1, s0, t1}},
        {2, {s0, t1, s0, t0, s1, t1, s1, t0}},
        {3, {s1, t1, s0, t1, s1, t0, s0, t0}},
        {4, {s1, t0, s1, t1, s0, t0, s0, t1}},
    };
    for (auto& c : cases) {
        Quad q = Clipped(rect, tex, clip, c.orientation);
        EXPECT_EQ(Positions(q), (std::vector<float>{10, 20, 9, 30, 20, 9, 10, 60, 9, 30, 60, 9})) << c.orientation;
        EXPECT_EQ(TexCoords(q), c.st) << c.orientation;
    }
}

TEST(ClipQuadTest, ClippedEdgesMoveTheirTextureValuesProportionally)
{
    const float tex[4] = {0, 0, 1, 1};
    struct {
        float rect[4], clip[4];
        std::vector<float> pos;  // x, y of the four vertices
        std::vector<float> st;
    } cases[] = {
        // Half outside to the left: the left value moves by half the width.
        {{-10, 0, 10, 10}, {0, 0, 100, 100}, {0, 0, 10, 0, 0, 10, 10, 10}, {0.5f, 0, 1, 0, 0.5f, 1, 1, 1}},
        // A quarter cut at the right and half at the bottom.
        {{0, 0, 40, 10}, {0, 0, 30, 5}, {0, 0, 30, 0, 0, 5, 30, 5}, {0, 0, 0.75f, 0, 0, 0.5f, 0.75f, 0.5f}},
        // Both sides cut: each fraction uses the unclipped edges.
        {{0, 0, 100, 10}, {25, -5, 75, 50}, {25, 0, 75, 0, 25, 10, 75, 10}, {0.25f, 0, 0.75f, 0, 0.25f, 1, 0.75f, 1}},
        // Clipped away entirely: the empty result is not dropped.
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {20, 0, 10, 0, 20, 10, 10, 10}, {2, 0, 1, 0, 2, 1, 1, 1}},
        // A zero-width quad cut at the right takes its left value there.
        {{5, 0, 5, 10}, {0, 0, 4, 10}, {5, 0, 4, 0, 5, 10, 4, 10}, {0, 0, 0, 0, 0, 1, 0, 1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Quad q = Clipped(cases[i].rect, tex, cases[i].clip, 0);
        std::vector<float> xy;
        for (auto& p : q.pos) {
            xy.push_back(p[0]);
            xy.push_back(p[1]);
            EXPECT_EQ(p[2], 9);
        }
        EXPECT_EQ(xy, cases[i].pos) << "case " << i;
        EXPECT_EQ(TexCoords(q), cases[i].st) << "case " << i;
    }
}

TEST(ClipQuadTest, TurnedQuadsClipTheValuesThatRunAlongTheScreenAxis)
{
    // Turned 90 degrees: t runs along x from t1 to t0; the left half is cut.
    const float rect[4] = {-10, 0, 10, 10}, tex[4] = {0, 0, 1, 1}, clip[4] = {0, 0, 100, 100};
    Quad q = Clipped(rect, tex, clip, 2);
    EXPECT_EQ(TexCoords(q), (std::vector<float>{0, 0.5f, 0, 0, 1, 0.5f, 1, 0}));
}

TEST(ClipQuadTest, FanOrderGoesRoundTheQuad)
{
    const float rect[4] = {-10, 0, 10, 10}, tex[4] = {0, 0, 1, 1}, clip[4] = {0, 0, 100, 5};
    Quad q = Clipped(rect, tex, clip, 0, true);
    EXPECT_EQ(Positions(q), (std::vector<float>{0, 0, 9, 10, 0, 9, 10, 5, 9, 0, 5, 9}));
    EXPECT_EQ(TexCoords(q), (std::vector<float>{0.5f, 0, 1, 0, 1, 0.5f, 0.5f, 0.5f}));
}

// A widget whose drawing ends with a test's hook (a canvas's ACTION script
// in the game), which may delete widgets.
class DrawHookWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
    void Draw(NQGL* gl) override
    {
        TestWidget::Draw(gl);
        if (hook)
            (*hook)();
    }
    std::function<void()>* hook = nullptr;   // kept by the test: the widget may go
};

TEST_F(NQWndTest, AChildsDrawingMayDeleteWidgetsOfTheWalk)
{
    enum Doomed { ITSELF, NEXT_SIBLING, ITSELF_AND_NEXT, PARENT };
    const struct {
        Doomed doomed;
        std::vector<std::string> drawn;
    } cases[] = {
        {ITSELF, {"a draw", "b draw", "c draw"}},
        {NEXT_SIBLING, {"a draw", "c draw"}},
        {ITSELF_AND_NEXT, {"a draw"}},   // the walk lost its place: the rest waits for the next frame
        {PARENT, {"a draw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doomed);
        auto* parent = new NQWnd(&owner, nullptr);
        auto* a = new DrawHookWidget("a", &log, &owner, parent);
        NQWnd* b = new TestWidget("b", &log, &owner, parent);
        NQWnd* cw = new TestWidget("c", &log, &owner, parent);
        std::function<void()> hook = [&] {
            if (c.doomed == NEXT_SIBLING || c.doomed == ITSELF_AND_NEXT) {
                delete b;
                b = nullptr;
            }
            if (c.doomed == ITSELF || c.doomed == ITSELF_AND_NEXT) {
                delete a;
                a = nullptr;
            }
            if (c.doomed == PARENT) {
                delete parent;
                parent = nullptr;
            }
        };
        a->hook = &hook;
        log.Take();
        parent->Draw(nullptr);
        EXPECT_EQ(log.Take(), c.drawn);
        delete parent;
        delete a;
        delete b;
        delete cw;
    }
}

// A widget whose move ends with a test's hook (a multiline tells its owner
// where its text ends when it moves, and the owner runs a script), which may
// delete widgets.
class MoveHookWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
    void SetPosition(float x, float y) override
    {
        TestWidget::SetPosition(x, y);
        if (hook)
            (*hook)();
    }
    std::function<void()>* hook = nullptr;   // kept by the test: the widget may go
};

// A move passes down one call per level near the top of a tree and through
// a list of its own further down: both go on soundly when a child's move
// deletes itself, the sibling after it or their parent, and the children
// still there move.
TEST_F(NQWndTest, AChildsMoveMayDeleteWidgetsOfTheWalk)
{
    enum Doomed { ITSELF, NEXT_SIBLING, PARENT };
    for (int depth : {0, 100}) {
        for (Doomed doomed : {ITSELF, NEXT_SIBLING, PARENT}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " doomed " << doomed);
            // The root, the levels below it, and the parent of a, b, c last.
            std::vector<NQWnd*> chain{new NQWnd(&owner, nullptr)};
            for (int level = 0; level < depth; ++level)
                chain.push_back(new NQWnd(&owner, chain.back()));
            NQWnd* root = chain.front();
            auto* a = new MoveHookWidget("a", &log, &owner, chain.back());
            NQWnd* b = new TestWidget("b", &log, &owner, chain.back());
            NQWnd* c = new TestWidget("c", &log, &owner, chain.back());
            std::function<void()> hook = [&] {
                if (doomed == ITSELF) {
                    delete a;
                    a = nullptr;
                } else if (doomed == NEXT_SIBLING) {
                    delete b;
                    b = nullptr;
                } else {
                    delete chain.back();
                    chain.pop_back();
                }
            };
            a->hook = &hook;
            root->SetPosition(10, 20);
            if (doomed != PARENT) {
                EXPECT_FLOAT_EQ(c->m_pos[0], 10);
                EXPECT_FLOAT_EQ(c->m_pos[1], 20);
            }
            if (a)
                a->hook = nullptr;
            delete a;
            delete b;
            delete c;
            for (auto level = chain.rbegin(); level != chain.rend(); ++level)
                delete *level;
        }
    }
}

}  // namespace
