// StdWeapon (drawn in stdweapon.h): life time, damage vector, hit rules and
// the weapon-hit event.
#include "quorvath2/oeobjects/stdweapon.h"

#include <cmath>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

// Defaults for the definition keys; the time-out default serves both "TimeOut" and "DeathTimeOut".
constexpr float kDefaultTimeOut = 0.2f;
constexpr float kDefaultDamage = 100.0f;
constexpr long kDefaultDamageType = 2;

// Without an object engine the step is 0, so no time-out counts down.
float EngineStep()
{
    return TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

bool IsLocalNode(uint16_t node)
{
    return TheObjectEngine && TheObjectEngine->IsLocal(node);
}

// Rebuilds the cached matrix from the orientation quaternion only when matrix_valid has been
// cleared, so code that changes the orientation must clear it for this to see the change.
const Matrix3& CurrentRotation(Object* object)
{
    if (!object->matrix_valid) {
        QuatToMatrix3(&object->rotation, object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

float RowDot(const Matrix3& m, int row, const GVector& v)
{
    return m.m[3 * row] * v.x + m.m[3 * row + 1] * v.y + m.m[3 * row + 2] * v.z;
}

// Weapons that report a hit on another node's object, and what they report
// it on.
bool ReportsHits(int kind)
{
    return kind == kKindMissile || kind == kKindBeam || kind == kKindTorpedo;
}
bool HitIsReported(int kind)
{
    return kind == kKindShip || kind == kKindMine || kind == kKindWeaponMine;
}

}  // namespace

OEObject* MakeStdWeapon(const ParameterTable& params)
{
    return new StdWeapon(params);
}

// Each axis gets floor(c² x amount), where c is that frame row dotted with the heading, negated
// when c is positive. Example: amount 10 and c = (0.6, 0.8, 0) give 3.6 → 3 and 6.4 → 6 and 0,
// summing to 9. So out is (-3, -6, 0), and the rest of 1 makes the third value 1.
void ComputeDamageVector(const Matrix3& frame, const Matrix3& weapon, float amount, float out[3])
{
    const GVector heading = {weapon.m[6], weapon.m[7], weapon.m[8]};
    float magnitude[3];
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float c = RowDot(frame, axis, heading);
        magnitude[axis] = std::floor(c * c * amount);
        sum += magnitude[axis];
        out[axis] = c > 0.0f ? -magnitude[axis] : magnitude[axis];
    }
    // The rest is added away from zero on the third axis so that the absolute values add up to the
    // amount.
    if (sum != amount) {
        float rest = amount - sum;
        out[2] += out[2] >= 0.0f ? rest : -rest;
    }
}

// The tests run in order and the first match wins. Example: a local missile hits a remote ship of
// a teammate, with friendly fire off and positive damage. Then counts is false, so the missile
// expires instead of reporting.
HitAction DecideHit(const HitFacts& f)
{
    if (!f.weaponLocal)
        return HitAction::kNone;
    if (f.targetLocal)
        return (f.targetKind == kKindShip || f.targetCategory == kCategoryWeapon) ? HitAction::kDamageTarget
                                                                                   : HitAction::kNone;
    if (!ReportsHits(f.weaponKind))
        return HitAction::kNone;
    bool counts = f.repair || f.friendlyFire || !f.teammates;
    if (HitIsReported(f.targetKind) && f.haveSender && counts)
        return HitAction::kSendHitEvent;
    return HitAction::kExpire;
}

// ---------------------------------------------------------------------------
// Construction

StdWeapon::StdWeapon(const ParameterTable& params) : StdObject(params)
{
    ReadWeaponParameters(params);
}

StdWeapon::StdWeapon(const StdWeapon& other)
    : StdObject(other),
      m_timeout(other.m_timeout),
      m_deathtimeout(other.m_deathtimeout),
      m_damagetype(other.m_damagetype),
      m_damage(other.m_damage),
      m_batterydrain(other.m_batterydrain)
{
}

Object* StdWeapon::Clone()
{
    return new StdWeapon(*this);
}

void StdWeapon::ReadParameters(const ParameterTable& params)
{
    StdObject::ReadParameters(params);
    ReadWeaponParameters(params);
}

// Both the constructor and ReadParameters call this, so a redefinition resets every absent key to
// its default.
void StdWeapon::ReadWeaponParameters(const ParameterTable& params)
{
    m_timeout = ParamFloat(params, "TimeOut", kDefaultTimeOut);
    m_deathtimeout = ParamFloat(params, "DeathTimeOut", kDefaultTimeOut);
    m_damage = ParamFloat(params, "Damage", kDefaultDamage);
    m_damagetype = static_cast<int32_t>(ParamInt(params, "DamageType", kDefaultDamageType));
    m_batterydrain = ParamFloat(params, "BatteryDrain", 0.0f);
}

// ---------------------------------------------------------------------------
// Steps

// A time-out that starts at 0 or below never counts down.
void StdWeapon::StepLocal()
{
    StdObject::StepLocal();
    // A time-out at or below 0 means no life limit.
    if (!(m_timeout > 0.0f) || !IsLocalObject())
        return;
    m_timeout -= EngineStep();
    if (m_timeout <= 0.0f && IsValid())
        RemoveFromWorld();
}

// A remote copy never removes itself; its owner's removal does.
void StdWeapon::StepRemote()
{
    StdObject::StepRemote();
    m_timeout -= EngineStep();
}

// ---------------------------------------------------------------------------
// Damage and hits

void StdWeapon::FillDamageRecord(DamageRecord* record)
{
    // The record's object names the frame the vector is expressed in. Without one, the weapon's
    // own axes are used.
    FillDamage(record, record->object ? record->object : this);
}

void StdWeapon::FillDamage(DamageRecord* record, Object* frame)
{
    // The frame's rotation supplies the axes and the weapon's own rotation supplies the heading.
    ComputeDamageVector(CurrentRotation(frame), CurrentRotation(this), m_damage, record->vector);
    record->sign = m_damage < 0.0f ? -1 : 1;
    record->batteryDrain = m_batterydrain;
    record->damageType = m_damagetype;
}

long StdWeapon::DoCommand(int command, void* arg)
{
    switch (command) {
    case 9:
        if (arg)
            FillDamageRecord(static_cast<DamageRecord*>(arg));
        return arg != nullptr;
    case 73:
        if (arg)
            *static_cast<float*>(arg) = m_timeout;
        return arg != nullptr;
    case 74:
        if (arg)
            m_timeout = *static_cast<float*>(arg);
        return arg != nullptr;
    default:
        return StdObject::DoCommand(command, arg);
    }
}

int StdWeapon::SendHitEvent(const Object* target)
{
    GameEvent event(kGameEventWeaponHit);
    // The state time is cut to 32 bits of milliseconds. The weapon is named by its object id
    // alone, because the event goes out with the weapon's node as sender.
    event.PutTime(static_cast<uint32_t>(step_time));
    event.PutNode(ObjectKeyNode(target->key));
    event.PutObjectId(ObjectKeyId(target->key));
    event.PutObjectId(ObjectKeyId(key));
    return event.Send(kEventTargetServer, ObjectKeyNode(key));
}

void StdWeapon::ApplyHitRules(Object* other)
{
    HitFacts facts = {};
    facts.weaponLocal = IsLocalObject();
    facts.targetLocal = IsLocalNode(ObjectKeyNode(other->key));
    facts.weaponKind = collision_class;
    facts.targetKind = other->collision_class;
    facts.targetCategory = other->category;
    facts.haveSender = GetEventBaseClient() != nullptr;
    facts.repair = m_damage < 0.0f;
    facts.friendlyFire = GetClientLayerVariables().sFriendlyFire != 0;
    // The scripts are asked only when their answer decides.
    if (facts.weaponLocal && !facts.targetLocal && !facts.repair && !facts.friendlyFire)
        facts.teammates = GetClientCallouts().isTeammate(ObjectKeyNode(other->key), ObjectKeyNode(key)) != 0;
    switch (DecideHit(facts)) {
    case HitAction::kDamageTarget: {
        // The record names this weapon as the source, while FillDamage expresses the vector in the
        // target's axes before the target applies it through command 10.
        DamageRecord record = {this, {0.0f, 0.0f, 0.0f}, 1, 0.0f, 0};
        FillDamage(&record, other);
        other->Do(10, &record);
        break;
    }
    case HitAction::kSendHitEvent:
        SendHitEvent(other);
        break;
    case HitAction::kExpire:
        // A small positive time-out is used rather than 0, because StepLocal never counts down a
        // time-out at or below 0. This one runs out on the next local step of at least a
        // millisecond, which removes the weapon.
        m_timeout = kExpireAfterHit;
        break;
    case HitAction::kNone:
        break;
    }
}

void StdWeapon::OnCollision(Object* other, GVector* impact, GVector* second, GVector* point, GVector* normal)
{
    if (other)
        ApplyHitRules(other);
    // Once the hit rules have run, the weapon drops its collision shape and hides its scene
    // object, and only then does the sound base's collision handling run.
    shape.kind = kShapeNone;
    if (m_meshobject)
        m_meshobject->m_visible = 0;
    StdSndObject::OnCollision(other, impact, second, point, normal);
}
