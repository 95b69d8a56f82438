// The voice interface the mixer plays through, and the reference-counted
// handle its playing lists hold. Only the interface lives here; the voice
// kinds (in-memory and streamed) are built on it elsewhere.
#pragma once

#include <cstdint>

#include "nq/kernel/fsa.h"
#include "nq/supervisor/nqsounddriver.h"

// Parameter ids of SetParam, GetParam and GetData.
enum NQSoundParam {
    SNDP_VOLUME = 0,
    SNDP_PAN = 1,
    SNDP_RATE = 2,
    SNDP_PITCH = 3,
    SNDP_STATE = 4,     // 1 play, 0 stop and rewind, -1 pause
    SNDP_BIASDIST = 5,
    SNDP_FADEOUT = 6,   // fade out over value seconds
    SNDP_FADEIN = 7,    // fade in over value seconds
    SNDP_PROGRESS = 8,
    SNDP_NAME = 9,
    SNDP_FILENAME = 10,
    SNDP_LOOPING = 11,
    SNDP_VOCAL = 12,
    SNDP_LENGTH = 13,
    SNDP_LENGTHFRAMES = 14,
    SNDP_MUTEINSTATION = 15,
};

// One playing instance of a sound. Mix runs on the audio thread under the
// sound mutex; parameters are changed from the game thread without it.
class NQSoundSource {
public:
    virtual ~NQSoundSource() {}
    // A new stopped voice of the same kind and definition.
    virtual NQSoundSource* Clone() = 0;
    virtual void SetParam(int id, float value) = 0;
    virtual float GetParam(int id) = 0;
    virtual const char* GetData(int id) = 0;
    // Mixes frames frames into out starting at sample offset, frame after
    // frame channels samples apart, scaled by gain; overwrite replaces the
    // samples instead of adding. reserved is 0 and fmt is 6 in every call.
    // Result: -1 when the voice was at its end or cannot play (it is stopped
    // by the call), 0 when it is not playing, else the frames consumed.
    virtual int Mix(int reserved, float* out, int channels, nq_snd_fmt fmt, int overwrite, float gain,
                    int offset, int frames) = 0;
};

// A reference to one voice; every holder owns one count. Touched only on the
// game thread. The last release deletes the voice. Handles are 16-byte
// blocks of the fixed-size allocator.
struct NQSoundHandle {
    NQSoundSource* voice;
    int32_t refs;
};
typedef FSA_Alloc<16, 256> NQSoundHandleAlloc;

// A handle with count 1 for voice (which may be null).
inline NQSoundHandle* NewSoundHandle(NQSoundSource* voice)
{
    return NQSoundHandleAlloc::New<NQSoundHandle>(NQSoundHandle{voice, 1});
}

inline NQSoundHandle* AddSoundHandleRef(NQSoundHandle* handle)
{
    ++handle->refs;
    return handle;
}

inline void ReleaseSoundHandle(NQSoundHandle* handle)
{
    if (--handle->refs > 0)
        return;
    delete handle->voice;
    NQSoundHandleAlloc::Delete(handle);
}
