// The parameter-reading rules of the object classes (paramread.h).
#include "quorvath2/oeobjects/paramread.h"

#include <cstdlib>
#include <cstring>

#include "quorvath2/oe/paramtable.h"

const char* ParamText(const ParameterTable& params, const char* key)
{
    return params.GetParameter(key);
}

long ParamInt(const ParameterTable& params, const char* key, long fallback)
{
    const char* text = params.GetParameter(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    // strtol skips leading spaces and stops at the first non-digit. For example, "12abc" gives 12,
    // "abc" gives the fallback, and an out-of-range value saturates to LONG_MAX or LONG_MIN.
    const long value = strtol(text, &end, 10);
    return end == text ? fallback : value;
}

unsigned long ParamUnsigned(const ParameterTable& params, const char* key, unsigned long fallback)
{
    const char* text = params.GetParameter(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    // strtoul accepts a leading minus and negates in unsigned arithmetic, so "-1" gives ULONG_MAX.
    const unsigned long value = strtoul(text, &end, 10);
    return end == text ? fallback : value;
}

float ParamFloat(const ParameterTable& params, const char* key, float fallback)
{
    const char* text = params.GetParameter(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    // Parsed as double and then narrowed. For example, "2.5m" gives 2.5.
    const double value = strtod(text, &end);
    return end == text ? fallback : static_cast<float>(value);
}

bool ParamNumberSwitch(const ParameterTable& params, const char* key, bool fallback)
{
    // The fallback is passed in as 1 or 0, so an absent or non-numeric key yields it unchanged.
    // "0" is off, while "-3" and "7" are on.
    return ParamInt(params, key, fallback ? 1 : 0) != 0;
}

bool ParamIsTrue(const ParameterTable& params, const char* key)
{
    const char* text = params.GetParameter(key);
    // Comparison is exact and case-sensitive, so "TRUE", "yes" and "1" are all off.
    return text && strcmp(text, "true") == 0;
}

bool ParamNotFalse(const ParameterTable& params, const char* key)
{
    const char* text = params.GetParameter(key);
    // An absent key is off, while "FALSE" and "0" are on.
    return text && strcmp(text, "false") != 0;
}

bool ParamPresent(const ParameterTable& params, const char* key)
{
    return params.GetParameter(key) != nullptr;
}

GVector ParamVector(const ParameterTable& params, const char* key, const GVector& fallback)
{
    const char* text = params.GetParameter(key);
    // When the key is present the fallback is ignored, and ParseGVector alone decides the result.
    if (!text)
        return fallback;
    GVector v;
    ParseGVector(&v, text);
    return v;
}

void ParamRGBA(const ParameterTable& params, const char* key, const float fallback[4], float rgba[4])
{
    const char* text = params.GetParameter(key);
    if (!text) {
        for (int i = 0; i < 4; ++i)
            rgba[i] = fallback[i];
        return;
    }
    // The fallback is only copied when the key is absent. A present key is parsed straight into
    // rgba.
    ParseRGBA(rgba, text);
}
