// The add-on kinds: power cell, engine, laser, missile and mine launchers,
// lightning gun and trigger beam, driven through the add-on interface with a
// recording carrier, recording projectile objects in an object engine, a
// recording game-event sender and recording presentation hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../oeobjects/objtest_engine.h"
#include "nq/encode/encbuf.h"
#include "quorvath2/common/addonbeams.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonsupport.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// A carrier that answers what add-ons ask of it and records the rest.
class Carrier : public Object {
public:
    Carrier() { dynamic = 1; }
    // Reads the first variadic argument as a void pointer, whatever the command, and records the
    // command. Command 18 logs the float amount and subtracts it only when enough energy is left,
    // otherwise it returns 0 and leaves energy unchanged. Commands 20, 21 and 25 hand out the
    // ports, the exhaust points and the target. Command 47 answers 1 only while turret is set.
    // Every other command returns 0.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        commands.push_back(command);
        switch (command) {
        case 18: {
            float amount = *static_cast<float*>(arg);
            drawn.push_back(amount);
            if (amount > energy)
                return 0;
            energy -= amount;
            return 1;
        }
        case 20: *static_cast<ShipPortList**>(arg) = &ports; return 1;
        case 21: *static_cast<std::vector<ShipExhaustPoint>**>(arg) = &exhausts; return 1;
        case 25: *static_cast<Object**>(arg) = target; return 1;
        case 47: return turret ? (*static_cast<int32_t*>(arg) = 1, 1) : 0;
        default: return 0;
        }
    }
    // Counts how often a command was recorded. This lets tests check that a paired command arrived
    // exactly once.
    int Count(int command) const
    {
        int n = 0;
        for (int c : commands)
            n += c == command;
        return n;
    }

    // Starts high enough that every draw succeeds until a test lowers it.
    float energy = 1e6f;
    std::vector<float> drawn;
    std::vector<int> commands;
    Object* target = nullptr;
    bool turret = false;
    ShipPortList ports;
    std::vector<ShipExhaustPoint> exhausts;
};

// What the add-ons create: records its type's life and what it is told.
class Shot : public Object {
public:
    // Command 73 answers 2.5, the same value the laser test later reads back as projectilelife.
    // Commands 23, 26 and 10 keep the homing target, the shooter and each damage record so tests
    // can inspect them.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        if (command == 73) {
            *static_cast<float*>(arg) = 2.5f;
            return 1;
        }
        if (command == 23)
            homingTarget = static_cast<Object*>(arg);
        if (command == 26)
            shooter = static_cast<Object*>(arg);
        if (command == 10)
            damage.push_back(*static_cast<DamageRecord*>(arg));
        return 0;
    }
    // Clones are copies of the prototype, so projectiles the add-ons create are Shots with their
    // own logs.
    Object* Clone() override { return new Shot(*this); }
    Object* homingTarget = nullptr;
    Object* shooter = nullptr;
    std::vector<DamageRecord> damage;
};

class ShotDef : public ObjectDef {
public:
    // Builds the prototype once and holds one reference on it. Every name registered with this def
    // yields a Shot.
    void BuildPrototype() override
    {
        if (prototype)
            return;
        prototype = new Shot();
        prototype->AddRef();
    }
};

struct SentEvent {
    int code;
    std::vector<uint32_t> numbers;  // the uint32 fields (event 9: time, item, on, node, id)
};

// SendGameEvent checks that each event goes to the server, then decodes it. A beam event yields
// time, item and an on flag, plus node and object id only when the flag is set. A mine event
// yields three numbers and any other event two.
class RecordingSender : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override
    {
        EXPECT_EQ(target, kEventTargetServer);
        event->BeginRead();
        SentEvent e{event->GetUInt8(kEventCtxCode), {}};
        if (e.code == kGameEventBeam) {
            e.numbers.push_back(event->GetUInt32(kEventCtxTime));
            e.numbers.push_back(event->GetUInt32(kEventCtxNumber));
            uint32_t on = static_cast<uint32_t>(event->GetBool());
            e.numbers.push_back(on);
            if (on) {
                e.numbers.push_back(event->GetUInt16(kEventCtxNode));
                e.numbers.push_back(event->GetUInt16(kEventCtxObjectId));
            }
        } else {
            for (int i = 0; i < (e.code == kGameEventMine ? 3 : 2); ++i)
                e.numbers.push_back(event->GetUInt32(kEventCtxNumber));
        }
        sent.push_back(e);
    }
    // The data pointer is not an EncodeBuffer here. For type 11 it points at a C string pointer,
    // and for type 12 at four uint32 words, so it is reinterpreted to match.
    void LocalGameEvent(int type, EncodeBuffer* data) override
    {
        if (type == 11)
            texts.push_back(*reinterpret_cast<const char**>(data));
        if (type == 12) {
            const uint32_t* words = reinterpret_cast<const uint32_t*>(data);
            noEnergy.push_back({words[0], words[1], words[2], words[3]});
        }
    }
    std::vector<SentEvent> sent;
    std::vector<std::string> texts;
    std::vector<std::vector<uint32_t>> noEnergy;
};

// Presentation hooks that record instead of drawing and playing.
struct Presentation {
    std::vector<std::string> started;
    int stopped = 0;
    std::vector<float> rates;
    int exhaustsMade = 0;
    int exhaustsRemoved = 0;
    std::vector<int> exhaustStates;
    int lines = 0;
    int shows = 0;
    int hides = 0;
    int flightMode = 0;
    int autoAim = 1;
};
// The hooks are captureless lambdas, which cannot see the fixture, so they reach its Presentation
// through this pointer. The fixture sets it in its constructor and clears it in its destructor.
Presentation* gShow = nullptr;
// A non-null handle that the hooks return. The hooks never dereference it.
NQ3DObject* const kToken = reinterpret_cast<NQ3DObject*>(16);

// Entries are positional in AddOnHooks order. Starting a sound records its name. Stopping asserts
// a 0.04 fade and counts the stop. Exhaust creation, state and removal are counted or logged. Line
// creation returns a dummy handle, and show and hide are counted. The last two entries read the
// test-controlled auto-aim and flight-mode flags.
const AddOnHooks kRecordingHooks = {
    [] { return true; },
    [](const char* name) { gShow->started.push_back(name); return kToken; },
    [](NQ3DObject*, Object*) {},
    [](NQ3DObject*, float rate) { gShow->rates.push_back(rate); },
    [](NQ3DObject*, float fade) { EXPECT_FLOAT_EQ(fade, 0.04f); ++gShow->stopped; },
    [](const char*, float, Object*, const GVector&) { ++gShow->exhaustsMade; return kToken; },
    [](NQ3DObject*, int state) { gShow->exhaustStates.push_back(state); },
    [](NQ3DObject*, const GVector&) {},
    [](NQ3DObject*, float) {},
    [](NQ3DObject*) { ++gShow->exhaustsRemoved; },
    [](const char*, const GVector&) { ++gShow->lines; return reinterpret_cast<NQObject*>(32); },
    [](NQObject*, const GVector&, const GVector&) {},
    [](NQObject*, bool shown) { ++(shown ? gShow->shows : gShow->hides); },
    [](NQObject*) {},
    nullptr,
    [] { return gShow->autoAim; },
    [] { return gShow->flightMode; },
};

// Compares vectors component by component within eps, so float rounding in rotations and
// normalisation does not fail exact checks.
bool Near(const GVector& a, const GVector& b, float eps = 1e-3f)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

class AddOnKindTest : public ::testing::Test {
protected:
    // Installs the recording hooks, the sender and the object manager before any add-on exists.
    // All six projectile names map to ShotDef. The carrier gets key 500 on the engine's own node
    // and joins the world, so add-ons can find its pose and query it.
    AddOnKindTest()
    {
        gShow = &show;
        SetAddOnHooks(&kRecordingHooks);
        SetEventBaseClient(&sender);
        gObjectManager = &objects;
        for (const char* name : {"ShotA", "ShotB", "ShotC", "StdLaser", "PointyMissile", "Spark"})
            objects.RegisterDef(name, new ShotDef(), kNoTypeId);
        carrier = new Carrier();
        carrier->key = MakeObjectKey(500, ObjTestEngine::kOwnNode);
        carrier->AddToWorld(0);
    }
    // The add-ons are released before the engine and object manager are cleared. The globals are
    // then reset in the reverse order of the constructor, so nothing still points at this fixture.
    ~AddOnKindTest() override
    {
        for (AddOn* addon : made)
            addon->Release();
        world.engine.Clear();
        objects.Clear();
        gObjectManager = nullptr;
        SetEventBaseClient(nullptr);
        SetAddOnHooks(nullptr);
        gShow = nullptr;
    }

    // Each name may be defined only once per test, hence the AddDef == 1 check. Every add-on made
    // is kept so the destructor releases it.
    AddOn* Make(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        for (const auto& [key, value] : pairs)
            table.SetParameter(key, value);
        EXPECT_EQ(store.AddDef(name, table), 1);
        AddOn* addon = store.CreateAddOn(name);
        made.push_back(addon);
        return addon;
    }
    // Add-ons are used with an empty item reference and the recording carrier.
    void Press(AddOn* addon, int command = kAddOnTriggerDown) { addon->Use(command, noItem, carrier); }
    // The objects the add-ons put in the world, by type name.
    std::vector<Shot*> Shots(const char* type = nullptr)
    {
        std::vector<Shot*> out;
        for (ObjectTableNode* n = world.engine.local_objects.First(); n != world.engine.local_objects.End();
             n = n->next) {
            auto* shot = dynamic_cast<Shot*>(n->object);
            if (shot && (!type || shot->type == objects.GetTypeID(type)))
                out.push_back(shot);
        }
        return out;
    }
    void SetCount(AddOn* addon, int rounds) { addon->SetValue(AddOnValue::Ammo, &rounds); }

    ObjTestEngine world;
    ObjectManager objects;
    AddOnDefManager store;
    RecordingSender sender;
    Presentation show;
    Carrier* carrier = nullptr;
    InventoryItemRef noItem;
    std::vector<AddOn*> made;
};

}  // namespace

TEST_F(AddOnKindTest, PowerCellChargesDrainsAndClamps)
{
    AddOn* cell = Make("cell", {{"Type", "2"}, {"PowerMaximum", "100"}, {"PowerIncrease", "10"}, {"GridPower", "4"}});
    // The cell starts at PowerMaximum, and a drain of 150 stops at 0. At 10 per second, 9 s gives
    // 90 of 100, which is 0.9. Two more seconds fill it and then cap it at 100.
    EXPECT_EQ(cell->GetValue(AddOnValue::Energy), 100.0f) << "starts full";
    float amount = 150.0f;
    cell->SetValue(AddOnValue::DrainEnergy, &amount);
    EXPECT_EQ(cell->GetValue(AddOnValue::Energy), 0.0f) << "draining beyond the energy leaves 0";
    for (int i = 0; i < 9; ++i)
        cell->Update(1.0f);
    EXPECT_FLOAT_EQ(cell->GetValue(AddOnValue::EnergyFraction), 0.9f);
    cell->Update(1.0f);
    cell->Update(1.0f);
    EXPECT_EQ(cell->GetValue(AddOnValue::Energy), 100.0f) << "full after 10 s, capped after";
    struct Case {
        int key;
        float value;
        float want;
    } cases[] = {
        {AddOnValue::Energy, 30.0f, 30.0f},   {AddOnValue::AddEnergy, 500.0f, 100.0f},
        {AddOnValue::Energy, -5.0f, 0.0f},    {AddOnValue::AddEnergy, 25.0f, 25.0f},
        {AddOnValue::Reset, 0.0f, 100.0f},
    };
    // The cases run in sequence on one cell. Setting energy to 30 takes it to 30. Adding 500 caps
    // at 100. Setting -5 clamps to 0. Adding 25 to 0 gives 25. Reset refills to 100.
    for (const Case& c : cases) {
        float v = c.value;
        cell->SetValue(c.key, &v);
        EXPECT_EQ(cell->GetValue(AddOnValue::Energy), c.want) << "key " << c.key;
    }
    float rate = 3.0f;
    cell->SetValue(AddOnValue::EnergyIncrease, &rate);
    EXPECT_EQ(cell->GetValue(AddOnValue::EnergyIncrease), 3.0f);
    EXPECT_EQ(cell->GetValue(AddOnValue::EnergyMaximum), 100.0f);
    EXPECT_EQ(cell->GetValue(AddOnValue::Ammo), -1.0f);
    EXPECT_EQ(cell->GetValue(AddOnValue::GridPower), 4.0f);
}

TEST_F(AddOnKindTest, EngineAtMaxSpeedHoldsItsDragBalance)
{
    AddOn* engine = Make("engine", {{"Type", "3"}, {"ThrustConst", "40"}, {"MaxSpeed", "20"}});
    ShipControls controls{};
    controls.translate[2] = 1.0f;
    engine->SetValue(AddOnValue::Controls, &controls);
    carrier->velocity = GVector{0.0f, 0.0f, 20.0f};
    // At exactly MaxSpeed with full forward control, the thrust and the drag cancel to zero force.
    // The same engine at rest pushes with the full ThrustConst of 40.
    Press(engine);
    EXPECT_TRUE(Near(carrier->force, GVector{0, 0, 0})) << carrier->force.z;

    carrier->force = GVector{0, 0, 0};
    carrier->velocity = GVector{0, 0, 0};
    Press(engine);
    EXPECT_TRUE(Near(carrier->force, GVector{0, 0, 40.0f})) << "full thrust at rest";
}

TEST_F(AddOnKindTest, EnginePushesBackAboveItsSpeedLimit)
{
    AddOn* engine = Make("engine", {{"Type", "3"}, {"ThrustConst", "40"}, {"MaxSpeed", "20"}});
    struct Case {
        const char* what;
        GVector velocity;
        int flightMode;
        GVector force;  // no controls: the push-back alone
    } cases[] = {
        {"above the limit: twice the thrust against the motion", {0, 30, 0}, 0, {0, -80, 0}},
        {"above it along a diagonal", {-30, 0, 40}, 0, {48, 0, -64}},
        {"at the limit", {20, 0, 0}, 0, {0, 0, 0}},
        {"above it in flight mode", {0, 30, 0}, 1, {0, 0, 0}},
    };
    // With no controls, only the push-back acts: -80 along the motion, twice ThrustConst. For
    // velocity (-30,0,40), the speed is 50 and the direction (-0.6,0,0.8), which gives (48,0,-64).
    // At the limit the push-back is zero, and in flight mode there is none.
    for (const Case& c : cases) {
        show.flightMode = c.flightMode;
        carrier->force = GVector{0, 0, 0};
        carrier->velocity = c.velocity;
        Press(engine);
        EXPECT_TRUE(Near(carrier->force, c.force))
            << c.what << ": " << carrier->force.x << " " << carrier->force.y << " " << carrier->force.z;
    }
    show.flightMode = 0;
}

TEST_F(AddOnKindTest, EngineBrakesTurnsAndReadsItsParameters)
{
    AddOn* engine = Make("engine", {{"Type", "3"}, {"SpinConst", "5"}, {"MaxTurnSpeed", "2"}});
    // With only SpinConst and MaxTurnSpeed given, the other keys read their defaults: 50 for speed
    // and thrust, 75 for the turbo pair. An engine has no ammunition, so Ammo reads -1.
    EXPECT_FLOAT_EQ(engine->GetValue(AddOnValue::SpinDamperConst), 2.5f);
    struct Case {
        int key;
        float want;
    } cases[] = {{AddOnValue::MaxSpeed, 50}, {AddOnValue::ThrustConst, 50}, {AddOnValue::TurboThrustConst, 75},
                 {AddOnValue::TurboMaxSpeed, 75}, {AddOnValue::Ammo, -1}, {AddOnValue::SpinConst, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(engine->GetValue(c.key), c.want) << "key " << c.key;

    ShipControls controls{};
    controls.brake = 1.0f;
    engine->SetValue(AddOnValue::Controls, &controls);
    carrier->velocity = GVector{0, 0, 5.0f};
    Press(engine);
    // A brake at 5 units per second gives a force of -2.5 against the motion.
    EXPECT_TRUE(Near(carrier->force, GVector{0, 0, -2.5f})) << "brake below the brake point";

    AddOn* still = Make("still", {{"Type", "3"}, {"MaxSpeed", "0"}});
    controls = ShipControls{};
    controls.translate[2] = 1.0f;
    controls.rotate[1] = 1.0f;
    still->SetValue(AddOnValue::Controls, &controls);
    // The identity inverse inertia lets the rotate control show up directly as torque. The zero
    // MaxSpeed blocks only the force.
    carrier->force = carrier->torque = GVector{0, 0, 0};
    carrier->velocity = GVector{0, 0, 0};
    carrier->inv_inertia = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Press(still);
    EXPECT_TRUE(Near(carrier->force, GVector{0, 0, 0})) << "no force without MaxSpeed";
    EXPECT_GT(carrier->torque.y, 0.0f) << "but it still turns";
}

TEST_F(AddOnKindTest, TurboCutsOutWhenItsEnergyFailsUntilReleased)
{
    AddOn* engine = Make("engine", {{"Type", "3"}, {"TurboEnergyUsage", "100"}});
    ShipControls controls{};
    controls.turbo = 1.0f;
    engine->SetValue(AddOnValue::Controls, &controls);
    // The first press with turbo held starts both the engine sound and the turbo sound.
    Press(engine);
    engine->Update(0.032f);
    EXPECT_EQ(engine->GetValue(AddOnValue::TurboControl), 1.0f);
    ASSERT_EQ(show.started, (std::vector<std::string>{"ship.engine", "ship.engine.turbo"}));

    // With no energy, the turbo turns off and plays the blow-off sound. It stays off while the
    // control is held, even once energy is back. Only a press with turbo released, followed by a
    // press with it set again, turns it back on.
    carrier->energy = 0.0f;
    Press(engine);
    engine->Update(0.032f);
    EXPECT_EQ(engine->GetValue(AddOnValue::TurboControl), 0.0f);
    EXPECT_EQ(show.started.back(), "ship.engine.bov") << "blow-off when the turbo cuts out";
    carrier->energy = 1e6f;
    Press(engine);
    EXPECT_EQ(engine->GetValue(AddOnValue::TurboControl), 0.0f) << "held control does not bring it back";
    controls.turbo = 0.0f;
    engine->SetValue(AddOnValue::Controls, &controls);
    Press(engine);
    controls.turbo = 1.0f;
    engine->SetValue(AddOnValue::Controls, &controls);
    Press(engine);
    EXPECT_EQ(engine->GetValue(AddOnValue::TurboControl), 1.0f);

    // Muting stops three sounds: the turbo sound when it cut out, then the engine and blow-off
    // sounds.
    engine->SetValue(AddOnValue::EngineSound, nullptr);
    EXPECT_EQ(show.stopped, 3) << "turbo sound, then engine and blow-off sounds on mute";
}

TEST_F(AddOnKindTest, EngineExhaustsFollowTheSwitchAndLeaveWithTheShip)
{
    // One exhaust point has a null name and one is named, yet both get an exhaust. Toggling
    // Exhaust moves both from state 1 to -1.
    carrier->exhausts = {{nullptr, GVector{1, 0, -3}, 1.0f}, {"flame", GVector{-1, 0, -3}, 0.5f}};
    AddOn* engine = Make("engine", {{"Type", "3"}, {"ExhaustType", "jet"}});
    Press(engine);
    engine->Update(0.032f);
    EXPECT_EQ(show.exhaustsMade, 2);
    engine->SetValue(AddOnValue::Exhaust, nullptr);
    EXPECT_EQ(show.exhaustStates, (std::vector<int>{1, 1, -1, -1}));
    // Once the carrier leaves the world, the next Update removes both exhausts.
    carrier->RemoveFromWorld();
    engine->Update(0.032f);
    EXPECT_EQ(show.exhaustsRemoved, 2);
}

TEST_F(AddOnKindTest, LaserProjectilePoseAtChargeLevels)
{
    // The charge grows by 10 per second of hold. Up to 1 s gives at most 10 and fires ShotA, up to
    // 2 s gives ShotB, and from 2.5 s on it fires ShotC, even past the last level of 30. The
    // Update(0) with no press counts as the release that fires.
    AddOn* laser = Make("charger", {{"Type", "0"}, {"ObjectType", "ShotA ShotB ShotC"}, {"PowerLevels", "10 20 30"},
                                    {"ChargeRate", "10"}, {"Velocity", "100"}, {"Delay", "0"}});
    laser->mountposition = GVector{2, 0, 1};
    carrier->position = GVector{10, 0, 0};
    carrier->velocity = GVector{0, 0, 5};
    // A quarter turn about y: the nose (row 2) points along -x, the right
    // side (row 0) along +z.
    carrier->orientation = Quaternion{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    struct Case {
        float seconds;
        const char* type;
    } cases[] = {{0.5f, "ShotA"}, {1.0f, "ShotA"}, {1.5f, "ShotB"}, {2.0f, "ShotB"},
                 {2.5f, "ShotC"}, {3.0f, "ShotC"}, {3.5f, "ShotC"}};  // charge 10 per second
    size_t fired = 0;
    for (const Case& c : cases) {
        const size_t ofType = Shots(c.type).size();
        for (float t = 0.0f; t < c.seconds - 1e-4f; t += 0.5f) {
            Press(laser);
            laser->Update(0.5f);
        }
        laser->Update(0.0f);  // released
        std::vector<Shot*> shots = Shots();
        ASSERT_EQ(shots.size(), ++fired) << c.seconds;
        ASSERT_EQ(Shots(c.type).size(), ofType + 1) << c.seconds << " s fires " << c.type;
        Shot* shot = Shots(c.type).back();
        EXPECT_TRUE(Near(shot->position, GVector{9, 0, 2})) << c.type;
        EXPECT_TRUE(Near(shot->velocity, GVector{-100, 0, 5})) << c.type;
        EXPECT_TRUE(Near(AddOnAxis(shot, 2), GVector{-1, 0, 0})) << c.type;
    }
    EXPECT_EQ(laser->projectilelife, 2.5f);
    EXPECT_EQ(laser->projectilespeed, 100.0f);
}

TEST_F(AddOnKindTest, LaserSpendsEnergyAndRoundsBeforeItsShot)
{
    AddOn* laser = Make("gun", {{"Type", "0"}, {"ObjectType", "ShotA"}, {"EnergyUsage", "7.9"}, {"MaxAmmo", "10"},
                                {"Alternate", "1"}, {"Delay", "0.5"}});
    laser->itemid = 44;
    laser->mountposition = GVector{2, 0, 0};
    // With no rounds, a press spends neither rounds nor energy. After SetCount, the second press
    // in each round falls inside the 0.5 s Delay and does nothing, and Update(0.5) clears the
    // delay. Alternate then mirrors the muzzle x between 2 and -2.
    Press(laser);
    EXPECT_TRUE(Shots().empty()) << "no rounds: nothing, not even energy";
    EXPECT_TRUE(carrier->drawn.empty());
    SetCount(laser, 3);
    std::vector<float> xs;
    for (int i = 0; i < 3; ++i) {
        Press(laser);
        Press(laser);  // within the delay: nothing
        laser->Update(0.5f);
        xs.push_back(Shots().back()->position.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{2, -2, 2})) << "alternate mirrors the muzzle";
    EXPECT_EQ(laser->GetValue(AddOnValue::Ammo), 0.0f);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[0].code, kGameEventWeaponFired);
    EXPECT_EQ(sender.sent[0].numbers, (std::vector<uint32_t>{44, 1}));

    // With 1 energy against a usage of 7.9, the draw fails. The local event carries the shot type
    // id, item 44, the usage as 7, and 0, and no cooldown starts.
    carrier->energy = 1.0f;
    SetCount(laser, 1);
    Press(laser);
    ASSERT_EQ(sender.noEnergy.size(), 1u);
    EXPECT_EQ(sender.noEnergy[0], (std::vector<uint32_t>{objects.GetTypeID("ShotA"), 44, 7, 0}));
    EXPECT_EQ(laser->GetValue(AddOnValue::Cooldown), 0.0f) << "no cooldown after a failed draw";

    AddOn* unlimited = Make("free", {{"Type", "0"}, {"ObjectType", "ShotA"}});
    Press(unlimited);
    EXPECT_EQ(sender.sent.size(), 3u) << "no fired event without MaxAmmo";

    // An unknown ObjectType still spends its 2 energy and starts a 1 s cooldown, but puts nothing
    // in the world.
    AddOn* unknown = Make("odd", {{"Type", "0"}, {"ObjectType", "Nothing"}, {"EnergyUsage", "2"}});
    carrier->energy = 10.0f;
    size_t before = Shots().size();
    Press(unknown);
    EXPECT_EQ(carrier->energy, 8.0f) << "energy spent before the type is tested";
    EXPECT_EQ(unknown->GetValue(AddOnValue::Cooldown), 1.0f);
    EXPECT_EQ(Shots().size(), before);
}

TEST_F(AddOnKindTest, LaserAutoAimLeadsItsTargetAboveTheThreshold)
{
    AddOn* laser = Make("gun", {{"Type", "0"}, {"ObjectType", "ShotA"}, {"AutoAimThreshhold", "0.9"},
                                {"Velocity", "0"}, {"Delay", "0"}});
    // The carrier sits at the origin with the nose along +z. Toward (3,0,10), the cosine is
    // 10/√109 ≈ 0.958, above 0.9, so the shot aims at the target, and Velocity 0 gives no lead.
    // Toward (10,0,3), the cosine is 3/√109 ≈ 0.29, so it fires straight. With auto-aim off, it
    // fires straight even inside the cone.
    Object* target = new Carrier();
    target->key = MakeObjectKey(501, ObjTestEngine::kOwnNode);
    target->position = GVector{3, 0, 10};
    target->AddToWorld(0);
    carrier->target = target;
    Press(laser);
    GVector aim = AddOnAxis(Shots().back(), 2);
    EXPECT_TRUE(Near(aim, GVector{3, 0, 10} * (1.0f / std::sqrt(109.0f)))) << "velocity 0: no lead";
    target->position = GVector{10, 0, 3};
    Press(laser);
    EXPECT_TRUE(Near(AddOnAxis(Shots().back(), 2), GVector{0, 0, 1})) << "outside the threshold";
    show.autoAim = 0;
    target->position = GVector{0.1f, 0, 10};
    Press(laser);
    EXPECT_TRUE(Near(AddOnAxis(Shots().back(), 2), GVector{0, 0, 1})) << "autoaim off";
    carrier->target = nullptr;
}

TEST_F(AddOnKindTest, MissileBurstLaunchesAtItsTimesAndOffsets)
{
    AddOn* launcher = Make("rack", {{"Type", "1"}, {"BurstNumber", "3"}, {"BurstDelay", "0.2"}, {"Delay", "0.5"},
                                    {"BurstOffset", "0 1 0"}, {"Homing", "true"}});
    launcher->itemid = 9;
    EXPECT_FLOAT_EQ(launcher->GetValue(AddOnValue::Delay), 0.6f);
    SetCount(launcher, 5);
    Object* target = new Carrier();
    target->key = MakeObjectKey(502, ObjTestEngine::kOwnNode);
    target->AddToWorld(0);
    carrier->target = target;
    // The first missile leaves on the press and the rest follow every BurstDelay of 0.2 s. After
    // 0.1, 0.2 and 0.3 s the counts are 1, 2 and 2, and the extra Update reaches 0.4 s for the
    // third. Shot k sits at k × BurstOffset. Each shot is told the carrier's target and the
    // carrier as shooter, the 5 rounds drop to 2, and each launch sends a fired event.
    Press(launcher);
    ASSERT_EQ(Shots().size(), 1u) << "the first goes at once";
    for (int step = 1; step <= 3; ++step) {
        Press(launcher);  // the trigger held during the burst adds nothing
        launcher->Update(0.1f);
        EXPECT_EQ(Shots().size(), static_cast<size_t>(1 + step / 2)) << "t = " << step * 0.1f;
    }
    launcher->Update(0.1f);
    std::vector<Shot*> shots = Shots();
    ASSERT_EQ(shots.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shots[i]->position.y, static_cast<float>(i + 1)) << "offset k x BurstOffset";
        EXPECT_EQ(shots[i]->homingTarget, target);
        EXPECT_EQ(shots[i]->shooter, carrier);
    }
    EXPECT_EQ(launcher->GetValue(AddOnValue::Ammo), 2.0f);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[2].numbers, (std::vector<uint32_t>{9, 1}));
    launcher->Update(0.4f);
    EXPECT_EQ(Shots().size(), 3u) << "the burst is over";
    carrier->target = nullptr;
}

TEST_F(AddOnKindTest, DualFireAlternatesOrLaunchesBothSides)
{
    AddOn* alternating = Make("alt", {{"Type", "1"}, {"DualFire", "true"}, {"SimultaneousDualFire", "false"},
                                      {"Delay", "1"}});
    alternating->mountposition = GVector{3, 0, 0};
    SetCount(alternating, 5);
    std::vector<float> xs;
    // Alternating dual fire starts on the mirrored side, -3, then swaps on each launch.
    for (int i = 0; i < 3; ++i) {
        Press(alternating);
        alternating->Update(1.0f);
        xs.push_back(Shots().back()->position.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{-3, 3, -3}));

    AddOn* both = Make("both", {{"Type", "1"}, {"DualFire", "true"}});
    both->itemid = 5;
    SetCount(both, 1);
    size_t before = Shots().size();
    // Launching from both sides with only one missile left fires one. The next press, once the
    // delay has passed, sends the out-of-missiles text instead.
    Press(both);
    EXPECT_EQ(Shots().size(), before + 1) << "one missile left: one launch";
    EXPECT_EQ(sender.sent.back().numbers, (std::vector<uint32_t>{5, 1}));
    both->Update(2.0f);
    Press(both);
    ASSERT_EQ(sender.texts.size(), 1u);
    EXPECT_EQ(sender.texts[0], "<CLICK!> Out of missiles!");
}

TEST_F(AddOnKindTest, MineLauncherAsksTheServerOncePerDelay)
{
    AddOn* mines = Make("layer", {{"Type", "4"}, {"ObjectType", "Spark"}, {"Delay", "1"}, {"MaxMines", "2"}});
    mines->itemid = 12;
    // With no mines, only the presses at 0 s and 1 s fall outside the 1 s delay, so the text is
    // sent twice in four presses.
    for (int i = 0; i < 4; ++i) {
        Press(mines);
        mines->Update(0.5f);
    }
    EXPECT_EQ(sender.texts, (std::vector<std::string>{"<CLICK!> Out of mines!", "<CLICK!> Out of mines!"}));
    SetCount(mines, 9);
    // Loaded mines are clamped to MaxMines. A press then asks the server for a mine, with item 12,
    // 1 and the type id, and creates no local object.
    EXPECT_EQ(mines->GetValue(AddOnValue::Ammo), 2.0f) << "clamped to MaxMines";
    mines->SetValue(AddOnValue::Reset, nullptr);
    Press(mines);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].code, kGameEventMine);
    EXPECT_EQ(sender.sent[0].numbers, (std::vector<uint32_t>{12, 1, objects.GetTypeID("Spark")}));
    EXPECT_TRUE(Shots().empty()) << "the server makes the mine";
}

TEST_F(AddOnKindTest, HarmlessLightningPaysOncePerActivation)
{
    AddOn* arc = Make("arc", {{"Type", "5"}, {"EnergyUsage", "4"}, {"Range", "50"}, {"LightningTexture", "zap"}});
    arc->itemid = 3;
    // The line is created as the add-on is made, before any use.
    EXPECT_EQ(show.lines, 1) << "the clone builds its line";
    // Energy is drawn once per activation, not once per press. With no target along the nose, no
    // event is sent and nothing is shown. The carrier gets command 92 once on activation and
    // command 93 once on release, and the release sends an off event.
    Press(arc);
    Press(arc);
    EXPECT_EQ(carrier->drawn, (std::vector<float>{4.0f}));
    EXPECT_TRUE(sender.sent.empty()) << "nothing along the nose: no event";
    EXPECT_EQ(show.shows, 0);
    EXPECT_EQ(carrier->Count(92), 1);
    Press(arc, kAddOnTriggerReleased);
    EXPECT_EQ(carrier->Count(93), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].numbers[2], 0u) << "off";

    Carrier* target = new Carrier();
    target->key = MakeObjectKey(77, 4);
    target->AddToWorld(0);
    carrier->target = target;
    // Against a target keyed (77, 4), the on event carries engine time, item 3, on, node 4 and id
    // 77, and the line is shown once. Reset hides it.
    Press(arc);
    Press(arc);
    EXPECT_EQ(carrier->drawn.size(), 2u);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].numbers, (std::vector<uint32_t>{static_cast<uint32_t>(world.engine.engine_time), 3, 1, 4, 77}));
    EXPECT_EQ(show.shows, 1);
    arc->SetValue(AddOnValue::Reset, nullptr);
    EXPECT_EQ(show.hides, 1);
    carrier->target = nullptr;
}

TEST_F(AddOnKindTest, DamagingLightningHitsItsTargetOnEveryCall)
{
    AddOn* arc = Make("arc", {{"Type", "5"}, {"EnergyUsage", "10"}, {"Damage", "-50"}, {"BatteryDrain", "2"}});
    // The target is created from a static _object record with type 0 and key (88, 1). After
    // AddToWorld the test drops its own reference, leaving the world holding it.
    Shot* target = static_cast<Shot*>(objects.CreateObject([] {
        static _object state{};
        state.type = 0;
        state.key = MakeObjectKey(88, 1);
        return &state;
    }()));
    target->position = GVector{0, 0, 10};
    target->AddToWorld(0);
    target->Release();
    carrier->target = target;
    Press(arc);
    Press(arc);
    // A damaging arc draws EnergyUsage × step every call, here 10 × dt. Each call sends the target
    // a damage record with z = Damage × dt, sign -1, type 2 and the carrier as source. Item id 0
    // sends no events.
    const float dt = world.engine.step_s;
    EXPECT_EQ(carrier->drawn, (std::vector<float>{10 * dt, 10 * dt}));
    ASSERT_EQ(target->damage.size(), 2u);
    EXPECT_FLOAT_EQ(target->damage[0].vector[2], -50 * dt);
    EXPECT_EQ(target->damage[0].sign, -1);
    EXPECT_EQ(target->damage[0].damageType, 2);
    EXPECT_EQ(target->damage[0].object, carrier);
    EXPECT_TRUE(sender.sent.empty()) << "item id 0: no events";
    // When the draw fails, the arc turns inactive.
    carrier->energy = 0.0f;
    Press(arc);
    EXPECT_EQ(arc->GetValue(AddOnValue::Active), 0.0f);
    carrier->target = nullptr;
}

TEST_F(AddOnKindTest, TriggerBeamLocksWithinRangeAndToggles)
{
    AddOn* beam = Make("tractor", {{"Type", "6"}, {"Range", "10"}, {"EnergyUsage", "5"},
                                   {"DistanceFailStr", "too far"}, {"TargetFailStr", "no target"},
                                   {"DistanceExceededStr", "lost it"}});
    beam->itemid = 6;
    // With no target, the press fails and shows TargetFailStr. At 10.1 it is beyond Range 10, so
    // it shows DistanceFailStr and stays inactive.
    Press(beam);
    Press(beam, 1);
    EXPECT_EQ(sender.texts, (std::vector<std::string>{"no target"}));
    Carrier* target = new Carrier();
    target->key = MakeObjectKey(90, 3);
    target->position = GVector{0, 0, 10.1f};
    target->AddToWorld(0);
    carrier->target = target;
    Press(beam);
    Press(beam, 1);
    EXPECT_EQ(sender.texts.back(), "too far");
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 0.0f);

    // Within range, a press locks on and the lock survives the release. Update(1.0) draws
    // EnergyUsage × 1 s = 5. The next press turns the beam off, and a release plus a press locks
    // it again.
    target->position = GVector{0, 0, 9.9f};
    Press(beam);
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 1.0f);
    Press(beam, 1);
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 1.0f) << "stays on after the release";
    beam->Update(1.0f);
    EXPECT_EQ(carrier->drawn.back(), 5.0f);
    Press(beam);
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 0.0f) << "the next press turns it off";
    Press(beam, 1);
    Press(beam);
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 1.0f) << "back in state 0: a press locks again";
    // Moving the target to 20 breaks the lock on the next Update, which shows DistanceExceededStr.
    // The first beam event carries engine time, item 6, on, node 3 and id 90.
    target->position = GVector{0, 0, 20};
    beam->Update(0.1f);
    EXPECT_EQ(beam->GetValue(AddOnValue::Active), 0.0f);
    EXPECT_EQ(sender.texts.back(), "lost it");
    ASSERT_GE(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].numbers, (std::vector<uint32_t>{static_cast<uint32_t>(world.engine.engine_time), 6, 1, 3, 90}));
    carrier->target = nullptr;
}
