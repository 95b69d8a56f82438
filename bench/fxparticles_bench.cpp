// Particles stepped and drawn per second by the shared particle groups on
// the headless render driver, beside plain loops that do the same work on
// the same number of particles. Step and draw are timed apart:
//
//   BM_Explosions/100          100 explosions sharing their groups, restarted
//                              as they finish; one frame per iteration (scene
//                              lists, effects, blended pass)
//   BM_Sprites/10000/0|1       one sprite group of 10k long-lived particles,
//                              without and with a light per particle; one
//                              step and one draw per iteration
//   BM_SpriteStep/10000/0|1    the same group, the step only (clock and
//                              scene lists)
//   BM_SpriteDraw/10000/0|1    the same group, the draw only (blended pass)
//   BM_PlainStep/10000         the group's step written as one plain loop
//                              over the same arrays: stamp, age and end
//                              check, motion, damping, the colour curve with
//                              its colour conversion, the size curve
//   BM_PlainDraw/10000         the points handed to the driver as one
//                              primitive, without material passes or scene
//                              lists
//
// The "particles" counter is particles stepped (or drawn) per second. The
// ratio of BM_SpriteStep/10000/0 to BM_PlainStep/10000 is what the group's
// step costs over the bare loop (calls through the material and the size
// curve, the scene-list walk); BM_SpriteDraw/10000/0 over BM_PlainDraw/10000
// is what the pass protocol and the scene walk add to the driver's draw.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchfx.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/display/gimage.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqprimitive.h"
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

// The effects scene, stepped and drawn frame by frame.
class Effects : public BenchEffectsScene {
public:
    Effects() : BenchEffectsScene("nqfxbench", kDefinitions) { SeedRandom(7); }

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

private:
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

// What BM_Sprites steps and draws, the two timed apart.
void BM_SpriteStep(benchmark::State& state)
{
    Effects fx;
    FXParticleGroup* group = fx.Group(state.range(1) ? "bench_lit" : "bench_plain");
    AddParticles(group, int(state.range(0)));
    for (auto _ : state)
        fx.Step();
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(group->ParticleCount()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpriteStep)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

void BM_SpriteDraw(benchmark::State& state)
{
    Effects fx;
    FXParticleGroup* group = fx.Group(state.range(1) ? "bench_lit" : "bench_plain");
    AddParticles(group, int(state.range(0)));
    fx.Step();
    for (auto _ : state)
        fx.Draw();
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(group->ParticleCount()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpriteDraw)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// The particles of "bench_plain" in the sprite group's layout: the driver's
// point arrays (position, colour, size) and one record per particle.
struct PlainRecord {
    GVector velocity, damping;
    float age, sizeFactor;
    int32_t stamp;
};

struct PlainParticles {
    std::vector<float> position, color, size;
    std::vector<PlainRecord> records;
    int count = 0;

    explicit PlainParticles(int n) : position(size_t(n) * 3), color(size_t(n) * 4), size(size_t(n)), records(size_t(n))
    {
        SeedRandom(7);
        for (int i = 0; i < n; ++i) {
            GVector v = {RandomFloat01() - 0.5f, RandomFloat01() - 0.5f, RandomFloat01() - 0.5f};
            position[3 * size_t(i)] = float(i % 100);
            position[3 * size_t(i) + 1] = float(i / 100);
            position[3 * size_t(i) + 2] = -50.0f;
            records[size_t(i)] = {v, {0, 0, 0}, 0.0f, 1.0f, 0};
        }
        count = n;
    }
    // The last particle moves into slot i, as in the group.
    void Remove(int i)
    {
        size_t last = size_t(--count), at = size_t(i);
        std::copy_n(&position[3 * last], 3, &position[3 * at]);
        std::copy_n(&color[4 * last], 4, &color[4 * at]);
        size[at] = size[last];
        records[at] = records[last];
    }
};

// The curve of "bench_spark" (no fade shaping) and of "bench_plain" (scale
// type 0), as the material and the group compute them.
constexpr float kPeak = 100.0f, kFinal = 1000.0f;
const float kInitialColour[4] = {1, 0.8f, 0.4f, 1}, kPeakColour[4] = {1, 0.5f, 0.1f, 1}, kFinalColour[4] = {0.5f, 0, 0, 0};

void PlainColour(float* out, float age)
{
    const float *from, *to;
    float t;
    if (age >= kFinal) {
        from = to = kFinalColour, t = 0;
    } else if (age <= 0.0f) {
        from = to = kInitialColour, t = 0;
    } else if (age > kPeak) {
        from = kPeakColour, to = kFinalColour, t = (age - kPeak) / (kFinal - kPeak);
    } else {
        from = kInitialColour, to = kPeakColour, t = age / kPeak;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = from[c] + t * (to[c] - from[c]);
    SRGBToLinearColor(out, out);
}

float PlainSize(float age)
{
    if (age < kPeak) {
        float t = age / kPeak;
        return (1 - t) * 0.5f + t * 1.0f;
    }
    float t = (age - kPeak) / (kFinal - kPeak);
    float size = (1 - t) * 1.0f + t * 0.2f;
    return size < 0.0f ? 0.0f : size;
}

void BM_PlainStep(benchmark::State& state)
{
    PlainParticles p(int(state.range(0)));
    int32_t now = 1000;
    for (auto _ : state) {
        now += 16;
        for (int i = 0; i < p.count;) {
            PlainRecord& r = p.records[size_t(i)];
            if (r.stamp == now) {
                ++i;
                continue;
            }
            r.age += kDt;
            if (r.age >= kFinal) {  // not reached here: the particles live long
                p.Remove(i);
                continue;
            }
            r.stamp = now;
            GVector* position = reinterpret_cast<GVector*>(&p.position[3 * size_t(i)]);
            *position += r.velocity * kDt;
            r.velocity -= r.damping * kDt;
            PlainColour(&p.color[4 * size_t(i)], r.age);
            p.size[size_t(i)] = PlainSize(r.age) * r.sizeFactor;
            ++i;
        }
        benchmark::DoNotOptimize(p.position.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(p.count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainStep)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainDraw(benchmark::State& state)
{
    Effects fx;
    PlainParticles p(int(state.range(0)));
    NQPrimitive points{};
    points.kind = NQPRIM_POINTS;
    points.material = fx.manager->GetMaterial(fx.info.FindObject("bench_spark"))->GetMaterial();
    points.count = p.count;
    points.data.texturedpoint.position = p.position.data();
    points.data.texturedpoint.color = p.color.data();
    points.data.texturedpoint.size = p.size.data();
    points.data.texturedpoint.defaultsize = 0.5f;
    int frames = 0;
    for (auto _ : state) {
        fx.gl->DrawPrimitive(&points, 1);
        if (++frames % 256 == 0)
            NQGLHeadless_ClearTrace();
    }
    state.counters["particles"] =
        benchmark::Counter(double(state.iterations()) * double(p.count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainDraw)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
