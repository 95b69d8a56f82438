// The sound-output plug-in: its record, the fill loop, the converter, and
// output through ALSA's null and file devices in both paths.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "hostsoundtest.h"
#include "nq/sound/hostsound/hostconvert.h"
#include "nq/supervisor/nqsounddriver.h"

namespace {

using namespace hosttest;
using namespace std::chrono_literals;

// A mixer stand-in: a constant frame, at most `most` frames per call (0:
// gives nothing), counting its calls.
class ConstantSource : public SoundCallback {
public:
    // The cap `most` defaults to 4096 frames per call, so a request larger than that needs more
    // than one call.
    ConstantSource(float left, float right, int most = 4096) : left_(left), right_(right), most_(most) {}
    // Records each request, then writes at most `most` frames of the constant left/right pair into
    // the interleaved float buffer and returns how many it wrote.
    int GetSamples(void* out, nq_snd_fmt fmt, int frames, int channels) override
    {
        EXPECT_EQ(fmt, NQ_SND_FMT_F32_STEREO);
        EXPECT_EQ(channels, 2);
        calls.push_back(frames);
        ++callCount;
        // With `most` 0, nothing is written and 0 is returned, which is how a mixer that gives
        // nothing is modelled.
        int n = frames < most_ ? frames : most_;
        float* f = static_cast<float*>(out);
        for (int i = 0; i < n; ++i) {
            f[i * 2] = left_;
            f[i * 2 + 1] = right_;
        }
        // Atomic because RunFor polls it from the test thread while the driver's audio thread is
        // adding to it.
        pulled += n;
        return n;
    }
    // Read only after the driver's audio thread has stopped; callCount may
    // be watched while it runs.
    std::vector<int> calls;
    std::atomic<int> callCount{0};
    std::atomic<long> pulled{0};

private:
    float left_, right_;
    int most_;
};

// 10000 frames are asked for: the first call gives 4096, leaving 5904, the second gives 4096,
// leaving 1808, and the third gives the rest. The buffer holds one spare frame set to 9, so
// out[19999] is the last requested right sample and out[20000] shows nothing was written past the
// request.
TEST(HostFillLoopTest, CallsAgainUntilTheRequestIsFilledAndEndsOnNothing)
{
    ConstantSource source(0.5f, -0.5f);
    std::vector<float> out(20000 + 2, 9.0f);
    EXPECT_EQ(HostFillLoop(&source, out.data(), 10000), 10000);
    EXPECT_EQ(source.calls, (std::vector<int>{10000, 5904, 1808}));
    EXPECT_EQ(out[19999], -0.5f);
    EXPECT_EQ(out[20000], 9.0f);

    // A source answering 0 ends the loop after one call, and the test expects the whole 512-frame
    // request, samples 0 to 1023, to be zeroed.
    ConstantSource empty(0.5f, 0.5f, 0);
    std::fill(out.begin(), out.end(), 9.0f);
    EXPECT_EQ(HostFillLoop(&empty, out.data(), 512), 0);
    EXPECT_EQ(empty.calls.size(), 1u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1023], 0.0f);
    EXPECT_EQ(HostFillLoop(&source, out.data(), 0), 0);
}

// 8 bytes per frame is two 4-byte floats. A match needs both the rate and the bit depth to agree,
// while the 0x20 flag bit does not prevent a match.
TEST(HostFormatTest, OnlyTheSourceFormatItselfNeedsNoConverter)
{
    const HostStreamFormat source = HostSourceFormat();
    EXPECT_EQ(source.formatFlags, 9u);
    EXPECT_EQ(source.bytesPerFrame, 8u);
    EXPECT_TRUE(HostFormatsMatch(source, HostDeviceFormat(44100, 32)));
    EXPECT_FALSE(HostFormatsMatch(source, HostDeviceFormat(48000, 32)));
    EXPECT_FALSE(HostFormatsMatch(source, HostDeviceFormat(44100, 16)));
    HostStreamFormat extraFlag = HostDeviceFormat(44100, 32);
    extraFlag.formatFlags |= 0x20;
    EXPECT_TRUE(HostFormatsMatch(source, extraFlag));
}

// An input callback giving a 441 Hz sine of amplitude 0.5 at 44100 frames per second, with the
// right channel the negated left. `frame` keeps counting across calls so the tone is continuous,
// and each request size is kept.
struct ConverterInput {
    std::vector<int> requests;
    long frame = 0;
    double frequency = 441.0;
    static int Proc(void* context, float* buffer, int frames)
    {
        ConverterInput* self = static_cast<ConverterInput*>(context);
        self->requests.push_back(frames);
        for (int i = 0; i < frames; ++i, ++self->frame) {
            float v = float(0.5 * std::sin(2 * M_PI * self->frequency * double(self->frame) / 44100.0));
            buffer[i * 2] = v;
            buffer[i * 2 + 1] = -v;
        }
        return frames;
    }
};

TEST(HostConverterTest, ResamplesAndConvertsWithinTheInputBuffer)
{
    const struct {
        double rate;
        int bits;
    } cases[] = {{48000, 16}, {22050, 32}, {8000, 16}, {96000, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ConverterInput input;
        // The converter is built with a 512-frame input buffer, and the test checks that every
        // request stays within InputCapacity().
        HostConverter converter(HostSourceFormat(), HostDeviceFormat(c.rate, c.bits), 512, ConverterInput::Proc, &input);
        const int frames = int(c.rate);  // one second
        std::vector<unsigned char> out(size_t(frames) * 8);
        for (int at = 0; at < frames; at += 1000)
            converter.Fill(out.data() + size_t(at) * (c.bits / 4), std::min(1000, frames - at));
        for (int r : input.requests)
            EXPECT_LE(r, converter.InputCapacity());
        // One second of device output should have consumed about one second, 44100 frames, of
        // source input, whatever the device rate.
        EXPECT_NEAR(double(input.frame), 44100.0, 600.0);
        // The tone keeps its level and its 441 cycles per second.
        double peak = 0;
        int crossings = 0;
        float last = 0;
        for (int i = 0; i < frames; ++i) {
            // 16-bit samples are scaled back to floats by 1/32768, so that both depths are
            // compared on the same scale.
            float v = c.bits == 16 ? reinterpret_cast<int16_t*>(out.data())[i * 2] / 32768.0f
                                   : reinterpret_cast<float*>(out.data())[i * 2];
            float r = c.bits == 16 ? reinterpret_cast<int16_t*>(out.data())[i * 2 + 1] / 32768.0f
                                   : reinterpret_cast<float*>(out.data())[i * 2 + 1];
            EXPECT_NEAR(v, -r, 1e-4);
            peak = std::max(peak, double(std::fabs(v)));
            // Each of the 441 cycles crosses zero twice, giving the expected 882 sign changes.
            crossings += (last < 0) != (v < 0);
            last = v;
        }
        EXPECT_NEAR(peak, 0.5, 0.02);
        EXPECT_NEAR(crossings, 882, 4);
    }
}

// ---- the plug-in through ALSA

class HostSoundTest : public ::testing::Test {
protected:
    // The raw output file is removed so that ReadRaw sees only what this test's driver writes.
    void SetUp() override
    {
        ASSERT_NE(plugin.record, nullptr);
        (void)AlsaSandbox::Get();
        unlink(AlsaSandbox::Get().raw.c_str());
    }
    NQSoundDriver* Create(const std::string& settings)
    {
        // The settings are written under a [hostsound] section before the plug-in record
        // instantiates the driver, which reads them when it is made.
        AlsaSandbox::Get().WriteSettings("[hostsound]\n" + settings);
        return static_cast<NQSoundDriver*>(plugin.record->instantiate(nullptr));
    }
    // Runs the driver until the mixer gave frames frames.
    static void RunFor(NQSoundDriver* driver, ConstantSource* source, long frames)
    {
        // The mixer is always opened as 16-bit stereo at 44100, then polled every millisecond
        // until it has given `frames` frames or 20 seconds have passed.
        ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, source), 0);
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (source->pulled < frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        driver->CloseSound();
        EXPECT_GE(source->pulled, frames);
    }
    InSandbox inSandbox;
    HostSoundPlugin plugin;
};

TEST_F(HostSoundTest, PublishesItsRecord)
{
    const NQDriverInfo& r = *plugin.record;
    EXPECT_STREQ(r.name, "Mac sound driver");
    EXPECT_EQ(r.versionMajor, 10);
    EXPECT_EQ(r.versionMinor, 1);
    EXPECT_EQ(r.type, NQ_DRIVER_SOUND);
    EXPECT_EQ(r.priority, 2);
    // The test expects the entry after the one record to be null.
    EXPECT_EQ(plugin.records[1], nullptr);
    r.destroy(nullptr);  // ignored
}

TEST_F(HostSoundTest, DevicePathAtTheSourceFormatWritesTheMixersFloats)
{
    testing::internal::CaptureStdout();
    // The device is set to 32 bits at 44100, the source format itself, so no converter is used.
    // The printed buffer size of 4096 bytes is 512 frames × 8 bytes.
    NQSoundDriver* driver = Create("useAudioUnit=0\nbufsize=512\ndevice=nqfile\nbits=32\nrate=44100\n");
    // A nonzero int conversion marks a driver that opened its device and can be used.
    ASSERT_NE(int(*driver), 0);
    driver->CloseSound();  // before InitSound: nothing
    ConstantSource source(0.5f, -0.25f);
    RunFor(driver, &source, 20000);
    // After CloseSound the driver can be started again, and a second InitSound while it is running
    // returns 0 and keeps the first source.
    EXPECT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    EXPECT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, nullptr), 0);  // running: unchanged
    driver->CloseSound();
    plugin.record->destroy(driver);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("deviceBufferSize = 4096\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("mSampleRate = 44100\nmFormatFlags = 00000009\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("sound driver initialized.\n"), std::string::npos);
    for (int call : source.calls)
        EXPECT_LE(call, 512);  // one device buffer per fill, no converter

    const std::string raw = AlsaSandbox::Get().ReadRaw();
    // 20000 frames × 8 bytes of float stereo is the least the file must hold.
    ASSERT_GE(raw.size(), 20000u * 8);
    const float* f = reinterpret_cast<const float*>(raw.data());
    for (size_t i = 0; i < raw.size() / 8; ++i) {
        ASSERT_EQ(f[i * 2], 0.5f) << i;
        ASSERT_EQ(f[i * 2 + 1], -0.25f) << i;
    }
}

TEST_F(HostSoundTest, DevicePathAt48kHz16BitConverts)
{
    testing::internal::CaptureStdout();
    // A 16-bit, 48000 device differs from the source format in both rate and depth, so output goes
    // through the converter.
    NQSoundDriver* driver = Create("useAudioUnit=0\nbufsize=1024\ndevice=nqfile\nbits=16\nrate=48000\n");
    ASSERT_NE(int(*driver), 0);
    ConstantSource source(0.5f, -0.25f);
    RunFor(driver, &source, 44100);
    plugin.record->destroy(driver);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("mSampleRate = 48000\nmFormatFlags = 0000000C\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("mBitsPerChannel = 16\n"), std::string::npos);
    for (int call : source.calls)
        EXPECT_LE(call, 1024);  // never more than the converter's buffer

    const std::string raw = AlsaSandbox::Get().ReadRaw();
    // 16-bit stereo is 4 bytes per frame.
    const size_t frames = raw.size() / 4;
    ASSERT_GE(frames, 44100u);
    const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
    // Device frames against mixer frames: 48000 for 44100, within a buffer.
    EXPECT_NEAR(double(frames) * 44100.0 / 48000.0, double(source.pulled), 2048.0 + 1024.0);
    // The first two frames are skipped; after them, 0.5 and -0.25 must come out as exactly 16384
    // and -8192, that is, times 32768.
    for (size_t i = 2; i < frames; ++i) {
        ASSERT_EQ(s[i * 2], 16384) << i;
        ASSERT_EQ(s[i * 2 + 1], -8192) << i;
    }
}

TEST_F(HostSoundTest, DefaultPathPlaysThroughTheDeviceAndFailuresLeaveItUnusable)
{
    // Without useAudioUnit=0 the default path is taken, here playing into the null device.
    NQSoundDriver* driver = Create("device=nqnull\n");
    ASSERT_NE(int(*driver), 0);
    ConstantSource source(0.1f, 0.1f);
    RunFor(driver, &source, 10000);
    plugin.record->destroy(driver);

    testing::internal::CaptureStdout();
    // An unknown device leaves the driver unusable, and its InitSound then fails with a negative
    // result. Both paths print their error lines, which are checked below.
    NQSoundDriver* missing = Create("device=nosuchdevice\n");
    EXPECT_EQ(int(*missing), 0);
    EXPECT_LT(missing->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &source), 0);
    plugin.record->destroy(missing);
    NQSoundDriver* missingDevice = Create("useAudioUnit=0\ndevice=nosuchdevice\n");
    EXPECT_EQ(int(*missingDevice), 0);
    plugin.record->destroy(missingDevice);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Sound: no component found."), std::string::npos);
    EXPECT_NE(printed.find("get kAudioHardwarePropertyDefaultOutputDevice error"), std::string::npos);
}

TEST_F(HostSoundTest, AMixerThatGivesNothingDoesNotHangTheDriver)
{
    // Settings of 256 frames, 16 bits and 22050 put a converter between the mixer and the null
    // device.
    NQSoundDriver* driver = Create("useAudioUnit=0\nbufsize=256\ndevice=nqnull\nbits=16\nrate=22050\n");
    ASSERT_NE(int(*driver), 0);
    ConstantSource nothing(0.0f, 0.0f, 0);
    ASSERT_EQ(driver->InitSound(NQ_SND_FMT_S16_STEREO, 44100, &nothing), 0);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // At least three calls from a mixer that never gives frames show that the audio thread keeps
    // asking instead of blocking.
    while (nothing.callCount < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    driver->CloseSound();
    EXPECT_GE(nothing.calls.size(), 3u);
    plugin.record->destroy(driver);
}

}  // namespace
