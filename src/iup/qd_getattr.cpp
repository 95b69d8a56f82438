// The driver's attribute getter: the element core asks qdGetAttribute before
// the element's own table, so the driver answers live widget state (sizes,
// positions, selections, check marks) in place of stored texts, and
// qdGetDefaultAttribute after every table, for attributes nobody set.
//
// One row per name, matched without regard to case; the first match wins.
// A row has a getter (a null answer lets the core go on to the tables), a
// default text and a default getter; rows without a getter exist for their
// defaults. Answers are constants, texts of the element's tables or of its
// widget, or one getter's static buffer, valid until that getter runs
// again. Game thread only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/itable.h"
#include "iup/qd.h"
#include "iup/qdmenu.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqtextlist.h"

namespace {

// Holds "%dx%d" of two 32-bit integers, or a pointer.
constexpr size_t kNumberBuffer = 32;

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

char* Text(const char* constant)
{
    return const_cast<char*>(constant);
}

char* YesNo(bool yes)
{
    return Text(yes ? "YES" : "NO");
}

int Truncated(float v)
{
    return qdSat(v);
}

// Each getter formats into its own buffer, so answers of different rows do
// not overwrite one another.
template <int Row>
char* Format(const char* format, int a, int b = 0)
{
    static char buffer[kNumberBuffer];
    snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

bool IsWidgetKind(Ihandle* e)
{
    static const IupTypeIndex kKinds[] = {IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_TOGGLE,
                                          IUP_TYPE_FRAME,  IUP_TYPE_LABEL,  IUP_TYPE_LIST,
                                          IUP_TYPE_MULTILINE, IUP_TYPE_TEXT, IUP_TYPE_DIALOG};
    for (IupTypeIndex t : kKinds)
        if (iupIsType(e, t))
            return true;
    return false;
}

bool IsMapping(Ihandle* e)
{
    return iupGetOwnEnv(e, "IUPWIN_IS_MAPPING") != nullptr;
}

bool IsEdit(Ihandle* e)
{
    return iupIsType(e, IUP_TYPE_TEXT) || iupIsType(e, IUP_TYPE_MULTILINE);
}

// The widget's string property, null when it answers no string.
const char* StringProperty(NQWnd* w, int code)
{
    const char* text = nullptr;
    return w->GetProperty(code, &text) == PT_STRING ? text : nullptr;
}

// The widget's integer property; false when it answers no integer.
bool IntProperty(NQWnd* w, int code, int* value)
{
    int32_t v = 0;
    if (w->GetProperty(code, &v) != PT_INT)
        return false;
    *value = v;
    return true;
}

// ---- Sizes and places ------------------------------------------------------------------

char* GetRasterSize(Ihandle* e, const char*)
{
    if (!e->handle || !IsWidgetKind(e) || IsMapping(e))
        return nullptr;
    float w = 0, h = 0;
    Widget(e)->GetSize(&w, &h);
    int width = Truncated(w), height = Truncated(h);
    if (iupIsType(e, IUP_TYPE_DIALOG)) {
        width = qdSatAdd(width, -static_cast<long long>(qdGetDialogBorderWidth(e)));
        height = qdSatAdd(height, -static_cast<long long>(qdGetDialogBorderHeight(e)));
    }
    return Format<2>("%dx%d", width, height);
}

char* GetDrawSize(Ihandle* e, const char*)
{
    if (!e->handle || !iupIsType(e, IUP_TYPE_CANVAS) || IsMapping(e))
        return nullptr;
    float w = 0, h = 0;
    Widget(e)->GetSize(&w, &h);
    return Format<37>("%dx%d", Truncated(w), Truncated(h));
}

template <int Row>
char* GetPlace(Ihandle* e, const char*)
{
    float v[2] = {0, 0};
    if (e->handle) {
        if (Row == 29 || Row == 30)
            Widget(e)->GetPosition(&v[0], &v[1]);
        else
            Widget(e)->GetSize(&v[0], &v[1]);
    }
    return Format<Row>("%d", Truncated(v[(Row == 29 || Row == 31) ? 0 : 1]));
}

// ---- State ------------------------------------------------------------------------------

char* GetVisible(Ihandle* e, const char*)
{
    if (!e->handle)
        return nullptr;
    if (IsWidgetKind(e))
        return YesNo(Widget(e)->IsVisible());
    const char* inherited = iupGetEnv(e, "VISIBLE");
    return Text(inherited ? inherited : "YES");
}

char* GetActive(Ihandle* e, const char*)
{
    return e->handle ? YesNo(!(Widget(e)->m_flags & WF_DISABLED)) : nullptr;
}

char* GetTabStop(Ihandle* e, const char*)
{
    return e->handle ? YesNo(Widget(e)->m_flags & WF_FOCUSABLE) : nullptr;
}

char* GetFgColor(Ihandle* e, const char*)
{
    const char* inherited = iupGetEnv(e, "FGCOLOR");
    return Text(inherited ? inherited : "0 0 0");
}

char* GetNothing(Ihandle*, const char*) { return nullptr; }

// A canvas bar's position (bar 0 horizontal, 1 vertical); a canvas widget
// made without that bar answers 0. A canvas still mapping (no canvas widget
// yet) answers from its tables.
bool CanvasBarPosition(Ihandle* e, int bar, int* position)
{
    auto* canvas = dynamic_cast<NQCanvas*>(Widget(e));
    if (!canvas)
        return false;
    *position = canvas->m_bars[bar] ? qdSat(canvas->GetBarPos(bar)) : 0;
    return true;
}

// An element without a widget answers from its tables: the mapping reads
// the stored position through the full lookup.
char* GetPosY(Ihandle* e, const char*)
{
    int position = 0;
    if (!e->handle)
        return nullptr;
    if (e->handle && iupIsType(e, IUP_TYPE_CANVAS) && CanvasBarPosition(e, 1, &position))
        return Format<16>("%d", position);
    if (e->handle && iupIsType(e, IUP_TYPE_LIST) && IntProperty(Widget(e), PROP_POS, &position))
        return Format<16>("%d", position);
    return Text("");
}

char* GetPosX(Ihandle* e, const char*)
{
    int position = 0;
    if (!e->handle)
        return nullptr;
    if (e->handle && iupIsType(e, IUP_TYPE_CANVAS) && CanvasBarPosition(e, 0, &position))
        return Format<17>("%d", position);
    return Text("");
}

char* GetCaret(Ihandle* e, const char*)
{
    auto* edit = e->handle && IsEdit(e) ? dynamic_cast<NQEdit*>(Widget(e)) : nullptr;
    if (!edit)
        return nullptr;
    static char buffer[kNumberBuffer];
    snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(edit->m_caret));
    return buffer;
}

char* GetSelectedText(Ihandle* e, const char*)
{
    if (!e->handle || !(IsEdit(e) || iupIsType(e, IUP_TYPE_LIST)))
        return nullptr;
    const char* text = StringProperty(Widget(e), PROP_VALUE);
    return Text(text ? text : "");
}

char* GetWid(Ihandle* e, const char*)
{
    return static_cast<char*>(e->handle);
}

char* GetConId(Ihandle* e, const char*)
{
    static char buffer[kNumberBuffer];
    snprintf(buffer, sizeof buffer, "%p", e->handle);
    return buffer;
}

char* GetProtected(Ihandle* e, const char*)
{
    if (!e->handle || !iupIsType(e, IUP_TYPE_TEXT))
        return nullptr;
    auto* edit = dynamic_cast<NQiupEdit*>(Widget(e));
    return YesNo(edit && edit->m_protected);
}

char* GetTextWidth(Ihandle* e, const char*)
{
    if (!e->handle || !iupIsType(e, IUP_TYPE_LABEL))
        return nullptr;
    auto* label = dynamic_cast<NQLabel*>(Widget(e));
    float width = label && label->m_text ? label->m_text->GetTextWidth(-1) : 0;
    return Format<42>("%d", Truncated(width));
}

// ---- VALUE ------------------------------------------------------------------------------

bool ToggleOn(Ihandle* toggle)
{
    int state = 0;
    return toggle->handle && IntProperty(Widget(toggle), PROP_SELECTED, &state) && state != 0;
}

// The first toggle found ON, children in order, inside frames and boxes
// depth first. The walk follows the tree's links (down to a first child,
// back up through parents), so any depth is fine.
Ihandle* FirstToggleOn(Ihandle* container)
{
    Ihandle* c = container->firstchild;
    while (c) {
        if (iupIsType(c, IUP_TYPE_TOGGLE) && ToggleOn(c))
            return c;
        bool inside = iupIsType(c, IUP_TYPE_FRAME) || iupIsType(c, IUP_TYPE_VBOX) || iupIsType(c, IUP_TYPE_HBOX) ||
                      iupIsType(c, IUP_TYPE_ZBOX);
        if (inside && c->firstchild) {
            c = c->firstchild;
            continue;
        }
        while (c && c != container && !c->brother)
            c = c->parent;
        c = c && c != container ? c->brother : nullptr;
    }
    return nullptr;
}

// "ON" or "OFF" from the check mark of the item's menu row; null while the
// row has none.
char* ItemValue(Ihandle* item)
{
    auto* menu = dynamic_cast<NQMenu*>(Widget(item));
    if (!menu || item->serial <= 0)
        return nullptr;
    int checked = menu->GetRowChecked(item->serial);
    return checked < 0 ? nullptr : Text(checked ? "ON" : "OFF");
}

char* ListValue(Ihandle* e)
{
    NQWnd* w = Widget(e);
    if (dynamic_cast<NQListBox*>(w))
        return Text("1");
    if (auto* choice = dynamic_cast<NQChoice*>(w))
        return Format<6>("%d", qdSatAdd(choice->m_index, 1));
    auto* rows = dynamic_cast<NQTextListbox*>(w);
    if (!rows)
        return nullptr;
    const char* multiple = IupGetAttribute(e, "MULTIPLE");
    if (multiple && strcmp(multiple, "YES") == 0) {
        static std::string marks;
        marks.clear();
        for (int i = 0; i < rows->GetCount(); ++i)
            marks += rows->IsSelected(i) ? '+' : '-';
        return marks.data();
    }
    return Format<6>("%d", qdSatAdd(rows->GetSelectedIndex(), 1));
}

char* GetValue(Ihandle* e, const char*)
{
    IupTypeIndex t = qdTypeIndex(e);
    if (!e->handle && t != IUP_TYPE_RADIO && t != IUP_TYPE_ZBOX)
        return nullptr;
    switch (t) {
    case IUP_TYPE_TEXT:
    case IUP_TYPE_MULTILINE:
        return const_cast<char*>(StringProperty(Widget(e), PROP_VALUE));
    case IUP_TYPE_TOGGLE: {
        int state = 0;
        if (!IntProperty(Widget(e), PROP_SELECTED, &state))
            return nullptr;
        return Text(state ? "ON" : "OFF");
    }
    case IUP_TYPE_ZBOX:
        if (char* own = iupGetOwnEnv(e, "VALUE"))
            return own;
        return e->firstchild ? IupGetName(e->firstchild) : nullptr;
    case IUP_TYPE_RADIO: {
        Ihandle* on = FirstToggleOn(e);
        return on ? IupGetName(on) : nullptr;
    }
    case IUP_TYPE_ITEM: return ItemValue(e);
    case IUP_TYPE_LIST: return ListValue(e);
    default: return nullptr;
    }
}

// ---- Default getters ----------------------------------------------------------------------

char* DefaultExpand(Ihandle* e, const char*)
{
    static const IupTypeIndex kTypes[] = {IUP_TYPE_CANVAS, IUP_TYPE_FILL, IUP_TYPE_FRAME, IUP_TYPE_HBOX,
                                          IUP_TYPE_RADIO,  IUP_TYPE_VBOX, IUP_TYPE_ZBOX};
    for (IupTypeIndex t : kTypes)
        if (iupIsType(e, t))
            return Text("YES");
    return Text("NO");
}

char* DefaultBgColor(Ihandle*, const char*) { return Text("0 0 0"); }
char* DefaultImMargin(Ihandle*, const char*) { return Text("2"); }

// ---- The table ----------------------------------------------------------------------------

using Getter = char* (*)(Ihandle* e, const char* name);

struct qdGetAttrEntry {
    const char* name;
    Getter get;
    const char* defaultValue;
    Getter defaultGet;
};

const qdGetAttrEntry kGetters[] = {
    {"SIZE", GetRasterSize, nullptr, nullptr},
    {"RASTERSIZE", GetRasterSize, nullptr, nullptr},
    {"EXPAND", nullptr, nullptr, DefaultExpand},
    {"VISIBLE", GetVisible, nullptr, nullptr},
    {"ACTIVE", GetActive, "YES", nullptr},
    {"VALUE", GetValue, nullptr, nullptr},
    {"TITLE", nullptr, nullptr, nullptr},
    {"MULTIPLE", nullptr, "NO", nullptr},
    {"IMAGE", nullptr, nullptr, nullptr},
    {"BGCOLOR", nullptr, nullptr, DefaultBgColor},
    {"FGCOLOR", GetFgColor, nullptr, nullptr},
    {"BORDER", nullptr, "YES", nullptr},
    {"FULLSCREEN", GetNothing, nullptr, nullptr},
    {"CURSOR", nullptr, "ARROW", nullptr},
    {"NC", nullptr, "32767", nullptr},
    {"POSY", GetPosY, "0.0", nullptr},
    {"POSX", GetPosX, "0.0", nullptr},
    {"VERTICAL", nullptr, "NO", nullptr},
    {"MIN", nullptr, "0.0", nullptr},
    {"MAX", nullptr, "1.0", nullptr},
    {"XMIN", nullptr, "0.0", nullptr},
    {"XMAX", nullptr, "1.0", nullptr},
    {"YMAX", nullptr, "1.0", nullptr},
    {"YMIN", nullptr, "0.0", nullptr},
    {"DY", nullptr, "0.1", nullptr},
    {"DX", nullptr, "0.1", nullptr},
    {"SCROLLBAR", nullptr, "NO", nullptr},
    {"FONT", GetNothing, nullptr, nullptr},
    {"X", GetPlace<29>, nullptr, nullptr},
    {"Y", GetPlace<30>, nullptr, nullptr},
    {"W", GetPlace<31>, nullptr, nullptr},
    {"H", GetPlace<32>, nullptr, nullptr},
    {"IMMARGIN", nullptr, nullptr, DefaultImMargin},
    {"CARET", GetCaret, nullptr, nullptr},
    {"SELECTEDTEXT", GetSelectedText, nullptr, nullptr},
    {"SELECTION", GetNothing, nullptr, nullptr},
    {"DRAWSIZE", GetDrawSize, nullptr, nullptr},
    {"WID", GetWid, nullptr, nullptr},
    {"CONID", GetConId, nullptr, nullptr},
    {"TABSTOP", GetTabStop, nullptr, nullptr},
    {"PROTECTED", GetProtected, nullptr, nullptr},
    {"TEXTWIDTH", GetTextWidth, nullptr, nullptr},
};
static_assert(sizeof kGetters / sizeof kGetters[0] == 42, "the getter table has one row per attribute");

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const qdGetAttrEntry* FindGetter(const char* name)
{
    for (const qdGetAttrEntry& row : kGetters)
        if (row.name == name || (Lower(row.name[0]) == Lower(name[0]) && iupStrCmpNoCase(row.name, name) == 0))
            return &row;
    return nullptr;
}

// The whole key as a decimal number above 0.
bool IsItemKey(const char* key)
{
    int n = 0;
    for (const char* p = key; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return key[0] && qdReadInt(key, &n) && n > 0;
}

}  // namespace

char* qdGetAttribute(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    const qdGetAttrEntry* row = FindGetter(name);
    return row && row->get ? row->get(e, name) : nullptr;
}

char* qdGetDefaultAttribute(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    const qdGetAttrEntry* row = FindGetter(name);
    if (!row)
        return nullptr;
    return row->defaultGet ? row->defaultGet(e, name) : const_cast<char*>(row->defaultValue);
}

void qdListItemExtent(Ihandle* e, int* count, int* widest, int* widestPixels)
{
    *count = 0;
    *widest = 0;
    if (widestPixels)
        *widestPixels = 0;
    if (!e || !e->env)
        return;
    // The texts are gathered first: measuring reads the element's font,
    // which must not disturb the walk of its table.
    std::vector<const char*> items;
    for (const void* key = iupTableFirst(e->env); key; key = iupTableNext(e->env))
        if (IsItemKey(static_cast<const char*>(key)))
            items.push_back(static_cast<const char*>(iupTableGetCurr(e->env)));
    int pixels = 0;
    for (const char* text : items) {
        int w = 0;
        qdGetTextExtent(e, text ? text : "", &w, nullptr, 0);
        pixels = w > pixels ? w : pixels;
    }
    int cw = 0, ch = 0;
    qdGetCharSize(e, &cw, &ch);
    *count = static_cast<int>(items.size());
    *widest = cw > 0 ? pixels / cw : 0;
    if (widestPixels)
        *widestPixels = pixels;
}
