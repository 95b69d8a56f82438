#include "nq/utils/cypher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Block = std::array<unsigned char, 8>;

CypherContext Keyed(const char* key8) {
    CypherContext ctx;
    ctx.keyed = 0;
    EXPECT_EQ(CypherSetKey(&ctx, key8), 1);
    return ctx;
}

// A second, plainly written model of one encipherment, used to check the
// byte order and the round function of the real one: bytes are assembled
// one at a time, and deciphering is enciphering with P reversed.
uint32_t ModelF(const uint32_t S[4][256], uint32_t x) {
    unsigned char b[4] = {static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8),
                          static_cast<unsigned char>(x >> 16), static_cast<unsigned char>(x >> 24)};
    uint32_t v = S[0][b[0]] + S[1][b[1]];
    v ^= S[2][b[2]];
    return v + S[3][b[3]];
}

Block ModelEncipher(const uint32_t P[18], const uint32_t S[4][256], const Block& in) {
    uint32_t half[2] = {0, 0};
    for (int i = 0; i < 8; ++i) half[i / 4] |= static_cast<uint32_t>(in[i]) << (8 * (i % 4));
    uint32_t l = half[0], r = half[1];
    for (int i = 0; i < 16; ++i) {
        l ^= P[i];
        r ^= ModelF(S, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= P[16];
    l ^= P[17];
    Block out;
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(l >> (8 * i));
        out[4 + i] = static_cast<unsigned char>(r >> (8 * i));
    }
    return out;
}

Block ModelDecipher(const CypherContext& ctx, const Block& in) {
    uint32_t reversed[18];
    for (int i = 0; i < 18; ++i) reversed[i] = ctx.P[17 - i];
    return ModelEncipher(reversed, ctx.S, in);
}

Block Encode(CypherContext* ctx, Block b) {
    EXPECT_EQ(CypherEncode(ctx, b.data(), 8), 8);
    return b;
}

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

// The starting table: 4168 bytes, P then S0..S3, the documented generator's
// output (so every party can rebuild it), not Blowfish's digits of pi, and
// no repeated word inside an S table.
TEST(CypherStartTable, HasTheFixedShapeAndTheGeneratedWords) {
    static_assert(sizeof(CypherStartTable) == 4168);
    static_assert(sizeof(CypherContext::P) + sizeof(CypherContext::S) == sizeof(CypherStartTable));

    uint64_t state = 0x51554F5256415448ull;
    for (int i = 0; i < kCypherStartTableWords; i += 2) {
        const uint64_t v = SplitMix64(state);
        ASSERT_EQ(CypherStartTable[i], static_cast<uint32_t>(v)) << "word " << i;
        ASSERT_EQ(CypherStartTable[i + 1], static_cast<uint32_t>(v >> 32)) << "word " << i + 1;
    }

    const uint32_t piP[3] = {0x243F6A88, 0x85A308D3, 0x13198A2E};
    const uint32_t piS0[2] = {0xD1310BA6, 0x98DFB5AC};
    for (int i = 0; i < 3; ++i) EXPECT_NE(CypherStartTable[i], piP[i]);
    for (int i = 0; i < 2; ++i) EXPECT_NE(CypherStartTable[18 + i], piS0[i]);

    for (int box = 0; box < 4; ++box) {
        std::set<uint32_t> seen(CypherStartTable + 18 + 256 * box, CypherStartTable + 18 + 256 * (box + 1));
        EXPECT_EQ(seen.size(), 256u) << "S" << box;
    }
}

// Known answers pin the table, the key schedule and the rounds together;
// any change breaks compatibility with enciphered libraries and the login.
TEST(Cypher, KnownAnswers) {
    struct Case {
        const char* key;
        Block plain;
        Block cipher;
    };
    const Case cases[] = {
        {"\0\0\0\0\0\0\0\0", {0, 0, 0, 0, 0, 0, 0, 0}, {0xA7, 0xF1, 0x69, 0x0A, 0xE7, 0xB0, 0x42, 0x20}},
        {"password", {'c', 'h', 'a', 'l', 'l', 'e', 'n', 'g'}, {0xE0, 0xD9, 0x1A, 0x03, 0xA5, 0xDF, 0x60, 0x1E}},
        {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", {1, 2, 3, 4, 5, 6, 7, 8}, {0x4C, 0xA8, 0x8A, 0xB1, 0x89, 0x2C, 0x98, 0x0E}},
        {"k\0\0\0\0\0\0\0", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xD0, 0xA9, 0xAF, 0xF5, 0xB1, 0x1F, 0x15, 0x49}},
    };
    for (const Case& c : cases) {
        CypherContext ctx = Keyed(c.key);
        Block b = Encode(&ctx, c.plain);
        EXPECT_EQ(b, c.cipher) << "key " << c.key;
        CypherDecode(&ctx, b.data(), 8);
        EXPECT_EQ(b, c.plain);
    }
}

TEST(Cypher, MatchesTheModelOfByteOrderAndRounds) {
    CypherContext ctx = Keyed("Quorvath");
    for (int n = 0; n < 64; ++n) {
        Block plain;
        for (int i = 0; i < 8; ++i) plain[i] = static_cast<unsigned char>(n * 37 + i * 11);
        const Block expected = ModelEncipher(ctx.P, ctx.S, plain);
        EXPECT_EQ(Encode(&ctx, plain), expected);
        EXPECT_EQ(ModelDecipher(ctx, expected), plain);

        // The word interface sees the same block as two little-endian words.
        uint32_t words[2];
        std::memcpy(words, plain.data(), 8);
        CypherEncryptBlock(&ctx, words, 0);
        EXPECT_EQ(0, std::memcmp(words, expected.data(), 8));
        CypherEncryptBlock(&ctx, words, 1);
        EXPECT_EQ(0, std::memcmp(words, plain.data(), 8));
    }
}

// The key schedule loads the table, mixes in the key words (k0 into even
// P entries, k1 into odd ones) and then replaces all 1042 words.
TEST(Cypher, KeySetupReplacesEveryWordFromTheMixedTable) {
    const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CypherContext ctx;
    ctx.keyed = 0;
    ASSERT_EQ(CypherSetKey(&ctx, key), 1);
    EXPECT_EQ(ctx.keyed, 1);

    // Redo the schedule by hand with the model.
    uint32_t P[18];
    uint32_t S[4][256];
    std::memcpy(P, CypherStartTable, sizeof P);
    std::memcpy(S, CypherStartTable + 18, sizeof S);
    for (int i = 0; i < 18; ++i) P[i] ^= (i % 2) ? 0x08070605u : 0x04030201u;
    Block b{};
    uint32_t* slots[18 + 1024];
    for (int i = 0; i < 18; ++i) slots[i] = &P[i];
    for (int i = 0; i < 1024; ++i) slots[18 + i] = &S[i / 256][i % 256];
    for (int i = 0; i < 18 + 1024; i += 2) {
        b = ModelEncipher(P, S, b);
        std::memcpy(slots[i], b.data(), 4);
        std::memcpy(slots[i + 1], b.data() + 4, 4);
    }
    EXPECT_EQ(0, std::memcmp(P, ctx.P, sizeof P));
    EXPECT_EQ(0, std::memcmp(S, ctx.S, sizeof S));
}

TEST(Cypher, NullKeyLeavesTheContextAsItWas) {
    CypherContext ctx = Keyed("abcdefgh");
    const CypherContext before = ctx;
    EXPECT_EQ(CypherSetKey(&ctx, nullptr), 0);
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));

    CypherContext fresh;
    fresh.keyed = 0;
    EXPECT_EQ(CypherSetKey(&fresh, nullptr), 0);
    EXPECT_EQ(fresh.keyed, 0);
}

TEST(Cypher, UnkeyedContextLeavesDataUnchanged) {
    CypherContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    unsigned char buf[16] = "plain text here";
    unsigned char copy[16];
    std::memcpy(copy, buf, sizeof buf);
    EXPECT_EQ(CypherEncode(&ctx, buf, 13), 13);
    CypherDecode(&ctx, buf, 13);
    EXPECT_EQ(CypherEncode(&ctx, buf, -5), -5);
    EXPECT_EQ(0, std::memcmp(buf, copy, sizeof buf));
}

// Lengths round up to whole blocks; non-positive rounded lengths touch nothing.
TEST(Cypher, LengthsRoundUpToWholeBlocks) {
    CypherContext ctx = Keyed("roundkey");
    struct Case {
        int len;
        int result;
    };
    const Case cases[] = {{0, 0}, {-1, 0}, {-8, 0}, {-100, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {17, 24}};
    for (const Case& c : cases) {
        std::vector<unsigned char> buf(40, 0);
        buf[32] = 0xAB;  // guard beyond the largest rounded length
        EXPECT_EQ(CypherEncode(&ctx, buf.data(), c.len), c.result) << c.len;
        int changedUpTo = 0;
        for (int i = 0; i < 40; ++i)
            if (buf[i] != (i == 32 ? 0xAB : 0)) changedUpTo = i + 1;
        EXPECT_LE(changedUpTo, c.result) << c.len;
        EXPECT_GT(changedUpTo, c.result - 8) << c.len;
        CypherDecode(&ctx, buf.data(), c.len);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(buf[i], i == 32 ? 0xAB : 0) << c.len << " at " << i;
    }
}

TEST(Cypher, LengthNearIntMaxIsRefusedWithoutTouchingTheBuffer) {
    CypherContext ctx = Keyed("bigbuffr");
    unsigned char buf[8] = {};
    // The rounded length would not fit the int result; nothing is read.
    EXPECT_EQ(CypherEncode(&ctx, buf, 0x7FFFFFFD), 0);
    CypherDecode(&ctx, buf, 0x7FFFFFFD);
    for (unsigned char c : buf) EXPECT_EQ(c, 0);
}

// Blocks are independent (no chaining), a double encipherment is not the
// plain block, equal keys agree and every key byte matters.
TEST(Cypher, BlocksKeysAndRoundTrips) {
    CypherContext a = Keyed("samekey!");
    CypherContext b = Keyed("samekey!");
    unsigned char text[24] = "0123456701234567abcdefg";
    unsigned char x[24], y[24];
    std::memcpy(x, text, 24);
    std::memcpy(y, text, 24);
    EXPECT_EQ(CypherEncode(&a, x, 24), 24);
    EXPECT_EQ(CypherEncode(&b, y, 24), 24);
    EXPECT_EQ(0, std::memcmp(x, y, 24));
    EXPECT_EQ(0, std::memcmp(x, x + 8, 8)) << "equal plain blocks give equal cipher blocks";
    EXPECT_NE(0, std::memcmp(x, text, 8));

    CypherEncode(&a, y, 24);
    EXPECT_NE(0, std::memcmp(y, text, 24)) << "enciphering twice is not the identity";
    CypherDecode(&a, y, 24);
    CypherDecode(&a, y, 24);
    EXPECT_EQ(0, std::memcmp(y, text, 24));

    for (int byte = 0; byte < 8; ++byte) {
        char key[9] = "samekey!";
        key[byte] ^= 0x01;
        CypherContext c = Keyed(key);
        unsigned char z[24];
        std::memcpy(z, text, 24);
        CypherEncode(&c, z, 24);
        EXPECT_NE(0, std::memcmp(z, x, 8)) << "key byte " << byte;
    }
}
