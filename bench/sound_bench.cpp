// The engine's voices in the mixer and the sound-output plug-in's converter.
//
//   BM_MixVoices/32, /128: one MixOutput of 4096 frames with that many
//     in-memory voices (22050 Hz mono and 44100 Hz stereo samples, looping)
//     and 2 streamed Ogg Vorbis voices; counters: allocations per call
//     (target 0) and the share of the real-time budget of 4096 frames.
//   BM_OggDecode: a rich 10 s stereo track (pink noise, a sweep, a 3 Hz
//     square beat) decoded whole to interleaved floats, by load_sample
//     through the archive layer and by stb_vorbis from memory into a buffer
//     sized from the stream's length, in process CPU time, alternating which
//     goes first; both outputs are checked to agree (same frames, samples
//     within 1e-6). Both sides are treated alike: each allocates its output
//     for every decode and frees it inside its timing (only the copy kept
//     for the comparison is left out), and both get their memory from the
//     same warm heap: the allocator is told to keep freed memory and not to
//     map large blocks afresh, so neither side pays page faults the other
//     escapes. engine_faults and stb_faults are the page faults per decode. Beside them, libvorbisfile alone reading every frame and
//     storing none: the least any caller of the library spends. Medians per
//     decode; stb_over_vorbisfile = stb time / engine time (1.0: as fast).
//   BM_HostConvert: hostsound's conversion of 512 frames to 48 kHz 16-bit
//     with its fill loop, against the real-time budget of 512 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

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

const std::string& RichTrackBytes()
{
    static std::string bytes = ReadFile(NQ_RICH_TRACK);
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

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A whole decode: interleaved float samples.
struct Decoded {
    std::vector<float> samples;
    int channels = 0;
    long frames = 0;
};

long PageFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// What one side spent on one decode: CPU seconds and page faults.
struct Spent {
    double seconds = 0;
    long faults = 0;
};

// Measures the parts of one side's decode that count, leaving out the copy
// kept for the comparison.
class SideTimer {
public:
    SideTimer() { Resume(); }
    void Pause()
    {
        spent_.seconds += CpuSeconds() - start_;
        spent_.faults += PageFaults() - faults_;
    }
    void Resume()
    {
        start_ = CpuSeconds();
        faults_ = PageFaults();
    }
    Spent Stop()
    {
        Pause();
        return spent_;
    }

private:
    Spent spent_;
    double start_ = 0;
    long faults_ = 0;
};

// Each decoder's function times the decode into a fresh buffer and the
// release of that buffer; the copy for the comparison is taken in between,
// outside the timing.
Spent EngineDecode(Decoded* out)
{
    SideTimer timer;
    NQSoundDef* def = MakeDef("decode", "bench/decode.ogg", 0);
    const float* data = load_sample(def);
    timer.Pause();
    out->channels = def->flags & SNDF_STEREO ? 2 : 1;
    out->frames = data ? long(def->frames) : 0;
    out->samples.assign(data, data + out->frames * out->channels);
    timer.Resume();
    FreeSampleCache();
    delete def;
    return timer.Stop();
}

Spent StbDecode(const std::string& bytes, Decoded* out)
{
    SideTimer timer;
    int error = 0;
    stb_vorbis* v =
        stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), &error, nullptr);
    if (!v)
        return timer.Stop();
    out->channels = stb_vorbis_get_info(v).channels;
    const long length = long(stb_vorbis_stream_length_in_samples(v));
    float* samples = static_cast<float*>(std::malloc(size_t(length) * size_t(out->channels) * sizeof(float)));
    long frames = 0;
    while (frames < length) {
        int n = stb_vorbis_get_samples_float_interleaved(v, out->channels, samples + frames * out->channels,
                                                         int((length - frames) * out->channels));
        if (n <= 0)
            break;
        frames += n;
    }
    stb_vorbis_close(v);
    timer.Pause();
    out->frames = frames;
    out->samples.assign(samples, samples + frames * out->channels);
    timer.Resume();
    std::free(samples);
    return timer.Stop();
}

struct MemoryCursor {
    const std::string* bytes;
    size_t at;
};

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* c = static_cast<MemoryCursor*>(source);
    size_t n = std::min(size * count, c->bytes->size() - c->at);
    std::memcpy(ptr, c->bytes->data() + c->at, n);
    c->at += n;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* c = static_cast<MemoryCursor*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(c->at) : ogg_int64_t(c->bytes->size());
    if (base + offset < 0 || base + offset > ogg_int64_t(c->bytes->size()))
        return -1;
    c->at = size_t(base + offset);
    return 0;
}

long MemoryTell(void* source)
{
    return long(static_cast<MemoryCursor*>(source)->at);
}

// libvorbisfile's own cost: every frame read, none stored.
double LibraryAlone(const std::string& bytes, long* frames)
{
    const double start = CpuSeconds();
    MemoryCursor cursor{&bytes, 0};
    OggVorbis_File vf;
    *frames = 0;
    if (ov_open_callbacks(&cursor, &vf, nullptr, 0, {MemoryRead, MemorySeek, nullptr, MemoryTell}) != 0)
        return 0.0;
    int section = 0;
    float** pcm = nullptr;
    for (long got; (got = ov_read_float(&vf, &pcm, 1 << 30, &section)) > 0;)
        *frames += got;
    ov_clear(&vf);
    return CpuSeconds() - start;
}

bool Agree(const Decoded& a, const Decoded& b)
{
    if (a.frames == 0 || a.frames != b.frames || a.channels != b.channels)
        return false;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::fabs(a.samples[i] - b.samples[i]) > 1e-6f)
            return false;
    return true;
}

// The three sides take turns at going first.
void BM_OggDecode(benchmark::State& state)
{
    const std::string& bytes = RichTrackBytes();
    rlAddMemoryFile("bench/decode.ogg", bytes.data(), bytes.size());
    // Large blocks from the heap, freed memory kept: each decode's buffers
    // land on pages an earlier decode already brought in, for both sides.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<double> engineTimes, stbTimes, aloneTimes;
    long engineFaults = 0, stbFaults = 0;
    bool agree = true;
    long frames = 0;
    for (auto _ : state) {
        Decoded engine, stb;
        Spent spent[2];
        double alone = 0;
        for (int k = 0; k < 3; ++k) {
            const int side = int((engineTimes.size() + size_t(k)) % 3);
            if (side == 0)
                spent[0] = EngineDecode(&engine);
            else if (side == 1)
                spent[1] = StbDecode(bytes, &stb);
            else
                alone = LibraryAlone(bytes, &frames);
        }
        agree &= Agree(engine, stb) && frames == engine.frames;
        engineTimes.push_back(spent[0].seconds);
        stbTimes.push_back(spent[1].seconds);
        aloneTimes.push_back(alone);
        engineFaults += spent[0].faults;
        stbFaults += spent[1].faults;
        state.SetIterationTime(spent[0].seconds);
    }
    rlRemoveMemoryFile("bench/decode.ogg");
    if (!agree)
        state.SkipWithError("the decoders' outputs differ");
    const double engine = Median(engineTimes), stb = Median(stbTimes), alone = Median(aloneTimes);
    state.counters["frames"] = double(frames);
    state.counters["vorbisfile_ms"] = 1000.0 * engine;
    state.counters["stb_ms"] = 1000.0 * stb;
    state.counters["library_alone_ms"] = 1000.0 * alone;
    state.counters["stb_over_vorbisfile"] = engine > 0 ? stb / engine : 0.0;
    state.counters["stb_over_library_alone"] = alone > 0 ? stb / alone : 0.0;
    const double decodes = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["engine_faults"] = double(engineFaults) / decodes;
    state.counters["stb_faults"] = double(stbFaults) / decodes;
}
BENCHMARK(BM_OggDecode)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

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
