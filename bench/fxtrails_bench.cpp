// Trail lines stepped per frame behind moving ships, on the headless render
// driver, beside a plain loop that does the same work on the same arrays:
//
//   BM_TrailUpdate/100|1000   one trail emitter per ship (10 points a second,
//                             2 s of life: 21 points), frames of 100 ms: each
//                             ship moves, its emitter sets the head and adds
//                             a point, then the scene lists age every line.
//                             Both sides run each frame, timed apart by the
//                             process CPU clock, the first side alternating
//                             from frame to frame; their points and ages are
//                             compared before timing starts.
//   BM_TrailDraw/100|1000     the same lines drawn in the blended pass.
//
// Counters: "trail_us" and "plain_us" are CPU microseconds per frame of the
// system's lines and of the plain loop; "ratio" is trail_us / plain_us.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "benchfx.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxhooks.h"
#include "nq/fx/fxtrail.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr float kFrame = 0.1f;
constexpr int kWarmFrames = 40;  // longer than a point lives: every line full

const char kDefinitions[] = R"(
FXMat "bench_trail"
{
	RGBInitial = "0.6 0.8 1";
	AlphaFinal = "0";
	Blend = "oneone";
	ZWriteEnable = "false";
	FinalTime = "2";
}
FXEmitterTrail "bench_trail_emitter"
{
	Material = "bench_trail";
	PPS = "10";
	FinalTime = "2";
	PeakTime = "0.2";
	SizeInitial = "0.2";
	SizePeak = "0.5";
	SizeFinal = "0.1";
}
)";

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

GVector ShipAt(int ship, int frame)
{
    return {float(ship % 32) * 6.0f - 96.0f, std::sin(float(frame) * 0.1f + float(ship)) * 5.0f + float(ship / 32),
            -200.0f + float(frame % 50) * 2.0f};
}

// The effects scene with the camera at the origin looking down -z, the
// trail hooks, and one trail emitter per ship.
class Trails : public BenchEffectsScene {
public:
    explicit Trails(int ships) : BenchEffectsScene("nqtrailbench", kDefinitions)
    {
        GVector eye = {0, 0, 0}, dir = {0, 0, -1}, up = {0, 1, 0};
        sv->SetCamera(2, &eye, &dir, &up);
        InstallFXHooks();
        for (int i = 0; i < ships; ++i) {
            emitters.emplace_back(manager->GetEmitter(info.FindObject("bench_trail_emitter")));
            emitters.back()->SetScale(1.0f);
        }
    }
    ~Trails()
    {
        emitters.clear();
        NQTrailLine::DeleteAll();
        UninstallFXHooks();
    }

    void Step(int frame)
    {
        for (size_t i = 0; i < emitters.size(); ++i) {
            emitters[i]->m_position = ShipAt(int(i), frame);
            emitters[i]->Update(kFrame);
        }
        clock.Advance(100);
        sv->AnimateObjects(kFrame);
    }
    void Draw()
    {
        sv->RenderTransparentPass(0, gl);
        if (++draws_ % 64 == 0)
            NQGLHeadless_ClearTrace();
    }
    NQTrailLine* Line(size_t ship) const
    {
        return static_cast<FXTrailEmitter*>(emitters[ship].get())->m_line;
    }

    std::vector<std::unique_ptr<FXEmitter>> emitters;

private:
    int draws_ = 0;
};

// The same trails as plain arrays: the emitter's interval count, head and
// new point, then the ageing with the tail cut.
struct PlainTrails {
    struct Trail {
        std::vector<GVector> points;
        std::vector<float> ages;
        unsigned count = 1;
        float accumulator = 0.0f;
    };
    PlainTrails(int ships, unsigned capacity, float interval, float maxAge)
        : trails(size_t(ships)), interval(interval), maxAge(maxAge)
    {
        for (Trail& t : trails) {
            t.points.assign(capacity, GVector{0, 0, 0});
            t.ages.assign(capacity, 0.0f);
        }
    }
    void Step(int frame)
    {
        for (size_t i = 0; i < trails.size(); ++i)
            Emit(trails[i], ShipAt(int(i), frame));
        for (Trail& t : trails)
            Age(t);
    }
    void Emit(Trail& t, const GVector& p)
    {
        t.points[0] = p;
        t.ages[0] = 0.0f;
        t.accumulator -= kFrame;
        if (t.accumulator >= 0.0f)
            return;
        t.accumulator += std::ceil(-t.accumulator / interval) * interval;
        if (t.accumulator < 0.0f)
            t.accumulator += interval;
        if (t.count < t.points.size())
            ++t.count;
        memmove(t.points.data() + 1, t.points.data(), (t.count - 1) * sizeof(GVector));
        memmove(t.ages.data() + 1, t.ages.data(), (t.count - 1) * sizeof(float));
        t.points[0] = p;
        t.ages[0] = 0.0f;
    }
    void Age(Trail& t)
    {
        for (unsigned i = 0; i < t.count; ++i) {
            t.ages[i] += kFrame;
            if (!(t.ages[i] < maxAge)) {
                t.count = i;
                return;
            }
        }
    }
    std::vector<Trail> trails;
    float interval, maxAge;
};

bool Same(const Trails& fx, const PlainTrails& plain)
{
    for (size_t i = 0; i < plain.trails.size(); ++i) {
        const NQTrailLine* line = fx.Line(i);
        const PlainTrails::Trail& t = plain.trails[i];
        if (!line || line->pointCount != t.count ||
            memcmp(line->points, t.points.data(), t.count * sizeof(GVector)) != 0 ||
            memcmp(line->ages, t.ages.data(), t.count * sizeof(float)) != 0)
            return false;
    }
    return true;
}

void BM_TrailUpdate(benchmark::State& state)
{
    const int ships = int(state.range(0));
    Trails fx(ships);
    NQTrailLine* first = fx.Line(0);
    if (!first) {
        state.SkipWithError("no trail line was made");
        return;
    }
    PlainTrails plain(ships, first->capacity, 0.1f, first->maxAge);
    int frame = 0;
    for (; frame < kWarmFrames; ++frame) {
        fx.Step(frame);
        plain.Step(frame);
    }
    if (!Same(fx, plain)) {
        state.SkipWithError("the trail lines and the plain loop differ");
        return;
    }
    double trailSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const bool trailFirst = (frame & 1) == 0;
        for (int side = 0; side < 2; ++side) {
            const bool trail = (side == 0) == trailFirst;
            const double start = ProcessSeconds();
            if (trail)
                fx.Step(frame);
            else
                plain.Step(frame);
            (trail ? trailSeconds : plainSeconds) += ProcessSeconds() - start;
        }
        ++frame;
    }
    if (!Same(fx, plain))
        state.SkipWithError("the trail lines and the plain loop differ after timing");
    const double frames = double(state.iterations());
    state.counters["trail_us"] = trailSeconds / frames * 1e6;
    state.counters["plain_us"] = plainSeconds / frames * 1e6;
    state.counters["ratio"] = plainSeconds > 0.0 ? trailSeconds / plainSeconds : 0.0;
    state.counters["points"] = double(fx.Line(0)->pointCount);
}
BENCHMARK(BM_TrailUpdate)->Arg(100)->Arg(1000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_TrailDraw(benchmark::State& state)
{
    Trails fx(int(state.range(0)));
    for (int frame = 0; frame < kWarmFrames; ++frame)
        fx.Step(frame);
    for (auto _ : state)
        fx.Draw();
    state.counters["lines"] = double(NQTrailLine::RegisteredCount());
}
BENCHMARK(BM_TrailDraw)->Arg(100)->Arg(1000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
