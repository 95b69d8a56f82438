// Target selection and cycling: the searches behind the "Radar..." console
// commands and the scripts' pick by screen point. Every search runs over the
// object engine's remote list (the local walks excepted) and ends in
// Radar::SelectObject.
//
// Forward search: the candidate with the smallest metric strictly above the
// current object's (the next farther target). Backward search: the largest
// squared distance strictly below the current's (the next nearer one). Ties
// keep the earlier candidate in list order. A search offers only what
// SetSelection takes (Radar::Selectability 1); it passes over the rest.
#include <cmath>
#include <cstring>

#include "nq/kernel/console.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/radar.h"

namespace {

// Front-only searches and PickAlongAim reject a candidate whose cosine with the aim direction is
// below this bound.
constexpr float kFrontCone = 0.8660254f;  // cos 30 degrees
// Length of the cylinder PickAlongAim queries for RadarNextFront, and so the start of its
// squared-distance bound (800 squared is 640000).
constexpr float kAimPickReach = 800.0f;
// Sentinel above any expected metric: the starting best of forward searches and aim picks, and the
// current metric of a backward search with no current object, so that search takes the farthest
// candidate.
constexpr float kNoMetric = 1e27f;

// True when the object answered the query (Do returned nonzero); only the object writes value, so
// callers preset it.
template <typename T>
bool Ask(Object* object, int code, T* value)
{
    return object->Do(code, value) != 0;
}

// An unanswered query counts as not targetable, as does an answered flag of 0.
bool TargetableAnswered(Object* object)
{
    int32_t flag = 0;
    return Ask(object, 86, &flag) && flag != 0;
}

// An answered radar source of 0.
bool NotOnRadar(Object* object)
{
    // An unanswered query does not exclude the object.
    int32_t source = 0;
    return Ask(object, 105, &source) && source == 0;
}

// The object a mounted or anchored object belongs to is small: skip.
bool OnSmallLink(Object* object)
{
    // A parentless object never counts, and a parent radius of exactly 20 is not small.
    return object->parent && object->parent->shape.radius < 20.0f;
}

// Without a friendly-status hook every object counts as an enemy; with one, statuses up to 2 do.
bool IsEnemy(Object* object)
{
    const RadarHooks& hooks = GetRadarHooks();
    return !hooks.GetFriendlyStatus || hooks.GetFriendlyStatus(ObjectKeyNode(object->key)) <= 2;
}

// FindCycleTarget's arguments in one place for Passes and CurrentMetric; category -1 means any
// object answering targetable, playerShipFilter -1 means no filter.
struct CycleQuery {
    bool backward;
    Object* current;
    int category;
    GVector direction;
    GVector position;
    bool enemiesOnly;
    bool frontOnly;
    int playerShipFilter;
};

// The common filters; on success s is the squared distance and u the unit
// direction from the position.
bool Passes(const CycleQuery& q, Object* candidate, float* s, float* cosine)
{
    // With category -1 the object must answer targetable; otherwise its collision class must match
    // exactly.
    if (q.category == -1 ? !TargetableAnswered(candidate) : candidate->collision_class != q.category)
        return false;
    // The player-ship filter applies to forward searches only.
    if (!q.backward && q.playerShipFilter != -1 && PlayerShipValue(candidate) != q.playerShipFilter)
        return false;
    // The radar-source check covers every backward candidate but, going forward, only ships whose
    // player-ship value is 1.
    const bool sourceApplies = q.backward || (candidate->collision_class == kKindShip && PlayerShipValue(candidate) == 1);
    if (sourceApplies && NotOnRadar(candidate))
        return false;
    if (candidate == q.current)
        return false;
    if (q.enemiesOnly && !IsEnemy(candidate))
        return false;
    if (OnSmallLink(candidate))
        return false;
    const GVector d = candidate->position - q.position;
    *s = LengthSquared(d);
    *cosine = Dot(NormalizeOrZero(d), q.direction);
    // Distance and cosine are written before the front test, but callers read them only on true.
    return !q.frontOnly || *cosine >= kFrontCone;
}

// The bound a candidate must pass strictly: above it going forward, below it going backward.
// Forward with no current object, one outside the category, or one outside the front cone gives 0,
// so the search starts from the nearest. Backward uses plain squared distance even when front
// only.
float CurrentMetric(const CycleQuery& q)
{
    if (q.backward)
        return q.current ? LengthSquared(q.current->position - q.position) : kNoMetric;
    if (!q.current || q.current->collision_class != q.category)
        return 0;
    const GVector d = q.current->position - q.position;
    const float s = LengthSquared(d);
    if (!q.frontOnly)
        return s;
    const float cosine = Dot(NormalizeOrZero(d), q.direction);
    // Same formula as the forward loop, so the current object yields exactly m0 and the strict
    // comparison excludes it.
    return cosine < kFrontCone ? 0 : (1 - std::fabs(cosine)) * s;
}

// Null when no object engine exists; every caller stops there.
ObjectTable* ListOf(bool local)
{
    if (!TheObjectEngine)
        return nullptr;
    return local ? &TheObjectEngine->local_objects : &TheObjectEngine->remote_objects;
}

}  // namespace

// remoteList true searches the remote list. Forward front-only ranks by s times (1 - |cos|): at s
// 100, cos 0.95 the metric is 5; at s 400, cos 0.99 it is 4, so the farther but better-aligned
// object comes first. A candidate whose metric equals m0 is skipped, as is one at the search
// position when m0 is 0. Returns null when nothing passes.
Object* Radar::FindCycleTarget(bool backward, Object* current, bool remoteList, int category,
                               const GVector& direction, const GVector& position, bool enemiesOnly, bool frontOnly,
                               int playerShipFilter)
{
    ObjectTable* list = ListOf(!remoteList);
    if (!list)
        return nullptr;
    const CycleQuery q{backward, current, category, direction, position, enemiesOnly, frontOnly, playerShipFilter};
    const float m0 = CurrentMetric(q);
    Object* best = nullptr;
    // -1 lets the first backward candidate win, since a squared distance is at least 0.
    float bestMetric = backward ? -1.0f : kNoMetric;
    for (ObjectTableNode* n = list->First(); n != list->End(); n = n->next) {
        float s, cosine;
        if (!Passes(q, n->object, &s, &cosine) || Selectability(n->object) != 1)
            continue;
        if (backward) {
            if (s < m0 && s > bestMetric) {
                best = n->object;
                bestMetric = s;
            }
            continue;
        }
        const float metric = frontOnly ? s * (1 - std::fabs(cosine)) : s;
        if (metric > m0 && metric < bestMetric) {
            best = n->object;
            bestMetric = metric;
        }
    }
    return best;
}

// Nearest target along the aim within length, from an octree cylinder query. It skips local
// objects, untargetable ones, those on a small link, off radar, without a collision tree or not
// selectable with 1. m_scratch is cleared before and after, so it holds nothing between calls.
Object* Radar::PickAlongAim(const GVector& position, const GVector& direction, float length)
{
    if (!TheObjectEngine)
        return nullptr;
    m_scratch.clear();
    TheObjectEngine->octree.QueryCylinder(m_scratch, position, position + direction * length, 0, -1, 1.0f);
    float best = kNoMetric;
    float bound = length * length;
    Object* result = nullptr;
    for (OctreeEntry* entry : m_scratch) {
        Object* candidate = entry->owner;
        if (TheObjectEngine->IsLocal(ObjectKeyNode(candidate->key)) || !TargetableAnswered(candidate) ||
            OnSmallLink(candidate) || NotOnRadar(candidate) || !candidate->shape.tree ||
            Selectability(candidate) != 1)
            continue;
        Matrix3 rotation;
        QuatToMatrix3(&rotation, candidate->orientation);
        GVector closest;
        // t is the squared distance from the aim origin to the closest point of the object's tree,
        // searched only within bound.
        const float t = OBBTree::PointDistance(candidate->shape.tree, candidate->position, rotation,
                                               candidate->shape.scale, position, &closest, bound, nullptr);
        if (!(t < bound))
            continue;
        const float a = std::sqrt(t);
        // Cosine between the aim and the direction to the closest point; an origin touching the
        // object (a is 0) counts as dead ahead.
        const float c = a > 0 ? Dot((closest - position) * (1.0f / a), direction) : 1.0f;
        if (c < kFrontCone)
            continue;
        const float metric = (1 - std::fabs(c)) * a;
        if (metric < best) {
            result = candidate;
            best = metric;
            // Each win shrinks the bound to the winner's squared distance, so a later candidate
            // farther than the winner fails the t < bound test whatever its alignment.
            bound = a * a;
        }
    }
    m_scratch.clear();
    return result;
}

// A null command acts as an empty name, and any unmatched name falls to the last line: a forward
// front-only search for enemy ships with player-ship value 1. RadarNextFront first aims along the
// view's third row from the view position, then falls back to a front-only search along the given
// direction.
Object* Radar::SelectByCommand(const GVector& position, const GVector& direction, const char* command)
{
    const char* name = command ? command : "";
    if (strcmp(name, "RadarNextFront") == 0) {
        GVector forward{m_viewOrientation.m[6], m_viewOrientation.m[7], m_viewOrientation.m[8]};
        if (Object* picked = PickAlongAim(m_viewPosition, forward, kAimPickReach))
            return picked;
        return FindCycleTarget(false, nullptr, true, -1, direction, position, false, true, -1);
    }
    if (strcmp(name, "RadarNextNearestEnemy") == 0)
        return FindCycleTarget(false, nullptr, true, kKindShip, direction, position, true, false, 1);
    if (strcmp(name, "RadarNextNearestPowerup") == 0)
        return FindCycleTarget(false, nullptr, true, kKindPowerUp, direction, position, true, false, -1);
    return FindCycleTarget(false, nullptr, true, kKindShip, direction, position, true, true, 1);
}

namespace {

bool PassedOverLocally(const Object* object)
{
    const int c = object->collision_class;
    return c == kKindMissile || c == kKindExplosion || c == kKindZone || c == kKindSpawnZone;
}

}  // namespace

// The local walk skips missiles, explosions and zones; the remote walk needs CanSelect 1 and a
// targetable answer. A local walk uses the local list only while the selection is empty or local,
// and a remote walk ignores a local selection. Without a found start it begins at the first entry
// going forward or the last going backward, and returns null after one pass.
Object* Radar::WalkList(bool backward, bool local)
{
    if (!TheObjectEngine)
        return nullptr;
    Object* current = local ? GetSelectedObjectUnchecked() : GetSelectedObject();
    const bool currentLocal = current && TheObjectEngine->IsLocal(ObjectKeyNode(current->key));
    ObjectTable* list = ListOf(local && (!current || currentLocal));
    if (!local && currentLocal)
        current = nullptr;
    const ObjectTableNode* end = list->End();
    ObjectTableNode* n = nullptr;
    if (current)
        n = list->FindEntry(current->key);
    if (n)
        n = backward ? n->prev : n->next;
    else
        n = backward ? end->prev : end->next;
    for (; n != end; n = backward ? n->prev : n->next) {
        Object* object = n->object;
        if (local ? !PassedOverLocally(object) : (CanSelect(object->key) == 1 && TargetableAnswered(object)))
            return object;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Console commands

namespace {

// One row per search command: direction of the search, whether it starts
// from the current target, category, enemies only, front only, and the
// player-ship filter.
struct CycleCommand {
    const char* name;
    bool backward;
    bool fromCurrent;
    int category;
    bool enemiesOnly;
    bool frontOnly;
    int playerShipFilter;
};

// fromCurrent is set only on the two backward nearest searches; the other searches start with no
// current object, so a backward front search takes the farthest object in the cone.
const CycleCommand kCycleCommands[] = {
    {"RadarNextFront", false, false, -1, false, true, -1},
    {"RadarPrevFront", true, false, -1, false, true, -1},
    {"RadarNextFrontEnemy", false, false, kKindShip, true, true, 1},
    {"RadarPrevFrontEnemy", true, false, kKindShip, true, true, -1},
    {"RadarNextNearestEnemy", false, false, kKindShip, true, false, 1},
    {"RadarPrevNearestEnemy", true, true, kKindShip, true, false, -1},
    {"RadarNextNearestPowerup", false, false, kKindPowerUp, true, false, -1},
    {"RadarPrevNearestPowerup", true, true, kKindPowerUp, true, false, -1},
};

struct WalkCommand {
    const char* name;
    bool backward;
    bool local;
};

const WalkCommand kWalkCommands[] = {
    {"RadarNext", false, false},
    {"RadarPrev", true, false},
    {"LocalRadarNext", false, true},
    {"LocalRadarPrev", true, true},
};

// Both the aim pick and the search use the view's forward row and position; only RadarNextFront
// tries the aim pick first.
Object* RunCycleCommand(Radar& radar, const CycleCommand& c)
{
    const GVector forward = radar.ViewForward();
    if (strcmp(c.name, "RadarNextFront") == 0)
        if (Object* picked = radar.PickAlongAim(radar.ViewPosition(), forward, kAimPickReach))
            return picked;
    Object* current = c.fromCurrent ? radar.GetSelectedObject() : nullptr;
    return radar.FindCycleTarget(c.backward, current, true, c.category, forward, radar.ViewPosition(), c.enemiesOnly,
                                 c.frontOnly, c.playerShipFilter);
}

}  // namespace

// Returns true for any known name, even when the search finds nothing and SelectObject gets null;
// returns false without a radar or a name, or for an unknown name. RadarNone clears the selection
// with SetSelection(0).
bool RunTargetCommand(const char* name)
{
    Radar* radar = GetRadar();
    if (!radar || !name)
        return false;
    if (strcmp(name, "RadarNone") == 0) {
        radar->SetSelection(0);
        return true;
    }
    for (const CycleCommand& c : kCycleCommands)
        if (strcmp(c.name, name) == 0) {
            radar->SelectObject(RunCycleCommand(*radar, c));
            return true;
        }
    for (const WalkCommand& w : kWalkCommands)
        if (strcmp(w.name, name) == 0) {
            radar->SelectObject(radar->WalkList(w.backward, w.local));
            return true;
        }
    return false;
}

// The thirteen command names: RadarNone, then the eight searches and the four walks in table
// order.
const char* const kTargetCommandNames[] = {
    "RadarNone", "RadarNextFront", "RadarPrevFront", "RadarNextFrontEnemy", "RadarPrevFrontEnemy",
    "RadarNextNearestEnemy", "RadarPrevNearestEnemy", "RadarNextNearestPowerup", "RadarPrevNearestPowerup",
    "RadarNext", "RadarPrev", "LocalRadarNext", "LocalRadarPrev",
};
