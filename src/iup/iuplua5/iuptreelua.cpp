// The tree library's own functions of table iup: any Lua value attached to
// a tree node and found again from that value, and node attributes by node
// number.
//
// Attaching value v to a node stores v in the registry under reference r
// and gives the node the user id r + 1 (0: nothing attached); the one table
// iup.IUPTREEREFTABLE, shared by all trees, maps v back to the user id it
// was attached under last, so iup.TreeGetId can search the tree for it.
// Both hold v strongly until the node lets go of it: a node releases its
// value when it is cleared or given another, and the table entry goes with
// it unless v was attached to another node since.
//
// A node attribute is named "<name><node>"; the driver forms that name in a
// fixed buffer (64 bytes when reading, 56 when setting), so a name that
// would not fit is refused with a Lua argument error first.
#include <cmath>
#include <cstdio>

#include "iup/iupdriver.h"
#include "iup/iuplua5/iuplua.h"

namespace {

constexpr const char* kRefTable = "IUPTREEREFTABLE";
constexpr int kGetNameBuffer = 64;
constexpr int kSetNameBuffer = 56;

// Argument n as an int: the number truncated toward zero into the int range
// (the errors of luaL_checkinteger, without its undefined conversion).
int CheckInt(lua_State* L, int n)
{
    return iuplua_toint(luaL_checknumber(L, n));
}

// Pushes iup.IUPTREEREFTABLE, fetched anew at every call; false (with nil
// pushed) when it is not a table.
bool PushRefTable(lua_State* L)
{
    lua_getglobal(L, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, kRefTable);
    else
        lua_pushnil(L);
    lua_remove(L, -2);
    return lua_istable(L, -1);
}

// Lets go of the value behind user id `id`: removes its entry from the
// reference table at index `table` when the entry still names this id, and
// releases its registry reference.
void ReleaseUserId(lua_State* L, int table, int id)
{
    if (id <= 0)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, id - 1);
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, -1);
        lua_rawget(L, table);
        bool current = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == id;
        lua_pop(L, 1);
        if (current) {
            lua_pushnil(L);
            lua_rawset(L, table);  // pops the value and nil
        } else {
            lua_pop(L, 1);
        }
    } else {
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, id - 1);
}

// iup.TreeGetId (handle, value) -> the lowest node carrying value, or nil.
int TreeGetId(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    lua_settop(L, 2);  // a missing value is nil
    int node = -1;
    if (PushRefTable(L)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            int id = iuplua_toint(lua_tonumber(L, -1));
            if (id != 0)
                node = IupTreeGetId(e, id);
        }
    }
    if (node >= 0)
        lua_pushnumber(L, node);
    else
        lua_pushnil(L);
    return 1;
}

// iup.TreeGetUserId (handle, node) -> the value attached to the node, or nil.
int TreeGetUserId(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int id = IupTreeGetUserId(e, CheckInt(L, 2));
    if (id > 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, id - 1);
    else
        lua_pushnil(L);
    return 1;
}

// iup.TreeSetUserId (handle, node, value): attaches value to the node, or
// with nil clears it. Every argument and the reference table are checked
// before anything changes, so a failing call leaves the node as it was: the
// value must be given (a missing one is an error, not a nil) and cannot be
// NaN, which no table can hold as a key.
int TreeSetUserId(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    int node = CheckInt(L, 2);
    luaL_checkany(L, 3);
    if (lua_type(L, 3) == LUA_TNUMBER && std::isnan(lua_tonumber(L, 3)))
        luaL_argerror(L, 3, "NaN cannot be attached to a node");
    if (!PushRefTable(L))
        luaL_error(L, "iup.%s is not a table", kRefTable);
    int table = lua_gettop(L);

    ReleaseUserId(L, table, IupTreeGetUserId(e, node));
    if (lua_isnil(L, 3)) {
        IupTreeSetUserId(e, node, 0);
        return 0;
    }
    lua_pushvalue(L, 3);
    int id = luaL_ref(L, LUA_REGISTRYINDEX) + 1;
    IupTreeSetUserId(e, node, id);
    lua_pushvalue(L, 3);
    lua_pushnumber(L, id);
    lua_rawset(L, table);
    return 0;
}

// Raises an argument error for `name` (argument 2) when "<name><node>"
// would not fit the driver's buffer of `size` bytes.
void CheckNameFits(lua_State* L, const char* name, int node, int size)
{
    int length = snprintf(nullptr, 0, "%s%d", name, node);
    if (length < 0 || length >= size)
        luaL_argerror(L, 2, "name too long for a tree node attribute");
}

// iup.TreeGetAttribute (handle, name, node) -> text or nil.
int TreeGetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    int node = CheckInt(L, 3);
    CheckNameFits(L, name, node, kGetNameBuffer);
    iuplua_pushstringornil(L, IupTreeGetAttribute(e, name, node));
    return 1;
}

// iup.TreeSetAttribute and iup.TreeStoreAttribute (handle, name, node,
// text). Both store a copy: a set value kept by pointer would point into a
// Lua string the collector may free while the element still reads it.
int TreeStoreAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    int node = CheckInt(L, 3);
    const char* text = luaL_checklstring(L, 4, nullptr);
    CheckNameFits(L, name, node, kSetNameBuffer);
    IupTreeStoreAttribute(e, name, node, text);
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"TreeGetId", TreeGetId},
    {"TreeGetTableId", TreeGetId},
    {"TreeGetUserId", TreeGetUserId},
    {"TreeGetTable", TreeGetUserId},
    {"TreeSetUserId", TreeSetUserId},
    {"TreeSetTableId", TreeSetUserId},
    {"TreeGetAttribute", TreeGetAttribute},
    {"TreeSetAttribute", TreeStoreAttribute},
    {"TreeStoreAttribute", TreeStoreAttribute},
};

}  // namespace

// Runs with table iup as the global table, so the reference table and the
// nine functions become fields of iup.
void iuptreelua_openextras(lua_State* L)
{
    iuplua_runbuffer(L, "IUPTREEREFTABLE={}", "");
    for (const luaL_Reg& function : kFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
}
