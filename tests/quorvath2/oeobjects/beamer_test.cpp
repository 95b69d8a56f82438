// Beamer: the length cut at the first object, the line and the collision
// segment, the nearest contact handled once (explosion, hit rules, life
// kept), remote copies that record nothing, and the length in the state.
#include "quorvath2/oeobjects/beamer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

// Each Beam and InWorld call defines a new type under a counted name, so one case's keys never
// carry into the next. Beam ids are 100 plus the count and target ids 200 plus it, so the two
// never share an id.
class BeamerTest : public Fixture {
protected:
    BeamerTest()
    {
        // A StdExplosionClass type defined for every test; the hit test counts StdExplosion
        // objects in the local table.
        world.Define("LaserSparks", {{"areaeffectradius", "2"}, {"Damage", "1"}}, "StdExplosionClass");
    }
    // Makes a Beamer of a new Weapon-category BeamClass type at the given node and position. It is
    // not added to the world, so tests that need the line or collisions call AddToWorld
    // themselves.
    Beamer* Beam(const Keys& keys, uint16_t node = ObjTestEngine::kOwnNode, GVector at = {0, 0, 0})
    {
        uint32_t type = world.Define(("beam" + std::to_string(++defined)).c_str(), keys, "BeamClass", "Weapon");
        return Make<Beamer>(type, static_cast<uint16_t>(100 + defined), node, at);
    }
    // Unlike Beam, adds the cube-shaped target to the world at once, so beams made afterwards can
    // find it.
    Target* InWorld(const char* className, uint16_t node, GVector at, const char* category = "Generic")
    {
        uint32_t type = world.Define(("target" + std::to_string(++defined)).c_str(), kCube, className, category);
        Target* t = Make<Target>(type, static_cast<uint16_t>(200 + defined), node, at);
        t->AddToWorld(0);
        return t;
    }
    // Walks the engine's local table from First to End through next. Callers compare with a count
    // taken before the tick, because earlier cases leave their explosions behind.
    size_t Explosions()
    {
        size_t n = 0;
        ObjectTable& table = world.env.engine.local_objects;
        for (ObjectTableNode* it = table.First(); it != table.End(); it = it->next)
            n += dynamic_cast<StdExplosion*>(it->object) != nullptr;
        return n;
    }
    // Shared by both helpers, and also used by the hit test to place each case 100 units along x
    // from the one before.
    int defined = 0;
};

TEST_F(BeamerTest, LengthIsCutAtTheFirstObjectOnTheOwnerOnly)
{
    // The rock's near face lies 10 units ahead of the beam.
    InWorld("TargetRockClass", ObjTestEngine::kOtherNode, {0, 0, 11});
    struct Case {
        const char* what;
        Keys keys;
        uint16_t node;
        GVector at;
        float length;
    } cases[] = {
        {"an object 10 units ahead", {}, ObjTestEngine::kOwnNode, {0, 0, 0}, 12.0f},
        {"nothing ahead", {}, ObjTestEngine::kOwnNode, {5, 0, 0}, 500.0f},
        {"nothing ahead, own length", {{"Length", "300"}}, ObjTestEngine::kOwnNode, {5, 0, 0}, 300.0f},
        {"the rock beyond the length", {{"Length", "5"}}, ObjTestEngine::kOwnNode, {0, 0, 0}, 5.0f},
        {"a copy of another node", {}, ObjTestEngine::kOtherNode, {0, 0, 0}, 500.0f},
    };
    // The rock stays in the world across cases. Moving the beam to x 5 takes the rock out of its
    // path, which gives the uncut length: 500 with no Length key, otherwise the key's value. A
    // beam of another node keeps 500 even while facing the rock.
    for (const Case& c : cases) {
        Beamer* beam = Beam(c.keys, c.node, c.at);
        ASSERT_NE(beam, nullptr) << c.what;
        EXPECT_NEAR(beam->m_length, c.length, 0.05f) << c.what;
    }
}

TEST_F(BeamerTest, ActivationDrawsTheLineAndSizesTheSegmentAhead)
{
    // At (1, 2, 3) with Length 40, the line runs from z 3 to z 43, which is the position plus the
    // length along z. TimeOut 0.5 becomes m_initialtimeout.
    Beamer* beam = Beam({{"Length", "40"}, {"UseOBBLine", "true"}, {"TimeOut", "0.5"}}, 1, {1, 2, 3});
    // Before AddToWorld the beam has zero mass and m_nearest is -1. The line exists only between
    // AddToWorld and RemoveFromWorld.
    EXPECT_EQ(beam->mass, 0.0f);
    EXPECT_EQ(beam->inv_mass, 0.0f);
    EXPECT_EQ(beam->m_nearest, -1.0f);
    beam->AddToWorld(0);
    ASSERT_NE(beam->m_line, nullptr);
    ASSERT_EQ(beam->m_line->pointCount, 2u);
    EXPECT_EQ(beam->m_line->points[0].z, 3.0f);
    EXPECT_EQ(beam->m_line->points[1].z, 43.0f);
    EXPECT_EQ(beam->m_initialtimeout, 0.5f);
    ASSERT_EQ(beam->shape.kind, kShapeLine);
    ASSERT_NE(beam->m_linetree, nullptr);
    // After one tick the tree is in the beam's own frame: its far vertex is at z 40 and its root
    // is centred at 20. The shape radius equals the length.
    world.env.Tick();
    // The tree lies ahead of the position, whatever the step's travel.
    EXPECT_EQ(beam->shape.radius, 40.0f);
    EXPECT_EQ(beam->m_linetree->verts[0].z, 40.0f);
    EXPECT_EQ(beam->m_linetree->nodes[0].centre.z, 20.0f);
    EXPECT_EQ(beam->m_linetree->nodes[0].halfExtents[2], 40.0f);
    beam->RemoveFromWorld();
    EXPECT_EQ(beam->m_line, nullptr);
}

TEST_F(BeamerTest, OnlyTheNearestContactOfOtherNodesIsHandledOnce)
{
    Target* near = InWorld("TargetShipClass", ObjTestEngine::kOtherNode, {50, 0, 0}, "Ship");
    Target* far = InWorld("TargetShipClass", ObjTestEngine::kOtherNode, {60, 0, 0}, "Ship");
    Beamer* beam = Beam({{"TimeOut", "1"}, {"Damage", "10"}}, 1, {40, 0, 0});
    beam->AddToWorld(0);
    GVector n = {0, 0, -1};
    GVector farPoint = {40, 0, 8}, nearPoint = {40, 0, 4}, otherPoint = {40, 0, 1};
    // Reported out of order; an own-node object never counts.
    beam->OnCollision(far, &n, &n, &farPoint, &n);
    beam->OnCollision(near, &n, &n, &nearPoint, &n);
    beam->OnCollision(far, &n, &n, &farPoint, &n);
    Beamer* ownNode = Beam({}, 1, {0, 0, 0});
    beam->OnCollision(ownNode, &n, &n, &otherPoint, &n);
    EXPECT_TRUE(beam->m_hitobject.Is(near));
    // 16 matches the square of the 4 units from the beam at (40, 0, 0) to nearPoint (40, 0, 4);
    // far's point would give 64.
    EXPECT_FLOAT_EQ(beam->m_nearest, 16.0f);
}

TEST_F(BeamerTest, HandledHitMakesTheExplosionAppliesTheRulesAndKeepsTheLife)
{
    struct Case {
        const char* what;
        uint16_t targetNode;
        size_t damageRecords;
        size_t hitEvents;
    } cases[] = {
        {"a local ship is damaged", ObjTestEngine::kOwnNode, 1, 0},
        {"a remote ship is reported", ObjTestEngine::kOtherNode, 0, 1},
    };
    for (const Case& c : cases) {
        sender.events.clear();
        // Each case's ship and beam sit 100 units past the previous case's. The beam at y 50 runs
        // along z and misses the ship, so the only contact is the one the test sets up.
        Target* ship = InWorld("TargetShipClass", c.targetNode, {100.0f * defined, 0, 5}, "Ship");
        Beamer* beam = Beam({{"TimeOut", "1"}, {"Damage", "10"}}, 1, {100.0f * defined, 50, 0});
        beam->AddToWorld(0);
        const size_t before = Explosions();
        GVector n = {0, 0, -1};
        GVector point = ship->position - GVector{0, 0, 1};
        // Contacts with the beam's own node are never recorded, so the
        // local rule is reached through a held contact.
        if (c.targetNode == ObjTestEngine::kOwnNode) {
            beam->m_hitobject.Set(ship);
            beam->m_hitpoint = point;
            beam->m_hitnormal = n;
        } else {
            beam->OnCollision(ship, &n, &n, &point, &n);
        }
        // Read before the tick. After it, the timeout has dropped by exactly one step, so handling
        // the hit does not shorten the beam's life.
        const float life = beam->m_timeout;
        world.env.Tick();
        EXPECT_EQ(Explosions(), before + 1) << c.what;
        EXPECT_EQ(ship->hits.size(), c.damageRecords) << c.what;
        // Code 23 events count hit reports sent for a remote ship; a local ship gets a damage
        // record in hits instead.
        EXPECT_EQ(sender.WithCode(23).size(), c.hitEvents) << c.what;
        EXPECT_EQ(beam->shape.kind, kShapeNone) << c.what;
        EXPECT_FALSE(beam->m_hitobject) << c.what;
        EXPECT_NEAR(beam->m_timeout, life - world.env.engine.step_s, 1e-5) << c.what;
        EXPECT_TRUE(beam->IsValid()) << c.what;
    }
}

TEST_F(BeamerTest, RemoteCopyRecordsNoContactAndFadesOut)
{
    Target* ship = InWorld("TargetShipClass", ObjTestEngine::kOtherNode, {0, 0, 30}, "Ship");
    Beamer* copy = Beam({{"TimeOut", "0.1"}}, ObjTestEngine::kOtherNode, {0, 0, 0});
    copy->AddToWorld(0);
    GVector n = {0, 0, -1}, point = {0, 0, 29};
    copy->OnCollision(ship, &n, &n, &point, &n);
    EXPECT_FALSE(copy->m_hitobject);
    world.env.Ticks(20);
    EXPECT_TRUE(copy->IsValid()) << "a copy waits for its owner's removal";
    EXPECT_LE(copy->m_timeout, 0.0f);

    // The same 0.1 timeout on the own node ends in removal within 20 ticks, so only the node
    // differs from the copy above.
    Beamer* owned = Beam({{"TimeOut", "0.1"}}, ObjTestEngine::kOwnNode, {5, 0, 0});
    owned->AddToWorld(0);
    world.env.Ticks(20);
    EXPECT_FALSE(owned->IsValid());
}

TEST_F(BeamerTest, StateTravelsWholeOrIsDroppedWhole)
{
    Beamer* beam = Beam({{"Length", "77.5"}});
    Beamer* copy = Beam({}, ObjTestEngine::kOtherNode);
    const GVector kept = {0, 0, 0};
    struct Case {
        const char* what;
        float length;
        GVector position;
        bool applied;
    } cases[] = {
        {"a usable state", 77.5f, {1, 2, 3}, true},
        {"a length of 0", 0.0f, {4, 5, 6}, true},
        {"a length that is not a number", NAN, {7, 8, 9}, false},
        {"an infinite length", INFINITY, {7, 8, 9}, false},
        {"a length below 0", -3.0f, {7, 8, 9}, false},
        {"a position that is not a number", 50.0f, {NAN, 0, 0}, false},
    };
    // Each case encodes the owner's length and position into a 256-byte buffer and decodes it into
    // a copy reset to 77.5 and the origin. A NaN, infinite or negative length, or a NaN position,
    // leaves both fields unchanged, while a length of 0 is accepted.
    for (const Case& c : cases) {
        beam->m_length = c.length;
        beam->position = c.position;
        BufferedEncodeBuffer buffer(256);
        buffer.BeginWrite();
        beam->EncodeState(&buffer);
        buffer.EndWrite();
        buffer.BeginRead();
        copy->m_length = 77.5f;
        copy->position = kept;
        copy->DecodeState(&buffer);
        EXPECT_EQ(copy->m_length, c.applied ? c.length : 77.5f) << c.what;
        const GVector expected = c.applied ? c.position : kept;
        EXPECT_EQ(copy->position.x, expected.x) << c.what;
        EXPECT_EQ(copy->position.y, expected.y) << c.what;
        EXPECT_EQ(copy->position.z, expected.z) << c.what;
    }
}

TEST_F(BeamerTest, RedefinitionWithoutALengthKeepsIt)
{
    world.Define("keeper", {{"Length", "120"}}, "BeamClass", "Weapon");
    Beamer* beam = Make<Beamer>(world.manager.GetTypeID("keeper"), 400, 1);
    EXPECT_EQ(beam->m_length, 120.0f);
    // Redefining the type reaches the beam already made: a Length that doesn't parse leaves 120,
    // and a valid 80 replaces it.
    world.Define("keeper", {{"Length", "not a number"}}, "BeamClass", "Weapon");
    EXPECT_EQ(beam->m_length, 120.0f);
    world.Define("keeper", {{"Length", "80"}}, "BeamClass", "Weapon");
    EXPECT_EQ(beam->m_length, 80.0f);
}

}  // namespace
