// Fuzz target for the ship item's network state, which comes from the
// server. The item has a live ship (six ports) whose ports carry the add-ons
// of two add-on items in the inventory, so changed port entries reach the
// ship.
//
//   input: [state bytes ...]
//
// After SetState: the port entries keep their number, every port's add-on is
// one of the two items' live add-ons or none, and the state the item then
// writes reads back into a fresh item as the same damage, entries, groups,
// colour and overlay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

constexpr uint32_t kShipId = 1;
constexpr uint32_t kFirstAddonId = 2;

// Aborts with the line of the broken invariant.
void CheckAt(bool condition, int line)
{
    if (condition)
        return;
    fprintf(stderr, "shipitem_fuzz: invariant of line %d broken\n", line);
    abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

struct World {
    World()
    {
        InstallHuffmanContextTables();
        // Links the ship class, whose file registers its maker.
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        Check(linkShip != nullptr);
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull;
        hull.SetParameter("NumPowerCellPorts", "5");  // ports: engine, five cells
        objects.AddObjectDef(DefinitionInfo{"fuzzship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        store.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        ParameterTable addon;
        addon.SetParameter("Type", "7");
        addons.AddDef("plate", addon);
        ParameterTable ship;
        ship.SetParameter("ship", "fuzzship");
        shipType = store.AddDef(DefinitionInfo{"fuzz scout", "ship", "0"}, ship, -1);
        ParameterTable item;
        item.SetParameter("AddOn", "plate");
        addonType = store.AddDef(DefinitionInfo{"plate item", "addon", "0"}, item, -1);
    }
    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager store;
    uint32_t shipType = 0;
    uint32_t addonType = 0;
    std::vector<InventoryItemRef> inventory;  // index = itemid - 1
};
World* g_world = nullptr;

InventoryItemRef Find(uint32_t itemid)
{
    if (itemid == 0 || itemid > g_world->inventory.size())
        return InventoryItemRef();
    return g_world->inventory[itemid - 1];
}
const InventoryCallouts kCallouts = {Find, nullptr, nullptr};

void CheckSame(ShipItem* a, ShipItem* b)
{
    for (int i = 0; i < 6; ++i)
        Check(a->m_damage[i] == b->m_damage[i]);
    Check(a->m_num_aop == b->m_num_aop);
    for (uint32_t i = 0; i < a->m_num_aop; ++i)
        Check(a->m_aop_ids[i] == b->m_aop_ids[i]);
    Check(a->m_color == b->m_color && a->m_overlay == b->m_overlay);
    Check(a->m_weapongroups == b->m_weapongroups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = g_world = new World();
    SetInventoryCallouts(&kCallouts);
    world->inventory.clear();
    world->inventory.push_back(world->store.CreateItem(world->shipType));
    for (uint32_t id = kFirstAddonId; id < kFirstAddonId + 2; ++id) {
        world->inventory.push_back(world->store.CreateItem(world->addonType));
        static_cast<GenericInventoryItem*>(world->inventory.back().Get())->itemid = id;
    }
    auto* ship = static_cast<ShipItem*>(world->inventory[0].Get());
    ship->itemid = kShipId;
    ship->ConnectAddOn(static_cast<AddonItem*>(world->inventory[1].Get()), 2);
    ship->ConnectAddOn(static_cast<AddonItem*>(world->inventory[2].Get()), 3);
    Check(ship->Ship() != nullptr && ship->m_aop_array != nullptr);
    const uint32_t ports = ship->m_num_aop;

    std::vector<uint8_t> bytes(data, data + size);
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    ship->SetState(&in);
    Check(ship->m_num_aop == ports);
    for (const ShipPort& port : ship->m_aop_array->ports) {
        AddOn* a = static_cast<AddonItem*>(world->inventory[1].Get())->m_addon;
        AddOn* b = static_cast<AddonItem*>(world->inventory[2].Get())->m_addon;
        Check(!port.addon || port.addon == a || port.addon == b);
    }

    EventBuf out;
    ship->GetState(&out);
    out.EndWrite();
    out.BeginRead();
    InventoryItemRef copyRef = world->store.CreateItem(world->shipType);
    auto* copy = static_cast<ShipItem*>(copyRef.Get());
    copy->SetState(&out);
    CheckSame(ship, copy);

    copyRef.Reset();
    world->inventory.clear();
    SetInventoryCallouts(nullptr);
    return 0;
}
