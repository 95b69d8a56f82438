// Contact generation between the triangles of two collision-tree leaves (or a
// leaf and a sphere). Each generator turns one leaf pair into contacts
// appended to the pair's list; normals point from the pair's first body
// (poseA) towards the second (poseB).
//
//   SweptTriangleContacts   mesh/mesh over one step: separating-axis test on
//                           moving triangles, may lower timeOfImpact
//   StaticTriangleContacts  mesh/line, standing still: one edge piercing
//   SphereTriangleContact   mesh/sphere: nearest triangle point in radius
//
// No state, no locks: a generator reads the shared trees and writes only the
// pair record of its own job, on the game thread or a physics worker.
#pragma once

#include <cstdint>

#include "quorvath2/oe/collisionrecords.h"

struct OBBFace;

// How one triangle lies along one axis.
//   map 0: all three projections at one level (face across the axis)
//       1: two lowest together, highest alone (edge low, vertex high)
//       2: lowest alone, two highest together (vertex low, edge high)
//       3: all distinct (vertex at each end)
// Projections within 0.001 of each other count as together.
struct ProjectionConfig {
  int32_t map;
  int32_t order[3];  // vertex indices by projection, lowest first
  float min;
  float max;
  float middle;  // projection of vertex order[1]
  GVector axis;  // unnormalised
};

// Mesh against mesh, both moving over the step (0 to 1). The triangles first
// touch at the latest entry time over the separating axes and stop touching
// at the earliest exit time; when they touch within the step, not later
// than pair.timeOfImpact, the contacts of the triangles advanced to that
// time are appended. Only when contacts were appended and the time is
// strictly lower does it become the new timeOfImpact, the earlier contacts
// being dropped. Absent faces, faces that look the same way and triangles
// that cannot meet within the step leave the pair unchanged.
void SweptTriangleContacts(const OBBFace* faceA, const OBBFace* faceB, CollisionPair& pair);

// Stores axis and classifies the projections of the three vertices on it.
void ProjectTriangle(const GVector& axis, const GVector* vertices, ProjectionConfig* out);

// Fills map, order, min, max and middle from the projections of vertices
// 0, 1 and 2.
void ClassifyProjections(ProjectionConfig* out, float d0, float d1, float d2);

// One axis of the swept test. speedA/speedB are the vertices' displacements
// along the axis, by vertex index. The axis's entry time (0 when the
// intervals overlap or touch now) raises *first when later, recording side
// and both configurations (ties keep the earlier axis); its exit time lowers
// *last. Returns false when the triangles cannot meet within the step: they
// never close on this axis, close only after the step, or *first > *last.
//   side 0: intervals overlap now; 1: B below A; 2: B above A.
// Start with *first below 0 and *last = +inf.
bool UpdateFirstContact(const ProjectionConfig& a, const ProjectionConfig& b, const float speedA[3],
                        const float speedB[3], ProjectionConfig* savedA, ProjectionConfig* savedB,
                        int32_t* side, float* first, float* last);

// Appends the contacts of the features that touch along the saved axis.
void ContactSetFromConfigs(const GVector* a, const GVector& nA, const ProjectionConfig& cA,
                           const GVector* b, const GVector& nB, const ProjectionConfig& cB,
                           int32_t side, ContactList& list);

// Mesh against line, standing still: at most one contact where an edge of one
// triangle pierces the other (A's edges first, normal -nB; then B's edges,
// normal nA). A triangle whose third corner repeats its first (a line) offers
// one segment. timeOfImpact is left alone.
void StaticTriangleContacts(const OBBFace* faceA, const OBBFace* faceB, CollisionPair& pair);

// True with *point when segment q-r meets the plane n . x = c inside the
// triangle (edges count as inside).
bool SegmentCrossesTriangle(const GVector* triangle, const GVector& q, const GVector& r,
                            const GVector& n, float c, GVector* point);

// Mesh (placed by poseA) against a sphere: one contact at the triangle's
// point nearest the centre when strictly within the radius, with the
// triangle's world normal negated. Returns whether a contact was appended.
bool SphereTriangleContact(const OBBFace* face, const Sphere& sphere, CollisionPair& pair);
