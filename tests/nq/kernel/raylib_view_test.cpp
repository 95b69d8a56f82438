// Whole-file views: which sources are lent or mapped without a copy and
// which are read into a block, that every one yields the file's bytes, and
// that a view stays valid while the directory or the file changes under it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "raylib_testutil.h"

namespace {

using namespace rltest;

// How a view holds its bytes.
enum class Held { Lent, Mapped, Owned };

Held HowHeld(const RaylibView& v)
{
    if (v.lent)
        return Held::Lent;
    return v.mapping ? Held::Mapped : Held::Owned;
}

Bytes BytesOf(const RaylibView& v)
{
    return Bytes(reinterpret_cast<const char*>(v.data), v.size);
}

class RaylibViews : public ScratchDir {};

// Every source: the bytes come back whole; memory entries are lent, files
// and stored entries below the mapping size are read with one copy. The
// library holds a 6-byte entry first, so every later entry starts off a
// page boundary.
TEST_F(RaylibViews, EverySourceYieldsItsBytesAndCopiesOnlyWhereItMust)
{
    const Bytes big = Noise(70000, 5), text = Text(50000, 2), small = "abcdef";
    NewLibrary("lib.rlb");
    WriteFile("a/small.bin", small);
    WriteFile("a/big.bin", big);
    WriteFile("a/packed.txt", text);
    WriteFile("a/scrambled.bin", big);
    WriteFile("a/empty.bin", "");
    ASSERT_EQ(Pack("lib.rlb", {"a/small.bin", "a/big.bin", "a/empty.bin"}, RL_KIND_STORED), 1);
    ASSERT_EQ(Pack("lib.rlb", {"a/packed.txt"}, RL_KIND_LZSS), 1);
    ASSERT_EQ(Pack("lib.rlb", {"a/scrambled.bin"}, RL_KIND_STORED | RL_FLAG_SCRAMBLED), 1);
    WriteFile("disk.bin", big);
    WriteFile("empty.bin", "");
    ASSERT_EQ(rlOpenLibrary("lib.rlb"), RL_LIBRARY_OPENED);
    rlAddMemoryFile("memory.bin", big.data(), big.size());
    rlAddMemoryFile("nothing.bin", nullptr, 0);

    struct Case {
        const char* name;
        Bytes bytes;
        Held held;
    } cases[] = {
        {"memory.bin", big, Held::Lent},
        {"nothing.bin", "", Held::Lent},
        {"disk.bin", big, Held::Owned},
        {"a/small.bin", small, Held::Owned},
        {"a/big.bin", big, Held::Owned},
        {"a/packed.txt", text, Held::Owned},
        {"a/scrambled.bin", big, Held::Owned},
        {"a/empty.bin", "", Held::Owned},
        {"empty.bin", "", Held::Owned},
    };
    RaylibView view;
    for (const Case& c : cases) {
        ASSERT_TRUE(rlViewFile(c.name, &view)) << c.name;
        ASSERT_NE(view.data, nullptr) << c.name;
        EXPECT_EQ(BytesOf(view), c.bytes) << c.name;
        EXPECT_EQ(HowHeld(view), c.held) << c.name;
    }
    ASSERT_EQ(Records(ReadFile("lib.rlb"))[0].name, "a/small.bin");
    ASSERT_EQ(Records(ReadFile("lib.rlb"))[3].flags & RL_KIND_MASK, uint32_t(RL_KIND_LZSS));
}

// A disk file of 64 MiB and more is mapped, not copied; one byte less is
// read. Both yield the file's bytes (sparse files, marked at both ends and
// across the first page boundary).
TEST_F(RaylibViews, OnlyVeryLargeFilesAreMapped)
{
    const size_t kMapped = size_t(64) << 20;
    const Bytes mark = "start-4096|";
    struct Case {
        const char* name;
        size_t size;
        Held held;
    } cases[] = {
        {"below.bin", kMapped - 1, Held::Owned},
        {"mapped.bin", kMapped, Held::Mapped},
    };
    for (const Case& c : cases) {
        int fd = open(c.name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), 4090), ssize_t(mark.size()));
        ASSERT_EQ(pwrite(fd, "end", 3, off_t(c.size - 3)), 3);
        close(fd);
        RaylibView view;
        ASSERT_TRUE(rlViewFile(c.name, &view)) << c.name;
        EXPECT_EQ(HowHeld(view), c.held) << c.name;
        ASSERT_EQ(view.size, c.size) << c.name;
        const std::string_view bytes(reinterpret_cast<const char*>(view.data), view.size);
        EXPECT_EQ(bytes.substr(4090, mark.size()), mark) << c.name;
        EXPECT_EQ(bytes.substr(c.size - 3), "end") << c.name;
        EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 4090, '\0'), 4090) << c.name;
        EXPECT_EQ(std::count(bytes.begin() + 4101, bytes.end() - 3, '\0'), ptrdiff_t(c.size - 4104)) << c.name;
        rlReleaseView(&view);
        std::filesystem::remove(c.name);
    }
}

TEST_F(RaylibViews, RefusesDirectoriesAbsentNamesAndNoName)
{
    std::filesystem::create_directory("folder");
    RaylibView view;
    WriteFile("there.bin", "xyz");
    ASSERT_TRUE(rlViewFile("there.bin", &view));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(rlViewFile("folder", &view));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("rlViewFile: 'folder' is a directory"), std::string::npos) << log;
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.size, 0u);

    EXPECT_FALSE(rlViewFile("absent.bin", &view));
    EXPECT_FALSE(rlViewFile("", &view));
    EXPECT_FALSE(rlViewFile(nullptr, &view));
    EXPECT_FALSE(rlViewFile("there.bin", nullptr));
}

// A memory entry removed or replaced while it is viewed: the view keeps
// the bytes it was lent (large enough that freeing them would unmap them).
TEST_F(RaylibViews, ALentEntryOutlivesItsRemovalFromTheDirectory)
{
    const Bytes before = Noise(1 << 20, 8), after = Noise(100, 9);
    rlAddMemoryFile("m.bin", before.data(), before.size());
    RaylibView view;
    ASSERT_TRUE(rlViewFile("m.bin", &view));
    rlAddMemoryFile("m.bin", after.data(), after.size());
    rlRemoveMemoryFile("m.bin");
    rlCloseAll();
    EXPECT_EQ(BytesOf(view), before);
    rlReleaseView(&view);
    rlReleaseView(&view);
    EXPECT_EQ(view.data, nullptr);
}

// The library cut short under an open entry: the view does not map bytes
// that the file no longer has (reading them would raise SIGBUS) and yields
// what is left.
TEST_F(RaylibViews, AStoredEntryPastTheEndOfItsLibraryIsReadNotMapped)
{
    const Bytes big = Noise(20000, 4);
    NewLibrary("lib.rlb");
    WriteFile("big.bin", big);
    ASSERT_EQ(Pack("lib.rlb", {"big.bin"}, RL_KIND_STORED), 1);
    std::filesystem::remove("big.bin");
    ASSERT_EQ(rlOpenLibrary("lib.rlb"), RL_LIBRARY_OPENED);
    ASSERT_EQ(truncate("lib.rlb", 4 + 9000), 0);

    RaylibView view;
    ASSERT_TRUE(rlViewFile("big.bin", &view));
    EXPECT_EQ(HowHeld(view), Held::Owned);
    EXPECT_EQ(BytesOf(view), big.substr(0, 9000));
}

// A pipe cannot say its size and may hold more than a first block: it is
// read on its own descriptor until it ends.
TEST_F(RaylibViews, APipeIsReadUntilItEnds)
{
    const Bytes bytes = Noise(200000, 6);
    ASSERT_EQ(mkfifo("pipe.bin", 0600), 0);
    std::thread writer([&] { WriteFile("pipe.bin", bytes); });
    RaylibView view;
    const bool viewed = rlViewFile("pipe.bin", &view);
    writer.join();
    ASSERT_TRUE(viewed);
    EXPECT_EQ(HowHeld(view), Held::Owned);
    EXPECT_EQ(BytesOf(view), bytes);
}

// Views of one file on several threads at once, each released on its own.
TEST_F(RaylibViews, ViewsOnSeveralThreadsAreIndependent)
{
    const Bytes big = Noise(300000, 7);
    WriteFile("disk.bin", big);
    rlAddMemoryFile("memory.bin", big.data(), big.size());
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                RaylibView view;
                good[size_t(t)] += rlViewFile(t % 2 ? "disk.bin" : "memory.bin", &view) && BytesOf(view) == big;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int g : good)
        EXPECT_EQ(g, 20);
}

}  // namespace
