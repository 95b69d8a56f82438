/*
 * Wraps engine objects for Lua as "OEObject" userdata. Each value holds one counted reference
 * through Hold, and every method first checks that pointer, so a released or never-filled value
 * answers nothing or a neutral result instead of failing. Free helpers create objects from script
 * arguments, cache an object's rotation matrix until its pose changes, and convert numbers to 32
 * bits. Most game commands go through the object's Do call with a fixed command number. The
 * templates stamp one method per command and payload kind, and LuaMethods names them for Luna's
 * registration.
 */
#include "quorvath2/commonlua/luaobject.h"

#include <cstdio>
#include <vector>

#include "nq/supervisor/nqmesh.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/stdweapon.h"

// The registry key of the metatable. PushOEObject tests for it, and CheckLuaOEObject requires it.
const char LuaOEObject::LuaTypeName[] = "OEObject";

// ---------------------------------------------------------------------------
// Shared helpers

OBBTree* ObjectCollisionTree(const Object* object)
{
    // Only mesh and line shapes carry a tree; every other kind yields null, which the distance and
    // volume calls then receive.
    bool walked = object->shape.kind == kShapeMesh || object->shape.kind == kShapeLine;
    return walked ? object->shape.tree : nullptr;
}

const Matrix3& ObjectRotation(Object* object)
{
    // The matrix is rebuilt only after MarkTransformStale has cleared the flag, so every pose
    // setter must clear it or later axis and distance queries read the old rotation.
    if (!object->matrix_valid) {
        QuatToMatrix3(&object->rotation, object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

uint32_t LuaNumberToUInt32(double value)
{
    // The range lies inside int64, so the cast is defined, and NaN fails the comparison and gives
    // 0. For example, -1.0 becomes int64 -1, whose low 32 bits are 0xFFFFFFFF, and 4294967301.0
    // gives 5.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

void MarkTransformStale(Object* object)
{
    // Clears both cached values, so the next use recomputes them from position and orientation.
    object->inertia_valid = 0;
    object->matrix_valid = 0;
}

void PushOEObject(lua_State* L, Object* object)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    // Without the registered type the value could never release its
    // reference: nil instead.
    lua_getfield(L, LUA_REGISTRYINDEX, LuaOEObject::LuaTypeName);
    bool registered = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!registered) {
        lua_pushnil(L);
        return;
    }
    // The block is built in place and Hold adds the value's own reference, so the caller keeps
    // whatever reference it had.
    void* block = PushTypedUserdata(sizeof(LuaOEObject), L, LuaOEObject::LuaTypeName, nullptr);
    (new (block) LuaOEObject(L))->Hold(object);
}

LuaOEObject* CheckLuaOEObject(lua_State* L, int index)
{
    return static_cast<LuaOEObject*>(LunaCheckUserdata(L, index, LuaOEObject::LuaTypeName));
}

Object* CheckOEObject(lua_State* L, int index)
{
    return CheckLuaOEObject(L, index)->Get();
}

namespace {

// The "parent" field of the state table at `index`: nil or an "OEObject".
Object* ParentOf(lua_State* L, int index)
{
    lua_getfield(L, index, "parent");
    // A parent that is present must be an OEObject, or CheckOEObject raises a Lua error.
    Object* parent = lua_isnil(L, -1) ? nullptr : CheckOEObject(L, lua_gettop(L));
    lua_pop(L, 1);
    return parent;
}

// The key the new object gets: under the engine's own node without a node
// argument or with node 0; otherwise under the node, a foreign node's
// search starting at id start + 1 (0x8000 without one).
ObjectKey AllocateKey(lua_State* L, int argc)
{
    ObjectEngine* engine = TheObjectEngine;
    ObjectKey key = 0;
    // lua_tointeger is truncated to 16 bits, so node 65536 counts as 0 and uses the engine's own
    // node.
    uint16_t node = argc >= 3 ? static_cast<uint16_t>(lua_tointeger(L, 3)) : 0;
    if (node == 0) {
        engine->AssignID(key, nullptr);
        return key;
    }
    // AllocateID tries preset + 0x8000 first for a foreign node. The start
    // counts modulo 2^16, so it is taken as an unsigned word before the
    // subtraction, which then cannot overflow.
    uint16_t preset = argc >= 4 ? static_cast<uint16_t>(static_cast<uint64_t>(lua_tointeger(L, 4)) - 0x7fffu) : 0;
    // With start 10, 10 − 0x7fff wraps to 0x800B, and the first try of 0x800B + 0x8000 wraps to
    // 11, one past the start.
    key = MakeObjectKey(preset, node);
    engine->AllocateID(key, node);
    return key;
}

}  // namespace

Object* CreateObjectFromArguments(lua_State* L, bool* known)
{
    *known = false;
    int argc = lua_gettop(L);
    // Fewer than two arguments leaves known false, so Create returns nothing.
    if (argc < 2)
        return nullptr;
    const char* name = luaL_checkstring(L, 1);
    TrajectoryState s = CheckTrajectoryTable(L, 2);
    Object* parent = ParentOf(L, 2);
    // known becomes true only when the name resolves and an engine exists. After that, a failed
    // creation still reports known, so Create can clear its value.
    uint32_t type = gObjectManager ? gObjectManager->GetTypeID(name) : kNoTypeId;
    if (type == kNoTypeId || !TheObjectEngine)
        return nullptr;
    *known = true;
    _object request{{s.position, s.velocity, s.orientation, s.angvelocity}, 0, AllocateKey(L, argc), type};
    Object* made = gObjectManager->CreateObject(&request);
    // The child is attached at the same position and orientation given for the new object.
    if (made && parent)
        parent->AddChild(made, s.position, s.orientation);
    return made;
}

// ---------------------------------------------------------------------------
// Life of the value

LuaOEObject::LuaOEObject(lua_State*) {}

LuaOEObject::~LuaOEObject()
{
    // Drops the held reference, if any, when the value is destroyed.
    Hold(nullptr);
}

void LuaOEObject::Hold(Object* held)
{
    // The new reference is taken before the old one is released, so holding the same object again
    // never lets its count reach zero in between.
    if (held)
        held->AddRef();
    Object* previous = object;
    object = held;
    if (previous)
        previous->Release();
}

// ---------------------------------------------------------------------------
// Identity and inspection

int LuaOEObject::IsNotNULL(lua_State* L)
{
    lua_pushboolean(L, object != nullptr);
    return 1;
}

int LuaOEObject::ID(lua_State* L)
{
    // A null value gives 0 here, while ObjectID gives nothing.
    lua_pushnumber(L, object ? object->key : 0);
    return 1;
}

int LuaOEObject::IsValid(lua_State* L)
{
    lua_pushboolean(L, object && object->IsValid());
    return 1;
}

int LuaOEObject::Node(lua_State* L)
{
    lua_pushnumber(L, object ? ObjectKeyNode(object->key) : 0);
    return 1;
}

int LuaOEObject::ObjectID(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushnumber(L, ObjectKeyId(object->key));
    return 1;
}

int LuaOEObject::GetObjectType(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushnumber(L, object->type);
    return 1;
}

int LuaOEObject::GetTrajectory(lua_State* L)
{
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    PushTrajectoryTable(L, {object->position, object->velocity, object->angvelocity, object->orientation});
    return 1;
}

int LuaOEObject::GetControls(lua_State* L)
{
    ShipControls* controls = nullptr;
    // Command 2 must both answer and fill the pointer, otherwise the result is nil. The vectors
    // are copied from the controls' arrays.
    if (!object || !object->Do(2, &controls) || !controls) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 4);
    PushGVector(L, {controls->rotate[0], controls->rotate[1], controls->rotate[2]});
    lua_setfield(L, -2, "spin");
    PushGVector(L, {controls->translate[0], controls->translate[1], controls->translate[2]});
    lua_setfield(L, -2, "thrust");
    lua_pushnumber(L, controls->brake);
    lua_setfield(L, -2, "brake");
    lua_pushnumber(L, controls->turbo);
    lua_setfield(L, -2, "turbo");
    return 1;
}

int LuaOEObject::GetParentID(lua_State* L)
{
    if (!object || !object->parent)
        return 0;
    // Two results, the parent key's node and then its id.
    lua_pushnumber(L, ObjectKeyNode(object->parent->key));
    lua_pushnumber(L, ObjectKeyId(object->parent->key));
    return 2;
}

int LuaOEObject::GetRadius(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushnumber(L, object->shape.radius);
    return 1;
}

int LuaOEObject::GetPosition(lua_State* L)
{
    if (!object)
        return 0;
    // With a gvector argument the position is written into it and nothing is returned, which
    // avoids creating a new vector.
    if (lua_isnoneornil(L, 1)) {
        PushGVector(L, object->position);
        return 1;
    }
    *CheckGVector(L, 1) = object->position;
    return 0;
}

int LuaOEObject::GetWorldPosition(lua_State* L)
{
    if (!object)
        return 0;
    // Pushes the same stored position as GetPosition, with no parent transform applied.
    PushGVector(L, object->position);
    return 1;
}

int LuaOEObject::GetOrientation(lua_State* L)
{
    if (!object)
        return 0;
    PushQuaternion(L, object->orientation);
    return 1;
}

int LuaOEObject::GetAxis_t(lua_State* L)
{
    if (!object)
        return 0;
    // The three matrix rows, in order, become the three axes. GetWorldAxis_t is the same function.
    const float* m = ObjectRotation(object).m;
    const GVector rows[3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    PushAxesTable(L, rows);
    return 1;
}

int LuaOEObject::GetVolume(lua_State* L)
{
    OBBTree* tree = object ? ObjectCollisionTree(object) : nullptr;
    if (!tree)
        return 0;
    lua_pushnumber(L, tree->volume);
    return 1;
}

int LuaOEObject::GetColor(lua_State* L)
{
    if (!object)
        return 0;
    // Ships answer command 80 with an integer index. Other objects fill RGBA, and only RGB is
    // returned.
    if (object->collision_class == kKindShip) {
        int32_t index = 0;
        if (!object->Do(80, &index))
            return 0;
        lua_pushinteger(L, index);
        return 1;
    }
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!object->Do(80, rgba))
        return 0;
    PushGVector(L, {rgba[0], rgba[1], rgba[2]});
    return 1;
}

int LuaOEObject::GetClassType(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushinteger(L, object->collision_class);
    return 1;
}

int LuaOEObject::GetGenericClassType(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushinteger(L, object->category);
    return 1;
}

int LuaOEObject::GetDescription(lua_State* L)
{
    const char* text = nullptr;
    if (!object || !object->Do(5, &text) || !text)
        return 0;
    lua_pushstring(L, text);
    return 1;
}

int PushObjectParameter(lua_State* L, Object* object, const char* key)
{
    // The parameter comes from the object's type definition and not from the object itself, so all
    // objects of one type share it.
    ObjectDef* def = object && gObjectManager ? gObjectManager->GetDef(object->type) : nullptr;
    const char* value = def ? def->GetParameter(key) : nullptr;
    if (!value)
        return 0;
    lua_pushstring(L, value);
    return 1;
}

int LuaOEObject::GetParameter(lua_State* L)
{
    return PushObjectParameter(L, object, luaL_checkstring(L, 1));
}

namespace {

std::vector<NQMeshNode*>* ExtraNodesOf(Object* object)
{
    std::vector<NQMeshNode*>* nodes = nullptr;
    if (!object || !object->Do(22, &nodes))
        return nullptr;
    return nodes;
}

}  // namespace

int LuaOEObject::GetNumExtraNodes(lua_State* L)
{
    std::vector<NQMeshNode*>* nodes = ExtraNodesOf(object);
    if (!nodes)
        return 0;
    lua_pushinteger(L, static_cast<lua_Integer>(nodes->size()));
    return 1;
}

int LuaOEObject::GetExtraNode(lua_State* L)
{
    double wanted = luaL_checknumber(L, 1);
    std::vector<NQMeshNode*>* nodes = ExtraNodesOf(object);
    // The index is taken as an unsigned integer; anything outside the list
    // (negative numbers included) answers nothing.
    if (!nodes || !(wanted >= 0.0) || wanted >= static_cast<double>(nodes->size()))
        return 0;
    // The index is truncated: with three nodes, 2.7 reads node 2, while 3 or NaN answers nothing.
    const NQMeshNode* node = (*nodes)[static_cast<size_t>(wanted)];
    if (!node)
        return 0;
    lua_createtable(L, 0, 4);
    PushGVector(L, node->position);
    lua_setfield(L, -2, "position");
    PushQuaternion(L, node->orientation);
    lua_setfield(L, -2, "orientation");
    lua_pushstring(L, node->name);
    lua_setfield(L, -2, "name");
    lua_pushstring(L, node->property);
    lua_setfield(L, -2, "info");
    return 1;
}

int LuaOEObject::GetMass(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushnumber(L, object->mass);
    return 1;
}

int LuaOEObject::GetBaseMass(lua_State* L)
{
    if (!object)
        return 0;
    lua_pushnumber(L, object->base_mass);
    return 1;
}

int LuaOEObject::VelocityOf(lua_State* L)
{
    const GVector point = *CheckGVector(L, 1);
    if (!object)
        return 0;
    PushGVector(L, object->VelocityOf(point));
    return 1;
}

int LuaOEObject::GetHealth(lua_State* L)
{
    ShipHealth* health = nullptr;
    if (!object || !object->Do(7, &health) || !health)
        return 0;
    // Cast to float before the push, so large hit-point values lose precision.
    lua_pushnumber(L, static_cast<float>(health->hitPoints));
    lua_pushnumber(L, static_cast<float>(health->maxHitPoints));
    return 2;
}

// ---------------------------------------------------------------------------
// Distances

int LuaOEObject::DistanceExact(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    Object* other = CheckOEObject(L, 1);
    if (!object || !other)
        return 0;
    // Fresh matrices are built from the quaternions rather than taken from the cache, so the
    // cached flags are left untouched.
    Matrix3 rotationA, rotationB;
    QuatToMatrix3(&rotationA, object->orientation);
    QuatToMatrix3(&rotationB, other->orientation);
    GVector nearestA{0, 0, 0}, nearestB{0, 0, 0};
    float d = OBBTree::TreeDistance(ObjectCollisionTree(object), ObjectCollisionTree(other), object->position,
                                    rotationA, object->shape.scale, other->position, rotationB, other->shape.scale,
                                    &nearestA, &nearestB);
    lua_pushnumber(L, d);
    PushGVector(L, nearestA);
    PushGVector(L, nearestB);
    return 3;
}

namespace {

// Distance from `point` to the object's collision shape and the nearest
// point on it.
int PushPointDistance(lua_State* L, Object* shapeOwner, const GVector& point)
{
    GVector nearest = point;
    float d = OBBTree::PointDistance(ObjectCollisionTree(shapeOwner), shapeOwner->position,
                                     ObjectRotation(shapeOwner), shapeOwner->shape.scale, point, &nearest, 1e30f,
                                     nullptr);
    lua_pushnumber(L, d);
    PushGVector(L, nearest);
    return 2;
}

}  // namespace

int LuaOEObject::DistanceCenter(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    Object* other = CheckOEObject(L, 1);
    if (!object || !other)
        return 0;
    // An object measured against itself gives distance 0 at its own centre, without walking the
    // tree.
    if (other == object) {
        lua_pushnumber(L, 0);
        PushGVector(L, object->position);
        return 2;
    }
    // Measures from this object's centre to the other object's shape.
    return PushPointDistance(L, other, object->position);
}

int LuaOEObject::DistancePoint(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    const GVector point = *CheckGVector(L, 1);
    if (!object)
        return 0;
    return PushPointDistance(L, object, point);
}

int LuaOEObject::DistanceCenterPoint(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    const GVector point = *CheckGVector(L, 1);
    if (!object)
        return 0;
    // The result is the squared distance; take its square root for a length.
    lua_pushnumber(L, LengthSquared(point - object->position));
    return 1;
}

int LuaOEObject::IsNearInFront(lua_State* L)
{
    Object* other = CheckOEObject(L, 1);
    float maxDistanceSq = static_cast<float>(luaL_checknumber(L, 2));
    double minCosine = luaL_checknumber(L, 3);
    if (object && other) {
        // The vector points from the other object to this one.
        GVector d = object->position - other->position;
        float s = LengthSquared(d);
        // Argument 2 is compared with the squared distance, strictly. For example, other at the
        // origin, this at (0,0,5), limit 100: s is 25, which passes.
        if (maxDistanceSq > s) {
            d = NormalizeOrZero(d);
            const float* m = ObjectRotation(other).m;
            // Tested against the other's third rotation row. In the example, with that row (0,0,1)
            // the cosine is 1, so any minimum below 1 returns 25. A zero offset normalises to
            // zero, so the cosine is 0.
            if (minCosine < Dot(d, GVector{m[6], m[7], m[8]})) {
                lua_pushnumber(L, s);
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

// ---------------------------------------------------------------------------
// Life and world membership

int LuaOEObject::Release(lua_State*)
{
    // After this the value holds no object and every method answers as for a null value.
    Hold(nullptr);
    return 0;
}

int LuaOEObject::Create(lua_State* L)
{
    bool known = false;
    Object* made = CreateObjectFromArguments(L, &known);
    // Returns nothing only when the name was unknown or no engine exists. A failed creation of a
    // known type still clears the previous object.
    if (!known)
        return 0;
    Hold(made);
    if (!made)
        return 0;
    made->Release();  // the creation reference; the value holds its own
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::AddToWorld(lua_State* L)
{
    // The announce flag defaults to 1 when no argument is given.
    int announce = lua_gettop(L) >= 1 ? CheckBoolean(L, 1) : 1;
    if (!object)
        return 0;
    // Objects already in the world are left alone, and the result is still true.
    if (!object->IsValid())
        object->AddToWorld(static_cast<uint8_t>(announce));
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::RemoveFromWorld(lua_State* L)
{
    if (!object)
        return 0;
    if (object->IsValid())
        object->RemoveFromWorld();
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::SendUpdate(lua_State*)
{
    if (object && object->IsValid() && TheObjectEngine)
        TheObjectEngine->QueueUpdate(object);
    return 0;
}

int LuaOEObject::AddChild(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    Object* child = CheckOEObject(L, 1);
    TrajectoryState s = CheckTrajectoryTable(L, 2);
    // An object cannot carry itself or one of its ancestors.
    if (!object || !child || child == object || child->IsAncestorOf(object))
        return 0;
    // Attaches at the pose given by the trajectory table's position and orientation.
    object->AddChild(child, s.position, s.orientation);
    lua_pushboolean(L, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Kinematics and state

int LuaOEObject::SetPosition(lua_State* L)
{
    const GVector position = *CheckGVector(L, 1);
    if (!object)
        return 0;
    object->position = position;
    // Clears the rotation cache even though only the position changed.
    MarkTransformStale(object);
    return 0;
}

int LuaOEObject::SetOrientation(lua_State* L)
{
    const Quaternion orientation = *CheckQuaternion(L, 1);
    if (!object)
        return 0;
    object->orientation = orientation;
    MarkTransformStale(object);
    return 0;
}

int LuaOEObject::SetTrajectory(lua_State* L)
{
    TrajectoryState s = CheckTrajectoryTable(L, 1);
    if (!object)
        return 0;
    object->position = s.position;
    object->velocity = s.velocity;
    object->angvelocity = s.angvelocity;
    object->orientation = s.orientation;
    MarkTransformStale(object);
    return 0;
}

int LuaOEObject::SetDynamic(lua_State* L)
{
    // Any truthy argument sets 1; nil, false or no argument sets 0.
    if (object)
        object->dynamic = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}

int LuaOEObject::SetMass(lua_State* L)
{
    float mass = static_cast<float>(luaL_checknumber(L, 1));
    if (object)
        object->SetMass(mass);
    return 0;
}

int LuaOEObject::GetState(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    // The buffer must be an encode-buffer userdata even when no object is held.
    auto* buffer = static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, 1, LuaEncodeBuffer::LuaTypeName));
    if (object)
        object->EncodeState(&buffer->buf);
    return 0;
}

int LuaOEObject::SetState(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    auto* buffer = static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, 1, LuaEncodeBuffer::LuaTypeName));
    if (object)
        object->DecodeState(&buffer->buf);
    return 0;
}

// ---------------------------------------------------------------------------
// Commands with their own argument handling

int LuaOEObject::SetVisibility(lua_State* L)
{
    // Static, so the pointer handed to Do stays valid after the call. Showing passes it, and
    // hiding passes null.
    static int visible = 1;
    bool show = luaL_checknumber(L, 1) != 0;
    if (object)
        object->Do(1, show ? &visible : nullptr);
    return 0;
}

int LuaOEObject::SetDescription(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    if (object)
        object->Do(4, text);
    return 0;
}

int LuaOEObject::GetDamageAmount(lua_State* L)
{
    // Argument 1 must be an OEObject. The record starts with a zero vector, sign 1, drain 0 and
    // type 0 for command 9 to fill.
    DamageRecord record{CheckOEObject(L, 1), {0, 0, 0}, 1, 0.0f, 0};
    if (!object || !object->Do(9, &record))
        return 0;
    // Results come in the order vector, sign, type, drain, which differs from the record's field
    // order.
    PushGVector(L, {record.vector[0], record.vector[1], record.vector[2]});
    lua_pushinteger(L, record.sign);
    lua_pushinteger(L, record.damageType);
    lua_pushnumber(L, record.batteryDrain);
    return 4;
}

int LuaOEObject::ApplyDamage(lua_State* L)
{
    const GVector v = *CheckGVector(L, 1);
    int32_t sign = static_cast<int32_t>(luaL_checkinteger(L, 2));
    Object* source = CheckOEObject(L, 3);
    // The damage type defaults to 4 and the drain to 0.
    int32_t type = static_cast<int32_t>(luaL_optinteger(L, 4, 4));
    float drain = static_cast<float>(luaL_optnumber(L, 5, 0.0));
    DamageRecord record{source, {v.x, v.y, v.z}, sign, drain, type};
    if (object)
        object->Do(10, &record);
    return 0;
}

int LuaOEObject::SetTarget(lua_State* L)
{
    Object* target = CheckOEObject(L, 1);
    if (object)
        object->Do(23, target);
    return 0;
}

int LuaOEObject::SetZoneExtents(lua_State* L)
{
    GVector size = *CheckGVector(L, 1);
    if (object)
        object->Do(28, &size);
    return 0;
}

// An object that does not answer gives nothing.
int LuaOEObject::GetZoneExtents(lua_State* L)
{
    GVector size{0.0f, 0.0f, 0.0f};
    if (!object || !object->Do(29, &size))
        return 0;
    PushGVector(L, size);
    return 1;
}

int LuaOEObject::SetCargoType(lua_State* L)
{
    int32_t cargo = static_cast<int32_t>(LuaNumberToUInt32(luaL_checknumber(L, 1)));
    // LuaNumberToUInt32 wraps the value, so -1 is sent as -1, but 4294967296 becomes 0 and is not
    // sent.
    if (object && cargo != 0)
        object->Do(38, &cargo);
    return 0;
}

// A ship takes a colour index; every other object a gvector sent as red,
// green, blue and alpha 1.
int LuaOEObject::SetColor(lua_State* L)
{
    if (!object)
        return 0;
    if (object->collision_class == kKindShip) {
        int32_t index = static_cast<int32_t>(luaL_checkinteger(L, 1));
        object->Do(79, &index);
        return 0;
    }
    const GVector* c = CheckGVector(L, 1);
    float rgba[4] = {c->x, c->y, c->z, 1.0f};
    object->Do(79, rgba);
    return 0;
}

// ---------------------------------------------------------------------------
// Commands generated from the tables

template <int N>
int LuaOEObject::SendCommand(lua_State*)
{
    if (object)
        object->Do(N, nullptr);
    return 0;
}

template <int N>
int LuaOEObject::SetIntCommand(lua_State* L)
{
    // The object is checked before the argument, so a null value ignores a bad argument here,
    // while SetCheckedInt raises on it.
    if (!object)
        return 0;
    int32_t value = static_cast<int32_t>(luaL_checkinteger(L, 1));
    object->Do(N, &value);
    return 0;
}

template <int N>
int LuaOEObject::SetCheckedInt(lua_State* L)
{
    // Wraps through LuaNumberToUInt32 instead of luaL_checkinteger, so out-of-range numbers keep
    // their low 32 bits.
    int32_t value = static_cast<int32_t>(LuaNumberToUInt32(luaL_checknumber(L, 1)));
    if (object)
        object->Do(N, &value);
    return 0;
}

template <int N>
int LuaOEObject::SetFloatCommand(lua_State* L)
{
    if (!object)
        return 0;
    float value = static_cast<float>(luaL_checknumber(L, 1));
    object->Do(N, &value);
    return 0;
}

template <int N>
int LuaOEObject::GetIntAnswered(lua_State* L)
{
    int32_t value = 0;
    // Returns nothing when the command is not answered; GetIntOrZero returns 0 instead.
    if (!object || !object->Do(N, &value))
        return 0;
    lua_pushinteger(L, value);
    return 1;
}

template <int N>
int LuaOEObject::GetIntOrZero(lua_State* L)
{
    if (!object)
        return 0;
    int32_t value = 0;
    lua_pushinteger(L, object->Do(N, &value) ? value : 0);
    return 1;
}

template <int N>
int LuaOEObject::GetFloatOrZero(lua_State* L)
{
    if (!object)
        return 0;
    float value = 0.0f;
    lua_pushnumber(L, object->Do(N, &value) ? value : 0.0f);
    return 1;
}

template <int N>
int LuaOEObject::BufferCommand(lua_State* L)
{
    auto* buffer = static_cast<LuaEncodeBuffer*>(LunaCheckUserdata(L, 1, LuaEncodeBuffer::LuaTypeName));
    // Returns false for a null value or an unanswered command. The buffer argument is checked
    // first in every case.
    lua_pushboolean(L, object && object->Do(N, static_cast<EncodeBuffer*>(&buffer->buf)));
    return 1;
}

namespace {

// The owner setters' console lines, by command.
const char* OwnerSetterName(int command)
{
    // The default case covers 111 and any other number.
    switch (command) {
    case 107: return "SetOwnerChar";
    case 109: return "SetOwnerGroup";
    default: return "SetOwnerNode";
    }
}

}  // namespace

template <int N>
int LuaOEObject::SetOwnerCommand(lua_State* L)
{
    int32_t value = static_cast<int32_t>(luaL_checkinteger(L, 1));
    // The argument is checked before the null test, so a bad value raises even when no object is
    // held.
    if (!object) {
        printf("LuaOEObject::%s no obj!\n", OwnerSetterName(N));
        return 0;
    }
    printf("LuaOEObject::%s:%d\n", OwnerSetterName(N), value);
    object->Do(N, &value);
    return 0;
}

// ---------------------------------------------------------------------------
// The method list: one row per method, walked by Luna's registration loop.

#define NQ_OE_METHOD(name) {#name, &LuaOEObject::name}
#define NQ_OE_COMMAND(name, kind, command) {#name, &LuaOEObject::kind<command>}

// GetAxis_t is registered under two names. The null row ends the list, and each command row binds
// one Do number to one template kind.
const LunaMethodEntry<LuaOEObject> LuaOEObject::LuaMethods[] = {
    // Identity and inspection
    NQ_OE_METHOD(IsNotNULL),
    NQ_OE_METHOD(ID),
    NQ_OE_METHOD(IsValid),
    NQ_OE_METHOD(Node),
    NQ_OE_METHOD(ObjectID),
    NQ_OE_METHOD(GetObjectType),
    NQ_OE_METHOD(GetTrajectory),
    NQ_OE_METHOD(GetControls),
    NQ_OE_METHOD(GetParentID),
    NQ_OE_METHOD(GetRadius),
    NQ_OE_METHOD(GetPosition),
    NQ_OE_METHOD(GetWorldPosition),
    NQ_OE_METHOD(GetOrientation),
    {"GetWorldAxis_t", &LuaOEObject::GetAxis_t},
    NQ_OE_METHOD(GetAxis_t),
    NQ_OE_METHOD(GetVolume),
    NQ_OE_METHOD(GetColor),
    NQ_OE_COMMAND(GetOverlayIndex, GetIntAnswered, 117),
    NQ_OE_METHOD(GetClassType),
    NQ_OE_METHOD(GetGenericClassType),
    NQ_OE_METHOD(GetDescription),
    NQ_OE_METHOD(GetParameter),
    NQ_OE_METHOD(GetNumExtraNodes),
    NQ_OE_METHOD(GetExtraNode),
    NQ_OE_METHOD(GetMass),
    NQ_OE_METHOD(GetBaseMass),
    NQ_OE_METHOD(VelocityOf),
    NQ_OE_METHOD(GetHealth),
    // Distances
    NQ_OE_METHOD(DistanceExact),
    NQ_OE_METHOD(DistanceCenter),
    NQ_OE_METHOD(DistancePoint),
    NQ_OE_METHOD(DistanceCenterPoint),
    NQ_OE_METHOD(IsNearInFront),
    // Life and world membership
    NQ_OE_METHOD(Release),
    NQ_OE_METHOD(Create),
    NQ_OE_METHOD(AddToWorld),
    NQ_OE_METHOD(RemoveFromWorld),
    NQ_OE_METHOD(SendUpdate),
    NQ_OE_METHOD(AddChild),
    // Kinematics and state
    NQ_OE_METHOD(SetPosition),
    NQ_OE_METHOD(SetOrientation),
    NQ_OE_METHOD(SetTrajectory),
    NQ_OE_METHOD(SetDynamic),
    NQ_OE_METHOD(SetMass),
    NQ_OE_METHOD(GetState),
    NQ_OE_METHOD(SetState),
    // Commands
    NQ_OE_METHOD(SetVisibility),
    NQ_OE_METHOD(SetDescription),
    NQ_OE_METHOD(GetDamageAmount),
    NQ_OE_METHOD(ApplyDamage),
    NQ_OE_COMMAND(GetCargoQuantity, GetIntAnswered, 12),
    NQ_OE_COMMAND(SetCargoQuantity, SetCheckedInt, 13),
    NQ_OE_COMMAND(Explode, SendCommand, 14),
    NQ_OE_COMMAND(Unexplode, SendCommand, 15),
    NQ_OE_COMMAND(PseudoExplode, SendCommand, 16),
    NQ_OE_METHOD(SetTarget),
    NQ_OE_METHOD(SetZoneExtents),
    NQ_OE_METHOD(GetZoneExtents),
    NQ_OE_METHOD(SetCargoType),
    NQ_OE_COMMAND(GetCargoType, GetIntAnswered, 39),
    NQ_OE_COMMAND(GetPowerupTimeout, GetFloatOrZero, 73),
    NQ_OE_COMMAND(SetPowerupTimeout, SetFloatCommand, 74),
    NQ_OE_COMMAND(SetInvulnerableTimer, SetFloatCommand, 76),
    NQ_OE_COMMAND(GetInvulnerableTimer, GetFloatOrZero, 77),
    NQ_OE_METHOD(SetColor),
    NQ_OE_COMMAND(GetCargoData, BufferCommand, 82),
    NQ_OE_COMMAND(SetCargoData, BufferCommand, 83),
    NQ_OE_COMMAND(SetRadarBlipType, SetIntCommand, 85),
    NQ_OE_COMMAND(SetHUDIconType, SetIntCommand, 89),
    NQ_OE_COMMAND(SetRadius, SetFloatCommand, 91),
    NQ_OE_COMMAND(SetShieldStrength, SetIntCommand, 94),
    NQ_OE_COMMAND(GetShieldStrength, GetIntOrZero, 95),
    NQ_OE_COMMAND(SetShieldMaxStrength, SetIntCommand, 96),
    NQ_OE_COMMAND(GetShieldMaxStrength, GetIntOrZero, 97),
    NQ_OE_COMMAND(SetShieldRechargeRate, SetIntCommand, 98),
    NQ_OE_COMMAND(GetShieldRechargeRate, GetIntOrZero, 99),
    NQ_OE_COMMAND(SetDisabledTag, SetIntCommand, 101),
    NQ_OE_COMMAND(GetDisabledTag, GetIntAnswered, 102),
    NQ_OE_COMMAND(SetOwnerChar, SetOwnerCommand, 107),
    NQ_OE_COMMAND(GetOwnerChar, GetIntOrZero, 108),
    NQ_OE_COMMAND(SetOwnerGroup, SetOwnerCommand, 109),
    NQ_OE_COMMAND(GetOwnerGroup, GetIntOrZero, 110),
    NQ_OE_COMMAND(SetOwnerNode, SetOwnerCommand, 111),
    NQ_OE_COMMAND(GetOwnerNode, GetIntOrZero, 112),
    NQ_OE_COMMAND(SetOverlayIndex, SetIntCommand, 116),
    {nullptr, nullptr},
};

#undef NQ_OE_COMMAND
#undef NQ_OE_METHOD
