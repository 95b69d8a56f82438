// TGA reader.
//
//   header, 18 bytes, 16-bit fields little-endian
//      0  1  id length        bytes after the header, skipped
//      1  1  colour-map type  not 0: a colour map follows the id
//      2  1  image type       1, 2, 3 plain (mapped, true colour, grey);
//                             9, 10, 11 the same run-length encoded
//      3  2  first map index  the table index of the first stored entry
//      5  2  map length       stored entries
//      7  1  map entry bits   15/16 (5-5-5 word), 24 (B G R), 32 (B G R A)
//      8  4  x, y origin      ignored
//     12  4  width, height
//     16  1  pixel depth      8 (table index), 15/16 (word), 24, 32
//     17  1  descriptor       bits 0-3 alpha bits; bit 4 pixels of a row run
//                             right to left; bit 5 the first row is the top
//   then the id, the colour map, the pixels row by row.
//
//   run-length packet: a byte h; h & 0x80: one pixel, repeated (h & 127) + 1
//   times; otherwise (h & 127) + 1 pixels. Packets run on across row ends;
//   they always fill a row left to right, whatever bit 4 says.
//
// Output: 15/16 bits stay 16-bit words (GIMAGE_1555 with alpha bits, else
// GIMAGE_555); 32 bits are copied (GIMAGE_8888 with alpha bits, else
// GIMAGE_888); 24 bits get alpha 255; 8 bits become the 32-bit table entry
// (a grey ramp when there is no colour map), GIMAGE_888.
//
// Everything a header claims is checked against the file before anything is
// allocated or written: sizes, the colour map, the minimum pixel data, and
// the capacity of a buffer the record already holds.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

namespace {

struct TgaHeader {
    int idLength;
    int mapType;
    int imageType;
    int mapFirst;
    int mapLength;
    int mapBits;
    int width;
    int height;
    int depth;
    int descriptor;
};

// The 32-bit colours of 8-bit pixels; indices in [first, end) are valid.
struct ColourTable {
    uint32_t entry[256];
    int first;
    int end;
};

// Where decoded pixels go.
struct TgaTarget {
    uint8_t* pixels;
    int width;
    int height;
    int inBytes;   // bytes of one stored pixel
    int outShift;  // log2 of bytes of one output pixel
    bool topFirst;
    bool rightToLeft;
    const ColourTable* table;

    uint8_t* Row(int storedRow) const
    {
        int row = topFirst ? storedRow : height - 1 - storedRow;
        return pixels + (size_t(row) * size_t(width) << outShift);
    }
};

int Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Refuse(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogOrPrintf("ReadTGA: %s\n", text);
    return -1;
}

bool ReadHeader(ImageInput& in, TgaHeader* h)
{
    uint8_t b[18];
    if (!in.Read(b, sizeof b))
        return false;
    auto word = [&b](int at) { return int(b[at]) | int(b[at + 1]) << 8; };
    *h = {b[0], b[1], b[2], word(3), word(5), b[7], word(12), word(14), b[16], b[17]};
    return true;
}

bool IsTgaType(int type) { return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11; }
bool IsTgaDepth(int depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

uint32_t MapEntry(const uint8_t* e, int bits)
{
    if (bits == 15 || bits == 16) {
        uint32_t w = uint32_t(e[0]) | uint32_t(e[1]) << 8;
        uint32_t b = (w & 31) << 3, g = ((w >> 5) & 31) << 3, r = ((w >> 10) & 31) << 3;
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    uint32_t alpha = bits == 32 ? e[3] : 255u;
    return alpha << 24 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

// Reads the stored map (every entry is consumed, so the pixels start where
// they should) into the table; entry j is index first + j.
bool ReadColourTable(ImageInput& in, const TgaHeader& h, ColourTable* table)
{
    table->first = table->end = 0;
    if (h.mapType == 0) {
        if (h.depth == 8) {
            for (uint32_t i = 0; i < 256; ++i)
                table->entry[i] = 0xFF000000u | i << 16 | i << 8 | i;
            table->end = 256;
        }
        return true;
    }
    const bool usable = h.mapBits == 15 || h.mapBits == 16 || h.mapBits == 24 || h.mapBits == 32;
    if (!usable && h.depth == 8) {
        Refuse("colour-map entries of %d bits are not supported", h.mapBits);
        return false;
    }
    const size_t entryBytes = size_t(h.mapBits + 7) / 8;
    if (in.Remaining() < entryBytes * size_t(h.mapLength)) {
        Refuse("truncated colour map");
        return false;
    }
    if (!usable)
        return in.Skip(entryBytes * size_t(h.mapLength));
    std::memset(table->entry, 0, sizeof table->entry);
    table->first = std::min(h.mapFirst, 256);
    table->end = std::min(h.mapFirst + h.mapLength, 256);
    for (int j = 0; j < h.mapLength; ++j) {
        uint8_t e[4];
        in.Read(e, entryBytes);
        if (h.mapFirst + j < 256)
            table->entry[h.mapFirst + j] = MapEntry(e, h.mapBits);
    }
    return true;
}

// One stored pixel into the output; false for a colour-map index outside the
// table.
inline bool ConvertPixel(const TgaTarget& t, const uint8_t* in, uint8_t* out)
{
    switch (t.inBytes) {
    case 1:
        if (in[0] < t.table->first || in[0] >= t.table->end)
            return false;
        StoreWord32(out, t.table->entry[in[0]]);
        return true;
    case 2:
        std::memcpy(out, in, 2);
        return true;
    case 3:
        std::memcpy(out, in, 3);
        out[3] = 255;
        return true;
    default:
        std::memcpy(out, in, 4);
        return true;
    }
}

int BadIndex(const uint8_t* in) { return Refuse("colour-map index %d out of range", in[0]); }

int DecodePlain(ImageInput& in, const TgaTarget& t)
{
    std::vector<uint8_t> row(size_t(t.width) * t.inBytes);
    // Rows of 32-bit pixels in image order are stored exactly as the output.
    const bool direct = t.inBytes == 4 && !t.rightToLeft;
    for (int r = 0; r < t.height; ++r) {
        uint8_t* out = t.Row(r);
        if (!in.Read(direct ? out : row.data(), row.size()))
            return Refuse("truncated pixel data");
        if (direct)
            continue;
        for (int c = 0; c < t.width; ++c) {
            int x = t.rightToLeft ? t.width - 1 - c : c;
            const uint8_t* p = &row[size_t(c) * t.inBytes];
            if (!ConvertPixel(t, p, out + (size_t(x) << t.outShift)))
                return BadIndex(p);
        }
    }
    return 0;
}

// Walks the output in stored order: rows in the file's vertical order, each
// left to right.
struct RunCursor {
    const TgaTarget& t;
    uint8_t* next;
    int column = 0;
    int row = 0;

    explicit RunCursor(const TgaTarget& target) : t(target), next(target.Row(0)) {}
    bool Done() const { return row == t.height; }
    uint8_t* Take()
    {
        uint8_t* p = next;
        next += size_t(1) << t.outShift;
        if (++column == t.width) {
            column = 0;
            if (++row < t.height)
                next = t.Row(row);
        }
        return p;
    }
};

int DecodeRunLength(ImageInput& in, const TgaTarget& t)
{
    RunCursor cursor(t);
    const size_t outBytes = size_t(1) << t.outShift;
    uint8_t stored[4], value[4];
    while (!cursor.Done()) {
        int h = in.Byte();
        if (h < 0)
            return Refuse("truncated run-length data");
        int count = (h & 127) + 1;
        if (h & 128) {
            if (!in.Read(stored, t.inBytes))
                return Refuse("truncated run-length data");
            if (!ConvertPixel(t, stored, value))
                return BadIndex(stored);
            for (; count > 0 && !cursor.Done(); --count)
                std::memcpy(cursor.Take(), value, outBytes);
            continue;
        }
        for (; count > 0 && !cursor.Done(); --count) {
            if (!in.Read(stored, t.inBytes))
                return Refuse("truncated run-length data");
            if (!ConvertPixel(t, stored, cursor.Take()))
                return BadIndex(stored);
        }
    }
    return 0;
}

// The least file bytes the pixels can occupy: every pixel stored, or for
// run-length data one full run of 128 per packet.
uint64_t MinimumPixelBytes(const TgaHeader& h, int inBytes)
{
    uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    if (h.imageType >= 9)
        return (pixels + 127) / 128 * uint64_t(1 + inBytes);
    return pixels * uint64_t(inBytes);
}

void SetOutputFormat(GImage* image, const TgaHeader& h)
{
    const bool alphaBits = (h.descriptor & 15) != 0;
    if (h.depth == 15 || h.depth == 16) {
        image->format = alphaBits ? GIMAGE_1555 : GIMAGE_555;
        image->bpp = 16;
        image->shift = 1;
    } else if (h.depth == 32) {
        image->format = alphaBits ? GIMAGE_8888 : GIMAGE_888;
        image->bpp = 32;
        image->shift = 2;
    } else {
        image->format = GIMAGE_888;
        image->bpp = 24;
        image->shift = 2;
    }
}

} // namespace

int ReadTGA(GImage* image, RaylibFile* file)
{
    ImageInput in(file);
    TgaHeader h;
    if (!ReadHeader(in, &h))
        return Refuse("truncated header");
    if (!IsTgaType(h.imageType))
        return Refuse("image type %d is not supported", h.imageType);
    if (!IsTgaDepth(h.depth))
        return Refuse("pixel depth %d is not supported", h.depth);
    if (!GImageSizeAllowed(h.width, h.height))
        return Refuse("size %dx%d out of range", h.width, h.height);
    const int inBytes = (h.depth + 7) / 8;
    const int outShift = inBytes == 2 ? 1 : 2;
    const size_t bytes = size_t(h.width) * size_t(h.height) << outShift;
    const bool existing = image->ptr != nullptr;
    if (existing && GImageBufferSize(*image) < bytes)
        return Refuse("a %dx%d image does not fit the record's buffer of %zu bytes", h.width, h.height,
                      GImageBufferSize(*image));
    if (!in.Skip(size_t(h.idLength)))
        return Refuse("truncated image id");
    ColourTable table;
    if (!ReadColourTable(in, h, &table))
        return -1;
    if (in.Remaining() < MinimumPixelBytes(h, inBytes))
        return Refuse("truncated pixel data");

    auto* pixels = static_cast<uint8_t*>(existing ? image->ptr : NQMalloc(bytes));
    const TgaTarget target = {pixels, h.width, h.height, inBytes, outShift,
                              (h.descriptor & 0x20) != 0, (h.descriptor & 0x10) != 0, &table};
    int result = h.imageType >= 9 ? DecodeRunLength(in, target) : DecodePlain(in, target);
    if (result < 0) {
        if (!existing)
            NQFree(pixels);
        return result;
    }
    SetOutputFormat(image, h);
    if (!existing) {
        image->ptr = pixels;
        image->width = h.width;
        image->height = h.height;
    }
    return 0;
}
