// StdWeapon: parameters, life time, the damage vector, the hit rules and
// game event 23.
#include "quorvath2/oeobjects/stdweapon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

using stdtest::Keys;

// Turns a quaternion into the rotation-matrix form ComputeDamageVector takes.
Matrix3 RotationOf(const Quaternion& q)
{
    Matrix3 m;
    QuatToMatrix3(&m, q);
    return m;
}

// Rotation matrices by their rows; row 2 is a weapon's heading.
const Matrix3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
const Matrix3 kHeadingX = {{0, 0, -1, 0, 1, 0, 1, 0, 0}};   // row 2 = row 0 of the identity
// Row 2 is (0, 0, -1), the reverse of the identity heading, so damage arrives with the opposite
// sign.
const Matrix3 kHeadingMinusZ = {{-1, 0, 0, 0, 1, 0, 0, 0, -1}};

// Each case gives the weapon rotation, the amount and the expected split. Per the rows, 100 along
// the identity gives (0, 0, -100), and heading X moves it onto x. 100.5 along heading X gives -100
// on x with the 0.5 left on z. A negative amount comes out positive, following the same rules.
TEST(DamageVector, SplitsOverTheFrameAxesAgainstTheHeading)
{
    struct Case {
        const Matrix3* weapon;
        float amount;
        float expected[3];
    } cases[] = {
        {&kIdentity, 100.0f, {0, 0, -100}},
        {&kHeadingX, 100.0f, {-100, 0, 0}},
        {&kIdentity, 100.5f, {0, 0, -100.5f}},
        {&kHeadingX, 100.5f, {-100, 0, 0.5f}},
        {&kHeadingMinusZ, 100.0f, {0, 0, 100}},  // from behind
        {&kIdentity, -30.0f, {0, 0, 30}},        // repair: floor and sign as for damage
    };
    // The target frame is the identity in every case, so only the weapon's rotation varies.
    for (const Case& c : cases) {
        float out[3];
        ComputeDamageVector(kIdentity, *c.weapon, c.amount, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(out[k], c.expected[k]) << c.amount << " axis " << k;
    }
}

// The quaternion is close to unit length (0.04 + 0.16 + 0.01 + 0.79 ≈ 1). The absolute parts must
// sum to 77, and x and y must be whole numbers, so any fraction falls on z.
TEST(DamageVector, MagnitudesAddUpAtAnyAngle)
{
    const Quaternion q = {0.2f, 0.4f, 0.1f, 0.888819f};
    float out[3];
    ComputeDamageVector(kIdentity, RotationOf(q), 77.0f, out);
    EXPECT_NEAR(std::fabs(out[0]) + std::fabs(out[1]) + std::fabs(out[2]), 77.0f, 1e-3);
    EXPECT_EQ(out[0], std::floor(out[0]));
    EXPECT_EQ(out[1], std::floor(out[1]));
}

// Per the rows: both sides local damages the target unless its category is 3. A local weapon on a
// remote target sends a hit event for weapon kinds 2, 7 and 8 and does nothing for 3 and 4. It
// expires instead when the target is a teammate (unless repair or friendly fire is on), when there
// is no sender, or when the category is 3. A remote weapon does nothing.
TEST(HitRules, DecisionTable)
{
    // weaponLocal, targetLocal, weaponKind, targetKind, targetCategory,
    // haveSender, repair, friendlyFire, teammates
    struct Case {
        HitFacts facts;
        HitAction action;
    } cases[] = {
        {{true, true, 2, 1, 0, true, false, false, false}, HitAction::kDamageTarget},
        {{true, true, 4, 0, 2, true, false, false, false}, HitAction::kDamageTarget},
        {{true, true, 2, 0, 3, true, false, false, false}, HitAction::kNone},
        {{true, false, 2, 1, 0, true, false, false, false}, HitAction::kSendHitEvent},
        {{true, false, 7, 4, 0, true, false, false, false}, HitAction::kSendHitEvent},
        {{true, false, 8, 5, 0, true, false, false, false}, HitAction::kSendHitEvent},
        {{true, false, 2, 1, 0, true, false, false, true}, HitAction::kExpire},
        {{true, false, 2, 1, 0, true, true, false, true}, HitAction::kSendHitEvent},
        {{true, false, 2, 1, 0, true, false, true, true}, HitAction::kSendHitEvent},
        {{true, false, 2, 1, 0, false, false, false, false}, HitAction::kExpire},
        {{true, false, 2, 0, 3, true, false, false, false}, HitAction::kExpire},
        {{true, false, 3, 1, 0, true, false, false, false}, HitAction::kNone},
        {{true, false, 4, 1, 0, true, false, false, false}, HitAction::kNone},
        {{false, true, 2, 1, 0, true, false, false, false}, HitAction::kNone},
    };
    // The row index is streamed so a failure names its case.
    int row = 0;
    for (const Case& c : cases)
        EXPECT_EQ(DecideHit(c.facts), c.action) << "row " << row++;
}

// A target that records the damage records it is sent.
class Target : public StdObject {
public:
    using StdObject::StdObject;
    // Command 10 hands over a damage record, which is copied so the test can read what the weapon
    // filled in; any other command goes to StdObject.
    long DoCommand(int command, void* arg) override
    {
        if (command == 10) {
            records.push_back(*static_cast<DamageRecord*>(arg));
            return 1;
        }
        return StdObject::DoCommand(command, arg);
    }
    std::vector<DamageRecord> records;
};

// The answer every isTeammate callout gives; SetUp resets it to 0 so no test inherits another's
// setting.
int gTeammates = 0;
int Teammates(uint32_t, uint32_t)
{
    return gTeammates;
}

class StdWeaponTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTeammates = 0;
        // Every callout except isTeammate is left zeroed.
        ClientCallouts callouts = {};
        callouts.isTeammate = Teammates;
        SetClientCallouts(callouts);
    }
    void TearDown() override
    {
        // Friendly fire is a global set by one test, so it is reset here.
        GetClientLayerVariables().sFriendlyFire = 0;
        for (Object* object : held) {
            if (object->IsValid())
                object->RemoveFromWorld();
        }
        for (Object* object : held)
            object->Release();
    }

    // Each call defines a fresh type name from nextId, so definitions never collide. The same
    // nextId becomes the object id and is then advanced.
    StdWeapon* Weapon(const Keys& keys, uint16_t node = ObjTestEngine::kOwnNode,
                      const char* className = "StdMissileClass")
    {
        std::string name = "weapon" + std::to_string(nextId);
        uint32_t type = world.Define(name.c_str(), keys, className, "Weapon");
        StdWeapon* weapon = world.Create<StdWeapon>(type, nextId++, node);
        held.push_back(weapon);
        return weapon;
    }
    // The target is never put in the world. Its collision_class and category are the target kind
    // and category that the hit rules read.
    Target* MakeTarget(uint16_t node, int kind, int category = 0)
    {
        ParameterTable params;
        Target* target = new Target(params);
        target->AddRef();
        target->key = MakeObjectKey(nextId++, node);
        target->collision_class = kind;
        target->category = category;
        held.push_back(target);
        return target;
    }
    // The contact point's z of 3 is where the collision sound is expected to start.
    void Hit(StdWeapon* weapon, Object* target)
    {
        GVector zero = {0, 0, 0}, point = {1, 2, 3}, normal = {0, 0, 1};
        weapon->OnCollision(target, &zero, &zero, &point, &normal);
    }

    stdtest::World world;
    std::vector<Object*> held;
    uint16_t nextId = 20;
};

TEST_F(StdWeaponTest, ParametersAndDefaults)
{
    StdWeapon* w = Weapon({});
    EXPECT_FLOAT_EQ(w->m_timeout, 0.2f);
    EXPECT_FLOAT_EQ(w->m_deathtimeout, 0.2f);
    EXPECT_FLOAT_EQ(w->m_damage, 100.0f);
    EXPECT_EQ(w->m_damagetype, 2);
    EXPECT_FLOAT_EQ(w->m_batterydrain, 0.0f);
    EXPECT_EQ(w->collision_class, 2);
    EXPECT_EQ(w->category, 2);

    // An unreadable "abc" keeps the 0.2 default, "7x" reads as 7, and a negative damage is kept as
    // given.
    StdWeapon* set = Weapon({{"TimeOut", "abc"}, {"Damage", "-5"}, {"DamageType", "7x"}, {"BatteryDrain", "3"}});
    EXPECT_FLOAT_EQ(set->m_timeout, 0.2f);
    EXPECT_FLOAT_EQ(set->m_damage, -5.0f);
    EXPECT_EQ(set->m_damagetype, 7);
    EXPECT_FLOAT_EQ(set->m_batterydrain, 3.0f);
    StdWeapon* clone = world.Create<StdWeapon>(set->type, 90, 1);
    held.push_back(clone);
    EXPECT_EQ(clone->m_damagetype, 7);  // clones copy the five values
}

// With 0.032 s ticks, a 0.05 timeout survives one tick (0.032) and expires on the second (0.064).
// A timeout of 0 never counts down. A remote copy counts down but is not removed.
TEST_F(StdWeaponTest, LifeTimeRunsOutOnlyForLocalWeaponsWithATimeOut)
{
    StdWeapon* local = Weapon({{"TimeOut", "0.05"}});
    StdWeapon* forever = Weapon({{"TimeOut", "0"}});
    StdWeapon* remote = Weapon({{"TimeOut", "0.05"}}, ObjTestEngine::kOtherNode);
    for (StdWeapon* w : {local, forever, remote})
        w->AddToWorld(0);
    world.env.Tick();
    EXPECT_TRUE(local->IsValid());
    world.env.Tick();
    EXPECT_FALSE(local->IsValid());
    world.env.Ticks(10);
    EXPECT_TRUE(forever->IsValid());
    EXPECT_FLOAT_EQ(forever->m_timeout, 0.0f);
    EXPECT_TRUE(remote->IsValid());
    // After 12 ticks the remote copy's timeout is 0.05 - 0.384 = -0.334.
    EXPECT_LT(remote->m_timeout, -0.2f);
}

TEST_F(StdWeaponTest, TimeOutAndDamageCommands)
{
    StdWeapon* w = Weapon({{"Damage", "-10"}, {"BatteryDrain", "2"}, {"DamageType", "4"}});
    float t = 0;
    // Command 73 reads the timeout, 74 writes it, and 9 fills a damage record.
    EXPECT_EQ(w->Do(73, &t), 1);
    EXPECT_FLOAT_EQ(t, 0.2f);
    t = 9;
    EXPECT_EQ(w->Do(74, &t), 1);
    EXPECT_FLOAT_EQ(w->m_timeout, 9.0f);
    Target* frame = MakeTarget(1, 1);
    DamageRecord r = {frame, {0, 0, 0}, 0, 0, 0};
    EXPECT_EQ(w->Do(9, &r), 1);
    // Damage -10 gives sign -1 and +10 on z, the opposite of the -50 that a damage of 50 puts on z
    // below.
    EXPECT_EQ(r.sign, -1);
    EXPECT_FLOAT_EQ(r.batteryDrain, 2.0f);
    EXPECT_EQ(r.damageType, 4);
    EXPECT_FLOAT_EQ(r.vector[2], 10.0f);  // -(-10): the sign against the heading
    int32_t radar = 0;
    EXPECT_EQ(w->Do(84, &radar), 0);  // StdObject's commands still answer
}

// Both sides are local, so the ship gets exactly one record naming the weapon, the weapon's
// collision shape is cleared, and no event is sent.
TEST_F(StdWeaponTest, LocalHitDamagesALocalShip)
{
    StdWeapon* w = Weapon({{"Damage", "50"}});
    w->AddToWorld(0);
    Target* ship = MakeTarget(ObjTestEngine::kOwnNode, 1);
    Hit(w, ship);
    ASSERT_EQ(ship->records.size(), 1u);
    EXPECT_EQ(ship->records[0].object, w);
    EXPECT_FLOAT_EQ(ship->records[0].vector[2], -50.0f);
    EXPECT_EQ(w->shape.kind, kShapeNone);
    EXPECT_TRUE(world.sender.events.empty());
}

TEST_F(StdWeaponTest, HitOnARemoteShipSendsEvent23)
{
    StdWeapon* w = Weapon({{"SoundCollision", "clang"}});
    w->AddToWorld(0);
    world.env.Tick();
    float timeout = w->m_timeout;
    Target* ship = MakeTarget(ObjTestEngine::kOtherNode, 1);
    Hit(w, ship);
    // Fields are read in order: code, time, the target's node, then two object ids, first the
    // ship's and then the weapon's. Sending leaves the timeout untouched and plays the collision
    // sound at the contact point.
    ASSERT_EQ(world.sender.events.size(), 1u);
    const auto& e = world.sender.events[0];
    EXPECT_EQ(e.target, kEventTargetServer);
    EXPECT_EQ(e.flag, ObjTestEngine::kOwnNode);
    EncodeBuffer& b = *e.buffer;
    EXPECT_EQ(b.GetUInt8(kEventCtxCode), 23);
    EXPECT_EQ(b.GetUInt32(kEventCtxTime), static_cast<uint32_t>(w->step_time));
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), ObjTestEngine::kOtherNode);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(w->key));
    EXPECT_FLOAT_EQ(w->m_timeout, timeout);
    ASSERT_FALSE(stdtest::StartedSounds().empty());
    EXPECT_EQ(stdtest::StartedSounds().back().name, "clang");
    EXPECT_FLOAT_EQ(stdtest::StartedSounds().back().position.z, 3.0f);
}

// A teammate hit sends nothing and only shortens the timeout to kExpireAfterHit. A negative damage
// (repair) is still sent, and so is any hit once friendly fire is on, here on a kind-4 target.
TEST_F(StdWeaponTest, TeammatesAreSparedUnlessRepairOrFriendlyFire)
{
    gTeammates = 1;
    StdWeapon* spared = Weapon({});
    Hit(spared, MakeTarget(ObjTestEngine::kOtherNode, 1));
    EXPECT_TRUE(world.sender.events.empty());
    EXPECT_FLOAT_EQ(spared->m_timeout, StdWeapon::kExpireAfterHit);

    StdWeapon* repair = Weapon({{"Damage", "-20"}});
    Hit(repair, MakeTarget(ObjTestEngine::kOtherNode, 1));
    EXPECT_EQ(world.sender.events.size(), 1u);

    GetClientLayerVariables().sFriendlyFire = 1;
    StdWeapon* friendly = Weapon({});
    Hit(friendly, MakeTarget(ObjTestEngine::kOtherNode, 4));
    EXPECT_EQ(world.sender.events.size(), 2u);
}

// A category-3 target makes the missile expire. A mine (class 4) neither sends nor expires. With
// no event sender installed, the hit falls back to expiring.
TEST_F(StdWeaponTest, OtherTargetsAndOtherWeaponsOnRemoteObjects)
{
    StdWeapon* missile = Weapon({});
    Hit(missile, MakeTarget(ObjTestEngine::kOtherNode, 0, 3));  // a station
    EXPECT_FLOAT_EQ(missile->m_timeout, StdWeapon::kExpireAfterHit);

    StdWeapon* mine = Weapon({}, ObjTestEngine::kOwnNode, "StdMineClass");
    EXPECT_EQ(mine->collision_class, 4);
    Hit(mine, MakeTarget(ObjTestEngine::kOtherNode, 1));
    EXPECT_FLOAT_EQ(mine->m_timeout, 0.2f);
    EXPECT_TRUE(world.sender.events.empty());

    SetEventBaseClient(nullptr);
    StdWeapon* silent = Weapon({});
    Hit(silent, MakeTarget(ObjTestEngine::kOtherNode, 1));
    EXPECT_FLOAT_EQ(silent->m_timeout, StdWeapon::kExpireAfterHit);
}

// A remote copy hitting a local ship stops colliding and hides its mesh but damages nothing. It is
// still valid after 20 ticks (0.64 s), well past its 0.2 s timeout.
TEST_F(StdWeaponTest, RemoteCopyStopsCollidingAndHidesButStays)
{
    StdWeapon* copy = Weapon({{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}}, ObjTestEngine::kOtherNode);
    copy->AddToWorld(0);
    ASSERT_NE(copy->m_meshobject, nullptr);
    Target* ship = MakeTarget(ObjTestEngine::kOwnNode, 1);
    Hit(copy, ship);
    EXPECT_EQ(copy->shape.kind, kShapeNone);
    EXPECT_EQ(copy->m_meshobject->m_visible, 0);
    EXPECT_TRUE(ship->records.empty());
    world.env.Ticks(20);
    EXPECT_TRUE(copy->IsValid());
}

}  // namespace
