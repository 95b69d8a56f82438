// The object-sound table (objectsounds.h) over the engine's positional
// sounds.
#include "quorvath2/common/objectsounds.h"

#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Default create: passes the name straight to NQ3DSoundObject::Create and returns whatever it
// gives, null included.
NQ3DObject* CreateSound(const char* name)
{
    return NQ3DSoundObject::Create(name);
}

void ReleaseSound(NQ3DObject* sound)
{
    // A null sound is ignored; otherwise one reference is dropped through the engine object's
    // Release.
    if (sound)
        static_cast<NQ3DSoundObject*>(sound)->Release();
}

void StopSound(NQ3DObject* sound)
{
    NQSupervisor* sv = CurrentSupervisor();
    // Stopping needs both a sound and a current supervisor; without either the call does nothing.
    if (sound && sv)
        sv->StopSound(static_cast<NQ3DSoundObject*>(sound)->m_handle);
}

// The live table, starting with the defaults; SetObjectSoundServices overwrites its members in
// place, so references from GetObjectSoundServices see later installs.
ObjectSoundServices gServices = {&CreateSound, &ReleaseSound, &StopSound};

}  // namespace

const ObjectSoundServices& GetObjectSoundServices()
{
    return gServices;
}

void SetObjectSoundServices(const ObjectSoundServices& services)
{
    // Each member falls back on its own, so a test can replace only stop and keep the default
    // create and release.
    gServices.create = services.create ? services.create : &CreateSound;
    gServices.release = services.release ? services.release : &ReleaseSound;
    gServices.stop = services.stop ? services.stop : &StopSound;
}
