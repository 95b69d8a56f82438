// Pieces the weapon classes share (missiles, guided missiles, mines, beams,
// explosions, power-ups): engine clock and step, the cached rotation matrix,
// the impact explosion, and a counted object reference. Game thread only.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"
#include "quorvath2/oe/object.h"

class NQ3DObject;

namespace weaponparts {

// Half a turn about y: an effect set with it points backwards (a trail or
// an exhaust).
inline const Quaternion kBackwards = {0.0f, 1.0f, 0.0f, 0.0f};

// The engine's time in ms and step in seconds; 0 without an engine.
uint32_t EngineTime();
float StepSeconds();
bool IsLocalNode(uint16_t node);
// The object's rotation matrix, filled from its orientation when stale.
const Matrix3& Rotation(Object* object);
// Row 2 of the rotation matrix: where the object points.
GVector Heading(Object* object);
// The rotation that turns (0, 0, 1) onto `direction`; identity when the
// direction is shorter than 1e-3.
Quaternion FacingAlong(const GVector& direction);
// True when all three parts are finite numbers.
bool Finite(const GVector& v);
// Takes a scene object off its parent, if it has one.
void Detach(NQ3DObject* scene);
// A new object of `type` under `source`'s node (a free id from
// ObjectEngine::AllocateID starting at the source's id) at `point`, at
// rest, facing from (0, 0, 1) onto `facing`, added to the world without an
// announcement. Nothing when the type is 0xffff or the object cannot be
// made.
void CreateImpactExplosion(const Object* source, uint32_t type, const GVector& point, const GVector& facing);

// One counted reference to a world object, or none. Setting or clearing
// takes the new reference before releasing the old one; the release may
// delete an object that has left the world.
class ObjectRef {
public:
    ObjectRef() = default;
    ~ObjectRef() { Set(nullptr); }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    void Set(Object* object);
    void Clear() { Set(nullptr); }
    Object* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    Object* operator->() const { return object_; }
    bool Is(const Object* object) const { return object_ == object; }

private:
    Object* object_ = nullptr;
};

}  // namespace weaponparts
