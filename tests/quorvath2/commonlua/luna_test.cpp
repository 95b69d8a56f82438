// Typed userdata, the Luna class binding and the argument helpers.
#include <array>
#include <string>
#include <utility>

#include "luatest.h"

namespace {

// A bound class with a resource, to see constructor failures and collection.
class Counted {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<Counted> LuaMethods[];
    static int live;

    explicit Counted(lua_State* L) : label(64, 'x')
    {
        // The member is built before this check fails: a failed construction
        // must neither leak nor be destroyed a second time by __gc.
        value = int(luaL_checkinteger(L, 1));
        ++live;
    }
    ~Counted() { --live; }

    int get(lua_State* L)
    {
        lua_pushinteger(L, value);
        lua_pushinteger(L, lua_gettop(L) - 1);  // own arguments seen
        return 2;
    }
    int add(lua_State* L)
    {
        lua_pushinteger(L, value + luaL_checkinteger(L, 1));
        return 1;
    }
    // Runs full collections, then answers from the object's own members: the
    // object count and the label's length. With `fail`, raises afterwards.
    int collect(lua_State* L)
    {
        bool fail = lua_toboolean(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (fail)
            luaL_error(L, "failed after collecting");
        lua_pushinteger(L, live);
        lua_pushinteger(L, lua_Integer(label.size()));
        return 2;
    }
    // Named like a metamethod that Luna leaves among the plain methods.
    int eq(lua_State* L)
    {
        lua_pushboolean(L, 1);
        return 1;
    }

    std::string label;
    int value;
};

const char Counted::LuaTypeName[] = "Counted";
const LunaMethodEntry<Counted> Counted::LuaMethods[] = {
    {"get", &Counted::get},
    {"collect", &Counted::collect},
    {"__add", &Counted::add},
    {"__eq", &Counted::eq},
    {nullptr, nullptr},
};
int Counted::live = 0;

// A bound class with more methods than get a call path of their own: m0 to
// m69 each return their number and the count of their own arguments.
constexpr size_t kManyMethods = 70;

struct MethodNames {
    char text[kManyMethods][4];
    constexpr MethodNames() : text{}
    {
        for (size_t i = 0; i < kManyMethods; ++i) {
            text[i][0] = 'm';
            text[i][1] = i < 10 ? char('0' + i) : char('0' + i / 10);
            text[i][2] = i < 10 ? 0 : char('0' + i % 10);
        }
    }
};
constexpr MethodNames kManyNames;

class Many {
public:
    static const char LuaTypeName[];
    static const std::array<LunaMethodEntry<Many>, kManyMethods + 1> LuaMethods;
    explicit Many(lua_State*) {}

    template <int N>
    int Number(lua_State* L)
    {
        lua_pushinteger(L, N);
        lua_pushinteger(L, lua_gettop(L) - 1);
        return 2;
    }
};

template <size_t... I>
constexpr std::array<LunaMethodEntry<Many>, sizeof...(I) + 1> ManyEntries(std::index_sequence<I...>)
{
    return {{{kManyNames.text[I], &Many::Number<int(I)>}..., {nullptr, nullptr}}};
}

const char Many::LuaTypeName[] = "Many";
const std::array<LunaMethodEntry<Many>, kManyMethods + 1> Many::LuaMethods =
    ManyEntries(std::make_index_sequence<kManyMethods>());

int CheckBool(lua_State* L)
{
    lua_pushinteger(L, CheckBoolean(L, 1));
    return 1;
}

// traj(t [, relative]): the table read back through both helpers; with
// `relative` the table is addressed from the top.
int Trajectory(lua_State* L)
{
    TrajectoryState s = CheckTrajectoryTable(L, lua_toboolean(L, 2) ? -2 : 1);
    PushTrajectoryTable(L, s);
    return 1;
}

int Axes(lua_State* L)
{
    const GVector rows[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    PushAxesTable(L, rows);
    return 1;
}

int IsGv(lua_State* L)
{
    static GVector fallback = {-1, -1, -1};
    lua_pushboolean(L, IsGVector(L, 1));
    lua_pushnumber(L, OptGVector(L, &fallback, 1)->x);
    return 2;
}

// Grows the gvector argument in place through the live pointer.
int Grow(lua_State* L)
{
    CheckGVector(L, 1)->x += 1;
    CheckQuaternion(L, 2)->w = 5;
    return 0;
}

// A light userdata: a bare pointer, here to memory that is no gvector.
float g_notAnObject[4] = {42, 42, 42, 42};
int Light(lua_State* L)
{
    lua_pushlightuserdata(L, g_notAnObject);
    return 1;
}

int Untyped(lua_State* L)
{
    PushTypedUserdata(8, L, "NeverRegistered", nullptr);
    return 1;
}

class LunaTest : public LuaTypesTest {
protected:
    void SetUp() override
    {
        LuaTypesTest::SetUp();
        Counted::live = 0;
        Luna<Counted>::Register(L);
        Luna<Many>::Register(L);
        const struct {
            const char* name;
            lua_CFunction fn;
        } functions[] = {{"checkbool", CheckBool}, {"traj", Trajectory}, {"axes", Axes},
                         {"isgv", IsGv},           {"grow", Grow},       {"untyped", Untyped},
                         {"light", Light}};
        for (const auto& f : functions)
            RegisterLuaFunction(L, nullptr, f.name, f.fn);
    }
};

TEST_F(LunaTest, BindingShape)
{
    const LuaCase cases[] = {
        {"return tostring(gvector(1, 2, 3)):match('^gvector %(0?x?%x+%)$') ~= nil", "true"},
        {"return getmetatable(gvector(1, 2, 3)) == gvector", "true"},
        {"local v = gvector(1, 2, 3) return type(v.x), v.x == gvector.x", "function, true"},
        {"return Counted(4):get('a', 'b')", "4, 2"},
        {"return Counted(4) + 3", "7"},
        {"return type(Counted.__eq), rawget(Counted, '__add')", "function, nil"},
        {"local a, b = Counted(1), Counted(1) return a == b, a:__eq(b)", "false, true"},
        {"local c = Counted(1) c.field = 2", "error: test:1: attempt to index local 'c' (a userdata value)"},
        {"local o = { len = gvector.length } return o:len()",
         "error: test:1: calling 'len' on bad self (gvector expected, got table)"},
        {"return gvector.length(quaternion(1, 0, 0, 0))",
         "error: test:1: bad argument #1 to 'length' (gvector expected, got userdata)"},
        {"return Counted('x')", "error: test:1: bad argument #1 to 'Counted' (number expected, got string)"},
        {"return getmetatable(untyped())", "nil"},
    };
    RunCases(cases, std::size(cases));
}

// Every method reaches its own member with its own arguments, whichever call
// path it has; self is checked on each of them.
TEST_F(LunaTest, EveryMethodOfALargeClass)
{
    std::string calls = "local m = Many() return ";
    std::string expected;
    for (size_t i = 0; i < kManyMethods; ++i) {
        calls += (i ? ", " : "") + std::string("select(") + (i % 2 ? "2" : "1") + ", m:" + kManyNames.text[i] +
                 (i % 3 ? "('a', 'b', 'c'))" : "())");
        expected += (i ? ", " : "") + (i % 2 ? std::to_string(i % 3 ? 3 : 0) : std::to_string(i));
    }
    EXPECT_EQ(Run(calls), expected);
    const LuaCase cases[] = {
        {"return Many.m3(Counted(1))", "error: test:1: bad argument #1 to 'm3' (Many expected, got userdata)"},
        {"return Many.m69(gvector(1, 2, 3))", "error: test:1: bad argument #1 to 'm69' (Many expected, got userdata)"},
        {"return Many.m69()", "error: test:1: bad argument #1 to 'm69' (Many expected, got no value)"},
    };
    RunCases(cases, std::size(cases));
}

// Only a full userdata carrying the type's metatable is an object of the
// type: not a table or a light userdata given that metatable, nor an object
// whose metatable was swapped for another type's.
TEST_F(LunaTest, OnlyUserdataOfTheTypePassAsSelf)
{
    const LuaCase cases[] = {
        {"local fake = setmetatable({}, debug.getregistry().Counted) return Counted.get(fake)",
         "error: test:1: bad argument #1 to 'get' (Counted expected, got table)"},
        {"local v = gvector(1, 2, 3) debug.setmetatable(v, debug.getregistry().gvector) return v:x()", "1"},
        {"local v = gvector(1, 2, 3) debug.setmetatable(v, debug.getregistry().quaternion) return gvector.x(v)",
         "error: test:1: bad argument #1 to 'x' (gvector expected, got userdata)"},
        // Light userdata share one metatable per state, which the debug
        // library can set to a bound type's: the pointer is still no object.
        {"local p = light() debug.setmetatable(p, debug.getregistry().gvector) return p:x()",
         "error: test:1: calling 'x' on bad self (gvector expected, got userdata)"},
        {"local p = light() debug.setmetatable(p, debug.getregistry().gvector) p:set(1, 2, 3)",
         "error: test:1: calling 'set' on bad self (gvector expected, got userdata)"},
        {"local p = light() debug.setmetatable(p, debug.getregistry().gvector) grow(p, quaternion(1, 0, 0, 0))",
         "error: test:1: bad argument #1 to 'grow' (gvector expected, got userdata)"},
        {"local p = light() debug.setmetatable(p, debug.getregistry().quaternion) grow(gvector(1, 2, 3), p)",
         "error: test:1: bad argument #2 to 'grow' (quaternion expected, got userdata)"},
    };
    RunCases(cases, std::size(cases));
}

// A constructor that raises leaves nothing for __gc to destroy; collected
// objects are destroyed once.
TEST_F(LunaTest, ConstructionFailureAndCollection)
{
    EXPECT_EQ(Run("for i = 1, 10 do pcall(Counted, 'bad') end keep = Counted(1) local t = Counted(2)"), "");
    EXPECT_EQ(Counted::live, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Counted::live, 1);
    lua_close(L);
    L = nullptr;
    EXPECT_EQ(Counted::live, 0);
}

// A temporary's method runs with nothing else referring to the object; a
// collection during the call destroys it only when the call returns, once.
TEST_F(LunaTest, ATemporaryOutlivesACollectionDuringItsMethod)
{
    EXPECT_EQ(Run("return Counted(5):collect()"), "1, 64");
    EXPECT_EQ(Counted::live, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Counted::live, 0);

    // The same when the method raises after the collection.
    EXPECT_EQ(Run("return pcall(function() return Counted(6):collect(true) end)"),
              "false, test:1: failed after collecting");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Counted::live, 0);
    // An object still referenced is not touched by the collections.
    EXPECT_EQ(Run("keep = Counted(7) return keep:collect()"), "1, 64");
    EXPECT_EQ(Counted::live, 1);
}

TEST_F(LunaTest, PushTypedUserdataWithReference)
{
    int ref = LUA_NOREF;
    GVector* v = static_cast<GVector*>(PushTypedUserdata(sizeof(GVector), L, "gvector", &ref));
    *v = {3, 4, 0};
    EXPECT_EQ(lua_gettop(L), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_setglobal(L, "held");
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    EXPECT_EQ(Run("return held:length()"), "5");
}

TEST_F(LunaTest, ArgumentHelpers)
{
    const LuaCase cases[] = {
        {"return checkbool(1), checkbool('no'), checkbool(true), checkbool(false), checkbool({})", "1, 1, 1, 0, 1"},
        {"return checkbool(nil)", "error: test:1: bad argument #1 to 'checkbool' (boolean expected, got nil)"},
        {"return checkbool()", "error: test:1: bad argument #1 to 'checkbool' (boolean expected, got no value)"},
        {"local t = traj({ position = gvector(1, 2, 3) }) "
         "return t.position:z(), t.velocity:length(), t.angvelocity:length(), "
         "t.orientation:w(), t.orientation:x()",
         "3, 0, 0, 1, 0"},
        {"local t = traj({ velocity = gvector(0, 0, 2), orientation = quaternion(0, 1, 0, 0) }, true) "
         "return t.velocity:z(), t.orientation:x(), t.position:length()",
         "2, 1, 0"},
        {"return (select(2, pcall(traj, { velocity = 3 }))):match('gvector expected, got number') ~= nil", "true"},
        {"return (select(2, pcall(traj, { orientation = gvector(1, 0, 0) }))):match('quaternion expected') ~= nil",
         "true"},
        {"local a = axes() return a.x:x(), a.y:y(), a.z:z()", "1, 2, 3"},
        {"return isgv(gvector(7, 0, 0))", "true, 7"},
        {"return isgv(quaternion(1, 0, 0, 0))", "false, -1"},
        {"return isgv('gvector')", "false, -1"},
        {"local v, q = gvector(1, 0, 0), quaternion(1, 0, 0, 0) grow(v, q) return v:x(), q:w()", "2, 5"},
    };
    RunCases(cases, std::size(cases));
}

}  // namespace
