// LZHUF: LZSS over a 4096-byte window (lookahead 60, threshold 2) whose
// output is coded with an adaptive Huffman tree.
//
// Stream (no header; the decoded length is the caller's), bits packed most
// significant first, the last byte padded with zero bits:
//
//   item := symbol                           (adaptive Huffman code, 314 symbols)
//         | symbol position                  for symbols 256..313
//   symbol   0..255   a literal byte
//   symbol 256..313   a match of length symbol - 253 (3..60)
//   position          distance - 1 (12 bits): the upper 6 bits as a fixed
//                     code of 3 to 8 bits, the lower 6 bits verbatim
//
//   Huffman model: 314 leaves of frequency 1 in a 627-node table kept in
//   frequency order (sibling property); every coded symbol adds 1 along its
//   path and swaps nodes to keep the order; when the root reaches 0x8000
//   the tree is rebuilt from the halved leaf frequencies.
//
// The window starts as zero bytes with the write position at 4036, which
// matters for matches that reach into the initial window.
//
// Decoder states (resumable across output buffers):
//   kSymbol  --literal, or a match that fits-->  kSymbol
//   kSymbol  --match cut off by the end of dst-->  kCopying (distance,
//                                                  length, copied)
//   kCopying --rest of the match copied-->  kSymbol
// DecompressMore continues a cut-off match in the next buffer. Input that
// runs out before a whole item stops the stream as an error.
//
// Decoding cost. Each symbol walks down the tree and then counts itself on
// every node back up, so the model is kept in the form the walk wants:
//   - twoStep lets the walk take two levels per table load;
//   - the walk counts the nodes as it passes them, which is the whole update
//     unless a node ties with its right neighbour (about one symbol in four);
//     only then does the update proper run, from the deepest tie up, and it
//     climbs two levels per load through the grandparent links (grand);
//   - an exchange finds the end of its run of equal frequencies from a
//     per-frequency hint (runs of rare symbols are hundreds of nodes long);
//   - output goes straight to dst, matches are copied a word at a time, and
//     the ring is written once per call; the input is read through a 64-bit
//     bit buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nq/utils/compressor.h"
#include "nq/utils/compressorint.h"

namespace {

constexpr int N = 4096;
constexpr int F = 60;
constexpr int THRESHOLD = 2;
constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols
constexpr int T = N_CHAR * 2 - 1;            // 627 nodes
constexpr int R = T - 1;                     // root
constexpr unsigned MAX_FREQ = 0x8000;
constexpr unsigned kRunHints = 4096;  // frequencies with a run-end hint
constexpr uint32_t kLeafStep = 0x80000000u;

// Code lengths of the upper 6 position bits; the codes are the canonical
// ones for these lengths (0x00, 0x20, 0x30, ... left-aligned in 8 bits).
constexpr uint8_t kPositionLength[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

struct PositionTables {
    uint8_t code[64];       // left-aligned code of each upper value
    uint8_t upper[256];     // decoding: the next 8 bits -> upper value
    uint8_t length[256];    // decoding: the next 8 bits -> code length
};

constexpr PositionTables MakePositionTables() {
    PositionTables t{};
    unsigned next = 0;
    for (int v = 0; v < 64; ++v) {
        t.code[v] = static_cast<uint8_t>(next);
        const unsigned span = 1u << (8 - kPositionLength[v]);
        for (unsigned b = next; b < next + span; ++b) {
            t.upper[b] = static_cast<uint8_t>(v);
            t.length[b] = kPositionLength[v];
        }
        next += span;
    }
    return t;
}

constexpr PositionTables kPosition = MakePositionTables();
static_assert(kPosition.code[1] == 0x20 && kPosition.code[4] == 0x50 && kPosition.code[63] == 0xFF,
              "position codes must be the canonical codes of their lengths");

// Copies 8 bytes through a register: the ranges overlap when the source is
// less than 16 bytes back, and the second word of a pair must see the first.
inline void CopyWord(unsigned char* to, const unsigned char* from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
}

}  // namespace

// The decoder's input: the next bits at the top of buf, count of them valid.
// Past the end of the input it reads zero bytes and counts them in pad.
struct BitInput {
    const unsigned char* in;
    size_t len;
    size_t pos;
    uint64_t buf;
    int count;
    size_t pad;

    // At least 57 valid bits afterwards.
    void Refill() {
        if (len - pos >= 8) {
            // Whole bytes that fit go in; the partial byte's bits below them
            // are the same ones the next refill ORs in again. count < 64:
            // only the tail loop below fills all 64 bits, and once it has
            // run this branch never does again.
            const unsigned char* p = in + pos;
            const uint64_t v = uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 |
                               uint64_t{p[3]} << 32 | uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 |
                               uint64_t{p[6]} << 8 | uint64_t{p[7]};
            buf |= v >> count;
            const int bytes = (63 - count) >> 3;
            pos += bytes;
            count += bytes * 8;
            return;
        }
        while (count <= 56) {
            uint64_t b = 0;
            if (pos < len)
                b = in[pos++];
            else
                ++pad;
            buf |= b << (56 - count);
            count += 8;
        }
    }

    // The next n (1..32) bits; the caller has refilled enough.
    unsigned Take(int n) {
        const unsigned v = static_cast<unsigned>(buf >> (64 - n));
        buf <<= n;
        count -= n;
        return v;
    }

    unsigned Peek(int n) const { return static_cast<unsigned>(buf >> (64 - n)); }

    // True once an item has used bits past the end of the input: the padding
    // bits still unread all sit at the bottom of the buffer.
    bool Overrun() const { return pad * 8 > static_cast<size_t>(count); }
};

struct LZHUFState {
    enum Phase { kSymbol, kCopying };

    // The adaptive Huffman model first: the decoder's walk indexes freq and
    // twoStep on every level.
    unsigned freq[T + 1];
    int16_t prnt[T + N_CHAR];  // [T..] maps a symbol to its leaf node
    int16_t son[T];
    int16_t grand[T];  // prnt[prnt[n]]; 0 for the root's children
    // The decoder's walk, two levels per load: for node n and the next bit b
    // below it, twoStep[2n + b] is kLeafStep | son[n] when n is a leaf, else
    // the grandchild g = son[n] + b in the upper half and son[g] in the lower.
    uint32_t twoStep[2 * T];
    int16_t runEndHint[kRunHints];  // by frequency: where its run last ended

    size_t textSize;
    size_t codeSize;

    BitInput input;   // of the current decode
    bool inputEnded;  // an item needed bits past the end of the input

    // Output of the current encode and its bit buffer (bits at the top).
    unsigned char* out;
    size_t outCapacity;
    uint32_t putBuf;
    int putLen;
    bool outputFull;

    LZWindow<N, F, THRESHOLD, MatchChoice::kNearest> window;

    Phase phase;
    int copyDistance;  // of the current match: position + 1
    int copyLength;
    int copied;
    int writePos;      // ring slot of the next output byte
    int symbol;

    void Reset();
    void StartHuff();
    void Reconstruct();
    int RunEnd(int c, unsigned w);
    void StepFrom(int n);
    void StepTo(int n);
    void Regrand(int n);
    void RegrandAll();
    int Exchange(int c, unsigned k);
    void UpdateFrom(int c);
    void Update(int c);

    void StartInput(const void* src, size_t srcLen);
    void UpdateTied(const int16_t* path, int depth);
    void CopyMatch(unsigned char* dst, size_t n, size_t count, size_t distance, size_t dstLen) const;
    void SaveWindow(const unsigned char* dst, size_t n);
    size_t Decode(unsigned char* dst, size_t dstLen);

    void PutBits(int n, unsigned value);
    void EncodeChar(int c);
    void EncodePosition(int c);
    void EncodeEnd();
    void Encode(const unsigned char* src, size_t srcLen);
};

void LZHUFState::Reset() {
    textSize = codeSize = 0;
    StartInput(nullptr, 0);
    out = nullptr;
    outCapacity = 0;
    putBuf = 0;
    putLen = 0;
    outputFull = false;
    window.Reset();
    StartHuff();
    phase = kSymbol;
    copyDistance = copyLength = copied = 0;
    writePos = N - F;
    symbol = 0;
}

void LZHUFState::StartHuff() {
    std::memset(runEndHint, 0, sizeof runEndHint);
    for (int i = 0; i < N_CHAR; ++i) {
        freq[i] = 1;
        son[i] = static_cast<int16_t>(i + T);
        prnt[i + T] = static_cast<int16_t>(i);
    }
    for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
        freq[j] = freq[i] + freq[i + 1];
        son[j] = static_cast<int16_t>(i);
        prnt[i] = prnt[i + 1] = static_cast<int16_t>(j);
    }
    freq[T] = 0xFFFF;  // sentinel above every real frequency
    prnt[R] = 0;
    for (int n = 0; n < T; ++n) StepFrom(n);
    RegrandAll();
}

// Rebuilds the tree from the leaves with their frequencies halved.
void LZHUFState::Reconstruct() {
    int j = 0;
    for (int i = 0; i < T; ++i) {
        if (son[i] >= T) {
            freq[j] = (freq[i] + 1) / 2;
            son[j] = son[i];
            ++j;
        }
    }
    for (int i = 0, n = N_CHAR; n < T; i += 2, ++n) {
        const unsigned f = freq[i] + freq[i + 1];
        freq[n] = f;
        int k = n - 1;
        while (f < freq[k]) --k;
        ++k;
        std::memmove(&freq[k + 1], &freq[k], (n - k) * sizeof freq[0]);
        freq[k] = f;
        std::memmove(&son[k + 1], &son[k], (n - k) * sizeof son[0]);
        son[k] = static_cast<int16_t>(i);
    }
    for (int i = 0; i < T; ++i) {
        const int k = son[i];
        if (k >= T)
            prnt[k] = static_cast<int16_t>(i);
        else
            prnt[k] = prnt[k + 1] = static_cast<int16_t>(i);
    }
    for (int n = 0; n < T; ++n) StepFrom(n);
    RegrandAll();
}

void LZHUFState::RegrandAll() {
    for (int n = 0; n < R; ++n) grand[n] = prnt[prnt[n]];
    grand[R] = 0;
}

// Node n has new children: they and their children get new grandparents.
void LZHUFState::Regrand(int n) {
    const int s = son[n];
    if (s >= T) return;
    grand[s] = grand[s + 1] = prnt[n];
    for (int b = 0; b < 2; ++b) {
        const int g = son[s + b];
        if (g < T) grand[g] = grand[g + 1] = static_cast<int16_t>(n);
    }
}

// Refreshes the two steps that start at node n.
void LZHUFState::StepFrom(int n) {
    const int s = son[n];
    if (s >= T) {
        twoStep[2 * n] = twoStep[2 * n + 1] = kLeafStep | static_cast<uint32_t>(s);
        return;
    }
    for (int b = 0; b < 2; ++b)
        twoStep[2 * n + b] = static_cast<uint32_t>(s + b) << 16 | static_cast<uint16_t>(son[s + b]);
}

// Refreshes the step that ends at node n, from its parent.
void LZHUFState::StepTo(int n) {
    twoStep[2 * prnt[n] + (n & 1)] = static_cast<uint32_t>(n) << 16 | static_cast<uint16_t>(son[n]);
}

// The last node of frequency w, given that c + 1 has it: the partner of an
// exchange. freq is sorted and ends in the sentinel. The run of w usually
// ends at or next to where it ended at the last exchange of that frequency,
// so the search starts from that hint and gallops outwards.
int LZHUFState::RunEnd(int c, unsigned w) {
    int lo = c + 1, hi = T;  // freq[lo] <= w < freq[hi]
    const int hint = w < kRunHints ? runEndHint[w] : 0;
    if (hint > lo && hint < T) {
        if (freq[hint] > w) {
            hi = hint;
            for (int step = 1; hi - step > lo; step *= 2) {
                if (freq[hi - step] <= w) {
                    lo = hi - step;
                    break;
                }
                hi -= step;
            }
        } else {
            lo = hint;
        }
    }
    for (int step = 1; lo + step < hi; step *= 2) {
        if (freq[lo + step] > w) {
            hi = lo + step;
            break;
        }
        lo += step;
    }
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (freq[mid] <= w)
            lo = mid;
        else
            hi = mid;
    }
    // After the exchange the run ends one node earlier.
    if (w < kRunHints) runEndHint[w] = static_cast<int16_t>(lo - 1);
    return lo;
}

// Node c has outgrown its right neighbour, now counting k: it trades places
// with the last node of its old frequency, taking its subtree along.
// Returns where c's subtree now is.
int LZHUFState::Exchange(int c, unsigned k) {
    const int l = RunEnd(c, k - 1);
    freq[c] = freq[l];
    freq[l] = k;

    const int i = son[c];
    prnt[i] = static_cast<int16_t>(l);
    if (i < T) prnt[i + 1] = static_cast<int16_t>(l);
    const int j = son[l];
    son[l] = static_cast<int16_t>(i);
    prnt[j] = static_cast<int16_t>(c);
    if (j < T) prnt[j + 1] = static_cast<int16_t>(c);
    son[c] = static_cast<int16_t>(j);

    // A node's steps depend on its subtree alone, so they move with it; the
    // steps from the two parents now lead into other subtrees.
    std::swap(twoStep[2 * c], twoStep[2 * l]);
    std::swap(twoStep[2 * c + 1], twoStep[2 * l + 1]);
    StepTo(c);
    StepTo(l);
    Regrand(c);
    Regrand(l);
    return l;
}

// Counts one more occurrence at node c and every node above it, restoring
// the frequency order on the way up (the root never moves). Two levels per
// round: the grandparent is loaded beside the parent, so the climb waits for
// one load per two levels unless the parent is exchanged.
void LZHUFState::UpdateFrom(int c) {
    for (;;) {
        unsigned k = ++freq[c];
        if (k > freq[c + 1]) c = Exchange(c, k);
        const int p = prnt[c];
        if (p == 0) return;  // c is the root
        const int g = grand[c];
        k = ++freq[p];
        if (k > freq[p + 1]) {
            c = prnt[Exchange(p, k)];
            continue;
        }
        if (g == 0) return;  // p is the root
        c = g;
    }
}

// Counts one more occurrence of symbol c.
void LZHUFState::Update(int c) {
    if (freq[R] == MAX_FREQ) Reconstruct();
    UpdateFrom(prnt[c + T]);
}

// ---- decoding ----

void LZHUFState::StartInput(const void* src, size_t srcLen) {
    input.in = static_cast<const unsigned char*>(src);
    input.len = input.in ? srcLen : 0;
    input.pos = 0;
    input.buf = 0;
    input.count = 0;
    input.pad = 0;
    inputEnded = false;
}

// The update of a symbol whose walk down path[0..depth) met a tie; the walk
// has counted every node on it (see DecodeSymbol).
void LZHUFState::UpdateTied(const int16_t* path, int depth) {
    int t = depth - 1;
    // A walked node tied if its count before the walk equalled its right
    // neighbour's, which the walk has not touched: the neighbour is no
    // descendant, and an ancestor outcounts it either way.
    while (freq[path[t]] - 1 != freq[path[t] + 1]) --t;
    for (int d = 0; d <= t; ++d) --freq[path[d]];
    UpdateFrom(path[t]);
}

// Copies count bytes of a match from distance bytes back to dst + n; dst
// has room for dstLen bytes. The source is in dst when this call has
// produced that much, otherwise in the ring, which still holds the window as
// it was when the call began.
void LZHUFState::CopyMatch(unsigned char* dst, size_t n, size_t count, size_t distance, size_t dstLen) const {
    unsigned char* out = dst + n;
    if (distance > n) {
        for (size_t i = 0; i < count; ++i) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(n + i) - static_cast<ptrdiff_t>(distance);
            out[i] = at >= 0 ? dst[at] : window.ring[(writePos + at) & (N - 1)];
        }
        return;
    }
    const unsigned char* from = out - distance;
    if (distance < 8 || dstLen - n < count + 7) {
        for (size_t i = 0; i < count; ++i) out[i] = from[i];
        return;
    }
    // Whole words; each reads only bytes already written, and the overshoot
    // lands in output yet to be produced.
    for (size_t i = 0; i < count; i += 8) CopyWord(out + i, from + i);
}

// Brings the ring up to date with the n bytes this call wrote to dst.
void LZHUFState::SaveWindow(const unsigned char* dst, size_t n) {
    const size_t keep = n < static_cast<size_t>(N) ? n : N;
    const size_t slot = (static_cast<size_t>(writePos) + n - keep) & (N - 1);
    const size_t first = keep < N - slot ? keep : N - slot;
    std::memcpy(window.ring + slot, dst + n - keep, first);
    std::memcpy(window.ring, dst + n - keep + first, keep - first);
    writePos = static_cast<int>((static_cast<size_t>(writePos) + n) & (N - 1));
}

namespace {

// Walks from the root to a leaf, two levels per step, and counts the symbol.
//
// Counting seldom needs an exchange, so the walk counts as it goes down.
// Bottom-up, a node is compared with its right neighbour as it was before
// this symbol as long as nothing below it has moved: nodes below it have
// smaller indices, and an ancestor outcounts its descendants either way. So
// the bottom-up update moves nothing below the deepest node that ties with
// its right neighbour; without a tie the walk's counts are the update.
// path has room for N_CHAR nodes, more than any path holds.
int DecodeSymbol(LZHUFState& s, BitInput& bits, int16_t* path) {
    int depth = 0;
    // freq[n + 1] - (freq[n] + 1) is -1 for a node that ties and never
    // negative otherwise (freq is sorted), so the sign bit of gaps tells
    // whether any node tied. Gathered without a branch: ties are
    // unpredictable.
    uint32_t gaps = 0;
    auto count = [&](unsigned n) {
        const unsigned f = s.freq[n] + 1;
        gaps |= s.freq[n + 1] - f;
        s.freq[n] = f;
        path[depth++] = static_cast<int16_t>(n);
    };
    // The bits in locals (the stores to freq could alias the members). Each
    // walked node takes one bit, so bits.count is base - depth.
    uint64_t buf = bits.buf;
    int base = bits.count;
    int last = base - 2;  // the deepest depth with two bits left
    unsigned c = static_cast<unsigned>(s.son[R]);
    for (;;) {
        if (depth > last) {
            bits.buf = buf;
            bits.count = base - depth;
            bits.Refill();
            buf = bits.buf;
            base = bits.count + depth;
            last = base - 2;
        }
        const unsigned two = static_cast<unsigned>(buf >> 62);
        const uint32_t step = s.twoStep[2 * c + two];
        count(c + (two >> 1));
        if (step & kLeafStep) {
            buf <<= 1;
            c = step & 0xFFFF;
            break;
        }
        buf <<= 2;
        count(step >> 16);
        c = step & 0xFFFF;
        if (c >= static_cast<unsigned>(T)) break;
    }
    bits.buf = buf;
    bits.count = base - depth;
    c -= T;
    if (s.freq[R] == MAX_FREQ) {
        // The rebuild comes before this symbol is counted.
        for (int d = 0; d < depth; ++d) --s.freq[path[d]];
        s.Update(static_cast<int>(c));
    } else if (static_cast<int32_t>(gaps) < 0) {
        s.UpdateTied(path, depth);
    } else {
        ++s.freq[R];
    }
    return static_cast<int>(c);
}

// The upper 6 bits through the fixed code (3 to 8 bits), the lower 6 verbatim.
int DecodePosition(BitInput& bits) {
    if (bits.count < 14) bits.Refill();
    const unsigned first = bits.Peek(8);
    const unsigned code = bits.Take(kPosition.length[first] + 6);
    return static_cast<int>((kPosition.upper[first] << 6) | (code & 0x3F));
}

}  // namespace

// Output goes straight to dst; the ring is brought up to date once, when the
// call ends.
size_t LZHUFState::Decode(unsigned char* dst, size_t dstLen) {
    size_t n = 0;
    if (phase == kCopying) {
        // The rest of a match the last buffer cut off.
        n = std::min(static_cast<size_t>(copyLength - copied), dstLen);
        CopyMatch(dst, 0, n, static_cast<size_t>(copyDistance), dstLen);
        copied += static_cast<int>(n);
        if (copied == copyLength) phase = kSymbol;
    }
    // The decoder's state lives in locals here: byte stores to dst could
    // alias it as members.
    BitInput bits = input;
    bool ended = inputEnded;
    int c = symbol;
    int16_t path[N_CHAR];  // the walk's record, here so that the walk is inlined
    while (n < dstLen && !ended) {
        bits.Refill();
        c = DecodeSymbol(*this, bits, path);
        if (c < 256) {
            ended = bits.Overrun();
            if (!ended) dst[n++] = static_cast<unsigned char>(c);
            continue;
        }
        const int distance = DecodePosition(bits) + 1;
        ended = bits.Overrun();
        if (ended) break;
        const size_t length = static_cast<size_t>(c - 255 + THRESHOLD);
        if (length <= 16 && distance >= 8 && static_cast<size_t>(distance) <= n && dstLen - n >= 16) {
            // The common match: in this call's output, at least a word back,
            // with room for two words (the overshoot lands in output yet to
            // be produced).
            CopyWord(dst + n, dst + n - distance);
            CopyWord(dst + n + 8, dst + n + 8 - distance);
            n += length;
            continue;
        }
        const size_t count = std::min(length, dstLen - n);
        CopyMatch(dst, n, count, static_cast<size_t>(distance), dstLen);
        n += count;
        if (count < length) {
            phase = kCopying;
            copyDistance = distance;
            copyLength = static_cast<int>(length);
            copied = static_cast<int>(count);
        }
    }
    input = bits;
    inputEnded = ended;
    symbol = c;
    if (n) SaveWindow(dst, n);
    textSize += n;
    return n;
}

// ---- encoding ----

// Appends the low n bits of value (n <= 16).
void LZHUFState::PutBits(int n, unsigned value) {
    putBuf |= (value & ((1u << n) - 1)) << (32 - n - putLen);
    putLen += n;
    while (putLen >= 8) {
        if (codeSize >= outCapacity) {
            outputFull = true;
            putLen = 0;
            return;
        }
        out[codeSize++] = static_cast<unsigned char>(putBuf >> 24);
        putBuf <<= 8;
        putLen -= 8;
    }
}

void LZHUFState::EncodeChar(int c) {
    // The path from the leaf up to the root's child, emitted root first.
    uint8_t path[T];
    int depth = 0;
    int k = prnt[c + T];
    do {
        path[depth++] = static_cast<uint8_t>(k & 1);
        k = prnt[k];
    } while (k != R);
    while (depth > 0) {
        unsigned bits = 0;
        const int n = depth < 16 ? depth : 16;
        for (int i = 0; i < n; ++i) bits = (bits << 1) | path[--depth];
        PutBits(n, bits);
    }
    Update(c);
}

void LZHUFState::EncodePosition(int c) {
    const int upper = c >> 6;
    const int length = kPositionLength[upper];
    PutBits(length, kPosition.code[upper] >> (8 - length));
    PutBits(6, static_cast<unsigned>(c) & 0x3F);
}

void LZHUFState::EncodeEnd() {
    if (putLen > 0) PutBits(8 - putLen, 0);
}

void LZHUFState::Encode(const unsigned char* src, size_t srcLen) {
    auto literal = [&](unsigned char c) {
        EncodeChar(c);
        return !outputFull;
    };
    auto match = [&](int position, int length) {
        EncodeChar(255 - THRESHOLD + length);
        EncodePosition(position);
        return !outputFull;
    };
    if (window.Encode(src, srcLen, textSize, literal, match)) EncodeEnd();
}

// ---- the compressor ----

LZHUF::LZHUF() : state_(new LZHUFState) { state_->Reset(); }

LZHUF::~LZHUF() { delete state_; }

int LZHUF::Init() {
    state_->Reset();
    return 1;
}

// Each call codes a complete stream from the initial window and model.
size_t LZHUF::Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) {
    LZHUFState& s = *state_;
    s.Reset();
    if (srcLen == 0) return 0;
    s.out = static_cast<unsigned char*>(dst);
    s.outCapacity = dstCapacity;
    s.Encode(static_cast<const unsigned char*>(src), srcLen);
    const size_t written = s.outputFull ? 0 : s.codeSize;
    s.out = nullptr;
    return written;
}

ptrdiff_t LZHUF::Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) {
    state_->StartInput(src, srcLen);
    state_->phase = LZHUFState::kSymbol;
    return DecompressMore(dst, dstLen);
}

ptrdiff_t LZHUF::DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) {
    Init();
    return Decompress(dst, dstLen, src, srcLen);
}

ptrdiff_t LZHUF::DecompressMore(void* dst, size_t dstLen) {
    const size_t n = state_->Decode(static_cast<unsigned char*>(dst), dstLen);
    return FinishShortOutput("LZHUF", dst, n, dstLen);
}
