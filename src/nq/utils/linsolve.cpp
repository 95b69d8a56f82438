// Small dense linear systems: LU with partial pivoting and Gauss-Seidel.
//
// A is n x n in rows of 15 floats (element (i, j) at a[15 i + j]). The LU
// factors overwrite A in place, rows addressed through the permutation:
//
//   row perm[i]:  l(i,0) l(i,1) ... l(i,i-1) | u(i,i) u(i,i+1) ... u(i,n-1)
//
// The permutation is per thread, so solvers on different threads do not
// disturb each other.
#include <cmath>
#include <cstdio>

#include "nq/utils/matrix4.h"

namespace {

constexpr int kStride = kLinearSystemMaxUnknowns;
constexpr float kPivotMin = 1e-15f;

thread_local int t_perm[kLinearSystemMaxUnknowns];

inline float& At(float* a, int i, int j) { return a[kStride * i + j]; }
inline float At(const float* a, int i, int j) { return a[kStride * i + j]; }

bool SizeOk(const char* who, int n) {
  if (n <= kLinearSystemMaxUnknowns) return true;
  std::printf("%s: %d unknowns exceed the limit of %d\n", who, n, kLinearSystemMaxUnknowns);
  return false;
}

}  // namespace

const int* LUPermutation() { return t_perm; }

int LUDecompose(float* a, int n) {
  if (!SizeOk("LUDecompose", n)) return 0;
  for (int i = 0; i < n; ++i) t_perm[i] = i;
  for (int j = 0; j < n - 1; ++j) {
    int best = j;
    float bestAbs = std::fabs(At(a, t_perm[j], j));
    for (int k = j + 1; k < n; ++k) {
      float v = std::fabs(At(a, t_perm[k], j));
      if (v > bestAbs) {
        bestAbs = v;
        best = k;
      }
    }
    if (!(bestAbs >= kPivotMin)) return 0;
    int tmp = t_perm[j];
    t_perm[j] = t_perm[best];
    t_perm[best] = tmp;
    int pivot = t_perm[j];
    for (int k = j + 1; k < n; ++k) {
      int r = t_perm[k];
      float l = At(a, r, j) / At(a, pivot, j);
      At(a, r, j) = l;
      for (int m = j + 1; m < n; ++m) At(a, r, m) -= l * At(a, pivot, m);
    }
  }
  // The last pivot gets the same test as the others: a matrix singular only
  // in its last column must not pass as solvable.
  if (n >= 1 && !(std::fabs(At(a, t_perm[n - 1], n - 1)) >= kPivotMin)) return 0;
  return 1;
}

int LUSolve(float* a, int n, float* b, float* x) {
  if (!LUDecompose(a, n)) return 0;
  if (n <= 0) return 1;
  const int* p = t_perm;
  for (int i = 1; i < n; ++i) {
    double sum = b[p[i]];
    for (int j = 0; j < i; ++j) sum -= double(At(a, p[i], j)) * b[p[j]];
    b[p[i]] = static_cast<float>(sum);
  }
  x[n - 1] = b[p[n - 1]] / At(a, p[n - 1], n - 1);
  for (int j = n - 2; j >= 0; --j) {
    double sum = b[p[j]];
    for (int k = j + 1; k < n; ++k) sum -= double(At(a, p[j], k)) * x[k];
    x[j] = static_cast<float>(sum / At(a, p[j], j));
  }
  return 1;
}

int SolveLinearSystem(float* a, int n, float* b, float* x) { return LUSolve(a, n, b, x); }

int GaussSeidelSolve(const float* a, int n, const float* b, float* x) {
  if (n <= 0) return 1;
  if (!SizeOk("GaussSeidelSolve", n)) return 0;
  constexpr int kMaxSweeps = 9;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
      double r = b[i];
      for (int j = 0; j < n; ++j) r -= double(At(a, i, j)) * x[j];
      x[i] += static_cast<float>(r / At(a, i, i));
      // NaN residuals (a zero diagonal) never count as converged.
      if (!(std::fabs(r) <= largest)) largest = std::isnan(r) ? INFINITY : std::fabs(r);
    }
    if (largest < 1e-6) return 1;
  }
  return 0;
}
