// SHA-224, SHA-256, SHA-384 and SHA-512 message digests (FIPS 180-2),
// one-shot and incremental. Digests are written big-endian: 28, 32, 48 and
// 64 bytes. No global state: contexts may be used on any thread.
//
// Note the argument order: the final functions take the context first,
// unlike sha1_final.
#pragma once

#include <cstdint>

// SHA-224 and SHA-256: 64-byte blocks.
struct Sha256Context {
    uint64_t total_len;         // bytes of the whole blocks already transformed
    uint32_t len;               // bytes waiting in buffer (< 64)
    unsigned char buffer[128];  // room for the two blocks of the padding
    uint32_t hash[8];
};

// SHA-384 and SHA-512: 128-byte blocks.
struct Sha512Context {
    uint64_t total_len;
    uint32_t len;               // < 128
    unsigned char buffer[256];
    uint64_t hash[8];
};

void sha224(const unsigned char* message, uint32_t len, unsigned char* digest);
void sha256(const unsigned char* message, uint32_t len, unsigned char* digest);
void sha384(const unsigned char* message, uint32_t len, unsigned char* digest);
void sha512(const unsigned char* message, uint32_t len, unsigned char* digest);

void sha224_init(Sha256Context* ctx);
void sha224_update(Sha256Context* ctx, const unsigned char* message, uint32_t len);
void sha224_final(Sha256Context* ctx, unsigned char* digest);

void sha256_init(Sha256Context* ctx);
void sha256_update(Sha256Context* ctx, const unsigned char* message, uint32_t len);
void sha256_final(Sha256Context* ctx, unsigned char* digest);

void sha384_init(Sha512Context* ctx);
void sha384_update(Sha512Context* ctx, const unsigned char* message, uint32_t len);
void sha384_final(Sha512Context* ctx, unsigned char* digest);

void sha512_init(Sha512Context* ctx);
void sha512_update(Sha512Context* ctx, const unsigned char* message, uint32_t len);
void sha512_final(Sha512Context* ctx, unsigned char* digest);
