/*
 * Checks the box-pruning predicates for two posed boxes, two boxes swept through a step, a box
 * against a sphere and a box against a capsule. Each predicate first meets hand-built cases with
 * known verdicts, then thousands of random pairs measured by the oetest reference routines. The
 * random checks are one-sided where a predicate prunes: a pair that touches must never be called
 * apart. Counters of pruned and reaching pairs make sure both outcomes really occur. MakeNode
 * gives a node's half-extents and MakeBox its pose; every test combines the two.
 */
#include "quorvath2/oe/boxtests.h"

#include <gtest/gtest.h>

#include <cmath>

#include "oetest_boxes.h"

namespace {

using oetest::AxisAngle;
using oetest::MakeBox;
using oetest::MakeNode;

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------
// Two placed boxes

struct PosedCase {
  const char* name;
  GVector centreB;
  Quaternion rotationB;
  // Multiplies A's first half-extent through the pose's scale: 2 turns the unit node's reach along
  // x from 1 into 2.
  float scaleA0;
  bool apart;
};

TEST(PosedBoxesApart, FaceAxesAndScale) {
  // Half-extents 1, so two unturned boxes with centres 2 apart have faces exactly meeting; that
  // boundary case must count as touching, while 2.01 counts as apart.
  const OBBNode unit = MakeNode(1, 1, 1);
  const Quaternion id = QuatIdentity();
  // Turned 45 degrees about z, B reaches sqrt(2) ≈ 1.414 along x, so the pair spans 1 + 1.414 =
  // 2.414: at 2.3 the boxes overlap, at 2.5 a gap remains. A scaled to 2 reaches 2 + 1 = 3, which
  // is past 2.5.
  const PosedCase cases[] = {
      {"overlapping", {1.5f, 0, 0}, id, 1, false},
      {"faces just meet", {2, 0, 0}, id, 1, false},
      {"gap along x", {2.01f, 0, 0}, id, 1, true},
      {"gap along -z", {0, 0, -2.5f}, id, 1, true},
      // A's first half-extent doubled by the pose scale closes the gap.
      {"scaled A reaches B", {2.5f, 0, 0}, id, 2, false},
      {"B turned 45 degrees reaches", {2.3f, 0, 0}, AxisAngle({0, 0, 1}, kPi / 4), 1, false},
      {"B turned 45 degrees apart", {2.5f, 0, 0}, AxisAngle({0, 0, 1}, kPi / 4), 1, true},
  };
  for (const PosedCase& c : cases) {
    PosedBox a = MakeBox({0, 0, 0});
    a.scale[0] = c.scaleA0;
    PosedBox b = MakeBox(c.centreB, c.rotationB);
    // Each verdict is checked with the boxes swapped as well, so the answer may not depend on
    // which box comes first.
    EXPECT_EQ(PosedBoxesApart(unit, unit, a, b), c.apart) << c.name;
    EXPECT_EQ(PosedBoxesApart(unit, unit, b, a), c.apart) << c.name << " (swapped)";
  }
}

// Against an independent separating-axis test from explicit corners: every
// one of the fifteen axes is needed for some random pair.
TEST(PosedBoxesApart, AgreesWithCornerProjections) {
  oetest::Rng rng;
  int apart = 0, overlapping = 0;
  for (int n = 0; n < 4000; ++n) {
    // Half-extents lie between 0.1 and 2 on each axis. B's centre ranges wider than A's, so both
    // overlapping and separated pairs arise.
    OBBNode na = MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    OBBNode nb = MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    PosedBox a = MakeBox(rng.Vector(-1, 1), rng.Rotation());
    PosedBox b = MakeBox(rng.Vector(-4, 4), rng.Rotation());
    float margin = oetest::SeparationMargin(na, a, nb, b);
    // Pairs within 1e-3 of touching are skipped: there, rounding in either test could decide the
    // verdict.
    if (std::fabs(margin) < 1e-3f) continue;
    (margin > 0 ? apart : overlapping)++;
    EXPECT_EQ(PosedBoxesApart(na, nb, a, b), margin > 0) << n << " margin " << margin;
  }
  // Both outcomes must be well represented, or the agreement could come from a predicate that
  // always answers one way.
  EXPECT_GT(apart, 500);
  EXPECT_GT(overlapping, 500);
}

// ---------------------------------------------------------------------------
// Two boxes moving through the step

SweptBox SweptFrom(const PosedBox& b, GVector velocity) {
  SweptBox s{};
  for (int k = 0; k < 3; ++k) {
    s.axesStart[k] = b.axes[k];
    s.axesEnd[k] = b.axes[k];
    s.scale[k] = b.scale[k];
  }
  s.centre = b.centre;
  s.centreVelocity = velocity;
  return s;
}

struct SweptCase {
  const char* name;
  float halfExtent;
  GVector startB;
  // B's displacement over the step. In "same side at both ends", B goes from x = 5 to x = 6,
  // always beyond A's face at x = 1.
  GVector motionB;
  bool apart;
};

TEST(SweptBoxesApart, MotionThroughTheStep) {
  // In "ends touching", B ends at x = 2 and spans 1 to 3, so its face meets A's at x = 1. In
  // "passes beside A", B's centre runs along x − y = 6, about 4.24 from A's centre along the
  // diagonal, while each unit box reaches only sqrt(2) that way, 2.83 together.
  const SweptCase cases[] = {
      {"same side at both ends", 1, {5, 0, 0}, {1, 0, 0}, true},
      {"passes through A", 1, {-5, 0, 0}, {10, 0, 0}, false},
      {"ends touching", 1, {5, 0, 0}, {-3, 0, 0}, false},
      // Passes diagonally beside A: every face axis changes side during the
      // step; the axis across the motion keeps the gap.
      {"passes beside A", 1, {-4, -10, 0}, {14, 14, 0}, true},
      {"passes diagonally through A", 1, {-10, -10, 0}, {20, 20, 0}, false},
      // Small boxes that overlap at the start while moving sideways: no axis
      // across the motion may call them apart.
      {"small overlapping boxes", 0.1f, {0.05f, 0, 0}, {0, 1, 0}, false},
      {"small boxes, one through the other", 0.01f, {0, -0.5f, 0.005f}, {0, 1, 0}, false},
  };
  for (const SweptCase& c : cases) {
    // Both boxes share the node, so halfExtent sizes A and B alike.
    OBBNode n = MakeNode(c.halfExtent, c.halfExtent, c.halfExtent);
    // A stays still at the origin; all the motion is B's.
    SweptBox a = SweptFrom(MakeBox({0, 0, 0}), {0, 0, 0});
    SweptBox b = SweptFrom(MakeBox(c.startB), c.motionB);
    EXPECT_EQ(SweptBoxesApart(n, n, a, b), c.apart) << c.name;
  }
}

TEST(SweptBoxesApart, WithoutMotionEqualsPosedTest) {
  oetest::Rng rng;
  for (int n = 0; n < 1000; ++n) {
    OBBNode na = MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    OBBNode nb = MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    PosedBox a = MakeBox(rng.Vector(-1, 1), rng.Rotation());
    PosedBox b = MakeBox(rng.Vector(-4, 4), rng.Rotation());
    // With equal velocities neither box moves relative to the other, so the swept verdict must
    // equal the posed one for every pair.
    GVector shared = rng.Vector(-3, 3);  // both move alike: no relative motion
    EXPECT_EQ(SweptBoxesApart(na, nb, SweptFrom(a, shared), SweptFrom(b, shared)),
              PosedBoxesApart(na, nb, a, b))
        << n;
  }
}

// Boxes moving without rotation: a pair called apart never overlaps at any
// moment of the step.
TEST(SweptBoxesApart, ApartPairsNeverMeetDuringTheStep) {
  oetest::Rng rng;
  int pruned = 0;
  for (int n = 0; n < 3000; ++n) {
    // Every other pair is shrunk to 5%, so small boxes are covered too, where an axis across the
    // motion could wrongly separate overlapping pairs.
    float size = n % 2 ? 0.05f : 1.0f;
    OBBNode na = MakeNode(rng.Uniform(0.1f, 1) * size, rng.Uniform(0.1f, 1) * size,
                          rng.Uniform(0.1f, 1) * size);
    OBBNode nb = MakeNode(rng.Uniform(0.1f, 1) * size, rng.Uniform(0.1f, 1) * size,
                          rng.Uniform(0.1f, 1) * size);
    PosedBox a = MakeBox(rng.Vector(-1, 1) * size, rng.Rotation());
    PosedBox b = MakeBox(rng.Vector(-4, 4) * size, rng.Rotation());
    GVector motion = rng.Vector(-6, 6) * size;
    bool everOverlaps = false;
    // Samples 101 positions of B along its motion. The reference sees only translation, which
    // matches SweptFrom keeping the axes fixed.
    for (int i = 0; i <= 100 && !everOverlaps; ++i) {
      PosedBox moved = b;
      moved.centre = b.centre + motion * (i / 100.0f);
      // The overlap tolerance scales with size, so tiny boxes are judged with a proportionally
      // tiny tolerance.
      everOverlaps = oetest::SeparationMargin(na, a, nb, moved) < -1e-3f * size;
    }
    bool apart = SweptBoxesApart(na, nb, SweptFrom(a, {0, 0, 0}), SweptFrom(b, motion));
    if (apart) ++pruned;
    // The check is one-sided: a pair never seen overlapping may still be kept, but one that
    // overlaps at any sample must not be pruned.
    if (everOverlaps) {
      EXPECT_FALSE(apart) << n;
    }
  }
  // Makes sure pruning really happens, rather than the predicate never answering apart.
  EXPECT_GT(pruned, 300);
}

// ---------------------------------------------------------------------------
// Box against sphere

struct SphereCase {
  const char* name;
  Quaternion rotation;
  GVector centre;
  float radius;
  bool apart;
};

TEST(SphereBoxApart, FaceAxesThenCentreDirection) {
  const Quaternion id = QuatIdentity();
  // Long along its own first axis, which the rotation turns onto world y.
  const Quaternion turned = AxisAngle({0, 0, 1}, kPi / 2);
  // Half-extents are 10, 1, 1. At x = 10.5 with radius 0.5 the gap is exactly 0.5, so the sphere
  // is not apart. From (10.2, 1.2, 1.2), the corner (10, 1, 1) is sqrt(0.12) ≈ 0.35 away, within
  // 0.5. For the turned box, 10.6 − 10 = 0.6 and 1.6 − 1 = 0.6 both exceed the radius.
  const SphereCase cases[] = {
      {"touching a face exactly", id, {10.5f, 0, 0}, 0.5f, false},
      {"beyond a face", id, {10.6f, 0, 0}, 0.5f, true},
      {"near a corner, within reach", id, {10.2f, 1.2f, 1.2f}, 0.5f, false},
      {"centre at the box centre", id, {0, 0, 0}, 0.1f, false},
      // The box turned: its long axis runs along world y. A sphere inside it
      // far along that axis is not apart.
      {"inside the turned box", turned, {0, 9, 0}, 0.5f, false},
      {"beyond the turned box's end", turned, {0, 10.6f, 0}, 0.5f, true},
      {"beside the turned box", turned, {1.6f, 5, 0}, 0.5f, true},
  };
  const OBBNode node = MakeNode(10, 1, 1);
  for (const SphereCase& c : cases) {
    // Sphere is built from its radius, then its centre.
    Sphere s{c.radius, c.centre};
    EXPECT_EQ(SphereBoxApart(node, s, MakeBox({0, 0, 0}, c.rotation)), c.apart) << c.name;
  }
}

TEST(SphereBoxApart, NeverPrunesASphereReachingTheBox) {
  oetest::Rng rng;
  int reaching = 0, pruned = 0;
  for (int n = 0; n < 4000; ++n) {
    OBBNode node = MakeNode(rng.Uniform(0.05f, 3), rng.Uniform(0.05f, 3), rng.Uniform(0.05f, 3));
    PosedBox box = MakeBox(rng.Vector(-1, 1), rng.Rotation());
    Sphere s{rng.Uniform(0.05f, 1), rng.Vector(-4, 4)};
    float d2 = oetest::PointBoxDistSq(s.centre, node, box);
    bool apart = SphereBoxApart(node, s, box);
    if (apart) ++pruned;
    // Only spheres reaching clearly inside, 2% below r², count, so borderline rounding cannot fail
    // the test; those spheres must never be pruned.
    if (d2 < s.radius * s.radius * 0.98f) {
      ++reaching;
      EXPECT_FALSE(apart) << n;
    }
  }
  EXPECT_GT(reaching, 300);
  EXPECT_GT(pruned, 300);
}

// ---------------------------------------------------------------------------
// Box against capsule

struct CapsuleCase {
  const char* name;
  // The capsule's segment runs from start to start + axis. Capsule holds the axis and radius, and
  // the start is passed to the call separately.
  GVector start;
  GVector axis;
  float radius;
  bool apart;
};

TEST(CapsuleBoxApart, AxesAndEndPoints) {
  // (1, 0, 0) lies on the face x = 1, so it touches however far the axis leads away. The parallel
  // axis at y = 1.4 is 0.4 from the face y = 1, within 0.5, while at 1.6 it is 0.6 away. A
  // zero-length capsule at 1.3 is 0.3 < 0.5 from the face.
  const CapsuleCase cases[] = {
      {"far above", {0, 0, 5}, {1, 0, 0}, 0.5f, true},
      {"through the box", {-5, 0, 0}, {10, 0, 0}, 0.1f, false},
      {"start inside, reaching far away", {0.5f, 0.5f, 0.5f}, {100, 100, 0}, 0.1f, false},
      {"start on a face", {1, 0, 0}, {50, 50, 50}, 0.1f, false},
      {"parallel beside, within radius", {-5, 1.4f, 0}, {10, 0, 0}, 0.5f, false},
      {"parallel beside, beyond radius", {-5, 1.6f, 0}, {10, 0, 0}, 0.5f, true},
      {"zero length, far away", {4, 4, 4}, {0, 0, 0}, 0.5f, true},
      {"zero length, inside", {0.2f, 0, 0}, {0, 0, 0}, 0.1f, false},
      {"zero length, near a face", {1.3f, 0, 0}, {0, 0, 0}, 0.5f, false},
  };
  const OBBNode node = MakeNode(1, 1, 1);
  for (const CapsuleCase& c : cases) {
    Capsule capsule{c.axis, c.radius};
    EXPECT_EQ(CapsuleBoxApart(node, MakeBox({0, 0, 0}), capsule, c.start), c.apart) << c.name;
  }
}

TEST(CapsuleBoxApart, NeverPrunesACapsuleReachingTheBox) {
  oetest::Rng rng;
  int reaching = 0, pruned = 0;
  for (int n = 0; n < 3000; ++n) {
    OBBNode node = MakeNode(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2));
    PosedBox box = MakeBox(rng.Vector(-1, 1), rng.Rotation());
    GVector start = rng.Vector(-4, 4);
    // Every tenth capsule has a zero axis, so it is a sphere.
    GVector axis = n % 10 == 0 ? GVector{0, 0, 0} : rng.Vector(-5, 5);
    Capsule capsule{axis, rng.Uniform(0.0f, 1.0f)};
    // Nearest squared distance over 65 samples of the segment. A sampled minimum is never below
    // the true one, so a capsule counted as reaching truly reaches the box.
    float nearest = 1e30f;
    for (int i = 0; i <= 64; ++i)
      nearest = std::fmin(nearest, oetest::PointBoxDistSq(start + axis * (i / 64.0f), node, box));
    bool apart = CapsuleBoxApart(node, box, capsule, start);
    if (apart) ++pruned;
    if (nearest < capsule.radius * capsule.radius * 0.98f) {
      ++reaching;
      EXPECT_FALSE(apart) << n;
    }
  }
  EXPECT_GT(reaching, 200);
  EXPECT_GT(pruned, 300);
}

}  // namespace
