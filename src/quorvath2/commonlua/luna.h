// Typed userdata and the class binding Luna<T>.
//
// A bound object lives inside its Lua full userdata (no separate allocation,
// no header); the userdata's metatable is the registry metatable named by the
// type name. For a bound class T the Lua side holds:
//
//   global T::LuaTypeName    the methods table: one closure per method;
//                            its own metatable has __call = constructor
//   registry[LuaTypeName]    the metatable: __metatable = __index = methods
//                            table, __tostring, __gc, and the methods named
//                            __add __sub __mul __div __unm __newindex
//
// A bound class supplies:
//   static const char LuaTypeName[];
//   static const LunaMethodEntry<T> LuaMethods[];   ends with a null name
//   T(lua_State*)                                    arguments at 1..n
//   ~T()                                             run by __gc
// and each method is int T::method(lua_State*) seeing its arguments at 1..n
// (the object itself removed). An operator's object must be the left operand.
//
// Every Lua table is built in luna.cpp. A method call's type check and self
// removal are inline here (LunaSelf), and the first kDirectThunks methods of a
// class get a C function of their own that calls the member directly, so the
// common call reads no upvalue for its entry; further methods share `thunk`.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include <lua.hpp>

#include "nq/utils/gvector.h"

template <class T>
struct LunaMethodEntry {
    const char* name;
    int (T::*method)(lua_State*);
};

// Creates a userdata of `size` bytes with the registry metatable `typeName`
// (none when that type was never registered). With refOut the userdata is
// moved into the registry and its reference stored; otherwise it is left on
// the stack top. Returns the block.
void* PushTypedUserdata(size_t size, lua_State* L, const char* typeName, int* refOut);

// ---- Non-template halves of Luna<T> --------------------------------------

// Creates the methods table and the metatable and leaves both on the stack
// (metatable on top).
void LunaBeginRegister(lua_State* L, const char* typeName, lua_CFunction construct,
                       lua_CFunction collect, lua_CFunction tostring);
// Adds a closure of thunk over `entry` and the metatable to the metatable
// (operators) or the methods table (everything else); the two tables stay on
// the stack.
void LunaAddMethod(lua_State* L, const char* name, void* entry, lua_CFunction thunk);
// Drops the constructor's methods-table argument and makes an unregistered
// block of `size` bytes held by the registry (reference in *ref).
void* LunaBeginNew(lua_State* L, size_t size, int* ref);
// Gives the constructed block its metatable, leaves it alone on the stack and
// releases the registry reference.
void LunaFinishNew(lua_State* L, const char* typeName, int ref);
// Releases the reference of a block whose constructor failed; the block has
// no metatable, so nothing runs its destructor.
void LunaAbandonNew(lua_State* L, int ref);
// luaL_checkudata for a bound type, refusing light userdata as well: those
// share one metatable per state, which the debug library can set to a bound
// type's, and their pointer is no object. Raises the same type error.
void* LunaCheckUserdata(lua_State* L, int index, const char* typeName);

// The object at index 1 after the type check; the object is removed from the
// stack so a method sees its own arguments from 1. Called from a method's
// closure, whose upvalue 2 is the type's metatable: comparing with it costs a
// fraction of luaL_checkudata's registry lookup by name; anything else goes
// through LunaCheckUserdata for its verdict and error. A call without
// arguments (the common accessor) drops object and metatable in one step.
inline void* LunaSelf(lua_State* L, const char* typeName)
{
    const int top = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        if (lua_rawequal(L, -1, lua_upvalueindex(2))) {
            void* self = lua_touserdata(L, 1);
            if (top == 1) {
                lua_settop(L, 0);
            } else {
                lua_settop(L, -2);
                lua_remove(L, 1);
            }
            return self;
        }
        lua_settop(L, -2);
    }
    void* self = LunaCheckUserdata(L, 1, typeName);
    lua_remove(L, 1);
    return self;
}

int LunaToString(lua_State* L, const char* typeName);

// Objects whose method is running on this thread, outermost first. A method's
// object is removed from the stack, so a temporary (`T(1):method()`) is
// unreferenced while its method runs; a collection during the call must not
// destroy it under the method. Its __gc then only marks the outermost call on
// it, keeps the userdata alive, and that call destroys the object when it
// returns. Calls nest no deeper than Lua's C-call limit; deeper calls go
// untracked.
struct LunaRunningCall {
    void* object;
    void (*destroy)(void* object);  // set by a collection during the call
};
constexpr int kLunaMaxRunning = 256;
extern thread_local constinit LunaRunningCall g_lunaRunning[kLunaMaxRunning];
extern thread_local constinit int g_lunaRunningDepth;

// True when object's method is running: the collection is deferred to it.
bool LunaDeferCollection(lua_State* L, void* object, void (*destroy)(void*));
// Destroys an object whose collection was deferred, and lets its userdata go.
void LunaFinishDeferred(lua_State* L, const LunaRunningCall& call);

class LunaRunning {
public:
    LunaRunning(lua_State* L, void* object) : L_(L), depth_(g_lunaRunningDepth++)
    {
        if (depth_ < kLunaMaxRunning)
            g_lunaRunning[depth_] = {object, nullptr};
    }
    ~LunaRunning()
    {
        g_lunaRunningDepth = depth_;
        if (depth_ < kLunaMaxRunning && g_lunaRunning[depth_].destroy)
            LunaFinishDeferred(L_, g_lunaRunning[depth_]);
    }
    LunaRunning(const LunaRunning&) = delete;
    LunaRunning& operator=(const LunaRunning&) = delete;

private:
    lua_State* L_;
    int depth_;
};

template <class T>
class Luna {
public:
    using RegType = LunaMethodEntry<T>;

    static constexpr size_t kDirectThunks = 64;

    static void Register(lua_State* L)
    {
        static constexpr std::array<lua_CFunction, kDirectThunks> direct =
            DirectThunks(std::make_index_sequence<kDirectThunks>());
        LunaBeginRegister(L, T::LuaTypeName, new_T, gc_T, tostring_T);
        for (size_t i = 0; T::LuaMethods[i].name; ++i)
            LunaAddMethod(L, T::LuaMethods[i].name, const_cast<RegType*>(&T::LuaMethods[i]),
                          i < kDirectThunks ? direct[i] : thunk);
        lua_pop(L, 2);
    }

    static int new_T(lua_State* L)
    {
        int ref;
        void* block = LunaBeginNew(L, sizeof(T), &ref);
        try {
            new (block) T(L);
        } catch (...) {  // a Lua error in the constructor: rethrown
            LunaAbandonNew(L, ref);
            throw;
        }
        LunaFinishNew(L, T::LuaTypeName, ref);
        return 1;
    }

    static int gc_T(lua_State* L)
    {
        T* object = static_cast<T*>(luaL_checkudata(L, 1, T::LuaTypeName));
        if (!LunaDeferCollection(L, object, destroy_T))
            object->~T();
        return 0;
    }

    static void destroy_T(void* object) { static_cast<T*>(object)->~T(); }

    static int tostring_T(lua_State* L) { return LunaToString(L, T::LuaTypeName); }

    // The entry comes from upvalue 1.
    static int thunk(lua_State* L)
    {
        T* self = static_cast<T*>(LunaSelf(L, T::LuaTypeName));
        const RegType* entry = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
        LunaRunning running(L, self);
        return (self->*(entry->method))(L);
    }

private:
    // The method of entry I, with the entry known at compile time. Only
    // entries that exist are ever registered with their direct thunk; the
    // list is reached through a pointer because its length is not known here
    // (thunks past its end are instantiated, never registered).
    template <size_t I>
    static int directThunk(lua_State* L)
    {
        T* self = static_cast<T*>(LunaSelf(L, T::LuaTypeName));
        const RegType* const entries = &T::LuaMethods[0];
        LunaRunning running(L, self);
        return (self->*(entries[I].method))(L);
    }

    template <size_t... I>
    static constexpr std::array<lua_CFunction, sizeof...(I)> DirectThunks(std::index_sequence<I...>)
    {
        return {&directThunk<I>...};
    }
};

// ---- Helpers for bindings ------------------------------------------------

struct TrajectoryState {
    GVector position;
    GVector velocity;
    GVector angvelocity;
    Quaternion orientation;
};

// New "gvector" / "quaternion" holding a copy.
void PushGVector(lua_State* L, const GVector& v);
void PushQuaternion(lua_State* L, const Quaternion& q);
// The live object inside the userdata at index (writes change the Lua value);
// Lua's type error for anything else.
GVector* CheckGVector(lua_State* L, int index);
Quaternion* CheckQuaternion(lua_State* L, int index);
bool IsGVector(lua_State* L, int index);
GVector* OptGVector(lua_State* L, GVector* def, int index);
// 1 for any value but nil and false, 0 for false, the type error for nil or
// no value.
int CheckBoolean(lua_State* L, int index);
// Keys "position", "velocity", "angvelocity" (gvectors) and "orientation" (a
// quaternion); a missing key keeps zero or the identity.
TrajectoryState CheckTrajectoryTable(lua_State* L, int index);
void PushTrajectoryTable(lua_State* L, const TrajectoryState& s);
// {x = rows[0], y = rows[1], z = rows[2]} as new gvectors.
void PushAxesTable(lua_State* L, const GVector* rows);
