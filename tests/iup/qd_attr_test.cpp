// The driver's attribute tables: what each setter row does to a mapped
// element's widget, what each getter row answers, set-then-get round trips,
// the defaults, numbered list items, and script mistakes that are logged
// and ignored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iup/qdwidgets.h"
#include "iuptest.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Fixture that starts the window manager after the IupTest base setup and, in teardown, runs the
// base teardown while the manager is still up and only then shuts it down. Tests built on it can
// therefore map elements into real widgets.
class AttrTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        NQWndManager::Init();
    }
    void TearDown() override
    {
        IupTest::TearDown();
        NQWndManager::Shutdown();
    }
};

// An element's widget is read by reinterpreting its handle field as an NQWnd, with no check.
// Callers use it only on elements they have shown.
NQWnd* Wnd(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

// dynamic_cast gives null when the mapped widget is of another class, so a reader that names the
// wrong widget class gets null back.
template <typename T>
T* As(Ihandle* e)
{
    return dynamic_cast<T*>(Wnd(e));
}

// A property as the mapped widget answers it: records as four floats,
// numbers and texts as text; "" when the widget does not know the code.
std::string Prop(Ihandle* e, int code)
{
    // Colour codes are asked with a WndFloats record that points at rgba. Every other code is
    // asked with the union, and the returned type tag picks which union member to read.
    float rgba[4] = {0, 0, 0, 0};
    WndFloats record{rgba};
    // The union starts zeroed, so a string answer the widget never wrote reads as a null pointer
    // and becomes "".
    union {
        int32_t i;
        float f;
        const char* text;
    } out{};
    char buffer[96];
    // Only PROP_FORECOLOR and PROP_BACKCOLOR get the record. For example, a red colour comes back
    // as PT_RECORD and prints "1 0 0 1".
    switch (Wnd(e)->GetProperty(code, code == PROP_FORECOLOR || code == PROP_BACKCOLOR ? static_cast<void*>(&record) : &out)) {
    case PT_RECORD:
        snprintf(buffer, sizeof buffer, "%g %g %g %g", rgba[0], rgba[1], rgba[2], rgba[3]);
        return buffer;
    case PT_INT: return std::to_string(out.i);
    case PT_FLOAT: snprintf(buffer, sizeof buffer, "%g", out.f); return buffer;
    case PT_STRING: return out.text ? out.text : "";
    // Any other tag, including the answer to a code the widget does not know, gives the empty
    // string.
    default: return "";
    }
}

// e shown in a dialog of its own (a dialog is shown itself); returns e.
Ihandle* Shown(Ihandle* e)
{
    // A non-dialog element is wrapped in a vbox inside a new dialog. The fixed 400x300 raster size
    // gives every widget room, and showing the dialog maps everything in it.
    Ihandle* dialog = iupIsType(e, IUP_TYPE_DIALOG) ? e : IupDialog(IupVbox(e, nullptr));
    IupSetAttribute(dialog, "RASTERSIZE", "400x300");
    IupShow(dialog);
    // The element is returned, not its dialog, so callers reach the dialog through IupGetDialog
    // when they destroy it.
    return e;
}

// A null answer is spelled "(null)" so expectations can tell it from an empty string. For example,
// a button's POSY is "" but its CARET is "(null)".
std::string Get(Ihandle* e, const char* name)
{
    const char* v = IupGetAttribute(e, name);
    return v ? v : "(null)";
}

// %g drops trailing zeros, so 1.0 prints as "1" and 0.5 as "0.5". The four-float expectations
// below are written in that form.
std::string Four(const float* f)
{
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%g %g %g %g", f[0], f[1], f[2], f[3]);
    return buffer;
}

// Rows are stored as the numbered attributes "1" to rows, with texts "row1", "row2" and so on,
// before any mapping. IupStoreAttribute copies each temporary string. MULTIPLE, when asked for, is
// set after the rows.
Ihandle* TextList(int rows, bool multiple = false)
{
    Ihandle* list = IupList(nullptr);
    for (int i = 1; i <= rows; ++i)
        IupStoreAttribute(list, std::to_string(i).c_str(), ("row" + std::to_string(i)).c_str());
    if (multiple)
        IupSetAttribute(list, "MULTIPLE", "YES");
    return list;
}

// The same numbered rows with DROPDOWN=YES. The tests read such a list's widget as a
// QDComboWidget.
Ihandle* DropDown(int items)
{
    Ihandle* list = TextList(items);
    IupSetAttribute(list, "DROPDOWN", "YES");
    return list;
}

// A list whose items are two child labels instead of numbered text rows. The tests read its widget
// as an NQListBox and count its rows.
Ihandle* ControlList()
{
    Ihandle* list = IupList(nullptr);
    IupAppend(list, IupLabel("a"));
    IupAppend(list, IupLabel("b"));
    return list;
}

// Row texts in widget order, index 0 first, each read through a 64-byte buffer.
std::vector<std::string> Rows(NQTextListbox* list)
{
    std::vector<std::string> rows;
    char buffer[64];
    for (int i = 0; i < list->GetCount(); ++i) {
        list->GetItemText(i, buffer, sizeof buffer);
        rows.emplace_back(buffer);
    }
    return rows;
}

// A canvas with scrollbars and a range of 100 on both axes, so positions such as 7.5, 17.9 and 42
// fall inside the range.
Ihandle* Canvas()
{
    Ihandle* canvas = IupCanvas(nullptr);
    IupSetAttributes(canvas, "SCROLLBAR=YES, XMAX=100, YMAX=100");
    return canvas;
}

// ---- Setter rows --------------------------------------------------------------------

struct SetCase {
    // Label printed with a failing expectation, so the failing row can be found.
    const char* what;
    // Builds a fresh, unmapped element; the loop shows it before setting anything.
    std::function<Ihandle*()> make;
    const char* name;
    const char* value;
    std::function<std::string(Ihandle*)> seen;   // what the widget holds afterwards
    // Compared as text with what the seen reader returns.
    std::string expected;
};

// Each row is built, shown, given one attribute through IupSetAttribute, and then checked by
// reading the widget directly rather than through the getter. After that its whole dialog is
// destroyed.
TEST_F(AttrTest, EverySetterRowReachesTheMappedWidget)
{
    auto frame = [] { return IupFrame(nullptr); };
    auto button = [] { return IupButton("b", nullptr); };
    auto text = [] { return IupText(nullptr); };
    auto dialog = [] { return IupDialog(IupVbox(nullptr)); };
    // prop(code) makes a reader that answers Prop for that property code.
    auto prop = [](int code) { return [code](Ihandle* e) { return Prop(e, code); }; };
    // Reads the UV rectangle kept on a frame's GWindow.
    auto frameUV = [](Ihandle* e) { return Four(As<GWindow>(e)->m_uv); };
    // flag(bit) makes a reader that reports whether that bit is set in the widget's m_flags.
    auto flag = [](uint32_t f) { return [f](Ihandle* e) { return std::string(Wnd(e)->m_flags & f ? "set" : "clear"); }; };
    auto edit = [](Ihandle* e) { return As<NQEdit>(e); };
    auto dlg = [](Ihandle* e) { return As<GiupDialog>(e); };
    // Worked examples from these rows. Prop prints backcolour as "r g b a", and substr(6) skips "0
    // 0 0 " to leave the alpha: ALPHA 300 reads 1 and -5 reads 0. FGCOLOR "255 0 0" becomes "1 0 0
    // 1", so each component is divided by 255 and alpha is 1. INSERT "a\rb" leaves "ab".
    // to_string(7.5) is "7.500000", so its first three characters are "7.5". 3DORIENTATION "0 0 2
    // 0" reads "0 0 1 0". An unparsable UV keeps "0 0 1 1", and VISIBLE_ITEMS 0 reads 30.
    const SetCase cases[] = {
        {"active no", button, "ACTIVE", "NO", flag(WF_DISABLED), "set"},
        {"active other", button, "ACTIVE", "maybe", flag(WF_DISABLED), "clear"},
        {"button title", button, "TITLE", "Go", [](Ihandle* e) { return std::string(As<NQButton>(e)->m_caption->GetText()); }, "Go"},
        {"label title", [] { return IupLabel("a"); }, "TITLE", "Name", [](Ihandle* e) { return std::string(As<NQLabel>(e)->m_text->GetText()); }, "Name"},
        {"frame alpha", frame, "ALPHA", "300", [](Ihandle* e) { return Prop(e, PROP_BACKCOLOR).substr(6); }, "1"},
        {"frame alpha 0", frame, "ALPHA", "-5", [](Ihandle* e) { return Prop(e, PROP_BACKCOLOR).substr(6); }, "0"},
        {"frame fgcolor", frame, "FGCOLOR", "255 0 0", prop(PROP_FORECOLOR), "1 0 0 1"},
        {"frame fgcolor short", frame, "FGCOLOR", "255 255", prop(PROP_FORECOLOR), "0 0 0 1"},   // as mapped
        {"frame bgcolor blend", frame, "BGCOLOR", "0 0 0 255 +", prop(PROP_MATERIAL_FLAGS), "15"},   // 3, and 0xc always
        {"append", text, "APPEND", "xy", [](Ihandle* e) { return std::string(As<NQEdit>(e)->GetText()); }, "xy"},
        {"insert", text, "INSERT", "a\rb", [](Ihandle* e) { return std::string(As<NQEdit>(e)->GetText()); }, "ab"},
        {"label alignment", [] { return IupLabel("a"); }, "ALIGNMENT", "ARIGHT", [](Ihandle* e) { return std::to_string(As<NQLabel>(e)->m_alignment); }, "2"},
        {"label alignment case", [] { return IupLabel("a"); }, "ALIGNMENT", "aright", [](Ihandle* e) { return std::to_string(As<NQLabel>(e)->m_alignment); }, "1"},
        {"readonly", text, "READONLY", "YES", [=](Ihandle* e) { return std::to_string(edit(e)->m_readonly); }, "1"},
        {"readonly exact", text, "READONLY", "yes", [=](Ihandle* e) { return std::to_string(edit(e)->m_readonly); }, "0"},
        {"disabledtextcolor", button, "DISABLEDTEXTCOLOR", "255 255 255", [](Ihandle* e) { return Four(As<NQButton>(e)->m_disabledtextcolor); }, "1 1 1 1"},
        {"font", [] { return IupLabel("a"); }, "FONT", "14", [](Ihandle* e) { return std::to_string(int(As<NQLabel>(e)->m_fontsize)); }, "14"},
        {"frame uv", frame, "UV", "0 0 0.5 0.25", frameUV, "0 0 0.5 0.25"},
        {"toggle uv", [] { return IupToggle("t", nullptr); }, "UV", "0.5 0.5 1 1", [](Ihandle* e) { return Four(As<NQButton>(e)->m_frame.m_uv); }, "0.5 0.5 1 1"},
        {"text uv", text, "UV", "0 0.5 1 1", [=](Ihandle* e) { return Four(edit(e)->m_frame.m_uv); }, "0 0.5 1 1"},
        {"text list uv", [] { return TextList(2); }, "UV", "0 0 1 0.5", [](Ihandle* e) { return Four(As<NQTextListbox>(e)->m_list.m_frame.m_uv); }, "0 0 1 0.5"},
        {"uv unparsable", frame, "UV", "1 2", frameUV, "0 0 1 1"},
        {"visible items", [] { return DropDown(2); }, "VISIBLE_ITEMS", "0", [](Ihandle* e) { return std::to_string(int(As<QDComboWidget>(e)->m_visibleitems)); }, "30"},
        {"canvas posx", Canvas, "POSX", "7.5", [](Ihandle* e) { return std::to_string(As<NQCanvas>(e)->GetBarPos(0)).substr(0, 3); }, "7.5"},
        {"canvas posy", Canvas, "POSY", "3", [](Ihandle* e) { return std::to_string(As<NQCanvas>(e)->GetBarPos(1)).substr(0, 1); }, "3"},
        {"nc", text, "NC", "12", [=](Ihandle* e) { return std::to_string(edit(e)->m_maxlength); }, "12"},
        {"caret", [] { Ihandle* t = IupText(nullptr); IupSetAttribute(t, "VALUE", "hello"); return t; }, "CARET", "2", [=](Ihandle* e) { return std::to_string(edit(e)->m_caret); }, "2"},
        {"segmented button", button, "SEGMENTED", "0.25 0.25 0.75 0.75", [](Ihandle* e) { return Four(As<NQButton>(e)->m_frame.m_centre); }, "0.25 0.25 0.75 0.75"},
        {"segmented frame", frame, "SEGMENTED", "0.1 0.2 0.3 0.4", [](Ihandle* e) { return Four(As<GWindow>(e)->m_centre); }, "0.1 0.2 0.3 0.4"},
        {"blendmode", frame, "BLENDMODE", "Additive", prop(PROP_MATERIAL_FLAGS), "15"},
        {"blendmode premultiplied", frame, "BLENDMODE", "premultiplied", prop(PROP_MATERIAL_FLAGS), "8205"},
        {"blendmode other", frame, "BLENDMODE", "glow", prop(PROP_MATERIAL_FLAGS), "31"},   // as made
        {"click sound", button, "MOUSECLICKSOUND", "click", [](Ihandle* e) { return std::string(As<NQButton>(e)->m_sound ? As<NQButton>(e)->m_sound : ""); }, "click"},
        {"tabstop no", button, "TABSTOP", "NO", flag(WF_FOCUSABLE), "clear"},
        {"tabstop yes", frame, "TABSTOP", "YES", flag(WF_FOCUSABLE), "set"},
        {"canvas lines", Canvas, "CANVASLINES", "w 2;0,0-5,5", [](Ihandle* e) { return std::to_string(As<NQCanvas>(e)->m_segments.size()); }, "1"},
        {"3d position", dialog, "3DPOSITION", "1 2 3", [=](Ihandle* e) { auto* d = dlg(e); return Four(d->m_3dposition).substr(0, 5); }, "1 2 3"},
        {"3d orientation", dialog, "3DORIENTATION", "0 0 2 0", [=](Ihandle* e) { return Four(dlg(e)->m_3dorientation); }, "0 0 1 0"},
        {"3d scale", dialog, "3DSCALE", "2 2 2", [=](Ihandle* e) { return Four(dlg(e)->m_3dscale).substr(0, 5); }, "2 2 2"},
        {"3d anchor", dialog, "3DANCHOROFFSET", "4 5 6", [=](Ihandle* e) { return Four(dlg(e)->m_3danchoroffset).substr(0, 5); }, "4 5 6"},
        {"3d alignment", dialog, "3DALIGNMENT", "SW", [=](Ihandle* e) { return std::to_string(dlg(e)->m_3dalignment); }, "8"},
        {"3d alignment exact", dialog, "3DALIGNMENT", "north", [=](Ihandle* e) { return std::to_string(dlg(e)->m_3dalignment); }, "0"},
        {"3d mode", dialog, "3DMODE", "2", [=](Ihandle* e) { return std::to_string(dlg(e)->m_3dmode); }, "2"},
        {"password", text, "PASSWORD", "on", [=](Ihandle* e) { return std::to_string(edit(e)->m_password); }, "1"},
    };
    // The rows run in order in one test; each row gets a new element and dialog.
    for (const SetCase& c : cases) {
        Ihandle* e = Shown(c.make());
        // ASSERT ends the whole test at the first row that fails to map, before any reader touches
        // a widget that does not exist.
        ASSERT_NE(e->handle, nullptr) << c.what;
        IupSetAttribute(e, c.name, c.value);
        EXPECT_EQ(c.seen(e), c.expected) << c.what;
        // Destroying the dialog that Shown made also destroys the element inside it.
        IupDestroy(IupGetDialog(e));
    }
}

// Setter names are matched exactly, so a lower-case "value" never reaches the edit. Reads accept
// any case.
TEST_F(AttrTest, NamesMatchExactlyWhenSetAndInAnyCaseWhenRead)
{
    Ihandle* text = Shown(IupText(nullptr));
    IupSetAttribute(text, "value", "lower");
    // The lower-case set leaves the widget's text empty.
    EXPECT_STREQ(As<NQEdit>(text)->GetText(), "");
    IupSetAttribute(text, "VALUE", "upper");
    EXPECT_STREQ(As<NQEdit>(text)->GetText(), "upper");
    for (const char* name : {"VALUE", "Value", "value"})
        EXPECT_EQ(Get(text, name), "upper") << name;
    // SIZE is read as the widget's size whatever its case.
    std::string size = Get(text, "RASTERSIZE");
    // Each spelling must answer exactly what RASTERSIZE answers for the same widget.
    for (const char* name : {"size", "Size", "SIZE"})
        EXPECT_EQ(Get(text, name), size) << name;
}

// On a mapped dialog, setting SIZE or RASTERSIZE drops the element's own value for the other, so
// only the size set last is kept.
TEST_F(AttrTest, DialogSizesLayTheDialogOutAgain)
{
    Ihandle* dialog = Shown(IupDialog(IupVbox(IupLabel("x"), nullptr)));
    IupSetAttribute(dialog, "SIZE", "QUARTERxQUARTER");
    IupSetAttribute(dialog, "RASTERSIZE", "320x200");
    // The RASTERSIZE set afterwards has removed the dialog's own SIZE.
    EXPECT_EQ(iupGetOwnEnv(dialog, "SIZE"), nullptr);
    EXPECT_EQ(Get(dialog, "RASTERSIZE"), "320x200");
    IupSetAttribute(dialog, "SIZE", "100x50");
    // And a later SIZE removes the own RASTERSIZE in turn.
    EXPECT_EQ(iupGetOwnEnv(dialog, "RASTERSIZE"), nullptr);
}

// ---- Getter rows ---------------------------------------------------------------------

struct GetCase {
    const char* what;
    std::function<Ihandle*()> make;
    // False means the element is read unmapped; such rows show what the getters answer with no
    // widget behind them.
    bool shown;
    const char* name;
    std::string expected;
};

// Each row builds an element, maps it when asked, reads one attribute through IupGetAttribute and
// compares the text.
TEST_F(AttrTest, EveryGetterRowAnswers)
{
    auto button = [] { return IupButton("b", nullptr); };
    auto text = [] {
        Ihandle* t = IupText(nullptr);
        IupSetAttribute(t, "VALUE", "abc");
        return t;
    };
    // Worked examples from these rows. An unmapped button answers null for RASTERSIZE and VISIBLE
    // but YES for ACTIVE. POSY is "" on a mapped button but "0.0" on an unmapped one. A drop-down
    // with rows reads 1 while a plain text list reads 0. A multiple list with three unselected
    // rows reads "---", one mark per row.
    const GetCase cases[] = {
        {"unmapped raster", button, false, "RASTERSIZE", "(null)"},
        {"button visible", button, true, "VISIBLE", "YES"},
        {"unmapped visible", button, false, "VISIBLE", "(null)"},
        {"active", button, true, "ACTIVE", "YES"},
        {"unmapped active", button, false, "ACTIVE", "YES"},
        {"text value", text, true, "VALUE", "abc"},
        {"toggle value", [] { return IupToggle("t", nullptr); }, true, "VALUE", "OFF"},
        {"drop-down none", [] { return DropDown(0); }, true, "VALUE", "0"},
        {"drop-down first", [] { return DropDown(3); }, true, "VALUE", "1"},
        {"text list none", [] { return TextList(3); }, true, "VALUE", "0"},
        {"control list", ControlList, true, "VALUE", "1"},
        {"multiple none", [] { return TextList(3, true); }, true, "VALUE", "---"},
        {"fgcolor", button, false, "FGCOLOR", "0 0 0"},
        {"fullscreen", [] { Ihandle* d = IupDialog(nullptr); IupSetAttribute(d, "FULLSCREEN", "NO"); return d; }, false, "FULLSCREEN", "NO"},
        {"font", [] { Ihandle* b = IupButton("b", nullptr); IupSetAttribute(b, "FONT", "12"); return b; }, true, "FONT", "12"},
        {"button posy", button, true, "POSY", ""},
        {"button posx", button, true, "POSX", ""},
        {"unmapped posy", button, false, "POSY", "0.0"},
        {"canvas posy", Canvas, true, "POSY", "0"},
        {"barless canvas posx", [] { return IupCanvas(nullptr); }, true, "POSX", "0"},
        {"barless canvas posy", [] { return IupCanvas(nullptr); }, true, "POSY", "0"},
        {"canvas without a vertical bar posy", [] {
             Ihandle* c = IupCanvas(nullptr);
             IupSetAttributes(c, "SCROLLBAR=HORIZONTAL, XMAX=100, POSX=40, POSY=30");
             return c;
         }, true, "POSY", "0"},
        {"text list posy", [] { return TextList(3); }, true, "POSY", "0"},
        {"unmapped x", button, false, "X", "0"},
        {"unmapped h", button, false, "H", "0"},
        {"caret", text, true, "CARET", "0"},
        {"button caret", button, true, "CARET", "(null)"},
        {"selected text", text, true, "SELECTEDTEXT", "abc"},
        {"button selected text", button, true, "SELECTEDTEXT", "(null)"},
        {"selection", text, true, "SELECTION", "(null)"},
        {"button drawsize", button, true, "DRAWSIZE", "(null)"},
        {"unmapped wid", button, false, "WID", "(null)"},
        {"tabstop", button, true, "TABSTOP", "YES"},
        {"label tabstop", [] { return IupLabel("l"); }, true, "TABSTOP", "NO"},
        {"protected", text, true, "PROTECTED", "NO"},
        {"multiline protected", [] { return IupMultiLine(nullptr); }, true, "PROTECTED", "(null)"},
        {"button textwidth", button, true, "TEXTWIDTH", "(null)"},
    };
    for (const GetCase& c : cases) {
        Ihandle* e = c.make();
        if (c.shown)
            Shown(e);
        EXPECT_EQ(Get(e, c.name), c.expected) << c.what;
        // A shown non-dialog is freed through the dialog Shown made. A dialog, or an element never
        // shown, is freed itself.
        IupDestroy(c.shown && !iupIsType(e, IUP_TYPE_DIALOG) ? IupGetDialog(e) : e);
    }
}

// The widget is moved and sized directly with fractional values. The getters then truncate toward
// zero: 12.9 reads 12, 34.2 reads 34, 50.7 reads 50 and 20.1 reads 20.
TEST_F(AttrTest, PlacesAndSizesAreTheWidgets)
{
    Ihandle* label = Shown(IupLabel("l"));
    Ihandle* canvas = Shown(IupCanvas(nullptr));
    // Both a label and a canvas get the same place and size, so DRAWSIZE can be compared between
    // them.
    for (Ihandle* e : {label, canvas}) {
        Wnd(e)->SetPosition(12.9f, 34.2f);
        Wnd(e)->SetSize(50.7f, 20.1f);
    }
    const struct {
        Ihandle* e;
        const char* name;
        const char* expected;
    } cases[] = {
        {label, "X", "12"},          {label, "Y", "34"},    {label, "W", "50"},
        {label, "H", "20"},          {label, "SIZE", "50x20"}, {label, "RASTERSIZE", "50x20"},
        {canvas, "DRAWSIZE", "50x20"}, {label, "DRAWSIZE", "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.e, c.name), c.expected) << c.name;
}

// WID answers the widget pointer itself, and CONID answers the same pointer printed with %p.
// TEXTWIDTH must parse as a positive integer.
TEST_F(AttrTest, WidgetPointersAndCaptionWidths)
{
    Ihandle* label = Shown(IupLabel("wide caption"));
    EXPECT_EQ(IupGetAttribute(label, "WID"), label->handle);
    char conid[32];
    snprintf(conid, sizeof conid, "%p", label->handle);
    EXPECT_EQ(Get(label, "CONID"), conid);
    int width = 0;
    // qdReadInt reports a successful parse by returning true.
    EXPECT_TRUE(qdReadInt(IupGetAttribute(label, "TEXTWIDTH"), &width));
    EXPECT_GT(width, 0);
}

// A mapped decorated dialog's RASTERSIZE is the widget size minus the border width and height. For
// example, a 400x300 widget reads 400 minus the border width by 300 minus the border height.
TEST_F(AttrTest, MappedDialogSizeLeavesOutTheDecoration)
{
    Ihandle* dialog = IupDialog(IupVbox(nullptr));
    // The title gives the dialog a decoration; the EXPECT_GT below checks that the border really
    // takes up height, so the subtraction makes a difference.
    IupSetAttribute(dialog, "TITLE", "decorated");
    Shown(dialog);
    Wnd(dialog)->SetSize(400, 300);
    char expected[32];
    snprintf(expected, sizeof expected, "%dx%d", 400 - qdGetDialogBorderWidth(dialog),
             300 - qdGetDialogBorderHeight(dialog));
    EXPECT_GT(qdGetDialogBorderHeight(dialog), 0);
    EXPECT_EQ(Get(dialog, "RASTERSIZE"), expected);
    // While an element maps, its size is the one asked for.
    iupSetEnv(dialog, "IUPWIN_IS_MAPPING", "YES");
    EXPECT_EQ(Get(dialog, "RASTERSIZE"), "400x300");
    // The mapping marker is cleared again so that nothing after it reads the dialog as still
    // mapping.
    iupSetEnv(dialog, "IUPWIN_IS_MAPPING", nullptr);
}

// qdGetDefaultAttribute answers the class default for a name without any value being set. It
// answers null for a name with no default, such as TITLE or an unknown name, and the lower-case
// "scrollbar" still finds the canvas default NO.
TEST_F(AttrTest, DefaultsOfElementsNobodySet)
{
    const struct {
        // A plain function pointer, which captureless lambdas convert to.
        Ihandle* (*make)();
        const char* name;
        const char* expected;
    } cases[] = {
        {[] { return IupHbox(nullptr); }, "EXPAND", "YES"},
        {[] { return IupCanvas(nullptr); }, "EXPAND", "YES"},
        {[] { return IupButton("b", nullptr); }, "EXPAND", "NO"},
        {[] { return IupButton("b", nullptr); }, "BGCOLOR", "0 0 0"},
        {[] { return IupLabel("l"); }, "IMMARGIN", "2"},
        {[] { return IupText(nullptr); }, "NC", "32767"},
        {[] { return IupList(nullptr); }, "MULTIPLE", "NO"},
        {[] { return IupCanvas(nullptr); }, "CURSOR", "ARROW"},
        {[] { return IupCanvas(nullptr); }, "DX", "0.1"},
        {[] { return IupCanvas(nullptr); }, "YMAX", "1.0"},
        {[] { return IupCanvas(nullptr); }, "scrollbar", "NO"},
        {[] { return IupLabel("l"); }, "TITLE", nullptr},
        {[] { return IupLabel("l"); }, "NOSUCHNAME", nullptr},
    };
    for (const auto& c : cases) {
        Ihandle* e = c.make();
        const char* got = qdGetDefaultAttribute(e, c.name);
        EXPECT_STREQ(got, c.expected) << c.name;
        IupDestroy(e);
    }
    // A null element answers null for both the default and the attribute lookup.
    EXPECT_EQ(qdGetDefaultAttribute(nullptr, "EXPAND"), nullptr);
    EXPECT_EQ(qdGetAttribute(nullptr, "VALUE"), nullptr);
    // BGCOLOR anywhere up the tree wins over the default.
    Ihandle* label = IupLabel("l");
    Ihandle* box = IupVbox(label, nullptr);
    // Before any value is set, the label reads the black default.
    EXPECT_EQ(Get(label, "BGCOLOR"), "0 0 0");
    IupSetAttribute(label, "BGCOLOR", "1 2 3");
    EXPECT_EQ(Get(label, "BGCOLOR"), "1 2 3");
    // Destroying the box destroys the label it holds.
    IupDestroy(box);
}

// ---- Round trips ----------------------------------------------------------------------

struct RoundTrip {
    const char* what;
    std::function<Ihandle*()> make;
    const char* name;
    const char* value;
    // Compared with Get, so a null answer must be written "(null)".
    std::string read;   // what the getter answers afterwards
};

// Each value is stored with IupStoreAttribute on a shown element and read back through the getter,
// so the answer reflects the widget's state. Worked examples from these rows. ACTIVE "off" reads
// NO. A toggle set to "YES" reads OFF. "+-+" on four rows reads "+-+-", padded with '-'. "x+++" on
// two rows reads "-+": the 'x' counts as unselected and marks beyond the rows are dropped. CARET
// -1 on "abc" reads 3. POSY 17.9 reads 17. A protected edit answers "...".
TEST_F(AttrTest, SetThenGetAnswersTheWidgetsState)
{
    auto button = [] { return IupButton("b", nullptr); };
    const RoundTrip cases[] = {
        {"active", button, "ACTIVE", "NO", "NO"},
        {"active off", button, "ACTIVE", "off", "NO"},
        {"text value", [] { return IupText(nullptr); }, "VALUE", "typed", "typed"},
        {"multiline value", [] { return IupMultiLine(nullptr); }, "VALUE", "a\nb", "a\nb"},
        {"toggle on", [] { return IupToggle("t", nullptr); }, "VALUE", "on", "ON"},
        {"toggle other", [] { return IupToggle("t", nullptr); }, "VALUE", "YES", "OFF"},
        {"drop-down", [] { return DropDown(3); }, "VALUE", "3", "3"},
        {"text list", [] { return TextList(3); }, "VALUE", "2", "2"},
        {"multiple", [] { return TextList(4, true); }, "VALUE", "+-+", "+-+-"},
        {"multiple marks only", [] { return TextList(2, true); }, "VALUE", "x+++", "-+"},
        {"visible no", button, "VISIBLE", "NO", "NO"},
        {"visible yes", button, "VISIBLE", "YES", "YES"},
        {"tabstop", button, "TABSTOP", "NO", "NO"},
        {"caret", [] { Ihandle* t = IupText(nullptr); IupSetAttribute(t, "VALUE", "abcdef"); return t; }, "CARET", "4", "4"},
        {"caret end", [] { Ihandle* t = IupText(nullptr); IupSetAttribute(t, "VALUE", "abc"); return t; }, "CARET", "-1", "3"},
        {"canvas posx", Canvas, "POSX", "42", "42"},
        {"canvas posy", Canvas, "POSY", "17.9", "17"},
        {"dialog raster", [] { return IupDialog(IupVbox(nullptr)); }, "RASTERSIZE", "256x128", "256x128"},
        {"font passes on", button, "FONT", "20", "20"},
        {"fgcolor", button, "FGCOLOR", "1 2 3", "1 2 3"},
        {"protected edit", [] { Ihandle* t = IupText(nullptr); IupSetAttributes(t, "PROTECTED=YES, VALUE=secret"); return t; }, "VALUE", "other", "..."},
    };
    for (const RoundTrip& c : cases) {
        Ihandle* e = Shown(c.make());
        IupStoreAttribute(e, c.name, c.value);
        EXPECT_EQ(Get(e, c.name), c.read) << c.what;
        IupDestroy(IupGetDialog(e));
    }
}

// ---- VALUE of toggles, radios and zboxes ------------------------------------------------

TEST_F(AttrTest, ARadioKeepsOneToggleOn)
{
    // The toggles get handle names because the radio's VALUE names them and is set by those names.
    Ihandle* one = IupToggle("1", nullptr);
    Ihandle* two = IupToggle("2", nullptr);
    Ihandle* three = IupToggle("3", nullptr);
    IupSetHandle("one", one);
    IupSetHandle("two", two);
    IupSetHandle("three", three);
    // The second toggle sits inside a frame, so the radio has to find toggles below nested
    // containers.
    Ihandle* radio = IupRadio(IupVbox(one, IupFrame(two), three, nullptr));
    Shown(radio);
    IupSetAttribute(one, "VALUE", "ON");
    EXPECT_EQ(Get(radio, "VALUE"), "one");
    IupSetAttribute(three, "VALUE", "on");
    // Turning three on turns one off in two places: in the widget state, which becomes 0, and in
    // one's own VALUE, which becomes OFF.
    EXPECT_EQ(As<NQButton>(one)->GetState(), 0);
    EXPECT_STREQ(iupGetOwnEnv(one, "VALUE"), "OFF");
    EXPECT_EQ(Get(radio, "VALUE"), "three");
    // The radio's VALUE names a toggle inside a frame.
    IupSetAttribute(radio, "VALUE", "two");
    EXPECT_EQ(Get(two, "VALUE"), "ON");
    EXPECT_EQ(Get(three, "VALUE"), "OFF");
    EXPECT_EQ(Get(radio, "VALUE"), "two");
    // WIN_LASTTOGGLE holds the toggle's Ihandle pointer stored as the attribute value, so it is
    // cast back for comparison.
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetOwnEnv(radio, "WIN_LASTTOGGLE")), two);
    // ACTIVE reaches the toggles, and not the dialog the radio's box shares.
    IupSetAttribute(radio, "ACTIVE", "NO");
    for (Ihandle* t : {one, two, three})
        EXPECT_TRUE(Wnd(t)->m_flags & WF_DISABLED);
    // The dialog's widget is not disabled.
    EXPECT_FALSE(Wnd(IupGetDialog(radio))->m_flags & WF_DISABLED);
}

// With no widgets mapped, turning b on still records b as the last toggle and sets a's own VALUE
// to OFF.
TEST_F(AttrTest, UnmappedTogglesOnlyKeepTheRadioBookkeeping)
{
    Ihandle* a = IupToggle("a", nullptr);
    Ihandle* b = IupToggle("b", nullptr);
    Ihandle* radio = IupRadio(IupVbox(a, b, nullptr));
    IupSetAttribute(a, "VALUE", "ON");
    IupSetAttribute(b, "VALUE", "ON");
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetOwnEnv(radio, "WIN_LASTTOGGLE")), b);
    EXPECT_STREQ(iupGetOwnEnv(a, "VALUE"), "OFF");
    // Destroying the radio also destroys the toggles in it.
    IupDestroy(radio);
}

// Before mapping, VALUE answers the first child's handle name. Mapping shows only that layer.
// Setting VALUE hides the old layer, shows the named one, and records its name in
// DRV_ZBOX_OLDVALUE.
TEST_F(AttrTest, AZboxShowsTheLayerItsValueNames)
{
    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    IupSetHandle("la", a);
    IupSetHandle("lb", b);
    Ihandle* zbox = IupZbox(a, b, nullptr);
    EXPECT_EQ(Get(zbox, "VALUE"), "la");   // the first child's name
    Shown(zbox);
    EXPECT_TRUE(Wnd(a)->IsVisible());
    EXPECT_FALSE(Wnd(b)->IsVisible());
    IupSetAttribute(zbox, "VALUE", "lb");
    EXPECT_FALSE(Wnd(a)->IsVisible());
    EXPECT_TRUE(Wnd(b)->IsVisible());
    EXPECT_STREQ(iupGetOwnEnv(zbox, "DRV_ZBOX_OLDVALUE"), "lb");
    EXPECT_EQ(Get(zbox, "VALUE"), "lb");
}

// ---- Script mistakes that are logged and ignored ------------------------------------------

TEST_F(AttrTest, WrongElementsInValuesAndVisibilityAreIgnored)
{
    Ihandle* toggle = IupToggle("t", nullptr);
    Ihandle* stranger = IupLabel("stranger");
    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    IupSetHandle("stranger", stranger);
    IupSetHandle("za", a);
    IupSetHandle("zb", b);
    Ihandle* radio = IupRadio(IupVbox(toggle, nullptr));
    Ihandle* zbox = IupZbox(a, b, nullptr);
    Ihandle* inner = IupLabel("inner");
    Ihandle* box = IupVbox(inner, nullptr);
    // Everything is shown in one dialog, so each element has a widget.
    Shown(IupDialog(IupVbox(radio, zbox, box, stranger, nullptr)));

    // A radio VALUE naming a label: nothing changes.
    IupSetAttribute(radio, "VALUE", "stranger");
    EXPECT_EQ(Get(toggle, "VALUE"), "OFF");
    EXPECT_EQ(Get(stranger, "VALUE"), "(null)");
    // A zbox VALUE naming an element outside it: the shown layer stays.
    IupSetAttribute(zbox, "VALUE", "stranger");
    EXPECT_TRUE(Wnd(a)->IsVisible());
    EXPECT_TRUE(Wnd(stranger)->IsVisible());
    EXPECT_STREQ(iupGetOwnEnv(zbox, "DRV_ZBOX_OLDVALUE"), "za");
    // The layer shown last renamed away: the new one is still shown.
    IupSetHandle("za", nullptr);
    IupSetHandle("renamed", a);
    IupSetAttribute(zbox, "VALUE", "zb");
    EXPECT_TRUE(Wnd(b)->IsVisible());
    // A child whose own VISIBLE is no boolean, shown with its box: it is
    // left as it was.
    IupSetAttribute(box, "VISIBLE", "NO");
    EXPECT_FALSE(Wnd(inner)->IsVisible());
    // iupSetEnv writes the element's own value without calling the driver's setter, so the widget
    // itself is untouched.
    iupSetEnv(inner, "VISIBLE", "sometimes");
    IupSetAttribute(box, "VISIBLE", "YES");
    EXPECT_FALSE(Wnd(inner)->IsVisible());
    // An element whose own VISIBLE is NO asked to show: left hidden.
    iupSetEnv(inner, "VISIBLE", "NO");
    // The driver's visibility setter is called directly, without going through the attribute
    // table.
    qdSetVisible(inner, "YES");
    EXPECT_FALSE(Wnd(inner)->IsVisible());
}

// ---- VISIBLE ------------------------------------------------------------------------------

TEST_F(AttrTest, VisibilityFollowsTheHiddenAncestors)
{
    Ihandle* button = IupButton("b", nullptr);
    Ihandle* frame = IupFrame(button);
    Shown(frame);
    IupSetAttribute(frame, "VISIBLE", "NO");
    EXPECT_EQ(Get(button, "VISIBLE"), "NO");
    IupSetAttribute(button, "VISIBLE", "YES");
    EXPECT_FALSE(Wnd(button)->IsVisible());
    IupSetAttribute(frame, "VISIBLE", "YES");
    // Showing the frame again shows the button, which now has its own YES.
    EXPECT_TRUE(Wnd(button)->IsVisible());
    // A value that is no boolean takes the parent's: hidden under NO.
    IupSetAttribute(frame, "VISIBLE", "NO");
    // The frame's value is removed through the setter and then written back as a raw NO, so the
    // frame's own VISIBLE reads NO.
    IupSetAttribute(frame, "VISIBLE", nullptr);
    iupSetEnv(frame, "VISIBLE", "NO");
    IupSetAttribute(button, "VISIBLE", "perhaps");
    // The WF_SHOWN bit is checked directly rather than IsVisible, so the test looks only at the
    // button's own flag.
    EXPECT_FALSE(Wnd(button)->m_flags & WF_SHOWN);
    // A box records its visibility instead of hiding its parent's widget.
    Ihandle* label = IupLabel("l");
    Ihandle* box = IupHbox(label, nullptr);
    Shown(box);
    IupSetAttribute(box, "VISIBLE", "NO");
    // The box keeps its hidden state in DRV_VISIBLE, its dialog stays visible, and only the label
    // inside the box is hidden.
    EXPECT_STREQ(iupGetOwnEnv(box, "DRV_VISIBLE"), "NO");
    EXPECT_TRUE(Wnd(IupGetDialog(box))->IsVisible());
    EXPECT_FALSE(Wnd(label)->IsVisible());
}

// The dialog a callback destroys while VISIBLE goes over its elements.
Ihandle* gDoomedDialog = nullptr;
int gDestroyCalls = 0;
// The count lets the test check that the callback ran exactly once. The dialog pointer is taken
// and cleared before IupDestroy is called.
int DestroyDoomedDialog(Ihandle*)
{
    ++gDestroyCalls;
    Ihandle* doomed = gDoomedDialog;
    gDoomedDialog = nullptr;
    IupDestroy(doomed);
    return IUP_DEFAULT;
}

// Showing a box maps what in it has no widget yet; a script put a dialog
// element into the box, and its MAP_CB destroys the dialog the box is in:
// the walk stops there, touching nothing freed.
TEST_F(AttrTest, VisibleStopsWhereACallbackDestroysTheDialog)
{
    // The box is already mapped when the inner dialog and the label are appended, so neither of
    // them has a widget yet.
    Ihandle* box = IupVbox(IupLabel("a"), nullptr);
    Shown(box);
    Ihandle* inner = IupDialog(nullptr);
    Ihandle* after = IupLabel("b");
    IupAppend(box, inner);
    IupAppend(box, after);
    IupSetFunction("destroy_doomed_dialog", DestroyDoomedDialog);
    IupSetAttribute(inner, "MAP_CB", "destroy_doomed_dialog");
    // The dialog Shown made, which holds the box, is the one the callback destroys.
    gDoomedDialog = IupGetDialog(box);
    gDestroyCalls = 0;
    // Hiding and then showing makes the show walk the box and map the new children, and mapping
    // the inner dialog runs its MAP_CB.
    IupSetAttribute(box, "VISIBLE", "NO");
    IupSetAttribute(box, "VISIBLE", "YES");
    EXPECT_EQ(gDestroyCalls, 1);
    // The box and both appended elements went with the destroyed dialog, so none of them is a live
    // handle any more.
    EXPECT_FALSE(qdIsValidHandle(box));
    EXPECT_FALSE(qdIsValidHandle(inner));
    EXPECT_FALSE(qdIsValidHandle(after));
}

// Hiding a list saves the widget's current selection in its own VALUE. Showing it again restores
// that selection, even though the widget was changed in between.
TEST_F(AttrTest, AHiddenListKeepsItsSelectionForItsReturn)
{
    Ihandle* list = Shown(TextList(3));
    IupSetAttribute(list, "VALUE", "2");
    // Widget indices count from 0, so index 2 is row 3, and the saved VALUE counts from 1 as "3".
    As<NQTextListbox>(list)->SetSelection(2);   // the player picks row 3
    IupSetAttribute(list, "VISIBLE", "NO");
    EXPECT_STREQ(iupGetOwnEnv(list, "VALUE"), "3");
    As<NQTextListbox>(list)->SetSelection(0);
    IupSetAttribute(list, "VISIBLE", "YES");
    EXPECT_EQ(As<NQTextListbox>(list)->GetSelectedIndex(), 2);
}

// A button that keeps the image names it is handed (without a supervisor
// no texture loads, so the button itself keeps none).
class ImageProbe : public NQiupButton {
public:
    // The button is constructed with both base arguments null.
    ImageProbe() : NQiupButton(nullptr, nullptr) {}
    void SetProperty(int code, const void* value) override
    {
        // For any image code from PROP_IMAGE to PROP_IMAGE_CHECKED_DISABLED, the value points at a
        // const char*, and its text is kept before the call is passed on to the base button.
        if (code >= PROP_IMAGE && code <= PROP_IMAGE_CHECKED_DISABLED)
            names[code] = *static_cast<const char* const*>(value);
        NQiupButton::SetProperty(code, value);
    }
    // Keyed by property code; it holds entries only for image codes that arrived.
    std::map<int, std::string> names;
};

// The mapped button's widget is swapped for a probe, so that each image attribute can be checked
// against the property code it sends.
TEST_F(AttrTest, ImageAttributesGoToTheirPropertyCodes)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {{"IMAGE", PROP_IMAGE}, {"IMMOUSEOVER", PROP_IMAGE_HOT}, {"IMDISABLED", PROP_IMAGE_DISABLED},
                 {"IMPRESSED", PROP_IMAGE_PRESSED}, {"IMINACTIVE", PROP_IMAGE_DISABLED}};
    for (const auto& c : cases) {
        Ihandle* button = Shown(IupButton("b", nullptr));
        auto* old = Wnd(button);
        // The old widget's lookup entry is erased before the widget is deleted. The probe is added
        // under the same parent and registered for the element in its place.
        qdWndLookupErase(old);
        auto* probe = new ImageProbe;
        old->m_parent->AddChild(probe);
        delete old;
        button->handle = probe;
        qdWndLookupInsert(button, probe);
        IupSetAttribute(button, c.name, "pic.png");
        // Exactly one entry must arrive, under the row's code. IMINACTIVE and IMDISABLED both go
        // to PROP_IMAGE_DISABLED.
        EXPECT_EQ(probe->names, (std::map<int, std::string>{{c.code, "pic.png"}})) << c.name;
    }
}

// ---- FONT ---------------------------------------------------------------------------------

// A label's font size, "%g".
std::string FontSize(Ihandle* label)
{
    char text[32];
    snprintf(text, sizeof text, "%g", As<NQLabel>(label)->m_fontsize);
    return text;
}

// FONT set on the top box reaches plain. It does not reach own, which has its own 9, or below,
// which sits under a box with its own 9.
TEST_F(AttrTest, FontTravelsDownToChildrenWithoutTheirOwn)
{
    Ihandle* plain = IupLabel("a");
    Ihandle* own = IupLabel("a");
    Ihandle* below = IupLabel("a");
    Ihandle* inner = IupVbox(below, nullptr);
    IupSetAttribute(own, "FONT", "9");
    Ihandle* ownBox = IupVbox(inner, nullptr);
    IupSetAttribute(ownBox, "FONT", "9");
    Ihandle* top = IupVbox(plain, own, ownBox, nullptr);
    Shown(top);
    IupSetAttribute(top, "FONT", "14");
    EXPECT_EQ(FontSize(plain), "14");
    EXPECT_EQ(FontSize(own), "9");
    EXPECT_EQ(FontSize(below), "9");
    // Removing FONT gives the default character height.
    IupSetAttribute(plain, "FONT", nullptr);
    char height[16];
    snprintf(height, sizeof height, "%g", qdMetrics.charheight);
    EXPECT_EQ(FontSize(plain), height);
}

// ---- Numbered items of lists ----------------------------------------------------------------

TEST_F(AttrTest, NumberedItemsOfTextLists)
{
    // Setting item 3 on an empty multiple list pads rows 1 and 2 with " ". QD_LISTSEL gets one '-'
    // per row, giving "---".
    Ihandle* multiple = Shown(TextList(0, true));
    IupSetAttribute(multiple, "3", "third");
    EXPECT_EQ(Rows(As<NQTextListbox>(multiple)), (std::vector<std::string>{" ", " ", "third"}));
    EXPECT_STREQ(iupGetOwnEnv(multiple, "QD_LISTSEL"), "---");
    // Setting item 2 fills in the padding row.
    IupSetAttribute(multiple, "2", "second");
    EXPECT_EQ(Rows(As<NQTextListbox>(multiple)), (std::vector<std::string>{" ", "second", "third"}));

    // Each list starts with five rows. Removing item 2 cuts off every row from 2 onward, leaving
    // only row1. A single selection of 4 is then past the end and QD_LISTSEL is removed, a
    // selection of 1 is kept, and the multiple marks "+-+--" are cut to "+".
    const struct {
        bool multiple;
        const char* selection;
        const char* after;   // QD_LISTSEL once rows 2 to 5 are gone
    } removals[] = {{false, "4", nullptr}, {false, "1", "1"}, {true, "+-+--", "+"}};
    for (const auto& r : removals) {
        Ihandle* list = Shown(TextList(5, r.multiple));
        iupStoreEnv(list, "QD_LISTSEL", r.selection);
        IupSetAttribute(list, "2", nullptr);
        EXPECT_EQ(Rows(As<NQTextListbox>(list)), std::vector<std::string>{"row1"}) << r.selection;
        EXPECT_STREQ(iupGetOwnEnv(list, "QD_LISTSEL"), r.after) << r.selection;
        // Removing an item past the last row changes nothing.
        IupSetAttribute(list, "7", nullptr);   // beyond the rows: nothing
        EXPECT_EQ(As<NQTextListbox>(list)->GetCount(), 1);
    }
}

// The first item set on an empty drop-down is selected, as widget index 0 and as QD_LISTSEL "1". A
// gap is padded with " ", and removing item 2 cuts off the rest.
TEST_F(AttrTest, NumberedItemsOfDropDowns)
{
    Ihandle* choice = Shown(DropDown(0));
    auto* widget = As<QDComboWidget>(choice);
    IupSetAttribute(choice, "1", "one");
    EXPECT_EQ(widget->m_items, std::vector<std::string>{"one"});
    EXPECT_EQ(widget->m_index, 0);
    EXPECT_STREQ(iupGetOwnEnv(choice, "QD_LISTSEL"), "1");
    IupSetAttribute(choice, "3", "three");
    EXPECT_EQ(widget->m_items, (std::vector<std::string>{"one", " ", "three"}));
    IupSetAttribute(choice, "2", "two");
    EXPECT_EQ(widget->m_items, (std::vector<std::string>{"one", "two", "three"}));
    IupSetAttribute(choice, "2", nullptr);
    EXPECT_EQ(widget->m_items, std::vector<std::string>{"one"});
    EXPECT_EQ(Get(choice, "VALUE"), "1");
}

// An unmapped list keeps a numbered value as its own attribute. A mapped list ignores names that
// are zero, negative, have trailing characters, overflow, or lie above its bound.
TEST_F(AttrTest, NumbersOnlyReachMappedListsWithinBounds)
{
    Ihandle* unmapped = TextList(0);
    IupSetAttribute(unmapped, "1", "x");   // kept for the mapping
    EXPECT_STREQ(iupGetOwnEnv(unmapped, "1"), "x");
    IupDestroy(unmapped);
    Ihandle* list = Shown(TextList(1));
    for (const char* name : {"0", "-1", "1x", "99999999999", "70000"})
        IupSetAttribute(list, name, "ignored");
    EXPECT_EQ(As<NQTextListbox>(list)->GetCount(), 1);
    // Removing the items of a control list empties its rows; a value puts
    // the children back.
    Ihandle* controls = Shown(ControlList());
    IupSetAttribute(controls, "1", nullptr);
    EXPECT_EQ(As<NQListBox>(controls)->GetRowCount(), 0);
    IupSetAttribute(controls, "1", "x");
    EXPECT_EQ(As<NQListBox>(controls)->GetRowCount(), 2);
    // REPOPULATELIST keeps the same two rows.
    IupSetAttribute(controls, "REPOPULATELIST", "YES");
    EXPECT_EQ(As<NQListBox>(controls)->GetRowCount(), 2);
}

// VALUE 2 is recorded as QD_LISTSEL "2", and VALUE 0 removes QD_LISTSEL.
TEST_F(AttrTest, ControlListValueScrollsToTheRow)
{
    Ihandle* list = Shown(ControlList());
    IupSetAttribute(list, "VALUE", "2");
    EXPECT_STREQ(iupGetOwnEnv(list, "QD_LISTSEL"), "2");
    IupSetAttribute(list, "VALUE", "0");
    EXPECT_EQ(iupGetOwnEnv(list, "QD_LISTSEL"), nullptr);
}

// qdListItemExtent counts only the numbered items from 1 up, so the names "0" and "X1" are
// ignored. Pixels is the widest item's text width, and widest is that width divided by the
// character width, using integer division.
TEST_F(AttrTest, ListItemExtentCountsTheNumberedItems)
{
    Ihandle* list = TextList(3);
    IupSetAttribute(list, "2", "a much longer row");
    IupSetAttribute(list, "0", "not an item");
    IupSetAttribute(list, "X1", "not an item");
    int count = 0, widest = 0, pixels = 0;
    qdListItemExtent(list, &count, &widest, &pixels);
    EXPECT_EQ(count, 3);
    int width = 0;
    qdGetTextExtent(list, "a much longer row", &width, nullptr, 0);
    EXPECT_EQ(pixels, width);
    int cw = 0, ch = 0;
    qdGetCharSize(list, &cw, &ch);
    EXPECT_EQ(widest, width / cw);
    IupDestroy(list);
}

// ---- Selection callbacks read the live selection ------------------------------------------

std::vector<std::string> gSelections;

// A list ACTION callback that gets the item text, its 1-based number and its state. Each call is
// recorded as "text item state".
int RecordSelection(Ihandle*, char* text, int item, int state)
{
    gSelections.push_back(std::string(text ? text : "(null)") + " " + std::to_string(item) + " " +
                          std::to_string(state));
    return IUP_DEFAULT;
}

TEST_F(AttrTest, TextListClicksReportThePickedRows)
{
    // The callback has more parameters than Icallback, so it is cast through a plain function
    // pointer type.
    IupSetFunction("record_selection", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(RecordSelection)));
    gSelections.clear();
    Ihandle* single = TextList(3);
    Ihandle* multiple = TextList(3, true);
    for (Ihandle* list : {single, multiple})
        IupSetAttribute(list, "ACTION", "record_selection");
    Shown(IupDialog(IupVbox(single, multiple, nullptr)));
    As<NQTextListbox>(single)->ChangeSelection(1, CMD_ROW_CLICK);
    As<NQTextListbox>(single)->ChangeSelection(2, CMD_ROW_CLICK);
    As<NQTextListbox>(multiple)->ChangeSelection(0, CMD_ROW_CLICK);
    As<NQTextListbox>(multiple)->ChangeSelection(2, CMD_ROW_CLICK);
    // The single list's second click first reports row2 deselected with state 0, then row3
    // selected. The multiple list's clicks each add a row and never deselect one.
    EXPECT_EQ(gSelections, (std::vector<std::string>{"row2 2 1", "row2 2 0", "row3 3 1", "row1 1 1", "row3 3 1"}));
    EXPECT_STREQ(iupGetOwnEnv(multiple, "QD_LISTSEL"), "+-+");
}

TEST_F(AttrTest, ScrollWordsMoveAMultiline)
{
    std::string lines;
    // Sixty lines of text, so the content is taller than the 100-unit edit and there is a scroll
    // range.
    for (int i = 0; i < 60; ++i)
        lines += "line " + std::to_string(i) + "\n";
    Ihandle* box = IupMultiLine(nullptr);
    IupSetAttribute(box, "VALUE", lines.c_str());
    Shown(box);
    auto* edit = As<NQEdit>(box);
    // The size is set and RecomputeScroll is called before the range is read; the ASSERT stops the
    // test if no range results.
    edit->SetSize(200, 100);
    edit->RecomputeScroll();
    ASSERT_GT(edit->m_scrollrange, 0);
    const float line = edit->m_display->m_fontsize;
    const float end = edit->m_scrollrange;
    // Starting from offset 0, PAGEDOWN moves 50, and a line step is one font size. TOP goes to 0
    // and BOTTOM to the full range. The scroll words are matched in any case, and an unknown word
    // leaves the offset where it was.
    const struct {
        const char* word;
        float expected;   // the offset afterwards
    } steps[] = {{"pagedown", 50}, {"LINEDOWN", 50 + line}, {"Top", 0}, {"BOTTOM", end},
                 {"lineup", end - line}, {"PageUp", end - line - 50}, {"sideways", end - line - 50}};
    for (const auto& step : steps) {
        IupSetAttribute(box, "SCROLL", step.word);
        EXPECT_FLOAT_EQ(edit->m_scrolloffset, step.expected) << step.word;
    }
}

TEST_F(AttrTest, WidgetsWithoutAColourKeepTheirTextColour)
{
    // Read live, FGCOLOR answers black for every element; the mapping
    // only takes a colour the element was given.
    Ihandle* plain = IupLabel("plain");
    Ihandle* red = IupLabel("red");
    IupSetAttribute(red, "FGCOLOR", "255 0 0");
    Shown(IupDialog(IupVbox(plain, red, nullptr)));
    float rgba[4];
    WndFloats record{rgba};
    // A label without a colour reads white, while a label given red reads "1 0 0 1".
    ASSERT_EQ(Wnd(plain)->GetProperty(PROP_FORECOLOR, &record), PT_RECORD);
    EXPECT_EQ(Four(rgba), "1 1 1 1");
    ASSERT_EQ(Wnd(red)->GetProperty(PROP_FORECOLOR, &record), PT_RECORD);
    EXPECT_EQ(Four(rgba), "1 0 0 1");
}

// ---- Through the Lua binding ------------------------------------------------------------------

// Scripts set and read attributes of mapped elements through table iup.
class AttrLuaTest : public AttrTest {
protected:
    // A temporary directory is made holding stub lua/iup/iuplua.lua and constants.lua files, and
    // it becomes the working directory before iuplua_open runs. What iuplua_open prints is
    // captured and thrown away.
    void SetUp() override
    {
        AttrTest::SetUp();
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/qdattrXXXXXX";
        // mkdtemp replaces the XXXXXX in the pattern in place, so pattern then holds the new
        // directory's name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ / "lua/iup");
        std::ofstream(dir_ / "lua/iup/iuplua.lua") << "function callbackhandler() end\n";
        std::ofstream(dir_ / "lua/iup/constants.lua") << "DEFAULT = -2\n";
        std::filesystem::current_path(dir_);
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        testing::internal::CaptureStdout();
        iuplua_open(L);
        testing::internal::GetCapturedStdout();
    }
    // The base teardown runs first, then Lua is closed, and the old working directory is restored
    // before the temporary directory is removed.
    void TearDown() override
    {
        AttrTest::TearDown();
        lua_close(L);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    // Runs code with `e` as the global `e`; its one result as text.
    std::string Run(Ihandle* e, const char* code)
    {
        // The element is pushed through the binding and bound to the global e before the chunk is
        // loaded.
        iuplua_pushhandle(L, e);
        lua_setglobal(L, "e");
        std::string out;
        // A load or runtime error becomes "error: " followed by the message.
        if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        // Exactly one value is on the stack either way, the result or the error, so popping it
        // leaves the stack balanced.
        lua_pop(L, 1);
        return out;
    }

    lua_State* L = nullptr;
    std::filesystem::path previous_, dir_;
};

// Lua calls reach the same setters and getters as C. StoreAttribute 'on' reads "ON". On three
// multiple rows, '-+' reads "-+-". Adding item 5 to those three rows pads row 4, so VALUE reads
// "-+---".
TEST_F(AttrLuaTest, ScriptsSeeTheWidgetsState)
{
    Ihandle* text = Shown(IupText(nullptr));
    Ihandle* toggle = Shown(IupToggle("t", nullptr));
    Ihandle* list = Shown(TextList(3, true));
    EXPECT_EQ(Run(text, "iup.SetAttribute(e, 'VALUE', 'from lua') return iup.GetAttribute(e, 'value')"), "from lua");
    EXPECT_STREQ(As<NQEdit>(text)->GetText(), "from lua");
    EXPECT_EQ(Run(toggle, "iup.StoreAttribute(e, 'VALUE', 'on') return iup.GetAttribute(e, 'VALUE')"), "ON");
    EXPECT_EQ(Run(list, "iup.SetAttribute(e, 'VALUE', '-+') return iup.GetAttribute(e, 'VALUE')"), "-+-");
    EXPECT_EQ(Run(list, "iup.SetAttribute(e, '5', 'five') return iup.GetAttribute(e, 'VALUE')"), "-+---");
    EXPECT_EQ(Run(text, "iup.SetAttribute(e, 'ACTIVE', 'NO') return iup.GetAttribute(e, 'Active')"), "NO");
}

// ---- Menu items ------------------------------------------------------------------------------

TEST_F(AttrTest, MenuItemsChangeTheirRows)
{
    Ihandle* item = IupItem("Open", nullptr);
    Ihandle* sub = IupSubmenu("More", IupMenu(IupItem("x", nullptr), nullptr));
    Ihandle* menu = IupMenu(item, sub, nullptr);
    IupSetHandle("themenu", menu);
    Ihandle* dialog = IupDialog(IupVbox(nullptr));
    IupSetAttribute(dialog, "MENU", "themenu");
    Shown(dialog);
    ASSERT_NE(item->handle, nullptr);
    // The menu's widget is found through qdMenuWidget, and an item's row is looked up by the
    // item's serial.
    NQMenu* widget = qdMenuWidget(menu);
    ASSERT_NE(widget, nullptr);
    NQMenuRow* row = widget->FindRow(item->serial);
    ASSERT_NE(row, nullptr);
    // The item reads null before any VALUE is set.
    EXPECT_EQ(Get(item, "VALUE"), "(null)");   // no check mark yet
    IupSetAttribute(item, "VALUE", "ON");
    EXPECT_EQ(Get(item, "VALUE"), "ON");
    IupSetAttribute(item, "TITLE", "Close");
    IupSetAttribute(item, "ACTIVE", "NO");
    EXPECT_STREQ(row->label->m_text->GetText(), "Close");
    EXPECT_TRUE(row->label->m_flags & WF_DISABLED);
    // The lower-case "on" is answered as OFF.
    IupSetAttribute(item, "VALUE", "on");
    EXPECT_EQ(Get(item, "VALUE"), "OFF");
    // A submenu's row is its parent menu's.
    IupSetAttribute(sub, "ACTIVE", "NO");
    EXPECT_TRUE(widget->FindRow(sub->serial)->label->m_flags & WF_DISABLED);
    IupSetAttribute(sub, "ACTIVE", "YES");
    EXPECT_FALSE(widget->FindRow(sub->serial)->label->m_flags & WF_DISABLED);
}

}  // namespace
