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

// Widgets.
int qdMapElement(Ihandle* e);
int qdMapWithParent(Ihandle* e, Ihandle* parent);
void qdDestroy(Ihandle* e);
void qdDetachButton(Ihandle* e);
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

// The driver's idle registration (the game loop drives the interface).
void IupSetIdle(Icallback function);

// Creates the core's tables in start-up order; IupClose releases them.
void IupOpen();
void IupClose();
