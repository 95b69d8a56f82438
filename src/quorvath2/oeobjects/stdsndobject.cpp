// StdSndObject: begin, loop, end and collision sounds of a world object.
//
//   construction / clone: no loop sound, cool-down 0
//   Activate:   begin sound (state at most 399 ms old), loop sound started
//   each step:  loop sound follows the pose at the start of the step;
//               cool-down -= engine step
//   collision:  sound at the contact point when the cool-down is <= 0, then
//               cool-down := 0.5 s
//   Deactivate: loop sound stopped and released, end sound played
//   redefinition: names re-read; a running loop sound is replaced
//
// A one-shot sound is started and its creator's reference dropped at once;
// the sound system keeps it while it plays.
#include "quorvath2/oeobjects/stdsndobject.h"

#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/objectsounds.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

constexpr int kOneShotKind = 0;
constexpr int kLoopKind = 1;

int32_t EngineTime()
{
    return TheObjectEngine ? TheObjectEngine->engine_time : 0;
}

bool NonZero(const GVector& v)
{
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

// Pose and motion of a sound; the motion flags follow the values.
void PlaceSound(NQ3DObject* sound, const GVector& position, const Quaternion& orientation,
                const GVector& velocity, const GVector& angvelocity)
{
    sound->m_position = position;
    sound->m_orientation = orientation;
    sound->m_velocity = velocity;
    sound->m_angvelocity = angvelocity;
    sound->m_flags &= ~(NQ3D_MOVES | NQ3D_SPINS);
    if (NonZero(velocity))
        sound->m_flags |= NQ3D_MOVES;
    if (NonZero(angvelocity))
        sound->m_flags |= NQ3D_SPINS;
    sound->m_lastupdatetime = EngineTime();
}

void Assign(std::string& name, const char* text)
{
    name = text ? text : "";
}

}  // namespace

StdSndObject::StdSndObject(const ParameterTable& params)
    : m_loopsound(nullptr), m_collisioncooldown(0.0f)
{
    ReadSoundNames(params);
}

StdSndObject::StdSndObject(const StdSndObject& other)
    : OEObject(other),
      m_loopsound(nullptr),
      m_soundbegin(other.m_soundbegin),
      m_soundend(other.m_soundend),
      m_soundloop(other.m_soundloop),
      m_soundcollision(other.m_soundcollision),
      m_collisioncooldown(0.0f)
{
}

StdSndObject::~StdSndObject()
{
    StopLoopSound();
}

Object* StdSndObject::Clone()
{
    return new StdSndObject(*this);
}

void StdSndObject::ReadSoundNames(const ParameterTable& params)
{
    Assign(m_soundbegin, ParamText(params, "SoundBegin"));
    Assign(m_soundend, ParamText(params, "SoundEnd"));
    Assign(m_soundloop, ParamText(params, "SoundLoop"));
    Assign(m_soundcollision, ParamText(params, "SoundCollision"));
}

NQ3DObject* StdSndObject::StartSoundAtPose(const char* name, int kind, bool withMotion)
{
    NQ3DObject* sound = GetObjectSoundServices().create(name);
    if (!sound)
        return nullptr;
    const GVector still = {0.0f, 0.0f, 0.0f};
    PlaceSound(sound, position, orientation, withMotion ? velocity : still, withMotion ? angvelocity : still);
    sound->AddPost(kind);
    return sound;
}

void StdSndObject::PlayOneShot(const char* name, const GVector& at, const Quaternion& facing)
{
    NQ3DObject* sound = GetObjectSoundServices().create(name);
    if (!sound)
        return;
    const GVector still = {0.0f, 0.0f, 0.0f};
    PlaceSound(sound, at, facing, still, still);
    sound->AddPost(kOneShotKind);
    GetObjectSoundServices().release(sound);
}

void StdSndObject::StartLoopSound()
{
    if (const char* name = SoundLoopName())
        m_loopsound = StartSoundAtPose(name, kLoopKind, true);
}

void StdSndObject::StopLoopSound()
{
    if (!m_loopsound)
        return;
    NQ3DObject* sound = m_loopsound;
    m_loopsound = nullptr;
    const ObjectSoundServices& sounds = GetObjectSoundServices();
    sounds.stop(sound);
    sound->RemovePost(kLoopKind);
    sounds.release(sound);
}

void StdSndObject::Activate()
{
    Object::Activate();
    const char* begin = SoundBeginName();
    if (begin && EngineTime() - step_time <= kBeginSoundMaxAgeMs) {
        if (NQ3DObject* sound = StartSoundAtPose(begin, kOneShotKind, true))
            GetObjectSoundServices().release(sound);
    }
    StartLoopSound();
}

void StdSndObject::Deactivate()
{
    Object::Deactivate();
    StopLoopSound();
    if (const char* end = SoundEndName())
        PlayOneShot(end, position, orientation);
}

void StdSndObject::StepLocal()
{
    WGAFObject::StepLocal();
    SyncLoopSound();
}

void StdSndObject::StepRemote()
{
    WGAFObject::StepRemote();
    SyncLoopSound();
}

void StdSndObject::SyncLoopSound()
{
    if (m_loopsound)
        PlaceSound(m_loopsound, prev_position, prev_orientation, prev_velocity, prev_angvelocity);
    if (m_collisioncooldown > 0.0f)
        m_collisioncooldown -= TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

void StdSndObject::OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                               GVector* normal)
{
    Object::OnCollision(other, impact, second, point, normal);
    const char* name = SoundCollisionName();
    if (!name || m_collisioncooldown > 0.0f)
        return;
    PlayOneShot(name, point ? *point : position, QuatIdentity());
    m_collisioncooldown = kCollisionSoundCooldown;
}

void StdSndObject::ReadParameters(const ParameterTable& params)
{
    OEObject::ReadParameters(params);
    ReadSoundNames(params);
    if (!m_loopsound)
        return;
    StopLoopSound();
    StartLoopSound();
}
