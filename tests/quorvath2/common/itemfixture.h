// Common set-up of the item tests: an item store, a recording game log with
// the message the store writes, and a stand-in inventory.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "iteminventory.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/paramtable.h"
#include "testlog.h"

// A table filled from key/value pairs.
inline void FillTable(ParameterTable& table, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [key, value] : pairs)
        table.SetParameter(key, value);
}

class ItemFixture : public ::testing::Test {
protected:
    ItemFixture();
    ~ItemFixture() override;

    // Adds a definition with the given pairs (id -1 derives it).
    uint32_t Define(const char* name, const char* className, const char* category,
                    std::initializer_list<std::pair<const char*, const char*>> pairs, int32_t id = -1);
    // A new item of the type, as GenericInventoryItem.
    InventoryItemRef Make(uint32_t typeId);
    static GenericInventoryItem* Generic(const InventoryItemRef& ref)
    {
        return dynamic_cast<GenericInventoryItem*>(ref.Get());
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    InventoryItemDefManager store;
    TestInventory inventory;
};
