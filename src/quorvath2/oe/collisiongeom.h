// Small geometric routines of the collision system: closest points and
// squared distances between points, segments and triangles, a point-in-prism
// test, and the routines that turn two touching features (an edge and a face,
// or two faces) into contacts.
//
// Conventions:
//   triangle      three GVectors T0, T1, T2 one after another; edges in visit
//                 order: edge 0 = (T0, T1), edge 1 = (T1, T2), edge 2 = (T2, T0)
//   (s, t)        names the triangle point T0 + s (T1 - T0) + t (T2 - T0)
//   r             names the segment point P + r (Q - P)
//
// Everything is single precision on squared distances, without square roots
// and without state; the routines run at the same time on the game thread and
// on the physics workers. Contact routines only append to the list they get.
// Every frame works; the callers pass world coordinates.
#pragma once

#include "quorvath2/oe/collisionrecords.h"

// Closest points of the lines through P-Q and E-F (s on the first, t on the
// second). Returns 1 when both parameters lie in [0, 1]; 0 when not, or when a
// segment is degenerate (every coordinate difference below 1e-6, outputs not
// written); -1 when the lines are parallel (outputs not written).
int SegmentSegmentClosest(const GVector& p, const GVector& q, const GVector& e, const GVector& f,
                          float* s, float* t);

// Squared distance between the segments, each parameter clamped to [0, 1] on
// its own and written back. When the segments are degenerate the caller's s
// and t are clamped and used. Parallel lines give 1e30 and leave s and t.
float SegmentSegmentDistanceSq(const GVector& p, const GVector& q, const GVector& e,
                               const GVector& f, float* s, float* t);

// Squared distance from point to segment start-end; t (optional) gets the
// clamped parameter of the closest point. A zero-length segment measures to
// start with t = 0.
float PointSegmentDistanceSq(const GVector& point, const GVector& start, const GVector& end,
                             float* t = nullptr);

// radiusSquared > squared distance from point to the segment (strict).
bool PointNearSegment(const GVector& start, const GVector& end, const GVector& point,
                      float radiusSquared);

// Inside or on the boundary of the infinite prism through the triangle along
// normal. Only the normal's direction matters: it decides which winding is
// inside. A degenerate triangle (zero normal) accepts every point.
bool PointInTrianglePrism(const GVector& point, const GVector* triangle, const GVector& normal);

// Squared distance from point to triangle; optional closest point and its
// triangle parameters.
float PointTriangleDistanceSq(const GVector& point, const GVector* triangle,
                              GVector* closest = nullptr, float* s = nullptr, float* t = nullptr);

// Squared distance between segment P-Q and the triangle; optional r on the
// segment and (s, t) on the triangle. 0 when the segment crosses the triangle.
float SegmentTriangleDistanceSq(const GVector& p, const GVector& q, const GVector* triangle,
                                float* r = nullptr, float* s = nullptr, float* t = nullptr);

// Squared distance between two triangles; optional parameters of the closest
// point on each.
float TriangleTriangleDistanceSq(const GVector* a, const GVector* b, float* sA = nullptr,
                                 float* tA = nullptr, float* sB = nullptr, float* tB = nullptr);

// Contacts of segment P-Q lying against the triangle: end points inside the
// prism, then crossings with the triangle's edges; at most three. Every
// contact has normal n, negated when `negate` is set.
void EdgeFaceContacts(const GVector& p, const GVector& q, const GVector* triangle,
                      const GVector& n, ContactList& list, bool negate);

// Contact where segment P-Q pierces the triangle in its plane n . X = d; a
// segment running along the plane is handed to EdgeFaceContacts.
void EdgePiercesFace(const GVector& p, const GVector& q, const GVector* triangle,
                     const GVector& n, ContactList& list, bool negate, float d);

// Contacts of two triangles in parallel planes: A's corners in B's prism
// (normal -nB), B's corners in A's prism (normal nA), then crossing edge
// pairs (on A's edge, normal nA).
void FaceFaceContacts(const GVector* a, const GVector& nA, const GVector* b, const GVector& nB,
                      ContactList& list);

// Contacts of two triangles that cross: A's edges piercing B (normal -nB) and
// B's edges piercing A (normal nA); nearly parallel faces go to
// FaceFaceContacts.
void CrossingTrianglesContacts(const GVector* a, const GVector& nA, const GVector* b,
                               const GVector& nB, ContactList& list);
