// Ships: state encode plus decode per second with the coded bytes per state
// (a small ship, whose motion is quantised, and a large one sent at full
// precision), and one object-engine step of 1k local ships in nanoseconds
// per ship. The ships are built straight from a definition table (two power
// cell ports, a shield) and cloned, as the class registry would.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchstate.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/stdship.h"

namespace {

void FillShipDefinition(ParameterTable& table)
{
    table.SetParameter("HitPoints", "3000");
    table.SetParameter("ShieldMaxStrength", "400");
    table.SetParameter("ShieldRegenRate", "20");
    table.SetParameter("NumPowerCellPorts", "2");
}

struct Engine {
    Engine()
    {
        InstallHuffmanContextTables();
        engine.own_node = 1;
        engine.engine_time = 5000;
        TheObjectEngine = &engine;
    }
    ~Engine()
    {
        engine.Clear();
        engine.DiscardUpdateQueue();
        TheObjectEngine = nullptr;
    }
    ObjectEngine engine;
};

void StateRoundTrip(benchmark::State& state, float radius)
{
    Engine env;
    ParameterTable table;
    FillShipDefinition(table);
    StdShip prototype(table);
    StdShip sender(prototype), receiver(prototype);
    sender.shape.radius = receiver.shape.radius = radius;
    sender.m_shieldstrength = 250;
    sender.m_color = 9;
    BenchStateRoundTrip(state, sender, receiver, false, [](StdShip& ship, size_t i) {
        ship.m_health.hitPoints = static_cast<uint32_t>(i % 3001);
    });
}

void BM_ShipStateSmall(benchmark::State& state)
{
    StateRoundTrip(state, 20.0f);
}

void BM_ShipStateLarge(benchmark::State& state)
{
    StateRoundTrip(state, 150.0f);
}

// Local ships spread out and coasting, stepped by the engine.
void BM_ShipStep(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Engine env;
    ParameterTable table;
    FillShipDefinition(table);
    StdShip prototype(table);
    std::vector<StdShip*> ships;
    for (int k = 0; k < count; ++k) {
        StdShip* ship = new StdShip(prototype);
        ship->AddRef();
        ship->key = MakeObjectKey(static_cast<uint16_t>(k + 1), 1);
        ship->position = {static_cast<float>(k % 32) * 100.0f, static_cast<float>(k / 32) * 100.0f, 0.0f};
        ship->velocity = {1.0f, 0.0f, 0.0f};
        ship->m_shieldstrength = 100;
        ship->AddToWorld(0);
        ships.push_back(ship);
    }
    for (auto _ : state) {
        env.engine.engine_time += env.engine.step_ms;
        env.engine.Update();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_ship"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (StdShip* ship : ships) {
        ship->RemoveFromWorld();
        ship->Release();
    }
}

}  // namespace

BENCHMARK(BM_ShipStateSmall);
BENCHMARK(BM_ShipStateLarge);
BENCHMARK(BM_ShipStep)->Arg(1000);
BENCHMARK_MAIN();
