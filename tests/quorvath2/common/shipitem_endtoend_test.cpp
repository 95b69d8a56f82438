// End to end: a ship item fitted with an engine, a power cell and a gun
// creates its ship (the real ship class) in an object engine, its controls
// move the ship under the engine's force, its state (and the ship's) read
// back on a second engine of node 2 to the same values, and a Lua script
// reads the item through a binding made here.
//
// The Lua binding of items is not part of this test's libraries;
// ShipItemView is the least binding the script needs, over the existing
// Luna<T> and Lua host. The fight of a fitted ship across two nodes is in
// fittedship_endtoend_test.cpp.
#include <lua.hpp>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luna.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "shipitemfixture.h"

namespace {

// The least Lua view of a ship item: ShipItemView(itemid) and four readers.
class ShipItemView {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<ShipItemView> LuaMethods[];

    explicit ShipItemView(lua_State* L)
        : ref(LuaFindInventoryItem(static_cast<uint32_t>(luaL_checknumber(L, 1))))
    {
    }
    ShipItem* Item() const { return dynamic_cast<ShipItem*>(ref.Get()); }
    int Color(lua_State* L) { return Push(L, Item() ? Item()->m_color : 0); }
    int Damage(lua_State* L)
    {
        int side = static_cast<int>(luaL_checknumber(L, 1));
        return Push(L, Item() && side >= 0 && side < 6 ? Item()->m_damage[side] : 0);
    }
    int PortItem(lua_State* L)
    {
        uint32_t port = static_cast<uint32_t>(luaL_checknumber(L, 1));
        return Push(L, Item() && port < Item()->m_num_aop ? Item()->m_aop_ids[port] : 0);
    }
    int Cargo(lua_State* L)
    {
        int cargo = 0;
        if (Item())
            Item()->Do(ITEM_GET_MAX_CARGO, &cargo);
        return Push(L, static_cast<double>(cargo));
    }

private:
    static int Push(lua_State* L, double value)
    {
        lua_pushnumber(L, value);
        return 1;
    }
    InventoryItemRef ref;
};

const char ShipItemView::LuaTypeName[] = "ShipItemView";
const LunaMethodEntry<ShipItemView> ShipItemView::LuaMethods[] = {
    {"Color", &ShipItemView::Color},
    {"Damage", &ShipItemView::Damage},
    {"PortItem", &ShipItemView::PortItem},
    {"Cargo", &ShipItemView::Cargo},
    {nullptr, nullptr},
};

class ShipEndToEnd : public ShipItemFixture {
protected:
    ShipEndToEnd()
    {
        // Links the ship class, whose file registers its maker.
        static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
        EXPECT_TRUE(linkShip != nullptr);
        objects.SetClassDefs(&GetDynamicClassMGR());
        GetClientLayerVariables().collisionView = 1;  // every ship gets a "Small Port"
        ParameterTable ship;
        FillTable(ship, {{"Mass", "12"}, {"HitPoints", "500"}});
        objects.AddObjectDef(DefinitionInfo{"scoutship", "StdShipClass", "Ship"}, ship, kNoTypeId);
        DefineAddOn("Engine02", "3", {{"ThrustConst", "6000"}, {"MaxSpeed", "100"}, {"SpinConst", "1200"}});
        DefineAddOn("Cell01", "2");
        DefineAddOn("Gun01", "0");
        shipType = Define("scout", "ship", "0",
                          {{"ship", "scoutship"}, {"Cargo", "25"}, {"DefaultWeaponGroups", "0=Small Port"}});
        engineType = Define("engine item", "addon", "0", {{"AddOn", "Engine02"}, {"Mass", "2"}});
        cellType = Define("cell item", "addon", "0", {{"AddOn", "Cell01"}, {"Mass", "1"}});
        gunType = Define("gun item", "addon", "0", {{"AddOn", "Gun01"}, {"Mass", "0.5"}});
    }
    ~ShipEndToEnd() override { GetClientLayerVariables().collisionView = 0; }

    void DefineAddOn(const char* name, const char* type,
                     std::initializer_list<std::pair<const char*, const char*>> more = {})
    {
        ParameterTable table;
        FillTable(table, {{"Type", type}, {"GridPower", "5"}});
        FillTable(table, more);
        ASSERT_EQ(addons.AddDef(name, table), 1);
    }
    AddonItem* Fit(ShipItem* ship, uint32_t type, uint32_t id, uint32_t port, InventoryItemRef& ref)
    {
        ref = store.CreateItem(type);
        auto* item = dynamic_cast<AddonItem*>(ref.Get());
        EXPECT_NE(item, nullptr);
        inventory.Add(ref, id);
        EXPECT_EQ(ship->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(item), static_cast<int>(port)), 1);
        return item;
    }

    uint32_t shipType = 0;
    uint32_t engineType = 0;
    uint32_t cellType = 0;
    uint32_t gunType = 0;
};

TEST_F(ShipEndToEnd, AFittedShipFliesAndItsStateTravelsToAnotherNode)
{
    InventoryItemRef shipRef;
    ShipItem* item = MakeShip(shipType, 100, shipRef);
    ASSERT_EQ(item->GetPortIDByName("Engine"), 0);
    ASSERT_EQ(item->GetPortIDByName("PowerCell"), 1);
    ASSERT_EQ(item->GetPortIDByName("Small Port"), 2);
    EXPECT_EQ(item->m_weapongroups[0], std::vector<int32_t>{2});

    InventoryItemRef engineRef, cellRef, gunRef;
    AddonItem* engine = Fit(item, engineType, 101, 0, engineRef);
    AddonItem* cell = Fit(item, cellType, 102, 1, cellRef);
    AddonItem* gun = Fit(item, gunType, 103, 2, gunRef);

    Object* ship = item->CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(ship, nullptr);
    world.engine.AssignID(ship->key, nullptr);
    ship->AddToWorld(0);
    ASSERT_TRUE(ship->IsValid());
    ShipPortList* ports = nullptr;
    ASSERT_TRUE(ship->Do(kShipPortList, &ports));
    EXPECT_EQ(ports->ports[0].addon, engine->m_addon);
    EXPECT_EQ(ports->ports[1].addon, cell->m_addon);
    EXPECT_EQ(ports->ports[2].addon, gun->m_addon);
    EXPECT_FLOAT_EQ(ship->mass, 12.0f + 2.0f + 1.0f + 0.5f);
    int power = 0;
    item->Do(ITEM_GET_GRID_POWER, &power);
    EXPECT_EQ(power, 15);
    EXPECT_FLOAT_EQ(item->GetEngineValue(), 1200.0f);

    // Full forward thrust for ten steps: the engine pushes the ship along
    // its nose.
    for (int i = 0; i < 10; ++i) {
        ShipControls controls{{0, 0, 0}, {0, 0, 4.0f}, 0, 0};
        item->SetControls(&controls, shipRef);
        item->FireWeaponGroup(0, true, shipRef);
        world.Tick();
    }
    item->FireWeaponGroup(0, false, shipRef);
    EXPECT_GT(ship->position.z, 10.0f);
    EXPECT_FLOAT_EQ(ship->position.x, 0.0f);

    // Wear and paint, then both states go to node 2.
    const uint32_t damage[6] = {70000, 3, 0, 0, 9, 0};
    item->Do(ITEM_SET_DAMAGE, damage);
    item->Do(ITEM_SET_COLOR, 6);
    item->Do(ITEM_SET_OVERLAY_INDEX, 2);
    EventBuf itemState;
    item->GetState(&itemState);
    itemState.EndWrite();
    EventBuf shipState;
    ship->EncodeState(&shipState);
    shipState.EndWrite();
    GVector sentPosition = ship->position;

    ObjectEngine second;
    second.own_node = ObjTestEngine::kOtherNode;
    second.engine_time = world.engine.engine_time;
    TheObjectEngine = &second;
    InventoryItemRef copyRef;
    ShipItem* copy = MakeShip(shipType, 200, copyRef);
    itemState.BeginRead();
    copy->SetState(&itemState);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy->m_damage[i], damage[i]) << i;
    EXPECT_EQ(copy->m_color, 6u);
    EXPECT_EQ(copy->m_overlay, 2u);
    EXPECT_EQ(copy->m_weapongroups, item->m_weapongroups);
    ASSERT_EQ(copy->m_num_aop, item->m_num_aop);
    for (uint32_t i = 0; i < copy->m_num_aop; ++i)
        EXPECT_EQ(copy->m_aop_ids[i], item->m_aop_ids[i]) << i;

    Object* remote = copy->CreateShip(GVector{0, 0, 0}, Quaternion{0, 0, 0, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    ASSERT_NE(remote, nullptr);
    remote->key = ship->key;
    shipState.BeginRead();
    remote->DecodeState(&shipState);
    EXPECT_NEAR(remote->position.z, sentPosition.z, 0.05f);
    ShipHealth* health = nullptr;
    ASSERT_TRUE(remote->Do(kShipHealth, &health));
    EXPECT_EQ(health->damage[0], 70000u);
    copyRef.Reset();
    second.Clear();
    TheObjectEngine = &world.engine;

    // A script reads the item through the view binding.
    lua_State* L = NewLuaHostState();
    ASSERT_NE(L, nullptr);
    Luna<ShipItemView>::Register(L);
    ASSERT_EQ(luaL_loadstring(L, "local s = ShipItemView(100)\n"
                                 "return s:Color(), s:Damage(0), s:PortItem(2), s:Cargo()"),
              0);
    ASSERT_EQ(CallWithTraceback(L, 0, 4), 0);
    EXPECT_EQ(lua_tonumber(L, -4), 6);
    EXPECT_EQ(lua_tonumber(L, -3), 70000);
    EXPECT_EQ(lua_tonumber(L, -2), 103);
    EXPECT_EQ(lua_tonumber(L, -1), 25);
    lua_close(L);
}

}  // namespace
