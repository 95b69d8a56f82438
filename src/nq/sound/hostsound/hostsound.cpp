// The sound-output plug-in "hostsound": a pull driver over ALSA. Its audio
// thread stands for the operating system's: it asks the engine's mixer for
// float stereo at 44100 Hz through the fill loop and writes the frames to
// the PCM device, blocking on the device for its pace.
//
// Settings ("config.ini", section "hostsound"):
//   useAudioUnit 1   the default output path: the device takes the source
//                    format and converts itself (ALSA's plug layer)
//                0   the device path: the device is opened in its own format
//                    ("rate", "bits": 16 signed or 32 float) with a buffer of
//                    "bufsize" frames, and the driver converts when that
//                    format differs from the source format
//   device           the PCM name, "default" unless set
//
// States: created (initialised 0 or 1) --InitSound--> started (audio thread
// runs) --CloseSound--> stopped (thread joined; may start again)
// --_destroy--> gone. The callback pointer is written before the thread
// starts and not changed while it runs; the driver takes no lock around the
// mixer (GetSamples takes the engine's sound mutex itself).
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nq/kernel/inifile.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/sound/hostsound/hostconvert.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqsounddriver.h"

namespace {

NQSysFuncs* sysfuncs = nullptr;

int GetSetting(const char* key, int fallback)
{
    if (!sysfuncs || !sysfuncs->ini)
        return fallback;
    return sysfuncs->ini->GetInt("hostsound", key, fallback, "config.ini");
}

std::string GetTextSetting(const char* key, const char* fallback)
{
    if (!sysfuncs || !sysfuncs->ini)
        return fallback;
    char value[256] = {};
    sysfuncs->ini->GetString("hostsound", key, fallback, value, sizeof value - 1, "config.ini");
    return value;
}

void PrintError(int err, int line)
{
    printf("Sound: err = %08x %d %s(%d)\n", unsigned(err), err, "hostsound.cpp", line);
    fflush(stdout);
}

class NQHostSoundDriver : public NQSoundDriver {
public:
    NQHostSoundDriver();
    ~NQHostSoundDriver() override;

    operator int() const override { return initialised; }
    int InitSound(nq_snd_fmt fmt, int rate, SoundCallback* source) override;
    void CloseSound() override;
    void BeginPainting() override {}
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 4; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}

private:
    bool OpenDefaultPath();
    bool OpenDevicePath();
    bool SetDeviceParams(unsigned* rate, snd_pcm_uframes_t* frames);
    void PrintDeviceFormat();
    // The audio thread: one period per write until told to stop.
    void AudioThread();
    // The render step of the default path and the IO step of the device
    // path: n device frames into out.
    void RenderProc(int n);
    void AppIOProc(int n);
    static int ConverterProc(void* context, float* buffer, int frames);

    SoundCallback* callback = nullptr;
    int useAudioUnit = 1;
    snd_pcm_t* pcm = nullptr;
    unsigned bufferSize = 0;  // device path: frames, then bytes (frames x 8)
    int periodFrames = 0;
    HostStreamFormat sourceFormat;
    HostStreamFormat deviceFormat;
    HostConverter* converter = nullptr;
    std::vector<float> buffer;       // render buffer, or the converter's input
    std::vector<unsigned char> out;  // one device period
    uint8_t initialised = 0;
    uint8_t started = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

NQHostSoundDriver::NQHostSoundDriver()
{
    useAudioUnit = GetSetting("useAudioUnit", 1);
    sourceFormat = HostSourceFormat();
    deviceFormat = sourceFormat;
    if (useAudioUnit ? OpenDefaultPath() : OpenDevicePath())
        initialised = 1;
}

NQHostSoundDriver::~NQHostSoundDriver()
{
    CloseSound();
    delete converter;
    if (pcm)
        snd_pcm_close(pcm);
}

// The default output: the device takes float stereo at 44100 Hz and the
// plug layer converts for the hardware.
bool NQHostSoundDriver::OpenDefaultPath()
{
    const std::string name = GetTextSetting("device", "default");
    int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        printf("Sound: no component found.\n");
        pcm = nullptr;
        return false;
    }
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1, 100000);
    if (err < 0) {
        PrintError(err, __LINE__);
        snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    snd_pcm_uframes_t bufferFrames = 0, period = 0;
    snd_pcm_get_params(pcm, &bufferFrames, &period);
    periodFrames = period > 0 && period <= 65536 ? int(period) : 1024;
    out.resize(size_t(periodFrames) * 8);
    return true;
}

bool NQHostSoundDriver::SetDeviceParams(unsigned* rate, snd_pcm_uframes_t* frames)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    const int bits = GetSetting("bits", 32) == 16 ? 16 : 32;
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_FLOAT_LE);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, 2);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate_near(pcm, hw, rate, nullptr);
    if (err < 0) {
        printf("get kAudioDevicePropertyStreamFormat error %d\n", err);
        return false;
    }
    snd_pcm_uframes_t wanted = *frames;
    if (snd_pcm_hw_params_set_period_size_near(pcm, hw, frames, nullptr) < 0)
        printf("set kAudioDevicePropertyBufferFrameSize error %d bufsize=%u\n", -1, unsigned(wanted));
    snd_pcm_uframes_t ring = *frames * 4;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
    err = snd_pcm_hw_params(pcm, hw);
    if (err < 0 || snd_pcm_hw_params_get_period_size(hw, frames, nullptr) < 0) {
        printf("get kAudioDevicePropertyBufferFrameSize error %d\n", err);
        return false;
    }
    deviceFormat = HostDeviceFormat(double(*rate), bits);
    return true;
}

void NQHostSoundDriver::PrintDeviceFormat()
{
    printf("deviceBufferSize = %d\n", int(bufferSize));
    printf("mSampleRate = %g\n", deviceFormat.sampleRate);
    printf("mFormatFlags = %08X\n", deviceFormat.formatFlags);
    printf("mBytesPerPacket = %d\n", int(deviceFormat.bytesPerPacket));
    printf("mFramesPerPacket = %d\n", int(deviceFormat.framesPerPacket));
    printf("mChannelsPerFrame = %d\n", int(deviceFormat.channelsPerFrame));
    printf("mBytesPerFrame = %d\n", int(deviceFormat.bytesPerFrame));
    printf("mBitsPerChannel = %d\n", int(deviceFormat.bitsPerChannel));
    fflush(stdout);
}

// The device path: the device in its own format, the converter between.
bool NQHostSoundDriver::OpenDevicePath()
{
    const std::string name = GetTextSetting("device", "default");
    int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        printf("get kAudioHardwarePropertyDefaultOutputDevice error %d\n", err);
        pcm = nullptr;
        return false;
    }
    int requested = GetSetting("bufsize", 4096);
    if (requested < 16 || requested > 65536)
        requested = 4096;
    unsigned rate = unsigned(GetSetting("rate", 44100));
    snd_pcm_uframes_t frames = snd_pcm_uframes_t(requested);
    if (!SetDeviceParams(&rate, &frames) || frames == 0 || frames > 65536) {
        snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    periodFrames = int(frames);
    bufferSize = unsigned(frames) * 8;
    PrintDeviceFormat();
    out.resize(size_t(periodFrames) * deviceFormat.bytesPerFrame);
    if (HostFormatsMatch(sourceFormat, deviceFormat))
        return true;
    buffer.assign(bufferSize / sizeof(float), 0.0f);
    converter = new HostConverter(sourceFormat, deviceFormat, int(bufferSize / 8), ConverterProc, this);
    return true;
}

int NQHostSoundDriver::InitSound(nq_snd_fmt, int, SoundCallback* source)
{
    if (started)
        return 0;
    if (!pcm)
        return -1;
    int err = snd_pcm_prepare(pcm);
    if (err < 0) {
        if (useAudioUnit)
            PrintError(err, __LINE__);
        return -1;
    }
    callback = source;
    stop.store(false);
    thread = std::thread(&NQHostSoundDriver::AudioThread, this);
    started = 1;
    printf("sound driver initialized.\n");
    fflush(stdout);
    return 0;
}

void NQHostSoundDriver::CloseSound()
{
    if (!started)
        return;
    stop.store(true);
    if (thread.joinable())
        thread.join();
    snd_pcm_drop(pcm);
    started = 0;
}

void NQHostSoundDriver::RenderProc(int n)
{
    if (n <= 0 || !callback)
        return;
    HostFillLoop(callback, reinterpret_cast<float*>(out.data()), n);
}

void NQHostSoundDriver::AppIOProc(int n)
{
    if (converter) {
        converter->Fill(out.data(), n);
        return;
    }
    if (n < 1 || !callback)
        return;
    HostFillLoop(callback, reinterpret_cast<float*>(out.data()), n);
}

int NQHostSoundDriver::ConverterProc(void* context, float* into, int frames)
{
    NQHostSoundDriver* self = static_cast<NQHostSoundDriver*>(context);
    if (!self->callback)
        return 0;
    const int capacity = int(self->bufferSize / 8);
    if (frames > capacity)
        frames = capacity;
    HostFillLoop(self->callback, into, frames);
    return frames;
}

void NQHostSoundDriver::AudioThread()
{
    while (!stop.load()) {
        if (useAudioUnit)
            RenderProc(periodFrames);
        else
            AppIOProc(periodFrames);
        const unsigned char* at = out.data();
        snd_pcm_sframes_t left = periodFrames;
        while (left > 0 && !stop.load()) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, at, snd_pcm_uframes_t(left));
            if (written < 0) {
                if (snd_pcm_recover(pcm, int(written), 1) < 0)
                    return;
                continue;
            }
            left -= written;
            at += size_t(written) * deviceFormat.bytesPerFrame;
        }
    }
}

void* _instantiate(EventHandlerCallRef)
{
    return static_cast<NQSoundDriver*>(new NQHostSoundDriver);
}

void _destroy(void* driver)
{
    delete static_cast<NQHostSoundDriver*>(static_cast<NQSoundDriver*>(driver));
}

void _sysfuncs(NQSysFuncs* services)
{
    sysfuncs = services;
}

NQDriverInfo _dllinfo1 = {"Mac sound driver", NQ_SOUND_DRIVER_VERSION, 1, NQ_DRIVER_SOUND, 2,
                          _instantiate,       _destroy,                _sysfuncs};
NQDriverInfo* _dllinfo[] = {&_dllinfo1, nullptr};

}  // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers()
{
    return _dllinfo;
}
