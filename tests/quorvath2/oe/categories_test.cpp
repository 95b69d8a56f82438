#include "quorvath2/oe/categories.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "testlog.h"

namespace {

// The three filter tables cell by cell, one string per row: row = the first
// class, column = the second, '1' where the pair may collide (interact).
const char* const kSameNode[9] = {
    "000000000", "111000010", "100111001", "101011011", "001100011",
    "001100011", "010000000", "100111001", "101111010",
};
const char* const kOtherNode[9] = {
    "000000000", "111000011", "110111011", "111011011", "011101011",
    "011110011", "010000000", "110111001", "111111010",
};
const char* const kInteract[12] = {
    "000000000000", "111000010000", "100111001000", "111011011000",
    "011100011100", "011100010100", "010000000000", "100111000000",
    "101111000000", "010000000000", "010000000000", "000000000000",
};
// The game-object layer's pairing table (flag 0).
const char* const kGameInteract[12] = {
    "000000000000", "111011011110", "110111001000", "111011011000",
    "011101011100", "011110011100", "010000000000", "110111000000",
    "111111000000", "010011000000", "010000000000", "010000000000",
};

int Cell(const char* const* rows, int count, int row, int column)
{
    if (row < 0 || row >= count || column < 0 || column >= count)
        return 0;
    return rows[row][column] == '1';
}

// Every cell of the same-node and other-node collision tables (the other
// node's read both ways round), of the octree's interaction table and of
// the game layer's pairing table, plus
// classes just outside each table and at the ends of int.
TEST(CategoryTables, EveryCellAsDocumented)
{
    std::vector<int> classes = {INT_MIN, -1, 12, 13, INT_MAX};
    for (int c = 0; c < 12; ++c)
        classes.push_back(c);
    for (int a : classes) {
        for (int b : classes) {
            SCOPED_TRACE(testing::Message() << a << ", " << b);
            EXPECT_EQ(CategoriesCollide(a, b, true), Cell(kSameNode, 9, a, b));
            EXPECT_EQ(CategoriesCollide(a, b, false),
                      Cell(kOtherNode, 9, a, b) | Cell(kOtherNode, 9, b, a));
            EXPECT_EQ(CategoriesInteract(a, b, 1), Cell(kInteract, 12, a, b));
            EXPECT_EQ(CategoriesInteract(a, b, 0), Cell(kGameInteract, 12, a, b));
        }
    }
}

TEST(ObjectClasses, CollisionClassOfEveryRegisteredName)
{
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"StdObjectClass", 0},  {"StationObjectClass", 0}, {"StdShipClass", 1},
        {"StdMissileClass", 2}, {"UberMissileClass", 3},   {"StdMineClass", 4},
        {"WeaponMineClass", 5}, {"PowerUpClass", 6},       {"BeamClass", 7},
        {"StdTorpedoClass", 8}, {"StdExplosionClass", 9},  {"NavPointClass", 13},
        {"SafeZoneClass", 14},  {"BeamFenceClass", 14},    {"NGonClass", 14},
        {"SpawnZoneClass", 15},
        {"stdshipclass", -1},   {"StdShip", -1},           {"", -1},
        {"lua_zone", -1},       {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectClassCollisionClass(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(ObjectClasses, GenericClassFromCategory)
{
    RecordingLog log;
    ScopedGameLog logScope(&log);
    struct Case {
        const char* category;
        int expected;
        const char* message;
    } cases[] = {
        {"Generic", 0, ""},
        {"Ship", 1, ""},
        {"Weapon", 2, ""},
        {"Fixed", 3, ""},
        {"ship", 0, "Error: unknown generic_class_name 'ship'\n"},
        {"", 0, "Error: unknown generic_class_name ''\n"},
        {nullptr, 0, "Error: unknown generic_class_name '(null)'\n"},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(GenericClassFromCategory(c.category), c.expected);
        EXPECT_EQ(log.Joined(), c.message);
    }
}

}  // namespace
