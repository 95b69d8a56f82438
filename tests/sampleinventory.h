// Lua that a test's main script for the sample archive starts with: the
// client's inventory call-outs over the script's own items, and
// newItem(name, itemid), which makes an item of the named type, keeps it
// under its id and returns it.
#ifndef TESTS_SAMPLEINVENTORY_H
#define TESTS_SAMPLEINVENTORY_H

inline constexpr char kSampleInventoryLua[] = R"(
local inventory, order, walk = {}, {}, 0
function FindInventoryItem(itemid) return inventory[itemid] end
function GetFirstInventoryItem() walk = 1 return inventory[order[1]] end
function GetNextInventoryItem() walk = walk + 1 return inventory[order[walk]] end
local function newItem(name, itemid)
  local item = InventoryItem({itemtype = InvManager.InventoryItemToType(name), itemid = itemid, quantity = 1})
  inventory[itemid] = item
  order[#order + 1] = itemid
  return item
end
)";

#endif
