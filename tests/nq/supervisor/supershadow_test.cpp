// Cascaded shadow maps on copies of the headless driver loaded as plug-ins:
// the atlas and its size changes, the split distances, the cascades' cached
// radii and texel snapping, the pass's order of drawing, the debug views,
// multithreaded mode with four workers on their own proxies, and a frame
// like the sample's with glow, flares and shadows together.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "effecttest.h"
#include "flaresource.h"
#include "meshtest.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supershadow.h"
#include "proxytest.h"

namespace {

using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;

// The shadow console and cascade values are process-wide: each test starts
// from the defaults and leaves them so.
struct ShadowDefaults {
    // Resetting in both the constructor and the destructor means a test starts from the defaults
    // even if the one before it stopped halfway, and leaves them for the next one.
    ShadowDefaults() { Reset(); }
    ~ShadowDefaults() { Reset(); }
    // Static, so that a test running two supervisors one after the other can restore the defaults
    // between the two runs.
    static void Reset()
    {
        *GetShadowConsole() = NQShadowConsole();
        // Zero radii are what ClampCascadeDistances leaves behind, as the split-distance test
        // checks, so the next pass computes them afresh.
        std::fill(GetShadowCascades()->radii, GetShadowCascades()->radii + 4, 0.0f);
        // With no targets and no cascades bound, a test that never compiles the programs sees the
        // state the no-program case expects.
        NQShadowBinding* b = GetShadowBinding();
        b->targets = nullptr;
        b->cascadeCount = 0;
    }
};

// A cockpit for the single-cascade case and the frozen-frustum lines.
class ShadowFrameHooks : public NQFrameHooks {
public:
    // Registers itself as the process-wide frame hooks for its whole lifetime; the destructor
    // unregisters, so nothing points at it after the test.
    ShadowFrameHooks() { SetFrameHooks(this); }
    ~ShadowFrameHooks() override { SetFrameHooks(nullptr); }
    // A copy would unregister the hooks again when it was destroyed, so copying is not allowed.
    ShadowFrameHooks(const ShadowFrameHooks&) = delete;
    ShadowFrameHooks& operator=(const ShadowFrameHooks&) = delete;

    // A null cockpit, the default, means there is no cockpit to cast shadows.
    NQMeshObject* ActiveCockpit() override { return cockpit; }
    // Each call counts one line and records its colour as a three-bit number: red 4, green 2, blue
    // 1. For example {1, 0, 1} gives 5 and pure green gives 2.
    void DrawLine(NQGL*, const GVector&, const GVector&, const float* colour) override
    {
        ++lines;
        colours.insert(int(colour[0]) * 4 + int(colour[1]) * 2 + int(colour[2]));
    }

    NQMeshObject* cockpit = nullptr;
    int lines = 0;
    std::set<int> colours;
};

// Which proxy's recording lock was taken on which thread, and whether
// anything had been recorded into it before.
class LockHooks : public ShaderListHooks {
public:
    // The entry is recorded before the base lock is taken, so recordedBefore is the proxy's byte
    // count before this holder wrote anything.
    void ProxyLock(NQGL_Proxy* proxy) override
    {
        {
            // Workers call this at the same time, so the list is only touched under the mutex.
            std::lock_guard<std::mutex> guard(mutex);
            locks.push_back({proxy, std::this_thread::get_id(), proxy->RecordedBytes()});
        }
        NQSupervisorHooks::ProxyLock(proxy);
    }
    struct Lock {
        NQGL_Proxy* proxy;
        std::thread::id thread;
        // The number of bytes the proxy had recorded when the lock was asked for; the
        // multithreaded test expects 0 from each worker.
        uint32_t recordedBefore;
    };
    std::mutex mutex;
    std::vector<Lock> locks;
};

// Counts the entries of /proc/self/task, one per thread of this process, skipping "." and "..".
// The result is 0 when the directory cannot be opened.
int ThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// The driver's trace without queries, the proxies' own calls and the
// difference between a draw of buffers and a draw of the primitive.
std::vector<std::string> Comparable(const std::vector<std::string>& trace)
{
    // Normalises a driver trace so a direct run and a proxied run can be compared line by line.
    std::vector<std::string> out;
    for (const std::string& raw : trace) {
        std::istringstream in(raw);
        std::string op, a, b, kind, count, n;
        in >> op;
        std::string line = raw;
        // DrawBuffers carries two extra fields before the kind, and DrawPrimitive carries one
        // between the count and the instances. Both become "Draw kind count instances": for
        // example "DrawPrimitive 0x1 256 x 1" becomes "Draw 0x1 256 1".
        if (op == "DrawBuffers") {
            in >> a >> b >> kind >> count >> n;
            line = "Draw " + kind + " " + count + " " + n;
        } else if (op == "DrawPrimitive") {
            in >> kind >> count >> a >> n;
            line = "Draw " + kind + " " + count + " " + n;
        }
        // rfind with position 0 is a prefix test, so every op named Get… or Build… is dropped as a
        // query.
        bool query = op.rfind("Get", 0) == 0 || op.rfind("Build", 0) == 0;
        bool own = op == "Control" || op == "UpdateLight" || op == "Finish" || op == "PumpEvents" ||
                   op == "ProcessEvents" || op == "IsParameterValid" || op == "ReleaseParameter";
        // Lines that are neither queries nor among the listed ops are kept unchanged, apart from
        // the Draw rewrite above.
        if (!query && !own)
            out.push_back(line);
    }
    return out;
}

class ShadowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Three programs, each with its vertex and fragment factory. The shadow and blur programs
        // must compile for the atlas and the two shadow materials to be made.
        hooks.list = {{"shaders/lit.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
                      {"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
                      {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"}};
        // Each .hl file lists a program's vertex and fragment parameters. The lit fragment program
        // reads ShadowMap0, and the blur fragment program reads TexelSize, which the blur test
        // finds as SetFloat.
        files.Add("shaders/lit.cg.hl", ProgramText("ModelViewProj_matrix\n", "BaseTexture\nShadowMap0\n"));
        files.Add("shaders/shadow.cg.hl", ProgramText("ModelViewProj_matrix\nModel_matrix_array[32]\n", "BaseTexture\n"));
        files.Add("shaders/shadowblur.cg.hl", ProgramText("", "BaseTexture\nTexelSize\n"));
        // The driver copy is built inside the sandbox member, so box must outlive gl, as the order
        // of the fields ensures.
        gl = std::make_unique<svtest::HeadlessCopy>(box, "gl.so", "Headless", 10);
    }
    // Stop also runs here, so objects and the light are detached even when a test ends early on a
    // failed ASSERT. A second Stop after a test's own Stop does nothing.
    void TearDown() override { Stop(); }

    // A supervisor in a 1024x768 mode with the programs compiled;
    // multithreaded with its seven proxies when asked.
    void Start(bool proxies = false, bool programs = true)
    {
        // The supervisor's constructor writes to stdout; capturing and discarding it keeps the
        // test output quiet.
        testing::internal::CaptureStdout();
        sv = std::make_unique<NQSupervisor>();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
        if (programs) {
            ASSERT_EQ(sv->LoadShaders(), 1);
        }
        // Proxies are created only after the mode and programs are set up.
        if (proxies)
            sv->CreateProxies();
        // Start-up calls are cleared, so a test's trace begins with its own work.
        gl->hooks.ClearTrace();
    }
    // Detaches only objects whose handle is still valid, then the light, while the supervisor
    // still exists. The meshes are cleared last, after the supervisor is gone.
    void Stop()
    {
        for (auto& o : objects) {
            if (o->m_handlevalid)
                o->RemovePost(0);
        }
        objects.clear();
        // Both checks make a repeated Stop harmless, since light is reset below.
        if (sv && light)
            sv->RemoveLight(light.get());
        light.reset();
        sv.reset();
        ClearMeshes();
    }

    // Light 0 from above and behind, the camera looking down +z, and casters
    // along the view; every third object casts no shadow.
    void Scene(int count = 12)
    {
        // The light's position is used as its direction: up and toward -z, behind the camera,
        // which looks down +z.
        light = std::make_unique<NQLight>(NQLIGHT_DIRECTIONAL);
        light->m_position = {0.3f, 1, -0.4f};
        sv->AddLight(light.get());
        GVector eye = {0, 0, 0}, dir = {0, 0, 1}, up = {0, 1, 0};
        sv->SetCamera(0, &eye, &dir, &up);
        // The first object takes the mesh itself and the others take instances of it.
        NQMesh* mesh = meshtest::MeshOf(sv.get(), {"hull"}, 2);
        for (int i = 0; i < count; ++i) {
            objects.emplace_back(new NQMeshObject(i ? mesh->Instance() : mesh));
            NQMeshObject* o = objects.back().get();
            // x cycles through -4, 0 and 4, and z is 20 + 40 i. With 12 objects that gives 20, 60,
            // 100 … 460.
            o->m_position = {float(i % 3) * 4 - 4, 0, 20.0f + 40.0f * float(i)};
            o->m_radius = 2;
            // Objects 2, 5, 8 and 11 are left unflagged, so 8 of the 12 cast shadows.
            if (i % 3 != 2)
                o->m_flags |= NQ3D_CASTS_SHADOW;
            o->AddPost(0);
        }
    }

    // The client's frame; its camera set-up sends the clip distances.
    void Frame()
    {
        // Resending the current near and far clip produces the "SetNearClip 1" line that the
        // proxied tests use to find the first frame in their trace.
        sv->UpdateObjects(0.016f);
        sv->SetNearClip(sv->m_nearClip);
        sv->SetFarClip(sv->m_farClip);
        sv->AnimateObjects(0.016f);
        sv->PrepareMeshObjects(0.016f);
        // The shadow maps are rendered before the scene and waited for after it, before the frame
        // ends.
        sv->RenderShadowMaps();
        sv->RenderScene(sv->m_renderer);
        sv->WaitShadowMaps();
        sv->m_renderer->EndFrame();
    }

    std::vector<std::string> Trace() const { return gl->Trace(); }
    std::vector<std::string> TraceOf(const std::vector<std::string>& ops) const { return gl->TraceOf(ops); }

    // Declared first, so it is built before and destroyed after everything else: Reset runs once
    // the supervisor is gone.
    ShadowDefaults defaults;
    LockHooks hooks;
    ProgramFiles files;
    RecordingLog log;
    // Routes the game log into log for the test's lifetime; it must follow log in declaration
    // order.
    ScopedGameLog scopedLog{&log};
    svtest::DriverSandbox box;
    std::unique_ptr<svtest::HeadlessCopy> gl;
    std::unique_ptr<NQSupervisor> sv;
    std::unique_ptr<NQLight> light;
    std::vector<std::unique_ptr<NQMeshObject>> objects;
};

// ---------------------------------------------------------------------------
// Resources

TEST_F(ShadowTest, StartUpMakesTheAtlasAndBothMaterials)
{
    Start();
    sv->PrepareRendering();
    // Other tests show the atlas side is twice the console size (512 gives 1024, 20000 gives
    // 40000), so 2048 here comes from a default console size of 1024.
    EXPECT_TRUE(log.Contains("Creating 2048x2048 shadowmap."));
    ASSERT_NE(sv->m_shadowAtlas, nullptr);
    EXPECT_EQ(sv->m_shadowAtlas->width, 2048);
    EXPECT_EQ(sv->m_shadowAtlas->height, 2048);
    ASSERT_NE(sv->m_shadowBlurScratch, nullptr);
    EXPECT_EQ(sv->m_shadowBlurScratch->width, 2048);
    // The first shadow target is the atlas itself, not a separate texture.
    EXPECT_EQ(sv->m_shadowTextures[0], sv->m_shadowAtlas);

    NQMaterial* shadow = sv->m_shadowMaterial;
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow, sv->FindMaterial("shadowmaterial"));
    EXPECT_EQ(shadow->vertexprogram, sv->FindEffect("shaders/shadow.cg", NQEFFECT_VERTEX));
    EXPECT_EQ(shadow->fragmentprogram, sv->FindEffect("shaders/shadow.cg", NQEFFECT_FRAGMENT));
    EXPECT_NE(shadow->linkedprogram, nullptr);
    NQMaterial* blur = sv->m_shadowBlurMaterial;
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur, sv->FindMaterial("shadowblurmaterial"));
    EXPECT_EQ(blur->flags, 12u);
    EXPECT_EQ(std::vector<float>(blur->diffuse, blur->diffuse + 4), std::vector<float>(4, 1.0f));

    const NQShadowBinding* b = GetShadowBinding();
    // The programs' binding points at the supervisor's target array, with four cascades and the
    // default split distances.
    EXPECT_EQ(b->targets, sv->m_shadowTextures);
    EXPECT_EQ(b->cascadeCount, 4);
    EXPECT_EQ(std::vector<float>(b->splitDistances, b->splitDistances + 4),
              (std::vector<float>{100, 500, 3000, 20000}));
    sv->m_renderer->EndFrame();
}

TEST_F(ShadowTest, WithoutTheShadowProgramsNothingIsMadeOrDrawn)
{
    Start(false, false);
    sv->PrepareRendering();
    EXPECT_EQ(sv->m_shadowAtlas, nullptr);
    EXPECT_EQ(sv->m_shadowMaterial, nullptr);
    EXPECT_FALSE(log.Contains("shadowmap"));
    Scene(3);
    gl->hooks.ClearTrace();
    Frame();
    // With no shadow programs, the line that opens the shadow pass never appears.
    EXPECT_TRUE(TraceOf({"SetState 25 4"}).empty());
}

TEST_F(ShadowTest, SplitDistancesStayIncreasingAndEndAtTheFirstNonPositive)
{
    struct Case {
        float set[3];
        float expected[3];
        int active;
    };
    // Only the first three distances are set; the fourth stays at 20000. Each is raised to the one
    // before unless it is zero or negative, and the active count is the number of entries before
    // the first non-positive one. For example {100, 500, -5} gives 2, and {0, 500, 3000} gives 0.
    const Case cases[] = {
        {{100, 500, 3000}, {100, 500, 3000}, 4},
        {{100, 50, 3000}, {100, 100, 3000}, 4},   // raised to the one before
        {{100, 500, 200}, {100, 500, 500}, 4},
        {{100, 0, 3000}, {100, 0, 3000}, 1},      // 0 stays and ends the list
        {{100, 500, -5}, {100, 500, -5}, 2},      // so does a negative distance
        {{0, 500, 3000}, {0, 500, 3000}, 0},
    };
    float* d = GetShadowConsole()->splitDistances;
    for (const Case& c : cases) {
        std::copy(c.set, c.set + 3, d);
        // Planting a nonzero radius before each call shows that the clamp drops the cached radii.
        GetShadowCascades()->radii[2] = 7;
        NQSupervisor::ClampCascadeDistances();
        EXPECT_EQ(std::vector<float>(d, d + 3), std::vector<float>(c.expected, c.expected + 3)) << c.set[1];
        EXPECT_EQ(d[3], 20000);
        EXPECT_EQ(ActiveCascades(d), c.active) << c.set[0] << " " << c.set[1] << " " << c.set[2];
        EXPECT_EQ(GetShadowCascades()->radii[2], 0) << "radii are computed again";
    }
}

TEST_F(ShadowTest, ASizeTheDriverRefusesGoesBackToTheOldOne)
{
    Start();
    sv->PrepareRendering();
    uint32_t& size = GetShadowConsole()->rshadowmapsize;
    // 512 succeeds and gives a 1024-wide atlas and scratch texture, the two-to-one ratio of the
    // atlas side to the console value.
    size = 512;
    EXPECT_EQ(sv->SetShadowMapSize(), 0);
    ASSERT_NE(sv->m_shadowAtlas, nullptr);
    EXPECT_EQ(sv->m_shadowAtlas->width, 1024);
    EXPECT_EQ(sv->m_shadowBlurScratch->width, 1024);
    EXPECT_EQ(sv->m_shadowTextures[0], sv->m_shadowAtlas);

    // A refused size is written back to the last working value and the 1024 atlas is kept, with
    // its binding unchanged.
    size = 20000;  // 40000 texels a side: more than the driver makes
    EXPECT_EQ(sv->SetShadowMapSize(), 0);
    EXPECT_TRUE(log.Contains("Failed to create MSAA 40000x40000 shadowmap."));
    EXPECT_TRUE(log.Contains("Failed to set shadow texture size to 20000. Setting it back to 512."));
    EXPECT_EQ(size, 512u);
    ASSERT_NE(sv->m_shadowAtlas, nullptr);
    EXPECT_EQ(sv->m_shadowAtlas->width, 1024);
    EXPECT_EQ(GetShadowBinding()->targets, sv->m_shadowTextures);

    // Without an atlas the old size is the wanted one: shadows go off.
    sv->FreeShadows();
    // Freeing first leaves no working size to fall back to, so a refusal turns shadows off and
    // unbinds the targets.
    size = 20000;
    EXPECT_EQ(sv->SetShadowMapSize(), 0);
    EXPECT_TRUE(log.Contains("Failed to set shadow texture size to 20000. Disabling shadows."));
    EXPECT_EQ(sv->m_shadowAtlas, nullptr);
    EXPECT_EQ(GetShadowBinding()->targets, nullptr);
    sv->m_renderer->EndFrame();
}

TEST_F(ShadowTest, ADisplayChangeRemakesTheShadowsWithoutLeavingTheOldOnesBehind)
{
    Start();
    sv->PrepareRendering();
    // The texture count and material references are taken before three reloads. Equal counts
    // afterwards show that each reload replaced the atlas and scratch texture rather than adding
    // new ones.
    size_t textures = sv->m_unnamedTextures.size();
    int references = sv->m_shadowMaterial->refcount;
    for (int change = 0; change < 3; ++change)
        sv->ReloadTextures();
    EXPECT_EQ(sv->m_unnamedTextures.size(), textures);
    EXPECT_EQ(sv->m_shadowMaterial->refcount, references);
    ASSERT_NE(sv->m_shadowAtlas, nullptr);
    EXPECT_TRUE(sv->m_shadowAtlas->IsLoaded());
    EXPECT_EQ(sv->m_shadowTextures[0], sv->m_shadowAtlas);
    sv->m_renderer->EndFrame();
}

TEST_F(ShadowTest, ALostAtlasIsMadeAgainByTheNextPass)
{
    Start();
    sv->PrepareRendering();
    Scene(3);
    // Clearing the handle makes the atlas report as not loaded. The next pass must then create it
    // again and still draw once.
    sv->m_shadowAtlas->handle = nullptr;  // the driver lost it
    // The log is cleared so the creation message can only come from this frame.
    log.lines.clear();
    Frame();
    EXPECT_TRUE(log.Contains("Creating 2048x2048 shadowmap."));
    ASSERT_NE(sv->m_shadowAtlas, nullptr);
    EXPECT_TRUE(sv->m_shadowAtlas->IsLoaded());
    EXPECT_EQ(TraceOf({"SetState 25 4"}).size(), 1u);
}

// ---------------------------------------------------------------------------
// Cascades

TEST_F(ShadowTest, RadiiAreCachedInSixteenthsAndKeptWhileTheCameraMoves)
{
    Start();
    sv->PrepareRendering();
    Scene(3);
    Frame();
    const float* radii = GetShadowCascades()->radii;
    std::vector<float> first(radii, radii + 4);
    // Each radius is a whole number of sixteenths, for example 12.3125 × 16 = 197, and each is
    // wider than the one before.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(first[size_t(i)], 0) << i;
        EXPECT_EQ(first[size_t(i)] * 16, std::floor(first[size_t(i)] * 16)) << i;
        if (i > 0) {
            EXPECT_GT(first[size_t(i)], first[size_t(i) - 1]) << "farther slices are wider";
        }
    }
    // Moving the camera and widening the view by half keeps the cached radii unchanged. Only
    // ClampCascadeDistances drops them, and the next frame then computes a wider last radius.
    GVector eye = {50, 10, -30}, dir = {0.6f, 0, 0.8f}, up = {0, 1, 0};
    sv->SetCamera(0, &eye, &dir, &up);
    sv->SetFieldOfView(sv->m_fov * 1.5f);
    Frame();
    EXPECT_EQ(std::vector<float>(radii, radii + 4), first);
    NQSupervisor::ClampCascadeDistances();
    Frame();
    EXPECT_GT(radii[3], first[3]) << "a wider view after the radii were dropped";
}

// With several cascades each cascade's box puts the world origin on a whole
// texel of its quadrant, wherever the camera is; the offsets the programs
// read agree with the boxes drawn.
TEST_F(ShadowTest, CascadesSnapTheWorldOriginToWholeTexels)
{
    Start();
    sv->PrepareRendering();
    Scene(3);
    NQGL* driver = sv->m_renderer;
    // Offsets are in clip units, where 2 spans a quadrant of rshadowmapsize texels. Multiplying by
    // half the size therefore gives texels.
    const float h = float(GetShadowConsole()->rshadowmapsize) / 2;
    // Eyes with fractions and with large, negative or distant coordinates check that the snapping
    // holds away from the origin.
    const GVector eyes[] = {{0, 0, 0}, {13.37f, -2.5f, 101.1f}, {-777.7f, 31.3f, 5.55f}, {0.001f, 4000.2f, -9.9f}};
    // Within 0.002 of a whole texel, which leaves room for float rounding at large coordinates.
    auto whole = [](float x) { return std::fabs(x - std::round(x)) < 2e-3f; };
    for (const GVector& eye : eyes) {
        GVector dir = {0, 0, 1}, up = {0, 1, 0};
        sv->SetCamera(0, &eye, &dir, &up);
        Frame();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const GVector& offset = GetShadowCascades()->offsets[i];
            EXPECT_TRUE(whole(offset.x * h)) << offset.x * h;
            EXPECT_TRUE(whole(offset.y * h)) << offset.y * h;
            // The cascade is drawn again directly, so the driver holds that cascade's matrices for
            // the check below.
            RenderShadowCascade(sv.get(), driver, light.get(), i, eye, dir, GetShadowConsole()->splitDistances,
                                GetShadowCascades()->radii);
            Matrix4 projection, view, both;
            driver->GetProjectionMatrix(0, &projection);
            driver->GetViewMatrix(0, &view);
            Matrix4Multiply(projection, view, &both);
            // Elements 3 and 7 of the combined matrix must be on whole texels too, just like the
            // offsets' x and y.
            EXPECT_TRUE(whole(both.m[3] * h)) << both.m[3] * h;
            EXPECT_TRUE(whole(both.m[7] * h)) << both.m[7] * h;
        }
    }
}

TEST_F(ShadowTest, ThePassDrawsTheCascadesInOrderIntoTheirQuadrants)
{
    Start();
    sv->PrepareRendering();
    Scene(12);
    gl->hooks.ClearTrace();
    Frame();
    std::vector<std::string> pass;
    bool inside = false;
    for (const std::string& line : Trace()) {
        // Lines are collected from the line that opens the pass up to the line that closes it.
        inside = inside || line == "SetState 25 4";
        if (inside && (line.rfind("SetViewport", 0) == 0 || line.rfind("SetState 25", 0) == 0 ||
                       line.rfind("Clear", 0) == 0 || line.rfind("SetClearColour", 0) == 0))
            pass.push_back(line);
        if (line == "SetState 25 0")
            break;
    }
    // The atlas is cleared to white once, and the cascades are then drawn in order into the
    // quadrants at (0,0), (0.5,0), (0,0.5) and (0.5,0.5). After that the full viewport and the
    // clear colour are restored.
    EXPECT_EQ(pass, (std::vector<std::string>{"SetState 25 4", "SetClearColour 1 1 1 1", "Clear 7",
                                              "SetViewport 0 0 0.5 0.5", "SetViewport 0.5 0 0.5 0.5",
                                              "SetViewport 0 0.5 0.5 0.5", "SetViewport 0.5 0.5 0.5 0.5",
                                              "SetViewport 0 0 1 1", "SetClearColour 0 0 0 0", "SetState 25 0"}));
    // Only the casters draw, each where its cascade's box reaches it.
    EXPECT_FALSE(TraceOf({"DrawBuffers", "DrawPrimitive"}).empty());
    EXPECT_EQ(GetShadowBinding()->targets, sv->m_shadowTextures);
}

TEST_F(ShadowTest, OnlyFlaggedCastersInsideTheBoxDraw)
{
    Start();
    sv->PrepareRendering();
    Scene(3);  // at z 20 and 60 flagged, at 100 not
    // A zero second distance leaves one active cascade, reaching to 100, so only the objects at z
    // 20 and 60 are candidates.
    GetShadowConsole()->splitDistances[1] = 0;  // one cascade, up to 100
    // Adds the instance count, the last field of each normalised Draw line, for the draws between
    // the pass's opening and closing lines.
    auto shadowInstances = [&] {
        int instances = 0;
        bool inside = false;
        for (const std::string& line : Comparable(Trace())) {
            if (line == "SetState 25 4")
                inside = true;
            else if (line == "SetState 25 0")
                inside = false;
            else if (inside && line.rfind("Draw ", 0) == 0)
                instances += std::stoi(line.substr(line.rfind(' ') + 1));
        }
        return instances;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int instances;
    };
    // The changes build on each other: each step keeps all the changes made before it.
    const Step steps[] = {
        {"the two flagged casters", [] {}, 2},
        {"one moved out of the box", [&] { objects[1]->m_position = {5000, 0, 60}; }, 1},
        {"the other inside a fog volume", [&] { objects[0]->m_fogrelation = 2; }, 0},
        {"an unflagged object in the box", [&] { objects[2]->m_position = {0, 0, 30}; }, 0},
        {"flagged", [&] { objects[2]->m_flags |= NQ3D_CASTS_SHADOW; }, 1},
    };
    for (const Step& step : steps) {
        // Changes are made before the trace is cleared and the frame drawn, so each count covers
        // only that step's frame.
        step.change();
        gl->hooks.ClearTrace();
        Frame();
        EXPECT_EQ(shadowInstances(), step.instances) << step.what;
    }
}

TEST_F(ShadowTest, OneCascadeCoversTheAtlasAndTheCockpitCastsShadows)
{
    // The hooks are registered before the supervisor is started, so the first frame already sees
    // the cockpit.
    ShadowFrameHooks frame;
    Start();
    sv->PrepareRendering();
    Scene(1);
    NQMesh* mesh = meshtest::MeshOf(sv.get(), {"cockpit"}, 1);
    NQMeshObject cockpit(mesh);
    frame.cockpit = &cockpit;
    GetShadowConsole()->splitDistances[1] = 0;
    gl->hooks.ClearTrace();
    Frame();
    std::vector<std::string> viewports = TraceOf({"SetViewport"});
    // With one cascade there are no quadrant viewports; the full viewport appears twice, once for
    // the pass and once when it is restored.
    EXPECT_EQ(std::count(viewports.begin(), viewports.end(), "SetViewport 0 0 1 1"), 2);
    EXPECT_EQ(std::count(viewports.begin(), viewports.end(), "SetViewport 0 0 0.5 0.5"), 0);
    size_t withCockpit = TraceOf({"DrawBuffers", "DrawPrimitive"}).size();

    GetShadowConsole()->splitDistances[1] = 500;
    gl->hooks.ClearTrace();
    Frame();
    EXPECT_LT(TraceOf({"DrawBuffers", "DrawPrimitive"}).size(), withCockpit + 3) << "no cockpit draw";
    // The local cockpit is destroyed before frame, so the hooks stop pointing at it first.
    frame.cockpit = nullptr;
}

TEST_F(ShadowTest, FogOrAFrozenFrustumStopsThePass)
{
    ShadowFrameHooks frame;
    Start();
    sv->PrepareRendering();
    Scene(3);
    // With fog on there is no pass, and the binding is left without targets.
    sv->EnableFog(1);
    gl->hooks.ClearTrace();
    Frame();
    EXPECT_TRUE(TraceOf({"SetState 25 4"}).empty());
    EXPECT_EQ(GetShadowBinding()->targets, nullptr) << "programs get no shadow textures";
    sv->EnableFog(0);

    // 8 × 12 + 256 gives 352 lines, drawn in four distinct colours.
    GetShadowConsole()->freezefrustums = 1;  // records the points every frame
    Frame();
    EXPECT_EQ(GetShadowBinding()->targets, sv->m_shadowTextures);
    EXPECT_EQ(frame.lines, 8 * 12 + 256);  // every group, cascade 2 hatched
    EXPECT_EQ(frame.colours.size(), 4u);
    // The sixteen recorded points of cascade 1 are kept, so they can be compared after the camera
    // moves.
    std::vector<GVector> kept(FrozenFrustumPoints(1), FrozenFrustumPoints(1) + 16);

    // With the pass stopped and the camera moved, the same 352 lines are drawn from points that
    // are byte-for-byte unchanged.
    GetShadowConsole()->freezefrustums = 2;  // the pass stops, the lines stay
    GVector eye = {100, 0, 0}, dir = {1, 0, 0}, up = {0, 1, 0};
    sv->SetCamera(0, &eye, &dir, &up);
    gl->hooks.ClearTrace();
    frame.lines = 0;
    Frame();
    EXPECT_TRUE(TraceOf({"SetState 25 4"}).empty());
    EXPECT_EQ(frame.lines, 8 * 12 + 256);
    EXPECT_EQ(0, std::memcmp(kept.data(), FrozenFrustumPoints(1), sizeof(GVector) * 16));

    GetShadowConsole()->freezefrustums = 4;  // only cascade 1, not hatched
    frame.lines = 0;
    frame.colours.clear();
    Frame();
    EXPECT_EQ(frame.lines, 2 * 12);
    // 2 × 12 gives 24 lines, all pure green (2 in the DrawLine encoding).
    EXPECT_EQ(frame.colours, (std::set<int>{2}));
}

TEST_F(ShadowTest, BlurBouncesTheAtlasThroughTheScratchTexture)
{
    Start();
    sv->PrepareRendering();
    Scene(3);
    // Two blurs, each made of two passes.
    GetShadowConsole()->rblurshadow = 2;
    gl->hooks.ClearTrace();
    Frame();
    std::vector<std::string> targets = TraceOf({"SetRenderTarget"});
    std::vector<std::string> texel = TraceOf({"SetFloat"});
    // Per blur: into the scratch, back into the atlas; two blurs.
    ASSERT_GE(targets.size(), 5u);
    // The targets alternate: atlas, scratch, atlas, scratch…
    EXPECT_EQ(targets[1], targets[3]);
    EXPECT_EQ(targets[2], targets[0]) << "the second pass writes the atlas";
    EXPECT_NE(targets[1], targets[0]);
    ASSERT_EQ(texel.size(), 2u) << "the texel size is sent by the first pass of each blur";
    EXPECT_NE(texel[0].find(" 0.000488281"), std::string::npos) << texel[0];  // 1 / 2048
    // After the blur the blur material keeps no texture.
    EXPECT_EQ(sv->m_shadowBlurMaterial->texturemap, nullptr);
    // The second pass keeps the first pass's material, flags and programs:
    // between its render target and its draw only the pass parameters go.
    const std::string scratch = targets[1].substr(0, targets[1].rfind(' ')).substr(strlen("SetRenderTarget "));
    const std::set<std::string> allowed = {"GetFogEnable", "IsParameterValid", "SetTexture"};
    std::vector<std::string> all = Trace();
    int secondPasses = 0;
    // A second pass is found where the atlas target follows a DrawPrimitive. Up to the next draw,
    // only the listed ops may appear, and any SetTexture must bind the scratch texture as
    // BaseTexture.
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i] != targets[2] || all[i - 1].rfind("DrawPrimitive", 0) != 0)
            continue;
        ++secondPasses;
        size_t j = i + 1;
        for (; j < all.size() && all[j].rfind("DrawPrimitive", 0) != 0; ++j) {
            EXPECT_TRUE(allowed.count(all[j].substr(0, all[j].find(' ')))) << all[j];
            if (all[j].rfind("SetTexture", 0) == 0) {
                EXPECT_NE(all[j].find("BaseTexture " + scratch + " "), std::string::npos) << all[j];
            }
        }
        EXPECT_LT(j, all.size()) << "the second pass draws";
    }
    EXPECT_EQ(secondPasses, 2);
}

// ---------------------------------------------------------------------------
// Multithreaded mode

TEST_F(ShadowTest, FourWorkersGiveTheTraceOfOneThread)
{
    Start();
    sv->PrepareRendering();
    Scene(12);
    gl->hooks.ClearTrace();
    Frame();
    Frame();
    // The extra EndFrame matches the last flip of the proxied run's game thread.
    sv->m_renderer->EndFrame();  // as the game thread's last flip below
    std::vector<std::string> direct = Comparable(Trace());
    Stop();
    // Dropping the cached radii makes the second run compute them afresh, just as the first run
    // did.
    ShadowDefaults::Reset();

    Start(true);
    proxytest::PlayOnGameThread(sv.get(), [&] {
        Scene(12);
        gl->hooks.ClearTrace();
        Frame();
        Frame();
    });
    // From the frames on: the replay of the start-up may come after the
    // trace was cleared.
    std::vector<std::string> proxied = Comparable(Trace());
    // Everything before the first frame's "SetNearClip 1" is cut off.
    proxied.erase(proxied.begin(), std::find(proxied.begin(), proxied.end(), "SetNearClip 1"));
    // Both ranges are passed to mismatch, so a shorter trace on either side also counts as a
    // difference.
    auto [d, p] = std::mismatch(direct.begin(), direct.end(), proxied.begin(), proxied.end());
    EXPECT_TRUE(d == direct.end() && p == proxied.end())
        << "first difference at line " << (d - direct.begin()) << ": " << (d != direct.end() ? *d : "(end)")
        << " | " << (p != proxied.end() ? *p : "(end)");
    // One shadow pass per frame for the two frames.
    EXPECT_EQ(std::count(direct.begin(), direct.end(), "SetState 25 4"), 2);

    // Each worker took its proxy's recording lock on its own thread before
    // recording anything: the shadow proxy and worker proxies 1 to 3.
    std::set<NQGL_Proxy*> proxies;
    std::set<std::thread::id> threads;
    for (const LockHooks::Lock& l : hooks.locks) {
        // The main proxy is taken on the game thread and is left out of the check.
        if (l.proxy == sv->m_mainproxy)
            continue;
        proxies.insert(l.proxy);
        threads.insert(l.thread);
        EXPECT_EQ(l.recordedBefore, 0u);
        EXPECT_NE(l.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(proxies, (std::set<NQGL_Proxy*>{sv->m_shadowproxy, sv->m_workerproxy[0], sv->m_workerproxy[1],
                                               sv->m_workerproxy[2]}));
    EXPECT_EQ(threads.size(), 4u);

    // The count is taken before Stop, so the drop of four is due to the shutdown alone.
    int running = ThreadCount();
    Stop();
    EXPECT_EQ(ThreadCount(), running - 4) << "shutdown stopped and joined the four workers";
}

// ---------------------------------------------------------------------------
// A frame like the sample's: the glow, flares in the background and in the
// scene, and the shadow cascades, all on.

class SampleFrameTest : public ShadowTest {
protected:
    void SetUp() override
    {
        ShadowTest::SetUp();
        // Turns the glow on before Start, so the supervisor makes the glow material.
        GlowConsoleVariable() = 1;
        hooks.list.push_back({"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"});
        // Four texture offsets and four weights, one for each sample of the glow's blur.
        const std::string vertex = "ModelViewProj_matrix\nT0_Offset\nT1_Offset\nT2_Offset\nT3_Offset\n";
        const std::string fragment = "T0\nW0\nW1\nW2\nW3\no0\no1\no2\no3\n";
        files.Add("shaders/glow.cg.hl", ProgramText(vertex, fragment));
    }
    void TearDown() override
    {
        // Flares are detached while the supervisor still exists, before the base teardown destroys
        // it.
        RemoveFlares();
        ShadowTest::TearDown();
    }

    // Flares of two materials in the scene and one in the backdrop (drawn
    // at once); batches draw in material address order, which one static
    // array keeps the same in both runs.
    void AddFlares()
    {
        // A static array keeps the same material addresses in both runs of the same process, so
        // the batches sort the same way in each.
        static NQMaterial materials[2] = {};
        flares.emplace_back(new svtest::FlareSource(&materials[0], 3, 50));
        flares.back()->AddPost(NQPOST_BACKGROUND);
        flares.emplace_back(new svtest::FlareSource(&materials[0], 300, 20));
        flares.back()->AddPost(NQPOST_SCENE_EFFECT);
        flares.emplace_back(new svtest::FlareSource(&materials[1], 5, 30));
        flares.back()->AddPost(NQPOST_SCENE_EFFECT);
    }
    void RemoveFlares()
    {
        for (auto& f : flares)
            f->RemovePost(f.get() == flares.front().get() ? NQPOST_BACKGROUND : NQPOST_SCENE_EFFECT);
        flares.clear();
    }
    // The comparable trace of two frames, direct or through the proxies.
    std::vector<std::string> Run(bool proxied)
    {
        // The same work runs either directly or on the game thread.
        auto frames = [&] {
            Scene(12);
            // A second light in driver slot 1, which the background pass
            // takes out and puts back.
            sv->AddLight(&fill);
            AddFlares();
            gl->hooks.ClearTrace();
            Frame();
            Frame();
        };
        Start(proxied);
        if (proxied) {
            proxytest::PlayOnGameThread(sv.get(), frames);
        } else {
            sv->PrepareRendering();
            frames();
            // Matches the last flip of the proxied run's game thread, as in the multithreaded
            // test.
            sv->m_renderer->EndFrame();  // as the game thread's last flip
        }
        EXPECT_NE(sv->m_glowMaterial, nullptr);
        std::vector<std::string> trace = Comparable(Trace());
        RemoveFlares();
        // fill is a member reused by both runs, so it is taken out before the second Start adds it
        // again.
        sv->RemoveLight(&fill);
        return trace;
    }

    std::vector<std::unique_ptr<svtest::FlareSource>> flares;
    // A second directional light; Run adds it after the scene's light, so it takes driver slot 1.
    NQLight fill{NQLIGHT_DIRECTIONAL};
};

TEST_F(SampleFrameTest, GlowFlaresAndShadowsGiveTheTraceOfOneThreadThroughTheProxies)
{
    std::vector<std::string> direct = Run(false);
    Stop();
    ShadowDefaults::Reset();

    // From the frames on: the replay of the start-up may come after the
    // trace was cleared.
    std::vector<std::string> proxied = Run(true);
    proxied.erase(proxied.begin(), std::find(proxied.begin(), proxied.end(), "SetNearClip 1"));
    auto [d, p] = std::mismatch(direct.begin(), direct.end(), proxied.begin(), proxied.end());
    EXPECT_TRUE(d == direct.end() && p == proxied.end())
        << "first difference at line " << (d - direct.begin()) << ": " << (d != direct.end() ? *d : "(end)")
        << " | " << (p != proxied.end() ? *p : "(end)");
    // Counts the lines equal to the given one; starting counts the lines with a given prefix.
    auto count = [&](const std::string& line) { return std::count(direct.begin(), direct.end(), line); };
    auto starting = [&](const std::string& prefix) {
        return std::count_if(direct.begin(), direct.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Per frame: the shadow pass, the glow's source pass, five blur passes
    // and the composite, and the flares (the background's one by one, the
    // scene's in full batches of 256 and the rest, in the glow pass too).
    EXPECT_EQ(count("SetState 25 4"), 2);
    // One per frame, like the shadow pass.
    EXPECT_EQ(count("SetState 25 1"), 2);
    // Five blur passes per frame over two frames give 10.
    EXPECT_EQ(count("Draw 0x5 4 1"), 2 * 5);
    EXPECT_EQ(count("Draw 0x8005 4 1"), 2);
    // The 300 flares of the first material make a full batch of 256 and a rest of 44. The full
    // batch is drawn in the scene and again in the glow pass, so 2 per frame.
    EXPECT_EQ(count("Draw 0x1 256 1"), 2 * 2);
    // The 44 and the second material's 5, each in two passes, give 4 per frame.
    EXPECT_EQ(count("Draw 0x1 44 1") + count("Draw 0x1 5 1"), 2 * 4);
    // The three background flares, drawn one at a time in two passes, give 6 per frame.
    EXPECT_EQ(count("Draw 0x1 1 1"), 2 * 6);
    // Normalised draws with this kind come from the casters and the scene's meshes.
    EXPECT_GT(starting("Draw 0x6 "), 0) << "the casters and the scene's meshes";
}

}  // namespace
