// SHA-224/256 (64-byte blocks, 32-bit words) and SHA-384/512 (128-byte
// blocks, 64-bit words), FIPS 180-2.
//
// Context buffering:
//
//   update:  [ buffer: len bytes waiting ] + input
//            -> first whole block from buffer+input, then whole blocks
//               straight from the input, remainder back into buffer
//   final:   buffer = | waiting bytes | 0x80 | 0x00 ... | bit length |
//            one block when the waiting bytes leave room for 0x80 and the
//            length field (8 bytes for SHA-256, 16 for SHA-512), else two
//
// The bit length is written as a 64-bit big-endian count at the end of the
// length field (the upper half of SHA-512's 128-bit field stays zero).
// SHA-224/256 blocks run on the CPU's SHA instructions where it has them
// (shacpu.h), else through the scalar transform below.
#include "nq/utils/sha2.h"

#include <cstring>

#include "nq/utils/shacpu.h"

namespace {

const uint32_t kSha224Init[8] = {
    0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
    0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t kSha256Init[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
const uint64_t kSha384Init[8] = {
    0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL, 0x152fecd8f70e5939ULL,
    0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL, 0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
const uint64_t kSha512Init[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

const uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

inline uint32_t Ror32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t Ror64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Written out so that the compiler sees a byte swap (the loop form is not
// recognised and costs a shift and an or per byte).
inline uint32_t LoadBE32(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline uint64_t LoadBE64(const unsigned char* p)
{
    return uint64_t{LoadBE32(p)} << 32 | LoadBE32(p + 4);
}

template <class Word>
void StoreBE(Word v, unsigned char* p)
{
    for (size_t i = sizeof(Word); i-- > 0; v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

// The two word sizes. The sigma functions have their rotations nested,
// ror(ror(ror(x, i) ^ x, j) ^ x, k) for ror(x, k) ^ ror(x, j + k) ^
// ror(x, i + j + k): each works in one register, where the flat form needs a
// copy of x per rotation.
struct Words256 {
    using Word = uint32_t;
    static constexpr int kRounds = 64;
    static constexpr const Word* K = kK256;
    static Word Load(const unsigned char* p) { return LoadBE32(p); }
    static Word Sig0(Word x) { return Ror32(Ror32(Ror32(x, 9) ^ x, 11) ^ x, 2); }    // 2, 13, 22
    static Word Sig1(Word x) { return Ror32(Ror32(Ror32(x, 14) ^ x, 5) ^ x, 6); }    // 6, 11, 25
    static Word Gam0(Word x) { return Ror32(Ror32(x, 11) ^ x, 7) ^ (x >> 3); }       // 7, 18
    static Word Gam1(Word x) { return Ror32(Ror32(x, 2) ^ x, 17) ^ (x >> 10); }      // 17, 19
};

struct Words512 {
    using Word = uint64_t;
    static constexpr int kRounds = 80;
    static constexpr const Word* K = kK512;
    static Word Load(const unsigned char* p) { return LoadBE64(p); }
    static Word Sig0(Word x) { return Ror64(Ror64(Ror64(x, 5) ^ x, 6) ^ x, 28); }    // 28, 34, 39
    static Word Sig1(Word x) { return Ror64(Ror64(Ror64(x, 23) ^ x, 4) ^ x, 14); }   // 14, 18, 41
    static Word Gam0(Word x) { return Ror64(Ror64(x, 7) ^ x, 1) ^ (x >> 7); }        // 1, 8
    static Word Gam1(Word x) { return Ror64(Ror64(x, 42) ^ x, 19) ^ (x >> 6); }      // 19, 61
};

// The transform keeps the message schedule as a window of its last 16
// words, each word computed in the round that uses it, and writes every round
// out: with constant indices the window lives in registers, and there is no
// schedule loop for the compiler to vectorise (which it does badly, as the
// w[t-2] dependency splits every vector).
//
// W(t): the schedule word of round t, loaded for t < 16, else computed.
#define NQ_SHA2_LOAD(t) (w[t] = S::Load(data + sizeof(Word) * (t)))
#define NQ_SHA2_NEXT(t) \
    (w[(t) & 15] += S::Gam1(w[((t) + 14) & 15]) + w[((t) + 9) & 15] + S::Gam0(w[((t) + 1) & 15]))

// One round; the callers rotate the roles of the eight working variables
// instead of moving their values. h + K + W does not wait for e, so it is
// summed first and e's new value is two additions after Sig1(e). Majority
// is b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next round's
// b ^ c, carried in bc.
#define NQ_SHA2_ROUND(W, a, b, c, d, e, f, g, h, t)          \
    do {                                                   \
        Word t1 = h + S::K[t] + W;                         \
        t1 += S::Sig1(e) + (g ^ (e & (f ^ g)));            \
        const Word ab = a ^ b;                             \
        const Word t2 = S::Sig0(a) + (b ^ (ab & bc));      \
        bc = ab;                                           \
        d += t1;                                           \
        h = t1 + t2;                                       \
    } while (0)

#define NQ_SHA2_EIGHT(W, t)                                         \
    NQ_SHA2_ROUND(W((t) + 0), a, b, c, d, e, f, g, h, (t) + 0);     \
    NQ_SHA2_ROUND(W((t) + 1), h, a, b, c, d, e, f, g, (t) + 1);     \
    NQ_SHA2_ROUND(W((t) + 2), g, h, a, b, c, d, e, f, (t) + 2);     \
    NQ_SHA2_ROUND(W((t) + 3), f, g, h, a, b, c, d, e, (t) + 3);     \
    NQ_SHA2_ROUND(W((t) + 4), e, f, g, h, a, b, c, d, (t) + 4);     \
    NQ_SHA2_ROUND(W((t) + 5), d, e, f, g, h, a, b, c, (t) + 5);     \
    NQ_SHA2_ROUND(W((t) + 6), c, d, e, f, g, h, a, b, (t) + 6);     \
    NQ_SHA2_ROUND(W((t) + 7), b, c, d, e, f, g, h, a, (t) + 7)

template <class S>
void Transform(typename S::Word hash[8], const unsigned char* data, uint64_t blocks)
{
    using Word = typename S::Word;
    static_assert(S::kRounds == 64 || S::kRounds == 80, "the rounds below are written out for 64 and 80");
    for (; blocks; --blocks, data += 16 * sizeof(Word)) {
        Word w[16];
        Word a = hash[0], b = hash[1], c = hash[2], d = hash[3];
        Word e = hash[4], f = hash[5], g = hash[6], h = hash[7];
        Word bc = b ^ c;
        NQ_SHA2_EIGHT(NQ_SHA2_LOAD, 0);
        NQ_SHA2_EIGHT(NQ_SHA2_LOAD, 8);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 16);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 24);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 32);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 40);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 48);
        NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 56);
        if constexpr (S::kRounds == 80) {
            NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 64);
            NQ_SHA2_EIGHT(NQ_SHA2_NEXT, 72);
        }
        hash[0] += a; hash[1] += b; hash[2] += c; hash[3] += d;
        hash[4] += e; hash[5] += f; hash[6] += g; hash[7] += h;
    }
}

#undef NQ_SHA2_EIGHT
#undef NQ_SHA2_ROUND
#undef NQ_SHA2_NEXT
#undef NQ_SHA2_LOAD

void Sha256Blocks(uint32_t hash[8], const unsigned char* data, uint64_t blocks)
{
    static const Sha256BlockFunction hardware = Sha256HardwareBlocks();
    if (hardware && ShaHardwareAllowed())
        hardware(hash, data, size_t(blocks));
    else
        Transform<Words256>(hash, data, blocks);
}

// Shared buffering of both families. Block is the block size in bytes,
// LenField the size of the trailing length field.
template <class Ctx, class Word, uint32_t Block, uint32_t LenField,
          void (*Transform)(Word*, const unsigned char*, uint64_t)>
struct Sha2 {
    static void Init(Ctx* ctx, const Word* init)
    {
        ctx->total_len = 0;
        ctx->len = 0;
        memcpy(ctx->hash, init, sizeof ctx->hash);
    }

    static void Update(Ctx* ctx, const unsigned char* message, uint32_t len)
    {
        if (len == 0)
            return;
        uint32_t fill = Block - ctx->len;
        if (len < fill) {
            memcpy(ctx->buffer + ctx->len, message, len);
            ctx->len += len;
            return;
        }
        memcpy(ctx->buffer + ctx->len, message, fill);
        Transform(ctx->hash, ctx->buffer, 1);
        message += fill;
        len -= fill;

        uint32_t blocks = len / Block;
        Transform(ctx->hash, message, blocks);
        uint32_t rest = len % Block;
        memcpy(ctx->buffer, message + uint64_t(blocks) * Block, rest);
        ctx->len = rest;
        ctx->total_len += (uint64_t(blocks) + 1) * Block;
    }

    static void Final(Ctx* ctx, unsigned char* digest, uint32_t digest_len)
    {
        uint32_t blocks = ctx->len + 1 + LenField > Block ? 2 : 1;
        uint32_t padded = blocks * Block;
        uint64_t bits = (ctx->total_len + ctx->len) * 8;
        memset(ctx->buffer + ctx->len, 0, padded - ctx->len);
        ctx->buffer[ctx->len] = 0x80;
        StoreBE<uint64_t>(bits, ctx->buffer + padded - 8);
        Transform(ctx->hash, ctx->buffer, blocks);

        unsigned char out[8 * sizeof(Word)];
        for (int i = 0; i < 8; ++i)
            StoreBE<Word>(ctx->hash[i], out + i * sizeof(Word));
        memcpy(digest, out, digest_len);
    }
};

using Sha256Impl = Sha2<Sha256Context, uint32_t, 64, 8, Sha256Blocks>;
using Sha512Impl = Sha2<Sha512Context, uint64_t, 128, 16, Transform<Words512>>;

static_assert(sizeof(Sha256Context::buffer) == 2 * 64, "two blocks of padding");
static_assert(sizeof(Sha512Context::buffer) == 2 * 128, "two blocks of padding");

} // namespace

void sha224_init(Sha256Context* ctx) { Sha256Impl::Init(ctx, kSha224Init); }
void sha256_init(Sha256Context* ctx) { Sha256Impl::Init(ctx, kSha256Init); }
void sha384_init(Sha512Context* ctx) { Sha512Impl::Init(ctx, kSha384Init); }
void sha512_init(Sha512Context* ctx) { Sha512Impl::Init(ctx, kSha512Init); }

void sha224_update(Sha256Context* ctx, const unsigned char* message, uint32_t len)
{
    Sha256Impl::Update(ctx, message, len);
}

void sha256_update(Sha256Context* ctx, const unsigned char* message, uint32_t len)
{
    Sha256Impl::Update(ctx, message, len);
}

void sha384_update(Sha512Context* ctx, const unsigned char* message, uint32_t len)
{
    Sha512Impl::Update(ctx, message, len);
}

void sha512_update(Sha512Context* ctx, const unsigned char* message, uint32_t len)
{
    Sha512Impl::Update(ctx, message, len);
}

void sha224_final(Sha256Context* ctx, unsigned char* digest) { Sha256Impl::Final(ctx, digest, 28); }
void sha256_final(Sha256Context* ctx, unsigned char* digest) { Sha256Impl::Final(ctx, digest, 32); }
void sha384_final(Sha512Context* ctx, unsigned char* digest) { Sha512Impl::Final(ctx, digest, 48); }
void sha512_final(Sha512Context* ctx, unsigned char* digest) { Sha512Impl::Final(ctx, digest, 64); }

void sha224(const unsigned char* message, uint32_t len, unsigned char* digest)
{
    Sha256Context ctx;
    sha224_init(&ctx);
    sha224_update(&ctx, message, len);
    sha224_final(&ctx, digest);
}

void sha256(const unsigned char* message, uint32_t len, unsigned char* digest)
{
    Sha256Context ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, message, len);
    sha256_final(&ctx, digest);
}

void sha384(const unsigned char* message, uint32_t len, unsigned char* digest)
{
    Sha512Context ctx;
    sha384_init(&ctx);
    sha384_update(&ctx, message, len);
    sha384_final(&ctx, digest);
}

void sha512(const unsigned char* message, uint32_t len, unsigned char* digest)
{
    Sha512Context ctx;
    sha512_init(&ctx);
    sha512_update(&ctx, message, len);
    sha512_final(&ctx, digest);
}
