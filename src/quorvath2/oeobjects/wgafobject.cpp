// WGAFObject: network state, local prediction with the update trigger, and
// the remote blend. The state format and the remote states are drawn in
// wgafobject.h.
#include "quorvath2/oeobjects/wgafobject.h"

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/gameevent.h"

namespace {

int32_t EngineTime()
{
    return TheObjectEngine ? TheObjectEngine->engine_time : 0;
}

float EngineStep()
{
    return TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

float QuatDifferenceSq(const Quaternion& a, const Quaternion& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

void Normalise(Quaternion* q)
{
    const float n = std::sqrt(QuatDot(*q, *q));
    if (n > 0.0f) {
        q->x /= n;
        q->y /= n;
        q->z /= n;
        q->w /= n;
    }
}

bool IsFinite(const GVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const KinematicState& s)
{
    return IsFinite(s.position) && IsFinite(s.velocity) && IsFinite(s.angvelocity);
}

}  // namespace

float RemoteBlendRate()
{
    return GetClientLayerVariables().update_k;
}

// dynamic is read from the already constructed Object base, so smoothing starts enabled only for
// dynamic objects; CurrentState likewise reads the base pose.
WGAFObject::WGAFObject()
    : m_sinceupdate(kInitialSinceUpdate),
      m_fromstate(CurrentState()),
      m_targetstate(CurrentState()),
      m_predictionerror(0.0f),
      m_smoothingenabled(dynamic != 0),
      m_hasstate(false),
      m_smoothing(false)
{
}

WGAFObject::WGAFObject(const WGAFObject& other)
    : Object(other),
      m_sinceupdate(other.m_sinceupdate),
      m_fromstate(CurrentState()),
      m_targetstate(CurrentState()),
      m_predictionerror(0.0f),
      m_smoothingenabled(other.m_smoothingenabled),
      m_hasstate(false),
      m_smoothing(false)
{
    m_fromstate.orientation = QuatIdentity();
    m_targetstate.orientation = QuatIdentity();
}

WGAFObject::~WGAFObject() = default;

KinematicState WGAFObject::CurrentState() const
{
    KinematicState state;
    static_cast<_object_position&>(state) = static_cast<const _object_position&>(*this);
    state.time = static_cast<uint32_t>(step_time);
    return state;
}

void WGAFObject::SetState(const _object* state)
{
    Object::SetState(state);
    // Both copies reset, so neither a running prediction nor a blend starts from the pose held
    // before the jump.
    m_fromstate = CurrentState();
    m_targetstate = m_fromstate;
}

Object* WGAFObject::Clone()
{
    return new WGAFObject(*this);
}

// ---------------------------------------------------------------------------
// Sending

void WGAFObject::MarkStateSent()
{
    // m_fromstate becomes the pose just sent; AdvancePrediction then extrapolates it by its own
    // velocities, so the error measures how far the real object drifts from that guess.
    m_fromstate = CurrentState();
}

void WGAFObject::EncodeState(EncodeBuffer* buffer)
{
    // The baseline is marked before the null check, so the prediction resets even when no buffer
    // is given.
    MarkStateSent();
    if (!buffer)
        return;
    buffer->PutUInt32(static_cast<uint32_t>(EngineTime()), kEventCtxTime);
    buffer->PutVector3f(kEventCtxPosition, position.x, position.y, position.z);
    buffer->PutVector3f(kEventCtxVelocity, velocity.x, velocity.y, velocity.z);
    buffer->PutUnitQuat4f(kEventCtxOrientation, orientation.x, orientation.y, orientation.z, orientation.w);
    buffer->PutVector3f(kEventCtxAngVelocity, angvelocity.x, angvelocity.y, angvelocity.z);
}

bool WGAFObject::PredictsUpdates() const
{
    return (type & 0xffffu) != kUnpredictedTypeId && m_smoothingenabled && dynamic && add_flags != 0;
}

void WGAFObject::StepLocal()
{
    // The base step moves the object first, so the drift is measured against this step's pose.
    Object::StepLocal();
    if (!PredictsUpdates())
        return;
    m_sinceupdate += EngineStep();
    m_predictionerror += AdvancePrediction();
    // Example: with a steady weighted drift of 0.025 per step, the error reaches 0.1 after four
    // steps and passes it on about the fifth, which queues an update.
    if (m_predictionerror > kUpdateThreshold) {
        if (TheObjectEngine)
            TheObjectEngine->QueueUpdate(this);
        m_sinceupdate = 0.0f;
        m_predictionerror = 0.0f;
    }
}

float WGAFObject::AdvancePrediction()
{
    const float dt = EngineStep();
    m_fromstate.position += m_fromstate.velocity * dt;
    QuatAddAngularVelocity(&m_fromstate.orientation, m_fromstate.angvelocity * dt);
    const float p = LengthSquared(m_fromstate.position - position);
    const float q = QuatDifferenceSq(m_fromstate.orientation, orientation);
    // Radius 2 (radiusSquared 4) weights the orientation term four times, and dt makes the sum
    // grow with the time spent drifting.
    return dt * (p + shape.radiusSquared * q);
}

// ---------------------------------------------------------------------------
// Receiving

float WGAFObject::StateAge(uint32_t timeMs) const
{
    // Unsigned subtraction followed by a signed view keeps the age right across wrap-around;
    // engine time 1000 and stamp 1500 give -500 ms, which is -0.5 s.
    const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(EngineTime()) - timeMs);
    return static_cast<float>(ms) / 1000.0f;
}

void WGAFObject::DecodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    KinematicState record;
    record.orientation = QuatIdentity();
    record.time = buffer->GetUInt32(kEventCtxTime);
    buffer->GetVector3f(&record.position.x, &record.position.y, &record.position.z, kEventCtxPosition);
    buffer->GetVector3f(&record.velocity.x, &record.velocity.y, &record.velocity.z, kEventCtxVelocity);
    Quaternion q = QuatIdentity();
    buffer->GetUnitQuat4f(&q.x, &q.y, &q.z, &q.w, kEventCtxOrientation);
    // A state cut short reads zeros here; such a record keeps identity.
    const float norm = QuatDot(q, q);
    if (norm > 1e-12f && std::isfinite(norm))
        record.orientation = q;
    buffer->GetVector3f(&record.angvelocity.x, &record.angvelocity.y, &record.angvelocity.z,
                        kEventCtxAngVelocity);
    // A record with any non-finite position, velocity or angular velocity is logged and dropped
    // before it can touch the object.
    if (!IsFinite(record)) {
        LogOrPrintf("object %u:%u: received state with a value that is not a number, dropped\n",
                    ObjectKeyNode(key), ObjectKeyId(key));
        return;
    }
    ApplyReceivedKinematics(record);
    SeedPreviousPose();
}

void WGAFObject::SeedPreviousPose()
{
    if (!prev_valid) {
        prev_position = position;
        prev_orientation = orientation;
        prev_velocity = velocity;
        prev_angvelocity = angvelocity;
        prev_valid = 1;
    }
}

void WGAFObject::ApplyReceivedKinematics(KinematicState& record)
{
    // The record is moved forward by its age, so a state stamped 200 ms ago is extrapolated 0.2 s
    // before use; its time is then restamped to the engine time at which it now holds.
    record.Extrapolate(StateAge(record.time));
    inertia_valid = 0;
    matrix_valid = 0;
    record.time = static_cast<uint32_t>(EngineTime());
    ApplyReceivedState(record);
}

void WGAFObject::ApplyReceivedState(const KinematicState& record)
{
    auto show = [this](const KinematicState& s) {
        static_cast<_object_position&>(*this) = s;
        step_time = static_cast<int32_t>(s.time);
    };
    if (!m_hasstate) {
        m_fromstate = record;
        m_targetstate = record;
        show(record);
        m_sinceupdate = kFirstStateSinceUpdate;
        m_hasstate = true;
        m_smoothing = false;
        return;
    }
    // With blending off, every later state is shown at once, and the stored from and target states
    // are left as they were.
    if (RemoteBlendRate() == 0.0f || !m_smoothingenabled) {
        show(record);
        return;
    }
    m_smoothing = true;
    // The blend starts from the pose on screen but with the old target's velocities, so the shown
    // object keeps the motion it had instead of stopping.
    KinematicState from = CurrentState();
    from.velocity = m_targetstate.velocity;
    from.angvelocity = m_targetstate.angvelocity;
    m_fromstate = from;
    m_targetstate = record;
    m_sinceupdate = 0.0f;
}

// ---------------------------------------------------------------------------
// Remote blend

void WGAFObject::StepRemote()
{
    const float k = RemoteBlendRate();
    if (k == 0.0f || !m_smoothingenabled || !m_smoothing) {
        Object::StepRemote();
        return;
    }
    // The pose before this step is kept so that BlendStep can derive velocities from the change.
    prev_position = position;
    prev_orientation = orientation;
    prev_velocity = velocity;
    prev_angvelocity = angvelocity;
    prev_valid = 1;
    // Accelerations are zeroed because the blend, not the base motion step, moves the object.
    acceleration = {0.0f, 0.0f, 0.0f};
    ang_acceleration = {0.0f, 0.0f, 0.0f};
    const float dt = EngineStep();
    m_sinceupdate += dt;
    // After four seconds without a new state, the blend gives up: the target is integrated one
    // step and shown as is, and later steps fall back to the base step.
    if (m_sinceupdate > kBlendLimit) {
        m_smoothing = false;
        m_targetstate.Integrate(dt);
        static_cast<_object_position&>(*this) = m_targetstate;
    } else {
        BlendStep(k, dt);
    }
    if (parent)
        FollowParent();
    // The pose changed outside the base step, so the cached data is marked stale and the octree
    // entry is moved.
    inertia_valid = 0;
    matrix_valid = 0;
    if (TheObjectEngine)
        TheObjectEngine->octree.Move(&octree_entry);
}

void WGAFObject::BlendStep(float k, float dt)
{
    // k is negative by default, so w falls from 1 toward 0; with -3.5, w is about 0.50 at 0.2 s
    // and about 0.03 at 1 s, which leaves the shown pose almost on the target.
    const float w = std::exp(k * m_sinceupdate);
    m_fromstate.Integrate(dt);
    m_targetstate.Integrate(dt);
    position = m_fromstate.position * w + m_targetstate.position * (1.0f - w);
    QuatSlerp(&orientation, m_fromstate.orientation, m_targetstate.orientation, 1.0f - w);
    Normalise(&orientation);
    // Velocities are finite differences of the shown motion, and they are skipped when dt is 0 to
    // avoid dividing by it.
    if (dt > 0.0f) {
        const GVector moved = position - prev_position;
        velocity = {moved.x / dt, moved.y / dt, moved.z / dt};
        GVector turn;
        QuatRotationVector(&turn, prev_orientation, orientation);
        angvelocity = {turn.x / dt, turn.y / dt, turn.z / dt};
    }
}

void WGAFObject::FollowParent()
{
    Matrix3 r;
    QuatToMatrix3(&r, parent->orientation);
    position = parent->position + RotateToWorld(r, attach_offset);
    orientation = rel_orientation;
    QuatMultiply(&orientation, parent->orientation);
}
