/*
 * Checks the layout code against hand-worked pixel values: qdGetUserSize turns SIZE and RASTERSIZE
 * into pixels, qdGetDialogBorderWidth and qdGetDialogBorderHeight give a dialog's decoration,
 * qdSetNaturalSize computes natural sizes and expand flags, and qdRelayout places children of
 * hbox, vbox, zbox and dialogs. The screen fractions in the cases imply a 1920 by 1080 screen,
 * since FULL gives 1920 and THIRD gives 360. Each case builds fresh elements, so no state carries
 * between cases except where one element is reused on purpose. Further tests cover values that
 * saturate at the int limits, a frame sized by its own widget, a list margin fixed at map time,
 * and IupMap placing widgets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "iuptest.h"
#include "nq/nqiface/nqsegmentedicon.h"

namespace {

using LayoutTest = IupTest;

// A label of a fixed size; EXPAND as given.
Ihandle* Box(const char* size, const char* expand = "NO")
{
    Ihandle* e = IupLabel("");
    // RASTERSIZE is in pixels, so a Box keeps the same size whatever font is in use.
    IupStoreAttribute(e, "RASTERSIZE", size);
    IupStoreAttribute(e, "EXPAND", expand);
    return e;
}

// The return value is a mask: 1 when a width is given, 2 when a height is, 3 for both, as the
// "200" and "x40" cases show.
TEST_F(LayoutTest, SizeTextsAndScreenFractions)
{
    Ihandle* label = IupLabel("x");
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttribute(dialog, "TITLE", "Options");
    IupSetAttribute(dialog, "RESIZE", "NO");
    struct Case {
        Ihandle* e;
        const char* size;
        // The dialog case differs from the label by its decoration: with RESIZE=NO,
        // DialogDecorations gives 4 and 20, so 960 - 4 = 956 and 270 - 20 = 250.
        int given, width, height;
    } cases[] = {
        {label, "HALFx%25", 3, 960, 270},
        {dialog, "HALFx%25", 3, 956, 250},   // less the title bar and frame
        {label, "200", 1, 200, 0},
        {label, "x40", 2, 0, 40},
        {label, "fullxthird", 3, 1920, 360},  // keywords in any case
        {label, "QUARTERxSIXTH", 3, 480, 180},
        {label, "TWOFIFTHxEIGHTH", 3, 768, 135},
        {label, "abcx%", 0, 0, 0},            // unreadable parts count as not given
        {label, "12px", 0, 0, 0},
        {label, "", 0, 0, 0},
        {label, "%99999999999x1", 3, 2147483647, 1},  // clamped, no overflow
        {label, "1234567890123456789012345678901234567890x1", 0, 0, 0},  // too long
    };
    for (const Case& c : cases) {
        IupStoreAttribute(c.e, "SIZE", c.size);
        // Starting at -1 shows that qdGetUserSize writes 0 into a part that is not given, not
        // merely leaves it alone.
        int w = -1, h = -1;
        EXPECT_EQ(qdGetUserSize(c.e, &w, &h), c.given) << c.size;
        EXPECT_EQ(w, c.width) << c.size;
        EXPECT_EQ(h, c.height) << c.size;
    }
    // The label still holds the last SIZE from the loop, so this checks that RASTERSIZE takes
    // precedence over a SIZE that is set.
    IupStoreAttribute(label, "RASTERSIZE", "7x8");  // wins over SIZE
    int w = 0, h = 0;
    EXPECT_EQ(qdGetUserSize(label, &w, &h), 3);
    // Packing both values as w * 100 + h checks them in one comparison: 7 and 8 give 708.
    EXPECT_EQ(w * 100 + h, 708);
}

TEST_F(LayoutTest, DialogDecorations)
{
    struct Case {
        const char* attributes;
        int width, height;
    } cases[] = {
        {"", 8, 24},                                   // resizable, decorated by the menu box
        {"RESIZE=NO", 4, 20},
        {"RESIZE=NO, MENUBOX=NO", 4, 4},               // undecorated, bordered
        {"RESIZE=NO, MENUBOX=NO, BORDER=NO", 0, 0},
        {"RESIZE=NO, MENUBOX=NO, BORDER=NO, MAXBOX=YES", 4, 20},
        {"FULLSCREEN=YES", 0, 0},
        {"RESIZE=NO, MENU=somemenu", 4, 40},          // the menu bar adds a row
    };
    for (const Case& c : cases) {
        Ihandle* d = IupDialog(nullptr);
        IupSetAttributes(d, c.attributes);
        // From the cases, a fixed-size frame costs 4 on each axis, the title row adds 16 to the
        // height, a menu bar adds 20 more, and fullscreen removes all decoration.
        EXPECT_EQ(qdGetDialogBorderWidth(d), c.width) << c.attributes;
        EXPECT_EQ(qdGetDialogBorderHeight(d), c.height) << c.attributes;
    }
    EXPECT_EQ(qdGetDialogBorderWidth(IupLabel("")), 0);
    // EXPECT_DEATH matches only the dying child's standard error, so the comma expression first
    // points standard output at it; the assertion message must name the expression n.
    EXPECT_DEATH((dup2(2, 1), qdGetDialogBorderWidth(nullptr)), "Expression: n\n");
}

TEST_F(LayoutTest, ExpandFlags)
{
    struct Case {
        Ihandle* e;
        const char* expand;
        int flags;
    } cases[] = {
        {IupLabel(""), nullptr, 0},  // the driver's default for labels is NO
        {IupCanvas(nullptr), nullptr, 0xF0},
        {IupLabel(""), "YES", 0xF0},
        {IupLabel(""), "HORIZONTAL", 0xC0},
        {IupLabel(""), "yes", 0x30},  // compared exactly: any other value is vertical
        {IupLabel(""), "NO", 0},
    };
    for (const Case& c : cases) {
        if (c.expand)
            IupStoreAttribute(c.e, "EXPAND", c.expand);
        // In the flags, 0xC0 is horizontal, 0x30 is vertical and 0xF0 is both; only the exact
        // string "HORIZONTAL" gives 0xC0, so "yes" counts as vertical.
        EXPECT_EQ(qdSetNaturalSize(c.e), c.flags) << (c.expand ? c.expand : "(default)");
    }
}

TEST_F(LayoutTest, HboxGivesFreeSpaceToStrongChildrenBeforeWeakOnes)
{
    Ihandle* child = Box("10x10", "YES");
    Ihandle* fill = IupFill();
    Ihandle* hbox = IupHbox(child, fill, nullptr);
    IupStoreAttribute(hbox, "RASTERSIZE", "100");
    EXPECT_EQ(qdRelayout(hbox), 0);
    // The fill gets only one of the horizontal bits (0x80) and the expanding label gets all of
    // them, so the label takes all 100 pixels while the fill stays at 0.
    EXPECT_EQ(fill->expand, 0x80);
    EXPECT_EQ(child->currentwidth, 100);
    EXPECT_EQ(fill->currentwidth, 0);

    // Only weak children: the fill takes the space.
    IupStoreAttribute(child, "EXPAND", "NO");
    qdRelayout(hbox);
    EXPECT_EQ(child->currentwidth, 10);
    EXPECT_EQ(fill->currentwidth, 90);
    EXPECT_EQ(fill->posx, 10);
    // qdRelayout answers 0 after a layout and 1 for a null element.
    EXPECT_EQ(qdRelayout(nullptr), 1);
}

TEST_F(LayoutTest, RemainderGoesOnePixelAtATime)
{
    Ihandle* a = Box("10x10", "YES");
    Ihandle* b = Box("10x10", "YES");
    Ihandle* c = Box("10x10", "YES");
    Ihandle* hbox = IupHbox(a, b, c, nullptr);
    IupStoreAttribute(hbox, "RASTERSIZE", "40");
    // Three expanding 10-wide boxes in 40 pixels share 10 free pixels: 3 each, and the 1 left over
    // goes to the last box, giving 13, 13, 14 with c starting at 13 + 13 = 26.
    qdRelayout(hbox);
    EXPECT_EQ(a->currentwidth, 13);
    EXPECT_EQ(b->currentwidth, 13);
    EXPECT_EQ(c->currentwidth, 14);
    EXPECT_EQ(c->posx, 26);
}

TEST_F(LayoutTest, MarginGapAndAlignmentOfBoxes)
{
    Ihandle* a = Box("10x10");
    Ihandle* b = Box("10x4");
    Ihandle* hbox = IupHbox(a, b, nullptr);
    IupSetAttributes(hbox, "MARGIN=5x3, GAP=2, ALIGNMENT=ABOTTOM");
    qdSetNaturalSize(hbox);
    // MARGIN=5x3 adds 5 on both sides horizontally, and GAP=2 goes only between the two children.
    EXPECT_EQ(hbox->naturalwidth, 5 + 10 + 2 + 10 + 5);
    // Height is the taller child (10) plus the vertical margin of 3 on both sides.
    EXPECT_EQ(hbox->naturalheight, 10 + 6);
    hbox->posx = 100;
    hbox->posy = 50;
    qdRelayout(hbox);
    EXPECT_EQ(a->posx, 105);
    EXPECT_EQ(a->posy, 53);
    EXPECT_EQ(b->posx, 117);
    EXPECT_EQ(b->posy, 59);  // bottom-aligned: 53 + (16 - 4 - 6)

    Ihandle* c = Box("10x10");
    Ihandle* d = Box("30x10");
    Ihandle* vbox = IupVbox(c, d, nullptr);
    IupSetAttribute(vbox, "ALIGNMENT", "ACENTER");
    qdRelayout(vbox);
    // The vbox has no margin, so centering the 10-wide c in the 30-wide column gives (30 - 10) / 2
    // = 10; d starts right below c, with no gap.
    EXPECT_EQ(c->posx, 10);
    EXPECT_EQ(d->posy, 10);
}

TEST_F(LayoutTest, ZboxAlignment)
{
    struct Case {
        const char* alignment;
        int x, y;
    } cases[] = {{"SE", 20, 10}, {nullptr, 10, 5}, {"ATOP", 10, 0}, {"WEST", 0, 5}, {"NE", 20, 0},
                 {"SW", 0, 10},  {"bogus", 10, 5}};
    for (const Case& c : cases) {
        Ihandle* child = Box("10x10");
        Ihandle* zbox = IupZbox(child, nullptr);
        IupSetHandle("zchild", child);
        IupStoreAttribute(zbox, "RASTERSIZE", "30x20");
        // A null alignment clears the attribute, so the child is centered: (30 - 10) / 2 = 10 and
        // (20 - 10) / 2 = 5. "bogus" falls back to the same center.
        IupStoreAttribute(zbox, "ALIGNMENT", c.alignment);
        zbox->posx = 5;
        zbox->posy = 7;
        qdRelayout(zbox);
        EXPECT_EQ(child->posx, 5 + c.x) << (c.alignment ? c.alignment : "(none)");
        EXPECT_EQ(child->posy, 7 + c.y) << (c.alignment ? c.alignment : "(none)");
        // Destroying the zbox each round keeps one case's child and attributes out of the next.
        IupDestroy(zbox);
    }
}

TEST_F(LayoutTest, FillTakesItsSizeAlongItsBox)
{
    Ihandle* fill = IupFill();
    IupSetAttribute(fill, "SIZE", "20");
    Ihandle* other = Box("5x5", "YES");
    Ihandle* vbox = IupVbox(fill, other, nullptr);
    IupStoreAttribute(vbox, "RASTERSIZE", "50x100");
    // SIZE "20" gives only a width, yet inside a vbox the fill takes it as its height: a fill's
    // size runs along its box.
    qdRelayout(vbox);
    EXPECT_EQ(fill->expand, 0);
    // With a size of its own, the fill does not expand (flags 0), so the expanding box gets the
    // remaining 100 - 20 = 80 and starts at y = 20.
    EXPECT_EQ(fill->currentheight, 20);
    EXPECT_EQ(other->currentheight, 80);
    EXPECT_EQ(other->posy, 20);
}

TEST_F(LayoutTest, ShrinkLetsExpandingChildrenGoBelowTheirNaturalSize)
{
    for (const char* shrink : {"YES", "NO"}) {
        Ihandle* big = Box("200x100", "YES");
        Ihandle* dialog = IupDialog(IupVbox(big, nullptr));
        IupSetAttributes(dialog, "RASTERSIZE=100x50");
        IupStoreAttribute(dialog, "SHRINK", shrink);
        // SHRINK=NO keeps the expanding child at its natural 200 by 100 even though it overflows
        // the dialog's given size.
        qdRelayout(dialog);
        bool shrinks = std::string(shrink) == "YES";
        EXPECT_EQ(dialog->currentwidth, 100) << shrink;  // its given size
        EXPECT_EQ(big->currentwidth, shrinks ? 100 : 200) << shrink;
        EXPECT_EQ(big->currentheight, shrinks ? 50 : 100) << shrink;
        IupDestroy(dialog);
    }
}

TEST_F(LayoutTest, NaturalSizesOfLeaves)
{
    // The default font: glyphs 8 pixels wide, lines 16 high.
    Ihandle* label = IupLabel("abc");
    Ihandle* twoLines = IupLabel("a\\nb");
    Ihandle* button = IupButton("Go", nullptr);
    Ihandle* text = IupText(nullptr);
    Ihandle* toggle = IupToggle("On", nullptr);
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "1=one, 2=three");
    Ihandle* canvas = IupCanvas(nullptr);
    Ihandle* scrolled = IupCanvas(nullptr);
    IupSetAttribute(scrolled, "SCROLLBAR", "VERTICAL");
    struct Case {
        Ihandle* e;
        int width, height;
    } cases[] = {
        {label, 25, 16},   {twoLines, 33, 32}, {button, 4 * 8 + 16, 16 + 8}, {text, 2 + 48, 2 + 16},
        {toggle, 16 + 17, 16}, {list, 40 + 24 + 2, 32 + 2}, {canvas, 4, 4}, {scrolled, 18, 4},
    };
    for (const Case& c : cases) {
        qdSetNaturalSize(c.e);
        EXPECT_EQ(c.e->naturalwidth, c.width) << IupGetType(c.e);
        EXPECT_EQ(c.e->naturalheight, c.height) << IupGetType(c.e);
    }
    // A given width wraps the title.
    Ihandle* wrapped = IupLabel("aaaa bbbb cccc");
    // 80 pixels hold ten 8-pixel glyphs, so the 14 glyphs of "aaaa bbbb cccc" wrap onto two
    // 16-pixel lines: 32.
    IupSetAttribute(wrapped, "SIZE", "80");
    qdSetNaturalSize(wrapped);
    EXPECT_EQ(wrapped->naturalheight, 32);
}

TEST_F(LayoutTest, ScriptValuesAtTheIntLimitsSaturate)
{
    auto with = [](Ihandle* e, const char* attributes) {
        IupSetAttributes(e, attributes);
        return e;
    };
    // kAny marks a width left unchecked: with FONT=1e30 only the saturated height is asserted.
    const int kAny = 12345;  // not checked
    struct Case {
        Ihandle* e;
        int width, height;
    } cases[] = {
        {with(IupButton("b", nullptr), "BORDER=2147483647"), INT_MAX, 24},
        {with(IupButton("b", nullptr), "BORDER=-2147483648"), INT_MIN, 24},
        {with(IupCanvas(nullptr), "SCROLLBAR=VERTICAL, SCROLLBARSIZE=1e30"), INT_MAX, 4},
        {with(IupCanvas(nullptr), "SCROLLBAR=YES, SCROLLBARSIZE=nan"), 2, 2},
        {with(IupCanvas(nullptr), "SCROLLBAR=HORIZONTAL, SCROLLBARSIZE=-1e30"), 4, INT_MIN + 2},
        {with(IupText(nullptr), "MARGINX=2147483647, MARGINY=-2147483648"), INT_MAX, INT_MIN},
        {with(IupLabel("x"), "FONT=1e30"), kAny, INT_MAX},
        {with(IupToggle("x", nullptr), "FONT=1e30"), kAny, INT_MAX},
        {IupHbox(Box("2147483647x10"), Box("2147483647x10"), nullptr), INT_MAX, 10},
        {with(IupVbox(Box("1x1"), Box("1x1"), Box("1x1"), nullptr), "GAP=2147483647"), 1, INT_MAX},
        {with(IupHbox(Box("1x1"), nullptr), "MARGIN=2147483647x-2147483648"), INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        // Each expected value sits exactly at INT_MAX or INT_MIN, where unclamped arithmetic would
        // wrap, as in the hbox whose two INT_MAX widths would overflow when added.
        qdSetNaturalSize(c.e);
        if (c.width != kAny) {
            EXPECT_EQ(c.e->naturalwidth, c.width) << IupGetType(c.e) << " " << IupGetAttributes(c.e);
        }
        EXPECT_EQ(c.e->naturalheight, c.height) << IupGetType(c.e) << " " << IupGetAttributes(c.e);
        qdRelayout(c.e);  // the other passes run on these sizes too
    }

    // A dialog's size at the limit keeps its decoration inside the int range.
    Ihandle* wide = Box("2147483647x10");
    Ihandle* after = Box("10x10");
    Ihandle* layer = Box("-2147483648x1");
    IupSetHandle("layer", layer);
    Ihandle* zbox = IupZbox(layer, nullptr);
    IupSetAttribute(zbox, "ALIGNMENT", "SE");
    Ihandle* dialog = IupDialog(IupHbox(wide, after, zbox, nullptr));
    // A SIZE beyond the int range, together with a margin and a maximal gap, pushes every sum the
    // dialog needs past INT_MAX.
    IupSetAttributes(dialog, "SIZE=6597168168x6597168168, MARGIN=10x10, GAP=2147483647");
    IupMap(dialog);
    // The dialog's width clamps at INT_MAX, and its decoration is absorbed rather than added on
    // top.
    EXPECT_EQ(dialog->currentwidth, INT_MAX);
    float w = 0, h = 0;
    static_cast<NQWnd*>(dialog->handle)->GetSize(&w, &h);
    EXPECT_EQ(w, static_cast<float>(INT_MAX));
    EXPECT_EQ(h, static_cast<float>(INT_MAX));
    // after follows a child that is already INT_MAX wide plus GAP, so its position saturates. The
    // SE-aligned layer of width INT_MIN does the same.
    EXPECT_EQ(after->posx, INT_MAX);
    EXPECT_EQ(layer->posx, INT_MAX);
}

// A frame widget that is never smaller than 30 x 20 pixels.
class MinimumFrame : public GWindow {
public:
    MinimumFrame() : GWindow(nullptr, nullptr)
    {
        SetSegments(0, 1, 0, 1);   // no border of its own
        SetFrameInsets({0, 0, 0, 0});
    }
    // Raises any requested size to at least 30 by 20, so a size the frame asks of its widget comes
    // back clamped.
    void SetSize(float width, float height) override
    {
        GWindow::SetSize(std::max(width, 30.0f), std::max(height, 20.0f));
    }
};

TEST_F(LayoutTest, FrameAsksItsWidgetToTakeTheUserSize)
{
    Ihandle* frame = IupFrame(IupLabel("a"));
    Ihandle* dialog = IupDialog(frame);
    IupMap(dialog);
    // The frame gets a widget of its own kind (borders of 0).
    auto* old = static_cast<NQWnd*>(frame->handle);
    // The old widget is taken out of the lookup before deletion, so the lookup keeps no entry for
    // a deleted widget; the new one is inserted under the same element.
    qdWndLookupErase(old);
    delete old;
    auto* widget = new MinimumFrame;
    frame->handle = widget;
    qdWndLookupInsert(frame, widget);
    // 50 by 60 is the widget's own size; every case checks that it is back after qdSetNaturalSize.
    widget->SetSize(50, 60);
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {{nullptr, 30, 20}, {"10x10", 30, 20}, {"40x", 40, 20}, {"45x70", 45, 70}};
    for (const Case& c : cases) {
        IupStoreAttribute(frame, "RASTERSIZE", c.size);
        qdSetNaturalSize(frame);
        EXPECT_EQ(frame->naturalwidth, c.width) << (c.size ? c.size : "(none)");
        EXPECT_EQ(frame->naturalheight, c.height) << (c.size ? c.size : "(none)");
        float w = 0, h = 0;
        widget->GetSize(&w, &h);
        // The natural size comes from asking the widget to take the user size: "10x10" is raised
        // to 30 by 20, and "40x" keeps 40 but gets the minimum height of 20.
        EXPECT_EQ(w * 1000 + h, 50060) << "the widget's own size comes back";
    }
}

TEST_F(LayoutTest, ListWidthUsesTheMarginGivenAtMapTime)
{
    // A text list and a control list (the widget kit's list box).
    for (const char* attributes : {"1=abc, MARGINX=5", "CONTROL=YES, 1=abc, MARGINX=5"}) {
        Ihandle* list = IupList(nullptr);
        IupSetAttributes(list, attributes);
        qdSetNaturalSize(list);
        int unmapped = list->naturalwidth;  // no widget yet: no margin
        Ihandle* dialog = IupDialog(IupVbox(list, nullptr));
        IupMap(dialog);
        qdSetNaturalSize(list);
        // The mapped widget adds MARGINX on both sides: 2 * 5 = 10 over the unmapped width.
        EXPECT_EQ(list->naturalwidth, unmapped + 10) << attributes;
        IupSetAttribute(list, "MARGINX", "50");  // the widget keeps the margin it was given
        qdSetNaturalSize(list);
        EXPECT_EQ(list->naturalwidth, unmapped + 10) << attributes;
        IupDestroy(dialog);
    }
}

TEST_F(LayoutTest, MapLaysOutAndPlacesTheWidgets)
{
    Ihandle* a = Box("40x20");
    Ihandle* b = Box("30x10");
    Ihandle* dialog = IupDialog(IupVbox(a, b, nullptr));
    IupSetAttributes(dialog, "RESIZE=NO, MENUBOX=NO, BORDER=NO");
    EXPECT_EQ(IupMap(dialog), 0);
    auto* dw = static_cast<NQWnd*>(dialog->handle);
    float w = 0, h = 0;
    dw->GetSize(&w, &h);
    // With every decoration off, the dialog is the widest child (40) by the children's stacked
    // heights (20 + 10 = 30).
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    dw->SetPosition(100, 200);
    auto* bw = static_cast<NQWnd*>(b->handle);
    float x = 0, y = 0;
    bw->GetPosition(&x, &y);
    EXPECT_EQ(x, 100);
    // Moving the dialog's widget carries its children along: b sits at the dialog's x and 20 below
    // its y, under a.
    EXPECT_EQ(y, 220);
    bw->GetSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 30010);
    // The mapping flag is cleared once IupMap returns.
    EXPECT_EQ(iupGetOwnEnv(dialog, "IUPWIN_IS_MAPPING"), nullptr);

    // A refresh lays the dialog out again with the new sizes.
    IupStoreAttribute(b, "RASTERSIZE", "60x10");
    // The refresh reaches b's dialog and lays it out again, so the dialog widens to b's new 60.
    IupRefresh(b);
    dw->GetSize(&w, &h);
    EXPECT_EQ(w, 60);
    IupRefresh(IupLabel("loose"));  // no dialog: nothing
}

}  // namespace
