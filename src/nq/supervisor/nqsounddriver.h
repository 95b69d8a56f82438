// The boundary between the engine and a sound-output driver plug-in. Both
// sides compile against this header, so names, argument types and the order
// of the virtual operations are fixed; everything is inline so a plug-in
// links nothing of the engine.
//
// Pull model (the one the engine uses): the driver runs its own audio thread
// and asks the engine's mixer for samples through SoundCallback::GetSamples.
// Push model: the engine paints into the driver's ring buffer between
// BeginPainting and EndPainting; a pull driver answers those operations with
// the neutral values noted below.
//
// A frame is one sample per channel; n frames of interleaved stereo are 2n
// samples. The engine's output rate is 44100 frames per second.
#pragma once

#include <cstdint>

// Sample-format code passed between engine and driver as a 32-bit integer.
// The mixer writes floats for 6 and signed 16-bit samples for any other code.
enum nq_snd_fmt : int32_t {
    NQ_SND_FMT_S16_STEREO = 3, // signed 16-bit, host order, L/R interleaved
    NQ_SND_FMT_F32_MONO = 5,   // 32-bit IEEE float, one channel
    NQ_SND_FMT_F32_STEREO = 6, // 32-bit IEEE float, L/R interleaved
};

// The source of mixed samples a driver pulls from; the engine's mixer.
class SoundCallback {
public:
    // Writes up to frames frames into out in format fmt and returns the
    // number delivered. channels is the distance in samples between two
    // frames (always 2); only channels 0 and 1 of a frame are written.
    // A request of at least one frame gets at least one and at most 4096, so
    // a driver calls again with out advanced until its request is filled.
    // While the engine's sound system is off nothing is written and the
    // request is returned; a request of 0 frames returns 0.
    virtual int GetSamples(void* out, nq_snd_fmt fmt, int frames, int channels) = 0;
    virtual ~SoundCallback() {}
};

// A sound-output driver. Created and destroyed only through the instantiate
// and destroy functions of its plug-in record; the engine never deletes one.
class NQSoundDriver {
public:
    virtual ~NQSoundDriver() {}
    // Non-zero when the object is usable; the loader discards one that says 0.
    virtual operator int() const = 0;
    // Starts output pulling from source (the engine passes 3, 44100 and its
    // mixer). 0 or more is success, negative is failure. A running driver
    // returns 0 and changes nothing. Must not wait for a GetSamples call to
    // finish: the engine holds its sound mutex here, and the first call
    // blocks on it until set-up is done. source stays in use until CloseSound.
    virtual int InitSound(nq_snd_fmt fmt, int rate, SoundCallback* source) = 0;
    // Stops output. On return no GetSamples call of this driver runs and none
    // is made until the next InitSound. Nothing on a stopped driver.
    virtual void CloseSound() = 0;
    // Start of the engine's access to the ring buffer; nothing in a pull driver.
    virtual void BeginPainting() = 0;
    // The ring buffer; null in a pull driver.
    virtual void* GetBuffer() = 0;
    // Bytes per sample of the ring buffer (4 for float output).
    virtual int GetChannelSize() = 0;
    // Ring size in frames, a power of two; 0 in a pull driver.
    virtual int GetBufferSize() = 0;
    // Channels per frame of the ring buffer (2).
    virtual int GetNumChannels() = 0;
    // The frame the hardware plays next, 0 to GetBufferSize() - 1; 0 in a
    // pull driver.
    virtual int GetCurrentPosition() = 0;
    // End of the engine's access to the ring buffer; nothing in a pull driver.
    virtual void EndPainting() = 0;
};

// Base of a pull driver: the push operations with their neutral answers
// (no ring buffer; float samples, two channels).
class NQPullSoundDriver : public NQSoundDriver {
public:
    void BeginPainting() override {}
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 4; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}
};
