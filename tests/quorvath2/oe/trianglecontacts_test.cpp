#include "quorvath2/oe/trianglecontacts.h"

#include <gtest/gtest.h>


#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// A face over its own three vertices, as a tree leaf holds it.
struct TestFace {
  GVector verts[3];
  OBBFace face;

  TestFace(GVector a, GVector b, GVector c) {
    verts[0] = a;
    verts[1] = b;
    verts[2] = c;
    for (int i = 0; i < 3; ++i) face.v[i] = &verts[i];
    face.normal = NormalizeOrZero(Cross(b - a, c - b));
  }
};

// A line shape's leaf: the third corner repeats the first.
struct LineFace {
  GVector verts[2];
  OBBFace face;

  LineFace(GVector a, GVector b) {
    verts[0] = a;
    verts[1] = b;
    face.v[0] = &verts[0];
    face.v[1] = &verts[1];
    face.v[2] = &verts[0];
    face.normal = {0.0f, 0.0f, 0.0f};
  }
};

void ExpectVec(const GVector& expected, const GVector& actual, float tol = 1e-5f) {
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

void ExpectContacts(const ContactList& expected, const ContactList& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectVec(expected[i].point, actual[i].point);
    ExpectVec(expected[i].normal, actual[i].normal);
  }
}

// QuatToMatrix3 of a quarter turn about +z, written out exactly: the rows,
// the body's axes in the world, are (0, -1, 0), (1, 0, 0), (0, 0, 1).
const Matrix3 kQuarterTurnZ = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};

// ---------------------------------------------------------------------------
// Classification of three projections

struct ClassifyCase {
  float d[3];
  int32_t map;
  int32_t order[3];
  float min, max, middle;
};

TEST(ClassifyProjections, EveryBranchAndTolerance) {
  const ClassifyCase cases[] = {
      {{0, 1, 2}, 3, {0, 1, 2}, 0, 2, 1},
      {{0, 0, 0}, 0, {0, 1, 2}, 0, 0, 0},
      {{0, 0.0005f, 1}, 1, {0, 1, 2}, 0, 1, 0.0005f},   // two lowest together
      {{0, 1, 1.0009f}, 2, {0, 1, 2}, 0, 1.0009f, 1},   // two highest together
      {{0, 2, 1}, 3, {0, 2, 1}, 0, 2, 1},
      {{0, 2, 0.0005f}, 1, {0, 2, 1}, 0, 2, 0.0005f},
      {{1, 2, 0}, 3, {2, 0, 1}, 0, 2, 1},
      {{2, 2, 0}, 2, {2, 0, 1}, 0, 2, 2},
      {{2, 1, 0}, 3, {2, 1, 0}, 0, 2, 1},
      {{2, 0, 0}, 1, {2, 1, 0}, 0, 2, 0},
      {{2, 0, 1}, 3, {1, 2, 0}, 0, 2, 1},
      {{2, 0, 2}, 2, {1, 2, 0}, 0, 2, 2},
      {{1, 0, 2}, 3, {1, 0, 2}, 0, 2, 1},
      {{0.0008f, 0, -0.0008f}, 0, {0, 1, 2}, 0.0008f, -0.0008f, 0},  // within tolerance: file order
      // 0.001f lies just above 0.001 once widened: distinct, where a
      // single-precision comparison would call the two together.
      {{0, 0.001f, 1}, 3, {0, 1, 2}, 0, 1, 0.001f},
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d[0] << " " << c.d[1] << " " << c.d[2]);
    ProjectionConfig out;
    ClassifyProjections(&out, c.d[0], c.d[1], c.d[2]);
    EXPECT_EQ(c.map, out.map);
    EXPECT_EQ(c.order[0], out.order[0]);
    EXPECT_EQ(c.order[1], out.order[1]);
    EXPECT_EQ(c.order[2], out.order[2]);
    EXPECT_FLOAT_EQ(c.min, out.min);
    EXPECT_FLOAT_EQ(c.max, out.max);
    EXPECT_FLOAT_EQ(c.middle, out.middle);
  }
}

TEST(ProjectTriangle, KeepsTheUnnormalisedAxis) {
  const GVector v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ProjectionConfig out;
  ProjectTriangle({2, 0, 0}, v, &out);
  ExpectVec({2, 0, 0}, out.axis);
  EXPECT_EQ(1, out.map);  // vertices 0 and 2 at 0, vertex 1 at 2
  EXPECT_FLOAT_EQ(2.0f, out.max);
  EXPECT_EQ(1, out.order[2]);
}

// ---------------------------------------------------------------------------
// One axis of the swept test

ProjectionConfig Interval(float d0, float d1, float d2) {
  ProjectionConfig c;
  c.axis = {1, 0, 0};
  ClassifyProjections(&c, d0, d1, d2);
  return c;
}

struct AxisState {
  ProjectionConfig savedA{};
  ProjectionConfig savedB{};
  int32_t side = -1;
  float first = -1.0f;
  float last = INFINITY;

  bool Update(const ProjectionConfig& a, const ProjectionConfig& b, const float speedA[3],
              const float speedB[3]) {
    return UpdateFirstContact(a, b, speedA, speedB, &savedA, &savedB, &side, &first, &last);
  }
};

// One axis: entry and exit times of single axes, from rest.
TEST(UpdateFirstContact, EntryAndExitOfOneAxis) {
  struct Case {
    const char* name;
    float a[3], b[3];  // projections by vertex index
    float speedA[3], speedB[3];
    bool meets;
    int32_t side;
    float first, last;
  };
  const Case cases[] = {
      // A from 2 to 4, B from 0 to 1 rising at 4: enters at 0.25, leaves
      // above A at 1.0.
      {"below, passing through", {2, 3, 4}, {0, 1, 0}, {0, 0, 0}, {4, 4, 4}, true, 1, 0.25f, 1.0f},
      // B's lower vertex 0 outruns its leading vertex 1: it enters first.
      {"below, trailing vertex overtakes", {2, 3, 4}, {0.5f, 1, 0}, {0, 0, 0}, {6, 1, 0}, true, 1,
       0.25f, INFINITY},
      // A's top vertex dives past its other two and meets B's lead first.
      {"below, A's vertex closes", {2, 3, 4}, {0, 1, 0}, {0, 0, -6}, {0, 1, 0}, true, 1,
       3.0f / 7.0f, INFINITY},
      {"above, falling", {0, 1, 0}, {3, 2, 2.5f}, {0, 0, 0}, {-4, -4, -4}, true, 2, 0.25f, 0.75f},
      {"overlap, leaving upwards", {0, 1, 2}, {1.5f, 3, 2}, {0, 0, 0}, {2, 2, 2}, true, 0, 0.0f,
       0.25f},
      {"touching, at rest", {0, 1, 2}, {2, 3, 4}, {0, 0, 0}, {0, 0, 0}, true, 0, 0.0f, INFINITY},
      {"below, moving apart", {2, 3, 4}, {0, 1, 0}, {0, 0, 0}, {-1, -1, -1}, false, -1, -1, INFINITY},
      {"above, at rest", {2, 3, 4}, {5, 6, 5}, {0, 0, 0}, {0, 0, 0}, false, -1, -1, INFINITY},
      {"below, too slow", {2, 3, 4}, {0, 1, 0}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false, -1, -1,
       INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisState s;
    const ProjectionConfig a = Interval(c.a[0], c.a[1], c.a[2]);
    const ProjectionConfig b = Interval(c.b[0], c.b[1], c.b[2]);
    EXPECT_EQ(c.meets, s.Update(a, b, c.speedA, c.speedB));
    EXPECT_EQ(c.side, s.side);
    EXPECT_FLOAT_EQ(c.first, s.first);
    EXPECT_FLOAT_EQ(c.last, s.last);
    if (c.side >= 0) {
      EXPECT_FLOAT_EQ(a.max, s.savedA.max);
      EXPECT_FLOAT_EQ(b.max, s.savedB.max);
    }
  }
}

// Over several axes the first contact is the latest entry, the last contact
// the earliest exit; the axis of the latest entry keeps side and records.
TEST(UpdateFirstContact, LatestEntryEarliestExit) {
  const float still[3] = {0, 0, 0};
  const float up[3] = {4, 4, 4};
  const float up40[3] = {40, 40, 40};
  const float up8[3] = {8, 8, 8};
  AxisState s;
  // Overlapping now: entry 0, no exit.
  ASSERT_TRUE(s.Update(Interval(0, 1, 2), Interval(1, 3, 2), still, still));
  EXPECT_EQ(0.0f, s.first);
  EXPECT_EQ(0, s.side);
  // Separated, entering at 0.25 and leaving at 1: raises first.
  const ProjectionConfig a = Interval(2, 3, 4);
  const ProjectionConfig b = Interval(0, 1, 0);
  ASSERT_TRUE(s.Update(a, b, still, up));
  EXPECT_FLOAT_EQ(0.25f, s.first);
  EXPECT_FLOAT_EQ(1.0f, s.last);
  EXPECT_EQ(1, s.side);
  EXPECT_FLOAT_EQ(4.0f, s.savedA.max);
  // An earlier entry (overlap now) and an equal one keep the record.
  ASSERT_TRUE(s.Update(Interval(0, 1, 2), Interval(1, 3, 2), still, still));
  ASSERT_TRUE(s.Update(Interval(20, 30, 40), Interval(0, 10, 0), still, up40));
  EXPECT_FLOAT_EQ(0.25f, s.first);
  EXPECT_EQ(1, s.side);
  EXPECT_FLOAT_EQ(4.0f, s.savedA.max);
  // An axis whose overlap ends before 0.25 closes the window: no contact.
  EXPECT_FALSE(s.Update(Interval(0, 1, 2), Interval(1.5f, 3, 2), still, up8));
  EXPECT_FLOAT_EQ(0.25f, s.first);
  EXPECT_FLOAT_EQ(1.0f / 16.0f, s.last);
}

// ---------------------------------------------------------------------------
// Contact sets from the saved configurations

enum class Expect { PushB, PushA, EdgeFaceA, FaceFace, EdgeFaceB, EdgeEdge, Crossing };

struct ConfigCase {
  int32_t side;
  int32_t mapA, mapB;
  Expect kind;
};

class ContactSetTest : public testing::Test {
 protected:
  // A lies in z = 0 facing up; B in z = 0.5 facing down, turned so that no
  // two edges used below are parallel and every edge crosses the other face.
  GVector a[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  GVector b[3] = {{1.5f, -0.5f, 0.5f}, {-1.5f, 2.5f, 0.5f}, {2.5f, 3.5f, 0.5f}};
  GVector nA = {0, 0, 1};
  GVector nB = {0, 0, -1};

  ProjectionConfig Config(int32_t map) {
    ProjectionConfig c{};
    c.map = map;
    c.order[0] = 2;
    c.order[1] = 0;
    c.order[2] = 1;
    return c;
  }

  ContactList Expected(const ConfigCase& c) {
    ContactList list;
    const ProjectionConfig cA = Config(c.mapA);
    const ProjectionConfig cB = Config(c.mapB);
    const int* oa = cA.order;
    const int* ob = cB.order;
    const bool below = c.side == 1;
    switch (c.kind) {
      case Expect::PushB:
        list.push_back({b[below ? ob[2] : ob[0]], nA});
        break;
      case Expect::PushA:
        list.push_back({a[below ? oa[0] : oa[2]], -nB});
        break;
      case Expect::EdgeFaceA:  // A's edge against B's face
        if (below) EdgeFaceContacts(a[oa[0]], a[oa[1]], b, nB, list, true);
        else EdgeFaceContacts(a[oa[1]], a[oa[2]], b, nB, list, true);
        break;
      case Expect::EdgeFaceB:  // B's edge against A's face
        if (below) EdgeFaceContacts(b[ob[1]], b[ob[2]], a, nA, list, false);
        else EdgeFaceContacts(b[ob[0]], b[ob[1]], a, nA, list, false);
        break;
      case Expect::FaceFace:
        FaceFaceContacts(a, nA, b, nB, list);
        break;
      case Expect::EdgeEdge: {
        float s = 0, t = 0;
        if (below) {
          EXPECT_NE(-1, SegmentSegmentClosest(b[ob[1]], b[ob[2]], a[oa[0]], a[oa[1]], &s, &t));
          list.push_back({b[ob[1]] + s * (b[ob[2]] - b[ob[1]]), -nB});
        } else {
          EXPECT_NE(-1, SegmentSegmentClosest(a[oa[1]], a[oa[2]], b[ob[0]], b[ob[1]], &s, &t));
          list.push_back({a[oa[1]] + s * (a[oa[2]] - a[oa[1]]), nA});
        }
        break;
      }
      case Expect::Crossing:
        CrossingTrianglesContacts(a, nA, b, nB, list);
        break;
    }
    return list;
  }
};

TEST_F(ContactSetTest, FirstMatchingRowPerSide) {
  const ConfigCase cases[] = {
      // B below A: B's high end against A's low end.
      {1, 0, 1, Expect::PushB}, {1, 3, 3, Expect::PushB}, {1, 2, 0, Expect::PushA},
      {1, 3, 2, Expect::PushA}, {1, 1, 0, Expect::EdgeFaceA}, {1, 0, 0, Expect::FaceFace},
      {1, 0, 2, Expect::EdgeFaceB}, {1, 1, 2, Expect::EdgeEdge},
      // B above A: A's high end against B's low end.
      {2, 1, 0, Expect::PushA}, {2, 3, 3, Expect::PushA}, {2, 0, 2, Expect::PushB},
      {2, 2, 3, Expect::PushB}, {2, 0, 1, Expect::EdgeFaceB}, {2, 0, 0, Expect::FaceFace},
      {2, 2, 0, Expect::EdgeFaceA}, {2, 2, 1, Expect::EdgeEdge},
      // Overlap now.
      {0, 3, 3, Expect::Crossing},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " mapA " << c.mapA << " mapB "
                                    << c.mapB);
    ContactList expected = Expected(c);
    ContactList actual;
    ContactSetFromConfigs(a, nA, Config(c.mapA), b, nB, Config(c.mapB), c.side, actual);
    EXPECT_FALSE(expected.empty());
    ExpectContacts(expected, actual);
  }
}

TEST_F(ContactSetTest, ParallelEdgesMeetAtTheMiddleOfTheFirstEdge) {
  // A's edge 2-0 and B's edge 1-2 run parallel along y.
  GVector pa[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  GVector pb[3] = {{1, 1, 0.5f}, {0, 1, 0.5f}, {0, 3, 0.5f}};
  ProjectionConfig cA = Config(1);  // order 2, 0, 1: A's low edge is 2-0
  ProjectionConfig cB{};
  cB.map = 2;
  cB.order[0] = 0;
  cB.order[1] = 1;
  cB.order[2] = 2;  // B's high edge is 1-2
  ContactList list;
  ContactSetFromConfigs(pa, nA, cA, pb, nB, cB, 1, list);
  ASSERT_EQ(1u, list.size());
  ExpectVec({0, 2, 0.5f}, list[0].point);
  ExpectVec(-nB, list[0].normal);
}

// ---------------------------------------------------------------------------
// Swept generator

class SweptTest : public testing::Test {
 protected:
  // A in z = 0 facing up; B a mirror image facing down, moved by offset.
  TestFace faceA{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  TestFace faceB{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  CollisionPair pair;

  void PlaceB(GVector offset, GVector displacement) {
    pair.poseB.position = offset;
    pair.poseB.displacement = displacement;
  }
};

TEST_F(SweptTest, SameFacingTrianglesNeverTouch) {
  TestFace up{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  pair.poseB.position = {0.2f, 0.2f, 0};  // interpenetrating, same plane
  pair.contacts.push_back({{9, 9, 9}, {0, 0, 1}});
  SweptTriangleContacts(&faceA.face, &up.face, pair);
  EXPECT_FLOAT_EQ(1.0f, pair.timeOfImpact);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({9, 9, 9}, pair.contacts[0].point);
}

TEST_F(SweptTest, AbsentFaceDoesNothing) {
  SweptTriangleContacts(nullptr, &faceB.face, pair);
  SweptTriangleContacts(&faceA.face, nullptr, pair);
  EXPECT_FLOAT_EQ(1.0f, pair.timeOfImpact);
  EXPECT_TRUE(pair.contacts.empty());
}

// B starts at (2, 2, 1) and closes by (-4, -4, -2). In the plane its
// interval meets A's at 0.25 (edge normals along x and y) and 0.375 (the
// diagonal), but along z it reaches A's plane only at 0.5, where it lies on
// A: the latest entry, on A's normal with B above, face against face.
TEST_F(SweptTest, SeparatedTrianglesMeetAtTheLatestAxisEntry) {
  PlaceB({2, 2, 1}, {-4, -4, -2});
  pair.timeOfImpact = 0.75f;
  pair.contacts.push_back({{9, 9, 9}, {0, 0, 1}});
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(0.5f, pair.timeOfImpact);
  ContactList expected;
  FaceFaceContacts(faceA.verts, faceA.face.normal, faceB.verts, faceB.face.normal, expected);
  ASSERT_FALSE(expected.empty());
  ExpectContacts(expected, pair.contacts);  // the old contact was dropped
}

TEST_F(SweptTest, EqualTimeAppendsAndLaterTimeIsIgnored) {
  PlaceB({2, 2, 1}, {-4, -4, -2});
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  const size_t once = pair.contacts.size();
  ASSERT_GT(once, 0u);
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(0.5f, pair.timeOfImpact);
  EXPECT_EQ(2 * once, pair.contacts.size());

  CollisionPair slower = pair;
  slower.poseB.displacement = {-2.2f, -2.2f, -1.1f};  // meets at 0.91
  SweptTriangleContacts(&faceA.face, &faceB.face, slower);
  EXPECT_FLOAT_EQ(0.5f, slower.timeOfImpact);
  EXPECT_EQ(2 * once, slower.contacts.size());
}

// Triangles that touch but yield no contact leave an earlier leaf pair's
// contacts and time as they were. Here B's edges cross A's plane on a line
// through A's corner (2, 0, 0) and nowhere else: every axis overlaps at
// time 0, and no feature reaches inside the other triangle.
TEST_F(SweptTest, TouchingWithoutContactsKeepsTheList) {
  TestFace a{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
  TestFace cornerTouch{{2, -1, 1}, {3, 1, 1}, {1, 0, -2}};
  ASSERT_LT(Dot(a.face.normal, cornerTouch.face.normal), 0.0f);
  pair.timeOfImpact = 0.5f;
  pair.contacts.push_back({{9, 9, 9}, {0, 0, 1}});
  SweptTriangleContacts(&a.face, &cornerTouch.face, pair);
  EXPECT_FLOAT_EQ(0.5f, pair.timeOfImpact);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({9, 9, 9}, pair.contacts[0].point);
}

TEST_F(SweptTest, MovingApartLeavesThePairAlone) {
  PlaceB({0, 0, 1}, {0, 0, 2});  // above A and rising
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(1.0f, pair.timeOfImpact);
  EXPECT_TRUE(pair.contacts.empty());
}

TEST_F(SweptTest, TooSlowToMeetWithinTheStep) {
  PlaceB({2, 2, 1}, {-0.4f, -0.4f, -0.2f});  // every axis time above 1
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(1.0f, pair.timeOfImpact);
  EXPECT_TRUE(pair.contacts.empty());

  // A caller that starts above the step gets no contact either, and keeps
  // its time.
  pair.timeOfImpact = 2.0f;
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(2.0f, pair.timeOfImpact);
  EXPECT_TRUE(pair.contacts.empty());
}

TEST_F(SweptTest, OverlapNowGivesTimeZeroWithCrossingContacts) {
  // B stands upright through A's middle, facing -x: the triangles cross.
  TestFace upright{{0.3f, -0.5f, -0.5f}, {0.3f, 0.2f, 0.5f}, {0.3f, 0.6f, -0.5f}};
  ASSERT_LT(upright.face.normal.x, -0.9f);
  pair.contacts.push_back({{9, 9, 9}, {0, 0, 1}});
  SweptTriangleContacts(&faceA.face, &upright.face, pair);
  EXPECT_EQ(0.0f, pair.timeOfImpact);
  ContactList expected;
  CrossingTrianglesContacts(faceA.verts, faceA.face.normal, upright.verts, upright.face.normal,
                            expected);
  EXPECT_FALSE(expected.empty());
  ExpectContacts(expected, pair.contacts);
}

TEST_F(SweptTest, PoseRotationAndScalePlaceTheVertices) {
  // A scaled by 2 in x and turned a quarter about z: its corners move to
  // (0,0,0), (0,-2,0), (1,0,0).
  pair.poseA.scale[0] = 2.0f;
  pair.poseA.rotation = kQuarterTurnZ;
  CollisionPair plain;
  TestFace placedA{{0, 0, 0}, {0, -2, 0}, {1, 0, 0}};
  PlaceB({0, 0, 1}, {0, 0, -2});
  plain.poseB = pair.poseB;
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  SweptTriangleContacts(&placedA.face, &faceB.face, plain);
  EXPECT_FLOAT_EQ(plain.timeOfImpact, pair.timeOfImpact);
  ExpectContacts(plain.contacts, pair.contacts);

}

TEST_F(SweptTest, SpinMovesEachVertexByItsOffset) {
  // B straight above A (overlapping in the plane), its body origin 10 units
  // out along +x. Spin about +y by w moves a vertex at offset r by
  // -spin x r = (0, 0, w r.x): down for w > 0 (r.x near -10), up for w < 0.
  // With w = 0.2 the corners at r.x = -10 fall 2 and reach A at 0.5, while
  // the third (r.x = -9) is still 0.1 up: B's low edge lies on A's face.
  pair.poseB.position = {10, 0.3f, 1};
  faceB.verts[0] = {-10, -0.3f, 0};
  faceB.verts[1] = {-10, 0.7f, 0};
  faceB.verts[2] = {-9, -0.3f, 0};
  CollisionPair rising = pair;
  pair.poseB.spin = {0, 0.2f, 0};
  SweptTriangleContacts(&faceA.face, &faceB.face, pair);
  EXPECT_FLOAT_EQ(0.5f, pair.timeOfImpact);
  ASSERT_FALSE(pair.contacts.empty());
  for (const Contact& c : pair.contacts) {
    EXPECT_NEAR(0.0f, c.point.x, 1e-5f);
    EXPECT_NEAR(0.0f, c.point.z, 1e-5f);
    ExpectVec({0, 0, 1}, c.normal);
  }

  rising.poseB.spin = {0, -0.2f, 0};
  SweptTriangleContacts(&faceA.face, &faceB.face, rising);
  EXPECT_FLOAT_EQ(1.0f, rising.timeOfImpact);
  EXPECT_TRUE(rising.contacts.empty());
}

// ---------------------------------------------------------------------------
// Static generator

TEST(SegmentCrossesTriangle, InsideOnEdgeOutsideAndParallel) {
  const GVector tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const GVector n = {0, 0, 1};
  struct Case {
    GVector q, r;
    bool hit;
    GVector point;
  };
  const Case cases[] = {
      {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -3}, true, {0.2f, 0.2f, 0}},
      {{0.5f, 0, 1}, {0.5f, 0, -1}, true, {0.5f, 0, 0}},        // on edge 0
      {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, true, {0.5f, 0.5f, 0}},  // on edge 1
      {{0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, false, {}},
      {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}, false, {}},  // stops short of the plane
      {{0, 0, 0}, {1, 1, 0}, false, {}},                 // in the plane: r not finite
  };
  for (const Case& c : cases) {
    GVector x = {7, 7, 7};
    EXPECT_EQ(c.hit, SegmentCrossesTriangle(tri, c.q, c.r, n, 0.0f, &x));
    if (c.hit) ExpectVec(c.point, x);
    else ExpectVec({7, 7, 7}, x);
  }
}

class StaticTest : public testing::Test {
 protected:
  TestFace mesh{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};  // facing +z
  CollisionPair pair;
};

TEST_F(StaticTest, LinePiercingTheMeshTriangle) {
  LineFace line({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
  pair.timeOfImpact = 0.7f;
  StaticTriangleContacts(&line.face, &mesh.face, pair);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({0.2f, 0.2f, 0}, pair.contacts[0].point);
  ExpectVec({0, 0, -1}, pair.contacts[0].normal);
  EXPECT_FLOAT_EQ(0.7f, pair.timeOfImpact);

  // The mesh as the pair's first body: B's (the line's) plane is skipped and
  // the line pierces A, normal nA.
  CollisionPair other;
  StaticTriangleContacts(&mesh.face, &line.face, other);
  ASSERT_EQ(1u, other.contacts.size());
  ExpectVec({0.2f, 0.2f, 0}, other.contacts[0].point);
  ExpectVec({0, 0, 1}, other.contacts[0].normal);
}

TEST_F(StaticTest, EndPointInThePlaneCountsAsAbove) {
  LineFace rising({0.2f, 0.2f, 0}, {0.2f, 0.2f, 1});
  StaticTriangleContacts(&rising.face, &mesh.face, pair);
  EXPECT_TRUE(pair.contacts.empty());

  LineFace sinking({0.2f, 0.2f, 0}, {0.2f, 0.2f, -1});
  StaticTriangleContacts(&sinking.face, &mesh.face, pair);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({0.2f, 0.2f, 0}, pair.contacts[0].point);
}

TEST_F(StaticTest, LineMissingTheTriangleAndPlacedByItsPose) {
  LineFace line({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
  pair.poseA.position = {2, 0, 0};  // beside the triangle
  StaticTriangleContacts(&line.face, &mesh.face, pair);
  EXPECT_TRUE(pair.contacts.empty());

  // Mesh placed by poseB: scaled 4x in x it reaches under the line.
  pair.poseB.scale[0] = 4.0f;
  StaticTriangleContacts(&line.face, &mesh.face, pair);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec({2.2f, 0.2f, 0}, pair.contacts[0].point);
}

TEST_F(StaticTest, TwoTrianglesGiveOneContactFirstPassFirst) {
  // B stands upright through A: both passes would find a crossing; only the
  // first (A's edges against B's plane) is reported.
  TestFace upright{{0.3f, -0.5f, -0.5f}, {0.3f, 0.2f, 0.5f}, {0.3f, 0.6f, -0.5f}};
  StaticTriangleContacts(&mesh.face, &upright.face, pair);
  ASSERT_EQ(1u, pair.contacts.size());
  ExpectVec(-upright.face.normal, pair.contacts[0].normal);
  EXPECT_NEAR(0.3f, pair.contacts[0].point.x, 1e-5f);
  EXPECT_NEAR(0.0f, pair.contacts[0].point.z, 1e-5f);

  // Exchanged: B's (now the mesh's) plane is pierced by the upright's edges.
  CollisionPair swapped;
  StaticTriangleContacts(&upright.face, &mesh.face, swapped);
  ASSERT_EQ(1u, swapped.contacts.size());
  ExpectVec({0, 0, -1}, swapped.contacts[0].normal);
  EXPECT_NEAR(0.0f, swapped.contacts[0].point.z, 1e-5f);
}

TEST_F(StaticTest, AbsentFaceGivesNothing) {
  LineFace line({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1});
  StaticTriangleContacts(nullptr, &mesh.face, pair);
  StaticTriangleContacts(&line.face, nullptr, pair);
  EXPECT_TRUE(pair.contacts.empty());
}

// ---------------------------------------------------------------------------
// Sphere generator

TEST(SphereTriangleContact, WithinRadiusOnlyStrictly) {
  TestFace tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    Sphere sphere;
    bool hit;
    GVector point;
  };
  const Case cases[] = {
      {{0.5f, {0.2f, 0.2f, 0.4f}}, true, {0.2f, 0.2f, 0}},
      {{1.0f, {0, 0, 1.0f}}, false, {}},  // exactly at the radius
      {{0.5f, {-0.3f, 0.5f, 0}}, true, {0, 0.5f, 0}},  // beside edge 2
      {{0.5f, {2, 2, 0}}, false, {}},
  };
  for (const Case& c : cases) {
    CollisionPair pair;
    EXPECT_EQ(c.hit, SphereTriangleContact(&tri.face, c.sphere, pair));
    ASSERT_EQ(c.hit ? 1u : 0u, pair.contacts.size());
    if (c.hit) {
      ExpectVec(c.point, pair.contacts[0].point);
      ExpectVec({0, 0, -1}, pair.contacts[0].normal);
    }
  }
  CollisionPair pair;
  EXPECT_FALSE(SphereTriangleContact(nullptr, {1, {0, 0, 0}}, pair));
}

TEST(SphereTriangleContact, NormalTurnsWithTheMeshPose) {
  // A triangle facing +x in mesh space; the pose's first row, the body's x
  // axis in the world, is (0, -1, 0): the triangle faces -y in the world and
  // the contact normal points along +y.
  TestFace tri{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  ASSERT_NEAR(1.0f, tri.face.normal.x, 1e-6f);
  CollisionPair pair;
  pair.poseA.rotation = kQuarterTurnZ;
  pair.poseA.position = {5, 0, 0};
  // World corners (5, 0, 0), (6, 0, 0), (5, 0, 1).
  ASSERT_TRUE(SphereTriangleContact(&tri.face, {0.5f, {5.2f, 0.3f, 0.2f}}, pair));
  ExpectVec({5.2f, 0, 0.2f}, pair.contacts[0].point);
  ExpectVec({0, 1, 0}, pair.contacts[0].normal);
}

}  // namespace
