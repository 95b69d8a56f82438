// Read throughput of the resource-file layer: rlfopen, read whole, rlfclose
// of the same 1 MiB of game-like data in every entry kind (stored in place,
// scrambled, LZSS, LZHUF, LZ4), beside a plain fopen + fread + fclose of the
// same bytes from a disk file. A compressed or scrambled entry is decoded
// whole at every open, so its cost includes the decoder and, when
// scrambled, the cipher's key set-up. Every read is checked to deliver the
// payload's bytes, not only their count.
//
// BM_StoredEntryBesideFread times the stored entry and the plain file in
// the same iterations, into the same buffer, alternating which goes first,
// and reports the median times and ratio = fread time / entry time (1.0:
// the layer costs nothing). Medians keep a preempted iteration on a busy
// machine from tilting the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

const std::vector<unsigned char>& Payload()
{
    static const std::vector<unsigned char> payload = [] {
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
    }();
    return payload;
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
    const std::vector<unsigned char>& payload = Payload();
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

// One read of the whole plain file; the bytes read, or 0 when it fails.
size_t ReadPlain(std::vector<unsigned char>& buf)
{
    FILE* fp = std::fopen("plain.dat", "rb");
    if (!fp)
        return 0;
    size_t n = std::fread(buf.data(), 1, buf.size(), fp);
    std::fclose(fp);
    return n;
}

size_t ReadEntry(const std::string& name, std::vector<unsigned char>& buf)
{
    RaylibFile* f = rlfopen(name.c_str(), nullptr, nullptr);
    size_t n = rlread(buf.data(), buf.size(), f);
    rlfclose(f);
    return n;
}

// The buffer is scribbled over before each checked read, so a read that
// delivers the right count of stale or wrong bytes is caught.
bool Delivered(std::vector<unsigned char>& buf, size_t n)
{
    return n == kSize && buf == Payload();
}

void Scribble(std::vector<unsigned char>& buf) { std::memset(buf.data(), 0xA5, buf.size()); }

void BM_PlainFread(benchmark::State& state)
{
    Prepare();
    std::vector<unsigned char> buf(kSize);
    Scribble(buf);
    if (!Delivered(buf, ReadPlain(buf)))
        state.SkipWithError("the plain file does not read back");
    bool good = true;
    for (auto _ : state)
        good &= ReadPlain(buf) == kSize;
    Scribble(buf);
    if (!good || !Delivered(buf, ReadPlain(buf)))
        state.SkipWithError("the plain file does not read back");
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
    Scribble(buf);
    if (!Delivered(buf, ReadEntry(name, buf)))
        state.SkipWithError("the entry does not read back as the payload");
    bool good = true;
    for (auto _ : state)
        good &= ReadEntry(name, buf) == kSize;
    Scribble(buf);
    if (!good || !Delivered(buf, ReadEntry(name, buf)))
        state.SkipWithError("the entry does not read back as the payload");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_EntryRead)->DenseRange(0, int(sizeof kKinds / sizeof kKinds[0]) - 1);

double Median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_StoredEntryBesideFread(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Prepare();
    const std::string name = "stored.dat";
    std::vector<unsigned char> buf(kSize);
    Scribble(buf);
    bool good = Delivered(buf, ReadEntry(name, buf));
    Scribble(buf);
    good &= Delivered(buf, ReadPlain(buf));
    std::vector<double> entryTimes, plainTimes;
    for (auto _ : state) {
        const bool plainFirst = plainTimes.size() & 1;
        auto t0 = Clock::now();
        good &= (plainFirst ? ReadPlain(buf) : ReadEntry(name, buf)) == kSize;
        auto t1 = Clock::now();
        good &= (plainFirst ? ReadEntry(name, buf) : ReadPlain(buf)) == kSize;
        auto t2 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        entryTimes.push_back(plainFirst ? second : first);
        plainTimes.push_back(plainFirst ? first : second);
        state.SetIterationTime(entryTimes.back());
    }
    Scribble(buf);
    if (!good || !Delivered(buf, ReadEntry(name, buf)))
        state.SkipWithError("a read does not deliver the payload");
    const double entry = Median(entryTimes), plain = Median(plainTimes);
    state.counters["entry_us"] = entry * 1e6;
    state.counters["fread_us"] = plain * 1e6;
    state.counters["ratio"] = entry > 0 ? plain / entry : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_StoredEntryBesideFread)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
