// The "InventoryItem" Lua type and the InvManager table: scripts hold
// inventory items, read and change them, and read and add item definitions.
//
// A value holds one counted reference (InventoryItemRef) on its item, or
// nothing (an empty value: made by calling `InventoryItem()` without a
// table, by `Destroy`, or by `Create` with an unknown type). The reference
// keeps the item alive while the value holds it; several values may hold the
// same item. A value whose collector has run (reachable again only through
// another finalizer) is dead: every method on it raises a Lua error instead
// of reading the released object.
//
// Most methods send one numbered item command (InventoryItemIF::Do) and use
// its answer only when the command returns non-zero. The method table is
// one data table (luaitemtable.cpp) walked by Luna's registration loop; rows
// that differ only in their command number share one template method. On an
// empty value a method returns nothing and changes nothing, unless its row
// says otherwise.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/commonlua/luna.h"
#include "quorvath2/common/inventoryitem.h"

class LuaInventoryItem {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaInventoryItem> LuaMethods[];

    // No argument (or nil): empty. A table: the item CreateItem makes of its
    // "itemtype", with "quantity", "itemid", "ownerid", "containerid" and an
    // optional "state" EventBuffer applied; empty for an unknown type. Any
    // other first argument is Lua's type error.
    explicit LuaInventoryItem(lua_State* L);
    // Empty, for values the engine pushes.
    LuaInventoryItem() = default;
    // Releases the reference and marks the value dead.
    ~LuaInventoryItem();
    LuaInventoryItem(const LuaInventoryItem&) = delete;
    LuaInventoryItem& operator=(const LuaInventoryItem&) = delete;

    // Holds `item` (a new reference; empty empties) after releasing the old.
    void Hold(const InventoryItemRef& item);
    // Releases the reference; the value is empty afterwards.
    void Release();
    const InventoryItemRef& Ref() const { return item; }

    // ---- Every item class
    int GetItemType(lua_State* L);
    int GetItemTypeName(lua_State* L);
    int GetClassType(lua_State* L);
    int GetClassSubType(lua_State* L);
    int ID(lua_State* L);
    int SetID(lua_State* L);
    int GetContainer(lua_State* L);
    int SetContainer(lua_State* L);
    int GetQuantity(lua_State* L);
    int IncrementQuantity(lua_State* L);
    int DecrementQuantity(lua_State* L);
    int Stack(lua_State* L);
    int Unstack(lua_State* L);
    int SetState(lua_State* L);
    int GetState(lua_State* L);
    int Create(lua_State* L);
    int Destroy(lua_State* L);
    int GetExtendedDesc(lua_State* L);
    int GetPrice(lua_State* L);
    int GetStorageLocation(lua_State* L);
    int SetStorageLocation(lua_State* L);
    int SetMissionData(lua_State* L);
    int GetVolume(lua_State* L);
    int SetVolume(lua_State* L);
    int GetMass(lua_State* L);
    int SetMass(lua_State* L);
    int GetParameter(lua_State* L);

    // ---- Ship object and definition (ship items)
    int CreateShip(lua_State* L);
    int DestroyShip(lua_State* L);
    int GetShipObjectID(lua_State* L);
    int GetMeshName(lua_State* L);
    int GetGunPortPosition(lua_State* L);
    int GetPortIDByName(lua_State* L);
    template <int Command> int GetShipFloat(lua_State* L);  // ship object float, 0 without ship
    template <int Which> int GetShipDefault(lua_State* L);  // 0 engine, 1 power cell, 2 weapon

    // ---- Ports and connections
    int GetPortType(lua_State* L);
    int GetPortInfo(lua_State* L);
    int GetNumAddonPorts(lua_State* L);
    int GetItemIDAtPort(lua_State* L);
    int GetPortIDOfItem(lua_State* L);
    template <int Command> int ConnectCommand(lua_State* L);          // item [, port]; boolean

    // ---- Weapon groups
    int SetWeaponGroup(lua_State* L);
    int GetWeaponGroup(lua_State* L);
    int GetNumWeaponGroups(lua_State* L);
    template <int Slot> int GetWeaponGroupID(lua_State* L);           // 0 primary .. 2 tertiary

    // ---- Damage, hit points, ammunition and energy
    int GetDamage(lua_State* L);
    int SetDamage(lua_State* L);
    int GiveDamage(lua_State* L);
    int RepReload(lua_State* L);
    int GetEnergy(lua_State* L);
    int GetMaxEnergy(lua_State* L);
    int DrainEnergy(lua_State* L);

    // ---- Weapon properties (ship: of a port's add-on; add-on item: its own)
    template <int Property> int GetWeaponProperty(lua_State* L);

    // ---- Appearance, grid and use
    int GetGridPowerAndUsage(lua_State* L);
    int Use(lua_State* L);
    int IsBeingUsed(lua_State* L);

    // ---- Rows generated from the command tables (N: the item command)
    template <int N> int SendCommand(lua_State* L);       // no argument, no result
    template <int N> int SetIntCommand(lua_State* L);     // 32-bit integer argument
    template <int N> int SetIntWhenGiven(lua_State* L);   // the same, only with an argument
    template <int N> int GetIntAnswered(lua_State* L);    // signed integer when answered
    template <int N> int GetUIntUntested(lua_State* L);   // unsigned integer, out starts at 0
    template <int N> int GetCargoCommand(lua_State* L);   // out starts at -1; 0 or more when answered
    template <int N> int GetTextAnswered(lua_State* L);   // text when answered and not null
    template <int N> int GetTextOrEmpty(lua_State* L);    // text, else the empty text
    template <int N> int GetTextOrNil(lua_State* L);      // text, else nil
    template <int N> int SetTextCommand(lua_State* L);    // true when answered
    template <int N> int SetIntAnswered(lua_State* L);    // true when answered

    // The held item, or null for an empty value; Lua's error for a dead one.
    InventoryItemIF* Held(lua_State* L) const;
    // The held item as the plain item base, or null.
    GenericInventoryItem* HeldGeneric(lua_State* L) const;

private:
    InventoryItemRef item;
    GenericInventoryItem* generic = nullptr;  // item as its base, cached by Hold
    bool dead = false;
};

// Registers the "InventoryItem" type and the table InvManager; leaves the
// table on the stack and returns 1.
int RegisterInvManager(lua_State* L);

// Pushes nil for an empty reference; otherwise a new "InventoryItem" holding
// a new reference to the item (the Lua constructor does not run).
void PushInventoryItem(lua_State* L, const InventoryItemRef& item);

// The "InventoryItem" value at `index`; Lua's type error for anything else.
LuaInventoryItem* CheckLuaInventoryItem(lua_State* L, int index);

// A new reference to the item held by the value at `index`; empty when the
// value is no "InventoryItem" or holds none. Never raises an error.
InventoryItemRef ToInventoryItem(lua_State* L, int index);

// Installs the inventory call-outs that ask the scripts' globals
// "FindInventoryItem", "GetFirstInventoryItem" and "GetNextInventoryItem" on
// the state `state` returns (null: nothing found). Null uninstalls.
void InstallLuaInventoryCallouts(lua_State* (*state)());
