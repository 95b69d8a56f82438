/*
 * Builds the world the ship-item tests run in: the global object manager gets a "testship"
 * definition with nine ports, the item store gets the "ship" and "addon" classes plus one add-on
 * item definition, and the destructor undoes this in reverse. FakeShip answers Do commands by
 * their number, storing what it is sent in public fields or handing out pointers to its own state
 * so tests can inspect both. FakeShipDef builds its prototype lazily, once, from its port list.
 * MakeShip and MakeAddon create items from the store and add them to the inventory, and Launch
 * needs a ship item whose ship object exists.
 */
#include "shipitemfixture.h"

#include <cstdarg>

namespace {

// Ports of the stand-in ship: engine, power cell, two small guns, a large
// gun, a turret mount and another small gun.
const std::vector<FakeShip::PortSpec> kPorts = {
    {"Engine", kPortEngine, {0, 0, 0}},      {"PowerCell", kPortPowerCell, {0, 0, 0}},
    {"gunA", kPortSmallWeapon, {0, 0, 2}},   {"gunB", kPortSmallWeapon, {1, 0, 0}},
    {"heavy", kPortLargeWeapon, {0, 1, 0}},  {"gunC", kPortSmallWeapon, {0, 0, 5}},
    {"turret", kPortTurret, {0, 2, 0}},      {"gunD", kPortSmallWeapon, {0, 0, 1}},
    {"gunE", kPortSmallWeapon, {0, 0, 1}},
};

}  // namespace

FakeShip::FakeShip(const std::vector<PortSpec>& specs)
{
    // Each spec becomes a port at its position with the identity rotation (0, 0, 0, 1) and a null
    // pointer field.
    for (const PortSpec& spec : specs)
        ports.ports.push_back(ShipPort{spec.name, spec.position, Quaternion{0, 0, 0, 1}, nullptr, spec.type});
}

// Only the ports, health, hit points and energy are copied; controls, target, colour, overlay and
// both counters start from their defaults in a clone.
FakeShip::FakeShip(const FakeShip& other)
    : Object(other), health(other.health), maxHitPoints(other.maxHitPoints), energy(other.energy)
{
    ports.ports = other.ports.ports;
}

long FakeShip::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    // Every command reads exactly one argument, as a void pointer, before the switch, whether or
    // not the case uses it.
    void* arg = va_arg(args, void*);
    va_end(args);
    switch (command) {
    case 3: controls = *static_cast<ShipControls*>(arg); ++controlsReceived; return 1;
    case 6: *static_cast<uint32_t*>(arg) = maxHitPoints; return 1;
    case 7: *static_cast<ShipHealth**>(arg) = &health; return 1;
    case 17: {
        auto* status = static_cast<ShipPowerStatus*>(arg);
        *status = ShipPowerStatus{&ports, energy, energy / 100.0f, 2.0f, 100.0f};
        return 1;
    }
    case 18: {
        float amount = *static_cast<float*>(arg);
        // A request above the remaining energy fails with 0 and leaves it untouched: 60 from 50
        // fails, while 20 from 50 leaves 30.
        if (amount > energy)
            return 0;
        energy -= amount;
        return 1;
    }
    case 20: *static_cast<ShipPortList**>(arg) = &ports; return 1;
    case 23: target = static_cast<Object*>(arg); return 1;
    case 58: health = *static_cast<ShipHealth*>(arg); ++healthReceived; return 1;
    case 79: color = *static_cast<int32_t*>(arg); return 1;
    case 116: overlay = *static_cast<int32_t*>(arg); return 1;
    // Unlisted commands return 0, which callers see as unanswered.
    default: return 0;
    }
}

void FakeShipDef::BuildPrototype()
{
    // The prototype is built at most once; with `fail` set it stays null.
    if (prototype || fail)
        return;
    prototype = new FakeShip(specs);
    // The reference taken here keeps the prototype alive while the definition holds it.
    prototype->AddRef();
}

ShipItemFixture::ShipItemFixture()
{
    // Reset to null in the destructor.
    gObjectManager = &objects;
    shipDef = new FakeShipDef(kPorts);
    shipDef->params.SetParameter("Mass", "10");
    // Only "testship" names an engine object type, so only ships over it can show engine lines.
    shipDef->params.SetParameter("EngineObjectType", "Engine02");
    objects.RegisterDef("testship", shipDef, kNoTypeId);
    store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
    store.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
    // The name matches the "AddOn" parameter of the add-on item defined below.
    recordingDef.name = std::make_shared<const std::string>("recorder");
    // "Volume" 3 is the per-unit volume the cargo test multiplies by quantity.
    addonType = Define("gun item", "addon", "0", {{"AddOn", "recorder"}, {"Mass", "1.5"}, {"Volume", "3"}});
}

ShipItemFixture::~ShipItemFixture()
{
    // The inventory is emptied first, so items are dropped before the definitions and objects they
    // were made from are cleared.
    inventory.items.clear();
    store.ClearDefs();
    objects.Clear();
    gObjectManager = nullptr;
}

uint32_t ShipItemFixture::DefineShip(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    ParameterTable table;
    // "ship" is set before `pairs`, so a pair with that key replaces it.
    table.SetParameter("ship", "testship");
    FillTable(table, pairs);
    return store.AddDef(DefinitionInfo{name, "ship", "0"}, table, -1);
}

ShipItem* ShipItemFixture::MakeShip(uint32_t typeId, uint32_t id, InventoryItemRef& ref)
{
    ref = store.CreateItem(typeId);
    auto* ship = dynamic_cast<ShipItem*>(ref.Get());
    EXPECT_NE(ship, nullptr);
    // Id 0 keeps the ship out of the inventory; a failed cast adds nothing.
    if (ship && id)
        inventory.Add(ref, id);
    return ship;
}

AddonItem* ShipItemFixture::MakeAddon(uint32_t id, InventoryItemRef& ref)
{
    ref = store.CreateItem(addonType);
    auto* item = dynamic_cast<AddonItem*>(ref.Get());
    EXPECT_NE(item, nullptr);
    inventory.Add(ref, id);
    // The item's add-on is replaced by a RecordingAddOn so tests can read its recorded calls
    // through Recorder.
    item->m_addon = new RecordingAddOn(recordingDef);
    item->m_addon->itemid = id;
    return item;
}

void ShipItemFixture::Launch(ShipItem* item)
{
    Object* ship = item->Ship();
    ASSERT_NE(ship, nullptr);
    // The counter gives each launched ship a fresh object id on the engine's own node.
    ship->key = MakeObjectKey(nextObjectId++, ObjTestEngine::kOwnNode);
    ship->AddToWorld(0);
    ASSERT_TRUE(ship->IsValid());
}
