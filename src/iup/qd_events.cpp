// Widget events to element callbacks: the routines the canvas, the dialog,
// the controls and the game's element classes share (the pointer status
// text, BUTTON_CB with capture, focus and hover callbacks, closing the
// dialog of a widget, the owner commands of buttons, toggles, lists and
// multilines), and the canvas widget.
//
// A callback is found by name: the element's attribute of the callback's
// name holds a function name of the core's registry. A callback may destroy
// elements, its own included: after every call the element is checked to
// be live and still on the same widget before either is touched again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

using ElementFn = int (*)(Ihandle*);
using ElementIntFn = int (*)(Ihandle*, int);
using ElementIntIntFn = int (*)(Ihandle*, int, int);
using ElementHandleFn = int (*)(Ihandle*, Ihandle*);
using ActionListFn = int (*)(Ihandle*, char*, int, int);
using ButtonCbFn = int (*)(Ihandle*, int, int, int, int, char*);
using MotionCbFn = int (*)(Ihandle*, int, int, char*);
using ScrollCbFn = int (*)(Ihandle*, int, int, int);

// True only when value is non-null and equal to word, so an attribute that returns null never
// matches.
bool Is(const char* value, const char* word)
{
    return value && strcmp(value, word) == 0;
}

// A callback of the element alone; IUP_DEFAULT when there is none.
int Raise(Ihandle* e, const char* name)
{
    auto cb = qdCallbackAs<ElementFn>(e, name);
    return cb ? cb(e) : IUP_DEFAULT;
}

}  // namespace

// ---- Pointer status ---------------------------------------------------------------

void qdMouseStatusString(char* buffer, uint32_t state)
{
    // Each of the 17 positions shows its letter when its bit of the state word is set, and a space
    // otherwise. A state with only bits 31 and 3 set gives 'S' at position 0, a space at 1, '1' at
    // 2, and spaces after that.
    static const struct {
        char letter;
        int bit;
    } kPositions[17] = {
        {'S', 31}, {'C', 30}, {'1', 3},  {'2', 4},  {'3', 5},  {'4', 8}, {'5', 9}, {'6', 10}, {'7', 11},
        {'8', 12}, {'9', 13}, {'A', 14}, {'B', 15}, {'U', 7},  {'D', 6}, {'L', 24}, {'J', 28},
    };
    for (int i = 0; i < 17; ++i)
        buffer[i] = (state >> kPositions[i].bit) & 1 ? kPositions[i].letter : ' ';
    // The buffer must hold at least 18 chars, the 17 positions plus the terminator, which is why
    // every caller declares status[18].
    buffer[17] = '\0';
}

// Returns 0 when there is no BUTTON_CB or no widget, so the caller falls back to its base handler.
// Returns 1 after any answer but IUP_CLOSE, and 2 after IUP_CLOSE, even if the element was
// destroyed by then.
int qdCallButtonCb(Ihandle* e, NQWnd* widget, uint32_t buttons, uint32_t mods, bool capture, float x, float y)
{
    auto cb = qdCallbackAs<ButtonCbFn>(e, "BUTTON_CB");
    if (!cb || !widget)
        return 0;
    char status[18];
    // Modifiers and buttons are merged, so the status letters cover both words.
    qdMouseStatusString(status, mods | buttons);
    // The low three bits are cleared before the value is passed as the button; 0x0D becomes 0x08.
    int button = static_cast<int>(buttons & 0xFFFFF8u);
    int ix = qdSat(x), iy = qdSat(y);
    int result;
    // The watch is taken before the callback runs, since the callback may destroy the element or
    // move it off this widget.
    QDWatch watch(e, widget);
    if (buttons & MB_DOWN) {
        result = cb(e, button, 1, ix, iy, status);
        // Capture is taken on press only when the answer is neither IUP_CLOSE nor -5 and the
        // element is still on the widget; otherwise SetCapture would reach a destroyed widget.
        if (capture && result != IUP_CLOSE && result != -5 && watch.StillOn())
            widget->SetCapture();
    } else {
        // On release, the capture is dropped before the callback runs, and only if this widget
        // holds it, so another widget's capture is left alone.
        if (capture && CmdTarget::capture == widget)
            widget->ReleaseCapture();
        result = cb(e, button, 0, ix, iy, status);
    }
    if (result != IUP_CLOSE)
        return 1;
    // A capture this widget still holds is released before its dialog is hidden, and only while
    // the widget is still live.
    if (watch.StillOn()) {
        if (capture && CmdTarget::capture == widget)
            widget->ReleaseCapture();
        qdCloseDialogOf(widget);
    }
    return 2;
}

// ---- Closing, focus and hover ---------------------------------------------------------

void qdCloseDialogOf(NQWnd* widget)
{
    // A control's element is replaced by its dialog, so any widget closes the dialog it sits in.
    Ihandle* e = qdWndLookupFindWnd(widget);
    if (e && !iupIsType(e, IUP_TYPE_DIALOG))
        e = IupGetDialog(e);
    // Without an element, or without a native widget, nothing happens.
    if (!e || !e->handle)
        return;
    auto* dialog = static_cast<NQWnd*>(e->handle);
    // Only a visible widget of dialog kind is hidden, so a second close of the same dialog does
    // nothing.
    if (dialog->m_kind != WK_DIALOG || !dialog->IsVisible())
        return;
    // Hiding tells the dialog (OnHide), which ends a modal popup's loop;
    // its HIDE_CB may destroy the dialog, which then left the list already.
    CmdTargetWatch watch(dialog);
    static_cast<GDialog*>(dialog)->HideDialog();
    // The watch decides whether the dialog object may still be handed to RemoveWindow.
    if (watch.Alive())
        NQWndManager::RemoveWindow(dialog);
}

// A null element and any argument other than focus lost or gained are ignored. KILLFOCUS_CB gets a
// null second handle, and nothing is touched after it.
void qdFocusCallbacks(NQWnd* parent, Ihandle* e, int64_t argument)
{
    if (!e)
        return;
    if (argument == CMD_FOCUS_LOST) {
        qdNotify<ElementHandleFn>(e, "KILLFOCUS_CB", nullptr);
        return;
    }
    if (argument != CMD_FOCUS_GAINED)
        return;
    auto* widget = static_cast<NQWnd*>(e->handle);
    // Both the element with its widget and the parent are watched, since GETFOCUS_CB may destroy
    // either of them.
    QDWatch watch(e, widget);
    CmdTargetWatch parentwatch(parent);
    qdNotify<ElementFn>(e, "GETFOCUS_CB");
    if (!watch.StillOn() || (parent && !parentwatch.Alive()))
        return;
    // The focused element's own handle pointer is stored on its dialog as LASTFOCUS_IUPWIN; a
    // dialog that gains focus records nothing.
    if (!iupIsType(e, IUP_TYPE_DIALOG))
        if (Ihandle* dialog = IupGetDialog(e))
            IupSetAttribute(dialog, "LASTFOCUS_IUPWIN", reinterpret_cast<const char*>(e));
    // The parent's own parent is asked to scroll the focused widget into view, which needs the
    // parent, that grandparent and the widget all to exist.
    if (parent && parent->m_parent && widget)
        parent->m_parent->OnCommand(widget->id, CMD_SCROLL_INTO_VIEW, widget, 0);
}

void qdCallEnterWindowCb(Ihandle* e)
{
    qdNotify<ElementFn>(e, "ENTERWINDOW_CB");
}

void qdCallLeaveWindowCb(Ihandle* e)
{
    qdNotify<ElementFn>(e, "LEAVEWINDOW_CB");
}

NQWnd* qdChildWithId(NQWnd* parent, uint64_t id)
{
    return parent ? parent->ChildWithId(id) : nullptr;
}

// ---- Owner commands of buttons, toggles, lists and multilines --------------------------

namespace {

// Raises a callback found by name with the element alone; IUP_CLOSE closes
// the dialog of the widget (looked up again after the call).
void RaiseAndClose(Ihandle* e, const char* name, NQWnd* widget)
{
    // The watch comes before the call, because the callback may destroy the element or its widget.
    QDWatch watch(e, widget);
    if (Raise(e, name) == IUP_CLOSE && watch.StillOn())
        qdCloseDialogOf(widget);
}

// Returns the callback's answer, or IUP_DEFAULT when there is no ACTION. The dialog is closed on
// IUP_CLOSE only while the element is still on the widget.
int ToggleAction(Ihandle* e, NQWnd* widget, int state)
{
    auto action = qdCallbackAs<ElementIntFn>(e, "ACTION");
    QDWatch watch(e, widget);
    int answer = action ? action(e, state) : IUP_DEFAULT;
    if (answer == IUP_CLOSE && watch.StillOn())
        qdCloseDialogOf(widget);
    return answer;
}

// Walks every ancestor up to the root and returns the nearest radio, or null.
Ihandle* RadioOf(Ihandle* e)
{
    for (Ihandle* p = e->parent; p; p = p->parent)
        if (iupIsType(p, IUP_TYPE_RADIO))
            return p;
    return nullptr;
}

// In a radio the toggle switched on switches the previous one off first.
void ToggleClicked(Ihandle* e, NQWnd* widget)
{
    // The state is read from the widget after the click, so it is the new state.
    int state = static_cast<NQButton*>(widget)->GetState();
    Ihandle* radio = RadioOf(e);
    if (!radio) {
        ToggleAction(e, widget, state);
        return;
    }
    // Inside a radio, switching a toggle off raises no ACTION at all.
    if (!state)
        return;
    // WIN_LASTTOGGLE holds the handle pointer of the toggle most recently switched on in this
    // radio.
    auto* last = reinterpret_cast<Ihandle*>(iupGetOwnEnv(radio, "WIN_LASTTOGGLE"));
    QDWatch watch(e, widget), radiowatch(radio);
    // The previous toggle is touched only when it differs from e, is still a valid handle and has
    // a widget. Its widget is switched off and its ACTION gets 0 before e's ACTION runs.
    if (last && last != e && qdIsValidHandle(last) && last->handle) {
        auto* lastWidget = dynamic_cast<NQButton*>(static_cast<NQWnd*>(last->handle));
        if (lastWidget) {
            lastWidget->SetState(0);
            ToggleAction(last, lastWidget, 0);
        }
    }
    // The previous toggle's ACTION may destroy e or the radio; then nothing is recorded and e's
    // ACTION is not raised.
    if (!watch.StillOn() || !radiowatch.Alive())
        return;
    // e is recorded before its ACTION runs, so a radio change made by that action sees e as the
    // last toggle.
    iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
    ToggleAction(e, widget, state);
}

}  // namespace

// CMD_CLICK on a toggle whose widget is an NQButton goes through the radio logic, and on a button
// raises ACTION. Drag start and long press raise BEGINDRAG_CB, and its answer is dropped.
void qdButtonCommand(Ihandle* e, NQWnd* widget, int command)
{
    if (!e || !widget)
        return;
    if (command == CMD_CLICK) {
        if (iupIsType(e, IUP_TYPE_TOGGLE) && dynamic_cast<NQButton*>(widget))
            ToggleClicked(e, widget);
        else if (iupIsType(e, IUP_TYPE_BUTTON))
            RaiseAndClose(e, "ACTION", widget);
    } else if (command == CMD_DRAG_START || command == CMD_LONG_PRESS) {
        Raise(e, "BEGINDRAG_CB");
    }
}

namespace {

// The text of item n: the element's attribute named by the number.
char* ItemText(Ihandle* e, int n)
{
    // Item 3 is the attribute named "3"; the call gives null where the element has no such
    // attribute.
    return IupGetAttribute(e, std::to_string(n).c_str());
}

// ACTION(element, item text, item, state); true when it answered IUP_CLOSE.
// The text is taken (textOf) only once the notifications that wait have
// run: they may set the items again or destroy the list.
template <typename TextOf>
bool ListAction(Ihandle* e, TextOf textOf, int item, int state)
{
    // With no ACTION, action is null, and textOf is never called.
    auto action = qdAnswerCallback<ActionListFn>(e, "ACTION");
    return action && action(e, textOf(), item, state) == IUP_CLOSE;
}

// The same with the item's own text, while the list the watch holds lives
// (an earlier call in the same selection change may have destroyed it).
bool ListAction(const QDWatch& watch, Ihandle* e, int item, int state)
{
    // The lambda delays ItemText until the waiting notifications have run.
    return watch.Alive() && ListAction(e, [e, item] { return ItemText(e, item); }, item, state);
}

// A drop-down's own text of item n (1-based); null beyond its items.
char* ChoiceText(NQWnd* list, int n)
{
    // n is 1-based, so n = 1 reads m_items[0]. A widget that is not an NQChoice gives null.
    auto* choice = dynamic_cast<NQChoice*>(list);
    if (!choice || n < 1 || static_cast<size_t>(n) > choice->m_items.size())
        return nullptr;
    return choice->m_items[n - 1].data();
}

// Every mark that flips between the previous and the new selection text.
bool MultipleSelection(const QDWatch& watch, Ihandle* e, const std::string& before, const std::string& now,
                       bool hadBefore)
{
    // now holds one mark per item, and item numbers are index plus one. With before "+--" and now
    // "-+-", item 1 gets ACTION state 0, item 2 state 1, and item 3 nothing. Without a stored
    // previous text, each '+' counts as a new selection.
    for (size_t i = 0; i < now.size(); ++i) {
        char mark = now[i];
        if (mark != '+' && mark != '-')
            continue;
        bool flipped = hadBefore ? i < before.size() && before[i] != mark && (before[i] == '+' || before[i] == '-')
                                 : mark == '+';
        // Stops at the first IUP_CLOSE, so later marks are not reported.
        if (flipped && ListAction(watch, e, static_cast<int>(i) + 1, mark == '+' ? 1 : 0))
            return true;
    }
    return false;
}

bool SingleSelection(const QDWatch& watch, Ihandle* e, const std::string& before, const std::string& now,
                     bool hadBefore, int command)
{
    // The previous item is deselected with state 0 before the new one gets state 1. Before "2" and
    // now "5" on a row click gives ACTION(2, 0) then ACTION(5, 1). A double click skips the
    // deselection and reports state 2. Unreadable values and values below 1 are skipped.
    int previous = 0, current = 0;
    if (command != CMD_ROW_DCLICK && hadBefore && qdReadInt(before.c_str(), &previous) && previous >= 1 &&
        ListAction(watch, e, previous, 0))
        return true;
    return qdReadInt(now.c_str(), &current) && current >= 1 &&
           ListAction(watch, e, current, command == CMD_ROW_DCLICK ? 2 : 1);
}

void SelectionChanged(Ihandle* e, NQWnd* list, int command, int64_t argument)
{
    // QD_LISTSEL keeps the selection text seen at the last change; the first change finds none.
    const char* stored = iupGetOwnEnv(e, "QD_LISTSEL");
    bool hadBefore = stored != nullptr;
    std::string before = stored ? stored : "";
    std::string now;
    // For a list box the argument is the 0-based row, so row 4 becomes "5".
    if (dynamic_cast<NQListBox*>(list)) {
        now = std::to_string(static_cast<long long>(argument) + 1);
    } else {
        // The text list's selection as its widget holds it now.
        const char* value = qdGetAttribute(e, "VALUE");
        now = value ? value : "";
    }
    bool close = false;
    QDWatch watch(e, list);
    // With no ACTION, nothing is compared and the selection is only stored. MULTIPLE=YES picks the
    // per-mark comparison.
    if (qdCallbackAs<ActionListFn>(e, "ACTION"))
        close = Is(IupGetAttribute(e, "MULTIPLE"), "YES") ? MultipleSelection(watch, e, before, now, hadBefore)
                                                          : SingleSelection(watch, e, before, now, hadBefore, command);
    // If a callback destroyed the list or moved it off the widget, nothing is stored and no dialog
    // is closed.
    if (!watch.StillOn())
        return;
    // The store comes before the close, so the next change compares against this selection.
    iupStoreEnv(e, "QD_LISTSEL", now.c_str());
    if (close)
        qdCloseDialogOf(list);
}

}  // namespace

// Returns BEGINDRAG_CB's answer for a row drag, and 0 otherwise. Elements that are not lists are
// ignored.
int qdListCommand(Ihandle* e, NQWnd* list, int command, int64_t argument)
{
    if (!e || !iupIsType(e, IUP_TYPE_LIST))
        return 0;
    // The argument is 0-based, so argument 0 becomes item 1.
    int item = qdSat(static_cast<long long>(argument) + 1);
    switch (command) {
    case CMD_ROW_CLICK:
    case CMD_ROW_DCLICK:
        SelectionChanged(e, list, command, argument);
        return 0;
    case CMD_SEL_LEAVE:
    case CMD_SEL_CHANGE: {
        QDWatch watch(e, list);
        // The drop-down's own text while its widget lives, else the element's.
        auto text = [&] { return watch.StillOn() ? ChoiceText(list, item) : ItemText(e, item); };
        // CMD_SEL_CHANGE reports state 1 and CMD_SEL_LEAVE state 0. The close needs the widget to
        // still be live.
        if (ListAction(e, text, item, command == CMD_SEL_CHANGE ? 1 : 0) && watch.StillOn())
            qdCloseDialogOf(list);
        return 0;
    }
    case CMD_ROW_DRAG: {
        auto drag = qdCallbackAs<ElementIntFn>(e, "BEGINDRAG_CB");
        // Only the low 16 bits of the argument name the row, so argument 0x10002 gives item 3.
        return drag ? drag(e, static_cast<int>(argument & 0xffff) + 1) : 0;
    }
    default:
        return 0;
    }
}

// Only HOME and END reach CARET_CB: HOME passes 0, 0 and END passes 1, 1. The widget argument is
// unused.
void qdMultilineCommand(Ihandle* e, NQWnd*, int command)
{
    if (!e || !iupIsType(e, IUP_TYPE_MULTILINE) || (command != CMD_HOME && command != CMD_END))
        return;
    int atEnd = command == CMD_END ? 1 : 0;
    qdNotify<ElementIntIntFn>(e, "CARET_CB", atEnd, atEnd);
}

// Handles that fail qdIsValidHandle and element types with no branch below are ignored.
void qdElementCommand(Ihandle* e, NQWnd* child, int command, int64_t argument)
{
    if (!e || !qdIsValidHandle(e))
        return;
    if (iupIsType(e, IUP_TYPE_LIST))
        qdListCommand(e, child, command, argument);
    else if (iupIsType(e, IUP_TYPE_TOGGLE) || iupIsType(e, IUP_TYPE_BUTTON))
        qdButtonCommand(e, child, command);
    else if (iupIsType(e, IUP_TYPE_MULTILINE))
        qdMultilineCommand(e, child, command);
}

// ---- Canvas ---------------------------------------------------------------------------

namespace {

// Indices into m_bars and kBarFlags, with the horizontal bar first.
enum { BAR_H = 0, BAR_V = 1 };
// kBarFlags[BAR_H] is the constructor flag bit that creates the horizontal bar, and
// kBarFlags[BAR_V] the vertical one.
const uint32_t kBarFlags[2] = {0x2000000, 0x1000000};
// The border colour is a driver default; the lines take it as linear RGBA.
void ColorLine(NQ2DLine* line, const float* rgba)
{
    // Overwrites the line's four diffuse floats, so rgba must hold at least four values.
    memcpy(line->m_material.diffuse, rgba, 4 * sizeof(float));
}

}  // namespace

// Of the current flags only WF_SHOWN is kept before the given ones are added. With bit 0x20 set,
// every slot of m_borders gets a line in the parsed border colour. Bars are created only for the
// bits in kBarFlags.
NQCanvas::NQCanvas(uint32_t flags, CmdTarget* owner, NQWnd* parent) : NQWnd(owner, parent)
{
    SetFlags((m_flags & WF_SHOWN) | flags);
    if (flags & 0x20) {
        float rgba[4];
        qdParseColor(qdBorderColor, rgba);
        for (NQ2DLine*& line : m_borders) {
            line = new NQ2DLine(false, this, this);
            ColorLine(line, rgba);
        }
    }
    for (int bar = 0; bar < 2; ++bar)
        if (flags & kBarFlags[bar])
            m_bars[bar] = new NQScrollBar(this, this);
}

// Deletes segments, border lines and bars; the slots left null when never created are deleted
// harmlessly.
NQCanvas::~NQCanvas()
{
    for (NQ2DLine* segment : m_segments)
        delete segment;
    for (NQ2DLine* line : m_borders)
        delete line;
    for (NQScrollBar* bar : m_bars)
        delete bar;
}

// ACTION receives the horizontal and vertical bar positions, each 0 when that bar is missing.
void NQCanvas::Draw(NQGL* gl)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    // This first lookup only tests for ACTION, so a canvas without one skips the watch and the
    // waiting notifications.
    if (qdCallbackAs<ElementIntIntFn>(e, "ACTION")) {
        // The watch comes first: what waits runs before ACTION and may
        // delete this widget.
        QDWatch watch(e, this);
        auto action = qdAnswerCallback<ElementIntIntFn>(e, "ACTION");
        if (!watch.StillOn())
            return;
        if (action)
            action(e, qdSat(GetBarPos(BAR_H)), qdSat(GetBarPos(BAR_V)));
        // If ACTION destroyed the canvas or moved its element away, the base Draw is skipped.
        if (!watch.StillOn())
            return;
    }
    NQWnd::Draw(gl);
}

// b is a one-unit inset when borders exist. A canvas at (10, 20) of size 200x100 with borders and
// bar size 16 puts the horizontal bar at (11, 103) with size 198x16, and the vertical bar at (193,
// 21) with size 16x98.
void NQCanvas::PlaceParts()
{
    float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    float b = m_borders[0] ? 1.0f : 0.0f, t = m_scrollbarsize;
    if (m_bars[BAR_H]) {
        m_bars[BAR_H]->SetPosition(x + b, y + h - t - b);
        m_bars[BAR_H]->SetSize(w - 2 * b, t);
    }
    if (m_bars[BAR_V]) {
        m_bars[BAR_V]->SetPosition(x + w - t - b, y + b);
        m_bars[BAR_V]->SetSize(t, h - 2 * b);
    }
    if (!m_borders[0])
        return;
    // The entries are top, right, bottom and left lines, each as an origin plus an extent along
    // one axis; right and bottom sit at w-1 and h-1.
    const float lines[4][4] = {{x, y, w, 0}, {x + w - 1, y, 0, h}, {x, y + h - 1, w, 0}, {x, y, 0, h}};
    for (int i = 0; i < 4; ++i) {
        m_borders[i]->SetPosition(lines[i][0], lines[i][1]);
        m_borders[i]->SetSize(lines[i][2], lines[i][3]);
    }
}

void NQCanvas::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    // Parts are placed after the base moves the canvas, since they read m_pos and m_size.
    PlaceParts();
}

void NQCanvas::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    PlaceParts();
}

void NQCanvas::SetProperty(int code, const void* value)
{
    // These codes go to every existing bar and never reach NQWnd::SetProperty.
    static const int kBarImages[] = {32, 35, 37, 40, 42, 45, 47, 50, 52, 53};
    for (int image : kBarImages) {
        if (code != image)
            continue;
        for (NQScrollBar* bar : m_bars)
            if (bar)
                bar->SetProperty(code, value);
        return;
    }
    // The background colour only recolours the border lines, and only when they exist; a null
    // value is ignored. It never reaches NQWnd::SetProperty.
    if (code == PROP_BACKCOLOR) {
        if (value && m_borders[0])
            for (NQ2DLine* line : m_borders)
                ColorLine(line, static_cast<const WndFloats*>(value)->values);
        return;
    }
    NQWnd::SetProperty(code, value);
}

void NQCanvas::SetScrollBarSize(float thickness)
{
    m_scrollbarsize = thickness;
    PlaceParts();
}

void NQCanvas::SetBarMin(int bar, float value)
{
    // Indices other than 0 and 1, and missing bars, are ignored. The position read before the
    // range change is set again after it.
    if (NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr) {
        float pos = b->GetPos();
        b->SetRange(value, b->maxpos, b->m_page);
        b->SetPos(pos);
    }
}

void NQCanvas::SetBarMax(int bar, float value)
{
    if (NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr) {
        float pos = b->GetPos();
        b->SetRange(b->minpos, value, b->m_page);
        b->SetPos(pos);
    }
}

void NQCanvas::SetBarPage(int bar, float value)
{
    if (NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr) {
        float pos = b->GetPos();
        // The page goes through SetProperty with PROP_PAGE; the position is restored afterwards,
        // as with the range.
        b->SetProperty(PROP_PAGE, &value);
        b->SetPos(pos);
    }
}

void NQCanvas::SetBarStyle(int bar, int style)
{
    // Copied into an int32_t because SetProperty takes a pointer to the value.
    int32_t v = style;
    if (NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr)
        b->SetProperty(PROP_ORIENTATION, &v);
}

void NQCanvas::SetBarPos(int bar, float value)
{
    if (NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr)
        b->SetPos(value);
}

float NQCanvas::GetBarPos(int bar) const
{
    NQScrollBar* b = bar == 0 || bar == 1 ? m_bars[bar] : nullptr;
    // 0 for an invalid index or a missing bar.
    return b ? b->GetPos() : 0;
}

// ---- Canvas events ------------------------------------------------------------------------

int NQCanvas::OnKey(int key, int down, uint32_t mods)
{
    // K_ANY runs only on key down; IUP_IGNORE or IUP_CLOSE stops the key there. KEYPRESS_CB then
    // gets 1 for down and 0 for up, and the base handler runs last. A return of 1 means handled.
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    if (down) {
        if (auto any = qdCallbackAs<ElementIntFn>(e, "K_ANY")) {
            int answer = any(e, key);
            if (answer == IUP_CLOSE && watch.StillOn())
                qdCloseDialogOf(this);
            // Also returns 1 when K_ANY destroyed the canvas, since the later steps would touch
            // it.
            if (answer == IUP_IGNORE || answer == IUP_CLOSE || !watch.StillOn())
                return 1;
        }
    }
    if (auto press = qdCallbackAs<ElementIntIntFn>(e, "KEYPRESS_CB")) {
        int answer = press(e, key, down ? 1 : 0);
        if (!watch.StillOn())
            return 1;
        if (answer == IUP_CLOSE) {
            qdCloseDialogOf(this);
            return 1;
        }
    }
    return NQWnd::OnKey(key, down, mods);
}

int NQCanvas::OnMouseMove(uint32_t flags, float x, float y)
{
    Ihandle* e = qdWndLookupFindWnd(this);
    // The pointer counts as over only when the canvas is enabled and the hit test passes.
    bool over = !(m_flags & WF_DISABLED) && HitTest(x, y);
    auto motion = qdCallbackAs<MotionCbFn>(e, "MOTION_CB");
    // While this canvas holds the capture, motion is reported even outside it.
    if (!motion || !(over || CmdTarget::capture == this))
        return NQWnd::OnMouseMove(flags, x, y);
    char status[18];
    qdMouseStatusString(status, flags);
    motion(e, qdSat(x), qdSat(y), status);   // nothing of the canvas is touched after it
    return 1;
}

int NQCanvas::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // A canvas holding the capture gets buttons even when disabled or missed by the hit test.
    bool held = CmdTarget::capture == this;
    if (!held && ((m_flags & WF_DISABLED) || !HitTest(x, y)))
        return NQWnd::OnMouseButton(buttons, flags, x, y);
    Ihandle* e = qdWndLookupFindWnd(this);
    // Capture is requested unless WF_NOCAPTURE is set; a 0 from qdCallButtonCb falls through to
    // the base handler.
    if (int answer = qdCallButtonCb(e, this, buttons, flags, !(m_flags & WF_NOCAPTURE), x, y))
        return answer;
    return NQWnd::OnMouseButton(buttons, flags, x, y);
}

void NQCanvas::OnMouseEnter()
{
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    // With no element, only the canvas's own life decides whether the base handler runs.
    CmdTargetWatch self(this);
    qdCallEnterWindowCb(e);
    if (e ? watch.StillOn() : self.Alive())
        NQWnd::OnMouseEnter();
}

void NQCanvas::OnMouseLeave()
{
    Ihandle* e = qdWndLookupFindWnd(this);
    QDWatch watch(e, this);
    CmdTargetWatch self(this);
    qdCallLeaveWindowCb(e);
    if (e ? watch.StillOn() : self.Alive())
        NQWnd::OnMouseLeave();
}

void NQCanvas::ScrollCommand(int bar, int code, CmdArg a)
{
    // bar is 0 or 1 with an existing bar, because OnCommand calls this only after matching that
    // bar's id.
    NQScrollBar* b = m_bars[bar];
    float pos = b->GetPos();
    switch (code) {
    // Position 10 with a page of 25 becomes 35 on page down before SetPos. Home and end jump to
    // the range ends.
    case CMD_LINE_UP: pos -= 1; break;
    case CMD_LINE_DOWN: pos += 1; break;
    case CMD_PAGE_UP: pos -= b->m_page; break;
    case CMD_PAGE_DOWN: pos += b->m_page; break;
    case CMD_HOME: pos = b->minpos; break;
    case CMD_END: pos = b->maxpos; break;
    case CMD_SCROLL_POS: pos = a.Float(); break;
    // Any other code neither moves the bar nor raises SCROLL_CB.
    default: return;
    }
    b->SetPos(pos);
    // SCROLL_CB operations: line up/down, page up/down, position, home/end.
    static const struct {
        int code;
        int op[2];   // horizontal, vertical
    } kOps[] = {{CMD_LINE_UP, {8, 1}},  {CMD_LINE_DOWN, {9, 2}}, {CMD_PAGE_UP, {6, 3}}, {CMD_PAGE_DOWN, {7, 4}},
                {CMD_SCROLL_POS, {11, 12}}, {CMD_HOME, {10, 5}}, {CMD_END, {10, 5}}};
    Ihandle* e = qdWndLookupFindWnd(this);
    // The column is chosen by bar: a vertical page up reports 3 and a horizontal one 6. Home and
    // end report the same operation.
    for (const auto& op : kOps) {
        if (op.code == code) {
            // The positions passed are read after SetPos, so they are the new ones.
            qdNotify<ScrollCbFn>(e, "SCROLL_CB", op.op[bar], qdSat(GetBarPos(BAR_H)), qdSat(GetBarPos(BAR_V)));
            return;   // the callback may have destroyed the canvas
        }
    }
}

// A child with no element goes to the base OnCommand. A focus command first runs the focus
// callbacks, then stops if they destroyed the child or this canvas. Text elements go to the owner;
// all other elements go through qdElementCommand.
void NQCanvas::ChildCommand(uint64_t id, int code, CmdArg a)
{
    NQWnd* child = qdChildWithId(this, id);
    Ihandle* e = qdWndLookupFindWnd(child);
    if (!e) {
        NQWnd::OnCommand(id, code, a);
        return;
    }
    if (code == CMD_FOCUS) {
        QDWatch watch(e, child);
        CmdTargetWatch self(this);
        qdFocusCallbacks(this, e, a.Int());
        if (!watch.StillOn() || !self.Alive())
            return;
    }
    if (iupIsType(e, IUP_TYPE_TEXT)) {
        if (owner)
            owner->OnCommand(id, code, a);
        return;
    }
    qdElementCommand(e, child, code, a.Int());
}

void NQCanvas::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    // Commands from the canvas's own bars are matched by id before any child code.
    for (int bar = 0; bar < 2; ++bar) {
        if (m_bars[bar] && m_bars[bar]->id == id) {
            ScrollCommand(bar, code, a);
            return;
        }
    }
    // Only the codes in this list are handled as child commands; all others go to the base handler
    // with both arguments.
    static const int kChildCodes[] = {117, 121, 128, 130, 135, 136, 145, 146, 148, 149, 168, 173, 174, 175, 176};
    for (int child : kChildCodes) {
        if (code == child) {
            ChildCommand(id, code, a);
            return;
        }
    }
    NQWnd::OnCommand(id, code, a, b);
}

// ---- Canvas lines -----------------------------------------------------------------------
//
//   text    := token (sep token)*
//   sep     := '-' (the next point joins the path) | ';' (the path ends)
//   token   := 'w' n | 'c' r,g,b,a | 'a' r,g,b,a | x,y

namespace {

// The state carries over from token to token across the whole text. Colour and width remain in
// effect after a ';'; only the path resets there.
struct LineState {
    float rgba[4] = {1, 1, 1, 1};
    float width = 2;
    uint32_t materialflags = 33;
    bool havePoint = false;
    float point[2] = {0, 0};
};

void ReadColorToken(const std::string& token, LineState* s, uint32_t flags)
{
    int c[4];
    // The numbers follow the letter, with spaces allowed before each comma. Each value is divided
    // by 255, so 255 becomes 1.0.
    if (sscanf(token.c_str() + 1, "%d ,%d ,%d ,%d", &c[0], &c[1], &c[2], &c[3]) == 4)
        for (int i = 0; i < 4; ++i)
            s->rgba[i] = c[i] / 255.0f;
    // The flags change even when the four numbers fail to read and the old colour is kept.
    s->materialflags = flags;
}

// A segment from the previous point to (x, y), lengthened by the width
// along its direction so that joined segments meet without a gap.
NQ2DLine* MakeSegment(NQCanvas* canvas, const LineState& s, float x, float y)
{
    auto* line = new NQ2DLine(false, canvas, canvas);
    line->Disable(true);
    line->m_halfwidth = s.width / 2;
    memcpy(line->m_material.diffuse, s.rgba, sizeof s.rgba);
    line->SetMaterialFlags(s.materialflags);
    float dx = x - s.point[0], dy = y - s.point[1];
    float length = std::sqrt(dx * dx + dy * dy);
    // From (0, 0) to (3, 4) with width 2, the length is 5 and the scale 7/5, which gives the
    // extent (4.2, 5.6). A zero length keeps a zero extent and avoids a division by zero.
    if (length > 0) {
        dx *= (length + s.width) / length;
        dy *= (length + s.width) / length;
    }
    line->SetPosition(s.point[0], s.point[1]);
    line->SetSize(dx, dy);
    return line;
}

}  // namespace

// Replaces every segment; null or empty text leaves none.
void NQCanvas::SetLines(const char* text)
{
    for (NQ2DLine* segment : m_segments)
        delete segment;
    m_segments.clear();
    if (!text || !*text)
        return;
    LineState s;
    const char* p = text;
    while (*p) {
        // Each token runs up to the next '-' or ';'; sep is '\0' for the last token.
        size_t n = strcspn(p, "-;");
        std::string token(p, n);
        char sep = p[n];
        // The separator is skipped, but the terminator is not, so the loop ends there.
        p += n + (sep ? 1 : 0);
        size_t lead = token.find_first_not_of(" \t");
        // A blank token gets kind '\0' and falls through to the coordinate branch.
        char kind = lead == std::string::npos ? '\0' : token[lead];
        if (kind == 'w') {
            s.width = static_cast<float>(atof(token.c_str() + lead + 1));
        } else if (kind == 'c' || kind == 'a') {
            // 'a' sets material flags 3 and 'c' sets 33.
            ReadColorToken(token.substr(lead), &s, kind == 'a' ? 3 : 33);
        } else {
            int x = 0, y = 0;
            // Points are offset by m_pos as it stands when SetLines runs. "0,0-10,0;5,5" gives one
            // segment from (0, 0) to (10, 0); (5, 5) then starts a new path and adds no segment.
            if (sscanf(token.c_str(), "%d ,%d", &x, &y) == 2) {
                float px = m_pos[0] + x, py = m_pos[1] + y;
                if (s.havePoint)
                    m_segments.push_back(MakeSegment(this, s, px, py));
                s.havePoint = true;
                s.point[0] = px;
                s.point[1] = py;
            }
            // Only a coordinate or blank token ending in ';' ends the path; a 'w' or colour token
            // followed by ';' leaves the path open.
            if (sep == ';')
                s.havePoint = false;
        }
    }
}
