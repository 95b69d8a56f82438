// Overlap tests of simple query volumes against the octrees' axis-aligned
// cells. Both tests are conservative: false means the volume certainly
// misses the cell, true only that it may reach it (a volume passing just
// outside an edge or corner of the cell can still answer true).
#pragma once

#include "nq/utils/gvector.h"

// An axis-aligned box: min corner, then max corner.
struct AABBQuery {
  GVector min;
  GVector max;
};

// A cube by centre and half edge length.
struct CubeQuery {
  GVector centre;
  float halfSize;
};

// A segment with a radius, prepared once per query (see MakeCapsuleQuery).
// When |end - start|^2 < 1e-8 the length is 0 and the direction is left
// unnormalised (end - start).
struct CapsuleQuery {
  GVector start;
  GVector end;
  float radius;
  float length;       // |end - start|
  GVector direction;  // (end - start) / length
  GVector midpoint;   // (start + end) / 2
};

// Fills every derived field of a capsule query from its segment and radius.
CapsuleQuery MakeCapsuleQuery(const GVector& start, const GVector& end, float radius);

// The sphere's bounding cube against the box; touching counts as overlap.
bool SphereOverlapsAABB(const GVector& centre, float radius, const AABBQuery& box);

// Separating-axis test of the segment against the cube on the three world
// axes and the three axes direction x world axis, every radius widened by the
// capsule's radius. A capsule of length 0 never overlaps.
bool CapsuleOverlapsCube(const CapsuleQuery& q, const CubeQuery& cube);
