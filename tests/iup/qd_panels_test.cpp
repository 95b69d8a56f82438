// The container classes: the split box and its bar drags, tabs changing
// pages by pointer and by VALUE, and the position box's placement.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "nq/nqiface/nqwndmanager.h"

// The pointer position the driver reads in this program (qd_show_test.cpp).
extern float gMouseX;
extern float gMouseY;

namespace {

class PanelsTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        IupSboxOpen();
        IupTabsOpen();
        IupCboxOpen();
    }
    void TearDown() override
    {
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        NQWndManager::Shutdown();
        IupTest::TearDown();
    }
};

NQWnd* Wnd(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

Ihandle* Sized(const char* size)
{
    Ihandle* e = IupLabel("");
    IupStoreAttribute(e, "RASTERSIZE", size);
    return e;
}

// The pointer position the bar's callbacks read (the CURSORPOS global).
void SetPointer(int x, int y)
{
    gMouseX = static_cast<float>(x);
    gMouseY = static_cast<float>(y);
}

// The bar's callbacks raised as the canvas raises them: by the names in its
// attributes.
using ButtonFn = int (*)(Ihandle*, int, int, int, int, char*);
using MotionFn = int (*)(Ihandle*, int, int, char*);

int Button(Ihandle* bar, int pressed)
{
    auto cb = qdCallbackAs<ButtonFn>(bar, "BUTTON_CB");
    return cb(bar, '1', pressed, 0, 0, const_cast<char*>(""));
}

int Motion(Ihandle* bar)
{
    auto cb = qdCallbackAs<MotionFn>(bar, "MOTION_CB");
    return cb(bar, 0, 0, const_cast<char*>(""));
}

// sbox -> canvas; its children are the inner zbox and the bar.
Ihandle* InnerOf(Ihandle* sbox) { return iupFirstChild(sbox); }
Ihandle* BarOf(Ihandle* sbox) { return IupGetBrother(iupFirstChild(sbox)); }

Ihandle* MapInDialog(Ihandle* e)
{
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    return dialog;
}

TEST_F(PanelsTest, ClassesAreContainers)
{
    for (const char* name : {"sbox", "tabs", "cbox"}) {
        Iclass* ic = iupCpiGetClass(name);
        ASSERT_NE(ic, nullptr) << name;
        EXPECT_STREQ(iupCpiGetClassFormat(ic), "C") << name;
    }
    Ihandle* label = IupLabel("x");
    Ihandle* sbox = IupSbox(label);
    EXPECT_STREQ(IupGetType(sbox), "sbox");
    EXPECT_EQ(InnerOf(sbox)->firstchild, label);
    EXPECT_STREQ(IupGetAttribute(BarOf(sbox), "BUTTON_CB"), "iupsbox_button_cb");
    EXPECT_STREQ(IupGetAttribute(BarOf(sbox), "BGCOLOR"), "200 200 200");
    const char* name = IupGetName(label);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).rfind("__sbox__", 0), 0u);
    EXPECT_STREQ(IupGetAttribute(InnerOf(sbox), "VALUE"), name);
}

// An sbox around a 60x40 child, alone in a dialog's vbox, dragged by its
// bar: the dragged dimension follows the pointer, never below the minimum
// (the child plus the 5-pixel bar).
TEST_F(PanelsTest, SboxDragsFollowThePointerDownToTheMinimum)
{
    struct Case {
        const char* direction;
        int dx, dy;      // pointer travel
        int width, height;
    } cases[] = {
        {"SOUTH", 0, 40, 60, 85},     // grows by 40
        {"SOUTH", 0, -30, 60, 45},    // above the minimum: stays there
        {"NORTH", 0, -40, 60, 85},
        {"NORTH", 0, 25, 60, 45},
        {"EAST", 40, 0, 105, 40},
        {"EAST", -10, 0, 65, 40},
        {"WEST", -40, 0, 105, 40},
        {"WEST", 0, 0, 65, 40},       // no travel: no change
    };
    for (const Case& c : cases) {
        Ihandle* sbox = IupSbox(Sized("60x40"));
        IupSetAttribute(sbox, "DIRECTION", c.direction);
        Ihandle* dialog = MapInDialog(sbox);
        bool horizontal = c.dx || std::string(c.direction) == "WEST";
        EXPECT_EQ(sbox->currentwidth, horizontal ? 65 : 60) << c.direction;
        EXPECT_EQ(sbox->currentheight, horizontal ? 40 : 45) << c.direction;
        Ihandle* bar = BarOf(sbox);
        SetPointer(500, 500);
        EXPECT_EQ(Button(bar, 1), IUP_DEFAULT);
        SetPointer(500 + c.dx, 500 + c.dy);
        EXPECT_EQ(Motion(bar), IUP_DEFAULT);
        EXPECT_EQ(sbox->currentwidth, c.width) << c.direction << c.dx << c.dy;
        EXPECT_EQ(sbox->currentheight, c.height) << c.direction << c.dx << c.dy;
        Ihandle* inner = InnerOf(sbox);
        EXPECT_EQ(inner->currentwidth, horizontal ? c.width - 5 : c.width) << c.direction;
        EXPECT_EQ(inner->currentheight, horizontal ? c.height : c.height - 5) << c.direction;
        // The bar's widget sits on its edge of the sbox's widget.
        NQWnd* sw = Wnd(sbox);
        NQWnd* bw = Wnd(bar);
        float barX = std::string(c.direction) == "EAST" ? static_cast<float>(c.width - 5) : 0;
        float barY = std::string(c.direction) == "SOUTH" ? static_cast<float>(c.height - 5) : 0;
        EXPECT_FLOAT_EQ(bw->m_pos[0] - sw->m_pos[0], barX) << c.direction;
        EXPECT_FLOAT_EQ(bw->m_pos[1] - sw->m_pos[1], barY) << c.direction;
        EXPECT_FLOAT_EQ(bw->m_size[0], horizontal ? 5 : static_cast<float>(c.width)) << c.direction;
        // Released: the pointer no longer drags.
        Button(bar, 0);
        SetPointer(900, 900);
        Motion(bar);
        EXPECT_EQ(sbox->currentwidth, c.width) << c.direction;
        EXPECT_EQ(sbox->currentheight, c.height) << c.direction;
        IupDestroy(dialog);
    }
}

TEST_F(PanelsTest, SboxSizeSticksAcrossLayoutsAndDragsMeasureFromTheGrab)
{
    Ihandle* sbox = IupSbox(Sized("60x40"));
    IupSetAttribute(sbox, "DIRECTION", "SOUTH");
    Ihandle* dialog = MapInDialog(sbox);
    Ihandle* bar = BarOf(sbox);
    SetPointer(0, 100);
    Button(bar, 1);
    for (int y : {110, 150, 120}) {   // each move measures from the grab
        SetPointer(0, y);
        Motion(bar);
        EXPECT_EQ(sbox->currentheight, 45 + y - 100);
    }
    Button(bar, 0);
    IupRefresh(dialog);
    EXPECT_EQ(sbox->currentheight, 65);
    // Losing the focus ends a drag as a release does.
    Button(bar, 1);
    auto killFocus = IupGetFunction(IupGetAttribute(bar, "KILLFOCUS_CB"));
    EXPECT_EQ(killFocus(bar), IUP_DEFAULT);
    SetPointer(0, 400);
    Motion(bar);
    EXPECT_EQ(sbox->currentheight, 65);
    // A drag of one bar leaves another sbox alone.
    Ihandle* other = IupSbox(Sized("10x10"));
    IupSetAttribute(other, "DIRECTION", "SOUTH");
    Ihandle* dialog2 = MapInDialog(other);
    SetPointer(0, 100);
    Button(bar, 1);
    EXPECT_EQ(Button(BarOf(other), 1), IUP_DEFAULT);   // ignored while the first drags
    SetPointer(0, 150);
    Motion(BarOf(other));
    EXPECT_EQ(other->currentheight, 15);
    Motion(bar);
    EXPECT_EQ(sbox->currentheight, 115);
    Button(bar, 0);
    IupDestroy(dialog2);
    IupDestroy(dialog);
}

TEST_F(PanelsTest, SboxCallbacksIgnoreElementsThatAreNotABar)
{
    Ihandle* sbox = IupSbox(IupLabel("x"));
    Ihandle* canvas = IupCanvas(nullptr);
    IupSetAttribute(canvas, "BUTTON_CB", "iupsbox_button_cb");
    IupSetAttribute(canvas, "MOTION_CB", "iupsbox_motion_cb");
    auto killFocus = IupGetFunction("iupsbox_killfocus_cb");
    for (Ihandle* e : {sbox, canvas}) {
        EXPECT_EQ(qdCallbackAs<ButtonFn>(canvas, "BUTTON_CB")(e, '1', 1, 0, 0, const_cast<char*>("")), IUP_IGNORE);
        EXPECT_EQ(qdCallbackAs<MotionFn>(canvas, "MOTION_CB")(e, 0, 0, const_cast<char*>("")), IUP_IGNORE);
        EXPECT_EQ(killFocus(e), IUP_IGNORE);
    }
    IupDestroy(canvas);
}

TEST_F(PanelsTest, SboxAttributes)
{
    Ihandle* sbox = IupSbox(Sized("60x40"));
    Ihandle* bar = BarOf(sbox);
    struct Case {
        const char* direction;   // set before reading; null: the default
        const char* expand;
        const char* cursor;      // the bar's CURSOR under the pointer
    } cases[] = {
        {nullptr, "VERTICAL", "RESIZE_W"},
        {"NORTH", "HORIZONTAL", "RESIZE_N"},
        {"WEST", "VERTICAL", "RESIZE_W"},
        {"SOUTH", "HORIZONTAL", "RESIZE_N"},
        {"UP", "HORIZONTAL", "RESIZE_N"},       // not a direction: logged, ignored
        {"east", "HORIZONTAL", "RESIZE_N"},     // exact text only
        {"EAST", "VERTICAL", "RESIZE_W"},
    };
    IupStoreAttribute(bar, "CURSOR", "HAND");
    for (const Case& c : cases) {
        if (c.direction)
            IupStoreAttribute(sbox, "DIRECTION", c.direction);
        EXPECT_STREQ(IupGetAttribute(sbox, "EXPAND"), c.expand) << (c.direction ? c.direction : "default");
        Motion(bar);
        EXPECT_STREQ(IupGetAttribute(bar, "CURSOR"), c.cursor);
    }
    EXPECT_STREQ(IupGetAttribute(sbox, "SCROLLBAR"), "NO");
    EXPECT_STREQ(IupGetAttribute(sbox, "GAP"), "0");
    EXPECT_STREQ(IupGetAttribute(sbox, "MARGIN"), "0x0");
    IupStoreAttribute(sbox, "COLOR", "1 2 3");
    EXPECT_STREQ(IupGetAttribute(bar, "BGCOLOR"), "1 2 3");

    // RASTERSIZE on a mapped sbox fixes the dragged dimension and lays out.
    Ihandle* dialog = MapInDialog(sbox);
    IupStoreAttribute(sbox, "RASTERSIZE", "120x80");
    EXPECT_EQ(sbox->currentwidth, 120);
    IupStoreAttribute(sbox, "RASTERSIZE", "junk");   // unreadable: nothing changes
    EXPECT_EQ(sbox->currentwidth, 120);
    IupDestroy(dialog);
}

TEST_F(PanelsTest, SboxSurvivesScriptsOverwritingItsRecord)
{
    Ihandle* sbox = IupSbox(Sized("60x40"));
    IupStoreAttribute(sbox, "sbox_internal_data", "not a record");
    IupStoreAttribute(BarOf(sbox), "sbox_internal_data", nullptr);
    EXPECT_NE(IupGetAttributes(sbox), nullptr);
    Ihandle* dialog = MapInDialog(sbox);
    EXPECT_EQ(sbox->currentwidth, 65);
    SetPointer(0, 0);
    EXPECT_EQ(Button(BarOf(sbox), 1), IUP_DEFAULT);
    SetPointer(10, 0);
    Motion(BarOf(sbox));
    EXPECT_EQ(sbox->currentwidth, 75);
    Button(BarOf(sbox), 0);
    // An sbox without a child maps empty.
    Ihandle* empty = IupCreate("sbox");
    Ihandle* dialog2 = MapInDialog(empty);
    EXPECT_EQ(empty->currentwidth, 5);
    IupDestroy(dialog2);
    IupDestroy(dialog);
}

// ---- Tabs --------------------------------------------------------------------------

Ihandle* Page(const char* title, const char* size = "100x50")
{
    Ihandle* page = Sized(size);
    if (title)
        IupStoreAttribute(page, "TABTITLE", title);
    return page;
}

NQTabControl* ControlOf(Ihandle* tabs)
{
    for (NQWnd* w = Wnd(tabs)->m_firstchild; w; w = w->m_nextsibling)
        if (w->m_kind == WK_TABCONTROL)
            for (NQWnd* c = w->m_firstchild; c; c = c->m_nextsibling)
                if (auto* control = dynamic_cast<NQTabControl*>(c))
                    return control;
    return nullptr;
}

struct TabChange {
    Ihandle *tabs, *now, *old;
};
std::vector<TabChange> gChanges;

int RecordTabChange(Ihandle* tabs, Ihandle* now, Ihandle* old)
{
    gChanges.push_back({tabs, now, old});
    return IUP_DEFAULT;
}

TEST_F(PanelsTest, TabsNaturalSizeAndStripByType)
{
    // One short and one long tab title; pages of 100x50.
    struct Case {
        const char* type;
        bool side;
        int offsetX, offsetY;   // where the inner zbox lies in the tabs, less the strip
    } cases[] = {
        {"TOP", false, 2, 2},   // the strip is above: offset y adds it
        {"LEFT", true, 2, 2},
        {"BOTTOM", false, 2, 2},
        {"RIGHT", true, 2, 2},
    };
    for (const Case& c : cases) {
        Ihandle* pages[] = {Page("A"), Page("A much longer tab title"), nullptr};
        Ihandle* tabs = IupTabs(pages);
        IupSetAttribute(tabs, "TABTYPE", c.type);
        Ihandle* dialog = MapInDialog(tabs);
        NQTabControl* control = ControlOf(tabs);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->TabCount(), 2);
        int strip = 32;
        if (c.side)
            for (int i = 0; i < 2; ++i)
                strip = std::max(strip, static_cast<int>(control->Tab(i)->GetCaptionWidth() + 20));
        ASSERT_GT(strip, c.side ? 32 : 31) << c.type;   // the long title passes 32
        EXPECT_EQ(tabs->naturalwidth, c.side ? strip + 104 : 104) << c.type;
        EXPECT_EQ(tabs->naturalheight, c.side ? 54 : strip + 54) << c.type;
        // The first page's widget, relative to the tabs' widget.
        NQWnd* page = Wnd(pages[0]);
        int dx = static_cast<int>(page->m_pos[0] - Wnd(tabs)->m_pos[0]);
        int dy = static_cast<int>(page->m_pos[1] - Wnd(tabs)->m_pos[1]);
        std::string type = c.type;
        EXPECT_EQ(dx, c.offsetX + (type == "LEFT" ? strip : 0)) << c.type;
        EXPECT_EQ(dy, c.offsetY + (type == "TOP" ? strip : 0)) << c.type;
        // The strip lies along its side.
        float tx = control->m_pos[0] - Wnd(tabs)->m_pos[0], ty = control->m_pos[1] - Wnd(tabs)->m_pos[1];
        EXPECT_FLOAT_EQ(tx, type == "RIGHT" ? static_cast<float>(tabs->currentwidth - strip) : 0) << c.type;
        EXPECT_FLOAT_EQ(ty, type == "BOTTOM" ? static_cast<float>(tabs->currentheight - 32) : 0) << c.type;
        EXPECT_EQ(control->m_side, type == "TOP" ? 1 : type == "LEFT" ? 2 : type == "BOTTOM" ? 3 : 4);
        IupDestroy(dialog);
    }
}

TEST_F(PanelsTest, ClickingATabChangesThePage)
{
    gChanges.clear();
    IupSetFunction("panels_tabchange", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(RecordTabChange)));
    Ihandle* first = Page("First");
    Ihandle* second = Page("Second");
    IupSetHandle("second_page", second);   // a page keeps its own name
    Ihandle* pages[] = {first, second, nullptr};
    Ihandle* tabs = IupTabs(pages);
    IupSetAttribute(tabs, "TABCHANGE_CB", "panels_tabchange");
    Ihandle* dialog = MapInDialog(tabs);
    IupShow(dialog);
    const char* firstName = IupGetName(first);
    ASSERT_NE(firstName, nullptr);
    EXPECT_EQ(std::string(firstName).rfind("##$$@TABSNAME", 0), 0u);
    EXPECT_STREQ(IupGetName(second), "second_page");

    NQTabControl* control = ControlOf(tabs);
    NQButton* tab = control->Tab(1);
    float x = tab->m_pos[0] + tab->m_size[0] / 2, y = tab->m_pos[1] + tab->m_size[1] / 2;
    NQWndManager::MouseButton(MB_DOWN | MB_LEFT, 0, x, y);
    ASSERT_NE(CmdTarget::capture, nullptr);   // the tab button holds the press
    CmdTarget::capture->OnMouseButton(MB_LEFT, 0, x, y);
    ASSERT_EQ(gChanges.size(), 1u);
    EXPECT_EQ(gChanges[0].tabs, tabs);
    EXPECT_EQ(gChanges[0].now, second);
    EXPECT_EQ(gChanges[0].old, first);
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), "second_page");
    EXPECT_STREQ(IupGetAttribute(iupFirstChild(tabs), "VALUE"), "second_page");
    EXPECT_EQ(control->m_selected, 1);

    // VALUE selects by name without a callback; a name that is not a page
    // is ignored; REPAINT selects the current page again.
    IupStoreAttribute(tabs, "VALUE", firstName);
    EXPECT_EQ(control->m_selected, 0);
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), firstName);
    IupSetHandle("stranger", IupLabel("not a page"));
    IupStoreAttribute(tabs, "VALUE", "stranger");
    IupStoreAttribute(tabs, "VALUE", "nobody");
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), firstName);
    control->SelectTab(1);
    IupStoreAttribute(tabs, "REPAINT", "YES");
    EXPECT_EQ(control->m_selected, 0);
    EXPECT_EQ(gChanges.size(), 1u);
    // Tab-selected commands from other senders are ignored.
    Wnd(tabs)->m_firstchild->OnCommand(12345, CMD_TAB_SELECTED, 1);
    EXPECT_EQ(gChanges.size(), 1u);
    IupDestroy(IupGetHandle("stranger"));
    IupDestroy(dialog);
}

// The tab strip hangs below the tabs' canvas and names it as its owner.
// Destroying the tabs deletes the canvas first; the strip, still under the
// pointer, then leaves the hover and must not report that to the canvas.
TEST_F(PanelsTest, DestroyingHoveredTabsReportsNothingToTheirGoneCanvas)
{
    for (bool wholeDialog : {true, false}) {
        Ihandle* pages[] = {Page("First"), Page("Second"), nullptr};
        Ihandle* tabs = IupTabs(pages);
        Ihandle* dialog = MapInDialog(tabs);
        IupShow(dialog);
        NQWnd* strip = Wnd(tabs)->m_firstchild;
        ASSERT_NE(strip, nullptr);
        const float x = strip->m_pos[0] + strip->m_size[0] - 2, y = strip->m_pos[1] + strip->m_size[1] / 2;
        NQWndManager::MouseMove(0, x, y);
        ASSERT_TRUE(NQWndManager::ismouseover(strip)) << wholeDialog;
        IupDestroy(wholeDialog ? dialog : tabs);
        if (!wholeDialog)
            IupDestroy(dialog);
    }
}

TEST_F(PanelsTest, TabsAttributes)
{
    Ihandle* pages[] = {Page("One"), Page(nullptr), nullptr};   // a page without TABTITLE has no tab
    Ihandle* tabs = IupTabs(pages);
    Ihandle* dialog = MapInDialog(tabs);
    NQTabControl* control = ControlOf(tabs);
    EXPECT_EQ(control->TabCount(), 1);
    struct Case {
        const char* value;
        int side;
    } cases[] = {{"LEFT", 2}, {"BOTTOM", 3}, {"RIGHT", 4}, {"TOP", 1}, {"left", 1}, {"SIDEWAYS", 1}};
    for (const Case& c : cases) {
        IupStoreAttribute(tabs, "TABTYPE", c.value);
        EXPECT_EQ(control->m_side, c.side) << c.value;
    }
    IupStoreAttribute(tabs, "ACTION", "anything");
    EXPECT_STREQ(iupGetOwnEnv(tabs, "ACTION"), "iuptabs_repaint_cb");
    IupStoreAttribute(tabs, "FGCOLOR", "255 0 0");
    EXPECT_FLOAT_EQ(control->Tab(0)->m_textcolor[0], 1);
    EXPECT_FLOAT_EQ(control->Tab(0)->m_textcolor[1], 0);
    IupStoreAttribute(tabs, "ALIGNMENT", "SW");
    EXPECT_STREQ(IupGetAttribute(iupFirstChild(tabs), "ALIGNMENT"), "SW");
    // A script overwriting the record's attribute changes nothing.
    IupStoreAttribute(tabs, "TABS_DATA", "junk");
    EXPECT_NE(IupGetAttributes(tabs), nullptr);
    IupRefresh(tabs);
    EXPECT_EQ(tabs->naturalwidth, 104);
    IupDestroy(dialog);
    // Tabs without pages map empty.
    Ihandle* none[] = {nullptr};
    Ihandle* empty = IupTabs(none);
    Ihandle* dialog2 = MapInDialog(empty);
    EXPECT_EQ(empty->naturalheight, 32 + 4);
    IupDestroy(dialog2);
}

// ---- Position box -----------------------------------------------------------------

TEST_F(PanelsTest, CboxAsksForItsUserSizeOr32)
{
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {{nullptr, 32, 32}, {"100x60", 100, 60}, {"100", 100, 32}, {"x70", 32, 70}};
    for (const Case& c : cases) {
        Ihandle* children[] = {IupLabel("a"), nullptr};
        Ihandle* cbox = IupCbox(children);
        IupStoreAttribute(cbox, "RASTERSIZE", c.size);
        Ihandle* dialog = MapInDialog(cbox);
        EXPECT_EQ(cbox->naturalwidth, c.width) << (c.size ? c.size : "none");
        EXPECT_EQ(cbox->naturalheight, c.height) << (c.size ? c.size : "none");
        EXPECT_STREQ(IupGetAttribute(cbox, "EXPAND"), "NO");
        EXPECT_STREQ(IupGetAttribute(cbox, "SCROLLBAR"), "NO");
        IupDestroy(dialog);
    }
}

TEST_F(PanelsTest, CboxPlacesChildrenAtTheirOffsets)
{
    Ihandle* inner = Sized("20x20");
    IupStoreAttribute(inner, "CX", "10");
    IupStoreAttribute(inner, "CY", "20");
    Ihandle* second = Sized("5x5");
    IupStoreAttribute(second, "CX", "70");
    Ihandle* cbox = IupCboxArgs(inner, second, nullptr);
    IupStoreAttribute(cbox, "RASTERSIZE", "200x100");
    Ihandle* vbox = IupVbox(cbox, nullptr);
    IupStoreAttribute(vbox, "MARGIN", "100x50");   // the cbox lies at (100, 50)
    Ihandle* dialog = IupDialog(vbox);
    IupMap(dialog);
    ASSERT_EQ(cbox->posx, 100);
    ASSERT_EQ(cbox->posy, 50);
    int ox = 0, oy = 0;
    qdGetClientOrigin(Wnd(dialog), &ox, &oy);
    EXPECT_FLOAT_EQ(Wnd(cbox)->m_pos[0], static_cast<float>(ox + 100));
    EXPECT_FLOAT_EQ(Wnd(inner)->m_pos[0], static_cast<float>(ox + 110));
    EXPECT_FLOAT_EQ(Wnd(inner)->m_pos[1], static_cast<float>(oy + 70));
    EXPECT_FLOAT_EQ(Wnd(second)->m_pos[0], static_cast<float>(ox + 170));
    EXPECT_FLOAT_EQ(Wnd(second)->m_pos[1], static_cast<float>(oy + 50));
    // REFRESH places the children again after their offsets change.
    IupStoreAttribute(inner, "CX", "40");
    IupStoreAttribute(cbox, "REFRESH", "1");
    EXPECT_FLOAT_EQ(Wnd(inner)->m_pos[0], static_cast<float>(ox + 140));
    // A child of the cbox itself (outside its inner box) is placed from the
    // cbox's own position.
    Ihandle* outside = Sized("5x5");
    IupStoreAttribute(outside, "CX", "3");
    IupStoreAttribute(outside, "CY", "4");
    IupAppend(cbox, outside);
    IupStoreAttribute(cbox, "REFRESH", "1");
    EXPECT_EQ(outside->posx, 103);
    EXPECT_EQ(outside->posy, 54);
    // A script replacing the inner box's attribute leaves a box of no children.
    IupStoreAttribute(cbox, "__cbox_box", "junk");
    IupRefresh(cbox);
    EXPECT_EQ(cbox->naturalwidth, 200);
    IupDestroy(dialog);
}

// Children placed near the end of the int range (by CX), as a script may:
// the inner box moved under another container and mapped again there sets
// their widgets up under a nested cbox's canvas lying that far out; their
// places stop at the range's end.
TEST_F(PanelsTest, CboxChildrenFarOutMapAgainElsewhere)
{
    Ihandle* leaf = Sized("5x5");
    Ihandle* nested = IupCboxArgs(leaf, nullptr);
    Ihandle* cbox = IupCboxArgs(nested, nullptr);
    Ihandle* vbox = IupVbox(cbox, nullptr);
    Ihandle* dialog = IupDialog(vbox);
    IupMap(dialog);
    for (Ihandle* e : {leaf, nested})
        IupStoreAttribute(e, "CX", "2000000000");
    IupStoreAttribute(cbox, "REFRESH", "1");
    ASSERT_EQ(nested->posx, 2000000000);
    Ihandle* box = IupGetNextChild(cbox, nullptr);
    ASSERT_TRUE(iupIsType(box, IUP_TYPE_HBOX));
    IupDetach(box);
    IupAppend(vbox, box);
    IupMap(box);
    ASSERT_NE(Wnd(leaf), nullptr);
    EXPECT_LE(Wnd(leaf)->m_pos[0], static_cast<float>(INT_MAX));
    EXPECT_GE(Wnd(leaf)->m_pos[0], 2000000000.0f);
    IupDestroy(dialog);
}

}  // namespace
