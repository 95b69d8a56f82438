// Cyclic Jacobi eigen-decomposition of a symmetric 3x3 matrix, in double
// precision. Each sweep annihilates the off-diagonal entries (0,1), (0,2),
// (1,2) in turn with plane rotations accumulated into v; small rotations are
// skipped during the first three sweeps (threshold 0.2 * sum / 9) and entries
// negligible next to the diagonal are zeroed from sweep 4 on.
#include "quorvath2/oe/jacobi.h"

#include <cmath>
#include <cstdio>

namespace {

enum { kMaxSweeps = 50 };

// (x, y) -> (x - s (y + x tau), y + s (x - y tau))
void Rotate(double& x, double& y, double s, double tau)
{
    double g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

struct Pair {
    int p, q;
    int x0, x1, y0, y1; // the other off-diagonal pair turned with (p, q)
};

const Pair kPairs[3] = {
    {0, 1, 0, 2, 1, 2},
    {0, 2, 0, 1, 1, 2},
    {1, 2, 0, 1, 0, 2},
};

struct State {
    double v[3][3];
    double b[3], d[3], z[3];
};

void RotatePair(State& st, double a[3][3], const Pair& pr, int sweep, double tresh)
{
    const int p = pr.p, q = pr.q;
    double& apq = a[p][q];
    double g = 100.0 * std::fabs(apq);
    if (sweep > 3 && std::fabs(st.d[p]) + g == std::fabs(st.d[p]) &&
        std::fabs(st.d[q]) + g == std::fabs(st.d[q])) {
        apq = 0.0;
        return;
    }
    if (!(std::fabs(apq) > tresh))
        return;
    double h = st.d[q] - st.d[p];
    double t;
    if (std::fabs(h) + g == std::fabs(h)) {
        t = apq / h;
    } else {
        double theta = 0.5 * h / apq;
        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        if (theta < 0.0)
            t = -t;
    }
    double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c, tau = s / (1.0 + c);
    h = t * apq;
    st.z[p] -= h;
    st.z[q] += h;
    st.d[p] -= h;
    st.d[q] += h;
    apq = 0.0;
    Rotate(a[pr.x0][pr.x1], a[pr.y0][pr.y1], s, tau);
    for (int j = 0; j < 3; ++j)
        Rotate(st.v[j][p], st.v[j][q], s, tau);
}

} // namespace

int JacobiEigen(double v[3][3], double d[3], double a[3][3])
{
    State st{};
    for (int i = 0; i < 3; ++i) {
        st.v[i][i] = 1.0;
        st.b[i] = st.d[i] = a[i][i];
    }
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm == 0.0) {
            for (int i = 0; i < 3; ++i) {
                d[i] = st.d[i];
                for (int j = 0; j < 3; ++j)
                    v[i][j] = st.v[i][j];
            }
            return sweep;
        }
        double tresh = sweep < 3 ? 0.2 * sm / 9.0 : 0.0;
        for (const Pair& pr : kPairs)
            RotatePair(st, a, pr, sweep, tresh);
        for (int i = 0; i < 3; ++i) {
            st.b[i] += st.z[i];
            st.d[i] = st.b[i];
            st.z[i] = 0.0;
        }
    }
    fprintf(stderr, "eigen: too many iterations in Jacobi transform (%d).\n", int(kMaxSweeps));
    return kMaxSweeps;
}

int JacobiEigenvectors(double v[3][3], double a[3][3])
{
    double scratch[3];
    return JacobiEigen(v, scratch, a);
}
