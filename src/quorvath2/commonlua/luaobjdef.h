// The `OManager` module and the `BBHash` global.
//
// OManager lets scripts define objects, add-ons and inventory items from Lua
// tables and ask the object manager about its definitions. A definition
// table becomes a ParameterTable of text values: keys must be strings,
// numbers become their Lua text ("5"), empty texts, booleans and tables are
// left out. DefineEntity hands the table to the definition loader of the
// given type tag ("object", "item", "addon"); an unknown tag does nothing.
//
// BBHash(text [, initial value]) is the engine's string hash of the text's
// bytes as an unsigned 32-bit number.
//
// Game thread only.
#pragma once

#include <lua.hpp>

// luaL_register rows of "OManager", in registration order; ends with a null
// row.
extern const luaL_Reg kLuaOManagerFunctions[];

// Registers the table `OManager` (left on the stack). Returns 1.
int RegisterOManagerModule(lua_State* L);
// Sets the global `BBHash`. Returns 1.
int RegisterBBHash(lua_State* L);
