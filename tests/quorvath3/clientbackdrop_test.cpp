// The client's live backdrop through the scripts' level-graphics, storm and
// fog functions, with the backdrop script served from memory.
#include "quorvath3/clientbackdrop.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "effecttest.h"
#include "nq/encode/huffman_tables.h"
#include "nq/fx/fxbackdrop.h"
#include "nq/kernel/raylib.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/playercamera.h"

namespace {

const char kScript[] = R"(
return {
  {type = "Light", position = gvector(0, 1, 0), color = gvector(1, 1, 1)},
  {type = "Fog", fogcolor = gvector(0.2, 0.2, 0.3), fogstart = 100, fogend = 4000},
  {type = "StormFog", fogcolor = gvector(0.4, 0.1, 0.1), fogstart = 50, fogend = 1500},
  {type = "Sphere", position = gvector(0, 0, 9000), radius = 500, priority = 3},
})";

class ClientBackdropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        rlAddMemoryFile("lua/backgrounds.lua", kScript, sizeof kScript - 1);
        gLuaArchiveLoading = 1;
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        Run("nqinterface.UninitializeLevelGfx()");
        FreeBackdropTargets();
        rlRemoveMemoryFile("lua/backgrounds.lua");
        gLuaArchiveLoading = 0;
    }
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }

    effecttest::HeadlessSupervisor sv;
    ClientEngine engine_;
    lua_State* L = nullptr;
};

TEST_F(ClientBackdropTest, TheScriptsMakeDriveAndRemoveTheBackdrop)
{
    Run("nqinterface.InitializeLevelGfx(1, 0)");
    Background* bg = GetCurrentBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->backdropId, 1u);
    EXPECT_EQ(bg->fogEnd, 4000.0f);
    EXPECT_EQ(sv->m_fogEnd, 4000.0f);  // shown: the fog is on
    // A second set-up keeps the live backdrop.
    Run("nqinterface.InitializeLevelGfx(2, 0)");
    EXPECT_EQ(GetCurrentBackground(), bg);
    Run("nqinterface.StartStormFX(1)");
    EXPECT_TRUE(bg->stormActive);
    EXPECT_EQ(sv->m_fogEnd, 1500.0f);
    Run("nqinterface.StopStormFX(1)");
    EXPECT_FALSE(bg->stormActive);
    Run("nqinterface.SetFogInfo(10, 500, gvector(1, 0, 0))");
    EXPECT_EQ(sv->m_fogEnd, 500.0f);
    Run("nqinterface.UninitializeLevelGfx()");
    EXPECT_EQ(GetCurrentBackground(), nullptr);
}

// The supervisor's handlers make the six targets again after a display change
// and draw them again on a driver event; the camera step keeps the backdrop on
// the eye and follows a new detail level.
TEST_F(ClientBackdropTest, HandlersAndCameraStepKeepTheBackdropCurrent)
{
    GetClientVariableStorage().rHiRezBK = 2;
    Run("nqinterface.InitializeLevelGfx(1, 0)");
    Background* bg = GetCurrentBackground();
    ASSERT_NE(bg, nullptr);
    BackdropTargets& targets = GetBackdropTargets();
    ASSERT_NE(targets.faces[0], nullptr);
    EXPECT_EQ(targets.size, 512);

    FreeBackdropTargets();
    ASSERT_EQ(targets.faces[0], nullptr);
    BackdropRendererRestored(nullptr);
    for (NQTexture* face : targets.faces)
        EXPECT_NE(face, nullptr);

    size_t before = effecttest::Trace().size();
    BackdropDriverEvent(nullptr);
    EXPECT_GT(effecttest::Trace().size(), before);  // the faces were drawn again

    CameraView view;
    view.eye = {10, 20, 30};
    GetClientVariableStorage().rHiRezBK = 4;
    UpdateCamera(&view, 0.02f);
    EXPECT_EQ(bg->m_position.x, 10.0f);
    EXPECT_EQ(bg->m_position.z, 30.0f);
    EXPECT_EQ(bg->detailLevel, 4);
    EXPECT_EQ(targets.size, 1024);

    // Without a backdrop the handlers do nothing.
    Run("nqinterface.UninitializeLevelGfx()");
    BackdropRendererRestored(nullptr);
    BackdropDriverEvent(nullptr);
    UpdateCamera(&view, 0.02f);
    GetClientVariableStorage().rHiRezBK = 6;
}

} // namespace
