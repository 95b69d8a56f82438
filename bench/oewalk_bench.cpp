// Cost of the collision-tree walks: the recursive and the iterative swept
// walk between two meshes, the static walk of a segment query, and the
// cylinder query, over a few hundred triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/treewalk.h"

namespace {

// A latitude/longitude sphere of radius 1 with an axis-aligned box tree,
// each inner node halving its range of faces sorted along the longest axis.
class SphereMesh {
 public:
  // bands latitude bands by 2 * bands longitude steps, two triangles per cell, six vertices each.
  // For example, bands = 2 gives 8 cells and 16 triangles. Faces store pointers into verts_, so
  // verts_ must not grow after they are set.
  explicit SphereMesh(int bands) {
    const float pi = 3.14159265f;
    for (int i = 0; i < bands; ++i)
      for (int j = 0; j < 2 * bands; ++j) {
        GVector p00 = Point(pi * i / bands, pi * j / bands);
        GVector p10 = Point(pi * (i + 1) / bands, pi * j / bands);
        GVector p11 = Point(pi * (i + 1) / bands, pi * (j + 1) / bands);
        GVector p01 = Point(pi * i / bands, pi * (j + 1) / bands);
        verts_.insert(verts_.end(), {p00, p10, p11, p00, p11, p01});
      }
    faces_.resize(verts_.size() / 3);
    for (size_t f = 0; f < faces_.size(); ++f) {
      for (int k = 0; k < 3; ++k) faces_[f].v[k] = &verts_[3 * f + k];
      // Triangles touching a pole have two equal corners and zero area. For example, at i = 0, p00
      // and p01 are both (0, 0, 1). NormalizeOrZero gives them a zero normal.
      faces_[f].normal = NormalizeOrZero(
          Cross(verts_[3 * f + 1] - verts_[3 * f], verts_[3 * f + 2] - verts_[3 * f + 1]));
    }
    std::vector<OBBFace*> order;
    for (OBBFace& f : faces_) order.push_back(&f);
    // A binary tree over F leaves has 2F - 1 nodes, so this reserve stops nodes_ from reallocating
    // while childA/childB take addresses into it.
    nodes_.reserve(2 * faces_.size());
    Build(order, 0, order.size());
    tree_ = OBBTree{};
    tree_.numNodes = static_cast<uint32_t>(nodes_.size());
    tree_.nodes = nodes_.data();
    tree_.radius = 1.0f;
    tree_.radiusSquared = 1.0f;
  }
  const OBBTree* tree() const { return &tree_; }

 private:
  static GVector Point(float theta, float phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  }

  // Builds the node for order[first, end) and returns its index in nodes_. Children are linked by
  // address once their own recursive builds return.
  size_t Build(std::vector<OBBFace*>& order, size_t first, size_t end) {
    GVector lo = *order[first]->v[0], hi = lo;
    for (size_t f = first; f < end; ++f)
      for (int k = 0; k < 3; ++k) {
        const GVector& v = *order[f]->v[k];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
    // The slot is claimed before recursing, so the root lands at index 0 (read as t->nodes[0]) and
    // each parent precedes its children.
    size_t index = nodes_.size();
    nodes_.emplace_back();
    OBBNode n{};
    n.axes[0] = {1, 0, 0};
    n.axes[1] = {0, 1, 0};
    n.axes[2] = {0, 0, 1};
    n.centre = (lo + hi) * 0.5f;
    GVector h = (hi - lo) * 0.5f;
    n.halfExtents[0] = h.x;
    n.halfExtents[1] = h.y;
    n.halfExtents[2] = h.z;
    n.volumeProxy = h.x * h.y * h.z;
    // A leaf keeps its face in childB; childA stays null from the value-initialised node.
    if (end - first == 1) {
      n.childB = order[first];
    } else {
      // Splits along the longest half extent; ties go to x, then y.
      int axis = h.x >= h.y && h.x >= h.z ? 0 : (h.y >= h.z ? 1 : 2);
      // Faces are ordered by their first vertex only, not by their centroid.
      auto key = [axis](const OBBFace* f) {
        const GVector& v = *f->v[0];
        return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
      };
      std::sort(order.begin() + first, order.begin() + end,
                [&](const OBBFace* a, const OBBFace* b) { return key(a) < key(b); });
      // The lower half gets the smaller share on odd counts. For example, 5 faces split into 2 and
      // 3.
      size_t mid = first + (end - first) / 2;
      size_t a = Build(order, first, mid);
      size_t b = Build(order, mid, end);
      n.childA = &nodes_[a];
      n.childB = &nodes_[b];
    }
    // Written only after both children are built, into the slot claimed above.
    nodes_[index] = n;
    return index;
  }

  std::vector<GVector> verts_;
  std::vector<OBBFace> faces_;
  std::vector<OBBNode> nodes_;
  OBBTree tree_;
};

const SphereMesh& Mesh() {
  // Built once on first use and shared by every benchmark, so tree construction is never timed.
  static SphereMesh mesh(12);  // 288 triangles
  return mesh;
}

// Two spheres overlapping by a fifth of their radius, closing over the step.
CollisionPair ClosingPair() {
  CollisionPair pair;
  // Centres start about 1.8 apart with radius 1 each. After the full ±0.2 displacements they are
  // about 1.4 apart.
  pair.poseA.position = {-0.9f, 0, 0};
  pair.poseA.displacement = {0.2f, 0, 0};
  pair.poseB.position = {0.9f, 0.1f, 0};
  pair.poseB.displacement = {-0.2f, 0, 0};
  return pair;
}

void BM_SweptWalkRecursive(benchmark::State& state) {
  const OBBTree* t = Mesh().tree();
  CollisionPair pair = ClosingPair();
  for (auto _ : state) {
    // Resetting the impact time and contacts makes every pass search the full step afresh, instead
    // of one limited by the last result.
    pair.timeOfImpact = 1.0f;
    pair.contacts.clear();
    SweptTreeCollide(t, t, pair);
    benchmark::DoNotOptimize(pair.contacts.data());
  }
}
BENCHMARK(BM_SweptWalkRecursive);

void BM_SweptWalkIterative(benchmark::State& state) {
  const OBBTree* t = Mesh().tree();
  CollisionPair pair = ClosingPair();
  for (auto _ : state) {
    pair.timeOfImpact = 1.0f;
    pair.contacts.clear();
    // The iterative walk takes the two root nodes directly instead of the trees.
    SweptWalkIterative(t->nodes[0], t->nodes[0], pair);
    benchmark::DoNotOptimize(pair.contacts.data());
  }
}
BENCHMARK(BM_SweptWalkIterative);

// Counts each reported hit through the int passed as user.
int CountHit(const GVector*, const GVector*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

void BM_SegmentQueryThroughMesh(benchmark::State& state) {
  const OBBTree* t = Mesh().tree();
  Matrix3 identity;
  Matrix3Identity(&identity);
  const float unit[3] = {1, 1, 1};
  int hits = 0;
  for (auto _ : state) {
    // The segment runs along x from -2 to 2, off-axis, so it passes through the sphere's surface.
    // hits accumulates over all iterations.
    benchmark::DoNotOptimize(OBBTree::SegmentQuery(t, {0, 0, 0}, identity, unit,
                                                   {-2, 0.13f, 0.07f}, {2, 0.13f, 0.07f},
                                                   CountHit, &hits));
  }
  // Keeps the count observable so the callback's work is not discarded.
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SegmentQueryThroughMesh);

void BM_IntersectsCylinderMiss(benchmark::State& state) {
  const OBBTree* t = Mesh().tree();
  Matrix3 identity;
  Matrix3Identity(&identity);
  const float unit[3] = {1, 1, 1};
  for (auto _ : state) {
    // The cylinder axis lies at y = 1.2 with radius 0.1, so it comes no nearer than y = 1.1. That
    // is beyond the unit sphere and beyond the root box, whose y extent is at most 1.
    benchmark::DoNotOptimize(OBBTree::IntersectsCylinder(t, {0, 0, 0}, identity, unit,
                                                         {-2, 1.2f, 0}, {2, 1.2f, 0}, 0.1f));
  }
}
BENCHMARK(BM_IntersectsCylinderMiss);

}  // namespace

BENCHMARK_MAIN();
