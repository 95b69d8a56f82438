// Numbers in the values of the effects database. A number is the leading
// decimal number of its value string (optional blanks, sign, digits,
// fraction, exponent); a value without one reads as 0, and so does a number
// too large for its type. Hexadecimal, "inf" and "nan" are not decimal
// numbers, so every number read here is finite.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The leading decimal number of text, 0 when there is none (or text is null).
float FXLeadingFloat(const char* text);
int FXLeadingInt(const char* text);
// The leading decimal digits of text as an unsigned 32-bit number (blanks
// first; no sign), 0 when there are none or when they exceed 32 bits.
uint32_t FXLeadingUnsigned(const char* text);
// Sets every element of v[0..count) that is not finite to 0, as a text
// that is not a number reads.
void FXFiniteOrZero(float* v, int count);
// True when every element of v[0..count) is finite. Vectors and colours are
// parsed with atof, which takes "nan" and "inf": whoever hands them to
// lights, positions or colours checks them with this first.
bool FXFinite(const float* v, int count);

// The largest magnitude taken for a number that effects multiply into sizes,
// positions or velocities (speeds, offsets, scales, sizes, dampers). A
// product of four such numbers and an effect's scale of up to as much stays
// far inside a float (1e30 against 3.4e38).
constexpr float kFXMaxFactor = 1e6f;
// True when every element of v[0..count) is finite and at most kFXMaxFactor
// in magnitude.
bool FXBounded(const float* v, int count = 1);
// A parameter's name and its number (or count numbers, for a vector).
struct FXNamedNumbers {
    const char* name;
    const float* v;
    int count = 1;
};
// Why the first of the parameters that FXBounded does not take is refused
// ("<name> must be a finite number of at most 1000000"), or empty when all
// are taken.
std::string FXCheckBounded(std::initializer_list<FXNamedNumbers> params);
