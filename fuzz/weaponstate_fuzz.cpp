// Fuzz target for the received states of the weapon objects: the first byte
// chooses the class (its value modulo seven: missile, torpedo, guided
// missile, mine, sentry mine, beam, power-up), the rest is the state of one
// object update for a remote object of that class. The object is made
// through the class registry from a definition, decodes the state, enters
// a world that holds a remote ship (object 4 of node 3, the target the
// guided missile and sentry mine states may name) and an explosion type,
// is stepped, decodes the same state once more and leaves the world.
#include <cstdint>

#include "fuzzobjects.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/weaponclasses.h"

namespace {

const char* const kClasses[] = {"StdMissileClass", "StdTorpedoClass", "UberMissileClass", "StdMineClass",
                                "WeaponMineClass", "BeamClass",       "PowerUpClass"};
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));

uint32_t Define(ObjectManager& manager, const char* name, const char* className, const char* category)
{
    ParameterTable table;
    table.SetParameter("HitPoints", "1000");
    table.SetParameter("TimeOut", "5");
    table.SetParameter("proximity", "20");
    table.SetParameter("Length", "50");
    ParameterTableLoader::Dispatch("object", DefinitionInfo{name, className, category}, table);
    return manager.GetTypeID(name);
}

Object* Make(ObjectManager& manager, uint32_t type, uint16_t id, uint16_t node, GVector at)
{
    _object request{{at, {0, 0, 0}, QuatIdentity(), {0, 0, 0}}, 0, MakeObjectKey(id, node), type};
    return manager.CreateObject(&request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    // The ship class registers its maker in its own file: a use keeps it.
    static float (StdShip::*volatile linkShip)() const = &StdShip::HealthFraction;
    static bool ready = (InstallHuffmanContextTables(), WeaponClassesRegistered(), true);
    (void)ready;
    (void)linkShip;
    {
        FuzzObjectWorld world;
        ObjectManager& manager = world.manager;
        Define(manager, "LaserSparks", "StdExplosionClass", "Generic");
        const uint32_t shipType = Define(manager, "fuzzship", "StdShipClass", "Ship");
        const int kind = data[0] % kClassCount;
        const uint32_t type = Define(manager, "fuzzweapon", kClasses[kind], kind == 6 ? "Generic" : "Weapon");
        Object* ship = Make(manager, shipType, 4, 3, {0, 0, 30});
        if (ship)
            ship->AddToWorld(0);
        if (Object* remote = Make(manager, type, 7, 2, {0, 0, 0})) {
            DecodeObjectState(remote, data + 1, size - 1);
            remote->AddToWorld(0);
            world.Step(4);
            if (remote->IsValid())
                DecodeObjectState(remote, data + 1, size - 1);
            if (remote->IsValid())
                remote->RemoveFromWorld();
            remote->Release();
        }
        if (ship) {
            if (ship->IsValid())
                ship->RemoveFromWorld();
            ship->Release();
        }
    }
    return 0;
}
