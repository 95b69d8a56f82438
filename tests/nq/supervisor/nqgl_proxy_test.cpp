// The render-command proxy on one thread: what it records, caches, forwards
// and refuses, its states, matrices, lights, textures, buffers and effect
// wrappers, checked against the headless driver's trace after a replay.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/proxytest.h"
#include "testlog.h"

namespace {

using namespace proxytest;

class ProxyTest : public ::testing::Test {
protected:
    // Every test starts bound and locked, with an empty driver trace.
    void SetUp() override { Bind(); }
    void Bind()
    {
        // Binding copies the display values and the query strings from the driver; tests that
        // change driver state call Bind or SetDriver again so the proxy picks the change up.
        proxy.SetDriver(driver.get());
        proxy.Lock();
        // Clears what binding asked of the driver, so each test's trace holds only the calls it
        // made itself.
        NQGLHeadless_ClearTrace();
    }
    // Hands the recorded commands over and replays them, as a frame's flip
    // and the main thread do.
    void Replay()
    {
        proxy.Flip();
        // ServiceCommands returns nonzero for each handed-over buffer it replays, so the loop
        // drains everything flipped so far.
        while (proxy.ServiceCommands()) {
        }
    }
    Matrix4 Projection(int i)
    {
        Matrix4 m;
        proxy.GetProjectionMatrix(i, &m);
        return m;
    }
    Matrix4 World()
    {
        Matrix4 m;
        proxy.GetMatrix(&m);
        return m;
    }

    // Members are destroyed in reverse order, so the proxy goes first, then the driver, then the
    // headless reset.
    HeadlessReset reset;
    Driver driver;
    NQGL_Proxy proxy;
};

// ---------------------------------------------------------------------------
// Binding and the cache

TEST_F(ProxyTest, BindingCopiesTheDisplayAndCachesTheQueryStrings)
{
    EXPECT_EQ(proxy.displayWidth, 1024);
    EXPECT_EQ(proxy.displayHeight, 768);
    EXPECT_EQ(proxy.colourDepth, 32);
    EXPECT_STREQ(proxy.GetString("GL_RENDERER"), "Headless");
    EXPECT_STREQ(proxy.GetString("GL_VERSION"), "1.40 headless");
    // A null answer from the driver is cached as an empty string, but GL_EXTENSIONS and a null
    // name answer null.
    EXPECT_STREQ(proxy.GetString("evicttextures"), "");  // the driver answers null
    EXPECT_EQ(proxy.GetString("GL_EXTENSIONS"), nullptr);
    EXPECT_EQ(proxy.GetString(nullptr), nullptr);
    EXPECT_EQ(proxy.GetVideoMemorySize(), driver->GetVideoMemorySize());
    float width, height;
    proxy.GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 1024.0f);
    EXPECT_EQ(height, 768.0f);
    // Nothing above reached the driver but the query made here.
    EXPECT_EQ(Trace(), std::vector<std::string>{"GetVideoMemorySize"});
}

TEST_F(ProxyTest, FlagStatesAnswerTheirBitAndValuesTheirValue)
{
    // The driver's state is set before binding so the proxy's copy starts from these values.
    driver->SetState(8, 5);
    driver->SetState(27, 6);
    driver->SetState(5, 7);
    driver->SetState(21, 1);
    driver->SetState(7, 3);
    Bind();
    struct Case {
        int id;
        int expected;
    } cases[] = {{0, 8}, {2, 0x10}, {4, 2}, {21, 0x800}, {17, 0}, {5, 7}, {8, 5}, {27, 6}, {25, 0}, {14, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(proxy.GetState(c.id), c.expected) << c.id;
    EXPECT_EQ(proxy.GetState(7), 3);  // forwarded at once
    EXPECT_EQ(TraceOf("GetState"), std::vector<std::string>{"GetState 7"});

    // Setters update the cached state at once and are recorded for the driver: 14 set to 1 reads
    // back as its bit, 0x20.
    proxy.SetState(0, 0);
    proxy.SetState(14, 1);
    proxy.SetState(8, 11);
    proxy.SetState(26, 1);
    EXPECT_EQ(proxy.GetState(0), 0);
    EXPECT_EQ(proxy.GetState(14), 0x20);
    EXPECT_EQ(proxy.GetState(8), 11);
    EXPECT_EQ(proxy.GetState(26), 1);
    Replay();
    // The replay sends the sets in the order they were made.
    EXPECT_EQ(TraceOf("SetState"),
              (std::vector<std::string>{"SetState 0 0", "SetState 14 1", "SetState 8 11", "SetState 26 1"}));
}

TEST_F(ProxyTest, FogEnableIsBitOneOfTheStateWord)
{
    // Any nonzero value switches fog on and reads back as 1.
    proxy.SetFogEnable(5);
    EXPECT_EQ(proxy.GetFogEnable(), 1);
    proxy.SetFogEnable(0);
    EXPECT_EQ(proxy.GetFogEnable(), 0);
}

TEST_F(ProxyTest, CopyStateFromTakesTheViewLightsAndFogOfAnotherProxy)
{
    NQLight light;
    GVector eye = {1, 2, 3}, dir = {0, 0, 1}, up = {0, 1, 0};
    proxy.SetFieldOfView(70);
    proxy.SetNearClip(2);
    proxy.SetFarClip(300);
    proxy.SetCamera(2, &eye, &dir, &up);
    proxy.SetViewport(0, 0, 0.5f, 1);
    proxy.SetFogEnable(1);
    proxy.AddLight(&light);

    NQGL_Proxy shadow;
    shadow.SetDriver(driver.get());
    shadow.CopyStateFrom(&proxy);
    EXPECT_EQ(shadow.GetFieldOfView(), 70.0f);
    EXPECT_EQ(shadow.GetNearClip(), 2.0f);
    EXPECT_EQ(shadow.GetFarClip(), 300.0f);
    GVector position;
    shadow.GetCamera(2, &position, nullptr, nullptr);
    EXPECT_EQ(position.z, 3.0f);
    float viewport[4];
    shadow.GetViewport(viewport);
    EXPECT_EQ(viewport[2], 0.5f);
    // Lights are shared by pointer, not copied.
    EXPECT_EQ(shadow.GetLight(0), &light);
    EXPECT_EQ(shadow.GetFogEnable(), 1);
    Matrix4 mine, theirs;
    proxy.GetViewMatrix(2, &mine);
    shadow.GetViewMatrix(2, &theirs);
    EXPECT_TRUE(Matrix4Equal(mine, theirs));
    // The light lives on the test's stack, and the fixture's proxy outlives the test body, so its
    // slot is emptied before the light goes.
    proxy.RemoveLight(0);
}

// ---------------------------------------------------------------------------
// Refused operations and invariants

TEST_F(ProxyTest, RefusedOperationsAreFatal)
{
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"SetDisplayMode", [&] { proxy.SetDisplayMode(0, "x"); }},
        {"Reserved1", [&] { proxy.Reserved1(); }},
        {"Reserved2", [&] { proxy.Reserved2(); }},
        {"Reserved3", [&] { proxy.Reserved3(); }},
        {"Reserved6", [&] { proxy.Reserved6(); }},
        {"IsValid", [&] { proxy.IsValid(); }},
        {"Reserved7", [&] { proxy.Reserved7(); }},
        {"FixedFunction4", [&] { proxy.FixedFunction4(); }},
        {"FixedFunction9", [&] { proxy.FixedFunction9(); }},
        {"GetProgramSuffix", [&] { proxy.GetProgramSuffix("p", 0); }},
        {"CreateVertexProgram", [&] { proxy.CreateVertexProgram("x", 1, 0); }},
        {"CreateFragmentProgram", [&] { proxy.CreateFragmentProgram("x", 1); }},
        {"LinkProgram", [&] { proxy.LinkProgram(nullptr, nullptr); }},
        {"DeleteProgram", [&] { proxy.DeleteProgram(nullptr, 0); }},
        {"Reserved9", [&] { proxy.Reserved9(); }},
        {"Reserved10", [&] { proxy.Reserved10(); }},
        {"GetState 6", [&] { proxy.GetState(6); }},
        {"GetState 30", [&] { proxy.GetState(30); }},
        {"SetState 17", [&] { proxy.SetState(17, 1); }},
        {"SetState 27", [&] { proxy.SetState(27, 1); }},
        {"DrawBuffers without vertices", [&] {
             NQGLIB* ib = proxy.CreateIndexBuffer(6, 2, 0);
             NQProxyPrimitive p = {};
             proxy.DrawBuffers(nullptr, ib, AsPrimitive(&p), 1);
         }},
        {"buffer Lock", [&] { proxy.CreateVertexBuffer(1, 4, 0, 0)->Lock(); }},
        {"Reserved8 replay", [&] {
             proxy.Reserved8();
             Replay();
         }},
    };
    // Each call hits a false assertion. dup2 points standard output at standard error, where
    // EXPECT_DEATH looks for the assertion text. The Reserved8 case fails only during the replay,
    // not when it is recorded.
    for (const auto& [name, call] : refused)
        EXPECT_DEATH((dup2(2, 1), call()), "Assertion failed!\nnq/supervisor/nqgl_proxy.func:[0-9]+\nExpression: false\n")
            << name;
}

TEST_F(ProxyTest, SetCameraNeedsAllThreeVectors)
{
    GVector v = {0, 0, 1};
    // Each missing vector trips its own assertion, named by its parameter.
    EXPECT_DEATH((dup2(2, 1), proxy.SetCamera(0, nullptr, &v, &v)), "Expression: pos!=NULL");
    EXPECT_DEATH((dup2(2, 1), proxy.SetCamera(0, &v, nullptr, &v)), "Expression: lookat!=NULL");
    EXPECT_DEATH((dup2(2, 1), proxy.SetCamera(0, &v, &v, nullptr)), "Expression: _up!=NULL");
}

TEST_F(ProxyTest, AMaterialTextureWithoutAHandleIsFatal)
{
    NQTexture unloaded{};
    NQMaterial material{};
    material.envmap = &unloaded;
    // A material whose environment map is not loaded stops at SetMaterial instead of being
    // recorded.
    EXPECT_DEATH((dup2(2, 1), proxy.SetMaterial(&material)),
                 "Expression: mat->envmap \\? mat->envmap->IsLoaded\\(\\) : true");
}

// ---------------------------------------------------------------------------
// Projections and matrices

TEST_F(ProxyTest, CachedProjectionAndViewMatchTheDriver)
{
    GVector eye = {3, 4, 5}, dir = {0, 0, 1}, up = {0, 1, 0};
    proxy.SetFieldOfView(45);
    proxy.SetNearClip(0.5f);
    proxy.SetFarClip(800);
    proxy.SetViewport(0, 0, 0.5f, 1);
    // Each camera gets a different eye, so a mix-up between cameras would show.
    for (int i = 0; i < 3; ++i) {
        eye.x += 1;
        proxy.SetCamera(i, &eye, &dir, &up);
    }
    Replay();
    // The proxy computes these matrices itself without asking the driver, and they must agree with
    // the driver's after the replay.
    for (int i = 0; i < 3; ++i) {
        Matrix4 mine, theirs;
        proxy.GetProjectionMatrix(i, &mine);
        driver->GetProjectionMatrix(i, &theirs);
        EXPECT_TRUE(Matrix4Equal(mine, theirs)) << i;
        proxy.GetViewMatrix(i, &mine);
        driver->GetViewMatrix(i, &theirs);
        EXPECT_TRUE(Matrix4Equal(mine, theirs)) << i;
    }
}

TEST_F(ProxyTest, RenderTargetSwitchesFlipProjectionsOnlyForAFlippingDriver)
{
    GImage image = MakeImage(0, 0, false);
    NQGLTexture* target = proxy.CreateTexture(&image, NQGL_TEXTURE_RENDER_TARGET);
    GImage image2 = MakeImage(0, 0, false);
    NQGLTexture* other = proxy.CreateTexture(&image2, NQGL_TEXTURE_RENDER_TARGET);
    Matrix4 plain = Projection(0);

    // State 17 marks the driver as one that flips projections only while rendering to a texture;
    // SetDriver makes the proxy read it again.
    driver->SetState(17, 1);
    proxy.SetDriver(driver.get());
    Matrix4 original = Projection(1);
    EXPECT_TRUE(Matrix4Equal(original, plain));
    proxy.SetRenderTarget(target, 0);
    Matrix4 flipped = original;
    // A texture target negates row 1 of the projection, and returning to the screen restores it.
    NQNegateRow(&flipped, 1);
    EXPECT_TRUE(Matrix4Equal(Projection(1), flipped));
    proxy.SetRenderTarget(other, 0);  // texture to texture: no change
    EXPECT_TRUE(Matrix4Equal(Projection(1), flipped));
    proxy.SetRenderTarget(nullptr, 0);
    EXPECT_TRUE(Matrix4Equal(Projection(1), original));

    // A driver that flips every projection: no change on a switch.
    driver->SetState(18, 1);
    proxy.SetDriver(driver.get());
    Matrix4 always = Projection(0);
    EXPECT_TRUE(Matrix4Equal(always, flipped));
    proxy.SetRenderTarget(target, 0);
    EXPECT_TRUE(Matrix4Equal(Projection(0), always));
    proxy.DeleteTexture(target);
    proxy.DeleteTexture(other);
}

TEST_F(ProxyTest, MirroringDriverMirrorsTheCachedViewMatrix)
{
    // State 19 marks a mirroring driver.
    driver->SetState(19, 1);
    proxy.SetDriver(driver.get());
    Matrix4 m;
    Matrix4Identity(&m);
    m.m[3] = 5;
    proxy.SetViewMatrix(&m);
    Matrix4 view;
    proxy.GetViewMatrix(0, &view);
    // The cached view has row 0 negated: 1 and 5 become -1 and -5, while row 1 keeps its 1.
    EXPECT_EQ(view.m[0], -1.0f);
    EXPECT_EQ(view.m[3], -5.0f);
    EXPECT_EQ(view.m[5], 1.0f);
    Replay();
    // The driver still receives the matrix as it was given, unmirrored.
    EXPECT_EQ(TraceOf("SetViewMatrix"), std::vector<std::string>{"SetViewMatrix 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1"});
}

TEST_F(ProxyTest, WorldStackFollowsTheDriverOnlyInWorldMode)
{
    GVector move = {1, 2, 3};
    // Popping at depth 0 is ignored, so the translation applies to the base level.
    proxy.PopMatrix();  // at depth 0: stays
    proxy.Translate(&move);
    Matrix4 moved = World();
    // Under mode 0 the stack operations leave the cached world matrix alone, though they are still
    // recorded.
    proxy.SetMatrixMode(0);
    proxy.PushMatrix();
    proxy.Translate(&move);
    proxy.LoadIdentity();
    EXPECT_TRUE(Matrix4Equal(World(), moved));
    proxy.PopMatrix();
    proxy.SetMatrixMode(-1);
    proxy.PushMatrix();
    proxy.LoadIdentity();
    proxy.PopMatrix();
    // Under mode -1 the push, identity and pop cancel out, so the cached matrix is still the moved
    // one.
    EXPECT_TRUE(Matrix4Equal(World(), moved));
    Replay();
    Matrix4 theirs;
    driver->GetMatrix(&theirs);
    // After replaying every operation, the driver's matrix agrees with the proxy's.
    EXPECT_TRUE(Matrix4Equal(World(), theirs));
    EXPECT_EQ(TraceOf("PushMatrix").size(), 2u);  // every stack operation is recorded
    EXPECT_EQ(TraceOf("LoadIdentity").size(), 2u);
}

TEST_F(ProxyTest, ANinthPushIsRefusedWithALogLineAndKeepsTheTop)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    GVector step = {1, 0, 0};
    // Seven pushes on top of the base level fill eight levels, so the next push would make a
    // ninth.
    for (int i = 0; i < 7; ++i) {
        proxy.PushMatrix();
        proxy.Translate(&step);
    }
    Matrix4 top = World();
    EXPECT_EQ(log.lines.size(), 0u);
    proxy.PushMatrix();
    EXPECT_EQ(log.Count("matrix stack is full"), 1);
    proxy.PopMatrix();
    Matrix4 below = World();
    // Each level added one unit of x, so one pop drops exactly one unit.
    EXPECT_EQ(below.m[3], top.m[3] - 1.0f);  // the refused push did not add a level
    Replay();
    // Nor did it reach the driver: after the pop both stacks are at depth 6.
    EXPECT_EQ(TraceOf("PushMatrix").size(), 7u);
    Matrix4 theirs;
    driver->GetMatrix(&theirs);
    EXPECT_TRUE(Matrix4Equal(below, theirs));
}

// ---------------------------------------------------------------------------
// Lights

TEST_F(ProxyTest, EightLightSlotsAndTheDriverSeesRenderSideCopies)
{
    NQ3DObject ship;
    ship.m_position = {100, 0, 0};
    std::vector<std::unique_ptr<NQLight>> lights;
    for (int i = 0; i < 9; ++i)
        lights.push_back(std::make_unique<NQLight>());
    lights[2]->m_position = {0, 5, 0};
    lights[2]->m_colour[0] = 0.25f;
    // As a child of the ship at x = 100, the light's world position is (100, 5, 0).
    ship.AddChild(lights[2].get());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(proxy.AddLight(lights[size_t(i)].get()), i);
    // All eight slots are full, so a ninth light is refused, and so is a null light.
    EXPECT_EQ(proxy.AddLight(lights[8].get()), -1);
    EXPECT_EQ(proxy.AddLight(nullptr), -1);
    proxy.RemoveLight(3);
    proxy.RemoveLight(3);   // free: ignored
    proxy.RemoveLight(12);  // outside: ignored
    EXPECT_EQ(proxy.GetLight(3), nullptr);
    // The freed slot 3 is reused first.
    EXPECT_EQ(proxy.AddLight(lights[8].get()), 3);
    // Slot 8 is past the eight slots and answers null.
    EXPECT_EQ(proxy.GetLight(8), nullptr);
    Replay();
    EXPECT_EQ(TraceOf("RemoveLight"), std::vector<std::string>{"RemoveLight 3"});
    // Nine adds reached the driver: the first eight and the refill of slot 3.
    EXPECT_EQ(TraceOf("AddLight").size(), 9u);

    NQLight* seen = driver->GetLight(2);
    ASSERT_NE(seen, nullptr);
    // The driver sees a render-side copy: world position, no parent, same colour.
    EXPECT_NE(seen, lights[2].get());
    EXPECT_EQ(seen->m_position.x, 100.0f);  // world position of the child light
    EXPECT_EQ(seen->m_position.y, 5.0f);
    EXPECT_EQ(seen->m_colour[0], 0.25f);
    EXPECT_EQ(seen->m_parent, nullptr);

    // BeginScene sends every occupied slot's current values.
    lights[2]->m_colour[0] = 0.75f;
    proxy.BeginScene();
    Replay();
    // One update for each of the eight occupied slots, carrying the colour changed after the add.
    EXPECT_EQ(TraceOf("UpdateLight").size(), 8u);
    EXPECT_EQ(driver->GetLight(2)->m_colour[0], 0.75f);
    // The lights vector is destroyed before the ship, so the child is removed while the light
    // still exists.
    ship.RemoveChild(lights[2].get());
}

// ---------------------------------------------------------------------------
// Hand-over on one thread

TEST_F(ProxyTest, NothingIsReplayedBeforeTheHandOverAndAnEmptyFlipHandsNothing)
{
    proxy.Flip();
    // An empty flip hands nothing over.
    EXPECT_EQ(proxy.ServiceCommands(), 0);
    proxy.Clear(7);
    // Commands recorded after a flip stay with the producer until the next flip.
    EXPECT_EQ(proxy.ServiceCommands(), 0);  // still the producer's
    EXPECT_TRUE(Trace().empty());
    proxy.Flip();
    // The flip moved the recorded bytes out, leaving the recording buffer empty.
    EXPECT_EQ(proxy.RecordedBytes(), 0u);
    EXPECT_EQ(proxy.ServiceCommands(), 1);
    EXPECT_EQ(proxy.ServiceCommands(), 0);
    EXPECT_EQ(Trace(), std::vector<std::string>{"Clear 7"});
}

TEST_F(ProxyTest, EndFrameReplayKeepsTheDriverCounts)
{
    NQProxyPrimitive p = {};
    std::vector<float> positions(9 * 3, 1.0f);
    // Nine vertices of kind 6 count as three polygons per draw, so two draws make 18 vertices and
    // 6 polygons.
    p.kind = 6;
    p.count = 9;
    p.positions = positions.data();
    // The counts are those of the frame presented last, so the second frame's
    // replay brings the first frame's.
    for (int frame = 0; frame < 2; ++frame) {
        proxy.BeginScene();
        // The draw-call count is kept on the proxy's side and resets with BeginScene.
        EXPECT_EQ(proxy.GetDrawCallCount(), 0u);
        proxy.DrawPrimitive(AsPrimitive(&p), 0);
        proxy.DrawPrimitive(AsPrimitive(&p), 0);
        EXPECT_EQ(proxy.GetDrawCallCount(), 2u);
        EXPECT_EQ(proxy.EndFrame(), 1);  // flips
        EXPECT_EQ(proxy.ServiceCommands(), 1);
        EXPECT_EQ(proxy.GetVertexCount(), frame ? 18u : 0u);
        EXPECT_EQ(proxy.GetPolygonCount(), frame ? 6u : 0u);
    }
}

TEST_F(ProxyTest, ControlCodes)
{
    int32_t value = 17;
    void* parked = &value;
    void* back = nullptr;
    // Setting and getting the pointer are answered by the proxy alone and never reach the driver.
    EXPECT_EQ(proxy.Control(NQGL_CONTROL_SET_POINTER, parked), 1);
    EXPECT_EQ(proxy.Control(NQGL_CONTROL_GET_POINTER, &back), 1);
    EXPECT_EQ(back, parked);
    EXPECT_EQ(proxy.RecordedBytes(), 0u);  // neither is recorded
    EXPECT_EQ(proxy.Control(NQGL_CONTROL_VALUE, &value), 1);
    // The value was copied when recorded, so changing it now does not reach the replay.
    value = 99;  // recorded by value
    // An unknown code answers 0 but is still recorded and forwarded.
    EXPECT_EQ(proxy.Control(12, nullptr), 0);
    Replay();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Control 0", "Control 12"}));
    void* driverParked = nullptr;
    driver->Control(NQGL_CONTROL_GET_POINTER, &driverParked);
    // The pointer parked on the proxy never reached the driver.
    EXPECT_EQ(driverParked, nullptr);
    proxy.Clear(1);
    // The flip code hands the recorded buffer over, just as Flip does.
    EXPECT_EQ(proxy.Control(NQGL_CONTROL_FLIP, nullptr), 1);  // hands the buffer over
    EXPECT_EQ(proxy.ServiceCommands(), 1);
}

// ---------------------------------------------------------------------------
// Records of primitives

TEST_F(ProxyTest, PrimitiveRecordSizes)
{
    std::vector<float> floats(64, 0.5f);
    std::vector<uint16_t> indices(5, 1);
    NQMaterial material{};
    // A material is set first so the draws do not record one of their own.
    proxy.SetMaterial(&material);
    struct Case {
        const char* name;
        uint32_t kind;
        int count;
        bool colours, texcoords, normals;
        int indexCount;
        // Kind 6 with 5 indices: 140 + 10 = 150, rounded to 160. Adding texcoords for 4 vertices
        // at 8 bytes each: 182, rounded to 192. Kind 3 with colours: 88 + 24 + 32 = 144. Kind 5
        // wide: 88 + 24 positions + 24 normals + 32 texcoords (two sets) = 168, rounded to 176.
        // Kind 0 bare: 88, rounded to 96.
        uint32_t bytes;
    } cases[] = {
        // 88 + positions 48 + 4, raised to 16: the extra 4 bytes of kinds 6, 7
        {"kind 6 without indices", 6, 4, false, false, false, 0, 144},
        {"kind 6 with 5 indices", 6, 4, false, false, false, 5, 160},  // + 10
        {"kind 6 with 5 indices and texcoords", 6, 4, false, true, false, 5, 192},  // + 32
        {"kind 3 with colours", 3, 2, true, false, false, 0, 144},
        {"kind 5 wide", 5 | 0x2000, 2, false, true, true, 0, 176},
        {"kind 0 bare", 0, 0, false, false, false, 0, 96},
    };
    for (const Case& c : cases) {
        NQProxyPrimitive p = {};
        p.kind = c.kind;
        p.count = c.count;
        p.positions = c.count ? floats.data() : nullptr;
        p.colours = c.colours ? floats.data() : nullptr;
        p.texcoords = c.texcoords ? floats.data() : nullptr;
        p.normals = c.normals ? floats.data() : nullptr;
        SetIndexCount(&p, c.indexCount);
        p.indices = c.indexCount ? indices.data() : nullptr;
        uint32_t before = proxy.RecordedBytes();
        proxy.DrawPrimitive(AsPrimitive(&p), 0);
        EXPECT_EQ(proxy.RecordedBytes() - before, c.bytes) << c.name;
    }
    Replay();
}

TEST_F(ProxyTest, AThreeMegabytePrimitiveReplaysIntact)
{
    NQGLHeadless_SetTraceDetail(1);
    const int count = (3 << 20) / 28;  // positions and colours: 28 bytes a vertex
    std::vector<float> positions(size_t(count) * 3), colours(size_t(count) * 4);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i % 1000) * 0.5f;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = float(i % 7);
    NQMaterial material{};
    NQProxyPrimitive p = {};
    p.kind = 2;
    p.count = count;
    p.positions = positions.data();
    p.colours = colours.data();
    driver->SetMaterial(&material);
    // The same draw made directly on the driver gives the trace to compare with.
    driver->DrawPrimitive(AsPrimitive(&p), 4);
    std::vector<std::string> direct = TraceOf("DrawPrimitive");
    NQGLHeadless_ClearTrace();

    proxy.SetMaterial(&material);
    proxy.DrawPrimitive(AsPrimitive(&p), 4);
    // The vertices are copied into the recording as it is made.
    EXPECT_GT(proxy.RecordedBytes(), 3u << 20);
    // Clearing the caller's positions before the replay shows the replay uses the recorded copy.
    positions.assign(positions.size(), 0.0f);
    Replay();
    EXPECT_EQ(TraceOf("DrawPrimitive"), direct);
}

TEST_F(ProxyTest, DrawWithoutAMaterialSetsThePrimitivesOwn)
{
    NQMaterial material{};
    std::vector<float> positions(9, 0.0f);
    NQProxyPrimitive p = {};
    p.kind = 3;
    p.count = 3;
    p.positions = positions.data();
    p.material = &material;
    // With no buffers, DrawBuffers acts as a primitive draw, keeping the flag 2.
    proxy.DrawBuffers(nullptr, nullptr, AsPrimitive(&p), 2);  // no buffers: a primitive draw
    proxy.DrawPrimitive(AsPrimitive(&p), 0);
    Replay();
    std::vector<std::string> trace = Trace();
    // Only one SetMaterial, made for the primitive's own material, comes before the two draws.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "SetMaterial material");
    EXPECT_EQ(Operation(trace[1]), "DrawPrimitive");
    EXPECT_EQ(trace[1].substr(trace[1].rfind(' ')), " 2");
    // Setting a null material is refused with -1.
    EXPECT_EQ(proxy.SetMaterial(nullptr), -1);
}

// ---------------------------------------------------------------------------
// Textures

TEST_F(ProxyTest, CreateTextureTakesThePixelsAndTheReplayFillsTheHandle)
{
    GImage image = MakeImage(4, 2, true, 9);
    std::vector<uint8_t> pixels(static_cast<uint8_t*>(image.ptr), static_cast<uint8_t*>(image.ptr) + 32);
    NQGLTexture* texture = proxy.CreateTexture(&image, 0x101);
    ASSERT_NE(texture, nullptr);
    // The proxy takes ownership of the pixels, leaving the image without them.
    EXPECT_EQ(image.ptr, nullptr);  // the proxy owns them now
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->height, 2);
    EXPECT_EQ(texture->flags, 0x101u);
    // The driver handle is filled in only when the creation is replayed.
    EXPECT_EQ(texture->driverTexture, nullptr);

    GImage empty = MakeImage(0, 0, false);
    proxy.SetViewport(0, 0, 1, 1);
    NQGLTexture* target = proxy.CreateTexture(&empty, NQGL_TEXTURE_RENDER_TARGET | 0x1);
    // An empty render-target image takes the current target's size, and the image is updated too.
    EXPECT_EQ(empty.width, 1024);  // the current target's size
    EXPECT_EQ(empty.height, 768);
    EXPECT_EQ(target->width, 1024);
    EXPECT_EQ(proxy.CreateTexture(nullptr, 0), nullptr);
    Replay();

    ASSERT_NE(texture->driverTexture, nullptr);
    std::vector<uint8_t> stored(32);
    EXPECT_EQ(NQGLHeadless_ReadTexture(NQDriverTexture(texture), stored.data(), stored.size()), 32);
    EXPECT_EQ(stored, pixels);
    EXPECT_EQ(TraceOf("CreateTexture"),
              (std::vector<std::string>{"CreateTexture 4x2 0x101 -> tex1", "CreateTexture 1024x768 0x41 -> tex2"}));

    proxy.SetRenderTarget(target, 0);
    proxy.SetTextureOption(texture, 16, 2);
    // Deleting the current render target makes the proxy forget it as its target.
    proxy.DeleteTexture(target);  // the current target: forgotten
    proxy.DeleteTexture(texture);
    proxy.DeleteTexture(nullptr);
    Replay();
    EXPECT_EQ(TraceOf("SetRenderTarget"), std::vector<std::string>{"SetRenderTarget tex2 0"});
    EXPECT_EQ(TraceOf("SetTextureOption"), std::vector<std::string>{"SetTextureOption tex1 16 2"});
    EXPECT_EQ(TraceOf("DeleteTexture"), (std::vector<std::string>{"DeleteTexture tex2", "DeleteTexture tex1"}));
    // The second replay brings the buffer back, which is when the handles of deleted textures are
    // freed.
    Replay();  // the buffer comes back: the handles are freed
}

TEST_F(ProxyTest, TenThousandTexturesInOneBufferAreAllReleasedAfterTheReplay)
{
    std::vector<NQGLTexture*> textures;
    for (int i = 0; i < 10000; ++i) {
        GImage image = MakeImage(1, 1, true, uint8_t(i));
        // All ten thousand creations go into one recording buffer.
        textures.push_back(proxy.CreateTexture(&image, 0));
    }
    Replay();
    for (NQGLTexture* texture : textures)
        proxy.DeleteTexture(texture);
    Replay();
    // The deletions need this further replay before their handles are released.
    Replay();
    EXPECT_EQ(TraceOf("CreateTexture").size(), 10000u);
    EXPECT_EQ(TraceOf("DeleteTexture").size(), 10000u);
}

// ---------------------------------------------------------------------------
// Buffers

TEST_F(ProxyTest, BufferCreationWithAZeroSizeMakesNothing)
{
    EXPECT_EQ(proxy.CreateVertexBuffer(4, 0, 0, 0), nullptr);
    EXPECT_EQ(proxy.CreateVertexBuffer(0, 12, 0, 0), nullptr);
    // 65536 * 65536 bytes do not fit in 32 bits, so creation fails.
    EXPECT_EQ(proxy.CreateVertexBuffer(65536, 65536, 0, 0), nullptr);  // 4 GB does not fit
    EXPECT_EQ(proxy.CreateIndexBuffer(0, 2, 0), nullptr);
    EXPECT_EQ(proxy.CreateConstantBuffer(0, 0), nullptr);
    // Neither the failed creations nor the null deletions record anything.
    EXPECT_EQ(proxy.RecordedBytes(), 0u);
    proxy.DeleteVertexBuffer(nullptr);
    proxy.DeleteIndexBuffer(nullptr);
    proxy.DeleteConstantBuffer(nullptr);
    EXPECT_EQ(proxy.RecordedBytes(), 0u);
}

TEST_F(ProxyTest, BeginUpdateRanges)
{
    // 4 vertices of 12 bytes each: a 48-byte buffer.
    NQGLVB* vb = proxy.CreateVertexBuffer(4, 12, 0x7, 0);  // 48 bytes
    NQGLIB* ib = proxy.CreateIndexBuffer(48, 2, 0);
    EXPECT_EQ(vb->GetUsage(), 0x7);
    EXPECT_EQ(vb->Reserved(), 0);
    struct Case {
        int offset, size;
        int ok;
        int bytes;
    } cases[] = {
        {0, 0, 1, 48},    // the whole buffer
        {12, 0, 1, 36},   // from the offset to the end
        {0, 48, 1, 48},
        {40, 8, 1, 8},
        {48, 0, 0, 0},    // offset at the end
        {0, 49, 0, 0},    // larger than the buffer
        {40, 16, 0, 0},   // past the end
        {-4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        void* data = nullptr;
        EXPECT_EQ(ib->BeginUpdate(c.offset, c.size, &data, 0), c.ok) << c.offset << " " << c.size;
        if (c.ok)
            ib->EndUpdate();
        data = nullptr;
        uint32_t before = proxy.RecordedBytes();
        ASSERT_EQ(vb->BeginUpdate(c.offset, c.size, &data, 3), c.ok) << c.offset << " " << c.size;
        if (!c.ok) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        // The full range returned is writable by the caller.
        std::memset(data, 0xAB, size_t(c.bytes));  // all of it is the caller's
        void* second = nullptr;
        // While one update is open, a second one is refused.
        EXPECT_EQ(vb->BeginUpdate(0, 4, &second, 0), 0);  // one update at a time
        EXPECT_EQ(vb->EndUpdate(), 1);
        EXPECT_GT(proxy.RecordedBytes(), before);
    }
    uint32_t before = proxy.RecordedBytes();
    EXPECT_EQ(vb->EndUpdate(), 1);  // nothing pending: nothing recorded
    EXPECT_EQ(proxy.RecordedBytes(), before);
    Replay();
    std::vector<std::string> begins = TraceOf("BeginUpdate");
    ASSERT_GE(begins.size(), 4u);
    // Index-buffer updates are recorded too, so the vertex buffer's traces are at the odd
    // positions.
    EXPECT_EQ(begins[1], "BeginUpdate vb1 0 48 3 -> 1");
    EXPECT_EQ(begins[3], "BeginUpdate vb1 12 36 3 -> 1");
    proxy.DeleteVertexBuffer(vb);
    proxy.DeleteIndexBuffer(ib);
    Replay();
    EXPECT_EQ(TraceOf("DeleteVertexBuffer"), std::vector<std::string>{"DeleteVertexBuffer vb1"});
}

TEST_F(ProxyTest, WithoutADriverBufferUpdatesLandInTheDataCopy)
{
    NQGLHeadless_SetTraceDetail(1);
    // 300 MB is more than the headless driver will allocate, so these buffers get no driver
    // buffer.
    const int huge = 300 << 20;  // more than the headless driver makes
    NQGLVB* vb = proxy.CreateVertexBuffer(3, 12, 0, 0);
    NQGLIB* ib = proxy.CreateIndexBuffer(huge, 2, 0);
    NQGLVB* lostVertices = proxy.CreateVertexBuffer(huge / 12, 12, 0, 0);
    ASSERT_NE(ib, nullptr);
    const uint16_t indices[3] = {2, 1, 0};
    void* data = nullptr;
    ASSERT_EQ(ib->BeginUpdate(0, sizeof indices, &data, 0), 1);
    std::memcpy(data, indices, sizeof indices);
    // The index update lands in the proxy's own copy of the data.
    ib->EndUpdate();
    NQMaterial material{};
    proxy.SetMaterial(&material);
    NQProxyPrimitive p = {};
    p.kind = 6;
    p.count = 3;
    SetIndexCount(&p, 3);
    proxy.DrawBuffers(vb, ib, AsPrimitive(&p), 1);
    // A vertex buffer without a driver buffer cannot be drawn, so this draw is dropped at the
    // replay.
    proxy.DrawBuffers(lostVertices, nullptr, AsPrimitive(&p), 1);  // skipped: no driver buffer
    Replay();

    std::vector<std::string> draws = TraceOf("DrawBuffers");
    ASSERT_EQ(draws.size(), 1u);
    char expected[32];
    std::snprintf(expected, sizeof expected, " indices #%08x", headless::Checksum(indices, sizeof indices));
    // The replayed draw passes the indices from the proxy's copy, whose checksum matches the
    // source, and a null index buffer.
    EXPECT_NE(draws[0].find(expected), std::string::npos) << draws[0];
    EXPECT_NE(draws[0].find(" null "), std::string::npos);  // no driver index buffer

    proxy.DeleteIndexBuffer(ib);  // frees the data copy
    proxy.DeleteVertexBuffer(lostVertices);
    proxy.DeleteVertexBuffer(vb);
    Replay();
    // The second replay returns the buffer so the data copies are released.
    Replay();
}

// ---------------------------------------------------------------------------
// Effect wrappers

TEST_F(ProxyTest, EffectSettersRecordThroughAProxyAndActAtOnceOtherwise)
{
    const char source[] = "uniform tint;";
    NQGLEffect* program = driver->CreateVertexProgram(source, sizeof source - 1, 0);
    std::unique_ptr<NQGLEffect> effect(NQGLEffect_Proxy::Create(&proxy, program));
    NQGLParamHandle tint;
    // Handle lookups do not wait for the replay.
    EXPECT_EQ(effect->GetParameterHandle("tint", &tint), 1);  // forwarded at once
    NQGLHeadless_ClearTrace();
    const float v[4] = {1, 2, 3, 4};
    // A setter with no data answers 0 and records nothing.
    EXPECT_EQ(effect->SetVector4(&tint, nullptr, &proxy, 0), 0);
    EXPECT_EQ(effect->SetFloat(&tint, nullptr, &proxy, 0), 0);
    EXPECT_EQ(effect->SetMatrix(&tint, nullptr, &proxy, 0), 0);
    EXPECT_EQ(proxy.RecordedBytes(), 0u);
    EXPECT_EQ(effect->SetVector4(&tint, v, &proxy, 0), 1);
    EXPECT_TRUE(Trace().empty());
    // A target that is not a proxy gets the value at once.
    EXPECT_EQ(effect->SetVector2(&tint, v, driver.get(), 5), 1);  // not a proxy: at once
    EXPECT_EQ(Trace(), std::vector<std::string>{"SetVector2 prog1 tint 1 2 @5"});
    Replay();
    EXPECT_EQ(TraceOf("SetVector4"), std::vector<std::string>{"SetVector4 prog1 tint 1 2 3 4 @0"});
    DeleteGLEffect(&proxy, effect.release());
    // Deleting the wrapper leaves the driver's program in place, so the driver deletes it itself.
    driver->DeleteProgram(program, 0);  // the wrapper left it alone
    EXPECT_EQ(TraceOf("DeleteProgram"), std::vector<std::string>{"DeleteProgram 0 prog1"});
}

TEST_F(ProxyTest, AWrapperWithoutAProgramAnswersNothing)
{
    std::unique_ptr<NQGLEffect> effect(NQGLEffect_Proxy::Create(&proxy, nullptr));
    NQGLHeadless_ClearTrace();  // Create asked for the driver's name
    NQGLParamHandle handle = {{3, 3}, {3, 0}};
    EXPECT_EQ(effect->GetParameterHandle("tint", &handle), 0);
    // Without a program, the lookup fails and marks the handle's first location -1.
    EXPECT_EQ(handle.location[0], -1);
    EXPECT_EQ(effect->IsParameterValid(&handle, &proxy), 0);
    const float one = 1;
    // Setters still answer 1 and are recorded, but the replay makes no driver call for them.
    EXPECT_EQ(effect->SetFloat(&handle, &one, &proxy, 0), 1);  // recorded, replayed as nothing
    EXPECT_EQ(effect->SetTexture(&handle, nullptr, 0, &proxy), 1);
    EXPECT_EQ(effect->SetBuffer(&handle, nullptr, &proxy), 1);
    proxy.SetProgram(effect.get());
    Replay();
    // The program reaches the driver as null.
    EXPECT_EQ(Trace(), std::vector<std::string>{"SetProgram null"});
}

TEST(ProxyEffect, ParameterValidityFollowsFogUnlessTheDriverIsDirectX)
{
    struct Case {
        const char* driverName;
        int fog;
        int expected;
    } cases[] = {
        {"Headless", 1, 1},
        {"Headless", 0, 0},
        {"Headless DirectX 9", 1, 0},
        {"Headless DirectX 9", 0, 0},
    };
    for (const Case& c : cases) {
        HeadlessReset reset;
        NQGLHeadless_SetRecord(c.driverName, 10);
        Driver driver;
        NQGL_Proxy proxy;
        proxy.SetDriver(driver.get());
        const char source[] = "uniform tint;";
        NQGLEffect* program = driver->CreateVertexProgram(source, sizeof source - 1, 0);
        std::unique_ptr<NQGLEffect> effect(NQGLEffect_Proxy::Create(&proxy, program));
        proxy.SetFogEnable(c.fog);
        NQGLParamHandle handle = {{-1, 5}, {-1, 0}};
        // With fog on and a driver whose name lacks DirectX, validity follows the handle's second
        // location; otherwise it follows the first. Here -1 then 5 is valid only in that fog case.
        EXPECT_EQ(effect->IsParameterValid(&handle, &proxy), c.expected) << c.driverName << " fog " << c.fog;
        NQGLParamHandle present = {{0, -1}, {0, 0}};
        EXPECT_EQ(effect->IsParameterValid(&present, &proxy), c.fog && !std::strstr(c.driverName, "DirectX") ? 0 : 1);
        // The recording is handed over and drained before the proxy and driver are destroyed.
        proxy.Lock();
        proxy.Flip();
        while (proxy.ServiceCommands()) {
        }
    }
}

} // namespace
