// The fifteen separating axes of two oriented boxes, shared by the box tests
// and the tree-to-tree distance bound. Internal to the collision code.
#pragma once

#include "nq/utils/gvector.h"

// The rotation terms of one box pair, computed once per test: Rij = Ai . Bj,
// |Rij| + 1e-6, the projections of T = centre B - centre A on A's axes, and
// the scaled half-extents.
struct BoxPairFrame {
  float r[3][3];
  float absR[3][3];
  float tA[3];
  float a[3];
  float b[3];
};

void MakeBoxPairFrame(BoxPairFrame* f, const GVector* axesA, const GVector* axesB,
                      const GVector& t, const float* a, const float* b);

// Projection s of T and radius sum r on one axis. Numbering: 0..2 = Ai,
// 3..5 = Bj, 6 + 3i + j = Ai x Bj (unnormalised).
void BoxAxisProjection(const BoxPairFrame& f, int axis, float* s, float* r);
