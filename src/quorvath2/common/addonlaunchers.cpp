// The missile launcher and the mine launcher.
//
// Missile launcher burst:
//
//   idle --Fire, cooldown over--> first launch at once (burst remaining =
//   "BurstNumber", burst timer = "FireDelay") --Update: timer expired-->
//   next launch, timer = "BurstDelay" ... --remaining reaches 0, empty
//   magazine, unpaid energy or the carrier gone--> idle
//
// The delay is raised to cover a whole burst, so the trigger cannot start a
// new one before it ends. Dual fire launches from the mount and its mirror
// (x negated): alternating, or both at once. Without bursts the remaining
// count goes below 0 after each shot and only the cooldown gates the next.
//
// The mine launcher creates nothing itself: it spends energy and a round and
// asks the server (game event 133) to drop the mine.
#include "quorvath2/common/addonkinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/utils/mtrand.h"
#include "quorvath2/common/addonsupport.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectmanager.h"

namespace {

constexpr unsigned kOutOfMissilesMessage = 88;
constexpr unsigned kUnknownMissileMessage = 89;
constexpr unsigned kOutOfMinesMessage = 91;
constexpr float kUnknownTypeCooldown = 1.0f;
constexpr float kHalfPi = 1.57079632679489661923f;

// The client's message, or the system's own text while the client has not
// installed its table.
const char* MessageText(unsigned index, const char* fallback)
{
    const char* text = GetLogMessageText(index);
    return text && std::strcmp(text, "(null)") != 0 ? text : fallback;
}

uint32_t TypeIdOf(const char* name)
{
    return gObjectManager ? gObjectManager->GetTypeID(name) & 0xffffu : kNoTypeId;
}

// A word parameter: unchanged when missing, else on exactly for "true".
void ReadTrueWord(const DefParams& params, const char* key, bool& flag)
{
    if (const char* text = params.Get(key))
        flag = std::strcmp(text, "true") == 0;
}

// A word parameter that only "false" switches off.
void ReadFalseWord(const DefParams& params, const char* key, bool& flag)
{
    const char* text = params.Get(key);
    if (text && std::strcmp(text, "false") == 0)
        flag = false;
}

float UnitRandom()
{
    return static_cast<float>(static_cast<double>(rand()) / 2147483648.0);
}

// A direction of the carrier's frame in the world.
GVector Turned(const Object* carrier, const GVector& v)
{
    return AddOnWorldPoint(carrier, v) - carrier->position;
}

int32_t ClampedCount(int64_t count, int32_t maximum)
{
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int32_t>(maximum, 0)));
}

// What both launchers keep and answer: energy per launch, the magazine and
// its maximum, the delay between launches with its cooldown, and the type
// they launch.
class LauncherAddOn : public AddOn {
public:
    using AddOn::AddOn;
    float GetValue(int key) override;
    // Reset clears the cooldown; rounds are kept within 0 and the maximum.
    void SetValue(int key, void* value) override;

protected:
    // The parameters both read; the maximum under `maximumKey`.
    void ReadLauncher(const char* maximumKey);

    float energyUsage = 0.0f;
    float delay = 1.5f;
    float cooldown = 0.0f;
    int32_t ammo = 0;
    int32_t maximum = 5;
    uint32_t objectType = kNoTypeId;
};

void LauncherAddOn::ReadLauncher(const char* maximumKey)
{
    energyUsage = params.GetFloat("EnergyUsage", 0.0f);
    maximum = static_cast<int32_t>(params.GetInt(maximumKey, 5));
    delay = params.GetFloat("Delay", 1.5f);
    const char* type = params.Get("ObjectType");
    objectType = TypeIdOf(type ? type : "PointyMissile");
}

float LauncherAddOn::GetValue(int key)
{
    switch (key) {
    case AddOnValue::Ammo: return static_cast<float>(ammo);
    case AddOnValue::MaxAmmo: return static_cast<float>(maximum);
    case AddOnValue::Delay: return delay;
    case AddOnValue::Cooldown: return cooldown;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

void LauncherAddOn::SetValue(int key, void* value)
{
    if (key == AddOnValue::Reset) {
        cooldown = 0.0f;
        return;
    }
    if (!value)
        return;
    switch (key) {
    case AddOnValue::Ammo: ammo = ClampedCount(*static_cast<int32_t*>(value), maximum); break;
    case AddOnValue::AddAmmo:
        ammo = ClampedCount(static_cast<int64_t>(ammo) + *static_cast<int32_t*>(value), maximum);
        break;
    case AddOnValue::Cooldown: cooldown = *static_cast<float*>(value); break;
    default: break;
    }
}

class MissileAddOn : public LauncherAddOn {
public:
    explicit MissileAddOn(const AddOnDef& def) : LauncherAddOn(def)
    {
        projectilespeed = 50.0f;
        ReadOwn();
    }
    MissileAddOn(const MissileAddOn& other);
    AddOn* Clone() override { return new MissileAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int command, InventoryItemRef& item, Object* carrier) override
    {
        if (command == kAddOnTriggerDown)
            Fire(item, carrier);
    }
    void Update(float seconds) override;
    void SetValue(int key, void* value) override;

private:
    void ReadOwn();
    void Fire(InventoryItemRef& item, Object* carrier);
    // 1 when a missile left the magazine.
    int Launch(Object* carrier, bool mirrored);
    void EndBurst();
    float RandomDelay(float base) const;
    void ArmBurstTimer() { burstTimer = randomizeDelay ? RandomDelay(burstDelay) : burstDelay; }

    int32_t burstNumber = 0;
    float burstDelay = 0.1f;
    float fireDelay = 0.0f;
    float delayVariance = 0.1f;
    float launchMagnitude = 0.0f;
    float spreadCosine = 1.0f;
    float angleCosine = 1.0f;
    int32_t burstRemaining = 0;
    float burstTimer = 0.1f;
    GVector burstOffset{0.0f, 0.0f, 0.0f};
    InventoryItemRef heldItem;
    Object* heldCarrier = nullptr;  // not counted
    bool dualFire = false;
    bool simultaneous = true;
    bool side = false;
    bool homing = true;
    bool randomizeDelay = false;
    bool randomizeInitialDelay = false;
};

MissileAddOn::MissileAddOn(const MissileAddOn& other)
    : LauncherAddOn(other),
      burstNumber(other.burstNumber), burstDelay(other.burstDelay), fireDelay(other.fireDelay),
      delayVariance(other.delayVariance), launchMagnitude(other.launchMagnitude),
      spreadCosine(other.spreadCosine), angleCosine(other.angleCosine), burstTimer(other.burstTimer),
      burstOffset(other.burstOffset), dualFire(other.dualFire), simultaneous(other.simultaneous), side(other.side), homing(other.homing),
      randomizeDelay(other.randomizeDelay), randomizeInitialDelay(other.randomizeInitialDelay)
{
}

void MissileAddOn::ReadOwn()
{
    ReadLauncher("MaxMissiles");
    ReadFalseWord(params, "Homing", homing);
    burstNumber = static_cast<int32_t>(params.GetInt("BurstNumber", 0));
    burstDelay = params.GetFloat("BurstDelay", 0.1f);
    fireDelay = params.GetFloat("FireDelay", 0.0f);
    delayVariance = params.GetFloat("DelayVariance", 0.1f);
    launchMagnitude = params.GetFloat("RandomLaunchMagnitude", 0.0f);
    spreadCosine = std::sin(kHalfPi - params.GetFloat("RandomLaunchSpread", 0.0f));
    angleCosine = std::sin(kHalfPi - params.GetFloat("RandomLaunchAngle", 0.0f));
    burstOffset = GVector{0.0f, 0.0f, 0.0f};
    if (const char* offset = params.Get("BurstOffset"))
        ParseGVector(&burstOffset, offset);
    ReadTrueWord(params, "DualFire", dualFire);
    ReadFalseWord(params, "SimultaneousDualFire", simultaneous);
    ReadTrueWord(params, "RandomizeDelay", randomizeDelay);
    ReadTrueWord(params, "RandomizeInitialDelay", randomizeInitialDelay);
    if (burstNumber >= 1)
        delay = std::max(delay, static_cast<float>(burstNumber) * burstDelay);
    burstTimer = burstDelay;
}

float MissileAddOn::RandomDelay(float base) const
{
    float g = delayVariance * RandomGaussian();
    if (g < -base / 2.0f || g > base / 2.0f)
        g = 0.0f;
    return base + g;
}

// Long: the launch step is one sequence of gates, each of which may end the
// burst.
void MissileAddOn::Fire(InventoryItemRef& item, Object* carrier)
{
    if (burstNumber > 0 && burstRemaining == 0 && cooldown <= 0.0f) {
        heldCarrier = carrier;
        heldItem = item;
        burstRemaining = burstNumber;
        burstTimer = randomizeInitialDelay ? RandomDelay(fireDelay) : fireDelay;
        side = false;
    }
    if (ammo < 1) {
        if (cooldown <= 0.0f) {
            RaiseAddOnText(MessageText(kOutOfMissilesMessage, "<CLICK!> Out of missiles!"));
            cooldown = delay;
        }
        burstRemaining = 0;
        EndBurst();
        return;
    }
    if (!((burstRemaining >= 1 && burstTimer <= 0.0f) || cooldown <= 0.0f))
        return;
    if (!DrawAddOnEnergy(item, carrier, energyUsage)) {
        RaiseAddOnNoEnergy(objectType, itemid, energyUsage);
        cooldown = delay;
        burstRemaining = 0;
        EndBurst();
        return;
    }
    int used = 0;
    if (dualFire && !simultaneous) {
        side = !side;
        used += Launch(carrier, side);
    } else if (dualFire) {
        used += Launch(carrier, !side);
        if (ammo > 0)
            used += Launch(carrier, side);
    } else {
        used += Launch(carrier, side);
    }
    ReportAddOnAmmo(item, itemid);
    if (used > 0)
        SendAddOnFired(itemid, static_cast<uint32_t>(used));
    if (side)
        return;
    if (--burstRemaining != 0)
        return;
    EndBurst();
}

void MissileAddOn::EndBurst()
{
    heldCarrier = nullptr;
    heldItem.Reset();
}

// A launch whose missile object is not created takes no missile.
int MissileAddOn::Launch(Object* carrier, bool mirrored)
{
    if (objectType == kNoTypeId) {
        LogMessage(GetGameLog(), kUnknownMissileMessage, 65535u);
        cooldown = kUnknownTypeCooldown;
        return 0;
    }
    if (!carrier)
        return 0;
    Quaternion orientation = carrier->orientation;
    if (angleCosine != 0.0f) {
        GVector v;
        RandomGVector(&v, 1.0f, angleCosine, 1.0f);
        orientation = AddOnAimOrientation(Turned(carrier, v));
    }
    GVector offset = mountposition;
    if (burstNumber >= 1)
        offset += burstOffset * static_cast<float>(burstNumber + 1 - burstRemaining);
    if (mirrored)
        offset.x = -offset.x;
    GVector velocity = carrier->velocity;
    if (launchMagnitude != 0.0f) {
        float s = launchMagnitude * UnitRandom();
        GVector v{0.0f, 0.0f, s};
        if (spreadCosine != 0.0f)
            RandomGVector(&v, s, spreadCosine, 1.0f);
        velocity += Turned(carrier, v);
    }
    Object* missile =
        AddOnCreateObject(objectType, carrier, AddOnWorldPoint(carrier, offset), velocity, orientation);
    cooldown = delay;
    ArmBurstTimer();
    if (!missile) {
        LogPrintfLevel(GetGameLog(), 1, "Error! unable to instantiate missile type %u. %s(%d)\n", objectType,
                       "../quorvath2/oeobjects/addon", 1762);
        return 0;
    }
    Object* target = homing ? AddOnCarrierTarget(carrier) : nullptr;
    if (target && target->IsValid())
        missile->Do(kAddOnObjectSetTarget, target);
    missile->Do(kAddOnObjectSetShooter, carrier);
    missile->AddToWorld(1);
    missile->Release();
    --ammo;
    return 1;
}

void MissileAddOn::Update(float seconds)
{
    cooldown = std::max(0.0f, cooldown - seconds);
    if (burstNumber <= 0 || burstRemaining <= 0)
        return;
    if (!heldCarrier || !heldCarrier->IsValid()) {
        burstRemaining = 0;
        return;
    }
    burstTimer -= seconds;
    if (burstTimer <= 0.0f) {
        // Fire may end the burst and drop the held item: keep a handle.
        InventoryItemRef item = heldItem;
        Fire(item, heldCarrier);
    }
}

// Reset also ends a burst and draws the first launch's delay again.
void MissileAddOn::SetValue(int key, void* value)
{
    if (key == AddOnValue::Reset) {
        burstRemaining = 0;
        burstTimer = randomizeInitialDelay ? RandomDelay(fireDelay) : fireDelay;
        side = false;
    }
    LauncherAddOn::SetValue(key, value);
}

// ---------------------------------------------------------------------------

class MineAddOn : public LauncherAddOn {
public:
    explicit MineAddOn(const AddOnDef& def) : LauncherAddOn(def) { ReadOwn(); }
    AddOn* Clone() override { return new MineAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int command, InventoryItemRef& item, Object* carrier) override
    {
        if (command == kAddOnTriggerDown)
            Fire(item, carrier);
    }
    void Update(float seconds) override { cooldown = std::max(0.0f, cooldown - seconds); }

private:
    void ReadOwn()
    {
        ReadLauncher("MaxMines");
        launchVelocity = GVector{0.0f, 0.0f, 0.0f};
        if (const char* v = params.Get("Velocity"))
            ParseGVector(&launchVelocity, v);
    }
    void Fire(InventoryItemRef& item, Object* carrier);

    GVector launchVelocity{0.0f, 0.0f, 0.0f};
};

void MineAddOn::Fire(InventoryItemRef& item, Object* carrier)
{
    if (cooldown > 0.0f)
        return;
    if (ammo < 1) {
        RaiseAddOnText(MessageText(kOutOfMinesMessage, "<CLICK!> Out of mines!"));
        cooldown = delay;
        return;
    }
    if (!DrawAddOnEnergy(item, carrier, energyUsage)) {
        RaiseAddOnNoEnergy(objectType, itemid, energyUsage);
        cooldown = delay;
        return;
    }
    cooldown = delay;
    --ammo;
    ReportAddOnAmmo(item, itemid);
    SendAddOnMineDrop(itemid, objectType);
}

}  // namespace

AddOn* CreateMissileAddOn(const AddOnDef& def)
{
    return new MissileAddOn(def);
}

AddOn* CreateMineAddOn(const AddOnDef& def)
{
    return new MineAddOn(def);
}
