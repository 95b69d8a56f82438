// The render-command proxy end to end: one scripted game (lights, textures,
// render targets, buffers, draws of every primitive layout, programs, the
// fixed-function path, state, fog, the matrix stack, clipboard, frame buffer,
// options and window events over two frames) is played once on the headless
// driver directly and once through a proxy, recorded on a game thread and
// replayed on this thread. The driver must see the same calls with the same
// data, the queries must answer the same, and the handlers must receive the
// same events.
//
// Calls that may differ by design, and are left out of the comparison:
//   - queries the proxy answers from its cache (GetMatrix, GetViewMatrix,
//     GetProjectionMatrix, GetRenderTargetSize, GetFogEnable, GetAmbient,
//     GetFogColour, GetState, GetLight, IsParameterValid and the like); the
//     answers themselves are compared;
//   - the proxy's own calls for its cache: Build...Matrix, GetState and
//     GetString at binding, GetPolygonCount and GetVertexCount before each
//     replayed EndFrame, and the UpdateLight of every occupied slot that it
//     sends before each BeginScene;
//   - Finish, which the proxy's synchronous flush stands for;
//   - window pumping and handler registration (ProcessEvents, PumpEvents,
//     Set...Handler), which differ in who calls them.
#include <algorithm>
#include <set>

#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/proxytest.h"

namespace {

using namespace proxytest;

const char kProgramSource[] = "uniform tint; uniform scale; uniform world; uniform blob; sampler diffuse; "
                              "buffer lights;";

// What the script reads back, and what reaches the handlers.
struct Answers {
    std::vector<std::string> queries;
    std::vector<std::string> keys;
    std::vector<std::string> mouse;

    void Add(const std::string& what, const float* v, int n)
    {
        std::string line = what;
        for (int i = 0; i < n; ++i)
            line += " " + std::to_string(v[i]);
        queries.push_back(line);
    }
    void Add(const std::string& what, long value) { queries.push_back(what + " " + std::to_string(value)); }
};

void OnChar(int code, void* data) { static_cast<Answers*>(data)->keys.push_back("char " + std::to_string(code)); }
void OnKey(int key, int down, uint32_t flags, void* data)
{
    static_cast<Answers*>(data)->keys.push_back("key " + std::to_string(key) + " " + std::to_string(down) + " " +
                                                std::to_string(flags));
}
void OnMove(uint32_t flags, void* data, float x, float y, float x2, float y2)
{
    static_cast<Answers*>(data)->mouse.push_back("move " + std::to_string(flags) + " " + std::to_string(x) + " " +
                                                 std::to_string(y) + " " + std::to_string(x2) + " " +
                                                 std::to_string(y2));
}
void OnButton(int buttons, uint32_t flags, void* data, float x, float y, float, float)
{
    static_cast<Answers*>(data)->mouse.push_back("button " + std::to_string(buttons) + " " + std::to_string(flags) +
                                                 " " + std::to_string(x) + " " + std::to_string(y));
}

// A material that uses all eight slots, each with a texture of its own, and
// colours and values that differ from one another, so that a slot or value
// lost or moved on the way to the driver changes its trace line.
void FillMaterial(NQMaterial* material, NQTexture (&textures)[8])
{
    for (int i = 0; i < 8; ++i)
        material->*NQMaterial::kSlots[i] = &textures[i];
    float* colours[4] = {material->diffuse, material->ambient, material->specular, material->factor};
    for (int i = 0; i < 16; ++i)
        colours[i / 4][i % 4] = 0.25f + float(i) / 16.0f;
    material->specularpower = 12.0f;
    material->illumination = 0.75f;
    material->alphareference = 0.5f;
    material->flags = 0x10;
}

// One texture through gl for each slot, of a size of its own (the first is
// 8x8).
void MakeSlotTextures(NQGL* gl, NQTexture (&textures)[8])
{
    for (int i = 0; i < 8; ++i) {
        GImage image = MakeImage(8 - i, 8, true, uint8_t(i + 1));
        textures[i].handle = gl->CreateTexture(&image, 0x101);
        NQFree(image.ptr);  // still the caller's on the driver directly; null through the proxy
    }
}

// The scene data the script draws; the same in both runs.
struct Scene {
    Scene()
    {
        positions.resize(24);
        for (int i = 0; i < 24; ++i)
            normals.push_back(float(i % 3) - 1.0f);
        for (int i = 0; i < 32; ++i)
            colours.push_back(float(i) / 32.0f);
        for (int i = 0; i < 32; ++i)
            texcoords.push_back(float(i) * 0.125f);
        for (int i = 0; i < 8; ++i) {
            sizes.push_back(1.0f + float(i));
            extra.push_back(0x100u + uint32_t(i));
        }
        Restore();  // an odd index count: padding in the record
        light[0].m_position = {10, 20, 30};
        light[1].m_colour[1] = 0.5f;
        FillMaterial(&material, textures);
    }

    // The arrays as they were before the last draws overwrote them.
    void Restore()
    {
        for (int i = 0; i < 24; ++i)
            positions[size_t(i)] = float(i) * 0.5f - 3.0f;
        indices = {0, 1, 2, 2, 1, 3, 3, 4, 5};
    }

    NQProxyPrimitive Lines()
    {
        NQProxyPrimitive p = {};
        p.kind = 3;
        p.count = 6;
        p.positions = positions.data();
        p.colours = colours.data();
        return p;
    }
    NQProxyPrimitive Points()
    {
        NQProxyPrimitive p = {};
        p.kind = 1;
        p.count = 8;
        p.positions = positions.data();
        p.colours = colours.data();
        float size = 2.0f;
        std::memcpy(&p.texcoords, &size, sizeof size);
        p.normals = sizes.data();
        p.third = extra.data();
        return p;
    }
    NQProxyPrimitive Strip()
    {
        NQProxyPrimitive p = {};
        p.kind = 5 | 0x4000;
        p.count = 4;
        p.positions = positions.data();
        p.texcoords = texcoords.data();
        p.normals = normals.data();
        return p;
    }
    NQProxyPrimitive Indexed(bool wide)
    {
        NQProxyPrimitive p = {};
        p.kind = 6 | (wide ? uint32_t(NQPRIM_TWO_TEXCOORD_SETS) : 0u);
        p.count = 6;
        p.positions = positions.data();
        p.texcoords = texcoords.data();
        p.normals = normals.data();
        SetIndexCount(&p, int32_t(indices.size()));
        p.indices = indices.data();
        return p;
    }

    std::vector<float> positions, colours, texcoords, normals, sizes;
    std::vector<uint32_t> extra;
    std::vector<uint16_t> indices;
    NQLight light[2] = {NQLight(NQLIGHT_DIRECTIONAL), NQLight(NQLIGHT_POINT)};
    NQTexture textures[8]{};  // the material's slots in order
    NQMaterial material{};
    NQGLEffect* effect = nullptr;
    NQGLParamHandle tint, scale, world, blob, diffuse, lights;
};

// Fills a buffer through its BeginUpdate and EndUpdate.
template <class Buffer>
void Fill(Buffer* buffer, int offset, int size, uint8_t seed, Answers& answers)
{
    void* data = nullptr;
    int ok = buffer->BeginUpdate(offset, size, &data, 0);
    answers.Add("BeginUpdate", ok);
    if (!ok)
        return;
    int bytes = size ? size : 48 - offset;
    for (int i = 0; i < bytes; ++i)
        static_cast<uint8_t*>(data)[i] = uint8_t(seed + i);
    answers.Add("EndUpdate", buffer->EndUpdate());
}

class Script {
public:
    Script(NQGL* gl, Scene& s, Answers& a, std::function<void()> events) : gl(gl), s(s), a(a), events(events) {}

    void Run()
    {
        gl->SetCharHandler(OnChar, &a);
        gl->SetKeyHandler(OnKey, &a);
        gl->SetMouseMoveHandler(OnMove, &a);
        gl->SetMouseButtonHandler(OnButton, &a);
        gl->SetTextInput(1);
        gl->CaptureMouse(0);
        for (int frame = 0; frame < 2; ++frame)
            Frame(frame);
        gl->DeleteVertexBuffer(vb);
        gl->DeleteIndexBuffer(ib);
        gl->DeleteConstantBuffer(cb);
        gl->DeleteTexture(rt);
        for (NQTexture& texture : s.textures)
            gl->DeleteTexture(texture.handle);
    }

private:
    void Frame(int f)
    {
        Inject(f);
        events();
        View(f);
        if (f == 0)
            Create();
        Buffers(f);
        a.Add("BeginScene", gl->BeginScene());
        Lights(f);
        Targets();
        Matrices(f);
        States();
        Draws(f);
        Programs();
        FixedFunction();
        if (f == 1)
            Window();
        gl->EndScene();
        a.Add("EndFrame", gl->EndFrame());
    }

    void Inject(int f)
    {
        NQGLHeadlessEvent key = {NQGLHEADLESS_KEY, 65 + f, 1, 0x10, 0, 0, 0, 0};
        NQGLHeadlessEvent up = {NQGLHEADLESS_KEY, 65 + f, 0, 0, 0, 0, 0, 0};
        NQGLHeadlessEvent ch = {NQGLHEADLESS_CHAR, 'a' + f, 0, 0, 0, 0, 0, 0};
        NQGLHeadlessEvent move = {NQGLHEADLESS_MOUSE_MOVE, 0, 0, 0, 1.5f + f, 2.5f, 0, 0};
        NQGLHeadlessEvent button = {NQGLHEADLESS_MOUSE_BUTTON, 1, 0, 0, 3.0f, 4.0f + f, 0, 0};
        for (const NQGLHeadlessEvent& e : {key, ch, move, up, button})
            NQGLHeadless_InjectEvent(&e);
    }

    void View(int f)
    {
        gl->SetFieldOfView(60.0f + float(f));
        gl->SetNearClip(1.0f);
        gl->SetFarClip(5000.0f);
        GVector eye = {0, 2, -10.0f + float(f)}, dir = {0, 0, 1}, up = {0, 1, 0};
        GVector eye1 = {5, 0, 0}, dir1 = {-1, 0, 0};
        gl->SetCamera(0, &eye, &dir, &up);
        gl->SetCamera(1, &eye1, &dir1, &up);
        Matrix4 m;
        gl->GetViewMatrix(0, &m);
        a.Add("view0", m.m, 16);
        gl->GetViewMatrix(1, &m);
        a.Add("view1", m.m, 16);
        gl->GetProjectionMatrix(0, &m);
        a.Add("projection", m.m, 16);
        gl->SetAmbient(0.2f, 0.3f, 0.4f);
        float ambient[3];
        gl->GetAmbient(&ambient[0], &ambient[1], &ambient[2]);
        a.Add("ambient", ambient, 3);
        const float fog[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        gl->SetFogMode(1);
        gl->SetFogStart(100.0f);
        gl->SetFogEnd(900.0f + float(f));
        gl->SetFogDensity(0.5f);
        gl->SetFogColour(fog);
        gl->SetFogEnable(f == 0);
        float back[4];
        gl->GetFogColour(back);
        a.Add("fog", back, 4);
        a.Add("fogenable", gl->GetFogEnable());
    }

    void Create()
    {
        MakeSlotTextures(gl, s.textures);
        tex = s.textures[0].handle;
        GImage empty = MakeImage(0, 0, false);
        rt = gl->CreateTexture(&empty, NQGL_TEXTURE_RENDER_TARGET);
        a.Add("rt size", long(empty.width) * 10000 + empty.height);
        vb = gl->CreateVertexBuffer(4, 12, 0x2, 0);
        ib = gl->CreateIndexBuffer(18, 2, 0);
        cb = gl->CreateConstantBuffer(64, 1);
    }

    void Buffers(int f)
    {
        if (f == 0) {
            Fill(vb, 0, 0, 1, a);
            Fill(ib, 0, 18, 0, a);
            Fill(cb, 16, 16, 9, a);
        } else {
            Fill(vb, 12, 24, 50, a);
        }
    }

    void Lights(int f)
    {
        if (f == 0) {
            slot0 = gl->AddLight(&s.light[0]);
            slot1 = gl->AddLight(&s.light[1]);
            a.Add("slots", slot0 * 10 + slot1);
            gl->EnableLight(slot0, 1);
            return;
        }
        s.light[0].m_position = {1, 2, 3};
        gl->UpdateLight(slot0, &s.light[0]);
        gl->RemoveLight(slot1);
        gl->EnableLight(slot0, 0);
        a.Add("light0", gl->GetLight(slot0) == &s.light[0]);
    }

    void Targets()
    {
        gl->SetRenderTarget(rt, 0);
        float size[2];
        gl->GetRenderTargetSize(&size[0], &size[1]);
        a.Add("target", size, 2);
        gl->SetClearColour(0.5f, 0.25f, 0, 1);
        gl->SetClearDepth(1.0f);
        gl->SetClearStencil(3);
        gl->Clear(7);
        gl->SetViewport(0, 0, 0.5f, 0.5f);
        Matrix4 m;
        gl->GetProjectionMatrix(2, &m);
        a.Add("projection half", m.m, 16);
        gl->SetRenderTarget(nullptr, 0);
        gl->SetViewport(0, 0, 1, 1);
        gl->Clear(6);
    }

    void Matrices(int f)
    {
        Matrix4 m, other;
        Matrix4Identity(&other);
        other.m[3] = 7.0f;
        GVector move = {1, 2, 3}, axis = {0, 1, 0}, grow = {2, 2, 2};
        Quaternion q = {0, 0.6f, 0, 0.8f};
        gl->SetMatrixMode(-1);
        gl->LoadIdentity();
        gl->PushMatrix();
        gl->Translate(&move);
        gl->Rotate(0.5f + float(f), &axis);
        gl->RotateQuaternion(&q);
        gl->Scale(&grow);
        gl->MultMatrix(&other);
        gl->GetMatrix(&m);
        a.Add("world", m.m, 16);
        gl->SetMatrixMode(0);
        gl->PushMatrix();
        gl->Translate(&move);
        gl->PopMatrix();
        gl->SetMatrixMode(-1);
        gl->PopMatrix();
        gl->GetMatrix(&m);
        a.Add("world popped", m.m, 16);
        gl->LoadMatrix(&other);
        gl->SetViewMatrix(&other);
        gl->SetProjectionMatrix(&other);
        gl->GetViewMatrix(0, &m);
        a.Add("view set", m.m, 16);
    }

    void States()
    {
        gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
        a.Add("render mode", gl->GetState(NQGL_STATE_RENDER_MODE));
        gl->SetScissor(0.1f, 0.2f, 0.3f, 0.4f);
        gl->SetState(NQGL_STATE_SCISSOR, 1);
        float scissor[4];
        gl->GetScissor(scissor);
        a.Add("scissor", scissor, 4);
        gl->SetProjectionOffset(0, 0);
        gl->SetState(NQGL_STATE_SCISSOR, 0);
        gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
        int32_t value = 42;
        a.Add("control", gl->Control(NQGL_CONTROL_VALUE, &value));
    }

    void Draws(int f)
    {
        gl->SetMaterialFlags(s.material.flags);
        a.Add("material", gl->SetMaterial(&s.material));
        if (f == 1) {
            // Empty slots between set ones stay where they are.
            NQMaterial sparse = s.material;
            sparse.bumpmap = nullptr;
            sparse.texture6 = nullptr;
            a.Add("sparse material", gl->SetMaterial(&sparse));
            gl->SetMaterial(&s.material);
        }
        s.Restore();
        NQProxyPrimitive lines = s.Lines(), points = s.Points(), strip = s.Strip();
        NQProxyPrimitive indexed = s.Indexed(true), plain = s.Indexed(false);
        gl->DrawPrimitive(AsPrimitive(&lines), 0);
        gl->DrawPrimitive(AsPrimitive(&points), 1);
        gl->DrawPrimitive(AsPrimitive(&strip), 0);
        gl->DrawPrimitive(AsPrimitive(&indexed), 0);
        gl->DrawBuffers(vb, nullptr, AsPrimitive(&plain), 3);
        // With an index buffer the indices come from the buffer.
        plain.indices = nullptr;
        gl->DrawBuffers(vb, ib, AsPrimitive(&plain), 1);
        // The game may change its arrays as soon as a call returns; the
        // proxy's replay, later, must still draw what was there.
        std::fill(s.positions.begin(), s.positions.end(), -1.0f);
        std::fill(s.indices.begin(), s.indices.end(), uint16_t(0));
    }

    void Programs()
    {
        const float v4[4] = {1, 2, 3, 4};
        const float one = 0.75f;
        Matrix4 m;
        Matrix4Identity(&m);
        const uint8_t blob[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        gl->SetProgram(s.effect);
        a.Add("valid", s.effect->IsParameterValid(&s.tint, gl));
        s.effect->SetVector4(&s.tint, v4, gl, 0);
        s.effect->SetVector3(&s.tint, v4, gl, 1);
        s.effect->SetVector2(&s.tint, v4, gl, 2);
        s.effect->SetFloat(&s.scale, &one, gl, 0);
        s.effect->SetMatrix(&s.world, &m, gl, 0);
        s.effect->SetParameterData(&s.blob, blob, sizeof blob, gl, 0);
        s.effect->SetTexture(&s.diffuse, tex, 1, gl);
        s.effect->SetBuffer(&s.lights, cb, gl);
        gl->SetVertexProgram(s.effect);
        gl->SetFragmentProgram(nullptr);
        gl->SetProgram(nullptr);
    }

    // The material path of a material with texture stages of its own.
    void FixedFunction()
    {
        gl->FixedFunction1(1);
        gl->FixedFunction2(3);
        gl->FixedFunction3(2);
        gl->FixedFunction10(1);
        gl->FixedFunction11(4, 5);
        gl->FixedFunction12(1);
        gl->FixedFunction13(4, 0.5f);
        gl->SetRenderState(60, 0x7f102030);
        gl->SetStageTexture(0, tex);
        for (int state : {1, 2, 3, 26, 4, 5, 6, 27, 28, 11, 32})
            gl->SetTextureStageState(0, state, state + 100);
        gl->SetTextureOption(tex, 16, 2);
    }

    void Window()
    {
        gl->SetClipboardText("pilot", 5);
        char* text = gl->GetClipboardText();
        a.queries.push_back(std::string("clipboard ") + (text ? text : "null"));
        gl->FreeText(text);
        int pitch = 0;
        void* pixels = gl->LockFrameBuffer(&pitch);
        a.Add("framebuffer", pixels != nullptr);
        a.Add("pitch", pitch);
        gl->UnlockFrameBuffer();
        gl->Finish();
        NQGLOptions* options = gl->GetOptions();
        a.Add("options", options ? options->count : -1);
        gl->SetOptions(options);
    }

    NQGL* gl;
    Scene& s;
    Answers& a;
    std::function<void()> events;
    NQGLTexture* tex = nullptr;
    NQGLTexture* rt = nullptr;
    NQGLVB* vb = nullptr;
    NQGLIB* ib = nullptr;
    NQGLCB* cb = nullptr;
    int slot0 = -1;
    int slot1 = -1;
};

// The driver's program and its parameters, made before any proxy exists.
void Compile(NQGL* driver, Scene& s)
{
    NQGLEffect* program = driver->CreateVertexProgram(kProgramSource, sizeof kProgramSource - 1, 0);
    ASSERT_NE(program, nullptr);
    s.effect = program;
    program->GetParameterHandle("tint", &s.tint);
    program->GetParameterHandle("scale", &s.scale);
    program->GetParameterHandle("world", &s.world);
    program->GetParameterHandle("blob", &s.blob);
    program->GetParameterHandle("diffuse", &s.diffuse);
    program->GetParameterHandle("lights", &s.lights);
}

const std::set<std::string> kLeftOut = {
    // answered from the cache
    "GetMatrix", "GetViewMatrix", "GetProjectionMatrix", "GetCamera", "GetViewport", "GetScissor",
    "GetProjectionOffset", "GetRenderTargetSize", "GetFieldOfView", "GetNearClip", "GetFarClip", "GetAmbient",
    "GetFogColour", "GetFogEnable", "GetState", "GetLight", "GetString", "GetVideoMemorySize", "GetDrawCallCount",
    "IsParameterValid",
    // the proxy's own calls for its cache
    "BuildLookAtMatrix", "BuildProjectionMatrix", "GetPolygonCount", "GetVertexCount",
    // stood for by the synchronous flush
    "Finish",
    // window pumping and handler registration
    "ProcessEvents", "PumpEvents", "SetCharHandler", "SetKeyHandler", "SetMouseMoveHandler",
    "SetMouseButtonHandler"};

std::vector<std::string> Compared(const std::vector<std::string>& trace)
{
    std::vector<std::string> kept;
    for (const std::string& line : trace)
        if (!kLeftOut.count(Operation(line)))
            kept.push_back(line);
    return kept;
}

// Drops the light refresh the proxy sends before each BeginScene.
std::vector<std::string> WithoutLightRefresh(std::vector<std::string> trace)
{
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] != "BeginScene")
            continue;
        size_t first = i;
        while (first > 0 && Operation(trace[first - 1]) == "UpdateLight")
            --first;
        trace.erase(trace.begin() + long(first), trace.begin() + long(i));
        i = first;
    }
    return trace;
}

TEST(ProxyTrace, MultithreadedFrameLeavesTheSameCallsAsTheDriverDirectly)
{
    HeadlessReset reset;
    NQGLHeadless_SetTraceDetail(1);

    // Single-threaded: the script calls the driver; the window is pumped as
    // the supervisor's single-threaded event step does.
    Answers direct;
    std::vector<std::string> directTrace;
    {
        Driver driver;
        Scene scene;
        Compile(driver.get(), scene);
        NQGLHeadless_ClearTrace();
        Script(driver.get(), scene, direct, [&] {
            driver->ProcessEvents(0);
            driver->PumpEvents(0);
        }).Run();
        directTrace = Trace();
    }

    // Multithreaded: the script records on a game thread into the proxy, this
    // thread pumps and replays.
    Answers proxied;
    std::vector<std::string> proxiedTrace;
    {
        Driver driver;
        Scene scene;
        Compile(driver.get(), scene);
        NQGL_Proxy proxy;
        proxy.SetDriver(driver.get());
        std::unique_ptr<NQGLEffect> wrapper(NQGLEffect_Proxy::Create(&proxy, scene.effect));
        scene.effect = wrapper.get();
        NQGLHeadless_ClearTrace();
        RunAsGameThread(proxy, [&] {
            Script(&proxy, scene, proxied, [&] { proxy.ProcessEvents(0); }).Run();
            EXPECT_TRUE(Eventually([&] {
                proxy.ProcessEvents(0);
                return proxied.keys.size() + proxied.mouse.size() >= direct.keys.size() + direct.mouse.size();
            }));
        });
        proxiedTrace = Trace();
    }

    EXPECT_EQ(proxied.queries, direct.queries);
    EXPECT_EQ(proxied.keys, direct.keys);
    EXPECT_EQ(proxied.mouse, direct.mouse);
    EXPECT_EQ(direct.keys.size(), 6u);
    EXPECT_EQ(direct.mouse.size(), 4u);

    std::vector<std::string> expected = Compared(directTrace);
    std::vector<std::string> seen = WithoutLightRefresh(Compared(proxiedTrace));
    EXPECT_EQ(seen, expected);
    // The comparison covers the whole frame.
    for (const char* op : {"DrawPrimitive", "DrawBuffers", "CreateTexture", "EndUpdate", "AddLight", "SetMaterial",
                           "SetTextureStageState", "SetTexture", "SetBuffer", "GetClipboardText", "EndFrame"})
        EXPECT_NE(std::find_if(expected.begin(), expected.end(),
                               [&](const std::string& l) { return Operation(l) == op; }),
                  expected.end())
            << op;
    // The light refresh sends the occupied slots' current values.
    EXPECT_EQ(std::count(proxiedTrace.begin(), proxiedTrace.end(), "UpdateLight 0"), 2);
}

// The comparison above sees what a SetMaterial carries: a proxy that lost or
// moved any texture slot, a colour or value, or the flag word would leave a
// line that differs from the driver's own.
TEST(ProxyTrace, AMaterialChangedOnTheWayWouldShow)
{
    HeadlessReset reset;
    NQGLHeadless_SetTraceDetail(1);
    auto setMaterialLines = [] { return TraceOf("SetMaterial"); };

    std::vector<std::string> proxied;
    {
        Driver driver;
        NQGL_Proxy proxy;
        proxy.SetDriver(driver.get());
        NQTexture textures[8]{};
        NQMaterial material{};
        RunAsGameThread(proxy, [&] {
            MakeSlotTextures(&proxy, textures);
            FillMaterial(&material, textures);
            proxy.SetMaterial(&material);
        });
        proxied = setMaterialLines();
    }

    Driver driver;
    NQTexture textures[8]{};
    NQMaterial material{};
    MakeSlotTextures(driver.get(), textures);
    FillMaterial(&material, textures);
    NQGLHeadless_ClearTrace();
    driver->SetMaterial(&material);
    ASSERT_EQ(proxied, setMaterialLines());
    ASSERT_EQ(proxied.size(), 1u);

    // What a faulty proxy might hand over instead.
    std::vector<std::pair<std::string, std::function<void(NQMaterial&)>>> faults;
    for (int i = 0; i < 8; ++i) {
        NQTexture* NQMaterial::*slot = NQMaterial::kSlots[i];
        NQTexture* NQMaterial::*next = NQMaterial::kSlots[(i + 1) % 8];
        faults.push_back({"slot " + std::to_string(i) + " dropped", [slot](NQMaterial& m) { m.*slot = nullptr; }});
        faults.push_back({"slot " + std::to_string(i) + " swapped with the next",
                          [slot, next](NQMaterial& m) { std::swap(m.*slot, m.*next); }});
    }
    faults.push_back({"a texture not loaded", [&](NQMaterial&) { textures[3].handle = nullptr; }});
    faults.push_back({"factor alpha lost", [](NQMaterial& m) { m.factor[3] = 0; }});
    faults.push_back({"specular power lost", [](NQMaterial& m) { m.specularpower = 0; }});
    faults.push_back({"alpha reference lost", [](NQMaterial& m) { m.alphareference = 0; }});
    faults.push_back({"flag word lost", [](NQMaterial& m) { m.flags = 0; }});
    for (auto& [what, fault] : faults) {
        NQTexture saved = textures[3];
        NQMaterial changed = material;
        fault(changed);
        NQGLHeadless_ClearTrace();
        driver->SetMaterial(&changed);
        EXPECT_NE(setMaterialLines(), proxied) << what;
        textures[3] = saved;
    }
}

} // namespace
