// The game thread's CPU time per frame: a supervisor on the headless render
// driver with 1k or 10k mesh objects (eight meshes, one effects material
// each, instanced up to 32 per draw) and 0 or 100 point lights, stepped as
// the game does (UpdateObjects, AnimateObjects, PrepareMeshObjects,
// RenderScene, then the flip). Single-threaded: the driver is called
// directly and the game thread pays the driver's work, its trace included.
// Multithreaded: the frame is recorded into a render-command proxy whose
// buffers another thread replays on the driver; the game thread pays the
// recording only. The CPU column is the benchmark thread's CPU time.
// Counters, from one frame drawn before the timing: draw calls per frame and
// instances drawn per draw call.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmesh.h"
#include "benchsandbox.h"

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr float kDt = 0.016f;
constexpr int kMeshes = 8;
constexpr int kInstanceLimit = 32;
constexpr float kSpacing = 0.05f;  // along +z, so distance order keeps meshes together

// Effects materials that draw one pass with kInstanceLimit instances per draw.
class FrameHooks : public NQFrameHooks {
public:
    FrameHooks() { SetFrameHooks(this); }
    ~FrameHooks() override { SetFrameHooks(nullptr); }
    FrameHooks(const FrameHooks&) = delete;
    FrameHooks& operator=(const FrameHooks&) = delete;

    int FXPassCount(FXMaterial*, int) override { return kInstanceLimit; }
    bool FXBeginPass(FXMaterial*, NQGL*, int pass, int, int) override { return pass == 0; }
};

FXMaterial* FakeFX()
{
    static char token;
    return reinterpret_cast<FXMaterial*>(&token);
}


// A mesh of its own material drawn through the effects material.
NQMesh* MakeMesh(NQSupervisor* sv, int index)
{
    NQMesh* mesh = MakeBenchMesh(sv, ("bench" + std::to_string(index)).c_str());
    mesh->m_opaque[0]->fxmaterial = FakeFX();
    return mesh;
}

// A supervisor whose renderer is a headless driver object, with the scene.
class Scene {
public:
    Scene(int objectCount, int lightCount)
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        sv = std::make_unique<NQSupervisor>();
        gl = AttachHeadlessDriver(sv.get());
        sv->m_videomode.height = 768;
        gl->SetState(NQGL_STATE_SHADERS, 1);
        AddObjects(objectCount);
        AddLights(lightCount, float(objectCount) * kSpacing);
    }
    ~Scene()
    {
        sv->m_renderer = gl;
        for (NQLight* light : lights_) {
            sv->RemoveLight(light);
            delete light;
        }
        for (NQMeshObject* object : objects_) {
            if (object->m_handlevalid)
                object->RemovePost(0);
            delete object;
        }
        sv.reset();
        ClearMeshes();
        NQGLHeadless_Reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One frame on renderer, ended with its EndFrame.
    void Frame(NQGL* renderer)
    {
        sv->UpdateObjects(kDt);
        sv->AnimateObjects(kDt);
        sv->PrepareMeshObjects(kDt);
        sv->RenderScene(renderer);
        renderer->EndFrame();
    }

    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;

private:
    // Object i uses mesh i * kMeshes / count; the first object of a mesh
    // holds it, the others instances of it.
    void AddObjects(int count)
    {
        NQMesh* mesh = nullptr;
        for (int i = 0; i < count; ++i) {
            int m = i * kMeshes / count;
            bool first = m != (i ? (i - 1) * kMeshes / count : -1);
            if (first)
                mesh = MakeMesh(sv.get(), m);
            auto* object = new NQMeshObject(first ? mesh : mesh->Instance());
            object->m_position = {float(i % 10) - 4.5f, float(i / 10 % 10) - 4.5f, 10 + float(i) * kSpacing};
            object->AddPost(0);
            objects_.push_back(object);
        }
    }
    // Point lights spread along the objects, each reaching its neighbours.
    void AddLights(int count, float depth)
    {
        for (int i = 0; i < count; ++i) {
            auto* light = new NQLight(NQLIGHT_POINT);
            float step = depth / float(count);
            light->m_position = {0, 0, 10 + (float(i) + 0.5f) * step};
            light->m_range = 2 * step;
            light->m_radius = 2 * step;
            sv->AddLight(light);
            lights_.push_back(light);
        }
    }

    BenchSandbox sandbox_{"nqframebench"};
    FrameHooks hooks_;
    std::vector<NQMeshObject*> objects_;
    std::vector<NQLight*> lights_;
};

// Draw calls and instances in the driver's trace; a draw line ends with
// its instance count.
void CountDraws(benchmark::State& state)
{
    double draws = 0, instances = 0;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace)) {
        if (line.rfind("DrawBuffers ", 0) != 0 && line.rfind("DrawPrimitive ", 0) != 0)
            continue;
        draws += 1;
        instances += std::stod(line.substr(line.rfind(' ') + 1));
    }
    state.counters["draws"] = draws;
    state.counters["instancing"] = draws > 0 ? instances / draws : 0;
}

void BM_FrameDirect(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    NQGLHeadless_ClearTrace();
    scene.Frame(scene.gl);
    CountDraws(state);
    for (auto _ : state) {
        scene.Frame(scene.gl);
        state.PauseTiming();
        NQGLHeadless_ClearTrace();
        state.ResumeTiming();
    }
}

// The main thread's part: pumps the window and replays until told to stop;
// the trace is emptied after each replay so it does not grow.
class ReplayThread {
public:
    explicit ReplayThread(NQGL_Proxy& proxy) : proxy_(proxy), thread_([this] { Run(); }) {}
    ~ReplayThread()
    {
        stop_.store(true, std::memory_order_release);
        thread_.join();
        while (proxy_.ServiceCommands()) {
        }
    }
    ReplayThread(const ReplayThread&) = delete;
    ReplayThread& operator=(const ReplayThread&) = delete;

private:
    void Run()
    {
        while (!stop_.load(std::memory_order_acquire)) {
            proxy_.PumpEvents(0);
            if (proxy_.ServiceCommands())
                NQGLHeadless_ClearTrace();
            else
                std::this_thread::yield();
        }
    }

    NQGL_Proxy& proxy_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_FrameProxied(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    NQGL_Proxy proxy;
    proxy.SetDriver(scene.gl);
    scene.sv->m_renderer = &proxy;
    proxy.Lock();
    // The counting frame is replayed here before the replay thread starts.
    NQGLHeadless_ClearTrace();
    scene.Frame(&proxy);
    while (proxy.ServiceCommands()) {
    }
    CountDraws(state);
    {
        ReplayThread replay(proxy);
        for (auto _ : state)
            scene.Frame(&proxy);
    }
    scene.sv->m_renderer = scene.gl;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"objects", "lights"});
    for (int objects : {1000, 10000})
        for (int lights : {0, 100})
            b->Args({objects, lights});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FrameDirect)->Apply(Sizes);
BENCHMARK(BM_FrameProxied)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
