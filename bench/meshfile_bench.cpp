// Mesh files and progressive meshes.
//
// GafLoad: a generated GAF file of 64 objects of 2000 triangles each (about
// 5 MB) registered as an archive-layer memory entry, loaded by LoadNQMeshes
// (open, read through the layer, parse, build the meshes) beside reading the
// same bytes with fopen + fread from a temporary file; meshes_per_s and
// MB_per_s are the engine's, fread_MB_per_s the plain read's.
//
// PMeshCollapseSplit: the sample asteroid's progressive mesh, as read, moved
// from full detail to the coarsest level and back; steps_per_s counts single
// collapses and splits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gafwriter/gafwrite.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supervisor.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

void ReleaseAll(NQMesh* mesh, const char*)
{
    ReleaseMesh(mesh);
}

void GafLoad(benchmark::State& state)
{
    QuietLog quiet;
    SetGameLog(&quiet);
    NQSupervisor sv;
    const int objects = 64;
    std::vector<uint8_t> bytes = gafwrite::WriteGaf(gafwrite::LargeGafFile(objects, 2000));
    rlAddMemoryFile("bench/large.dfs", bytes.data(), bytes.size());
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/meshfile_bench.dfs";
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    std::vector<uint8_t> buffer(bytes.size());
    double engine = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        LoadNQMeshes(nullptr, "bench/large.dfs", &sv, ReleaseAll);
        auto t1 = Clock::now();
        FILE* in = fopen(path.c_str(), "rb");
        size_t got = fread(buffer.data(), 1, buffer.size(), in);
        fclose(in);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(got);
        engine += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    const double mb = double(bytes.size()) / 1e6 * double(state.iterations());
    state.counters["meshes_per_s"] = double(objects) * double(state.iterations()) / engine;
    state.counters["MB_per_s"] = mb / engine;
    state.counters["fread_MB_per_s"] = mb / plain;
    rlRemoveMemoryFile("bench/large.dfs");
    remove(path.c_str());
    SetGameLog(nullptr);
}
BENCHMARK(GafLoad)->Unit(benchmark::kMillisecond);

void PMeshCollapseSplit(benchmark::State& state)
{
    QuietLog quiet;
    SetGameLog(&quiet);
    NQSupervisor sv;
    NQPMesh* pm = nullptr;
    for (const gafwrite::SampleFile& f : gafwrite::SampleMeshes())
        if (f.path == "gaf/asteroid.dfs")
            pm = ReadGAFProgressiveMesh("asteroid", f.bytes.data(), f.bytes.size(), &sv);
    if (!pm) {
        state.SkipWithError("no progressive sample");
        return;
    }
    const int levels = pm->LevelCount();
    for (auto _ : state) {
        pm->SetLevel(levels);
        pm->SetLevel(0);
    }
    state.counters["steps_per_s"] =
        benchmark::Counter(double(2 * levels) * double(state.iterations()), benchmark::Counter::kIsRate);
    ReleaseMesh(pm);
    SetGameLog(nullptr);
}
BENCHMARK(PMeshCollapseSplit);

} // namespace

BENCHMARK_MAIN();
