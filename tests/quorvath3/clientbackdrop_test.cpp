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
#include "quorvath3/clientengine.h"

namespace {

const char kScript[] = R"(
return {
  {type = "Light", position = gvector(0, 1, 0), color = gvector(1, 1, 1)},
  {type = "Fog", fogcolor = gvector(0.2, 0.2, 0.3), fogstart = 100, fogend = 4000},
  {type = "StormFog", fogcolor = gvector(0.4, 0.1, 0.1), fogstart = 50, fogend = 1500},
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

} // namespace
