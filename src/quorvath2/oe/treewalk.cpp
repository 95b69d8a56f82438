// Collision-tree walks and the tree queries built on them.
//
// Pair walk (swept and static), one call per node pair:
//
//   boxes apart? ──yes──> return (pruned)
//        │no
//   both leaves? ─yes──> triangle generator on the two faces, return
//        │no
//   split A if B is a leaf, or A is inner and volume(A) >= volume(B);
//   else split B.  Place both children of the split node by its pose, then
//   walk (childA, other) and after it (childB, other).
//
// Sphere and capsule walks descend one tree and stop at the first leaf that
// answers true (childA before childB).
//
// Segment query: the segment becomes a one-node tree in its own frame,
//
//   verts   (0,0,0)  (0,0,t)            face  v0 v1 v0, normal (0,1,0)
//   node    centre (0,0,t/2), half-extents (0.01, 0.01, t), leaf
//
// posed at the segment start with its local +z carried onto the segment's
// direction, and is walked statically against the tree.
#include "quorvath2/oe/treewalk.h"

#include <cmath>
#include <vector>

#include "quorvath2/oe/boxtests.h"
#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/trianglecontacts.h"

namespace {

// The split rule shared by every pair walk: true splits A.
bool SplitFirst(const OBBNode& nodeA, const OBBNode& nodeB) {
  if (nodeB.IsLeaf()) return true;
  return !nodeA.IsLeaf() && nodeA.volumeProxy >= nodeB.volumeProxy;
}

bool HasRoot(const OBBTree* tree) {
  return tree != nullptr && tree->nodes != nullptr && tree->numNodes > 0;
}

// (rA + rB)^2 > |posB - posA|^2, strictly.
bool SpheresOverlap(const CollisionPair& pair, float radiusA, float radiusB) {
  float sum = radiusA + radiusB;
  return sum * sum > LengthSquared(pair.poseB.position - pair.poseA.position);
}

float LargestScale(const BodyPose& pose) {
  return std::fmax(std::fabs(pose.scale[0]), std::fmax(std::fabs(pose.scale[1]),
                                                       std::fabs(pose.scale[2])));
}

// Squared least distance between the two positions while both move by their
// displacements over the step (t from 0 to 1).
float LeastDistanceSqOverStep(const CollisionPair& pair) {
  const GVector start = pair.poseB.position - pair.poseA.position;
  const GVector motion = pair.poseB.displacement - pair.poseA.displacement;
  const float motionSq = LengthSquared(motion);
  float t = motionSq > 0.0f ? -Dot(start, motion) / motionSq : 0.0f;
  t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;  // NaN gives 0
  return LengthSquared(start + motion * t);
}

// The swept walk's pre-test: the trees' radii grown by each body's largest
// scale component, against the least distance of the positions over the
// step, so neither a scaled body nor a fast one passes untested.
bool SweptSpheresMeet(const CollisionPair& pair, float radiusA, float radiusB) {
  const float sum = radiusA * LargestScale(pair.poseA) + radiusB * LargestScale(pair.poseB);
  return sum * sum > LeastDistanceSqOverStep(pair);
}

void ZeroTimeIfTouching(CollisionPair& pair) {
  if (!pair.contacts.empty()) pair.timeOfImpact = 0.0f;
}

void ExchangePoses(CollisionPair& pair) {
  BodyPose held = pair.poseA;
  pair.poseA = pair.poseB;
  pair.poseB = held;
}

// The sphere generator's normals point into the mesh; with the mesh as the
// first object they must point the other way, from first to second.
void ReverseNormalsFrom(ContactList& contacts, size_t first) {
  for (size_t i = first; i < contacts.size(); ++i) contacts[i].normal = -contacts[i].normal;
}

void ReportContacts(const ContactList& contacts, ContactCallback callback, void* user) {
  if (callback == nullptr) return;
  for (const Contact& c : contacts) callback(&c.point, &c.normal, user);
}

void FillPose(BodyPose* pose, const GVector& position, const Matrix3& rotation,
              const float* scale) {
  pose->position = position;
  pose->rotation = rotation;
  for (int k = 0; k < 3; ++k) pose->scale[k] = scale[k];
}

}  // namespace

GVector PointVelocity(const GVector& r, const GVector& displacement, const GVector& spin) {
  return displacement + Cross(r, spin);
}

void CollideShapes(const CollisionShape& shapeA, const CollisionShape& shapeB,
                   CollisionPair& pair) {
  const int32_t a = shapeA.kind, b = shapeB.kind;
  if (a == kShapeMesh && b == kShapeMesh) {
    SweptTreeCollide(shapeA.tree, shapeB.tree, pair);
  } else if ((a == kShapeMesh && b == kShapeLine) || (a == kShapeLine && b == kShapeMesh)) {
    StaticTreeCollide(shapeA.tree, shapeB.tree, pair);
  } else if (a == kShapeMesh && b == kShapeSphere) {
    size_t first = pair.contacts.size();
    SphereTreeCollide(shapeA.tree, pair, shapeB.radius);
    ReverseNormalsFrom(pair.contacts, first);
  } else if (a == kShapeSphere && b == kShapeMesh) {
    ExchangePoses(pair);  // stays exchanged in the record
    SphereTreeCollide(shapeB.tree, pair, shapeA.radius);
  }
}

void SweptTreeCollide(const OBBTree* treeA, const OBBTree* treeB, CollisionPair& pair) {
  if (!HasRoot(treeA) || !HasRoot(treeB)) return;
  if (!SweptSpheresMeet(pair, treeA->radius, treeB->radius)) return;
  SweptBox boxA, boxB;
  PlaceSweptBox(&boxA, treeA->nodes[0], pair.poseA);
  PlaceSweptBox(&boxB, treeB->nodes[0], pair.poseB);
  SweptWalk(treeA->nodes[0], treeB->nodes[0], boxA, boxB, pair);
}

void StaticTreeCollide(const OBBTree* treeA, const OBBTree* treeB, CollisionPair& pair) {
  if (!HasRoot(treeA) || !HasRoot(treeB)) return;
  if (!SpheresOverlap(pair, treeA->radius, treeB->radius)) return;
  PosedBox boxA, boxB;
  PlacePosedBox(&boxA, treeA->nodes[0], pair.poseA);
  PlacePosedBox(&boxB, treeB->nodes[0], pair.poseB);
  StaticWalk(treeA->nodes[0], treeB->nodes[0], boxA, boxB, pair);
  ZeroTimeIfTouching(pair);
}

void SphereTreeCollide(const OBBTree* tree, CollisionPair& pair, float radius) {
  if (!HasRoot(tree)) return;
  if (!SpheresOverlap(pair, tree->radius, radius)) return;
  Sphere sphere{radius, pair.poseB.position};
  PosedBox box;
  PlacePosedBox(&box, tree->nodes[0], pair.poseA);
  SphereWalk(tree->nodes[0], sphere, box, pair);
  ZeroTimeIfTouching(pair);
}

void SweptWalk(const OBBNode& nodeA, const OBBNode& nodeB, const SweptBox& boxA,
               const SweptBox& boxB, CollisionPair& pair) {
  if (SweptBoxesApart(nodeA, nodeB, boxA, boxB)) return;
  if (nodeA.IsLeaf() && nodeB.IsLeaf()) {
    SweptTriangleContacts(nodeA.LeafFace(), nodeB.LeafFace(), pair);
    return;
  }
  SweptBox first, second;
  if (SplitFirst(nodeA, nodeB)) {
    PlaceSweptBox(&first, *nodeA.childA, pair.poseA);
    PlaceSweptBox(&second, *nodeA.ChildB(), pair.poseA);
    SweptWalk(*nodeA.childA, nodeB, first, boxB, pair);
    SweptWalk(*nodeA.ChildB(), nodeB, second, boxB, pair);
  } else {
    PlaceSweptBox(&first, *nodeB.childA, pair.poseB);
    PlaceSweptBox(&second, *nodeB.ChildB(), pair.poseB);
    SweptWalk(nodeA, *nodeB.childA, boxA, first, pair);
    SweptWalk(nodeA, *nodeB.ChildB(), boxA, second, pair);
  }
}

void StaticWalk(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                const PosedBox& boxB, CollisionPair& pair) {
  if (PosedBoxesApart(nodeA, nodeB, boxA, boxB)) return;
  if (nodeA.IsLeaf() && nodeB.IsLeaf()) {
    StaticTriangleContacts(nodeA.LeafFace(), nodeB.LeafFace(), pair);
    return;
  }
  PosedBox first, second;
  if (SplitFirst(nodeA, nodeB)) {
    PlacePosedBox(&first, *nodeA.childA, pair.poseA);
    PlacePosedBox(&second, *nodeA.ChildB(), pair.poseA);
    StaticWalk(*nodeA.childA, nodeB, first, boxB, pair);
    StaticWalk(*nodeA.ChildB(), nodeB, second, boxB, pair);
  } else {
    PlacePosedBox(&first, *nodeB.childA, pair.poseB);
    PlacePosedBox(&second, *nodeB.ChildB(), pair.poseB);
    StaticWalk(nodeA, *nodeB.childA, boxA, first, pair);
    StaticWalk(nodeA, *nodeB.ChildB(), boxA, second, pair);
  }
}

bool SphereWalk(const OBBNode& node, const Sphere& sphere, const PosedBox& box,
                CollisionPair& pair) {
  if (SphereBoxApart(node, sphere, box)) return false;
  if (node.IsLeaf()) return SphereTriangleContact(node.LeafFace(), sphere, pair);
  PosedBox first, second;
  PlacePosedBox(&first, *node.childA, pair.poseA);
  PlacePosedBox(&second, *node.ChildB(), pair.poseA);
  if (SphereWalk(*node.childA, sphere, first, pair)) return true;
  return SphereWalk(*node.ChildB(), sphere, second, pair);
}

bool CapsuleWalk(const OBBNode& node, const PosedBox& box, const Capsule& capsule,
                 CollisionPair& pair) {
  const GVector& start = pair.poseB.position;
  if (CapsuleBoxApart(node, box, capsule, start)) return false;
  if (node.IsLeaf()) {
    const OBBFace* face = node.LeafFace();
    if (face == nullptr) return false;
    GVector triangle[3];
    for (int i = 0; i < 3; ++i) triangle[i] = PlaceTreePoint(pair.poseA, *face->v[i]);
    float distanceSq = SegmentTriangleDistanceSq(start, start + capsule.axis, triangle);
    return distanceSq <= capsule.radius * capsule.radius;
  }
  PosedBox first, second;
  PlacePosedBox(&first, *node.childA, pair.poseA);
  PlacePosedBox(&second, *node.ChildB(), pair.poseA);
  if (CapsuleWalk(*node.childA, first, capsule, pair)) return true;
  return CapsuleWalk(*node.ChildB(), second, capsule, pair);
}

void SweptWalkIterative(const OBBNode& rootA, const OBBNode& rootB, CollisionPair& pair) {
  struct NodePair {
    const OBBNode* a;
    const OBBNode* b;
  };
  std::vector<NodePair> stack;
  stack.push_back({&rootA, &rootB});
  while (!stack.empty()) {
    NodePair top = stack.back();
    stack.pop_back();
    SweptBox boxA, boxB;
    PlaceSweptBox(&boxA, *top.a, pair.poseA);
    PlaceSweptBox(&boxB, *top.b, pair.poseB);
    if (SweptBoxesApart(*top.a, *top.b, boxA, boxB)) continue;
    if (top.a->IsLeaf() && top.b->IsLeaf()) {
      SweptTriangleContacts(top.a->LeafFace(), top.b->LeafFace(), pair);
    } else if (SplitFirst(*top.a, *top.b)) {
      stack.push_back({top.a->childA, top.b});
      stack.push_back({top.a->ChildB(), top.b});
    } else {
      stack.push_back({top.a, top.b->childA});
      stack.push_back({top.a, top.b->ChildB()});
    }
  }
}

float CollideShapesWithCallback(const CollisionShape& shapeA, const CollisionShape& shapeB,
                                const GVector& positionA, const Matrix3& rotationA,
                                const float* scaleA, const GVector& positionB,
                                const Matrix3& rotationB, const float* scaleB,
                                const GVector& displacementA, const GVector& displacementB,
                                const GVector& spinA, const GVector& spinB,
                                ContactCallback callback, void* user) {
  CollisionPair pair;
  FillPose(&pair.poseA, positionA, rotationA, scaleA);
  FillPose(&pair.poseB, positionB, rotationB, scaleB);
  pair.poseA.displacement = displacementA;
  pair.poseA.spin = spinA;
  pair.poseB.displacement = displacementB;
  pair.poseB.spin = spinB;
  pair.timeOfImpact = 2.0f;
  CollideShapes(shapeA, shapeB, pair);
  ReportContacts(pair.contacts, callback, user);
  return pair.timeOfImpact;
}

float OBBTree::SegmentQuery(const OBBTree* tree, const GVector& position,
                            const Matrix3& rotation, const float* scale, const GVector& start,
                            const GVector& end,
                            int (*callback)(const GVector* point, const GVector* normal,
                                            void* user),
                            void* user) {
  const GVector delta = end - start;
  const float t = Length(delta);
  // A zero-length segment has no direction; it touches nothing.
  if (!(t > 0.0f)) return 1.0f;
  const GVector dir = delta * (1.0f / t);

  GVector verts[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, t}};
  OBBFace face{};
  face.v[0] = &verts[0];
  face.v[1] = &verts[1];
  face.v[2] = &verts[0];
  face.normal = {0.0f, 1.0f, 0.0f};
  OBBNode node{};
  node.axes[0] = {1.0f, 0.0f, 0.0f};
  node.axes[1] = {0.0f, 1.0f, 0.0f};
  node.axes[2] = {0.0f, 0.0f, 1.0f};
  node.centre = {0.0f, 0.0f, t * 0.5f};
  node.halfExtents[0] = 0.01f;
  node.halfExtents[1] = 0.01f;
  node.halfExtents[2] = t;
  node.childA = nullptr;
  node.childB = &face;
  node.volumeProxy = 0.0f;
  OBBTree segment{};
  segment.numNodes = 1;
  segment.numFaces = 1;
  segment.numVerts = 2;
  segment.nodes = &node;
  segment.faces = &face;
  segment.verts = verts;
  segment.radius = t;
  segment.radiusSquared = t * t;

  CollisionPair pair;
  FillPose(&pair.poseA, position, rotation, scale);
  pair.poseB.position = start;
  Quaternion q;
  QuatFromGVectors(&q, GVector{0.0f, 0.0f, 1.0f}, dir);
  QuatToMatrix3(&pair.poseB.rotation, q);
  pair.timeOfImpact = 1.0f;

  StaticTreeCollide(tree, &segment, pair);
  ReportContacts(pair.contacts, callback, user);
  return pair.contacts.empty() ? 1.0f : 0.0f;
}

bool OBBTree::IntersectsCylinder(const OBBTree* tree, const GVector& position,
                                 const Matrix3& rotation, const float* scale,
                                 const GVector& start, const GVector& end, float radius) {
  if (!HasRoot(tree)) return false;
  CollisionPair pair;
  FillPose(&pair.poseA, position, rotation, scale);
  pair.poseB.position = start;
  Capsule capsule{end - start, radius};
  PosedBox box;
  PlacePosedBox(&box, tree->nodes[0], pair.poseA);
  return CapsuleWalk(tree->nodes[0], box, capsule, pair);
}
