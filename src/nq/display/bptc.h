// BC7 and BC6H block decoding: one 4 x 4 block of 16 bytes at a time, as the
// published BPTC block formats define them (Direct3D 11 BC7/BC6H, the same
// bits as OpenGL's BPTC texture compression).
//
// Output, 16 pixels in row order (row 0 left to right, then rows 1 to 3):
//   BC7   32-bit words red | green << 8 | blue << 16 | alpha << 24, so the
//         bytes in memory are red, green, blue, alpha (not the engine's
//         blue-first order); modes without alpha give alpha 255.
//   BC6H  64-bit words red | green << 16 | blue << 32 of 16-bit half-float
//         bit patterns; the fourth 16-bit value is 0.
// A block that is not decoded (no BC7 mode, a reserved BC6H mode code, a mode
// the mask or flags reject) leaves the output untouched.
#pragma once

#include <cstdint>

// A 16-byte block read as a 128-bit little-endian bit string, from bit 0 up.
struct Block128 {
    uint64_t lo = 0;
    uint64_t hi = 0;
    unsigned position = 0;

    explicit Block128(const void* block);
    // The next count (0 to 32) bits, lowest first; zeros past bit 127.
    uint32_t ExtractBlockBits(unsigned count);
};

// BC7 flags: reject modes 4 to 7, or modes 0 to 3.
enum : uint32_t { BC7_REJECT_MODES_4_TO_7 = 2, BC7_REJECT_MODES_0_TO_3 = 4 };

// Decodes when the block's mode m has bit m set in modeMask and the flags do
// not reject it.
bool DecodeBlockBC7(const void* block, uint32_t modeMask, uint32_t flags, uint32_t output[16]);
// The mode (lowest set bit of byte 0), or -1 when byte 0 is 0.
int GetModeBC7(const void* block);
// Clears the bits below bit `mode` of byte 0 and sets that bit (mode 0..7).
void SetModeBC7(void* block, int mode);

// Mode numbers 0 to 13 count the format's modes 1 to 14; a mode n decodes
// when bit n of modeMask is set. Non-zero when decoded.
int DecodeBlockBC6H(const void* block, uint32_t modeMask, int isSigned, uint64_t output[16]);
int DecodeBlockBC6HUnsigned(const void* block, uint32_t modeMask, uint64_t output[16]);
int DecodeBlockBC6HSigned(const void* block, uint32_t modeMask, uint64_t output[16]);
// The mode number, or -1 for a reserved code (19, 23, 27, 31).
int GetModeBC6H(const void* block);
// Writes the mode's code into byte 0: the 2-bit codes of modes 0 and 1 keep
// the other six bits, the 5-bit codes of modes 2 to 13 keep the top three.
void SetModeBC6H(void* block, int mode);

// The shared partition tables: the subset (0..subsets-1) of a pixel (0..15)
// in partition 0..63 of 1, 2 or 3 subsets, and the anchor pixel of a subset
// (subset 0's is pixel 0).
int BPTCSubsetOf(int subsets, int partition, int pixel);
int BPTCAnchorOf(int subsets, int partition, int subset);
// Interpolation weights of 2-, 3- and 4-bit indices (64 is the second end).
const uint8_t* BPTCWeights(int indexBits);
