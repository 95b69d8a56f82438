// BC1 to BC5 block decoders, to the engine's 32-bit words 0xAARRGGBB.
//
//   BC1 colour block, 8 bytes: c0, c1 (16-bit 5-6-5, little-endian), then
//       one byte of 2-bit indices per row, pixel x in bits 2x and 2x+1.
//       c0 > c1: four colours; otherwise three and transparent black.
//   BC2, 16 bytes: sixteen 4-bit alphas (low nibble first), a BC1 block.
//   BC3, 16 bytes: an alpha block, a BC1 block.
//   alpha block, 8 bytes: a0, a1, then 3-bit indices, pixel i in bits
//       3i..3i+2 of the 48-bit little-endian number in bytes 2 to 7.
//       a0 > a1: eight values; otherwise six, then 0 and 255.
//   BC4: one alpha block, its value in all four bytes.
//   BC5: two alpha blocks; the first to red and blue, the second to green
//       and alpha.
#include "nq/display/dds.h"

#include <cstring>

namespace {

inline uint32_t Word(int b, int g, int r, int a)
{
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// The four colours of a BC1 block's endpoints.
void BC1Palette(const uint8_t* block, uint32_t colours[4])
{
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    const int r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
    const int r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
    const int G0 = (g0 << 2) | (g0 >> 4), G1 = (g1 << 2) | (g1 >> 4);
    colours[0] = Word((b0 << 3) | (b0 >> 2), G0, (r0 << 3) | (r0 >> 2), 255);
    colours[1] = Word((b1 << 3) | (b1 >> 2), G1, (r1 << 3) | (r1 >> 2), 255);
    if (c0 > c1) {
        colours[2] = Word((44 * b0 + 22 * b1) >> 3, (2 * G0 + G1 + 1) / 3, (44 * r0 + 22 * r1) >> 3, 255);
        colours[3] = Word((22 * b0 + 44 * b1) >> 3, (G0 + 2 * G1 + 1) / 3, (22 * r0 + 44 * r1) >> 3, 255);
    } else {
        const int d = G1 - G0;
        colours[2] = Word(((b0 + b1) * 33) >> 3, (256 * G0 + 128 * d + d / 4 + 128) >> 8, ((r0 + r1) * 33) >> 3, 255);
        colours[3] = 0;
    }
}

void DecodeColour(const uint8_t* block, uint32_t output[16])
{
    uint32_t colours[4];
    BC1Palette(block, colours);
    for (int y = 0; y < 4; ++y) {
        const int row = block[4 + y];
        for (int x = 0; x < 4; ++x)
            output[y * 4 + x] = colours[(row >> (2 * x)) & 3];
    }
}

// The 16 values of an alpha block.
void DecodeAlpha(const uint8_t* block, uint8_t values[16])
{
    const int a0 = block[0], a1 = block[1];
    int table[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        values[i] = uint8_t(table[(bits >> (3 * i)) & 7]);
}

inline uint32_t WithAlpha(uint32_t word, int alpha) { return (word & 0x00FFFFFFu) | uint32_t(alpha) << 24; }

} // namespace

void DecodeBlockBC1(const void* block, uint32_t output[16]) { DecodeColour(static_cast<const uint8_t*>(block), output); }

void DecodeBlockBC2(const void* block, uint32_t output[16])
{
    const auto* b = static_cast<const uint8_t*>(block);
    DecodeColour(b + 8, output);
    for (int i = 0; i < 16; ++i)
        output[i] = WithAlpha(output[i], ((b[i / 2] >> (4 * (i & 1))) & 15) * 17);
}

void DecodeBlockBC3(const void* block, uint32_t output[16])
{
    const auto* b = static_cast<const uint8_t*>(block);
    uint8_t alpha[16];
    DecodeAlpha(b, alpha);
    DecodeColour(b + 8, output);
    for (int i = 0; i < 16; ++i)
        output[i] = WithAlpha(output[i], alpha[i]);
}

void DecodeBlockBC4(const void* block, uint32_t output[16])
{
    uint8_t values[16];
    DecodeAlpha(static_cast<const uint8_t*>(block), values);
    for (int i = 0; i < 16; ++i)
        output[i] = values[i] * 0x01010101u;
}

void DecodeBlockBC5(const void* block, uint32_t output[16])
{
    const auto* b = static_cast<const uint8_t*>(block);
    uint8_t first[16], second[16];
    DecodeAlpha(b, first);
    DecodeAlpha(b + 8, second);
    for (int i = 0; i < 16; ++i)
        output[i] = Word(first[i], second[i], first[i], second[i]);
}
