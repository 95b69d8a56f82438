// The object class registry, its sixteen classes, the prototype-class table
// and the factories (drawn in classregistry.h).
//
// Filling, during static initialisation (GetDynamicClassMGR on first use):
//   live-instance registry made --> every row of kClassTable in order:
//   name held already: "%s already defined" on stderr, row skipped;
//   otherwise "loaded class %s" at log level 4 and the row's creator added.
#include "quorvath2/oeobjects/classregistry.h"

#include <cstdio>

#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/categories.h"
#include "quorvath2/oeobjects/oeobject.h"
#include "quorvath2/oeobjects/stdsndobject.h"

namespace {

constexpr int kChainLength = 6;

// One row of the class table: the class name and the prototype class
// followed by its bases, nearest first. The class kind a factory gives is the
// object engine's collision class of the class name.
struct ClassRow {
    const char* className;
    const char* prototypeChain[kChainLength];
};

#define NQ_STDOBJECT_BASES "StdObject", "StdSndObject", "OEObject"
#define NQ_WEAPON_BASES "StdWeapon", NQ_STDOBJECT_BASES

const ClassRow kClassTable[] = {
    {"StdObjectClass", {"FixedObject", NQ_STDOBJECT_BASES}},
    {"StdShipClass", {"StdShip", NQ_STDOBJECT_BASES}},
    {"StdMissileClass", {"StdMissile", NQ_WEAPON_BASES}},
    {"StdTorpedoClass", {"StdMissile", NQ_WEAPON_BASES}},
    {"UberMissileClass", {"UberMissile", "StdMissile", NQ_WEAPON_BASES}},
    {"SafeZoneClass", {"SafeZoneObject", NQ_STDOBJECT_BASES}},
    {"StdMineClass", {"StdMine", NQ_WEAPON_BASES}},
    {"WeaponMineClass", {"WeaponMine", "StdMine", NQ_WEAPON_BASES}},
    {"StdExplosionClass", {"StdExplosion", "OEObject"}},
    {"BeamClass", {"Beamer", NQ_WEAPON_BASES}},
    {"BeamFenceClass", {"BeamFence", NQ_STDOBJECT_BASES}},
    {"SpawnZoneClass", {"SpawnZoneObject", NQ_STDOBJECT_BASES}},
    {"PowerUpClass", {"PowerUpObject", NQ_STDOBJECT_BASES}},
    {"StationObjectClass", {"StationObject", "FixedObject", NQ_STDOBJECT_BASES}},
    {"NavPointClass", {"NavPointObject", "OEObject"}},
    {"NGonClass", {"NGonObject", "FixedObject", NQ_STDOBJECT_BASES}},
};
#undef NQ_WEAPON_BASES
#undef NQ_STDOBJECT_BASES

constexpr int kClassCount = int(sizeof(kClassTable) / sizeof(kClassTable[0]));
static_assert(kClassCount == 16, "the registry holds sixteen object classes");

struct NameLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
using MakerMap = std::map<const char*, PrototypeMaker, NameLess>;

OEObject* MakeOEObject(const ParameterTable&)
{
    return new OEObject();
}

OEObject* MakeStdSndObject(const ParameterTable& params)
{
    return new StdSndObject(params);
}

// Never destroyed: makers are registered from other files' static
// initialisers in any order and read until the process ends.
MakerMap& Makers()
{
    static MakerMap* makers = new MakerMap{{"OEObject", &MakeOEObject}, {"StdSndObject", &MakeStdSndObject}};
    return *makers;
}

// Index of the first maker registered along a row's chain, or -1.
int BuiltLink(const ClassRow& row)
{
    for (int i = 0; i < kChainLength && row.prototypeChain[i]; ++i)
        if (FindPrototypeClass(row.prototypeChain[i]))
            return i;
    return -1;
}

template <typename Factory>
ObjectDef* Create()
{
    return new Factory();
}

const DynamicClassMGR::Creator kCreators[] = {
    &Create<StdObjectFactory>,      &Create<StdShipFactory>,        &Create<StdMissileFactory>,
    &Create<StdTorpedoFactory>,     &Create<UberMissileFactory>,    &Create<SafeZoneObjectFactory>,
    &Create<StdMineFactory>,        &Create<WeaponMineFactory>,     &Create<StdExplosionFactory>,
    &Create<BeamFactory>,           &Create<BeamFenceFactory>,      &Create<SpawnZoneObjectFactory>,
    &Create<PowerUpFactory>,        &Create<StationObjectFactory>,  &Create<NavPointObjectFactory>,
    &Create<NGonFactory>,
};
static_assert(sizeof(kCreators) / sizeof(kCreators[0]) == kClassCount, "one creator per class row");

DynamicClassMGR* FillRegistry()
{
    LiveInstanceRegistry::Get();
    auto* registry = new DynamicClassMGR;
    for (int i = 0; i < kClassCount; ++i)
        registry->AddClass(kClassTable[i].className, kCreators[i]);
    return registry;
}

// Fills the registry during static initialisation, before main.
const bool gRegistryFilled = (GetDynamicClassMGR(), true);

}  // namespace

// ---------------------------------------------------------------------------
// Prototype classes

bool RegisterPrototypeClass(const char* className, PrototypeMaker make)
{
    if (!className || !make)
        return false;
    return Makers().emplace(className, make).second;
}

PrototypeMaker FindPrototypeClass(const char* className)
{
    if (!className)
        return nullptr;
    auto it = Makers().find(className);
    return it == Makers().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Registry

DynamicClassMGR& GetDynamicClassMGR()
{
    static DynamicClassMGR* registry = FillRegistry();  // never destroyed
    return *registry;
}

DynamicClassMGR::~DynamicClassMGR() = default;

bool DynamicClassMGR::AddClass(const char* className, Creator creator)
{
    if (!className || !creator)
        return false;
    if (classes_.count(className)) {
        fprintf(stderr, "%s already defined\n", className);
        return false;
    }
    // Filled before the game log exists: the line goes only to a log that
    // is already there.
    if (GameLog* log = GetGameLog())
        LogPrintfLevel(log, 4, "loaded class %s\n", className);
    classes_.emplace(className, creator);
    return true;
}

DynamicClassMGR::Creator DynamicClassMGR::FindClass(const char* className) const
{
    if (!className)
        return nullptr;
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : it->second;
}

int DefinitionCategoryOf(const char* category)
{
    return GenericClassFromCategory(category);
}

ObjectDef* DynamicClassMGR::CreateDef(const char* className, const char* category)
{
    Creator creator = FindClass(className);
    if (!creator) {
        LogOrPrintf("no luck creating object def %s\n", className ? className : "(null)");
        return nullptr;
    }
    ObjectDef* def = creator();
    def->genericClassType = DefinitionCategoryOf(category);
    return def;
}

// ---------------------------------------------------------------------------
// Factories

ObjectFactory::ObjectFactory(int row) : row_(row)
{
    classType = ObjectClassCollisionClass(kClassTable[row].className);
}

const char* ObjectFactory::ClassName() const
{
    return kClassTable[row_].className;
}

const char* ObjectFactory::PrototypeClassName() const
{
    return kClassTable[row_].prototypeChain[0];
}

const char* ObjectFactory::BuiltClassName() const
{
    const int link = BuiltLink(kClassTable[row_]);
    return link < 0 ? nullptr : kClassTable[row_].prototypeChain[link];
}

void ObjectFactory::BuildPrototype()
{
    if (prototype) {
        OEObject::ReadParametersForType(params, typeId);
        return;
    }
    const char* built = BuiltClassName();
    PrototypeMaker make = built ? FindPrototypeClass(built) : nullptr;
    OEObject* object = make ? make(params) : nullptr;
    if (!object)
        return;
    object->AddRef();
    prototype = object;
    LiveInstanceRegistry::Get().Add(typeId, object);
}

#define NQ_OBJECT_FACTORY(Name, row) \
    Name::Name() : ObjectFactory(row) {}
NQ_OBJECT_FACTORY(StdObjectFactory, 0)
NQ_OBJECT_FACTORY(StdShipFactory, 1)
NQ_OBJECT_FACTORY(StdMissileFactory, 2)
NQ_OBJECT_FACTORY(StdTorpedoFactory, 3)
NQ_OBJECT_FACTORY(UberMissileFactory, 4)
NQ_OBJECT_FACTORY(SafeZoneObjectFactory, 5)
NQ_OBJECT_FACTORY(StdMineFactory, 6)
NQ_OBJECT_FACTORY(WeaponMineFactory, 7)
NQ_OBJECT_FACTORY(StdExplosionFactory, 8)
NQ_OBJECT_FACTORY(BeamFactory, 9)
NQ_OBJECT_FACTORY(BeamFenceFactory, 10)
NQ_OBJECT_FACTORY(SpawnZoneObjectFactory, 11)
NQ_OBJECT_FACTORY(PowerUpFactory, 12)
NQ_OBJECT_FACTORY(StationObjectFactory, 13)
NQ_OBJECT_FACTORY(NavPointObjectFactory, 14)
NQ_OBJECT_FACTORY(NGonFactory, 15)
#undef NQ_OBJECT_FACTORY
