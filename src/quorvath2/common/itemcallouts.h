// How items reach the scripts' inventory: the client layer resolves an itemid
// to the item that a script value holds, and walks the inventory. Items find
// their container only this way; they never point at each other.
//
// Until the client installs its Lua implementation the call-outs find
// nothing, so containers are skipped silently.
#pragma once

#include <cstdint>

#include "quorvath2/common/inventoryitem.h"

// Each function may be null (finds nothing). The record is not copied; it
// must outlive its use.
struct InventoryCallouts {
    // The item with this itemid, or an empty reference.
    InventoryItemRef (*find)(uint32_t itemid);
    // Starts a walk (itemid 0 = no argument); the first item or empty.
    InventoryItemRef (*first)(uint32_t itemid);
    // The next item of the walk, or empty at its end.
    InventoryItemRef (*next)();
};

// Installs the call-outs (null = none). Game thread only.
void SetInventoryCallouts(const InventoryCallouts* callouts);

InventoryItemRef LuaFindInventoryItem(uint32_t itemid);
InventoryItemRef LuaGetFirstInventoryItem(uint32_t itemid);
InventoryItemRef LuaGetNextInventoryItem();
