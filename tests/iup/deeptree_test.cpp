// Walks over element trees 100,000 deep, each run on a thread with a small
// stack, where a walk that took one call per level would overflow: the
// layout passes with the widget walk, mapping, FONT handed down, VISIBLE
// over a subtree, a radio's VALUE and ACTIVE, clearing widgets, and showing
// chains of tabs, split boxes, frames and submenus. Chains
// without FONT or VISIBLE of their own also check that a walk does not
// climb the whole chain for each element (that would take hours at this
// depth); and the answers a walk notes for inherited values follow every
// change made in the middle of it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/qdmenu.h"
#include "iuptest.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwnd.h"

namespace {

constexpr int kDepth = 100000;

using DeepTreeTest = IupTest;

// The container kinds a chain cycles through.
Ihandle* Container(int level)
{
    switch (level % 3) {
    case 0: return IupVbox(nullptr);
    case 1: return IupHbox(nullptr);
    default: return IupZbox(nullptr);
    }
}

// A chain of boxes kDepth deep without FONTs of their own, under `top`.
Ihandle* AppendChain(Ihandle* top, std::vector<Ihandle*>* boxes)
{
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* next = Container(level);
        IupAppend(e, next);
        boxes->push_back(next);
        e = next;
    }
    return e;
}

// Where a chain's FONT is given: on every element, on the dialog only (each
// element's lookup would climb to the top), or nowhere.
enum class FontAt { Everywhere, Dialog, Nowhere };

// A dialog over a chain of containers kDepth deep with a 40 x 20 label at
// the bottom. Every 997th vbox or hbox has MARGIN 1x2 and every 10,000th
// level is a frame (its insets while unmapped: 18 left, 12 top, 8 right, 8
// bottom). Gives the label, its expected position and the dialog's
// expected natural size, which do not depend on the font.
struct LaidOutChain {
    Ihandle* dialog;
    Ihandle* leaf;
    int x = 0, y = 0, width = 40, height = 20;
};

LaidOutChain BuildLaidOutChain(FontAt fonts)
{
    LaidOutChain chain;
    Ihandle* top = Container(0);
    chain.dialog = IupDialog(top);
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* next = level % 10000 == 0 ? IupFrame(nullptr) : Container(level);
        if (fonts == FontAt::Everywhere)
            IupSetAttribute(next, "FONT", "12");
        if (iupIsType(next, IUP_TYPE_FRAME)) {
            chain.x += 18, chain.y += 12, chain.width += 26, chain.height += 20;
        } else if (level % 997 == 0 && !iupIsType(next, IUP_TYPE_ZBOX)) {
            IupSetAttribute(next, "MARGIN", "1x2");
            chain.x += 1, chain.y += 2, chain.width += 2, chain.height += 4;
        }
        IupAppend(e, next);
        e = next;
    }
    chain.leaf = IupLabel("");
    IupSetAttribute(chain.leaf, "RASTERSIZE", "40x20");
    IupAppend(e, chain.leaf);
    if (fonts == FontAt::Everywhere) {
        IupSetAttribute(chain.leaf, "FONT", "12");
        IupSetAttribute(top, "FONT", "12");
    }
    if (fonts != FontAt::Nowhere)
        IupSetAttribute(chain.dialog, "FONT", "12");
    return chain;
}

TEST_F(DeepTreeTest, LayoutPassesAndWidgetWalkTakeAnyDepth)
{
    for (FontAt fonts : {FontAt::Everywhere, FontAt::Dialog, FontAt::Nowhere}) {
        SCOPED_TRACE(static_cast<int>(fonts));
        LaidOutChain chain = BuildLaidOutChain(fonts);
        OnSmallStack([&] {
            qdRelayout(chain.dialog);
            qdUpdateWidgets(chain.dialog);
        });
        EXPECT_EQ(chain.dialog->naturalwidth, chain.width);
        EXPECT_EQ(chain.dialog->naturalheight, chain.height);
        EXPECT_EQ(chain.leaf->currentwidth, 40);
        EXPECT_EQ(chain.leaf->currentheight, 20);
        EXPECT_EQ(chain.leaf->posx, chain.x);
        EXPECT_EQ(chain.leaf->posy, chain.y);
        OnSmallStack([&] { IupDestroy(chain.dialog); });
    }
}

// A label at the bottom of a chain without FONTs is measured with the
// nearest FONT above it, as the same label is right under that FONT: the
// dialog's, or one given half way down.
TEST_F(DeepTreeTest, DeepLabelMeasuresWithTheFontAboveIt)
{
    struct Case {
        const char* dialogFont;
        const char* halfWayFont;
        const char* expectedFont;
    };
    const Case cases[] = {{"24", nullptr, "24"}, {"24", "9", "9"}, {nullptr, "30", "30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedFont);
        Ihandle* alone = IupLabel("Deep text");
        Ihandle* shallow = IupDialog(IupVbox(alone, nullptr));
        IupSetAttribute(shallow, "FONT", c.expectedFont);
        qdRelayout(shallow);

        Ihandle* top = IupVbox(nullptr);
        Ihandle* dialog = IupDialog(top);
        IupSetAttribute(dialog, "FONT", c.dialogFont);
        std::vector<Ihandle*> boxes;
        Ihandle* bottom = AppendChain(top, &boxes);
        IupSetAttribute(boxes[kDepth / 2], "FONT", c.halfWayFont);
        Ihandle* leaf = IupLabel("Deep text");
        IupAppend(bottom, leaf);
        OnSmallStack([&] { qdRelayout(dialog); });
        EXPECT_GT(alone->naturalwidth, 0);
        EXPECT_EQ(leaf->naturalwidth, alone->naturalwidth);
        EXPECT_EQ(leaf->naturalheight, alone->naturalheight);
        EXPECT_EQ(dialog->naturalwidth, alone->naturalwidth);
        OnSmallStack([&] { IupDestroy(dialog); });
        IupDestroy(shallow);
    }
}

// A chain of zboxes kDepth deep under a vbox, each zbox holding a fill of
// RASTERSIZE 5 beside the next zbox, with an hbox half way down: a fill
// takes its size along its nearest hbox or vbox, however far above.
TEST_F(DeepTreeTest, FillsFindTheirNearestBoxAtAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    Ihandle* dialog = IupDialog(top);
    std::vector<Ihandle*> fills;
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* fill = IupFill();
        IupSetAttribute(fill, "RASTERSIZE", "5");
        Ihandle* next = level == kDepth / 2 ? IupHbox(nullptr) : IupZbox(nullptr);
        IupAppend(e, fill);
        IupAppend(e, next);
        fills.push_back(fill);
        e = next;
    }
    OnSmallStack([&] { qdRelayout(dialog); });
    struct Expected {
        Ihandle* fill;
        int width, height;
    };
    const Expected expected[] = {{fills.front(), 0, 5},
                                 {fills[kDepth / 2 - 1], 0, 5},
                                 {fills[kDepth / 2], 5, 0},
                                 {fills.back(), 5, 0}};
    for (const Expected& x : expected) {
        EXPECT_EQ(x.fill->naturalwidth, x.width);
        EXPECT_EQ(x.fill->naturalheight, x.height);
    }
    OnSmallStack([&] { IupDestroy(dialog); });
}

// The whole road of a dialog shown for the first time: mapping, layout,
// the widgets placed and VISIBLE over every element; with FONT and VISIBLE
// on every element, and with neither anywhere.
TEST_F(DeepTreeTest, ShowingADeepDialogTakesAnyDepth)
{
    for (const char* own : {"FONT=12, VISIBLE=YES", ""}) {
        SCOPED_TRACE(own);
        // Boxes only: a zbox maps only with a named layer to show.
        Ihandle* top = IupVbox(nullptr);
        Ihandle* dialog = IupDialog(top);
        Ihandle* e = top;
        for (int level = 1; level < kDepth; ++level) {
            Ihandle* next = level % 2 ? IupHbox(nullptr) : IupVbox(nullptr);
            IupSetAttributes(next, own);
            IupAppend(e, next);
            e = next;
        }
        Ihandle* leaf = IupLabel("leaf");
        IupSetAttributes(leaf, "RASTERSIZE=40x20");
        IupSetAttributes(leaf, own);
        IupAppend(e, leaf);
        IupSetAttributes(top, own);
        OnSmallStack([&] { IupShow(dialog); });
        ASSERT_NE(leaf->handle, nullptr);
        EXPECT_TRUE(static_cast<NQWnd*>(leaf->handle)->IsVisible());
        EXPECT_EQ(dialog->naturalwidth, 40);
        EXPECT_EQ(dialog->naturalheight, 20);
        OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "NO"); });
        EXPECT_FALSE(static_cast<NQWnd*>(leaf->handle)->IsVisible());
        OnSmallStack([&] { IupDestroy(dialog); });
    }
}

// A dialog over a chain of boxes kDepth deep, each box holding a label
// beside the next box: mapping gives every label a widget with the FONT and
// VISIBLE of the nearest element above it that has them, the dialog's FONT
// or those of a box half way down.
TEST_F(DeepTreeTest, MappingALabelOnEveryLevelTakesAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    Ihandle* dialog = IupDialog(top);
    IupSetAttribute(dialog, "FONT", "9");
    std::vector<Ihandle*> labels;
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        Ihandle* label = IupLabel("x");
        Ihandle* next = level % 2 ? IupHbox(nullptr) : IupVbox(nullptr);
        IupAppend(e, label);
        IupAppend(e, next);
        labels.push_back(label);
        if (level == kDepth / 2)
            IupSetAttributes(next, "FONT=14, VISIBLE=NO");
        e = next;
    }
    OnSmallStack([&] { IupMap(dialog); });
    struct Expected {
        Ihandle* label;
        bool shown;
        float fontsize;
    };
    const Expected expected[] = {{labels.front(), true, 9},
                                 {labels[kDepth / 2 - 1], true, 9},
                                 {labels[kDepth / 2], false, 14},
                                 {labels.back(), false, 14}};
    for (const Expected& x : expected) {
        auto* widget = dynamic_cast<NQLabel*>(static_cast<NQWnd*>(x.label->handle));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ((widget->m_flags & WF_SHOWN) != 0, x.shown);
        EXPECT_EQ(widget->m_fontsize, x.fontsize);
    }
    OnSmallStack([&] { IupDestroy(dialog); });
}

TEST_F(DeepTreeTest, FontGoesDownAnyDepth)
{
    Ihandle* top = IupVbox(nullptr);
    std::vector<Ihandle*> boxes;
    Ihandle* bottom = AppendChain(top, &boxes);
    Ihandle* leaf = IupLabel("x");
    IupAppend(bottom, leaf);
    OnSmallStack([&] { IupSetAttribute(top, "FONT", "14"); });
    EXPECT_STREQ(IupGetAttribute(leaf, "FONT"), "14");
    EXPECT_EQ(iupGetOwnEnv(leaf, "FONT"), nullptr);
    OnSmallStack([&] { IupDestroy(top); });
}

// A shown dialog whose top box holds a chain of boxes kDepth deep. The
// chain is appended after showing, each box given the widget it shares with
// its parent as the mapping gives it, so the chain needs no mapping walk.
// The dialog goes when the chain does.
struct ShownChain {
    Ihandle* top = IupVbox(nullptr);
    Ihandle* dialog = IupDialog(top);
    std::vector<Ihandle*> boxes;

    ShownChain()
    {
        IupShow(dialog);
        AppendChain(top, &boxes);
        for (Ihandle* box : boxes)
            iupSetNativeHandle(box, top->handle);
    }
    ~ShownChain()
    {
        for (Ihandle* box : boxes)
            iupSetNativeHandle(box, nullptr);
        OnSmallStack([this] { IupDestroy(dialog); });
    }
};

TEST_F(DeepTreeTest, VisibleGoesOverAnyDepth)
{
    ShownChain chain;
    ASSERT_NE(chain.top->handle, nullptr);
    Ihandle* top = chain.top;
    const std::vector<Ihandle*>& boxes = chain.boxes;
    // One box half way down keeps itself hidden when the chain is shown.
    Ihandle* ownNo = boxes[kDepth / 2];
    iupSetEnv(ownNo, "VISIBLE", "NO");

    OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "NO"); });
    for (Ihandle* box : {boxes.front(), ownNo, boxes.back()})
        EXPECT_STREQ(iupGetOwnEnv(box, "DRV_VISIBLE"), "NO");
    OnSmallStack([&] { IupSetAttribute(top, "VISIBLE", "YES"); });
    EXPECT_STREQ(iupGetOwnEnv(top, "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(boxes.front(), "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(boxes[kDepth / 2 - 2], "DRV_VISIBLE"), "YES");
    EXPECT_STREQ(iupGetOwnEnv(ownNo, "DRV_VISIBLE"), "NO");
    EXPECT_STREQ(iupGetOwnEnv(boxes.back(), "DRV_VISIBLE"), "NO");

}

// VISIBLE set to YES on the deepest box of a shown chain without VISIBLEs
// of their own: it shows unless a box above it is hidden, by its own
// VISIBLE or by the driver.
TEST_F(DeepTreeTest, ShowingTheDeepestBoxLooksAtEveryAncestor)
{
    ShownChain chain;
    ASSERT_NE(chain.top->handle, nullptr);
    const std::vector<Ihandle*>& boxes = chain.boxes;
    Ihandle* middle = boxes[kDepth / 2];
    Ihandle* deepest = boxes.back();
    struct Case {
        const char* middleVisible;
        const char* middleShown;
        const char* expected;
    };
    const Case cases[] = {{nullptr, nullptr, "YES"}, {"NO", nullptr, "NO"}, {nullptr, "NO", "NO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.middleVisible ? c.middleVisible : "-") + " " + (c.middleShown ? c.middleShown : "-"));
        iupSetEnv(middle, "VISIBLE", c.middleVisible);
        iupSetEnv(middle, "DRV_VISIBLE", c.middleShown);
        OnSmallStack([&] { IupSetAttribute(deepest, "VISIBLE", "NO"); });
        EXPECT_STREQ(iupGetOwnEnv(deepest, "DRV_VISIBLE"), "NO");
        OnSmallStack([&] { IupSetAttribute(deepest, "VISIBLE", "YES"); });
        EXPECT_STREQ(iupGetOwnEnv(deepest, "DRV_VISIBLE"), c.expected);
    }
}

// A chain of 100 vboxes under `top`; gives the lowest.
Ihandle* ShortChain(Ihandle* top)
{
    for (int level = 0; level < 100; ++level) {
        Ihandle* next = IupVbox(nullptr);
        IupAppend(top, next);
        top = next;
    }
    return top;
}

// Answers noted for inherited names while a walk is on follow what changes
// in the middle of it (as a script run from the walk may change it): a
// FONT set or removed on the element itself or above it, through each
// setter, an element moved under another parent, and one freed and made
// again. Names are told apart by case, as the tables tell them. Chains of
// 100 boxes lie between the root and the middle and between the middle and
// the leaf, so the leaf's lookup climbs far. Each case reads the leaf's
// value (noting the answers of the whole chain), makes its change and reads
// again.
TEST_F(DeepTreeTest, NotedInheritedAnswersFollowChanges)
{
    struct Tree {
        Ihandle *root, *middle, *leaf, *other;
    };
    struct Case {
        const char* name;
        const char* read;
        void (*change)(Tree& t);
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"nothing", "FONT", [](Tree&) {}, "10", "10"},
        {"middle set", "FONT", [](Tree& t) { IupSetAttribute(t.middle, "FONT", "11"); }, "10", "11"},
        {"root set", "FONT", [](Tree& t) { IupStoreAttribute(t.root, "FONT", "12"); }, "10", "12"},
        {"root set by pairs", "FONT", [](Tree& t) { IupSetAttributes(t.root, "FONT=13"); }, "10", "13"},
        {"root set in its table", "FONT", [](Tree& t) { iupStoreEnv(t.root, "FONT", "14"); }, "10", "14"},
        {"root set in lower case", "FONT", [](Tree& t) { iupStoreEnv(t.root, "font", "14"); }, "10", "10"},
        {"lower case read", "font", [](Tree& t) { iupStoreEnv(t.root, "font", "14"); }, "(null)", "14"},
        {"root removed", "FONT", [](Tree& t) { IupSetAttribute(t.root, "FONT", nullptr); }, "10", "(null)"},
        {"leaf set", "FONT", [](Tree& t) { iupSetEnv(t.leaf, "FONT", "15"); }, "10", "15"},
        {"middle moved", "FONT", [](Tree& t) { IupDetach(t.middle); IupAppend(t.other, t.middle); }, "10", "20"},
        {"middle detached", "FONT", [](Tree& t) { IupDetach(t.middle); }, "10", "(null)"},
        {"leaf made again", "FONT", [](Tree& t) { IupDestroy(t.leaf); t.leaf = IupLabel("again"); }, "10", "(null)"},
        {"visible set", "VISIBLE", [](Tree& t) { iupSetEnv(t.middle, "VISIBLE", "YES"); }, "NO", "YES"},
    };
    auto text = [](const char* v) { return std::string(v ? v : "(null)"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        t.leaf = IupLabel("leaf");
        t.middle = IupHbox(nullptr);
        t.root = IupVbox(nullptr);
        t.other = IupVbox(nullptr);
        IupAppend(ShortChain(t.root), t.middle);
        IupAppend(ShortChain(t.middle), t.leaf);
        iupSetEnv(t.root, "FONT", "10");
        iupSetEnv(t.root, "VISIBLE", "NO");
        iupSetEnv(t.other, "FONT", "20");
        std::string before, after;
        {
            IupInheritedScope walk;
            before = text(iupGetEnv(t.leaf, c.read));
            c.change(t);
            after = text(iupGetEnv(t.leaf, c.read));
        }
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(text(iupGetEnv(t.leaf, c.read)), after);
        std::vector<Ihandle*> roots;
        for (Ihandle* e : {t.root, t.other, t.middle, t.leaf})
            if (!e->parent)
                roots.push_back(e);
        for (Ihandle* e : roots)
            IupDestroy(e);
    }
}

// Dialogs nested as first children and menus holding a dialog beside an
// item, alternating kDepth deep: clearing the widget of the top one clears
// every element's down the chain (the items' too).
TEST_F(DeepTreeTest, ClearingWidgetsTakesAnyDepth)
{
    static int widget;  // any non-null address stands for a widget here
    std::vector<Ihandle*> all;
    Ihandle* top = IupDialog(nullptr);
    all.push_back(top);
    Ihandle* e = top;
    for (int level = 1; level < kDepth; ++level) {
        bool menu = level % 2 == 1;
        Ihandle* next = menu ? IupMenu(nullptr) : IupDialog(nullptr);
        IupAppend(e, next);
        all.push_back(next);
        if (menu) {
            Ihandle* item = IupItem("item", nullptr);
            IupAppend(next, item);
            all.push_back(item);
        }
        e = next;
    }
    for (Ihandle* element : all)
        iupSetNativeHandle(element, &widget);
    OnSmallStack([&] { qdClearWidget(top); });
    size_t cleared = 0;
    for (Ihandle* element : all)
        cleared += element->handle == nullptr;
    EXPECT_EQ(cleared, all.size());
    // Newest first, so each element goes without children: a destroy
    // unmaps a subtree one element at a time, clearing below each again.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        IupDestroy(*it);
}

// A shown radio over a chain of boxes kDepth deep with a toggle at the
// bottom and one beside the chain's top. The chain is appended after
// showing, each box given the widget it shares with its parent as the
// mapping gives it, and the deep toggle mapped on its own.
struct DeepRadio {
    Ihandle *dialog, *radio, *near, *deep;
    std::vector<Ihandle*> boxes;

    void Build()
    {
        Ihandle* top = IupVbox(nullptr);
        near = IupToggle("near", nullptr);
        radio = IupRadio(IupVbox(top, near, nullptr));
        dialog = IupDialog(radio);
        IupShow(dialog);
        ASSERT_NE(top->handle, nullptr);
        Ihandle* bottom = AppendChain(top, &boxes);
        for (Ihandle* box : boxes)
            iupSetNativeHandle(box, top->handle);
        deep = IupToggle("deep", nullptr);
        IupAppend(bottom, deep);
        IupMap(deep);
        ASSERT_NE(deep->handle, nullptr);
        IupSetHandle("deep_toggle", deep);
        IupSetHandle("near_toggle", near);
    }
    void Destroy()
    {
        IupDestroy(deep);
        for (Ihandle* box : boxes)
            iupSetNativeHandle(box, nullptr);
        OnSmallStack([&] { IupDestroy(dialog); });
    }
};

// Setting the radio's VALUE finds the deep toggle inside it, and reading
// VALUE finds the toggle that is on.
TEST_F(DeepTreeTest, RadioValueReachesAToggleAtAnyDepth)
{
    DeepRadio r;
    ASSERT_NO_FATAL_FAILURE(r.Build());
    std::string value;
    OnSmallStack([&] {
        IupSetAttribute(r.radio, "VALUE", "near_toggle");
        IupSetAttribute(r.radio, "VALUE", "deep_toggle");
        const char* v = IupGetAttribute(r.radio, "VALUE");
        value = v ? v : "(null)";
    });
    EXPECT_EQ(value, "deep_toggle");
    EXPECT_STREQ(IupGetAttribute(r.deep, "VALUE"), "ON");
    EXPECT_STREQ(IupGetAttribute(r.near, "VALUE"), "OFF");
    r.Destroy();
}

// The radio's ACTIVE reaches both toggles, the deep one too, and leaves
// the dialog whose widget the boxes share as it is.
TEST_F(DeepTreeTest, RadioActiveReachesAToggleAtAnyDepth)
{
    DeepRadio r;
    ASSERT_NO_FATAL_FAILURE(r.Build());
    for (const char* value : {"NO", "YES"}) {
        SCOPED_TRACE(value);
        OnSmallStack([&] { IupSetAttribute(r.radio, "ACTIVE", value); });
        bool disabled = value[0] == 'N';
        for (Ihandle* toggle : {r.near, r.deep})
            EXPECT_EQ((static_cast<NQWnd*>(toggle->handle)->m_flags & WF_DISABLED) != 0, disabled);
        EXPECT_EQ(static_cast<NQWnd*>(r.dialog->handle)->m_flags & WF_DISABLED, 0u);
    }
    r.Destroy();
}

// The container classes' chains need their classes open.
class DeepClassTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        IupTabsOpen();
        IupSboxOpen();
        IupCboxOpen();
    }
};

enum class Kind { Tabs, Sbox, Frame, Cbox };

Ihandle* Around(Kind kind, Ihandle* child)
{
    switch (kind) {
    case Kind::Tabs: {
        Ihandle* pages[] = {child, nullptr};
        return IupTabs(pages);
    }
    case Kind::Sbox: return IupSbox(child);
    case Kind::Cbox:
        // One pixel in and one pixel smaller at each level.
        IupSetAttribute(child, "CX", "1");
        IupSetAttribute(child, "CY", "1");
        return IupCboxArgs(child, nullptr);
    default: return IupFrame(child);
    }
}

// Every widget of the chain from e down sits at its element's position in
// the client area of its parent widget, as the widget walk places it (an
// element that shares its parent's widget has none of its own);
// gives the number of elements checked, or -1 at the first that does not.
// A frame's child's position counts the frame's place again, so the places
// of a deep chain of frames grow past what a float holds exactly: the
// check ends there.
int CheckPlaced(Ihandle* e)
{
    constexpr long long kExact = 1 << 24;
    int checked = 0;
    for (; e; e = e->firstchild) {
        auto* w = static_cast<NQWnd*>(e->handle);
        if (!w || !e->parent || w == e->parent->handle)
            continue;
        int ox = 0, oy = 0;
        qdGetClientOrigin(w->m_parent, &ox, &oy);
        long long wantx = 0LL + ox + e->posx, wanty = 0LL + oy + e->posy;
        if (wantx >= kExact || wanty >= kExact)
            break;
        float x = 0, y = 0;
        w->GetPosition(&x, &y);
        if (x != static_cast<float>(wantx) || y != static_cast<float>(wanty))
            return -1;
        ++checked;
    }
    return checked;
}

// A dialog over tabs, split boxes, frames or position boxes nested kDepth
// deep, a 40 wide label at the bottom: showing it maps every level (the
// tabs' and split boxes' inner zboxes and the position boxes' inner hboxes
// too), lays it out and places every widget; showing it again elsewhere
// lays it out again and moves the whole widget tree. Each kind alone, and
// the kinds in turn (a frame over a class's canvas moves the canvas's
// subtree with it: that chain is shallower). A chain of position boxes is
// as large as its top one's RASTERSIZE, each level one pixel smaller and
// one pixel in; in the mixed chain the sizes they hand down are not
// checked.
TEST_F(DeepClassTest, ShowingDeepContainersTakesAnyDepth)
{
    struct Case {
        const char* name;
        std::vector<Kind> kinds;
        int depth;
        bool sizesChecked;
    };
    const Case cases[] = {{"tabs", {Kind::Tabs}, kDepth, true},
                          {"split boxes", {Kind::Sbox}, kDepth, true},
                          {"frames", {Kind::Frame}, kDepth, true},
                          {"position boxes", {Kind::Cbox}, kDepth, true},
                          {"all three", {Kind::Tabs, Kind::Sbox, Kind::Frame}, 3000, true},
                          {"all four", {Kind::Tabs, Kind::Cbox, Kind::Sbox, Kind::Frame}, 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ihandle* leaf = IupLabel("leaf");
        IupSetAttribute(leaf, "RASTERSIZE", "40x20");
        Ihandle* e = leaf;
        for (int level = 0; level < c.depth; ++level)
            e = Around(c.kinds[static_cast<size_t>(level) % c.kinds.size()], e);
        if (iupIsType(e->firstchild, IUP_TYPE_HBOX))
            IupStoreAttribute(e, "RASTERSIZE", (std::to_string(40 + c.depth) + "x" + std::to_string(20 + c.depth)).c_str());
        Ihandle* dialog = IupDialog(e);
        OnSmallStack([&] { IupShowXY(dialog, 0, 0); });
        ASSERT_NE(leaf->handle, nullptr);
        if (c.sizesChecked) {
            EXPECT_EQ(leaf->currentwidth, 40);
            EXPECT_GE(dialog->naturalwidth, 40 + c.depth);
        }
        EXPECT_GT(CheckPlaced(dialog), 1000);
        auto* top = static_cast<NQWnd*>(dialog->firstchild->handle);
        float before[2], after[2];
        top->GetPosition(&before[0], &before[1]);
        OnSmallStack([&] { IupShowXY(dialog, 30, 20); });
        top->GetPosition(&after[0], &after[1]);
        EXPECT_EQ(after[0] - before[0], 30);
        EXPECT_EQ(after[1] - before[1], 20);
        EXPECT_GT(CheckPlaced(dialog), 1000);
        OnSmallStack([&] { IupDestroy(dialog); });
    }
}

// A dialog whose menu bar opens submenus nested kDepth deep: showing it
// maps every menu, and destroying it takes them all.
TEST_F(DeepTreeTest, ShowingADialogWithDeepSubmenusTakesAnyDepth)
{
    Ihandle* leaf = IupItem("leaf", nullptr);
    Ihandle* menu = IupMenu(leaf, nullptr);
    for (int level = 0; level < kDepth; ++level)
        menu = IupMenu(IupSubmenu("deeper", menu), nullptr);
    IupSetHandle("deep_menu", menu);
    Ihandle* dialog = IupDialog(IupLabel("x"));
    IupSetAttribute(dialog, "MENU", "deep_menu");
    OnSmallStack([&] { IupShow(dialog); });
    ASSERT_NE(menu->handle, nullptr);
    EXPECT_NE(leaf->handle, nullptr);
    EXPECT_NE(qdMenuWidget(leaf->parent), nullptr);
    OnSmallStack([&] { IupDestroy(dialog); });
    EXPECT_EQ(qdWndLookupSize(), 0u);
}

// Chains of one container kind kDepth deep in a dialog (a menu bar whose
// submenus nest kDepth deep for menus), shown, drawn for ten frames and
// destroyed, each step on the small stack: drawing walks the widget tree
// without a call per level, and in a time linear in its size.
TEST_F(DeepClassTest, DrawingDeepContainersTakesAnyDepth)
{
    const char* kinds[] = {"tabs", "sbox", "frame", "menu", "vbox", "zbox"};
    for (const std::string kind : kinds) {
        SCOPED_TRACE(kind);
        Ihandle* leaf = IupLabel("leaf");
        Ihandle* dialog = nullptr;
        if (kind == "menu") {
            Ihandle* menu = IupMenu(IupItem("leaf", nullptr), nullptr);
            for (int level = 0; level < kDepth; ++level)
                menu = IupMenu(IupSubmenu("deeper", menu), nullptr);
            IupSetHandle("deep_drawn_menu", menu);
            dialog = IupDialog(leaf);
            IupSetAttribute(dialog, "MENU", "deep_drawn_menu");
        } else {
            Ihandle* e = leaf;
            for (int level = 0; level < kDepth; ++level) {
                if (kind == "vbox" || kind == "zbox")
                    e = kind == "vbox" ? IupVbox(e, nullptr) : IupZbox(e, nullptr);
                else
                    e = Around(kind == "tabs" ? Kind::Tabs : kind == "sbox" ? Kind::Sbox : Kind::Frame, e);
            }
            dialog = IupDialog(e);
        }
        OnSmallStack([&] { IupShowXY(dialog, 0, 0); });
        ASSERT_NE(leaf->handle, nullptr);
        auto* top = static_cast<NQWnd*>(dialog->handle);
        ASSERT_NE(top, nullptr);
        headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
        OnSmallStack([&] {
            for (int frame = 0; frame < 10; ++frame)
                top->Draw(&gl);
        });
        // A zbox shows no layer without a VALUE or a named child.
        EXPECT_EQ(static_cast<NQWnd*>(leaf->handle)->IsVisible(), kind != "zbox");
        OnSmallStack([&] { IupDestroy(dialog); });
        EXPECT_EQ(qdWndLookupSize(), 0u);
    }
}

}  // namespace
