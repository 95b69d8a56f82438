/*
 * Checks the Mersenne Twister wrapper against std::mt19937, output for output, both through MTRand
 * objects and through the process-wide functions. SeedRandom, RandomUInt32, RandomDouble01,
 * RandomFloat01 and RandomGaussian draw from one shared generator, so each test reseeds it before
 * drawing. The tests also cover the closed [0, 1] scaling, the independence of copies, distinct
 * default generators and the cached second value of the polar Gaussian. A separate LCG with its
 * own seed is checked last.
 */
#include "nq/utils/mtrand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(MTRand, TenThousandthOutputOfTheDefaultSeed) {
  // 5489 is std::mt19937's default seed, so a default-constructed reference matches it. The
  // standard fixes that engine's 10000th output at 4123659995, which the loop reaches after the
  // first draw plus 9999 more.
  SeedRandom(5489);
  std::mt19937 reference;
  EXPECT_EQ(RandomUInt32(), reference());  // 3499211612
  uint32_t last = 0;
  for (int i = 1; i < 10000; ++i) last = RandomUInt32();
  EXPECT_EQ(last, 4123659995u);
}

TEST(MTRand, MatchesReferenceAcrossReloadsForSeveralSeeds) {
  for (uint32_t seed : {0u, 1u, 42u, 0x80000000u, 0xffffffffu}) {
    MTRand gen(seed);
    std::mt19937 reference(seed);
    // Runs past three full state regenerations plus a few outputs, so an error in the reload step
    // would show for each seed, including 0 and the top-bit values.
    for (int i = 0; i < 3 * MTRand::kStateWords + 7; ++i) {
      ASSERT_EQ(gen.randInt(), reference()) << "seed " << seed << " output " << i;
    }
  }
}

TEST(MTRand, UnitIntervalIncludesBothEnds) {
  MTRand a(99), b(99);
  // rand() scales by 1 / (2^32 - 1) rather than 1 / 2^32, so randInt() 0 maps to 0.0 and
  // 4294967295 maps to exactly 1.0.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.rand(), b.randInt() * (1.0 / 4294967295.0));
  // The scale maps the extreme outputs exactly onto 0 and 1.
  EXPECT_EQ(4294967295u * (1.0 / 4294967295.0), 1.0);
}

TEST(MTRand, CopiesAreIndependent) {
  MTRand a(7);
  a.randInt();
  // b copies a after one draw, so the next draw of each gives the second output. Reseeding a
  // afterwards must leave b untouched, and b's third output must equal that of a fresh seed-7
  // generator after two draws.
  MTRand b = a;
  uint32_t fromA = a.randInt();
  EXPECT_EQ(b.randInt(), fromA);
  a.seed(8);
  MTRand c(7);
  c.randInt();
  c.randInt();
  EXPECT_EQ(b.randInt(), c.randInt());
}

TEST(MTRand, SuccessiveDefaultGeneratorsDiffer) {
  EXPECT_NE(MTRand::hash(), MTRand::hash());
  MTRand a, b;
  int same = 0;
  // Counts matching outputs; at least one of the eight must differ, since generators built one
  // after another should not share a seed.
  for (int i = 0; i < 8; ++i) same += a.randInt() == b.randInt();
  EXPECT_LT(same, 8);
}

TEST(RandomFloat01, UsesTheProcessWideGenerator) {
  SeedRandom(1234);
  std::mt19937 reference(1234);
  // Each call consumes one 32-bit draw, and the float result is the same closed-interval double
  // rounded to float.
  EXPECT_EQ(RandomDouble01(), reference() * (1.0 / 4294967295.0));
  EXPECT_EQ(RandomFloat01(), static_cast<float>(reference() * (1.0 / 4294967295.0)));
  EXPECT_EQ(RandomUInt32(), reference());
}

TEST(RandomGaussian, PolarPairWithCachedPartner) {
  SeedRandom(2024);
  std::mt19937 reference(2024);
  float x1, x2, w;
  do {
    x1 = 2.0f * static_cast<float>(reference() * (1.0 / 4294967295.0)) - 1.0f;
    x2 = 2.0f * static_cast<float>(reference() * (1.0 / 4294967295.0)) - 1.0f;
    w = x1 * x1 + x2 * x2;
  } while (w >= 1.0f || w == 0.0f);
  // Mirrors the polar method: pairs of points in [-1, 1] are redrawn until they fall strictly
  // inside the unit circle and off the origin, and then both are scaled by one factor.
  float f = std::sqrt(-2.0f * std::log(w) / w);

  EXPECT_FLOAT_EQ(RandomGaussian(), x1 * f);
  EXPECT_FLOAT_EQ(RandomGaussian(), x2 * f);  // cached, no draws
  // Matching the reference's next output shows that the second Gaussian consumed no draw.
  EXPECT_EQ(RandomUInt32(), reference());
}

TEST(RandomGaussian, StandardNormalMoments) {
  SeedRandom(77);
  const int n = 20000;
  double sum = 0, sumSq = 0;
  for (int i = 0; i < n; ++i) {
    double g = RandomGaussian();
    sum += g;
    sumSq += g * g;
  }
  double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.05);
  // Variance is taken as the mean of squares minus the squared mean; with 20000 samples both
  // moments should land within 0.05 of a standard normal's.
  EXPECT_NEAR(sumSq / n - mean * mean, 1.0, 0.05);
}

TEST(LCGRand, KnownSequence) {
  SeedLCG(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  // Seed 1 gives 1 * 214013 + 2531011 = 2745024, and shifting that right by 16 gives 41, the first
  // expected value; each output is bits 16 to 30 of the updated state.
  for (int e : expected) EXPECT_EQ(LCGRand(), e);
  SeedLCG(0xffffffffu);  // wraps in 32 bits
  // The product overflows and wraps modulo 2^32 in unsigned arithmetic, and the expected value
  // reproduces that wrap.
  EXPECT_EQ(LCGRand(), static_cast<int>(((0xffffffffu * 214013u + 2531011u) >> 16) & 0x7fff));
}

}  // namespace
