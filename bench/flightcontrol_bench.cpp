// Flight control per object-engine step with 1k objects in the scene, in
// process CPU time: the player's ship flown from held actions (plain, with
// flight assist, and with flight assist and the view steering), and the
// turret seat's path, which steps every client-side ship of the scene
// (range(0) of them, the rest ordinary ships).
//
// Only flight control is timed: the object engine's own passes are not run
// inside the loop, so the figure is what the step adds to a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/turretseat.h"

namespace {

constexpr int kSceneObjects = 1000;
// The top bit of a 16-bit type id marks a client-side object.
constexpr uint32_t kClientSideBit = 0x8000;

void Fill(ParameterTable& table, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [key, value] : pairs)
        table.SetParameter(key, value);
}

// 1k ships on a grid (the first `clientSide` of the client-side type), each
// with an engine, and the player's ship item among them.
struct Scene {
    explicit Scene(int clientSide)
    {
        InstallHuffmanContextTables();
        benchmark::DoNotOptimize(StdShipRegistered());
        benchmark::DoNotOptimize(WeaponClassesRegistered());
        engine.own_node = 1;
        engine.engine_time = 5000;
        engine.step_ms = 64;
        engine.step_s = 0.064f;
        TheObjectEngine = &engine;
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull, bolt, engineDef, laserDef, shipDef, gunDef;
        Fill(hull, {{"HitPoints", "3000"}, {"Mass", "10"}});
        uint32_t shipType = objects.AddObjectDef(DefinitionInfo{"benchship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        Fill(bolt, {{"TimeOut", "0.25"}, {"Damage", "10"}});
        objects.AddObjectDef(DefinitionInfo{"benchbolt", "StdMissileClass", "Weapon"}, bolt, kNoTypeId);
        Fill(engineDef, {{"Type", "3"}, {"ThrustConst", "600"}, {"MaxSpeed", "40"}, {"EnergyUsage", "0"}});
        addons.AddDef("engine", engineDef);
        Fill(laserDef, {{"Type", "0"}, {"ObjectType", "benchbolt"}, {"EnergyUsage", "0"}, {"Delay", "1000"}});
        addons.AddDef("laser", laserDef);
        items.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        items.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        Fill(shipDef, {{"ship", "benchship"}});
        uint32_t shipItemType = items.AddDef(DefinitionInfo{"bench scout", "ship", "0"}, shipDef, -1);
        Fill(gunDef, {{"AddOn", "laser"}});
        gunType = items.AddDef(DefinitionInfo{"bench gun", "addon", "0"}, gunDef, -1);
        for (int k = 0; k < kSceneObjects - 1; ++k) {
            _object pose{};
            pose.position = {static_cast<float>(k % 32) * 200.0f, static_cast<float>(k / 32) * 200.0f, 500.0f};
            pose.orientation = QuatIdentity();
            pose.type = k < clientSide ? (shipType | kClientSideBit) : shipType;
            engine.AssignID(pose.key, nullptr);
            Object* ship = objects.CreateObject(&pose);
            if (!ship) {
                fprintf(stderr, "cannot make ship %d of type %x\n", k, pose.type);
                continue;
            }
            Fit(ship);
            ship->AddToWorld(0);
            ships.push_back(ship);
        }
        shipRef = items.CreateItem(shipItemType);
        item = static_cast<ShipItem*>(shipRef.Get());
        player = item->CreateShip({0, 0, 0}, QuatIdentity(), {0, 0, 0}, {0, 0, 0});
        engine.AssignID(player->key, nullptr);
        player->AddToWorld(0);
        Fit(player);
        TheCommandConsole = &console;
        input->Init();
    }
    ~Scene()
    {
        ReleaseTurretSeat();
        ResetFlightControl();
        GetFlightViewLink() = FlightViewLink();
        GetInputConsoleValues().flymodeflag = 0;
        shipRef.Reset();
        for (Object* ship : ships) {
            ship->RemoveFromWorld();
            ship->Release();
        }
        for (AddOn* addon : engines)
            addon->Release();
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
    void Fit(Object* ship)
    {
        ShipPortList* ports = nullptr;
        ship->Do(20, &ports);
        if (!ports || ports->ports.empty())
            return;
        AddOn* addon = addons.CreateAddOn("engine");
        ports->ports[0].addon = addon;
        engines.push_back(addon);
    }
    void Hold(int action, int value) { input->GetAction(action)->Execute(value, nullptr); }

    ObjectEngine engine;
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager items;
    CommandConsole console;
    InputManager* input = new InputManager;
    uint32_t gunType = 0;
    std::vector<Object*> ships;
    std::vector<AddOn*> engines;
    InventoryItemRef shipRef;
    ShipItem* item = nullptr;
    Object* player = nullptr;
};

void ViewAhead(GVector* forward, GVector* up)
{
    *forward = NormalizeOrZero({0.3f, 0.2f, 1});
    *up = {0, 1, 0};
}

// range(0): 0 plain, 1 flight assist, 2 flight assist and view steering.
void BM_FlyPlayerShip(benchmark::State& state)
{
    Scene scene(0);
    SetControlledShip(scene.shipRef);
    GetInputConsoleValues().flymodeflag = state.range(0) >= 1 ? 1 : 0;
    if (state.range(0) == 2) {
        GetFlightViewLink().FixedWorld = [] { return true; };
        GetFlightViewLink().ViewAxes = ViewAhead;
    }
    scene.Hold(kActionAccel, 700);
    scene.Hold(kActionTurn, 200);
    scene.Hold(kActionStrafeLR, -300);
    scene.Hold(kActionShoot2, 1001);
    for (auto _ : state) {
        UpdateShipControls();
        UpdateWeaponFire();
    }
    ShipControls* sent = nullptr;
    scene.player->Do(2, &sent);
    benchmark::DoNotOptimize(sent);
    state.SetItemsProcessed(state.iterations());
}

// Seated in a turret without a ship of one's own: every client-side ship of
// the scene is stepped (range(0) of the 1k objects) with flight assist on.
void BM_SeatedStepsClientShips(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    GetInputConsoleValues().flymodeflag = 1;
    EnterTurret(scene.gunType, scene.ships.back(), 0, -1);
    for (auto _ : state) {
        UpdateShipControls();
        UpdateWeaponFire();
    }
    state.SetItemsProcessed(state.iterations());
    // The player's ship, made from its item, is a client-side ship too.
    state.counters["client_ships"] = static_cast<double>(state.range(0) + 1);
}

}  // namespace

BENCHMARK(BM_FlyPlayerShip)->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime();
BENCHMARK(BM_SeatedStepsClientShips)->Arg(0)->Arg(100)->Arg(999)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
