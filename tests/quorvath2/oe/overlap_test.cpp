/*
 * Tests the overlap checks for queries against boxes: SphereOverlapsAABB on a fixed box, the
 * fields MakeCapsuleQuery prepares, and CapsuleOverlapsCube both on chosen cases and on random
 * capsules checked against a sampled brute-force distance. Each table case carries a name that is
 * streamed into the failure message. The random test draws from the helpers' fixed-seed generator,
 * so its cases repeat on every run.
 */
#include "quorvath2/oe/overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "oetest_boxes.h"

namespace {

struct SphereCase {
  const char* name;
  GVector centre;
  float radius;
  bool overlaps;
};

TEST(SphereOverlapsAABB, BoundingCubeAgainstBox) {
  const AABBQuery box = {{0, 0, 0}, {2, 2, 2}};
  // The box faces lie at 0 and 2 on each axis. For the outside-corner case, the sphere's bounding
  // cube spans 1.8 to 3.8 and so overlaps the box, although the corner (2, 2, 2) is 0.8 times sqrt
  // 3, about 1.39, from the centre and beyond the radius.
  const SphereCase cases[] = {
      {"inside", {1, 1, 1}, 0.5f, true},
      {"touching min x face", {-1, 1, 1}, 1.0f, true},
      {"touching max z face", {1, 1, 3}, 1.0f, true},
      {"just beyond min x", {-1.01f, 1, 1}, 1.0f, false},
      {"just beyond max y", {1, 3.01f, 1}, 1.0f, false},
      {"beyond min z", {1, 1, -5}, 1.0f, false},
      // Only the bounding cube is compared: a sphere just outside a corner
      // still counts as overlapping.
      {"outside corner", {2.8f, 2.8f, 2.8f}, 1.0f, true},
      {"contains the box", {1, 1, 1}, 10.0f, true},
  };
  for (const SphereCase& c : cases) {
    EXPECT_EQ(SphereOverlapsAABB(c.centre, c.radius, box), c.overlaps) << c.name;
  }
}

TEST(CapsuleQuery, PreparedFields) {
  // A segment from (1, 2, 3) to (1, 2, 7) has length 4 along +z and its midpoint at z = 5.
  CapsuleQuery q = MakeCapsuleQuery({1, 2, 3}, {1, 2, 7}, 0.5f);
  EXPECT_FLOAT_EQ(q.length, 4.0f);
  EXPECT_FLOAT_EQ(q.direction.z, 1.0f);
  EXPECT_FLOAT_EQ(q.direction.x, 0.0f);
  EXPECT_FLOAT_EQ(q.midpoint.z, 5.0f);
  EXPECT_FLOAT_EQ(q.radius, 0.5f);

  // Below 1e-8 squared length: length 0, direction left unnormalised.
  CapsuleQuery tiny = MakeCapsuleQuery({0, 0, 0}, {5e-5f, 0, 0}, 1.0f);
  // 5e-5 squared is 2.5e-9, below the 1e-8 threshold.
  EXPECT_EQ(tiny.length, 0.0f);
  EXPECT_FLOAT_EQ(tiny.direction.x, 5e-5f);
}

struct CapsuleCase {
  const char* name;
  GVector start, end;
  float radius;
  bool overlaps;
};

TEST(CapsuleOverlapsCube, SixAxes) {
  const CubeQuery cube = {{0, 0, 0}, 1.0f};
  // The cube spans -1 to 1. A parallel capsule at y = 1.6 is beyond 1 + 0.5, while one at 1.4 is
  // within it. The line x + y = 3 passes 1/sqrt 2, about 0.71, from the edge at x = y = 1, well
  // beyond radius 0.1, and x + y = 2 runs through that edge.
  const CapsuleCase cases[] = {
      {"through the cube", {-5, 0, 0}, {5, 0, 0}, 0.1f, true},
      {"start inside", {0.5f, 0.5f, 0.5f}, {9, 9, 9}, 0.1f, true},
      {"parallel, beyond face plus radius", {-5, 1.6f, 0}, {5, 1.6f, 0}, 0.5f, false},
      {"parallel, within radius", {-5, 1.4f, 0}, {5, 1.4f, 0}, 0.5f, true},
      {"short segment ending before the cube", {-5, 0, 0}, {-2, 0, 0}, 0.5f, false},
      // Misses the edge at x = y = 1 diagonally: the face axes do not
      // separate, the axis u x z does.
      {"diagonal past an edge", {3, 0, 0}, {0, 3, 0}, 0.1f, false},
      {"diagonal across an edge", {2, 0, 0}, {0, 2, 0}, 0.1f, true},
      {"length zero inside the cube", {0, 0, 0}, {0, 0, 0}, 1.0f, false},
  };
  for (const CapsuleCase& c : cases) {
    CapsuleQuery q = MakeCapsuleQuery(c.start, c.end, c.radius);
    EXPECT_EQ(CapsuleOverlapsCube(q, cube), c.overlaps) << c.name;
  }
}

// The test may answer true for a miss but never false for a capsule that
// reaches into the cube.
TEST(CapsuleOverlapsCube, NeverMissesAReachingCapsule) {
  oetest::Rng rng;
  OBBNode node = oetest::MakeNode(1, 1, 1);
  int reaching = 0;
  for (int n = 0; n < 3000; ++n) {
    GVector start = rng.Vector(-4, 4), end = rng.Vector(-4, 4);
    float radius = rng.Uniform(0.0f, 1.0f);
    CubeQuery cube = {rng.Vector(-1, 1), rng.Uniform(0.2f, 2.0f)};
    // The node's half-extents follow each drawn cube, and the identity-rotation box places it, so
    // PointBoxDistSq measures against the same cube the query sees.
    node.halfExtents[0] = node.halfExtents[1] = node.halfExtents[2] = cube.halfSize;
    PosedBox box = oetest::MakeBox(cube.centre);
    float nearest = 1e30f;
    // Sampled points can only overestimate the least distance. Any case counted here therefore
    // really reaches the cube, and the 0.99 factor keeps cases on the boundary out.
    for (int i = 0; i <= 64; ++i) {
      GVector p = start + (end - start) * (i / 64.0f);
      nearest = std::fmin(nearest, oetest::PointBoxDistSq(p, node, box));
    }
    if (nearest < (radius * 0.99f) * (radius * 0.99f)) {
      ++reaching;
      EXPECT_TRUE(CapsuleOverlapsCube(MakeCapsuleQuery(start, end, radius), cube)) << n;
    }
  }
  // Requires enough reaching cases out of 3000 that the check is not passed vacuously.
  EXPECT_GT(reaching, 100);
}

}  // namespace
