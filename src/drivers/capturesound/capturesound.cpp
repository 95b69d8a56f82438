// A stand-in sound-output driver: a pull driver that captures what the
// engine mixes instead of playing it. InitSound starts an audio thread that
// pulls a period of 512 frames of 32-bit float stereo (format 6) through the
// engine's SoundCallback at the output rate and stores it in a memory ring
// and, when asked, a WAV file. In manual mode no thread runs and a test
// pumps frames through the same fill loop on its own thread.
//
// Locks: the driver's wake mutex only paces and stops its audio thread and is
// never held around GetSamples, so CloseSound never waits on anything but
// the thread itself. The ring has its own mutex, for the test hooks.
//
// WAV file, little-endian, sizes written when the capture ends:
//   "RIFF" u32 file size - 8, "WAVE"
//   "fmt " u32 18, u16 3 (IEEE float), u16 2 channels, u32 44100,
//          u32 352800 bytes/s, u16 8 bytes/frame, u16 32 bits, u16 0
//   "fact" u32 4, u32 frames
//   "data" u32 bytes, then float left, float right per frame
#include "drivers/capturesound/capturesound.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqsounddriver.h"

#ifndef CAPTURESOUND_NAME
#define CAPTURESOUND_NAME "CaptureSound"
#endif
#ifndef CAPTURESOUND_PRIORITY
#define CAPTURESOUND_PRIORITY 10
#endif

namespace {

constexpr int kRate = 44100;
constexpr int kPeriodFrames = 512;
constexpr int kRingFrames = 1 << 17;
constexpr int kMaxPullRecord = 64;
constexpr uint32_t kWavHeaderBytes = 58;

class CaptureSoundDriver;

// The plug-in's one capture, shared by its driver objects and the hooks.
struct Capture {
    std::atomic<int> manual{0};
    std::atomic<int> failInit{0};
    std::atomic<int> invalid{0};
    std::atomic<int> instances{0};
    std::atomic<long long> pulled{0};
    std::atomic<CaptureSoundDriver*> started{nullptr};
    std::atomic<NQSysFuncs*> sys{nullptr};

    std::mutex mutex;  // guards everything below
    float ring[kRingFrames * 2];
    int ringRead = 0;
    int ringCount = 0;
    int lastPull[kMaxPullRecord];
    int lastPullCount = 0;
    std::string wavPath;
};
Capture g;

// Logs through the engine's logging service, once the engine lent it.
__attribute__((format(printf, 1, 2))) void Log(const char* format, ...)
{
    NQSysFuncs* sys = g.sys.load();
    if (!sys || !sys->log)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sys->log->LogWrite(text);
}

// Appends frames to the ring, dropping the oldest when it is full.
void StoreFrames(const float* frames, int count)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    for (int i = 0; i < count; ++i) {
        if (g.ringCount == kRingFrames) {
            g.ringRead = (g.ringRead + 1) % kRingFrames;
            --g.ringCount;
        }
        int at = (g.ringRead + g.ringCount) % kRingFrames;
        g.ring[at * 2] = frames[i * 2];
        g.ring[at * 2 + 1] = frames[i * 2 + 1];
        ++g.ringCount;
    }
    g.pulled.fetch_add(count);
}

void Put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(unsigned char* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

void WriteWavHeader(FILE* file, uint32_t frames)
{
    unsigned char h[kWavHeaderBytes];
    const uint32_t dataBytes = frames * 8;
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, kWavHeaderBytes - 8 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 18);
    Put16(h + 20, 3);
    Put16(h + 22, 2);
    Put32(h + 24, kRate);
    Put32(h + 28, kRate * 8);
    Put16(h + 32, 8);
    Put16(h + 34, 32);
    Put16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    Put32(h + 42, 4);
    Put32(h + 46, frames);
    std::memcpy(h + 50, "data", 4);
    Put32(h + 54, dataBytes);
    fseek(file, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, file);
}

class CaptureSoundDriver : public NQPullSoundDriver {
public:
    CaptureSoundDriver() { g.instances.fetch_add(1); }
    ~CaptureSoundDriver() override
    {
        CloseSound();
        g.instances.fetch_sub(1);
    }

    operator int() const override { return g.invalid.load() ? 0 : 1; }

    int InitSound(nq_snd_fmt, int, SoundCallback* source) override
    {
        if (running_)
            return 0;
        if (g.failInit.load()) {
            Log("%s: InitSound refused\n", CAPTURESOUND_NAME);
            return -1;
        }
        source_ = source;
        manual_ = g.manual.load() != 0;
        OpenWav();
        stop_ = false;
        running_ = true;
        g.started.store(this);
        if (!manual_)
            thread_ = std::thread(&CaptureSoundDriver::AudioThread, this);
        Log("%s: capturing %d Hz float stereo\n", CAPTURESOUND_NAME, kRate);
        return 0;
    }

    void CloseSound() override
    {
        if (!running_)
            return;
        {
            std::lock_guard<std::mutex> lock(wakeMutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        CloseWav();
        running_ = false;
        source_ = nullptr;
        CaptureSoundDriver* self = this;
        g.started.compare_exchange_strong(self, nullptr);
    }

    bool Manual() const { return manual_; }

    // Pulls frames frames into out (2 floats each), calling the source until
    // the request is filled, and captures them. Frames the source did not
    // deliver stay silent.
    void Pull(float* out, int frames)
    {
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
        int calls[kMaxPullRecord];
        int callCount = 0;
        for (int done = 0; done < frames;) {
            int got = source_->GetSamples(out + 2 * done, NQ_SND_FMT_F32_STEREO, frames - done, 2);
            if (callCount < kMaxPullRecord)
                calls[callCount++] = got;
            if (got <= 0)
                break;  // a refused request would repeat for ever
            done += got < frames - done ? got : frames - done;
        }
        StoreFrames(out, frames);
        WriteWav(out, frames);
        std::lock_guard<std::mutex> lock(g.mutex);
        std::memcpy(g.lastPull, calls, sizeof(int) * size_t(callCount));
        g.lastPullCount = callCount;
    }

private:
    void AudioThread()
    {
        float period[kPeriodFrames * 2];
        const auto step = std::chrono::microseconds(1000000LL * kPeriodFrames / kRate);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(wakeMutex_);
        while (!stop_) {
            lock.unlock();
            Pull(period, kPeriodFrames);
            lock.lock();
            next += step;
            const auto now = std::chrono::steady_clock::now();
            if (next < now)
                next = now;  // fell behind: do not race to catch up
            wake_.wait_until(lock, next, [this] { return stop_; });
        }
    }

    void OpenWav()
    {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(g.mutex);
            path = g.wavPath;
        }
        wavFrames_ = 0;
        if (path.empty())
            return;
        wav_ = fopen(path.c_str(), "wb");
        if (!wav_) {
            Log("%s: can't write %s\n", CAPTURESOUND_NAME, path.c_str());
            return;
        }
        WriteWavHeader(wav_, 0);
    }

    void WriteWav(const float* frames, int count)
    {
        if (!wav_)
            return;
        // The file is little-endian, as the host is on every platform we
        // build for; the layout is checked by the capture tests.
        fwrite(frames, sizeof(float) * 2, size_t(count), wav_);
        wavFrames_ += uint32_t(count);
    }

    void CloseWav()
    {
        if (!wav_)
            return;
        WriteWavHeader(wav_, wavFrames_);
        fclose(wav_);
        wav_ = nullptr;
    }

    SoundCallback* source_ = nullptr;
    bool running_ = false;
    bool manual_ = false;
    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    FILE* wav_ = nullptr;
    uint32_t wavFrames_ = 0;
};

void* Instantiate(EventHandlerCallRef)
{
    return static_cast<NQSoundDriver*>(new CaptureSoundDriver);
}

void Destroy(void* driver)
{
    delete static_cast<CaptureSoundDriver*>(static_cast<NQSoundDriver*>(driver));
}

void SetSysFuncs(NQSysFuncs* sys)
{
    g.sys.store(sys);
}

NQDriverInfo g_record = {CAPTURESOUND_NAME,     NQ_SOUND_DRIVER_VERSION, 0, NQ_DRIVER_SOUND,
                         CAPTURESOUND_PRIORITY, Instantiate,             Destroy, SetSysFuncs};
NQDriverInfo* g_records[] = {&g_record, nullptr};

}  // namespace

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers()
{
    return g_records;
}

NQ_DRIVER_EXPORT void CaptureSoundReset(void)
{
    g.manual.store(0);
    g.failInit.store(0);
    g.invalid.store(0);
    g.pulled.store(0);
    std::lock_guard<std::mutex> lock(g.mutex);
    g.ringRead = g.ringCount = 0;
    g.lastPullCount = 0;
    g.wavPath.clear();
}

NQ_DRIVER_EXPORT void CaptureSoundSetManual(int manual)
{
    g.manual.store(manual);
}

NQ_DRIVER_EXPORT void CaptureSoundSetFailInit(int fail)
{
    g.failInit.store(fail);
}

NQ_DRIVER_EXPORT void CaptureSoundSetInvalid(int invalid)
{
    g.invalid.store(invalid);
}

NQ_DRIVER_EXPORT void CaptureSoundSetWavFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    g.wavPath = path ? path : "";
}

NQ_DRIVER_EXPORT int CaptureSoundPump(int frames)
{
    CaptureSoundDriver* driver = g.started.load();
    if (!driver || !driver->Manual() || frames < 0)
        return -1;
    std::vector<float> buffer(size_t(frames) * 2);
    driver->Pull(buffer.data(), frames);
    return frames;
}

NQ_DRIVER_EXPORT int CaptureSoundRead(float* out, int maxFrames)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    int n = 0;
    for (; n < maxFrames && g.ringCount > 0; ++n) {
        out[n * 2] = g.ring[g.ringRead * 2];
        out[n * 2 + 1] = g.ring[g.ringRead * 2 + 1];
        g.ringRead = (g.ringRead + 1) % kRingFrames;
        --g.ringCount;
    }
    return n;
}

NQ_DRIVER_EXPORT int CaptureSoundAvailable(void)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.ringCount;
}

NQ_DRIVER_EXPORT long long CaptureSoundFramesPulled(void)
{
    return g.pulled.load();
}

NQ_DRIVER_EXPORT int CaptureSoundLastPull(int* results, int max)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    int n = g.lastPullCount < max ? g.lastPullCount : max;
    std::memcpy(results, g.lastPull, sizeof(int) * size_t(n > 0 ? n : 0));
    return g.lastPullCount;
}

NQ_DRIVER_EXPORT int CaptureSoundRunning(void)
{
    return g.started.load() != nullptr;
}

NQ_DRIVER_EXPORT int CaptureSoundInstances(void)
{
    return g.instances.load();
}
