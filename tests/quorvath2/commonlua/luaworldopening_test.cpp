// The client's Lua state opens the scripts' world: OE with the OEObject
// type, OManager beside the client's own add-on functions, and BBHash; the
// client's call-outs push objects as OEObject values.
#include <lua.hpp>

#include "luatest.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/object.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/luastate.h"

namespace {

TEST(ClientLuaState, OpensTheWorldModules)
{
    lua_State* L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    const LuaCase cases[] = {
        {"return type(OE.CreateObject), type(OE.DoFrame), type(OEObject), OEObject():IsNotNULL()",
         "function, function, table, false"},
        {"return type(OManager.AddObjectDef), type(OManager.DefineEntity), type(OManager.AddAddonDef)",
         "function, function, function"},
        {"return BBHash('abc')", "2734739987"},
        {"return OE.DumpScene('../outside.scene')", ""},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;

    // A call-out's object arrives as an OEObject holding its own reference.
    Object* object = new Object;
    object->AddRef();
    PushOEObject(L, object);
    lua_setglobal(L, "held");
    EXPECT_EQ(object->refcount, 2);
    EXPECT_EQ(RunLua(L, "return held:IsNotNULL(), held:IsValid()"), "true, false");
    RunLua(L, "held = nil collectgarbage()");
    EXPECT_EQ(object->refcount, 1);
    object->Release();
    EXPECT_EQ(lua_gettop(L), 0);
    ShutdownLua(L);
    FILE* outside = fopen("../outside.scene", "rb");
    EXPECT_EQ(outside, nullptr);
    if (outside)
        fclose(outside);
}

}  // namespace
