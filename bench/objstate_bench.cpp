// Network states of replicated objects: encode plus decode per second and
// the coded bytes per state, as the object engine does it (a 192-byte state
// buffer per send, the receiver's copy applying it). The sender's pose and
// motion are drawn at random per state, so the float codes are typical;
// "still" sends an object at rest at the origin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/wgafobject.h"

namespace {

constexpr int kStateBufferSize = 192;
constexpr int kPoses = 1024;

struct Pose {
    GVector position, velocity, angvelocity;
    Quaternion orientation;
};

std::vector<Pose> RandomPoses(bool still)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-20000.0f, 20000.0f), speed(-300.0f, 300.0f),
        spin(-2.0f, 2.0f), unit(-1.0f, 1.0f);
    std::vector<Pose> poses(kPoses);
    for (Pose& p : poses) {
        if (still) {
            p = Pose{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, QuatIdentity()};
            continue;
        }
        p.position = {place(rng), place(rng), place(rng)};
        p.velocity = {speed(rng), speed(rng), speed(rng)};
        p.angvelocity = {spin(rng), spin(rng), spin(rng)};
        Quaternion q{unit(rng), unit(rng), unit(rng), unit(rng)};
        const float n = std::sqrt(QuatDot(q, q));
        p.orientation = {q.x / n, q.y / n, q.z / n, q.w / n};
    }
    return poses;
}

void StateRoundTrip(benchmark::State& state, bool still)
{
    InstallHuffmanContextTables();
    ObjectEngine engine;
    engine.own_node = 1;
    engine.engine_time = 5000;
    TheObjectEngine = &engine;
    {
        WGAFObject sender, receiver;
        const std::vector<Pose> poses = RandomPoses(still);
        uint8_t bytes[kStateBufferSize];
        EncodeBuffer buffer;
        size_t i = 0;
        int64_t coded = 0;
        for (auto _ : state) {
            const Pose& p = poses[i++ % poses.size()];
            sender.position = p.position;
            sender.velocity = p.velocity;
            sender.orientation = p.orientation;
            sender.angvelocity = p.angvelocity;
            buffer.SetData(bytes, kStateBufferSize);
            buffer.BeginWrite();
            sender.EncodeState(&buffer);
            coded += buffer.EndWrite();
            buffer.BeginRead();
            receiver.DecodeState(&buffer);
            benchmark::DoNotOptimize(receiver.position);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["bytes_per_state"] =
            benchmark::Counter(static_cast<double>(coded) / static_cast<double>(state.iterations()));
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
