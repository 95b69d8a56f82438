// Flight control and the turret seat over a real ship in an object engine:
// the velocity hold, the flight-assist and brake rules, weapon enabling, the
// Game functions, and seating, reload memory and the port-index bound of the
// turret seat.
#include "quorvath3/flightcontrol.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <string>

#include "nq/encode/huffman_tables.h"
#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/turretseat.h"

namespace {

// Copies each key/value pair into the table with SetParameter, in list order; every object, add-on
// and item definition in the fixture is built this way, and AddOnDef wraps it.
void Fill(ParameterTable& table, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [key, value] : pairs)
        table.SetParameter(key, value);
}

// A ship turned a quarter about y: the rows of its rotation matrix (its
// axes) are right (0, 0, -1), up (0, 1, 0) and forward (1, 0, 0).
const Quaternion kFacingX{0, -std::sin(0.785398f), 0, std::cos(0.785398f)};
// These are the three rows ShipAxes(kFacingX) should give, and the tests build world positions
// from them: a point (a, b, c) in the turned ship's frame lies at a*right + b*up + c*forward.
const GVector kFacingXRight{0, 0, -1};
const GVector kFacingXUp{0, 1, 0};
const GVector kFacingXForward{1, 0, 0};

// Compares the three components separately within 1e-4, so a failure names the wrong component;
// the SCOPED_TRACE labels it with what.
void ExpectVector(const GVector& got, const GVector& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// ---- The velocity hold on its own
TEST(VelocityHold, ProportionalDerivativeAndClampPerAxis)
{
    // Identity axes make the ship frame the world frame, so each case's expected thrust can be
    // read straight off its desired velocity.
    Matrix3 axes;
    Matrix3Identity(&axes);
    struct Case {
        GVector desired;
        GVector expected;  // after one step of 64 ms from rest
    } cases[] = {
        // error 1: (1/0.064 * 0.0384 + 1) * 0.1725 = 0.276
        {{0, 0, 1}, {0, 0, 0.276f}},
        {{0, -1, 0}, {0, -0.276f, 0}},
        // far off: clamped to the full thrust
        {{50, 0, -50}, {1, 0, -1}},
    };
    // Each case starts from a fresh state, so the integral and the previous error are zero and the
    // derivative term sees the whole error at once.
    for (const Case& c : cases) {
        VelocityHoldState state;
        GVector out;
        VelocityHold(&out, &state, axes, {0, 0, 0}, c.desired, 0.064f);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
        // At rest the error equals the desired velocity, so previousError must hold it. Only x is
        // checked: 0 in the first two cases and 50 in the third.
        EXPECT_NEAR(state.previousError.x, c.desired.x, 1e-5f) << "error kept for the next rate";
    }
}

TEST(VelocityHold, IntegralGrowsUntilTheAxisSaturatesThenDrops)
{
    Matrix3 axes;
    Matrix3Identity(&axes);
    VelocityHoldState state;
    GVector out;
    // The first step builds the integral as error times dt, 1 * 0.064 = 0.064 on z.
    VelocityHold(&out, &state, axes, {0, 0, 0}, {0, 0, 1}, 0.064f);
    EXPECT_NEAR(state.integral.z, 0.064f, 1e-6f);
    // An error of 20 pushes z past 1, so the output is clamped to exactly 1 and that axis's
    // integral is cleared instead of growing further.
    VelocityHold(&out, &state, axes, {0, 0, 0}, {0, 0, 20}, 0.064f);
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_EQ(state.integral.z, 0.0f);
}

TEST(VelocityHold, ErrorIsTakenInShipAxes)
{
    // Rows 0 and 2 of ShipAxes are the ship's right and forward, which the thrust below relies on.
    Matrix3 axes = ShipAxes(kFacingX);
    ExpectVector(Row(axes, 0), kFacingXRight, "right");
    ExpectVector(Row(axes, 2), kFacingXForward, "forward");
    VelocityHoldState state;
    GVector out;
    // A desired world velocity of (1, 0, 0) lies along the turned ship's forward, so the error of
    // 1 shows up on the ship's z with the same 0.276 as on identity axes, and nothing on x.
    VelocityHold(&out, &state, axes, {0, 0, 0}, {1, 0, 0}, 0.064f);
    EXPECT_NEAR(out.z, 0.276f, 1e-3f);
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
}

TEST(SteerTowardView, TurnsTowardTheTargetAndFlipsWhenItIsBehind)
{
    Matrix3 axes;
    Matrix3Identity(&axes);
    SteeringState state;
    GVector spin{0, 0, 0};
    // Target a little up: pitch error positive, so the spin is positive.
    SteerTowardView(NormalizeOrZero({0, 0.1f, 1}), {0, 1, 0}, 0.064f, &spin, axes, &state);
    EXPECT_GT(spin.x, 0);
    EXPECT_EQ(spin.y, 0);
    // Target behind and a little right: the yaw error becomes 2 - e, a full
    // turn, and the output is clamped.
    SteeringState behind;
    GVector turn{0, 0, 0};
    // Normalising (0.1, 0, -1) gives an x of about 0.0995, so the stored yaw error is 2 - 0.0995
    // and the clamped yaw output is -1.
    SteerTowardView(NormalizeOrZero({0.1f, 0, -1}), {0, 1, 0}, 0.064f, &turn, axes, &behind);
    EXPECT_NEAR(behind.previous[1], 2.0f - 0.0995f, 1e-3f);
    EXPECT_EQ(turn.y, -1.0f);
    EXPECT_EQ(behind.integral[1], 0.0f) << "a clamped axis drops its integral";
}

// ---- A ship in a world, flown through the input manager's actions
class FlightWorld : public ::testing::Test {
protected:
    // Registers the classes and installs the global engine, manager, console, input and clock
    // before any definition or object is created; the destructor sets these globals back to null.
    FlightWorld()
    {
        InstallHuffmanContextTables();
        StdShipRegistered();
        WeaponClassesRegistered();
        engine.own_node = 1;
        engine.engine_time = 5000;
        // One engine step is 64 ms, which step_s repeats in seconds as 0.064, the same dt the
        // VelocityHold tests use.
        engine.step_ms = 64;
        engine.step_s = 0.064f;
        TheObjectEngine = &engine;
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull, bolt;
        Fill(hull, {{"HitPoints", "3000"}, {"NumPowerCellPorts", "1"}, {"Mass", "10"}});
        // The hull definition gives the ship one power-cell port; the tests fill port 0 with the
        // engine and port 1 with the cell.
        objects.AddObjectDef(DefinitionInfo{"testship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        Fill(bolt, {{"TimeOut", "0.25"}, {"Damage", "10"}});
        objects.AddObjectDef(DefinitionInfo{"testbolt", "StdMissileClass", "Weapon"}, bolt, kNoTypeId);
        // The engine's MaxSpeed of 40 is the speed limit the flight-assist cases scale against.
        // The laser's ObjectType points it at the testbolt definition above.
        AddOnDef("engine", {{"Type", "3"}, {"ThrustConst", "600"}, {"MaxSpeed", "40"}, {"EnergyUsage", "0"}});
        AddOnDef("cell", {{"Type", "2"}, {"PowerMaximum", "1e9"}, {"PowerIncrease", "10"}});
        AddOnDef("laser", {{"Type", "0"}, {"ObjectType", "testbolt"}, {"EnergyUsage", "0"}, {"Delay", "2"}});
        items.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        items.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        ParameterTable ship, gun;
        Fill(ship, {{"ship", "testship"}});
        // AddDef returns the type ids the tests pass on: shipType to CreateItem, and gunType to
        // EnterTurret and the Lua turret calls.
        shipType = items.AddDef(DefinitionInfo{"test scout", "ship", "0"}, ship, -1);
        Fill(gun, {{"AddOn", "laser"}});
        gunType = items.AddDef(DefinitionInfo{"test gun", "addon", "0"}, gun, -1);

        shipRef = items.CreateItem(shipType);
        item = static_cast<ShipItem*>(shipRef.Get());
        // Creates the ship at the origin with no turn and no motion, then gives it an id and adds
        // it to the world, so engine.Update steps it.
        shipObject = item->CreateShip({0, 0, 0}, QuatIdentity(), {0, 0, 0}, {0, 0, 0});
        engine.AssignID(shipObject->key, nullptr);
        shipObject->AddToWorld(0);
        engineAddOn = addons.CreateAddOn("engine");
        cellAddOn = addons.CreateAddOn("cell");
        // The destructor detaches both add-ons from these ports before releasing them.
        item->m_aop_array->ports[0].addon = engineAddOn;
        item->m_aop_array->ports[1].addon = cellAddOn;

        TheCommandConsole = &console;
        // Replaces the console values and client hooks with fresh defaults, so flymodeflag or
        // hooks set by an earlier test do not carry over.
        GetInputConsoleValues() = InputConsoleValues();
        GetInputClientHooks() = InputClientHooks();
        input->Init();
        // The input clock starts at the engine time of 5000.
        SetInputClock(5000);
        SetDesiredSpeed(0);
        // Game time moves only when a test advances it.
        SetClockOverrideMode(-1);
        // Game time starts at 100000 ms, 100 s. The reload test counts its ready times from there.
        clock.Reset(100000);
        SetCurrentGameClock(&clock);
        GetFlightViewLink() = FlightViewLink();
        // Resets flight control before choosing the ship, so the controlled ship starts with a
        // clean velocity hold and clean flags.
        ResetFlightControl();
        SetControlledShip(shipRef);
    }
    // Undoes the constructor roughly in reverse: first the seat and flight state, then the add-ons
    // are detached and released, then the ship reference, clock, input and console, and finally
    // the managers and the global pointers.
    ~FlightWorld() override
    {
        ReleaseTurretSeat();
        ResetFlightControl();
        item->m_aop_array->ports[0].addon = nullptr;
        item->m_aop_array->ports[1].addon = nullptr;
        engineAddOn->Release();
        cellAddOn->Release();
        shipRef.Reset();
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(0);
        delete input;
        TheCommandConsole = nullptr;
        items.ClearDefs();
        engine.Clear();
        engine.DiscardUpdateQueue();
        addons.Clear();
        objects.Clear();
        gObjectManager = nullptr;
        TheObjectEngine = nullptr;
    }
    void AddOnDef(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        Fill(table, pairs);
        addons.AddDef(name, table);
    }
    // Drives an input action directly with a value, as the input manager would. A test lets go by
    // holding 0.
    void Hold(int action, int value) { input->GetAction(action)->Execute(value, nullptr); }
    // The record the ship flies with.
    ShipControls Sent()
    {
        // Asks the ship object for its control record through Do. If no record comes back, a
        // default-constructed one is compared instead.
        ShipControls* own = nullptr;
        shipObject->Do(2, &own);
        return own ? *own : ShipControls{};
    }
    void FlightAssist(bool on) { GetInputConsoleValues().flymodeflag = on ? 1 : 0; }
    // A scene mesh for the ship (the ship owns it), placed and turned.
    void GiveMesh(const GVector& position, const Quaternion& orientation)
    {
        auto* ship = static_cast<StdObject*>(shipObject);
        // The mesh is created only on the first call. Later calls only move and turn it.
        if (!ship->m_meshobject)
            ship->m_meshobject = new NQMeshObject;
        ship->m_meshobject->m_position = position;
        ship->m_meshobject->m_orientation = orientation;
    }

    ObjectEngine engine;
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager items;
    CommandConsole console;
    // Owned by the fixture and deleted in the destructor.
    InputManager* input = new InputManager;
    GameClock clock;
    uint32_t shipType = 0, gunType = 0;
    InventoryItemRef shipRef;
    ShipItem* item = nullptr;
    Object* shipObject = nullptr;
    AddOn* engineAddOn = nullptr;
    AddOn* cellAddOn = nullptr;
};

TEST_F(FlightWorld, FlightAssistAndBrakeRules)
{
    struct Case {
        const char* name;
        bool assist;
        std::initializer_list<std::pair<int, int>> held;
        float thrustX, thrustZ, brake;
    } cases[] = {
        // Desired speed 0 and Decelerate held: full reverse toward -MaxSpeed.
        {"reverse at rest", true, {{kActionDecelerate, 1001}}, 0, -1, 0},
        // Brake held: the desired velocity is 0 whatever the strafing.
        {"brake beats strafe", true, {{kActionBrakes, 1001}, {kActionStrafeRight, 1001}}, 0, 0, 1},
        // Accelerate and Decelerate together brake.
        {"both pedals brake", false, {{kActionAccelerate, 1001}, {kActionDecelerate, 1001}}, 0, 0, 1},
        // Without the assist the sticks are the thrust.
        {"plain strafe", false, {{kActionStrafeLR, -500}, {kActionAccel, 250}}, -0.5f, 0.25f, 0},
        // With it, strafing asks for a sideways velocity: clamped thrust.
        {"assisted strafe", true, {{kActionStrafeRight, 1001}}, 1, 0, 0},
    };
    // Each case releases its held actions, resets flight control and picks the ship again, so no
    // case inherits thrust, brake or assist from the one before.
    for (const Case& c : cases) {
        FlightAssist(c.assist);
        for (auto [action, value] : c.held)
            Hold(action, value);
        UpdateShipControls();
        ShipControls sent = Sent();
        // Stick values are in thousandths: StrafeLR -500 gives -0.5 and Accel 250 gives 0.25 in
        // the plain strafe case.
        EXPECT_NEAR(sent.translate[0], c.thrustX, 1e-4f) << c.name;
        EXPECT_NEAR(sent.translate[2], c.thrustZ, 1e-4f) << c.name;
        EXPECT_EQ(sent.brake, c.brake) << c.name;
        // The brake is checked both in the record sent to the ship and in the physical controls
        // exposed to scripts.
        EXPECT_EQ(GetCurrentPhysicalControls().brake, c.brake) << c.name;
        for (auto [action, value] : c.held)
            Hold(action, 0);
        ResetFlightControl();
        SetControlledShip(shipRef);
    }
}

// The turned ship already flies what the sticks ask (half of its top speed
// of 40 ahead, or full speed to its right): flight assist holds it without
// thrust. Axes read the wrong way round ask for the opposite velocity and
// push at full thrust.
TEST_F(FlightWorld, FlightAssistHoldsATurnedShipOnItsOwnAxes)
{
    struct Case {
        const char* name;
        int strafeRight;
        float desiredSpeed;
        GVector velocity;
    } cases[] = {
        {"half speed ahead", 0, 0.5f, kFacingXForward * 20.0f},
        {"strafing right", 1000, 0, kFacingXRight * 40.0f},
    };
    // With assist on and the ship already at the asked velocity, the error is zero on every axis,
    // so all three thrust components must come out 0.
    FlightAssist(true);
    shipObject->orientation = kFacingX;
    // The orientation is set once for all cases. Each case then resets flight control and sets its
    // own velocity and desired speed.
    shipObject->matrix_valid = 0;
    for (const Case& c : cases) {
        ResetFlightControl();
        SetControlledShip(shipRef);
        shipObject->velocity = c.velocity;
        // A desired speed of 0.5 is half of MaxSpeed 40, so 20 along forward; StrafeRight 1000 in
        // the second case asks for the full 40 along right.
        SetDesiredSpeed(c.desiredSpeed);
        Hold(kActionStrafeRight, c.strafeRight);
        UpdateShipControls();
        ShipControls sent = Sent();
        EXPECT_NEAR(sent.translate[0], 0, 1e-4f) << c.name;
        EXPECT_NEAR(sent.translate[1], 0, 1e-4f) << c.name;
        EXPECT_NEAR(sent.translate[2], 0, 1e-4f) << c.name;
        Hold(kActionStrafeRight, 0);
    }
}

TEST_F(FlightWorld, BrakeAndTurboSetThePlayerMovedFlag)
{
    input->playerMoved = 0;
    // Turning alone leaves playerMoved at 0. Turbo sets it, and turbo reads as exactly 1 in the
    // physical controls.
    Hold(kActionTurn, 300);
    UpdateShipControls();
    EXPECT_EQ(input->playerMoved, 0) << "turning alone does not count";
    Hold(kActionTurbo, 1001);
    UpdateShipControls();
    EXPECT_EQ(input->playerMoved, 1);
    EXPECT_EQ(GetCurrentPhysicalControls().turbo, 1.0f) << "turbo is 0 or 1";
}

TEST_F(FlightWorld, CinematicSendsNothingAndReadsZero)
{
    Hold(kActionAccel, 800);
    UpdateShipControls();
    // The first update sends 0.8. While a cinematic runs, the record keeps that value, but the
    // physical controls read zero.
    ASSERT_NEAR(Sent().translate[2], 0.8f, 1e-5f);
    GetFlightViewLink().CinematicRunning = [] { return true; };
    Hold(kActionAccel, 300);
    UpdateShipControls();
    EXPECT_NEAR(Sent().translate[2], 0.8f, 1e-5f) << "no controls sent";
    EXPECT_EQ(GetCurrentPhysicalControls().translate[2], 0.0f);
}

TEST_F(FlightWorld, MouseSteeringTakesTheLookAccumulatorsAndClearsThem)
{
    float lookX = 0.25f, lookY = -0.5f;
    GetFlightViewLink().lookX = &lookX;
    GetFlightViewLink().lookY = &lookY;
    // The accumulators arrive swapped and negated: lookY -0.5 becomes rotate[0] 0.5 and lookX 0.25
    // becomes rotate[1] -0.25. Both are then zeroed, so each movement is used only once.
    UpdateShipControls();
    EXPECT_NEAR(Sent().rotate[0], 0.5f, 1e-5f);
    EXPECT_NEAR(Sent().rotate[1], -0.25f, 1e-5f);
    EXPECT_EQ(lookX, 0.0f);
    EXPECT_EQ(lookY, 0.0f);
}

TEST_F(FlightWorld, ShipMovesUnderHeldThrust)
{
    Hold(kActionAccel, 1000);
    // Twenty steps of 64 ms advance the engine 1.28 s under full forward thrust. The engine time
    // is moved before each Update.
    for (int step = 0; step < 20; ++step) {
        UpdateShipControls();
        engine.engine_time += engine.step_ms;
        engine.Update();
    }
    EXPECT_GT(shipObject->velocity.z, 0.1f);
    EXPECT_GT(shipObject->position.z, 0.01f);
    EXPECT_EQ(ControlledShipSpeedLimit(), 40.0f);
}

TEST_F(FlightWorld, WeaponFireNeedsEnabledWeaponsAndNoInvulnerability)
{
    // Port 1 is retyped and put alone in weapon group 0, so holding Shoot2 fires that port.
    item->m_aop_array->ports[1].type = 0;
    item->m_weapongroups[0] = {1};
    input->playerMoved = 0;
    Hold(kActionShoot2, 1001);
    float invulnerable = 3;
    // Do is given 3 and later 0 through the same call. Fire is only expected after the 0.
    shipObject->Do(76, &invulnerable);
    UpdateWeaponFire();
    EXPECT_EQ(input->playerMoved, 0) << "no fire while invulnerable";
    invulnerable = 0;
    shipObject->Do(76, &invulnerable);
    UpdateWeaponFire();
    EXPECT_EQ(input->playerMoved, 1);
    EXPECT_EQ(item->m_firing[0], 1);
}

// ---- Game functions
class FlightLua : public FlightWorld {
protected:
    FlightLua()
    {
        // Registers the Lua classes and the Game functions, then publishes the ship both as an
        // inventory item (ship) and as an object (shipobject), so scripts can pass either kind
        // where the other is required.
        L = NewLuaHostState();
        Luna<LuaGVector>::Register(L);
        Luna<LuaOEObject>::Register(L);
        RegisterInvManager(L);
        RegisterFlightLuaFunctions(L);
        PushInventoryItem(L, shipRef);
        lua_setglobal(L, "ship");
        PushOEObject(L, shipObject);
        lua_setglobal(L, "shipobject");
    }
    ~FlightLua() override { lua_close(L); }
    std::string Run(const std::string& code)
    {
        // On a script error, returns "error: " followed by the message and pops it. Otherwise
        // returns the top value as text, with nil as "nil" and anything not convertible as "?".
        // The stack is then emptied so the next call starts clean.
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + message;
        }
        std::string out = lua_isnil(L, -1) ? "nil" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, 0);
        return out;
    }
    lua_State* L = nullptr;
};

TEST_F(FlightLua, SetControlledShipRangesAndWeapons)
{
    // Called without ranges, SetControlledShip sets all three default radar ranges to 0 and
    // re-enables the weapons turned off just before.
    Run("Game.DisableWeapons() Game.SetControlledShip(ship)");
    EXPECT_EQ(GetDefaultRadarRange(0), 0.0f);
    EXPECT_EQ(GetDefaultRadarRange(1), 0.0f);
    EXPECT_EQ(GetDefaultRadarRange(2), 0.0f);
    EXPECT_TRUE(AreWeaponsEnabled()) << "setting the ship re-enables weapons";
    Run("Game.SetControlledShip(ship, 7000, 600, 300)");
    EXPECT_EQ(GetDefaultRadarRange(0), 7000.0f);
    EXPECT_EQ(GetDefaultRadarRange(2), 300.0f);
    // An object passed where an inventory item is expected raises an error naming InventoryItem. A
    // nil ship clears the controlled ship and does not raise an error.
    EXPECT_NE(Run("Game.SetControlledShip(shipobject)").find("InventoryItem"), std::string::npos);
    EXPECT_EQ(Run("Game.SetControlledShip(nil) return 1"), "1");
    EXPECT_FALSE(GetControlledShip());
}

TEST_F(FlightLua, FlagsAndPhysicalControls)
{
    Hold(kActionAccel, 500);
    Hold(kActionTurbo, 1001);
    UpdateShipControls();
    // Accel 500 shows as a thrust z of 0.5, and Turbo shows as 1.
    EXPECT_EQ(Run("local c = Game.GetCurrentPhysicalInputControls() return c.thrust:z() .. ' ' .. c.turbo"), "0.5 1");
    EXPECT_EQ(Run("return tostring(Game.PlayerHasMoved())"), "true");
    EXPECT_EQ(Run("Game.ClearPlayerMovedFlag() return tostring(Game.PlayerHasMoved())"), "false");
    EXPECT_EQ(Run("Game.DisableInput() return tostring(Game.IsInputEnabled())"), "false");
    EXPECT_EQ(Run("Game.EnableInput() return tostring(Game.IsInputEnabled())"), "true");
    EXPECT_EQ(Run("Game.DisableWeapons() return tostring(Game.AreWeaponsEnabled())"), "false");
}

// ---- Turret seat
TEST_F(FlightLua, TurretSeatingPortsAndQueries)
{
    // Before seating, the two queries return no values at all, so their counts add up to 0.
    EXPECT_EQ(Run("return select('#', Game.GetTurretObjectID()) + select('#', Game.GetTurretHealth())"), "0");
    // The seat needs an object, so passing the inventory item fails with an error naming OEObject.
    EXPECT_NE(Run("Game.EnterTurret(1, ship, 0)").find("OEObject"), std::string::npos);
    ShipPortList* ports = item->m_aop_array;
    ports->ports[1].position = {2, 3, 4};
    Run("Game.EnterTurret(" + std::to_string(gunType) + ", shipobject, 1)");
    ASSERT_TRUE(TurretSeatOccupied());
    AddOn* weapon = GetTurretWeapon();
    TurretProxyObject* proxy = GetTurretProxy();
    EXPECT_LE(weapon->GetValue(AddOnValue::AutoAimThreshhold), 0.99f);
    // While seated, GetTurretObjectID returns 2 values and GetTurretHealth returns 4.
    EXPECT_EQ(Run("return select('#', Game.GetTurretObjectID())"), "2");
    EXPECT_EQ(Run("return select('#', Game.GetTurretHealth())"), "4");
    // Beyond the port list: the ship's origin, same weapon and proxy.
    GiveMesh({0, 0, 0}, QuatIdentity());
    // Re-entering at port index 40, beyond the list, keeps the same weapon and proxy. With the
    // mesh at the origin and unturned, the eye lands at z 1.5.
    Run("Game.EnterTurret(" + std::to_string(gunType) + ", shipobject, 40)");
    EXPECT_EQ(GetTurretWeapon(), weapon);
    EXPECT_EQ(GetTurretProxy(), proxy);
    TurretView view;
    ASSERT_TRUE(UpdateTurretView(0.016f, &view));
    EXPECT_NEAR(view.eye.z, 1.5f, 1e-5f) << "origin plus 1.5 along the port's forward";
    // Leaving empties the seat and drops the proxy.
    Run("Game.LeaveTurret()");
    EXPECT_FALSE(TurretSeatOccupied());
    EXPECT_EQ(GetTurretProxy(), nullptr);
}

TEST_F(FlightWorld, ReloadTimeSurvivesLeavingAndReEntering)
{
    EnterTurret(gunType, shipObject, 0, -1);
    // Leaving with 2 s of cooldown at game time 100 s records a ready time of 102 for port 0.
    float cooldown = 2.0f;
    GetTurretWeapon()->SetValue(AddOnValue::Cooldown, &cooldown);
    LeaveTurret();
    EXPECT_NEAR(GetTurretReadyTime(0), 102.0, 1e-3);
    // 500 ms later (100.5 s), re-entering restores the remaining 102 - 100.5 = 1.5 s. After
    // another 5 s the clock is at 105.5, past 102, so no cooldown is restored.
    clock.Advance(500);
    EnterTurret(gunType, shipObject, 0, -1);
    EXPECT_NEAR(GetTurretWeapon()->GetValue(AddOnValue::Cooldown), 1.5f, 0.01f);
    LeaveTurret();
    clock.Advance(5000);
    EnterTurret(gunType, shipObject, 0, -1);
    EXPECT_LE(GetTurretWeapon()->GetValue(AddOnValue::Cooldown), 0.0f) << "a past ready time sets nothing";
}

TEST_F(FlightWorld, ScriptPortIndexCannotGrowTheReloadTable)
{
    // The indices run from negative, through the table's range, to far beyond it; 4000000000 is
    // beyond a 32-bit int. None may grow the reload table past 32 entries.
    const int64_t indices[] = {-1, 3, 31, 1000000, 4000000000LL};
    for (int64_t index : indices) {
        EnterTurret(gunType, shipObject, index, -1);
        LeaveTurret();
        EXPECT_LE(GetTurretReloadTableSize(), 32u) << index;
    }
    EnterTurret(gunType, shipObject, -1, -1);
    EXPECT_EQ(GetTurretPortIndex(), 0u) << "-1 seats at port 0";
}

TEST_F(FlightWorld, TurretFiresFromTheProxyOnlyWithThePrimaryTrigger)
{
    EnterTurret(gunType, shipObject, 0, -1);
    Hold(kActionShoot1, 1001);
    UpdateWeaponFire();
    EXPECT_LE(GetTurretWeapon()->GetValue(AddOnValue::Cooldown), 0.0f) << "Shoot1 does nothing while seated";
    Hold(kActionShoot2, 1001);
    UpdateWeaponFire();
    EXPECT_GT(GetTurretWeapon()->GetValue(AddOnValue::Cooldown), 0.0f) << "fired: reloading";
    EXPECT_EQ(GetTurretProxy()->ownerNode, ObjectKeyNode(shipObject->key));
}

TEST_F(FlightWorld, SeatedWithoutAShipStepsOnlyLocalClientSideShips)
{
    // The item's ship is a client-side one (top bit of its type id set); a
    // ship of the plain type beside it is not.
    ASSERT_NE(shipObject->type & 0x8000, 0u);
    _object pose{};
    pose.position = {0, 0, 500};
    pose.orientation = QuatIdentity();
    pose.type = objects.GetTypeID("testship");
    engine.AssignID(pose.key, nullptr);
    Object* plainShip = objects.CreateObject(&pose);
    ASSERT_NE(plainShip, nullptr);
    ShipPortList* ports = nullptr;
    // Do hands back the plain ship's port list. Its port 0 gets an engine like the item's ship, so
    // only the client-side test decides whether it is stepped.
    ASSERT_TRUE(plainShip->Do(20, &ports) && ports && !ports->ports.empty());
    AddOn* plainEngine = addons.CreateAddOn("engine");
    ports->ports[0].addon = plainEngine;
    plainShip->AddToWorld(0);
    ShipControls* plain = nullptr;
    plainShip->Do(2, &plain);
    ASSERT_NE(plain, nullptr);

    // With no controlled ship and no seat, nothing updates the item's ship, even though assist and
    // a desired speed of 1 are set.
    SetControlledShip(InventoryItemRef());
    FlightAssist(true);
    SetDesiredSpeed(1);
    UpdateShipControls();
    EXPECT_EQ(Sent().translate[2], 0.0f) << "not seated: nothing steps it";
    // Seated on the plain ship, the update steps the client-side item ship toward its desired
    // speed and leaves the plain ship's record untouched.
    EnterTurret(gunType, plainShip, 0, -1);
    UpdateShipControls();
    EXPECT_EQ(Sent().translate[2], 1.0f) << "held toward the desired speed";
    EXPECT_EQ(plain->translate[2], 0.0f) << "a plain ship is left alone";
    // Empties the seat before the plain ship's engine is detached and the ship is removed and
    // released.
    ReleaseTurretSeat();
    ports->ports[0].addon = nullptr;
    plainEngine->Release();
    plainShip->RemoveFromWorld();
    plainShip->Release();
}

// Seated in a port of the turned ship, camera mode 6 puts the eye on the
// port, 1.5 ahead along the port's forward, and looks along the ship's axes
// while the aim is centred; the turret fires from the port.
TEST_F(FlightWorld, TurretSeatOnATurnedShipSitsOnItsPortAndLooksAhead)
{
    // Installs the camera hooks. The test clears them and resets the camera state at its end,
    // because the fixture destructor does not.
    JoinCameraAndFlight();
    const GVector position{100, 0, 0};
    shipObject->position = position;
    shipObject->orientation = kFacingX;
    shipObject->matrix_valid = 0;
    GiveMesh(position, kFacingX);
    ShipPort& port = item->m_aop_array->ports[1];
    port.position = {2, 3, 4};
    port.orientation = QuatIdentity();
    EnterTurret(gunType, shipObject, 1, -1);
    SelectCameraMode(6, false);
    CameraView view;
    UpdateCamera(&view, 0.016f);
    // (100, 0, 0) + 2*(0, 0, -1) + 3*(0, 1, 0) + 4*(1, 0, 0) gives the port at (104, 3, -2), so
    // the eye is expected at (105.5, 3, -2).
    const GVector portInWorld = position + kFacingXRight * 2.0f + kFacingXUp * 3.0f + kFacingXForward * 4.0f;
    ExpectVector(view.eye, portInWorld + kFacingXForward * 1.5f, "eye");
    ExpectVector(view.listener, view.eye, "listener");
    ExpectVector(Row(view.orientation, 0), kFacingXRight, "right row");
    ExpectVector(Row(view.orientation, 1), kFacingXUp, "up row");
    ExpectVector(Row(view.orientation, 2), kFacingXForward, "forward row");
    ExpectVector(Row(GetCameraState().referenceOrientation, 2), kFacingXForward, "reference, mouse look off");
    EXPECT_EQ(GetCameraObject(), shipObject) << "the seat's ship is the camera's attached object";

    // Shoot2 fires while seated; the proxy must sit on the port and point along the ship's
    // forward.
    Hold(kActionShoot2, 1001);
    UpdateWeaponFire();
    ASSERT_GT(GetTurretWeapon()->GetValue(AddOnValue::Cooldown), 0.0f) << "fired";
    TurretProxyObject* proxy = GetTurretProxy();
    ExpectVector(proxy->position, portInWorld, "fired from the port");
    ExpectVector(Row(ShipAxes(proxy->orientation), 2), kFacingXForward, "fired along the aim");
    GetCameraHooks() = CameraHooks();
    ResetCameraState();
}

TEST_F(FlightWorld, TurretAimStaysInItsDiscAndRecentresOnLookRelease)
{
    // A 10 s step with Turn held at 1000 pushes the aim to the edge of its disc.
    EnterTurret(gunType, shipObject, 0, -1);
    TurretView view;
    Hold(kActionTurn, 1000);
    ASSERT_TRUE(UpdateTurretView(10.0f, &view));
    // Yaw -20 is scaled back to -1: the aim turns 1.3 rad about the up axis.
    EXPECT_NEAR(view.orientation.m[6], std::sin(-1.3f), 1e-4f);
    EXPECT_NEAR(view.orientation.m[8], std::cos(-1.3f), 1e-4f);
    Hold(kActionTurn, 0);
    // Pressing and then releasing the look button brings the forward z back to 1, the centred aim
    // on the unturned ship.
    Hold(kActionLookPress, 1001);
    UpdateTurretView(0.016f, &view);
    Hold(kActionLookPress, 0);
    UpdateTurretView(0.016f, &view);
    EXPECT_NEAR(view.orientation.m[8], 1.0f, 1e-5f) << "releasing the look button recentres";
}

}  // namespace

namespace {

// The client joins the camera and flight control when it makes its input
// manager: the camera follows the controlled ship, and flight control takes
// the camera's steering accumulators and sees its cinematic state.
TEST_F(FlightWorld, TheClientJoinsTheCameraAndFlightControl)
{
    // After joining, the camera's ControlledShip hook returns the controlled ship, and no
    // cinematic is reported.
    JoinCameraAndFlight();
    ASSERT_NE(GetCameraHooks().ControlledShip, nullptr);
    EXPECT_EQ(GetCameraHooks().ControlledShip(), shipObject);
    // The camera's steer values take the same path as the look accumulators: swapped, negated,
    // then zeroed.
    GetCameraState().steerX = 0.25f;
    GetCameraState().steerY = -0.5f;
    UpdateShipControls();
    EXPECT_NEAR(Sent().rotate[0], 0.5f, 1e-5f);
    EXPECT_NEAR(Sent().rotate[1], -0.25f, 1e-5f);
    EXPECT_EQ(GetCameraState().steerX, 0.0f);
    EXPECT_EQ(GetCameraState().steerY, 0.0f);
    EXPECT_FALSE(GetFlightViewLink().CinematicRunning());

    // The input manager's frame step toggles the view while the controlled
    // ship lives, and not without one.
    SelectCameraMode(1, false);
    // View toggle moves mode 1 to 2 while a ship is controlled. Once the ship is cleared, the same
    // press leaves the mode at 2.
    Hold(kActionViewToggle, 1001);
    UpdateDesiredSpeedFromInput();
    EXPECT_EQ(GetCameraState().mode, 2);
    SetControlledShip(InventoryItemRef());
    Hold(kActionViewToggle, 1001);
    UpdateDesiredSpeedFromInput();
    EXPECT_EQ(GetCameraState().mode, 2);
    // Clears the hooks installed by JoinCameraAndFlight, so later tests start without them.
    GetCameraHooks() = CameraHooks();
}

}  // namespace
