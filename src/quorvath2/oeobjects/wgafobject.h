// WGAFObject: the world object that lives in a shared world. It writes its
// kinematic state when the engine sends it and reads the states the server
// relays for remote objects; a local object dead-reckons the last state it
// sent and asks the engine for an update once the others' prediction has
// drifted too far; a remote object blends from where it is shown toward each
// new state instead of jumping.
//
// Network state (EncodeState / DecodeState), fields in order:
//
//   # | field                          | operation     | context
//   1 | engine time at encoding (ms)   | PutUInt32     | 16
//   2 | position                       | PutVector3f   | 22 (23)
//   3 | velocity                       | PutVector3f   | 24 (25)
//   4 | orientation x, y, z, w         | PutUnitQuat4f | 19 (20)
//   5 | angular velocity               | PutVector3f   | 26 (27)
//
// Remote states (StepRemote):
//
//   no state --first state--> snapped (m_hasstate, m_sinceupdate 100)
//   snapped / blending / expired --state, blending allowed--> blending
//   blending --m_sinceupdate > 4 s--> expired (snaps to the extrapolated
//   target, then coasts on the base motion step)
//   With "update_k" 0 or m_smoothingenabled off every state snaps.
//
// Local objects: m_predictionerror grows each step by AdvancePrediction and
// returns to 0 whenever an update is queued (above 0.1).
//
// Game thread only, inside the object engine's step, send and receive paths.
#pragma once

#include <cstdint>

#include "quorvath2/oe/object.h"

class EncodeBuffer;

// A kinematic state with the engine time (ms) at which it holds.
struct KinematicState : _object_position {
    uint32_t time = 0;
};

class WGAFObject : public Object {
public:
    // Local object's update threshold on the accumulated prediction error.
    static constexpr float kUpdateThreshold = 0.1f;
    static constexpr float kInitialSinceUpdate = 0.4f;
    static constexpr float kFirstStateSinceUpdate = 100.0f;
    // A blend ends when m_sinceupdate passes this many seconds.
    static constexpr float kBlendLimit = 4.0f;
    // Objects of this type id never queue prediction-driven updates.
    static constexpr uint32_t kUnpredictedTypeId = 221;

    WGAFObject();
    // Cloning a prototype: smoothing switch and m_sinceupdate copied, no
    // state applied yet, identity orientations in both copies.
    WGAFObject(const WGAFObject& other);
    ~WGAFObject() override;

    void SetState(const _object* state) override;  // both copies follow
    Object* Clone() override;
    void StepLocal() override;    // prediction and update trigger
    void StepRemote() override;   // remote blend
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    // Dead-reckons m_fromstate one engine step; returns the weighted drift
    // dt * (squared distance + R^2 * squared orientation difference).
    virtual float AdvancePrediction();  // slot 15

    // For classes that write their own state format:
    // (engine time - timeMs) / 1000 in seconds; negative for a future time.
    float StateAge(uint32_t timeMs) const;
    // m_fromstate := the current kinematic state (call when writing a state).
    void MarkStateSent();
    // Extrapolates a received record (its time is the sender's stamp) to the
    // engine time, marks cached data stale and applies it.
    void ApplyReceivedKinematics(KinematicState& record);
    // After the first received state: the previous pose starts as the
    // current one (nothing to sweep from yet).
    void SeedPreviousPose();
    // Applies a record already extrapolated to the engine time: the first
    // state snaps, later ones snap or start a blend.
    void ApplyReceivedState(const KinematicState& record);

    // The current kinematic state with the object's step time.
    KinematicState CurrentState() const;

    float m_sinceupdate;
    KinematicState m_fromstate;
    KinematicState m_targetstate;
    float m_predictionerror;
    bool m_smoothingenabled;
    bool m_hasstate;
    bool m_smoothing;

private:
    bool PredictsUpdates() const;
    void BlendStep(float k, float dt);
    void FollowParent();
};

// The remote blend rate, read from the console variable "update_k" that the
// client layer registers (default -3.5; 0 switches blending off).
float RemoteBlendRate();
