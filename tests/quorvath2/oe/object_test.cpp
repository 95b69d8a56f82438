// World object base: construction and cloning, the release rule, entering and
// leaving the world, stepping, mass and inertia, forces and attachment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/octree.h"
#include "testlog.h"

namespace {

// Counts its own destructions so tests can tell when Release actually deletes an object.
class CountedObject : public Object {
public:
  explicit CountedObject(int* counter) : counter_(counter) {}
  ~CountedObject() override { ++*counter_; }

private:
  int* counter_;
};

void ExpectVec(const GVector& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

class ObjectTest : public ::testing::Test {
protected:
  // Each test installs its own engine globally, so Activate and Advance file objects into this
  // engine's octree.
  void SetUp() override {
    TheObjectEngine = &engine;
    SetLogVerbosity(5);
  }
  void TearDown() override {
    // Cleared so that no later test sees an engine that has been destroyed.
    TheObjectEngine = nullptr;
  }

  ObjectEngine engine;
  RecordingLog log;
  ScopedGameLog logScope{&log};
};

TEST_F(ObjectTest, CloneCopiesDefinitionPropertiesOnly) {
  // A default object starts with a valid matrix, collides, is dynamic and has mass 1.
  Object proto;
  EXPECT_EQ(proto.matrix_valid, 1);
  EXPECT_EQ(proto.collides, 1);
  EXPECT_EQ(proto.dynamic, 1);
  EXPECT_EQ(proto.mass, 1.0f);
  EXPECT_EQ(proto.octree_entry.owner, &proto);

  proto.type = 77;
  proto.add_flags = 1;
  proto.proximity = 1;
  proto.collides = 0;
  proto.dynamic = 0;
  proto.speed_limited = 1;
  proto.max_speed = 5.0f;
  proto.max_speed_sq = 25.0f;
  proto.scale[1] = 3.0f;
  proto.collision_class = 4;
  proto.category = 2;
  proto.base_mass = 10.0f;
  proto.mass = 20.0f;
  proto.inv_mass = 0.05f;
  proto.refcount = 3;
  proto.position = {1, 2, 3};
  proto.force = {1, 1, 1};
  proto.shape.radius = 9.0f;
  proto.com_offset = {4, 4, 4};

  Object* clone = proto.Clone();
  // Definition fields are copied: type, flags, speed limit, scale, class, category and mass.
  // Per-instance state starts fresh: no references, an invalid matrix, no shape, zero force, and
  // an octree entry owned by the clone.
  EXPECT_EQ(clone->type, 77u);
  EXPECT_EQ(clone->add_flags, 1);
  EXPECT_EQ(clone->proximity, 1);
  EXPECT_EQ(clone->collides, 0);
  EXPECT_EQ(clone->dynamic, 0);
  EXPECT_EQ(clone->speed_limited, 1);
  EXPECT_EQ(clone->max_speed_sq, 25.0f);
  EXPECT_EQ(clone->scale[1], 3.0f);
  EXPECT_EQ(clone->collision_class, 4);
  EXPECT_EQ(clone->category, 2);
  EXPECT_EQ(clone->mass, 20.0f);
  EXPECT_EQ(clone->inv_mass, 0.05f);
  EXPECT_EQ(clone->refcount, 0);
  EXPECT_EQ(clone->matrix_valid, 0);
  EXPECT_EQ(clone->shape.radius, 0.0f);
  ExpectVec(clone->force, 0, 0, 0);
  EXPECT_EQ(clone->octree_entry.owner, clone);
  delete clone;
}

TEST_F(ObjectTest, SetStateCopiesRecordAndResetsPreviousPose) {
  Object obj;
  _object state{};
  state.position = {1, 2, 3};
  state.velocity = {4, 5, 6};
  state.orientation = QuatIdentity();
  state.angvelocity = {0, 0, 1};
  state.step_time = 99;
  state.key = MakeObjectKey(7, 3);
  state.type = 12;
  obj.prev_valid = 1;
  obj.SetState(&state);
  ExpectVec(obj.position, 1, 2, 3);
  // The previous pose is reset to the new state, so the next step does not see a jump.
  ExpectVec(obj.prev_position, 1, 2, 3);
  ExpectVec(obj.prev_velocity, 4, 5, 6);
  EXPECT_EQ(obj.key, MakeObjectKey(7, 3));
  EXPECT_EQ(obj.type, 12u);
  EXPECT_EQ(obj.prev_valid, 0);
  EXPECT_EQ(obj.matrix_valid, 0);

  // A null record gives a zeroed state with the identity orientation.
  obj.SetState(nullptr);
  ExpectVec(obj.position, 0, 0, 0);
  EXPECT_EQ(obj.key, 0u);
  EXPECT_EQ(obj.orientation.w, 1.0f);
}

TEST_F(ObjectTest, ReleaseDestroysOnlyInvalidObjects) {
  int destroyed = 0;
  auto* obj = new CountedObject(&destroyed);
  obj->collides = 0;
  obj->AddRef();
  obj->Activate();
  // Activated and now at zero references, but still valid, so it survives.
  obj->Release();  // last reference of a valid object
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(obj->refcount, 0);
  obj->AddRef();
  obj->Deactivate();
  EXPECT_EQ(destroyed, 0);
  // Deactivated and released to zero, so it is deleted.
  obj->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectTest, ActivatePutsPreviousPoseOneStepBehind) {
  Object obj;
  // Only a reference drop on an invalid object deletes it. Holding one reference keeps this stack
  // object from ever being freed.
  obj.AddRef();  // held here: the release rule must never free a stack object
  obj.collides = 0;
  obj.position = {10, 0, 0};
  obj.velocity = {1, 2, 0};
  obj.force = {5, 5, 5};
  obj.Activate();
  // The previous position is the position minus velocity × 0.032: 10 − 1 × 0.032 and 0 − 2 × 0.032
  // = −0.064.
  ExpectVec(obj.prev_position, 10 - 0.032f, -0.064f, 0);
  ExpectVec(obj.prev_velocity, 1, 2, 0);
  ExpectVec(obj.force, 0, 0, 0);
  EXPECT_TRUE(obj.IsValid());
  obj.Deactivate();
}

TEST_F(ObjectTest, ActivateFilesCollidingObjectsAndDeactivateTakesThemOut) {
  Object obj;
  obj.AddRef();
  obj.shape.radius = 1.0f;
  obj.Activate();
  // A colliding object with a radius is filed in the octree as soon as it is activated.
  EXPECT_TRUE(obj.octree_entry.IsFiled());
  obj.Deactivate();
  EXPECT_FALSE(obj.octree_entry.IsFiled());
}

TEST_F(ObjectTest, MovingNonCollidingObjectIsFiledByAdvanceAndDroppedOnDestruction) {
  auto* obj = new Object;
  obj->collides = 0;
  obj->shape.radius = 1.0f;
  obj->velocity = {1, 0, 0};
  obj->AddRef();
  obj->Activate();
  // A non-colliding object is not filed on activation.
  EXPECT_FALSE(obj->octree_entry.IsFiled());
  obj->Advance(0.032f);
  // Moving it during Advance files it.
  EXPECT_TRUE(obj->octree_entry.IsFiled());
  obj->Deactivate();
  // Deactivate does not remove the entry.
  EXPECT_TRUE(obj->octree_entry.IsFiled());
  obj->Release();  // destroyed; the octree must not keep its entry
  // Destruction removes the entry and leaves the octree root empty, with no children.
  EXPECT_EQ(engine.octree.root->objectCount, 0u);
  EXPECT_EQ(engine.octree.root->childCount, 0u);
}

TEST_F(ObjectTest, SpinningObjectTurnsWithoutRefiling) {
  Object obj;
  obj.shape.radius = 1.0f;
  obj.angvelocity = {0, 0, 1};
  // Spin alone turns the object and invalidates its matrix. The position is unchanged, so the
  // octree entry is not touched.
  obj.Advance(0.1f);
  EXPECT_FALSE(obj.octree_entry.IsFiled());
  EXPECT_NE(obj.orientation.z, 0.0f);
  EXPECT_EQ(obj.matrix_valid, 0);
  ExpectVec(obj.position, 0, 0, 0);
}

TEST_F(ObjectTest, AdvanceRestoresPreviousStateOnNaN) {
  Object obj;
  obj.prev_position = {1, 1, 1};
  obj.prev_velocity = {2, 2, 2};
  obj.prev_angvelocity = {0, 0, 0};
  obj.position = {NAN, 0, 0};
  obj.velocity = {3, 3, 3};
  // A NaN position is replaced by the previous position and velocity, and the previous pose is
  // marked invalid.
  obj.Advance(0.1f);
  ExpectVec(obj.position, 1, 1, 1);
  ExpectVec(obj.velocity, 2, 2, 2);
  EXPECT_EQ(obj.prev_valid, 0);
}

TEST_F(ObjectTest, AdvanceAcceleratesClampsAndDropsTinySpin) {
  Object obj;
  obj.velocity = {3, 0, 0};
  obj.acceleration = {0, 40, 0};
  obj.speed_limited = 1;
  obj.max_speed = 4.0f;
  obj.max_speed_sq = 16.0f;
  obj.angvelocity = {1e-7f, 0, 0};
  // The position moves by the old velocity: 3 × 0.1 = 0.3. The velocity becomes (3, 40 × 0.1, 0) =
  // (3,4,0), with speed 5 over the limit 4, so it is scaled by 4/5 = 0.8. A spin of 1e-7 is
  // cleared to exactly zero.
  obj.Advance(0.1f);
  ExpectVec(obj.position, 0.3f, 0, 0);
  ExpectVec(obj.velocity, 3.0f * 0.8f, 4.0f * 0.8f, 0);
  ExpectVec(obj.angvelocity, 0, 0, 0, 0);
  EXPECT_EQ(obj.prev_valid, 1);
}

TEST_F(ObjectTest, StepLocalWithoutDynamicsClearsForcesAndCoasts) {
  Object obj;
  obj.dynamic = 0;
  obj.velocity = {1, 0, 0};
  obj.force = {10, 0, 0};
  obj.torque = {0, 10, 0};
  // A non-dynamic object drops its force and torque and coasts one 0.032 step: 1 × 0.032.
  obj.StepLocal();
  ExpectVec(obj.force, 0, 0, 0);
  ExpectVec(obj.torque, 0, 0, 0);
  ExpectVec(obj.velocity, 1, 0, 0);
  ExpectVec(obj.angvelocity, 0, 0, 0);
  ExpectVec(obj.position, 0.032f, 0, 0);
}

TEST_F(ObjectTest, StepLocalTurnsForceAndTorqueIntoAcceleration) {
  Object obj;
  obj.SetMass(2.0f);  // no tree: inverse inertia is the identity
  obj.force = {4, 0, 0};
  obj.torque = {0, 0, 3};
  // Acceleration is 4/2 = 2. Angular acceleration is torque through the identity inverse inertia,
  // 3. After one 0.032 step the velocity is 2 × 0.032 = 0.064 and the spin is 3 × 0.032 = 0.096.
  obj.StepLocal();
  ExpectVec(obj.acceleration, 2, 0, 0);
  ExpectVec(obj.ang_acceleration, 0, 0, 3);
  ExpectVec(obj.velocity, 0.064f, 0, 0);
  ExpectVec(obj.angvelocity, 0, 0, 0.096f);
  EXPECT_EQ(obj.inertia_valid, 1);
}

struct MassCase {
  float base_mass;
  float requested;
  float mass;
  float inv_mass;
  float inertia_diagonal;
};

// Below the base mass, the mass becomes twice the base: 3 < 5 gives 10. With zero mass, the
// inverse mass and inverse inertia are all zero. Without a tree the inverse inertia is otherwise
// the identity, and com_offset is left alone.
TEST_F(ObjectTest, SetMassWithoutTree) {
  const MassCase cases[] = {
      {5.0f, 3.0f, 10.0f, 0.1f, 1.0f},  // below the base mass: twice the base
      {5.0f, 5.0f, 5.0f, 0.2f, 1.0f},
      {0.0f, 4.0f, 4.0f, 0.25f, 1.0f},
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // no mass: all-zero inverse inertia
  };
  for (const MassCase& c : cases) {
    Object obj;
    obj.base_mass = c.base_mass;
    obj.com_offset = {1, 2, 3};
    obj.SetMass(c.requested);
    EXPECT_FLOAT_EQ(obj.mass, c.mass);
    EXPECT_FLOAT_EQ(obj.inv_mass, c.inv_mass);
    for (int i = 0; i < 9; ++i) {
      // i % 4 == 0 picks 0, 4 and 8, the diagonal of a row-major 3×3 matrix.
      EXPECT_FLOAT_EQ(obj.inv_inertia.m[i], (i % 4 == 0) ? c.inertia_diagonal : 0.0f);
    }
    ExpectVec(obj.com_offset, 1, 2, 3);
    EXPECT_EQ(obj.matrix_valid, 0);
  }
}

TEST_F(ObjectTest, SetMassFromTreeMoments) {
  OBBTree tree{};
  tree.volume = 8.0f;  // a 2x2x2 cube about the origin
  tree.centreOfMass = {0, 0, 0};
  float s = 8.0f / 3.0f;  // integral of x^2 over the cube
  tree.secondMoments[0] = tree.secondMoments[1] = tree.secondMoments[2] = s;
  Object obj;
  obj.shape.kind = kShapeMesh;
  obj.shape.tree = &tree;
  obj.com_offset = {5, 5, 5};
  // Mass 8 over volume 8 gives density 1. com_offset takes the tree's centre of mass.
  obj.SetMass(8.0f);
  // I = rho (Syy + Szz) = 1 * 16/3 on the diagonal; stored inverted.
  EXPECT_NEAR(obj.inv_inertia.m[0], 3.0f / 16.0f, 1e-5f);
  EXPECT_NEAR(obj.inv_inertia.m[4], 3.0f / 16.0f, 1e-5f);
  EXPECT_NEAR(obj.inv_inertia.m[1], 0.0f, 1e-6f);
  ExpectVec(obj.com_offset, 0, 0, 0);

  // Scaled by (2, 1, 1) the cube is a 4x2x2 box of the same mass, and an
  // off-centre tree centre moves with the scale.
  obj.scale[0] = 2.0f;
  tree.centreOfMass = {0.25f, 0.5f, 0};
  obj.SetMass(8.0f);
  // The scaled centre is (0.25 × 2, 0.5 × 1, 0) = (0.5, 0.5, 0).
  ExpectVec(obj.com_offset, 0.5f, 0.5f, 0);
  tree.centreOfMass = {0, 0, 0};
  obj.SetMass(8.0f);
  EXPECT_NEAR(obj.inv_inertia.m[0], 3.0f / 16.0f, 1e-5f);  // m (2^2 + 2^2) / 12
  EXPECT_NEAR(obj.inv_inertia.m[4], 3.0f / 40.0f, 1e-5f);  // m (4^2 + 2^2) / 12
  EXPECT_NEAR(obj.inv_inertia.m[8], 3.0f / 40.0f, 1e-5f);
  obj.scale[0] = 1.0f;

  // No mass data (-1) or a flat tree (0): identity, centre kept.
  for (float volume : {-1.0f, 0.0f}) {
    tree.volume = volume;
    obj.com_offset = {5, 5, 5};
    obj.SetMass(8.0f);
    for (int i = 0; i < 9; ++i)
      EXPECT_FLOAT_EQ(obj.inv_inertia.m[i], (i % 4 == 0) ? 1.0f : 0.0f) << "volume " << volume;
    ExpectVec(obj.com_offset, 5, 5, 5);
  }
}

TEST_F(ObjectTest, ForceAtPointSplitsIntoPushAndTorque) {
  Object obj;
  // Force (1,1,0) at (2,0,0): the part along the lever, (1,0,0), pushes. The turning part gives
  // torque (0,0,2).
  obj.AddForceAtPoint({1, 1, 0}, {2, 0, 0});
  ExpectVec(obj.force, 1, 0, 0);
  ExpectVec(obj.torque, 0, 0, 2);

  // At the centre of mass there is no lever: all of it pushes.
  GVector linear, turn;
  obj.SplitForceAtPoint({0, 3, 0}, {0, 0, 0}, &linear, &turn);
  ExpectVec(linear, 0, 3, 0);
  ExpectVec(turn, 0, 0, 0);

  // A non-dynamic object ignores the force, so the earlier (1,0,0) stays.
  obj.dynamic = 0;
  obj.AddForceAtPoint({1, 1, 0}, {2, 0, 0});
  ExpectVec(obj.force, 1, 0, 0);
}

TEST_F(ObjectTest, VelocityOfPointAddsSpin) {
  Object parent;
  parent.velocity = {1, 0, 0};
  parent.angvelocity = {0, 0, 1};
  // The spin about z adds (1,0,0) at (0,1,0), so (1,0,0) + (1,0,0) = (2,0,0).
  ExpectVec(parent.VelocityOf({0, 1, 0}), 2, 0, 0);
  Object child;
  child.position = {0, 1, 0};
  child.velocity = {9, 9, 9};
  child.parent = &parent;
  // With a parent, the child's own velocity is ignored and the parent's velocity at the child's
  // position is used.
  ExpectVec(child.EffectiveVelocity(), 2, 0, 0);
  child.parent = nullptr;
  ExpectVec(child.EffectiveVelocity(), 9, 9, 9);
}

TEST_F(ObjectTest, AttachedChildFollowsParentAndTakesItsDisplacementAsVelocity) {
  Object parent, child;
  parent.AddRef();
  child.AddRef();
  parent.key = MakeObjectKey(1, 1);
  child.key = MakeObjectKey(2, 1);
  parent.position = {10, 0, 0};
  parent.scale[0] = 2.0f;
  parent.AddChild(&child, {1, 0, 0}, QuatIdentity());
  // The offset is scaled by the parent's scale: 10 + 1 × 2 = 12.
  ExpectVec(child.position, 12, 0, 0);
  EXPECT_EQ(child.parent, &parent);
  // The link holds one reference on each object.
  EXPECT_EQ(child.refcount, 2);
  EXPECT_EQ(parent.refcount, 2);
  EXPECT_TRUE(parent.IsAncestorOf(&child));
  EXPECT_FALSE(child.IsAncestorOf(&parent));

  parent.position = {11, 0, 0};
  child.velocity = {100, 100, 100};
  child.Advance(0.5f);
  ExpectVec(child.position, 13, 0, 0);
  // The parent moved 1 over a step of 0.5, so the child moves to 13 and its velocity becomes 1 /
  // 0.5 = 2, replacing its own (100,100,100).
  ExpectVec(child.velocity, 2, 0, 0);

  parent.AddChild(&child, {5, 0, 0}, QuatIdentity());
  ASSERT_EQ(log.lines.size(), 1u);
  // MakeObjectKey(2, 1) prints as 1:2.
  EXPECT_EQ(log.lines[0], "Warning! object(1:2) already child of (1:1).\n");
  // A repeated AddChild keeps the existing offset and reference counts.
  EXPECT_FLOAT_EQ(child.attach_offset.x, 1.0f);
  EXPECT_EQ(child.refcount, 2);

  parent.RemoveChild(&child);
  EXPECT_EQ(child.parent, nullptr);
  // Removing the link drops the reference it held on each object.
  EXPECT_EQ(child.refcount, 1);
  EXPECT_EQ(parent.refcount, 1);
  parent.RemoveChild(&child);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1], "Warning! object(1:2) not child of (1:1).\n");

  // An object is never its own child: the walk up from the child meets it.
  parent.AddChild(&parent, {1, 0, 0}, QuatIdentity());
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[2], "Warning! object(1:1) already child of (1:1).\n");
  EXPECT_EQ(parent.parent, nullptr);
  EXPECT_TRUE(parent.m_children.empty());
  EXPECT_EQ(parent.refcount, 1);
}

// The attached velocity is exactly the displacement divided by the step,
// where multiplying by the reciprocal would be off in the last bit.
TEST_F(ObjectTest, AttachedVelocityIsDisplacementDividedByStep) {
  struct Case {
    float displacement, dt, velocity;
  } cases[] = {{5.0f, 0.032f, 156.25f}, {0.1f, 0.064f, 1.5625f}, {0.1f, 0.032f, 3.125f}};
  for (const Case& c : cases) {
    Object parent, child;
    parent.AddRef();
    child.AddRef();
    parent.key = MakeObjectKey(1, 1);
    child.key = MakeObjectKey(2, 1);
    parent.AddChild(&child, {0, 0, 0}, QuatIdentity());
    parent.position = {c.displacement, 0, 0};
    child.Advance(c.dt);
    EXPECT_EQ(child.velocity.x, c.velocity) << c.displacement << " over " << c.dt;
    parent.RemoveChild(&child);
  }
}

TEST_F(ObjectTest, DeactivateDetachesFromParentAndChildren) {
  int destroyed = 0;
  auto* grand = new CountedObject(&destroyed);
  auto* mid = new CountedObject(&destroyed);
  auto* leaf = new CountedObject(&destroyed);
  grand->key = MakeObjectKey(1, 0);
  mid->key = MakeObjectKey(2, 0);
  leaf->key = MakeObjectKey(3, 0);
  for (Object* o : {static_cast<Object*>(grand), static_cast<Object*>(mid)}) {
    o->collides = 0;
    o->AddRef();
  }
  // mid holds its own reference plus one for each link. leaf holds only its link reference.
  grand->AddChild(mid, {0, 0, 0}, QuatIdentity());
  mid->AddChild(leaf, {0, 0, 0}, QuatIdentity());
  mid->Activate();
  // Deactivate cuts both the parent link and the child links. leaf loses its only reference and is
  // deleted.
  mid->Deactivate();
  EXPECT_EQ(mid->parent, nullptr);
  EXPECT_TRUE(grand->m_children.empty());
  EXPECT_TRUE(mid->m_children.empty());
  EXPECT_EQ(destroyed, 1);  // the leaf had only its link reference
  EXPECT_EQ(mid->refcount, 1);
  mid->Release();
  // Neither object is valid, so each last Release deletes it, making three deletions in total.
  grand->Release();
  EXPECT_EQ(destroyed, 3);
}

TEST(ObjectPosition, ExtrapolateSkipsNonPositiveSteps) {
  _object_position p{{0, 0, 0}, {1, 0, 0}, QuatIdentity(), {0, 0, 0}};
  // Steps of zero or less leave the position unchanged.
  p.Extrapolate(0.0f);
  ExpectVec(p.position, 0, 0, 0);
  p.Extrapolate(-1.0f);
  ExpectVec(p.position, 0, 0, 0);
  p.Extrapolate(2.0f);
  ExpectVec(p.position, 2, 0, 0);
  // Integrate accepts a negative step and moves back from 2 to 1.
  p.Integrate(-1.0f);
  ExpectVec(p.position, 1, 0, 0);
}

}  // namespace
