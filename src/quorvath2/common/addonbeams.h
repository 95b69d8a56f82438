// The segment pick shared by the lightning gun, the client's screen pick and
// the beam shot.
#pragma once

#include "nq/utils/gvector.h"

class Object;

// Where the pick hit its object (world coordinates).
struct SegmentPickHit {
    GVector point{0.0f, 0.0f, 0.0f};
    GVector normal{0.0f, 0.0f, 0.0f};
};

// The object, other than `exclude`, whose collision tree (shape kinds 1 and
// 2) the segment start -> end hits nearest to start, among the objects of
// the octree in the cylinder of `radius` around the segment; null when none.
// `distanceSquared` (optional) receives the squared distance from start to
// the first hit point, or |end - start|^2 without a hit; `hit` (optional)
// the hit point and normal. Game thread only: the candidate list is one
// reused process-wide list.
Object* PickObjectOnSegment(Object* exclude, const GVector& start, const GVector& end, float* distanceSquared,
                            float radius, SegmentPickHit* hit = nullptr);
