// Compressed texture files: the DDS, PVR, KTX and ASTC container readers, the
// DDS decoder that turns BC1 to BC7 levels into pixels, the DXT5 writer, and
// the BC1 to BC5 block decoders.
//
// A container reader keeps the whole file in the record (`ptr`, `size` its
// length) with `bpp` 24, `shift` 2, the format code, the top level's size,
// and the level count in `flags` (count x 2 in four bits, every other flag
// clear); the renderer uploads the bytes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct GImage;
struct RaylibFile;

// 0, or -1 with a log line when the header's check fails, a size is out of
// range (1..kGImageMaxDimension), or the levels the header claims run past
// the end of the file. Nothing is allocated on failure.
int ReadDDS(GImage* image, RaylibFile* file);
int ReadPVR(GImage* image, RaylibFile* file);
int ReadKTX(GImage* image, RaylibFile* file);
int ReadASTC(GImage* image, RaylibFile* file);

// Bytes one decoded pixel of the DDS file occupies, as a shift: 2 (32-bit
// words: BC1 to BC5, BC7), 3 (four 16-bit halves: BC6H), or -1 when the
// format is not one the decoder knows or the header is short.
int DDSDecodedPixelShift(const void* file, size_t fileSize);

// Decodes levels firstLevel.. of a DDS file of fileSize bytes whose top level
// is width x height into output, sized by the caller for those levels at
// 1 << shift bytes per pixel; shift must be DDSDecodedPixelShift's. Levels
// follow each other, level n max(1, width >> n) by max(1, height >> n). A
// level count of 0 counts as 1. Returns 4 (BC1), 5 (the other formats), or
// 13 with nothing written: a format outside the table, a shift that does not
// match, a size out of range, or levels that run past the end of the file.
// BC1 to BC5 give the engine's blue-first words; BC7 words and BC6H halves
// are as bptc.h gives them. Blocks the BC6H/BC7 decoders refuse are zero.
int DecodeDDSImage(const void* file, uint32_t fileSize, void* output, int width, int height, int shift,
                   int levels, int firstLevel);

// Encodes a chain of 32-bit pixels (levels after each other; 0 counts as 1)
// into a new DXT5 DDS file of NQMalloc memory, owned by the caller; its
// length goes to *outSize. Each pixel's four bytes go to the block compressor
// in memory order. Null (and *outSize 0) for a size outside
// 1..kGImageMaxDimension or a level count outside 0..16.
void* BuildDXT5DDS(int width, int height, const void* pixels, int levels, uint32_t* outSize);

// Block decoders: 16 pixels in row order as the engine's 32-bit words
// 0xAARRGGBB. BC1 colour blocks are 8 bytes, BC2/BC3/BC5 16, BC4 8.
void DecodeBlockBC1(const void* block, uint32_t output[16]);
void DecodeBlockBC2(const void* block, uint32_t output[16]);
void DecodeBlockBC3(const void* block, uint32_t output[16]);
void DecodeBlockBC4(const void* block, uint32_t output[16]);
void DecodeBlockBC5(const void* block, uint32_t output[16]);
