/*
 * Checks the squared-distance queries of the OBB tree: a point against a placed tree, a placed
 * tree against another, and the box-to-box lower bound. Each query takes a pose as a position, a
 * rotation matrix and a per-axis scale. Exact cases with hand-worked numbers sit beside randomized
 * runs that are compared against brute-force loops over every placed triangle. When a tree is
 * null, the query measures to the body position instead. When no triangle lies nearer than the
 * bound argument, the bound itself is returned.
 */
#include "quorvath2/oe/obbdistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oetest_boxes.h"
#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"

namespace {

using oetest::MemoryTree;

// Scale of one on each axis, so the tree's coordinates are used unstretched.
const float kUnitScale[3] = {1, 1, 1};

Matrix3 Identity() {
  Matrix3 m;
  Matrix3Identity(&m);
  return m;
}

// Least squared distance from p to any placed triangle of the tree.
float BruteForcePointDistance(const MemoryTree& t, const BodyPose& pose, const GVector& p) {
  // Starting at 1e30 means a tree with no faces reports 1e30 rather than zero.
  float best = 1e30f;
  for (size_t f = 0; f < t.faceCount(); ++f) {
    GVector tri[3];
    for (int i = 0; i < 3; ++i) tri[i] = PlaceTreePoint(pose, *t.face(f).v[i]);
    best = std::fmin(best, PointTriangleDistanceSq(p, tri));
  }
  return best;
}

// Tests every face of A against every face of B with both placed by their poses, so the cost is
// faceCount(a) * faceCount(b) calls.
float BruteForceTreeDistance(const MemoryTree& a, const BodyPose& poseA, const MemoryTree& b,
                             const BodyPose& poseB) {
  float best = 1e30f;
  for (size_t i = 0; i < a.faceCount(); ++i)
    for (size_t j = 0; j < b.faceCount(); ++j) {
      GVector ta[3], tb[3];
      for (int k = 0; k < 3; ++k) {
        ta[k] = PlaceTreePoint(poseA, *a.face(i).v[k]);
        tb[k] = PlaceTreePoint(poseB, *b.face(j).v[k]);
      }
      best = std::fmin(best, TriangleTriangleDistanceSq(ta, tb));
    }
  return best;
}

// Positions in [-3, 3], a random rotation and an independent scale in [0.5, 2] per axis, so
// non-uniform scaling is exercised as well.
BodyPose RandomPose(oetest::Rng& rng) {
  BodyPose pose;
  pose.position = rng.Vector(-3, 3);
  pose.rotation = oetest::RotationOf(rng.Rotation());
  for (float& s : pose.scale) s = rng.Uniform(0.5f, 2.0f);
  return pose;
}

// ---------------------------------------------------------------------------
// Point query

TEST(PointDistance, PointInsideAClosedMeshMeasuresToTheNearestFace) {
  MemoryTree cube(oetest::CubeTriangles(1));
  GVector nearest = {9, 9, 9}, normal = {9, 9, 9};
  // The point (0.5, 0.1, 0.2) is 0.5 from the x = +1 face and farther from every other face, so d2
  // = 0.25 and the nearest point keeps y and z.
  float d2 = OBBTree::PointDistance(cube.tree(), {0, 0, 0}, Identity(), kUnitScale,
                                    {0.5f, 0.1f, 0.2f}, &nearest, 1e30f, &normal);
  EXPECT_NEAR(d2, 0.25f, 1e-5f);
  EXPECT_NEAR(nearest.x, 1.0f, 1e-5f);
  EXPECT_NEAR(nearest.y, 0.1f, 1e-5f);
  EXPECT_NEAR(nearest.z, 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(normal.x, 1.0f);
  EXPECT_FLOAT_EQ(normal.y, 0.0f);
}

TEST(PointDistance, PlacedTreeNormalIsTurnedNotScaled) {
  MemoryTree cube(oetest::CubeTriangles(1));
  BodyPose pose;
  pose.position = {10, 0, 0};
  pose.rotation = oetest::RotationOf(oetest::AxisAngle({0, 0, 1}, 3.14159265f / 2));
  pose.scale[0] = 3;  // the cube's x faces move to +-3 along its own x axis
  GVector normal, nearest;
  // The body's x axis is the first row of the rotation: world -y.
  float d2 = OBBTree::PointDistance(cube.tree(), pose.position, pose.rotation, pose.scale,
                                    {10, -5, 0}, &nearest, 1e30f, &normal);
  // The point is 5 from the centre along the body's x axis and the scaled face is at 3, so the gap
  // is 2 and d2 = 4. The normal stays unit length even though that axis is scaled by 3.
  EXPECT_NEAR(d2, 4.0f, 1e-4f);
  EXPECT_NEAR(nearest.y, -3.0f, 1e-5f);
  EXPECT_NEAR(normal.y, -1.0f, 1e-6f);
  EXPECT_NEAR(LengthSquared(normal), 1.0f, 1e-6f);
}

// Covers the two boundary outcomes: a point on a face gives exactly zero, and a bound smaller than
// every triangle's distance comes back unchanged.
TEST(PointDistance, BoundAndContact) {
  MemoryTree cube(oetest::CubeTriangles(1));
  // Exactly on a face.
  EXPECT_EQ(OBBTree::PointDistance(cube.tree(), {0, 0, 0}, Identity(), kUnitScale,
                                   {1, 0.3f, -0.4f}, nullptr, 1e30f, nullptr),
            0.0f);
  // No triangle nearer than the bound: the bound comes back.
  EXPECT_EQ(OBBTree::PointDistance(cube.tree(), {0, 0, 0}, Identity(), kUnitScale, {5, 0, 0},
                                   nullptr, 2.0f, nullptr),
            2.0f);
  // Just inside the bound.
  EXPECT_FLOAT_EQ(OBBTree::PointDistance(cube.tree(), {0, 0, 0}, Identity(), kUnitScale,
                                         {2, 0, 0}, nullptr, 1.01f, nullptr),
                  1.0f);
}

TEST(PointDistance, EqualChildDistancesWalkTheSecondChildFirst) {
  // Two triangles at x = -1 and x = +1, the point halfway: both children lie
  // at the same distance, and the second one's triangle is kept.
  const std::vector<GVector> tris = {{-1, -1, -1}, {-1, 1, -1}, {-1, 0, 1},
                                     {1, -1, -1},  {1, 1, -1},  {1, 0, 1}};
  MemoryTree t(tris);
  GVector nearest;
  // Both triangles lie 1 from the origin, so d2 = 1. The tie keeps the second child's triangle,
  // which is at x = +1.
  float d2 = OBBTree::PointDistance(t.tree(), {0, 0, 0}, Identity(), kUnitScale, {0, 0, 0},
                                    &nearest, 1e30f, nullptr);
  EXPECT_FLOAT_EQ(d2, 1.0f);
  EXPECT_FLOAT_EQ(nearest.x, 1.0f);
}

TEST(PointDistance, MatchesEveryTriangleUnderAnyPose) {
  oetest::Rng rng;
  std::vector<GVector> tris = oetest::CubeTriangles(1);
  for (int i = 0; i < 10; ++i) {  // some loose triangles as well
    GVector base = rng.Vector(-3, 3);
    tris.insert(tris.end(), {base, base + rng.Vector(-1, 1), base + rng.Vector(-1, 1)});
  }
  MemoryTree t(tris);
  for (int n = 0; n < 300; ++n) {
    BodyPose pose = RandomPose(rng);
    GVector p = rng.Vector(-8, 8);
    GVector nearest;
    float d2 = OBBTree::PointDistance(t.tree(), pose.position, pose.rotation, pose.scale, p,
                                      &nearest, 1e30f, nullptr);
    float expected = BruteForcePointDistance(t, pose, p);
    // The tolerance grows with the expected value: 1e-4 * (1 + expected).
    EXPECT_NEAR(d2, expected, 1e-4f * (1 + expected)) << n;
    // The returned nearest point must itself lie at the reported distance from p, checked with a
    // looser tolerance.
    GVector d = nearest - p;
    EXPECT_NEAR(LengthSquared(d), d2, 1e-3f * (1 + d2)) << n;
  }
}

TEST(PointDistance, WithoutTreeMeasuresToThePosition) {
  GVector nearest, normal;
  // With no tree, the distance is from p to the position: the offset (0, 0, 4) gives 16 even
  // though the bound is 1. The nearest point is the position, and the normal points from it toward
  // p.
  float d2 = OBBTree::PointDistance(nullptr, {1, 2, 3}, Identity(), kUnitScale, {1, 2, 7},
                                    &nearest, 1.0f, &normal);
  EXPECT_FLOAT_EQ(d2, 16.0f);  // the bound plays no part
  EXPECT_FLOAT_EQ(nearest.z, 3.0f);
  EXPECT_FLOAT_EQ(normal.z, 1.0f);
  // The point on the position itself: no direction, a zero normal.
  d2 = OBBTree::PointDistance(nullptr, {1, 2, 3}, Identity(), kUnitScale, {1, 2, 3}, &nearest,
                              1e30f, &normal);
  EXPECT_EQ(d2, 0.0f);
  EXPECT_EQ(LengthSquared(normal), 0.0f);
}

TEST(PointDistance, TreeWithoutNodesHoldsNoTriangle) {
  // An empty triangle list builds a tree without nodes, so no triangle is measured and the bound
  // of 7 is returned.
  MemoryTree empty(std::vector<GVector>{});
  EXPECT_EQ(OBBTree::PointDistance(empty.tree(), {0, 0, 0}, Identity(), kUnitScale, {1, 1, 1},
                                   nullptr, 7.0f, nullptr),
            7.0f);
}

// ---------------------------------------------------------------------------
// Tree against tree

TEST(TreeDistance, SeparatedCubes) {
  MemoryTree a(oetest::CubeTriangles(1));
  MemoryTree b(oetest::CubeTriangles(1));
  GVector na, nb;
  // B's faces nearest A lie at x = 4, 3 beyond A's face at x = 1, so d2 = 9 with na.x = 1 and nb.x
  // = 4.
  float d2 = OBBTree::TreeDistance(a.tree(), b.tree(), {0, 0, 0}, Identity(), kUnitScale,
                                   {5, 0.5f, 0}, Identity(), kUnitScale, &na, &nb);
  EXPECT_NEAR(d2, 9.0f, 1e-4f);
  EXPECT_NEAR(na.x, 1.0f, 1e-5f);
  EXPECT_NEAR(nb.x, 4.0f, 1e-5f);
}

TEST(TreeDistance, InterpenetratingMeshesTouch) {
  MemoryTree a(oetest::CubeTriangles(1));
  MemoryTree b(oetest::CubeTriangles(1));
  GVector na, nb;
  // With centres 1.5 apart along x the cubes overlap, so the distance is exactly zero and both
  // reported points coincide.
  float d2 = OBBTree::TreeDistance(a.tree(), b.tree(), {0, 0, 0}, Identity(), kUnitScale,
                                   {1.5f, 0.3f, 0.2f}, Identity(), kUnitScale, &na, &nb);
  EXPECT_EQ(d2, 0.0f);
  EXPECT_NEAR(LengthSquared(na - nb), 0.0f, 1e-8f);
}

TEST(TreeDistance, MatchesEveryTrianglePairUnderAnyPose) {
  oetest::Rng rng;
  std::vector<GVector> loose;
  for (int i = 0; i < 8; ++i) {
    GVector base = rng.Vector(-2, 2);
    loose.insert(loose.end(), {base, base + rng.Vector(-1, 1), base + rng.Vector(-1, 1)});
  }
  MemoryTree a(oetest::CubeTriangles(1));
  MemoryTree b(loose);
  for (int n = 0; n < 60; ++n) {
    BodyPose pa = RandomPose(rng), pb = RandomPose(rng);
    // The extra offset in [-6, 6] spreads the trials from overlapping meshes to widely separated
    // ones.
    pb.position += rng.Vector(-6, 6);
    GVector na, nb;
    float d2 = OBBTree::TreeDistance(a.tree(), b.tree(), pa.position, pa.rotation, pa.scale,
                                     pb.position, pb.rotation, pb.scale, &na, &nb);
    float expected = BruteForceTreeDistance(a, pa, b, pb);
    EXPECT_NEAR(d2, expected, 1e-4f * (1 + expected)) << n;
    // The two returned points must be as far apart as the reported distance.
    EXPECT_NEAR(LengthSquared(na - nb), d2, 1e-3f * (1 + d2)) << n;
  }
}

TEST(TreeDistance, EitherTreeAbsentMeasuresBetweenPositions) {
  MemoryTree a(oetest::CubeTriangles(1));
  for (int absent = 0; absent < 3; ++absent) {
    const OBBTree* ta = absent != 1 ? nullptr : a.tree();  // 0: A, 1: B, 2: both absent
    const OBBTree* tb = absent != 0 ? nullptr : a.tree();
    GVector na, nb;
    // From (1, 0, 0) to (1, 3, 4) the offset is (0, 3, 4), so d2 = 9 + 16 = 25 for every absent
    // case.
    float d2 = OBBTree::TreeDistance(ta, tb, {1, 0, 0}, Identity(), kUnitScale, {1, 3, 4},
                                     Identity(), kUnitScale, &na, &nb);
    EXPECT_FLOAT_EQ(d2, 25.0f) << absent;
    EXPECT_FLOAT_EQ(na.x, 1.0f);
    EXPECT_FLOAT_EQ(nb.z, 4.0f);
  }
}

// The bound from the box axes never exceeds the distance between any two
// points of the boxes.
TEST(BoxDistanceBoundSq, IsALowerBound) {
  oetest::Rng rng;
  int positive = 0;
  for (int n = 0; n < 1000; ++n) {
    OBBNode na = oetest::MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    OBBNode nb = oetest::MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    PosedBox a = oetest::MakeBox(rng.Vector(-1, 1), rng.Rotation());
    PosedBox b = oetest::MakeBox(rng.Vector(-6, 6), rng.Rotation());
    float bound = BoxDistanceBoundSq(na, nb, a, b);
    if (bound > 0) ++positive;
    GVector ca[8], cb[8];
    oetest::Corners(ca, na, a);
    oetest::Corners(cb, nb, b);
    // Each corner-to-box distance is at least the true gap between the boxes. The bound must
    // therefore stay under the least of them, with a small relative and absolute slack for
    // rounding.
    float nearest = 1e30f;
    for (const GVector& p : ca) nearest = std::fmin(nearest, oetest::PointBoxDistSq(p, nb, b));
    for (const GVector& p : cb) nearest = std::fmin(nearest, oetest::PointBoxDistSq(p, na, a));
    EXPECT_LE(bound, nearest * 1.0001f + 1e-5f) << n;
  }
  // At least 300 of the 1000 draws must give a positive bound, so a bound that always returned
  // zero would fail.
  EXPECT_GT(positive, 300);
  // Two aligned boxes three apart along x.
  OBBNode unit = oetest::MakeNode(1, 1, 1);
  // Two aligned unit nodes centred 5 apart leave a gap of 3 along x, so the bound is 9.
  EXPECT_NEAR(BoxDistanceBoundSq(unit, unit, oetest::MakeBox({0, 0, 0}), oetest::MakeBox({5, 0, 0})),
              9.0f, 1e-4f);
}

}  // namespace
