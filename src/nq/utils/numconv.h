// Number-to-text conversions.
#pragma once

#include <string>

std::string IntToString(int value);        // "%d"
std::string UIntToString(unsigned value);  // "%u"
// The caller's printf format (one floating conversion, e.g. "%.2f") applied to
// the value as a double; the text is cut at 30 characters.
std::string FloatToString(float value, const char* format);
