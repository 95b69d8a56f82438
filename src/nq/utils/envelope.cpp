// Keyframe envelopes: reading and evaluation.
//
// Envelope files are text, one item per line (lines of at most 1023
// characters; '\r' ignored). The first word of the first line names the format.
//
//   DREN                              LWEN / LWMO
//   ----                              -----------
//   DREN                              LWEN            (or LWMO)
//   <channels>                        <version>       (1 or 2; others: no keys)
//   <keys>                            <channels>
//   <minimum>                         <keys>
//   <maximum>                         then per key, version 1:
//   <time offset>                       <values separated by ' '>
//   then per key:                       <time> <linear> <tension> <continuity> <bias>
//     <values separated by ' '>         (a value line without values skips the key)
//     <time> <linear> <tension> <continuity> <bias>
//   <any word> <end behaviour>        or per key, version 2:
//                                       <value> <time> <linear> <tension> <continuity> <bias>
//
// A linear flag of 1 makes the span ending at the key a straight line (any
// other value leaves it a spline). The reader takes what the file holds: a
// header line or key line that is missing or supplies fewer fields leaves the
// earlier values (the envelope's own header values, the previous key's
// fields); the keys end with the claimed count or with the file, whichever
// comes first, and a key whose values are present but whose key line is not
// takes the previous key's fields. A longer line continues as the next one.
// Storage grows with the keys actually read, never with a claimed count.
// Besides an unknown first word, the one refusal is a channel count outside
// 1..kMaxChannels, since every row of the value array is that wide.
//
// Value array: (keys + 1) rows of `channels` floats; row k is key k, the last
// row is the output row that Evaluate fills.
#include "nq/utils/envelope.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineLimit = 1023;
// A line of kLineLimit characters holds at most this many values, so no file
// can give a value to a channel beyond it.
constexpr int kMaxChannels = (kLineLimit + 1) / 2;

// Reads one line into buf (kLineLimit + 1 bytes); false at the end of the
// data. A longer line continues as the next; one of exactly kLineLimit
// characters takes its line feed with it, so it is not followed by an empty
// line.
bool ReadLine(RaylibFile* f, char* buf)
{
    if (!rlfgets(buf, kLineLimit, f))
        return false;
    if (strlen(buf) == static_cast<size_t>(kLineLimit)) {
        int c;
        do
            c = rlfgetc(f);
        while (c == '\r');
        if (c != '\n' && c != -1)
            rlfungetc(c, f);
    }
    return true;
}

// One header number; a missing line or one without a number keeps out.
void ReadInt(RaylibFile* f, char* buf, int& out)
{
    if (ReadLine(f, buf))
        sscanf(buf, "%d", &out);
}

void ReadFloat(RaylibFile* f, char* buf, float& out)
{
    if (ReadLine(f, buf))
        sscanf(buf, "%f", &out);
}

bool ChannelCountUsable(int count)
{
    if (count >= 1 && count <= kMaxChannels)
        return true;
    LogOrPrintf("envelope: channel count %d is outside 1 to %d\n", count, kMaxChannels);
    return false;
}

// Parses up to `channels` values separated by any of `separators` into row;
// returns how many tokens the line held.
int ParseValues(char* line, const char* separators, float* row, int channels)
{
    int count = 0;
    char* save = nullptr;
    for (char* tok = strtok_r(line, separators, &save); tok; tok = strtok_r(nullptr, separators, &save)) {
        if (count < channels)
            row[count] = static_cast<float>(atof(tok));
        ++count;
    }
    return count;
}

// The fields of a key line, kept from one key to the next.
struct KeyFields {
    float value = 0.0f; // first channel, from LightWave version-2 key lines only
    float time = 0.0f;
    int linear = 0;
    float tension = 0.0f, continuity = 0.0f, bias = 0.0f;

    EnvelopeKey ToKey() const
    {
        EnvelopeKey k;
        k.time = time;
        k.tension = tension;
        k.continuity = continuity;
        k.bias = bias;
        k.spline = linear == 1 ? 0 : 1;
        return k;
    }
};

// Keys and their values while a file is read.
struct ReadKeys {
    std::vector<EnvelopeKey> keys;
    std::vector<float> values;

    float* AddRow(int channels)
    {
        values.resize(values.size() + channels, 0.0f);
        return values.data() + values.size() - channels;
    }
};

} // namespace

NQEnvelope::NQEnvelope(int channelCount, float minimumValue, float maximumValue, float thirdValue)
    : channels(channelCount > 0 ? channelCount : 0), minimum(minimumValue), maximum(maximumValue), third(thirdValue)
{
    AllocateValues(0);
}

NQEnvelope::NQEnvelope(const NQEnvelope& other)
    : channels(other.channels), lastTime(other.lastTime), spareFlag(other.spareFlag),
      endBehaviour(other.endBehaviour), minimum(other.minimum), maximum(other.maximum), third(other.third),
      timeOffset(other.timeOffset)
{
    memcpy(spare, other.spare, sizeof spare);
    CopyBody(other);
}

NQEnvelope::~NQEnvelope() { NQFree(values); }

void NQEnvelope::Assign(const NQEnvelope& other)
{
    if (&other == this)
        return;
    channels = other.channels;
    endBehaviour = other.endBehaviour;
    minimum = other.minimum;
    maximum = other.maximum;
    third = other.third;
    timeOffset = other.timeOffset;
    lastTime = other.lastTime;
    memcpy(spare, other.spare, sizeof spare);
    spareFlag = other.spareFlag;
    Clear();
    CopyBody(other);
}

// Keys and the whole value array, output row included.
void NQEnvelope::CopyBody(const NQEnvelope& other)
{
    keys = other.keys;
    values = nullptr;
    output = nullptr;
    if (!other.values)
        return;
    size_t count = (keys.size() + 1) * static_cast<size_t>(channels);
    values = static_cast<float*>(NQMalloc(count * sizeof(float)));
    memcpy(values, other.values, count * sizeof(float));
    output = values + keys.size() * channels;
}

void NQEnvelope::AllocateValues(size_t keyCount)
{
    NQFree(values);
    values = nullptr;
    output = nullptr;
    if (channels <= 0)
        return;
    size_t count = (keyCount + 1) * static_cast<size_t>(channels);
    values = static_cast<float*>(NQMalloc(count * sizeof(float)));
    memset(values, 0, count * sizeof(float));
    output = values + keyCount * channels;
}

void NQEnvelope::Clear()
{
    keys.clear();
    NQFree(values);
    values = nullptr;
    output = nullptr;
}

void NQEnvelope::SetKeys(const std::vector<EnvelopeKey>& newKeys, const float* keyValues)
{
    keys = newKeys;
    AllocateValues(keys.size());
    if (values && keyValues && !keys.empty())
        memcpy(values, keyValues, keys.size() * channels * sizeof(float));
}

// ---- reading ----

int NQEnvelope::Read(RaylibFile* file)
{
    Clear();
    if (!file) {
        LogOrPrintf("envelope: no file\n");
        return 0;
    }
    char line[kLineLimit + 1];
    char word[8] = "";
    if (!ReadLine(file, line) || sscanf(line, "%7s", word) != 1) {
        LogOrPrintf("envelope: empty or unreadable file\n");
        return 0;
    }
    int ok = 0;
    if (strcmp(word, "DREN") == 0)
        ok = ReadDren(file);
    else if (strcmp(word, "LWEN") == 0 || strcmp(word, "LWMO") == 0)
        ok = ReadLightWave(file);
    else
        LogOrPrintf("envelope: unknown format '%s'\n", word);
    if (!ok)
        Clear();
    return ok;
}

int NQEnvelope::ReadDren(RaylibFile* file)
{
    char line[kLineLimit + 1];
    int channelCount = channels, keyCount = 0;
    float minValue = minimum, maxValue = maximum, offset = timeOffset;
    ReadInt(file, line, channelCount);
    ReadInt(file, line, keyCount);
    ReadFloat(file, line, minValue);
    ReadFloat(file, line, maxValue);
    ReadFloat(file, line, offset);
    if (!ChannelCountUsable(channelCount))
        return 0;

    ReadKeys read;
    KeyFields fields;
    for (int k = 0; k < keyCount && ReadLine(file, line); ++k) {
        ParseValues(line, " ", read.AddRow(channelCount), channelCount);
        if (ReadLine(file, line))
            sscanf(line, "%f %d %f %f %f", &fields.time, &fields.linear, &fields.tension, &fields.continuity,
                   &fields.bias);
        read.keys.push_back(fields.ToKey());
    }
    int end = 0;
    if (ReadLine(file, line) && sscanf(line, "%*s %d", &end) == 1 && (end < 1 || end > 3))
        end = 0;

    channels = channelCount;
    minimum = minValue;
    maximum = maxValue;
    timeOffset = offset;
    endBehaviour = end;
    SetKeys(read.keys, read.values.data());
    return 1;
}

int NQEnvelope::ReadLightWave(RaylibFile* file)
{
    char line[kLineLimit + 1];
    int version = 0, channelCount = channels, keyCount = 0;
    ReadInt(file, line, version);
    ReadInt(file, line, channelCount);
    ReadInt(file, line, keyCount);
    if (!ChannelCountUsable(channelCount))
        return 0;

    ReadKeys read;
    KeyFields fields;
    for (int k = 0; k < keyCount && (version == 1 || version == 2) && ReadLine(file, line); ++k) {
        if (version == 1) {
            float row[kMaxChannels] = {};
            if (ParseValues(line, " \n", row, channelCount) == 0)
                continue;
            if (ReadLine(file, line))
                sscanf(line, "%f %d %f %f %f", &fields.time, &fields.linear, &fields.tension, &fields.continuity,
                       &fields.bias);
            memcpy(read.AddRow(channelCount), row, channelCount * sizeof(float));
        } else {
            sscanf(line, "%f %f %d %f %f %f", &fields.value, &fields.time, &fields.linear, &fields.tension,
                   &fields.continuity, &fields.bias);
            read.AddRow(channelCount)[0] = fields.value;
        }
        read.keys.push_back(fields.ToKey());
    }
    channels = channelCount;
    minimum = 0.0f;
    maximum = 0.0f;
    timeOffset = 0.0f;
    endBehaviour = kEnvelopeHold;
    SetKeys(read.keys, read.values.data());
    return 1;
}

// ---- evaluation ----

float NQEnvelope::Evaluate(float t)
{
    if (!values || channels <= 0)
        return minimum;
    float time = t + timeOffset;
    if (!keys.empty() && time > keys.back().time) {
        float first = keys.front().time, last = keys.back().time, span = last - first;
        switch (endBehaviour) {
        case kEnvelopeHold:
            time = last;
            break;
        case kEnvelopeLoop:
            time = first + fmodf(time - first, span);
            break;
        case kEnvelopeReset: {
            float v = 0.0f;
            if (minimum > 0.0f)
                v = minimum;
            if (v > maximum)
                v = maximum;
            for (int c = 0; c < channels; ++c)
                output[c] = v;
            lastTime = t + timeOffset;
            return 0.0f;
        }
        case kEnvelopePingPong: {
            float b = fmodf(time - first, 2.0f * span);
            time = first + (b > span ? 2.0f * span - b : b);
            break;
        }
        default:
            break;
        }
    }
    if (keys.empty()) {
        for (int c = 0; c < channels; ++c)
            output[c] = minimum;
        return minimum;
    }
    if (keys.size() == 1)
        memcpy(output, values, channels * sizeof(float));
    else
        EvaluateSpan(FirstKeyNotBefore(time), time);
    lastTime = t;
    return output[0];
}

// The first key not earlier than time; the last key when none is (a time that
// is not a number, or keys out of order).
size_t NQEnvelope::FirstKeyNotBefore(float time) const
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].time >= time)
            return i;
    return keys.size() - 1;
}

namespace {

// A tangent's span over the neighbouring keys' time range. Keys that share a
// time make both 0 (0/0); their tangent is then 0, so the span still ends on
// its keys' values instead of becoming NaN.
float TangentScale(float dt, float range) { return range != 0.0f ? dt / range : 0.0f; }

} // namespace

void NQEnvelope::EvaluateSpan(size_t i, float time)
{
    size_t prev = i > 0 ? i - 1 : 0;
    size_t prevprev = prev > 0 ? prev - 1 : 0;
    bool hasNext = i + 1 < keys.size();
    const EnvelopeKey& k0 = keys[prev];
    const EnvelopeKey& k1 = keys[i];
    float dt = k1.time - k0.time;
    float u = dt != 0.0f ? (time - k0.time) / dt : 0.0f;
    const float* p0 = values + prev * channels;
    const float* p1 = values + i * channels;

    if (k1.spline == 0) {
        for (int c = 0; c < channels; ++c)
            output[c] = p0[c] + (p1[c] - p0[c]) * u;
        return;
    }
    float u2 = u * u, u3 = u2 * u;
    float h1 = 3.0f * u2 - 2.0f * u3;
    float h0 = 1.0f - h1;
    float h2 = u3 - 2.0f * u2 + u;
    float h3 = u3 - u2;
    float a = (1.0f + k0.bias) * (1.0f + k0.continuity) * (1.0f - k0.tension);
    float b = (1.0f - k0.bias) * (1.0f - k0.continuity) * (1.0f - k0.tension);
    float c = (1.0f + k1.bias) * (1.0f - k1.continuity) * (1.0f - k1.tension);
    float d = (1.0f - k1.bias) * (1.0f + k1.continuity) * (1.0f - k1.tension);
    const float* pp = values + prevprev * channels;
    const float* pn = hasNext ? values + (i + 1) * channels : nullptr;
    float inScale = prev > 0 ? TangentScale(dt, k1.time - keys[prevprev].time) : 0.0f;
    float outScale = hasNext ? TangentScale(dt, keys[i + 1].time - k0.time) : 0.0f;

    for (int ch = 0; ch < channels; ++ch) {
        float t0 = prev > 0 ? (a * (p0[ch] - pp[ch]) + b * (p1[ch] - p0[ch])) * inScale
                            : 0.5f * (a + b) * (p1[ch] - p0[ch]);
        float t1 = hasNext ? (c * (p1[ch] - p0[ch]) + d * (pn[ch] - p1[ch])) * outScale
                           : 0.5f * (c + d) * (p1[ch] - p0[ch]);
        output[ch] = h0 * p0[ch] + h1 * p1[ch] + h2 * t0 + h3 * t1;
    }
}

// ---- queries ----

float NQEnvelope::GetMinValue(int channel) const
{
    if (channel < 0 || channel >= channels || keys.empty() || !values)
        return minimum;
    float m = values[channel];
    for (size_t k = 1; k < keys.size(); ++k)
        if (values[k * channels + channel] < m)
            m = values[k * channels + channel];
    return m;
}

float NQEnvelope::GetMaxValue(int channel) const
{
    if (channel < 0 || channel >= channels || keys.empty() || !values)
        return maximum;
    float m = values[channel];
    for (size_t k = 1; k < keys.size(); ++k)
        if (values[k * channels + channel] > m)
            m = values[k * channels + channel];
    return m;
}

const EnvelopeKey* NQEnvelope::KeyAtOrAfter(float t) const
{
    for (const EnvelopeKey& k : keys)
        if (k.time >= t)
            return &k;
    return nullptr;
}

const EnvelopeKey* NQEnvelope::KeyAtOrBefore(float t) const
{
    for (const EnvelopeKey& k : keys)
        if (k.time <= t)
            return &k;
    return nullptr;
}

const EnvelopeKey* NQEnvelope::KeyInWindow(float t0, float t1) const
{
    const EnvelopeKey* a = KeyAtOrAfter(t0);
    const EnvelopeKey* b = KeyAtOrBefore(t1);
    if (!a || !b)
        return nullptr;
    if (a == b)
        return a;
    if (a->time > t1 || t0 > b->time)
        return nullptr;
    float m = (t1 - t0) * 0.5f + t0;
    const EnvelopeKey* c = KeyAtOrAfter(m);
    const EnvelopeKey* d = KeyAtOrBefore(m);
    if (!c || !d)
        return c ? c : d;
    if (c == d)
        return c;
    return (m - d->time <= c->time - m) ? d : c;
}
