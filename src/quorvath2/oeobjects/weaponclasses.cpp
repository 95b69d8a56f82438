// Registration of the weapon family's prototype classes (weaponclasses.h).
#include "quorvath2/oeobjects/weaponclasses.h"

#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/beamer.h"
#include "quorvath2/oeobjects/powerup.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdmine.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/ubermissile.h"
#include "quorvath2/oeobjects/weaponmine.h"

namespace {

// There is one maker per class, instantiated for each table entry; it hands back a new object
// built from the parameter table.
template <typename T>
OEObject* Make(const ParameterTable& params)
{
    return new T(params);
}

struct WeaponClass {
    const char* name;
    PrototypeMaker make;
};
const WeaponClass kWeaponClasses[] = {
    {"StdExplosion", &Make<StdExplosion>},
    {"StdMissile", &Make<StdMissile>},
    {"UberMissile", &Make<UberMissile>},
    {"StdMine", &Make<StdMine>},
    {"WeaponMine", &Make<WeaponMine>},
    {"Beamer", &Make<Beamer>},
    {"PowerUpObject", &Make<PowerUpObject>},
};

bool RegisterAll()
{
    bool all = true;
    // The call comes before && all so that a failed registration never skips the remaining
    // classes; the result is true only if each one succeeded.
    for (const WeaponClass& c : kWeaponClasses)
        all = RegisterPrototypeClass(c.name, c.make) && all;
    return all;
}
// This is set during static initialisation, so registration runs before main.
const bool kRegistered = RegisterAll();

}  // namespace

bool WeaponClassesRegistered()
{
    return kRegistered;
}
