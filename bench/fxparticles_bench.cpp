// Particles stepped and drawn per second by the shared particle groups on
// the headless render driver, beside a plain array-of-structs loop that
// does the same arithmetic on the same number of particles:
//
//   BM_Explosions/100        100 explosions sharing their groups, restarted
//                            as they finish; one frame per iteration (scene
//                            lists, effects, blended pass)
//   BM_Sprites/10000/0|1     one sprite group of 10k long-lived particles,
//                            without and with a light per particle; one
//                            step and one draw per iteration
//   BM_PlainArray/10000      the same step on a plain vector of structs
//                            (position, velocity, damping, age, size factor
//                            in, size and colour out), no drawing
//
// The "particles" counter is particles stepped (and drawn) per second; the
// ratio of BM_Sprites/10000/0 to BM_PlainArray/10000 is what the shared
// group's bookkeeping (stamps, the material's colour curve, the driver's
// point arrays) costs over the bare loop.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchsandbox.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

const char kDefinitions[] = R"(
FXMat "bench_spark"
{
	RGBInitial = "1 0.8 0.4";
	RGBPeak = "1 0.5 0.1";
	RGBFinal = "0.5 0 0";
	AlphaFinal = "0";
	Blend = "oneone";
	ZWriteEnable = "false";
	PeakTime = "100";
	FinalTime = "1000";
}
FXPGroupSprite "bench_plain"
{
	Material = "bench_spark";
	SizeInitial = "0.5";
	SizePeak = "1";
	SizeFinal = "0.2";
	PeakTime = "100";
	FinalTime = "1000";
	ScaleType = "0";
	VelocityDamper = "0.5";
	LightScale = "-1";
}
FXPGroupSprite "bench_lit" : "bench_plain"
{
	LightScale = "1";
}
FXPGroupSprite "bench_fire"
{
	Material = "bench_spark";
	SizeInitial = "1";
	SizePeak = "2.5";
	PeakTime = "0.3";
	FinalTime = "1.5";
	VelocityDamper = "0.8";
}
FXPGroupSprite "bench_sparks"
{
	Material = "bench_spark";
	SizeInitial = "0.4";
	SizeFinal = "0.1";
	FinalTime = "1.2";
}
Explosion "bench_explosion"
{
	FXEmitterExplosion
	{
		PGroup = "bench_fire";
		PPS = "16";
		MinSpeed = "1";
		MaxSpeed = "4";
	}
	FXEmitterExplosion
	{
		PGroup = "bench_sparks";
		PPS = "60";
		PPSMax = "90";
		Duration = "0.3";
		MinSpeed = "8";
		MaxSpeed = "15";
		Deviation = "2";
	}
}
)";

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};


// Supervisor on the headless driver, the effects database, the manager and
// the game clock, installed while it lives.
class Effects {
public:
    Effects()
    {
        SetGameLog(&log_);
        NQGLHeadless_Reset();
        sv = std::make_unique<NQSupervisor>();
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
        sv->m_currentvideodriverinfo = NQGLHeadlessRecord();
        sv->m_draw3dscene = 1;
        SetFXInfo(&info);
        FXInfo::ResetParseError();
        if (info.LoadFromMemory(kDefinitions, sizeof kDefinitions - 1) != 1 || !info.loaded)
            std::fprintf(stderr, "fx bench: the definitions did not load\n");
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
        SeedRandom(7);
    }
    ~Effects()
    {
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
        sv->m_renderer = gl;
        sv.reset();
        NQGLHeadless_Reset();
        SetGameLog(nullptr);
    }
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    FXParticleGroup* Group(const char* name) { return manager->GetParticleGroup(info.FindObject(name)); }
    // The clock and the scene lists for one frame.
    void Step()
    {
        clock.Advance(16);
        sv->AnimateObjects(kDt);
    }
    void Draw()
    {
        sv->RenderTransparentPass(0, gl);
        if (++frames_ % 256 == 0)
            NQGLHeadless_ClearTrace();
    }

    BenchSandbox sandbox{"nqfxbench"};
    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;
    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;

private:
    QuietLog log_;
    int frames_ = 0;
};

void AddParticles(FXParticleGroup* group, int count)
{
    for (int i = 0; i < count; ++i) {
        GVector p = {float(i % 100), float(i / 100), -50.0f};
        GVector v = {RandomFloat01() - 0.5f, RandomFloat01() - 0.5f, RandomFloat01() - 0.5f};
        GVector carrier = {0, 0, 0};
        group->AddParticle(&p, &v, &carrier, 1.0f, 0.0f);
    }
}

void BM_Explosions(benchmark::State& state)
{
    Effects fx;
    std::vector<std::unique_ptr<FXEvent>> events;
    for (int64_t i = 0; i < state.range(0); ++i) {
        events.push_back(std::make_unique<FXEvent>("bench_explosion", 1.0f, 0.0f));
        events.back()->m_position = {float(i % 10) * 4.0f, float(i / 10) * 4.0f, -60.0f};
    }
    FXParticleGroup* groups[] = {fx.Group("bench_fire"), fx.Group("bench_sparks")};
    int64_t particles = 0;
    for (auto _ : state) {
        fx.Step();
        for (auto& e : events) {
            e->Animate(kDt);
            if (e->finished) {
                GVector at = e->m_position;
                e = std::make_unique<FXEvent>("bench_explosion", 1.0f, 0.0f);
                e->m_position = at;
            }
        }
        fx.Draw();
        for (FXParticleGroup* g : groups)
            particles += g->ParticleCount();
    }
    state.counters["particles"] = benchmark::Counter(double(particles), benchmark::Counter::kIsRate);
    state.counters["live"] = double(particles) / double(state.iterations());
}
BENCHMARK(BM_Explosions)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_Sprites(benchmark::State& state)
{
    Effects fx;
    FXParticleGroup* group = fx.Group(state.range(1) ? "bench_lit" : "bench_plain");
    AddParticles(group, int(state.range(0)));
    for (auto _ : state) {
        fx.Step();
        fx.Draw();
    }
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(group->ParticleCount()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sprites)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// The same particles as a plain array of structs: the step of the sprite
// group (age, motion, damping, size curve, colour curve) and nothing else.
struct PlainParticle {
    GVector position, velocity, damping;
    float age, sizeFactor, size;
    float color[4];
};

void BM_PlainArray(benchmark::State& state)
{
    SeedRandom(7);
    std::vector<PlainParticle> particles(size_t(state.range(0)));
    for (PlainParticle& p : particles) {
        p.position = {0, 0, -50};
        p.velocity = {RandomFloat01() - 0.5f, RandomFloat01() - 0.5f, RandomFloat01() - 0.5f};
        p.damping = p.velocity * 0.0005f;
        p.age = 0;
        p.sizeFactor = 1;
    }
    const float initial[4] = {1, 0.8f, 0.4f, 1}, peak[4] = {1, 0.5f, 0.1f, 1};
    for (auto _ : state) {
        for (PlainParticle& p : particles) {
            p.age += kDt;
            p.position += p.velocity * kDt;
            p.velocity -= p.damping * kDt;
            float t = p.age / 100.0f;
            p.size = ((1 - t) * 0.5f + t * 1.0f) * p.sizeFactor;
            for (int c = 0; c < 4; ++c)
                p.color[c] = initial[c] + t * (peak[c] - initial[c]);
        }
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(particles.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainArray)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
