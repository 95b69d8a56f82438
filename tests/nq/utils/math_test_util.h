// Comparison helpers shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

// Default absolute tolerance, applied to each component separately.
constexpr float kMathTol = 1e-5f;

inline void ExpectVecNear(const GVector& a, const GVector& b, float tol = kMathTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

inline void ExpectQuatNear(const Quaternion& a, const Quaternion& b, float tol = kMathTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tol = kMathTol) {
  // A negative dot product means b lies in the opposite hemisphere, so a is compared with -b
  // instead.
  if (QuatDot(a, b) < 0.0f) {
    ExpectQuatNear(a, Quaternion{-b.x, -b.y, -b.z, -b.w}, tol);
  } else {
    ExpectQuatNear(a, b, tol);
  }
}

inline void ExpectMat4Near(const Matrix4& a, const Matrix4& b, float tol = kMathTol) {
  // Streams the flat index of any element that fails, so the report names it.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

inline Quaternion AxisAngle(GVector axis, float angle) {
  GVector n = NormalizeOrZero(axis);
  float s = std::sin(angle / 2);
  // Uses the half angle: the normalized axis times sin(angle / 2) forms x, y and z, and cos(angle
  // / 2) is w.
  return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2)};
}
