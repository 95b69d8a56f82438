// StdMine (drawn in stdmine.h): braking, tracking, detonation, the trigger
// rule and the state.
//
// State: the WGAFObject state, then the owner character (PutUInt32 [0])
// only when it is not 0; a reader takes it only while bits remain.
#include "quorvath2/oeobjects/stdmine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"

using namespace weaponparts;

namespace {

// The constructor reads with the two globals, which SetMineInfo changes; ReadParameters always
// uses the fixed values instead.
constexpr float kFixedFactor = 1.5f;
constexpr float kFixedMinimum = 50.0f;
float gRadiusFactor = kFixedFactor;
float gMinimumRadius = kFixedMinimum;

}  // namespace

// Affects only mines constructed afterwards; existing mines keep their radius.
void SetMineInfo(float factor, float minimum)
{
    gRadiusFactor = factor;
    gMinimumRadius = minimum;
}

// ---------------------------------------------------------------------------
// Construction

StdMine::StdMine(const ParameterTable& params)
    : StdWeapon(params),
      m_bestdistance(0.0f),
      m_previousbest(0.0f),
      m_proximity(0.0f),
      m_launchvelocity{0.0f, 0.0f, 0.0f},
      m_stoptimer(0.0f),
      m_stoptime(1.0f),
      m_arming(1.0f),
      m_ownerchar(0),
      m_ownergroup(0),
      m_ownernode(0),
      m_explosionid(0),
      m_hidden(0)
{
    ReadMineParameters(params, gRadiusFactor, gMinimumRadius);
    // Both distances start at the squared trigger distance, so a ship must come closer than that
    // to become a candidate.
    m_bestdistance = m_previousbest = m_proximity;
    proximity = 1;
}

// Launch velocity and stop timer wait for SetState; the owner fields start at zero, so the copy
// has no owner to release.
StdMine::StdMine(const StdMine& other)
    : StdWeapon(other),
      m_bestdistance(other.m_bestdistance),
      m_previousbest(other.m_previousbest),
      m_proximity(other.m_proximity),
      m_launchvelocity{0.0f, 0.0f, 0.0f},
      m_stoptimer(0.0f),
      m_stoptime(other.m_stoptime),
      m_arming(other.m_arming),
      m_ownerchar(0),
      m_ownergroup(0),
      m_ownernode(0),
      m_explosionid(0),
      m_hidden(other.m_hidden)
{
    proximity = other.proximity;
}

StdMine::~StdMine()
{
    m_candidate.Clear();
    m_previouscandidate.Clear();
    // Deactivate zeroes m_ownerchar after releasing the owner, so a nonzero value here means that
    // release never happened.
    if (m_ownerchar)
        printf("StdMine decor - m_owner_charid:%d - should have been cleaned up\n", m_ownerchar);
}

Object* StdMine::Clone()
{
    return new StdMine(*this);
}

void StdMine::ReadParameters(const ParameterTable& params)
{
    StdWeapon::ReadParameters(params);
    // The octree entry is moved because the radius may have changed.
    ReadMineParameters(params, kFixedFactor, kFixedMinimum);
    if (TheObjectEngine && octree_entry.IsFiled())
        TheObjectEngine->octree.Move(&octree_entry);
}

void StdMine::ReadMineParameters(const ParameterTable& params, float factor, float minimum)
{
    // Example with factor 1.5 and minimum 50: "proximity" 40 gives radius 60 and m_proximity 1600;
    // 20 gives radius 30, raised to 50, and 400. A missing or zero value keeps the current radius,
    // at least the minimum, and leaves m_proximity 0, which no squared distance undercuts, so the
    // mine never tracks.
    const char* text = ParamText(params, "proximity");
    const float v = text ? static_cast<float>(atof(text)) : 0.0f;
    m_proximity = 0.0f;
    if (v != 0.0f) {
        shape.radius = factor * v;
        m_proximity = v * v;
    }
    if (shape.radius < minimum)
        shape.radius = minimum;
    shape.radiusSquared = shape.radius * shape.radius;
    m_stoptime = ParamFloat(params, "TimeToStop", 1.0f);
    m_arming = ParamFloat(params, "setuptime", 1.0f);
}

void StdMine::SetState(const _object* state)
{
    WGAFObject::SetState(state);
    m_candidate.Clear();
    m_previouscandidate.Clear();
    m_stoptimer = m_stoptime;
    m_launchvelocity = velocity;
}

// ---------------------------------------------------------------------------
// Trigger rule, tracking and detonation

bool StdMine::MayTrigger(Object* other) const
{
    // Only ships count. An ownerless mine spares the local node and group, and teammates while
    // friendly fire is off; an owned one spares the owner's node and group, the owner's teammates
    // while friendly fire is off, and local nodes friendly to mines.
    const uint16_t node = ObjectKeyNode(other->key);
    const bool friendlyFire = GetClientLayerVariables().sFriendlyFire != 0;
    if (other->category != kCategoryShip)
        return false;
    if (!m_ownerchar) {
        if (IsLocalNode(node) || GetClientCallouts().isInMyGroup(node))
            return false;
        return friendlyFire || !GetClientCallouts().isTeammate(node, ObjectKeyNode(key));
    }
    if (m_ownernode && node == m_ownernode)
        return false;
    if (m_ownergroup && GroupIdOf(node) == m_ownergroup)
        return false;
    if (!friendlyFire && IsNodeTeammateOfCharId(node, static_cast<uint32_t>(m_ownerchar)))
        return false;
    if (IsLocalNode(node) && IsNodeFriendlyToMines(node, static_cast<uint32_t>(m_ownerchar)))
        return false;
    return true;
}

void StdMine::OnProximity(Object* other, float distanceSq)
{
    if (!other)
        return;
    // Any object inside the radius unhides the mine, even on a remote copy or before arming.
    if (distanceSq < shape.radiusSquared)
        m_hidden = 0;
    if (!IsLocalObject() || m_arming > 0.0f)
        return;
    if (MayTrigger(other)) {
        // Keeps the closest allowed ship inside the trigger distance this pass; a candidate that
        // is no longer allowed is dropped.
        if (distanceSq < m_bestdistance) {
            m_bestdistance = distanceSq;
            m_candidate.Set(other);
        }
    } else if (m_candidate.Is(other)) {
        m_candidate.Clear();
    }
}

void StdMine::TargetTracked(Object*, float) {}

void StdMine::Kill()
{
    m_candidate.Clear();
    // Die returns the explosion's id, which Deactivate uses to find that explosion and hand it the
    // owner.
    m_explosionid = static_cast<uint16_t>(Die(static_cast<uint32_t>(m_ownerchar)));
}

void StdMine::Detonate()
{
    Kill();
}

void StdMine::StepLocal()
{
    StdWeapon::StepLocal();
    const float dt = StepSeconds();
    if (m_stoptimer > 0.0f) {
        // Linear braking: with m_stoptime 1 s and 0.25 s steps the velocity is 0.75, 0.5, 0.25,
        // then 0 of the launch velocity; a non-positive m_stoptime stops the mine at once.
        m_stoptimer = std::max(0.0f, m_stoptimer - dt);
        velocity = m_stoptime > 0.0f ? m_launchvelocity * (m_stoptimer / m_stoptime) : GVector{0.0f, 0.0f, 0.0f};
    } else {
        velocity = {0.0f, 0.0f, 0.0f};
        angvelocity = {0.0f, 0.0f, 0.0f};
    }
    if (m_candidate && !m_candidate->IsValid())
        m_candidate.Clear();
    // A changed candidate is only reported; detonation needs the same candidate in two steps with
    // a grown best distance, e.g. squared distances 900, 400, 500 detonate on the third step. With
    // no candidate in either step both values equal m_proximity, so nothing happens.
    if (m_candidate.Get() != m_previouscandidate.Get()) {
        m_previouscandidate.Clear();
        TargetTracked(m_candidate.Get(), m_bestdistance);
    } else if (m_bestdistance > m_previousbest) {
        Detonate();
        // A best distance still at its reset value means the candidate was not seen inside the
        // trigger distance this step.
        if (m_bestdistance == m_proximity && m_candidate) {
            m_candidate.Clear();
            TargetTracked(nullptr, 0.0f);
        }
    }
    // The reset below makes the next proximity pass rebuild the best distance from scratch.
    m_previouscandidate.Set(m_candidate.Get());
    m_previousbest = m_bestdistance;
    m_bestdistance = m_proximity;
    if (m_arming > 0.0f)
        m_arming -= dt;
}

void StdMine::StepRemote()
{
    StdWeapon::StepRemote();
    if (m_candidate && !m_candidate->IsValid())
        m_candidate.Clear();
}

void StdMine::OnCollision(Object* other, GVector* impact, GVector* second, GVector* point, GVector* normal)
{
    velocity = {0.0f, 0.0f, 0.0f};
    angvelocity = {0.0f, 0.0f, 0.0f};
    if (!other || !IsLocalObject())
        return;
    // An owned mine follows the trigger rule; an ownerless one spares only remote objects in the
    // local group or, while friendly fire is off, teammates, and unlike MayTrigger it is set off
    // by non-ships too.
    if (m_ownerchar) {
        if (!MayTrigger(other))
            return;
    } else if (!IsLocalNode(ObjectKeyNode(other->key))) {
        const uint16_t node = ObjectKeyNode(other->key);
        bool spared = (GetClientLayerVariables().sFriendlyFire == 0 &&
                       GetClientCallouts().isTeammate(node, ObjectKeyNode(key))) ||
                      GetClientCallouts().isInMyGroup(node);
        if (spared)
            return;
    }
    Kill();
    StdWeapon::OnCollision(other, impact, second, point, normal);
}

bool StdMine::AcceptCollision(Object* other)
{
    // A remote copy ignores ships, leaving those contacts to the owner's copy.
    return IsLocalObject() || other->collision_class != kKindShip;
}

void StdMine::Deactivate()
{
    m_candidate.Clear();
    m_previouscandidate.Clear();
    if (m_ownerchar) {
        // The explosion sits on the mine's node under m_explosionid; it gets the owner (107) and
        // the mine key (113) before the owner is released.
        Object* explosion =
            TheObjectEngine ? TheObjectEngine->FindObject(MakeObjectKey(m_explosionid, ObjectKeyNode(key))) : nullptr;
        if (explosion) {
            int32_t owner = m_ownerchar;
            uint32_t mineKey = key;
            explosion->Do(107, &owner);
            explosion->Do(113, &mineKey);
        }
        OnMineOwnerReleased(static_cast<uint32_t>(m_ownerchar), ObjectKeyId(key));
        m_ownerchar = 0;
    }
    StdWeapon::Deactivate();
}

long StdMine::DoCommand(int command, void* arg)
{
    int32_t* value = static_cast<int32_t*>(arg);
    switch (command) {
    case 10: {
        const DamageRecord* record = static_cast<const DamageRecord*>(arg);
        Object* source = record ? record->object : nullptr;
        // Damage from the local node always kills the mine; from elsewhere only explosions and
        // missiles do.
        if (source && IsLocalNode(ObjectKeyNode(source->key))) {
            Kill();
        } else if (source && (source->collision_class == kKindExplosion || source->collision_class == kKindMissile)) {
            printf("StdMine::Do damager is non-local explosion (or weapon) - dying\n");
            Kill();
        }
        return 1;
    }
    case 107: return value ? (m_ownerchar = *value, 1) : 0;
    case 108: return value ? (*value = m_ownerchar, 1) : 0;
    case 109: return value ? (m_ownergroup = *value, 1) : 0;
    case 110: return value ? (*value = m_ownergroup, 1) : 0;
    // The node is read as 16 bits; a null argument answers 0 for each of these commands.
    case 111: return arg ? (m_ownernode = *static_cast<uint16_t*>(arg), 1) : 0;
    case 112: return value ? (*value = m_ownernode, 1) : 0;
    case 119: return value ? (*value = m_hidden, 1) : 0;
    case 120: return value ? (m_hidden = *value, 1) : 0;
    default: return StdWeapon::DoCommand(command, arg);
    }
}

// ---------------------------------------------------------------------------
// Network state

void StdMine::EncodeState(EncodeBuffer* buffer)
{
    StdWeapon::EncodeState(buffer);
    if (buffer && m_ownerchar)
        buffer->PutUInt32(static_cast<uint32_t>(m_ownerchar), kEventCtxNumber);
}

void StdMine::DecodeState(EncodeBuffer* buffer)
{
    StdWeapon::DecodeState(buffer);
    if (!buffer)
        return;
    // Group and node are not part of the state, so every decode clears them.
    m_ownerchar = buffer->IsEOF() ? 0 : static_cast<int32_t>(buffer->GetUInt32(kEventCtxNumber));
    m_ownergroup = 0;
    m_ownernode = 0;
}
