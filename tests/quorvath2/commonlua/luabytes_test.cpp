// The byte-string modules base64 and zlib through Lua, checked against the
// published vectors, an independent bit-accumulator decoder and the system
// zlib called directly.
#include <zlib.h>

#include <random>

#include "luatest.h"
#include "quorvath2/commonlua/luabase64.h"
#include "quorvath2/commonlua/luazlib.h"

namespace {

// Each test gets the host state from LuaHostTest with the base64 and zlib modules added as
// globals.
class LuaBytesTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        RegisterBase64Module(L);
        RegisterZlibModule(L);
        ASSERT_EQ(lua_gettop(L), 0);
    }

    // Calls module.function(arguments...) and returns every result.
    std::vector<std::string> Call(const char* module, const char* function, std::initializer_list<std::string> args,
                                  bool withNumber = false, lua_Integer number = 0)
    {
        // The saved top lets results be read above it and the stack be restored afterwards.
        int top = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, module);
        lua_getfield(L, -1, function);
        for (const std::string& a : args)
            lua_pushlstring(L, a.data(), a.size());
        int n = int(args.size());
        if (withNumber) {
            lua_pushinteger(L, number);
            ++n;
        }
        // On failure the error message is left on top and is printed with the expectation.
        EXPECT_EQ(lua_pcall(L, n, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
        std::vector<std::string> out;
        // The module table sits at top + 1, so results start at top + 2.
        for (int i = top + 2; i <= lua_gettop(L); ++i) {
            size_t len = 0;
            // A nil result is recorded as the three-letter text "nil", which the expectations use
            // to mean "no value".
            const char* s = lua_isnil(L, i) ? "nil" : lua_tolstring(L, i, &len);
            out.emplace_back(s, lua_isnil(L, i) ? 3 : len);
        }
        // Pops the module table and every result.
        lua_settop(L, top);
        return out;
    }

    std::string One(const char* module, const char* function, std::initializer_list<std::string> args)
    {
        std::vector<std::string> r = Call(module, function, args);
        EXPECT_EQ(r.size(), 1u);
        // Returns an empty string when the call gave no result.
        return r.empty() ? "" : r[0];
    }
};

std::string RandomBytes(size_t n, unsigned seed)
{
    // Seeding makes the bytes the same on every run; each byte is the low 8 bits of one generated
    // number.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

// A second Base64 decoder, written the other way round: a bit accumulator
// that stops at the padding.
std::string ReferenceDecode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        size_t v = alphabet.find(c);
        if (v == std::string::npos)
            return "<bad>";
        // The unsigned shift throws away high bits as they overflow; only the lowest count + 8
        // bits are ever read, so this does no harm.
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // For "Zg==": Z is 25 and g is 32, so bits becomes 25 × 64 + 32 = 1632 with 12 bits
            // counted, and 1632 >> 4 = 102, the byte 'f'.
            out += char(uint8_t(bits >> count));
        }
    }
    return out;
}

TEST_F(LuaBytesTest, Base64PublishedVectorsBothWays)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(One("base64", "Encode", {c.plain}), c.encoded);
        EXPECT_EQ(One("base64", "Decode", {c.encoded}), c.plain);
    }
}

TEST_F(LuaBytesTest, Base64OfEveryLengthDecodesWithASecondDecoderAndRoundTrips)
{
    // Lengths 0 to 69 cover every remainder modulo 3, and so every padding case.
    for (size_t n = 0; n < 70; ++n) {
        const std::string data = RandomBytes(n, unsigned(n) + 1);
        const std::string encoded = One("base64", "Encode", {data});
        ASSERT_EQ(encoded.size() % 4, 0u);
        // Padded length: n = 4 gives (4 + 2) / 3 × 4 = 8 characters.
        ASSERT_EQ(encoded.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
        EXPECT_EQ(ReferenceDecode(encoded), data) << n;
        EXPECT_EQ(One("base64", "Decode", {encoded}), data) << n;
    }
}

TEST_F(LuaBytesTest, Base64DecodeRules)
{
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zg", ""},                                  // two characters: no whole group
        {"Zm9vY", "foo"},                            // an incomplete last group is dropped
        {"ab c", One("base64", "Decode", {"ab+c"})}, // a blank decodes as "+"
        {"Z==A", "d"},                               // third "=": one byte (Z = 25 -> 0x64)
        {"Zm8=Zg==", "fof"},                         // padding inside: each group on its own
        {std::string("\x01\x01\x01\x01"), std::string(3, '\xff')},  // unknown characters are 255
    };
    for (const auto& c : cases)
        EXPECT_EQ(One("base64", "Decode", {c.text}), c.bytes) << c.text;
    // The C function called directly follows the same blank rule as the Lua binding.
    EXPECT_EQ(Base64Decode("ab c", 4), Base64Decode("ab+c", 4));
}

TEST_F(LuaBytesTest, ArgumentsMustBeStrings)
{
    EXPECT_NE(Run("return base64.Encode({})").find("bad argument #1"), std::string::npos);
    EXPECT_NE(Run("return zlib.compress(nil)").find("bad argument #1"), std::string::npos);
    EXPECT_NE(Run("return zlib.uncompress('x', 'y')").find("bad argument #2"), std::string::npos);
    // Lua turns the number 12 into the text "12" before encoding it.
    EXPECT_EQ(Run("return base64.Encode(12)"), "MTI=");  // a number is a string to Lua
}

TEST_F(LuaBytesTest, CompressOutputIsZlibFormatForTheSystemZlib)
{
    // Long runs, random bytes and trailing zeros exercise both repeated and incompressible data.
    const std::string data = std::string(3000, 'a') + RandomBytes(2000, 7) + std::string(10, '\0');
    std::vector<std::string> r = Call("zlib", "compress", {data});
    ASSERT_EQ(r.size(), 2u);
    // The second result is the compressed length, written as a string.
    EXPECT_EQ(std::to_string(r[0].size()), r[1]);
    ASSERT_GE(r[0].size(), 2u);
    EXPECT_EQ(uint8_t(r[0][0]), 0x78);  // zlib header
    EXPECT_EQ(uint8_t(r[0][1]), 0xDA);  // level 9
    // The buffer has the original length, so the system uncompress needs exactly that much room.
    std::string back(data.size(), '\0');
    uLongf size = uLongf(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size, reinterpret_cast<const Bytef*>(r[0].data()),
                         uLong(r[0].size())),
              Z_OK);
    EXPECT_EQ(back, data);
}

TEST_F(LuaBytesTest, UncompressTakesTheSystemZlibsOutputAndTheExactSize)
{
    auto pack = [](const std::string& data) {
        // compressBound gives the worst-case size, and the resize below trims it to what was
        // written.
        std::string packed(compressBound(uLong(data.size())), '\0');
        uLongf packedSize = uLongf(packed.size());
        EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                           reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())),
                  Z_OK);
        packed.resize(packedSize);
        return packed;
    };
    const std::string data = "hello hello hello hello" + RandomBytes(100, 3);
    const std::string packed = pack(data);
    const int n = int(data.size());
    const struct {
        std::string input;
        int size;
        std::vector<std::string> results;
    } cases[] = {
        {packed, n, {data, std::to_string(n)}},
        {packed, n + 50, {data, std::to_string(n)}},  // room to spare: the real length
        {packed, n - 1, {"nil", "0"}},                // one byte too small
        {packed.substr(0, packed.size() / 2), n, {"nil", "0"}},  // cut short
        {"not zlib data", n, {"nil", "0"}},
        {packed, -5, {"nil", "0"}},
        {packed, 0, {"nil", "0"}},
        // A zero size holds nothing: one byte does not fit, no bytes do.
        {pack("a"), 0, {"nil", "0"}},
        {pack("a"), 1, {"a", "1"}},
        {pack(""), 0, {"", "0"}},
    };
    // The size is passed as the trailing number argument; every failure gives nil and 0.
    for (const auto& c : cases)
        EXPECT_EQ(Call("zlib", "uncompress", {c.input}, true, c.size), c.results) << c.size;
}

TEST_F(LuaBytesTest, ChecksumsGiveTheStandardCheckValuesAndResume)
{
    const LuaCase cases[] = {
        {"return string.format('%08X', zlib.crc32('123456789'))", "CBF43926"},
        {"return string.format('%08X', zlib.adler32('Wikipedia'))", "11E60398"},
        {"return zlib.crc32(nil), zlib.adler32(nil), zlib.adler32({})", "0, 1, 1"},
        {"return zlib.crc32(''), zlib.adler32('')", "0, 1"},
        {"return zlib.crc32('6789', zlib.crc32('12345')) == zlib.crc32('123456789')", "true"},
        {"return zlib.adler32('pedia', zlib.adler32('Wiki')) == zlib.adler32('Wikipedia')", "true"},
        {"return zlib.crc32('a\\0b') ~= zlib.crc32('a')", "true"},  // embedded zeros count
        {"return zlib.crc32('x', 0/0) == zlib.crc32('x')", "true"},  // NaN start counts as 0
        {"return zlib.crc32('abc', '7') == zlib.crc32('abc')", "true"},  // a text is no start
    };
    // The case count comes from the array's size.
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
