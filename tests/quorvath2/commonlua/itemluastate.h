// The Lua state the item methods are called in by the item tests and the
// item command fuzz target (no test framework here, so both can use it).
#pragma once

#include <lua.hpp>

#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luavector.h"

// A host state with the gvector, quaternion, EventBuffer and object types
// and InvManager, its stack empty.
inline lua_State* NewItemLuaState()
{
    lua_State* L = NewLuaHostState();
    Luna<LuaGVector>::Register(L);
    Luna<LuaQuaternion>::Register(L);
    Luna<LuaEncodeBuffer>::Register(L);
    Luna<LuaOEObject>::Register(L);
    RegisterInvManager(L);
    lua_settop(L, 0);
    return L;
}
