// The functions of table iup that the element core serves: the tree,
// attributes, names, globals, the element's Lua object and the class
// tables. Each checks its arguments, calls the core and pushes the result.
//
// Script mistakes raise Lua errors here, never a fatal assertion: a child
// given to GetNextChild that belongs to another parent is an argument error.
#include <cstring>
#include <string>

#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iupluaint.h"

namespace {

int Append(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_checkihandle(L, 2);
    iuplua_pushhandle(L, IupAppend(parent, child));
    return 1;
}

int Destroy(lua_State* L)
{
    IupDestroy(iuplua_tohandle(L, 1));
    return 0;
}

int Detach(lua_State* L)
{
    IupDetach(iuplua_tohandle(L, 1));
    return 0;
}

int Version(lua_State* L)
{
    lua_pushstring(L, IupVersion());
    return 1;
}

int VersionNumber(lua_State* L)
{
    lua_pushnumber(L, IupVersionNumber());
    return 1;
}

int GetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const char* value = IupGetAttribute(e, name);
    if (!value)
        lua_pushnil(L);
    else if (iupIsPointerAttribute(name))
        lua_pushlightuserdata(L, const_cast<char*>(value));
    else
        lua_pushstring(L, value);
    return 1;
}

int GetAttributeData(lua_State* L)
{
    const char* value = IupGetAttribute(iuplua_checkihandle(L, 1), luaL_checkstring(L, 2));
    if (value)
        lua_pushlightuserdata(L, const_cast<char*>(value));
    else
        lua_pushnil(L);
    return 1;
}

int GetAttributes(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetAttributes(iuplua_checkihandle(L, 1)));
    return 1;
}

// A full userdata is stored as a copy of its bytes up to its length or its
// first zero byte, never by the block's address: every reader of an
// attribute (the core, the UI driver, this binding) takes the value as
// terminated text and would read past the block, and the collector may free
// the block while the element still holds it. A light userdata is kept by
// pointer: it is a value the core handed out (GetAttributeData) or a raw
// pointer the scripts pass along.
int SetAttribute(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    luaL_checkany(L, 3);
    if (lua_isnil(L, 3)) {
        IupStoreAttribute(e, name, nullptr);
    } else if (lua_islightuserdata(L, 3)) {
        IupSetAttribute(e, name, static_cast<const char*>(lua_touserdata(L, 3)));
    } else if (lua_isuserdata(L, 3)) {
        const char* block = static_cast<const char*>(lua_touserdata(L, 3));
        const std::string text(block, strnlen(block, lua_objlen(L, 3)));
        IupStoreAttribute(e, name, text.c_str());
    } else {
        IupStoreAttribute(e, name, luaL_checkstring(L, 3));
    }
    return 0;
}

int SetAttributes(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    iuplua_pushhandle(L, IupSetAttributes(e, luaL_checkstring(L, 2)));
    return 1;
}

// One-element accessors: handle in, handle out.
template <Ihandle* (*Get)(Ihandle*)>
int HandleToHandle(lua_State* L)
{
    iuplua_pushhandle(L, Get(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetNextChild(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_tohandle(L, 2);
    if (child && IupGetParent(child) != parent)
        luaL_argerror(L, 2, "child of another parent");
    iuplua_pushhandle(L, IupGetNextChild(parent, child));
    return 1;
}

int GetType(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetType(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetName(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetName(iuplua_checkihandle(L, 1)));
    return 1;
}

int GetHandle(lua_State* L)
{
    iuplua_pushhandle(L, IupGetHandle(luaL_checkstring(L, 1)));
    return 1;
}

int SetHandle(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    iuplua_pushhandle(L, IupSetHandle(name, iuplua_checkihandle(L, 2)));
    return 1;
}

int GetGlobal(lua_State* L)
{
    iuplua_pushstringornil(L, IupGetGlobal(luaL_checkstring(L, 1)));
    return 1;
}

// Both keep a copy: a Lua string may be collected while the global is set.
int StoreGlobal(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    IupStoreGlobal(name, luaL_optstring(L, 2, nullptr));
    return 0;
}

int GetLanguage(lua_State* L)
{
    lua_pushstring(L, IupGetLanguage());
    return 1;
}

int SetLanguage(lua_State* L)
{
    // The core keeps the pointer, and the setting outlives IupClose.
    static std::string language;
    language = luaL_checkstring(L, 1);
    IupSetLanguage(language.c_str());
    return 0;
}

int SetIdle(lua_State* L)
{
    iupluaSetIdle(L, 1);
    return 0;
}

int GetTable(lua_State* L)
{
    iuplua_pushobject(L, iuplua_checkihandle(L, 1));
    return 1;
}

int SetTable(lua_State* L)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    lua_settop(L, lua_gettop(L) < 2 ? 2 : lua_gettop(L));
    iuplua_setobject(L, e, luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}

int NewClass(lua_State* L)
{
    iupluaNewClassNamed(L, luaL_checkstring(L, 1));
    return 0;
}

int SetClass(lua_State* L)
{
    if (lua_isnil(L, -1))
        return 0;
    luaL_checkany(L, 1);
    iupluaPushClass(L, luaL_checkstring(L, 2));
    lua_setmetatable(L, 1);
    return 0;
}

int SetMethod(lua_State* L)
{
    iupluaPushClass(L, luaL_checkstring(L, 1));
    const char* method = luaL_checkstring(L, 2);
    lua_pushvalue(L, 3);
    lua_setfield(L, -2, method);
    return 0;
}

int Class(lua_State* L)
{
    int type = lua_type(L, 1);
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_getmetatable(L, 1) && lua_istable(L, -1))
        lua_getfield(L, -1, "class");
    else
        lua_pushnil(L);
    return 1;
}

int CompareIhandle(lua_State* L)
{
    Ihandle* a = iuplua_tohandle(L, 1);
    lua_pushboolean(L, a && a == iuplua_tohandle(L, 2));
    return 1;
}

int IsValid(lua_State* L)
{
    lua_pushboolean(L, iuplua_tohandle(L, 1) != nullptr);
    return 1;
}

const luaL_Reg kCoreFunctions[] = {
    {"Append", Append},
    {"Destroy", Destroy},
    {"Detach", Detach},
    {"Version", Version},
    {"GetAttribute", GetAttribute},
    {"GetAttributeData", GetAttributeData},
    {"GetAttributes", GetAttributes},
    {"GetDialog", HandleToHandle<IupGetDialog>},
    {"GetType", GetType},
    {"GetGlobal", GetGlobal},
    {"GetHandle", GetHandle},
    {"GetLanguage", GetLanguage},
    {"GetName", GetName},
    {"SetAttribute", SetAttribute},
    {"SetAttributes", SetAttributes},
    {"GetParent", HandleToHandle<IupGetParent>},
    {"GetNextChild", GetNextChild},
    {"VersionNumber", VersionNumber},
    {"GetBrother", HandleToHandle<IupGetBrother>},
    {"SetGlobal", StoreGlobal},
    {"SetHandle", SetHandle},
    {"SetIdle", SetIdle},
    {"SetLanguage", SetLanguage},
    {"StoreAttribute", SetAttribute},
    {"StoreGlobal", StoreGlobal},
    {"iupGetTable", GetTable},
    {"iupSetTable", SetTable},
    {"iupluaSetClass", SetClass},
    {"iupluaNewClass", NewClass},
    {"iupluaSetMethod", SetMethod},
    {"iupluaClass", Class},
    {"iupluaCompareIhandle", CompareIhandle},
    {"IsValid", IsValid},
    {"GetText", iupluaGetText},
    {"Scanf", iupluaScanf},
};

}  // namespace

void iuplua_registercorefunctions(lua_State* L)
{
    for (const luaL_Reg& f : kCoreFunctions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
}
