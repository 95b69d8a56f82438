// StdShip: the world object of every ship. A standard object with mount
// points for add-ons (port list), the eight flight controls it hands to the
// add-on on its engine port, an energy store fed by its power cells, hit
// points kept as six directional damage counters, a regenerating shield with
// a flashing hull, damage effects that follow the health level, turrets on
// its turret mounts, and its own network state.
//
// Definition keys (after StdObject's), in reading order:
//
//   "CollisionDamageModifier" "PhysicalDamageModifier" "EnergyDamageModifier"
//   (floats, 1.0)  "DefaultRemoteEngine" (text, "Engine01")  "HitPoints"
//   (unsigned, 3000)  "ShieldMaxStrength" "ShieldRegenRate" "ShieldRepairTime"
//   (ints, 0)  then the port texts "ActivePorts" / "NumPowerCellPorts"
//   (shipports.h); with "MeshName" and a shield, the hull mesh
//   "gaf/" + MeshName + "_hull.dfs" registered as MeshName + "_hull".
//
// Lifecycle:
//
//   built from a definition (prototype) --Clone--> clone --Activate-->
//   in world (remote engine chosen for remote ships, turrets made for local
//   ones, zero hit points die) --StepLocal/StepRemote--> ... --Deactivate-->
//   out of the world (turrets removed, engine silenced, remote engine
//   released) --> destroyed with its last reference.
//
// The ship keeps no pointer into its definition: the port names point into
// the port list's own text copy, the remote engine name is a copy. Ports
// point at add-ons without holding them. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdobject.h"

class AddOn;
struct DamageRecord;

// The ship's controls, eight floats: three rotation axes, three translation
// axes (the third is forward thrust), brake and turbo.
struct ShipControls {
    float rotate[3];
    float translate[3];
    float brake;
    float turbo;
};
static_assert(sizeof(ShipControls) == 8 * sizeof(float), "eight control values");

// Six directional damage counters, then maximum and current hit points.
struct ShipHealth {
    enum Counter { kZMinus = 0, kZPlus, kXPlus, kXMinus, kYMinus, kYPlus, kCounters };
    uint32_t damage[kCounters];
    uint32_t maxHitPoints;
    uint32_t hitPoints;
};
static_assert(sizeof(ShipHealth) == 8 * sizeof(uint32_t), "six counters and two hit-point values");

// What ship command 17 writes, in this order (the head of the ship item's
// ship data record).
struct ShipPowerStatus {
    ShipPortList* ports;
    float energy;
    float energyFraction;  // energy / bestMaximum, 0 without a maximum
    float bestRecharge;    // largest "PowerIncrease" of the power cells
    float bestMaximum;     // largest "PowerMaximum" of the power cells
};

// True once the "StdShip" prototype class is registered (before main). A
// program that makes ships only through the class registry calls it once, so
// that the linker keeps the ship and its registration.
bool StdShipRegistered();

class StdShip : public StdObject {
public:
    static constexpr uint32_t kDefaultHitPoints = 3000;
    static constexpr float kDefaultMaxSpeed = 230.0f;
    static constexpr float kScannerRadius = 300.0f;
    static constexpr float kScannerAngle = 80.0f;
    static constexpr float kScannerTilt = 20.0f;
    // Below this speed a braking ship without thrust stops dead.
    static constexpr float kBrakeStopSpeed = 0.4f;
    // The shield hull shows this long after a hit.
    static constexpr float kShieldFlashSeconds = 2.0f;

    explicit StdShip(const ParameterTable& params);
    // Copies the parameters, colour, health and port list (add-ons
    // included); energy, shield, target, turrets and controls start empty.
    StdShip(const StdShip& other);
    ~StdShip() override;

    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void ReadParameters(const ParameterTable& params) override;
    // Dead-reckoned drift of the last state sent, with the orientation
    // quantised as the state writes it for ships below radius 100.
    float AdvancePrediction() override;
    // Sound, then collision damage (local) or the shield flash and the
    // parent's collision (remote).
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    long DoCommand(int command, void* arg) override;

    // The add-on on the engine port, or null.
    AddOn* EngineAddOn() const;
    // Damage or repair of command 10; 1 for every record (applied or
    // ignored by the rules), 0 without one.
    int ApplyDamage(DamageRecord* record);
    // Takes `amount` off the counters z+, y+, z-, x+, x-, y- in that order.
    void Repair(uint32_t amount);
    // Scanner effect made when missing and put in the scene; at `position`,
    // else at the third port, else at the origin.
    void SetScanning(const GVector* position);
    // Status bits and shield from a received state.
    void ApplyStatusByte(uint8_t status, int shield);
    // Bits 0-7 of the state's status byte.
    uint8_t StatusByte() const;
    // 1 while invulnerable, else current / maximum hit points.
    float HealthFraction() const;
    // 7 at 70 % and above, else tenths of the fraction.
    int HealthDisplayLevel() const;
    // Attaches or detaches the damage effects by the display level.
    void UpdateDamageEffects();
    // Current hit points := maximum - sum of counters, not below 0.
    void RecomputeHitPoints();
    // Regenerates a non-empty shield over `seconds`; reports it.
    void RegenerateShield(float seconds);
    // Energy := charge of the largest power cell (in the world only).
    void TakeEnergyFromPowerCells();
    void FillPowerStatus(ShipPowerStatus* status);
    // Releases the target, dies, and unless keep-on-death resets the health
    // and empties the ports (a local ship in the world, not yet dead).
    void Explode();

    // Parameters.
    std::string m_defaultremoteengine;
    uint32_t m_maxhitpoints;
    int m_shieldmaxstrength;
    int m_shieldregenrate;
    int m_shieldrepairtime;
    // State.
    float m_speed;
    float m_invulnerabletimer;
    int m_shieldstrength;
    int m_scanning;
    int m_lasthealthpercent;
    float m_damagemodifiers[3];  // collision, physical, energy
    uint16_t m_lastattackernode;
    uint16_t m_lastattackertype;
    int m_color;
    int m_radarvisibility;
    int m_radarlist;
    ShipPortList m_ports;  // ports, exhaust points, damage effects, extra nodes
    float m_energy;
    Object* m_target;             // one reference, or null
    NQMeshObject* m_shieldhull;   // owned, or null
    NQ3DObject* m_scannereffect;  // owned, or null
    std::vector<Object*> m_turrets;  // one reference each
    ShipHealth m_health;
    ShipControls m_controls;

private:
    AddOn* m_remoteengine;  // the engine a remote ship made for itself; one reference

    void ReadShipParameters(const ParameterTable& params);
    void BuildPortsAndHull(const ParameterTable& params);
    void DeleteHullAndScanner();
    void ReplaceTarget(Object* target);
    void ResetHealth();
    void ClearPortAddOns();
    void RecycleEngine();
    void ConnectRemoteEngine();
    void ReleaseRemoteEngine();
    void CreateTurrets();
    void RemoveTurrets();
    std::vector<NQMeshObject*> DetachTurretScenes();
    void DetachDamageEffects();
    void ShowShieldHull();
    void HideShieldHull();
    void HideScanner();
    void FollowVelocity();
    void StepShieldHull();
    void RechargeEnergy(float dt);
    void SetShield(int value);
    void SetShieldCapacity(int capacity);
    void SetColor(int color);
    void SetVisible(bool visible);
    void SetControls(const ShipControls* controls);
    bool SpendEnergy(float amount);
    void ExplodeCommand();
    void SetLastAttacker(uint32_t objectKey);
    void ReplaceHealth(const ShipHealth& health);
    void SilenceEngine(bool silence);
    // The engine add-on's use operation (trigger down) with `carrier`.
    void UseEngine(Object* carrier);
    void QueueStateUpdate();
    void ReportHealth();
    void DecodeAttachment(EncodeBuffer* buffer);
    bool TakeHit(Object* source, uint32_t amount, GVector* v);
    void AbsorbWithShields(uint32_t amount, GVector* v);
    void SendDamageEvent(Object* source, const GVector& v, bool damage, uint32_t amount);
    // The object engine's step length in seconds; 0 without an engine.
    static float StepSeconds();
    float EngineValue(int key) const;
};
