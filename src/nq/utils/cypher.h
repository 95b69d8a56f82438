// The engine's 64-bit block cipher: a 16-round Feistel network with an
// 18-word P array and four 256-word S tables, keyed from 8 bytes.
//
// It is used to scramble resource-library entries and to form the first
// part of the login proof, so every party (client, server, packer) must use
// the same starting table, byte order and round function.
#pragma once

#include <cstdint>

// Key state. A plain value: keep it on the stack, set keyed to 0 and key it.
// An unkeyed context leaves data unchanged.
struct CypherContext {
    int keyed;
    uint32_t P[18];
    uint32_t S[4][256];
};

// Words in the starting table: P[0..17], then S0, S1, S2, S3.
constexpr int kCypherStartTableWords = 18 + 4 * 256;

// The starting table copied into P and S at every key set-up (4168 bytes).
extern const uint32_t CypherStartTable[kCypherStartTableWords];

// key points at 8 bytes (callers pad shorter keys with zero bytes).
// Returns 1, or 0 for a null key, which leaves the context unchanged.
int CypherSetKey(CypherContext* ctx, const void* key);

// Enciphers (decipher == 0) or deciphers one block {L, R} in place.
// Ignores the keyed flag.
void CypherEncryptBlock(CypherContext* ctx, uint32_t block[2], int decipher);

// Enciphers len bytes rounded up to a multiple of 8 in place, each 8-byte
// block on its own; buf must hold the rounded length, and the padding bytes
// take part (callers zero them). Returns the rounded length, 0 when it is
// not positive (or not representable), or len unchanged when unkeyed.
int CypherEncode(CypherContext* ctx, void* buf, int len);

// Deciphers len bytes rounded up to a multiple of 8 in place; nothing when
// unkeyed or when the rounded length is not positive.
void CypherDecode(CypherContext* ctx, void* buf, int len);
