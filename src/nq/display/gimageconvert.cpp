// Pixel and colour conversions: bilinear resampling, 32-bit to 16-bit
// pixels, sRGB and linear colours, HSL and RGB. See gimage.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

namespace {

// Read by ConvertColour, so while it is false LinearToSRGBColor and SRGBToLinearColor copy all
// four floats unchanged. Relaxed ordering is enough because no other data is handed over through
// this flag.
std::atomic<bool> g_linearColour{false};

// One neighbour column or row of a source position accumulated in floats:
// the floor, clamped into the image (float sums can creep past the last
// pixel), the next one (or the same at the edge), and the weight of the next.
struct Tap {
    int first;
    int next;
    float weight;
};

// int(position) truncates, and positions here are never negative. Example: 1.25 over 4 pixels
// gives first 1, next 2, weight 0.25. 3.7 over 4 gives first 3, next 3, weight 0.7, so the edge
// pixel is blended with itself.
Tap MakeTap(float position, int count)
{
    int first = std::min(int(position), count - 1);
    int next = std::min(first + 1, count - 1);
    return {first, next, std::clamp(position - float(first), 0.0f, 1.0f)};
}

// Bilinear resampling of `channels` bytes per pixel; each output byte is the
// truncated weighted sum of the four neighbours.
void ResamplePixels(const uint8_t* src, int width, int height, uint8_t* dst, int newWidth, int newHeight,
                    int channels)
{
    // Source pixels per output pixel; 4 to 2 wide gives 2, so the outputs sample columns 0 and 2.
    // Positions are summed step by step, and that float drift is what MakeTap clamps.
    const float stepX = float(width) / float(newWidth);
    const float stepY = float(height) / float(newHeight);
    const size_t rowBytes = size_t(width) * channels;
    float y = 0.0f;
    for (int row = 0; row < newHeight; ++row, y += stepY) {
        Tap ty = MakeTap(y, height);
        const uint8_t* top = src + size_t(ty.first) * rowBytes;
        const uint8_t* bottom = src + size_t(ty.next) * rowBytes;
        float x = 0.0f;
        for (int col = 0; col < newWidth; ++col, x += stepX) {
            Tap tx = MakeTap(x, width);
            // The four weights add up to 1, so each output stays within its neighbours' range; the
            // min below only absorbs rounding.
            const float w00 = (1 - tx.weight) * (1 - ty.weight), w10 = tx.weight * (1 - ty.weight);
            const float w01 = (1 - tx.weight) * ty.weight, w11 = tx.weight * ty.weight;
            for (int c = 0; c < channels; ++c) {
                // The byte cast truncates, so 127.9 becomes 127.
                float v = top[tx.first * channels + c] * w00 + top[tx.next * channels + c] * w10 +
                          bottom[tx.first * channels + c] * w01 + bottom[tx.next * channels + c] * w11;
                *dst++ = uint8_t(std::min(v, 255.0f));
            }
        }
    }
}

float ClampUnit(float x) { return x >= 1.0f ? 1.0f : (x <= 0.0f ? 0.0f : x); }

float LinearToSRGB(float x)
{
    x = ClampUnit(x);
    // 0.41666666 is 1/2.4, the exponent of the standard sRGB curve.
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

float SRGBToLinear(float x)
{
    x = ClampUnit(x);
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// Works on a local copy, so source and destination may be the same array. Index 3 (alpha) is never
// converted.
void ConvertColour(const float* source, float* destination, float (*convert)(float))
{
    float out[4];
    std::memcpy(out, source, sizeof out);
    if (g_linearColour.load(std::memory_order_relaxed))
        for (int i = 0; i < 3; ++i)
            out[i] = convert(out[i]);
    std::memcpy(destination, out, sizeof out);
}

// Wraps only once. Because HSLToRGB passes hue plus or minus 120, a hue within 0..360 lands within
// -120..480. Example: m1 0, m2 1, hue 30 gives 0.5.
float HueChannel(float m1, float m2, float hue)
{
    if (hue > 360.0f)
        hue -= 360.0f;
    else if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f)
        return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f)
        return m2;
    if (hue < 240.0f)
        return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

// 32-bit pixels to 16-bit words with the given bit positions and widths of
// red, green and blue; memcpy keeps an overlaid destination well defined.
void ConvertTo16(const uint32_t* source, uint16_t* destination, int count, int greenBits, int redShift)
{
    const auto* in = reinterpret_cast<const uint8_t*>(source);
    auto* out = reinterpret_cast<uint8_t*>(destination);
    for (int i = 0; i < count; ++i) {
        uint32_t p = LoadWord32(in + size_t(i) * 4);
        // Example with 565, p 0x00FF8040: red 255>>3 is 31, shifted to 0xF800; green 128>>2 is 32,
        // shifted to 0x400; blue 64>>3 is 8; the result is 0xFC08. With 555 the same pixel gives
        // 0x7E08, and the top bit stays clear.
        uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        StoreWord16(out + size_t(i) * 2, uint16_t((r >> 3) << redShift | (g >> (8 - greenBits)) << 5 | b >> 3));
    }
}

} // namespace

int GImage::Resample(int newWidth, int newHeight)
{
    // An unchanged size succeeds without touching the pixels or the flags, whatever the format.
    if (newWidth == width && newHeight == height)
        return 0;
    if (format != GIMAGE_888 && format != GIMAGE_8888 && format != GIMAGE_L8)
        return -1;
    if (!ptr || !GImageSizeAllowed(newWidth, newHeight) || !GImageSizeAllowed(width, height)) {
        LogOrPrintf("GImage::Resample: cannot resample %dx%d to %dx%d.\n", width, height, newWidth, newHeight);
        return -1;
    }
    // GIMAGE_888 pixels also take 4 bytes (a filler byte), so all four are resampled.
    const int channels = format == GIMAGE_L8 ? 1 : 4;
    auto* pixels = static_cast<uint8_t*>(NQMalloc(size_t(newWidth) * size_t(newHeight) * channels));
    ResamplePixels(static_cast<const uint8_t*>(ptr), width, height, pixels, newWidth, newHeight, channels);
    NQFree(ptr);
    ptr = pixels;
    // The bits in GIMAGE_LEVELS_MASK are cleared together with the replaced buffer.
    flags &= ~GIMAGE_LEVELS_MASK;
    width = newWidth;
    height = newHeight;
    return 0;
}

void ConvertTo555(const uint32_t* source, uint16_t* destination, int count)
{
    ConvertTo16(source, destination, count, 5, 10);
}

void ConvertTo565(const uint32_t* source, uint16_t* destination, int count)
{
    ConvertTo16(source, destination, count, 6, 11);
}

void SetLinearColourMode(bool linear) { g_linearColour.store(linear, std::memory_order_relaxed); }
bool GetLinearColourMode() { return g_linearColour.load(std::memory_order_relaxed); }

void LinearToSRGBColor(const float* source, float* destination) { ConvertColour(source, destination, LinearToSRGB); }
void SRGBToLinearColor(const float* source, float* destination) { ConvertColour(source, destination, SRGBToLinear); }

void HSLToRGB(float* red, float* green, float* blue, float hue, float lightness, float saturation)
{
    if (saturation == 0.0f) {
        *red = *green = *blue = lightness;
        return;
    }
    // Example: lightness 0.5, saturation 1 gives m2 1 and m1 0; red then reads hue 120 (1), green
    // hue 0 (0), blue hue 240 (0), which is pure red.
    float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    float m1 = 2.0f * lightness - m2;
    *red = HueChannel(m1, m2, hue + 120.0f);
    *green = HueChannel(m1, m2, hue);
    *blue = HueChannel(m1, m2, hue - 120.0f);
}

void RGBToHSL(float* hue, float* lightness, float* saturation, float red, float green, float blue)
{
    float max = std::max({red, green, blue});
    float min = std::min({red, green, blue});
    *lightness = (max + min) / 2.0f;
    float d = max - min;
    // A grey colour has no hue, so both saturation and hue are set to 0.
    if (std::fabs(d) < 1e-6f) {
        *saturation = 0.0f;
        *hue = 0.0f;
        return;
    }
    *saturation = *lightness <= 0.5f ? d / (max + min) : d / (2.0f - max - min);
    float rc = (max - red) / d, gc = (max - green) / d, bc = (max - blue) / d;
    // Example: 1, 0.5, 0 gives d 1, bc 1, gc 0.5, so h is 0.5, that is 30 degrees; saturation is 1
    // and lightness 0.5.
    float h = red == max ? bc - gc : (green == max ? 2.0f + rc - bc : 4.0f + gc - rc);
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    *hue = h;
}
