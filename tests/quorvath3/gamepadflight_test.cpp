// A game pad flies the player's ship end to end: reports of a made-up HID
// stick reach the published controller driver, the input manager polls them
// at the start of each frame into the flight actions they are bound to, and
// the client's object step hands them through flight control to the ship,
// which moves.
#include <gtest/gtest.h>

#include "nq/encode/huffman_tables.h"
#include "nq/input/gmacinput.h"
#include "nq/input/hidfakesource.h"
#include "nq/input/hidfixtures.h"
#include "nq/input/inputcode.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/gameframe.h"

namespace {

using namespace hidfixtures;

// Fill copies key-value pairs into a parameter table, which defines a hull object, an engine
// add-on and a ship item. The fixture freezes the clock, creates the client engine with a 64 ms
// step and builds the ship with its engine attached. It then adds a fake stick before the input
// layer is initialised, so that layer finds exactly one joystick. Frame advances the clock, polls
// input and steps the object engine, in that order. TearDown detaches and releases the ship and
// its engine, shuts input down, and clears the global object manager, console and clock override.
void Fill(ParameterTable& table, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [key, value] : pairs)
        table.SetParameter(key, value);
}

// Controller 0's axis of the given kind (0 X, 1 Y, 6 slider).
InputCode StickAxis(int kind) { return MakeControllerCode(0, InputCode::ControllerAxisFirst + kind); }

class GamePadFlight : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        // The StdShip class is registered before the hull definition names StdShipClass.
        StdShipRegistered();
        SetClockOverrideMode(-1);
        SetClockOverrideTime(10000);
        TheCommandConsole = &console;
        engine.emplace();
        engine->clock.Reset(10000);
        ObjectEngine& oe = engine->objectEngine;
        oe.own_node = 1;
        oe.step_ms = 64;
        oe.step_s = 0.064f;
        // 10000 & ~31 is 9984, the multiple of 32 at or below the clock's 10000, so steps are due
        // from the first frame.
        oe.engine_time = 10000 & ~31;
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        BuildShip();
        // The stick exists before Init, which must then report exactly one joystick.
        stick = source.Add(kUnitStick, "Stick");
        ASSERT_EQ(GetGInput()->Init(), 1);
        ASSERT_EQ(GetGInput()->GetNumJoysticks(), 1);
        InputManager* im = GetInputManager();
        ASSERT_NE(im, nullptr);
        im->inputEnabled = 1;
        im->SetFocus();
    }
    void TearDown() override
    {
        ResetFlightControl();
        // The engine add-on is taken off port 0 before it is released, and the ship reference is
        // dropped after that.
        item->m_aop_array->ports[0].addon = nullptr;
        engineAddOn->Release();
        shipRef.Reset();
        GetGInput()->Shutdown();
        engine.reset();
        items.ClearDefs();
        addons.Clear();
        objects.Clear();
        gObjectManager = nullptr;
        TheCommandConsole = nullptr;
        SetClockOverrideMode(0);
    }
    void BuildShip()
    {
        // A hull object, an engine add-on with thrust 600 and top speed 40, and a ship item that
        // names the hull. The item spawns the ship at the origin; the ship gets an ID before
        // joining the world, and then the engine goes on port 0.
        ParameterTable hull, engineDef, shipDef;
        Fill(hull, {{"HitPoints", "3000"}, {"Mass", "10"}});
        objects.AddObjectDef(DefinitionInfo{"padship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        Fill(engineDef, {{"Type", "3"}, {"ThrustConst", "600"}, {"MaxSpeed", "40"}, {"EnergyUsage", "0"}});
        addons.AddDef("padengine", engineDef);
        items.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        Fill(shipDef, {{"ship", "padship"}});
        uint32_t type = items.AddDef(DefinitionInfo{"pad scout", "ship", "0"}, shipDef, -1);
        shipRef = items.CreateItem(type);
        item = static_cast<ShipItem*>(shipRef.Get());
        ship = item->CreateShip({0, 0, 0}, QuatIdentity(), {0, 0, 0}, {0, 0, 0});
        engine->objectEngine.AssignID(ship->key, nullptr);
        ship->AddToWorld(0);
        engineAddOn = addons.CreateAddOn("padengine");
        item->m_aop_array->ports[0].addon = engineAddOn;
        // The spawned ship becomes the one that flight control drives.
        SetControlledShip(shipRef);
    }
    // One frame's input and object steps, 64 ms of clock later.
    void Frame()
    {
        // 64 ms per frame matches step_ms, so the steps keep pace with the clock.
        now += 64;
        SetClockOverrideTime(now);
        PollInput();
        StepObjectEngine();
    }

    // The controller driver keeps its calibration in "config.ini" here.
    ScopedWorkDir dir;
    CommandConsole console;
    std::optional<ClientEngine> engine;
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager items;
    FakeHIDSource source;
    int stick = -1;
    uint32_t now = 10000;
    InventoryItemRef shipRef;
    ShipItem* item = nullptr;
    Object* ship = nullptr;
    AddOn* engineAddOn = nullptr;
};

TEST_F(GamePadFlight, ThrottleAndStickReportsMoveTheShip)
{
    InputManager* im = GetInputManager();
    ASSERT_EQ(im->Bind(StickAxis(6), "Accel"), 1);
    ASSERT_EQ(im->Bind(StickAxis(0), "StrafeLR"), 1);
    // At rest the pad holds the ship still.
    ASSERT_TRUE(source.Send(stick, UnitStickReport(0, 0, 0)));
    // A report with every value at zero, held for five frames, leaves the velocity exactly 0.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(ship->velocity.z, 0.0f);
    // Throttle and stick pushed.
    ASSERT_TRUE(source.Send(stick, UnitStickReport(600, 0, 1000)));
    // Twenty frames are 1.28 s of clock for the thrust to build up speed.
    for (int i = 0; i < 20; ++i)
        Frame();
    const ShipControls& read = GetCurrentPhysicalControls();
    EXPECT_NE(read.translate[2], 0.0f) << "the throttle reached the Accel action";
    EXPECT_NE(read.translate[0], 0.0f) << "the stick reached the StrafeLR action";
    EXPECT_GT(std::abs(ship->velocity.z), 1.0f);
    EXPECT_GT(std::abs(ship->position.z), 1.0f);
    EXPECT_GT(std::abs(ship->position.x), 0.1f);
    // The sign of the velocity must match the sign of the Accel input that was read.
    EXPECT_EQ(ship->velocity.z > 0, read.translate[2] > 0) << "the ship goes the way the throttle says";
}

}  // namespace
