// Image loading beside stb_image on the same bytes: PNG (RGB, RGBA,
// palette), JPEG (colour 4:2:0, grey) and TGA (32-bit plain, 24-bit
// run-length) of 1024 x 1024 pixels. Each iteration decodes the file once
// with GImage::loadfile from an archive-layer memory entry (the engine's
// path: open, read, convert to the engine's pixel layout) and once with
// stb_image from memory into RGBA (grey for the grey JPEG). The reported
// time is the engine's; stb_ms and ratio = engine / stb sit beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "nq/display/imagetestutil.h"

namespace {

using namespace imagetest;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024;

struct Fixture {
    const char* name;
    Bytes (*make)();
    int stbComponents;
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
    {"png_rgb", PngRgb, 4},         {"png_rgba", PngRgba, 4},     {"png_palette_trns", PngPalette, 4},
    {"jpeg_colour_420", JpegColour, 4}, {"jpeg_grey", JpegGrey, 1}, {"tga_plain_32", TgaPlain32, 4},
    {"tga_runlength_24", TgaRunLength24, 4},
};

void LoadBeside(benchmark::State& state, const Fixture& fixture)
{
    const Bytes file = fixture.make();
    const std::string name = std::string("bench/") + fixture.name + (fixture.name[0] == 'p' ? ".png"
                                                                    : fixture.name[0] == 'j' ? ".jpg"
                                                                                             : ".tga");
    MemoryFile entry(name, file);
    double engineTotal = 0, stbTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        OwnedImage image;
        if (image.loadfile(entry.name()) != 0)
            state.SkipWithError("the engine refused the file");
        auto middle = Clock::now();
        int w, h, components;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &w,
                                                &h, &components, fixture.stbComponents);
        auto end = Clock::now();
        if (!pixels)
            state.SkipWithError("stb refused the file");
        stbi_image_free(pixels);
        double engine = std::chrono::duration<double>(middle - start).count();
        engineTotal += engine;
        stbTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(engine);
    }
    const double n = double(state.iterations());
    state.counters["file_kb"] = double(file.size()) / 1024.0;
    state.counters["engine_ms"] = engineTotal / n * 1e3;
    state.counters["stb_ms"] = stbTotal / n * 1e3;
    state.counters["ratio"] = stbTotal > 0 ? engineTotal / stbTotal : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

int Register()
{
    for (const Fixture& f : kFixtures)
        benchmark::RegisterBenchmark((std::string("ImageLoad/") + f.name).c_str(), LoadBeside, f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}

const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
