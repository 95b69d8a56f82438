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

}  // namespace

// Coder state: the window with its match finder and the decoder's write
// position.
struct LZSSState {
    size_t textSize;
    size_t codeSize;
    LZWindow<N, F, THRESHOLD, MatchChoice::kFirstFound> window;
    int writePos;

    void Reset() {
        textSize = codeSize = 0;
        window.Reset();
        writePos = N - F;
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
    unsigned char* out = static_cast<unsigned char*>(dst);
    Group g;
    g.Clear();
    auto endItem = [&] {
        g.mask = static_cast<unsigned char>(g.mask << 1);
        if (g.mask != 0) return true;
        if (!Flush(g, out, dstCapacity, s.codeSize)) return false;
        g.Clear();
        return true;
    };
    auto literal = [&](unsigned char c) {
        g.bytes[0] |= g.mask;
        g.bytes[g.used++] = c;
        return endItem();
    };
    auto match = [&](int position, int length) {
        g.bytes[g.used++] = static_cast<unsigned char>(position);
        g.bytes[g.used++] = static_cast<unsigned char>(((position >> 4) & 0xF0) | (length - (THRESHOLD + 1)));
        return endItem();
    };
    if (!s.window.Encode(static_cast<const unsigned char*>(src), srcLen, s.textSize, literal, match)) return 0;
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
            s.window.ring[w] = c;
            w = (w + 1) & (N - 1);
            continue;
        }
        if (srcLen - inPos < 2) break;
        const int b0 = in[inPos], b1 = in[inPos + 1];
        inPos += 2;
        const int position = b0 | ((b1 & 0xF0) << 4);
        const int length = (b1 & 0x0F) + THRESHOLD + 1;
        for (int k = 0; k < length && outPos < dstLen; ++k) {
            const unsigned char c = s.window.ring[(position + k) & (N - 1)];
            out[outPos++] = c;
            s.window.ring[w] = c;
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
