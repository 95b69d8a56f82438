// Compressed textures: block decoding in Mpixel/s, the DXT5 writer, and the
// image cache's hit path.
//
// BC1 to BC5: DecodeDDSImage on a 1024 x 1024 level beside libsquish's
// DecompressImage on the same blocks (for BC4 and BC5, whose blocks squish
// does not decode, beside its DXT5 decode of the same number of blocks: the
// alpha half is the same work). ratio = engine Mpixel/s / squish Mpixel/s.
// The engine's pixels are checked in every iteration against squish's
// decode of the same blocks (for BC4 and BC5 its DXT5 alpha decode of each
// half, made once before timing), each channel within 1.
// BC6H and BC7: DecodeDDSImage on random blocks of every mode, alone.
// DXT5 writer: BuildDXT5DDS on a 1024 x 1024 chain beside stb_compress_dxt_block
// called directly on every level of at least 4 x 4 pixels (all but the last
// two blocks of the chain); the blocks of those levels are checked equal.
// Image cache: GetCachedImage and ReleaseCachedImage of a cached name.
//
// Both sides of a comparison are timed in process CPU time within the same
// iteration, alternating which goes first; the figures are the medians per
// iteration, so a preempted iteration on a busy machine does not tilt them.
// libsquish decodes with OpenMP; it is held to the calling thread, as the
// engine decodes, so that no pool thread spins on the engine's clock.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "nq/display/bptc.h"
#include "nq/display/dds.h"
#include "nq/display/texturetestutil.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/supervisor.h"

namespace {

using namespace texturetest;

constexpr int kSide = 1024;

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Work>
double Timed(Work work)
{
    const double start = CpuSeconds();
    work();
    return CpuSeconds() - start;
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times both sides, the first one first in even iterations; returns
// {engine, reference} seconds.
template <typename Engine, typename Reference>
std::pair<double, double> TimedPair(size_t iteration, Engine engine, Reference reference)
{
    if (iteration & 1) {
        const double r = Timed(reference);
        return {Timed(engine), r};
    }
    const double e = Timed(engine);
    return {e, Timed(reference)};
}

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

// The engine's word for a squish RGBA pixel: colour formats keep the colour;
// BC4 spreads red to all four bytes; BC5 red to red and blue, green to green
// and alpha.
uint32_t EngineWord(int squishFlags, const uint8_t* rgba)
{
    const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    if (squishFlags & squish::kBc4)
        return r * 0x01010101u;
    if (squishFlags & squish::kBc5)
        return g << 24 | r << 16 | g << 8 | r;
    return a << 24 | r << 16 | g << 8 | b;
}

// Squish's values for a level of BC4 (one 8-byte half per block) or BC5
// (two): each half decoded as the alpha of a DXT5 block, into red and green.
std::vector<uint8_t> SquishHalves(const uint8_t* blocks, int halves)
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0);
    const int across = kSide / 4;
    for (int k = 0; k < across * across; ++k)
        for (int half = 0; half < halves; ++half) {
            uint8_t dxt5[16] = {}, pixels[64];
            std::memcpy(dxt5, blocks + size_t(k) * 8 * size_t(halves) + size_t(half) * 8, 8);
            squish::Decompress(pixels, dxt5, squish::kDxt5);
            for (int i = 0; i < 16; ++i) {
                const int x = k % across * 4 + i % 4, y = k / across * 4 + i / 4;
                rgba[(size_t(y) * kSide + size_t(x)) * 4 + size_t(half)] = pixels[i * 4 + 3];
            }
        }
    return rgba;
}

bool WithinOne(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected)
{
    for (size_t i = 0; i < got.size(); ++i)
        for (int k = 0; k < 32; k += 8)
            if (std::abs(int(got[i] >> k & 255) - int(expected[i] >> k & 255)) > 1)
                return false;
    return true;
}

void BM_DecodeBC1ToBC5(benchmark::State& state)
{
    omp_set_num_threads(1);
    const SquishFormat& f = kSquishFormats[state.range(0)];
    state.SetLabel(f.fourCC);
    SquishTexture t = SquishDDS(f.fourCC, f.flags, kSide, kSide, 1);
    const uint8_t* blocks = reinterpret_cast<const uint8_t*>(t.file.data()) + 128;
    // squish reads 16-byte blocks for DXT5; BC4's 8-byte blocks are read as
    // half as many 16-byte ones, the same bytes.
    const int referenceHeight = f.flags == squish::kBc4 ? kSide / 2 : kSide;
    const bool halves = f.flags & (squish::kBc4 | squish::kBc5);
    const std::vector<uint8_t> squishPixels =
        halves ? SquishHalves(blocks, f.flags == squish::kBc5 ? 2 : 1) : t.decoded[0];
    std::vector<uint32_t> expected(size_t(kSide) * kSide);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = EngineWord(f.flags, &squishPixels[i * 4]);
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    std::vector<uint8_t> reference(size_t(kSide) * kSide * 4);
    std::vector<double> engineTimes, squishTimes;
    bool agree = true;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0xA5A5A5A5u);
        auto [engine, squishTime] = TimedPair(
            engineTimes.size(),
            [&] { DecodeDDSImage(t.file.data(), uint32_t(t.file.size()), out.data(), kSide, kSide, 2, 1, 0); },
            [&] { squish::DecompressImage(reference.data(), kSide, referenceHeight, blocks, f.referenceFlags); });
        agree &= WithinOne(out, expected) && (halves || reference == t.decoded[0]);
        engineTimes.push_back(engine);
        squishTimes.push_back(squishTime);
        state.SetIterationTime(engine);
    }
    if (!agree)
        state.SkipWithError("the engine's pixels differ from squish's");
    const double engine = Median(engineTimes), squishTime = Median(squishTimes);
    const double pixels = double(kSide) * kSide;
    state.counters["engine_Mpix_s"] = pixels / engine / 1e6;
    state.counters["squish_Mpix_s"] = pixels / squishTime / 1e6;
    state.counters["ratio"] = squishTime / engine;
}
BENCHMARK(BM_DecodeBC1ToBC5)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// stb on every level of at least 4 x 4 pixels, blocks in the file's order;
// the blocks written.
size_t DirectDXT5(const std::vector<uint8_t>& chain, int levels, uint8_t* out)
{
    const uint8_t* in = chain.data();
    const uint8_t* start = out;
    uint8_t block[64];
    for (int n = 0; n < levels && Side(kSide, n) >= 4; ++n) {
        const int side = Side(kSide, n);
        for (int by = 0; by < side; by += 4)
            for (int bx = 0; bx < side; bx += 4, out += 16) {
                for (int y = 0; y < 4; ++y)
                    std::memcpy(block + y * 16, in + (size_t(by + y) * size_t(side) + size_t(bx)) * 4, 16);
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        in += size_t(side) * size_t(side) * 4;
    }
    return size_t(out - start);
}

void BM_BuildDXT5(benchmark::State& state)
{
    const int levels = 11;
    const std::vector<uint8_t> chain = ChainPixels(kSide, kSide, levels, 3);
    std::vector<uint8_t> blocks(size_t(kSide) * kSide * 2);
    std::vector<double> engineTimes, directTimes;
    bool agree = true;
    for (auto _ : state) {
        void* file = nullptr;
        uint32_t size = 0;
        size_t written = 0;
        auto [engine, direct] = TimedPair(
            engineTimes.size(), [&] { file = BuildDXT5DDS(kSide, kSide, chain.data(), levels, &size); },
            [&] { written = DirectDXT5(chain, levels, blocks.data()); });
        agree &= file && size >= 128 + written &&
                 std::memcmp(static_cast<const uint8_t*>(file) + 128, blocks.data(), written) == 0;
        NQFree(file);
        engineTimes.push_back(engine);
        directTimes.push_back(direct);
        state.SetIterationTime(engine);
    }
    if (!agree)
        state.SkipWithError("the engine's blocks differ from stb's");
    const double engine = Median(engineTimes), direct = Median(directTimes);
    const double pixels = double(kSide) * kSide * 4.0 / 3.0;
    state.counters["engine_Mpix_s"] = pixels / engine / 1e6;
    state.counters["stb_Mpix_s"] = pixels / direct / 1e6;
    state.counters["ratio"] = direct / engine;
}
BENCHMARK(BM_BuildDXT5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
