// The sound-output plug-in's sample path: the stream description of a
// format, the fill loop that pulls float stereo from the engine's mixer, and
// the converter from the driver's source format (44100 Hz float stereo) to
// a device format of another rate or sample type.
//
//   mixer --GetSamples(fmt 6)--> fill loop --> [converter input buffer]
//         --linear interpolation, rate 44100 -> device rate--> float or
//         16-bit frames --> device
//
// The converter asks its input procedure for at most the frames its input
// buffer holds, however far the rates differ.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/supervisor/nqsounddriver.h"

// A stream description as the audio layer uses it.
struct HostStreamFormat {
    double sampleRate;
    uint32_t formatID;  // 'lpcm'
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
};

constexpr uint32_t kHostFormatLinearPCM = 0x6c70636d;  // 'lpcm'
constexpr uint32_t kHostFormatFlagFloat = 1;
constexpr uint32_t kHostFormatFlagSignedInteger = 4;
constexpr uint32_t kHostFormatFlagPacked = 8;

// 44100 Hz, float, packed, 8 bytes per frame, 2 channels of 32 bits.
HostStreamFormat HostSourceFormat();
// The device format for a rate and 32 (float) or 16 (signed) bits, stereo.
HostStreamFormat HostDeviceFormat(double rate, int bits);
// Same rate and format id, every source flag set on the device, same sizes,
// channels and bits.
bool HostFormatsMatch(const HostStreamFormat& source, const HostStreamFormat& device);

// Pulls n frames of float stereo into out, calling GetSamples until they
// are written; a call that gives no frame ends the loop and the rest is
// silence. Returns the frames the mixer delivered.
int HostFillLoop(SoundCallback* source, float* out, int n);

// Source-to-device conversion: rate by linear interpolation, then sample
// type. Not thread-safe; owned by the audio thread while output runs.
class HostConverter {
public:
    // Fills up to frames source frames into buffer (2 floats each); returns
    // the frames supplied.
    typedef int (*InputProc)(void* context, float* buffer, int frames);

    HostConverter(const HostStreamFormat& source, const HostStreamFormat& device, int inputFrames, InputProc input,
                  void* context);
    // Writes frames device frames to out in the device format.
    void Fill(void* out, int frames);
    // The largest request made of the input procedure so far.
    int LargestInputRequest() const { return largestRequest_; }
    int InputCapacity() const { return int(input_.size() / 2); }

private:
    bool Refill();

    HostStreamFormat device_;
    double step_;                 // source frames per device frame
    double position_ = 0.0;       // in the input buffer, from the previous frame
    std::vector<float> input_;    // the driver buffer: inputFrames stereo frames
    int available_ = 0;           // frames in input_
    float previous_[2] = {0, 0};  // the frame before input_[0]
    InputProc proc_;
    void* context_;
    int largestRequest_ = 0;
};
