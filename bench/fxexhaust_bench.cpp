// Exhaust trails stepped and shaped particles drawn, in process CPU time, on
// the headless render driver:
//
//   BM_ExhaustAnimate/100|1000   that many ships' exhaust trails (the sample
//                                ship's: 0.6 s life, 90 points a second,
//                                growing and fading points) stepped with a
//                                100 ms frame while their ships fly; the
//                                trails are full before timing starts
//   BM_ShapedBesideSprites/K/1000
//                                1000 particles of a shaped group of kind K
//                                (3 sphere, 7 tapered cylinder, 8 plane)
//                                and 1000 sprite particles of the same
//                                material drawn in the blended pass, the two
//                                timed apart with the process CPU clock and
//                                taking turns at going first; both must
//                                draw every particle
//
// Counters: "ships" and "points" stepped per second; "shaped" and "sprites"
// particles drawn per second of their own CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchfx.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxshaped.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"

namespace {

const char kDefinitions[] = R"(
FXMat "bench_glow"
{
	RGBInitial = "1 0.8 0.4";
	Blend = "oneone";
	ZWriteEnable = "false";
	FinalTime = "1000";
}
FXPGroupSprite "bench_sprites"
{
	Material = "bench_glow";
	SizeInitial = "0.5";
	SizePeak = "1";
	PeakTime = "100";
	FinalTime = "1000";
}
FXPGroupSphere "bench_spheres"
{
	Material = "bench_glow";
	SizeInitial = "0.5";
	SizePeak = "1";
	PeakTime = "100";
	FinalTime = "1000";
}
FXPGroupCylinder "bench_cylinders"
{
	Material = "bench_glow";
	SizeInitial = "0.5";
	SizePeak = "1";
	Radius2Initial = "0.1";
	LengthInitial = "2";
	PeakTime = "100";
	FinalTime = "1000";
}
FXPGroupPlane "bench_planes"
{
	Material = "bench_glow";
	SizeInitial = "0.5";
	SizePeak = "1";
	PeakTime = "100";
	FinalTime = "1000";
	MinAngularVelocity = "1 1 1";
}
)";

// The effects scene with the camera at the origin looking down -z, the
// shared particle meshes and the full effects quality.
class Effects : public BenchEffectsScene {
public:
    Effects() : BenchEffectsScene("exhaust bench", kDefinitions)
    {
        sv->m_draw3dscene = 0;
        GVector eye = {0, 0, 0}, dir = {0, 0, -1}, up = {0, 1, 0};
        gl->SetCamera(2, &eye, &dir, &up);
        FXInitSharedMeshes();
        SeedRandom(7);
        rDoEffects = 3;
    }
    ~Effects()
    {
        manager.reset();
        SetFXManager(nullptr);
        FXFreeSharedMeshes();
    }
};

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

FXExhaustParams SampleShipExhaust()
{
    FXExhaustParams p;
    p.lifeSpan = 0.6f;
    p.pointsPerSecond = 90.0f;
    p.exhaustSpeed = 25.0f;
    p.deviation = 1.0f;
    p.sizeFactor = 0.8f;
    p.flags = EXHAUST_TRAIL_FADEOUT | EXHAUST_TRAIL_GROW;
    return p;
}

void BM_ExhaustAnimate(benchmark::State& state)
{
    constexpr float kFrame = 0.1f;
    Effects fx;
    std::vector<std::unique_ptr<ExhaustObj>> trails;
    for (int64_t i = 0; i < state.range(0); ++i) {
        trails.push_back(std::make_unique<ExhaustObj>(SampleShipExhaust(), 1.0f));
        trails.back()->m_position = {float(i % 32) * 10.0f, float(i / 32) * 10.0f, -100.0f};
        trails.back()->m_carrierVelocity = {0, 0, 30};
    }
    auto frame = [&] {
        for (auto& t : trails) {
            t->m_position += t->m_carrierVelocity * kFrame;
            t->Animate(kFrame);
        }
    };
    for (int f = 0; f < 10; ++f)
        frame();
    int64_t points = 0;
    for (auto _ : state) {
        frame();
        for (auto& t : trails)
            points += t->Count();
    }
    state.counters["ships"] =
        benchmark::Counter(double(state.iterations()) * double(trails.size()), benchmark::Counter::kIsRate);
    state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["live"] = double(points) / double(state.iterations()) / double(trails.size());
}
BENCHMARK(BM_ExhaustAnimate)->Arg(100)->Arg(1000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void AddParticles(FXParticleGroup* group, int count)
{
    SeedRandom(7);
    for (int i = 0; i < count; ++i) {
        GVector p = {float(i % 40) - 20.0f, float(i / 40) - 12.0f, -40.0f - float(i % 7) * 10.0f};
        GVector v = {RandomFloat01() - 0.5f, RandomFloat01() - 0.5f, RandomFloat01() - 0.5f};
        GVector carrier = {0, 0, 0};
        group->AddParticle(&p, &v, &carrier, 1.0f, 0.0f);
    }
}

// Particles drawn by one blended pass of the group: one draw per particle
// of a shaped group, the points of the sprite group's one draw.
int ParticlesDrawn(FXParticleGroup* group, NQGL* gl, bool sprite)
{
    NQGLHeadless_SetTraceEnabled(1);
    NQGLHeadless_ClearTrace();
    group->Render(gl, 1);
    int drawn = 0;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace)) {
        unsigned kind = 0, count = 0;
        if (std::sscanf(line.c_str(), "DrawPrimitive %x %u", &kind, &count) == 2)
            drawn += sprite ? int(count) : 1;
    }
    return drawn;
}

void BM_ShapedBesideSprites(benchmark::State& state)
{
    Effects fx;
    const char* shapedName = state.range(0) == FXPGroupSphere     ? "bench_spheres"
                             : state.range(0) == FXPGroupCylinder ? "bench_cylinders"
                                                                  : "bench_planes";
    FXParticleGroup* shaped = fx.Group(shapedName);
    FXParticleGroup* sprites = fx.Group("bench_sprites");
    int n = int(state.range(1));
    AddParticles(shaped, n);
    AddParticles(sprites, n);
    fx.clock.Advance(16);
    fx.sv->AnimateObjects(1.0f / 60.0f);
    if (ParticlesDrawn(shaped, fx.gl, false) != n || ParticlesDrawn(sprites, fx.gl, true) != n) {
        state.SkipWithError("the groups do not draw every particle");
        return;
    }
    double shapedSeconds = 0, spriteSeconds = 0;
    int64_t turns = 0;
    for (auto _ : state) {
        FXParticleGroup* order[2] = {shaped, sprites};
        if (turns++ % 2)
            std::swap(order[0], order[1]);
        for (FXParticleGroup* g : order) {
            double start = ProcessSeconds();
            g->Render(fx.gl, 1);
            (g == shaped ? shapedSeconds : spriteSeconds) += ProcessSeconds() - start;
        }
        if (turns % 64 == 0)
            NQGLHeadless_ClearTrace();
    }
    state.counters["shaped"] = double(turns) * n / shapedSeconds;
    state.counters["sprites"] = double(turns) * n / spriteSeconds;
}
BENCHMARK(BM_ShapedBesideSprites)
    ->Args({FXPGroupSphere, 1000})
    ->Args({FXPGroupCylinder, 1000})
    ->Args({FXPGroupPlane, 1000})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
