// Demo playback: traffic records read and handed to the event sink per
// second by StepDemo. The demo is a memory entry of 20000 object updates of
// 24-byte states, 50 per game-clock millisecond; one iteration starts it
// and plays it in steps of 10 ms to its end. The sink only counts, so the
// figure is the reader's own. Measured: records_per_second (items/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/raylib.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/demo.h"

namespace {

constexpr uint32_t kRecords = 20000;
constexpr uint32_t kPerMillisecond = 50;

class CountingSink : public EventIF {
public:
    void ObjectUpdate(uint32_t, uint32_t, EncodeBuffer*) override { ++updates; }
    uint64_t updates = 0;
};

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string MakeDemo()
{
    std::string demo;
    Put32(demo, 0);
    Put32(demo, 1);
    demo += std::string(2, '\0');
    Put32(demo, 0);
    Put32(demo, 0);
    for (uint32_t i = 0; i < kRecords; ++i) {
        Put32(demo, 1);
        Put32(demo, i / kPerMillisecond);
        Put32(demo, 3);
        Put32(demo, 1);
        Put32(demo, i % 64);
        Put32(demo, 24 * 8);
        demo += std::string(24, static_cast<char>(i));
    }
    return demo;
}

void BM_StepDemo(benchmark::State& state)
{
    InstallHuffmanContextTables();
    const std::string demo = MakeDemo();
    rlAddMemoryFile("bench.rec", demo.data(), demo.size());
    CountingSink sink;
    SetDemoEventSink(&sink);
    for (auto _ : state) {
        if (!StartDemo("bench.rec", 0, true, 0, 0)) {
            state.SkipWithError("the demo did not start");
            break;
        }
        uint32_t now = 0;
        while (IsDemoPlaying()) {
            now += 10;
            StepDemoFrame(now);
        }
    }
    if (sink.updates != uint64_t(kRecords) * state.iterations())
        state.SkipWithError("records were lost");
    state.SetItemsProcessed(static_cast<int64_t>(sink.updates));
    SetDemoEventSink(nullptr);
    rlRemoveMemoryFile("bench.rec");
}

BENCHMARK(BM_StepDemo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
