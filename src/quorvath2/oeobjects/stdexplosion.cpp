// StdExplosion (drawn in stdexplosion.h): countdown, visual and sound, the
// area effect and the damage of command 9.
//
// Weapon-hit event 23 of an explosion (target 0x80000000, sender node: the
// explosion's):
//
//   code 23                     PutUInt8 [2]
//   engine time now (ms)        PutUInt32 [16]
//   target's node id            PutUInt16 [7]
//   target's object id          PutUInt16 [8]
//   explosion's object id       PutUInt16 [8]
#include "quorvath2/oeobjects/stdexplosion.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "nq/fx/fxevent.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/common/objectsounds.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/weaponparts.h"

using namespace weaponparts;

namespace {

// Distance limit passed to OBBTree::PointDistance.
constexpr float kFarLimit = 1e30f;
// Squared distance of 0.1 below which the closest point counts as too near the centre to give a
// push direction.
constexpr float kNearPushSq = 0.01f;
constexpr float kTinySq = 1e-6f;
constexpr float kTinyDirectionSq = 1e-5f;
constexpr int kVisualList = 0;
constexpr int kOneShotSound = 0;

bool HasTree(const Object* object)
{
    // Only mesh shapes with a tree are measured to their surface. Other shapes count as points at
    // their centre.
    return object->shape.kind == kShapeMesh && object->shape.tree;
}

bool IsMine(const Object* object)
{
    return object->collision_class == kKindMine || object->collision_class == kKindWeaponMine;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

StdExplosion::StdExplosion(const ParameterTable& params)
    : m_radius(1.0f),
      m_radiussq(1.0f),
      m_damage(0.0f),
      m_batterydrain(0.0f),
      m_damagetype(1),
      m_selfdamage(0.0f),
      m_force(0.0f),
      m_countdown(kInitialCountdown),
      m_ownerchar(0),
      m_sourceid(0),
      m_visual(nullptr)
{
    // An explosion has proximity only when it pushes or damages. Without proximity its countdown
    // is zeroed, so StepLocal removes it as soon as its visual is done.
    dynamic = 0;
    ReadExplosionParameters(params);
    proximity = (m_force != 0.0f || m_damage != 0.0f) ? 1 : 0;
    if (!proximity)
        m_countdown = 0;
}

// The visual is not copied. Each copy creates its own visual when it is activated, and its own
// destructor deletes only that one.
StdExplosion::StdExplosion(const StdExplosion& other)
    : OEObject(other),
      m_radius(other.m_radius),
      m_radiussq(other.m_radiussq),
      m_damage(other.m_damage),
      m_batterydrain(other.m_batterydrain),
      m_damagetype(other.m_damagetype),
      m_selfdamage(other.m_selfdamage),
      m_force(other.m_force),
      m_countdown(other.m_countdown),
      m_ownerchar(other.m_ownerchar),
      m_sourceid(other.m_sourceid),
      m_visualname(other.m_visualname),
      m_visual(nullptr),
      m_soundname(other.m_soundname)
{
    shape = other.shape;
    proximity = other.proximity;
    dynamic = other.dynamic;
}

StdExplosion::~StdExplosion()
{
    DeleteVisual();
}

Object* StdExplosion::Clone()
{
    return new StdExplosion(*this);
}

void StdExplosion::ReadParameters(const ParameterTable& params)
{
    OEObject::ReadParameters(params);
    ReadExplosionParameters(params);
}

void StdExplosion::ReadExplosionParameters(const ParameterTable& params)
{
    m_radius = ParamFloat(params, "areaeffectradius", 1.0f);
    // The floor keeps the divisor used in Push and ComputeDamage at least kMinSquaredRadius.
    m_radiussq = std::max(m_radius * m_radius, kMinSquaredRadius);
    m_damage = ParamFloat(params, "Damage", 0.0f);
    m_damagetype = static_cast<int32_t>(ParamInt(params, "DamageType", 1));
    m_batterydrain = ParamFloat(params, "BatteryDrain", 0.0f);
    // Converts a percentage to a fraction: 25 becomes 0.25.
    m_selfdamage = ParamFloat(params, "SelfDamagePercent", 0.0f) / 100.0f;
    m_force = ParamFloat(params, "Force", 0.0f);
    const char* sound = ParamText(params, "SoundBegin");
    m_soundname = sound ? sound : "";
    const char* visual = ParamText(params, "ExplosionVisualType");
    m_visualname = visual ? visual : "";
    ApplySize();
}

void StdExplosion::ApplySize()
{
    // A shapeless sphere of the area radius, used only for proximity tests.
    shape.kind = kShapeNone;
    shape.radius = m_radius;
    shape.radiusSquared = m_radiussq;
}

// ---------------------------------------------------------------------------
// World membership and steps

void StdExplosion::Activate()
{
    OEObject::Activate();
    // Owner and source are cleared on each activation; commands 107 and 113 set them afterwards.
    m_ownerchar = 0;
    m_sourceid = 0;
    // A visual kept from an earlier activation is reused, not created again.
    if (!m_visualname.empty() && !m_visual) {
        m_visual = GetStdObjectHooks().createEffect(m_visualname.c_str(), 1.0f, 0.0f);
        if (m_visual) {
            FollowWithVisual();
            m_visual->AddPost(kVisualList);
        }
    }
    if (!m_soundname.empty()) {
        const ObjectSoundServices& sounds = GetObjectSoundServices();
        if (NQ3DObject* sound = sounds.create(m_soundname.c_str())) {
            sound->m_position = position;
            sound->m_orientation = orientation;
            sound->AddPost(kOneShotSound);
            // The sound is posted as a one-shot and then released, so the explosion keeps no
            // handle to it.
            sounds.release(sound);
        }
    }
}

void StdExplosion::Deactivate()
{
    OEObject::Deactivate();
    // Leaves the visual object in place for a later Activate; only DeleteVisual deletes it.
    if (m_visual && m_visual->m_post != -1)
        m_visual->RemovePost(m_visual->m_post);
}

void StdExplosion::DeleteVisual()
{
    if (!m_visual)
        return;
    if (m_visual->m_post != -1)
        m_visual->RemovePost(m_visual->m_post);
    delete m_visual;
    m_visual = nullptr;
}

void StdExplosion::FollowWithVisual()
{
    if (!m_visual)
        return;
    m_visual->m_position = position;
    m_visual->m_orientation = orientation;
}

// An effect of the effects system says when it is done; any other visual
// has nothing left to show.
bool StdExplosion::VisualFinished() const
{
    const FXEvent* effect = dynamic_cast<const FXEvent*>(m_visual);
    return !effect || effect->finished;
}

void StdExplosion::StepLocal()
{
    OEObject::StepLocal();
    if (m_countdown > 0)
        --m_countdown;
    FollowWithVisual();
    // Removal waits both for the countdown to reach 0 and for the visual to finish.
    if (m_countdown == 0 && (!m_visual || VisualFinished()) && IsValid())
        RemoveFromWorld();
}

// An announced copy waits for its owner's removal.
void StdExplosion::StepRemote()
{
    OEObject::StepRemote();
    if (m_countdown > 0)
        --m_countdown;
    FollowWithVisual();
    if (add_flags != 0 || !IsValid())
        return;
    // Command 1 sets the countdown to -1. With a visual, a count of 0 or -1 both end the wait;
    // without a visual, only exactly 0 does.
    bool done = m_visual ? (VisualFinished() && m_countdown <= 0) : m_countdown == 0;
    if (done)
        RemoveFromWorld();
}

// ---------------------------------------------------------------------------
// Area effect

float StdExplosion::DistanceTo(Object* other, GVector* closest) const
{
    // Both branches give a value that is compared against m_radiussq. The fallback is the squared
    // distance to the centre, and the closest point is set to the centre.
    if (HasTree(other))
        return OBBTree::PointDistance(other->shape.tree, other->position, Rotation(other), other->shape.scale,
                                      position, closest, kFarLimit, nullptr);
    *closest = other->position;
    return LengthSquared(other->position - position);
}

void StdExplosion::Push(Object* other, const GVector& closest, float distanceSq)
{
    // Only tree-shaped objects are pushed.
    if (m_force == 0.0f || !HasTree(other))
        return;
    GVector r = closest - position;
    // When the explosion sits on or in the surface, the push direction falls back to the object's
    // centre; if that is nearly the centre too, the direction is zeroed.
    if (LengthSquared(r) < kNearPushSq) {
        r = other->position - position;
        if (LengthSquared(r) < kTinySq)
            r = {0.0f, 0.0f, 0.0f};
    }
    r = NormalizeOrZero(r);
    // The push falls off linearly in squared distance. For example, a force of 100 with distanceSq
    // 25 and radiussq 100 gives a push of 75 at the closest point.
    other->AddForceAtPoint(r * (m_force * (1.0f - distanceSq / m_radiussq)), closest);
}

void StdExplosion::Poke(Object* other, int sign)
{
    // The vector {0, 0, 1} makes a StationObject receiving command 10 change by exactly one hit
    // point in the direction of sign.
    DamageRecord record = {this, {0.0f, 0.0f, 1.0f}, sign, m_batterydrain, m_damagetype};
    other->Do(10, &record);
}

void StdExplosion::ReportHit(Object* ship)
{
    GameEvent event(kGameEventWeaponHit);
    event.PutTime(EngineTime());
    event.PutNode(ObjectKeyNode(ship->key));
    event.PutObjectId(ObjectKeyId(ship->key));
    event.PutObjectId(ObjectKeyId(key));
    event.Send(kEventTargetServer, ObjectKeyNode(key));
}

void StdExplosion::OnProximity(Object* other, float)
{
    // The area effect applies only on the step where the countdown is 1, so each object is
    // affected at most once per countdown.
    if (m_countdown != 1 || !other)
        return;
    GVector closest = other->position;
    const float d = DistanceTo(other, &closest);
    if (m_radiussq < d)
        return;
    const bool selfLocal = IsLocalNode(ObjectKeyNode(key));
    const bool otherLocal = IsLocalNode(ObjectKeyNode(other->key));
    // A remote explosion acting on a local object: the object is pushed, and only mines are
    // damaged, always with sign 1.
    if (!selfLocal && otherLocal) {
        Push(other, closest, d);
        if (IsMine(other))
            Poke(other, 1);
        return;
    }
    // A local explosion reaching a remote ship reports a hit only for healing, with friendly fire
    // on, or if the ship is not a teammate. A remote target that is not a ship gets nothing.
    if (selfLocal && !otherLocal && other->collision_class == kKindShip) {
        bool counts = m_damage < 0.0f || GetClientLayerVariables().sFriendlyFire != 0 ||
                      !GetClientCallouts().isTeammate(ObjectKeyNode(other->key), ObjectKeyNode(key));
        if (counts)
            ReportHit(other);
        return;
    }
    if (!otherLocal)
        return;
    // Both objects are local: the object is pushed, and ships get a hit event whatever their team.
    // Any other object is poked directly, and negative damage gives a repair.
    Push(other, closest, d);
    if (other->collision_class == kKindShip)
        ReportHit(other);
    else
        Poke(other, m_damage < 0.0f ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Damage of command 9 and the commands

void StdExplosion::ComputeDamage(DamageRecord* record)
{
    Object* target = record->object;
    GVector r = {0.0f, 0.0f, 0.0f};
    float d;
    if (HasTree(target)) {
        GVector closest = target->position;
        d = OBBTree::PointDistance(target->shape.tree, target->position, Rotation(target), target->shape.scale,
                                   position, &closest, kFarLimit, nullptr);
        // The direction runs from the target's centre to its closest point. Without a tree it runs
        // from the explosion to the target.
        r = closest - target->position;
    } else {
        r = target->position - position;
        d = LengthSquared(r);
    }
    // A nearly zero direction falls back to +z so that the shares below still sum as for a unit
    // vector.
    const GVector u = LengthSquared(r) < kTinyDirectionSq ? GVector{0.0f, 0.0f, 1.0f} : NormalizeOrZero(r);
    const Matrix3& m = Rotation(target);
    float share[3];
    // Each share is the squared component of u along a row of the target's rotation. For a
    // rotation, u along row 0 gives {1, 0, 0}.
    for (int row = 0; row < 3; ++row) {
        float c = m.m[3 * row] * u.x + m.m[3 * row + 1] * u.y + m.m[3 * row + 2] * u.z;
        share[row] = c * c;
    }
    // The falloff is clamped so targets beyond the radius get 0. For example, d 75 with radiussq
    // 100 gives 0.25.
    const float k = std::clamp(1.0f - d / m_radiussq, 0.0f, 1.0f);
    float amount = m_damage;
    uint32_t maxHitPoints = 0;
    // A target on the explosion's own node takes a fraction of its own maximum instead: 1000 hit
    // points at 0.25 gives 250. This applies only if the target answers command 6.
    if (ObjectKeyNode(target->key) == ObjectKeyNode(key) && m_selfdamage != 0.0f && target->Do(6, &maxHitPoints))
        amount = static_cast<float>(static_cast<double>(maxHitPoints) * m_selfdamage);
    for (int i = 0; i < 3; ++i)
        record->vector[i] = share[i] * k * amount;
    record->sign = m_damage < 0.0f ? -1 : 1;
    record->damageType = m_damagetype;
    record->batteryDrain = m_batterydrain;
}

long StdExplosion::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    // Every command reads exactly one pointer argument, whether or not it uses it.
    void* arg = va_arg(args, void*);
    va_end(args);
    switch (command) {
    case 1:
        // Marks the explosion as removed, so StepRemote's test on a visual, countdown <= 0, is met
        // at once.
        m_countdown = -1;
        return OEObject::Do(1, arg);
    case 9:
        if (!arg || !static_cast<DamageRecord*>(arg)->object)
            return 0;
        ComputeDamage(static_cast<DamageRecord*>(arg));
        return 1;
    case 81:
        // Clears the names so that a later Activate creates neither a visual nor a sound.
        m_visualname.clear();
        m_soundname.clear();
        return 1;
    case 107:
        return arg ? (m_ownerchar = *static_cast<int32_t*>(arg), 1) : 0;
    case 108:
        return arg ? (*static_cast<int32_t*>(arg) = m_ownerchar, 1) : 0;
    case 113:
        // Keeps only the id part of the given key, which command 114 returns as 16 bits.
        return arg ? (m_sourceid = ObjectKeyId(*static_cast<uint32_t*>(arg)), 1) : 0;
    case 114:
        return arg ? (*static_cast<uint16_t*>(arg) = m_sourceid, 1) : 0;
    default:
        return OEObject::Do(command, arg);
    }
}
