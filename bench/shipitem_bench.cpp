// Ship items: network state written and read per second with its size, and
// the cost of filling a ship item with 10, 100 and 1000 inventory items.
//
// Every item that joins the ship tells it ITEM_CONTENTS_CHANGED, and the ship
// item recomputes its ship's mass by walking the whole inventory through the
// call-outs, so filling costs O(n^2). It stays so: the ship object's mass is
// read by the physics step and by scripts between any two changes, and the
// notice carries no delta, so a deferred or incremental total would show
// other masses in between.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchinventory.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

// Object manager, item store and inventory of one benchmark run.
struct World {
    World()
    {
        InstallHuffmanContextTables();
        // Links the ship class, whose file registers its maker.
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        benchmark::DoNotOptimize(linkShip);
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull;
        hull.SetParameter("NumPowerCellPorts", "8");  // nine ports
        objects.AddObjectDef(DefinitionInfo{"benchship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        ParameterTable ship;
        ship.SetParameter("ship", "benchship");
        shipType = store.AddDef(DefinitionInfo{"bench scout", "ship", "0"}, ship, -1);
        ParameterTable cargo;
        cargo.SetParameter("Mass", "2.5");
        cargoType = store.AddDef(DefinitionInfo{"cargo", "flag", "0"}, cargo, -1);
        InstallBenchInventory(&inventory);
    }
    ~World()
    {
        inventory.order.clear();
        InstallBenchInventory(nullptr);
        store.ClearDefs();
        objects.Clear();
        gObjectManager = nullptr;
    }
    InventoryItemRef Add(uint32_t type)
    {
        InventoryItemRef item = store.CreateItem(type);
        inventory.order.push_back(item);
        static_cast<GenericInventoryItem*>(item.Get())->itemid = static_cast<uint32_t>(inventory.order.size());
        return item;
    }

    ObjectManager objects;
    InventoryItemDefManager store;
    BenchInventory inventory;
    uint32_t shipType = 0;
    uint32_t cargoType = 0;
};

void BM_ShipItemStateRoundTrip(benchmark::State& state)
{
    World world;
    InventoryItemRef fromRef = world.Add(world.shipType);
    InventoryItemRef intoRef = world.Add(world.shipType);
    auto* from = static_cast<ShipItem*>(fromRef.Get());
    auto* into = static_cast<ShipItem*>(intoRef.Get());
    for (uint32_t i = 0; i < from->m_num_aop; ++i)
        from->m_aop_ids[i] = 1000 + i;
    const uint32_t damage[6] = {120, 0, 70000, 3, 0, 45};
    from->Do(ITEM_SET_DAMAGE, damage);
    from->m_color = 5;
    EventBuf buffer;
    int bytes = 0;
    for (auto _ : state) {
        buffer.BeginWrite();
        from->GetState(&buffer);
        bytes = buffer.EndWrite();
        buffer.BeginRead();
        into->SetState(&buffer);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_state"] = bytes;
}

void BM_FillShipItem(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    World world;
    InventoryItemRef shipRef = world.Add(world.shipType);
    auto* ship = static_cast<ShipItem*>(shipRef.Get());
    ship->UpdateMass();  // the ship object exists from here on
    std::vector<GenericInventoryItem*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(static_cast<GenericInventoryItem*>(world.Add(world.cargoType).Get()));
    for (auto _ : state) {
        for (GenericInventoryItem* item : items)
            item->SetContainer(ship->itemid);
        benchmark::DoNotOptimize(ship->Ship()->mass);
        state.PauseTiming();
        for (GenericInventoryItem* item : items)
            item->containerid = 0;
        state.ResumeTiming();
    }
    state.counters["mass"] = ship->Ship()->mass;
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(BM_ShipItemStateRoundTrip);
BENCHMARK(BM_FillShipItem)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

BENCHMARK_MAIN();
