/*
 * Reads numbers from the values of the effects database and checks them. LeadingNumber finds the
 * span of the leading decimal number, and the typed readers convert only that span, so a value
 * with no number or one out of range reads 0. The remaining functions check float arrays for
 * finite values within kFXMaxFactor, and FXCheckBounded turns the first parameter that fails into
 * a message.
 */
#include "nq/fx/fxnumber.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* text)
{
    while (*text && isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// Length of the decimal number at s (sign, digits, fraction, exponent), 0
// when s does not start with one.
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
    text = SkipBlanks(text);
    return std::string(text, DecimalLength(text));
}

} // namespace

float FXLeadingFloat(const char* text)
{
    std::string number = LeadingNumber(text);
    if (number.empty())
        return 0.0f;
    // strtof sees only the span: "1e99" overflows to infinity and so reads 0.
    float value = strtof(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

int FXLeadingInt(const char* text)
{
    std::string number = LeadingNumber(text);
    if (number.empty())
        return 0;
    // strtol stops at the point, so "1.5" and "1e3" both read 1. A result outside the int32 range
    // reads 0.
    long value = strtol(number.c_str(), nullptr, 10);
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return int(value);
}

uint32_t FXLeadingUnsigned(const char* text)
{
    if (!text)
        return 0;
    uint64_t value = 0;
    // A sign is not a digit, so "-3" reads 0. The check runs after each digit, so "4294967296"
    // reads 0 and the 64-bit accumulator never overflows.
    for (const char* p = SkipBlanks(text); IsDigit(*p); ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return uint32_t(value);
}

bool FXFinite(const float* v, int count)
{
    return std::all_of(v, v + count, [](float x) { return std::isfinite(x); });
}

void FXFiniteOrZero(float* v, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i]))
            v[i] = 0.0f;
}

bool FXBounded(const float* v, int count)
{
    return std::all_of(v, v + count, [](float x) { return std::isfinite(x) && std::fabs(x) <= kFXMaxFactor; });
}

std::string FXCheckBounded(std::initializer_list<FXNamedNumbers> params)
{
    // Only the first failing parameter is reported. The message is truncated to the buffer when a
    // name is very long.
    for (const FXNamedNumbers& p : params) {
        if (FXBounded(p.v, p.count))
            continue;
        char why[160];
        snprintf(why, sizeof why, "%s must be %s of at most %.0f", p.name,
                 p.count == 1 ? "a finite number" : "finite numbers", double(kFXMaxFactor));
        return why;
    }
    return std::string();
}
