// Stand-alone quantisers: the values a reader rebuilds from the reduced-
// precision encodings of EncodeBuffer (PutFloatQ, PutUnitVectorQ,
// PutVectorQ3f, PutUnitQuatQ4f), computed without writing, so a sender can
// keep its own copy identical to what the receiver sees.
#pragma once

#include "nq/utils/gvector.h"

// n = 1..24 signed, 1..23 unsigned (clamped).
float QuantizeFloat(float x, int bits, bool isSigned);
// n = 1..8; (x, y, z) non-zero, normally of length 1.
GVector QuantizeUnitVector(float x, float y, float z, int bits);
GVector QuantizeVector(float x, float y, float z, int lenBits, int dirBits);
// n = 1..7.
Quaternion QuantizeUnitQuat(float x, float y, float z, float w, int bits);
