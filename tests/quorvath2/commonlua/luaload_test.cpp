// The host loader: scripts loose, in memory and packed in an .rlb by the
// archive tool, through LuaLoadFile, loadfile, dofile, require and DoLuaFile;
// C modules found by require.
#include <cstdlib>
#include <string>

#include "luatest.h"
#include "nq/kernel/raylib_testutil.h"

namespace {

// Each test gets its own scratch directory from rltest::ScratchDir, a fresh host Lua state and
// archive loading switched on. Tests that switch loading off depend on TearDown to set it back.
class LuaLoader : public rltest::ScratchDir {
protected:
    void SetUp() override
    {
        rltest::ScratchDir::SetUp();
        L = NewLuaHostState();
        // A fatal failure in SetUp skips the test body, so no test runs Lua calls on a null state.
        ASSERT_NE(L, nullptr);
        // gLuaArchiveLoading is a global flag. With it at 1, LuaLoadFile also finds entries added
        // with rlAddMemoryFile; with it at 0 the same name fails to open, as the tests below show.
        gLuaArchiveLoading = 1;
    }
    void TearDown() override
    {
        // Reset before the state closes so that the flag a test changed does not carry into the
        // next test.
        gLuaArchiveLoading = 0;
        lua_close(L);
        rltest::ScratchDir::TearDown();
    }

    std::string Run(const std::string& code) { return RunLua(L, code); }

    // LuaLoadFile's status and the chunk's results (or the load message).
    std::string Load(const char* name)
    {
        // On success the compiled chunk is left on the stack. On failure exactly one message is
        // left, and its status is put in front, so a missing file reads "6 cannot open ...".
        int status = LuaLoadFile(L, name);
        if (status != 0) {
            std::string message = std::to_string(status) + " " + lua_tostring(L, -1);
            // Popping the message keeps the stack balanced, which the lua_gettop(L) == 0 checks
            // rely on.
            lua_pop(L, 1);
            return message;
        }
        // Storing the chunk as a global lets Run call it with no arguments. "return 1, ..."
        // therefore gives just "1", because ... is empty.
        lua_setglobal(L, "chunk");
        return Run("return chunk()");
    }

    // Runs the archive tool in the scratch directory; its exit status.
    static int Tool(const std::string& args)
    {
        // The tool's output goes to tool.out in the scratch directory, so its messages never reach
        // the test log.
        std::string cmd = std::string(RLBTOOL_PATH) + " " + args + " > tool.out 2>&1";
        int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. A tool killed by a signal maps to
        // -1, which fails every ASSERT_EQ(..., 0) on the result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    lua_State* L = nullptr;
};

void AddMemoryScript(const char* name, const std::string& text)
{
    // The length is passed explicitly, so the entry is the string's bytes with no terminator.
    rlAddMemoryFile(name, text.data(), text.size());
}

// With archive loading on, a "#" first line reaches the compiler; off, it is
// skipped and the line numbers stay right.
TEST_F(LuaLoader, FirstLineHashDependsOnArchiveLoading)
{
    const std::string script = "#!/usr/bin/lua\nlocal x = 1\nerror('line three')\n";
    rltest::WriteFile("hash.lua", script);
    EXPECT_EQ(Load("hash.lua"), "3 hash.lua:1: unexpected symbol near '#'");
    gLuaArchiveLoading = 0;
    EXPECT_EQ(Load("hash.lua"), "error: hash.lua:3: line three");
}

TEST_F(LuaLoader, LoadsMemoryEntriesDiskFilesAndReportsMissingOnes)
{
    AddMemoryScript("mem/one.lua", "return 1, ...");
    rltest::WriteFile("disk.lua", "return 'disk'");
    const LuaCase cases[] = {
        {"mem/one.lua", "1"},
        {"disk.lua", "disk"},
        {"absent.lua", "6 cannot open absent.lua: No such file or directory"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(Load(c.code), c.expected) << c.code;
    gLuaArchiveLoading = 0;
    // With the flag off, the memory entry is no longer visible, but the disk file loads the same
    // as before.
    EXPECT_EQ(Load("mem/one.lua"), "6 cannot open mem/one.lua: No such file or directory");
    EXPECT_EQ(Load("disk.lua"), "disk");
    // None of the successful or failed loads above left anything on the stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

// A precompiled chunk loads on both paths.
TEST_F(LuaLoader, LoadsPrecompiledChunks)
{
    // 'wb' keeps the dumped bytecode byte-exact. Run returns "" because the chunk returns nothing.
    ASSERT_EQ(Run("local f = assert(io.open('bin.luac', 'wb')) "
                  "f:write(string.dump(function() return 'dumped' end)) f:close()"),
              "");
    EXPECT_EQ(Load("bin.luac"), "dumped");
    gLuaArchiveLoading = 0;
    // The binary chunk loads whatever the flag's value.
    EXPECT_EQ(Load("bin.luac"), "dumped");
}

TEST_F(LuaLoader, LoadfileAndDofileUseTheHostLoader)
{
    AddMemoryScript("m.lua", "return 'from memory', ...");
    AddMemoryScript("bad.lua", "return +");
    // A failed loadfile returns two values, nil and a message, rather than raising. dofile raises,
    // so pcall catches its load and syntax errors.
    const LuaCase cases[] = {
        {"return loadfile('m.lua')('x')", "from memory, x"},
        {"return dofile('m.lua')", "from memory"},
        {"return loadfile('nope.lua')", "nil, cannot open nope.lua: No such file or directory"},
        {"return select('#', loadfile('bad.lua'))", "2"},
        {"return pcall(dofile, 'nope.lua')", "false, cannot open nope.lua: No such file or directory"},
        {"return (select(2, pcall(dofile, 'bad.lua')))", "bad.lua:1: unexpected symbol near '+'"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

// Lua's searcher messages, with "." turned into "/" and rlExists as the test.
TEST_F(LuaLoader, RequireFindsMemoryEntriesAndListsRejectedCandidates)
{
    AddMemoryScript("lib/a/b.lua", "return { name = ... }");
    AddMemoryScript("lib/broken.lua", "return +");
    // The "a.b" case resolves to lib/a/b.lua and receives its module name as "...". In the "p.q"
    // case, the empty entry in ';;' adds no candidate, and an empty cpath adds no C-searcher
    // lines. A nil package.path is refused with an error rather than replaced. A syntax error is
    // reported with the file it came from.
    const LuaCase cases[] = {
        {"package.path = 'lib/?.lua' return require('a.b').name", "a.b"},
        {"package.path = 'x/?.lua;;y/?.luac' package.cpath = '' "
         "return (select(2, pcall(require, 'p.q')))",
         "module 'p.q' not found:\n\tno field package.preload['p.q']\n\tno file 'x/p/q.lua'"
         "\n\tno file 'y/p/q.luac'"},
        {"package.path = 5 package.path = nil return (select(2, pcall(require, 'zz')))",
         "'package.path' must be a string"},
        {"package.path = 'lib/?.lua' return (select(2, pcall(require, 'broken')))",
         "error loading module 'broken' from file 'lib/broken.lua':\n\tlib/broken.lua:1: unexpected symbol near '+'"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

// The whole road: loose scripts packed by the archive tool, the loose files
// removed, and every entry point reading them from the archive.
TEST_F(LuaLoader, ScriptsPackedByTheArchiveToolLoadEverywhere)
{
    rltest::WriteFile("scripts/mod/util.lua", "local M = {} function M.twice(x) return 2 * x end return M\n");
    rltest::WriteFile("scripts/main.lua", "local util = require 'mod.util'\nreturn util.twice(21), 'main'\n");
    // The archive is created empty first, then both scripts are added with the method named after
    // -k.
    ASSERT_EQ(Tool("create packed.rlb"), 0);
    ASSERT_EQ(Tool("add packed.rlb -k lzhuf scripts/mod/util.lua scripts/main.lua"), 0);
    // With the loose copies gone, every read below can only come from packed.rlb.
    std::filesystem::remove_all("scripts");
    ASSERT_EQ(rlOpenLibrary("packed.rlb"), RL_LIBRARY_OPENED);

    // This lets main.lua's require 'mod.util' resolve to scripts/mod/util.lua inside the archive.
    ASSERT_EQ(Run("package.path = 'scripts/?.lua'"), "");
    EXPECT_EQ(Run("return dofile('scripts/main.lua')"), "42, main");
    EXPECT_EQ(Run("return loadfile('scripts/mod/util.lua')().twice(4)"), "8");

    // On success DoLuaFile prints nothing, and the captured output shows that.
    testing::internal::CaptureStdout();
    ASSERT_EQ(DoLuaFile(L, "scripts/main.lua"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(lua_gettop(L), 2);  // the chunk's results stay
    EXPECT_EQ(lua_tonumber(L, 1), 42);
    EXPECT_STREQ(lua_tostring(L, 2), "main");
}

TEST_F(LuaLoader, DoLuaFileReportsLoadAndRunFailures)
{
    testing::internal::CaptureStdout();
    // A load failure returns LUA_ERRFILE and prints the header and the message. It also leaves the
    // message on the stack, unlike the run failure below.
    EXPECT_EQ(DoLuaFile(L, "missing.lua"), LUA_ERRFILE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unable to load missing.lua!\nError:\ncannot open missing.lua: No such file or directory\n");
    EXPECT_EQ(lua_gettop(L), 1);  // the message stays
    lua_settop(L, 0);

    AddMemoryScript("fails.lua", "error('boom', 0)");
    // DoLuaFile runs the chunk with the global _TRACEBACK as its handler. The handler's result is
    // printed before the "Unable to execute" header, and this time the stack ends empty.
    ASSERT_EQ(Run("_TRACEBACK = function(m) return m .. '|handled\\n' end"), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(DoLuaFile(L, "fails.lua"), LUA_ERRRUN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "boom|handled\nUnable to execute fails.lua!\nError:\n");
    EXPECT_EQ(lua_gettop(L), 0);
}

// C modules are found through package.cpath and loaded from disk; they
// resolve their Lua symbols in the host.
TEST_F(LuaLoader, RequireLoadsCModulesWithTheHostsLuaSymbols)
{
    // LUATESTMOD_DIR comes from the build. The '?' in the template is replaced by the module name.
    const std::string cpath = std::string(LUATESTMOD_DIR) + "/?.so";
    ASSERT_EQ(Run("package.cpath = '" + cpath + "'"), "");
    // For 'luatestmod.none' the library file is found but holds no entry for that name, hence "no
    // module ... in file". For 'nomod' the message lists the cpath template with the name filled
    // in.
    const LuaCase cases[] = {
        {"return require('luatestmod').answer()", "42"},
        {"return require('luatestmod.sub')", "sub"},
        {"return (select(2, pcall(require, 'luatestmod.none'))):find(\"no module 'luatestmod.none' in file\", 1, "
         "true) ~= nil",
         "true"},
        {"return (select(2, pcall(require, 'nomod'))):find(\"no file '\" .. package.cpath:gsub('%?', 'nomod'), 1, "
         "true) ~= nil",
         "true"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

}  // namespace
