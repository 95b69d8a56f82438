// Box tests of the collision walks. Each answers true when it finds an axis
// that certainly separates the node's placed box from the other volume, and
// the walk then prunes the node or pair; false only means "walk on".
//
// Only the node's half-extents are read; each is multiplied by the placed
// box's scale component of the same index. All four are pure functions and
// run on the game thread and the physics workers alike.
#pragma once

struct OBBNode;
struct PosedBox;
struct SweptBox;
struct Sphere;
struct Capsule;
struct GVector;

// Separating-axis test of two oriented boxes on their fifteen axes, with
// 1e-6 added to every |Ai . Bj| in a radius. Touching boxes (|s| == r) are
// not apart.
bool PosedBoxesApart(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                     const PosedBox& boxB);

// Two boxes moving through the step: apart when one of the fifteen axes
// separates them on the same side at the start and at the end of the step,
// or when an axis across the relative motion separates them throughout it.
bool SweptBoxesApart(const OBBNode& nodeA, const OBBNode& nodeB, const SweptBox& boxA,
                     const SweptBox& boxB);

// A box against a sphere: its three face axes, then the axis from the box
// centre towards the sphere centre.
bool SphereBoxApart(const OBBNode& node, const Sphere& sphere, const PosedBox& box);

// A box against a segment with a radius, starting at `start` and running
// along capsule.axis.
bool CapsuleBoxApart(const OBBNode& node, const PosedBox& box, const Capsule& capsule,
                     const GVector& start);
