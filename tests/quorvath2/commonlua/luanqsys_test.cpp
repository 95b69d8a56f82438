// The nqsys module: disk and media files, directory listing, escaping, and
// the write-path check that confines disk writes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "luatest.h"
#include "nq/kernel/memfile.h"
#include "nq/kernel/raylib.h"
#include "quorvath2/commonlua/luanqsys.h"

namespace {

std::vector<std::string> g_checked;

// Stands in for the client's data-directory check: relative names without
// "..".
bool TestWriteCheck(const char* path)
{
    g_checked.emplace_back(path);
    return path[0] != '/' && !strstr(path, "..");
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host state with nqsys, run inside a fresh temporary directory that
// stands for the data directory.
class LuaNQSysTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nqsys_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        std::filesystem::create_directory(base_ + "/data");
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        ASSERT_EQ(chdir((base_ + "/data").c_str()), 0);
        LuaHostTest::SetUp();
        RegisterNQSysModule(L);
        SetNQSysWritePathCheck(TestWriteCheck);
        g_checked.clear();
        // S(t): a list table sorted and joined by blanks.
        ASSERT_EQ(Run("function S(t) table.sort(t) return table.concat(t, ' ') end"), "");
    }
    void TearDown() override
    {
        LuaHostTest::TearDown();
        SetNQSysWritePathCheck(nullptr);
        EXPECT_EQ(chdir(home_), 0);
        std::filesystem::remove_all(base_);
    }

    // Runs code, returning its result and what it printed after " | ".
    std::string RunPrinting(const std::string& code)
    {
        testing::internal::CaptureStdout();
        std::string result = Run(code);
        return result + " | " + testing::internal::GetCapturedStdout();
    }

    std::string base_;
    char home_[4096] = "";
};

TEST_F(LuaNQSysTest, NQDirListsDirectoriesAndFilesApart)
{
    std::filesystem::create_directories("top/a");
    std::ofstream("top/b") << "b";
    EXPECT_EQ(Run("local d, f = nqsys.NQDir('top') return S(d), S(f)"), ". .. a, b");
    // The path is the value on the stack top; "." when it is not a string.
    EXPECT_EQ(Run("local d, f = nqsys.NQDir('ignored', 'top') return S(d), S(f)"), ". .. a, b");
    EXPECT_EQ(Run("local d, f = nqsys.NQDir() return S(d), S(f)"), ". .. top, ");
    EXPECT_EQ(Run("local d, f = nqsys.NQDir({}) return S(d), S(f)"), ". .. top, ");
}

TEST_F(LuaNQSysTest, NQDirOfAMissingDirectoryListsItsMemoryFiles)
{
    MemFileAppend("nowhere/chat.log", "line");
    MemFileAppend("nowhere/x.txt", "x");
    EXPECT_EQ(Run("local d, f = nqsys.NQDir('nowhere') return #d, S(f)"), "0, chat.log x.txt");
    MemFileDelete("nowhere/chat.log");
    MemFileDelete("nowhere/x.txt");
}

TEST_F(LuaNQSysTest, DiskFilesAndDirectories)
{
    const LuaCase cases[] = {
        {"nqsys.MakeDir('logs') return nqsys.IsExist('logs'), nqsys.IsExist('nope'), nqsys.IsExist()",
         "true, false, false"},
        {"nqsys.MakeDir('logs') nqsys.MakeDir('a/b')", ""},  // failures are silent
        {"nqsys.SaveAsFile('logs/f.bin', 'a\\0b') return nqsys.IsExist('logs/f.bin'), #nqsys.ReadFile('logs/f.bin')",
         "true, 3"},
        {"nqsys.RenameFile('logs/f.bin', 'g.bin') return nqsys.IsExist('logs/f.bin'), nqsys.IsExist('g.bin')",
         "false, true"},
        {"nqsys.RenameFile('g.bin') nqsys.RenameFile(nil, 'h.bin') return nqsys.IsExist('g.bin')", "true"},
        {"nqsys.RemoveFile('g.bin') nqsys.RemoveFile('g.bin') nqsys.RemoveFile() return nqsys.IsExist('g.bin')",
         "false"},
        {"nqsys.SaveAsFile(nil, 'x') nqsys.SaveAsFile({}, 'x')", ""},
        {"nqsys.SaveAsFile('x')", "error: test:1: bad argument #2 to 'SaveAsFile' (string expected, got no value)"},
    };
    RunCases(cases, std::size(cases));
    EXPECT_FALSE(std::filesystem::exists("a"));
}

TEST_F(LuaNQSysTest, SaveAsFileWritesEveryByte)
{
    EXPECT_EQ(Run("nqsys.SaveAsFile('s.bin', 'x\\0\\r\\n\\255y') nqsys.SaveAsFile('s2.bin', '')"), "");
    EXPECT_EQ(FileText("s.bin"), std::string("x\0\r\n\xffy", 6));
    EXPECT_TRUE(std::filesystem::exists("s2.bin"));
    EXPECT_EQ(FileText("s2.bin"), "");
}

// Writes, renames, removals and new directories outside the data directory
// are refused with a log line; every name passes the check, both names of a
// rename included.
TEST_F(LuaNQSysTest, WritesOutsideTheDataDirectoryAreRefused)
{
    std::ofstream(base_ + "/outside.txt") << "keep";
    std::ofstream("inside.txt") << "in";
    const LuaCase cases[] = {
        {"nqsys.SaveAsFile('../escape.txt', 'x')", "../escape.txt"},
        {"nqsys.SaveAsFile('/tmp/nqsys_abs.txt', 'x')", "/tmp/nqsys_abs.txt"},
        {"nqsys.MakeDir('../newdir')", "../newdir"},
        {"nqsys.RemoveFile('../outside.txt')", "../outside.txt"},
        {"nqsys.RenameFile('inside.txt', '../moved.txt')", "../moved.txt"},
        {"nqsys.RenameFile('../outside.txt', 'here.txt')", "../outside.txt"},
    };
    for (const LuaCase& c : cases) {
        EXPECT_EQ(RunPrinting(c.code),
                  std::string(" | Refusing to write ") + c.expected +
                      ": scripts write only inside the data directory.\n")
            << c.code;
    }
    EXPECT_FALSE(std::filesystem::exists(base_ + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/nqsys_abs.txt"));
    EXPECT_FALSE(std::filesystem::exists(base_ + "/newdir"));
    EXPECT_EQ(FileText(base_ + "/outside.txt"), "keep");
    EXPECT_EQ(FileText("inside.txt"), "in");
    EXPECT_FALSE(std::filesystem::exists("here.txt"));
    const std::vector<std::string> renamed = {"inside.txt", "../moved.txt"};
    EXPECT_EQ(std::vector<std::string>(g_checked.begin() + 4, g_checked.begin() + 6), renamed);
}

TEST_F(LuaNQSysTest, MediaEntries)
{
    const LuaCase cases[] = {
        {"nqsys.InsertAsFileInMedia('ui/data.txt', 'a\\0b') "
         "return nqsys.IsExistInMedia('ui/data.txt'), nqsys.ReadFile('ui/data.txt') == 'a\\0b'",
         "true, true"},
        // Replacing an entry of the same name.
        {"nqsys.InsertAsFileInMedia('ui/data.txt', 'new') return nqsys.ReadFile('ui/data.txt')", "new"},
        {"nqsys.RemoveFileInMedia('ui/data.txt') "
         "return nqsys.IsExistInMedia('ui/data.txt'), select('#', nqsys.ReadFile('ui/data.txt'))",
         "false, 0"},
        {"nqsys.InsertAsFileInMedia('ui/x.txt')",
         "error: test:1: bad argument #2 to 'InsertAsFileInMedia' (string expected, got no value)"},
        {"nqsys.InsertAsFileInMedia(nil, 'x') nqsys.RemoveFileInMedia() return nqsys.IsExistInMedia()", "false"},
    };
    RunCases(cases, std::size(cases));
    // A disk file counts as in the media when it opens for reading.
    std::ofstream("disk.txt") << "on disk";
    EXPECT_EQ(Run("return nqsys.IsExistInMedia('disk.txt'), nqsys.ReadFile('disk.txt')"), "true, on disk");
}

// A media entry is found by the script loader like a packed file: an
// inserted script runs, and is gone again once removed.
TEST_F(LuaNQSysTest, InsertedScriptsLoadFromTheMedia)
{
    gLuaArchiveLoading.store(1);
    const LuaCase cases[] = {
        {"nqsys.InsertAsFileInMedia('ui/x.lua', 'runs = (runs or 0) + 1 return runs') "
         "return nqsys.IsExistInMedia('ui/x.lua'), dofile('ui/x.lua')",
         "true, 1"},
        {"return loadfile('ui/x.lua')()", "2"},
        // Replacing the entry replaces the script.
        {"nqsys.InsertAsFileInMedia('ui/x.lua', 'return \\'second\\'') return dofile('ui/x.lua')", "second"},
        {"nqsys.RemoveFileInMedia('ui/x.lua') return nqsys.IsExistInMedia('ui/x.lua'), (pcall(dofile, 'ui/x.lua'))",
         "false, false"},
    };
    RunCases(cases, std::size(cases));
    gLuaArchiveLoading.store(0);
}

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A directory opens but cannot be read: nothing comes back, a line says
// why, and the handle is closed.
TEST_F(LuaNQSysTest, ReadFileOfADirectoryGivesNothing)
{
    std::filesystem::create_directory("sub");
    const int before = OpenDescriptors();
    for (const char* name : {".", "sub"}) {
        const std::string out = RunPrinting(std::string("return select('#', nqsys.ReadFile('") + name + "'))");
        EXPECT_EQ(out, std::string("0 | nqsys.ReadFile: ") + name + " is a directory or cannot be read whole.\n");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// Files larger than one read chunk arrive whole, zero bytes included.
TEST_F(LuaNQSysTest, ReadFileReadsLargeFilesWhole)
{
    std::string big(200001, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    std::ofstream("big.bin", std::ios::binary) << big;
    EXPECT_EQ(Run("local s = nqsys.ReadFile('big.bin') return #s, s:byte(1), s:byte(65537), s:byte(-1)"),
              "200001, 0, " + std::to_string(65536 * 7 % 251) + ", " + std::to_string(200000 * 7 % 251));
}

TEST_F(LuaNQSysTest, ReadFileFallsBackToNamedMemoryFiles)
{
    MemFileAppend("memonly.txt", "hello");
    EXPECT_EQ(Run("return nqsys.ReadFile('memonly.txt')"), "hello");
    MemFileDelete("memonly.txt");
    EXPECT_EQ(Run("return select('#', nqsys.ReadFile('missing.txt')), select('#', nqsys.ReadFile())"), "0, 0");
    std::ofstream("empty.txt");
    EXPECT_EQ(Run("return nqsys.ReadFile('empty.txt') == ''"), "true");
}

TEST_F(LuaNQSysTest, EscapeString)
{
    const LuaCase cases[] = {
        {"return nqsys.EscapeString('say \"hi\"') == 'say \\\\\"hi\\\\\"'", "true"},
        {"return nqsys.EscapeString('a\\0b') == 'a\\\\0b'", "true"},
        {"return nqsys.EscapeString('\\r') == '\\r'", "true"},
        {"return nqsys.EscapeString('\\n') == '\\\\\\n'", "true"},
        {"return nqsys.EscapeString(\"it's\") == \"it\\\\'s\"", "true"},
        {"return nqsys.EscapeString('\\\\') == '\\\\\\\\'", "true"},
        {"return nqsys.EscapeString('\\26') == '\\\\Z'", "true"},
        {"return #nqsys.EscapeString(string.rep('\\0', 10))", "20"},
        {"return nqsys.EscapeString(12)", "12"},
        {"return nqsys.EscapeString()", "error: test:1: bad argument #1 to 'EscapeString' (string expected, got no value)"},
    };
    RunCases(cases, std::size(cases));
}

}  // namespace
