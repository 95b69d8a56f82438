// Damaged libraries, directories and entries, wrong passwords: a clear
// result and a log line, never a crash or bytes that were not decoded.

#include <cstring>
#include <filesystem>

#include "nq/utils/cypher.h"
#include "raylib_testutil.h"

namespace {

using namespace rltest;

// Fixture whose helpers wrap each library call in a stdout capture, so a test can check the exact
// line the library logged as well as its result.
class RaylibDamage : public ScratchDir {
protected:
    // Opens a library file made of the given bytes; the log in *log.
    int OpenBytes(const Bytes& file, std::string* log)
    {
        // Every case writes to the same path, so each one replaces the file left by the one
        // before.
        WriteFile("bad.rlb", file);
        // The capture has to start before the open, or the log line it prints is lost. Each start
        // is paired with the GetCapturedStdout two lines down.
        testing::internal::CaptureStdout();
        int r = rlOpenLibrary("bad.rlb");
        *log = testing::internal::GetCapturedStdout();
        return r;
    }

    // rlfopen of an entry with its log.
    Bytes ReadLogged(const char* name, std::string* log, const char* password = nullptr)
    {
        testing::internal::CaptureStdout();
        Bytes b = ReadName(name, password);
        *log = testing::internal::GetCapturedStdout();
        return b;
    }

    // Counts entries with a callback that does nothing; the count is what rlForEachEntry returns.
    // Used to prove that a refused library added nothing.
    static size_t EntryCount() { return rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr); }
};

// Appends four little-endian 32-bit words to body in the order D, P, U, magic, so the result ends
// in 16 trailer bytes. The cases below use it to build trailers whose fields contradict the file.
Bytes WithTrailer(const Bytes& body, uint32_t D, uint32_t P, uint32_t U, uint32_t magic = 0xDEADBEEF)
{
    Bytes file = body;
    PutLE32(file, D);
    PutLE32(file, P);
    PutLE32(file, U);
    PutLE32(file, magic);
    return file;
}

TEST_F(RaylibDamage, InvalidLibrariesAreRefusedAndChangeNothing)
{
    // A valid library with one plain record: "ok.txt", 10 bytes recorded, 10 stored, flags 0. Each
    // variant below spoils exactly one part of it.
    const Bytes good = RawLibrary("0123456789", Record("ok.txt", 10, 10, 0));
    Bytes noMagic = good;
    noMagic[0] = 'X';
    Bytes badTrailerMagic = good;
    // Flips the lowest bit of the last byte, which belongs to the trailer magic.
    badTrailerMagic[good.size() - 1] ^= 1;
    // Forty bytes of noise with seed 3, used as compressed directory bytes that cannot decode.
    const Bytes garbage = Noise(40, 3);
    struct Case {
        const char* label;
        Bytes file;
        const char* why;
    };
    // Each case pairs a file with the reason expected at the end of the log. With one extra byte,
    // or with 5 bytes cut off, the last four bytes are no longer the trailer magic, so both cases
    // report "bad trailer magic".
    const Case cases[] = {
        {"no magic", noMagic, "no \"RLB \" magic"},
        {"only the magic", "RLB ", "too short for a trailer"},
        {"trailer magic", badTrailerMagic, "bad trailer magic"},
        {"one byte more", good + "x", "bad trailer magic"},
        {"cut short", good.substr(0, good.size() - 5), "bad trailer magic"},
        {"offset wraps in 32 bits", WithTrailer("RLB " + Bytes(8, 'a'), 0xFFFFFFF0u, 28, 0),
         "the trailer does not match the file size"},
        {"sizes off by one", WithTrailer("RLB " + Bytes(8, 'a'), 4, 7, 0), "the trailer does not match the file size"},
        {"huge directory", WithTrailer("RLB " + Bytes(8, 'a'), 4, 8, 0x7FFFFFFF),
         "the directory size is larger than its compressed bytes can hold"},
        {"directory runs dry", WithTrailer("RLB " + garbage, 4, 40, 64 * 40), "the directory does not decode"},
        {"name past the end", RawLibrary("", Record("a", 0, 0, 0, 1000)),
         "the name of the record at 0 runs past the directory"},
        {"empty name length", RawLibrary("", Record("a", 0, 0, 0, 0) + Record("b", 0, 0, 0)),
         "the name of the record at 0 runs past the directory"},
        {"name not terminated", RawLibrary("", Record("abc", 0, 0, 0, 3) + Record("d", 0, 0, 0)),
         "the name of the record at 0 is not terminated"},
        {"data outside", RawLibrary("0123456789", Record("a", 5, 5, 0) + Record("b", 6, 6, 0)),
         "the data of the record at 18 lie outside the entry data"},
    };
    // The memory entry exists before any open. Each refused open must leave it as the only entry,
    // and still readable.
    rlAddMemoryFile("keep.txt", "kept", 4);
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(OpenBytes(c.file, &log), RL_LIBRARY_INVALID) << c.label;
        // A decoder may log its own line before ours.
        const std::string ours = std::string("rlOpenLibrary: 'bad.rlb' is not a valid resource library: ") + c.why + "\n";
        // Guards the substr below, which would throw if the log were shorter than the expected
        // line.
        ASSERT_GE(log.size(), ours.size()) << c.label;
        EXPECT_EQ(log.substr(log.size() - ours.size()), ours) << c.label;
        EXPECT_EQ(EntryCount(), 1u) << c.label;
        EXPECT_EQ(ReadName("keep.txt"), "kept");
    }
    // The refused path was not remembered: a repaired file opens.
    std::string log;
    // The same path now holds the good bytes. The open succeeds only if the earlier refusals left
    // nothing cached for that path.
    EXPECT_EQ(OpenBytes(good, &log), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("ok.txt"), "0123456789");
}

TEST_F(RaylibDamage, DamagedEntriesFailTheirOwnOpen)
{
    // An LZSS stream of known text, recorded 50 bytes longer than it decodes.
    const Bytes text = Text(2000, 5);
    // The output buffer is the input's size. Compress returns the packed length, which the resize
    // trims to; a zero result fails the assert below.
    Bytes lzss(text.size(), '\0');
    LZSS coder;
    lzss.resize(coder.Compress(lzss.data(), lzss.size(), text.data(), text.size()));
    ASSERT_GT(lzss.size(), 0u);
    // Sixty-four noise bytes with seed 9, stored under the LZ4 kind so that they cannot decode.
    const Bytes lz4Garbage = Noise(64, 9);

    Bytes data, dir;
    // Appends the record and its bytes in the same order, so each record's data follows the
    // previous one's. The stored length is always bytes.size(), while size is the recorded length
    // under test.
    auto add = [&](const char* name, const Bytes& bytes, uint32_t size, uint32_t flags) {
        dir += Record(name, size, uint32_t(bytes.size()), flags);
        data += bytes;
    };
    add("good.txt", "fine", 4, 0);
    // A plain entry recorded as 100 bytes but with only 10 stored.
    add("longer_than_stored", "0123456789", 100, 0);
    add("lzss_short", lzss, uint32_t(text.size() + 50), 1);
    add("lzss_exact", lzss, uint32_t(text.size()), 1);
    add("lz4_garbage", lz4Garbage, 5000, 3);
    // Kind 2 claims 0xFFFFFFF0 bytes from 10 stored bytes, more than they could decode to.
    add("absurd_size", "0123456789", 0xFFFFFFF0u, 2);
    // Scrambled with 10 stored bytes, while the packer pads scrambled data to whole 16-byte
    // blocks.
    add("scrambled_short_block", "0123456789", 10, 8);
    add("memory_flag", "not memory", 10, 0x10);
    std::string openLog;
    // The open must succeed: damaged entries are detected only when the entry itself is opened.
    ASSERT_EQ(OpenBytes(RawLibrary(data, dir), &openLog), RL_LIBRARY_OPENED);

    struct Case {
        const char* name;
        const char* why;
    };
    const Case refused[] = {
        {"longer_than_stored", "damaged entry (size larger than its stored bytes)"},
        {"lzss_short", "it does not decode to its recorded size (damaged entry)"},
        {"lz4_garbage", "it does not decode to its recorded size (damaged entry)"},
        {"absurd_size", "damaged entry (size larger than its stored bytes can decode to)"},
        {"scrambled_short_block", "it does not decipher (wrong password or damaged entry)"},
    };
    for (const Case& c : refused) {
        std::string log;
        // A refused open reads back as "<null>".
        EXPECT_EQ(ReadLogged(c.name, &log), "<null>") << c.name;
        // The decoder may add its own line before ours.
        const std::string ours = std::string("rlfopen: cannot read '") + c.name + "' from bad.rlb: " + c.why + "\n";
        ASSERT_GE(log.size(), ours.size()) << c.name;
        EXPECT_EQ(log.substr(log.size() - ours.size()), ours) << c.name;
    }
    // The good entries around the damaged ones still read correctly.
    EXPECT_EQ(ReadName("good.txt"), "fine");
    EXPECT_EQ(ReadName("lzss_exact"), text);
    EXPECT_EQ(ReadName("memory_flag"), "not memory");   // a library entry all the same
}

TEST_F(RaylibDamage, WrongPasswords)
{
    NewLibrary("s.rlb");
    WriteFile("ten.txt", "0123456789");
    WriteFile("text.txt", Text(4000, 2));
    // Flag 8 scrambles the entry with the password "12345678".
    ASSERT_EQ(Pack("s.rlb", {"ten.txt"}, 8, 0, "12345678"), 1);
    // Kind 3 (LZ4) combined with the scrambling flag.
    ASSERT_EQ(Pack("s.rlb", {"text.txt"}, 8 | 3, 0, "12345678"), 1);
    std::filesystem::remove("ten.txt");
    std::filesystem::remove("text.txt");
    auto records = Records(ReadFile("s.rlb"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size, 10u);
    // Ten bytes are stored as 16, padded to one whole block.
    EXPECT_EQ(records[0].stored, 16u);
    ASSERT_EQ(rlOpenLibrary("s.rlb"), RL_LIBRARY_OPENED);

    EXPECT_EQ(ReadName("ten.txt", "12345678"), "0123456789");
    EXPECT_EQ(ReadName("text.txt", "12345678"), Text(4000, 2));
    // Only the first 8 bytes of a password count.
    EXPECT_EQ(ReadName("ten.txt", "12345678 and more"), "0123456789");
    for (const char* name : {"ten.txt", "text.txt"}) {
        std::string log;
        EXPECT_EQ(ReadLogged(name, &log, "wrong"), "<null>") << name;
        EXPECT_NE(log.find("wrong password or damaged entry"), std::string::npos) << log;
        EXPECT_EQ(ReadLogged(name, &log), "<null>") << name;   // the default is wrong too
    }
}

// The wrong password must yield either a refusal with the log line, or exactly 3000 bytes that
// differ from the real text.
TEST_F(RaylibDamage, WrongPasswordOnLZCodersNeverServesMoreThanTheEntry)
{
    // LZSS and LZHUF carry no check of their own; whatever comes out stays
    // within the entry's size and is never left undecoded.
    NewLibrary("s.rlb");
    WriteFile("a.txt", Text(3000, 4));
    WriteFile("b.txt", Text(3000, 5));
    ASSERT_EQ(Pack("s.rlb", {"a.txt"}, 8 | 1, 0, "right"), 1);
    ASSERT_EQ(Pack("s.rlb", {"b.txt"}, 8 | 2, 0, "right"), 1);
    ASSERT_EQ(rlOpenLibrary("s.rlb"), RL_LIBRARY_OPENED);
    for (const char* name : {"a.txt", "b.txt"}) {
        std::string log;
        Bytes got = ReadLogged(name, &log, "wrong");
        if (got == "<null>")
            EXPECT_NE(log.find("wrong password or damaged entry"), std::string::npos);
        else
            EXPECT_EQ(got.size(), 3000u);
        // The first letter of the name selects the seed each file was written with.
        EXPECT_NE(got, Text(3000, name[0] == 'a' ? 4 : 5));
    }
}

TEST_F(RaylibDamage, ALibraryCutShortAfterOpening)
{
    NewLibrary("c.rlb");
    WriteFile("plain.bin", Noise(5000, 1));
    WriteFile("packed.txt", Text(5000, 1));
    // Both files are packed with kind 2. The noise cannot shrink, so it is expected to be stored
    // plain, which lets it be read in place.
    ASSERT_EQ(Pack("c.rlb", {"plain.bin", "packed.txt"}, 2), 1);
    std::filesystem::remove("plain.bin");
    std::filesystem::remove("packed.txt");
    ASSERT_EQ(rlOpenLibrary("c.rlb"), RL_LIBRARY_OPENED);
    // The file is truncated after the directory was read, so the damage appears only when entries
    // are read.
    std::filesystem::resize_file("c.rlb", 3000);

    std::string log;
    EXPECT_EQ(ReadLogged("packed.txt", &log), "<null>");
    EXPECT_EQ(log, "rlfopen: cannot read 'packed.txt' from c.rlb: the library is cut short\n");
    // Read in place: only what the file still has.
    EXPECT_EQ(ReadName("plain.bin"), Noise(5000, 1).substr(0, 2996));
}

TEST_F(RaylibDamage, EveryFlippedByteAndEveryCutIsSurvived)
{
    NewLibrary("v.rlb");
    const char* names[] = {"s", "l1", "l2", "l4", "x"};
    WriteFile("s", Text(120, 1));
    WriteFile("l1", Text(200, 2));
    WriteFile("l2", Text(200, 3));
    WriteFile("l4", Text(200, 4));
    WriteFile("x", Text(100, 5));
    // One entry of each kind: plain, 1, 2, 3, and 9 (kind 1 scrambled). A minimum of -1 keeps the
    // compression even when it saves nothing.
    ASSERT_EQ(Pack("v.rlb", {"s"}, 0), 1);
    ASSERT_EQ(Pack("v.rlb", {"l1"}, 1, -1), 1);
    ASSERT_EQ(Pack("v.rlb", {"l2"}, 2, -1), 1);
    ASSERT_EQ(Pack("v.rlb", {"l4"}, 3, -1), 1);
    ASSERT_EQ(Pack("v.rlb", {"x"}, 9, -1), 1);
    for (const char* n : names)
        std::filesystem::remove(n);
    const Bytes good = ReadFile("v.rlb");

    // Each run starts from closed libraries. A refused open is accepted; an opened one must never
    // serve more than 200 bytes, the largest entry.
    auto exercise = [&](const Bytes& file) {
        rlCloseAll();
        WriteFile("v.rlb", file);
        if (rlOpenLibrary("v.rlb") != RL_LIBRARY_OPENED)
            return;
        for (const char* n : names) {
            Bytes b = ReadName(n);
            if (b != "<null>") {
                EXPECT_LE(b.size(), 200u);
            }
        }
    };
    // Captures stdout for the whole loop only to swallow its many log lines; the text is
    // discarded.
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes flipped = good;
        // Each byte is damaged once by flipping several of its bits, and the file is also cut at
        // every length from 0 up to one byte short.
        flipped[i] ^= 0x5A;
        exercise(flipped);
        exercise(good.substr(0, i));
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(RaylibDamage, BadArgumentsToMemoryEntries)
{
    testing::internal::CaptureStdout();
    // A null name, and null data with a nonzero length, are both refused with 0.
    EXPECT_EQ(rlAddMemoryFile(nullptr, "x", 1), 0);
    EXPECT_EQ(rlAddMemoryFile("x", nullptr, 5), 0);
    EXPECT_EQ(rlOpenMemory(nullptr, 4), nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    // None of the refused calls added an entry.
    EXPECT_EQ(EntryCount(), 0u);
    EXPECT_NE(log.find("rlOpenMemory: no data for 4 bytes"), std::string::npos);
    EXPECT_EQ(rlRemoveMemoryFile(nullptr), 0);
    // Null data with length 0 gives a valid empty handle that is at its end from the first read.
    RaylibFile* f = rlOpenMemory(nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rlfgetc(f), -1);
    EXPECT_NE(rlfeof(f), 0);
    rlfclose(f);
    // An empty memory entry reads back as an empty string, not as a refusal.
    rlAddMemoryFile("empty", "", 0);
    EXPECT_EQ(ReadName("empty"), "");
}

}  // namespace
