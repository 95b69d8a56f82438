// The ship item: an inventory item of class "ship" that keeps what lasts of a
// ship between flights (damage, which add-on item sits on which port, weapon
// groups, colour, overlay, cargo capacity) and, while the ship is flown, shown
// or measured, owns the ship object built from the object definition its item
// definition names and hangs the live add-ons of its add-on items on the
// ship's ports.
//
// Ownership: the item holds one reference to its ship object (m_ship). The
// ports point at the add-on items' live add-ons without a reference; the
// add-on items and the cargo are separate items found by itemid through the
// inventory call-outs (itemcallouts.h). The ship definition is found by name
// at each use, so clearing the object definitions leaves nothing dangling.
// Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oeobjects/stdship.h"

class AddonItem;
class ObjectDef;

using WeaponGroups = std::vector<std::vector<int32_t>>;

// The ship object commands (Object::Do) the item sends.
enum ShipObjectCommand : int {
    kShipSetControls = 3,    // ShipControls*
    kShipMaxHitPoints = 6,   // uint32_t* out
    kShipHealth = 7,         // ShipHealth** out
    kShipPowerStatus = 17,   // ShipPowerStatus* out
    kShipDrainEnergy = 18,   // float* amount; 1 when taken
    kShipPortList = 20,      // ShipPortList** out
    kShipSetTarget = 23,     // Object* or null
    kShipSetHealth = 58,     // ShipHealth*
    kShipSetColor = 79,      // int32_t*
    kShipSetOverlay = 116,   // int32_t*
};

// What GetShip fills (also the answer to ITEM_GET_SHIP_DATA).
struct ShipData {
    uint32_t primaryGroup;
    uint32_t secondaryGroup;
    uint32_t tertiaryGroup;
    const WeaponGroups* weaponGroups;
    ShipPowerStatus power;  // filled by ship object command 17
};

class ShipItem : public GenericInventoryItem {
public:
    static constexpr int32_t kClassNumber = 1;
    static constexpr uint32_t kGroupCount = 18;
    // Default selections of the primary, secondary and tertiary slots.
    static constexpr uint32_t kDefaultGroups[3] = {0, 6, 12};
    // A state announcing more port entries is refused.
    static constexpr uint32_t kMaxStatePorts = 128;

    ShipItem(uint32_t typeId, const DefParams& params);
    // Copy for Clone: undamaged, default groups selected, ports sized for the
    // ship definition and empty, no ship object.
    ShipItem(const ShipItem& other);
    // Removes the ship object from the world and releases it.
    ~ShipItem() override;

    int DoV(int command, va_list args) override;
    InventoryItemRef Clone() override;
    void ApplyDefinition(const DefParams& params) override;
    // Forgets the live port list and empties its add-on pointers.
    void Detach() override;
    void SetState(EncodeBuffer* buffer) override;
    void GetState(EncodeBuffer* buffer) override;
    int Stack(InventoryItemRef&, uint32_t) override { return 0; }
    InventoryItemRef Unstack(uint32_t) override { return InventoryItemRef(); }

    // The object definition named by "ship", or null.
    ObjectDef* ShipDef() const;
    // Appends ports to groups from "G=name,name|G=name" (old 7-group numbers).
    void ParseWeaponGroups(const char* text);
    // Port index of `name` (byte compare), -1 when none; sizes the entries.
    int32_t GetPortIDByName(const char* name);
    // 1 connected, 0 refused.
    int32_t ConnectAddOn(AddonItem* item, uint32_t port);
    int32_t DisconnectAddOn(InventoryItemIF* item);
    int32_t ConnectPendingAddOn(InventoryItemIF* item);
    // Creates the ship object or re-places the one there is; null without
    // one. The caller adds it to the world.
    Object* CreateShip(const GVector& position, const Quaternion& orientation, const GVector& velocity,
                       const GVector& angularVelocity);
    // Creates the ship at the origin when needed and fills `out`; false (out
    // untouched) when no ship object can be had.
    bool GetShip(ShipData* out);
    void UpdateMass();
    void GetGridPowerAndUsage(int32_t* power, int32_t* usage);
    const char* GetDefaultEngine() const { return ShipDefParameter("EngineObjectType"); }
    const char* GetDefaultWeapon() const { return ShipDefParameter("DefaultWeaponType"); }
    const char* GetDefaultPowerCell() const { return ShipDefParameter("PowerObjectType"); }
    void SetPrimaryWeaponGroupID(uint32_t group) { SelectGroup(0, group); }
    void SetSecondaryWeaponGroupID(uint32_t group) { SelectGroup(1, group); }
    void SetTertiaryWeaponGroupID(uint32_t group) { SelectGroup(2, group); }
    // slot 0 primary, 1 secondary, 2 tertiary; `item` is this item's handle.
    void FireWeaponGroup(int32_t slot, bool down, const InventoryItemRef& item);
    // Clamps the six axes of `controls` in place and flies the ship with it;
    // null flies with all zeros.
    void SetControls(ShipControls* controls, const InventoryItemRef& item);
    float GetEngineValue();
    float GetLaserSpeed(uint32_t port);
    float GetLaserLife(uint32_t port);
    float GetAutoAimThreshhold(uint32_t port);
    void GetGunPortPosition(uint32_t port, GVector* out);

    // Adds the damage vector's sides to the totals (mode -1: repairs the sum
    // of its components instead).
    void GiveDamage(const GVector& damage, int mode);
    // Takes `amount` off the totals, one total at a time.
    void Repair(uint32_t amount);
    // Appends the armour, cargo, weapons, mass, length, volume, engine and
    // long-text lines.
    void GetExtendedDescription(std::string& out);

    // The ship object, or null; no new reference.
    Object* Ship() const { return m_ship; }
    // Hands the six totals to the ship object as its health.
    void PushDamage();

    const char* m_shipdefname = nullptr;  // "ship", kept alive by `params`
    uint32_t m_damage[6] = {0, 0, 0, 0, 0, 0};
    uint32_t m_primarygroup = kDefaultGroups[0];
    uint32_t m_secondarygroup = kDefaultGroups[1];
    uint32_t m_tertiarygroup = kDefaultGroups[2];
    uint32_t* m_aop_ids = nullptr;  // NQRealloc / NQFree
    uint32_t m_num_aop = 0;
    WeaponGroups m_weapongroups;
    int32_t m_cargo = 0;
    int32_t m_length = 0;
    ShipPortList* m_aop_array = nullptr;  // the ship object's, not owned
    Object* m_ship = nullptr;             // one reference
    float m_controlparams = 4.7f;
    uint32_t m_color = 0;
    uint32_t m_overlay = 0;
    uint8_t m_firing[3] = {0, 0, 0};

private:
    void ReadOwnKeys();
    void BuildWeaponGroups();
    const char* ShipDefParameter(const char* key) const;
    // The port list of the ship definition's prototype, or null.
    ShipPortList* PrototypePorts() const;
    // Sizes m_aop_ids for `ports` when it has no entries yet; false (with
    // `message` logged) when the allocation fails.
    bool SizePorts(const ShipPortList& ports, const char* message);
    void ResizePorts(uint32_t count);
    // The port's live add-on, or null; `port` checked against the list.
    AddOn* PortAddOn(uint32_t port) const;
    // Hangs the live add-on of the add-on item `itemid` on port i.
    void MountItemOnPort(uint32_t itemid, uint32_t port);
    void MountOnPort(AddonItem* item, uint32_t port);
    // Has the add-on item behind port i's add-on give its add-on back.
    void ReleasePortAddOn(uint32_t port);
    // Empties every port holding the item's live add-on, then drops it.
    void ReleaseItemAddOn(AddonItem* item);
    void SyncPortsWithDefinition();
    void SelectGroup(int slot, uint32_t group);
    bool GroupCanFire(uint32_t group) const;
    uint32_t& SlotGroup(int slot);
    void UseAddOn(AddOn* addon, int command, const InventoryItemRef& item);
    void ReadStatePorts(EncodeBuffer* buffer, uint32_t count);
    void ReadStateGroups(EncodeBuffer* buffer);
    void ReadStateTail(EncodeBuffer* buffer);
    int DoCommand(int command, va_list args);
    int ShipConnections(uint32_t** out);
    int ConnectToDefaultLocation(InventoryItemIF* target);
    int32_t CargoInUse();
    int MaxHitPoints(int* out);
    int CurrentHitPoints(int* out);
    int Heal();
    // The ship's health record (object command 7), or null.
    ShipHealth* ShipHealthRecord() const;
    bool IsMounted(GenericInventoryItem* item) const;
    // The item as an add-on item (class number 2), or null.
    static AddonItem* AddonItemOf(InventoryItemIF* item);

    bool m_updatingmass = false;  // guards nested ship items against a cycle
};

// Creator of the "ship" class.
InventoryItemRef CreateShipItem(uint32_t typeId, const DefParams& params);
// The old seven-group layout moved to the eighteen groups.
void RenumberWeaponGroups(WeaponGroups& groups);
