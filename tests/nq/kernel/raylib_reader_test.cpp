// The reading interface on every way an entry's bytes can be served, the
// stdio rules of plain files, and the library directory's life cycle.

#include <cstring>
#include <filesystem>

#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylibfuncs.h"
#include "raylib_testutil.h"

namespace {

using namespace rltest;

// "ab\r\ncd\n", a 300-character line, then 300 digits without a line feed.
Bytes LinesContent()
{
    // Lays out 7 + 300 + 1 + 300 = 608 bytes: the first 'x' sits at offset 7, and the final byte
    // is '9', the last of thirty digit runs.
    return "ab\r\ncd\n" + Bytes(300, 'x') + "\n" + [] {
        Bytes d;
        for (int i = 0; i < 30; ++i)
            d += "0123456789";
        return d;
    }();
}

// int8 -1, int16 -2, int32 -3, float 1.5, uint32 0xdeadbeef, 200 zero bytes,
// then 1 2 3.
Bytes BinaryContent()
{
    // The seven leading bytes are the little-endian forms of -1, -2 and -3 and hold no NUL, so the
    // literal is copied whole. The total is 7 + 4 + 4 + 200 + 3 = 218 bytes.
    Bytes b = "\xff\xfe\xff\xfd\xff\xff\xff";
    float f = 1.5f;
    // The float goes in with the host's own byte order, unlike the integers written by PutLE32.
    b.append(reinterpret_cast<const char*>(&f), 4);
    PutLE32(b, 0xdeadbeef);
    b += Bytes(200, '\0');
    b += "\x01\x02\x03";
    return b;
}

// Where the bytes come from: entries packed into an opened library, entries registered with
// rlAddMemoryFile, or a handle made by rlOpenMemory over a private block.
enum Source { kLibrary, kMemoryEntry, kOpenMemory };

struct ServeCase {
    const char* label;
    Source source;
    int flags;        // library entries: packer flags
    bool streamed;    // read in place from the library file
};

// Each case yields one instance of every RaylibServed test. The stored, unscrambled library entry
// is the only case marked streamed, and it is the one whose unget behaviour differs.
const ServeCase kServeCases[] = {
    {"Stored", kLibrary, 0, true},
    {"StoredScrambled", kLibrary, 8, false},
    {"LZSS", kLibrary, 1, false},
    {"LZHUF", kLibrary, 2, false},
    {"LZ4", kLibrary, 3, false},
    {"LZ4HC", kLibrary, 4, false},
    {"LZSSScrambled", kLibrary, 9, false},
    {"LZHUFScrambled", kLibrary, 10, false},
    {"LZ4Scrambled", kLibrary, 11, false},
    {"MemoryEntry", kMemoryEntry, 0, false},
    {"OpenMemory", kOpenMemory, 0, false},
};

// Before each test, builds the two contents through the parameter's source, so every test body
// sees the same bytes whatever serves them.
class RaylibServed : public ScratchDir, public testing::WithParamInterface<ServeCase> {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        const ServeCase& c = GetParam();
        // Kept in the fixture because the open-memory case copies from it at every Open, not once
        // in SetUp.
        contents_ = {{"lines", LinesContent()}, {"binary", BinaryContent()}};
        if (c.source == kMemoryEntry) {
            for (auto& [name, bytes] : contents_)
                rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
        } else if (c.source == kLibrary) {
            NewLibrary("lib.rlb");
            for (auto& [name, bytes] : contents_)
                WriteFile(name, bytes);
            // Packed with the same password that Open later passes to rlfopen; a result other than
            // 1 stops the test before any read.
            ASSERT_EQ(Pack("lib.rlb", {"lines", "binary"}, c.flags, -1, "pass"), 1);
            // The source files are removed so that a read can only be served by the library, not
            // by a fallback to disk.
            std::filesystem::remove("lines");
            std::filesystem::remove("binary");
            ASSERT_EQ(rlOpenLibrary("lib.rlb"), RL_LIBRARY_OPENED);
            // Checks that each entry kept exactly the flags it was packed with. The case's flags
            // reach the callback through its void pointer, hence the const_cast.
            rlForEachEntry([](const RaylibEntryInfo& e, void* flags) {
                EXPECT_EQ(int(e.flags), *static_cast<int*>(flags)) << e.name;
            }, const_cast<int*>(&c.flags));
        }
    }

    // Opens by name for both directory sources. The open-memory case instead gets a fresh NQMalloc
    // copy of the stored bytes on every call, so two opens never share a block.
    RaylibFile* Open(const char* name)
    {
        if (GetParam().source != kOpenMemory)
            return rlfopen(name, "r", "pass");
        const Bytes& bytes = contents_[name];
        void* block = NQMalloc(bytes.size());
        std::memcpy(block, bytes.data(), bytes.size());
        return rlOpenMemory(block, bytes.size());
    }

    std::map<std::string, Bytes> contents_;
};

// After reading all 608 bytes, the end is reported at once, unlike a plain file. Seeking to 605
// leaves 3 bytes for a 10-byte read, then 0. At 607 the end is not yet set, and reading the final
// '9' sets it.
TEST_P(RaylibServed, ReadsStopAtTheSizeAndReportTheEndRightAway)
{
    RaylibFile* f = Open("lines");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), LinesContent());
    const long size = long(LinesContent().size());
    EXPECT_EQ(rlftell(f), size);
    EXPECT_NE(rlfeof(f), 0);

    ASSERT_EQ(rlfseek(f, size - 3, SEEK_SET), 0);
    char buf[10];
    EXPECT_EQ(rlread(buf, sizeof buf, f), 3u);
    EXPECT_EQ(rlread(buf, sizeof buf, f), 0u);

    ASSERT_EQ(rlfseek(f, size - 1, SEEK_SET), 0);
    EXPECT_EQ(rlfeof(f), 0);
    EXPECT_EQ(rlfgetc(f), '9');
    EXPECT_NE(rlfeof(f), 0);   // directly after the last byte
    EXPECT_EQ(rlfgetc(f), -1);

    // Offsets 2 to 7 hold CR, LF, 'c', 'd', LF and the first 'x'.
    ASSERT_EQ(rlfseek(f, 2, SEEK_SET), 0);
    EXPECT_EQ(rlfread(buf, 2, 3, f), 6u);   // bytes, not items
    EXPECT_EQ(Bytes(buf, 6), "\r\ncd\nx");
    rlfclose(f);
}

TEST_P(RaylibServed, SeekClampsToTheEntry)
{
    RaylibFile* f = Open("lines");
    ASSERT_NE(f, nullptr);
    const long size = long(LinesContent().size());
    struct Step {
        long start, offset;
        int whence;
        long expect;
    };
    // Traced with size 608 and each step starting at 10: SEEK_END 0 gives 608, SEEK_END -8 gives
    // 600, and SEEK_SET 658 is held at 608. SEEK_CUR +5 gives 15, and the unknown whence 99 leaves
    // 10 while still returning 0.
    const Step steps[] = {
        {10, 0, SEEK_END, size},   {10, 5, SEEK_END, 0},       {10, -8, SEEK_END, size - 8},
        {10, -size - 1, SEEK_END, 0}, {10, size + 50, SEEK_SET, size}, {10, -1, SEEK_SET, size},
        {10, 5, SEEK_CUR, 15},     {10, -1000, SEEK_CUR, size}, {10, 7, 99, 10},
    };
    for (const Step& s : steps) {
        // Each step seeks back to 10 first, so no step depends on where the previous one left the
        // position.
        ASSERT_EQ(rlfseek(f, s.start, SEEK_SET), 0);
        EXPECT_EQ(rlfseek(f, s.offset, s.whence), 0);
        EXPECT_EQ(rlftell(f), s.expect) << s.offset << " whence " << s.whence;
    }
    // The stream follows the position.
    ASSERT_EQ(rlfseek(f, 7, SEEK_SET), 0);
    // Offset 7 is the first 'x' after the 7-byte prefix.
    EXPECT_EQ(rlfgetc(f), 'x');
    ASSERT_EQ(rlfseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(rlfgetc(f), 'a');
    rlfclose(f);
}

TEST_P(RaylibServed, UngetStepsBack)
{
    RaylibFile* f = Open("lines");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rlfungetc('q', f), -1);   // at position 0
    EXPECT_EQ(rlfgetc(f), 'a');
    // Pushing back right after a read succeeds and moves the position back one byte.
    EXPECT_EQ(rlfungetc('a', f), 'a');
    EXPECT_EQ(rlfgetc(f), 'a');
    EXPECT_EQ(rlfungetc('Z', f), 'Z');
    // A stream yields the pushed character, memory the stored one.
    EXPECT_EQ(rlfgetc(f), GetParam().streamed ? 'Z' : 'a');
    EXPECT_EQ(rlfgetc(f), 'b');
    // An end-of-data value pushed back keeps the stream in step.
    EXPECT_EQ(rlfungetc(-1, f), -1);
    // The position went back from 2 to 1 even though nothing real was pushed.
    EXPECT_EQ(rlftell(f), 1);
    EXPECT_EQ(rlfgetc(f), 'b');
    rlfclose(f);
}

// Both CR and LF are cut off a returned line. The limit counts characters, not the terminator, so
// 255 takes 255 of the 300 x's and needs a 256-byte buffer. The next call returns the other 45,
// and the unterminated digit run still comes back as a line of 300.
TEST_P(RaylibServed, LinesAreCutAtLineFeedsAndAtTheLimit)
{
    RaylibFile* f = Open("lines");
    ASSERT_NE(f, nullptr);
    char buf[1024];
    ASSERT_NE(rlfgets(buf, 255, f), nullptr);
    EXPECT_STREQ(buf, "ab");
    ASSERT_NE(rlfgets(buf, 255, f), nullptr);
    EXPECT_STREQ(buf, "cd");
    ASSERT_NE(rlfgets(buf, 255, f), nullptr);
    EXPECT_EQ(std::strlen(buf), 255u);
    ASSERT_NE(rlfgets(buf, 255, f), nullptr);
    EXPECT_EQ(std::strlen(buf), 45u);
    ASSERT_NE(rlfgets(buf, 1023, f), nullptr);
    EXPECT_EQ(std::strlen(buf), 300u);
    EXPECT_EQ(rlfgets(buf, 1023, f), nullptr);
    // Even past the end, a limit of 0 returns the buffer as an empty string rather than nullptr.
    EXPECT_EQ(rlfgets(buf, 0, f), buf);
    EXPECT_STREQ(buf, "");
    rlfclose(f);
}

// Integers are read little-endian, so the bytes fe ff give -2 as signed and 0xfffe as unsigned.
TEST_P(RaylibServed, TypedValuesAndShortReads)
{
    RaylibFile* f = Open("binary");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rlReadInt8(f), -1);
    EXPECT_EQ(rlReadInt16(f), -2);
    EXPECT_EQ(rlReadInt32(f), -3);
    EXPECT_EQ(rlReadFloat(f), 1.5f);
    EXPECT_EQ(rlReadUInt32(f), 0xdeadbeefu);
    rlfseek(f, 0, SEEK_SET);
    EXPECT_EQ(rlReadUInt8(f), 0xffu);
    EXPECT_EQ(rlReadUInt16(f), 0xfffeu);

    const long size = long(BinaryContent().size());
    // Seeking to 215 leaves three of the 218 bytes.
    rlfseek(f, -3, SEEK_END);
    EXPECT_EQ(rlReadInt32(f), 0);   // three bytes left: 0, and they are gone
    EXPECT_EQ(rlftell(f), size);
    EXPECT_EQ(rlReadUInt8(f), 0u);
    rlfseek(f, -1, SEEK_END);
    // With one byte left, the 16-bit raw read returns that byte, 3, rather than 0 as the short
    // 32-bit read did.
    EXPECT_EQ(rlReadRaw16(f), 3u);
    rlfclose(f);
}

// Names each instance after its case label.
INSTANTIATE_TEST_SUITE_P(AllWays, RaylibServed, testing::ValuesIn(kServeCases),
                         [](const testing::TestParamInfo<ServeCase>& i) { return std::string(i.param.label); });

using RaylibPlainFile = ScratchDir;

// A plain disk file opens with no mode and no password.
TEST_F(RaylibPlainFile, FollowsStdio)
{
    WriteFile("plain.txt", "ab\r\ncd");
    RaylibFile* f = rlfopen("plain.txt", nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    char buf[8];
    EXPECT_EQ(rlread(buf, 6, f), 6u);
    EXPECT_EQ(rlfeof(f), 0);   // unlike an entry: only after a read finds the end
    EXPECT_EQ(rlfgetc(f), -1);
    EXPECT_NE(rlfeof(f), 0);
    rlfseek(f, 0, SEEK_SET);
    // The limit of 7 fits the 8-byte buffer. The last line has no line feed and still comes back
    // as "cd".
    ASSERT_NE(rlfgets(buf, 7, f), nullptr);
    EXPECT_STREQ(buf, "ab");
    ASSERT_NE(rlfgets(buf, 7, f), nullptr);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(rlfgets(buf, 7, f), nullptr);
    // At the end a typed read gives 0, as it does for entries.
    EXPECT_EQ(rlReadInt32(f), 0);
    rlfclose(f);
}

// Null handles and null, empty or missing names each give the call's failure value: -1, 0, 0.0 or
// nullptr.
TEST_F(RaylibPlainFile, NullHandlesAndNames)
{
    // Filled so that the n = 0 call below visibly empties it.
    char buf[4] = "xyz";
    EXPECT_EQ(rlfopen(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(rlfopen("", nullptr, nullptr), nullptr);
    EXPECT_EQ(rlfopen("missing", nullptr, nullptr), nullptr);
    EXPECT_EQ(rlExists(nullptr), 0);
    EXPECT_EQ(rlExists(""), 0);
    EXPECT_EQ(rlfclose(nullptr), -1);
    EXPECT_EQ(rlread(buf, 1, nullptr), 0u);
    EXPECT_EQ(rlfread(buf, 1, 1, nullptr), 0u);
    EXPECT_EQ(rlfgetc(nullptr), -1);
    EXPECT_EQ(rlfungetc('a', nullptr), -1);
    EXPECT_EQ(rlfseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(rlfeof(nullptr), -1);
    EXPECT_EQ(rlftell(nullptr), -1);
    EXPECT_EQ(rlfgets(buf, 3, nullptr), nullptr);
    EXPECT_EQ(rlfgets(buf, -1, nullptr), nullptr);   // any n but 0
    EXPECT_EQ(rlfgets(buf, 0, nullptr), buf);         // n = 0 reads nothing
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(rlReadInt32(nullptr), 0);
    EXPECT_EQ(rlReadRaw16(nullptr), 0u);
    EXPECT_EQ(rlReadFloat(nullptr), 0.0f);
}

using RaylibDirectory = ScratchDir;

// A path that is already open is reported rather than opened twice. After rlCloseAll the same path
// opens again, and a null or missing path is unreadable.
TEST_F(RaylibDirectory, OpeningTheSamePathTwiceAndAgainAfterClosing)
{
    NewLibrary("a.rlb");
    EXPECT_EQ(rlOpenLibrary("a.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(rlOpenLibrary("a.rlb"), RL_LIBRARY_ALREADY_OPEN);
    EXPECT_EQ(rlCloseAll(), 0);
    EXPECT_EQ(rlOpenLibrary("a.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(rlOpenLibrary(nullptr), RL_LIBRARY_UNREADABLE);
    EXPECT_EQ(rlOpenLibrary("missing.rlb"), RL_LIBRARY_UNREADABLE);
}

TEST_F(RaylibDirectory, AnEmptyLibraryAddsNothing)
{
    NewLibrary("empty.rlb");
    // 20 bytes is what RawLibrary lays out for no data and no directory: the 4-byte magic plus the
    // 16-byte trailer.
    EXPECT_EQ(ReadFile("empty.rlb").size(), 20u);
    EXPECT_EQ(rlOpenLibrary("empty.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr), 0u);
    // 24 is the estimate for an empty directory, the same as before any library was opened.
    EXPECT_EQ(rlDirectorySize(), 24u);
}

// Each entry costs 49 plus the length of its name. A memory entry also adds its own bytes, while a
// library entry adds none of its data. Here "abc" with 5 bytes costs 57 and the library's "de"
// costs 51.
TEST_F(RaylibDirectory, SizeEstimateCountsNamesAndMemoryBytes)
{
    EXPECT_EQ(rlDirectorySize(), 24u);
    rlAddMemoryFile("abc", "12345", 5);
    EXPECT_EQ(rlDirectorySize(), 24u + 3 + 49 + 5);
    NewLibrary("l.rlb");
    WriteFile("de", "xy");
    ASSERT_EQ(Pack("l.rlb", {"de"}, 0), 1);
    ASSERT_EQ(rlOpenLibrary("l.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(rlDirectorySize(), 24u + 3 + 49 + 5 + 2 + 49);
    rlRemoveMemoryFile("abc");
    // Removing a name that is already gone changes nothing, so only the library entry stays: 24 +
    // 51 = 75.
    rlRemoveMemoryFile("abc");
    EXPECT_EQ(rlDirectorySize(), 24u + 2 + 49);
}

// The library is renamed after it was opened, so its entries can no longer be read from it.
// one.txt now differs on disk and two.txt is gone.
TEST_F(RaylibDirectory, ALostLibraryFallsBackToTheDiskPerEntry)
{
    NewLibrary("gone.rlb");
    WriteFile("one.txt", "one in the library");
    WriteFile("two.txt", "two in the library");
    ASSERT_EQ(Pack("gone.rlb", {"one.txt", "two.txt"}, 0), 1);
    ASSERT_EQ(rlOpenLibrary("gone.rlb"), RL_LIBRARY_OPENED);
    std::filesystem::rename("gone.rlb", "moved.rlb");
    WriteFile("one.txt", "one on disk");
    std::filesystem::remove("two.txt");

    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadName("one.txt"), "one on disk");
    EXPECT_EQ(ReadName("one.txt"), "one on disk");   // entry forgotten: no second warning
    EXPECT_EQ(ReadName("two.txt"), "<null>");
    std::string out = testing::internal::GetCapturedStdout();
    // Two warnings are expected: one for the first read of one.txt and one for the read of
    // two.txt, whose disk file is missing, so it gives <null>.
    EXPECT_EQ(out, "WARNING: lost gone.rlb, using direct file access now.\n"
                   "WARNING: lost gone.rlb, using direct file access now.\n");
}

TEST_F(RaylibDirectory, DefaultPasswordIsASetting)
{
    // The buffer holds RL_PASSWORD_LENGTH characters plus the terminator.
    char pw[RL_PASSWORD_LENGTH + 1];
    rlGetDefaultPassword(pw);
    EXPECT_STREQ(pw, "Hs3vQyLa");

    // Scrambled without a password: the default serves packer and reader.
    NewLibrary("s.rlb");
    WriteFile("secret.txt", "0123456789");
    ASSERT_EQ(Pack("s.rlb", {"secret.txt"}, 8), 1);
    std::filesystem::remove("secret.txt");
    ASSERT_EQ(rlOpenLibrary("s.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("secret.txt"), "0123456789");
    EXPECT_EQ(ReadName("secret.txt", "Hs3vQyLa"), "0123456789");

    rlSetDefaultPassword("another password");   // only 8 characters count
    rlGetDefaultPassword(pw);
    EXPECT_STREQ(pw, "another ");
    // With the wrong default the scrambled entry does not open; its output is captured and
    // discarded.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadName("secret.txt"), "<null>");
    testing::internal::GetCapturedStdout();
    // A null password restores the built-in default.
    rlSetDefaultPassword(nullptr);
    EXPECT_EQ(ReadName("secret.txt"), "0123456789");
}

// The table from GetNQraylibFuncs serves the same calls. On the 7 bytes, "ab" is read as a line
// and 'c' is read and pushed back. Reading "cd" brings the position to 5, and the last bytes 01 02
// read as 0x0201 and reach the end.
TEST_F(RaylibDirectory, PluginServiceForwardsToTheLayer)
{
    NQraylibFuncsIF* funcs = GetNQraylibFuncs();
    ASSERT_NE(funcs, nullptr);
    rlAddMemoryFile("plugin.txt", "ab\ncd\x01\x02", 7);
    EXPECT_EQ(funcs->rlExists("plugin.txt"), 1);
    RaylibFile* f = funcs->rlfopen("plugin.txt", "r", nullptr);
    ASSERT_NE(f, nullptr);
    char buf[8];
    EXPECT_STREQ(funcs->rlfgets(buf, 7, f), "ab");
    EXPECT_EQ(funcs->rlfgetc(f), 'c');
    EXPECT_EQ(funcs->rlfungetc('c', f), 'c');
    EXPECT_EQ(funcs->rlread(buf, 2, f), 2u);
    EXPECT_EQ(funcs->rlftell(f), 5);
    EXPECT_EQ(funcs->rlReadRaw16(f), 0x0201u);
    EXPECT_NE(funcs->rlfeof(f), 0);
    EXPECT_EQ(funcs->rlfseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(funcs->rlReadUInt16(f), unsigned('a' | 'b' << 8));
    EXPECT_EQ(funcs->rlfclose(f), 0);
}

// Byte swaps work in place: {1,2,3,4} becomes {2,1,3,4}, then {4,3,1,2} across four bytes, and the
// eight-byte swap brings byte 8 to the front.
TEST(RaylibBytes, SwapAndCursorReaders)
{
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes16(b);
    EXPECT_EQ(b[0], 2);
    SwapBytes32(b);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[3], 2);
    SwapBytes64(b);
    EXPECT_EQ(b[0], 8);

    // Each cursor reader advances the pointer past its value: ff gives -1, fe ff gives -2, and 05
    // 00 00 00 gives 5. The string limit counts characters, so 2 reads "na", and 7 stops at the
    // NUL after "me".
    char data[] = "\xff\xfe\xff\x05\x00\x00\x00name\0rest";
    char* cursor = data;
    EXPECT_EQ(memReadInt8(&cursor), -1);
    EXPECT_EQ(memReadInt16(&cursor), -2);
    EXPECT_EQ(memReadUInt32(&cursor), 5u);
    char buf[8];
    EXPECT_EQ(memReadString(&cursor, buf, 2), 2u);
    EXPECT_STREQ(buf, "na");
    EXPECT_EQ(memReadString(&cursor, buf, 7), 2u);
    EXPECT_STREQ(buf, "me");
    EXPECT_EQ(*cursor, '\0');   // the cursor stops at the terminator
}

}  // namespace
