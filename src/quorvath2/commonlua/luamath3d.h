// The `math3d` module (vector and rotation helpers that build new values,
// and two geometry queries) and its registration together with the gvector
// and quaternion types and the `bit` module.
#pragma once

#include <lua.hpp>

// Registers, in this order: the gvector type, the quaternion type, the
// "math3d" table and the "bit" table. Returns 1.
int OpenLuaMath3dModules(lua_State* L);

// luaL_register rows of "math3d", in registration order; ends with a null row.
extern const luaL_Reg kLuaMath3dFunctions[];

// What ShipTorpedoCollisionCheck answers when the two points never come
// within range ahead; its other answers are 0 (already within range) and a
// positive time.
constexpr double kNoContactAhead = -1.0;
