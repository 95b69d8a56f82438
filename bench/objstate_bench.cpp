// Network states of replicated objects: encode plus decode per second and
// the coded bytes per state, as the object engine does it (a 192-byte state
// buffer per send, the receiver's copy applying it). The sender's pose and
// motion are drawn at random per state, so the float codes are typical;
// "still" sends an object at rest at the origin.
#include <benchmark/benchmark.h>

#include "benchstate.h"

#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/wgafobject.h"

namespace {

void StateRoundTrip(benchmark::State& state, bool still)
{
    InstallHuffmanContextTables();
    ObjectEngine engine;
    engine.own_node = 1;
    engine.engine_time = 5000;
    TheObjectEngine = &engine;
    {
        WGAFObject sender, receiver;
        BenchStateRoundTrip(state, sender, receiver, still, [](WGAFObject&, size_t) {});
    }
    TheObjectEngine = nullptr;
}

void BM_StateEncodeDecode(benchmark::State& state)
{
    StateRoundTrip(state, false);
}

void BM_StateEncodeDecodeStill(benchmark::State& state)
{
    StateRoundTrip(state, true);
}

}  // namespace

BENCHMARK(BM_StateEncodeDecode);
BENCHMARK(BM_StateEncodeDecodeStill);
BENCHMARK_MAIN();
