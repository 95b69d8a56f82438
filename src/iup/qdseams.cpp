// Stand-ins for the pieces the UI driver uses before they exist (see
// qdseams.h).
#include "iup/qdseams.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "iup/icpi.h"
#include "nq/nqiface/nqwndmanager.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"

// ---- Widgets ----------------------------------------------------------------------

namespace {

enum class PropKind { Int, Float, String, Color, Vector3 };

PropKind KindOf(int code)
{
    switch (code) {
    case PROP_TEXT: case PROP_VALUE: case PROP_FONT: case PROP_SOUND: case PROP_ADD_ITEM:
        return PropKind::String;
    case PROP_FONTSIZE: case PROP_SCROLLBAR_WIDTH:
        return PropKind::Float;
    case PROP_FORECOLOR: case PROP_BACKCOLOR: case PROP_HOVER_COLOR: case PROP_UNDERLINE_COLOR:
        return PropKind::Color;
    case PROP_3D_OFFSET:
        return PropKind::Vector3;
    default:
        if ((code >= PROP_IMAGE && code <= PROP_IMAGE_CHECKED_DISABLED) ||
            (code >= PROP_PART_IMAGE && code <= PROP_PART_IMAGE_LAST))
            return PropKind::String;
        return PropKind::Int;
    }
}

std::string Floats(const float* f, int n)
{
    std::string text;
    char buffer[32];
    for (int i = 0; i < n; ++i) {
        snprintf(buffer, sizeof buffer, i ? " %g" : "%g", f[i]);
        text += buffer;
    }
    return text;
}

}  // namespace

QDWidget::QDWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent), m_class(cls), m_insets{0, 0, 0, 0}
{
}

void QDWidget::SetProperty(int code, const void* value)
{
    NQWnd::SetProperty(code, value);
    if (!value)
        return;
    if (code == PROP_ROW_WIDGET) {
        m_items.emplace_back("row");
        return;
    }
    switch (KindOf(code)) {
    case PropKind::String: {
        const char* text = *static_cast<const char* const*>(value);
        if (code == PROP_ADD_ITEM)
            m_items.emplace_back(text ? text : "");
        m_props[code] = text ? text : "";
        break;
    }
    case PropKind::Float:
        m_props[code] = Floats(static_cast<const float*>(value), 1);
        break;
    case PropKind::Color: {
        const float* f = static_cast<const WndFloats*>(value)->values;
        m_records[code].assign(f, f + 4);
        m_props[code] = Floats(f, 4);
        break;
    }
    case PropKind::Vector3:
        m_props[code] = Floats(static_cast<const float*>(value), 3);
        break;
    case PropKind::Int:
        if (code == PROP_CLEAR_ITEMS)
            m_items.clear();
        if (code == PROP_SELECTED)
            m_selected.push_back(*static_cast<const int32_t*>(value));
        m_props[code] = std::to_string(*static_cast<const int32_t*>(value));
        break;
    }
}

int QDWidget::GetProperty(int code, void* out)
{
    auto record = m_records.find(code);
    if (record != m_records.end() && out) {
        memcpy(static_cast<WndFloats*>(out)->values, record->second.data(), 4 * sizeof(float));
        return PT_RECORD;
    }
    if (KindOf(code) == PropKind::Color && out) {
        float* v = static_cast<WndFloats*>(out)->values;
        v[0] = v[1] = v[2] = v[3] = 1.0f;
        return PT_RECORD;
    }
    return NQWnd::GetProperty(code, out);
}

std::string QDWidget::Property(int code) const
{
    auto it = m_props.find(code);
    return it == m_props.end() ? std::string() : it->second;
}

void QDWidget::Set(QDSetter setter, std::initializer_list<double> values)
{
    Record(setter, std::vector<double>(values));
}

void QDWidget::Set(QDSetter setter, const float* values, int count)
{
    Record(setter, std::vector<double>(values, values + count));
}

void QDWidget::Record(QDSetter setter, std::vector<double> values)
{
    std::string text;
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        snprintf(buffer, sizeof buffer, i ? " %g" : "%g", values[i]);
        text += buffer;
    }
    m_setters[setter] = text;
    m_setvalues[setter] = std::move(values);
}

void QDWidget::SetText(QDSetter setter, const char* text)
{
    m_setvalues.erase(setter);
    m_setters[setter] = text ? text : "";
}

std::string QDWidget::Setter(QDSetter setter) const
{
    auto it = m_setters.find(setter);
    return it == m_setters.end() ? std::string() : it->second;
}

const std::vector<double>* QDWidget::Values(QDSetter setter) const
{
    auto it = m_setvalues.find(setter);
    return it == m_setvalues.end() ? nullptr : &it->second;
}

// ---- Later driver parts and the client ----------------------------------------------

// The client's display size class; this weak stand-in serves programs
// without the client (the driver's tests), and the client's own definition
// replaces it when linked.
__attribute__((weak)) int GetDisplaySizeClass() { return 5; }

// The attribute setter table comes later: attributes of mapped elements
// change only in their own tables until then.
void qdSetAttribute(Ihandle*, const char*, const char*) {}

// The getter table's live answers come later; its defaults are here.
char* qdGetAttribute(Ihandle*, const char*) { return nullptr; }

namespace {

struct DefaultRow {
    const char* name;
    const char* value;
};
const DefaultRow kDefaults[] = {
    {"ACTIVE", "YES"},  {"MULTIPLE", "NO"}, {"BORDER", "YES"}, {"CURSOR", "ARROW"}, {"NC", "32767"},
    {"POSY", "0.0"},    {"POSX", "0.0"},    {"VERTICAL", "NO"}, {"MIN", "0.0"},     {"MAX", "1.0"},
    {"XMIN", "0.0"},    {"XMAX", "1.0"},    {"YMAX", "1.0"},    {"YMIN", "0.0"},    {"DY", "0.1"},
    {"DX", "0.1"},      {"SCROLLBAR", "NO"}, {"BGCOLOR", "0 0 0"}, {"IMMARGIN", "2"},
};

bool ExpandsByDefault(Ihandle* e)
{
    static const IupTypeIndex kTypes[] = {IUP_TYPE_CANVAS, IUP_TYPE_FILL, IUP_TYPE_FRAME, IUP_TYPE_HBOX,
                                          IUP_TYPE_RADIO,  IUP_TYPE_VBOX, IUP_TYPE_ZBOX};
    for (IupTypeIndex t : kTypes)
        if (iupIsType(e, t))
            return true;
    return false;
}

}  // namespace

char* qdGetDefaultAttribute(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    if (iupStrCmpNoCase(name, "EXPAND") == 0)
        return const_cast<char*>(ExpandsByDefault(e) ? "YES" : "NO");
    for (const DefaultRow& row : kDefaults)
        if (iupStrCmpNoCase(name, row.name) == 0)
            return const_cast<char*>(row.value);
    return nullptr;
}

// The computed globals (the pointer position and others) come later.
char* qdGetGlobal(const char*) { return nullptr; }

// ---- Keyboard focus ---------------------------------------------------------------

namespace {

Ihandle* g_focus = nullptr;
// Passing the focus on from an element that cannot take it walks the focus
// order, which may come back to that element (a mapped control is found by
// the walk but takes no focus): the pass happens once.
bool g_passingFocus = false;

}  // namespace

Ihandle* IupSetFocus(Ihandle* e)
{
    if (!e || !e->handle)
        return nullptr;
    if (!iupIsFocusable(e)) {
        if (!g_passingFocus) {
            g_passingFocus = true;
            IupNextField(e);
            g_passingFocus = false;
        }
        return nullptr;
    }
    Ihandle* previous = IupGetFocus();
    g_focus = e;
    return previous;
}

Ihandle* IupGetFocus() { return g_focus; }

void qdForgetTreeIds(Ihandle* e);

void qdForgetElement(Ihandle* e)
{
    if (g_focus == e)
        g_focus = nullptr;
    qdForgetTreeIds(e);
}

// ---- Show, popup, capture and animation ----------------------------------------------
//
// Until the driver's show and popup arrive: a dialog is mapped, shown and
// listed; a popup runs the installed modal loop; hiding a modal dialog ends
// it. Capture, owners, animation and forced visibility do nothing.

namespace {

qdModalLoopFn g_modalRun = nullptr;
qdModalLoopFn g_modalEnd = nullptr;

GDialog* DialogWidget(Ihandle* e)
{
    if (!e || !iupIsType(e, IUP_TYPE_DIALOG) || !e->handle)
        return nullptr;
    return static_cast<GDialog*>(static_cast<NQWnd*>(e->handle));
}

int ShowDialog(Ihandle* e, bool modal)
{
    if (!e || !iupIsType(e, IUP_TYPE_DIALOG))
        return e ? 0 : 1;
    IupMap(e);
    GDialog* dialog = DialogWidget(e);
    if (!dialog)
        return 1;
    dialog->SetFlags(modal ? dialog->m_flags | WF_MODAL : dialog->m_flags & ~WF_MODAL);
    dialog->ShowDialog(false);
    if (!dialog->m_parent && !NQWndManager::FindWindow(dialog))
        NQWndManager::AddWindow(dialog, true);
    return 0;
}

}  // namespace

void qdSetModalLoop(qdModalLoopFn run, qdModalLoopFn end)
{
    g_modalRun = run;
    g_modalEnd = end;
}

void qdRunModalLoop()
{
    if (g_modalRun)
        g_modalRun();
}

void qdEndModalLoop()
{
    if (g_modalEnd)
        g_modalEnd();
}

int IupShow(Ihandle* e) { return ShowDialog(e, false); }
int IupShowXY(Ihandle* e, int, int) { return ShowDialog(e, false); }

int IupHide(Ihandle* e)
{
    if (!e || !e->handle)
        return 1;
    if (GDialog* dialog = DialogWidget(e)) {
        qdCloseDialogOf(dialog);
        return 0;
    }
    IupSetAttribute(e, "VISIBLE", "NO");
    return 0;
}

int IupPopup(Ihandle* e, int, int)
{
    if (!e || !iupIsType(e, IUP_TYPE_DIALOG))
        return e && iupIsType(e, IUP_TYPE_MENU) ? 0 : 1;
    if (ShowDialog(e, true) == 0)
        qdRunModalLoop();
    return 0;
}

void IupMessage(const char*, const char*) {}

Ihandle* IupGetCapture() { return nullptr; }
Ihandle* IupSetCapture(Ihandle*) { return nullptr; }
void IupReleaseCapture(Ihandle*) {}
void IupSetOwner(Ihandle*, Ihandle*) {}

void qdAnimate(Ihandle*, int, int, int, int, int, int, int, int, int, int) {}
int qdForceControlVisible(Ihandle* e, int, int) { return e && e->handle ? 0 : 1; }
int qdEndForceControlVisible(Ihandle* e) { return e && e->handle ? 0 : 1; }

// ---- The game's element classes -------------------------------------------------------
//
// Until their elements arrive the classes are registered with the class
// defaults, so scripts and resource files can make their elements; cell and
// node attributes live in the element's own table, node ids in a map.

namespace {

void OpenClass(const char* name, const char* format)
{
    if (!iupCpiGetClass(name))
        iupCpiCreateNewClass(name, format);
}

Ihandle* CreateWith(const char* name, void** params) { return IupCreatev(name, params); }

std::map<std::pair<Ihandle*, int>, int> g_treeIds;

}  // namespace

void IupMatrixOpen() { OpenClass("matrix", "n"); }
void IupTreeOpen() { OpenClass("tree", ""); }
void IupTabsOpen() { OpenClass("tabs", "C"); }
void IupSboxOpen() { OpenClass("sbox", "C"); }
void IupCboxOpen() { OpenClass("cbox", "C"); }
void IupNavmapOpen() { OpenClass("navmap", ""); }
void IupProgressbarOpen() { OpenClass("progressbar", ""); }
void IupJoystickOpen() { OpenClass("joystick", ""); }
void IupModelviewOpen() { OpenClass("modelview", ""); }

Ihandle* IupMatrix(const char* action)
{
    void* params[] = {const_cast<char*>(action), nullptr};
    return CreateWith("matrix", action ? params : nullptr);
}
Ihandle* IupSbox(Ihandle* child)
{
    void* params[] = {child, nullptr};
    return CreateWith("sbox", params);
}
Ihandle* IupTabs(Ihandle** children) { return CreateWith("tabs", reinterpret_cast<void**>(children)); }
Ihandle* IupCbox(Ihandle** children) { return CreateWith("cbox", reinterpret_cast<void**>(children)); }
Ihandle* IupTree() { return IupCreate("tree"); }
Ihandle* IupNavmap() { return IupCreate("navmap"); }
Ihandle* IupProgressbar() { return IupCreate("progressbar"); }
Ihandle* IupJoystick() { return IupCreate("joystick"); }
Ihandle* IupModelview() { return IupCreate("modelview"); }

char* IupMatGetAttribute(Ihandle* e, const char* name, int line, int column)
{
    char attribute[64];
    snprintf(attribute, sizeof attribute, "%s%d:%d", name ? name : "", line, column);
    return IupGetAttribute(e, attribute);
}

void IupMatSetAttribute(Ihandle* e, const char* name, int line, int column, const char* value)
{
    char l[16] = "*", c[16] = "*";
    if (line != -1)
        snprintf(l, sizeof l, "%d", line);
    if (column != -1)
        snprintf(c, sizeof c, "%d", column);
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%s:%s", name ? name : "", l, c);
    if (e)
        iupStoreEnv(e, attribute, value);
}

char* IupTreeGetAttribute(Ihandle* e, const char* name, int node)
{
    char attribute[64];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    return IupGetAttribute(e, attribute);
}

void IupTreeSetAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    IupSetAttribute(e, attribute, value);
}

void IupTreeStoreAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    snprintf(attribute, sizeof attribute, "%s%d", name ? name : "", node);
    IupStoreAttribute(e, attribute, value);
}

int IupTreeSetUserId(Ihandle* e, int node, int id)
{
    if (id)
        g_treeIds[{e, node}] = id;
    else
        g_treeIds.erase({e, node});
    return 1;
}

int IupTreeGetUserId(Ihandle* e, int node)
{
    auto it = g_treeIds.find({e, node});
    return it == g_treeIds.end() ? 0 : it->second;
}

void qdForgetTreeIds(Ihandle* e)
{
    for (auto it = g_treeIds.lower_bound({e, INT_MIN}); it != g_treeIds.end() && it->first.first == e;)
        it = g_treeIds.erase(it);
}

int IupTreeGetId(Ihandle* e, int id)
{
    for (const auto& [key, value] : g_treeIds)
        if (key.first == e && value == id)
            return key.second;
    return -1;
}

// ---- Driver functions of table iup ------------------------------------------------------
//
// Drag and drop and the navigation map's and model view's functions arrive
// with their elements: no drag starts, nothing is registered.

int qdLuaDoDragDrop(lua_State*) { return 0; }
int qdLuaCancelDragDrop(lua_State*) { return 0; }
void qdNavmapLuaOpen(lua_State*) {}
void qdModelviewLuaOpen(lua_State*) {}
