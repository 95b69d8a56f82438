// PNG reader over the archive layer and PNG writer for screenshots, through
// libpng.
//
// libpng reports errors by calling an error function that must not return;
// both directions leave the library through longjmp to the setjmp on
// png_jmpbuf, never with a C++ exception through the library's C frames.
// What an abandoned read must release lives in one NQMalloc block (PngRead)
// whose address does not change, and the functions that call setjmp hold no
// C++ object with a destructor.
//
// Reader output, always 4 bytes per pixel in blue, green, red, alpha order:
//   colour type 6 (RGBA)          GIMAGE_8888
//   colour type 2 (RGB), 3 (palette)
//                                 GIMAGE_8888 with a tRNS chunk, else
//                                 GIMAGE_888 with a filler byte 255
//   colour type 4 (grey, alpha)   GIMAGE_8888, grey to RGB
//   colour type 0 (grey)          GIMAGE_888, grey to RGB, filler 255
// then, for every file: 16-bit samples stripped to 8, small samples
// unpacked, palettes and small greys expanded, tRNS to alpha, BGR order.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr unsigned kPngLibraryError = 125;

struct PngRead {
    png_structp png;
    png_infop info;
    RaylibFile* file;
    uint8_t* pixels;
    unsigned code;
};

[[noreturn]] void ReadError(png_structp png, png_const_charp message)
{
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    LogOrPrintf("Failed to load png: %s\nthrowing %u.\n", message, kPngLibraryError);
    read->code = kPngLibraryError;
    png_longjmp(png, 1);
}

void ReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (rlread(data, length, read->file) != length)
        png_error(png, "Read Error");
}

// The format by colour type, with the transforms that give 4 bytes a pixel.
int SetTransforms(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int format = GIMAGE_8888;
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE) {
        format = transparency ? GIMAGE_8888 : GIMAGE_888;
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        format = GIMAGE_888;
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    png_set_bgr(png);
    return format;
}

// The read proper; may leave through longjmp from any library call.
int Decode(PngRead* read, GImage* image)
{
    png_structp png = read->png;
    png_infop info = read->info;
    png_set_read_fn(png, read, ReadData);
    png_set_user_limits(png, kGImageMaxDimension, kGImageMaxDimension);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int format = SetTransforms(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = size_t(width) * 4;
    if (!GImageSizeAllowed(width, height) || png_get_rowbytes(png, info) != stride) {
        LogOrPrintf("ReadPNG: %ux%u image with rows of %zu bytes is not supported.\n", width, height,
                    size_t(png_get_rowbytes(png, info)));
        return -1;
    }
    read->pixels = static_cast<uint8_t*>(NQMalloc(stride * height));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, read->pixels + y * stride, nullptr);
    png_read_end(png, nullptr);
    image->width = int32_t(width);
    image->height = int32_t(height);
    image->format = format;
    image->bpp = format == GIMAGE_8888 ? 32 : 24;
    image->shift = 2;
    GImageReplacePixels(image, read->pixels);
    read->pixels = nullptr;
    return 0;
}

void Release(PngRead* read)
{
    png_destroy_read_struct(&read->png, read->info ? &read->info : nullptr, nullptr);
    NQFree(read->pixels);
    NQFree(read);
}

// Rows of a screenshot: pixels of 4 bytes, RGB or RGBA by bits.
void WriteRows(png_structp png, png_infop info, int width, int height, int stride, int bpp, const void* pixels,
              int bottomUp, int blueFirst)
{
    const bool alpha = bpp == 32;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant = {8, 8, 8, 8, 8};
    png_set_sBIT(png, info, &significant);
    png_write_info(png, info);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (blueFirst)
        png_set_bgr(png);
    const auto* base = static_cast<const uint8_t*>(pixels);
    for (int i = 0; i < height; ++i) {
        ptrdiff_t row = bottomUp ? height - 1 - i : i;
        png_write_row(png, base + row * ptrdiff_t(stride));
    }
    png_write_end(png, nullptr);
}

} // namespace

int ReadPNG(GImage* image, RaylibFile* file)
{
    PngRead* const read = static_cast<PngRead*>(NQMalloc(sizeof(PngRead)));
    *read = {nullptr, nullptr, file, nullptr, 0};
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read, ReadError, nullptr);
    if (!read->png) {
        NQFree(read);
        return -1;
    }
    read->info = png_create_info_struct(read->png);
    if (!read->info) {
        Release(read);
        return -1;
    }
    if (setjmp(png_jmpbuf(read->png)) != 0) {
        LogOrPrintf("caught %u\n", read->code);
        Release(read);
        return -1;
    }
    int result = Decode(read, image);
    Release(read);
    return result;
}

int WritePNG(const char* path, int width, int height, int stride, int bpp, const void* pixels, int bottomUp,
             int blueFirst)
{
    FILE* const file = std::fopen(path, "wb");
    if (!file)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        std::fclose(file);
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return -2;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return -3;
    }
    png_init_io(png, file);
    WriteRows(png, info, width, height, stride, bpp, pixels, bottomUp, blueFirst);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        LogOrPrintf("WritePNG: could not complete \"%s\".\n", path);
        return -3;
    }
    return 1;
}
