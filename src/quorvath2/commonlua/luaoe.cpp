/*
 * Exposes the object engine to Lua as the global table "OE": creation and setters that act on
 * "OEObject" values or on objects found by key, octree queries, scene dumping and frame stepping.
 * Functions that return several objects first take a reference on each, through QueryResult or
 * HeldObjects, so the Lua allocations made while the result table is built cannot destroy one of
 * them midway. The pause and frame-advance flags are file state shared by DoFrame, Pause,
 * FrameAdvance and the exported accessors. With no engine, a function returns nothing, zero, nil
 * or an empty table.
 */
#include "quorvath2/commonlua/luaoe.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/stdmine.h"

namespace {

// Nonzero while paused; DoFrame then advances engine time without stepping.
int g_paused = 0;
// Set by FrameAdvance and cleared by the next DoFrame step or by SetOEPaused, so one request lets
// through one step.
int g_frameAdvance = 0;
// Optional path filter for DumpScene; while null, every path is allowed.
OEWritePathCheck g_writePathCheck = nullptr;

// Capacity reserved before each query; a larger result still grows the vector.
constexpr size_t kQueryRoom = 128;

// One octree function's result buffer; `busy` while a caller walks it.
struct QueryBuffer {
    std::vector<OctreeEntry*> entries;
    bool busy = false;
};

// The entries one query collects: the function's own buffer, or a private
// one when a query of the same function is still being walked further up
// the stack. Hold() gives every found object a reference, which the
// destructor drops again before the buffer is emptied (keeping its room).
class QueryResult {
public:
    // A busy shared buffer means a query of the same function is still being walked further up the
    // stack, so this one fills private_ instead of clearing the entries under that caller.
    explicit QueryResult(QueryBuffer& shared) : owner_(shared.busy ? nullptr : &shared)
    {
        entries_ = owner_ ? &owner_->entries : &private_;
        if (owner_)
            owner_->busy = true;
        entries_->clear();
        entries_->reserve(kQueryRoom);
    }
    // References are dropped only when Hold ran, matching its AddRef calls one for one; busy is
    // cleared last, which frees the shared buffer for the next query.
    ~QueryResult()
    {
        if (held_)
            for (OctreeEntry* entry : *entries_)
                entry->owner->Release();
        entries_->clear();
        if (owner_)
            owner_->busy = false;
    }
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    std::vector<OctreeEntry*>& Entries() { return *entries_; }
    // Meant to run after the octree query has filled the entries and before any Lua allocation, so
    // a collector run that releases an "OEObject" cannot destroy an object still in the list.
    void Hold()
    {
        for (OctreeEntry* entry : *entries_)
            entry->owner->AddRef();
        held_ = true;
    }

private:
    QueryBuffer* owner_;
    std::vector<OctreeEntry*> private_;
    std::vector<OctreeEntry*>* entries_;
    bool held_ = false;
};

// Objects referenced for as long as a result table is being built.
class HeldObjects {
public:
    HeldObjects() = default;
    ~HeldObjects()
    {
        for (Object* object : objects)
            object->Release();
    }
    HeldObjects(const HeldObjects&) = delete;
    HeldObjects& operator=(const HeldObjects&) = delete;

    // Each added object gets one reference, which the destructor drops after the table has been
    // pushed.
    void Add(Object* object)
    {
        object->AddRef();
        objects.push_back(object);
    }

    std::vector<Object*> objects;
};

ObjectEngine* Engine()
{
    return TheObjectEngine;
}

// The key at `index`: one number (node << 16 | id) when it is the last
// argument, otherwise the two numbers node and object id.
ObjectKey KeyArgument(lua_State* L, int index)
{
    // Any argument after `index` selects the two-number form; GetObjectByID(196613) reads one
    // packed number, while a call with two numbers reads both.
    if (lua_gettop(L) > index)
        return MakeObjectKey(static_cast<uint16_t>(luaL_checkinteger(L, index + 1)),
                             static_cast<uint16_t>(luaL_checkinteger(L, index)));
    // LuaNumberToUInt32 keeps fractional, negative or huge numbers from converting out of range
    // before the cast.
    return static_cast<ObjectKey>(LuaNumberToUInt32(luaL_checknumber(L, index)));
}

Object* FindByKey(ObjectKey key)
{
    ObjectEngine* engine = Engine();
    return engine ? engine->FindObject(key) : nullptr;
}

// Builds a sequence 1..n; each element is a new "OEObject" with its own reference.
void PushObjectArray(lua_State* L, const std::vector<Object*>& objects)
{
    lua_createtable(L, static_cast<int>(objects.size()), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        PushOEObject(L, objects[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// ---------------------------------------------------------------------------
// Creation and setters

int OE_CreateObject(lua_State* L)
{
    bool known = false;
    Object* made = CreateObjectFromArguments(L, &known);
    // Nothing is pushed when creation failed or the name is unknown.
    if (!made)
        return 0;
    PushOEObject(L, made);
    made->Release();  // the "OEObject" is now the only owner
    return 1;
}

int OE_AddToWorld(lua_State* L)
{
    // Exactly two arguments are required; any other count returns nothing without checking types.
    if (lua_gettop(L) != 2)
        return 0;
    Object* object = CheckOEObject(L, 1);
    int announce = CheckBoolean(L, 2);
    if (!object)
        return 0;
    // An object already in the world is left as it is, and the call still answers true.
    if (!object->IsValid())
        object->AddToWorld(static_cast<uint8_t>(announce));
    lua_pushboolean(L, 1);
    return 1;
}

int OE_SetObjectPosition(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return 0;
    Object* object = CheckOEObject(L, 1);
    // Both arguments are checked before the empty case, so a bad vector raises Lua's error even
    // for an empty "OEObject".
    const GVector position = *CheckGVector(L, 2);
    if (object) {
        object->position = position;
        MarkTransformStale(object);
    }
    return 0;
}

int OE_SetObjectOrientation(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return 0;
    Object* object = CheckOEObject(L, 1);
    const Quaternion orientation = *CheckQuaternion(L, 2);
    if (object) {
        object->orientation = orientation;
        // The header's helper marks the orientation-derived caches stale, so later queries do not
        // use the rotation from before the script's change.
        MarkTransformStale(object);
    }
    return 0;
}

// Setters of one integer through a command: selectability, radar hiding.
template <int Command>
int OE_SetObjectInt(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return 0;
    Object* object = CheckOEObject(L, 1);
    // The value is checked before the empty case, so a non-number raises an error even when
    // nothing would be changed.
    int32_t value = static_cast<int32_t>(luaL_checkinteger(L, 2));
    if (object)
        object->Do(Command, &value);
    return 0;
}

int OE_SetMineInfo(lua_State* L)
{
    // Both numbers go to SetMineInfo as one global setting, not to any one object.
    SetMineInfo(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int OE_ObjectExplode(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    if (Object* object = CheckOEObject(L, 1))
        object->Do(14, nullptr);
    return 0;
}

int OE_SetObjectShieldInfo(lua_State* L)
{
    if (lua_gettop(L) != 4)
        return 0;
    // With exactly four arguments KeyArgument always takes the two-number form from arguments 1
    // and 2; strength is sent before recharge.
    ObjectKey key = KeyArgument(L, 1);
    int32_t strength = static_cast<int32_t>(luaL_checkinteger(L, 3));
    int32_t recharge = static_cast<int32_t>(luaL_checkinteger(L, 4));
    if (Object* object = FindByKey(key)) {
        object->Do(96, &strength);
        object->Do(98, &recharge);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Lookups

int OE_GetObjectByID(lua_State* L)
{
    // Unknown keys and a missing engine push nil, so exactly one value is returned.
    PushOEObject(L, FindByKey(KeyArgument(L, 1)));
    return 1;
}

int OE_SplitNodeObjectID(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    // For example 196613 (3 << 16 | 5) gives 3 and then 5; the upper half comes first.
    uint32_t key = LuaNumberToUInt32(luaL_checknumber(L, 1));
    lua_pushnumber(L, key >> 16);
    lua_pushnumber(L, key & 0xffffu);
    return 2;
}

int OE_GetObjectTypeByID(lua_State* L)
{
    Object* object = FindByKey(KeyArgument(L, 1));
    if (!object)
        return 0;
    // An unknown key returns nothing.
    lua_pushnumber(L, object->type);
    return 1;
}

int OE_GetObjectParameterByID(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    // The parameter name comes first here; the key starts at argument 2 and may be one or two
    // numbers.
    return PushObjectParameter(L, FindByKey(KeyArgument(L, 2)), name);
}

int PushTableObjects(lua_State* L, const ObjectTable& table)
{
    // All references are taken before the first push, so the array lists the table as it stood
    // when the call began.
    HeldObjects held;
    held.objects.reserve(static_cast<size_t>(table.Count()));
    for (ObjectTableNode* n = table.First(); n != table.End(); n = n->next)
        held.Add(n->object);
    PushObjectArray(L, held.objects);
    return 1;
}

int OE_GetRemoteObjects(lua_State* L)
{
    ObjectEngine* engine = Engine();
    if (!engine) {
        // Without an engine the result is an empty table rather than nil.
        lua_newtable(L);
        return 1;
    }
    return PushTableObjects(L, engine->remote_objects);
}

int OE_GetLocalObjects(lua_State* L)
{
    ObjectEngine* engine = Engine();
    if (!engine) {
        lua_newtable(L);
        return 1;
    }
    return PushTableObjects(L, engine->local_objects);
}

int OE_GetRemoteObjectCount(lua_State* L)
{
    lua_pushinteger(L, Engine() ? Engine()->remote_objects.Count() : 0);
    return 1;
}

int OE_GetLocalObjectCount(lua_State* L)
{
    lua_pushinteger(L, Engine() ? Engine()->local_objects.Count() : 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Octree queries

QueryBuffer g_sphereEmpty, g_sphere, g_cylinderEmpty, g_cylinderExact, g_cylinder, g_pointInside;

// The filter defaults to filterDefault when argument 3 is absent; with no engine the entries stay
// empty.
void QuerySphere(lua_State* L, QueryResult& result, int filterDefault)
{
    const GVector centre = *CheckGVector(L, 1);
    float radius = static_cast<float>(luaL_checknumber(L, 2));
    int filter = static_cast<int>(luaL_optinteger(L, 3, filterDefault));
    if (ObjectEngine* engine = Engine())
        engine->octree.QuerySphere(result.Entries(), centre, filter, -1, radius);
}

void QueryCylinder(lua_State* L, QueryResult& result)
{
    const GVector start = *CheckGVector(L, 1);
    const GVector end = *CheckGVector(L, 2);
    float radius = static_cast<float>(luaL_checknumber(L, 3));
    int filter = static_cast<int>(luaL_optinteger(L, 4, -1));
    if (ObjectEngine* engine = Engine())
        engine->octree.QueryCylinder(result.Entries(), start, end, filter, -1, radius);
}

int PushFound(lua_State* L, QueryResult& result)
{
    // Referenced before lua_createtable, because each allocation below may run the collector.
    result.Hold();
    std::vector<OctreeEntry*>& found = result.Entries();
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        PushOEObject(L, found[i]->owner);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int OE_OctreeQuerySphereEmpty(lua_State* L)
{
    QueryResult result(g_sphereEmpty);
    QuerySphere(L, result, -1);
    // True when nothing inside the sphere passed the filter, and also when there is no engine.
    lua_pushboolean(L, result.Entries().empty());
    return 1;
}

int OE_OctreeQuerySphere(lua_State* L)
{
    QueryResult result(g_sphere);
    QuerySphere(L, result, -1);
    return PushFound(L, result);
}

int OE_OctreeQueryCylinderEmpty(lua_State* L)
{
    QueryResult result(g_cylinderEmpty);
    QueryCylinder(L, result);
    lua_pushboolean(L, result.Entries().empty());
    return 1;
}

// The script's radius only widens the candidate search; the exact test
// uses radius 1.
int OE_OctreeQueryCylinderEmptyExact(lua_State* L)
{
    // Candidates come from the cylinder query with the script's radius; only those with a
    // collision tree get the exact test.
    QueryResult result(g_cylinderExact);
    QueryCylinder(L, result);
    const GVector start = *CheckGVector(L, 1);
    const GVector end = *CheckGVector(L, 2);
    for (OctreeEntry* entry : result.Entries()) {
        Object* object = entry->owner;
        OBBTree* tree = ObjectCollisionTree(object);
        // Objects whose shape kind has no tree never make the answer false.
        if (!tree)
            continue;
        if (OBBTree::IntersectsCylinder(tree, object->position, ObjectRotation(object), object->scale, start, end,
                                        1.0f)) {
            // The first intersection answers false at once; remaining candidates are not tested.
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

int OE_OctreeQueryCylinder(lua_State* L)
{
    QueryResult result(g_cylinder);
    QueryCylinder(L, result);
    return PushFound(L, result);
}

// Running state for SegmentQuery's callback: the segment's start, the best squared distance so
// far, and the point and normal of that hit.
struct NearestHit {
    GVector from;
    float bestSq;
    bool found;
    GVector point;
    GVector normal;
};

int KeepNearestHit(const GVector* point, const GVector* normal, void* user)
{
    NearestHit* hit = static_cast<NearestHit*>(user);
    float d = LengthSquared(*point - hit->from);
    // The first hit is always taken, whatever bestSq started as; later hits replace it only when
    // strictly closer.
    if (!hit->found || d < hit->bestSq) {
        hit->found = true;
        hit->bestSq = d;
        hit->point = *point;
        hit->normal = *normal;
    }
    return 1;
}

int OE_IsPointInsideObject(lua_State* L)
{
    QueryResult result(g_pointInside);
    const GVector point = *CheckGVector(L, 1);
    // The filter defaults to 3; a sphere of radius 0.1 around the point gathers the candidates.
    int filter = static_cast<int>(luaL_optinteger(L, 2, 3));
    if (ObjectEngine* engine = Engine())
        engine->octree.QuerySphere(result.Entries(), point, filter, -1, 0.1f);
    for (OctreeEntry* entry : result.Entries()) {
        Object* object = entry->owner;
        GVector d = point - object->position;
        // A point at the object's centre has no direction of its own, so the x axis is used.
        if (LengthSquared(d) < 1e-6f)
            d = {1.0f, 0.0f, 0.0f};
        d = NormalizeOrZero(d);
        // The segment runs from the point outward along d to the object's bounding radius.
        const GVector outer = object->position + d * object->shape.radius;
        // bestSq starts above the whole segment's squared length, but with found false the first
        // hit replaces it anyway.
        NearestHit hit{point, LengthSquared(outer - point) + 1.0f, false, {0, 0, 0}, {0, 0, 0}};
        if (OBBTree* tree = ObjectCollisionTree(object))
            OBBTree::SegmentQuery(tree, object->position, ObjectRotation(object), object->scale, point, outer,
                                  KeepNearestHit, &hit);
        // The object is passed over when the segment meets none of its surface or the nearest
        // normal does not point along d; the next candidate is tried.
        if (!hit.found || Dot(hit.normal, d) <= 0.0f)
            continue;
        // A nearest hit at distance zero, or a NaN distance, ends the whole call with nothing
        // returned, without trying further candidates.
        if (!(hit.bestSq > 0.0f))
            return 0;
        // Only the first qualifying object is reported: the hit point, then the normal.
        PushGVector(L, hit.point);
        PushGVector(L, hit.normal);
        return 2;
    }
    return 0;
}

int OE_GetDistanceCenterByID(lua_State* L)
{
    if (lua_gettop(L) != 4)
        return 0;
    // Each object is given as two separate numbers: arguments 1 and 2 for the first, 3 and 4 for
    // the second.
    ObjectKey a = MakeObjectKey(static_cast<uint16_t>(luaL_checkinteger(L, 2)),
                                static_cast<uint16_t>(luaL_checkinteger(L, 1)));
    ObjectKey b = MakeObjectKey(static_cast<uint16_t>(luaL_checkinteger(L, 4)),
                                static_cast<uint16_t>(luaL_checkinteger(L, 3)));
    // Equal keys answer 0 without looking either object up.
    if (a == b) {
        lua_pushnumber(L, 0);
        return 1;
    }
    Object* objectA = FindByKey(a);
    Object* objectB = FindByKey(b);
    if (!objectA || !objectB)
        return 0;
    // PointDistance fills `nearest` with a point, but only the returned distance reaches the
    // script.
    GVector nearest = objectA->position;
    lua_pushnumber(L, OBBTree::PointDistance(ObjectCollisionTree(objectB), objectB->position,
                                             ObjectRotation(objectB), objectB->shape.scale, objectA->position,
                                             &nearest, 1e30f, nullptr));
    return 1;
}

// ---------------------------------------------------------------------------
// Scene file and stepping

int OE_DumpScene(lua_State* L)
{
    // Any non-string first argument, numbers included, only logs this message and writes nothing.
    if (lua_type(L, 1) != LUA_TSTRING) {
        LogPrintf(GetGameLog(), "Please specify a filename for DumpScene().\n");
        return 0;
    }
    const char* name = lua_tostring(L, 1);
    if (g_writePathCheck && !g_writePathCheck(name)) {
        LogOrPrintf("Refusing to write %s: scripts write only inside the data directory.\n", name);
        return 0;
    }
    ObjectEngine* engine = Engine();
    // Without an engine no file is opened or created.
    FILE* file = engine ? fopen(name, "w") : nullptr;
    if (!file)
        return 0;
    const uint8_t one[4] = {1, 0, 0, 0};  // the 32-bit integer 1, little-endian
    fwrite(one, 1, sizeof one, file);
    engine->DumpScene(file);
    fclose(file);
    return 0;
}

int OE_Interact(lua_State*)
{
    if (ObjectEngine* engine = Engine())
        engine->Interact();
    return 0;
}

int OE_Update(lua_State*)
{
    if (ObjectEngine* engine = Engine())
        engine->Update();
    return 0;
}

// The engine time wraps at 32 bits, as DoFrame's steps do.
int OE_UpdateTime(lua_State*)
{
    // Adds exactly one step; unlike DoFrame, no 1 ms minimum is applied to the step length.
    if (ObjectEngine* engine = Engine())
        engine->engine_time =
            static_cast<int32_t>(static_cast<uint32_t>(engine->engine_time) + static_cast<uint32_t>(engine->step_ms));
    return 0;
}

int OE_ProcessUpdateQueue(lua_State*)
{
    if (ObjectEngine* engine = Engine())
        engine->ProcessUpdateQueue();
    return 0;
}

int OE_FindMajorWorldAxis(lua_State* L)
{
    ObjectEngine* engine = Engine();
    if (!engine)
        return 0;
    // These are the starting values handed to FindMajorWorldAxis; all four are pushed in order
    // afterwards.
    GVector axes[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    engine->FindMajorWorldAxis(&axes[0], &axes[1], &axes[2], &axes[3]);
    for (const GVector& v : axes)
        PushGVector(L, v);
    return 4;
}

// Steps the engine up to the game clock. While paused the engine time still
// advances, so no backlog builds up; a frame advance lets one step run.
int OE_DoFrame(lua_State* L)
{
    ObjectEngine* engine = Engine();
    GameClock* clock = GetCurrentGameClock();
    int count = 0;
    if (engine && clock) {
        // A step length below 1 ms would never catch up with the clock.
        int32_t step = engine->step_ms > 0 ? engine->step_ms : 1;
        // The wrapped signed difference stays correct across 32-bit wrap; e.g. engine_time 1000,
        // elapsed 1040, step 16 runs steps at 1000, 1016 and 1032, leaves engine_time 1048 and
        // returns 3.
        while (static_cast<int32_t>(static_cast<uint32_t>(clock->GetElapsed()) -
                                    static_cast<uint32_t>(engine->engine_time)) >= 0) {
            // A pending frame advance is consumed by the first step of the call, even when several
            // steps are due.
            if (g_paused == 0 || g_frameAdvance) {
                g_frameAdvance = 0;
                engine->Interact();
                engine->Update();
            }
            engine->engine_time = static_cast<int32_t>(static_cast<uint32_t>(engine->engine_time) + step);
            ++count;
        }
        // The update queue is processed once per call, after all steps, and also when no step was
        // due.
        engine->ProcessUpdateQueue();
    }
    // Zero when there is no engine or clock.
    lua_pushinteger(L, count);
    return 1;
}

int OE_Pause(lua_State* L)
{
    // With no argument Pause only pauses; nil or false resumes, any other value pauses.
    if (lua_gettop(L) == 0) {
        g_paused = 1;
        return 0;
    }
    g_paused = lua_toboolean(L, 1);
    // Resuming runs one Update at once, with no Interact and no time advance.
    if (!g_paused)
        if (ObjectEngine* engine = Engine())
            engine->Update();
    return 0;
}

int OE_Clear(lua_State*)
{
    if (ObjectEngine* engine = Engine())
        engine->Clear();
    return 0;
}

int OE_SetID(lua_State* L)
{
    // The node number is truncated to 16 bits, so 65537 becomes 1.
    uint16_t node = static_cast<uint16_t>(luaL_checkinteger(L, 1));
    if (ObjectEngine* engine = Engine())
        engine->own_node = node;
    return 0;
}

int OE_GetID(lua_State* L)
{
    lua_pushinteger(L, Engine() ? Engine()->GetID() : 0);
    return 1;
}

int OE_IsPrimaryType(lua_State* L)
{
    // Only bit 15 of the truncated number is tested: 32769 gives true, 1 gives false.
    lua_pushboolean(L, (LuaNumberToUInt32(luaL_checknumber(L, 1)) & 0x8000u) != 0);
    return 1;
}

int OE_FrameAdvance(lua_State*)
{
    g_frameAdvance = 1;
    return 0;
}

int OE_SetNumWorkerThreads(lua_State* L)
{
    // A missing or negative count leaves the worker threads unchanged.
    int count = static_cast<int>(luaL_optinteger(L, 1, -1));
    if (count >= 0)
        if (ObjectEngine* engine = Engine())
            engine->SetNumWorkerThreads(count);
    return 0;
}

int OE_MakeBeamObject(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const GVector start = *CheckGVector(L, 2);
    const GVector end = *CheckGVector(L, 3);
    int argc = lua_gettop(L);
    // Anchors are optional; an empty "OEObject" passes a null anchor just like a missing argument.
    Object* anchorA = argc >= 4 ? CheckOEObject(L, 4) : nullptr;
    Object* anchorB = argc >= 5 ? CheckOEObject(L, 5) : nullptr;
    // Unknown names and a missing object manager push nil before any fence is made.
    if (!gObjectManager || gObjectManager->GetTypeID(name) == kNoTypeId) {
        lua_pushnil(L);
        return 1;
    }
    Object* fence = MakeBeamFence(name, start, end, anchorA, anchorB);
    PushOEObject(L, fence);
    if (fence)
        fence->Release();  // the creation reference
    return 1;
}

}  // namespace

// The names under which each function appears in the "OE" table; the list ends with the null pair
// luaL_register expects.
const luaL_Reg kLuaOEFunctions[] = {
    {"CreateObject", OE_CreateObject},
    {"AddToWorld", OE_AddToWorld},
    {"SetObjectPosition", OE_SetObjectPosition},
    {"SetObjectSelectability", OE_SetObjectInt<87>},
    {"SetObjectOrientation", OE_SetObjectOrientation},
    {"SetObjectHideFromRadar", OE_SetObjectInt<120>},
    {"SetMineInfo", OE_SetMineInfo},
    {"ObjectExplode", OE_ObjectExplode},
    {"SetObjectShieldInfo", OE_SetObjectShieldInfo},
    {"GetObjectByID", OE_GetObjectByID},
    {"SplitNodeObjectID", OE_SplitNodeObjectID},
    {"GetObjectTypeByID", OE_GetObjectTypeByID},
    {"GetObjectParameterByID", OE_GetObjectParameterByID},
    {"GetRemoteObjects", OE_GetRemoteObjects},
    {"GetLocalObjects", OE_GetLocalObjects},
    {"GetRemoteObjectCount", OE_GetRemoteObjectCount},
    {"GetLocalObjectCount", OE_GetLocalObjectCount},
    {"OctreeQuerySphereEmpty", OE_OctreeQuerySphereEmpty},
    {"OctreeQuerySphere", OE_OctreeQuerySphere},
    {"OctreeQueryCylinderEmpty", OE_OctreeQueryCylinderEmpty},
    {"OctreeQueryCylinderEmptyExact", OE_OctreeQueryCylinderEmptyExact},
    {"OctreeQueryCylinder", OE_OctreeQueryCylinder},
    {"IsPointInsideObject", OE_IsPointInsideObject},
    {"GetDistanceCenterByID", OE_GetDistanceCenterByID},
    {"DumpScene", OE_DumpScene},
    {"Interact", OE_Interact},
    {"Update", OE_Update},
    {"UpdateTime", OE_UpdateTime},
    {"ProcessUpdateQueue", OE_ProcessUpdateQueue},
    {"FindMajorWorldAxis", OE_FindMajorWorldAxis},
    {"DoFrame", OE_DoFrame},
    {"Pause", OE_Pause},
    {"Clear", OE_Clear},
    {"SetID", OE_SetID},
    {"GetID", OE_GetID},
    {"IsPrimaryType", OE_IsPrimaryType},
    {"FrameAdvance", OE_FrameAdvance},
    {"SetNumWorkerThreads", OE_SetNumWorkerThreads},
    {"MakeBeamObject", OE_MakeBeamObject},
    {nullptr, nullptr},
};

// Passing null removes the check, so DumpScene then opens any path it is given.
void SetOEWritePathCheck(OEWritePathCheck check)
{
    g_writePathCheck = check;
}

// Registers the "OEObject" type before the "OE" table; luaL_register leaves that table on the
// stack as the one result.
int RegisterOEModule(lua_State* L)
{
    Luna<LuaOEObject>::Register(L);
    luaL_register(L, "OE", kLuaOEFunctions);
    return 1;
}

int GetOEPaused()
{
    return g_paused;
}

// Setting the state from outside also drops any pending frame advance.
void SetOEPaused(int paused)
{
    g_paused = paused;
    g_frameAdvance = 0;
}
