// Typed userdata, the table-building half of Luna<T>, and the vector,
// quaternion, boolean and trajectory helpers.
#include "quorvath2/commonlua/luna.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Registry names of the gvector and quaternion metatables; PushTypedUserdata, CheckGVector and
// IsGVector look them up by these strings, so they must match the names the two types are
// registered under.
const char kGVectorType[] = "gvector";
const char kQuaternionType[] = "quaternion";

// Metamethods that Luna stores in the metatable; any other name (__eq, __lt,
// __len ...) is a plain method.
const char* const kOperatorNames[] = {"__add", "__sub", "__mul", "__div", "__unm", "__newindex"};

// LunaAddMethod uses this to choose the table: a match goes into the metatable, where Lua looks
// for operators; anything else goes into the methods table.
bool IsOperatorName(const char* name)
{
    for (const char* op : kOperatorNames)
        if (strcmp(name, op) == 0)
            return true;
    return false;
}

// Turns a negative stack index into an absolute one so that later pushes do not move it.
// Pseudo-indices such as the registry pass through unchanged. Example: top 5, index -2 gives 5 - 2
// + 1 = 4.
int AbsoluteIndex(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// Expects the target table on top; after the push it sits at -2.
void SetGVectorField(lua_State* L, const char* key, const GVector& v)
{
    PushGVector(L, v);
    lua_setfield(L, -2, key);
}

}  // namespace

// If the type was never registered, lua_getfield pushes nil and lua_setmetatable leaves the block
// without a metatable. luaL_ref pops the userdata, so with refOut the stack is left as found.
void* PushTypedUserdata(size_t size, lua_State* L, const char* typeName, int* refOut)
{
    void* block = lua_newuserdata(L, size);
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    lua_setmetatable(L, -2);
    if (refOut)
        *refOut = luaL_ref(L, LUA_REGISTRYINDEX);
    return block;
}

// ---- Luna ---------------------------------------------------------------

constinit thread_local LunaRunningCall g_lunaRunning[kLunaMaxRunning] = {};
// Counts every nested call, including calls past kLunaMaxRunning that have no slot, so readers
// clamp it before indexing.
constinit thread_local int g_lunaRunningDepth = 0;

namespace {

// Registry table of userdata whose destruction waits for their method:
// light userdata (the object) -> the userdata.
const char kDeferredTable[] = "luna.deferred";

// Creates the registry table lazily on first use. Either way, the table is left on the stack top.
void PushDeferredTable(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kDeferredTable);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kDeferredTable);
}

}  // namespace

bool LunaDeferCollection(lua_State* L, void* object, void (*destroy)(void*))
{
    // Scans from index 0, so the outermost running call on this object is the one that gets the
    // destroy function.
    const int depth = std::min(g_lunaRunningDepth, kLunaMaxRunning);
    for (int i = 0; i < depth; ++i) {
        if (g_lunaRunning[i].object != object)
            continue;
        g_lunaRunning[i].destroy = destroy;
        // The userdata (argument 1 of __gc) stays reachable until the call
        // returns; it was finalised now, so no second __gc runs later.
        PushDeferredTable(L);
        lua_pushlightuserdata(L, object);
        // Index 1 is the userdata passed to __gc. Keyed by the object pointer, it stays referenced
        // until LunaFinishDeferred removes the entry.
        lua_pushvalue(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        // True tells gc_T to skip the destructor; the running call runs it instead.
        return true;
    }
    return false;
}

void LunaFinishDeferred(lua_State* L, const LunaRunningCall& call)
{
    // The destructor runs while the table entry still holds the userdata, so the object's memory
    // stays valid throughout.
    call.destroy(call.object);
    // While an error unwinds the call the state takes no calls; the entry
    // then stays and only keeps the spent userdata's memory.
    if (std::uncaught_exceptions() > 0)
        return;
    PushDeferredTable(L);
    lua_pushlightuserdata(L, call.object);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LunaBeginRegister(lua_State* L, const char* typeName, lua_CFunction construct,
                       lua_CFunction collect, lua_CFunction tostring)
{
    lua_newtable(L);
    int methods = lua_gettop(L);
    luaL_newmetatable(L, typeName);
    int meta = lua_gettop(L);

    // Stack is now methods, metatable. With __metatable set to the methods table, getmetatable on
    // an object returns the methods table and never exposes the real metatable.
    lua_pushvalue(L, methods);
    lua_setfield(L, LUA_GLOBALSINDEX, typeName);
    lua_pushvalue(L, methods);
    lua_setfield(L, meta, "__metatable");
    lua_pushvalue(L, methods);
    lua_setfield(L, meta, "__index");
    lua_pushcfunction(L, tostring);
    lua_setfield(L, meta, "__tostring");
    lua_pushcfunction(L, collect);
    lua_setfield(L, meta, "__gc");

    // __call makes T(...) call construct with the methods table as argument 1; this is why
    // LunaBeginNew removes index 1.
    lua_newtable(L);
    lua_pushcfunction(L, construct);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, methods);
}

void LunaAddMethod(lua_State* L, const char* name, void* entry, lua_CFunction thunk)
{
    // Expects the methods table at -2 and the metatable at -1. After the push, -2 is the
    // metatable, which becomes upvalue 2; LunaSelf compares objects against it.
    lua_pushlightuserdata(L, entry);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, thunk, 2);
    lua_setfield(L, IsOperatorName(name) ? -2 : -3, name);
}

void* LunaBeginNew(lua_State* L, size_t size, int* ref)
{
    lua_remove(L, 1);
    void* block = lua_newuserdata(L, size);
    *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return block;
}

void LunaFinishNew(lua_State* L, const char* typeName, int ref)
{
    // Discards whatever the constructor left. The metatable, and with it __gc, is attached only
    // after construction succeeded.
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    lua_setmetatable(L, -2);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void LunaAbandonNew(lua_State* L, int ref)
{
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void* LunaCheckUserdata(lua_State* L, int index, const char* typeName)
{
    // luaL_typerror raises and does not return. This check keeps light userdata out of
    // luaL_checkudata.
    if (lua_type(L, index) != LUA_TUSERDATA)
        luaL_typerror(L, index, typeName);
    return luaL_checkudata(L, index, typeName);
}

int LunaToString(lua_State* L, const char* typeName)
{
    void* self = luaL_checkudata(L, 1, typeName);
    lua_pushfstring(L, "%s (%p)", typeName, self);
    return 1;
}

// ---- Vector and quaternion helpers --------------------------------------

void PushGVector(lua_State* L, const GVector& v)
{
    memcpy(PushTypedUserdata(sizeof(GVector), L, kGVectorType, nullptr), &v, sizeof v);
}

void PushQuaternion(lua_State* L, const Quaternion& q)
{
    memcpy(PushTypedUserdata(sizeof(Quaternion), L, kQuaternionType, nullptr), &q, sizeof q);
}

GVector* CheckGVector(lua_State* L, int index)
{
    return static_cast<GVector*>(LunaCheckUserdata(L, index, kGVectorType));
}

Quaternion* CheckQuaternion(lua_State* L, int index)
{
    return static_cast<Quaternion*>(LunaCheckUserdata(L, index, kQuaternionType));
}

bool IsGVector(lua_State* L, int index)
{
    // lua_getmetatable pushes only when it succeeds, so the early returns leave the stack
    // untouched; the pop removes the metatable and the registry value.
    if (!lua_isuserdata(L, index) || lua_islightuserdata(L, index) || !lua_getmetatable(L, index))
        return false;
    lua_getfield(L, LUA_REGISTRYINDEX, kGVectorType);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

GVector* OptGVector(lua_State* L, GVector* def, int index)
{
    // Never raises: any value that is not a gvector yields def.
    return IsGVector(L, index) ? static_cast<GVector*>(lua_touserdata(L, index)) : def;
}

int CheckBoolean(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        luaL_typerror(L, index, "boolean");
    return lua_toboolean(L, index);
}

TrajectoryState CheckTrajectoryTable(lua_State* L, int index)
{
    TrajectoryState s = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, QuatIdentity()};
    index = AbsoluteIndex(L, index);
    GVector* vectors[] = {&s.position, &s.velocity, &s.angvelocity};
    const char* const keys[] = {"position", "velocity", "angvelocity"};
    for (int i = 0; i < 3; ++i) {
        lua_getfield(L, index, keys[i]);
        if (!lua_isnil(L, -1))
            *vectors[i] = *CheckGVector(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_getfield(L, index, "orientation");
    if (!lua_isnil(L, -1))
        s.orientation = *CheckQuaternion(L, lua_gettop(L));
    lua_pop(L, 1);
    return s;
}

void PushTrajectoryTable(lua_State* L, const TrajectoryState& s)
{
    // Preallocates hash space for the four keys.
    lua_createtable(L, 0, 4);
    SetGVectorField(L, "position", s.position);
    SetGVectorField(L, "velocity", s.velocity);
    SetGVectorField(L, "angvelocity", s.angvelocity);
    PushQuaternion(L, s.orientation);
    lua_setfield(L, -2, "orientation");
}

void PushAxesTable(lua_State* L, const GVector* rows)
{
    lua_createtable(L, 0, 3);
    SetGVectorField(L, "x", rows[0]);
    SetGVectorField(L, "y", rows[1]);
    SetGVectorField(L, "z", rows[2]);
}
