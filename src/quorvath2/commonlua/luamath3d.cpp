// The `math3d` module. Every vector or quaternion result is a new object;
// arithmetic runs in 32-bit floats as the engine's vector code does.
#include "quorvath2/commonlua/luamath3d.h"

#include <cmath>
#include <cstdlib>

#include "nq/utils/gvector.h"
#include "quorvath2/commonlua/luabit.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath2/oe/collisiongeom.h"

namespace {

// Unchecked: a value that is not a number (or no value) reads as 0.
float ToFloat(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

int ReturnGVector(lua_State* L, const GVector& v)
{
    PushGVector(L, v);
    return 1;
}

Matrix3 RotationOf(lua_State* L, int index)
{
    Matrix3 m;
    QuatToMatrix3(&m, *CheckQuaternion(L, index));
    return m;
}

// The row vector v times M: the transpose of M applied to v.
int Lua_RotateGVector(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    const Matrix3 m = RotationOf(L, 2);
    const float* e = m.m;
    return ReturnGVector(L, {e[0] * v.x + e[3] * v.y + e[6] * v.z,
                             e[1] * v.x + e[4] * v.y + e[7] * v.z,
                             e[2] * v.x + e[5] * v.y + e[8] * v.z});
}

int Lua_QuatToMatrix(lua_State* L)
{
    const Matrix3 m = RotationOf(L, 1);
    const float* e = m.m;
    const GVector rows[3] = {{e[0], e[1], e[2]}, {e[3], e[4], e[5]}, {e[6], e[7], e[8]}};
    PushAxesTable(L, rows);
    return 1;
}

// A point on the band of the sphere between the heights min * radius and
// max * radius: a uniform longitude, then a uniform sine of the latitude.
int Lua_RandomGVector(lua_State* L)
{
    const double kRandMax = 2147483647.0;
    double radius = lua_tonumber(L, 1);
    double low = lua_tonumber(L, 2);
    double high = lua_tonumber(L, 3);
    double longitude = rand() * 6.283185307179586 / kRandMax;
    double latitude = asin(low + rand() * (high - low) / kRandMax);
    return ReturnGVector(L, {static_cast<float>(cos(longitude) * cos(latitude) * radius),
                             static_cast<float>(sin(longitude) * cos(latitude) * radius),
                             static_cast<float>(sin(latitude) * radius)});
}

// Nothing for a nil argument; no value at all is a type error.
int Lua_MakeQuatFromGVectors(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TNIL || lua_type(L, 2) == LUA_TNIL)
        return 0;
    Quaternion q;
    QuatFromGVectors(&q, *CheckGVector(L, 1), *CheckGVector(L, 2));
    PushQuaternion(L, q);
    return 1;
}

int Lua_MapToSphere(lua_State* L)
{
    GVector v;
    MapToSphere(&v, ToFloat(L, 1), ToFloat(L, 2));
    return ReturnGVector(L, v);
}

int Lua_AddVector(lua_State* L)
{
    return ReturnGVector(L, *CheckGVector(L, 1) + *CheckGVector(L, 2));
}

int Lua_SubtractVector(lua_State* L)
{
    return ReturnGVector(L, *CheckGVector(L, 1) - *CheckGVector(L, 2));
}

int Lua_CrossVector(lua_State* L)
{
    return ReturnGVector(L, Cross(*CheckGVector(L, 1), *CheckGVector(L, 2)));
}

int Lua_PointSegSqrDist(lua_State* L)
{
    float t = 0.0f;
    float distance = PointSegmentDistanceSq(*CheckGVector(L, 1), *CheckGVector(L, 2), *CheckGVector(L, 3), &t);
    lua_pushnumber(L, distance);
    lua_pushnumber(L, t);
    return 2;
}

// The first time ahead at which |d + w t| = r, with d and w the relative
// position and velocity: the smaller positive root of
// e t^2 + b t + c = 0, e = |w|^2, b = 2 d.w, c = |d|^2 - r^2.
double TimeToContact(const GVector& d, const GVector& w, float r)
{
    float c = Dot(d, d) - r * r;
    if (c <= 0.0f)
        return 0.0;
    float e = Dot(w, w);
    if (e <= 1e-5f)
        return kNoContactAhead;
    float b = 2.0f * Dot(d, w);
    float disc = b * b - 4.0f * e * c;
    if (disc < 0.0f)
        return kNoContactAhead;
    float root = std::sqrt(disc);
    float t1 = (-root - b) / (2.0f * e);
    if (t1 > 0.0f)
        return t1;
    float t2 = (root - b) / (2.0f * e);
    return t2 > 0.0f ? t2 : kNoContactAhead;
}

int Lua_ShipTorpedoCollisionCheck(lua_State* L)
{
    const GVector pa = *CheckGVector(L, 1);
    const GVector va = *CheckGVector(L, 2);
    const GVector pb = *CheckGVector(L, 3);
    const GVector vb = *CheckGVector(L, 4);
    lua_pushnumber(L, TimeToContact(pb - pa, vb - va, ToFloat(L, 5)));
    return 1;
}

}  // namespace

const luaL_Reg kLuaMath3dFunctions[] = {
    {"BitAnd", Lua_BitAnd},
    {"RotateGVector", Lua_RotateGVector},
    {"QuatToMatrix", Lua_QuatToMatrix},
    {"RandomGVector", Lua_RandomGVector},
    {"MakeQuatFromGVectors", Lua_MakeQuatFromGVectors},
    {"MapToSphere", Lua_MapToSphere},
    {"addvector", Lua_AddVector},
    {"subtractvector", Lua_SubtractVector},
    {"crossvector", Lua_CrossVector},
    {"PointSegSqrDist", Lua_PointSegSqrDist},
    {"ShipTorpedoCollisionCheck", Lua_ShipTorpedoCollisionCheck},
    {nullptr, nullptr},
};

int OpenLuaMath3dModules(lua_State* L)
{
    Luna<LuaGVector>::Register(L);
    Luna<LuaQuaternion>::Register(L);
    luaL_register(L, "math3d", kLuaMath3dFunctions);
    lua_pop(L, 1);
    luaL_register(L, "bit", kLuaBitFunctions);
    lua_pop(L, 1);
    return 1;
}
