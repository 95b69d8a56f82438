// Mapping one element: the widget made for each element type, the
// attributes applied at map time, the common set-up of a new widget and
// dialogs (menus map in qd_menu.cpp).
//
// Re-mapping an element that holds a widget of the kind it asks for makes
// no new widget: the widget moves under the current parent widget and the
// element's contents are applied again (lists emptied first). A widget of
// another kind is deleted and a new one made.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/objectwatch.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/display/gimage.h"

namespace {

constexpr const char* kSource = "../iup/qd";

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

bool Is(const char* value, const char* word)
{
    return value && word && strcmp(value, word) == 0;
}

void SetInt(NQWnd* w, int code, int32_t value)
{
    w->SetProperty(code, &value);
}

void SetFloat(NQWnd* w, int code, float value)
{
    w->SetProperty(code, &value);
}

void SetText(NQWnd* w, int code, const char* text)
{
    if (text)
        w->SetProperty(code, &text);
}

void SetFlag(NQWnd* w, uint32_t flag, bool on)
{
    w->SetFlags(on ? (w->m_flags | flag) : (w->m_flags & ~flag));
}

// The widget-kit class setters the property protocol does not carry
// (qdApplySetter).
void SetKit(NQWnd* w, QDSetter setter, std::initializer_list<double> values)
{
    float v[8];
    int n = 0;
    for (double d : values)
        if (n < 8)
            v[n++] = static_cast<float>(d);
    qdApplySetter(w, setter, v, n);
}

// A colour read at map time, linear; the default text when the value is
// absent; nothing when both are.
void SetKitColor(NQWnd* w, QDSetter setter, const char* value, const char* fallback = nullptr)
{
    const char* text = value ? value : fallback;
    if (!text)
        return;
    float rgba[4];
    qdParseColor(text, rgba);
    qdApplySetter(w, setter, rgba, 4);
}

// Four floats (a texture rectangle or a nine-slice centre); nothing when
// the text does not hold four.
void SetKitFloat4(NQWnd* w, QDSetter setter, const char* text)
{
    float f[4];
    if (qdParseFloat4(text, f))
        qdApplySetter(w, setter, f, 4);
}

// MARGINX and MARGINY: when either is given, both go to the widget (a
// missing one 0), which lays itself out again.
void ApplyMargins(Ihandle* e, NQWnd* w)
{
    if (IupGetAttribute(e, "MARGINX") || IupGetAttribute(e, "MARGINY"))
        SetKit(w, QDS_MARGINS, {IupGetFloat(e, "MARGINX"), IupGetFloat(e, "MARGINY")});
}

// RGBA 0..1 (sRGB) from "%d %d %d %d"; fewer than three numbers: false.
bool ReadColor255(const char* text, float* rgba)
{
    int c[4] = {0, 0, 0, 255};
    if (!text || sscanf(text, "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]) < 3)
        return false;
    for (int i = 0; i < 4; ++i)
        rgba[i] = c[i] / 255.0f;
    return true;
}

// FGCOLOR of the element's own table, else the default text colour.
void ApplyTextColor(Ihandle* e, NQWnd* w)
{
    float rgba[4];
    if (!ReadColor255(qdOwn(e, "FGCOLOR"), rgba))
        memcpy(rgba, qdTextColor, sizeof rgba);
    w->SetForeColor(rgba);
}

int AlignmentOf(const char* value, int otherwise)
{
    if (Is(value, "ARIGHT"))
        return 2;
    if (Is(value, "ACENTER"))
        return 0;
    if (Is(value, "ALEFT"))
        return 1;
    return otherwise;
}

// A button's caption alignment has its own setter; other widgets take the
// property.
void SetAlignment(NQWnd* w, int alignment)
{
    if (auto* button = dynamic_cast<NQButton*>(w))
        button->SetCaptionAlignment(alignment);
    else
        SetInt(w, PROP_ALIGNMENT, alignment);
}

// The font size of a widget; the drop-down has its own setter.
void SetFontSize(NQWnd* w, float size)
{
    if (auto* choice = dynamic_cast<NQChoice*>(w))
        choice->SetFontSize(size);
    else
        SetFloat(w, PROP_FONTSIZE, size);
}

// The element's widget goes when its attributes or children now ask for
// another kind (a list given DROPDOWN or a first child, a label given an
// IMAGE): the mapping makes a new one, never uses it as the new kind.
void DropWidgetOfOtherKind(Ihandle* e, QDWidgetClass cls)
{
    NQWnd* w = Widget(e);
    if (!w || qdIsWidgetOfClass(w, cls))
        return;
    e->handle = nullptr;
    qdWndLookupErase(w);
    delete w;
}

// A widget made fresh under the current parent, or the element's widget
// moved there on a re-map.
NQWnd* WidgetFor(Ihandle* e, QDWidgetClass cls)
{
    DropWidgetOfOtherKind(e, cls);
    if (NQWnd* w = Widget(e)) {
        w->SetOwner(qdCurrentParentWnd);
        if (qdCurrentParentWnd)
            qdCurrentParentWnd->AddChild(w);
        return w;
    }
    return qdCreateWidget(cls, qdCurrentParentWnd, qdCurrentParentWnd);
}

// The items of a list: own attributes "1", "2", ... until the first missing.
void AddNumberedItems(Ihandle* e, NQWnd* w)
{
    for (int i = 1;; ++i) {
        const char* item = iupGetOwnEnv(e, std::to_string(i).c_str());
        if (!item)
            return;
        if (auto* rows = dynamic_cast<NQTextListbox*>(w))
            rows->AddItem(item);
        else
            SetText(w, PROP_ADD_ITEM, item);
    }
}

// ---- Boxes ------------------------------------------------------------------------------

// Children map after their container, under the same parent pair.
void MapChildren(Ihandle* e)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        qdMapLater(c, qdCurrentParentWnd, qdCurrentParent, qdMetrics.togglestyle);
}

// A box, fill, zbox or radio takes the current parent widget. A script can
// map one with none (a box outside any dialog, or under an unmapped one):
// it stays unmapped, with its subtree, and is logged.
bool ShareParentWidget(Ihandle* e)
{
    if (!qdCurrentParentWnd) {
        LogOrPrintf("UI: a %s has no dialog widget above it to map under; not mapped\n", e->type);
        return false;
    }
    e->handle = qdCurrentParentWnd;
    return true;
}

// The layer shown: VALUE, else the name of the first child. With neither
// (a script's zbox with no children, or whose first child has no name) no
// layer is shown, as for a VALUE that names no element.
const char* ZboxValue(Ihandle* e)
{
    const char* value = IupGetAttribute(e, "VALUE");
    if (!value && e->firstchild)
        value = IupGetName(e->firstchild);
    if (!value && e->firstchild) {
        LogOrPrintf("UI: a zbox has no VALUE and its first child no name; no layer shown\n");
        value = "";
    }
    return value ? value : "";
}

void MapZbox(Ihandle* e)
{
    if (!ShareParentWidget(e))
        return;
    const char* value = ZboxValue(e);
    bool all = Is(IupGetAttribute(e, "ALL"), "YES");
    iupStoreEnv(e, "DRV_ZBOX_OLDVALUE", value);
    Ihandle* shown = IupGetHandle(value);
    qdSetZboxShown(e, shown);
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (!all && c != shown)
            iupSetEnv(c, "VISIBLE", "NO");
        qdMapLater(c, qdCurrentParentWnd, qdCurrentParent, qdMetrics.togglestyle);
    }
}

// The toggles of a radio's child map with the radio style.
void MapRadio(Ihandle* e)
{
    if (!ShareParentWidget(e))
        return;
    qdMapLater(e->firstchild, qdCurrentParentWnd, qdCurrentParent, 512);
}

// ---- Leaves ----------------------------------------------------------------------------

uint32_t LabelTextureFlags(Ihandle* e)
{
    const char* filter = qdOwn(e, "FILTER");
    if (Is(filter, "POINT"))
        return 0xf0000010;
    if (Is(filter, "ANISO"))
        return 0xf8000010;
    if (Is(filter, "MIPMAPLINEAR"))
        return 0xe8000011;
    return 0xe8000010;
}

int RotationOf(const char* value)
{
    static const struct {
        const char* name;
        int orientation;
    } kRotations[] = {{"90", 2}, {"180", 3}, {"270", 4}, {"MIRROR", 1}};
    for (const auto& r : kRotations)
        if (Is(value, r.name))
            return r.orientation;
    return 0;
}

// The texture's pixel size goes to the nine-slice widget (23, 24); false
// when the texture is not there.
bool ApplyTextureSize(NQWnd* w, const char* image, uint32_t flags, int* width, int* height)
{
    if (!qdImageSize(image, flags, width, height))
        return false;
    SetFloat(w, PROP_SEGMENT_WIDTH, static_cast<float>(*width));
    SetFloat(w, PROP_SEGMENT_HEIGHT, static_cast<float>(*height));
    return true;
}

// A segmented icon stores its centre rectangle and its texture's size, and
// a resize to its present size rebuilds its nine-slice geometry.
void ApplyLabelSegments(Ihandle* e, NQWnd* w, const char* image, uint32_t flags)
{
    SetKitFloat4(w, QDS_SEGMENTS, IupGetAttribute(e, "SEGMENTED"));
    int width = 0, height = 0;
    if (ApplyTextureSize(w, image, flags, &width, &height)) {
        float cw = 0, ch = 0;
        w->GetSize(&cw, &ch);
        w->SetSize(cw, ch);
    }
}

NQWnd* MapImageLabel(Ihandle* e, const char* image)
{
    float segments[4];
    bool segmented = qdParseFloat4(IupGetAttribute(e, "SEGMENTED"), segments) != 0;
    NQWnd* w = WidgetFor(e, segmented ? QDW_SEGMENTEDICON : QDW_ICON);
    uint32_t flags = LabelTextureFlags(e);
    Ihandle* element = IupGetHandle(image);
    const char* texture = iupIsType(element, IUP_TYPE_IMAGE) ? qdGetImageTexture(element, flags) : image;
    // The icon loads with the filter's flags; the nine-slice icon its own.
    if (auto* icon = dynamic_cast<NQIcon*>(w))
        icon->SetImage(texture, flags);
    else if (auto* nine = dynamic_cast<NQSegmentedIcon*>(w))
        nine->SetImage(texture, flags);
    else
        SetText(w, PROP_IMAGE, texture);
    if (segmented)
        ApplyLabelSegments(e, w, image, flags);
    SetKitFloat4(w, QDS_UV, qdOwn(e, "UV"));
    SetInt(w, PROP_ORIENTATION, RotationOf(IupGetAttribute(e, "ROTATION")));
    SetInt(w, PROP_MATERIAL_FLAGS, 33);
    return w;
}

NQWnd* MapLabel(Ihandle* e)
{
    if (const char* image = IupGetAttribute(e, "IMAGE"))
        return MapImageLabel(e, image);
    NQWnd* w = WidgetFor(e, QDW_LABEL);
    SetText(w, PROP_TEXT, IupGetAttribute(e, "TITLE"));
    SetFloat(w, PROP_FONTSIZE, qdMetrics.charheight);
    SetAlignment(w, AlignmentOf(IupGetAttribute(e, "ALIGNMENT"), 1));
    SetKit(w, QDS_WORDWRAP, {qdCheck(e, "WORDWRAP") != 0 ? 1.0 : 0.0});
    ApplyTextColor(e, w);
    return w;
}

// The image attributes of buttons and toggles, in property order.
struct ImageAttribute {
    const char* name;
    int code;
};
const ImageAttribute kButtonImages[] = {
    {"IMPRESS", PROP_IMAGE_PRESSED}, {"IMINACTIVE", PROP_IMAGE_DISABLED}, {"IMMOUSEOVER", PROP_IMAGE_HOT},
    {"IMCHECK", PROP_IMAGE_CHECKED}, {"IMCHECKINACTIVE", PROP_IMAGE_CHECKED_DISABLED},
};

void ApplyImages(Ihandle* e, NQWnd* w, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        SetText(w, kButtonImages[i].code, IupGetAttribute(e, kButtonImages[i].name));
}

void RegisterHotKey(Ihandle* e, NQWnd* w)
{
    const char* hotkey = IupGetAttribute(e, "HOTKEY");
    int key = 0;
    if (!hotkey || sscanf(hotkey, "%d", &key) != 1)
        return;
    Ihandle* dialog = IupGetDialog(e);
    if (iupIsType(dialog, IUP_TYPE_DIALOG) && dialog->handle)
        static_cast<GDialog*>(Widget(dialog))->AddHotKey(key, w);
    SetInt(w, PROP_HOTKEY, key);
}

// The caption colours of a button beyond the plain text colour.
void ApplyCaptionColors(Ihandle* e, NQWnd* w)
{
    ApplyTextColor(e, w);
    SetKitColor(w, QDS_DISABLEDTEXTCOLOR, qdOwn(e, "DISABLEDTEXTCOLOR"));
    if (const char* underline = qdOwn(e, "UNDERLINETEXTCOLOR")) {
        float rgba[4];
        qdParseColor(underline, rgba);
        WndFloats record{rgba};
        w->SetProperty(PROP_UNDERLINE_COLOR, &record);
    }
}

// The image look of a button: glow, image, nine-slice centre, state
// images, background and hover colours, texture rectangle.
void ApplyButtonImage(Ihandle* e, NQWnd* w, const char* image, const char* centeruv)
{
    if (const char* glow = qdOwn(e, "GLOWBORDER"))
        SetKit(w, QDS_GLOWBORDER, {static_cast<float>(atof(glow))});
    SetText(w, PROP_IMAGE, image);
    SetKitFloat4(w, QDS_SEGMENTS, centeruv);
    ApplyImages(e, w, 3);
    SetKitColor(w, QDS_BACKCOLORS, qdOwn(e, "BGCOLOR"));
    SetKitFloat4(w, QDS_UV, IupGetAttribute(e, "UV"));
    float rgba[4];
    if (ReadColor255(qdOwn(e, "MOUSEOVERCOLOR"), rgba))
        w->SetHoverColor(rgba);
}

NQWnd* MapButton(Ihandle* e)
{
    const char* image = IupGetAttribute(e, "IMAGE");
    const char* centeruv = IupGetAttribute(e, "CENTERUV");
    NQWnd* w = WidgetFor(e, QDW_BUTTON);
    SetText(w, PROP_TEXT, IupGetAttribute(e, "TITLE"));
    SetAlignment(w, AlignmentOf(IupGetAttribute(e, "ALIGNMENT"), 0));
    SetFloat(w, PROP_FONTSIZE, qdMetrics.charheight);
    SetInt(w, PROP_ORIENTATION, 128);
    if (Is(IupGetAttribute(e, "TABSTOP"), "NO"))
        SetFlag(w, WF_FOCUSABLE, false);
    ApplyCaptionColors(e, w);
    float offset[4];
    if (const char* v = qdOwn(e, "3DHIGHTLIGHTOFFSET"); v && sscanf(v, "%f %f %f", &offset[0], &offset[1], &offset[2]) == 3)
        w->SetProperty(PROP_3D_OFFSET, offset);
    if (image && *image)
        ApplyButtonImage(e, w, image, centeruv);
    int border = 4;
    SetKit(w, QDS_FRAMEWIDTH, {qdReadInt(IupGetAttribute(e, "BORDER"), &border) ? border / 2 : 2.0});
    RegisterHotKey(e, w);
    SetText(w, PROP_SOUND, IupGetAttribute(e, "MOUSECLICKSOUND"));
    return w;
}

NQWnd* MapToggle(Ihandle* e, int x, int y)
{
    bool fresh = Widget(e) == nullptr;
    NQWnd* w = WidgetFor(e, QDW_TOGGLE);
    if (fresh && !qdSetupWidget(e, w, x, y))
        return nullptr;
    SetText(w, PROP_TEXT, IupGetAttribute(e, "TITLE"));
    SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    SetFloat(w, PROP_FONTSIZE, qdMetrics.charheight);
    SetInt(w, PROP_MATERIAL_FLAGS, 33);
    SetInt(w, PROP_ORIENTATION, qdMetrics.togglestyle);
    ApplyImages(e, w, 5);
    for (const char* name : {"VALUE", "ACTIVE"})
        if (const char* v = qdOwn(e, name))
            qdSetAttribute(e, name, v);
    SetKitFloat4(w, QDS_UV, IupGetAttribute(e, "UV"));
    ApplyTextColor(e, w);
    SetText(w, PROP_SOUND, IupGetAttribute(e, "MOUSECLICKSOUND"));
    return fresh ? nullptr : w;  // a fresh toggle had its set-up already
}

// ---- Lists ------------------------------------------------------------------------------

// A mapped child of a control list sized as one of its rows: as wide as the
// list. Its widget, the row to add.
NQWnd* SizeControlRow(Ihandle* c, NQWnd* w)
{
    float width = 0, height = 0;
    w->GetSize(&width, &height);
    iupCpiSetNaturalSize(c);
    iupCpiSetCurrentSize(c, qdSat(width), c->naturalheight);
    iupCpiSetPosition(c, 0, 0);
    qdUpdateWidgets(c);
    return Widget(c);
}

// A mapped child of a control list becomes its next row.
void AddControlRow(Ihandle* c, Ihandle*, NQWnd* w)
{
    NQWnd* row = SizeControlRow(c, w);
    if (auto* list = dynamic_cast<NQListBox*>(w))
        list->AddRow(row);
    else
        w->SetProperty(PROP_ROW_WIDGET, &row);
}

NQWnd* MapControlList(Ihandle* e, int x, int y)
{
    NQWnd* w = WidgetFor(e, QDW_CONTROLLIST);
    SetInt(w, PROP_CLEAR_ITEMS, 1);
    SetKitColor(w, QDS_BORDERCOLOR, qdOwn(e, "BORDERCOLOR"), qdBorderColor);
    SetKit(w, QDS_SPACING, {static_cast<double>(IupGetInt(e, "SPACING"))});
    qdApplyScrollbarImages(e, w);
    if (!qdSetupWidget(e, w, x, y))
        return nullptr;
    SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    ApplyMargins(e, w);
    // Each row is placed before its own children map (rows nested in rows
    // would otherwise each move their whole subtree again).
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        qdMapLater(c, w, e, qdMetrics.togglestyle, nullptr, AddControlRow);
    return nullptr;  // set up above
}

NQWnd* MapCombo(Ihandle* e)
{
    NQWnd* w = WidgetFor(e, QDW_COMBO);
    SetInt(w, PROP_CLEAR_ITEMS, 1);
    SetFontSize(w, qdMetrics.charheight);
    w->SetForeColor(qdTextColor);
    SetKitColor(w, QDS_SELCOLOR, qdOwn(e, "SELCOLOR"), qdSelectionColor);
    SetKitColor(w, QDS_BORDERCOLOR, qdOwn(e, "BORDERCOLOR"), qdBorderColor);
    SetKitColor(w, QDS_FOCUSEDBORDERCOLOR, qdOwn(e, "FOCUSEDBORDERCOLOR"));
    SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    ApplyMargins(e, w);
    int rows = IupGetInt(e, "VISIBLE_ITEMS");
    static_cast<QDComboWidget*>(w)->m_visibleitems = rows < 1 ? 30 : rows;
    AddNumberedItems(e, w);
    int current = 0;
    if (qdReadInt(qdOwn(e, "VALUE"), &current))
        current = qdSatAdd(current, -1);
    SetInt(w, PROP_POS, current);   // the drop-down shows the item again
    qdApplyScrollbarImages(e, w);
    return w;
}

NQWnd* MapTextList(Ihandle* e)
{
    NQWnd* w = WidgetFor(e, QDW_TEXTLIST);
    bool multiple = Is(IupGetAttribute(e, "MULTIPLE"), "YES");
    int kind = multiple ? 1 : 0;
    if (Is(IupGetAttribute(e, "WORDWRAPINDENT"), "YES"))
        kind |= 6;
    else if (Is(IupGetAttribute(e, "WORDWRAP"), "YES"))
        kind |= 2;
    auto* rows = static_cast<NQTextListbox*>(w);
    rows->m_style = kind;
    rows->m_wordwrap = (kind & NQTextListbox::STYLE_WORDWRAP) ? 1 : 0;
    rows->m_indent = (kind & NQTextListbox::STYLE_INDENT) ? 1 : 0;
    rows->RemoveAllItems();
    float linear[4];
    SRGBToLinearColor(qdTextColor, linear);
    rows->SetTextColor(linear);
    SetKitColor(w, QDS_SELCOLOR, IupGetAttribute(e, "SELCOLOR"), qdSelectionColor);
    SetKitColor(w, QDS_UNFOCUSEDSELCOLOR, IupGetAttribute(e, "UNFOCUSEDSELCOLOR"), qdUnfocusedSelectionColor);
    SetKitColor(w, QDS_BORDERCOLOR, IupGetAttribute(e, "BORDERCOLOR"), qdBorderColor);
    SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    ApplyMargins(e, w);
    int cw = 0, ch = 0;
    qdGetCharSize(e, &cw, &ch);
    rows->m_list.SetHeaderFontSize(static_cast<float>(ch));
    AddNumberedItems(e, w);
    const char* value = qdOwn(e, "VALUE");
    if (value && multiple) {
        for (int i = 0; value[i]; ++i)
            if (value[i] == '+')
                rows->SelectItem(i, true);
    } else if (int row = 0; qdReadInt(value, &row)) {
        rows->SetSelection(qdSatAdd(row, -1));
    }
    qdApplyScrollbarImages(e, w);
    return w;
}

NQWnd* MapList(Ihandle* e, int x, int y)
{
    if (e->firstchild || qdCheck(e, "CONTROL") == 1)
        return MapControlList(e, x, y);
    if (qdCheck(e, "DROPDOWN") == 1)
        return MapCombo(e);
    return MapTextList(e);
}

// The list box of a mapped control list, else null.
NQListBox* ControlRowsOf(Ihandle* list)
{
    if (!list || !list->handle || !iupIsType(list, IUP_TYPE_LIST))
        return nullptr;
    return dynamic_cast<NQListBox*>(Widget(list));
}

bool IsRowOf(Ihandle* c, NQListBox* rows)
{
    return c->handle && Widget(c)->m_parent == &rows->m_canvas;
}

// The last child mapped into a mapped list and the row it took: its next
// sibling, mapped after it (IupMap of the dialog maps a list's new
// children in order), takes the row after it without counting siblings.
std::optional<ObjectWatch<Ihandle>> s_lastRowChild;
int s_lastRow = 0;

// The row of c among its list's rows: as many rows as its siblings that
// follow it have, counted from the end, come after it. The list's rows are
// its children's widgets in order, so a child appended last counts none.
int RowOfLateChild(Ihandle* c, NQListBox* rows)
{
    Ihandle* previous = s_lastRowChild ? s_lastRowChild->Get() : nullptr;
    if (previous && previous->brother == c && previous->parent == c->parent && IsRowOf(previous, rows) &&
        rows->GetCell(s_lastRow, 0) == Widget(previous))
        return s_lastRow + 1;
    int after = 0;
    for (Ihandle* s = c->brother; s; s = s->brother)
        after += IsRowOf(s, rows) ? 1 : 0;
    return rows->GetRowCount() - after;
}

}  // namespace

bool qdMapIntoControlList(Ihandle* c)
{
    Ihandle* list = c->parent;
    NQListBox* rows = ControlRowsOf(list);
    if (!rows)
        return false;
    QDWatch watch(list);
    {
        QDParentScope scope;
        scope.Set(rows, list);
        qdMapChosen(c);
    }
    if (!watch.StillOn() || !c->handle || c->parent != list)
        return true;
    NQWnd* row = SizeControlRow(c, rows);
    const int index = rows->InsertRow(row, RowOfLateChild(c, rows));
    if (index >= 0) {
        s_lastRowChild.emplace(c);
        s_lastRow = index;
    }
    return true;
}

namespace {

// ---- Texts and canvas ------------------------------------------------------------------

// What text and multiline edits share before their text: border, image,
// margins, texture rectangle and nine-slice centre, font size.
void ApplyEditCommon(Ihandle* e, NQWnd* w)
{
    if (qdCheck(e, "BORDER") == 0)
        SetFlag(w, WF_BORDER, false);
    SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    ApplyMargins(e, w);
    SetKitFloat4(w, QDS_UV, IupGetAttribute(e, "UV"));
    SetKitFloat4(w, QDS_SEGMENTS, IupGetAttribute(e, "CENTERUV"));
    SetFloat(w, PROP_FONTSIZE, qdMetrics.charheight);
}

// And after it: the caret at the start (setting a text moves it to the
// end), read-only and password.
void ApplyEditState(Ihandle* e, NQWnd* w)
{
    SetInt(w, PROP_CARET, 0);
    if (Is(IupGetAttribute(e, "READONLY"), "YES"))
        SetInt(w, PROP_READONLY, 1);
    if (Is(IupGetAttribute(e, "PASSWORD"), "YES"))
        SetInt(w, PROP_PASSWORD, 1);
}

// The text colour and the border and box colours of an edit.
void ApplyEditColors(Ihandle* e, NQWnd* w)
{
    w->SetForeColor(qdTextColor);
    SetKitColor(w, QDS_BORDERCOLOR, qdOwn(e, "BORDERCOLOR"), qdBorderColor);
    SetKitColor(w, QDS_BOXCOLOR, qdOwn(e, "BOXCOLOR"), qdBoxColor);
    SetKitColor(w, QDS_ACTIVEBOXCOLOR, qdOwn(e, "MOUSEOVERBOXCOLOR"), qdHoverBoxColor);
}

NQWnd* MapText(Ihandle* e)
{
    NQWnd* w = WidgetFor(e, QDW_EDIT);
    if (int nc = 0; qdReadInt(qdOwn(e, "NC"), &nc))
        SetInt(w, PROP_MAXLENGTH, nc);
    ApplyEditCommon(e, w);
    SetText(w, PROP_VALUE, qdOwn(e, "VALUE"));
    ApplyEditState(e, w);
    // Protection is only switched on: a protected field stays protected.
    if (Is(IupGetAttribute(e, "PROTECTED"), "YES"))
        SetKit(w, QDS_PROTECTED, {1});
    if (Is(IupGetAttribute(e, "WANTTAB"), "YES"))
        SetInt(w, PROP_TAB_COMMAND, 1);
    ApplyEditColors(e, w);
    return w;
}

NQWnd* MapMultiline(Ihandle* e)
{
    NQWnd* w = WidgetFor(e, QDW_EDIT);
    int nc = 32767;
    qdReadInt(qdOwn(e, "NC"), &nc);
    SetInt(w, PROP_MAXLENGTH, nc);
    ApplyEditCommon(e, w);
    SetInt(w, PROP_ALIGNMENT, AlignmentOf(IupGetAttribute(e, "ALIGNMENT"), 1));
    SetKit(w, QDS_WORDWRAP, {Is(IupGetAttribute(e, "INDENT"), "YES") ? 2.0 : 1.0});
    if (const char* value = qdOwn(e, "VALUE"))
        static_cast<NQEdit*>(w)->AppendText(value);
    ApplyEditState(e, w);
    ApplyEditColors(e, w);
    if (int style = 0; qdReadInt(qdOwn(e, "SCROLLBARSTYLE"), &style))
        SetKit(w, QDS_SCROLLBARSTYLE, {static_cast<double>(style)});
    qdApplyScrollbarImages(e, w);
    return w;
}

uint32_t CanvasFlags(Ihandle* e)
{
    uint32_t flags = 0x8000001;
    const char* bar = IupGetAttribute(e, "SCROLLBAR");
    if (Is(bar, "YES"))
        flags |= 0x3000000;
    else if (Is(bar, "HORIZONTAL"))
        flags |= 0x2000000;
    else if (Is(bar, "VERTICAL"))
        flags |= 0x1000000;
    if (qdCheck(e, "BORDER") != 0)
        flags |= 0x20;
    if (qdCheck(e, "CLIPCHILDREN") != 0)
        flags |= 0x4000000;
    return flags;
}

// The scroll values of a canvas bar, in the order the bar takes them (its
// position is clamped by its range).
struct ScrollBarAttributes {
    uint32_t flag;   // the canvas flag of the bar
    const char* names[5];   // maximum, minimum, page size, position (floats), style (integer)
};
const ScrollBarAttributes kScrollBars[] = {
    {0x2000000, {"XMAX", "XMIN", "DX", "POSX", "XSTYLE"}},
    {0x1000000, {"YMAX", "YMIN", "DY", "POSY", "YSTYLE"}},
};

NQWnd* MapCanvas(Ihandle* e)
{
    DropWidgetOfOtherKind(e, QDW_CANVAS);
    auto* c = dynamic_cast<NQCanvas*>(Widget(e));
    if (c)
        WidgetFor(e, QDW_CANVAS);
    else
        c = new NQCanvas(CanvasFlags(e), qdCurrentParentWnd, qdCurrentParentWnd);
    if (const char* size = qdOwn(e, "SCROLLBARSIZE"))
        c->SetScrollBarSize(static_cast<float>(atof(size)));
    // The bars are those the widget was made with.
    for (int bar = 0; bar < 2; ++bar) {
        const char* const* n = kScrollBars[bar].names;
        if (!(c->m_flags & kScrollBars[bar].flag))
            continue;
        c->SetBarMax(bar, IupGetFloat(e, n[0]));
        c->SetBarMin(bar, IupGetFloat(e, n[1]));
        c->SetBarPage(bar, IupGetFloat(e, n[2]));
        c->SetBarPos(bar, IupGetFloat(e, n[3]));
        c->SetBarStyle(bar, IupGetInt(e, n[4]));
    }
    if (c->m_flags & 0x3000000)
        qdApplyScrollbarImages(e, c);
    if (const char* lines = qdOwn(e, "CANVASLINES"))
        c->SetLines(lines);
    return c;
}

// ---- Frame ------------------------------------------------------------------------------

// A nine-slice frame (style 100): the centre rectangle, the orientation
// and the centre switch, the image and its texture's size; the insets are
// BORDER, else the centre rectangle scaled to the texture, else zero.
void ApplyFrameSegments(Ihandle* e, GWindow* w, const float* segments)
{
    w->SetFrameStyle(100, false);
    int32_t orientation = RotationOf(IupGetAttribute(e, "ROTATION"));
    w->NQSegmentedIcon::SetProperty(PROP_ORIENTATION, &orientation);   // GWindow reads 0 as its style
    w->SetDrawCentre(qdCheck(e, "DRAWCENTER") != 0);
    w->SetSegments(segments);
    const char* image = IupGetAttribute(e, "IMAGE");
    SetText(w, PROP_IMAGE, image);
    int tw = 0, th = 0;
    bool textured = ApplyTextureSize(w, image, 0xe8000010, &tw, &th);
    float border[4];
    GWindowInsets insets{0, 0, 0, 0};
    if (qdParseFloat4(qdOwn(e, "BORDER"), border))
        insets = {border[0], border[1], border[2], border[3]};
    else if (textured)
        insets = {segments[0] * tw, segments[1] * th, (1 - segments[2]) * tw, (1 - segments[3]) * th};
    w->SetFrameInsets(insets);
}

// VALUE n picks frame style n / 2, mirrored when n is odd; without VALUE
// and SEGMENTED style 4. A valid SEGMENTED makes a nine-slice frame. The
// frame styles bring their own insets.
NQWnd* MapFrame(Ihandle* e, int x, int y)
{
    NQWnd* widget = WidgetFor(e, QDW_FRAME);
    auto* w = dynamic_cast<GWindow*>(widget);
    const char* value = qdOwn(e, "VALUE");
    float segments[4];
    if (!w) {
        // a widget of another kind put in by hand keeps its looks
    } else if (qdParseFloat4(qdOwn(e, "SEGMENTED"), segments)) {
        ApplyFrameSegments(e, w, segments);
    } else {
        int n = 0;   // a VALUE that is no number counts as 0
        if (value && !qdReadInt(value, &n))
            n = 0;
        if (value)
            w->SetFrameStyle(n / 2, n % 2 != 0);
        else if (!qdOwn(e, "SEGMENTED"))
            w->SetFrameStyle(4, false);
        SetText(w, PROP_IMAGE, IupGetAttribute(e, "IMAGE"));
    }
    if (qdSetupWidget(e, widget, x, y))
        qdMapLater(e->firstchild, widget, e, qdMetrics.togglestyle);
    return nullptr;  // set up above
}

}  // namespace

// ---- Dialog -----------------------------------------------------------------------------

namespace {

bool IsDecorated(Ihandle* e)
{
    return qdOwn(e, "TITLE") || qdCheck(e, "MAXBOX") == 1 || qdCheck(e, "MINBOX") == 1 || qdCheck(e, "MENUBOX") != 0;
}

uint32_t DialogStyle(Ihandle* e)
{
    if (Is(IupGetAttribute(e, "FULLSCREEN"), "YES"))
        return 0x100000 | (qdCheck(e, "TOPMOST") == 1 ? 0x10000000u : 0u);
    uint32_t style = 0;
    if (qdCheck(e, "MAXBOX") == 1)
        style |= 0x20000;
    if (qdCheck(e, "MINBOX") == 1)
        style |= 0x40000;
    if (qdCheck(e, "MENUBOX") != 0)
        style |= 0x10000;
    if (qdCheck(e, "RESIZE") != 0)
        style |= 0x80000;
    bool decorated = IsDecorated(e);
    bool border = qdCheck(e, "BORDER") != 0;
    bool owned = iupIsType(IupGetHandle(IupGetAttribute(e, "PARENTDIALOG")), IUP_TYPE_DIALOG);
    if (decorated)
        style |= owned ? 0x300020 : 0x400000;
    else
        style |= border ? 0x100020 : 0x100000;
    if (qdCheck(e, "TOPMOST") == 1)
        style |= 0x10000000;
    return style;
}

// Three floats; false (out untouched) when the text holds fewer.
bool ReadFloat3(const char* text, float* out)
{
    float f[3];
    if (!text || sscanf(text, "%f %f %f", &f[0], &f[1], &f[2]) != 3)
        return false;
    memcpy(out, f, sizeof f);
    return true;
}

// x y z [w] over the identity quaternion; with w given it is normalised (a
// zero quaternion is left as it is).
void ReadQuaternion(const char* text, float* q)
{
    float f[4] = {0, 0, 0, 1};
    int n = text ? sscanf(text, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]) : 0;
    if (n < 3)
        return;
    if (n == 4) {
        float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3]);
        for (float& c : f)
            c = length > 0 ? c / length : c;
    }
    memcpy(q, f, sizeof f);
}

int Alignment3D(const char* value)
{
    static const struct {
        const char* name;
        int alignment;
    } kAlignments[] = {{"ACENTER", 0}, {"NORTH", 1}, {"ATOP", 1}, {"SOUTH", 2}, {"ABOTTOM", 2}, {"WEST", 3},
                       {"ALEFT", 3},   {"EAST", 4},  {"ARIGHT", 4}, {"NE", 5},   {"SE", 6},      {"NW", 7},
                       {"SW", 8}};
    for (const auto& a : kAlignments)
        if (Is(value, a.name))
            return a.alignment;
    return 0;
}

// A dialog with 3DMODE is placed in the 3D scene.
void ApplyPlacement3D(Ihandle* e, NQWnd* w)
{
    auto* d = dynamic_cast<GiupDialog*>(w);
    if (!d || !IupGetAttribute(e, "3DMODE"))
        return;
    d->m_3dmode = IupGetInt(e, "3DMODE");
    ReadFloat3(IupGetAttribute(e, "3DPOSITION"), d->m_3dposition);
    ReadQuaternion(IupGetAttribute(e, "3DORIENTATION"), d->m_3dorientation);
    ReadFloat3(IupGetAttribute(e, "3DSCALE"), d->m_3dscale);
    ReadFloat3(IupGetAttribute(e, "3DANCHOROFFSET"), d->m_3danchoroffset);
    d->m_3dalignment = Alignment3D(IupGetAttribute(e, "3DALIGNMENT"));
}

// The bar each dialog linked to itself when it mapped it.
std::unordered_map<Ihandle*, Ihandle*> s_menubars;

NQWnd* MapDialogMenu(Ihandle* e)
{
    Ihandle* menu = IupGetHandle(IupGetAttribute(e, "MENU"));
    if (!iupIsType(menu, IUP_TYPE_MENU))
        return nullptr;
    // A menu inside a submenu (or any element but a dialog) belongs there:
    // its widget is no bar, and stays a submenu.
    if (qdMenuHeldElsewhere(menu)) {
        LogOrPrintf("UI: a dialog's MENU \"%s\" names a menu inside a %s; no menu bar\n",
                    IupGetAttribute(e, "MENU"), menu->parent->type);
        return nullptr;
    }
    // The bar is linked to its dialog by its parent field alone, mapped or
    // not (a menu mapped on its own has a widget and no parent), so no
    // submenu takes it while it is a bar; a dialog inside the menu it names
    // would close a loop: refused.
    if (!menu->parent) {
        if (!iupLinkParent(menu, e))
            return nullptr;
        s_menubars[e] = menu;
    }
    if (!menu->handle)
        qdMapChosen(menu);
    if (NQMenu* bar = qdMenuWidget(menu))
        bar->SetMode(1);
    return Widget(menu);
}

// Dialogs in MapDialog. A PARENTDIALOG chain that reaches one of them, or a
// dialog nested in one, with no widget yet has come back round.
std::unordered_set<Ihandle*> s_dialogsMapping;

// Enters a dialog in s_dialogsMapping for the time of its MapDialog (a
// dialog mapped again, inside its own mapping, is entered once).
class DialogMapping {
public:
    explicit DialogMapping(Ihandle* e) : m_entered(s_dialogsMapping.insert(e).second), m_dialog(e) {}
    ~DialogMapping()
    {
        if (m_entered)
            s_dialogsMapping.erase(m_dialog);
    }
    DialogMapping(const DialogMapping&) = delete;
    DialogMapping& operator=(const DialogMapping&) = delete;

private:
    bool m_entered;
    Ihandle* m_dialog;
};

// The dialog PARENTDIALOG names; null for a name that is no dialog, or e.
Ihandle* ParentDialogOf(Ihandle* e)
{
    Ihandle* p = IupGetHandle(IupGetAttribute(e, "PARENTDIALOG"));
    return iupIsType(p, IUP_TYPE_DIALOG) && p != e ? p : nullptr;
}

// Whether d has no widget and its mapping is under way: it is in
// MapDialog, or lies in a dialog that is (whose walk maps it in its place).
bool BeingMapped(Ihandle* d)
{
    if (d->handle)
        return false;
    for (Ihandle* a = d; a; a = a->parent)
        if (s_dialogsMapping.count(a))
            return true;
    return false;
}

// A dialog whose PARENTDIALOG dialog is mapped after it, and that dialog:
// it is given its owner once the latter is mapped.
struct LaterOwner {
    LaterOwner(Ihandle* d, Ihandle* p) : dialog(d), parent(p) {}
    ObjectWatch<Ihandle> dialog;
    ObjectWatch<Ihandle> parent;
};

// The dialogs waiting for their owner, kept by the outermost chain mapping
// in progress (null when none runs).
std::deque<LaterOwner>* s_laterOwners = nullptr;

// Maps the PARENTDIALOG dialog of each waiting dialog, first to last (a
// mapping may add more), and gives the waiting dialog its widget as owner
// (the owner check refuses one that would close a cycle).
void GiveLaterOwners(std::deque<LaterOwner>& later)
{
    for (size_t i = 0; i < later.size(); ++i) {
        Ihandle* parent = later[i].parent.Get();
        if (parent && !parent->handle) {
            if (BeingMapped(parent)) {
                LogOrPrintf("UI: a dialog's PARENTDIALOG leads back to a dialog being mapped; no owner\n");
                continue;
            }
            IupMap(parent);
        }
        parent = later[i].parent.Get();
        Ihandle* dialog = later[i].dialog.Get();
        if (parent && parent->handle && dialog && dialog->handle)
            Widget(dialog)->SetOwner(Widget(parent), dialog->type);
    }
}

// The owner of dialog e: the widget of its PARENTDIALOG dialog, which is
// mapped first when it has none. The dialogs the names lead to are mapped
// from the far end of the chain, so each is mapped before the one naming
// it and no mapping nests in another per link. The chain stops at a dialog
// with a widget, at a name that is no dialog, and where it comes back (to a
// dialog being mapped, or one met before in it); the dialog whose name
// comes back to a dialog being mapped gets no owner. Linear in the chain,
// each link adding the depth of its dialog (the climb of BeingMapped).
// A dialog met inside such a mapping (nested in a dialog of the chain)
// whose PARENTDIALOG has no widget waits instead: the outermost chain
// mapping maps that dialog once its own chain is done and then gives the
// owner, so dialogs nested in dialogs they name map without one C frame
// per level.
// The chain's dialogs are watched: a script run under a mapping may destroy
// any of them.
CmdTarget* MapParentDialogs(Ihandle* e)
{
    Ihandle* parent = ParentDialogOf(e);
    if (!parent)
        return nullptr;
    if (BeingMapped(parent)) {
        LogOrPrintf("UI: a dialog's PARENTDIALOG \"%s\" leads back to a dialog being mapped; no owner\n",
                    IupGetAttribute(e, "PARENTDIALOG"));
        return nullptr;
    }
    if (parent->handle)
        return Widget(parent);
    if (s_laterOwners) {
        s_laterOwners->emplace_back(e, parent);
        return nullptr;
    }
    std::deque<LaterOwner> later;
    s_laterOwners = &later;
    std::unordered_set<Ihandle*> met{e};
    std::deque<ObjectWatch<Ihandle>> chain;
    for (Ihandle* p = parent; p && !p->handle && !BeingMapped(p) && met.insert(p).second; p = ParentDialogOf(p))
        chain.emplace_back(p);
    for (auto d = chain.rbegin(); d != chain.rend(); ++d)
        if (d->Alive() && !d->Get()->handle)
            IupMap(d->Get());
    GiveLaterOwners(later);
    s_laterOwners = nullptr;
    return chain.front().Alive() ? Widget(chain.front().Get()) : nullptr;
}

void MapDialog(Ihandle* e)
{
    QDParentScope scope;
    NQWnd* menu = MapDialogMenu(e);
    uint32_t style = DialogStyle(e);
    DialogMapping mapping(e);
    QDWatch self(e);
    CmdTarget* owner = MapParentDialogs(e);
    if (!self.Alive())
        return;
    NQWnd* w = Widget(e);
    if (w)
        w->SetOwner(owner);
    else
        w = new GiupDialog(qdOwn(e, "TITLE"), style, menu, owner, qdCurrentParentWnd, qdMetrics.charheight);
    if (qdCheck(e, "ACTIVE") == 0)
        w->Disable(true);
    qdApplyColor(w, qdOwn(e, "BGCOLOR"));
    e->handle = w;
    qdWndLookupInsert(e, w);
    if (IupGetAttribute(e, "BEGINPAN_CB"))
        w->SetFlags(w->m_flags | WF_PAN_EVENTS);
    ApplyPlacement3D(e, w);
    qdMapLater(e->firstchild, w, e, qdMetrics.togglestyle);
}

}  // namespace

bool qdMenuHeldElsewhere(Ihandle* menu)
{
    return menu->parent && !iupIsType(menu->parent, IUP_TYPE_DIALOG);
}

void qdForgetMenuBar(Ihandle* dialog)
{
    auto found = s_menubars.find(dialog);
    if (found == s_menubars.end())
        return;
    Ihandle* bar = found->second;
    s_menubars.erase(found);
    if (qdIsValidHandle(bar))
        iupUnlinkParent(bar, dialog);
}

// ---- The common set-up and the dispatch by type ------------------------------------------------

bool qdSetupWidget(Ihandle* e, NQWnd* w, int x, int y)
{
    if (!w)
        NQAssertFail("hwnd", kSource, __LINE__);
    e->handle = w;
    qdWndLookupInsert(e, w);
    QDWatch watch(e, w);
    if (qdCheck(e, "BORDER") == 0)
        SetFlag(w, WF_BORDER, false);
    float size = 0;
    const char* face = nullptr;
    if (qdParseFont(IupGetAttribute(e, "FONT"), &size, &face)) {
        SetFloat(w, PROP_FONTSIZE, size);
        SetText(w, PROP_FONT, face);
    }
    int ox = 0, oy = 0;
    qdGetClientOrigin(qdCurrentParentWnd, &ox, &oy);
    w->SetPosition(static_cast<float>(qdSatAdd(ox, x)), static_cast<float>(qdSatAdd(oy, y)));
    if (!watch.StillOn())
        return false;
    w->SetSize(static_cast<float>(e->currentwidth), static_cast<float>(e->currentheight));
    if (!watch.StillOn())
        return false;
    w->Show(qdCheck(e, "VISIBLE") != 0);
    if (!watch.StillOn())
        return false;
    if (qdCheck(e, "ACTIVE") == 0) {
        w->Disable(true);
        if (!watch.StillOn())
            return false;
    }
    float rgba[4];
    if (ReadColor255(qdOwn(e, "FGCOLOR"), rgba))
        w->SetForeColor(rgba);
    qdApplyColor(w, IupGetAttribute(e, "BGCOLOR"));
    if (const char* blend = IupGetAttribute(e, "BLENDMODE")) {
        qdSetAttribute(e, "BLENDMODE", blend);
        if (!watch.StillOn())
            return false;
    }
    if (qdCheck(e, "TOUCHHOVER") == 1)
        SetFlag(w, WF_NOCAPTURE, true);
    if (int tab = qdCheck(e, "TABSTOP"); tab >= 0)
        SetFlag(w, WF_FOCUSABLE, tab == 1);
    if (int group = qdCheck(e, "GROUPSTOP"); group >= 0)
        SetFlag(w, WF_GROUP, group == 1);
    if (IupGetAttribute(e, "BEGINDRAG_CB"))
        SetFlag(w, WF_LONGPRESS | 0x40000000u, true);
    else if (Is(IupGetAttribute(e, "WANTSLONGPRESS"), "YES"))
        SetFlag(w, WF_LONGPRESS, true);
    return true;
}

void qdApplyScrollbarImages(Ihandle* e, NQWnd* w)
{
    static const ImageAttribute kScrollImages[] = {
        {"IMAGESCROLLTHUMB", 53},        {"IMAGESCROLLBACKGROUND", 52}, {"IMAGESCROLLUP", 32},
        {"IMPRESSEDSCROLLUP", 33},       {"IMINACTIVESCROLLUP", 34},    {"IMMOUSEOVERSCROLLUP", 35},
        {"IMAGESCROLLDOWN", 37},         {"IMPRESSEDSCROLLDOWN", 38},   {"IMINACTIVESCROLLDOWN", 39},
        {"IMMOUSEOVERSCROLLDOWN", 40},   {"IMAGESCROLLRIGHT", 47},      {"IMPRESSEDSCROLLRIGHT", 48},
        {"IMINACTIVESCROLLRIGHT", 49},   {"IMMOUSEOVERSCROLLRIGHT", 50}, {"IMAGESCROLLLEFT", 42},
        {"IMPRESSEDSCROLLLEFT", 43},     {"IMINACTIVESCROLLLEFT", 44},  {"IMMOUSEOVERSCROLLLEFT", 45},
    };
    for (const ImageAttribute& image : kScrollImages)
        SetText(w, image.code, IupGetAttribute(e, image.name));
    if (const char* width = IupGetAttribute(e, "SCROLLBARWIDTH"))
        SetFloat(w, PROP_SCROLLBAR_WIDTH, static_cast<float>(atof(width)));
}

int qdMapElement(Ihandle* e)
{
    int x = e->posx, y = e->posy;
    NQWnd* w = nullptr;
    switch (qdTypeIndex(e)) {
    case IUP_TYPE_FILL: case IUP_TYPE_HBOX: case IUP_TYPE_VBOX:
        if (ShareParentWidget(e))
            MapChildren(e);
        return 0;
    case IUP_TYPE_ZBOX: MapZbox(e); return 0;
    case IUP_TYPE_RADIO: MapRadio(e); return 0;
    case IUP_TYPE_DIALOG: MapDialog(e); return 0;
    case IUP_TYPE_MENU:
        // A menu already mapped (popped up, or a dialog's bar) keeps its
        // widget: a second one would replace the handle and lose the first.
        if (!e->handle)
            qdMapMenu(e);
        return 0;
    case IUP_TYPE_LABEL: w = MapLabel(e); break;
    case IUP_TYPE_BUTTON: w = MapButton(e); break;
    case IUP_TYPE_TOGGLE: w = MapToggle(e, x, y); break;
    case IUP_TYPE_LIST: w = MapList(e, x, y); break;
    case IUP_TYPE_TEXT: w = MapText(e); break;
    case IUP_TYPE_MULTILINE: w = MapMultiline(e); break;
    case IUP_TYPE_CANVAS: w = MapCanvas(e); break;
    case IUP_TYPE_FRAME: w = MapFrame(e, x, y); break;
    default: return 0;
    }
    if (w)
        qdSetupWidget(e, w, x, y);
    return 0;
}
