// Cost of the box tests that prune the collision walks, and of a point
// distance query against a small placed tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "quorvath2/oe/boxtests.h"
#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// An identity-axis box with half extents of 1, that is a 2×2×2 cube, reused as both nodes in the
// box tests.
OBBNode UnitNode() {
  OBBNode n{};
  n.axes[0] = {1, 0, 0};
  n.axes[1] = {0, 1, 0};
  n.axes[2] = {0, 0, 1};
  n.halfExtents[0] = n.halfExtents[1] = n.halfExtents[2] = 1.0f;
  n.volumeProxy = 1.0f;
  return n;
}

struct BoxPairs {
  std::vector<BodyPose> poses;
  explicit BoxPairs(int count) {
    // The fixed seed gives the same 256 poses every run, with positions within ±4 on each axis.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
      BodyPose p;
      p.position = {4 * u(gen), 4 * u(gen), 4 * u(gen)};
      // Adding 2 to w keeps it in [1, 3], so the length is at least 1 and the division that
      // normalises q never divides by zero.
      Quaternion q = {u(gen), u(gen), u(gen), u(gen) + 2.0f};
      float len = std::sqrt(QuatDot(q, q));
      q = {q.x / len, q.y / len, q.z / len, q.w / len};
      QuatToMatrix3(&p.rotation, q);
      // Displacement and spin are only read by the swept placement; the posed test uses position
      // and rotation.
      p.displacement = {u(gen), u(gen), u(gen)};
      p.spin = {0.05f * u(gen), 0.05f * u(gen), 0.05f * u(gen)};
      poses.push_back(p);
    }
  }
};

void BM_PosedBoxesApart(benchmark::State& state) {
  BoxPairs pairs(256);
  OBBNode node = UnitNode();
  std::vector<PosedBox> boxes(pairs.poses.size());
  // Placement happens once before the loop, so only the apart test is timed.
  for (size_t i = 0; i < boxes.size(); ++i) PlacePosedBox(&boxes[i], node, pairs.poses[i]);
  size_t i = 0;
  for (auto _ : state) {
    // i & 255 wraps over the 256 boxes, pairing each with the next; box 255 pairs with box 0.
    benchmark::DoNotOptimize(PosedBoxesApart(node, node, boxes[i & 255], boxes[(i + 1) & 255]));
    ++i;
  }
}
BENCHMARK(BM_PosedBoxesApart);

void BM_SweptBoxesApart(benchmark::State& state) {
  BoxPairs pairs(256);
  OBBNode node = UnitNode();
  std::vector<SweptBox> boxes(pairs.poses.size());
  for (size_t i = 0; i < boxes.size(); ++i) PlaceSweptBox(&boxes[i], node, pairs.poses[i]);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SweptBoxesApart(node, node, boxes[i & 255], boxes[(i + 1) & 255]));
    ++i;
  }
}
BENCHMARK(BM_SweptBoxesApart);

void BM_PointDistanceNoTree(benchmark::State& state) {
  Matrix3 m;
  Matrix3Identity(&m);
  const float scale[3] = {1, 1, 1};
  GVector nearest, normal;
  float x = 0.0f;
  for (auto _ : state) {
    // x changes every pass, so the query point differs each time and the call cannot be folded
    // into one result.
    x += 0.001f;
    benchmark::DoNotOptimize(OBBTree::PointDistance(nullptr, {0, 0, 0}, m, scale, {x, 1, 2},
                                                    &nearest, 1e30f, &normal));
  }
}
BENCHMARK(BM_PointDistanceNoTree);

}  // namespace

BENCHMARK_MAIN();
