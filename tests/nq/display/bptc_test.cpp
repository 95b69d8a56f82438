// BC7 and BC6H block decoding. A second decoder written here from the
// format's definition (BC6H endpoint layouts in the definition's own
// notation, parsed at run time; BC7 fields read off a bit array) decodes
// blocks of every mode, and the engine's decoders must agree bit for bit.
// Values worked out by hand pin the arithmetic the two could share.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagetestutil.h"
#include "nq/display/bptc.h"

namespace {

using Block = std::array<uint8_t, 16>;

// Reads a block as one little-endian bit stream: bit i is bit i % 8 of byte i / 8, and Take
// assembles n bits with the first read as the lowest, so byte 0 = 0xB5 gives Take(3) = 5.
struct Bits {
    const Block& b;
    // Next bit to read; shared by successive Take calls, so fields come out in stream order.
    int at = 0;
    int Bit(int i) const { return b[size_t(i / 8)] >> (i % 8) & 1; }
    int Take(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v |= Bit(at++) << i;
        return v;
    }
};

// Writes fields into a block from bit 0 up.
struct BitWriter {
    Block b{};
    int at = 0;
    // Writes the low n bits of value, lowest first, at the current position by OR, so it relies on
    // the zeroed block; Put(1u << 6, 7) writes six zeros then a one.
    void Put(uint32_t value, int n)
    {
        for (int i = 0; i < n; ++i, ++at)
            if (value >> i & 1)
                b[size_t(at / 8)] |= uint8_t(1 << (at % 8));
    }
};

Block RandomBlock(imagetest::Random& r)
{
    Block b;
    for (uint8_t& v : b)
        v = uint8_t(r.Below(256));
    return b;
}

// The reference uses the engine's weight table, which the BPTCTables test pins on its own.
int Weight(int bits, int index) { return BPTCWeights(bits)[index]; }
// Six-bit weight blend with rounding: w = 0 gives a and w = 64 gives b; a = 0, b = 255, w = 21
// gives (5355 + 32) >> 6 = 84.
int Lerp(int a, int b, int w) { return ((64 - w) * a + w * b + 32) >> 6; }

// ---------------------------------------------------------------------------
// BC7 reference

struct RefBC7Mode {
    // As RefDecodeBC7 uses them: ns subsets; pb, rb and isb the widths of the partition, rotation
    // and index-selection fields; cb and ab the color and alpha endpoint widths (0 means alpha
    // 255); epb a p-bit per endpoint, spb one per subset; ib and ib2 index widths (ib2 0: a single
    // index set).
    int ns, pb, rb, isb, cb, ab, epb, spb, ib, ib2;
};
// One row per mode; mode 4, for example, has one subset, 2 rotation bits, 1 selection bit, 5-bit
// color, 6-bit alpha, and 2- and 3-bit indices.
const RefBC7Mode kRefBC7[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Pixel 0 anchors subset 0, and the engine's table gives the other anchors; an anchor's index is
// stored one bit shorter.
bool RefAnchor(int ns, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    for (int s = 1; s < ns; ++s)
        if (BPTCAnchorOf(ns, partition, s) == pixel)
            return true;
    return false;
}

// The reference BC7 decode: bytes red, green, blue, alpha per pixel.
bool RefDecodeBC7(const Block& block, uint8_t out[64])
{
    Bits bits{block};
    // The mode is the count of zero bits before the first one; a zero first byte gives 8 and no
    // decode.
    int mode = 0;
    while (mode < 8 && bits.Take(1) == 0)
        ++mode;
    if (mode == 8)
        return false;
    const RefBC7Mode& m = kRefBC7[mode];
    // A zero-width field reads nothing and yields 0.
    const int partition = bits.Take(m.pb), rotation = bits.Take(m.rb), isb = bits.Take(m.isb);
    int e[3][2][4] = {};  // subset, end, channel
    // Endpoints are stored channel by channel: every red value for each subset and end, then
    // green, blue, alpha.
    for (int c = 0; c < 4; ++c) {
        const int n = c < 3 ? m.cb : m.ab;
        for (int s = 0; s < m.ns; ++s)
            for (int k = 0; k < 2; ++k)
                e[s][k][c] = bits.Take(n);
    }
    int p[3][2] = {};
    for (int s = 0; s < m.ns; ++s)
        for (int k = 0; k < 2; ++k)
            p[s][k] = m.epb ? bits.Take(1) : 0;
    // A shared p-bit overwrites both ends of its subset.
    for (int s = 0; s < m.ns && m.spb; ++s)
        p[s][0] = p[s][1] = bits.Take(1);
    const bool hasP = m.epb || m.spb;
    for (int s = 0; s < m.ns; ++s)
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 4; ++c) {
                const int n = c < 3 ? m.cb : m.ab;
                if (n == 0) {
                    e[s][k][c] = 255;
                    continue;
                }
                // Expansion to 8 bits appends the p-bit, shifts to the top and repeats the top
                // bits below: cb = 5 with 17 gives 136 | 136 >> 5 = 140; mode 6 with 100 and p-bit
                // 1 gives 201.
                int v = hasP ? (e[s][k][c] << 1 | p[s][k]) : e[s][k][c];
                const int width = n + (hasP ? 1 : 0);
                v <<= 8 - width;
                e[s][k][c] = v | v >> width;
            }
    int i1[16], i2[16] = {};
    for (int i = 0; i < 16; ++i)
        i1[i] = bits.Take(m.ib - (RefAnchor(m.ns, partition, i) ? 1 : 0));
    // Only pixel 0 anchors the second index set.
    for (int i = 0; i < 16 && m.ib2; ++i)
        i2[i] = bits.Take(m.ib2 - (i == 0 ? 1 : 0));
    for (int i = 0; i < 16; ++i) {
        const int s = BPTCSubsetOf(m.ns, partition, i);
        int cw = Weight(m.ib, i1[i]), aw = m.ib2 ? Weight(m.ib2, i2[i]) : cw;
        // The selection bit swaps which index set weights color and which weights alpha.
        if (isb)
            std::swap(cw, aw);
        uint8_t px[4];
        for (int c = 0; c < 4; ++c)
            px[c] = uint8_t(Lerp(e[s][0][c], e[s][1][c], c < 3 ? cw : aw));
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue after blending.
        if (rotation)
            std::swap(px[3], px[rotation - 1]);
        // Bytes go out red, green, blue, alpha; the test compares them by memcmp against the
        // engine's words, so byte order in memory matters.
        std::memcpy(out + i * 4, px, 4);
    }
    return true;
}

// ---------------------------------------------------------------------------
// BC6H reference: the endpoint layouts as the definition writes them, from
// bit 0 on; w, x, y, z are the endpoints, d the partition.

struct RefBC6HMode {
    int code;  // 2-bit (0, 1) or 5-bit code value
    // Later endpoints are deltas added to w.
    bool transformed;
    // Width of endpoint w after decoding.
    int bits;
    // Delta widths of x, y and z per channel, used only when transformed.
    int delta[3];
    // Tokens are name[hi:lo] or name[n]; r, g or b followed by w, x, y or z names an endpoint
    // channel.
    const char* layout;
};

// Modes 0 to 9 carry two regions and a partition field d; modes 10 to 13 carry one region.
const RefBC6HMode kRefBC6H[14] = {
    {0, true, 10, {5, 5, 5},
     "gy[4] by[4] bz[4] rw[9:0] gw[9:0] bw[9:0] rx[4:0] gz[4] gy[3:0] gx[4:0] bz[0] gz[3:0] bx[4:0] bz[1] "
     "by[3:0] ry[4:0] bz[2] rz[4:0] bz[3] d[4:0]"},
    {1, true, 7, {6, 6, 6},
     "gy[5] gz[4] gz[5] rw[6:0] bz[0] bz[1] by[4] gw[6:0] by[5] bz[2] gy[4] bw[6:0] bz[3] bz[5] bz[4] rx[5:0] "
     "gy[3:0] gx[5:0] gz[3:0] bx[5:0] by[3:0] ry[5:0] rz[5:0] d[4:0]"},
    {2, true, 11, {5, 4, 4},
     "rw[9:0] gw[9:0] bw[9:0] rx[4:0] rw[10] gy[3:0] gx[3:0] gw[10] bz[0] gz[3:0] bx[3:0] bw[10] bz[1] by[3:0] "
     "ry[4:0] bz[2] rz[4:0] bz[3] d[4:0]"},
    {6, true, 11, {4, 5, 4},
     "rw[9:0] gw[9:0] bw[9:0] rx[3:0] rw[10] gz[4] gy[3:0] gx[4:0] gw[10] gz[3:0] bx[3:0] bw[10] bz[1] by[3:0] "
     "ry[3:0] bz[0] bz[2] rz[3:0] gy[4] bz[3] d[4:0]"},
    {10, true, 11, {4, 4, 5},
     "rw[9:0] gw[9:0] bw[9:0] rx[3:0] rw[10] by[4] gy[3:0] gx[3:0] gw[10] bz[0] gz[3:0] bx[4:0] bw[10] by[3:0] "
     "ry[3:0] bz[1] bz[2] rz[3:0] bz[4] bz[3] d[4:0]"},
    {14, true, 9, {5, 5, 5},
     "rw[8:0] by[4] gw[8:0] gy[4] bw[8:0] bz[4] rx[4:0] gz[4] gy[3:0] gx[4:0] bz[0] gz[3:0] bx[4:0] bz[1] "
     "by[3:0] ry[4:0] bz[2] rz[4:0] bz[3] d[4:0]"},
    {18, true, 8, {6, 5, 5},
     "rw[7:0] gz[4] by[4] gw[7:0] bz[2] gy[4] bw[7:0] bz[3] bz[4] rx[5:0] gy[3:0] gx[4:0] bz[0] gz[3:0] bx[4:0] "
     "bz[1] by[3:0] ry[5:0] rz[5:0] d[4:0]"},
    {22, true, 8, {5, 6, 5},
     "rw[7:0] bz[0] by[4] gw[7:0] gy[5] gy[4] bw[7:0] gz[5] bz[4] rx[4:0] gz[4] gy[3:0] gx[5:0] gz[3:0] bx[4:0] "
     "bz[1] by[3:0] ry[4:0] bz[2] rz[4:0] bz[3] d[4:0]"},
    {26, true, 8, {5, 5, 6},
     "rw[7:0] bz[1] by[4] gw[7:0] by[5] gy[4] bw[7:0] bz[5] bz[4] rx[4:0] gz[4] gy[3:0] gx[4:0] bz[0] gz[3:0] "
     "bx[5:0] by[3:0] ry[4:0] bz[2] rz[4:0] bz[3] d[4:0]"},
    {30, false, 6, {6, 6, 6},
     "rw[5:0] gz[4] bz[0] bz[1] by[4] gw[5:0] gy[5] by[5] bz[2] gy[4] bw[5:0] gz[5] bz[3] bz[5] bz[4] rx[5:0] "
     "gy[3:0] gx[5:0] gz[3:0] bx[5:0] by[3:0] ry[5:0] rz[5:0] d[4:0]"},
    {3, false, 10, {10, 10, 10}, "rw[9:0] gw[9:0] bw[9:0] rx[9:0] gx[9:0] bx[9:0]"},
    {7, true, 11, {9, 9, 9}, "rw[9:0] gw[9:0] bw[9:0] rx[8:0] rw[10] gx[8:0] gw[10] bx[8:0] bw[10]"},
    {11, true, 12, {8, 8, 8}, "rw[9:0] gw[9:0] bw[9:0] rx[7:0] rw[10:11] gx[7:0] gw[10:11] bx[7:0] bw[10:11]"},
    {15, true, 16, {4, 4, 4}, "rw[9:0] gw[9:0] bw[9:0] rx[3:0] rw[10:15] gx[3:0] gw[10:15] bx[3:0] bw[10:15]"},
};

// Treats the top of a bits-wide value as the sign: 1023 in 10 bits is -1.
int RefSignExtend(int v, int bits) { return (v & (1 << (bits - 1))) ? v - (1 << bits) : v; }

// Unsigned: 0 and widths of 15 or more pass unchanged, the largest value maps to 0xFFFF, others to
// ((v << 16) + 0x8000) >> bits, so 512 in 10 bits gives 32800. Signed works on the magnitude:
// 10-bit -1 gives ((1 << 15) + 0x4000) >> 9 = 96, negated.
int RefUnquantize(int v, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || v == 0)
            return v;
        return v == (1 << bits) - 1 ? 0xFFFF : ((v << 16) + 0x8000) >> bits;
    }
    if (bits >= 16)
        return v;
    const int s = v < 0 ? -1 : 1, a = v * s;
    const int q = a == 0 ? 0 : a >= (1 << (bits - 1)) - 1 ? 0x7FFF : ((a << 15) + 0x4000) >> (bits - 1);
    return q * s;
}

// Mode number of a block by its code, -1 reserved.
int RefBC6HModeOf(const Block& b)
{
    // Modes 0 and 1 use two-bit codes 0 and 1; the rest use five bits whose low two are 2 or 3, so
    // a code missing from the table, like 19, is reserved.
    const int two = b[0] & 3, five = b[0] & 31;
    for (int m = 0; m < 14; ++m)
        if ((m < 2 && kRefBC6H[m].code == two) || (m >= 2 && two >= 2 && kRefBC6H[m].code == five))
            return m;
    return -1;
}

// The reference BC6H decode: three halves per pixel, or false.
bool RefDecodeBC6H(const Block& block, bool isSigned, uint16_t out[48])
{
    const int mode = RefBC6HModeOf(block);
    if (mode < 0)
        return false;
    const RefBC6HMode& m = kRefBC6H[mode];
    // The layout stream starts right after the 2- or 5-bit code.
    Bits bits{block, mode < 2 ? 2 : 5};
    std::map<std::string, int> field;
    std::istringstream tokens(m.layout);
    for (std::string t; tokens >> t;) {
        const std::string name = t.substr(0, t.find('['));
        int hi = 0, lo = 0;
        if (t.find(':') != std::string::npos)
            std::sscanf(t.c_str() + t.find('[') + 1, "%d:%d", &hi, &lo);
        else
            hi = lo = std::atoi(t.c_str() + t.find('[') + 1);
        // The bound after the colon is read first, so [9:0] reads bits 0 to 9 while [10:11] reads
        // bit 11 and then 10; fields start at 0 through the map's operator[].
        for (int b = lo;; b += hi >= lo ? 1 : -1) {  // lo comes first in the stream
            field[name] |= bits.Take(1) << b;
            if (b == hi)
                break;
        }
    }
    const bool twoRegions = mode < 10;
    const char* const ends[4] = {"w", "x", "y", "z"};
    const char channels[3] = {'r', 'g', 'b'};
    int e[4][3];
    // w is only sign-extended; in transformed modes x, y and z are w plus the sign-extended delta,
    // wrapped to the endpoint width and then sign-extended if signed, so with 7 bits w = 100 and a
    // 6-bit delta 63 (-1) give 99.
    for (int k = 0; k < (twoRegions ? 4 : 2); ++k)
        for (int c = 0; c < 3; ++c) {
            int v = field[std::string(1, channels[c]) + ends[k]];
            if (k == 0) {
                if (isSigned)
                    v = RefSignExtend(v, m.bits);
            } else if (m.transformed) {
                v = (e[0][c] + RefSignExtend(v, m.delta[c])) & ((1 << m.bits) - 1);
                if (isSigned)
                    v = RefSignExtend(v, m.bits);
            } else if (isSigned) {
                v = RefSignExtend(v, m.bits);
            }
            e[k][c] = v;
        }
    // Unquantising waits until every delta is resolved, since deltas add to the quantised w.
    for (int k = 0; k < (twoRegions ? 4 : 2); ++k)
        for (int c = 0; c < 3; ++c)
            e[k][c] = RefUnquantize(e[k][c], m.bits, isSigned);
    const int partition = twoRegions ? field["d"] : 0, ib = twoRegions ? 3 : 4;
    for (int i = 0; i < 16; ++i) {
        const int region = twoRegions ? BPTCSubsetOf(2, partition, i) : 0;
        // Indices follow the layout's last bit, 3 per pixel with two regions or 4 with one, one
        // bit fewer at anchors.
        const int w = Weight(ib, bits.Take(ib - (RefAnchor(twoRegions ? 2 : 1, partition, i) ? 1 : 0)));
        for (int c = 0; c < 3; ++c) {
            const int v = Lerp(e[region * 2][c], e[region * 2 + 1][c], w);
            int h;
            // Unsigned scales by 31/64 (0xFFFF gives 31743); signed scales the magnitude by 31/32
            // and stores the sign in bit 15.
            if (!isSigned)
                h = v * 31 / 64;
            else
                h = v < 0 ? 0x8000 | (-v * 31) >> 5 : (v * 31) >> 5;
            out[i * 3 + c] = uint16_t(h);
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

TEST(BPTCTables, PartitionsAndAnchorsAreConsistent)
{
    // For 2 and 3 subsets and all 64 partitions: pixel 0 in subset 0, no subset empty, each anchor
    // inside its subset, no partition repeated.
    for (int ns : {2, 3}) {
        std::set<std::vector<int>> seen;
        for (int p = 0; p < 64; ++p) {
            std::vector<int> subsets;
            std::vector<int> count(size_t(ns), 0);
            for (int i = 0; i < 16; ++i) {
                subsets.push_back(BPTCSubsetOf(ns, p, i));
                ++count[size_t(subsets.back())];
            }
            EXPECT_EQ(subsets[0], 0) << ns << " subsets, partition " << p;
            for (int s = 0; s < ns; ++s) {
                EXPECT_GT(count[size_t(s)], 0) << ns << " subsets, partition " << p;
                const int anchor = BPTCAnchorOf(ns, p, s);
                EXPECT_EQ(BPTCSubsetOf(ns, p, anchor), s)
                    << "anchor of subset " << s << ", " << ns << " subsets, partition " << p;
            }
            EXPECT_TRUE(seen.insert(subsets).second) << "partition " << p << " repeats";
        }
    }
    // Spot values of the tables as the definition draws them.
    EXPECT_EQ(BPTCSubsetOf(2, 0, 2), 1);   // 0011 in every row
    EXPECT_EQ(BPTCSubsetOf(2, 13, 8), 1);  // lower half
    EXPECT_EQ(BPTCAnchorOf(2, 17, 1), 2);
    EXPECT_EQ(BPTCAnchorOf(3, 0, 1), 3);
    EXPECT_EQ(BPTCAnchorOf(3, 0, 2), 15);
    EXPECT_EQ(BPTCAnchorOf(3, 59, 1), 13);
    const int w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BPTCWeights(3)[i], w3[i]);
    EXPECT_EQ(BPTCWeights(2)[1], 21);
    EXPECT_EQ(BPTCWeights(4)[7], 30);
}

TEST(BPTCTables, BlockBitsComeLowestFirst)
{
    const uint8_t bytes[16] = {0xB5, 0x01, 0, 0, 0, 0, 0, 0x80, 0x03, 0, 0, 0, 0, 0, 0, 0xFF};
    // Reading starts at bit 0 and position advances with each call, so the second call starts at
    // bit 3.
    Block128 b(bytes);
    EXPECT_EQ(b.ExtractBlockBits(3), 5u);    // 101
    EXPECT_EQ(b.ExtractBlockBits(6), 0x36u); // 10110 and the low bit of byte 1
    b.position = 63;
    EXPECT_EQ(b.ExtractBlockBits(3), 7u);    // bit 63 and bits 64, 65 across the halves
    b.position = 120;
    EXPECT_EQ(b.ExtractBlockBits(8), 0xFFu);
}

// ---------------------------------------------------------------------------
// BC7

TEST(BC7, EveryModeMatchesTheReferenceDecoder)
{
    // Fixed seeds make any failing block repeatable.
    imagetest::Random r(17);
    for (int mode = 0; mode < 8; ++mode) {
        for (int n = 0; n < 400; ++n) {
            Block b = RandomBlock(r);
            SetModeBC7(b.data(), mode);
            ASSERT_EQ(GetModeBC7(b.data()), mode);
            uint8_t expected[64];
            ASSERT_TRUE(RefDecodeBC7(b, expected));
            uint32_t words[16];
            // A full mask and no flags allow every mode.
            ASSERT_TRUE(DecodeBlockBC7(b.data(), 0xFFFFFFFF, 0, words));
            ASSERT_EQ(std::memcmp(words, expected, 64), 0) << "mode " << mode << " block " << n;
        }
    }
}

// Mode 6 has 7-bit endpoints with a p-bit each and 4-bit indices; the unwritten index bits stay
// zero, so every pixel takes endpoint 0.
TEST(BC7, ModeSixWithIndicesZeroGivesEndpointZero)
{
    BitWriter w;
    // Six zeros then a one select mode 6, so byte 0 is 0x40.
    w.Put(1u << 6, 7);  // mode 6
    const int red0 = 100, green0 = 50, blue0 = 25, alpha0 = 127;
    // Channel by channel: endpoint 0 then endpoint 1 of red, green, blue, alpha.
    for (int v : {red0, 3, green0, 3, blue0, 3, alpha0, 3})  // endpoint 0 and 1 per channel
        w.Put(uint32_t(v), 7);
    w.Put(1, 1);  // p-bit of endpoint 0
    w.Put(0, 1);
    ASSERT_EQ(GetModeBC7(w.b.data()), 6);
    ASSERT_EQ(w.b[0], 0x40);
    uint32_t out[16];
    ASSERT_TRUE(DecodeBlockBC7(w.b.data(), 0xFFFFFFFF, 0, out));
    const uint8_t expected[4] = {201, 101, 51, 255};  // each (v << 1) | 1: red, green, blue, alpha
    for (uint32_t word : out)
        EXPECT_EQ(std::memcmp(&word, expected, 4), 0);
}

// The mask has a bit per mode (0xFFFFFFF7 clears mode 3); the pattern in out shows a refused block
// writes nothing.
TEST(BC7, RefusedBlocksLeaveTheOutputAlone)
{
    imagetest::Random r(5);
    struct Case {
        int mode;  // -1: byte 0 is zero
        uint32_t mask;
        uint32_t flags;
    };
    const Case cases[] = {
        {-1, 0xFFFFFFFF, 0}, {3, 0xFFFFFFF7, 0},
        {4, 0xFFFFFFFF, BC7_REJECT_MODES_4_TO_7}, {7, 0xFFFFFFFF, BC7_REJECT_MODES_4_TO_7},
        {0, 0xFFFFFFFF, BC7_REJECT_MODES_0_TO_3}, {3, 0xFFFFFFFF, BC7_REJECT_MODES_0_TO_3},
    };
    for (const Case& c : cases) {
        Block b = RandomBlock(r);
        if (c.mode < 0)
            b[0] = 0;
        else
            SetModeBC7(b.data(), c.mode);
        uint32_t out[16];
        std::fill(std::begin(out), std::end(out), 0x12345678u);
        EXPECT_FALSE(DecodeBlockBC7(b.data(), c.mask, c.flags, out)) << c.mode;
        for (uint32_t word : out)
            EXPECT_EQ(word, 0x12345678u);
    }
    // A block with no set bit in byte 0 has no mode.
    Block b{};
    EXPECT_EQ(GetModeBC7(b.data()), -1);
    // The flags keep the other half.
    SetModeBC7(b.data(), 5);
    uint32_t out[16];
    EXPECT_TRUE(DecodeBlockBC7(b.data(), 0xFFFFFFFF, BC7_REJECT_MODES_0_TO_3, out));
    SetModeBC7(b.data(), 2);
    EXPECT_TRUE(DecodeBlockBC7(b.data(), 0xFFFFFFFF, BC7_REJECT_MODES_4_TO_7, out));
}

// SetModeBC7 clears the bits below and at the mode, sets the mode bit and keeps those above: 0xF0
// to 0xF4 for mode 2, then 0xF5 for mode 0 (bit 2 kept), then 0x80 for mode 7.
TEST(BC7, SetModeKeepsTheBitsAboveTheMode)
{
    uint8_t block[16] = {0xF0};
    SetModeBC7(block, 2);
    EXPECT_EQ(block[0], 0xF4);
    SetModeBC7(block, 0);
    EXPECT_EQ(block[0], 0xF5);
    SetModeBC7(block, 7);
    EXPECT_EQ(block[0], 0x80);
}

// ---------------------------------------------------------------------------
// BC6H

TEST(BC6H, EveryModeSignedAndUnsignedMatchesTheReferenceDecoder)
{
    imagetest::Random r(29);
    for (int mode = 0; mode < 14; ++mode)
        for (bool isSigned : {false, true})
            for (int n = 0; n < 300; ++n) {
                Block b = RandomBlock(r);
                SetModeBC6H(b.data(), mode);
                ASSERT_EQ(GetModeBC6H(b.data()), mode);
                uint16_t expected[48];
                ASSERT_TRUE(RefDecodeBC6H(b, isSigned, expected));
                uint64_t out[16];
                // Each output word packs red, green and blue in 16-bit lanes from the low end.
                ASSERT_EQ(DecodeBlockBC6H(b.data(), 0xFFFFFFFF, isSigned, out), 1);
                for (int i = 0; i < 16; ++i) {
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(uint16_t(out[i] >> (16 * c)), expected[i * 3 + c])
                            << "mode " << mode << (isSigned ? " signed" : " unsigned") << " block " << n
                            << " pixel " << i << " channel " << c;
                    ASSERT_EQ(out[i] >> 48, 0u);  // the fourth value is always 0
                }
            }
}

TEST(BC6H, ReservedCodesAndMaskedModesAreNotDecoded)
{
    imagetest::Random r(31);
    for (int code : {19, 23, 27, 31}) {
        Block b = RandomBlock(r);
        // The upper three bits stay random; only the five-bit code is reserved.
        b[0] = uint8_t((b[0] & 0xE0) | code);
        EXPECT_EQ(GetModeBC6H(b.data()), -1) << code;
        uint64_t out[16];
        std::fill(std::begin(out), std::end(out), 0x1111222233334444u);
        EXPECT_EQ(DecodeBlockBC6HUnsigned(b.data(), 0xFFFFFFFF, out), 0);
        EXPECT_EQ(DecodeBlockBC6HSigned(b.data(), 0xFFFFFFFF, out), 0);
        for (uint64_t v : out)
            EXPECT_EQ(v, 0x1111222233334444u);
    }
    Block b = RandomBlock(r);
    SetModeBC6H(b.data(), 12);
    uint64_t out[16];
    // The mask bit for mode 12 alone decides whether the block decodes.
    EXPECT_EQ(DecodeBlockBC6HUnsigned(b.data(), ~(1u << 12), out), 0);
    EXPECT_EQ(DecodeBlockBC6HUnsigned(b.data(), 1u << 12, out), 1);
}

TEST(BC6H, ModeCodesAndWhatSetModeKeeps)
{
    const int codes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    for (int mode = 0; mode < 14; ++mode) {
        uint8_t block[16] = {0xFF};
        SetModeBC6H(block, mode);
        // Modes 0 and 1 replace only the low two bits, the rest the low five; starting from 0xFF
        // shows what is kept.
        EXPECT_EQ(block[0], (mode < 2 ? 0xFC : 0xE0) | codes[mode]) << mode;
        EXPECT_EQ(GetModeBC6H(block), mode);
    }
}

TEST(BC6H, HandWorkedOneRegionBlock)
{
    // Mode 10 (10-bit endpoints, not transformed): w = (1023, 0, 512),
    // x = (0, 1023, 512), all indices 0 except pixel 15 at index 15.
    BitWriter w;
    // Mode 10's five-bit code is 3, followed by w and x as six 10-bit fields.
    w.Put(3, 5);
    for (int v : {1023, 0, 512, 0, 1023, 512})
        w.Put(uint32_t(v), 10);
    w.Put(0, 3);  // anchor index
    for (int i = 1; i < 15; ++i)
        w.Put(0, 4);
    w.Put(15, 4);
    // 5 + 60 + 3 + 15 × 4 bits fill the whole block.
    ASSERT_EQ(w.at, 128);
    uint64_t out[16];
    ASSERT_EQ(DecodeBlockBC6HUnsigned(w.b.data(), 0xFFFFFFFF, out), 1);
    // 1023 unquantises to 0xFFFF, scaled 0xFFFF * 31 / 64 = 31743 (0x7BFF);
    // 512 to ((512 << 16) + 0x8000) >> 10 = 32800, scaled 15887.
    EXPECT_EQ(out[0], uint64_t(15887) << 32 | 0 << 16 | 31743);
    // Pixel 15's index 15 gives endpoint x = (0, 1023, 512).
    EXPECT_EQ(out[15], uint64_t(15887) << 32 | uint64_t(31743) << 16 | 0);
    // Signed: 1023 is -1 in 10 bits, magnitude 1 unquantises to
    // ((1 << 15) + 0x4000) >> 9 = 96, scaled -(96 * 31 >> 5) = -93.
    ASSERT_EQ(DecodeBlockBC6HSigned(w.b.data(), 0xFFFFFFFF, out), 1);
    // Red 1023 is signed -1, giving the sign bit plus magnitude 93.
    EXPECT_EQ(out[0] & 0xFFFF, 0x8000u | 93u);
    EXPECT_EQ(out[0] >> 32 & 0xFFFF, 0x8000u | ((0x7FFF * 31) >> 5));  // -512: the most negative, clamped
}
