// Compressed textures: block decoding in Mpixel/s, the DXT5 writer, and the
// image cache's hit path.
//
// BC1 to BC5: DecodeDDSImage on a 1024 x 1024 level beside libsquish's
// DecompressImage on the same blocks (for BC4 and BC5, whose blocks squish
// does not decode, beside its DXT5 decode of the same number of blocks: the
// alpha half is the same work). ratio = engine Mpixel/s / squish Mpixel/s.
// BC6H and BC7: DecodeDDSImage on random blocks of every mode, alone.
// DXT5 writer: BuildDXT5DDS on a 1024 x 1024 chain beside the same blocks
// handed to stb_compress_dxt_block directly.
// Image cache: GetCachedImage and ReleaseCachedImage of a cached name.
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>

#include <chrono>
#include <vector>

#include "nq/display/bptc.h"
#include "nq/display/dds.h"
#include "nq/display/texturetestutil.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/supervisor.h"

namespace {

using namespace texturetest;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024;

struct SquishFormat {
    const char* fourCC;
    int flags;
    int referenceFlags;  // what squish decodes for comparison
};

const SquishFormat kSquishFormats[] = {
    {"DXT1", squish::kDxt1, squish::kDxt1}, {"DXT3", squish::kDxt3, squish::kDxt3},
    {"DXT5", squish::kDxt5, squish::kDxt5}, {"ATI1", squish::kBc4, squish::kDxt5},
    {"ATI2", squish::kBc5, squish::kDxt5},
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_DecodeBC1ToBC5(benchmark::State& state)
{
    const SquishFormat& f = kSquishFormats[state.range(0)];
    state.SetLabel(f.fourCC);
    SquishTexture t = SquishDDS(f.fourCC, f.flags, kSide, kSide, 1);
    const uint8_t* blocks = reinterpret_cast<const uint8_t*>(t.file.data()) + 128;
    // squish reads 16-byte blocks for DXT5; BC4's 8-byte blocks are read as
    // half as many 16-byte ones, the same bytes.
    const int referenceHeight = f.flags == squish::kBc4 ? kSide / 2 : kSide;
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    std::vector<uint8_t> reference(size_t(kSide) * kSide * 4);
    double engine = 0, squishTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), out.data(), kSide, kSide, 2, 1, 0);
        auto t1 = Clock::now();
        squish::DecompressImage(reference.data(), kSide, referenceHeight, blocks, f.referenceFlags);
        auto t2 = Clock::now();
        engine += Seconds(t1 - t0);
        squishTime += Seconds(t2 - t1);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(reference.data());
    }
    const double pixels = double(kSide) * kSide * double(state.iterations());
    state.counters["engine_Mpix_s"] = pixels / engine / 1e6;
    state.counters["squish_Mpix_s"] = pixels / squishTime / 1e6;
    state.counters["ratio"] = squishTime / engine;
}
BENCHMARK(BM_DecodeBC1ToBC5)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A DDS of random blocks of every mode for BC7 (dxgi 98) or BC6H (95).
Bytes RandomBPTC(uint32_t dxgi)
{
    Bytes file = DDSHeader("", kSide, kSide, 1, dxgi);
    imagetest::Random r(1);
    const size_t blocks = size_t(kSide / 4) * (kSide / 4);
    for (size_t k = 0; k < blocks; ++k) {
        uint8_t block[16];
        for (uint8_t& b : block)
            b = uint8_t(r.Below(256));
        if (dxgi == 98)
            SetModeBC7(block, int(k % 8));
        else
            SetModeBC6H(block, int(k % 14));
        file.append(reinterpret_cast<const char*>(block), 16);
    }
    return file;
}

void BM_DecodeBPTC(benchmark::State& state)
{
    const uint32_t dxgi = state.range(0) ? 95 : 98;
    state.SetLabel(dxgi == 98 ? "BC7" : "BC6H");
    const Bytes file = RandomBPTC(dxgi);
    const int shift = DDSDecodedPixelShift(file.data(), file.size());
    std::vector<uint8_t> out(size_t(kSide) * kSide << shift);
    for (auto _ : state) {
        DecodeDDSImage(file.data(), uint32_t(file.size()), out.data(), kSide, kSide, shift, 1, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpix"] =
        benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeBPTC)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_BuildDXT5(benchmark::State& state)
{
    const int levels = 11;
    const std::vector<uint8_t> chain = ChainPixels(kSide, kSide, levels, 3);
    double engine = 0, direct = 0;
    std::vector<uint8_t> blocks(size_t(kSide) * kSide);
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint32_t size = 0;
        void* file = BuildDXT5DDS(kSide, kSide, chain.data(), levels, &size);
        auto t1 = Clock::now();
        // stb alone on the top level's blocks (the chain adds a third).
        const uint8_t* in = chain.data();
        uint8_t* out = blocks.data();
        uint8_t block[64];
        for (int by = 0; by < kSide; by += 4)
            for (int bx = 0; bx < kSide; bx += 4, out += 16) {
                for (int y = 0; y < 4; ++y)
                    std::memcpy(block + y * 16, in + (size_t(by + y) * kSide + bx) * 4, 16);
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        auto t2 = Clock::now();
        engine += Seconds(t1 - t0);
        direct += Seconds(t2 - t1) * 4.0 / 3.0;  // scaled to the chain's pixels
        NQFree(file);
        benchmark::DoNotOptimize(blocks.data());
    }
    const double pixels = double(kSide) * kSide * 4.0 / 3.0 * double(state.iterations());
    state.counters["engine_Mpix_s"] = pixels / engine / 1e6;
    state.counters["stb_Mpix_s"] = pixels / direct / 1e6;
    state.counters["ratio"] = direct / engine;
}
BENCHMARK(BM_BuildDXT5)->Unit(benchmark::kMillisecond);

void BM_ImageCacheHit(benchmark::State& state)
{
    const Bytes tga = imagetest::BuildTGA({.type = 2, .width = 4, .height = 4, .depth = 32, .data = Bytes(64, 'x')});
    imagetest::MemoryFile file("bench/cached.tga", tga);
    NQSupervisor sv;
    // Other names around it, as a client's list fills the cache.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("bench/other" + std::to_string(i) + ".tga");
        rlAddMemoryFile(names.back().c_str(), tga.data(), tga.size());
        sv.GetCachedImage(names.back().c_str());
    }
    sv.GetCachedImage(file.name());
    for (auto _ : state) {
        benchmark::DoNotOptimize(sv.GetCachedImage(file.name()));
        sv.ReleaseCachedImage(file.name());
    }
    sv.ClearImageCache();
    for (const std::string& n : names)
        rlRemoveMemoryFile(n.c_str());
}
BENCHMARK(BM_ImageCacheHit);

} // namespace

BENCHMARK_MAIN();
