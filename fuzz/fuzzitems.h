// What the item fuzz targets share: add-on item definitions, and a world of
// one ship item whose live ship (six ports) carries two add-on items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"

#include "fuzztext.h"

namespace fuzzitems {

using Parameters = std::initializer_list<std::pair<const char*, const char*>>;

inline void SetParameters(ParameterTable& table, Parameters parameters)
{
    for (const auto& [key, value] : parameters)
        table.SetParameter(key, value);
}

// Defines the add-on `addon` and the add-on item `itemName` that carries it
// (its "AddOn" parameter, then `itemParameters`); returns the item's type.
inline uint32_t DefineAddonItem(InventoryItemDefManager& store, AddOnDefManager& addons, const char* addon,
                                Parameters addonParameters, const char* itemName, Parameters itemParameters)
{
    ParameterTable addonTable;
    SetParameters(addonTable, addonParameters);
    addons.AddDef(addon, addonTable);
    ParameterTable item;
    item.SetParameter("AddOn", addon);
    SetParameters(item, itemParameters);
    return store.AddDef(DefinitionInfo{itemName, "addon", "0"}, item, -1);
}

// The ship class "fuzzship" (an engine port and five power cell ports), the
// ship item "fuzz scout" on it and the add-on item "plate item". Fill makes
// the inventory afresh for an input; the inventory call-outs find its items
// by id while it is filled.
class ShipItemWorld {
public:
    static constexpr uint32_t kShipId = 1;
    static constexpr uint32_t kFirstAddonId = 2;

    // `shipItemParameters`: the ship item definition's own, besides its hull.
    explicit ShipItemWorld(Parameters shipItemParameters = {})
    {
        InstallHuffmanContextTables();
        // Links the ship class, whose file registers its maker.
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        fuzztext::Check(linkShip != nullptr, "the ship class is linked");
        gObjectManager = &objects;
        objects.SetClassDefs(&GetDynamicClassMGR());
        ParameterTable hull;
        hull.SetParameter("NumPowerCellPorts", "5");  // ports: engine, five cells
        objects.AddObjectDef(DefinitionInfo{"fuzzship", "StdShipClass", "Ship"}, hull, kNoTypeId);
        store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        store.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        ParameterTable ship;
        ship.SetParameter("ship", "fuzzship");
        SetParameters(ship, shipItemParameters);
        shipType = store.AddDef(DefinitionInfo{"fuzz scout", "ship", "0"}, ship, -1);
        addonType = DefineAddonItem(store, addons, "plate", {{"Type", "7"}}, "plate item", {});
    }
    ShipItemWorld(const ShipItemWorld&) = delete;
    ShipItemWorld& operator=(const ShipItemWorld&) = delete;

    // Item 1 is the ship, with its live ship; items 2 and 3 are add-ons on
    // its ports 2 and 3. Returns the ship item.
    ShipItem* Fill()
    {
        current_ = this;
        SetInventoryCallouts(&kCallouts);
        inventory.clear();
        inventory.push_back(store.CreateItem(shipType));
        for (uint32_t id = kFirstAddonId; id < kFirstAddonId + 2; ++id) {
            inventory.push_back(store.CreateItem(addonType));
            static_cast<GenericInventoryItem*>(inventory.back().Get())->itemid = id;
        }
        auto* ship = static_cast<ShipItem*>(inventory[0].Get());
        ship->itemid = kShipId;
        ship->ConnectAddOn(static_cast<AddonItem*>(inventory[1].Get()), 2);
        ship->ConnectAddOn(static_cast<AddonItem*>(inventory[2].Get()), 3);
        return ship;
    }

    // Empties the inventory and takes the call-outs away.
    void Clear()
    {
        inventory.clear();
        SetInventoryCallouts(nullptr);
    }

    // Every port of the ship holds one of the two add-on items' add-ons or none.
    bool PortsHoldOnlyTheAddons(const ShipItem* ship) const
    {
        if (!ship->m_aop_array)
            return true;
        const AddOn* a = static_cast<AddonItem*>(inventory[1].Get())->m_addon;
        const AddOn* b = static_cast<AddonItem*>(inventory[2].Get())->m_addon;
        for (const ShipPort& port : ship->m_aop_array->ports)
            if (port.addon && port.addon != a && port.addon != b)
                return false;
        return true;
    }

    ObjectManager objects;
    AddOnDefManager addons;
    InventoryItemDefManager store;
    uint32_t shipType = 0;
    uint32_t addonType = 0;
    std::vector<InventoryItemRef> inventory;  // index = itemid - 1

private:
    static InventoryItemRef Find(uint32_t itemid)
    {
        if (itemid == 0 || itemid > current_->inventory.size())
            return InventoryItemRef();
        return current_->inventory[itemid - 1];
    }
    static inline ShipItemWorld* current_ = nullptr;
    static inline const InventoryCallouts kCallouts = {Find, nullptr, nullptr};
};

}  // namespace fuzzitems
