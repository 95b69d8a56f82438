// The `bit` module: 32-bit bit operations for scripts, whose numbers are
// doubles.
//
// Operands are doubles truncated toward zero to 64-bit integers, of which the
// low 32 bits count; results are unsigned 32-bit values (0 to 4294967295),
// except arshift, whose result is signed. Shift counts use their low five
// bits, so a count of 32 shifts by 0.
#pragma once

#include <cstdint>

#include <lua.hpp>

// A double truncated toward zero to 64 bits. NaN and values outside the
// 64-bit range give INT64_MIN (whose low 32 bits are 0), as the processor's
// own truncating conversion does, instead of an undefined conversion.
int64_t LuaNumberToInt64(double value);

// luaL_register rows of "bit", in registration order; ends with a null row.
extern const luaL_Reg kLuaBitFunctions[];

// bit.band, also math3d.BitAnd: AND of one or more checked numbers.
int Lua_BitAnd(lua_State* L);
