// The ship item: definition keys, weapon groups, ports and connections, the
// ship object, mass, firing, controls and the network state.
#include <cmath>

#include "nq/encode/encbuf.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "shipitemfixture.h"

namespace {

using Groups = std::vector<std::vector<int32_t>>;

// The layout a scout gets without a DefaultWeaponGroups key: 18 groups, with single ports 2 to 8
// placed in groups 0, 1, 6, 7, 8, 12 and 13, the slots that a seven-group layout is renumbered
// into.
Groups DefaultGroups()
{
    Groups g(18);
    g[0] = {2};
    g[1] = {3};
    g[6] = {4};
    g[7] = {5};
    g[8] = {6};
    g[12] = {7};
    g[13] = {8};
    return g;
}

class ShipItemTest : public ShipItemFixture {
protected:
    // Every test starts from the "scout" definition with 40 units of cargo; shipType is reused by
    // the helpers below.
    ShipItemTest() { shipType = DefineShip("scout", {{"Cargo", "40"}}); }

    // Writes the item's state and reads it into `into`.
    static void CopyState(ShipItem* from, ShipItem* into)
    {
        EventBuf buffer;
        // The buffer is written, closed, then switched to reading; SetState reads from the start
        // of what GetState wrote.
        buffer.BeginWrite();
        from->GetState(&buffer);
        buffer.EndWrite();
        buffer.BeginRead();
        into->SetState(&buffer);
    }

    // A ship item (itemid 10) with its ship object and the add-on items 20
    // and 21 (and 22 when `three`) in the inventory.
    ShipItem* FlownShip(InventoryItemRef& ref, std::vector<InventoryItemRef>& addons, bool three = false)
    {
        ShipItem* item = MakeShip(shipType, 10, ref);
        // Passing null only asks the item to build its ship object; itemid 10 puts the item where
        // the add-ons' container notices reach it.
        EXPECT_TRUE(item->GetShip(nullptr));
        addons.resize(three ? 3 : 2);
        for (size_t i = 0; i < addons.size(); ++i)
            MakeAddon(static_cast<uint32_t>(20 + i), addons[i]);
        return item;
    }
    static AddonItem* Addon(const InventoryItemRef& ref) { return static_cast<AddonItem*>(ref.Get()); }
    // Reads into `into` the state of a sender with `count` port entries set
    // as given (port, itemid).
    void SendPorts(ShipItem* into, std::initializer_list<std::pair<uint32_t, uint32_t>> entries, uint32_t count = 9)
    {
        InventoryItemRef senderRef;
        ShipItem* sender = MakeShip(shipType, 0, senderRef);
        ASSERT_EQ(sender->GetPortIDByName("gunA"), 2);
        for (const auto& [port, id] : entries)
            sender->m_aop_ids[port] = id;
        // The count is cut after the ids are set, so entries beyond it are simply not sent; it
        // goes back to the prototype's 9 ports before the sender is dropped.
        sender->m_num_aop = count;
        CopyState(sender, into);
        sender->m_num_aop = 9;
    }

    uint32_t shipType = 0;
};

// ---------------------------------------------------------------------------
// Definition keys and weapon groups

TEST_F(ShipItemTest, DefinitionKeysFollowTheReadingRules)
{
    // One definition key per case, with the values expected on the item: 4.7 is the control
    // default, Length rounds to the nearest integer (12.5 to 13, 12.4 to 12), and text that is not
    // a number leaves the default.
    struct Case {
        const char* key;
        const char* value;
        float controlParams;
        int32_t length;
        int32_t cargo;
    } cases[] = {
        {"Other", "1", 4.7f, 0, 0},          {"Length", "12.5", 4.7f, 13, 0}, {"Length", "12.4", 4.7f, 12, 0},
        {"Cargo", "x", 4.7f, 0, 0},          {"Cargo", "250", 4.7f, 0, 250}, {"ControlParams", "2.5", 2.5f, 0, 0},
        {"ControlParams", "fast", 4.7f, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case makes DefineShip add a separate definition instead of reusing
        // the previous one.
        uint32_t type = DefineShip(("keys" + std::to_string(n++)).c_str(), {{c.key, c.value}});
        InventoryItemRef ref;
        ShipItem* item = MakeShip(type, 0, ref);
        EXPECT_FLOAT_EQ(item->m_controlparams, c.controlParams) << c.key << "=" << c.value;
        EXPECT_EQ(item->m_length, c.length) << c.key << "=" << c.value;
        EXPECT_EQ(item->m_cargo, c.cargo) << c.key << "=" << c.value;
    }
}

TEST_F(ShipItemTest, DefaultWeaponGroupsComeFromTheOldLayout)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 0, ref);
    EXPECT_EQ(item->m_weapongroups, DefaultGroups());
    EXPECT_EQ(item->m_primarygroup, 0u);
    EXPECT_EQ(item->m_secondarygroup, 6u);
    EXPECT_EQ(item->m_tertiarygroup, 12u);
}

TEST_F(ShipItemTest, NamedWeaponGroupsResolvePortNamesForEveryItem)
{
    // Group numbers in the text use the seven-group numbering (2 lands in slot 6). Unknown port
    // names ("nosuch", "gun A"), the out-of-range group 40 and the empty group 3 are dropped, so
    // only groups 0 and 6 end up filled.
    const char* text = "0=gunA,gunB|2=gunC,nosuch|1=gun A|40=gunA|3=";
    uint32_t type = DefineShip("named", {{"DefaultWeaponGroups", text}});
    InventoryItemRef first;
    InventoryItemRef second;
    ShipItem* a = MakeShip(type, 0, first);
    ShipItem* b = MakeShip(type, 0, second);
    Groups expected(18);
    expected[0] = {2, 3};
    expected[6] = {5};
    EXPECT_EQ(a->m_weapongroups, expected);
    EXPECT_EQ(b->m_weapongroups, expected);
    // The definition keeps the text as written; only the items hold the resolved port ids.
    EXPECT_STREQ(store.GetParameter(type, "DefaultWeaponGroups"), text);
    // Resolving names sized the entries from the definition's prototype.
    EXPECT_EQ(a->m_num_aop, 9u);
}

TEST_F(ShipItemTest, ACloneIsUndamagedWithDefaultSelectionsEmptyPortsAndNoShip)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    item->m_damage[0] = 40;
    item->m_weapongroups[3] = {4};
    // Selections set through Do are stored as given, so the clone's reset to 0, 6 and 12 below is
    // what is being tested.
    item->Do(ITEM_SET_PRIMARY_WEAPON_GROUP, 1);
    item->Do(ITEM_SET_SECONDARY_WEAPON_GROUP, 7);
    item->Do(ITEM_SET_TERTIARY_WEAPON_GROUP, 13);
    item->m_color = 3;
    InventoryItemRef gunRef;
    AddonItem* gun = MakeAddon(20, gunRef);
    ASSERT_EQ(item->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 2), 1);
    ASSERT_NE(item->Ship(), nullptr);

    InventoryItemRef copyRef = item->Clone();
    auto* copy = dynamic_cast<ShipItem*>(copyRef.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_damage[0], 0u);
    EXPECT_EQ(copy->m_weapongroups, item->m_weapongroups);
    EXPECT_EQ(copy->m_primarygroup, 0u);
    EXPECT_EQ(copy->m_secondarygroup, 6u);
    EXPECT_EQ(copy->m_tertiarygroup, 12u);
    EXPECT_EQ(copy->m_color, 3u);
    EXPECT_EQ(copy->Ship(), nullptr);
    ASSERT_EQ(copy->m_num_aop, 9u);
    for (uint32_t i = 0; i < copy->m_num_aop; ++i)
        EXPECT_EQ(copy->m_aop_ids[i], 0u);
    // A clone does not stack with its source, and a ship item refuses to split.
    EXPECT_EQ(copy->Stack(ref, 1), 0);
    EXPECT_FALSE(item->Unstack(1));
}

// ---------------------------------------------------------------------------
// Ports and connections

TEST_F(ShipItemTest, ConnectingWithoutAShipOnlyRecordsTheItem)
{
    // Not in the inventory: the add-on's notice does not reach it, so no
    // ship object is made for weighing.
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 0, ref);
    // The id is set after MakeShip registered the item under 0, so the inventory never finds it
    // under 10.
    item->itemid = 10;
    ASSERT_EQ(item->GetPortIDByName("gunA"), 2);
    EXPECT_EQ(item->GetPortIDByName("GUNA"), -1);
    InventoryItemRef gunRef;
    AddonItem* gun = MakeAddon(20, gunRef);
    ASSERT_EQ(item->ConnectAddOn(gun, 2), 1);
    // Without a ship object nothing moves the add-on: both ports record it, while port 9 is past
    // the 9 ports (0 to 8) and is refused.
    ASSERT_EQ(item->ConnectAddOn(gun, 5), 1);
    EXPECT_EQ(item->ConnectAddOn(gun, 9), 0);
    EXPECT_EQ(item->m_aop_ids[2], 20u);
    EXPECT_EQ(item->m_aop_ids[5], 20u);
    EXPECT_EQ(gun->containerid, 10u);
    EXPECT_EQ(item->Ship(), nullptr);
}

TEST_F(ShipItemTest, ConnectingOnALiveShipMovesTheItemBetweenPorts)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ASSERT_TRUE(item->GetShip(nullptr));
    InventoryItemRef gunRef;
    AddonItem* gun = MakeAddon(20, gunRef);
    ASSERT_EQ(item->ConnectAddOn(gun, 2), 1);
    std::vector<ShipPort>& ports = Fake(item)->ports.ports;
    EXPECT_EQ(ports[2].addon, gun->m_addon);
    // With a live ship, moving to port 5 clears both the recorded id and the ship's port 2; the
    // fixture mounts port 5 at z = 5.
    ASSERT_EQ(item->ConnectAddOn(gun, 5), 1);
    EXPECT_EQ(item->m_aop_ids[2], 0u);
    EXPECT_EQ(ports[2].addon, nullptr);
    EXPECT_EQ(item->m_aop_ids[5], 20u);
    EXPECT_EQ(ports[5].addon, gun->m_addon);
    EXPECT_FLOAT_EQ(gun->m_addon->mountposition.z, 5.0f);

    // A second item on port 5 puts the first one out of the ship.
    InventoryItemRef otherRef;
    AddonItem* other = MakeAddon(21, otherRef);
    // Taking an occupied port drops the previous add-on item out of the ship, so its containerid
    // falls back to 0.
    ASSERT_EQ(item->ConnectAddOn(other, 5), 1);
    EXPECT_EQ(gun->containerid, 0u);
    EXPECT_EQ(ports[5].addon, other->m_addon);

    EXPECT_EQ(item->Do(ITEM_DISCONNECT, static_cast<InventoryItemIF*>(other)), 1);
    EXPECT_EQ(item->m_aop_ids[5], 0u);
    EXPECT_EQ(ports[5].addon, nullptr);
    EXPECT_EQ(other->m_addon, nullptr);  // given back
    // An item that is not connected, here the ship item itself, cannot be disconnected.
    EXPECT_EQ(item->Do(ITEM_DISCONNECT, static_cast<InventoryItemIF*>(item)), 0);
}

TEST_F(ShipItemTest, ANewShipCarriesTheRecordedItemsColourOverlayAndDamage)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 0, ref);
    item->itemid = 10;
    InventoryItemRef gunRef;
    AddonItem* gun = MakeAddon(20, gunRef);
    ASSERT_EQ(item->GetPortIDByName("gunC"), 5);
    ASSERT_EQ(item->ConnectAddOn(gun, 5), 1);
    item->Do(ITEM_SET_COLOR, 4);
    item->Do(ITEM_SET_OVERLAY_INDEX, 2);
    item->m_damage[1] = 300;
    item->m_damage[4] = 100;

    // The recorded port, colour, overlay and damage go into the new object. Hit points are the
    // 1000 maximum less all damage: 1000 - 300 - 100 = 600.
    Object* ship = item->CreateShip(GVector{1, 2, 3}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(ship, nullptr);
    FakeShip* fake = Fake(item);
    EXPECT_FLOAT_EQ(ship->position.z, 3.0f);
    // The ship's type is the definition's type id with the 0x8000 bit set.
    EXPECT_EQ(ship->type, shipDef->typeId | 0x8000u);
    EXPECT_EQ(fake->ports.ports[5].addon, gun->m_addon);
    EXPECT_EQ(fake->color, 4);
    EXPECT_EQ(fake->overlay, 2);
    EXPECT_EQ(fake->target, nullptr);
    EXPECT_EQ(fake->health.damage[1], 300u);
    EXPECT_EQ(fake->health.maxHitPoints, 1000u);
    EXPECT_EQ(fake->health.hitPoints, 600u);

    // Re-placing keeps the object and resets the mounted add-ons.
    EXPECT_EQ(item->CreateShip(GVector{9, 9, 9}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0}), ship);
    EXPECT_FLOAT_EQ(ship->position.x, 9.0f);
    EXPECT_EQ(Recorder(gun)->sets, std::vector<int>{AddOnValue::Reset});
}

TEST_F(ShipItemTest, NoShipWithoutAUsableDefinition)
{
    uint32_t lost = DefineShip("lost", {{"ship", "nosuchship"}});
    InventoryItemRef ref;
    ShipItem* item = MakeShip(lost, 10, ref);
    EXPECT_EQ(item->CreateShip(GVector{}, Quaternion{0, 0, 0, 1}, GVector{}, GVector{}), nullptr);
    ShipData data{};
    data.primaryGroup = 77;
    // A failed GetShip leaves the caller's data untouched, so the 77 placed there survives.
    EXPECT_FALSE(item->GetShip(&data));
    EXPECT_EQ(data.primaryGroup, 77u);
    EXPECT_EQ(item->Do(ITEM_GET_SHIP_DATA, &data), 0);
    EXPECT_EQ(item->GetPortIDByName("gunA"), -1);
    EXPECT_EQ(item->GetDefaultEngine(), nullptr);

    // A definition whose prototype cannot be built.
    shipDef->fail = true;
    InventoryItemRef scoutRef;
    ShipItem* scout = MakeShip(shipType, 11, scoutRef);
    testing::internal::CaptureStdout();
    EXPECT_EQ(scout->CreateShip(GVector{}, Quaternion{0, 0, 0, 1}, GVector{}, GVector{}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot create ship " + std::to_string(shipDef->typeId)),
              std::string::npos);
}

TEST_F(ShipItemTest, AnObjectWithoutPortsIsRefusedAsAShip)
{
    // Another object class under the ship's name: no port list.
    class PlainDef : public ObjectDef {
        void BuildPrototype() override
        {
            // Builds the prototype once; the AddRef holds it for the definition.
            if (!prototype) {
                prototype = new Object();
                prototype->AddRef();
            }
        }
    };
    objects.RegisterDef("rock", new PlainDef, kNoTypeId);
    uint32_t type = DefineShip("rockship", {{"ship", "rock"}});
    InventoryItemRef ref;
    ShipItem* item = MakeShip(type, 10, ref);
    EXPECT_EQ(item->CreateShip(GVector{}, Quaternion{0, 0, 0, 1}, GVector{}, GVector{}), nullptr);
    EXPECT_EQ(item->Ship(), nullptr);
    // An object that answers no port list is refused, and the item keeps no ship.
    EXPECT_TRUE(log.Contains("has no ports"));
}

TEST_F(ShipItemTest, ClearedObjectDefinitionsLeaveNoDanglingDefinition)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ASSERT_NE(item->ShipDef(), nullptr);
    EXPECT_STREQ(item->GetDefaultEngine(), "Engine02");
    // Clearing the object definitions drops the item's definition as well, so later lookups find
    // none instead of a freed one.
    objects.Clear();
    EXPECT_EQ(item->ShipDef(), nullptr);
    EXPECT_EQ(item->GetDefaultEngine(), nullptr);
    EXPECT_EQ(item->CreateShip(GVector{}, Quaternion{0, 0, 0, 1}, GVector{}, GVector{}), nullptr);
}

TEST_F(ShipItemTest, DestroyingTheItemTakesItsShipOutOfTheWorld)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 0, ref);
    ASSERT_TRUE(item->GetShip(nullptr));
    Launch(item);
    ObjectKey key = item->Ship()->key;
    ASSERT_NE(world.engine.FindObject(key), nullptr);
    // Dropping the last reference destroys the item; the ship leaves the world by the next tick.
    ref.Reset();
    world.Tick();
    EXPECT_EQ(world.engine.FindObject(key), nullptr);
}

TEST_F(ShipItemTest, GunPortPositionTurnsOnlyYAndZ)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ASSERT_TRUE(item->GetShip(nullptr));
    InventoryItemRef aRef, bRef;
    AddonItem* a = MakeAddon(20, aRef);
    AddonItem* b = MakeAddon(21, bRef);
    ASSERT_EQ(item->ConnectAddOn(a, 3), 1);  // mounted at (1, 0, 0)
    // The x of the port 3 mount is ignored: the result below is zero on every axis.
    ASSERT_EQ(item->ConnectAddOn(b, 2), 1);  // mounted at (0, 0, 2)
    GVector out{9, 9, 9};
    item->GetGunPortPosition(3, &out);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    item->GetGunPortPosition(2, &out);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
    // A quarter turn about y takes +z to +x.
    float h = std::sqrt(0.5f);
    item->Ship()->orientation = Quaternion{0, h, 0, h};
    // Clearing matrix_valid makes the ship rebuild its matrix from the new orientation; without it
    // the old matrix would still be used.
    item->Ship()->matrix_valid = 0;
    item->GetGunPortPosition(2, &out);
    EXPECT_NEAR(std::fabs(out.x), 2.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    // Port 40 does not exist: the position comes back zero, the auto-aim threshold 1 and the laser
    // speed 0.
    item->GetGunPortPosition(40, &out);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(item->GetAutoAimThreshhold(40), 1.0f);
    EXPECT_FLOAT_EQ(item->GetLaserSpeed(40), 0.0f);
}

// ---------------------------------------------------------------------------
// Mass, grid, selection, firing, controls

TEST_F(ShipItemTest, MassIsTheHullPlusEveryContainedItem)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    uint32_t crate = Define("crate", "flag", "0", {{"Mass", "2"}});
    uint32_t feather = Define("feather", "flag", "0", {{"Mass", "-1"}});
    InventoryItemRef stack = Make(crate);
    Generic(stack)->quantity = 3;
    InventoryItemRef empty = Make(feather);
    Generic(empty)->quantity = 0;
    inventory.Add(stack, 30);
    inventory.Add(empty, 31);
    // The container notices make and weigh the ship: the crate stack of 3 at mass 2 each counts 6;
    // the featherweight stack holds nothing.
    stack->SetContainer(10);  // notifies the ship: it is created and weighed
    empty->SetContainer(10);
    ASSERT_NE(item->Ship(), nullptr);
    EXPECT_FLOAT_EQ(item->Ship()->mass, 17.0f);

    // A ship item inside counts with its own ship.
    InventoryItemRef innerRef;
    ShipItem* inner = MakeShip(shipType, 40, innerRef);
    inner->SetContainer(10);
    ASSERT_NE(inner->Ship(), nullptr);
    EXPECT_FLOAT_EQ(inner->Ship()->mass, 10.0f);
    // The inner ship's own mass of 10 is added to the outer one: 17 + 10 = 27.
    EXPECT_FLOAT_EQ(item->Ship()->mass, 27.0f);

    // Containers that hold each other end instead of recursing.
    item->containerid = 40;
    item->Do(ITEM_CONTENTS_CHANGED);
    EXPECT_FLOAT_EQ(item->Ship()->mass, 27.0f);
}

TEST_F(ShipItemTest, GridPowerAndUsageSumTruncatedValues)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    InventoryItemRef aRef, bRef;
    ASSERT_EQ(item->ConnectAddOn(MakeAddon(20, aRef), 2), 1);
    ASSERT_EQ(item->ConnectAddOn(MakeAddon(21, bRef), 3), 1);
    int power = 0;
    int usage = 0;
    EXPECT_EQ(item->Do(ITEM_GET_GRID_POWER, &power), 1);
    EXPECT_EQ(item->Do(ITEM_GET_GRID_USAGE, &usage), 1);
    // Both figures add up the two connected add-ons; the expected values depend on the fixture's
    // add-on definitions.
    EXPECT_EQ(power, 14);
    EXPECT_EQ(usage, 4);
}

TEST_F(ShipItemTest, GroupSelectionNeedsAShipAndAFiringPort)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    // Without a ship object the setters ignore the request.
    item->SetPrimaryWeaponGroupID(1);
    item->SetSecondaryWeaponGroupID(7);
    EXPECT_EQ(item->m_primarygroup, 0u);
    EXPECT_EQ(item->m_secondarygroup, 6u);

    ASSERT_TRUE(item->GetShip(nullptr));
    item->SetPrimaryWeaponGroupID(1);  // group 1 = {3}: port 3 is empty
    EXPECT_EQ(item->m_primarygroup, 0u);
    InventoryItemRef gunRef;
    ASSERT_EQ(item->ConnectAddOn(MakeAddon(20, gunRef), 3), 1);
    item->SetPrimaryWeaponGroupID(1);
    EXPECT_EQ(item->m_primarygroup, 1u);
    item->SetPrimaryWeaponGroupID(0);
    EXPECT_EQ(item->m_primarygroup, 0u);
    // Only 18 groups exist (0 to 17), so 18 is refused and the tertiary selection stays at 12.
    item->SetTertiaryWeaponGroupID(18);
    EXPECT_EQ(item->m_tertiarygroup, 12u);

    // Do stores 40 without checking; firing group 0 then finds no such selection and does nothing.
    item->Do(ITEM_SET_PRIMARY_WEAPON_GROUP, 40);
    EXPECT_EQ(item->m_primarygroup, 40u);
    item->FireWeaponGroup(0, true, ref);  // no such group: nothing
}

TEST_F(ShipItemTest, TriggerSendsUseEveryFrameAndOneRelease)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ASSERT_TRUE(item->GetShip(nullptr));
    InventoryItemRef gunRef, turretRef;
    AddonItem* gun = MakeAddon(20, gunRef);
    AddonItem* turret = MakeAddon(21, turretRef);
    ASSERT_EQ(item->ConnectAddOn(gun, 2), 1);     // group 0 = {2}
    ASSERT_EQ(item->ConnectAddOn(turret, 6), 1);  // group 8 = {6}, a turret mount
    // Port 6 joins group 0 as well, but being a turret mount it gets no use call when the group
    // fires.
    item->m_weapongroups[0].push_back(6);

    // Before Launch the ship is not in the world, and firing sends nothing.
    item->FireWeaponGroup(0, true, ref);  // not in the world yet
    EXPECT_TRUE(Recorder(gun)->uses.empty());
    Launch(item);

    // A release with no press pending sends nothing.
    item->FireWeaponGroup(0, false, ref);
    EXPECT_TRUE(Recorder(gun)->uses.empty());
    item->FireWeaponGroup(0, true, ref);
    item->FireWeaponGroup(0, true, ref);
    item->FireWeaponGroup(0, false, ref);
    item->FireWeaponGroup(0, false, ref);
    // Each held frame sends use 0; the first release sends a single 1, and the second release
    // sends nothing.
    EXPECT_EQ(Recorder(gun)->uses, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Recorder(gun)->lastCarrier, item->Ship());
    // The count seen by the add-on is one more than the caller's references, since the item holds
    // one more while it fires.
    EXPECT_EQ(Recorder(gun)->lastItemCount, ref.Count() + 1);
    EXPECT_TRUE(Recorder(turret)->uses.empty());
    // Group 3 is empty, so firing it adds no use.
    item->FireWeaponGroup(3, true, ref);
    EXPECT_EQ(Recorder(gun)->uses.size(), 3u);
}

TEST_F(ShipItemTest, ControlsAreClampedAndReachShipAndEngine)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ASSERT_TRUE(item->GetShip(nullptr));
    InventoryItemRef engineRef;
    AddonItem* engine = MakeAddon(20, engineRef);
    ASSERT_EQ(item->ConnectAddOn(engine, 0), 1);
    Recorder(engine)->spin = 3500.0f;
    EXPECT_FLOAT_EQ(item->GetEngineValue(), 3500.0f);

    // No controls count as all-zero controls; the ship gets them once and the engine gets one use.
    item->SetControls(nullptr, ref);
    FakeShip* fake = Fake(item);
    EXPECT_EQ(fake->controlsReceived, 1);
    EXPECT_FLOAT_EQ(fake->controls.translate[2], 0.0f);
    EXPECT_EQ(Recorder(engine)->uses, std::vector<int>{0});

    // The first array is rotation and the second translation. Each axis is clamped to [-1, 1] in
    // the caller's struct (3 to 1, -5 to -1, 1.5 to 1); NaN passes through, and brake and turbo
    // are left as given.
    ShipControls controls{{3.0f, -5.0f, NAN}, {0.5f, -1.0f, 1.5f}, 2.0f, 7.0f};
    item->SetControls(&controls, ref);
    EXPECT_FLOAT_EQ(controls.rotate[0], 1.0f);
    EXPECT_FLOAT_EQ(controls.rotate[1], -1.0f);
    EXPECT_TRUE(std::isnan(controls.rotate[2]));
    EXPECT_FLOAT_EQ(controls.translate[2], 1.0f);
    EXPECT_FLOAT_EQ(controls.brake, 2.0f);
    EXPECT_FLOAT_EQ(controls.turbo, 7.0f);
    EXPECT_FLOAT_EQ(fake->controls.rotate[0], 1.0f);
    EXPECT_FLOAT_EQ(fake->controls.translate[0], 0.5f);
    EXPECT_EQ(Recorder(engine)->uses.size(), 2u);
}

TEST_F(ShipItemTest, ShipDataCarriesGroupsAndPowerStatus)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    ShipData data{};
    ASSERT_EQ(item->Do(ITEM_GET_SHIP_DATA, &data), 1);
    EXPECT_EQ(data.secondaryGroup, 6u);
    EXPECT_EQ(data.weaponGroups, &item->m_weapongroups);
    EXPECT_EQ(data.power.ports, &Fake(item)->ports);
    // The fixture's energy is 50: draining 20 leaves 30, so a further 40 is refused.
    EXPECT_FLOAT_EQ(data.power.energy, 50.0f);
    EXPECT_EQ(item->Do(ITEM_DRAIN_ENERGY, 20.0), 1);
    EXPECT_EQ(item->Do(ITEM_DRAIN_ENERGY, 40.0), 0);
    uint32_t* ids = nullptr;
    // The return value is the number of port entries, and ids points into the item's own array.
    EXPECT_EQ(item->Do(ITEM_GET_SHIP_CONNECTIONS, &ids), 9);
    EXPECT_EQ(ids, item->m_aop_ids);
}

// ---------------------------------------------------------------------------
// Network state

TEST_F(ShipItemTest, StateRoundTripsEveryField)
{
    InventoryItemRef fromRef, intoRef;
    ShipItem* from = MakeShip(shipType, 10, fromRef);
    ShipItem* into = MakeShip(shipType, 0, intoRef);
    ASSERT_EQ(from->GetPortIDByName("gunA"), 2);
    from->m_aop_ids[2] = 20;
    from->m_aop_ids[5] = 21;
    const uint32_t damage[6] = {1, 70000, 65535, 3, 0, 0xFFFFFFFFu};
    from->Do(ITEM_SET_DAMAGE, damage);
    from->m_weapongroups[5] = {4, 6};
    // Colour travels as one byte, so 0x1FF arrives as 0xFF; damage keeps all 32 bits, 0xFFFFFFFF
    // included.
    from->m_color = 0x1FF;
    from->m_overlay = 7;
    CopyState(from, into);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(into->m_damage[i], damage[i]) << i;
    EXPECT_EQ(into->m_weapongroups, from->m_weapongroups);
    EXPECT_EQ(into->m_color, 0xFFu);
    EXPECT_EQ(into->m_overlay, 7u);
    ASSERT_EQ(into->m_num_aop, 9u);
    EXPECT_EQ(into->m_aop_ids[2], 20u);
    EXPECT_EQ(into->m_aop_ids[5], 21u);
}

// Writes a state by hand: damage (16 bits), ports, groups, colour, then an
// optional tail.
struct HandState {
    // Defaults for the layout below: every 16-bit damage at 0xFFFF, no ports, no groups, and a
    // tail carrying 70000 and overlay 5.
    uint32_t damage16 = 0xFFFF;
    uint32_t ports = 0;
    Groups groups;
    bool tail = true;
    uint32_t damage32 = 70000;
    uint8_t overlay = 5;

    // Layout: six 16-bit damages, three zero bytes, the port count and up to 128 port ids, the
    // group count with each group's size and ports, colour 9, then optionally six 32-bit damages
    // and the overlay. The buffer is left ready to read.
    void Write(EncodeBuffer& b) const
    {
        b.BeginWrite();
        for (int i = 0; i < 6; ++i)
            b.PutUInt16(damage16, 0);
        for (int i = 0; i < 3; ++i)
            b.PutUInt8(0, 0);
        b.PutUInt32(ports, 0);
        for (uint32_t i = 0; i < ports && i < 128; ++i)
            b.PutUInt32(0, 0);
        b.PutUInt8(static_cast<uint32_t>(groups.size()), 0);
        for (const auto& g : groups) {
            b.PutUInt8(static_cast<uint32_t>(g.size()), 0);
            for (int32_t p : g)
                b.PutUInt8(static_cast<uint32_t>(p), 0);
        }
        b.PutUInt8(9, 0);
        if (tail) {
            for (int i = 0; i < 6; ++i)
                b.PutUInt32(damage32, 0);
            b.PutUInt8(overlay, 0);
        }
        b.EndWrite();
        b.BeginRead();
    }
};

TEST_F(ShipItemTest, StateGroupsAndTailFollowTheirLayouts)
{
    // Seven groups of one port each, 10 to 16, which should land in slots 0, 1, 6, 7, 8, 12 and 13
    // as in renumbered.
    Groups seven(7);
    for (int k = 0; k < 7; ++k)
        seven[k] = {k + 10};
    Groups eighteen(18);
    eighteen[17] = {1, 2};
    Groups renumbered(18);
    renumbered[0] = {10};
    renumbered[1] = {11};
    renumbered[6] = {12};
    renumbered[7] = {13};
    renumbered[8] = {14};
    renumbered[12] = {15};
    renumbered[13] = {16};
    struct Case {
        const char* what;
        HandState state;
        Groups groups;
        uint32_t damage;
        uint32_t overlay;
        uint32_t color;
    } cases[] = {
        {"seven groups renumbered", {0xFFFF, 0, seven, true, 70000, 5}, renumbered, 70000, 5, 9},
        {"eighteen groups as they are", {0xFFFF, 0, eighteen, true, 70000, 5}, eighteen, 70000, 5, 9},
        {"no groups keep the old ones", {0xFFFF, 0, {}, true, 70000, 5}, DefaultGroups(), 70000, 5, 9},
        {"tail replaces only 0xFFFF", {12, 0, {}, true, 70000, 5}, DefaultGroups(), 12, 5, 9},
        {"no tail keeps 65535", {0xFFFF, 0, {}, false, 0, 0}, DefaultGroups(), 65535, 0, 9},
        {"129 ports: damage only", {0xFFFF, 129, seven, true, 70000, 5}, DefaultGroups(), 65535, 0, 0},
    };
    for (const Case& c : cases) {
        InventoryItemRef ref;
        ShipItem* item = MakeShip(shipType, 0, ref);
        EventBuf buffer;
        c.state.Write(buffer);
        item->SetState(&buffer);
        EXPECT_EQ(item->m_weapongroups, c.groups) << c.what;
        EXPECT_EQ(item->m_damage[3], c.damage) << c.what;
        EXPECT_EQ(item->m_overlay, c.overlay) << c.what;
        EXPECT_EQ(item->m_color, c.color) << c.what;
    }
    EXPECT_EQ(log.Count("129 addon port connections requested?!#!"), 1);
}

TEST_F(ShipItemTest, StateCarriesPortChangesToTheLiveShip)
{
    InventoryItemRef ref;
    std::vector<InventoryItemRef> addons;
    ShipItem* item = FlownShip(ref, addons);
    AddonItem* a = Addon(addons[0]);
    AddonItem* b = Addon(addons[1]);
    ASSERT_EQ(item->ConnectAddOn(a, 2), 1);
    ASSERT_EQ(item->ConnectAddOn(b, 3), 1);
    // Port 4 now holds a's add-on; the stale id 20 on the empty port 2 is left over from the move.
    ASSERT_EQ(item->ConnectAddOn(a, 4), 1);
    item->m_aop_ids[2] = 20;  // a stale entry: port 2 is empty

    // Only three entries are sent: port 2 gets a again, and entries 3 to 8 count as empty.
    SendPorts(item, {{2, 20}}, 3);  // a on port 2, three entries only
    std::vector<ShipPort>& ports = Fake(item)->ports.ports;
    EXPECT_EQ(item->m_aop_ids[3], 0u);
    EXPECT_EQ(item->m_aop_ids[4], 0u);  // beyond the state: emptied
    EXPECT_EQ(ports[4].addon, nullptr);
    EXPECT_EQ(b->m_addon, nullptr);  // entry 3 not covered: given back
}

TEST_F(ShipItemTest, StateSwapsTheLiveAddOnsOfChangedPorts)
{
    InventoryItemRef ref;
    std::vector<InventoryItemRef> addons;
    ShipItem* item = FlownShip(ref, addons, true);
    AddonItem* a = Addon(addons[0]);
    AddonItem* b = Addon(addons[1]);
    AddonItem* c = Addon(addons[2]);
    ASSERT_EQ(item->ConnectAddOn(a, 2), 1);
    ASSERT_EQ(item->ConnectAddOn(c, 4), 1);
    item->m_aop_ids[4] = 0;  // stale: port 4 still holds c's add-on

    // Port 2 swaps a for b; port 3 records the unknown id 99 but stays empty; port 4 is sent c
    // again while its entry says empty.
    SendPorts(item, {{2, 21}, {3, 99}, {4, 22}});  // b, an unknown item, c
    std::vector<ShipPort>& ports = Fake(item)->ports.ports;
    EXPECT_EQ(item->m_aop_ids[2], 21u);
    EXPECT_EQ(ports[2].addon, b->m_addon);
    EXPECT_EQ(a->m_addon, nullptr);  // given back to its item
    EXPECT_EQ(item->m_aop_ids[3], 99u);
    EXPECT_EQ(ports[3].addon, nullptr);
    // c gave its add-on back before it was asked for one again; the store
    // has no "recorder" definition, so the port ends empty, not dangling.
    EXPECT_EQ(item->m_aop_ids[4], 22u);
    EXPECT_EQ(ports[4].addon, c->m_addon);
    EXPECT_EQ(c->m_addon, nullptr);
}

TEST_F(ShipItemTest, RedefinitionFollowsTheShipDefinitionsPorts)
{
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 0, ref);
    ASSERT_EQ(item->m_num_aop, 9u);
    item->m_aop_ids[8] = 55;
    item->m_weapongroups[0].clear();
    auto* proto = static_cast<FakeShip*>(shipDef->GetPrototype());
    // One more port on the prototype; redefining the type must grow every item of it.
    proto->ports.ports.push_back(ShipPort{"extra", GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, nullptr, 0});
    ParameterTable table;
    FillTable(table, {{"ship", "testship"}, {"Cargo", "90"}});
    // Re-adding the definition under the same type id updates existing items: cargo becomes 90,
    // the port list grows to 10 with old ids kept and the new one empty.
    store.AddDef(DefinitionInfo{"scout", "ship", "0"}, table, static_cast<int32_t>(shipType));
    EXPECT_EQ(item->m_cargo, 90);
    ASSERT_EQ(item->m_num_aop, 10u);
    EXPECT_EQ(item->m_aop_ids[8], 55u);
    EXPECT_EQ(item->m_aop_ids[9], 0u);
    EXPECT_EQ(item->m_weapongroups, DefaultGroups());  // rebuilt: no ship object
}

TEST_F(ShipItemTest, CargoDefaultLocationAndAmmoCommands)
{
    // DefLoc names the port an item goes to by default; gunC is port 5.
    uint32_t located = Define("located gun", "addon", "0", {{"AddOn", "recorder"}, {"DefLoc", "gunC"}, {"Volume", "3"}});
    InventoryItemRef ref;
    ShipItem* item = MakeShip(shipType, 10, ref);
    InventoryItemRef looseRef = Make(located);
    auto* loose = static_cast<AddonItem*>(looseRef.Get());
    loose->quantity = 2;
    inventory.Add(looseRef, 30);
    loose->SetContainer(10);
    InventoryItemRef mountedRef = Make(located);
    inventory.Add(mountedRef, 31);
    EXPECT_EQ(item->Do(ITEM_CONNECT_TO_DEFAULT_LOCATION, mountedRef.Get()), 1);
    EXPECT_EQ(item->m_aop_ids[5], 31u);
    // A ship item has no default location, so connecting it is refused.
    EXPECT_EQ(item->Do(ITEM_CONNECT_TO_DEFAULT_LOCATION, ref.Get()), 0);
    int cargo = -1;
    EXPECT_EQ(item->Do(ITEM_GET_CUR_CARGO, &cargo), 1);
    // Only the loose stack counts as cargo: volume 3 × quantity 2 = 6; the mounted item does not.
    EXPECT_EQ(cargo, 6);
    item->Do(ITEM_REMOVE_CARGO, 50);
    EXPECT_EQ(item->Do(ITEM_GET_MAX_CARGO, &cargo), 1);
    // Removing 50 from a capacity of 40 leaves -10; nothing clamps it.
    EXPECT_EQ(cargo, -10);
    // Naming a ship item (itself) is not forwarded, so it cannot loop.
    EXPECT_EQ(item->Do(ITEM_SYNC_AMMO, 10), 0);
    int color = -1;
    item->Do(ITEM_SET_COLOR, 12);
    // The colour is written out even though the call returns 0; the ship object gets it too.
    EXPECT_EQ(item->Do(ITEM_GET_COLOR, &color), 0);
    EXPECT_EQ(color, 12);
    EXPECT_EQ(Fake(item)->color, 12);
}
TEST_F(ShipItemTest, RepairDamageAndHitPointsWithAndWithoutAShip)
{
    // 100 hit points for the hull, used where no ship object answers.
    shipDef->params.SetParameter("HitPoints", "100");
    const uint32_t worn[6] = {5, 3, 4, 0, 0, 8};
    InventoryItemRef bareRef, flownRef;
    ShipItem* bare = MakeShip(shipType, 0, bareRef);
    ShipItem* flown = MakeShip(shipType, 0, flownRef);
    ASSERT_TRUE(flown->GetShip(nullptr));
    for (ShipItem* item : {bare, flown}) {
        item->Do(ITEM_SET_DAMAGE, worn);
        int out = -1;
        // Each item repairs 10 points; out comes back 0. The bare item takes them from sides 0, 1
        // and 2 (5 + 3 + 2), the flown one from sides 1 and 5 (3 + 7).
        EXPECT_EQ(item->Do(ITEM_REP_RELOAD, 10, &out), 1);
        EXPECT_EQ(out, 0);
    }
    const uint32_t bareExpected[6] = {0, 0, 2, 0, 0, 8};
    const uint32_t flownExpected[6] = {5, 0, 4, 0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bare->m_damage[i], bareExpected[i]) << i;
        EXPECT_EQ(flown->m_damage[i], flownExpected[i]) << i;
        EXPECT_EQ(Fake(flown)->health.damage[i], flownExpected[i]) << i;
    }

    GVector hit{-2.7f, 0.0f, 3.9f};
    const uint32_t zero[6] = {0, 0, 0, 0, 0, 0};
    bare->Do(ITEM_SET_DAMAGE, zero);
    // A hit at this point with no repair adds 2 to side 2 and 3 to side 0.
    bare->Do(ITEM_GIVE_DAMAGE, &hit, 0);
    EXPECT_EQ(bare->m_damage[2], 2u);
    EXPECT_EQ(bare->m_damage[0], 3u);
    bare->Do(ITEM_GIVE_DAMAGE, &hit, -1);  // repairs 5
    EXPECT_EQ(bare->m_damage[0], 0u);
    EXPECT_EQ(bare->m_damage[2], 0u);
    GVector wild{NAN, 1e30f, -1.0f};
    // A NaN and huge hit saturates side 4 at UINT32_MAX instead of wrapping, and drops the ship's
    // hit points to 0.
    flown->Do(ITEM_GIVE_DAMAGE, &wild, 0);
    EXPECT_EQ(flown->m_damage[4], UINT32_MAX);
    EXPECT_EQ(Fake(flown)->health.hitPoints, 0u);

    // Hit points without a ship come from "HitPoints".
    const uint32_t thirty[6] = {10, 10, 10, 0, 0, 0};
    const uint32_t plenty[6] = {60, 60, 0, 0, 0, 0};
    int points = -1;
    bare->Do(ITEM_SET_DAMAGE, thirty);
    EXPECT_EQ(bare->Do(ITEM_GET_AMMO, &points), 1);
    // Without a ship, ammo is HitPoints less all damage: 100 - 30 = 70; with 120 damage it stops
    // at 0.
    EXPECT_EQ(points, 70);
    bare->Do(ITEM_SET_DAMAGE, plenty);
    bare->Do(ITEM_GET_AMMO, &points);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(bare->Do(ITEM_GET_MAX_HIT_POINTS, &points), 1);
    EXPECT_EQ(points, 100);
    EXPECT_EQ(flown->Do(ITEM_GET_MAX_AMMO, &points), 1);
    EXPECT_EQ(points, 1000);  // the ship answers
    EXPECT_EQ(bare->Do(ITEM_HEAL), 1);
    EXPECT_EQ(bare->m_damage[0], 0u);
    EXPECT_EQ(flown->Do(ITEM_HEAL), 1);
    EXPECT_EQ(Fake(flown)->health.hitPoints, Fake(flown)->health.maxHitPoints);

    uint32_t lost = DefineShip("nohull", {{"ship", "nosuchship"}});
    InventoryItemRef lostRef;
    ShipItem* none = MakeShip(lost, 0, lostRef);
    points = -1;
    // No hull: the maximum is refused and points keep -1, yet ammo answers 0.
    EXPECT_EQ(none->Do(ITEM_GET_MAX_AMMO, &points), 0);
    EXPECT_EQ(points, -1);
    EXPECT_EQ(none->Do(ITEM_GET_AMMO, &points), 1);
    EXPECT_EQ(points, 0);
}
TEST_F(ShipItemTest, DescriptionListsArmourCargoWeaponsMassAndEngine)
{
    // Entries 256 to 258 are the formats the description uses; SetLogMessageTable takes the
    // 259-entry array.
    static const char* table[259] = {};
    table[99] = "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n";
    table[256] = "Armor: %u/%u";
    table[257] = "Cargo Capacity: %u cu";
    table[258] = "Cargo: %u/%u cu";
    SetLogMessageTable(table, 259);
    shipDef->params.SetParameter("HitPoints", "100");
    ParameterTable engine;
    FillTable(engine, {{"Type", "3"}, {"ThrustConst", "1200"}, {"MaxSpeed", "80.5"}, {"SpinConst", "2500"},
                       {"TurboThrustConst", "2000"}, {"TurboMaxSpeed", "120"}, {"TurboEnergyUsage", "15.9"}});
    ASSERT_EQ(addons.AddDef("Engine02", engine), 1);
    uint32_t type = DefineShip("described", {{"Cargo", "40"}, {"Length", "12.5"}, {"LongDesc", "a|b"}});
    InventoryItemRef ref;
    ShipItem* item = MakeShip(type, 0, ref);
    item->m_damage[0] = 30;
    std::string text = "x";
    EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &text), 1);
    // The description is appended after the existing "x". Figures are truncated (80.5 to 80, 15.9
    // to 15), except length, which rounds 12.5 to 13. Mass 10 prints as 10000 kg, spin 2500 as 2.5
    // Nm, and the long description splits on '|'. Armour is 100 - 30 = 70.
    EXPECT_EQ(text,
              "xArmor: 70/100\nCargo Capacity: 40 cu\nWeapons: 5 Small, 1 Large\nMass: 10000 kg\nLength: 13 m"
              "\nVolume (as cargo): 1 cu\nThrust: 1200 N\nMax Speed: 80 m/s\nSpin torque: 2.5 Nm\nTurbo Thrust: 2000 N"
              "\nTurbo max speed: 120 m/s\nTurbo energy: 15/sec\n\na\nb");
    // Describing the item does not make a ship object.
    EXPECT_EQ(item->Ship(), nullptr);

    struct Case {
        const char* mass;
        const char* line;
    } cases[] = {{"0.5", "\nMass: 500 kg"}, {"0.0004", "\nMass: Unknown"}, {"heavy", "\nMass: Unknown"}};
    for (const Case& c : cases) {
        shipDef->params.SetParameter("Mass", c.mass);
        std::string line;
        item->Do(ITEM_GET_EXTENDED_DESC, &line);
        EXPECT_NE(line.find(c.line), std::string::npos) << c.mass;
    }
}
TEST_F(ShipItemTest, StateSwappingTwoPortsLeavesNoPortOnAGivenBackAddOn)
{
    InventoryItemRef ref;
    std::vector<InventoryItemRef> addons;
    ShipItem* item = FlownShip(ref, addons);
    AddonItem* a = Addon(addons[0]);
    AddonItem* b = Addon(addons[1]);
    ASSERT_EQ(item->ConnectAddOn(a, 2), 1);
    ASSERT_EQ(item->ConnectAddOn(b, 3), 1);
    // Ports 2 and 3 trade items: port 2 first takes b's add-on, which port 3 still holds.
    SendPorts(item, {{2, 21}, {3, 20}});
    // Port 2 took b's add-on, which port 3 still held; giving it back for
    // port 3 empties port 2 as well instead of leaving it on a freed add-on.
    std::vector<ShipPort>& ports = Fake(item)->ports.ports;
    EXPECT_EQ(b->m_addon, nullptr);
    EXPECT_EQ(ports[2].addon, nullptr);
    EXPECT_EQ(ports[3].addon, a->m_addon);
}
}  // namespace
