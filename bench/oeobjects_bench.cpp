// One object-engine step of standard objects and of weapons, at 1k and 10k
// objects: nanoseconds per object step, and heap allocations per steady
// engine step (counted by a replaced operator new; a steady step should make
// none). The objects are local, announced, made through the definition
// loader and the class registry, each with a collision tree, a scene object
// and a mass, spread out and coasting (no contacts, no updates to send).
// Weapons never time out here ("TimeOut" 0), so the count stays fixed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "benchalloc.h"

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "quorvath2/oe/obbwrite.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/stdweapon.h"


namespace {

// A one-triangle collision tree "gaf/benchtri.obb" and a mesh of that name.
void AddBenchMesh()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    OBBFileData data;
    data.verts = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data.faces = {0, 1, 2};
    data.nodes = {OBBFileNode{{0, 0.5f, 0}, {{1, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.01f}}, OBB_LEAF_INDEX, 0}};
    data.radius = 1.0f;
    std::vector<uint8_t> bytes = EncodeOBB(data);
    rlAddMemoryFile("gaf/benchtri.obb", bytes.data(), bytes.size());
    NQMesh* mesh = new NQMesh();
    mesh->m_radius = 1.0f;
    AddNamedMesh(mesh, "benchtri");
}

uint32_t Define(ObjectManager& manager, const char* name, const char* className, const char* category)
{
    ParameterTable table;
    table.SetParameter("MeshName", "benchtri");
    table.SetParameter("MeshFile", "benchtri.gaf");
    table.SetParameter("Mass", "2");
    table.SetParameter("TimeOut", "0");
    ParameterTableLoader::Dispatch("object", DefinitionInfo{name, className, category}, table);
    return manager.GetTypeID(name);
}

// state.range(0): object count; state.range(1): 0 standard objects, 1 weapons.
void BM_ObjectStep(benchmark::State& state)
{
    InstallHuffmanContextTables();
    AddBenchMesh();
    const int count = static_cast<int>(state.range(0));
    ObjectEngine* engine = new ObjectEngine();
    engine->own_node = 1;
    TheObjectEngine = engine;
    ObjectManager* manager = new ObjectManager();
    manager->SetClassDefs(&GetDynamicClassMGR());
    gObjectManager = manager;
    uint32_t type = state.range(1) ? Define(*manager, "benchweapon", "StdMissileClass", "Weapon")
                                   : Define(*manager, "benchobject", "StdObjectClass", "Generic");
    std::vector<Object*> objects;
    for (int i = 0; i < count; ++i) {
        ObjectKey key = 0;
        engine->AssignID(key, nullptr);
        GVector at = {static_cast<float>(i % 100) * 50.0f, static_cast<float>(i / 100) * 50.0f, 0.0f};
        _object request{{at, {0.0f, 0.0f, 1.0f}, QuatIdentity(), {0.0f, 0.0f, 0.0f}}, 0, key, type};
        Object* object = manager->CreateObject(&request);
        object->AddToWorld(1);
        objects.push_back(object);
    }
    for (int i = 0; i < 4; ++i) {  // settle octree cells and containers
        engine->engine_time += engine->step_ms;
        engine->Update();
    }
    long before = BenchAllocations();
    for (auto _ : state) {
        engine->engine_time += engine->step_ms;
        engine->Update();
    }
    long allocations = BenchAllocations() - before;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["ns/object"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine->Clear();
    for (Object* object : objects)
        object->Release();
    delete manager;
    ParameterTableLoader::DestroyAll();
    gObjectManager = nullptr;
    TheObjectEngine = nullptr;
    delete engine;
}

BENCHMARK(BM_ObjectStep)
    ->ArgNames({"objects", "weapon"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
