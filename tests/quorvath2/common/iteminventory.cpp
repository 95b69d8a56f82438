/*
 * Routes the item code's inventory call-outs to a TestInventory. The constructor installs a global
 * pointer and a call-out table. The table's find counts every lookup, and its walk steps through
 * the items map in ascending itemid order. The destructor removes both. The call-outs reach only
 * the most recently constructed instance.
 */
#include "iteminventory.h"

#include "quorvath2/common/inventoryitem.h"

namespace {

TestInventory* g_inventory = nullptr;

InventoryItemRef FindItem(uint32_t itemid)
{
    ++g_inventory->finds;
    return g_inventory->Find(itemid);
}

}  // namespace

// The walk's position lives in the installed inventory.
struct TestInventoryWalk {
    static InventoryItemRef First(uint32_t)
    {
        // The argument is ignored: each call restarts the walk at the lowest itemid.
        g_inventory->walk = g_inventory->items.begin();
        return Next();
    }
    static InventoryItemRef Next()
    {
        if (g_inventory->walk == g_inventory->items.end())
            return InventoryItemRef();
        // Post-increment returns the current entry and moves the shared position on.
        return (g_inventory->walk++)->second;
    }
};

namespace {

const InventoryCallouts kCallouts = {FindItem, TestInventoryWalk::First, TestInventoryWalk::Next};

}  // namespace

TestInventory::TestInventory() : walk(items.end())
{
    g_inventory = this;
    SetInventoryCallouts(&kCallouts);
}

TestInventory::~TestInventory()
{
    SetInventoryCallouts(nullptr);
    g_inventory = nullptr;
}

void TestInventory::Add(const InventoryItemRef& item, uint32_t itemid)
{
    // Items that are not GenericInventoryItem are stored without having their itemid set.
    if (auto* generic = dynamic_cast<GenericInventoryItem*>(item.Get()))
        generic->itemid = itemid;
    // Adding an itemid that already exists replaces the earlier item.
    items[itemid] = item;
}

InventoryItemRef TestInventory::Find(uint32_t itemid) const
{
    auto it = items.find(itemid);
    return it == items.end() ? InventoryItemRef() : it->second;
}
