// The object class registry and its factories.
//
// The object manager turns each object definition into an ObjectDef through
// the registry (ObjectClassDefs::CreateDef with the definition's class name
// and category string). Every registered class has a creator that makes its
// factory: an ObjectDef that builds the prototype object from the
// definition's parameters on first use and, on a redefinition, makes every
// live object of the type re-read them.
//
// The registry holds sixteen classes (class name, factory, class kind):
//
//   StdObjectClass      StdObjectFactory        0    StdShipClass     StdShipFactory     1
//   StdMissileClass     StdMissileFactory       2    StdTorpedoClass  StdTorpedoFactory  8
//   UberMissileClass    UberMissileFactory      3    SafeZoneClass    SafeZoneObjectFactory 14
//   StdMineClass        StdMineFactory          4    WeaponMineClass  WeaponMineFactory  5
//   StdExplosionClass   StdExplosionFactory     9    BeamClass        BeamFactory        7
//   BeamFenceClass      BeamFenceFactory       14    SpawnZoneClass   SpawnZoneObjectFactory 15
//   PowerUpClass        PowerUpFactory          6    StationObjectClass StationObjectFactory 0
//   NavPointClass       NavPointObjectFactory  13    NGonClass        NGonFactory       14
//
// Prototype classes: a factory constructs its prototype through the
// prototype-class table (class name --> maker). The file that implements an
// object class registers its maker before main (RegisterPrototypeClass);
// each factory asks for its own prototype class first and then for the
// nearest base class registered so far (for example StdMissile, StdWeapon,
// StdObject, StdSndObject), so a class whose own code is not built yet gets
// its nearest built base. StdSndObject and OEObject are always registered.
//
// Both tables are filled during static initialisation and are never
// destroyed; they are only read once main runs.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>

#include "quorvath2/oe/objectdef.h"

class OEObject;
class ParameterTable;

// Definition categories made from the category string.
enum DefinitionCategory : int {
    kCategoryGeneric = 0,
    kCategoryShip = 1,
    kCategoryWeapon = 2,
    kCategoryFixed = 3,
};

// Class kinds of the object classes; the index of the category filters.
enum ObjectClassKind : int {
    kKindFixed = 0,
    kKindShip = 1,
    kKindMissile = 2,
    kKindUberMissile = 3,
    kKindMine = 4,
    kKindWeaponMine = 5,
    kKindPowerUp = 6,
    kKindBeam = 7,
    kKindTorpedo = 8,
    kKindExplosion = 9,
    kKindScriptZone = 10,
    kKindNavPoint = 13,
    kKindZone = 14,  // safe zones, beam fences, n-gons
    kKindSpawnZone = 15,
};

// Constructs an object of one class from a definition's parameters; the
// result holds no reference yet.
using PrototypeMaker = OEObject* (*)(const ParameterTable& params);

// Registers the maker of the object class `className` (for example
// "StdObject", "StdWeapon", "StdShip"). The name is kept, not copied. A name
// already registered keeps its first maker; returns false then.
bool RegisterPrototypeClass(const char* className, PrototypeMaker make);
// The maker registered under the name, or null.
PrototypeMaker FindPrototypeClass(const char* className);

class DynamicClassMGR : public ObjectClassDefs {
public:
    // Makes a new factory with an empty parameter table and no prototype.
    using Creator = ObjectDef* (*)();

    DynamicClassMGR() = default;
    ~DynamicClassMGR() override;  // the names and creators are not owned

    // A new factory of the class, its category set from `category`
    // ("Generic" 0, "Ship" 1, "Weapon" 2, "Fixed" 3, anything else 0 with
    // "Error: unknown generic_class_name '%s'"). Null with "no luck creating
    // object def %s" for a class name not held (exact, case-sensitive).
    ObjectDef* CreateDef(const char* className, const char* category) override;

    // Adds a class; "%s already defined" on standard error and false when the
    // name is held already (the first one stays). The name is kept.
    bool AddClass(const char* className, Creator creator);
    Creator FindClass(const char* className) const;
    size_t ClassCount() const { return classes_.size(); }

private:
    struct NameLess {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };
    std::map<const char*, Creator, NameLess> classes_;
};

// The process-wide registry, filled with the sixteen classes on first use
// (during static initialisation) and never destroyed. The client points the
// object manager at it with ObjectManager::SetClassDefs.
DynamicClassMGR& GetDynamicClassMGR();

// The definition category of a category string (see CreateDef).
int DefinitionCategoryOf(const char* category);

// A factory: the ObjectDef of one row of the class table.
class ObjectFactory : public ObjectDef {
public:
    // First call: constructs the prototype (see the prototype-class table),
    // gives it the definition's reference and lists it in the live-instance
    // registry under the type id. Later calls: every listed object of the
    // type re-reads the parameters; no second prototype is built.
    void BuildPrototype() override;

    // The class-table row: its class name and the prototype class it names.
    const char* ClassName() const;
    const char* PrototypeClassName() const;
    // The class whose maker builds the prototype now (the row's own class or
    // its nearest registered base); null when none is registered.
    const char* BuiltClassName() const;

protected:
    explicit ObjectFactory(int row);

private:
    int row_;
};

#define NQ_OBJECT_FACTORY(Name) \
    class Name : public ObjectFactory { \
    public: \
        Name(); \
    }
NQ_OBJECT_FACTORY(StdObjectFactory);
NQ_OBJECT_FACTORY(StdShipFactory);
NQ_OBJECT_FACTORY(StdMissileFactory);
NQ_OBJECT_FACTORY(StdTorpedoFactory);
NQ_OBJECT_FACTORY(UberMissileFactory);
NQ_OBJECT_FACTORY(SafeZoneObjectFactory);
NQ_OBJECT_FACTORY(StdMineFactory);
NQ_OBJECT_FACTORY(WeaponMineFactory);
NQ_OBJECT_FACTORY(StdExplosionFactory);
NQ_OBJECT_FACTORY(BeamFactory);
NQ_OBJECT_FACTORY(BeamFenceFactory);
NQ_OBJECT_FACTORY(SpawnZoneObjectFactory);
NQ_OBJECT_FACTORY(PowerUpFactory);
NQ_OBJECT_FACTORY(StationObjectFactory);
NQ_OBJECT_FACTORY(NavPointObjectFactory);
NQ_OBJECT_FACTORY(NGonFactory);
#undef NQ_OBJECT_FACTORY
