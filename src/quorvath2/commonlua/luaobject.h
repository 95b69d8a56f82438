// The "OEObject" Lua type: a script's handle on a world object.
//
// An "OEObject" holds one counted reference on its Object, or nothing (an
// empty value, made by calling the global `OEObject`). The reference keeps
// the object allocated for as long as the value holds it, also after the
// object has left the world (IsValid false, IsNotNULL true); the object is
// destroyed by the release that drops the last reference of an object that
// is not in the world. Releases: `Release`, the collector, and `Create`
// replacing the held object.
//
// Most methods send one numbered command through Object::Do. Their rows are
// generated from the command tables in luaobject.cpp; the pointer each
// command receives is fixed by the command (an int32_t, a float, a text,
// an out-pointer). On an empty receiver a method returns nothing and
// changes nothing, unless its row says otherwise.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/commonlua/luna.h"
#include "quorvath2/oe/object.h"

struct OBBTree;

class LuaOEObject {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaOEObject> LuaMethods[];

    // The arguments are ignored: the new value is empty.
    explicit LuaOEObject(lua_State* L);
    // Releases the held object.
    ~LuaOEObject();
    LuaOEObject(const LuaOEObject&) = delete;
    LuaOEObject& operator=(const LuaOEObject&) = delete;

    // Holds `held` (one new reference; null empties) after releasing the
    // previous object.
    void Hold(Object* held);
    Object* Get() const { return object; }

    // ---- Identity and inspection
    int IsNotNULL(lua_State* L);
    int ID(lua_State* L);
    int IsValid(lua_State* L);
    int Node(lua_State* L);
    int ObjectID(lua_State* L);
    int GetObjectType(lua_State* L);
    int GetTrajectory(lua_State* L);
    int GetControls(lua_State* L);
    int GetParentID(lua_State* L);
    int GetRadius(lua_State* L);
    int GetPosition(lua_State* L);
    int GetWorldPosition(lua_State* L);
    int GetOrientation(lua_State* L);
    int GetAxis_t(lua_State* L);
    int GetVolume(lua_State* L);
    int GetColor(lua_State* L);
    int GetClassType(lua_State* L);
    int GetGenericClassType(lua_State* L);
    int GetDescription(lua_State* L);
    int GetParameter(lua_State* L);
    int GetNumExtraNodes(lua_State* L);
    int GetExtraNode(lua_State* L);
    int GetMass(lua_State* L);
    int GetBaseMass(lua_State* L);
    int VelocityOf(lua_State* L);
    int GetHealth(lua_State* L);

    // ---- Distances
    int DistanceExact(lua_State* L);
    int DistanceCenter(lua_State* L);
    int DistancePoint(lua_State* L);
    int DistanceCenterPoint(lua_State* L);
    int IsNearInFront(lua_State* L);

    // ---- Life and world membership
    int Release(lua_State* L);
    int Create(lua_State* L);
    int AddToWorld(lua_State* L);
    int RemoveFromWorld(lua_State* L);
    int SendUpdate(lua_State* L);
    int AddChild(lua_State* L);

    // ---- Kinematics and state
    int SetPosition(lua_State* L);
    int SetOrientation(lua_State* L);
    int SetTrajectory(lua_State* L);
    int SetDynamic(lua_State* L);
    int SetMass(lua_State* L);
    int GetState(lua_State* L);
    int SetState(lua_State* L);

    // ---- Commands with their own argument handling
    int SetVisibility(lua_State* L);
    int SetDescription(lua_State* L);
    int GetDamageAmount(lua_State* L);
    int ApplyDamage(lua_State* L);
    int SetTarget(lua_State* L);
    int SetZoneExtents(lua_State* L);
    int GetZoneExtents(lua_State* L);
    int SetCargoType(lua_State* L);
    int SetColor(lua_State* L);

    // ---- Commands generated from the tables (N: the command number)
    template <int N> int SendCommand(lua_State* L);        // no argument, no result
    template <int N> int SetIntCommand(lua_State* L);      // integer argument
    template <int N> int SetCheckedInt(lua_State* L);      // number checked even when empty
    template <int N> int SetFloatCommand(lua_State* L);    // 32-bit float argument
    template <int N> int GetIntAnswered(lua_State* L);     // integer when answered
    template <int N> int GetIntOrZero(lua_State* L);       // integer, 0 when not answered
    template <int N> int GetFloatOrZero(lua_State* L);     // float, 0 when not answered
    template <int N> int BufferCommand(lua_State* L);      // EventBuffer; answered as boolean
    template <int N> int SetOwnerCommand(lua_State* L);    // prints, then integer argument

private:
    Object* object = nullptr;
};

// Pushes nil for null; otherwise a new "OEObject" holding `object` (one more
// reference).
void PushOEObject(lua_State* L, Object* object);
// The "OEObject" userdata at `index`; Lua's type error for anything else.
LuaOEObject* CheckLuaOEObject(lua_State* L, int index);
// The object held by the "OEObject" at `index` (null when empty); Lua's
// type error for anything else.
Object* CheckOEObject(lua_State* L, int index);

// Creation shared by OE.CreateObject and OEObject:Create from the arguments
// (name, state table [, node [, id start]]) at 1..n. *known is false (and
// nothing is created) with fewer than two arguments or for a name the object
// manager does not know. Otherwise the new object (null when none was made)
// carries the creation reference for the caller and is attached to the
// state's "parent" when one is given.
Object* CreateObjectFromArguments(lua_State* L, bool* known);

// Pushes the text of the parameter `key` of the object's definition and
// returns 1; returns 0 with nothing pushed when the object, its definition
// or the parameter is missing.
int PushObjectParameter(lua_State* L, Object* object, const char* key);

// A script's number as a 32-bit word: truncated towards zero and wrapped
// modulo 2^32 (NaN and values beyond 2^63 give 0), so no number converts
// outside the range of the target type.
uint32_t LuaNumberToUInt32(double value);

// The collision tree the queries walk: the tree for shape kinds 1 and 2,
// else null.
OBBTree* ObjectCollisionTree(const Object* object);
// The object's cached rotation matrix, made current first.
const Matrix3& ObjectRotation(Object* object);
// Marks the orientation-derived caches stale after a script moved the object.
void MarkTransformStale(Object* object);
