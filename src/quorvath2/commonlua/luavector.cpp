// The "gvector" and "quaternion" Lua types. Components are 32-bit floats;
// Lua numbers are converted on every store, and arithmetic runs in float as
// the engine's own vector code does.
#include "quorvath2/commonlua/luavector.h"

#include <cmath>

namespace {

// luaL_checknumber raises a Lua error for a missing or non-numeric argument; the double is then
// rounded to float, so 0.1 is stored as 0.100000001.
float CheckFloat(lua_State* L, int index)
{
    return static_cast<float>(luaL_checknumber(L, index));
}

// Unchecked: a value that is not a number reads as 0.
float ToFloat(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

// The first character of a string or number key; 0 for any other key.
char KeyLetter(lua_State* L, int index)
{
    // lua_isstring also accepts numbers, and lua_tostring then turns a number key into a string in
    // place, so v[1] = 5 looks at the character '1' and matches no component.
    if (!lua_isstring(L, index))
        return 0;
    return lua_tostring(L, index)[0];
}

// A component setter: the checked number argument, nothing returned.
int SetFromArgument(lua_State* L, float* component)
{
    *component = CheckFloat(L, 1);
    return 0;
}

int PushFloat(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

int PushVector(lua_State* L, const GVector& v)
{
    PushGVector(L, v);
    return 1;
}

// The right operand of an arithmetic operator as a vector: a number n (or a
// numeric string) counts as (n, n, n).
GVector OperandVector(lua_State* L)
{
    // Anything that is neither a number nor a gvector makes CheckGVector raise an error. With v =
    // (1, 2, 3), v + 1 gives (2, 3, 4).
    if (lua_isnumber(L, 1)) {
        float n = ToFloat(L, 1);
        return {n, n, n};
    }
    return *CheckGVector(L, 1);
}

}  // namespace

// ---- gvector ------------------------------------------------------------

const char LuaGVector::LuaTypeName[] = "gvector";

const LunaMethodEntry<LuaGVector> LuaGVector::LuaMethods[] = {
    {"x", &LuaGVector::x},
    {"y", &LuaGVector::y},
    {"z", &LuaGVector::z},
    {"SetX", &LuaGVector::SetX},
    {"SetY", &LuaGVector::SetY},
    {"SetZ", &LuaGVector::SetZ},
    {"set", &LuaGVector::set},
    {"normalize", &LuaGVector::normalize},
    {"length", &LuaGVector::length},
    {"lengthsqr", &LuaGVector::lengthsqr},
    {"zero", &LuaGVector::zero},
    {"equal", &LuaGVector::equal},
    {"dist", &LuaGVector::dist},
    {"distsqr", &LuaGVector::distsqr},
    {"clone", &LuaGVector::clone},
    {"copy", &LuaGVector::copy},
    {"add", &LuaGVector::add},
    {"subtract", &LuaGVector::subtract},
    {"cross", &LuaGVector::cross},
    {"dot", &LuaGVector::dot},
    {"div", &LuaGVector::div},
    {"mul", &LuaGVector::mul},
    {"mul3", &LuaGVector::mul3},
    {"negate", &LuaGVector::negate},
    {"__add", &LuaGVector::op_add},
    {"__sub", &LuaGVector::op_sub},
    {"__mul", &LuaGVector::op_mul},
    {"__div", &LuaGVector::op_div},
    {"__unm", &LuaGVector::op_unm},
    {"__newindex", &LuaGVector::op_newindex},
    {nullptr, nullptr},
};

// All three components are required: gvector() or gvector(1, 2) raises a Lua error.
LuaGVector::LuaGVector(lua_State* L) : v{CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3)} {}

int LuaGVector::x(lua_State* L) { return PushFloat(L, v.x); }
int LuaGVector::y(lua_State* L) { return PushFloat(L, v.y); }
int LuaGVector::z(lua_State* L) { return PushFloat(L, v.z); }

int LuaGVector::SetX(lua_State* L) { return SetFromArgument(L, &v.x); }
int LuaGVector::SetY(lua_State* L) { return SetFromArgument(L, &v.y); }
int LuaGVector::SetZ(lua_State* L) { return SetFromArgument(L, &v.z); }

int LuaGVector::set(lua_State* L)
{
    v = {CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3)};
    return 0;
}

int LuaGVector::normalize(lua_State*)
{
    v = NormalizeOrZero(v);
    return 0;
}

int LuaGVector::length(lua_State* L) { return PushFloat(L, Length(v)); }
int LuaGVector::lengthsqr(lua_State* L) { return PushFloat(L, LengthSquared(v)); }

int LuaGVector::zero(lua_State*)
{
    v = {0, 0, 0};
    return 0;
}

int LuaGVector::equal(lua_State* L)
{
    const GVector& a = *CheckGVector(L, 1);
    // Exact float comparison: values that differ only by rounding, or that hold a NaN, compare
    // unequal.
    return PushBool(L, v.x == a.x && v.y == a.y && v.z == a.z);
}

// dist is the length of the difference, so (1, 2, 3) and (4, 6, 3) are 5 apart; distsqr skips the
// square root and gives 25.
int LuaGVector::dist(lua_State* L) { return PushFloat(L, Length(v - *CheckGVector(L, 1))); }
int LuaGVector::distsqr(lua_State* L) { return PushFloat(L, LengthSquared(v - *CheckGVector(L, 1))); }
int LuaGVector::clone(lua_State* L) { return PushVector(L, v); }

int LuaGVector::copy(lua_State* L)
{
    v = *CheckGVector(L, 1);
    return 0;
}

int LuaGVector::add(lua_State* L)
{
    v += *CheckGVector(L, 1);
    return 0;
}

int LuaGVector::subtract(lua_State* L)
{
    v -= *CheckGVector(L, 1);
    return 0;
}

int LuaGVector::cross(lua_State* L)
{
    v = Cross(v, *CheckGVector(L, 1));
    return 0;
}

int LuaGVector::dot(lua_State* L) { return PushFloat(L, Dot(v, *CheckGVector(L, 1))); }

int LuaGVector::div(lua_State* L)
{
    // Multiplies by the reciprocal: (2, 4, 6):div(2) scales by 0.5 to (1, 2, 3); a non-number
    // divisor reads as 0.
    v *= 1.0f / ToFloat(L, 1);
    return 0;
}

int LuaGVector::mul(lua_State* L)
{
    // A non-number factor reads as 0 and zeroes the vector.
    v *= ToFloat(L, 1);
    return 0;
}

int LuaGVector::mul3(lua_State* L)
{
    // Exactly one argument is taken as a gvector, any other count as three numbers; (1, 2,
    // 3):mul3(2, 0, 1) gives (2, 0, 3).
    GVector f = lua_gettop(L) == 1 ? *CheckGVector(L, 1)
                                   : GVector{CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3)};
    v = {v.x * f.x, v.y * f.y, v.z * f.z};
    return 0;
}

int LuaGVector::negate(lua_State*)
{
    v = -v;
    return 0;
}

int LuaGVector::op_add(lua_State* L) { return PushVector(L, v + OperandVector(L)); }
int LuaGVector::op_sub(lua_State* L) { return PushVector(L, v - OperandVector(L)); }

int LuaGVector::op_mul(lua_State* L)
{
    // A number scales the vector into a new one; otherwise the operand must be a gvector and the
    // result is a plain number, so (1, 2, 3) * (4, 5, 6) is 32.
    if (lua_isnumber(L, 1))
        return PushVector(L, ToFloat(L, 1) * v);
    return PushFloat(L, Dot(v, *CheckGVector(L, 1)));
}

int LuaGVector::op_div(lua_State* L)
{
    // A number divides through its reciprocal like div, but into a new gvector; a gvector operand
    // gives Cross(v, operand) without changing v.
    if (lua_isnumber(L, 1))
        return PushVector(L, v * (1.0f / ToFloat(L, 1)));
    return PushVector(L, Cross(v, *CheckGVector(L, 1)));
}

int LuaGVector::op_unm(lua_State* L) { return PushVector(L, -v); }

int LuaGVector::op_newindex(lua_State* L)
{
    // The value is read unchecked, so v.x = "a" stores 0; keys whose first character is not x, y
    // or z are ignored without error.
    float value = ToFloat(L, 2);
    switch (KeyLetter(L, 1)) {
    case 'x': v.x = value; break;
    case 'y': v.y = value; break;
    case 'z': v.z = value; break;
    default: break;
    }
    return 0;
}

// ---- quaternion ---------------------------------------------------------

const char LuaQuaternion::LuaTypeName[] = "quaternion";

const LunaMethodEntry<LuaQuaternion> LuaQuaternion::LuaMethods[] = {
    {"w", &LuaQuaternion::w},
    {"x", &LuaQuaternion::x},
    {"y", &LuaQuaternion::y},
    {"z", &LuaQuaternion::z},
    {"SetW", &LuaQuaternion::SetW},
    {"SetX", &LuaQuaternion::SetX},
    {"SetY", &LuaQuaternion::SetY},
    {"SetZ", &LuaQuaternion::SetZ},
    {"set", &LuaQuaternion::set},
    {"normalize", &LuaQuaternion::normalize},
    {"norm", &LuaQuaternion::norm},
    {"normsqr", &LuaQuaternion::normsqr},
    {"zero", &LuaQuaternion::zero},
    {"equal", &LuaQuaternion::equal},
    {"make", &LuaQuaternion::make},
    {"rotate", &LuaQuaternion::rotate},
    {"dot", &LuaQuaternion::dot},
    {"clone", &LuaQuaternion::clone},
    {"copy", &LuaQuaternion::copy},
    {"mul", &LuaQuaternion::mul},
    {"angvel", &LuaQuaternion::angvel},
    {"__unm", &LuaQuaternion::op_unm},
    {"__newindex", &LuaQuaternion::op_newindex},
    {nullptr, nullptr},
};

namespace {

// Every component times 1 / |q|; no guard, so a zero quaternion gives NaN.
Quaternion Normalized(const Quaternion& q)
{
    // For (x, y, z, w) = (0, 0, 3, 4) the dot is 25, k is 0.2 and the result is (0, 0, 0.6, 0.8).
    float k = 1.0f / std::sqrt(QuatDot(q, q));
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

int PushQuat(lua_State* L, const Quaternion& q)
{
    PushQuaternion(L, q);
    return 1;
}

}  // namespace

// Arguments w, x, y, z: w first.
LuaQuaternion::LuaQuaternion(lua_State* L) : q(QuatIdentity())
{
    // w is read first because the Quaternion initialiser below lists x, y, z before w;
    // quaternion(2, 0, 0, 0) normalises to w = 1 with x, y, z at 0.
    float w = CheckFloat(L, 1);
    q = Normalized({CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4), w});
}

int LuaQuaternion::w(lua_State* L) { return PushFloat(L, q.w); }
int LuaQuaternion::x(lua_State* L) { return PushFloat(L, q.x); }
int LuaQuaternion::y(lua_State* L) { return PushFloat(L, q.y); }
int LuaQuaternion::z(lua_State* L) { return PushFloat(L, q.z); }

int LuaQuaternion::SetW(lua_State* L) { return SetFromArgument(L, &q.w); }
int LuaQuaternion::SetX(lua_State* L) { return SetFromArgument(L, &q.x); }
int LuaQuaternion::SetY(lua_State* L) { return SetFromArgument(L, &q.y); }
int LuaQuaternion::SetZ(lua_State* L) { return SetFromArgument(L, &q.z); }

// w, x, y, z without normalising; the fourth argument is returned.
int LuaQuaternion::set(lua_State* L)
{
    float w = CheckFloat(L, 1);
    // Stored as given, so the norm can differ from 1 until normalize is called.
    q = {CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4), w};
    // Index 4 holds z, so q:set(1, 0, 0, 0.5) returns 0.5.
    lua_pushvalue(L, 4);
    return 1;
}

int LuaQuaternion::normalize(lua_State*)
{
    q = Normalized(q);
    return 0;
}

int LuaQuaternion::norm(lua_State* L) { return PushFloat(L, std::sqrt(QuatDot(q, q))); }
int LuaQuaternion::normsqr(lua_State* L) { return PushFloat(L, QuatDot(q, q)); }

int LuaQuaternion::zero(lua_State*)
{
    // Resets to the same QuatIdentity() value the constructor's initialiser uses.
    q = QuatIdentity();
    return 0;
}

int LuaQuaternion::equal(lua_State* L)
{
    const Quaternion& p = *CheckQuaternion(L, 1);
    // Exact comparison of all four components, like gvector's equal.
    return PushBool(L, q.w == p.w && q.x == p.x && q.y == p.y && q.z == p.z);
}

int LuaQuaternion::make(lua_State* L)
{
    QuatFromGVectors(&q, *CheckGVector(L, 1), *CheckGVector(L, 2));
    return 0;
}

int LuaQuaternion::rotate(lua_State* L)
{
    // Passes the argument as the second operand of QuatMultiply, which writes its result into q.
    QuatMultiply(&q, *CheckQuaternion(L, 1));
    return 0;
}

int LuaQuaternion::dot(lua_State* L) { return PushFloat(L, QuatDot(q, *CheckQuaternion(L, 1))); }
int LuaQuaternion::clone(lua_State* L) { return PushQuat(L, q); }

int LuaQuaternion::copy(lua_State* L)
{
    q = *CheckQuaternion(L, 1);
    return 0;
}

int LuaQuaternion::mul(lua_State* L)
{
    float n = ToFloat(L, 1);
    // Scales all four components with no renormalising; a non-number factor reads as 0.
    q = {q.x * n, q.y * n, q.z * n, q.w * n};
    return 0;
}

int LuaQuaternion::angvel(lua_State* L)
{
    QuatAddAngularVelocity(&q, *CheckGVector(L, 1));
    return 0;
}

int LuaQuaternion::op_unm(lua_State* L) { return PushQuat(L, {q.x, q.y, q.z, -q.w}); }

int LuaQuaternion::op_newindex(lua_State* L)
{
    // Same rules as gvector's __newindex, with w added: only the first character of the key counts
    // and the value is not checked.
    float value = ToFloat(L, 2);
    switch (KeyLetter(L, 1)) {
    case 'w': q.w = value; break;
    case 'x': q.x = value; break;
    case 'y': q.y = value; break;
    case 'z': q.z = value; break;
    default: break;
    }
    return 0;
}
