// Login messages of the game-server link and the challenge-response proof.
// Both ends use these: the client builds the version and login messages and
// reads the challenge and the login result; the stand-in server the other
// way round. The exchange is drawn in login.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

class EncodeBuffer;

constexpr int kLoginNameMax = 32;     // characters kept of a login name
constexpr int kPasswordMax = 64;      // characters kept of a password
constexpr int kServerNameMax = 64;    // characters kept of a server name
constexpr int kChallengeBytes = 32;   // full challenge
constexpr int kShortChallengeBytes = 8;  // challenge of a server without a bcrypt setting
constexpr int kSettingSize = 30;      // bcrypt setting buffer: 29 characters and a NUL
constexpr int kLoginTextSize = 128;   // buffers of the server's login texts
constexpr int kVersionMagic1 = 133;   // first and third byte of the version message
constexpr int kVersionMagic2 = 12;

// ---- version message (client to server, server request 20) -------------
// Bytes 133, versionByte, 12, low byte of oem (context NONE), then the login
// name and the "-s" text (ASCII; null is sent as "").
void WriteVersionMessage(EncodeBuffer& out, uint8_t versionByte, int oem, const char* loginName,
                         const char* switchText);
struct VersionMessage {
    int magic1, versionByte, magic2, oem;
    char loginName[kLoginNameMax + 1];
    char switchText[256];
};
void ReadVersionMessage(EncodeBuffer& in, VersionMessage* out);

// ---- challenge (server to client, LoginData) ----------------------------
// accepted = 0: the protocol version is refused and nothing follows.
// Otherwise 8 challenge bytes, and, when setting is not null, 24 more and
// the bcrypt setting string.
void WriteChallenge(EncodeBuffer& out, bool accepted, const uint8_t challenge[kChallengeBytes], const char* setting);
struct Challenge {
    bool accepted;
    int bytes;  // 8 or 32
    uint8_t challenge[kChallengeBytes];  // zero beyond `bytes`
    char setting[kSettingSize];          // "" when the server sent none
};
void ReadChallenge(EncodeBuffer& in, Challenge* out);

// ---- login message (client to server, server request 20) ----------------
// Login name (ASCII), 8 bytes of the first proof, 32 of the second (NONE).
void WriteLoginMessage(EncodeBuffer& out, const char* loginName, const uint8_t proof1[8], const uint8_t proof2[32]);
struct LoginMessage {
    char loginName[kLoginNameMax + 1];
    uint8_t proof1[8];
    uint8_t proof2[32];
};
void ReadLoginMessage(EncodeBuffer& in, LoginMessage* out);

// ---- login result (server to client, LoginData) -------------------------
// Success bit, message (ASCII); then optionally the numbers a and b
// (i32, NONE) and optionally an extra text. a > 0 on a refusal defers the
// login (the client waits for the next result).
void WriteLoginResult(EncodeBuffer& out, bool success, const char* message, bool withNumbers, int32_t a, int32_t b,
                      const char* extra);
struct LoginResult {
    bool success;
    char message[kLoginTextSize];
    int32_t a, b;                  // 0 when absent
    char extra[kLoginTextSize];    // "" when absent
};
void ReadLoginResult(EncodeBuffer& in, LoginResult* out);

// ---- proof --------------------------------------------------------------
// "$2" and one of the letters in variants ("ay": "$2a$" or "$2y$"), "$", a
// two-digit cost 04..maxCost, "$" and 22 characters of the bcrypt
// alphabet: 29 characters in all.
bool IsValidBcryptSetting(const char* setting, int maxCost = 31, const char* variants = "ay");

// proof1 = E(K2, first 8 challenge bytes) with K2 = E(K1, 8 zero bytes) and
// K1 = the first 8 password bytes (zero-padded). With a setting, proof2 =
// H xor sha256(sha256(H[0..30]) || challenge) where H is the 31-character
// hash part of bcrypt(password, setting) and its NUL; without one (empty or
// null setting) proof2 is zero. Returns false, with both proofs zeroed and a
// log line, when the setting is not a valid bcrypt setting or the hash
// fails. Every temporary holding the password or the hash is wiped.
bool ComputeLoginProof(const char* password, const uint8_t challenge[kChallengeBytes], const char* setting,
                       uint8_t proof2[32], uint8_t proof1[8]);

// Overwrites n bytes in a way the compiler keeps.
void WipeSecret(void* p, size_t n);
// Equal over at most kPasswordMax characters, in time independent of where
// the texts differ.
bool PasswordsEqual(const char* stored, const char* text);
