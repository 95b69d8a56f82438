// Sound output end to end: the supervisor loads the capture sound driver
// plug-ins from a temporary "drivers" directory, starts the sound system,
// and the mixer runs on the driver's audio thread (or on the test thread
// through the manual pump) while drivers are switched and sound shuts down.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/capturesound/capturehooks.h"
#include "nq/supervisor/nqsounddriver.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/supervisor.h"
#include "soundtestvoice.h"
#include "supervisortest.h"
#include "testlog.h"

namespace {

using namespace std::chrono_literals;

// Ends the test program when the guarded scope has not finished in time, so
// a deadlock fails at once instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds limit = 30s)
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  fprintf(stderr, "watchdog: %s did not finish (deadlock?)\n", what);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

class SoundSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path1 = box.Install(NQ_BINARY_DIR "/drivers/capturesound.so", "capturesound.so");
        path2 = box.Install(NQ_BINARY_DIR "/drivers/capturesound2.so", "capturesound2.so");
        ASSERT_EQ(capture1.Load(path1), "");
        ASSERT_EQ(capture2.Load(path2), "");
    }
    void TearDown() override
    {
        Watchdog watchdog("shutdown");
        if (sv)
            sv->ShutdownSoundSystem();
        sv.reset();
        EXPECT_EQ(capture1.Instances() + capture2.Instances(), 0);
        EXPECT_EQ(GetSoundMutex(), nullptr);
        EXPECT_EQ(IsSoundOn(), 0);
    }

    // Makes the supervisor, which selects audioDriver (or by priority when
    // empty), and starts sound; both plug-ins pull on their own thread unless
    // manual.
    int Start(const char* audioDriver, bool manual = false)
    {
        box.WriteSettings(std::string("[Quorvath]\nAudioDriver=") + audioDriver + "\n");
        capture1.SetManual(manual);
        capture2.SetManual(manual);
        sv = std::make_unique<NQSupervisor>();
        return sv->InitSoundSystem();
    }

    static void AddEffect(NQSoundSource* voice)
    {
        std::lock_guard<std::mutex> lock(*GetSoundMutex());
        GetSoundPlayState().effects.push_front(NewSoundHandle(voice));
    }

    // Waits until the capture holds a frame of the value; false on time-out.
    static bool WaitForValue(CaptureSoundHooks& capture, float value)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        float frames[2 * 512];
        while (std::chrono::steady_clock::now() < deadline) {
            int n = capture.Read(frames, 512);
            for (int i = 0; i < n; ++i)
                if (frames[2 * i] == value)
                    return true;
            if (n == 0)
                std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    std::vector<float> Pump(CaptureSoundHooks& capture, int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(capture.Pump(frames), frames);
        EXPECT_EQ(capture.Read(out.data(), frames), frames);
        return out;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    svtest::DriverSandbox box;
    std::string path1;
    std::string path2;
    CaptureSoundHooks capture1;
    CaptureSoundHooks capture2;
    std::unique_ptr<NQSupervisor> sv;
};

TEST_F(SoundSystemTest, MixerRunsOnTheDriversAudioThreadUntilShutdown)
{
    ASSERT_EQ(Start("CaptureSound"), 1);
    EXPECT_STREQ(sv->GetAudioDriverName(), "CaptureSound");
    EXPECT_EQ(IsSoundOn(), 1);
    EXPECT_EQ(capture1.Running(), 1);
    const int voices = TestVoice::alive;
    AddEffect(TestVoice::Constant(0.25f));
    EXPECT_TRUE(WaitForValue(capture1, 0.25f));

    {
        Watchdog watchdog("shutdown during playback");
        sv->ShutdownSoundSystem();
    }
    EXPECT_EQ(capture1.Running(), 0);
    EXPECT_EQ(TestVoice::alive, voices);  // the list's reference was the last
    EXPECT_EQ(GetSoundMutex(), nullptr);
    // The driver object stays until the supervisor goes.
    EXPECT_EQ(capture1.Instances(), 1);
    sv.reset();
    EXPECT_EQ(capture1.Instances(), 0);
    EXPECT_EQ(box.Setting("AudioDriver"), "CaptureSound");
}

TEST_F(SoundSystemTest, SwitchingDuringPlaybackNeitherDeadlocksNorLosesTheMutex)
{
    ASSERT_EQ(Start("CaptureSound"), 1);
    std::mutex* mutex = GetSoundMutex();
    SoundPlayState& s = GetSoundPlayState();
    {
        std::lock_guard<std::mutex> lock(*mutex);
        delete s.musicPrototype;  // the streamed prototype the sound system made
        s.musicPrototype = new TestMusicPrototype({{"short.ogg", {0.125f, 300}}});
    }
    AddEffect(TestVoice::Constant(0.25f));
    CaptureSoundHooks* captures[] = {&capture1, &capture2};
    {
        Watchdog watchdog("driver switches during playback");
        for (int i = 0; i < 24; ++i) {
            // A short track ends inside the next mix, so the audio thread
            // stops the music (and lets go of the mutex) around the switch.
            {
                std::lock_guard<std::mutex> lock(*mutex);
                sv->PlayMusicTrack("short.ogg", 1.0f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 * 3));
            CaptureSoundHooks& next = *captures[(i + 1) % 2];
            ASSERT_EQ(sv->SwitchSoundDriver(next.record), 1) << i;
            EXPECT_EQ(sv->GetAudioDriverName(), next.record->name);
            EXPECT_EQ(next.Running(), 1);
            EXPECT_EQ(captures[i % 2]->Running(), 0);
            EXPECT_EQ(captures[i % 2]->Instances(), 0);
        }
    }
    EXPECT_EQ(GetSoundMutex(), mutex);
    {
        Watchdog watchdog("taking the sound mutex after the switches");
        std::lock_guard<std::mutex> lock(*mutex);
    }
    EXPECT_EQ(IsSoundOn(), 1);
    EXPECT_TRUE(WaitForValue(capture1, 0.25f));
}

TEST_F(SoundSystemTest, SwitchWhileTheAudioThreadWaitsForTheMutexDoesNotDeadlock)
{
    ASSERT_EQ(Start("CaptureSound"), 1);
    std::mutex* mutex = GetSoundMutex();
    Watchdog watchdog("switch with a callback waiting on the mutex");
    // Hold the mutex until the audio thread is stuck in a callback that
    // passed the sound-on test, then switch from another thread and let go.
    mutex->lock();
    long long pulled = capture1.FramesPulled();
    for (int still = 0; still < 5;) {
        std::this_thread::sleep_for(20ms);
        long long now = capture1.FramesPulled();
        still = now == pulled ? still + 1 : 0;
        pulled = now;
    }
    std::atomic<int> result{-1};
    std::thread game([&] { result = sv->SwitchSoundDriver(capture2.record); });
    std::this_thread::sleep_for(30ms);
    mutex->unlock();
    game.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(capture2.Running(), 1);
    EXPECT_EQ(capture1.Instances(), 0);
}

TEST_F(SoundSystemTest, DriverThatFailsToStartLeavesNoCurrentDriver)
{
    capture1.SetFailInit(1);
    ASSERT_EQ(Start(""), 0);  // CaptureSound has the higher priority
    EXPECT_EQ(sv->m_sounddriver, nullptr);
    EXPECT_EQ(sv->m_currentsounddriverinfo, nullptr);
    EXPECT_EQ(sv->GetAudioDriverName(), nullptr);
    EXPECT_EQ(IsSoundOn(), 0);
    EXPECT_EQ(GetSoundMutex(), nullptr);
    EXPECT_EQ(capture1.Instances(), 0);
    sv->ShutdownSoundSystem();
    sv.reset();
    // Shutdown had no current sound driver to write back.
    EXPECT_EQ(box.Setting("AudioDriver"), "<missing>");
}

TEST_F(SoundSystemTest, SwitchFallsBackToThePreviousDriver)
{
    struct Case {
        const char* what;
        int failWanted;     // CaptureSound2 fails InitSound
        int failPrevious;   // CaptureSound fails InitSound once the switch starts
        int invalidBoth;    // no driver object works
        int result;
        const char* current;
        const char* printed;
    } cases[] = {
        {"wanted starts", 0, 0, 0, 1, "CaptureSound2", ""},
        {"wanted fails to start", 1, 0, 0, 1, "CaptureSound",
         "CaptureSound2 loaded but failed to initialize... retrying CaptureSound\n"},
        {"both fail to start", 1, 1, 0, 0, nullptr,
         "CaptureSound2 loaded but failed to initialize... retrying CaptureSound\n"},
        {"no driver loads", 0, 0, 1, 0, nullptr,
         "Unable to load CaptureSound2; retrying CaptureSound.\nUnable to load CaptureSound too!  Arrrgh.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture1.Reset();
        capture2.Reset();
        ASSERT_EQ(Start("CaptureSound"), 1);
        AddEffect(TestVoice::Constant(0.5f));
        NQSoundDriver* before = sv->m_sounddriver;
        EXPECT_EQ(sv->SwitchSoundDriver(capture1.record), 1);  // the current one: nothing happens
        EXPECT_EQ(sv->m_sounddriver, before);

        capture2.SetFailInit(c.failWanted);
        capture1.SetFailInit(c.failPrevious);
        capture1.SetInvalid(c.invalidBoth);
        capture2.SetInvalid(c.invalidBoth);
        testing::internal::CaptureStdout();
        int result;
        {
            Watchdog watchdog("switch");
            result = sv->SwitchSoundDriver(capture2.record);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(IsSoundOn(), c.result);
        if (c.current) {
            EXPECT_STREQ(sv->GetAudioDriverName(), c.current);
            EXPECT_NE(sv->m_sounddriver, nullptr);
        } else {
            EXPECT_EQ(sv->m_currentsounddriverinfo, nullptr);
            EXPECT_EQ(sv->m_sounddriver, nullptr);
        }
        EXPECT_EQ(capture1.Running() + capture2.Running(), c.result);
        // After a switch that started nothing, shutdown still frees the lists.
        sv->ShutdownSoundSystem();
        EXPECT_EQ(GetSoundMutex(), nullptr);
        sv.reset();
        EXPECT_EQ(capture1.Instances() + capture2.Instances(), 0);
    }
}

// Playlist stepping on the test thread: the track files and their lengths
// are the prototype's table; a name it lacks fails like a missing file.
class MusicTest : public SoundSystemTest {
protected:
    void StartMusic(std::vector<std::string> playlist, int cursor, const char* first,
                    std::map<std::string, TestMusicPrototype::Track> tracks)
    {
        ASSERT_EQ(Start("CaptureSound", true), 1);
        TestMusicPrototype::started.clear();
        TestMusicPrototype::clones.clear();
        SoundPlayState& s = GetSoundPlayState();
        std::lock_guard<std::mutex> lock(*GetSoundMutex());
        delete s.musicPrototype;  // the streamed prototype the sound system made
        s.musicPrototype = new TestMusicPrototype(std::move(tracks));
        s.playlist.assign(playlist.begin(), playlist.end());
        s.playlistCursor = std::next(s.playlist.begin(), cursor);
        sv->PlayMusicTrack(first, 1.0f);
    }
    static std::vector<std::string> Playlist()
    {
        const std::list<std::string>& p = GetSoundPlayState().playlist;
        return {p.begin(), p.end()};
    }
};

TEST_F(MusicTest, MissingSecondTrackOfATwoEntryPlaylistIsDroppedAndTheFirstStartsAgain)
{
    StartMusic({"a.ogg", "missing.ogg"}, 1, "a.ogg", {{"a.ogg", {0.5f, 3000}}});
    std::vector<float> out = Pump(capture1, 4096);
    EXPECT_EQ(TestMusicPrototype::started, (std::vector<std::string>{"a.ogg", "missing.ogg", "a.ogg"}));
    EXPECT_EQ(Playlist(), std::vector<std::string>{"a.ogg"});
    EXPECT_STREQ(GetSoundPlayState().musicName, "a.ogg");
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.5f) << i / 2;  // no gap where the track changed
    // The one-entry playlist repeats its track.
    Pump(capture1, 4096);
    EXPECT_EQ(TestMusicPrototype::started.size(), 4u);
}

TEST_F(MusicTest, MusicStopsWhenNothingFollows)
{
    struct Case {
        const char* what;
        std::vector<std::string> playlist;
        int cursor;
        size_t started;
    } cases[] = {
        {"single track", {}, 0, 1},
        {"one-entry playlist whose track fails", {"missing.ogg"}, 0, 2},
        {"playlist of tracks without a frame", {"empty.ogg", "empty2.ogg"}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMusic(c.playlist, c.cursor, "x.ogg",
                   {{"x.ogg", {0.25f, 100}}, {"empty.ogg", {0.5f, 0}}, {"empty2.ogg", {0.5f, 0}}});
        std::vector<float> out;
        {
            Watchdog watchdog("music stepping");
            out = Pump(capture1, 1000);
        }
        EXPECT_EQ(GetSoundPlayState().music, nullptr);
        EXPECT_EQ(GetSoundPlayState().previousMusic, nullptr);
        EXPECT_EQ(TestMusicPrototype::started.size(), c.started);
        EXPECT_EQ(out[2 * 99], 0.25f);
        for (size_t i = 200; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << i / 2;
        sv->ShutdownSoundSystem();
        sv.reset();
    }
}

TEST_F(MusicTest, NewTrackFadesInWhileTheOldOneFadesOut)
{
    StartMusic({}, 0, "a.ogg", {{"a.ogg", {0.5f, -1}}, {"b.ogg", {0.25f, -1}}});
    {
        std::lock_guard<std::mutex> lock(*GetSoundMutex());
        sv->PlayMusicTrack("b.ogg", 0.75f);
    }
    ASSERT_EQ(TestMusicPrototype::clones.size(), 2u);
    TestVoice* a = TestMusicPrototype::clones[0];
    TestVoice* b = TestMusicPrototype::clones[1];
    EXPECT_EQ(GetSoundPlayState().previousMusic, a);
    EXPECT_EQ(GetSoundPlayState().music, b);
    EXPECT_EQ(a->params[SNDP_FADEOUT], 1.0f);
    EXPECT_EQ(b->params[SNDP_VOLUME], 0.75f);
    EXPECT_EQ(b->params[SNDP_STATE], 1.0f);
    EXPECT_EQ(b->params[SNDP_FADEIN], 1.0f);
    EXPECT_EQ(a->params.count(SNDP_FADEIN), 0u);  // the first track had nothing to fade over
}

// An in-process driver: a push driver whose ring the engine paints (the play
// cursor is set by the test), and whose CloseSound notes whether the sound
// mutex was free at that moment.
class TestDriver : public NQSoundDriver {
public:
    static constexpr int kFrames = 1024;
    static inline std::atomic<int> closedWithMutexFree{-1};

    operator int() const override { return 1; }
    int InitSound(nq_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override
    {
        // Probed from another thread: try_lock on a mutex the calling thread
        // holds would be undefined.
        std::thread probe([] {
            std::mutex* mutex = GetSoundMutex();
            bool free = mutex && mutex->try_lock();
            if (free)
                mutex->unlock();
            closedWithMutexFree = free;
        });
        probe.join();
    }
    void BeginPainting() override { ++painting; }
    void* GetBuffer() override { return ring; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return kFrames; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return play; }
    void EndPainting() override { --painting; }

    int16_t ring[kFrames * 2] = {};
    int play = 0;
    int painting = 0;
};

NQDriverInfo g_testDriverRecord = {
    "TestDriver", NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND, -1000,
    [](EventHandlerCallRef) -> void* { return static_cast<NQSoundDriver*>(new TestDriver); },
    [](void* d) { delete static_cast<TestDriver*>(static_cast<NQSoundDriver*>(d)); },
    [](NQSysFuncs*) {}};

class TestDriverTest : public SoundSystemTest {
protected:
    // Starts sound on the in-process driver instead of the capture driver.
    TestDriver* StartTestDriver()
    {
        box.WriteSettings("[Quorvath]\n");
        sv = std::make_unique<NQSupervisor>();
        sv->m_currentsounddriverinfo->destroy(sv->m_sounddriver);
        sv->m_driverList.push_back(&g_testDriverRecord);
        sv->m_sounddriver = sv->SelectSoundDriver("TestDriver");
        EXPECT_EQ(sv->InitSoundSystem(), 1);
        return static_cast<TestDriver*>(sv->m_sounddriver);
    }
};

TEST_F(TestDriverTest, DriversAreClosedWithoutTheSoundMutexHeld)
{
    StartTestDriver();
    TestDriver::closedWithMutexFree = -1;
    ASSERT_EQ(sv->SwitchSoundDriver(capture2.record), 1);
    EXPECT_EQ(TestDriver::closedWithMutexFree, 1);
    ASSERT_EQ(sv->SwitchSoundDriver(&g_testDriverRecord), 1);
    TestDriver::closedWithMutexFree = -1;
    sv->ShutdownSoundSystem();
    EXPECT_EQ(TestDriver::closedWithMutexFree, 1);
}

TEST_F(TestDriverTest, PushPaintingKeepsTheLeadAheadOfThePlayCursor)
{
    TestDriver* push = StartTestDriver();
    ASSERT_NE(push, nullptr);
    SetAudioLimiting(0);
    SetSoundMixAhead(0.01f);  // 441 frames
    AddEffect(TestVoice::Constant(0.5f));

    // Painted frames read 16384; the rest stays as it was.
    auto painted = [&](int from, int to) {
        for (int f = 0; f < TestDriver::kFrames; ++f) {
            bool inside = from <= to ? f >= from && f < to : f >= from || f < to;
            if ((push->ring[2 * f] == 16384) != inside)
                return testing::AssertionFailure() << "frame " << f;
        }
        return testing::AssertionSuccess();
    };
    struct Step {
        int play;
        int from, to;  // frames painted so far, as a ring span
    } steps[] = {
        {0, 0, 441},      // lead from the start
        {300, 0, 741},    // write was 441: up to 300 + 441
        {900, 900, 1024}, // write fell behind: jumps to 900, paints to the ring's end only
        {950, 900, 367},  // the part after the wrap: 1024 .. 950 + 441
        {100, 900, 541},  // cursor wrapped: absolute 1124, lead to 1565
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.play);
        push->play = s.play;
        if (s.play == 900)
            std::fill(std::begin(push->ring), std::end(push->ring), int16_t(0));
        sv->PaintSoundBuffer();
        EXPECT_TRUE(painted(s.from, s.to));
        EXPECT_EQ(push->painting, 0);
    }

    std::fill(std::begin(push->ring), std::end(push->ring), int16_t(0x5555));
    sv->ClearSoundDriverBuffer();
    for (int16_t v : push->ring)
        ASSERT_EQ(v, 0);
    SetSoundMixAhead(0.2f);
    SetAudioLimiting(1);
}

TEST_F(SoundSystemTest, PullDriverIgnoresPushPainting)
{
    ASSERT_EQ(Start("CaptureSound", true), 1);
    AddEffect(TestVoice::Constant(0.5f));
    sv->PaintSoundBuffer();
    sv->ClearSoundDriverBuffer();
    sv->SoundHookOn();
    sv->SoundHookOff();
    std::vector<float> out = Pump(capture1, 16);
    EXPECT_EQ(out[0], 0.5f);  // the effect voice was not advanced or disturbed
}

}  // namespace
