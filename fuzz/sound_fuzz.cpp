// Fuzzes the sound file readers. Built as four targets, one per reader:
//   fuzz_soundwav    the input is a WAV file: LoadWave, then load_sample
//   fuzz_soundraw    [flags byte: bit 0 stereo, bit 1 16-bit][raw samples]
//   fuzz_soundogg    the input is an Ogg Vorbis file: load_sample decodes it
//                    whole, a streamed voice opens it and mixes it
//   fuzz_soundtable  the input is a sound definitions file
// Samples a reader returns must hold frames x channels floats; voices mix
// into a buffer of the size they are given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/soundvoices.h"
#include "fuzztext.h"

namespace {

[[maybe_unused]] float Touch(const float* data, uint64_t count)
{
    float sum = 0.0f;
    for (uint64_t i = 0; i < count; ++i)
        sum += data[i];
    return sum;
}

[[maybe_unused]] void LoadAndMix(const char* name, int flags, float rate)
{
    char nameText[] = "fuzz";
    std::vector<char> file(name, name + std::strlen(name) + 1);
    NQSoundDef def{};
    def.name = nameText;
    def.filename = file.data();
    def.flags = flags;
    def.rate = rate;
    def.biasdist = 3000.0f;
    if (float* data = load_sample(&def)) {
        volatile float sum = Touch(data, def.frames * uint64_t(def.flags & SNDF_STEREO ? 2 : 1));
        (void)sum;
    }
    std::vector<float> out(2 * 1024, 0.0f);
    NQStaticSoundSource prototype(&def);
    NQSoundSource* voice = prototype.Clone();
    voice->SetParam(SNDP_STATE, 1.0f);
    for (int i = 0; i < 4; ++i)
        voice->Mix(0, out.data(), 2, NQ_SND_FMT_F32_STEREO, 0, 1.0f, 0, 1024);
    delete voice;
    FreeSampleCache();
}

[[maybe_unused]] void FuzzOggStream(const char* name)
{
    char nameText[] = "fuzz";
    std::vector<char> file(name, name + std::strlen(name) + 1);
    NQSoundDef def{};
    def.name = nameText;
    def.filename = file.data();
    def.flags = SNDF_STREAM | SNDF_LOOP;
    NQOggVorbisSoundSource prototype(&def);
    NQSoundSource* voice = prototype.Clone();
    voice->SetParam(SNDP_STATE, 1.0f);
    std::vector<float> out(2 * 1024, 0.0f);
    for (int i = 0; i < 8; ++i)
        if (voice->Mix(0, out.data(), 2, NQ_SND_FMT_F32_STEREO, i & 1, 1.0f, 0, 1024) < 0)
            break;
    delete voice;
}

}  // namespace

#if defined(FUZZ_SOUND_OGG)
// libvorbisfile itself loses 8 bytes on some damaged streams it refuses
// (its serial-number list); that is the library's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
#if defined(FUZZ_SOUND_WAV)
    rlAddMemoryFile("fuzz/in.wav", data, size);
    WaveInfo info;
    if (LoadWave("fuzz/in.wav", &info) == 1 && info.data) {
        if (uint64_t(info.frames) * uint64_t(info.channels) * uint64_t(info.bits / 8) > info.bytes && info.bits % 8 == 0)
            abort();  // a frame count beyond the bytes read
        NQFree(info.data);
    }
    LoadAndMix("fuzz/in.wav", 0, 0.0f);
    rlRemoveMemoryFile("fuzz/in.wav");
#elif defined(FUZZ_SOUND_RAW)
    if (size < 1)
        return 0;
    rlAddMemoryFile("fuzz/in.raw", data + 1, size - 1);
    LoadAndMix("fuzz/in.raw", (data[0] & 1 ? SNDF_STEREO : 0) | (data[0] & 2 ? SNDF_16BIT : 0) | SNDF_LOOP, 22050.0f);
    rlRemoveMemoryFile("fuzz/in.raw");
#elif defined(FUZZ_SOUND_OGG)
    rlAddMemoryFile("fuzz/in.ogg", data, size);
    LoadAndMix("fuzz/in.ogg", 0, 0.0f);
    FuzzOggStream("fuzz/in.ogg");
    rlRemoveMemoryFile("fuzz/in.ogg");
#elif defined(FUZZ_SOUND_TABLE)
    rlAddMemoryFile("fuzz/sndtable.dat", data, size);
    CreateSoundDefinitions();
    ReadSoundDefinitions("fuzz/sndtable.dat");
    FreeSoundDefinitions();
    FreeSampleCache();
    rlRemoveMemoryFile("fuzz/sndtable.dat");
#endif
    return 0;
}
