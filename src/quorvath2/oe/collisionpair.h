// Narrow phase and collision response of one object pair.
//
//   CollisionPair::Detect(A, B, pair, step)
//     poses of A and B (position, scale, rotation, displacement = velocity *
//     step, spin = angvelocity * step), timeOfImpact = 1, contacts emptied,
//     then the tree walk of the two collision shapes. Reads the objects and
//     writes only the pair, so it may run on a physics worker: a stale
//     rotation cache is recomputed into the pose, never stored back.
//
//   CollisionPair::Respond(A, B, pair, step) -> bool   (game thread only)
//     impulses along the contact normals (restitution 0.9, no friction),
//     summed over the closing contacts and applied once divided by their
//     number; angular speed clamped to 5; both objects told through
//     Object::OnCollision while standing at the time of impact. True when a
//     response was applied. A and B in the order given to Detect.
//
//   CollisionPair::ResolveInline(A, B, step) -> bool   (game thread only)
//     Detect and Respond on a pair record of its own.
//
// The functions are declared as static members of CollisionPair in
// collisionrecords.h; this header is what callers include.
#pragma once

#include "quorvath2/oe/collisionrecords.h"
