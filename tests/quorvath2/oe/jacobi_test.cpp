// Jacobi eigen-decomposition of symmetric 3x3 matrices.
#include "quorvath2/oe/jacobi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Wraps a 3x3 array so a table of test matrices can be a plain array of structs.
struct Sym {
    double m[3][3];
};

TEST(JacobiTest, DiagonalMatrixTakesNoSweep)
{
    double a[3][3] = {{3, 0, 0}, {0, -1, 0}, {0, 0, 7}};
    double v[3][3], d[3];
    // No off-diagonal entry needs a rotation, so no sweep runs. The eigenvalues are the diagonal
    // in its original order, and v stays the identity.
    EXPECT_EQ(JacobiEigen(v, d, a), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i], a[i][i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
    }
}

// A v = lambda v for every column, the columns orthonormal, the entries above
// the diagonal annihilated and everything else of the input untouched.
TEST(JacobiTest, ColumnsAreOrthonormalEigenvectors)
{
    // The cases include a nearly diagonal matrix, a rank-one one, entries spread over many
    // magnitudes, and an all-equal matrix with a repeated eigenvalue.
    const Sym cases[] = {
        {{{2, 1, 0}, {1, 2, 0}, {0, 0, 3}}},
        {{{4, -2, 1}, {-2, 5, 3}, {1, 3, -6}}},
        {{{1, 1e-9, 0}, {1e-9, 1, 0}, {0, 0, 1}}},
        {{{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}},          // rank one
        {{{1e6, 3, -2e5}, {3, 0.5, 1e-3}, {-2e5, 1e-3, 42}}},
        {{{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}},
    };
    for (const Sym& c : cases) {
        double a[3][3], v[3][3], d[3];
        memcpy(a, c.m, sizeof a);
        int sweeps = JacobiEigen(v, d, a);
        EXPECT_GT(sweeps, 0);
        EXPECT_LT(sweeps, 50);
        // The scale is the largest absolute entry, so the residual tolerance 1e-9 * scale widens
        // with the matrix; for the 1e6 case it is 1e-3.
        double scale = 0;
        for (const auto& row : c.m)
            for (double x : row)
                scale = std::max(scale, std::fabs(x));
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) {
                double av = 0;
                for (int j = 0; j < 3; ++j)
                    av += c.m[i][j] * v[j][k];
                EXPECT_NEAR(av, d[k] * v[i][k], 1e-9 * scale);
            }
            for (int l = 0; l < 3; ++l) {
                double dot = 0;
                for (int i = 0; i < 3; ++i)
                    dot += v[i][k] * v[i][l];
                EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
            }
        }
        // Only the strict upper triangle of a is zeroed; the diagonal and lower triangle must
        // still equal the input.
        EXPECT_EQ(a[0][1], 0.0);
        EXPECT_EQ(a[0][2], 0.0);
        EXPECT_EQ(a[1][2], 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                EXPECT_EQ(a[i][j], c.m[i][j]);
    }
}

TEST(JacobiTest, KnownEigenvaluesAndTheVectorOnlyForm)
{
    double a[3][3] = {{2, 1, 0}, {1, 2, 0}, {0, 0, 3}};
    double b[3][3];
    memcpy(b, a, sizeof a);
    double v[3][3], d[3], w[3][3];
    int sweeps = JacobiEigen(v, d, a);
    EXPECT_NEAR(d[0], 1.0, 1e-12);
    EXPECT_NEAR(d[1], 3.0, 1e-12);
    EXPECT_NEAR(d[2], 3.0, 1e-12);
    // On a fresh copy, the vector-only form takes the same number of sweeps and gives
    // bit-identical vectors, as memcmp checks.
    EXPECT_EQ(JacobiEigenvectors(w, b), sweeps);
    EXPECT_EQ(memcmp(v, w, sizeof v), 0);
}

TEST(JacobiTest, NoConvergenceLeavesTheOutputsAndSaysSo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double a[3][3] = {{1, nan, 0}, {nan, 1, 0}, {0, 0, 1}};
    double v[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, d[3] = {8, 8, 8};
    testing::internal::CaptureStderr();
    // With NaN entries the off-diagonal sum never reaches zero, so the call runs to the cap of 50
    // sweeps, returns 50 and prints the message. The outputs keep their fill values of 9 and 8.
    EXPECT_EQ(JacobiEigen(v, d, a), 50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "eigen: too many iterations in Jacobi transform (50).\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i], 8.0);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(v[i][j], 9.0);
    }
}

} // namespace
