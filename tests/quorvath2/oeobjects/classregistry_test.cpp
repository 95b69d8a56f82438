// The object class registry, its factories and their prototypes, driven
// through the object manager and its "object" definition loader.
#include <cstring>
#include <string>
#include <typeinfo>

#include "quorvath2/oe/categories.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/objtest_engine.h"
#include "quorvath2/oeobjects/stdsndobject.h"

namespace {

// A fixed object of the test: registered under the name the plain-object and
// station rows ask for first.
class TestFixed : public StdSndObject {
public:
    // Built from a definition's parameters; Clone copies the whole object, so clones start as
    // copies of the prototype.
    explicit TestFixed(const ParameterTable& params) : StdSndObject(params) {}
    Object* Clone() override { return new TestFixed(*this); }
};

OEObject* MakeTestFixed(const ParameterTable& params)
{
    return new TestFixed(params);
}

// Registered during static initialisation, before any test runs; a second registration under the
// same name returns false.
const bool gFixedRegistered = RegisterPrototypeClass("FixedObject", &MakeTestFixed);

// One row per registered class: its name, its kind (classType), the prototype class it asks for,
// the class actually built with what this test links, and the factory's dynamic type.
struct RowCase {
    const char* className;
    int kind;
    const char* prototypeClass;
    const char* builtClass;  // with the classes this test links
    const std::type_info& factory;
};

// Rows whose prototype class has no registered maker build the nearest base instead: StdSndObject,
// OEObject or FixedObject.
const RowCase kRows[] = {
    {"StdObjectClass", 0, "FixedObject", "FixedObject", typeid(StdObjectFactory)},
    {"StdShipClass", 1, "StdShip", "StdSndObject", typeid(StdShipFactory)},
    {"StdMissileClass", 2, "StdMissile", "StdSndObject", typeid(StdMissileFactory)},
    {"StdTorpedoClass", 8, "StdMissile", "StdSndObject", typeid(StdTorpedoFactory)},
    {"UberMissileClass", 3, "UberMissile", "StdSndObject", typeid(UberMissileFactory)},
    {"SafeZoneClass", 14, "SafeZoneObject", "StdSndObject", typeid(SafeZoneObjectFactory)},
    {"StdMineClass", 4, "StdMine", "StdSndObject", typeid(StdMineFactory)},
    {"WeaponMineClass", 5, "WeaponMine", "StdSndObject", typeid(WeaponMineFactory)},
    {"StdExplosionClass", 9, "StdExplosion", "OEObject", typeid(StdExplosionFactory)},
    {"BeamClass", 7, "Beamer", "StdSndObject", typeid(BeamFactory)},
    {"BeamFenceClass", 14, "BeamFence", "StdSndObject", typeid(BeamFenceFactory)},
    {"SpawnZoneClass", 15, "SpawnZoneObject", "StdSndObject", typeid(SpawnZoneObjectFactory)},
    {"PowerUpClass", 6, "PowerUpObject", "StdSndObject", typeid(PowerUpFactory)},
    {"StationObjectClass", 0, "StationObject", "FixedObject", typeid(StationObjectFactory)},
    {"NavPointClass", 13, "NavPointObject", "OEObject", typeid(NavPointObjectFactory)},
    {"NGonClass", 14, "NGonObject", "FixedObject", typeid(NGonFactory)},
};

TEST(DynamicClassMGR, HoldsTheSixteenClassesWithTheirFactoriesAndKinds)
{
    ASSERT_TRUE(gFixedRegistered);
    DynamicClassMGR& registry = GetDynamicClassMGR();
    // Sixteen classes, one per row of kRows.
    EXPECT_EQ(registry.ClassCount(), 16u);
    for (const RowCase& row : kRows) {
        // CreateDef returns a new definition owned by the caller, deleted at the end of each row.
        ObjectDef* def = registry.CreateDef(row.className, "Generic");
        ASSERT_NE(def, nullptr) << row.className;
        EXPECT_TRUE(typeid(*def) == row.factory) << row.className;
        auto* factory = dynamic_cast<ObjectFactory*>(def);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(def->classType, row.kind) << row.className;
        EXPECT_STREQ(factory->ClassName(), row.className);
        EXPECT_STREQ(factory->PrototypeClassName(), row.prototypeClass);
        EXPECT_STREQ(factory->BuiltClassName(), row.builtClass) << row.className;
        // A fresh definition has no prototype and no parameters; the prototype is built on the
        // first object created from it.
        EXPECT_EQ(def->prototype, nullptr);
        EXPECT_EQ(def->params.Count(), 0u);
        delete def;
    }
}

TEST(DynamicClassMGR, ClassNamesAreExactAndCategoriesMapByTable)
{
    DynamicClassMGR& registry = GetDynamicClassMGR();
    // Lookup is exact: a different case, a trailing space or a null name gives no definition.
    EXPECT_EQ(registry.CreateDef("stdShipClass", "Ship"), nullptr);
    EXPECT_EQ(registry.CreateDef("StdShipClass ", "Ship"), nullptr);
    EXPECT_EQ(registry.CreateDef(nullptr, "Ship"), nullptr);

    struct Case {
        const char* category;
        int expected;
    };
    // The category sets genericClassType from a fixed table: Generic 0, Ship 1, Weapon 2, Fixed 3;
    // a lower-case name, an empty string or null all fall back to 0.
    const Case cases[] = {{"Generic", 0}, {"Ship", 1}, {"Weapon", 2}, {"Fixed", 3},
                          {"ship", 0},    {"", 0},     {nullptr, 0}};
    for (const Case& c : cases) {
        ObjectDef* def = registry.CreateDef("StdShipClass", c.category);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->genericClassType, c.expected) << (c.category ? c.category : "(null)");
        delete def;
    }
}

// A maker that builds nothing; only its address is compared.
ObjectDef* NoDef()
{
    return nullptr;
}

TEST(DynamicClassMGR, ADuplicateNameKeepsTheFirstClass)
{
    // A registry of its own, so adding "X" leaves the global one unchanged.
    DynamicClassMGR registry;
    EXPECT_TRUE(registry.AddClass("X", &NoDef));
    // A second class under a taken name is refused and the first maker stays.
    EXPECT_FALSE(registry.AddClass("X", GetDynamicClassMGR().FindClass("StdShipClass")));
    EXPECT_EQ(registry.FindClass("X"), &NoDef);
    // The prototype map works the same way: "FixedObject" keeps MakeTestFixed.
    EXPECT_FALSE(RegisterPrototypeClass("FixedObject", &MakeTestFixed));
    EXPECT_EQ(FindPrototypeClass("FixedObject"), &MakeTestFixed);
}

// The object manager with the registry, fed through the definition loader.
class FactoryTest : public ::testing::Test {
protected:
    // Each test gets a fresh object manager that looks classes up in the global registry.
    void SetUp() override
    {
        manager = new ObjectManager;
        manager->SetClassDefs(&GetDynamicClassMGR());
    }
    // Held objects are released before the manager that made them is deleted, then the loader's
    // definitions are destroyed.
    void TearDown() override
    {
        for (Object* object : held)
            object->Release();
        delete manager;
        ParameterTableLoader::DestroyAll();
    }

    // Sends an "object" definition through the loader with a chosen sound loop and one extra key,
    // and returns the manager's id for the name, kNoTypeId if it was not taken.
    uint32_t Define(const char* name, const char* className, const char* loop)
    {
        ParameterTable params;
        params.SetParameter("SoundLoop", loop);
        params.SetParameter("Other", "x");
        const DefinitionInfo info{name, className, "Generic"};
        EXPECT_TRUE(ParameterTableLoader::Dispatch("object", info, params));
        return manager->GetTypeID(name);
    }
    Object* Create(uint32_t type, uint16_t id)
    {
        // A zeroed state with identity orientation, key (id, 1) and the given type.
        _object state{{{0, 0, 0}, {0, 0, 0}, QuatIdentity(), {0, 0, 0}}, 0, MakeObjectKey(id, 1), type};
        Object* object = manager->CreateObject(&state);
        if (object)
            held.push_back(object);
        return object;
    }

    ObjTestEngine env;
    ObjectManager* manager = nullptr;
    std::vector<Object*> held;
};

TEST_F(FactoryTest, PrototypeIsBuiltOnceAndClonesAreListed)
{
    const uint32_t type = Define("rock", "StdObjectClass", "hum");
    ASSERT_NE(type, kNoTypeId);
    ObjectDef* def = manager->GetDef(type);
    EXPECT_EQ(def->prototype, nullptr);

    // Creating the first object builds the prototype; the second reuses it.
    Object* a = Create(type, 1);
    Object* b = Create(type, 2);
    ASSERT_NE(a, nullptr);
    Object* proto = def->prototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_NE(dynamic_cast<TestFixed*>(proto), nullptr);
    EXPECT_NE(dynamic_cast<TestFixed*>(a), nullptr);
    // The definition holds the prototype's one reference and this fixture holds the clone's.
    EXPECT_EQ(proto->refcount, 1);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(a->type, type);
    EXPECT_EQ(a->collision_class, 0);
    EXPECT_EQ(a->key, MakeObjectKey(1, 1));
    // Three live instances: the prototype and the two clones.
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(type), 3u);
    EXPECT_TRUE(LiveInstanceRegistry::Get().Contains(type, static_cast<OEObject*>(proto)));
    // The clone's sound loop came from the prototype built with "hum".
    EXPECT_STREQ(static_cast<StdSndObject*>(b)->SoundLoopName(), "hum");
}

TEST_F(FactoryTest, RedefinitionReReadsPrototypeAndLiveClonesWithoutANewPrototype)
{
    const uint32_t type = Define("buoy", "NGonClass", "hum");
    auto* a = static_cast<StdSndObject*>(Create(type, 1));
    ASSERT_NE(a, nullptr);
    a->AddToWorld(0);
    Object* proto = manager->GetDef(type)->prototype;

    // Defining the same name again keeps its type id.
    EXPECT_EQ(Define("buoy", "NGonClass", "drone"), type);

    // The existing prototype is read again instead of replaced, and the new sound loop reaches
    // both it and the live clone; the live count stays at two.
    EXPECT_EQ(manager->GetDef(type)->prototype, proto);
    EXPECT_STREQ(static_cast<StdSndObject*>(proto)->SoundLoopName(), "drone");
    EXPECT_STREQ(a->SoundLoopName(), "drone");
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(type), 2u);
    a->RemoveFromWorld();
}

TEST_F(FactoryTest, ClearingTheDefinitionsLeavesLiveClonesWhole)
{
    const uint32_t type = Define("mine", "StdMineClass", "tick");
    auto* a = static_cast<StdSndObject*>(Create(type, 1));
    ASSERT_NE(a, nullptr);
    // Clearing removes the prototype from the live instances while the clone keeps its parameters.
    manager->Clear();
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(type), 1u);  // the prototype went
    EXPECT_STREQ(a->SoundLoopName(), "tick");
}

TEST_F(FactoryTest, ClassesWithoutOwnCodeGetTheirNearestBase)
{
    const uint32_t nav = Define("beacon", "NavPointClass", nullptr);
    const uint32_t boom = Define("blast", "StdExplosionClass", nullptr);
    const uint32_t ship = Define("fighter", "StdShipClass", "engine");
    Object* n = Create(nav, 1);
    Object* e = Create(boom, 2);
    Object* s = Create(ship, 3);
    ASSERT_TRUE(n && e && s);
    // Explosions and nav points have no class of their own, so a plain OEObject is built; ships
    // get StdSndObject.
    EXPECT_TRUE(typeid(*n) == typeid(OEObject));
    EXPECT_TRUE(typeid(*e) == typeid(OEObject));
    EXPECT_TRUE(typeid(*s) == typeid(StdSndObject));
    // The collision class is the row's kind: 13, 9 and 1.
    EXPECT_EQ(n->collision_class, 13);
    EXPECT_EQ(e->collision_class, 9);
    EXPECT_EQ(s->collision_class, 1);
}

TEST_F(FactoryTest, UnknownClassGivesNoDefinition)
{
    ParameterTable params;
    const DefinitionInfo info{"thing", "NoSuchClass", "Generic"};
    // The loader's result is not checked; the point is that no type is registered under the name.
    ParameterTableLoader::Dispatch("object", info, params);
    EXPECT_EQ(manager->GetTypeID("thing"), kNoTypeId);
}

TEST(CategoryFilters, GameLayerPairTableAndRanges)
{
    // Ships pair with mines and explosions in the game layer's table only.
    EXPECT_EQ(CategoriesInteract(1, 4, 0), 1);
    // The third argument switches tables: ships and mines interact with 0 but not with 1.
    EXPECT_EQ(CategoriesInteract(1, 4, 1), 0);
    EXPECT_EQ(CategoriesInteract(9, 1, 0), 1);
    EXPECT_EQ(CategoriesInteract(11, 1, 0), 1);
    EXPECT_EQ(CategoriesInteract(0, 1, 0), 0);
    // Kinds outside the table's range, -1 and 12 to 15 here, interact with nothing.
    for (int k : {-1, 12, 13, 14, 15}) {
        EXPECT_EQ(CategoriesInteract(k, 1, 0), 0);
        EXPECT_EQ(CategoriesInteract(1, k, 0), 0);
    }
    // With the third argument true, order matters: 1 with 0 collides, 0 with 1 does not; with
    // false both orders collide.
    EXPECT_EQ(CategoriesCollide(1, 0, true), 1);
    EXPECT_EQ(CategoriesCollide(0, 1, true), 0);
    EXPECT_EQ(CategoriesCollide(0, 1, false), 1);
    // Two objects of kind 2 never collide either way, while two of kind 1 do.
    EXPECT_EQ(CategoriesCollide(2, 2, true), 0);
    EXPECT_EQ(CategoriesCollide(2, 2, false), 0);
    EXPECT_EQ(CategoriesCollide(1, 1, false), 1);
}

}  // namespace
