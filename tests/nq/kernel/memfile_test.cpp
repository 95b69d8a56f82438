/*
 * Exercises two things: a store of named in-memory files with open modes, formatted appends and
 * prefix deletion, and the disk helpers for existence, kind, rename, removal, parent creation and
 * directory listing. The memory store is process-wide, so each test that uses it first empties it
 * with an empty prefix, which matches every name. Listing gathers the names that EnumerateFiles
 * reports through its callbacks. TempDir gives each test its own directory on disk.
 */
#include "nq/kernel/memfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// Checks the kind of every callback as it arrives: 2 for files and 1 for directories, so a
// misreported kind fails at the entry that caused it.
struct Listing : EnumerateFilesCallbackIF {
    std::vector<std::string> files, dirs;
    void OnFile(const char* name, int kind, const char*) override
    {
        EXPECT_EQ(kind, 2);
        files.emplace_back(name);
    }
    void OnDirectory(const char* name, int kind, const char*) override
    {
        EXPECT_EQ(kind, 1);
        dirs.emplace_back(name);
    }
};

std::string TempDir(const char* tag)
{
    // The tag and the process id keep parallel runs and different tests out of each other's
    // directories; MakeDir's result is ignored, so a directory left from an earlier run is reused.
    std::string dir = testing::TempDir() + "nqmem_" + tag + "_" + std::to_string(getpid());
    MakeDir(dir.c_str());
    return dir;
}

} // namespace

TEST(MemFile, OpenModes)
{
    MemFileDeleteByPrefix("");
    MemFile* f = MemFileOpen("a.txt", "a");
    EXPECT_EQ(MemFilePuts(f, "keep"), 4u);
    // Opening an existing name in "a" mode gives back the same handle and keeps its contents.
    EXPECT_EQ(MemFileOpen("a.txt", "a"), f);
    EXPECT_STREQ(MemFileGetContents("a.txt"), "keep");
    // "w" on an existing name truncates it to empty, while "w" on a new name creates it.
    MemFileOpen("a.txt", "w");
    EXPECT_STREQ(MemFileGetContents("a.txt"), "");
    MemFileOpen("b.txt", "w");
    EXPECT_STREQ(MemFileGetContents("b.txt"), "");
    EXPECT_EQ(MemFileGetContents("missing"), nullptr);
    // A second delete of the same name finds nothing and returns -1.
    EXPECT_EQ(MemFileDelete("b.txt"), 0);
    EXPECT_EQ(MemFileDelete("b.txt"), -1);
}

TEST(MemFile, FormattingKeepsFullLengthResult)
{
    MemFileDeleteByPrefix("");
    MemFile* f = MemFileOpen("fmt", "w");
    // "%05d|" with 42 formats to "00042|", so the returned count is 6.
    EXPECT_EQ(MemFilePrintf(f, "%05d|", 42), 6);
    EXPECT_EQ(MemFileAppendf("fmt", "%s", "tail"), 4);
    EXPECT_EQ(MemFileAppend("fmt", "!"), 1);
    EXPECT_STREQ(MemFileGetContents("fmt"), "00042|tail!");

    std::string big(70000, 'z');
    MemFileOpen("fmt", "w");
    // The formatter reports the full 70000 characters even though the store keeps only 65534 of
    // them.
    EXPECT_EQ(MemFileAppendf("fmt", "%s", big.c_str()), 70000);
    EXPECT_EQ(std::string(MemFileGetContents("fmt")).size(), 65534u);
}

TEST(MemFile, TimedAppendOnNewName)
{
    MemFileDeleteByPrefix("");
    // A timed append to a name that does not exist yet creates it; the stamp is bracketed, and "]
    // msg 1" is the last 7 characters.
    MemFileAppendTimedf("timed", "msg %d", 1);
    std::string text = MemFileGetContents("timed");
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(text.size() - 7), "] msg 1");
}

TEST(MemFile, DeleteByPrefix)
{
    MemFileDeleteByPrefix("");
    MemFileOpen("logs/a", "w");
    MemFileOpen("logs/b", "w");
    MemFileOpen("other", "w");
    MemFileDeleteByPrefix("logs/");
    EXPECT_EQ(MemFileGetContents("logs/a"), nullptr);
    EXPECT_NE(MemFileGetContents("other"), nullptr);
    MemFileDeleteByPrefix("");
    EXPECT_EQ(MemFileGetContents("other"), nullptr);
}

TEST(MemFile, ConcurrentAppendsLoseNothing)
{
    MemFileDeleteByPrefix("");
    // 8 threads times 500 lines gives 4000 newlines; odd lines go through Appendf and even lines
    // through Open plus Puts, so both write paths race on one name.
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 2)
                    MemFileAppendf("shared", "%d:%d\n", t, i);
                else
                    MemFilePuts(MemFileOpen("shared", "a"), (std::to_string(t) + ":" + std::to_string(i) + "\n").c_str());
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::string text = MemFileGetContents("shared");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(text.find(std::to_string(t) + ":" + std::to_string(kLines - 1) + "\n"), std::string::npos);
}

TEST(FileHelpers, ExistenceAndKind)
{
    std::string dir = TempDir("kind");
    std::string file = dir + "/f";
    fclose(fopen(file.c_str(), "w"));
    EXPECT_EQ(FileExists((dir + "/missing").c_str()), 0);
    EXPECT_EQ(FileExists(dir.c_str()), 1);
    EXPECT_EQ(IsDirectory(dir.c_str()), 1);
    EXPECT_EQ(IsDirectory(file.c_str()), 0);
    EXPECT_EQ(IsNotDirectory(file.c_str()), 1);
    // A missing path gives a negative result, kept apart from 0 for an existing non-directory.
    EXPECT_LT(IsDirectory((dir + "/missing").c_str()), 0);
    EXPECT_EQ(RenameFile(file.c_str(), (dir + "/g").c_str()), 0);
    EXPECT_EQ(RemoveFile((dir + "/g").c_str()), 0);
    EXPECT_LT(RemoveFile((dir + "/g").c_str()), 0);
}

// A socket's mode shares the bit 0x4000 with a directory's; it is no directory.
TEST(FileHelpers, SocketIsNotADirectory)
{
    std::string path = TempDir("sock") + "/s";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the path is strictly shorter than sun_path, so the copied name
    // stays NUL-terminated.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(IsDirectory(path.c_str()), 0);
    EXPECT_EQ(IsNotDirectory(path.c_str()), 1);
    close(fd);
    RemoveFile(path.c_str());
}

TEST(FileHelpers, MakeParentDirsStopsBeforeLastComponent)
{
    std::string base = TempDir("parents");
    MakeParentDirs((base + "/one/two/three").c_str());
    EXPECT_EQ(IsDirectory((base + "/one").c_str()), 1);
    EXPECT_EQ(IsDirectory((base + "/one/two").c_str()), 1);
    // Only the components before the last are created; "three" does not exist afterwards.
    EXPECT_EQ(FileExists((base + "/one/two/three").c_str()), 0);
}

TEST(FileHelpers, EnumerateListsMemoryFilesFirst)
{
    MemFileDeleteByPrefix("");
    std::string dir = TempDir("enum");
    MakeDir((dir + "/sub").c_str());
    fclose(fopen((dir + "/disk.txt").c_str(), "w"));
    MemFileOpen((dir + "/mem.txt").c_str(), "w");
    // A memory file whose name is the listed directory itself must not appear among its entries.
    MemFileOpen(dir.c_str(), "w"); // the path itself is not reported

    Listing listing;
    // 2 is returned for an existing directory, and 178 expects 1 for a missing one.
    EXPECT_EQ(EnumerateFiles(dir.c_str(), &listing), 2);
    ASSERT_FALSE(listing.files.empty());
    EXPECT_EQ(listing.files.front(), "mem.txt");
    EXPECT_NE(std::find(listing.files.begin(), listing.files.end(), "disk.txt"), listing.files.end());
    EXPECT_NE(std::find(listing.dirs.begin(), listing.dirs.end(), "sub"), listing.dirs.end());
    EXPECT_NE(std::find(listing.dirs.begin(), listing.dirs.end(), "."), listing.dirs.end());
    // A name present in memory is reported once.
    EXPECT_EQ(std::count(listing.files.begin(), listing.files.end(), "mem.txt"), 1);

    Listing none;
    EXPECT_EQ(EnumerateFiles((dir + "/nope").c_str(), &none), 1);
    MemFileDeleteByPrefix("");
}

// A relative path lists the same entries whether or not the current
// directory fits the listing's name buffer.
TEST(FileHelpers, EnumerateRelativePathUnderADeepCurrentDirectory)
{
    // The descriptor lets the test return to its starting directory after six chdir calls deep.
    int home = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    std::string base = TempDir("deep");
    ASSERT_EQ(chdir(base.c_str()), 0);
    const std::string component(200, 'd');
    int depth = 0;
    // Six 200-character components add about 1206 characters to the current directory's path.
    for (; depth < 6; ++depth) {
        ASSERT_EQ(MakeDir(component.c_str()), 0);
        ASSERT_EQ(chdir(component.c_str()), 0);
    }
    MakeDir("list");
    MakeDir("list/sub");
    fclose(fopen("list/f.txt", "w"));

    Listing listing;
    // The result is only kept here; checks wait until the tree is removed and the directory
    // restored, so other tests do not run inside it.
    int result = EnumerateFiles("list", &listing);
    remove("list/f.txt");
    rmdir("list/sub");
    rmdir("list");
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        rmdir(component.c_str());
    }
    ASSERT_EQ(fchdir(home), 0);
    close(home);

    EXPECT_EQ(result, 2);
    EXPECT_EQ(listing.files, std::vector<std::string>{"f.txt"});
    EXPECT_NE(std::find(listing.dirs.begin(), listing.dirs.end(), "sub"), listing.dirs.end());
}
