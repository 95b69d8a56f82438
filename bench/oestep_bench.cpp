// Collision step costs without a narrow phase: the walk over the
// potentially-colliding set with its pretest, for a crowd of objects that
// share cells but carry no collision shape.
#include "quorvath2/oe/objectengine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// `count` ships in a cube small enough that most of them pair up.
std::vector<Object*> AddCrowd(int count)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-40.0f, 40.0f);
    std::vector<Object*> objects;
    for (int i = 0; i < count; ++i) {
        Object* o = new Object;
        o->key = MakeObjectKey(static_cast<uint16_t>(i + 1), 1);
        o->position = {coord(rng), coord(rng), coord(rng)};
        o->collides = 1;
        o->collision_class = 1;
        o->shape.radius = 4.0f;
        o->AddToWorld(0);
        objects.push_back(o);
    }
    return objects;
}

void BM_InteractWalk(benchmark::State& state)
{
    ObjectEngine engine;
    TheObjectEngine = &engine;
    engine.own_node = 1;
    AddCrowd(static_cast<int>(state.range(0)));
    for (auto _ : state)
        engine.Interact();
    state.counters["pairs"] = static_cast<double>(engine.octree.pairs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(engine.octree.pairs.size()));
    engine.Clear();
    TheObjectEngine = nullptr;
}
BENCHMARK(BM_InteractWalk)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
