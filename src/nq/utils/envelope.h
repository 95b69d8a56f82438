// Keyframed curves of one or more channels over time (Kochanek-Bartels
// splines), read from "DREN", "LWEN" and "LWMO" envelope files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RaylibFile;

struct EnvelopeKey {
    float time = 0.0f;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    int32_t spline = 1; // 1: the span ending at this key is a spline; 0: linear
};

// What evaluation does after the last key.
enum EnvelopeEndBehaviour { kEnvelopeHold = 0, kEnvelopeLoop = 1, kEnvelopeReset = 2, kEnvelopePingPong = 3 };

class NQEnvelope {
public:
    NQEnvelope(int channels, float minimum, float maximum, float third);
    NQEnvelope(const NQEnvelope& other);
    virtual ~NQEnvelope();

    // Time -> first channel's value; all channels land in the output row.
    virtual float Evaluate(float t);
    // Drops the keys and the value array; header values stay.
    virtual void Clear();

    // Copies the header, then the keys and values (cached time included).
    void Assign(const NQEnvelope& other);
    NQEnvelope& operator=(const NQEnvelope& other)
    {
        Assign(other);
        return *this;
    }

    // Reads an envelope file from its start, taking the keys it holds. 1 read
    // (possibly without keys); 0 when the file is not an envelope or its
    // channel count is unusable (a line is logged and the envelope left empty).
    int Read(RaylibFile* file);

    float GetMinValue(int channel) const;
    float GetMaxValue(int channel) const;
    const EnvelopeKey* KeyAtOrAfter(float t) const;
    const EnvelopeKey* KeyAtOrBefore(float t) const;
    const EnvelopeKey* KeyInWindow(float t0, float t1) const;

    int ChannelCount() const { return channels; }
    const std::vector<EnvelopeKey>& Keys() const { return keys; }
    // Key k's channel values (k < key count).
    const float* KeyValues(size_t k) const { return values + k * channels; }
    // The row Evaluate fills; null when there is no value array.
    const float* Output() const { return output; }
    float LastTime() const { return lastTime; }
    int EndBehaviour() const { return endBehaviour; }
    float MinimumValue() const { return minimum; }
    float MaximumValue() const { return maximum; }
    float TimeOffset() const { return timeOffset; }

    void SetEndBehaviour(int behaviour) { endBehaviour = behaviour; }
    void SetTimeOffset(float offset) { timeOffset = offset; }
    // Replaces keys and values: `keyValues` holds keys.size() rows of
    // channel-count floats. The output row is zeroed.
    void SetKeys(const std::vector<EnvelopeKey>& newKeys, const float* keyValues);

private:
    void CopyBody(const NQEnvelope& other);
    void AllocateValues(size_t keyCount);
    size_t FirstKeyNotBefore(float time) const;
    void EvaluateSpan(size_t i, float time);
    int ReadDren(RaylibFile* file);
    int ReadLightWave(RaylibFile* file);

    int32_t channels;
    float* values = nullptr; // (keys + 1) rows; the last is the output row
    std::vector<EnvelopeKey> keys;
    float lastTime = 0.0f;
    float spare[3] = {0.0f, 0.0f, 0.0f};
    int32_t spareFlag = 1;
    float* output = nullptr;
    int32_t endBehaviour = kEnvelopeHold;
    float minimum;
    float maximum;
    float third;
    float timeOffset = 0.0f;
};
