// Placement of tree nodes and points by a body pose.
#include <gtest/gtest.h>

#include <cmath>

#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// A tolerance of zero demands exact equality, used below where the placement is only a shift or an
// identity rotation and no rounding can enter.
void ExpectNear(const GVector& actual, const GVector& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Axis-aligned box with half extents 1, so any turn of its axes after placement comes from the
// pose alone.
OBBNode MakeNode(const GVector& centre) {
  OBBNode node{};
  node.axes[0] = {1.0f, 0.0f, 0.0f};
  node.axes[1] = {0.0f, 1.0f, 0.0f};
  node.axes[2] = {0.0f, 0.0f, 1.0f};
  node.centre = centre;
  node.halfExtents[0] = node.halfExtents[1] = node.halfExtents[2] = 1.0f;
  return node;
}

// The matrix is applied transposed, so the orientation of a quarter turn
// about -z carries the body's x axis onto world +y.
BodyPose QuarterTurnPose() {
  BodyPose pose;
  // Both nonzero components are sqrt(0.5), the sine and cosine of 45 degrees, which is half of the
  // quarter turn.
  Quaternion q = {0.0f, 0.0f, -std::sqrt(0.5f), std::sqrt(0.5f)};
  QuatToMatrix3(&pose.rotation, q);
  return pose;
}

// A time of impact of 1.0 is the value that Respond answers with false, so a fresh pair means no
// impact; its poses start with unit scale and an identity rotation.
TEST(CollisionRecords, DefaultsAreRestAndNoShape) {
  CollisionPair pair;
  EXPECT_EQ(pair.timeOfImpact, 1.0f);
  EXPECT_TRUE(pair.contacts.empty());
  for (float s : pair.poseA.scale) EXPECT_EQ(s, 1.0f);
  ExpectNear(RotateToWorld(pair.poseB.rotation, {1.0f, 2.0f, 3.0f}), {1.0f, 2.0f, 3.0f}, 0.0f);

  CollisionShape shape;
  EXPECT_EQ(shape.kind, kShapeNone);
  EXPECT_EQ(shape.tree, nullptr);
  EXPECT_EQ(shape.radius, 0.0f);
}

TEST(CollisionRecords, RotationRowsAreBodyAxesInTheWorld) {
  BodyPose pose = QuarterTurnPose();
  pose.position = {10.0f, 0.0f, 0.0f};
  // The body's x axis points along world +y, so row 0 of the matrix is +y.
  ExpectNear({pose.rotation.m[0], pose.rotation.m[1], pose.rotation.m[2]}, {0.0f, 1.0f, 0.0f});
  // Body x maps to world +y, so (1, 0, 0) lands at (10, 0, 0) + (0, 1, 0).
  ExpectNear(PlaceTreePoint(pose, {1.0f, 0.0f, 0.0f}), {10.0f, 1.0f, 0.0f});
  pose.scale[0] = 3.0f;
  // Scale acts in body space before the turn: (1, 1, 0) becomes (3, 1, 0), body y maps to world
  // -x, so the result is (-1, 3, 0) + (10, 0, 0) = (9, 3, 0).
  ExpectNear(PlaceTreePoint(pose, {1.0f, 1.0f, 0.0f}), {9.0f, 3.0f, 0.0f});
}

TEST(CollisionRecords, PosedBoxUnderIdentityKeepsAxesAndShiftsCentre) {
  OBBNode node = MakeNode({1.0f, -2.0f, 3.0f});
  BodyPose pose;
  pose.position = {5.0f, 6.0f, 7.0f};
  PosedBox box;
  PlacePosedBox(&box, node, pose);
  // With no rotation or scale the centre is a plain sum: (1, -2, 3) + (5, 6, 7) = (6, 4, 10).
  ExpectNear(box.centre, {6.0f, 4.0f, 10.0f}, 0.0f);
  for (int k = 0; k < 3; ++k) {
    ExpectNear(box.axes[k], node.axes[k], 0.0f);
    EXPECT_EQ(box.scale[k], 1.0f);
  }
}

TEST(CollisionRecords, PosedBoxScalesCentreAndCarriesScale) {
  OBBNode node = MakeNode({1.0f, 1.0f, 1.0f});
  BodyPose pose;
  pose.position = {1.0f, 2.0f, 3.0f};
  pose.scale[0] = 2.0f;
  PosedBox box;
  PlacePosedBox(&box, node, pose);
  // Only the centre is scaled: (2, 1, 1) + (1, 2, 3) = (3, 3, 4); the scale itself is copied to
  // the box rather than folded into the axes.
  ExpectNear(box.centre, {3.0f, 3.0f, 4.0f}, 0.0f);
  EXPECT_EQ(box.scale[0], 2.0f);
  EXPECT_EQ(box.scale[1], 1.0f);
}

TEST(CollisionRecords, PosedBoxFollowsThePlacementRuleUnderRotation) {
  OBBNode node = MakeNode({1.0f, 2.0f, 0.5f});
  BodyPose pose = QuarterTurnPose();
  pose.position = {-1.0f, 4.0f, 2.0f};
  pose.scale[0] = 2.0f;
  pose.scale[2] = 3.0f;
  PosedBox box;
  PlacePosedBox(&box, node, pose);
  // The box centre must agree with PlaceTreePoint, while the axes below only turn and ignore the
  // pose's scale.
  ExpectNear(box.centre, PlaceTreePoint(pose, node.centre));
  ExpectNear(box.axes[0], {0.0f, 1.0f, 0.0f});
  ExpectNear(box.axes[1], {-1.0f, 0.0f, 0.0f});
  ExpectNear(box.axes[2], {0.0f, 0.0f, 1.0f});
}

TEST(CollisionRecords, SweptBoxWithoutSpinMovesByTheDisplacement) {
  OBBNode node = MakeNode({1.0f, 0.0f, 0.0f});
  BodyPose pose = QuarterTurnPose();
  pose.position = {0.0f, 0.0f, 5.0f};
  pose.displacement = {0.5f, -1.0f, 2.0f};
  SweptBox box;
  PlaceSweptBox(&box, node, pose);
  // The centre is the start placement: node (1, 0, 0) turns to (0, 1, 0) and shifts by (0, 0, 5);
  // the displacement goes only into centreVelocity.
  ExpectNear(box.centre, {0.0f, 1.0f, 5.0f});
  ExpectNear(box.centreVelocity, pose.displacement, 0.0f);
  for (int k = 0; k < 3; ++k) ExpectNear(box.axesEnd[k], box.axesStart[k]);
  ExpectNear(box.spin, {0.0f, 0.0f, 0.0f}, 0.0f);
}

TEST(CollisionRecords, SweptBoxTurnsWithTheSpin) {
  OBBNode node = MakeNode({2.0f, 0.0f, 0.0f});
  BodyPose pose;
  pose.position = {1.0f, 1.0f, 1.0f};
  pose.displacement = {0.0f, 0.0f, 1.0f};
  const float theta = 0.2f;
  pose.spin = {0.0f, 0.0f, theta};
  // Halving x brings the node centre (2, 0, 0) to a body offset of (1, 0, 0), the arm used for the
  // spin term checked below.
  pose.scale[0] = 0.5f;
  SweptBox box;
  PlaceSweptBox(&box, node, pose);
  // Centre offset (1, 0, 0); (1, 0, 0) x (0, 0, theta) = (0, -theta, 0).
  ExpectNear(box.centre, {2.0f, 1.0f, 1.0f});
  ExpectNear(box.centreVelocity, {0.0f, -theta, 1.0f});
  ExpectNear(box.spin, pose.spin, 0.0f);
  EXPECT_EQ(box.scale[0], 0.5f);
  // One angular-velocity step from rest turns by 2 atan(theta / 2); the end
  // axes turn the same way as the centre moves.
  float a = 2.0f * std::atan(theta / 2.0f);
  // For theta 0.2 the end angle is 2 atan(0.1), about 0.1993, slightly less than theta itself.
  ExpectNear(box.axesEnd[0], {std::cos(a), -std::sin(a), 0.0f});
  ExpectNear(box.axesEnd[1], {std::sin(a), std::cos(a), 0.0f});
  ExpectNear(box.axesEnd[2], {0.0f, 0.0f, 1.0f});
}

}  // namespace
