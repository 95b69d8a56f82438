// Image loading against the libraries the loaders wrap, on the same bytes:
// PNG (RGB, RGBA, palette) beside libpng, JPEG (colour 4:2:0, grey) beside
// libjpeg-turbo, and TGA (32-bit plain, 24-bit run-length), which the engine
// decodes itself, beside stb_image. Images of 1024 x 1024 pixels.
//
// Each iteration decodes the file once with GImage::loadfile from an
// archive-layer memory entry (the engine's path: open, read through the
// layer, decode into the engine's pixel layout) and once with the reference
// called directly on the bytes in memory, producing the same layout into a
// freshly allocated buffer as the engine does: libjpeg-turbo straight into
// blue-green-red-alpha words (grey into bytes), libpng with the engine's own
// transforms. The two alternate which goes first. Before timing, both
// results are checked to be the same pixels.
//
// Both sides are timed in CPU time of this process (all its threads), so
// time the machine gives to other processes counts against neither. The
// reported time is the engine's mean; engine_ms and reference_ms are the
// medians of the iterations (a preempted iteration on a busy machine does not
// tilt them) and ratio = reference / engine of those medians (1.0: as fast
// as the library alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchclock.h"
#include "nq/display/imagetestutil.h"

namespace {

using namespace imagetest;

constexpr int kSide = 1024;

// A decoded image from a reference decoder: malloc'd pixels in the engine's
// layout, or null when the decoder refused the bytes.
struct Decoded {
    uint8_t* pixels = nullptr;
    size_t bytes = 0;
};

// ---- libjpeg-turbo, called directly ----------------------------------------

struct JpegDirect {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jmp_buf jump;
};

[[noreturn]] void JpegDirectError(j_common_ptr cinfo)
{
    // The error manager is the second member; the record starts with cinfo.
    longjmp(reinterpret_cast<JpegDirect*>(cinfo)->jump, 1);
}

Decoded JpegReference(const Bytes& file)
{
    JpegDirect* d = static_cast<JpegDirect*>(std::calloc(1, sizeof(JpegDirect)));
    Decoded out;
    d->cinfo.err = jpeg_std_error(&d->error);
    d->error.error_exit = JpegDirectError;
    if (setjmp(d->jump) != 0) {
        jpeg_destroy_decompress(&d->cinfo);
        std::free(out.pixels);
        std::free(d);
        return {};
    }
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(file.data()), (unsigned long)file.size());
    jpeg_read_header(&d->cinfo, TRUE);
    const bool grey = d->cinfo.num_components == 1;
    d->cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&d->cinfo);
    const size_t stride = size_t(d->cinfo.output_width) * (grey ? 1 : 4);
    out.bytes = stride * d->cinfo.output_height;
    out.pixels = static_cast<uint8_t*>(std::malloc(out.bytes));
    JSAMPROW rows[kSide];
    const JDIMENSION height = d->cinfo.output_height;
    for (JDIMENSION y = 0; y < height && y < JDIMENSION(kSide); ++y)
        rows[y] = out.pixels + y * stride;
    while (d->cinfo.output_scanline < height)
        jpeg_read_scanlines(&d->cinfo, rows + d->cinfo.output_scanline, height - d->cinfo.output_scanline);
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d);
    return out;
}

// ---- libpng, called directly -----------------------------------------------

struct PngCursor {
    const Bytes* file;
    size_t at;
};

void PngReadMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* cursor = static_cast<PngCursor*>(png_get_io_ptr(png));
    if (length > cursor->file->size() - cursor->at)
        png_error(png, "read past the end");
    std::memcpy(data, cursor->file->data() + cursor->at, length);
    cursor->at += length;
}

// The transforms that give four bytes a pixel in blue-green-red-alpha order.
void PngTransforms(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    else if (colourType == PNG_COLOR_TYPE_GRAY) {
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    png_set_bgr(png);
}

struct PngDirect {
    png_structp png;
    png_infop info;
    PngCursor cursor;
    Decoded out;
};

Decoded PngReference(const Bytes& file)
{
    PngDirect* d = static_cast<PngDirect*>(std::calloc(1, sizeof(PngDirect)));
    d->cursor = {&file, 0};
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    d->info = png_create_info_struct(d->png);
    if (setjmp(png_jmpbuf(d->png)) != 0) {
        png_destroy_read_struct(&d->png, &d->info, nullptr);
        std::free(d->out.pixels);
        std::free(d);
        return {};
    }
    png_set_read_fn(d->png, &d->cursor, PngReadMemory);
    png_read_info(d->png, d->info);
    PngTransforms(d->png, d->info);
    png_read_update_info(d->png, d->info);
    const png_uint_32 width = png_get_image_width(d->png, d->info);
    const png_uint_32 height = png_get_image_height(d->png, d->info);
    const size_t stride = size_t(width) * 4;
    d->out.bytes = stride * height;
    d->out.pixels = static_cast<uint8_t*>(std::malloc(d->out.bytes));
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(d->png, d->out.pixels + y * stride, nullptr);
    png_read_end(d->png, nullptr);
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    Decoded out = d->out;
    std::free(d);
    return out;
}

// ---- stb_image for TGA, turned into the engine's words ---------------------

Decoded StbReference(const Bytes& file)
{
    int w, h, components;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &w, &h,
                                          &components, 4);
    if (!rgba)
        return {};
    Decoded out;
    out.bytes = size_t(w) * h * 4;
    out.pixels = static_cast<uint8_t*>(std::malloc(out.bytes));
    for (size_t i = 0; i < out.bytes; i += 4) {
        out.pixels[i] = rgba[i + 2];
        out.pixels[i + 1] = rgba[i + 1];
        out.pixels[i + 2] = rgba[i];
        out.pixels[i + 3] = rgba[i + 3];
    }
    stbi_image_free(rgba);
    return out;
}

// ---- fixtures ----------------------------------------------------------------

struct Fixture {
    const char* name;
    const char* extension;
    Bytes (*make)();
    Decoded (*reference)(const Bytes&);
    const char* referenceName;
};

Bytes PngRgb()
{
    PngSpec spec{kSide, kSide, PNG_COLOR_TYPE_RGB, 8};
    std::vector<uint8_t> bytes = PhotoBytes(kSide, kSide, 3, 1);
    return EncodePNG(spec, std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

Bytes PngRgba()
{
    PngSpec spec{kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8};
    std::vector<uint8_t> bytes = PhotoBytes(kSide, kSide, 4, 2);
    return EncodePNG(spec, std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

Bytes PngPalette()
{
    PngSpec spec{kSide, kSide, PNG_COLOR_TYPE_PALETTE, 8, false, true, 256};
    std::vector<uint8_t> bytes = PhotoBytes(kSide, kSide, 1, 3);
    return EncodePNG(spec, std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

Bytes JpegColour() { return EncodeJPEG(kSide, kSide, 3, PhotoBytes(kSide, kSide, 3, 4), 90, true); }
Bytes JpegGrey() { return EncodeJPEG(kSide, kSide, 1, PhotoBytes(kSide, kSide, 1, 5), 90); }

Bytes TgaPlain32()
{
    std::vector<uint8_t> bytes = PhotoBytes(kSide, kSide, 4, 6);
    return BuildTGA({.type = 2, .width = kSide, .height = kSide, .depth = 32, .descriptor = 8,
                     .data = Bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
}

Bytes TgaRunLength24()
{
    TgaSpec s{.type = 10, .width = kSide, .height = kSide, .depth = 24};
    s.data = RunLengthPackets(RunnyPixels(size_t(kSide) * kSide, 3, 7, 64), 3);
    return BuildTGA(s);
}

const Fixture kFixtures[] = {
    {"png_rgb", ".png", PngRgb, PngReference, "libpng"},
    {"png_rgba", ".png", PngRgba, PngReference, "libpng"},
    {"png_palette_trns", ".png", PngPalette, PngReference, "libpng"},
    {"jpeg_colour_420", ".jpg", JpegColour, JpegReference, "libjpeg-turbo"},
    {"jpeg_grey", ".jpg", JpegGrey, JpegReference, "libjpeg-turbo"},
    {"tga_plain_32", ".tga", TgaPlain32, StbReference, "stb_image"},
    {"tga_runlength_24", ".tga", TgaRunLength24, StbReference, "stb_image"},
};

size_t ImageBytes(const GImage& image)
{
    return (size_t(image.width) * size_t(image.height)) << image.shift;
}

// True when the engine and the reference produce the same pixels.
bool SamePixels(const Fixture& fixture, const Bytes& file, const char* name)
{
    OwnedImage image;
    if (image.loadfile(name) != 0)
        return false;
    Decoded reference = fixture.reference(file);
    bool same = reference.pixels && reference.bytes == ImageBytes(image) &&
                std::memcmp(reference.pixels, image.ptr, reference.bytes) == 0;
    std::free(reference.pixels);
    return same;
}

// Each side decodes and frees its pixels inside its own timing.
double EngineLoad(const char* name, bool* failed)
{
    const double start = BenchCpuSeconds();
    OwnedImage image;
    *failed |= image.loadfile(name) != 0;
    image.Free();
    return BenchCpuSeconds() - start;
}

double ReferenceLoad(const Fixture& fixture, const Bytes& file, bool* failed)
{
    const double start = BenchCpuSeconds();
    Decoded d = fixture.reference(file);
    *failed |= d.pixels == nullptr;
    std::free(d.pixels);
    return BenchCpuSeconds() - start;
}

double Median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void LoadBeside(benchmark::State& state, const Fixture& fixture)
{
    const Bytes file = fixture.make();
    const std::string name = std::string("bench/") + fixture.name + fixture.extension;
    MemoryFile entry(name, file);
    if (!SamePixels(fixture, file, entry.name())) {
        state.SkipWithError("the engine and the reference give different pixels");
        return;
    }
    std::vector<double> engineTimes, referenceTimes;
    bool failed = false;
    for (auto _ : state) {
        double engine, reference;
        if (engineTimes.size() & 1) {
            reference = ReferenceLoad(fixture, file, &failed);
            engine = EngineLoad(entry.name(), &failed);
        } else {
            engine = EngineLoad(entry.name(), &failed);
            reference = ReferenceLoad(fixture, file, &failed);
        }
        engineTimes.push_back(engine);
        referenceTimes.push_back(reference);
        state.SetIterationTime(engine);
    }
    if (failed)
        state.SkipWithError("a decoder refused the file");
    const double engine = Median(engineTimes), reference = Median(referenceTimes);
    state.SetLabel(std::string("reference: ") + fixture.referenceName);
    state.counters["file_kb"] = double(file.size()) / 1024.0;
    state.counters["engine_ms"] = engine * 1e3;
    state.counters["reference_ms"] = reference * 1e3;
    state.counters["ratio"] = engine > 0 ? reference / engine : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

int Register()
{
    for (const Fixture& f : kFixtures)
        benchmark::RegisterBenchmark((std::string("ImageLoad/") + f.name).c_str(), LoadBeside, f)
            ->UseManualTime()
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
