// The radar's per-frame work: selection rules, contact classification and
// fading, radar sources through relays, line of sight, the lock-on warning
// and the aim point. See radar.h for ownership and the radar-source model.
//
// Lock-on warning, with d = min(sqrt(lock distance), 500) - 50:
//
//   no lock      -> both sounds off, beep timer -1 (not advanced)
//   d <= 0       -> beep off, continuous on, timer 0
//   otherwise    -> continuous off (timer 0), or beep cadence: interval
//                   d / 500 s between beeps, each beep cut after 0.25 s
#include "quorvath3/radar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/turretseat.h"

namespace {

// Event code that SetSelection sends on every change of selection.
constexpr int kGameEventTargetChanged = 63;
// TickSourceQueue evaluates at most one queued object for each 0.02 s of accumulated frame time.
constexpr float kSourceTick = 0.02f;
// Grace period: while under 2001 ms have passed since CanSelect last answered 1, Selectability
// answers 2 rather than 0 for a player ship that has lost its radar source.
constexpr int32_t kGraceMs = 2001;

// Every hook may be null, and the wrappers below fall back to 0, false or null.
RadarHooks g_hooks;
HUDSettings g_hud;
// Set by the Radar constructor and cleared by its destructor, so GetRadar is null when no radar
// exists.
Radar* g_radar = nullptr;
// Round-robin queue of object keys. Enqueue appends a key, and TickSourceQueue moves the evaluated
// key to the back.
std::deque<ObjectKey> g_sourceQueue;
float g_queueAccumulator = 0;

// Do with one out-argument; true when the object answered.
template <typename T>
bool Ask(Object* object, int code, T* value)
{
    // Callers preset *value and use that preset as the default when they ignore the return value.
    return object->Do(code, value) != 0;
}

int32_t NowMs() { return g_hooks.NowMs ? g_hooks.NowMs() : 0; }
bool FogOn() { return g_hooks.FogOn && g_hooks.FogOn(); }
Object* PlayerShip() { return g_hooks.PlayerShip ? g_hooks.PlayerShip() : nullptr; }

uint16_t OwnNode() { return TheObjectEngine ? TheObjectEngine->GetID() : 0; }
// The own node in the high 16 bits with id 0. This is the key of the own AWACS entry and the
// source recorded for direct sightings.
ObjectKey OwnNodeKey() { return static_cast<ObjectKey>(OwnNode()) << 16; }
bool IsLocalObject(const Object* object) { return ObjectKeyNode(object->key) == OwnNode(); }

Object* Find(ObjectKey key) { return TheObjectEngine ? TheObjectEngine->FindObject(key) : nullptr; }
// A null pointer counts as inactive, so callers can pass the result of Find straight in.
bool IsActive(const Object* object) { return object && object->IsValid(); }

// The low 16 bits, signed, of the word after the key.
bool NegativeStateTag(const Object* object)
{
    // Tests the sign bit of the low half. For example, type 0x0001FFFF gives int16 -1 and so true.
    return static_cast<int16_t>(object->type & 0xffffu) < 0;
}

// The preset is the starting value passed to Do 105 and comes back unless the object writes a
// source.
ObjectKey RadarSourceOf(Object* object, ObjectKey preset = 0)
{
    int32_t source = static_cast<int32_t>(preset);
    Ask(object, 105, &source);
    return static_cast<ObjectKey>(source);
}

// A stored 0 means no source. ClassifyContact then hides player ships that have it.
void StoreRadarSource(Object* object, ObjectKey source)
{
    int32_t value = static_cast<int32_t>(source);
    object->Do(106, &value);
}

// The blip override of Do 84: a type and a size factor.
struct BlipOverride {
    // Filled by Do 84 in ClassifyContact, which uses only the type.
    int32_t type = 2;
    float size = 1.0f;
};

}  // namespace

RadarHooks& GetRadarHooks() { return g_hooks; }
HUDSettings& GetHUDSettings() { return g_hud; }
Radar* GetRadar() { return g_radar; }
std::deque<ObjectKey>& RadarSourceQueue() { return g_sourceQueue; }

// 1 for a live pointer of ship collision class, otherwise 0 (null included).
int PlayerShipValue(Object* object)
{
    return object && object->collision_class == kKindShip ? 1 : 0;
}

// Storm overrides fog, and fog overrides clear weather.
float SelectRange(const AwacsEntry& entry)
{
    if (g_hud.storm)
        return entry.stormRange;
    return FogOn() ? entry.fogRange : entry.clearRange;
}

float GetPlayerRadarRange()
{
    if (g_radar)
        if (const AwacsEntry* own = g_radar->FindAwacs(OwnNodeKey()))
            return SelectRange(*own);
    // Game.SetControlledShip's defaults: clear, storm, fog.
    AwacsEntry defaults{0, GetDefaultRadarRange(0), GetDefaultRadarRange(2), GetDefaultRadarRange(1)};
    // When no own entry exists, defaults with coverage 0 are used, so the result still follows the
    // storm and fog settings.
    return SelectRange(defaults);
}

// ---------------------------------------------------------------------------
// Life

Radar::Radar()
{
    Matrix3Identity(&m_viewOrientation);
    if (NQSupervisor* sv = CurrentSupervisor()) {
        // Index 1 holds the continuous lock tone and index 0 the beep, matching the indices
        // UpdateLockWarning passes to PlayLockSound.
        m_sounds[1] = sv->NewSound("lockon_continuous");
        m_sounds[0] = sv->NewSound("lockon");
    }
    LoadHUDMaterials();
    g_radar = this;
}

Radar::~Radar()
{
    // Cleared first so nothing reaches a half-destroyed radar. Playing tones are stopped before
    // their handles are released.
    g_radar = nullptr;
    if (beepPlaying)
        PlayLockSound(0, false);
    if (continuousPlaying)
        PlayLockSound(1, false);
    for (NQSoundHandle* handle : m_sounds)
        if (handle)
            ReleaseSoundHandle(handle);
    FreeHUDMaterials();
    // The queued keys belong to this radar's evaluation cycle and are dropped with it.
    g_sourceQueue.clear();
}

// Null when the key has no entry.
const AwacsEntry* Radar::FindAwacs(ObjectKey key) const
{
    auto it = m_awacs.find(key);
    return it == m_awacs.end() ? nullptr : &it->second;
}

const std::vector<ObjectKey>* Radar::SourceList(ObjectKey source) const
{
    auto it = m_sources.find(source);
    return it == m_sources.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Geometry

GVector Radar::WorldPosition(Object* object, bool* inScene) const
{
    // Always reports in-scene. Only the position is computed.
    if (inScene)
        *inScene = true;
    GVector position;
    WorldPose(object, &position, nullptr);
    return position;
}

void Radar::WorldPose(Object* object, GVector* position, Quaternion* orientation) const
{
    NQMeshObject* mesh = nullptr;
    // A non-null mesh from Do 57 supplies the rendered world transform. Otherwise the object's
    // simulation position and orientation are used.
    if (Ask(object, 57, &mesh) && mesh) {
        NQ3DObject::GetWorldTransform(reinterpret_cast<NQ3DObject*>(mesh), position, orientation);
        return;
    }
    *position = object->position;
    if (orientation)
        *orientation = object->orientation;
}

// Uses the simulation position, not the mesh transform that WorldPosition may return.
float Radar::ObjectDistanceSquared(const Object* object) const
{
    return LengthSquared(object->position - m_viewPosition);
}

void Radar::SetView(const GVector& position, const Matrix3& orientation)
{
    m_viewOrientation = orientation;
    Object* ship = PlayerShip();
    // While a player ship exists, the view position follows the ship and the position argument is
    // ignored.
    m_viewPosition = ship ? WorldPosition(ship, nullptr) : position;
}

Matrix3 Radar::GetViewOrientation() const
{
    Object* ship = PlayerShip();
    if (!ship)
        return m_viewOrientation;
    return ShipAxes(ship->orientation);
}

bool Radar::HasLineOfSight(const GVector& from, const GVector& to)
{
    // Without an object engine, every line counts as clear.
    if (!TheObjectEngine)
        return true;
    m_scratch.clear();
    // Objects whose bounds meet a cylinder of radius 1 from `from` to `to`. m_scratch is reused
    // across calls to keep its memory.
    TheObjectEngine->octree.QueryCylinder(m_scratch, from, to, -1, 0, 1.0f);
    for (OctreeEntry* entry : m_scratch) {
        Object* candidate = entry->owner;
        float ignored[4] = {0, 0, 0, 0};
        // Objects that answer Do 80 never block.
        if (candidate->Do(80, ignored) != 0)
            continue;
        int32_t kind = 0;
        Ask(candidate, 104, &kind);
        // Kind 1 blocks as soon as the cylinder touches its bounds. Kind 3 blocks only when its
        // OBB tree with shape kind 1 or 2 meets the cylinder. Every other kind is ignored.
        if (kind == 1)
            return false;
        const CollisionShape& shape = candidate->shape;
        if (kind != 3 || !shape.tree || (shape.kind != 1 && shape.kind != 2))
            continue;
        Matrix3 rotation;
        QuatToMatrix3(&rotation, candidate->orientation);
        if (OBBTree::IntersectsCylinder(shape.tree, candidate->position, rotation, shape.scale, from, to, 1.0f))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Selection

int Radar::CanSelect(ObjectKey key)
{
    // Results: 0 not selectable, 1 selectable, 2 only within the grace period.
    Object* object = Find(key);
    if (!object)
        return ObjectKeyNode(key) == 0 || ObjectKeyId(key) == 0 ? 1 : 0;
    const int result = Selectability(object);
    // Each answer of 1 restarts the 2001 ms grace clock.
    if (result == 1)
        m_lastSelectableMs = NowMs();
    return result;
}

int Radar::Selectability(Object* object) const
{
    if (!IsActive(object))
        return 0;
    int32_t targetable = 1;
    if (Ask(object, 86, &targetable) && targetable == 0)
        return 0;
    // Player ships are never range-limited. They need an own hidden state, group membership or a
    // radar source, and without these they get the grace answer at most.
    if (object->collision_class == kKindShip && PlayerShipValue(object) == 1) {
        const bool ownHidden = IsLocalObject(object) && NegativeStateTag(object);
        const bool group = g_hooks.IsInMyGroup && g_hooks.IsInMyGroup(ObjectKeyNode(object->key));
        if (!ownHidden && !group && RadarSourceOf(object) == 0)
            return NowMs() - m_lastSelectableMs < kGraceMs ? 2 : 0;
    } else {
        // Other objects must lie within radar range. With range 3000, a squared distance of
        // 9000001 gives 0.
        const float range = GetPlayerRadarRange();
        if (ObjectDistanceSquared(object) > range * range)
            return 0;
    }
    return 1;
}

// The list keeps its memory between updates and grows by 16 records.
void Radar::AddContact(const RadarContact& contact)
{
    // For example, a full capacity of 16 becomes 32. A new frame's clear keeps this capacity.
    if (m_contacts.size() == m_contacts.capacity())
        m_contacts.reserve(m_contacts.capacity() + 16);
    m_contacts.push_back(contact);
}

void Radar::SetSelection(ObjectKey key)
{
    // Re-selecting the current key sends no event.
    if (key == m_selected)
        return;
    // A nonzero key must answer exactly 1, so a ship in its grace period cannot be newly selected.
    // Clearing with 0 always succeeds.
    if (key != 0) {
        m_reselectTimer = 0;
        if (CanSelect(key) != 1)
            return;
    }
    m_previous = m_selected;
    m_selected = key;
    // Order of notification: script event, network event with node and id, then the player ship
    // through Do 23 with the resolved object, which is null for 0.
    if (g_hooks.FireEvent)
        g_hooks.FireEvent("TARGET_CHANGED");
    GameEvent event(kGameEventTargetChanged);
    event.PutNode(ObjectKeyNode(key));
    event.PutObjectId(ObjectKeyId(key));
    event.Send(kEventTargetServer, 0);
    if (Object* ship = PlayerShip())
        ship->Do(23, Find(key));
}

void Radar::DropSelection()
{
    m_previous = m_selected;
    // Gives Reselect 2 s to restore m_previous if the object becomes selectable again.
    m_reselectTimer = 2.0f;
    SetSelection(0);
}

// Drops a selection that has become unselectable before returning it. The Unchecked variant skips
// that check.
Object* Radar::GetSelectedObject()
{
    if (m_selected != 0 && CanSelect(m_selected) == 0)
        DropSelection();
    return GetSelectedObjectUnchecked();
}

Object* Radar::GetSelectedObjectUnchecked()
{
    return m_selected ? Find(m_selected) : nullptr;
}

// ---------------------------------------------------------------------------
// Per-frame update

void Radar::Reselect(float dt)
{
    // Runs only while nothing is selected and an earlier target is remembered.
    if (m_selected != 0 || m_previous == 0)
        return;
    if (m_reselectTimer > 0) {
        m_reselectTimer -= dt;
        const ObjectKey previous = m_previous;
        // Retries each frame until the timer runs out. A successful SetSelection resets the timer
        // to 0, and an answer of 2 does not count as success.
        if (CanSelect(previous) == 1)
            SetSelection(previous);
    } else {
        // When the timer has expired, m_previous becomes 0 and the retries end.
        m_previous = m_selected;
    }
}

void Radar::TickSourceQueue(float dt)
{
    g_queueAccumulator += dt;
    // Needs strictly more than one tick. For example, dt 0.05 leaves 0.03 for later frames.
    if (g_queueAccumulator <= kSourceTick)
        return;
    g_queueAccumulator -= kSourceTick;
    // A backlog over 1 s is discarded so that one slow frame cannot set off many catch-up
    // evaluations.
    if (g_queueAccumulator > 1)
        g_queueAccumulator = 0;
    while (!g_sourceQueue.empty()) {
        const ObjectKey key = g_sourceQueue.front();
        g_sourceQueue.pop_front();
        Object* object = Find(key);
        // Inactive keys are popped and not put back, so the queue sheds dead objects as it
        // rotates.
        if (!IsActive(object))
            continue;
        EvaluateRadarSource(object);
        g_sourceQueue.push_back(key);
        return;
    }
}

void Radar::Update(float dt)
{
    // Reselect runs before this frame's drop check, so a target dropped here is retried from the
    // next frame on.
    Reselect(dt);
    m_nearest = -1;
    destinationValid = false;
    if (m_selected != 0 && CanSelect(m_selected) == 0)
        DropSelection();
    TickSourceQueue(dt);
    m_contacts.clear();
    const float range = GetPlayerRadarRange();
    // Classification also runs while the radar is hidden, whenever a player ship exists. It keeps
    // the lock distance, source queue and nearest value current, but contacts are recorded only
    // when shown.
    const bool classify = shown || PlayerShip();
    if (classify && TheObjectEngine) {
        for (ObjectTable* table : {&TheObjectEngine->remote_objects, &TheObjectEngine->local_objects}) {
            for (ObjectTableNode* n = table->First(); n != table->End(); n = n->next) {
                RadarContact contact;
                if (ClassifyContact(n->object, range, &contact) < 0 || !shown)
                    continue;
                AddContact(contact);
                if (n->object->key == m_selected && m_selected != 0)
                    AddContact({0, contact.right, contact.up, contact.forward, 1.0f});
            }
        }
    } else if (!classify) {
        m_nearest = 0;
    }
    blinkTimer -= dt;
    // The timer saws between about -0.1665 and +0.1665. Lock-on missiles blink as type 3 during
    // its non-negative half.
    if (blinkTimer < -0.1665f)
        blinkTimer += 0.333f;
    publishedNearest = m_nearest;
}

// ---------------------------------------------------------------------------
// Classification

void Radar::Enqueue(Object* object)
{
    // The Do 122/123 flag keeps each object in the queue at most once.
    int32_t queued = 0;
    Ask(object, 122, &queued);
    if (queued)
        return;
    queued = 1;
    object->Do(123, &queued);
    g_sourceQueue.push_back(object->key);
}

void Radar::Dequeue(Object* object)
{
    int32_t queued = 0;
    // Clears the flag and removes every copy of the key.
    object->Do(123, &queued);
    g_sourceQueue.erase(std::remove(g_sourceQueue.begin(), g_sourceQueue.end(), object->key), g_sourceQueue.end());
}

void Radar::MakeOwnSource(Object* object)
{
    // Writes the source directly, with no m_sources entry, so SetRadarSource and the AWACS tables
    // do not track it.
    StoreRadarSource(object, object->key);
}

int Radar::ClassifyMine(Object* object, float* fade)
{
    // Local mines, and mines whose owner is the player, a group member or a teammate, count as
    // friendly (2). Teammates do not count while friendly fire is on.
    if (IsLocalObject(object))
        return 2;
    int32_t owner = 0;
    Ask(object, 108, &owner);
    const uint32_t id = static_cast<uint32_t>(owner);
    const bool mine = g_hooks.PlayerCharId && g_hooks.PlayerCharId() == static_cast<int64_t>(owner);
    const bool group = g_hooks.IsCharInMyGroup && g_hooks.IsCharInMyGroup(id);
    const bool team = !(g_hooks.FriendlyFire && g_hooks.FriendlyFire()) && g_hooks.IsCharTeammate &&
                      g_hooks.IsCharTeammate(id, OwnNode());
    if (mine || group || team)
        return 2;
    int32_t small = 0;
    // Other mines answering Do 119 nonzero show as type 9 at 0.2 fade. The rest show as type 6.
    if (Ask(object, 119, &small) && small != 0) {
        *fade = 0.2f;
        return 9;
    }
    return 6;
}

int Radar::ClassifyShip(Object* object)
{
    if (PlayerShipValue(object) != 1)
        return 9;
    // The own ship in its hidden state becomes its own source and is not shown (-1).
    if (IsLocalObject(object) && NegativeStateTag(object)) {
        MakeOwnSource(object);
        return -1;
    }
    auto it = m_friendly.find(ObjectKeyNode(object->key));
    // A node without a friendly entry falls through to the default type 5.
    const FriendlyStatus status = it == m_friendly.end() ? FriendlyStatus{0, 0} : it->second;
    // Flag 2 takes priority over flag 1. Such ships become their own source, leave the queue and
    // show as type 8 at full size.
    if (status.flags & 2) {
        MakeOwnSource(object);
        Dequeue(object);
        return 8;
    }
    if (status.flags & 1)
        return 7;
    switch (status.status) {
    case 1: return 22;
    case 2: return 23;
    case 3: return 4;
    default: return 5;
    }
}

int Radar::ClassifyByCategory(Object* object, float* fade)
{
    switch (object->collision_class) {
    case kKindPowerUp: return 10;
    case kKindUberMissile: {
        // A missile shows as friendly (2) when it is local and as hostile (6) when it is not,
        // unless it targets the local player ship.
        const int provisional = IsLocalObject(object) ? 2 : 6;
        Object* target = nullptr;
        Ask(object, 25, &target);
        if (!target || target->collision_class != kKindShip || !IsLocalObject(target))
            return provisional;
        const float d = ObjectDistanceSquared(object);
        // Keeps the nearest locking missile's squared distance, with -1 for none, for
        // UpdateLockWarning.
        if (lockDistance < 0 || d < lockDistance)
            lockDistance = d;
        return blinkTimer >= 0 ? 3 : provisional;
    }
    case kKindFixed: {
        int32_t targetable = 1;
        // Fixed objects that are not targetable stay visible as type 9 but fade to 0.2.
        if (Ask(object, 86, &targetable) && targetable == 0)
            *fade = 0.2f;
        return 9;
    }
    case kKindMine:
    case kKindWeaponMine: return ClassifyMine(object, fade);
    case kKindShip: return ClassifyShip(object);
    default: return -1;
    }
}

void Radar::UpdateNearest(Object* object, int type, float h)
{
    const int category = object->collision_class;
    if (category == kKindFixed || type == 21) {
        float report = 0;
        Ask(object, 121, &report);
        // Distance to the object's surface, not below 0. With h 1200 and radius 200, t is 1000. A
        // Do 121 report of 1500 then counts and keeps the smaller of t and the earlier nearest
        // value.
        const float t = std::max(0.0f, h - object->shape.radius);
        if (report > t)
            m_nearest = m_nearest < 0 ? t : std::min(m_nearest, t);
    } else if (type == 12) {
        float activation = 0;
        Ask(object, 90, &activation);
        // Type 12 overwrites the nearest value instead of taking a minimum: 3000 inside the
        // activation radius, 0 outside it.
        m_nearest = ObjectDistanceSquared(object) <= activation * activation ? 3000.0f : 0.0f;
    }
}

int Radar::ClassifyContact(Object* object, float range, RadarContact* out)
{
    const int category = object->collision_class;
    // Missiles and explosions never appear.
    if (category == kKindMissile || category == kKindExplosion)
        return -1;
    float fade = 1.0f;
    BlipOverride blip;
    const bool overridden = Ask(object, 84, &blip);
    int type = blip.type;
    if (overridden) {
        // Type 13 appears only with show3000mNavPoint set.
        if (type == 13 && !show3000mNavPoint)
            return -1;
        if (type == destinationType) {
            destinationPosition = object->position;
            destinationValid = true;
        }
        if (type == 8) {
            MakeOwnSource(object);
            Dequeue(object);
        }
    } else {
        type = ClassifyByCategory(object, &fade);
        if (type < 0)
            return -1;
    }
    const GVector relative = WorldPosition(object, nullptr) - m_viewPosition;
    const float h = Length(relative);
    // The unit direction is projected onto the rows of the view orientation. An object at the view
    // position gets the zero direction.
    const GVector u = NormalizeOrZero(relative);
    const Matrix3& m = m_viewOrientation;
    out->type = type;
    out->right = m.m[0] * u.x + m.m[1] * u.y + m.m[2] * u.z;
    out->up = m.m[3] * u.x + m.m[4] * u.y + m.m[5] * u.z;
    out->forward = m.m[6] * u.x + m.m[7] * u.y + m.m[8] * u.z;
    if (category == kKindFixed || (category == kKindNavPoint && (type == 12 || type == 21)))
        UpdateNearest(object, type, h);
    const bool final = overridden || type == 8;
    if (final) {
        // the override or the always-visible type keeps its full size
    } else if (category == kKindShip && PlayerShipValue(object) == 1) {
        Enqueue(object);
        const ObjectKey source = RadarSourceOf(object);
        // A player ship without a radar source is hidden, not faded.
        if (source == 0)
            return -1;
        // The fade reach extends past radar range by 500 for an own-node source and by 4000 for a
        // relay. With range 3000 and an own source, reach is 3500. Then h 1000 gives c 2500 and
        // fade 2300/3300, about 0.70. From h 3300 on, fade reaches 0.
        const float reach = range + (ObjectKeyNode(source) == OwnNode() ? 500.0f : 4000.0f);
        const float c = std::clamp(reach - h, 200.0f, reach);
        fade *= (c - 200.0f) / (reach - 200.0f);
    } else {
        // With range 3000 and h 1400, c is 1600 and fade is 1400/2800 = 0.5. This multiplies any
        // 0.2 set during classification.
        const float c = std::clamp(range - h, 200.0f, std::max(range, 200.0f));
        fade *= (c - 200.0f) / (range - 200.0f);
    }
    // Also rejects NaN fades.
    if (!(fade > 0))
        return -1;
    out->fade = fade;
    return type;
}

// ---------------------------------------------------------------------------
// Radar sources

bool Radar::SeesFromRelay(const AwacsEntry& entry, Object* relay, const GVector& target)
{
    const float reach = SelectRange(entry);
    // Uses the entry's weather-dependent range measured from the relay, and line of sight from it.
    return LengthSquared(target - relay->position) <= reach * reach && HasLineOfSight(relay->position, target);
}

// The relays are walked in place: nothing in the walk edits the table, so
// no snapshot is needed. `seen` remembers each relay's view of the target,
// so one evaluation judges every relay at most once instead of once per
// entry that asks (same answers, since the target and world do not move
// meanwhile).
ObjectKey Radar::FindRelay(ObjectKey entryKey, ObjectKey ownKey, const GVector& target, const GVector& centre,
                           float coverage, RelayViews* seen)
{
    // Iteration order decides which relay wins when several see the target. Coverage is compared
    // with a squared distance exactly as stored.
    for (const auto& [key, entry] : m_awacs) {
        if (key == entryKey || key == ownKey)
            continue;
        Object* relay = Find(key);
        if (!IsActive(relay) || LengthSquared(relay->position - centre) > coverage)
            continue;
        if (RelaySees(key, entry, relay, target, seen))
            return key;
    }
    return 0;
}

bool Radar::RelaySees(ObjectKey key, const AwacsEntry& entry, Object* relay, const GVector& target,
                      RelayViews* seen)
{
    auto it = seen->find(key);
    // Each relay is judged once per memo. Later lookups reuse the answer.
    if (it == seen->end())
        it = seen->emplace(key, SeesFromRelay(entry, relay, target)).first;
    return it->second;
}

ObjectKey Radar::FindRelaySource(ObjectKey entryKey, ObjectKey ownKey, const GVector& target, const GVector& centre,
                                 float coverage)
{
    // A fresh memo, so nothing is shared with other calls.
    RelayViews seen;
    return FindRelay(entryKey, ownKey, target, centre, coverage, &seen);
}

void Radar::EvaluateRadarSource(Object* object)
{
    // AWACS objects are never given a source.
    if (m_awacs.count(object->key))
        return;
    const ObjectKey own = OwnNodeKey();
    const float range = GetPlayerRadarRange();
    const GVector target = object->position;
    // A direct sighting within own range and with line of sight records the own node key as the
    // source.
    if (ObjectDistanceSquared(object) <= range * range && HasLineOfSight(m_viewPosition, target)) {
        SetRadarSource(object->key, own);
        return;
    }
    RelayViews seen;
    for (const auto& [key, entry] : m_awacs) {
        // Entries with coverage up to 1 cannot relay.
        if (entry.coverage <= 1)
            continue;
        ObjectKey source = 0;
        if (ObjectKeyNode(key) == OwnNode()) {
            // Own-node entries look for another relay within coverage of the viewer.
            source = FindRelay(key, own, target, m_viewPosition, entry.coverage, &seen);
        } else if (Object* relay = Find(key); IsActive(relay)) {
            // A remote entry is the source itself when it sees the target. Otherwise, if the
            // viewer lies within its coverage, relays within coverage of that entry are searched.
            if (RelaySees(key, entry, relay, target, &seen))
                source = key;
            else if (LengthSquared(relay->position - m_viewPosition) <= entry.coverage)
                source = FindRelay(key, own, target, relay->position, entry.coverage, &seen);
        }
        if (source != 0) {
            SetRadarSource(object->key, source);
            return;
        }
    }
    // Nothing sees the object, so it loses its source and is hidden on the next classification.
    SetRadarSource(object->key, 0);
}

void Radar::SetRadarSource(ObjectKey objectKey, ObjectKey sourceKey)
{
    // Keeps each object's stored source and its place in m_sources in step. Changes for objects
    // that no longer resolve are ignored.
    Object* object = Find(objectKey);
    if (!object)
        return;
    const ObjectKey old = RadarSourceOf(object);
    if (old == sourceKey)
        return;
    if (old != 0) {
        auto it = m_sources.find(old);
        if (it != m_sources.end())
            it->second.erase(std::remove(it->second.begin(), it->second.end(), objectKey), it->second.end());
    }
    if (sourceKey != 0)
        m_sources[sourceKey].push_back(objectKey);
    StoreRadarSource(object, sourceKey);
}

// ---------------------------------------------------------------------------
// Tables

void Radar::SetAwacs(ObjectKey key, float coverage, float clear, float fog, float storm)
{
    // Overwrites any earlier entry for the key. The field order is coverage, clear, fog, storm.
    m_awacs[key] = {coverage, clear, fog, storm};
}

void Radar::RemoveAwacs(ObjectKey key)
{
    m_awacs.erase(key);
    auto it = m_sources.find(key);
    if (it == m_sources.end())
        return;
    // Objects seen through the removed entry lose their source until the queue re-evaluates them.
    for (ObjectKey seen : it->second)
        if (Object* object = Find(seen))
            StoreRadarSource(object, 0);
    m_sources.erase(it);
}

void Radar::ClearAwacs(bool leaveSources)
{
    m_awacs.clear();
    // Sources on the own node keep their stored value in every case. With leaveSources set,
    // objects keep every stored value. m_sources is emptied either way.
    if (!leaveSources)
        for (const auto& [source, seen] : m_sources)
            if (ObjectKeyNode(source) != OwnNode())
                for (ObjectKey key : seen)
                    if (Object* object = Find(key))
                        StoreRadarSource(object, 0);
    m_sources.clear();
}

void Radar::SetFriendlyStatus(uint16_t node, int32_t status, int32_t flags)
{
    m_friendly[node] = {status, flags};
}

// ---------------------------------------------------------------------------
// Lock-on warning and aim point

void Radar::PlayLockSound(int which, bool start)
{
    NQSupervisor* sv = CurrentSupervisor();
    // Does nothing without a supervisor, a handle or a voice. The callers' playing flags are still
    // updated.
    if (!sv || !m_sounds[which] || !m_sounds[which]->voice)
        return;
    if (start)
        sv->PlaySound(m_sounds[which]);
    else
        sv->StopSound(m_sounds[which]);
}

void Radar::StartBeep()
{
    PlayLockSound(0, true);
    beepPlaying = true;
    // Each beep restarts the timer, which UpdateLockWarning uses to cut the beep after 0.25 s.
    beepsStarted += 1;
    beepTimer = 0;
}

void Radar::UpdateLockWarning(float dt)
{
    // lockDistance must be set again by ClassifyByCategory before each call, because every call
    // that finds a lock resets it to -1 at the end.
    if (lockDistance == -1) {
        PlayLockSound(0, false);
        beepPlaying = false;
        beepTimer = -1;
        PlayLockSound(1, false);
        continuousPlaying = false;
        return;
    }
    // For example, a squared distance of 90000 gives sqrt 300, d 250 and an interval of 0.5 s. At
    // or beyond 500 units, d stays at 450, which is 0.9 s. Within 50 units, the tone is
    // continuous.
    const float d = std::min(std::sqrt(lockDistance), 500.0f) - 50.0f;
    if (d <= 0) {
        if (beepPlaying)
            PlayLockSound(0, false);
        beepPlaying = false;
        if (!continuousPlaying)
            PlayLockSound(1, true);
        continuousPlaying = true;
        beepTimer = 0;
    } else if (continuousPlaying) {
        PlayLockSound(1, false);
        continuousPlaying = false;
        // Leaving the continuous tone, the beep cadence resumes one interval later, because the
        // timer restarts at 0 with no beep playing.
        beepTimer = 0;
    } else {
        const float interval = d / 500.0f;
        // A timer of -1 marks a fresh lock, which beeps at once.
        if (beepTimer < 0) {
            StartBeep();
        } else if (beepTimer > 0 && beepPlaying) {
            if (beepTimer >= 0.25f && interval > 0) {
                PlayLockSound(0, false);
                beepPlaying = false;
                beepTimer = 0;
            }
        } else if (beepTimer > 0 && beepTimer >= interval) {
            StartBeep();
        }
    }
    beepTimer += dt;
    lockDistance = -1;
}

// Three fixed-point steps of the meeting point: the target moves on by its
// velocity relative to the shooter for as long as the shot needs to reach
// the last guess.
bool Radar::ComputeLeadPoint(uint32_t port, GVector* out)
{
    Object* target = GetSelectedObject();
    if (!target)
        return false;
    // Positions are relative to the view position, so the result is too.
    const GVector p = WorldPosition(target, nullptr) - m_viewPosition;
    float speed = 0;
    GVector offset{0, 0, 0}, shooter{0, 0, 0};
    if (TurretSeatOccupied()) {
        AddOn* weapon = GetTurretWeapon();
        // Turret seat: shot speed from weapon value 24 and the proxy's velocity. Otherwise the
        // controlled ship item's laser speed, gun-port offset and the player ship's velocity.
        speed = weapon ? weapon->GetValue(24) : 0;
        if (TurretProxyObject* proxy = GetTurretProxy())
            shooter = proxy->velocity;
    } else if (auto* item = dynamic_cast<ShipItem*>(GetControlledShip().Get())) {
        speed = item->GetLaserSpeed(port);
        item->GetGunPortPosition(port, &offset);
        if (Object* ship = PlayerShip())
            shooter = ship->velocity;
    }
    const GVector r = p - offset;
    // Without a positive shot speed, the aim point is the target itself, offset by the port.
    if (!(speed > 0)) {
        *out = r;
        return true;
    }
    // The target's displacement per unit of distance the shot covers. For example, with |p| 1000,
    // speed 500 and relative velocity (0,0,50), w is (0,0,0.1) and q1 = r + (0,0,100).
    const GVector w = (target->velocity - shooter) * (1.0f / speed);
    const GVector q1 = r + w * Length(p);
    const GVector q2 = r + w * Length(q1);
    *out = r + w * Length(q2);
    return true;
}

void Radar::UpdateAimPoint(float dt)
{
    // Without a target, the aim point sits at the minimum distance ahead, which is 5 by default.
    const float minimum = g_hooks.ForwardAimOffset ? g_hooks.ForwardAimOffset() : 5.0f;
    float a = minimum;
    if (Object* target = GetSelectedObjectUnchecked())
        a = std::max(Length(WorldPosition(target, nullptr) - m_viewPosition), minimum);
    // Eases toward the new distance. With 100, a target of 300 and dt 0.02, the result is 100 +
    // 200*0.5*0.02 = 102. dt is clamped to 0..1. While aimDistance is not above 0, the value jumps
    // straight to the target.
    if (aimDistance > 0)
        a = aimDistance + (a - aimDistance) * 0.5f * std::min(std::max(dt, 0.0f), 1.0f);
    aimDistance = a;
    const Matrix3 m = GetViewOrientation();
    // The offset lies along the forward row of the view orientation.
    aimOffset = GVector{m.m[6], m.m[7], m.m[8]} * a;
}
