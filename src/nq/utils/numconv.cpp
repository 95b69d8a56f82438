/*
 * Formats an int, an unsigned or a float as text by passing it through snprintf into a small stack
 * buffer and returning that buffer as a std::string.
 */
#include "nq/utils/numconv.h"

#include <cstdio>

std::string IntToString(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

std::string UIntToString(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", value);
  return buf;
}

std::string FloatToString(float value, const char* format) {
  char buf[31];
  // A null format gives an empty string before snprintf runs; a negative snprintf result, reported
  // on an encoding error, also gives an empty string.
  if (format == nullptr) return std::string();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buf, sizeof buf, format, static_cast<double>(value));
#pragma GCC diagnostic pop
  if (n < 0) return std::string();
  return buf;
}
