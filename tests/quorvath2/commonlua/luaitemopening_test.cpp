// The client's Lua state opens the InventoryItem type and InvManager, and
// reads items back out of the scripts' inventory functions.
#include <lua.hpp>

#include "luatest.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/luastate.h"

namespace {

TEST(ClientLuaState, OpensTheInventory)
{
    InventoryItemDefManager store;
    store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
    lua_State* L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    const LuaCase cases[] = {
        {"return type(InventoryItem), type(InvManager.AddObjectDef), type(InvManager.GetInventoryItemParameter)",
         "table, function, function"},
        {"local id = InvManager.AddObjectDef(nil, 'token', 'flag', '0', {Name = 'Token'})\n"
         "return InventoryItem{itemtype = id, itemid = 3}:GetName(), InvManager.InventoryItemTypeToName(id)",
         "Token, token"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
    EXPECT_EQ(lua_gettop(L), 0);
    ShutdownLua(L);
    // Shut down: nothing is asked of the closed state.
    EXPECT_FALSE(LuaFindInventoryItem(3));
}

}  // namespace
