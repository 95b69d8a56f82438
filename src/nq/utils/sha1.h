// SHA-1 message digest (FIPS 180-1), incremental.
//
//   Sha1Context ctx;
//   sha1_init(&ctx);
//   sha1_update(&ctx, data, len);   // any number of times
//   sha1_final(digest, &ctx);       // digest first; clears the context
#pragma once

#include <cstdint>

struct Sha1Context {
    uint32_t state[5];
    uint32_t count[2];          // message length in bits, low word first
    unsigned char buffer[64];   // bytes of the block being gathered
};

void sha1_init(Sha1Context* ctx);
void sha1_update(Sha1Context* ctx, const void* data, uint32_t len);
void sha1_final(unsigned char digest[20], Sha1Context* ctx);
