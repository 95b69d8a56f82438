// Default hooks of stdseams.h: the later parts are not there.
#include "quorvath2/oeobjects/stdseams.h"

#include "nq/supervisor/meshmanager.h"

namespace {

// Defaults that find, make or change no effect; callers get null or nothing.
const char* NoEffectName(const char*) { return nullptr; }
NQ3DObject* NoEffect(const char*, float, float) { return nullptr; }
void NoIntensity(NQ3DObject*, float) {}
void NoMeshEffects(NQMeshObject*) {}

// Without mesh-file readers only meshes registered under the name exist;
// level-of-detail lists come with the readers.
NQMeshObject* RegisteredMeshObject(const char* meshName, const char* meshFile, int)
{
    // Looks up only meshes registered under this file and name; useLOD is ignored and null means
    // none is registered.
    NQMesh* mesh = GetMesh(meshFile, meshName, nullptr);
    return mesh ? NewMeshObject(mesh, nullptr, nullptr) : nullptr;
}

const StdObjectHooks kDefaults = {
    NoEffectName, NoEffect, NoIntensity, NoMeshEffects, RegisteredMeshObject,
};

// The hooks in use start as a copy of the defaults.
StdObjectHooks gHooks = kDefaults;

template <typename T>
void Take(T& slot, T value, T fallback)
{
    // A null hook falls back to its default.
    slot = value ? value : fallback;
}

}  // namespace

const StdObjectHooks& GetStdObjectHooks() { return gHooks; }

void SetStdObjectHooks(const StdObjectHooks* hooks)
{
    if (!hooks) {
        // Null restores every default.
        gHooks = kDefaults;
        return;
    }
    // Each member is taken on its own; null members keep the default rather than the previous
    // hook.
    Take(gHooks.findEffectName, hooks->findEffectName, kDefaults.findEffectName);
    Take(gHooks.createEffect, hooks->createEffect, kDefaults.createEffect);
    Take(gHooks.setEffectIntensity, hooks->setEffectIntensity, kDefaults.setEffectIntensity);
    Take(gHooks.attachMeshEffects, hooks->attachMeshEffects, kDefaults.attachMeshEffects);
    Take(gHooks.loadMeshObject, hooks->loadMeshObject, kDefaults.loadMeshObject);
}
