// Element classes: a named record of twelve methods that the core calls
// instead of the driver's general code for elements of that class. A new
// class starts with defaults that mostly fall back to the driver; the
// dispatch functions below reach an element's class, or the driver for a
// built-in element.
#pragma once

#include <initializer_list>

#include "iup/iup.h"

typedef int (*IcpiSetNaturalSize)(Ihandle* e);
typedef int (*IcpiSetCurrentSize)(Ihandle* e, int width, int height);
typedef int (*IcpiGetSize)(Ihandle* e, int* width, int* height);
typedef void (*IcpiSetPosition)(Ihandle* e, int x, int y);
typedef Ihandle* (*IcpiCreate)(Iclass* ic, void** params);
typedef void (*IcpiDestroy)(Ihandle* e);
typedef int (*IcpiMap)(Ihandle* e, Ihandle* parent);
typedef void (*IcpiUnmap)(Ihandle* e);
typedef void (*IcpiSetAttr)(Ihandle* e, const char* name, const char* value);
typedef char* (*IcpiGetAttr)(Ihandle* e, const char* name);
typedef char* (*IcpiGetDefaultAttr)(Ihandle* e, const char* name);
typedef int (*IcpiPopup)(Ihandle* e, int x, int y);
typedef Ihandle* (*IcpiInner)(Ihandle* e);
typedef Ihandle* (*IcpiPlaced)(Ihandle* e, Ihandle* previous);

// Any method, as stored and handed through iupCpiSetClassMethod.
typedef void (*Imethod)();

struct Iclass {
    char* name;          // owned copy
    const char* format;  // resource-reader parameter format, kept by pointer
    IcpiSetNaturalSize SETNATURALSIZE;
    IcpiSetCurrentSize SETCURRENTSIZE;
    IcpiGetSize GETSIZE;
    IcpiSetPosition SETPOSITION;
    IcpiCreate CREATE;
    IcpiDestroy DESTROY;
    IcpiMap MAP;
    IcpiUnmap UNMAP;
    IcpiSetAttr SETATTR;
    IcpiGetAttr GETATTR;
    IcpiGetDefaultAttr GETDEFAULTATTR;
    IcpiPopup POPUP;
    // Not a method slot: set by a class whose element holds one inner
    // container (tabs, split box, position box). It gives that container,
    // null when a script took it away. The driver's walks then take the
    // inner subtree in their own work lists: the natural-size pass sizes it
    // before the class's SETNATURALSIZE; SETCURRENTSIZE and SETPOSITION
    // leave the size and place they give it in its current size and
    // position fields, and the walk goes on with it from there and then
    // places its widgets (qdUpdateWidgets). The class's methods do not lay
    // the inner out.
    IcpiInner INNER;
    // Optional, with INNER: a class that sizes and places the elements
    // under its inner container itself (the position box) lists them here,
    // the one after `previous` (null: the first; null back: no more). The
    // current-size and position walks then go on with these, one after
    // another, instead of the inner container, each from the size and place
    // the class's methods left in its fields, and place each one's widgets
    // once its subtree has its positions.
    IcpiPlaced PLACED;
};

// Null when the name is taken or the record cannot be made.
Iclass* iupCpiCreateNewClass(const char* name, const char* format);

// A method function as the class record stores it.
template <typename Fn>
Imethod iupCpiMethod(Fn function)
{
    return reinterpret_cast<Imethod>(function);
}
struct IcpiMethodRow {
    const char* name;   // one of the twelve method names
    Imethod function;
};
// A new class with the methods of the table (the others keep their
// defaults); null, with nothing set, when the name is taken.
Iclass* iupCpiCreateClass(const char* name, const char* format, std::initializer_list<IcpiMethodRow> methods);
// 0, or 1 for a method name that is not one of the twelve.
int iupCpiSetClassMethod(Iclass* ic, const char* method, Imethod function);
Imethod iupCpiGetClassMethod(Iclass* ic, const char* method);
Iclass* iupCpiGetClass(const char* name);
const char* iupCpiGetClassName(Iclass* ic);
const char* iupCpiGetClassFormat(Iclass* ic);
void iupCpiDestroyClass(Iclass* ic);
void iupCpiInit();
void iupCpiFinish();

// Dispatch to e's class, or the driver for an element without one.
int iupCpiSetNaturalSize(Ihandle* e);
int iupCpiSetCurrentSize(Ihandle* e, int width, int height);
void iupCpiSetPosition(Ihandle* e, int x, int y);
int iupCpiGetSize(Ihandle* e, int* width, int* height);
Ihandle* iupCpiCreate(Iclass* ic, void** params);
void iupCpiDestroy(Ihandle* e);
int iupCpiMap(Ihandle* e, Ihandle* parent);
void iupCpiUnmap(Ihandle* e);
void iupCpiSetAttr(Ihandle* e, const char* name, const char* value);
char* iupCpiGetAttr(Ihandle* e, const char* name);
char* iupCpiGetDefaultAttr(Ihandle* e, const char* name);
int iupCpiPopup(Ihandle* e, int x, int y);
// The MAP_CB callback's result for e, IUP_DEFAULT when it has none.
int iupCpiCallMapCb(Ihandle* e);

// The defaults a new class starts with.
int iupCpiDefaultSetNaturalSize(Ihandle* e);
int iupCpiDefaultSetCurrentSize(Ihandle* e, int width, int height);
int iupCpiDefaultGetSize(Ihandle* e, int* width, int* height);
void iupCpiDefaultSetPosition(Ihandle* e, int x, int y);
Ihandle* iupCpiDefaultCreate(Iclass* ic, void** params);
void iupCpiDefaultDestroy(Ihandle* e);
int iupCpiDefaultMap(Ihandle* e, Ihandle* parent);
void iupCpiDefaultUnmap(Ihandle* e);
void iupCpiDefaultSetAttr(Ihandle* e, const char* name, const char* value);
char* iupCpiDefaultGetAttr(Ihandle* e, const char* name);
char* iupCpiDefaultGetDefaultAttr(Ihandle* e, const char* name);

// The resource reader's control names (lower-cased class names).
void iupLexControlsInit();
void iupLexControlsFinish();
void iupLexRegisterControl(const char* name, Iclass* ic);
// The class registered as a control under name (any case), null when none.
Iclass* iupLexGetControl(const char* name);
