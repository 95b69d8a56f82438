// The InvManager table: scripts add item definitions and read them back by
// type id or name, and take the prototype of a type. Registration of the
// "InventoryItem" type goes with it.
#include <lua.hpp>

#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaitemargs.h"
#include "quorvath2/oe/paramtable.h"

namespace {

constexpr uint32_t kNoType = 0xFFFFFFFFu;

void PushTypeOrNil(lua_State* L, uint32_t type)
{
    if (type == kNoType)
        lua_pushnil(L);
    else
        PushItemUInt32(L, type);
}

void PushTextOrNil(lua_State* L, const char* text)
{
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

// Copies every pair of the table at `index` whose key and value read as
// texts; the key is converted on a copy so that lua_next keeps its place.
void ReadDefinitionTable(lua_State* L, int index, ParameterTable& table)
{
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pushvalue(L, -2);
        table.SetParameter(lua_tostring(L, -1), lua_tostring(L, -2));
        lua_pop(L, 2);
    }
}

// AddObjectDef(id or nil, name, classname, category, parameters): the type
// id of the added or redefined definition, nil when nothing was stored.
int AddObjectDef(lua_State* L)
{
    if (lua_gettop(L) < 5)
        return 0;
    int32_t id = lua_isnil(L, 1) ? -1 : static_cast<int32_t>(ItemNumberToUInt32(luaL_checknumber(L, 1)));
    luaL_checktype(L, 5, LUA_TTABLE);
    DefinitionInfo header{lua_tostring(L, 2), lua_tostring(L, 3), lua_tostring(L, 4)};
    ParameterTable table;
    ReadDefinitionTable(L, 5, table);
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    PushTypeOrNil(L, store ? store->AddDef(header, table, id) : kNoType);
    return 1;
}

int GetInventoryItemPrototype(lua_State* L)
{
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    PushInventoryItem(L, store ? store->GetPrototype(ItemArgUInt32(L, 1)) : InventoryItemRef());
    return 1;
}

int InventoryItemTypeToName(lua_State* L)
{
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    const int argc = lua_gettop(L);
    luaL_checkstack(L, argc, "too many type ids");
    for (int i = 1; i <= argc; ++i) {
        bool number = lua_isnumber(L, i) != 0;
        PushTextOrNil(L, number && store ? store->GetItemTypeName(ItemArgUInt32(L, i)) : nullptr);
    }
    return argc;
}

int InventoryItemToType(lua_State* L)
{
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    const int argc = lua_gettop(L);
    luaL_checkstack(L, argc, "too many names");
    for (int i = 1; i <= argc; ++i) {
        const char* name = lua_isstring(L, i) ? lua_tostring(L, i) : nullptr;
        PushTypeOrNil(L, name && store ? store->GetItemType(name) : kNoType);
    }
    return argc;
}

int GetInventoryItemParameter(lua_State* L)
{
    InventoryItemDefManager* store = InventoryItemDefManager::Get();
    const char* key = lua_tostring(L, 2);
    const char* value = store && key ? store->GetParameter(ItemArgUInt32(L, 1), key) : nullptr;
    if (!value)
        return 0;
    lua_pushstring(L, value);
    return 1;
}

const luaL_Reg kInvManagerFunctions[] = {
    {"AddObjectDef", AddObjectDef},
    {"GetInventoryItemPrototype", GetInventoryItemPrototype},
    {"InventoryItemTypeToName", InventoryItemTypeToName},
    {"InventoryItemToType", InventoryItemToType},
    {"GetInventoryItemParameter", GetInventoryItemParameter},
    {nullptr, nullptr},
};

}  // namespace

int RegisterInvManager(lua_State* L)
{
    Luna<LuaInventoryItem>::Register(L);
    luaL_register(L, "InvManager", kInvManagerFunctions);
    return 1;
}
