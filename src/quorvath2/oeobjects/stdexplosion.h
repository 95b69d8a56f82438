// StdExplosion: the short-lived object of a blast. It has no collision
// shape and no dynamics; its area effect works through proximity
// notifications and happens once, in the pair pass after its first step:
//
//   countdown 2 --first step--> 1 --pair pass: area effect--> --step--> 0
//   --> removed (local) once its visual has finished, at once without one
//   countdown -1 (command 1): the explosion stays
//   no damage and no force: countdown 0 from the start, visual only
//
// Area effect on an object O in range (squared distance to O's collision
// tree, or to its centre without one, within the squared radius):
//   explosion remote, O local   push; a mine (kind 4, 5) gets command 10
//   explosion local, O a remote ship   weapon-hit event 23 when the
//       friendly-fire rules allow it
//   O remote otherwise           nothing
//   O local                      push; a ship gets event 23; any other
//       class command 10 (vector (0, 0, 1))
//
// Command 9 computes the damage a target takes: a falloff share of
// "Damage" (or, for an own-node target with a self-damage share, that share
// of the target's maximum hit points) split over the target's axes.
//
// Definition keys: "areaeffectradius" (1) "Damage" (0) "DamageType" (1)
// "BatteryDrain" (0) "SelfDamagePercent" (0) "Force" (0) "SoundBegin"
// "ExplosionVisualType". Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "quorvath2/oeobjects/oeobject.h"

class NQ3DObject;
struct DamageRecord;

class StdExplosion : public OEObject {
public:
    static constexpr int kInitialCountdown = 2;
    static constexpr float kMinSquaredRadius = 0.1f;

    explicit StdExplosion(const ParameterTable& params);
    // Copies everything but the visual instance.
    StdExplosion(const StdExplosion& other);
    ~StdExplosion() override;

    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void OnProximity(Object* other, float distanceSq) override;
    long Do(int command, ...) override;
    void ReadParameters(const ParameterTable& params) override;

    // Command 9: the damage record for the target in `record->object`.
    void ComputeDamage(DamageRecord* record);

    float m_radius;
    float m_radiussq;
    float m_damage;
    float m_batterydrain;
    int32_t m_damagetype;
    float m_selfdamage;  // share of the target's maximum hit points
    float m_force;
    int m_countdown;
    int32_t m_ownerchar;
    uint16_t m_sourceid;
    std::string m_visualname;
    NQ3DObject* m_visual;  // owned, or null
    std::string m_soundname;

private:
    void ReadExplosionParameters(const ParameterTable& params);
    void ApplySize();
    void DeleteVisual();
    void FollowWithVisual();
    bool VisualFinished() const;
    // Squared distance from the centre to `other` (its tree when it has
    // one) and the closest point.
    float DistanceTo(Object* other, GVector* closest) const;
    void Push(Object* other, const GVector& closest, float distanceSq);
    void Poke(Object* other, int sign);
    void ReportHit(Object* ship);
};
