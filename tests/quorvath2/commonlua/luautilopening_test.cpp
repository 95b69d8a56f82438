// The client's Lua state opens math3d, bit, nqmisc and nqsys, registers the
// Timer type and KillAllTimers, points the timers at itself and confines
// nqsys's disk writes to the data directory.
#include <unistd.h>

#include <filesystem>

#include "luatest.h"
#include "quorvath2/commonlua/luatimer.h"
#include "quorvath3/luastate.h"

namespace {

// Each test runs in a fresh temporary tree whose "data" subdirectory becomes the working directory
// before the client state is created. Relative nqsys paths therefore land in data, and anything
// that climbs out shows up one level higher, in base_.
class ClientLuaUtilities : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/luautil_opening_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        std::filesystem::create_directory(base_ + "/data");
        // The starting directory is saved so TearDown can return to it before deleting the tree,
        // rather than leaving the process inside the removed directory.
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        ASSERT_EQ(chdir((base_ + "/data").c_str()), 0);
        L = CreateLuaState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        // Closing L alone is not enough here: the next check expects shutdown to also clear the
        // timers' main state.
        ShutdownLua(L);
        EXPECT_EQ(GetLuaTimerMainState(), nullptr);
        EXPECT_EQ(chdir(home_), 0);
        std::filesystem::remove_all(base_);
    }

    std::string base_;
    char home_[4096] = "";
    lua_State* L = nullptr;
};

TEST_F(ClientLuaUtilities, OpensTheModulesAndTypes)
{
    const LuaCase cases[] = {
        {"return bit.bnot(0), math3d.crossvector(gvector(1, 0, 0), gvector(0, 1, 0)):z()", "4294967295, 1"},
        {"return type(quaternion), type(math3d.ShipTorpedoCollisionCheck)", "table, function"},
        {"return nqmisc.date('!%Y', 1767528000), nqmisc.strnatcmp('file9', 'file10')", "4454, -1"},
        {"return type(nqsys.NQDir), type(nqsys.ReadFile)", "function, function"},
        {"return type(Timer), type(KillAllTimers), Timer():IsActive()", "table, function, false"},
    };
    // This fixture is not a LuaHostTest, so RunLua is called directly on the client state.
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
    // Creating the client state is what points the timers at it.
    EXPECT_EQ(GetLuaTimerMainState(), L);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ClientLuaUtilities, NQSysWritesStayInsideTheDataDirectory)
{
    testing::internal::CaptureStdout();
    // Each refused write is only reported on stdout, not raised as a Lua error, so the whole chunk
    // still returns nothing. The paths cover a parent escape, an absolute path outside data, and a
    // rename that climbs out through a subdirectory.
    EXPECT_EQ(RunLua(L, "nqsys.SaveAsFile('../escape.txt', 'x') nqsys.MakeDir('../dir') "
                        "nqsys.SaveAsFile('" + base_ + "/abs.txt', 'x') nqsys.SaveAsFile('ok.txt', 'x') "
                        "nqsys.MakeDir('sub') nqsys.RenameFile('ok.txt', 'sub/../../moved.txt')"),
              "");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Refusing to write ../escape.txt"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Refusing to write sub/../../moved.txt"), std::string::npos) << printed;
    // These are checked in base_, the parent of the data directory, where every escaping path
    // would have landed.
    EXPECT_FALSE(std::filesystem::exists(base_ + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(base_ + "/dir"));
    EXPECT_FALSE(std::filesystem::exists(base_ + "/abs.txt"));
    EXPECT_FALSE(std::filesystem::exists(base_ + "/moved.txt"));
    // These are relative to the working directory, which is the data directory.
    EXPECT_TRUE(std::filesystem::exists("ok.txt"));
    EXPECT_TRUE(std::filesystem::is_directory("sub"));
}

}  // namespace
