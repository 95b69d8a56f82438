// Entries read in place from their library file: reads of every size across
// the read-ahead window, stdio's push-back and end rules, and the library
// descriptor's life beside the directory and the path.

#include <dirent.h>

#include <filesystem>

#include "raylib_testutil.h"

namespace {

using namespace rltest;

constexpr size_t kEntryBytes = 10000;

// The descriptors this process holds.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++count;
        closedir(d);
    }
    return count;
}

class RaylibInPlace : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        NewLibrary("lib.rlb");
        WriteFile("big.bin", Noise(kEntryBytes, 3));
        WriteFile("small.txt", "abcdef");
        ASSERT_EQ(Pack("lib.rlb", {"big.bin", "small.txt"}, 0), 1);
        std::filesystem::remove("big.bin");
        std::filesystem::remove("small.txt");
        ASSERT_EQ(rlOpenLibrary("lib.rlb"), RL_LIBRARY_OPENED);
    }
};

// One step of a read program: getc, read n, or seek to n.
enum Op { kGetc, kRead, kSeek };
struct Step {
    Op op;
    long n;
};

struct ReadProgram {
    const char* label;
    std::vector<Step> steps;
};

const ReadProgram kPrograms[] = {
    {"SmallThenLargeThenSmall", {{kRead, 100}, {kRead, 5000}, {kRead, 3}, {kRead, 20000}}},
    {"BytesUpToTheWindowEdge", {{kRead, 4095}, {kGetc, 0}, {kGetc, 0}, {kRead, 10}}},
    {"SeekIntoAndOutOfTheWindow", {{kGetc, 0}, {kSeek, 4090}, {kRead, 10}, {kSeek, 50}, {kRead, 7}, {kSeek, 9995}, {kRead, 10}}},
    {"LargeReadFromInsideTheWindow", {{kRead, 10}, {kRead, 8000}, {kGetc, 0}, {kSeek, 0}, {kRead, 4096}}},
    {"GetcPastTheEnd", {{kSeek, 9998}, {kGetc, 0}, {kGetc, 0}, {kGetc, 0}, {kRead, 5}}},
};

TEST_F(RaylibInPlace, ReadsOfEverySizeYieldTheEntrysBytes)
{
    const Bytes content = Noise(kEntryBytes, 3);
    for (const ReadProgram& program : kPrograms) {
        RaylibFile* f = rlfopen("big.bin", nullptr, nullptr);
        ASSERT_NE(f, nullptr);
        size_t pos = 0;
        for (const Step& s : program.steps) {
            if (s.op == kSeek) {
                ASSERT_EQ(rlfseek(f, s.n, SEEK_SET), 0);
                pos = size_t(s.n);
            } else if (s.op == kGetc) {
                const int expect = pos < content.size() ? uint8_t(content[pos++]) : -1;
                EXPECT_EQ(rlfgetc(f), expect) << program.label << " at " << pos;
            } else {
                const Bytes expect = content.substr(pos, size_t(s.n));
                Bytes got(size_t(s.n), '\0');
                got.resize(rlread(got.data(), got.size(), f));
                EXPECT_EQ(got, expect) << program.label << " reading " << s.n << " at " << pos;
                pos += expect.size();
            }
            EXPECT_EQ(rlftell(f), long(pos)) << program.label;
        }
        rlfclose(f);
    }
}

// The in-place entry answers as the plain file of the same bytes does.
TEST_F(RaylibInPlace, PushedBackCharactersFollowStdio)
{
    WriteFile("plain.txt", "abcdef");
    for (const char* name : {"plain.txt", "small.txt"}) {
        SCOPED_TRACE(name);
        RaylibFile* f = rlfopen(name, nullptr, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(rlfgetc(f), 'a');
        EXPECT_EQ(rlfgetc(f), 'b');
        EXPECT_EQ(rlfgetc(f), 'c');
        EXPECT_EQ(rlfungetc('X', f), 'X');
        EXPECT_EQ(rlfungetc('Y', f), 'Y');
        EXPECT_EQ(rlftell(f), 1);
        char buf[4] = {};
        EXPECT_EQ(rlread(buf, 3, f), 3u);   // the last one pushed comes first
        EXPECT_EQ(Bytes(buf, 3), "YXd");
        EXPECT_EQ(rlfungetc('Q', f), 'Q');
        EXPECT_EQ(rlfseek(f, 0, SEEK_CUR), 0);   // a seek drops what was pushed
        EXPECT_EQ(rlfgetc(f), 'd');
        EXPECT_NE(rlfungetc(0x141, f), -1);   // pushed as a byte
        EXPECT_EQ(rlfgetc(f), 0x41);
        rlfclose(f);
    }
}

TEST_F(RaylibInPlace, ALibraryCutShortEndsTheEntryUntilASeek)
{
    RaylibFile* f = rlfopen("big.bin", nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    std::filesystem::resize_file("lib.rlb", 3000);
    EXPECT_EQ(ReadAll(f), Noise(kEntryBytes, 3).substr(0, 2996));
    EXPECT_NE(rlfeof(f), 0);
    EXPECT_EQ(rlReadInt8(f), 0);
    EXPECT_EQ(rlfgetc(f), -1);
    EXPECT_EQ(rlfseek(f, 1, SEEK_SET), 0);
    EXPECT_EQ(rlfeof(f), 0);
    EXPECT_EQ(rlfgetc(f), uint8_t(Noise(kEntryBytes, 3)[1]));
    rlfclose(f);
}

TEST_F(RaylibInPlace, AnOpenHandleOutlivesTheDirectoryAndThePath)
{
    RaylibFile* f = rlfopen("big.bin", nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    char head[10];
    ASSERT_EQ(rlread(head, sizeof head, f), sizeof head);
    rlCloseAll();
    std::filesystem::rename("lib.rlb", "elsewhere.rlb");
    EXPECT_EQ(Bytes(head, sizeof head) + ReadAll(f), Noise(kEntryBytes, 3));
    rlfclose(f);
    EXPECT_EQ(ReadName("big.bin"), "<null>");
}

// As when every open opened the path: another file there is what is read.
TEST_F(RaylibInPlace, ALibraryReplacedAtItsPathIsReadFromThePath)
{
    NewLibrary("other.rlb");
    WriteFile("big.bin", Noise(kEntryBytes, 4));
    WriteFile("small.txt", "uvwxyz");
    ASSERT_EQ(Pack("other.rlb", {"big.bin", "small.txt"}, 0), 1);
    std::filesystem::remove("big.bin");
    std::filesystem::remove("small.txt");
    std::filesystem::rename("other.rlb", "lib.rlb");
    EXPECT_EQ(ReadName("small.txt"), "uvwxyz");
    EXPECT_EQ(ReadName("big.bin"), Noise(kEntryBytes, 4));
}

TEST_F(RaylibInPlace, DescriptorsAreClosedWithTheirLastUser)
{
    const int withLibrary = OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ReadName("small.txt"), "abcdef");
    EXPECT_EQ(OpenDescriptors(), withLibrary);

    // A private descriptor per open while another file stands at the path.
    Bytes library = ReadFile("lib.rlb");
    std::filesystem::remove("lib.rlb");
    WriteFile("lib.rlb", library);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ReadName("small.txt"), "abcdef");
    EXPECT_EQ(OpenDescriptors(), withLibrary);

    RaylibFile* f = rlfopen("big.bin", nullptr, nullptr);
    rlCloseAll();
    EXPECT_EQ(OpenDescriptors(), withLibrary);   // the handle still holds it
    rlfclose(f);
    EXPECT_EQ(OpenDescriptors(), withLibrary - 1);
}

}  // namespace
