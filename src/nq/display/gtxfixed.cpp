// Texture descriptions, fixed-header form: raw pixels behind a small header.
//
//   offset size  (32-bit little-endian)
//        0    4  "Kr4d"
//        4    4  compression: 1 uncompressed, 2 run-length (TGA packets:
//                h & 0x80 one pixel repeated (h & 127) + 1 times, else
//                (h & 127) + 1 pixels; packets run on across rows)
//        8    4  width          12  4  height
//       16    4  format code    20  4  palette entry count
//       24       palette entries of 3 bytes, then the pixels, top row first
//
//   format code            bpp  shift  stored bytes per pixel
//   0, 1, 2, 3, 11, 12      16      1  2 (little-endian word)
//   4                       24      2  4
//   5                       32      2  4
//   6, 8, 10                 8      0  1
//   7                        4      0  not read (a zeroed byte per pixel)
//   9, above 12: not read, no buffer
//
// A record that already holds pixels keeps its width and height and gets the
// file's rows, laid out with the file's width, at the start of its buffer;
// the rows must fit that buffer, and a code the form does not know refuses
// the file instead of relabelling the record's pixels.
#include <algorithm>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/display/gtx_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr const char* kSource = "nq/display/gtx";

struct FixedHeader {
    uint32_t compression;
    int64_t width;
    int64_t height;
    uint32_t code;
    uint32_t paletteCount;
};

struct PixelFormat {
    int bpp;
    int shift;
    int storedBytes;  // 0: pixels not read
};

// The pixel format of a code; bpp 0 for codes the form does not know.
PixelFormat PixelFormatOf(uint32_t code)
{
    switch (code) {
    case 0: case 1: case 2: case 3: case 11: case 12: return {16, 1, 2};
    case 4: return {24, 2, 4};
    case 5: return {32, 2, 4};
    case 6: case 8: case 10: return {8, 0, 1};
    case 7: return {4, 0, 0};
    default: return {0, 0, 0};
    }
}

int Refuse(const char* why)
{
    LogOrPrintf("ReadGTX: %s\n", why);
    return -1;
}

bool ReadHeader(ImageInput& in, FixedHeader* h)
{
    uint8_t b[20];
    if (!in.Read(b, sizeof b))
        return false;
    uint32_t w[5];
    std::memcpy(w, b, sizeof w);
    *h = {w[0], int32_t(w[1]), int32_t(w[2]), w[3], w[4]};
    return true;
}

bool ReadPalette(ImageInput& in, GImage* image, uint32_t count)
{
    if (count == 0)
        return true;
    if (in.Remaining() < uint64_t(count) * 3)
        return false;
    NQFree(image->palette);
    image->palette = NQMalloc(size_t(count) * 3);
    image->size = count;
    return in.Read(image->palette, size_t(count) * 3);
}

// Stored pixels into out: rows copied (compression 1) or run-length packets
// (compression 2); other compressions read nothing.
bool ReadPixels(ImageInput& in, uint32_t compression, uint8_t* out, size_t count, int bytes)
{
    if (compression == 1)
        return in.Read(out, count * bytes);
    if (compression != 2)
        return true;
    for (size_t done = 0; done < count;) {
        const int h = in.Byte();
        if (h < 0)
            return false;
        const size_t n = std::min<size_t>((h & 127) + 1, count - done);
        if (h & 128) {
            uint8_t pixel[4];
            if (!in.Read(pixel, bytes))
                return false;
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + (done + i) * bytes, pixel, bytes);
        } else if (!in.Read(out + done * bytes, n * bytes)) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

int ReadGTXFixed(GImage* image, RaylibFile* file)
{
    ImageInput in(file);
    FixedHeader h;
    if (!ReadHeader(in, &h))
        return Refuse("the fixed header is cut short.");
    if (!ReadPalette(in, image, h.paletteCount))
        return Refuse("the palette is cut short.");
    const bool hadBuffer = image->ptr != nullptr;
    const size_t capacity = hadBuffer ? GImageBufferSize(*image) : 0;
    const PixelFormat pf = PixelFormatOf(h.code);
    if (hadBuffer && !pf.bpp) {
        // The code would relabel pixels the record holds (as an array or a
        // whole file, for instance): the record keeps its own format.
        LogOrPrintf("ERROR! unknown GTX file format\n");
        return -1;
    }
    if (!hadBuffer) {
        if (pf.bpp && !GImageSizeAllowed(h.width, h.height))
            return Refuse("size out of range.");
        image->width = int32_t(h.width);
        image->height = int32_t(h.height);
    }
    image->format = int32_t(h.code);
    if (!pf.bpp) {
        LogOrPrintf("ERROR! unknown GTX file format\n");
        return 0;
    }
    image->bpp = pf.bpp;
    image->shift = pf.shift;
    if (hadBuffer && GImageBufferSize(*image) > capacity)
        return Refuse("the image's buffer is smaller than the format needs.");
    if (!hadBuffer) {
        // 4-bit pixels get a byte each, as shift 0 says, so that copies made
        // by the record's fields stay inside the buffer.
        const size_t bytes = (size_t(h.width) * size_t(h.height)) << pf.shift;
        void* pixels = NQMalloc(std::max<size_t>(bytes, 1));
        NQ_ASSERT(pixels, kSource);
        std::memset(pixels, 0, std::max<size_t>(bytes, 1));
        image->ptr = pixels;
    }
    if (!pf.storedBytes) {
        LogOrPrintf(h.compression == 2 ? "Error: 4bit compressed currently not supported due to laziness.\n"
                                       : "Error: 4bit raw currently not supported due to laziness.\n");
        return 0;
    }
    if (h.compression != 1 && h.compression != 2)
        return 0;
    if (!GImageSizeAllowed(h.width, h.height))
        return Refuse("size out of range.");
    const size_t count = size_t(h.width) * size_t(h.height);
    if (hadBuffer && capacity < count * pf.storedBytes)
        return Refuse("the file's pixels do not fit the image's buffer.");
    if (!ReadPixels(in, h.compression, static_cast<uint8_t*>(image->ptr), count, pf.storedBytes))
        return Refuse("the pixels are cut short.");
    return 0;
}
