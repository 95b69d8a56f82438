// The capture sound driver plug-in on its own, loaded from the build's
// "drivers" directory and driven through its record and test hooks with a
// test sample source in place of the engine's mixer.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/capturesound/capturehooks.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqsounddriver.h"
#include "testlog.h"

namespace {

// Delivers at most 4096 frames a call, as the engine's mixer does: frame i
// of the stream is (i, -i).
class RampSource : public SoundCallback {
public:
    // Casts the buffer to float because the driver pulls float stereo (checked below). Writes two
    // values per frame at a stride of `channels`. `next` carries over between calls, so pulls of
    // 4096 then 1808 frames write frames 0 to 4095, then 4096 to 5903.
    int GetSamples(void* out, nq_snd_fmt fmt, int frames, int channels) override
    {
        calls.fetch_add(1);
        lastFormat = fmt;
        int n = frames < 4096 ? frames : 4096;
        float* f = static_cast<float*>(out);
        for (int i = 0; i < n; ++i, ++next) {
            f[i * channels] = float(next);
            f[i * channels + 1] = -float(next);
        }
        return n;
    }
    // `calls` and `lastFormat` are atomic because the audio thread calls GetSamples while the test
    // thread reads them. `next` is compared only after CloseSound has stopped the pulls.
    std::atomic<int> calls{0};
    std::atomic<int> lastFormat{0};
    long next = 0;
};

// Answers every call with a fixed result and writes nothing.
class FixedSource : public SoundCallback {
public:
    explicit FixedSource(int result) : result_(result) {}
    // Result 1 answers the full request without writing anything. Any other result, such as 0 or
    // -1, is returned as given.
    int GetSamples(void*, nq_snd_fmt, int frames, int) override { return result_ == 1 ? frames : result_; }

private:
    int result_;
};

class CaptureSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A second dlopen of a file already loaded returns the same handle, so hook state can
        // outlive a test; Reset clears it before a driver is made.
        std::string error = hooks.Load(NQ_BINARY_DIR "/drivers/capturesound.so");
        ASSERT_EQ(error, "");
        hooks.Reset();
        hooks.record->setSysFuncs(FillSysFuncs());
        driver = static_cast<NQSoundDriver*>(hooks.record->instantiate(nullptr));
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        // The driver is null when SetUp's assertion stopped it early.
        if (driver)
            hooks.record->destroy(driver);
        // Every test must end with no instance left and no pulling thread.
        EXPECT_EQ(hooks.Instances(), 0);
        EXPECT_EQ(hooks.Running(), 0);
        hooks.Reset();
    }

    std::vector<float> ReadAll()
    {
        // Sizes the buffer from Available, at two floats per frame. It then trims the buffer to
        // the frame count Read returns, so no unread zeros remain.
        std::vector<float> frames(size_t(hooks.Available()) * 2);
        frames.resize(size_t(hooks.Read(frames.data(), int(frames.size() / 2))) * 2);
        return frames;
    }

    CaptureSoundHooks hooks;
    NQSoundDriver* driver = nullptr;
};

TEST_F(CaptureSoundTest, PublishesOneSoundDriverRecordPerBuild)
{
    struct Case {
        const char* file;
        const char* name;
        int priority;
    } cases[] = {{"capturesound.so", "CaptureSound", 10}, {"capturesound2.so", "CaptureSound2", 5}};
    for (const Case& c : cases) {
        // Opened apart from the fixture's handle; the dlclose drops only this reference.
        void* handle = dlopen((std::string(NQ_BINARY_DIR "/drivers/") + c.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Each build's list must hold exactly one record, followed by a null.
        NQDriverInfo** records = reinterpret_cast<NQGetDriversFunc>(dlsym(handle, "GetDrivers"))();
        ASSERT_NE(records[0], nullptr);
        EXPECT_EQ(records[1], nullptr);
        EXPECT_STREQ(records[0]->name, c.name);
        EXPECT_EQ(records[0]->type, NQ_DRIVER_SOUND);
        EXPECT_EQ(records[0]->versionMajor, NQ_SOUND_DRIVER_VERSION);
        EXPECT_EQ(records[0]->priority, c.priority);
        dlclose(handle);
    }
    // A pull driver answers the push operations with the neutral values.
    driver->BeginPainting();
    EXPECT_EQ(driver->GetBuffer(), nullptr);
    EXPECT_EQ(driver->GetBufferSize(), 0);
    EXPECT_EQ(driver->GetCurrentPosition(), 0);
    EXPECT_EQ(driver->GetChannelSize(), 4);
    EXPECT_EQ(driver->GetNumChannels(), 2);
    driver->EndPainting();
}

TEST_F(CaptureSoundTest, ManualPumpFillsTheRequestThroughRepeatedCalls)
{
    hooks.SetManual(1);
    RampSource source;
    // Before InitSound, Pump reports -1 and pulls nothing.
    EXPECT_EQ(hooks.Pump(16), -1);  // not started
    // S16 is requested, yet the source sees F32 (below): the driver pulls float stereo whatever
    // format is asked for.
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    EXPECT_EQ(hooks.Running(), 1);

    // The source gives at most 4096 frames a call, so 10000 takes 4096 + 4096 + 1808 = 10000,
    // which is three calls.
    ASSERT_EQ(hooks.Pump(10000), 10000);
    int calls[8];
    ASSERT_EQ(hooks.LastPull(calls, 8), 3);
    EXPECT_EQ(calls[0], 4096);
    EXPECT_EQ(calls[1], 4096);
    EXPECT_EQ(calls[2], 1808);
    EXPECT_EQ(source.lastFormat, NQ_SND_FMT_F32_STEREO);
    std::vector<float> frames = ReadAll();
    ASSERT_EQ(frames.size(), 20000u);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(frames[size_t(i) * 2], float(i));
        ASSERT_EQ(frames[size_t(i) * 2 + 1], -float(i));
    }
    EXPECT_EQ(hooks.FramesPulled(), 10000);

    // Running already: InitSound changes nothing, the first source stays.
    RampSource other;
    EXPECT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &other), 0);
    // After the second InitSound is ignored, pulls still go to the first source, so `other` stays
    // at zero calls.
    hooks.Pump(10);
    EXPECT_EQ(other.calls, 0);

    driver->CloseSound();
    EXPECT_EQ(hooks.Running(), 0);
    EXPECT_EQ(hooks.Pump(16), -1);
    driver->CloseSound();  // stopped: nothing
}

TEST_F(CaptureSoundTest, FramesTheSourceDoesNotDeliverAreSilent)
{
    // 1: returns the request without writing (engine sound off); 0 and -1:
    // refused, which must not spin.
    for (int result : {1, 0, -1}) {
        SCOPED_TRACE(result);
        // Reset clears the previous round's state, so manual mode is set again.
        hooks.Reset();
        hooks.SetManual(1);
        FixedSource source(result);
        ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
        // Pump still reports all 300 frames although the source delivered none. The single entry
        // in LastPull shows that a 0 or -1 answer is not retried.
        ASSERT_EQ(hooks.Pump(300), 300);
        std::vector<float> frames = ReadAll();
        ASSERT_EQ(frames.size(), 600u);
        for (float v : frames)
            ASSERT_EQ(v, 0.0f);
        int calls[4];
        EXPECT_EQ(hooks.LastPull(calls, 4), 1);
        driver->CloseSound();
    }
}

TEST_F(CaptureSoundTest, AudioThreadPullsUntilCloseSoundReturns)
{
    RampSource source;
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    // One deadline covers both waits below.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hooks.FramesPulled() < 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(hooks.FramesPulled(), 4096);
    driver->CloseSound();
    const int calls = source.calls;
    const long long pulled = hooks.FramesPulled();
    EXPECT_EQ(pulled % 512, 0);  // whole periods
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No call after the sleep shows the thread had stopped by the time CloseSound returned.
    EXPECT_EQ(source.calls, calls);
    // `next` equal to the pulled count shows each pulled frame came from the source exactly once.
    EXPECT_EQ(source.next, pulled);
    // Started again, it pulls again.
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    while (hooks.FramesPulled() == pulled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(hooks.FramesPulled(), pulled);
    // Destroying a running driver stops its thread (checked in TearDown).
}

TEST_F(CaptureSoundTest, RingKeepsTheNewestFrames)
{
    hooks.SetManual(1);
    RampSource source;
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    // The ring holds 1 << 17 = 131072 frames. Pumping 1000 more drops the oldest 1000, so frame
    // 1000 is the first one readable.
    const int ring = 1 << 17;
    hooks.Pump(ring + 1000);
    EXPECT_EQ(hooks.Available(), ring);
    float first[2];
    ASSERT_EQ(hooks.Read(first, 1), 1);
    EXPECT_EQ(first[0], 1000.0f);
}

TEST_F(CaptureSoundTest, OptionsFailInitSoundAndReportTheObjectUnusable)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // Converting the driver to int reports whether it is usable; SetInvalid(1) forces 0 until it
    // is cleared.
    EXPECT_NE(int(*driver), 0);
    hooks.SetInvalid(1);
    EXPECT_EQ(int(*driver), 0);
    hooks.SetInvalid(0);

    hooks.SetFailInit(1);
    RampSource source;
    EXPECT_LT(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    EXPECT_EQ(hooks.Running(), 0);
    EXPECT_TRUE(log.Contains("CaptureSound: InitSound refused\n"));
    // The pause gives a thread that had wrongly started time to call the source.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(source.calls, 0);
}

uint32_t Le32(const unsigned char* p)
{
    // p[3] is widened to uint32_t before the shift by 24, so a high byte does not shift into an
    // int's sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

TEST_F(CaptureSoundTest, WritesTheCaptureToAFloatWavFile)
{
    char path[] = "/tmp/capturesoundXXXXXX";
    // mkstemp creates the file under a unique name; the descriptor is closed so the driver writes
    // by path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    hooks.SetManual(1);
    hooks.SetWavFile(path);
    RampSource source;
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    // Two pumps, 1000 + 500 = 1500 frames, go into one file.
    hooks.Pump(1000);
    hooks.Pump(500);
    driver->CloseSound();

    FILE* f = fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(100000);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    unlink(path);
    const unsigned char* h = bytes.data();
    // The 58 header bytes are 12 of RIFF/WAVE, 26 of fmt (8 + 18), 12 of fact and 8 of the data
    // header. Then come 1500 frames of 2 channels × 4 bytes.
    ASSERT_EQ(bytes.size(), 58u + 1500 * 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
    EXPECT_EQ(Le32(h + 4), bytes.size() - 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
    // An 18-byte fmt body, as WAV uses for non-PCM formats, which carry the extra size field.
    EXPECT_EQ(Le32(h + 16), 18u);
    EXPECT_EQ(Le16(h + 20), 3);  // IEEE float
    EXPECT_EQ(Le16(h + 22), 2);
    EXPECT_EQ(Le32(h + 24), 44100u);
    // Byte rate is 44100 frames × 8 bytes; block align is 8 and each sample is 32 bits.
    EXPECT_EQ(Le32(h + 28), 44100u * 8);
    EXPECT_EQ(Le16(h + 32), 8);
    EXPECT_EQ(Le16(h + 34), 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 38), 4), "fact");
    // The fact chunk's frame count matches the 1500 pumped.
    EXPECT_EQ(Le32(h + 46), 1500u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 50), 4), "data");
    EXPECT_EQ(Le32(h + 54), 1500u * 8);
    float sample[2];
    // The last frame starts at byte 58 + 1499 × 8 and holds the ramp's frame 1499.
    std::memcpy(sample, h + 58 + 1499 * 8, 8);
    EXPECT_EQ(sample[0], 1499.0f);
    EXPECT_EQ(sample[1], -1499.0f);
}

}  // namespace
