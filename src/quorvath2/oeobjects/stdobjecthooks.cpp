// Default hooks of stdobjecthooks.h: the effects system and the mesh manager.
#include "quorvath2/oeobjects/stdobjecthooks.h"

#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/supervisor/meshmanager.h"

namespace {

const char* DatabaseEffectName(const char* name)
{
    // Null when there is no effects info or no matching entry.
    FXInfo* info = GetFXInfo();
    FXEffectDef* def = info ? info->FindEffect(name) : nullptr;
    // The database's own string, not a copy.
    return def ? def->name.c_str() : nullptr;
}

NQ3DObject* NewEffect(const char* name, float scale, float timeOffset)
{
    // Builds an effect event; this default never returns null.
    return new FXEvent(name, scale, timeOffset);
}

void EffectIntensity(NQ3DObject* effect, float intensity)
{
    // Only effect events take an intensity; any other object is left unchanged.
    if (FXEvent* event = dynamic_cast<FXEvent*>(effect))
        event->SetIntensity(intensity);
}

// Without mesh-file readers only meshes registered under the name exist;
// level-of-detail lists come with the readers.
NQMeshObject* RegisteredMeshObject(const char* meshName, const char* meshFile, int)
{
    // Only meshes already registered under this file and name; useLOD is ignored.
    NQMesh* mesh = GetMesh(meshFile, meshName, nullptr);
    return mesh ? NewMeshObject(mesh, nullptr, nullptr) : nullptr;
}

const StdObjectHooks kDefaults = {
    DatabaseEffectName, NewEffect, EffectIntensity, AttachMeshEffects, RegisteredMeshObject,
};

// The hooks in use start as a copy of the defaults.
StdObjectHooks gHooks = kDefaults;

template <typename T>
void Take(T& slot, T value, T fallback)
{
    // A null hook falls back to its default, so a hook is never null.
    slot = value ? value : fallback;
}

}  // namespace

const StdObjectHooks& GetStdObjectHooks() { return gHooks; }

void SetStdObjectHooks(const StdObjectHooks* hooks)
{
    if (!hooks) {
        // Null restores every default at once.
        gHooks = kDefaults;
        return;
    }
    // Each member is taken on its own, so a partly filled struct replaces only its non-null hooks.
    Take(gHooks.findEffectName, hooks->findEffectName, kDefaults.findEffectName);
    Take(gHooks.createEffect, hooks->createEffect, kDefaults.createEffect);
    Take(gHooks.setEffectIntensity, hooks->setEffectIntensity, kDefaults.setEffectIntensity);
    Take(gHooks.attachMeshEffects, hooks->attachMeshEffects, kDefaults.attachMeshEffects);
    Take(gHooks.loadMeshObject, hooks->loadMeshObject, kDefaults.loadMeshObject);
}
