// The two kinds of voice. An in-memory voice (NQStaticSoundSource) plays
// the float samples of the sample cache with nearest-sample resampling on a
// 32.32 fixed-point position; a streamed voice (NQOggVorbisSoundSource)
// decodes its own Ogg Vorbis stream while it plays, one for one at the
// output rate. Each definition keeps one prototype; playing voices are its
// clones.
//
// Threads: Mix runs on the audio thread under the sound mutex; SetParam runs
// on the game thread without it. Every field both touch is atomic. Mix works
// on local copies and stores the position and fade back only when the game
// thread did not change them during the call, so a stop or rewind made
// meanwhile is never undone. The decoder of a streamed voice is touched only
// by Mix (and by opening and destruction, while no mixer holds the voice):
// a rewind asked for by the game thread is done by the next Mix.
#pragma once

#include <atomic>
#include <cstdint>

#include <vorbis/vorbisfile.h>

#include "nq/supervisor/soundsource.h"

struct NQSoundDef;
struct RaylibFile;

// Opens an Ogg Vorbis stream on an open archive-layer file, reading through
// the archive layer; on success the stream owns the file (ov_clear closes
// it). 0 on success, else the library's error (the file is then closed).
int OpenArchiveOgg(RaylibFile* f, OggVorbis_File* vf);
// True when the name may be read: a relative name inside the data
// directory. Logs "%s: refusing %s outside the data directory\n" otherwise.
bool SoundFileNameAllowed(const char* who, const char* name);

class NQBaseSoundSource : public NQSoundSource {};

// The controls both kinds of voice share: volume and pan with the gains they
// give, rate, bias distance, the fade and the play state (see the state
// drawing in soundvoices.cpp).
class NQVoiceControls {
protected:
    void SetGains();
    void Start();
    void Pause();
    // Volume, pan, bias distance, fade-out and fade-in; other ids are left.
    void SetControl(int id, float value);
    // The same controls with rate, state and the definition's flags; 0 for
    // other ids.
    float GetControl(int id, int flags) const;

    std::atomic<int> state_{0};
    std::atomic<float> volume_{1.0f};
    std::atomic<float> pan_{0.0f};
    std::atomic<float> rate_{0.0f};
    std::atomic<float> leftGain_{1.0f};
    std::atomic<float> rightGain_{1.0f};
    std::atomic<float> biasdist_{3000.0f};
    std::atomic<float> fade_{1.0f};
    std::atomic<float> fadeStep_{0.0f};
};

class NQStaticSoundSource : public NQBaseSoundSource, private NQVoiceControls {
public:
    // The definition's shared voice: loads its samples now.
    explicit NQStaticSoundSource(NQSoundDef* def);
    NQSoundSource* Clone() override;
    void SetParam(int id, float value) override;
    float GetParam(int id) override;
    const char* GetData(int id) override;
    int Mix(int reserved, float* out, int channels, nq_snd_fmt fmt, int overwrite, float gain, int offset,
            int frames) override;

    // The play length in frames (end frame, or the definition's count).
    uint64_t EndFrame() const;
    uint64_t Position() const { return position_.load(std::memory_order_relaxed); }

private:
    NQStaticSoundSource(const NQStaticSoundSource& source);
    void SetRate(float rate);
    void Stop();

    NQSoundDef* def_;
    std::atomic<uint64_t> position_{0};  // 32.32
    std::atomic<uint64_t> step_{0};      // 32.32
    const float* data_;
    nq_snd_fmt format_;
    std::atomic<uint64_t> endFrame_{0};
};

class NQOggVorbisSoundSource : public NQSoundSource, private NQVoiceControls {
public:
    // A prototype for the definition; never opened itself.
    explicit NQOggVorbisSoundSource(NQSoundDef* def);
    ~NQOggVorbisSoundSource() override;
    NQSoundSource* Clone() override;
    void SetParam(int id, float value) override;
    float GetParam(int id) override;
    const char* GetData(int id) override;
    int Mix(int reserved, float* out, int channels, nq_snd_fmt fmt, int overwrite, float gain, int offset,
            int frames) override;

    // Opens the definition's file; the open flag tells whether it worked.
    void Open();
    bool IsOpen() const { return open_; }

private:
    void Stop();
    // Back to frame 0 on the audio thread when the game thread asked.
    void ApplyRewind();
    int Decode(float* out, int channels, int overwrite, float left, float right, int offset, int frames);

    NQSoundDef* def_;
    bool open_ = false;
    std::atomic<int64_t> endFrame_{0};
    std::atomic<int64_t> position_{0};
    std::atomic<int> rewind_{0};  // set by the game thread, done by Mix
    int channels_ = 0;
    OggVorbis_File vf_;
};
