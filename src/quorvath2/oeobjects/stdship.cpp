// StdShip (drawn in stdship.h): definition, copying, world membership, the
// steps, energy, health level and damage effects, shield hull and scanner.
// The commands live in shipcommands.cpp, the network state in shipstate.cpp.
//
// Scene attachments, all owned by the ship and children of its scene object
// while shown:
//
//   shield hull     shown on a hit (clock reset to 0), taken down after 2 s
//   scanner effect  child + post list 0 from SetScanning until Deactivate
//   damage effects  child while its health index >= the display level
//
// Each is detached before the scene object goes (a redefinition rebuilds the
// scene object; the scene object destroys the children it still has).
#include "quorvath2/oeobjects/stdship.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/inventoryitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/shiphooks.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// Engine add-on name used when the definition gives no "DefaultRemoteEngine"; ReadShipParameters
// falls back to it too.
constexpr const char* kDefaultRemoteEngine = "Engine01";
constexpr const char* kTurretDefinition = "addon_generic_turret_02";
constexpr int kFullDisplayLevel = 7;
constexpr float kFullDisplayFraction = 0.7f;
constexpr int kScannerPort = 2;
constexpr int kLocalEventShield = 9;
const GVector kZero = {0.0f, 0.0f, 0.0f};

// Prototype maker handed to the class registry under "StdShip"; each call builds a fresh ship from
// the given definition table.
OEObject* MakeStdShip(const ParameterTable& params)
{
    return new StdShip(params);
}
// Registered before main from this file, so linking the ship links its maker.
const bool kRegistered = RegisterPrototypeClass("StdShip", MakeStdShip);

// Does nothing for a null scene object or one without a parent, so it can be called on anything
// already detached.
void Detach(NQ3DObject* scene)
{
    if (scene && scene->m_parent)
        scene->m_parent->RemoveChild(scene);
}

// Out of its parent and its post list.
void TakeOutOfScene(NQ3DObject* scene)
{
    // Detaching first and then leaving the post list means a null or never-posted object (m_post
    // == -1) passes through harmlessly.
    Detach(scene);
    if (scene && scene->m_post != -1)
        scene->RemovePost(scene->m_post);
}

// A null source gives null, and a clone of another type also comes back null through the
// dynamic_cast, so the copy then simply has no hull or scanner.
template <typename T>
T* CloneScene(const T* scene)
{
    return scene ? dynamic_cast<T*>(const_cast<T*>(scene)->Clone()) : nullptr;
}

}  // namespace

bool StdShipRegistered()
{
    return kRegistered;
}

float StdShip::StepSeconds()
{
    return TheObjectEngine ? TheObjectEngine->step_s : 0.0f;
}

// ---------------------------------------------------------------------------
// Construction, copying, destruction

StdShip::StdShip(const ParameterTable& params)
    : StdObject(params),
      m_defaultremoteengine(kDefaultRemoteEngine),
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
      m_controls{},
      m_remoteengine(nullptr)
{
    (void)kRegistered;
    // Ships fly no faster than this until an engine sets its own limit.
    speed_limited = 1;
    // The squared limit is set together with max_speed so the two stay consistent.
    max_speed = kDefaultMaxSpeed;
    max_speed_sq = kDefaultMaxSpeed * kDefaultMaxSpeed;
    // Parameters come first because BuildPortsAndHull reads m_shieldmaxstrength to decide whether
    // to load a hull.
    ReadShipParameters(params);
    // m_health starts zeroed, and ReadShipParameters resets it only when HitPoints differs from
    // the default 3000. This call therefore gives a default ship its 3000 hit points.
    ResetHealth();
    BuildPortsAndHull(params);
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
      m_shieldhull(CloneScene(other.m_shieldhull)),
      m_scannereffect(CloneScene(other.m_scannereffect)),
      m_health(other.m_health),
      m_controls{},
      m_remoteengine(nullptr)
{
    // The loop below then sets each port's add-on from the original, except a port holding the
    // original's remote engine. Ports beyond the shorter list keep what CopyFrom gave them.
    m_ports.CopyFrom(other.m_ports);
    // The clone carries the same add-ons, but not a remote engine: that
    // belongs to the ship that made it.
    for (size_t i = 0; i < m_ports.ports.size() && i < other.m_ports.ports.size(); ++i)
        if (other.m_ports.ports[i].addon != other.m_remoteengine)
            m_ports.ports[i].addon = other.m_ports.ports[i].addon;
    // The cloned hull is placed at the origin of whatever scene object it is later attached to.
    if (m_shieldhull)
        m_shieldhull->m_position = kZero;
}

StdShip::~StdShip()
{
    // Turrets go first because their link holds a reference to this ship. The remote engine is
    // then released while the port list still exists, so port 0 can be cleared before the ports
    // are.
    RemoveTurrets();
    ReplaceTarget(nullptr);
    ReleaseRemoteEngine();
    m_ports.Clear();
    DeleteHullAndScanner();
}

Object* StdShip::Clone()
{
    return new StdShip(*this);
}

// ---------------------------------------------------------------------------
// Definition

void StdShip::ReadShipParameters(const ParameterTable& params)
{
    // Index order matches m_damagemodifiers: collision, physical, energy; each missing key gives
    // 1.0.
    static const char* const kModifierKeys[3] = {"CollisionDamageModifier", "PhysicalDamageModifier",
                                                 "EnergyDamageModifier"};
    for (int i = 0; i < 3; ++i)
        m_damagemodifiers[i] = ParamFloat(params, kModifierKeys[i], 1.0f);
    const char* engine = ParamText(params, "DefaultRemoteEngine");
    m_defaultremoteengine = engine ? engine : kDefaultRemoteEngine;
    uint32_t hitPoints = static_cast<uint32_t>(ParamUnsigned(params, "HitPoints", kDefaultHitPoints));
    // Health is reset only when the maximum changes. For example, a redefinition from 3000 to 5000
    // gives full 5000 hit points, while an unchanged 3000 keeps the current damage counters.
    if (hitPoints != m_maxhitpoints) {
        m_maxhitpoints = hitPoints;
        ResetHealth();
    }
    m_shieldmaxstrength = static_cast<int>(ParamInt(params, "ShieldMaxStrength", 0));
    m_shieldregenrate = static_cast<int>(ParamInt(params, "ShieldRegenRate", 0));
    m_shieldrepairtime = static_cast<int>(ParamInt(params, "ShieldRepairTime", 0));
}

void StdShip::BuildPortsAndHull(const ParameterTable& params)
{
    m_ports.Parse(&params, m_meshobject);
    const char* meshName = ParamText(params, "MeshName");
    // A hull is loaded only for a ship with a positive shield maximum and a mesh name. For
    // MeshName "Cruiser" it is registered as "Cruiser_hull" and loaded from
    // "gaf/Cruiser_hull.dfs".
    if (!meshName || m_shieldmaxstrength <= 0)
        return;
    std::string name = std::string(meshName) + "_hull";
    std::string file = "gaf/" + name + ".dfs";
    m_shieldhull = GetStdObjectHooks().loadMeshObject(name.c_str(), file.c_str(), 0);
    if (m_shieldhull)
        GetStdObjectHooks().attachMeshEffects(m_shieldhull);
}

void StdShip::DeleteHullAndScanner()
{
    // Taken out of the scene before deletion, so a scene object that is later destroyed never
    // finds them among its children.
    TakeOutOfScene(m_shieldhull);
    TakeOutOfScene(m_scannereffect);
    delete m_shieldhull;
    delete m_scannereffect;
    m_shieldhull = nullptr;
    m_scannereffect = nullptr;
}

void StdShip::ReadParameters(const ParameterTable& params)
{
    // Damage effects belong to the old port list and are deleted here; BuildPortsAndHull parses a
    // new list further down.
    for (ShipDamageEffect& damage : m_ports.damageEffects) {
        Detach(damage.effect);
        delete damage.effect;
    }
    m_ports.damageEffects.clear();
    RecycleEngine();
    HideShieldHull();
    HideScanner();
    // Turret scenes must be off the old scene object before StdObject::ReadParameters replaces it.
    // They are hung on the new one afterwards; without a new scene object they stay unattached.
    std::vector<NQMeshObject*> turretScenes = DetachTurretScenes();
    StdObject::ReadParameters(params);
    for (NQMeshObject* scene : turretScenes)
        if (m_meshobject)
            m_meshobject->AddChild(scene);
    ReadShipParameters(params);
    // The remote engine and the old hull and scanner go before the ports are re-parsed, so nothing
    // points into the old port list.
    ReleaseRemoteEngine();
    DeleteHullAndScanner();
    BuildPortsAndHull(params);
    m_energy = 0.0f;
    // Energy is refilled from the cells only while the ship is in the world; otherwise it stays 0.
    if (IsValid())
        TakeEnergyFromPowerCells();
}

// ---------------------------------------------------------------------------
// Engine add-on

AddOn* StdShip::EngineAddOn() const
{
    // Port 0 is the engine port; an empty port list means no engine.
    return m_ports.ports.empty() ? nullptr : m_ports.ports[0].addon;
}

float StdShip::EngineValue(int key) const
{
    AddOn* engine = EngineAddOn();
    return engine ? engine->GetValue(key) : 0.0f;
}

void StdShip::UseEngine(Object* carrier)
{
    // A reference handed back is released with the handle.
    InventoryItemRef item;
    // The item handle is filled by Use if it hands anything back and released when it leaves
    // scope.
    if (AddOn* engine = EngineAddOn())
        engine->Use(kAddOnTriggerDown, item, carrier);
}

// Use without a ship, then with it: the engine lets go of its carrier and
// takes it up again.
void StdShip::RecycleEngine()
{
    if (EngineAddOn()) {
        UseEngine(nullptr);
        UseEngine(this);
    }
}

void StdShip::ConnectRemoteEngine()
{
    // A remote engine is made only for an existing, empty port 0, so a real add-on already mounted
    // there is never replaced.
    if (m_ports.ports.empty() || m_ports.ports[0].addon || !AddOnDefManager::Get())
        return;
    AddOn* engine = AddOnDefManager::Get()->CreateAddOn(m_defaultremoteengine.c_str());
    if (!engine)
        return;
    // The created engine sits at port 0's position, and m_remoteengine keeps the one reference the
    // ship holds on it.
    engine->mountposition = m_ports.ports[0].position;
    m_ports.ports[0].addon = engine;
    m_remoteengine = engine;
}

void StdShip::ReleaseRemoteEngine()
{
    if (!m_remoteengine)
        return;
    // Port 0 is cleared only if it still points at this engine, so an add-on put there since then
    // is left alone.
    if (!m_ports.ports.empty() && m_ports.ports[0].addon == m_remoteengine)
        m_ports.ports[0].addon = nullptr;
    m_remoteengine->Release();
    m_remoteengine = nullptr;
}

void StdShip::ClearPortAddOns()
{
    // The remote engine's reference is dropped first. The other ports hold no references, so their
    // pointers are simply cleared.
    ReleaseRemoteEngine();
    for (ShipPort& port : m_ports.ports)
        port.addon = nullptr;
}

// ---------------------------------------------------------------------------
// World membership

void StdShip::Activate()
{
    // The remote engine is connected before the engine lookup, so a remote ship's created engine
    // also gets the sound link and the use call.
    m_radarlist = 0;
    if (!IsLocalObject())
        ConnectRemoteEngine();
    if (AddOn* engine = EngineAddOn()) {
        engine->SetValue(AddOnValue::EngineSound, this);
        UseEngine(this);
    }
    // Energy is taken after the base activation because TakeEnergyFromPowerCells needs IsValid to
    // be true.
    StdObject::Activate();
    m_energy = 0.0f;
    if (IsValid())
        TakeEnergyFromPowerCells();
    m_lastattackernode = 0;
    // A ship entering with 0 hit points explodes at once; Explode itself acts only for a local
    // ship.
    if (m_health.hitPoints == 0)
        Explode();
    // Damage effects are attached now so that a damaged ship shows them as soon as it enters.
    UpdateDamageEffects();
    if (IsLocalObject())
        CreateTurrets();
}

void StdShip::CreateTurrets()
{
    uint32_t typeId = gObjectManager ? gObjectManager->GetTypeID(kTurretDefinition) : kNoTypeId;
    if (typeId == kNoTypeId || !TheObjectEngine)
        return;
    for (const ShipPort& port : m_ports.ports) {
        if (port.type != kPortTurret)
            continue;
        // Each turret is made from the generic turret definition at its port's position and
        // orientation. The engine assigns the state's key before the object is created.
        _object state{{port.position, kZero, port.orientation, kZero}, 0, key, typeId};
        TheObjectEngine->AssignID(state.key, nullptr);
        Object* turret = gObjectManager->CreateObject(&state);
        if (!turret)
            continue;
        // A failed creation is skipped. A created turret is hung on the ship, put in the world,
        // and its reference kept in m_turrets.
        AddChild(turret, port.position, port.orientation);
        turret->AddToWorld(1);
        m_turrets.push_back(turret);
    }
}

// Each turret leaves the ship and the world and is let go; the link to the
// ship holds a reference to the ship, so it is undone first.
void StdShip::RemoveTurrets()
{
    for (Object* turret : m_turrets) {
        if (turret->parent == this)
            RemoveChild(turret);
        // Only a turret still in the world is removed from it; each one is released either way.
        if (turret->IsValid())
            turret->RemoveFromWorld();
        turret->Release();
    }
    m_turrets.clear();
}

// Turret scene objects hang on the ship's; a redefinition replaces the
// ship's scene object (destroying its children), so they are taken off first.
std::vector<NQMeshObject*> StdShip::DetachTurretScenes()
{
    std::vector<NQMeshObject*> scenes;
    for (Object* turret : m_turrets) {
        NQMeshObject* scene = nullptr;
        // Only scenes hanging directly on the ship's current scene object are taken. Others are
        // left where they are and not returned.
        if (turret->Do(57, &scene) && scene && m_meshobject && scene->m_parent == m_meshobject) {
            Detach(scene);
            scenes.push_back(scene);
        }
    }
    return scenes;
}

void StdShip::Deactivate()
{
    // Only local ships made turrets in Activate, so only they remove them.
    if (IsLocalObject())
        RemoveTurrets();
    DetachDamageEffects();
    RecycleEngine();
    HideShieldHull();
    HideScanner();
    ReplaceTarget(nullptr);
    if (AddOn* engine = EngineAddOn()) {
        engine->SetValue(AddOnValue::EngineSound, nullptr);
        engine->SetValue(AddOnValue::Exhaust, nullptr);
        // A remote ship gives up the engine it made for itself; a local ship's engine add-on stays
        // on its port.
        if (!IsLocalObject())
            ReleaseRemoteEngine();
    }
    StdObject::Deactivate();
}

void StdShip::ReplaceTarget(Object* target)
{
    // The new target is referenced before the old one is released, so passing the current target
    // again never drops its last reference.
    if (target)
        target->AddRef();
    if (m_target)
        m_target->Release();
    m_target = target;
}

void StdShip::Explode()
{
    // Acts once: a ship that is already dead, remote, or out of the world does nothing.
    if (m_dead || !IsLocalObject() || !IsValid())
        return;
    ReplaceTarget(nullptr);
    Die(0);
    // With keep-on-death the ship keeps its damage and add-ons; otherwise health is full again and
    // every port is empty.
    if (m_keepondeath)
        return;
    ResetHealth();
    ClearPortAddOns();
}

void StdShip::QueueStateUpdate()
{
    if (TheObjectEngine)
        TheObjectEngine->QueueUpdate(this);
}

// ---------------------------------------------------------------------------
// Steps

void StdShip::StepLocal()
{
    // When the current mass is below base_mass, it is set to twice base_mass.
    if (base_mass > mass)
        SetMass(2.0f * base_mass);
    StdObject::StepLocal();
    const float dt = StepSeconds();
    // The timer may run below 0; HealthFraction treats any value up to 0 as not invulnerable.
    if (m_invulnerabletimer > 0.0f)
        m_invulnerabletimer -= dt;
    if (!m_dead) {
        // A target that has left the world is dropped here so it is never kept alive by the ship.
        if (m_target && !m_target->IsValid())
            ReplaceTarget(nullptr);
        for (const ShipPort& port : m_ports.ports)
            if (port.addon)
                port.addon->Update(dt);
        RegenerateShield(dt);
        RechargeEnergy(dt);
    }
    m_speed = Length(velocity);
    const ShipControls& c = m_controls;
    // The stop applies only while braking with no translation and no turbo. At speed 0.3 the ship
    // stops dead; at 0.5 it keeps drifting.
    if (c.brake > 0.0f && c.translate[0] == 0.0f && c.translate[1] == 0.0f && c.translate[2] == 0.0f &&
        c.turbo == 0.0f && m_speed < kBrakeStopSpeed) {
        velocity = kZero;
        m_speed = 0.0f;
    }
    // Damage effects are given the final velocity, after any brake stop above.
    FollowVelocity();
    StepShieldHull();
}

void StdShip::StepRemote()
{
    StdObject::StepRemote();
    if (!m_dead) {
        if (AddOn* engine = EngineAddOn()) {
            // A remote ship's engine is driven by the controls received in its state, handed over
            // on each step before the update.
            engine->SetValue(AddOnValue::Controls, &m_controls);
            engine->Update(StepSeconds());
        }
        RegenerateShield(StepSeconds());
    }
    FollowVelocity();
    StepShieldHull();
}

void StdShip::FollowVelocity()
{
    for (ShipDamageEffect& damage : m_ports.damageEffects)
        if (damage.attached)
            GetShipHooks().setEffectVelocity(damage.effect, &velocity);
}

void StdShip::StepShieldHull()
{
    // The hull is taken down once its clock, reset to 0 on each hit, passes 2 s.
    if (m_shieldhull && m_shieldhull->m_age > kShieldFlashSeconds)
        HideShieldHull();
}

// ---------------------------------------------------------------------------
// Energy

void StdShip::FillPowerStatus(ShipPowerStatus* status)
{
    status->ports = &m_ports;
    status->energy = m_energy;
    status->bestRecharge = 0.0f;
    status->bestMaximum = 0.0f;
    for (const ShipPort& port : m_ports.ports) {
        if (port.type != kPortPowerCell || !port.addon)
            continue;
        // The best recharge and the best maximum may come from different cells. Cells with maximum
        // 100 and 250 and recharge 5 and 3 give bestMaximum 250 and bestRecharge 5.
        status->bestRecharge = std::max(status->bestRecharge, port.addon->GetValue(AddOnValue::EnergyIncrease));
        status->bestMaximum = std::max(status->bestMaximum, port.addon->GetValue(AddOnValue::EnergyMaximum));
    }
    // With bestMaximum 250 and energy 125 the fraction is 0.5; a ship without cells gets 0.
    status->energyFraction = status->bestMaximum != 0.0f ? m_energy / status->bestMaximum : 0.0f;
}

void StdShip::RechargeEnergy(float dt)
{
    ShipPowerStatus power;
    FillPowerStatus(&power);
    // For dt 0.1 and recharge 5, energy rises by 0.5, capped at bestMaximum. With no power cells
    // the cap is 0, so energy drops to 0.
    m_energy += dt * power.bestRecharge;
    if (m_energy > power.bestMaximum)
        m_energy = power.bestMaximum;
    if (m_energy < 0.0f)
        m_energy = 0.0f;
}

void StdShip::TakeEnergyFromPowerCells()
{
    AddOn* best = nullptr;
    float bestCapacity = 0.0f;
    for (const ShipPort& port : m_ports.ports) {
        if (port.type != kPortPowerCell || !port.addon)
            continue;
        float capacity = port.addon->GetValue(AddOnValue::EnergyMaximum);
        // Strict comparison means the first of equally large cells wins. Cells with no positive
        // maximum leave the energy as it was.
        if (capacity > bestCapacity) {
            best = port.addon;
            bestCapacity = capacity;
        }
    }
    if (best)
        m_energy = best->GetValue(AddOnValue::Energy);
}

// ---------------------------------------------------------------------------
// Health

void StdShip::ResetHealth()
{
    std::fill(std::begin(m_health.damage), std::end(m_health.damage), 0u);
    m_health.maxHitPoints = m_maxhitpoints;
    m_health.hitPoints = m_maxhitpoints;
}

void StdShip::RecomputeHitPoints()
{
    // The counters are summed in 64 bits so six large counters cannot wrap. With maximum 3000 and
    // counters 1000 and 2500, the sum 3500 gives 0 hit points.
    uint64_t sum = 0;
    for (uint32_t counter : m_health.damage)
        sum += counter;
    m_health.hitPoints = sum < m_maxhitpoints ? static_cast<uint32_t>(m_maxhitpoints - sum) : 0u;
}

float StdShip::HealthFraction() const
{
    if (m_invulnerabletimer > 0.0f)
        return 1.0f;
    // Uses the health record's own maximum, which can differ from m_maxhitpoints; a zero maximum
    // counts as full health.
    if (m_health.maxHitPoints == 0)
        return 1.0f;
    return static_cast<float>(m_health.hitPoints) / static_cast<float>(m_health.maxHitPoints);
}

int StdShip::HealthDisplayLevel() const
{
    float fraction = HealthFraction();
    if (fraction >= kFullDisplayFraction)
        return kFullDisplayLevel;
    // Truncates: 0.69 gives 6, 0.65 gives 6, 0.05 gives 0.
    return static_cast<int>(fraction * 10.0f);
}

void StdShip::UpdateDamageEffects()
{
    const int level = HealthDisplayLevel();
    for (ShipDamageEffect& damage : m_ports.damageEffects) {
        // An index of -1 never shows. An effect with index 5 shows once the level is 5 or less,
        // that is below 60 % health; index 7 or more shows even at full health.
        bool wanted = damage.healthIndex != -1 && damage.healthIndex >= level;
        if (wanted == damage.attached)
            continue;
        // Without a scene object, a wanted effect stays detached and marked so; the next call
        // tries again.
        if (wanted && !m_meshobject)
            continue;
        if (wanted) {
            Detach(damage.effect);
            m_meshobject->AddChild(damage.effect);
        } else {
            Detach(damage.effect);
        }
        damage.attached = wanted;
    }
}

void StdShip::DetachDamageEffects()
{
    for (ShipDamageEffect& damage : m_ports.damageEffects) {
        if (damage.attached)
            Detach(damage.effect);
        // Flags are cleared for all effects, so the next UpdateDamageEffects attaches the wanted
        // ones again.
        damage.attached = false;
    }
}

// ---------------------------------------------------------------------------
// Shield

// {node id, object id, last reported health percent, shield strength}.
void StdShip::ReportHealth()
{
    EventBaseClient* sender = GetEventBaseClient();
    if (!sender)
        return;
    // The percent is the last value stored in m_lasthealthpercent, not recomputed here.
    uint32_t words[4] = {ObjectKeyNode(key), ObjectKeyId(key), static_cast<uint32_t>(m_lasthealthpercent),
                         static_cast<uint32_t>(m_shieldstrength)};
    // The local event handler reads the record the pointer carries.
    sender->LocalGameEvent(kLocalEventShield, reinterpret_cast<EncodeBuffer*>(words));
}

void StdShip::RegenerateShield(float seconds)
{
    // An empty shield (0) never regenerates, and a step that is not positive, including NaN, does
    // nothing.
    if (m_shieldstrength <= 0 || !(seconds > 0.0f) || m_shieldstrength >= m_shieldmaxstrength)
        return;
    // Rounding up gives at least 1 point per step for any positive rate. For 0.05 s at rate 30,
    // 1.5 becomes 2; strength 98 with maximum 100 then becomes 100.
    double gain = std::ceil(static_cast<double>(seconds) * m_shieldregenrate);
    double next = std::min<double>(m_shieldmaxstrength, m_shieldstrength + gain);
    m_shieldstrength = static_cast<int>(std::max(next, 0.0));
    ReportHealth();
}

// Shown: a child of the scene object with its clock at 0.
void StdShip::ShowShieldHull()
{
    if (!m_shieldhull || !m_meshobject)
        return;
    // It is re-parented only when it is not already on the current scene object; resetting the
    // clock restarts the 2 s display.
    if (m_shieldhull->m_parent != m_meshobject) {
        Detach(m_shieldhull);
        m_meshobject->AddChild(m_shieldhull);
    }
    m_shieldhull->m_age = 0.0f;
}

void StdShip::HideShieldHull()
{
    if (!m_shieldhull)
        return;
    Detach(m_shieldhull);
    // The clock is reset so a later show starts from 0.
    m_shieldhull->m_age = 0.0f;
}

void StdShip::SetShield(int value)
{
    // A negative maximum is treated as 0. With maximum 100 and strength 80, a value of 150 becomes
    // 100 with no flash, while -5 becomes 0 and flashes the hull.
    value = std::clamp(value, 0, std::max(m_shieldmaxstrength, 0));
    if (value == m_shieldstrength)
        return;
    if (value < m_shieldstrength)
        ShowShieldHull();
    m_shieldstrength = value;
    // Any change, up or down, queues a network state update.
    QueueStateUpdate();
}

// ---------------------------------------------------------------------------
// Scanner

void StdShip::SetScanning(const GVector* position)
{
    if (!m_scannereffect) {
        m_scannereffect = GetShipHooks().createScannerEffect(kScannerRadius, kScannerAngle, kScannerTilt);
        if (!m_scannereffect)
            return;
        // The position is chosen only when the effect is created; later calls keep where it
        // already is.
        if (position)
            m_scannereffect->m_position = *position;
        else if (m_ports.ports.size() > kScannerPort)
            m_scannereffect->m_position = m_ports.ports[kScannerPort].position;
        else
            m_scannereffect->m_position = kZero;
    }
    // An effect already in a post list is already active, so repeated calls do not post it twice
    // or restart its sweep.
    if (m_scannereffect->m_post != -1)
        return;
    // Without a scene object, the effect is posted but has no parent.
    if (m_meshobject && m_scannereffect->m_parent != m_meshobject) {
        Detach(m_scannereffect);
        m_meshobject->AddChild(m_scannereffect);
    }
    m_scannereffect->AddPost(0);
    GetShipHooks().resetScannerSweep(m_scannereffect);
}

void StdShip::HideScanner()
{
    // The effect is kept for the next SetScanning; only DeleteHullAndScanner frees it.
    TakeOutOfScene(m_scannereffect);
}
