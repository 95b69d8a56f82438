// The game thread's CPU time per frame with shadows: a supervisor on the
// headless render driver with 1k mesh objects that cast shadows, spread
// over the four cascades, and light 0. Single-threaded: the game thread
// draws the cascades and the scene on the driver. Four workers: the game
// thread records the scene into the main proxy while the four cascade
// workers record the cascades into theirs, and another thread replays on
// the driver. The CPU column is the benchmark (game) thread's CPU time; the
// line printed at the end is the ratio of the two modes' means.
//
// Fairness: both modes run in one process, in the order single, workers,
// workers, single; before timing, each mode's first frame is checked to
// give the same driver trace as the other mode's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmesh.h"
#include "benchsandbox.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supershadow.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

constexpr float kDt = 0.016f;
constexpr int kObjects = 1000;
constexpr float kSpacing = 5;  // along +z: from 10 to 5000, all four cascades

const char kShadowProgram[] =
    "hlprogram 1\nvertex\nModelViewProj_matrix\nModel_matrix_array[32]\nfragment\nBaseTexture\nend\n";

const char* const kProgramFiles[] = {"shaders/shadow.cg.hl", "shaders/shadow.cg.0lights.hl"};

// "ShaderList" holds the shadow program only.
class ShadowHooks : public NQSupervisorHooks {
public:
    ShadowHooks() { SetSupervisorHooks(this); }
    ~ShadowHooks() override { SetSupervisorHooks(nullptr); }
    ShadowHooks(const ShadowHooks&) = delete;
    ShadowHooks& operator=(const ShadowHooks&) = delete;

    int FXListCount(const char* list) override { return std::string(list) == "ShaderList" ? 1 : -1; }
    const char* FXListWord(const char* list, int item, int word) override
    {
        static const char* const kWords[] = {"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"};
        return std::string(list) == "ShaderList" && item == 0 && word >= 0 && word < 3 ? kWords[word] : nullptr;
    }
};

// The main thread's part: replays until told to stop, emptying the trace.
class ReplayThread {
public:
    explicit ReplayThread(NQSupervisor* sv) : sv_(sv), thread_([this] { Run(); }) {}
    ~ReplayThread()
    {
        stop_.store(true, std::memory_order_release);
        thread_.join();
    }
    ReplayThread(const ReplayThread&) = delete;
    ReplayThread& operator=(const ReplayThread&) = delete;

private:
    void Run()
    {
        while (!stop_.load(std::memory_order_acquire))
            if (sv_->ServiceRenderThread(0))
                NQGLHeadless_ClearTrace();
            else
                std::this_thread::yield();
    }

    NQSupervisor* sv_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A supervisor on a headless driver object with the shadow program, the
// casters and light 0; with the seven proxies when `workers`.
class ShadowScene {
public:
    explicit ShadowScene(bool workers)
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        for (const char* name : kProgramFiles)
            rlAddMemoryFile(name, kShadowProgram, sizeof kShadowProgram - 1);
        sv = std::make_unique<NQSupervisor>();
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
        sv->m_currentvideodriverinfo = NQGLHeadlessRecord();
        sv->m_videomode.height = 768;
        sv->LoadShaders();
        if (workers)
            sv->CreateProxies();
        sv->PrepareRendering();
        light.m_position = {0.3f, 1, -0.4f};
        sv->AddLight(&light);
        GVector eye = {0, 0, 0}, dir = {0, 0, 1}, up = {0, 1, 0};
        sv->SetCamera(0, &eye, &dir, &up);
        NQMesh* mesh = MakeBenchMesh(sv.get(), "hull");
        for (int i = 0; i < kObjects; ++i) {
            auto* object = new NQMeshObject(i ? mesh->Instance() : mesh);
            object->m_position = {float(i % 10) - 4.5f, float(i / 10 % 10) - 4.5f, 10 + float(i) * kSpacing};
            object->m_radius = 1;
            object->m_flags |= NQ3D_CASTS_SHADOW;
            object->AddPost(0);
            objects.push_back(object);
        }
    }
    ~ShadowScene()
    {
        sv->RemoveLight(&light);
        for (NQMeshObject* object : objects) {
            if (object->m_handlevalid)
                object->RemovePost(0);
            delete object;
        }
        sv->m_renderer = gl;
        sv.reset();
        ClearMeshes();
        for (const char* name : kProgramFiles)
            rlRemoveMemoryFile(name);
        NQGLHeadless_Reset();
    }
    ShadowScene(const ShadowScene&) = delete;
    ShadowScene& operator=(const ShadowScene&) = delete;

    void Frame()
    {
        sv->UpdateObjects(kDt);
        sv->SetNearClip(sv->m_nearClip);
        sv->SetFarClip(sv->m_farClip);
        sv->AnimateObjects(kDt);
        sv->PrepareMeshObjects(kDt);
        sv->RenderShadowMaps();
        sv->RenderScene(sv->m_renderer);
        sv->WaitShadowMaps();
        sv->m_renderer->EndFrame();
    }

    BenchSandbox sandbox{"nqshadowbench"};
    ShadowHooks hooks;
    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;
    NQLight light{NQLIGHT_DIRECTIONAL};
    std::vector<NQMeshObject*> objects;
};

// The driver's calls of one frame, without queries and the proxies' own.
std::vector<std::string> FrameTrace()
{
    std::vector<std::string> out;
    bool started = false;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace)) {
        std::string op = line.substr(0, line.find(' '));
        started = started || line == "SetNearClip 1";
        bool query = op.rfind("Get", 0) == 0 || op.rfind("Build", 0) == 0;
        if (started && !query && op != "Control" && op != "UpdateLight" && op != "PumpEvents" &&
            op != "ProcessEvents" && op != "IsParameterValid" && op != "ReleaseParameter")
            out.push_back(op == "DrawPrimitive" || op == "DrawBuffers" ? "Draw" : line);
    }
    return out;
}

std::vector<std::string> g_firstTrace;  // of the first mode run
double g_cpuSeconds[2];
double g_frames[2];

double ThreadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The first frame's trace against the other mode's; false when they differ.
bool SameOutput(const std::vector<std::string>& trace)
{
    if (g_firstTrace.empty())
        g_firstTrace = trace;
    return trace == g_firstTrace;
}

void BM_ShadowFrame(benchmark::State& state)
{
    const int workers = int(state.range(0));
    ShadowScene scene(workers != 0);
    NQGLHeadless_ClearTrace();
    scene.Frame();
    while (workers && scene.sv->m_mainproxy->ServiceCommands()) {
    }
    if (!SameOutput(FrameTrace())) {
        state.SkipWithError("the two modes drew different frames");
        return;
    }
    std::unique_ptr<ReplayThread> replay(workers ? new ReplayThread(scene.sv.get()) : nullptr);
    double start = ThreadCpuSeconds();
    for (auto _ : state) {
        scene.Frame();
        if (!workers) {
            state.PauseTiming();
            NQGLHeadless_ClearTrace();
            state.ResumeTiming();
        }
    }
    g_cpuSeconds[workers] += ThreadCpuSeconds() - start;
    g_frames[workers] += double(state.iterations());
    replay.reset();
}

BENCHMARK(BM_ShadowFrame)->ArgName("workers")->Arg(0)->Arg(1)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_frames[0] > 0 && g_frames[1] > 0) {
        double single = g_cpuSeconds[0] / g_frames[0], four = g_cpuSeconds[1] / g_frames[1];
        std::printf("game-thread CPU per frame: single-threaded %.1f us, four workers %.1f us, ratio %.2f\n",
                    single * 1e6, four * 1e6, single / four);
    }
    return 0;
}
