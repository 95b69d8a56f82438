// Distance queries against placed collision trees: the working record and
// the walks behind OBBTree::PointDistance and OBBTree::TreeDistance. Only
// the distance code and its tests include this header; everyone else calls
// the two OBBTree operations.
#pragma once

#include "quorvath2/oe/collisionrecords.h"

struct OBBNode;
struct OBBFace;

// One distance query. The result fields are written together with `best`,
// each time a strictly nearer triangle is found. Only position, scale and
// rotation of the poses are used.
struct DistanceQuery {
  BodyPose poseA;  // the tree of a point query, or the first tree
  BodyPose poseB;  // the second tree of a tree-to-tree query
  GVector point = {0.0f, 0.0f, 0.0f};
  float best = 1e30f;  // least squared distance so far
  GVector closestA = {0.0f, 0.0f, 0.0f};
  GVector closestB = {0.0f, 0.0f, 0.0f};  // on the tree (point query) or on tree B
  GVector normal = {0.0f, 0.0f, 0.0f};    // world normal of the nearest triangle
};

// Squared distance from p to the node's placed box; 0 inside.
float PointBoxDistanceSq(const OBBNode& node, const GVector& p, const PosedBox& box);
// The face placed by poseA against p; keeps it when strictly nearer.
void PointTriangleLeaf(const OBBFace& face, const GVector& p, DistanceQuery& query);
// Nearer child first; a child whose box is no nearer than best is skipped.
void PointDistanceWalk(const OBBNode& node, const GVector& p, DistanceQuery& query);

// Lower bound of the squared distance between two placed boxes from their
// fifteen separating axes: the square of the largest gap, 0 when none.
float BoxDistanceBoundSq(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                         const PosedBox& boxB);
// Face A placed by poseA against face B placed by poseB.
void TrianglePairDistanceLeaf(const OBBFace& faceA, const OBBFace& faceB, DistanceQuery& query);
// Splits the larger node (by volume proxy; ties split A) until leaf pairs.
void TreeDistanceWalk(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                      const PosedBox& boxB, DistanceQuery& query);
