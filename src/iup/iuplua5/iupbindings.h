// The element libraries of the Lua binding: for each element kind a
// constructor stored in table iup (iup.Button ...), one callback stub per
// callback the kind raises, registered under "<stem>_<callback>", and a Lua
// half "lua/iup/<stem>.lua" that builds the script-level element on the
// constructor.
//
// The libraries, their stubs and the registration arrays are generated at
// build time from iupbindings.tbl (tools/gen_iupbindings); the constructors
// and the common open road are in iupbindings.cpp.
//
// A stub finds its Lua state in the element's "lua5_state_context"; an
// element that has none (made by the core directly, or by the resource
// reader) gets the default result without any Lua call: IUP_DEFAULT, or
// null text for the matrix's value_cb.
#pragma once

#include <lua.hpp>

#include "iup/iup.h"

// One registered stub. params and luaArgs are kind letters (n d f s h v)
// in parameter order and in the order they are pushed to Lua; result is
// 'n' for an int result and 's' for text. kinds is the signature the
// function is registered with, taken from its type (qdCallbackSignature:
// "n(ndd)", a registry reference being an int).
struct IupLuaStub {
    const char* name;      // "button_dragover_cb"
    const char* luaName;   // "dragover_cb"
    Icallback function;    // called through a cast to its real signature
    const char* kinds;
    const char* params;
    const char* luaArgs;
    char result;
};

struct IupLuaLibrary {
    const char* stem;             // "button": also names the Lua half
    const char* constructorName;  // "Button": the field of table iup
    lua_CFunction constructor;
    char openedBy;                // 'R' iuplua_open, 'S' the client's start-up
    const IupLuaStub* stubs;
    int stubCount;
    void (*extras)(lua_State* L); // null when none
};

// Every library: the R group then the S group, each in opening order.
extern const IupLuaLibrary iupluaLibraries[];
extern const int iupluaLibraryCount;

// Opens one library: with iup as the global table, stores the constructor,
// registers the stubs, runs the extras and the Lua half; the global table
// is restored whatever the Lua half does.
void iuplua_openlibrary(lua_State* L, const IupLuaLibrary& library);
// The libraries of the core's element types (run by iuplua_open), and those
// of the game's element classes (run after the classes are registered).
void iuplua_openelementlibraries(lua_State* L);
void iuplua_opengamelibraries(lua_State* L);

// The text road of a stub whose result is text: the call as
// iuplua_callbackend, then the result as text (a string, a number's text,
// else null). The text stays valid until the next call of this function.
const char* iuplua_callbackendtext(lua_State* L, int argumentCount);

// The open function of each library (iupbuttonlua_open ...).
#define IUPLUA_LIBRARY(stem) void iup##stem##lua_open(lua_State* L);
IUPLUA_LIBRARY(alarm) IUPLUA_LIBRARY(button) IUPLUA_LIBRARY(canvas) IUPLUA_LIBRARY(dialog)
IUPLUA_LIBRARY(fill) IUPLUA_LIBRARY(frame) IUPLUA_LIBRARY(filedlg) IUPLUA_LIBRARY(hbox)
IUPLUA_LIBRARY(item) IUPLUA_LIBRARY(image) IUPLUA_LIBRARY(label) IUPLUA_LIBRARY(list)
IUPLUA_LIBRARY(listdialog) IUPLUA_LIBRARY(menu) IUPLUA_LIBRARY(multiline) IUPLUA_LIBRARY(radio)
IUPLUA_LIBRARY(separator) IUPLUA_LIBRARY(submenu) IUPLUA_LIBRARY(text) IUPLUA_LIBRARY(toggle)
IUPLUA_LIBRARY(vbox) IUPLUA_LIBRARY(zbox) IUPLUA_LIBRARY(timer) IUPLUA_LIBRARY(tree)
IUPLUA_LIBRARY(navmap) IUPLUA_LIBRARY(progressbar) IUPLUA_LIBRARY(modelview) IUPLUA_LIBRARY(radar)
IUPLUA_LIBRARY(joystick) IUPLUA_LIBRARY(matrix) IUPLUA_LIBRARY(sbox) IUPLUA_LIBRARY(cbox)
IUPLUA_LIBRARY(tabs)
#undef IUPLUA_LIBRARY

// The constructors (iup.Button ...), one per library.
#define IUPLUA_CONSTRUCTOR(stem) int iuplua_new_##stem(lua_State* L);
IUPLUA_CONSTRUCTOR(alarm) IUPLUA_CONSTRUCTOR(button) IUPLUA_CONSTRUCTOR(canvas) IUPLUA_CONSTRUCTOR(dialog)
IUPLUA_CONSTRUCTOR(fill) IUPLUA_CONSTRUCTOR(frame) IUPLUA_CONSTRUCTOR(filedlg) IUPLUA_CONSTRUCTOR(hbox)
IUPLUA_CONSTRUCTOR(item) IUPLUA_CONSTRUCTOR(image) IUPLUA_CONSTRUCTOR(label) IUPLUA_CONSTRUCTOR(list)
IUPLUA_CONSTRUCTOR(listdialog) IUPLUA_CONSTRUCTOR(menu) IUPLUA_CONSTRUCTOR(multiline) IUPLUA_CONSTRUCTOR(radio)
IUPLUA_CONSTRUCTOR(separator) IUPLUA_CONSTRUCTOR(submenu) IUPLUA_CONSTRUCTOR(text) IUPLUA_CONSTRUCTOR(toggle)
IUPLUA_CONSTRUCTOR(vbox) IUPLUA_CONSTRUCTOR(zbox) IUPLUA_CONSTRUCTOR(timer) IUPLUA_CONSTRUCTOR(tree)
IUPLUA_CONSTRUCTOR(navmap) IUPLUA_CONSTRUCTOR(progressbar) IUPLUA_CONSTRUCTOR(modelview) IUPLUA_CONSTRUCTOR(radar)
IUPLUA_CONSTRUCTOR(joystick) IUPLUA_CONSTRUCTOR(matrix) IUPLUA_CONSTRUCTOR(sbox) IUPLUA_CONSTRUCTOR(cbox)
IUPLUA_CONSTRUCTOR(tabs)
#undef IUPLUA_CONSTRUCTOR
