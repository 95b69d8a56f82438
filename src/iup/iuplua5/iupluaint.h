// Helpers shared by the files of the Lua binding runtime only.
#pragma once

#include <lua.hpp>

#include "iup/iup.h"

// Stores a new class table (field class = name) in the registry under name;
// "invalid class name" when name holds a registry entry that is not a class.
void iupluaNewClassNamed(lua_State* L, const char* name);
// Pushes the class table of name; "invalid class name" unless iupluaNewClass
// made it (any other registry entry, such as a userdata type's metatable, is
// not a class).
void iupluaPushClass(lua_State* L, const char* name);
// Records ref as e's Lua object reference (iup.iupSetTable).
void iuplua_setobject(lua_State* L, Ihandle* e, int ref);
// iup.SetIdle with its argument at n.
void iupluaSetIdle(lua_State* L, int n);

// ---- Userdata attribute values --------------------------------------------------
//
// An attribute set to a full userdata is kept by pointer, and the binding
// holds a registry reference to the userdata for as long as the attribute
// holds that pointer, so the collector cannot free the block under the
// element. The pointer the core keeps is the block's address when the block
// holds a zero byte (every reader that takes the value as text stays inside
// it); otherwise it is the address of a one-byte empty text that the binding
// owns for that hold, and no reader ever sees the block's bytes. A hold is
// released when the binding finds the attribute holds another value, when
// the element is destroyed (iuplua_unrefobject), and when the state closes.

// Sets e's attribute name to the userdata at n as above. The driver's veto
// of a change (a mapped element) leaves the attribute and takes no hold.
void iupluaSetUserdataAttribute(lua_State* L, Ihandle* e, const char* name, int n);
// Releases e's holds whose attribute no longer holds their value; run after
// every attribute write of the binding.
void iupluaReleaseStaleHolds(Ihandle* e);
// Pushes the userdata that value stands for and returns true, or pushes
// nothing and returns false when value is not a held value of L's state.
bool iupluaPushHeldValue(lua_State* L, const void* value);

// Defined with the element core's attributes (ienv.cpp): IupSetAttributes
// that skips every pair whose name `refused` answers non-zero for.
Ihandle* iupSetAttributesExcept(Ihandle* e, const char* text, int (*refused)(const char* name));

// iup.Scanf (a data-entry form from a format text) and iup.GetText
// (status, and the edited text after OK).
int iupluaScanf(lua_State* L);
int iupluaGetText(lua_State* L);
