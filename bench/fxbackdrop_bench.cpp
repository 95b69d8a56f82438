// The sector backdrop's game-thread cost per frame on the headless render
// driver, and the particle field's wrap and step against a plain loop:
//
//   BM_BackdropFrame/2|6   one frame of a backdrop of every kind of object
//                          (sky box, star field, planet with atmosphere and
//                          ring, nebula, effect, lights, debris and fog
//                          puffs, fog): Animate, then Render in passes 0
//                          and 1 of the backdrop and its posted fields; at
//                          detail level 2 the far objects come from the six
//                          pre-rendered targets, at 6 all are drawn live
//   BM_FieldWrapPair/180   a 180-puff field wrapped and stepped every frame
//                          around a moving camera (ParticleField::Animate)
//                          and the same work as one plain loop over arrays;
//                          the two alternate which runs first, each is timed
//                          in process CPU, and their positions must agree
//
// Frames are cleared after each draw, so the driver does not keep pictures.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <memory>
#include <vector>

#include "benchfx.h"
#include "nq/fx/fxbackdrop.h"
#include "nq/fx/fxparticlefield.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

const char kDefinitions[] = R"(
FXMat "Puffs"
{
	Inner = "200";
	Outer = "700";
	Radius = "60";
	Rotation = "20";
}
)";

std::vector<BackdropEntry> g_entries;

bool RunEntries(const char*, uint32_t, std::vector<BackdropEntry>* out)
{
    *out = g_entries;
    return true;
}

void MakeEntries()
{
    g_entries.clear();
    BackdropEntry light("Light");
    light.position = {0.5f, 1, -0.3f};
    g_entries.push_back(light);
    g_entries.push_back(BackdropEntry("AmbientLight"));
    g_entries.push_back(BackdropEntry("Skybox", 3));
    BackdropEntry stars("Starfield", 3);
    stars.numstars = 3000;
    g_entries.push_back(stars);
    BackdropEntry planet("Sphere", 2);
    planet.size = 2500;
    planet.atmosphere = 1.08f;
    planet.position = {6000, -1500, 9000};
    planet.orientation = {0, 0, 0, 1};
    planet.angvel = {0, 0.01f, 0};
    g_entries.push_back(planet);
    BackdropEntry ring("Ring", 2);
    ring.fogStart = 3200;
    ring.fogEnd = 4800;
    ring.position = planet.position;
    g_entries.push_back(ring);
    g_entries.push_back(BackdropEntry("Nebula", 4));
    BackdropEntry puffs("Debris");
    puffs.name = "Puffs";
    g_entries.push_back(puffs);
    BackdropEntry fog("Fog");
    fog.fogColor = {0.3f, 0.2f, 0.3f};
    fog.fogEnd = 9000;
    g_entries.push_back(fog);
}

class BackdropScene : public BenchEffectsScene {
public:
    explicit BackdropScene(int detail) : BenchEffectsScene("bench_fxbackdrop", kDefinitions)
    {
        *gHiRezBK = detail;
        MakeEntries();
        SetBackdropScriptRunner(RunEntries);
        ParticleField::InitSharedBuffers();
        const GVector eye = {0, 0, 0}, look = {0, 0, 1}, up = {0, 1, 0};
        sv->SetCamera(2, &eye, &look, &up);
        backdrop = std::make_unique<Background>(1, false);
        backdrop->Show();
    }
    ~BackdropScene()
    {
        backdrop->Hide();
        backdrop.reset();
        FreeBackdropTargets();
        ParticleField::FreeSharedBuffers();
        SetBackdropScriptRunner(nullptr);
    }
    void Frame()
    {
        backdrop->Animate(kDt);
        for (ParticleField* f : backdrop->debris)
            f->Animate(kDt);
        for (int pass = 0; pass < 2; ++pass) {
            backdrop->Render(gl, pass);
            for (ParticleField* f : backdrop->debris)
                f->Render(gl, pass);
        }
        gl->Clear(1);
    }

    std::unique_ptr<Background> backdrop;
};

void BM_BackdropFrame(benchmark::State& state)
{
    BackdropScene scene(int(state.range(0)));
    for (auto _ : state)
        scene.Frame();
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BackdropFrame)->Arg(2)->Arg(6)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The field's frame as plain arrays: wrap every object, then turn it.
struct PlainPuffs {
    std::vector<GVector> position;
    std::vector<float> angle, spin;
    GVector half;
    void Frame(const GVector& eye, float dt)
    {
        const float e[3] = {half.x, half.y, half.z};
        const float c[3] = {eye.x, eye.y, eye.z};
        for (size_t i = 0; i < position.size(); ++i) {
            float* p[3] = {&position[i].x, &position[i].y, &position[i].z};
            float d[3];
            bool moved = false;
            for (int a = 0; a < 3; ++a) {
                d[a] = *p[a] - c[a];
                if (d[a] < -e[a]) {
                    d[a] += std::floor(std::fabs(d[a] - e[a]) / (2 * e[a])) * 2 * e[a];
                    moved = true;
                } else if (d[a] > e[a]) {
                    d[a] -= std::floor(std::fabs(d[a] + e[a]) / (2 * e[a])) * 2 * e[a];
                    moved = true;
                }
            }
            for (int a = 0; moved && a < 3; ++a)
                *p[a] = c[a] + d[a];
            angle[i] += spin[i] * dt;
            if (angle[i] < 0)
                angle[i] += 6.2831855f;
            else if (angle[i] > 6.2831855f)
                angle[i] -= 6.2831855f;
        }
    }
};

void BM_FieldWrapPair(benchmark::State& state)
{
    BackdropScene scene(0);
    ParticleField field("Puffs", uint32_t(state.range(0)), {750, 750, 750}, 0, 0, 0);
    PlainPuffs plain;
    plain.half = field.halfExtents;
    for (uint32_t i = 0; i < field.count; ++i) {
        auto* puff = static_cast<FXNebulaParticleObject*>(field.objects[i]);
        plain.position.push_back(puff->m_position);
        plain.angle.push_back(puff->angle);
        plain.spin.push_back(puff->spin);
    }
    double fieldSeconds = 0, plainSeconds = 0;
    GVector eye;
    const GVector look = {0, 0, 1}, up = {0, 1, 0};
    int frame = 0;
    for (auto _ : state) {
        // A path that stays well inside the range where fields wrap.
        float step = float(frame % 4096);
        eye = GVector{37 * step, -11 * step, 53 * step};
        scene.sv->SetCamera(2, &eye, &look, &up);
        for (int side = 0; side < 2; ++side) {
            bool runField = (side == 0) == (frame % 2 == 0);
            double start = ProcessSeconds();
            if (runField)
                field.Animate(kDt);
            else
                plain.Frame(eye, kDt);
            (runField ? fieldSeconds : plainSeconds) += ProcessSeconds() - start;
        }
        ++frame;
    }
    for (uint32_t i = 0; i < field.count; ++i) {
        const GVector& a = field.objects[i]->m_position;
        const GVector& b = plain.position[i];
        if (a.x != b.x || a.y != b.y || a.z != b.z) {
            state.SkipWithError("the field and the plain loop disagree");
            return;
        }
    }
    double frames = double(state.iterations());
    state.counters["field_us"] = fieldSeconds / frames * 1e6;
    state.counters["plain_us"] = plainSeconds / frames * 1e6;
}
BENCHMARK(BM_FieldWrapPair)->Arg(180)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
