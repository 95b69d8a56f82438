// Voices: resampling on the 32.32 position, gains and pan, fades, loops and
// play lengths of in-memory voices; opening, decoding, looping, fading and
// rewinding of streamed Ogg Vorbis voices.
#include <fstream>
#include <sstream>

#include "nq/supervisor/soundvoices.h"
#include "soundrig.h"

namespace {

using namespace soundtest;

// An in-memory definition over a 16-bit mono WAV whose frame i holds the
// value ramp(i).
struct RampSound {
    // Builds a 16-bit mono WAV in memory under snd/ramp.wav, a definition that names it and a
    // static prototype over that definition. The members are declared so the prototype is
    // destroyed before the definition and the file it reads.
    RampSound(int frames, int rate, bool loop = false, int loopStart = 0)
    {
        std::vector<int16_t> samples;
        // Frame i holds i % 30000 + 1, so the values run from 1 to 30000. No frame is zero, which
        // keeps silent output apart from frame 0. FrameOf can only tell frames apart below 30000,
        // where the ramp wraps.
        for (int i = 0; i < frames; ++i)
            samples.push_back(int16_t(i % 30000 + 1));
        file = std::make_unique<MemoryFile>("snd/ramp.wav", Wav(1, rate, 16, Pcm16(samples)));
        def = std::make_unique<TestDef>("snd/ramp.wav", 0.0f, loop ? SNDF_LOOP : 0);
        // The loop start goes into the definition before the prototype is built from it.
        def->def.loopstart = loopStart;
        prototype = std::make_unique<NQStaticSoundSource>(&def->def);
    }
    // Every RampSound uses the same name, so the sample cache is freed when one goes and the next
    // one loads its own frame count and rate.
    ~RampSound() { FreeSampleCache(); }
    // Undoes the ramp. Frame 9 is stored as 10 and mixed at unit gain to 10/32767. Multiplying by
    // 32767 rounds back to 10, and subtracting 1 gives 9.
    static int FrameOf(float sample) { return int(std::lround(sample * 32767.0f)) - 1; }

    // A playing clone.
    std::unique_ptr<NQSoundSource> Play()
    {
        // Each test plays a clone, so the prototype's state never changes. State 1 starts the
        // voice before the first Mix.
        std::unique_ptr<NQSoundSource> voice(prototype->Clone());
        voice->SetParam(SNDP_STATE, 1.0f);
        return voice;
    }

    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<TestDef> def;
    std::unique_ptr<NQStaticSoundSource> prototype;
};

// Mixes into an interleaved stereo float buffer that starts at zero, so the samples seen are the
// voice's own output. The fifth argument is 0 here and 1 in MixOver. The result, stored through
// result if given, is the number of frames mixed: 0 for a paused voice and -1 for one with nothing
// to play, as the tests below expect.
std::vector<float> Mix(NQSoundSource* voice, int frames, int* result = nullptr, float gain = 1.0f)
{
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    int r = voice->Mix(0, out.data(), 2, NQ_SND_FMT_F32_STEREO, 0, gain, 0, frames);
    if (result)
        *result = r;
    return out;
}

// A 22050 Hz sample mixed at 44100 Hz steps half a frame per output frame, and the integer part of
// the position picks the source frame. Output frame 5 sits at 2.5 and reads frame 2, so FrameOf
// gives i / 2 with no blending between frames.
TEST(StaticVoiceTest, HalfRatePlaysEachSourceFrameTwice)
{
    RampSound sound(100, 22050);
    auto voice = sound.Play();
    std::vector<float> out = Mix(voice.get(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(RampSound::FrameOf(out[size_t(i) * 2]), i / 2) << i;
        // At the default pan the mono frame goes to both channels equally.
        EXPECT_EQ(out[size_t(i) * 2], out[size_t(i) * 2 + 1]);
    }
}

TEST(StaticVoiceTest, PanAndVolumeGiveLinearGains)
{
    // The side the pan points to keeps the full volume, and the other side is scaled by 1 -
    // abs(pan). Pan -0.5 at volume 0.8 gives left 0.8 and right 0.8 x 0.5 = 0.4. Pan 0.25 at
    // volume 1 gives left 0.75 and right 1.
    const struct {
        float pan, volume, left, right;
    } cases[] = {{-0.5f, 0.8f, 0.8f, 0.4f}, {1.0f, 0.8f, 0.0f, 0.8f}, {0.0f, 0.5f, 0.5f, 0.5f}, {0.25f, 1.0f, 0.75f, 1.0f}};
    RampSound sound(10, 44100);
    for (const auto& c : cases) {
        auto voice = sound.Play();
        voice->SetParam(SNDP_VOLUME, c.volume);
        voice->SetParam(SNDP_PAN, c.pan);
        // One output frame of frame 0, whose value is 1, so each channel expects 1/32767 x its
        // channel gain x the mix gain 0.5.
        std::vector<float> out = Mix(voice.get(), 1, nullptr, 0.5f);
        const float s = 1.0f / 32767.0f;
        EXPECT_NEAR(out[0], s * c.left * 0.5f, 1e-9) << c.pan;
        EXPECT_NEAR(out[1], s * c.right * 0.5f, 1e-9) << c.pan;
    }
}

TEST(StaticVoiceTest, AFadeOutOfZeroSecondsLastsAFiftiethOfTheRate)
{
    RampSound sound(10000, 44100);
    auto voice = sound.Play();
    // A zero-second fade still spans a run of frames instead of cutting off at once.
    voice->SetParam(SNDP_FADEOUT, 0.0f);
    int result = 0;
    std::vector<float> out = Mix(voice.get(), 4096, &result);
    // The result counts the frames written before the fade ended: about 2205 of the 4096 asked for
    // at 44100 Hz, give or take one.
    EXPECT_NEAR(result, 2205, 1);
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f);
    EXPECT_EQ(voice->GetParam(SNDP_PROGRESS), 0.0f);  // rewound
    // The left channel of frame result + 1 still holds the buffer's zero, so nothing was mixed
    // after the stop.
    EXPECT_EQ(out[size_t(result) * 2 + 2], 0.0f);
    // Played again, it starts at its beginning with full level.
    voice->SetParam(SNDP_STATE, 1.0f);
    // Reading frame 0 again shows the stopped voice was rewound, not left where its fade ended.
    EXPECT_EQ(RampSound::FrameOf(Mix(voice.get(), 1)[0]), 0);
}

// Mixing 5017 frames from a 5000-frame loop plays to the end, wraps to the loop start and plays 17
// more, so the next frame is loopStart + 17. A loop start at or past the end repeats the last
// frame, 4999, as the last two cases show.
TEST(StaticVoiceTest, LoopsWrapToTheLoopStartOnPlayingAndSilentPaths)
{
    const struct {
        int loopStart;
        int expectedAfter;  // frame played after 5000 + 17 frames
    } cases[] = {{1000, 1017}, {0, 17}, {5000, 4999}, {90000, 4999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopStart);
        RampSound sound(5000, 44100, true, c.loopStart);
        auto audible = sound.Play();
        auto silent = sound.Play();
        // At volume 0 this voice writes nothing, yet it must still advance and wrap its position
        // exactly like the audible voice.
        silent->SetParam(SNDP_VOLUME, 0.0f);
        Mix(audible.get(), 5017);
        Mix(silent.get(), 5017);
        EXPECT_EQ(silent->GetParam(SNDP_PROGRESS), audible->GetParam(SNDP_PROGRESS));
        std::vector<float> next = Mix(audible.get(), 1);
        // FrameOf is exact here because every expected frame is below the 30000 wrap.
        EXPECT_EQ(RampSound::FrameOf(next[0]), c.expectedAfter);
    }
}

// A length of 0.5 s at 44100 Hz is 22050 frames. Five full 4096-frame calls give 20480, the next
// call brings the total to 22050, and after that the voice reports -1. Negative results are left
// out of the sum.
TEST(StaticVoiceTest, PlayLengthEndsTheVoiceEarly)
{
    RampSound sound(88200, 44100);
    auto voice = sound.Play();
    voice->SetParam(SNDP_LENGTH, 0.5f);
    EXPECT_EQ(voice->GetParam(SNDP_LENGTHFRAMES), 22050.0f);
    int result = 0, played = 0;
    for (int i = 0; i < 10 && voice->GetParam(SNDP_STATE) == 1.0f; ++i) {
        Mix(voice.get(), 4096, &result);
        played += result > 0 ? result : 0;
    }
    EXPECT_EQ(played, 22050);
    EXPECT_EQ(result, -1);
    voice->SetParam(SNDP_LENGTH, 5.0f);  // longer than the sample: all of it
    EXPECT_EQ(voice->GetParam(SNDP_LENGTHFRAMES), 88200.0f);
    // Reading the length back gives the clamped 88200 frames over 44100 Hz, which is 2 seconds.
    EXPECT_EQ(voice->GetParam(SNDP_LENGTH), 2.0f);
}

TEST(StaticVoiceTest, StatesPausesAndMissingSamples)
{
    RampSound sound(1000, 44100);
    auto voice = sound.Play();
    Mix(voice.get(), 10);
    // Pausing with -1 keeps the position. The paused Mix writes nothing and returns 0, and the
    // resumed voice goes on at frame 10.
    voice->SetParam(SNDP_STATE, -1.0f);
    int result = 1;
    Mix(voice.get(), 10, &result);
    EXPECT_EQ(result, 0);
    voice->SetParam(SNDP_STATE, 1.0f);
    EXPECT_EQ(RampSound::FrameOf(Mix(voice.get(), 1)[0]), 10);  // resumed
    voice->SetParam(SNDP_FADEOUT, 1.0f);
    voice->SetParam(SNDP_STATE, -1.0f);  // pausing a fading voice stops it
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f);

    // This definition names a file that does not exist. Playing it returns -1 and drops the state
    // back to 0.
    TestDef none("snd/none.wav");
    NQStaticSoundSource empty(&none.def);
    empty.SetParam(SNDP_STATE, 1.0f);
    Mix(&empty, 10, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(empty.GetParam(SNDP_STATE), 0.0f);
    // A definition with no name has no sample, so its length in frames reads 0.
    TestDef noFile(nullptr);
    NQStaticSoundSource nothing(&noFile.def);
    EXPECT_EQ(nothing.GetParam(SNDP_LENGTHFRAMES), 0.0f);
    // These two definitions are not RampSounds, so the cache is freed here directly.
    FreeSampleCache();
}

// ---- streamed voices

struct OggSound {
    // Reads a fixture file whole into a MemoryFile named snd/stream.ogg, so the streamed source
    // opens it through the same file layer as the static one. The definition's flags default to
    // streaming.
    explicit OggSound(const char* fixture, int flags = SNDF_STREAM)
    {
        std::ifstream in(std::string(SOUND_FIXTURES "/") + fixture, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        file = std::make_unique<MemoryFile>("snd/stream.ogg", bytes.str());
        def = std::make_unique<TestDef>("snd/stream.ogg", 0.0f, flags);
        prototype = std::make_unique<NQOggVorbisSoundSource>(&def->def);
    }
    std::unique_ptr<NQSoundSource> Play()
    {
        std::unique_ptr<NQSoundSource> voice(prototype->Clone());
        voice->SetParam(SNDP_STATE, 1.0f);
        return voice;
    }
    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<TestDef> def;
    std::unique_ptr<NQOggVorbisSoundSource> prototype;
};

// Fills the buffer with 7.0 first and mixes with the fifth argument 1, so every frame the voice
// writes replaces the 7.0. The result pointer must not be null.
std::vector<float> MixOver(NQSoundSource* voice, int frames, int* result)
{
    std::vector<float> out(size_t(frames) * 2, 7.0f);
    *result = voice->Mix(0, out.data(), 2, NQ_SND_FMT_F32_STEREO, 1, 1.0f, 0, frames);
    return out;
}

TEST(StreamedVoiceTest, PlaysTheStreamOnceAndStopsAtItsEnd)
{
    OggSound sound("tone440s.ogg");
    auto voice = sound.Play();
    // Opening the stream in Play fills the definition's frames, rate and stereo flag.
    EXPECT_EQ(sound.def->def.frames, 22050u);
    EXPECT_EQ(sound.def->def.rate, 44100.0f);
    EXPECT_NE(sound.def->def.flags & SNDF_STEREO, 0);
    int result = 0, total = 0;
    float peak = 0.0f;
    // Mixes in 4096-frame calls until the voice stops. Since 22050 = 5 x 4096 + 1570, the last
    // call returns fewer than 4096.
    while (voice->GetParam(SNDP_STATE) == 1.0f) {
        std::vector<float> out = MixOver(voice.get(), 4096, &result);
        ASSERT_GE(result, 0);
        total += result;
        // Only the frames the voice reported are scanned, because the rest still hold 7.0.
        for (int i = 0; i < result * 2; ++i)
            peak = std::fmax(peak, std::fabs(out[size_t(i)]));
    }
    EXPECT_EQ(total, 22050);
    EXPECT_LT(result, 4096);
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    // A stream that ran to its end is rewound to 0.
    EXPECT_EQ(voice->GetParam(SNDP_PROGRESS), 0.0f);
}

TEST(StreamedVoiceTest, LoopingStreamsContinueAtTheLoopStart)
{
    OggSound sound("tone220m.ogg", SNDF_STREAM | SNDF_LOOP);
    // Set before Play, so the opened voice loops back to frame 1000.
    sound.def->def.loopstart = 1000;
    auto voice = sound.Play();
    int result = 0;
    for (int i = 0; i < 10; ++i) {
        MixOver(voice.get(), 4096, &result);
        // 40960 frames in all, with every call full because the loop never lets the stream end.
        ASSERT_EQ(result, 4096) << i;
    }
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 1.0f);
    EXPECT_EQ(voice->GetParam(SNDP_LOOPING), 1.0f);
    sound.def->def.loopstart = 1 << 30;  // past the end: taken as the last frame
    MixOver(voice.get(), 40000, &result);
    EXPECT_EQ(result, 40000);
}

TEST(StreamedVoiceTest, AnEndedFadeOutSilencesTheRestAndRewinds)
{
    OggSound sound("tone440s.ogg");
    auto voice = sound.Play();
    voice->SetParam(SNDP_FADEOUT, 0.01f);  // 441 frames
    int result = 0;
    // In this mode the frames after the fade are written as silence, so the result is the full
    // 2048 and the state falls to 0.
    std::vector<float> out = MixOver(voice.get(), 2048, &result);
    EXPECT_EQ(result, 2048);
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f);
    EXPECT_EQ(Peak(out, 0, 445), 0.0f);
    EXPECT_GT(Peak(out, 0, 0, 100), 0.1f);
    // Stopped voices rewind: the next play starts with the same frames.
    auto fresh = sound.Play();
    std::vector<float> first = MixOver(fresh.get(), 64, &result);
    fresh->SetParam(SNDP_STATE, 0.0f);
    fresh->SetParam(SNDP_STATE, 1.0f);
    EXPECT_EQ(MixOver(fresh.get(), 64, &result), first);
}

TEST(StreamedVoiceTest, ClosedVoicesNeverPlay)
{
    // Game log output during this test goes to the recording log.
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // 4000 bytes of 'x' stored under an .ogg name, which cannot decode as Ogg Vorbis.
    MemoryFile notOgg("snd/noise.ogg", std::string(4000, 'x'));
    // Three cases leave the voice closed: a missing file, a file that is not Ogg Vorbis and a name
    // outside the tree. In each, setting state 1 reads back 0 and Mix returns -1.
    for (const char* name : {"snd/missing.ogg", "snd/noise.ogg", "../outside.ogg"}) {
        TestDef def(name, 0.0f, SNDF_STREAM);
        NQOggVorbisSoundSource prototype(&def.def);
        std::unique_ptr<NQSoundSource> voice(prototype.Clone());
        voice->SetParam(SNDP_STATE, 1.0f);
        EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f) << name;
        int result = 0;
        MixOver(voice.get(), 16, &result);
        EXPECT_EQ(result, -1) << name;
    }
}

TEST(StreamedVoiceTest, PausedVoicesWriteSilenceInOverwriteMode)
{
    OggSound sound("tone440s.ogg");
    auto voice = sound.Play();
    // In this mode a paused voice writes 100 frames of zeros and returns 100, whereas the
    // zero-filled Mix in the static test returns 0.
    voice->SetParam(SNDP_STATE, -1.0f);
    int result = 0;
    std::vector<float> out = MixOver(voice.get(), 100, &result);
    EXPECT_EQ(result, 100);
    EXPECT_EQ(Peak(out, 0), 0.0f);
    // A play length of 1000 frames ends the voice after 300 + 300 + 300 + 100 frames.
    voice->SetParam(SNDP_LENGTHFRAMES, 1000.0f);
    voice->SetParam(SNDP_STATE, 1.0f);
    int total = 0;
    while (voice->GetParam(SNDP_STATE) == 1.0f) {
        MixOver(voice.get(), 300, &result);
        total += result;
    }
    EXPECT_EQ(total, 1000);
}

}  // namespace
