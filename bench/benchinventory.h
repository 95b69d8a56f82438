// Shared by the item benchmarks: an inventory in item-id order that the
// inventory call-outs read (an item by its id, and a walk from the first).
#ifndef BENCH_BENCHINVENTORY_H
#define BENCH_BENCHINVENTORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/common/itemcallouts.h"

struct BenchInventory {
    std::vector<InventoryItemRef> order;  // index = itemid - 1
    size_t walk = 0;
};

// The inventory the call-outs read; null while none is installed.
inline BenchInventory* g_benchInventory = nullptr;

inline InventoryItemRef BenchInventoryFind(uint32_t itemid)
{
    if (itemid == 0 || itemid > g_benchInventory->order.size())
        return InventoryItemRef();
    return g_benchInventory->order[itemid - 1];
}

inline InventoryItemRef BenchInventoryNext()
{
    if (g_benchInventory->walk >= g_benchInventory->order.size())
        return InventoryItemRef();
    return g_benchInventory->order[g_benchInventory->walk++];
}

inline InventoryItemRef BenchInventoryFirst(uint32_t)
{
    g_benchInventory->walk = 0;
    return BenchInventoryNext();
}

inline const InventoryCallouts kBenchInventoryCallouts = {BenchInventoryFind, BenchInventoryFirst,
                                                          BenchInventoryNext};

// Makes `inventory` the one the call-outs read; null takes the call-outs
// away again.
inline void InstallBenchInventory(BenchInventory* inventory)
{
    g_benchInventory = inventory;
    SetInventoryCallouts(inventory ? &kBenchInventoryCallouts : nullptr);
}

#endif
