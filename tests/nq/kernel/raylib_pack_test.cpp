// The packer's choices and failures, the lister's lines, the extractors and
// the rlbtool command line.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "raylib_testutil.h"

namespace {

using namespace rltest;
namespace fs = std::filesystem;

using RaylibPack = ScratchDir;

// The packer's saving: 100 minus the packed share in whole percent, the
// share rounded down. *packed gets the packed length.
int SavingOf(const Bytes& bytes, Compressor& coder, size_t* packed)
{
    // Example: 4000 bytes packed to 1234 gives 123400 / 4000 = 30 in integer division, so the
    // saving is 70. The output buffer is the input's size, and bytes must not be empty, or the
    // division is by zero.
    Bytes out(bytes.size(), '\0');
    *packed = coder.Compress(out.data(), out.size(), bytes.data(), bytes.size());
    return 100 - int(*packed * 100 / bytes.size());
}

TEST_F(RaylibPack, CompressionIsKeptOnlyWhenItSavesMoreThanTheMinimum)
{
    NewLibrary("p.rlb");
    const Bytes text = Text(4000, 7);
    WriteFile("text", text);
    WriteFile("noise", Noise(4000, 7));
    LZSS coder;
    size_t packed = 0;
    const int saving = SavingOf(text, coder, &packed);
    // The text must shrink clearly, so that saving - 1 is still a positive minimum.
    ASSERT_GT(saving, 10);
    // The share is not a whole percent: the text shrinks by more than
    // saving - 1 percent (and by less than saving), so it stays packed.
    ASSERT_NE(packed * 100 % text.size(), 0u);

    std::string log;
    // The real saving is above saving - 1, so LZSS is kept and the log holds only the name.
    ASSERT_EQ(Pack("p.rlb", {"text"}, 1, saving - 1, nullptr, &log), 1);
    EXPECT_EQ(log, "text\n");
    ASSERT_EQ(Pack("p.rlb", {"text"}, 1, saving, nullptr, &log), 1);   // exactly the minimum: plain
    EXPECT_EQ(log, "text\nuncompressed used instead\n");
    // With a minimum of 100, neither file can save enough, so both fall back to plain.
    ASSERT_EQ(Pack("p.rlb", {"noise", "text"}, 2, 100, nullptr, &log), 1);
    EXPECT_EQ(log, "noise\nuncompressed used instead\ntext\nuncompressed used instead\n");
    // The noise does not shrink even against a minimum of 0, so it is stored plain; the 0x40 bit
    // survives in its flags, as expectFlags shows.
    ASSERT_EQ(Pack("p.rlb", {"noise"}, 3 | 0x40, 0, nullptr, &log), 1);
    EXPECT_EQ(log, "noise\nuncompressed used instead\n");
    // Kinds 5 to 7 copy: no saving, so kept only with a negative minimum.
    ASSERT_EQ(Pack("p.rlb", {"text"}, 5, -1, nullptr, &log), 1);
    ASSERT_EQ(Pack("p.rlb", {"text"}, 6, 0, nullptr, &log), 1);

    auto records = Records(ReadFile("p.rlb"));
    ASSERT_EQ(records.size(), 7u);
    // The seven records in append order: text, text, noise, text, noise, text (kind 5), text (kind
    // 6).
    const uint32_t expectFlags[] = {1, 0, 0, 0, 0x40, 5, 0};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].flags, expectFlags[i]) << i;
        EXPECT_EQ(records[i].size, 4000u) << i;
    }
    EXPECT_LT(records[0].stored, 4000u);
    EXPECT_EQ(records[1].stored, 4000u);
    EXPECT_EQ(records[5].stored, 4000u);

    // With the source file gone, the read below can only come from the library.
    fs::remove("text");
    ASSERT_EQ(rlOpenLibrary("p.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("text"), text);   // the last record: stored plain
}

TEST_F(RaylibPack, ScrambledStoredFileIsPaddedToWholeBlocks)
{
    NewLibrary("p.rlb");
    WriteFile("ten", "0123456789");
    WriteFile("empty", "");
    // Flags 8 | 0x10 with the password "secret". Only the scrambling bit is recorded, and the
    // empty file gets no padding block at all.
    ASSERT_EQ(Pack("p.rlb", {"ten", "empty"}, 8 | 0x10, 0, "secret"), 1);
    auto records = Records(ReadFile("p.rlb"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size, 10u);
    EXPECT_EQ(records[0].stored, 16u);
    EXPECT_EQ(records[0].flags, 8u);   // the memory-entry flag never reaches a library
    EXPECT_EQ(records[1].stored, 0u);
    fs::remove("ten");
    ASSERT_EQ(rlOpenLibrary("p.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName("ten", "secret"), "0123456789");
    EXPECT_EQ(ReadName("empty", "secret"), "");
}

TEST_F(RaylibPack, AFailedAppendLeavesTheLibraryAsItWas)
{
    NewLibrary("p.rlb");
    WriteFile("first", Text(3000, 1));
    // One LZHUF entry; its bytes are snapshotted so the failed appends can be compared against
    // them.
    ASSERT_EQ(Pack("p.rlb", {"first"}, 2), 1);
    const Bytes before = ReadFile("p.rlb");
    WriteFile("second", Text(3000, 2));
    fs::create_directory("a_directory");

    struct Case {
        const char* label;
        std::initializer_list<std::string> paths;
        const char* why;
    };
    // Each case puts one unreadable path among readable ones. Even "second", listed first, must
    // not be appended when a later path fails.
    const Case cases[] = {
        {"missing file", {"second", "missing", "first"}, "rlAppendFiles: cannot read 'missing' "},
        {"not a regular file", {"second", "first", "a_directory"}, "rlAppendFiles: cannot read 'a_directory' "},
    };
    for (const Case& c : cases) {
        std::string log;
        // The whole append is refused with -1, and the file must match the snapshot byte for byte.
        EXPECT_EQ(Pack("p.rlb", c.paths, 1, 0, nullptr, &log), -1) << c.label;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(ReadFile("p.rlb"), before) << c.label;
    }
    EXPECT_EQ(rlOpenLibrary("p.rlb"), RL_LIBRARY_OPENED);
}

TEST_F(RaylibPack, OnlyValidLibrariesAreAppendedTo)
{
    WriteFile("f", "data");
    // An empty but valid library. Its variants: a zeroed last trailer byte, a broken second magic
    // byte, the magic alone, and extra bytes after the trailer.
    const Bytes valid = RawLibrary("", "");
    Bytes badTrailer = valid;
    badTrailer.back() = 0;
    Bytes badMagic = valid;
    badMagic[1] = 'X';
    for (const Bytes& lib : {badTrailer, badMagic, Bytes("RLB "), valid + "junk"}) {
        WriteFile("bad.rlb", lib);
        std::string log;
        EXPECT_EQ(Pack("bad.rlb", {"f"}, 0, 0, nullptr, &log), -1);
        EXPECT_NE(log.find("rlAppendFiles: "), std::string::npos);
        // A refused append leaves the library file untouched.
        EXPECT_EQ(ReadFile("bad.rlb"), lib);
    }
    testing::internal::CaptureStdout();
    // All-null arguments are refused with -1; stdout is captured only to drop the log.
    EXPECT_EQ(rlAppendFiles(nullptr, nullptr, 0, 0, nullptr), -1);
    testing::internal::GetCapturedStdout();
}

TEST_F(RaylibPack, NamesOfAnyLength)
{
    std::string name;
    // "level/" is added 50 times, making 300 characters; with "file.txt" the name is 308
    // characters long.
    while (name.size() < 300)
        name += "level/";
    name += "file.txt";
    WriteFile(name, "deep");
    NewLibrary("n.rlb");
    ASSERT_EQ(Pack("n.rlb", {name}, 2), 1);
    // Removing the tree forces the read to come from the library.
    fs::remove_all("level");
    ASSERT_EQ(rlOpenLibrary("n.rlb"), RL_LIBRARY_OPENED);
    EXPECT_EQ(ReadName(name.c_str()), "deep");
}

TEST_F(RaylibPack, ListingLines)
{
    NewLibrary("l.rlb");
    WriteFile("dat/a.txt", Text(2000, 1));
    WriteFile("b.bin", Noise(100, 1));
    // Kind 2 with flag 8 is listed as " LZHUF encrypted".
    ASSERT_EQ(Pack("l.rlb", {"dat/a.txt"}, 8 | 2), 1);
    ASSERT_EQ(Pack("l.rlb", {"b.bin"}, 0), 1);
    auto records = Records(ReadFile("l.rlb"));
    // The stored length of the packed entry is read from the file, so the expected percentages can
    // be computed from it.
    const uint32_t stored = records[0].stored;

    testing::internal::CaptureStdout();
    EXPECT_EQ(rlListLibrary("l.rlb"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    char expect[1024];
    // Each line shows the name, the size, the stored bytes and the saving as 100 - stored * 100 /
    // size. The plain b.bin shows 0.000%, and the totals row covers 2 files and 2100 bytes.
    std::snprintf(expect, sizeof expect,
                  " Files in 'l.rlb':\n"
                  " %-41s %8zu %8d %8.3f%%%s%s\n"
                  " %-41s %8zu %8d %8.3f%%%s%s\n"
                  "\n%35d files: %8zu %8d %8.3f%%\n",
                  "b.bin", size_t(100), 100, 0.0, "", "",
                  "dat/a.txt", size_t(2000), int(stored), 100.0 - stored * 100.0 / 2000, " LZHUF", " encrypted",
                  2, size_t(2100), int(stored + 100), 100.0 - (stored + 100) * 100.0 / 2100);
    EXPECT_EQ(out, expect);
    EXPECT_NE(out.find(" LZHUF encrypted\n"), std::string::npos);
    // Listing leaves no library open afterwards.
    EXPECT_EQ(rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr), 0u);   // closed after listing
    EXPECT_EQ(rlListLibrary("missing.rlb"), -1);
}

TEST_F(RaylibPack, ExtractingALibraryRecreatesTheTree)
{
    NewLibrary("x.rlb");
    const std::map<std::string, Bytes> tree = {
        {"top.txt", Text(1000, 1)}, {"d1/d2/deep.txt", Text(3000, 2)}, {"d1/empty", ""}, {"d1/noise", Noise(500, 3)},
    };
    for (auto& [path, bytes] : tree)
        WriteFile(path, bytes);
    // Kind 1 (LZSS) scrambled with "pw"; a minimum of -1 keeps the compression.
    ASSERT_EQ(Pack("x.rlb", {"top.txt", "d1/d2/deep.txt"}, 8 | 1, -1, "pw"), 1);
    ASSERT_EQ(Pack("x.rlb", {"d1/empty", "d1/noise"}, 3), 1);
    fs::create_directory("out");
    // Extraction writes relative to the working directory, so the tree is recreated under out.
    fs::current_path("out");

    testing::internal::CaptureStdout();
    // The library is reached with "../" because the working directory has changed.
    EXPECT_EQ(rlExtractLibrary("../x.rlb", "pw"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" LZSS encrypted\n"), std::string::npos);
    for (auto& [path, bytes] : tree)
        EXPECT_EQ(ReadFile(path), bytes) << path;
    EXPECT_EQ(rlExtractLibrary("../missing.rlb", "pw"), -1);
}

TEST_F(RaylibPack, ExtractorsNeverWriteOutsideTheTargetDirectory)
{
    // Names with ".." and absolute names, packed as given.
    fs::create_directories("work/target");
    // An absolute path, which is packed as an absolute name.
    const std::string absolute = (root_ / "abs.txt").string();
    WriteFile(absolute, "absolute");
    WriteFile("escape.txt", "escape");
    WriteFile("work/inside/ok.txt", "fine");
    fs::current_path("work");
    NewLibrary("evil.rlb");
    // The names are packed as given. The third one contains ".." even though it resolves back
    // inside the tree.
    ASSERT_EQ(Pack("evil.rlb", {"../escape.txt", absolute, "inside/../inside/ok.txt", "inside/ok.txt"}, 0), 1);
    // The source files are removed, so any file found later must have come from extraction.
    fs::remove(absolute);
    fs::remove("../escape.txt");
    fs::remove_all("inside");
    fs::current_path("target");

    testing::internal::CaptureStdout();
    EXPECT_EQ(rlExtractLibrary("../evil.rlb", nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("rlExtractLibrary: unsafe entry name '../escape.txt' skipped\n"), std::string::npos);
    EXPECT_NE(out.find("rlExtractLibrary: unsafe entry name '" + absolute + "' skipped\n"), std::string::npos);
    // A name with ".." is skipped even when it would stay inside the target.
    EXPECT_NE(out.find("rlExtractLibrary: unsafe entry name 'inside/../inside/ok.txt' skipped\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists("../escape.txt"));
    EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
    // Only the plain relative name is extracted.
    EXPECT_EQ(ReadFile("inside/ok.txt"), "fine");

    testing::internal::CaptureStdout();
    // An unsafe name returns 2, the same result as a name that is not in the library.
    EXPECT_EQ(rlExtractFile("../escape.txt", "../evil.rlb", nullptr), 2);
    EXPECT_EQ(rlExtractFile(absolute.c_str(), "../evil.rlb", nullptr), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists("../escape.txt"));
}

TEST_F(RaylibPack, ExtractingOneFile)
{
    NewLibrary("one.rlb");
    WriteFile("sub/one.txt", Text(800, 3));
    ASSERT_EQ(Pack("one.rlb", {"sub/one.txt"}, 2), 1);
    fs::remove_all("sub");
    WriteFile("not_in_library.txt", "stays as it is");

    testing::internal::CaptureStdout();
    // Returns 0 when the entry is found, 2 when it is not in the library, and -1 when the library
    // is missing.
    EXPECT_EQ(rlExtractFile("sub/one.txt", "one.rlb", nullptr), 0);
    EXPECT_EQ(rlExtractFile("not_in_library.txt", "one.rlb", nullptr), 2);
    EXPECT_EQ(rlExtractFile("sub/one.txt", "missing.rlb", nullptr), -1);
    std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 returning 0 means the output begins with this line.
    EXPECT_EQ(out.rfind("Retrieving 'sub/one.txt' from 'one.rlb' library...\n", 0), 0u);
    EXPECT_EQ(ReadFile("sub/one.txt"), Text(800, 3));
    EXPECT_EQ(ReadFile("not_in_library.txt"), "stays as it is");
    // The extractor closes the library when it is done.
    EXPECT_EQ(rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr), 0u);
}

// The command-line tool, run as a separate program.
class RaylibTool : public ScratchDir {
protected:
    int Run(const std::string& args)
    {
        // Both stdout and stderr go to tool.out, which the tests read afterwards.
        std::string cmd = tool_ + " " + args + " > tool.out 2>&1";
        int status = std::system(cmd.c_str());
        // Returns the exit code, or -1 if the tool did not exit normally, for example when killed
        // by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void SetUp() override
    {
        ScratchDir::SetUp();
#ifdef RLBTOOL_PATH
        tool_ = RLBTOOL_PATH;
#endif
        // Tests are skipped when no tool path was compiled in or the file does not exist.
        if (tool_.empty() || !fs::exists(tool_))
            GTEST_SKIP() << "rlbtool not built";
    }

    std::string tool_;
};

TEST_F(RaylibTool, CreateAddListExtract)
{
    WriteFile("a/b.txt", Text(3000, 1));
    WriteFile("c.bin", Noise(300, 2));
    WriteFile("pw.txt", "toolpass\n");
    ASSERT_EQ(Run("create t.rlb"), 0);
    // A new library is byte-identical to the empty one that RawLibrary builds.
    EXPECT_EQ(ReadFile("t.rlb"), RawLibrary("", ""));
    // Both files are scrambled with LZHUF and a minimum of 5. The noise in c.bin falls back to
    // plain but keeps flag 8, as records[1] shows.
    ASSERT_EQ(Run("add t.rlb -k lzhuf -s --password-file pw.txt -m 5 a/b.txt c.bin"), 0);
    ASSERT_EQ(Run("add t.rlb -k lz4 a/b.txt"), 0);
    // A missing file exits with 1 and adds no record, so three records remain.
    EXPECT_EQ(Run("add t.rlb -k lz4 missing.txt"), 1);
    EXPECT_EQ(Run("add t.rlb -k nonsense a/b.txt"), 2);
    ASSERT_EQ(Run("list t.rlb"), 0);
    EXPECT_NE(ReadFile("tool.out").find(" LZ4\n"), std::string::npos);

    auto records = Records(ReadFile("t.rlb"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].flags, 2u | 8u);
    EXPECT_EQ(records[1].flags, 8u);
    EXPECT_EQ(records[2].flags, 3u);

    fs::create_directory("out");
    ASSERT_EQ(Run("extract t.rlb -C out --password-file pw.txt"), 0);
    EXPECT_EQ(ReadFile("out/a/b.txt"), Text(3000, 1));
    EXPECT_EQ(ReadFile("out/c.bin"), Noise(300, 2));
    // Without the password file the default password is used, which is wrong here, so the tool
    // exits with 1.
    EXPECT_EQ(Run("extract t.rlb -C out c.bin"), 1);   // wrong (default) password
    EXPECT_NE(ReadFile("tool.out").find("wrong password"), std::string::npos);
    EXPECT_EQ(Run("bogus"), 2);
}

}  // namespace
