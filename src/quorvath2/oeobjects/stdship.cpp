// StdShip (drawn in stdship.h).
#include "quorvath2/oeobjects/stdship.h"

#include "quorvath2/oeobjects/classregistry.h"

namespace {

OEObject* MakeStdShip(const ParameterTable& params)
{
    return new StdShip(params);
}
// Registered before main from this file, so linking the ship links its maker.
const bool kRegistered = RegisterPrototypeClass("StdShip", MakeStdShip);

}  // namespace

StdShip::StdShip(const ParameterTable& params)
    : StdObject(params),
      m_defaultremoteengine("Engine01"),
      m_maxhitpoints(kDefaultHitPoints),
      m_shieldmaxstrength(0),
      m_shieldregenrate(0),
      m_shieldrepairtime(0),
      m_speed(0.0f),
      m_invulnerabletimer(0.0f),
      m_shieldstrength(0),
      m_scanning(0),
      m_lasthealthpercent(-1),
      m_damagemodifiers{1.0f, 1.0f, 1.0f},
      m_lastattackernode(0),
      m_lastattackertype(0),
      m_color(0),
      m_radarvisibility(0),
      m_radarlist(0),
      m_energy(0.0f),
      m_target(nullptr),
      m_shieldhull(nullptr),
      m_scannereffect(nullptr),
      m_health{},
      m_controls{}
{
    (void)kRegistered;
}


StdShip::StdShip(const StdShip& other)
    : StdObject(other),
      m_defaultremoteengine(other.m_defaultremoteengine),
      m_maxhitpoints(other.m_maxhitpoints),
      m_shieldmaxstrength(other.m_shieldmaxstrength),
      m_shieldregenrate(other.m_shieldregenrate),
      m_shieldrepairtime(other.m_shieldrepairtime),
      m_speed(0.0f),
      m_invulnerabletimer(0.0f),
      m_shieldstrength(0),
      m_scanning(0),
      m_lasthealthpercent(-1),
      m_damagemodifiers{other.m_damagemodifiers[0], other.m_damagemodifiers[1], other.m_damagemodifiers[2]},
      m_lastattackernode(0),
      m_lastattackertype(0),
      m_color(other.m_color),
      m_radarvisibility(0),
      m_radarlist(0),
      m_energy(0.0f),
      m_target(nullptr),
      m_shieldhull(nullptr),
      m_scannereffect(nullptr),
      m_health(other.m_health),
      m_controls{}
{
}

StdShip::~StdShip() = default;

Object* StdShip::Clone() { return new StdShip(*this); }
void StdShip::Activate() { StdObject::Activate(); }
void StdShip::Deactivate() { StdObject::Deactivate(); }
void StdShip::StepLocal() { StdObject::StepLocal(); }
void StdShip::StepRemote() { StdObject::StepRemote(); }
void StdShip::EncodeState(EncodeBuffer* buffer) { StdObject::EncodeState(buffer); }
void StdShip::DecodeState(EncodeBuffer* buffer) { StdObject::DecodeState(buffer); }
void StdShip::ReadParameters(const ParameterTable& params) { StdObject::ReadParameters(params); }
long StdShip::DoCommand(int command, void* arg) { return StdObject::DoCommand(command, arg); }
AddOn* StdShip::EngineAddOn() const { return nullptr; }
void StdShip::ApplyDamage(DamageRecord*) {}
void StdShip::Repair(uint32_t) {}
void StdShip::SetScanning(const GVector*) {}
void StdShip::ApplyStatusByte(uint8_t, int) {}
uint8_t StdShip::StatusByte() const { return 0; }
float StdShip::HealthFraction() const { return 1.0f; }
int StdShip::HealthDisplayLevel() const { return 7; }
void StdShip::UpdateDamageEffects() {}
void StdShip::RecomputeHitPoints() {}
void StdShip::RegenerateShield(float) {}
void StdShip::TakeEnergyFromPowerCells() {}
void StdShip::FillPowerStatus(ShipPowerStatus*) {}
void StdShip::Explode() {}
