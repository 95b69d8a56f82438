// The laser: an energy weapon that creates one projectile per shot at the
// muzzle, aimed along the carrier's nose or, with auto-aim, at its led
// target, scattered by the inaccuracy.
//
// Charge weapon (several "ObjectType" names and "PowerLevels"):
//
//   idle --trigger held, cooldown over--> charging (each Update draws
//   seconds x rate and adds it to the charge; full at the last level)
//   --release--> Fire: the type of the highest level below the charge
//   charging --a charge step unpaid, "FireOnEmpty"--> Fire, latched until
//   the trigger is released
//
// Energy and ammunition are spent before the fired type is known to exist.
#include "quorvath2/common/addonkinds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonsupport.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectdef.h"
#include "quorvath2/oe/objectmanager.h"

namespace {

// Logged with objectType when the chosen shot type is unknown.
constexpr unsigned kUnknownLaserMessage = 87;
constexpr float kUnknownTypeCooldown = 1.0f;
// Squared length below which Normalised gives the zero vector, that is, a length under 0.001.
constexpr float kZeroLengthSquared = 1e-6f;

uint32_t TypeIdOf(const std::string& name)
{
    // Only the low 16 bits of the id are kept. Without an object manager the result is kNoTypeId.
    return gObjectManager ? gObjectManager->GetTypeID(name.c_str()) & 0xffffu : kNoTypeId;
}

// Only spaces separate the pieces, and runs of spaces never produce empty pieces, so "A  B " gives
// {"A","B"}. A null text gives an empty list.
std::vector<std::string> SplitAtBlanks(const char* text)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* c = text; c && *c; ++c) {
        if (*c == ' ') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece += *c;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// rand() / 2^31: a number in [0, 1).
float UnitRandom()
{
    return static_cast<float>(static_cast<double>(rand()) / 2147483648.0);
}

GVector Normalised(const GVector& v)
{
    float squared = LengthSquared(v);
    return squared < kZeroLengthSquared ? GVector{0.0f, 0.0f, 0.0f} : v * (1.0f / std::sqrt(squared));
}

// Elements 6–8 of the rotation matrix: the direction AutoAim compares against and Scatter returns
// as the new aim.
GVector ThirdRow(const Quaternion& q)
{
    Matrix3 m;
    QuatToMatrix3(&m, q);
    return GVector{m.m[6], m.m[7], m.m[8]};
}

// A charge weapon keeps its item and carrier between Use and Update, because charging and the
// release shot happen inside Update.
class LaserAddOn : public AddOn {
public:
    explicit LaserAddOn(const AddOnDef& def) : AddOn(def) { ReadOwn(); }
    LaserAddOn(const LaserAddOn& other);

    AddOn* Clone() override { return new LaserAddOn(*this); }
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
    void ReadTypes();
    void Fire(InventoryItemRef& item, Object* carrier);
    // The type of this shot; kNoTypeId to stop without a shot (charge mode
    // without charge or carrier).
    bool PickType(uint32_t* type);
    GVector AutoAim(Object* carrier, const GVector& muzzle, const GVector& forward) const;
    GVector Scatter(const GVector& aim) const;
    // Caps only from above. With the default maxAmmo of -1, every count becomes -1.
    void SetAmmo(int64_t count) { ammo = static_cast<int32_t>(std::min<int64_t>(count, maxAmmo)); }

    float energyUsage = 0.0f;
    int32_t alternate = 0;
    float delay = 0.15f;
    float cooldown = 0.0f;
    float inaccuracy = 0.0f;
    uint32_t objectType = kNoTypeId;
    float velocity = 150.0f;
    float threshold = 0.995f;
    int32_t ammo = 0;
    int32_t maxAmmo = -1;
    std::vector<uint32_t> objectTypes;
    std::vector<int32_t> powerLevels;
    float charge = 0.0f;
    float chargeRate = 80.0f;
    int32_t fireOnEmpty = 0;
    bool chargeMode = false;
    // Set by Use and cleared at the end of each Update past the cooldown, so charging continues
    // only while Use keeps arriving every frame.
    bool triggerHeld = false;
    bool charging = false;
    // Set by a FireOnEmpty shot. It blocks further charging until a frame with the trigger
    // released.
    bool latched = false;
    InventoryItemRef heldItem;
    Object* heldCarrier = nullptr;  // not counted
};

// The trigger, charging and latch flags, and the held item and carrier, are not copied. A clone
// therefore starts idle, though it keeps the charge.
LaserAddOn::LaserAddOn(const LaserAddOn& other)
    : AddOn(other),
      energyUsage(other.energyUsage), alternate(other.alternate), delay(other.delay),
      cooldown(other.cooldown), inaccuracy(other.inaccuracy), objectType(other.objectType),
      velocity(other.velocity), threshold(other.threshold), ammo(other.ammo), maxAmmo(other.maxAmmo),
      objectTypes(other.objectTypes), powerLevels(other.powerLevels), charge(other.charge),
      chargeRate(other.chargeRate), fireOnEmpty(other.fireOnEmpty), chargeMode(other.chargeMode)
{
}

void LaserAddOn::ReadOwn()
{
    // chargeRate and fireOnEmpty default to their current values, so on Reload a missing key keeps
    // the earlier setting.
    energyUsage = params.GetFloat("EnergyUsage", 0.0f);
    maxAmmo = static_cast<int32_t>(params.GetInt("MaxAmmo", -1));
    alternate = static_cast<int32_t>(params.GetInt("Alternate", 0));
    delay = params.GetFloat("Delay", 0.15f);
    inaccuracy = params.GetFloat("Inaccuracy", 0.0f);
    velocity = params.GetFloat("Velocity", 150.0f);
    threshold = params.GetFloat("AutoAimThreshhold", 0.995f);
    chargeRate = params.GetFloat("ChargeRate", chargeRate);
    fireOnEmpty = static_cast<int32_t>(params.GetInt("FireOnEmpty", fireOnEmpty));
    ReadTypes();
    cooldown = 0.0f;
    ammo = 0;
    charge = 0.0f;
    triggerHeld = charging = latched = false;
    projectilespeed = velocity;
    autoaimthreshold = threshold;
    // projectilelife stays 0 unless the first type's prototype answers kAddOnObjectLife.
    projectilelife = 0.0f;
    uint32_t first = objectTypes.empty() ? objectType : objectTypes.front();
    ObjectDef* def = gObjectManager && first != kNoTypeId ? gObjectManager->GetDef(first) : nullptr;
    if (Object* prototype = def ? def->GetPrototype() : nullptr)
        prototype->Do(kAddOnObjectLife, &projectilelife);
}

void LaserAddOn::ReadTypes()
{
    const char* text = params.Get("ObjectType");
    std::vector<std::string> names = SplitAtBlanks(text);
    objectTypes.clear();
    for (const std::string& name : names)
        objectTypes.push_back(TypeIdOf(name));
    // Charge mode needs a space in ObjectType and a PowerLevels key. "LaserA LaserB LaserC" with
    // "20 50" charges. A single name falls to the last branch, which uses "StdLaser" when the key
    // is missing.
    chargeMode = text && std::strchr(text, ' ') != nullptr;
    powerLevels.clear();
    const char* levels = params.Get("PowerLevels");
    for (const std::string& level : SplitAtBlanks(levels))
        powerLevels.push_back(atoi(level.c_str()));
    if (!levels)
        chargeMode = false;
    // Several names without "PowerLevels" fire the first of them.
    if (chargeMode)
        objectType = objectTypes.empty() ? kNoTypeId : objectTypes.front();
    else if (objectTypes.size() > 1)
        objectType = objectTypes.front();
    else
        objectType = TypeIdOf(text ? text : "StdLaser");
}

void LaserAddOn::Use(int command, InventoryItemRef& item, Object* carrier)
{
    // Only trigger-down counts. Without charge mode the shot is fired at once. In charge mode this
    // only records the press for Update.
    if (command != kAddOnTriggerDown)
        return;
    if (!chargeMode) {
        Fire(item, carrier);
        return;
    }
    heldItem = item;
    heldCarrier = carrier;
    triggerHeld = true;
}

void LaserAddOn::Update(float seconds)
{
    cooldown = std::max(0.0f, cooldown - seconds);
    // Returning during cooldown skips the reset of triggerHeld, so a press made then still counts
    // once the cooldown ends.
    if (cooldown > 0.0f || !chargeMode)
        return;
    if (!triggerHeld) {
        if (charging) {
            Fire(heldItem, heldCarrier);
            charging = false;
        } else {
            latched = false;
        }
    } else if (!latched) {
        charging = true;
        // A full charge draws nothing more and waits for release. At 80 per second, a 0.05 s frame
        // draws 4, so levels "20 50" are full after 13 frames.
        bool full = powerLevels.empty() || charge >= static_cast<float>(powerLevels.back());
        if (!full) {
            float amount = seconds * chargeRate;
            if (DrawAddOnEnergy(heldItem, heldCarrier, amount)) {
                charge += amount;
            } else if (fireOnEmpty) {
                Fire(heldItem, heldCarrier);
                charging = false;
                latched = true;
            }
        }
    }
    triggerHeld = false;
}

bool LaserAddOn::PickType(uint32_t* type)
{
    if (!chargeMode) {
        *type = objectType;
        return true;
    }
    // A dead carrier or an empty charge yields no shot. The energy and round Fire already took are
    // not returned.
    if (!heldCarrier || !heldCarrier->IsValid() || charge == 0.0f) {
        charge = 0.0f;
        return false;
    }
    size_t index = 0;
    // Counts the levels strictly below the charge. With levels 20 and 50, a charge of 20 picks
    // type 0, 35 picks type 1, and 60 picks type 2.
    for (int32_t level : powerLevels)
        index += static_cast<float>(level) < charge ? 1 : 0;
    charge = 0.0f;
    // More levels than types: the last type.
    if (objectTypes.empty())
        return false;
    *type = objectTypes[std::min(index, objectTypes.size() - 1)];
    return true;
}

void LaserAddOn::Fire(InventoryItemRef& item, Object* carrier)
{
    // maxAmmo of 0 or below leaves the magazine unchecked.
    if (cooldown > 0.0f || (maxAmmo > 0 && ammo < 1))
        return;
    if (!DrawAddOnEnergy(item, carrier, energyUsage)) {
        RaiseAddOnNoEnergy(objectType, itemid, energyUsage);
        return;
    }
    if (maxAmmo > 0) {
        --ammo;
        ReportAddOnAmmo(item, itemid);
        SendAddOnFired(itemid, 1);
    }
    uint32_t type = kNoTypeId;
    if (!PickType(&type))
        return;
    if (type == kNoTypeId) {
        LogMessage(GetGameLog(), kUnknownLaserMessage, objectType);
        cooldown = kUnknownTypeCooldown;
        return;
    }
    if (!carrier)
        return;
    const GVector muzzle = AddOnWorldPoint(carrier, mountposition);
    const GVector forward = AddOnAxis(carrier, 2);
    GVector aim = AutoAim(carrier, muzzle, forward);
    if (inaccuracy != 0.0f)
        aim = Scatter(aim);
    GVector shotVelocity = aim * velocity + carrier->velocity;
    // The carrier's velocity is added to the shot's, so a shot at 150 from a carrier moving 20
    // along the aim travels at 170.
    Object* shot = AddOnCreateObject(type, carrier, muzzle, shotVelocity, AddOnAimOrientation(aim));
    if (shot) {
        // The shooter is only set for carriers that answer as turrets. Release drops the creator's
        // reference once the shot is in the world.
        int32_t turret = 0;
        if (carrier->Do(kAddOnObjectIsTurret, &turret) && turret)
            shot->Do(kAddOnObjectSetShooter, carrier);
        shot->AddToWorld(1);
        shot->Release();
    }
    cooldown = delay;
    // Mirroring the mount's x after each shot makes the next one leave from the other side.
    if (alternate)
        mountposition.x = -mountposition.x;
}

GVector LaserAddOn::AutoAim(Object* carrier, const GVector& muzzle, const GVector& forward) const
{
    // Aiming uses the led target direction only when the console switch is on and a valid target
    // other than the carrier exists.
    if (!GetAddOnHooks().autoAim())
        return forward;
    Object* target = AddOnCarrierTarget(carrier);
    if (!target || target == carrier || !target->IsValid())
        return forward;
    GVector delta = target->position - muzzle;
    // Three fixed-point steps estimate where the target will be. relative × d is how far the
    // target moves, relative to the carrier, while a shot covers distance d.
    if (velocity > 0.0f) {
        GVector relative = (target->velocity - carrier->velocity) * (1.0f / velocity);
        float d0 = Length(delta);
        float d1 = Length(delta + relative * d0);
        float d2 = Length(delta + relative * d1);
        delta += relative * d2;
    }
    delta = Normalised(delta);
    // The negated test also rejects NaN. A threshold of 0.995 accepts leads within about 5.7
    // degrees of the nose.
    if (!(Dot(forward, delta) > threshold))
        return forward;
    float cone = 0.0f;
    // A carrier that reports a cone cosine also requires the lead to lie within that cone around
    // the mount's forward row.
    if (carrier->Do(kAddOnObjectConeCosine, &cone))
        return Dot(delta, ThirdRow(mountorientation)) > cone ? delta : forward;
    return delta;
}

GVector LaserAddOn::Scatter(const GVector& aim) const
{
    float u1 = UnitRandom();
    float u2 = UnitRandom();
    float u3 = UnitRandom();
    // The axis is drawn from the cube [-1,1]³ and normalised; a zero vector gives no scatter. The
    // turn is uniform in [0, inaccuracy).
    GVector r = Normalised(GVector{1.0f - 2.0f * u1, 1.0f - 2.0f * u2, 1.0f - 2.0f * u3});
    GVector w = r * (UnitRandom() * inaccuracy);
    Quaternion q = AddOnAimOrientation(aim);
    QuatAddAngularVelocity(&q, w);
    return ThirdRow(q);
}

float LaserAddOn::GetValue(int key)
{
    // Keys not listed answer 0.
    switch (key) {
    case AddOnValue::Ammo: return static_cast<float>(ammo);
    case AddOnValue::MaxAmmo: return static_cast<float>(maxAmmo);
    case AddOnValue::Delay: return delay;
    case AddOnValue::AutoAimThreshhold: return threshold;
    case AddOnValue::Velocity: return velocity;
    case AddOnValue::Cooldown: return cooldown;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

void LaserAddOn::SetValue(int key, void* value)
{
    // Reset is handled before the null check, so it works with a null value.
    if (key == AddOnValue::Reset) {
        cooldown = 0.0f;
        return;
    }
    if (!value)
        return;
    switch (key) {
    case AddOnValue::Ammo: SetAmmo(*static_cast<int32_t*>(value)); break;
    // The sum is taken in 64 bits, then capped by SetAmmo.
    case AddOnValue::AddAmmo: SetAmmo(static_cast<int64_t>(ammo) + *static_cast<int32_t*>(value)); break;
    case AddOnValue::AutoAimThreshhold:
        threshold = *static_cast<float*>(value);
        // The mirrors in the base class are kept equal to the laser's own values.
        autoaimthreshold = threshold;
        break;
    case AddOnValue::Velocity:
        velocity = *static_cast<float*>(value);
        projectilespeed = velocity;
        break;
    case AddOnValue::Cooldown: cooldown = *static_cast<float*>(value); break;
    default: break;
    }
}

}  // namespace

AddOn* CreateLaserAddOn(const AddOnDef& def)
{
    return new LaserAddOn(def);
}
