// StdMissile: the launcher filter and command 26, the trail effect, the
// impact (explosion made here or announced), and the state of missiles and
// torpedoes.
#include "quorvath2/oeobjects/stdmissile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/weaponparts.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

// This is the simplest scene object the effect hook can return; its Clone makes another Trail.
class Trail : public NQ3DObject {
public:
    NQObject* Clone() override { return new Trail(*this); }
};
// gTrails counts the hook's calls and gIntensity keeps the last intensity set. Together they let
// the tests see when the class makes a trail and lights it.
int gTrails = 0;
float gIntensity = 0.0f;
// This fits the createEffect hook: it ignores the name and both numbers and returns a new Trail on
// each call.
NQ3DObject* MakeTrail(const char*, float, float)
{
    ++gTrails;
    return new Trail();
}
void SetIntensity(NQ3DObject*, float intensity) { gIntensity = intensity; }

// A launcher seat that names an owner node through command 47.
class Seat : public StdObject {
public:
    using StdObject::StdObject;
    // Answers command 47 with ownerNode only while that is non-zero. Otherwise the base class
    // answers, which is the case the launcher test reads as "no answer".
    long DoCommand(int command, void* arg) override
    {
        if (command == 47 && ownerNode) {
            *static_cast<uint32_t*>(arg) = ownerNode;
            return 1;
        }
        return StdObject::DoCommand(command, arg);
    }
    uint32_t ownerNode = 0;
};

class MissileTest : public Fixture {
protected:
    MissileTest()
    {
        // The hooks are installed and LaserSparks is defined before the missile types. The tests
        // expect "bolt", which names no explosion, to get the LaserSparks type.
        StdObjectHooks hooks = {};
        hooks.createEffect = MakeTrail;
        hooks.setEffectIntensity = SetIntensity;
        SetStdObjectHooks(&hooks);
        gTrails = 0;
        explosionType = world.Define("LaserSparks", {{"Damage", "1"}}, "StdExplosionClass");
        missileType = world.Define("bolt", With(kCube, {{"Damage", "40"}, {"TimeOut", "5"}, {"DeathTimeOut", "0.5"}}),
                                   "StdMissileClass", "Weapon");
        torpedoType = world.Define("torpedo", kCube, "StdTorpedoClass", "Weapon");
        shipType = world.Define("hull", kCube, "TargetShipClass", "Ship");
        rockType = world.Define("rock", kCube, "TargetRockClass", "Generic");
    }
    // Clears the hooks so that later tests never call into this file's functions.
    ~MissileTest() override { SetStdObjectHooks(nullptr); }

    uint32_t explosionType = 0, missileType = 0, torpedoType = 0, shipType = 0, rockType = 0;
};

TEST_F(MissileTest, ClassesAndParameters)
{
    StdMissile* bolt = Make<StdMissile>(missileType, 5, 1);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->collision_class, kKindMissile);
    EXPECT_FALSE(bolt->IsTorpedo());
    // "bolt" has no Explosion key, yet its explosion type is the LaserSparks type.
    EXPECT_EQ(bolt->m_explosiontype, static_cast<int>(explosionType));
    EXPECT_FALSE(bolt->m_smoothingenabled);
    EXPECT_EQ(bolt->m_fixedanimstart, 1);
    StdMissile* torpedo = Make<StdMissile>(torpedoType, 6, 1);
    ASSERT_NE(torpedo, nullptr);
    EXPECT_TRUE(torpedo->IsTorpedo());

    uint32_t quiet = world.Define("quiet", {{"Explosion", "nothing"}, {"IsNetworkExplosion", "true"}},
                                  "StdMissileClass", "Weapon");
    StdMissile* q = Make<StdMissile>(quiet, 7, 1);
    // The word "nothing" gives kNoExplosion rather than an unknown type.
    EXPECT_EQ(q->m_explosiontype, StdObject::kNoExplosion);
    EXPECT_EQ(q->m_networkexplosion, 1);
    // A redefinition keeps the flag from construction.
    world.Define("quiet", {{"Explosion", "LaserSparks"}}, "StdMissileClass", "Weapon");
    EXPECT_EQ(q->m_networkexplosion, 1);
    EXPECT_EQ(q->m_explosiontype, static_cast<int>(explosionType));
    // "True" with a capital leaves the flag at 0, because the word is compared exactly.
    uint32_t almost = world.Define("almost", {{"IsNetworkExplosion", "True"}}, "StdMissileClass", "Weapon");
    EXPECT_EQ(Make<StdMissile>(almost, 8, 1)->m_networkexplosion, 0);
}

TEST_F(MissileTest, LauncherCommandAndFilter)
{
    uint32_t seatType = world.Define("seat", {}, "StdObjectClass");
    Seat* seat = nullptr;
    {
        // The seat is built by hand rather than cloned. Its key puts it on node 3, the node that
        // command 27 reports while the seat gives no answer to 47.
        _object state{{{0, 0, 0}, {0, 0, 0}, QuatIdentity(), {0, 0, 0}}, 0, MakeObjectKey(30, 3), seatType};
        seat = new Seat(ParameterTable());
        seat->SetState(&state);
        seat->AddRef();
        held.push_back(seat);
    }
    StdMissile* bolt = Make<StdMissile>(missileType, 5, 1);
    // Command 26 sets the launcher and 27 reads back its node. The test sees first the seat's own
    // node, then the 4 the seat answers to 47, and finally 0 once the launcher is cleared with
    // nullptr.
    bolt->Do(26, seat);
    int32_t node = -1;
    bolt->Do(27, &node);
    EXPECT_EQ(node, 3);  // no answer: the launcher's own node
    seat->ownerNode = 4;
    bolt->Do(26, seat);
    bolt->Do(27, &node);
    EXPECT_EQ(node, 4);
    bolt->Do(26, nullptr);
    bolt->Do(27, &node);
    EXPECT_EQ(node, 0);

    // m_launchernode stands in each case for the node that command 26 would record. With 2, the
    // filter refuses node 2's ship but takes node 2's primary rock and node 3's ship. With 0, the
    // bolt's own node 1 is the reference: its ship and its primary rock are refused, while its
    // plain rock and node 2's ship are taken.
    struct Case {
        const char* what;
        uint32_t launcherNode;
        uint32_t type;
        uint16_t node;
        bool primary;
        bool accepted;
    } cases[] = {
        {"launcher's ship", 2, shipType, 2, false, false},
        {"launcher node's rock", 2, rockType, 2, true, true},
        {"other ship", 2, shipType, 3, false, true},
        {"own node's ship, no launcher", 0, shipType, 1, false, false},
        {"own node's primary rock, no launcher", 0, rockType, 1, true, false},
        {"own node's plain rock, no launcher", 0, rockType, 1, false, true},
        {"other node's ship, no launcher", 0, shipType, 2, false, true},
    };
    for (const Case& c : cases) {
        bolt->m_launchernode = c.launcherNode;
        Target* other = Make<Target>(c.type, 60, c.node);
        // In these cases bit 0x8000 of the type marks the target as primary.
        if (c.primary)
            other->type |= 0x8000;
        EXPECT_EQ(bolt->AcceptCollision(other), c.accepted) << c.what;
    }
}

TEST_F(MissileTest, TrailHangsBackwardsOnTheSceneObject)
{
    uint32_t trailed = world.Define("trailed", {{"EffectName", "smoke"}}, "StdMissileClass", "Weapon");
    StdMissile* m = Make<StdMissile>(trailed, 5, 1);
    ASSERT_NE(m->m_effect, nullptr);
    ASSERT_NE(m->m_meshobject, nullptr);
    EXPECT_EQ(m->m_effect->m_parent, m->m_meshobject);
    // The quaternion (0, 1, 0, 0) is a half turn about y, so the trail faces the opposite way from
    // the missile's scene object.
    EXPECT_EQ(m->m_effect->m_orientation.y, 1.0f);
    EXPECT_EQ(m->m_effect->m_orientation.w, 0.0f);
    // The hook received intensity 1 for the new trail.
    EXPECT_EQ(gIntensity, 1.0f);
    // Without "EffectName" the class makes no scene object.
    uint32_t bare = world.Define("bare", {}, "StdMissileClass", "Weapon");
    StdMissile* b = Make<StdMissile>(bare, 6, 1);
    EXPECT_EQ(b->m_effect, nullptr);
    EXPECT_EQ(b->m_meshobject, nullptr);
    // A redefinition replaces the trail.
    const int before = gTrails;
    // gTrails grows, so the redefinition called createEffect again, and the new trail is hung on
    // m_meshobject once more.
    world.Define("trailed", {{"EffectName", "fire"}}, "StdMissileClass", "Weapon");
    EXPECT_GT(gTrails, before);
    EXPECT_EQ(m->m_effect->m_parent, m->m_meshobject);
}

TEST_F(MissileTest, ImpactMakesTheExplosionAtTheContact)
{
    // The bolt moves at 10 along z toward a rock at z 3 on node 2. The test passes a contact point
    // at z 2 with a normal of +z to OnCollision by hand.
    StdMissile* bolt = Make<StdMissile>(missileType, 5, 1, {0, 0, 0}, {0, 0, 10});
    bolt->AddToWorld(0);
    Target* rock = Make<Target>(rockType, 9, 2, {0, 0, 3});
    GVector impact = {0, 0, -1}, spin = {0, 0, 0}, point = {0, 0, 2}, normal = {0, 0, 1};
    size_t before = world.env.engine.remote_objects.Count();
    bolt->OnCollision(rock, &impact, &spin, &point, &normal);
    EXPECT_EQ(bolt->m_timeout, StdWeapon::kExpireAfterHit);  // a remote rock: nothing reported
    EXPECT_EQ(bolt->shape.kind, kShapeNone);
    EXPECT_EQ(world.env.engine.remote_objects.Count(), before);
    // The explosion is on the missile's own node, id from the engine.
    StdExplosion* blast = nullptr;
    // Walks the local object list and keeps the last StdExplosion found, which is the one the
    // impact made.
    for (ObjectTableNode* n = world.env.engine.local_objects.First(); n != world.env.engine.local_objects.End();
         n = n->next)
        if (auto* e = dynamic_cast<StdExplosion*>(n->object))
            blast = e;
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(ObjectKeyNode(blast->key), 1);
    // The explosion gets a fresh id from the engine, not the missile's id 5.
    EXPECT_NE(ObjectKeyId(blast->key), 5);
    // The explosion sits at the contact point, z 2, and is at rest.
    EXPECT_FLOAT_EQ(blast->position.z, 2.0f);
    EXPECT_EQ(LengthSquared(blast->velocity), 0.0f);
    // Local missile: faces against the normal.
    EXPECT_NEAR(weaponparts::Heading(blast).z, -1.0f, 1e-5);
    EXPECT_EQ(blast->add_flags, 0);
}

TEST_F(MissileTest, ImpactTimeOutAndTheAnnouncedExplosion)
{
    // Unlike the first impact test, the rock here is on node 1, the missile's own node.
    uint32_t networked = world.Define("networked", With(kCube, {{"IsNetworkExplosion", "true"}, {"DeathTimeOut", "0.5"}}),
                                      "StdMissileClass", "Weapon");
    StdMissile* bolt = Make<StdMissile>(networked, 5, 1, {0, 0, 0}, {0, 0, 10});
    bolt->AddToWorld(0);
    Target* rock = Make<Target>(rockType, 9, 1, {0, 0, 3});
    GVector impact = {0, 0, -1}, spin = {0, 0, 0}, point = {0, 0, 2}, normal = {0, 0, 1};
    size_t locals = world.env.engine.local_objects.Count();
    bolt->OnCollision(rock, &impact, &spin, &point, &normal);
    EXPECT_EQ(world.env.engine.local_objects.Count(), locals);  // none made here
    // With IsNetworkExplosion the impact sends exactly one event with code 17 instead of making
    // the explosion locally.
    ASSERT_EQ(sender.WithCode(17).size(), 1u);
    // 0.5 is the DeathTimeOut key of this definition.
    EXPECT_EQ(bolt->m_timeout, 0.5f);  // a local rock: no expiry rule
    EXPECT_TRUE(bolt->IsValid());
    ASSERT_EQ(rock->hits.size(), 0u);  // a rock is neither ship nor weapon
}

TEST_F(MissileTest, StateRoundTripForMissilesAndTorpedoes)
{
    // Both classes go through the same encode and decode; only the launcher node differs between
    // them.
    for (uint32_t type : {missileType, torpedoType}) {
        // The velocity (30, 0, 40) has length 50 and direction (0.6, 0, 0.8).
        StdMissile* sent = Make<StdMissile>(type, 5, 1, {1, 2, 3}, {30, 0, 40});
        sent->m_launchernode = 7;
        BufferedEncodeBuffer buffer(256);
        buffer.BeginWrite();
        // Encoding quantises the sender's own velocity and stores it, with the engine time, in
        // m_fromstate. The sender then continues from the same values the receiver rebuilds.
        sent->EncodeState(&buffer);
        buffer.EndWrite();
        EXPECT_NEAR(sent->velocity.z, 40.0f, 0.5f);  // 8 direction bits
        EXPECT_EQ(sent->m_fromstate.velocity.z, sent->velocity.z);  // kept as quantised
        EXPECT_EQ(sent->m_fromstate.time, world.env.engine.engine_time);
        // The same id on node 2 plays the copy on another engine.
        StdMissile* shown = Make<StdMissile>(type, 5, 2);
        buffer.BeginRead();
        shown->DecodeState(&buffer);
        EXPECT_FLOAT_EQ(shown->position.x, 1.0f);
        EXPECT_EQ(shown->velocity.z, sent->velocity.z);
        EXPECT_EQ(LengthSquared(shown->angvelocity), 0.0f);
        GVector heading = weaponparts::Heading(shown);
        // 30/50 and 40/50: the decoder turns the copy to face along its velocity.
        EXPECT_NEAR(heading.x, 0.6f, 1e-2);
        EXPECT_NEAR(heading.z, 0.8f, 1e-2);
        // Only a torpedo carries m_launchernode in its state; a missile's copy reads 0.
        EXPECT_EQ(shown->m_launchernode, shown->IsTorpedo() ? 7u : 0u);
    }
    // Too slow to have a direction: identity.
    StdMissile* slow = Make<StdMissile>(missileType, 6, 1, {0, 0, 0}, {0.0005f, 0, 0});
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    slow->EncodeState(&buffer);
    buffer.EndWrite();
    StdMissile* copy = Make<StdMissile>(missileType, 6, 2);
    // The copy is first given a half turn, so a w of 1 after decoding shows the identity was
    // written rather than left in place.
    copy->orientation = {0, 1, 0, 0};
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    EXPECT_EQ(copy->orientation.w, 1.0f);
}

TEST_F(MissileTest, BadStatesAreDropped)
{
    StdMissile* copy = Make<StdMissile>(torpedoType, 6, 2, {5, 5, 5});
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    // A time followed by a position that is NaN. The whole state is dropped, so x keeps its 5.
    buffer.PutUInt32(0, kEventCtxTime);
    buffer.PutVector3f(kEventCtxPosition, NAN, 0, 0);
    buffer.EndWrite();
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    EXPECT_FLOAT_EQ(copy->position.x, 5.0f);
    BufferedEncodeBuffer empty(16);
    empty.BeginWrite();
    empty.EndWrite();
    empty.BeginRead();
    copy->DecodeState(&empty);  // reads as zeros
    // Zeros are not refused the way NaN is, so the position becomes 0.
    EXPECT_FLOAT_EQ(copy->position.x, 0.0f);
}

}  // namespace
