// Zone tests: sizes and radii, the size commands, the sphere flag, the box
// test through the box zone's hooks and a user manager, scripted-zone
// membership with its events and references, the safe zone's markers and
// beams, the spawn zone, the scripted zones' definition and the states.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/supervisor/supermat.h"
#include "quorvath2/oeobjects/fixedobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"
#include "quorvath2/oeobjects/userrelation.h"
#include "quorvath2/oeobjects/zone.h"

namespace {

using stdtest::Keys;

// The zone events raised, in order: type, zone, object.
struct ZoneEvent {
    int type;
    Object* zone;
    Object* object;
};
// Collects every local game event as a (type, zone, object) entry. In these tests, type 5 is
// raised on entry and 6 on leaving.
class ZoneEvents : public stdtest::RecordingSender {
public:
    void LocalGameEvent(int type, EncodeBuffer* data) override
    {
        // The data pointer is read as a ZoneEventRecord for any type. Its zone and object pointers
        // are copied out at once, so the record does not need to outlive the call.
        const auto* record = reinterpret_cast<const ZoneEventRecord*>(data);
        seen.push_back(ZoneEvent{type, record->zone, record->object});
    }
    // Counts the recorded events of one type. Each comparison adds 1 or 0.
    int Count(int type) const
    {
        int n = 0;
        for (const ZoneEvent& e : seen)
            n += e.type == type;
        return n;
    }
    std::vector<ZoneEvent> seen;
};

// A box zone that records its hooks and marks the user records as a real
// zone would.
class RecordingZone : public StdZoneObject {
public:
    using StdZoneObject::StdZoneObject;
    // A clone copies the recorded lists along with the zone.
    Object* Clone() override { return new RecordingZone(*this); }
    void OnEnterZone(Object* o) override
    {
        entered.push_back(o);
        // The user record is marked the way a real zone marks it. The box test relies on this to
        // see a second visit as already recorded.
        MarkUserInZone(o, true);
    }
    void OnLeaveZone(Object* o) override
    {
        left.push_back(o);
        MarkUserInZone(o, false);
    }
    // Records the mark instead of applying it, so that commands 50 and 51 can be checked as an
    // in/out pair.
    void SetInZone(Object* o, bool inside) override { marks.push_back({o, inside}); }
    std::vector<Object*> entered, left;
    std::vector<std::pair<Object*, bool>> marks;
};

class Users : public UserManagerIF {
public:
    // Returns null for an id with no record. Pointers into the std::map stay valid when other ids
    // are added later.
    UserRecord* GetUser(uint16_t id) override
    {
        auto it = records.find(id);
        return it == records.end() ? nullptr : &it->second;
    }
    std::map<uint16_t, UserRecord> records;
};

const Keys kCube = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}};

class ZoneTest : public ::testing::Test {
protected:
    ZoneTest()
    {
        // This runs after the world's constructor, so this sender replaces the one the world
        // installs.
        SetEventBaseClient(&events);
        // The ship definition gets the "Ship" category and the rock gets "Generic". Only the ship
        // counts as a zone member in the tests below.
        shipType = world.Define("ship", kCube, "StdObjectClass", "Ship");
        rockType = world.Define("rock", kCube, "StdObjectClass", "Generic");
        // Makes the "lua_zone" definition available, which Scripted() without keys depends on.
        RegisterGenericZoneCreator();
    }
    ~ZoneTest() override
    {
        // Every object leaves the world before any is released. Removing a zone first lets it drop
        // the references it holds on its members.
        for (Object* object : held)
            if (object->IsValid())
                object->RemoveFromWorld();
        for (Object* object : held)
            object->Release();
        // The Users map lives inside one test, so the pointer is cleared before it can outlive
        // that map.
        SetUserManager(nullptr);
    }
    template <typename T>
    T* Make(uint32_t type, GVector at = {0, 0, 0}, uint16_t node = 1)
    {
        // Ids come from nextId, so every object in a test gets its own key.
        T* object = world.Create<T>(type, nextId++, node, at);
        if (object)
            held.push_back(object);
        return object;
    }
    // A scripted zone: of the "lua_zone" definition without keys, else made
    // straight from the keys.
    GenericZoneObject* Scripted(const Keys& keys = {})
    {
        // With no keys, the zone is built from the registered definition. Otherwise it is built
        // directly from the keys, outside the world, with a hand-made key and one reference held
        // by the test.
        if (keys.empty())
            return Make<GenericZoneObject>(GenericZoneObjectCreator::kTypeId);
        ParameterTable table;
        for (const auto& [k, v] : keys)
            table.SetParameter(k, v);
        GenericZoneObject* zone = new GenericZoneObject(table);
        zone->AddRef();
        zone->key = MakeObjectKey(nextId++, 1);
        held.push_back(zone);
        return zone;
    }
    RecordingZone* Box(const Keys& keys)
    {
        ParameterTable table;
        for (const auto& [k, v] : keys)
            table.SetParameter(k, v);
        // A box zone is always built directly, so each test chooses its keys without defining a
        // type.
        RecordingZone* zone = new RecordingZone(table);
        zone->AddRef();
        zone->key = MakeObjectKey(nextId++, 1);
        held.push_back(zone);
        return zone;
    }

    ZoneEvents events;  // before the world, which installs its own sender
    stdtest::World world;
    std::vector<Object*> held;
    uint32_t shipType = 0, rockType = 0;
    uint16_t nextId = 5;
};

TEST_F(ZoneTest, SizesAndRadii)
{
    struct Case {
        const char* size;  // null: no key
        float half[3];
        float boxRadius, scriptedRadius;
    } cases[] = {
        {"10 20 30", {5, 10, 15}, 15.0f, 18.708287f},
        {nullptr, {2.5f, 2.5f, 2.5f}, 2.5f, 4.3301270f},
        {"8", {4, 0, 0}, 4.0f, 4.0f},  // missing parts read as 0
    };
    for (const Case& c : cases) {
        Keys keys;
        if (c.size)
            keys.push_back({"size", c.size});
        // Half extents are size / 2. A box's radius is its largest half extent (15). A scripted
        // zone's radius is the length of the half-extent vector, √(25 + 100 + 225) = √350 ≈
        // 18.708. Without a size, both default to half extents of 2.5, giving radii of 2.5 and
        // √18.75 ≈ 4.330.
        RecordingZone* box = Box(keys);
        GenericZoneObject* scripted = Scripted(keys);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box->m_halfextents[k], c.half[k]) << (c.size ? c.size : "none");
            EXPECT_EQ(scripted->m_effectivehalfextents[k], c.half[k]);
        }
        EXPECT_FLOAT_EQ(box->shape.radius, c.boxRadius);
        EXPECT_FLOAT_EQ(box->shape.radiusSquared, c.boxRadius * c.boxRadius);
        EXPECT_FLOAT_EQ(scripted->shape.radius, c.scriptedRadius);
        EXPECT_TRUE(box->proximity);
        EXPECT_TRUE(scripted->proximity);
        // The box zone has zero inverse mass, so collisions never move it.
        EXPECT_EQ(box->inv_mass, 0.0f);
    }
    GenericZoneObject* z = Scripted({{"size", "10 20 30"}});
    EXPECT_FLOAT_EQ(z->shape.radiusSquared, 350.0f);
}

TEST_F(ZoneTest, SphereFlagParsesExactlyOne)
{
    struct Case {
        const char* text;
        bool sphere;
    } cases[] = {{"1", true}, {"01", true}, {"1.5", true}, {"yes", false}, {"2", false}, {"0", false}};
    for (const Case& c : cases) {
        GenericZoneObject* z = Scripted({{"issphere", c.text}, {"size", "2 4 6"}});
        EXPECT_EQ(z->m_sphere != 0, c.sphere) << c.text;
        // Size 2 4 6 gives half extents 1, 2 and 3. As a sphere the zone's radius is its largest
        // half extent, 3; as a box it is √(1 + 4 + 9) = √14.
        EXPECT_FLOAT_EQ(z->shape.radius, c.sphere ? 3.0f : std::sqrt(14.0f)) << c.text;
    }
}

TEST_F(ZoneTest, SizeCommandsAndTheParentsScale)
{
    RecordingZone* box = Box({});
    GVector size = {4, 6, 8}, back{};
    // Command 28 takes a full size and command 29 writes it back. Size 4 6 8 gives half extents up
    // to 4, which becomes the radius.
    EXPECT_EQ(box->Do(28, &size), 1);
    EXPECT_EQ(box->Do(29, &back), 1);
    EXPECT_EQ(back.x, 4.0f);
    EXPECT_EQ(back.z, 8.0f);
    EXPECT_EQ(box->shape.radius, 4.0f);

    FixedObject* holder = Make<FixedObject>(rockType);
    holder->scale[0] = 2.0f;
    GenericZoneObject* zone = Scripted();
    holder->AddChild(zone, {0, 0, 0}, QuatIdentity());
    GVector unit = {2, 2, 2};
    EXPECT_EQ(zone->Do(28, &unit), 1);
    // The declared size 2 gives a half extent of 1. The parent's x scale of 2 makes the effective
    // x half extent 2, while y keeps 1.
    EXPECT_EQ(zone->m_effectivehalfextents[0], 2.0f);
    EXPECT_EQ(zone->m_effectivehalfextents[1], 1.0f);
    zone->Do(29, &back);
    // Command 29 returns the declared size, not the scaled one.
    EXPECT_EQ(back.x, 2.0f);  // the declared size

    GenericZoneObject* sender = Scripted();
    sender->Do(28, &unit);
    GenericZoneObject* other = Scripted();
    holder->AddChild(other, {0, 0, 0}, QuatIdentity());
    BufferedEncodeBuffer buffer(256);
    sender->EncodeState(&buffer);
    buffer.BeginRead();
    // The state carries the declared half extent of 1. The receiver then applies its own parent's
    // scale, so the same state gives 2 on this child, while the unparented sender keeps 1.
    other->DecodeState(&buffer);
    EXPECT_EQ(other->m_effectivehalfextents[0], 2.0f);
    EXPECT_EQ(other->m_declaredhalfextents[0], 1.0f);
    // Both children are detached before TearDown releases them.
    holder->RemoveChild(zone);
    holder->RemoveChild(other);
}

TEST_F(ZoneTest, BoxZoneHooksFollowTheUserRecord)
{
    Users users;
    users.records[2] = UserRecord{};
    RecordingZone* zone = Box({{"size", "10 20 30"}});
    // Made on node 2, so the ship matches the user record kept under key 2.
    StdObject* ship = Make<StdObject>(shipType, {0, 0, 0}, 2);
    // Without a user manager the hook is never reached, even at the zone's centre.
    zone->OnProximity(ship, 0.0f);  // no user manager: nothing
    EXPECT_TRUE(zone->entered.empty());
    SetUserManager(&users);

    struct Step {
        const char* what;
        GVector at;
        size_t entered, left;  // so far
    } steps[] = {
        {"corner: beyond the radius 15", {5, 10, 15}, 0, 0},
        {"on a face: inside", {5, 0, 0}, 1, 0},
        {"on the face again: recorded already", {5, 0, 0}, 1, 0},
        {"just outside", {5.01f, 0, 0}, 1, 1},
        {"back in", {0, 0, 14}, 2, 1},
    };
    for (const Step& s : steps) {
        ship->position = s.at;
        // The zone receives the squared distance from its centre, as the octree would pass it.
        zone->OnProximity(ship, LengthSquared(s.at - zone->position));
        EXPECT_EQ(zone->entered.size(), s.entered) << s.what;
        EXPECT_EQ(zone->left.size(), s.left) << s.what;
    }
    EXPECT_EQ(users.records[2].currentZone, zone->key);

    // Category 0 is ignored even after currentZone is cleared, so the entry count stays at 2.
    StdObject* rock = Make<StdObject>(rockType, {0, 0, 0}, 2);  // category 0: ignored
    users.records[2].currentZone = 0;
    zone->OnProximity(rock, 0.0f);
    EXPECT_EQ(zone->entered.size(), 2u);

    // Command 50 and command 51 reach SetInZone with true and then false.
    zone->Do(50, ship);
    zone->Do(51, ship);
    ASSERT_EQ(zone->marks.size(), 2u);
    EXPECT_TRUE(zone->marks[0].second);
    EXPECT_FALSE(zone->marks[1].second);
}

TEST_F(ZoneTest, ScriptedZoneMembersEnterAndLeaveWithEventsAndReferences)
{
    // The default zone has half extents of 2.5, so the distance of 1 used here is well inside.
    GenericZoneObject* zone = Scripted();  // 5 x 5 x 5
    zone->AddToWorld(0);
    StdObject* ship = Make<StdObject>(shipType, {1, 0, 0});
    ship->AddToWorld(0);
    const int32_t count = ship->refcount;
    zone->OnProximity(ship, 1.0f);
    EXPECT_TRUE(zone->IsMember(ship));
    // Membership holds one reference on the member, and leaving gives it back.
    EXPECT_EQ(ship->refcount, count + 1);
    zone->OnProximity(ship, 1.0f);  // still inside: no second entry
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].type, 5);
    EXPECT_EQ(events.seen[0].zone, zone);
    EXPECT_EQ(events.seen[0].object, ship);

    ship->position = {0, 0, 2.6f};
    // A z of 2.6 is past the half extent of 2.5, so the ship leaves and one type-6 event is
    // raised.
    zone->OnProximity(ship, 2.6f * 2.6f);
    EXPECT_FALSE(zone->IsMember(ship));
    EXPECT_EQ(ship->refcount, count);
    EXPECT_EQ(events.Count(6), 1);

    for (uint32_t type : {rockType}) {  // objects that are not ships never enter
        StdObject* rock = Make<StdObject>(type, {0, 0, 0});
        // None of the categories 0, 2 or 3 lets a rock in.
        for (int category : {0, 2, 3}) {
            rock->category = category;
            zone->OnProximity(rock, 0.0f);
        }
        EXPECT_FALSE(zone->IsMember(rock));
    }
}

TEST_F(ZoneTest, MemberOutOfTheWorldLeavesAtTheNextStepAndDeactivationEmptiesTheSet)
{
    GenericZoneObject* zone = Scripted();
    zone->AddToWorld(0);
    std::vector<StdObject*> ships;
    for (int k = 0; k < 3; ++k) {
        ships.push_back(Make<StdObject>(shipType, {0.5f * k, 0, 0}));
        ships.back()->AddToWorld(0);
        // The ships sit at x = 0, 0.5 and 1, so the squared distances passed in are 0.25 × k².
        zone->OnProximity(ships.back(), 0.25f * k * k);
    }
    ASSERT_EQ(zone->m_members.size(), 3u);
    ships[1]->RemoveFromWorld();  // still inside, but gone
    // A member that has left the world is dropped at the zone's next step, with one leave event,
    // even though it is still inside.
    world.env.Tick();
    EXPECT_FALSE(zone->IsMember(ships[1]));
    EXPECT_EQ(zone->m_members.size(), 2u);
    EXPECT_EQ(events.Count(6), 1);

    ships[1]->AddToWorld(0);
    zone->OnProximity(ships[1], 0.25f);
    events.seen.clear();
    // Removing the zone from the world raises a leave for each of the three members and empties
    // the set.
    zone->RemoveFromWorld();
    EXPECT_EQ(events.Count(6), 3);
    EXPECT_TRUE(zone->m_members.empty());
}

TEST_F(ZoneTest, MemberThatNobodyElseHoldsGoesWithTheZone)
{
    GenericZoneObject* zone = Scripted();
    // Made without Make, so the test does not track it. After Release, the zone's membership holds
    // the only reference.
    StdObject* ship = world.Create<StdObject>(shipType, 90, 1);
    zone->OnProximity(ship, 0.0f);
    ship->Release();  // only the zone holds it now
    EXPECT_EQ(ship->refcount, 1);
    // LeaveAll drops the last reference, and the leave event is still raised for that member.
    zone->LeaveAll();  // the last reference goes: destroyed (no leak under the sanitizer)
    EXPECT_EQ(events.Count(6), 1);
}

TEST_F(ZoneTest, ScriptedZoneDefinitionHoldsItsPrototype)
{
    ObjectDef* def = world.manager.GetDef(GenericZoneObjectCreator::kTypeId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(world.manager.GetTypeID("lua_zone"), GenericZoneObjectCreator::kTypeId);
    Object* prototype = def->GetPrototype();
    ASSERT_NE(prototype, nullptr);
    // The definition holds exactly one reference on its prototype. A hold added and released
    // around it must leave the same prototype in place.
    EXPECT_EQ(prototype->refcount, 1);
    prototype->AddRef();  // a temporary hold must not destroy it
    prototype->Release();
    EXPECT_EQ(def->GetPrototype(), prototype);
    EXPECT_STREQ(def->GetParameter("UnSelectable"), "true");

    GenericZoneObject* zone = Scripted();
    ASSERT_NE(zone, nullptr);
    // Scripted zones come out in collision class 10 with category 0 and cannot be selected, in
    // line with the definition's "UnSelectable".
    EXPECT_EQ(zone->collision_class, 10);
    EXPECT_EQ(zone->category, 0);
    EXPECT_EQ(zone->m_selectable, 0);
    // A second build keeps the existing prototype.
    def->BuildPrototype();  // nothing once built
    EXPECT_EQ(def->prototype, prototype);
}

TEST_F(ZoneTest, SafeZoneMarkersAndBeams)
{
    uint32_t type = world.Define("safe", {{"size", "2 4 6"}, {"MeshName", "cube"}, {"MeshFile", "cube.gaf"}},
                                 "SafeZoneClass");
    SafeZoneObject* zone = Make<SafeZoneObject>(type, {10, 0, 0});
    ASSERT_NE(zone, nullptr);
    // Without a beam texture the zone has no material, so adding it to the world creates no marker
    // or beam.
    EXPECT_EQ(zone->m_material, nullptr);  // no "BeamTexture"
    zone->AddToWorld(0);
    for (NQObject* part : zone->m_parts)
        EXPECT_EQ(part, nullptr);
    zone->RemoveFromWorld();

    NQMaterial material{};  // stands for the beam material the texture would make
    zone->m_material = &material;
    zone->position = {10, 0, 0};
    zone->AddToWorld(0);
    auto* marker2 = dynamic_cast<NQ3DObject*>(zone->m_parts[1]);
    ASSERT_NE(marker2, nullptr);
    // Half extents 1, 2 and 3 around (10, 0, 0) put marker 2 at the corner (11, -2, -3). Its x
    // rotation component of √0.5 is a quarter turn about x.
    EXPECT_EQ(marker2->m_position.x, 11.0f);
    EXPECT_EQ(marker2->m_position.y, -2.0f);
    EXPECT_EQ(marker2->m_position.z, -3.0f);
    EXPECT_FLOAT_EQ(marker2->m_orientation.x, 0.7071068f);
    EXPECT_EQ(marker2->m_post, 0);
    // Beams are stored after the kMarkers markers. This one runs from z = -3 to 3 along the y = 2
    // edge and uses the zone's material.
    auto* beam12 = dynamic_cast<NQTexturedLine*>(zone->m_parts[SafeZoneObject::kMarkers + 11]);
    ASSERT_NE(beam12, nullptr);
    EXPECT_EQ(beam12->points[0].z, -3.0f);
    EXPECT_EQ(beam12->points[1].z, 3.0f);
    EXPECT_EQ(beam12->points[1].y, 2.0f);
    EXPECT_EQ(beam12->GetMaterial(), &material);
    zone->RemoveFromWorld();
    // Leaving the world deletes every part and leaves each slot null.
    for (NQObject* part : zone->m_parts)
        EXPECT_EQ(part, nullptr);
}

TEST_F(ZoneTest, SpawnZoneGetsNoProximityCallsAndZoneStatesTravel)
{
    uint32_t type = world.Define("spawn", {{"size", "10 10 10"}}, "SpawnZoneClass");
    SpawnZoneObject* spawn = Make<SpawnZoneObject>(type);
    ASSERT_NE(spawn, nullptr);
    // Spawn zones are built with proximity off, so the octree never calls them.
    EXPECT_EQ(spawn->proximity, 0);

    SpawnZoneObject* copy = Make<SpawnZoneObject>(world.Define("spawn2", {}, "SpawnZoneClass"));
    BufferedEncodeBuffer buffer(256);
    spawn->EncodeState(&buffer);
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    // The state carries half extents, so size 10 arrives as 5. The copy keeps its own radius of
    // 2.5 from its keyless definition.
    EXPECT_EQ(copy->m_halfextents[2], 5.0f);
    EXPECT_EQ(copy->shape.radius, 2.5f);  // the radius is not touched by a state

    BufferedEncodeBuffer bad(256);
    WGAFObject plain;
    plain.EncodeState(&bad);
    // A plain object state followed by a NaN vector makes the whole state rejected, and the
    // earlier half extent of 5 stays in place.
    bad.PutVector3f(20, std::nanf(""), 1, 1);
    bad.BeginRead();
    copy->DecodeState(&bad);
    EXPECT_EQ(copy->m_halfextents[0], 5.0f);
}

}  // namespace
