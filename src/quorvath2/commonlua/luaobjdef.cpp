/*
 * Gives scripts the OManager table and the BBHash global over the global object manager. The
 * definition calls, AddObjectDef and DefineEntity, share one argument layout: arguments 2 to 4 are
 * the names and argument 5 is the parameter table, read by ReadDefinition into a ParameterTable.
 * The query calls look definitions up by type number (DefArgument) or by name. With no manager,
 * lookups and AddObjectDef answer nothing or nil, while DefineEntity is still dispatched.
 */
#include "quorvath2/commonlua/luaobjdef.h"

#include <cstdint>
#include <vector>

#include "nq/utils/hash.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"

namespace {

// Name, class name and category from arguments 2 to 4 (null for a value
// that is neither string nor number) and the parameters from the table at
// argument 5. The keys are read with lua_tolstring in place, so a number
// key breaks the walk with Lua's "invalid key to 'next'" error.
DefinitionInfo ReadDefinition(lua_State* L, ParameterTable& params)
{
    // Null when an argument is neither a string nor a number. lua_tostring converts a number
    // argument in place.
    DefinitionInfo info{lua_tostring(L, 2), lua_tostring(L, 3), lua_tostring(L, 4)};
    luaL_checktype(L, 5, LUA_TTABLE);
    lua_pushnil(L);
    // The table sits at the fixed index 5, so the walk does not depend on what else is on the
    // stack.
    while (lua_next(L, 5)) {
        const char* value = lua_tostring(L, -1);
        const char* key = lua_tostring(L, -2);
        params.SetParameter(key, value);
        lua_pop(L, 1);
    }
    return info;
}

ObjectDef* DefArgument(lua_State* L, int index)
{
    // The type number is wrapped to 32 bits by LuaNumberToUInt32, so -1 asks for 0xFFFFFFFF.
    uint32_t id = LuaNumberToUInt32(luaL_checknumber(L, index));
    return gObjectManager ? gObjectManager->GetDef(id) : nullptr;
}

int OM_AddObjectDef(lua_State* L)
{
    if (lua_gettop(L) < 5)
        return 0;
    // A nil first argument passes kNoTypeId as the requested id. Any other value must be a number.
    uint32_t id = lua_isnil(L, 1) ? kNoTypeId : LuaNumberToUInt32(luaL_checknumber(L, 1));
    ParameterTable params;
    // The table is read before the manager is checked, so a non-table argument 5 raises an error
    // even when no manager exists.
    DefinitionInfo info = ReadDefinition(L, params);
    // A definition without its three names cannot be filed.
    if (!gObjectManager || !info.name || !info.className || !info.category) {
        lua_pushnil(L);
        return 1;
    }
    // A result of kNoTypeId means the definition was not added, and the script gets nil.
    uint32_t given = gObjectManager->AddObjectDef(info, params, id);
    if (given == kNoTypeId)
        lua_pushnil(L);
    else
        lua_pushnumber(L, given);
    return 1;
}

int OM_GetObjectPrototype(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    ObjectDef* def = gObjectManager ? gObjectManager->GetDefByName(name) : nullptr;
    Object* prototype = def ? def->GetPrototype() : nullptr;
    if (!prototype)
        return 0;
    PushOEObject(L, prototype);
    return 1;
}

int OM_TypeToClassType(lua_State* L)
{
    ObjectDef* def = DefArgument(L, 1);
    if (!def)
        return 0;
    lua_pushinteger(L, def->classType);
    return 1;
}

int OM_TypeToGenericClassType(lua_State* L)
{
    ObjectDef* def = DefArgument(L, 1);
    if (!def)
        return 0;
    lua_pushinteger(L, def->genericClassType);
    return 1;
}

int OM_TypeToObjectName(lua_State* L)
{
    ObjectDef* def = DefArgument(L, 1);
    if (!def || !def->name)
        return 0;
    lua_pushstring(L, def->name);
    return 1;
}

int OM_ObjectNameToType(lua_State* L)
{
    int argc = lua_gettop(L);
    // Makes room for one result per argument. For example, ("a", 5, "b") answers three values: a
    // type or nil for "a", nil for 5 (only true strings are looked up), and a type or nil for "b".
    if (!lua_checkstack(L, argc))
        return luaL_error(L, "too many names");
    for (int i = 1; i <= argc; ++i) {
        uint32_t id = kNoTypeId;
        if (lua_type(L, i) == LUA_TSTRING && gObjectManager)
            id = gObjectManager->GetTypeID(lua_tostring(L, i));
        if (id == kNoTypeId)
            lua_pushnil(L);
        else
            lua_pushnumber(L, id);
    }
    return argc;
}

int OM_DefineEntity(lua_State* L)
{
    if (lua_gettop(L) < 5)
        return 0;
    const char* tag = lua_tostring(L, 1);
    ParameterTable params;
    DefinitionInfo info = ReadDefinition(L, params);
    // Runs without the manager check, since the loader chosen by the tag decides what happens.
    ParameterTableLoader::Dispatch(tag, info, params);
    return 0;
}

int OM_GetParameter(lua_State* L)
{
    ObjectDef* def = DefArgument(L, 1);
    const char* key = luaL_checkstring(L, 2);
    const char* value = def ? def->GetParameter(key) : nullptr;
    if (!value)
        return 0;
    lua_pushstring(L, value);
    return 1;
}

int OM_FindObjectsByGenericType(lua_State* L)
{
    int category = static_cast<int>(luaL_checkinteger(L, 1));
    std::vector<ObjectDef*> defs;
    if (gObjectManager)
        gObjectManager->FindDefsByGenericType(category, defs);
    // The result is an array of definition names in the order the manager filled the vector. With
    // no manager it is empty.
    lua_createtable(L, static_cast<int>(defs.size()), 0);
    int n = 0;
    for (ObjectDef* def : defs) {
        lua_pushstring(L, def->name);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int Lua_BBHash(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    uint32_t initial = lua_isnoneornil(L, 2) ? 0u : LuaNumberToUInt32(luaL_checknumber(L, 2));
    uint32_t hash = HashBytes(text, length, initial);
    // Clears the arguments so the hash is the single value left, as a number that holds any 32-bit
    // value exactly.
    lua_settop(L, 0);
    lua_pushnumber(L, hash);
    return 1;
}

}  // namespace

const luaL_Reg kLuaOManagerFunctions[] = {
    {"AddObjectDef", OM_AddObjectDef},
    {"GetObjectPrototype", OM_GetObjectPrototype},
    {"TypeToClassType", OM_TypeToClassType},
    {"TypeToGenericClassType", OM_TypeToGenericClassType},
    {"TypeToObjectName", OM_TypeToObjectName},
    {"ObjectNameToType", OM_ObjectNameToType},
    {"DefineEntity", OM_DefineEntity},
    {"GetParameter", OM_GetParameter},
    {"FindObjectsByGenericType", OM_FindObjectsByGenericType},
    {nullptr, nullptr},
};

int RegisterOManagerModule(lua_State* L)
{
    luaL_register(L, "OManager", kLuaOManagerFunctions);
    return 1;
}

int RegisterBBHash(lua_State* L)
{
    lua_register(L, "BBHash", Lua_BBHash);
    return 1;
}
