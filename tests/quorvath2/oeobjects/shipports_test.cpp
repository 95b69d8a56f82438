// The ship's port list from "ActivePorts" and the mesh's hierarchy-node texts.
#include "quorvath2/oeobjects/shipports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"

namespace {

// Effects made through the hooks are plain scene objects; the hook records
// what it was asked for.
struct EffectLog {
    std::vector<std::string> made;
    std::vector<float> scales;
    int intensities = 0;
};
// The hooks are plain function pointers, so the log is a global. `SetUp` resets it before each
// test.
EffectLog gEffects;

const char* FindEffectName(const char* name)
{
    // The returned pointer refers to static storage, so a port can keep it after parsing. Only
    // "smoke01" is known. "nosuch" gives null.
    static const char kSmoke[] = "smoke01";
    return strcmp(name, kSmoke) == 0 ? kSmoke : nullptr;
}
class TestEffect : public NQ3DObject {
public:
    NQObject* Clone() override { return new TestEffect(*this); }
};

// The third argument is ignored. Each call records the name and scale, and the object is returned
// to the port list.
NQ3DObject* CreateEffect(const char* name, float scale, float)
{
    gEffects.made.push_back(name);
    gEffects.scales.push_back(scale);
    return new TestEffect();
}
void SetIntensity(NQ3DObject*, float intensity)
{
    // Only calls made with full intensity 1.0 are counted.
    if (intensity == 1.0f)
        ++gEffects.intensities;
}

class LineLog : public GameLog {
public:
    void Write(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class ShipPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGameLog(&log);
        // Verbosity 1 lets the parse's error line reach `log`, which one test counts.
        SetLogVerbosity(1);
        gEffects = EffectLog();
        StdObjectHooks hooks = {};
        hooks.findEffectName = FindEffectName;
        hooks.createEffect = CreateEffect;
        hooks.setEffectIntensity = SetIntensity;
        // The hooks must be installed before `Parse`, which calls them for node texts.
        SetStdObjectHooks(&hooks);
        mesh = new NQMesh();
        meshObject = new NQMeshObject(mesh);
    }
    void TearDown() override
    {
        // The list is cleared before the mesh object is deleted because its damage effects may be
        // children of that object.
        list.Clear();
        delete meshObject;
        SetStdObjectHooks(nullptr);
        // The collision-view test sets this global, and later parses would otherwise gain the
        // extra port.
        GetClientLayerVariables().collisionView = 0;
        SetGameLog(nullptr);
        SetLogVerbosity(0);
    }

    // A node at (x, 0, 0); skip != 0 marks it unused; text may be null.
    void AddNode(const char* name, const char* text, float x = 0.0f, int skip = 0)
    {
        // The node is raw memory with no constructor run, so every field read by the parse is set
        // by hand below.
        NQMeshNode* node = static_cast<NQMeshNode*>(NQMalloc(sizeof(NQMeshNode)));
        node->name = NQStrDup(name);
        node->position = {x, 0.0f, 0.0f};
        node->orientation = QuatIdentity();
        // `integer` carries the skip mark. A non-zero value makes the parse ignore the node.
        node->integer = skip;
        node->property = text ? NQStrDup(text) : nullptr;
        mesh->m_hierarchy.push_back(node);
    }

    void Parse(const char* activePorts, const char* powerCells = nullptr)
    {
        ParameterTable table;
        table.SetParameter("ActivePorts", activePorts);
        table.SetParameter("NumPowerCellPorts", powerCells);
        list.Parse(&table, meshObject);
        // The table is gone here: every port name must live elsewhere.
    }

    std::vector<std::string> PortNames() const
    {
        std::vector<std::string> names;
        // Each port is shown as "name:type", for example "Engine:3".
        for (const ShipPort& port : list.ports)
            names.push_back(std::string(port.name) + ":" + std::to_string(port.type));
        return names;
    }

    LineLog log;
    NQMesh* mesh = nullptr;
    NQMeshObject* meshObject = nullptr;
    ShipPortList list;
};

using Names = std::vector<std::string>;

TEST_F(ShipPortsTest, WithoutDefinitionOrMeshOnlyTheBuiltInPorts)
{
    list.Parse(nullptr, nullptr);
    // Even without a table or mesh there is an engine port of type 3 and one power cell of type 4,
    // with the engine at index 0.
    EXPECT_EQ(PortNames(), (Names{"Engine:3", "PowerCell:4"}));
    EXPECT_EQ(list.enginePort, 0);
    EXPECT_EQ(list.ports[0].addon, nullptr);
}

TEST_F(ShipPortsTest, PowerCellCountAndSpacing)
{
    struct Case {
        const char* value;
        int count;
    } cases[] = {{"3", 3}, {"0", 1}, {"-2", 1}, {"abc", 1}, {"2x", 2}};
    for (const Case& c : cases) {
        Parse(nullptr, c.value);
        ASSERT_EQ(list.ports.size(), static_cast<size_t>(1 + c.count)) << c.value;
        for (int k = 0; k < c.count; ++k)
            EXPECT_FLOAT_EQ(list.ports[1 + k].position.z, 0.2f * k) << c.value;
    }
}

TEST_F(ShipPortsTest, CollisionViewAddsTheSmallPort)
{
    GetClientLayerVariables().collisionView = 1;
    list.Parse(nullptr, nullptr);
    // The extra port has type 0 and sits at z = 5.
    EXPECT_EQ(PortNames(), (Names{"Engine:3", "PowerCell:4", "Small Port:0"}));
    EXPECT_FLOAT_EQ(list.ports[2].position.z, 5.0f);
}

TEST_F(ShipPortsTest, LaterAssignmentOfANodeWinsAndTheNumericTextIsNotItsType)
{
    AddNode("n1", "2", 7.0f);
    // Node n1 is named twice, and only the later "B" with type 0 is kept. The node's text "2" does
    // not become the type, but its position x = 7 is used.
    Parse("A=n1,1|B=n1,0");
    EXPECT_EQ(PortNames(), (Names{"Engine:3", "PowerCell:4", "B:0"}));
    EXPECT_FLOAT_EQ(list.ports[2].position.x, 7.0f);
}

TEST_F(ShipPortsTest, NamesKeepTheirBlanksAndSortByTypeThenName)
{
    AddNode("a", "1");
    AddNode("b", "1");
    AddNode("c", "1");
    AddNode("d", "1");
    AddNode("e", "1");
    // The expected order groups types 3, 4, 0, 1 and sorts by name within each group, built-in
    // ports included. " Gun2" keeps its leading blank and so sorts before "Gun1".
    Parse(" Gun2=a,1|Gun1=b,1|Cell=c,4|Eng=d,3|Mine=e,0");
    EXPECT_EQ(PortNames(), (Names{"Eng:3", "Engine:3", "Cell:4", "PowerCell:4", "Mine:0", " Gun2:1", "Gun1:1"}));
}

TEST_F(ShipPortsTest, PortsOfOneTypeAndNameKeepTheirOrder)
{
    AddNode("first", "1", 1.0f);
    AddNode("second", "1", 2.0f);
    // Two ports of the same type and name stay in text order, as their x positions show.
    Parse("P=first,0|P=second,0");
    ASSERT_EQ(list.ports.size(), 4u);
    EXPECT_FLOAT_EQ(list.ports[2].position.x, 1.0f);
    EXPECT_FLOAT_EQ(list.ports[3].position.x, 2.0f);
}

TEST_F(ShipPortsTest, MalformedAssignmentsEndTheText)
{
    struct Case {
        const char* text;
        Names names;
    } cases[] = {
        {"A=n1,1|B", {"Engine:3", "PowerCell:4", "A:1"}},
        {"A=n1|B=n2,1", {"Engine:3", "PowerCell:4"}},
        {"A=n1,1|B=n2", {"Engine:3", "PowerCell:4", "A:1"}},
        {"=,|", {"Engine:3", "PowerCell:4"}},
    };
    AddNode("n1", "9");
    AddNode("n2", "9");
    for (const Case& c : cases) {
        Parse(c.text);
        EXPECT_EQ(PortNames(), c.names) << c.text;
    }
}

TEST_F(ShipPortsTest, NodeTextsFillTheOtherLists)
{
    // A bare number "3" gives an exhaust point with no effect and scale 1. A name the hook does
    // not know also gives a null effect.
    AddNode("exhaust1", "3", 1.0f);
    AddNode("exhaust2", "Type = 3; Name = smoke01; Scale = 2.5", 2.0f);
    AddNode("exhaust3", "Type = 3; Name = nosuch", 3.0f);
    AddNode("meshfx", "Type = 4; Name = glow");
    // The negative index -4 becomes health index 0. Size sets the effect's scale (0.5), and the
    // effect is created unattached at the node's position x = 5.
    AddNode("damage", "Type = 5; Index = -4; Name = fire; Size = 0.5", 5.0f);
    AddNode("other", "Type = 6");
    // Among the type-0 nodes, "loose" becomes an extra node, while "gun" is used as a port and
    // "skipped" carries the skip mark; neither becomes an extra node.
    AddNode("loose", "Type = 0");
    AddNode("gun", "Type = 0");
    AddNode("skipped", "Type = 0", 0.0f, 1);
    AddNode("untexted", nullptr);
    AddNode("unmapped", "4");
    // "Type=5" is a single token, so no type is found. This node is the source of the only logged
    // line.
    AddNode("vague", "Type=5");
    Parse("G=gun,1");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Error: Unspecified Type in vague: Type=5"), std::string::npos);

    EXPECT_EQ(PortNames(), (Names{"Engine:3", "PowerCell:4", "G:1"}));
    ASSERT_EQ(list.exhaustPoints.size(), 3u);
    EXPECT_EQ(list.exhaustPoints[0].effect, nullptr);
    EXPECT_FLOAT_EQ(list.exhaustPoints[0].scale, 1.0f);
    EXPECT_STREQ(list.exhaustPoints[1].effect, "smoke01");
    EXPECT_FLOAT_EQ(list.exhaustPoints[1].scale, 2.5f);
    EXPECT_FLOAT_EQ(list.exhaustPoints[1].position.x, 2.0f);
    EXPECT_EQ(list.exhaustPoints[2].effect, nullptr);

    ASSERT_EQ(list.damageEffects.size(), 1u);
    EXPECT_EQ(list.damageEffects[0].healthIndex, 0);
    EXPECT_FALSE(list.damageEffects[0].attached);
    EXPECT_FLOAT_EQ(list.damageEffects[0].effect->m_position.x, 5.0f);
    EXPECT_EQ(gEffects.made, (std::vector<std::string>{"fire"}));
    EXPECT_FLOAT_EQ(gEffects.scales[0], 0.5f);
    EXPECT_EQ(gEffects.intensities, 1);

    ASSERT_EQ(list.extraNodes.size(), 1u);
    EXPECT_STREQ(list.extraNodes[0]->name, "loose");
}

TEST_F(ShipPortsTest, ReparsingReplacesEverythingAndFreesAttachedEffects)
{
    AddNode("damage", "Type = 5; Name = fire");
    Parse(nullptr);
    ASSERT_EQ(list.damageEffects.size(), 1u);
    // The test attaches the effect itself and marks it. The next parse must detach and free it
    // before building new lists.
    meshObject->AddChild(list.damageEffects[0].effect);
    list.damageEffects[0].attached = true;
    Parse("A=damage,1");
    EXPECT_EQ(meshObject->m_firstchild, nullptr);
    EXPECT_EQ(list.damageEffects.size(), 1u);
    // The damage node still yields its damage effect after reparsing, so the lists were rebuilt
    // rather than kept.
    EXPECT_EQ(list.ports.size(), 2u);  // a type-5 node is a damage effect, not a port
}

TEST_F(ShipPortsTest, ACopyOwnsItsNamesAndEffects)
{
    AddNode("a", "1");
    AddNode("b", "1");
    AddNode("damage", "Type = 5; Name = fire");
    Parse("First=a,0|Second=b,1");
    ShipPortList copy;
    copy.CopyFrom(list);
    // Any non-null pointer marks the source's engine port as connected after the copy was taken.
    // The copy's ports must still have no add-on.
    list.ports[0].addon = reinterpret_cast<AddOn*>(&list);  // connected in the source only
    list.Clear();  // frees the source's text and effects
    std::vector<std::string> names;
    for (const ShipPort& port : copy.ports)
        names.push_back(port.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Engine", "PowerCell", "First", "Second"}));
    for (const ShipPort& port : copy.ports)
        EXPECT_EQ(port.addon, nullptr);
    ASSERT_EQ(copy.damageEffects.size(), 1u);
    // The copy holds its own damage effect, and it is not attached even when the source's was.
    EXPECT_FALSE(copy.damageEffects[0].attached);
}

struct TextCase {
    const char* text;
    int type;
    int index;
    float scale;
    const char* name;
};

class HardpointTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HardpointTextTest, Fields)
{
    const TextCase& c = GetParam();
    HardpointText out;
    // Fields not named in the text keep type -1, index -1, scale 1 and an empty name.
    ParseHardpointText(c.text, &out);
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.index, c.index);
    EXPECT_FLOAT_EQ(out.scale, c.scale);
    EXPECT_STREQ(out.name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HardpointTextTest,
    ::testing::Values(TextCase{"Type = 5; Index = 3; Name = smoke01; Scale = 2.0", 5, 3, 2.0f, "smoke01"},
                      TextCase{"Type=5", -1, -1, 1.0f, ""},                   // one unknown key
                      TextCase{"Foo;Type = 5", -1, -1, 1.0f, ""},             // the item after is skipped
                      TextCase{"Foo bar; Type = 5", 5, -1, 1.0f, ""},         // up to the next ";"
                      TextCase{"Type : ; Index = 2", -1, 2, 1.0f, ""},       // no "=": key dropped
                      TextCase{"Type =5; Index = 2", 0, -1, 1.0f, ""},        // "=" must stand alone
                      TextCase{"Type = ", -1, -1, 1.0f, ""},                  // value missing
                      TextCase{"", -1, -1, 1.0f, ""},
                      TextCase{"\tType\t=\t7\r\nSize = 3", 7, -1, 3.0f, ""},
                      TextCase{"Index = -3; Type = 2", 2, 0, 1.0f, ""}));

TEST(HardpointText, LongNamesAndTextsAreCut)
{
    std::string name(400, 'n');
    std::string text = "Type = 3; Name = " + name;
    HardpointText out;
    ParseHardpointText(text.c_str(), &out);
    // A 400-character name is cut to 255 characters.
    EXPECT_EQ(strlen(out.name), 255u);

    std::string longText = "Type = 1; Junk = " + std::string(2000, 'x') + "; Type = 9";
    ParseHardpointText(longText.c_str(), &out);
    EXPECT_EQ(out.type, 1);  // the second Type lies beyond the 1023 characters read

    HardpointText velocity;
    ParseHardpointText("Velocity = 1 2 3; AngularVelocity = 4", &velocity);
    EXPECT_FLOAT_EQ(velocity.velocity.x, 1.0f);
    // The value is one token, so "1" fills x and y keeps 0.
    EXPECT_FLOAT_EQ(velocity.velocity.y, 0.0f);  // one token only
}

}  // namespace
