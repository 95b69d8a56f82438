// Coded bytes per second of the bit stream, writing and reading, in a few
// contexts. The bytes are drawn with the probabilities the context's code
// assumes (2^-length), so the mix of short and long code words is typical.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"

namespace {

// Number of coded bytes per pass; every throughput figure below is state.iterations() times this.
constexpr int kBytes = 4096;

// An EncodeBuffer on a heap block that starts at 64 zeroed bytes and grows by doubling when the
// writer asks for more room.
class GrowBuffer : public EncodeBuffer {
public:
    GrowBuffer()
    {
        m_data = static_cast<uint8_t*>(calloc(64, 1));
        m_capacity = 64;
        BeginWrite();
    }
    ~GrowBuffer() override { free(m_data); }
    // Doubles at least once, then until the capacity covers `needed`: from 64 with needed 200 it
    // goes 128, then 256.
    void Grow(unsigned needed) override
    {
        int cap = m_capacity;
        do
            cap *= 2;
        while (static_cast<unsigned>(cap) < needed);
        m_data = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(cap)));
        // Clears only the new tail, so the whole block stays zero-filled as the first calloc'd one
        // was.
        memset(m_data + m_capacity, 0, static_cast<size_t>(cap - m_capacity));
        m_capacity = cap;
    }
};

void Install()
{
    // Each benchmark calls Install, but the tables are installed once per process; TypicalBytes
    // reads HuffmanLengths, so this must run first.
    static bool done = false;
    if (!done) {
        InstallHuffmanContextTables();
        done = true;
    }
}

std::vector<int> TypicalBytes(int ctx)
{
    std::vector<double> weights(256);
    // A byte with a 3-bit code gets weight 1/8 and one with a 10-bit code 1/1024;
    // discrete_distribution normalises the sum.
    for (int b = 0; b < 256; ++b)
        weights[b] = 1.0 / static_cast<double>(1u << HuffmanLengths[ctx][b]);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    // Fixed seed, so writing and reading the same context code identical bytes.
    std::mt19937 rng(42);
    std::vector<int> bytes(kBytes);
    for (int& b : bytes)
        b = pick(rng);
    return bytes;
}

void BM_WriteCoded(benchmark::State& state)
{
    Install();
    const int ctx = static_cast<int>(state.range(0));
    std::vector<int> bytes = TypicalBytes(ctx);
    GrowBuffer b;
    for (auto _ : state) {
        // Restarts the stream so each pass codes the same kBytes bytes into the same buffer.
        b.BeginWrite();
        for (int v : bytes)
            b.PutCodedByte(v, ctx);
        benchmark::DoNotOptimize(b.EndWrite());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetLabel(EncodeContext::Name(ctx));
}

void BM_ReadCoded(benchmark::State& state)
{
    Install();
    const int ctx = static_cast<int>(state.range(0));
    GrowBuffer b;
    // Filled once, outside the timed loop, so only decoding is measured.
    for (int v : TypicalBytes(ctx))
        b.PutCodedByte(v, ctx);
    b.EndWrite();
    for (auto _ : state) {
        // Rewinds to the first bit; the sum keeps the reads from being optimised away.
        b.BeginRead();
        unsigned sum = 0;
        for (int i = 0; i < kBytes; ++i)
            sum += b.GetUInt8(ctx);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetLabel(EncodeContext::Name(ctx));
}

// One object state: position and velocity as quantised vectors, orientation
// as a quantised quaternion, a few flags.
void WriteState(EncodeBuffer& b, int i)
{
    float f = static_cast<float>(i);
    b.PutVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, 1000.0f + f, -20.0f, f * 0.5f);
    b.PutVectorQ3f(EncodeContext::VELOCITY_E, EncodeContext::DIRECTION, 5, 8, 3.0f, f * 0.01f, -1.0f);
    b.PutUnitQuatQ4f(EncodeContext::ORIENTATION, 7, 0.1f, 0.2f, -0.3f, 0.927f);
    b.PutUInt8(static_cast<uint32_t>(i & 3), EncodeContext::SHIPFLAGS);
    b.PutBool(i & 1);
}

void BM_ObjectStates(benchmark::State& state)
{
    Install();
    const bool reading = state.range(0) != 0;
    GrowBuffer b;
    for (int i = 0; i < 256; ++i)
        WriteState(b, i);
    // The coded size of the 256 states counts as the bytes processed for reading and writing
    // alike.
    const int bytes = b.EndWrite();
    for (auto _ : state) {
        if (reading) {
            b.BeginRead();
            float x, y, z, w;
            for (int i = 0; i < 256; ++i) {
                // The reads mirror WriteState call for call, with the same contexts and bit
                // counts, or the bit stream falls out of step.
                b.GetVectorQ3f(EncodeContext::POSITION_E, EncodeContext::DIRECTION, 8, 8, &x, &y, &z);
                b.GetVectorQ3f(EncodeContext::VELOCITY_E, EncodeContext::DIRECTION, 5, 8, &x, &y, &z);
                b.GetUnitQuatQ4f(EncodeContext::ORIENTATION, 7, &x, &y, &z, &w);
                b.GetUInt8(EncodeContext::SHIPFLAGS);
                b.GetBool();
            }
            benchmark::DoNotOptimize(x);
        } else {
            b.BeginWrite();
            for (int i = 0; i < 256; ++i)
                WriteState(b, i);
            benchmark::DoNotOptimize(b.EndWrite());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(reading ? "read" : "write");
}

const int kContexts[] = {EncodeContext::NONE, EncodeContext::ASCII, EncodeContext::OID,
                         EncodeContext::DIRECTION, EncodeContext::POSITION_M};

// One run per context, passed as range(0).
void Contexts(benchmark::internal::Benchmark* b)
{
    for (int ctx : kContexts)
        b->Arg(ctx);
}

}  // namespace

BENCHMARK(BM_WriteCoded)->Apply(Contexts);
BENCHMARK(BM_ReadCoded)->Apply(Contexts);
// Argument 0 times writing, 1 reading.
BENCHMARK(BM_ObjectStates)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
