// UberMissile (drawn in ubermissile.h): guidance, proximity fuse, impact
// and the network state.
//
// State (EncodeBuffer fields, Huffman context in brackets):
//
//   1  engine time at encoding (ms)        PutUInt32 [16]
//   2  position                            PutVector3f [22]
//   3  velocity                            PutVectorQ3f 8 length / 8 direction bits [24, dir 18]
//   4  heading (row 2 of the rotation)     PutUnitVectorQ 8 bits [18]
//   5  target's node id, 0 without one    PutUInt16 [7]
//   6  target's object id, 0 without one   PutUInt16 [8]
//   7  launcher node (read only while bits remain)  PutUInt16 [7]
//
// Writing puts the quantised velocity and heading back into the missile
// (roll is dropped, no spin), so sender and receivers steer from the same
// values; both restart guidance one step after the state's time.
#include "quorvath2/oeobjects/ubermissile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"

using namespace weaponparts;

namespace {

// QuantiseMotion, EncodeState and DecodeState must share these widths and contexts, so that the
// values the owner keeps match what receivers decode.
constexpr int kLengthBits = 8;
constexpr int kDirectionBits = 8;
// This is the turn-rate limit when "SpinConst" is absent; a given value is scaled, so "SpinConst"
// 2 becomes a limit of 0.6.
constexpr float kDefaultSpin = 0.75f;
constexpr float kSpinScale = 0.3f;
constexpr float kDefaultMaxSpeed = 50.0f;
// The turn is the cross product of aim and heading times this gain. Each step keeps 70% of the old
// angular velocity and adds 30% of the new turn.
constexpr float kTurnGain = 3.0f;
constexpr float kKeepSpin = 0.7f;
constexpr float kNewSpin = 0.3f;
constexpr float kTinySq = 1e-6f;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

UberMissile::UberMissile(const ParameterTable& params)
    : StdWeapon(params),
      m_statetimer(0.0f),
      m_bestdistance(-1.0f),
      m_proximity(-1.0f),
      m_lockout(0.0f),
      m_starttime(0),
      m_started(false),
      m_homing(false),
      m_launchernode(0),
      m_thrustoffset(1.0f),
      m_spinlimit(kDefaultSpin),
      m_basevelocity{0.0f, 0.0f, 0.0f},
      m_basefactor(1.0f),
      m_seekercos(-1.0f),
      m_exhaust(nullptr)
{
    m_smoothingenabled = false;
    ReadGuidanceParameters(params);
}

// The best distance starts at the copied fuse range, as ReadGuidanceParameters sets it, so a first
// report inside the fuse can lock on.
UberMissile::UberMissile(const UberMissile& other)
    : StdWeapon(other),
      m_statetimer(0.0f),
      m_bestdistance(other.m_proximity),
      m_proximity(other.m_proximity),
      m_lockout(other.m_lockout),
      m_starttime(0),
      m_started(false),
      m_homing(false),
      m_launchernode(other.m_launchernode),
      m_thrustoffset(other.m_thrustoffset),
      m_spinlimit(other.m_spinlimit),
      m_basevelocity{0.0f, 0.0f, 0.0f},
      m_basefactor(other.m_basefactor),
      m_seekercos(other.m_seekercos),
      m_exhaustname(other.m_exhaustname),
      m_exhaust(nullptr)
{
    // The copy does not re-read the definition, so the speed limit and fuse flag are copied here,
    // with the engine's speed limiting kept off.
    max_speed = other.max_speed;
    max_speed_sq = other.max_speed_sq;
    speed_limited = 0;
    proximity = other.proximity;
}

UberMissile::~UberMissile()
{
    m_target.Clear();
    m_launcher.Clear();
    DeleteExhaust();
}

Object* UberMissile::Clone()
{
    return new UberMissile(*this);
}

void UberMissile::ReadParameters(const ParameterTable& params)
{
    // The exhaust hangs on the scene object the base re-reading replaces.
    Detach(m_exhaust);
    StdWeapon::ReadParameters(params);
    ReadGuidanceParameters(params);
    if (m_exhaust && m_meshobject && IsValid())
        m_meshobject->AddChild(m_exhaust);
}

void UberMissile::ReadGuidanceParameters(const ParameterTable& params)
{
    m_thrustoffset = ParamFloat(params, "ThrustOffset", 1.0f);
    const float lockout = ParamFloat(params, "LockoutDistance", 0.0f);
    m_lockout = lockout * lockout;
    // Example: "proximity" "20" widens the collision shape to radius 20, turns on proximity
    // reports and stores 400. A negative range is stored as it is, and OnProximity then rejects
    // every report.
    const char* fuse = ParamText(params, "proximity");
    const float range = fuse ? static_cast<float>(atof(fuse)) : -1.0f;
    if (range > 0.0f) {
        shape.radius = range;
        shape.radiusSquared = range * range;
        proximity = 1;
        m_proximity = range * range;
    } else {
        m_proximity = range;
    }
    m_bestdistance = m_proximity;
    const float speed = ParamFloat(params, "MaxSpeed", kDefaultMaxSpeed);
    max_speed = speed;
    max_speed_sq = speed * speed;
    speed_limited = 0;  // the guidance sets the velocity itself
    const float spin = ParamFloat(params, "SpinConst", NAN);
    m_spinlimit = std::isnan(spin) ? kDefaultSpin : spin * kSpinScale;
    const char* fov = ParamText(params, "RadarFOV");
    // "RadarFOV" 0.5 is stored as about 0.878, so Steer ignores targets more than 0.5 radians off
    // the heading. The value -1 accepts every direction.
    m_seekercos = fov ? std::cos(static_cast<float>(atof(fov))) : -1.0f;
    const char* exhaust = ParamText(params, "Exhaust");
    m_exhaustname = exhaust ? exhaust : "";
}

// ---------------------------------------------------------------------------
// Creation and world membership

// Velocity and heading as a state would carry them; roll is dropped.
void UberMissile::QuantiseMotion()
{
    // Uses the same quantising calls as EncodeState on a throw-away buffer, keeping only the
    // quantised values written back into velocity and heading.
    BufferedEncodeBuffer scratch(64);
    scratch.BeginWrite();
    scratch.PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kLengthBits, kDirectionBits, velocity.x,
                         velocity.y, velocity.z, &velocity.x, &velocity.y, &velocity.z);
    GVector heading = Heading(this);
    scratch.PutUnitVectorQ(kEventCtxVelocityDir, kDirectionBits, heading.x, heading.y, heading.z, &heading.x,
                           &heading.y, &heading.z);
    orientation = FacingAlong(heading);
    matrix_valid = 0;
    inertia_valid = 0;
}

void UberMissile::SetState(const _object* state)
{
    WGAFObject::SetState(state);
    QuantiseMotion();
    // The launch velocity becomes the base that Steer adds. Guidance starts on the first step
    // whose engine time is past this start time.
    m_basevelocity = velocity;
    m_starttime = EngineTime();
    // The exhaust is created once, and not at all without a name. It sits ThrustOffset along the z
    // axis facing backwards, and a scene object is made if missing so that Activate can attach it.
    if (m_exhaustname.empty() || m_exhaust)
        return;
    m_exhaust = GetStdObjectHooks().createEffect(m_exhaustname.c_str(), 1.0f, 0.0f);
    if (!m_exhaust)
        return;
    m_exhaust->m_position = {0.0f, 0.0f, m_thrustoffset};
    m_exhaust->m_orientation = kBackwards;
    if (!m_meshobject)
        m_meshobject = new NQMeshObject();
}

void UberMissile::Activate()
{
    if (m_exhaust && m_meshobject) {
        Detach(m_exhaust);
        m_meshobject->AddChild(m_exhaust);
        GetStdObjectHooks().setEffectIntensity(m_exhaust, 0.0f);
    }
    m_statetimer = 0.0f;
    StdWeapon::Activate();
}

void UberMissile::Deactivate()
{
    m_target.Clear();
    Detach(m_exhaust);
    StdWeapon::Deactivate();
}

void UberMissile::DeleteExhaust()
{
    Detach(m_exhaust);
    delete m_exhaust;
    m_exhaust = nullptr;
}

// ---------------------------------------------------------------------------
// Guidance

void UberMissile::Guide()
{
    if (EngineTime() > m_starttime && !m_started) {
        m_started = true;
        if (m_exhaust)
            GetStdObjectHooks().setEffectIntensity(m_exhaust, 1.0f);
    }
    if (m_dead)
        return;
    // A target that is no longer valid is dropped and the best distance is reset to the fuse
    // range, so that OnProximity can lock onto another ship. This step then flies straight.
    if (m_target && !m_target->IsValid()) {
        m_target.Clear();
        m_bestdistance = m_proximity;
        Steer(nullptr);
        return;
    }
    // The launch velocity's share falls by the step length: from 1 it reaches 0.75 after 0.25 s
    // and stays at 0 after one second.
    m_basefactor = std::max(0.0f, m_basefactor - StepSeconds());
    Steer(m_target.Get());
}

void UberMissile::Steer(Object* target)
{
    if (!m_started)
        return;
    const GVector f = Heading(this);
    const GVector ahead = f * max_speed;
    // Without a target or homing, the missile flies straight at full speed plus the whole launch
    // velocity, not the decayed share.
    if (!target || !m_homing) {
        velocity = ahead + m_basevelocity;
        angvelocity = {0.0f, 0.0f, 0.0f};
        return;
    }
    const GVector launch = m_basevelocity * m_basefactor;
    const GVector d = target->position - position;
    if (LengthSquared(d) <= kTinySq) {
        velocity = ahead + launch;
        return;
    }
    const GVector u = d * (1.0f / Length(d));
    const float c = Dot(f, u);
    // A c of 1 means the missile is already aimed at the target. A c below the seeker cosine means
    // the target is outside the cone. In either case no turn is made.
    if (c >= 1.0f || c < m_seekercos) {
        angvelocity = {0.0f, 0.0f, 0.0f};
        velocity = ahead + launch;
        return;
    }
    GVector aim = u;
    // Lead aiming is tried only for targets ahead of the missile. A negative result from the
    // solver falls back to aiming straight at the target.
    if (c > 0.0f && SolveInterceptDirection(d, target->velocity, &aim, max_speed, 0.0f) < 0.0f)
        aim = u;
    // The turn is the gain times the sine of the angle off. Example with the default limit 0.75: a
    // target 90 degrees off gives 3, clamped to 0.75, and from rest the first step spins at 0.3 x
    // 0.75 = 0.225.
    GVector turn = Cross(aim, f) * kTurnGain;
    if (turn.x == 0.0f && turn.y == 0.0f && turn.z == 0.0f)
        turn = {m_spinlimit, 0.0f, 0.0f};
    const float turnSq = LengthSquared(turn);
    if (turnSq > m_spinlimit * m_spinlimit)
        turn = turnSq < kTinySq ? GVector{0.0f, 0.0f, 0.0f} : turn * (m_spinlimit / std::sqrt(turnSq));
    angvelocity = angvelocity * kKeepSpin + turn * kNewSpin;
    velocity = ahead + launch;
}

void UberMissile::StepLocal()
{
    Guide();
    StdWeapon::StepLocal();
    // States go out only while homing on a target. The interval is subtracted rather than reset,
    // so a timer of 4.1 queues an update and keeps 0.1.
    if (!m_target || !m_homing)
        return;
    m_statetimer += StepSeconds();
    if (m_statetimer > kStateInterval) {
        if (TheObjectEngine && IsValid())
            TheObjectEngine->QueueUpdate(this);
        m_statetimer -= kStateInterval;
    }
}

void UberMissile::StepRemote()
{
    Guide();
    StdWeapon::StepRemote();
}

// ---------------------------------------------------------------------------
// Fuse, impact and commands

bool UberMissile::IsEnemyShip(const Object* other) const
{
    // An enemy is a ship whose node differs from the missile's own and, once a launcher node is
    // known (not 0), from the launcher's.
    const uint16_t node = ObjectKeyNode(other->key);
    if (other->category != kCategoryShip || node == ObjectKeyNode(key))
        return false;
    return m_launchernode == 0 || node != m_launchernode;
}

void UberMissile::OnProximity(Object* other, float distanceSq)
{
    // A report inside the fuse that is closer than the best so far locks on. The first later
    // report on that target that is no closer detonates it. Example with a fuse of 400: 300 and
    // 250 lock on, then 260 detonates.
    if (!other || !IsEnemyShip(other) || m_proximity < distanceSq)
        return;
    if (distanceSq < m_bestdistance) {
        m_bestdistance = distanceSq;
        m_target.Set(other);
        return;
    }
    if (!m_target.Is(other))
        return;
    // There is no detonation while the launcher is inside the lock-out. With the default of 0 the
    // lock-out never holds.
    if (m_launcher && LengthSquared(m_launcher->position - position) < m_lockout)
        return;
    if (!IsLocalObject())
        return;
    velocity = other->velocity;
    angvelocity = {0.0f, 0.0f, 0.0f};
    Die(0);
}

void UberMissile::OnCollision(Object* other, GVector* impact, GVector* second, GVector* point, GVector* normal)
{
    // Ships of the launcher's node, or of the missile's own node while no launcher node is known,
    // are ignored, so the missile passes through them.
    if (other && other->category == kCategoryShip) {
        const uint16_t node = ObjectKeyNode(other->key);
        if (node == (m_launchernode ? m_launchernode : ObjectKeyNode(key)))
            return;
    }
    StdWeapon::OnCollision(other, impact, second, point, normal);
    if (!IsLocalObject())
        return;
    SetTarget(nullptr);
    velocity = other ? other->velocity : GVector{0.0f, 0.0f, 0.0f};
    angvelocity = {0.0f, 0.0f, 0.0f};
    Die(0);
}

// A null target clears the target but leaves homing on. A real one turns homing on and moves the
// start time, which only matters if guidance has not started yet.
void UberMissile::SetTarget(Object* target)
{
    m_target.Set(target);
    if (!target)
        return;
    m_homing = true;
    m_starttime = EngineTime();
}

long UberMissile::DoCommand(int command, void* arg)
{
    switch (command) {
    case 23:
        SetTarget(static_cast<Object*>(arg));
        return 1;
    case 25:
        if (arg)
            *static_cast<Object**>(arg) = m_target.Get();
        return arg != nullptr;
    case 26:
        m_launcher.Set(static_cast<Object*>(arg));
        m_launchernode = LauncherNodeOf(static_cast<Object*>(arg));
        return 1;
    case 27:
        if (arg)
            *static_cast<int32_t*>(arg) = static_cast<int32_t>(m_launchernode);
        return arg != nullptr;
    default:
        return StdWeapon::DoCommand(command, arg);
    }
}

// ---------------------------------------------------------------------------
// Network state

void UberMissile::EncodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    const uint32_t now = EngineTime();
    buffer->PutUInt32(now, kEventCtxTime);
    buffer->PutVector3f(kEventCtxPosition, position.x, position.y, position.z);
    buffer->PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kLengthBits, kDirectionBits, velocity.x,
                         velocity.y, velocity.z, &velocity.x, &velocity.y, &velocity.z);
    GVector heading = Heading(this);
    buffer->PutUnitVectorQ(kEventCtxVelocityDir, kDirectionBits, heading.x, heading.y, heading.z, &heading.x,
                           &heading.y, &heading.z);
    Object* target = m_target.Get();
    buffer->PutUInt16(target ? ObjectKeyNode(target->key) : 0u, kEventCtxNode);
    buffer->PutUInt16(target ? ObjectKeyId(target->key) : 0u, kEventCtxObjectId);
    buffer->PutUInt16(m_launchernode & 0xffffu, kEventCtxNode);
    // The owner takes on the quantised values it just sent, stops spinning and restarts guidance
    // after the state's time, as each receiver does.
    orientation = FacingAlong(heading);
    matrix_valid = 0;
    inertia_valid = 0;
    angvelocity = {0.0f, 0.0f, 0.0f};
    m_starttime = now;
    m_started = false;
    MarkStateSent();
}

void UberMissile::DecodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    KinematicState s;
    s.time = buffer->GetUInt32(kEventCtxTime);
    buffer->GetVector3f(&s.position.x, &s.position.y, &s.position.z, kEventCtxPosition);
    buffer->GetVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kLengthBits, kDirectionBits, &s.velocity.x,
                         &s.velocity.y, &s.velocity.z);
    GVector heading = {0.0f, 0.0f, 1.0f};
    buffer->GetUnitVectorQ(kEventCtxVelocityDir, kDirectionBits, &heading.x, &heading.y, &heading.z);
    // A non-finite state is dropped whole, leaving the target and launcher fields unread.
    if (!Finite(s.position) || !Finite(s.velocity) || !Finite(heading)) {
        LogOrPrintf("guided missile %u:%u: received state with a value that is not a number, dropped\n",
                    ObjectKeyNode(key), ObjectKeyId(key));
        return;
    }
    s.orientation = FacingAlong(heading);
    s.angvelocity = {0.0f, 0.0f, 0.0f};
    // The base velocity is taken only while the base factor is still 1, that is, before any Guide
    // step has reduced it.
    if (m_basefactor == 1.0f)
        m_basevelocity = s.velocity;
    m_starttime = s.time;
    m_started = false;
    s.Integrate(StateAge(s.time));
    static_cast<_object_position&>(*this) = s;
    matrix_valid = 0;
    inertia_valid = 0;
    const uint16_t targetNode = buffer->GetUInt16(kEventCtxNode);
    const uint16_t targetId = buffer->GetUInt16(kEventCtxObjectId);
    const ObjectKey targetKey = MakeObjectKey(targetId, targetNode);
    // An unchanged target is kept; node or id 0 means no target. A target this node cannot find
    // leaves the copy without one until a later state names it.
    if (!(m_target && m_target->key == targetKey)) {
        m_target.Clear();
        Object* found = targetNode && targetId && TheObjectEngine ? TheObjectEngine->FindObject(targetKey) : nullptr;
        if (found) {
            m_target.Set(found);
            m_homing = true;
        }
    }
    // A state with no bits left keeps the current launcher node.
    if (!buffer->IsEOF())
        m_launchernode = buffer->GetUInt16(kEventCtxNode);
}
