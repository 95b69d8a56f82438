// Object definitions and the object manager, driven through a small stand-in
// class registry whose factories build a marked prototype from "Mark".
#include "quorvath2/oe/objectmanager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quorvath2/oe/categories.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/object.h"

namespace {

// Count the MarkedObject and MarkedDef instances still alive. TearDown expects both at 0, so every
// prototype, clone and definition must be freed.
int liveObjects = 0;
int liveDefs = 0;

struct MarkedObject : Object {
    MarkedObject() { ++liveObjects; }
    // The copy carries mark, so clones keep the mark their prototype was built with.
    MarkedObject(const MarkedObject& other) : Object(other), mark(other.mark) { ++liveObjects; }
    ~MarkedObject() override { --liveObjects; }
    Object* Clone() override { return new MarkedObject(*this); }
    std::string mark;
};

// A factory: the first build makes the prototype, later builds re-read the
// parameters into it. `buildsPrototype` false models a factory that fails.
struct MarkedDef : ObjectDef {
    MarkedDef() { ++liveDefs; }
    ~MarkedDef() override { --liveDefs; }
    // builds counts every call, including ones that make nothing, so tests see how often a build
    // was asked for.
    void BuildPrototype() override
    {
        ++builds;
        if (!buildsPrototype)
            return;
        // The prototype is made once and holds one reference; later builds only re-read Mark into
        // it.
        if (!prototype) {
            prototype = new MarkedObject;
            prototype->AddRef();
        }
        const char* mark = params.GetParameter("Mark");
        // A missing Mark becomes an empty string.
        static_cast<MarkedObject*>(prototype)->mark = mark ? mark : "";
    }
    int builds = 0;
    bool buildsPrototype = true;
};

// Holds the game's class names; unknown names are refused with the registry's
// own log line.
struct StandInRegistry : ObjectClassDefs {
    ObjectDef* CreateDef(const char* className, const char* category) override
    {
        // A negative collision class means the name is not a known class.
        const int classType = ObjectClassCollisionClass(className);
        if (classType < 0) {
            printf("no luck creating object def %s\n", className);
            return nullptr;
        }
        auto* def = new MarkedDef;
        def->classType = classType;
        def->genericClassType = GenericClassFromCategory(category);
        // Only SpawnZoneClass gets a factory that builds no prototype.
        def->buildsPrototype = strcmp(className, "SpawnZoneClass") != 0;
        return def;
    }
};

class ObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        liveObjects = 0;
        liveDefs = 0;
        manager = new ObjectManager;
        manager->SetClassDefs(&registry);
    }
    void TearDown() override
    {
        delete manager;
        // Destroys every registered loader, including ones left by managers already deleted, so
        // the next test starts with none.
        ParameterTableLoader::DestroyAll();
        // Any count above 0 here means a prototype, clone or definition outlived the manager.
        EXPECT_EQ(liveDefs, 0);
        EXPECT_EQ(liveObjects, 0);
    }

    uint32_t Add(const char* name, const char* className, const char* category,
                 const char* mark = nullptr, uint32_t id = kNoTypeId)
    {
        ParameterTable params;
        params.SetParameter("Mark", mark);
        const DefinitionInfo info{name, className, category};
        // Returns the type id given to the definition, or kNoTypeId when the definition is
        // refused.
        const uint32_t given = manager->AddObjectDef(info, params, id);
        EXPECT_EQ(params.Count(), 0u) << "the manager takes the caller's entries";
        return given;
    }
    // The cast is unchecked; the result is null for an unknown name.
    MarkedDef* Def(const char* name) { return static_cast<MarkedDef*>(manager->GetDefByName(name)); }

    StandInRegistry registry;
    ObjectManager* manager = nullptr;
};

TEST_F(ObjectManagerTest, IdsCountDefinitionsAndRepeatedNamesKeepTheirId)
{
    // Ids are handed out in order from 0. A repeated name returns its first id and is counted
    // once.
    EXPECT_EQ(Add("A", "StdObjectClass", "Generic", "a1"), 0u);
    EXPECT_EQ(Add("B", "StdShipClass", "Ship"), 1u);
    EXPECT_EQ(Add("A", "StdShipClass", "Ship", "a2"), 0u);
    EXPECT_EQ(manager->DefCount(), 2u);

    // The repeat changes only the parameters: class numbers and id stay.
    MarkedDef* a = Def("A");
    ASSERT_NE(a, nullptr);
    // The class numbers stay those of the first add, StdObjectClass in Generic, and both are 0
    // here.
    EXPECT_EQ(a->classType, 0);
    EXPECT_EQ(a->genericClassType, 0);
    EXPECT_EQ(a->typeId, 0u);
    EXPECT_STREQ(a->GetParameter("Mark"), "a2");
    EXPECT_STREQ(a->name, "A");
    EXPECT_EQ(a->builds, 0) << "nothing is built before first use";
}

TEST_F(ObjectManagerTest, ExplicitIdDoesNotAdvanceTheChosenIds)
{
    // The explicit id 10000 is used as given, and the next chosen id is still 1.
    EXPECT_EQ(Add("lua_zone", "StdObjectClass", "Generic", nullptr, 10000), 10000u);
    EXPECT_EQ(Add("X", "StdShipClass", "Ship"), 1u);
    EXPECT_EQ(manager->GetTypeID("lua_zone"), 10000u);
}

TEST_F(ObjectManagerTest, LookupsMaskBit15AndReportMissingTypes)
{
    // T0 to T5 get ids 0 to 5.
    for (int i = 0; i < 6; ++i)
        Add(("T" + std::to_string(i)).c_str(), "StdObjectClass", "Fixed");

    struct Case { uint32_t id; const char* name; };
    // Lookups keep the low 15 bits: 0x8005 becomes 5 and 0x18000 becomes 0, while 0x7fff and
    // 0xffff both map to the absent 0x7fff.
    const Case cases[] = {
        {5, "T5"}, {0x8005, "T5"}, {0x18000, "T0"}, {6, nullptr}, {0x7fff, nullptr}, {0xffff, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ObjectDef* def = manager->GetDef(c.id);
        if (c.name) {
            ASSERT_NE(def, nullptr);
            EXPECT_STREQ(def->name, c.name);
            EXPECT_STREQ(manager->GetTypeName(c.id), c.name);
        } else {
            EXPECT_EQ(def, nullptr);
            EXPECT_STREQ(manager->GetTypeName(c.id), "unknown");
        }
    }
    // A null name and an unknown name both give kNoTypeId.
    EXPECT_EQ(manager->GetTypeID(nullptr), kNoTypeId);
    EXPECT_EQ(manager->GetTypeID("T9"), kNoTypeId);
    EXPECT_EQ(manager->GetTypeID("T3"), 3u);
    EXPECT_EQ(manager->GetDefByName("t3"), nullptr) << "names compare byte-wise";
}

TEST_F(ObjectManagerTest, RefusedDefinitionsAddNothing)
{
    // An unknown class and a missing registry both refuse the definition, and the name is not
    // recorded.
    EXPECT_EQ(Add("Z", "NoSuchClass", "Ship"), kNoTypeId);
    manager->SetClassDefs(nullptr);
    EXPECT_EQ(Add("Y", "StdShipClass", "Ship"), kNoTypeId);
    EXPECT_EQ(manager->DefCount(), 0u);
    EXPECT_EQ(manager->GetDefByName("Z"), nullptr);
}

TEST_F(ObjectManagerTest, RepeatedDefinitionRebuildsAnExistingPrototype)
{
    Add("A", "StdShipClass", "Ship", "first");
    MarkedDef* a = Def("A");
    // The first GetPrototype builds once; afterwards the prototype's only reference is the
    // definition's.
    Object* proto = a->GetPrototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(static_cast<MarkedObject*>(proto)->mark, "first");
    EXPECT_EQ(proto->refcount, 1);

    // Re-adding A once its prototype exists rebuilds at once with the new Mark, while the class
    // numbers stay.
    Add("A", "StdObjectClass", "Generic", "second");
    EXPECT_EQ(a->builds, 2);
    EXPECT_EQ(a->prototype, proto) << "the prototype is re-read, not replaced";
    EXPECT_EQ(static_cast<MarkedObject*>(proto)->mark, "second");

    // SetParameter reaches only the table.
    a->SetParameter("Mark", "third");
    EXPECT_EQ(static_cast<MarkedObject*>(proto)->mark, "second");
    EXPECT_EQ(a->builds, 2);
}

TEST_F(ObjectManagerTest, CreateObjectClonesThePrototypeWithTheState)
{
    Add("Ship", "StdShipClass", "Ship", "hull");
    Add("Mine", "StdMineClass", "Weapon");

    _object state{};
    state.position = GVector(1, 2, 3);
    state.type = 0x8000 | 1;  // the flag bit rides along; the lookup masks it
    // Type 1 is Mine after masking. The clone keeps the full type from the state and takes its
    // collision class from the prototype.
    Object* obj = manager->CreateObject(&state);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->collision_class, 4);
    EXPECT_EQ(obj->category, 2);
    EXPECT_EQ(obj->type, 0x8001u);
    EXPECT_EQ(obj->position.x, 1.0f);
    EXPECT_EQ(obj->refcount, 1);
    // A fresh object holds only the caller's reference and is not yet valid.
    EXPECT_FALSE(obj->IsValid());

    Object* proto = Def("Mine")->prototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_NE(obj, proto);
    EXPECT_EQ(proto->type, 1u);
    EXPECT_EQ(proto->collision_class, 4);

    Object* again = manager->CreateObject(&state);
    EXPECT_EQ(Def("Mine")->builds, 1) << "the prototype is built once";
    obj->Release();
    again->Release();
    // Ship was never asked for, so its prototype was never built.
    EXPECT_EQ(Def("Ship")->prototype, nullptr);
}

TEST_F(ObjectManagerTest, CreateObjectRefusals)
{
    _object state{};
    EXPECT_EQ(manager->CreateObject(&state), nullptr) << "empty manager";
    // SpawnZoneClass's factory builds nothing, so the type-0 request below fails after one build
    // attempt.
    Add("Spawn", "SpawnZoneClass", "Generic");
    EXPECT_EQ(manager->CreateObject(nullptr), nullptr);
    state.type = 3;
    EXPECT_EQ(manager->CreateObject(&state), nullptr) << "unknown type";
    state.type = 0;
    EXPECT_EQ(manager->CreateObject(&state), nullptr) << "factory built no prototype";
    EXPECT_EQ(Def("Spawn")->builds, 1);
}

TEST_F(ObjectManagerTest, GenericTypeListAndBuildAll)
{
    Add("S2", "StdShipClass", "Ship");
    Add("W", "StdMissileClass", "Weapon");
    Add("S0", "StdShipClass", "Ship", nullptr, 40);
    Add("S1", "StdShipClass", "Ship");  // id 3

    std::vector<ObjectDef*> ships;
    // Generic type 1 returns the three ships ordered by id: S2 (0), S1 (3), then S0 (40).
    manager->FindDefsByGenericType(1, ships);
    ASSERT_EQ(ships.size(), 3u);
    EXPECT_STREQ(ships[0]->name, "S2");
    EXPECT_STREQ(ships[1]->name, "S1");
    EXPECT_STREQ(ships[2]->name, "S0");

    Def("W")->EnsurePrototype();
    // BuildAllPrototypes builds only the missing prototypes, so W, built just before, still shows
    // one build.
    manager->BuildAllPrototypes();
    for (const char* name : {"S2", "W", "S0", "S1"}) {
        EXPECT_NE(Def(name)->prototype, nullptr) << name;
        EXPECT_EQ(Def(name)->builds, 1) << name;
    }
}

TEST_F(ObjectManagerTest, LoaderDispatchesObjectDefinitions)
{
    ParameterTable params;
    params.SetParameter("Mark", "loaded");
    const DefinitionInfo info{"Loaded", "BeamClass", "Weapon"};
    // Dispatch by the tag "object" reaches the manager's loader, which returns true even when the
    // class is refused, as shown below.
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", info, params));
    EXPECT_EQ(params.Count(), 0u);
    ASSERT_NE(Def("Loaded"), nullptr);
    EXPECT_EQ(Def("Loaded")->classType, 7);
    EXPECT_STREQ(Def("Loaded")->GetParameter("Mark"), "loaded");

    const DefinitionInfo unknownClass{"Nope", "NoSuchClass", "Weapon"};
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", unknownClass, params));
    EXPECT_EQ(manager->DefCount(), 1u);

    // The loader's Clear empties the manager.
    Def("Loaded")->EnsurePrototype();
    auto* loader = new ObjectDefLoader(manager);  // the registry owns it
    EXPECT_STREQ(loader->TypeTag(), "object");
    // The loader's Clear empties the manager, freeing its definitions and the prototype just
    // built.
    loader->Clear();
    EXPECT_EQ(manager->DefCount(), 0u);
    EXPECT_EQ(manager->GetDefByName("Loaded"), nullptr);
    EXPECT_EQ(liveDefs, 0);
    EXPECT_EQ(liveObjects, 0);
    loader->manager = nullptr;  // a loader made by hand is not the manager's own
}

TEST_F(ObjectManagerTest, LoaderOfAGoneManagerRefusesDefinitions)
{
    // A second manager registers a second "object" loader behind the
    // fixture's; once it is gone its loader must not reach it.
    auto* second = new ObjectManager;
    // The second manager registers a second "object" loader; deleting the manager unhooks that
    // loader.
    second->SetClassDefs(&registry);
    delete second;
    ParameterTable params;
    params.SetParameter("Mark", "after");
    const DefinitionInfo info{"After", "BeamClass", "Weapon"};
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", info, params));
    ASSERT_NE(Def("After"), nullptr) << "the first loader still feeds the live manager";

    delete manager;  // its loader stays registered, unhooked
    manager = new ObjectManager;
    manager->SetClassDefs(&registry);
    ParameterTable again;
    again.SetParameter("Mark", "late");
    // Dispatch is answered by the first loader, which is tied to the deleted manager and adds
    // nothing to the new one.
    EXPECT_TRUE(ParameterTableLoader::Dispatch("object", DefinitionInfo{"Late", "BeamClass", "Weapon"}, again));
    EXPECT_EQ(manager->GetDefByName("Late"), nullptr) << "the first loader answers and refuses";
}

TEST_F(ObjectManagerTest, ManagerOutlivesTheLoaderRegistry)
{
    ParameterTableLoader::DestroyAll();  // the fixture deletes the manager after this
    // Definitions can still be added once the loaders are gone, and the later delete of the
    // manager must not reach them.
    Add("Kept", "BeamClass", "Weapon");
    EXPECT_NE(Def("Kept"), nullptr);
}

TEST_F(ObjectManagerTest, TakenIdKeepsTheOlderDefinitionByNameUntilClear)
{
    Add("Old", "StdShipClass", "Ship", "old");
    auto* newer = new MarkedDef;
    // AddDef with the taken id 0 puts newer at that id, while the name "Old" still finds the older
    // definition. Both stay alive until Clear.
    EXPECT_EQ(manager->AddDef("New", newer, 0), 0u);
    EXPECT_EQ(manager->GetDef(0), newer);
    ASSERT_NE(Def("Old"), nullptr);
    EXPECT_STREQ(Def("Old")->GetParameter("Mark"), "old");
    Def("Old")->EnsurePrototype();
    EXPECT_EQ(liveDefs, 2);

    // A new definition under a known name replaces the name entry.
    auto* renamed = new MarkedDef;
    // RegisterDef under a known name repoints only the name; id 0 still gives newer.
    manager->RegisterDef("New", renamed, 5);
    EXPECT_EQ(manager->GetDefByName("New"), renamed);
    EXPECT_EQ(manager->GetDef(0), newer);

    manager->Clear();
    EXPECT_EQ(liveDefs, 0);
    EXPECT_EQ(liveObjects, 0);
    EXPECT_EQ(manager->DefCount(), 0u);
}

TEST_F(ObjectManagerTest, MemoryReportSumsDefinitions)
{
    Add("Ab", "StdShipClass", "Ship", "10");  // one entry "Mark" = "10"
    MemoryReport report;
    const uint64_t total = manager->ReportMemory(report, "om");

    auto countOf = [&](const std::string& path) -> uint64_t {
        for (const auto& [bytes, p] : report.Items())
            if (p == path)
                return bytes;
        ADD_FAILURE() << "no entry " << path;
        return 0;
    };
    // The definition's report is sizeof(ObjectDef) plus 32 bytes of params plus 3 for the name.
    // The manager total adds sizeof(ObjectManager).
    EXPECT_EQ(countOf("om[Ab].params"), 24u + 4 + 2 + 2);
    EXPECT_EQ(countOf("om[Ab].object_name"), 3u);
    EXPECT_EQ(countOf("om[Ab]"), sizeof(ObjectDef) + 32 + 3);
    EXPECT_EQ(countOf("om"), total);
    EXPECT_EQ(total, sizeof(ObjectManager) + sizeof(ObjectDef) + 32 + 3);

    // With a prototype its own report joins the definition's.
    Def("Ab")->EnsurePrototype();
    MemoryReport second;
    // With a prototype, the definition's total grows by exactly the d.prototype entry.
    const uint64_t withProto = Def("Ab")->ReportMemory(second, "d");
    uint64_t protoBytes = 0;
    for (const auto& [bytes, p] : second.Items())
        if (p == "d.prototype")
            protoBytes = bytes;
    EXPECT_GT(protoBytes, 0u);
    EXPECT_EQ(withProto, sizeof(ObjectDef) + 32 + 3 + protoBytes);
}

}  // namespace
