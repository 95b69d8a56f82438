// Building the backdrop's star fields and atmosphere colours on the headless
// render driver, each beside a plain loop that does the same work:
//
//   BM_StarFieldBuild/9000|16384   a random star field seeded like a
//                                  backdrop: the star field's Build (quads,
//                                  mesh, driver buffers) and its release,
//                                  beside a plain loop that draws the same
//                                  stars and writes the same quads into
//                                  arrays.
//   BM_AtmosphereColours           ComputeColours of a 32 x 20 planet with
//                                  its limb band (the table, 693 sphere and
//                                  2000 band vertices, the buffers), beside
//                                  the straight reference of the same
//                                  colours in float.
//
// Both sides run in every iteration, timed apart by the process CPU clock,
// the first side alternating from one iteration to the next; their outputs
// are compared before and after timing. Counters: "sky_us" and "plain_us"
// are CPU microseconds per build of the system and of the plain loop;
// "ratio" is sky_us / plain_us.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "benchfx.h"

#include "nq/fx/atmospherereference.h"
#include "nq/fx/fxatmosphere.h"
#include "nq/fx/fxstarfield.h"
#include "nq/utils/mtrand.h"

namespace {

constexpr uint32_t kBackdropId = 0x3041;
constexpr float kRadius = 15000.0f;

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs both sides once an iteration, the first side alternating, and sets
// the counters; check compares the outputs after timing.
template <class Sky, class Plain, class Check>
void RunAlternating(benchmark::State& state, Sky sky, Plain plain, Check check)
{
    double seconds[2] = {0.0, 0.0};  // sky, plain
    int round = 0;
    for (auto _ : state) {
        const bool skyFirst = (round++ & 1) == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isSky = (side == 0) == skyFirst;
            const double start = ProcessSeconds();
            if (isSky)
                sky();
            else
                plain();
            seconds[isSky ? 0 : 1] += ProcessSeconds() - start;
        }
    }
    if (!check())
        state.SkipWithError("the system and the plain loop differ after timing");
    const double builds = double(state.iterations());
    state.counters["sky_us"] = seconds[0] / builds * 1e6;
    state.counters["plain_us"] = seconds[1] / builds * 1e6;
    state.counters["ratio"] = seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0;
}

// The quads of a seeded random sky as plain arrays.
void PlainStars(int count, std::vector<float>* positions)
{
    positions->assign(size_t(12) * size_t(count), 0.0f);
    SeedRandom(kBackdropId);
    const float scale = 3.0f * 255.0f * (kRadius / 15000.0f) * 0.5f;
    for (int s = 0; s < count; ++s) {
        float size = 1.0f / (0.25f * std::pow(9000.0f * RandomFloat01() + 10.0f, 0.45f));
        if (size <= 0.2f)
            size = 0.2f;
        GVector p;
        RandomGVectorMT(&p, kRadius, -1.0f, 1.0f);
        const float h = size * scale;
        const GVector n = NormalizeOrZero(p);
        const GVector axis = n.y > 0.9f ? GVector{1, 0, 0} : GVector{0, 1, 0};
        const GVector u = NormalizeOrZero(Cross(axis, n));
        const GVector v = NormalizeOrZero(Cross(n, u));
        const GVector corners[4] = {p - u * h - v * h, p - u * h + v * h, p + u * h + v * h, p + u * h - v * h};
        memcpy(positions->data() + 12 * size_t(s), corners, sizeof corners);
    }
}

bool SameStars(const StarField& field, const std::vector<float>& plain)
{
    for (size_t i = 0; i < plain.size(); ++i)
        if (std::fabs(field.positions[i] - plain[i]) > 0.01f)
            return false;
    return true;
}

void BM_StarFieldBuild(benchmark::State& state)
{
    BenchEffectsScene scene("fxsky_bench", "");
    const int count = int(state.range(0));
    // Posting builds the field, leaving the list releases it again.
    StarField field(nullptr, count, kBackdropId, kRadius);
    std::vector<float> plain;
    field.AddPost(NQPOST_BACKGROUND);
    PlainStars(count, &plain);
    if (!SameStars(field, plain)) {
        state.SkipWithError("the star field and the plain loop differ");
        field.RemovePost(NQPOST_BACKGROUND);
        return;
    }
    RunAlternating(
        state,
        [&field] {
            field.RemovePost(NQPOST_BACKGROUND);
            field.AddPost(NQPOST_BACKGROUND);
        },
        [&plain, count] { PlainStars(count, &plain); }, [&field, &plain] { return SameStars(field, plain); });
    field.RemovePost(NQPOST_BACKGROUND);
}
BENCHMARK(BM_StarFieldBuild)->Arg(9000)->Arg(16384)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

struct AtmosphereScene {
    const GVector planet{0, 0, -20000};
    const GVector sun{60000, 30000, 20000};
    PlanetAtmosphere atmosphere;
    std::vector<float> plain;

    AtmosphereScene() : atmosphere(kColour, 20, 32, 1000, 1100)
    {
        atmosphere.SetPosition(planet);
        atmosphere.SetOrientation(Quaternion{0, 0, 0, 1});
        atmosphere.SetLights(sun, GVector{1, 1, 1}, GVector{0, 0, 0}, GVector{0, 0, 0});
    }
    static constexpr float kColour[3] = {0.2f, 0.4f, 1.0f};

    // Every vertex of both shells by the reference, table included.
    void Plain() { plain = ReferenceShellColours<float>(atmosphere, planet, sun); }
    bool Same() const
    {
        size_t at = 0;
        for (const NQPrimitive* shell : {&atmosphere.inner, &atmosphere.outer})
            for (int i = 0; i < shell->count; ++i)
                for (int k = 0; k < 3; ++k, ++at)
                    if (std::fabs(shell->data.trianglearray.colour[4 * i + k] - plain[at]) > 1e-4f + 1e-4f * plain[at])
                        return false;
        return at == plain.size();
    }
};

void BM_AtmosphereColours(benchmark::State& state)
{
    BenchEffectsScene scene("fxsky_bench", "");
    AtmosphereScene a;
    a.Plain();
    if (!a.Same()) {
        state.SkipWithError("the atmosphere and the reference differ");
        return;
    }
    RunAlternating(
        state, [&a] { a.atmosphere.ComputeColours(); }, [&a] { a.Plain(); }, [&a] { return a.Same(); });
    state.counters["vertices"] = double(a.atmosphere.inner.count + a.atmosphere.outer.count);
}
BENCHMARK(BM_AtmosphereColours)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
