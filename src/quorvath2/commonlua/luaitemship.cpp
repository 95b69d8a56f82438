// The "InventoryItem" methods through which scripts equip and fly ships:
// the ship object of a ship item, its ports and connections, weapon groups,
// damage, energy and the add-ons of add-on items.
//
// The ship data record (ITEM_GET_SHIP_DATA) carries the group selections,
// the weapon groups and the ship object's power status, whose port list is
// what port numbers index: the add-on on port 1 is the power cell.
#include <algorithm>

#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaitemargs.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/objectdef.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/shipports.h"

namespace {

// The dynamic_cast gives null both for a null item and for an item that is not a ShipItem, so each
// caller's single null check covers both cases.
ShipItem* AsShip(GenericInventoryItem* item)
{
    return dynamic_cast<ShipItem*>(item);
}

// The ship data, when the item answers for it.
bool GetShipData(InventoryItemIF* item, ShipData* data)
{
    *data = ShipData{};
    // The record is reset before the call, so a missing item or a zero answer leaves default
    // values behind for any caller that reads the record anyway, as GetEnergy does.
    return item && item->Do(ITEM_GET_SHIP_DATA, data) != 0;
}

// The port list of the ship data, or null.
const std::vector<ShipPort>* DataPorts(const ShipData& data)
{
    // Script port numbers index this vector directly, and every caller checks a number against its
    // size before reading an entry.
    return data.power.ports ? &data.power.ports->ports : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ship object and definition

int LuaInventoryItem::CreateShip(lua_State* L)
{
    // The three required arguments are read before the held item is examined, so they are checked
    // even when the item is not a ship.
    const GVector position = *CheckGVector(L, 1);
    const Quaternion orientation = *CheckQuaternion(L, 2);
    const GVector velocity = *CheckGVector(L, 3);
    const int argc = lua_gettop(L);
    // Replicate defaults to true when argument 4 is absent; a nil or missing parent or spin gives
    // no parent and zero spin. For example, CreateShip(p, q, v, false) makes an unreplicated ship
    // with no parent.
    const bool replicate = argc >= 4 ? lua_toboolean(L, 4) != 0 : true;
    Object* parent = argc >= 5 && !lua_isnil(L, 5) ? CheckOEObject(L, 5) : nullptr;
    GVector spin{0.0f, 0.0f, 0.0f};
    if (argc >= 6 && !lua_isnil(L, 6))
        spin = *CheckGVector(L, 6);
    ShipItem* ship = AsShip(HeldGeneric(L));
    if (!ship)
        return 0;
    Object* object = ship->CreateShip(position, orientation, velocity, spin);
    if (!object) {
        LogOrPrintf("LuaInventoryItem: Failed to create ship!\n");
        return 0;
    }
    // An object that is already valid is returned as it is. Only a new object gets an ID, the
    // replicate bit, its parent and then its place in the world, with AddChild always running
    // before AddToWorld.
    if (!object->IsValid()) {
        // Without an engine the object has no world to enter.
        if (!TheObjectEngine)
            return 0;
        TheObjectEngine->AssignID(object->key, nullptr);
        // With replicate false, bit 0x8000 of the object type is cleared before the object enters
        // the world.
        if (!replicate)
            object->type &= ~0x8000u;
        if (parent)
            parent->AddChild(object, position, orientation);
        object->AddToWorld(1);
    }
    // Only the id part of the key is returned here, while GetShipObjectID returns both the node
    // and the id.
    lua_pushinteger(L, ObjectKeyId(object->key));
    return 1;
}

int LuaInventoryItem::DestroyShip(lua_State* L)
{
    ShipItem* ship = AsShip(HeldGeneric(L));
    // There is no result and no change when the item is not a ship or has no ship object.
    if (!ship || !ship->m_ship)
        return 0;
    Object* object = ship->m_ship;
    if (object->IsValid())
        object->RemoveFromWorld();
    // Both of the item's pointers are cleared before Release runs, so the item no longer refers to
    // the object once its reference is dropped.
    ship->m_ship = nullptr;
    ship->m_aop_array = nullptr;
    object->Release();
    return 0;
}

int LuaInventoryItem::GetShipObjectID(lua_State* L)
{
    ShipItem* ship = AsShip(HeldGeneric(L));
    if (!ship || !ship->Ship())
        return 0;
    // There are two results, node then id, taken from the ship object's key; an item with no ship
    // object gives none.
    lua_pushinteger(L, ObjectKeyNode(ship->Ship()->key));
    lua_pushinteger(L, ObjectKeyId(ship->Ship()->key));
    return 2;
}

int LuaInventoryItem::GetMeshName(lua_State* L)
{
    ShipItem* ship = AsShip(HeldGeneric(L));
    ObjectDef* def = ship ? ship->ShipDef() : nullptr;
    if (!def)
        return 0;
    // A definition without a MeshName parameter gives nil, so a ship with a definition always
    // yields exactly one value.
    const char* mesh = def->GetParameter("MeshName");
    if (mesh)
        lua_pushstring(L, mesh);
    else
        lua_pushnil(L);
    return 1;
}

int LuaInventoryItem::GetGunPortPosition(lua_State* L)
{
    ShipItem* ship = AsShip(HeldGeneric(L));
    if (!ship)
        return 0;
    GVector position{0.0f, 0.0f, 0.0f};
    // The position starts at zero, so it stays zero wherever GetGunPortPosition leaves it
    // unwritten.
    ship->GetGunPortPosition(ItemArgUInt32(L, 1), &position);
    PushGVector(L, position);
    return 1;
}

int LuaInventoryItem::GetPortIDByName(lua_State* L)
{
    ShipItem* ship = AsShip(HeldGeneric(L));
    if (!ship)
        return 0;
    // The name is read with lua_tostring, so a number argument is passed on as its text.
    lua_pushinteger(L, ship->GetPortIDByName(lua_tostring(L, 1)));
    return 1;
}

// ---------------------------------------------------------------------------
// Ports and connections

int LuaInventoryItem::GetPortType(lua_State* L)
{
    ShipData data;
    if (!GetShipData(Held(L), &data))
        return 0;
    const std::vector<ShipPort>* ports = DataPorts(data);
    uint32_t port = ItemArgUInt32(L, 1);
    // ItemArgUInt32 wraps negative numbers, so -1 becomes 4294967295 and fails the size check like
    // any other out-of-range port.
    if (!ports || port >= ports->size())
        return 0;
    lua_pushinteger(L, (*ports)[port].type);
    return 1;
}

int LuaInventoryItem::GetPortInfo(lua_State* L)
{
    ShipData data;
    if (!GetShipData(Held(L), &data))
        return 0;
    const std::vector<ShipPort>* ports = DataPorts(data);
    uint32_t index = ItemArgUInt32(L, 1);
    if (!ports || index >= ports->size())
        return 0;
    const ShipPort& port = (*ports)[index];
    // A port without a name gives an empty string rather than nil, so all four fields are always
    // set.
    lua_createtable(L, 0, 4);
    PushGVector(L, port.position);
    lua_setfield(L, -2, "position");
    lua_pushstring(L, port.name ? port.name : "");
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, port.type);
    lua_setfield(L, -2, "type");
    PushQuaternion(L, port.orientation);
    lua_setfield(L, -2, "orientation");
    return 1;
}

namespace {

// The port entries (itemids) of ITEM_GET_SHIP_CONNECTIONS; count 0 and
// null entries when the item has none.
struct Connections {
    uint32_t count = 0;
    uint32_t* entries = nullptr;
};

Connections GetConnections(InventoryItemIF* item)
{
    Connections c;
    if (item) {
        int count = item->Do(ITEM_GET_SHIP_CONNECTIONS, &c.entries);
        // A zero or negative count from Do becomes 0, and callers then treat the item as having no
        // ports.
        c.count = count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    return c;
}

}  // namespace

int LuaInventoryItem::GetNumAddonPorts(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    Connections c = GetConnections(held);
    // An item with no ports yields nil rather than 0.
    if (c.count == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, c.count);
    return 1;
}

int LuaInventoryItem::GetItemIDAtPort(lua_State* L)
{
    Connections c = GetConnections(Held(L));
    uint32_t port = ItemArgUInt32(L, 1);
    // An entry of 0 counts as an empty port and gives no result, the same as an out-of-range port
    // or a missing list.
    if (port >= c.count || !c.entries || c.entries[port] == 0)
        return 0;
    PushItemUInt32(L, c.entries[port]);
    return 1;
}

int LuaInventoryItem::GetPortIDOfItem(lua_State* L)
{
    Connections c = GetConnections(Held(L));
    uint32_t itemid = ItemArgUInt32(L, 1);
    if (!c.entries)
        return 0;
    // The search returns the first port whose entry equals the itemid and gives no result when
    // none matches.
    for (uint32_t port = 0; port < c.count; ++port) {
        if (c.entries[port] == itemid) {
            lua_pushinteger(L, port);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Weapon groups

int LuaInventoryItem::SetWeaponGroup(lua_State* L)
{
    ShipData data;
    uint32_t group = ItemArgUInt32(L, 1);
    // A missing record, no groups or a group past the end gives false; for example, -1 wraps to a
    // huge index and fails this check.
    if (!GetShipData(Held(L), &data) || !data.weaponGroups || group >= data.weaponGroups->size()) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The record points at the item's own groups.
    std::vector<int32_t>& ports = const_cast<WeaponGroups*>(data.weaponGroups)->at(group);
    // The group is cleared before anything else, so a count of 0, or a non-table argument 3,
    // empties the group and still returns true.
    ports.clear();
    const std::vector<ShipPort>* list = DataPorts(data);
    const int32_t count = ItemArgInt32(L, 2);
    const bool table = lua_istable(L, 3);
    // Only entries 1 through count are read, and count comes from argument 2 rather than from the
    // table's length.
    for (int32_t i = 1; table && i <= count; ++i) {
        lua_rawgeti(L, 3, i);
        int32_t p = ItemArgInt32(L, -1);
        lua_pop(L, 1);
        // Ports 0 and 1, and ports outside the list, are skipped, and of the rest only ports of
        // type 0 or 1 are kept. For example, with 4 ports, {1, 2, 7} can keep only port 2.
        if (p == 0 || p == 1 || !list || static_cast<uint32_t>(p) >= list->size())
            continue;
        int32_t type = (*list)[static_cast<uint32_t>(p)].type;
        if (type == 0 || type == 1)
            ports.push_back(p);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int LuaInventoryItem::GetWeaponGroup(lua_State* L)
{
    ShipData data;
    uint32_t group = ItemArgUInt32(L, 1);
    // The table is created before any check, so a failed lookup still returns an empty table.
    lua_newtable(L);
    if (!GetShipData(Held(L), &data) || !data.weaponGroups || group >= data.weaponGroups->size())
        return 1;
    // The result is a set keyed by port number: the group {2, 5} becomes {[2]=true, [5]=true}.
    for (int32_t port : (*data.weaponGroups)[group]) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, -2, port);
    }
    return 1;
}

int LuaInventoryItem::GetNumWeaponGroups(lua_State* L)
{
    ShipData data;
    if (!GetShipData(Held(L), &data))
        return 0;
    // A record with no groups reads 0, while a failed record lookup gives no result.
    lua_pushinteger(L, data.weaponGroups ? static_cast<lua_Integer>(data.weaponGroups->size()) : 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Damage, hit points, ammunition and energy

int LuaInventoryItem::GetDamage(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    uint32_t totals[6] = {0, 0, 0, 0, 0, 0};
    // Six totals are pushed in order, followed by their sum as the seventh result.
    if (!held || !held->Do(ITEM_GET_DAMAGE, totals))
        return 0;
    uint64_t sum = 0;
    for (uint32_t total : totals) {
        PushItemUInt32(L, total);
        sum += total;
    }
    // The sum is added in 64 bits and capped, so six totals of 1e9 give 4294967295 instead of a
    // wrapped value.
    PushItemUInt32(L, static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX)));
    return 7;
}

int LuaInventoryItem::SetDamage(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    const int argc = lua_gettop(L);
    if (!held || argc < 1)
        return 0;
    // Only the last argument is used, whatever the argument count is.
    uint32_t total = ItemArgUInt32(L, argc);
    uint32_t totals[6];
    // The total is split evenly over six slots with the remainder added to the first: 20 gives 5,
    // 3, 3, 3, 3, 3, which sums back to 20.
    std::fill(totals, totals + 6, total / 6);
    totals[0] += total % 6;
    held->Do(ITEM_SET_DAMAGE, totals);
    return 0;
}

int LuaInventoryItem::GiveDamage(lua_State* L)
{
    GVector damage = *CheckGVector(L, 1);
    int amount = ItemArgInt32(L, 2);
    if (InventoryItemIF* held = Held(L))
        held->Do(ITEM_GIVE_DAMAGE, &damage, amount);
    return 0;
}

int LuaInventoryItem::RepReload(lua_State* L)
{
    InventoryItemIF* held = Held(L);
    if (!held || lua_gettop(L) < 1)
        return 0;
    int out = 0;
    // A missing argument gives no call and no result; a zero answer gives nil, and a nonzero
    // answer gives the value the command wrote into out.
    if (held->Do(ITEM_REP_RELOAD, static_cast<int>(ItemArgInt32(L, 1)), &out))
        lua_pushinteger(L, out);
    else
        lua_pushnil(L);
    return 1;
}

int LuaInventoryItem::GetEnergy(lua_State* L)
{
    ShipData data;
    if (!GetShipData(Held(L), &data))
        data.power = ShipPowerStatus{};
    lua_pushnumber(L, data.power.energy);
    lua_pushnumber(L, data.power.energyFraction);
    lua_pushnumber(L, data.power.bestRecharge);
    lua_pushnumber(L, data.power.bestMaximum);
    return 4;
}

int LuaInventoryItem::GetMaxEnergy(lua_State* L)
{
    ShipData data;
    float maximum = 0.0f;
    if (GetShipData(Held(L), &data)) {
        const std::vector<ShipPort>* ports = DataPorts(data);
        // The maximum is the EnergyMaximum value of the add-on on port 1, the power cell. It stays
        // 0 when there is no port 1 or nothing is connected there.
        if (ports && ports->size() > 1 && (*ports)[1].addon)
            maximum = (*ports)[1].addon->GetValue(AddOnValue::EnergyMaximum);
    }
    lua_pushnumber(L, maximum);
    return 1;
}

int LuaInventoryItem::DrainEnergy(lua_State* L)
{
    if (InventoryItemIF* held = Held(L))
        held->Do(ITEM_DRAIN_ENERGY, static_cast<double>(static_cast<float>(lua_tonumber(L, 1))));
    return 0;
}

// ---------------------------------------------------------------------------
// Appearance, grid and use

int LuaInventoryItem::GetGridPowerAndUsage(lua_State* L)
{
    GenericInventoryItem* item = HeldGeneric(L);
    InventoryItemIF* held = Held(L);
    if (!held)
        return 0;
    int32_t power = 0;
    int32_t usage = 0;
    // A ship item computes power and usage itself, an add-on item answers two item commands, and
    // any other held item reports 0 and 0.
    if (ShipItem* ship = AsShip(item)) {
        ship->GetGridPowerAndUsage(&power, &usage);
    } else if (dynamic_cast<AddonItem*>(item)) {
        int value = 0;
        held->Do(ITEM_GET_GRID_POWER, &value);
        power = value;
        // The value is reset between the two commands, so a command that writes nothing reports 0
        // rather than the previous answer.
        value = 0;
        held->Do(ITEM_GET_GRID_USAGE, &value);
        usage = value;
    }
    lua_pushinteger(L, power);
    lua_pushinteger(L, usage);
    return 2;
}

int LuaInventoryItem::Use(lua_State* L)
{
    int command = ItemArgInt32(L, 1);
    LuaInventoryItem* shipValue = CheckLuaInventoryItem(L, 2);
    auto* addonItem = dynamic_cast<AddonItem*>(HeldGeneric(L));
    InventoryItemRef keep = item;
    // The ship item is held for the call: the add-on may reach scripts.
    InventoryItemRef shipRef = shipValue->Held(L) ? shipValue->Ref() : InventoryItemRef();
    // There is nothing to do unless this item is an add-on item with an add-on and argument 2
    // holds an item.
    if (!addonItem || !shipRef || !addonItem->m_addon)
        return 0;
    auto* ship = dynamic_cast<ShipItem*>(shipRef.Get());
    AddOn* addon = addonItem->m_addon;
    // The add-on's reference is raised around Use, so it stays alive through the call even if its
    // item lets it go.
    addon->AddRef();
    addon->Use(command, shipRef, ship ? ship->Ship() : nullptr);
    addon->Release();
    return 0;
}

int LuaInventoryItem::IsBeingUsed(lua_State* L)
{
    auto* addonItem = dynamic_cast<AddonItem*>(HeldGeneric(L));
    // The result is false for a non-add-on item or a missing add-on, and true only when the Active
    // value is above 0.
    bool active = addonItem && addonItem->m_addon && addonItem->m_addon->GetValue(AddOnValue::Active) > 0.0f;
    lua_pushboolean(L, active ? 1 : 0);
    return 1;
}
