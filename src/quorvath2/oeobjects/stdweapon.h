// StdWeapon: the base of every weapon projectile (missiles, mines, beams).
// A life time that runs out, a death time-out for after a hit, an amount and
// type of damage, a battery drain, and the hit rules:
//
//   weapon local, target local, target a ship (kind 1) or a "Weapon" (2)
//       --> the target's Do(10) with a DamageRecord
//   weapon local, target remote, weapon kind 2, 7 or 8
//       target kind 1, 4 or 5, a sender, and (repair, "sFriendlyFire", or
//       not teammates) --> game event 23 to the server
//       otherwise                                 --> expires in 0.001 s
//   always --> collision shape none, scene object hidden, collision sound
//
// Game event 23, weapon hit (target 0x80000000, sender node: the weapon's):
//
//   code 23                       PutUInt8 [2]
//   weapon's state time (ms)      PutUInt32 [16]
//   target's node id              PutUInt16 [7]
//   target's object id            PutUInt16 [8]
//   weapon's object id            PutUInt16 [8]
//
// Definition keys (after StdObject's): "TimeOut" (0.2 s), "DeathTimeOut"
// (0.2 s), "Damage" (100; negative repairs), "DamageType" (2),
// "BatteryDrain" (0). Game thread only.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"
#include "quorvath2/oeobjects/stdobject.h"

// The record of object commands 9 (compute damage: `object` is the frame
// the vector is expressed in) and 10 (apply damage: `object` is the source).
struct DamageRecord {
    Object* object;
    float vector[3];
    int32_t sign;  // -1 when the damage is below 0, else 1
    float batteryDrain;
    int32_t damageType;
};

// The damage `amount` of a weapon whose rotation matrix is `weapon`, split
// over the three axes of `frame`: whole, signed units against the weapon's
// heading (row 2), whose magnitudes add up to the amount; the rounding rest
// lands on the third axis.
void ComputeDamageVector(const Matrix3& frame, const Matrix3& weapon, float amount, float out[3]);

// What a hit does, by the hit rules above.
enum class HitAction { kNone, kDamageTarget, kSendHitEvent, kExpire };

struct HitFacts {
    bool weaponLocal;
    bool targetLocal;
    int weaponKind;
    int targetKind;
    int targetCategory;
    bool haveSender;
    bool repair;        // damage below 0
    bool friendlyFire;  // "sFriendlyFire" not 0
    bool teammates;     // the scripts' teammate rule (asked only when needed)
};
HitAction DecideHit(const HitFacts& facts);

// The prototype maker of the class registry (registered from stdobject.cpp,
// so that linking the standard object links the weapon with it).
OEObject* MakeStdWeapon(const ParameterTable& params);

class StdWeapon : public StdObject {
public:
    // The time-out of a weapon that hit something and sent nothing.
    static constexpr float kExpireAfterHit = 0.001f;

    explicit StdWeapon(const ParameterTable& params);
    StdWeapon(const StdWeapon& other);

    Object* Clone() override;
    void StepLocal() override;   // life-time count-down, removal at 0
    void StepRemote() override;  // count-down only
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    void ReadParameters(const ParameterTable& params) override;
    // 9 (DamageRecord), 73 (float out: time-out), 74 (float in: time-out).
    long DoCommand(int command, void* arg) override;

    // Fills the record's vector (in the axes of its object), sign, drain and
    // type.
    void FillDamageRecord(DamageRecord* record);
    // Game event 23 for a hit on `target`; 1 when handed to the sender.
    int SendHitEvent(const Object* target);

    float m_timeout;
    float m_deathtimeout;
    int32_t m_damagetype;
    float m_damage;
    float m_batterydrain;

private:
    void ReadWeaponParameters(const ParameterTable& params);
    void FillDamage(DamageRecord* record, Object* frame);
    void ApplyHitRules(Object* other);
};
