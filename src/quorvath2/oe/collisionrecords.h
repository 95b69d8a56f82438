// Records passed between the parts of the collision system: the collision
// shape every world object carries, the pose of a body for one test, the work
// record of one object pair with its contact list, and tree nodes placed in
// the world for the static and swept walks.
//
// Placement rule shared by all collision code: a point p of a body's
// collision tree lies in the world at
//
//     position + rotation^T * (scale (.) p)          (.) = component-wise
//
// where rotation = QuatToMatrix3(orientation), so the rows of rotation are the
// body's axes in world coordinates. A body point at offset r from the body's
// position moves over one engine step by displacement + r x spin.
//
// Layouts (fields in order):
//
//   Contact        point | normal                         (world, unit or 0)
//   BodyPose       position | scale[3] | rotation | displacement | spin
//   CollisionPair  poseA | poseB | timeOfImpact | contacts
//   CollisionShape radius | radiusSquared | tree | scale[3] | kind
//   PosedBox       axes[3] | centre | scale[3]
//   SweptBox       axesStart[3] | axesEnd[3] | centre | centreVelocity |
//                  spin | scale[3]
//   Sphere         radius | centre
//   Capsule        axis | radius        (start point rides in poseB.position)
#pragma once

#include <cstdint>
#include <vector>

#include "nq/utils/gvector.h"

struct OBBTree;
struct OBBNode;
class MemoryReport;
class Object;

// One contact: point and normal in world coordinates. The normal is the face
// normal of one of the two triangles rotated into the world, possibly
// negated; unit length, or zero for a degenerate face. A contact is closing
// when the second body's velocity relative to the first at `point`, dotted
// with `normal`, is negative.
struct Contact {
  GVector point;
  GVector normal;
};

// Appending keeps order; the list is emptied and reused from step to step.
using ContactList = std::vector<Contact>;

// One body's placement and motion for one test. Defaults are the identity
// pose at rest.
struct BodyPose {
  GVector position = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  Matrix3 rotation = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
  GVector displacement = {0.0f, 0.0f, 0.0f};  // velocity * step
  GVector spin = {0.0f, 0.0f, 0.0f};          // angular velocity * step
};

// Work record of one object pair for one engine step: filled by
// CollisionPair::Detect, read by CollisionPair::Respond.
struct CollisionPair {
  BodyPose poseA;
  BodyPose poseB;
  float timeOfImpact = 1.0f;  // fraction of the step; 1.0 = no contact
  ContactList contacts;

  // Narrow phase and response of one object pair; see collisionpair.h.
  static void Detect(Object* a, Object* b, CollisionPair& pair, float step);
  static bool Respond(Object* a, Object* b, CollisionPair& pair, float step);
  static bool ResolveInline(Object* a, Object* b, float step);
};

enum CollisionShapeKind : int32_t {
  kShapeNone = 0,
  kShapeMesh = 1,    // the mesh's tree
  kShapeLine = 2,    // one-node tree whose leaf is a degenerate triangle
  kShapeSphere = 3,  // radius about the position; tree set but not walked
};

// The collision-shape member of an Object; set by the game-object layer.
// All zero (kind none) by default.
struct CollisionShape {
  float radius = 0.0f;  // bounding radius, already scaled
  float radiusSquared = 0.0f;
  int32_t kind = kShapeNone;
  float scale[3] = {0.0f, 0.0f, 0.0f};
  OBBTree* tree = nullptr;

  // Adds the size of this record, plus the tree's size under path +
  // ".obb_tree" when there is a tree, under `path`; returns the sum.
  uint64_t ReportMemory(MemoryReport& report, const char* path) const;
};

// A tree node placed in the world for the static walks. The box tests
// multiply half-extent k of the node by scale[k].
struct PosedBox {
  GVector axes[3];
  GVector centre;
  float scale[3];
};

// A tree node placed in the world for the swept walk: axes at the start and
// end of the step, centre at the start and its motion over the step.
struct SweptBox {
  GVector axesStart[3];
  GVector axesEnd[3];
  GVector centre;
  GVector centreVelocity;
  GVector spin;
  float scale[3];
};

struct Sphere {
  float radius;
  GVector centre;
};

struct Capsule {
  GVector axis;  // end minus start
  float radius;
};

// rotation^T * v: a body-frame direction turned into the world.
inline GVector RotateToWorld(const Matrix3& rotation, const GVector& v) {
  const float* m = rotation.m;
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

// position + rotation^T * (scale (.) p): a tree point placed in the world.
inline GVector PlaceTreePoint(const BodyPose& pose, const GVector& p) {
  GVector scaled = {p.x * pose.scale[0], p.y * pose.scale[1], p.z * pose.scale[2]};
  return RotateToWorld(pose.rotation, scaled) + pose.position;
}

// axes[k] = rotation^T * node.axes[k];
// centre = rotation^T * (node.centre (.) scale) + position; scale = pose.scale.
void PlacePosedBox(PosedBox* out, const OBBNode& node, const BodyPose& pose);

// As PlacePosedBox for the start of the step, plus:
//   centreVelocity = displacement + c x spin   (c = centre - position)
//   axesEnd[k] = M^T * axesStart[k], M = QuatToMatrix3 of the identity
//   advanced once by QuatAddAngularVelocity(spin).
void PlaceSweptBox(SweptBox* out, const OBBNode& node, const BodyPose& pose);
