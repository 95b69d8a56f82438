/*
 * Checks the SHA-1 and SHA-2 digests against fixed hex strings: fed whole, in cycling piece sizes,
 * at every length across the padding boundaries, with the CPU's SHA instructions allowed and
 * forced off, and past 2^29 bytes. kAlgos puts each algorithm behind one table of function
 * pointers over an untyped context buffer. Find picks an entry by name, Incremental or OneShot
 * runs it, and Hex turns the digest into lowercase hex for comparison. kVectors names its messages
 * by a short key that Message turns into shared strings. ScalarCodeOnly switches the hardware path
 * off through ShaAllowHardware for its lifetime.
 */
#include "nq/utils/sha1.h"
#include "nq/utils/sha2.h"
#include "nq/utils/shacpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One digest behind a uniform interface over an opaque context.
struct Algo {
    // Key that Find and the algo field of kVectors match against.
    const char* name;
    // Bytes that final and oneshot write and that Hex prints; 28 and 48 are the truncated SHA-224
    // and SHA-384 lengths.
    size_t digest_len;
    // init, update and final take the context as void*, and each lambda casts it to its
    // algorithm's own context type. sha1_final takes the output first while the SHA-2 finals take
    // the context first; the lambdas hide that difference.
    void (*init)(void* ctx);
    void (*update)(void* ctx, const unsigned char* p, uint32_t n);
    void (*final)(void* ctx, unsigned char* out);
    void (*oneshot)(const unsigned char* p, uint32_t n, unsigned char* out);  // null for SHA-1
};

// The caller must pass a buffer large enough and aligned for Ctx; the buffers below are sized from
// Sha512Context and aligned to 8.
template <class Ctx>
Ctx* C(void* p) { return static_cast<Ctx*>(p); }

const Algo kAlgos[] = {
    {"sha1", 20, [](void* c) { sha1_init(C<Sha1Context>(c)); },
     [](void* c, const unsigned char* p, uint32_t n) { sha1_update(C<Sha1Context>(c), p, n); },
     [](void* c, unsigned char* out) { sha1_final(out, C<Sha1Context>(c)); }, nullptr},
    {"sha224", 28, [](void* c) { sha224_init(C<Sha256Context>(c)); },
     [](void* c, const unsigned char* p, uint32_t n) { sha224_update(C<Sha256Context>(c), p, n); },
     [](void* c, unsigned char* out) { sha224_final(C<Sha256Context>(c), out); }, sha224},
    {"sha256", 32, [](void* c) { sha256_init(C<Sha256Context>(c)); },
     [](void* c, const unsigned char* p, uint32_t n) { sha256_update(C<Sha256Context>(c), p, n); },
     [](void* c, unsigned char* out) { sha256_final(C<Sha256Context>(c), out); }, sha256},
    {"sha384", 48, [](void* c) { sha384_init(C<Sha512Context>(c)); },
     [](void* c, const unsigned char* p, uint32_t n) { sha384_update(C<Sha512Context>(c), p, n); },
     [](void* c, unsigned char* out) { sha384_final(C<Sha512Context>(c), out); }, sha384},
    {"sha512", 64, [](void* c) { sha512_init(C<Sha512Context>(c)); },
     [](void* c, const unsigned char* p, uint32_t n) { sha512_update(C<Sha512Context>(c), p, n); },
     [](void* c, unsigned char* out) { sha512_final(C<Sha512Context>(c), out); }, sha512},
};

// Linear search by name. An unknown name records a non-fatal failure and returns the SHA-1 entry,
// so the test goes on with a valid reference instead of a dangling one.
const Algo& Find(const std::string& name)
{
    for (const Algo& a : kAlgos)
        if (name == a.name)
            return a;
    ADD_FAILURE() << "no algorithm " << name;
    return kAlgos[0];
}

std::string Hex(const unsigned char* p, size_t n)
{
    // High nibble first, so byte 0xA7 prints as "a7".
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Feeds `msg` in pieces whose sizes cycle through `pieces` (empty: all at once).
std::string Incremental(const Algo& a, const std::string& msg, const std::vector<uint32_t>& pieces)
{
    // Any entry of kAlgos may cast this buffer to its context type, so it is sized from the
    // largest context and aligned.
    alignas(8) unsigned char ctx[sizeof(Sha512Context) + sizeof(Sha1Context)];
    unsigned char out[64];
    a.init(ctx);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(msg.data());
    size_t left = msg.size();
    // i indexes pieces cyclically. Example: pieces {65, 3} on a 100-byte message gives updates of
    // 65, 3 and then 32, clamped from 65. An empty message makes no update call and goes straight
    // to final.
    for (size_t i = 0; left > 0; ++i) {
        // With no pieces the whole message goes in one update; update takes a 32-bit length.
        uint32_t n = pieces.empty() ? uint32_t(left) : pieces[i % pieces.size()];
        if (n > left)
            n = uint32_t(left);
        a.update(ctx, p, n);
        p += n;
        left -= n;
    }
    a.final(ctx, out);
    return Hex(out, a.digest_len);
}

std::string OneShot(const Algo& a, const std::string& msg)
{
    unsigned char out[64];
    // a.oneshot must not be null; every caller checks it first.
    a.oneshot(reinterpret_cast<const unsigned char*>(msg.data()), uint32_t(msg.size()), out);
    return Hex(out, a.digest_len);
}

// 56 bytes plus the 0x80 byte and the 8-byte length exceed one 64-byte block, so the padding
// spills into a second block.
const std::string kTwoBlock56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// Likewise for 128-byte blocks: 112 bytes plus 1 plus a 16-byte length exceed 128.
const std::string kTwoBlock112 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

const std::string& MillionA()
{
    // Static, so the million-byte message is built once and shared by every test that asks for it.
    static const std::string s(1000000, 'a');
    return s;
}

struct Vector {
    const char* algo;
    const char* what;   // "", "abc", "56", "112" or "million"
    const char* hex;
};

// FIPS 180 example messages.
const Vector kVectors[] = {
    {"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1", "56", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha1", "112", "a49b2446a02c645bf419f995b67091253a04a259"},
    {"sha1", "million", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"sha224", "", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {"sha224", "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha224", "56", "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"sha224", "million", "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {"sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256", "56", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha256", "112", "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"sha256", "million", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"sha384", "", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da"
                   "274edebfe76f65fbd51ad2f14898b95b"},
    {"sha384", "abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
                      "8086072ba1e7cc2358baeca134c825a7"},
    {"sha384", "112", "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
                      "fcc7c71a557e2db966c3e9fa91746039"},
    {"sha384", "million", "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
                          "07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {"sha512", "", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                   "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"sha512", "abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                      "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512", "56", "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
                     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {"sha512", "112", "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
                      "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {"sha512", "million", "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                          "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

// Any key not listed, "" included, falls through to the empty string; that is how the
// empty-message vectors get their input.
const std::string& Message(const std::string& what)
{
    static const std::string abc = "abc", empty;
    if (what == "abc")
        return abc;
    if (what == "56")
        return kTwoBlock56;
    if (what == "112")
        return kTwoBlock112;
    if (what == "million")
        return MillionA();
    return empty;
}

TEST(Digest, PublishedVectorsWholeMessage)
{
    // Each vector goes through a single update and, where the entry has one, through the one-shot
    // call as well.
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string(v.algo) + " of " + v.what);
        const Algo& a = Find(v.algo);
        EXPECT_EQ(Incremental(a, Message(v.what), {}), v.hex);
        if (a.oneshot) {
            EXPECT_EQ(OneShot(a, Message(v.what)), v.hex);
        }
    }
}

// Pieces that straddle the block boundaries of both block sizes, so the
// buffered part is at every offset when a block completes.
TEST(Digest, PublishedVectorsFedInAwkwardPieces)
{
    // 63, 64 and 65 straddle 64-byte blocks and 127, 128 and 129 straddle 128-byte ones. Example:
    // pieces of 65 into SHA-256 leave one byte buffered after the first block. 4097 completes many
    // blocks in one update, and the mixed list cycles through uneven sizes.
    const std::vector<std::vector<uint32_t>> splits = {
        {1}, {63}, {64}, {65}, {127}, {128}, {129}, {1, 63, 64, 65, 127, 129, 3, 997}, {4097}};
    for (const Vector& v : kVectors) {
        for (const auto& pieces : splits) {
            // pieces[0] exists because no split list is empty.
            SCOPED_TRACE(std::string(v.algo) + " of " + v.what + ", first piece " +
                         std::to_string(pieces[0]));
            EXPECT_EQ(Incremental(Find(v.algo), Message(v.what), pieces), v.hex);
        }
    }
}

// Messages of every length 0..300 cover the one-block and two-block padding
// cases (55/56 and 119/120 bytes for 64-byte blocks, 111/112 and 239/240 for
// 128-byte blocks). The expected value is the SHA-256 of all 301 digests
// concatenated, computed with an independent implementation.
TEST(Digest, EveryLengthAroundThePaddingBoundaries)
{
    const struct {
        const char* algo;
        const char* hex;
    } cases[] = {
        {"sha1", "800db0babc684dac7f55614dcc992953e3d0434d3ab4d092c326b10dfe5da16d"},
        {"sha224", "b9dfce447a06fd83714c9400d6a0a404a34b854a04bd737e4bfaaadb056520f3"},
        {"sha256", "f3020111b64a62a31251a1fe087e6b70729bffa197e5b9bff5e767adf7bbfccf"},
        {"sha384", "017adc2cedfb004b5f559397661f2272d8732e0f1af9afc04c44cc3d07bf6a23"},
        {"sha512", "b94f38c23d4fe28421817a0032c52dd9bd5bc611f5caa60b3dcb99bf4aa3e7fd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algo);
        const Algo& a = Find(c.algo);
        std::vector<unsigned char> all;
        for (int n = 0; n <= 300; ++n) {
            std::string msg;
            for (int i = 0; i < n; ++i)
                msg += char((i * 7 + 3) % 251);
            unsigned char out[64];
            alignas(8) unsigned char ctx[sizeof(Sha512Context)];
            a.init(ctx);
            a.update(ctx, reinterpret_cast<const unsigned char*>(msg.data()), uint32_t(n));
            a.final(ctx, out);
            // The 301 digests are appended in length order; the final check hashes them with
            // sha256 itself, which the vector tests pin independently.
            all.insert(all.end(), out, out + a.digest_len);
            if (a.oneshot) {
                // ASSERT ends this case at the first length where the one-shot and incremental
                // paths differ.
                ASSERT_EQ(OneShot(a, msg), Hex(out, a.digest_len)) << "length " << n;
            }
        }
        unsigned char sum[32];
        sha256(all.data(), uint32_t(all.size()), sum);
        EXPECT_EQ(Hex(sum, 32), c.hex);
    }
}

// The truncated digests must not write past their length.
TEST(Digest, FinalWritesExactlyTheDigestLength)
{
    for (const Algo& a : kAlgos) {
        SCOPED_TRACE(a.name);
        unsigned char out[80];
        // 0xee marks untouched bytes, so a write past digest_len shows as a changed byte.
        memset(out, 0xee, sizeof out);
        alignas(8) unsigned char ctx[sizeof(Sha512Context)];
        a.init(ctx);
        a.update(ctx, reinterpret_cast<const unsigned char*>("abc"), 3);
        a.final(ctx, out);
        for (size_t i = a.digest_len; i < sizeof out; ++i)
            ASSERT_EQ(out[i], 0xee) << "byte " << i;
        if (a.oneshot) {
            memset(out, 0xee, sizeof out);
            a.oneshot(reinterpret_cast<const unsigned char*>("abc"), 3, out);
            for (size_t i = a.digest_len; i < sizeof out; ++i)
                ASSERT_EQ(out[i], 0xee) << "byte " << i;
        }
    }
}

TEST(Digest, Sha1FinalClearsContextAndInitRestarts)
{
    Sha1Context ctx;
    unsigned char out[20];
    sha1_init(&ctx);
    sha1_update(&ctx, "abc", 3);
    sha1_final(out, &ctx);
    // After sha1_final every byte of the context must be zero.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    for (size_t i = 0; i < sizeof ctx; ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;

    // A cleared context must be usable again after a fresh init.
    sha1_init(&ctx);
    sha1_update(&ctx, "abc", 3);
    sha1_final(out, &ctx);
    EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Runs the digests on their scalar code for its lifetime.
struct ScalarCodeOnly {
    // The constructor turns the hardware path off and the destructor turns it back on; copying is
    // deleted so only one object does the restore.
    ScalarCodeOnly() { ShaAllowHardware(false); }
    ~ScalarCodeOnly() { ShaAllowHardware(true); }
    ScalarCodeOnly(const ScalarCodeOnly&) = delete;
    ScalarCodeOnly& operator=(const ScalarCodeOnly&) = delete;
};

// Digests of the same messages with the CPU's SHA instructions allowed and
// with the scalar code forced: every length 0..200 (one and two padding
// blocks, whole blocks straight from the input), a large odd-sized message
// fed at once and in pieces, and the published vectors on both.
TEST(Digest, CpuInstructionsAndScalarCodeGiveTheSameDigests)
{
    // Only sha1, sha224 and sha256 are compared below, so the test skips when neither the SHA-1
    // nor the SHA-256 hardware blocks are available.
    if (!Sha1HardwareBlocks() && !Sha256HardwareBlocks())
        GTEST_SKIP() << "this CPU has no SHA instructions the digests use: only the scalar code runs";
    std::string large((1 << 20) + 77, '\0');
    // 2^20 + 77 bytes is not a multiple of 64, so a partial final block follows the whole blocks.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char((i * 2654435761u) >> 13);
    const std::vector<std::vector<uint32_t>> splits = {{}, {1}, {64}, {65, 3, 4097}};
    for (const char* name : {"sha1", "sha224", "sha256"}) {
        SCOPED_TRACE(name);
        const Algo& a = Find(name);
        std::vector<std::string> hardware, scalar;
        auto digestAll = [&](std::vector<std::string>& out) {
            for (int n = 0; n <= 200; ++n) {
                std::string msg;
                for (int i = 0; i < n; ++i)
                    msg += char((i * 31 + n) % 256);
                out.push_back(Incremental(a, msg, {}));
            }
            for (const auto& pieces : splits)
                out.push_back(Incremental(a, large, pieces));
            for (const Vector& v : kVectors) {
                if (std::string(v.algo) == name) {
                    out.push_back(Incremental(a, Message(v.what), {}));
                    // The message says whether the scalar code was running when a vector failed.
                    EXPECT_EQ(out.back(), v.hex) << v.what << (ShaHardwareAllowed() ? "" : ", scalar code");
                }
            }
        };
        // Both runs push their results in the same order, so results with equal indexes come from
        // the same message and split.
        digestAll(hardware);
        {
            ScalarCodeOnly scalarOnly;
            digestAll(scalar);
        }
        ASSERT_EQ(hardware.size(), scalar.size());
        for (size_t i = 0; i < hardware.size(); ++i)
            ASSERT_EQ(hardware[i], scalar[i]) << "case " << i;
    }
}

// Beyond 2^29 bytes the bit length no longer fits 32 bits; both digests keep
// counting it in full. Fed from one repeated 1 MiB buffer.
TEST(Digest, MessagesLongerThan512MiBCountTheirFullLength)
{
    // (2^29 + 5) bytes is 2^32 + 40 bits, one bit past a 32-bit count.
    const uint64_t total = (uint64_t(1) << 29) + 5;
    const std::string chunk(1 << 20, 'a');
    Sha1Context c1;
    Sha256Context c2;
    sha1_init(&c1);
    sha256_init(&c2);
    for (uint64_t done = 0; done < total;) {
        // 512 full 1 MiB chunks and then a final update of 5 bytes.
        uint32_t n = uint32_t(std::min<uint64_t>(chunk.size(), total - done));
        sha1_update(&c1, chunk.data(), n);
        sha256_update(&c2, reinterpret_cast<const unsigned char*>(chunk.data()), n);
        done += n;
    }
    unsigned char d1[20], d2[32];
    sha1_final(d1, &c1);
    sha256_final(&c2, d2);
    EXPECT_EQ(Hex(d1, 20), "e36a9def4ebb0dd8c0dd6606400a18d38b96d1e3");
    EXPECT_EQ(Hex(d2, 32), "2a4b4ed7e8fd75f9819e06a64def2aab81b8b3e9b4a1a995824bce48f897f62c");
}

} // namespace
