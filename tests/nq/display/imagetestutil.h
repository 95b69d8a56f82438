// Helpers of the image tests, benchmark and fuzz seeds: fixtures made here
// (PNG and JPEG written with libpng and libjpeg, TGA laid out by hand), the
// independent reference decoder (stb_image) turned into the engine's pixel
// words, and records and archive entries that clean up after themselves.
#pragma once

#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <stb/stb_image.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/kernel/raylib.h"

namespace imagetest {

using Bytes = std::string;  // file bytes; may hold NULs

// A record that releases its data when it goes.
struct OwnedImage : GImage {
    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { Free(); }
};

// An archive-layer memory entry for the lifetime of the object.
class MemoryFile {
public:
    MemoryFile(const std::string& name, const Bytes& bytes) : name_(name)
    {
        rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    }
    ~MemoryFile() { rlRemoveMemoryFile(name_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

// Loads bytes under a name through GImage::loadfile.
inline int LoadBytes(GImage* image, const std::string& name, const Bytes& bytes)
{
    MemoryFile file(name, bytes);
    return image->loadfile(file.name());
}

// Deterministic pseudo-random numbers for fixture content.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t state_;
};

// Smooth gradients with noise: count bytes, like photographs compress.
inline std::vector<uint8_t> PhotoBytes(int width, int height, int channels, uint32_t seed)
{
    Random r(seed);
    std::vector<uint8_t> out(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                out[(size_t(y) * width + x) * channels + c] =
                    uint8_t((x * (c + 1) * 255 / std::max(width, 1) + y * 128 / std::max(height, 1)) / 2 +
                            r.Below(24));
    return out;
}

// ---------------------------------------------------------------------------
// The reference decoder

// stb_image's decode, as the engine's 32-bit words 0xAARRGGBB; empty when stb
// refuses the file.
inline std::vector<uint32_t> StbWords(const Bytes& file, int* width, int* height)
{
    int components = 0;
    unsigned char* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()),
                                                width, height, &components, 4);
    std::vector<uint32_t> words;
    if (!rgba)
        return words;
    words.resize(size_t(*width) * *height);
    for (size_t i = 0; i < words.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        words[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return words;
}

// stb_image's one-channel decode (grey images).
inline std::vector<uint8_t> StbGrey(const Bytes& file, int* width, int* height)
{
    int components = 0;
    unsigned char* grey = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()),
                                                width, height, &components, 1);
    std::vector<uint8_t> out;
    if (grey)
        out.assign(grey, grey + size_t(*width) * *height);
    stbi_image_free(grey);
    return out;
}

// A record's 32-bit pixels (top level) as words.
inline std::vector<uint32_t> Words(const GImage& image)
{
    std::vector<uint32_t> out(size_t(image.width) * image.height);
    if (image.ptr && image.shift == 2)
        std::memcpy(out.data(), image.ptr, out.size() * 4);
    return out;
}

inline std::vector<uint16_t> Words16(const GImage& image)
{
    std::vector<uint16_t> out(size_t(image.width) * image.height);
    if (image.ptr && image.shift == 1)
        std::memcpy(out.data(), image.ptr, out.size() * 2);
    return out;
}

// ---------------------------------------------------------------------------
// PNG fixtures

struct PngSpec {
    int width;
    int height;
    int colourType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlace = false;
    bool transparency = false;  // a tRNS chunk
    int paletteSize = 0;        // entries, colour type 3
};

inline int PngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

namespace detail {

inline void AppendData(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<Bytes*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
inline void NoFlush(png_structp) {}

// The libpng part; holds nothing with a destructor across setjmp.
inline bool WritePngRaw(Bytes* out, const PngSpec* s, png_bytep* rows, png_colorp palette, png_bytep alphas,
                        png_color_16p transparent)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendData, NoFlush);
    png_set_IHDR(png, info, png_uint_32(s->width), png_uint_32(s->height), s->bitDepth, s->colourType,
                 s->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, s->paletteSize);
    if (s->transparency)
        png_set_tRNS(png, info, alphas, s->paletteSize, transparent);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace detail

// Sample values of a PNG fixture, channels per pixel, each below 2^bitDepth
// (below the palette size for palette images).
inline std::vector<uint16_t> PngSamples(const PngSpec& s, uint32_t seed)
{
    Random r(seed);
    const uint32_t limit = s.colourType == PNG_COLOR_TYPE_PALETTE ? uint32_t(s.paletteSize) : 1u << s.bitDepth;
    std::vector<uint16_t> out(size_t(s.width) * s.height * PngChannels(s.colourType));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint16_t(i % 7 == 0 ? limit - 1 : r.Below(limit));
    return out;
}

// Writes a PNG of the given samples: rows packed as the format stores them.
inline Bytes EncodePNG(const PngSpec& s, const std::vector<uint16_t>& samples, uint32_t seed = 1)
{
    const int channels = PngChannels(s.colourType);
    const size_t rowBytes = (size_t(s.width) * channels * s.bitDepth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(s.height, std::vector<uint8_t>(rowBytes, 0));
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < s.height; ++y) {
        for (int i = 0; i < s.width * channels; ++i) {
            uint16_t v = samples[size_t(y) * s.width * channels + i];
            if (s.bitDepth == 16) {
                rows[y][i * 2] = uint8_t(v >> 8);
                rows[y][i * 2 + 1] = uint8_t(v);
            } else if (s.bitDepth == 8) {
                rows[y][i] = uint8_t(v);
            } else {
                int bit = i * s.bitDepth;
                rows[y][bit / 8] |= uint8_t(v << (8 - s.bitDepth - bit % 8));
            }
        }
        rowPointers.push_back(rows[y].data());
    }
    Random r(seed);
    std::vector<png_color> palette(256);
    std::vector<png_byte> alphas(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {png_byte(r.Below(256)), png_byte(r.Below(256)), png_byte(r.Below(256))};
        alphas[i] = png_byte(r.Below(256));
    }
    png_color_16 transparent = {0, samples[0], samples[0], samples[0], samples[0]};
    if (s.colourType == PNG_COLOR_TYPE_RGB)
        transparent = {0, samples[0], samples[1], samples[2], 0};
    Bytes out;
    if (!detail::WritePngRaw(&out, &s, rowPointers.data(), palette.data(), alphas.data(), &transparent))
        out.clear();
    return out;
}

// ---------------------------------------------------------------------------
// JPEG fixtures

// Writes a JPEG of width x height pixels of `components` bytes (1: grey,
// 3: RGB, 4: CMYK). subsample: chroma at half size in both directions.
inline Bytes EncodeJPEG(int width, int height, int components, const std::vector<uint8_t>& pixels,
                        int quality = 90, bool subsample = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (components == 3) {
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = subsample ? 2 : 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// ---------------------------------------------------------------------------
// TGA fixtures

struct TgaSpec {
    int type = 2;
    int width = 1;
    int height = 1;
    int depth = 32;
    int descriptor = 0;
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    Bytes id = {};
    Bytes map = {};
    Bytes data = {};  // stored pixels, or run-length packets
};

inline Bytes BuildTGA(const TgaSpec& s)
{
    auto word = [](int v) { return Bytes{char(v & 255), char((v >> 8) & 255)}; };
    Bytes out;
    out.reserve(18 + s.id.size() + s.map.size() + s.data.size());
    out += char(s.id.size());
    out += char(s.mapType);
    out += char(s.type);
    out += word(s.mapFirst) + word(s.mapLength);
    out += char(s.mapBits);
    out += word(0) + word(0) + word(s.width) + word(s.height);
    out += char(s.depth);
    out += char(s.descriptor);
    out.append(s.id).append(s.map).append(s.data);
    return out;
}

// Run-length packets over stored pixels of pixelBytes each, ignoring row
// ends: runs of two or more equal pixels become repeat packets, the rest
// literal packets, each at most 128 pixels.
inline Bytes RunLengthPackets(const Bytes& stored, int pixelBytes)
{
    const size_t count = stored.size() / pixelBytes;
    auto pixel = [&](size_t i) { return stored.substr(i * pixelBytes, pixelBytes); };
    auto runAt = [&](size_t i) {
        size_t n = 1;
        while (i + n < count && n < 128 && pixel(i + n) == pixel(i))
            ++n;
        return n;
    };
    Bytes out;
    for (size_t i = 0; i < count;) {
        size_t run = runAt(i);
        if (run >= 2) {
            out += char(0x80 | (run - 1));
            out += pixel(i);
            i += run;
            continue;
        }
        size_t n = 1;
        while (i + n < count && n < 128 && runAt(i + n) < 2)
            ++n;
        out += char(n - 1);
        out += stored.substr(i * pixelBytes, n * pixelBytes);
        i += n;
    }
    return out;
}

// Stored pixels with runs: each random value repeats 1 to 6 times.
inline Bytes RunnyPixels(size_t count, int pixelBytes, uint32_t seed, uint32_t valueLimit = 256)
{
    Random r(seed);
    Bytes out;
    while (out.size() < count * pixelBytes) {
        Bytes p;
        for (int b = 0; b < pixelBytes; ++b)
            p += char(r.Below(valueLimit));
        for (uint32_t n = 1 + r.Below(6); n > 0; --n)
            out += p;
    }
    out.resize(count * pixelBytes);
    return out;
}

} // namespace imagetest
