// A library made by the packer from a generated tree, in every entry kind,
// scrambled and not, read back byte for byte through the file layer
// together with memory entries and disk files beside it.

#include <filesystem>
#include <map>
#include <thread>

#include "raylib_testutil.h"

namespace {

using namespace rltest;

// Pairs a tree's top directory with the flags it is packed with.
struct KindCase {
    const char* prefix;
    int flags;
};

// The low three bits select the compression kind, 0 to 4; the "s_" variants add 8 to the same
// kinds.
const KindCase kKinds[] = {
    {"stored", 0},  {"lzss", 1},  {"lzhuf", 2},  {"lz4", 3},  {"lz4hc", 4},
    {"s_stored", 8}, {"s_lzss", 9}, {"s_lzhuf", 10}, {"s_lz4", 11}, {"s_lz4hc", 12},
};

// The tree below one prefix: several levels, empty files, text, a file
// that does not compress, a short file, a file of CR LF lines.
std::map<std::string, Bytes> MakeTree(const std::string& prefix, unsigned seed)
{
    // Empty files, a 3001-byte noise file, a 10-byte file and CR LF lines cover the cases where
    // the packer may store instead of compress.
    std::map<std::string, Bytes> tree = {
        {prefix + "/readme.txt", Text(5000, seed)},
        {prefix + "/empty.txt", ""},
        {prefix + "/dat/effects.dat", Text(20000, seed + 1)},
        {prefix + "/dat/deep/er/still/noise.bin", Noise(3001, seed)},
        {prefix + "/dat/deep/empty2", ""},
        {prefix + "/gaf/tiny", "0123456789"},
        {prefix + "/gaf/lines.txt", "first\r\nsecond\r\n\r\nlast"},
    };
    for (auto& [path, bytes] : tree)
        WriteFile(path, bytes);
    return tree;
}

class RaylibPackedTree : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        NewLibrary("media.rlb");
        // The seed grows per kind, so no two trees hold the same text.
        unsigned seed = 1;
        for (const KindCase& k : kKinds) {
            auto tree = MakeTree(k.prefix, seed++);
            std::vector<std::string> names;
            for (auto& [path, bytes] : tree) {
                expected_[path] = bytes;
                flags_[path] = k.flags;
                names.push_back(path);
            }
            // Packed one call per kind, so one library holds them all.
            std::vector<const char*> list;
            for (auto& n : names)
                list.push_back(n.c_str());
            list.push_back(nullptr);
            // "r+b" needs an existing file, so NewLibrary must have made it first.
            FILE* fp = std::fopen("media.rlb", "r+b");
            // Captures the packer's printed progress so it stays out of the test log.
            testing::internal::CaptureStdout();
            ASSERT_EQ(rlAppendFiles(list.data(), fp, k.flags, -1, nullptr), 1);
            testing::internal::GetCapturedStdout();
            std::fclose(fp);
            std::filesystem::remove_all(k.prefix);   // from now on only the library has them
        }
        // The library is opened once, after all ten kinds were appended.
        ASSERT_EQ(rlOpenLibrary("media.rlb"), RL_LIBRARY_OPENED);
    }

    // Each packed path maps to its original bytes and the flags it was requested with.
    std::map<std::string, Bytes> expected_;
    std::map<std::string, int> flags_;
};

TEST_F(RaylibPackedTree, EveryEntryReadsBackByteForByte)
{
    for (auto& [name, bytes] : expected_)
        EXPECT_EQ(ReadName(name.c_str()), bytes) << name;
}

TEST_F(RaylibPackedTree, EntriesCarryTheChosenKindUnlessCompressionDoesNotPay)
{
    std::map<std::string, uint32_t> seen;
    // A captureless lambda serves as the callback, and the map travels through the context
    // pointer.
    rlForEachEntry([](const RaylibEntryInfo& e, void* ctx) {
        (*static_cast<std::map<std::string, uint32_t>*>(ctx))[e.name] = e.flags;
    }, &seen);
    ASSERT_EQ(seen.size(), expected_.size());
    for (auto& [name, flags] : seen) {
        const Bytes& bytes = expected_[name];
        const int want = flags_[name];
        // Example: s_lz4 noise.bin asked for 11 and must be 11 & ~7 = 8, stored but still marked
        // scrambled; files under 64 bytes may go either way.
        if (bytes.empty() || name.find("noise") != std::string::npos)
            EXPECT_EQ(int(flags), want & ~7) << name;   // stored as they are
        else if (bytes.size() < 64)
            EXPECT_TRUE(int(flags) == want || int(flags) == (want & ~7)) << name;
        else
            EXPECT_EQ(int(flags), want) << name;
    }
}

TEST_F(RaylibPackedTree, StdioStyleReadsAgreeWithTheBytes)
{
    for (auto& [name, bytes] : expected_) {
        RaylibFile* f = rlfopen(name.c_str(), nullptr, nullptr);
        ASSERT_NE(f, nullptr) << name;
        // Seeking to the end and telling gives the entry's uncompressed size.
        EXPECT_EQ(rlfseek(f, 0, SEEK_END), 0);
        EXPECT_EQ(rlftell(f), long(bytes.size())) << name;
        if (!bytes.empty()) {
            // For the 5000-byte readme, mid is 2500: getc reads byte 2500, ungetc pushes it back,
            // getc reads it again, and the rest must equal bytes from 2501 on.
            long mid = long(bytes.size() / 2);
            EXPECT_EQ(rlfseek(f, mid, SEEK_SET), 0);
            EXPECT_EQ(rlfgetc(f), (unsigned char)bytes[mid]) << name;
            EXPECT_EQ(rlfungetc((unsigned char)bytes[mid], f), (unsigned char)bytes[mid]);
            EXPECT_EQ(rlfgetc(f), (unsigned char)bytes[mid]) << name;
            EXPECT_EQ(ReadAll(f), bytes.substr(mid + 1)) << name;
        }
        // An empty entry must report end of file after only the seek to its end.
        EXPECT_NE(rlfeof(f), 0) << name;
        EXPECT_EQ(rlfgetc(f), -1);
        rlfclose(f);
    }
}

TEST_F(RaylibPackedTree, LinesComeOutWithoutLineBreaks)
{
    for (const KindCase& k : kKinds) {
        std::string name = std::string(k.prefix) + "/gaf/lines.txt";
        RaylibFile* f = rlfopen(name.c_str(), nullptr, nullptr);
        ASSERT_NE(f, nullptr);
        char buf[256];
        std::vector<std::string> lines;
        // "first\r\nsecond\r\n\r\nlast" must split into four lines with no CR or LF left,
        // including the empty third line and a last line with no break.
        while (rlfgets(buf, sizeof buf - 1, f))
            lines.push_back(buf);
        EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"})) << name;
        rlfclose(f);
    }
}

TEST_F(RaylibPackedTree, MemoryEntriesAndDiskFilesLiveBesideTheLibrary)
{
    WriteFile("loose/only_on_disk.txt", "from the disk");
    WriteFile("stored/readme.txt", "a disk file the library shadows");
    rlAddMemoryFile("mem/one.txt", "in memory", 9);

    EXPECT_EQ(ReadName("loose/only_on_disk.txt"), "from the disk");
    // While the library has the name, the disk file of the same name is not read.
    EXPECT_EQ(ReadName("stored/readme.txt"), expected_["stored/readme.txt"]);
    EXPECT_EQ(ReadName("mem/one.txt"), "in memory");
    EXPECT_EQ(rlExists("loose/only_on_disk.txt"), 1);
    EXPECT_EQ(rlExists("mem/one.txt"), 1);
    EXPECT_EQ(rlExists("lzss/dat/effects.dat"), 1);
    EXPECT_EQ(rlExists("nowhere.txt"), 0);

    // A memory entry shadows the library entry; removing it leaves the
    // name to the disk.
    rlAddMemoryFile("stored/readme.txt", "memory wins", 11);
    EXPECT_EQ(ReadName("stored/readme.txt"), "memory wins");
    rlRemoveMemoryFile("stored/readme.txt");
    EXPECT_EQ(ReadName("stored/readme.txt"), "a disk file the library shadows");
}

TEST_F(RaylibPackedTree, TheLaterOfTwoSameNamedRecordsWins)
{
    // Within one library: the same path appended twice.
    WriteFile("dup.txt", "first version");
    ASSERT_EQ(Pack("media.rlb", {"dup.txt"}, 2), 1);
    WriteFile("dup.txt", Text(3000, 99));
    // The second append uses flags 9 and adds a second record named dup.txt rather than replacing
    // the first.
    ASSERT_EQ(Pack("media.rlb", {"dup.txt"}, 9, -1), 1);
    std::vector<DirRecord> records = Records(ReadFile("media.rlb"));
    int count = 0;
    for (auto& r : records)
        count += r.name == "dup.txt";
    EXPECT_EQ(count, 2);
    std::filesystem::remove("dup.txt");
    // Closing and reopening makes the reader load the directory that now holds both records.
    rlCloseAll();
    ASSERT_EQ(rlOpenLibrary("media.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("dup.txt"), Text(3000, 99));

    // Across libraries: the one opened later.
    NewLibrary("media2.rlb");
    WriteFile("lz4/readme.txt", "patched");
    ASSERT_EQ(Pack("media2.rlb", {"lz4/readme.txt"}, 0), 1);
    std::filesystem::remove_all("lz4");
    ASSERT_EQ(rlOpenLibrary("media2.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("lz4/readme.txt"), "patched");
    // The later library shadows only its one entry; the other lz4 entries still come from the
    // first library.
    EXPECT_EQ(ReadName("lz4/dat/effects.dat"), expected_["lz4/dat/effects.dat"]);
}

TEST_F(RaylibPackedTree, HandlesAreIndependentAcrossThreads)
{
    std::vector<std::pair<std::string, Bytes>> items(expected_.begin(), expected_.end());
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // Threads start at index t and step by 2, so threads 0 and 2 read the even entries and 1 and 3
    // the odd ones: each entry is read by two threads at once for three rounds, and each thread
    // counts only into its own slot.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = t; i < items.size(); i += 2)
                    failures[t] += ReadName(items[i].first.c_str()) != items[i].second;
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
