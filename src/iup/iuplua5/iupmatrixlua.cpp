// The matrix library's own functions of table iup: single cells and cell
// attributes, and the colour callbacks that hand four components back to
// the driver, and the value callback that hands back a cell's text.
//
// A cell attribute is named "<name><line>:<column>"; when setting, a line or
// column of -1 is written "*" (every line, every column). The driver forms
// that name in a fixed buffer (64 bytes when reading, 56 when setting), so a
// name that would not fit is refused with a Lua argument error before the
// driver sees it.
#include <climits>
#include <cstdio>
#include <string>

#include "iup/iupdriver.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qdcallbackkinds.h"

namespace {

constexpr int kGetNameBuffer = 64;
constexpr int kSetNameBuffer = 56;
// Stack slots a stub needs for the handler, its error handler and arguments;
// the driver may call from outside any Lua call, where none are promised.
constexpr int kStubSlots = 8;

// Argument n as an int: the number truncated toward zero into the int range.
// The same errors as luaL_checkinteger, without its undefined conversion of
// numbers out of range.
int CheckInt(lua_State* L, int n)
{
    return iuplua_toint(luaL_checknumber(L, n));
}

// Raises an argument error for `name` (argument n) when the cell attribute
// the driver forms from it would not fit its buffer of `size` bytes.
void CheckNameFits(lua_State* L, int n, const char* name, int line, int column, bool setting, int size)
{
    char l[16] = "*", c[16] = "*";
    if (!setting || line != -1)
        snprintf(l, sizeof l, "%d", line);
    if (!setting || column != -1)
        snprintf(c, sizeof c, "%d", column);
    int length = snprintf(nullptr, 0, "%s%s:%s", name, l, c);
    if (length < 0 || length >= size)
        luaL_argerror(L, n, "name too long for a matrix cell attribute");
}

// iup.MatrixGetCell (handle, line, column) -> text or nil.
int MatrixGetCell(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int line = CheckInt(L, 2);
    int column = CheckInt(L, 3);
    iuplua_pushstringornil(L, IupMatGetAttribute(e, "", line, column));
    return 1;
}

// iup.MatrixSetCell (handle, line, column, text).
int MatrixSetCell(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int line = CheckInt(L, 2);
    int column = CheckInt(L, 3);
    const char* text = luaL_checklstring(L, 4, nullptr);
    IupMatSetAttribute(e, "", line, column, text);
    return 0;
}

// iup.MatrixGetAttribute (handle, name, line, column) -> text or nil.
int MatrixGetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    int line = CheckInt(L, 3);
    int column = CheckInt(L, 4);
    CheckNameFits(L, 2, name, line, column, false, kGetNameBuffer);
    iuplua_pushstringornil(L, IupMatGetAttribute(e, name, line, column));
    return 1;
}

// iup.MatrixSetAttribute (handle, name, line, column, text).
int MatrixSetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    int line = CheckInt(L, 3);
    int column = CheckInt(L, 4);
    const char* text = luaL_checklstring(L, 5, nullptr);
    CheckNameFits(L, 2, name, line, column, true, kSetNameBuffer);
    IupMatSetAttribute(e, name, line, column, text);
    return 0;
}

// The colour callbacks: iup.callbackhandler (name, object, line, column)
// answers red, green, blue, alpha and a status. The components are written
// (and IUP_DEFAULT returned) only when the handler ran, answered at least
// five values and its status is neither -1 nor nil; otherwise the outputs
// stay untouched and IUP_IGNORE is returned. Every value read lies above
// the top remembered before the call, and the stack ends at that top.
int ColourCallback(Ihandle* e, const char* luaName, int line, int column, int* red, int* green, int* blue,
                   int* alpha)
{
    lua_State* L = iuplua_getstate(e);
    if (!L || !lua_checkstack(L, kStubSlots))
        return IUP_IGNORE;
    int top = lua_gettop(L);
    // Null when what ran before it destroyed the matrix: nothing was pushed.
    if (!iuplua_callbackbegin(e, luaName))
        return IUP_IGNORE;
    lua_pushnumber(L, line);
    lua_pushnumber(L, column);
    int status = iuplua_docall(L, 4, LUA_MULTRET);
    int result = IUP_IGNORE;
    int answered = lua_gettop(L) - top;
    if (status == 0 && answered >= 5 && !lua_isnil(L, -1) && iuplua_toint(lua_tonumber(L, -1)) != -1) {
        int* outputs[] = {red, green, blue, alpha};
        for (int i = 0; i < 4; ++i)
            if (outputs[i])
                *outputs[i] = iuplua_toint(lua_tonumber(L, -5 + i));
        result = IUP_DEFAULT;
    }
    lua_settop(L, top);
    return result;
}

int MatrixFgColorCb(Ihandle* e, int line, int column, int* red, int* green, int* blue, int* alpha)
{
    return ColourCallback(e, "fgcolor_cb", line, column, red, green, blue, alpha);
}

int MatrixBgColorCb(Ihandle* e, int line, int column, int* red, int* green, int* blue, int* alpha)
{
    return ColourCallback(e, "bgcolor_cb", line, column, red, green, blue, alpha);
}

// The value callback: iup.callbackhandler (name, object, line, column)
// answers the cell's text, a number as its text, anything else none. The
// text is a copy, valid until the stub's next call: leaving the Lua value on
// the stack to keep it alive would grow the stack by one value per cell
// drawn when the driver calls from outside any Lua call.
const char* MatrixValueCb(Ihandle* e, int line, int column)
{
    static std::string text;
    lua_State* L = iuplua_getstate(e);
    if (!L || !lua_checkstack(L, kStubSlots))
        return nullptr;
    int top = lua_gettop(L);
    if (!iuplua_callbackbegin(e, "value_cb"))
        return nullptr;
    lua_pushnumber(L, line);
    lua_pushnumber(L, column);
    iuplua_docall(L, 4, 1);
    const char* value = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    if (value)
        text.assign(value, lua_objlen(L, -1));
    lua_settop(L, top);
    return value ? text.c_str() : nullptr;
}

const luaL_Reg kFunctions[] = {
    {"MatrixGetCell", MatrixGetCell},
    {"MatrixSetCell", MatrixSetCell},
    {"MatrixGetAttribute", MatrixGetAttribute},
    {"MatrixSetAttribute", MatrixSetAttribute},
};

}  // namespace

// Runs with table iup as the global table, after the library's generic
// stubs: the colour and value stubs replace the generic ones of the same
// names.
void iupmatrixlua_openextras(lua_State* L)
{
    for (const luaL_Reg& function : kFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
    qdSetFunction("matrix_fgcolor_cb", MatrixFgColorCb);
    qdSetFunction("matrix_bgcolor_cb", MatrixBgColorCb);
    qdSetFunction("matrix_value_cb", MatrixValueCb);
}
