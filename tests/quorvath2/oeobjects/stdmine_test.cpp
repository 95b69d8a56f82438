// StdMine: radius and proximity from the definition, braking, arming, the
// damage command, the owner commands and the owner character in the state.
#include "quorvath2/oeobjects/stdmine.h"

#include <gtest/gtest.h>

#include "nq/encode/encbuf.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

// Each call defines a new type named "mineN" from the keys and clones it, so no case sees the keys
// of an earlier one. The id 50 + N keeps the clones apart, and node 1 is where the mine lives
// unless a test asks otherwise.
class MineTest : public Fixture {
protected:
    StdMine* Mine(const Keys& keys, uint16_t node = 1, GVector velocity = {0, 0, 0})
    {
        uint32_t type = world.Define(("mine" + std::to_string(++defined)).c_str(), keys, "StdMineClass", "Weapon");
        return Make<StdMine>(type, static_cast<uint16_t>(50 + defined), node, {0, 0, 0}, velocity);
    }
    int defined = 0;
};

TEST_F(MineTest, RadiusAndProximity)
{
    // In these cases the squared field is the square of the key's value, so "-40" gives 1600 just
    // as "40" does. The radius stays at 50 with no key and for 0, 10 and -40, and only "40" raises
    // it to 60.
    struct Case {
        const char* proximity;
        float radius;
        float squared;
    } cases[] = {{nullptr, 50, 0}, {"0", 50, 0}, {"40", 60, 1600}, {"10", 50, 100}, {"-40", 50, 1600}};
    for (const Case& c : cases) {
        Keys keys;
        if (c.proximity)
            keys.push_back({"proximity", c.proximity});
        StdMine* m = Mine(keys);
        EXPECT_FLOAT_EQ(m->shape.radius, c.radius) << (c.proximity ? c.proximity : "none");
        EXPECT_FLOAT_EQ(m->m_proximity, c.squared);
        EXPECT_EQ(m->proximity, 1);
    }
}

TEST_F(MineTest, BrakesToRestAndArms)
{
    StdMine* m = Mine({{"TimeToStop", "0.32"}, {"setuptime", "0.1"}, {"TimeOut", "0"}}, 1, {10, 0, 0});
    m->AddToWorld(0);
    // One tick takes the speed from 10 to 9. Ten more ticks must end at exactly 0, so braking
    // stops at rest rather than reversing. By then the 0.1 s set-up time has run out and the mine
    // is armed.
    world.env.Tick();
    EXPECT_NEAR(m->velocity.x, 9.0f, 1e-3);
    world.env.Ticks(10);
    EXPECT_EQ(m->velocity.x, 0.0f);
    EXPECT_LE(m->m_arming, 0.0f);
}

TEST_F(MineTest, DamageKillsByItsSource)
{
    uint32_t rock = world.Define("rock", {}, "TargetRockClass");
    uint32_t blastType = world.Define("blast", {{"Damage", "1"}}, "StdExplosionClass");
    // The same node-2 source that does nothing as a rock kills the mine when it is an explosion. A
    // rock on the mine's own node 1 kills it too. Do answers 1 in every case, whether or not the
    // mine died.
    struct Case {
        const char* what;
        uint32_t type;
        uint16_t node;
        int dead;
    } cases[] = {{"local rock", rock, 1, 1}, {"remote rock", rock, 2, 0}, {"remote explosion", blastType, 2, 1}};
    for (const Case& c : cases) {
        StdMine* m = Mine({});
        Object* source = world.Create<Object>(c.type, 77, c.node);
        held.push_back(source);
        DamageRecord record = {source, {0, 0, 1}, 1, 0, 1};
        EXPECT_EQ(m->Do(10, &record), 1);
        EXPECT_EQ(m->m_dead, c.dead) << c.what;
    }
}

TEST_F(MineTest, OwnerCharacterTravelsInTheState)
{
    StdMine* m = Mine({});
    int32_t owner = 42;
    m->Do(107, &owner);
    uint16_t node = 3;
    m->Do(111, &node);
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    m->EncodeState(&buffer);
    buffer.EndWrite();
    // The copy starts with owner node 9 and ends with 0. Decoding therefore clears the node rather
    // than taking the 3 that command 111 gave m; only the character 42 comes across.
    StdMine* copy = Mine({}, 2);
    copy->m_ownernode = 9;
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    EXPECT_EQ(copy->m_ownerchar, 42);
    EXPECT_EQ(copy->m_ownernode, 0);
    copy->m_ownerchar = 0;  // cleaned up, as the owner's release would
    m->m_ownerchar = 0;
}

}  // namespace
