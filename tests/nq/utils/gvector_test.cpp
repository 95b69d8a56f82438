#include <cmath>
#include <cstdlib>
#include <random>

#include "math_test_util.h"
#include "nq/utils/gvector.h"
#include "nq/utils/mtrand.h"

namespace {

const double kTwoPi = 6.283185307179586;

TEST(ParseText, Vectors) {
  struct Case {
    const char* text;
    GVector expected;
  } cases[] = {
      {"1 2 3", {1, 2, 3}},
      {"-1.5 0.25 1e2", {-1.5f, 0.25f, 100}},
      {"7", {7, 0, 0}},
      {"7 8", {7, 8, 0}},
      {"", {0, 0, 0}},
      {nullptr, {0, 0, 0}},
      {"1 2 3 4", {1, 2, 3}},
      // A double space ends up inside the next part: y reads " 2", and z is
      // read after the second space, again "2 3".
      {"1  2 3", {1, 2, 2}},
      {"x y z", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    GVector v = {9, 9, 9};
    ParseGVector(&v, c.text);
    ExpectVecNear(v, c.expected, 0);
  }
}

TEST(ParseText, Quaternions) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* text;
    Quaternion expected;
  } cases[] = {
      {"0 0 1", {0, 0, 1, 1}},  // three parts: w stays 1, no normalisation
      {"0 0 1 1", {0, 0, h, h}},
      {"0 0 0 2", {0, 0, 0, 1}},
      {"3 0 4 0", {0.6f, 0, 0.8f, 0}},
      {nullptr, {0, 0, 0, 1}},
      {"0 0 0 0", {0, 0, 0, 1}},  // no direction: no rotation, not NaN
  };
  for (const Case& c : cases) {
    Quaternion q = {9, 9, 9, 9};
    ParseQuaternion(&q, c.text);
    ExpectQuatNear(q, c.expected);
  }
}

TEST(ParseText, Colours) {
  struct Case {
    const char* text;
    float expected[4];
  } cases[] = {
      {"0.5", {0.5f, 1, 1, 1}},
      {"0.1 0.2 0.3", {0.1f, 0.2f, 0.3f, 1}},
      {"0 0 0 0", {0, 0, 0, 0}},
      {nullptr, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    float rgba[4] = {9, 9, 9, 9};
    ParseRGBA(rgba, c.text);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.expected[i]);
  }
}

TEST(RandomDirections, CLibraryDrawsAzimuthFirst) {
  std::srand(12345);
  int a = std::rand();
  std::srand(12345);
  GVector v;
  RandomGVector(&v, 2.0f, 0.0f, 0.0f);  // equator: latitude 0
  double az = a * kTwoPi / 2147483648.0;
  ExpectVecNear(v, {float(2 * std::cos(az)), float(2 * std::sin(az)), 0});
}

TEST(RandomDirections, PointsLieOnTheSphereZone) {
  struct Case {
    float radius, min, max;
  } cases[] = {{1, -1, 1}, {1.5f, -1, 1}, {3, 0.5f, 1}, {1, -0.25f, 0.25f}};
  std::srand(1);
  SeedRandom(1);
  for (const Case& c : cases) {
    for (int i = 0; i < 200; ++i) {
      GVector v, w;
      RandomGVector(&v, c.radius, c.min, c.max);
      RandomGVectorMT(&w, c.radius, c.min, c.max);
      for (const GVector& p : {v, w}) {
        EXPECT_NEAR(Length(p), c.radius, 1e-4f);
        EXPECT_GE(p.z, c.radius * c.min - 1e-4f);
        EXPECT_LE(p.z, c.radius * c.max + 1e-4f);
      }
    }
  }
}

TEST(RandomDirections, MTDrawsAzimuthFirst) {
  SeedRandom(555);
  std::mt19937 reference(555);
  float u1 = static_cast<float>(reference() * (1.0 / 4294967295.0));
  GVector v;
  RandomGVectorMT(&v, 1.0f, 0.6f, 0.6f);  // fixed height: z = 0.6
  double az = u1 * kTwoPi;
  ExpectVecNear(v, {float(0.8 * std::cos(az)), float(0.8 * std::sin(az)), 0.6f});
}

TEST(SolveIntercept, Cases) {
  struct Case {
    GVector p, v;
    float s, o;
    float time;
    GVector dir;
  } cases[] = {
      {{10, 0, 0}, {0, 0, 0}, 5, 0, 2, {1, 0, 0}},                // stationary
      {{10, 0, 0}, {0, 3, 0}, 5, 0, 2.5f, {0.8f, 0.6f, 0}},       // crossing
      {{0, 0, 10}, {0, 0, -10}, 5, 0, 10.0f / 15, {0, 0, 1}},     // fast, closing: earlier root
      {{0, 3, 0}, {0, 0, 0}, 5, 4, 0, {0, 1, 0}},                 // inside the start offset
      {{0, 0, 0}, {1, 0, 0}, 5, 0, 0, {0, 0, 0}},                 // on top of the shooter
      {{0, 30, 0}, {0, 0, 0}, 5, 10, 4, {0, 1, 0}},               // offset shortens the flight
  };
  for (const Case& c : cases) {
    GVector out = {9, 9, 9};
    float t = SolveInterceptDirection(c.p, c.v, &out, c.s, c.o);
    EXPECT_NEAR(t, c.time, 1e-5f);
    ExpectVecNear(out, c.dir);
  }
}

TEST(SolveIntercept, NoSolutionLeavesOutputUntouched) {
  struct Case {
    GVector p, v;
    float s;
  } cases[] = {
      {{10, 0, 0}, {0, 0, 0}, 0},      // no speed
      {{10, 0, 0}, {0, 0, 0}, -1},
      {{10, 0, 0}, {10, 0, 0}, 5},     // faster and running away
      {{10, 0, 0}, {0, 5, 0}, 5},      // exactly as fast
      {{10, 0, 0}, {-1, 10, 0}, 5},    // faster, passing by too far
  };
  for (const Case& c : cases) {
    GVector out = {9, 9, 9};
    EXPECT_LT(SolveInterceptDirection(c.p, c.v, &out, c.s, 0), 0.0f);
    ExpectVecNear(out, {9, 9, 9}, 0);
  }
}

TEST(SolveIntercept, FromWorldStates) {
  GVector out;
  // Target velocity is scaled by k before the shooter's is taken off.
  float t = SolveInterceptFromStates({1, 1, 1}, {0, 1, 0}, {11, 1, 1}, {0, 2, 0}, &out, 0, 5, 2);
  EXPECT_NEAR(t, 2.5f, 1e-5f);  // relative velocity (0, 3, 0)
  ExpectVecNear(out, {0.8f, 0.6f, 0});
}

TEST(DeadZone, Radial) {
  struct Case {
    float x, y, d;
    float ox, oy;
  } cases[] = {
      {0.1f, 0.1f, 0.2f, 0, 0},           // inside
      {0.2f, 0, 0.2f, 0, 0},              // on the edge
      {0.6f, 0, 0.2f, 0.5f, 0},           // halfway
      {0, -2, 0.2f, 0, -1},               // above 1 counts as 1
      {0.6f, 0.8f, 0.5f, 0.6f, 0.8f},     // full range keeps the direction
      {2, 0, 1.0f, 1, 0},                 // no live range: past it is full range
  };
  for (const Case& c : cases) {
    float ox = 9, oy = 9;
    ApplyRadialDeadZone(&ox, &oy, c.x, c.y, c.d);
    EXPECT_NEAR(ox, c.ox, 1e-6f);
    EXPECT_NEAR(oy, c.oy, 1e-6f);
  }
}

TEST(DeadZone, RadialWithSaturation) {
  struct Case {
    float x, y, d, s;
    float ox, oy;
  } cases[] = {
      {0.1f, 0, 0.2f, 0.8f, 0, 0},
      {0.5f, 0, 0.2f, 0.8f, 0.5f, 0},
      {0, 0.9f, 0.2f, 0.8f, 0, 1},        // past saturation
      {0.9f, 0, 0.5f, 0.5f, 1, 0},        // saturation at the dead zone
  };
  for (const Case& c : cases) {
    float ox = 9, oy = 9;
    ApplyRadialDeadZoneSaturation(&ox, &oy, c.x, c.y, c.d, c.s);
    EXPECT_NEAR(ox, c.ox, 1e-6f);
    EXPECT_NEAR(oy, c.oy, 1e-6f);
  }
}

}  // namespace
