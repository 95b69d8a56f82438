/*
 * Pins down the quaternion and matrix conventions: components are stored x, y, z with the scalar w
 * last, products follow Hamilton's rule, matrices are row-major and act on column vectors, and
 * positive angles are right-handed. Each conversion is checked against another route to the same
 * rotation, such as the sandwich product q v q* or a round trip through Matrix3. These checks run
 * over a shared set of rotations that includes half turns. The tests then cover both branches of
 * slerp, rotations built from vector pairs, relative rotation vectors, body-frame angular steps,
 * the trackball helpers, and Matrix3 inversion with its near-singular guard.
 */
#include <cmath>

#include "math_test_util.h"
#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

namespace {

const float kPi = 3.14159265358979f;
// The cosine and sine of 45 degrees, which are the components of a quarter-turn quaternion.
const float kHalfRoot2 = std::sqrt(0.5f);

// A spread of unit rotations: about each axis, half turns, and oblique ones.
const Quaternion kRotations[] = {
    {0, 0, 0, 1},
    AxisAngle({1, 0, 0}, kPi / 2),
    AxisAngle({0, 1, 0}, kPi / 2),
    AxisAngle({0, 0, 1}, kPi / 2),
    AxisAngle({1, 0, 0}, kPi),
    AxisAngle({0, 1, 0}, kPi),
    AxisAngle({0, 0, 1}, kPi),
    AxisAngle({1, 2, 3}, 0.7f),
    AxisAngle({-2, 0.5f, 1}, 2.9f),
    AxisAngle({0.3f, -1, 0.2f}, -1.3f),
    AxisAngle({1, 1, 1}, 2 * kPi / 3),
};

TEST(QuatConventions, HamiltonProductOfBasisUnits) {
  const Quaternion i = {1, 0, 0, 0}, j = {0, 1, 0, 0}, k = {0, 0, 1, 0}, one = {0, 0, 0, 1};
  struct Case {
    Quaternion p, q, product;
  } cases[] = {
      {i, j, k},  {j, k, i},  {k, i, j},                  // cyclic: positive
      {j, i, {0, 0, -1, 0}}, {k, j, {-1, 0, 0, 0}},       // reversed: negative
      {i, i, {0, 0, 0, -1}}, {k, k, {0, 0, 0, -1}},       // squares: -1
      {one, i, i}, {j, one, j},                           // w last is the scalar
  };
  // QuatMultiply replaces r with r times q, so p is the left factor: i then j gives k, while j
  // then i gives -k.
  for (const Case& c : cases) {
    Quaternion r = c.p;
    QuatMultiply(&r, c.q);
    ExpectQuatNear(r, c.product);
  }
}

TEST(QuatConventions, MatrixRotatesLikeTheSandwichProduct) {
  const GVector vs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 5}};
  for (const Quaternion& q : kRotations) {
    Matrix3 m;
    QuatToMatrix3(&m, q);
    for (const GVector& v : vs) {
      // v becomes a pure quaternion with w 0; q v q* keeps w at 0, and its vector part is the
      // rotated v.
      Quaternion s = QuatProduct(QuatProduct(q, {v.x, v.y, v.z, 0}), QuatConjugate(q));
      GVector out;
      Matrix3TransformVector(&out, v, m);
      ExpectVecNear(out, {s.x, s.y, s.z});
    }
  }
}

TEST(QuatConventions, PositiveAngleTurnsCounterClockwise) {
  struct Case {
    GVector axis, v, expected;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    Matrix3 m;
    QuatToMatrix3(&m, AxisAngle(c.axis, kPi / 2));
    GVector out;
    Matrix3TransformVector(&out, c.v, m);
    ExpectVecNear(out, c.expected);
    RotateGVectorAxisAngle(&out, c.v, c.axis, kPi / 2);
    ExpectVecNear(out, c.expected);
    // For a unit axis at right angles to v, a quarter turn sends v to axis cross v, which ties the
    // sign of the angle to a right-handed frame.
    ExpectVecNear(Cross(c.axis, c.v), c.expected);  // right-handed
  }
}

// Half turns have w 0, the case where extracting a quaternion from a matrix cannot rely on w. The
// result may come back as -q, which ExpectSameRotation accepts.
TEST(QuatConventions, MatrixRoundTripIncludingHalfTurns) {
  for (const Quaternion& q : kRotations) {
    Matrix3 m;
    QuatToMatrix3(&m, q);
    Quaternion back;
    QuatFromMatrix3(&back, m);
    ExpectSameRotation(back, q);
  }
}

TEST(QuatConventions, MatrixFourFromPositionQuat) {
  Quaternion q = kRotations[7];
  Matrix4 m;
  Matrix4FromPositionQuat(&m, {4, 5, 6}, q);
  Matrix3 r;
  QuatToMatrix3(&r, q);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_EQ(m.m[4 * row + col], r.m[3 * row + col]);
  EXPECT_EQ(m.m[3], 4);
  EXPECT_EQ(m.m[7], 5);
  EXPECT_EQ(m.m[11], 6);
  EXPECT_EQ(m.m[12], 0);
  EXPECT_EQ(m.m[13], 0);
  EXPECT_EQ(m.m[14], 0);
  EXPECT_EQ(m.m[15], 1);
}

TEST(QuatSlerp, LinearBlendUnlessNearlyOrthogonal) {
  Quaternion a = QuatIdentity();
  Quaternion b = AxisAngle({0, 0, 1}, kPi / 3);  // 60 degrees: linear branch
  Quaternion out;
  // The identity and a 60 degree turn have a dot product of cos 30 degrees, about 0.87. The blend
  // is therefore the plain component average, which is not renormalised and so has length below 1.
  QuatSlerp(&out, a, b, 0.5f);
  ExpectQuatNear(out, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2});
  EXPECT_LT(QuatDot(out, out), 1.0f);

  // Orthogonal in four dimensions (a half turn apart): the true slerp, which
  // stays on the unit sphere.
  Quaternion half = {1, 0, 0, 0};
  // The dot product here is 0, so the halfway point lies at 45 degrees, {sqrt(0.5), 0, 0,
  // sqrt(0.5)}, and still has unit length.
  QuatSlerp(&out, a, half, 0.5f);
  ExpectQuatNear(out, {kHalfRoot2, 0, 0, kHalfRoot2});

  // A negative dot product blends towards -b.
  Quaternion negB = {-b.x, -b.y, -b.z, -b.w};
  Quaternion viaNeg;
  // -b is the same rotation as b, and flipping it when the dot product is negative keeps the blend
  // on the short path, so both calls agree.
  QuatSlerp(&viaNeg, a, negB, 0.25f);
  QuatSlerp(&out, a, b, 0.25f);
  ExpectQuatNear(viaNeg, out);

  // t = 0 and t = 1 must return the endpoints themselves.
  QuatSlerp(&out, a, b, 0.0f);
  ExpectQuatNear(out, a);
  QuatSlerp(&out, a, b, 1.0f);
  ExpectQuatNear(out, b);
}

TEST(QuatFromGVectors, Cases) {
  struct Case {
    GVector a, b;
    Quaternion expected;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, kHalfRoot2, -kHalfRoot2}},
      {{2, 0, 0}, {0, 3, 0}, {0, 0, kHalfRoot2, -kHalfRoot2}},  // lengths do not matter
      {{0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}},                    // opposite
      {{1, 2, 3}, {-1, -2, -3}, {0, 1, 0, 0}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}},                     // zero vector
      {{1, 0, 0}, {0, 0.0001f, 0}, {0, 0, 0, 1}},               // below 1e-6 squared
      {{0, 0, 1}, {0, 0, 1}, {0, 0, 0, -1}},                    // same direction
  };
  // Each expected result has w at or below 0, and it rotates b onto a. Rotating y onto x is a -90
  // degree turn about z, {0, 0, -sqrt(0.5), sqrt(0.5)}, stored negated. Opposite vectors give a
  // half turn about y. A zero or too-short vector gives the identity: 0.0001 squared is 1e-8,
  // which is under 1e-6. Equal directions give {0, 0, 0, -1}.
  for (const Case& c : cases) {
    Quaternion q;
    QuatFromGVectors(&q, c.a, c.b);
    ExpectQuatNear(q, c.expected);
  }
}

TEST(QuatFromGVectors, RotatesSecondOntoFirst) {
  const GVector pairs[][2] = {{{1, 0, 0}, {0, 0, 1}}, {{0.2f, 1, -3}, {4, 0.5f, 1}},
                              {{-1, -1, 0}, {0, 1, 1}},
                              {{1, 2, 3}, {-1, -2, -3.01f}}};  // nearly opposite
  for (const auto& p : pairs) {
    Quaternion q;
    QuatFromGVectors(&q, p[0], p[1]);
    Matrix3 m;
    QuatToMatrix3(&m, q);
    GVector out;
    // Only directions count, so both sides are normalised; the nearly opposite pair probes the
    // region just short of the half-turn case.
    Matrix3TransformVector(&out, NormalizeOrZero(p[1]), m);
    ExpectVecNear(out, NormalizeOrZero(p[0]));
    EXPECT_NEAR(QuatDot(q, q), 1.0f, 1e-6f);
    EXPECT_LT(q.w, 0.0f);
  }
}

TEST(QuatRotationVector, AxisTimesAngleBetween) {
  GVector out;
  Quaternion q = kRotations[8];
  // The result is the axis times the angle of a^-1 b, so identical inputs give zero.
  QuatRotationVector(&out, q, q);
  ExpectVecNear(out, {0, 0, 0});

  Quaternion b = AxisAngle({0, 0, 1}, kPi / 2);
  QuatRotationVector(&out, QuatIdentity(), b);
  ExpectVecNear(out, {0, 0, kPi / 2});
  // -b is the same rotation.
  QuatRotationVector(&out, QuatIdentity(), Quaternion{-b.x, -b.y, -b.z, -b.w});
  ExpectVecNear(out, {0, 0, kPi / 2});

  // In the first quaternion's frame: a^-1 (x) b.
  Quaternion a = AxisAngle({1, 0, 0}, kPi / 2);
  // ab applies a 0.5 turn about y after a, in a's own frame, so measured from a the rotation
  // vector is {0, 0.5, 0}.
  Quaternion ab = QuatProduct(a, AxisAngle({0, 1, 0}, 0.5f));
  QuatRotationVector(&out, a, ab);
  ExpectVecNear(out, {0, 0.5f, 0}, 1e-4f);
}

TEST(QuatAddAngularVelocity, StepsInTheBodyFrame) {
  Quaternion q = AxisAngle({0, 0, 1}, kPi / 2);
  GVector w = {0.01f, 0, 0};  // about the body x axis
  Quaternion stepped = q;
  QuatAddAngularVelocity(&stepped, w);
  // The step right-multiplies by a small rotation about the body x axis and then renormalises, so
  // the result stays at unit length.
  ExpectSameRotation(stepped, QuatProduct(q, AxisAngle({1, 0, 0}, 0.01f)), 1e-4f);
  EXPECT_NEAR(QuatDot(stepped, stepped), 1.0f, 1e-6f);

  Quaternion tiny = {0, 0, 0, 1e-7f};
  QuatAddAngularVelocity(&tiny, {0, 0, 0});
  // The zero tolerance requires the quaternion to be left exactly as it was when its length is too
  // small to normalise.
  ExpectQuatNear(tiny, {0, 0, 0, 1e-7f}, 0);  // too small to normalise
}

TEST(QuatFromCrossDot, TrackballDrag) {
  Quaternion q;
  QuatFromCrossDot(&q, {1, 0, 0}, {2, 0, 0});
  // Parallel inputs give the identity rather than {0, 0, 0, 2}.
  ExpectQuatNear(q, QuatIdentity());
  QuatFromCrossDot(&q, {1, 0, 0}, {0.6f, 0.8f, 0});
  // Otherwise the result is {a cross b, a dot b} with no normalising; here the cross product is
  // {0, 0, 0.8} and the dot product is 0.6.
  ExpectQuatNear(q, {0, 0, 0.8f, 0.6f});  // not normalised by design
  QuatFromCrossDot(&q, {2, 0, 0}, {0, 3, 0});
  ExpectQuatNear(q, {0, 0, 6, 0});
}

TEST(MapToSphere, RimAndInside) {
  struct Case {
    float x, y;
    GVector expected;
  } cases[] = {
      {0, 0, {0, 0, 0.95f}},
      {0.95f, 0, {0.95f, 0, 0}},
      {2, 0, {0.95f, 0, 0}},
      {0, -3, {0, -0.95f, 0}},
      {0.3f, 0.4f, {0.3f, 0.4f, std::sqrt(0.9025f - 0.25f)}},
  };
  for (const Case& c : cases) {
    GVector out;
    // Points within radius 0.95 are lifted onto the sphere with z = sqrt(0.95^2 - x^2 - y^2),
    // where 0.9025 is 0.95 squared. Points beyond that radius are pushed to the rim with z 0, so
    // {2, 0} lands at {0.95, 0, 0}.
    MapToSphere(&out, c.x, c.y);
    ExpectVecNear(out, c.expected);
  }
}

TEST(Matrix3Ops, InvertTransposeDeterminant) {
  Matrix3 m = {{2, 0, 1, 1, 3, 0, 0, 1, 4}};
  // Expanding along the first row gives 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0) = 25.
  EXPECT_FLOAT_EQ(Matrix3Determinant(m), 2 * 12 + 0 + 1 * 1);
  Matrix3 inv = m;
  Matrix3Invert(&inv);
  Matrix3 prod;
  Matrix3Multiply(&prod, m, inv);
  // In a row-major 3x3 matrix, the diagonal indices 0, 4 and 8 are exactly those divisible by 4.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f);

  // The adjugate is divided by the determinant: 3 / 7 rounds differently
  // from 3 * (1 / 7) in float.
  Matrix3 seven = {{3, 1, 0, 2, 3, 0, 0, 0, 1}};  // det 7, adjugate entries 3, -1, -2, 3
  Matrix3Invert(&seven);
  const float sevenths[9] = {3.0f / 7, -1.0f / 7, 0, -2.0f / 7, 3.0f / 7, 0, 0, 0, 7.0f / 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(seven.m[i], sevenths[i]) << "element " << i;

  Matrix3 t = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  Matrix3Transpose(&t);
  const float expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], expected[i]);
}

TEST(Matrix3Ops, NearSingularIsLeftUnchanged) {
  // Each of these leaves the matrix untouched, 1e-4 included, since the bound is strict. The -2e-4
  // case then shows that a negative determinant beyond the bound is inverted, giving 1 / -2e-4 =
  // -5000.
  const float dets[] = {1e-5f, 1e-4f, 0.0f, -1e-5f};  // |det| must exceed 1e-4
  for (float d : dets) {
    Matrix3 m = {{d, 0, 0, 0, 1, 0, 0, 0, 1}};
    Matrix3 before = m;
    Matrix3Invert(&m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], before.m[i]) << "det " << d;
  }
  Matrix3 m = {{-2e-4f, 0, 0, 0, 1, 0, 0, 0, 1}};
  Matrix3Invert(&m);
  EXPECT_FLOAT_EQ(m.m[0], -5000.0f);
}

}  // namespace
