// The image record: loading by extension, release, copy, move, DDS decoding
// and resampling in place. See gimage.h.
#include "nq/display/gimage.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "nq/display/gimage_int.h"
#include "nq/display/dds.h"
#include "nq/display/gtx.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

// Tag that NQ_ASSERT in Copy reports when the buffer reallocation fails.
constexpr const char* kSource = "nq/display/gimage";

// Declared ahead so kReaders can name it before its definition below.
int ReadRAW(GImage* image, RaylibFile* file);

// Pairs an extension with its reader; FindReader matches the extension case-insensitively and
// loadfile calls the reader with the open file.
struct ExtensionReader {
    const char* extension;
    int (*read)(GImage*, RaylibFile*);
};

// Tried in this order; the extension is the text from the path's last ".".
const ExtensionReader kReaders[] = {
    {".jpg", ReadJPEG}, {".png", ReadPNG}, {".gtx", ReadGTX},   {".dds", ReadDDS}, {".pvr", ReadPVR},
    {".ktx", ReadKTX},  {".astc", ReadASTC}, {".tga", ReadTGA}, {".raw", ReadRAW},
};

// Returns a pointer into the static kReaders table, or null. The extension starts at the last dot
// anywhere in the path, so "pack.v2/tex" yields ".v2/tex" and matches nothing, while "tex.DDS"
// matches ".dds".
const ExtensionReader* FindReader(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    for (const ExtensionReader& r : kReaders)
        if (strcasecmp(dot, r.extension) == 0)
            return &r;
    return nullptr;
}

// ".raw": width x height pixels of three bytes (red, green, blue) into the
// buffer the caller sized by the record's own width and height.
int ReadRAW(GImage* image, RaylibFile* file)
{
    LogOrPrintf("Can't load RAW files right now! (don't have a width and height defined for them)\n");
    // A width or height of zero gives zero pixels, and then no buffer is required.
    size_t pixels = image->width > 0 && image->height > 0 ? size_t(image->width) * size_t(image->height) : 0;
    // The buffer size comes from the record's own fields through GImageBufferSize, so the record
    // must already describe a buffer of at least width x height words.
    if (image->width < 0 || image->height < 0 || (pixels && (!image->ptr || GImageBufferSize(*image) < pixels * 4))) {
        LogOrPrintf("ReadRAW: the image holds no buffer of %dx%d words.\n", image->width, image->height);
        return -1;
    }
    ImageInput input(file);
    // The file must hold 3 bytes per pixel after the current position; for 4 x 2 pixels that is 24
    // bytes.
    if (input.Remaining() < pixels * 3) {
        LogOrPrintf("ReadRAW: the file is shorter than %dx%d pixels.\n", image->width, image->height);
        return -1;
    }
    uint8_t* out = static_cast<uint8_t*>(image->ptr);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t rgb[3];
        input.Read(rgb, 3);
        // Builds the word 0x00RRGGBB with a zero alpha byte, which GIMAGE_888 leaves out of the
        // image.
        StoreWord32(out + i * 4, uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
    }
    image->bpp = 24;
    image->format = GIMAGE_888;
    image->shift = 2;
    return 0;
}

struct FormatName {
    const char* name;
    int32_t code;
};

// Looked up by name only, so GIMAGE_DDS and GIMAGE_DDS_xGxR both give code 13.
const FormatName kFormatNames[] = {
    {"GIMAGE_565", GIMAGE_565},
    {"GIMAGE_555", GIMAGE_555},
    {"GIMAGE_1555", GIMAGE_1555},
    {"GIMAGE_4444", GIMAGE_4444},
    {"GIMAGE_888", GIMAGE_888},
    {"GIMAGE_8888", GIMAGE_8888},
    {"GIMAGE_8bit", GIMAGE_8bit},
    {"GIMAGE_4bit", GIMAGE_4bit},
    {"GIMAGE_L8", GIMAGE_L8},
    {"GIMAGE_L8A8", GIMAGE_L8A8},
    {"GIMAGE_BUMPU8V8", GIMAGE_BUMPU8V8},
    {"GIMAGE_BUMPU5V5L6", GIMAGE_BUMPU5V5L6},
    {"GIMAGE_BUMPU8V8L8", GIMAGE_BUMPU8V8L8},
    {"GIMAGE_DDS", GIMAGE_DDS},
    {"GIMAGE_DDS_xGxR", GIMAGE_DDS_xGxR},
    {"GIMAGE_PVR", GIMAGE_PVR},
    {"GIMAGE_KTX", GIMAGE_KTX},
    {"GIMAGE_ARRAY", GIMAGE_ARRAY},
    {"GIMAGE_ASTC", GIMAGE_ASTC},
};

// Copy of an array source: a new pair of fresh records, each a deep copy.
GImage* CopyArray(const GImage& source)
{
    // Placement new first gives each part default fields and null pointers. Copy reads
    // this->format and frees ptr and palette, so raw NQMalloc memory would be taken for live data.
    auto* parts = static_cast<GImage*>(NQMalloc(2 * sizeof(GImage)));
    const auto* from = static_cast<const GImage*>(source.ptr);
    for (int i = 0; i < 2; ++i) {
        new (&parts[i]) GImage;
        parts[i].Copy(from[i]);
    }
    return parts;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared helpers

ImageInput::ImageInput(RaylibFile* file) : file_(file)
{
    // Measures the bytes from the current position to the end and then seeks back. Opened at 52 in
    // a 1052-byte file, fileLeft_ becomes 1000.
    long here = rlftell(file);
    if (here < 0 || rlfseek(file, 0, SEEK_END) != 0)
        return;
    long end = rlftell(file);
    rlfseek(file, here, SEEK_SET);
    if (end > here)
        fileLeft_ = uint64_t(end - here);
}

bool ImageInput::Fill()
{
    pos_ = 0;
    len_ = rlread(buffer_, sizeof buffer_, file_);
    // Clamped so fileLeft_ stops at 0 rather than wrapping when more bytes arrive than were
    // measured.
    fileLeft_ -= std::min<uint64_t>(fileLeft_, len_);
    return len_ > 0;
}

bool ImageInput::Read(void* out, size_t n)
{
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        // Refills only once the buffer is used up. A false result leaves the bytes copied so far
        // in out.
        if (pos_ == len_ && !Fill())
            return false;
        size_t take = std::min(n, len_ - pos_);
        std::memcpy(dst, buffer_ + pos_, take);
        pos_ += take;
        dst += take;
        n -= take;
    }
    return true;
}

bool ImageInput::Skip(size_t n)
{
    while (n > 0) {
        if (pos_ == len_ && !Fill())
            return false;
        size_t take = std::min(n, len_ - pos_);
        pos_ += take;
        n -= take;
    }
    return true;
}

// Moves palette aside so that Free releases only the pixels (for an array, its two parts as well)
// and the palette survives the swap.
void GImageReplacePixels(GImage* image, void* pixels)
{
    void* palette = image->palette;
    image->palette = nullptr;
    image->Free();
    image->palette = palette;
    image->ptr = pixels;
}

size_t GImageChainSize(int32_t width, int32_t height, int32_t shift, int levels)
{
    if (width < 0 || height < 0 || shift < 0 || shift > 3)
        return 0;
    levels = std::max(levels, 1);
    size_t total = 0;
    for (int n = 0; n < levels; ++n) {
        // The n < 31 test keeps the shift below the width of int32_t. Example: 5 x 3 with shift 2
        // and 3 levels gives 60 + 8 + 4 = 72 bytes.
        size_t w = std::max<int32_t>(1, n < 31 ? width >> n : 0);
        size_t h = std::max<int32_t>(1, n < 31 ? height >> n : 0);
        total += (w * h) << shift;
    }
    return total;
}

size_t GImageBufferSize(const GImage& image)
{
    // Container formats hold a whole file, so its byte length is the stored size and not a count
    // of pixels.
    if (GImageIsContainer(image.format))
        return image.size;
    if (image.format == GIMAGE_ARRAY)
        return 0;
    return GImageChainSize(image.width, image.height, image.shift, GImageLevelCount(image.flags));
}

int32_t GImageFormatFromName(const char* name)
{
    if (name)
        for (const FormatName& f : kFormatNames)
            if (std::strcmp(name, f.name) == 0)
                return f.code;
    return GIMAGE_8888;
}

// ---------------------------------------------------------------------------
// GImage

int GImage::loadfile(const char* path)
{
    if (!path || !*path)
        return -1;
    // Rejects absolute names and names with a ".." component, as the log line says.
    if (!rlIsSafeRelativeName(path)) {
        LogOrPrintf("GImage::loadfile(\"%s\"): Refusing an absolute name or one with \"..\".\n", path);
        return -1;
    }
    RaylibFile* file = rlfopen(path, "rb", nullptr);
    if (!file)
        return -1;
    int result = -1;
    if (const ExtensionReader* reader = FindReader(path))
        result = reader->read(this, file);
    else
        LogOrPrintf("GImage::loadfile(\"%s\"): Unknown extension.\n", path);
    rlfclose(file);
    if (result < 0) {
        LogOrPrintf("GImage::loadfile(\"%s\"): Failed to load image.\n", path);
        // Cleared before Free because Free leaves every field except ptr and palette untouched.
        width = height = bpp = 0;
        Free();
    }
    return result;
}

void GImage::Free()
{
    // The parts own their own buffers, so they are released before the array that holds them.
    if (format == GIMAGE_ARRAY && ptr) {
        auto* parts = static_cast<GImage*>(ptr);
        parts[0].Free();
        parts[1].Free();
    }
    NQFree(ptr);
    ptr = nullptr;
    NQFree(palette);
    palette = nullptr;
}

void GImage::Copy(const GImage& source)
{
    GImage& img = *this;
    // Returns before any field changes, both when this record holds an array and on self-copy.
    if (format == GIMAGE_ARRAY || &source == this)
        return;
    format = source.format;
    bpp = source.bpp;
    shift = source.shift;
    width = source.width;
    height = source.height;
    param = source.param;
    flags = source.flags;
    quality = source.quality;
    size = source.size;
    NQFree(palette);
    palette = nullptr;
    if (size && source.palette) {
        // Here size counts palette entries of 3 bytes each.
        palette = NQMalloc(size_t(size) * 3);
        std::memcpy(palette, source.palette, size_t(size) * 3);
    }
    if (source.format == GIMAGE_ARRAY && source.ptr) {
        NQFree(ptr);
        // The old buffer is freed rather than reallocated, since CopyArray makes a fresh pair.
        ptr = CopyArray(source);
        return;
    }
    // Derived from the source's fields after they were copied. NQRealloc can reuse this record's
    // buffer, and NQ_ASSERT stops on a failed allocation.
    size_t bytes = GImageBufferSize(source);
    if (!source.ptr || bytes == 0) {
        NQFree(ptr);
        ptr = nullptr;
        return;
    }
    img.ptr = NQRealloc(img.ptr, bytes);
    NQ_ASSERT(img.ptr, kSource);
    std::memcpy(ptr, source.ptr, bytes);
}

void GImage::Take(GImage& source)
{
    if (&source == this)
        return;
    Free();
    *this = source;
    source.ptr = nullptr;
    source.palette = nullptr;
}

int GImage::DecodeDDS()
{
    if (format != GIMAGE_DDS || !ptr)
        return 0;
    if (!GImageSizeAllowed(width, height)) {
        LogOrPrintf("GImage::DecodeDDS: size %dx%d out of range.\n", width, height);
        return 0;
    }
    // BC6H decodes to four 16-bit halves a pixel: its buffer, shift and bpp
    // say 8 bytes, so every later copy covers the whole buffer.
    const int pixelShift = DDSDecodedPixelShift(ptr, size);
    if (pixelShift < 0)
        return 0;
    // A level count of 0 in flags still decodes one level. Passing firstLevel 0 below decodes
    // every level in turn.
    int levels = std::max(1, GImageLevelCount(flags));
    void* pixels = NQMalloc(GImageChainSize(width, height, pixelShift, levels));
    int result = DecodeDDSImage(ptr, size, pixels, width, height, pixelShift, levels, 0);
    // Any other result, including GIMAGE_DDS for a refused file, keeps the compressed file and
    // frees the scratch buffer.
    if (result != GIMAGE_888 && result != GIMAGE_8888) {
        NQFree(pixels);
        return 0;
    }
    NQFree(ptr);
    ptr = pixels;
    shift = pixelShift;
    // The pixels are no longer a container, so size no longer holds a byte length. For GIMAGE_888,
    // which BC1 produces, bpp keeps its earlier value.
    size = 0;
    format = result;
    if (result == GIMAGE_8888)
        bpp = pixelShift == 3 ? 64 : 32;
    return 1;
}
