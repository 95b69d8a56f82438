// Throughput of the engine's SHA-1 and SHA-256 beside OpenSSL's on the same
// input, and FSA_Alloc beside malloc/free for small records.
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

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <vector>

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
