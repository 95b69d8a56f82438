// Set-up of the ship-item tests: an object engine, an object manager with a
// recording stand-in ship class, the item store with the "ship" and "addon"
// classes, an add-on definition store and a stand-in inventory.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../oeobjects/objtest_engine.h"
#include "itemfixture.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectmanager.h"

// A ship object that answers the ship commands the item uses and records
// what it was sent.
class FakeShip : public Object {
public:
    struct PortSpec {
        const char* name;
        int32_t type;
        GVector position;
    };
    explicit FakeShip(const std::vector<PortSpec>& specs);
    FakeShip(const FakeShip& other);
    Object* Clone() override { return new FakeShip(*this); }
    long Do(int command, ...) override;

    ShipPortList ports;
    ShipHealth health{};
    ShipControls controls{};
    uint32_t maxHitPoints = 1000;
    float energy = 50.0f;
    Object* target = reinterpret_cast<Object*>(1);  // "never set"
    int32_t color = -1;
    int32_t overlay = -1;
    int controlsReceived = 0;
    int healthReceived = 0;
};

// The definition of FakeShip objects: their ports come from the given list.
class FakeShipDef : public ObjectDef {
public:
    explicit FakeShipDef(std::vector<FakeShip::PortSpec> specs) : specs(std::move(specs)) {}
    void BuildPrototype() override;
    std::vector<FakeShip::PortSpec> specs;
    bool fail = false;  // no prototype can be built
};

// An add-on that records its Use commands and answers set values.
class RecordingAddOn : public AddOn {
public:
    explicit RecordingAddOn(const AddOnDef& def) : AddOn(def) {}
    AddOn* Clone() override { return new RecordingAddOn(*this); }
    void Use(int command, InventoryItemRef& item, Object* carrier) override
    {
        uses.push_back(command);
        lastItemCount = item.Count();
        lastCarrier = carrier;
    }
    void Update(float) override {}
    float GetValue(int key) override
    {
        switch (key) {
        case AddOnValue::SpinConst: return spin;
        case AddOnValue::GridPower: return 7.9f;
        case AddOnValue::GridUsage: return 2.6f;
        default: return 0.0f;
        }
    }
    void SetValue(int key, void*) override { sets.push_back(key); }

    std::vector<int> uses;
    std::vector<int> sets;
    int lastItemCount = 0;
    Object* lastCarrier = nullptr;
    float spin = 0.0f;
};

class ShipItemFixture : public ItemFixture {
protected:
    ShipItemFixture();
    ~ShipItemFixture() override;

    // Adds a "ship" item definition over the "testship" object definition
    // (plus `pairs`); returns its type id.
    uint32_t DefineShip(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs);
    // A new ship item (itemid given, in the inventory).
    ShipItem* MakeShip(uint32_t typeId, uint32_t id, InventoryItemRef& ref);
    // A new add-on item in the inventory carrying a RecordingAddOn.
    AddonItem* MakeAddon(uint32_t id, InventoryItemRef& ref);
    static RecordingAddOn* Recorder(AddonItem* item) { return static_cast<RecordingAddOn*>(item->m_addon); }
    static FakeShip* Fake(ShipItem* item) { return static_cast<FakeShip*>(item->Ship()); }
    // Puts the item's ship in the world.
    void Launch(ShipItem* item);

    ObjTestEngine world;
    ObjectManager objects;
    AddOnDefManager addons;
    AddOnDef recordingDef;
    FakeShipDef* shipDef = nullptr;
    uint32_t addonType = 0;
    uint16_t nextObjectId = 1;
};
