// A fitted ship in a fight, end to end on two object engines (nodes 1 and
// 2): a ship item carries an engine, a power cell, a laser and a missile
// launcher as add-on items; CreateShip builds the real ship with their live
// add-ons on its ports; the controls fly it under the engine's force; firing
// spends the cell's energy and the items' rounds; the laser bolt hits a ship
// of node 2, whose damage the stand-in server applies there; and the ship
// item's state with the add-on items' states reads back into fresh items
// that fit a new ship with the same add-ons and rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "iteminventory.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/twonode.h"
#include "quorvath2/oeobjects/weapontest.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

using namespace weapontest;
using twonode::Node;
using twonode::On;

constexpr uint32_t kShipItemId = 100;
enum FitId : uint32_t { kEngineId = 101, kCellId, kLaserId, kRackId };

NQMeshNode* PortNode(const char* name, GVector at)
{
    auto* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
    node->name = NQStrDup(name);
    node->position = at;
    node->orientation = QuatIdentity();
    node->integer = 0;
    node->property = NQStrDup("0");
    return node;
}

// The mesh "fitcube": the unit cube with two gun mounts in front, the laser
// on the right and the rack on the left; its collision tree is the cube's.
void AddFittedHull()
{
    oetest::MemoryTree cube(oetest::CubeTriangles(1.0f));
    OBBFileData data;
    OBBTreeToFileData(*cube.tree(), &data);
    data.radius = 1.7320508f;
    data.volume = -1.0f;
    std::vector<uint8_t> bytes = EncodeOBB(data);
    rlAddMemoryFile("gaf/fitcube.obb", bytes.data(), bytes.size());
    static bool added = false;
    if (added)
        return;
    added = true;
    NQMesh* mesh = new NQMesh();
    mesh->m_radius = 1.7320508f;
    mesh->m_hierarchy.push_back(PortNode("hp_laser", {3.0f, 0.0f, 2.0f}));
    mesh->m_hierarchy.push_back(PortNode("hp_rack", {-3.0f, 0.0f, 2.0f}));
    AddNamedMesh(mesh, "fitcube");
}

class FittedShipEndToEnd : public Fixture {
protected:
    FittedShipEndToEnd() : pair(world.env.engine.engine_time)
    {
        TheObjectEngine = &pair.node1.engine;
        AddFittedHull();
        world.Define("LaserSparks", {{"areaeffectradius", "2"}, {"Damage", "1"}}, "StdExplosionClass");
        world.Define("e2ebolt", With(kCube, {{"Damage", "40"}, {"TimeOut", "3"}}), "StdMissileClass", "Weapon");
        world.Define("e2emissile", With(kCube, {{"Damage", "300"}, {"TimeOut", "3"}}), "StdMissileClass", "Weapon");
        world.Define("fitship",
                     {{"MeshName", "fitcube"}, {"MeshFile", "fitcube.gaf"}, {"Mass", "10"}, {"HitPoints", "1000"},
                      {"ActivePorts", "Laser=hp_laser,0|Rack=hp_rack,0"}},
                     "StdShipClass", "Ship");
        targetType = world.Define("e2etarget", With(kCube, {{"HitPoints", "1000"}}), "StdShipClass", "Ship");

        DefineAddOn("E2EEngine", {{"Type", "3"}, {"ThrustConst", "600"}, {"MaxSpeed", "20"}, {"EnergyUsage", "1"}});
        DefineAddOn("E2ECell", {{"Type", "2"}, {"PowerMaximum", "100"}, {"PowerIncrease", "2"}});
        DefineAddOn("E2ELaser", {{"Type", "0"}, {"ObjectType", "e2ebolt"}, {"EnergyUsage", "10"}, {"MaxAmmo", "5"},
                                 {"Velocity", "150"}, {"Delay", "0.2"}});
        DefineAddOn("E2ERack", {{"Type", "1"}, {"ObjectType", "e2emissile"}, {"EnergyUsage", "5"},
                                {"MaxMissiles", "4"}, {"Delay", "1"}});

        store.RegisterItemClass("ship", CreateShipItem, ShipItem::kClassNumber);
        store.RegisterItemClass("addon", CreateAddonItem, AddonItem::kClassNumber);
        shipItemType = DefineItem("fitted scout", "ship",
                                  {{"ship", "fitship"}, {"Cargo", "25"}, {"DefaultWeaponGroups", "0=Laser|2=Rack"}});
        itemTypes[0] = DefineItem("engine item", "addon", {{"AddOn", "E2EEngine"}, {"Mass", "2"}});
        itemTypes[1] = DefineItem("cell item", "addon", {{"AddOn", "E2ECell"}, {"Mass", "1"}});
        itemTypes[2] = DefineItem("laser item", "addon",
                                  {{"AddOn", "E2ELaser"}, {"Mass", "0.5"}, {"DefaultAmmoQuantity", "5"}});
        itemTypes[3] = DefineItem("rack item", "addon",
                                  {{"AddOn", "E2ERack"}, {"Mass", "1.5"}, {"DefaultAmmoQuantity", "4"}});
    }
    ~FittedShipEndToEnd() override
    {
        // The items take their ships out of node 1's world as they go.
        inventory.items.clear();
        kept.clear();
        rlRemoveMemoryFile("gaf/fitcube.obb");
        TheObjectEngine = &world.env.engine;
    }

    void DefineAddOn(const char* name, const Keys& keys)
    {
        ParameterTable table;
        for (const auto& [key, value] : keys)
            table.SetParameter(key, value);
        ASSERT_EQ(addons.AddDef(name, table), 1) << name;
    }
    uint32_t DefineItem(const char* name, const char* className, const Keys& keys)
    {
        ParameterTable table;
        for (const auto& [key, value] : keys)
            table.SetParameter(key, value);
        return store.AddDef(DefinitionInfo{name, className, "0"}, table, -1);
    }
    // A ship item with its four add-on items, each in the inventory and
    // recorded on its port by name.
    ShipItem* FittedShipItem()
    {
        InventoryItemRef shipRef = store.CreateItem(shipItemType);
        inventory.Add(shipRef, kShipItemId);
        auto* item = dynamic_cast<ShipItem*>(shipRef.Get());
        EXPECT_NE(item, nullptr);
        const char* ports[4] = {"Engine", "PowerCell", "Laser", "Rack"};
        for (uint32_t k = 0; k < 4 && item; ++k) {
            InventoryItemRef ref = store.CreateItem(itemTypes[k]);
            inventory.Add(ref, kEngineId + k);
            const int32_t port = item->GetPortIDByName(ports[k]);
            EXPECT_GE(port, 0) << ports[k];
            EXPECT_EQ(item->Do(ITEM_CONNECT_TO_PORT, ref.Get(), port), 1) << ports[k];
        }
        return item;
    }
    AddonItem* Fitted(uint32_t id) { return dynamic_cast<AddonItem*>(inventory.Find(id).Get()); }
    float Energy(ShipItem* item)
    {
        ShipData data{};
        EXPECT_TRUE(item->GetShip(&data));
        return data.power.energy;
    }
    void Fly(ShipItem* item, float forward, int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            ShipControls controls{};
            controls.translate[2] = forward;
            item->SetControls(&controls, inventory.Find(kShipItemId));
            pair.Tick();
        }
    }

    twonode::Pair pair;
    AddOnDefManager addons;
    InventoryItemDefManager store;
    TestInventory inventory;
    std::vector<InventoryItemRef> kept;
    uint32_t targetType = 0, shipItemType = 0;
    uint32_t itemTypes[4] = {};
};

TEST_F(FittedShipEndToEnd, FlownUnderEngineForceFiresSpendsAndHitsTheOtherNode)
{
    ShipItem* item = FittedShipItem();
    ASSERT_NE(item, nullptr);
    Object* ship = item->CreateShip(GVector{0, 0, 0}, QuatIdentity(), GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(ship, nullptr);
    pair.node1.engine.AssignID(ship->key, nullptr);
    ship->AddToWorld(1);
    ASSERT_NE(pair.CopyOn<StdShip>(&pair.node2, ship), nullptr) << "announced to node 2";
    ShipPortList* ports = nullptr;
    ASSERT_TRUE(ship->Do(kShipPortList, &ports));
    const char* names[4] = {"Engine", "PowerCell", "Laser", "Rack"};
    for (uint32_t k = 0; k < 4; ++k) {
        ASSERT_NE(Fitted(kEngineId + k)->m_addon, nullptr) << names[k];
        EXPECT_EQ(ports->ports[item->GetPortIDByName(names[k])].addon, Fitted(kEngineId + k)->m_addon) << names[k];
    }
    EXPECT_FLOAT_EQ(ship->mass, 10.0f + 2.0f + 1.0f + 0.5f + 1.5f);
    EXPECT_FLOAT_EQ(Energy(item), 100.0f) << "the ship starts with the full cell";

    // Full forward: the first step accelerates by thrust / mass; the speed
    // then settles at MaxSpeed, where the drag balances the thrust. The
    // engine pays 1 energy per second of full thrust, the cell gives back 2.
    const float dt = pair.node1.engine.step_s;
    const float mass = ship->mass;
    Fly(item, 1.0f, 1);
    EXPECT_NEAR(ship->velocity.z, 600.0f / mass * dt, 0.05f * 600.0f / mass * dt);
    Fly(item, 1.0f, 59);
    EXPECT_NEAR(ship->velocity.z, 20.0f, 0.5f);
    EXPECT_NEAR(ship->velocity.x, 0.0f, 1e-3f);
    EXPECT_GT(ship->position.z, 15.0f);
    EXPECT_NEAR(pair.CopyOn<StdShip>(&pair.node2, ship)->position.z, ship->position.z, 3.0f);

    // A ship of node 2 ahead of the laser's mount.
    StdShip* target = pair.Spawn<StdShip>(&pair.node2, targetType, {3.0f, 0.0f, ship->position.z + 45.0f});
    ASSERT_NE(target, nullptr);
    held.push_back(target);
    StdShip* targetCopy = pair.CopyOn<StdShip>(&pair.node1, target);
    ASSERT_NE(targetCopy, nullptr);

    // Primary slot: the laser. Its shot costs 10 energy and a round at once.
    const float before = Energy(item);
    item->FireWeaponGroup(0, true, inventory.Find(kShipItemId));
    item->FireWeaponGroup(0, false, inventory.Find(kShipItemId));
    EXPECT_FLOAT_EQ(Energy(item), before - 10.0f);
    EXPECT_EQ(Fitted(kLaserId)->m_ammo, 4) << "the ship item took the laser's count";
    // Secondary slot: the rack launches a missile for 5 energy and a round.
    item->FireWeaponGroup(1, true, inventory.Find(kShipItemId));
    item->FireWeaponGroup(1, false, inventory.Find(kShipItemId));
    EXPECT_FLOAT_EQ(Energy(item), before - 15.0f);
    EXPECT_EQ(Fitted(kRackId)->m_ammo, 3);
    auto fired = sender.WithCode(4);
    ASSERT_EQ(fired.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        fired[k].buffer->GetUInt8(kEventCtxCode);
        EXPECT_EQ(fired[k].buffer->GetUInt32(kEventCtxNumber), k == 0 ? kLaserId : kRackId);
        EXPECT_EQ(fired[k].buffer->GetUInt32(kEventCtxNumber), 1u);
    }

    // The bolt reaches node 2 as a copy and hits the target's copy on node 1.
    std::vector<StdMissile*> shots;
    for (ObjectTableNode* n = pair.node1.engine.local_objects.First(); n != pair.node1.engine.local_objects.End();
         n = n->next)
        if (auto* missile = dynamic_cast<StdMissile*>(n->object))
            shots.push_back(missile);
    ASSERT_EQ(shots.size(), 2u);
    for (StdMissile* shot : shots)
        EXPECT_NE(pair.CopyOn<StdMissile>(&pair.node2, shot), nullptr);
    for (int i = 0; i < 30 && sender.WithCode(23).empty(); ++i)
        pair.Tick();
    auto hits = sender.WithCode(23);
    ASSERT_EQ(hits.size(), 1u) << "the bolt hit; the rack's missile flies on beside it";
    EncodeBuffer& hit = *hits[0].buffer;
    hit.GetUInt8(kEventCtxCode);
    hit.GetUInt32(kEventCtxTime);
    ASSERT_EQ(hit.GetUInt16(kEventCtxNode), 2);
    ASSERT_EQ(hit.GetUInt16(kEventCtxObjectId), ObjectKeyId(target->key));
    const uint16_t weaponId = hit.GetUInt16(kEventCtxObjectId);

    // The stand-in server has node 2 apply the reported hit.
    const uint32_t health = target->m_health.hitPoints;
    On(&pair.node2, [&] {
        Object* weapon = pair.node2.engine.FindObject(MakeObjectKey(weaponId, 1));
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->type, world.manager.GetTypeID("e2ebolt"));
        DamageRecord record = {target, {0, 0, 0}, 0, 0.0f, 0};
        ASSERT_EQ(weapon->Do(9, &record), 1);
        record.object = weapon;
        ASSERT_EQ(target->Do(10, &record), 1);
    });
    EXPECT_EQ(health - target->m_health.hitPoints, 40u);
    for (int i = 0; i < 3; ++i)
        pair.Tick();
    EXPECT_LT(targetCopy->m_health.hitPoints, 1000u) << "the damage came back to node 1";
}

TEST_F(FittedShipEndToEnd, ShipItemAndAddOnStatesFitANewShipWithTheSameRounds)
{
    ShipItem* item = FittedShipItem();
    ASSERT_NE(item, nullptr);
    Object* ship = item->CreateShip(GVector{0, 0, 0}, QuatIdentity(), GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(ship, nullptr);
    pair.node1.engine.AssignID(ship->key, nullptr);
    ship->AddToWorld(0);
    for (int slot : {0, 0, 1}) {
        item->FireWeaponGroup(slot, true, inventory.Find(kShipItemId));
        item->FireWeaponGroup(slot, false, inventory.Find(kShipItemId));
        for (int i = 0; i < 8; ++i)  // past the laser's delay
            pair.Tick();
    }
    const uint32_t damage[6] = {7, 0, 3, 0, 0, 1};
    item->Do(ITEM_SET_DAMAGE, damage);
    item->Do(ITEM_SET_COLOR, 5);

    // Every item's state, written as the server would pass it on.
    struct Sent {
        uint32_t id;
        uint32_t type;
        EventBuf state;
    };
    std::vector<Sent> sent(5);
    for (uint32_t k = 0; k < 5; ++k) {
        sent[k].id = kShipItemId + k;
        sent[k].type = k == 0 ? shipItemType : itemTypes[k - 1];
        inventory.Find(sent[k].id)->GetState(&sent[k].state);
        sent[k].state.EndWrite();
    }
    EXPECT_EQ(Fitted(kLaserId)->m_ammo, 3);
    EXPECT_EQ(Fitted(kRackId)->m_ammo, 3);

    // The receiving inventory: fresh items under the same ids, the add-on
    // items put in the ship item as the server's container notice does.
    for (uint32_t id = kShipItemId; id <= kRackId; ++id)
        kept.push_back(inventory.Find(id));
    for (Sent& s : sent)
        inventory.Add(store.CreateItem(s.type), s.id);
    for (Sent& s : sent) {
        s.state.BeginRead();
        inventory.Find(s.id)->SetState(&s.state);
    }
    for (uint32_t id = kEngineId; id <= kRackId; ++id)
        Fitted(id)->SetContainer(kShipItemId);
    auto* copy = dynamic_cast<ShipItem*>(inventory.Find(kShipItemId).Get());
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy->m_damage[i], damage[i]) << i;
    EXPECT_EQ(copy->m_color, 5u);
    EXPECT_EQ(copy->m_weapongroups, item->m_weapongroups);
    ASSERT_EQ(copy->m_num_aop, item->m_num_aop);
    for (uint32_t i = 0; i < copy->m_num_aop; ++i)
        EXPECT_EQ(copy->m_aop_ids[i], item->m_aop_ids[i]) << i;
    EXPECT_EQ(Fitted(kLaserId)->m_ammo, 3);
    EXPECT_EQ(Fitted(kRackId)->m_ammo, 3);

    Object* second = copy->CreateShip(GVector{0, 0, 50}, QuatIdentity(), GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(second, nullptr);
    ShipPortList* ports = nullptr;
    ASSERT_TRUE(second->Do(kShipPortList, &ports));
    struct Expect {
        const char* port;
        uint32_t id;
        float rounds;  // the live add-on's count (-1: none kept)
    } expects[] = {{"Engine", kEngineId, -1}, {"PowerCell", kCellId, -1}, {"Laser", kLaserId, 3}, {"Rack", kRackId, 3}};
    for (const Expect& e : expects) {
        AddOn* addon = ports->ports[copy->GetPortIDByName(e.port)].addon;
        ASSERT_NE(addon, nullptr) << e.port;
        EXPECT_EQ(addon, Fitted(e.id)->m_addon) << e.port;
        EXPECT_EQ(addon->itemid, e.id) << e.port;
        EXPECT_EQ(addon->GetValue(AddOnValue::Ammo), e.rounds) << e.port;
    }
    EXPECT_FLOAT_EQ(second->mass, ship->mass);
}

}  // namespace
