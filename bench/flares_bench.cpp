// Flares queued and drawn per second by the lens-flare renderer on the
// headless render driver: each iteration queues `flares` flares spread over
// `materials` materials (as one pass of a busy scene does), draws the
// batches and empties the queue. Queued: AddFlare and the emptying only
// (full batches still draw while queueing). Drawn: the same plus Render.
// The items column is flares per second of the benchmark thread's CPU.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "benchsandbox.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/allflares.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

const float kColour[4] = {1, 0.8f, 0.6f, 1};

class FlareScene {
public:
    explicit FlareScene(int materialCount)
    {
        NQGLHeadless_Reset();
        sv = std::make_unique<NQSupervisor>();
        gl = AttachHeadlessDriver(sv.get());
        for (int i = 0; i < materialCount; ++i)
            materials.push_back(sv->GetMaterial(("flare" + std::to_string(i)).c_str()));
    }
    ~FlareScene()
    {
        flares.reset();
        for (NQMaterial* material : materials)
            sv->ReleaseMaterial(material);
        sv.reset();
        NQGLHeadless_Reset();
    }
    FlareScene(const FlareScene&) = delete;
    FlareScene& operator=(const FlareScene&) = delete;

    void Queue(int count)
    {
        const size_t n = materials.size();
        for (int i = 0; i < count; ++i)
            flares->AddFlare(gl, 1, materials[size_t(i) % n], GVector{float(i % 97), float(i % 13), 50}, kColour,
                             2.0f, 0);
    }

    BenchSandbox sandbox{"nqflaresbench"};
    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;
    std::unique_ptr<AllFlares> flares = std::make_unique<AllFlares>();
    std::vector<NQMaterial*> materials;
};

void Run(benchmark::State& state, bool draw)
{
    FlareScene scene(int(state.range(1)));
    const int count = int(state.range(0));
    for (auto _ : state) {
        scene.Queue(count);
        if (draw)
            scene.flares->Render(scene.gl, 1);
        scene.flares->Animate(0);
        state.PauseTiming();
        NQGLHeadless_ClearTrace();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_FlaresQueued(benchmark::State& state)
{
    Run(state, false);
}

void BM_FlaresDrawn(benchmark::State& state)
{
    Run(state, true);
}

BENCHMARK(BM_FlaresQueued)->Args({1000, 4})->Args({10000, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlaresDrawn)->Args({1000, 4})->Args({10000, 16})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
