/*
 * Tests the compressor kinds that MakeCompressor builds (none, LZSS, LZHUF and LZ4) against
 * deterministic generated data. Six generators turn a size and seed into data of a given shape.
 * CompressWith and DecompressWith run each direction on a fresh object, with output room taken
 * from the kind's capacity function. The tests cover round trips, pinned stream bytes, encoder
 * reuse, partial and piecewise decoding, and damaged or truncated input. Each test fixture
 * captures the game log, so a test can require silence on good data and a log line whenever a
 * decoder returns fewer bytes than asked.
 */
#include "nq/utils/compressor.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "testlog.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each test gets its own RecordingLog. The ScopedGameLog that follows installs it as the game log
// for the test's lifetime.
class CompressorTest : public ::testing::Test {
protected:
    RecordingLog log_;

private:
    // Declared after log_, so it is built after the log it points at and destroyed before it.
    ScopedGameLog logScope_{&log_};
};

// ---- data shapes ----

Bytes RandomBytes(size_t n, unsigned seed) {
    // The same seed always gives the same bytes. The pinned-stream test depends on this.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

Bytes Text(size_t n, unsigned seed) {
    static const char* words[] = {"ship ", "sector ", "laser ", "dock ", "station ", "missile ", "\n", "the ",
                                  "of ", "Quorvath ", "nav point ", "cargo "};
    std::mt19937 rng(seed);
    Bytes b;
    // Whole words are appended and the overshoot is cut by resize. The longest word is ten bytes,
    // so the spare 16 avoids a reallocation.
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = words[rng() % 12];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// Little-endian records with slowly changing fields, like mesh or table data.
Bytes Records(size_t n, unsigned) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t record = i / 16, field = i % 16;
        // In each 16-byte record, bytes 0 to 3 hold the record index little-endian (record 300
        // gives 2C 01 00 00). Bytes 4 to 7 hold field*3 (12, 15, 18, 21), and bytes 8 to 15 hold
        // record % 7. The seed is ignored, so the output depends only on n.
        b[i] = static_cast<unsigned char>(field < 4 ? record >> (8 * field) : field < 8 ? field * 3 : record % 7);
    }
    return b;
}

Bytes Runs(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) b.insert(b.end(), 1 + rng() % 300, static_cast<unsigned char>(rng() % 3));
    b.resize(n);
    return b;
}

// Random bytes with long repeats from far back (exercises the whole window).
Bytes Mixed(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b = RandomBytes(n, seed);
    // Starting at 5000 keeps from non-negative, since i - 1 - 4094 is at least 905. Requiring i +
    // 100 < n leaves room for copies of up to 92 bytes.
    for (size_t i = 5000; i + 100 < n; i += 700 + rng() % 900) {
        const size_t from = i - 1 - rng() % 4095, len = 3 + rng() % 90;
        // The copy goes forward byte by byte. When the distance back is shorter than len, the copy
        // overlaps its own output and repeats a short pattern.
        for (size_t k = 0; k < len; ++k) b[i + k] = b[from + k];
    }
    return b;
}

// Bytes drawn with Fibonacci weights: an adaptive Huffman tree this skewed
// gives its rare symbols codes a dozen and more levels deep.
Bytes Skewed(size_t n, unsigned seed) {
    // The 24 weights run 1, 1, 2, 3, 5 and on up to 46368. The most frequent symbol is thousands
    // of times likelier than the rarest.
    std::vector<uint32_t> weight = {1, 1};
    while (weight.size() < 24) weight.push_back(weight[weight.size() - 1] + weight[weight.size() - 2]);
    std::discrete_distribution<int> pick(weight.begin(), weight.end());
    std::mt19937 rng(seed);
    Bytes b(n);
    // Symbol indices 0 to 23 become bytes 0 to 253, spaced 11 apart.
    for (auto& c : b) c = static_cast<unsigned char>(pick(rng) * 11);
    return b;
}

struct Shape {
    const char* name;
    Bytes (*make)(size_t, unsigned);
};
// Indices into this table are pinned in StreamsOfFixedInputsNeverChange (1 text, 2 records, 3
// runs, 4 mixed), so reordering it breaks that test.
const Shape kShapes[] = {{"random", RandomBytes}, {"text", Text}, {"records", Records}, {"runs", Runs},
                         {"mixed", Mixed}, {"skewed", Skewed}};

// ---- kinds ----

struct Kind {
    const char* name;
    unsigned number;
    size_t (*capacity)(size_t);  // room that any input of that size fits in
};

// 2n + 64 is enough even for incompressible data: the pinned LZSS case grows 70000 mixed bytes to
// 75930.
size_t RoomOf(size_t n) { return 2 * n + 64; }
// The 4 extra bytes hold the little-endian length prefix that LZ4 output starts with.
size_t LZ4Room(size_t n) { return static_cast<size_t>(LZ4_compressBound(static_cast<int>(n))) + 4; }

// The position in this array equals the kind number, and kKinds[3] is used directly as the LZ4
// kind.
const Kind kKinds[] = {{"none", 0, RoomOf}, {"LZSS", 1, RoomOf}, {"LZHUF", 2, RoomOf}, {"LZ4", 3, LZ4Room}};

// A new object per call means compression and decompression never share coder state, which matters
// because the LZHUF decoder keeps its window between calls.
std::unique_ptr<Compressor> Make(const Kind& k) { return std::unique_ptr<Compressor>(MakeCompressor(k.number)); }

Bytes CompressWith(const Kind& k, const Bytes& plain) {
    Bytes out(k.capacity(plain.size()));
    // Compress returns the bytes written, and 0 when the output does not fit. The resize therefore
    // turns a failure into an empty stream.
    const size_t n = Make(k)->Compress(out.data(), out.size(), plain.data(), plain.size());
    out.resize(n);
    return out;
}

// Decodes into an exactly sized heap buffer so that any overrun is caught
// under AddressSanitizer.
ptrdiff_t DecompressWith(const Kind& k, const Bytes& packed, size_t size, Bytes& out) {
    // The 0xCD fill makes bytes the decoder never wrote differ from the zeros that the damage
    // tests demand.
    out.assign(size, 0xCD);
    // An exact-size heap copy lets AddressSanitizer catch reads past the stream, which a vector's
    // spare capacity could hide. It is at least one byte, so the pointer stays valid for empty
    // input.
    std::unique_ptr<unsigned char[]> in(new unsigned char[packed.size() ? packed.size() : 1]);
    if (!packed.empty()) std::memcpy(in.get(), packed.data(), packed.size());
    // The result is the number of bytes produced. LZ4 returns a negative value when it rejects
    // input.
    return Make(k)->Decompress(out.data(), size, in.get(), packed.size());
}

class RoundTrip : public CompressorTest, public ::testing::WithParamInterface<Kind> {};

// Every kind reproduces every shape of data at sizes around its window and
// lookahead boundaries, with a new object per direction.
TEST_P(RoundTrip, ManyShapesAndSizes) {
    const Kind& k = GetParam();
    // Each size also sets the seed (n + 7), so each size gets different data.
    const size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 59, 60, 61, 1000, 4095, 4096, 4097, 4156, 8192, 65537, 300000};
    for (const Shape& shape : kShapes) {
        for (size_t n : sizes) {
            SCOPED_TRACE(std::string(k.name) + " " + shape.name + " " + std::to_string(n));
            const Bytes plain = shape.make(n, static_cast<unsigned>(n + 7));
            const Bytes packed = CompressWith(k, plain);
            // For empty input, kinds 0 to 2 write nothing. LZ4 still writes its length prefix and
            // an empty block of at least one byte.
            if (n == 0 && k.number != 3) {
                EXPECT_TRUE(packed.empty());
            } else {
                ASSERT_FALSE(packed.empty());
            }
            Bytes back;
            ASSERT_EQ(DecompressWith(k, packed, n, back), static_cast<ptrdiff_t>(n));
            ASSERT_TRUE(back == plain);
        }
    }
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
}

TEST_P(RoundTrip, SeveralMegabytes) {
    const Kind& k = GetParam();
    // The size is just over 3 MiB. Text fills bytes n/4 to 3n/4 of the mixed data, so the stream
    // moves from incompressible to compressible input and back.
    const size_t n = 3 * 1024 * 1024 + 123;
    Bytes plain = Mixed(n, 11);
    const Bytes text = Text(n / 2, 12);
    std::memcpy(plain.data() + n / 4, text.data(), text.size());
    const Bytes packed = CompressWith(k, plain);
    ASSERT_FALSE(packed.empty());
    Bytes back;
    ASSERT_EQ(DecompressWith(k, packed, n, back), static_cast<ptrdiff_t>(n));
    EXPECT_TRUE(back == plain);
}

// The compressing kinds find matches: text shrinks to well under half.
TEST(Compressors, CompressibleDataShrinks) {
    const Bytes plain = Text(65536, 3);
    for (const Kind& k : kKinds) {
        if (k.number == 0) continue;
        // For 65536 bytes of text this means under 32768 packed bytes. Kind 0 is skipped because
        // it only copies.
        EXPECT_LT(CompressWith(k, plain).size(), plain.size() / 2) << k.name;
    }
}

// FNV-1a over a stream: a short fingerprint to pin whole streams by.
uint64_t Fingerprint(const Bytes& b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : b) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The coders' streams are part of the archive format: the same input must
// keep giving the same bytes, match choices included.
TEST(Compressors, StreamsOfFixedInputsNeverChange) {
    struct Case {
        unsigned kind;  // index into kKinds, which is also the kind number
        size_t shape;  // index into kShapes
        size_t size;
        size_t packedSize;
        uint64_t fingerprint;
    };
    // Any change to match choice or bit layout changes the packed size or the fingerprint. These
    // values change only when the format is meant to change.
    const Case cases[] = {
        {1, 1, 70000, 11461, 0xbd29052271d08d6cull},
        {1, 2, 70000, 14479, 0xa1a696ec3119f9a8ull},
        {1, 3, 70000, 8280, 0x3aa3dc247cbc7fd8ull},
        {1, 4, 70000, 75930, 0x676f122a8bf75f46ull},
        {2, 1, 70000, 10773, 0x204e969322046124ull},
        {2, 2, 70000, 11471, 0x86c037d80858be68ull},
        {2, 3, 70000, 1669, 0xfe9b8f0691718f22ull},
        {2, 4, 70000, 67603, 0xa8e9883a7f40b59dull},
    };
    for (const Case& c : cases) {
        const Kind& k = kKinds[c.kind];
        // The seed is fixed at 31 for every case, unlike the round-trip test.
        const Bytes packed = CompressWith(k, kShapes[c.shape].make(c.size, 31));
        EXPECT_EQ(packed.size(), c.packedSize) << k.name << " " << kShapes[c.shape].name;
        EXPECT_EQ(Fingerprint(packed), c.fingerprint) << k.name << " " << kShapes[c.shape].name;
    }
}

// The same object compresses the same input to the same stream again, and
// Init() between uses changes nothing.
TEST_P(RoundTrip, ReusedEncoderGivesTheSameStream) {
    const Kind& k = GetParam();
    const Bytes plain = Mixed(20000, 5);
    auto c = Make(k);
    Bytes a(k.capacity(plain.size())), b(a.size()), d(a.size());
    const size_t na = c->Compress(a.data(), a.size(), plain.data(), plain.size());
    const size_t nb = c->Compress(b.data(), b.size(), plain.data(), plain.size());
    // Init returns 1 on success, and the stream after it must match the first two byte for byte.
    EXPECT_EQ(c->Init(), 1);
    const size_t nd = c->Compress(d.data(), d.size(), plain.data(), plain.size());
    ASSERT_GT(na, 0u);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(na, nd);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), na));
    EXPECT_EQ(0, std::memcmp(a.data(), d.data(), na));
}

// A decoder asked for fewer bytes than the stream holds stops there.
TEST_P(RoundTrip, SmallerOutputStopsAtDstLen) {
    const Kind& k = GetParam();
    const Bytes plain = Text(5000, 9);
    const Bytes packed = CompressWith(k, plain);
    for (size_t want : {size_t{0}, size_t{1}, size_t{100}, size_t{4999}}) {
        Bytes back;
        const ptrdiff_t got = DecompressWith(k, packed, want, back);
        // LZ4 may reject output room smaller than the block. The other kinds must stop at exactly
        // want bytes, including zero.
        if (k.number == 3 && got < 0) continue;  // LZ4 refuses output that does not fit
        ASSERT_EQ(got, static_cast<ptrdiff_t>(want));
        // Only the first want bytes of plain are compared, because back holds exactly that many.
        EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin()));
    }
}

// Damaged streams: whatever the decoder does, it stays inside its buffers,
// and a result below the expected size comes with zeroed tail bytes and a
// log line.
TEST_P(RoundTrip, DamagedInputNeverServesStaleBytes) {
    const Kind& k = GetParam();
    const Bytes plain = Mixed(30000, 21);
    const Bytes packed = CompressWith(k, plain);
    std::mt19937 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        Bytes bad = packed;
        if (trial % 3 == 0) {
            // Truncation to a random length below the full size, possibly zero.
            bad.resize(rng() % packed.size());  // truncated
        } else {
            // Flips 1 to 5 bytes, each with a nonzero XOR mask.
            for (int f = 0; f < 1 + trial % 5; ++f) bad[rng() % bad.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
        }
        log_.lines.clear();
        Bytes back;
        const ptrdiff_t got = DecompressWith(k, bad, plain.size(), back);
        ASSERT_LE(got, static_cast<ptrdiff_t>(plain.size()));
        // A full-length result is not checked further. Only short results must log and zero their
        // tail.
        if (got == static_cast<ptrdiff_t>(plain.size())) continue;
        EXPECT_FALSE(log_.lines.empty()) << "trial " << trial;
        // A negative result counts as nothing produced, so the whole buffer must be zero.
        const size_t good = got < 0 ? 0 : static_cast<size_t>(got);
        // Zero, not the 0xCD fill, so the decoder itself must clear every byte it could not
        // produce.
        for (size_t i = good; i < back.size(); ++i) ASSERT_EQ(back[i], 0) << "trial " << trial << " at " << i;
    }
}

TEST_P(RoundTrip, TruncatedStreamIsReportedShort) {
    const Kind& k = GetParam();
    const Bytes plain = Text(20000, 4);
    Bytes packed = CompressWith(k, plain);
    packed.resize(packed.size() / 2);
    Bytes back;
    const ptrdiff_t got = DecompressWith(k, packed, plain.size(), back);
    EXPECT_LT(got, static_cast<ptrdiff_t>(plain.size()));
    ASSERT_FALSE(log_.lines.empty());
    // For kinds 0 to 2, the bytes reported as produced must be correct. LZ4 output is not
    // compared.
    if (got > 0 && k.number != 3) {
        EXPECT_EQ(0, std::memcmp(back.data(), plain.data(), static_cast<size_t>(got)));
    }
}

// Instances are named after the kinds, with "none" written as "None".
INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name == std::string("none") ? "None" : i.param.name); });

// ---- the factory and the unused stream slots ----

TEST(MakeCompressor, KindNumbers) {
    // Kinds 3 and 4 both give LZ4, 8 and 9 give a null pointer, and every other number up to 9
    // gives a NullCompressor. Each object that is made must report Init() == 1.
    for (unsigned kind = 0; kind < 10; ++kind) {
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        switch (kind) {
            case 1: EXPECT_NE(dynamic_cast<LZSS*>(c.get()), nullptr); break;
            case 2: EXPECT_NE(dynamic_cast<LZHUF*>(c.get()), nullptr); break;
            case 3: case 4: EXPECT_NE(dynamic_cast<LZ4*>(c.get()), nullptr); break;
            case 8: case 9: EXPECT_EQ(c, nullptr); break;
            default: EXPECT_NE(dynamic_cast<NullCompressor*>(c.get()), nullptr) << kind;
        }
        if (c) {
            EXPECT_EQ(c->Init(), 1);
        }
    }
}

// The stream slots of NullCompressor and LZSS end the process with any message. LZ4 returns 0 from
// both.
TEST(CompressorDeathTest, StreamSlotsOfNullAndLZSSAreFatal) {
    unsigned char buf[8] = {};
    EXPECT_DEATH({ NullCompressor().DecompressStream(buf, 8, buf, 8); }, "");
    EXPECT_DEATH({ NullCompressor().DecompressMore(buf, 8); }, "");
    EXPECT_DEATH({ LZSS().DecompressStream(buf, 8, buf, 8); }, "");
    EXPECT_DEATH({ LZSS().DecompressMore(buf, 8); }, "");
    LZ4 lz4;
    EXPECT_EQ(lz4.DecompressStream(buf, 8, buf, 8), 0);
    EXPECT_EQ(lz4.DecompressMore(buf, 8), 0);
}

// ---- NullCompressor ----

TEST_F(CompressorTest, NullCompressorCopiesWithinBothSizes) {
    NullCompressor c;
    const unsigned char src[6] = {1, 2, 3, 4, 5, 6};
    unsigned char dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    // A destination smaller than the source gives 0 and leaves the destination untouched.
    EXPECT_EQ(c.Compress(dst, 5, src, 6), 0u) << "does not fit";
    EXPECT_EQ(dst[0], 0xEE);
    EXPECT_EQ(c.Compress(dst, 6, src, 6), 6u);
    EXPECT_EQ(0, std::memcmp(dst, src, 6));

    // A shorter destination is filled without a log line. A longer one gets the 6 bytes, zeroed
    // tail bytes and a log message.
    EXPECT_EQ(c.Decompress(dst, 4, src, 6), 4);
    EXPECT_TRUE(log_.lines.empty());
    std::memset(dst, 0xEE, sizeof dst);
    EXPECT_EQ(c.Decompress(dst, 8, src, 6), 6);
    EXPECT_EQ(dst[6], 0);
    EXPECT_EQ(dst[7], 0);
    EXPECT_TRUE(log_.Contains("ended after 6 of 8 bytes"));
}

// ---- LZSS stream ----

TEST_F(CompressorTest, LZSSDecodesHandMadeStreams) {
    struct Case {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"two literals", {0x03, 0x61, 0x62}, {0x61, 0x62}},
        {"match into the initial zero window", {0x00, 0xED, 0xF0}, {0, 0, 0}},
        {"overlapping match", {0x01, 'a', 0xEE, 0xF2}, {'a', 'a', 'a', 'a', 'a', 'a'}},
        {"match wraps the window end", {0x00, 0xFF, 0xF1}, {0, 0, 0, 0}},
        {"longest match", {0x00, 0x00, 0x0F}, Bytes(18, 0)},
        {"second group", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        LZSS lzss;
        // The 0xCD fill means any zeros in the result must have been written by the decoder.
        Bytes out(c.expected.size(), 0xCD);
        EXPECT_EQ(lzss.Decompress(out.data(), out.size(), c.stream.data(), c.stream.size()),
                  static_cast<ptrdiff_t>(c.expected.size()))
            << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(CompressorTest, LZSSStopsAtTheEndOfInputAlsoInsideAMatch) {
    LZSS lzss;
    const unsigned char stream[] = {0x01, 'x', 0xEE};  // a literal, then half a match
    unsigned char out[4];
    std::memset(out, 0xCD, sizeof out);
    // Only the literal counts. The half match yields nothing, and the three remaining bytes are
    // zeroed.
    EXPECT_EQ(lzss.Decompress(out, sizeof out, stream, sizeof stream), 1);
    EXPECT_EQ(out[0], 'x');
    for (int i = 1; i < 4; ++i) EXPECT_EQ(out[i], 0);
    EXPECT_TRUE(log_.Contains("LZSS: compressed data ended after 1 of 4 bytes"));
}

// The stream must be strictly shorter than the capacity.
TEST_F(CompressorTest, LZSSCapacityMustExceedTheStream) {
    const Bytes plain = Text(3000, 8);
    Bytes out(plain.size() * 2);
    LZSS lzss;
    const size_t exact = lzss.Compress(out.data(), out.size(), plain.data(), plain.size());
    ASSERT_GT(exact, 0u);
    // Room equal to the stream length fails, and one byte more succeeds with the same length.
    EXPECT_EQ(lzss.Compress(out.data(), exact, plain.data(), plain.size()), 0u);
    EXPECT_EQ(lzss.Compress(out.data(), exact + 1, plain.data(), plain.size()), exact);
    EXPECT_EQ(lzss.Compress(out.data(), out.size(), plain.data(), 0), 0u) << "empty input";
}

// ---- LZHUF stream ----

TEST_F(CompressorTest, LZHUFCapacityMayEqualTheStream) {
    const Bytes plain = Text(3000, 8);
    Bytes out(plain.size() * 2);
    LZHUF lzhuf;
    const size_t exact = lzhuf.Compress(out.data(), out.size(), plain.data(), plain.size());
    ASSERT_GT(exact, 0u);
    // Unlike LZSS, LZHUF accepts room exactly equal to its stream. One byte less, or no room at
    // all, gives 0.
    EXPECT_EQ(lzhuf.Compress(out.data(), exact, plain.data(), plain.size()), exact);
    EXPECT_EQ(lzhuf.Compress(out.data(), exact - 1, plain.data(), plain.size()), 0u);
    EXPECT_EQ(lzhuf.Compress(out.data(), 0, plain.data(), plain.size()), 0u);
}

// The decoder keeps its window and model: a second stream needs a new
// object or Init().
TEST_F(CompressorTest, LZHUFDecoderKeepsItsStateBetweenCalls) {
    const Bytes plain = Text(2000, 6);
    Bytes packed(plain.size() * 2);
    // A temporary object compresses, so the decoding object starts from a fresh state.
    packed.resize(LZHUF().Compress(packed.data(), packed.size(), plain.data(), plain.size()));
    LZHUF lzhuf;
    Bytes first(plain.size()), second(plain.size());
    ASSERT_EQ(lzhuf.Decompress(first.data(), first.size(), packed.data(), packed.size()), 2000);
    EXPECT_EQ(first, plain);
    // Without Init the decoder continues from the first stream's window and model, so the result
    // differs from plain. Its return value is deliberately not checked.
    lzhuf.Decompress(second.data(), second.size(), packed.data(), packed.size());
    EXPECT_NE(second, plain);
    EXPECT_EQ(lzhuf.Init(), 1);
    ASSERT_EQ(lzhuf.Decompress(second.data(), second.size(), packed.data(), packed.size()), 2000);
    EXPECT_EQ(second, plain);
}

// Decoding in pieces, with matches cut at buffer ends, gives the same bytes.
TEST_F(CompressorTest, LZHUFContinuesAStreamAcrossBuffers) {
    const Bytes plain = Runs(50000, 2);
    Bytes packed(plain.size() * 2);
    packed.resize(LZHUF().Compress(packed.data(), packed.size(), plain.data(), plain.size()));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{59}, size_t{4096}}) {
        LZHUF lzhuf;
        Bytes back(plain.size());
        size_t at = std::min(piece, back.size());
        // DecompressStream takes the source and fills the first piece. Each DecompressMore call
        // then continues the stored stream into the next piece.
        ASSERT_EQ(lzhuf.DecompressStream(back.data(), at, packed.data(), packed.size()), static_cast<ptrdiff_t>(at));
        while (at < back.size()) {
            // Pieces of 1, 7, 59 and 4096 bytes cut runs partway through a match, and the final
            // piece may be shorter.
            const size_t n = std::min(piece, back.size() - at);
            ASSERT_EQ(lzhuf.DecompressMore(back.data() + at, n), static_cast<ptrdiff_t>(n));
            at += n;
        }
        EXPECT_TRUE(back == plain) << piece;
    }
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(CompressorTest, LZHUFInputThatEndsEarlyIsAnError) {
    LZHUF lzhuf;
    Bytes out(100, 0xCD);
    // A null source of length 0 yields 0 bytes, zeroes all 100 output bytes and logs the
    // shortfall.
    EXPECT_EQ(lzhuf.Decompress(out.data(), out.size(), nullptr, 0), 0);
    EXPECT_EQ(out, Bytes(100, 0));
    EXPECT_TRUE(log_.Contains("LZHUF: compressed data ended after 0 of 100 bytes"));
    // More output from an ended stream stays empty.
    log_.lines.clear();
    EXPECT_EQ(lzhuf.DecompressMore(out.data(), 10), 0);
    EXPECT_FALSE(log_.lines.empty());
}

// ---- LZ4 stream ----

TEST_F(CompressorTest, LZ4OutputIsALengthAndAPlainLZ4Block) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{4096}, size_t{200000}}) {
        const Bytes plain = Mixed(n, 3);
        const Bytes packed = CompressWith(kKinds[3], plain);
        ASSERT_GE(packed.size(), 5u);
        // The top byte is widened to uint32_t before shifting, so a byte of 0x80 or more cannot
        // overflow an int shift.
        const uint32_t c = packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<uint32_t>(packed[3]) << 24;
        EXPECT_EQ(c + 4, packed.size());
        // One spare byte makes LZ4_decompress_safe report a block that decodes to more than n
        // bytes.
        Bytes back(n + 1);
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data() + 4),
                                            reinterpret_cast<char*>(back.data()), static_cast<int>(c),
                                            static_cast<int>(back.size()));
        ASSERT_EQ(got, static_cast<int>(n));
        back.resize(n);
        EXPECT_TRUE(back == plain);
    }
}

TEST_F(CompressorTest, LZ4CapacityBelowFiveOrTooSmallGivesZero) {
    const Bytes plain = Text(1000, 1);
    LZ4 lz4;
    Bytes out(2000);
    // Below 5 bytes there is no room for the 4-byte length plus a block, so the result must be 0.
    for (size_t cap : {0, 1, 4})
        EXPECT_EQ(lz4.Compress(out.data(), cap, plain.data(), plain.size()), 0u) << cap;
    const size_t exact = lz4.Compress(out.data(), out.size(), plain.data(), plain.size());
    ASSERT_GT(exact, 0u);
    EXPECT_EQ(lz4.Compress(out.data(), exact, plain.data(), plain.size()), exact);
    EXPECT_EQ(lz4.Compress(out.data(), exact - 1, plain.data(), plain.size()), 0u);
}

// A length prefix larger than the data that follow is cut to srcLen - 4;
// the exact-size input buffer makes any read beyond it visible to ASan.
TEST_F(CompressorTest, LZ4LengthPrefixIsBoundedBySrcLen) {
    const Bytes plain = Text(3000, 2);
    Bytes packed = CompressWith(kKinds[3], plain);
    // Setting the top byte makes the prefix claim at least 0x7F000000 bytes. Decoding still yields
    // 3000 only if the length is cut to what follows.
    packed[3] = 0x7F;
    Bytes back;
    EXPECT_EQ(DecompressWith(kKinds[3], packed, plain.size(), back), 3000);
    EXPECT_TRUE(back == plain);
}

TEST_F(CompressorTest, LZ4RejectsMalformedInputWithANegativeResult) {
    struct Case {
        const char* name;
        Bytes stream;
        const char* logged;
    };
    // Each case must give a negative result, leave all 64 output bytes zero and log the named
    // fragment.
    const Case cases[] = {
        {"empty", {}, "no length field"},
        {"three bytes", {1, 0, 0}, "no length field"},
        {"no block", {0, 0, 0, 0}, "malformed"},
        {"offset before the start", {3, 0, 0, 0, 0x04, 0x05, 0x00}, "malformed"},
        {"literal run past the input", {2, 0, 0, 0, 0xF0, 0xFF}, "malformed"},
    };
    for (const Case& c : cases) {
        log_.lines.clear();
        Bytes back;
        EXPECT_LT(DecompressWith(kKinds[3], c.stream, 64, back), 0) << c.name;
        EXPECT_EQ(back, Bytes(64, 0)) << c.name;
        EXPECT_TRUE(log_.Contains(c.logged)) << c.name;
    }
}

}  // namespace
