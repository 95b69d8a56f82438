// Shared by the network-state benchmarks: random poses and the round trip
// of one object's state through a 192-byte buffer into a receiving copy,
// with the coded bytes per state as a counter.
#ifndef BENCH_BENCHSTATE_H
#define BENCH_BENCHSTATE_H

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/utils/gvector.h"

struct BenchPose {
    GVector position, velocity, angvelocity;
    Quaternion orientation;
};

// 1024 poses drawn with a fixed seed; all at rest at the origin when `still`.
inline std::vector<BenchPose> BenchRandomPoses(bool still)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-20000.0f, 20000.0f), speed(-300.0f, 300.0f),
        spin(-2.0f, 2.0f), unit(-1.0f, 1.0f);
    std::vector<BenchPose> poses(1024);
    for (BenchPose& p : poses) {
        if (still) {
            p = BenchPose{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, QuatIdentity()};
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

// Each iteration gives the sender the next pose, calls vary(sender, i) for
// the class's own fields, encodes the state and decodes it into receiver.
template <class Object, class Vary>
void BenchStateRoundTrip(benchmark::State& state, Object& sender, Object& receiver, bool still, Vary vary)
{
    constexpr int kStateBufferSize = 192;
    const std::vector<BenchPose> poses = BenchRandomPoses(still);
    uint8_t bytes[kStateBufferSize];
    EncodeBuffer buffer;
    size_t i = 0;
    int64_t coded = 0;
    for (auto _ : state) {
        const BenchPose& p = poses[i++ % poses.size()];
        sender.position = p.position;
        sender.velocity = p.velocity;
        sender.orientation = p.orientation;
        sender.angvelocity = p.angvelocity;
        vary(sender, i);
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

#endif
