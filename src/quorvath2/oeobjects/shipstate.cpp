// The ship's network state, its status byte and the prediction error that
// decides when a local ship sends it.
//
// State (EncodeBuffer fields, Huffman context in brackets); "small" is a
// bounding radius below 100, where the motion is quantised:
//
//   #   field                          operation                    context
//   1   engine time at sending (ms)    PutUInt32                    [16]
//   2   position                       PutVector3f                  [22]
//   3   velocity   small: PutVectorQ3f 8 length / 8 direction bits  [24, dir 18]
//                  else   PutVector3f                               [24]
//   4   orientation small: PutUnitQuatQ4f 7 bits, else PutUnitQuat4f [19]
//   5   angular velocity small: PutVectorQ3f 5 / 8 bits             [26, dir 18]
//                  else   PutVector3f                               [26]
//   6   status byte                    PutUInt8                     [30]
//   7   colour index (low byte)        PutUInt8                     [0]
//   8   attached to a parent           PutBool                      raw bit
//   8a    parent's object id           PutUInt16                    [8]
//   8b    position relative to it      PutVector3f                  [22]
//   8c    orientation relative to it   PutUnitQuatQ4f 7 bits        [19]
//   9   shield byte: strength * 255 / capacity, at most 255; 0 without
//       a capacity                     PutUInt8                     [0]
//   10  overlay index (skin, low byte) PutUInt8                     [0]
//
// Status byte: bit 0 forward thrust above 0.25, bit 1 turbo on, bits 2-6
// health level (31 full, 0 none, else current * 30 / maximum + 1), bit 7
// the scanner is in the scene.
//
// Game event 7, ship damage (target 0x80000000, sender node: the ship's):
//
//   code 7                           PutUInt8 [2]
//   damage vector after shields      PutVectorQ3f 8 length / 8 direction [24, dir 18]
//   damage (1) or repair (0)         PutBool, raw bit
//   last attacker node               PutUInt16 [7]
//   last attacker type               PutUInt16 [10]
//   amount A before shields          PutUInt32 [0]
//   ship's object id                 PutUInt16 [8]
//   source's owner character (108)   PutUInt32 [0]
//
// A reader takes fields 9 and 10 only while bits remain (an older state
// without them gives a full shield). The sender keeps, as the last state
// sent, the values the receiver rebuilds from the quantised fields.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nq/encode/encbuf.h"
#include "nq/encode/encquant.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

constexpr float kQuantisedRadius = 100.0f;
constexpr int kOrientationBits = 7;
constexpr int kVelocityLengthBits = 8;
constexpr int kAngVelocityLengthBits = 5;
constexpr int kDirectionBits = 8;
constexpr int kCtxStatus = 30;
constexpr uint32_t kFullLevel = 31;
constexpr uint8_t kForwardBit = 0x01;
constexpr uint8_t kTurboBit = 0x02;
constexpr uint8_t kScannerBit = 0x80;
constexpr float kForwardThreshold = 0.25f;
constexpr float kForwardOff = 0.4f;

uint32_t EngineTime()
{
    return TheObjectEngine ? static_cast<uint32_t>(TheObjectEngine->engine_time) : 0u;
}

bool Finite(const GVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

void PutVector(EncodeBuffer* b, int ctx, const GVector& v)
{
    b->PutVector3f(ctx, v.x, v.y, v.z);
}

GVector GetVector(EncodeBuffer* b, int ctx)
{
    GVector v = {0.0f, 0.0f, 0.0f};
    b->GetVector3f(&v.x, &v.y, &v.z, ctx);
    return v;
}

// A quantised vector; `sent` becomes what the reader rebuilds.
void PutVectorQ(EncodeBuffer* b, int ctx, int lengthBits, const GVector& v, GVector* sent)
{
    b->PutVectorQ3f(ctx, kEventCtxVelocityDir, lengthBits, kDirectionBits, v.x, v.y, v.z, &sent->x, &sent->y,
                    &sent->z);
}

GVector GetVectorQ(EncodeBuffer* b, int ctx, int lengthBits)
{
    GVector v = {0.0f, 0.0f, 0.0f};
    b->GetVectorQ3f(ctx, kEventCtxVelocityDir, lengthBits, kDirectionBits, &v.x, &v.y, &v.z);
    return v;
}

void PutQuatQ(EncodeBuffer* b, const Quaternion& q, Quaternion* sent)
{
    b->PutUnitQuatQ4f(kEventCtxOrientation, kOrientationBits, q.x, q.y, q.z, q.w, &sent->x, &sent->y, &sent->z,
                      &sent->w);
}

// A quaternion that reads as zeros (a state cut short) keeps identity.
Quaternion GetQuat(EncodeBuffer* b, bool quantised)
{
    Quaternion q = QuatIdentity();
    if (quantised)
        b->GetUnitQuatQ4f(kEventCtxOrientation, kOrientationBits, &q.x, &q.y, &q.z, &q.w);
    else
        b->GetUnitQuat4f(&q.x, &q.y, &q.z, &q.w, kEventCtxOrientation);
    float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return norm > 1e-12f && std::isfinite(norm) ? q : QuatIdentity();
}

float QuatDistanceSq(const Quaternion& a, const Quaternion& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

}  // namespace

// ---------------------------------------------------------------------------
// Status byte

uint8_t StdShip::StatusByte() const
{
    uint8_t status = 0;
    if (m_controls.translate[2] > kForwardThreshold)
        status |= kForwardBit;
    if (m_controls.turbo != 0.0f)
        status |= kTurboBit;
    uint32_t level;
    // A ship without a maximum counts as whole.
    if (m_health.hitPoints == m_maxhitpoints || m_maxhitpoints == 0)
        level = kFullLevel;
    else if (m_health.hitPoints == 0)
        level = 0;
    else
        level = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_health.hitPoints} * 30u / m_maxhitpoints + 1u,
                                                          kFullLevel));
    status = static_cast<uint8_t>(status | (level << 2));
    if (m_scannereffect && m_scannereffect->m_post != -1)
        status |= kScannerBit;
    return status;
}

void StdShip::ApplyStatusByte(uint8_t status, int shield)
{
    m_controls.turbo = (status & kTurboBit) ? 1.0f : 0.0f;
    m_controls.translate[2] = (status & kForwardBit) ? 1.0f : kForwardOff;
    const bool shieldChanged = shield != m_shieldstrength;
    if (shieldChanged) {
        if (shield == 0)
            HideShieldHull();
        else if (shield < m_shieldstrength)
            ShowShieldHull();
        m_shieldstrength = shield;
    }
    uint32_t level = m_invulnerabletimer > 0.0f ? kFullLevel : (status >> 2) & kFullLevel;
    if (level == 0)
        m_health.hitPoints = 0;
    else if (level == kFullLevel)
        m_health.hitPoints = m_maxhitpoints;
    else
        m_health.hitPoints = static_cast<uint32_t>(uint64_t{level} * m_maxhitpoints / 32u);
    if (GetEventBaseClient()) {
        // A ship without hit points reports itself whole.
        int percent = m_maxhitpoints ? static_cast<int>(uint64_t{m_health.hitPoints} * 100u / m_maxhitpoints) : 100;
        if (percent != m_lasthealthpercent || shieldChanged) {
            m_lasthealthpercent = percent;
            ReportHealth();
        }
    }
    if (status & kScannerBit)
        SetScanning(nullptr);
    m_scanning = (status & kScannerBit) ? 1 : 0;
    UpdateDamageEffects();
}

// ---------------------------------------------------------------------------
// Writing

void StdShip::EncodeState(EncodeBuffer* buffer)
{
    MarkStateSent();
    if (!buffer)
        return;
    const bool small = shape.radius < kQuantisedRadius;
    buffer->PutUInt32(EngineTime(), kEventCtxTime);
    PutVector(buffer, kEventCtxPosition, position);
    if (small) {
        PutVectorQ(buffer, kEventCtxVelocity, kVelocityLengthBits, velocity, &m_fromstate.velocity);
        PutQuatQ(buffer, orientation, &m_fromstate.orientation);
        PutVectorQ(buffer, kEventCtxAngVelocity, kAngVelocityLengthBits, angvelocity, &m_fromstate.angvelocity);
    } else {
        PutVector(buffer, kEventCtxVelocity, velocity);
        buffer->PutUnitQuat4f(kEventCtxOrientation, orientation.x, orientation.y, orientation.z, orientation.w);
        PutVector(buffer, kEventCtxAngVelocity, angvelocity);
    }
    buffer->PutUInt8(StatusByte(), kCtxStatus);
    buffer->PutUInt8(static_cast<uint32_t>(m_color) & 0xffu, kEventCtxNumber);
    buffer->PutBool(parent != nullptr);
    if (parent) {
        Quaternion unused;
        buffer->PutUInt16(ObjectKeyId(parent->key), kEventCtxObjectId);
        PutVector(buffer, kEventCtxPosition, attach_offset);
        PutQuatQ(buffer, rel_orientation, &unused);
    }
    uint32_t shieldByte = 0;
    if (m_shieldmaxstrength > 0)
        shieldByte = static_cast<uint32_t>(std::clamp<int64_t>(
            int64_t{m_shieldstrength} * 255 / m_shieldmaxstrength, 0, 255));
    buffer->PutUInt8(shieldByte, kEventCtxNumber);
    buffer->PutUInt8(static_cast<uint32_t>(m_skin) & 0xffu, kEventCtxNumber);
}

float StdShip::AdvancePrediction()
{
    const float dt = StepSeconds();
    m_fromstate.position += m_fromstate.velocity * dt;
    QuatAddAngularVelocity(&m_fromstate.orientation, m_fromstate.angvelocity * dt);
    const float p = LengthSquared(m_fromstate.position - position);
    Quaternion current = orientation;
    if (shape.radius < kQuantisedRadius)
        current = QuantizeUnitQuat(current.x, current.y, current.z, current.w, kOrientationBits);
    const float q = QuatDistanceSq(m_fromstate.orientation, current);
    return dt * (shape.radiusSquared * q + p);
}

// ---------------------------------------------------------------------------
// Reading

void StdShip::DecodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    const bool small = shape.radius < kQuantisedRadius;
    KinematicState record;
    record.time = buffer->GetUInt32(kEventCtxTime);
    record.position = GetVector(buffer, kEventCtxPosition);
    record.velocity = small ? GetVectorQ(buffer, kEventCtxVelocity, kVelocityLengthBits)
                            : GetVector(buffer, kEventCtxVelocity);
    record.orientation = GetQuat(buffer, small);
    record.angvelocity = small ? GetVectorQ(buffer, kEventCtxAngVelocity, kAngVelocityLengthBits)
                               : GetVector(buffer, kEventCtxAngVelocity);
    const uint8_t status = buffer->GetUInt8(kCtxStatus);
    const int color = buffer->GetUInt8(kEventCtxNumber);
    if (!Finite(record.position) || !Finite(record.velocity) || !Finite(record.angvelocity) ||
        !Finite(record.orientation)) {
        LogOrPrintf("ship %u:%u: received state with a value that is not a number, dropped\n", ObjectKeyNode(key),
                    ObjectKeyId(key));
        return;
    }
    if (color != m_color)
        SetColor(color);
    const float age = StateAge(record.time);
    ApplyReceivedKinematics(record);
    SeedPreviousPose();
    DecodeAttachment(buffer);
    int shield = m_shieldmaxstrength;
    if (!buffer->IsEOF()) {
        shield = static_cast<int>(int64_t{buffer->GetUInt8(kEventCtxNumber)} * m_shieldmaxstrength / 255);
        if (!buffer->IsEOF()) {
            int32_t overlay = buffer->GetUInt8(kEventCtxNumber);
            if (overlay != m_skin)
                StdObject::DoCommand(116, &overlay);
        }
    }
    ApplyStatusByte(status, shield);
    RegenerateShield(age);
}

// True when ancestor is object or one of its parents.
static bool IsAbove(const Object* ancestor, const Object* object)
{
    for (; object; object = object->parent)
        if (object == ancestor)
            return true;
    return false;
}

// Field 8: attached to the parent of that object id on the ship's own node,
// or waiting for it; clear: free of any parent.
void StdShip::DecodeAttachment(EncodeBuffer* buffer)
{
    if (!buffer->GetBool()) {
        if (parent)
            parent->RemoveChild(this);
        return;
    }
    const uint16_t id = buffer->GetUInt16(kEventCtxObjectId);
    const GVector offset = GetVector(buffer, kEventCtxPosition);
    const Quaternion rel = GetQuat(buffer, true);
    if (!Finite(offset))
        return;
    const ObjectKey parentKey = MakeObjectKey(id, ObjectKeyNode(key));
    // A ship never hangs below itself: a state naming the ship, or one of the
    // objects attached below it, as its parent is not applied.
    Object* found = TheObjectEngine ? TheObjectEngine->FindObject(parentKey) : nullptr;
    if (parentKey == key || IsAbove(this, found))
        return;
    if (TheObjectEngine && pending_parent != parentKey)
        TheObjectEngine->RemovePendingChild(this);
    pending_parent = parentKey;
    attach_offset = offset;
    rel_orientation = rel;
    if (parent && parent->key != parentKey)
        parent->RemoveChild(this);
    if (found && parent != found)
        found->AddChild(this, offset, rel);
    else if (!found && TheObjectEngine)
        TheObjectEngine->AddPendingChild(this, parentKey);
}

// ---------------------------------------------------------------------------
// Damage

namespace {

constexpr int kLocalEventAttacked = 10;
constexpr float kCollisionDamageScale = 0.0005f;
constexpr uint32_t kSmallCollision = 5;
constexpr uint32_t kAttackerTypeMask = 0x7fffu;

// |trunc(v)| as a counter value: saturates at the counter's range, and a
// value that is not a number counts 0.
uint64_t TruncatedMagnitude(float v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? 0u : UINT32_MAX;
    double magnitude = std::fabs(std::trunc(static_cast<double>(v)));
    return magnitude >= double(UINT32_MAX) ? uint64_t{UINT32_MAX} : static_cast<uint64_t>(magnitude);
}

// One component of a damage vector onto the counter of its direction.
void AddToCounter(ShipHealth* health, float value, ShipHealth::Counter plus, ShipHealth::Counter minus)
{
    uint32_t& counter = health->damage[value > 0.0f ? plus : minus];
    counter = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{counter} + TruncatedMagnitude(value), UINT32_MAX));
}

}  // namespace

void StdShip::OnCollision(Object* other, GVector* impact, GVector* second, GVector* point, GVector* normal)
{
    GVector impactCopy = impact ? *impact : GVector{0.0f, 0.0f, 0.0f};
    GVector secondCopy = second ? *second : GVector{0.0f, 0.0f, 0.0f};
    StdSndObject::OnCollision(other, &impactCopy, &secondCopy, point, normal);
    if (IsLocalObject()) {
        const GVector& v = impact ? *impact : impactCopy;
        DamageRecord record = {other,
                               {v.x * v.x * v.x * kCollisionDamageScale, v.y * v.y * v.y * kCollisionDamageScale,
                                v.z * v.z * v.z * kCollisionDamageScale},
                               1,
                               0.0f,
                               0};
        ApplyDamage(&record);
        return;
    }
    if (m_shieldstrength > 0)
        ShowShieldHull();
    if (parent) {
        GVector zero = {0.0f, 0.0f, 0.0f}, zeroSpin = zero;
        parent->OnCollision(other, &zero, &zeroSpin, point, normal);
    }
}

// Damage or repair of command 10:
//
//   dead / remote / no record / zero vector / invulnerable / no shape --> ignored
//   damage (sign 1): vector *= modifier of its type (0, 1, 2 only)
//   A := |trunc x| + |trunc y| + |trunc z|; A 0, or A <= 5 for type 0 --> ignored
//   damage: teammates spare (friendly fire off) --> ignored; else last
//     attacker, local event 10, own shield, parent's shield, counters
//   repair: Repair(A)
//   hit points, game event 7, state update, death (Generic category at 0 hit
//   points), damage effects
// The damage counters name the
// direction of the damage vector's component that fed them: x > 0 adds to
// x+, x < 0 to x-, and likewise for y and z. Amounts and counter sums are
// taken in 64 bits and saturate at the counters' 32-bit range.
int StdShip::ApplyDamage(DamageRecord* record)
{
    if (!record)
        return 0;
    if (m_dead || !IsLocalObject() || m_invulnerabletimer > 0.0f || shape.kind == kShapeNone)
        return 1;
    GVector v = {record->vector[0], record->vector[1], record->vector[2]};
    if (LengthSquared(v) == 0.0f)
        return 1;
    const bool damage = record->sign == 1;
    // Only the three typed modifiers exist; other types take none.
    if (damage && record->damageType >= 0 && record->damageType < 3)
        v = v * m_damagemodifiers[record->damageType];
    const uint64_t amount =
        std::min<uint64_t>(TruncatedMagnitude(v.x) + TruncatedMagnitude(v.y) + TruncatedMagnitude(v.z), UINT32_MAX);
    if (amount == 0 || (amount <= kSmallCollision && record->damageType == 0))
        return 1;
    if (damage) {
        if (!TakeHit(record->object, static_cast<uint32_t>(amount), &v))
            return 1;
    } else {
        Repair(static_cast<uint32_t>(amount));
    }
    RecomputeHitPoints();
    SendDamageEvent(record->object, v, damage, static_cast<uint32_t>(amount));
    QueueStateUpdate();
    if (category == kCategoryGeneric && m_health.hitPoints == 0)
        Explode();
    UpdateDamageEffects();
    return 1;
}

// The damage branch: teammate rule, last attacker, shields (own, then the
// parent's), then the counters. False when teammates spare the ship.
bool StdShip::TakeHit(Object* source, uint32_t amount, GVector* v)
{
    const uint16_t node = ObjectKeyNode(key);
    if (source && GetClientLayerVariables().sFriendlyFire == 0 &&
        GetClientCallouts().isTeammate(ObjectKeyNode(source->key), node))
        return false;
    m_lastattackernode = source && source->collision_class != kKindFixed ? ObjectKeyNode(source->key) : node;
    m_lastattackertype = source ? static_cast<uint16_t>(source->type & kAttackerTypeMask) : 0;
    if (EventBaseClient* sender = GetEventBaseClient()) {
        uint32_t words[4] = {m_lastattackernode, source ? ObjectKeyId(source->key) : 0u, 1u, 0u};
        // The local event handler reads the record the pointer carries.
        sender->LocalGameEvent(kLocalEventAttacked, reinterpret_cast<EncodeBuffer*>(words));
    }
    AbsorbWithShields(amount, v);
    AddToCounter(&m_health, v->x, ShipHealth::kXPlus, ShipHealth::kXMinus);
    AddToCounter(&m_health, v->y, ShipHealth::kYPlus, ShipHealth::kYMinus);
    AddToCounter(&m_health, v->z, ShipHealth::kZPlus, ShipHealth::kZMinus);
    return true;
}

void StdShip::AbsorbWithShields(uint32_t amount, GVector* v)
{
    const int64_t strength = m_shieldstrength;
    if (strength >= 1) {
        const int64_t left = strength - int64_t{amount};
        if (left >= 1) {
            m_shieldstrength = static_cast<int>(left);
            ShowShieldHull();
            *v = {0.0f, 0.0f, 0.0f};
        } else {
            m_shieldstrength = 0;
            *v = *v * static_cast<float>(static_cast<double>(int64_t{amount} - strength) / amount);
            HideShieldHull();
        }
    }
    int32_t parentShield = 0;
    if (parent && parent->Do(95, &parentShield) == 1 && parentShield >= 1) {
        int32_t rest = static_cast<int32_t>(std::max<int64_t>(int64_t{parentShield} - amount, 0));
        parent->Do(94, &rest);
        *v = {0.0f, 0.0f, 0.0f};
    }
}

// Game event 7 (drawn in stdship.h) to the server.
void StdShip::SendDamageEvent(Object* source, const GVector& v, bool damage, uint32_t amount)
{
    if (!GetEventBaseClient())
        return;
    int32_t ownerChar = 0;
    if (!source || !source->Do(108, &ownerChar))
        ownerChar = 0;
    GameEvent event(kGameEventShipDamage);
    EncodeBuffer* b = event.Buffer();
    b->PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kVelocityLengthBits, kDirectionBits, v.x, v.y, v.z);
    b->PutBool(damage ? 1 : 0);
    b->PutUInt16(m_lastattackernode, kEventCtxNode);
    b->PutUInt16(m_lastattackertype, kEventCtxTypeId);
    b->PutUInt32(amount, kEventCtxNumber);
    b->PutUInt16(ObjectKeyId(key), kEventCtxObjectId);
    b->PutUInt32(static_cast<uint32_t>(ownerChar), kEventCtxNumber);
    event.Send(kEventTargetServer, ObjectKeyNode(key));
}

void StdShip::Repair(uint32_t amount)
{
    static const ShipHealth::Counter kOrder[] = {ShipHealth::kZPlus,  ShipHealth::kYPlus,  ShipHealth::kZMinus,
                                                 ShipHealth::kXPlus,  ShipHealth::kXMinus, ShipHealth::kYMinus};
    for (ShipHealth::Counter counter : kOrder) {
        uint32_t taken = std::min(amount, m_health.damage[counter]);
        m_health.damage[counter] -= taken;
        amount -= taken;
    }
}
