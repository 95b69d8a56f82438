// Fitted ships: one object-engine step of 1k local ships that carry an
// engine, a power cell, a laser and a missile rack, with the controls
// applied to each ship every frame as its ship item does, in nanoseconds per
// ship (beside the same ships bare); one frame of a ship item firing a
// weapon group of a laser and a rack, stepped with the shots it leaves in
// the world; and the ship item's UpdateMass and cargo count and a storage
// item's cargo count with 10, 100 and 1000 items in the inventory.
//
// UpdateMass and both cargo counts walk the whole inventory through the
// call-outs, so they grow linearly with the number of items the scripts
// hold (the complexity line of each reports it), whatever the container
// holds.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchinventory.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/common/inventoryitems.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"

namespace {

void Fill(ParameterTable& table, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [key, value] : pairs)
        table.SetParameter(key, value);
}

// An object engine of node 1 with the class registry, the add-on and item
// stores and an inventory. The hull has an engine port and three power-cell
// ports; ports 2 and 3 carry the weapons.
struct World {
    World()
    {
        InstallHuffmanContextTables();
        benchmark::DoNotOptimize(WeaponClassesRegistered());
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        benchmark::DoNotOptimize(linkShip);
        engine.own_node = 1;
        engine.engine_time = 5000;
        TheObjectEngine = &engine;
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull, bolt, missile;
        Fill(hull, {{"HitPoints", "3000"}, {"NumPowerCellPorts", "3"}, {"Mass", "10"}});
        objects.AddObjectDef(DefinitionInfo{"benchship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        Fill(bolt, {{"TimeOut", "0.25"}, {"Damage", "10"}});
        objects.AddObjectDef(DefinitionInfo{"benchbolt", "StdMissileClass", "Weapon"}, bolt, kNoTypeId);
        Fill(missile, {{"TimeOut", "0.25"}, {"Damage", "100"}});
        objects.AddObjectDef(DefinitionInfo{"benchmissile", "StdMissileClass", "Weapon"}, missile, kNoTypeId);
        AddOn("engine", {{"Type", "3"}, {"ThrustConst", "600"}, {"MaxSpeed", "40"}, {"EnergyUsage", "1"}});
        AddOn("cell", {{"Type", "2"}, {"PowerMaximum", "1e9"}, {"PowerIncrease", "10"}});
        AddOn("laser", {{"Type", "0"}, {"ObjectType", "benchbolt"}, {"EnergyUsage", "1"}, {"Delay", "0"}});
        AddOn("rack", {{"Type", "1"}, {"ObjectType", "benchmissile"}, {"EnergyUsage", "1"}, {"Delay", "0.1"},
                       {"MaxMissiles", "1000000000"}});
        InstallBenchInventory(&inventory);
        items.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        items.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        items.RegisterItemClass("storage", CreateStorageItem, StorageItem::kClassNumber);
        ParameterTable ship, cargo, crate;
        Fill(ship, {{"ship", "benchship"}, {"Cargo", "100000"}});
        shipType = items.AddDef(DefinitionInfo{"bench scout", "ship", "0"}, ship, -1);
        Fill(cargo, {{"Mass", "2.5"}, {"Volume", "3"}});
        cargoType = items.AddDef(DefinitionInfo{"cargo", "flag", "0"}, cargo, -1);
        Fill(crate, {{"Cargo", "100000"}});
        crateType = items.AddDef(DefinitionInfo{"crate", "storage", "0"}, crate, -1);
        for (const char* name : {"engine", "cell", "laser", "rack"}) {
            ParameterTable item;
            Fill(item, {{"AddOn", name}, {"Mass", "1"}, {"DefaultAmmoQuantity", "1000000000"}});
            fitTypes.push_back(items.AddDef(DefinitionInfo{name, "addon", "0"}, item, -1));
        }
    }
    ~World()
    {
        inventory.order.clear();
        InstallBenchInventory(nullptr);
        items.ClearDefs();
        engine.Clear();
        engine.DiscardUpdateQueue();
        addons.Clear();
        objects.Clear();
        gObjectManager = nullptr;
        TheObjectEngine = nullptr;
    }
    void AddOn(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        ParameterTable table;
        Fill(table, pairs);
        addons.AddDef(name, table);
    }
    InventoryItemRef Add(uint32_t type)
    {
        InventoryItemRef item = items.CreateItem(type);
        inventory.order.push_back(item);
        static_cast<GenericInventoryItem*>(item.Get())->itemid = static_cast<uint32_t>(inventory.order.size());
        return item;
    }
    void Tick()
    {
        engine.engine_time += engine.step_ms;
        engine.Update();
    }

    ObjectEngine engine;
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager items;
    BenchInventory inventory;
    uint32_t shipType = 0, cargoType = 0, crateType = 0;
    std::vector<uint32_t> fitTypes;
};

// 1k local ships on a grid, flown forward every frame; range(1) 1 fits
// each with the four add-ons, 0 leaves them bare.
void BM_FittedShipStep(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool fitted = state.range(1) != 0;
    World world;
    const char* fits[4] = {"engine", "cell", "laser", "rack"};
    std::vector<Object*> ships;
    std::vector<::AddOn*> addons;
    for (int k = 0; k < count; ++k) {
        _object pose{};
        pose.position = {static_cast<float>(k % 32) * 200.0f, static_cast<float>(k / 32) * 200.0f, 0.0f};
        pose.orientation = QuatIdentity();
        pose.type = world.objects.GetTypeID("benchship");
        world.engine.AssignID(pose.key, nullptr);
        Object* ship = world.objects.CreateObject(&pose);
        ShipPortList* ports = nullptr;
        ship->Do(20, &ports);
        for (int p = 0; fitted && p < 4; ++p) {
            ::AddOn* addon = world.addons.CreateAddOn(fits[p]);
            ports->ports[p].addon = addon;
            addons.push_back(addon);
        }
        ship->AddToWorld(0);
        ships.push_back(ship);
    }
    ShipControls controls{};
    controls.translate[2] = 1.0f;
    controls.rotate[1] = 0.2f;
    InventoryItemRef none;
    for (auto _ : state) {
        for (Object* ship : ships) {
            ship->Do(3, &controls);
            ShipPortList* ports = nullptr;
            ship->Do(20, &ports);
            if (::AddOn* engine = ports->ports[0].addon)
                engine->Use(0, none, ship);
        }
        world.Tick();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_ship"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (Object* ship : ships) {
        ship->RemoveFromWorld();
        ship->Release();
    }
    for (::AddOn* addon : addons)
        addon->Release();
}

// One frame of a flown ship item: the primary group (laser and rack) held
// down, then the step of the world with the shots in flight. The laser
// fires every frame, the rack every 0.1 s; shots live 0.25 s.
void BM_WeaponGroupFire(benchmark::State& state)
{
    const bool firing = state.range(0) != 0;
    World world;
    InventoryItemRef shipRef = world.Add(world.shipType);
    auto* item = static_cast<ShipItem*>(shipRef.Get());
    for (uint32_t p = 0; p < 4; ++p) {
        InventoryItemRef fit = world.Add(world.fitTypes[p]);
        item->ConnectAddOn(static_cast<AddonItem*>(fit.Get()), p);
    }
    Object* ship = item->CreateShip({0, 0, 0}, QuatIdentity(), {0, 0, 0}, {0, 0, 0});
    world.engine.AssignID(ship->key, nullptr);
    ship->AddToWorld(0);
    // The two spare cell ports serve as gun ports of group 0.
    item->m_aop_array->ports[2].type = 0;
    item->m_aop_array->ports[3].type = 0;
    item->m_weapongroups[0] = {2, 3};
    for (auto _ : state) {
        if (firing)
            item->FireWeaponGroup(0, true, shipRef);
        world.Tick();
    }
    int objects = 0;
    for (ObjectTableNode* n = world.engine.local_objects.First(); n != world.engine.local_objects.End(); n = n->next)
        ++objects;
    state.counters["objects"] = objects;
    state.SetItemsProcessed(state.iterations());
}

// range(0) items in the inventory, half of them in the container (a ship
// item, or a storage item when `storage`); `measure` is timed.
template <typename Measure>
void InventoryWalk(benchmark::State& state, bool storage, Measure measure)
{
    const int count = static_cast<int>(state.range(0));
    World world;
    InventoryItemRef containerRef = world.Add(storage ? world.crateType : world.shipType);
    auto* container = static_cast<GenericInventoryItem*>(containerRef.Get());
    if (auto* ship = dynamic_cast<ShipItem*>(container))
        ship->UpdateMass();  // the ship object exists from here on
    for (int i = 0; i < count; ++i) {
        InventoryItemRef item = world.Add(world.cargoType);
        if (i % 2 == 0)
            static_cast<GenericInventoryItem*>(item.Get())->containerid = container->itemid;
    }
    for (auto _ : state)
        measure(container);
    state.SetItemsProcessed(state.iterations());
    state.SetComplexityN(count);
}

void BM_ShipUpdateMass(benchmark::State& state)
{
    InventoryWalk(state, false, [](GenericInventoryItem* item) {
        static_cast<ShipItem*>(item)->UpdateMass();
        benchmark::DoNotOptimize(static_cast<ShipItem*>(item)->Ship()->mass);
    });
}

void BM_ShipCargoInUse(benchmark::State& state)
{
    InventoryWalk(state, false, [](GenericInventoryItem* item) {
        int cargo = 0;
        item->Do(ITEM_GET_CUR_CARGO, &cargo);
        benchmark::DoNotOptimize(cargo);
    });
}

void BM_StorageCargoInUse(benchmark::State& state)
{
    InventoryWalk(state, true, [](GenericInventoryItem* item) {
        int cargo = 0;
        item->Do(ITEM_GET_CUR_CARGO, &cargo);
        benchmark::DoNotOptimize(cargo);
    });
}

}  // namespace

BENCHMARK(BM_FittedShipStep)->Args({1000, 1})->Args({1000, 0});
BENCHMARK(BM_WeaponGroupFire)->Arg(1)->Arg(0);
BENCHMARK(BM_ShipUpdateMass)->Arg(10)->Arg(100)->Arg(1000)->Complexity();
BENCHMARK(BM_ShipCargoInUse)->Arg(10)->Arg(100)->Arg(1000)->Complexity();
BENCHMARK(BM_StorageCargoInUse)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

BENCHMARK_MAIN();
