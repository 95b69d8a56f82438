// The mixer on its own: frame counts and refused requests, output formats,
// gains, the limiter, ducking and the music voices, with test voices in the
// process-wide playing lists and no engine object.
#include "nq/supervisor/sound.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "soundtestvoice.h"

namespace {

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { RestoreDefaults(); }
    // The test voices in both lists and both music pointers are freed between tests. One test also
    // calls TearDown in the middle to clear the voice between its cases.
    void TearDown() override
    {
        SoundPlayState& s = GetSoundPlayState();
        for (auto* list : {&s.effects, &s.vocals}) {
            for (NQSoundHandle* h : *list)
                ReleaseSoundHandle(h);
            list->clear();
        }
        delete s.music;
        delete s.previousMusic;
        s.music = s.previousMusic = nullptr;
        RestoreDefaults();
    }

    // Only these settings are restored. The mix-ahead time is put back by the test that changes
    // it.
    static void RestoreDefaults()
    {
        SetSoundVolume(1.0f);
        SetMusicVolume(1.0f);
        SetSoundDuckingLevel(0.25f);
        MuteSound(0, 1);
        SetAudioLimiting(0);
        float frame[2];
        MixOutput(frame, NQ_SND_FMT_F32_STEREO, 1, 2);  // limiting off resets the limiter
        SetAudioLimiting(1);
    }

    // The pushed handle belongs to the list and is released in TearDown.
    static void AddEffect(NQSoundSource* voice) { GetSoundPlayState().effects.push_front(NewSoundHandle(voice)); }
    static void AddVocal(NQSoundSource* voice) { GetSoundPlayState().vocals.push_front(NewSoundHandle(voice)); }

    // Mixes frames frames of float output, calling as a driver does.
    static std::vector<float> MixFloat(int frames)
    {
        // Samples are filled with -7 so that any frame left unwritten shows. MixOutput returns the
        // frames it mixed, at most 4096 per call, so 5000 frames take a call of 4096 and a call of
        // 904.
        std::vector<float> out(size_t(frames) * 2, -7.0f);
        for (int done = 0; done < frames;)
            done += MixOutput(out.data() + done * 2, NQ_SND_FMT_F32_STEREO, frames - done, 2);
        return out;
    }
};

// Requests above 4096 frames are cut to 4096. Zero, negative frame counts and any channel count
// other than 2 return 0 and write nothing. At full gain the 0.25 voice comes out as 0.25.
TEST_F(MixerTest, MixesAtMost4096FramesAndRefusesBadRequests)
{
    AddEffect(TestVoice::Constant(0.25f));
    struct Case {
        int frames;
        int channels;
        int result;
    } cases[] = {
        {10000, 2, 4096}, {4096, 2, 4096}, {4095, 2, 4095}, {1, 2, 1}, {0, 2, 0},
        {-1, 2, 0},       {-5000, 2, 0},   {100, 3, 0},     {4096, 8, 0}, {100, 1, 0}, {100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels");
        // The buffer holds 20000 frames of 8 channels plus 16 samples, enough to catch a write
        // past the frames the result reports.
        std::vector<float> out(20000 * 8 + 16, -7.0f);
        EXPECT_EQ(MixOutput(out.data(), NQ_SND_FMT_F32_STEREO, c.frames, c.channels), c.result);
        size_t written = size_t(c.result) * 2;
        for (size_t i = 0; i < written; ++i)
            ASSERT_EQ(out[i], 0.25f) << i;
        for (size_t i = written; i < out.size(); ++i)
            ASSERT_EQ(out[i], -7.0f) << i;
    }
}

TEST_F(MixerTest, SuperSoundRefusesBadRequestsAndReturnsAtOnceWhileSoundIsOff)
{
    // Sound is off here, so valid requests return the frame count at once without writing. Bad
    // frame or channel counts return 0.
    ASSERT_EQ(IsSoundOn(), 0);
    AddEffect(TestVoice::Constant(0.25f));
    SuperSound source;
    std::vector<float> out(2 * 10000, -7.0f);
    EXPECT_EQ(source.GetSamples(out.data(), NQ_SND_FMT_F32_STEREO, 10000, 2), 10000);
    EXPECT_EQ(source.GetSamples(out.data(), NQ_SND_FMT_F32_STEREO, 0, 2), 0);
    EXPECT_EQ(source.GetSamples(out.data(), NQ_SND_FMT_F32_STEREO, -3, 2), 0);
    EXPECT_EQ(source.GetSamples(out.data(), NQ_SND_FMT_F32_STEREO, 64, 4), 0);
    for (float v : out)
        ASSERT_EQ(v, -7.0f);
}

TEST_F(MixerTest, SilenceWithoutVoices)
{
    std::vector<float> f = MixFloat(5000);
    for (float v : f)
        ASSERT_EQ(v, 0.0f);
    std::vector<int16_t> s(2 * 4096, 1234);
    ASSERT_EQ(MixOutput(s.data(), NQ_SND_FMT_S16_STEREO, 4096, 2), 4096);
    for (int16_t v : s)
        ASSERT_EQ(v, 0);
}

// With limiting off, a sample is the mix times 32768, truncated towards zero and clamped to the
// 16-bit range. For example, 0.5 gives 16384, 0.99999 gives 32767.67 and so 32767, -0.99999 gives
// -32767, 1/65536 gives 0.5 and so 0, and NaN gives 0.
TEST_F(MixerTest, SixteenBitOutputTruncatesAndClamps)
{
    SetAudioLimiting(0);
    struct Case {
        float mixed;
        int16_t sample;
    } cases[] = {
        {1.0f, 32767},      {-1.0f, -32768},    {0.99999f, 32767}, {-0.99999f, -32767},
        {0.5f, 16384},      {-0.5f, -16384},    {3.0f, 32767},     {-3.0f, -32768},
        {1.0f / 65536.0f, 0}, {-1.0f / 40000.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mixed);
        AddEffect(TestVoice::Constant(c.mixed));
        int16_t out[2 * 8] = {};
        ASSERT_EQ(MixOutput(out, NQ_SND_FMT_S16_STEREO, 8, 2), 8);
        for (int16_t v : out)
            ASSERT_EQ(v, c.sample);
        // TearDown clears the voice but also restores the defaults, which turn limiting back on,
        // so it is switched off again.
        TearDown();
        SetAudioLimiting(0);
    }
    // Every format code other than 6 gives 16-bit samples.
    AddEffect(TestVoice::Constant(0.5f));
    int16_t out[4] = {};
    // out[3] is the right channel of the second frame: 0.5 × 32768 = 16384.
    ASSERT_EQ(MixOutput(out, nq_snd_fmt(5), 2, 2), 2);
    EXPECT_EQ(out[3], 16384);
}

// Music and previous music take the music volume, effects take the sound volume, and the main mix
// then takes the master gain. Vocals take the sound volume and are added after that. Here the main
// mix is 0.125 + 0.0625 + 0.0625 = 0.25, which becomes 0.0625 at the master gain, plus 0.375 of
// vocals.
TEST_F(MixerTest, GainsApplyByListAndVocalsAreNeitherDuckedNorLimited)
{
    SetSoundVolume(0.5f);
    SetMusicVolume(0.25f);
    SoundPlayState& s = GetSoundPlayState();
    s.music = TestVoice::Constant(0.5f);
    s.previousMusic = TestVoice::Constant(0.25f);
    AddEffect(TestVoice::Constant(0.125f));
    AddVocal(TestVoice::Constant(0.75f));
    MuteSound(1, 1);  // master gain at the floor, 0.25
    std::vector<float> out = MixFloat(64);
    const float main = 0.5f * 0.25f + 0.25f * 0.25f + 0.125f * 0.5f;
    EXPECT_FLOAT_EQ(out[0], main * 0.25f + 0.75f * 0.5f);
    EXPECT_FLOAT_EQ(out[127], main * 0.25f + 0.75f * 0.5f);

    // A vocal peak far above the limiter's level leaves the gain at 1.
    MuteSound(0, 1);
    SoundPlayState& t = GetSoundPlayState();
    delete t.music;
    delete t.previousMusic;
    t.music = t.previousMusic = nullptr;
    AddVocal(TestVoice::Constant(2.0f));
    out = MixFloat(2);
    // The total, 0.0625 + 1.375 = 1.4375, passes through unlimited.
    EXPECT_FLOAT_EQ(out[0], 0.125f * 0.5f + (0.75f + 2.0f) * 0.5f);
}

// Music writes the main mix instead of adding to it. After a music voice of 1000 frames ends, the
// other 3096 frames are zero and not what the earlier effect left there. That is 2000 samples of
// stereo.
TEST_F(MixerTest, MusicOverwritesTheMainMixAndTheRestIsSilent)
{
    // An effect fills the whole main mix once, so stale samples would show.
    AddEffect(TestVoice::Constant(0.5f, 4096));
    MixFloat(4096);
    SoundPlayState& s = GetSoundPlayState();
    s.music = TestVoice::Constant(0.25f, 1000);  // ends inside the call, no playlist
    std::vector<float> out = MixFloat(4096);
    for (int i = 0; i < 2000; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.25f) << i;
    for (int i = 2000; i < 8192; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

// Previous music of 5000 frames lasts through one call of 4096 and 904 frames of the next, after
// which it is deleted and the live voice count returns to its earlier value.
TEST_F(MixerTest, PreviousMusicIsDeletedWhenItEndsInsideACall)
{
    SoundPlayState& s = GetSoundPlayState();
    int before = TestVoice::alive;
    s.previousMusic = TestVoice::Constant(0.25f, 5000);
    MixFloat(4096);
    EXPECT_NE(s.previousMusic, nullptr);
    std::vector<float> out = MixFloat(4096);
    EXPECT_EQ(s.previousMusic, nullptr);
    EXPECT_EQ(TestVoice::alive, before);
    EXPECT_FLOAT_EQ(out[2 * 903], 0.25f);
    EXPECT_EQ(out[2 * 904], 0.0f);
}

// Ratio of output to main mix per frame for a voice of value(frame).
std::vector<float> GainTrajectory(long frames, std::function<float(long)> value, long chunk = 4096)
{
    // Each gain is the left sample divided by the voice's value at that frame, so the value must
    // never be 0.
    GetSoundPlayState().effects.push_front(NewSoundHandle(new TestVoice(value)));
    std::vector<float> gain;
    std::vector<float> out(size_t(chunk) * 2);
    for (long done = 0; done < frames;) {
        int n = MixOutput(out.data(), NQ_SND_FMT_F32_STEREO, int(std::min(chunk, frames - done)), 2);
        for (int i = 0; i < n; ++i)
            gain.push_back(out[size_t(i) * 2] / value(done + i));
        done += n;
    }
    return gain;
}

float Peak(long frame)
{
    // A single 1.5 peak on the first frame is followed by a steady 0.5.
    return frame == 0 ? 1.5f : 0.5f;
}

// After the 1.5 peak the gain drops to 1/1.55 and holds there for 44100 frames. It then climbs
// linearly back to 1 over the next 44100 frames and stays at 1.
TEST_F(MixerTest, LimiterHoldsForASecondThenRecoversOverTheNext)
{
    std::vector<float> g = GainTrajectory(3 * 44100, Peak);
    const float low = 1.0f / 1.55f;
    EXPECT_FLOAT_EQ(g[0], low);
    EXPECT_FLOAT_EQ(g[1], low);
    EXPECT_FLOAT_EQ(g[44100], low);
    // The climb is linear: halfway through the second second, halfway up.
    EXPECT_NEAR(g[44100 + 22050], (low + 1.0f) / 2.0f, 1e-3);
    for (long k = 44101; k < 88200; ++k)
        ASSERT_GE(g[k], g[k - 1]) << k;
    EXPECT_NEAR(g[88190], 1.0f, 1e-3);
    for (long k = 88210; k < 3 * 44100; ++k)
        ASSERT_FLOAT_EQ(g[k], 1.0f) << k;
}

TEST_F(MixerTest, LimiterHoldIsRenewedByPeaksAboveNineTenths)
{
    // The 0.95 value at frame 30000 starts a new hold, so the gain is still at its low value 44100
    // frames later and climbs only after that.
    auto value = [](long frame) { return frame == 0 ? 1.5f : frame == 30000 ? 0.95f : 0.5f; };
    std::vector<float> g = GainTrajectory(2 * 44100, value);
    EXPECT_FLOAT_EQ(g[44100 + 30000], 1.0f / 1.55f);
    EXPECT_GT(g[44101 + 30001], 1.0f / 1.55f);
}

TEST_F(MixerTest, LimitingSwitchedBackOnDuringARecoveryNeverDrivesTheGainAboveOne)
{
    auto value = [](long frame) { return Peak(frame); };
    // Chunks of 1024 frames stop the run partway through the climb, 20000 frames after the hold.
    std::vector<float> g = GainTrajectory(44100 + 20000, value, 1024);
    ASSERT_GT(g.back(), 1.0f / 1.55f);
    ASSERT_LT(g.back(), 1.0f);
    SetAudioLimiting(0);
    std::vector<float> off = MixFloat(1024);
    // With limiting off, the output equals the voice's 0.5 straight away.
    EXPECT_FLOAT_EQ(off[0], 0.5f);
    SetAudioLimiting(1);
    // Switching limiting back on starts from a gain of 1, so the unfinished climb leaves no trace
    // and every frame stays 0.5.
    std::vector<float> on = MixFloat(44100);
    for (size_t i = 0; i < on.size(); i += 2)
        ASSERT_FLOAT_EQ(on[i], 0.5f) << i / 2;
}

// MuteSound returns the per-frame ramp step. A gradual change moves by (1 − floor) × 0.0001 and an
// immediate one by (1 − floor) × 0.01, negative while any mute remains. Mutes are counted up to
// kMaxDuckCount. An immediate mute sets the count to 1 whatever it was, and an immediate unmute
// sets it to 0.
TEST_F(MixerTest, MuteRequestsCountAndSetTheRamp)
{
    SetSoundDuckingLevel(0.4f);
    const float floor = GetSoundDuckingLevel();
    MuteSound(0, 1);
    MuteSound(1, 0);
    MuteSound(1, 0);
    // With a floor of 0.4 this is 0.6 × −0.0001 = −0.00006: one of the two mutes is still held, so
    // the gain keeps falling.
    EXPECT_FLOAT_EQ(MuteSound(0, 0), (1 - floor) * -0.0001f);
    EXPECT_EQ(GetSoundDuckCount(), 1);
    EXPECT_FLOAT_EQ(MuteSound(0, 0), (1 - floor) * 0.0001f);
    EXPECT_EQ(GetSoundDuckCount(), 0);
    MuteSound(0, 0);
    EXPECT_EQ(GetSoundDuckCount(), 0);  // never below 0

    for (int i = 0; i < kMaxDuckCount + 5; ++i)
        MuteSound(1, 0);
    EXPECT_EQ(GetSoundDuckCount(), kMaxDuckCount);
    EXPECT_LT(MuteSound(1, 0), 0.0f);
    EXPECT_EQ(GetSoundDuckCount(), kMaxDuckCount);

    EXPECT_FLOAT_EQ(MuteSound(1, 1), (1 - floor) * -0.01f);
    EXPECT_EQ(GetSoundDuckCount(), 1);
    EXPECT_FLOAT_EQ(GetSoundMasterGain(), floor);
    EXPECT_FLOAT_EQ(MuteSound(0, 1), (1 - floor) * 0.01f);
    EXPECT_EQ(GetSoundDuckCount(), 0);
    EXPECT_FLOAT_EQ(GetSoundMasterGain(), 1.0f);
}

TEST_F(MixerTest, DuckingRampsTheMasterGainToTheFloorAndBack)
{
    SetAudioLimiting(0);
    struct Case {
        float asked;
        float floor;
    } levels[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {0.4f, 0.4f}};
    for (const Case& c : levels) {
        // The set call returns the level as asked, while the stored floor is clamped to the range
        // 0 to 1.
        EXPECT_FLOAT_EQ(SetSoundDuckingLevel(c.asked), c.asked);
        EXPECT_FLOAT_EQ(GetSoundDuckingLevel(), c.floor);
    }
    AddEffect(TestVoice::Constant(0.5f));
    MuteSound(1, 0);  // 0.6 over 10000 frames at -0.00006 per frame
    std::vector<float> down = MixFloat(12288);
    EXPECT_NEAR(down[0], 0.5f * (1.0f - 0.00006f), 1e-5);
    // At frame 4999 the gain is 1 − 0.00006 × 5000 = 0.7. By frame 10100 it has reached the 0.4
    // floor and stops there.
    EXPECT_NEAR(down[2 * 4999], 0.5f * 0.7f, 1e-3);
    EXPECT_FLOAT_EQ(down[2 * 10100], 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(down.back(), 0.5f * 0.4f);
    MuteSound(0, 0);
    std::vector<float> up = MixFloat(12288);
    // Unmuting climbs at the same rate and is back at 0.7 after 5000 frames.
    EXPECT_NEAR(up[2 * 4999], 0.5f * 0.7f, 1e-3);
    EXPECT_FLOAT_EQ(up.back(), 0.5f);

    // Immediately: the floor from the first frame, full gain back at once.
    MuteSound(1, 1);
    EXPECT_FLOAT_EQ(MixFloat(1)[0], 0.5f * 0.4f);
    MuteSound(0, 1);
    EXPECT_FLOAT_EQ(MixFloat(1)[0], 0.5f);
}

// Volumes are clamped to the range 0 to 1, and NaN becomes 0. Mix-ahead is clamped to 0 to 5
// seconds, and its frame count is the seconds times 44100: 0.2 gives 8820 and 5 gives 220500.
TEST_F(MixerTest, SettingsClampAsTheConsoleDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float asked;
        float volume;
    } volumes[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.3f, 0.3f}, {nan, 0.0f}};
    for (const Case& c : volumes) {
        SetSoundVolume(c.asked);
        SetMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(GetSoundVolume(), c.volume);
        EXPECT_FLOAT_EQ(GetMusicVolume(), c.volume);
    }
    struct Ahead {
        float asked;
        float seconds;
        int frames;
    } aheads[] = {{0.2f, 0.2f, 8820}, {6.0f, 5.0f, 220500}, {-1.0f, 0.0f, 0}, {0.1f, 0.1f, 4410}};
    for (const Ahead& a : aheads) {
        SetSoundMixAhead(a.asked);
        EXPECT_FLOAT_EQ(GetSoundMixAhead(), a.seconds);
        EXPECT_EQ(GetSoundMixAheadFrames(), a.frames);
    }
    // The fixture does not restore mix-ahead, so it is put back to 0.2 here.
    SetSoundMixAhead(0.2f);
}

// A null buffer still advances the voices. The 6000-frame voice is left with 1904 frames, so frame
// 1903 is its last audible one and frame 1904 is silent.
TEST_F(MixerTest, MixingWithoutOutputAdvancesTheVoicesOnly)
{
    TestVoice* voice = TestVoice::Constant(0.25f, 6000);
    AddEffect(voice);
    EXPECT_EQ(MixOutput(nullptr, NQ_SND_FMT_F32_STEREO, 4096, 2), 4096);
    std::vector<float> out = MixFloat(4096);
    EXPECT_FLOAT_EQ(out[2 * 1903], 0.25f);
    EXPECT_EQ(out[2 * 1904], 0.0f);
}

}  // namespace
