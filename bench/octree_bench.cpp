// Octree costs: filing a field of objects (broad-phase pairing included),
// re-filing moving objects, and sphere and cylinder range queries.
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/octree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The fixed seed makes every run file the same field. Keys use ids 1..count on node 1; these stay
// distinct while count fits in 16 bits.
std::vector<std::unique_ptr<Object>> MakeField(int count)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-2000.0f, 2000.0f), radius(0.5f, 20.0f);
    std::vector<std::unique_ptr<Object>> objects;
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<Object>();
        o->key = MakeObjectKey(static_cast<uint16_t>(i + 1), 1);
        o->position = {coord(rng), coord(rng), coord(rng)};
        // Velocity has only an x component, so BM_MoveField drifts objects along x alone.
        o->velocity = {coord(rng) * 0.05f, 0.0f, 0.0f};
        o->shape.radius = radius(rng);
        // Collision classes cycle 1, 2, 3 across the field.
        o->collision_class = 1 + i % 3;
        objects.push_back(std::move(o));
    }
    return objects;
}

void BM_InsertAndRemoveField(benchmark::State& state)
{
    auto objects = MakeField(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh tree each iteration charges the whole build, including pair finding, to the
        // timing. Every entry is removed again before the tree goes out of scope.
        Octree tree;
        for (auto& o : objects)
            tree.Insert(&o->octree_entry);
        // Reading the pair count keeps the insertion work observable.
        benchmark::DoNotOptimize(tree.pairs.size());
        for (auto& o : objects)
            tree.Remove(&o->octree_entry);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertAndRemoveField)->Arg(100)->Arg(1000);

void BM_MoveField(benchmark::State& state)
{
    auto objects = MakeField(static_cast<int>(state.range(0)));
    Octree tree;
    for (auto& o : objects)
        tree.Insert(&o->octree_entry);
    for (auto _ : state) {
        for (auto& o : objects) {
            // Positions are never reset, so objects keep drifting across iterations and keep
            // crossing cells as Move re-files them.
            o->position += o->velocity * 0.064f;
            tree.Move(&o->octree_entry);
        }
    }
    for (auto& o : objects)
        tree.Remove(&o->octree_entry);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MoveField)->Arg(1000);

void BM_Queries(benchmark::State& state)
{
    auto objects = MakeField(1000);
    Octree tree;
    for (auto& o : objects)
        tree.Insert(&o->octree_entry);
    std::vector<OctreeEntry*> out;
    for (auto _ : state) {
        // Both queries append into out, so it is cleared each pass to keep its size from growing
        // across iterations.
        out.clear();
        tree.QuerySphere(out, {0, 0, 0}, -1, -1, 300.0f);
        // A thin cylinder along x, radius 50, spanning most of the ±2000 field.
        tree.QueryCylinder(out, {-1500, 0, 0}, {1500, 100, 0}, -1, -1, 50.0f);
        benchmark::DoNotOptimize(out.data());
    }
    for (auto& o : objects)
        tree.Remove(&o->octree_entry);
}
BENCHMARK(BM_Queries);

}  // namespace

BENCHMARK_MAIN();
