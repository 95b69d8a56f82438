// StdShip: parameters, cloning, the engine add-on and controls, energy from
// the power cells, shield, health level and damage effects, commands,
// turrets, the remote engine and the network state between two engines.
#include "quorvath2/oeobjects/stdship.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/shiphooks.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

using stdtest::Keys;
using stdtest::With;
using stdtest::NewMeshNode;

// An add-on that answers values from a table and records what it is told.
class TestAddOn : public AddOn {
public:
    explicit TestAddOn(const AddOnDef& def) : AddOn(def) {}
    AddOn* Clone() override { return new TestAddOn(*this); }
    // Records each command with its carrier, so tests can see the engine taken up by the ship and
    // let go with nullptr.
    void Use(int command, InventoryItemRef&, Object* carrier) override
    {
        uses.push_back({command, carrier});
    }
    // Adds up the seconds it is given; the remote-step test compares the sum with one step.
    void Update(float seconds) override { updated += seconds; }
    // Keys missing from values read as 0.
    float GetValue(int key) override { return values.count(key) ? values[key] : 0.0f; }
    // Keeps every key and pointer in order. Tests read the last one or search them with WasSet.
    void SetValue(int key, void* value) override { sets.push_back({key, value}); }

    // True when any recorded SetValue for the key had a pointer whose null-ness matches nonNull.
    // For example, WasSet(EngineSound, false) finds the call that silenced the engine.
    bool WasSet(int key, bool nonNull) const
    {
        for (const auto& [k, v] : sets)
            if (k == key && (v != nullptr) == nonNull)
                return true;
        return false;
    }

    struct UseCall {
        int command;
        Object* carrier;
    };
    std::vector<UseCall> uses;
    std::vector<std::pair<int, void*>> sets;
    std::map<int, float> values;
    float updated = 0.0f;
};

// Scanner effects made through the hook; scene objects of the tests.
int gScannersMade = 0;
// gScannersMade counts scanner effects made through the ship hook and gSweepsReset counts sweep
// resets; SetUp zeroes both.
int gSweepsReset = 0;
class TestScene : public NQ3DObject {
public:
    NQObject* Clone() override { return new TestScene(*this); }
};
// The hook checks that the ship asks for radius 300 and returns a new scene object on each call.
NQ3DObject* MakeScanner(float radius, float, float)
{
    EXPECT_EQ(radius, 300.0f);
    ++gScannersMade;
    return new TestScene();
}
void ResetSweep(NQ3DObject*) { ++gSweepsReset; }
// Effect hooks for damage effects: MakeEffect returns a scene object for any name, and EffectName
// hands the name back unchanged.
NQ3DObject* MakeEffect(const char*, float, float) { return new TestScene(); }
const char* EffectName(const char* name) { return name; }

// The mesh "shipmesh": two gun nodes, a turret mount, and damage effects of
// health index 5 and 8 and one without an index; and its shield hull.
void AddShipMeshes()
{
    // Named meshes persist across tests, so the static flag registers them only once per process.
    static bool added = false;
    if (added)
        return;
    added = true;
    NQMesh* mesh = new NQMesh();
    mesh->m_radius = 5.0f;
    // The three hp_ nodes are the mount points that kMeshKeys' ActivePorts names.
    mesh->m_hierarchy.push_back(NewMeshNode("hp_gun1", "0", {1.0f, 0.0f, 0.0f}));
    mesh->m_hierarchy.push_back(NewMeshNode("hp_gun2", "0", {-1.0f, 0.0f, 0.0f}));
    mesh->m_hierarchy.push_back(NewMeshNode("hp_turret", "0", {0.0f, 2.0f, 0.0f}));
    // Nodes whose text has Type = 5 are damage effects. dmg5 and dmg8 carry health indices 5 and
    // 8, and dmgx carries none. That is why damageEffects holds 3 entries while only 5 and 8 are
    // ever attached.
    mesh->m_hierarchy.push_back(NewMeshNode("dmg5", "Type = 5; Index = 5; Name = smoke", {0.0f, 0.0f, 0.0f}));
    mesh->m_hierarchy.push_back(NewMeshNode("dmg8", "Type = 5; Index = 8; Name = fire", {0.0f, 0.0f, 0.0f}));
    mesh->m_hierarchy.push_back(NewMeshNode("dmgx", "Type = 5; Name = spark", {0.0f, 0.0f, 0.0f}));
    AddNamedMesh(mesh, "shipmesh");
    // The hull is registered under the ship mesh's name with "_hull" appended and holds no
    // geometry.
    NQMesh* hull = new NQMesh();
    AddNamedMesh(hull, "shipmesh_hull");
}

// Port names, each with a mesh node and a number, separated by "|". They follow the Engine and
// PowerCell ports in m_ports.
const Keys kMeshKeys = {{"MeshName", "shipmesh"},
                        {"MeshFile", "gaf/shipmesh.dfs"},
                        {"ActivePorts", "Gun1=hp_gun1,0|Gun2=hp_gun2,1|Turret=hp_turret,5"}};

class StdShipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddShipMeshes();
        gScannersMade = gSweepsReset = 0;
        // The third ShipHooks entry is left null.
        ShipHooks ship = {MakeScanner, ResetSweep, nullptr};
        SetShipHooks(&ship);
        // Only the effect-name and effect-creation hooks are set; the rest stay zeroed.
        StdObjectHooks fx = {};
        fx.findEffectName = EffectName;
        fx.createEffect = MakeEffect;
        SetStdObjectHooks(&fx);
    }
    // Ships leave the world and are released before the add-ons, which may still sit in their
    // ports. The update queue is emptied so the next test counts only its own entries, and both
    // hook sets are cleared.
    void TearDown() override
    {
        for (Object* object : held)
            if (object->IsValid())
                object->RemoveFromWorld();
        for (Object* object : held)
            object->Release();
        held.clear();
        world.env.engine.DiscardUpdateQueue();
        addons.clear();
        SetShipHooks(nullptr);
        SetStdObjectHooks(nullptr);
    }

    StdShip* Make(const Keys& keys, uint16_t id = 5, uint16_t node = ObjTestEngine::kOwnNode)
    {
        // The counter makes every type name new, so each call defines a fresh type even when an id
        // repeats.
        std::string name = "ship" + std::to_string(id) + "_" + std::to_string(++defined);
        uint32_t type = world.Define(name.c_str(), keys, "StdShipClass", "Ship");
        StdShip* ship = world.Create<StdShip>(type, id, node);
        if (ship)
            held.push_back(ship);
        return ship;
    }

    // A test add-on owned by the fixture.
    TestAddOn* NewAddOn(std::map<int, float> values = {})
    {
        AddOnDef def;
        def.name = std::make_shared<const std::string>("test");
        auto* addon = new TestAddOn(def);
        addon->values = std::move(values);
        // The fixture holds one reference through a unique_ptr whose deleter calls Release during
        // TearDown. Tests put only the raw pointer into the ports.
        addons.push_back(std::unique_ptr<TestAddOn, void (*)(TestAddOn*)>(addon, [](TestAddOn* a) { a->Release(); }));
        return addon;
    }

    size_t QueuedUpdates() const { return world.env.engine.update_queue.size(); }

    stdtest::World world;
    std::vector<Object*> held;
    std::vector<std::unique_ptr<TestAddOn, void (*)(TestAddOn*)>> addons;
    int defined = 0;
};

// ---------------------------------------------------------------------------
// Parameters and cloning

TEST_F(StdShipTest, ParametersAndDefaults)
{
    // Checks the class is registered before any StdShipClass type is made.
    EXPECT_TRUE(StdShipRegistered());
    StdShip* plain = Make({});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_maxhitpoints, 3000u);
    EXPECT_EQ(plain->m_health.hitPoints, 3000u);
    EXPECT_EQ(plain->m_defaultremoteengine, "Engine01");
    EXPECT_EQ(plain->m_damagemodifiers[1], 1.0f);
    EXPECT_EQ(plain->m_shieldmaxstrength, 0);
    EXPECT_EQ(plain->m_lasthealthpercent, -1);

    StdShip* set = Make({{"HitPoints", "500"},
                         {"PhysicalDamageModifier", "0.5"},
                         {"DefaultRemoteEngine", "Engine07"},
                         {"ShieldMaxStrength", "200"},
                         {"ShieldRegenRate", "7"},
                         {"ShieldRepairTime", "3"},
                         {"CollisionDamageModifier", "fast"}},
                        6);
    // HitPoints sets the ship's maximum, the health record's maximum and its current hit points
    // alike.
    EXPECT_EQ(set->m_maxhitpoints, 500u);
    EXPECT_EQ(set->m_health.maxHitPoints, 500u);
    EXPECT_EQ(set->m_health.hitPoints, 500u);
    EXPECT_EQ(set->m_damagemodifiers[0], 1.0f);  // not a number: default
    EXPECT_EQ(set->m_damagemodifiers[1], 0.5f);
    EXPECT_EQ(set->m_defaultremoteengine, "Engine07");
    EXPECT_EQ(set->m_shieldmaxstrength, 200);
    EXPECT_EQ(set->m_shieldregenrate, 7);
    EXPECT_EQ(set->m_shieldrepairtime, 3);
    EXPECT_EQ(set->m_shieldstrength, 0);  // a clone starts with an empty shield
}

TEST_F(StdShipTest, PortsFromTheMeshAndTheCloneOwnsItsNames)
{
    // ShieldMaxStrength makes the ship load its shield hull.
    StdShip* ship = Make(With(kMeshKeys, {{"ShieldMaxStrength", "10"}}));
    ASSERT_NE(ship->m_meshobject, nullptr);
    std::vector<std::string> names;
    for (const ShipPort& port : ship->m_ports.ports)
        names.push_back(port.name);
    // Engine and PowerCell come first, then the ActivePorts entries in the order given.
    EXPECT_EQ(names, (std::vector<std::string>{"Engine", "PowerCell", "Gun1", "Gun2", "Turret"}));
    // All three damage-effect nodes are listed, including the one without an index.
    EXPECT_EQ(ship->m_ports.damageEffects.size(), 3u);
    ASSERT_NE(ship->m_shieldhull, nullptr);
    EXPECT_EQ(ship->m_shieldhull->m_position.x, 0.0f);

    // A clone of a clone with an add-on connected: it keeps the add-on and
    // its own text, and outlives the ship it was copied from.
    TestAddOn* gun = NewAddOn();
    // Port 2 is Gun1.
    ship->m_ports.ports[2].addon = gun;
    ship->m_energy = 50.0f;
    StdShip* copy = static_cast<StdShip*>(ship->Clone());
    held.push_back(copy);
    ASSERT_EQ(copy->m_ports.ports.size(), 5u);
    EXPECT_EQ(copy->m_ports.ports[2].addon, gun);
    // The clone starts with no energy even though its source held 50.
    EXPECT_EQ(copy->m_energy, 0.0f);
    // The pointers differ but the strings are equal, so the port names point into the clone's own
    // copy of the text.
    EXPECT_NE(copy->m_ports.activePorts, ship->m_ports.activePorts);
    for (size_t i = 0; i < copy->m_ports.ports.size(); ++i)
        EXPECT_STREQ(copy->m_ports.ports[i].name, ship->m_ports.ports[i].name);
    // The clone has its own shield hull.
    EXPECT_NE(copy->m_shieldhull, ship->m_shieldhull);
    EXPECT_EQ(copy->m_ports.damageEffects.size(), 3u);
}

// ---------------------------------------------------------------------------
// Engine add-on and controls

TEST_F(StdShipTest, ControlsReachTheEngine)
{
    StdShip* ship = Make({});
    // This engine answers MaxSpeed 120 and TurboControl 0.5.
    TestAddOn* engine = NewAddOn({{AddOnValue::MaxSpeed, 120.0f}, {AddOnValue::TurboControl, 0.5f}});
    ship->m_ports.ports[0].addon = engine;

    ShipControls controls = {{0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 1.0f}, 0.0f, 1.0f};
    // Command 3 copies the controls into m_controls. The engine then gets a pointer to that copy
    // as AddOnValue::Controls, not a pointer to the caller's struct. The 1 read back as
    // translate[2] is the last number of the second triple.
    EXPECT_EQ(ship->Do(3, &controls), 1);
    EXPECT_EQ(ship->m_controls.translate[2], 1.0f);
    ASSERT_FALSE(engine->sets.empty());
    EXPECT_EQ(engine->sets.back().first, AddOnValue::Controls);
    EXPECT_EQ(engine->sets.back().second, &ship->m_controls);

    ShipControls* pointer = nullptr;
    // 2 hands out a pointer to the ship's own controls.
    ship->Do(2, &pointer);
    EXPECT_EQ(pointer, &ship->m_controls);

    float value = 0.0f;
    // 19 reads the engine's MaxSpeed and 118 its TurboControl. With the engine port empty, 19
    // gives 0.
    EXPECT_EQ(ship->Do(19, &value), 1);
    EXPECT_EQ(value, 120.0f);
    EXPECT_EQ(ship->Do(118, &value), 1);
    EXPECT_EQ(value, 0.5f);
    ship->m_ports.ports[0].addon = nullptr;
    ship->Do(19, &value);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(StdShipTest, EngineSoundAndUseAcrossTheWorld)
{
    StdShip* ship = Make({});
    TestAddOn* engine = NewAddOn();
    ship->m_ports.ports[0].addon = engine;
    // Entering the world gives the engine its sound as a non-null pointer and one Use call with
    // the ship as carrier.
    ship->AddToWorld(1);
    EXPECT_TRUE(engine->WasSet(AddOnValue::EngineSound, true));
    ASSERT_EQ(engine->uses.size(), 1u);
    EXPECT_EQ(engine->uses[0].carrier, ship);

    // 124 silences the engine: its sound and exhaust are both set with null pointers.
    ship->Do(124, ship);  // silenced
    EXPECT_TRUE(engine->WasSet(AddOnValue::EngineSound, false));
    EXPECT_TRUE(engine->WasSet(AddOnValue::Exhaust, false));

    engine->uses.clear();
    ship->RemoveFromWorld();
    ASSERT_EQ(engine->uses.size(), 2u);  // let go, then taken up again
    EXPECT_EQ(engine->uses[0].carrier, nullptr);
    EXPECT_EQ(engine->uses[1].carrier, ship);
    EXPECT_EQ(ship->m_ports.ports[0].addon, engine);  // a local ship keeps its engine
}

TEST_F(StdShipTest, RemoteShipBorrowsItsDefaultEngineWhileInTheWorld)
{
    AddOnDefManager store;
    ParameterTable table;
    table.SetParameter("Type", "3");
    // Engine01 is defined as an add-on of type 3 in a store local to this test. The remote ship
    // finds it by its DefaultRemoteEngine name.
    ASSERT_EQ(store.AddDef("Engine01", table), 1);

    StdShip* remote = Make({}, 9, ObjTestEngine::kOtherNode);
    remote->AddToWorld(0);
    // A remote ship borrows the engine only while it is in the world.
    ASSERT_NE(remote->EngineAddOn(), nullptr);
    EXPECT_STREQ(remote->EngineAddOn()->DefinitionName(), "Engine01");
    remote->RemoveFromWorld();
    EXPECT_EQ(remote->EngineAddOn(), nullptr);

    // An unknown engine name leaves the ship without an engine, and entering the world still goes
    // ahead.
    StdShip* unknown = Make({{"DefaultRemoteEngine", "NoSuchEngine"}}, 10, ObjTestEngine::kOtherNode);
    unknown->AddToWorld(0);
    EXPECT_EQ(unknown->EngineAddOn(), nullptr);

    // A local ship gets no borrowed engine.
    StdShip* local = Make({}, 11);
    local->AddToWorld(0);
    EXPECT_EQ(local->EngineAddOn(), nullptr);
}

// ---------------------------------------------------------------------------
// Energy

TEST_F(StdShipTest, EnergyComesFromTheLargestPowerCellFirstOfEqualsWins)
{
    // Three power cell ports plus the engine port make 4.
    StdShip* ship = Make({{"NumPowerCellPorts", "3"}});
    ASSERT_EQ(ship->m_ports.ports.size(), 4u);
    ship->m_ports.ports[1].addon =
        NewAddOn({{AddOnValue::EnergyMaximum, 100.0f}, {AddOnValue::Energy, 30.0f}, {AddOnValue::EnergyIncrease, 2.0f}});
    ship->m_ports.ports[2].addon =
        NewAddOn({{AddOnValue::EnergyMaximum, 100.0f}, {AddOnValue::Energy, 60.0f}, {AddOnValue::EnergyIncrease, 5.0f}});
    // Entering the world takes the energy from the cell with the largest maximum. Both maxima are
    // 100, so the first cell's 30 wins over the second cell's 60.
    ship->AddToWorld(1);
    EXPECT_EQ(ship->m_energy, 30.0f);

    ShipPowerStatus status = {};
    // 17 fills a status: 30 / 100 gives the fraction 0.3. The best recharge of 5 and the best
    // maximum of 100 are taken across all cells, not only from the chosen one.
    EXPECT_EQ(ship->Do(17, &status), 1);
    EXPECT_EQ(status.ports, &ship->m_ports);
    EXPECT_EQ(status.energy, 30.0f);
    EXPECT_FLOAT_EQ(status.energyFraction, 0.3f);
    EXPECT_EQ(status.bestRecharge, 5.0f);
    EXPECT_EQ(status.bestMaximum, 100.0f);

    // Recharged at the best rate each local step, capped at the best maximum.
    world.env.Tick();
    // One local step adds 5 × step_s.
    EXPECT_NEAR(ship->m_energy, 30.0f + 5.0f * world.env.engine.step_s, 1e-4);
    ship->m_energy = 99.99f;
    world.env.Tick();
    // 99.99 plus one step's recharge would pass 100, so the energy stops at the best maximum.
    EXPECT_EQ(ship->m_energy, 100.0f);
}

TEST_F(StdShipTest, SpendingEnergy)
{
    StdShip* ship = Make({});
    ship->m_energy = 4.0f;
    float amount = 5.0f;
    // 18 spends energy only when there is enough: 5 out of 4 fails and leaves 4, while 4 out of 4
    // succeeds and leaves 0.
    EXPECT_EQ(ship->Do(18, &amount), 0);
    EXPECT_EQ(ship->m_energy, 4.0f);
    amount = 4.0f;
    EXPECT_EQ(ship->Do(18, &amount), 1);
    EXPECT_EQ(ship->m_energy, 0.0f);

    ShipPowerStatus status = {};
    ship->Do(17, &status);
    EXPECT_EQ(status.energyFraction, 0.0f);  // no power cell: no maximum
}

// ---------------------------------------------------------------------------
// Steps

TEST_F(StdShipTest, BrakeStopsASlowShipWithoutThrust)
{
    // The brake stops the ship at speed 0.3 but not at 0.5, not without the brake, and not while
    // any thrust is applied.
    struct Case {
        float speed;
        float brake;
        float thrust;
        bool stops;
    } cases[] = {
        {0.3f, 1.0f, 0.0f, true},
        {0.5f, 1.0f, 0.0f, false},
        {0.3f, 0.0f, 0.0f, false},
        {0.3f, 1.0f, 0.2f, false},
    };
    uint16_t id = 20;
    for (const Case& c : cases) {
        StdShip* ship = Make({}, id++);
        ship->AddToWorld(1);
        ship->velocity = {0.0f, c.speed, 0.0f};
        ship->m_controls.brake = c.brake;
        ship->m_controls.translate[2] = c.thrust;
        // StepLocal is called directly, without a tick.
        ship->StepLocal();
        EXPECT_EQ(ship->m_speed == 0.0f, c.stops) << c.speed << " " << c.brake << " " << c.thrust;
        EXPECT_EQ(Length(ship->velocity) == 0.0f, c.stops);
    }
}

TEST_F(StdShipTest, ShipsAreHeldToTheirMaximumSpeed)
{
    StdShip* ship = Make({});
    // 52900 is 230 squared.
    EXPECT_EQ(ship->max_speed_sq, 52900.0f);
    ship->AddToWorld(1);
    ship->velocity = {1000.0f, 0.0f, 0.0f};
    world.env.Tick();
    // A speed of 1000 is cut to a length of 230 in one tick.
    EXPECT_NEAR(Length(ship->velocity), 230.0f, 1e-3f);
}

TEST_F(StdShipTest, InvulnerabilityCountsDownAndShowsFullHealth)
{
    StdShip* ship = Make({});
    ship->AddToWorld(1);
    ship->m_health.hitPoints = 300;
    // 300 out of 3000 hit points is level 1.
    EXPECT_EQ(ship->HealthDisplayLevel(), 1);
    float timer = 0.05f;
    // 76 sets the invulnerability timer; while it runs, the level shows full (7) whatever the hit
    // points.
    ship->Do(76, &timer);
    EXPECT_EQ(ship->HealthDisplayLevel(), 7);
    // Two ticks outlast the 0.05 s timer, and 77 reads it back.
    world.env.Tick();
    world.env.Tick();
    float left = 1.0f;
    ship->Do(77, &left);
    EXPECT_LT(left, 0.0f);  // may go below 0
    EXPECT_EQ(ship->HealthDisplayLevel(), 1);
}

TEST_F(StdShipTest, HealthDisplayLevels)
{
    StdShip* ship = Make({{"HitPoints", "1000"}});
    // The cases fit one level per tenth of the maximum, capped at 7: 699 of 1000 gives 6, 550
    // gives 5 and 1 gives 0.
    struct Case {
        uint32_t hitPoints;
        int level;
    } cases[] = {{1000, 7}, {700, 7}, {699, 6}, {550, 5}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        ship->m_health.hitPoints = c.hitPoints;
        EXPECT_EQ(ship->HealthDisplayLevel(), c.level) << c.hitPoints;
    }
}

TEST_F(StdShipTest, DamageEffectsFollowTheHealthLevel)
{
    StdShip* ship = Make(With(kMeshKeys, {{"HitPoints", "1000"}}));
    ship->AddToWorld(1);
    // Collects the health indices of the attached effects, sorted, and checks that each hangs on
    // the ship's scene object. The effect without an index never appears.
    auto attached = [&] {
        std::vector<int> out;
        for (const ShipDamageEffect& d : ship->m_ports.damageEffects)
            if (d.attached) {
                EXPECT_EQ(d.effect->m_parent, ship->m_meshobject);
                out.push_back(d.healthIndex);
            }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(attached(), (std::vector<int>{8}));  // index 7 and above always show
    ShipHealth health = ship->m_health;
    health.hitPoints = 550;
    // 58 takes a whole health record. 550 of 1000 is level 5, which attaches index 5 as well as 8.
    ship->Do(58, &health);
    EXPECT_EQ(attached(), (std::vector<int>{5, 8}));
    // Hiding with command 1 detaches every effect; showing again reattaches those the level
    // allows.
    ship->Do(1, nullptr);  // hidden
    EXPECT_EQ(attached(), (std::vector<int>{}));
    ship->Do(1, ship);
    EXPECT_EQ(attached(), (std::vector<int>{5, 8}));
    ship->RemoveFromWorld();
    EXPECT_EQ(attached(), (std::vector<int>{}));
}

// ---------------------------------------------------------------------------
// Shield

TEST_F(StdShipTest, SetShieldStrengthClampsAndQueuesOnlyChanges)
{
    StdShip* ship = Make(With(kMeshKeys, {{"ShieldMaxStrength", "100"}}));
    ship->AddToWorld(1);
    // Entering the world queued updates; they are discarded so that each case counts only its own.
    world.env.engine.DiscardUpdateQueue();
    // The value is clamped to 0..100, and an update is queued only when the stored value changes,
    // so a second 50 queues nothing.
    struct Case {
        int value;
        int stored;
        bool queued;
    } cases[] = {{50, 50, true}, {50, 50, false}, {-5, 0, true}, {500, 100, true}};
    for (const Case& c : cases) {
        world.env.engine.DiscardUpdateQueue();
        int value = c.value;
        EXPECT_EQ(ship->Do(94, &value), 1);
        EXPECT_EQ(ship->m_shieldstrength, c.stored) << c.value;
        EXPECT_EQ(QueuedUpdates() == 1, c.queued) << c.value;
    }
    // Lowered: the hull flashes on the scene object, then goes after 2 s.
    int lower = 80;
    // Going from 100 (left by the last case) down to 80 flashes the hull on the ship's scene
    // object.
    ship->Do(94, &lower);
    ASSERT_NE(ship->m_shieldhull, nullptr);
    EXPECT_EQ(ship->m_shieldhull->m_parent, ship->m_meshobject);
    // Once the hull has aged past 2 s, a tick detaches it.
    ship->m_shieldhull->m_age = 2.1f;
    world.env.Tick();
    EXPECT_EQ(ship->m_shieldhull->m_parent, nullptr);

    int capacity = 30;
    // 96 also sets the strength, with the same clamp, so -4 reads back through 97 as 0.
    ship->Do(96, &capacity);
    EXPECT_EQ(ship->m_shieldstrength, 30);
    capacity = -4;
    ship->Do(96, &capacity);
    int read = 1;
    ship->Do(97, &read);
    EXPECT_EQ(read, 0);
}

TEST_F(StdShipTest, ShieldRegeneratesOnlyWhenNotEmpty)
{
    StdShip* ship = Make({{"ShieldMaxStrength", "100"}, {"ShieldRegenRate", "10"}});
    ship->AddToWorld(1);
    // An empty shield does not regenerate.
    world.env.Tick();
    EXPECT_EQ(ship->m_shieldstrength, 0);  // empty stays empty

    ship->m_shieldstrength = 10;
    world.env.Tick();
    EXPECT_EQ(ship->m_shieldstrength, 11);  // ceil(0.032 * 10)
    // A full shield stays at its maximum, even with 1000 s of regeneration.
    ship->m_shieldstrength = 100;
    world.env.Tick();
    EXPECT_EQ(ship->m_shieldstrength, 100);
    ship->RegenerateShield(1000.0f);
    EXPECT_EQ(ship->m_shieldstrength, 100);
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(StdShipTest, FieldCommands)
{
    StdShip* ship = Make({{"HitPoints", "1234"}});
    // 106/105 and 123/122 are set-and-read pairs.
    struct Case {
        int set;
        int get;
        int value;
    } cases[] = {{106, 105, 42}, {123, 122, 1}};
    for (const Case& c : cases) {
        int value = c.value, read = 0;
        EXPECT_EQ(ship->Do(c.set, &value), 1);
        EXPECT_EQ(ship->Do(c.get, &read), 1);
        EXPECT_EQ(read, c.value) << c.set;
    }
    uint32_t maxHitPoints = 0;
    // 6 reads the maximum hit points. 7 and 8 hand out pointers to the health record and to the
    // modifiers array.
    ship->Do(6, &maxHitPoints);
    EXPECT_EQ(maxHitPoints, 1234u);
    ShipHealth* health = nullptr;
    ship->Do(7, &health);
    EXPECT_EQ(health, &ship->m_health);
    float* modifiers = nullptr;
    ship->Do(8, &modifiers);
    EXPECT_EQ(modifiers, ship->m_damagemodifiers);
    // A record is answered; a zero vector changes nothing.
    DamageRecord damage{};
    EXPECT_EQ(ship->Do(10, &damage), 1);
    // Command 10 answers 0 only when the record is missing.
    EXPECT_EQ(ship->Do(10, nullptr), 0);
    EXPECT_EQ(ship->m_health.hitPoints, 1234u);
    ShipPortList* ports = nullptr;
    // 20 hands out the port list; 79 and 80 set and read the colour.
    EXPECT_EQ(ship->Do(20, &ports), 1);
    EXPECT_EQ(ports, &ship->m_ports);
    int color = 7, colorRead = 0;
    ship->Do(79, &color);
    ship->Do(80, &colorRead);
    EXPECT_EQ(colorRead, 7);
    // 100 needs no argument and still answers 1.
    EXPECT_EQ(ship->Do(100, nullptr), 1);
    EXPECT_EQ(ship->Do(94, nullptr), 0);  // a value command without its value
}

TEST_F(StdShipTest, TargetAndLastAttacker)
{
    StdShip* ship = Make({});
    StdShip* other = Make({}, 6);
    other->AddToWorld(1);
    const int32_t before = other->refcount;
    // 23 sets the target and takes a reference on it. Setting nullptr gives that reference back.
    ship->Do(23, other);
    EXPECT_EQ(other->refcount, before + 1);
    Object* target = nullptr;
    // 25 reads the target.
    ship->Do(25, &target);
    EXPECT_EQ(target, other);
    ship->Do(23, nullptr);
    EXPECT_EQ(other->refcount, before);

    int32_t key = static_cast<int32_t>(other->key);
    // 31 takes an object key as the last attacker, and 30 and 32 read its node and type. For the
    // key of a live object, the type loses bit 0x8000. For key (77, 3), which names no object, the
    // node is still 3 but the type is 0.
    ship->Do(31, &key);
    uint16_t node = 0, type = 0;
    ship->Do(30, &node);
    ship->Do(32, &type);
    EXPECT_EQ(node, ObjTestEngine::kOwnNode);
    EXPECT_EQ(type, other->type & 0x7fff);
    key = static_cast<int32_t>(MakeObjectKey(77, 3));
    ship->Do(31, &key);
    ship->Do(30, &node);
    ship->Do(32, &type);
    EXPECT_EQ(node, 3);
    EXPECT_EQ(type, 0);
}

TEST_F(StdShipTest, ExplodeKillsOnceAndEmptiesThePorts)
{
    StdShip* ship = Make({{"HitPoints", "100"}});
    ship->m_ports.ports[1].addon = NewAddOn();
    ship->AddToWorld(1);
    // The ship is damaged and its hit points lowered before the explosion.
    ship->m_health.damage[ShipHealth::kZPlus] = 40;
    ship->m_health.hitPoints = 60;
    // 14 kills the ship: it leaves the world, its health is reset to the full 100 with clear
    // counters, and the power cell port is emptied.
    EXPECT_EQ(ship->Do(14, nullptr), 1);
    EXPECT_EQ(ship->m_dead, 1);
    EXPECT_FALSE(ship->IsValid());
    EXPECT_EQ(ship->m_health.hitPoints, 100u);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], 0u);
    EXPECT_EQ(ship->m_ports.ports[1].addon, nullptr);
}

TEST_F(StdShipTest, HealthRecordWithoutHitPointsKillsKeepOnDeathKeepsPorts)
{
    StdShip* ship = Make({{"HitPoints", "100"}});
    int keep = 1;
    ship->Do(101, &keep);
    TestAddOn* cell = NewAddOn();
    ship->m_ports.ports[1].addon = cell;
    ship->AddToWorld(1);
    world.env.engine.DiscardUpdateQueue();
    // This record leaves the ship with 0 hit points.
    ShipHealth health = {{100, 0, 0, 0, 0, 0}, 100, 0};
    // With keep-on-death the ship dies but stays in the world with its ports, and one update is
    // queued.
    ship->Do(58, &health);
    EXPECT_EQ(ship->m_dead, 1);
    EXPECT_TRUE(ship->IsValid());
    EXPECT_EQ(ship->m_health.hitPoints, 0u);
    EXPECT_EQ(ship->m_ports.ports[1].addon, cell);
    EXPECT_EQ(QueuedUpdates(), 1u);
    ship->Do(58, &health);  // not twice
    EXPECT_EQ(ship->m_dead, 1);
}

TEST_F(StdShipTest, ShipWithoutHitPointsDiesAsItEntersTheWorld)
{
    StdShip* ship = Make({{"HitPoints", "100"}});
    ShipHealth health = {{0, 0, 0, 0, 100, 0}, 100, 0};
    ship->Do(58, &health);  // not in the world: recorded only
    EXPECT_EQ(ship->m_dead, 0);
    ship->AddToWorld(1);
    // The recorded 0 hit points take effect once the ship is in the world: the first tick kills
    // it.
    world.env.Tick();
    EXPECT_EQ(ship->m_dead, 1);
    EXPECT_FALSE(ship->IsValid());
    EXPECT_EQ(ship->m_health.hitPoints, 100u);  // reset after the death
}

TEST_F(StdShipTest, RepairTakesCountersInOrder)
{
    StdShip* ship = Make({});
    ship->m_health.damage[ShipHealth::kZPlus] = 20;
    ship->m_health.damage[ShipHealth::kYPlus] = 10;
    ship->m_health.damage[ShipHealth::kZMinus] = 40;
    // 50 clears kZPlus (20) and kYPlus (10) and takes the remaining 20 off kZMinus.
    ship->Repair(50);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], 0u);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kYPlus], 0u);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZMinus], 20u);
    ship->Repair(1000);
    // With every counter cleared, the recomputed hit points are the full 3000.
    ship->RecomputeHitPoints();
    EXPECT_EQ(ship->m_health.hitPoints, 3000u);
}

TEST_F(StdShipTest, ScanningPlacesTheEffectOnceAndQueues)
{
    StdShip* ship = Make(kMeshKeys);
    ship->AddToWorld(1);
    world.env.engine.DiscardUpdateQueue();
    // 92 with nullptr starts scanning, makes the scanner effect through the hook and queues one
    // update.
    ship->Do(92, nullptr);
    ASSERT_NE(ship->m_scannereffect, nullptr);
    EXPECT_EQ(ship->m_scanning, 1);
    EXPECT_EQ(QueuedUpdates(), 1u);
    // Without a position: at the third port.
    EXPECT_EQ(ship->m_scannereffect->m_position.x, ship->m_ports.ports[2].position.x);
    // The effect hangs on the ship's scene object and is posted to list 0.
    EXPECT_EQ(ship->m_scannereffect->m_parent, ship->m_meshobject);
    EXPECT_EQ(ship->m_scannereffect->m_post, 0);
    ship->Do(93, nullptr);
    EXPECT_EQ(ship->m_scanning, 0);
    EXPECT_EQ(ship->m_scannereffect->m_post, 0);  // the effect stays
    GVector at = {9.0f, 9.0f, 9.0f};
    // Starting again with a position reuses the effect: only one has been made, and its sweep is
    // reset once.
    ship->Do(92, &at);
    EXPECT_EQ(gScannersMade, 1);
    EXPECT_EQ(gSweepsReset, 1);
    ship->RemoveFromWorld();
    // Leaving the world takes the effect off its list.
    EXPECT_EQ(ship->m_scannereffect->m_post, -1);
}

TEST_F(StdShipTest, TurretsOnLocalShipsOnly)
{
    // The turret type must exist before the Turret port can be filled; 0xffff would mean the
    // definition failed.
    uint32_t turretType = world.Define("addon_generic_turret_02", {});
    ASSERT_NE(turretType, 0xffffu);
    StdShip* local = Make(kMeshKeys);
    local->AddToWorld(1);
    ASSERT_EQ(local->m_turrets.size(), 1u);
    Object* turret = local->m_turrets[0];
    // AddRef keeps the turret alive after the ship lets go of it, so its state can still be
    // checked; Release gives that reference back.
    turret->AddRef();
    EXPECT_EQ(turret->parent, local);
    EXPECT_TRUE(turret->IsValid());
    local->RemoveFromWorld();
    // Leaving the world empties m_turrets, takes the turret out of the world and unparents it.
    EXPECT_TRUE(local->m_turrets.empty());
    EXPECT_FALSE(turret->IsValid());
    EXPECT_EQ(turret->parent, nullptr);
    turret->Release();

    StdShip* remote = Make(kMeshKeys, 8, ObjTestEngine::kOtherNode);
    remote->AddToWorld(0);
    // A remote ship makes no turrets.
    EXPECT_TRUE(remote->m_turrets.empty());
}

TEST_F(StdShipTest, RedefinitionRebuildsPortsHullAndEnergy)
{
    Keys keys = With(kMeshKeys, {{"ShieldMaxStrength", "100"}, {"HitPoints", "1000"}});
    uint32_t type = world.Define("redefined", keys, "StdShipClass", "Ship");
    StdShip* ship = world.Create<StdShip>(type, 30, ObjTestEngine::kOwnNode);
    held.push_back(ship);
    TestAddOn* engine = NewAddOn();
    ship->m_ports.ports[0].addon = engine;
    // A power cell holding 20 of 50.
    ship->m_ports.ports[1].addon = NewAddOn({{AddOnValue::EnergyMaximum, 50.0f}, {AddOnValue::Energy, 20.0f}});
    ship->AddToWorld(1);
    // Everything the scene object carries is shown before the redefinition.
    ship->m_shieldstrength = 100;
    int lower = 60;
    ship->Do(94, &lower);
    ship->Do(92, nullptr);
    ShipHealth health = ship->m_health;
    health.hitPoints = 100;
    ship->Do(58, &health);
    ASSERT_NE(ship->m_shieldhull->m_parent, nullptr);
    engine->uses.clear();

    // Same hit points: the health stays; the ports come back empty.
    world.Define("redefined", keys, "StdShipClass", "Ship");
    EXPECT_EQ(ship->m_health.hitPoints, 100u);
    // The redefinition makes two Use calls on the old engine before the ports are rebuilt empty.
    EXPECT_EQ(engine->uses.size(), 2u);
    EXPECT_EQ(ship->m_ports.ports.size(), 5u);
    EXPECT_EQ(ship->m_ports.ports[0].addon, nullptr);
    // Neither the scanner effect nor the hull's attachment survives the redefinition.
    EXPECT_EQ(ship->m_scannereffect, nullptr);
    ASSERT_NE(ship->m_shieldhull, nullptr);
    EXPECT_EQ(ship->m_shieldhull->m_parent, nullptr);
    EXPECT_EQ(ship->m_shieldstrength, 60);  // kept
    EXPECT_EQ(ship->m_energy, 0.0f);        // no power cell connected any more

    // Other hit points: a fresh hull, no shield key: no hull at all.
    world.Define("redefined", With(kMeshKeys, {{"HitPoints", "2000"}}), "StdShipClass", "Ship");
    // A new maximum resets the health to 2000 with clear counters.
    EXPECT_EQ(ship->m_health.hitPoints, 2000u);
    EXPECT_EQ(ship->m_health.damage[0], 0u);
    EXPECT_EQ(ship->m_shieldhull, nullptr);
    ship->m_ports.ports[1].addon = NewAddOn({{AddOnValue::EnergyMaximum, 50.0f}, {AddOnValue::Energy, 20.0f}});
    // Redefining again with the same keys still empties the power cell port.
    world.Define("redefined", With(kMeshKeys, {{"HitPoints", "2000"}}), "StdShipClass", "Ship");
    EXPECT_EQ(ship->m_ports.ports[1].addon, nullptr);
}

TEST_F(StdShipTest, TurretScenesSurviveARedefinitionOfTheShip)
{
    // With a mesh, the turret gets a scene object of its own.
    world.Define("addon_generic_turret_02", {{"MeshName", "cube"}, {"MeshFile", "gaf/cube.dfs"}});
    uint32_t type = world.Define("turreted", kMeshKeys, "StdShipClass", "Ship");
    StdShip* ship = world.Create<StdShip>(type, 31, ObjTestEngine::kOwnNode);
    held.push_back(ship);
    ship->AddToWorld(1);
    ASSERT_EQ(ship->m_turrets.size(), 1u);
    NQMeshObject* turretScene = nullptr;
    // 57 hands out the turret's scene object.
    ASSERT_EQ(ship->m_turrets[0]->Do(57, &turretScene), 1);
    ASSERT_NE(turretScene, nullptr);
    EXPECT_EQ(turretScene->m_parent, ship->m_meshobject);
    world.Define("turreted", kMeshKeys, "StdShipClass", "Ship");
    // After the redefinition the turret's scene object hangs under whatever scene object the ship
    // now has.
    EXPECT_EQ(turretScene->m_parent, ship->m_meshobject);
    // One tick runs with the rebuilt scene objects.
    world.env.Tick();
}

// ---------------------------------------------------------------------------
// Network state

class ShipStateTest : public StdShipTest {
protected:
    // Encodes `from` on this engine and decodes the bytes into `to` as the
    // engine of node 2 would (or as this one, where the test needs the
    // objects of this engine to be found).
    void Send(StdShip* from, StdShip* to, bool asNode2 = true)
    {
        BufferedEncodeBuffer buffer(512);
        buffer.BeginWrite();
        from->EncodeState(&buffer);
        buffer.EndWrite();
        buffer.BeginRead();
        ObjectEngine& engine = world.env.engine;
        // The own node changes only for the decode and is set back in both cases.
        if (asNode2)
            engine.own_node = ObjTestEngine::kOtherNode;
        to->DecodeState(&buffer);
        engine.own_node = ObjTestEngine::kOwnNode;
    }
};

TEST_F(ShipStateTest, StateRoundTripsToARemoteCopy)
{
    Keys keys = {{"ShieldMaxStrength", "200"}, {"HitPoints", "3000"}};
    StdShip* sent = Make(keys, 5);
    StdShip* shown = Make(keys, 6);
    // The receiver takes the sender's key so that it decodes as that ship's copy.
    shown->key = sent->key;
    sent->position = {10.0f, -20.0f, 30.5f};
    sent->velocity = {1.0f, 2.0f, 3.0f};
    sent->m_color = 12;
    sent->m_skin = 0;
    sent->m_shieldstrength = 100;
    sent->m_health.hitPoints = 1;
    sent->m_controls.translate[2] = 1.0f;
    sent->m_controls.turbo = 1.0f;
    // SetScanning(nullptr) turns scanning on.
    sent->SetScanning(nullptr);

    uint8_t status = sent->StatusByte();
    // With full thrust and turbo, both low bits are set. Bits 2 to 6 hold level 1 for 1 of 3000
    // hit points, and bit 7 is set while scanning.
    EXPECT_EQ(status & 0x03, 0x03);
    EXPECT_EQ((status >> 2) & 31, 1);
    EXPECT_EQ(status & 0x80, 0x80);

    Send(sent, shown);
    EXPECT_FLOAT_EQ(shown->position.x, 10.0f);
    EXPECT_FLOAT_EQ(shown->position.z, 30.5f);
    EXPECT_NEAR(shown->velocity.z, 3.0f, 0.1f);
    EXPECT_EQ(shown->m_color, 12);
    // The shield travels as a byte of the maximum: 100 × 255 / 200 = 127, and 127 × 200 / 255 = 99
    // on the receiver.
    EXPECT_EQ(shown->m_shieldstrength, 100 * 255 / 200 * 200 / 255);
    EXPECT_EQ(shown->m_health.hitPoints, 3000u / 32u);  // level 1
    EXPECT_EQ(shown->m_controls.turbo, 1.0f);
    EXPECT_EQ(shown->m_controls.translate[2], 1.0f);
    EXPECT_EQ(shown->m_scanning, 1);
    EXPECT_EQ(shown->StatusByte() & 0x80, 0x80);
    // 3000 / 32 = 93 hit points, and 93 out of 3000 is 3 percent.
    EXPECT_EQ(shown->m_lasthealthpercent, 3);
    // The sender keeps what the receiver rebuilt.
    EXPECT_EQ(sent->m_fromstate.velocity.z, shown->velocity.z);
}

TEST_F(ShipStateTest, PredictionComparesTheOrientationAsItWasSent)
{
    StdShip* ship = Make({}, 5);
    // The radius is set by hand together with its square.
    ship->shape.radius = 20.0f;
    ship->shape.radiusSquared = 400.0f;
    const float n = std::sqrt(0.3f * 0.3f + 0.1f * 0.1f + 0.2f * 0.2f + 0.9f * 0.9f);
    // A normalised rotation that is not the identity.
    ship->orientation = {0.3f / n, 0.1f / n, 0.2f / n, 0.9f / n};
    BufferedEncodeBuffer buffer(512);
    buffer.BeginWrite();
    // Encoding records the state as sent, and AdvancePrediction compares the ship with that
    // record.
    ship->EncodeState(&buffer);
    // At rest: what the receiver predicts is what the ship shows.
    EXPECT_EQ(ship->AdvancePrediction(), 0.0f);
    ship->position.x += 1.0f;
    // Moving by 1 makes the prediction step_s × 1.
    EXPECT_NEAR(ship->AdvancePrediction(), world.env.engine.step_s * 1.0f, 1e-6);
}

TEST_F(StdShipTest, RemoteStepDrivesTheEngineAndTheShield)
{
    StdShip* remote = Make({{"ShieldMaxStrength", "100"}, {"ShieldRegenRate", "100"}}, 12, ObjTestEngine::kOtherNode);
    TestAddOn* engine = NewAddOn();
    remote->m_ports.ports[0].addon = engine;
    remote->AddToWorld(0);
    remote->m_shieldstrength = 50;
    engine->sets.clear();
    // StepRemote hands the controls to the engine, updates it by one step and regenerates the
    // shield: 50 + ceil(0.032 × 100) = 54.
    remote->StepRemote();
    EXPECT_TRUE(engine->WasSet(AddOnValue::Controls, true));
    EXPECT_FLOAT_EQ(engine->updated, world.env.engine.step_s);
    EXPECT_EQ(remote->m_shieldstrength, 54);  // ceil(0.032 * 100)
    remote->RemoveFromWorld();
    EXPECT_EQ(remote->EngineAddOn(), engine);  // not the ship's own: kept
}

TEST_F(ShipStateTest, StatusLevels)
{
    StdShip* ship = Make({{"HitPoints", "3000"}});
    // Only no hit points gives 0 and only full health gives 31: 1 still reads 1 and 2999 only 30,
    // while 1500 gives 16.
    struct Case {
        uint32_t hitPoints;
        int level;
    } cases[] = {{3000, 31}, {0, 0}, {1, 1}, {1500, 16}, {2999, 30}};
    for (const Case& c : cases) {
        ship->m_health.hitPoints = c.hitPoints;
        EXPECT_EQ((ship->StatusByte() >> 2) & 31, c.level) << c.hitPoints;
    }
    // Hit points above a maximum of 0 (a pushed record) read as whole.
    StdShip* none = Make({{"HitPoints", "0"}}, 7);
    none->m_health.hitPoints = 50;
    EXPECT_EQ((none->StatusByte() >> 2) & 31, 31);
    // Applying level 5 with a maximum of 0 gives 0 hit points and a health percent of 100.
    none->ApplyStatusByte(static_cast<uint8_t>(5 << 2), 0);
    EXPECT_EQ(none->m_health.hitPoints, 0u);
    EXPECT_EQ(none->m_lasthealthpercent, 100);

    // A status byte of all zeros gives 0 hit points and translate[2] of 0.4.
    ship->ApplyStatusByte(0, 0);
    EXPECT_EQ(ship->m_health.hitPoints, 0u);
    EXPECT_EQ(ship->m_controls.translate[2], 0.4f);
    ship->m_invulnerabletimer = 1.0f;
    // While invulnerable, the same byte gives full hit points.
    ship->ApplyStatusByte(0, 0);
    EXPECT_EQ(ship->m_health.hitPoints, 3000u);
}

TEST_F(ShipStateTest, LargeShipsSendFullPrecisionAndAttachment)
{
    StdShip* sent = Make({}, 5);
    StdShip* shown = Make({}, 6);
    StdShip* carrier = Make({}, 40, ObjTestEngine::kOwnNode);
    for (StdShip* s : {sent, shown})
        s->shape.radius = 150.0f;
    sent->velocity = {0.123456f, 7.654321f, -3.3f};
    sent->angvelocity = {0.01f, 0.02f, 0.03f};
    carrier->AddToWorld(1);
    carrier->AddChild(sent, {1.0f, 2.0f, 3.0f}, QuatIdentity());
    // Decoded as this engine, so that the carrier can be found by its key.
    Send(sent, shown, false);
    EXPECT_EQ(shown->velocity.y, 7.654321f);
    EXPECT_EQ(shown->angvelocity.z, 0.03f);
    EXPECT_EQ(shown->parent, carrier);
    EXPECT_EQ(shown->attach_offset.y, 2.0f);
    carrier->RemoveChild(sent);
    Send(sent, shown, false);
    // Once the sender is detached, the next state clears the receiver's parent.
    EXPECT_EQ(shown->parent, nullptr);
}

TEST_F(ShipStateTest, AStateNeverHangsAShipBelowItself)
{
    StdShip* sent = Make({}, 5);
    StdShip* shown = Make({}, 6);
    StdShip* carrier = Make({}, 40, ObjTestEngine::kOwnNode);
    carrier->AddToWorld(1);
    carrier->AddChild(sent, {1.0f, 2.0f, 3.0f}, QuatIdentity());

    // The parent named is the receiving ship itself.
    const ObjectKey shownKey = shown->key;
    // The receiver takes the carrier's key, so the parent named in the state is the receiver
    // itself. It gets no parent, and nothing waits in pending_children.
    shown->key = carrier->key;
    Send(sent, shown, false);
    EXPECT_EQ(shown->parent, nullptr);
    EXPECT_TRUE(world.env.engine.pending_children.empty());
    shown->key = shownKey;

    // The parent named hangs below the receiving ship.
    shown->AddToWorld(1);
    // Now the receiver carries the named parent, so taking that parent would form a loop. The
    // state's attachment is refused and the carrier stays below the receiver.
    shown->AddChild(carrier, {0.0f, 0.0f, 1.0f}, QuatIdentity());
    Send(sent, shown, false);
    EXPECT_EQ(shown->parent, nullptr);
    EXPECT_EQ(carrier->parent, shown);
    shown->RemoveChild(carrier);
}

TEST_F(ShipStateTest, ShortAndBadStates)
{
    StdShip* ship = Make({{"ShieldMaxStrength", "90"}}, 5);
    // Without the shield byte the shield is full.
    BufferedEncodeBuffer buffer(512);
    // A state built by hand that ends after the bool, with no shield byte; it carries level 31 and
    // colour 3.
    buffer.BeginWrite();
    buffer.PutUInt32(static_cast<uint32_t>(world.env.engine.engine_time), 16);
    buffer.PutVector3f(22, 1.0f, 2.0f, 3.0f);
    buffer.PutVectorQ3f(24, 18, 8, 8, 0.0f, 0.0f, 0.0f);
    buffer.PutUnitQuatQ4f(19, 7, 0.0f, 0.0f, 0.0f, 1.0f);
    buffer.PutVectorQ3f(26, 18, 5, 8, 0.0f, 0.0f, 0.0f);
    buffer.PutUInt8(31 << 2, 30);
    buffer.PutUInt8(3, 0);
    buffer.PutBool(0);
    buffer.EndWrite();
    buffer.BeginRead();
    ship->DecodeState(&buffer);
    // The shield is set to the maximum of 90.
    EXPECT_EQ(ship->m_shieldstrength, 90);
    EXPECT_EQ(ship->m_color, 3);

    // A position that is not a number changes nothing.
    buffer.BeginWrite();
    buffer.PutUInt32(0, 16);
    buffer.PutVector3f(22, NAN, 0.0f, 0.0f);
    buffer.EndWrite();
    buffer.BeginRead();
    ship->DecodeState(&buffer);
    // x keeps the 1 from the previous state.
    EXPECT_EQ(ship->position.x, 1.0f);

    // Random bytes never crash the reader.
    uint8_t noise[64];
    for (size_t i = 0; i < sizeof noise; ++i)
        noise[i] = static_cast<uint8_t>(i * 37 + 11);
    EncodeBuffer raw;
    raw.SetData(noise, sizeof noise);
    raw.BeginRead();
    ship->DecodeState(&raw);
}

}  // namespace

// ---------------------------------------------------------------------------
// Damage and repair (command 10)

// Records the local events next to the game events.
class LocalRecordingSender : public stdtest::RecordingSender {
public:
    void LocalGameEvent(int type, EncodeBuffer* data) override
    {
        std::vector<uint32_t> words;
        // For types 9 and 10, the first four 32-bit words at the data pointer are kept; the
        // attacker test compares them.
        if (type == 9 || type == 10) {
            const uint32_t* w = reinterpret_cast<const uint32_t*>(data);
            words.assign(w, w + 4);
        }
        local.push_back({type, words});
    }
    struct Local {
        int type;
        std::vector<uint32_t> words;
    };
    std::vector<Local> local;
};

int gTeammates = 0;
// Answers gTeammates whatever the two arguments are.
int Teammates(uint32_t, uint32_t) { return gTeammates; }

class ShipDamageTest : public StdShipTest {
protected:
    void SetUp() override
    {
        StdShipTest::SetUp();
        // This fixture's sender also records the local events.
        SetEventBaseClient(&sender);
        gTeammates = 0;
        GetClientLayerVariables().sFriendlyFire = 0;
        ClientCallouts callouts = GetClientCallouts();
        // The callouts are saved here and restored in TearDown.
        savedCallouts = callouts;
        callouts.isTeammate = Teammates;
        SetClientCallouts(callouts);
        sourceType = world.Define("damagesource", stdtest::Keys{}, "StdObjectClass", "Generic");
    }
    void TearDown() override
    {
        // Restores the callouts, the friendly-fire setting and the world's sender before the base
        // TearDown releases the objects.
        SetClientCallouts(savedCallouts);
        GetClientLayerVariables().sFriendlyFire = 0;
        SetEventBaseClient(&world.sender);
        StdShipTest::TearDown();
    }

    // A ship in the world with a collision shape.
    StdShip* Target(const Keys& keys, const char* category = "Ship")
    {
        std::string name = "target" + std::to_string(++defined);
        // The cube mesh gives the ship a collision shape; a shapeless ship ignores damage, as a
        // test below shows.
        uint32_t type = world.Define(name.c_str(), With({{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}}, keys),
                                     "StdShipClass", category);
        StdShip* ship = world.Create<StdShip>(type, static_cast<uint16_t>(40 + defined), ObjTestEngine::kOwnNode);
        held.push_back(ship);
        ship->AddToWorld(1);
        // Emptied after entering the world, so that tests count only the updates their hits cause.
        world.env.engine.DiscardUpdateQueue();
        return ship;
    }
    // A source object of node `node` (not in the world).
    StdObject* Source(uint16_t node, uint16_t id = 77)
    {
        StdObject* source = world.Create<StdObject>(sourceType, id, node);
        held.push_back(source);
        return source;
    }
    static DamageRecord Hit(Object* source, GVector v, int type = 1, int sign = 1)
    {
        // The fields are the source, the damage vector, the sign (-1 repairs), 0 and the damage
        // type.
        return DamageRecord{source, {v.x, v.y, v.z}, sign, 0.0f, type};
    }
    std::vector<uint32_t> Counters(const StdShip* ship) const
    {
        return std::vector<uint32_t>(std::begin(ship->m_health.damage), std::end(ship->m_health.damage));
    }

    LocalRecordingSender sender;
    ClientCallouts savedCallouts{};
    uint32_t sourceType = 0;
};

TEST_F(ShipDamageTest, CountersNameTheDirectionOfTheDamageVector)
{
    StdShip* ship = Target({{"HitPoints", "1000"}});
    ASSERT_NE(ship->shape.kind, kShapeNone);
    // Each component is truncated and added to the counter for its axis and sign: 3.9 gives 3 on
    // kXPlus, -4.2 gives 4 on kYMinus, and 5 goes to kZPlus. The hit points fall by the sum, 1000
    // − 12 = 988.
    DamageRecord hit = Hit(Source(2), {3.9f, -4.2f, 5.0f});
    EXPECT_EQ(ship->Do(10, &hit), 1);
    std::vector<uint32_t> expected(6, 0);
    expected[ShipHealth::kXPlus] = 3;
    expected[ShipHealth::kYMinus] = 4;
    expected[ShipHealth::kZPlus] = 5;
    EXPECT_EQ(Counters(ship), expected);
    EXPECT_EQ(ship->m_health.hitPoints, 988u);
    hit = Hit(Source(2), {-2.0f, 6.0f, -7.0f});
    ship->Do(10, &hit);
    expected[ShipHealth::kXMinus] = 2;
    expected[ShipHealth::kYPlus] = 6;
    expected[ShipHealth::kZMinus] = 7;
    EXPECT_EQ(Counters(ship), expected);
    // The second hit adds 2 + 6 + 7 = 15 for 973, and both hits together leave a single queued
    // update.
    EXPECT_EQ(ship->m_health.hitPoints, 973u);
    EXPECT_EQ(world.env.engine.update_queue.size(), 1u);
}

TEST_F(ShipDamageTest, RulesThatIgnoreOrShapeAHit)
{
    // Collision type 0 ignores a hit of 5 but not one of 6. The energy modifier 0.5 cuts 9 to 4,
    // type 4 takes no modifier, and 1.5 halved is under 1, so it does nothing. An invulnerable
    // ship takes nothing, and neither does a teammate unless friendly fire is on. A shield absorbs
    // first and passes on only the excess; a hit equal to it empties the shield without reaching
    // the hull.
    struct Case {
        const char* what;
        GVector vector;
        int type;
        int shield;
        float invulnerable;
        int teammates;
        int friendlyFire;
        uint32_t zPlus;  // counter after the hit
        int shieldAfter;
    } cases[] = {
        {"small collision", {0, 0, 5}, 0, 0, 0, 0, 0, 0, 0},
        {"same hit, physical", {0, 0, 5}, 1, 0, 0, 0, 0, 5, 0},
        {"collision above 5", {0, 0, 6}, 0, 0, 0, 0, 0, 6, 0},
        {"physical modifier 2", {0, 0, 5}, 1, 0, 0, 0, 0, 5, 0},
        {"energy modifier 0.5", {0, 0, 9}, 2, 0, 0, 0, 0, 4, 0},
        {"no modifier for type 4", {0, 0, 9}, 4, 0, 0, 0, 0, 9, 0},
        {"under 1 after the modifier", {0, 0, 1.5f}, 2, 0, 0, 0, 0, 0, 0},
        {"invulnerable", {0, 0, 50}, 1, 0, 1.0f, 0, 0, 0, 0},
        {"teammates spared", {0, 0, 50}, 1, 0, 0, 1, 0, 0, 0},
        {"friendly fire on", {0, 0, 50}, 1, 0, 0, 1, 1, 50, 0},
        {"shield holds", {0, 0, 8}, 1, 20, 0, 0, 0, 0, 12},
        {"shield breaks: 3 of 8 pass", {0, 0, 8}, 1, 5, 0, 0, 0, 3, 0},
        {"hit equal to the shield: shield gone, hull untouched", {0, 0, 8}, 1, 8, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StdShip* ship = Target(With(kMeshKeys, {{"EnergyDamageModifier", "0.5"}, {"ShieldMaxStrength", "100"}}));
        // Forced to a sphere so that the hit is not dropped the way it is for a shapeless ship.
        ship->shape.kind = kShapeSphere;
        ship->m_shieldstrength = c.shield;
        ship->m_invulnerabletimer = c.invulnerable;
        gTeammates = c.teammates;
        GetClientLayerVariables().sFriendlyFire = c.friendlyFire;
        DamageRecord hit = Hit(Source(2), c.vector, c.type);
        EXPECT_EQ(ship->Do(10, &hit), 1) << c.what;
        EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], c.zPlus) << c.what;
        EXPECT_EQ(ship->m_shieldstrength, c.shieldAfter) << c.what;
        if (c.shield > 0) {
            bool shown = ship->m_shieldhull && ship->m_shieldhull->m_parent == ship->m_meshobject;
            // The hull is shown only while some shield remains.
            EXPECT_EQ(shown, c.shieldAfter > 0) << c.what;
        }
    }
}

TEST_F(ShipDamageTest, ShipsThatIgnoreDamage)
{
    StdShip* remote = world.Create<StdShip>(world.Define("remoteship", {{"MeshName", "cube"}}, "StdShipClass", "Ship"),
                                            9, ObjTestEngine::kOtherNode);
    held.push_back(remote);
    StdShip* dead = Target({});
    dead->m_keepondeath = 1;
    dead->Die(0);
    StdShip* shapeless = Target({});
    shapeless->shape.kind = kShapeNone;
    // A remote ship, a dead ship kept in the world and a shapeless ship all answer 1, but none
    // changes a counter or sends a code-7 event.
    for (StdShip* ship : {remote, dead, shapeless}) {
        DamageRecord hit = Hit(Source(2), {0, 0, 100});
        EXPECT_EQ(ship->Do(10, &hit), 1);
        EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], 0u);
    }
    EXPECT_TRUE(sender.WithCode(7).empty());
}

TEST_F(ShipDamageTest, RepairTakesTheAmountOffInCounterOrder)
{
    StdShip* ship = Target({{"HitPoints", "1000"}});
    ship->m_health.damage[ShipHealth::kZPlus] = 20;
    ship->m_health.damage[ShipHealth::kYPlus] = 10;
    ship->m_health.damage[ShipHealth::kZMinus] = 40;
    ship->m_health.hitPoints = 930;
    // Sign -1 makes the 50 a repair. The counters are cleared in the same order as Repair, and the
    // hit points rise by 50 to 980.
    DamageRecord repair = Hit(Source(2), {0, -50, 0}, 1, -1);
    ship->Do(10, &repair);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], 0u);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kYPlus], 0u);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZMinus], 20u);
    EXPECT_EQ(ship->m_health.hitPoints, 980u);
    // A repair raises no attacker event and is sent as a repair.
    EXPECT_TRUE(sender.local.empty());
    auto events = sender.WithCode(7);
    ASSERT_EQ(events.size(), 1u);
    EncodeBuffer& b = *events[0].buffer;
    b.GetUInt8(kEventCtxCode);
    float x, y, z;
    b.GetVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, 8, 8, &x, &y, &z);
    // For a repair, the bool after the vector is 0.
    EXPECT_EQ(b.GetBool(), 0);
}

TEST_F(ShipDamageTest, DamageEventAndAttackerRecord)
{
    StdShip* ship = Target(With(kMeshKeys, {{"HitPoints", "1000"}, {"ShieldMaxStrength", "100"}}));
    ship->shape.kind = kShapeSphere;
    ship->m_shieldstrength = 4;
    // The source ship has id 0x1234 on node 2, and its type has bit 0x8000 set.
    StdShip* source = world.Create<StdShip>(world.Define("attacker", {}, "StdShipClass", "Ship"), 0x1234, 2);
    held.push_back(source);
    source->type |= 0x8000;
    DamageRecord hit = Hit(source, {0, 0, 20});
    ship->Do(10, &hit);
    EXPECT_EQ(ship->m_lastattackernode, 2);
    // The attacker's type is recorded without bit 0x8000.
    EXPECT_EQ(ship->m_lastattackertype, source->type & 0x7fff);
    ASSERT_EQ(sender.local.size(), 1u);
    EXPECT_EQ(sender.local[0].type, 10);
    // Local event 10 carries node 2, id 0x1234, then 1 and 0.
    EXPECT_EQ(sender.local[0].words, (std::vector<uint32_t>{2, 0x1234, 1, 0}));
    auto events = sender.WithCode(7);
    ASSERT_EQ(events.size(), 1u);
    // The code-7 event goes to the server, flagged with the ship's own node.
    EXPECT_EQ(events[0].target, kEventTargetServer);
    EXPECT_EQ(events[0].flag, ObjTestEngine::kOwnNode);
    EncodeBuffer& b = *events[0].buffer;
    EXPECT_EQ(b.GetUInt8(kEventCtxCode), 7);
    float x, y, z;
    b.GetVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, 8, 8, &x, &y, &z);
    EXPECT_NEAR(z, 16.0f, 0.5f);  // 16 of 20 passed the shield of 4
    EXPECT_EQ(b.GetBool(), 1);
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 2);
    EXPECT_EQ(b.GetUInt16(kEventCtxTypeId), source->type & 0x7fff);
    EXPECT_EQ(b.GetUInt32(kEventCtxNumber), 20u);  // the amount before shields
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    EXPECT_EQ(b.GetUInt32(kEventCtxNumber), 0u);  // the source has no owner character
}

TEST_F(ShipDamageTest, AFixedSourceCountsAsTheShipsOwnNode)
{
    StdShip* ship = Target({});
    StdObject* rock = Source(2);
    ASSERT_EQ(rock->collision_class, 0);
    DamageRecord hit = Hit(rock, {0, 0, 20});
    ship->Do(10, &hit);
    // A source with collision class 0 counts as coming from the ship's own node, not from its node
    // 2.
    EXPECT_EQ(ship->m_lastattackernode, ObjTestEngine::kOwnNode);
}

TEST_F(ShipDamageTest, TheParentsShieldTakesTheHit)
{
    StdShip* carrier = Target(With(kMeshKeys, {{"ShieldMaxStrength", "100"}}));
    carrier->m_shieldstrength = 30;
    StdShip* ship = Target({});
    carrier->AddChild(ship, {0, 0, 5}, QuatIdentity());
    // The child's hit of 50 goes to the carrier's shield of 30. The shield empties, and the
    // child's counter stays 0 even for the 20 beyond it.
    DamageRecord hit = Hit(Source(2), {0, 0, 50});
    ship->Do(10, &hit);
    EXPECT_EQ(carrier->m_shieldstrength, 0);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], 0u);
    carrier->RemoveChild(ship);
}

TEST_F(ShipDamageTest, HugeHitsSaturateInsteadOfWrapping)
{
    StdShip* ship = Target({{"HitPoints", "4000000000"}});
    ship->m_health.damage[ShipHealth::kZPlus] = 4000000000u;
    DamageRecord hit = Hit(Source(2), {3e9f, 0, 1e12f}, 4);
    // The counter already holds 4e9, so adding 1e12 saturates at UINT32_MAX, while 3e9 on x fits
    // as it is. The hit points fall to 0.
    ship->Do(10, &hit);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kZPlus], UINT32_MAX);
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kXPlus], 3000000000u);
    EXPECT_EQ(ship->m_health.hitPoints, 0u);
    auto events = sender.WithCode(7);
    ASSERT_EQ(events.size(), 1u);
    EncodeBuffer& b = *events[0].buffer;
    b.GetUInt8(kEventCtxCode);
    float x, y, z;
    b.GetVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, 8, 8, &x, &y, &z);
    b.GetBool();
    b.GetUInt16(kEventCtxNode);
    b.GetUInt16(kEventCtxTypeId);
    // The event's amount saturates in the same way.
    EXPECT_EQ(b.GetUInt32(kEventCtxNumber), UINT32_MAX);
    // Not a number is no damage.
    DamageRecord nan = Hit(Source(2), {std::nanf(""), 0, 0}, 4);
    StdShip* other = Target({});
    other->Do(10, &nan);
    EXPECT_EQ(Counters(other), std::vector<uint32_t>(6, 0));
}

TEST_F(ShipDamageTest, OnlyAGenericShipDiesOfItsDamage)
{
    StdShip* generic = Target({{"HitPoints", "10"}}, "Generic");
    StdShip* ship = Target({{"HitPoints", "10"}}, "Ship");
    for (StdShip* s : {generic, ship}) {
        DamageRecord hit = Hit(Source(2), {0, 0, 20});
        s->Do(10, &hit);
    }
    // Of the two, only the Generic ship dies at 0 hit points; the Ship stays alive at 0.
    EXPECT_EQ(generic->m_dead, 1);
    EXPECT_FALSE(generic->IsValid());
    EXPECT_EQ(ship->m_dead, 0);
    EXPECT_EQ(ship->m_health.hitPoints, 0u);
}

TEST_F(ShipDamageTest, CollisionsDamageLocalShipsAndFlashRemoteShields)
{
    StdShip* ship = Target({{"HitPoints", "1000"}});
    StdObject* rock = Source(2);
    GVector point = {0, 0, 0}, normal = {1, 0, 0};
    GVector soft = {20, 0, 0}, spin = {0, 0, 0};  // 20^3 * 0.0005 = 4: too small
    ship->OnCollision(rock, &soft, &spin, &point, &normal);
    EXPECT_EQ(ship->m_health.hitPoints, 1000u);
    GVector hard = {-30, 0, 0};  // 13.5
    ship->OnCollision(rock, &hard, &spin, &point, &normal);
    // 13.5 is truncated to 13 and lands on kXMinus, the sign of -30.
    EXPECT_EQ(ship->m_health.damage[ShipHealth::kXMinus], 13u);

    uint32_t type = world.Define("remoteshielded", With(kMeshKeys, {{"ShieldMaxStrength", "50"}}), "StdShipClass",
                                 "Ship");
    StdShip* remote = world.Create<StdShip>(type, 9, ObjTestEngine::kOtherNode);
    held.push_back(remote);
    remote->AddToWorld(0);
    remote->m_shieldstrength = 10;
    // On a remote ship the collision only flashes the shield hull; the hit points stay at the
    // maximum.
    remote->OnCollision(rock, &hard, &spin, &point, &normal);
    EXPECT_EQ(remote->m_shieldhull->m_parent, remote->m_meshobject);
    EXPECT_EQ(remote->m_health.hitPoints, remote->m_maxhitpoints);
}
