// Fixed, station and n-gon object tests: the rest check, station damage,
// health byte, damage effects and colour, and the n-gon state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nq/display/gimage.h"
#include "nq/encode/encbuf.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/stdtest_world.h"
#include "quorvath2/oeobjects/stdweapon.h"

namespace {

using stdtest::Keys;
using stdtest::With;

// Stands in for every damage effect the station creates through the effect hook; Clone copies the
// whole object, so clones stay TestEffects.
class TestEffect : public NQ3DObject {
public:
    NQObject* Clone() override { return new TestEffect(*this); }
};
// The effect hook handed to SetStdObjectHooks ignores the name and both floats and returns a fresh
// TestEffect, which the station then parents to its mesh object.
NQ3DObject* MakeEffect(const char*, float, float) { return new TestEffect(); }

// Every node sits at {0, 1, 0}; only the name and the node text differ between the station mesh
// entries.
NQMeshNode* NewNode(const char* name, const char* text)
{
    return stdtest::NewMeshNode(name, text, {0.0f, 1.0f, 0.0f});
}

// "stationmesh": damage effects of index 2 and 6, and nodes a station
// ignores (another type, a numeric text, a skipped node, no text).
void AddStationMesh()
{
    // SetUp runs before every test, so this flag keeps the mesh from being built and registered
    // under "stationmesh" more than once per process.
    static bool added = false;
    if (added)
        return;
    added = true;
    NQMesh* mesh = new NQMesh();
    mesh->m_radius = 20.0f;
    mesh->m_hierarchy.push_back(NewNode("dmg2", "Type = 5; Index = 2; Name = smoke"));
    mesh->m_hierarchy.push_back(NewNode("dmg6", "Type = 5; Index = 6; Name = fire"));
    mesh->m_hierarchy.push_back(NewNode("light", "Type = 4; Name = glow"));
    mesh->m_hierarchy.push_back(NewNode("port", "5"));
    mesh->m_hierarchy.push_back(NewNode("bare", nullptr));
    // It has the same type-5 text as a real effect, but with integer set to 1 the station skips
    // it, so a third effect would show up as a size of 3 in the effect test.
    NQMeshNode* skipped = NewNode("skip", "Type = 5; Index = 9; Name = fire");
    skipped->integer = 1;
    mesh->m_hierarchy.push_back(skipped);
    AddNamedMesh(mesh, "stationmesh");
}

const Keys kStationMesh = {{"MeshName", "stationmesh"}, {"MeshFile", "gaf/stationmesh.dfs"}};

class FixedObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddStationMesh();
        // Value-initialising leaves every hook but createEffect empty; TearDown resets the hooks
        // to nullptr so no later test sees MakeEffect.
        StdObjectHooks fx = {};
        fx.createEffect = MakeEffect;
        SetStdObjectHooks(&fx);
    }
    void TearDown() override
    {
        // Every object still in the world is taken out before any object is released; objects that
        // were never added fail IsValid and are skipped.
        for (Object* object : held)
            if (object->IsValid())
                object->RemoveFromWorld();
        for (Object* object : held)
            object->Release();
        SetStdObjectHooks(nullptr);
    }

    template <typename T>
    T* Make(const char* name, const Keys& keys, const char* className, GVector velocity = {0, 0, 0})
    {
        uint32_t type = world.Define(name, keys, className);
        // Ids start at 5 and rise with the number of held objects, so each object made in one test
        // gets its own id; a failed Create returns null and is not held.
        T* object = world.Create<T>(type, static_cast<uint16_t>(held.size() + 5), 1, {0, 0, 0}, velocity);
        if (object)
            held.push_back(object);
        return object;
    }
    StationObject* Station(const Keys& keys, const char* name = "station")
    {
        return Make<StationObject>(name, keys, "StationObjectClass");
    }
    // Counts effects that are flagged attached and are also parented to this station's mesh
    // object; an effect with the flag but another parent does not count.
    static size_t AttachedCount(const StationObject* station)
    {
        size_t n = 0;
        for (const ShipDamageEffect& e : station->m_damageeffects)
            n += e.attached && e.effect->m_parent == station->m_meshobject;
        return n;
    }
    // Encodes straight into the buffer and rewinds it for reading, so the decoder sees exactly
    // what the encoder wrote.
    template <typename From, typename To>
    static void RoundTrip(From* from, To* to, BufferedEncodeBuffer& buffer)
    {
        from->EncodeState(&buffer);
        buffer.BeginRead();
        to->DecodeState(&buffer);
    }

    stdtest::World world;
    std::vector<Object*> held;
};

// ---------------------------------------------------------------------------
// Rest check

TEST_F(FixedObjectsTest, RestingObjectLeavesTheUpdateSetOnItsFirstStep)
{
    // The rock has zero velocity and zero angular velocity, so its first step finds it at rest.
    FixedObject* rock = Make<FixedObject>("rock", {}, "StdObjectClass");
    ASSERT_NE(rock, nullptr);
    rock->AddToWorld(0);
    ObjectEngine& engine = world.env.engine;
    EXPECT_EQ(engine.m_UpdateSet_local.count(rock), 1u);
    world.env.Tick();
    EXPECT_TRUE(rock->m_tested);
    EXPECT_FALSE(rock->m_moving);
    // The rest check runs only once: after the first tick m_tested is set and the object has left
    // the update set.
    EXPECT_EQ(engine.m_UpdateSet_local.count(rock), 0u);
    rock->velocity = {5, 0, 0};  // too late: never stepped again
    world.env.Ticks(3);
    EXPECT_EQ(rock->position.x, 0.0f);
}

TEST_F(FixedObjectsTest, MovingObjectsStayInTheUpdateSet)
{
    struct Case {
        const char* what;
        GVector velocity, angvelocity;
        bool movesOnFirstStep;
    } cases[] = {
        {"spinning only", {0, 0, 0}, {0, 1, 0}, true},
        {"drifting", {2, 0, 0}, {0, 0, 0}, false},
        {"NaN counts as moving", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 0, 0}, false},
    };
    // Each case gets its own key, counting up from 40, so the rocks never share a key.
    uint16_t id = 40;
    for (const Case& c : cases) {
        FixedObject* rock = Make<FixedObject>("rock", {}, "StdObjectClass");
        rock->key = MakeObjectKey(id++, 1);
        rock->velocity = c.velocity;
        rock->angvelocity = c.angvelocity;
        rock->AddToWorld(0);
        const Quaternion before = rock->orientation;
        const GVector start = rock->position;
        world.env.Tick();
        EXPECT_TRUE(rock->m_moving) << c.what;
        EXPECT_EQ(world.env.engine.m_UpdateSet_local.count(rock), 1u) << c.what;
        // Only orientation.w is compared: a pure spin changes it on the first tick, while a drift
        // changes only the position.
        EXPECT_EQ(rock->orientation.w != before.w, c.movesOnFirstStep) << c.what;
        world.env.Tick();
        // A NaN velocity still marks the rock as moving, but its position cannot be compared, so
        // the second-tick motion check runs only for finite velocities.
        if (std::isfinite(c.velocity.x)) {
            const bool still = rock->position.x == start.x && rock->orientation.w == before.w;
            EXPECT_FALSE(still) << c.what;
        }
        // Each rock is removed before the next case, so the update-set counts see only that case's
        // rock.
        rock->RemoveFromWorld();
    }
}

// ---------------------------------------------------------------------------
// Station

TEST_F(FixedObjectsTest, StationDamageAndRepair)
{
    // The expected values fit truncated component magnitudes summed, then taken off (sign 1) or
    // added (sign -1), with a floor at 0. For example, {-10, 20, 0} repairs 10 + 20 = 30, so 20
    // becomes 50, and {10.9, -5.5, 0.99} takes 10 + 5 + 0 = 15 from 100, leaving 85. Three times
    // 4e9 is beyond 32 bits, and the result stops at 0xffffffff instead of wrapping.
    struct Case {
        const char* what;
        const char* hitPoints;
        uint32_t current;
        float vector[3];
        int32_t sign;
        uint32_t after;
    } cases[] = {
        {"hit of 30 on 20", "100", 20, {30, 0, 0}, 1, 0},
        {"repair of 30 on 20", "100", 20, {-10, 20, 0}, -1, 50},
        {"components truncated toward 0", "100", 100, {10.9f, -5.5f, 0.99f}, 1, 85},
        {"no hit points: ignored", "0", 0, {30, 0, 0}, 1, 0},
        {"64-bit sum saturates", "4000000000", 3999999999u, {4e9f, 4e9f, 4e9f}, -1, 0xffffffffu},
        {"NaN counts as the whole range", "100", 100, {std::nanf(""), 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        StationObject* station = Station({{"HitPoints", c.hitPoints}});
        // Hit points are set directly, so each case starts from its own current value rather than
        // from the definition's maximum.
        station->m_health.hitPoints = c.current;
        // The sign is 1 for a hit and -1 for a repair; the trailing float and integer are left at
        // zero.
        DamageRecord record{nullptr, {c.vector[0], c.vector[1], c.vector[2]}, c.sign, 0.0f, 0};
        station->Do(10, &record);
        EXPECT_EQ(station->m_health.hitPoints, c.after) << c.what;
    }
}

TEST_F(FixedObjectsTest, StationHealthCommands)
{
    StationObject* station = Station({{"HitPoints", "800"}});
    int32_t maximum = 0;
    // This command fills an int32 with the definition's maximum, 800 here.
    station->Do(6, &maximum);
    EXPECT_EQ(maximum, 800);
    ShipHealth* health = nullptr;
    // This command hands back a pointer to the station's own m_health, not a copy, so writes
    // through it change the station.
    station->Do(7, &health);
    EXPECT_EQ(health, &station->m_health);
    EXPECT_EQ(health->hitPoints, 800u);
    for (uint32_t counter : health->damage)
        EXPECT_EQ(counter, 0u);

    station->AddToWorld(0);
    // The queue is emptied after AddToWorld so that the count below reflects only the health
    // update.
    world.env.engine.DiscardUpdateQueue();
    ShipHealth update{};
    update.hitPoints = 120;
    // Setting health through this command replaces the hit points and queues the station for an
    // update, since it is in the world.
    station->Do(58, &update);
    EXPECT_EQ(station->m_health.hitPoints, 120u);
    EXPECT_EQ(world.env.engine.update_queue.count(station), 1u);
}

TEST_F(FixedObjectsTest, HealthByteExamplesAndWideValues)
{
    // 500 of 1000 maps to byte 127, and byte 127 of 1000 reads back as 498, so the round trip
    // below loses 2 points to the 8-bit step.
    EXPECT_EQ(StationObject::HealthByte(500, 1000), 127);
    EXPECT_EQ(StationObject::HitPointsOfByte(1000, 127), 498u);
    EXPECT_EQ(StationObject::HealthByte(1000, 1000), 255);
    // 4000000000 × 255 needs more than 32 bits; the expected 242 is 4000000000 × 255 / 4200000000
    // = 242.86, truncated.
    EXPECT_EQ(StationObject::HealthByte(4000000000u, 4200000000u), 242);  // no 32-bit overflow
    EXPECT_EQ(StationObject::HitPointsOfByte(4200000000u, 255), 4200000000u);
    EXPECT_EQ(StationObject::HealthByte(3000, 1000), 255);  // above the maximum: full, not wrapped

    StationObject* from = Station({{"HitPoints", "1000"}});
    StationObject* to = Station({{"HitPoints", "1000"}}, "other");
    from->m_health.hitPoints = 500;
    BufferedEncodeBuffer buffer(256);
    RoundTrip(from, to, buffer);
    EXPECT_EQ(to->m_health.hitPoints, 498u);

    // Without hit points no byte: the state is 8 bits shorter or more.
    StationObject* plain = Station({}, "plain");
    BufferedEncodeBuffer without(256);
    without.BeginWrite();
    plain->EncodeState(&without);
    without.EndWrite();
    BufferedEncodeBuffer with(256);
    with.BeginWrite();
    from->EncodeState(&with);
    with.EndWrite();
    EXPECT_LT(without.GetBitLength(), with.GetBitLength());
}

TEST_F(FixedObjectsTest, StationDamageEffectsFollowTheHealthLevel)
{
    StationObject* station = Station(With(kStationMesh, {{"HitPoints", "1000"}}));
    ASSERT_NE(station->m_meshobject, nullptr);
    ASSERT_EQ(station->m_damageeffects.size(), 2u);  // only the two usable type-5 nodes
    EXPECT_EQ(AttachedCount(station), 0u);
    struct Step {
        uint32_t hitPoints;
        size_t attached;
    } steps[] = {{700, 0}, {650, 1}, {250, 2}, {1000, 0}};
    for (const Step& s : steps) {
        ShipHealth health{};
        health.hitPoints = s.hitPoints;
        station->Do(58, &health);
        EXPECT_EQ(AttachedCount(station), s.attached) << s.hitPoints;
    }

    StationObject* copy = Station(With(kStationMesh, {{"HitPoints", "1000"}}), "copy");
    // At 100 of 1000 both effects are due, and the receiver attaches both from the decoded health
    // alone.
    station->m_health.hitPoints = 100;
    BufferedEncodeBuffer buffer(256);
    RoundTrip(station, copy, buffer);
    EXPECT_EQ(AttachedCount(copy), 2u);

    // Redefining the type under the copy's name reaches the object already created from it,
    // without a new Create call.
    world.Define("copy", With(kStationMesh, {{"HitPoints", "50"}}), "StationObjectClass");
    EXPECT_EQ(copy->m_health.maxHitPoints, 50u);
    EXPECT_EQ(copy->m_health.hitPoints, 50u);  // lowered to the new maximum
    EXPECT_EQ(copy->m_damageeffects.size(), 2u);
    EXPECT_EQ(AttachedCount(copy), 0u);  // rebuilt, shown from the next change
}

TEST_F(FixedObjectsTest, StationColourTravelsInTheState)
{
    StationObject* from = Station(kStationMesh);
    StationObject* to = Station(kStationMesh, "other");
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Setting and reading the colour both answer 1; the read fills four floats.
    EXPECT_EQ(from->Do(79, colour), 1);
    float back[4] = {};
    EXPECT_EQ(from->Do(80, back), 1);
    EXPECT_FLOAT_EQ(back[1], 0.5f);
    BufferedEncodeBuffer buffer(256);
    RoundTrip(from, to, buffer);
    to->Do(80, back);
    // Only the three colour channels are compared, since the state carries the colour as a
    // 3-vector; the receiver's tint alpha is checked on its own.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[k], colour[k], 1e-6) << k;
    EXPECT_EQ(to->m_meshobject->m_tint[3], 1.0f);
    // Effect materials find the colour under "Color": the linear tint itself.
    EXPECT_EQ(from->m_meshobject->GetShaderValue("Color"), from->m_meshobject->m_tint);
    EXPECT_EQ(to->m_meshobject->GetShaderValue("Color"), to->m_meshobject->m_tint);

    StationObject* bare = Station({}, "bare");  // no mesh: black, ignored
    EXPECT_EQ(bare->Do(79, colour), 1);
    BufferedEncodeBuffer plain(256);
    bare->EncodeState(&plain);
    plain.BeginRead();
    // A plain WGAFObject reads the base part of the state, so the next vector in the buffer is the
    // station's colour, which must be all zero for a station without a mesh.
    WGAFObject reader;
    reader.DecodeState(&plain);
    float rgb[3] = {1, 1, 1};
    plain.GetVector3fv(rgb, 20);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
}

// ---------------------------------------------------------------------------
// N-gon

TEST_F(FixedObjectsTest, NGonStateLayoutAndRoundTrip)
{
    // An NGonClass definition without keys gives no collision shape and leaves smoothing off.
    NGonObject* from = Make<NGonObject>("ngon", {}, "NGonClass");
    NGonObject* to = Make<NGonObject>("ngon2", {}, "NGonClass");
    ASSERT_NE(from, nullptr);
    EXPECT_FALSE(from->m_smoothingenabled);
    EXPECT_EQ(from->shape.kind, kShapeNone);
    // The first vertex differs in z from the rest, so the test can tell that it travels in the
    // position slot.
    from->m_vertices = {{1, 2, 3}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    from->m_vertexcount = 4;
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.2f};
    std::copy(colour, colour + 4, from->m_color);

    BufferedEncodeBuffer buffer(512);
    buffer.BeginWrite();
    from->EncodeState(&buffer);
    buffer.EndWrite();
    buffer.BeginRead();
    // The layout is the time, the first vertex in the position context, four colour bytes, a
    // 16-bit vertex count, and then the remaining vertices.
    EXPECT_EQ(buffer.GetUInt32(kEventCtxTime), static_cast<uint32_t>(world.env.engine.engine_time));
    float x, y, z;
    buffer.GetVector3f(&x, &y, &z, kEventCtxPosition);
    EXPECT_EQ(GVector({x, y, z}).z, 3.0f);  // the first vertex before the colour
    // Each channel is scaled to 0..255 and truncated: 0.5 gives 127.5, so 127, and 0.2 gives 51.
    const int bytes[4] = {255, 127, 0, 51};
    for (int b : bytes)
        EXPECT_EQ(buffer.GetUInt8(0), b);
    EXPECT_EQ(buffer.GetUInt16(0), 4);
    for (int k = 1; k < 4; ++k) {
        buffer.GetVector3f(&x, &y, &z, kEventCtxPosition);
        EXPECT_EQ(x, from->m_vertices[k].x);
        EXPECT_EQ(y, from->m_vertices[k].y);
    }
    // A read position that lands on the bit length shows that nothing follows the last vertex.
    EXPECT_EQ(buffer.GetReadPosition(), buffer.GetBitLength());

    buffer.BeginRead();
    to->DecodeState(&buffer);
    // The decoded first vertex also becomes the object's position.
    EXPECT_EQ(to->position.x, 1.0f);
    EXPECT_EQ(to->m_vertexcount, 4);
    ASSERT_EQ(to->m_polygon.points.size(), 4u);
    EXPECT_EQ(to->m_polygon.points[2].y, 4.0f);
    // The received points are stored, but the polygon is left unbuilt.
    EXPECT_FALSE(to->m_polygon.built);
    EXPECT_NEAR(to->m_color[1], 127.0f / 255.0f, 1e-6);
    // The fill alpha comes from the colour byte, 51/255, while the outline stays opaque.
    EXPECT_NEAR(to->m_polygon.fillMaterial.diffuse[3], 51.0f / 255.0f, 1e-6);
    EXPECT_EQ(to->m_polygon.outlineMaterial.diffuse[3], 1.0f);
    EXPECT_EQ(to->step_time, world.env.engine.engine_time);

    // A clone keeps no vertices and has zero inverse mass; it gets its own reference and is held,
    // so TearDown releases it.
    NGonObject* copy = dynamic_cast<NGonObject*>(to->Clone());
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->m_vertexcount, 0);
    EXPECT_TRUE(copy->m_vertices.empty());
    EXPECT_EQ(copy->inv_mass, 0.0f);
}

TEST_F(FixedObjectsTest, NGonWithoutVerticesAndShortOrBadStates)
{
    NGonObject* local = Make<NGonObject>("ngon", {}, "NGonClass");
    NGonObject* remote = Make<NGonObject>("ngon2", {}, "NGonClass");
    local->position = {7, 8, 9};
    BufferedEncodeBuffer buffer(256);
    RoundTrip(local, remote, buffer);  // position as the first vertex, count 1
    EXPECT_EQ(remote->m_vertexcount, 1);
    EXPECT_EQ(remote->position.y, 8.0f);
    ASSERT_EQ(remote->m_polygon.points.size(), 1u);

    BufferedEncodeBuffer zero(256);  // a count of 0 keeps the position as entry
    zero.PutUInt32(0, kEventCtxTime);
    zero.PutVector3f(kEventCtxPosition, 1, 1, 1);
    // All-zero bytes after the position give a zero colour and a zero count.
    for (int k = 0; k < 5; ++k)
        zero.PutUInt8(0, 0);
    zero.BeginRead();
    remote->DecodeState(&zero);
    EXPECT_EQ(remote->m_vertexcount, 0);
    ASSERT_EQ(remote->m_vertices.size(), 1u);
    EXPECT_EQ(remote->m_vertices[0].x, 1.0f);

    BufferedEncodeBuffer bad(256);  // a NaN vertex: the whole state dropped
    bad.PutUInt32(0, kEventCtxTime);
    bad.PutVector3f(kEventCtxPosition, 2, 2, 2);
    for (int k = 0; k < 4; ++k)
        bad.PutUInt8(9, 0);
    // The count claims two vertices, but only the NaN one follows; since the decode is dropped,
    // the position and count keep their values from the zero-count state.
    bad.PutUInt16(2, 0);
    bad.PutVector3f(kEventCtxPosition, std::nanf(""), 0, 0);
    bad.BeginRead();
    remote->DecodeState(&bad);
    EXPECT_EQ(remote->position.x, 1.0f);
    EXPECT_EQ(remote->m_vertexcount, 0);
}

TEST_F(FixedObjectsTest, NGonPolygonIsPostedWhileInTheWorld)
{
    NGonObject* ngon = Make<NGonObject>("ngon", {}, "NGonClass");
    // m_post is -1 while the polygon is not posted; AddToWorld posts it and RemoveFromWorld takes
    // it back to -1.
    EXPECT_EQ(ngon->m_polygon.m_post, -1);
    ngon->AddToWorld(0);
    EXPECT_EQ(ngon->m_polygon.m_post, 0);
    ngon->RemoveFromWorld();
    EXPECT_EQ(ngon->m_polygon.m_post, -1);
}

}  // namespace
