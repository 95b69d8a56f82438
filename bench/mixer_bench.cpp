// Cost of one MixOutput of 4096 frames with 0, 32 and 128 playing voices,
// beside the real-time budget of those frames (4096 / 44100 s), and the
// number of heap allocations per call (counted by a replaced operator new;
// the mixing path should make none).
//
// The voices resample a shared looping stereo sample with a 32.32 step and
// gains and fade per frame, as the engine's in-memory voices do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "benchalloc.h"

#include "nq/supervisor/sound.h"


namespace {

// Frames in the shared sample. The buffer holds two floats per frame, and each voice wraps its
// position at this count.
constexpr int kSampleFrames = 44100;

const std::vector<float>& Sample()
{
    // The lambda runs once, on the first call, so every voice reads one buffer. It holds
    // interleaved left/right pairs at 2*i and 2*i+1: two quiet tones of amplitude 0.01.
    static std::vector<float> data = [] {
        std::vector<float> d(2 * kSampleFrames);
        for (int i = 0; i < kSampleFrames; ++i) {
            d[2 * i] = 0.01f * std::sin(i * 0.05f);
            d[2 * i + 1] = 0.01f * std::cos(i * 0.031f);
        }
        return d;
    }();
    return data;
}

class BenchVoice : public NQSoundSource {
public:
    // The step is a 32.32 fixed-point ratio of source rate to output rate. With an output rate of
    // 44100, a 22050 voice gets a step of 1 << 31 (0.5), so it reads each sample frame twice.
    explicit BenchVoice(uint32_t rate) : step_((uint64_t(rate) << 32) / kSoundOutputRate) {}
    // The copy keeps the current position, step and gains, so a clone carries on from where the
    // original was.
    NQSoundSource* Clone() override { return new BenchVoice(*this); }
    void SetParam(int, float) override {}
    float GetParam(int) override { return 0.0f; }
    const char* GetData(int) override { return nullptr; }
    // Adds into out rather than overwriting it, starting at offset and striding by channels. It
    // writes out[k] and out[k+1] for each frame. It always reports all frames as mixed, whatever
    // the format argument.
    int Mix(int, float* out, int channels, nq_snd_fmt, int, float gain, int offset, int frames) override
    {
        const float* data = Sample().data();
        const float left = left_ * gain;
        const float right = right_ * gain;
        // The sample length in the same 32.32 units as position_, so the wrap test compares like
        // with like.
        const uint64_t end = uint64_t(kSampleFrames) << 32;
        for (int i = 0, k = offset; i < frames; ++i, k += channels) {
            // The integer half picks the frame; the fraction is dropped, so there is no
            // interpolation between frames.
            const uint32_t n = uint32_t(position_ >> 32);
            out[k] += data[2 * n] * left * fade_;
            out[k + 1] += data[2 * n + 1] * right * fade_;
            position_ += step_;
            // One subtraction brings the position back below end as long as step_ is smaller than
            // end.
            if (position_ >= end)
                position_ -= end;
        }
        return frames;
    }

private:
    uint64_t position_ = 0;
    uint64_t step_;
    float left_ = 0.8f;
    float right_ = 0.6f;
    float fade_ = 1.0f;
};

// state.range(0) is the voice count and state.range(1) the output format passed to MixOutput.
void BM_MixOutput(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const auto fmt = nq_snd_fmt(state.range(1));
    SoundPlayState& play = GetSoundPlayState();
    for (int i = 0; i < voices; ++i)
        play.effects.push_front(NewSoundHandle(new BenchVoice(i % 2 ? 22050 : 44100)));
    std::vector<float> out(2 * kMixFrames);

    // The allocation count and the clock bracket only the timed loop, so voice creation and
    // release are not charged to MixOutput.
    const long before = BenchAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MixOutput(out.data(), fmt, kMixFrames, kMixChannels));
        benchmark::ClobberMemory();
    }
    const double elapsedUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const long allocations = BenchAllocations() - before;

    // The handles are released and the list emptied, so the next argument set starts with only its
    // own voices in play.effects.
    for (NQSoundHandle* h : play.effects)
        ReleaseSoundHandle(h);
    play.effects.clear();
    // For 4096 frames at 44100 this is 1e6 * 4096 / 44100, about 92.9 µs.
    const double budgetUs = 1e6 * kMixFrames / kSoundOutputRate;
    const double perCallUs = elapsedUs / double(state.iterations());
    state.counters["us_per_call"] = perCallUs;
    state.counters["budget_us"] = budgetUs;
    // Above 1 means a call takes less time than the audio it produces. For example, 10 µs per call
    // against 92.9 µs gives about 9.3.
    state.counters["times_realtime"] = budgetUs / perCallUs;
    state.counters["allocs_per_call"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_MixOutput)
    ->ArgNames({"voices", "fmt"})
    ->Args({0, NQ_SND_FMT_F32_STEREO})
    ->Args({32, NQ_SND_FMT_F32_STEREO})
    ->Args({128, NQ_SND_FMT_F32_STEREO})
    ->Args({128, NQ_SND_FMT_S16_STEREO})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
