// Decode throughput of every compressor kind on the same 1 MiB of game-like
// data (text and fixed-size records), the LZ4 kind beside liblz4's own block
// decoder, zlib's inflate as the reference for the Huffman-coded LZHUF kind,
// and encode throughput for reference. Each decode makes a new compressor,
// as the library reader does for every entry. The stored kind (0) does no
// coding at all: its figures are those of a plain copy, labelled so.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nq/utils/compressor.h"

namespace {

const char* const kKindLabels[] = {"stored: a plain copy", "LZSS", "LZHUF", "LZ4"};

using Bytes = std::vector<unsigned char>;

const Bytes& Plain() {
    static const Bytes data = [] {
        std::mt19937 rng(1);
        static const char* words[] = {"function ", "local ", "end\n", "ship", "sector", " = ", "nil", "(", ")",
                                      "\"laser\"", "return ", "if ", "then\n", "    "};
        Bytes b;
        const size_t n = 1 << 20;
        while (b.size() < n / 2) {
            const char* w = words[rng() % 14];
            b.insert(b.end(), w, w + std::strlen(w));
        }
        for (uint32_t record = 0; b.size() < n; ++record) {
            const float v[3] = {record * 0.5f, static_cast<float>(rng() % 64), 1.0f};
            const unsigned char* p = reinterpret_cast<const unsigned char*>(v);
            b.insert(b.end(), p, p + sizeof v);
            b.insert(b.end(), reinterpret_cast<unsigned char*>(&record), reinterpret_cast<unsigned char*>(&record) + 4);
        }
        b.resize(n);
        return b;
    }();
    return data;
}

const Bytes& Packed(unsigned kind) {
    static Bytes packed[4];
    Bytes& p = packed[kind];
    if (p.empty()) {
        const Bytes& plain = Plain();
        p.resize(plain.size() * 2 + 64);
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        p.resize(c->Compress(p.data(), p.size(), plain.data(), plain.size()));
    }
    return p;
}

void BM_Decode(benchmark::State& state) {
    const unsigned kind = static_cast<unsigned>(state.range(0));
    const Bytes& packed = Packed(kind);
    Bytes out(Plain().size());
    state.SetLabel(kKindLabels[kind]);
    for (auto _ : state) {
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        benchmark::DoNotOptimize(c->Decompress(out.data(), out.size(), packed.data(), packed.size()));
    }
    if (out != Plain()) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(out.size());
}

// liblz4's block decoder on the block inside the LZ4 kind's stream.
void BM_DecodeLiblz4(benchmark::State& state) {
    const Bytes& packed = Packed(3);
    Bytes out(Plain().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data() + 4),
                                                     reinterpret_cast<char*>(out.data()),
                                                     static_cast<int>(packed.size() - 4), static_cast<int>(out.size())));
    }
    if (out != Plain()) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

// zlib's one-shot inflate on a zlib stream of the same data (default level),
// the reference figure for LZHUF decoding.
void BM_DecodeZlib(benchmark::State& state) {
    const Bytes& plain = Plain();
    static const Bytes packed = [&] {
        uLongf n = compressBound(static_cast<uLong>(plain.size()));
        Bytes p(n);
        if (compress2(p.data(), &n, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK) n = 0;
        p.resize(n);
        return p;
    }();
    Bytes out(plain.size());
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size())));
    }
    if (out != plain) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(out.size());
}

void BM_Encode(benchmark::State& state) {
    const unsigned kind = static_cast<unsigned>(state.range(0));
    const Bytes& plain = Plain();
    Bytes out(plain.size() * 2 + 64);
    state.SetLabel(kKindLabels[kind]);
    for (auto _ : state) {
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        benchmark::DoNotOptimize(c->Compress(out.data(), out.size(), plain.data(), plain.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void KindNames(benchmark::internal::Benchmark* b) {
    b->ArgName("kind");
    for (int kind = 0; kind <= 3; ++kind) b->Arg(kind);
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

// kind: 0 stored (a plain copy), 1 LZSS, 2 LZHUF, 3 LZ4.
BENCHMARK(BM_Decode)->Apply(KindNames);
BENCHMARK(BM_DecodeLiblz4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeZlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode)->Apply(KindNames);

BENCHMARK_MAIN();
