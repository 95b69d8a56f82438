// WGAFObject: state encoding, the local update trigger and the remote blend.
#include <cmath>

#include "quorvath2/oeobjects/objtest_engine.h"
#include "quorvath2/oeobjects/wgafobject.h"
#include "quorvath2/wgafnet/eventbuf.h"

namespace {

// A local object whose drift per step the test chooses.
class ScriptedDrift : public WGAFObject {
public:
    // Whatever this returns is added to m_predictionerror on each step of a local object, so a
    // test can set the drift per step directly. For example, two steps at 0.05 give an error of
    // 0.1.
    float AdvancePrediction() override { return drift; }
    float drift = 0.0f;
};

// Builds a state with identity orientation and no spin, keyed by id and node. The tests use
// kOwnNode to make a local object and kOtherNode to make a remote copy of the same id.
_object StateAt(GVector position, GVector velocity, uint16_t id, uint16_t node)
{
    _object s{{position, velocity, QuatIdentity(), {0.0f, 0.0f, 0.0f}}, 0, MakeObjectKey(id, node), 1};
    return s;
}

// Straight-line distance, taken as the square root of LengthSquared of the difference.
float Distance(const GVector& a, const GVector& b)
{
    return std::sqrt(LengthSquared(a - b));
}

// Each test runs on its own ObjTestEngine. Every object from Make is listed in held, and that list
// decides what TearDown undoes.
class WGAFObjectTest : public ::testing::Test {
protected:
    // A new object with one reference held by the test, released at the end.
    template <typename T = WGAFObject>
    T* Make(const _object& state)
    {
        T* object = new T();
        // This reference belongs to the test, so the object stays alive until TearDown even after
        // the world lets go of it.
        object->AddRef();
        // SetState copies in the position, velocity, orientation and key before the object is used
        // anywhere.
        object->SetState(&state);
        held.push_back(object);
        return object;
    }
    void TearDown() override
    {
        // Objects leave the world first and the engine is cleared next. Only then does the test
        // drop its references, so the engine holds no object whose last reference has gone.
        for (Object* object : held) {
            if (object->IsValid())
                object->RemoveFromWorld();
        }
        env.engine.Clear();
        for (Object* object : held)
            object->Release();
    }

    // Encodes `from` and decodes the buffer into `to`.
    void Relay(WGAFObject* from, WGAFObject* to)
    {
        EventBuf buffer;
        from->EncodeState(&buffer);
        // EndWrite closes what EncodeState wrote and BeginRead rewinds to its start. DecodeState
        // then reads exactly the bytes that were sent.
        buffer.EndWrite();
        buffer.BeginRead();
        to->DecodeState(&buffer);
    }

    ObjTestEngine env;
    std::vector<Object*> held;
};

TEST_F(WGAFObjectTest, StateRoundTripsAndRestartsTheSendersPrediction)
{
    WGAFObject* local = Make(StateAt({1, 2, 3}, {4, 5, 6}, 7, ObjTestEngine::kOwnNode));
    local->orientation = {0.0f, 0.6f, 0.0f, 0.8f};
    local->angvelocity = {0.1f, 0.2f, 0.3f};
    // This is a stale prediction base. Encoding must replace it with the sent position, which
    // gives the x of 1 checked below.
    local->m_fromstate.position = {99, 99, 99};
    WGAFObject* remote = Make(StateAt({0, 0, 0}, {0, 0, 0}, 7, ObjTestEngine::kOtherNode));

    Relay(local, remote);

    EXPECT_EQ(local->m_fromstate.position.x, 1.0f);  // restarted from what was sent
    EXPECT_EQ(remote->position.x, 1.0f);
    EXPECT_EQ(remote->position.z, 3.0f);
    EXPECT_EQ(remote->velocity.y, 5.0f);
    EXPECT_NEAR(remote->orientation.y, 0.6f, 1e-6f);
    EXPECT_NEAR(remote->orientation.w, 0.8f, 1e-6f);
    EXPECT_EQ(remote->angvelocity.z, 0.3f);
    EXPECT_TRUE(remote->m_hasstate);
    EXPECT_FALSE(remote->m_smoothing);
    // A first state is taken as it stands, with no blend, so m_sinceupdate starts from
    // kFirstStateSinceUpdate instead of counting up from an earlier state.
    EXPECT_EQ(remote->m_sinceupdate, WGAFObject::kFirstStateSinceUpdate);
    EXPECT_EQ(remote->step_time, env.engine.engine_time);
    // Decoding also stamps step_time with the engine clock and sets prev_valid, so the next step
    // starts from the decoded pose.
    EXPECT_TRUE(remote->prev_valid);
}

TEST_F(WGAFObjectTest, StateAgeCountsSecondsBackFromTheEngineClock)
{
    WGAFObject* object = Make(StateAt({0, 0, 0}, {0, 0, 0}, 1, 1));
    const uint32_t now = static_cast<uint32_t>(env.engine.engine_time);
    // Age is (now - time) / 1000 seconds. A stamp 1500 ms back gives 1.5, and one 250 ms ahead
    // gives -0.25; StateAge itself does not clamp a negative age.
    EXPECT_FLOAT_EQ(object->StateAge(now - 1500), 1.5f);
    EXPECT_FLOAT_EQ(object->StateAge(now + 250), -0.25f);
}

TEST_F(WGAFObjectTest, ReceivedStateIsExtrapolatedByItsAgeButNotIntoThePast)
{
    struct Case {
        int32_t ageMs;
        float expectedX;
    };
    // At 10 units/s, a record 500 ms old is moved on by 10 × 0.5 = 5. A record from now stays at
    // 0, and one 500 ms in the future is not pulled back to -5 but stays at 0.
    const Case cases[] = {{500, 5.0f}, {0, 0.0f}, {-500, 0.0f}};
    uint16_t id = 3;
    for (const Case& c : cases) {
        WGAFObject* remote = Make(StateAt({0, 0, 0}, {0, 0, 0}, id++, ObjTestEngine::kOtherNode));
        KinematicState record;
        record.position = {0, 0, 0};
        record.velocity = {10, 0, 0};
        record.orientation = QuatIdentity();
        record.angvelocity = {0, 0, 0};
        // The record's stamp is the engine clock minus the wanted age, so ageMs is exactly what
        // ApplyReceivedKinematics sees.
        record.time = static_cast<uint32_t>(env.engine.engine_time - c.ageMs);
        remote->ApplyReceivedKinematics(record);
        EXPECT_NEAR(remote->position.x, c.expectedX, 1e-4f) << c.ageMs;
        EXPECT_EQ(remote->step_time, env.engine.engine_time);
    }
}

TEST_F(WGAFObjectTest, ShortStateBufferLeavesAUnitOrientation)
{
    WGAFObject* remote = Make(StateAt({0, 0, 0}, {0, 0, 0}, 3, ObjTestEngine::kOtherNode));
    EventBuf buffer;
    // Only the time goes in. The orientation is never read from the buffer, yet the decoded
    // quaternion must still have length 1 and the object still counts as having a state.
    buffer.PutUInt32(static_cast<uint32_t>(env.engine.engine_time), 16);
    buffer.EndWrite();
    buffer.BeginRead();
    remote->DecodeState(&buffer);
    const Quaternion& q = remote->orientation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_TRUE(remote->m_hasstate);
}

// One non-finite component rejects the whole record. m_hasstate turns off and the earlier position
// y of 7 stays in place.
TEST_F(WGAFObjectTest, StateWithANonFiniteValueIsDropped)
{
    WGAFObject* remote = Make(StateAt({7, 7, 7}, {0, 0, 0}, 3, ObjTestEngine::kOtherNode));
    for (float bad : {NAN, INFINITY}) {
        EventBuf buffer;
        buffer.PutUInt32(static_cast<uint32_t>(env.engine.engine_time), 16);
        // Only the middle component is bad and every other field is well formed, so the drop comes
        // from that one value alone.
        buffer.PutVector3f(22, 1.0f, bad, 1.0f);
        buffer.PutVector3f(24, 0.0f, 0.0f, 0.0f);
        buffer.PutUnitQuat4f(19, 0.0f, 0.0f, 0.0f, 1.0f);
        buffer.PutVector3f(26, 0.0f, 0.0f, 0.0f);
        buffer.EndWrite();
        buffer.BeginRead();
        remote->DecodeState(&buffer);
        EXPECT_FALSE(remote->m_hasstate);
        EXPECT_EQ(remote->position.y, 7.0f);
    }
}

TEST_F(WGAFObjectTest, SteadyLocalObjectQueuesNoUpdate)
{
    // The object moves and spins at constant rates. A prediction started from its own state
    // therefore follows it exactly.
    WGAFObject* local = Make(StateAt({0, 0, 0}, {30, -4, 2}, 5, ObjTestEngine::kOwnNode));
    local->angvelocity = {0.0f, 0.7f, 0.1f};
    local->shape.radius = 5.0f;
    local->shape.radiusSquared = 25.0f;
    local->AddToWorld(1);
    EventBuf sent;
    // Encoding restarts the sender's prediction from the current state, as the first test shows,
    // so the error starts at 0.
    local->EncodeState(&sent);

    env.Ticks(200);

    EXPECT_TRUE(env.engine.update_queue.empty());
    EXPECT_EQ(local->m_predictionerror, 0.0f);
    // Nothing was sent, so m_sinceupdate only grows: 200 steps of 0.032 s add 6.4 s to the initial
    // value.
    EXPECT_NEAR(local->m_sinceupdate, WGAFObject::kInitialSinceUpdate + 200 * 0.032f, 1e-3f);
}

TEST_F(WGAFObjectTest, DriftingLocalObjectQueuesOnceTheErrorPassesTheThreshold)
{
    ScriptedDrift* local = Make<ScriptedDrift>(StateAt({0, 0, 0}, {0, 0, 0}, 5, ObjTestEngine::kOwnNode));
    local->AddToWorld(1);
    local->drift = 0.05f;

    env.Tick();
    // The error has to rise strictly above 0.1. Two steps of 0.05 land exactly on it and queue
    // nothing.
    env.Tick();  // exactly 0.1: not above the threshold
    EXPECT_TRUE(env.engine.update_queue.empty());
    EXPECT_FLOAT_EQ(local->m_predictionerror, 0.1f);

    local->drift = 0.001f;
    env.Tick();
    // A 0.001 step pushes the error past the threshold. The object is queued once, and both the
    // error and m_sinceupdate go back to 0.
    EXPECT_EQ(env.engine.update_queue.count(local), 1u);
    EXPECT_EQ(local->m_predictionerror, 0.0f);
    EXPECT_EQ(local->m_sinceupdate, 0.0f);
}

TEST_F(WGAFObjectTest, ObjectsOutsideThePredictionNeverQueue)
{
    struct Case {
        const char* name;
        uint32_t type;
        uint8_t dynamic;
        bool smoothing;
        uint8_t flags;
        bool queues;
    };
    // The first row queues, and each later row changes one setting from it. A drift of 1.0 per
    // step is far over the threshold, so any object that can queue does so within three steps.
    const Case cases[] = {
        {"announced dynamic object", 1, 1, true, 1, true},
        {"type 221", 221, 1, true, 1, false},
        {"rigid", 1, 0, true, 1, false},
        {"smoothing off", 1, 1, false, 1, false},
        {"added without announcing", 1, 1, true, 0, false},
    };
    uint16_t id = 10;
    for (const Case& c : cases) {
        _object state = StateAt({0, 0, 0}, {0, 0, 0}, id++, ObjTestEngine::kOwnNode);
        state.type = c.type;
        ScriptedDrift* local = Make<ScriptedDrift>(state);
        local->dynamic = c.dynamic;
        local->m_smoothingenabled = c.smoothing;
        local->drift = 1.0f;
        local->AddToWorld(c.flags);
        env.Ticks(3);
        EXPECT_EQ(env.engine.update_queue.count(local), c.queues ? 1u : 0u) << c.name;
        // The queue is emptied so that each case counts only its own object.
        env.engine.DiscardUpdateQueue();
    }
}

TEST_F(WGAFObjectTest, RemoteObjectSnapsToItsFirstStateThenBlendsTowardLaterOnes)
{
    WGAFObject* source = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOwnNode));
    WGAFObject* remote = Make(StateAt({50, 50, 50}, {0, 0, 0}, 8, ObjTestEngine::kOtherNode));
    remote->AddToWorld(0);
    Relay(source, remote);
    // The first state snaps the remote copy from 50 straight to the sent 0.
    EXPECT_EQ(remote->position.x, 0.0f);

    env.Tick();
    source->position = {10, 0, 0};
    Relay(source, remote);
    EXPECT_TRUE(remote->m_smoothing);
    // A later state only sets up a blend. The shown position moves at the next step, starting from
    // the current pose.
    EXPECT_EQ(remote->position.x, 0.0f);  // shown where it was until the next step
    EXPECT_EQ(remote->m_fromstate.position.x, 0.0f);

    // Half of the gap closes in about 0.2 s with the default rate.
    env.Ticks(6);
    // The gap closes by the factor exp(-3.5 × t). After 6 steps, t = 0.192 s, so about 4.89 of the
    // 10 units are covered. Half the gap is covered at ln 2 / 3.5 ≈ 0.198 s.
    EXPECT_NEAR(remote->position.x, 10.0f * (1.0f - std::exp(-3.5f * 6 * 0.032f)), 1e-3f);
    EXPECT_GT(remote->velocity.x, 0.0f);
    float last = remote->position.x;
    // The blend only ever moves toward the target and never overshoots it. After 66 steps in all,
    // about 10 × exp(-7.39) ≈ 0.006 units remain.
    for (int i = 0; i < 60; ++i) {
        env.Tick();
        EXPECT_GE(remote->position.x, last);
        last = remote->position.x;
    }
    EXPECT_NEAR(remote->position.x, 10.0f, 0.01f);
}

TEST_F(WGAFObjectTest, WithoutBlendRateEveryStateSnaps)
{
    // With update_k at 0 there is nothing to blend with, so every received state is applied at
    // once.
    GetClientLayerVariables().update_k = 0.0f;
    WGAFObject* source = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOwnNode));
    WGAFObject* remote = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOtherNode));
    remote->AddToWorld(0);
    Relay(source, remote);
    env.Tick();
    source->position = {10, 0, 0};
    Relay(source, remote);
    EXPECT_FALSE(remote->m_smoothing);
    EXPECT_EQ(remote->position.x, 10.0f);
}

TEST_F(WGAFObjectTest, BlendWithoutNewStatesEndsAfterFourSecondsOnTheExtrapolatedTarget)
{
    WGAFObject* source = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOwnNode));
    WGAFObject* remote = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOtherNode));
    remote->AddToWorld(0);
    Relay(source, remote);
    env.Tick();
    source->position = {100, 0, 0};
    source->velocity = {1, 0, 0};
    Relay(source, remote);

    // This is the first whole step past kBlendLimit. With no newer state arriving, the blend has
    // to give up by then.
    const int steps = static_cast<int>(WGAFObject::kBlendLimit / 0.032f) + 1;
    env.Ticks(steps);
    EXPECT_FALSE(remote->m_smoothing);
    // The target is extrapolated on the sent velocity of 1 while the blend runs, so it ends at 100
    // plus the time elapsed.
    EXPECT_NEAR(remote->position.x, 100.0f + steps * 0.032f, 1e-3f);
    // When the blend ends, the position is set to the target exactly, not just near it.
    EXPECT_EQ(remote->position.x, remote->m_targetstate.position.x);

    env.Ticks(10);  // coasts on its velocity
    EXPECT_NEAR(remote->position.x, 100.0f + (steps + 10) * 0.032f, 1e-3f);
}

TEST_F(WGAFObjectTest, BlendedChildTakesItsPoseFromItsParent)
{
    WGAFObject* source = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOwnNode));
    WGAFObject* parent = Make(StateAt({5, 0, 0}, {0, 0, 0}, 9, ObjTestEngine::kOtherNode));
    parent->orientation = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};  // 90 degrees about z
    WGAFObject* child = Make(StateAt({0, 0, 0}, {0, 0, 0}, 8, ObjTestEngine::kOtherNode));
    parent->AddToWorld(0);
    child->AddToWorld(0);
    parent->AddChild(child, {1, 0, 0}, QuatIdentity());
    Relay(source, child);
    source->position = {20, 0, 0};
    Relay(source, child);
    ASSERT_TRUE(child->m_smoothing);

    // A child's step ignores the blend toward x = 20. It takes the parent's pose plus the attach
    // offset instead.
    child->StepRemote();

    Matrix3 r;
    QuatToMatrix3(&r, parent->orientation);
    // The offset {1, 0, 0} is turned by the parent's rotation, using the matrix's first three
    // entries, and added to the parent's position of (5, 0, 0).
    const GVector expected = parent->position + GVector{r.m[0], r.m[1], r.m[2]};
    EXPECT_LT(Distance(child->position, expected), 1e-5f);
    EXPECT_NEAR(child->orientation.z, parent->orientation.z, 1e-6f);
    // The child is detached here so that TearDown does not meet a live parent link.
    parent->RemoveChild(child);
}

TEST_F(WGAFObjectTest, CloneStartsWithoutStateAndKeepsTheSmoothingSwitch)
{
    WGAFObject* proto = Make(StateAt({1, 1, 1}, {0, 0, 0}, 1, 1));
    proto->m_smoothingenabled = false;
    proto->m_sinceupdate = 2.5f;
    proto->m_hasstate = true;
    proto->m_predictionerror = 0.05f;
    proto->m_fromstate.orientation = {0.0f, 1.0f, 0.0f, 0.0f};
    // Clone keeps m_smoothingenabled and m_sinceupdate. It clears m_hasstate and the prediction
    // error and resets both blend ends to identity orientation, so a copy never blends from the
    // prototype's pose.
    Object* clone = proto->Clone();
    clone->AddRef();
    held.push_back(clone);
    auto* copy = dynamic_cast<WGAFObject*>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->m_smoothingenabled);
    EXPECT_EQ(copy->m_sinceupdate, 2.5f);
    EXPECT_FALSE(copy->m_hasstate);
    EXPECT_EQ(copy->m_predictionerror, 0.0f);
    EXPECT_EQ(copy->m_fromstate.orientation.w, 1.0f);
    EXPECT_EQ(copy->m_targetstate.orientation.w, 1.0f);
}

}  // namespace
