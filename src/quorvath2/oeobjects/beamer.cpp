// Beamer (drawn in beamer.h): the length cut, the collision segment, the
// fading line and the one handled contact.
//
// State (EncodeBuffer fields, Huffman context in brackets):
//
//   1  the WGAFObject state, read here field by field so that nothing is
//      applied before the length has been checked
//   2  length                 PutFloat32 [20, 21]
//
// Collision segment (line shape only): the one-box line tree lies ahead of
// the position, box half-length = length about (0, 0, length / 2), the
// face from (0, 0, length) to the origin, radius = length.
#include "quorvath2/oeobjects/beamer.h"

#include <cmath>
#include <cstdlib>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addonbeams.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/beamline.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"

using namespace weaponparts;

namespace {

constexpr const char* kDefaultExplosion = "LaserSparks";
constexpr float kLineWidth = 1.0f;
constexpr float kPickTolerance = 0.01f;
constexpr float kCutMargin = 2.0f;
constexpr int kLengthContext = 20;

// A number at the start of the text, or nothing.
bool ParseLength(const char* text, float* out)
{
    if (!text)
        return false;
    char* end = nullptr;
    const float value = strtof(text, &end);
    if (end == text)
        return false;
    *out = value;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Beamer::Beamer(const ParameterTable& params)
    : StdWeapon(params),
      m_line(nullptr),
      m_material(nullptr),
      m_initialtimeout(0.0f),
      m_hitpoint{0.0f, 0.0f, 0.0f},
      m_hitnormal{0.0f, 0.0f, 0.0f},
      m_nearest(-1.0f),
      m_length(kDefaultLength)
{
    m_smoothingenabled = false;
    ReadBeamParameters(params, false);
}

Beamer::Beamer(const Beamer& other)
    : StdWeapon(other),
      m_line(nullptr),
      m_material(nullptr),
      m_texturename(other.m_texturename),
      m_initialtimeout(0.0f),
      m_hitpoint{0.0f, 0.0f, 0.0f},
      m_hitnormal{0.0f, 0.0f, 0.0f},
      m_nearest(-1.0f),
      m_length(other.m_length)
{
    mass = 0.0f;
    inv_mass = 0.0f;
}

Beamer::~Beamer()
{
    DeleteLine();
}

Object* Beamer::Clone()
{
    return new Beamer(*this);
}

void Beamer::ReadParameters(const ParameterTable& params)
{
    StdWeapon::ReadParameters(params);
    ReadBeamParameters(params, true);
    beamline::SwapTexture(m_material, m_texturename);
}

void Beamer::ReadBeamParameters(const ParameterTable& params, bool keepLength)
{
    float length = kDefaultLength;
    if (ParseLength(ParamText(params, "Length"), &length) || !keepLength)
        m_length = length;
    const char* explosion = ParamText(params, "Explosion");
    m_explosiontype = gObjectManager ? static_cast<int>(gObjectManager->GetTypeID(explosion ? explosion
                                                                                             : kDefaultExplosion))
                                     : kNoExplosion;
    const char* texture = ParamText(params, "BeamTexture");
    m_texturename = texture ? texture : "";
}

// ---------------------------------------------------------------------------
// Length cut and collision segment

void Beamer::SetState(const _object* state)
{
    WGAFObject::SetState(state);
    if (!IsLocalObject())
        return;
    float distanceSq = 0.0f;
    const GVector end = position + Heading(this) * m_length;
    if (PickObjectOnSegment(nullptr, position, end, &distanceSq, kPickTolerance))
        m_length = std::sqrt(distanceSq) + kCutMargin;
}

void Beamer::SizeCollisionSegment()
{
    if (shape.kind != kShapeLine || !m_linetree)
        return;
    OBBNode& node = m_linetree->nodes[0];
    node.halfExtents[2] = m_length;
    node.centre = {0.0f, 0.0f, 0.5f * m_length};
    node.volumeProxy = node.halfExtents[0] * node.halfExtents[1] * m_length;
    m_linetree->verts[0] = {0.0f, 0.0f, m_length};
    m_linetree->verts[1] = {0.0f, 0.0f, 0.0f};
    m_linetree->radius = shape.radius = m_length;
    m_linetree->radiusSquared = shape.radiusSquared = m_length * m_length;
    // The octree sizes an entry by the radius.
    if (TheObjectEngine && octree_entry.IsFiled())
        TheObjectEngine->octree.Move(&octree_entry);
}

// ---------------------------------------------------------------------------
// Activation and the line

void Beamer::Activate()
{
    shape.radius = m_length;
    shape.radiusSquared = m_length * m_length;
    if (m_linetree) {
        m_linetree->radius = m_length;
        m_linetree->radiusSquared = m_length * m_length;
    }
    StdWeapon::Activate();
    const GVector end = position + Heading(this) * m_length;
    beamline::Make(m_line, m_material, m_texturename, position, end, kLineWidth);
    m_initialtimeout = m_timeout;
    prev_position = position;
    SizeCollisionSegment();
}

void Beamer::DeleteLine()
{
    beamline::Delete(m_line, m_material);
}

void Beamer::Deactivate()
{
    StdWeapon::Deactivate();
    DeleteLine();
}

// ---------------------------------------------------------------------------
// Steps and the contact

void Beamer::StepLocal()
{
    StdWeapon::StepLocal();
    BeamStep();
}

void Beamer::StepRemote()
{
    StdWeapon::StepRemote();
    BeamStep();
}

void Beamer::BeamStep()
{
    SizeCollisionSegment();
    if (m_material)
        m_material->diffuse[3] = m_timeout > 0.0f && m_initialtimeout > 0.0f ? m_timeout / m_initialtimeout : 0.0f;
    if (m_hitobject)
        HandleHit();
}

void Beamer::HandleHit()
{
    shape.kind = kShapeNone;
    const GVector facing = IsLocalObject() ? m_hitnormal * -1.0f : m_hitnormal;
    CreateImpactExplosion(this, static_cast<uint32_t>(m_explosiontype), m_hitpoint, facing);
    // A hit never shortens the beam's life: the line finishes fading.
    const float timeout = m_timeout;
    GVector impact = m_hitnormal;
    GVector second = m_hitnormal;
    GVector point = m_hitpoint;
    GVector normal = m_hitnormal;
    StdWeapon::OnCollision(m_hitobject.Get(), &impact, &second, &point, &normal);
    m_timeout = timeout;
    m_hitobject.Clear();
}

void Beamer::OnCollision(Object* other, GVector*, GVector*, GVector* point, GVector* normal)
{
    if (!other || !point || !IsLocalObject() || ObjectKeyNode(other->key) == ObjectKeyNode(key))
        return;
    const float d = LengthSquared(*point - position);
    if (m_nearest != -1.0f && m_nearest < d)
        return;
    m_nearest = d;
    m_hitpoint = *point;
    m_hitnormal = normal ? *normal : GVector{0.0f, 0.0f, 0.0f};
    m_hitobject.Set(other);
}

// ---------------------------------------------------------------------------
// Network state

void Beamer::EncodeState(EncodeBuffer* buffer)
{
    StdWeapon::EncodeState(buffer);
    if (buffer)
        buffer->PutFloat32(m_length, kLengthContext);
}

// The whole state is read before any of it is applied: a length that is
// not a number or below 0 would size the octree entry and the line from
// garbage, and a motion that is not a number would place the beam nowhere,
// so either drops the state and the beam keeps its pose and length.
void Beamer::DecodeState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    KinematicState record;
    if (!ReadKinematics(buffer, &record))
        return;
    const float length = buffer->GetFloat32(kLengthContext);
    if (!std::isfinite(length) || length < 0.0f) {
        LogOrPrintf("beam %u:%u: received length that is not a usable number, state dropped\n", ObjectKeyNode(key),
                    ObjectKeyId(key));
        return;
    }
    ApplyReceivedKinematics(record);
    SeedPreviousPose();
    m_length = length;
}

// The replicated object's fields, in its order; false (logged) when one is
// not a finite number. A state cut short reads a zero rotation, which keeps
// the identity.
bool Beamer::ReadKinematics(EncodeBuffer* buffer, KinematicState* record)
{
    record->time = buffer->GetUInt32(kEventCtxTime);
    buffer->GetVector3f(&record->position.x, &record->position.y, &record->position.z, kEventCtxPosition);
    buffer->GetVector3f(&record->velocity.x, &record->velocity.y, &record->velocity.z, kEventCtxVelocity);
    Quaternion q = QuatIdentity();
    buffer->GetUnitQuat4f(&q.x, &q.y, &q.z, &q.w, kEventCtxOrientation);
    const float norm = QuatDot(q, q);
    record->orientation = norm > 1e-12f && std::isfinite(norm) ? q : QuatIdentity();
    buffer->GetVector3f(&record->angvelocity.x, &record->angvelocity.y, &record->angvelocity.z,
                        kEventCtxAngVelocity);
    if (Finite(record->position) && Finite(record->velocity) && Finite(record->angvelocity))
        return true;
    LogOrPrintf("beam %u:%u: received state with a value that is not a number, dropped\n", ObjectKeyNode(key),
                ObjectKeyId(key));
    return false;
}
