// Shared by the game-object benchmarks: an object engine with its manager
// on the dynamic class definitions, objects made from definitions and
// released at the end, and the steady-step measurement.
#ifndef BENCH_BENCHWORLD_H
#define BENCH_BENCHWORLD_H

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "benchalloc.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"

// The engine and manager installed as the process-wide ones, own node 1;
// `registerClasses` runs once the Huffman tables are in.
class BenchObjectWorld {
public:
    explicit BenchObjectWorld(bool (*registerClasses)())
    {
        InstallHuffmanContextTables();
        registerClasses();
        engine.own_node = 1;
        TheObjectEngine = &engine;
        manager.SetClassDefs(&GetDynamicClassMGR());
        gObjectManager = &manager;
    }
    ~BenchObjectWorld()
    {
        engine.Clear();
        for (Object* object : objects)
            object->Release();
        objects.clear();
        gObjectManager = nullptr;
        TheObjectEngine = nullptr;
        ParameterTableLoader::DestroyAll();
    }
    BenchObjectWorld(const BenchObjectWorld&) = delete;
    BenchObjectWorld& operator=(const BenchObjectWorld&) = delete;

    // Defines `name` of the class with the given parameters; its type id.
    uint32_t DefineWith(const char* name, const char* className, const char* category,
                        std::initializer_list<std::pair<const char*, const char*>> parameters)
    {
        ParameterTable table;
        for (const auto& [key, value] : parameters)
            table.SetParameter(key, value);
        ParameterTableLoader::Dispatch("object", DefinitionInfo{name, className, category}, table);
        return manager.GetTypeID(name);
    }
    // A new object of `type` with a fresh id at `at`, kept until the world
    // ends; null when it cannot be made.
    Object* Make(uint32_t type, GVector at, GVector velocity = {0, 0, 0})
    {
        ObjectKey key = 0;
        engine.AssignID(key, nullptr);
        _object request{{at, velocity, QuatIdentity(), {0, 0, 0}}, 0, key, type};
        Object* object = manager.CreateObject(&request);
        if (object)
            objects.push_back(object);
        return object;
    }
    void Step()
    {
        engine.engine_time += engine.step_ms;
        engine.Update();
    }

    ObjectEngine engine;
    ObjectManager manager;
    std::vector<Object*> objects;
};

// Four settling steps, then the timed steps of `count` objects, with heap
// allocations per step and the time per object as `perObject`.
inline void BenchSteadySteps(benchmark::State& state, BenchObjectWorld& world, int count, const char* perObject)
{
    for (int i = 0; i < 4; ++i)
        world.Step();
    const long before = BenchAllocations();
    for (auto _ : state)
        world.Step();
    const long allocations = BenchAllocations() - before;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters[perObject] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#endif
