// A running sound system for tests: the supervisor loads the capture sound
// driver in manual mode, so the mixer runs only when the test pumps frames,
// on the test's own thread. Also helpers that build WAV files in memory and
// register them as archive entries.
#ifndef TESTS_NQ_SUPERVISOR_SOUNDRIG_H
#define TESTS_NQ_SUPERVISOR_SOUNDRIG_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/capturesound/capturehooks.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/supervisor.h"
#include "supervisortest.h"
#include "testlog.h"

// Directory of the Ogg Vorbis fixtures made by sox and oggenc at build time.
#define SOUND_FIXTURES NQ_BINARY_DIR "/soundfixtures"

namespace soundtest {

inline void Put16(std::string* s, uint32_t v)
{
    s->push_back(char(v & 0xff));
    s->push_back(char((v >> 8) & 0xff));
}

inline void Put32(std::string* s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

inline std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    Put32(&s, uint32_t(body.size()));
    return s + body;
}

// A "fmt " body: tag, channels, rate, bits (block align from them), plus
// extra bytes.
inline std::string FmtBody(int tag, int channels, int rate, int bits, int extra = 0)
{
    std::string s;
    Put16(&s, uint32_t(tag));
    Put16(&s, uint32_t(channels));
    Put32(&s, uint32_t(rate));
    Put32(&s, uint32_t(rate * channels * bits / 8));
    Put16(&s, uint32_t(channels * bits / 8));
    Put16(&s, uint32_t(bits));
    s.append(size_t(extra), '\0');
    return s;
}

inline std::string Riff(const std::string& chunks)
{
    std::string s = "RIFF";
    Put32(&s, uint32_t(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

inline std::string Wav(int channels, int rate, int bits, const std::string& data)
{
    return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

// 16-bit little-endian samples.
inline std::string Pcm16(const std::vector<int16_t>& samples)
{
    std::string s;
    for (int16_t v : samples)
        Put16(&s, uint16_t(v));
    return s;
}

// Registers bytes as an archive entry for the scope of the object.
struct MemoryFile {
    MemoryFile(const std::string& name, const std::string& bytes) : name_(name)
    {
        rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    }
    ~MemoryFile() { rlRemoveMemoryFile(name_.c_str()); }
    std::string name_;
};

// A definition that owns nothing the table would free.
struct TestDef {
    explicit TestDef(const char* file, float rate = 0.0f, int flags = 0)
        : nameText("test"), fileText(file ? file : "")
    {
        def = NQSoundDef{};
        def.name = nameText.data();
        def.filename = file ? fileText.data() : nullptr;
        def.rate = rate;
        def.flags = flags;
        def.biasdist = 3000.0f;
    }
    std::string nameText;
    std::string fileText;
    NQSoundDef def;
};

// The running sound system over the capture driver in manual mode.
class SoundRig {
public:
    SoundRig()
    {
        std::string path = box.Install(NQ_BINARY_DIR "/drivers/capturesound.so", "capturesound.so");
        EXPECT_EQ(capture.Load(path), "");
        capture.Reset();
        capture.SetManual(1);
        box.WriteSettings("[Quorvath]\nAudioDriver=CaptureSound\n");
        sv = std::make_unique<NQSupervisor>();
        started = sv->InitSoundSystem();
        SetSoundVolume(1.0f);
        SetMusicVolume(1.0f);
        SetAudioLimiting(0);
    }
    ~SoundRig()
    {
        sv->ShutdownSoundSystem();
        sv.reset();
        FreeSampleCache();
        SetAudioLimiting(1);
        capture.Reset();
    }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    // Mixes frames frames and returns them (two floats each).
    std::vector<float> Pump(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(capture.Pump(frames), frames);
        EXPECT_EQ(capture.Read(out.data(), frames), frames);
        return out;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    svtest::DriverSandbox box;
    CaptureSoundHooks capture;
    std::unique_ptr<NQSupervisor> sv;
    int started = 0;
};

// Peak of the absolute values of one channel of interleaved frames.
inline float Peak(const std::vector<float>& frames, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < frames.size() / 2 && i < to; ++i)
        peak = std::fmax(peak, std::fabs(frames[i * 2 + size_t(channel)]));
    return peak;
}

}  // namespace soundtest

#endif
