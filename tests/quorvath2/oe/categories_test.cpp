#include "quorvath2/oe/categories.h"

#include <gtest/gtest.h>

#include <string>

#include "nq/kernel/gamelog.h"
#include "testlog.h"

namespace {

enum { Object = 0, Ship, Missile, UberMissile, Mine, WeaponMine, PowerUp, Beam, Torpedo,
       Explosion, Zone };

TEST(CategoriesCollide, KnownPairs)
{
    struct Case {
        int first, second;
        bool sameNode;
        int expected;
    } cases[] = {
        {Ship, Ship, true, 1},        {Ship, Ship, false, 1},
        {Missile, Ship, true, 0},     // a missile passes through its own node's ships
        {Ship, Missile, true, 1},     // ... but the directed table has the ship first
        {Missile, Ship, false, 1},    {Ship, Torpedo, true, 0},
        {Ship, Torpedo, false, 1},    {Mine, WeaponMine, false, 1},
        {Mine, WeaponMine, true, 0},  {Mine, Mine, false, 0},
        {Object, Ship, true, 0},      {Ship, Object, true, 1},
        {Object, Ship, false, 1},     {PowerUp, Ship, true, 1},
        {PowerUp, Missile, false, 0}, {Beam, Beam, false, 0},
        {Torpedo, Beam, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoriesCollide(c.first, c.second, c.sameNode), c.expected)
            << c.first << "," << c.second << " same node " << c.sameNode;
}

TEST(CategoriesCollide, OtherNodeFilterIsSymmetricAndOutOfRangeNeverCollides)
{
    for (int a = -2; a < 12; ++a) {
        for (int b = -2; b < 12; ++b) {
            EXPECT_EQ(CategoriesCollide(a, b, false), CategoriesCollide(b, a, false)) << a << "," << b;
            if (a < 0 || a > 8 || b < 0 || b > 8) {
                EXPECT_EQ(CategoriesCollide(a, b, true), 0);
                EXPECT_EQ(CategoriesCollide(a, b, false), 0);
            }
        }
    }
    EXPECT_EQ(CategoriesCollide(0x7fffffff, Ship, false), 0);
    EXPECT_EQ(CategoriesCollide(Ship, -0x7fffffff - 1, true), 0);
}

TEST(CategoriesInteract, OctreeTable)
{
    struct Case {
        int a, b, expected;
    } cases[] = {
        {Ship, Ship, 1},   {Ship, Object, 1},       {Object, Ship, 0},
        {Mine, Explosion, 1}, {Explosion, Ship, 1}, {Zone, Ship, 1},
        {Zone, Object, 0}, {11, Ship, 0},           {UberMissile, Ship, 1},
        {Missile, Ship, 0}, {Torpedo, Torpedo, 0},  {WeaponMine, Torpedo, 0},
        // outside 0..11
        {-1, Ship, 0},     {Ship, -1, 0},           {12, Ship, 0},
        {Ship, 12, 0},     {13, 13, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoriesInteract(c.a, c.b, 1), c.expected) << c.a << "," << c.b;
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
