// UberMissile: the guided missile. A weapon that steers at its target with
// lead aiming inside its seeker cone, detonates by proximity fuse when it
// stops closing on an enemy ship outside the lock-out around its launcher,
// lights its exhaust when guidance starts, and sends its target in its
// state so that every node steers its copy alike.
//
//   created: started off, homing off, base factor 1 --SetState: start
//   time, quantised heading--> --command 23: target, homing on, new start
//   time--> first step after the start time: guidance on, exhaust lit -->
//   steering each step (owner and copies); the owner sends a state every
//   4 s while homing; each state restarts guidance one step later -->
//   impact, proximity fuse or time-out
//
// Definition keys (after StdWeapon's): "ThrustOffset" (1) "LockoutDistance"
// (0) "proximity" (absent: -1) "MaxSpeed" (50) "SpinConst" (x 0.3; stored
// 0.75 when absent) "RadarFOV" (radians; stored as its cosine, -1) "Exhaust".
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/weaponparts.h"

class NQ3DObject;

class UberMissile : public StdWeapon {
public:
    static constexpr float kStateInterval = 4.0f;

    explicit UberMissile(const ParameterTable& params);
    // Parameters, launcher node, base factor and exhaust name; no target,
    // launcher, exhaust or timers.
    UberMissile(const UberMissile& other);
    ~UberMissile() override;

    void SetState(const _object* state) override;
    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnProximity(Object* other, float distanceSq) override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    // 23 (target in), 25 (target out), 26 (launcher in), 27 (int32 out).
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    // The steering of one step (the first part of both steps).
    void Guide();

    float m_statetimer;
    float m_bestdistance;
    float m_proximity;
    float m_lockout;
    uint32_t m_starttime;
    bool m_started;
    bool m_homing;
    weaponparts::ObjectRef m_target;
    weaponparts::ObjectRef m_launcher;
    uint32_t m_launchernode;
    float m_thrustoffset;
    float m_spinlimit;
    GVector m_basevelocity;
    float m_basefactor;
    float m_seekercos;
    std::string m_exhaustname;
    NQ3DObject* m_exhaust;  // owned, or null

private:
    void ReadGuidanceParameters(const ParameterTable& params);
    void Steer(Object* target);
    void SetTarget(Object* target);
    void QuantiseMotion();
    void DeleteExhaust();
    bool IsEnemyShip(const Object* other) const;
};
