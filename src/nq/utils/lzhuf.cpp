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
//   kSymbol  --literal-->  kSymbol
//   kSymbol  --match---->  kCopying (position, length, copied = 0)
//   kCopying --copied == length--> kSymbol
// Output room running out leaves the state as it is, so DecompressMore
// continues a cut-off match in the next buffer. Input that runs out before
// a whole item stops the stream as an error.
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

}  // namespace

struct LZHUFState {
    enum Phase { kSymbol, kCopying };

    size_t textSize;
    size_t codeSize;

    // Input of the current decode and its bit buffer (bits at the top).
    const unsigned char* in;
    size_t inLen;
    size_t inPos;
    uint32_t bitBuf;
    int bitCount;
    uint64_t bitsConsumed;
    bool inputEnded;  // an item needed bits past the end of the input

    // Output of the current encode and its bit buffer (bits at the top).
    unsigned char* out;
    size_t outCapacity;
    uint32_t putBuf;
    int putLen;
    bool outputFull;

    LZWindow<N, F, THRESHOLD, MatchChoice::kNearest> window;

    unsigned freq[T + 1];
    int16_t prnt[T + N_CHAR];  // [T..] maps a symbol to its leaf node
    int16_t son[T];

    Phase phase;
    int copyFrom;
    int copyLength;
    int copied;
    int writePos;
    int symbol;

    void Reset();
    void StartHuff();
    void Reconstruct();
    void Update(int c);

    void StartInput(const void* src, size_t srcLen);
    unsigned GetBits(int n);
    int DecodeChar();
    int DecodePosition();
    size_t Decode(unsigned char* dst, size_t dstLen);

    void PutBits(int n, unsigned value);
    void EncodeChar(int c);
    void EncodePosition(int c);
    void EncodeEnd();
    void Encode(const unsigned char* src, size_t srcLen);
};

void LZHUFState::Reset() {
    textSize = codeSize = 0;
    in = nullptr;
    inLen = inPos = 0;
    bitBuf = 0;
    bitCount = 0;
    bitsConsumed = 0;
    inputEnded = false;
    out = nullptr;
    outCapacity = 0;
    putBuf = 0;
    putLen = 0;
    outputFull = false;
    window.Reset();
    StartHuff();
    phase = kSymbol;
    copyFrom = copyLength = copied = 0;
    writePos = N - F;
    symbol = 0;
}

void LZHUFState::StartHuff() {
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
}

// Counts one more occurrence of symbol c and restores the frequency order.
void LZHUFState::Update(int c) {
    if (freq[R] == MAX_FREQ) Reconstruct();
    c = prnt[c + T];
    do {
        const unsigned k = ++freq[c];
        int l = c + 1;
        if (k > freq[l]) {
            while (k > freq[++l]) {
            }
            --l;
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
            c = l;
        }
    } while ((c = prnt[c]) != 0);
}

// ---- decoding ----

void LZHUFState::StartInput(const void* src, size_t srcLen) {
    in = static_cast<const unsigned char*>(src);
    inLen = in ? srcLen : 0;
    inPos = 0;
    bitBuf = 0;
    bitCount = 0;
    bitsConsumed = 0;
    inputEnded = false;
}

// The next n (1..16) bits; zero bits past the end of the input, which the
// callers detect through bitsConsumed.
unsigned LZHUFState::GetBits(int n) {
    while (bitCount <= 24) {
        const uint32_t b = inPos < inLen ? in[inPos++] : 0;
        bitBuf |= b << (24 - bitCount);
        bitCount += 8;
    }
    const unsigned v = bitBuf >> (32 - n);
    bitBuf <<= n;
    bitCount -= n;
    bitsConsumed += n;
    return v;
}

int LZHUFState::DecodeChar() {
    unsigned c = son[R];
    while (c < static_cast<unsigned>(T)) {
        c += GetBits(1);
        c = son[c];
    }
    c -= T;
    Update(static_cast<int>(c));
    return static_cast<int>(c);
}

int LZHUFState::DecodePosition() {
    const unsigned first = GetBits(8);
    const int extra = kPosition.length[first] - 2;
    const unsigned low = ((first << extra) | GetBits(extra)) & 0x3F;
    return static_cast<int>((kPosition.upper[first] << 6) | low);
}

size_t LZHUFState::Decode(unsigned char* dst, size_t dstLen) {
    const uint64_t available = static_cast<uint64_t>(inLen) * 8;
    size_t n = 0;
    while (n < dstLen) {
        if (phase == kCopying) {
            while (copied < copyLength && n < dstLen) {
                const unsigned char c = window.ring[(copyFrom + copied) & (N - 1)];
                dst[n++] = c;
                window.ring[writePos] = c;
                writePos = (writePos + 1) & (N - 1);
                ++copied;
            }
            if (copied == copyLength) phase = kSymbol;
            continue;
        }
        if (inputEnded) break;
        symbol = DecodeChar();
        if (symbol >= 256) {
            const int position = DecodePosition();
            copyFrom = (writePos - position - 1) & (N - 1);
            copyLength = symbol - 255 + THRESHOLD;
            copied = 0;
        }
        if (bitsConsumed > available) {
            inputEnded = true;
            break;
        }
        if (symbol < 256) {
            dst[n++] = static_cast<unsigned char>(symbol);
            window.ring[writePos] = static_cast<unsigned char>(symbol);
            writePos = (writePos + 1) & (N - 1);
        } else {
            phase = kCopying;
        }
    }
    textSize += n;
    codeSize = inPos;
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
