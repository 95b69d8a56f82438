// FixedObject (drawn in fixedobject.h).
#include "quorvath2/oeobjects/fixedobject.h"

#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"

namespace {

OEObject* MakeFixedObject(const ParameterTable& params)
{
    return new FixedObject(params);
}
const bool kRegistered = RegisterPrototypeClass("FixedObject", MakeFixedObject);

bool NonZero(const GVector& v)
{
    // Uses equality rather than a greater-than test, so a NaN squared length fails the comparison
    // and counts as not zero.
    return !(LengthSquared(v) == 0.0f);
}

}  // namespace

bool FixedObjectRegistered()
{
    return kRegistered;
}

// Both constructors start untested, so a clone runs its own first-step motion check instead of
// inheriting the original's result.
FixedObject::FixedObject(const ParameterTable& params) : StdObject(params), m_moving(false), m_tested(false) {}

FixedObject::FixedObject(const FixedObject& other) : StdObject(other), m_moving(false), m_tested(false) {}

void FixedObject::SetState(const _object* state)
{
    WGAFObject::SetState(state);
}

Object* FixedObject::Clone()
{
    return new FixedObject(*this);
}

// Decides once, on the first step, and then repeats the stored answer. Example: velocity (1,0,0)
// with zero angular velocity sets m_moving but returns false, so stepping starts on the next call.
bool FixedObject::CheckRest()
{
    if (m_tested)
        return m_moving;
    m_moving = NonZero(velocity);
    m_tested = true;
    if (NonZero(angvelocity)) {
        m_moving = true;
        return true;
    }
    // At rest on both counts, the object leaves the engine's update set, when an engine exists.
    if (!m_moving && TheObjectEngine)
        TheObjectEngine->RemoveFromUpdateSet(this);
    return false;
}

void FixedObject::StepLocal()
{
    if (CheckRest())
        StdObject::StepLocal();
}

void FixedObject::StepRemote()
{
    if (CheckRest())
        StdObject::StepRemote();
}
