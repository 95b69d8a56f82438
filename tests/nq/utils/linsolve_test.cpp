/*
 * Tests the dense linear solvers on small systems stored with a fixed row stride of kS floats.
 * System zero-fills the matrix, right-hand side and solution, so a test can tell whether a solver
 * wrote anything. The direct solvers are checked for results with and without row swaps, for
 * singular, empty and oversized input, and for a row permutation that starts fresh on each call
 * and is kept per thread. GaussSeidelSolve is checked for convergence, divergence, a zero diagonal
 * and starting from the caller's x.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nq/utils/matrix4.h"

namespace {

constexpr int kS = kLinearSystemMaxUnknowns;

// An n x n system in rows of 15 floats.
struct System {
  float a[kS * kS] = {};
  float b[kS] = {};
  float x[kS] = {};
  // Reads the first n*n values of rows into the top-left corner, row by row, so rows must hold at
  // least n*n values. rhs may be shorter or empty, which leaves the remaining b entries at 0. With
  // n = 0 nothing is read.
  System(int n, std::initializer_list<float> rows, std::initializer_list<float> rhs) {
    auto it = rows.begin();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[kS * i + j] = *it++;
    int i = 0;
    for (float v : rhs) b[i++] = v;
  }
};

TEST(LUSolve, SolvesWithAndWithoutRowSwaps) {
  struct Case {
    System s;
    int n;
    std::vector<float> expected;
  } cases[] = {
      {System(2, {0, 1, 1, 0}, {3, 4}), 2, {4, 3}},           // zero first pivot: swap
      {System(2, {2, 1, 1, 3}, {3, 5}), 2, {0.8f, 1.4f}},
      {System(3, {1, 2, 3, 0, 1, 4, 5, 6, 0}, {14, 14, 17}), 3, {1, 2, 3}},
      {System(1, {4}, {2}), 1, {0.5f}},
  };
  for (Case& c : cases) {
    // A return of 1 means solved. ASSERT stops the test at the first case that fails instead of
    // reading an unsolved x.
    ASSERT_EQ(LUSolve(c.s.a, c.n, c.s.b, c.s.x), 1);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(c.s.x[i], c.expected[i], 1e-5f);
  }
}

TEST(LUSolve, FifteenUnknowns) {
  System s(0, {}, {});
  float expected[kS];
  for (int i = 0; i < kS; ++i) {
    expected[i] = float(i) - 7;
    // Diagonal 20 and off-diagonal entries in -2..2, for example row 0, column 1: (0 + 3) % 5 - 2
    // = 1.
    for (int j = 0; j < kS; ++j) s.a[kS * i + j] = (i == j) ? 20.0f : float((i * 7 + j * 3) % 5) - 2;
  }
  for (int i = 0; i < kS; ++i) {
    // b is built from the known answer in double, so the solver should reproduce expected to
    // within float rounding.
    double sum = 0;
    for (int j = 0; j < kS; ++j) sum += s.a[kS * i + j] * expected[j];
    s.b[i] = float(sum);
  }
  ASSERT_EQ(SolveLinearSystem(s.a, kS, s.b, s.x), 1);
  for (int i = 0; i < kS; ++i) EXPECT_NEAR(s.x[i], expected[i], 1e-4f);
}

// Singular matrices must report failure wherever the zero pivot shows up,
// the last column included.
TEST(LUSolve, SingularMatricesFail) {
  struct Case {
    const char* what;
    System s;
    int n;
  } cases[] = {
      {"first column zero", System(2, {0, 1, 0, 2}, {1, 1}), 2},
      {"rows dependent", System(2, {1, 2, 2, 4}, {1, 2}), 2},
      {"last column zero", System(3, {1, 2, 0, 3, 1, 0, 0, 5, 0}, {1, 1, 1}), 3},
      {"one zero unknown", System(1, {0}, {1}), 1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(LUSolve(c.s.a, c.n, c.s.b, c.s.x), 0) << c.what;
    // x was zeroed by System, so any partial write before the failure would show here.
    EXPECT_EQ(c.s.x[0], 0) << c.what;  // nothing written
  }
}

TEST(LUSolve, EmptyAndOversizedSystems) {
  System s(2, {1, 0, 0, 1}, {1, 1});
  // An empty system counts as solved and leaves x alone.
  EXPECT_EQ(LUSolve(s.a, 0, s.b, s.x), 1);
  EXPECT_EQ(s.x[0], 0);
  // Oversized systems are rejected with a message on stdout, which is captured here so it can be
  // checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(LUSolve(s.a, kS + 1, s.b, s.x), 0);
  EXPECT_EQ(GaussSeidelSolve(s.a, kS + 1, s.b, s.x), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("exceed the limit"), std::string::npos);
}

TEST(LUDecompose, StartsFromTheIdentityPermutation) {
  // A decomposition must not depend on whatever an earlier one left behind.
  System swap(2, {0, 1, 1, 0}, {});
  ASSERT_EQ(LUDecompose(swap.a, 2), 1);
  EXPECT_EQ(LUPermutation()[0], 1);
  EXPECT_EQ(LUPermutation()[1], 0);
  System plain(2, {2, 1, 1, 3}, {});
  ASSERT_EQ(LUDecompose(plain.a, 2), 1);
  EXPECT_EQ(LUPermutation()[0], 0);
  EXPECT_EQ(LUPermutation()[1], 1);
  // For rows (2, 1) and (1, 3) with no swap, l(1,0) = 1 / 2 and u(1,1) = 3 - 0.5 * 1 = 2.5, both
  // stored in place in a.
  EXPECT_FLOAT_EQ(plain.a[kS], 0.5f);          // l(1,0)
  EXPECT_FLOAT_EQ(plain.a[kS + 1], 2.5f);      // u(1,1)
}

TEST(LUDecompose, PermutationIsPerThread) {
  System swap(2, {0, 1, 1, 0}, {});
  ASSERT_EQ(LUDecompose(swap.a, 2), 1);
  std::thread other([] {
    System plain(2, {2, 1, 1, 3}, {});
    LUDecompose(plain.a, 2);
  });
  other.join();
  EXPECT_EQ(LUPermutation()[0], 1);
}

TEST(GaussSeidel, ConvergesOrReportsFailure) {
  System diag(3, {2, 0, 0, 0, 4, 0, 0, 0, 5}, {2, 8, -5});
  EXPECT_EQ(GaussSeidelSolve(diag.a, 3, diag.b, diag.x), 1);
  EXPECT_FLOAT_EQ(diag.x[0], 1);
  EXPECT_FLOAT_EQ(diag.x[1], 2);
  EXPECT_FLOAT_EQ(diag.x[2], -1);

  System dominant(2, {4, 1, 1, 3}, {1, 2});
  EXPECT_EQ(GaussSeidelSolve(dominant.a, 2, dominant.b, dominant.x), 1);
  // 4x + y = 1 and x + 3y = 2 give x = 1/11 and y = 7/11.
  EXPECT_NEAR(dominant.x[0], 1.0f / 11, 1e-6f);
  EXPECT_NEAR(dominant.x[1], 7.0f / 11, 1e-6f);

  // Off-diagonal entries of 3 outweigh the diagonal of 1, so the sweeps grow instead of settling.
  System diverging(2, {1, 3, 3, 1}, {1, 1});
  EXPECT_EQ(GaussSeidelSolve(diverging.a, 2, diverging.b, diverging.x), 0);

  System zeroDiagonal(2, {0, 1, 1, 0}, {1, 1});
  EXPECT_EQ(GaussSeidelSolve(zeroDiagonal.a, 2, zeroDiagonal.b, zeroDiagonal.x), 0);

  EXPECT_EQ(GaussSeidelSolve(diag.a, 0, diag.b, diag.x), 1);
}

TEST(GaussSeidel, StartsFromTheGivenValues) {
  // Already at the solution: the first sweep's residual is zero.
  System s(2, {4, 1, 1, 3}, {5, 4});
  s.x[0] = 1;
  s.x[1] = 1;
  // 4 + 1 = 5 and 1 + 3 = 4, so x = (1, 1) already solves the system. The exact checks require the
  // solver to leave it unchanged.
  EXPECT_EQ(GaussSeidelSolve(s.a, 2, s.b, s.x), 1);
  EXPECT_EQ(s.x[0], 1);
  EXPECT_EQ(s.x[1], 1);
}

}  // namespace
