// StdMine: the proximity mine. It brakes to rest after it is laid, arms
// after its set-up time, tracks the closest ship allowed to trigger it
// inside its radius, and detonates when that ship stops closing in (the
// first step in which the distance grows), on a triggering contact, or on
// damage. Braking, tracking and detonation run on the owner; remote copies
// count down their life and follow the state.
//
// Process-wide settings (OE.SetMineInfo): radius factor 1.5 and minimum
// radius 50; radius := factor x "proximity", at least the minimum.
//
// Definition keys (after StdWeapon's): "proximity" (0) "TimeToStop" (1)
// "setuptime" (1). Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/weaponparts.h"

// Sets the radius factor and the minimum radius of mines made from now on.
void SetMineInfo(float factor, float minimum);

class StdMine : public StdWeapon {
public:
    explicit StdMine(const ParameterTable& params);
    // Weapon part, distances, proximity, stop and arming times and the
    // hidden flag; no candidates and no owner.
    StdMine(const StdMine& other);
    ~StdMine() override;

    void SetState(const _object* state) override;
    Object* Clone() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnProximity(Object* other, float distanceSq) override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    bool AcceptCollision(Object* other) override;
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    // A new candidate (or none) with its squared distance.
    virtual void TargetTracked(Object* candidate, float distanceSq);
    virtual void Detonate();
    // The trigger rule: may `other` set the mine off?
    bool MayTrigger(Object* other) const;

    weaponparts::ObjectRef m_candidate;
    float m_bestdistance;
    weaponparts::ObjectRef m_previouscandidate;
    float m_previousbest;
    float m_proximity;
    GVector m_launchvelocity;
    float m_stoptimer;
    float m_stoptime;
    float m_arming;
    int32_t m_ownerchar;
    int32_t m_ownergroup;
    uint16_t m_ownernode;
    uint16_t m_explosionid;
    int32_t m_hidden;

private:
    void ReadMineParameters(const ParameterTable& params, float factor, float minimum);
    void Kill();
};
