// FixedObject: a standard object for things that normally do not move
// (asteroids, props, stations, n-gons, beam fences). Its first step looks at
// its motion once:
//
//   untested --first step, angular velocity not 0--> moving (stepped now
//                                                     and on every step)
//   untested --first step, velocity not 0----------> moving (stepped from
//                                                     the next step on)
//   untested --first step, at rest-----------------> leaves the engine's
//                                                     update set for good
//
// A vector counts as not 0 when its squared length is not exactly 0 (NaN
// included). A later velocity does not bring a resting object back.
#pragma once

#include "quorvath2/oeobjects/stdobject.h"

// True once the "FixedObject" prototype class is registered (before main).
bool FixedObjectRegistered();

class FixedObject : public StdObject {
public:
    explicit FixedObject(const ParameterTable& params);
    // Untested again.
    FixedObject(const FixedObject& other);

    void SetState(const _object* state) override;  // WGAFObject's
    Object* Clone() override;
    void StepLocal() override;
    void StepRemote() override;

    bool m_moving;
    bool m_tested;

private:
    // The first-step check; true when the step is to run on this call.
    bool CheckRest();
};
