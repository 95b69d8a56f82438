// The client's object classes: once the client registers them, the class
// registry builds the real class of every weapon and world object class
// name, the scripted zone creator is known to the object manager, and the
// trigger beam makes its fence through the real beam fence.
#include <gtest/gtest.h>

#include "quorvath2/common/addonhooks.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/beamer.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/powerup.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/ubermissile.h"
#include "quorvath2/oeobjects/weaponmine.h"
#include "quorvath2/oeobjects/zone.h"
#include "quorvath3/clientcalls.h"

namespace {

template <typename T>
bool Is(OEObject* object)
{
    return dynamic_cast<T*>(object) != nullptr;
}

TEST(ClientObjectClasses, RegistryBuildsTheRealClasses)
{
    ObjectManager manager;
    gObjectManager = &manager;
    RegisterObjectClasses();
    struct Case {
        const char* className;
        bool (*is)(OEObject*);
    } cases[] = {
        {"StationObjectClass", Is<StationObject>}, {"NGonClass", Is<NGonObject>},
        {"BeamFenceClass", Is<BeamFence>},         {"StdMissileClass", Is<StdMissile>},
        {"UberMissileClass", Is<UberMissile>},     {"StdExplosionClass", Is<StdExplosion>},
        {"WeaponMineClass", Is<WeaponMine>},       {"BeamClass", Is<Beamer>},
        {"PowerUpClass", Is<PowerUpObject>},       {"SafeZoneClass", Is<SafeZoneObject>},
    };
    for (const Case& c : cases) {
        auto* factory = dynamic_cast<ObjectFactory*>(GetDynamicClassMGR().CreateDef(c.className, "Generic"));
        ASSERT_NE(factory, nullptr) << c.className;
        EXPECT_STREQ(factory->BuiltClassName(), factory->PrototypeClassName()) << c.className;
        PrototypeMaker make = FindPrototypeClass(factory->BuiltClassName());
        ASSERT_NE(make, nullptr) << c.className;
        ParameterTable none;
        OEObject* made = make(none);
        EXPECT_TRUE(c.is(made)) << c.className;
        delete made;
        delete factory;
    }
    EXPECT_NE(manager.GetTypeID("lua_zone"), 0xffffu);
    EXPECT_NE(GetAddOnHooks().makeBeamFence, nullptr);
    gObjectManager = nullptr;
}

}  // namespace
