// SHA-1 (FIPS 180-1).
//
// Message layout as the transform sees it, 64-byte blocks:
//
//   | message bytes ... | 0x80 | 0x00 ... | bit length, 64-bit big-endian |
//                                          ^ ends on a block boundary
//
// The context keeps the bit count in two 32-bit words (low first), so
// messages up to 2^61 bytes are counted exactly. The transform's message
// schedule lives on the stack: contexts on different threads are independent.
// Whole blocks run on the CPU's SHA instructions where it has them
// (shacpu.h), else through the scalar transform below.
#include "nq/utils/sha1.h"

#include <cstring>

#include "nq/utils/shacpu.h"

namespace {

inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBE32(uint32_t v, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The round functions in the forms with the fewest operations; Majority's
// two terms never share a bit, so they may be added separately.
inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) + (d & (b ^ c)); }

// The message schedule is kept as a window of its last 16 words, each word
// computed in the round that uses it, and every round is written out: with
// constant indices the window lives in registers and the compiler has no
// loop to vectorise (vectorising the schedule as a separate loop runs at a
// third of this speed, as the w[t-3] dependency splits every vector).
void Sha1Transform(uint32_t state[5], const unsigned char* block)
{
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#define NQ_SHA1_LOAD(t) (w[t] = LoadBE32(block + 4 * (t)))
#define NQ_SHA1_NEXT(t) \
    (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
    // One round; the roles of the five variables rotate instead of their values.
#define NQ_SHA1_ROUND(F, K, W, a, b, c, d, e) \
    do {                                      \
        e += Rol(a, 5) + F(b, c, d) + (K) + (W); \
        b = Rol(b, 30);                       \
    } while (0)
#define NQ_SHA1_FIVE(F, K, W, t)                         \
    NQ_SHA1_ROUND(F, K, W((t) + 0), a, b, c, d, e);      \
    NQ_SHA1_ROUND(F, K, W((t) + 1), e, a, b, c, d);      \
    NQ_SHA1_ROUND(F, K, W((t) + 2), d, e, a, b, c);      \
    NQ_SHA1_ROUND(F, K, W((t) + 3), c, d, e, a, b);      \
    NQ_SHA1_ROUND(F, K, W((t) + 4), b, c, d, e, a)
#define NQ_SHA1_TWENTY(F, K, W, t)     \
    NQ_SHA1_FIVE(F, K, W, (t) + 0);    \
    NQ_SHA1_FIVE(F, K, W, (t) + 5);    \
    NQ_SHA1_FIVE(F, K, W, (t) + 10);   \
    NQ_SHA1_FIVE(F, K, W, (t) + 15)

    NQ_SHA1_FIVE(Choose, 0x5a827999u, NQ_SHA1_LOAD, 0);
    NQ_SHA1_FIVE(Choose, 0x5a827999u, NQ_SHA1_LOAD, 5);
    NQ_SHA1_FIVE(Choose, 0x5a827999u, NQ_SHA1_LOAD, 10);
    NQ_SHA1_ROUND(Choose, 0x5a827999u, NQ_SHA1_LOAD(15), a, b, c, d, e);
    NQ_SHA1_ROUND(Choose, 0x5a827999u, NQ_SHA1_NEXT(16), e, a, b, c, d);
    NQ_SHA1_ROUND(Choose, 0x5a827999u, NQ_SHA1_NEXT(17), d, e, a, b, c);
    NQ_SHA1_ROUND(Choose, 0x5a827999u, NQ_SHA1_NEXT(18), c, d, e, a, b);
    NQ_SHA1_ROUND(Choose, 0x5a827999u, NQ_SHA1_NEXT(19), b, c, d, e, a);
    NQ_SHA1_TWENTY(Parity, 0x6ed9eba1u, NQ_SHA1_NEXT, 20);
    NQ_SHA1_TWENTY(Majority, 0x8f1bbcdcu, NQ_SHA1_NEXT, 40);
    NQ_SHA1_TWENTY(Parity, 0xca62c1d6u, NQ_SHA1_NEXT, 60);
#undef NQ_SHA1_TWENTY
#undef NQ_SHA1_FIVE
#undef NQ_SHA1_ROUND
#undef NQ_SHA1_NEXT
#undef NQ_SHA1_LOAD
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1ScalarBlocks(uint32_t state[5], const unsigned char* data, size_t count)
{
    for (; count; --count, data += 64)
        Sha1Transform(state, data);
}

void Sha1Blocks(uint32_t state[5], const unsigned char* data, size_t count)
{
    static const Sha1BlockFunction hardware = Sha1HardwareBlocks();
    (hardware && ShaHardwareAllowed() ? hardware : Sha1ScalarBlocks)(state, data, count);
}

} // namespace

void sha1_init(Sha1Context* ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xc3d2e1f0;
    ctx->count[0] = ctx->count[1] = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void sha1_update(Sha1Context* ctx, const void* data, uint32_t len)
{
    if (len == 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t used = (ctx->count[0] >> 3) & 63;

    uint32_t low = ctx->count[0] + (len << 3);
    if (low < ctx->count[0])
        ++ctx->count[1];
    ctx->count[0] = low;
    ctx->count[1] += len >> 29;

    if (used) {
        uint32_t fill = 64 - used;
        if (len < fill) {
            memcpy(ctx->buffer + used, p, len);
            return;
        }
        memcpy(ctx->buffer + used, p, fill);
        Sha1Blocks(ctx->state, ctx->buffer, 1);
        p += fill;
        len -= fill;
    }
    if (len >= 64) {
        Sha1Blocks(ctx->state, p, len / 64);
        p += len & ~uint32_t(63);
        len &= 63;
    }
    if (len)
        memcpy(ctx->buffer, p, len);
}

void sha1_final(unsigned char digest[20], Sha1Context* ctx)
{
    unsigned char length[8];
    StoreBE32(ctx->count[1], length);
    StoreBE32(ctx->count[0], length + 4);

    static const unsigned char pad[64] = {0x80};
    uint32_t used = (ctx->count[0] >> 3) & 63;
    uint32_t pad_len = used < 56 ? 56 - used : 120 - used;
    sha1_update(ctx, pad, pad_len);
    sha1_update(ctx, length, 8);

    for (int i = 0; i < 5; ++i)
        StoreBE32(ctx->state[i], digest + 4 * i);
    memset(ctx, 0, sizeof *ctx);
}
