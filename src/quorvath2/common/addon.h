// Ship add-ons: the base of the eight kinds, the value keys through which
// ships, items and the client read and change an add-on, the registry of live
// add-ons through which a redefinition reaches every add-on already built,
// and the energy and ammunition rules the kinds share.
//
// Ownership: an add-on is counted (AddRef / Release; whoever takes the count
// to 0 deletes it). The definition store holds one reference to each
// prototype; an instance from CreateAddOn or Clone starts with one reference
// that belongs to the caller (as a rule the add-on item). Ship ports point at
// the item's instance without a reference. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "nq/utils/gvector.h"
#include "quorvath2/common/defparams.h"

class AddOnDef;
class InventoryItemRef;
class Object;

// The definition parameter "Type".
struct AddOnKind {
    enum : int32_t {
        Laser = 0,
        Missile = 1,
        Power = 2,
        Engine = 3,
        Mine = 4,
        Lightning = 5,
        Trigger = 6,
        Passive = 7,
    };
    static constexpr int32_t kCount = 8;
};

// Keys of AddOn::GetValue and AddOn::SetValue. A set value is read through
// the pointer as the type the key names.
struct AddOnValue {
    enum : int {
        Ammo = 1,              // int
        MaxAmmo = 2,
        AddAmmo = 3,           // int
        Delay = 4,
        Energy = 5,            // float
        EnergyFraction = 6,
        EnergyMaximum = 7,
        EnergyIncrease = 8,    // float
        AddEnergy = 9,         // float
        DrainEnergy = 10,      // float
        Exhaust = 11,          // the pointer is the switch
        EngineSound = 12,      // the pointer is the switch
        Controls = 13,         // ShipControls*
        MaxSpeed = 14,
        SpinConst = 15,
        SpinDamperConst = 16,
        ThrustConst = 17,
        TurboThrustConst = 18,
        TurboMaxSpeed = 19,
        TurboEnergyUsage = 20,
        TurboControl = 21,
        Reset = 22,            // value ignored
        AutoAimThreshhold = 23,  // float
        Velocity = 24,         // float
        Cooldown = 25,         // float
        GridPower = 26,
        GridUsage = 27,
        Active = 28,
    };
};

// Commands of AddOn::Use.
constexpr int kAddOnTriggerDown = 0;
constexpr int kAddOnTriggerReleased = 1;

// The definition key: the identity of the definition's name. Add-ons share
// it, so it outlives a cleared definition and is never reused by a new one.
using AddOnDefKey = std::shared_ptr<const std::string>;

class AddOn {
public:
    using Registry = std::multimap<const std::string*, AddOn*>;

    // The base part from a definition: count 1, the key, "GridPower",
    // "GridUsage" and "Icon"; registers the add-on.
    explicit AddOn(const AddOnDef& def);
    // The base part of Clone: every field but count (1) and item id (0);
    // registers the copy after the add-ons of its definition.
    AddOn(const AddOn& other);
    AddOn& operator=(const AddOn&) = delete;
    virtual ~AddOn();

    virtual AddOn* Clone() = 0;
    // Re-reads "GridPower", "GridUsage" and "Icon". Kinds call it first and
    // then re-read their own parameters.
    virtual void Reload(const AddOnDef& def);
    // command: kAddOnTriggerDown / kAddOnTriggerReleased (some kinds take
    // more). item: the ship's inventory item, empty without one. carrier: the
    // ship or turret seat that carries the add-on.
    virtual void Use(int command, InventoryItemRef& item, Object* carrier) = 0;
    virtual void Update(float seconds) = 0;
    virtual float GetValue(int key) = 0;
    virtual void SetValue(int key, void* value) = 0;

    void AddRef() { ++refcount; }
    // Drops one reference; deletes the add-on when none is left.
    void Release();

    const AddOnDefKey& DefinitionKey() const { return defkey; }
    // The definition name the add-on was built from.
    const char* DefinitionName() const { return defkey ? defkey->c_str() : ""; }
    // The parameters the add-on read last; its texts point into them.
    const DefParams& Params() const { return params; }

    int32_t refcount = 1;
    const char* icon = nullptr;
    int32_t gridpower = 0;
    int32_t gridusage = 0;
    GVector mountposition{0.0f, 0.0f, 0.0f};
    float projectilelife = 0.0f;
    float autoaimthreshold = 0.0f;
    float projectilespeed = 0.0f;
    Quaternion mountorientation{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t itemid = 0;

protected:
    // The parameters of the definition, kept for the kinds' own texts.
    DefParams params;

private:
    void ReadBase(const AddOnDef& def);
    void Register();

    AddOnDefKey defkey;
    Registry::iterator registryEntry;
};

// The live add-on registry: every add-on by definition key, equal keys in
// registration order. Made on first use and never destroyed.
const AddOn::Registry& LiveAddOnRegistry();

// Passive equipment: base parameters only; every value is 0 and every set is
// ignored.
class PassiveAddOn : public AddOn {
public:
    explicit PassiveAddOn(const AddOnDef& def) : AddOn(def) {}
    AddOn* Clone() override { return new PassiveAddOn(*this); }
    void Use(int, InventoryItemRef&, Object*) override {}
    void Update(float) override {}
    float GetValue(int) override { return 0.0f; }
    void SetValue(int, void*) override {}
};

// Draws `amount` energy for an add-on: through the ship's inventory item
// (ITEM_DRAIN_ENERGY) when `item` holds one, else from the carrier (object
// command 18). True when the energy was there and was taken.
bool DrawAddOnEnergy(InventoryItemRef& item, Object* carrier, float amount);
// After a shot took rounds: has the ship item take the add-on's count into
// the add-on item `itemid` (ITEM_SYNC_AMMO). Nothing without an item.
void ReportAddOnAmmo(InventoryItemRef& item, uint32_t itemid);
