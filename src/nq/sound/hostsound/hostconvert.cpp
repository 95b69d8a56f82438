// Fill loop and converter of the sound-output plug-in.
#include "nq/sound/hostsound/hostconvert.h"

#include <cmath>
#include <cstring>

HostStreamFormat HostSourceFormat()
{
    // In field order: rate, format id, flags, bytes per packet, frames per packet, bytes per
    // frame, channels, bits per channel, reserved.
    return HostStreamFormat{44100.0, kHostFormatLinearPCM, kHostFormatFlagFloat | kHostFormatFlagPacked, 8, 1, 8, 2, 32,
                            0};
}

HostStreamFormat HostDeviceFormat(double rate, int bits)
{
    // 2 channels of 2 bytes give 4 bytes per frame. Any bits value other than 16 gives the float
    // format.
    if (bits == 16)
        return HostStreamFormat{rate, kHostFormatLinearPCM, kHostFormatFlagSignedInteger | kHostFormatFlagPacked, 4, 1,
                                4, 2, 16, 0};
    return HostStreamFormat{rate, kHostFormatLinearPCM, kHostFormatFlagFloat | kHostFormatFlagPacked, 8, 1, 8, 2, 32, 0};
}

bool HostFormatsMatch(const HostStreamFormat& s, const HostStreamFormat& d)
{
    // Flags are compared as a subset, so a device with extra flags still matches. The rates must
    // be exactly equal doubles.
    return s.sampleRate == d.sampleRate && s.formatID == d.formatID && (s.formatFlags & d.formatFlags) == s.formatFlags &&
           s.bytesPerPacket == d.bytesPerPacket && s.framesPerPacket == d.framesPerPacket &&
           s.bytesPerFrame == d.bytesPerFrame && s.channelsPerFrame == d.channelsPerFrame &&
           s.bitsPerChannel == d.bitsPerChannel;
}

int HostFillLoop(SoundCallback* source, float* out, int n)
{
    int written = 0;
    while (source && written < n) {
        // out is advanced 2 floats per frame already written.
        int got = source->GetSamples(out + 2 * written, NQ_SND_FMT_F32_STEREO, n - written, 2);
        if (got <= 0)
            break;  // a mixer that gives nothing would keep the loop for ever
        // The count is clamped so that a mixer giving more than it was asked for cannot push
        // written past n.
        written += got < n - written ? got : n - written;
    }
    if (written < n)
        std::memset(out + 2 * written, 0, sizeof(float) * 2 * size_t(n - written));
    return written;
}

HostConverter::HostConverter(const HostStreamFormat& source, const HostStreamFormat& device, int inputFrames,
                             InputProc input, void* context)
    : device_(device),
      step_(device.sampleRate > 0 ? source.sampleRate / device.sampleRate : 1.0),
      input_(size_t(inputFrames > 0 ? inputFrames : 1) * 2, 0.0f),
      proc_(input),
      context_(context)
{
}

// Keeps the last frame for interpolation across the boundary and asks for a
// whole buffer, never more.
bool HostConverter::Refill()
{
    if (available_ > 0) {
        // The last frame is saved before the buffer is overwritten, so that it can serve as frame
        // -1 of the next buffer.
        previous_[0] = input_[size_t(available_ - 1) * 2];
        previous_[1] = input_[size_t(available_ - 1) * 2 + 1];
    }
    // Rebases the position onto the new buffer. For example, with 512 frames available, 512.3
    // becomes 0.3, which lies between previous_ and the new frame 0.
    position_ -= available_;
    const int want = InputCapacity();
    if (want > largestRequest_)
        largestRequest_ = want;
    int got = proc_(context_, input_.data(), want);
    // got is clamped to the range 0 to want.
    available_ = got > 0 ? (got < want ? got : want) : 0;
    return available_ > 0;
}

void HostConverter::Fill(void* out, int frames)
{
    float* outF = static_cast<float*>(out);
    int16_t* outS = static_cast<int16_t*>(out);
    const bool asFloat = device_.formatFlags & kHostFormatFlagFloat;
    for (int k = 0; k < frames; ++k) {
        // Position p interpolates between frame floor(p) - 1 and floor(p)
        // of the buffer, frame -1 being the previous buffer's last.
        while (position_ >= available_) {
            if (!Refill()) {
                // When the input fails, available_ is 0. This frame stays silent, and the next
                // frame asks for input again.
                position_ = 0.0;
                previous_[0] = previous_[1] = 0.0f;
                break;
            }
        }
        float sample[2] = {0.0f, 0.0f};
        if (available_ > 0) {
            // For example, position 2.25 gives i = 2 and t = 0.25, a quarter of the way from frame
            // 1 to frame 2.
            const int i = int(position_);
            const float t = float(position_ - i);
            const float* a = i == 0 ? previous_ : &input_[size_t(i - 1) * 2];
            const float* b = &input_[size_t(i) * 2];
            sample[0] = a[0] + (b[0] - a[0]) * t;
            sample[1] = a[1] + (b[1] - a[1]) * t;
        }
        position_ += step_;
        for (int c = 0; c < 2; ++c) {
            if (asFloat) {
                outF[k * 2 + c] = sample[c];
            } else {
                float s = sample[c] * 32768.0f;
                // Values of 32767 or more give 32767, values of -32768 or less give -32768, and
                // values in between are truncated toward zero. A NaN fails every comparison and
                // gives 0. A sample of 1.0 gives 32768 and is stored as 32767.
                outS[k * 2 + c] = s >= 32767.0f ? 32767 : (s > -32768.0f ? int16_t(s) : (s <= -32768.0f ? -32768 : 0));
            }
        }
    }
}
