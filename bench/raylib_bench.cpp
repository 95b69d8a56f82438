// Read throughput of the resource-file layer: rlfopen, read whole, rlfclose
// of the same 1 MiB of game-like data in every entry kind (stored in place,
// scrambled, LZSS, LZHUF, LZ4), beside a plain fopen + fread + fclose of the
// same bytes from a disk file. A compressed or scrambled entry is decoded
// whole at every open, so its cost includes the decoder and, when
// scrambled, the cipher's key set-up. Every read is checked to deliver the
// payload's bytes, not only their count.
//
// BM_StoredEntryBesideFread/<bytes>: open, read whole and close of a stored
// entry of 4 KiB, 64 KiB and 1 MiB beside fopen + fread + fclose of a plain
// file of the same bytes. Every iteration times a batch of each (batches of
// about the same bytes at every size, so the clock's own cost stays small)
// in process CPU time, alternating which side goes first, and checks that
// both buffers then hold the payload. Reported: the medians per read and
// ratio = fread time / entry time (1.0: the layer costs nothing). Medians
// keep a preempted batch on a busy machine from tilting the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <ctime>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"

namespace {

constexpr size_t kSize = 1 << 20;
// Sizes of the stored entries read beside plain files.
const size_t kStoredSizes[] = {4 << 10, 64 << 10, 1 << 20};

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

std::string SizedName(const char* prefix, size_t bytes)
{
    return prefix + std::to_string(bytes) + ".dat";
}

void WritePlain(const std::string& name, size_t bytes)
{
    FILE* fp = std::fopen(name.c_str(), "wb");
    if (!fp || std::fwrite(Payload().data(), 1, bytes, fp) != bytes)
        std::abort();
    std::fclose(fp);
}

void Append(const std::string& name, int flags)
{
    const char* paths[] = {name.c_str(), nullptr};
    FILE* lib = std::fopen("bench.rlb", "r+b");
    if (!lib || rlAppendFiles(paths, lib, flags, -1, nullptr) != 1)
        std::abort();
    std::fclose(lib);
}

// Builds the library and the plain files once, in a scratch directory that
// becomes the current directory. The sized entries are packed from files of
// their own name and the plain files beside them written anew, so no two
// names share a file.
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
    if (rlCreateLibrary("bench.rlb") != 0)
        std::abort();
    for (const Kind& k : kKinds) {
        std::string name = std::string(k.name) + ".dat";
        WritePlain(name, kSize);
        Append(name, k.flags);
        std::remove(name.c_str());
    }
    for (size_t bytes : kStoredSizes) {
        WritePlain(SizedName("entry", bytes), bytes);
        Append(SizedName("entry", bytes), 0);
        std::remove(SizedName("entry", bytes).c_str());
        WritePlain(SizedName("plain", bytes), bytes);
    }
    WritePlain("plain.dat", kSize);
    if (rlOpenLibrary("bench.rlb") != RL_LIBRARY_OPENED)
        std::abort();
}

// One read of the whole plain file; the bytes read, or 0 when it fails.
size_t ReadPlain(std::vector<unsigned char>& buf, const char* name = "plain.dat")
{
    FILE* fp = std::fopen(name, "rb");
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

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Process CPU seconds of `batch` reads; *good is cleared when one falls
// short.
template <typename Read>
double TimeBatch(int batch, size_t bytes, bool* good, Read read)
{
    const double start = CpuSeconds();
    for (int i = 0; i < batch; ++i)
        *good &= read() == bytes;
    return CpuSeconds() - start;
}

bool Holds(const std::vector<unsigned char>& buf, size_t bytes)
{
    return std::equal(buf.begin(), buf.begin() + ptrdiff_t(bytes), Payload().begin());
}

void BM_StoredEntryBesideFread(benchmark::State& state)
{
    Prepare();
    const size_t bytes = size_t(state.range(0));
    const std::string entry = SizedName("entry", bytes), plain = SizedName("plain", bytes);
    const int batch = int(std::max<size_t>(1, (1 << 20) / bytes));
    std::vector<unsigned char> entryBuf(bytes), plainBuf(bytes);
    auto readEntry = [&] { return ReadEntry(entry, entryBuf); };
    auto readPlain = [&] { return ReadPlain(plainBuf, plain.c_str()); };
    bool good = true;
    std::vector<double> entryTimes, plainTimes;
    for (auto _ : state) {
        Scribble(entryBuf);
        Scribble(plainBuf);
        double entryTime, plainTime;
        if (entryTimes.size() & 1) {
            plainTime = TimeBatch(batch, bytes, &good, readPlain);
            entryTime = TimeBatch(batch, bytes, &good, readEntry);
        } else {
            entryTime = TimeBatch(batch, bytes, &good, readEntry);
            plainTime = TimeBatch(batch, bytes, &good, readPlain);
        }
        good &= entryBuf == plainBuf && Holds(entryBuf, bytes);
        entryTimes.push_back(entryTime / batch);
        plainTimes.push_back(plainTime / batch);
        state.SetIterationTime(entryTime);
    }
    if (!good)
        state.SkipWithError("a read does not deliver the payload");
    const double entryRead = Median(entryTimes), plainRead = Median(plainTimes);
    state.counters["entry_us"] = entryRead * 1e6;
    state.counters["fread_us"] = plainRead * 1e6;
    state.counters["ratio"] = entryRead > 0 ? plainRead / entryRead : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * batch * int64_t(bytes));
}
BENCHMARK(BM_StoredEntryBesideFread)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
