// The seed corpora: every fuzz target gets its files, and the seeds are
// inputs the targets' parsers accept (libraries open, streams decode to
// their size, datagrams and frames parse, record scripts end with their
// data, effects, envelopes, images and collision trees read, strings with
// header hold the bits they claim).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"
#include "nq/net/udpdatagram.h"
#include "nq/utils/compressor.h"
#include "nq/utils/envelope.h"
#include "quorvath2/oe/obbtree.h"
#include "testlog.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FuzzSeedsTest : public ::testing::Test {
protected:
    FuzzSeedsTest() : dir(fs::temp_directory_path() / ("fuzzseeds_test_" + std::to_string(getpid())))
    {
        fs::create_directories(dir);
    }
    ~FuzzSeedsTest() override { fs::remove_all(dir); }

    std::vector<FuzzSeed> SeedsOf(const std::string& target)
    {
        for (int i = 0; i < kFuzzSeedSetCount; ++i)
            if (target == kFuzzSeedSets[i].target)
                return kFuzzSeedSets[i].make(Place());
        ADD_FAILURE() << "no seed set for " << target;
        return {};
    }

    FuzzSeedPlace Place() const { return {dir.string(), NQ_SOURCE_DIR "/data/sample"}; }

    // Opens a whole-library seed (mode byte 0) as the library, written
    // without its mode byte to `file` in the test's directory.
    void OpenLibrarySeed(const FuzzSeed& s, const char* file)
    {
        ASSERT_EQ(s.bytes[0], 0);
        const fs::path path = dir / file;
        FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fwrite(s.bytes.data() + 1, 1, s.bytes.size() - 1, fp);
        std::fclose(fp);
        rlCloseAll();
        ASSERT_EQ(rlOpenLibrary(path.c_str()), RL_LIBRARY_OPENED);
    }

    fs::path dir;
    RecordingLog log;
    ScopedGameLog logScope{&log};
};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(FuzzSeedsTest, EveryTargetGetsItsOwnSeedFiles)
{
    const fs::path out = dir / "corpus";
    size_t expected = 0;
    for (int i = 0; i < kFuzzSeedSetCount; ++i) {
        const std::vector<FuzzSeed> seeds = kFuzzSeedSets[i].make(Place());
        std::set<std::string> names;
        for (const FuzzSeed& s : seeds) {
            EXPECT_FALSE(s.bytes.empty()) << kFuzzSeedSets[i].target << " " << s.name;
            names.insert(s.name);
        }
        EXPECT_GE(seeds.size(), 3u) << kFuzzSeedSets[i].target;
        EXPECT_EQ(names.size(), seeds.size()) << kFuzzSeedSets[i].target << ": names repeat";
        expected += seeds.size();
    }
    ASSERT_EQ(WriteFuzzSeeds(out.string(), Place().sampleDir), static_cast<int>(expected));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        files += entry.is_regular_file();
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(fs::exists(out / ".scratch"));
}

TEST_F(FuzzSeedsTest, ArchiveSeedsAreLibrariesThatOpen)
{
    int libraries = 0;
    for (const FuzzSeed& s : SeedsOf("fuzz_raylib")) {
        if (!StartsWith(s.name, "library-"))
            continue;
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(OpenLibrarySeed(s, "seed.rlb"));
        const size_t entries = rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr);
        EXPECT_EQ(entries == 0, s.name == "library-empty");
        rlCloseAll();
        ++libraries;
    }
    EXPECT_EQ(libraries, 3);
}

// The extractor's library opens with its nested names; its parts seed has
// the names rewritten to lead outside the working directory.
TEST_F(FuzzSeedsTest, ExtractSeedsHoldNamesInsideAndOutside)
{
    std::set<std::string> names;
    bool rewritten = false;
    for (const FuzzSeed& s : SeedsOf("fuzz_rlextract")) {
        SCOPED_TRACE(s.name);
        const std::string text(s.bytes.begin(), s.bytes.end());
        if (s.name == "parts-outside") {
            EXPECT_EQ(s.bytes[0] & 1, 1);
            for (const char* name : {"../a.txt", "/x/b.txt", "f/../../cc", "hh/../dd"})
                EXPECT_NE(text.find(name), std::string::npos) << name;
            EXPECT_EQ(text.find("dd/a.txt"), std::string::npos);
            rewritten = true;
        }
        if (s.name != "library")
            continue;
        ASSERT_NO_FATAL_FAILURE(OpenLibrarySeed(s, "extract.rlb"));
        rlForEachEntry(
            [](const RaylibEntryInfo& e, void* out) { static_cast<std::set<std::string>*>(out)->insert(e.name); },
            &names);
        rlCloseAll();
    }
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(names, (std::set<std::string>{"dd/a.txt", "ee/b.txt", "ff/g/c.txt", "hh/d.txt", "top.txt",
                                            "x/y/z/deep.bin"}));
}

TEST_F(FuzzSeedsTest, CompressorSeedsDecodeToTheirSize)
{
    const std::pair<std::string, unsigned> kinds[] = {{"none-", 0}, {"lzss-", 1}, {"lzhuf-", 2}, {"lz4-", 3}};
    for (const FuzzSeed& s : SeedsOf("fuzz_compress")) {
        SCOPED_TRACE(s.name);
        unsigned kind = 99;
        for (const auto& [prefix, number] : kinds)
            if (StartsWith(s.name, prefix))
                kind = number;
        ASSERT_NE(kind, 99u);
        const size_t size = s.bytes[0] | size_t{s.bytes[1]} << 8;
        Bytes out(size);
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        EXPECT_EQ(c->Decompress(out.data(), size, s.bytes.data() + 2, s.bytes.size() - 2), static_cast<ptrdiff_t>(size));
    }
    EXPECT_TRUE(log.lines.empty());
}

// Walks a transport script record by record, as the target reads it.
// Returns the number of datagrams whose header does not parse, or -1 when a
// record runs past the end.
int BadDatagrams(const Bytes& script)
{
    static const size_t kArguments[] = {0, 1, 1, 2, 0, 3};  // by op % 6; datagrams add their length
    int bad = 0;
    for (size_t at = 0; at < script.size();) {
        const int op = script[at++] % 6;
        if (at + kArguments[op] > script.size())
            return -1;
        if (op == 0) {
            if (at + 2 > script.size())
                return -1;
            const size_t len = (script[at] | size_t{script[at + 1]} << 8) % 2049;
            at += 2;
            if (at + len > script.size())
                return -1;
            UDPDatagramHeader h;
            bad += ParseUDPDatagramHeader(script.data() + at, static_cast<int>(len), &h) != UDPPARSE_OK;
            at += len;
        }
        at += kArguments[op];
    }
    return bad;
}

TEST_F(FuzzSeedsTest, TransportScriptsCarryWholeParsableDatagrams)
{
    for (const FuzzSeed& s : SeedsOf("fuzz_transport")) {
        SCOPED_TRACE(s.name);
        // The control script cuts one datagram inside its header on purpose.
        EXPECT_EQ(BadDatagrams(s.bytes), s.name == "control" ? 1 : 0);
    }
}

// Frames (2-byte big-endian length, payload) that end with the stream.
bool WholeFrames(const Bytes& stream, size_t at)
{
    while (at + 2 <= stream.size())
        at += 2 + (size_t{stream[at]} << 8 | stream[at + 1]);
    return at == stream.size();
}

// Records [op][len u16 LE][bytes] that end with the script.
bool WholeRecords(const Bytes& script, size_t at)
{
    while (at + 3 <= script.size())
        at += 3 + (script[at + 1] | size_t{script[at + 2]} << 8);
    return at == script.size();
}

TEST_F(FuzzSeedsTest, FramesAndItemRecordsEndWithTheirData)
{
    for (const FuzzSeed& s : SeedsOf("fuzz_packettcp"))
        EXPECT_TRUE(WholeFrames(s.bytes, 1)) << s.name;
    for (const FuzzSeed& s : SeedsOf("fuzz_wgafnet"))
        EXPECT_TRUE(WholeRecords(s.bytes, 1)) << s.name;
}

// The names of every target the fuzz directory declares.
std::set<std::string> DeclaredFuzzTargets()
{
    std::set<std::string> names;
    const std::regex declaration(R"(nq_fuzz\((fuzz_\w+))");
    for (const auto& entry : fs::directory_iterator(NQ_SOURCE_DIR "/fuzz")) {
        if (entry.path().extension() != ".cmake")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        for (std::sregex_iterator it(body.begin(), body.end(), declaration), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

TEST_F(FuzzSeedsTest, EveryDeclaredFuzzTargetHasASeedSet)
{
    std::set<std::string> seeded;
    for (int i = 0; i < kFuzzSeedSetCount; ++i)
        seeded.insert(kFuzzSeedSets[i].target);
    const std::set<std::string> declared = DeclaredFuzzTargets();
    EXPECT_GT(declared.size(), 20u);
    EXPECT_EQ(seeded, declared);
}

// Runs reader on a memory file of the bytes from `skip` on.
template <class Reader>
auto ReadMemory(const Bytes& bytes, size_t skip, Reader reader)
{
    void* block = NQMalloc(bytes.size() - skip + 1);
    std::memcpy(block, bytes.data() + skip, bytes.size() - skip);
    RaylibFile* file = rlOpenMemory(block, bytes.size() - skip);
    auto result = reader(file);
    rlfclose(file);
    return result;
}

TEST_F(FuzzSeedsTest, FileSeedsAreFilesTheReadersTake)
{
    for (const FuzzSeed& s : SeedsOf("fuzz_obb")) {
        OBBTree* tree = ReadMemory(s.bytes, 0, [](RaylibFile* f) { return ReadOBB(f); });
        EXPECT_NE(tree, nullptr) << s.name;
        NQFree(tree);
    }
    int images = 0;
    for (const FuzzSeed& s : SeedsOf("fuzz_image")) {
        if (s.bytes[0] == 1)
            continue;  // the held-buffer form of a TGA seed checked here as a TGA
        GImage image;
        const int result = ReadMemory(s.bytes, 1, [&](RaylibFile* f) {
            return s.bytes[0] == 0 ? ReadTGA(&image, f) : s.bytes[0] == 2 ? ReadPNG(&image, f) : ReadJPEG(&image, f);
        });
        EXPECT_EQ(result, 0) << s.name;
        EXPECT_GT(image.width, 0) << s.name;
        image.Free();
        ++images;
    }
    EXPECT_GE(images, 7);
    for (const FuzzSeed& s : SeedsOf("fuzz_envelope")) {
        NQEnvelope envelope(1, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(ReadMemory(s.bytes, 0, [&](RaylibFile* f) { return envelope.Read(f); }), 1) << s.name;
        EXPECT_FALSE(envelope.Keys().empty()) << s.name;
    }
}

TEST_F(FuzzSeedsTest, EffectsSeedsLoadWithoutAParseError)
{
    const std::vector<FuzzSeed> seeds = SeedsOf("fuzz_fxplay");
    ASSERT_GT(seeds.size(), 5u);
    for (const FuzzSeed& s : seeds) {
        FXInfo::ResetParseError();
        FXInfo db;
        db.LoadFromMemory(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
        EXPECT_FALSE(FXInfo::ParseErrorSet()) << s.name;
        EXPECT_TRUE(!db.objects.empty() || !db.lists.empty() || !db.effects.empty()) << s.name;
    }
    FXInfo::ResetParseError();
}

// [mode][k][3k method bytes][payload]: a payload in the string form with
// header (mode 1) claims exactly the bits its bytes hold, less the padding
// of the last byte.
TEST_F(FuzzSeedsTest, EventBufferProgramsCarryTheirPayload)
{
    for (const FuzzSeed& s : SeedsOf("fuzz_eventbuffer")) {
        SCOPED_TRACE(s.name);
        ASSERT_GE(s.bytes.size(), 2u);
        const size_t payload = 2 + 3 * size_t{s.bytes[1]};
        ASSERT_LT(payload, s.bytes.size());
        if (s.bytes[0] % 3 != 1)
            continue;
        ASSERT_GE(s.bytes.size() - payload, 5u);
        const int32_t bits = static_cast<int32_t>(s.bytes[payload] | s.bytes[payload + 1] << 8 |
                                                  s.bytes[payload + 2] << 16 | uint32_t{s.bytes[payload + 3]} << 24);
        const size_t bytes = s.bytes.size() - payload - 4;
        EXPECT_GT(bits, static_cast<int32_t>(8 * (bytes - 1)));
        EXPECT_LE(bits, static_cast<int32_t>(8 * bytes));
    }
}

// Records [op][node][id][type][len u16 LE][bytes] that end with the script.
bool WholeServerRecords(const Bytes& script)
{
    size_t at = 1;
    while (at + 6 <= script.size())
        at += 6 + (script[at + 4] | size_t{script[at + 5]} << 8);
    return at == script.size();
}

TEST_F(FuzzSeedsTest, ServerDataRecordsEndWithTheirData)
{
    for (const FuzzSeed& s : SeedsOf("fuzz_clientserver"))
        EXPECT_TRUE(WholeServerRecords(s.bytes)) << s.name;
    // Two states split at the first byte: the first state is not empty.
    for (const char* target : {"fuzz_objstate", "fuzz_shipstate"})
        for (const FuzzSeed& s : SeedsOf(target))
            EXPECT_TRUE(s.bytes[0] > 0 && size_t{s.bytes[0]} + 1 <= s.bytes.size()) << target << " " << s.name;
}

}  // namespace
