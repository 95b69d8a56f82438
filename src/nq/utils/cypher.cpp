// The engine's 64-bit block cipher.
//
//   block (8 bytes):  | L: bytes 0-3, little-endian | R: bytes 4-7, little-endian |
//
//   F(x) = ((S0[x & 0xFF] + S1[(x >> 8) & 0xFF]) ^ S2[(x >> 16) & 0xFF]) + S3[x >> 24]
//
//   encipher: 16 times { L ^= P[i]; R ^= F(L); swap(L, R) }, i = 0..15;
//             swap back; R ^= P[16]; L ^= P[17]
//   decipher: the same with P in reverse (P[17] .. P[2], then P[1], P[0])
//
// Key set-up: P and S from the starting table, P[even] ^= k0 and P[odd] ^= k1
// (the two little-endian key words), then a zero block is enciphered 521
// times, each result replacing the next two words of P, S0, S1, S2, S3.
// There is no chaining: every block is enciphered on its own.
#include "nq/utils/cypher.h"

#include <climits>
#include <cstring>

namespace {

uint32_t ReadLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t Round(const CypherContext* ctx, uint32_t x) {
    return ((ctx->S[0][x & 0xFF] + ctx->S[1][(x >> 8) & 0xFF]) ^ ctx->S[2][(x >> 16) & 0xFF]) +
           ctx->S[3][x >> 24];
}

void Encipher(const CypherContext* ctx, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= ctx->P[i];
        r ^= Round(ctx, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;
    l = r;
    r = t;
    r ^= ctx->P[16];
    l ^= ctx->P[17];
    left = l;
    right = r;
}

void Decipher(const CypherContext* ctx, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; --i) {
        l ^= ctx->P[i];
        r ^= Round(ctx, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;
    l = r;
    r = t;
    r ^= ctx->P[1];
    l ^= ctx->P[0];
    left = l;
    right = r;
}

// len rounded up to a multiple of 8, or 0 when that is not positive or does
// not fit an int.
int RoundedLength(int len) {
    long long rounded = (static_cast<long long>(len) + 7) & ~7LL;
    if (rounded <= 0 || rounded > INT_MAX) return 0;
    return static_cast<int>(rounded);
}

template <void (*Transform)(const CypherContext*, uint32_t&, uint32_t&)>
void TransformBuffer(const CypherContext* ctx, unsigned char* p, int bytes) {
    for (int at = 0; at < bytes; at += 8) {
        uint32_t l = ReadLE32(p + at);
        uint32_t r = ReadLE32(p + at + 4);
        Transform(ctx, l, r);
        WriteLE32(p + at, l);
        WriteLE32(p + at + 4, r);
    }
}

}  // namespace

int CypherSetKey(CypherContext* ctx, const void* key) {
    if (!key) return 0;
    const unsigned char* k = static_cast<const unsigned char*>(key);
    ctx->keyed = 1;
    std::memcpy(ctx->P, CypherStartTable, sizeof ctx->P);
    std::memcpy(ctx->S, CypherStartTable + 18, sizeof ctx->S);
    const uint32_t k0 = ReadLE32(k), k1 = ReadLE32(k + 4);
    for (int i = 0; i < 18; ++i) ctx->P[i] ^= (i & 1) ? k1 : k0;

    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        Encipher(ctx, l, r);
        ctx->P[i] = l;
        ctx->P[i + 1] = r;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            Encipher(ctx, l, r);
            ctx->S[box][i] = l;
            ctx->S[box][i + 1] = r;
        }
    }
    return 1;
}

void CypherEncryptBlock(CypherContext* ctx, uint32_t block[2], int decipher) {
    if (decipher)
        Decipher(ctx, block[0], block[1]);
    else
        Encipher(ctx, block[0], block[1]);
}

int CypherEncode(CypherContext* ctx, void* buf, int len) {
    if (!ctx->keyed) return len;
    const int bytes = RoundedLength(len);
    if (bytes > 0) TransformBuffer<Encipher>(ctx, static_cast<unsigned char*>(buf), bytes);
    return bytes;
}

void CypherDecode(CypherContext* ctx, void* buf, int len) {
    if (!ctx->keyed) return;
    const int bytes = RoundedLength(len);
    if (bytes > 0) TransformBuffer<Decipher>(ctx, static_cast<unsigned char*>(buf), bytes);
}
