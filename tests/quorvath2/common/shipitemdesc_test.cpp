// The ship item's description text: the weapons line by the port types of
// the ship definition, and the cargo line with and without cargo in use.
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "shipitemfixture.h"

namespace {

class ShipDescriptionTest : public ShipItemFixture {
protected:
    ShipDescriptionTest()
    {
        // The array is static, so the table handed to SetLogMessageTable outlives this
        // constructor; every index not assigned here stays null.
        static const char* table[259] = {};
        table[99] = "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n";
        // Indexes 256 to 258 hold the format strings for the armour, empty-cargo and cargo-in-use
        // lines that the expectations below compare against.
        table[256] = "Armor: %u/%u";
        table[257] = "Cargo Capacity: %u cu";
        table[258] = "Cargo: %u/%u cu";
        SetLogMessageTable(table, 259);
    }

    // The description of a new item over a ship definition with the ports.
    std::string Describe(const char* hull, const std::vector<FakeShip::PortSpec>& ports)
    {
        // Each call registers a new object definition under the hull name, so every case in a loop
        // needs its own hull name.
        objects.RegisterDef(hull, new FakeShipDef(ports), kNoTypeId);
        ParameterTable table;
        // Only "ship" is set, naming the definition just registered; with no EngineObjectType
        // parameter the description has no engine lines.
        FillTable(table, {{"ship", hull}});
        InventoryItemRef ref;
        // An id of 0 makes MakeShip leave the item out of the inventory.
        ShipItem* item = MakeShip(store.AddDef(DefinitionInfo{hull, "ship", "0"}, table, -1), 0, ref);
        std::string text;
        // Do returns 1 once it has written the description into `text`.
        EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &text), 1);
        return text;
    }
};

// The line that starts with `prefix`, without its line break; empty when none.
std::string LineOf(const std::string& text, const std::string& prefix)
{
    // Searching for a line break before `prefix` means a match on the very first line is never
    // found; `at` is the index of that line break.
    size_t at = text.find("\n" + prefix);
    if (at == std::string::npos)
        return "";
    size_t end = text.find('\n', at + 1);
    // For "Armor: 1/2\nCargo: 6/40 cu" and "Cargo", `at` is 10 and `end` is npos, so the rest of
    // the text from 11, "Cargo: 6/40 cu", is returned.
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Only small and large weapon ports are counted; engine and turret ports are not, and a ship with
// no weapon ports reads "None".
TEST_F(ShipDescriptionTest, WeaponsLineCountsSmallAndLargePorts)
{
    const FakeShip::PortSpec engine{"Engine", kPortEngine, {0, 0, 0}};
    const FakeShip::PortSpec small{"gun", kPortSmallWeapon, {0, 0, 1}};
    const FakeShip::PortSpec large{"cannon", kPortLargeWeapon, {0, 0, 2}};
    const FakeShip::PortSpec turret{"turret", kPortTurret, {0, 1, 0}};
    struct Case {
        const char* hull;
        std::vector<FakeShip::PortSpec> ports;
        const char* line;
    } cases[] = {
        {"two small", {engine, small, small}, "Weapons: 2 Small"},
        {"one large", {engine, large}, "Weapons: 1 Large"},
        {"mixed", {small, large, large, turret}, "Weapons: 1 Small, 2 Large"},
        {"turret only", {engine, turret}, "Weapons: None"},
        {"no ports", {}, "Weapons: None"},
    };
    for (const Case& c : cases) {
        const std::string text = Describe(c.hull, c.ports);
        EXPECT_EQ(LineOf(text, "Weapons:"), c.line) << c.hull;
        // Engine lines would only appear with an EngineObjectType parameter, which these
        // definitions never get.
        EXPECT_EQ(text.find("Thrust"), std::string::npos) << "no engine definition, no engine lines";
    }
}

TEST_F(ShipDescriptionTest, CargoLineShowsWhatIsInUse)
{
    // The definition lies over "testship" with a capacity of 40 from the "Cargo" parameter.
    uint32_t type = DefineShip("hauler", {{"Cargo", "40"}});
    InventoryItemRef ref;
    // Id 10 puts the ship in the inventory, so the crate can name it as its container.
    ShipItem* item = MakeShip(type, 10, ref);
    std::string text;
    item->Do(ITEM_GET_EXTENDED_DESC, &text);
    EXPECT_EQ(LineOf(text, "Cargo"), "Cargo Capacity: 40 cu");

    InventoryItemRef crateRef;
    AddonItem* crate = MakeAddon(30, crateRef);  // volume 3
    // Two crates of volume 3 take 2 × 3 = 6 cu of the 40.
    crate->quantity = 2;
    crate->SetContainer(10);
    // Cleared so only the second description is checked, whether Do appends to `text` or replaces
    // it.
    text.clear();
    item->Do(ITEM_GET_EXTENDED_DESC, &text);
    EXPECT_EQ(LineOf(text, "Cargo"), "Cargo: 6/40 cu");
    // rfind from position 0 only matches a prefix, so this checks that the armour line is the very
    // first line.
    EXPECT_EQ(text.rfind("Armor: ", 0), 0u) << "armour first";
}

}  // namespace
