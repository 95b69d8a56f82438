// Eigen-decomposition of a symmetric 3x3 matrix by the cyclic Jacobi method.
#pragma once

// Writes the eigenvectors as the columns of v and the eigenvalues, in the same
// column order and unsorted, into d; returns the number of sweeps. The entries
// of a above the diagonal are overwritten; the diagonal is not written. After
// 50 sweeps without convergence a line goes to standard error, the outputs are
// left untouched and the result is 50.
int JacobiEigen(double v[3][3], double d[3], double a[3][3]);
// JacobiEigen without the eigenvalues.
int JacobiEigenvectors(double v[3][3], double a[3][3]);
