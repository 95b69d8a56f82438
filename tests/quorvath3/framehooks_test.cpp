// The client's answers to the engine frame: once ClientEngine::Init ran, a
// frame drawn on a headless driver runs the edge-line pass up to the
// player's radar range, lets the active cockpit cast a shadow when one
// cascade covers the atlas and draws the frozen shadow frustums with the
// client's immediate lines.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/effecttest.h"
#include "nq/supervisor/meshtest.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supershadow.h"
#include "quorvath2/oe/object.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/cockpitfile.h"
#include "quorvath3/framehooks.h"
#include "quorvath3/playercamera.h"

namespace {

using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;

Object g_ship;
Object* Ship() { return &g_ship; }

class ClientFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.list = {{"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
                      {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"}};
        files.Add("shaders/shadow.cg.hl", ProgramText("ModelViewProj_matrix\nModel_matrix_array[32]\n", "BaseTexture\n"));
        files.Add("shaders/shadowblur.cg.hl", ProgramText("", "BaseTexture\nTexelSize\n"));
        headless.emplace();
        sv = headless->sv.get();
        sv->m_videomode.height = 1080;  // objects choose their detail level by it
        ASSERT_EQ(sv->LoadShaders(), 1);
        sv->PrepareRendering();

        InstallHuffmanContextTables();
        TheCommandConsole = &console;
        RegisterClientVariables();
        std::filesystem::create_directories(dir.Root() / "qd");
        dir.Write("qd/qd.lua", "");
        engine.emplace();
        testing::internal::CaptureStdout();  // the missing scripts of a bare run directory
        int initialised = engine->Init(0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(initialised, 1);

        light = std::make_unique<NQLight>(NQLIGHT_DIRECTIONAL);
        light->m_position = {0.3f, 1, -0.4f};
        sv->AddLight(light.get());
        GVector eye = {0, 0, 0}, dir = {0, 0, 1}, up = {0, 1, 0};
        for (unsigned view = 0; view < 3; ++view)
            sv->SetCamera(view, &eye, &dir, &up);
        hull = std::make_unique<NQMeshObject>(meshtest::MeshOf(sv, {"hull"}, 2));
        hull->m_position = {0, 0, 60};
        hull->m_radius = 2;
        hull->m_flags |= NQ3D_CASTS_SHADOW;
        hull->AddPost(0);
    }
    void TearDown() override
    {
        EnableCockpit(false);
        FreeCockpit();
        if (hull)
            hull->RemovePost(0);
        hull.reset();
        if (light)
            sv->RemoveLight(light.get());
        light.reset();
        engine.reset();
        DestroyConsoleVariableTables();
        GetClientVariableStorage() = ClientVariables();
        *GetShadowConsole() = NQShadowConsole();
        ClearMeshes();  // the cached meshes give their materials back to the supervisor
        headless.reset();
    }

    // The client's frame as the game frame draws the scene.
    std::vector<std::string> Frame()
    {
        NQGLHeadless_ClearTrace();
        sv->UpdateObjects(0.016f);
        sv->SetNearClip(sv->m_nearClip);
        sv->SetFarClip(sv->m_farClip);
        sv->AnimateObjects(0.016f);
        sv->PrepareMeshObjects(0.016f);
        sv->RenderShadowMaps();
        sv->RenderScene(sv->m_renderer);
        sv->WaitShadowMaps();
        return effecttest::Trace();
    }
    // Draw calls between the two lines that switch render mode `mode` on and off.
    static int DrawsInMode(const std::vector<std::string>& trace, int mode)
    {
        int draws = 0;
        bool inside = false;
        for (const std::string& line : trace) {
            if (line.rfind("SetState 25 ", 0) == 0)
                inside = line == "SetState 25 " + std::to_string(mode);
            else if (inside && (line.rfind("DrawBuffers", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0))
                ++draws;
        }
        return draws;
    }
    static int Count(const std::vector<std::string>& trace, const std::string& prefix)
    {
        return int(std::count_if(trace.begin(), trace.end(),
                                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    ShaderListHooks hooks;
    ProgramFiles files;
    std::optional<effecttest::HeadlessSupervisor> headless;
    NQSupervisor* sv = nullptr;
    ScopedWorkDir dir;
    CommandConsole console;
    std::optional<ClientEngine> engine;
    std::unique_ptr<NQLight> light;
    std::unique_ptr<NQMeshObject> hull;
};

TEST_F(ClientFrame, EdgeLinesRunBeyondTheFogUpToThePlayersRadarRange)
{
    // Under fog the player's radar reaches its fog range, 500 by default.
    struct Case {
        float fogEnd;
        int passes;
    } cases[] = {{40, 1}, {1000, 0}};
    sv->SetFogStart(10);
    sv->EnableFog(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fogEnd);
        sv->SetFogEnd(c.fogEnd);
        std::vector<std::string> trace = Frame();
        EXPECT_EQ(Count(trace, "SetState 25 2"), c.passes);
        EXPECT_EQ(Count(trace, "DrawPrimitive 0x3 "), c.passes) << "one batch of edge lines";
        EXPECT_EQ(DrawsInMode(trace, 4), 0) << "no shadows under fog";
    }

    sv->SetFogEnd(40);
    engine.reset();  // the engine's defaults know no radar: no edge lines
    EXPECT_EQ(Count(Frame(), "SetState 25 2"), 0);
}

TEST_F(ClientFrame, TheActiveCockpitCastsAShadowWhenOneCascadeCoversTheAtlas)
{
    GetShadowConsole()->splitDistances[1] = 0;
    int withoutCockpit = DrawsInMode(Frame(), 4);
    EXPECT_GE(withoutCockpit, 1) << "the hull casts";

    AddCockpitFile("gaf/stick.cockpit5.dfs", "Cockpit01");
    EnableCockpit(true);
    GetCameraHooks().ControlledShip = Ship;
    GetCameraState().mode = 1;
    UpdateCockpitModel(nullptr);
    ASSERT_NE(GetActiveCockpitObject(), nullptr);
    EXPECT_EQ(DrawsInMode(Frame(), 4), withoutCockpit + 1);

    GetShadowConsole()->splitDistances[1] = 500;  // four cascades: no cockpit shadow
    std::vector<std::string> four = Frame();
    EnableCockpit(false);
    EXPECT_EQ(DrawsInMode(four, 4), DrawsInMode(Frame(), 4));
    rlRemoveMemoryFile("gaf/stick.cockpit5.dfs");
}

TEST_F(ClientFrame, FrozenFrustumsAreDrawnWithTheImmediateLines)
{
    GetShadowConsole()->freezefrustums = 1;
    std::vector<std::string> trace = Frame();
    EXPECT_EQ(Count(trace, "DrawPrimitive 0x2 2 "), 8 * 12 + 256) << "every group, cascade 2 hatched";
}

}  // namespace
