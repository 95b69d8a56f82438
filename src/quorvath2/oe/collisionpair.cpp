// Narrow phase and collision response of one object pair.
//
// Response of one pair (game thread):
//
//   toi >= 1 or no contacts ------------------------------> false
//   for each contact (p, n), n pointing from A towards B:
//     massless A or B: impact of the massless side = unit vector from p
//                      towards its own centre of mass, count = 1
//     vn = (v_B(p) - v_A(p)) . n;  vn >= 0: separating, skipped
//     J  = -1.9 vn / (sum of inv_mass + n.((I (r x n)) x r) of the
//          objects that move); impulse J n summed per object
//   count == 0 -------------------------------------------> false
//   apply sums / count, clamp |w| to 5
//   move both to the time of impact, OnCollision A then B, move back
//   --------------------------------------------------------> true
//
// The engine's angular convention is v(point) = velocity - angvelocity x r,
// so an angular impulse enters angvelocity with the opposite sign.
#include "quorvath2/oe/collisionpair.h"

#include <cmath>

#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/treewalk.h"

namespace {

constexpr float kRestitutionFactor = 1.9f;  // 1 + restitution 0.9
constexpr float kMaxAngularSpeed = 5.0f;
constexpr float kImpactReportFactor = 0.6666667f;

struct ResponseAccumulator {
  Object* objectA;
  Object* objectB;
  GVector impactA{0.0f, 0.0f, 0.0f};
  GVector spareA{0.0f, 0.0f, 0.0f};
  GVector impactB{0.0f, 0.0f, 0.0f};
  GVector spareB{0.0f, 0.0f, 0.0f};
  GVector dvA{0.0f, 0.0f, 0.0f};
  GVector dwA{0.0f, 0.0f, 0.0f};
  GVector dvB{0.0f, 0.0f, 0.0f};
  GVector dwB{0.0f, 0.0f, 0.0f};
  GVector lastPoint{0.0f, 0.0f, 0.0f};
  GVector lastNormal{0.0f, 0.0f, 0.0f};
  int count = 0;
};

void FillPose(BodyPose* pose, const Object& object, float step) {
  pose->position = object.position;
  for (int k = 0; k < 3; ++k) pose->scale[k] = object.scale[k];
  // Detect may run on a worker that shares the object with another worker,
  // so a stale cache is computed into the pose only.
  if (object.matrix_valid)
    pose->rotation = object.rotation;
  else
    QuatToMatrix3(&pose->rotation, object.orientation);
  pose->displacement = object.velocity * step;
  pose->spin = object.angvelocity * step;
}

const Matrix3& WorldInverseInertia(Object* object) {
  if (!object->inertia_valid) object->UpdateWorldInverseInertia();
  return object->inv_inertia_world;
}

GVector Transform(const Matrix3& m, const GVector& v) {
  GVector out;
  Matrix3TransformVector(&out, v, m);
  return out;
}

// n . ((I (r x n)) x r): the rotational share of the effective inverse mass.
float AngularTerm(const Matrix3& inv_inertia, const GVector& r, const GVector& n) {
  return Dot(n, Cross(Transform(inv_inertia, Cross(r, n)), r));
}

bool IsLocalNode(uint16_t node) {
  // Without an engine there is no remote peer: everything is simulated here.
  return TheObjectEngine == nullptr || TheObjectEngine->IsLocal(node);
}

GVector AwayFromContact(const GVector& r) {
  if (LengthSquared(r) < 1e-6f) return {0.0f, 0.0f, 0.0f};
  return -(r * (1.0f / Length(r)));
}

// Adds the impulse P at offset r to the object's accumulated changes.
void AddImpulse(GVector* dv, GVector* dw, const Object& object, const Matrix3& inv_inertia,
                const GVector& r, const GVector& impulse) {
  *dv += impulse * object.inv_mass;
  *dw += Transform(inv_inertia, Cross(r, impulse));
}

void ApplyImpulses(ResponseAccumulator& acc, const GVector& rA, const GVector& rB,
                   const GVector& n, float j0) {
  Object* a = acc.objectA;
  Object* b = acc.objectB;
  if (!a->dynamic) {
    // B takes the whole impulse, whatever its own flag and node.
    const Matrix3& ib = WorldInverseInertia(b);
    float j = j0 / (b->inv_mass + AngularTerm(ib, rB, n));
    AddImpulse(&acc.dvB, &acc.dwB, *b, ib, rB, n * j);
    return;
  }
  const Matrix3& ia = WorldInverseInertia(a);
  if (!b->dynamic) {
    float j = j0 / (a->inv_mass + AngularTerm(ia, rA, n));
    AddImpulse(&acc.dvA, &acc.dwA, *a, ia, rA, n * j);
    return;
  }
  const Matrix3& ib = WorldInverseInertia(b);
  float j = j0 / (a->inv_mass + b->inv_mass + AngularTerm(ia, rA, n) + AngularTerm(ib, rB, n));
  GVector impulse = n * j;
  if (IsLocalNode(ObjectKeyNode(b->key))) AddImpulse(&acc.dvB, &acc.dwB, *b, ib, rB, impulse);
  if (IsLocalNode(ObjectKeyNode(a->key))) AddImpulse(&acc.dvA, &acc.dwA, *a, ia, rA, impulse);
}

void ContactStep(ResponseAccumulator& acc, const Contact& contact) {
  Object* a = acc.objectA;
  Object* b = acc.objectB;
  const GVector& p = contact.point;
  const GVector& n = contact.normal;
  acc.lastPoint = p;
  acc.lastNormal = n;
  GVector rA = p - (a->position + a->com_offset);
  GVector rB = p - (b->position + b->com_offset);

  bool masslessA = a->mass == 0.0f;
  bool masslessB = b->mass == 0.0f;
  if (masslessA && masslessB) return;
  if (masslessB) {
    acc.impactB = AwayFromContact(rB);
    acc.count = 1;
    return;
  }
  if (masslessA) {
    acc.impactA = AwayFromContact(rA);
    acc.count = 1;
    return;
  }

  GVector vrel = b->VelocityOf(p) - a->VelocityOf(p);
  float vn = Dot(vrel, n);
  if (vn >= 0.0f) return;
  ApplyImpulses(acc, rA, rB, n, -kRestitutionFactor * vn);

  float speed_sq = LengthSquared(vrel);
  if (speed_sq > LengthSquared(acc.impactA)) acc.impactA = vrel;
  if (speed_sq > LengthSquared(acc.impactB)) acc.impactB = -vrel;
  acc.count += 1;
}

void ClampAngularSpeed(Object* object) {
  float speed_sq = LengthSquared(object->angvelocity);
  if (speed_sq > kMaxAngularSpeed * kMaxAngularSpeed)
    object->angvelocity *= kMaxAngularSpeed / std::sqrt(speed_sq);
}

// Moves the object by its current velocities over dt (negative: backwards).
void Drift(Object* object, float dt) {
  object->position += object->velocity * dt;
  QuatAddAngularVelocity(&object->orientation, object->angvelocity * dt);
}

void InvalidateCaches(Object* object) {
  object->inertia_valid = 0;
  object->matrix_valid = 0;
}

}  // namespace

void CollisionPair::Detect(Object* a, Object* b, CollisionPair& pair, float step) {
  FillPose(&pair.poseA, *a, step);
  FillPose(&pair.poseB, *b, step);
  pair.timeOfImpact = 1.0f;
  pair.contacts.clear();
  CollideShapes(a->shape, b->shape, pair);
}

bool CollisionPair::Respond(Object* a, Object* b, CollisionPair& pair, float step) {
  if (!(pair.timeOfImpact < 1.0f) || pair.contacts.empty()) return false;
  ResponseAccumulator acc;
  acc.objectA = a;
  acc.objectB = b;
  for (const Contact& contact : pair.contacts) ContactStep(acc, contact);
  if (acc.count == 0) return false;

  float f = 1.0f / static_cast<float>(acc.count);
  a->velocity -= acc.dvA * f;
  a->angvelocity += acc.dwA * f;
  b->velocity += acc.dvB * f;
  b->angvelocity -= acc.dwB * f;
  ClampAngularSpeed(a);
  ClampAngularSpeed(b);

  float s = pair.timeOfImpact > 0.0f ? pair.timeOfImpact * step : 0.0f;
  if (s > 0.0f) {
    Drift(a, s);
    Drift(b, s);
  }
  InvalidateCaches(a);
  InvalidateCaches(b);

  GVector impactA = acc.impactA * kImpactReportFactor;
  GVector spareA = acc.spareA * kImpactReportFactor;
  GVector point = acc.lastPoint;
  GVector normal = acc.lastNormal;
  a->OnCollision(b, &impactA, &spareA, &point, &normal);
  GVector impactB = acc.impactB * kImpactReportFactor;
  GVector spareB = acc.spareB * kImpactReportFactor;
  point = acc.lastPoint;
  normal = acc.lastNormal;
  b->OnCollision(a, &impactB, &spareB, &point, &normal);

  if (s != 0.0f) {
    Drift(a, -s);
    Drift(b, -s);
    InvalidateCaches(a);
    InvalidateCaches(b);
  }
  return true;
}

bool CollisionPair::ResolveInline(Object* a, Object* b, float step) {
  CollisionPair pair;
  Detect(a, b, pair, step);
  return Respond(a, b, pair, step);
}
