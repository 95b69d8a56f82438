// Positional sounds: a scene object that carries a voice through space.
// Once per frame (UpdateAll) each active sound's volume follows its distance
// to the listener, its pan the listener's first orientation row and its
// pitch the relative speed (Doppler); a sound beyond its biasdist is
// silenced (a looping one paused, a one-shot stopped), and one marked
// "muteinstation" stays silent while the player is in a station.
//
// Ownership: m_refcount counts the creator's reference and the active
// list's; the last release deletes the object, whose memory comes from the
// fixed-size allocator. Game thread only; the voice parameters set here are
// read by the mixer without a lock.
//
//   create (refcount 1) --AddPost--> active (+1 while playing or paused)
//   --voice stops--> UpdateAll drops it (-1) --last Release--> deleted
#pragma once

#include <cstddef>
#include <cstdint>

#include "nq/kernel/fsa.h"
#include "nq/supervisor/nqobject.h"

struct NQSoundHandle;

class NQ3DSoundObject : public NQ3DObject {
public:
    // A new sound with one reference; the handle comes from
    // NQSupervisor::NewSound (null while sound is off).
    static NQ3DSoundObject* Create(const char* name);
    explicit NQ3DSoundObject(const char* name);
    // m_refcount must be 0 (fatal assertion "m_refcount==0").
    ~NQ3DSoundObject() override;
    // Memory from the fixed-size allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    NQObject* Clone() override { return nullptr; }
    void Animate(float dt) override;
    // Start and stop; the kind is not looked at.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    void AddRef() { ++m_refcount; }
    // Drops one reference; the last deletes the object.
    void Release();

    // Every active sound: Update and Animate while its voice plays or is
    // paused; else it leaves the active list.
    static void UpdateAll(float dt);
    // Sounds in the active list.
    static int ActiveCount();

    int m_refcount;
    NQSoundHandle* m_handle;
    uint8_t m_doppler;
    uint8_t m_outofrange;
};

typedef FSA_Alloc<sizeof(NQ3DSoundObject) <= 176 ? 176 : ((sizeof(NQ3DSoundObject) + 15) & ~size_t(15)), 23>
    NQ3DSoundObjectAlloc;

// The client's in-station flag (the player is docked).
void SetSoundInStation(bool inStation);
bool GetSoundInStation();
