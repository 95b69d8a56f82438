// Game objects end to end on two object engines (nodes 1 and 2) joined by a
// link that hands each engine's object adds, updates and removals to the
// other, with one recording game-event sender: definitions through the
// definition loader, clones stepped on both nodes, a local state reaching
// its remote copy, a redefinition reaching every clone, a weapon hit on the
// other node's ship, a collision between two standard objects, and a death.
#include <gtest/gtest.h>

#include <cmath>

#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/oeobject.h"
#include "quorvath2/oeobjects/stdobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/twonode.h"

namespace {

using stdtest::Keys;
using stdtest::With;
using twonode::Node;
using twonode::On;

// A standard object that keeps what its collisions were told.
class Probe : public StdObject {
public:
    using StdObject::StdObject;
    // Clone copies the recorded points and normals along with the object.
    Object* Clone() override { return new Probe(*this); }
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point, GVector* normal) override
    {
        // Points and normals are kept before the base handles the collision, so the test sees
        // exactly what the base was given.
        points.push_back(*point);
        normals.push_back(*normal);
        StdObject::OnCollision(other, impact, second, point, normal);
    }
    std::vector<GVector> points;
    std::vector<GVector> normals;
};

// "ProbeClass": ship-kind probes, so two of one node collide.
class ProbeFactory : public ObjectDef {
public:
    // On a redefinition the existing prototype stays and the new parameters are read into every
    // live instance of the type; otherwise a new prototype is made, its reference held by the
    // definition, and listed as a live instance.
    void BuildPrototype() override
    {
        if (prototype) {
            OEObject::ReadParametersForType(params, typeId);
            return;
        }
        Probe* probe = new Probe(params);
        probe->AddRef();
        prototype = probe;
        LiveInstanceRegistry::Get().Add(typeId, probe);
    }
    static ObjectDef* Create()
    {
        ProbeFactory* factory = new ProbeFactory();
        // Kind 1, the ship kind, which collides with itself, so two probes on one node meet.
        factory->classType = 1;
        return factory;
    }
};

const Keys kCube = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}};

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : pair(world.env.engine.engine_time)
    {
        // Static, so "ProbeClass" is added once per process; a later fixture's AddClass would be
        // refused as a duplicate.
        static bool probeClass = GetDynamicClassMGR().AddClass("ProbeClass", ProbeFactory::Create);
        (void)probeClass;
        TheObjectEngine = &node1.engine;
        // Die needs an explosion type; its id is checked in the death test.
        world.Define("StdExplosion", {});
        rockType = world.Define("rock", With(kCube, {{"RadarBlip", "1"}}));
        shipType = world.Define("ship", kCube, "StdShipClass", "Ship");
        missileType = world.Define("missile", With(kCube, {{"Damage", "40"}, {"TimeOut", "5"}}),
                                   "StdMissileClass", "Weapon");
        probeType = world.Define("probe", With(kCube, {{"SoundCollision", "thud"}}), "ProbeClass", "Ship");
    }
    // References are released first, then the global engine goes back to the world's own.
    ~EndToEnd() override
    {
        for (Object* o : held)
            o->Release();
        TheObjectEngine = &world.env.engine;
    }

    // A new local object of `node` (announced to the other node unless
    // `announce` is 0), one reference held here.
    template <typename T>
    T* Spawn(Node* node, uint32_t type, GVector position, GVector velocity = {0, 0, 0}, uint8_t announce = 1)
    {
        // Unless `announce` is 0 the new object is announced, so node 2 gets a remote copy.
        T* object = pair.Spawn<T>(node, type, position, velocity, announce);
        if (object)
            held.push_back(object);
        return object;
    }
    void Tick() { pair.Tick(); }
    StdObject* CopyOn(Node* node, const Object* original) { return pair.CopyOn<StdObject>(node, original); }

    stdtest::World world;
    twonode::Pair pair;
    Node& node1 = pair.node1;
    Node& node2 = pair.node2;
    twonode::Link& link1 = pair.link1;
    std::vector<Object*> held;
    uint32_t rockType = 0, shipType = 0, missileType = 0, probeType = 0;
};

TEST_F(EndToEnd, LocalStateReachesTheRemoteCopyWhichConverges)
{
    StdObject* rock = Spawn<StdObject>(&node1, rockType, {0, 0, 0}, {1, 0, 0});
    StdObject* copy = CopyOn(&node2, rock);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, rock);
    EXPECT_TRUE(copy->m_hasstate);
    // Spawning sent exactly one add over the link.
    EXPECT_EQ(link1.adds, 1);

    // Constant velocity is predicted on the copy, so ten ticks send no update and the copy still
    // matches.
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(link1.updates, 0);  // a steady object sends nothing
    EXPECT_NEAR(copy->position.x, rock->position.x, 1e-3);

    rock->velocity = {0, 3, 0};  // a turn the other node cannot predict
    int updates = 0;
    float worst = 0;
    // The worst gap seen while the copy catches up after the turn.
    for (int i = 0; i < 90; ++i) {
        Tick();
        worst = std::max(worst, Length(copy->position - rock->position));
    }
    updates = link1.updates;
    // At least one update was sent; the copy is either still smoothing or counting time since its
    // last update.
    EXPECT_GE(updates, 1);
    EXPECT_TRUE(copy->m_smoothing || copy->m_sinceupdate > 0);
    // The copy drifted more than 0.05 at some point yet ends within 0.05 in position and 0.1 in
    // velocity.
    EXPECT_GT(worst, 0.05f);
    EXPECT_LT(Length(copy->position - rock->position), 0.05f);
    EXPECT_LT(Length(copy->velocity - rock->velocity), 0.1f);
}

TEST_F(EndToEnd, RedefinitionReachesEveryLiveClone)
{
    StdObject* rock = Spawn<StdObject>(&node1, rockType, {0, 0, 0});
    StdObject* other = Spawn<StdObject>(&node2, rockType, {50, 0, 0});
    StdObject* copy = CopyOn(&node2, rock);
    StdObject* otherCopy = CopyOn(&node1, other);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(otherCopy, nullptr);
    // Redefining the rock reaches all four clones at once, on both nodes, before any tick.
    world.Define("rock", With(kCube, {{"RadarBlip", "4"}, {"SoundLoop", "hum"}}));
    for (StdObject* o : {rock, other, copy, otherCopy})
        EXPECT_EQ(o->m_radarblip, 4);
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(rockType), 5u);  // four clones and the prototype
    Tick();
    EXPECT_EQ(rock->m_radarblip, 4);
}

TEST_F(EndToEnd, WeaponHitOnTheOtherNodesShipRaisesEvent23)
{
    StdObject* ship = Spawn<StdObject>(&node2, shipType, {0, 0, 10});
    StdObject* shipCopy = CopyOn(&node1, ship);
    ASSERT_NE(shipCopy, nullptr);
    // The ship's copy has collision class 1 and the missile class 2, the pair the categories let
    // collide.
    EXPECT_EQ(shipCopy->collision_class, 1);
    StdWeapon* missile = Spawn<StdWeapon>(&node1, missileType, {0, 0, 7.5f}, {0, 0, 60});
    EXPECT_EQ(missile->collision_class, 2);
    Tick();
    // The hit on node 2's ship is found on node 1, the missile's owner, and sent as event 23 to
    // the server with flag 1.
    auto hits = world.sender.WithCode(23);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].target, kEventTargetServer);
    EXPECT_EQ(hits[0].flag, 1);
    EncodeBuffer& b = *hits[0].buffer;
    EXPECT_EQ(b.GetUInt8(kEventCtxCode), 23);
    // The event's time is the missile's step time.
    EXPECT_EQ(b.GetUInt32(kEventCtxTime), static_cast<uint32_t>(missile->step_time));
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 2);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(missile->key));
    // After the hit the missile loses its shape but stays in the world.
    EXPECT_EQ(missile->shape.kind, kShapeNone);
    EXPECT_TRUE(missile->IsValid());
}

TEST_F(EndToEnd, LineShapedWeaponHitsWhatItPassedInOneStep)
{
    uint32_t fast = world.Define("fastmissile", {{"UseOBBLine", "true"}, {"Mass", "1"}, {"TimeOut", "5"}},
                                 "StdMissileClass", "Weapon");
    StdObject* ship = Spawn<StdObject>(&node2, shipType, {0, 0, 10});
    // 250 units per second gives 8 units per step, so each step lasts 0.032 seconds.
    StdWeapon* missile = Spawn<StdWeapon>(&node1, fast, {0, 0, 5}, {0, 0, 250});  // 8 units per step
    ASSERT_NE(missile->m_linetree, nullptr);
    Tick();  // from z 5 to 13: through the ship's cube at 9 to 11
    // The line shape's radius is the 8-unit step length, so it covers the whole distance travelled
    // in the step.
    EXPECT_NEAR(missile->shape.radius, 8.0f, 1e-3);
    auto hits = world.sender.WithCode(23);
    ASSERT_EQ(hits.size(), 1u);
    EncodeBuffer& b = *hits[0].buffer;
    b.GetUInt8(kEventCtxCode);
    b.GetUInt32(kEventCtxTime);
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 2);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
}

TEST_F(EndToEnd, CollisionSoundPlaysAtTheContactPointAndTheNormalArrives)
{
    // Not announced: only node 1 simulates the pair.
    Probe* left = Spawn<Probe>(&node1, probeType, {0, 0, 0}, {5, 0, 0}, 0);
    // The cubes, each 2 units wide, start 0.2 apart and close at 10 units per second.
    Probe* right = Spawn<Probe>(&node1, probeType, {2.2f, 0, 0}, {-5, 0, 0}, 0);
    stdtest::StartedSounds().clear();
    // At most five ticks, stopping at the first contact.
    for (int i = 0; i < 5 && left->points.empty(); ++i)
        Tick();
    ASSERT_EQ(left->points.size(), 1u);
    ASSERT_EQ(right->points.size(), 1u);
    const GVector point = left->points[0];
    const GVector normal = left->normals[0];
    EXPECT_NEAR(Length(normal), 1.0f, 1e-4);
    EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-3);  // the cubes meet face to face along x
    // The contact point lies halfway between the two centres, near x 1.1.
    EXPECT_NEAR(point.x, 1.1f, 0.2f);
    std::vector<stdtest::StartedSound> thuds;
    for (const auto& s : stdtest::StartedSounds())
        if (s.name == "thud")
            thuds.push_back(s);
    // Each probe plays its collision sound at the same contact point.
    ASSERT_EQ(thuds.size(), 2u);  // one per object
    for (const auto& s : thuds) {
        EXPECT_FLOAT_EQ(s.position.x, point.x);
        EXPECT_FLOAT_EQ(s.position.y, point.y);
        EXPECT_FLOAT_EQ(s.position.z, point.z);
    }
    // Both probes slowed along x, so the response pushed them apart.
    EXPECT_LT(left->velocity.x, 5.0f);  // the response pushed them apart
    EXPECT_GT(right->velocity.x, -5.0f);
}

TEST_F(EndToEnd, DieRaisesEvent17AndTheCopyLeavesTheOtherNode)
{
    StdObject* rock = Spawn<StdObject>(&node1, rockType, {3, 4, 5});
    ASSERT_NE(CopyOn(&node2, rock), nullptr);
    uint32_t explosion = 0;
    // Die runs with node 1 as the current engine and returns the id of the explosion it made.
    On(&node1, [&] { explosion = rock->Die(9); });
    EXPECT_NE(explosion, 0u);
    auto deaths = world.sender.WithCode(17);
    ASSERT_EQ(deaths.size(), 1u);
    // Event 17 goes to the server and the local node, carrying node 1, the explosion's id, the
    // StdExplosion type id and the rock's position (y 4).
    EXPECT_EQ(deaths[0].target, kEventTargetServerAndLocal);
    EncodeBuffer& b = *deaths[0].buffer;
    EXPECT_EQ(b.GetUInt8(kEventCtxCode), 17);
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 1);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), explosion);
    EXPECT_EQ(b.GetUInt16(kEventCtxTypeId), world.manager.GetTypeID("StdExplosion"));
    float x, y, z;
    b.GetVector3f(&x, &y, &z, kEventCtxPosition);
    EXPECT_FLOAT_EQ(y, 4.0f);
    // The rock leaves node 1, one removal is sent, and node 2's copy is gone.
    EXPECT_FALSE(rock->IsValid());
    EXPECT_EQ(link1.removes, 1);
    EXPECT_EQ(CopyOn(&node2, rock), nullptr);
}

}  // namespace
