// Cost of one leaf pair in each contact generator: the early rejection of
// triangles that face the same way, a full swept test that finds a contact
// time, and the static edge-through-face test.
#include <benchmark/benchmark.h>

#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/trianglecontacts.h"

namespace {

struct Face {
  GVector verts[3];
  OBBFace face;
  Face(GVector a, GVector b, GVector c, GVector n) {
    verts[0] = a;
    verts[1] = b;
    verts[2] = c;
    for (int i = 0; i < 3; ++i) face.v[i] = &verts[i];
    face.normal = n;
  }
};

Face Up() { return Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}); }
Face Down() { return Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}); }

void BM_SweptSameFacing(benchmark::State& state) {
  Face a = Up();
  Face b = Up();
  CollisionPair pair;
  for (auto _ : state) {
    SweptTriangleContacts(&a.face, &b.face, pair);
    benchmark::DoNotOptimize(pair.timeOfImpact);
  }
}
BENCHMARK(BM_SweptSameFacing);

// Every axis is tested and a time below the step found.
void BM_SweptClosing(benchmark::State& state) {
  Face a = Up();
  Face b = Down();
  CollisionPair pair;
  pair.poseB.position = {2, 2, 1};
  pair.poseB.displacement = {-4, -4, -2};
  pair.poseB.spin = {0.01f, 0.02f, 0.03f};
  for (auto _ : state) {
    pair.timeOfImpact = 1.0f;
    pair.contacts.clear();
    SweptTriangleContacts(&a.face, &b.face, pair);
    benchmark::DoNotOptimize(pair.contacts.data());
  }
}
BENCHMARK(BM_SweptClosing);

void BM_StaticLine(benchmark::State& state) {
  GVector ends[2] = {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}};
  OBBFace line = {{&ends[0], &ends[1], &ends[0]}, {0, 0, 0}};
  Face mesh = Up();
  CollisionPair pair;
  for (auto _ : state) {
    pair.contacts.clear();
    StaticTriangleContacts(&line, &mesh.face, pair);
    benchmark::DoNotOptimize(pair.contacts.data());
  }
}
BENCHMARK(BM_StaticLine);

}  // namespace

BENCHMARK_MAIN();
