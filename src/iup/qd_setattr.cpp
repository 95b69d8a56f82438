// The driver's attribute setter: the element core calls qdSetAttribute after
// a value is in the element's own table, and the driver turns the text into
// changes of the element's widget.
//
//   qdSetAttr(e, name, value)
//     1. the row whose name matches exactly (first match wins) runs, when
//        e's type is one the row serves and, for rows marked W, e has a
//        widget; go to 3
//     2. no row: a name that is all digits is item N of a mapped list;
//        anything else ends here
//     3. FONT travels down to every child without a FONT of its own
//
// Boxes, fills, zboxes and radios carry their parent's widget, so rows that
// serve every kind reach that widget through them; the colour rows skip
// boxes and fills for that reason. Lists come in three widgets: the control
// list (NQListBox rows of child widgets), the drop-down (NQChoice) and the
// text list (NQTextListbox); QD_LISTSEL keeps the selection the selection
// callbacks compare against.
//
// A script can name the wrong element in a radio's or zbox's VALUE, or
// leave a VISIBLE that is no boolean where a subtree is shown: each is
// logged and the value ignored. Numbers from scripts saturate (qdReadInt).
// Game thread only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/utils/gvector.h"

namespace {

// Items a script may give a list by number: far beyond any menu of choices,
// short of the time and memory a runaway number would take.
constexpr int kMaxListItems = 65536;

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

bool Is(const char* value, const char* word)
{
    return value && strcmp(value, word) == 0;
}

// The leading integer of a value, 0 when it has none.
int IntOf(const char* value)
{
    int n = 0;
    qdReadInt(value, &n);
    return n;
}

float FloatOf(const char* value)
{
    float f = 0;
    if (!value || sscanf(value, "%f", &f) != 1)
        return 0;
    return f;
}

void SetInt(NQWnd* w, int code, int32_t value)
{
    w->SetProperty(code, &value);
}

// A null text clears the property.
void SetText(NQWnd* w, int code, const char* text)
{
    const char* t = text ? text : "";
    w->SetProperty(code, &t);
}

const char* Name(Ihandle* e)
{
    const char* name = IupGetName(e);
    return name ? name : "(unnamed)";
}

// ---- Kinds of element --------------------------------------------------------------

constexpr uint32_t Bit(IupTypeIndex t) { return 1u << t; }
constexpr uint32_t kAll = (1u << IUP_TYPE_COUNT) - 1;
constexpr uint32_t kEdits = Bit(IUP_TYPE_TEXT) | Bit(IUP_TYPE_MULTILINE);
constexpr uint32_t kBoxes = Bit(IUP_TYPE_HBOX) | Bit(IUP_TYPE_VBOX) | Bit(IUP_TYPE_ZBOX);
constexpr uint32_t kColoured = kAll & ~(Bit(IUP_TYPE_HBOX) | Bit(IUP_TYPE_VBOX) | Bit(IUP_TYPE_FILL));
constexpr uint32_t kButtons = Bit(IUP_TYPE_BUTTON) | Bit(IUP_TYPE_TOGGLE);

enum ListKind { LIST_NONE, LIST_CONTROL, LIST_DROPDOWN, LIST_TEXT };

// The kind of a mapped list, told by the widget the mapping made.
ListKind KindOfList(Ihandle* e)
{
    if (!iupIsType(e, IUP_TYPE_LIST) || !e->handle)
        return LIST_NONE;
    NQWnd* w = Widget(e);
    if (dynamic_cast<NQListBox*>(w))
        return LIST_CONTROL;
    if (dynamic_cast<NQChoice*>(w))
        return LIST_DROPDOWN;
    if (dynamic_cast<NQTextListbox*>(w))
        return LIST_TEXT;
    return LIST_NONE;
}

bool IsMultiple(Ihandle* e)
{
    return Is(IupGetAttribute(e, "MULTIPLE"), "YES");
}

// The list box behind a control or text list (its frame image), else null.
NQListBox* ListBoxOf(NQWnd* w)
{
    if (auto* list = dynamic_cast<NQListBox*>(w))
        return list;
    if (auto* rows = dynamic_cast<NQTextListbox*>(w))
        return &rows->m_list;
    return nullptr;
}

// Fills, boxes, zboxes and radios carry their parent's widget.
bool SharesWidget(Ihandle* e)
{
    static const IupTypeIndex kSharing[] = {IUP_TYPE_FILL, IUP_TYPE_HBOX, IUP_TYPE_VBOX, IUP_TYPE_ZBOX,
                                            IUP_TYPE_RADIO};
    for (IupTypeIndex t : kSharing)
        if (iupIsType(e, t))
            return true;
    return false;
}

// ---- Menu rows --------------------------------------------------------------------
//
// A menu item's widget is its menu's; the menu keeps one row per child,
// found by the child's number. A submenu's row sits in its parent menu.

NQMenu* MenuOfRow(Ihandle* e)
{
    if (iupIsType(e, IUP_TYPE_SUBMENU))
        return e->parent ? qdMenuWidget(e->parent) : nullptr;
    return dynamic_cast<NQMenu*>(Widget(e));
}

bool ItemNumbered(Ihandle* item)
{
    if (item->serial > 0)
        return true;
    LogOrPrintf("UI: menu item %s has no number yet; its attribute is kept for the mapping\n", Name(item));
    return false;
}

// ---- Rows ---------------------------------------------------------------------------

Ihandle* DeepestFirstChild(Ihandle* e)
{
    while (e->firstchild)
        e = e->firstchild;
    return e;
}

// ACTIVE over a radio's subtree, deepest first: every descendant below a
// child before the child, children first to last. Boxes only pass the walk
// on: the widget they carry is the radio's parent's, which the radio does
// not switch. Switching a widget changes no links, so the walk follows the
// tree's own links and any depth is fine.
void SetRadioActive(Ihandle* radio, const char* value)
{
    if (!radio->firstchild)
        return;
    Ihandle* at = DeepestFirstChild(radio->firstchild);
    for (;;) {
        Ihandle* next = at->brother ? DeepestFirstChild(at->brother) : at->parent;
        if (!SharesWidget(at))
            qdSetAttr(at, "ACTIVE", value);
        if (next == radio)
            return;
        at = next;
    }
}

void SetActive(Ihandle* e, const char*, const char* value)
{
    int b = qdParseBoolean(value);
    if (iupIsType(e, IUP_TYPE_ITEM) || iupIsType(e, IUP_TYPE_SUBMENU)) {
        NQMenu* menu = MenuOfRow(e);
        if (menu && ItemNumbered(e))
            menu->SetRowActive(e->serial, b != 0);
    } else if (iupIsType(e, IUP_TYPE_RADIO)) {
        SetRadioActive(e, value);
    } else {
        Widget(e)->Disable(b == 0);
    }
}

// ---- VALUE ----------------------------------------------------------------------------

void SetToggleValue(Ihandle* e, const char* value)
{
    bool on = value && iupStrCmpNoCase(value, "ON") == 0;
    auto* button = e->handle ? dynamic_cast<NQButton*>(Widget(e)) : nullptr;
    if (e->handle && button && (button->GetState() != 0) == on)
        return;
    if (on) {
        if (Ihandle* radio = iupGetRadio(e)) {
            auto* last = reinterpret_cast<Ihandle*>(iupGetOwnEnv(radio, "WIN_LASTTOGGLE"));
            if (last && last != e && qdIsValidHandle(last)) {
                iupSetEnv(last, "VALUE", "OFF");
                if (auto* lastButton = last->handle ? dynamic_cast<NQButton*>(Widget(last)) : nullptr)
                    lastButton->SetState(0);
            }
            iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
        }
    }
    if (button)
        button->SetState(on ? 1 : 0);
    else if (e->handle)
        SetInt(Widget(e), PROP_SELECTED, on ? 1 : 0);
}

bool IsContainerOfRadio(Ihandle* e)
{
    return iupIsType(e, IUP_TYPE_FRAME) || iupIsType(e, IUP_TYPE_VBOX) || iupIsType(e, IUP_TYPE_HBOX) ||
           iupIsType(e, IUP_TYPE_ZBOX);
}

// True when target sits in the radio behind frames and boxes only: the
// ancestors between the two are all frames or boxes. Climbs the parent
// links, so any depth is fine.
bool InRadio(Ihandle* radio, Ihandle* target)
{
    for (Ihandle* a = target->parent; a; a = a->parent) {
        if (a == radio)
            return true;
        if (!IsContainerOfRadio(a))
            return false;
    }
    return false;
}

void SetRadioValue(Ihandle* e, const char* value)
{
    Ihandle* named = value ? IupGetHandle(value) : nullptr;
    if (!named)
        return;
    if (!iupIsType(named, IUP_TYPE_TOGGLE)) {
        LogOrPrintf("UI: radio %s: VALUE \"%s\" names a %s, not a toggle; ignored\n", Name(e), value,
                    IupGetType(named));
        return;
    }
    if (InRadio(e, named))
        IupSetAttribute(named, "VALUE", "ON");
}

void SetItemValue(Ihandle* e, const char* value)
{
    NQMenu* menu = MenuOfRow(e);
    if (menu && ItemNumbered(e))
        menu->SetRowChecked(e->serial, Is(value, "ON"));
}

// One "+" or "-" per row from the marks of value; characters past its end
// count as "-".
std::string Marks(NQTextListbox* rows, const char* value)
{
    size_t given = value ? strlen(value) : 0;
    std::string marks;
    for (int i = 0; i < rows->GetCount(); ++i)
        marks += static_cast<size_t>(i) < given && value[i] == '+' ? '+' : '-';
    return marks;
}

void SetListValue(Ihandle* e, const char* value)
{
    ListKind kind = KindOfList(e);
    NQWnd* w = Widget(e);
    int n = IntOf(value);
    if (kind == LIST_CONTROL) {
        if (n > 0) {
            iupStoreEnv(e, "QD_LISTSEL", value);
            static_cast<NQListBox*>(w)->ScrollToCell(n - 1, 0);
        } else {
            iupSetEnv(e, "QD_LISTSEL", nullptr);
        }
    } else if (kind == LIST_TEXT && IsMultiple(e)) {
        auto* rows = static_cast<NQTextListbox*>(w);
        std::string marks = Marks(rows, value);
        for (int i = 0; i < rows->GetCount(); ++i)
            rows->SelectItem(i, marks[static_cast<size_t>(i)] == '+');
        iupStoreEnv(e, "QD_LISTSEL", marks.c_str());
    } else if (kind == LIST_DROPDOWN || kind == LIST_TEXT) {
        if (kind == LIST_DROPDOWN) {
            auto* choice = static_cast<NQChoice*>(w);
            choice->m_index = qdSatAdd(n, -1);
            choice->UpdateDisplay();
        } else {
            static_cast<NQTextListbox*>(w)->SetSelection(qdSatAdd(n, -1));
        }
        iupStoreEnv(e, "QD_LISTSEL", value);
    }
}

bool IsChild(Ihandle* parent, Ihandle* child)
{
    for (Ihandle* c = parent->firstchild; c; c = c->brother)
        if (c == child)
            return true;
    return false;
}

// The zbox's rectangle shifted by dx, as the animation takes it.
void Slide(Ihandle* layer, Ihandle* zbox, int fromShift, int toShift)
{
    int x = zbox->posx, y = zbox->posy, w = zbox->currentwidth, h = zbox->currentheight;
    qdAnimate(layer, qdSatAdd(x, fromShift), y, w, h, qdSatAdd(x, toShift), y, w, h, 500, 0);
}

void SetZboxValue(Ihandle* e, const char* value)
{
    Ihandle* next = value ? IupGetHandle(value) : nullptr;
    if (next && !IsChild(e, next)) {
        LogOrPrintf("UI: zbox %s: VALUE \"%s\" is not one of its children; ignored\n", Name(e), value);
        // A mapped zbox keeps the VALUE of the layer it shows, so mapping it
        // again shows that layer, not none: its name now, if it has one.
        if (e->handle) {
            Ihandle* shownLayer = qdZboxShown(e);
            const char* shown = shownLayer ? IupGetName(shownLayer) : nullptr;
            if (!shown)
                shown = iupGetOwnEnv(e, "DRV_ZBOX_OLDVALUE");
            if (shown)
                iupStoreEnv(e, "VALUE", std::string(shown).c_str());
        }
        return;
    }
    // The layer shown last is known as the element: its name may have been
    // given to another since.
    Ihandle* old = qdZboxShown(e);
    if (!old)
        LogOrPrintf("UI: zbox %s: the layer shown last is gone; showing \"%s\" alone\n", Name(e),
                    value ? value : "(none)");
    iupStoreEnv(e, "DRV_ZBOX_OLDVALUE", value);
    qdSetZboxShown(e, next);
    if (Is(IupGetAttribute(e, "SLIDE"), "YES")) {
        if (!next)
            return;
        bool forward = old == next;
        for (Ihandle* c = e->firstchild; c && c != next; c = c->brother)
            forward = forward || c == old;
        int width = e->currentwidth;
        if (old)
            Slide(old, e, 0, forward ? -width : width);
        QDWatch zbox(e), layer(next);
        IupSetAttribute(next, "VISIBLE", "YES");
        if (zbox.Alive() && layer.Alive() && next->parent == e)
            Slide(next, e, forward ? width : -width, 0);
        return;
    }
    if (old)
        IupSetAttribute(old, "VISIBLE", "NO");
    if (next)
        IupSetAttribute(next, "VISIBLE", "YES");
}

void SetValue(Ihandle* e, const char*, const char* value)
{
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_TEXT:
    case IUP_TYPE_MULTILINE:
        if (e->handle)
            SetText(Widget(e), PROP_VALUE, value);
        break;
    case IUP_TYPE_TOGGLE: SetToggleValue(e, value); break;
    case IUP_TYPE_RADIO: SetRadioValue(e, value); break;
    case IUP_TYPE_ITEM: SetItemValue(e, value); break;
    case IUP_TYPE_LIST:
        if (e->handle)
            SetListValue(e, value);
        break;
    case IUP_TYPE_ZBOX:
        if (e->handle)
            SetZboxValue(e, value);
        break;
    default: break;
    }
}

// ---- VISIBLE ----------------------------------------------------------------------------

void SetVisibleRow(Ihandle* e, const char*, const char* value)
{
    IupInheritedScope inherited;
    const char* v = value;
    if (qdParseBoolean(v) < 0) {
        v = e->parent ? iupGetEnv(e->parent, "VISIBLE") : nullptr;
        if (qdParseBoolean(v) < 0)
            v = "YES";
    }
    if (qdParseBoolean(v) == 0) {
        qdSetVisible(e, "NO");
        return;
    }
    // Under a hidden ancestor the element stays as it is and shows with it.
    for (Ihandle* a = e->parent; a; a = a->parent)
        if (iupCheck(a, "VISIBLE") == 0 || qdParseBoolean(iupGetOwnEnv(a, "DRV_VISIBLE")) == 0)
            return;
    qdSetVisible(e, "YES");
}

// A list shown again takes its selection back from the VALUE it stored
// when it was hidden.
void ShowList(Ihandle* e, NQWnd* w)
{
    const char* value = iupGetOwnEnv(e, "VALUE");
    ListKind kind = KindOfList(e);
    if (value && kind == LIST_TEXT && IsMultiple(e)) {
        auto* rows = static_cast<NQTextListbox*>(w);
        for (int i = 0; value[i] && i < rows->GetCount(); ++i)
            if (value[i] == '+')
                rows->SelectItem(i, true);
    } else if (value && kind == LIST_DROPDOWN) {
        auto* choice = static_cast<NQChoice*>(w);
        choice->m_index = qdSatAdd(IntOf(value), -1);
        choice->UpdateDisplay();
    } else if (value && kind == LIST_TEXT) {
        static_cast<NQTextListbox*>(w)->SetSelection(qdSatAdd(IntOf(value), -1));
    }
    w->Show(true);
}

// The focus moves into a dialog being shown; a dialog that no show is in
// progress for is shown too, which runs its SHOW_CB.
void FocusAndShowDialog(Ihandle* e)
{
    QDWatch watch(e);  // the focus callbacks may destroy the dialog
    if (const char* start = IupGetAttribute(e, "STARTFOCUS"))
        IupSetFocus(IupGetHandle(start));
    else
        IupNextField(e);
    if (watch.Alive() && !Is(iupGetOwnEnv(e, "IUPWIN_SHOWING"), "YES"))
        IupShow(e);
}

// A dialog that a toolkit call shows (a dialog's own VISIBLE, a layer or
// page that holds it) is shown when that call returns, as a notification:
// its SHOW_CB then runs under no caller's pointers. The hide waits too, so
// shows and hides keep their order. The show in progress of IupShowXY
// (IUPWIN_SHOWING) moves the focus in place.
void ShowDialogElement(Ihandle* e, bool yes)
{
    if (yes && Is(iupGetOwnEnv(e, "IUPWIN_SHOWING"), "YES")) {
        FocusAndShowDialog(e);
        return;
    }
    qdPost(e, [e, yes] {
        if (yes)
            FocusAndShowDialog(e);
        else
            IupHide(e);
    });
}

void SetVisibleSelf(Ihandle* e, const char* value, bool yes)
{
    NQWnd* w = Widget(e);
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_DIALOG: ShowDialogElement(e, yes); break;
    case IUP_TYPE_HBOX: case IUP_TYPE_VBOX: case IUP_TYPE_ZBOX:
        iupStoreEnv(e, "DRV_VISIBLE", value);
        break;
    case IUP_TYPE_LIST:
        if (yes) {
            ShowList(e, w);
        } else {
            // The full lookup answers the live selection, kept for the return.
            const char* live = IupGetAttribute(e, "VALUE");
            std::string kept = live ? live : "";
            if (live)
                iupStoreEnv(e, "VALUE", kept.c_str());
            w->Show(false);
        }
        break;
    case IUP_TYPE_TOGGLE: case IUP_TYPE_BUTTON: case IUP_TYPE_LABEL: case IUP_TYPE_MULTILINE:
    case IUP_TYPE_TEXT: case IUP_TYPE_ITEM: case IUP_TYPE_SUBMENU: case IUP_TYPE_CANVAS:
    case IUP_TYPE_MENU: case IUP_TYPE_FRAME: case IUP_TYPE_USER:
        w->Show(yes);
        break;
    default: break;
    }
}

// ---- Other rows ----------------------------------------------------------------------

// SIZE and RASTERSIZE of a dialog: the other one goes, and a mapped dialog
// is laid out again.
void RelayoutDialog(Ihandle* e, const char* other)
{
    iupSetEnv(e, other, nullptr);
    if (e->handle)
        qdRelayoutWidgets(e);
}

void SetSize(Ihandle* e, const char*, const char*) { RelayoutDialog(e, "RASTERSIZE"); }
void SetRasterSize(Ihandle* e, const char*, const char*) { RelayoutDialog(e, "SIZE"); }

void SetTitle(Ihandle* e, const char*, const char* value)
{
    if (iupIsType(e, IUP_TYPE_ITEM)) {
        NQMenu* menu = MenuOfRow(e);
        if (menu && ItemNumbered(e))
            menu->SetRowText(e->serial, value ? value : "");
        return;
    }
    NQWnd* w = Widget(e);
    SetText(w, PROP_VALUE, value);
    if (w->m_parent)
        w->m_parent->OnCommand(0, 1338);
}

void SetAlpha(Ihandle* e, const char*, const char* value)
{
    qdSetColorAlpha(Widget(e), iupIsType(e, IUP_TYPE_LABEL) ? PROP_FORECOLOR : PROP_BACKCOLOR, value);
}

void SetFgColor(Ihandle* e, const char*, const char* value) { qdApplyForeColor(Widget(e), value); }
void SetBgColor(Ihandle* e, const char*, const char* value) { qdApplyColor(Widget(e), value); }

void SetAppend(Ihandle* e, const char*, const char* value)
{
    if (auto* edit = dynamic_cast<NQEdit*>(Widget(e)); edit && value)
        edit->AppendText(value);
}

void SetInsert(Ihandle* e, const char*, const char* value)
{
    if (auto* edit = dynamic_cast<NQEdit*>(Widget(e)); edit && value)
        edit->InsertText(value);
}

void SetAlignment(Ihandle* e, const char*, const char* value)
{
    if (!iupIsType(e, IUP_TYPE_LABEL)) {
        // A box re-sets its dialog's size, which lays the dialog out again.
        Ihandle* dialog = IupGetDialog(e);
        if (!iupIsType(dialog, IUP_TYPE_DIALOG))
            return;
        if (const char* size = IupGetAttribute(dialog, "RASTERSIZE")) {
            std::string copy = size;
            IupStoreAttribute(dialog, "RASTERSIZE", copy.c_str());
        }
        return;
    }
    auto* label = e->handle ? dynamic_cast<NQLabel*>(Widget(e)) : nullptr;
    static const struct {
        const char* name;
        int alignment;
    } kAlignments[] = {{"ARIGHT", 2}, {"ALEFT", 1}, {"ACENTER", 0}};
    for (const auto& a : kAlignments)
        if (label && Is(value, a.name))
            label->SetAlignment(a.alignment);
}

void SetReadOnly(Ihandle* e, const char*, const char* value) { SetInt(Widget(e), PROP_READONLY, Is(value, "YES")); }

template <int Code>
void SetImageCode(Ihandle* e, const char*, const char* value)
{
    SetText(Widget(e), Code, value);
}

void SetDisabledTextColor(Ihandle* e, const char*, const char* value)
{
    float rgba[4];
    qdParseColor(value, rgba);
    qdApplySetter(Widget(e), QDS_DISABLEDTEXTCOLOR, rgba, 4);
}

void SetFont(Ihandle* e, const char*, const char* value)
{
    float size = value ? static_cast<float>(IntOf(value)) : qdMetrics.charheight;
    NQWnd* w = Widget(e);
    if (auto* choice = dynamic_cast<NQChoice*>(w))
        choice->SetFontSize(size);
    else
        w->SetProperty(PROP_FONTSIZE, &size);
}

// The texture rectangle, on the widget class the element's kind maps to.
void SetUV(Ihandle* e, const char*, const char* value)
{
    float f[4];
    if (!qdParseFloat4(value, f))
        return;
    NQWnd* w = Widget(e);
    IupTypeIndex t = qdTypeIndex(e);
    if (!w) {
        return;
    } else if (t == IUP_TYPE_LABEL && w->m_kind == WK_ICON) {
        static_cast<NQIcon*>(w)->SetUV(f[0], f[1], f[2], f[3]);
    } else if ((t == IUP_TYPE_BUTTON || t == IUP_TYPE_TOGGLE) && w->m_kind == WK_BUTTON) {
        static_cast<NQButton*>(w)->SetUV(f[0], f[1], f[2], f[3]);
    } else if ((t == IUP_TYPE_TEXT || t == IUP_TYPE_MULTILINE) && w->m_kind == WK_EDIT) {
        static_cast<NQEdit*>(w)->SetUV(f[0], f[1], f[2], f[3]);
    } else if (t == IUP_TYPE_FRAME && w->m_kind == WK_SEGMENTED) {
        static_cast<NQSegmentedIcon*>(w)->SetUV(f[0], f[1], f[2], f[3]);
    } else if (t == IUP_TYPE_LIST) {
        if (NQListBox* list = ListBoxOf(w))
            list->SetFrameUV(f[0], f[1], f[2], f[3]);
    }
}

void SetVisibleItems(Ihandle* e, const char*, const char*)
{
    if (auto* combo = dynamic_cast<QDComboWidget*>(Widget(e))) {
        int rows = IupGetInt(e, "VISIBLE_ITEMS");
        combo->m_visibleitems = static_cast<float>(rows < 1 ? 30 : rows);
    }
}

void SetNothing(Ihandle*, const char*, const char*) {}

// A canvas bar's position (bar 0 horizontal, 1 vertical); nothing without
// that bar.
void MoveCanvasBar(Ihandle* e, int bar, const char* value)
{
    auto* canvas = dynamic_cast<NQCanvas*>(Widget(e));
    if (value && canvas)
        canvas->SetBarPos(bar, static_cast<float>(FloatOf(value)));
}

void SetPosX(Ihandle* e, const char*, const char* value) { MoveCanvasBar(e, 0, value); }

void SetPosY(Ihandle* e, const char*, const char* value)
{
    if (iupIsType(e, IUP_TYPE_CANVAS))
        MoveCanvasBar(e, 1, value);
    else if (value)
        SetInt(Widget(e), PROP_POS, IntOf(value));
}

void SetNc(Ihandle* e, const char*, const char* value)
{
    if (value)
        SetInt(Widget(e), PROP_MAXLENGTH, IntOf(value));
}

void SetCaret(Ihandle* e, const char*, const char* value)
{
    if (!value)
        return;
    if (auto* edit = dynamic_cast<NQEdit*>(Widget(e)))
        edit->SetCaretPos(IntOf(value));
    else
        SetInt(Widget(e), PROP_CARET, IntOf(value));
}

void SetScroll(Ihandle* e, const char*, const char* value)
{
    static const struct {
        const char* name;
        int command;
    } kScrolls[] = {{"PAGEUP", CMD_PAGE_UP}, {"PAGEDOWN", CMD_PAGE_DOWN}, {"LINEUP", CMD_LINE_UP},
                    {"LINEDOWN", CMD_LINE_DOWN}, {"TOP", CMD_HOME}, {"BOTTOM", CMD_END}};
    for (const auto& s : kScrolls)
        if (value && iupStrCmpNoCase(value, s.name) == 0) {
            Widget(e)->OnCommand(0, s.command);
            return;
        }
}

// A label takes the centre rectangle only while it is a nine-slice icon.
void SetLabelSegments(Ihandle* e, NQWnd* w, const float* f)
{
    auto* icon = dynamic_cast<NQSegmentedIcon*>(w);
    if (!icon)
        return;
    icon->SetSegments(f[0], f[2], f[1], f[3]);
    int tw = 0, th = 0;
    if (qdImageSize(IupGetAttribute(e, "IMAGE"), 0xe8000010, &tw, &th)) {
        float size[2] = {static_cast<float>(tw), static_cast<float>(th)};
        icon->SetProperty(PROP_SEGMENT_WIDTH, &size[0]);
        icon->SetProperty(PROP_SEGMENT_HEIGHT, &size[1]);
        icon->SetSize(icon->m_size[0], icon->m_size[1]);
    }
}

void SetSegmented(Ihandle* e, const char*, const char* value)
{
    float f[4];
    bool parsed = qdParseFloat4(value, f) != 0;
    NQWnd* w = Widget(e);
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_LABEL:
        if (parsed)
            SetLabelSegments(e, w, f);
        break;
    case IUP_TYPE_BUTTON: case IUP_TYPE_TOGGLE: case IUP_TYPE_TEXT: case IUP_TYPE_MULTILINE:
        if (parsed)
            qdApplySetter(w, QDS_SEGMENTS, f, 4);
        else
            SetInt(w, PROP_SEGMENT_MODE, 0);
        break;
    case IUP_TYPE_FRAME:
        if (parsed) {
            if (auto* frame = dynamic_cast<GWindow*>(w))
                frame->SetSegments(f);
            else
                qdApplySetter(w, QDS_SEGMENTS, f, 4);
        }
        break;
    case IUP_TYPE_LIST:
        if (NQListBox* list = ListBoxOf(w); list && parsed) {
            list->SetFrameSegments(f[0], f[1], f[2], f[3]);
            list->SetSize(list->m_size[0], list->m_size[1]);
        }
        break;
    default: break;
    }
}

void SetBlendModeRow(Ihandle* e, const char*, const char* value) { qdSetBlendMode(e, value); }

void RemoveAllRows(NQListBox* list)
{
    for (int i = list->GetRowCount() - 1; i >= 0; --i)
        list->RemoveRow(i);
    list->RemoveAllRows();
}

void SetRepopulate(Ihandle* e, const char*, const char*)
{
    if (KindOfList(e) != LIST_CONTROL)
        return;
    auto* list = static_cast<NQListBox*>(Widget(e));
    RemoveAllRows(list);
    qdListAddControls(e, list);
}

// The value itself decides: read back through the full lookup, TABSTOP
// would answer the widget's flag as it still is.
void SetTabStop(Ihandle* e, const char*, const char* value)
{
    NQWnd* w = Widget(e);
    w->SetFlags(qdParseBoolean(value) == 1 ? w->m_flags | WF_FOCUSABLE : w->m_flags & ~WF_FOCUSABLE);
}

void SetCanvasLines(Ihandle* e, const char*, const char* value)
{
    if (auto* canvas = dynamic_cast<NQCanvas*>(Widget(e)))
        canvas->SetLines(value);
}

void SetPassword(Ihandle* e, const char*, const char*)
{
    if (auto* edit = dynamic_cast<NQEdit*>(Widget(e)))
        edit->SetPassword(iupCheck(e, "PASSWORD") == 1);
}

// ---- The dialog's place in the 3D scene ---------------------------------------------

GiupDialog* Dialog3D(Ihandle* e)
{
    return dynamic_cast<GiupDialog*>(Widget(e));
}

void CopyVector(float* to, const char* value)
{
    GVector v;
    ParseGVector(&v, value);
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

void Set3DPosition(Ihandle* e, const char*, const char* value)
{
    if (GiupDialog* d = Dialog3D(e))
        CopyVector(d->m_3dposition, value);
}

void Set3DOrientation(Ihandle* e, const char*, const char* value)
{
    GiupDialog* d = Dialog3D(e);
    if (!d)
        return;
    Quaternion q;
    ParseQuaternion(&q, value);
    const float f[4] = {q.x, q.y, q.z, q.w};
    memcpy(d->m_3dorientation, f, sizeof f);
}

void Set3DScale(Ihandle* e, const char*, const char* value)
{
    if (GiupDialog* d = Dialog3D(e))
        CopyVector(d->m_3dscale, value);
}

void Set3DAnchorOffset(Ihandle* e, const char*, const char* value)
{
    if (GiupDialog* d = Dialog3D(e))
        CopyVector(d->m_3danchoroffset, value);
}

void Set3DAlignment(Ihandle* e, const char*, const char* value)
{
    static const struct {
        const char* name;
        int alignment;
    } kAlignments[] = {{"ACENTER", 0}, {"NORTH", 1}, {"ATOP", 1}, {"SOUTH", 2}, {"ABOTTOM", 2}, {"WEST", 3},
                       {"ALEFT", 3},   {"EAST", 4},  {"ARIGHT", 4}, {"NE", 5},   {"SE", 6},      {"NW", 7},
                       {"SW", 8}};
    GiupDialog* d = Dialog3D(e);
    if (!d)
        return;
    d->m_3dalignment = 0;
    for (const auto& a : kAlignments)
        if (Is(value, a.name))
            d->m_3dalignment = a.alignment;
}

void Set3DMode(Ihandle* e, const char*, const char* value)
{
    if (GiupDialog* d = Dialog3D(e))
        d->m_3dmode = IntOf(value);
}

// The dialog widget keeps no pop-up depth yet: the value stays in the
// element's table.
void SetPopup3D(Ihandle*, const char*, const char*) {}

// ---- The table ----------------------------------------------------------------------

enum : uint8_t { W = 1 };   // the row needs the element's widget

struct qdSetAttrEntry {
    const char* name;
    void (*set)(Ihandle* e, const char* name, const char* value);
    uint32_t kinds;   // element kinds the row serves
    uint8_t flags;
};

const qdSetAttrEntry kSetters[] = {
    {"ACTIVE", SetActive, kAll, W},
    {"VALUE", SetValue, kEdits | Bit(IUP_TYPE_TOGGLE) | Bit(IUP_TYPE_RADIO) | Bit(IUP_TYPE_ITEM) |
                            Bit(IUP_TYPE_LIST) | Bit(IUP_TYPE_ZBOX), 0},
    {"VISIBLE", SetVisibleRow, kAll, 0},
    {"SIZE", SetSize, Bit(IUP_TYPE_DIALOG), 0},
    {"TITLE", SetTitle, Bit(IUP_TYPE_DIALOG) | kButtons | Bit(IUP_TYPE_FRAME) | Bit(IUP_TYPE_LABEL) |
                            Bit(IUP_TYPE_ITEM), W},
    {"ALPHA", SetAlpha, kColoured, W},
    {"FGCOLOR", SetFgColor, kColoured, W},
    {"BGCOLOR", SetBgColor, kColoured, W},
    {"APPEND", SetAppend, kEdits, W},
    {"INSERT", SetInsert, kEdits, W},
    {"ALIGNMENT", SetAlignment, kBoxes | Bit(IUP_TYPE_LABEL), 0},
    {"READONLY", SetReadOnly, kEdits, W},
    {"IMAGE", SetImageCode<PROP_IMAGE>, kAll, W},
    {"IMINACTIVE", SetImageCode<PROP_IMAGE_DISABLED>, Bit(IUP_TYPE_BUTTON), W},
    {"DISABLEDTEXTCOLOR", SetDisabledTextColor, Bit(IUP_TYPE_BUTTON), W},
    {"RASTERSIZE", SetRasterSize, Bit(IUP_TYPE_DIALOG), 0},
    {"FONT", SetFont, kAll, W},
    {"UV", SetUV, Bit(IUP_TYPE_LABEL) | kButtons | kEdits | Bit(IUP_TYPE_FRAME) | Bit(IUP_TYPE_LIST), W},
    {"VISIBLE_ITEMS", SetVisibleItems, Bit(IUP_TYPE_LIST), W},
    {"MARGIN", SetNothing, kAll, 0},
    {"IMMOUSEOVER", SetImageCode<PROP_IMAGE_HOT>, kAll, W},
    {"IMDISABLED", SetImageCode<PROP_IMAGE_DISABLED>, kAll, W},
    {"IMPRESSED", SetImageCode<PROP_IMAGE_PRESSED>, kAll, W},
    {"POSX", SetPosX, Bit(IUP_TYPE_CANVAS), W},
    {"POSY", SetPosY, Bit(IUP_TYPE_CANVAS) | Bit(IUP_TYPE_LIST), W},
    {"NC", SetNc, kEdits, W},
    {"CARET", SetCaret, kEdits, W},
    {"SCROLL", SetScroll, kAll, W},
    {"SEGMENTED", SetSegmented, Bit(IUP_TYPE_LABEL) | kButtons | kEdits | Bit(IUP_TYPE_FRAME) | Bit(IUP_TYPE_LIST),
     W},
    {"BLENDMODE", SetBlendModeRow, kAll, W},
    {"REPOPULATELIST", SetRepopulate, Bit(IUP_TYPE_LIST), W},
    {"MOUSECLICKSOUND", SetImageCode<PROP_SOUND>, kButtons, W},
    {"TABSTOP", SetTabStop, kAll, W},
    {"CANVASLINES", SetCanvasLines, Bit(IUP_TYPE_CANVAS), W},
    {"3DPOSITION", Set3DPosition, Bit(IUP_TYPE_DIALOG), W},
    {"3DORIENTATION", Set3DOrientation, Bit(IUP_TYPE_DIALOG), W},
    {"3DSCALE", Set3DScale, Bit(IUP_TYPE_DIALOG), W},
    {"3DANCHOROFFSET", Set3DAnchorOffset, Bit(IUP_TYPE_DIALOG), W},
    {"3DALIGNMENT", Set3DAlignment, Bit(IUP_TYPE_DIALOG), W},
    {"3DMODE", Set3DMode, Bit(IUP_TYPE_DIALOG), W},
    {"POPUP3D", SetPopup3D, Bit(IUP_TYPE_DIALOG), W},
    {"PASSWORD", SetPassword, kEdits, W},
};
static_assert(sizeof kSetters / sizeof kSetters[0] == 42, "the setter table has one row per attribute");

const qdSetAttrEntry* FindSetter(const char* name)
{
    for (const qdSetAttrEntry& row : kSetters)
        if (row.name == name || (row.name[0] == name[0] && strcmp(row.name, name) == 0))
            return &row;
    return nullptr;
}

// ---- Numbered items of lists ------------------------------------------------------------

// The whole name as a decimal number; false for anything else.
bool ItemNumber(const char* name, int* n)
{
    if (!name[0])
        return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return qdReadInt(name, n);
}

// A drop-down that had no current item and has items now shows item 1.
void ChoiceFirstCurrent(Ihandle* e, NQChoice* choice, int before)
{
    if (choice->m_items.empty() || (choice->m_index != -1 && before != -1))
        return;
    choice->m_index = 0;
    choice->UpdateDisplay();
    IupSetAttribute(e, "QD_LISTSEL", "1");
}

void SetDropDownItem(Ihandle* e, NQChoice* choice, int n, const char* value)
{
    int count = static_cast<int>(choice->m_items.size());
    int before = choice->m_index;
    if (value && n <= count) {
        choice->SetItemText(value, n - 1);
        return;
    }
    if (value) {
        while (static_cast<int>(choice->m_items.size()) < n - 1)
            choice->AddItem(" ");
        choice->AddItem(value);
    } else {
        if (n > count)
            return;
        if (IntOf(iupGetOwnEnv(e, "QD_LISTSEL")) >= n)
            IupSetAttribute(e, "QD_LISTSEL", nullptr);
        for (int i = n; i <= count; ++i)
            choice->RemoveItem(n - 1);
    }
    ChoiceFirstCurrent(e, choice, before);
}

void SetTextListItem(Ihandle* e, NQTextListbox* rows, int n, const char* value)
{
    int count = rows->GetCount();
    bool multiple = IsMultiple(e);
    const char* stored = iupGetOwnEnv(e, "QD_LISTSEL");
    if (value && n <= count) {
        rows->SetItemText(n - 1, value);
    } else if (value) {
        while (rows->GetCount() < n - 1)
            rows->AddItem(" ");
        if (multiple) {
            std::string marks = stored ? stored : "";
            marks.resize(static_cast<size_t>(n), '-');
            iupStoreEnv(e, "QD_LISTSEL", marks.c_str());
        }
        rows->AddItem(value);
    } else if (n <= count) {
        if (!multiple && stored && IntOf(stored) >= n)
            iupSetEnv(e, "QD_LISTSEL", nullptr);
        for (int i = n; i <= count; ++i)
            rows->RemoveItem(n - 1);
        if (multiple && stored && strlen(stored) >= static_cast<size_t>(n)) {
            std::string marks(stored, static_cast<size_t>(n - 1));
            iupStoreEnv(e, "QD_LISTSEL", marks.c_str());
        }
    }
}

void SetListItem(Ihandle* e, int n, const char* value)
{
    ListKind kind = KindOfList(e);
    if (kind == LIST_NONE)
        return;
    if (n < 1 || n > kMaxListItems) {
        LogOrPrintf("UI: list %s: item %d is outside 1..%d; ignored\n", Name(e), n, kMaxListItems);
        return;
    }
    NQWnd* w = Widget(e);
    if (kind == LIST_CONTROL) {
        auto* list = static_cast<NQListBox*>(w);
        if (value)
            qdListAddControls(e, list);
        else
            RemoveAllRows(list);
    } else if (kind == LIST_DROPDOWN) {
        SetDropDownItem(e, static_cast<NQChoice*>(w), n, value);
    } else {
        SetTextListItem(e, static_cast<NQTextListbox*>(w), n, value);
    }
}

// Steps 1 and 2 of qdSetAttr for one element.
void SetOwnAttr(Ihandle* e, const char* name, const char* value)
{
    if (const qdSetAttrEntry* row = FindSetter(name)) {
        bool serves = (row->kinds & Bit(qdTypeIndex(e))) != 0;
        if (serves && (!(row->flags & W) || e->handle))
            row->set(e, name, value);
        return;
    }
    int n = 0;
    if (ItemNumber(name, &n))
        SetListItem(e, n, value);
}

// FONT goes down to every descendant that neither has one of its own nor
// sits below one that has, parents before children, first to last. The
// walk keeps on a heap list, for each level entered, the element whose next
// brother follows its subtree, so a tree of any depth is fine.
void PassDown(Ihandle* root, const char* name, const char* value)
{
    std::vector<Ihandle*> entered;
    Ihandle* c = root->firstchild;
    while (c) {
        if (!iupGetOwnEnv(c, name)) {
            SetOwnAttr(c, name, value);
            if (c->firstchild) {
                entered.push_back(c);
                c = c->firstchild;
                continue;
            }
        }
        c = c->brother;
        while (!c && !entered.empty()) {
            c = entered.back()->brother;
            entered.pop_back();
        }
    }
}

// ---- VISIBLE over a subtree ----------------------------------------------------------

// One element of qdSetVisible's walk whose children (and then itself) are
// still to be done.
struct VisibleStep {
    Ihandle* e;
    int b;              // 1 shown, 0 hidden
    Ihandle* dialog;    // the dialog the element sits in (itself for a dialog)
    Ihandle* current;   // the child being done, null before the first
};

// The part of showing or hiding e that comes before its children; false
// when it ends there. Mapping may run a script, which may destroy e.
bool EnterVisible(Ihandle* e, const char* value, Ihandle* dialog, VisibleStep* step)
{
    bool isDialog = iupIsType(e, IUP_TYPE_DIALOG);
    if (!isDialog && (!qdIsValidHandle(dialog) || !dialog->handle))
        return false;
    if (!value)
        value = "YES";
    int b = qdParseBoolean(value);
    if (b < 0) {
        LogOrPrintf("UI: %s %s: VISIBLE \"%s\" is not YES or NO; left as it is\n", IupGetType(e), Name(e), value);
        return false;
    }
    if ((Is(value, "YES") || Is(value, "ON")) && !e->handle) {
        if (!iupIsType(e, IUP_TYPE_RADIO) || !e->firstchild || !e->firstchild->handle) {
            IupMap(e);
            if (!qdIsValidHandle(e))
                return false;
        }
    }
    if (!e->handle)
        return false;
    if (!iupIsType(e, IUP_TYPE_LIST) && b == 1 && qdParseBoolean(iupGetOwnEnv(e, "VISIBLE")) == 0) {
        LogOrPrintf("UI: %s %s is shown while its own VISIBLE is NO; left hidden\n", IupGetType(e), Name(e));
        return false;
    }
    *step = {e, b, isDialog ? e : dialog, nullptr};
    return true;
}

// A dialog inside the tree of root's walk is shown or hidden when the call
// returns, while it and root live and it still sits in root's tree (an
// earlier one's callbacks may have moved or freed it).
void PostInnerDialog(const std::shared_ptr<QDWatch>& root, Ihandle* dialog, bool yes)
{
    qdPost(dialog, [root, dialog, yes] {
        if (root->Alive() && iupIsWithin(dialog, root->Get()))
            ShowDialogElement(dialog, yes);
    });
}

// qdSetVisible's walk: every element, the dialogs inside e posted.
void SetVisibleWalk(Ihandle* e, const char* value)
{
    if (!e)
        return;
    IupInheritedScope inherited;
    Ihandle* dialog = iupIsType(e, IUP_TYPE_DIALOG) ? e : IupGetDialog(e);
    if (!iupIsType(dialog, IUP_TYPE_DIALOG))
        return;
    std::shared_ptr<QDWatch> root;
    std::vector<VisibleStep> pending(1);
    if (!EnterVisible(e, value, dialog, &pending[0]))
        return;
    while (!pending.empty()) {
        VisibleStep& top = pending.back();
        if (!qdIsValidHandle(top.e))
            return;
        Ihandle* previous = top.current;
        if (previous && (!qdIsValidHandle(previous) || previous->parent != top.e))
            return;
        Ihandle* next = nullptr;
        const char* childValue = nullptr;
        if (!iupIsType(top.e, IUP_TYPE_LIST)) {
            next = previous ? previous->brother : top.e->firstchild;
            childValue = next && top.b == 1 ? iupGetOwnEnv(next, "VISIBLE") : "NO";
            if (iupIsType(top.e, IUP_TYPE_RADIO) && qdParseBoolean(childValue) < 0)
                childValue = "YES";
        }
        if (next) {
            top.current = next;
            VisibleStep child;
            Ihandle* within = top.dialog;
            if (EnterVisible(next, childValue, within, &child))
                pending.push_back(child);
            continue;
        }
        VisibleStep done = top;
        pending.pop_back();
        if (done.e != e && iupIsType(done.e, IUP_TYPE_DIALOG)) {
            if (!root)
                root = std::make_shared<QDWatch>(e);
            PostInnerDialog(root, done.e, done.b == 1);
        } else if (!iupIsType(done.e, IUP_TYPE_RADIO)) {
            SetVisibleSelf(done.e, done.b == 1 ? "YES" : "NO", done.b == 1);
        }
    }
}

}  // namespace

// ---- Entry points ----------------------------------------------------------------------

int qdParseBoolean(const char* value)
{
    if (!value)
        return -1;
    if (iupStrCmpNoCase(value, "YES") == 0 || iupStrCmpNoCase(value, "ON") == 0)
        return 1;
    if (iupStrCmpNoCase(value, "NO") == 0 || iupStrCmpNoCase(value, "OFF") == 0)
        return 0;
    return -1;
}

void qdSetAttribute(Ihandle* e, const char* name, const char* value)
{
    QDCallScope call;
    if (e)
        qdSetAttr(e, name, value);
}

void qdSetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!e || !name)
        return;
    SetOwnAttr(e, name, value);
    if (iupIsInheritable(name) && iupStrCmpNoCase(name, "VISIBLE") != 0)
        PassDown(e, name, value);
}

// Children first, first to last, each with NO when e hides and with its own
// VISIBLE when e shows (a radio's child, whose VISIBLE is no YES or NO,
// with YES); then e itself. Each element is done once, so a chain of
// radios takes time linear in its depth. The elements in progress are kept on a heap
// list, so a tree of any depth is fine. Mapping may run scripts: before the
// walk touches an element again it checks that the element still lives and
// still holds the child it was doing, and it stops when a script has
// destroyed or moved them. A dialog inside e, and e itself when it is one,
// is shown or hidden when the toolkit call returns, in the walk's order:
// its SHOW_CB answers and may change anything.
void qdSetVisible(Ihandle* e, const char* value)
{
    if (!e)
        return;
    QDCallScope call;
    SetVisibleWalk(e, value);
}


void qdListAddControls(Ihandle* e, NQWnd* widget)
{
    auto* list = dynamic_cast<NQListBox*>(widget);
    if (!e || !list)
        return;
    float vw = 0, vh = 0;
    list->GetViewSize(&vw, &vh);
    int width = qdSat(vw);
    int column = width;
    // Mapping, sizing and placing the rows raise notifications only: they
    // run once every row is in.
    QDCallScope call;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        IupMap(c);
        int cw = width;
        if (iupIsType(c, IUP_TYPE_DIALOG) && c->currentwidth > width && !Is(IupGetAttribute(c, "SHRINK"), "YES")) {
            cw = c->currentwidth;
            column = cw > column ? cw : column;
        }
        char size[32];
        snprintf(size, sizeof size, "%ix%i", cw, c->naturalheight);
        IupStoreAttribute(c, "RASTERSIZE", size);
        iupSetEnv(c, "SIZE", nullptr);
        qdRelayoutWidgets(c);
        // A child mapped just now took its row as it mapped.
        if (c->handle && Widget(c)->m_parent != &list->m_canvas)
            list->AddRow(Widget(c));
    }
    if (column != 0)
        list->SetColumnWidth(0, static_cast<float>(column));
}

void qdSetBlendMode(Ihandle* e, const char* value)
{
    static const struct {
        const char* name;
        int32_t flags;
    } kModes[] = {{"ADDITIVE", 3}, {"ALPHA", 33}, {"PREMULTIPLIED", 8193}, {"NONE", 0}};
    if (!e || !e->handle || !value)
        return;
    for (const auto& m : kModes)
        if (iupStrCmpNoCase(value, m.name) == 0) {
            SetInt(Widget(e), PROP_MATERIAL_FLAGS, m.flags);
            return;
        }
}
