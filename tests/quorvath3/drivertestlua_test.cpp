// TestDriver's events reach the active render driver: with two copies of the
// headless driver loaded, whichever the supervisor chose receives them at its
// next event pump, whatever order the plug-ins were loaded in.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "luaeval.h"
#include "nq/supervisor/supervisortest.h"
#include "quorvath3/luatables.h"

namespace {

using svtest::DriverSandbox;
using svtest::HeadlessCopy;

struct Keys {
    std::vector<int> codes;
};

void NoteKey(int code, int down, uint32_t, void* data)
{
    if (down)
        static_cast<Keys*>(data)->codes.push_back(code);
}

TEST(TestDriverLua, EventsGoToTheActiveDriverWhicheverPluginIsLoadedFirst)
{
    struct Case {
        int firstPriority, secondPriority;
        const char* active;
    } cases[] = {
        {20, 10, "First"},
        {10, 20, "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        DriverSandbox box;
        HeadlessCopy first(box, "a_first.so", "First", c.firstPriority);
        HeadlessCopy second(box, "b_second.so", "Second", c.secondPriority);
        NQSupervisor sv;
        ASSERT_NE(sv.m_directvideodriver, nullptr);
        ASSERT_EQ(sv.m_pluginList.size(), 2u);
        ASSERT_STREQ(sv.GetVideoDriverName(), c.active);
        Keys seen;
        sv.m_directvideodriver->SetKeyHandler(NoteKey, &seen);

        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        RegisterTestDriverLuaFunctions(L);
        EXPECT_EQ(LuaEval(L, "TestDriver.Key(65, true), TestDriver.Key(66, true)"), "true,true");
        lua_close(L);

        sv.m_directvideodriver->PumpEvents(0);
        EXPECT_EQ(seen.codes, (std::vector<int>{65, 66}));
    }
}

}  // namespace
