// The lightning gun, the trigger beam and the segment pick.
//
// Lightning gun: inactive --Fire pays its energy--> active (an arc to the
// carrier's target, or to the first object along the nose within "Range";
// game event 9 "on" when it strikes something) --release, Reset, unpaid
// energy, no target without an item id--> inactive (event 9 "off"). With
// "Damage" every Fire pays again and damages the target; without it the
// arc costs its energy once.
//
// Trigger beam toggle, by Use command and state:
//
//   command      state 0          1                2              3
//   0 press      1, TurnOn        -                3, TurnOff     -
//   1 release    -                2 (target) or 0  -              0
//   2 force off  active: 0 / 3 / 0 / 0, TurnOff
//   3            create the effect object at the muzzle
//
// While on it drains energy from the carrier every Update and drops the
// lock, with a message, when the target leaves the range or the world.
#include "quorvath2/common/addonbeams.h"

#include <vector>

#include "quorvath2/common/addonhooks.h"
#include "quorvath2/common/addonkinds.h"
#include "quorvath2/common/addonsupport.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/stdweapon.h"

namespace {

constexpr float kLightningPickRadius = 0.01f;
constexpr float kPointDistanceBound = 1e30f;
constexpr float kZeroLengthSquared = 1e-6f;

// Turns the object's orientation quaternion into the rotation matrix that the collision-tree
// queries take.
Matrix3 RotationOf(const Object* object)
{
    Matrix3 m;
    QuatToMatrix3(&m, object->orientation);
    return m;
}

// Squared length below 1e-6, so length below 0.001, gives the zero vector instead of dividing by
// almost nothing: (3, 4, 0) has squared length 25 and becomes (0.6, 0.8, 0), while (0.0005, 0, 0)
// becomes (0, 0, 0).
GVector UnitOrZero(const GVector& v)
{
    float squared = LengthSquared(v);
    return squared < kZeroLengthSquared ? GVector{0.0f, 0.0f, 0.0f} : v * (1.0f / std::sqrt(squared));
}

// Only mesh and line shapes that carry a tree are measured against the tree; the segment pick
// skips every other object.
bool UsesTree(const Object* object)
{
    return (object->shape.kind == kShapeMesh || object->shape.kind == kShapeLine) && object->shape.tree;
}

// Squared distance from `point` to the object's collision tree (to its
// position without one), and the nearest point.
float DistanceSquaredTo(const Object* object, const GVector& point, GVector* nearest)
{
    // A null tree makes the distance measure from the object's position.
    return OBBTree::PointDistance(UsesTree(object) ? object->shape.tree : nullptr, object->position,
                                  RotationOf(object), object->shape.scale, point, nearest, kPointDistanceBound,
                                  nullptr);
}

// Takes the object out of the world only while it is still valid, then gives up this add-on's
// counted hold on it in either case.
void RemoveAndRelease(Object*& object)
{
    if (object && object->IsValid())
        object->RemoveFromWorld();
    AddOnReleaseObject(object);
}

// Shared with CollectHit through the user pointer. candidate is set before each object's segment
// query, so a hit knows which object it belongs to. bestDistance starts as the squared segment
// length and is what the caller gets when nothing is hit.
struct PickState {
    const GVector* start;
    Object* candidate;
    Object* best;
    float bestDistance;
    SegmentPickHit hit;
};

// Keeps the hit nearest to the segment start over all objects. The first hit is always taken, and
// a later one only when strictly nearer: hits 4 then 2 units away give squared distances 16 then
// 4, so the second wins. A missing normal is stored as the zero vector.
int CollectHit(const GVector* point, const GVector* normal, void* user)
{
    auto* state = static_cast<PickState*>(user);
    float d = LengthSquared(*point - *state->start);
    if (!state->best || d < state->bestDistance) {
        state->best = state->candidate;
        state->bestDistance = d;
        state->hit.point = *point;
        state->hit.normal = normal ? *normal : GVector{0.0f, 0.0f, 0.0f};
    }
    return 1;
}

// ---------------------------------------------------------------------------

class LightningAddOn : public AddOn {
public:
    // The base constructor fills params first, and ReadOwn reads from them.
    explicit LightningAddOn(const AddOnDef& def) : AddOn(def) { ReadOwn(); }
    LightningAddOn(const LightningAddOn& other);
    ~LightningAddOn() override;

    AddOn* Clone() override { return new LightningAddOn(*this); }
    // The base reload must run first so that params is current before ReadOwn reads it.
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int command, InventoryItemRef& item, Object* carrier) override;
    void Update(float seconds) override;
    float GetValue(int key) override;
    // Only Reset acts; every other key is ignored.
    void SetValue(int key, void* value) override
    {
        (void)value;
        if (key == AddOnValue::Reset)
            Stop();
    }

private:
    void ReadOwn();
    void Fire(InventoryItemRef& item, Object* carrier);
    void Stop();
    Object* Strike(Object* carrier, Object* target);
    void StartArc(Object* carrier);
    void Damage(Object* carrier, Object* target);
    void ShowLine(bool shown);

    float energyUsage = 0.0f;
    int32_t active = 0;
    int32_t damageType = 2;
    float batteryDrain = 0.0f;
    float damage = 0.0f;
    float range = 0.0f;
    Object* heldCarrier = nullptr;  // counted
    const char* texture = nullptr;
    // Made only by the copy constructor, so an add-on built straight from a definition has none,
    // and ShowLine and the endpoint update skip it.
    NQObject* line = nullptr;       // owned through the hooks
    bool lineShown = false;
};

// Copies the parameters but not active, the held carrier or the line state, so a clone starts
// inactive with a line of its own placed at the copied mount position.
LightningAddOn::LightningAddOn(const LightningAddOn& other)
    : AddOn(other),
      energyUsage(other.energyUsage), damageType(other.damageType), batteryDrain(other.batteryDrain),
      damage(other.damage), range(other.range), texture(other.texture)
{
    line = GetAddOnHooks().createLine(texture, mountposition);
}

// Stop runs first so that the "off" event and the arc's end still reach the carrier. After that
// the line is hidden and deleted.
LightningAddOn::~LightningAddOn()
{
    Stop();
    ShowLine(false);
    if (line)
        GetAddOnHooks().deleteLine(line);
    AddOnReleaseObject(heldCarrier);
}

// "DamageType" defaults to 2. The texture points into params and is valid until the next reload.
void LightningAddOn::ReadOwn()
{
    energyUsage = params.GetFloat("EnergyUsage", 0.0f);
    damage = params.GetFloat("Damage", 0.0f);
    range = params.GetFloat("Range", 0.0f);
    damageType = static_cast<int32_t>(params.GetInt("DamageType", 2));
    batteryDrain = params.GetFloat("BatteryDrain", 0.0f);
    texture = params.Get("LightningTexture");
}

// Calls the hook only on a real change of visibility, so repeated Stop or Fire calls do not show
// or hide the line twice.
void LightningAddOn::ShowLine(bool shown)
{
    if (!line || lineShown == shown)
        return;
    GetAddOnHooks().showLine(line, shown);
    lineShown = shown;
}

// Commands other than press and release are ignored.
void LightningAddOn::Use(int command, InventoryItemRef& item, Object* carrier)
{
    if (command == kAddOnTriggerDown)
        Fire(item, carrier);
    else if (command == kAddOnTriggerReleased)
        Stop();
}

// The carrier is held so that Stop or Update can later tell it the arc ended. The carrier gets the
// mount position with the start.
void LightningAddOn::StartArc(Object* carrier)
{
    AddOnHoldObject(heldCarrier, carrier);
    carrier->Do(kAddOnObjectArcStarted, &mountposition);
}

// Each axis of the push is the squared direction component times the step damage, so the sign goes
// in its own field. Direction (0.6, 0.8, 0), a step of 0.1 s and Damage 50 give k = 5 and (1.8,
// 3.2, 0).
void LightningAddOn::Damage(Object* carrier, Object* target)
{
    GVector dir = UnitOrZero(target->position - carrier->position);
    float k = AddOnStepSeconds() * damage;
    DamageRecord record{carrier, {dir.x * dir.x * k, dir.y * dir.y * k, dir.z * dir.z * k},
                        damage < 0.0f ? -1 : 1, batteryDrain, damageType};
    target->Do(kAddOnObjectDamage, &record);
}

void LightningAddOn::Fire(InventoryItemRef& item, Object* carrier)
{
    // A damage-free arc pays once, so while it is active a further press does nothing.
    if (active && damage == 0.0f)
        return;
    // With Damage, the cost is per step: EnergyUsage 20 and a 0.05 s step cost 1 per Fire. Without
    // Damage the whole EnergyUsage is paid once.
    float energy = damage != 0.0f ? energyUsage * AddOnStepSeconds() : energyUsage;
    // Without a carrier there is nothing to draw from or aim along.
    if (!DrawAddOnEnergy(item, carrier, energy) || !carrier) {
        Stop();
        return;
    }
    Object* target = AddOnCarrierTarget(carrier);
    // With no target the add-on needs an item id, strikes along the nose, and deals no damage. The
    // line is shown only when something was hit, but a damage-free arc starts either way.
    if (!target) {
        if (itemid == 0) {
            Stop();
            return;
        }
        if (active)
            return;
        active = 1;
        if (Strike(carrier, nullptr))
            ShowLine(true);
        if (damage == 0.0f)
            StartArc(carrier);
        return;
    }
    // Taken before anything changes, so that the first-strike steps below run only on the press
    // that activates the gun.
    const bool wasActive = active != 0;
    // The line follows the target on every Fire, not only on the first one.
    if (target->IsValid() && line)
        GetAddOnHooks().lineEndpoints(line, carrier->position, target->position);
    if (damage != 0.0f)
        Damage(carrier, target);
    if (!wasActive) {
        // The arc and the "on" event need an item id, but the line is shown even without one.
        if (itemid != 0) {
            if (damage == 0.0f)
                StartArc(carrier);
            Strike(carrier, target);
        }
        ShowLine(true);
    }
    active = 1;
}

Object* LightningAddOn::Strike(Object* carrier, Object* target)
{
    // With no given target, the first collision-tree object along the carrier's axis 2 within
    // "Range" is taken.
    if (!target) {
        GVector start = carrier->position;
        GVector end = start + AddOnAxis(carrier, 2) * range;
        target = PickObjectOnSegment(carrier, start, end, nullptr, kLightningPickRadius);
        if (!target)
            return nullptr;
    }
    // The carrier never strikes itself, and no event is sent in that case.
    if (target == carrier)
        return nullptr;
    SendAddOnBeamEvent(itemid, true, target);
    return target;
}

void LightningAddOn::Stop()
{
    // Does nothing when already inactive, so Reset, release and the destructor can all call it.
    if (!active)
        return;
    active = 0;
    SendAddOnBeamEvent(itemid, false, nullptr);
    ShowLine(false);
    if (heldCarrier) {
        heldCarrier->Do(kAddOnObjectArcStopped);
        AddOnReleaseObject(heldCarrier);
    }
}

// The step length is not used. This only ends a held arc whose carrier has left the world; active
// stays as it is until Stop runs.
void LightningAddOn::Update(float)
{
    if (heldCarrier && !heldCarrier->IsValid()) {
        heldCarrier->Do(kAddOnObjectArcStopped);
        AddOnReleaseObject(heldCarrier);
    }
}

float LightningAddOn::GetValue(int key)
{
    switch (key) {
    // Ammo reads -1 for this kind.
    case AddOnValue::Ammo: return -1.0f;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    default: return 0.0f;
    }
}

// ---------------------------------------------------------------------------

class TriggerAddOn : public AddOn {
public:
    explicit TriggerAddOn(const AddOnDef& def) : AddOn(def) { ReadOwn(); }
    TriggerAddOn(const TriggerAddOn& other);
    ~TriggerAddOn() override;

    AddOn* Clone() override { return new TriggerAddOn(*this); }
    void Reload(const AddOnDef& def) override
    {
        AddOn::Reload(def);
        ReadOwn();
    }
    void Use(int command, InventoryItemRef& item, Object* carrier) override;
    void Update(float seconds) override;
    float GetValue(int key) override;
    void SetValue(int key, void*) override
    {
        if (key == AddOnValue::Reset)
            TurnOff();
    }

private:
    void ReadOwn();
    void TurnOn(Object* carrier);
    void TurnOff();
    void CreateEffect();
    // Leaves the lock, with the message when there is one.
    void DropLock(const char* text);
    GVector Muzzle() const { return AddOnWorldPoint(heldCarrier, mountposition); }

    float energyUsage = 0.0f;
    // "Range" defaults to -1, which squares to 1.
    float rangeSquared = 1.0f;
    // Holds the low 16 bits of the type id of "Effect", or kNoTypeId when there is no effect name
    // or no object manager.
    uint32_t effectType = kNoTypeId;
    const char* beamEffect = nullptr;
    const char* distanceExceeded = nullptr;
    const char* distanceFail = nullptr;
    const char* targetDisappeared = nullptr;
    const char* targetFail = nullptr;
    int32_t active = 0;
    Object* heldCarrier = nullptr;  // counted, like the four below
    Object* heldTarget = nullptr;
    Object* effectObject = nullptr;
    Object* beamObject = nullptr;
    Object* spareObject = nullptr;
    // The toggle state of the Use table, separate from active: state 2 means a lock held after the
    // trigger was released.
    int32_t state = 0;
};

// Copies only the values read from parameters; the clone starts with state 0, inactive and holding
// nothing.
TriggerAddOn::TriggerAddOn(const TriggerAddOn& other)
    : AddOn(other),
      energyUsage(other.energyUsage), rangeSquared(other.rangeSquared), effectType(other.effectType),
      beamEffect(other.beamEffect), distanceExceeded(other.distanceExceeded), distanceFail(other.distanceFail),
      targetDisappeared(other.targetDisappeared), targetFail(other.targetFail)
{
}

// Releases the holds and removes the owned objects without sending the "off" event that TurnOff
// sends.
TriggerAddOn::~TriggerAddOn()
{
    AddOnReleaseObject(heldCarrier);
    AddOnReleaseObject(heldTarget);
    RemoveAndRelease(effectObject);
    RemoveAndRelease(beamObject);
    RemoveAndRelease(spareObject);
}

void TriggerAddOn::ReadOwn()
{
    energyUsage = params.GetFloat("EnergyUsage", 0.0f);
    float range = params.GetFloat("Range", -1.0f);
    rangeSquared = range * range;
    const char* effect = params.Get("Effect");
    effectType = effect && gObjectManager ? gObjectManager->GetTypeID(effect) & 0xffffu : kNoTypeId;
    beamEffect = params.Get("BeamEffect");
    distanceExceeded = params.Get("DistanceExceededStr");
    distanceFail = params.Get("DistanceFailStr");
    targetDisappeared = params.Get("TargetDisappearedStr");
    targetFail = params.Get("TargetFailStr");
}

void TriggerAddOn::Use(int command, InventoryItemRef&, Object* carrier)
{
    switch (command) {
    case 0:
        if (state == 0 && !active) {
            state = 1;
            TurnOn(carrier);
        } else if (state == 2) {
            state = 3;
            TurnOff();
        }
        break;
    case 1:
        // A release after a press keeps the beam on as state 2 only if the lock took; otherwise it
        // goes back to 0.
        if (state == 1)
            state = heldTarget ? 2 : 0;
        else if (state == 3)
            state = 0;
        break;
    case 2:
        if (active) {
            // A forced stop during a press goes to 3, so that the coming release returns the
            // toggle to 0.
            state = state == 1 ? 3 : 0;
            TurnOff();
        }
        break;
    case 3: CreateEffect(); break;
    default: break;
    }
}

void TriggerAddOn::TurnOn(Object* carrier)
{
    // Needs an item id and a carrier. A failed target or range check shows the definition's
    // message and leaves active at 0.
    if (active || itemid == 0 || !carrier)
        return;
    Object* target = AddOnCarrierTarget(carrier);
    if (!target || !target->IsValid()) {
        RaiseAddOnText(targetFail);
        return;
    }
    GVector nearest = target->position;
    // The distance must be strictly below the range; a NaN distance also fails this test.
    if (!(DistanceSquaredTo(target, carrier->position, &nearest) < rangeSquared)) {
        RaiseAddOnText(distanceFail);
        return;
    }
    AddOnHoldObject(heldCarrier, carrier);
    active = 1;
    SendAddOnBeamEvent(itemid, true, target);
    AddOnHoldObject(heldTarget, target);
    // The beam fence is built at the target point nearest the carrier, replacing any earlier
    // fence.
    if (beamEffect) {
        RemoveAndRelease(beamObject);
        beamObject = GetAddOnHooks().makeBeamFence(beamEffect, nearest, mountposition, carrier);
    }
}

void TriggerAddOn::TurnOff()
{
    // Guarded by active, so Reset, a forced stop and DropLock can each call it again safely.
    if (!active)
        return;
    active = 0;
    AddOnReleaseObject(heldCarrier);
    AddOnReleaseObject(heldTarget);
    RemoveAndRelease(effectObject);
    RemoveAndRelease(beamObject);
    RemoveAndRelease(spareObject);
    SendAddOnBeamEvent(itemid, false, nullptr);
}

void TriggerAddOn::DropLock(const char* text)
{
    RaiseAddOnText(text);
    // Resetting state lets the next press start a new lock.
    state = 0;
    TurnOff();
}

void TriggerAddOn::Update(float seconds)
{
    // The checks run in order: carrier gone, target gone, out of range, and only then the energy
    // drain. A distance exactly equal to the range keeps the lock.
    if (!active || !heldCarrier)
        return;
    if (!heldCarrier->IsValid()) {
        DropLock(nullptr);
        return;
    }
    if (!heldTarget || !heldTarget->IsValid()) {
        DropLock(targetDisappeared);
        return;
    }
    if (DistanceSquaredTo(heldTarget, heldCarrier->position, nullptr) > rangeSquared) {
        DropLock(distanceExceeded);
        return;
    }
    // Keeps the effect at the muzzle and turned toward the beam object every step.
    if (effectObject && beamObject) {
        GVector muzzle = Muzzle();
        effectObject->position = muzzle;
        effectObject->orientation = AddOnAimOrientation(UnitOrZero(beamObject->position - muzzle));
    }
    // The beam draws from the carrier itself, never through the item.
    float amount = seconds * energyUsage;
    if (!heldCarrier->Do(kAddOnObjectDrainEnergy, &amount))
        DropLock(nullptr);
}

void TriggerAddOn::CreateEffect()
{
    // Runs only while the beam is on, with a beam object and an effect type from "Effect".
    if (!active || effectType == kNoTypeId || !beamObject || !heldCarrier)
        return;
    GVector muzzle = Muzzle();
    Quaternion orientation = AddOnAimOrientation(UnitOrZero(beamObject->position - muzzle));
    Object* effect =
        AddOnCreateObject(effectType, heldCarrier, muzzle, GVector{0.0f, 0.0f, 0.0f}, orientation);
    if (!effect)
        return;
    // A death timer of -1 is passed so that the effect lasts until TurnOff or the destructor
    // removes it.
    int32_t never = -1;
    effect->Do(kAddOnObjectSetDeathTimer, &never);
    effect->AddToWorld(1);
    effect->dynamic = 1;
    RemoveAndRelease(effectObject);
    effectObject = effect;
}

float TriggerAddOn::GetValue(int key)
{
    switch (key) {
    case AddOnValue::Ammo: return -1.0f;
    case AddOnValue::GridPower: return static_cast<float>(gridpower);
    case AddOnValue::GridUsage: return static_cast<float>(gridusage);
    case AddOnValue::Active: return static_cast<float>(active);
    default: return 0.0f;
    }
}

// One list reused by every pick and cleared at the start of each; it is made on first use and
// never freed.
std::vector<OctreeEntry*>& PickCandidates()
{
    static auto* list = new std::vector<OctreeEntry*>();
    return *list;
}

}  // namespace

// The octree gives the entries within radius of the segment; then each tree object apart from
// exclude is tested against the exact segment. The result is the object with the hit nearest to
// start, or null. distanceSquared gets that hit's squared distance, or the squared segment length
// when nothing was hit, and hit stays zeroed in that case.
Object* PickObjectOnSegment(Object* exclude, const GVector& start, const GVector& end, float* distanceSquared,
                            float radius, SegmentPickHit* hit)
{
    PickState state{&start, nullptr, nullptr, LengthSquared(end - start), {}};
    std::vector<OctreeEntry*>& candidates = PickCandidates();
    candidates.clear();
    // Without an object engine there are no candidates, and the pick returns null.
    if (TheObjectEngine)
        TheObjectEngine->octree.QueryCylinder(candidates, start, end, -1, -1, radius);
    for (OctreeEntry* entry : candidates) {
        Object* object = entry ? entry->owner : nullptr;
        if (!object || object == exclude || !UsesTree(object))
            continue;
        state.candidate = object;
        OBBTree::SegmentQuery(object->shape.tree, object->position, RotationOf(object), object->shape.scale,
                              start, end, CollectHit, &state);
    }
    if (distanceSquared)
        *distanceSquared = state.bestDistance;
    if (hit)
        *hit = state.hit;
    return state.best;
}

// The new add-on starts with one reference, which belongs to the caller.
AddOn* CreateLightningAddOn(const AddOnDef& def)
{
    return new LightningAddOn(def);
}

AddOn* CreateTriggerAddOn(const AddOnDef& def)
{
    return new TriggerAddOn(def);
}
