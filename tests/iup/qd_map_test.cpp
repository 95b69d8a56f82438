/*
 * Tests what mapping does: turning IUP-style element trees into widget-kit widgets, with the
 * attributes set before the map landing in the widgets' fields. Each test builds elements, sets
 * attributes as text, maps the tree (usually through MapInDialog), then reads the resulting widget
 * with As, Rows or Target. Boxes, zboxes, radios and menu items have no widget of their own and
 * share the handle of the element above them, so As on them yields that owner's widget. Named
 * handles (IupSetHandle) must exist before an attribute such as VALUE, IMAGE, MENU or PARENTDIALOG
 * names them. Some tests also read driver globals (qdMetrics, qdCurrentParent, qdWndLookupSize),
 * so the IupTest fixture's state is shared across a test's steps.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtextlist.h"

namespace {

using MapTest = IupTest;

// The element's widget as the widget-kit class it must be (null otherwise).
template <typename T>
T* As(Ihandle* e)
{
    // The handle is first taken as the widget base class, and the dynamic_cast then yields null
    // for a widget of another class or for an unmapped element whose handle is null.
    return dynamic_cast<T*>(static_cast<NQWnd*>(e->handle));
}

// The rows of a text list, in order.
std::vector<std::string> Rows(NQTextListbox* list)
{
    // Rows are read by index from 0 to GetCount, so the vector keeps the list's own order.
    std::vector<std::string> rows;
    // A 64-byte buffer is enough for the short rows these tests put in lists.
    char buffer[64];
    for (int i = 0; i < list->GetCount(); ++i) {
        list->GetItemText(i, buffer, sizeof buffer);
        rows.emplace_back(buffer);
    }
    return rows;
}

// The command target of an element's widget (as owners are kept).
CmdTarget* Target(Ihandle* e)
{
    // The widget is converted to its CmdTarget base, the type the tests compare against a widget's
    // owner field.
    return static_cast<NQWnd*>(e->handle);
}

// Maps e as the only child of a new dialog; returns the dialog.
Ihandle* MapInDialog(Ihandle* e)
{
    // The vbox between the dialog and e means a container under test always has a mapped dialog
    // above it, which boxes need to get a widget. The dialog is returned so the caller can destroy
    // the whole tree.
    Ihandle* dialog = IupDialog(IupVbox(e, nullptr));
    IupMap(dialog);
    return dialog;
}

// Runs once with ALL=NO and once with ALL=YES. With NO, a and c (not b, the layer named by VALUE)
// get their own VISIBLE entry and lose WF_SHOWN. With YES, all three stay shown. Either way the
// zbox records "second" as its old value.
TEST_F(MapTest, ZboxHidesAllButTheChildNamedByValue)
{
    for (const char* all : {"NO", "YES"}) {
        Ihandle* a = IupLabel("a");
        Ihandle* b = IupLabel("b");
        Ihandle* c = IupLabel("c");
        // The handle name must exist before VALUE refers to it, since VALUE names a layer by
        // handle.
        IupSetHandle("second", b);
        Ihandle* zbox = IupZbox(a, b, c, nullptr);
        IupSetAttribute(zbox, "VALUE", "second");
        IupSetAttribute(zbox, "ALL", all);
        Ihandle* dialog = MapInDialog(zbox);
        // Only the exact text "NO" hides layers in this test's expectation.
        bool hides = std::string(all) == "NO";
        for (Ihandle* e : {a, b, c}) {
            ASSERT_NE(e->handle, nullptr);
            bool hidden = hides && e != b;
            // iupGetOwnEnv ignores inherited attributes, so this checks that the mapping set
            // VISIBLE on the hidden layer itself.
            EXPECT_EQ(iupGetOwnEnv(e, "VISIBLE") != nullptr, hidden) << all;
            EXPECT_EQ((static_cast<NQWnd*>(e->handle)->m_flags & WF_SHOWN) != 0, !hidden) << all;
        }
        EXPECT_STREQ(iupGetOwnEnv(zbox, "DRV_ZBOX_OLDVALUE"), "second");
        IupDestroy(dialog);
    }
}

// A zbox with no VALUE names its layer by its first child's name; with
// neither (a script's zbox) it shows no layer, with a log line, and the
// program goes on. Without children there is nothing to show or log.
TEST_F(MapTest, ZboxWithNoLayerNamedShowsNone)
{
    struct Case {
        const char* all;
        int children;
        bool logged;
    };
    // Two children with ALL=NO or YES, both logged; no children, nothing logged. The labels are
    // unnamed, so neither VALUE nor a first child's name picks a layer.
    const Case cases[] = {{"NO", 2, true}, {"YES", 2, true}, {"NO", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all) + " " + std::to_string(c.children));
        // The zbox is made empty and children are appended one by one, so the zero-children case
        // uses the same path.
        Ihandle* zbox = IupZbox(nullptr);
        for (int i = 0; i < c.children; ++i)
            IupAppend(zbox, IupLabel("unnamed"));
        IupSetAttribute(zbox, "ALL", c.all);
        // Capture wraps only the mapping, so the log holds just what mapping printed.
        testing::internal::CaptureStdout();
        Ihandle* dialog = MapInDialog(zbox);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("no layer shown") != std::string::npos, c.logged) << log;
        ASSERT_NE(zbox->handle, nullptr);
        bool hides = std::string(c.all) == "NO";
        // With no layer shown, ALL=NO leaves every child without WF_SHOWN and ALL=YES leaves every
        // child shown.
        for (Ihandle* e = zbox->firstchild; e; e = e->brother) {
            ASSERT_NE(e->handle, nullptr);
            EXPECT_EQ((static_cast<NQWnd*>(e->handle)->m_flags & WF_SHOWN) != 0, !hides);
        }
        // An empty old value is recorded when no layer is chosen, which the test tells apart from
        // a null entry.
        EXPECT_STREQ(iupGetOwnEnv(zbox, "DRV_ZBOX_OLDVALUE"), "");
        IupDestroy(dialog);
    }
}

// Boxes, fills, zboxes and radios take the widget of the dialog above
// them. Mapped by a script with none there (outside any dialog, or under
// one that is not mapped) they stay unmapped with their children, with a
// log line, and the program goes on; mapped once the dialog is, they map.
TEST_F(MapTest, ContainersWithNoDialogWidgetStayUnmapped)
{
    using Make = Ihandle* (*)(Ihandle* child);
    // One maker per container kind. The zbox maker names its child "layer" so the zbox has a layer
    // to show. The radio maker wraps the child in a vbox, so the label sits two levels down.
    const Make makers[] = {
        [](Ihandle* c) { return IupVbox(c, nullptr); },
        [](Ihandle* c) { return IupHbox(c, nullptr); },
        [](Ihandle* c) { IupSetHandle("layer", c); return IupZbox(c, nullptr); },
        [](Ihandle* c) { return IupRadio(IupVbox(c, nullptr)); },
    };
    // Each kind is mapped alone and then under a dialog that has not been mapped yet, both cases
    // needing the "not mapped" log.
    for (Make make : makers) {
        for (bool inDialog : {false, true}) {
            Ihandle* label = IupLabel("x");
            Ihandle* box = make(label);
            SCOPED_TRACE(std::string(box->type) + (inDialog ? " in a dialog" : " alone"));
            Ihandle* dialog = inDialog ? IupDialog(box) : nullptr;
            testing::internal::CaptureStdout();
            // Mapping the container directly, not the dialog, is what leaves it with no dialog
            // widget to take.
            IupMap(box);
            std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(log.find("not mapped"), std::string::npos) << log;
            EXPECT_EQ(box->handle, nullptr);
            EXPECT_EQ(label->handle, nullptr);
            // Mapping the dialog afterwards maps the container, which takes the dialog's handle,
            // and then its label.
            if (dialog) {
                IupMap(dialog);
                EXPECT_EQ(box->handle, dialog->handle);
                EXPECT_NE(label->handle, nullptr);
            }
            // When present, the dialog is destroyed because it holds the box; otherwise the box is
            // the tree's root.
            IupDestroy(dialog ? dialog : box);
        }
    }
    // A fill has no child, so it is checked once, mapped alone.
    Ihandle* fill = IupFill();
    testing::internal::CaptureStdout();
    IupMap(fill);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not mapped"), std::string::npos);
    EXPECT_EQ(fill->handle, nullptr);
    IupDestroy(fill);
}

TEST_F(MapTest, ToggleStyleInsideAndOutsideARadio)
{
    Ihandle* inside = IupToggle("in", nullptr);
    Ihandle* second = IupToggle("in2", nullptr);
    Ihandle* outside = IupToggle("out", nullptr);
    // One hbox holds a radio with two toggles and a third toggle outside it, so both styles come
    // from the same mapping.
    MapInDialog(IupHbox(IupRadio(IupVbox(inside, second, nullptr)), outside, nullptr));
    // Style 512 is the radio button's frame style, 256 the check box's.
    for (Ihandle* radio : {inside, second}) {
        ASSERT_NE(As<NQButton>(radio), nullptr);
        EXPECT_EQ(As<NQButton>(radio)->m_state.style, 2);
    }
    ASSERT_NE(As<NQButton>(outside), nullptr);
    EXPECT_EQ(As<NQButton>(outside)->m_state.style, 1);
    EXPECT_EQ(As<NQiupButton>(outside), nullptr);  // toggles take the plain button
    // qdMetrics.togglestyle is a driver global, read here after the map.
    EXPECT_EQ(qdMetrics.togglestyle, 256);
}

// Four IUP lists map to different widget classes: one with element children and one with
// CONTROL=YES to NQiupList, DROPDOWN to QDComboWidget, and the rest to NQTextListbox.
TEST_F(MapTest, ListKinds)
{
    Ihandle* withChildren = IupList(nullptr);
    IupAppend(withChildren, IupLabel("row"));
    Ihandle* control = IupList(nullptr);
    IupSetAttribute(control, "CONTROL", "YES");
    Ihandle* dropdown = IupList(nullptr);
    IupSetAttributes(dropdown, "DROPDOWN=YES, VISIBLE_ITEMS=0, 1=one, 2=two, 3=three, VALUE=2");
    Ihandle* multiple = IupList(nullptr);
    IupSetAttributes(multiple, "MULTIPLE=YES, WORDWRAP=YES, 1=a, 2=b, 4=d, VALUE=+-+");
    MapInDialog(IupHbox(withChildren, control, dropdown, multiple, nullptr));
    NQiupList* rows = As<NQiupList>(withChildren);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetRowCount(), 1);
    // A child-built list holds the child element's widget in its single cell, not text.
    EXPECT_EQ(rows->GetCell(0, 0), iupFirstChild(withChildren)->handle);  // the row is the child's widget
    ASSERT_NE(As<NQiupList>(control), nullptr);
    EXPECT_EQ(As<NQiupList>(control)->GetRowCount(), 0);
    QDComboWidget* combo = As<QDComboWidget>(dropdown);
    ASSERT_NE(combo, nullptr);
    // VISIBLE_ITEMS=0 is not kept as 0: the combo ends with 30 visible items.
    EXPECT_EQ(combo->m_visibleitems, 30);
    EXPECT_EQ(combo->m_items, (std::vector<std::string>{"one", "two", "three"}));
    // VALUE is one-based in attributes, so VALUE=2 becomes index 1.
    EXPECT_EQ(combo->m_index, 1);
    // A null text part yields "" so the check fails as a mismatch and does not dereference null.
    EXPECT_EQ(combo->m_text.m_text ? std::string(combo->m_text.m_text->GetText()) : "", "two");
    NQTextListbox* text = As<NQTextListbox>(multiple);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_style, NQTextListbox::STYLE_MULTIPLE | NQTextListbox::STYLE_WORDWRAP);
    EXPECT_TRUE(text->m_wordwrap);
    // Item 3 is unset, so items stop at "b" and item 4 ("d") is never read.
    EXPECT_EQ(Rows(text), (std::vector<std::string>{"a", "b"}));  // up to the first gap
    // "+-+": row 0 selected, row 1 not; the third mark has no row.
    EXPECT_EQ(text->IsSelected(0), 1);
    EXPECT_EQ(text->IsSelected(1), 0);
    EXPECT_EQ(text->CountSelected(), 1);
}

TEST_F(MapTest, TextLengthLimits)
{
    Ihandle* multiline = IupMultiLine(nullptr);
    Ihandle* text = IupText(nullptr);
    Ihandle* limited = IupText(nullptr);
    IupSetAttributes(limited, "NC=12, VALUE=hello, PASSWORD=YES, BORDER=NO");
    MapInDialog(IupHbox(multiline, text, limited, nullptr));
    // A widget built with null arguments shows the widget's default length limit, which a plain
    // IupText is expected to keep.
    NQEdit fresh(nullptr, nullptr, nullptr);
    for (Ihandle* e : {multiline, text, limited})
        ASSERT_NE(As<NQiupEdit>(e), nullptr);
    // A multiline gets a fixed 32767-character limit.
    EXPECT_EQ(As<NQEdit>(multiline)->m_maxlength, 32767u);
    EXPECT_TRUE(As<NQEdit>(multiline)->m_multiline);
    EXPECT_EQ(As<NQEdit>(text)->m_maxlength, fresh.m_maxlength);  // the widget's own limit
    EXPECT_FALSE(As<NQEdit>(text)->m_multiline);
    NQEdit* l = As<NQEdit>(limited);
    // NC=12 sets the limit to 12.
    EXPECT_EQ(l->m_maxlength, 12u);
    EXPECT_STREQ(l->GetText(), "hello");
    EXPECT_EQ(l->m_password, 1);
    // Setting VALUE at map time leaves the caret at 0, not at the end of "hello".
    EXPECT_EQ(l->m_caret, 0);
    // BORDER=NO clears the border flag that the other edits keep.
    EXPECT_FALSE(l->m_flags & WF_BORDER);
}

// Each case maps a fresh dialog and compares its whole style word and its owner. The last case has
// FULLSCREEN=yes in lower case, and it gets the same word as plain TITLE=t.
TEST_F(MapTest, DialogStyleWords)
{
    Ihandle* owner = IupDialog(nullptr);
    // The owner dialog is named so PARENTDIALOG=owner can find it.
    IupSetHandle("owner", owner);
    struct Case {
        const char* attributes;
        uint32_t style;
    } cases[] = {
        {"TITLE=t, PARENTDIALOG=owner", 0x300020 | 0x10000 | 0x80000},
        {"TITLE=t", 0x400000 | 0x10000 | 0x80000},
        {"MENUBOX=NO, RESIZE=NO", 0x100020},
        {"MENUBOX=NO, RESIZE=NO, BORDER=NO", 0x100000},
        {"MAXBOX=YES, MINBOX=YES, MENUBOX=NO, RESIZE=NO", 0x400000 | 0x20000 | 0x40000},
        {"TITLE=t, PARENTDIALOG=owner, FULLSCREEN=YES", 0x100000},
        {"TITLE=t, FULLSCREEN=YES, TOPMOST=YES", 0x10100000},
        {"TITLE=t, FULLSCREEN=yes", 0x400000 | 0x10000 | 0x80000},  // only the exact text
    };
    for (const Case& c : cases) {
        Ihandle* d = IupDialog(nullptr);
        IupSetAttributes(d, c.attributes);
        IupMap(d);
        auto* w = dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(d->handle));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_style, c.style) << c.attributes;
        // The expected owner is the named dialog's target only when the case sets PARENTDIALOG;
        // otherwise it is null.
        EXPECT_EQ(w->owner, std::string(c.attributes).find("PARENTDIALOG") != std::string::npos ? Target(owner) : nullptr)
            << c.attributes;
        IupDestroy(d);
    }
}

TEST_F(MapTest, CommonSetUp)
{
    Ihandle* plain = IupButton("b", nullptr);
    Ihandle* set = IupButton("c", nullptr);
    // The second button sets many common attributes at once, against the first button, which sets
    // none.
    IupSetAttributes(set, "VISIBLE=NO, ACTIVE=NO, TABSTOP=NO, GROUPSTOP=YES, TOUCHHOVER=YES, BORDER=NO, "
                          "FGCOLOR=\"0 255 0\", BGCOLOR=\"0 0 255 255 *\", BEGINDRAG_CB=drag");
    Ihandle* longpress = IupCanvas(nullptr);
    IupSetAttribute(longpress, "WANTSLONGPRESS", "YES");
    MapInDialog(IupHbox(plain, set, longpress, nullptr));
    NQWnd* p = static_cast<NQWnd*>(plain->handle);
    EXPECT_TRUE(p->m_flags & WF_SHOWN);
    // A button with no attributes is shown and has none of these flags.
    EXPECT_FALSE(p->m_flags & (WF_DISABLED | WF_GROUP | WF_NOCAPTURE | WF_LONGPRESS));
    NQButton* s = As<NQiupButton>(set);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->m_flags & WF_SHOWN);
    EXPECT_TRUE(s->m_flags & WF_DISABLED);
    EXPECT_FALSE(s->m_flags & WF_FOCUSABLE);
    EXPECT_FALSE(s->m_flags & WF_BORDER);
    EXPECT_TRUE(s->m_flags & WF_GROUP);
    EXPECT_TRUE(s->m_flags & WF_NOCAPTURE);
    // For the fully set button, both bits under 0x60000000 are set; the long-press canvas below
    // has only 0x20000000 of them.
    EXPECT_EQ(s->m_flags & 0x60000000u, 0x60000000u);
    // FGCOLOR "0 255 0" becomes green for both the text and hover text colour. BGCOLOR with an
    // alpha and a trailing '*' becomes the blue frame colour, with alpha 1.
    const float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s->m_textcolor[i], green[i]) << i;
        EXPECT_FLOAT_EQ(s->m_hovertextcolor[i], green[i]) << i;
        EXPECT_FLOAT_EQ(s->m_framecolor[i], blue[i]) << i;
    }
    EXPECT_EQ(s->m_frame.m_material.flags, 33u | 0xcu);
    EXPECT_EQ(As<NQWnd>(longpress)->m_flags & 0x60000000u, 0x20000000u);
    EXPECT_EQ(s->m_state.style, 0);  // a push button
}

TEST_F(MapTest, CanvasFlags)
{
    struct Case {
        const char* attributes;
        uint32_t flags;
    } cases[] = {
        {"", 0x8000001 | 0x20 | 0x4000000},
        {"SCROLLBAR=YES, BORDER=NO, CLIPCHILDREN=NO", 0x8000001 | 0x3000000},
        {"SCROLLBAR=VERTICAL, CLIPCHILDREN=NO", 0x8000001 | 0x1000000 | 0x20},
    };
    for (const Case& c : cases) {
        Ihandle* canvas = IupCanvas(nullptr);
        IupSetAttributes(canvas, c.attributes);
        Ihandle* dialog = MapInDialog(canvas);
        // WF_SHOWN is masked out, so only the bits that come from the canvas's attributes are
        // compared.
        EXPECT_EQ(As<NQCanvas>(canvas)->m_flags & ~uint32_t(WF_SHOWN), c.flags) << c.attributes;
        IupDestroy(dialog);
    }
}

// Four floats, "%g" joined by blanks.
std::string Four(const float* f)
{
    // "%g" drops trailing zeros, so 0.5 prints as "0.5" and 1 as "1". This lets tests compare
    // colours and rectangles as short text.
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%g %g %g %g", f[0], f[1], f[2], f[3]);
    return buffer;
}

// A colour text as the widgets receive it: linear RGBA joined by blanks.
std::string Linear(const char* text)
{
    float rgba[4];
    // The driver's own parser converts the colour text, so the expected value matches what the
    // driver's colour globals become.
    qdParseColor(text, rgba);
    return Four(rgba);
}

// A named image element of the given size.
Ihandle* NamedImage(const char* name, unsigned width, unsigned height)
{
    // One static all-zero 64 by 64 pixel block serves every image, so any size up to 64 by 64
    // reads within it.
    static const unsigned char kPixels[64 * 64] = {};
    Ihandle* image = IupImage(width, height, kPixels);
    IupSetHandle(name, image);
    return image;
}

TEST_F(MapTest, MapTimeAttributesReachTheWidgets)
{
    NamedImage("img", 8, 4);
    Ihandle* label = IupLabel("l");
    Ihandle* unwrapped = IupLabel("l");
    // WORDWRAP=off clears the flag that a plain label has.
    IupSetAttribute(unwrapped, "WORDWRAP", "off");
    Ihandle* icon = IupLabel(nullptr);
    IupSetAttributes(icon, "IMAGE=img, UV=\"0 0 0.5 0.5\"");
    Ihandle* segmented = IupLabel(nullptr);
    // SEGMENTED with an image turns the label into a segmented icon, not a plain icon.
    IupSetAttributes(segmented, "IMAGE=img, SEGMENTED=\"0.25 0.25 0.75 0.75\", UV=\"0 0 1 1\"");
    Ihandle* button = IupButton("b", nullptr);
    IupSetAttributes(button, "IMAGE=img, CENTERUV=\"0.1 0.2 0.9 0.8\", UV=\"0 0 1 0.5\", GLOWBORDER=3, "
                             "BGCOLOR=\"255 255 255\", DISABLEDTEXTCOLOR=\"255 0 0\", "
                             "UNDERLINETEXTCOLOR=\"0 0 255\", BORDER=7");
    Ihandle* plainButton = IupButton("p", nullptr);
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "MARGINX=3, UV=\"0 0 1 1\", CENTERUV=\"0.3 0.3 0.7 0.7\", PROTECTED=YES, "
                           "BOXCOLOR=\"255 255 255\"");
    Ihandle* multiline = IupMultiLine(nullptr);
    IupSetAttributes(multiline, "INDENT=YES, SCROLLBARSTYLE=3, MARGINY=2.5");
    Ihandle* plainMultiline = IupMultiLine(nullptr);
    Ihandle* control = IupList(nullptr);
    IupSetAttributes(control, "CONTROL=YES, SPACING=4");
    Ihandle* combo = IupList(nullptr);
    IupSetAttributes(combo, "DROPDOWN=YES, FOCUSEDBORDERCOLOR=\"0 255 0\", BORDERCOLOR=\"0 0 0\"");
    Ihandle* plainCombo = IupList(nullptr);
    IupSetAttribute(plainCombo, "DROPDOWN", "YES");
    Ihandle* textList = IupList(nullptr);
    Ihandle* canvas = IupCanvas(nullptr);
    IupSetAttributes(canvas, "SCROLLBAR=HORIZONTAL, XMAX=100, POSX=5, XSTYLE=2, SCROLLBARSIZE=12, "
                             "CANVASLINES=\"w 3;10,10-20,10\"");
    Ihandle* toggle = IupToggle("t", nullptr);
    IupSetAttribute(toggle, "UV", "0.5 0.5 1 1");
    MapInDialog(IupHbox(IupVbox(label, unwrapped, icon, segmented, button, plainButton, nullptr),
                        IupVbox(text, multiline, plainMultiline, control, combo, plainCombo, nullptr),
                        IupVbox(textList, canvas, toggle, nullptr), nullptr));
    // The widget kit's classes hold what their setters were given.
    EXPECT_TRUE(As<NQLabel>(label)->m_text->m_textflags & TF_WORDWRAP);
    EXPECT_FALSE(As<NQLabel>(unwrapped)->m_text->m_textflags & TF_WORDWRAP);
    ASSERT_NE(As<NQIcon>(icon), nullptr);
    EXPECT_EQ(Four(As<NQIcon>(icon)->m_uv), "0 0 0.5 0.5");
    NQSegmentedIcon* nine = As<NQSegmentedIcon>(segmented);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(Four(nine->m_centre), "0.25 0.25 0.75 0.75");
    EXPECT_EQ(Four(nine->m_uv), "0 0 1 1");
    // The segment size comes from the named image, 8 by 4, not from the UV rectangle.
    EXPECT_EQ(nine->m_segment[0], 8);  // the texture's size
    EXPECT_EQ(nine->m_segment[1], 4);
    NQButton* b = As<NQiupButton>(button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Four(b->m_frame.m_centre), "0.1 0.2 0.9 0.8");
    EXPECT_EQ(Four(b->m_frame.m_uv), "0 0 1 0.5");
    EXPECT_EQ(b->m_glowborder, 3);
    EXPECT_EQ(Four(b->m_framecolor), "1 1 1 1");
    EXPECT_EQ(Four(b->m_disabledtextcolor), "1 0 0 1");
    // BORDER=7 on the button ends as a border of 3, while the button with no BORDER gets 2.
    EXPECT_EQ(b->m_border, 3);
    EXPECT_EQ(As<NQButton>(plainButton)->m_border, 2);
    NQiupEdit* t = As<NQiupEdit>(text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_leftmargin, 3);
    // MARGINX sets only the left margin; the top stays 0.
    EXPECT_EQ(t->m_topmargin, 0);
    EXPECT_EQ(Four(t->m_frame.m_uv), "0 0 1 1");
    EXPECT_EQ(Four(t->m_frame.m_centre), "0.3 0.3 0.7 0.7");
    EXPECT_TRUE(t->m_protected);
    // With no border colour set, the edit's first line uses the driver's default border colour.
    EXPECT_EQ(Four(t->m_lines[0]->m_material.diffuse), Linear(qdBorderColor));
    // The common set-up comes after the class's own attributes: its BGCOLOR
    // (the driver's default "0 0 0" here) sets both box colours last.
    EXPECT_EQ(Four(t->m_boxcolor), "0 0 0 1");
    EXPECT_EQ(Four(t->m_hoverboxcolor), "0 0 0 1");
    NQiupEdit* m = As<NQiupEdit>(multiline);
    EXPECT_TRUE(m->m_multiline);
    EXPECT_TRUE(m->m_display->m_textflags & TF_INDENT);
    // MARGINY keeps its fraction: 2.5, not a rounded value.
    EXPECT_EQ(m->m_topmargin, 2.5);
    EXPECT_FALSE(m->m_protected);
    NQiupEdit* pm = As<NQiupEdit>(plainMultiline);
    EXPECT_TRUE(pm->m_multiline);
    EXPECT_FALSE(pm->m_display->m_textflags & TF_INDENT);
    EXPECT_EQ(pm->m_topmargin, 0);
    NQiupList* c = As<NQiupList>(control);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_spacing, 4);
    EXPECT_EQ(Four(c->m_borders[0]->m_material.diffuse), Linear(qdBorderColor));
    QDComboWidget* k = As<QDComboWidget>(combo);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Four(k->m_selcolor), Linear(qdSelectionColor));
    // BORDERCOLOR "0 0 0" reaches the combo's first line as opaque black.
    EXPECT_EQ(Four(k->m_lines[0]->m_material.diffuse), "0 0 0 1");
    EXPECT_TRUE(k->m_hasfocusedbordercolor);
    EXPECT_EQ(Four(k->m_focusedbordercolor), "0 1 0 1");
    // The focused border colour is flagged only when FOCUSEDBORDERCOLOR was given.
    EXPECT_FALSE(As<QDComboWidget>(plainCombo)->m_hasfocusedbordercolor);
    EXPECT_EQ(Four(As<NQButton>(toggle)->m_frame.m_uv), "0.5 0.5 1 1");
    NQTextListbox* rows = As<NQTextListbox>(textList);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(Four(rows->m_selectioncolor), Linear(qdSelectionColor));
    EXPECT_EQ(Four(rows->m_inactivecolor), Linear(qdUnfocusedSelectionColor));
    EXPECT_EQ(Four(rows->m_list.m_borders[0]->m_material.diffuse), Linear(qdBorderColor));
    // Style 0 because this list sets neither MULTIPLE nor WORDWRAP.
    EXPECT_EQ(rows->m_style, 0);

    // The canvas holds its bar and its lines: the horizontal bar only, 12
    // thick, range 0 to 100 with the position 5; one segment 3 wide.
    NQCanvas* cv = As<NQCanvas>(canvas);
    ASSERT_NE(cv, nullptr);
    EXPECT_FLOAT_EQ(cv->m_scrollbarsize, 12);
    ASSERT_NE(cv->m_bars[0], nullptr);
    EXPECT_EQ(cv->m_bars[1], nullptr);
    EXPECT_FLOAT_EQ(cv->m_bars[0]->maxpos, 100);
    EXPECT_FLOAT_EQ(cv->m_bars[0]->minpos, 0);
    EXPECT_FLOAT_EQ(cv->GetBarPos(0), 5);
    // XSTYLE=2 reaches the horizontal bar as its m_nobuttons value.
    EXPECT_EQ(cv->m_bars[0]->m_nobuttons, 2);
    ASSERT_EQ(cv->m_segments.size(), 1u);
    // "w 3" in CANVASLINES sets the segment's width, stored as half of it: 1.5.
    EXPECT_FLOAT_EQ(cv->m_segments[0]->m_halfwidth * 2, 3);
}

TEST_F(MapTest, FrameStylesAndNineSliceInsets)
{
    // The 40 by 20 image makes the nine-slice grid stand for a texture width of 40 in the image
    // cases.
    NamedImage("frameimg", 40, 20);
    // style: the GWindow style word (mirrored bit 0, type from bit 4).
    struct Case {
        const char* attributes;
        int style;
        float insets[4];
        int orientation;
        bool centre;
        float segment;   // the texture width the nine-slice grid stands for
    } cases[] = {
        {"", 4 << 4, {18, 12, 8, 8}, 0, true, 64},
        {"VALUE=5", 2 << 4 | 1, {20, 36, 44, 20}, 1, true, 256},
        {"VALUE=9", 4 << 4 | 1, {8, 12, 18, 8}, 1, true, 64},
        {"VALUE=-3", int(-1u << 4) | 1, {20, 92, 44, 76}, 1, true, 256},   // any other type: type 0's looks
        {"VALUE=many", 0, {44, 92, 20, 76}, 0, true, 256},
        {"BORDER=\"1 2 3 4\"", 4 << 4, {18, 12, 8, 8}, 0, true, 64},   // a frame style brings its insets
        {"SEGMENTED=\"0.25 0.25 0.75 0.5\", IMAGE=frameimg", 100 << 4, {10, 5, 10, 10}, 0, true, 40},
        {"SEGMENTED=\"0.25 0.25 0.75 0.5\", IMAGE=frameimg, BORDER=\"1 2 3 4\"", 100 << 4, {1, 2, 3, 4}, 0, true, 40},
        {"SEGMENTED=\"0.25 0.25 0.75 0.5\", IMAGE=nosuchfile.png", 100 << 4, {0, 0, 0, 0}, 0, true, 0},
        {"SEGMENTED=\"0.25 0.25 0.75 0.5\", BORDER=\"1 2 3 4\"", 100 << 4, {1, 2, 3, 4}, 0, true, 0},
        {"VALUE=3, SEGMENTED=\"0 0 1 1\", IMAGE=frameimg", 100 << 4, {0, 0, 0, 0}, 0, true, 40},
        {"SEGMENTED=\"0 0 1 1\", ROTATION=90, DRAWCENTER=NO, IMAGE=frameimg", 100 << 4, {0, 0, 0, 0}, 2, false, 40},
        {"SEGMENTED=\"1 2\"", 0, {44, 92, 20, 76}, 0, true, 256},   // not a valid centre: as made
    };
    // Each case maps a frame around a label, then checks the style word, insets, orientation,
    // centre cell, segment width and the child's offset.
    for (const Case& c : cases) {
        Ihandle* frame = IupFrame(IupLabel("in"));
        IupSetAttributes(frame, c.attributes);
        Ihandle* dialog = MapInDialog(frame);
        GWindow* w = As<GWindow>(frame);
        ASSERT_NE(w, nullptr) << c.attributes;
        EXPECT_EQ(w->m_style, c.style) << c.attributes;
        // The insets are read back in left, top, right, bottom order to line up with the case's
        // array.
        GWindowInsets insets = w->GetFrameInsets();
        const float got[4] = {insets.left, insets.top, insets.right, insets.bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], c.insets[i]) << c.attributes << " inset " << i;
        EXPECT_EQ(w->m_orientation, c.orientation) << c.attributes;
        EXPECT_EQ(w->m_centrecell, c.centre) << c.attributes;
        EXPECT_FLOAT_EQ(w->m_segment[0], c.segment) << c.attributes;
        if (c.segment > 0) {   // the grid's centre cell is its last six indices
            // When the grid is drawn, 54 indices include the centre cell, and 48 leave it out
            // (DRAWCENTER=NO).
            EXPECT_EQ(w->m_primitive.data.trianglearray.numindices, c.centre ? 54 : 48) << c.attributes;
        }
        // The child sits inside the insets.
        NQWnd* child = static_cast<NQWnd*>(iupFirstChild(frame)->handle);
        // The child's offset from the frame equals the saturated left and top insets.
        EXPECT_FLOAT_EQ(child->m_pos[0] - w->m_pos[0], float(qdSat(got[0]))) << c.attributes;
        EXPECT_FLOAT_EQ(child->m_pos[1] - w->m_pos[1], float(qdSat(got[1]))) << c.attributes;
        IupDestroy(dialog);
    }
}

TEST_F(MapTest, DialogPlacedIn3D)
{
    struct Case {
        const char* attributes;
        int mode;
        float position[3], orientation[4], scale[3], anchor[3];
        int alignment;
    } cases[] = {
        {"3DPOSITION=\"1 2 3\", 3DALIGNMENT=SE", 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, 0},  // flat
        {"3DMODE=2, 3DPOSITION=\"1 2 3\", 3DORIENTATION=\"0 0 2 0\", 3DSCALE=\"2 2 2\", "
         "3DANCHOROFFSET=\"0 5 0\", 3DALIGNMENT=SE",
         2, {1, 2, 3}, {0, 0, 1, 0}, {2, 2, 2}, {0, 5, 0}, 6},
        {"3DMODE=3, 3DORIENTATION=\"1 2 3\", 3DALIGNMENT=north, 3DPOSITION=\"1 2\"", 3, {0, 0, 0}, {1, 2, 3, 1},
         {1, 1, 1}, {0, 0, 0}, 0},
        {"3DMODE=1, 3DALIGNMENT=ALEFT", 1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        Ihandle* d = IupDialog(nullptr);
        IupSetAttributes(d, c.attributes);
        IupMap(d);
        auto* w = dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(d->handle));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_3dmode, c.mode) << c.attributes;
        EXPECT_EQ(w->m_3dalignment, c.alignment) << c.attributes;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(w->m_3dposition[i], c.position[i]) << c.attributes;
            EXPECT_FLOAT_EQ(w->m_3dscale[i], c.scale[i]) << c.attributes;
            EXPECT_FLOAT_EQ(w->m_3danchoroffset[i], c.anchor[i]) << c.attributes;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(w->m_3dorientation[i], c.orientation[i]) << c.attributes;
        IupDestroy(d);
    }
}

TEST_F(MapTest, ListValuesAtTheIntLimits)
{
    struct Case {
        const char* value;
        int selected;
    } cases[] = {{"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}, {"99999999999", INT_MAX - 1}, {"3", 2}};
    for (const Case& c : cases) {
        Ihandle* combo = IupList(nullptr);
        IupSetAttributes(combo, "DROPDOWN=YES, 1=a, 2=b, 3=c");
        // IupStoreAttribute copies the string from the case array, and the value is set before
        // mapping so mapping is what reads it.
        IupStoreAttribute(combo, "VALUE", c.value);
        Ihandle* textList = IupList(nullptr);
        IupSetAttributes(textList, "1=a, 2=b, 3=c");
        IupStoreAttribute(textList, "VALUE", c.value);
        Ihandle* dialog = MapInDialog(IupHbox(combo, textList, nullptr));
        // The drop-down keeps its index below its item count; below 0 it is
        // kept while its arrows are hidden (the dialog is not shown).
        EXPECT_EQ(As<QDComboWidget>(combo)->m_index, c.selected > 2 ? 2 : c.selected) << c.value;
        // The text list selects a row within its rows and nothing otherwise.
        bool within = c.selected >= 0 && c.selected <= 2;
        EXPECT_EQ(As<NQTextListbox>(textList)->GetSelectedIndex(), within ? c.selected : -1) << c.value;
        IupDestroy(dialog);
    }
}

TEST_F(MapTest, MenusAreNumberedInOrder)
{
    Ihandle* open = IupItem("Open", nullptr);
    Ihandle* recent = IupItem("Recent", nullptr);
    Ihandle* quit = IupItem("Quit", nullptr);
    IupSetAttribute(quit, "ACTIVE", "NO");
    Ihandle* sub = IupSubmenu("More", IupMenu(recent, nullptr));
    Ihandle* menu = IupMenu(open, sub, IupSeparator(), quit, nullptr);
    IupSetHandle("menu", menu);
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttribute(dialog, "MENU", "menu");
    IupMap(dialog);
    // Serial numbers run depth first: menu n, Open n+1, More n+2, its inner menu n+3, Recent n+4,
    // the separator n+5, Quit n+6.
    int n = menu->serial;  // the counter runs on over the whole program
    EXPECT_GE(n, 1);
    EXPECT_EQ(open->serial, n + 1);
    EXPECT_EQ(sub->serial, n + 2);
    EXPECT_EQ(iupFirstChild(sub)->serial, n + 3);
    EXPECT_EQ(recent->serial, n + 4);
    EXPECT_EQ(quit->serial, n + 6);
    // Items have no widget of their own: they share their menu's handle, and a submenu shares its
    // inner menu's.
    EXPECT_EQ(open->handle, menu->handle);
    EXPECT_EQ(sub->handle, iupFirstChild(sub)->handle);
    NQMenu* bar = qdMenuWidget(menu);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> rows;
    // Each row is written as kind, serial, label text and a disabled mark, so the whole menu bar
    // compares as one vector.
    for (const NQMenuRow& r : bar->m_rows)
        rows.push_back(std::to_string(r.kind) + " " + std::to_string(r.number) + " " + r.label->m_text->GetText() +
                       ((r.label->m_flags & WF_DISABLED) ? " disabled" : ""));
    // Only the top menu's rows appear: Recent is in the submenu. The separator row shows "------"
    // and is disabled.
    EXPECT_EQ(rows, (std::vector<std::string>{"1024 " + std::to_string(n + 1) + " Open",
                                              "256 " + std::to_string(n + 2) + " More",
                                              "512 " + std::to_string(n + 5) + " ------ disabled",
                                              "1024 " + std::to_string(n + 6) + " Quit disabled"}));
    auto* dw = dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(dialog->handle));
    // The dialog keeps the menu's widget as its menu.
    EXPECT_EQ(dw->m_menu, menu->handle);
}

TEST_F(MapTest, MappingAMappedDialogMapsOnlyWhatIsNew)
{
    Ihandle* first = IupLabel("first");
    Ihandle* box = IupVbox(first, nullptr);
    Ihandle* dialog = IupDialog(box);
    IupMap(dialog);
    void* firstWidget = first->handle;
    int width = first->currentwidth;
    // The size change comes after the first map, so a second layout would change the width.
    IupStoreAttribute(first, "RASTERSIZE", "300x10");
    Ihandle* second = IupLabel("second");
    IupAppend(box, second);
    // Mapping again returns 0 and maps only the new label. The first label keeps its widget and
    // its width, since the dialog is not laid out again.
    EXPECT_EQ(IupMap(dialog), 0);
    EXPECT_EQ(first->handle, firstWidget);
    EXPECT_NE(second->handle, nullptr);
    EXPECT_EQ(first->currentwidth, width);  // the dialog was not laid out again
    // The new label's widget is placed under the dialog's widget, as boxes have none.
    EXPECT_EQ(static_cast<NQWnd*>(second->handle)->m_parent, dialog->handle);
}

TEST_F(MapTest, RemapMovesTheWidgetUnderTheNewParent)
{
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "1=a, 2=b");
    Ihandle* d1 = MapInDialog(list);
    auto* w = As<NQTextListbox>(list);
    ASSERT_NE(w, nullptr);
    Ihandle* d2 = IupDialog(IupVbox(nullptr));
    IupMap(d2);
    // Row 3 is added after the first map, so the remap must read the items again.
    IupSetAttribute(list, "3", "c");
    // Remapping keeps the same widget object and moves it under the second dialog's widget, with
    // that dialog's target as owner.
    qdMapWithParent(list, d2);
    EXPECT_EQ(As<NQTextListbox>(list), w);
    EXPECT_EQ(w->m_parent, d2->handle);
    EXPECT_EQ(w->owner, Target(d2));
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"a", "b", "c"}));  // emptied, then filled again
    // The mapping's current-parent globals are cleared afterwards, so a later map does not inherit
    // d2.
    EXPECT_EQ(qdCurrentParentWnd, nullptr);
    EXPECT_EQ(qdCurrentParent, nullptr);
    (void)d1;
}

// Mapping keeps its own stack: a dialog whose boxes nest 100,000 deep shows
// (the tree is built and checked with loops too), a mapped tree passes
// IupMap on to a new element at its bottom, and the tree unmaps whole.
TEST_F(MapTest, BoxesNestedDeepMapWithoutRecursion)
{
    // 100,000 nested boxes, alternately hbox and vbox, would exhaust the call stack if mapping
    // recursed once per level.
    constexpr int kDepth = 100000;
    Ihandle* label = IupLabel("deep");
    Ihandle* inner = label;
    for (int i = 0; i < kDepth; ++i)
        inner = i % 2 ? IupVbox(inner, nullptr) : IupHbox(inner, nullptr);
    Ihandle* dialog = IupDialog(inner);
    EXPECT_EQ(IupShow(dialog), 0);
    ASSERT_NE(dialog->handle, nullptr);
    EXPECT_TRUE(static_cast<NQWnd*>(dialog->handle)->IsVisible());
    int boxes = 0;
    Ihandle* e = dialog->firstchild;
    // Every box down to the label has the dialog's handle; the count of boxes walked must equal
    // the depth.
    for (; e != label; e = e->firstchild, ++boxes)
        ASSERT_EQ(e->handle, dialog->handle) << boxes;
    EXPECT_EQ(boxes, kDepth);
    ASSERT_NE(label->handle, nullptr);
    EXPECT_EQ(static_cast<NQWnd*>(label->handle)->m_parent, dialog->handle);

    Ihandle* bottom = label->parent;
    Ihandle* added = IupButton("new", nullptr);
    // The button is appended after the first map, so IupMap on the mapped dialog has to reach the
    // bottom box.
    IupAppend(bottom, added);
    IupMap(dialog);
    ASSERT_NE(added->handle, nullptr);
    EXPECT_EQ(static_cast<NQWnd*>(added->handle)->m_parent, dialog->handle);

    // Unmapping the whole tree walks it the same way.
    qdUnmapTree(dialog);
    EXPECT_EQ(dialog->handle, nullptr);
    EXPECT_EQ(added->handle, nullptr);
    EXPECT_EQ(label->handle, nullptr);
    EXPECT_EQ(bottom->handle, nullptr);
    EXPECT_EQ(qdWndLookupSize(), 0u);
    IupDestroy(dialog);
}

// Children map in tree order, each container's subtree before the next
// sibling, under the widget of the nearest element that owns one.
TEST_F(MapTest, WidgetsAreMadeInTreeOrder)
{
    Ihandle* l[5];
    for (int i = 0; i < 5; ++i)
        l[i] = IupLabel(std::to_string(i).c_str());
    IupSetHandle("fourth", l[4]);
    // The frame gets its own widget, so l2 and l3 go under it. The zbox shows l4, named by handle
    // as its layer.
    Ihandle* frame = IupFrame(IupVbox(l[2], l[3], nullptr));
    Ihandle* dialog = IupDialog(IupVbox(IupHbox(l[0], l[1], nullptr), frame, IupZbox(l[4], nullptr), nullptr));
    IupMap(dialog);
    auto children = [](Ihandle* owner) {
        std::vector<NQWnd*> out;
        for (NQWnd* c = static_cast<NQWnd*>(owner->handle)->m_firstchild; c; c = c->m_nextsibling)
            out.push_back(c);
        return out;
    };
    auto widget = [](Ihandle* e) { return static_cast<NQWnd*>(e->handle); };
    std::vector<NQWnd*> top = children(dialog);
    // The dialog's widget can hold other children, so only the ones mapped here are picked out
    // before checking their order.
    std::vector<NQWnd*> own;   // the dialog's own children made by the mapping
    for (NQWnd* w : top)
        if (w == widget(l[0]) || w == widget(l[1]) || w == widget(frame) || w == widget(l[4]))
            own.push_back(w);
    // Expected order: l0 and l1 from the hbox, then the frame, then l4 from the zbox, matching the
    // tree's order.
    EXPECT_EQ(own, (std::vector<NQWnd*>{widget(l[0]), widget(l[1]), widget(frame), widget(l[4])}));
    std::vector<NQWnd*> inFrame;
    for (NQWnd* w : children(frame))
        if (w == widget(l[2]) || w == widget(l[3]))
            inFrame.push_back(w);
    EXPECT_EQ(inFrame, (std::vector<NQWnd*>{widget(l[2]), widget(l[3])}));
    IupDestroy(dialog);
}

}  // namespace
