// The nqini module against the INI service, in a temporary working
// directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "luatest.h"
#include "quorvath2/commonlua/luanqini.h"

namespace {

// Each test runs inside its own mkdtemp directory, so config.ini, which reads and writes use when
// no file is named, starts out absent. TearDown returns to the previous working directory before
// deleting it.
class LuaNqiniTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/nqini_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // The old directory is saved before the chdir so TearDown can go back to it.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        // The module table is left on the stack after registration. It is checked, then cleared so
        // every test starts with an empty stack.
        EXPECT_EQ(RegisterNqiniModule(L), 1);
        EXPECT_TRUE(lua_istable(L, -1));
        lua_settop(L, 0);
    }
    void TearDown() override
    {
        // The process leaves the temporary directory before the directory is removed.
        EXPECT_EQ(chdir(previous), 0);
        std::system(("rm -rf " + directory).c_str());
        LuaHostTest::TearDown();
    }
    std::string FileText(const char* name)
    {
        // A file that does not exist reads as an empty string.
        std::ifstream in(directory + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string directory;
    char previous[4096];
};

TEST_F(LuaNqiniTest, ReadsWritesAndDefaults)
{
    // Only other.ini exists at this point. The first case therefore shows that a read with no file
    // name uses config.ini and falls back to the default 7.
    std::ofstream(directory + "/other.ini") << "[Video]\nwidth=1280\nname=left\n";
    const LuaCase cases[] = {
        {"return nqini.ReadInt('Video', 'width', 7)", "7"},  // no config.ini yet
        {"return nqini.ReadInt('Video', 'width', 7, 'other.ini')", "1280"},
        {"return nqini.ReadString('Video', 'name', 'none', 'other.ini')", "left"},
        {"return nqini.ReadString('Video', 'missing', 'none', 'other.ini')", "none"},
        {"nqini.WriteString('Player', 'name', 'Ari Vel') return nqini.ReadString('Player', 'name', '')", "Ari Vel"},
        {"nqini.WriteInt('Player', 'level', -12) return nqini.ReadInt('Player', 'level', 0)", "-12"},
        {"nqini.WriteString(nil, 'top', 'x') return nqini.ReadString(nil, 'top', '')", "x"},  // section ""
        {"return nqini.ReadString('Player', 'name', '', 'other.ini')", ""},  // writes go to config.ini
        {"return nqini.ReadInt('Player', 'name')", "0"},  // atoi of a text; default nil counts as 0
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_NE(FileText("config.ini").find("name=Ari Vel"), std::string::npos);
}

TEST_F(LuaNqiniTest, LongValuesAreCutToTheReadBuffer)
{
    // A 2000-character value is written in full. Reading it back returns only 1022 characters.
    Run("nqini.WriteString('S', 'k', string.rep('v', 2000))");
    EXPECT_EQ(Run("return #nqini.ReadString('S', 'k', '')"), "1022");
}

TEST_F(LuaNqiniTest, LineBreaksInSectionKeyOrValueAreRefused)
{
    // This sets a baseline. Each write below puts \n or \r into the section, the key or the value,
    // is refused with a printed "refusing to write" message, and leaves config.ini byte-identical.
    Run("nqini.WriteString('S', 'k', 'kept')");
    const std::string before = FileText("config.ini");
    const LuaCase cases[] = {
        {"nqini.WriteString('S', 'k', 'evil\\n[Servers]\\nlocalhost=10.0.0.1')", ""},
        {"nqini.WriteString('S', 'k\\r\\nx', 'v')", ""},
        {"nqini.WriteString('S]\\n[T', 'k', 'v')", ""},
        {"nqini.WriteInt('S', 'n\\n', 5)", ""},
        {"return nqini.ReadString('S', 'k', '')", "kept"},
    };
    const std::string printed = RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_EQ(FileText("config.ini"), before);
    EXPECT_NE(printed.find("refusing to write"), std::string::npos);
}

}  // namespace
