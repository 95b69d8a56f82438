// The `bit` module.
#include "quorvath2/commonlua/luabit.h"

#include <cmath>

int64_t LuaNumberToInt64(double value)
{
    // 2^63 is exact as a double; every double below it converts.
    const double limit = 9223372036854775808.0;
    // The negated test also catches NaN, because every comparison with NaN is false.
    if (!(value >= -limit && value < limit))
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

namespace {

uint32_t CheckBits(lua_State* L, int index)
{
    // Converting the int64 to uint32 keeps its low 32 bits: -1 gives 4294967295, and 4294967296
    // gives 0.
    return static_cast<uint32_t>(LuaNumberToInt64(luaL_checknumber(L, index)));
}

unsigned CheckShiftCount(lua_State* L, int index)
{
    return static_cast<unsigned>(LuaNumberToInt64(luaL_checknumber(L, index))) & 31u;
}

int PushBits(lua_State* L, uint32_t bits)
{
    // Every uint32 value fits a double exactly, so the pushed number is the exact result.
    lua_pushnumber(L, bits);
    return 1;
}

// Folds every argument (at least one) with op.
template <class Op>
int FoldArguments(lua_State* L, Op op)
{
    // Argument 1 is required; any further arguments are checked and folded in left to right.
    uint32_t bits = CheckBits(L, 1);
    int n = lua_gettop(L);
    for (int i = 2; i <= n; ++i)
        bits = op(bits, CheckBits(L, i));
    return PushBits(L, bits);
}

int Lua_BitOr(lua_State* L)
{
    return FoldArguments(L, [](uint32_t a, uint32_t b) { return a | b; });
}

int Lua_BitXor(lua_State* L)
{
    return FoldArguments(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}

int Lua_BitNot(lua_State* L)
{
    // Complements the unsigned value, so bnot(0) gives 4294967295.
    return PushBits(L, ~CheckBits(L, 1));
}

int Lua_BitLShift(lua_State* L)
{
    uint32_t bits = CheckBits(L, 1);
    return PushBits(L, bits << CheckShiftCount(L, 2));
}

int Lua_BitRShift(lua_State* L)
{
    uint32_t bits = CheckBits(L, 1);
    return PushBits(L, bits >> CheckShiftCount(L, 2));
}

// The operand's low 32 bits read as a signed value; the shift copies the
// sign bit.
int Lua_BitArShift(lua_State* L)
{
    int32_t bits = static_cast<int32_t>(CheckBits(L, 1));
    // Pushes the signed result, so arshift(0x80000000, 4) gives -134217728.
    lua_pushnumber(L, bits >> CheckShiftCount(L, 2));
    return 1;
}

}  // namespace

int Lua_BitAnd(lua_State* L)
{
    return FoldArguments(L, [](uint32_t a, uint32_t b) { return a & b; });
}

const luaL_Reg kLuaBitFunctions[] = {
    {"band", Lua_BitAnd},
    {"bor", Lua_BitOr},
    {"bxor", Lua_BitXor},
    {"bnot", Lua_BitNot},
    {"lshift", Lua_BitLShift},
    {"rshift", Lua_BitRShift},
    {"arshift", Lua_BitArShift},
    {nullptr, nullptr},
};
