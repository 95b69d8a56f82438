// The element widgets the driver makes on top of the widget kit, the
// routines that turn their owner commands into element callbacks, and the
// map-time class setters.
//
//   element            widget
//   label              NQLabel; with IMAGE an NQIcon, with a valid
//                      SEGMENTED an NQSegmentedIcon
//   button             NQiupButton (NQButton with K_ANY)
//   toggle             NQButton
//   text, multiline    NQiupEdit (NQEdit with ACTION, K_ANY and protection)
//   control list       NQiupList (NQListBox with K_ANY; rows are the
//                      children's widgets)
//   drop-down list     QDComboWidget (an NQChoice with the popup's row
//                      count and its colours)
//   other list         NQTextListbox
//   canvas             NQCanvas (a container with optional scroll bars,
//                      border lines and drawn line segments)
//   dialog             GiupDialog (qd_dialog.h)
//   frame              GWindow (a frame style, or a nine-slice image with
//                      insets of its own)
//
// Clicks, selections and drags reach the elements as owner commands of the
// widget's parent dialog or canvas (qdButtonCommand, qdListCommand,
// qdMultilineCommand); keys, characters and the pointer reach them through
// the widgets' own event operations. Callback results: IUP_IGNORE -1,
// IUP_DEFAULT -2, IUP_CLOSE -3 (closes the dialog holding the widget),
// IUP_CONTINUE -4 (the widget goes on with the event). A missing callback,
// or a name that resolves to nothing, counts as not there. Callbacks may
// destroy elements: after one returns, the element is looked up again
// before it is touched. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "iup/iup.h"
#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/nqiface/nqscrollbar.h"

// The widget classes the driver creates.
enum QDWidgetClass {
    QDW_LABEL, QDW_ICON, QDW_SEGMENTEDICON, QDW_BUTTON, QDW_TOGGLE, QDW_CONTROLLIST, QDW_COMBO,
    QDW_TEXTLIST, QDW_EDIT, QDW_CANVAS, QDW_FRAME,
};

// A new widget of the class under parent, owned by owner.
NQWnd* qdCreateWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent);
// True when w is of the kind qdCreateWidget makes for cls (the widget-kit
// class the mapping code uses for it, or one derived from it): a re-map
// reuses only such a widget.
bool qdIsWidgetOfClass(NQWnd* w, QDWidgetClass cls);

// The class setters of the widgets that the property protocol does not
// carry (SetUV, SetSegments, SetBorderColor ...), as the driver calls them
// at map time through qdApplySetter. Colours are linear RGBA.
enum QDSetter {
    QDS_UV,                    // u0 v0 u1 v1: the texture rectangle
    QDS_SEGMENTS,              // x0 y0 x1 y1: the nine-slice centre
    QDS_MARGINS,               // x y: a list or edit lays itself out again
    QDS_WORDWRAP,              // 0 off, 1 on, 2 on with wrapped lines indented
    QDS_SPACING,               // list rows
    QDS_PROTECTED,             // 1: an edit answers "..." for its text
    QDS_SCROLLBARSTYLE,        // an edit's scroll bars
    QDS_GLOWBORDER,            // a button's glow border width
    QDS_FRAMEWIDTH,            // a button's frame width
    QDS_BORDERCOLOR,
    QDS_FOCUSEDBORDERCOLOR,
    QDS_BOXCOLOR,
    QDS_ACTIVEBOXCOLOR,        // an edit's box under the pointer
    QDS_SELCOLOR,
    QDS_UNFOCUSEDSELCOLOR,
    QDS_DISABLEDTEXTCOLOR,
    QDS_BACKCOLORS,            // a button's three background colours
};

// ---- Text, list and button widgets (qd_controls.cpp) ---------------------------

class NQiupButton : public NQButton {
public:
    NQiupButton(CmdTarget* owner, NQWnd* parent);
    int OnChar(int ch, int extra) override;
    // K_ANY first on presses; any answer but IUP_CONTINUE ends the key
    // (IUP_IGNORE as not handled).
    int OnKey(int key, int down, uint32_t mods) override;
};

class NQiupList : public NQListBox {
public:
    NQiupList(CmdTarget* owner, NQWnd* parent);
    int OnChar(int ch, int extra) override;
    int OnKey(int key, int down, uint32_t mods) override;
};

class NQiupEdit : public NQEdit {
public:
    NQiupEdit(CmdTarget* owner, NQWnd* parent);
    // A protected field answers PROP_VALUE with "..." ("" when empty).
    int GetProperty(int code, void* out) override;
    // ACTION(element, character, new text) after each typed character;
    // IUP_IGNORE puts the old text back, IUP_CLOSE closes the dialog.
    int OnChar(int ch, int extra) override;
    // ACTION(element, key, new text) after each editing key; JoyButtonA
    // and the confirm key go to iup.editclickhandler first.
    int OnKey(int key, int down, uint32_t mods) override;
    // A double click goes to iup.dblclickhandler; a button-1 release inside
    // to iup.editclickhandler.
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;

    bool m_protected = false;   // only switched on
};

// Calls iup.editclickhandler(element object, code) in protected mode:
// IUP_DEFAULT when it answered -2 or a non-number (an error included),
// IUP_CONTINUE otherwise, also without an element, a Lua state or the
// handler.
int qdEditClickHandler(NQWnd* edit, int code);

// The drop-down list's widget: an NQChoice that keeps what the popup will
// use (its row count and colours). Colours are linear RGBA.
class QDComboWidget : public NQChoice {
public:
    QDComboWidget(CmdTarget* owner, NQWnd* parent);
    float m_visibleitems = 0;
    float m_margins[2] = {0, 0};   // MARGINX, MARGINY
    float m_selcolor[4] = {0, 0, 0, 0};
    float m_focusedbordercolor[4] = {0, 0, 0, 0};
    bool m_hasfocusedbordercolor = false;
};

// ---- Canvas (qd_events.cpp) ---------------------------------------------------

// Constructor flags besides the WndFlags: 0x20 four border lines,
// 0x2000000 a horizontal scroll bar, 0x1000000 a vertical one. The canvas
// owns its lines, bars and segments.
class NQCanvas : public NQWnd {
public:
    NQCanvas(uint32_t flags, CmdTarget* owner, NQWnd* parent);
    ~NQCanvas() override;

    // ACTION(element, horizontal position, vertical position) on every draw.
    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    // Scroll-bar images go to both bars, PROP_BACKCOLOR to the border lines.
    void SetProperty(int code, const void* value) override;
    // Scroll-bar commands become SCROLL_CB; child commands their element's
    // callbacks; text fields' commands go on to the canvas's owner.
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    void SetScrollBarSize(float thickness);
    // Per bar (0 horizontal, 1 vertical); nothing without that bar, 0 read.
    void SetBarMin(int bar, float value);
    void SetBarMax(int bar, float value);
    void SetBarPage(int bar, float value);
    void SetBarStyle(int bar, int style);
    void SetBarPos(int bar, float value);
    float GetBarPos(int bar) const;
    // CANVASLINES: "w" n width; "c" r,g,b,a colour (material flags 33); "a"
    // r,g,b,a additive (flags 3); "x,y" a point. "-" joins the next point
    // to the path, ";" ends the path. Points are canvas coordinates.
    void SetLines(const char* text);

    NQ2DLine* m_borders[4] = {};          // top, right, bottom, left
    NQScrollBar* m_bars[2] = {};          // horizontal, vertical
    std::vector<NQ2DLine*> m_segments;
    float m_scrollbarsize = 16;

private:
    void PlaceParts();
    void ScrollCommand(int bar, int code, CmdArg a);
    void ChildCommand(uint64_t id, int code, CmdArg a);
};

// ---- Shared event routines (qd_events.cpp) --------------------------------------

// The 18-byte pointer status: 17 positions, each its letter when its bit
// of the state word is set, else a blank:
//   S C 1 2 3 4 5 6 7 8 9 A B U D L J
//   31 30 3 4 5 8 9 10 11 12 13 14 15 7 6 24 28
void qdMouseStatusString(char* buffer, uint32_t state);
// BUTTON_CB(element, button, pressed, x, y, status): 0 without BUTTON_CB,
// 2 when it answered IUP_CLOSE (the dialog closed), else 1. With capture
// asked the widget takes the capture on a press (unless the answer is
// IUP_CLOSE or -5) and gives it back on a release.
int qdCallButtonCb(Ihandle* e, NQWnd* widget, uint32_t buttons, uint32_t mods, bool capture, float x, float y);
// CMD_FOCUS arguments: 175 KILLFOCUS_CB(element, null); 174 GETFOCUS_CB,
// the dialog's LASTFOCUS_IUPWIN (for a non-dialog) and command 169 to the
// parent widget's parent.
void qdFocusCallbacks(NQWnd* parent, Ihandle* e, int64_t argument);
void qdCallEnterWindowCb(Ihandle* e);
void qdCallLeaveWindowCb(Ihandle* e);
// CMD_HOME / CMD_END on a multiline: CARET_CB(element, at end, at end).
void qdMultilineCommand(Ihandle* e, NQWnd* widget, int command);
// A child's owner command by the child element's type: lists, toggles and
// buttons, multilines.
void qdElementCommand(Ihandle* e, NQWnd* child, int command, int64_t argument);
// The child of parent whose command id is id; null when none.
NQWnd* qdChildWithId(NQWnd* parent, uint64_t id);

// The element's callback named by its attribute, as the function type the
// callback is raised with (callbacks are stored as Icallback); null when
// there is none or it takes other kinds (qdCallbackFind).
template <typename Fn>
Fn qdCallbackAs(Ihandle* e, const char* name)
{
    return e ? qdCallbackFind<Fn>(IupGetAttribute(e, name), name) : nullptr;
}

// A callback whose answer the toolkit uses, raised in place: what waits
// runs first (qdRunPosted), so the caller takes the callback's arguments
// (item text, cells, elements) only after those scripts and none points
// into what they changed. Null when e has no such callback, or is gone or
// lost it by then.
template <typename Fn>
Fn qdAnswerCallback(Ihandle* e, const char* name)
{
    if (!qdCallbackAs<Fn>(e, name))
        return nullptr;
    QDWatch watch(e);
    qdRunPosted();
    return watch.Alive() ? qdCallbackAs<Fn>(e, name) : nullptr;
}

// A notification's arguments as posted: text is copied, an element is
// watched (null once gone), numbers are kept as they are.
namespace qdposted {
template <typename T>
T Keep(T value)
{
    return value;
}
inline std::optional<std::string> Keep(char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}
inline std::shared_ptr<QDWatch> Keep(Ihandle* e)
{
    return std::make_shared<QDWatch>(e);
}
template <typename T>
T Pass(T& value)
{
    return value;
}
inline char* Pass(std::optional<std::string>& text)
{
    return text ? text->data() : nullptr;
}
inline Ihandle* Pass(std::shared_ptr<QDWatch>& watch)
{
    return watch->Get();
}
}  // namespace qdposted

// Raises the element's notification named by its attribute (a callback
// whose answer the toolkit does not use): at once outside a toolkit call,
// else posted until the outermost call returns (qd.h).
template <typename Fn, typename... Args>
void qdNotify(Ihandle* e, const char* name, Args... args)
{
    Fn cb = qdCallbackAs<Fn>(e, name);
    if (!cb)
        return;
    if (!qdPosting()) {
        cb(e, args...);
        return;
    }
    qdPost(e, [cb, e, kept = std::make_tuple(qdposted::Keep(args)...)]() mutable {
        std::apply([&](auto&... a) { cb(e, qdposted::Pass(a)...); }, kept);
    });
}

// A class setter of the map step on the widget's own setter. Setters a
// widget does not have are skipped.
void qdApplySetter(NQWnd* widget, QDSetter setter, const float* values, int count);

// The owner commands of a button or toggle (128 click, 130 drag start,
// 176 long press) as element callbacks.
void qdButtonCommand(Ihandle* e, NQWnd* widget, int command);
// The owner commands of a list (117 selection, 121 activation, 145/146 a
// drop-down's step, 168 row drag) as element callbacks; the result of
// BEGINDRAG_CB for 168, else 0.
int qdListCommand(Ihandle* e, NQWnd* list, int command, int64_t argument);
// Hides the dialog that holds the widget (or the widget's own dialog) and
// takes it out of the window manager, when it and all above it are shown.
// The hide tells the dialog (GiupDialog::OnHide), which ends a modal
// popup's loop once and raises HIDE_CB. Nothing for a hidden dialog.
void qdCloseDialogOf(NQWnd* widget);
