// Container readers: DDS, PVR (legacy header), KTX and ASTC. Each checks its
// fixed header, then keeps the whole file in the record with one allocation
// and one read.
//
//   PVR legacy header, 52 bytes, 32-bit little-endian: 0 header size,
//       4 height, 8 width, 12 level count, 16 pixel format, 20 data size,
//       24 bits per pixel, 28-43 masks, 44 "PVR!", 48 surface count.
//   KTX header, 64 bytes: 0 AB 4B 54 58 20 31 31 BB 0D 0A 1A 0A, 12 the
//       byte-order marker 0x04030201 in the writer's order, then twelve words
//       in that order: 16 type, 20 type size, 24 format, 28 internal format,
//       32 base format, 36 width, 40 height, 44 depth, 48 array elements,
//       52 faces, 56 level count, 60 key-value bytes; then the key-value data
//       and per level a word of image bytes and the images, padded to 4.
//   ASTC header, 16 bytes: 0 13 AB A1 5C, 4 block width, 5 block height,
//       6 block depth, 7-9 width, 10-12 height, 13-15 depth (24-bit
//       little-endian); then 16-byte blocks.
//
// Beyond the header checks, every reader refuses sizes outside
// 1..kGImageMaxDimension and a file shorter than the level data its header
// claims, where the format tells the level sizes, so the renderer never reads
// past the bytes it was given.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nq/display/dds.h"
#include "nq/display/dds_int.h"
#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

// The whole file, read after its header was checked.
struct WholeFile {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Reads the first n bytes; false when the file is shorter.
bool ReadHeader(RaylibFile* file, uint8_t* header, size_t n)
{
    return rlfseek(file, 0, SEEK_SET) == 0 && rlread(header, n, file) == n;
}

// The file's length, or -1 when it cannot be measured or does not fit the
// record's 32-bit size.
long long FileLength(RaylibFile* file)
{
    if (rlfseek(file, 0, SEEK_END) != 0)
        return -1;
    long end = rlftell(file);
    if (end < 0 || uint64_t(end) > UINT32_MAX || rlfseek(file, 0, SEEK_SET) != 0)
        return -1;
    return end;
}

bool ReadWhole(RaylibFile* file, long long length, WholeFile* out)
{
    out->size = size_t(length);
    out->bytes = static_cast<uint8_t*>(NQMalloc(std::max<size_t>(out->size, 1)));
    if (rlread(out->bytes, out->size, file) != out->size) {
        NQFree(out->bytes);
        out->bytes = nullptr;
        return false;
    }
    return true;
}

int Refuse(const char* reader, const char* why)
{
    LogOrPrintf("%s: %s\n", reader, why);
    return -1;
}

void Describe(GImage* image, const WholeFile& file, int32_t format, int width, int height, uint32_t levels)
{
    GImageReplacePixels(image, file.bytes);
    image->size = uint32_t(file.size);
    image->bpp = 24;
    image->shift = 2;
    image->format = format;
    image->width = width;
    image->height = height;
    image->flags = (levels * 2) & GIMAGE_LEVELS_MASK;
}

// Measures the file and reads it whole; false with a log line.
bool Slurp(const char* reader, RaylibFile* file, WholeFile* out)
{
    long long length = FileLength(file);
    if (length < 0 || !ReadWhole(file, length, out)) {
        Refuse(reader, "the file cannot be read whole.");
        return false;
    }
    return true;
}

// True when the levels the DDS header claims lie inside the file; formats of
// unknown level size pass.
bool DDSLevelsFit(const WholeFile& file, int width, int height, uint32_t levels)
{
    const dds::Layout layout = dds::LayoutOf(file.bytes, file.size);
    if (layout.block == dds::Block::None)
        return file.size >= layout.dataOffset;
    if (file.size < layout.dataOffset)
        return false;
    size_t left = file.size - layout.dataOffset;
    for (uint32_t n = 0; n < std::max(levels, 1u); ++n) {
        size_t bytes = dds::LevelBytes(layout, width, height, int(std::min(n, 31u)));
        if (bytes > left)
            return false;
        left -= bytes;
    }
    return true;
}

// Level sizes of a KTX file in its byte order, walked over the file.
bool KTXLevelsFit(const WholeFile& file, bool swapped, const uint8_t* header)
{
    auto word = [&](const uint8_t* p) {
        uint32_t v = dds::Load32(p);
        return swapped ? __builtin_bswap32(v) : v;
    };
    const uint32_t arrayElements = dds::Load32(header + 48), faces = dds::Load32(header + 52);
    const uint32_t levels = std::max(dds::Load32(header + 56), 1u);
    const uint64_t faceCopies = faces == 6 && arrayElements == 0 ? 6 : 1;
    uint64_t at = 64 + uint64_t(dds::Load32(header + 60));
    for (uint32_t n = 0; n < levels; ++n) {
        if (at + 4 > file.size)
            return false;
        uint64_t imageBytes = (uint64_t(word(file.bytes + at)) + 3) / 4 * 4;
        at += 4 + imageBytes * faceCopies;
        if (at > file.size)
            return false;
    }
    return true;
}

} // namespace

int ReadDDS(GImage* image, RaylibFile* file)
{
    uint8_t header[dds::kHeaderSize];
    if (!ReadHeader(file, header, sizeof header) || std::memcmp(header, "DDS ", 4) != 0)
        return Refuse("ReadDDS", "not a DDS file.");
    const uint32_t height = dds::Load32(header + 12), width = dds::Load32(header + 16);
    const uint32_t levels = dds::Load32(header + 28);
    if (!GImageSizeAllowed(width, height))
        return Refuse("ReadDDS", "size out of range.");
    WholeFile whole;
    if (!Slurp("ReadDDS", file, &whole))
        return -1;
    if (!DDSLevelsFit(whole, int(width), int(height), levels)) {
        NQFree(whole.bytes);
        return Refuse("ReadDDS", "the file is shorter than its levels.");
    }
    Describe(image, whole, GIMAGE_DDS, int(width), int(height), levels);
    return 0;
}

int ReadPVR(GImage* image, RaylibFile* file)
{
    uint8_t header[52];
    if (!ReadHeader(file, header, sizeof header) || std::memcmp(header + 44, "PVR!", 4) != 0)
        return Refuse("ReadPVR", "not a PVR file.");
    const uint32_t height = dds::Load32(header + 4), width = dds::Load32(header + 8);
    if (!GImageSizeAllowed(width, height))
        return Refuse("ReadPVR", "size out of range.");
    WholeFile whole;
    if (!Slurp("ReadPVR", file, &whole))
        return -1;
    if (dds::Load32(header + 20) > whole.size - sizeof header) {
        NQFree(whole.bytes);
        return Refuse("ReadPVR", "the file is shorter than its data.");
    }
    Describe(image, whole, GIMAGE_PVR, int(width), int(height), dds::Load32(header + 12));
    return 0;
}

int ReadKTX(GImage* image, RaylibFile* file)
{
    uint8_t header[64];
    if (!ReadHeader(file, header, sizeof header) || std::memcmp(header, "\xAB" "KTX", 4) != 0)
        return Refuse("ReadKTX", "not a KTX file.");
    const bool swapped = dds::Load32(header + 12) != 0x04030201u;
    if (swapped)
        for (size_t at = 16; at < 64; at += 4) {
            std::swap(header[at], header[at + 3]);
            std::swap(header[at + 1], header[at + 2]);
        }
    const uint32_t width = dds::Load32(header + 36), height = dds::Load32(header + 40);
    if (!GImageSizeAllowed(width, height))
        return Refuse("ReadKTX", "size out of range.");
    WholeFile whole;
    if (!Slurp("ReadKTX", file, &whole))
        return -1;
    if (!KTXLevelsFit(whole, swapped, header)) {
        NQFree(whole.bytes);
        return Refuse("ReadKTX", "the file is shorter than its levels.");
    }
    std::memcpy(whole.bytes + 16, header + 16, 48);  // the kept copy's header in this machine's order
    Describe(image, whole, GIMAGE_KTX, int(width), int(height), dds::Load32(header + 56));
    return 0;
}

int ReadASTC(GImage* image, RaylibFile* file)
{
    uint8_t header[16];
    if (!ReadHeader(file, header, sizeof header) || std::memcmp(header, "\x13\xAB\xA1\x5C", 4) != 0)
        return Refuse("ReadASTC", "not an ASTC file.");
    const int blockWidth = header[4], blockHeight = header[5], blockDepth = header[6];
    if (blockWidth < 3 || blockWidth > 12 || blockHeight < 3 || blockHeight > 12 || blockDepth == 0 ||
        blockDepth == 2 || blockDepth > 12)
        return Refuse("ReadASTC", "block size out of range.");
    const uint32_t width = header[7] | header[8] << 8 | uint32_t(header[9]) << 16;
    const uint32_t height = header[10] | header[11] << 8 | uint32_t(header[12]) << 16;
    if (!GImageSizeAllowed(width, height))
        return Refuse("ReadASTC", "size out of range.");
    WholeFile whole;
    if (!Slurp("ReadASTC", file, &whole))
        return -1;
    const uint64_t blocks = uint64_t((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
    if (blocks * 16 > whole.size - sizeof header) {
        NQFree(whole.bytes);
        return Refuse("ReadASTC", "the file is shorter than its blocks.");
    }
    Describe(image, whole, GIMAGE_ASTC, int(width), int(height), 1);
    return 0;
}
