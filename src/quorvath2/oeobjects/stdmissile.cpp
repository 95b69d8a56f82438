// StdMissile (drawn in stdmissile.h): trail, impact, launcher filter and
// the network state.
//
// State (EncodeBuffer fields, Huffman context in brackets):
//
//   1  engine time at encoding (ms)   PutUInt32 [16]
//   2  position                       PutVector3f [22]
//   3  velocity                       PutVectorQ3f 16 length / 8 direction bits [24, dir 18]
//   4  launcher node, torpedoes only  PutUInt16 [7]
//
// No orientation and no spin travel: both ends face along the velocity.
// The writer keeps the quantised velocity, so both ends go on alike.
#include "quorvath2/oeobjects/stdmissile.h"

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/weaponparts.h"

using namespace weaponparts;

namespace {

constexpr const char* kDefaultExplosion = "LaserSparks";
constexpr int kVelocityLengthBits = 16;
constexpr int kDirectionBits = 8;
constexpr uint16_t kPrimaryTypeBit = 0x8000;
// Squared length under which the impact offset counts as zero, that is within 0.001 of the other
// object's centre.
constexpr float kTinySq = 1e-6f;

}  // namespace

uint32_t LauncherNodeOf(Object* launcher)
{
    if (!launcher)
        return 0;
    uint32_t node = 0;
    if (!launcher->Do(47, &node) || node == 0)
        node = ObjectKeyNode(launcher->key);
    return node;
}

// ---------------------------------------------------------------------------
// Construction

StdMissile::StdMissile(const ParameterTable& params)
    : StdWeapon(params), m_launchernode(0), m_networkexplosion(0), m_effect(nullptr)
{
    m_smoothingenabled = false;
    m_fixedanimstart = 1;
    m_networkexplosion = ParamIsTrue(params, "IsNetworkExplosion") ? 1 : 0;
    ReadMissileParameters(params);
}

StdMissile::StdMissile(const StdMissile& other)
    : StdWeapon(other),
      m_launchernode(other.m_launchernode),
      m_networkexplosion(other.m_networkexplosion),
      m_effectname(other.m_effectname),
      m_effect(nullptr)
{
}

StdMissile::~StdMissile()
{
    DeleteEffect();
}

Object* StdMissile::Clone()
{
    return new StdMissile(*this);
}

bool StdMissile::IsTorpedo() const
{
    return collision_class == kKindTorpedo;
}

void StdMissile::ReadParameters(const ParameterTable& params)
{
    // The trail goes first: the base re-reading replaces the scene object
    // and with it every child it still has.
    DeleteEffect();
    StdWeapon::ReadParameters(params);
    ReadMissileParameters(params);
    if (m_effectname.empty())
        return;
    // When AttachEffect had to create the scene object, it is shown here if the missile is already
    // valid.
    const bool hadScene = m_meshobject != nullptr;
    AttachEffect();
    if (!hadScene && m_meshobject && IsValid())
        ShowMesh();
}

void StdMissile::ReadMissileParameters(const ParameterTable& params)
{
    const char* effect = ParamText(params, "EffectName");
    m_effectname = effect ? effect : "";
    const char* explosion = ParamText(params, "Explosion");
    // Without an object manager the missile has no explosion; otherwise the named definition, or
    // the default, is resolved through it.
    m_explosiontype = gObjectManager ? static_cast<int>(gObjectManager->GetTypeID(explosion ? explosion
                                                                                             : kDefaultExplosion))
                                     : kNoExplosion;
}

// ---------------------------------------------------------------------------
// Trail

void StdMissile::SetState(const _object* state)
{
    WGAFObject::SetState(state);
    // A second state keeps one trail.
    DeleteEffect();
    AttachEffect();
}

void StdMissile::AttachEffect()
{
    // Nothing is attached without a name or when the hook makes no effect. The effect sits at the
    // scene object's origin facing backwards at full intensity, and a scene object is created when
    // there is none.
    if (m_effectname.empty())
        return;
    const StdObjectHooks& hooks = GetStdObjectHooks();
    m_effect = hooks.createEffect(m_effectname.c_str(), 1.0f, 0.0f);
    if (!m_effect)
        return;
    m_effect->m_position = {0.0f, 0.0f, 0.0f};
    m_effect->m_orientation = kBackwards;
    hooks.setEffectIntensity(m_effect, 1.0f);
    if (!m_meshobject)
        m_meshobject = new NQMeshObject();
    m_meshobject->AddChild(m_effect);
}

void StdMissile::DeleteEffect()
{
    if (!m_effect)
        return;
    // Detached first so the scene object keeps no pointer to the deleted effect.
    Detach(m_effect);
    delete m_effect;
    m_effect = nullptr;
}

// ---------------------------------------------------------------------------
// Launcher and hits

void StdMissile::SetLauncher(Object* launcher)
{
    m_launchernode = 0;
    m_launchernode = LauncherNodeOf(launcher);
}

long StdMissile::DoCommand(int command, void* arg)
{
    switch (command) {
    case 26:
        SetLauncher(static_cast<Object*>(arg));
        return 1;
    case 27:
        if (arg)
            *static_cast<int32_t*>(arg) = static_cast<int32_t>(m_launchernode);
        // A null argument answers 0.
        return arg != nullptr;
    default:
        return StdWeapon::DoCommand(command, arg);
    }
}

bool StdMissile::AcceptCollision(Object* other)
{
    const uint16_t otherNode = ObjectKeyNode(other->key);
    const bool ship = other->collision_class == kKindShip;
    // Example, launcher node 5: a ship of node 5 is ignored, but a non-ship object of node 5 still
    // collides.
    if (m_launchernode != 0)
        return !(ship && otherNode == m_launchernode);
    if (otherNode == ObjectKeyNode(key))
        return !((other->type & kPrimaryTypeBit) || ship);
    return true;
}

void StdMissile::OnCollision(Object* other, GVector*, GVector* second, GVector* point, GVector* normal)
{
    m_timeout = m_deathtimeout;
    // The contact falls back to the missile's position. The impact vector passed to the base is
    // replaced by the unit direction from the other object's centre to the contact, or zero
    // without another object or when the contact lies within 0.001 of that centre.
    const GVector contact = point ? *point : position;
    const GVector away = other ? contact - other->position : GVector{0.0f, 0.0f, 0.0f};
    GVector replaced = LengthSquared(away) < kTinySq ? GVector{0.0f, 0.0f, 0.0f} : NormalizeOrZero(away);
    DeleteEffect();
    if (m_explosiontype != kNoExplosion) {
        // A network explosion is only announced through SendDestroyed; otherwise the explosion is
        // made here, with the normal negated on the owner's copy and passed unchanged on a remote
        // one.
        if (m_networkexplosion) {
            SendDestroyed(0);
        } else {
            const GVector n = normal ? *normal : GVector{0.0f, 0.0f, 0.0f};
            CreateImpactExplosion(this, static_cast<uint32_t>(m_explosiontype), contact,
                                  IsLocalObject() ? n * -1.0f : n);
        }
    }
    StdWeapon::OnCollision(other, &replaced, second, point, normal);
}

// ---------------------------------------------------------------------------
// Network state

void StdMissile::MarkSent(uint32_t timeMs)
{
    m_fromstate.time = timeMs;
    m_fromstate.velocity = velocity;
    m_fromstate.angvelocity = {0.0f, 0.0f, 0.0f};
    if (parent) {
        // An attached missile records its offset and orientation relative to the parent, not world
        // values.
        m_fromstate.position = attach_offset;
        m_fromstate.orientation = rel_orientation;
    } else {
        m_fromstate.position = position;
        m_fromstate.orientation = FacingAlong(velocity);
    }
}

void StdMissile::EncodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    const uint32_t now = EngineTime();
    buffer->PutUInt32(now, kEventCtxTime);
    buffer->PutVector3f(kEventCtxPosition, position.x, position.y, position.z);
    // The velocity is overwritten with its quantised value before MarkSent runs, so the recorded
    // copy matches what receivers decode.
    buffer->PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kVelocityLengthBits, kDirectionBits, velocity.x,
                         velocity.y, velocity.z, &velocity.x, &velocity.y, &velocity.z);
    if (IsTorpedo())
        buffer->PutUInt16(m_launchernode & 0xffffu, kEventCtxNode);
    MarkSent(now);
}

void StdMissile::DecodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    KinematicState record;
    record.time = buffer->GetUInt32(kEventCtxTime);
    buffer->GetVector3f(&record.position.x, &record.position.y, &record.position.z, kEventCtxPosition);
    buffer->GetVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, kVelocityLengthBits, kDirectionBits,
                         &record.velocity.x, &record.velocity.y, &record.velocity.z);
    // Both ends must agree on IsTorpedo, since only torpedo states carry the node. Because it is
    // read before the check, the record is fully consumed even when dropped, and a dropped record
    // keeps the old launcher node.
    const uint32_t launcher = IsTorpedo() ? buffer->GetUInt16(kEventCtxNode) : m_launchernode;
    if (!Finite(record.position) || !Finite(record.velocity)) {
        LogOrPrintf("missile %u:%u: received state with a value that is not a number, dropped\n",
                    ObjectKeyNode(key), ObjectKeyId(key));
        return;
    }
    m_launchernode = launcher;
    record.angvelocity = {0.0f, 0.0f, 0.0f};
    record.orientation = FacingAlong(record.velocity);
    // The record is advanced by its age since the sender's stamp, then restamped with the local
    // engine time; the cached matrix and inertia are marked stale for the new state.
    record.Extrapolate(StateAge(record.time));
    matrix_valid = 0;
    inertia_valid = 0;
    record.time = EngineTime();
    ApplyReceivedState(record);
}
