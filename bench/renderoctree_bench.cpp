// Render octree costs in a sector-sized scene of 10,000 mesh objects and
// 1,000 lights: filing everything, re-filing moving objects, and the two
// link queries (objects near each light, lights near each object), each
// beside the brute-force scan it replaces. The ratio of a scan to its octree
// counterpart is the octree's gain.
#include "nq/supervisor/renderoctree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "nq/supervisor/nqobject.h"

namespace {

// The scene fills a cube from -5000 to 5000 on each axis, so it is 10,000 units across.
constexpr int kObjects = 10000;
constexpr int kLights = 1000;
constexpr float kExtent = 5000;

// Each item pairs an object with the octree entry that `Init` binds to it. Items are held through
// `unique_ptr`, so that link stays valid when the vectors grow.
struct Item {
    NQ3DObject object;
    RenderOctreeEntry entry;
};

struct Scene {
    Scene()
    {
        // The fixed seed gives every run and every benchmark the same positions, sizes and moves.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-kExtent, kExtent), size(1, 50), step(-2, 2);
        // The first kObjects items become objects with radii from 1 to 50. The next kLights items
        // become lights with radius 200.
        for (int i = 0; i < kObjects + kLights; ++i) {
            auto item = std::make_unique<Item>();
            item->object.m_position = {coord(rng), coord(rng), coord(rng)};
            // Lights are filed with twice their range of 100.
            item->object.m_radius = i < kObjects ? size(rng) : 200;
            item->entry.Init(&item->object);
            (i < kObjects ? objects : lights).push_back(std::move(item));
        }
        for (int i = 0; i < kObjects; ++i)
            moves.push_back({step(rng), step(rng), step(rng)});
    }
    std::vector<std::unique_ptr<Item>> objects;
    std::vector<std::unique_ptr<Item>> lights;
    std::vector<GVector> moves;
};

// The scene is built on first use and shared by every benchmark. Each benchmark that files entries
// removes them all before it returns, so the next benchmark starts with every entry unfiled.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void FileAll(RenderOctree& tree, std::vector<std::unique_ptr<Item>>& items)
{
    for (auto& item : items)
        tree.Insert(&item->entry);
}

// Brute force: every item whose sphere meets the query sphere.
int ScanSphere(const std::vector<std::unique_ptr<Item>>& items, const GVector& centre, float radius,
               std::vector<const Item*>* out)
{
    // Squared lengths are compared, which avoids a square root. For example, a light of radius 200
    // and an object of radius 30 give a reach of 230, so they match when the squared distance is
    // at most 52,900. Touching spheres count, because the test uses `<=`.
    int count = 0;
    for (const auto& item : items) {
        float reach = radius + item->object.m_radius;
        if (LengthSquared(centre - item->object.m_position) <= reach * reach) {
            out->push_back(item.get());
            ++count;
        }
    }
    return count;
}

void BM_OctreeInsertRemove(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        // Each iteration builds a fresh tree, files all 11,000 entries and removes them again. The
        // timing therefore covers a full insert and remove cycle.
        RenderOctree tree;
        FileAll(tree, scene.objects);
        FileAll(tree, scene.lights);
        // Reading `cellCount` here stops the compiler from discarding the inserts.
        benchmark::DoNotOptimize(tree.cellCount);
        for (auto& item : scene.objects)
            tree.Remove(&item->entry);
        for (auto& item : scene.lights)
            tree.Remove(&item->entry);
    }
    state.SetItemsProcessed(state.iterations() * (kObjects + kLights));
}
BENCHMARK(BM_OctreeInsertRemove)->Unit(benchmark::kMillisecond);

// One frame of motion: every object steps up to 2 units along each axis and
// is re-filed when it left its cell.
void BM_OctreeUpdateMoving(benchmark::State& state)
{
    Scene& scene = TheScene();
    RenderOctree tree;
    FileAll(tree, scene.objects);
    int64_t refiled = 0;
    float sign = 1;
    // The sign flips every frame, so each object walks back and forth between two positions. With
    // a step of 1.5 on x, frame one adds 1.5 and frame two takes it away.
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            scene.objects[i]->object.m_position += scene.moves[i] * sign;
            // The count returned by `Update` is added up, and `refiled/frame` reports its average
            // per iteration.
            refiled += tree.Update(&scene.objects[i]->entry);
        }
        sign = -sign;
    }
    state.counters["refiled/frame"] = benchmark::Counter(static_cast<double>(refiled) / state.iterations());
    state.SetItemsProcessed(state.iterations() * kObjects);
    for (auto& item : scene.objects)
        tree.Remove(&item->entry);
}
BENCHMARK(BM_OctreeUpdateMoving)->Unit(benchmark::kMillisecond);

// Linking every light: the objects near each light.
void BM_OctreeObjectsNearLights(benchmark::State& state)
{
    Scene& scene = TheScene();
    RenderOctree tree;
    FileAll(tree, scene.objects);
    // `found` is cleared before every query, so it only holds one light's results. Reserving 256
    // slots up front keeps regrowth out of the timing.
    std::vector<RenderOctreeEntry*> found;
    found.reserve(256);
    int64_t hits = 0;
    for (auto _ : state) {
        for (auto& light : scene.lights) {
            found.clear();
            // The query passes only the light's radius. The scan in `BM_ScanObjectsNearLights`
            // also adds each object's radius, so the two hit counts can differ.
            hits += tree.QuerySphere(&found, light->object.m_position, light->object.m_radius, 0);
        }
    }
    state.counters["hits/pass"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations() * kLights);
    for (auto& item : scene.objects)
        tree.Remove(&item->entry);
}
BENCHMARK(BM_OctreeObjectsNearLights)->Unit(benchmark::kMillisecond);

void BM_ScanObjectsNearLights(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<const Item*> found;
    found.reserve(256);
    int64_t hits = 0;
    for (auto _ : state) {
        for (auto& light : scene.lights) {
            found.clear();
            // This scans all 10,000 objects for each of the 1,000 lights, which is 10 million
            // sphere tests per iteration.
            hits += ScanSphere(scene.objects, light->object.m_position, light->object.m_radius, &found);
        }
    }
    state.counters["hits/pass"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_ScanObjectsNearLights)->Unit(benchmark::kMillisecond);

// Linking every object: the lights near each object.
void BM_OctreeLightsNearObjects(benchmark::State& state)
{
    Scene& scene = TheScene();
    RenderOctree tree;
    // Only lights are filed here, so each query finds lights and never other objects.
    FileAll(tree, scene.lights);
    std::vector<RenderOctreeEntry*> found;
    found.reserve(256);
    int64_t hits = 0;
    for (auto _ : state) {
        for (auto& object : scene.objects) {
            found.clear();
            hits += tree.QuerySphere(&found, object->object.m_position, object->object.m_radius, 0);
        }
    }
    state.counters["hits/pass"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations() * kObjects);
    for (auto& item : scene.lights)
        tree.Remove(&item->entry);
}
BENCHMARK(BM_OctreeLightsNearObjects)->Unit(benchmark::kMillisecond);

void BM_ScanLightsNearObjects(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<const Item*> found;
    found.reserve(256);
    int64_t hits = 0;
    for (auto _ : state) {
        for (auto& object : scene.objects) {
            found.clear();
            // This scans all 1,000 lights for each of the 10,000 objects, again 10 million tests
            // per iteration. It is the counterpart to `BM_OctreeLightsNearObjects`.
            hits += ScanSphere(scene.lights, object->object.m_position, object->object.m_radius, &found);
        }
    }
    state.counters["hits/pass"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ScanLightsNearObjects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
