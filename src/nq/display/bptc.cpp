// BC7 and BC6H block decoders. See bptc.h.
//
// BC7 block, from bit 0: the mode as a unary code (mode m is m zero bits and
// a one), partition, rotation, index selection, the colour endpoints channel
// by channel (all reds of every subset's two endpoints, then greens, blues,
// alphas), p-bits (one per endpoint, or one per subset), then the primary and
// secondary indices. The first pixel of each subset (its anchor) stores one
// index bit less.
//
// BC6H block, from bit 0: a 2-bit mode code (0, 1) or a 5-bit one (2-bit low
// part 2 or 3), then the mode's own mix of endpoint bits (the tables below,
// field by field in stream order), then the partition (two-region modes) and
// the indices. Endpoints w (region 0 first end) carry the base precision;
// x, y, z are deltas from w in the transformed modes.
#include "nq/display/bptc.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Shared tables

// Two subsets: bit i set puts pixel i in subset 1.
const uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three subsets: the subset of each pixel, row by row.
const uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// Anchor pixel of subset 1 in the two-subset partitions.
const uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};

// Anchor pixels of subsets 1 and 2 in the three-subset partitions.
const uint8_t kAnchor3Second[64] = {
    3,  3,  15, 15, 8,  3, 15, 15, 8, 8, 6,  6,  6,  5, 3, 3,  3, 3,  8,  15, 3, 3,
    6,  10, 5,  8,  8,  6, 8,  5,  15, 15, 8,  15, 3,  5, 6, 10, 8, 15, 15, 3,  15, 5,
    15, 15, 15, 15, 3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
// Indexed by partition like kAnchor3Second; IsAnchor checks both, and BPTCAnchorOf returns this
// table's entry for subset 2.
const uint8_t kAnchor3Third[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Weights on a 0 to 64 scale for Interpolate, picked by the index value; a 2-bit index 1 gives
// weight 21, so endpoints 0 and 255 blend to (21 * 255 + 32) >> 6 = 84.
const uint8_t kWeights2[4] = {0, 21, 43, 64};
// The 3-bit index table, also used by BC6H two-region modes.
const uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
// The 4-bit index table; BPTCWeights returns it for any width other than 2 or 3.
const uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Has no range checks of its own; a subset count other than 2 or 3 (a one-subset mode) puts every
// pixel in subset 0.
inline int SubsetOf(int subsets, int partition, int pixel)
{
    if (subsets == 2)
        return (kPartitions2[partition] >> pixel) & 1;
    if (subsets == 3)
        return kPartitions3[partition][pixel];
    return 0;
}

// Pixel 0 always anchors subset 0, whatever the partition, so one-subset modes have only that
// anchor; with three subsets, a pixel is an anchor if it matches either subset's table entry.
inline bool IsAnchor(int subsets, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == kAnchor2[partition];
    if (subsets == 3)
        return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
    return false;
}

// The +32 rounds to the nearest value before the divide by 64; weight 0 gives e0 exactly and
// weight 64 gives e1 exactly.
inline int Interpolate(int e0, int e1, int weight) { return ((64 - weight) * e0 + weight * e1 + 32) >> 6; }

// ---------------------------------------------------------------------------
// BC7

struct BC7Mode {
    // Number of subsets, 1 to 3; partitionBits is 0 when there is one.
    uint8_t subsets;
    uint8_t partitionBits;
    // Rotation and index selection fields are present only in the one-subset modes that carry
    // alpha.
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    // Per-channel endpoint width before any p-bit is appended.
    uint8_t colourBits;
    // 0 for opaque modes, whose alpha is then 255 at every endpoint.
    uint8_t alphaBits;
    uint8_t endpointPBits;  // one p-bit per endpoint
    uint8_t sharedPBits;    // one p-bit per subset
    // Primary index width; each anchor pixel stores one bit less.
    uint8_t indexBits;
    // Secondary index width, 0 when the mode has a single index set.
    uint8_t index2Bits;
};

// Indexed by mode number. Mode 4 as a check: 5 mode bits, 2 rotation, 1 selection, 30 colour bits,
// 12 alpha bits, 31 primary and 47 secondary index bits add up to the 128 of a block.
const BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// A value of `bits` bits (4 to 8) widened to 8 by repeating its top bits.
inline int Expand8(int value, int bits)
{
    // Needs bits of at least 4 so that one OR fills every low bit: the 5-bit value 31 becomes 248
    // | 7 = 255, and 16 becomes 128 | 4 = 132.
    value <<= 8 - bits;
    return value | (value >> bits);
}

inline uint32_t PackRGBA(int r, int g, int b, int a)
{
    // Red sits in the low byte and alpha in the high byte, so on a little-endian machine the bytes
    // lie in memory as R, G, B, A.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Endpoints [subset][end][channel], widened to 8 bits.
void ReadBC7Endpoints(Block128& bits, const BC7Mode& m, int endpoints[3][2][4])
{
    // Reads channel by channel with red, green and blue at colourBits and alpha at alphaBits,
    // matching the stream order.
    const int channels = m.alphaBits ? 4 : 3;
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                endpoints[s][e][c] = int(bits.ExtractBlockBits(c < 3 ? m.colourBits : m.alphaBits));
    // Zero unless the mode carries p-bits, so the p-bit term adds nothing for modes without them.
    int pbits[3][2] = {};
    if (m.endpointPBits)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                pbits[s][e] = int(bits.ExtractBlockBits(1));
    // A shared p-bit is read once per subset and copied to both of its endpoints.
    if (m.sharedPBits)
        for (int s = 0; s < m.subsets; ++s)
            pbits[s][0] = pbits[s][1] = int(bits.ExtractBlockBits(1));
    // In the table no mode has both kinds of p-bit, so withP is 0 or 1; the raw value is shifted
    // left and the p-bit becomes its new low bit, as in mode 0, where 4 colour bits plus the p-bit
    // are widened from 5 bits.
    const int withP = m.endpointPBits | m.sharedPBits;
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 3; ++c)
                endpoints[s][e][c] = Expand8(endpoints[s][e][c] << withP | pbits[s][e] * withP, m.colourBits + withP);
            // Without alpha bits each endpoint's alpha is 255, so the interpolated alpha is 255
            // too.
            endpoints[s][e][3] =
                m.alphaBits ? Expand8(endpoints[s][e][3] << withP | pbits[s][e] * withP, m.alphaBits + withP) : 255;
        }
}

// Mode 1 alone: two subsets, 6-bit colour with one shared p-bit per subset,
// 3-bit indices, no alpha. The commonest mode of opaque textures.
void DecodeBC7Mode1(Block128& bits, uint32_t output[16])
{
    // The caller has already consumed the mode's unary bits, so the 6-bit partition comes next.
    const int partition = int(bits.ExtractBlockBits(6));
    int endpoints[2][2][3];
    // Each 6-bit value is shifted left one place to leave room for its subset's p-bit.
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s)
            for (int e = 0; e < 2; ++e)
                endpoints[s][e][c] = int(bits.ExtractBlockBits(6)) << 1;
    // One p-bit per subset fills bit 0 of all six values of that subset; 63 with p-bit 1 gives
    // 127, and Expand8(127, 7) is 254 | 1 = 255.
    for (int s = 0; s < 2; ++s) {
        const int p = int(bits.ExtractBlockBits(1));
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 3; ++c)
                endpoints[s][e][c] = Expand8(endpoints[s][e][c] | p, 7);
    }
    const uint16_t mask = kPartitions2[partition];
    // Pixel 0 and this pixel store 2-bit indices, the rest 3-bit ones: 46 index bits, which with 2
    // mode, 6 partition, 72 endpoint and 2 p-bits fill the 128.
    const int anchor = kAnchor2[partition];
    for (int i = 0; i < 16; ++i) {
        const int s = (mask >> i) & 1;
        // An anchor's 2-bit index still looks up the 3-bit table, so it reaches only the first
        // four weights.
        const int w = kWeights3[bits.ExtractBlockBits(i == 0 || i == anchor ? 2 : 3)];
        const int(&e)[2][3] = endpoints[s];
        // Alpha is always 255 in this mode.
        output[i] = PackRGBA(Interpolate(e[0][0], e[1][0], w), Interpolate(e[0][1], e[1][1], w),
                             Interpolate(e[0][2], e[1][2], w), 255);
    }
}

void DecodeBC7General(Block128& bits, int mode, uint32_t output[16])
{
    const BC7Mode& m = kBC7Modes[mode];
    // Zero-width fields give 0 and consume nothing, so modes without partition, rotation or index
    // selection read no bits for them.
    const int partition = int(bits.ExtractBlockBits(m.partitionBits));
    const int rotation = int(bits.ExtractBlockBits(m.rotationBits));
    const int indexSelection = int(bits.ExtractBlockBits(m.indexSelectionBits));
    int endpoints[3][2][4];
    ReadBC7Endpoints(bits, m, endpoints);

    uint8_t index1[16], index2[16] = {};
    // All primary indices come before any secondary one, as in the stream.
    for (int i = 0; i < 16; ++i)
        index1[i] = uint8_t(bits.ExtractBlockBits(m.indexBits - (IsAnchor(m.subsets, partition, i) ? 1 : 0)));
    // The secondary set is present only in one-subset modes, so pixel 0 is its only anchor.
    if (m.index2Bits)
        for (int i = 0; i < 16; ++i)
            index2[i] = uint8_t(bits.ExtractBlockBits(m.index2Bits - (i == 0 ? 1 : 0)));

    const uint8_t* weights1 = BPTCWeights(m.indexBits);
    // Without a secondary set this just repeats weights1; alphaWeight then takes the colour weight
    // below.
    const uint8_t* weights2 = m.index2Bits ? BPTCWeights(m.index2Bits) : weights1;
    for (int i = 0; i < 16; ++i) {
        const int(&e)[2][4] = endpoints[SubsetOf(m.subsets, partition, i)];
        int colourWeight = weights1[index1[i]];
        int alphaWeight = m.index2Bits ? weights2[index2[i]] : colourWeight;
        // With index selection, colour uses the secondary index and alpha the primary one: in mode
        // 4 colour then gets 3-bit weights and alpha 2-bit ones.
        if (indexSelection)
            std::swap(colourWeight, alphaWeight);
        int rgba[4];
        for (int c = 0; c < 3; ++c)
            rgba[c] = Interpolate(e[0][c], e[1][c], colourWeight);
        rgba[3] = Interpolate(e[0][3], e[1][3], alphaWeight);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue; rotation 2 swaps rgba[3] with
        // rgba[1].
        if (rotation)
            std::swap(rgba[3], rgba[rotation - 1]);
        output[i] = PackRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

// ---------------------------------------------------------------------------
// BC6H

enum Field : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, D };

// Bits msb..lsb of a field, stored from lsb on: lsb first in the stream,
// towards msb (a run whose msb is below its lsb is stored reversed).
struct BitRun {
    // Which endpoint value (or D, the partition) these bits belong to.
    uint8_t field;
    // Bit positions within the field; the existing run comment gives the order in which stream
    // bits land there.
    uint8_t msb;
    uint8_t lsb;
};

struct BC6HMode {
    uint8_t code;       // value of the 2- or 5-bit mode code
    uint8_t codeBits;
    bool transformed;   // x, y, z are deltas from w
    uint8_t endpointBits;
    // Only the transformed modes read these as delta widths.
    uint8_t deltaBits[3];  // red, green, blue precision of x, y, z
    // 1 or 2; the endpoint count is twice this.
    uint8_t regions;
    // Unused trailing entries stay zero-filled, which DecodeBC6HMode treats as the end of the
    // list.
    BitRun runs[24];
};

// clang-format off
const BC6HMode kBC6HModes[14] = {
    {0, 2, true, 10, {5, 5, 5}, 2,
     {{GY,4,4},{BY,4,4},{BZ,4,4},{RW,9,0},{GW,9,0},{BW,9,0},{RX,4,0},{GZ,4,4},{GY,3,0},{GX,4,0},{BZ,0,0},
      {GZ,3,0},{BX,4,0},{BZ,1,1},{BY,3,0},{RY,4,0},{BZ,2,2},{RZ,4,0},{BZ,3,3},{D,4,0}}},
    {1, 2, true, 7, {6, 6, 6}, 2,
     {{GY,5,5},{GZ,4,4},{GZ,5,5},{RW,6,0},{BZ,0,0},{BZ,1,1},{BY,4,4},{GW,6,0},{BY,5,5},{BZ,2,2},{GY,4,4},
      {BW,6,0},{BZ,3,3},{BZ,5,5},{BZ,4,4},{RX,5,0},{GY,3,0},{GX,5,0},{GZ,3,0},{BX,5,0},{BY,3,0},{RY,5,0},
      {RZ,5,0},{D,4,0}}},
    {2, 5, true, 11, {5, 4, 4}, 2,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,4,0},{RW,10,10},{GY,3,0},{GX,3,0},{GW,10,10},{BZ,0,0},{GZ,3,0},
      {BX,3,0},{BW,10,10},{BZ,1,1},{BY,3,0},{RY,4,0},{BZ,2,2},{RZ,4,0},{BZ,3,3},{D,4,0}}},
    {6, 5, true, 11, {4, 5, 4}, 2,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,3,0},{RW,10,10},{GZ,4,4},{GY,3,0},{GX,4,0},{GW,10,10},{GZ,3,0},
      {BX,3,0},{BW,10,10},{BZ,1,1},{BY,3,0},{RY,3,0},{BZ,0,0},{BZ,2,2},{RZ,3,0},{GY,4,4},{BZ,3,3},{D,4,0}}},
    {10, 5, true, 11, {4, 4, 5}, 2,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,3,0},{RW,10,10},{BY,4,4},{GY,3,0},{GX,3,0},{GW,10,10},{BZ,0,0},
      {GZ,3,0},{BX,4,0},{BW,10,10},{BY,3,0},{RY,3,0},{BZ,1,1},{BZ,2,2},{RZ,3,0},{BZ,4,4},{BZ,3,3},{D,4,0}}},
    {14, 5, true, 9, {5, 5, 5}, 2,
     {{RW,8,0},{BY,4,4},{GW,8,0},{GY,4,4},{BW,8,0},{BZ,4,4},{RX,4,0},{GZ,4,4},{GY,3,0},{GX,4,0},{BZ,0,0},
      {GZ,3,0},{BX,4,0},{BZ,1,1},{BY,3,0},{RY,4,0},{BZ,2,2},{RZ,4,0},{BZ,3,3},{D,4,0}}},
    {18, 5, true, 8, {6, 5, 5}, 2,
     {{RW,7,0},{GZ,4,4},{BY,4,4},{GW,7,0},{BZ,2,2},{GY,4,4},{BW,7,0},{BZ,3,3},{BZ,4,4},{RX,5,0},{GY,3,0},
      {GX,4,0},{BZ,0,0},{GZ,3,0},{BX,4,0},{BZ,1,1},{BY,3,0},{RY,5,0},{RZ,5,0},{D,4,0}}},
    {22, 5, true, 8, {5, 6, 5}, 2,
     {{RW,7,0},{BZ,0,0},{BY,4,4},{GW,7,0},{GY,5,5},{GY,4,4},{BW,7,0},{GZ,5,5},{BZ,4,4},{RX,4,0},{GZ,4,4},
      {GY,3,0},{GX,5,0},{GZ,3,0},{BX,4,0},{BZ,1,1},{BY,3,0},{RY,4,0},{BZ,2,2},{RZ,4,0},{BZ,3,3},{D,4,0}}},
    {26, 5, true, 8, {5, 5, 6}, 2,
     {{RW,7,0},{BZ,1,1},{BY,4,4},{GW,7,0},{BY,5,5},{GY,4,4},{BW,7,0},{BZ,5,5},{BZ,4,4},{RX,4,0},{GZ,4,4},
      {GY,3,0},{GX,4,0},{BZ,0,0},{GZ,3,0},{BX,5,0},{BY,3,0},{RY,4,0},{BZ,2,2},{RZ,4,0},{BZ,3,3},{D,4,0}}},
    {30, 5, false, 6, {6, 6, 6}, 2,
     {{RW,5,0},{GZ,4,4},{BZ,0,0},{BZ,1,1},{BY,4,4},{GW,5,0},{GY,5,5},{BY,5,5},{BZ,2,2},{GY,4,4},{BW,5,0},
      {GZ,5,5},{BZ,3,3},{BZ,5,5},{BZ,4,4},{RX,5,0},{GY,3,0},{GX,5,0},{GZ,3,0},{BX,5,0},{BY,3,0},{RY,5,0},
      {RZ,5,0},{D,4,0}}},
    {3, 5, false, 10, {10, 10, 10}, 1,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,9,0},{GX,9,0},{BX,9,0}}},
    {7, 5, true, 11, {9, 9, 9}, 1,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,8,0},{RW,10,10},{GX,8,0},{GW,10,10},{BX,8,0},{BW,10,10}}},
    {11, 5, true, 12, {8, 8, 8}, 1,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,7,0},{RW,10,11},{GX,7,0},{GW,10,11},{BX,7,0},{BW,10,11}}},
    {15, 5, true, 16, {4, 4, 4}, 1,
     {{RW,9,0},{GW,9,0},{BW,9,0},{RX,3,0},{RW,10,15},{GX,3,0},{GW,10,15},{BX,3,0},{BW,10,15}}},
};
// clang-format on

// Mode number of each 5-bit code; -1 reserved. Codes with low bits 0 or 1
// are the 2-bit codes and never looked up here.
const int8_t kBC6HModeOfCode[32] = {
    -1, -1, 2, 10, -1, -1, 3, 11, -1, -1, 4, 12, -1, -1, 5, 13,
    -1, -1, 6, -1, -1, -1, 7, -1, -1, -1, 8, -1, -1, -1, 9, -1,
};

// Moves the field's top bit into bit 31, then shifts back arithmetically: the 5-bit value 31
// becomes -1, 16 becomes -16 and 15 stays 15.
inline int SignExtend(int value, int bits) { return int(uint32_t(value) << (32 - bits)) >> (32 - bits); }

// Unsigned values are spread to 16 bits with half-step rounding: 10-bit 512 gives ((512 << 16) +
// 0x8000) >> 10 = 32800, 0 stays 0 and the largest value maps to 0xFFFF; 15 bits or more pass
// through.
int UnquantizeBC6H(int value, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || value == 0)
            return value;
        if (value == (1 << bits) - 1)
            return 0xFFFF;
        return ((value << 16) + 0x8000) >> bits;
    }
    // Signed values scale the magnitude to 15 bits and restore the sign: 10-bit 256 gives ((256 <<
    // 15) + 0x4000) >> 9 = 16416, and a magnitude of 511 or more clamps to 0x7FFF.
    if (bits >= 16)
        return value;
    const bool negative = value < 0;
    int magnitude = negative ? -value : value;
    int result;
    if (magnitude == 0)
        result = 0;
    else if (magnitude >= (1 << (bits - 1)) - 1)
        result = 0x7FFF;
    else
        result = ((magnitude << 15) + 0x4000) >> (bits - 1);
    return negative ? -result : result;
}

// The interpolated value scaled to a half-float bit pattern.
uint16_t FinishBC6H(int value, bool isSigned)
{
    // The factor 31/64 maps the unsigned top value 0xFFFF to 31743 (0x7BFF), the largest finite
    // half-float pattern.
    if (!isSigned)
        return uint16_t((value * 31) >> 6);
    // Signed values scale the magnitude by 31/32 (0x7FFF also lands on 0x7BFF) and set the
    // half-float sign bit for negatives.
    if (value < 0)
        return uint16_t(0x8000 | ((-value * 31) >> 5));
    return uint16_t((value * 31) >> 5);
}

void DecodeBC6HMode(Block128& bits, const BC6HMode& m, bool isSigned, uint64_t output[16])
{
    // One accumulator per Field, filled bit by bit from the mode's runs in stream order.
    int fields[13] = {};
    for (const BitRun& run : m.runs) {
        if (run.field == RW && run.msb == 0 && run.lsb == 0)
            break;  // unused entries are {RW, 0, 0}, a run no mode has
        const int step = run.msb >= run.lsb ? 1 : -1;
        // Each stream bit goes to the next position from lsb towards msb: {RW,9,0} fills bits 0 to
        // 9 upward, while {RW,10,15} fills 15, 14 and so on down to 10.
        for (int b = run.lsb;; b += step) {
            fields[run.field] |= int(bits.ExtractBlockBits(1)) << b;
            if (b == run.msb)
                break;
        }
    }
    // Four endpoints (w, x, y, z) for two regions, two (w, x) for one.
    const int endpointCount = m.regions * 2;
    // endpoint[e][c]: e = 0 w, 1 x, 2 y, 3 z
    int endpoint[4][3];
    // The Field order RW GW BW RX ... lets endpoint e, channel c, be read as fields[e * 3 + c].
    for (int e = 0; e < endpointCount; ++e)
        for (int c = 0; c < 3; ++c)
            endpoint[e][c] = fields[e * 3 + c];
    // Each channel is finished completely, w first, because the deltas of x, y and z need w in its
    // final precision.
    for (int c = 0; c < 3; ++c) {
        if (isSigned)
            endpoint[0][c] = SignExtend(endpoint[0][c], m.endpointBits);
        for (int e = 1; e < endpointCount; ++e) {
            int& v = endpoint[e][c];
            if (m.transformed) {
                // The delta is sign-extended and added to w, and the sum wraps to the endpoint
                // width: with 7 bits, w = 100 plus the 6-bit delta 0x3F (-1) gives 99, and w = 127
                // plus 5 wraps to 4.
                v = (endpoint[0][c] + SignExtend(v, m.deltaBits[c])) & ((1 << m.endpointBits) - 1);
                if (isSigned)
                    v = SignExtend(v, m.endpointBits);
            } else if (isSigned) {
                v = SignExtend(v, m.endpointBits);
            }
        }
        // All endpoints are unquantized only after the deltas are applied, since the deltas work
        // in the quantized range.
        for (int e = 0; e < endpointCount; ++e)
            endpoint[e][c] = UnquantizeBC6H(endpoint[e][c], m.endpointBits, isSigned);
    }
    // One-region modes never set D, so their partition is 0.
    const int partition = fields[D];
    // Two regions use 3-bit indices (46 bits with two anchors); one region uses 4-bit indices (63
    // bits).
    const int indexBits = m.regions == 2 ? 3 : 4;
    const uint8_t* weights = BPTCWeights(indexBits);
    for (int i = 0; i < 16; ++i) {
        const int region = SubsetOf(m.regions, partition, i);
        const int w = weights[bits.ExtractBlockBits(indexBits - (IsAnchor(m.regions, partition, i) ? 1 : 0))];
        // Region r uses endpoints 2r and 2r + 1: w and x for region 0, y and z for region 1.
        const int(&e0)[3] = endpoint[region * 2];
        const int(&e1)[3] = endpoint[region * 2 + 1];
        uint64_t pixel = 0;
        // Red goes in bits 0 to 15, green 16 to 31 and blue 32 to 47; the top 16 bits stay zero.
        for (int c = 0; c < 3; ++c)
            pixel |= uint64_t(FinishBC6H(Interpolate(e0[c], e1[c], w), isSigned)) << (16 * c);
        output[i] = pixel;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Public

Block128::Block128(const void* block)
{
    // lo holds the block's first eight bytes and hi the last eight, so bit n of the stream is bit
    // n of the pair.
    std::memcpy(&lo, block, 8);
    std::memcpy(&hi, static_cast<const uint8_t*>(block) + 8, 8);
    // the halves are little-endian in the file
    if constexpr (std::endian::native == std::endian::big) {
        // Swapping on big-endian hosts keeps stream bit 0 at bit 0 of lo.
        lo = __builtin_bswap64(lo);
        hi = __builtin_bswap64(hi);
    }
}

// A read of 0 bits consumes nothing, and past bit 128 reads give 0 while position keeps growing.
uint32_t Block128::ExtractBlockBits(unsigned count)
{
    if (count == 0)
        return 0;
    uint64_t value = 0;
    if (position < 64) {
        value = lo >> position;
        // A read that straddles the halves takes its upper part from hi: at position 60, 8 bits
        // take 4 from lo and 4 from hi; the position > 0 check keeps the shift of hi below 64.
        if (position + count > 64 && position > 0)
            value |= hi << (64 - position);
    } else if (position < 128) {
        value = hi >> (position - 64);
    }
    position += count;
    // Keeps only the count bits asked for, dropping the higher bits the shifts brought in.
    return uint32_t(value & ((uint64_t(1) << count) - 1));
}

// The mode is the count of trailing zero bits: first byte 0x08 is mode 3 and 0x81 mode 0; a zero
// byte has no mode and gives -1.
int GetModeBC7(const void* block)
{
    const uint8_t first = *static_cast<const uint8_t*>(block);
    return first ? __builtin_ctz(first) : -1;
}

// Clears the bits below the mode's bit, sets that bit and keeps the higher bits; mode is taken
// modulo 8, so 9 writes mode 1.
void SetModeBC7(void* block, int mode)
{
    auto* first = static_cast<uint8_t*>(block);
    const unsigned bit = 1u << (mode & 7);
    *first = uint8_t((*first & ~(bit - 1)) | bit);
}

// Fails, leaving output unwritten, when the byte has no mode, when the mode's bit in modeMask is
// clear, or when a flag rejects that half of the modes.
bool DecodeBlockBC7(const void* block, uint32_t modeMask, uint32_t flags, uint32_t output[16])
{
    const int mode = GetModeBC7(block);
    if (mode < 0 || !(modeMask >> mode & 1))
        return false;
    if ((flags & BC7_REJECT_MODES_4_TO_7) && mode >= 4)
        return false;
    if ((flags & BC7_REJECT_MODES_0_TO_3) && mode < 4)
        return false;
    Block128 bits(block);
    // Skips the unary mode code: mode m takes m + 1 bits.
    bits.ExtractBlockBits(unsigned(mode) + 1);
    // Mode 1 has its own decoder; every other mode goes through the table-driven path.
    if (mode == 1)
        DecodeBC7Mode1(bits, output);
    else
        DecodeBC7General(bits, mode, output);
    return true;
}

// Low bits 0 or 1 are the 2-bit codes of modes 0 and 1; otherwise the low five bits are looked up,
// so 0x03 gives mode 10, 0x1E mode 9, and a reserved code -1.
int GetModeBC6H(const void* block)
{
    const uint8_t first = *static_cast<const uint8_t*>(block);
    if ((first & 3) < 2)
        return first & 3;
    return kBC6HModeOfCode[first & 31];
}

void SetModeBC6H(void* block, int mode)
{
    // Out-of-range modes leave the block untouched.
    if (mode < 0 || mode > 13)
        return;
    auto* first = static_cast<uint8_t*>(block);
    const BC6HMode& m = kBC6HModes[mode];
    // Only the code's own 2 or 5 low bits are replaced; the higher bits belong to the endpoint
    // fields.
    const uint8_t keep = m.codeBits == 2 ? 0xFC : 0xE0;
    *first = uint8_t((*first & keep) | m.code);
}

// Returns 0 and leaves output untouched for a reserved mode or one whose bit in modeMask is clear,
// and 1 after decoding.
int DecodeBlockBC6H(const void* block, uint32_t modeMask, int isSigned, uint64_t output[16])
{
    const int mode = GetModeBC6H(block);
    if (mode < 0 || !(modeMask >> mode & 1))
        return 0;
    const BC6HMode& m = kBC6HModes[mode];
    Block128 bits(block);
    // Skips the 2- or 5-bit mode code so that the runs start at the first endpoint bit.
    bits.ExtractBlockBits(m.codeBits);
    DecodeBC6HMode(bits, m, isSigned != 0, output);
    return 1;
}

// The unsigned variant of DecodeBlockBC6H.
int DecodeBlockBC6HUnsigned(const void* block, uint32_t modeMask, uint64_t output[16])
{
    return DecodeBlockBC6H(block, modeMask, 0, output);
}

// The signed variant of DecodeBlockBC6H.
int DecodeBlockBC6HSigned(const void* block, uint32_t modeMask, uint64_t output[16])
{
    return DecodeBlockBC6H(block, modeMask, 1, output);
}

// Out-of-range partitions and pixels give subset 0, as does any subset count other than 2 or 3.
int BPTCSubsetOf(int subsets, int partition, int pixel)
{
    if (partition < 0 || partition > 63 || pixel < 0 || pixel > 15)
        return 0;
    return SubsetOf(subsets, partition, pixel);
}

// Subset 0 and any subset or count with no table give 0, since pixel 0 is subset 0's anchor.
int BPTCAnchorOf(int subsets, int partition, int subset)
{
    if (partition < 0 || partition > 63 || subset <= 0)
        return 0;
    if (subsets == 2 && subset == 1)
        return kAnchor2[partition];
    if (subsets == 3 && subset == 1)
        return kAnchor3Second[partition];
    if (subsets == 3 && subset == 2)
        return kAnchor3Third[partition];
    return 0;
}

// Any width other than 2 or 3 gets the 4-bit table.
const uint8_t* BPTCWeights(int indexBits)
{
    return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}
