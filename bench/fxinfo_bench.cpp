// Load throughput of the effects database: FXInfo::Load of a generated
// definition file of about 4 MiB (materials, derived materials, effects with
// unnamed and named components, lists, backgrounds and comments) from a
// memory entry of the archive layer, reported as bytes per second of file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "nq/fx/fxinfo.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"

namespace {

// The generator's target size in bytes; DefinitionFile stops at the first pass that reaches it, so
// the text ends slightly past 4 MiB.
constexpr size_t kSize = 4 << 20;

// Drops every line it is given, so whatever the load logs leaves no output.
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

void AddMaterial(std::string* out, std::mt19937& rng, int n)
{
    char buf[512];
    // Writes one material and a derived "_dim" material that names the first as its parent.
    snprintf(buf, sizeof buf,
             "FXMat \"mat%d\" {\n  Texture = \"images/fx/spark%u.png\";\n  RGBInitial = \"1 %.2f 0.25\";\n"
             "  RGBFinal = \"0 0 0\";\n  Blend = \"oneone\";\n  FinalTime = \"%u.5\";\n}\n"
             "FXMat \"mat%d_dim\" : \"mat%d\" { RGBInitial = \"0.5 0.5 0.5\"; }\n",
             n, unsigned(rng() % 64), double(rng() % 100) / 100.0, unsigned(rng() % 4), n, n);
    *out += buf;
}

void AddEffect(std::string* out, std::mt19937& rng, int n)
{
    char buf[768];
    snprintf(buf, sizeof buf,
             "# effect %d\nExplosion \"boom%d\" {\n"
             "  FXEmitterExplosion { ParticleGroup = \"sparks%d\"; Rate = \"%u\"; Life = \"1.5\"; }\n"
             "  FXPGroupSprite \"sparks%d\" { Material = \"mat%d\"; Size = \"0.5 1 2\"; }\n"
             "  FXMat { QualityShutoff = \"1\"; }\n}\n"
             "InfoList \"list%d\" { - \"a b c\"; - \"images/x%u.png\"; }\n",
             n, n, n, unsigned(rng() % 500), n, n, n, unsigned(rng() % 10));
    *out += buf;
}

std::string DefinitionFile()
{
    std::mt19937 rng(11);
    std::string text;
    // Each pass appends a material pair and an effect with its list; a background is added on
    // passes 0, 100, 200 and so on.
    for (int n = 0; text.size() < kSize; ++n) {
        AddMaterial(&text, rng, n);
        AddEffect(&text, rng, n);
        if (n % 100 == 0)
            text += "Background \"bg\" { Sky = \"blue\"; - Fog { Density = \"0.5\"; } }\n";
    }
    return text;
}

void BM_FXInfoLoad(benchmark::State& state)
{
    // Static, because it stays set as the game log after this function returns.
    static QuietLog log;
    SetGameLog(&log);
    const std::string text = DefinitionFile();
    rlAddMemoryFile("dat/effects.dat", text.data(), text.size());
    FXInfo::ResetParseError();
    for (auto _ : state) {
        // A fresh database each iteration, so every load starts empty and its teardown is timed
        // too.
        FXInfo db;
        // Success needs both the return value and the loaded flag to be 1; after SkipWithError the
        // loop ends at its next check.
        if (db.Load(nullptr) != 1 || db.loaded != 1)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(db.objects.size());
    }
    // For example, 10 iterations of a 4 MiB file count as 40 MiB processed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    rlRemoveMemoryFile("dat/effects.dat");
}

} // namespace

BENCHMARK(BM_FXInfoLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
