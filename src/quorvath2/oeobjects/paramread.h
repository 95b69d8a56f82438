// How every object class reads its definition's parameters.
//
// - Keys are found by exact, case-sensitive match; unknown keys are left
//   alone and no key is an error. A present key always has a non-empty value.
// - Integers: strtol / strtoul base 10; floats: strtod. When the conversion
//   reads no character the key's default is used; text after a number is
//   ignored.
// - Switches: a number (non-zero is on), a word ("true" is on, or anything
//   but "false" is on), or mere presence.
// - Vectors: ParseGVector (missing parts 0); colours: ParseRGBA (missing 1).
// - An absent key gives its default.
#pragma once

#include "nq/utils/gvector.h"

class ParameterTable;

// The value text, or null when the key is absent.
const char* ParamText(const ParameterTable& params, const char* key);
long ParamInt(const ParameterTable& params, const char* key, long fallback);
unsigned long ParamUnsigned(const ParameterTable& params, const char* key, unsigned long fallback);
float ParamFloat(const ParameterTable& params, const char* key, float fallback);
// Number switch: the integer value is not 0.
bool ParamNumberSwitch(const ParameterTable& params, const char* key, bool fallback);
// Word switch: on only for exactly "true".
bool ParamIsTrue(const ParameterTable& params, const char* key);
// Word switch: on when present and not exactly "false".
bool ParamNotFalse(const ParameterTable& params, const char* key);
bool ParamPresent(const ParameterTable& params, const char* key);
GVector ParamVector(const ParameterTable& params, const char* key, const GVector& fallback);
// rgba := the parsed colour, or `fallback` when absent.
void ParamRGBA(const ParameterTable& params, const char* key, const float fallback[4], float rgba[4]);
