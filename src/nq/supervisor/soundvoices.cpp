// In-memory and streamed voices.
//
// In-memory voice, per output frame (32.32 fixed point position p, step s):
//   sample = data[p >> 32] (x2 interleaved when stereo) x gain x fade
//   p += s; at the play end a looping sound continues at
//     L + ((p - L) mod (E - L))  with L the loop start, E the end (both << 32)
//   fade -= fade step; a fade-out that reaches 0 stops and rewinds the voice
// The silent path (both gains 0) advances p by s x frames and wraps with the
// same formula. A loop start at or past the end is taken as the last frame.
//
// Voice states: stopped (0) --1--> playing (1) --(-1)--> paused (-1) --1-->
// playing; any --0--> stopped and rewound; the end of a sound that does not
// loop and the end of a fade-out also stop and rewind.
#include "nq/supervisor/soundvoices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundsample.h"

namespace {

// Every atomic access in this file uses this relaxed order, so each field is atomic only by itself
// and no order between fields is promised.
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
// 128-bit unsigned arithmetic lets a 32.32 position plus step times frames, and the shift in
// StepForRate, be computed without overflow before being narrowed back.
typedef unsigned __int128 u128;

// This is the vorbisfile read callback over the archive layer. It asks rlread for size x count
// bytes; a zero size, or a product that would overflow size_t, reads nothing.
size_t ArchiveRead(void* ptr, size_t size, size_t count, void* source)
{
    if (size == 0 || count > SIZE_MAX / size)
        return 0;
    return rlread(ptr, size * count, static_cast<RaylibFile*>(source));
}

// Offsets outside the range of long fail with -1 before the cast that narrows them.
int ArchiveSeek(void* source, ogg_int64_t offset, int whence)
{
    if (offset < LONG_MIN || offset > LONG_MAX)
        return -1;
    return rlfseek(static_cast<RaylibFile*>(source), long(offset), whence);
}

// This is the close callback. ov_clear calls it, which is how a stream opened with these callbacks
// closes its file.
int ArchiveClose(void* source)
{
    return rlfclose(static_cast<RaylibFile*>(source));
}

long ArchiveTell(void* source)
{
    return rlftell(static_cast<RaylibFile*>(source));
}

// The order read, seek, close, tell is the field order of ov_callbacks.
const ov_callbacks kArchiveCallbacks = {ArchiveRead, ArchiveSeek, ArchiveClose, ArchiveTell};

// Source frames per output frame in 32.32 for a rate in Hz; the rate is
// taken as an unsigned integer (negative and NaN rates as 0).
uint64_t StepForRate(float rate)
{
    // The fraction is dropped, so 44.9 Hz counts as 44, and the rate is clamped to 32 bits. A rate
    // equal to kSoundOutputRate gives 1 << 32, one source frame per output frame; half that rate
    // gives 0x80000000.
    double r = rate >= 0.0f ? std::floor(double(rate)) : 0.0;
    if (r > 4294967295.0)
        r = 4294967295.0;
    return uint64_t((u128(uint64_t(r)) << 32) / u128(kSoundOutputRate));
}

// A negative pan keeps left at full volume and scales right; a positive pan does the reverse.
// Volume 0.8 with pan -0.25 gives left 0.8, right 0.6; with pan 0.5 it gives left 0.4, right 0.8.
void Gains(float volume, float pan, float* left, float* right)
{
    if (pan < 0.0f) {
        *left = volume;
        *right = volume * (1.0f + pan);
    } else {
        *left = volume * (1.0f - pan);
        *right = volume;
    }
}

// Frames of a fade of value seconds at rate (0 seconds: 0.05).
float FadeFrames(float value, float rate)
{
    // The rate is the voice's own rate. For 2 seconds at 22050 Hz this returns 44100 frames, so
    // the fade step becomes 1/44100 per frame.
    return (value == 0.0f ? 0.05f : value) * rate;
}

bool FitsFrames(float value, uint64_t frames)
{
    // Negative values and NaN fail the comparison, as do values past the frame count.
    return value >= 0.0f && double(value) <= double(frames);
}

// Only the name and filename ids give text; a null definition or any other id gives null.
const char* DefinitionText(const NQSoundDef* def, int id)
{
    if (!def)
        return nullptr;
    if (id == SNDP_NAME)
        return def->name;
    if (id == SNDP_FILENAME)
        return def->filename;
    return nullptr;
}

}  // namespace

// ---- controls of both voices

void NQVoiceControls::SetGains()
{
    // The gains are recomputed from the current volume and pan after either changes, so Mix only
    // reads the two products.
    float left, right;
    Gains(volume_.load(kRelaxed), pan_.load(kRelaxed), &left, &right);
    leftGain_.store(left, kRelaxed);
    rightGain_.store(right, kRelaxed);
}

void NQVoiceControls::Start()
{
    // Starting cancels any fade in progress and restores full level. The position is left alone,
    // so a paused voice resumes where it stopped.
    fade_.store(1.0f, kRelaxed);
    fadeStep_.store(0.0f, kRelaxed);
    state_.store(1, kRelaxed);
}

// A voice fading out stops instead of pausing.
void NQVoiceControls::Pause()
{
    // A positive step means a fade-out is running.
    state_.store(fadeStep_.load(kRelaxed) > 0.0f ? 0 : -1, kRelaxed);
}

void NQVoiceControls::SetControl(int id, float value)
{
    switch (id) {
    case SNDP_VOLUME: volume_.store(value, kRelaxed); SetGains(); break;
    case SNDP_PAN: pan_.store(value, kRelaxed); SetGains(); break;
    case SNDP_BIASDIST: biasdist_.store(value, kRelaxed); break;
    // A second fade-out while one runs is ignored, so the level is not reset to 1. A paused voice
    // is set to stopped rather than faded.
    case SNDP_FADEOUT:
        if (fadeStep_.load(kRelaxed) > 0.0f)
            break;
        fade_.store(1.0f, kRelaxed);
        fadeStep_.store(1.0f / FadeFrames(value, rate_.load(kRelaxed)), kRelaxed);
        if (state_.load(kRelaxed) == -1)
            state_.store(0, kRelaxed);
        break;
    // A fade-in already running is kept. The level starts just above 0 because the streamed decode
    // loop neither mixes nor fades samples whose fade is at or below 0, so a level of exactly 0
    // would never rise. The negative step makes Mix's subtraction raise the level.
    case SNDP_FADEIN:
        if (fadeStep_.load(kRelaxed) < 0.0f)
            break;
        fade_.store(0.00001f, kRelaxed);
        fadeStep_.store(-1.0f / FadeFrames(value, rate_.load(kRelaxed)), kRelaxed);
        break;
    default: break;
    }
}

float NQVoiceControls::GetControl(int id, int flags) const
{
    switch (id) {
    case SNDP_VOLUME: return volume_.load(kRelaxed);
    case SNDP_PAN: return pan_.load(kRelaxed);
    case SNDP_RATE: return rate_.load(kRelaxed);
    case SNDP_STATE: return float(state_.load(kRelaxed));
    case SNDP_BIASDIST: return biasdist_.load(kRelaxed);
    // Fade-out reads back 1 whenever the voice is stopped, whatever the fade level. Fade-in reads
    // back the current level.
    case SNDP_FADEOUT: return state_.load(kRelaxed) == 0 ? 1.0f : 0.0f;
    case SNDP_FADEIN: return fade_.load(kRelaxed);
    case SNDP_LOOPING: return flags & SNDF_LOOP ? 1.0f : 0.0f;
    case SNDP_VOCAL: return flags & SNDF_VOCAL ? 1.0f : 0.0f;
    case SNDP_MUTEINSTATION: return flags & SNDF_MUTEINSTATION ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

int OpenArchiveOgg(RaylibFile* f, OggVorbis_File* vf)
{
    int result = ov_open_callbacks(f, vf, nullptr, 0, kArchiveCallbacks);
    if (result != 0)
        rlfclose(f);  // the library leaves a refused source open
    return result;
}

// ---- in-memory voice

NQStaticSoundSource::NQStaticSoundSource(NQSoundDef* def) : def_(def)
{
    // The prototype loads the samples and clones share the pointer. A failed load sets the frame
    // count to 0, so EndFrame and the length queries report an empty sound.
    data_ = load_sample(def);
    format_ = def->flags & SNDF_STEREO ? NQ_SND_FMT_F32_STEREO : NQ_SND_FMT_F32_MONO;
    if (!data_)
        def->frames = 0;
    SetRate(def->rate);
    biasdist_.store(def->biasdist, kRelaxed);
}

// A clone gets fresh controls (stopped, position 0, default volume and pan) but shares the
// definition and samples and keeps the prototype's play length.
NQStaticSoundSource::NQStaticSoundSource(const NQStaticSoundSource& source)
    : NQBaseSoundSource(), NQVoiceControls(), def_(source.def_), data_(source.data_), format_(source.format_)
{
    SetRate(def_->rate);
    biasdist_.store(def_->biasdist, kRelaxed);
    endFrame_.store(source.endFrame_.load(kRelaxed), kRelaxed);
}

NQSoundSource* NQStaticSoundSource::Clone()
{
    return new NQStaticSoundSource(*this);
}

void NQStaticSoundSource::SetRate(float rate)
{
    rate_.store(rate, kRelaxed);
    // The rate and the step are kept together; Mix only uses the step.
    step_.store(StepForRate(rate), kRelaxed);
}

void NQStaticSoundSource::Stop()
{
    state_.store(0, kRelaxed);
    position_.store(0, kRelaxed);
    fade_.store(0.0f, kRelaxed);
}

// An end frame of 0, or one past the frame count, means the whole sound. With 1000 frames, an end
// of 600 gives 600, while 0 or 2000 gives 1000. No data gives 0, and Mix then stops the voice at
// once.
uint64_t NQStaticSoundSource::EndFrame() const
{
    if (!data_)
        return 0;
    uint64_t end = endFrame_.load(kRelaxed);
    uint64_t frames = def_->frames;
    if (frames > 0xffffffffu)
        frames = 0xffffffffu;  // the 32.32 position holds no more
    return end && end <= frames ? end : frames;
}

void NQStaticSoundSource::SetParam(int id, float value)
{
    const uint64_t frames = def_->frames;
    switch (id) {
    case SNDP_RATE: SetRate(value); break;
    // Pitch is a factor of the definition's rate: 2.0 on a 22050 Hz sound sets 44100.
    case SNDP_PITCH: SetRate(value * def_->rate); break;
    // Only exactly 1, 0 and -1 act; any other value is ignored.
    case SNDP_STATE:
        if (value == 1.0f)
            Start();
        else if (value == 0.0f)
            Stop();
        else if (value == -1.0f)
            Pause();
        break;
    // Seconds are converted at the definition's rate. At 22050 Hz, 0.5 becomes frame 11025 if the
    // sound has that many frames; a non-positive or too-long value stores 0, which means the whole
    // sound.
    case SNDP_LENGTH: {
        uint64_t end = 0;
        if (value > 0.0f && FitsFrames(value, frames)) {
            double e = std::floor(double(value) * double(def_->rate));
            if (e >= 0.0 && e <= double(frames))
                end = uint64_t(e);
        }
        endFrame_.store(end, kRelaxed);
        break;
    }
    case SNDP_LENGTHFRAMES:
        // A negative count or one past the frame count stores 0, meaning the whole sound.
        endFrame_.store(FitsFrames(std::floor(value), frames) ? uint64_t(std::floor(value)) : 0, kRelaxed);
        break;
    default: SetControl(id, value); break;
    }
}

float NQStaticSoundSource::GetParam(int id)
{
    const uint64_t frames = def_->frames;
    switch (id) {
    case SNDP_PROGRESS:
        // Progress is the whole frame of the position over the full frame count, not the play
        // length. Frame 250 of 1000 gives 0.25.
        return frames ? float(double(position_.load(kRelaxed) >> 32) / double(frames)) : 0.0f;
    case SNDP_LENGTH: {
        uint64_t end = endFrame_.load(kRelaxed);
        return float(double(end ? end : frames) / double(def_->rate));
    }
    case SNDP_LENGTHFRAMES: {
        uint64_t end = endFrame_.load(kRelaxed);
        return float(end ? end : frames);
    }
    default: return GetControl(id, def_->flags);
    }
}

const char* NQStaticSoundSource::GetData(int id)
{
    return DefinitionText(def_, id);
}

namespace {

// The looping wrap of a 32.32 position past end (both in frames).
uint64_t WrapPosition(u128 position, uint64_t end, uint64_t loopStart)
{
    if (loopStart >= end)
        loopStart = end - 1;
    const u128 start = u128(loopStart) << 32;
    const u128 span = u128(end - loopStart) << 32;
    return uint64_t(start + (position - start) % span);
}

}  // namespace

int NQStaticSoundSource::Mix(int, float* out, int channels, nq_snd_fmt, int, float gain, int offset, int frames)
{
    // The end is read once per call. A position already at or past it (always so with no data)
    // stops the voice, even a paused one, since this test comes before the state test.
    const uint64_t end = EndFrame();
    uint64_t startPosition = position_.load(kRelaxed);
    uint64_t position = startPosition;
    if ((position >> 32) >= end) {
        Stop();
        return -1;
    }
    if (state_.load(kRelaxed) != 1)
        return 0;
    // Mix's gain is applied on top of the voice's own left and right gains.
    const float left = leftGain_.load(kRelaxed) * gain;
    const float right = gain * rightGain_.load(kRelaxed);
    const uint64_t step = step_.load(kRelaxed);
    const bool loops = def_->flags & SNDF_LOOP;
    const uint64_t loopStart = uint64_t(def_->loopstart);
    float fadeStep = fadeStep_.load(kRelaxed);

    // A silent voice is not mixed at all. A fade-out stops it at once; otherwise it only advances.
    // For example, a step of 0x80000000 over 512 frames moves it 256 source frames.
    if (left == 0.0f && right == 0.0f) {
        if (fadeStep > 0.0f) {
            Stop();
            return -1;
        }
        // A negative frame count advances nothing.
        u128 next = u128(position) + u128(step) * u128(frames > 0 ? frames : 0);
        if ((next >> 32) >= end)
            next = loops ? WrapPosition(next, end, loopStart) : u128(end) << 32;
        // The position is written back only if the game thread did not change it during the call.
        // The fade is not touched on this path.
        position_.compare_exchange_strong(startPosition, uint64_t(next), kRelaxed);
        return frames;
    }

    const float startFade = fade_.load(kRelaxed);
    float fade = startFade;
    const bool stereo = format_ == NQ_SND_FMT_F32_STEREO;
    int consumed = 0;
    // i walks the interleaved output channels apart, starting at offset; stereo samples sit at 2n
    // and 2n + 1.
    for (int i = offset; consumed < frames; i += channels) {
        const uint64_t n = position >> 32;
        if (stereo) {
            out[i] += data_[2 * n] * left * fade;
            out[i + 1] += data_[2 * n + 1] * right * fade;
        } else {
            const float s = data_[n] * fade;
            out[i] += s * left;
            out[i + 1] += s * right;
        }
        ++consumed;
        u128 next = u128(position) + step;
        bool ended = false;
        if ((next >> 32) >= end) {
            if (loops)
                next = WrapPosition(next, end, loopStart);
            else
                ended = true;
        }
        // A sound that does not loop parks its position exactly at the end, so the next Mix finds
        // it there, stops it and returns -1.
        position = uint64_t(ended ? u128(end) << 32 : next);
        fade -= fadeStep;
        // When a fade-out reaches 0, the voice stops and the frames mixed so far are reported.
        if (fadeStep >= 0.0f && fade <= 0.0f) {
            Stop();
            return consumed;
        }
        // When a fade-in reaches full level, the step is cleared here and in the shared field,
        // which also lets SetControl accept a later fade-in or fade-out.
        if (fadeStep < 0.0f && fade >= 1.0f) {
            fade = 1.0f;
            fadeStep = 0.0f;
            fadeStep_.store(0.0f, kRelaxed);
        }
        if (ended)
            break;
    }
    // A stop, rewind or fade set by the game thread during the call wins.
    position_.compare_exchange_strong(startPosition, position, kRelaxed);
    // A fade level that the game thread set during the call is kept in place of the mixed one.
    float expectedFade = startFade;
    fade_.compare_exchange_strong(expectedFade, fade, kRelaxed);
    return consumed;
}

// ---- streamed voice

NQOggVorbisSoundSource::NQOggVorbisSoundSource(NQSoundDef* def) : def_(def)
{
    // The decoder state is zeroed so it is defined before Open; a prototype never opens it. A null
    // definition is accepted.
    std::memset(&vf_, 0, sizeof vf_);
    if (def) {
        rate_.store(def->rate, kRelaxed);
        biasdist_.store(def->biasdist, kRelaxed);
    }
}

NQOggVorbisSoundSource::~NQOggVorbisSoundSource()
{
    state_.store(0, kRelaxed);
    position_.store(0, kRelaxed);
    fade_.store(0.0f, kRelaxed);
    // ov_clear closes the file through ArchiveClose.
    if (open_)
        ov_clear(&vf_);  // closes the file
}

NQSoundSource* NQOggVorbisSoundSource::Clone()
{
    // Each clone opens its own file and decoder, so voices of one sound never share a read
    // position. A null definition keeps the default bias distance, and Open leaves that clone
    // closed.
    NQOggVorbisSoundSource* voice = new NQOggVorbisSoundSource(def_);
    if (!def_)
        voice->biasdist_.store(3000.0f, kRelaxed);
    voice->Open();
    return voice;
}

void NQOggVorbisSoundSource::Open()
{
    open_ = false;
    // A refused, missing or unreadable file leaves open_ false; Mix then stops the voice and
    // returns -1.
    if (!def_ || !def_->filename || !SoundFileNameAllowed("NQOggVorbisSoundSource", def_->filename))
        return;
    RaylibFile* f = rlfopen(def_->filename, "rb", nullptr);
    if (!f || OpenArchiveOgg(f, &vf_) != 0)
        return;
    vorbis_info* vi = ov_info(&vf_, -1);
    // The stream is cleared here because clearing it also closes the file.
    if (!vi || vi->channels < 1) {
        ov_clear(&vf_);
        return;
    }
    open_ = true;
    channels_ = vi->channels;
    // The stream header overwrites the shared definition's channel flags, rate and frame count, so
    // the prototype and every clone see these values.
    if (vi->channels == 2)
        def_->flags |= SNDF_STEREO;
    else
        def_->flags &= ~SNDF_STEREO;
    def_->flags |= SNDF_16BIT;
    def_->rate = float(vi->rate);
    rate_.store(float(vi->rate), kRelaxed);
    position_.store(0, kRelaxed);
    const ogg_int64_t total = ov_pcm_total(&vf_, -1);
    // A negative total (the library's error value) is stored as is, and the definition gets 0
    // frames; Decode applies no end limit while the end is negative.
    endFrame_.store(total, kRelaxed);
    def_->frames = total > 0 ? uint64_t(total) : 0;
}

// The decoder is not touched here, so a stop from SetParam also sets rewind_ and the audio thread
// does the seek.
void NQOggVorbisSoundSource::Stop()
{
    state_.store(0, kRelaxed);
    position_.store(0, kRelaxed);
    fade_.store(0.0f, kRelaxed);
}

void NQOggVorbisSoundSource::ApplyRewind()
{
    // The exchange clears the request before the seek, so one request seeks once.
    if (rewind_.exchange(0, kRelaxed) && open_)
        ov_pcm_seek(&vf_, 0);
}

void NQOggVorbisSoundSource::SetParam(int id, float value)
{
    const uint64_t frames = def_ ? def_->frames : 0;
    const float defRate = def_ ? def_->rate : 0.0f;
    switch (id) {
    // The rate is only stored and read back; Decode plays the stream one for one.
    case SNDP_RATE: rate_.store(value, kRelaxed); break;
    case SNDP_PITCH: rate_.store(value * defRate, kRelaxed); break;
    case SNDP_STATE:
        if (value == 1.0f) {
            // An unopened voice never enters the playing state.
            if (open_)
                Start();
        } else if (value == 0.0f) {
            Stop();
            rewind_.store(1, kRelaxed);
        } else if (value == -1.0f) {
            Pause();
        }
        break;
    case SNDP_LENGTH: {
        // The default here is the full frame count, not 0. At 44100 Hz, 1.5 seconds becomes 66150
        // frames if the stream has them; a length under one frame keeps the full count.
        int64_t end = int64_t(frames);
        if (value > 0.0f && FitsFrames(value, frames)) {
            double e = std::floor(double(value) * double(defRate));
            if (e >= 1.0 && e <= double(frames))
                end = int64_t(e);
        }
        endFrame_.store(end, kRelaxed);
        break;
    }
    case SNDP_LENGTHFRAMES: {
        // A negative count, NaN, or a count at or past the frame count keeps the full count.
        double v = std::floor(double(value));
        endFrame_.store(v >= 0.0 && v < double(frames) ? int64_t(v) : int64_t(frames), kRelaxed);
        break;
    }
    default: SetControl(id, value); break;
    }
}

float NQOggVorbisSoundSource::GetParam(int id)
{
    switch (id) {
    case SNDP_PROGRESS: {
        int64_t end = endFrame_.load(kRelaxed);
        // Unlike the in-memory voice, progress is measured against the play length.
        return end > 0 ? float(double(position_.load(kRelaxed)) / double(end)) : 0.0f;
    }
    case SNDP_LENGTH: {
        float rate = def_ ? def_->rate : 0.0f;
        return float(double(endFrame_.load(kRelaxed)) / double(rate));
    }
    case SNDP_LENGTHFRAMES: return float(endFrame_.load(kRelaxed));
    default: return GetControl(id, def_ ? def_->flags : 0);
    }
}

const char* NQOggVorbisSoundSource::GetData(int id)
{
    return DefinitionText(def_, id);
}

int NQOggVorbisSoundSource::Mix(int, float* out, int channels, nq_snd_fmt, int overwrite, float gain, int offset,
                                int frames)
{
    if (!open_) {
        Stop();
        return -1;
    }
    // The rewind happens before the state is read, so a stop and rewind from the game thread seeks
    // the decoder before any further decoding.
    ApplyRewind();
    const int state = state_.load(kRelaxed);
    if (state == 0)
        return 0;
    // A paused voice reports all frames as consumed; with overwrite, it also silences the span.
    if (state == -1) {
        if (overwrite && frames > 0)
            std::memset(out + offset, 0, sizeof(float) * size_t(channels) * size_t(frames));
        return frames;
    }
    if (frames <= 0)
        return 0;
    const float left = leftGain_.load(kRelaxed) * gain;
    const float right = rightGain_.load(kRelaxed) * gain;
    return Decode(out, channels, overwrite, left, right, offset, frames);
}

// The decoding loop of Mix; see the state drawing at the top of the file.
// A looping stream whose loop yields no frame ends instead of spinning.
int NQOggVorbisSoundSource::Decode(float* out, int channels, int overwrite, float left, float right, int offset,
                                   int frames)
{
    // Silent voices still decode, which keeps the stream position moving.
    const bool audible = left > 0.0f || right > 0.0f;
    const int64_t startPosition = position_.load(kRelaxed);
    int64_t position = startPosition;
    float fade = fade_.load(kRelaxed);
    float fadeStep = fadeStep_.load(kRelaxed);
    int total = 0;
    int remaining = frames;
    int i = offset;
    bool decodedSinceLoop = true;
    while (remaining > 0) {
        // The end is reread on every pass, so a length change made during the call takes effect.
        // With position 900, 256 frames left and end 1000, only 100 frames are asked for.
        const int64_t end = endFrame_.load(kRelaxed);
        int64_t want = remaining;
        if (end >= 0 && position + remaining > end)
            want = end > position ? end - position : 0;
        long got = 0;
        float** pcm = nullptr;
        int section = 0;
        if (want > 0)
            got = ov_read_float(&vf_, &pcm, int(want), &section);
        if (got > 0) {
            decodedSinceLoop = true;
            vorbis_info* vi = ov_info(&vf_, section);
            // A mono stream feeds channel 0 to both sides.
            const int second = vi && vi->channels >= 2 ? 1 : 0;
            for (long k = 0; k < got; ++k, i += channels) {
                // Silent or fully faded frames are neither mixed nor faded; with overwrite, their
                // two slots are zeroed.
                if (!audible || fade <= 0.0f) {
                    if (overwrite)
                        out[i] = out[i + 1] = 0.0f;
                    continue;
                }
                const float l = pcm[0][k] * left * fade;
                const float r = pcm[second][k] * right * fade;
                out[i] = overwrite ? l : out[i] + l;
                out[i + 1] = overwrite ? r : out[i + 1] + r;
                fade -= fadeStep;
                if (fadeStep >= 0.0f && fade <= 0.0f) {
                    // The fade-out ended inside the packet.
                    Stop();
                    ov_pcm_seek(&vf_, 0);
                    if (overwrite) {
                        // done counts the frames written, including this one. With 512 frames,
                        // total 256 and k 99, done is 356, so the following 156 frames are zeroed
                        // before all 512 are reported.
                        int done = total + int(k) + 1;
                        std::memset(out + i + channels, 0, sizeof(float) * size_t(channels) * size_t(frames - done));
                    }
                    return frames;
                }
                if (fadeStep < 0.0f && fade >= 1.0f) {
                    fade = 1.0f;
                    fadeStep = 0.0f;
                    fadeStep_.store(0.0f, kRelaxed);
                }
            }
            total += int(got);
            remaining -= int(got);
            position += got;
            continue;
        }
        // A decode error returns -1, and the frames already mixed in this call stay mixed.
        if (got < 0 && want > 0)
            return -1;
        // End of the stream or of the play length.
        const bool loops = def_ && (def_->flags & SNDF_LOOP);
        // The loop start is sought only if a frame was decoded since the last loop seek, so a loop
        // that yields nothing ends instead of seeking forever. A loop start at or past the end
        // becomes end - 1.
        if (loops && decodedSinceLoop) {
            int64_t loopStart = def_->loopstart;
            if (end > 0 && loopStart >= end)
                loopStart = end - 1;
            if (ov_pcm_seek(&vf_, loopStart) == 0) {
                position = loopStart;
                decodedSinceLoop = false;
                continue;
            }
        }
        // A stream that does not loop, or a seek that fails, stops the voice, rewinds the decoder
        // and reports the frames mixed so far.
        Stop();
        ov_pcm_seek(&vf_, 0);
        return total;
    }
    // If a rewind was asked for during the call, the stop's position 0 stands.
    if (!rewind_.load(kRelaxed)) {
        int64_t expected = startPosition;
        position_.compare_exchange_strong(expected, position, kRelaxed);
    }
    // The fade is stored even when the game thread changed it during the call.
    fade_.store(fade, kRelaxed);
    return total;
}
