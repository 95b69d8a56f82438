// The engine's voices in the mixer and the sound-output plug-in's converter.
//
//   BM_MixVoices/32, /128: one MixOutput of 4096 frames with that many
//     in-memory voices (22050 Hz mono and 44100 Hz stereo samples, looping)
//     and 2 streamed Ogg Vorbis voices; counters: allocations per call
//     (target 0) and the share of the real-time budget of 4096 frames.
//   BM_OggDecode: libvorbisfile through the archive layer (as load_sample
//     decodes) and stb_vorbis on the same file in every iteration, with the
//     ratio of their times.
//   BM_HostConvert: hostsound's conversion of 512 frames to 48 kHz 16-bit
//     with its fill loop, against the real-time budget of 512 frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchalloc.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "nq/kernel/raylib.h"
#include "nq/sound/hostsound/hostconvert.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/soundvoices.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& TrackBytes()
{
    static std::string bytes = ReadFile(NQ_BINARY_DIR "/data-sounds/music/track1.ogg");
    return bytes;
}

void Put16(std::string* s, uint32_t v)
{
    s->push_back(char(v & 0xff));
    s->push_back(char(v >> 8));
}

void Put32(std::string* s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

std::string Wav(int channels, int rate, int frames)
{
    std::string data;
    for (int i = 0; i < frames * channels; ++i)
        Put16(&data, uint16_t(int16_t(3000.0 * std::sin(i * 0.01))));
    std::string fmt;
    Put16(&fmt, 1);
    Put16(&fmt, uint32_t(channels));
    Put32(&fmt, uint32_t(rate));
    Put32(&fmt, uint32_t(rate * channels * 2));
    Put16(&fmt, uint32_t(channels * 2));
    Put16(&fmt, 16);
    std::string s = "RIFF";
    Put32(&s, uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    s += "WAVEfmt ";
    Put32(&s, uint32_t(fmt.size()));
    s += fmt + "data";
    Put32(&s, uint32_t(data.size()));
    return s + data;
}

NQSoundDef* MakeDef(const char* name, const char* file, int flags)
{
    NQSoundDef* def = new NQSoundDef{};
    def->name = const_cast<char*>(name);
    def->filename = const_cast<char*>(file);
    def->flags = flags;
    def->biasdist = 3000.0f;
    return def;
}

struct Voices {
    explicit Voices(int count)
    {
        const std::string mono = Wav(1, 22050, 22050), stereo = Wav(2, 44100, 44100);
        rlAddMemoryFile("bench/mono.wav", mono.data(), mono.size());
        rlAddMemoryFile("bench/stereo.wav", stereo.data(), stereo.size());
        rlAddMemoryFile("bench/track.ogg", TrackBytes().data(), TrackBytes().size());
        defs.push_back(MakeDef("mono", "bench/mono.wav", SNDF_LOOP));
        defs.push_back(MakeDef("stereo", "bench/stereo.wav", SNDF_LOOP));
        defs.push_back(MakeDef("track", "bench/track.ogg", SNDF_LOOP | SNDF_STREAM));
        prototypes.emplace_back(new NQStaticSoundSource(defs[0]));
        prototypes.emplace_back(new NQStaticSoundSource(defs[1]));
        prototypes.emplace_back(new NQOggVorbisSoundSource(defs[2]));
        SoundPlayState& play = GetSoundPlayState();
        for (int i = 0; i < count + 2; ++i) {
            NQSoundSource* voice = prototypes[i < count ? size_t(i % 2) : 2]->Clone();
            voice->SetParam(SNDP_STATE, 1.0f);
            voice->SetParam(SNDP_VOLUME, 0.01f);
            play.effects.push_back(NewSoundHandle(voice));
        }
    }
    ~Voices()
    {
        SoundPlayState& play = GetSoundPlayState();
        for (NQSoundHandle* h : play.effects)
            ReleaseSoundHandle(h);
        play.effects.clear();
        prototypes.clear();
        for (NQSoundDef* def : defs)
            delete def;
        FreeSampleCache();
    }
    std::vector<NQSoundDef*> defs;
    std::vector<std::unique_ptr<NQSoundSource>> prototypes;
};

void BM_MixVoices(benchmark::State& state)
{
    Voices voices(int(state.range(0)));
    SetAudioLimiting(1);
    std::vector<float> out(4096 * 2);
    MixOutput(out.data(), NQ_SND_FMT_F32_STEREO, 4096, 2);  // streams opened and warm
    const long before = BenchAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MixOutput(out.data(), NQ_SND_FMT_F32_STEREO, 4096, 2);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocations_per_call"] =
        benchmark::Counter(double(BenchAllocations() - before) / double(state.iterations()));
    state.counters["budget_share"] = seconds / (double(state.iterations()) * 4096.0 / 44100.0);
}
BENCHMARK(BM_MixVoices)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// Both decoders on the same file in every iteration; the ratio is stb_vorbis'
// time over libvorbisfile's (through the archive layer, as load_sample).
void BM_OggDecode(benchmark::State& state)
{
    const std::string& bytes = TrackBytes();
    rlAddMemoryFile("bench/decode.ogg", bytes.data(), bytes.size());
    double vorbisfile = 0.0, stb = 0.0;
    long frames = 0, stbFrames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        NQSoundDef* def = MakeDef("decode", "bench/decode.ogg", 0);
        benchmark::DoNotOptimize(load_sample(def));
        frames = long(def->frames);
        FreeSampleCache();
        delete def;
        auto t1 = std::chrono::steady_clock::now();
        int channels = 0, rate = 0;
        short* pcm = nullptr;
        stbFrames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                             &channels, &rate, &pcm);
        free(pcm);
        auto t2 = std::chrono::steady_clock::now();
        vorbisfile += std::chrono::duration<double>(t1 - t0).count();
        stb += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["frames"] = double(frames);
    state.counters["stb_frames"] = double(stbFrames);
    state.counters["vorbisfile_ms"] = 1000.0 * vorbisfile / double(state.iterations());
    state.counters["stb_ms"] = 1000.0 * stb / double(state.iterations());
    state.counters["stb_over_vorbisfile"] = vorbisfile > 0 ? stb / vorbisfile : 0.0;
}
BENCHMARK(BM_OggDecode)->Unit(benchmark::kMillisecond);

struct ToneSource : SoundCallback {
    int GetSamples(void* out, nq_snd_fmt, int frames, int) override
    {
        float* f = static_cast<float*>(out);
        for (int i = 0; i < frames; ++i)
            f[i * 2] = f[i * 2 + 1] = 0.25f * std::sin(float(phase++) * 0.0627f);
        return frames;
    }
    long phase = 0;
};

int PullTone(void* context, float* buffer, int frames)
{
    return HostFillLoop(static_cast<ToneSource*>(context), buffer, frames);
}

void BM_HostConvert(benchmark::State& state)
{
    ToneSource tone;
    HostConverter converter(HostSourceFormat(), HostDeviceFormat(48000, 16), 512, PullTone, &tone);
    std::vector<int16_t> out(512 * 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        converter.Fill(out.data(), 512);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["budget_share"] = seconds / (double(state.iterations()) * 512.0 / 48000.0);
}
BENCHMARK(BM_HostConvert)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
