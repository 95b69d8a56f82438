// Zones: world objects that occupy a box (scripted zones optionally a
// sphere) and notice the ships (definition category 1) that come inside and
// go out again. They take part in the object engine only through proximity
// callbacks: for every octree pair with a zone the engine calls the zone's
// OnProximity with the other object and the squared centre distance.
//
//   StdZoneObject       StdObject      box zone: "size", the box test, the
//                                      enter/leave hooks, size commands
//   SafeZoneObject      StdZoneObject  drawn as 8 corner markers and 12 edge
//                                      beams ("SafeZoneClass")
//   SpawnZoneObject     SafeZoneObject gets no proximity callbacks
//                                      ("SpawnZoneClass")
//   GenericZoneObject   StdObject      scripted zone: keeps its members and
//                                      reports each entry and exit
//   GenericZoneObjectCreator           the definition "lua_zone", type 10000
//
// Keys: "size" (three numbers, full size, default 5 5 5); safe and spawn
// zones: "BeamTexture"; scripted zones: "issphere" (exactly 1 sets it).
//
// Radius (the squared radius kept beside it): a box zone's largest half
// extent; a scripted box zone's half-diagonal of its effective half extents
// (declared ones times the parent's scale); a scripted sphere zone's largest
// effective half extent, and a sphere contains what passes that radius.
//
// Network state, after WGAFObject's five fields:
//   StdZoneObject       half extents              PutVector3f [20]
//   GenericZoneObject   declared half extents     PutVector3f [20]
//                       sphere flag               PutBool (raw bit)
// Half extents that are not numbers drop the zone's part of the state.
//
// Scripted-zone membership: Enter holds a reference and raises local game
// event 5 {zone, object}; Leave raises event 6 and releases it (an object
// that is out of the world goes with its last reference). Members leave in
// OnProximity when outside, in the local step when outside or out of the
// world, and all at once on deactivation and destruction. Game thread only.
#pragma once

#include <cstdint>
#include <set>

#include "quorvath2/oe/objectdef.h"
#include "quorvath2/oeobjects/stdobject.h"

class NQObject;
struct NQMaterial;

// The record of local game events 5 (an object became a member) and 6 (it
// stopped being one), in this order.
struct ZoneEventRecord {
    Object* zone;
    Object* object;
};

enum : int {
    kLocalEventEnterZone = 5,
    kLocalEventLeaveZone = 6,
};

// The oriented box test: `point` lies inside the box of centre `centre`,
// the object's orientation (cached rotation made valid first) and half
// extents `half`; the faces count as inside.
bool InOrientedBox(Object* box, const float half[3], const GVector& point);

class StdZoneObject : public StdObject {
public:
    explicit StdZoneObject(const ParameterTable& params);
    StdZoneObject(const StdZoneObject& other);

    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnProximity(Object* other, float distance_sq) override;
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    virtual void OnEnterZone(Object* object) = 0;               // slot 18
    virtual void OnLeaveZone(Object* object) = 0;               // slot 19
    virtual void SetInZone(Object* object, bool inside) = 0;    // slot 20

    // Writes this zone's key (inside) or 0 into the current-zone key of the
    // user record of the object's node; nothing without a record.
    void MarkUserInZone(Object* object, bool inside);
    // Half extents := size / 2; radius := the largest of them.
    void SetSize(const GVector& size);

    float m_halfextents[3];

private:
    void SetRadiusFromExtents();
};

class SafeZoneObject : public StdZoneObject {
public:
    static constexpr int kMarkers = 8;
    static constexpr int kBeams = 12;
    static constexpr float kBeamWidth = 0.7f;
    static constexpr uint32_t kMaterialFlags = 3;

    // Makes the beam material when "BeamTexture" is given.
    explicit SafeZoneObject(const ParameterTable& params);
    // Shares the source's material (never released by the copy).
    SafeZoneObject(const SafeZoneObject& other);
    // Releases its own material (not a shared one).
    ~SafeZoneObject() override;

    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void ReadParameters(const ParameterTable& params) override;
    void OnEnterZone(Object*) override {}
    void OnLeaveZone(Object*) override {}
    void SetInZone(Object*, bool) override {}

    void BuildBeamBox();
    void DestroyBeamBox();

    NQObject* m_parts[kMarkers + kBeams];  // markers, then beams; null while inactive
    NQMaterial* m_material;
    uint8_t m_sharedmaterial;

private:
    void ReadBeamTexture(const ParameterTable& params);
};

class SpawnZoneObject : public SafeZoneObject {
public:
    // No proximity callbacks.
    explicit SpawnZoneObject(const ParameterTable& params);
    SpawnZoneObject(const SpawnZoneObject& other) = default;
    Object* Clone() override;
};

class GenericZoneObject : public StdObject {
public:
    explicit GenericZoneObject(const ParameterTable& params);
    // Half extents, sphere flag and radius copied; no members.
    GenericZoneObject(const GenericZoneObject& other);
    // Every remaining member leaves.
    ~GenericZoneObject() override;

    void SetState(const _object* state) override;  // WGAFObject's
    Object* Clone() override;
    void Activate() override;    // StdSndObject's
    void Deactivate() override;  // every member leaves, then StdSndObject's
    void StepLocal() override;   // StdObject's, then the member check
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnProximity(Object* other, float distance_sq) override;
    long DoCommand(int command, void* arg) override;

    bool Contains(Object* object, float distance_sq);
    void Enter(Object* object);
    void Leave(Object* object);
    void LeaveAll();
    // Declared half extents := size / 2, then the effective ones and radius.
    void SetSize(const GVector& size);
    // Effective half extents from the declared ones and the parent's scale;
    // radius and squared radius by the sphere flag.
    void DeriveExtents();
    bool IsMember(Object* object) const { return m_members.count(object) != 0; }

    float m_declaredhalfextents[3];
    float m_effectivehalfextents[3];
    std::set<Object*> m_members;  // one reference each
    uint8_t m_sphere;
};

// The definition of scripted zones: class kind 10, definition category 0.
class GenericZoneObjectCreator : public ObjectDef {
public:
    static constexpr uint32_t kTypeId = 10000;
    static constexpr int kClassKind = 10;

    GenericZoneObjectCreator();
    // Builds the prototype once (with "NoOG", "Name" and "UnSelectable" set
    // in its own table) and holds one reference on it, as every factory
    // does. A redefinition does not reach live scripted zones.
    void BuildPrototype() override;
};

// Registers a new GenericZoneObjectCreator with the object manager as
// "lua_zone", type 10000; what the registration returns (0 without an object
// manager).
uint32_t RegisterGenericZoneCreator();

// True once the zone prototype classes are registered (before main).
bool ZoneClassesRegistered();
