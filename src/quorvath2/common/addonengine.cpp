// The engine and the power cell.
//
// Engine force step (Use), with dt the object engine's step:
//
//   turbo control t > 0 and turbo allowed --draw t x turbo usage x dt-->
//       paid: turbo engaged     unpaid: turbo off until t returns to 0
//   no turbo: draw (right + up + forward) x usage x dt
//   force = overspeed push-back + brake + thrust (or turbo thrust), each
//           thrust axis with a drag that balances it at the speed limit
//   turn rates move toward the turn controls by at most 4 x dt per call;
//   torque damps the spin toward rate x spin constant / spin damper
//
// The held ship is counted; the engine lets go of it when it leaves the
// world (Update) or another ship is applied (Use).
#include "quorvath2/common/addonkinds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonsupport.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"

namespace {

// Turn rates move toward the turn controls by at most this much per second; at dt 0.02 each call
// moves a rate by 0.08, so going from 0 to a full control of 1 takes 13 steps.
constexpr float kTurnRateStep = 4.0f;       // per second
// Below this squared speed (about 0.000316 in speed) Force treats the ship as still: speed 0 and a
// zero direction, so it never divides by a near-zero length.
constexpr float kStillSpeedSquared = 1e-7f;
constexpr float kSoundFade = 0.04f;
// Caps the speed ratio used for engine pitch; with the default frequencies the rate tops out at
// 22050 + 4 x 66150 = 286650.
constexpr float kMaxSpeedRatio = 4.0f;

// Keeps the sound name strings from being assigned a null pointer when the key is absent.
const char* TextOr(const DefParams& params, const char* key, const char* fallback)
{
    const char* text = params.Get(key);
    return text ? text : fallback;
}

class EngineAddOn : public AddOn {
public:
    explicit EngineAddOn(const AddOnDef& def) : AddOn(def) { ReadOwn(); }
    // Copies only the values read from the definition; controls, turn rates, the held ship,
    // exhausts and sounds start empty, so a clone never shares the prototype's ship reference or
    // effect instances.
    EngineAddOn(const EngineAddOn& other);
    ~EngineAddOn() override;

    AddOn* Clone() override { return new EngineAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int command, InventoryItemRef& item, Object* carrier) override;
    void Update(float seconds) override;
    float GetValue(int key) override;
    void SetValue(int key, void* value) override;

private:
    void ReadOwn();
    // A negative turbo control counts as engaged too; turboAllowed is false after a failed turbo
    // draw until the control returns to 0.
    bool TurboEngaged() const { return controls.turbo != 0.0f && turboAllowed; }
    GVector Force(Object* ship, bool turbo) const;
    void Turn(Object* ship, float dt, bool turbo);
    void StepSounds(Object* ship, float ratio, bool turbo);
    void StepExhausts(Object* ship, float intensity);
    void RemoveExhausts();
    void StopSounds();

    float thrust = 50.0f;
    float maxSpeed = 50.0f;
    float turboThrust = 75.0f;
    float turboMaxSpeed = 75.0f;
    float brake = 5.0f;
    float brakePoint = 10.0f;
    float spin = 5.0f;
    float spinDamper = 4000.0f;
    float energyUsage = 0.0f;
    float turboEnergyUsage = 0.0f;
    float turnRates[3] = {0.0f, 0.0f, 0.0f};
    ShipControls controls{};
    Object* ship = nullptr;  // counted
    GVector exhaustVelocity{0.0f, 0.0f, 0.0f};
    const char* exhaustType = nullptr;
    // Effect instances created by StepExhausts for the current ship; each goes back through the
    // removeExhaust hook.
    std::vector<NQ3DObject*> exhausts;
    NQ3DObject* engineSound = nullptr;
    NQ3DObject* secondSound = nullptr;
    // 1 while the turbo sound plays; 0 otherwise, including while a blow-off sound plays in
    // secondSound.
    int32_t secondState = 0;
    std::string soundName, turboSoundName, blowOffSoundName;
    float idleFreq = 22050.0f, fullFreq = 88200.0f, idleVol = 200.0f, fullVol = 200.0f;
    bool energyFailed = false;
    bool muted = false;
    bool exhaustsCreated = false;
    // 1 shown or -1 hidden, set by SetValue(Exhaust) and handed to every exhaust created later.
    int32_t exhaustState = 1;
    bool turboAllowed = true;
};

EngineAddOn::EngineAddOn(const EngineAddOn& other)
    : AddOn(other),
      thrust(other.thrust), maxSpeed(other.maxSpeed), turboThrust(other.turboThrust),
      turboMaxSpeed(other.turboMaxSpeed), brake(other.brake), brakePoint(other.brakePoint),
      spin(other.spin), spinDamper(other.spinDamper), energyUsage(other.energyUsage),
      turboEnergyUsage(other.turboEnergyUsage), exhaustType(other.exhaustType),
      soundName(other.soundName), turboSoundName(other.turboSoundName),
      blowOffSoundName(other.blowOffSoundName), idleFreq(other.idleFreq), fullFreq(other.fullFreq),
      idleVol(other.idleVol), fullVol(other.fullVol), exhaustState(other.exhaustState)
{
}

EngineAddOn::~EngineAddOn()
{
    // Effects and sounds go before the ship reference is dropped, since the exhausts hang on that
    // ship.
    RemoveExhausts();
    StopSounds();
    if (ship) {
        ShipPortList* ports = nullptr;
        // Only port 0 of the ship's port list has its add-on link cleared; a ship without a port
        // list is just released.
        if (ship->Do(kAddOnObjectPortList, &ports) && ports && !ports->ports.empty())
            ports->ports[0].addon = nullptr;
        AddOnReleaseObject(ship);
    }
}

void EngineAddOn::ReadOwn()
{
    // Existing exhausts go so the next Update rebuilds them from the new ExhaustType; a reload
    // also shows a hidden exhaust again.
    RemoveExhausts();
    exhaustsCreated = false;
    exhaustState = 1;
    energyUsage = params.GetFloat("EnergyUsage", 0.0f);
    spin = params.GetFloat("SpinConst", 5.0f);
    thrust = params.GetFloat("ThrustConst", 50.0f);
    maxSpeed = params.GetFloat("MaxSpeed", 50.0f);
    turboThrust = params.GetFloat("TurboThrustConst", 75.0f);
    turboMaxSpeed = params.GetFloat("TurboMaxSpeed", 75.0f);
    turboEnergyUsage = params.GetFloat("TurboEnergyUsage", 0.0f);
    brake = params.GetFloat("BrakeConst", 5.0f);
    brakePoint = params.GetFloat("BrakePoint", 10.0f);
    spinDamper = params.GetFloat("SpinDamperConst", 4000.0f);
    // A nonzero MaxTurnSpeed replaces SpinDamperConst: with spin 5 and MaxTurnSpeed 2 the damper
    // is 2.5, and the torque target rate x spin / damper becomes rate x 2.
    float maxTurn = params.GetFloat("MaxTurnSpeed", 0.0f);
    if (maxTurn != 0.0f)
        spinDamper = spin / maxTurn;
    // Null here makes StepExhausts do nothing.
    exhaustType = params.Get("ExhaustType");
    soundName = TextOr(params, "Sound", "ship.engine");
    turboSoundName = TextOr(params, "SoundTurbo", "ship.engine.turbo");
    blowOffSoundName = TextOr(params, "SoundBOV", "ship.engine.bov");
    idleFreq = params.GetFloat("SoundIdleFreq", 22050.0f);
    fullFreq = params.GetFloat("SoundWOTFreq", 88200.0f);
    idleVol = params.GetFloat("SoundIdleVol", 200.0f);
    fullVol = params.GetFloat("SoundWOTVol", 200.0f);
}

void EngineAddOn::RemoveExhausts()
{
    for (NQ3DObject* exhaust : exhausts)
        GetAddOnHooks().removeExhaust(exhaust);
    exhausts.clear();
}

void EngineAddOn::StopSounds()
{
    if (engineSound)
        GetAddOnHooks().stopSound(engineSound, kSoundFade);
    if (secondSound)
        GetAddOnHooks().stopSound(secondSound, kSoundFade);
    engineSound = secondSound = nullptr;
    secondState = 0;
}

// Long: the force step is one sequence of rules over the same values.
void EngineAddOn::Use(int, InventoryItemRef& item, Object* carrier)
{
    // With neither spin nor thrust the engine does nothing, not even take hold of the carrier.
    if (spin == 0.0f && thrust == 0.0f)
        return;
    // Reset each call, so it marks only the step in which the turbo draw failed; StepSounds reads
    // it to start the blow-off sound.
    energyFailed = false;
    // A new carrier drops the old ship's exhausts and clears exhaustsCreated so the next Update
    // builds them on the new ship.
    if (carrier != ship) {
        RemoveExhausts();
        exhaustsCreated = false;
        AddOnHoldObject(ship, carrier);
    }
    // A null carrier leaves no ship and ends the step.
    if (!ship)
        return;
    const float dt = AddOnStepSeconds();
    bool drawn = false;
    // Turbo 1 with TurboEnergyUsage 10 at dt 0.02 draws 0.2; a failed draw locks turbo out until
    // the control returns to 0.
    if (controls.turbo != 0.0f && turboAllowed) {
        drawn = DrawAddOnEnergy(item, ship, controls.turbo * turboEnergyUsage * dt);
        if (!drawn) {
            turboAllowed = false;
            energyFailed = true;
        }
    }
    if (controls.turbo == 0.0f)
        turboAllowed = true;
    const bool turbo = TurboEngaged();
    // Without turbo the draw covers the three translate controls together: forward 1, EnergyUsage
    // 5, dt 0.02 draws 0.1. With turbo, drawn is the turbo draw's result.
    if (!turbo) {
        float sum = controls.translate[0] + controls.translate[1] + controls.translate[2];
        drawn = DrawAddOnEnergy(item, ship, sum * energyUsage * dt);
    }
    GVector force{0.0f, 0.0f, 0.0f};
    // No force when the draw failed, but Turn still runs below, so turn rates keep moving without
    // energy.
    if (thrust != 0.0f && drawn && maxSpeed != 0.0f)
        force = Force(ship, turbo);
    Turn(ship, dt, turbo);
    // A non-dynamic ship gets its turn rates updated but receives no force or torque.
    if (!ship->dynamic)
        return;
    ship->force += force;
    // Torque toward the smoothed turn rates; a zero damper gives none (its
    // gain limit is 0).
    if (spinDamper == 0.0f)
        return;
    const Matrix3& inv = ship->inv_inertia;
    GVector torque{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        GVector axis = AddOnAxis(ship, i);
        // The sum of entries i, 3+i and 6+i of the inverse inertia; the gain is capped at 1 / (sum
        // x dt^2) so a stiff damper cannot overshoot in one step. Example: sum 0.01, dt 0.02 gives
        // a cap of 250000, so a damper of 4000 is used as is.
        float column = inv.m[i] + inv.m[3 + i] + inv.m[6 + i];
        float k = std::min(spinDamper, 1.0f / (column * dt * dt));
        float w = Dot(axis, ship->angvelocity);
        // Pushes the spin w about axis i toward turnRates[i] x spin / spinDamper, proportionally
        // to the difference.
        torque += axis * (k * (turnRates[i] * spin / spinDamper - w));
    }
    // Scaled by dt, so the torque added per step is proportional to the step length.
    ship->torque += torque * dt;
}

GVector EngineAddOn::Force(Object* carrier, bool turbo) const
{
    const float limit = turbo ? turboMaxSpeed : maxSpeed;
    const GVector v = carrier->velocity;
    float speed = 0.0f;
    GVector u{0.0f, 0.0f, 0.0f};
    if (LengthSquared(v) >= kStillSpeedSquared) {
        speed = Length(v);
        u = v * (1.0f / speed);
    }
    GVector f{0.0f, 0.0f, 0.0f};
    // Above the limit, outside flight mode, the ship is pushed back along its velocity at twice
    // the thrust: thrust 50 gives 100.
    if (speed > limit && !GetAddOnHooks().flightMode())
        f = u * (-2.0f * thrust);
    const float b = controls.brake;
    // At or below the brake point braking is proportional to velocity and fades as the ship stops:
    // brake 5, point 10, speed 4, control 1 gives 2; above the point it is a constant b x brake,
    // equal at the point itself.
    if (speed <= brakePoint) {
        // At a brake point of 0 the ship is at rest here: nothing to brake.
        if (brakePoint != 0.0f)
            f -= v * (b * brake / brakePoint);
    } else {
        f -= u * (b * brake);
    }
    if (!turbo) {
        // L is the larger of speed and maxSpeed, so the drag also balances the thrust above
        // maxSpeed (then g x speed = thrust).
        const float L = std::max(speed, maxSpeed);
        // Each pair names the ship axis and the translate control that drives it; both entries are
        // equal.
        static const int kAxes[3][2] = {{2, 2}, {0, 0}, {1, 1}};  // forward, right, up
        for (const auto& pair : kAxes) {
            float c = controls.translate[pair[1]];
            if (c == 0.0f)
                continue;
            GVector A = AddOnAxis(carrier, pair[0]);
            float g = std::fabs(Dot(u, A));
            if (L != 0.0f)
                g = g * (thrust / L) * ((speed - L + thrust) / thrust);
            // Far below the limit the formula goes negative (maxSpeed 100, thrust 50, speed 20
            // gives -30/100) and is clamped so drag never pushes forward.
            g = std::max(g, 0.0f);
            // The drag uses |c|, so a reversed control drags as much as a forward one.
            f += A * (c * thrust) - v * (std::fabs(c) * g);
        }
    } else {
        // Turbo pushes along axis 2 only and uses turboMaxSpeed, not the larger of it and the
        // speed: turboThrust 75, limit 75, speed 150 along A gives g 2 and drag 300 against 75 of
        // thrust.
        GVector A = AddOnAxis(carrier, 2);
        float t = controls.turbo;
        float g = std::fabs(Dot(u, A));
        if (turboThrust != 0.0f && turboMaxSpeed != 0.0f)
            g = g * (turboThrust / turboMaxSpeed) * ((speed - turboMaxSpeed + turboThrust) / turboThrust);
        g = std::max(g, 0.0f);
        f += A * (t * turboThrust) - v * (t * g);
    }
    return f;
}

void EngineAddOn::Turn(Object*, float dt, bool turbo)
{
    // Turbo zeroes turn controls 0 and 1 in the stored controls, so they stay zero until new
    // controls arrive; only axis 2 keeps turning.
    if (turbo)
        controls.rotate[0] = controls.rotate[1] = 0.0f;
    const float step = kTurnRateStep * dt;
    for (int i = 0; i < 3; ++i) {
        float goal = controls.rotate[i];
        float& r = turnRates[i];
        // Example: rate 0, goal 1, dt 0.02 gives 0.08; the min and max stop the rate exactly at
        // the goal.
        r = r < goal ? std::min(goal, r + step) : std::max(goal, r - step);
    }
}

void EngineAddOn::Update(float)
{
    if (!ship)
        return;
    // A ship that left the world loses its exhausts and the engine's reference; later Updates
    // return at once.
    if (!ship->IsValid()) {
        RemoveExhausts();
        exhaustsCreated = false;
        AddOnReleaseObject(ship);
        return;
    }
    // Speed 100 with maxSpeed 50 gives 2; a maxSpeed of 0.001 or less gives 0.
    float ratio = maxSpeed > 0.001f ? Length(ship->velocity) / maxSpeed : 0.0f;
    ratio = std::min(ratio, kMaxSpeedRatio);
    const bool turbo = TurboEngaged();
    StepSounds(ship, ratio, turbo);
    // Turbo uses its control; otherwise half the forward control, at least 0.1: forward 1 gives
    // 0.5, forward 0.1 or a negative value gives 0.1.
    float intensity = 0.1f;
    if (turbo)
        intensity = controls.turbo;
    else if (controls.translate[2] != 0.0f)
        intensity = std::max(0.1f, controls.translate[2] * 0.5f);
    StepExhausts(ship, intensity);
}

void EngineAddOn::StepSounds(Object* carrier, float ratio, bool turbo)
{
    const AddOnHooks& hooks = GetAddOnHooks();
    // Sounds already playing are not stopped here; muting stops them through SetValue.
    if (!hooks.soundOutput() || muted)
        return;
    // A failed start is retried on every Update.
    if (!engineSound)
        engineSound = hooks.startSound(soundName.c_str());
    if (engineSound) {
        hooks.placeSound(engineSound, carrier);
        // Pitch is linear in the ratio: 0.5 with the defaults gives 22050 + 66150 x 0.5 = 55125.
        hooks.setSoundRate(engineSound, idleFreq + (fullFreq - idleFreq) * ratio);
    }
    // Leaving turbo or failing the turbo draw stops the turbo sound; only the failure starts the
    // blow-off sound, which stays in secondSound, placed each step, until turbo starts again.
    if (secondState == 1) {
        if (!turbo || energyFailed) {
            if (secondSound)
                hooks.stopSound(secondSound, kSoundFade);
            secondSound = nullptr;
            secondState = 0;
            if (energyFailed)
                secondSound = hooks.startSound(blowOffSoundName.c_str());
        }
    } else if (turbo) {
        // Entering turbo stops whatever second sound plays, the blow-off sound included.
        if (secondSound)
            hooks.stopSound(secondSound, kSoundFade);
        secondSound = hooks.startSound(turboSoundName.c_str());
        secondState = 1;
    }
    if (secondSound)
        hooks.placeSound(secondSound, carrier);
}

void EngineAddOn::StepExhausts(Object* carrier, float intensity)
{
    if (!exhaustType)
        return;
    const AddOnHooks& hooks = GetAddOnHooks();
    // The first call for a ship only builds the exhausts, each from the point's own effect or
    // ExhaustType; unbuilt ones are skipped.
    if (!exhaustsCreated) {
        exhaustVelocity = carrier->velocity;
        std::vector<ShipExhaustPoint>* points = nullptr;
        if (carrier->Do(kAddOnObjectExhausts, &points) && points) {
            for (const ShipExhaustPoint& point : *points) {
                const char* effect = point.effect ? point.effect : exhaustType;
                NQ3DObject* exhaust = hooks.createExhaust(effect, point.scale, carrier, point.position);
                if (!exhaust)
                    continue;
                hooks.exhaustVelocity(exhaust, exhaustVelocity);
                hooks.exhaustIntensity(exhaust, intensity);
                hooks.exhaustState(exhaust, exhaustState);
                exhausts.push_back(exhaust);
            }
        }
        // Set even when the ship reports no exhaust points, so nothing is retried until a reload,
        // a new carrier or the ship leaving the world.
        exhaustsCreated = true;
        return;
    }
    for (NQ3DObject* exhaust : exhausts) {
        hooks.exhaustVelocity(exhaust, carrier->velocity);
        hooks.exhaustIntensity(exhaust, intensity);
    }
}

float EngineAddOn::GetValue(int key)
{
    switch (key) {
    case AddOnValue::Ammo: return -1.0f;
    case AddOnValue::MaxSpeed: return maxSpeed;
    case AddOnValue::SpinConst: return spin;
    case AddOnValue::SpinDamperConst: return spinDamper;
    case AddOnValue::ThrustConst: return thrust;
    case AddOnValue::TurboThrustConst: return turboThrust;
    case AddOnValue::TurboMaxSpeed: return turboMaxSpeed;
    case AddOnValue::TurboEnergyUsage: return turboEnergyUsage;
    // Reads 0 while turbo is locked out, whatever the control holds.
    case AddOnValue::TurboControl: return turboAllowed ? controls.turbo : 0.0f;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

void EngineAddOn::SetValue(int key, void* value)
{
    switch (key) {
    case AddOnValue::Exhaust:
        // Any non-null pointer shows, null hides; applied to current exhausts and kept for new
        // ones.
        exhaustState = value ? 1 : -1;
        for (NQ3DObject* exhaust : exhausts)
            GetAddOnHooks().exhaustState(exhaust, exhaustState);
        break;
    case AddOnValue::EngineSound:
        muted = value == nullptr;
        if (muted)
            StopSounds();
        break;
    case AddOnValue::Controls:
        // The whole control block is copied; null leaves the current controls.
        if (value)
            controls = *static_cast<const ShipControls*>(value);
        break;
    case AddOnValue::Reset:
        // Clears controls and turn rates but not turboAllowed.
        controls = ShipControls{};
        std::fill(turnRates, turnRates + 3, 0.0f);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------

class PowerAddOn : public AddOn {
public:
    explicit PowerAddOn(const AddOnDef& def) : AddOn(def) { ReadOwn(); }
    AddOn* Clone() override { return new PowerAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int, InventoryItemRef&, Object*) override {}
    // Regenerates at rate per second, capped at maximum.
    void Update(float seconds) override { energy = std::min(maximum, energy + seconds * rate); }
    float GetValue(int key) override;
    void SetValue(int key, void* value) override;

private:
    void ReadOwn()
    {
        rate = params.GetFloat("PowerIncrease", 0.0f);
        maximum = params.GetFloat("PowerMaximum", 0.0f);
        // A reload refills the cell.
        energy = maximum;
    }

    float energy = 0.0f;
    float rate = 0.0f;
    float maximum = 0.0f;
};

float PowerAddOn::GetValue(int key)
{
    switch (key) {
    case AddOnValue::Ammo: return -1.0f;
    case AddOnValue::Energy: return energy;
    case AddOnValue::EnergyFraction: return energy / maximum;
    case AddOnValue::EnergyMaximum: return maximum;
    case AddOnValue::EnergyIncrease: return rate;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

void PowerAddOn::SetValue(int key, void* value)
{
    // Every key reads its value as a float pointer; a null pointer changes nothing except for
    // Reset.
    const float* amount = static_cast<const float*>(value);
    switch (key) {
    case AddOnValue::Energy: if (amount) energy = *amount; break;
    case AddOnValue::EnergyIncrease: if (amount) rate = *amount; break;
    case AddOnValue::AddEnergy: if (amount) energy += *amount; break;
    case AddOnValue::DrainEnergy: if (amount) energy -= *amount; break;
    case AddOnValue::Reset: energy = maximum; break;
    default: break;
    }
    // Keeps energy within 0 and the maximum: maximum 100, energy 90, AddEnergy 30 gives 100;
    // DrainEnergy 150 gives 0; a negative maximum holds it at 0.
    energy = std::clamp(energy, 0.0f, std::max(maximum, 0.0f));
}

}  // namespace

AddOn* CreateEngineAddOn(const AddOnDef& def)
{
    return new EngineAddOn(def);
}

AddOn* CreatePowerAddOn(const AddOnDef& def)
{
    return new PowerAddOn(def);
}
