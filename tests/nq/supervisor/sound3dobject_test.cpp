// Positional sounds: distance, range, pan, Doppler, pausing and resuming
// looping sounds, stopping one-shots, muting in stations, references.
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundsource.h"
#include "soundrig.h"

namespace {

using namespace soundtest;

// Every test plays a one-second mono 44100 Hz file of constant samples. The three sounds are
// defined with range limits of 0 and 3000, the listener sits at the origin with identity
// orientation, and the speed of sound is set to 3000.
class PositionalSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.started, 1);
        wav = std::make_unique<MemoryFile>("snd/pos.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(44100, 16384))));
        // The upper limit of 3000 is the edge the tests probe: a sound at 3000 is still in range,
        // and one at 3001 is not.
        rig.sv->DefineSound("loop", "snd/pos.wav", 1, SNDF_LOOP, 0, 0.0f, 3000.0f);
        rig.sv->DefineSound("shot", "snd/pos.wav", 1, 0, 0, 0.0f, 3000.0f);
        rig.sv->DefineSound("docked", "snd/pos.wav", 1, SNDF_LOOP | SNDF_MUTEINSTATION, 0, 0.0f, 3000.0f);
        rig.sv->m_listenerPosition = {0, 0, 0};
        rig.sv->m_listenerVelocity = {0, 0, 0};
        rig.sv->m_listenerOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        SetSoundVelocity(3000.0f);
    }
    void TearDown() override
    {
        SetSoundInStation(false);
        // Up to three update passes let finished sounds leave the active list. A stopped one-shot
        // needs one pass to stop and another to be dropped.
        for (int i = 0; i < 3 && NQ3DSoundObject::ActiveCount() > 0; ++i) {
            NQ3DSoundObject::UpdateAll(0.0f);
        }
    }
    // AddPost starts the voice, which the tests see as a state of 1.
    NQ3DSoundObject* Start(const char* name, GVector at, GVector velocity = {0, 0, 0})
    {
        NQ3DSoundObject* sound = NQ3DSoundObject::Create(name);
        sound->m_position = at;
        sound->m_velocity = velocity;
        sound->AddPost(0);
        return sound;
    }
    static NQSoundSource* Voice(NQ3DSoundObject* s) { return s->m_handle->voice; }
    std::unique_ptr<MemoryFile> wav;
    SoundRig rig;
};

// Pitch is one minus the speed away from the listener over the speed of sound. Moving away at 3000
// gives 0, so the rate is 0, and moving towards it gives 2, so the rate is 88200. Within one unit
// the direction is not normalised. At x = 0.5 the pan is 0.5, and a velocity of -3000 counts as
// 1500 towards, giving 1.5.
TEST_F(PositionalSoundTest, VolumePanAndPitchFollowTheListener)
{
    const struct {
        GVector at, velocity;
        float volume, pan, pitch;
    } cases[] = {
        {{3000, 0, 0}, {0, 0, 0}, 10.0f / 255.0f, 1.0f, 1.0f},
        {{0, -600, 0}, {0, 0, 0}, 250.0f / 255.0f, 0.0f, 1.0f},
        {{-0.5f, 0, 0}, {0, 0, 0}, 1.0f, -0.5f, 1.0f},
        {{100, 0, 0}, {3000, 0, 0}, 1.0f, 1.0f, 0.0f},   // away at the speed of sound
        {{100, 0, 0}, {-3000, 0, 0}, 1.0f, 1.0f, 2.0f},  // towards it
        {{0.5f, 0, 0}, {-3000, 0, 0}, 1.0f, 0.5f, 1.5f}, // inside one unit: scaled
    };
    for (const auto& c : cases) {
        NQ3DSoundObject* sound = Start("loop", c.at, c.velocity);
        NQSoundSource* voice = Voice(sound);
        EXPECT_EQ(sound->m_outofrange, 0);
        EXPECT_NEAR(voice->GetParam(SNDP_VOLUME), c.volume, 1e-5) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(voice->GetParam(SNDP_PAN), c.pan, 1e-5) << c.at.x;
        EXPECT_NEAR(voice->GetParam(SNDP_RATE), 44100.0f * c.pitch, 0.5f) << c.velocity.x;
        EXPECT_EQ(voice->GetParam(SNDP_STATE), 1.0f);
        sound->RemovePost(0);
        // RemovePost stops the voice.
        EXPECT_EQ(voice->GetParam(SNDP_STATE), 0.0f);
        sound->Release();
    }
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 0);
}

// Out of range, a looping sound pauses with state -1 and volume 0, and pumping the mixer leaves
// its progress unchanged. A paused sound stays in the active list, and back in range it resumes
// from the same progress.
TEST_F(PositionalSoundTest, LoopingSoundsPauseOutOfRangeAndResumeInPlace)
{
    NQ3DSoundObject* sound = Start("loop", {100, 0, 0});
    NQSoundSource* voice = Voice(sound);
    rig.Pump(1000);
    const float progress = voice->GetParam(SNDP_PROGRESS);
    sound->m_position = {3001, 0, 0};
    NQ3DSoundObject::UpdateAll(0.0f);
    EXPECT_EQ(sound->m_outofrange, 1);
    EXPECT_EQ(voice->GetParam(SNDP_STATE), -1.0f);
    EXPECT_EQ(voice->GetParam(SNDP_VOLUME), 0.0f);
    rig.Pump(1000);
    EXPECT_EQ(voice->GetParam(SNDP_PROGRESS), progress);
    NQ3DSoundObject::UpdateAll(0.0f);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 1);  // paused sounds stay
    sound->m_position = {200, 0, 0};
    NQ3DSoundObject::UpdateAll(0.0f);
    EXPECT_EQ(voice->GetParam(SNDP_STATE), 1.0f);
    EXPECT_EQ(voice->GetParam(SNDP_PROGRESS), progress);
    sound->RemovePost(0);
    sound->Release();
}

TEST_F(PositionalSoundTest, OneShotsStopOutOfRangeAndLeaveWithTheirLastReference)
{
    NQ3DSoundObject* sound = Start("shot", {100, 0, 0});
    // The two references are the creator's and the active list's.
    EXPECT_EQ(sound->m_refcount, 2);
    sound->Release();  // the active list keeps it alive
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 1);
    sound->m_position = {5000, 0, 0};
    // The first pass after leaving the range stops the sound, and the next pass drops it. The
    // creator's reference is already gone, so dropping it deletes the sound.
    NQ3DSoundObject::UpdateAll(0.0f);  // stopped
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 1);
    NQ3DSoundObject::UpdateAll(0.0f);  // dropped and deleted
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 0);
    // Reaping clears the finished handle from the effects list.
    rig.sv->ReapSounds();
    EXPECT_TRUE(GetSoundPlayState().effects.empty());
}

TEST_F(PositionalSoundTest, SoundsMutedInStationsStaySilentThere)
{
    // A sound marked mute-in-station starts as out of range and paused while in a station, even
    // one unit from the listener. An ordinary sound in the same place plays.
    SetSoundInStation(true);
    NQ3DSoundObject* muted = Start("docked", {1, 0, 0});
    NQ3DSoundObject* heard = Start("loop", {1, 0, 0});
    EXPECT_EQ(muted->m_outofrange, 1);
    EXPECT_EQ(Voice(muted)->GetParam(SNDP_STATE), -1.0f);
    EXPECT_EQ(Voice(heard)->GetParam(SNDP_STATE), 1.0f);
    SetSoundInStation(false);
    // Once the station flag is off, the next update resumes the muted sound.
    NQ3DSoundObject::UpdateAll(0.0f);
    EXPECT_EQ(Voice(muted)->GetParam(SNDP_STATE), 1.0f);
    for (NQ3DSoundObject* s : {muted, heard}) {
        s->RemovePost(0);
        s->Release();
    }
}

TEST_F(PositionalSoundTest, WithoutSoundNothingIsStarted)
{
    // After shutdown, Create still returns an object but with no handle. AddPost then puts nothing
    // in the active list.
    rig.sv->ShutdownSoundSystem();
    NQ3DSoundObject* sound = NQ3DSoundObject::Create("loop");
    EXPECT_EQ(sound->m_handle, nullptr);
    sound->AddPost(0);
    EXPECT_EQ(NQ3DSoundObject::ActiveCount(), 0);
    sound->RemovePost(0);
    sound->Release();
}

}  // namespace
