// What the standard objects and the ship port list use of parts of the
// engine that come later: the effects database and its effect instances, the
// mesh-attached effects, and the loading of a mesh object by name and file.
// (The client layer's skins, teammate rule and collision view are reached
// through common/clientcallouts.h.)
//
// Each call goes through one hook of StdObjectHooks. The defaults stand for
// "that part does not exist yet": no effect is known or made, no mesh-attached
// effect, a mesh object from the mesh manager's registered meshes only. When a part arrives its
// implementation replaces the matching default; the callers do not change.
// Tests install their own hooks. Game thread only.
#pragma once

class NQ3DObject;
class NQMeshObject;

struct StdObjectHooks {
    // The effects database's own copy of the name of the entry `name` finds,
    // or null (unknown or empty name).
    const char* (*findEffectName)(const char* name);
    // A new effect instance of the entry `name` at `scale`, started
    // `timeOffset` seconds in; null when none can be made. Deleted by its
    // owner through its virtual destructor.
    NQ3DObject* (*createEffect)(const char* name, float scale, float timeOffset);
    void (*setEffectIntensity)(NQ3DObject* effect, float intensity);
    // For each hierarchy node of the mesh whose text makes it an effect node,
    // the named effect as a child of the mesh object; null is allowed.
    void (*attachMeshEffects)(NQMeshObject* meshObject);
    // A new mesh object for a mesh name and file (useLOD: read its
    // level-of-detail list), or null.
    NQMeshObject* (*loadMeshObject)(const char* meshName, const char* meshFile, int useLOD);
};

// The hooks in use; never null.
const StdObjectHooks& GetStdObjectHooks();
// Installs hooks (null puts back the defaults). Null members of `hooks` take
// the default. The caller keeps ownership.
void SetStdObjectHooks(const StdObjectHooks* hooks);
