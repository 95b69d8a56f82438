// Placement of collision-tree nodes in the world for the static and swept
// walks.
#include "quorvath2/oe/collisionrecords.h"

#include "quorvath2/oe/obbtree.h"

static void PlaceAxesAndCentre(GVector axes[3], GVector* relativeCentre, const OBBNode& node,
                               const BodyPose& pose) {
  for (int k = 0; k < 3; ++k) axes[k] = RotateToWorld(pose.rotation, node.axes[k]);
  GVector scaled = {node.centre.x * pose.scale[0], node.centre.y * pose.scale[1],
                    node.centre.z * pose.scale[2]};
  *relativeCentre = RotateToWorld(pose.rotation, scaled);
}

void PlacePosedBox(PosedBox* out, const OBBNode& node, const BodyPose& pose) {
  GVector c;
  PlaceAxesAndCentre(out->axes, &c, node, pose);
  out->centre = c + pose.position;
  for (int k = 0; k < 3; ++k) out->scale[k] = pose.scale[k];
}

void PlaceSweptBox(SweptBox* out, const OBBNode& node, const BodyPose& pose) {
  GVector c;
  PlaceAxesAndCentre(out->axesStart, &c, node, pose);
  out->centreVelocity = pose.displacement + Cross(c, pose.spin);
  out->centre = c + pose.position;
  out->spin = pose.spin;
  for (int k = 0; k < 3; ++k) out->scale[k] = pose.scale[k];

  // The axes at the end of the step: one angular-velocity step from rest.
  Quaternion q = QuatIdentity();
  QuatAddAngularVelocity(&q, pose.spin);
  Matrix3 m;
  QuatToMatrix3(&m, q);
  for (int k = 0; k < 3; ++k) out->axesEnd[k] = RotateToWorld(m, out->axesStart[k]);
}
