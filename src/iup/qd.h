// The in-game UI driver: maps elements (Ihandle) onto the widget kit (NQWnd
// and its family), lays them out, converts fonts, colours and images, and
// keeps the registries that tie elements and widgets together.
//
//   s_wndlookup    widget id (its CmdTarget part's address) -> the element
//                  mapped onto it; an entry belongs to the widget
//   s_livehandles  every element the core allocated and has not freed
//   s_animations   element -> its running animation
//
// The registries exist from qdCreateRegistries (game start-up, before
// IupOpen) to qdFreeRegistries (game shutdown, after IupClose). A mapped
// element owns its widget and the widget's s_wndlookup entry; boxes, fills,
// zboxes and radios share their parent's widget and own none. Destroying or
// detaching the element deletes the widget, erases the entry and ends the
// element's animation.
//
// The hooks the element core calls are declared in iupdriver.h; this header
// adds what the driver's own parts and the element classes share. Game
// thread only; no locks.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "nq/nqiface/cmdtarget.h"

class NQWnd;
struct lua_State;

// ---- Saturating arithmetic ------------------------------------------------------
//
// Sizes, margins, borders and indices come from scripts and may sit at the
// int limits. Sums and products of them are made in 64 bits and brought
// back with qdSat, which clamps to the int range; a float is truncated
// toward zero and clamped the same way (NaN gives 0).

inline int qdSat(long long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
inline int qdSat(double v)
{
    if (v != v)
        return 0;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}
inline int qdSat(int v) { return v; }
inline int qdSat(float v) { return qdSat(static_cast<double>(v)); }
inline int qdSatAdd(long long a, long long b) { return qdSat(a + b); }
inline int qdSatMul(long long a, long long b) { return qdSat(a * b); }
// A leading decimal integer ("%d": blanks, sign, digits), clamped to the int
// range; false (out untouched) when the text holds none.
bool qdReadInt(const char* text, int* value);

// ---- Metrics and defaults -------------------------------------------------------

struct QDMetrics {
    int togglestyle;         // 256; 512 while the first child of a radio maps
    float charwidth;         // of the default font at the default size
    float charheight;
    int resizeborderx, resizebordery;
    int frameborderx, framebordery;  // decorated frame
    int thinborderx, thinbordery;
    float fontsize;          // the default font size
};
extern QDMetrics qdMetrics;
// The default of SCROLLBARSIZE: the default font size.
extern float qdScrollbarSize;

// Default colours of the element widgets, as colour texts.
extern const char* const qdBorderColor;
extern const char* const qdCaptionColor;
extern const char* const qdDialogFrameColor;
extern const char* const qdMenuColor;
extern const char* const qdBoxColor;
extern const char* const qdHoverBoxColor;
extern const char* const qdSelectionColor;
extern const char* const qdUnfocusedSelectionColor;
// Float colours (sRGB RGBA).
extern const float qdTextColor[4];
extern const float qdCaptionTextColor[4];
extern const float qdMenuHighlightColor[4];
extern const float qdMenuDisabledColor[4];
extern const float qdButtonCenterRect[4];

// ---- Registries (qd.cpp) ------------------------------------------------------------

// One running element animation (qd_anim.cpp): the widget goes from the
// start rectangle to the end one as t = rate x elapsed runs from 0 to 1.
struct qdAnimation {
    virtual ~qdAnimation() = default;
    float start[4] = {0, 0, 0, 0};   // x, y, w, h at t = 0
    float end[4] = {0, 0, 0, 0};     // at t = 1
    float rate = 0;                  // 1000 / duration in ms
    float elapsed = 0;               // summed frame time, seconds
    int kind = 0;                    // 1 bounce, 2 circular ease-out, else linear
    int flags = 0;                   // QD_ANIM_POSITION, QD_ANIM_SIZE
};
enum : int { QD_ANIM_POSITION = 0x1, QD_ANIM_SIZE = 0x2 };

void qdCreateRegistries();
void qdFreeRegistries();
// widget id -> element; no change when the id is present already.
void qdWndLookupInsert(Ihandle* e, NQWnd* widget);
Ihandle* qdWndLookupFind(uint64_t id);
Ihandle* qdWndLookupFindWnd(NQWnd* widget);
// Erases the widget's entry and stops its element's animation. Null is
// ignored; a widget without an entry is an internal error.
void qdWndLookupErase(NQWnd* widget);
// The running animations (owned records); qdStopAnimation deletes one.
std::map<Ihandle*, qdAnimation*>& qdAnimations();
void qdStopAnimation(Ihandle* e);
// The layer a mapped zbox shows, held as the element: null when none was
// shown, or it is gone or no longer the zbox's child (a layer that is not
// its child is not recorded). The record goes with the zbox.
void qdSetZboxShown(Ihandle* zbox, Ihandle* layer);
Ihandle* qdZboxShown(Ihandle* zbox);
// The number of s_wndlookup entries, and any live element (null when none):
// for tests and diagnostics.
size_t qdWndLookupSize();
Ihandle* qdAnyLiveHandle();

// ---- Scripts and walks: the one rule (qd_post.cpp) ------------------------------------
//
// No script runs while a walk of the toolkit (map, unmap and destroy, layout
// and placement, moves, animation, slides, row arrangement, drawing) holds
// pointers it will use again.
//
// - Every entry into the toolkit holds a QDCallScope (iupdriver.h): the
//   element API (attributes, map, show, popup, hide, focus, append, detach,
//   destroy, refresh, animate) and the routes of the pointer, the keys and
//   the frame (updates, animation tick, drawing). Scopes nest; the
//   outermost one of a level is the toolkit call.
// - A callback whose answer the toolkit does not use (a notification:
//   CARET_CB, MAP_CB, GETFOCUS_CB, KILLFOCUS_CB, ENTERWINDOW_CB,
//   LEAVEWINDOW_CB, TABCHANGE_CB, ANIM_CB, HIDE_CB, ...) is raised with
//   qdNotify (qdwidgets.h). Inside a scope it is posted: a watch on its
//   element and a copy of its arguments wait until the outermost scope
//   ends, then run in the order raised, each skipped when its element is
//   gone. Scripts see the same callbacks with the same arguments, in the
//   same order; only the time moves to the end of the call that raised them.
// - Each posted callback, and each nested modal loop (QDScriptLevel), runs
//   at a new level: a toolkit call it makes is outermost again, and its own
//   notifications run when that call returns.
// - A modal popup's map and show are a toolkit call of their own that ends
//   before its loop starts, at whatever depth the popup was asked for:
//   what they raised (MAP_CB, the focus callbacks, CARET_CB of the layout)
//   runs then, before the loop's first frame, as after IupShowXY; the loop
//   then runs at a new level. A loop never outlives its dialog: the end of
//   every toolkit call, and of every loop, raises the end of the innermost
//   loop whose dialog is hidden or gone (qdEndLoopOfHiddenDialog).
// - A callback whose answer steers the walk (CLOSE_CB, key and button
//   answers, SHOW_CB's IUP_CLOSE, the matrix's value and colour callbacks)
//   runs where it is raised. Waiting notifications run just before it, so
//   order holds: the toolkit looks it up with qdAnswerCallback
//   (qdwidgets.h), which runs them, and only then takes the callback's
//   arguments (item text, a field's text), so none points into what they
//   changed; the Lua binding's stubs call nothing for an element gone by
//   then. The code around it keeps only watched references (QDWatch,
//   CmdTargetWatch). A walk that meets such a callback below its top
//   follows only watches across it.
// - A dialog that a toolkit call shows or hides without being asked to by
//   name (VISIBLE of the dialog or of what holds it, a tab click, the VALUE
//   of tabs or of a zbox, a slide) is a notification too: the show or hide
//   waits until the outermost call returns, so its SHOW_CB, an answer,
//   runs under no caller's pointers.
// - A callback raised for an element being unmapped or destroyed (its
//   focus leaving) is raised before the walk takes its pointers
//   (qdLeaveFocusBefore), never posted past the element's end. Such a
//   callback may destroy what holds the element: that destruction takes
//   the element out of its tree and leaves it to the destruction that
//   began it, which alone frees it.
// - A callback attribute may name any registered function: the toolkit
//   finds every callback through qdCallbackFind (qdcallbackkinds.h) with
//   the kinds it raises it with, and a function of other kinds is no
//   callback there (logged once), never called with arguments it misreads.
// - So a walk never runs a script: it completes, never stops early because
//   something elsewhere changed, and its result is what it would be had no
//   callback run.
// - References a script sets (an owner, a parent, PARENTDIALOG, MENU, a
//   matrix cell's element, a zbox or tabs VALUE) close no cycle and put no
//   element under two parents. Each is checked where it is set (the owner
//   check of CmdTarget::SetOwner, IupAppend and the parent links, a cell,
//   VALUE, MENU at map time) or ended where it is followed (the
//   PARENTDIALOG chain at map time: a name that comes back to a dialog
//   being mapped gives no owner), in time linear in the chain. A refused
//   reference changes nothing: the check comes before any detach, move or
//   map. What the toolkit follows later is held as the element, not by a
//   name that may come to lead elsewhere: a zbox's shown layer, a bar's
//   dialog. A dialog destroys the menu its MENU names only when it is a bar
//   or stands alone: a refused MENU stays refused when the dialog goes.

// Runs fn now outside any scope, else posts it with a watch on e (fn is
// dropped when e is gone by then).
void qdPost(Ihandle* e, std::function<void()> fn);
// True inside a scope of the current level: notifications are posted.
bool qdPosting();

// A new level for the time of a nested modal loop: the loop's events are
// outermost toolkit calls of their own.
class QDScriptLevel {
public:
    QDScriptLevel();
    ~QDScriptLevel();
    QDScriptLevel(const QDScriptLevel&) = delete;
    QDScriptLevel& operator=(const QDScriptLevel&) = delete;
};

// ---- Liveness across callbacks (qd.cpp) ------------------------------------------------
//
// A callback may destroy any element or dialog, the caller's own included,
// and a new element may take the freed address. Code that goes on after a
// callback holds a watch made before it: Alive() turns false when the
// element's destruction ends, StillOn() also when the element left the
// widget it was mapped on at the watch's making, or that widget was deleted.
// Watches live on the stack of the call in progress.
class QDWatch {
public:
    // The widget is e's own (e->handle) unless given.
    explicit QDWatch(Ihandle* e);
    QDWatch(Ihandle* e, NQWnd* widget);
    QDWatch(const QDWatch&) = delete;
    QDWatch& operator=(const QDWatch&) = delete;

    bool Alive() const { return m_element.Alive(); }
    bool StillOn() const;
    // The element while alive, else null.
    Ihandle* Get() const { return m_element.Get(); }

private:
    ObjectWatch<Ihandle> m_element;
    NQWnd* m_widget;
    CmdTargetWatch m_widgetwatch;
};

// Sets the element's widget to null; a dialog passes on to its child, a
// menu to all its children.
void qdClearWidget(Ihandle* e);
// The texture name read from an image element's CACHED_TEXTURE is released.
void qdReleaseImageTexture(Ihandle* image);
// Does nothing: the themes of the desktop toolkit do not apply in game.
void qdLoadTheme(const char* file);

// ---- Mapping (qd.cpp) ---------------------------------------------------------------

// The widget under which the next element maps, and its element.
extern NQWnd* qdCurrentParentWnd;
extern Ihandle* qdCurrentParent;

// Saves the current parent pair and restores it when it goes out of scope.
class QDParentScope {
public:
    QDParentScope();
    ~QDParentScope();
    QDParentScope(const QDParentScope&) = delete;
    QDParentScope& operator=(const QDParentScope&) = delete;
    void Set(NQWnd* widget, Ihandle* element);

private:
    NQWnd* m_wnd;
    Ihandle* m_element;
};

// The built-in type of e (IUP_TYPE_UNKNOWN for another type name).
IupTypeIndex qdTypeIndex(Ihandle* e);

// The common set-up of a new widget-bearing element (not dialogs). Placing
// and showing the widget can raise callbacks: false when one of them took
// the element off the widget (an unmap deletes it), and the caller must not
// touch the widget again.
bool qdSetupWidget(Ihandle* e, NQWnd* widget, int x, int y);
// Maps e and its subtree, choosing its dialog as the parent when no parent
// is current; returns once every element of the subtree is mapped.
void qdMapChosen(Ihandle* e);
// What follows the mapping of a child's subtree (a control list adds the
// child's widget as a row): child, its parent element and parent widget.
typedef void (*QDMapAfterFn)(Ihandle* child, Ihandle* parent, NQWnd* parentwnd);
// Hands a child to the mapping walk in progress: it maps under the parent
// pair and toggle style given once the element being mapped is done; with
// `after`, that function runs instead once the steps added before it are
// done. Children handed over by one element map in the order given. Outside
// a walk it runs at once. With `placed`, the child maps and that function
// runs as soon as the child's own widget is made, before its children map:
// a widget placed before it holds anything moves alone, so rows nested in
// rows are placed in time linear in their depth.
void qdMapLater(Ihandle* child, NQWnd* parentwnd, Ihandle* parent, int togglestyle, QDMapAfterFn after = nullptr,
                QDMapAfterFn placed = nullptr);
// A new menu widget for a menu element, its children numbered.
NQWnd* qdMapMenu(Ihandle* menu);
// Whether a menu lies inside an element other than a dialog (a submenu, a
// box): it is that element's, so a dialog whose MENU names it neither
// makes it its bar nor destroys it with itself.
bool qdMenuHeldElsewhere(Ihandle* menu);
// The screen position of the client area of a widget; 0,0 for null.
void qdGetClientOrigin(NQWnd* widget, int* x, int* y);
// Hands the scroll-bar image attributes and SCROLLBARWIDTH to a widget.
void qdApplyScrollbarImages(Ihandle* e, NQWnd* widget);
// Tri-state read: YES/ON 1, NO/OFF 0 (any case), else -1.
int qdCheck(Ihandle* e, const char* name);
// An own attribute (inheritable names climb the parents); no defaults.
const char* qdOwn(Ihandle* e, const char* name);

// Maps c, unmapped, under its parent when that is a mapped control list:
// c's widget becomes the list's row in c's place among its siblings. False
// (nothing done) when the parent is no mapped control list.
bool qdMapIntoControlList(Ihandle* c);

int IupMap(Ihandle* e);

// ---- Layout (qd_layout.cpp) ---------------------------------------------------------

// Expand bits of Ihandle::expand.
enum : int {
    QD_EXPAND_HSTRONG = 0x40,
    QD_EXPAND_HWEAK = 0x80,
    QD_EXPAND_VSTRONG = 0x20,
    QD_EXPAND_VWEAK = 0x10,
    QD_EXPAND_H = 0xC0,
    QD_EXPAND_V = 0x30,
};

// Bit 0: width given; bit 1: height given. Both outputs start at 0.
int qdGetUserSize(Ihandle* e, int* width, int* height);
// 1 (width) or 2 (height) when the text parsed, else 0.
int qdParseWidth(Ihandle* e, const char* text, int* pixels);
int qdParseHeight(Ihandle* e, const char* text, int* pixels);
int qdFractionWidth(Ihandle* e, int numerator, int denominator);
int qdFractionHeight(Ihandle* e, int numerator, int denominator);
int qdGetDialogBorderWidth(Ihandle* e);
int qdGetDialogBorderHeight(Ihandle* e);
// The pixel size of an image: an image element's own size, else the size
// of the texture file loaded with the flags. False (0x0) when neither is
// there.
bool qdImageSize(const char* image, uint32_t flags, int* width, int* height);
// Runs the three passes; 1 for null, else 0.
int qdRelayout(Ihandle* e);
void qdUpdateWidgets(Ihandle* e);
// Lays e out again and places its widgets. Placing widgets runs scripts:
// false when one of them destroyed e.
bool qdRelayoutWidgets(Ihandle* e);
void IupRefresh(Ihandle* e);
// The UI screen in pixels (the width divided by 3 when the renderer has
// capability 7).
int qdScreenWidth();
int qdScreenHeight();

// ---- Show, popup and forced visibility (qd_show.cpp) ----------------------------------

// Special positions of IupShowXY and IupPopup.
enum : int {
    QD_CENTER = -1,       // also -4
    QD_LEFTTOP = -2,
    QD_RIGHTBOTTOM = -3,
    QD_CENTERPARENT = -4,
    QD_MOUSEPOS = -5,
};
// Replaces the special codes by pixels of the UI screen for a window of
// width x height.
void qdResolvePosition(int* x, int* y, int width, int height);
// Maps e (laying it out again when it was mapped already); a dialog is
// placed, shown and asked SHOW_CB. *alreadyVisible (may be null) tells
// whether the dialog was shown before. 1 for null or a show refused by
// SHOW_CB, else 0.
int qdShowDialogAt(Ihandle* e, int x, int y, bool* alreadyVisible);
// The modal show: 1 (no loop) when the show was refused or the dialog was
// visible already; else the nested loop runs until the dialog hides, and 0.
int qdPopupDialog(Ihandle* e, int x, int y);
// True while a popup's loop waits for the live dialog.
bool qdLoopWaitsFor(Ihandle* dialog);
// Raises the end of the innermost popup loop when its dialog is hidden or
// gone and no end waits for the flag; the end of every toolkit call checks.
void qdEndLoopOfHiddenDialog();

// ---- Element animation (qd_anim.cpp) -------------------------------------------------

// Starts (or restarts in place, keeping the old flags) e's animation from
// start to end (x, y, w, h). A duration of 0 ms or less puts the widget at
// the end at once and raises ANIM_CB.
void qdStartAnimation(Ihandle* e, const float start[4], const float end[4], int kind, float durationMs);

// The expand bits EXPAND gives an element (the natural-size pass's rule);
// the container classes read their own with it.
int qdExpandFromAttribute(Ihandle* e);

// ---- Container classes (qd_sbox.cpp, qd_tabs.cpp, qd_cbox.cpp) ----------------------

// Maps a class element built on a canvas like a plain canvas, with BORDER
// "NO" for the time of the mapping.
void qdMapAsPlainCanvas(Ihandle* e);
// Moves and sizes a class element's own widget to its position and current
// size (the widget walk leaves class elements to themselves). With
// elementsApart the widgets of elements under it stay where they are: the
// walks place each of them afterwards (a class whose INNER the walks lay
// out), and a deep tree is not moved once per level.
void qdPlaceClassWidget(Ihandle* e, bool elementsApart = false);

// ---- Widget-backed classes (qd_progressbar.cpp, qd_joystick.cpp, qd_modelview.cpp) ----
//
// The progress bar, joystick calibrator and model view own one widget each,
// kept in their record from CREATE to DESTROY; mapping only links it.

// Appends the widget to the current parent widget (else the parent
// element's), makes that widget its owner, sets e's widget pointer and
// enters the widget in s_wndlookup.
void qdMapClassWidget(Ihandle* e, Ihandle* parent, NQWnd* widget);
// Takes the widget out of s_wndlookup (when entered for e) and clears e's
// widget pointer when it is this widget; the caller deletes the widget.
void qdReleaseClassWidget(Ihandle* e, NQWnd* widget);
// SETCURRENTSIZE and SETPOSITION of these classes: the size is stored; the
// position is stored and the widget placed at the parent's client origin
// plus (x, y) with the current size.
void qdSetClassCurrentSize(Ihandle* e, int width, int height);
void qdSetClassPosition(Ihandle* e, int x, int y);
// SETNATURALSIZE of the classes whose missing sides take a default size
// (model view 32, joystick calibrator and radar 128 pixels): the user size
// ("RASTERSIZE" or "SIZE") with 0 read as the default; answers 3.
int qdSetClassNaturalSizeOr(Ihandle* e, int fallback);
template <int Fallback>
int qdSetClassNaturalSize(Ihandle* e)
{
    return qdSetClassNaturalSizeOr(e, Fallback);
}
// The widget of such an element, mapped or not; null for other elements.
class NQProgressbar;
class NQSingleObjectView;
NQProgressbar* qdProgressbarWidget(Ihandle* e);
NQWnd* qdJoystickWidget(Ihandle* e);
NQSingleObjectView* qdModelviewWidget(Ihandle* e);

// ---- Fonts, colours and textures (qd_font.cpp) ----------------------------------

// The element's character width and height (from FONT, else the defaults);
// returns the height.
int qdGetCharSize(Ihandle* e, int* width, int* height);
// Measures text with e's font: a zero width becomes the full width; a zero
// height (when asked for) the text's height at that width.
void qdGetTextExtent(Ihandle* e, const char* text, int* width, int* height, int wrap);
void qdSetDefaultFontSize(float size);
// Recomputes the default character metrics from the default font.
void qdUpdateDefaultMetrics();
// FONT: size (relative with a leading + or -) and the face after ':' (null
// when none). False when the text holds no size.
bool qdParseFont(const char* font, float* size, const char** face);

// "%d %d %d %d" to linear RGBA; null or fewer than three numbers: opaque
// black.
void qdParseColor(const char* text, float* rgba);
void qdApplyColor(NQWnd* widget, const char* text);
void qdApplyForeColor(NQWnd* widget, const char* text);
void qdSetColorAlpha(NQWnd* widget, int code, const char* text);
// "%f %f %f %f"; 0 (out untouched) for null or fewer than four numbers.
int qdParseFloat4(const char* text, float* out);
// The texture name of an image element (made once, then cached in
// CACHED_TEXTURE); null for other elements or when no texture can be made.
const char* qdGetImageTexture(Ihandle* image, uint32_t flags);

// The driver's Lua functions of table iup that the binding's function table
// registers: iup.DoDragDrop, iup.CancelDragDrop, iup.RetrievePassword.
int qdLuaDoDragDrop(lua_State* L);
int qdLuaCancelDragDrop(lua_State* L);
int qdLuaRetrievePassword(lua_State* L);
// Store the navigation map's and the model view's Lua functions in the
// current global table (table iup while their libraries open).
void qdNavmapLuaOpen(lua_State* L);
void qdModelviewLuaOpen(lua_State* L);

// Registers the font functions of the driver in the Lua table iup.
void qdfont_open(lua_State* L);

// ---- Drag and drop (qd_dnd.cpp) -----------------------------------------------------
//
// One drag at a time. iup.DoDragDrop(value, source, effects) starts it
// (qdLuaDoDragDrop); while qdDragActive answers non-zero the client hands
// pointer moves to qdDragMouseMove instead of delivering them, and button
// and modifier changes to qdDragMouseButton before delivering them. Flags
// are the mouse-button flags ORed with the keyboard-modifier flags.

struct qdDragState {
    int active;      // 1 while a drag runs
    int value;       // registry reference of the dragged value, -2 for none
    uint64_t source; // widget id (s_wndlookup key) of the source, 0 for none
    uint64_t target; // widget id of the element under the pointer, 0 for none
    int effects;     // allowed effects, a mask of 1, 2, 4 and 8
};
const qdDragState& qdGetDragState();
int qdDragActive();
// The pointer's cursor: the drag starts at its position and shows the drop
// effect on it (images 1 to 4 for the effects 1, 2, 4, 8; 0 when the drag
// ends). Null (the start): the last pointer position, and no cursor change.
class GMouse;
void qdSetDragCursor(GMouse* cursor);
void qdDragMouseMove(uint32_t flags, double x, double y);
// escape: always 0 from the client.
void qdDragMouseButton(lua_State* L, int escape, uint32_t flags, double x, double y);
// The pointer as the client routes it. A running drag takes every move
// (qdDragMouseMove with dragFlags) and sees each button change
// (qdDragMouseButton with dragFlags) before it is delivered. A delivered
// event goes to the mouse-capture holder, else to the window manager,
// after toManager when one is given (the client lets the cursor follow the
// mouse again there). Non-zero when the drag or a widget took it.
int qdPointerMove(uint32_t flags, uint32_t dragFlags, float x, float y, void (*toManager)() = nullptr);
int qdPointerButton(lua_State* L, uint32_t buttons, uint32_t flags, uint32_t dragFlags, float x, float y,
                    void (*toManager)() = nullptr);
// A widget leaves s_wndlookup: a target is forgotten; a source ends the
// drag without callbacks.
void qdDragForgetWidget(uint64_t id);
// Ends a running drag without callbacks (the registries are freed).
void qdDragClose();

// ---- Attribute tables (qd_setattr.cpp, qd_getattr.cpp) ------------------------------
//
// qdSetAttribute and qdGetAttribute (iupdriver.h) walk one table each, one
// row per attribute name. The setter matches names exactly (scripts write
// them in upper case); the getter ignores case. Values a script gets wrong
// (a radio VALUE naming a non-toggle, a zbox VALUE naming a stranger, a
// non-boolean VISIBLE under a shown parent) are logged and ignored.

// The setter proper; a null value means the attribute was removed.
void qdSetAttr(Ihandle* e, const char* name, const char* value);
// 1 for YES or ON, 0 for NO or OFF (any case), -1 for null and other texts.
int qdParseBoolean(const char* value);
// Shows or hides e and its subtree; null means YES.
void qdSetVisible(Ihandle* e, const char* value);
// Adds the children of a control list as the rows of its list box.
void qdListAddControls(Ihandle* e, NQWnd* list);
// BLENDMODE: ADDITIVE, ALPHA, PREMULTIPLIED or NONE (any case) as the
// widget's material flags; other values do nothing.
void qdSetBlendMode(Ihandle* e, const char* value);
// The numbered items of a list's own table: how many, and the widest in
// characters of e's font and (when asked) in pixels.
void qdListItemExtent(Ihandle* e, int* count, int* widest, int* widestPixels);

// ---- Fixed answers of the driver (qd.cpp) -------------------------------------------

// A new 1x1 image with DEPTH "4", whatever the file.
Ihandle* IupLoadImage(const char* file);
int IupSaveImage(Ihandle* image, const char* file, const char* format);  // 0
int IupLoopStep();   // 0: the game loop drives the interface
int IupMainLoop();   // 0
void IupFlush();
int IupHelp(const char* url);  // -1
char* IupMapFont(const char* font);    // null
char* IupUnMapFont(const char* font);  // null
// Plain elements of type "filedlg" and "timer"; no widget is made for them.
Ihandle* IupFileDlg();
Ihandle* IupTimer();
