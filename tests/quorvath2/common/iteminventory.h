// A stand-in for the scripts' inventory: items by itemid, found and walked
// through the inventory call-outs while an instance is installed.
#pragma once

#include <cstdint>
#include <map>

#include "quorvath2/common/itemcallouts.h"

class TestInventory {
public:
    TestInventory();
    ~TestInventory();
    TestInventory(const TestInventory&) = delete;
    TestInventory& operator=(const TestInventory&) = delete;

    // Gives the item `itemid` and keeps a reference to it.
    void Add(const InventoryItemRef& item, uint32_t itemid);
    void Remove(uint32_t itemid) { items.erase(itemid); }
    InventoryItemRef Find(uint32_t itemid) const;

    int finds = 0;  // call-outs made to find an item
    std::map<uint32_t, InventoryItemRef> items;

private:
    friend struct TestInventoryWalk;
    std::map<uint32_t, InventoryItemRef>::const_iterator walk;
};
