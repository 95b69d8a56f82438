// The frame statistics line and graph switched from Lua.
#include "quorvath3/framestats.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "nq/nqiface/ctextdraw.h"

namespace {

// Tests the frame statistics switched from Lua. SetUp registers the six functions under a Game
// table in a fresh state and creates the statistics; TearDown hides the graph, destroys the
// statistics and closes the state. Text and Shown read the statistics' text object, and
// DrawFrameStatistics is called with a frame time to advance them.
class FrameStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        static const luaL_Reg kRows[] = {
            {"ShowFPS", Lua_ShowFPS},           {"HideFPS", Lua_HideFPS},
            {"ToggleFPS", Lua_ToggleFPS},       {"ShowFPSgraph", Lua_ShowFPSgraph},
            {"HideFPSgraph", Lua_HideFPSgraph}, {"ToggleFPSgraph", Lua_ToggleFPSgraph},
            {nullptr, nullptr},
        };
        luaL_register(L, "Game", kRows);
        // luaL_register leaves the Game table on the stack, so it is popped.
        lua_pop(L, 1);
        CreateFrameStatistics();
    }
    void TearDown() override
    {
        // The graph flag is global, so it is hidden before the statistics go and later tests start
        // with it off.
        Run("Game.HideFPSgraph()");
        DestroyFrameStatistics();
        lua_close(L);
    }
    // On failure, the Lua error left on the stack is printed.
    void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
    static std::string Text() { return GetFrameStatisticsText()->GetText(); }
    static bool Shown() { return GetFrameStatisticsText()->IsVisible(); }

    lua_State* L = nullptr;
};

TEST_F(FrameStatisticsTest, HiddenTextComputesNothing)
{
    EXPECT_FALSE(Shown());
    Run("Game.ShowFPSgraph()");
    // A hundred 10 ms frames while the text is hidden leave it empty, yet the graph stays shown.
    for (int i = 0; i < 100; ++i)
        DrawFrameStatistics(nullptr, 0.01f);
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(FrameGraphShown());
}

TEST_F(FrameStatisticsTest, AtOneHundredFramesPerSecondTheLineChangesEvery25Frames)
{
    Run("Game.ShowFPS()");
    std::vector<int> written;
    std::vector<std::string> lines;
    for (int frame = 1; frame <= 100; ++frame) {
        // Reset each frame so a rewrite shows even when the new line equals the last one.
        GetFrameStatisticsText()->SetText("unchanged");
        DrawFrameStatistics(nullptr, 0.01f);
        if (Text() != "unchanged") {
            written.push_back(frame);
            lines.push_back(Text());
        }
    }
    // At 10 ms a frame, a line is written every 25 frames, a quarter of a second.
    EXPECT_EQ(written, (std::vector<int>{25, 50, 75, 100}));
    ASSERT_EQ(lines.size(), 4u);
    // Shown anew, the window starts from zero: the first line's "high" is
    // infinite; later windows start from a real frame.
    EXPECT_EQ(lines[0], "100.0 fps, inf high, 100.0 low, 0 draws, 0 polys, 0 verts, 0 polys/s, 10.0 ms/f");
    EXPECT_EQ(lines[3], "100.0 fps, 100.0 high, 100.0 low, 0 draws, 0 polys, 0 verts, 0 polys/s, 10.0 ms/f");
}

TEST_F(FrameStatisticsTest, ToggleTwiceReturnsToTheFirstState)
{
    for (const char* start : {"Game.HideFPS()", "Game.ShowFPS()"}) {
        SCOPED_TRACE(start);
        Run(start);
        bool before = Shown();
        Run("Game.ToggleFPS()");
        EXPECT_NE(Shown(), before);
        Run("Game.ToggleFPS()");
        EXPECT_EQ(Shown(), before);
    }
    Run("Game.ToggleFPSgraph()");
    EXPECT_TRUE(FrameGraphShown());
    // Toggling the graph off and then showing it leaves it shown.
    Run("Game.ToggleFPSgraph() Game.ShowFPSgraph()");
    EXPECT_TRUE(FrameGraphShown());
    Run("Game.HideFPSgraph()");
    EXPECT_FALSE(FrameGraphShown());
}

}  // namespace
