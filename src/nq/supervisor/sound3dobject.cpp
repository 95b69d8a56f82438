// Positional sounds. Per frame, with d = position - listener position:
//   q = 1 / max(1, |d|^2), level = min(255, biasdist^2 x 10 x q)
//   level < 10 (beyond biasdist) or muted in a station: out of range
//   n = d x sqrt(q); pan = n . listener row 0
//   pitch = max(0, 1 - ((velocity - listener velocity) . n) / snd_vel)
//   volume = level / 255
#include "nq/supervisor/sound3dobject.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Active sounds, each holding the one reference taken in AddPost; UpdateAll or RemovePost gives it
// back.
std::list<NQ3DSoundObject*> g_active;
bool g_inStation = false;

// True only while the player is in a station and the voice's muteinstation parameter is exactly 1.
bool MutedHere(NQSoundSource* voice)
{
    return g_inStation && voice->GetParam(SNDP_MUTEINSTATION) == 1.0f;
}

}  // namespace

void SetSoundInStation(bool inStation)
{
    g_inStation = inStation;
}

bool GetSoundInStation()
{
    return g_inStation;
}

NQ3DSoundObject* NQ3DSoundObject::Create(const char* name)
{
    return new NQ3DSoundObject(name);
}

void* NQ3DSoundObject::operator new(size_t size)
{
    // The fixed-size block is at least sizeof(NQ3DSoundObject) rounded up to 16 bytes, so a larger
    // derived class would not fit.
    NQ_ASSERT(size <= sizeof(NQ3DSoundObject), "nq/supervisor/nq3dsoundobject");
    return NQ3DSoundObjectAlloc::Alloc();
}

// m_outofrange starts at 1, so the first Animate that finds the sound in range takes the resume
// path and calls PlaySound.
NQ3DSoundObject::NQ3DSoundObject(const char* name) : m_refcount(1), m_handle(nullptr), m_doppler(1), m_outofrange(1)
{
    if (NQSupervisor* sv = CurrentSupervisor())
        m_handle = sv->NewSound(name);
}

NQ3DSoundObject::~NQ3DSoundObject()
{
    NQ_ASSERT(m_refcount == 0, "nq/supervisor/nq3dsoundobject");
    if (m_handle)
        ReleaseSoundHandle(m_handle);
}

void NQ3DSoundObject::operator delete(void* p)
{
    NQ3DSoundObjectAlloc::Free(p);
}

void NQ3DSoundObject::Release()
{
    if (--m_refcount == 0)
        delete this;
}

void NQ3DSoundObject::AddPost(int)
{
    // Without a voice (sound off or an unknown name) the object never joins the active list and
    // keeps only the creator's reference.
    if (!m_handle || !m_handle->voice)
        return;
    g_active.push_back(this);
    ++m_refcount;
    // A looping voice is entered paused, so it stays in the active list while out of range;
    // Animate(0) plays either kind only if it is in range.
    if (m_handle->voice->GetParam(SNDP_LOOPING) != 0.0f)
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->PauseSound(m_handle);
    Animate(0.0f);
}

void NQ3DSoundObject::RemovePost(int)
{
    if (!m_handle || !m_handle->voice)
        return;
    // The voice is stopped before the list's reference goes, which may be
    // the last one.
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->StopSound(m_handle);
    // If UpdateAll has already dropped the object, nothing is found and no second reference is
    // released.
    auto found = std::find(g_active.begin(), g_active.end(), this);
    if (found != g_active.end()) {
        g_active.erase(found);
        Release();
    }
}

void NQ3DSoundObject::Animate(float dt)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!m_handle || !m_handle->voice || !sv)
        return;
    NQSoundSource* voice = m_handle->voice;
    NQ3DObject::Animate(dt);
    const float bias = voice->GetParam(SNDP_BIASDIST);
    const GVector d = m_position - sv->m_listenerPosition;
    // Example: biasdist 3000 at distance 1000 gives q = 1e-6 and level = 9e6 x 10 x 1e-6 = 90, so
    // volume is about 0.35. Clamping |d|^2 at 1 keeps q at most 1. level < 10 exactly when |d| >
    // biasdist.
    const float q = 1.0f / std::max(1.0f, LengthSquared(d));
    const float level = std::min(255.0f, bias * bias * 10.0f * q);
    bool resume = false;
    if (m_outofrange) {
        if (level < 10.0f || MutedHere(voice))
            return;
        m_outofrange = 0;
        resume = true;
    } else if (level < 10.0f || MutedHere(voice)) {
        m_outofrange = 1;
        voice->SetParam(SNDP_VOLUME, 0.0f);
        if (voice->GetParam(SNDP_LOOPING) != 0.0f) {
            // A voice that has already stopped is not paused, because PauseSound from stopped
            // would enter it in a playing list again.
            if (voice->GetParam(SNDP_STATE) != 0.0f)
                sv->PauseSound(m_handle);
        } else {
            sv->StopSound(m_handle);
        }
        return;
    }
    // For |d| >= 1, sqrt(q) = 1/|d|, so n is the unit direction from the listener to the sound.
    const GVector n = d * std::sqrt(q);
    const float* row = sv->m_listenerOrientation.m;
    const float pan = n.x * row[0] + n.y * row[1] + n.z * row[2];
    if (m_doppler) {
        // v is positive when the sound moves away from the listener, which lowers the pitch; pitch
        // never goes below 0.
        const float v = Dot(m_velocity - sv->m_listenerVelocity, n);
        voice->SetParam(SNDP_PITCH, std::max(0.0f, 1.0f - v / GetSoundVelocity()));
    }
    voice->SetParam(SNDP_VOLUME, level / 255.0f);
    voice->SetParam(SNDP_PAN, pan);
    if (resume)
        sv->PlaySound(m_handle);
}

void NQ3DSoundObject::UpdateAll(float dt)
{
    for (auto it = g_active.begin(); it != g_active.end();) {
        NQ3DSoundObject* sound = *it;
        NQSoundSource* voice = sound->m_handle ? sound->m_handle->voice : nullptr;
        // A nonzero state means playing (1) or paused (-1).
        if (voice && voice->GetParam(SNDP_STATE) != 0.0f) {
            sound->Update(dt);
            sound->Animate(dt);
            ++it;
            continue;
        }
        it = g_active.erase(it);
        // Release may delete the sound, so it is erased from the list first and not touched
        // afterwards.
        sound->Release();
    }
}

int NQ3DSoundObject::ActiveCount()
{
    return int(g_active.size());
}
