// The ship and add-on methods of "InventoryItem" through a real Lua state,
// over the recording stand-in ship of the ship-item tests.
#include <gtest/gtest.h>

#include "../common/shipitemfixture.h"
#include "itemluastate.h"
#include "luatest.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luaobject.h"

namespace {

// Defines a parameterless flag type and a fighter ship type with 20 cargo whose definition has
// 1000 hit points. It then opens an item Lua state and makes ship item 10 and gun add-on 20. The
// raw pointers let the C++ side inspect what the scripts changed, and ship, gun and flag are
// published as globals.
class LuaShipItemTest : public ShipItemFixture {
protected:
    LuaShipItemTest()
    {
        store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
        flagType = Define("flag item", "flag", "0", {});
        // Set before DefineShip; GetMaxHP later reads this 1000.
        shipDef->params.SetParameter("HitPoints", "1000");
        shipType = DefineShip("fighter", {{"Cargo", "20"}});
        L = NewItemLuaState();
        ship = MakeShip(shipType, 10, shipRef);
        gun = MakeAddon(20, gunRef);
        SetGlobal("ship", shipRef);
        SetGlobal("gun", gunRef);
        SetGlobal("flag", Make(flagType));
    }
    ~LuaShipItemTest() override { lua_close(L); }

    void SetGlobal(const char* name, const InventoryItemRef& item)
    {
        PushInventoryItem(L, item);
        lua_setglobal(L, name);
    }
    std::string Run(const std::string& code) { return RunLua(L, code); }
    void RunCases(const LuaCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Run(cases[i].code), cases[i].expected) << cases[i].code;
    }

    lua_State* L = nullptr;
    uint32_t flagType = 0;
    uint32_t shipType = 0;
    InventoryItemRef shipRef;
    InventoryItemRef gunRef;
    ShipItem* ship = nullptr;
    AddonItem* gun = nullptr;
};

TEST_F(LuaShipItemTest, CreateShipPutsTheObjectInTheWorldOnce)
{
    // The last argument false yields add_flags 1, and the new object must have bit 0x8000 of its
    // type clear.
    EXPECT_EQ(Run("id = ship:CreateShip(gvector(1, 2, 3), quaternion(1, 0, 0, 0), gvector(0, 0, 0), false)\n"
                  "return id ~= nil"),
              "true");
    Object* object = ship->Ship();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsValid());
    EXPECT_EQ(object->type & 0x8000u, 0u);
    EXPECT_EQ(object->add_flags, 1);
    const ObjectKey key = object->key;
    // The key's node is exposed to Lua so the script can compare it with GetShipObjectID's first
    // result.
    lua_pushinteger(L, ObjectKeyNode(key));
    lua_setglobal(L, "NODE");
    // A second CreateShip must return the same id and keep the same key, so the world object is
    // made only once.
    EXPECT_EQ(Run("local again = ship:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0))\n"
                  "local node, oid = ship:GetShipObjectID()\n"
                  "return again == id, oid == id, node == NODE"),
              "true, true, true");
    EXPECT_EQ(ship->Ship()->key, key);
    // After DestroyShip, GetShipObjectID returns nothing and the item holds no object.
    EXPECT_EQ(Run("ship:DestroyShip() return ship:GetShipObjectID()"), "");
    EXPECT_EQ(ship->Ship(), nullptr);
}

TEST_F(LuaShipItemTest, CreateShipChecksItsArguments)
{
    // A number for the position, a vector for the orientation, or a sixth numeric argument raises.
    // A flag item returns nothing, and no case may leave a ship object behind.
    const LuaCase cases[] = {
        {"return (pcall(ship.CreateShip, ship, 1, quaternion(1, 0, 0, 0), gvector(0, 0, 0)))", "false"},
        {"return (pcall(ship.CreateShip, ship, gvector(0, 0, 0), gvector(0, 0, 0), gvector(0, 0, 0)))", "false"},
        {"return (pcall(ship.CreateShip, ship, gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true, 5))",
         "false"},
        {"return flag:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0))", ""},
    };
    RunCases(cases, std::size(cases));
    EXPECT_EQ(ship->Ship(), nullptr);
}

TEST_F(LuaShipItemTest, WeaponGroups)
{
    // Group 2 accepts {0, 1, 3, 99} but keeps only 3, as the final check of m_weapongroups[2]
    // confirms; group 3 keeps 4 and 5 but not 6. Group 500 is refused and reads as an empty table.
    // The ship has 18 groups with defaults 0, 6 and 12, and non-ships answer false or an empty
    // table.
    const LuaCase cases[] = {
        {"return ship:SetWeaponGroup(2, 4, {0, 1, 3, 99})", "true"},
        {"local g = ship:GetWeaponGroup(2) return g[3], g[0], g[1], g[99]", "true, nil, nil, nil"},
        {"return next(ship:GetWeaponGroup(500))", "nil"},
        {"return ship:SetWeaponGroup(500, 1, {3})", "false"},
        {"return ship:SetWeaponGroup(3, 3, {4, 6, 5}), ship:GetWeaponGroup(3)[4], ship:GetWeaponGroup(3)[5],"
         " ship:GetWeaponGroup(3)[6]",
         "true, true, true, nil"},
        {"return ship:GetNumWeaponGroups()", "18"},
        {"return ship:GetPrimaryWeaponGroupID(), ship:GetSecondaryWeaponGroupID(), ship:GetTertiaryWeaponGroupID()",
         "0, 6, 12"},
        {"ship:SetSecondaryWeaponGroupID(4) return ship:GetSecondaryWeaponGroupID()", "4"},
        {"return flag:SetWeaponGroup(1, 1, {3}), next(flag:GetWeaponGroup(1)), flag:GetNumWeaponGroups()", "false, nil"},
        {"return InventoryItem():SetWeaponGroup(1, 1, {3}), next(InventoryItem():GetWeaponGroup(1))", "false, nil"},
    };
    RunCases(cases, std::size(cases));
    EXPECT_EQ(ship->m_weapongroups[2], std::vector<int32_t>{3});
}

TEST_F(LuaShipItemTest, DamageAndHitPoints)
{
    // Damage is spread over six parts with the remainder on the first. 13 gives 2 each plus 1, so
    // 3, 2, 2, 2, 2, 2. 4294967295 gives 715827882 each plus 3, so 715827885 first. A vector of
    // length 40 takes 1000 HP to 960, and RepReload(30) mends 30 of it to reach 990.
    const LuaCase cases[] = {
        {"ship:SetDamage(13) return ship:GetDamage()", "3, 2, 2, 2, 2, 2, 13"},
        {"ship:SetDamage(1, 2, 4294967295) return ship:GetDamage()",
         "715827885, 715827882, 715827882, 715827882, 715827882, 715827882, 4294967295"},
        {"ship:SetDamage(600) ship:Heal() return ship:GetDamage()", "0, 0, 0, 0, 0, 0, 0"},
        {"return ship:GetHP() == ship:GetAmmo(), ship:GetMaxHP() == ship:GetMaxAmmo()", "true, true"},
        {"ship:GetShipSpeed() ship:SetDamage(0) ship:GiveDamage(gvector(0, 0, 40), 1) return ship:GetHP()", "960"},
        {"return ship:GetMaxHP()", "1000"},
        {"return ship:RepReload(30), ship:GetHP()", "0, 990"},
        {"return ship:RepReload()", ""},
        {"return flag:GetDamage()", ""},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaShipItemTest, EnergyAndGrid)
{
    // Empty and flag items answer four zeros, and the ship starts at 50 energy with fraction 0.5,
    // 2 and 100. After draining 20 the fraction 0.3 prints with float precision, and the gun's
    // grid reads 7 and 2.
    const LuaCase cases[] = {
        {"return InventoryItem():GetEnergy()", "0, 0, 0, 0"},
        {"return flag:GetEnergy()", "0, 0, 0, 0"},
        {"return ship:GetEnergy()", "50, 0.5, 2, 100"},
        {"ship:DrainEnergy(20) return ship:GetEnergy()", "30, 0.30000001192093, 2, 100"},
        {"return ship:GetMaxEnergy(), flag:GetMaxEnergy()", "0, 0"},
        {"return flag:GetGridPowerAndUsage()", "0, 0"},
        {"return gun:GetGridPowerAndUsage()", "7, 2"},
        {"return ship:GetShipSpeed(), ship:GetMaxShipSpeed(), flag:GetShipSpeed()", "0, 0, 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaShipItemTest, MaxEnergyIsThePowerCellPortsMaximum)
{
    ParameterTable table;
    table.SetParameter("Type", "2");
    table.SetParameter("PowerMaximum", "120");
    table.SetParameter("PowerIncrease", "9");
    // The power-cell definition must be the first added, number 1.
    ASSERT_EQ(addons.AddDef("cell", table), 1);
    InventoryItemRef cellRef;
    AddonItem* cell = MakeAddon(21, cellRef);
    // The cell item's add-on is released and replaced by one built from the "cell" definition,
    // whose item id must then be set to 21 again.
    cell->m_addon->Release();
    cell->m_addon = addons.CreateAddOn("cell");
    ASSERT_NE(cell->m_addon, nullptr);
    cell->m_addon->itemid = 21;
    // Energy, its fraction, the maximum and the rate all differ.
    float drain = 30.0f;
    // Draining 30 makes the current energy differ from the 120 maximum, so the two cannot be
    // mistaken for each other.
    cell->m_addon->SetValue(AddOnValue::DrainEnergy, &drain);
    SetGlobal("cell", cellRef);
    // The ports carry their add-ons once the ship object exists.
    Run("ship:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), false)");
    const LuaCase cases[] = {
        {"return ship:GetMaxEnergy()", "0"},
        // The gun on port 0 answers no maximum.
        {"ship:ConnectItemToPort(gun, 0) ship:ConnectItemToPort(cell, 1) "
         "return ship:GetItemIDAtPort(1), ship:GetMaxEnergy()",
         "21, 120"},
        {"return flag:GetMaxEnergy(), InventoryItem():GetMaxEnergy()", "0, 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaShipItemTest, PortsAndConnections)
{
    // The ship has 9 ports, and ports 9 and -1 give no type. Port 2 is "gunA" of type 0 at z 2,
    // and an unknown name gives -1. Connecting gun 20 to port 5 is visible both ways, while empty
    // values fail to connect. A numeric item raises on DisconnectItem, and the ship's gun-port
    // position comes back as a gvector.
    const LuaCase cases[] = {
        {"return ship:GetNumAddonPorts()", "9"},
        {"return ship:GetPortType(4), ship:GetPortType(9), ship:GetPortType(-1)", "1, nil"},
        {"local p = ship:GetPortInfo(2) return p.name, p.type, p.position:z(), p.orientation:w()", "gunA, 0, 2, 1"},
        {"return ship:GetPortIDByName('heavy'), ship:GetPortIDByName('none')", "4, -1"},
        {"return ship:ConnectItemToPort(gun, 5), ship:GetItemIDAtPort(5), ship:GetPortIDOfItem(20)", "true, 20, 5"},
        {"return ship:GetItemIDAtPort(4), ship:GetItemIDAtPort(400), ship:GetPortIDOfItem(77)", "nil, nil"},
        {"return ship:ConnectItemToPort(InventoryItem(), 5), InventoryItem():ConnectItemToPort(gun, 5)",
         "false, false"},
        {"return ship:DisconnectItem(gun), ship:GetItemIDAtPort(5)", "true"},
        {"return (pcall(ship.DisconnectItem, ship, 20))", "false"},
        {"return flag:GetNumAddonPorts(), flag:GetPortInfo(0)", "nil"},
        {"return getmetatable(ship:GetGunPortPosition(5)) == getmetatable(gvector(0, 0, 0)), flag:GetGunPortPosition(5)", "true"},
        {"return ship:GetDefaultEngine(), ship:GetDefaultWeapon()", "Engine02"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaShipItemTest, AppearanceRoundTripsUnsigned)
{
    // 4278190335 exceeds the signed 32-bit range, so reading it back intact shows the color is
    // kept unsigned.
    EXPECT_EQ(Run("ship:SetColor(4278190335) ship:SetOverlayIndex(3) return ship:GetColor(), ship:GetOverlayIndex()"),
              "4278190335, 3");
    EXPECT_EQ(Run("return flag:GetColor()"), "0");
}

TEST_F(LuaShipItemTest, AddOnItems)
{
    // The add-on's fields are set directly, so the getters must return exactly 300, 1.5 and 0.25.
    gun->m_addon->projectilespeed = 300.0f;
    gun->m_addon->projectilelife = 1.5f;
    gun->m_addon->autoaimthreshold = 0.25f;
    // Use with an empty carrier, or on a flag item, records nothing; only gun:Use(0, ship) reaches
    // the recorder.
    const LuaCase cases[] = {
        {"return gun:GetLaserSpeed(), gun:GetLaserLife(), gun:GetAutoAimThreshhold()", "300, 1.5, 0.25"},
        {"return flag:GetLaserSpeed()", ""},
        {"return gun:IsBeingUsed(), flag:IsBeingUsed(), InventoryItem():IsBeingUsed()", "false, false, false"},
        {"gun:Use(0, ship) gun:Use(1, InventoryItem()) flag:Use(1, ship)", ""},
        {"return gun:GetAmmoLongDesc(), gun:GetAmmoIcon()", ""},
    };
    RunCases(cases, std::size(cases));
    RecordingAddOn* recorder = Recorder(gun);
    EXPECT_EQ(recorder->uses, std::vector<int>{0});
    EXPECT_EQ(recorder->lastCarrier, ship->Ship());
}

}  // namespace
