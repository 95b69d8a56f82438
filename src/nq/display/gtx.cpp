// Texture descriptions, text form.
//
//   GTX! <format name> [<param>]        format table of gimage; unknown: 8888
//   quality=<Very Low|Low|Medium|High|Very High>    optional, in this order
//   sRGB                                            optional
//   deswizzlenormal | deswizzlenormal_BC5           optional, whole line
//   numlevels=<n>                                   optional
//   overlayblend=<fraction>                         optional
//   <first source>
//   <second source, or the next level's source>
//   <further levels' sources>                       888 and L8 chains
//
// Lines end with a line feed (carriage returns dropped), at most 255
// characters. An optional line that fails its test is offered to the next;
// the first line no test takes is the first source.
//
// The build depends on the format (first source S1, second S2):
//   888 (and DDS with deswizzlenormal_BC5)  S1's chain, or a DDS S1 decoded
//        without its top level, optionally with its normals rebuilt (and, for
//        DDS, encoded again as DXT5); further levels from further sources
//   L8   grey of S1's chain             L8A8  grey of S1, alpha grey of S2
//   BUMPU8V8, BUMPU5V5L6, BUMPU8V8L8    bump data from S1 (and S2)
//   ARRAY  S1 and S2 as two records     DDS, PVR  S1 taken over as it is
//   other  colour of S1 with alpha of S2, or S1 overlaid by S2
//
// Every source's pixels are checked against what the build reads: a source
// of another pixel size, a container where pixels are read, or a buffer
// smaller than the levels the result has refuses the description.
#include "nq/display/gtx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/display/gtx_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr const char* kSource = "nq/display/gtx";

thread_local int t_nesting = 0;

int Refuse(const char* why)
{
    LogOrPrintf("ReadGTX: %s\n", why);
    return -1;
}

// ---------------------------------------------------------------------------
// Header

class LineReader {
public:
    explicit LineReader(RaylibFile* file) : file_(file) {}
    // The next line; empty (and AtEnd) at the end of the file.
    const char* Next()
    {
        if (!rlfgets(line_, sizeof line_ - 1, file_)) {
            line_[0] = 0;
            end_ = true;
        }
        return line_;
    }
    const char* Line() const { return line_; }
    bool AtEnd() const { return end_; }

private:
    RaylibFile* file_;
    bool end_ = false;
    char line_[256] = {};
};

enum Deswizzle { kNoDeswizzle = 0, kDeswizzleAlphaGreen = 1, kDeswizzleRedGreen = 2 };

struct Header {
    int32_t format = GIMAGE_8888;
    int deswizzle = kNoDeswizzle;
    float overlay = -1;  // below 0: no overlay
    char first[256] = {};
    char second[256] = {};
};

// The value after a key's "=", blanks skipped; null when the key is absent.
const char* ValueOf(const char* line, const char* key)
{
    const char* at = std::strstr(line, key);
    if (!at)
        return nullptr;
    at += std::strlen(key);
    while (*at == ' ' || *at == '\t')
        ++at;
    return at;
}

int QualityOf(const char* name)
{
    static const struct {
        const char* name;
        int quality;
    } kQualities[] = {{"Very Low", 3}, {"Low", 2}, {"Medium", 1}, {"High", 0}, {"Very High", -1}};
    for (const auto& q : kQualities)
        if (std::strcmp(name, q.name) == 0)
            return q.quality;
    return 0;
}

// The format line after "GTX!": blanks, the name up to the next blank, and
// an optional number that becomes param.
void ReadFormatLine(LineReader& lines, GImage* image, Header* h)
{
    const char* rest = lines.Next();
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    char name[256];
    size_t n = std::strcspn(rest, " \t");
    std::memcpy(name, rest, n);
    name[n] = 0;
    h->format = GImageFormatFromName(name);
    if (rest[n])
        image->param = float(std::atof(rest + n));
}

void ReadHeaderLines(LineReader& lines, GImage* image, Header* h)
{
    const char* line = lines.Next();
    if (const char* v = ValueOf(line, "quality=")) {
        image->quality = QualityOf(v);
        line = lines.Next();
    }
    if (std::strstr(line, "sRGB")) {
        image->flags |= GIMAGE_FLAG_SRGB;
        line = lines.Next();
    }
    if (std::strcmp(line, "deswizzlenormal") == 0 || std::strcmp(line, "deswizzlenormal_BC5") == 0) {
        h->deswizzle = line[15] ? kDeswizzleRedGreen : kDeswizzleAlphaGreen;
        line = lines.Next();
    }
    if (const char* v = ValueOf(line, "numlevels=")) {
        image->flags |= (uint32_t(std::atoi(v)) * 2) & GIMAGE_LEVELS_MASK;
        line = lines.Next();
    }
    if (const char* v = ValueOf(line, "overlayblend=")) {
        h->overlay = float(std::atof(v));
        line = lines.Next();
    }
    std::strcpy(h->first, line);
    std::strcpy(h->second, lines.Next());
}

// ---------------------------------------------------------------------------
// Pixels

// A work image that releases its data when it goes.
struct WorkImage : GImage {
    WorkImage() = default;
    WorkImage(const WorkImage&) = delete;
    WorkImage& operator=(const WorkImage&) = delete;
    ~WorkImage() { Free(); }
};

// Read access to a source's pixels of 1 byte (grey) or 4 bytes (blue, green,
// red, alpha).
struct SourcePixels {
    const uint8_t* p = nullptr;
    int shift = 0;

    uint32_t Word(size_t i) const
    {
        if (shift == 0)
            return 0xFF000000u | p[i] * 0x010101u;
        return LoadWord32(p + i * 4);
    }
    int Grey(size_t i) const
    {
        if (shift == 0)
            return p[i];
        const uint8_t* q = p + i * 4;
        return (q[0] + q[1] + q[2]) / 3;
    }
};

// The pixels of a source that must hold `count` pixels of 1 or 4 bytes.
bool OpenSource(const GImage& source, size_t count, SourcePixels* out)
{
    if (!source.ptr || GImageIsContainer(source.format) || source.format == GIMAGE_ARRAY ||
        (source.shift != 0 && source.shift != 2)) {
        Refuse("a source's pixels are not of a size the build reads.");
        return false;
    }
    if (GImageBufferSize(source) < (count << source.shift)) {
        Refuse("a source holds fewer pixels than the build reads.");
        return false;
    }
    out->p = static_cast<const uint8_t*>(source.ptr);
    out->shift = source.shift;
    return true;
}

// Pixels of all levels of a width x height chain.
size_t ChainPixels(const GImage& image)
{
    return GImageChainSize(image.width, image.height, 0, GImageLevelCount(image.flags));
}

// A new zeroed buffer for the record's chain (by its size, shift and level
// count), installed as its pixels.
uint8_t* AllocateChain(GImage* image)
{
    const size_t bytes = GImageChainSize(image->width, image->height, image->shift, GImageLevelCount(image->flags));
    void* pixels = NQMalloc(std::max<size_t>(bytes, 1));
    NQ_ASSERT(pixels, kSource);
    std::memset(pixels, 0, std::max<size_t>(bytes, 1));
    GImageReplacePixels(image, pixels);
    return static_cast<uint8_t*>(pixels);
}

void SetLevelCount(GImage* image, int levels)
{
    image->flags = (image->flags & ~uint32_t(GIMAGE_LEVELS_MASK)) | ((uint32_t(levels) * 2) & GIMAGE_LEVELS_MASK);
}

// width, height, param, flags (ORed) and size from S1; the palette goes.
void TakeCommonFields(GImage* image, const GImage& s1)
{
    image->width = s1.width;
    image->height = s1.height;
    image->param = s1.param;
    image->flags |= s1.flags;
    image->size = s1.size;
    NQFree(image->palette);
    image->palette = nullptr;
}

bool LoadSource(GImage* source, const char* path)
{
    if (source->loadfile(path) < 0)
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Normal maps

// The blue byte of a normal whose x and y are bytes: z mapped to 0..255.
uint8_t NormalZ(int xByte, int yByte)
{
    const float x = (float(xByte) / 255.0f - 0.5f) * 2.0f;
    const float y = (float(yByte) / 255.0f - 0.5f) * 2.0f;
    const float length = x * x + y * y;
    if (length > 1.0f)
        return 0;
    const float scaled = (std::sqrt(1.0f - length) + 1.0f) * 0.5f * 255.0f;
    return uint8_t(int(double(scaled) + 0.01));
}

void RebuildNormals(uint8_t* pixels, size_t count, int mode, bool forDXT5)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;  // blue, green, red, alpha
        if (forDXT5) {
            const uint8_t green = p[1], red = p[2];
            p[0] = p[1] = p[2] = green;
            p[3] = red;
            continue;
        }
        if (mode == kDeswizzleAlphaGreen)
            p[2] = p[3];
        p[0] = NormalZ(p[2], p[1]);
        p[3] = 255;
    }
}

// ---------------------------------------------------------------------------
// Builds

struct Build {
    GImage* image;
    const Header& h;
    LineReader& lines;
    WorkImage s1;
    WorkImage s2;
};

// The levels after the top one from further sources, one per line, each
// converted by `store` (count pixels from the source's start to out).
template <typename Store>
int FurtherLevels(Build& b, uint8_t* out, int pixelBytes, Store store)
{
    GImage* image = b.image;
    const int levels = std::max(1, GImageLevelCount(image->flags));
    const char* path = b.h.second;
    for (int n = 1; n < levels; ++n) {
        if (b.lines.AtEnd() && !*path)
            break;
        if (!LoadSource(&b.s1, path))
            return -1;
        const size_t count = size_t(std::max(1, image->width >> n)) * size_t(std::max(1, image->height >> n));
        SourcePixels source;
        if (!OpenSource(b.s1, count, &source))
            return -1;
        store(source, count, out);
        out += count * pixelBytes;
        path = b.lines.Next();
    }
    return 0;
}

// The levels after the top one of a DDS S1 into the result's buffer.
int BuildFromDDS(Build& b)
{
    GImage* image = b.image;
    const int levels = std::max(1, GImageLevelCount(image->flags));
    if (levels < 2)
        return Refuse("a DDS source of one level has no level left after its top one.");
    if (DDSDecodedPixelShift(b.s1.ptr, b.s1.size) != 2)
        return Refuse("a DDS source in a format this build cannot decode to 32-bit pixels.");
    const int width = std::max(1, image->width >> 1), height = std::max(1, image->height >> 1);
    const size_t pixels = GImageChainSize(width, height, 0, levels - 1);
    auto* buffer = static_cast<uint8_t*>(NQMalloc(pixels * 4));
    const int result =
        DecodeDDSImage(b.s1.ptr, b.s1.size, buffer, b.s1.width, b.s1.height, 2, levels, 1);
    if (result != GIMAGE_888 && result != GIMAGE_8888) {
        NQFree(buffer);
        return Refuse("the DDS source cannot be decoded.");
    }
    GImageReplacePixels(image, buffer);
    image->width = width;
    image->height = height;
    image->size = 0;
    SetLevelCount(image, levels - 1);
    if (b.h.deswizzle == kNoDeswizzle)
        return 0;
    const bool toDXT5 = b.h.deswizzle == kDeswizzleRedGreen && image->format == GIMAGE_DDS;
    RebuildNormals(buffer, pixels, b.h.deswizzle, toDXT5);
    if (toDXT5) {
        uint32_t bytes = 0;
        void* file = BuildDXT5DDS(width, height, buffer, levels - 1, &bytes);
        if (!file)
            return Refuse("the rebuilt normal map cannot be encoded.");
        GImageReplacePixels(image, file);
        image->size = bytes;
    }
    return 0;
}

int Build888(Build& b)
{
    GImage* image = b.image;
    TakeCommonFields(image, b.s1);
    image->bpp = 24;
    image->shift = 2;
    if (b.s1.format == GIMAGE_PVR)
        return Refuse("a PVR source cannot be decoded into 32-bit pixels.");
    if (b.s1.format == GIMAGE_DDS)
        return BuildFromDDS(b);
    uint8_t* out = AllocateChain(image);
    const size_t top = size_t(image->width) * size_t(image->height);
    SourcePixels source;
    if (!OpenSource(b.s1, top, &source))
        return -1;
    auto copy = [](const SourcePixels& s, size_t count, uint8_t* to) {
        for (size_t i = 0; i < count; ++i)
            StoreWord32(to + i * 4, s.Word(i));
    };
    copy(source, top, out);
    return FurtherLevels(b, out + top * 4, 4, copy);
}

int BuildL8(Build& b)
{
    GImage* image = b.image;
    TakeCommonFields(image, b.s1);
    image->bpp = 8;
    image->shift = 0;
    uint8_t* out = AllocateChain(image);
    const size_t top = size_t(image->width) * size_t(image->height);
    SourcePixels source;
    if (!OpenSource(b.s1, top, &source))
        return -1;
    auto grey = [](const SourcePixels& s, size_t count, uint8_t* to) {
        for (size_t i = 0; i < count; ++i)
            to[i] = uint8_t(s.Grey(i));
    };
    grey(source, top, out);
    return FurtherLevels(b, out + top, 1, grey);
}

// S2 resampled to S1's size; false when their sizes still differ.
bool MatchSizes(Build& b)
{
    if (b.s2.width != b.s1.width || b.s2.height != b.s1.height)
        b.s2.Resample(b.s1.width, b.s1.height);
    if (b.s2.width != b.s1.width || b.s2.height != b.s1.height) {
        Refuse("the two sources differ in size.");
        return false;
    }
    return true;
}

int BuildL8A8(Build& b)
{
    GImage* image = b.image;
    if (!LoadSource(&b.s2, b.h.second))
        return -1;
    TakeCommonFields(image, b.s1);
    image->bpp = 16;
    image->shift = 1;
    uint8_t* out = AllocateChain(image);
    if (!MatchSizes(b))
        return -1;
    const size_t count = ChainPixels(*image);
    SourcePixels luminance, alpha;
    if (!OpenSource(b.s1, count, &luminance) || !OpenSource(b.s2, count, &alpha))
        return -1;
    for (size_t i = 0; i < count; ++i)
        StoreWord16(out + i * 2, uint16_t(luminance.Grey(i) | alpha.Grey(i) << 8));
    return 0;
}

bool DecodeIfDDS(GImage* source)
{
    if (source->format != GIMAGE_DDS)
        return true;
    if (DDSDecodedPixelShift(source->ptr, source->size) != 2 || source->DecodeDDS() != 1) {
        Refuse("a DDS source cannot be decoded into 32-bit pixels.");
        return false;
    }
    return true;
}

int BuildBumpU8V8(Build& b)
{
    GImage* image = b.image;
    image->width = b.s1.width;
    image->height = b.s1.height;
    image->bpp = 8;
    image->shift = 0;
    const size_t count = ChainPixels(*image);
    if (b.s1.format == GIMAGE_L8 && b.s1.shift == 0 && GImageBufferSize(b.s1) >= count) {
        GImageReplacePixels(image, b.s1.ptr);
        b.s1.ptr = nullptr;
        return 0;
    }
    if (!DecodeIfDDS(&b.s1))
        return -1;
    const size_t top = size_t(image->width) * size_t(image->height);
    SourcePixels source;
    if (!OpenSource(b.s1, top, &source))
        return -1;
    uint8_t* out = AllocateChain(image);
    for (size_t i = 0; i < top; ++i)
        out[i] = uint8_t(source.Grey(i));
    return 0;
}

int BuildBump16(Build& b)
{
    GImage* image = b.image;
    image->width = b.s1.width;
    image->height = b.s1.height;
    image->bpp = 16;
    image->shift = 1;
    const size_t count = ChainPixels(*image);
    if (b.s1.format == GIMAGE_L8A8 && b.s1.shift == 1 && GImageBufferSize(b.s1) >= count * 2) {
        GImageReplacePixels(image, b.s1.ptr);
        b.s1.ptr = nullptr;
        return 0;
    }
    if (!LoadSource(&b.s2, b.h.second) || !DecodeIfDDS(&b.s1) || !DecodeIfDDS(&b.s2))
        return -1;
    if (b.s2.width < b.s1.width || b.s2.height < b.s1.height)
        return Refuse("the second source is smaller than the first.");
    const size_t top = size_t(image->width) * size_t(image->height);
    SourcePixels first, second;
    if (!OpenSource(b.s1, top, &first) || !OpenSource(b.s2, top, &second))
        return -1;
    uint8_t* out = AllocateChain(image);
    for (size_t i = 0; i < top; ++i) {
        const uint32_t s2 = second.Word(i);
        const int blue = s2 & 255, green = (s2 >> 8) & 255, red = (s2 >> 16) & 255;
        StoreWord16(out + i * 2, uint16_t(red << 8 | (blue + green + first.Grey(i)) / 3));
    }
    return 0;
}

int BuildArray(Build& b)
{
    GImage* image = b.image;
    auto* parts = static_cast<GImage*>(NQMalloc(2 * sizeof(GImage)));
    NQ_ASSERT(parts, kSource);
    new (&parts[0]) GImage;
    new (&parts[1]) GImage;
    parts[0].Take(b.s1);
    image->size = parts[1].loadfile(b.h.second) < 0 ? 1 : 2;
    GImageReplacePixels(image, parts);
    image->width = parts[0].width;
    image->height = parts[0].height;
    image->bpp = 32;
    return 0;
}

int BuildContainer(Build& b)
{
    GImage* image = b.image;
    if (b.s1.format != image->format)
        return Refuse("the first source is not of the description's format.");
    GImageReplacePixels(image, b.s1.ptr);
    b.s1.ptr = nullptr;
    image->bpp = b.s1.bpp;
    image->shift = b.s1.shift;
    image->width = b.s1.width;
    image->height = b.s1.height;
    image->param = b.s1.param;
    image->size = b.s1.size;
    image->flags |= b.s1.flags;
    return 0;
}

// Overlay of base channel a by blend channel b with amount n (0..255).
int Overlay(int a, int b, int n)
{
    const int p = 2 * a * b;
    const int q = 65535 - 2 * (255 - a) * (255 - b);
    const int s = (a < 128 ? p : q) >> 8;
    int r = ((255 - s) * p + s * q) >> 16;
    r += ((a - r) * n) >> 8;
    return std::clamp(r, 0, 255);
}

uint32_t OverlayWord(uint32_t base, uint32_t blend, int amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(Overlay(int(base >> shift & 255), int(blend >> shift & 255), amount)) << shift;
    return out;
}

int BuildColourAlpha(Build& b)
{
    GImage* image = b.image;
    if (!LoadSource(&b.s2, b.h.second))
        return -1;
    TakeCommonFields(image, b.s1);
    image->bpp = 32;
    image->shift = 2;
    if (!DecodeIfDDS(&b.s1) || !DecodeIfDDS(&b.s2) || !MatchSizes(b))
        return -1;
    SetLevelCount(image, std::min(GImageLevelCount(b.s1.flags), GImageLevelCount(b.s2.flags)));
    uint8_t* out = AllocateChain(image);
    const size_t count = ChainPixels(*image);
    SourcePixels colour, alpha;
    if (!OpenSource(b.s1, count, &colour) || !OpenSource(b.s2, count, &alpha))
        return -1;
    const int f1 = b.s1.format, f2 = b.s2.format;
    const bool namedPair = (f1 == GIMAGE_888 && (f2 == GIMAGE_L8 || f2 == GIMAGE_8888)) ||
                           (f1 == GIMAGE_L8 && (f2 == GIMAGE_L8 || f2 == GIMAGE_888));
    if (!namedPair && b.h.overlay >= 0) {
        // Amounts past 257 all saturate each channel; the bound keeps the
        // integer arithmetic from overflowing.
        const int amount = int(std::min(b.h.overlay * 255.0f, 65536.0f));
        for (size_t i = 0; i < count; ++i)
            StoreWord32(out + i * 4, OverlayWord(colour.Word(i), alpha.Word(i), amount));
        image->format = GIMAGE_888;
        return 0;
    }
    const bool alphaOfS2 = f1 == GIMAGE_888 && f2 == GIMAGE_8888;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = alphaOfS2 ? alpha.Word(i) >> 24 : uint32_t(alpha.Grey(i));
        StoreWord32(out + i * 4, (colour.Word(i) & 0x00FFFFFFu) | a << 24);
    }
    return 0;
}

int BuildByFormat(Build& b)
{
    switch (b.image->format) {
    case GIMAGE_888: return Build888(b);
    case GIMAGE_DDS: return b.h.deswizzle == kDeswizzleRedGreen ? Build888(b) : BuildContainer(b);
    case GIMAGE_PVR: return BuildContainer(b);
    case GIMAGE_L8: return BuildL8(b);
    case GIMAGE_L8A8: return BuildL8A8(b);
    case GIMAGE_BUMPU8V8: return BuildBumpU8V8(b);
    case GIMAGE_BUMPU5V5L6:
    case GIMAGE_BUMPU8V8L8: return BuildBump16(b);
    case GIMAGE_ARRAY: return BuildArray(b);
    default: return BuildColourAlpha(b);
    }
}

int ReadGTXText(GImage* image, RaylibFile* file)
{
    // The old pixels go while the old format still tells what they are (an
    // array's records, or plain pixels).
    GImageReplacePixels(image, nullptr);
    LineReader lines(file);
    Header h;
    image->format = GIMAGE_8888;
    ReadFormatLine(lines, image, &h);
    image->format = h.format;
    ReadHeaderLines(lines, image, &h);
    Build b{image, h, lines, {}, {}};
    if (!LoadSource(&b.s1, h.first))
        return -1;
    const int result = BuildByFormat(b);
    if (result < 0) {
        GImageReplacePixels(image, nullptr);
        return -1;
    }
    return 0;
}

} // namespace

int ReadGTX(GImage* image, RaylibFile* file)
{
    char magic[4];
    if (rlread(magic, 4, file) != 4 ||
        (std::memcmp(magic, "GTX!", 4) != 0 && std::memcmp(magic, "Kr4d", 4) != 0))
        return Refuse("not a texture description.");
    if (t_nesting >= kGTXMaxNesting)
        return Refuse("descriptions name each other too deeply.");
    ++t_nesting;
    const int result = magic[0] == 'G' ? ReadGTXText(image, file) : ReadGTXFixed(image, file);
    --t_nesting;
    return result;
}
