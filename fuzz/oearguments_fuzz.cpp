// Fuzzes the argument lists scripts give the object-engine module `OE` and
// the "OEObject" methods, on a small live world: a box and a ship in the
// world (globals a and b), a zone and a beam fence type, a game clock a few
// steps ahead of the engine.
// Input: a run of calls, each
//
//   [which] [count] [kind ...]
//
// `which` picks an OE function (even) or an OEObject method (odd) from
// their registration tables; the method's receiver is its first argument
// like any other. `count` % 8 arguments follow, each picked by a kind byte:
// nil, a small integer (next byte), a text (next byte's length of bytes), or
// one value of the pool below: booleans, NaN, infinities, huge and negative
// numbers, object keys, type names, tables, vectors and quaternions (also of
// NaN), the live objects, an empty OEObject, userdata of the wrong kind and a
// function. A Lua error is a fine answer; a crash, a leak or undefined
// behaviour is not. DumpScene may write only /dev/null.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/clock.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luaoe.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/worldobjects.h"

#include "fuzzobjects.h"
#include "fuzztext.h"

namespace {

using fuzztext::Check;

// Puts the world's objects and the argument pool into globals.
const char kWorldScript[] = R"(
a = OE.CreateObject("box", {position = gvector(0, 0, 0)})
b = OE.CreateObject("ship", {position = gvector(4, 0, 0), orientation = quaternion(0, 0, 1, 0)})
OE.AddToWorld(a, false)
OE.AddToWorld(b, true)
local nan = 0 / 0
pool = {
  true, false, nan, math.huge, -math.huge, 1e300, -1e300, 2^31, 2^32 + 5, -2^63, 2^53, -1, 0, 1, 0.5, 65535,
  65536, a:ID(), a:Node(), a:ObjectID(), b:ID(), b:ObjectID(),
  "box", "ship", "zone", "fence", "", "/dev/null", "position", "MeshName",
  {}, {position = gvector(1, 2, 3), velocity = gvector(nan, 1, 1), parent = a}, {orientation = quaternion(0, 0, 0, 0)},
  {position = "x"}, {parent = OEObject()}, {1, 2, 3},
  gvector(1, 2, 3), gvector(nan, math.huge, 0), gvector(0, 0, 0), gvector(-1e30, 1e30, 4),
  quaternion(1, 0, 0, 0), quaternion(nan, 0, 0, 0),
  a, b, a, b, OEObject(), EventBuffer("\1\2\3\4\5\6\7\8"), EventBuffer(), function() return a end, print,
}
)";

// The functions and methods, by name, from their registration tables.
struct Callables {
    std::vector<const char*> functions;
    std::vector<const char*> methods;
};

const Callables& Names()
{
    static const Callables names = [] {
        Callables c;
        for (const luaL_Reg* r = kLuaOEFunctions; r->name; ++r)
            c.functions.push_back(r->name);
        for (const auto* m = LuaOEObject::LuaMethods; m->name; ++m)
            c.methods.push_back(m->name);
        return c;
    }();
    return names;
}

bool OnlyDevNull(const char* path) { return path && std::strcmp(path, "/dev/null") == 0; }

lua_State* State()
{
    static lua_State* L = [] {
        lua_State* s = NewLuaHostState();
        Luna<LuaGVector>::Register(s);
        Luna<LuaQuaternion>::Register(s);
        Luna<LuaEncodeBuffer>::Register(s);
        RegisterOEModule(s);
        lua_settop(s, 0);
        SetOEWritePathCheck(OnlyDevNull);
        return s;
    }();
    return L;
}

// Reads the input a byte at a time; past its end every byte is 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text(size_t length)
    {
        length = std::min(length, size_ - at_);
        std::string text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void PushArgument(lua_State* L, Bytes& in, int pool)
{
    const uint8_t kind = in.Next();
    if (kind == 0) {
        lua_pushnil(L);
    } else if (kind == 1) {
        lua_pushinteger(L, static_cast<int8_t>(in.Next()));
    } else if (kind == 2) {
        const std::string text = in.Text(in.Next() % 32);
        lua_pushlstring(L, text.data(), text.size());
    } else {
        lua_rawgeti(L, pool, (kind - 3) % static_cast<int>(lua_objlen(L, pool)) + 1);
    }
}

// One call from the input; its results and error are dropped.
void CallOne(lua_State* L, Bytes& in, int pool)
{
    const Callables& names = Names();
    const uint8_t which = in.Next();
    const bool method = which & 1;
    const std::vector<const char*>& list = method ? names.methods : names.functions;
    lua_getglobal(L, method ? "OEObject" : "OE");
    lua_getfield(L, -1, list[(which >> 1) % list.size()]);
    lua_remove(L, -2);
    const int count = in.Next() % 8;
    for (int i = 0; i < count; ++i)
        PushArgument(L, in, pool);
    lua_pcall(L, count, 0, 0);
    lua_settop(L, pool);
}

void DefineTypes()
{
    struct Row {
        const char* name;
        const char* className;
        const char* key;
        const char* value;
    };
    static const Row kTypes[] = {
        {"box", "StdObjectClass", "HitPoints", "100"},
        {"ship", "StdShipClass", "NumPowerCellPorts", "2"},
        {"zone", "SafeZoneClass", "size", "10 20 30"},
        {"fence", "BeamFenceClass", "HitPoints", "50"},
    };
    for (const Row& row : kTypes) {
        ParameterTable table;
        table.SetParameter(row.key, row.value);
        ParameterTableLoader::Dispatch("object", DefinitionInfo{row.name, row.className, "Generic"}, table);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        fuzztext::SilenceGameLog();
        InstallHuffmanContextTables();
        WorldObjectClassesRegistered();
        // Links the ship class, whose file registers its maker.
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        return linkShip != nullptr;
    }();
    Check(ready, "the object classes are linked");
    if (size > 4096)
        return 0;
    lua_State* L = State();
    GameClock clock;
    {
        FuzzObjectWorld world;
        DefineTypes();
        clock.Reset(world.engine.engine_time + 3 * world.engine.step_ms);
        SetCurrentGameClock(&clock);
        SetOEPaused(0);
        Check(luaL_loadbuffer(L, kWorldScript, sizeof kWorldScript - 1, "=world") == 0 && lua_pcall(L, 0, 0, 0) == 0,
              "the world script runs");
        lua_getglobal(L, "pool");
        const int pool = lua_gettop(L);
        Bytes in(data, size);
        for (int calls = 0; in.More() && calls < 64; ++calls)
            CallOne(L, in, pool);
        lua_settop(L, 0);
        // The script's values let go of the objects before the world goes.
        for (const char* name : {"a", "b", "pool"}) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        world.engine.SetNumWorkerThreads(0);
    }
    SetCurrentGameClock(nullptr);
    return 0;
}
