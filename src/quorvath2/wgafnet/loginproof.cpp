// Login messages and the login proof.
//
//   client                                   server
//   version  (request 20): 133 ver 12 oem    ->
//            login name, "-s" text
//                                            <- LoginData: accepted bit,
//                                               8 challenge bytes
//                                               [24 more, bcrypt setting]
//   login    (request 20): login name,       ->
//            proof1 (8 bytes), proof2 (32)
//                                            <- LoginData: success bit,
//                                               message [a, b [extra]]
//
// proof1 = E(K2, challenge[0..7]), K2 = E(K1, 0^8), K1 = password[0..7]
//          (E: the block cipher; the password zero-padded)
// proof2 = H xor sha256(sha256(H[0..30]) || challenge[0..31])
//          H = bcrypt(password, setting)[29..59] and its NUL (32 bytes);
//          zero when the server sent no setting
#include "quorvath2/wgafnet/login.h"

#include <crypt.h>

#include <cstdio>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/utils/cypher.h"
#include "nq/utils/sha2.h"

// Shorthand for EncodeContext in the calls below.
typedef EncodeContext C;

namespace {

// Writes n bytes one at a time in context NONE and writes no count, so the reader must use the
// same n.
void PutBytes(EncodeBuffer& out, const uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i)
        out.PutUInt8(bytes[i], C::NONE);
}

// Mirror of PutBytes: reads exactly n single bytes into bytes, which must have room for n.
void GetBytes(EncodeBuffer& in, uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i)
        bytes[i] = in.GetUInt8(C::NONE);
}

}  // namespace

// A null pointer or a zero length does nothing; explicit_bzero is used because the optimiser may
// remove a plain memset of a buffer that is about to go out of scope.
void WipeSecret(void* p, size_t n)
{
    if (p && n)
        explicit_bzero(p, n);
}

bool PasswordsEqual(const char* stored, const char* text)
{
    // A null on either side compares unequal, even null against null.
    if (!stored || !text)
        return false;
    unsigned diff = 0;
    bool storedEnded = false, textEnded = false;
    // Always runs kPasswordMax rounds. Once a text's NUL is met, its later characters count as 0,
    // so nothing past the terminator is read. For example, "abc" against "abcd" differs at i = 3
    // (0 xor 'd'), while two texts that match in their first 64 characters compare equal whatever
    // follows.
    for (int i = 0; i < kPasswordMax; ++i) {
        const unsigned char a = storedEnded ? 0 : static_cast<unsigned char>(stored[i]);
        const unsigned char b = textEnded ? 0 : static_cast<unsigned char>(text[i]);
        diff |= unsigned(a ^ b);
        storedEnded = storedEnded || a == 0;
        textEnded = textEnded || b == 0;
    }
    return diff == 0;
}

// ---- messages -------------------------------------------------------------

void WriteVersionMessage(EncodeBuffer& out, uint8_t versionByte, int oem, const char* loginName,
                         const char* switchText)
{
    out.PutUInt8(kVersionMagic1, C::NONE);
    out.PutUInt8(versionByte, C::NONE);
    out.PutUInt8(kVersionMagic2, C::NONE);
    // Only the low byte of oem goes out: 300 is sent as 44, and ReadVersionMessage gives back 44.
    out.PutUInt8(uint32_t(oem) & 0xFF, C::NONE);
    // A null name or switch text is written as an empty string, so the reader always finds both
    // fields.
    out.PutString(loginName ? loginName : "", C::ASCII);
    out.PutString(switchText ? switchText : "", C::ASCII);
}

void ReadVersionMessage(EncodeBuffer& in, VersionMessage* out)
{
    out->magic1 = in.GetUInt8(C::NONE);
    out->versionByte = in.GetUInt8(C::NONE);
    out->magic2 = in.GetUInt8(C::NONE);
    out->oem = in.GetUInt8(C::NONE);
    in.GetString(out->loginName, sizeof out->loginName, C::ASCII);
    in.GetString(out->switchText, sizeof out->switchText, C::ASCII);
}

void WriteChallenge(EncodeBuffer& out, bool accepted, const uint8_t challenge[kChallengeBytes], const char* setting)
{
    // A refusal is the bit alone, and ReadChallenge stops after it too.
    out.PutBool(accepted);
    if (!accepted)
        return;
    // The short form is only the first 8 bytes. With a setting, the other 24 bytes and the setting
    // follow, and ReadChallenge tells the two forms apart only by whether the buffer ends after
    // the 8 bytes.
    PutBytes(out, challenge, kShortChallengeBytes);
    if (setting) {
        PutBytes(out, challenge + kShortChallengeBytes, kChallengeBytes - kShortChallengeBytes);
        out.PutString(setting, C::ASCII);
    }
}

void ReadChallenge(EncodeBuffer& in, Challenge* out)
{
    // Zeroing first makes the bytes beyond a short challenge read as zero and its setting as "".
    memset(out, 0, sizeof *out);
    out->accepted = in.GetBool() != 0;
    if (!out->accepted)
        return;
    GetBytes(in, out->challenge, kShortChallengeBytes);
    out->bytes = kShortChallengeBytes;
    // Nothing after 8 bytes means a server without a bcrypt setting, so bytes stays 8.
    if (in.IsEOF())
        return;
    GetBytes(in, out->challenge + kShortChallengeBytes, kChallengeBytes - kShortChallengeBytes);
    out->bytes = kChallengeBytes;
    in.GetString(out->setting, kSettingSize, C::ASCII);
}

void WriteLoginMessage(EncodeBuffer& out, const char* loginName, const uint8_t proof1[8], const uint8_t proof2[32])
{
    out.PutString(loginName ? loginName : "", C::ASCII);
    // proof1 and proof2 must point at 8 and 32 bytes, and ReadLoginMessage reads the same counts
    // back.
    PutBytes(out, proof1, 8);
    PutBytes(out, proof2, 32);
}

void ReadLoginMessage(EncodeBuffer& in, LoginMessage* out)
{
    in.GetString(out->loginName, sizeof out->loginName, C::ASCII);
    GetBytes(in, out->proof1, 8);
    GetBytes(in, out->proof2, 32);
}

void WriteLoginResult(EncodeBuffer& out, bool success, const char* message, bool withNumbers, int32_t a, int32_t b,
                      const char* extra)
{
    out.PutBool(success);
    out.PutString(message ? message : "", C::ASCII);
    // The numbers and the extra text are optional tail fields, and extra can only follow the
    // numbers. This is why ReadLoginResult checks for the end of the buffer twice.
    if (!withNumbers)
        return;
    out.PutInt32(a, C::NONE);
    out.PutInt32(b, C::NONE);
    if (extra)
        out.PutString(extra, C::ASCII);
}

void ReadLoginResult(EncodeBuffer& in, LoginResult* out)
{
    // The memset gives a, b and extra their absent values, 0 and "", when the tail is missing.
    memset(out, 0, sizeof *out);
    out->success = in.GetBool() != 0;
    in.GetString(out->message, kLoginTextSize, C::ASCII);
    if (!in.IsEOF()) {
        out->a = in.GetInt32(C::NONE);
        out->b = in.GetInt32(C::NONE);
        if (!in.IsEOF())
            in.GetString(out->extra, kLoginTextSize, C::ASCII);
    }
    in.EndRead();
}

// ---- proof ------------------------------------------------------------------

bool IsValidBcryptSetting(const char* s, int maxCost, const char* variants)
{
    static const char kAlphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // A setting is exactly 29 characters, e.g. "$2a$10$" followed by 22 alphabet characters.
    // Anything longer, such as a full 60-character hash, is refused.
    if (!s || strlen(s) != 29)
        return false;
    // The variant letter is looked up in variants, so with the default "ay" a "$2b$" setting is
    // refused.
    if (strncmp(s, "$2", 2) != 0 || !s[2] || !strchr(variants, s[2]) || s[3] != '$')
        return false;
    if (s[4] < '0' || s[4] > '9' || s[5] < '0' || s[5] > '9' || s[6] != '$')
        return false;
    // Two decimal digits: "10" gives cost 10, while "03" and any cost above maxCost are refused.
    const int cost = (s[4] - '0') * 10 + (s[5] - '0');
    if (cost < 4 || cost > maxCost)
        return false;
    // Each of the 22 salt characters must be in the bcrypt alphabet.
    for (int i = 7; i < 29; ++i)
        if (!strchr(kAlphabet, s[i]))
            return false;
    return true;
}

namespace {

// proof1: the challenge's first 8 bytes enciphered under a key derived
// from the password's first 8 bytes.
void MakeFirstProof(const char* password, const uint8_t challenge[kChallengeBytes], uint8_t proof1[8])
{
    // The password is copied into a zeroed 64-byte buffer, so a short password is zero-padded and
    // a longer one is cut to kPasswordMax bytes. The first cipher key is set from this buffer.
    uint8_t padded[kPasswordMax] = {};
    memcpy(padded, password, strnlen(password, kPasswordMax));
    CypherContext first{}, second{};
    // secondKey starts as 8 zero bytes and is enciphered in place under the password key, which
    // gives K2.
    uint8_t secondKey[8] = {};
    CypherSetKey(&first, padded);
    CypherEncode(&first, secondKey, 8);
    CypherSetKey(&second, secondKey);
    // The challenge is copied into proof1 and enciphered there, so the caller's challenge is left
    // unchanged.
    memcpy(proof1, challenge, 8);
    CypherEncode(&second, proof1, 8);
    // Every buffer and cipher context that held key material is wiped before return.
    WipeSecret(padded, sizeof padded);
    WipeSecret(secondKey, sizeof secondKey);
    WipeSecret(&first, sizeof first);
    WipeSecret(&second, sizeof second);
}

// H: the 31 hash characters of bcrypt(password, setting) and a NUL.
bool BcryptHashPart(const char* password, const char* setting, uint8_t hash[32])
{
    // The crypt_data area is on the heap and is zeroed before crypt_rn uses it. It is wiped and
    // freed whether or not the hash succeeds.
    crypt_data* data = static_cast<crypt_data*>(NQMalloc(sizeof(crypt_data)));
    memset(data, 0, sizeof(crypt_data));
    // The key is a NUL-terminated copy bounded to kPasswordMax characters, so bcrypt sees at most
    // 64 password characters.
    char key[kPasswordMax + 1] = {};
    memcpy(key, password, strnlen(password, kPasswordMax));
    const char* h = crypt_rn(key, setting, data, int(sizeof(crypt_data)));
    // A usable result is a 60-character string that starts with the same 29-character setting;
    // null or any other shape is a failure. On success H is the 31 characters after the setting,
    // with a NUL in hash[31].
    const bool ok = h && strlen(h) == 60 && strncmp(h, setting, 29) == 0;
    if (ok) {
        memcpy(hash, h + 29, 31);
        hash[31] = 0;
    }
    WipeSecret(key, sizeof key);
    WipeSecret(data, sizeof(crypt_data));
    NQFree(data);
    return ok;
}

}  // namespace

bool ComputeLoginProof(const char* password, const uint8_t challenge[kChallengeBytes], const char* setting,
                       uint8_t proof2[32], uint8_t proof1[8])
{
    // proof2 is zeroed first, so it stays zero on every path that does not reach the final xor.
    memset(proof2, 0, 32);
    if (!password)
        password = "";
    // proof1 is made before the setting is looked at, so a server without a setting still gets it.
    MakeFirstProof(password, challenge, proof1);
    // An empty or null setting is the short-challenge case: proof1 only, proof2 zero, and success.
    if (!setting || !setting[0])
        return true;
    if (!IsValidBcryptSetting(setting)) {
        LogPrintfLevel(GetGameLog(), 0, "Login proof failed: the server sent no valid bcrypt setting\n");
        // On failure proof1 is cleared as well, so both proofs come back zero.
        memset(proof1, 0, 8);
        return false;
    }
    uint8_t hash[32];
    if (!BcryptHashPart(password, setting, hash)) {
        LogPrintfLevel(GetGameLog(), 0, "Login proof failed: the password hash could not be made\n");
        memset(proof1, 0, 8);
        WipeSecret(hash, sizeof hash);
        return false;
    }
    // joined holds sha256 of the 31 hash characters followed by all 32 challenge bytes, 64 bytes
    // in all, and is hashed again into digest.
    uint8_t joined[64];
    sha256(hash, 31, joined);
    memcpy(joined + 32, challenge, kChallengeBytes);
    uint8_t digest[32];
    sha256(joined, sizeof joined, digest);
    // Because hash[31] is 0, the last proof2 byte equals digest[31].
    for (int i = 0; i < 32; ++i)
        proof2[i] = hash[i] ^ digest[i];
    WipeSecret(hash, sizeof hash);
    WipeSecret(joined, sizeof joined);
    WipeSecret(digest, sizeof digest);
    return true;
}
