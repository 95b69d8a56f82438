// A reference of the atmosphere's colours computed straight from the
// scattering formulas, for the tests and the benchmark to hold the
// atmosphere against: the optical depth table, its look-up and the colour
// of one shell vertex. In float it follows the atmosphere's arithmetic
// closely enough to agree on every vertex; in double it checks the
// precision of chosen vertices away from the shadow's edges, where a step
// of the formulas (a sample in shadow ends the walk) turns rounding into
// visible differences.
#ifndef TESTS_NQ_FX_ATMOSPHEREREFERENCE_H
#define TESTS_NQ_FX_ATMOSPHEREREFERENCE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "nq/fx/fxatmosphere.h"

constexpr double kRefPi = 3.14159265358979323846;

// Radii 1000 and 1100, scale depths 0.25 and 0.1, the constants of the
// atmosphere; lambda are the three wavelengths.
template <class Real>
struct ReferenceAtmosphereOf {
    Real r = 1000, R = 1100, s = 1.0 / 100, hr = 0.25, hm = 0.1;
    Real kr = 0.0025, km = 0.0025, eSun = 7.5, g = -0.75;
    Real lambda4[3];
    std::vector<Real> table = std::vector<Real>(128 * 128 * 4);

    struct V3 {
        Real x, y, z;
        V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
        V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
        V3 operator*(Real k) const { return {x * k, y * k, z * k}; }
        Real dot(V3 o) const { return x * o.x + y * o.y + z * o.z; }
        Real len() const { return std::sqrt(dot(*this)); }
    };

    explicit ReferenceAtmosphereOf(const float lambda[3])
    {
        for (int c = 0; c < 3; ++c)
            lambda4[c] = std::pow(Real(lambda[c]), 4);
        for (int a = 0; a < 128; ++a) {
            const Real theta = std::acos(1 - 2.0 * a / 128);
            const V3 d = {std::sin(theta), std::cos(theta), 0};
            for (int k = 0; k < 128; ++k) {
                Real* e = &table[(a * 128 + k) * 4];
                const Real h = 1e-6 + r + k * (R - r) / 128;
                const V3 p = {0, h, 0};
                const Real b = 2 * p.dot(d), det = b * b - 4 * (p.dot(p) - r * r);
                if (det < 0 || ((-b - std::sqrt(det)) / 2 <= 0 && (std::sqrt(det) - b) / 2 <= 0)) {
                    e[0] = std::exp(-(h - r) * s / hr);
                    e[2] = std::exp(-(h - r) * s / hm);
                } else {
                    e[0] = 0.75 * table[((a - 1) * 128 + k) * 4];
                    e[2] = 0.75 * table[((a - 1) * 128 + k) * 4 + 2];
                }
                const Real far = (std::sqrt(b * b - 4 * (p.dot(p) - R * R)) - b) / 2, seg = far / 10;
                Real sr = 0, sm = 0;
                for (int n = 0; n < 10; ++n) {
                    const Real x = std::max(Real(0), ((p + d * (seg * (n + 0.5))).len() - r) * s);
                    sr += std::exp(-x / hr), sm += std::exp(-x / hm);
                }
                e[1] = sr * seg * s, e[3] = sm * seg * s;
            }
        }
    }
    void Look(Real x, Real y, Real out[4]) const
    {
        const Real fx = x * 127, fy = y * 127;
        const int ix = std::clamp(int(fx), 0, 126), iy = std::clamp(int(fy), 0, 126);
        const Real u = fx - ix, v = fy - iy;
        auto E = [this](int row, int col, int c) { return table[(row * 128 + col) * 4 + c]; };
        for (int c = 0; c < 4; ++c)
            out[c] = (1 - u) * (1 - v) * E(iy, ix, c) + u * (1 - v) * E(iy, ix + 1, c) +
                     (1 - u) * v * E(iy + 1, ix, c) + u * v * E(iy + 1, ix + 1, c);
    }
    // Colour of vertex v for the planet at p, light direction l, light
    // colour white: clamped to 1.
    void Colour(V3 p, V3 v, V3 l, Real out[3]) const
    {
        V3 c = p * -1.0;
        Real far = (v - c).len();
        const V3 d = (v - c) * (1 / far);
        const Real b = 2 * c.dot(d), det = std::max(Real(0), b * b - 4 * (c.dot(c) - R * R));
        const Real nearAt = (-b - std::sqrt(det)) / 2;
        bool above = true;
        Real camera[4] = {0, 0, 0, 0};
        if (nearAt <= 0) {
            const Real hc = c.len();
            above = hc >= v.len();
            Look((hc - r) * s, 0.5 - (above ? d * -1.0 : d).dot(c) / hc * 0.5, camera);
        } else {
            c = c + d * nearAt, far -= nearAt;
        }
        Real sumR[3] = {0, 0, 0}, sumM[3] = {0, 0, 0};
        const Real seg = far / 4;
        V3 q = c + d * (seg * 0.5);
        for (int n = 0; n < 4 && far > 1e-6; ++n) {
            const Real hq = q.len(), x = (hq - r) * s;
            Real light[4], sample[4];
            Look(x, 0.5 - l.dot(q) / hq * 0.5, light);
            if (light[0] < 1e-6)
                continue;
            Look(x, 0.5 - (above ? d * -1.0 : d).dot(q) / hq * 0.5, sample);
            const Real dr = (light[1] + (above ? sample[1] - camera[1] : camera[1] - sample[1])) * kr * 4 * kRefPi;
            const Real dm = (light[3] + (above ? sample[3] - camera[3] : camera[3] - sample[3])) * km * 4 * kRefPi;
            for (int k = 0; k < 3; ++k) {
                const Real att = std::exp(-dr / lambda4[k] - dm);
                sumR[k] += seg * s * light[0] * att;
                sumM[k] += seg * s * light[2] * att;
            }
            q = q + d * seg;
        }
        const Real mu = -d.dot(l);
        const Real phaseR = 0.75 * (1 + mu * mu);
        const Real phaseM = 1.5 * ((1 - g * g) / (2 + g * g)) * (1 + mu * mu) / std::pow(1 + g * g - 2 * g * mu, 1.5);
        for (int k = 0; k < 3; ++k)
            out[k] = std::min(Real(1), sumR[k] * kr * eSun * phaseR / lambda4[k] + sumM[k] * km * eSun * phaseM);
    }
};


// The colours (r, g, b) of every vertex of the inner shell and then the band
// of an atmosphere whose planet sits at planet with the sun's point at sun
// and a white light. The inner shell is not turned; the band sees the
// planet and the light through its orientation.
template <class Real>
std::vector<Real> ReferenceShellColours(const PlanetAtmosphere& atmosphere, const GVector& planet, const GVector& sun)
{
    using V3 = typename ReferenceAtmosphereOf<Real>::V3;
    const ReferenceAtmosphereOf<Real> reference(atmosphere.wavelength);
    const V3 p0 = {planet.x, planet.y, planet.z};
    const V3 l0 = {sun.x - planet.x, sun.y - planet.y, sun.z - planet.z};
    const V3 l = l0 * (1 / l0.len());
    Matrix3 m;
    QuatToMatrix3(&m, atmosphere.bandOrientation);
    auto turn = [&m](V3 v) {
        return V3{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                  m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
    };
    std::vector<Real> colours;
    for (const NQPrimitive* shell : {&atmosphere.inner, &atmosphere.outer}) {
        const bool band = shell == &atmosphere.outer;
        const float* v = shell->data.trianglearray.vertex;
        for (int i = 0; i < shell->count; ++i) {
            Real c[3];
            reference.Colour(band ? turn(p0) : p0, V3{v[3 * i], v[3 * i + 1], v[3 * i + 2]}, band ? turn(l) : l, c);
            colours.insert(colours.end(), c, c + 3);
        }
    }
    return colours;
}

using ReferenceAtmosphere = ReferenceAtmosphereOf<double>;
using FloatReferenceAtmosphere = ReferenceAtmosphereOf<float>;

#endif
