// Collision and interaction filters and the class tables they are indexed by.
//
// Collision classes (fixed per object class by the class factories):
//   0 StdObjectClass, StationObjectClass   5 WeaponMineClass
//   1 StdShipClass                         6 PowerUpClass
//   2 StdMissileClass                      7 BeamClass
//   3 UberMissileClass                     8 StdTorpedoClass
//   4 StdMineClass                         9 StdExplosionClass
//  10 script zones ("lua_zone")           13 NavPointClass
//  14 SafeZoneClass, BeamFenceClass, NGonClass
//  15 SpawnZoneClass
// Only 0..8 collide; 9 and above never do.
#include "quorvath2/oe/categories.h"

#include <cstring>

#include "nq/kernel/gamelog.h"

namespace {

constexpr int kCollideClasses = 9;
constexpr int kInteractClasses = 12;

// [first][second] for two objects of the same node; not symmetric.
const unsigned char kSameNodeCollide[kCollideClasses][kCollideClasses] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 1, 0},
    {1, 0, 0, 1, 1, 1, 0, 0, 1},
    {1, 0, 1, 0, 1, 1, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 1},
    {0, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 0, 0, 1},
    {1, 0, 1, 1, 1, 1, 0, 1, 0},
};

// Objects of different nodes; read in both directions.
const unsigned char kOtherNodeCollide[kCollideClasses][kCollideClasses] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 1, 1},
    {1, 1, 0, 1, 1, 1, 0, 1, 1},
    {1, 1, 1, 0, 1, 1, 0, 1, 1},
    {0, 1, 1, 1, 0, 1, 0, 1, 1},
    {0, 1, 1, 1, 1, 0, 0, 1, 1},
    {0, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 1, 1, 1, 0, 0, 1},
    {1, 1, 1, 1, 1, 1, 0, 1, 0},
};

// Octree pairing: row = the class that takes the first place of the pair.
const unsigned char kOctreeInteract[kInteractClasses][kInteractClasses] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The game-object layer's pairing filter (flag 0): row = the class that
// takes the first place of the pair.
const unsigned char kGameInteract[kInteractClasses][kInteractClasses] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0},
    {1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0},
    {0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct ClassEntry {
    const char* name;
    int collisionClass;
};

const ClassEntry kObjectClasses[] = {
    {"StdObjectClass", 0},    {"StationObjectClass", 0}, {"StdShipClass", 1},
    {"StdMissileClass", 2},   {"UberMissileClass", 3},   {"StdMineClass", 4},
    {"WeaponMineClass", 5},   {"PowerUpClass", 6},       {"BeamClass", 7},
    {"StdTorpedoClass", 8},   {"StdExplosionClass", 9},  {"NavPointClass", 13},
    {"SafeZoneClass", 14},    {"BeamFenceClass", 14},    {"NGonClass", 14},
    {"SpawnZoneClass", 15},
};
static_assert(sizeof(kObjectClasses) / sizeof(kObjectClasses[0]) == 16,
              "the class registry holds sixteen object classes");

const char* const kGenericClassNames[] = {"Generic", "Ship", "Weapon", "Fixed"};

bool InRange(int value, int limit)
{
    return value >= 0 && value < limit;
}

}  // namespace

int CategoriesCollide(int first, int second, bool sameNode)
{
    if (!InRange(first, kCollideClasses) || !InRange(second, kCollideClasses))
        return 0;
    if (sameNode)
        return kSameNodeCollide[first][second];
    return kOtherNodeCollide[first][second] | kOtherNodeCollide[second][first];
}

int CategoriesInteract(int a, int b, int flag)
{
    if (!InRange(a, kInteractClasses) || !InRange(b, kInteractClasses))
        return 0;
    return flag ? kOctreeInteract[a][b] : kGameInteract[a][b];
}

int ObjectClassCollisionClass(const char* className)
{
    if (!className)
        return -1;
    for (const ClassEntry& entry : kObjectClasses) {
        if (strcmp(entry.name, className) == 0)
            return entry.collisionClass;
    }
    return -1;
}

int GenericClassFromCategory(const char* category)
{
    if (category) {
        for (int i = 0; i < int(sizeof(kGenericClassNames) / sizeof(kGenericClassNames[0])); ++i) {
            if (strcmp(kGenericClassNames[i], category) == 0)
                return i;
        }
    }
    LogOrPrintf("Error: unknown generic_class_name '%s'\n", category ? category : "(null)");
    return 0;
}
