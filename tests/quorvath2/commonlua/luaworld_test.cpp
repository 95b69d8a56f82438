// The scripts' world through a real Lua state: OE, "OEObject", OManager and
// BBHash over an object engine and manager with the game's object classes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "nq/kernel/clock.h"
#include "quorvath2/commonlua/luaobjdef.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luaoe.h"
#include "quorvath2/commonlua/luatest.h"
#include "quorvath2/oeobjects/oeobject.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

// An object that records the commands it is sent and answers the getters.
class RecordingObject : public Object {
public:
    // Counts destructor runs across all instances. SetUp zeroes it so the reference tests can see
    // exactly when the last holder lets go.
    static int destroyed;
    ~RecordingObject() override { ++destroyed; }

    // Reads exactly one pointer from the variadic list and answers by command number. A null
    // pointer returns at once. Colour commands 80 and 79 get special handling only when
    // collision_class is not 1. With class 1, 80 falls through to the answering list and writes
    // 42, while 79 falls through to the final word read.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        last = command;
        ++sent;
        hasArg = arg != nullptr;
        // word and number are cleared on every call, so a value left by an earlier command cannot
        // satisfy a later check.
        word = 0;
        number = 0.0f;
        if (!arg)
            return 1;
        if (command == 4) {
            text = static_cast<const char*>(arg);
            return 1;
        }
        if (command == 80 && collision_class != 1) {
            float* rgb = static_cast<float*>(arg);
            rgb[0] = 0.25f, rgb[1] = 0.5f, rgb[2] = 0.75f;
            return 1;
        }
        if (command == 79 && collision_class != 1) {
            const float* rgba = static_cast<const float*>(arg);
            colour = std::to_string(rgba[0]) + " " + std::to_string(rgba[3]);
            return 1;
        }
        // 73 and 77 are getters: they write 2.5 through the pointer, which is what
        // GetPowerupTimeout and GetInvulnerableTimer return.
        if (command == 73 || command == 77) {
            *static_cast<float*>(arg) = 2.5f;
            return 1;
        }
        // These setters send a float, which is recorded in number.
        if (command == 74 || command == 76 || command == 91) {
            number = *static_cast<float*>(arg);
            return 1;
        }
        // Command 28 carries a GVector and only y is kept, so SetZoneExtents(gvector(1, 2, 3))
        // records 2.
        if (command == 28) {
            number = static_cast<GVector*>(arg)->y;
            return 1;
        }
        // The command is searched for with a space on each side, so 1 does not match inside " 12 "
        // and 12 does not match inside " 112 ".
        if (answering.find(" " + std::to_string(command) + " ") != std::string::npos) {
            *static_cast<int32_t*>(arg) = 42;
            return 1;
        }
        // These commands' arguments are not read as an int32 word; the object answers 1 and leaves
        // the pointed-to data as it was.
        if (command == 9 || command == 10 || command == 23 || command == 82 || command == 83)
            return 1;
        // Any other command with an argument is treated as an int32 setter, and its value is
        // recorded in word.
        word = *static_cast<int32_t*>(arg);
        return 1;
    }

    // Commands listed here are answered with 42. 80 only reaches this list for ship-class objects,
    // because the colour branch above handles it first for everything else.
    std::string answering = " 12 39 80 95 97 99 102 108 110 112 117 ";
    int last = 0;
    int sent = 0;
    bool hasArg = false;
    int32_t word = 0;
    float number = 0.0f;
    std::string text;
    std::string colour;
};
int RecordingObject::destroyed = 0;

class LuaWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the vector, quaternion and buffer types and the OE, OManager and BBHash
        // modules. lua_settop then drops whatever registration left on the stack.
        L = NewLuaHostState();
        ASSERT_NE(L, nullptr);
        Luna<LuaGVector>::Register(L);
        Luna<LuaQuaternion>::Register(L);
        Luna<LuaEncodeBuffer>::Register(L);
        EXPECT_EQ(RegisterOEModule(L), 1);
        EXPECT_EQ(RegisterOManagerModule(L), 1);
        EXPECT_EQ(RegisterBBHash(L), 1);
        lua_settop(L, 0);
        // V(v): a gvector as "x y z".
        Run("function V(v) return string.format('%g %g %g', v:x(), v:y(), v:z()) end");
        // The engine steps against this fixture's clock, which DoFrameStepsUpToTheClock moves by
        // hand. Pause state and the write-path check are reset here and again in TearDown, so a
        // test that changes them cannot leak into the next.
        SetCurrentGameClock(&clock);
        SetOEPaused(0);
        SetOEWritePathCheck(nullptr);
        // "box" is a standard object of category "Fixed" and "ship" a ship. The AddObjectDef and
        // TypeTo tests compare against these two type numbers.
        boxType = world.Define("box", {{"MeshName", "cube"}}, "StdObjectClass", "Fixed");
        shipType = world.Define("ship", {{"MeshName", "cube"}}, "StdShipClass", "Ship");
        RecordingObject::destroyed = 0;
    }
    void TearDown() override
    {
        lua_close(L);
        SetCurrentGameClock(nullptr);
        SetOEPaused(0);
        SetOEWritePathCheck(nullptr);
    }

    std::string Run(const std::string& code) { return RunLua(L, code); }
    // prefix is prepended to each case's code, for example "local e = OEObject() " to give every
    // case the same setup.
    void RunCases(const LuaCase* cases, size_t count, const std::string& prefix = "")
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Run(prefix + cases[i].code), cases[i].expected) << cases[i].code;
    }
    // A recording object held by the Lua global `rec`.
    RecordingObject* Recorder(int classKind = 0)
    {
        // Nothing in the fixture deletes the object. Tests that count destructions end its life
        // through Lua, with Release and garbage collection.
        auto* object = new RecordingObject;
        // collision_class 1 makes Do treat colour commands as ship colour indices instead of RGB
        // arrays.
        object->collision_class = classKind;
        PushOEObject(L, object);
        lua_setglobal(L, "rec");
        return object;
    }

    stdtest::World world;
    GameClock clock;
    lua_State* L = nullptr;
    uint32_t boxType = 0;
    uint32_t shipType = 0;
};

// ---------------------------------------------------------------------------
// The object type

TEST_F(LuaWorldTest, EmptyValueAnswersAsEmpty)
{
    // A default-constructed OEObject holds no object. Its methods answer false, 0, nil or no
    // values instead of raising an error, and tostring still gives the "OEObject (0x...)" form.
    const LuaCase cases[] = {
        {"return e:IsNotNULL()", "false"},
        {"return e:ID()", "0"},
        {"return e:Node()", "0"},
        {"return e:IsValid()", "false"},
        {"return e:GetTrajectory()", "nil"},
        {"return select('#', e:GetPosition())", "0"},
        {"return select('#', e:AddToWorld())", "0"},
        {"return tostring(e):match('^OEObject %(0x%x+%)$') ~= nil", "true"},
    };
    RunCases(cases, std::size(cases), "local e = OEObject() ");
}

TEST_F(LuaWorldTest, WrongSelfAndWrongArgumentsRaiseErrors)
{
    Recorder();
    const LuaCase cases[] = {
        {"return OEObject.ID(gvector(1, 2, 3))", "error: bad argument #1 to '?' (OEObject expected, got userdata)"},
        {"return OEObject.ID(5)", "error: bad argument #1 to '?' (OEObject expected, got number)"},
        {"return rec:SetTarget(gvector(0, 0, 0))", "error: bad argument #1 to '?' (OEObject expected, got userdata)"},
        {"return OE.AddToWorld(gvector(0, 0, 0), true)", "error: bad argument #1 to '?' (OEObject expected, got userdata)"},
    };
    // Only the "OEObject expected" part of the message is compared; the full strings in the table
    // are not checked.
    for (const LuaCase& c : cases)
        EXPECT_NE(Run(c.code).find("OEObject expected"), std::string::npos) << c.code;
}

TEST_F(LuaWorldTest, CommandsReachTheObject)
{
    RecordingObject* rec = Recorder();
    // A zero word or number means that field is not checked for the case.
    struct Case {
        const char* code;
        const char* result;
        int command;
        int32_t word;
        float number;
    };
    const Case cases[] = {
        {"return rec:SetRadarBlipType(7)", "", 85, 7, 0},
        {"return rec:SetHUDIconType(3)", "", 89, 3, 0},
        {"return rec:SetShieldStrength(100)", "", 94, 100, 0},
        {"return rec:SetShieldMaxStrength(200)", "", 96, 200, 0},
        {"return rec:SetShieldRechargeRate(5)", "", 98, 5, 0},
        {"return rec:SetDisabledTag(1)", "", 101, 1, 0},
        {"return rec:SetOverlayIndex(4)", "", 116, 4, 0},
        {"return rec:SetCargoQuantity(9)", "", 13, 9, 0},
        {"return rec:SetCargoType(6)", "", 38, 6, 0},
        {"return rec:SetRadius(12.5)", "", 91, 0, 12.5f},
        {"return rec:SetPowerupTimeout(1.5)", "", 74, 0, 1.5f},
        {"return rec:SetInvulnerableTimer(0.5)", "", 76, 0, 0.5f},
        {"return rec:SetZoneExtents(gvector(1, 2, 3))", "", 28, 0, 2.0f},
        {"return rec:GetCargoQuantity()", "42", 12, 0, 0},
        {"return rec:GetCargoType()", "42", 39, 0, 0},
        {"return rec:GetShieldStrength()", "42", 95, 0, 0},
        {"return rec:GetShieldMaxStrength()", "42", 97, 0, 0},
        {"return rec:GetShieldRechargeRate()", "42", 99, 0, 0},
        {"return rec:GetDisabledTag()", "42", 102, 0, 0},
        {"return rec:GetOwnerChar()", "42", 108, 0, 0},
        {"return rec:GetOwnerGroup()", "42", 110, 0, 0},
        {"return rec:GetOwnerNode()", "42", 112, 0, 0},
        {"return rec:GetOverlayIndex()", "42", 117, 0, 0},
        {"return rec:GetPowerupTimeout()", "2.5", 73, 0, 0},
        {"return rec:GetInvulnerableTimer()", "2.5", 77, 0, 0},
        {"return rec:Explode()", "", 14, 0, 0},
        {"return rec:Unexplode()", "", 15, 0, 0},
        {"return rec:PseudoExplode()", "", 16, 0, 0},
        {"return rec:GetCargoData(EventBuffer())", "true", 82, 0, 0},
        {"return rec:SetCargoData(EventBuffer())", "true", 83, 0, 0},
        {"return OE.SetObjectSelectability(rec, 1)", "", 87, 1, 0},
        {"return OE.SetObjectHideFromRadar(rec, 1)", "", 120, 1, 0},
        {"return OE.ObjectExplode(rec)", "", 14, 0, 0},
    };
    for (const Case& c : cases) {
        // last is reset so a call that sends no command fails the command check instead of passing
        // on the previous case's value.
        rec->last = 0;
        EXPECT_EQ(Run(c.code), c.result) << c.code;
        EXPECT_EQ(rec->last, c.command) << c.code;
        // Do zeroes word and number on every call, so a nonzero expected value can only be met by
        // this call.
        if (c.word) {
            EXPECT_EQ(rec->word, c.word) << c.code;
        }
        if (c.number != 0.0f) {
            EXPECT_FLOAT_EQ(rec->number, c.number) << c.code;
        }
    }
}

TEST_F(LuaWorldTest, CommandsWithTheirOwnArguments)
{
    RecordingObject* rec = Recorder();
    // Visibility: a pointer for visible, none for hidden.
    Run("rec:SetVisibility(1)");
    EXPECT_TRUE(rec->hasArg);
    Run("rec:SetVisibility(0)");
    EXPECT_FALSE(rec->hasArg);
    // Hiding still sends command 1, just with a null pointer.
    EXPECT_EQ(rec->last, 1);
    Run("rec:SetDescription('a station')");
    EXPECT_EQ(rec->text, "a station");
    // Cargo type 0 is not sent.
    rec->sent = 0;
    EXPECT_EQ(Run("return rec:SetCargoType(0)"), "");
    EXPECT_EQ(rec->sent, 0);
    // Not a ship: colours are gvectors with alpha 1.
    EXPECT_EQ(Run("return V(rec:GetColor())"), "0.25 0.5 0.75");
    Run("rec:SetColor(gvector(0.5, 0.25, 0))");
    // SetColor sends four floats and Do records the first and the fourth. The fourth is 1, the
    // alpha the binding adds.
    EXPECT_EQ(rec->colour, "0.500000 1.000000");
    EXPECT_NE(Run("rec:SetColor(3)").find("gvector expected"), std::string::npos);
    // The owner setters print before they send.
    testing::internal::CaptureStdout();
    Run("rec:SetOwnerNode(5) OEObject():SetOwnerChar(1)");
    std::string printed = testing::internal::GetCapturedStdout();
    // The second setter runs on an empty value, so it only prints. last and word still hold the
    // 111 and 5 that SetOwnerNode sent.
    EXPECT_EQ(printed, "LuaOEObject::SetOwnerNode:5\nLuaOEObject::SetOwnerChar no obj!\n");
    EXPECT_EQ(rec->last, 111);
    EXPECT_EQ(rec->word, 5);
}

TEST_F(LuaWorldTest, ShipColoursAreIndices)
{
    // For a ship-class object, SetColor sends the index 3 as a word with command 79. GetColor's
    // command 80 then falls through to the answering list and returns 42.
    RecordingObject* rec = Recorder(1);
    Run("rec:SetColor(3)");
    EXPECT_EQ(rec->last, 79);
    EXPECT_EQ(rec->word, 3);
    EXPECT_EQ(Run("return rec:GetColor()"), "42");
}

TEST_F(LuaWorldTest, DamageRecords)
{
    RecordingObject* rec = Recorder();
    // ApplyDamage returns nothing and sends command 10, which Do answers without reading.
    // GetDamageAmount sends 9, which Do also leaves untouched, so the returned values are whatever
    // the binding put in its record before the call.
    EXPECT_EQ(Run("return rec:ApplyDamage(gvector(1, 2, 3), -1, OEObject())"), "");
    EXPECT_EQ(rec->last, 10);
    EXPECT_EQ(Run("local v, sign, kind, drain = rec:GetDamageAmount(rec) return V(v), sign, kind, drain"),
              "0 0 0, 1, 0, 0");
    EXPECT_EQ(rec->last, 9);
}

TEST_F(LuaWorldTest, ReferencesKeepTheObjectUntilTheLastOneGoes)
{
    Recorder();
    // a and rec are dropped and collected, but b still refers to the object, so it is not
    // destroyed. b:Release then destroys it and leaves b reading as empty.
    Run("a = OE.GetObjectByID(0) b = rec rec = nil a = nil collectgarbage()");
    EXPECT_EQ(RecordingObject::destroyed, 0);
    EXPECT_EQ(Run("return b:IsNotNULL()"), "true");
    Run("b:Release()");
    EXPECT_EQ(RecordingObject::destroyed, 1);
    EXPECT_EQ(Run("return b:IsNotNULL(), b:ID()"), "false, 0");

    // In the world the engine's own reference keeps it.
    Recorder();
    // After AddToWorld, releasing the Lua reference and collecting destroy nothing. Only
    // RemoveFromWorld followed by a collection brings the count to 2.
    Run("rec:AddToWorld(false) copy = OEObject() rec:Release() collectgarbage()");
    EXPECT_EQ(RecordingObject::destroyed, 1);
    EXPECT_EQ(Run("local o = OE.GetRemoteObjects()[1] return o:IsValid(), o:RemoveFromWorld(), o:IsValid()"),
              "true, true, false");
    Run("collectgarbage()");
    EXPECT_EQ(RecordingObject::destroyed, 2);
}

TEST_F(LuaWorldTest, CreateAddAndFind)
{
    // An object key is node * 65536 + object ID, so the first object on node 1 is 65537.
    // GetObjectByID accepts that key or a node, ID pair, and SplitNodeObjectID(3 * 65536 + 5)
    // gives 3, 5. DistanceCenterPoint returns a squared distance: (1, 5, 3) lies 3 from (1, 2, 3),
    // giving 9.
    const LuaCase cases[] = {
        {"local o = OE.CreateObject('box', {position = gvector(1, 2, 3)}) "
         "return o:IsValid(), OE.AddToWorld(o, false), o:IsValid(), V(o:GetPosition())",
         "false, true, true, 1 2 3"},
        {"local o = OE.GetObjectByID(1 * 65536 + 1) local p = OE.GetObjectByID(1, 1) "
         "return o:ID() == p:ID(), o:Node(), o:ObjectID(), o:GetObjectType(), OE.GetObjectTypeByID(1, 1)",
         "true, 1, 1, 0, 0"},
        {"return OE.SplitNodeObjectID(3 * 65536 + 5)", "3, 5"},
        {"return OE.GetObjectParameterByID('MeshName', 65537), OE.GetObjectParameterByID('MeshName', 1, 1)",
         "cube, cube"},
        {"return OE.GetLocalObjectCount(), OE.GetRemoteObjectCount(), #OE.GetLocalObjects()", "1, 0, 1"},
        {"return OE.GetObjectByID(1, 999)", "nil"},
        {"return select('#', OE.CreateObject('nothing', {}))", "0"},
        {"return select('#', OE.CreateObject('box'))", "0"},
        {"local o = OEObject() return o:Create('nothing', {}), o:IsNotNULL()", "nil, false"},
        {"local o = OEObject() return o:Create('box', {}), o:IsNotNULL(), o:GetClassType(), o:GetGenericClassType()",
         "true, true, 0, 3"},
        {"local o = OE.GetObjectByID(1, 1) local b = gvector(0, 0, 0) return select('#', o:GetPosition(b)), V(b)",
         "0, 1 2 3"},
        {"local o = OE.GetObjectByID(1, 1) local d, p = o:DistanceCenter(o) return d, V(p)", "0, 1 2 3"},
        {"local o = OE.GetObjectByID(1, 1) return o:DistanceCenterPoint(gvector(1, 5, 3))", "9"},
        {"local o = OE.GetObjectByID(1, 1) return o:IsNearInFront(o, 100, 0.5)", "nil"},
        {"return OE.GetDistanceCenterByID(1, 1, 1, 1)", "0"},
    };
    RunCases(cases, std::size(cases));
    // An unknown name allocates no key.
    EXPECT_EQ(world.env.engine.next_id, 3);
}

// Two objects seen from each other: b sits at the origin facing +z; a lies
// 5 units ahead of it but faces the other way; c lies 5 units to b's side.
TEST_F(LuaWorldTest, ObjectsSeenFromEachOther)
{
    // R rounds each component to three decimals so rotation results compare as exact strings.
    Run("function R(v) local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end "
        "return string.format('%g %g %g', r(v:x()), r(v:y()), r(v:z())) end "
        "b = OE.CreateObject('box', {}) b:AddToWorld(false) "
        "a = OE.CreateObject('box', {position = gvector(0, 0, 5), orientation = quaternion(0, 0, 1, 0)}) "
        "a:AddToWorld(false) "
        "c = OE.CreateObject('box', {position = gvector(5, 0, 0)}) c:AddToWorld(false) "
        // d: 10 units along x, turned an eighth about z, so a corner faces b.
        "d = OE.CreateObject('box', {position = gvector(10, 0, 0), "
        "                            orientation = quaternion(math.cos(math.pi / 8), 0, 0, math.sin(math.pi / 8))}) "
        "d:AddToWorld(false) "
        "function ByID(from, to, ...) return OE.GetDistanceCenterByID(from:Node(), from:ObjectID(), to:Node(), "
        "to:ObjectID(), ...) end");
    // IsNearInFront answers the squared distance, 5 squared = 25, when that is below the range and
    // the facing cosine is above the threshold. Both tests are strict: a range of 25 fails at
    // distance 25, and a threshold of 1 fails for an object straight ahead. c lies to b's side, so
    // its cosine of 0 fails 0.5 but passes -0.5.
    const LuaCase cases[] = {
        // In front of b, whichever way a faces.
        {"return a:IsNearInFront(b, 100, 0.5)", "25"},
        {"return a:IsNearInFront(b, 25, 0.5)", "nil"},
        {"return a:IsNearInFront(b, 100, 1)", "nil"},
        {"return b:IsNearInFront(a, 100, 0.5)", "25"},
        {"return c:IsNearInFront(b, 100, 0.5), c:IsNearInFront(b, 100, -0.5)", "nil, 25"},
        // From the centre of the first to the shape of the second, squared
        // as the collision tree's point distance gives it: d's corner lies
        // 10 - sqrt(2) from b's centre, b's face 9 from d's.
        {"return math.floor(ByID(b, d) * 1000 + 0.5) / 1000", "73.716"},
        {"return math.floor(ByID(d, b) * 1000 + 0.5) / 1000", "81"},
        {"return select('#', ByID(b, d, 1)), select('#', OE.GetDistanceCenterByID(b:Node(), b:ObjectID(), 1))",
         "0, 0"},
        {"return select('#', OE.GetDistanceCenterByID(b:Node(), b:ObjectID(), 1, 999))", "0"},
        // The rows of the rotation matrix: a quarter turn about y gives the
        // rows (0, 0, 1), (0, 1, 0), (-1, 0, 0); the cached matrix follows a
        // new orientation.
        {"local t = b:GetAxis_t() return R(t.x), R(t.y), R(t.z)", "1 0 0, 0 1 0, 0 0 1"},
        {"b:SetOrientation(quaternion(1, 0, 1, 0)) local t = b:GetAxis_t() return R(t.x), R(t.y), R(t.z)",
         "0 0 1, 0 1 0, -1 0 0"},
        {"local t = b:GetWorldAxis_t() return R(t.x), R(t.z)", "0 0 1, -1 0 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaWorldTest, HealthIsCurrentThenMaximum)
{
    const uint32_t hullType =
        world.Define("hull", {{"MeshName", "cube"}, {"HitPoints", "1000"}}, "StdShipClass", "Ship");
    // The object is pushed to Lua before ship->Release(), so the Lua global keeps it. GetHealth
    // answers the current 973 and then the maximum 1000 taken from the HitPoints parameter.
    StdShip* ship = world.Create<StdShip>(hullType, 40, 1);
    ASSERT_NE(ship, nullptr);
    ship->m_health.hitPoints = 973;
    PushOEObject(L, ship);
    lua_setglobal(L, "ship");
    ship->Release();
    EXPECT_EQ(Run("return ship:GetHealth()"), "973, 1000");
    EXPECT_EQ(Run("return select('#', OEObject():GetHealth())"), "0");
    // An object that keeps no health record answers nothing.
    EXPECT_EQ(Run("return select('#', OE.CreateObject('box', {}):GetHealth())"), "0");
}

TEST_F(LuaWorldTest, KeysUnderAForeignNode)
{
    // On a foreign node, keys start at 32768 by default, or just after a given start: 100 gives
    // 101. -2^63 counts as 0 modulo 2^16, so the first key is 1. On node 1 the start is ignored,
    // and node 0 is taken as node 1.
    const LuaCase cases[] = {
        {"return OE.CreateObject('box', {}, 7):ObjectID()", "32768"},
        {"return OE.CreateObject('box', {}, 7, 100):ObjectID()", "101"},
        // The start counts modulo 2^16, the most negative integer too.
        {"return OE.CreateObject('box', {}, 7, -2^63):ObjectID()", "1"},
        {"return OE.CreateObject('box', {}, 1, 100):ObjectID()", "1"},
        {"return OE.CreateObject('box', {}, 0):Node()", "1"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaWorldTest, ParentsAndChildren)
{
    // GetParentID answers the parent's node and ID, here 1, 1. A parent that is not an OEObject
    // raises an error. Adding an object under itself or under its own child returns nothing.
    EXPECT_EQ(Run("p = OE.CreateObject('box', {}) p:AddToWorld(false) "
                  "c = OE.CreateObject('box', {position = gvector(0, 0, 5), parent = p}) "
                  "return c:GetParentID()"),
              "1, 1");
    EXPECT_NE(Run("OE.CreateObject('box', {parent = 5})").find("OEObject expected"), std::string::npos);
    // An object cannot become its own ancestor.
    EXPECT_EQ(Run("return select('#', p:AddChild(p, {})), select('#', c:AddChild(p, {}))"), "0, 0");
}

TEST_F(LuaWorldTest, LeavingTheWorldKeepsTheValueUsable)
{
    EXPECT_EQ(Run("local o = OE.CreateObject('box', {position = gvector(4, 0, 0)}) o:AddToWorld(false) "
                  "o:RemoveFromWorld() return o:IsValid(), o:IsNotNULL(), V(o:GetPosition())"),
              "false, true, 4 0 0");
}

TEST_F(LuaWorldTest, DoFrameStepsUpToTheClock)
{
    world.env.engine.step_ms = 20;
    world.env.engine.engine_time = 1000;
    clock.elapsed = 1040;  // 45 ms of steps: 1000, 1020, 1040
    Run("o = OE.CreateObject('box', {velocity = gvector(10, 0, 0)}) o:AddToWorld(false)");
    // Steps run at 1000, 1020 and 1040, so three steps take the engine time to 1060 and move the
    // object.
    EXPECT_EQ(Run("return OE.DoFrame()"), "3");
    EXPECT_EQ(world.env.engine.engine_time, 1060);
    std::string moved = Run("return o:GetPosition():x()");
    EXPECT_NE(moved, "0");

    clock.elapsed = 1100;
    // While paused, the position stays as it was, so no step ran.
    EXPECT_EQ(Run("OE.Pause() return OE.DoFrame(), o:GetPosition():x()"), "3, " + moved);
    // A frame advance lets exactly one step run.
    clock.elapsed = 1140;
    std::string after = Run("OE.FrameAdvance() return OE.DoFrame(), o:GetPosition():x()");
    EXPECT_EQ(after.substr(0, 3), "2, ");
    EXPECT_NE(after, "2, " + moved);
    // Unpausing runs one update at once.
    std::string before = Run("return o:GetPosition():x()");
    EXPECT_NE(Run("OE.Pause(false) return o:GetPosition():x()"), before);
}

TEST_F(LuaWorldTest, OctreeQueriesFilterAndKeepTheirResults)
{
    // Five boxes lie along x at 0 to 40 and three ships along y = 20. A filter of 1 keeps the
    // three ships, 3 keeps the five boxes, 0x8001 matches none, and radius 3 at the origin finds
    // only the first box.
    Run("for i = 0, 4 do OE.CreateObject('box', {position = gvector(i * 10, 0, 0)}):AddToWorld(false) end "
        "for i = 0, 2 do OE.CreateObject('ship', {position = gvector(i * 10, 20, 0)}):AddToWorld(false) end");
    const LuaCase cases[] = {
        {"return #OE.OctreeQuerySphere(gvector(0, 0, 0), 1000)", "8"},
        {"return #OE.OctreeQuerySphere(gvector(0, 0, 0), 1000, 1)", "3"},
        {"return #OE.OctreeQuerySphere(gvector(0, 0, 0), 1000, 3)", "5"},
        {"return #OE.OctreeQuerySphere(gvector(0, 0, 0), 1000, 0x8001)", "0"},
        {"return #OE.OctreeQuerySphere(gvector(0, 0, 0), 3)", "1"},
        {"return OE.OctreeQuerySphereEmpty(gvector(500, 500, 500), 10)", "true"},
        {"return OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 3)", "false"},
        {"return #OE.OctreeQueryCylinder(gvector(-5, 0, 0), gvector(45, 0, 0), 2)", "5"},
        {"return OE.OctreeQueryCylinderEmpty(gvector(-5, 50, 0), gvector(45, 50, 0), 2)", "true"},
        {"return OE.OctreeQueryCylinderEmptyExact(gvector(-5, 0, 0), gvector(45, 0, 0), 2)", "false"},
        {"return OE.OctreeQueryCylinderEmptyExact(gvector(-5, 5, 0), gvector(45, 5, 0), 5)", "true"},
        {"return OE.OctreeQuerySphere(gvector(0, 20, 0), 3)[1]:GetClassType()", "1"},
    };
    RunCases(cases, std::size(cases));

    // Collections while the result table is built run a query of their own:
    // the outer result stays whole.
    EXPECT_EQ(Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000) nested = 0 "
                  "local wrong = 0 "
                  "for round = 1, 50 do "
                  "  for i = 1, 20 do "
                  "    local p = newproxy(true) "
                  "    getmetatable(p).__gc = function() nested = nested + #OE.OctreeQuerySphere(gvector(0, 0, 0), 3) end "
                  "  end "
                  "  local t = OE.OctreeQuerySphere(gvector(0, 0, 0), 1000) "
                  "  for i = 1, 8 do if not t[i] or not t[i]:IsValid() then wrong = wrong + 1 end end "
                  "end "
                  "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) "
                  "return wrong, nested > 0"),
              "0, true");
}

TEST_F(LuaWorldTest, PointsInsideObjects)
{
    // A point inside the box at x = 100 answers the surface point at x = 101 with a normal
    // pointing toward +x; a point outside answers nothing.
    Run("OE.CreateObject('box', {position = gvector(100, 0, 0)}):AddToWorld(false)");
    EXPECT_EQ(Run("return select('#', OE.IsPointInsideObject(gvector(0, 50, 0)))"), "0");
    EXPECT_EQ(Run("local p, n = OE.IsPointInsideObject(gvector(100.5, 0, 0)) "
                  "return math.floor(p:x() * 1000 + 0.5) / 1000, n:x() > 0"),
              "101, true");
}

// A data directory of its own inside a new temporary directory, made
// current for the test's lifetime, so a dump (or a refused one that got
// out) lands in neither the working directory nor its parent.
class ScopedDataDirectory {
public:
    // mkdtemp fills in the XXXXXX in root_ itself. On failure root_ is cleared so the destructor
    // removes nothing.
    ScopedDataDirectory()
    {
        root_ = (std::filesystem::temp_directory_path() / "nqluaworld.XXXXXX").string();
        if (!mkdtemp(root_.data()))
            root_.clear();
        old_ = std::filesystem::current_path();
        std::filesystem::create_directory(std::filesystem::path(root_) / "data");
        std::filesystem::current_path(std::filesystem::path(root_) / "data");
    }
    ~ScopedDataDirectory()
    {
        std::error_code ignored;
        // The old directory is restored before the removal, and the error_code overloads keep the
        // destructor from throwing.
        std::filesystem::current_path(old_, ignored);
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    ScopedDataDirectory(const ScopedDataDirectory&) = delete;
    ScopedDataDirectory& operator=(const ScopedDataDirectory&) = delete;

private:
    std::string root_;
    std::filesystem::path old_;
};

TEST_F(LuaWorldTest, DumpSceneStaysInsideTheDataDirectory)
{
    ScopedDataDirectory data;
    const std::string name = "luaworld_scene.bin";
    Run("OE.DumpScene()");
    // Without a filename, DumpScene writes nothing and logs a request for one.
    EXPECT_TRUE(world.log.Has("Please specify a filename for DumpScene()."));

    // The write-path check refuses any path containing "..", so the escaped file must not exist.
    SetOEWritePathCheck([](const char* path) { return strstr(path, "..") == nullptr; });
    Run("OE.DumpScene('../luaworld_scene.bin')");
    FILE* refused = fopen(("../" + name).c_str(), "rb");
    EXPECT_EQ(refused, nullptr);
    if (refused)
        fclose(refused);

    Run("OE.CreateObject('box', {}):AddToWorld(false) OE.DumpScene('" + name + "')");
    FILE* file = fopen(name.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char head[4] = {};
    EXPECT_EQ(fread(head, 1, 4, file), 4u);
    fclose(file);
    std::remove(name.c_str());
    // The dump's first byte is 1 and the next three are 0.
    EXPECT_EQ(head[0], 1);
    EXPECT_EQ(head[1] | head[2] | head[3], 0);
}

TEST_F(LuaWorldTest, EngineSettersAndSteps)
{
    // SetID is set back to 1 inside the case so later cases still see node 1. FindMajorWorldAxis
    // returns four values.
    const LuaCase cases[] = {
        {"return OE.GetID()", "1"},
        {"OE.SetID(9) local id = OE.GetID() OE.SetID(1) return id", "9"},
        {"return OE.IsPrimaryType(0x8005), OE.IsPrimaryType(5)", "true, false"},
        {"return #{OE.FindMajorWorldAxis()}", "4"},
        {"return OE.MakeBeamObject('nothing', gvector(0, 0, 0), gvector(0, 0, 10))", "nil"},
    };
    RunCases(cases, std::size(cases));
}

// UpdateTime moves the engine time on by one step, wrapping at 32 bits.
TEST_F(LuaWorldTest, UpdateTimeAddsOneStepAndWraps)
{
    // The additions wrap in 32 bits: INT32_MAX - 10 + 32 = INT32_MIN + 21, and INT32_MIN + 2 - 5 =
    // INT32_MAX - 2.
    const struct {
        int32_t step, start, after;
    } cases[] = {
        {32, 1000, 1032},
        {32, INT32_MAX - 10, INT32_MIN + 21},
        {-5, INT32_MIN + 2, INT32_MAX - 2},
    };
    for (const auto& c : cases) {
        world.env.engine.step_ms = c.step;
        world.env.engine.engine_time = c.start;
        EXPECT_EQ(Run("OE.UpdateTime()"), "");
        EXPECT_EQ(world.env.engine.engine_time, c.after) << c.start << " + " << c.step;
    }
}

// ---------------------------------------------------------------------------
// Definitions and BBHash

TEST_F(LuaWorldTest, AddObjectDef)
{
    size_t before = world.manager.DefCount();
    // The new type number equals the count of definitions before the call. 0 is stored as "0",
    // while the empty string and the boolean are not stored.
    EXPECT_EQ(Run("return OManager.AddObjectDef(nil, 'crate', 'StdObjectClass', 'Generic', "
                  "{MeshName = 'cube', Mass = 0, Empty = '', Flag = true})"),
              std::to_string(before));
    ObjectDef* def = world.manager.GetDefByName("crate");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->GetParameter("Mass"), "0");
    EXPECT_EQ(def->GetParameter("Empty"), nullptr);
    EXPECT_EQ(def->GetParameter("Flag"), nullptr);
    struct Case {
        std::string code;
        std::string expected;
    };
    // Redefining "box" keeps its type number and replaces MeshName. An unknown class answers nil
    // and a missing parameter table answers nothing. ObjectNameToType maps each argument in turn,
    // so a number gives nil, and a non-string parameter key raises an error from next.
    const Case cases[] = {
        {"return OManager.AddObjectDef(nil, 'box', 'StdObjectClass', 'Fixed', {MeshName = 'other'})",
         std::to_string(boxType)},
        {"return OManager.GetParameter(" + std::to_string(boxType) + ", 'MeshName')", "other"},
        {"return OManager.AddObjectDef(nil, 'odd', 'NoSuchClass', 'Generic', {})", "nil"},
        {"return select('#', OManager.AddObjectDef(nil, 'odd', 'StdObjectClass', 'Generic'))", "0"},
        {"return OManager.ObjectNameToType('box', 'nothing', 'ship', 5)",
         std::to_string(boxType) + ", nil, " + std::to_string(shipType) + ", nil"},
        {"return OManager.TypeToObjectName(" + std::to_string(shipType) + ")", "ship"},
        {"return OManager.TypeToClassType(" + std::to_string(shipType) + ")", "1"},
        {"return OManager.TypeToGenericClassType(" + std::to_string(shipType) + ")", "1"},
        // A standard object of the "Fixed" category: class kind 0, category 3.
        {"return OManager.TypeToClassType(" + std::to_string(boxType) + "), OManager.TypeToGenericClassType(" +
             std::to_string(boxType) + ")",
         "0, 3"},
        {"return select('#', OManager.TypeToClassType(999)), select('#', OManager.TypeToGenericClassType(999))",
         "0, 0"},
        {"return select('#', OManager.TypeToObjectName(999))", "0"},
        {"local t = OManager.FindObjectsByGenericType(1) return #t, t[1]", "1, ship"},
        {"return OManager.AddObjectDef('x', 'odd', 'StdObjectClass', 'Generic', {})",
         "error: test:1: bad argument #1 to 'AddObjectDef' (number expected, got string)"},
        {"return OManager.AddObjectDef(nil, 'odd', 'StdObjectClass', 'Generic', {[1] = 'x'})",
         "error: invalid key to 'next'"},
        {"local p = OManager.GetObjectPrototype('box') return p:IsNotNULL(), p:IsValid()", "true, false"},
        {"return select('#', OManager.GetObjectPrototype('nothing'))", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(LuaWorldTest, DefineEntityByTag)
{
    Run("OManager.DefineEntity('object', 'barrel', 'StdObjectClass', 'Generic', {MeshName = 'cube'})");
    EXPECT_NE(world.manager.GetDefByName("barrel"), nullptr);
    size_t count = world.manager.DefCount();
    // An unknown tag and a missing parameter table each define nothing, so the count stays the
    // same.
    Run("OManager.DefineEntity('nothing', 'keg', 'StdObjectClass', 'Generic', {})");
    Run("OManager.DefineEntity('object', 'keg', 'StdObjectClass', 'Generic')");
    EXPECT_EQ(world.manager.DefCount(), count);
}

TEST_F(LuaWorldTest, BBHash)
{
    // The seed defaults to 0, so the first two calls agree. A table argument raises a
    // string-expected error.
    const LuaCase cases[] = {
        {"return BBHash('abc', 0)", "2734739987"},
        {"return BBHash('abc')", "2734739987"},
        {"return string.format('%x', BBHash('generalitem', 0xde11ca7e))", "95988f8f"},
        {"return BBHash({})", "error: test:1: bad argument #1 to 'BBHash' (string expected, got table)"},
    };
    RunCases(cases, std::size(cases));
}

}  // namespace
