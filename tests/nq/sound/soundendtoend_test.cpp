// Sound end to end on the sample data: the sample archive's sound table,
// sounds and playlist; a script plays the beep as a SoundEffect, the engine
// hum moves past the listener as a positional sound, and the two-track
// playlist loses its missing track. The capture driver's WAV file and the
// engine's own capture file are read back and checked for level, pan and
// length. Then the output switches from the capture driver to hostsound,
// which writes through ALSA's file device, during playback.
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "hostsoundtest.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundrig.h"
#include "nq/supervisor/soundsource.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luasound.h"

namespace {

using namespace soundtest;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Frames of the capture driver's float WAV file (58-byte header).
std::vector<float> ReadFloatWav(const std::string& path)
{
    std::string bytes = ReadFile(path);
    std::vector<float> frames;
    if (bytes.size() < 58)
        return frames;
    frames.resize((bytes.size() - 58) / 4);
    std::memcpy(frames.data(), bytes.data() + 58, frames.size() * 4);
    return frames;
}

// Frames of the engine's 16-bit capture file, as floats.
std::vector<float> ReadCapture16(const std::string& path)
{
    std::string bytes = ReadFile(path);
    std::vector<float> frames;
    for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
        frames.push_back(float(int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8))) / 32768.0f);
    return frames;
}

// First and last frame (exclusive) of [from, to) whose left or right level
// exceeds floor.
std::pair<size_t, size_t> Burst(const std::vector<float>& f, size_t from, size_t to, float floor)
{
    size_t first = to, last = from;
    for (size_t i = from; i < to && i < f.size() / 2; ++i)
        if (std::fabs(f[i * 2]) > floor || std::fabs(f[i * 2 + 1]) > floor) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

class SoundEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hosttest::AlsaSandbox::Get();
        ASSERT_EQ(rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb"), RL_LIBRARY_OPENED);
        wav = box.root + "/capture.wav";
        std::string capturePath = box.Install(NQ_BINARY_DIR "/drivers/capturesound.so", "capturesound.so");
        box.Install(NQ_BINARY_DIR "/drivers/hostsound.so", "hostsound.so");
        ASSERT_EQ(capture.Load(capturePath), "");
        capture.Reset();
        SetAudioLimiting(0);
        SetSoundVolume(1.0f);
        SetMusicVolume(1.0f);
    }
    void TearDown() override
    {
        if (sv)
            sv->ShutdownSoundSystem();
        sv.reset();
        FreeSampleCache();
        capture.Reset();
        SetAudioLimiting(1);
        rlCloseAll();
    }
    void Start(bool manual)
    {
        capture.SetManual(manual);
        capture.SetWavFile(wav.c_str());
        box.WriteSettings("[Quorvath]\nAudioDriver=CaptureSound\n");
        sv = std::make_unique<NQSupervisor>();
        ASSERT_EQ(sv->InitSoundSystem(), 1);
        ASSERT_EQ(sv->LoadSoundDefinitions("dat/sndtable.dat"), 1);
        sv->m_listenerPosition = {0, 0, 0};
        sv->m_listenerVelocity = {0, 0, 0};
        sv->m_listenerOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    void Pump(int frames)
    {
        for (int done = 0; done < frames; done += 512)
            ASSERT_EQ(capture.Pump(std::min(512, frames - done)), std::min(512, frames - done));
        float drop[1024];
        while (capture.Read(drop, 512) > 0) {
        }
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    svtest::DriverSandbox box;
    hosttest::InSandbox inSandbox;
    CaptureSoundHooks capture;
    std::unique_ptr<NQSupervisor> sv;
    std::string wav;
};

TEST_F(SoundEndToEndTest, EffectPositionalSoundAndPlaylistReachTheCapture)
{
    Start(true);
    StartSoundCapture();
    const std::string capture16 = GetSoundCapturePath();
    lua_State* L = NewLuaHostState();
    RegisterSoundEffect(L);
    ASSERT_EQ(luaL_dostring(L, "beep = SoundEffect('beep') beep:Pan(-0.5) beep:Play()"), 0);

    // 1: the beep alone (0.25 s at 22050 Hz: 11025 output frames).
    Pump(22050);
    sv->ReapSounds();

    // 2: the hum passes the listener from left to right in 2 s.
    NQ3DSoundObject* hum = NQ3DSoundObject::Create("engine");
    hum->m_position = {-300, 50, 0};
    hum->m_velocity = {300, 0, 0};
    hum->AddPost(0);
    for (int frame = 0; frame < 120; ++frame) {
        hum->m_position.x = -300.0f + 600.0f * float(frame) / 120.0f;
        NQ3DSoundObject::UpdateAll(1.0f / 60.0f);
        Pump(735);
    }
    hum->RemovePost(0);
    hum->Release();
    sv->ReapSounds();

    // 3: the playlist: track 1 (2 s), the missing track 2 dropped, track 1
    // again.
    const size_t musicStart = 22050 + 120 * 735;
    sv->LoadPlaylist("music/playlist.txt", true, false, 0, 1.0f);
    Pump(88200 + 44100);
    EXPECT_EQ(GetSoundPlayState().playlist.size(), 1u);
    EXPECT_STREQ(sv->GetMusicName(), "music/track1.ogg");
    ASSERT_NE(GetSoundPlayState().music, nullptr);

    StopSoundCapture();
    sv->ShutdownSoundSystem();  // closes the driver, which finishes its WAV
    lua_close(L);
    const std::vector<float> f = ReadFloatWav(wav);
    ASSERT_EQ(f.size() / 2, musicStart + 88200 + 44100);

    // The beep: left at full level 0.5, right at half, 11025 frames long.
    auto beep = Burst(f, 0, 22050, 0.01f);
    EXPECT_LE(beep.first, 2u);
    EXPECT_NEAR(double(beep.second), 11025.0, 4.0);
    EXPECT_NEAR(Peak(f, 0, 0, 22050), 0.5f, 0.01f);
    EXPECT_NEAR(Peak(f, 1, 0, 22050), 0.25f, 0.01f);

    // The hum: left louder while it comes, right louder while it goes,
    // loudest at the middle of its pass.
    const size_t pass = 22050, quarter = 120 * 735 / 4;
    const float comingL = Peak(f, 0, pass, pass + quarter), comingR = Peak(f, 1, pass, pass + quarter);
    const float goingL = Peak(f, 0, pass + 3 * quarter, pass + 4 * quarter);
    const float goingR = Peak(f, 1, pass + 3 * quarter, pass + 4 * quarter);
    const float middle = Peak(f, 0, pass + 2 * quarter - 2000, pass + 2 * quarter + 2000);
    EXPECT_GT(comingL, 1.5f * comingR);
    EXPECT_GT(goingR, 1.5f * goingL);
    EXPECT_GT(middle, comingL);
    EXPECT_NEAR(middle, 0.5f, 0.05f);

    // The music: track 1 at its level for 2 s, then the same track again,
    // fading in over a second.
    EXPECT_NEAR(Peak(f, 0, musicStart + 4410, musicStart + 80000), 0.25f, 0.02f);
    EXPECT_LT(Peak(f, 0, musicStart + 88400, musicStart + 89000), 0.02f);
    EXPECT_GT(Peak(f, 0, musicStart + 120000, musicStart + 132300), 0.15f);

    // The engine's own capture holds the same frames in 16 bits.
    const std::vector<float> c = ReadCapture16(capture16);
    ASSERT_EQ(c.size(), f.size());
    for (size_t i = 0; i < f.size(); i += 7)
        ASSERT_NEAR(c[i], std::fmax(-1.0f, std::fmin(f[i], 32767.0f / 32768.0f)), 1.0f / 32768.0f) << i;
}

TEST_F(SoundEndToEndTest, SwitchingToHostsoundDuringPlaybackKeepsTheOutputWhole)
{
    hosttest::AlsaSandbox::Get().WriteSettings(
        "[hostsound]\nuseAudioUnit=0\nbufsize=512\ndevice=nqfile\nbits=16\nrate=48000\n");
    unlink(hosttest::AlsaSandbox::Get().raw.c_str());
    MemoryFile level("sound/level.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(4410, 16384))));
    Start(false);  // the capture driver's own audio thread
    sv->DefineSound("level", "sound/level.wav", 1, SNDF_LOOP, 0, 0.0f, 3000.0f);
    NQSoundHandle* handle = sv->StartSound("level");
    handle->voice->SetParam(SNDP_PAN, 0.5f);
    NQDriverInfo* host = nullptr;
    for (NQDriverInfo* record : sv->m_driverList)
        if (std::string(record->name) == "Mac sound driver")
            host = record;
    ASSERT_NE(host, nullptr);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(sv->SwitchSoundDriver(host), 1);
    EXPECT_STREQ(sv->GetAudioDriverName(), "Mac sound driver");
    EXPECT_EQ(capture.Running(), 0);
    std::this_thread::sleep_for(50ms);
    sv->ShutdownSoundSystem();
    ReleaseSoundHandle(handle);

    // Before the switch: the capture driver's frames, at the level from the
    // first frame of the sound on (the driver may pull before it starts) to
    // the last. The switch turns the mixer off before it closes the driver,
    // so a pull in between gets silence: at most the last two periods.
    const std::vector<float> before = ReadFloatWav(wav);
    size_t first = 0;
    while (first < before.size() / 2 && before[first * 2] == 0.0f)
        ++first;
    size_t end = before.size() / 2;
    while (end > first && before[(end - 1) * 2] == 0.0f)
        --end;
    EXPECT_LE(before.size() / 2 - end, 2u * 512u);
    ASSERT_GT(end, first + 1000);
    for (size_t i = first; i < end; ++i) {
        ASSERT_NEAR(before[i * 2], 0.25f, 1e-4) << i;
        ASSERT_NEAR(before[i * 2 + 1], 0.5f, 1e-4) << i;
    }
    // After it: hostsound's 16-bit frames at 48 kHz, without a gap once the
    // sound has reached the device (a busy machine may let the device start
    // on silence; the first two frames interpolate from it).
    const std::string raw = ReadFile(hosttest::AlsaSandbox::Get().raw);
    const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
    const size_t frames = raw.size() / 4;
    size_t start = 0;
    while (start < frames && s[start * 2] == 0)
        ++start;
    ASSERT_GT(frames, start + 4800u);
    for (size_t i = start + 2; i < frames; ++i) {
        ASSERT_EQ(s[i * 2], 8192) << i;
        ASSERT_EQ(s[i * 2 + 1], 16384) << i;
    }
}

}  // namespace
