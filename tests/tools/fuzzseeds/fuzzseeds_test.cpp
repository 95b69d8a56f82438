// The seed corpora: every target gets its files, and the seeds are inputs
// the targets' parsers accept (libraries open, streams decode to their
// size, datagrams and frames parse, record scripts end with their data).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"
#include "nq/net/udpdatagram.h"
#include "nq/utils/compressor.h"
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
                return kFuzzSeedSets[i].make(dir.string());
        ADD_FAILURE() << "no seed set for " << target;
        return {};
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
        const std::vector<FuzzSeed> seeds = kFuzzSeedSets[i].make(dir.string());
        std::set<std::string> names;
        for (const FuzzSeed& s : seeds) {
            EXPECT_FALSE(s.bytes.empty()) << kFuzzSeedSets[i].target << " " << s.name;
            names.insert(s.name);
        }
        EXPECT_GE(seeds.size(), 3u) << kFuzzSeedSets[i].target;
        EXPECT_EQ(names.size(), seeds.size()) << kFuzzSeedSets[i].target << ": names repeat";
        expected += seeds.size();
    }
    ASSERT_EQ(WriteFuzzSeeds(out.string()), static_cast<int>(expected));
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
        ASSERT_EQ(s.bytes[0], 0);
        const fs::path path = dir / "seed.rlb";
        FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fwrite(s.bytes.data() + 1, 1, s.bytes.size() - 1, fp);
        std::fclose(fp);
        rlCloseAll();
        ASSERT_EQ(rlOpenLibrary(path.c_str()), RL_LIBRARY_OPENED);
        const size_t entries = rlForEachEntry([](const RaylibEntryInfo&, void*) {}, nullptr);
        EXPECT_EQ(entries == 0, s.name == "library-empty");
        rlCloseAll();
        ++libraries;
    }
    EXPECT_EQ(libraries, 3);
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

}  // namespace
