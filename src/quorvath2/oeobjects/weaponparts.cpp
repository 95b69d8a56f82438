// The shared weapon pieces of weaponparts.h.
#include "quorvath2/oeobjects/weaponparts.h"

#include <cmath>

#include "nq/supervisor/nqobject.h"

#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/stdobject.h"

namespace weaponparts {

uint32_t EngineTime()
{
    return TheObjectEngine ? static_cast<uint32_t>(TheObjectEngine->engine_time) : 0u;
}

float StepSeconds()
{
    return TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

bool IsLocalNode(uint16_t node)
{
    return TheObjectEngine && TheObjectEngine->IsLocal(node);
}

const Matrix3& Rotation(Object* object)
{
    // The matrix is rebuilt only when flagged stale, so later calls reuse it until something
    // clears matrix_valid.
    if (!object->matrix_valid) {
        QuatToMatrix3(&object->rotation, object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

GVector Heading(Object* object)
{
    const Matrix3& m = Rotation(object);
    return {m.m[6], m.m[7], m.m[8]};
}

Quaternion FacingAlong(const GVector& direction)
{
    // The test is written as !(>=) so that a NaN length also yields identity; a squared length of
    // 1e-6 is a length of 1e-3, so (0, 0, 0.0005) gives identity.
    if (!(LengthSquared(direction) >= 1e-6f))
        return QuatIdentity();
    Quaternion q = QuatIdentity();
    QuatFromGVectors(&q, GVector{0.0f, 0.0f, 1.0f}, NormalizeOrZero(direction));
    return q;
}

bool Finite(const GVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Detach(NQ3DObject* scene)
{
    if (scene && scene->m_parent)
        scene->m_parent->RemoveChild(scene);
}

void CreateImpactExplosion(const Object* source, uint32_t type, const GVector& point, const GVector& facing)
{
    // Without an explosion type, an engine or an object manager, nothing is created.
    if (type == static_cast<uint32_t>(StdObject::kNoExplosion) || !TheObjectEngine || !gObjectManager)
        return;
    ObjectKey key = source->key;
    // key starts as a copy of the source's key, and AllocateID rewrites it in place.
    TheObjectEngine->AllocateID(key, ObjectKeyNode(source->key));
    const GVector still = {0.0f, 0.0f, 0.0f};
    _object request{{point, still, FacingAlong(facing), still}, 0, key, type};
    Object* explosion = gObjectManager->CreateObject(&request);
    if (!explosion)
        return;
    explosion->AddToWorld(0);
    // The reference that CreateObject returned is given up once the object is in the world.
    explosion->Release();
}

void ObjectRef::Set(Object* object)
{
    // Setting the object already held changes no reference counts.
    if (object == object_)
        return;
    if (object)
        object->AddRef();
    Object* old = object_;
    object_ = object;
    if (old)
        old->Release();
}

}  // namespace weaponparts
