// Test voices for the mixer: a voice that plays a programmed signal for a
// number of frames (or fails), and a music prototype whose clones are chosen
// by the music name the mixer last started.
#ifndef TESTS_NQ_SUPERVISOR_SOUNDTESTVOICE_H
#define TESTS_NQ_SUPERVISOR_SOUNDTESTVOICE_H

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nq/supervisor/sound.h"

// Plays value(frame) on both channels for `length` frames (-1: for ever),
// scaled by the mix gain and its volume. A failing voice returns -1.
class TestVoice : public NQSoundSource {
public:
    static inline std::atomic<int> alive{0};

    explicit TestVoice(std::function<float(long)> value, long length = -1, bool fail = false)
        : value_(std::move(value)), length_(length), fail_(fail)
    {
        ++alive;
    }
    static TestVoice* Constant(float value, long length = -1)
    {
        return new TestVoice([value](long) { return value; }, length);
    }
    ~TestVoice() override { --alive; }

    NQSoundSource* Clone() override { return new TestVoice(value_, length_, fail_); }
    void SetParam(int id, float value) override
    {
        params[id] = value;
        if (id == SNDP_STATE)
            state = int(value);
        if (id == SNDP_VOLUME)
            volume = value;
    }
    float GetParam(int id) override { return id == SNDP_STATE ? float(state) : params[id]; }
    const char* GetData(int) override { return nullptr; }

    int Mix(int, float* out, int channels, nq_snd_fmt, int overwrite, float gain, int offset,
            int frames) override
    {
        ++mixCalls;
        if (fail_)
            return -1;
        if (state != 1)
            return 0;
        long n = frames;
        if (length_ >= 0 && position_ + n > length_)
            n = length_ - position_;
        for (long i = 0; i < n; ++i) {
            float v = value_(position_ + i) * gain * volume;
            float* frame = out + offset + i * channels;
            frame[0] = overwrite ? v : frame[0] + v;
            frame[1] = overwrite ? v : frame[1] + v;
        }
        position_ += n;
        return int(n);
    }

    int state = 1;
    float volume = 1.0f;
    int mixCalls = 0;
    std::map<int, float> params;

private:
    std::function<float(long)> value_;
    long length_;
    bool fail_;
    long position_ = 0;
};

// Music prototype: a clone plays the track named by the music-name buffer,
// as the tracks table describes it; an unknown name fails like a missing
// file. Clones start stopped, as the mixer expects.
class TestMusicPrototype : public NQSoundSource {
public:
    struct Track {
        float value;
        long length;
    };
    explicit TestMusicPrototype(std::map<std::string, Track> tracks) : tracks_(std::move(tracks)) {}

    static inline std::vector<std::string> started;      // names cloned, in order
    static inline std::vector<TestVoice*> clones;        // in the same order

    NQSoundSource* Clone() override
    {
        const std::string name = GetSoundPlayState().musicName;
        started.push_back(name);
        auto it = tracks_.find(name);
        TestVoice* voice = it == tracks_.end()
                               ? new TestVoice([](long) { return 0.0f; }, 0, true)
                               : new TestVoice([v = it->second.value](long) { return v; }, it->second.length);
        voice->state = 0;
        clones.push_back(voice);
        return voice;
    }
    void SetParam(int, float) override {}
    float GetParam(int) override { return 0.0f; }
    const char* GetData(int) override { return nullptr; }
    int Mix(int, float*, int, nq_snd_fmt, int, float, int, int) override { return -1; }

private:
    std::map<std::string, Track> tracks_;
};

#endif
