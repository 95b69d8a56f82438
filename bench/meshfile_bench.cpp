// Mesh files and progressive meshes.
//
// The file: a generated GAF file of 64 objects of 2000 triangles each
// (about 5.6 MB), written to a temporary disk file and registered as an
// archive-layer memory entry. The plain side reads the disk file as a
// simple program would: fopen, the size by fseek/ftell, one block of that
// size, fread. Each pair of sides is timed in CPU time of this process
// (CLOCK_PROCESS_CPUTIME_ID), the side that runs first alternates between
// iterations, and both outputs are compared after the timed part.
//
// Both sides are treated alike: each replaces its previous result inside
// its timing (the engine releases its previous view, the plain side frees
// its previous block).
//
// GafView/source: rlViewFile (the memory entry lent, the disk file mapped)
// beside the plain read; both sides then read one byte of every 4 KiB page
// they got, so a mapped view pays its page faults inside its timing as the
// plain read pays its copy. The viewed bytes must equal the plain side's.
//
// GafLoad/source: LoadNQMeshes (view the file through the layer, parse,
// build every mesh, release the view) beside the plain read; the meshes built must equal the meshes
// parsed from the plain side's bytes (compared outside the timed part).
// ratio = plain time / engine time: the share of a plain read's speed the
// whole load keeps.
//
// source 0: the engine reads the archive-layer memory entry; source 1: the
// engine reads the same disk file as the plain side.
//
// GafDiskLoad/objects/triangles: LoadNQMeshes on the disk file beside the
// plain read followed by LoadNQMeshesFromMemory on its bytes, for files of
// one small object up to the large file; the meshes must be equal.
// ratio >= 1: loading from disk costs no more than reading plus parsing.
//
// PMeshCollapseSplit: the sample asteroid's progressive mesh, as read, moved
// from full detail to the coarsest level and back; steps_per_s counts single
// collapses and splits.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gafwriter/gafwrite.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafcursor.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supervisor.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The benchmark file on disk and in the archive layer, for one benchmark.
class BenchFile {
public:
    explicit BenchFile(int objects = 64, int triangles = 2000)
    {
        SetGameLog(&quiet_);
        bytes = gafwrite::WriteGaf(gafwrite::LargeGafFile(objects, triangles));
        rlAddMemoryFile(kEntry, bytes.data(), bytes.size());
        disk = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/meshfile_bench.dfs";
        FILE* out = fopen(disk.c_str(), "wb");
        if (out) {
            fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
        }
    }
    ~BenchFile()
    {
        rlRemoveMemoryFile(kEntry);
        remove(disk.c_str());
        SetGameLog(nullptr);
    }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;

    const char* EngineName(int source) const { return source == 0 ? kEntry : disk.c_str(); }

    static constexpr const char* kEntry = "bench/large.dfs";
    std::vector<uint8_t> bytes;
    std::string disk;

private:
    QuietLog quiet_;
};

// The bytes of a whole file, in one block that is not cleared first.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// The plain side: the whole disk file in one block of its size.
FileBytes PlainRead(const std::string& path)
{
    FileBytes out;
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return out;
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    if (size > 0) {
        out.data.reset(new uint8_t[size_t(size)]);
        out.size = fread(out.data.get(), 1, size_t(size), in);
    }
    fclose(in);
    return out;
}

// The meshes a load hands to its callback, kept until they are compared.
std::vector<std::pair<std::string, NQMesh*>> g_built;

void Keep(NQMesh* mesh, const char* name)
{
    g_built.emplace_back(name, mesh);
}

// One line per mesh: its name and, per binding, the vertex and index
// counts and a checksum of the positions and indices.
std::string Summary(const std::vector<std::pair<std::string, NQMesh*>>& meshes)
{
    std::string out;
    for (const auto& [name, mesh] : meshes) {
        out += name;
        for (const NQOPrimitive* b : mesh->m_opaque) {
            const NQTriangleArray& t = b->primitive->data.trianglearray;
            uint64_t sum = 0;
            for (int i = 0; t.vertex && i < 3 * b->primitive->count; ++i) {
                uint32_t u;
                memcpy(&u, &t.vertex[i], 4);
                sum = sum * 31 + u;
            }
            for (int i = 0; t.index && i < t.numindices; ++i)
                sum = sum * 31 + t.index[i];
            char line[64];
            snprintf(line, sizeof line, " %d/%d/%llu", b->primitive->count, t.numindices,
                     static_cast<unsigned long long>(sum));
            out += line;
        }
        out += "\n";
    }
    return out;
}

void ReleaseBuilt(std::vector<std::pair<std::string, NQMesh*>>& built)
{
    for (auto& entry : built)
        ReleaseMesh(entry.second);
    built.clear();
}

std::string TakeBuilt()
{
    std::string summary = Summary(g_built);
    ReleaseBuilt(g_built);
    return summary;
}

// One byte of every 4 KiB page summed: each page is brought in.
uint64_t TouchPages(const uint8_t* data, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 4096)
        sum += data[i];
    return sum;
}

// The engine side against the plain read, once per iteration each: both
// timed in CPU time, the one that runs first alternating. The plain block
// lives until the next plain read replaces it, as the engine's view lives
// until its next view. `same` compares the engine's output with the plain
// side's bytes after the timed part. Counters: the engine's and the plain
// read's MB/s and their ratio.
// `plainExtra` runs on the plain side's bytes inside its timing.
template <class Engine, class Same, class PlainExtra>
void AgainstPlainRead(benchmark::State& state, const BenchFile& file, Engine engine, Same same, PlainExtra plainExtra)
{
    double engineTime = 0, plainTime = 0;
    bool engineFirst = true;
    FileBytes plain;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool runEngine = (side == 0) == engineFirst;
            const double t0 = CpuSeconds();
            if (runEngine) {
                engine();
            } else {
                plain = PlainRead(file.disk);
                plainExtra(plain);
            }
            (runEngine ? engineTime : plainTime) += CpuSeconds() - t0;
        }
        engineFirst = !engineFirst;
        state.PauseTiming();
        const bool equal = same(plain);
        state.ResumeTiming();
        if (!equal) {
            state.SkipWithError("the engine's output differs from the plain side's");
            return;
        }
    }
    const double mb = double(file.bytes.size()) / 1e6 * double(state.iterations());
    state.counters["MB_per_s"] = mb / engineTime;
    state.counters["plain_MB_per_s"] = mb / plainTime;
    state.counters["ratio"] = plainTime / engineTime;
    state.counters["file_MB"] = double(file.bytes.size()) / 1e6;
}

template <class Engine, class Same>
void AgainstPlainRead(benchmark::State& state, const BenchFile& file, Engine engine, Same same)
{
    AgainstPlainRead(state, file, engine, same, [](const FileBytes&) {});
}

void GafView(benchmark::State& state)
{
    BenchFile file;
    const char* name = file.EngineName(int(state.range(0)));
    RaylibView view;
    uint64_t viewSum = 0, plainSum = 0;
    AgainstPlainRead(
        state, file,
        [&] {
            rlViewFile(name, &view);
            viewSum = TouchPages(view.data, view.size);
            benchmark::DoNotOptimize(viewSum);
        },
        [&](const FileBytes& plain) {
            return view.size == plain.size && plain.size == file.bytes.size() &&
                   memcmp(view.data, plain.data.get(), plain.size) == 0 && viewSum == plainSum;
        },
        [&](const FileBytes& plain) {
            plainSum = TouchPages(plain.data.get(), plain.size);
            benchmark::DoNotOptimize(plainSum);
        });
}
BENCHMARK(GafView)->ArgName("source")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The meshes a load built equal the meshes parsed from the plain bytes.
bool SameMeshes(NQSupervisor* sv, const FileBytes& plain)
{
    std::string loaded = TakeBuilt();
    LoadNQMeshesFromMemory(nullptr, "plain", plain.data.get(), plain.size, sv, Keep);
    return !loaded.empty() && loaded == TakeBuilt();
}

void GafLoad(benchmark::State& state)
{
    BenchFile file;
    NQSupervisor sv;
    const char* name = file.EngineName(int(state.range(0)));
    AgainstPlainRead(
        state, file, [&] { LoadNQMeshes(nullptr, name, &sv, Keep); },
        [&](const FileBytes& plain) { return SameMeshes(&sv, plain); });
}
BENCHMARK(GafLoad)->ArgName("source")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Parsing alone: the file's bytes already in memory.
void GafParse(benchmark::State& state)
{
    BenchFile file;
    NQSupervisor sv;
    AgainstPlainRead(
        state, file,
        [&] { LoadNQMeshesFromMemory(nullptr, "memory", file.bytes.data(), file.bytes.size(), &sv, Keep); },
        [&](const FileBytes& plain) { return SameMeshes(&sv, plain); });
}
BENCHMARK(GafParse)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A disk file loaded through the layer against reading it plainly and
// parsing the bytes from memory, for files from one small object to the
// large one: ratio >= 1 when the layer's way costs no more than the plain
// one. Each side releases the meshes of its previous load inside its
// timing; the meshes of both must be equal.
std::vector<std::pair<std::string, NQMesh*>> g_plainBuilt;

void KeepPlain(NQMesh* mesh, const char* name)
{
    g_plainBuilt.emplace_back(name, mesh);
}

void GafDiskLoad(benchmark::State& state)
{
    BenchFile file(int(state.range(0)), int(state.range(1)));
    NQSupervisor sv;
    AgainstPlainRead(
        state, file,
        [&] {
            ReleaseBuilt(g_built);
            LoadNQMeshes(nullptr, file.disk.c_str(), &sv, Keep);
        },
        [&](const FileBytes&) { return !g_built.empty() && Summary(g_built) == Summary(g_plainBuilt); },
        [&](const FileBytes& plain) {
            ReleaseBuilt(g_plainBuilt);
            LoadNQMeshesFromMemory(nullptr, "plain", plain.data.get(), plain.size, &sv, KeepPlain);
        });
    ReleaseBuilt(g_built);
    ReleaseBuilt(g_plainBuilt);
}
BENCHMARK(GafDiskLoad)
    ->ArgNames({"objects", "triangles"})
    ->Args({1, 12})
    ->Args({1, 200})
    ->Args({4, 2000})
    ->Args({64, 2000})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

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
