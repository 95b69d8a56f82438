// StdObject: definition keys, collision shapes, mass, the scene object, the
// object commands, death and game event 17.
#include "quorvath2/oeobjects/stdobject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oeobjects/oeobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

using stdtest::Keys;
using stdtest::With;

// MeshName alone gives the collision tree, while the scale needs MeshFile as well, as the cases
// below show.
const Keys kCubeMesh = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}};

class StdObjectTest : public ::testing::Test {
protected:
    // Every held object still in the world leaves it before any object is released. IsValid is
    // false for objects a test has already removed or killed.
    void TearDown() override
    {
        for (Object* object : held) {
            if (object->IsValid())
                object->RemoveFromWorld();
        }
        for (Object* object : held)
            object->Release();
    }

    // A clone of a new definition (named after the id unless a name is
    // given).
    StdObject* Make(const Keys& keys, uint16_t id = 5, uint16_t node = ObjTestEngine::kOwnNode,
                    const char* name = nullptr)
    {
        // The type is named "def<id>" unless a name is given, so two calls with the same id or
        // name redefine one type. Tests pass distinct ids or names to keep their definitions
        // apart; the redefinition test relies on "def5".
        std::string own = "def" + std::to_string(id);
        uint32_t type = world.Define(name ? name : own.c_str(), keys);
        StdObject* object = world.Create<StdObject>(type, id, node);
        // A failed clone is returned as null and is not held.
        if (object)
            held.push_back(object);
        return object;
    }

    StdObject* MakeInWorld(const Keys& keys, uint16_t id = 5, uint16_t node = ObjTestEngine::kOwnNode)
    {
        StdObject* object = Make(keys, id, node);
        object->AddToWorld(1);
        return object;
    }

    // Fields of the one event 17 sent: new node, new id, explosion type.
    void ExpectDestroyed(const stdtest::RecordingSender::Event& e, uint16_t node, uint16_t id, uint16_t type)
    {
        // Checks that the event goes to the server and locally with flag 0, then reads its code,
        // node, id and type by their context keys.
        EncodeBuffer& b = *e.buffer;
        EXPECT_EQ(e.target, kEventTargetServerAndLocal);
        EXPECT_EQ(e.flag, 0);
        EXPECT_EQ(b.GetUInt8(kEventCtxCode), 17);
        EXPECT_EQ(b.GetUInt16(kEventCtxNode), node);
        EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), id);
        EXPECT_EQ(b.GetUInt16(kEventCtxTypeId), type);
    }

    stdtest::World world;
    std::vector<Object*> held;
};

TEST_F(StdObjectTest, DefaultsWithoutKeys)
{
    StdObject* o = Make({});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_explosiontype, 0xffff);  // no "StdExplosion" defined
    EXPECT_EQ(o->m_radarblip, -1);
    EXPECT_EQ(o->m_selectable, 1);
    EXPECT_EQ(o->m_radarocclusion, 3);
    EXPECT_FLOAT_EQ(o->m_jumppreventionrange, 3000.0f);
    EXPECT_EQ(o->m_meshobject, nullptr);
    EXPECT_EQ(o->shape.kind, kShapeNone);
    EXPECT_EQ(o->dynamic, 1);
    EXPECT_EQ(o->collision_class, 0);
}

TEST_F(StdObjectTest, ExplosionNamesAType)
{
    // Without an Explosion key, the default explosion is whatever type is named "StdExplosion".
    uint32_t boom = world.Define("StdExplosion", {});
    EXPECT_EQ(Make({})->m_explosiontype, static_cast<int>(boom));
    // An Explosion key naming an unknown type gives 0xffff even though "StdExplosion" now exists.
    EXPECT_EQ(Make({{"Explosion", "nosuch"}}, 6, 1, "other")->m_explosiontype, 0xffff);
}

TEST_F(StdObjectTest, ScaleNeedsAMeshFileAndTakesOneToThreeNumbers)
{
    // One number sets all three axes. Two set x and y and leave z at 1. Anything that does not
    // parse leaves 1 1 1. Without MeshFile the scale is not applied at all.
    struct Case {
        Keys keys;
        GVector scale;
    } cases[] = {
        {With(kCubeMesh, {{"Scale", "2"}}), {2, 2, 2}},
        {With(kCubeMesh, {{"Scale", "2 3"}}), {2, 3, 1}},
        {With(kCubeMesh, {{"Scale", "2 3 4"}}), {2, 3, 4}},
        {With(kCubeMesh, {{"Scale", "abc"}}), {1, 1, 1}},
        {{{"MeshName", "cube"}, {"Scale", "2"}}, {1, 1, 1}},
    };
    uint16_t id = 10;
    for (const Case& c : cases) {
        StdObject* o = Make(c.keys, id++);
        EXPECT_FLOAT_EQ(o->scale[0], c.scale.x);
        EXPECT_FLOAT_EQ(o->scale[1], c.scale.y);
        EXPECT_FLOAT_EQ(o->scale[2], c.scale.z);
        // Where there is a scene object, it carries the same scale.
        if (o->m_meshobject) {
            EXPECT_FLOAT_EQ(o->m_meshobject->m_scale.y, c.scale.y);
        }
    }
}

TEST_F(StdObjectTest, WordSwitchesCompareExactly)
{
    // UnSelectable counts only when it is exactly "true". UseOBBLine is turned off only by exactly
    // "false", so "no" still makes a line shape.
    EXPECT_EQ(Make({{"UnSelectable", "true"}}, 10)->m_selectable, 0);
    EXPECT_EQ(Make({{"UnSelectable", "True"}}, 11)->m_selectable, 1);
    EXPECT_EQ(Make({{"UseOBBLine", "false"}}, 12)->shape.kind, kShapeNone);
    EXPECT_EQ(Make({{"UseOBBLine", "no"}}, 13)->shape.kind, kShapeLine);
}

TEST_F(StdObjectTest, CollisionShapeByKeys)
{
    // 1.7320508 is √3. A scale of 1 3 2 multiplies the radius by its largest factor, 3.
    // UseOBBSphere keeps the radius but uses a sphere. NoOG "0" leaves neither shape nor radius,
    // while NoOG "1" with MeshAddType 5 keeps the radius without a shape. A line shape starts at
    // radius 25, with or without a mesh.
    struct Case {
        Keys keys;
        int kind;
        float radius;
    } cases[] = {
        {kCubeMesh, kShapeMesh, 1.7320508f},
        {{{"MeshName", "cube"}}, kShapeMesh, 1.7320508f},  // the tree needs no mesh file
        {With(kCubeMesh, {{"Scale", "1 3 2"}}), kShapeMesh, 3 * 1.7320508f},
        {With(kCubeMesh, {{"UseOBBSphere", "yes"}}), kShapeSphere, 1.7320508f},
        {With(kCubeMesh, {{"NoOG", "0"}}), kShapeNone, 0.0f},
        {With(kCubeMesh, {{"NoOG", "1"}, {"MeshAddType", "5"}}), kShapeNone, 1.7320508f},
        {{{"UseOBBLine", "true"}, {"MeshName", "cube"}}, kShapeLine, 25.0f},
    };
    uint16_t id = 10;
    for (const Case& c : cases) {
        StdObject* o = Make(c.keys, id++);
        EXPECT_EQ(o->shape.kind, c.kind) << id;
        EXPECT_NEAR(o->shape.radius, c.radius, 1e-5) << id;
    }
}

TEST_F(StdObjectTest, MissingTreeIsLoggedAndLeavesNoCollisions)
{
    StdObject* o = Make({{"MeshName", "no_such_mesh"}});
    // The log must hold this exact text.
    EXPECT_TRUE(world.log.Has("Error loading OBBTree for no_such_mesh."));
    EXPECT_EQ(o->shape.kind, kShapeNone);
    EXPECT_EQ(o->shape.tree, nullptr);
}

TEST_F(StdObjectTest, MassAndCentreOfMass)
{
    // Rigid "1" makes the object non-dynamic.
    StdObject* plain = Make({{"Mass", "4"}, {"CoM", "1 2 3"}, {"Rigid", "1"}}, 10);
    EXPECT_FLOAT_EQ(plain->mass, 4.0f);
    EXPECT_FLOAT_EQ(plain->com_offset.z, 3.0f);
    EXPECT_EQ(plain->dynamic, 0);

    StdObject* tree = Make({{"MeshName", "cubemass"}, {"Mass", "2"}, {"CoM", "9 9 9"}}, 11, 1, "massive");
    EXPECT_FLOAT_EQ(tree->com_offset.x, 0.5f);  // the tree's, not "CoM"
    EXPECT_FLOAT_EQ(tree->com_offset.y, 0.0f);

    // A scaled object's centre of mass scales with its mesh.
    StdObject* scaled = Make({{"MeshName", "cubemass"}, {"MeshFile", "cubemass.gaf"}, {"Mass", "2"}, {"Scale", "2 3 4"}}, 12, 1,
                             "scaledmassive");
    // The tree's 0.5 in x times the x scale of 2 gives 1. y stays 0 whatever its scale of 3.
    EXPECT_FLOAT_EQ(scaled->com_offset.x, 1.0f);
    EXPECT_FLOAT_EQ(scaled->com_offset.y, 0.0f);
}

TEST_F(StdObjectTest, CommandsReadAndSetTheirValues)
{
    StdObject* o = Make({{"RadarBlip", "7"}, {"OccludeRadar", "1"}, {"JumpPreventionRange", "12.5"}});
    int32_t v = 0;
    // 84 reads the radar blip and returns 1 while there is one. 85 sets it, and -1 removes it,
    // after which 84 returns 0.
    EXPECT_EQ(o->Do(84, &v), 1);
    EXPECT_EQ(v, 7);
    v = -1;
    EXPECT_EQ(o->Do(85, &v), 1);
    EXPECT_EQ(o->Do(84, &v), 0);  // no blip any more

    // Each case is a set command with its read command. 87/86 and 101/102 store a value that reads
    // back unchanged.
    struct Case {
        int set, get;
        int32_t value;
    } cases[] = {{87, 86, 0}, {101, 102, 1}};
    for (const Case& c : cases) {
        int32_t in = c.value, out = -5;
        EXPECT_EQ(o->Do(c.set, &in), 1);
        EXPECT_EQ(o->Do(c.get, &out), 1);
        EXPECT_EQ(out, c.value);
    }
    // 104 reads the occlusion set by OccludeRadar "1". 121 reads the jump prevention range as a
    // float.
    EXPECT_EQ(o->Do(104, &v), 1);
    EXPECT_EQ(v, 1);
    float range = 0;
    EXPECT_EQ(o->Do(121, &range), 1);
    EXPECT_FLOAT_EQ(range, 12.5f);
    // An unknown command answers 0.
    EXPECT_EQ(o->Do(999, &v), 0);
    EXPECT_EQ(o->Do(102, nullptr), 0);  // a reading command without its place
}

TEST_F(StdObjectTest, VisibilitySceneObjectAndSkin)
{
    StdObject* o = Make(kCubeMesh);
    ASSERT_NE(o->m_meshobject, nullptr);
    // Command 1 hides the scene object when given nullptr and shows it for any other argument. 57
    // hands out the scene object itself.
    EXPECT_EQ(o->Do(1, nullptr), 1);
    EXPECT_EQ(o->m_meshobject->m_visible, 0);
    int32_t any = 1;
    EXPECT_EQ(o->Do(1, &any), 1);
    EXPECT_EQ(o->m_meshobject->m_visible, 1);
    NQMeshObject* scene = nullptr;
    EXPECT_EQ(o->Do(57, &scene), 1);
    EXPECT_EQ(scene, o->m_meshobject);

    int32_t skin = 3, read = 0;
    // 116 sets the skin and 117 reads it back.
    EXPECT_EQ(o->Do(116, &skin), 1);
    EXPECT_EQ(o->Do(117, &read), 1);
    EXPECT_EQ(read, 3);
    // A definition with its own material suffix keeps its skin.
    StdObject* fixed = Make(With(kCubeMesh, {{"ReplacementMaterialSuffix", "red"}}), 6, 1, "suffixed");
    // With ReplacementMaterialSuffix, 116 still answers 1, but the skin reads back as 0.
    EXPECT_EQ(fixed->Do(116, &skin), 1);
    EXPECT_EQ(fixed->Do(117, &read), 1);
    EXPECT_EQ(read, 0);
}

TEST_F(StdObjectTest, SceneObjectEntersAndLeavesItsRenderList)
{
    StdObject* o = MakeInWorld(With(kCubeMesh, {{"MeshAddType", "2"}}));
    ASSERT_NE(o->m_meshobject, nullptr);
    // MeshAddType 2 puts the scene object in render list 2. Leaving the world sets m_post to -1.
    EXPECT_EQ(o->m_meshobject->m_post, 2);
    o->position = {3, 0, 0};
    world.env.Tick();
    EXPECT_FLOAT_EQ(o->m_meshobject->m_position.x, 3.0f);  // the pose at the start of the step
    o->RemoveFromWorld();
    EXPECT_EQ(o->m_meshobject->m_post, -1);
}

TEST_F(StdObjectTest, ChildSceneObjectHangsUnderItsParentsSceneObject)
{
    StdObject* parent = MakeInWorld(kCubeMesh, 5);
    StdObject* child = Make(kCubeMesh, 6);
    // The child is offset 2 along x with no rotation.
    parent->AddChild(child, {2, 0, 0}, QuatIdentity());
    child->AddToWorld(0);
    ASSERT_NE(child->m_meshobject, nullptr);
    EXPECT_EQ(child->m_meshobject->m_parent, parent->m_meshobject);
    EXPECT_EQ(child->m_meshobject->m_post, -1);  // drawn through its parent
    world.env.Tick();
    EXPECT_FLOAT_EQ(child->m_meshobject->m_position.x, 2.0f);  // the offset in the parent's frame
    child->RemoveFromWorld();
    // Leaving the world unhooks the child's scene object on both sides: from its parent and from
    // the parent's list of children.
    EXPECT_EQ(child->m_meshobject->m_parent, nullptr);
    EXPECT_EQ(parent->m_meshobject->m_firstchild, nullptr);
}

TEST_F(StdObjectTest, AnimationStartFollowsTheSeed)
{
    // Each call defines the named type again and returns the starting age of a new clone's scene
    // object once it is in the world.
    auto start = [&](const Keys& keys, uint16_t id, const char* name) {
        StdObject* o = Make(keys, id, 1, name);
        o->AddToWorld(0);
        return o->m_meshobject->m_age;
    };
    const Keys seeded = With(kCubeMesh, {{"RandSeed", "77"}});
    float a = start(seeded, 10, "seeded");
    float b = start(seeded, 11, "seeded");
    // With the same seed, 77, both clones start at the same age, inside [0, 5).
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 5.0f);
    float c = start(kCubeMesh, 12, "unseeded");
    float d = start(kCubeMesh, 13, "unseeded");
    // Without a seed, two clones start at different ages.
    EXPECT_NE(c, d);
}

TEST_F(StdObjectTest, LocalDeathAnnouncesAndRemoves)
{
    uint32_t boom = world.Define("StdExplosion", {});
    StdObject* o = MakeInWorld(kCubeMesh, 5);
    // 40 is the id the engine hands out next. Die returns it, and the event names it as the
    // explosion's id.
    world.env.engine.next_id = 40;
    uint32_t id = o->Die(3);
    EXPECT_EQ(id, 40u);
    EXPECT_FALSE(o->IsValid());
    EXPECT_EQ(o->shape.kind, kShapeNone);
    ASSERT_EQ(world.sender.events.size(), 1u);
    ExpectDestroyed(world.sender.events[0], 1, 40, static_cast<uint16_t>(boom));
    EncodeBuffer& b = *world.sender.events[0].buffer;
    // The position and orientation are read but not checked. The number field then carries the 3
    // passed to Die.
    float x, y, z, w;
    b.GetVector3f(&x, &y, &z, kEventCtxPosition);
    b.GetUnitQuatQ4f(kEventCtxOrientation, 7, &x, &y, &z, &w);
    EXPECT_EQ(b.GetUInt32(kEventCtxNumber), 3u);
    EXPECT_EQ(o->Die(3), 0u);  // dead already
    EXPECT_EQ(world.sender.events.size(), 1u);
}

TEST_F(StdObjectTest, KeepOnDeathAnnouncesOnceUntilRevived)
{
    world.Define("StdExplosion", {});
    StdObject* o = MakeInWorld({});
    int32_t on = 1;
    // 101 sets keep-on-death.
    o->Do(101, &on);
    // The first Die returns an id and the second returns 0. The object stays in the world and only
    // one event goes out.
    EXPECT_NE(o->Die(0), 0u);
    EXPECT_EQ(o->Die(0), 0u);
    EXPECT_TRUE(o->IsValid());
    EXPECT_EQ(world.sender.events.size(), 1u);
    // Going by the test's name, 15 revives the object. 14 then kills it again, which sends a
    // second event while the object stays valid.
    o->Do(15, nullptr);
    o->Do(14, nullptr);
    EXPECT_EQ(world.sender.events.size(), 2u);
    EXPECT_TRUE(o->IsValid());
}

TEST_F(StdObjectTest, RemoteDeathSendsNothingButSendDestroyedAnnouncesUnderItsNode)
{
    world.Define("StdExplosion", {});
    StdObject* o = MakeInWorld({}, 5, ObjTestEngine::kOtherNode);
    o->category = 2;
    // On another node, Die marks the object dead, resets its category 2 to 0 and returns 0 without
    // any event.
    EXPECT_EQ(o->Die(0), 0u);
    EXPECT_EQ(o->m_dead, 1);
    EXPECT_EQ(o->category, 0);
    EXPECT_TRUE(world.sender.events.empty());
    // 16 sends the destroyed event all the same, under the object's own node. The id field is the
    // object's id 5 with bit 0x8000 set.
    EXPECT_EQ(o->Do(16, nullptr), 1);
    ASSERT_EQ(world.sender.events.size(), 1u);
    ExpectDestroyed(world.sender.events[0], ObjTestEngine::kOtherNode, 0x8005,
                    static_cast<uint16_t>(o->m_explosiontype));
}

TEST_F(StdObjectTest, NothingIsAnnouncedWithoutASenderOrAnExplosion)
{
    StdObject* none = MakeInWorld({}, 5);  // no "StdExplosion" definition
    // There is no "StdExplosion" yet, so there is no explosion type and nothing is sent.
    EXPECT_EQ(none->SendDestroyed(0), 0u);
    world.Define("StdExplosion", {});
    StdObject* o = MakeInWorld({}, 6);
    // With no event client, SendDestroyed sends nothing and returns 0.
    SetEventBaseClient(nullptr);
    EXPECT_EQ(o->SendDestroyed(0), 0u);
    EXPECT_TRUE(world.sender.events.empty());
}

TEST_F(StdObjectTest, DyingOutsideTheWorldLeavesNothingToRemove)
{
    world.Define("StdExplosion", {});
    StdObject* o = Make({});
    // The object was never added to the world, yet Die still returns an id and leaves it invalid.
    EXPECT_NE(o->Die(0), 0u);
    EXPECT_FALSE(o->IsValid());
}

TEST_F(StdObjectTest, LineShapeFollowsTheLastStep)
{
    StdObject* o = Make({{"UseOBBLine", "true"}});
    // The clone has its own line tree, and that tree is also the shape's tree.
    ASSERT_NE(o->m_linetree, nullptr);
    EXPECT_EQ(o->shape.tree, o->m_linetree);
    o->velocity = {0, 0, -31.25f};  // 1 unit per 32 ms step
    o->AddToWorld(0);
    world.env.Tick();
    // After one step the line spans that step: length 1, running from 0 to -1 along z, with its
    // node centred at -0.5.
    EXPECT_NEAR(o->shape.radius, 1.0f, 1e-4);
    EXPECT_NEAR(o->m_linetree->verts[0].z, -1.0f, 1e-4);
    EXPECT_NEAR(o->m_linetree->nodes[0].centre.z, -0.5f, 1e-4);

    // The prototype has no line tree; every clone has its own.
    StdObject* other = world.Create<StdObject>(o->type, 6, 1);
    held.push_back(other);
    EXPECT_NE(other->m_linetree, o->m_linetree);
    EXPECT_FLOAT_EQ(other->shape.radius, 25.0f);
}

TEST_F(StdObjectTest, RedefinitionReachesEveryCloneAndReplacesTheSceneObject)
{
    StdObject* inWorld = MakeInWorld(With(kCubeMesh, {{"RadarBlip", "1"}}), 5);  // "def5"
    // This clone of the same type is never added to the world.
    StdObject* outside = world.Create<StdObject>(inWorld->type, 6, 1);
    held.push_back(outside);
    NQMeshObject* before = inWorld->m_meshobject;
    ASSERT_NE(before, nullptr);
    int32_t dead = 1;
    inWorld->Do(101, &dead);  // keep on death survives a redefinition

    // Redefining "def5" reaches both clones: each gets blip 9. Keep-on-death stays 1. The clone in
    // the world gets a scene object posted to list 1 from MeshAddType, while the outside clone's
    // stays at -1.
    world.Define("def5", With(kCubeMesh, {{"RadarBlip", "9"}, {"MeshAddType", "1"}}));
    for (StdObject* o : {inWorld, outside})
        EXPECT_EQ(o->m_radarblip, 9);
    EXPECT_EQ(inWorld->m_keepondeath, 1);
    ASSERT_NE(inWorld->m_meshobject, nullptr);
    EXPECT_EQ(inWorld->m_meshobject->m_post, 1);  // shown again
    EXPECT_EQ(outside->m_meshobject->m_post, -1);
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(inWorld->type), 3u);  // with the prototype
}

TEST_F(StdObjectTest, CollisionViewShowsTheTree)
{
    // collisionView is on only while this object is made and is reset at once, so later objects
    // are unaffected. The scene object is then built from the collision tree.
    GetClientLayerVariables().collisionView = 1;
    StdObject* o = Make(kCubeMesh);
    GetClientLayerVariables().collisionView = 0;
    ASSERT_NE(o->m_meshobject, nullptr);
    NQMesh* mesh = o->m_meshobject->m_levels.at(0).mesh;
    // Exactly one primitive, in either the opaque list or the second list.
    ASSERT_EQ(mesh->m_opaque.size() + mesh->m_second.size(), 1u);
    NQOPrimitive* binding = mesh->m_opaque.empty() ? mesh->m_second[0] : mesh->m_opaque[0];
    EXPECT_EQ(binding->primitive->count, 36);  // twelve faces
    // The indices run from 0 to 35 in order.
    EXPECT_EQ(binding->primitive->data.trianglearray.index[35], 35);
    // A null tree gives no primitive.
    EXPECT_EQ(MakePrimFromOBB(nullptr), nullptr);
}

}  // namespace
