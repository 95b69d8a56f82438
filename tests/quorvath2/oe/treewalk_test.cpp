#include "quorvath2/oe/treewalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/oetest_boxes.h"

namespace {

using oetest::MemoryTree;

void ExpectVec(const GVector& expected, const GVector& actual, float tol = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

// A copy of a memory tree's record with its own bounding radius (the memory
// trees leave it 0); nodes and faces stay those of the memory tree.
OBBTree WithRadius(const MemoryTree& t, float radius) {
  OBBTree out = *t.tree();
  out.radius = radius;
  out.radiusSquared = radius * radius;
  return out;
}

CollisionShape Shape(int32_t kind, OBBTree* tree, float radius) {
  CollisionShape s;
  s.kind = kind;
  s.tree = tree;
  s.radius = radius;
  s.radiusSquared = radius * radius;
  s.scale[0] = s.scale[1] = s.scale[2] = 1.0f;
  return s;
}

// A tree of two leaves under one root, every box large enough never to be
// pruned. A leaf is a triangle, or a line (third corner repeats the first).
class TwoLeafTree {
 public:
  struct Leaf {
    GVector v[3];
    bool line;
  };
  TwoLeafTree(const Leaf& first, const Leaf& second, float rootVolume) {
    const Leaf* leaves[2] = {&first, &second};
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < 3; ++i) verts_[3 * f + i] = leaves[f]->v[i];
      faces_[f].v[0] = &verts_[3 * f];
      faces_[f].v[1] = &verts_[3 * f + 1];
      faces_[f].v[2] = leaves[f]->line ? &verts_[3 * f] : &verts_[3 * f + 2];
      faces_[f].normal = leaves[f]->line
                             ? GVector{0, 0, 0}
                             : NormalizeOrZero(Cross(verts_[3 * f + 1] - verts_[3 * f],
                                                     verts_[3 * f + 2] - verts_[3 * f + 1]));
      nodes_[1 + f] = oetest::MakeNode(50, 50, 50);
      nodes_[1 + f].childA = nullptr;
      nodes_[1 + f].childB = &faces_[f];
    }
    nodes_[0] = oetest::MakeNode(50, 50, 50);
    nodes_[0].volumeProxy = rootVolume;
    nodes_[0].childA = &nodes_[1];
    nodes_[0].childB = &nodes_[2];
    tree_ = OBBTree{};
    tree_.numNodes = 3;
    tree_.numFaces = 2;
    tree_.numVerts = 6;
    tree_.nodes = nodes_;
    tree_.faces = faces_;
    tree_.verts = verts_;
    tree_.radius = 100.0f;
    tree_.radiusSquared = 1e4f;
  }
  OBBTree* tree() { return &tree_; }

 private:
  GVector verts_[6];
  OBBFace faces_[2];
  OBBNode nodes_[3];
  OBBTree tree_;
};

// A one-leaf line tree from p to q, as the game-object layer keeps for a body.
struct LineTree {
  LineTree(const LineTree&) = delete;
  LineTree& operator=(const LineTree&) = delete;
  GVector verts[2];
  OBBFace face;
  OBBNode node;
  OBBTree tree;
  LineTree(const GVector& p, const GVector& q) {
    verts[0] = p;
    verts[1] = q;
    face.v[0] = &verts[0];
    face.v[1] = &verts[1];
    face.v[2] = &verts[0];
    face.normal = {0, 0, 0};
    GVector h = {std::fabs(q.x - p.x) * 0.5f, std::fabs(q.y - p.y) * 0.5f,
                 std::fabs(q.z - p.z) * 0.5f};
    node = oetest::MakeNode(h.x, h.y, h.z);
    node.centre = (p + q) * 0.5f;
    node.childA = nullptr;
    node.childB = &face;
    tree = OBBTree{};
    tree.numNodes = 1;
    tree.numFaces = 1;
    tree.numVerts = 2;
    tree.nodes = &node;
    tree.faces = &face;
    tree.verts = verts;
    tree.radius = std::sqrt(std::fmax(LengthSquared(p), LengthSquared(q)));
    tree.radiusSquared = tree.radius * tree.radius;
  }
};

// ---------------------------------------------------------------------------
// Dispatch on shape kinds

TEST(CollideShapes, KindsWithoutAnEntryYieldNothing) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 2.0f);
  LineTree line({0, 0, 2}, {0, 0, -2});
  struct Case {
    int32_t kindA, kindB;
    OBBTree* treeA;
    OBBTree* treeB;
  } cases[] = {
      {kShapeLine, kShapeLine, &line.tree, &line.tree},
      {kShapeSphere, kShapeSphere, &mesh, &mesh},
      {kShapeLine, kShapeSphere, &line.tree, &mesh},
      {kShapeSphere, kShapeLine, &mesh, &line.tree},
      {kShapeNone, kShapeMesh, &mesh, &mesh},
      {kShapeMesh, kShapeNone, &mesh, &mesh},
      {7, kShapeMesh, &mesh, &mesh},
      {kShapeMesh, kShapeLine, nullptr, &line.tree},  // mesh kind without a tree
      {kShapeSphere, kShapeMesh, &mesh, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kindA << "/" << c.kindB);
    CollisionPair pair;
    pair.poseB.position = {0.5f, 0, 0};
    CollideShapes(Shape(c.kindA, c.treeA, 1.0f), Shape(c.kindB, c.treeB, 1.0f), pair);
    EXPECT_TRUE(pair.contacts.empty());
    EXPECT_EQ(1.0f, pair.timeOfImpact);
  }
}

// The sphere walk answers the mesh and the sphere in either order with one
// contact whose normal points from the first object towards the second.
TEST(CollideShapes, MeshAndSphereInEitherOrder) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  const GVector meshAt = {10, 0, 0}, sphereAt = {11.3f, 0.1f, 0.2f};

  CollisionPair meshFirst;
  meshFirst.poseA.position = meshAt;
  meshFirst.poseB.position = sphereAt;
  CollideShapes(Shape(kShapeMesh, &mesh, 1.8f), Shape(kShapeSphere, &mesh, 0.5f), meshFirst);
  ASSERT_EQ(1u, meshFirst.contacts.size());
  EXPECT_EQ(0.0f, meshFirst.timeOfImpact);
  // The first touching triangle of the +x face (the half below its diagonal)
  // answers, not the nearer second one: the walk stops at the first contact.
  const GVector onFirstTriangle = {11, 0.15f, 0.15f};
  ExpectVec(onFirstTriangle, meshFirst.contacts[0].point);
  ExpectVec({1, 0, 0}, meshFirst.contacts[0].normal);
  ExpectVec(meshAt, meshFirst.poseA.position);

  CollisionPair sphereFirst;
  sphereFirst.poseA.position = sphereAt;
  sphereFirst.poseB.position = meshAt;
  sphereFirst.poseA.scale[0] = 3.0f;  // the sphere's scale must not reach the mesh
  CollideShapes(Shape(kShapeSphere, &mesh, 0.5f), Shape(kShapeMesh, &mesh, 1.8f), sphereFirst);
  ASSERT_EQ(1u, sphereFirst.contacts.size());
  EXPECT_EQ(0.0f, sphereFirst.timeOfImpact);
  ExpectVec(onFirstTriangle, sphereFirst.contacts[0].point);
  ExpectVec({-1, 0, 0}, sphereFirst.contacts[0].normal);
  // The exchange stays in the record.
  ExpectVec(meshAt, sphereFirst.poseA.position);
  ExpectVec(sphereAt, sphereFirst.poseB.position);
  EXPECT_EQ(3.0f, sphereFirst.poseB.scale[0]);
}

// A line through the top and bottom faces of a mesh, in either order: one
// contact per face crossed, time 0, normals from the first object towards
// the second.
TEST(CollideShapes, LineAndMeshInEitherOrder) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  LineTree line({0, 0, 3}, {0, 0, -3});
  const GVector lineAt = {0.5f, 0.25f, 0};
  struct Case {
    bool meshFirst;
    float normalSign;  // of the normal's z at the top face
  } cases[] = {{true, 1.0f}, {false, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meshFirst);
    CollisionPair pair;
    CollisionShape meshShape = Shape(kShapeMesh, &mesh, 1.8f);
    CollisionShape lineShape = Shape(kShapeLine, &line.tree, 3.0f);
    (c.meshFirst ? pair.poseB : pair.poseA).position = lineAt;
    if (c.meshFirst) {
      CollideShapes(meshShape, lineShape, pair);
    } else {
      CollideShapes(lineShape, meshShape, pair);
    }
    EXPECT_EQ(0.0f, pair.timeOfImpact);
    ASSERT_EQ(2u, pair.contacts.size());
    for (const Contact& contact : pair.contacts) {
      ExpectVec({0.5f, 0.25f, contact.point.z}, contact.point);
      EXPECT_NEAR(1.0f, std::fabs(contact.point.z), 1e-5f);
      ExpectVec({0, 0, c.normalSign * contact.point.z}, contact.normal);
    }
  }
}

TEST(CollideShapes, SphereApartFromTheMeshLeavesThePair) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  CollisionPair pair;
  pair.poseB.position = {1.6f, 0, 0};
  CollideShapes(Shape(kShapeMesh, &mesh, 1.8f), Shape(kShapeSphere, &mesh, 0.5f), pair);
  EXPECT_TRUE(pair.contacts.empty());
  EXPECT_EQ(1.0f, pair.timeOfImpact);
}

// ---------------------------------------------------------------------------
// Bounding-sphere pre-test

TEST(PreTest, StrictAndOnUnscaledTreeRadii) {
  MemoryTree cube(oetest::CubeTriangles(1));
  // The line at x = 0.5 pierces the cube whatever the declared radii; they
  // only decide whether the walk runs.
  LineTree line({0, 0, 3}, {0, 0, -3});
  line.tree.radius = 0.25f;
  struct Case {
    float cubeRadius;
    float scale;
    bool walks;
  } cases[] = {
      {0.25f, 1.0f, false},  // radii sum exactly to the distance
      {0.25f, 8.0f, false},  // the scale does not enlarge the radius
      {0.2501f, 1.0f, true},
      {0.1f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cubeRadius << " scale " << c.scale);
    OBBTree mesh = WithRadius(cube, c.cubeRadius);
    CollisionPair pair;
    for (float& s : pair.poseA.scale) s = c.scale;
    pair.poseB.position = {0.5f, 0, 0};
    StaticTreeCollide(&mesh, &line.tree, pair);
    EXPECT_EQ(c.walks, !pair.contacts.empty());
    EXPECT_EQ(c.walks ? 0.0f : 1.0f, pair.timeOfImpact);

    CollisionPair swept;
    for (float& s : swept.poseA.scale) s = c.scale;
    swept.poseB.position = {0.5f, 0, 0};
    OBBTree other = WithRadius(cube, 0.25f);
    SweptTreeCollide(&mesh, &other, swept);
    EXPECT_EQ(c.walks, !swept.contacts.empty());
  }
}

// ---------------------------------------------------------------------------
// Split rule of the pair walks

// Two triangles at z = 0 and z = 1 against two vertical lines at x = -0.5 and
// x = 0.5: every leaf pair yields one contact at (line x, 0, triangle z), so
// the list shows the order in which the leaf pairs were visited.
std::vector<GVector> StaticVisitOrder(float volumeA, float volumeB) {
  auto triangle = [](float z) {
    return TwoLeafTree::Leaf{{{-2, -2, z}, {2, -2, z}, {0, 3, z}}, false};
  };
  auto line = [](float x) { return TwoLeafTree::Leaf{{{x, 0, 3}, {x, 0, -3}, {}}, true}; };
  TwoLeafTree a(triangle(0), triangle(1), volumeA);
  TwoLeafTree b(line(-0.5f), line(0.5f), volumeB);
  CollisionPair pair;
  StaticTreeCollide(a.tree(), b.tree(), pair);
  EXPECT_EQ(0.0f, pair.timeOfImpact);
  std::vector<GVector> points;
  for (const Contact& c : pair.contacts) {
    points.push_back(c.point);
    ExpectVec({0, 0, 1}, c.normal);  // A's face normal, from A towards B
  }
  return points;
}

TEST(StaticWalk, EqualVolumesSplitTheFirstTree) {
  const std::vector<GVector> splitA = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {-0.5f, 0, 1}, {0.5f, 0, 1}};
  const std::vector<GVector> splitB = {{-0.5f, 0, 0}, {-0.5f, 0, 1}, {0.5f, 0, 0}, {0.5f, 0, 1}};
  struct Case {
    float volumeA, volumeB;
    const std::vector<GVector>* order;
  } cases[] = {{5, 5, &splitA}, {6, 5, &splitA}, {5, 6, &splitB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volumeA << " vs " << c.volumeB);
    std::vector<GVector> got = StaticVisitOrder(c.volumeA, c.volumeB);
    ASSERT_EQ(c.order->size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) ExpectVec((*c.order)[i], got[i]);
  }
}

// ---------------------------------------------------------------------------
// Swept walk

// A upward triangle in z = 0 (with a far second leaf, so the walk splits)
// and B its mirror image facing down. Started at (2, 2, 1) and closing by
// (-4, -4, -2), B first touches A a quarter through the step, at A's corner
// (0, 1, 0).
struct SweptSetup {
  MemoryTree triangleA{std::vector<GVector>{
      {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 10, 0}, {11, 10, 0}, {10, 11, 0}}};
  MemoryTree triangleB{std::vector<GVector>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
  OBBTree treeA = WithRadius(triangleA, 20.0f);
  OBBTree treeB = WithRadius(triangleB, 2.0f);
  CollisionShape shapeA = Shape(kShapeMesh, &treeA, 20.0f);
  CollisionShape shapeB = Shape(kShapeMesh, &treeB, 2.0f);
};

TEST(SweptWalk, ApproachingTrianglesMeetAtTheirTimeOfImpact) {
  SweptSetup s;
  CollisionPair pair;
  pair.poseB.position = {2, 2, 1};
  pair.poseB.displacement = {-4, -4, -2};
  CollideShapes(s.shapeA, s.shapeB, pair);
  EXPECT_FLOAT_EQ(0.25f, pair.timeOfImpact);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({0, 1, 0}, pair.contacts[0].point);
  ExpectVec({0, 0, 1}, pair.contacts[0].normal);

  // The same meeting seen from B moving A the other way round.
  CollisionPair moved;
  moved.poseA.position = {-2, -2, -1};
  moved.poseA.displacement = {4, 4, 2};
  SweptTreeCollide(&s.treeA, &s.treeB, moved);
  EXPECT_FLOAT_EQ(0.25f, moved.timeOfImpact);
  ASSERT_EQ(1u, moved.contacts.size());
  ExpectVec({-1, 0, -0.5f}, moved.contacts[0].point);
}

TEST(SweptWalk, MovingApartOrTooSlowYieldsNothing) {
  SweptSetup s;
  const GVector displacements[] = {{0, 0, 2}, {-0.4f, -0.4f, -0.2f}, {4, 4, 2}};
  for (const GVector& d : displacements) {
    SCOPED_TRACE(testing::Message() << d.x << "," << d.z);
    CollisionPair pair;
    pair.poseB.position = {2, 2, 1};
    pair.poseB.displacement = d;
    CollideShapes(s.shapeA, s.shapeB, pair);
    EXPECT_TRUE(pair.contacts.empty());
    EXPECT_EQ(1.0f, pair.timeOfImpact);
  }
}

bool PointBefore(const Contact& a, const Contact& b) {
  if (a.point.x != b.point.x) return a.point.x < b.point.x;
  if (a.point.y != b.point.y) return a.point.y < b.point.y;
  return a.point.z < b.point.z;
}

// The iterative walk reaches the same time and the same contacts (in another
// order) as the recursive one, for meshes of uneven triangles under any pose.
TEST(SweptWalk, IterativeWalkFindsTheSameContacts) {
  oetest::Rng rng;
  std::vector<GVector> tris;
  for (int i = 0; i < 24; ++i) {
    GVector c = rng.Vector(-1.5f, 1.5f);
    for (int k = 0; k < 3; ++k) tris.push_back(c + rng.Vector(-0.6f, 0.6f));
  }
  MemoryTree a(tris), b(oetest::CubeTriangles(1));
  int touching = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    CollisionPair recursive;
    recursive.poseA.position = rng.Vector(-3, 3);
    recursive.poseA.rotation = oetest::RotationOf(rng.Rotation());
    recursive.poseA.displacement = rng.Vector(-2, 2);
    recursive.poseA.spin = rng.Vector(-0.3f, 0.3f);
    recursive.poseB.rotation = oetest::RotationOf(rng.Rotation());
    recursive.poseB.displacement = rng.Vector(-2, 2);
    for (float& sc : recursive.poseB.scale) sc = rng.Uniform(0.5f, 1.5f);
    CollisionPair iterative = recursive;

    SweptBox boxA, boxB;
    PlaceSweptBox(&boxA, a.tree()->nodes[0], recursive.poseA);
    PlaceSweptBox(&boxB, b.tree()->nodes[0], recursive.poseB);
    SweptWalk(a.tree()->nodes[0], b.tree()->nodes[0], boxA, boxB, recursive);
    SweptWalkIterative(a.tree()->nodes[0], b.tree()->nodes[0], iterative);

    EXPECT_EQ(recursive.timeOfImpact, iterative.timeOfImpact);
    ASSERT_EQ(recursive.contacts.size(), iterative.contacts.size());
    std::sort(recursive.contacts.begin(), recursive.contacts.end(), PointBefore);
    std::sort(iterative.contacts.begin(), iterative.contacts.end(), PointBefore);
    for (size_t i = 0; i < recursive.contacts.size(); ++i) {
      ExpectVec(recursive.contacts[i].point, iterative.contacts[i].point, 1e-6f);
      ExpectVec(recursive.contacts[i].normal, iterative.contacts[i].normal, 1e-6f);
    }
    if (!recursive.contacts.empty()) ++touching;
  }
  EXPECT_GT(touching, 20);  // the poses exercise real contacts
}

// Two upward triangles side by side (equal volumes, so A splits first) and
// their mirror images closing on them, each meeting its own partner at the
// same time. The recursive walk lists the childA pair's contacts first; the
// stack pops the childB pairs first, so its list is the reverse.
TEST(SweptWalk, IterativeWalkHandlesTheChildBPairFirst) {
  auto up = [](float x) {
    return TwoLeafTree::Leaf{{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, false};
  };
  auto down = [](float x) {
    return TwoLeafTree::Leaf{{{x, 0, 0}, {x, 1, 0}, {x + 1, 0, 0}}, false};
  };
  TwoLeafTree a(up(0), up(5), 5);
  TwoLeafTree b(down(0), down(5), 5);
  CollisionPair recursive;
  recursive.poseB.position = {2, 2, 1};
  recursive.poseB.displacement = {-4, -4, -2};
  CollisionPair iterative = recursive;
  SweptBox boxA, boxB;
  PlaceSweptBox(&boxA, a.tree()->nodes[0], recursive.poseA);
  PlaceSweptBox(&boxB, b.tree()->nodes[0], recursive.poseB);
  SweptWalk(a.tree()->nodes[0], b.tree()->nodes[0], boxA, boxB, recursive);
  SweptWalkIterative(a.tree()->nodes[0], b.tree()->nodes[0], iterative);

  EXPECT_FLOAT_EQ(0.25f, recursive.timeOfImpact);
  EXPECT_EQ(recursive.timeOfImpact, iterative.timeOfImpact);
  ASSERT_EQ(recursive.contacts.size(), iterative.contacts.size());
  const size_t n = recursive.contacts.size();
  ASSERT_GE(n, 2u);
  // The childA pair meets at A's corner (0, 1, 0), the childB pair at (5, 1, 0).
  EXPECT_LT(recursive.contacts[0].point.x, 1.0f);
  EXPECT_GT(recursive.contacts[n - 1].point.x, 4.0f);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    ExpectVec(recursive.contacts[n - 1 - i].point, iterative.contacts[i].point, 1e-6f);
  }
}

// ---------------------------------------------------------------------------
// Segment query

struct Hit {
  GVector point, normal;
};

int CollectHit(const GVector* point, const GVector* normal, void* user) {
  static_cast<std::vector<Hit>*>(user)->push_back({*point, *normal});
  return 0;
}

TEST(SegmentQuery, HitsReportEveryContactAndMissesNone) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree tree = WithRadius(cube, 1.8f);
  const float scale[3] = {2, 1, 1};
  const GVector at = {10, 0, 0};
  Matrix3 identity;
  Matrix3Identity(&identity);
  struct Case {
    GVector start, end;
    std::vector<float> hitX;  // x of the expected contacts, any order
  } cases[] = {
      {{5, 0.2f, 0.3f}, {15, 0.2f, 0.3f}, {8, 12}},      // through both x faces
      {{15, 0.2f, 0.3f}, {11, 0.2f, 0.3f}, {12}},        // stops inside
      {{9, 0.2f, -5}, {9, 0.2f, 5}, {9, 9}},             // along +z
      {{9.5f, -0.3f, 5}, {9.5f, -0.3f, -5}, {9.5f, 9.5f}},  // along -z
      {{5, 1.5f, 0}, {15, 1.5f, 0}, {}},                 // passes above
      {{5, 0.2f, 0.3f}, {7.5f, 0.2f, 0.3f}, {}},         // ends short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.z);
    std::vector<Hit> hits;
    float result = OBBTree::SegmentQuery(&tree, at, identity, scale, c.start, c.end, CollectHit,
                                         &hits);
    EXPECT_EQ(c.hitX.empty() ? 1.0f : 0.0f, result);
    ASSERT_EQ(c.hitX.size(), hits.size());
    std::vector<float> xs;
    for (const Hit& h : hits) {
      xs.push_back(h.point.x);
      // On the segment's line.
      EXPECT_NEAR(0.0f, PointSegmentDistanceSq(h.point, c.start, c.end), 1e-6f);
      EXPECT_NEAR(1.0f, LengthSquared(h.normal), 1e-4f);
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(c.hitX[i], xs[i], 1e-4f);
  }
}

TEST(SegmentQuery, FarStartSkipsTheWalkAndZeroLengthTouchesNothing) {
  MemoryTree cube(oetest::CubeTriangles(1));
  Matrix3 identity;
  Matrix3Identity(&identity);
  const float unit[3] = {1, 1, 1};
  std::vector<Hit> hits;
  // The segment crosses the cube, but its start lies radius + length away.
  OBBTree small = WithRadius(cube, 0.5f);
  EXPECT_EQ(1.0f, OBBTree::SegmentQuery(&small, {0, 0, 0}, identity, unit, {-5, 0.1f, 0},
                                        {-0.5f, 0.1f, 0}, CollectHit, &hits));
  EXPECT_TRUE(hits.empty());
  OBBTree enough = WithRadius(cube, 0.52f);
  EXPECT_EQ(0.0f, OBBTree::SegmentQuery(&enough, {0, 0, 0}, identity, unit, {-5, 0.1f, 0},
                                        {-0.5f, 0.1f, 0}, CollectHit, &hits));
  EXPECT_EQ(1u, hits.size());
  hits.clear();
  EXPECT_EQ(1.0f, OBBTree::SegmentQuery(&enough, {0, 0, 0}, identity, unit, {0.2f, 0.1f, 0},
                                        {0.2f, 0.1f, 0}, CollectHit, &hits));
  EXPECT_TRUE(hits.empty());
}

// ---------------------------------------------------------------------------
// Cylinder query

TEST(IntersectsCylinder, RadiusEqualToTheDistanceTouches) {
  MemoryTree flat(std::vector<GVector>{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
  Matrix3 identity;
  Matrix3Identity(&identity);
  const float unit[3] = {1, 1, 1};
  const GVector at = {0, 0, 4};
  struct Case {
    GVector start, end;
    float radius;
    bool touches;
  } cases[] = {
      {{-0.5f, 0, 4.5f}, {0.5f, 0, 4.5f}, 0.5f, true},   // parallel, exactly at the radius
      {{-0.5f, 0, 4.5f}, {0.5f, 0, 4.5f}, 0.49f, false},
      {{0, 0, 6}, {0, 0, 2}, 0.0f, true},                // crosses the triangle
      {{3, 0, 5}, {3, 0, 3}, 2.2f, false},               // sqrt(5) from corner (1, -1)
      {{3, 0, 5}, {3, 0, 3}, 2.25f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << " r " << c.radius);
    EXPECT_EQ(c.touches,
              OBBTree::IntersectsCylinder(flat.tree(), at, identity, unit, c.start, c.end,
                                          c.radius));
  }
}

// Exact against a brute-force distance to every placed triangle.
TEST(IntersectsCylinder, MatchesEveryTriangleUnderAnyPose) {
  oetest::Rng rng;
  MemoryTree cube(oetest::CubeTriangles(1));
  int touching = 0, checked = 0;
  for (int round = 0; round < 400; ++round) {
    BodyPose pose;
    pose.position = rng.Vector(-2, 2);
    pose.rotation = oetest::RotationOf(rng.Rotation());
    for (float& sc : pose.scale) sc = rng.Uniform(0.5f, 2.0f);
    GVector start = rng.Vector(-5, 5), end = rng.Vector(-5, 5);
    float radius = rng.Uniform(0.0f, 1.5f);
    float best = 1e30f;
    for (size_t f = 0; f < cube.faceCount(); ++f) {
      GVector tri[3];
      for (int i = 0; i < 3; ++i) tri[i] = PlaceTreePoint(pose, *cube.face(f).v[i]);
      best = std::fmin(best, SegmentTriangleDistanceSq(start, end, tri));
    }
    if (std::fabs(best - radius * radius) < 1e-3f) continue;
    bool expected = best <= radius * radius;
    ++checked;
    touching += expected;
    EXPECT_EQ(expected, OBBTree::IntersectsCylinder(cube.tree(), pose.position, pose.rotation,
                                                    pose.scale, start, end, radius))
        << round;
  }
  EXPECT_GT(touching, 40);
  EXPECT_GT(checked - touching, 40);
}

// ---------------------------------------------------------------------------
// Callback entry and point motion

TEST(CollideShapesWithCallback, ReportsContactsAndStartsFromTwo) {
  MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  LineTree line({0, 0, 3}, {0, 0, -3});
  Matrix3 identity;
  Matrix3Identity(&identity);
  const float unit[3] = {1, 1, 1};
  const GVector zero = {0, 0, 0};
  std::vector<Hit> hits;

  // Meshes that never come close: the search leaves its start value.
  float far = CollideShapesWithCallback(Shape(kShapeMesh, &mesh, 1.8f),
                                        Shape(kShapeMesh, &mesh, 1.8f), {0, 0, 0}, identity,
                                        unit, {10, 0, 0}, identity, unit, zero, zero, zero, zero,
                                        CollectHit, &hits);
  EXPECT_EQ(2.0f, far);
  EXPECT_TRUE(hits.empty());

  // A line through the mesh: contacts reported, time 0.
  float through = CollideShapesWithCallback(
      Shape(kShapeMesh, &mesh, 1.8f), Shape(kShapeLine, &line.tree, 3.0f), {0, 0, 0}, identity,
      unit, {0.5f, 0.25f, 0}, identity, unit, zero, zero, zero, zero, CollectHit, &hits);
  EXPECT_EQ(0.0f, through);
  ASSERT_EQ(2u, hits.size());  // one per face the line crosses
  for (const Hit& h : hits) {
    EXPECT_NEAR(0.5f, h.point.x, 1e-5f);
    EXPECT_NEAR(0.25f, h.point.y, 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(h.point.z), 1e-5f);
  }
  EXPECT_NE(hits[0].point.z, hits[1].point.z);

  // Approaching meshes: the displacements reach the swept walk.
  hits.clear();
  SweptSetup s;
  float swept = CollideShapesWithCallback(s.shapeA, s.shapeB, {0, 0, 0}, identity, unit,
                                          {2, 2, 1}, identity, unit, {1, 1, 0.5f},
                                          {-3, -3, -1.5f}, zero, zero, CollectHit, &hits);
  EXPECT_FLOAT_EQ(0.25f, swept);
  ASSERT_EQ(1u, hits.size());
  ExpectVec({0.25f, 1.25f, 0.125f}, hits[0].point);
}

TEST(PointVelocity, DisplacementPlusOffsetCrossSpin) {
  ExpectVec({1, -1, 0}, PointVelocity({1, 0, 0}, {1, 0, 0}, {0, 0, 1}));
  ExpectVec({0, 0, 0}, PointVelocity({0, 0, 0}, {0, 0, 0}, {3, 2, 1}));
  ExpectVec({2, 0, -3}, PointVelocity({0, 3, 0}, {2, 0, 0}, {1, 0, 0}));
}

}  // namespace
