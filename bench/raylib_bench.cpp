// Read throughput of the resource-file layer: rlfopen, read whole, rlfclose
// of the same 1 MiB of game-like data in every entry kind (stored in place,
// scrambled, LZSS, LZHUF, LZ4), beside a plain fread of the same bytes from
// a disk file. A compressed or scrambled entry is decoded whole at every
// open, so its cost includes the decoder and, when scrambled, the cipher's
// key set-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"

namespace {

constexpr size_t kSize = 1 << 20;

struct Kind {
    const char* name;
    int flags;
};

const Kind kKinds[] = {
    {"stored", 0}, {"stored_scrambled", 8}, {"lzss", 1}, {"lzhuf", 2}, {"lz4", 3}, {"lz4_scrambled", 11},
};

std::vector<unsigned char> Payload()
{
    std::mt19937 rng(7);
    static const char* words[] = {"function ", "local ", "end\n", "ship", "sector", " = ", "nil", "(", ")",
                                  "\"laser\"", "return ", "if ", "then\n", "    "};
    std::vector<unsigned char> b;
    while (b.size() < kSize / 2) {
        const char* w = words[rng() % 14];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    while (b.size() < kSize)
        b.push_back(static_cast<unsigned char>(rng() % 64));
    b.resize(kSize);
    return b;
}

// Builds the library and the plain file once, in a scratch directory that
// becomes the current directory.
void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static char dir[] = "/tmp/nq_raylib_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    const std::vector<unsigned char> payload = Payload();
    FILE* fp = std::fopen("plain.dat", "wb");
    std::fwrite(payload.data(), 1, payload.size(), fp);
    std::fclose(fp);
    if (rlCreateLibrary("bench.rlb") != 0)
        std::abort();
    for (const Kind& k : kKinds) {
        std::string name = std::string(k.name) + ".dat";
        std::rename("plain.dat", name.c_str());
        const char* paths[] = {name.c_str(), nullptr};
        FILE* lib = std::fopen("bench.rlb", "r+b");
        if (rlAppendFiles(paths, lib, k.flags, -1, nullptr) != 1)
            std::abort();
        std::fclose(lib);
        std::rename(name.c_str(), "plain.dat");
    }
    if (rlOpenLibrary("bench.rlb") != RL_LIBRARY_OPENED)
        std::abort();
}

void BM_PlainFread(benchmark::State& state)
{
    Prepare();
    std::vector<unsigned char> buf(kSize);
    for (auto _ : state) {
        FILE* fp = std::fopen("plain.dat", "rb");
        size_t n = std::fread(buf.data(), 1, buf.size(), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_PlainFread);

void BM_EntryRead(benchmark::State& state)
{
    Prepare();
    const Kind& k = kKinds[state.range(0)];
    const std::string name = std::string(k.name) + ".dat";
    state.SetLabel(k.name);
    std::vector<unsigned char> buf(kSize);
    for (auto _ : state) {
        RaylibFile* f = rlfopen(name.c_str(), nullptr, nullptr);
        size_t n = rlread(buf.data(), buf.size(), f);
        rlfclose(f);
        if (n != kSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_EntryRead)->DenseRange(0, int(sizeof kKinds / sizeof kKinds[0]) - 1);

}  // namespace

BENCHMARK_MAIN();
