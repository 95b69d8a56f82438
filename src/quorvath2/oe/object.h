// World object base: the kinematic state the network exchanges, mass and
// inertia, collision shape, intrusive reference count, validity flag and the
// parent/child attachment, with the virtual contract through which the object
// engine adds, steps, encodes and removes objects.
//
// Record layout (plain records first, then the polymorphic part):
//
//   _object_position  position | velocity | orientation | angvelocity
//   _object           ... | step_time | key (id lo16, node hi16) | type
//   Object            ... | refcount | valid | flags ... | parent | classes |
//                     shape | acceleration | limits | previous pose | octree
//                     entry | force/torque | scale | masses | inertia | caches |
//                     children | attachment
//
// Lifecycle:
//
//   created (valid 0) --AddToWorld--> ObjectEngine::AddObject --Activate-->
//   in world (valid 1, in octree when collides) --RemoveFromWorld /
//   server remove--> ObjectEngine::RemoveObject --Deactivate--> valid 0
//   --last Release--> destroyed
//
// Release rule: decrement refcount; destroy when the count before was <= 1
// and the object is not valid. A valid object is never destroyed by a release.
#pragma once

#include <cstdint>
#include <map>

#include "nq/utils/gvector.h"
#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/octreeentry.h"

class EncodeBuffer;
class MemoryReport;
class ObjectEngine;

// Object id in the low 16 bits, node id in the high 16 bits.
using ObjectKey = uint32_t;

inline uint16_t ObjectKeyId(ObjectKey key) { return static_cast<uint16_t>(key & 0xffffu); }
inline uint16_t ObjectKeyNode(ObjectKey key) { return static_cast<uint16_t>(key >> 16); }
inline ObjectKey MakeObjectKey(uint16_t id, uint16_t node) {
  return static_cast<ObjectKey>(id) | (static_cast<ObjectKey>(node) << 16);
}
// Engine order of keys: object id first, then node id.
struct ObjectKeyLess {
  bool operator()(ObjectKey a, ObjectKey b) const {
    if (ObjectKeyId(a) != ObjectKeyId(b)) return ObjectKeyId(a) < ObjectKeyId(b);
    return ObjectKeyNode(a) < ObjectKeyNode(b);
  }
};

// The one object engine of the process; set by whoever owns the engine.
// Objects read its step length and octree and call its add and remove.
extern ObjectEngine* TheObjectEngine;  // defined in object.cpp

struct _object_position {
  GVector position;
  GVector velocity;
  Quaternion orientation;
  GVector angvelocity;

  // Nothing when dt <= 0; otherwise Integrate(dt).
  void Extrapolate(float dt);
  // position += velocity * dt; orientation advanced by angvelocity * dt.
  void Integrate(float dt);
};

struct _object : _object_position {
  int32_t step_time;
  ObjectKey key;
  uint32_t type;
};

// Aligned to a cache line, so the fields read for every pair of the walk
// (the state up to the shape) take exactly the first two lines and the
// octree entry's hot head one more.
class alignas(64) Object : public _object {
public:
  struct ChildLink {
    GVector offset;
    Quaternion rel_orientation;
    Object* child;
  };

  Object();
  Object(const Object& other);
  Object& operator=(const Object&) = delete;

  virtual ~Object();                                       // slot 0 (1: deleting)
  virtual void SetState(const _object* state);             // slot 2
  virtual Object* Clone();                                 // slot 3
  virtual uint64_t ReportMemory(MemoryReport& report, const char* path);  // slot 4
  virtual void Activate();                                 // slot 5
  virtual void Deactivate();                               // slot 6
  virtual void StepLocal();                                // slot 7
  virtual void StepRemote();                               // slot 8
  virtual void EncodeState(EncodeBuffer* buffer);          // slot 9
  virtual void DecodeState(EncodeBuffer* buffer);          // slot 10
  virtual void OnProximity(Object* other, float distance_sq);  // slot 11
  virtual void OnCollision(Object* other, GVector* impact, GVector* second,
                           GVector* point, GVector* normal);  // slot 12
  virtual bool AcceptCollision(Object* other);             // slot 13
  virtual long Do(int command, ...);                       // slot 14

  // Reference counting with the engine-wide release rule above.
  void AddRef() { ++refcount; }
  void Release();

  void AddToWorld(uint8_t flags);
  bool RemoveFromWorld();
  bool IsValid() const { return valid == 1; }

  void Advance(float dt);
  void RestorePreviousPose();
  void SetMass(float m);
  void UpdateWorldInverseInertia();
  GVector VelocityOf(const GVector& world_point) const;
  GVector EffectiveVelocity() const;
  void AddForceAtPoint(const GVector& force_in, const GVector& point);
  void SplitForceAtPoint(const GVector& force_in, const GVector& point,
                         GVector* out_linear, GVector* out_torque) const;
  GVector GetForce() const { return force; }
  bool IsMoving() const;
  bool IsSpinning() const;
  void AddChild(Object* child, const GVector& offset, const Quaternion& rel);
  void RemoveChild(Object* child);
  bool IsAncestorOf(const Object* other) const;
  void CopyState(const _object& state);

  // Fields in record order. What the pair walk and the step read of every
  // object (count, flags, family, classes, shape, motion, the octree entry's
  // hot head) comes first, so a walk over thousands of scattered objects
  // touches few cache lines of each; the mass and inertia data follow.
  int32_t refcount;
  int32_t valid;
  uint8_t add_flags;
  uint8_t inertia_valid;
  uint8_t matrix_valid;
  uint8_t proximity;
  uint8_t collides;
  uint8_t dynamic;
  uint8_t speed_limited;
  uint8_t prev_valid;
  Object* parent;
  int32_t collision_class;
  int32_t category;
  CollisionShape shape;
  GVector acceleration;
  GVector ang_acceleration;
  float max_speed;
  float max_speed_sq;
  GVector prev_position;
  Quaternion prev_orientation;
  GVector prev_velocity;
  GVector prev_angvelocity;
  alignas(64) OctreeEntry octree_entry;
  GVector force;
  GVector torque;
  float scale[3];
  float base_mass;
  float mass;
  float inv_mass;
  GVector com_offset;
  Matrix3 inv_inertia;
  Matrix3 inv_inertia_world;
  Matrix3 rotation;
  std::map<ObjectKey, ChildLink, ObjectKeyLess> m_children;
  ObjectKey pending_parent;
  GVector attach_offset;
  Quaternion rel_orientation;

private:
  void PlaceChild(Object* child, const GVector& offset, const Quaternion& rel);
  void DropOctreeEntry();
};
