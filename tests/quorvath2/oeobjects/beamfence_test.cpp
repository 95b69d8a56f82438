// Beam fence tests: the free line and its rest, anchored end points with and
// without anchor B, the state and its anchors, MakeBeamFence and the
// references the fence holds.
#include <gtest/gtest.h>

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

using stdtest::Keys;

const Keys kCube = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}};

// Compares each component within 1e-4 and tags any failure with `what`, so rounding from the
// 0.7071068 quaternion terms used below stays inside the tolerance.
void ExpectNear(const GVector& a, const GVector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

class BeamFenceTest : public ::testing::Test {
protected:
    // Two types for every test: a fence built by BeamFenceClass whose only key is its texture, and
    // a rock with the shared cube keys under the default class, used as anchors.
    BeamFenceTest()
    {
        fenceType = world.Define("fence", {{"BeamTexture", "beam.tga"}}, "BeamFenceClass");
        rockType = world.Define("rock", kCube);
    }
    // Every object still in the world leaves it before any reference held here is released, so
    // fences give back the anchor references they took (checked in
    // FenceHoldsItsAnchorsUntilDeactivated) before the anchors' own references go.
    void TearDown() override
    {
        for (Object* object : held)
            if (object->IsValid())
                object->RemoveFromWorld();
        for (Object* object : held)
            object->Release();
    }
    // Ids start at 5 and rise by one per object, so hand-made keys such as MakeObjectKey(77, 1) or
    // MakeObjectKey(9, 2) name nothing made here until a test creates it on purpose.
    template <typename T>
    T* Make(uint32_t type, GVector at)
    {
        T* object = world.Create<T>(type, nextId++, 1, at);
        held.push_back(object);
        return object;
    }
    // Goes through MakeBeamFence by the type name "fence" rather than through the world; a null
    // result is not held, since MakeBeamFence returns null for a name that is undefined or not a
    // fence class.
    BeamFence* Anchored(Object* a, Object* b, GVector at, GVector second)
    {
        BeamFence* fence = MakeBeamFence("fence", at, second, a, b);
        if (fence)
            held.push_back(fence);
        return fence;
    }

    stdtest::World world;
    std::vector<Object*> held;
    uint32_t fenceType = 0, rockType = 0;
    uint16_t nextId = 5;
};

TEST_F(BeamFenceTest, FreeFenceDrawsToItsSecondPointAndRests)
{
    BeamFence* fence = Make<BeamFence>(fenceType, {1, 2, 3});
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->m_texturename, "beam.tga");
    EXPECT_FALSE(fence->m_smoothingenabled);
    // A free fence has no collision shape and zero inverse mass, so nothing can move it.
    EXPECT_EQ(fence->shape.kind, kShapeNone);
    EXPECT_EQ(fence->inv_mass, 0.0f);
    fence->m_secondpoint = {10, 2, 3};
    // Adding to the world builds the textured line from the fence's position to m_secondpoint,
    // here a 9-unit segment along x.
    fence->AddToWorld(0);
    ASSERT_NE(fence->m_line, nullptr);
    EXPECT_EQ(fence->m_line->m_post, 0);
    ASSERT_EQ(fence->m_line->pointCount, 2u);
    ExpectNear(fence->m_line->points[0], {1, 2, 3}, "start");
    ExpectNear(fence->m_line->points[1], {10, 2, 3}, "second point");
    // After one tick a free fence is not in the local update set: with no anchors there is nothing
    // to follow.
    world.env.Tick();
    EXPECT_EQ(world.env.engine.m_UpdateSet_local.count(fence), 0u);
    fence->RemoveFromWorld();
    // Leaving the world frees the line and clears the pointer, so a second removal has no line to
    // touch.
    EXPECT_EQ(fence->m_line, nullptr);
}

TEST_F(BeamFenceTest, AnchoredEndPointsFollowTheAnchors)
{
    FixedObject* a = Make<FixedObject>(rockType, {0, 0, 0});
    FixedObject* b = Make<FixedObject>(rockType, {10, 0, 0});
    a->AddToWorld(0);
    b->AddToWorld(0);
    // Anchor A turned 90 degrees about y: its +z is the world's +x.
    a->orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
    // Cleared after the orientation changes; the expected start points below depend on the turned
    // frame being used.
    a->matrix_valid = 0;

    // The second point {0, 0, 2} is read in anchor A's frame: local +z of length 2 becomes world
    // +x, plus A's position at the origin, giving {2, 0, 0}.
    BeamFence* lone = Anchored(a, nullptr, {0, 5, 0}, {0, 0, 2});
    ASSERT_NE(lone, nullptr);
    ExpectNear(lone->m_startpoint, {2, 0, 0}, "start in anchor A's frame");
    ExpectNear(lone->m_line->points[0], {0, 5, 0}, "no anchor B: the fence's own position");
    ExpectNear(lone->m_line->points[1], {2, 0, 0}, "line ends at the start point");

    // With anchor B the line begins on B instead: B's cube at x 10 reaches back to x 9, the point
    // nearest the fence.
    BeamFence* both = Anchored(a, b, {0, 5, 0}, {0, 0, 2});
    ExpectNear(both->m_line->points[0], {9, 0, 0}, "the nearest point of anchor B's cube");

    // Moving A by 4 along z and ticking moves the start point to {2, 0, 4}; an anchored fence
    // stays in the update set so it follows each step.
    a->position = {0, 0, 4};
    world.env.Tick();
    ExpectNear(both->m_line->points[1], {2, 0, 4}, "start moved with anchor A");
    EXPECT_EQ(world.env.engine.m_UpdateSet_local.count(both), 1u);
}

TEST_F(BeamFenceTest, FenceHoldsItsAnchorsUntilDeactivated)
{
    FixedObject* a = Make<FixedObject>(rockType, {0, 0, 0});
    FixedObject* b = Make<FixedObject>(rockType, {10, 0, 0});
    a->AddToWorld(0);
    b->AddToWorld(0);
    // Counts are taken after both rocks are in the world, so the checks below see only the
    // references the fence adds.
    const int32_t countA = a->refcount, countB = b->refcount;
    BeamFence* fence = Anchored(a, b, {0, 0, 0}, {0, 0, 0});
    ASSERT_NE(fence, nullptr);
    EXPECT_TRUE(fence->IsValid());
    EXPECT_EQ(fence->m_anchorakey, a->key);
    EXPECT_EQ(fence->m_anchorbkey, b->key);
    EXPECT_EQ(a->refcount, countA + 1);
    EXPECT_EQ(b->refcount, countB + 1);
    // Removal releases both anchors and clears the pointers, returning each count to its value
    // before the fence existed.
    fence->RemoveFromWorld();
    EXPECT_EQ(fence->m_anchora, nullptr);
    EXPECT_EQ(a->refcount, countA);
    EXPECT_EQ(b->refcount, countB);

    // "nothing" names no type and "rock" names one that is not a fence; both give null rather than
    // a fence.
    EXPECT_EQ(MakeBeamFence("nothing", {0, 0, 0}, {0, 0, 0}, nullptr, nullptr), nullptr);
    EXPECT_EQ(MakeBeamFence("rock", {0, 0, 0}, {0, 0, 0}, nullptr, nullptr), nullptr);
}

TEST_F(BeamFenceTest, AnchorALeavingTheWorldKeepsTheLastLineUntilItComesBack)
{
    FixedObject* a = Make<FixedObject>(rockType, {0, 0, 0});
    a->AddToWorld(0);
    BeamFence* fence = Anchored(a, nullptr, {0, 5, 0}, {1, 0, 0});
    // The line's end at anchor A is kept to compare against once A is gone.
    const GVector last = fence->m_line->points[1];
    a->RemoveFromWorld();
    world.env.Tick();
    EXPECT_EQ(fence->m_anchora, nullptr);
    EXPECT_TRUE(fence->IsValid());
    ExpectNear(fence->m_line->points[1], last, "last line kept");
    // A comes back at z 7 under the same key; the fence looks it up again, and the second point
    // {1, 0, 0} in A's unturned frame lands at {1, 0, 7}.
    a->position = {0, 0, 7};
    a->AddToWorld(0);
    world.env.Tick();
    EXPECT_EQ(fence->m_anchora, a);
    ExpectNear(fence->m_line->points[1], {1, 0, 7}, "found again by its key");
}

TEST_F(BeamFenceTest, StateCarriesAnchorBOnlyWithAnchorA)
{
    BeamFence* fence = Make<BeamFence>(fenceType, {1, 2, 3});
    fence->m_secondpoint = {4, 5, 6};
    fence->m_anchorbflag = 1;  // anchor B without anchor A: not sent
    fence->m_anchorbkey = MakeObjectKey(9, 2);
    // The stream is read back in the order written: time, position, second point, then one flag
    // for anchor A.
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    fence->EncodeState(&buffer);
    buffer.EndWrite();
    buffer.BeginRead();
    // The time is the engine time cut to 32 bits.
    EXPECT_EQ(buffer.GetUInt32(kEventCtxTime), static_cast<uint32_t>(world.env.engine.engine_time));
    float p[3];
    buffer.GetVector3fv(p, kEventCtxPosition);
    EXPECT_EQ(p[2], 3.0f);
    buffer.GetVector3fv(p, kEventCtxPosition);
    EXPECT_EQ(p[0], 4.0f);
    // With m_anchored unset the flag is 0, and anchor B's key is not written even though its flag
    // is set.
    EXPECT_EQ(buffer.GetBool(), 0);
    // Nothing is left after the flag, which shows no anchor-B key was written.
    EXPECT_EQ(buffer.GetReadPosition(), buffer.GetBitLength());
}

TEST_F(BeamFenceTest, DecodedAnchorsAreLookedUpAndUnknownOnesHeldAsNone)
{
    FixedObject* b = Make<FixedObject>(rockType, {10, 0, 0});
    b->AddToWorld(0);
    BeamFence* sender = Make<BeamFence>(fenceType, {0, 0, 0});
    sender->m_anchored = 1;
    sender->m_anchorakey = MakeObjectKey(77, 1);  // not in the world (yet)
    sender->m_anchorbflag = 1;
    sender->m_anchorbkey = b->key;
    BeamFence* fence = Make<BeamFence>(fenceType, {0, 0, 0});
    BufferedEncodeBuffer buffer(256);
    // Sender and receiver are separate fences of the same type, so the decode below sees only what
    // the stream carries.
    sender->EncodeState(&buffer);
    buffer.BeginRead();
    fence->DecodeState(&buffer);  // finds nothing for A: no null touched
    // Anchor A's key is kept while its object is missing; anchor B's key resolves at once because
    // b is already in the world.
    EXPECT_EQ(fence->m_anchored, 1);
    EXPECT_EQ(fence->m_anchora, nullptr);
    EXPECT_EQ(fence->m_anchorakey, MakeObjectKey(77, 1));
    EXPECT_EQ(fence->m_anchorb, b);

    fence->AddToWorld(0);
    // Id 77 with generation 1 matches the kept key, so the next tick finds A; the sender's zero
    // second point then puts the start exactly at A's position {0, 3, 0}.
    FixedObject* a = world.Create<FixedObject>(rockType, 77, 1, {0, 3, 0});
    held.push_back(a);
    a->AddToWorld(0);
    world.env.Tick();
    EXPECT_EQ(fence->m_anchora, a);
    ExpectNear(fence->m_line->points[1], {0, 3, 0}, "start at anchor A found by key");

    // A fence whose anchors were never set encodes a state with no anchors.
    BeamFence* free = Make<BeamFence>(fenceType, {0, 0, 0});
    BufferedEncodeBuffer plain(256);
    free->EncodeState(&plain);
    plain.BeginRead();
    const int32_t countB = b->refcount;
    // Decoding that state clears the anchors and drops the reference to b taken by the first
    // decode, so b's count falls by one.
    fence->DecodeState(&plain);  // no anchors: both released
    EXPECT_EQ(fence->m_anchored, 0);
    EXPECT_EQ(fence->m_anchora, nullptr);
    EXPECT_EQ(fence->m_anchorb, nullptr);
    EXPECT_EQ(b->refcount, countB - 1);
}

TEST_F(BeamFenceTest, StateWithPointsThatAreNotNumbersIsDropped)
{
    BeamFence* fence = Make<BeamFence>(fenceType, {1, 1, 1});
    BufferedEncodeBuffer buffer(256);
    // The stream is written by hand in the encoder's layout, with a NaN x in the position.
    buffer.PutUInt32(0, kEventCtxTime);
    buffer.PutVector3f(kEventCtxPosition, std::nanf(""), 0, 0);
    buffer.PutVector3f(kEventCtxPosition, 0, 0, 0);
    buffer.PutBool(0);
    buffer.BeginRead();
    fence->DecodeState(&buffer);
    // The whole state is dropped: the position stays {1, 1, 1} instead of taking the NaN.
    EXPECT_EQ(fence->position.x, 1.0f);
}

}  // namespace
