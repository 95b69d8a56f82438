// Argument and result helpers shared by the InventoryItem and InvManager
// bindings; not included from outside this directory.
#pragma once

#include <cmath>
#include <cstdint>

#include <lua.hpp>

// A script's number as a 32-bit word: truncated toward zero and wrapped
// modulo 2^32, as a 64-bit integer cut to 32 bits would be; NaN and values
// beyond the 64-bit range give 0, so no conversion leaves its type's range.
inline uint32_t ItemNumberToUInt32(double value)
{
    double whole = std::trunc(value);
    if (!(whole > -9.2e18 && whole < 9.2e18))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
}

// lua_tonumber (a non-number reads 0) as a 32-bit value.
inline uint32_t ItemArgUInt32(lua_State* L, int index)
{
    return ItemNumberToUInt32(lua_tonumber(L, index));
}

inline int32_t ItemArgInt32(lua_State* L, int index)
{
    return static_cast<int32_t>(ItemArgUInt32(L, index));
}

inline void PushItemUInt32(lua_State* L, uint32_t value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}
