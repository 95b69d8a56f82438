// Collision-tree walks: the contacts between two objects' collision shapes
// over one engine step, and the single-tree queries built on the same walks.
//
// Every walk places tree nodes in the world by the pair's poses, prunes node
// pairs whose boxes are certainly apart, splits the node with the larger
// volume proxy (A on ties, childA before childB) and hands leaf pairs to the
// contact generators. No state survives a call and no lock is taken: the
// trees are shared read-only and the pair record belongs to the caller's job,
// so the walks run on the game thread and on the physics workers alike.
#pragma once

#include "quorvath2/oe/collisionrecords.h"

struct OBBNode;
struct OBBTree;

// Contact point and normal of one contact, plus the caller's data; the result
// is ignored.
using ContactCallback = int (*)(const GVector* point, const GVector* normal, void* user);

// Dispatch on the two shapes' kinds (mesh 1, line 2, sphere 3):
//   mesh/mesh    swept walk        mesh/line, line/mesh  static walk
//   mesh/sphere  sphere walk       sphere/mesh  poses exchanged, sphere walk
// Any other combination does nothing. Normals of the resulting contacts point
// from the pair's first object towards its second. A shape without a tree
// (or a tree without nodes) yields no contact.
void CollideShapes(const CollisionShape& shapeA, const CollisionShape& shapeB,
                   CollisionPair& pair);

// The swept entry walks only when the trees' radii, each times its body's
// largest scale component, strictly exceed the least distance between the
// two positions over the step. The static and sphere entries walk only when
// the two bounding spheres (unscaled tree radii; the sphere's own radius)
// strictly overlap at the positions given.
void SweptTreeCollide(const OBBTree* treeA, const OBBTree* treeB, CollisionPair& pair);
// Sets timeOfImpact to 0 when the contact list is not empty afterwards.
void StaticTreeCollide(const OBBTree* treeA, const OBBTree* treeB, CollisionPair& pair);
// Tree placed by poseA against the sphere of `radius` about poseB.position;
// sets timeOfImpact to 0 when the contact list is not empty afterwards.
void SphereTreeCollide(const OBBTree* tree, CollisionPair& pair, float radius);

void SweptWalk(const OBBNode& nodeA, const OBBNode& nodeB, const SweptBox& boxA,
               const SweptBox& boxB, CollisionPair& pair);
void StaticWalk(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                const PosedBox& boxB, CollisionPair& pair);
// True when a contact was made; stops at the first touching triangle in
// depth-first order.
bool SphereWalk(const OBBNode& node, const Sphere& sphere, const PosedBox& box,
                CollisionPair& pair);
// True when some point of the segment poseB.position .. + capsule.axis lies
// within the capsule's radius of a triangle below the node.
bool CapsuleWalk(const OBBNode& node, const PosedBox& box, const Capsule& capsule,
                 CollisionPair& pair);

// The swept walk with a heap stack of node pairs instead of recursion; visits
// the same pairs, childB pairs first.
void SweptWalkIterative(const OBBNode& rootA, const OBBNode& rootB, CollisionPair& pair);

// Builds a pair from the two bodies with timeOfImpact 2.0, runs CollideShapes,
// reports each contact in list order and returns the pair's timeOfImpact.
float CollideShapesWithCallback(const CollisionShape& shapeA, const CollisionShape& shapeB,
                                const GVector& positionA, const Matrix3& rotationA,
                                const float* scaleA, const GVector& positionB,
                                const Matrix3& rotationB, const float* scaleB,
                                const GVector& displacementA, const GVector& displacementB,
                                const GVector& spinA, const GVector& spinB,
                                ContactCallback callback, void* user);

// displacement + r x spin: the motion over the step of the body point at
// offset r from the body's position.
GVector PointVelocity(const GVector& r, const GVector& displacement, const GVector& spin);
