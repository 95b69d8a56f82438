// The inventory call-outs, routed through the installed record.
#include "quorvath2/common/itemcallouts.h"

namespace {

// Not owned. It is null until SetInventoryCallouts, and each wrapper then returns an empty
// reference.
const InventoryCallouts* g_callouts = nullptr;

}  // namespace

void SetInventoryCallouts(const InventoryCallouts* callouts)
{
    g_callouts = callouts;
}

InventoryItemRef LuaFindInventoryItem(uint32_t itemid)
{
    // Both the record and the function are checked, so a partly filled record finds nothing for
    // its missing entries.
    if (!g_callouts || !g_callouts->find)
        return InventoryItemRef();
    return g_callouts->find(itemid);
}

InventoryItemRef LuaGetFirstInventoryItem(uint32_t itemid)
{
    if (!g_callouts || !g_callouts->first)
        return InventoryItemRef();
    return g_callouts->first(itemid);
}

InventoryItemRef LuaGetNextInventoryItem()
{
    if (!g_callouts || !g_callouts->next)
        return InventoryItemRef();
    return g_callouts->next();
}
