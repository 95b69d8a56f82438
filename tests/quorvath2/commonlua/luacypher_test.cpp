// The cypher module: the cipher's rounds against a model proven on
// published Blowfish vectors (with the standard table made from the digits
// of pi), the
// enciphered-string layout, the refused headers, and the bcrypt functions
// checked against libxcrypt and the login code's own proof.
#include <crypt.h>

#include <set>

#include "luatest.h"
#include "nq/utils/cypher.h"
#include "nq/utils/sha2.h"
#include "quorvath2/commonlua/luacypher.h"
#include "quorvath2/wgafnet/login.h"

namespace {

// ---- The standard Blowfish table: the first 1042 words of the fraction of
// pi, computed here with Machin's formula pi = 16 atan(1/5) - 4 atan(1/239)
// in fixed point (word 0 the integer part, then 32-bit fraction words).

using Fixed = std::vector<uint32_t>;

void DivideInPlace(Fixed& a, uint32_t d)
{
    uint64_t rest = 0;
    for (uint32_t& w : a) {
        uint64_t cur = rest << 32 | w;
        w = uint32_t(cur / d);
        rest = cur % d;
    }
}

void AddTo(Fixed& a, const Fixed& b, bool subtract)
{
    int64_t carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int64_t v = int64_t(a[i]) + (subtract ? -int64_t(b[i]) : int64_t(b[i])) + carry;
        carry = v < 0 ? -1 : (v >> 32);
        a[i] = uint32_t(v);
    }
}

bool IsZero(const Fixed& a)
{
    for (uint32_t w : a)
        if (w)
            return false;
    return true;
}

Fixed ArcTanInverse(uint32_t x, size_t words)
{
    Fixed term(words, 0), sum(words, 0), part(words, 0);
    term[0] = 1;
    DivideInPlace(term, x);
    sum = term;
    for (uint32_t k = 1; !IsZero(term); ++k) {
        DivideInPlace(term, x * x);
        part = term;
        DivideInPlace(part, 2 * k + 1);
        AddTo(sum, part, k % 2 == 1);
    }
    return sum;
}

std::vector<uint32_t> PiTable()
{
    const size_t words = 1 + kCypherStartTableWords + 4;  // guard words for the rounding
    Fixed a = ArcTanInverse(5, words), b = ArcTanInverse(239, words);
    Fixed pi(words, 0);
    for (int i = 0; i < 16; ++i)
        AddTo(pi, a, false);
    for (int i = 0; i < 4; ++i)
        AddTo(pi, b, true);
    EXPECT_EQ(pi[0], 3u);
    return std::vector<uint32_t>(pi.begin() + 1, pi.begin() + 1 + kCypherStartTableWords);
}

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A model of the cipher written from its description: Blowfish's network
// and key expansion, with the S tables indexed either as Blowfish does (the
// most significant byte selects from S0) or as the engine does (the least
// significant byte selects from S0).
struct Model {
    uint32_t P[18];
    uint32_t S[4][256];
    bool engineIndexing;

    uint32_t F(uint32_t x) const
    {
        uint8_t b[4] = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)};
        if (engineIndexing)
            std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        return ((S[0][b[0]] + S[1][b[1]]) ^ S[2][b[2]]) + S[3][b[3]];
    }
    void Encipher(uint32_t& l, uint32_t& r) const
    {
        for (int i = 0; i < 16; ++i) {
            l ^= P[i];
            r ^= F(l);
            std::swap(l, r);
        }
        std::swap(l, r);
        r ^= P[16];
        l ^= P[17];
    }
    // k0, k1: the key's two words.
    void Key(const uint32_t* table, uint32_t k0, uint32_t k1)
    {
        std::memcpy(P, table, sizeof P);
        std::memcpy(S, table + 18, sizeof S);
        for (int i = 0; i < 18; ++i)
            P[i] ^= i % 2 ? k1 : k0;
        uint32_t l = 0, r = 0;
        uint32_t* words[] = {P, S[0], S[1], S[2], S[3]};
        const int counts[] = {18, 256, 256, 256, 256};
        for (int t = 0; t < 5; ++t)
            for (int i = 0; i < counts[t]; i += 2) {
                Encipher(l, r);
                words[t][i] = l;
                words[t][i + 1] = r;
            }
    }
};

std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return out;
}

uint32_t LittleEndian(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The engine's rounds index the S tables the other way round from Blowfish,
// so no Blowfish vector can come out of them directly. The model is first
// proven on published Blowfish vectors with the standard table, then, with
// the engine's indexing and the engine's table swapped in, it must agree
// with the engine on keys and blocks.
TEST(CypherRounds, ModelProvenOnPublishedBlowfishVectorsAgreesWithTheEngine)
{
    const std::vector<uint32_t> pi = PiTable();
    ASSERT_EQ(pi[0], 0x243F6A88u);   // P[0], the best-known word of the table
    ASSERT_EQ(pi[17], 0x8979FB1Bu);  // P[17]
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const auto& v : vectors) {
        Model m;
        m.engineIndexing = false;
        const std::vector<uint8_t> key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
        m.Key(pi.data(), BigEndian(key.data()), BigEndian(key.data() + 4));
        uint32_t l = BigEndian(plain.data()), r = BigEndian(plain.data() + 4);
        m.Encipher(l, r);
        EXPECT_EQ(l, BigEndian(cipher.data())) << v.key;
        EXPECT_EQ(r, BigEndian(cipher.data() + 4)) << v.key;
    }

    // The same model with the engine's indexing and table, against the
    // engine's key set-up and block transform (words read little-endian).
    for (const auto& v : vectors) {
        Model m;
        m.engineIndexing = true;
        const std::vector<uint8_t> key = Hex(v.key), plain = Hex(v.plain);
        m.Key(CypherStartTable, LittleEndian(key.data()), LittleEndian(key.data() + 4));
        CypherContext ctx;
        ctx.keyed = 0;
        CypherSetKey(&ctx, key.data());
        EXPECT_EQ(std::memcmp(ctx.P, m.P, sizeof m.P), 0) << v.key;
        EXPECT_EQ(std::memcmp(ctx.S, m.S, sizeof m.S), 0) << v.key;
        uint8_t block[8];
        std::memcpy(block, plain.data(), 8);
        CypherEncode(&ctx, block, 8);
        uint32_t l = LittleEndian(plain.data()), r = LittleEndian(plain.data() + 4);
        m.Encipher(l, r);
        EXPECT_EQ(LittleEndian(block), l) << v.key;
        EXPECT_EQ(LittleEndian(block + 4), r) << v.key;
    }
}

// ---- The module with the engine's own table.

class LuaCypherTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        RegisterCypherModule(L);
        ASSERT_EQ(lua_gettop(L), 0);
    }
    void SetGlobal(const char* name, const std::string& value)
    {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out = s ? std::string(s, n) : std::string("<nil>");
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(LuaCypherTest, EncodeLayoutAndRoundTrip)
{
    ASSERT_EQ(Run("e = cypher.Encode('abc', 'key') return #e, e:byte(1, 4)"), "12, 3, 0, 0, 0");
    EXPECT_EQ(Run("return cypher.Decode(e, 'key')"), "abc");
    // The block is the engine cipher's block of "abc" and five zero bytes.
    unsigned char block[8] = {'a', 'b', 'c'};
    CypherContext ctx;
    unsigned char key[8] = {'k', 'e', 'y'};
    ctx.keyed = 0;
    CypherSetKey(&ctx, key);
    CypherEncode(&ctx, block, 3);
    EXPECT_EQ(Global("e").substr(4), std::string(reinterpret_cast<char*>(block), 8));

    const LuaCase cases[] = {
        {"return #cypher.Encode('', 'k'), cypher.Encode('', 'k') == '\\0\\0\\0\\0'", "4, true"},
        {"return cypher.Decode('', 'k') == ''", "true"},
        {"return cypher.Encode('x', 'abcdefgh') == cypher.Encode('x', 'abcdefghIJKLMN')", "true"},
        {"return cypher.Encode('x', 'abc') == cypher.Encode('x', 'abc\\0\\0')", "true"},
        {"return cypher.Encode('x', 'abc') ~= cypher.Encode('x', 'abd')", "true"},
        {"local s = string.rep('\\0\\1\\2', 99) return cypher.Decode(cypher.Encode(s, 'k'), 'k') == s", "true"},
        {"return #cypher.Encode(string.rep('z', 16), 'k')", "20"},
        {"return #cypher.Decode(cypher.Encode('secret', 'right'), 'wrong')", "6"},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(LuaCypherTest, DecodeRefusesAHeaderLongerThanItsData)
{
    const LuaCase cases[] = {
        {"return cypher.Decode('\\9\\0\\0\\0' .. string.rep('x', 8), 'k')", "nil"},
        {"return cypher.Decode('\\255\\255\\255\\255', 'k')", "nil"},
        {"return cypher.Decode('\\1', 'k')", "nil"},
        {"return cypher.Decode('\\0\\0', 'k')", ""},
        {"return #cypher.Decode(cypher.Encode(string.rep('q', 20), 'k'):sub(1, 27), 'k')", "20"},
        {"return cypher.Decode(cypher.Encode(string.rep('q', 20), 'k'):sub(1, 23), 'k')", "nil"},
    };
    const std::string printed = RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_NE(printed.find("length header exceeds"), std::string::npos);
    EXPECT_NE(Run("return cypher.Decode({}, 'k')").find("bad argument #1"), std::string::npos);
    EXPECT_NE(Run("return cypher.Encode('a')").find("bad argument #2"), std::string::npos);
}

// A cost-4 setting from libxcrypt, for fast hashes.
std::string FastSetting(const char* prefix)
{
    char out[CRYPT_GENSALT_OUTPUT_SIZE];
    const char random[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return crypt_gensalt_rn(prefix, 4, random, sizeof random, out, sizeof out);
}

std::string Crypt(const std::string& password, const std::string& setting)
{
    crypt_data data{};
    const char* h = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
    return h ? h : "";
}

std::string Sha256(const void* p, size_t n)
{
    unsigned char d[32];
    sha256(static_cast<const unsigned char*>(p), uint32_t(n), d);
    return std::string(reinterpret_cast<char*>(d), 32);
}

TEST_F(LuaCypherTest, MakeBcryptSaltGivesDistinctSettingsLibxcryptAccepts)
{
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        std::string salt = Run("return cypher.make_bcrypt_salt()");
        ASSERT_EQ(salt.size(), 29u) << salt;
        EXPECT_EQ(salt.substr(0, 7), "$2a$11$");
        EXPECT_EQ(crypt_checksalt(salt.c_str()), CRYPT_SALT_OK);
        EXPECT_TRUE(IsValidBcryptSetting(salt.c_str()));
        seen.insert(salt);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(LuaCypherTest, BcryptPasswdIsTheDigestOfTheHashLibxcryptVerifies)
{
    for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
        const std::string setting = FastSetting(prefix);
        ASSERT_EQ(setting.size(), 29u);
        const std::string full = Crypt("hunter2", setting);
        ASSERT_EQ(full.size(), 60u);
        EXPECT_EQ(Crypt("hunter2", full), full);  // libxcrypt's own verify
        SetGlobal("setting", setting);
        SetGlobal("digest", Sha256(full.data() + 29, 31));
        EXPECT_EQ(Run("return cypher.bcrypt_passwd('hunter2', setting) == digest"), "true") << prefix;
        EXPECT_EQ(Run("return cypher.bcrypt_passwd('hunter3', setting) ~= digest"), "true") << prefix;
    }
}

TEST_F(LuaCypherTest, BcryptstuffEqualsTheLoginProof)
{
    const std::string setting = FastSetting("$2a$");
    uint8_t challenge[32];
    for (int i = 0; i < 32; ++i)
        challenge[i] = uint8_t(i * 7 + 1);
    uint8_t proof1[8], proof2[32];
    ASSERT_TRUE(ComputeLoginProof("secret", challenge, setting.c_str(), proof2, proof1));
    SetGlobal("setting", setting);
    SetGlobal("challenge", std::string(reinterpret_cast<char*>(challenge), 32) + "extra bytes are not read");
    EXPECT_EQ(Global("setting"), setting);
    ASSERT_EQ(Run("proof = cypher.bcryptstuff('secret', challenge, setting) return #proof"), "32");
    EXPECT_EQ(Global("proof"), std::string(reinterpret_cast<char*>(proof2), 32));
}

TEST_F(LuaCypherTest, BcryptRefusalsGiveTheDocumentedAnswers)
{
    const std::string setting = FastSetting("$2a$");
    SetGlobal("setting", setting);
    SetGlobal("challenge", std::string(32, 'c'));
    SetGlobal("zeros", std::string(32, '\0'));
    const LuaCase cases[] = {
        {"return cypher.bcryptstuff('pw', challenge, '') == zeros", "true"},
        {"return cypher.bcryptstuff('pw', challenge, setting:sub(1, 28)) == zeros", "true"},
        {"return cypher.bcrypt_passwd('pw', setting:sub(1, 28))", ""},
        {"return cypher.bcrypt_passwd('pw', setting .. 'x')", ""},
        // 29 characters crypt refuses: not a bcrypt setting.
        {"return cypher.bcrypt_passwd('pw', '$9x$04$abcdefghijklmnopqrstuv')", ""},
        {"return cypher.bcryptstuff('pw', challenge, '$9x$04$abcdefghijklmnopqrstuv') == zeros", "true"},
        // A challenge shorter than 32 bytes is refused, not read past its end.
        {"return cypher.bcryptstuff('pw', challenge:sub(1, 31), setting) == zeros", "true"},
        {"return cypher.bcryptstuff('pw', challenge, setting) ~= zeros", "true"},
    };
    const std::string printed = RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_NE(printed.find("shorter than 32"), std::string::npos);
    EXPECT_NE(printed.find("bcrypt refused"), std::string::npos);
    EXPECT_NE(Run("return cypher.bcryptstuff('pw', 'c')").find("bad argument #3"), std::string::npos);
}

// Only bcrypt of bounded cost reaches crypt: other families (whose round
// counts a setting may raise until a hash takes minutes) and costly bcrypt
// are refused before any hashing.
TEST(LuaCypherSettings, OnlyBcryptOfBoundedCostIsHashed)
{
    const struct {
        std::string setting;
        bool accepted;
    } cases[] = {
        {"$2a$04$abcdefghijklmnopqrstuv", true},
        {"$2b$10$./ABCDEFGHIJKLMNOPQRST", true},
        {"$2y$14$abcdefghijklmnopqrstu9", true},
        {"$2a$15$abcdefghijklmnopqrstuv", false},  // each step doubles the time
        {"$2a$31$abcdefghijklmnopqrstuv", false},
        {"$2a$03$abcdefghijklmnopqrstuv", false},
        {"$2x$10$abcdefghijklmnopqrstuv", false},
        {"$2a$1a$abcdefghijklmnopqrstuv", false},
        {"$2a$10-abcdefghijklmnopqrstuv", false},
        {"$2a$10$abcdefghijklmnopqrstu!", false},
        {"$6$rounds=999999999$abcdefghi", false},
        {"$5$rounds=1000$abcdefghijklmn", false},
        {"$y$j9T$abcdefghijklmnopqrstuv", false},
        {"abcdefghijklmnopqrstuvwxyz012", false},  // traditional DES
        {std::string("$2a$10$abcdefghijklmnopqrstu\0", 29), false},
        {"$2a$10$abcdefghijklmnopqrstu", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScriptBcryptSetting(c.setting.c_str(), c.setting.size()), c.accepted) << c.setting;
}

TEST_F(LuaCypherTest, SlowSettingsAreRefusedWithALogLine)
{
    SetGlobal("challenge", std::string(32, 'c'));
    testing::internal::CaptureStdout();
    const std::string results = Run("return cypher.bcrypt_passwd('pw', '$6$rounds=999999999$abcdefghi'), "
                                    "#cypher.bcryptstuff('pw', challenge, '$2a$31$abcdefghijklmnopqrstuv')");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(results, ", 32");
    EXPECT_NE(printed.find("bcrypt refused the setting $6$rounds=999999999$abcdefghi: not bcrypt of cost 4 to 14"),
              std::string::npos)
        << printed;
}

}  // namespace
