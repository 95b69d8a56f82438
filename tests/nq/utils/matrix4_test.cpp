#include <climits>
#include <cmath>

#include "math_test_util.h"
#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

namespace {

const float kPi = 3.14159265358979f;

Matrix4 Identity() {
  Matrix4 m;
  Matrix4Identity(&m);
  return m;
}

// A general matrix with every element distinct, and its product rules.
const Matrix4 kA = {{1, 2, 3, 4, 0, 1, -1, 2, 3, 0, 2, 1, 0.5f, 0, 0, 1}};
const Matrix4 kB = {{2, 0, 1, 0, 1, 3, 0, -1, 0, 1, 1, 2, 0, 0, 0, 1}};

Matrix4 NaiveProduct(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  return r;
}

TEST(Matrix4Basics, ProductsAndAliasing) {
  Matrix4 out;
  Matrix4Multiply(kA, kB, &out);
  ExpectMat4Near(out, NaiveProduct(kA, kB));
  Matrix4MultiplyReverse(&out, kA, kB);
  ExpectMat4Near(out, NaiveProduct(kB, kA));
  Matrix4 a = kA;
  Matrix4Multiply(a, kB, &a);  // aliasing the output is harmless
  ExpectMat4Near(a, NaiveProduct(kA, kB));

  Matrix4 t;
  Matrix4Transpose(&t, kA);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[4 * r + c], kA.m[4 * c + r]);
}

TEST(Matrix4Basics, EqualityIsByteWise) {
  Matrix4 a = Identity(), b = Identity();
  EXPECT_TRUE(Matrix4Equal(a, b));
  b.m[1] = -0.0f;
  EXPECT_FALSE(Matrix4Equal(a, b));
  Matrix4Copy(b, &a);
  EXPECT_TRUE(Matrix4Equal(a, b));
}

TEST(Matrix4Basics, TranslateScaleAndTransforms) {
  Matrix4 m = Identity();
  Matrix4Translate(&m, 1, 2, 3);
  EXPECT_EQ(m.m[3], 1);
  EXPECT_EQ(m.m[7], 2);
  EXPECT_EQ(m.m[11], 3);
  GVector p;
  Matrix4TransformPoint(m, {0, 0, 0}, &p);
  ExpectVecNear(p, {1, 2, 3}, 0);

  // m = m * T * S: the scale applies first, then the translation.
  Matrix4ScaleV(&m, {2, 3, 4});
  Matrix4TransformPoint(m, {1, 1, 1}, &p);
  ExpectVecNear(p, {3, 5, 7}, 0);
  Matrix4TranslateV(&m, {1, 0, 0});  // in scaled units
  Matrix4TransformPoint(m, {0, 0, 0}, &p);
  ExpectVecNear(p, {3, 2, 3}, 0);

  GVector v;
  Matrix4RotateVector(kA, {1, 1, 1}, &v);
  ExpectVecNear(v, {6, 0, 5}, 0);
  Matrix4RotateVectorTransposed(kA, {1, 1, 1}, &v);
  ExpectVecNear(v, {4, 3, 4}, 0);
}

TEST(Matrix4Basics, ProjectPointDividesOnlyByPositiveW) {
  Matrix4 m = Identity();
  m.m[15] = 2;
  GVector out;
  Matrix4ProjectPoint(m, {2, 4, 6}, &out);
  ExpectVecNear(out, {1, 2, 3}, 0);
  for (float w : {0.0f, -2.0f}) {
    m.m[15] = w;
    Matrix4ProjectPoint(m, {2, 4, 6}, &out);
    ExpectVecNear(out, {2, 4, 6}, 0);
  }
}

TEST(Matrix4Basics, ProjectToIntsTruncates) {
  Matrix4 m = Identity();
  m.m[3] = 100;  // translation column is ignored
  int32_t xy[2];
  Matrix4ProjectToInts({1.9f, -1.9f, 5}, m, xy);
  EXPECT_EQ(xy[0], 1);
  EXPECT_EQ(xy[1], -1);
  Matrix4ProjectToInts({NAN, 1e20f, 0}, m, xy);
  EXPECT_EQ(xy[0], INT32_MIN);
  EXPECT_EQ(xy[1], INT32_MIN);
}

TEST(Matrix4Basics, InvertAndSingular) {
  Matrix4 inv;
  Matrix4Invert(&inv, kA);
  ExpectMat4Near(NaiveProduct(kA, inv), Identity(), 1e-5f);

  // A tiny but invertible scale: det 2^-132 has no float reciprocal, yet the
  // inverse is exactly representable, zeros included.
  Matrix4 tiny = {}, expected = {};
  for (int i : {0, 5, 10, 15}) {
    tiny.m[i] = std::ldexp(1.0f, -33);
    expected.m[i] = std::ldexp(1.0f, 33);
  }
  Matrix4Invert(&inv, tiny);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], expected.m[i]) << "element " << i;

  Matrix4 singular = kA;
  for (int c = 0; c < 4; ++c) singular.m[4 + c] = 2 * singular.m[c];  // row 1 = 2 row 0
  Matrix4 out = kB;
  Matrix4Invert(&out, singular);
  EXPECT_TRUE(Matrix4Equal(out, kB));
}

// The rotation builders store R transposed: element (r, c) = R(c, r).
TEST(Matrix4Builders, RotationsAreStoredTransposed) {
  const Quaternion qs[] = {AxisAngle({0, 0, 1}, kPi / 2), AxisAngle({1, 2, 3}, 0.7f),
                           AxisAngle({-1, 0.5f, 0}, 2.5f)};
  for (const Quaternion& q : qs) {
    Matrix3 r;
    QuatToMatrix3(&r, q);
    Matrix4 fromQuat = Identity(), fromWxyz = Identity();
    Matrix4RotateQuaternion(&fromQuat, q);
    Matrix4RotateQuat(&fromWxyz, q.w, q.x, q.y, q.z);
    EXPECT_TRUE(Matrix4Equal(fromQuat, fromWxyz));
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(fromQuat.m[4 * row + col], r.m[3 * col + row], 1e-6f);
    EXPECT_EQ(fromQuat.m[3], 0);
    EXPECT_EQ(fromQuat.m[15], 1);

    // The axis-angle builder agrees with the quaternion of the same rotation.
    float angle = 2 * std::acos(q.w);
    GVector axis = NormalizeOrZero({q.x, q.y, q.z});
    Matrix4 fromAxis;
    Matrix4FromAxisAngle(&fromAxis, axis, angle);
    ExpectMat4Near(fromAxis, fromQuat, 1e-5f);
  }
  // Element (0, 1) = x y (1 - cos) + z sin.
  Matrix4 m;
  GVector a = NormalizeOrZero({1, 2, 2});
  Matrix4FromAxisAngle(&m, a, 0.4f);
  EXPECT_NEAR(m.m[1], a.x * a.y * (1 - std::cos(0.4f)) + a.z * std::sin(0.4f), 1e-6f);
}

TEST(Matrix4Builders, RotateMultipliesOnTheRight) {
  Quaternion q = AxisAngle({0, 1, 0}, 0.3f);
  Matrix4 m = kA, rotation = Identity();
  Matrix4RotateQuaternion(&m, q);
  Matrix4RotateQuaternion(&rotation, q);
  ExpectMat4Near(m, NaiveProduct(kA, rotation));
}

TEST(Matrix4Builders, LookAtStoresTheCameraBasisAsColumns) {
  // Looking down -z from (0, 0, 5): basis is the identity, then T(-eye).
  Matrix4 m = Identity();
  Matrix4LookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, &m);
  Matrix4 expected = Identity();
  expected.m[11] = -5;
  ExpectMat4Near(m, expected);

  // Looking along +x: s = f x up = +z, u = +y; columns hold s, u, -f, so the
  // transposed rotation takes a point ahead to (0, 0, -distance).
  m = Identity();
  Matrix4LookAt({0, 0, 0}, {4, 0, 0}, {0, 1, 0}, &m);
  const float columns[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[4 * r + c], columns[3 * r + c], 1e-6f);
  GVector v;
  Matrix4RotateVectorTransposed(m, {3, 0, 0}, &v);
  ExpectVecNear(v, {0, 0, -3});

  // The look-at multiplies into what is already there.
  Matrix4 pre = kB;
  Matrix4LookAt({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, &pre);
  Matrix4 alone = Identity();
  Matrix4LookAt({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, &alone);
  ExpectMat4Near(pre, NaiveProduct(kB, alone), 1e-5f);
}

TEST(Matrix4Builders, FrustumAndPerspectiveElements) {
  Matrix4 f = Identity();
  Matrix4Frustum(&f, -1, 3, -2, 2, 1, 5);
  Matrix4 expected;
  for (float& e : expected.m) e = 0;
  expected.m[0] = 2.0f / 4;        // (0,0) 2n/(r-l)
  expected.m[8] = 2.0f / 4;        // (2,0) (r+l)/(r-l)
  expected.m[5] = 2.0f / 4;        // (1,1) 2n/(t-b)
  expected.m[9] = 0;               // (2,1) (t+b)/(t-b)
  expected.m[10] = -6.0f / 4;      // (2,2)
  expected.m[14] = -10.0f / 4;     // (3,2)
  expected.m[11] = -1;             // (2,3)
  ExpectMat4Near(f, expected, 1e-6f);

  Matrix4 p = Identity();
  Matrix4Perspective(&p, 90, 2, 1, 3);  // top 1, right 2
  for (float& e : expected.m) e = 0;
  expected.m[0] = 0.5f;
  expected.m[5] = 1;
  expected.m[10] = -2;
  expected.m[14] = -3;
  expected.m[11] = -1;
  ExpectMat4Near(p, expected, 1e-6f);

  Matrix4 viaFrustum = Identity();
  float top = std::tan(30 * kPi / 180) * 0.5f;
  Matrix4Frustum(&viaFrustum, -1.5f * top, 1.5f * top, -top, top, 0.5f, 100);
  p = Identity();
  Matrix4Perspective(&p, 60, 1.5f, 0.5f, 100);
  ExpectMat4Near(p, viaFrustum, 1e-5f);
}

TEST(Matrix4Stack, DepthClampsAtNineteenAndZero) {
  while (MatrixStackDepth() > 0) MatrixStackPop();
  // Push i saves a translation by i + 1.
  for (int i = 0; i < 21; ++i) {
    MatrixStackLoadIdentity();
    MatrixStackTranslate(float(i + 1), 0, 0);
    MatrixStackPush();
  }
  EXPECT_EQ(MatrixStackDepth(), 19);
  // Pushes 19 and 20 both went to slot 19, which a pop never reads: the pop
  // from 19 lands on slot 18.
  MatrixStackPop();
  EXPECT_EQ(MatrixStackDepth(), 18);
  EXPECT_EQ(MatrixStackCurrent()->m[3], 19);
  for (int expected = 18; expected >= 1; --expected) {
    MatrixStackPop();
    EXPECT_EQ(MatrixStackCurrent()->m[3], float(expected));
  }
  EXPECT_EQ(MatrixStackDepth(), 0);
  MatrixStackLoad(kA);
  MatrixStackPop();  // at depth 0 the pop reloads slot 0
  EXPECT_EQ(MatrixStackDepth(), 0);
  EXPECT_EQ(MatrixStackCurrent()->m[3], 1);
}

TEST(Matrix4Stack, OperationsApplyToTheCurrentMatrix) {
  MatrixStackLoad(kA);
  MatrixStackMultiply(kB);
  ExpectMat4Near(*MatrixStackCurrent(), NaiveProduct(kA, kB));

  Matrix4 expected = kA;
  Quaternion q = AxisAngle({1, 1, 0}, 0.5f);
  Matrix4RotateQuaternion(&expected, q);
  Matrix4TranslateV(&expected, {1, 2, 3});
  Matrix4ScaleV(&expected, {2, 2, 2});
  Matrix4Perspective(&expected, 70, 1.3f, 0.1f, 50);
  MatrixStackLoad(kA);
  MatrixStackRotateQuaternion(q);
  MatrixStackTranslateV({1, 2, 3});
  MatrixStackScaleV({2, 2, 2});
  MatrixStackPerspective(70, 1.3f, 0.1f, 50);
  EXPECT_TRUE(Matrix4Equal(*MatrixStackCurrent(), expected));
}

TEST(OrientedBoxPlanes, NormalsPointInwards) {
  GVector forward = NormalizeOrZero({0, 1, 1});
  GVector up = NormalizeOrZero({0, 1, -1});
  GVector right = Cross(up, forward);
  GVector eye = {5, -3, 2};
  float planes[6][4];
  OrientedBoxPlanes(planes, {-1, -2, 1}, {1, 2, 10}, eye, forward, right, up);

  auto at = [&](float x, float y, float z) { return eye + right * x + up * y + forward * z; };
  auto side = [&](int i, const GVector& p) {
    return planes[i][0] * p.x + planes[i][1] * p.y + planes[i][2] * p.z + planes[i][3];
  };
  // The centre is inside every plane; a point just beyond one face is
  // outside that face's plane only.
  GVector centre = at(0, 0, 5);
  for (int i = 0; i < 6; ++i) EXPECT_GT(side(i, centre), 0) << "plane " << i;
  const GVector beyond[6] = {at(-1.5f, 0, 5), at(1.5f, 0, 5), at(0, -2.5f, 5),
                             at(0, 2.5f, 5),  at(0, 0, 11),   at(0, 0, 0.5f)};
  for (int face = 0; face < 6; ++face)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(side(i, beyond[face]) < 0, i == face) << "face " << face << " plane " << i;
  // Corners lie on their planes.
  EXPECT_NEAR(side(0, at(-1, 2, 10)), 0, 1e-4f);
  EXPECT_NEAR(side(4, at(1, 2, 10)), 0, 1e-4f);
  EXPECT_NEAR(side(5, at(-1, -2, 1)), 0, 1e-4f);
}

}  // namespace
