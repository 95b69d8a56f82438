// Filling a container item with 10, 100 and 1000 inventory items.
//
// Every item that joins (SetContainer) tells its container chain
// ITEM_CONTENTS_CHANGED. A container that recomputes its mass and cargo on
// each notice walks the whole inventory through the call-outs, so filling it
// costs O(n^2); one that only marks its totals stale and recomputes them on
// the next read fills in O(n). "Notify only" is the item layer's own share:
// the container ignores the notice.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/paramtable.h"

namespace {

// The scripts' inventory: items by itemid and a walk in insertion order.
struct BenchInventory {
    std::unordered_map<uint32_t, InventoryItemRef> byId;
    std::vector<InventoryItemRef> order;
    size_t walk = 0;
};
BenchInventory* g_inventory = nullptr;

InventoryItemRef Find(uint32_t itemid)
{
    auto it = g_inventory->byId.find(itemid);
    return it == g_inventory->byId.end() ? InventoryItemRef() : it->second;
}
InventoryItemRef Next()
{
    if (g_inventory->walk >= g_inventory->order.size())
        return InventoryItemRef();
    return g_inventory->order[g_inventory->walk++];
}
InventoryItemRef First(uint32_t)
{
    g_inventory->walk = 0;
    return Next();
}
const InventoryCallouts kCallouts = {Find, First, Next};

enum class Recompute { None, Eager, Deferred };

// A container whose totals are mass and cargo (quantity x volume) of the
// items whose containerid is its itemid.
class BenchContainer : public GenericInventoryItem {
public:
    BenchContainer(uint32_t typeId, const DefParams& params, Recompute mode)
        : GenericInventoryItem(typeId, params), mode(mode)
    {
    }
    int DoV(int command, va_list args) override
    {
        if (command != ITEM_CONTENTS_CHANGED)
            return GenericInventoryItem::DoV(command, args);
        if (mode == Recompute::Eager)
            Walk();
        stale = mode == Recompute::Deferred;
        return 0;
    }
    float TotalMass()
    {
        if (stale)
            Walk();
        return totalMass;
    }

private:
    void Walk()
    {
        totalMass = 0.0f;
        totalCargo = 0;
        for (InventoryItemRef item = LuaGetFirstInventoryItem(itemid); item; item = LuaGetNextInventoryItem()) {
            auto* generic = static_cast<GenericInventoryItem*>(item.Get());
            if (generic->containerid != itemid)
                continue;
            totalMass += generic->mass * static_cast<float>(generic->GetQuantity());
            totalCargo += generic->GetQuantity() * generic->volume;
        }
        stale = false;
    }

    Recompute mode;
    bool stale = false;
    float totalMass = 0.0f;
    int64_t totalCargo = 0;
};

void BM_FillContainer(benchmark::State& state, Recompute mode)
{
    const int count = static_cast<int>(state.range(0));
    InventoryItemDefManager store;
    ParameterTable table;
    table.SetParameter("Mass", "2.5");
    table.SetParameter("Volume", "3");
    uint32_t typeId = store.AddDef(DefinitionInfo{"cargo", "flag", "0"}, table, -1);

    BenchInventory inventory;
    g_inventory = &inventory;
    SetInventoryCallouts(&kCallouts);
    auto* container = new BenchContainer(typeId, DefParams(), mode);
    container->itemid = 1;
    inventory.byId[1] = InventoryItemRef(container);
    inventory.order.push_back(inventory.byId[1]);
    std::vector<GenericInventoryItem*> items;
    for (int i = 0; i < count; ++i) {
        InventoryItemRef item = store.CreateItem(typeId);
        auto* generic = static_cast<GenericInventoryItem*>(item.Get());
        generic->itemid = static_cast<uint32_t>(i + 2);
        inventory.byId[generic->itemid] = item;
        inventory.order.push_back(item);
        items.push_back(generic);
    }

    double mass = 0.0;
    for (auto _ : state) {
        for (GenericInventoryItem* item : items)
            item->SetContainer(1);
        mass = container->TotalMass();
        benchmark::DoNotOptimize(mass);
        // Empty the container again without notices, the same for every mode.
        for (GenericInventoryItem* item : items)
            item->containerid = 0;
    }
    state.counters["mass"] = mass;
    state.SetComplexityN(count);
    SetInventoryCallouts(nullptr);
    g_inventory = nullptr;
}

void BM_FillNotifyOnly(benchmark::State& state) { BM_FillContainer(state, Recompute::None); }
void BM_FillEagerRecompute(benchmark::State& state) { BM_FillContainer(state, Recompute::Eager); }
void BM_FillDeferredRecompute(benchmark::State& state) { BM_FillContainer(state, Recompute::Deferred); }

}  // namespace

BENCHMARK(BM_FillNotifyOnly)->Arg(10)->Arg(100)->Arg(1000)->Complexity();
BENCHMARK(BM_FillEagerRecompute)->Arg(10)->Arg(100)->Arg(1000)->Complexity();
BENCHMARK(BM_FillDeferredRecompute)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

BENCHMARK_MAIN();
