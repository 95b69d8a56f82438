// LZSS: a 4096-byte sliding window with binary-search-tree match finding.
//
// Stream (no header, no end marker; the decoded length is the caller's):
//
//   group := flag byte, then up to 8 items, flag bit 0 first
//     bit 1: literal  [ byte ]
//     bit 0: match    [ b0 ][ b1 ]   position = b0 | (b1 & 0xF0) << 4
//                                    length   = (b1 & 0x0F) + 3     (3..18)
//
// The window starts as 4096 zero bytes with the write position at 4078.
// Every output byte is also written into the window at the write position,
// so a match may overlap the bytes it produces. Decoding stops at the end of
// the input, also in the middle of a group; unused flag bits of the last
// group are 0.
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/utils/compressor.h"
#include "nq/utils/compressorint.h"

namespace {

constexpr int N = 4096;         // window size
constexpr int F = 18;           // lookahead, the longest match
constexpr int THRESHOLD = 2;    // matches longer than this are coded as matches
constexpr int NIL = N;          // no tree node

}  // namespace

// Coder state: the ring (with F - 1 mirror bytes so a lookahead string is
// contiguous), the match finder's trees (children of the N ring positions,
// N + 1 + byte as the 256 roots, parents) and the decoder's write position.
struct LZSSState {
    size_t textSize;
    size_t codeSize;
    unsigned char ring[N + F - 1];
    int matchPosition;
    int matchLength;
    int lson[N + 1];
    int rson[N + 257];
    int dad[N + 1];
    int writePos;

    void Reset() {
        textSize = codeSize = 0;
        std::memset(ring, 0, sizeof ring);
        matchPosition = matchLength = 0;
        for (int i = N + 1; i <= N + 256; ++i) rson[i] = NIL;
        for (int i = 0; i < N; ++i) dad[i] = NIL;
        writePos = N - F;
    }

    // Inserts the string at r into its tree and leaves the longest match
    // (the first one met among equals) in matchPosition / matchLength. A
    // node whose string equals r's in all F bytes is replaced by r.
    void InsertNode(int r) {
        const unsigned char* key = &ring[r];
        int cmp = 1;
        int p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] == NIL) { rson[p] = r; dad[r] = p; return; }
                p = rson[p];
            } else {
                if (lson[p] == NIL) { lson[p] = r; dad[r] = p; return; }
                p = lson[p];
            }
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - ring[p + i]) != 0) break;
            if (i > matchLength) {
                matchPosition = p;
                if ((matchLength = i) >= F) break;
            }
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void DeleteNode(int p) {
        if (dad[p] == NIL) return;
        int q;
        if (rson[p] == NIL) {
            q = lson[p];
        } else if (lson[p] == NIL) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != NIL) {
                do q = rson[q]; while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }
};

LZSS::LZSS() : state_(new LZSSState) { state_->Reset(); }

LZSS::~LZSS() { delete state_; }

int LZSS::Init() {
    state_->Reset();
    return 1;
}

namespace {

// One group of up to 8 items waiting to be written.
struct Group {
    unsigned char bytes[1 + 2 * 8];
    int used = 1;
    unsigned char mask = 1;

    void Clear() { bytes[0] = 0; used = 1; mask = 1; }
};

// Appends the group; false when the stream would reach the capacity (the
// stream must stay strictly shorter than dstCapacity).
bool Flush(const Group& g, unsigned char* dst, size_t dstCapacity, size_t& codeSize) {
    if (codeSize + g.used >= dstCapacity) return false;
    std::memcpy(dst + codeSize, g.bytes, g.used);
    codeSize += g.used;
    return true;
}

}  // namespace

// Each call codes a complete stream from the zero window, so the match
// finder starts empty: trees left over from another stream describe a
// window that is gone, and walking them need not end.
size_t LZSS::Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) {
    state_->Reset();
    if (srcLen == 0) return 0;
    LZSSState& s = *state_;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    unsigned char* out = static_cast<unsigned char*>(dst);
    size_t inPos = 0;
    Group g;
    g.Clear();

    int oldest = 0, r = N - F, len = 0;
    for (; len < F && inPos < srcLen; ++len) s.ring[r + len] = in[inPos++];
    for (int i = 1; i <= F; ++i) s.InsertNode(r - i);
    s.InsertNode(r);
    do {
        if (s.matchLength > len) s.matchLength = len;
        if (s.matchLength <= THRESHOLD) {
            s.matchLength = 1;
            g.bytes[0] |= g.mask;
            g.bytes[g.used++] = s.ring[r];
        } else {
            g.bytes[g.used++] = static_cast<unsigned char>(s.matchPosition);
            g.bytes[g.used++] = static_cast<unsigned char>(((s.matchPosition >> 4) & 0xF0) |
                                                           (s.matchLength - (THRESHOLD + 1)));
        }
        g.mask = static_cast<unsigned char>(g.mask << 1);
        if (g.mask == 0) {
            if (!Flush(g, out, dstCapacity, s.codeSize)) return 0;
            g.Clear();
        }
        const int lastMatchLength = s.matchLength;
        int i = 0;
        for (; i < lastMatchLength && inPos < srcLen; ++i) {
            const unsigned char c = in[inPos++];
            s.DeleteNode(oldest);
            s.ring[oldest] = c;
            if (oldest < F - 1) s.ring[oldest + N] = c;
            oldest = (oldest + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            s.InsertNode(r);
        }
        s.textSize += i;
        while (i++ < lastMatchLength) {
            s.DeleteNode(oldest);
            oldest = (oldest + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) s.InsertNode(r);
        }
    } while (len > 0);
    if (g.used > 1 && !Flush(g, out, dstCapacity, s.codeSize)) return 0;
    return s.codeSize;
}

ptrdiff_t LZSS::Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) {
    LZSSState& s = *state_;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    unsigned char* out = static_cast<unsigned char*>(dst);
    size_t inPos = 0, outPos = 0;
    unsigned flags = 0;
    int w = s.writePos;
    while (outPos < dstLen) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (inPos >= srcLen) break;
            flags = in[inPos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (inPos >= srcLen) break;
            const unsigned char c = in[inPos++];
            out[outPos++] = c;
            s.ring[w] = c;
            w = (w + 1) & (N - 1);
            continue;
        }
        if (srcLen - inPos < 2) break;
        const int b0 = in[inPos], b1 = in[inPos + 1];
        inPos += 2;
        const int position = b0 | ((b1 & 0xF0) << 4);
        const int length = (b1 & 0x0F) + THRESHOLD + 1;
        for (int k = 0; k < length && outPos < dstLen; ++k) {
            const unsigned char c = s.ring[(position + k) & (N - 1)];
            out[outPos++] = c;
            s.ring[w] = c;
            w = (w + 1) & (N - 1);
        }
    }
    s.writePos = w;
    s.textSize = outPos;
    s.codeSize = inPos;
    return FinishShortOutput("LZSS", dst, outPos, dstLen);
}

ptrdiff_t LZSS::DecompressStream(void*, size_t, const void*, size_t) {
    NQ_ASSERT(0, "nq/utils/lzss");
    return 0;
}

ptrdiff_t LZSS::DecompressMore(void*, size_t) {
    NQ_ASSERT(0, "nq/utils/lzss");
    return 0;
}
