/*
 * Backs the `cypher` Lua table: each of its five C functions reads its arguments with luaL_check*,
 * calls the exported helpers below and pushes one string, or nil from Decode. Encode and Decode
 * build or parse the length-headed block format under an 8-byte key prepared by KeyContext. Every
 * call to crypt_rn happens in BcryptHash, after IsScriptBcryptSetting has accepted the setting;
 * BcryptProof and BcryptPasswordDigest then run sha256 over the 31 hash characters it keeps.
 * MakeBcryptSalt feeds getrandom bytes to crypt_gensalt_rn. Cipher contexts, bcrypt hashes and the
 * crypt work area are wiped with explicit_bzero after use.
 */
#include "quorvath2/commonlua/luacypher.h"

#include <crypt.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/utils/cypher.h"
#include "nq/utils/sha2.h"
#include "quorvath2/wgafnet/login.h"

namespace {

// "$2a$" (4) + two cost digits (2) + "$" (1) + 22 salt characters = 29.
constexpr size_t kSettingLength = 29;
constexpr size_t kHashLength = 31;
// 29 + 31 = 60, the exact length BcryptHash demands of crypt's answer.
constexpr size_t kCryptLength = kSettingLength + kHashLength;
// Only this many challenge bytes enter the proof; a longer challenge has its extra bytes ignored.
constexpr size_t kChallengeLength = 32;
// A bcrypt cost is a base-2 exponent, so cost 11 means 2^11 key-expansion rounds.
constexpr int kSaltCost = 11;
constexpr size_t kSaltRandomBytes = 32;

// Adds 7 and clears the low three bits: 0 -> 0, 1 -> 8, 8 -> 8, 9 -> 16.
size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }

uint32_t ReadLE32(const unsigned char* p)
{
    // First byte least significant: bytes 05 01 00 00 read as 261.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void KeyContext(CypherContext* ctx, const void* key, size_t keyLength)
{
    // A key shorter than 8 bytes is zero-padded ("ab" keys as a, b, 0, ...), and keys that share
    // their first 8 bytes encipher alike.
    unsigned char padded[8] = {};
    std::memcpy(padded, key, keyLength < 8 ? keyLength : 8);
    // Callers pass a context straight off the stack, so the flag is set before CypherSetKey sees
    // it.
    ctx->keyed = 0;
    CypherSetKey(ctx, padded);
}

// The 31 hash characters of crypt(password, setting) and a zero byte. The
// setting is checked first: crypt is never handed anything but a bcrypt
// setting of bounded cost. Only bcrypt answers count: 60 characters starting
// with the setting.
bool BcryptHash(const char* password, const char* setting, size_t settingLength, uint8_t hash[32])
{
    if (!IsScriptBcryptSetting(setting, settingLength)) {
        // A wrong-length setting is refused silently; a 29-byte one refused for its prefix or cost
        // is logged, printing at most 29 characters.
        if (settingLength == kSettingLength)
            LogOrPrintf("bcrypt refused the setting %.29s: not bcrypt of cost 4 to %d\n", setting,
                        kMaxScriptBcryptCost);
        return false;
    }
    crypt_data* data = static_cast<crypt_data*>(NQMalloc(sizeof(crypt_data)));
    // crypt_rn wants its work area zeroed before first use.
    std::memset(data, 0, sizeof(crypt_data));
    const char* h = crypt_rn(password, setting, data, int(sizeof(crypt_data)));
    // crypt_rn gives null on failure; an answer of another length, or one not starting with the
    // same 29 characters, is refused as well.
    const bool ok = h && std::strlen(h) == kCryptLength && std::strncmp(h, setting, kSettingLength) == 0;
    if (ok) {
        // Characters 29 to 59 of the answer, then a terminator at hash[31], so all 32 bytes are
        // defined.
        std::memcpy(hash, h + kSettingLength, kHashLength);
        hash[kHashLength] = 0;
    } else {
        LogOrPrintf("bcrypt refused the setting %.29s\n", setting);
    }
    explicit_bzero(data, sizeof(crypt_data));
    NQFree(data);
    return ok;
}

// ---- Lua functions

int Lua_Encode(lua_State* L)
{
    size_t length, keyLength;
    const char* data = luaL_checklstring(L, 1, &length);
    const char* key = luaL_checklstring(L, 2, &keyLength);
    // The length later goes to the cipher as an int and gains up to 7 padding bytes plus a 4-byte
    // header, so it is kept well below INT_MAX.
    luaL_argcheck(L, length <= size_t(INT_MAX) - 16, 1, "string too long");
    const std::string out = CypherEncodeString(data, length, key, keyLength);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Lua_Decode(lua_State* L)
{
    size_t length, keyLength;
    const char* data = luaL_checklstring(L, 1, &length);
    const char* key = luaL_checklstring(L, 2, &keyLength);
    luaL_argcheck(L, length <= size_t(INT_MAX) - 16, 1, "string too long");
    std::string out;
    // Failure here means only a header claiming too many bytes; a wrong key still succeeds.
    if (!CypherDecodeString(data, length, key, keyLength, &out)) {
        LogOrPrintf("cypher.Decode: the length header exceeds the %u bytes of data\n", unsigned(length));
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Lua_bcryptstuff(lua_State* L)
{
    size_t passwordLength, challengeLength, settingLength;
    const char* password = luaL_checklstring(L, 1, &passwordLength);
    const char* challenge = luaL_checklstring(L, 2, &challengeLength);
    const char* setting = luaL_checklstring(L, 3, &settingLength);
    uint8_t proof[32];
    // Its result is ignored: on refusal the proof was zeroed first, so the script gets 32 zero
    // bytes.
    BcryptProof(password, challenge, challengeLength, setting, settingLength, proof);
    lua_pushlstring(L, reinterpret_cast<const char*>(proof), sizeof proof);
    return 1;
}

int Lua_make_bcrypt_salt(lua_State* L)
{
    const std::string salt = MakeBcryptSalt();
    lua_pushlstring(L, salt.data(), salt.size());
    return 1;
}

int Lua_bcrypt_passwd(lua_State* L)
{
    size_t passwordLength, settingLength;
    const char* password = luaL_checklstring(L, 1, &passwordLength);
    const char* setting = luaL_checklstring(L, 2, &settingLength);
    uint8_t digest[32];
    // Failure yields an empty string rather than the zeroed digest, so a script can tell the two
    // apart.
    if (BcryptPasswordDigest(password, setting, settingLength, digest))
        lua_pushlstring(L, reinterpret_cast<const char*>(digest), sizeof digest);
    else
        lua_pushliteral(L, "");
    return 1;
}

// Ends with a null pair, which luaL_register uses to find the end.
const luaL_Reg kCypherFunctions[] = {
    {"Encode", Lua_Encode},
    {"Decode", Lua_Decode},
    {"bcryptstuff", Lua_bcryptstuff},
    {"make_bcrypt_salt", Lua_make_bcrypt_salt},
    {"bcrypt_passwd", Lua_bcrypt_passwd},
    {nullptr, nullptr},
};

}  // namespace

bool IsScriptBcryptSetting(const char* setting, size_t length)
{
    // The length also refuses a setting with a zero byte inside.
    return length == kSettingLength && IsValidBcryptSetting(setting, kMaxScriptBcryptCost, "aby");
}

std::string CypherEncodeString(const void* data, size_t length, const void* key, size_t keyLength)
{
    // Header plus padded payload: 5 plain bytes give 4 + 8 = 12 bytes, the last 3 zero.
    std::string out(4 + RoundUp8(length), '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(length) >> (8 * i));
    // Skipping the copy for length 0 means data may be null then.
    if (length)
        std::memcpy(p + 4, data, length);
    CypherContext ctx;
    KeyContext(&ctx, key, keyLength);
    CypherEncode(&ctx, p + 4, int(length));
    // Erases the key schedule derived from the script's key.
    explicit_bzero(&ctx, sizeof ctx);
    return out;
}

bool CypherDecodeString(const void* data, size_t length, const void* key, size_t keyLength, std::string* out)
{
    // An empty input is not a header error: it decodes to an empty string.
    if (length == 0) {
        out->clear();
        return true;
    }
    // Header and data in a zero-filled copy; a header shorter than 4 bytes
    // reads as zero-padded.
    std::vector<unsigned char> buffer(4 + RoundUp8(length), 0);
    // The buffer is at least length + 4 bytes, so the copy fits and the cipher never reads past
    // the buffer: 13 input bytes give 4 + 16 = 20.
    std::memcpy(buffer.data(), data, length);
    const size_t plain = ReadLE32(buffer.data());
    // Input of 20 bytes allows up to 16 plain bytes, so a header of 17 is refused; inputs shorter
    // than 4 bytes accept only a header of 0.
    if (plain > (length < 4 ? 0 : length - 4))
        return false;
    CypherContext ctx;
    KeyContext(&ctx, key, keyLength);
    CypherDecode(&ctx, buffer.data() + 4, int(plain));
    explicit_bzero(&ctx, sizeof ctx);
    // Only the plain bytes leave the buffer; padding is dropped.
    out->assign(reinterpret_cast<const char*>(buffer.data() + 4), plain);
    return true;
}

bool BcryptProof(const char* password, const void* challenge, size_t challengeLength, const char* setting,
                 size_t settingLength, uint8_t proof[32])
{
    // Zeroing up front means every false return leaves proof all zero.
    std::memset(proof, 0, 32);
    if (settingLength != kSettingLength)
        return false;
    if (challengeLength < kChallengeLength) {
        LogOrPrintf("cypher.bcryptstuff: a challenge of %u bytes is shorter than 32\n", unsigned(challengeLength));
        return false;
    }
    uint8_t hash[32];
    if (!BcryptHash(password, setting, settingLength, hash))
        return false;
    uint8_t joined[64], mask[32];
    // sha256 over the 31 characters, not the terminator.
    sha256(hash, kHashLength, joined);
    std::memcpy(joined + 32, challenge, kChallengeLength);
    sha256(joined, sizeof joined, mask);
    // hash[31] is 0, so the last proof byte is just mask[31].
    for (int i = 0; i < 32; ++i)
        proof[i] = hash[i] ^ mask[i];
    explicit_bzero(hash, sizeof hash);
    explicit_bzero(joined, sizeof joined);
    return true;
}

bool BcryptPasswordDigest(const char* password, const char* setting, size_t settingLength, uint8_t digest[32])
{
    std::memset(digest, 0, 32);
    uint8_t hash[32];
    if (!BcryptHash(password, setting, settingLength, hash))
        return false;
    sha256(hash, kHashLength, digest);
    explicit_bzero(hash, sizeof hash);
    return true;
}

std::string MakeBcryptSalt()
{
    unsigned char random[kSaltRandomBytes];
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so it is called until all 32 have arrived.
    while (got < sizeof random) {
        const ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error, or 0 bytes, gives the empty string instead of a weak salt.
        if (n <= 0) {
            LogOrPrintf("make_bcrypt_salt: no random bytes from the system\n");
            return std::string();
        }
        got += size_t(n);
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE] = {};
    const char* made = crypt_gensalt_rn("$2a$", kSaltCost, reinterpret_cast<const char*>(random), int(sizeof random),
                                        setting, int(sizeof setting));
    explicit_bzero(random, sizeof random);
    if (!made)
        return std::string();
    // strnlen stops at 31 characters; a bcrypt setting is 29.
    return std::string(made, strnlen(made, 31));
}

void RegisterCypherModule(lua_State* L)
{
    // luaL_register leaves the table on the stack, hence the pop.
    luaL_register(L, "cypher", kCypherFunctions);
    lua_pop(L, 1);
}
