// WeaponMine: the sentry radius, its add-ons, the weapon's questions (target
// and energy), no detonation on a receding target, and the target and owner
// in the state.
#include "quorvath2/oeobjects/weaponmine.h"

#include <gtest/gtest.h>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

// Each test gets a power cell add-on "cell" of type 2 with a maximum of 20; it is the first
// definition added, so it gets index 1.
class SentryTest : public Fixture {
protected:
    SentryTest()
    {
        ParameterTable table;
        table.SetParameter("Type", "2");
        table.SetParameter("PowerMaximum", "20");
        EXPECT_EQ(addons.AddDef("cell", table), 1);
    }
    // Each call defines a new type under a new name, and the shared counter keeps the names and
    // ids (50 + n for mines, 200 + n for ships) distinct across calls.
    WeaponMine* Sentry(const Keys& keys, uint16_t node = ObjTestEngine::kOwnNode)
    {
        uint32_t type = world.Define(("sentry" + std::to_string(++defined)).c_str(), keys, "WeaponMineClass",
                                     "Weapon");
        return Make<WeaponMine>(type, static_cast<uint16_t>(50 + defined), node);
    }
    Target* Ship(uint16_t node, GVector at)
    {
        uint32_t type = world.Define(("ship" + std::to_string(++defined)).c_str(), kCube, "TargetShipClass", "Ship");
        Target* t = Make<Target>(type, static_cast<uint16_t>(200 + defined), node, at);
        t->AddToWorld(0);
        return t;
    }
    AddOnDefManager addons;
    int defined = 0;
};

TEST_F(SentryTest, RadiusIsTheProximityWithoutTheMinimum)
{
    struct Case {
        const char* proximity;
        float radius;
    } cases[] = {{nullptr, 50}, {"40", 40}, {"10", 10}, {"-30", 30}};
    for (const Case& c : cases) {
        Keys keys;
        if (c.proximity)
            keys.push_back({"proximity", c.proximity});
        WeaponMine* m = Sentry(keys);
        EXPECT_FLOAT_EQ(m->shape.radius, c.radius) << (c.proximity ? c.proximity : "none");
        EXPECT_FLOAT_EQ(m->shape.radiusSquared, c.radius * c.radius);
        EXPECT_EQ(m->collision_class, kKindWeaponMine);
    }
}

TEST_F(SentryTest, AddOnsComeFromTheirDefinitionsAndCopiesGetTheirOwn)
{
    // An unknown weapon name leaves no weapon, while the power cell is built from its definition.
    WeaponMine* m = Sentry({{"weapon", "no such gun"}, {"powercell", "cell"}});
    EXPECT_EQ(m->m_weapon, nullptr);
    ASSERT_NE(m->m_powercell, nullptr);
    EXPECT_STREQ(m->m_powercell->DefinitionName(), "cell");
    WeaponMine* other = Sentry({{"powercell", "cell"}});
    // Two mines of the same cell definition each hold their own cell and their own aim point.
    EXPECT_NE(other->m_powercell, m->m_powercell);
    EXPECT_NE(other->m_aimpoint, m->m_aimpoint);
}

TEST_F(SentryTest, TargetIsTheCandidateOrTheAimPointNearTheMine)
{
    WeaponMine* m = Sentry({{"powercell", "cell"}});
    m->position = {10, 20, 30};
    m->AddToWorld(0);
    Object* target = nullptr;
    // With no candidate, code 25 answers 1 with the aim point, which sits at kAimPointRadius from
    // the mine on each call.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(m->Do(25, &target), 1);
        ASSERT_EQ(target, m->m_aimpoint);
        EXPECT_NEAR(Length(target->position - m->position), WeaponMine::kAimPointRadius, 1e-4);
    }
    EXPECT_TRUE(target->IsValid());
    Target* ship = Ship(ObjTestEngine::kOtherNode, {0, 0, 0});
    m->m_candidate.Set(ship);
    ASSERT_EQ(m->Do(25, &target), 1);
    EXPECT_EQ(target, ship);
    // Removing the mine from the world also invalidates its aim point.
    m->RemoveFromWorld();
    EXPECT_FALSE(m->m_aimpoint->IsValid());
}

// Code 18 asks to pay a shot of the given energy. With no candidate it answers 1 and draws
// nothing. With a candidate it draws from the cell, which starts at 20: a draw of 15 leaves 5, and
// 20 leaves 0. A draw of 21, or having no cell, answers 0, leaves the cell as it was, and kills
// the mine.
TEST_F(SentryTest, ShotsArePaidFromTheCellOrTheMineDetonates)
{
    struct Case {
        const char* what;
        bool cell;
        bool candidate;
        float draw;
        long answer;
        float energyLeft;
        int dead;
    } cases[] = {
        {"no target: free", true, false, 500, 1, 20, 0},
        {"enough energy", true, true, 15, 1, 5, 0},
        {"exactly enough", true, true, 20, 1, 0, 0},
        {"too little", true, true, 21, 0, 20, 1},
        {"no cell", false, true, 1, 0, 0, 1},
        {"no cell, no target", false, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        WeaponMine* m = Sentry(c.cell ? Keys{{"powercell", "cell"}} : Keys{});
        m->AddToWorld(0);
        if (c.candidate)
            m->m_candidate.Set(Ship(ObjTestEngine::kOtherNode, {0, 0, 0}));
        float amount = c.draw;
        EXPECT_EQ(m->Do(18, &amount), c.answer) << c.what;
        // Only read with a cell, since m_powercell is null without one.
        if (c.cell) {
            EXPECT_EQ(m->m_powercell->GetValue(AddOnValue::Energy), c.energyLeft) << c.what;
        }
        EXPECT_EQ(m->m_dead, c.dead) << c.what;
        EXPECT_EQ(m->IsValid(), c.dead == 0) << c.what;
    }
}

TEST_F(SentryTest, ARecedingTargetDoesNotSetItOff)
{
    WeaponMine* m = Sentry({{"proximity", "30"}, {"setuptime", "0"}, {"TimeOut", "0"}, {"powercell", "cell"}});
    m->AddToWorld(0);
    Target* ship = Ship(ObjTestEngine::kOtherNode, {5, 0, 0});
    for (float x : {5.0f, 10.0f, 15.0f}) {
        // The squared distance grows from 25 to 100 to 225 with a tick between readings, yet the
        // mine is expected to stay alive with the ship as its candidate.
        m->OnProximity(ship, x * x);
        world.env.Tick();
    }
    EXPECT_TRUE(m->IsValid());
    EXPECT_EQ(m->m_dead, 0);
    EXPECT_TRUE(m->m_candidate.Is(ship));
}

TEST_F(SentryTest, TargetAndOwnerTravelInTheState)
{
    WeaponMine* m = Sentry({});
    Target* ship = Ship(ObjTestEngine::kOtherNode, {0, 0, 0});
    Target* other = Ship(ObjTestEngine::kOtherNode, {9, 0, 0});
    WeaponMine* copy = Sentry({}, ObjTestEngine::kOtherNode);
    struct Case {
        const char* what;
        Object* sent;        // the owner's candidate
        Object* held;        // the copy's candidate before
        int32_t owner;
        Object* received;
    } cases[] = {
        {"none to none", nullptr, nullptr, 0, nullptr},
        {"learns the target", ship, nullptr, 7, ship},
        {"keeps the same", ship, ship, 0, ship},
        {"switches", other, ship, 0, other},
        {"lets go", nullptr, other, 3, nullptr},
    };
    // One mine and one copy run through the cases in order, so each case starts from the copy's
    // candidate left by the case before, as the held column records. Decoding resets the copy's
    // owner group from 4 to 0 every time.
    for (const Case& c : cases) {
        m->m_candidate.Set(c.sent);
        m->m_ownerchar = c.owner;
        copy->m_candidate.Set(c.held);
        copy->m_ownergroup = 4;
        BufferedEncodeBuffer buffer(256);
        buffer.BeginWrite();
        m->EncodeState(&buffer);
        buffer.EndWrite();
        buffer.BeginRead();
        copy->DecodeState(&buffer);
        EXPECT_EQ(copy->m_candidate.Get(), c.received) << c.what;
        EXPECT_EQ(copy->m_ownerchar, c.owner) << c.what;
        EXPECT_EQ(copy->m_ownergroup, 0) << c.what;
    }
    m->m_ownerchar = 0;
    copy->m_ownerchar = 0;
}

TEST_F(SentryTest, CandidateKeyIsWrittenNodeFirstThenId)
{
    Target* ship = Ship(ObjTestEngine::kOtherNode, {0, 0, 0});
    const uint16_t node = ObjectKeyNode(ship->key), id = ObjectKeyId(ship->key);
    // Node and id must differ, or a swapped order would go unnoticed.
    ASSERT_NE(node, id);

    WeaponMine* m = Sentry({});
    m->m_candidate.Set(ship);
    BufferedEncodeBuffer written(256);
    written.BeginWrite();
    m->EncodeState(&written);
    written.EndWrite();
    written.BeginRead();
    float x, y, z, w;
    // The base object state comes first: time, position, velocity, orientation and angular
    // velocity. The candidate's node and then its id follow it.
    written.GetUInt32(kEventCtxTime);
    written.GetVector3f(&x, &y, &z, kEventCtxPosition);
    written.GetVector3f(&x, &y, &z, kEventCtxVelocity);
    written.GetUnitQuat4f(&x, &y, &z, &w, kEventCtxOrientation);
    written.GetVector3f(&x, &y, &z, kEventCtxAngVelocity);
    EXPECT_EQ(written.GetUInt16(kEventCtxNode), node);
    EXPECT_EQ(written.GetUInt16(kEventCtxObjectId), id);

    // A state laid out by hand in that order names the ship to a copy.
    BufferedEncodeBuffer byHand(256);
    byHand.BeginWrite();
    // The qualified call writes only the base object state, so the hand-written node and id follow
    // it just as EncodeState lays them out.
    m->WGAFObject::EncodeState(&byHand);
    byHand.PutUInt16(node, kEventCtxNode);
    byHand.PutUInt16(id, kEventCtxObjectId);
    byHand.EndWrite();
    byHand.BeginRead();
    WeaponMine* copy = Sentry({}, ObjTestEngine::kOtherNode);
    copy->DecodeState(&byHand);
    EXPECT_TRUE(copy->m_candidate.Is(ship));
    m->m_candidate.Clear();
    copy->m_candidate.Clear();
}

}  // namespace
