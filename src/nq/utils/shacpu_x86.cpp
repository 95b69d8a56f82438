// SHA-1 and SHA-256 block transforms on the x86 SHA extensions, chosen at
// run time: the functions below are compiled for "sha,sse4.1" alone, so the
// rest of the build needs no special flags, and they are handed out only
// when cpuid reports SHA, SSSE3 and SSE4.1.
//
// Register layout (lanes written high to low):
//
//   SHA-1    abcd = A B C D, e = E 0 0 0; a message vector holds four
//            big-endian words, the first in the high lane.
//   SHA-256  abef = A B E F, cdgh = C D G H; a message vector holds four
//            words, the first in the low lane.
//
// Each loop below runs over compile-time indices and is unrolled, so the
// four message vectors live in registers; the round-function selector of
// sha1rnds4 must be an immediate, hence the switch, which unrolling folds.
#include "nq/utils/shacpu.h"

#include <cpuid.h>
#include <immintrin.h>

#define NQ_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace {

const uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool CpuHasShaExtensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

// ---- SHA-1 ------------------------------------------------------------------

NQ_SHA_TARGET inline __m128i Sha1Rounds4(__m128i abcd, __m128i e, int group)
{
    switch (group / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

NQ_SHA_TARGET void Sha1BlocksShaNi(uint32_t state[5], const unsigned char* data, size_t count)
{
    // Reverses all 16 bytes: big-endian words, the first in the high lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count; --count, data += 64) {
        const __m128i abcdStart = abcd, eStart = e0;
        __m128i w[4];
        __m128i before = abcd;  // the state before the last four rounds: their E
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            __m128i& m = w[g & 3];
            if (g < 4)
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), reverse);
            else
                m = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m, w[(g + 1) & 3]), w[(g + 2) & 3]),
                                       w[(g + 3) & 3]);
            const __m128i e = g == 0 ? _mm_add_epi32(e0, m) : _mm_sha1nexte_epu32(before, m);
            before = abcd;
            abcd = Sha1Rounds4(abcd, e, g);
        }
        e0 = _mm_sha1nexte_epu32(before, eStart);
        abcd = _mm_add_epi32(abcd, abcdStart);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// ---- SHA-256 ----------------------------------------------------------------

NQ_SHA_TARGET void Sha256BlocksShaNi(uint32_t hash[8], const unsigned char* data, size_t count)
{
    // Swaps the bytes of each word: big-endian words, the first in the low lane.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, data += 64) {
        const __m128i abefStart = abef, cdghStart = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i& m = w[g & 3];
            if (g < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), swap);
            } else {
                const __m128i minus7 = _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4);
                m = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m, w[(g + 1) & 3]), minus7),
                                         w[(g + 3) & 3]);
            }
            __m128i wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK256 + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
        }
        abef = _mm_add_epi32(abef, abefStart);
        cdgh = _mm_add_epi32(cdgh, cdghStart);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

Sha1BlockFunction Sha1HardwareBlocks()
{
    static const bool present = CpuHasShaExtensions();
    return present ? Sha1BlocksShaNi : nullptr;
}

Sha256BlockFunction Sha256HardwareBlocks()
{
    static const bool present = CpuHasShaExtensions();
    return present ? Sha256BlocksShaNi : nullptr;
}
