// Distance queries against placed collision trees.
//
// Point query: the walk visits the nearer child box first and skips a child
// whose box lies no nearer than the best triangle so far; the root's own box
// is never tested. Tree-to-tree query: node pairs are pruned by a lower bound
// from the fifteen box axes, and the node with the larger volume proxy is
// split. Everything is on squared distances; nothing is allocated.
#include "quorvath2/oe/obbdistance.h"

#include <cmath>

#include "quorvath2/oe/boxaxes.h"
#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// Builds the pose from which every placed box and triangle of one tree is computed; scale is read
// as exactly three floats.
BodyPose MakePose(const GVector& position, const Matrix3& rotation, const float* scale) {
  BodyPose pose;
  pose.position = position;
  pose.rotation = rotation;
  for (int k = 0; k < 3; ++k) pose.scale[k] = scale[k];
  return pose;
}

void PlaceTriangle(GVector out[3], const OBBFace& face, const BodyPose& pose) {
  // Each corner comes from the tree's vertex array through the face's pointer. It is moved into
  // world space with the same pose the boxes use, so triangle and box distances compare directly.
  for (int i = 0; i < 3; ++i) out[i] = PlaceTreePoint(pose, *face.v[i]);
}

// A tree read from a file may carry no node at all; it holds no triangle.
bool HasRoot(const OBBTree* tree) { return tree->numNodes > 0 && tree->nodes != nullptr; }

}  // namespace

// d is projected on each placed axis, and only the part beyond the scaled half-extent counts.
// Example: half-extent 1 and scale 2 give a = 2, so t = 5 adds 3 squared = 9 and t = -1 adds
// nothing.
float PointBoxDistanceSq(const OBBNode& node, const GVector& p, const PosedBox& box) {
  const GVector d = p - box.centre;
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    float t = Dot(d, box.axes[k]);
    float a = node.halfExtents[k] * box.scale[k];
    float excess = t < -a ? t + a : (t > a ? t - a : 0.0f);
    sum += excess * excess;
  }
  return sum;
}

void PointTriangleLeaf(const OBBFace& face, const GVector& p, DistanceQuery& query) {
  GVector triangle[3];
  PlaceTriangle(triangle, face, query.poseA);
  GVector nearest;
  float d2 = PointTriangleDistanceSq(p, triangle, &nearest);
  // Only a strictly nearer triangle replaces the best one. A triangle at exactly the best distance
  // leaves the earlier triangle and its normal in place.
  if (query.best > d2) {
    query.best = d2;
    query.closestB = nearest;
    // The face normal is stored in mesh coordinates and is only rotated into world space, never
    // scaled.
    query.normal = RotateToWorld(query.poseA.rotation, face.normal);
  }
}

void PointDistanceWalk(const OBBNode& node, const GVector& p, DistanceQuery& query) {
  if (node.IsLeaf()) {
    PointTriangleLeaf(*node.LeafFace(), p, query);
    return;
  }
  const OBBNode& first = *node.childA;
  const OBBNode& second = *node.ChildB();
  // Both child boxes are placed again on every visit; nothing is cached between queries.
  PosedBox boxFirst, boxSecond;
  PlacePosedBox(&boxFirst, first, query.poseA);
  PlacePosedBox(&boxSecond, second, query.poseA);
  float dA = PointBoxDistanceSq(first, p, boxFirst);
  float dB = PointBoxDistanceSq(second, p, boxSecond);
  // Ties walk the second child first.
  if (dA < dB) {
    // best is read again before each child, so a triangle found under the nearer child can prune
    // the farther child.
    if (query.best > dA) PointDistanceWalk(first, p, query);
    if (query.best > dB) PointDistanceWalk(second, p, query);
  } else {
    if (query.best > dB) PointDistanceWalk(second, p, query);
    if (query.best > dA) PointDistanceWalk(first, p, query);
  }
}

float OBBTree::PointDistance(const OBBTree* tree, const GVector& position, const Matrix3& rotation,
                             const float* scale, const GVector& point, GVector* nearest,
                             float bound, GVector* normal) {
  // Without a tree the object counts as a single point at position. nearest is that position, and
  // the normal points from it towards the query point.
  if (tree == nullptr) {
    const GVector d = point - position;
    const float d2 = Dot(d, d);
    if (nearest) *nearest = position;
    if (normal) {
      // The direction is undefined when the point is the position itself.
      float length = std::sqrt(d2);
      *normal = length > 0.0f ? d * (1.0f / length) : GVector{0.0f, 0.0f, 0.0f};
    }
    return d2;
  }
  DistanceQuery query;
  query.poseA = MakePose(position, rotation, scale);
  query.point = point;
  // bound seeds best, so only triangles strictly nearer than bound count. When none is nearer, the
  // bound itself comes back and nearest and normal get the query's zero defaults.
  query.best = bound;
  if (HasRoot(tree)) PointDistanceWalk(tree->nodes[0], point, query);
  if (nearest) *nearest = query.closestB;
  if (normal) *normal = query.normal;
  // Clamps at zero, so a negative bound never comes out.
  return query.best > 0.0f ? query.best : 0.0f;
}

float BoxDistanceBoundSq(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                         const PosedBox& boxB) {
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = nodeA.halfExtents[k] * boxA.scale[k];
    b[k] = nodeB.halfExtents[k] * boxB.scale[k];
  }
  BoxPairFrame f;
  MakeBoxPairFrame(&f, boxA.axes, boxB.axes, boxB.centre - boxA.centre, a, b);
  // Starting at 0 means overlapping boxes bound nothing and are always descended. Example: gaps of
  // -1, 3 and 2 give a bound of 9.
  float largestGap = 0.0f;
  for (int axis = 0; axis < 15; ++axis) {
    float s, r;
    BoxAxisProjection(f, axis, &s, &r);
    float gap = std::fabs(s) - r;
    if (gap > largestGap) largestGap = gap;
  }
  return largestGap * largestGap;
}

void TrianglePairDistanceLeaf(const OBBFace& faceA, const OBBFace& faceB, DistanceQuery& query) {
  GVector ta[3], tb[3];
  PlaceTriangle(ta, faceA, query.poseA);
  PlaceTriangle(tb, faceB, query.poseB);
  float sA = 0.0f, tA = 0.0f, sB = 0.0f, tB = 0.0f;
  float d2 = TriangleTriangleDistanceSq(ta, tb, &sA, &tA, &sB, &tB);
  if (query.best > d2) {
    query.best = d2;
    // s and t weight the two edges from corner 0. Example: s = 0.5 and t = 0 give the midpoint of
    // the edge from corner 0 to corner 1.
    query.closestA = ta[0] + (ta[1] - ta[0]) * sA + (ta[2] - ta[0]) * tA;
    query.closestB = tb[0] + (tb[1] - tb[0]) * sB + (tb[2] - tb[0]) * tB;
  }
}

void TreeDistanceWalk(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                      const PosedBox& boxB, DistanceQuery& query) {
  // The test is written as a negation, so a pair is also skipped when the bound is not a number. A
  // pair whose bound equals best cannot hold a strictly nearer triangle.
  if (!(query.best > BoxDistanceBoundSq(nodeA, nodeB, boxA, boxB))) return;
  if (nodeA.IsLeaf() && nodeB.IsLeaf()) {
    TrianglePairDistanceLeaf(*nodeA.LeafFace(), *nodeB.LeafFace(), query);
    return;
  }
  // A leaf is never split, so a leaf A against an inner B always splits B.
  bool splitA = nodeB.IsLeaf() || (!nodeA.IsLeaf() && nodeA.volumeProxy >= nodeB.volumeProxy);
  if (splitA) {
    const OBBNode& first = *nodeA.childA;
    const OBBNode& second = *nodeA.ChildB();
    PosedBox boxFirst, boxSecond;
    // Children of A are placed with A's pose, and children of B, below, with B's pose.
    PlacePosedBox(&boxFirst, first, query.poseA);
    PlacePosedBox(&boxSecond, second, query.poseA);
    TreeDistanceWalk(first, nodeB, boxFirst, boxB, query);
    TreeDistanceWalk(second, nodeB, boxSecond, boxB, query);
  } else {
    const OBBNode& first = *nodeB.childA;
    const OBBNode& second = *nodeB.ChildB();
    PosedBox boxFirst, boxSecond;
    PlacePosedBox(&boxFirst, first, query.poseB);
    PlacePosedBox(&boxSecond, second, query.poseB);
    TreeDistanceWalk(nodeA, first, boxA, boxFirst, query);
    TreeDistanceWalk(nodeA, second, boxA, boxSecond, query);
  }
}

float OBBTree::TreeDistance(const OBBTree* treeA, const OBBTree* treeB, const GVector& positionA,
                            const Matrix3& rotationA, const float* scaleA,
                            const GVector& positionB, const Matrix3& rotationB,
                            const float* scaleB, GVector* nearestA, GVector* nearestB) {
  // If either tree is missing, the two positions stand in for the bodies and are reported as the
  // nearest points.
  if (treeA == nullptr || treeB == nullptr) {
    if (nearestA) *nearestA = positionA;
    if (nearestB) *nearestB = positionB;
    const GVector d = positionA - positionB;
    return Dot(d, d);
  }
  DistanceQuery query;
  query.poseA = MakePose(positionA, rotationA, scaleA);
  query.poseB = MakePose(positionB, rotationB, scaleB);
  // If either tree has no root, no pair is walked, so 1e30 is returned with zero nearest points.
  query.best = 1e30f;
  if (HasRoot(treeA) && HasRoot(treeB)) {
    PosedBox boxA, boxB;
    PlacePosedBox(&boxA, treeA->nodes[0], query.poseA);
    PlacePosedBox(&boxB, treeB->nodes[0], query.poseB);
    TreeDistanceWalk(treeA->nodes[0], treeB->nodes[0], boxA, boxB, query);
  }
  if (nearestA) *nearestA = query.closestA;
  if (nearestB) *nearestB = query.closestB;
  return query.best > 0.0f ? query.best : 0.0f;
}
