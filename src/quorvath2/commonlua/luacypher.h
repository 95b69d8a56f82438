// The `cypher` Lua module: strings enciphered with the engine's block cipher
// under a key the script gives, and the bcrypt-based password proofs of the
// login.
//
// Enciphered string:
//
//   offset  size                  content
//   0       4                     plain length L, unsigned little-endian
//   4       L rounded up to 8     the plain bytes, zero-padded, enciphered
//                                 block by block (no chaining)
//
// The key is the first 8 bytes of the key string, zero-padded. A wrong key
// deciphers to garbage of length L; nothing detects it. A header that
// claims more bytes than follow it is refused (nil and a log line).
//
// bcrypt settings are 29 characters: "$2a$", "$2b$" or "$2y$", a two-digit
// cost, "$" and 22 salt characters; the hash is the 31 characters that
// follow the setting in crypt's 60-character answer. Scripts run on the game
// thread, so only bcrypt of cost 4 to kMaxScriptBcryptCost (about a second)
// reaches crypt; any other setting, which crypt might take as a slow hash of
// another family, is refused before hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

// The enciphered string of data under the key's first 8 bytes.
std::string CypherEncodeString(const void* data, size_t length, const void* key, size_t keyLength);
// The plain bytes; false (out untouched) when the header claims more bytes
// than follow it. An empty input gives an empty output.
bool CypherDecodeString(const void* data, size_t length, const void* key, size_t keyLength, std::string* out);

constexpr int kMaxScriptBcryptCost = 14;

// True for a setting the module hashes (see above); length is the string's
// length in bytes, so an embedded zero byte is refused too.
bool IsScriptBcryptSetting(const char* setting, size_t length);

// The login proof: H xor sha256(sha256(H[0..30]) || challenge[0..31]) with
// H the 31 hash characters of crypt(password, setting) and a zero byte.
// False (proof zeroed) when the setting is refused (IsScriptBcryptSetting),
// crypt refuses it, or the challenge is shorter than 32 bytes.
bool BcryptProof(const char* password, const void* challenge, size_t challengeLength, const char* setting,
                 size_t settingLength, uint8_t proof[32]);
// sha256 of the 31 hash characters; false (digest zeroed) as above.
bool BcryptPasswordDigest(const char* password, const char* setting, size_t settingLength, uint8_t digest[32]);
// A new "$2a$11$" setting from 32 bytes of the operating system's random
// source; empty when no setting could be made.
std::string MakeBcryptSalt();

// Sets the global table `cypher` {Encode, Decode, bcryptstuff,
// make_bcrypt_salt, bcrypt_passwd}; leaves the stack as found.
void RegisterCypherModule(lua_State* L);
