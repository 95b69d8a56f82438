// Positional sounds of world objects. The defaults make the engine's 3D
// sound objects (NQ3DSoundObject: a reference-counted scene object that
// AddPost starts and RemovePost stops); tests may install a table of their
// own.
#pragma once

class NQ3DObject;

struct ObjectSoundServices {
    // A new positional sound for the sound-definition name, holding one
    // reference for the caller; null when none can be made.
    NQ3DObject* (*create)(const char* name);
    // Drops one reference; the sound goes when the last one does (a started
    // sound keeps its own reference while it plays).
    void (*release)(NQ3DObject* sound);
    // Stops the sound's voice at once (NQSupervisor::StopSound on its handle).
    void (*stop)(NQ3DObject* sound);
};

// The table in use; never null members.
const ObjectSoundServices& GetObjectSoundServices();
// Installs `services`; null members fall back to the defaults. Game thread,
// at start-up or in tests.
void SetObjectSoundServices(const ObjectSoundServices& services);
