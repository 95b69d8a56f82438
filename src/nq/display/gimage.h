// `GImage`: the engine's in-memory image, and the descriptor every texture
// and render target is created from. The render driver reads the record by
// its layout, so the fields, their order and their types are part of the
// driver interface.
//
//   offset size field
//        0    8 ptr      pixels; whole file for containers; GImage[2] for arrays
//        8    4 bpp      bits per pixel told to the renderer (4, 8, 16, 24, 32)
//       12    4 shift    log2 of bytes per pixel in memory (0, 1, 2)
//       16    4 width
//       20    4 height
//       24    4 format   GImageFormat
//       28    4 size     palette entries; container byte length; array count
//       32    8 palette  size entries of 3 bytes, or null
//       40    4 param    renderer format parameter (1.0 when fresh)
//       44    4 quality  -1 "Very High" ... 3 "Very Low"
//       48    4 flags    bit 0 sRGB, bits 1-4 level count (0 and 1: one level)
//
// Pixels: rows top first without gaps, a row is width << shift bytes. A
// 32-bit pixel is the little-endian word 0xAARRGGBB, in memory blue, green,
// red, alpha; 24-bit images use 4-byte words too. A mip chain stores level n
// (max(1, width >> n) by max(1, height >> n)) after level n - 1.
//
// Ownership: the record owns ptr and palette (NQMalloc memory) and releases
// them only through Free, Take or a reader; it has no destructor, because a
// record handed to the renderer's proxy is taken over byte for byte. One
// thread fills and uses a record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct RaylibFile;

enum GImageFormat : int32_t {
    GIMAGE_565 = 0,
    GIMAGE_555 = 1,          // top bit ignored
    GIMAGE_1555 = 2,
    GIMAGE_4444 = 3,
    GIMAGE_888 = 4,          // 32-bit words, alpha byte not part of the image
    GIMAGE_8888 = 5,
    GIMAGE_8bit = 6,         // indices into palette
    GIMAGE_4bit = 7,
    GIMAGE_L8 = 8,
    GIMAGE_L8A8 = 9,         // low byte luminance, high byte alpha
    GIMAGE_BUMPU8V8 = 10,
    GIMAGE_BUMPU5V5L6 = 11,
    GIMAGE_BUMPU8V8L8 = 12,
    GIMAGE_DDS = 13,         // whole DDS file
    GIMAGE_DDS_xGxR = 13,
    GIMAGE_PVR = 14,         // whole PVR file
    GIMAGE_KTX = 15,         // whole KTX file
    GIMAGE_ARRAY = 16,       // ptr is GImage[2], size of them valid
    GIMAGE_ASTC = 26,        // whole ASTC file
};

enum : uint32_t {
    GIMAGE_FLAG_SRGB = 1,
    GIMAGE_LEVELS_SHIFT = 1,
    GIMAGE_LEVELS_MASK = 15u << GIMAGE_LEVELS_SHIFT,
};

// Largest width and height a reader accepts; keeps every pixel count and
// byte size of an image far from overflow (16384^2 * 4 bytes = 1 GiB).
constexpr int32_t kGImageMaxDimension = 16384;

struct GImage {
    void* ptr = nullptr;
    int32_t bpp = 0;
    int32_t shift = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    uint32_t size = 0;
    void* palette = nullptr;
    float param = 1.0f;
    int32_t quality = 0;
    uint32_t flags = 0;

    // Reads the named file through the archive layer with the reader of its
    // extension (".jpg", ".png", ".gtx", ".dds", ".pvr", ".ktx", ".astc",
    // ".tga", ".raw", any case). 0 or more on success. -1 without a message
    // for a missing file; -1 with a log line for an absolute name or one with
    // a ".." component. A failed read logs, releases the pixels and zeroes
    // width, height and bpp.
    int loadfile(const char* path);
    // Releases pixels (for an array, both sub-images, then the array) and
    // palette. Other fields stay.
    void Free();
    // Deep copy. Nothing happens when this record holds an array.
    void Copy(const GImage& source);
    // Move: this record's data is released and replaced by the source's;
    // the source keeps its fields but loses ptr and palette.
    void Take(GImage& source);
    // A DDS record becomes 32-bit pixels of all its levels: 1. BC6H files
    // become four 16-bit halves a pixel (shift 3, bpp 64). 0 and the record
    // untouched for another format or a DDS the decoder cannot decode.
    int DecodeDDS();
    // Bilinear resampling in place of formats 4, 5 and 8 to a new size: 0,
    // also when the size is unchanged (then the level count stays). -1 and
    // the record untouched for other formats and for sizes outside
    // 1..kGImageMaxDimension.
    int Resample(int newWidth, int newHeight);
};

static_assert(std::is_standard_layout_v<GImage> && std::is_trivially_copyable_v<GImage>, "plain record");
static_assert(offsetof(GImage, width) == 16 && offsetof(GImage, size) == 28 && offsetof(GImage, palette) == 32 &&
                  offsetof(GImage, flags) == 48 && sizeof(GImage) == 56,
              "image record layout");

// Level count held in flags (0 and 1 both mean one level).
inline int GImageLevelCount(uint32_t flags) { return int((flags & GIMAGE_LEVELS_MASK) >> GIMAGE_LEVELS_SHIFT); }
// Formats whose ptr holds a whole file of `size` bytes.
inline bool GImageIsContainer(int32_t format)
{
    return format == GIMAGE_DDS || format == GIMAGE_PVR || format == GIMAGE_KTX || format == GIMAGE_ASTC;
}
// Byte size of a chain of `levels` levels (0 counts as 1); 0 for a negative
// size or shift.
size_t GImageChainSize(int32_t width, int32_t height, int32_t shift, int levels);
// Bytes the record's ptr holds by its fields: `size` for containers, 0 for
// arrays, otherwise the chain size.
size_t GImageBufferSize(const GImage& image);
// The code of a texture-description format name ("GIMAGE_888", ...); exact
// and case-sensitive; GIMAGE_8888 for any other name and for null.
int32_t GImageFormatFromName(const char* name);

// Readers, called by GImage::loadfile with the open file. 0, or -1 with a
// log line. TGA decodes into a pixel buffer the record already holds (rows
// laid out with the file's width, width and height kept) when it fits; JPEG
// and PNG replace the pixels.
int ReadTGA(GImage* image, RaylibFile* file);
int ReadJPEG(GImage* image, RaylibFile* file);
int ReadPNG(GImage* image, RaylibFile* file);

// Writes pixels of 4 bytes (bits 24: RGB, the fourth byte dropped; bits 32:
// RGBA) as a PNG file. Rows are `stride` bytes apart; with bottomUp the
// buffer holds the bottom row first; with blueFirst pixels are blue, green,
// red(, alpha). 1 written; 0 the file cannot be created; -1 or -2 the
// library's write or info structure cannot be made; -3 the library reported
// an error or the file could not be completed (it may exist, partly written).
int WritePNG(const char* path, int width, int height, int stride, int bpp, const void* pixels, int bottomUp,
             int blueFirst);

// 32-bit pixels to 16-bit words; the destination may overlay the source.
void ConvertTo555(const uint32_t* source, uint16_t* destination, int count);
void ConvertTo565(const uint32_t* source, uint16_t* destination, int count);

// Linear-colour mode: set while the selected render driver works in linear
// colour. Written when a driver is selected, read by any thread.
void SetLinearColourMode(bool linear);
bool GetLinearColourMode();

// One RGBA colour of four floats; red, green and blue are converted only in
// linear-colour mode, alpha is copied. Source and destination may be equal.
void LinearToSRGBColor(const float* source, float* destination);
void SRGBToLinearColor(const float* source, float* destination);
// Hue in degrees, the rest in 0..1.
void HSLToRGB(float* red, float* green, float* blue, float hue, float lightness, float saturation);
void RGBToHSL(float* hue, float* lightness, float* saturation, float red, float green, float blue);
