// The UI driver core: the registries, destruction and the other hooks the
// element core calls, toolkit open and close, and the mapping of elements
// onto widgets.
//
// Mapping keeps one current parent pair (widget and element): the widget
// under which the next element is created. Dialogs and qdMapWithParent save
// and restore it around their children; an element mapped with no current
// parent widget takes its dialog as the parent for the time of its mapping
// (the parent-choosing rule).
//
//   element kind            widget                 children
//   fill, hbox, vbox,       the parent's           mapped in order under the
//   zbox, radio             (owns none)            same parent
//   label, button, toggle,  own widget, finished   (lists with children and
//   list, text, multiline,  by qdSetupWidget       frames map them under
//   canvas, frame                                  their own widget)
//   dialog                  own window             its child under it
//   menu                    own menu widget        items share it
//   others                  none
#include "iup/qd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd_dialog.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/objectwatch.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr const char* kSource = "../iup/qd";

std::map<uint64_t, Ihandle*>* s_wndlookup = nullptr;
std::set<Ihandle*>* s_livehandles = nullptr;
std::map<Ihandle*, qdAnimation*>* s_animations = nullptr;
// Mapped zbox -> the layer it shows, watched: a name may come to lead
// elsewhere, the element cannot.
std::unordered_map<Ihandle*, std::unique_ptr<ObjectWatch<Ihandle>>> s_zboxlayers;

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

}  // namespace

QDMetrics qdMetrics = {256, 10.0f, 16.0f, 4, 4, 2, 2, 2, 2, 16.0f};
float qdScrollbarSize = 16.0f;
NQWnd* qdCurrentParentWnd = nullptr;
Ihandle* qdCurrentParent = nullptr;

const char* const qdBorderColor = "42 78 85";
const char* const qdCaptionColor = "0 0 178";
const char* const qdDialogFrameColor = "128 128 128";
const char* const qdMenuColor = "50 50 50";
const char* const qdBoxColor = "20 50 50 128 +";
const char* const qdHoverBoxColor = "42 78 78 128 +";
const char* const qdSelectionColor = "0 142 153 255 *";
const char* const qdUnfocusedSelectionColor = "90 90 90 255 *";
const float qdTextColor[4] = {1, 1, 1, 1};
const float qdCaptionTextColor[4] = {1, 1, 1, 1};
const float qdMenuHighlightColor[4] = {1, 0, 0, 1};
const float qdMenuDisabledColor[4] = {0.6f, 0.6f, 0.6f, 1};
const float qdButtonCenterRect[4] = {0, 0, 1, 1};

// ---- Registries ---------------------------------------------------------------------

void qdCreateRegistries()
{
    qdFreeRegistries();
    s_wndlookup = new std::map<uint64_t, Ihandle*>;
    s_livehandles = new std::set<Ihandle*>;
    s_animations = new std::map<Ihandle*, qdAnimation*>;
}

void qdFreeRegistries()
{
    qdDragClose();
    if (s_animations)
        for (auto& entry : *s_animations)
            delete entry.second;
    delete s_animations;
    delete s_livehandles;
    delete s_wndlookup;
    s_animations = nullptr;
    s_livehandles = nullptr;
    s_wndlookup = nullptr;
}

// Elements made before the registries (a start-up out of order) still
// register: the set is made on first use.
void qdRegisterHandle(Ihandle* e)
{
    if (!s_livehandles)
        qdCreateRegistries();
    s_livehandles->insert(e);
}

namespace {

// The widget a live element is mapped on, for the kinds whose handle is
// one; a freed address is not read.
NQWnd* MappedWidget(Ihandle* e)
{
    return e && qdIsValidHandle(e) && !iupIsType(e, IUP_TYPE_IMAGE) ? static_cast<NQWnd*>(e->handle) : nullptr;
}

}  // namespace

QDWatch::QDWatch(Ihandle* e) : QDWatch(e, MappedWidget(e)) {}

QDWatch::QDWatch(Ihandle* e, NQWnd* widget)
    : m_element(e && qdIsValidHandle(e) ? e : nullptr), m_widget(widget), m_widgetwatch(widget)
{
}

bool QDWatch::StillOn() const
{
    return m_element.Alive() && m_element.Get()->handle == m_widget && (!m_widget || m_widgetwatch.Alive());
}

void qdUnregisterHandle(Ihandle* e)
{
    if (s_livehandles)
        s_livehandles->erase(e);
    s_zboxlayers.erase(e);
    ObjectWatch<Ihandle>::Forget(e);
}

void qdSetZboxShown(Ihandle* zbox, Ihandle* layer)
{
    if (layer && layer->parent == zbox)
        s_zboxlayers[zbox] = std::make_unique<ObjectWatch<Ihandle>>(layer);
    else
        s_zboxlayers.erase(zbox);
}

Ihandle* qdZboxShown(Ihandle* zbox)
{
    auto it = s_zboxlayers.find(zbox);
    Ihandle* layer = it == s_zboxlayers.end() ? nullptr : it->second->Get();
    return layer && layer->parent == zbox ? layer : nullptr;
}

int qdIsValidHandle(Ihandle* e)
{
    return s_livehandles && s_livehandles->count(e) ? 1 : 0;
}

void qdWndLookupInsert(Ihandle* e, NQWnd* widget)
{
    if (!s_wndlookup)
        qdCreateRegistries();
    if (widget)
        s_wndlookup->emplace(widget->id, e);
}

Ihandle* qdWndLookupFind(uint64_t id)
{
    if (!s_wndlookup)
        return nullptr;
    auto it = s_wndlookup->find(id);
    return it == s_wndlookup->end() ? nullptr : it->second;
}

Ihandle* qdWndLookupFindWnd(NQWnd* widget)
{
    return widget ? qdWndLookupFind(widget->id) : nullptr;
}

void qdWndLookupErase(NQWnd* widget)
{
    if (!widget)
        return;
    auto it = s_wndlookup ? s_wndlookup->find(widget->id) : decltype(s_wndlookup->end()){};
    if (!s_wndlookup || it == s_wndlookup->end())
        NQAssertFail("_i != s_wndlookup->end()", kSource, __LINE__);
    Ihandle* e = it->second;
    s_wndlookup->erase(it);
    qdStopAnimation(e);
    qdDragForgetWidget(widget->id);
}

size_t qdWndLookupSize()
{
    return s_wndlookup ? s_wndlookup->size() : 0;
}

Ihandle* qdAnyLiveHandle()
{
    return s_livehandles && !s_livehandles->empty() ? *s_livehandles->begin() : nullptr;
}

std::map<Ihandle*, qdAnimation*>& qdAnimations()
{
    if (!s_animations)
        qdCreateRegistries();
    return *s_animations;
}

void qdStopAnimation(Ihandle* e)
{
    if (!s_animations)
        return;
    auto it = s_animations->find(e);
    if (it == s_animations->end())
        return;
    delete it->second;
    s_animations->erase(it);
}

// ---- Destruction and the core's other hooks --------------------------------------------

// The element, a dialog's child and every child of a menu, and so on down.
// A menu's later children wait on a heap list, so any depth is fine.
void qdClearWidget(Ihandle* e)
{
    std::vector<Ihandle*> later;
    Ihandle* at = e;
    while (at) {
        at->handle = nullptr;
        Ihandle* next = nullptr;
        if (iupIsType(at, IUP_TYPE_DIALOG)) {
            next = at->firstchild;
        } else if (iupIsType(at, IUP_TYPE_MENU) && at->firstchild) {
            next = at->firstchild;
            for (Ihandle* c = next->brother; c; c = c->brother)
                later.push_back(c);
        }
        if (!next && !later.empty()) {
            next = later.back();
            later.pop_back();
        }
        at = next;
    }
}

namespace {

// The types whose widget the element owns.
bool OwnsWidget(Ihandle* e)
{
    static const IupTypeIndex kOwners[] = {IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_DIALOG,    IUP_TYPE_LABEL,
                                           IUP_TYPE_LIST,   IUP_TYPE_TEXT,   IUP_TYPE_TOGGLE,    IUP_TYPE_MULTILINE,
                                           IUP_TYPE_FRAME,  IUP_TYPE_MENU,   IUP_TYPE_IMAGE};
    for (IupTypeIndex t : kOwners)
        if (iupIsType(e, t))
            return true;
    return false;
}

void DeleteElementWidget(NQWnd* w)
{
    qdWndLookupErase(w);
    delete w;
}

// The menu is looked up before the widget goes: deleting it moves the focus,
// whose callbacks may destroy the dialog element or its menu. The menu goes
// with the dialog when it is a bar or stands alone; one inside another
// element (a submenu, a box) is that element's, and the dialog never took
// it as its bar.
void DestroyDialogWidget(Ihandle* e)
{
    NQWnd* w = Widget(e);
    e->handle = nullptr;
    Ihandle* menu = IupGetHandle(IupGetAttribute(e, "MENU"));
    QDWatch menuwatch(menu);
    NQWndManager::RemoveWindow(w);
    DeleteElementWidget(w);
    if (!menuwatch.Alive() || !iupIsType(menu, IUP_TYPE_MENU))
        return;
    if (qdMenuHeldElsewhere(menu)) {
        LogOrPrintf("UI: a dialog's MENU \"%s\" names a menu inside a %s; left to it\n",
                    IupGetName(menu) ? IupGetName(menu) : "", menu->parent->type);
        return;
    }
    // The menu widget is not a child of the dialog's widget: the menu
    // element's own destruction deletes it.
    IupDestroy(menu);
}

}  // namespace

void qdDestroy(Ihandle* e)
{
    if (!e)
        NQAssertFail("n", kSource, __LINE__);
    if (!e->handle || !OwnsWidget(e)) {
        qdClearWidget(e);
        return;
    }
    iupSetEnv(e, "NOT_WM_DESTROY", "YES");
    if (iupIsType(e, IUP_TYPE_DIALOG)) {
        // The focus leaving the widget runs callbacks that may destroy e,
        // or show it again on a new widget, which then stays e's.
        QDWatch self(e);
        DestroyDialogWidget(e);
        if (!self.Alive() || e->handle)
            return;
    } else if (iupIsType(e, IUP_TYPE_IMAGE)) {
        qdReleaseImageTexture(e);
    } else if (iupIsType(e, IUP_TYPE_MENU)) {
        if (e->serial == -1)
            NQAssertFail("number(n)!=-1", kSource, __LINE__);
        delete Widget(e);
    } else {
        DeleteElementWidget(Widget(e));
    }
    qdClearWidget(e);
}

// Children first, first to last, then the element; the walk follows the
// tree's own links, so any depth is fine.
void qdUnmapTree(Ihandle* e)
{
    Ihandle* at = e;
    while (at->firstchild)
        at = at->firstchild;
    for (;;) {
        Ihandle* next = nullptr;
        if (at != e && at->brother) {
            next = at->brother;
            while (next->firstchild)
                next = next->firstchild;
        } else if (at != e) {
            next = at->parent;
        }
        qdDestroy(at);
        if (!next)
            return;
        at = next;
    }
}

void qdDetachButton(Ihandle* e)
{
    if (!iupIsType(e, IUP_TYPE_BUTTON) || !e->handle)
        return;
    Ihandle* dialog = IupGetDialog(e);
    if (iupIsType(dialog, IUP_TYPE_DIALOG) && dialog->handle)
        static_cast<GDialog*>(Widget(dialog))->RemoveHotKey(Widget(e));
}

// A control list's rows are exactly its children's widgets. A class may
// keep its widget for a later map (a matrix makes it at create), so the
// unmapping that follows a detach need not delete it: the row goes here,
// before the child's widget can move elsewhere or be freed.
void qdDetachListRow(Ihandle* e)
{
    Ihandle* list = e->parent;
    if (!e->handle || !iupIsType(list, IUP_TYPE_LIST) || !list->handle || e->handle == list->handle)
        return;
    if (auto* rows = dynamic_cast<NQListBox*>(Widget(list)))
        rows->ForgetCell(Widget(e));
}

int qdAttributeChangeAllowed(Ihandle* e, const char* name)
{
    if (!iupIsType(e, IUP_TYPE_BUTTON))
        return 1;
    if (iupStrCmpNoCase(name, "ACTIONLOCKED") == 0)
        return 0;
    const char* locked = iupGetOwnEnv(e, "ACTIONLOCKED");
    bool lockedAction = locked && strcmp(locked, "YES") == 0 && iupGetOwnEnv(e, "ACTION");
    return iupStrCmpNoCase(name, "ACTION") == 0 && lockedAction ? 0 : 1;
}

// ---- Toolkit open and close, and the driver's fixed answers ------------------------------

void IupOpen()
{
    iupNopInit();
    iupNamesInit();
    iupFuncInit();
    iupLexControlsInit();
    iupCpiInit();
    iupGlobalEnvInit();
    if (IupGetLanguage()[0] == 0)
        IupSetLanguage("ENGLISH");
    IupSetGlobal("VERSION", "2.4.0");
    IupSetGlobal("COPYRIGHT", "Copyright (C) the Quorvath user-interface toolkit authors");
    IupSetGlobal("DRIVER", "Quorvath");
    qdScrollbarSize = qdMetrics.fontsize;
    SetUIDefaultFontSize(qdMetrics.fontsize);
    qdUpdateDefaultMetrics();
}

void IupClose()
{
    iupGlobalEnvFinish();
    iupNamesFinish();
    iupFuncFinish();
    iupCpiFinish();
    iupLexControlsFinish();
}

void qdLoadTheme(const char*) {}

// The game loop drives the interface: there is no idle loop to register with.
void IupSetIdle(Icallback) {}

Ihandle* IupLoadImage(const char*)
{
    static const unsigned char kPixel[1] = {0};
    Ihandle* image = IupImage(1, 1, kPixel);
    if (image)
        IupSetAttribute(image, "DEPTH", "4");
    return image;
}

int IupSaveImage(Ihandle*, const char*, const char*) { return 0; }
int IupLoopStep() { return 0; }
int IupMainLoop() { return 0; }
void IupFlush() {}
int IupHelp(const char*) { return -1; }
char* IupMapFont(const char*) { return nullptr; }
char* IupUnMapFont(const char*) { return nullptr; }

// ---- Mapping ----------------------------------------------------------------------------

bool qdReadInt(const char* text, int* value)
{
    if (!text)
        return false;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (end == text)
        return false;
    *value = qdSat(v);
    return true;
}

const char* qdOwn(Ihandle* e, const char* name)
{
    return iupGetEnv(e, name);
}

// The stored value, else the default: the live answers of the getter table
// describe the widget being set up, not the element's wish.
int qdCheck(Ihandle* e, const char* name)
{
    const char* value = iupGetEnv(e, name);
    return qdParseBoolean(value ? value : iupCpiGetDefaultAttr(e, name));
}

void qdGetClientOrigin(NQWnd* widget, int* x, int* y)
{
    *x = *y = 0;
    if (!widget)
        return;
    float fx = 0, fy = 0;
    widget->GetPosition(&fx, &fy);
    if (widget->m_kind == WK_DIALOG) {
        if (auto* dialog = dynamic_cast<GiupDialog*>(widget)) {
            fx += dialog->m_clientoffset[0];
            fy += dialog->m_clientoffset[1];
        }
    }
    *x = qdSat(fx);
    *y = qdSat(fy);
}

namespace {

bool IsUnparentedKind(Ihandle* e)
{
    return iupIsType(e, IUP_TYPE_DIALOG) || iupIsType(e, IUP_TYPE_COLOR) || iupIsType(e, IUP_TYPE_IMAGE) ||
           iupIsType(e, IUP_TYPE_MENU);
}

void MapByKind(Ihandle* e)
{
    if (e->iclass)
        iupCpiMap(e, qdCurrentParent);
    else
        qdMapElement(e);
}

// One step of a mapping walk: an element to map under a parent pair and
// toggle style, or (with `after`) the work that follows the mapping of the
// element's subtree, run once every step the subtree added is done.
struct MapStep {
    Ihandle* e;
    NQWnd* parentwnd;
    Ihandle* parent;
    int togglestyle;
    QDMapAfterFn after;
    QDMapAfterFn placed;
};

// The steps of the innermost walk in progress (null when none). Each
// qdMapChosen walks its subtree to the end before it returns, so callers
// find every widget made; containers hand their children to the walk
// instead of recursing, and a tree of any depth maps without one C frame
// per level. No script runs during the walk (MAP_CB and the other
// notifications wait until it is done), so every step names a live element
// under the parent it was handed to.
std::vector<MapStep>* s_mapsteps = nullptr;

void MapStepRun(const MapStep& step)
{
    qdCurrentParentWnd = step.parentwnd;
    qdCurrentParent = step.parent;
    qdMetrics.togglestyle = step.togglestyle;
    if (step.after) {
        step.after(step.e, step.parent, step.parentwnd);
        return;
    }
    Ihandle* e = step.e;
    // The parent-choosing rule: no parent widget, so e's dialog is the
    // parent for the time of e's mapping (and of the subtree it adds).
    if (!IsUnparentedKind(e) && !qdCurrentParentWnd) {
        Ihandle* dialog = IupGetDialog(e);
        qdCurrentParent = dialog;
        qdCurrentParentWnd = dialog ? Widget(dialog) : nullptr;
    }
    MapByKind(e);
    if (step.placed && e->handle)
        step.placed(e, step.parent, step.parentwnd);
}

}  // namespace

void qdMapChosen(Ihandle* e)
{
    QDCallScope call;
    QDParentScope scope;
    IupInheritedScope inherited;
    const int togglestyle = qdMetrics.togglestyle;
    std::vector<MapStep> steps{{e, qdCurrentParentWnd, qdCurrentParent, togglestyle, nullptr, nullptr}};
    std::vector<MapStep>* outer = s_mapsteps;
    s_mapsteps = &steps;
    while (!steps.empty()) {
        MapStep step = steps.back();
        steps.pop_back();
        size_t before = steps.size();
        MapStepRun(step);
        // Steps are added in tree order; the stack takes them last first.
        std::reverse(steps.begin() + static_cast<std::ptrdiff_t>(before), steps.end());
    }
    s_mapsteps = outer;
    qdMetrics.togglestyle = togglestyle;
}

void qdMapLater(Ihandle* child, NQWnd* parentwnd, Ihandle* parent, int togglestyle, QDMapAfterFn after,
                QDMapAfterFn placed)
{
    if (!child)
        return;
    if (s_mapsteps) {
        s_mapsteps->push_back({child, parentwnd, parent, togglestyle, after, placed});
        return;
    }
    // Outside a walk (a class maps an element by hand): at once.
    QDParentScope scope;
    scope.Set(parentwnd, parent);
    const int saved = qdMetrics.togglestyle;
    qdMetrics.togglestyle = togglestyle;
    if (after) {
        after(child, parent, parentwnd);
    } else {
        qdMapChosen(child);
        if (placed && child->handle)
            placed(child, parent, parentwnd);
    }
    qdMetrics.togglestyle = saved;
}

int qdMapWithParent(Ihandle* e, Ihandle* parent)
{
    QDParentScope scope;
    if (parent)
        scope.Set(Widget(parent), parent);
    qdMapChosen(e);
    return 0;
}

QDParentScope::QDParentScope() : m_wnd(qdCurrentParentWnd), m_element(qdCurrentParent) {}

QDParentScope::~QDParentScope()
{
    qdCurrentParentWnd = m_wnd;
    qdCurrentParent = m_element;
}

void QDParentScope::Set(NQWnd* widget, Ihandle* element)
{
    qdCurrentParentWnd = widget;
    qdCurrentParent = element;
}

IupTypeIndex qdTypeIndex(Ihandle* e)
{
    for (int i = 0; i < IUP_TYPE_COUNT; ++i)
        if (e && e->type == iupTypeNames[i])
            return static_cast<IupTypeIndex>(i);
    return IUP_TYPE_UNKNOWN;
}

namespace {

// Maps an element that has no widget yet. MAP_CB (its own, or a parent
// dialog's mapped on the way) may destroy it.
void MapUnmapped(Ihandle* e)
{
    QDWatch watch(e);
    iupSetEnv(e, "IUPWIN_IS_MAPPING", "YES");
    if (!qdMapIntoControlList(e))
        qdMapChosen(e);
    if (!watch.Alive())
        return;
    if (!qdRelayoutWidgets(e))
        return;
    if (iupIsType(e, IUP_TYPE_DIALOG))
        qdNotify<int (*)(Ihandle*)>(e, "MAP_CB");
    if (watch.Alive())
        iupSetEnv(e, "IUPWIN_IS_MAPPING", nullptr);
}

}  // namespace

// A mapped element passes on to its children, first to last, each mapped
// when it has no widget; the walk keeps its own stack. MAP_CB waits until
// the walk is done.
int IupMap(Ihandle* e)
{
    QDCallScope call;
    if (!e)
        NQAssertFail("n != NULL", kSource, __LINE__);
    IupInheritedScope inherited;
    if (!e->handle) {
        MapUnmapped(e);
        return 0;
    }
    std::vector<Ihandle*> pending;
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        pending.push_back(c);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        Ihandle* c = pending.back();
        pending.pop_back();
        if (!c->handle) {
            MapUnmapped(c);
            continue;
        }
        size_t before = pending.size();
        for (Ihandle* g = c->firstchild; g; g = g->brother)
            pending.push_back(g);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
    }
    return 0;
}

namespace {

Ihandle* PlainElement(const char* type)
{
    Ihandle* e = IupUser();
    if (e)
        e->type = type;
    return e;
}

}  // namespace

Ihandle* IupFileDlg() { return PlainElement("filedlg"); }
Ihandle* IupTimer() { return PlainElement("timer"); }
