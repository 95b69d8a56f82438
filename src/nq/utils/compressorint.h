// Helpers shared by the compressor implementations; not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A decoder that produced fewer than dstLen bytes zeroes the rest of dst, so
// no stale bytes are served as data, and logs the shortfall. Returns written.
ptrdiff_t FinishShortOutput(const char* kind, void* dst, size_t written, size_t dstLen);

// What an LZ window reports as the position of the best match.
enum class MatchChoice {
    kFirstFound,  // the ring position of the first longest match met
    kNearest,     // distance - 1 of the nearest longest match
};

// The sliding window of the LZSS-style coders and its match finder: N ring
// positions (a power of two), a lookahead of F bytes, and matches of at most
// Threshold bytes coded as literals.
//
// The ring carries F - 1 mirror bytes past N so a lookahead string is
// contiguous. Every ring position is a node of one of 256 binary search
// trees, one per first byte; rson[N + 1 + byte] are their roots and N is
// "no node". The decoders use the ring alone.
template <int N, int F, int Threshold, MatchChoice Choice>
struct LZWindow {
    static_assert((N & (N - 1)) == 0, "the window wraps by masking");
    static_assert(N + 256 <= INT16_MAX, "tree links are 16-bit");
    static constexpr int NIL = N;

    unsigned char ring[N + F - 1];
    int16_t lson[N + 1];
    int16_t rson[N + 257];
    int16_t dad[N + 1];
    int matchPosition;
    int matchLength;

    // Zero ring, empty trees.
    void Reset() {
        std::memset(ring, 0, sizeof ring);
        for (int i = N + 1; i <= N + 256; ++i) rson[i] = NIL;
        for (int i = 0; i < N; ++i) dad[i] = NIL;
        matchPosition = matchLength = 0;
    }

    // Inserts the string at r into its tree and leaves the best match in
    // matchPosition / matchLength. A node whose string equals r's in all F
    // bytes is replaced by r.
    void InsertNode(int r) {
        const unsigned char* key = &ring[r];
        int cmp = 1;
        int p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] == NIL) { rson[p] = Link(r); dad[r] = Link(p); return; }
                p = rson[p];
            } else {
                if (lson[p] == NIL) { lson[p] = Link(r); dad[r] = Link(p); return; }
                p = lson[p];
            }
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - ring[p + i]) != 0) break;
            if (Record(i, r, p)) break;
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = Link(r);
        dad[rson[p]] = Link(r);
        if (rson[dad[p]] == p)
            rson[dad[p]] = Link(r);
        else
            lson[dad[p]] = Link(r);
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
                dad[lson[p]] = Link(q);
            }
            rson[q] = rson[p];
            dad[rson[p]] = Link(q);
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = Link(q);
        else
            lson[dad[p]] = Link(q);
        dad[p] = NIL;
    }

    // Slides src through a freshly Reset window and hands every item to the
    // coder: literal(byte) or match(matchPosition, length). Either returns
    // false to stop (output full), which this returns. textSize counts the
    // bytes read.
    template <class Literal, class Match>
    bool Encode(const unsigned char* src, size_t srcLen, size_t& textSize, Literal literal, Match match) {
        size_t inAt = 0;
        int oldest = 0, r = N - F, len = 0;
        for (; len < F && inAt < srcLen; ++len) ring[r + len] = src[inAt++];
        for (int i = 1; i <= F; ++i) InsertNode(r - i);
        InsertNode(r);
        do {
            if (matchLength > len) matchLength = len;
            if (matchLength <= Threshold) {
                matchLength = 1;
                if (!literal(ring[r])) return false;
            } else if (!match(matchPosition, matchLength)) {
                return false;
            }
            const int lastMatchLength = matchLength;
            int i = 0;
            for (; i < lastMatchLength && inAt < srcLen; ++i) {
                const unsigned char c = src[inAt++];
                DeleteNode(oldest);
                ring[oldest] = c;
                if (oldest < F - 1) ring[oldest + N] = c;
                oldest = (oldest + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            textSize += i;
            while (i++ < lastMatchLength) {
                DeleteNode(oldest);
                oldest = (oldest + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        return true;
    }

private:
    static int16_t Link(int node) { return static_cast<int16_t>(node); }

    // Notes that r's string matches p's in its first length bytes. True when
    // the match fills the lookahead, which ends the search.
    bool Record(int length, int r, int p) {
        if constexpr (Choice == MatchChoice::kFirstFound) {
            if (length > matchLength) {
                matchPosition = p;
                matchLength = length;
            }
        } else {
            if (length <= Threshold) return false;
            const int position = ((r - p) & (N - 1)) - 1;
            if (length > matchLength) {
                matchPosition = position;
                matchLength = length;
            } else if (length == matchLength && position < matchPosition) {
                matchPosition = position;
            }
        }
        return matchLength >= F;
    }
};
