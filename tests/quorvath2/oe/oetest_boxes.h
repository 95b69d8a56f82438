// Test helpers for the box tests and distance queries: placed boxes from a
// rotation, their corners, brute-force separation, and small collision trees
// built in memory from a list of triangles.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "nq/utils/gvector.h"
#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/obbtree.h"

namespace oetest {

// Value-initialises the node, then gives it identity axes and the three half-extents; volumeProxy
// is their product, e.g. 1, 2, 3 gives 6. The centre and both children stay zeroed, so callers set
// them.
inline OBBNode MakeNode(float a0, float a1, float a2) {
  OBBNode n{};
  n.axes[0] = {1, 0, 0};
  n.axes[1] = {0, 1, 0};
  n.axes[2] = {0, 0, 1};
  n.halfExtents[0] = a0;
  n.halfExtents[1] = a1;
  n.halfExtents[2] = a2;
  n.volumeProxy = a0 * a1 * a2;
  return n;
}

// Returns the matrix that QuatToMatrix3 fills for q by value, so it can be used inline in
// expressions and initialisers.
inline Matrix3 RotationOf(const Quaternion& q) {
  Matrix3 m;
  QuatToMatrix3(&m, q);
  return m;
}

// The result is listed as x, y, z and then w, following the brace order: e.g. axis (0, 0, 2) and
// angle pi give sin(pi/2) = 1 and cos(pi/2) ≈ 0, so about (0, 0, 1, 0).
inline Quaternion AxisAngle(GVector axis, float angle) {
  axis = NormalizeOrZero(axis);
  float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// A box whose axes are the rows of rotation(q), at centre, unit scale.
inline PosedBox MakeBox(const GVector& centre, const Quaternion& q = QuatIdentity()) {
  Matrix3 m = RotationOf(q);
  PosedBox b{};
  // Row k of m is read from elements 3k to 3k + 2 and becomes axis k.
  for (int k = 0; k < 3; ++k) b.axes[k] = {m.m[3 * k], m.m[3 * k + 1], m.m[3 * k + 2]};
  b.centre = centre;
  b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
  return b;
}

// Bit k of i chooses the sign along axis k: i = 5 (binary 101) takes +axis0, -axis1 and +axis2.
// Each step is the half-extent times the box's scale on that axis.
inline void Corners(GVector out[8], const OBBNode& n, const PosedBox& b) {
  for (int i = 0; i < 8; ++i) {
    GVector c = b.centre;
    for (int k = 0; k < 3; ++k) {
      float s = (i >> k) & 1 ? 1.0f : -1.0f;
      c += b.axes[k] * (s * n.halfExtents[k] * b.scale[k]);
    }
    out[i] = c;
  }
}

// Largest gap between the corner intervals over the fifteen axes (negative
// when the boxes overlap), computed from explicit axes and corners.
inline float SeparationMargin(const OBBNode& na, const PosedBox& a, const OBBNode& nb,
                              const PosedBox& b) {
  GVector ca[8], cb[8];
  Corners(ca, na, a);
  Corners(cb, nb, b);
  // Holds the fifteen candidates of the separating-axis test: three face axes of each box and the
  // nine normalised cross products of one axis from each.
  std::vector<GVector> axes;
  for (int k = 0; k < 3; ++k) axes.push_back(a.axes[k]);
  for (int k = 0; k < 3; ++k) axes.push_back(b.axes[k]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes.push_back(NormalizeOrZero(Cross(a.axes[i], b.axes[j])));
  // Starts far below any real gap so that the first tested axis replaces it; if every axis were
  // skipped, -1e30 would be returned.
  float best = -1e30f;
  for (const GVector& l : axes) {
    // Skips any candidate shorter than about 0.7, which leaves out cross products that did not
    // normalise to unit length, such as those of parallel axes.
    if (LengthSquared(l) < 0.5f) continue;
    float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
    for (int i = 0; i < 8; ++i) {
      minA = std::fmin(minA, Dot(ca[i], l));
      maxA = std::fmax(maxA, Dot(ca[i], l));
      minB = std::fmin(minB, Dot(cb[i], l));
      maxB = std::fmax(maxB, Dot(cb[i], l));
    }
    // The gap on this axis is the larger of the two one-sided gaps: A on [0, 2] and B on [3, 5]
    // give 1 and -5, so 1.
    best = std::fmax(best, std::fmax(minB - maxA, minA - maxB));
  }
  return best;
}

// Squared distance from p to the placed box.
inline float PointBoxDistSq(const GVector& p, const OBBNode& n, const PosedBox& b) {
  GVector d = p - b.centre;
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    float t = Dot(d, b.axes[k]), a = n.halfExtents[k] * b.scale[k];
    // Distance outside the slab [-a, a] along axis k, zero inside: t = 3 and a = 1 give e = 2.
    // Summing squares over the three orthogonal axes gives the squared distance, 0 for a point
    // inside.
    float e = t < -a ? t + a : (t > a ? t - a : 0.0f);
    sum += e * e;
  }
  return sum;
}

// The fixed seed makes every run draw the same sequence, so random tests repeat exactly; each call
// builds a fresh distribution on the shared generator.
struct Rng {
  std::mt19937 gen{12345u};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
  GVector Vector(float lo, float hi) { return {Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)}; }
  // A random axis in the cube [-1, 1]^3 and an angle just inside (-pi, pi).
  Quaternion Rotation() { return AxisAngle(Vector(-1, 1), Uniform(-3.1f, 3.1f)); }
};

// A collision tree over a list of triangles, built in memory: axis-aligned
// boxes, leaves in list order, each inner node splitting its range in half
// (first half under childA).
class MemoryTree {
 public:
  // Every three consecutive corners form one face; corners beyond the last full triple are copied
  // but used by no face. Faces point into verts_, and nodes into faces_ and nodes_, which is why
  // copying is deleted.
  explicit MemoryTree(const std::vector<GVector>& triangleCorners) {
    size_t faceCount = triangleCorners.size() / 3;
    verts_ = triangleCorners;
    faces_.resize(faceCount);
    // n faces produce 2n - 1 nodes, so this capacity means emplace_back in Build never reallocates
    // and the child pointers taken from nodes_ stay valid.
    nodes_.reserve(faceCount * 2);
    for (size_t f = 0; f < faceCount; ++f) {
      for (int i = 0; i < 3; ++i) faces_[f].v[i] = &verts_[3 * f + i];
      // The normal is (v1 - v0) x (v2 - v1), so counter-clockwise corners seen from outside give
      // an outward normal.
      faces_[f].normal = NormalizeOrZero(Cross(verts_[3 * f + 1] - verts_[3 * f],
                                               verts_[3 * f + 2] - verts_[3 * f + 1]));
    }
    tree_ = OBBTree{};
    // With no faces, no node is built and numNodes ends at 0.
    if (faceCount > 0) Build(0, faceCount);
    tree_.numNodes = static_cast<uint32_t>(nodes_.size());
    tree_.numFaces = static_cast<uint32_t>(faceCount);
    tree_.numVerts = static_cast<uint32_t>(verts_.size());
    tree_.nodes = nodes_.data();
    tree_.faces = faces_.data();
    tree_.verts = verts_.data();
  }
  MemoryTree(const MemoryTree&) = delete;
  MemoryTree& operator=(const MemoryTree&) = delete;

  const OBBTree* tree() const { return &tree_; }
  const OBBFace& face(size_t i) const { return faces_[i]; }
  size_t faceCount() const { return faces_.size(); }

 private:
  // Builds in preorder: the node's slot is pushed before the recursion, so the root is index 0 and
  // childA's subtree comes before childB's.
  size_t Build(size_t first, size_t end) {
    size_t index = nodes_.size();
    nodes_.emplace_back();
    // Seeding both bounds with a real corner, rather than with extreme values, makes the box the
    // exact min/max of its corners.
    GVector lo = *faces_[first].v[0], hi = lo;
    for (size_t f = first; f < end; ++f)
      for (int i = 0; i < 3; ++i) {
        const GVector& v = *faces_[f].v[i];
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
      }
    GVector h = (hi - lo) * 0.5f;
    OBBNode n = MakeNode(h.x, h.y, h.z);
    n.centre = (lo + hi) * 0.5f;
    // A leaf is marked by a null childA, with childB pointing at its single face.
    if (end - first == 1) {
      n.childA = nullptr;
      n.childB = &faces_[first];
    } else {
      // For the range [0, 5), mid is 2, so childA gets two faces and childB three.
      size_t mid = first + (end - first) / 2;
      size_t a = Build(first, mid);
      size_t b = Build(mid, end);
      n.childA = &nodes_[a];
      n.childB = &nodes_[b];
    }
    // n is a local copy, so it is written into its reserved slot only after both children exist.
    nodes_[index] = n;
    return index;
  }

  std::vector<GVector> verts_;
  std::vector<OBBFace> faces_;
  std::vector<OBBNode> nodes_;
  OBBTree tree_;
};

// The twelve triangles of the cube [-h, h]^3, wound outwards.
inline std::vector<GVector> CubeTriangles(float h) {
  // For each axis, u and v are the next two axes in cyclic order. On the + side, p00, p10, p11
  // turn counter-clockwise seen from outside: for +x, (p10 - p00) x (p11 - p10) = (0, 2h, 0) x (0,
  // 0, 2h) points along +x. The - side reverses the order, and each square is split along its p00
  // to p11 diagonal.
  std::vector<GVector> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      auto corner = [&](float su, float sv) {
        float c[3];
        c[axis] = sign * h;
        c[u] = su * h;
        c[v] = sv * h;
        return GVector{c[0], c[1], c[2]};
      };
      GVector p00 = corner(-1, -1), p10 = corner(1, -1), p11 = corner(1, 1), p01 = corner(-1, 1);
      if (sign > 0) {
        out.insert(out.end(), {p00, p10, p11, p00, p11, p01});
      } else {
        out.insert(out.end(), {p00, p11, p10, p00, p01, p11});
      }
    }
  }
  return out;
}

}  // namespace oetest
