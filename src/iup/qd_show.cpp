// Show, hide and popup of dialogs and menus, the game's nested loop for
// modal dialogs, the keyboard focus and mouse capture of elements, owners,
// forced visibility of a control, the message box and the computed globals.
//
// A shown dialog's widget is a top-level window of the window manager
// (entered once, unless the widget has a parent widget). A modal popup runs
// the installed nested loop until the dialog hides (qdCloseDialogOf ends
// the loop) or the game quits; popups nest, each in its own loop. A dialog
// stays modal while any loop waits for it: one popped up again while its
// own loop waits (its HIDE_CB pops it up), or shown again or moved by a
// show, keeps WF_MODAL, so the next hide ends the loop.
//
// A loop never outlives its dialog. The one end flag ends the innermost
// loop; whatever hid or destroyed a waiting loop's dialog (a hide of a
// dialog no longer modal, a destruction, a SHOW_CB that hid it before its
// loop began, a hide from inside another popup's loop), the end of each
// toolkit call and of each loop checks the innermost loop: when its dialog
// is no longer shown and no end waits for the flag, it raises one
// (qdEndLoopOfHiddenDialog). So a loop ends once its dialog is hidden or
// destroyed and every loop above it has returned.
//
// A menu pops up as a popup at the mouse pointer; a dialog's menu bar is
// refused (it stays in its dialog). A hide closes a popped-up menu, and a
// menu left holding the capture by a hide gives it back (qdmenu.h).
//
// Focus and capture live in the widget kit's CmdTarget holders; the element
// of a holder is found through s_wndlookup by the holder's id.
//
// Process-wide state: the show depth and nested flag of IupShowXY, the
// window position saved by qdForceControlVisible, one text buffer per
// computed global. Game thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdmenu.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr const char* kSource = "../iup/qd_show";

qdModalLoopFn g_modalRun = nullptr;
qdModalLoopFn g_modalEnd = nullptr;
// Ends raised so far, and those a loop's return has taken (the flag is
// clear when they are equal): a popup whose show raised one runs its loop,
// which takes the end, even when its dialog is gone by then.
unsigned g_endsRaised = 0;
unsigned g_endsTaken = 0;

// The popups whose loops run, innermost last; each entry lives on the
// stack of its qdPopupDialog.
struct WaitingLoop {
    Ihandle* dialog;
    const QDWatch* watch;
};
std::vector<WaitingLoop> g_waitingLoops;

int g_showDepth = 0;
bool g_showNested = false;
float g_savedWindowPos[2] = {0, 0};

// An element passed on from IupSetFocus because it cannot take the focus
// walks the focus order, which may come back to that element (a mapped
// control is found by the walk but takes no focus): the pass happens once.
bool g_passingFocus = false;

NQWnd* Widget(Ihandle* e)
{
    return static_cast<NQWnd*>(e->handle);
}

GDialog* DialogWidget(Ihandle* e)
{
    if (!e || !e->handle || !iupIsType(e, IUP_TYPE_DIALOG))
        return nullptr;
    NQWnd* w = Widget(e);
    return w->m_kind == WK_DIALOG ? static_cast<GDialog*>(w) : nullptr;
}

bool IsExactly(const char* value, const char* word)
{
    return value && strcmp(value, word) == 0;
}

int MouseX() { return qdSat(GetMouseX()); }
int MouseY() { return qdSat(GetMouseY()); }

int Resolve(int value, int screen, int size, int mouse)
{
    switch (value) {
    case QD_CENTER:
    case QD_CENTERPARENT: return qdSat((static_cast<long long>(screen) - size) / 2);
    case QD_LEFTTOP: return 0;
    case QD_RIGHTBOTTOM: return qdSat(static_cast<long long>(screen) - size);
    case QD_MOUSEPOS: return mouse;
    default: return value;
    }
}

// IUPWIN_SHOWING brackets the driver's VISIBLE setter while a show makes
// the dialog visible. The setter moves the focus, whose callbacks may
// destroy the dialog.
void MarkVisible(Ihandle* e)
{
    QDWatch watch(e);
    iupSetEnv(e, "IUPWIN_SHOWING", "YES");
    qdSetAttribute(e, "VISIBLE", "YES");
    if (watch.Alive())
        iupSetEnv(e, "IUPWIN_SHOWING", nullptr);
}

// The top of a widget's tree.
NQWnd* TopLevel(NQWnd* w)
{
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

Ihandle* ElementOf(CmdTarget* holder)
{
    return holder ? qdWndLookupFind(holder->id) : nullptr;
}

int PopupMenu(Ihandle* menu)
{
    if (!menu->handle) {
        QDParentScope scope;
        scope.Set(nullptr, nullptr);
        if (!qdMapMenu(menu))
            return 0;
    }
    NQMenu* w = qdMenuWidget(menu);
    if (!w)
        return 0;
    // A bar lives in its dialog, which places, draws and routes it: it is
    // not opened over the screen as well.
    if (w->m_mode == 1) {
        LogOrPrintf("UI: iup.Popup: a menu that is a dialog's menu bar cannot be popped up; refused\n");
        return 0;
    }
    w->SetPosition(static_cast<float>(MouseX()), static_cast<float>(MouseY()));
    // Opened as a popup with the capture: an overlay gets no pointer
    // events otherwise.
    w->Popup(true);
    return 0;
}

int OkPressed(Ihandle* button)
{
    if (Ihandle* dialog = IupGetDialog(button))
        IupSetAttribute(dialog, "STATUS", "1");
    return IUP_CLOSE;
}

}  // namespace

// ---- The nested loop of modal popups --------------------------------------------

void qdSetModalLoop(qdModalLoopFn run, qdModalLoopFn end)
{
    g_modalRun = run;
    g_modalEnd = end;
}

// The loop's events and frames are toolkit calls of a new level. Its
// return clears the end flag.
void qdRunModalLoop()
{
    if (!g_modalRun)
        return;
    {
        QDScriptLevel level;
        g_modalRun();
    }
    g_endsTaken = g_endsRaised;
}

void qdEndModalLoop()
{
    ++g_endsRaised;
    if (g_modalEnd)
        g_modalEnd();
}

namespace {

// Registers a popup's loop for the time it runs.
class LoopWaits {
public:
    LoopWaits(Ihandle* dialog, const QDWatch& watch) { g_waitingLoops.push_back({dialog, &watch}); }
    ~LoopWaits() { g_waitingLoops.pop_back(); }
    LoopWaits(const LoopWaits&) = delete;
    LoopWaits& operator=(const LoopWaits&) = delete;
};

}  // namespace

bool qdLoopWaitsFor(Ihandle* dialog)
{
    return std::any_of(g_waitingLoops.begin(), g_waitingLoops.end(),
                       [dialog](const WaitingLoop& w) { return w.dialog == dialog && w.watch->Alive(); });
}

void qdEndLoopOfHiddenDialog()
{
    if (g_waitingLoops.empty() || !g_modalRun || g_endsRaised != g_endsTaken)
        return;
    const WaitingLoop& inner = g_waitingLoops.back();
    GDialog* dialog = inner.watch->Alive() ? DialogWidget(inner.dialog) : nullptr;
    if (!dialog || !dialog->IsVisible())
        qdEndModalLoop();
}

// ---- Show, hide and popup ----------------------------------------------------------

void qdResolvePosition(int* x, int* y, int width, int height)
{
    *x = Resolve(*x, qdScreenWidth(), width, *x == QD_MOUSEPOS ? MouseX() : 0);
    *y = Resolve(*y, qdScreenHeight(), height, *y == QD_MOUSEPOS ? MouseY() : 0);
}

int qdShowDialogAt(Ihandle* e, int x, int y, bool* alreadyVisible)
{
    if (alreadyVisible)
        *alreadyVisible = false;
    // A dialog being destroyed (a focus callback of its destruction shows
    // it) gets no new widget.
    if (!e || iupIsBeingDestroyed(e))
        return 1;
    // MAP_CB, the callbacks that placing or moving its elements raises, the
    // focus callbacks and SHOW_CB may destroy the dialog: it is then not
    // shown (1).
    QDWatch watch(e);
    bool hadWidget = e->handle != nullptr;
    IupMap(e);
    if (!watch.Alive())
        return 1;
    bool visible = e->handle && Widget(e)->IsVisible();
    if (alreadyVisible)
        *alreadyVisible = visible;
    if (hadWidget && !qdRelayoutWidgets(e))
        return 1;
    GDialog* dialog = DialogWidget(e);
    if (!dialog)
        return 0;
    if (IsExactly(IupGetAttribute(e, "FULLSCREEN"), "YES")) {
        x = y = 0;
    } else {
        if (IsExactly(IupGetAttribute(e, "CENTERED"), "YES"))
            x = y = QD_CENTER;
        qdResolvePosition(&x, &y, qdSatAdd(e->currentwidth, qdGetDialogBorderWidth(e)),
                          qdSatAdd(e->currentheight, qdGetDialogBorderHeight(e)));
    }
    CmdTargetWatch moved(dialog);
    dialog->SetPosition(static_cast<float>(x), static_cast<float>(y));
    if (!watch.Alive() || !moved.Alive())
        return 1;
    if (!qdLoopWaitsFor(e))
        dialog->SetFlags(dialog->m_flags & ~WF_MODAL);
    dialog->ShowDialog(false);
    if (!watch.Alive())
        return 1;
    using ShowFn = int (*)(Ihandle*, int);
    if (auto show = qdAnswerCallback<ShowFn>(e, "SHOW_CB"); show && show(e, 0) == IUP_CLOSE) {
        if (watch.Alive() && (dialog = DialogWidget(e)) != nullptr)
            dialog->HideDialog();
        return 1;
    }
    return watch.Alive() ? 0 : 1;
}

namespace {

int ShowXY(Ihandle* e, int x, int y)
{
    if (!e)
        NQAssertFail("n != NULL", kSource, __LINE__);
    g_showNested = g_showDepth > 0;
    ++g_showDepth;
    bool already = false;
    QDWatch watch(e);
    int result = qdShowDialogAt(e, x, y, &already);
    if (result != 1 && !already && watch.Alive()) {
        if (GDialog* dialog = DialogWidget(e)) {
            if (!dialog->m_parent && !NQWndManager::FindWindow(dialog))
                NQWndManager::AddWindow(dialog, !IsExactly(IupGetAttribute(e, "sortOrder"), "BOTTOM"));
            if (watch.Alive())
                MarkVisible(e);
        }
    }
    --g_showDepth;
    // A show that ran another show inside it (from SHOW_CB or any callback)
    // leaves the focus with the topmost usable window.
    if (g_showNested)
        if (GDialog* active = NQWndManager::GetActiveWindow())
            active->SetFocus();
    return result;
}

}  // namespace

// What the show posts runs before the answer: a dialog a callback destroyed
// answers 1.
int IupShowXY(Ihandle* e, int x, int y)
{
    int result;
    {
        QDCallScope call;
        result = ShowXY(e, x, y);
    }
    return qdIsValidHandle(e) ? result : 1;
}

namespace {

int Show(Ihandle* e)
{
    if (!e)
        NQAssertFail("n != NULL", kSource, __LINE__);
    if (!e->handle)
        return IupShowXY(e, QD_CENTERPARENT, QD_CENTERPARENT);
    int x = 0, y = 0;
    qdReadInt(IupGetAttribute(e, "X"), &x);
    qdReadInt(IupGetAttribute(e, "Y"), &y);
    return IupShowXY(e, x, y);
}

}  // namespace

int IupShow(Ihandle* e)
{
    int result;
    {
        QDCallScope call;
        result = Show(e);
    }
    return qdIsValidHandle(e) ? result : 1;
}

// A popped-up menu closes; a bar closes what it opened (and hides). A menu
// whose dialog the hide took off the screen gives the capture back.
int IupHide(Ihandle* e)
{
    QDCallScope call;
    if (!e || !e->handle)
        return 1;
    if (GDialog* dialog = DialogWidget(e)) {
        qdCloseDialogOf(dialog);
    } else {
        if (NQMenu* menu = qdMenuWidget(e))
            menu->Dismiss();
        IupSetAttribute(e, "VISIBLE", "NO");
    }
    qdReleaseHiddenMenuCapture();
    return 0;
}

namespace {

// The popup's map and show: a dialog refused or already visible answers 1.
int ShowModal(Ihandle* e, int x, int y, const QDWatch& watch)
{
    bool already = false;
    {
        QDParentScope scope;
        scope.Set(nullptr, nullptr);
        if (qdShowDialogAt(e, x, y, &already) == 1 || already)
            return 1;
    }
    GDialog* dialog = watch.Alive() ? DialogWidget(e) : nullptr;
    if (!dialog)
        return 1;
    if (NQWnd* parent = dialog->m_parent)
        parent->RemoveChild(dialog);
    dialog->SetFlags(dialog->m_flags | WF_MODAL);
    if (!NQWndManager::FindWindow(dialog))
        NQWndManager::AddWindow(dialog, true);
    if (!watch.Alive())
        return 1;
    MarkVisible(e);
    return 0;
}

}  // namespace

// A popup is a window of its own: mapped with no parent widget even when
// a callback of another dialog's mapping opens it, and taken out of a
// parent widget it has. The map and show are a toolkit call of a level of
// their own that ends before the loop: what they raised (MAP_CB, the focus
// callbacks, CARET_CB of the layout) runs before the loop's first frame.
// The loop runs when the dialog still lives then, or when a hide already
// raised its end (the loop takes it, and ends at once); one whose dialog
// they hid starts with its end raised. The dialog's modal state lasts as
// long as the last loop that waits for it; the loop below, whose dialog
// may have gone meanwhile, is checked once this one returns.
int qdPopupDialog(Ihandle* e, int x, int y)
{
    QDWatch watch(e);
    unsigned endsBefore = g_endsRaised;
    {
        QDScriptLevel level;
        QDCallScope call;
        if (ShowModal(e, x, y, watch) == 1)
            return 1;
    }
    bool alive = watch.Alive() && e->handle;
    if (!alive && g_endsRaised == endsBefore)
        return 1;
    {
        LoopWaits waits(e, watch);
        qdEndLoopOfHiddenDialog();
        qdRunModalLoop();
    }
    if (GDialog* ended = watch.Alive() ? DialogWidget(e) : nullptr; ended && !qdLoopWaitsFor(e))
        ended->SetFlags(ended->m_flags & ~WF_MODAL);
    qdEndLoopOfHiddenDialog();
    return 0;
}

int IupPopup(Ihandle* e, int x, int y)
{
    QDCallScope call;
    if (!e)
        return 1;
    if (iupIsType(e, IUP_TYPE_DIALOG)) {
        qdPopupDialog(e, x, y);
        return 0;
    }
    if (iupIsType(e, IUP_TYPE_MENU))
        return PopupMenu(e);
    return 1;
}

// ---- Focus, capture and owners ------------------------------------------------------

namespace {

Ihandle* SetFocus(Ihandle* e)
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
    // The focus callbacks may destroy the element that held the focus.
    Ihandle* previous = ElementOf(CmdTarget::focus);
    QDWatch watch(previous);
    Widget(e)->SetFocus();
    return watch.Alive() ? previous : nullptr;
}

}  // namespace

// The holder before is answered only while it lives, once what the focus
// change posted has run.
Ihandle* IupSetFocus(Ihandle* e)
{
    Ihandle* previous;
    {
        QDCallScope call;
        previous = SetFocus(e);
    }
    return previous && qdIsValidHandle(previous) ? previous : nullptr;
}

Ihandle* IupGetFocus() { return ElementOf(CmdTarget::focus); }

Ihandle* IupGetCapture() { return ElementOf(CmdTarget::capture); }

Ihandle* IupSetCapture(Ihandle* e)
{
    if (e && e->handle)
        return ElementOf(Widget(e)->SetCapture());
    CmdTarget* holder = CmdTarget::capture;
    if (!holder)
        return nullptr;
    Ihandle* previous = ElementOf(holder);
    holder->ReleaseCapture();
    return previous;
}

void IupReleaseCapture(Ihandle* e)
{
    if (e && e->handle)
        Widget(e)->ReleaseCapture();
    else if (CmdTarget* holder = CmdTarget::capture)
        holder->ReleaseCapture();
}

// Commands travel up the owner chain, so a chain that comes back to a
// widget would pass them round without end: an owner that is the widget
// itself or is owned by it, through any number of owners, is refused
// (CmdTarget::SetOwner, which logs it).
void IupSetOwner(Ihandle* a, Ihandle* b)
{
    if (!a || !b || !a->handle || !b->handle)
        return;
    Widget(a)->SetOwner(Widget(b), a->type);
}

// ---- Forced visibility ---------------------------------------------------------------

int qdForceControlVisible(Ihandle* e, int top, int bottom)
{
    if (!e || !e->handle)
        return 1;
    NQWnd* control = Widget(e);
    float x = 0, y = 0, w = 0, h = 0;
    control->GetPosition(&x, &y);
    control->GetSize(&w, &h);
    float ftop = static_cast<float>(top);
    float fbottom = static_cast<float>(bottom);
    float band = fbottom - ftop;
    float shift;
    if (h > band)
        shift = ftop - y;
    else if (y > ftop && y + h < fbottom)
        shift = 0;
    else
        shift = band / 2 - (y + h / 2);
    NQWnd* window = TopLevel(control);
    window->GetPosition(&g_savedWindowPos[0], &g_savedWindowPos[1]);
    window->SetPosition(g_savedWindowPos[0], g_savedWindowPos[1] + std::min(ftop, shift));
    return 0;
}

int qdEndForceControlVisible(Ihandle* e)
{
    if (!e || !e->handle)
        return 1;
    TopLevel(Widget(e))->SetPosition(g_savedWindowPos[0], g_savedWindowPos[1]);
    return 0;
}

// ---- The message box ----------------------------------------------------------------

void IupMessage(const char* title, const char* text)
{
    // The labels keep their titles by pointer into this copy until the
    // dialog is gone.
    std::string copy = text ? text : "";
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = copy.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(copy.substr(from, nl - from));
    if (from < copy.size())
        lines.push_back(copy.substr(from));

    Ihandle* labels = IupVbox(nullptr);
    for (const std::string& line : lines)
        IupAppend(labels, IupLabel(line.c_str()));

    qdSetFunction("iup_cb_ok", OkPressed);
    Ihandle* ok = IupButton("Ok", "iup_cb_ok");
    IupSetHandle("IupMessageOkButton", ok);

    // Fixed 10-pixel margins around the text and the button; the other
    // fills expand and centre.
    auto margin = [] {
        Ihandle* fill = IupFill();
        IupSetAttribute(fill, "SIZE", "10");
        return fill;
    };
    Ihandle* column = IupVbox(IupFill(), margin(), IupHbox(IupFill(), labels, IupFill(), nullptr), IupFill(),
                              margin(), IupHbox(IupFill(), ok, IupFill(), nullptr), IupFill(), margin(), nullptr);
    Ihandle* dialog = IupDialog(IupHbox(IupFill(), margin(), column, IupFill(), margin(), nullptr));
    if (!dialog)
        return;
    IupStoreAttribute(dialog, "TITLE", title ? title : "");
    IupSetAttribute(dialog, "MINBOX", "NO");
    IupSetAttribute(dialog, "MAXBOX", "NO");
    IupSetAttribute(dialog, "MENUBOX", "NO");
    IupSetAttribute(dialog, "RESIZE", "NO");
    IupSetAttribute(dialog, "DEFAULTENTER", "IupMessageOkButton");
    IupSetAttribute(dialog, "DEFAULTESC", "IupMessageOkButton");
    IupStoreAttribute(dialog, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));

    QDWatch watch(dialog);
    qdPopupDialog(dialog, QD_CENTER, QD_CENTER);
    if (watch.Alive())
        IupDestroy(dialog);
}

// ---- Computed globals ------------------------------------------------------------------

char* qdGetGlobal(const char* name)
{
    static char cursorpos[32];
    static char screensize[32];
    static char screendepth[16];
    if (!name)
        return nullptr;
    if (strcmp(name, "CURSORPOS") == 0) {
        snprintf(cursorpos, sizeof cursorpos, "%dx%d", MouseX(), MouseY());
        return cursorpos;
    }
    if (strcmp(name, "SCREENSIZE") == 0) {
        snprintf(screensize, sizeof screensize, "%dx%d", qdScreenWidth(), qdScreenHeight());
        return screensize;
    }
    if (strcmp(name, "SCREENDEPTH") == 0) {
        NQSupervisor* sv = CurrentSupervisor();
        NQGL* gl = sv ? sv->m_renderer : nullptr;
        snprintf(screendepth, sizeof screendepth, "%d", gl ? static_cast<int>(gl->colourDepth) : 0);
        return screendepth;
    }
    return nullptr;
}
