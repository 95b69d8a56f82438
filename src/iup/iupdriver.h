// The in-game UI driver's hooks that the element core calls. The driver
// library implements them (and IupOpen / IupClose, which create and release
// the core's tables); the core only declares them.
#pragma once

#include "iup/iup.h"

// The set of live elements: every allocated element is a member until the
// last step of its destruction.
void qdRegisterHandle(Ihandle* e);
void qdUnregisterHandle(Ihandle* e);
int qdIsValidHandle(Ihandle* e);

// Toolkit calls (qd.h holds the rule they keep): every entry into the
// toolkit holds a QDCallScope; notifications raised inside one wait until
// the outermost scope of the level ends. qdRunPosted runs what waits now,
// at a point where a script may run anyway (before a callback whose answer
// is needed, so that scripts see callbacks in the order they were raised).
class QDCallScope {
public:
    QDCallScope();
    ~QDCallScope();
    QDCallScope(const QDCallScope&) = delete;
    QDCallScope& operator=(const QDCallScope&) = delete;
};
void qdRunPosted();
// Before e's subtree is unmapped or destroyed: a focus held in a dialog
// of it leaves now, so KILLFOCUS_CB reaches the script while the element
// exists (the script may destroy anything, e included); true when it left.
// Once the subtree is gone, qdFocusActiveWindow gives a focus nobody holds
// to the active window, as the window manager does when the focused window
// goes.
bool qdLeaveFocusBefore(Ihandle* e);
void qdFocusActiveWindow();

// A dialog's menu bar is linked to it by its parent field alone: the
// dialog's destruction cuts that link of the bar it mapped, whatever its
// MENU names by then.
void qdForgetMenuBar(Ihandle* dialog);

// Widgets.
int qdMapElement(Ihandle* e);
int qdMapWithParent(Ihandle* e, Ihandle* parent);
void qdDestroy(Ihandle* e);
void qdDetachButton(Ihandle* e);
// Before e leaves its parent: a control list parent drops e's row.
void qdDetachListRow(Ihandle* e);
void qdUnmapTree(Ihandle* e);

// Attributes and globals.
void qdSetAttribute(Ihandle* e, const char* name, const char* value);
char* qdGetAttribute(Ihandle* e, const char* name);
char* qdGetDefaultAttribute(Ihandle* e, const char* name);
int qdAttributeChangeAllowed(Ihandle* e, const char* name);
char* qdGetGlobal(const char* name);

// Layout of elements without a class.
int qdGetSize(Ihandle* e, int* width, int* height);
int qdSetNaturalSize(Ihandle* e);
int qdSetCurrentSize(Ihandle* e, int width, int height);
void qdSetPosition(Ihandle* e, int x, int y);

// Keyboard focus. IupSetFocus gives it to e's widget and returns the
// element that had it; an element that cannot take it passes it on to the
// next field (IupNextField) and gives null, as do null and unmapped e.
Ihandle* IupSetFocus(Ihandle* e);
Ihandle* IupGetFocus();

// Mouse capture and command owners.
Ihandle* IupGetCapture();
// e's widget takes the capture; null or unmapped e releases it. Returns
// the element that held it.
Ihandle* IupSetCapture(Ihandle* e);
void IupReleaseCapture(Ihandle* e);
// b's widget becomes the command owner of a's widget (both mapped).
void IupSetOwner(Ihandle* a, Ihandle* b);

// Show, hide and modal popup. Each returns 1 for null or a refused
// element, else 0. IupPopup shows a dialog modally and returns when it is
// hidden (the game's nested frame loop runs meanwhile) or the game quits.
int IupShow(Ihandle* e);
int IupShowXY(Ihandle* e, int x, int y);
int IupHide(Ihandle* e);
int IupPopup(Ihandle* e, int x, int y);
// A modal message box with one label per line and an "Ok" button.
void IupMessage(const char* title, const char* text);

// The game's nested frame loop for modal popups: run returns when end was
// called (a modal dialog hid) or the game quits. The client installs its
// own; tests install a scripted one. Without one a popup returns at once.
typedef void (*qdModalLoopFn)();
void qdSetModalLoop(qdModalLoopFn run, qdModalLoopFn end);
// Runs the installed loop (nothing without one); ends it from inside.
void qdRunModalLoop();
void qdEndModalLoop();

// Element animation: a rectangle component of -2147483647 keeps the
// widget's current value; duration in milliseconds.
enum { QD_ANIM_KEEP = -2147483647 };
void qdAnimate(Ihandle* e, int x0, int y0, int w0, int h0, int x1, int y1, int w1, int h1, int duration, int kind);
// Advances every running animation by the frame time (seconds); the game
// frame calls it once per frame. A finished animation raises ANIM_CB(e, 1).
void qdAnimationTick(float dt);
// Moves e's top-level window so e lies between top and bottom; the end call
// moves it back. 1 for null or unmapped e, else 0.
int qdForceControlVisible(Ihandle* e, int top, int bottom);
int qdEndForceControlVisible(Ihandle* e);

// The game's element classes and their constructors (null when the class
// is not registered).
void IupMatrixOpen();
void IupTreeOpen();
void IupTabsOpen();
void IupSboxOpen();
void IupCboxOpen();
void IupNavmapOpen();
void IupProgressbarOpen();
void IupJoystickOpen();
void IupModelviewOpen();
Ihandle* IupMatrix(const char* action);
Ihandle* IupSbox(Ihandle* child);
Ihandle* IupTabs(Ihandle** children);
Ihandle* IupCbox(Ihandle** children);
// The same from a null-terminated argument list.
Ihandle* IupCboxArgs(Ihandle* first, ...);
Ihandle* IupTree();
Ihandle* IupNavmap();
Ihandle* IupProgressbar();
Ihandle* IupJoystick();
Ihandle* IupModelview();

// Matrix cells: the attribute "%s%d:%d" (name, line, column); setting writes
// "*" for a line or column of -1 and goes to the class setter only.
char* IupMatGetAttribute(Ihandle* e, const char* name, int line, int column);
void IupMatSetAttribute(Ihandle* e, const char* name, int line, int column, const char* value);
// The same names: stored in the element's table; read as numbers; a value
// formatted into one static buffer, then stored. A name that does not fit
// the 56-byte (setting) or 64-byte (reading) buffer is logged and ignored.
void IupMatStoreAttribute(Ihandle* e, const char* name, int line, int column, const char* value);
int IupMatGetInt(Ihandle* e, const char* name, int line, int column);
float IupMatGetFloat(Ihandle* e, const char* name, int line, int column);
void IupMatSetfAttribute(Ihandle* e, const char* name, int line, int column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Tree nodes: the attribute "%s%d" (name, node), node -1 the selected one;
// user ids per node (0 none; a bad node reads 0 and is not set).
char* IupTreeGetAttribute(Ihandle* e, const char* name, int node);
int IupTreeGetInt(Ihandle* e, const char* name, int node);
float IupTreeGetFloat(Ihandle* e, const char* name, int node);
void IupTreeSetAttribute(Ihandle* e, const char* name, int node, const char* value);
void IupTreeStoreAttribute(Ihandle* e, const char* name, int node, const char* value);
// The value is formatted into one static buffer (1023 characters kept).
void IupTreeSetfAttribute(Ihandle* e, const char* name, int node, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int IupTreeSetUserId(Ihandle* e, int node, int id);
int IupTreeGetUserId(Ihandle* e, int node);
// The lowest node whose id equals id, -1 when none.
int IupTreeGetId(Ihandle* e, int id);

// The driver's idle registration (the game loop drives the interface).
void IupSetIdle(Icallback function);

// Creates the core's tables in start-up order; IupClose releases them.
void IupOpen();
void IupClose();
