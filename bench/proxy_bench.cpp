// The render-command proxy's cost: one scripted frame (view, lights, a
// hundred transformed objects each with a material, program parameters and
// an indexed draw, buffer draws with updates, state changes) played on the
// headless driver directly, beside the same frame recorded into a proxy and
// replayed on that driver. Counters: bytes recorded per frame, and the
// ratio is read from the two times. The headless driver's trace is cleared
// every frame outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"
#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/nqobject.h"

namespace {

constexpr int kObjects = 100;
const char kSource[] = "uniform world; uniform tint;";

struct Frame {
    explicit Frame(NQGL* driver)
    {
        for (int i = 0; i < 24 * 3; ++i)
            positions.push_back(float(i % 17));
        texcoords.assign(24 * 2, 0.5f);
        normals.assign(24 * 3, 0.25f);
        for (int i = 0; i < 36; ++i)
            indices.push_back(uint16_t(i % 24));
        primitive.kind = 6;
        primitive.count = 24;
        primitive.positions = positions.data();
        primitive.texcoords = texcoords.data();
        primitive.normals = normals.data();
        int32_t count = 36;
        std::memcpy(&primitive.third, &count, sizeof count);
        primitive.indices = indices.data();
        program = driver->CreateVertexProgram(kSource, sizeof kSource - 1, 0);
        program->GetParameterHandle("world", &world);
        program->GetParameterHandle("tint", &tint);
        effect = program;
    }

    // Buffers live across frames, made through gl (the proxy or the driver).
    void MakeBuffers(NQGL* gl)
    {
        vb = gl->CreateVertexBuffer(24, 32, 0x12, 0);
        ib = gl->CreateIndexBuffer(72, 2, 0);
        for (int i = 0; i < 8; ++i)
            gl->AddLight(&lights[i]);
    }

    void Play(NQGL* gl)
    {
        GVector eye = {0, 0, -50}, dir = {0, 0, 1}, up = {0, 1, 0};
        gl->SetFieldOfView(60);
        gl->SetCamera(0, &eye, &dir, &up);
        gl->BeginScene();
        gl->Clear(7);
        void* data = nullptr;
        if (vb->BeginUpdate(0, 0, &data, 0)) {
            std::memset(data, 1, 24 * 32);
            vb->EndUpdate();
        }
        gl->SetProgram(effect);
        const float colour[4] = {1, 0.5f, 0.25f, 1};
        for (int i = 0; i < kObjects; ++i) {
            GVector at = {float(i % 10), float(i / 10), 0};
            Quaternion q = {0, 0, 0, 1};
            gl->PushMatrix();
            gl->Translate(&at);
            gl->RotateQuaternion(&q);
            Matrix4 m;
            gl->GetMatrix(&m);
            effect->SetMatrix(&world, &m, gl, 0);
            effect->SetVector4(&tint, colour, gl, 0);
            gl->SetMaterialFlags(material.flags);
            gl->SetMaterial(&material);
            gl->DrawPrimitive(reinterpret_cast<NQPrimitive*>(&primitive), 0);
            gl->PopMatrix();
        }
        NQProxyPrimitive bufferDraw = primitive;
        for (int i = 0; i < 20; ++i)
            gl->DrawBuffers(vb, ib, reinterpret_cast<NQPrimitive*>(&bufferDraw), 4);
        gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
        gl->EndScene();
    }

    std::vector<float> positions, texcoords, normals;
    std::vector<uint16_t> indices;
    NQProxyPrimitive primitive = {};
    NQMaterial material{};
    NQLight lights[8];
    NQGLEffect* program = nullptr;
    NQGLEffect* effect = nullptr;
    NQGLParamHandle world, tint;
    NQGLVB* vb = nullptr;
    NQGLIB* ib = nullptr;
};

struct Driver {
    Driver()
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetDesktop(64, 64, 32);  // a small frame to present
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    }
    ~Driver()
    {
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }
    NQGL* gl;
};

void ClearTrace(benchmark::State& state)
{
    state.PauseTiming();
    NQGLHeadless_ClearTrace();
    state.ResumeTiming();
}

void BM_FrameOnTheDriver(benchmark::State& state)
{
    Driver driver;
    Frame frame(driver.gl);
    frame.MakeBuffers(driver.gl);
    for (auto _ : state) {
        frame.Play(driver.gl);
        driver.gl->EndFrame();
        ClearTrace(state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOnTheDriver);

// A proxy bound to the driver, recording the frame with the program wrapped.
struct Proxied {
    Proxied() : frame(driver.gl)
    {
        proxy.SetDriver(driver.gl);
        proxy.Lock();
        wrapper.reset(NQGLEffect_Proxy::Create(&proxy, frame.program));
        frame.effect = wrapper.get();
        frame.MakeBuffers(&proxy);
    }
    // Plays and hands over one frame; the bytes it recorded.
    uint32_t Record()
    {
        frame.Play(&proxy);
        uint32_t bytes = proxy.RecordedBytes();
        proxy.EndFrame();
        return bytes;
    }
    void Replay()
    {
        while (proxy.ServiceCommands()) {
        }
    }

    Driver driver;
    Frame frame;
    NQGL_Proxy proxy;
    std::unique_ptr<NQGLEffect> wrapper;
};

// Recording and replay on one thread, one after the other: the proxy's
// whole added cost per frame.
void BM_FrameThroughTheProxy(benchmark::State& state)
{
    Proxied p;
    uint32_t bytes = 0;
    for (auto _ : state) {
        bytes = p.Record();
        p.Replay();
        ClearTrace(state);
    }
    state.counters["record_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameThroughTheProxy);

// Recording alone, as the game thread pays it.
void BM_FrameRecordOnly(benchmark::State& state)
{
    Proxied p;
    for (auto _ : state) {
        p.Record();
        state.PauseTiming();
        p.Replay();
        NQGLHeadless_ClearTrace();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameRecordOnly);

} // namespace

BENCHMARK_MAIN();
