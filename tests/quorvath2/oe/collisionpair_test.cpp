// Narrow phase of one object pair and the collision response: poses from the
// objects, impulses along the contact normals, the local/remote and dynamic
// rules, massless objects, the angular clamp and the collision callbacks at
// the time of impact.
#include "quorvath2/oe/collisionpair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/oetest_boxes.h"

namespace {

void ExpectVec(const GVector& expected, const GVector& actual, float tol = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

// Records every collision callback with the object's pose at that moment.
class RecordingObject : public Object {
public:
  struct Call {
    Object* other;
    GVector impact, second, point, normal, position;
    Quaternion orientation;
  };
  void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                   GVector* normal) override {
    calls.push_back({other, *impact, *second, *point, *normal, position, orientation});
    if (stopOnCollision) velocity = {0, 0, 0};
  }
  std::vector<Call> calls;
  bool stopOnCollision = false;
};

constexpr float kStep = 0.064f;
constexpr uint16_t kRemoteNode = 7;

class CollisionPairTest : public ::testing::Test {
protected:
  void SetUp() override {
    TheObjectEngine = &engine;
    a.position = {-1, 0, 0};
    b.position = {1, 0, 0};
    a.velocity = {5, 0, 0};
    b.velocity = {-5, 0, 0};
  }
  void TearDown() override { TheObjectEngine = nullptr; }

  // One contact at the origin, normal +x from A towards B.
  CollisionPair HeadOnPair(float toi) {
    CollisionPair pair;
    pair.timeOfImpact = toi;
    pair.contacts.push_back({{0, 0, 0}, {1, 0, 0}});
    return pair;
  }

  ObjectEngine engine;
  RecordingObject a;
  RecordingObject b;
};

TEST_F(CollisionPairTest, PairsWithoutImpactAreNotAnswered) {
  struct Case {
    float toi;
    bool withContact;
  } cases[] = {{1.0f, true}, {1.5f, true}, {0.5f, false}, {NAN, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toi);
    CollisionPair pair = HeadOnPair(c.toi);
    if (!c.withContact) pair.contacts.clear();
    EXPECT_FALSE(CollisionPair::Respond(&a, &b, pair, kStep));
    ExpectVec({5, 0, 0}, a.velocity);
    ExpectVec({-5, 0, 0}, b.velocity);
    ExpectVec({-1, 0, 0}, a.position);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(b.calls.empty());
    EXPECT_EQ(1, a.matrix_valid);
  }
}

// Mass 1 each, contact on the line of centres, closing speed 10: J = 9.5 and
// the pair separates at 9 (restitution 0.9).
TEST_F(CollisionPairTest, HeadOnLocalPairBouncesAndReportsAtTimeOfImpact) {
  CollisionPair pair = HeadOnPair(0.5f);
  ASSERT_TRUE(CollisionPair::Respond(&a, &b, pair, kStep));
  ExpectVec({-4.5f, 0, 0}, a.velocity);
  ExpectVec({4.5f, 0, 0}, b.velocity);
  ExpectVec({0, 0, 0}, a.angvelocity);

  const float s = 0.5f * kStep;
  ASSERT_EQ(1u, a.calls.size());
  ASSERT_EQ(1u, b.calls.size());
  // Each side sees the closing velocity from its own point of view, x 2/3.
  EXPECT_EQ(&b, a.calls[0].other);
  ExpectVec({-10 * 0.6666667f, 0, 0}, a.calls[0].impact);
  ExpectVec({0, 0, 0}, a.calls[0].second);
  ExpectVec({0, 0, 0}, a.calls[0].point);
  ExpectVec({1, 0, 0}, a.calls[0].normal);
  ExpectVec({-1 - 4.5f * s, 0, 0}, a.calls[0].position);
  EXPECT_EQ(&a, b.calls[0].other);
  ExpectVec({10 * 0.6666667f, 0, 0}, b.calls[0].impact);
  ExpectVec({1 + 4.5f * s, 0, 0}, b.calls[0].position);

  // Moved back afterwards, caches dropped.
  ExpectVec({-1, 0, 0}, a.position);
  ExpectVec({1, 0, 0}, b.position);
  EXPECT_EQ(0, a.matrix_valid);
  EXPECT_EQ(0, a.inertia_valid);
  EXPECT_EQ(0, b.matrix_valid);
  EXPECT_EQ(0, b.inertia_valid);
}

TEST_F(CollisionPairTest, ObjectsAreMovedBackWithTheVelocitiesLeftByTheCallbacks) {
  a.stopOnCollision = true;
  CollisionPair pair = HeadOnPair(0.5f);
  ASSERT_TRUE(CollisionPair::Respond(&a, &b, pair, kStep));
  const float s = 0.5f * kStep;
  ExpectVec({-1 - 4.5f * s, 0, 0}, a.position);
  ExpectVec({1, 0, 0}, b.position);
}

TEST_F(CollisionPairTest, ZeroTimeOfImpactDoesNotMoveTheObjects) {
  a.angvelocity = {0, 0, 1};
  CollisionPair pair = HeadOnPair(0.0f);
  ASSERT_TRUE(CollisionPair::Respond(&a, &b, pair, kStep));
  ASSERT_EQ(1u, a.calls.size());
  ExpectVec({-1, 0, 0}, a.calls[0].position);
  ExpectVec({1, 0, 0}, b.calls[0].position);
  EXPECT_EQ(0.0f, a.calls[0].orientation.z);
  ExpectVec({-1, 0, 0}, a.position);
}

// Which objects take the impulse: remote objects of a dynamic pair keep their
// motion; a non-dynamic first object leaves all of it to the second, whatever
// the second's flag and node.
TEST_F(CollisionPairTest, DynamicFlagsAndNodesDecideWhoMoves) {
  struct Case {
    const char* name;
    bool dynamicA, dynamicB;
    uint16_t nodeA, nodeB;
    float vA, vB;  // x velocities afterwards
  } cases[] = {
      {"both local", true, true, 0, 0, -4.5f, 4.5f},
      {"B remote", true, true, 0, kRemoteNode, -4.5f, -5.0f},
      {"A remote", true, true, kRemoteNode, 0, 5.0f, 4.5f},
      {"A static", false, true, 0, 0, 5.0f, 14.0f},
      {"A static, B static and remote", false, false, 0, kRemoteNode, 5.0f, 14.0f},
      {"B static", true, false, 0, 0, -14.0f, -5.0f},
      {"B static, A remote", true, false, kRemoteNode, 0, -14.0f, -5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObject oa, ob;
    oa.position = {-1, 0, 0};
    ob.position = {1, 0, 0};
    oa.velocity = {5, 0, 0};
    ob.velocity = {-5, 0, 0};
    oa.dynamic = c.dynamicA;
    ob.dynamic = c.dynamicB;
    oa.key = MakeObjectKey(1, c.nodeA);
    ob.key = MakeObjectKey(2, c.nodeB);
    CollisionPair pair = HeadOnPair(0.0f);
    ASSERT_TRUE(CollisionPair::Respond(&oa, &ob, pair, kStep));
    ExpectVec({c.vA, 0, 0}, oa.velocity);
    ExpectVec({c.vB, 0, 0}, ob.velocity);
  }
}

// An off-centre contact on rotated bodies with anisotropic inertia: after the
// response the contact points separate at 0.9 times their closing speed, and
// momentum is conserved.
TEST_F(CollisionPairTest, OffCentreImpulseRestoresNinetyPercentOfNormalSpeed) {
  a.mass = 2.0f;
  a.inv_mass = 0.5f;
  b.mass = 1.0f;
  b.inv_mass = 1.0f;
  a.com_offset = {0.1f, -0.2f, 0.0f};
  a.inv_inertia = Matrix3{{2.0f, 0, 0, 0, 0.5f, 0, 0, 0, 1.0f}};
  b.inv_inertia = Matrix3{{1.0f, 0.2f, 0, 0.2f, 3.0f, 0, 0, 0, 0.7f}};
  a.orientation = oetest::AxisAngle({0, 1, 1}, 0.7f);
  b.orientation = oetest::AxisAngle({1, 0, 1}, -0.4f);
  a.matrix_valid = 0;  // stale caches must be rebuilt from the orientation
  a.inertia_valid = 0;
  b.matrix_valid = 0;
  b.inertia_valid = 0;
  a.velocity = {0.8f, 0.1f, 0};
  b.velocity = {-0.6f, 0.2f, 0.1f};
  a.angvelocity = {0, 0, 0.3f};
  b.angvelocity = {0.2f, 0, 0};
  const GVector p = {0.1f, 0.4f, -0.3f};
  const GVector n = NormalizeOrZero({1, 0.2f, -0.1f});

  float before = Dot(b.VelocityOf(p) - a.VelocityOf(p), n);
  ASSERT_LT(before, 0.0f);
  GVector momentum = a.velocity * a.mass + b.velocity * b.mass;

  CollisionPair pair;
  pair.timeOfImpact = 0.0f;
  pair.contacts.push_back({p, n});
  ASSERT_TRUE(CollisionPair::Respond(&a, &b, pair, kStep));

  float after = Dot(b.VelocityOf(p) - a.VelocityOf(p), n);
  EXPECT_NEAR(-0.9f * before, after, 1e-4f);
  ExpectVec(momentum, a.velocity * a.mass + b.velocity * b.mass);
  // The bodies turn: the contact is off their centres.
  EXPECT_GT(LengthSquared(a.angvelocity - GVector{0, 0, 0.3f}), 1e-6f);
  EXPECT_GT(LengthSquared(b.angvelocity - GVector{0.2f, 0, 0}), 1e-6f);
}

TEST_F(CollisionPairTest, AngularSpeedIsClampedToFive) {
  struct Case {
    GVector spin, expected;
  } cases[] = {
      {{6, 0, 0}, {5, 0, 0}},
      {{3, 4, 0}, {3, 4, 0}},
      {{0, 0, -10}, {0, 0, -5}},
      {{2, 2, 2}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spin.x + 10 * c.spin.y + 100 * c.spin.z);
    RecordingObject oa, ob;
    oa.position = {-1, 0, 0};
    ob.position = {1, 0, 0};
    oa.velocity = {5, 0, 0};
    // Spins about any axis leave the normal speed at the centre line alone.
    oa.angvelocity = c.spin;
    ob.angvelocity = c.spin;
    CollisionPair pair = HeadOnPair(0.0f);
    ASSERT_TRUE(CollisionPair::Respond(&oa, &ob, pair, kStep));
    ExpectVec(c.expected, oa.angvelocity);
    ExpectVec(c.expected, ob.angvelocity);
  }
}

// A massless object changes no velocity; both callbacks run, the massless
// side's impact being the unit vector from the contact towards its own
// centre of mass (x 2/3), the other side's zero. The clamp still applies.
TEST_F(CollisionPairTest, MasslessObjectOnlyReportsTheImpact) {
  struct Case {
    bool masslessA;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masslessA);
    RecordingObject oa, ob;
    oa.position = {-2, 0, 0};
    ob.position = {2, 0, 0};
    oa.velocity = {5, 0, 0};
    ob.velocity = {-5, 0, 0};
    RecordingObject& massless = c.masslessA ? oa : ob;
    RecordingObject& massive = c.masslessA ? ob : oa;
    massless.mass = 0.0f;
    massless.inv_mass = 0.0f;
    massive.angvelocity = {0, 6, 0};
    CollisionPair pair;
    pair.timeOfImpact = 0.0f;
    pair.contacts.push_back({{0, 0, 0}, {1, 0, 0}});
    ASSERT_TRUE(CollisionPair::Respond(&oa, &ob, pair, kStep));
    ExpectVec({5, 0, 0}, oa.velocity);
    ExpectVec({-5, 0, 0}, ob.velocity);
    ExpectVec({0, 5, 0}, massive.angvelocity);
    ASSERT_EQ(1u, massless.calls.size());
    ASSERT_EQ(1u, massive.calls.size());
    float towardsCentre = c.masslessA ? -1.0f : 1.0f;
    ExpectVec({towardsCentre * 0.6666667f, 0, 0}, massless.calls[0].impact);
    ExpectVec({0, 0, 0}, massive.calls[0].impact);
  }
}

TEST_F(CollisionPairTest, TwoMasslessObjectsGetNoResponse) {
  a.mass = b.mass = 0.0f;
  a.inv_mass = b.inv_mass = 0.0f;
  CollisionPair pair = HeadOnPair(0.5f);
  EXPECT_FALSE(CollisionPair::Respond(&a, &b, pair, kStep));
  EXPECT_TRUE(a.calls.empty());
}

TEST_F(CollisionPairTest, SeparatingContactsDoNotCount) {
  CollisionPair pair = HeadOnPair(0.5f);
  pair.contacts[0].normal = {-1, 0, 0};
  EXPECT_FALSE(CollisionPair::Respond(&a, &b, pair, kStep));
  ExpectVec({5, 0, 0}, a.velocity);
  EXPECT_TRUE(a.calls.empty());
}

// Two closing contacts and one separating one against a static first object:
// the second object takes the mean of the two closing impulses.
TEST_F(CollisionPairTest, ResponseIsTheMeanOverClosingContacts) {
  a.dynamic = 0;
  a.velocity = {0, 0, 0};
  b.velocity = {-2, 0, 0};
  b.inv_inertia = Matrix3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};  // no turning
  b.inertia_valid = 0;
  const GVector diagonal = NormalizeOrZero({1, 1, 0});
  CollisionPair pair;
  pair.timeOfImpact = 0.25f;
  pair.contacts.push_back({{0, 0, 0}, {1, 0, 0}});
  pair.contacts.push_back({{0, 1, 0}, {-1, 0, 0}});
  pair.contacts.push_back({{0, 2, 0}, diagonal});
  ASSERT_TRUE(CollisionPair::Respond(&a, &b, pair, kStep));
  // Impulses 3.8 (1,0,0) and 1.9 * sqrt(2) * diagonal = (1.9, 1.9, 0).
  ExpectVec({-2 + (3.8f + 1.9f) / 2, 1.9f / 2, 0}, b.velocity);
  ExpectVec({0, 0, 0}, a.velocity);
  ASSERT_EQ(1u, b.calls.size());
  ExpectVec({0, 2, 0}, b.calls[0].point);
  ExpectVec(diagonal, b.calls[0].normal);
  ExpectVec({2 * 0.6666667f, 0, 0}, b.calls[0].impact);
}

// Detect takes the poses from the objects and resets the record; a stale
// rotation cache is computed into the pose without touching the object.
TEST_F(CollisionPairTest, DetectFillsPosesAndResetsTheRecord) {
  a.position = {1, 2, 3};
  a.scale[0] = 2.0f;
  a.scale[2] = 0.5f;
  a.velocity = {1, -2, 4};
  a.angvelocity = {0.5f, 0, -1};
  a.orientation = oetest::AxisAngle({0, 0, 1}, 0.5f);
  a.rotation = Matrix3{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
  a.matrix_valid = 0;
  b.orientation = oetest::AxisAngle({1, 0, 0}, 0.3f);
  b.rotation = Matrix3{{0, 1, 0, 1, 0, 0, 0, 0, 1}};  // trusted while valid
  b.matrix_valid = 1;

  CollisionPair pair;
  pair.timeOfImpact = 0.3f;
  pair.contacts.push_back({{1, 1, 1}, {0, 1, 0}});
  CollisionPair::Detect(&a, &b, pair, 0.5f);

  EXPECT_EQ(1.0f, pair.timeOfImpact);
  EXPECT_TRUE(pair.contacts.empty());  // shapes of kind none add nothing
  ExpectVec({1, 2, 3}, pair.poseA.position);
  EXPECT_EQ(2.0f, pair.poseA.scale[0]);
  EXPECT_EQ(1.0f, pair.poseA.scale[1]);
  EXPECT_EQ(0.5f, pair.poseA.scale[2]);
  ExpectVec({0.5f, -1, 2}, pair.poseA.displacement);
  ExpectVec({0.25f, 0, -0.5f}, pair.poseA.spin);
  Matrix3 expected = oetest::RotationOf(a.orientation);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(expected.m[i], pair.poseA.rotation.m[i], 1e-6f);
  EXPECT_EQ(0, a.matrix_valid);
  EXPECT_EQ(9.0f, a.rotation.m[0]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b.rotation.m[i], pair.poseB.rotation.m[i]);
  ExpectVec({-2.5f, 0, 0}, pair.poseB.displacement);
}

OBBTree WithRadius(const oetest::MemoryTree& t, float radius) {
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

// A sphere flying into a resting cube, with the cube first and with the
// sphere first: the cube is pushed away, the two separate, and both orders
// give the same motion.
TEST_F(CollisionPairTest, ResolveInlineSeparatesASphereAndAMeshInEitherOrder) {
  oetest::MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  std::vector<GVector> results;
  for (bool meshFirst : {true, false}) {
    SCOPED_TRACE(meshFirst);
    RecordingObject box, ball;
    box.shape = Shape(kShapeMesh, &mesh, 1.8f);
    ball.shape = Shape(kShapeSphere, &mesh, 0.5f);
    box.position = {10, 0, 0};
    ball.position = {11.3f, 0.1f, 0.2f};
    ball.velocity = {-4, 0, 0};
    RecordingObject* first = meshFirst ? &box : &ball;
    RecordingObject* second = meshFirst ? &ball : &box;
    ASSERT_TRUE(CollisionPair::ResolveInline(first, second, kStep));
    EXPECT_LT(box.velocity.x, -1.0f);
    EXPECT_GT(ball.velocity.x, box.velocity.x);
    ExpectVec({-4, 0, 0}, ball.velocity + box.velocity);  // equal masses
    EXPECT_EQ(1u, box.calls.size());
    EXPECT_EQ(1u, ball.calls.size());
    results.push_back(ball.velocity);
    results.push_back(box.angvelocity);
  }
  ExpectVec(results[0], results[2]);
  ExpectVec(results[1], results[3]);
}

TEST_F(CollisionPairTest, ResolveInlineLeavesObjectsApartAlone) {
  oetest::MemoryTree cube(oetest::CubeTriangles(1));
  OBBTree mesh = WithRadius(cube, 1.8f);
  a.shape = Shape(kShapeMesh, &mesh, 1.8f);
  b.shape = Shape(kShapeSphere, &mesh, 0.5f);
  a.position = {0, 0, 0};
  b.position = {1.6f, 0, 0};
  a.velocity = {0, 0, 0};
  b.velocity = {-1, 0, 0};
  EXPECT_FALSE(CollisionPair::ResolveInline(&a, &b, kStep));
  ExpectVec({-1, 0, 0}, b.velocity);
  EXPECT_TRUE(b.calls.empty());
}

}  // namespace
