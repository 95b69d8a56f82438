// The Lua types "gvector" and "quaternion", bound through Luna.
//
// Each userdata holds exactly the engine value (a GVector, a Quaternion), so
// the helpers of luna.h read and write the same bytes. Methods change the
// object in place; the operators build new objects. Oddities the scripts
// rely on:
//   quaternion(w, x, y, z)    w first, then normalised
//   v * w                     the dot product (a number)
//   v / w                     the cross product (a gvector)
//   v.x                       the method x, not the coordinate
//   v.yaw = 5                 sets y: only a key's first character counts
//   -q                        negates w only
//   q:set(w, x, y, z)         returns its fourth argument
#pragma once

#include "quorvath2/commonlua/luna.h"

class LuaGVector {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaGVector> LuaMethods[];

    explicit LuaGVector(lua_State* L);

    int x(lua_State* L);
    int y(lua_State* L);
    int z(lua_State* L);
    int SetX(lua_State* L);
    int SetY(lua_State* L);
    int SetZ(lua_State* L);
    int set(lua_State* L);
    int normalize(lua_State* L);
    int length(lua_State* L);
    int lengthsqr(lua_State* L);
    int zero(lua_State* L);
    int equal(lua_State* L);
    int dist(lua_State* L);
    int distsqr(lua_State* L);
    int clone(lua_State* L);
    int copy(lua_State* L);
    int add(lua_State* L);
    int subtract(lua_State* L);
    int cross(lua_State* L);
    int dot(lua_State* L);
    int div(lua_State* L);
    int mul(lua_State* L);
    int mul3(lua_State* L);
    int negate(lua_State* L);
    int op_add(lua_State* L);
    int op_sub(lua_State* L);
    int op_mul(lua_State* L);
    int op_div(lua_State* L);
    int op_unm(lua_State* L);
    int op_newindex(lua_State* L);

    GVector v;
};

class LuaQuaternion {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaQuaternion> LuaMethods[];

    explicit LuaQuaternion(lua_State* L);

    int w(lua_State* L);
    int x(lua_State* L);
    int y(lua_State* L);
    int z(lua_State* L);
    int SetW(lua_State* L);
    int SetX(lua_State* L);
    int SetY(lua_State* L);
    int SetZ(lua_State* L);
    int set(lua_State* L);
    int normalize(lua_State* L);
    int norm(lua_State* L);
    int normsqr(lua_State* L);
    int zero(lua_State* L);
    int equal(lua_State* L);
    int make(lua_State* L);
    int rotate(lua_State* L);
    int dot(lua_State* L);
    int clone(lua_State* L);
    int copy(lua_State* L);
    int mul(lua_State* L);
    int angvel(lua_State* L);
    int op_unm(lua_State* L);
    int op_newindex(lua_State* L);

    Quaternion q;
};

static_assert(sizeof(LuaGVector) == sizeof(GVector), "a gvector userdata is a GVector");
static_assert(sizeof(LuaQuaternion) == sizeof(Quaternion), "a quaternion userdata is a Quaternion");
