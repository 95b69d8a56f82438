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

TEST(PreTest, StaticIsStrictAndOnUnscaledTreeRadii) {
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
  }
}

// The swept walk tests the radii times each body's largest scale component
// against the least distance of the positions over the step. Two unit cubes
// that overlap or meet within the step: any walk finds contacts, so the
// radii (declared far too small) alone decide whether it runs.
TEST(PreTest, SweptUsesScaledRadiiAndTheStepsLeastDistance) {
  MemoryTree cube(oetest::CubeTriangles(1));
  struct Case {
    const char* name;
    float radiusA, radiusB;
    GVector scaleA;
    float scaleB;  // every component
    GVector positionB;
    GVector displacementA, displacementB;
    bool walks;
  } cases[] = {
      {"sum equals the distance", 0.25f, 0.25f, {1, 1, 1}, 1, {0.5f, 0, 0}, {}, {}, false},
      {"just above", 0.2501f, 0.25f, {1, 1, 1}, 1, {0.5f, 0, 0}, {}, {}, true},
      // Unscaled 1 + 0.25 falls short of 2.5; scaled by 3 it reaches.
      {"scale on A", 1, 0.25f, {3, 3, 3}, 1, {2.5f, 0, 0}, {}, {}, true},
      {"largest component of A", 1, 0.25f, {1, 1, 3}, 1, {0, 0, 2.5f}, {}, {}, true},
      {"scale on B", 0.25f, 1, {1, 1, 1}, 3, {2.5f, 0, 0}, {}, {}, true},
      {"B flies through A", 0.25f, 0.25f, {1, 1, 1}, 1, {20, 0, 0}, {}, {-40, 0, 0}, true},
      {"A flies through B", 0.25f, 0.25f, {1, 1, 1}, 1, {20, 0, 0}, {40, 0, 0}, {}, true},
      {"least distance equals the sum", 0.25f, 0.25f, {1, 1, 1}, 1, {20, 0.5f, 0}, {},
       {-40, 0, 0}, false},
      {"least distance just below", 0.2501f, 0.25f, {1, 1, 1}, 1, {20, 0.5f, 0}, {},
       {-40, 0, 0}, true},
      {"closest only after the step", 0.25f, 0.25f, {1, 1, 1}, 1, {20, 0, 0}, {}, {-10, 0, 0},
       false},
      {"moving apart", 0.25f, 0.25f, {1, 1, 1}, 1, {20, 0, 0}, {}, {40, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OBBTree treeA = WithRadius(cube, c.radiusA);
    OBBTree treeB = WithRadius(cube, c.radiusB);
    CollisionPair pair;
    pair.poseA.scale[0] = c.scaleA.x;
    pair.poseA.scale[1] = c.scaleA.y;
    pair.poseA.scale[2] = c.scaleA.z;
    for (float& s : pair.poseB.scale) s = c.scaleB;
    pair.poseB.position = c.positionB;
    pair.poseA.displacement = c.displacementA;
    pair.poseB.displacement = c.displacementB;
    SweptTreeCollide(&treeA, &treeB, pair);
    EXPECT_EQ(c.walks, !pair.contacts.empty());
    EXPECT_EQ(c.walks, pair.timeOfImpact < 1.0f);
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
// (-4, -4, -2), B reaches A's plane half-way through the step, lying exactly
// on A: the contacts are A's three corners.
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
  EXPECT_FLOAT_EQ(0.5f, pair.timeOfImpact);
  const GVector corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ASSERT_EQ(3u, pair.contacts.size());
  for (int i = 0; i < 3; ++i) {
    ExpectVec(corners[i], pair.contacts[i].point);
    ExpectVec({0, 0, 1}, pair.contacts[i].normal);
  }

  // The same meeting with A moving the other way round: A's corners,
  // advanced to the time of impact, land on the same points.
  CollisionPair moved;
  moved.poseA.position = {-2, -2, -1};
  moved.poseA.displacement = {4, 4, 2};
  SweptTreeCollide(&s.treeA, &s.treeB, moved);
  EXPECT_FLOAT_EQ(0.5f, moved.timeOfImpact);
  ASSERT_EQ(3u, moved.contacts.size());
  for (int i = 0; i < 3; ++i) ExpectVec(corners[i], moved.contacts[i].point);
}

// Bodies closing on each other are found at their first contact, with the
// contacts on the touching faces at that time. Two unit cubes (half-extent
// 1) and two triangles, A at rest at the origin, B moving. Normals point
// from A towards B: along the closing axis, or along a face that the
// leading feature grazes at its border (those never close).
TEST(SweptWalk, FirstContactOfClosingBodies) {
  MemoryTree cube(oetest::CubeTriangles(1));
  MemoryTree up(std::vector<GVector>{{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}});
  // Facing down, tilted: its lowest corner (0, 0, 0.5) leads.
  MemoryTree tilted(std::vector<GVector>{{0, 0, 0.5f}, {0, 1, 1.5f}, {1, 0, 1}});
  OBBTree cubeTree = WithRadius(cube, std::sqrt(3.0f));
  OBBTree upTree = WithRadius(up, 3.0f);
  OBBTree tiltedTree = WithRadius(tilted, 2.0f);
  // The turned cube's half-width along x: cos 0.2 + sin 0.2.
  const float turnedHalf = std::cos(0.2f) + std::sin(0.2f);
  struct Case {
    const char* name;
    const OBBTree* treeA;
    const OBBTree* treeB;
    GVector positionB;
    float turnB;  // about z, radians
    GVector displacementB;
    float timeOfImpact;
    int axis;  // contacts lie at `plane` along this world axis
    float plane;
    GVector towards;  // from A to B along the closing axis
  } cases[] = {
      {"turned cube, 8 units in one step", &cubeTree, &cubeTree, {3, 0, 0}, 0.2f, {-8, 0, 0},
       (3.0f - 1.0f - turnedHalf) / 8.0f, 0, 1.0f, {1, 0, 0}},
      {"tilted triangle 0.5 above, closing 2", &upTree, &tiltedTree, {0, 0, 0}, 0, {0, 0, -2},
       0.25f, 2, 0.0f, {0, 0, 1}},
      {"aligned cubes 1 apart, closing 2", &cubeTree, &cubeTree, {3, 0, 0}, 0, {-2, 0, 0}, 0.5f,
       0, 1.0f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionPair pair;
    pair.poseB.position = c.positionB;
    pair.poseB.rotation = oetest::RotationOf(oetest::AxisAngle({0, 0, 1}, c.turnB));
    pair.poseB.displacement = c.displacementB;
    SweptTreeCollide(c.treeA, c.treeB, pair);
    EXPECT_NEAR(c.timeOfImpact, pair.timeOfImpact, 1e-4f);
    EXPECT_FALSE(pair.contacts.empty());
    float closing = 0.0f;
    for (const Contact& contact : pair.contacts) {
      const float at[3] = {contact.point.x, contact.point.y, contact.point.z};
      EXPECT_NEAR(c.plane, at[c.axis], 1e-4f);
      EXPECT_GT(Dot(contact.normal, c.towards), -1e-6f);
      closing = std::fmax(closing, Dot(contact.normal, c.towards));
    }
    EXPECT_GT(closing, 0.95f);
  }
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

// Point first, then normal: contacts at one point may carry different normals.
bool ContactBefore(const Contact& a, const Contact& b) {
  const float ka[6] = {a.point.x, a.point.y, a.point.z, a.normal.x, a.normal.y, a.normal.z};
  const float kb[6] = {b.point.x, b.point.y, b.point.z, b.normal.x, b.normal.y, b.normal.z};
  return std::lexicographical_compare(ka, ka + 6, kb, kb + 6);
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
    std::sort(recursive.contacts.begin(), recursive.contacts.end(), ContactBefore);
    std::sort(iterative.contacts.begin(), iterative.contacts.end(), ContactBefore);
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
// stack pops the childB pairs first, so its list has the two blocks
// exchanged.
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

  EXPECT_FLOAT_EQ(0.5f, recursive.timeOfImpact);
  EXPECT_EQ(recursive.timeOfImpact, iterative.timeOfImpact);
  ASSERT_EQ(recursive.contacts.size(), iterative.contacts.size());
  // The childA pair meets at x 0 to 1, the childB pair at x 5 to 6: the
  // recursive list holds the childA block first, the iterative one second.
  const size_t n = recursive.contacts.size();
  size_t childA = 0;
  while (childA < n && recursive.contacts[childA].point.x < 3.0f) ++childA;
  ASSERT_GT(childA, 0u);
  ASSERT_LT(childA, n);
  const size_t childB = n - childA;
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const size_t from = i < childB ? childA + i : i - childB;
    ExpectVec(recursive.contacts[from].point, iterative.contacts[i].point, 1e-6f);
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
  EXPECT_FLOAT_EQ(0.5f, swept);
  // A's corners advanced by half its displacement.
  ASSERT_EQ(3u, hits.size());
  ExpectVec({0.5f, 0.5f, 0.25f}, hits[0].point);
  ExpectVec({1.5f, 0.5f, 0.25f}, hits[1].point);
  ExpectVec({0.5f, 1.5f, 0.25f}, hits[2].point);
}

TEST(PointVelocity, DisplacementPlusOffsetCrossSpin) {
  ExpectVec({1, -1, 0}, PointVelocity({1, 0, 0}, {1, 0, 0}, {0, 0, 1}));
  ExpectVec({0, 0, 0}, PointVelocity({0, 0, 0}, {0, 0, 0}, {3, 2, 1}));
  ExpectVec({2, 0, -3}, PointVelocity({0, 3, 0}, {2, 0, 0}, {1, 0, 0}));
}

}  // namespace
