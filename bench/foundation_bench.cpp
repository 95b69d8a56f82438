// Throughput of the engine's SHA-1 and SHA-256 beside OpenSSL's on the same
// input, and FSA_Alloc beside malloc/free for small records.
//
// BM_Sha1_BesideOpenSSL and BM_Sha256_BesideOpenSSL time the engine and
// OpenSSL (its EVP interface with the digest fetched once, the library's
// default path) in the same iterations, in CPU time of this process,
// alternating which goes first, on
// batches of at least 64 KiB; ratio = OpenSSL time / engine time of the
// median batches (1.0: as fast as OpenSSL). scalar_ratio is the same for
// the engine's scalar code, forced through its test hook. The digests of
// both are checked equal first. The engine uses the CPU's SHA instructions
// where it has them; OpenSSL's choice follows OPENSSL_ia32cap as below.
//
// OpenSSL chooses its digest code by CPU feature at start-up; the
// OPENSSL_ia32cap environment variable masks features (leaf 1 ECX:EDX before
// the colon, leaf 7 ECX:EBX after it), so one binary measures all three:
//   (unset)                            SHA extensions
//   :~0x20000000                       SHA extensions off: SSSE3/AVX/AVX2 code
//   ~0x1000020000000000:~0x20000128    scalar code: SHA, SSSE3, AVX, AVX2 and
//                                      BMI1/2 off
// for example OPENSSL_ia32cap=:~0x20000000 bench_foundation.
#include "nq/kernel/fsa.h"
#include "nq/utils/sha1.h"
#include "nq/utils/sha2.h"
#include "nq/utils/shacpu.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchclock.h"

namespace {

const std::vector<unsigned char>& Input(size_t n)
{
    static std::vector<unsigned char> data;
    if (data.size() < n) {
        data.resize(n);
        for (size_t i = 0; i < n; ++i)
            data[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    return data;
}

void DigestSizes(benchmark::internal::Benchmark* b)
{
    for (int n : {64, 1024, 16 << 10, 1 << 20})
        b->Arg(n);
}

void BM_Sha1_Engine(benchmark::State& state)
{
    const auto& in = Input(state.range(0));
    unsigned char out[20];
    for (auto _ : state) {
        Sha1Context ctx;
        sha1_init(&ctx);
        sha1_update(&ctx, in.data(), uint32_t(state.range(0)));
        sha1_final(out, &ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha1_Engine)->Apply(DigestSizes);

void BM_Sha1_OpenSSL(benchmark::State& state)
{
    const auto& in = Input(state.range(0));
    unsigned char out[20];
    for (auto _ : state) {
        SHA1(in.data(), size_t(state.range(0)), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha1_OpenSSL)->Apply(DigestSizes);

void BM_Sha256_Engine(benchmark::State& state)
{
    const auto& in = Input(state.range(0));
    unsigned char out[32];
    for (auto _ : state) {
        sha256(in.data(), uint32_t(state.range(0)), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256_Engine)->Apply(DigestSizes);

void BM_Sha256_OpenSSL(benchmark::State& state)
{
    const auto& in = Input(state.range(0));
    unsigned char out[32];
    for (auto _ : state) {
        SHA256(in.data(), size_t(state.range(0)), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256_OpenSSL)->Apply(DigestSizes);

// ---- engine and OpenSSL in the same iterations ------------------------------

void EngineSha1(const unsigned char* in, size_t n, unsigned char* out)
{
    Sha1Context ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, in, uint32_t(n));
    sha1_final(out, &ctx);
}

void EngineSha256(const unsigned char* in, size_t n, unsigned char* out) { sha256(in, uint32_t(n), out); }

// OpenSSL's default path: the EVP digest fetched once, one context reused.
class OpenSslDigest {
public:
    explicit OpenSslDigest(const char* name) : md_(EVP_MD_fetch(nullptr, name, nullptr)), ctx_(EVP_MD_CTX_new()) {}
    ~OpenSslDigest()
    {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    OpenSslDigest(const OpenSslDigest&) = delete;
    OpenSslDigest& operator=(const OpenSslDigest&) = delete;
    void Run(const unsigned char* in, size_t n, unsigned char* out)
    {
        EVP_DigestInit_ex2(ctx_, md_, nullptr);
        EVP_DigestUpdate(ctx_, in, n);
        EVP_DigestFinal_ex(ctx_, out, nullptr);
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
};

double Median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

template <class Fn>
double TimeBatch(Fn&& fn, int repeats)
{
    const double start = BenchCpuSeconds();
    for (int i = 0; i < repeats; ++i)
        fn();
    return BenchCpuSeconds() - start;
}

void DigestBeside(benchmark::State& state, void (*engine)(const unsigned char*, size_t, unsigned char*),
                  const char* opensslName, size_t digestLength)
{
    const size_t n = size_t(state.range(0));
    const auto& in = Input(n);
    OpenSslDigest openssl(opensslName);
    unsigned char mine[64], theirs[64];
    engine(in.data(), n, mine);
    openssl.Run(in.data(), n, theirs);
    if (std::memcmp(mine, theirs, digestLength) != 0) {
        state.SkipWithError("the engine's digest differs from OpenSSL's");
        return;
    }
    const int repeats = int(std::max<size_t>(1, (64 << 10) / n));
    auto runEngine = [&] {
        engine(in.data(), n, mine);
        benchmark::DoNotOptimize(mine);
    };
    auto runOpenSsl = [&] {
        openssl.Run(in.data(), n, theirs);
        benchmark::DoNotOptimize(theirs);
    };
    std::vector<double> engineTimes, opensslTimes, scalarTimes;
    for (auto _ : state) {
        const bool opensslFirst = engineTimes.size() & 1;
        if (opensslFirst)
            opensslTimes.push_back(TimeBatch(runOpenSsl, repeats));
        engineTimes.push_back(TimeBatch(runEngine, repeats));
        if (!opensslFirst)
            opensslTimes.push_back(TimeBatch(runOpenSsl, repeats));
        ShaAllowHardware(false);
        scalarTimes.push_back(TimeBatch(runEngine, repeats));
        ShaAllowHardware(true);
        state.SetIterationTime(engineTimes.back());
    }
    const double engineTime = Median(engineTimes), opensslTime = Median(opensslTimes);
    const double scalarTime = Median(scalarTimes);
    state.counters["engine_GBps"] = double(n) * repeats / engineTime / 1e9;
    state.counters["openssl_GBps"] = double(n) * repeats / opensslTime / 1e9;
    state.counters["ratio"] = opensslTime / engineTime;
    state.counters["scalar_ratio"] = opensslTime / scalarTime;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * repeats);
}

void BM_Sha1_BesideOpenSSL(benchmark::State& state) { DigestBeside(state, EngineSha1, "SHA1", 20); }
BENCHMARK(BM_Sha1_BesideOpenSSL)
    ->Apply(DigestSizes)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Sha256_BesideOpenSSL(benchmark::State& state) { DigestBeside(state, EngineSha256, "SHA256", 32); }
BENCHMARK(BM_Sha256_BesideOpenSSL)
    ->Apply(DigestSizes)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// A burst of small records allocated and then freed, as packet handles are.
constexpr int kBurst = 512;
using HandleBlocks = FSA_Alloc<16, 256>;

void BM_Fsa16_Burst(benchmark::State& state)
{
    void* blocks[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            blocks[i] = HandleBlocks::Alloc();
        benchmark::DoNotOptimize(blocks);
        for (int i = kBurst; i-- > 0;)
            HandleBlocks::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_Fsa16_Burst);

void BM_Malloc16_Burst(benchmark::State& state)
{
    void* blocks[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            blocks[i] = malloc(16);
        benchmark::DoNotOptimize(blocks);
        for (int i = kBurst; i-- > 0;)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_Malloc16_Burst);

// One record allocated and freed at a time.
void BM_Fsa16_Single(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = HandleBlocks::Alloc();
        benchmark::DoNotOptimize(p);
        HandleBlocks::Free(p);
    }
}
BENCHMARK(BM_Fsa16_Single);

void BM_Malloc16_Single(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = malloc(16);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_Malloc16_Single);

} // namespace

BENCHMARK_MAIN();
