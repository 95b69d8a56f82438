#include "nq/fx/fxparams.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nq/fx/fxinfo.h"
#include "nq/kernel/clock.h"

int32_t rDoEffects = 3;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at s (sign, digits, fraction, exponent), 0
// when s does not start with one. Hexadecimal, "inf" and "nan" are not
// decimal numbers.
size_t DecimalLength(const char* s)
{
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    size_t digits = 0;
    while (IsDigit(s[i]))
        ++i, ++digits;
    if (s[i] == '.') {
        ++i;
        while (IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-')
            ++j;
        if (IsDigit(s[j])) {
            while (IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// The number's text without leading blanks, or empty.
std::string LeadingNumber(const char* text)
{
    if (!text)
        return std::string();
    while (*text && isspace(static_cast<unsigned char>(*text)))
        ++text;
    return std::string(text, DecimalLength(text));
}

} // namespace

float FXLeadingFloat(const char* text)
{
    std::string number = LeadingNumber(text);
    if (number.empty())
        return 0.0f;
    float value = strtof(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

int FXLeadingInt(const char* text)
{
    std::string number = LeadingNumber(text);
    if (number.empty())
        return 0;
    long value = strtol(number.c_str(), nullptr, 10);
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return int(value);
}

const char* FXParamText(const FXInfoObject* obj, const char* name)
{
    return obj ? obj->GetParam(name) : nullptr;
}

float FXParamFloat(const FXInfoObject* obj, const char* name, float fallback)
{
    const char* value = FXParamText(obj, name);
    return value ? FXLeadingFloat(value) : fallback;
}

int FXParamInt(const FXInfoObject* obj, const char* name, int fallback)
{
    const char* value = FXParamText(obj, name);
    return value ? FXLeadingInt(value) : fallback;
}

bool FXParamFlag(const FXInfoObject* obj, const char* name)
{
    const char* value = FXParamText(obj, name);
    return value && (strcmp(value, "true") == 0 || FXLeadingInt(value) > 0);
}

GVector FXParamVector(const FXInfoObject* obj, const char* name, const GVector& fallback)
{
    const char* value = FXParamText(obj, name);
    if (!value)
        return fallback;
    GVector v;
    ParseGVector(&v, value);
    return v;
}

const char* FXObjectLabel(const FXInfoObject* obj)
{
    return obj && obj->name ? obj->name : "(unnamed)";
}

int32_t FXFrameStamp()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->elapsed : 0;
}
