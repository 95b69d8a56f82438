// The user-interface element core: elements (Ihandle) and their tree, string
// attributes with inheritance and globals, the callback and name registries
// and the key table. Element classes are in icpi.h, the hash table in
// itable.h, and the hooks the core calls in the in-game UI driver in
// iupdriver.h.
//
// Ownership: the core allocates and frees every Ihandle. Texts handed to the
// Set operations stay owned by the caller (the core keeps the pointer); the
// Store operations keep a copy, and the core frees only what it copied.
//
// Everything runs on the game thread; the tables are plain global state,
// created by the driver's IupOpen and released by IupClose.
//
// Programming errors (null names where a name is required, a child given with
// the wrong parent) are fatal assertions with the core's source path; ordinary
// failures return null or a status number.
#pragma once

#include <cstddef>
#include <cstdint>

struct Itable;
struct Iclass;

// Results of element callbacks.
enum { IUP_IGNORE = -1, IUP_DEFAULT = -2, IUP_CLOSE = -3, IUP_CONTINUE = -4 };

struct Ihandle {
    int32_t serial;      // -1 at creation; nothing else uses it
    const char* type;    // one of iupTypeNames, compared by pointer
    Itable* env;         // the element's own attributes
    Iclass* iclass;      // null for built-in types
    void* handle;        // the driver's widget; non-null exactly while mapped
    int32_t expand;      // layout expand bits: 0x40|0x80 horizontal, 0x10|0x20 vertical
    int32_t posx, posy;
    int32_t naturalwidth, naturalheight;
    int32_t currentwidth, currentheight;
    void* data;          // image: owned pixel indices; keyaction: the key table
    Ihandle* brother;
    Ihandle* firstchild;
    Ihandle* parent;
    Ihandle* lastchild;  // last of the children, so appending needs no walk
};

// A native callback as registered by name. Stubs with more parameters are
// registered through a cast with their kinds (qdSetFunction) and called
// through a type of the same kinds by the driver (qdCallbackFind).
typedef int (*Icallback)(Ihandle*);

// ---- Element types ------------------------------------------------------

enum IupTypeIndex {
    IUP_TYPE_UNKNOWN, IUP_TYPE_COLOR, IUP_TYPE_IMAGE, IUP_TYPE_BUTTON, IUP_TYPE_CANVAS, IUP_TYPE_DIALOG,
    IUP_TYPE_FILL, IUP_TYPE_FRAME, IUP_TYPE_HBOX, IUP_TYPE_ITEM, IUP_TYPE_SEPARATOR, IUP_TYPE_SUBMENU,
    IUP_TYPE_KEYACTION, IUP_TYPE_LABEL, IUP_TYPE_LIST, IUP_TYPE_MENU, IUP_TYPE_RADIO, IUP_TYPE_TEXT,
    IUP_TYPE_TOGGLE, IUP_TYPE_VBOX, IUP_TYPE_ZBOX, IUP_TYPE_MULTILINE, IUP_TYPE_USER, IUP_TYPE_CONTROL,
    IUP_TYPE_COUNT
};
extern const char* const iupTypeNames[IUP_TYPE_COUNT];

// True when e's type is the built-in type of that index (null e: false).
bool iupIsType(const Ihandle* e, IupTypeIndex type);

const char* IupVersion();      // "2.4.0"
const char* IupVersionDate();  // "2005/09/26"
int IupVersionNumber();        // 204000

// ---- Construction -------------------------------------------------------

// Each returns the new element, null only when the record cannot be made.
// Lists of children end with a null.
Ihandle* IupColor(unsigned r, unsigned g, unsigned b);
Ihandle* IupImage(unsigned width, unsigned height, const unsigned char* pixels);
Ihandle* IupButton(const char* title, const char* action);
Ihandle* IupCanvas(const char* action);
Ihandle* IupDialog(Ihandle* child);
Ihandle* IupFill();
Ihandle* IupFrame(Ihandle* child);
Ihandle* IupUser();
Ihandle* IupHbox(Ihandle* first, ...);
Ihandle* IupHboxv(Ihandle** children);
Ihandle* IupItem(const char* title, const char* action);
Ihandle* IupSubmenu(const char* title, Ihandle* menu);
Ihandle* IupKeyAction(void* keys);
Ihandle* IupLabel(const char* title);
Ihandle* IupList(const char* action);
Ihandle* IupMenu(Ihandle* first, ...);
Ihandle* IupMenuv(Ihandle** items);
Ihandle* IupRadio(Ihandle* child);
Ihandle* IupText(const char* action);
Ihandle* IupMultiLine(const char* action);
Ihandle* IupToggle(const char* title, const char* action);
Ihandle* IupSeparator();
Ihandle* IupVbox(Ihandle* first, ...);
Ihandle* IupVboxv(Ihandle** children);
Ihandle* IupZbox(Ihandle* first, ...);
Ihandle* IupZboxv(Ihandle** children);

// Turn an element already holding its children into a box or menu (the
// resource reader's use; ALIGNMENT is not set).
Ihandle* iupSetTypeHbox(Ihandle* e);
Ihandle* iupSetTypeVbox(Ihandle* e);
Ihandle* iupSetTypeZbox(Ihandle* e);
Ihandle* iupSetTypeMenu(Ihandle* e);

// Builds an element by built-in type or class name (case of A-Z ignored);
// params is a null-terminated array or null. Null for an unknown name. A
// null name or one of 29 or more characters is a programming error.
Ihandle* IupCreatev(const char* name, void** params);
Ihandle* IupCreate(const char* name);
Ihandle* IupCreatep(const char* name, void* first, ...);

// Destroys e, its descendants, their widgets, names and attributes.
void IupDestroy(Ihandle* e);
// True while a running IupDestroy has begun destroying e.
bool iupIsBeingDestroyed(const Ihandle* e);

// Reads an LED resource file (a relative name inside the data directory,
// through the resource-file layer) and builds its elements, naming them in
// the name registry. Null on success, else the message of the first error,
// "led(<file>): bad input at line <n> - <detail>\n", in a buffer of the
// reader reused by the next load. Elements built before an error stay.
char* IupLoad(const char* filename);

// ---- Tree ---------------------------------------------------------------

// Appends child as parent's last child and returns parent; null (nothing
// changed) when either is null or child already has a parent.
Ihandle* IupAppend(Ihandle* parent, Ihandle* child);
// Unlinks e from its parent; e stays as a root with its subtree, unmapped.
void IupDetach(Ihandle* e);
// IupDetach, leaving the subtree's widgets to the caller when unmap is 0
// (destruction skips the walk where an ancestor's detach unmapped them).
void iupDetach(Ihandle* e, int unmap);
// Sets e's parent field alone (e is not entered among parent's children),
// as the driver links an element mapped without a parent; refused (logged,
// 0) when parent is e or below it, which would close a loop. A null
// parent leaves e a root.
int iupLinkParent(Ihandle* e, Ihandle* parent);
// True when e is root or lies under it (parent fields followed up).
bool iupIsWithin(const Ihandle* e, const Ihandle* root);
// Clears e's parent field when it names parent and e is none of parent's
// children (a dialog's menu bar, linked by that field alone).
void iupUnlinkParent(Ihandle* e, Ihandle* parent);
// Forgets that e was ever linked to as a parent (e is being freed).
void iupForgetLinkParent(const Ihandle* e);
Ihandle* IupGetParent(Ihandle* e);
Ihandle* IupGetBrother(Ihandle* e);
Ihandle* iupFirstChild(Ihandle* e);
// child null: parent's first child; else child's brother. A child of
// another parent is a programming error.
Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* child);
// The dialog containing e; for a menu tree the dialog whose MENU names it.
Ihandle* IupGetDialog(Ihandle* e);
// First descendant d of e (depth first, e excluded) with predicate(e, d).
Ihandle* iupTreeFind(Ihandle* e, int (*predicate)(Ihandle*, Ihandle*));
// The class name, else the type name. Null e is a programming error.
const char* IupGetType(Ihandle* e);
// The nearest radio ancestor of a toggle; a non-toggle is a programming error.
Ihandle* iupGetRadio(Ihandle* toggle);

// ---- Focus order --------------------------------------------------------

// 1 when e can take the focus: a mapped button, canvas, list, text,
// multiline, toggle or matrix whose ACTIVE and VISIBLE are not NO/OFF.
int iupIsFocusable(Ihandle* e);
// The first field of e's subtree, e included, in focus order; null if none.
Ihandle* iupFindFocusable(Ihandle* e);
// The field after (before) e in its dialog's focus order, wrapping around;
// it gets the focus (IupSetFocus). Null, focus unchanged, when there is
// none or e is null (IupPreviousField: when e is not in the cycle).
Ihandle* IupNextField(Ihandle* e);
Ihandle* IupPreviousField(Ihandle* e);

// Layout fields written by the driver.
void iupSetPosX(Ihandle* e, int x);
void iupSetPosY(Ihandle* e, int y);
int iupGetPosX(Ihandle* e);
int iupGetPosY(Ihandle* e);
void iupSetNaturalWidth(Ihandle* e, int w);
void iupSetNaturalHeight(Ihandle* e, int h);
int iupGetNaturalWidth(Ihandle* e);
int iupGetNaturalHeight(Ihandle* e);
void iupSetCurrentWidth(Ihandle* e, int w);
void iupSetCurrentHeight(Ihandle* e, int h);
int iupGetCurrentWidth(Ihandle* e);
int iupGetCurrentHeight(Ihandle* e);
void* iupGetNativeHandle(Ihandle* e);
void iupSetNativeHandle(Ihandle* e, void* handle);
void* iupGetImageData(Ihandle* e);

// ---- Dialog list (newest first, one shared cursor) ------------------------

void iupDlgListInsert(Ihandle* dialog);
void iupDlgListRemove(Ihandle* dialog);
Ihandle* iupDlgListFirst();
Ihandle* iupDlgListNext();
Ihandle* iupDlgListTake();

// ---- Attributes -----------------------------------------------------------

// The class (or driver) first, then e's own table, then for FONT and VISIBLE
// the ancestors' tables, then the class (or driver) default.
char* IupGetAttribute(Ihandle* e, const char* name);
char* iupGetEnv(Ihandle* e, const char* name);
char* iupGetOwnEnv(Ihandle* e, const char* name);
int iupGetEnvInt(Ihandle* e, const char* name);

// A walk over a whole tree asks each element for FONT or VISIBLE, and an
// element without its own climbs its ancestors: over a deep chain that is
// one climb per level. While an IupInheritedScope lives (scopes nest), each
// long climb notes its answer on every element it passed, and later climbs
// stop at the first noted element, so the walk climbs each level about
// once. The answers are those of the plain climb.
struct IupInheritedScope {
    IupInheritedScope();
    ~IupInheritedScope();
    IupInheritedScope(const IupInheritedScope&) = delete;
    IupInheritedScope& operator=(const IupInheritedScope&) = delete;
};
// Called whenever e gets another parent, loses its parent or is freed: the
// noted answers that climbed through e are dropped.
void iupEnvForget(Ihandle* e);

// Kept by pointer / copied; null removes. A mapped element's change may be
// vetoed by the driver. The class or driver is notified.
void IupSetAttribute(Ihandle* e, const char* name, const char* value);
void IupStoreAttribute(Ihandle* e, const char* name, const char* value);
// Formats the value (bounded, any length) and stores a copy.
void IupSetfAttribute(Ihandle* e, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The element's own table only: no veto, no notification.
void iupSetEnv(Ihandle* e, const char* name, const char* value);
void iupStoreEnv(Ihandle* e, const char* name, const char* value);
// Parses name=value pairs separated by commas and stores each; returns e.
Ihandle* IupSetAttributes(Ihandle* e, const char* text);

int IupGetInt(Ihandle* e, const char* name);
float IupGetFloat(Ihandle* e, const char* name);
int IupGetSecondInt(Ihandle* e, const char* name);
// 1 YES/ON, 0 NO/OFF (any case), -1 otherwise.
int iupCheck(Ihandle* e, const char* name);
int IupGetRGB(Ihandle* e, const char* name, unsigned* r, unsigned* g, unsigned* b);
// "r g b", or the name of a color element. 1 on success.
int iupGetColor(const char* text, unsigned* r, unsigned* g, unsigned* b);
int iupTableGetWidth(Itable* table);
int iupTableGetHeight(Itable* table);

// Every own attribute as name="value" joined by commas, in a buffer of the
// core reused by the next call; null for null e.
char* IupGetAttributes(Ihandle* e);
int iupIsPointerAttribute(const char* name);
int iupIsInheritable(const char* name);
int iupStrCmpNoCase(const char* a, const char* b);

void IupSetGlobal(const char* name, const char* value);
void IupStoreGlobal(const char* name, const char* value);
// The driver's computed globals first, then the global table.
char* IupGetGlobal(const char* name);
void IupSetLanguage(const char* language);
char* IupGetLanguage();

void iupGlobalEnvInit();
void iupGlobalEnvFinish();

// ---- Callback registry ----------------------------------------------------

// Returns the function registered before; null removes the name. The
// function is registered without kinds (iupSetFunctionKinds).
Icallback IupSetFunction(const char* name, Icallback function);
// The same with the kinds the function takes, as qdCallbackSignature spells
// them ("n(ns)"); kinds is kept by pointer (a static text), null for none.
// C code registers through qdSetFunction (qdcallbackkinds.h).
Icallback iupSetFunctionKinds(const char* name, Icallback function, const char* kinds);
// The function of name, else (except for "iup-idle") the "iup-default" one.
Icallback IupGetFunction(const char* name);
// IupGetFunction for a caller that calls the function with these kinds:
// null when the function found was registered with other kinds, logged once
// per callback attribute, function and kinds. A function registered
// without kinds is returned as it is. The driver asks through
// qdCallbackFind (qdcallbackkinds.h).
Icallback iupGetFunctionChecked(const char* name, const char* kinds, const char* attribute);
// Every registered name with its kinds (null when registered without).
// function must not register or remove names.
void iupFuncForEach(void (*function)(const char* name, const char* kinds, void* data), void* data);
const char* iupGetLastFunctionName();
void iupFuncInit();
void iupFuncFinish();

// ---- Names ------------------------------------------------------------------

// Returns the element registered under name before; null unregisters name.
Ihandle* IupSetHandle(const char* name, Ihandle* e);
Ihandle* IupGetHandle(const char* name);
// The name registered last for e, null when none.
char* IupGetName(Ihandle* e);
int IupGetAllNames(char** names, int n);
int IupGetAllDialogs(char** names, int n);
// Removes every name that refers to e (used when e is destroyed).
void iupNamesUnregister(Ihandle* e);
void iupNamesInit();
void iupNamesFinish();

// ---- Keys -------------------------------------------------------------------

void iupKeyForEach(void (*function)(const char* name, int code, void* data), void* data);
int iupKeyNameToCode(const char* name);
const char* iupKeyCodeToName(int code);

// ---- Predefined dialogs ----------------------------------------------------
//
// Modal dialogs built from core elements: each builds its tree, pops it up
// with the driver's IupPopup, reads the outcome, destroys it and returns.
// Button labels follow the language: "OK"/"Cancel" for "ENGLISH", else
// "Confirma"/"Cancela". Outcome attributes on the dialog: STATUS ("1" OK,
// "-1" Cancel, absent otherwise: 0), _LIST_NUMBER, _BUTTON_NUMBER.

// Formats into a 32767-byte buffer (longer texts are cut) and calls
// IupMessage.
void IupMessagef(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The number (1 to 3) of the button pressed; 0 when button1 is null, the
// message cannot be copied, or the dialog closed another way. button2 and
// button3 may be null.
int IupAlarm(const char* title, const char* message, const char* button1, const char* button2,
             const char* button3);
// type 1: single selection; the item chosen counted from 0, -1 on Cancel.
// type 2: multiple selection; marks (one int per item, may be null) go in
// and come back. Otherwise the STATUS. count is cut to 0..999.
int IupListDialog(int type, const char* title, int count, const char* const* items, int selected, int columns,
                  int lines, int* marks);
// A form of count labelled text fields. On return every values[i] is a new
// copy of the field's text (null when it has none) that the caller frees
// with free(); the old pointers stay the caller's. The STATUS, or -2 when
// count is below 1, an array is null or the fields cannot be allocated.
int iupDataEntry(int count, const int* maxchars, const int* visiblechars, const char* title,
                 const char* const* labels, char** values);
// A text editor box showing text. On OK (result 1) *edited receives a new
// copy of the edited text (free with free()); otherwise it is left alone.
// edited may be null. Returns the STATUS.
int IupGetText(const char* title, const char* text, char** edited);
// The file chooser over the path in file (a buffer of size bytes): -3 for a
// null or empty buffer, -2 when no file dialog can be made, else the STATUS.
// A chosen path is copied back only when it fits the buffer.
int IupGetFile(char* file, size_t size);

// The dialogs' shared callbacks (registered by name by each dialog).
int iupDlgOkCb(Ihandle* button);
int iupDlgCancelCb(Ihandle* button);
int iupAlarmButtonCb(Ihandle* button);
// A list ACTION: a selection records item - 1 as the dialog's _LIST_NUMBER;
// the same item selected again within 499 clock ticks closes the dialog.
int iupListDialogCb(Ihandle* list, char* text, int item, int state);
// The clock of that double-selection memory: the standard clock when null
// (tests give their own).
void iupListDialogSetClock(long (*clock)());

// ---- Start-up pieces the driver's IupOpen / IupClose call -------------------

void iupNopInit();
void iupNopFinish();
