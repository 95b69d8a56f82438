// World object base: construction, the release rule, entering and leaving the
// world, stepping, mass and inertia, forces and the parent/child attachment.
// The lifecycle is drawn in object.h.
#include "quorvath2/oe/object.h"

#include <cmath>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/octree.h"

namespace {

// Source tag passed with every assertion failure in this file.
const char kSource[] = "oe/object";

const GVector kZero = {0.0f, 0.0f, 0.0f};

bool NonZero(const GVector& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

Matrix3 Identity3() {
  Matrix3 m;
  Matrix3Identity(&m);
  return m;
}

// Zero without an engine, so Activate then sets the previous pose equal to the current one.
float EngineStepSeconds() { return TheObjectEngine ? TheObjectEngine->step_s : 0.0f; }

// Null without an engine, and every octree update below is then skipped.
Octree* EngineOctree() { return TheObjectEngine ? &TheObjectEngine->octree : nullptr; }

}  // namespace

ObjectEngine* TheObjectEngine = nullptr;

// ---------------------------------------------------------------------------
// Plain state records

void _object_position::Extrapolate(float dt) {
  // A zero or negative dt leaves the state as it is.
  if (dt <= 0.0f) return;
  Integrate(dt);
}

void _object_position::Integrate(float dt) {
  // Explicit step: position moves by velocity times dt and orientation turns by angular velocity
  // times dt. The velocities themselves are not changed.
  position += velocity * dt;
  QuatAddAngularVelocity(&orientation, angvelocity * dt);
}

// ---------------------------------------------------------------------------
// Construction and destruction

// The kinematic state, key and the fields the constructors may leave unset are
// zeroed so that no read ever sees garbage.
Object::Object()
    : _object{{kZero, kZero, QuatIdentity(), kZero}, 0, 0, 0},
      refcount(0),
      valid(0),
      add_flags(0),
      inertia_valid(0),
      matrix_valid(1),
      proximity(0),
      collides(1),
      dynamic(1),
      speed_limited(0),
      prev_valid(0),
      parent(nullptr),
      collision_class(0),
      category(0),
      shape(),
      acceleration(kZero),
      ang_acceleration(kZero),
      max_speed(0.0f),
      max_speed_sq(0.0f),
      prev_position(kZero),
      prev_orientation(QuatIdentity()),
      prev_velocity(kZero),
      prev_angvelocity(kZero),
      octree_entry(this),
      force(kZero),
      torque(kZero),
      scale{1.0f, 1.0f, 1.0f},
      base_mass(0.0f),
      mass(1.0f),
      inv_mass(1.0f),
      com_offset(kZero),
      inv_inertia(Identity3()),
      inv_inertia_world(Identity3()),
      rotation(Identity3()),
      pending_parent(0),
      attach_offset(kZero),
      rel_orientation(QuatIdentity()) {
  // Builds the cached rotation matrix from the identity orientation, which matches matrix_valid
  // starting at 1.
  QuatToMatrix3(&rotation, orientation);
}

// Prototype cloning: copies the type and the definition properties only; the
// state comes later from SetState.
Object::Object(const Object& other) : Object() {
  type = other.type;
  add_flags = other.add_flags;
  // The rotation matrix is marked stale, so it is rebuilt from whatever orientation SetState later
  // sets.
  matrix_valid = 0;
  proximity = other.proximity;
  collides = other.collides;
  dynamic = other.dynamic;
  speed_limited = other.speed_limited;
  max_speed = other.max_speed;
  max_speed_sq = other.max_speed_sq;
  for (int k = 0; k < 3; ++k) scale[k] = other.scale[k];
  collision_class = other.collision_class;
  category = other.category;
  base_mass = other.base_mass;
  mass = other.mass;
  inv_mass = other.inv_mass;
}

Object::~Object() {
  if (valid) NQAssertFail("!valid", kSource, 136);
  if (!m_children.empty()) NQAssertFail("m_children.empty()", kSource, 137);
  DropOctreeEntry();
}

// An entry can still be filed here when Advance filed an object that does not
// collide or was never activated; the octree must not keep a dangling entry.
void Object::DropOctreeEntry() {
  if (!octree_entry.IsFiled()) return;
  if (Octree* tree = EngineOctree()) tree->Remove(&octree_entry);
}

void Object::Release() {
  // refcount-- returns the old count. When 1 becomes 0, an inactive object is deleted. An active
  // one survives at 0 until Deactivate's own AddRef and Release pair takes it back to 0 and
  // deletes it.
  int32_t before = refcount--;
  if (before <= 1 && valid == 0) delete this;
}

// ---------------------------------------------------------------------------
// Default virtual behaviour

void Object::SetState(const _object* state) {
  if (state) {
    CopyState(*state);
  } else {
    // A null state resets position, velocities and orientation to rest, with zero step time, key
    // and type.
    CopyState(_object{{kZero, kZero, QuatIdentity(), kZero}, 0, 0, 0});
  }
  // The previous values mirror the new state, but prev_valid stays 0. RestorePreviousPose
  // therefore ignores them until a step records a pose.
  prev_position = position;
  prev_orientation = orientation;
  prev_velocity = velocity;
  prev_angvelocity = angvelocity;
  prev_valid = 0;
  inertia_valid = 0;
  matrix_valid = 0;
}

Object* Object::Clone() { return new Object(*this); }

uint64_t Object::ReportMemory(MemoryReport& report, const char* path) {
  return report.Add(path, sizeof(Object));
}

void Object::Activate() {
  float dt = EngineStepSeconds();
  // The previous pose is extrapolated one step back, so it differs from the current pose by
  // exactly one step of motion. Example: position (10, 0, 0), velocity (5, 0, 0) and a 0.032 s
  // step give (9.84, 0, 0).
  prev_position = position - velocity * dt;
  prev_orientation = orientation;
  QuatAddAngularVelocity(&prev_orientation, -(angvelocity * dt));
  prev_velocity = velocity;
  prev_angvelocity = angvelocity;
  // Forces accumulated before activation are dropped.
  force = kZero;
  torque = kZero;
  if (valid) NQAssertFail("!valid", kSource, 164);
  valid = 1;
  // Objects that do not collide are never put into the octree.
  if (collides) {
    if (Octree* tree = EngineOctree()) tree->Insert(&octree_entry);
  }
}

void Object::Deactivate() {
  if (!valid) NQAssertFail("valid", kSource, 182);
  valid = 0;
  if (collides) {
    if (Octree* tree = EngineOctree()) tree->Remove(&octree_entry);
  }
  if (parent) parent->RemoveChild(this);
  // This extra reference keeps the object alive through the loop. valid is already 0 there, so any
  // Release that reached the threshold would otherwise delete it.
  AddRef();
  for (auto& entry : m_children) {
    Object* child = entry.second.child;
    // With parent cleared, a Deactivate of the child finds no parent and does not call
    // RemoveChild. RemoveChild would erase from m_children while this loop walks it.
    child->parent = nullptr;
    if (child->IsValid() && TheObjectEngine) {
      TheObjectEngine->RemoveObject(child->key, true);
    }
    // These two Releases drop the references AddChild took: one on the child for the link and one
    // on this object for holding a child.
    child->Release();
    Release();
  }
  m_children.clear();
  // Balances the AddRef above, and deletes the object when no other reference remains.
  Release();
}

void Object::StepLocal() {
  bool has_mass = mass != 0.0f;  // NaN counts as non-zero
  // Force becomes acceleration once per step and is then cleared, so forces must be added again
  // before every step. Objects without mass, or that are not dynamic, get no acceleration.
  acceleration = (has_mass && dynamic) ? force * inv_mass : kZero;
  force = kZero;
  if (!has_mass || !NonZero(torque) || !dynamic) {
    ang_acceleration = kZero;
  } else {
    // The world inverse inertia is rebuilt only after orientation or mass changed.
    if (!inertia_valid) UpdateWorldInverseInertia();
    Matrix3TransformVector(&ang_acceleration, torque, inv_inertia_world);
  }
  torque = kZero;
  Advance(EngineStepSeconds());
}

// Remote objects only extrapolate; no forces or torques are applied.
void Object::StepRemote() { Advance(EngineStepSeconds()); }

void Object::EncodeState(EncodeBuffer*) {}
void Object::DecodeState(EncodeBuffer*) {}
void Object::OnProximity(Object*, float) {}
void Object::OnCollision(Object*, GVector*, GVector*, GVector*, GVector*) {}
bool Object::AcceptCollision(Object*) { return true; }
long Object::Do(int, ...) { return 0; }

// ---------------------------------------------------------------------------
// World membership

void Object::AddToWorld(uint8_t flags) {
  add_flags = flags;
  if (valid) NQAssertFail("!valid", kSource, 143);
  // Without an engine only add_flags is stored, and the object is not added.
  if (TheObjectEngine) TheObjectEngine->AddObject(this, flags);
}

bool Object::RemoveFromWorld() {
  if (!valid) NQAssertFail("valid", kSource, 149);
  // Returns false when there is no engine.
  return TheObjectEngine ? TheObjectEngine->RemoveObject(key, true) : false;
}

void Object::CopyState(const _object& state) {
  position = state.position;
  velocity = state.velocity;
  orientation = state.orientation;
  angvelocity = state.angvelocity;
  step_time = state.step_time;
  key = state.key;
  type = state.type;
}

// ---------------------------------------------------------------------------
// Motion

void Object::Advance(float dt) {
  // If position or a velocity became NaN, the previous position and velocities are put back and
  // the whole step is skipped, octree update included.
  if (std::isnan(LengthSquared(position)) || std::isnan(LengthSquared(velocity)) ||
      std::isnan(LengthSquared(angvelocity))) {
    position = prev_position;
    velocity = prev_velocity;
    angvelocity = prev_angvelocity;
    return;
  }
  // The pose before this step is recorded first, so RestorePreviousPose can undo the step.
  prev_position = position;
  prev_orientation = orientation;
  prev_velocity = velocity;
  prev_angvelocity = angvelocity;
  prev_valid = 1;
  // Both flags are sampled before anything moves. The position step uses the velocity from before
  // this step's acceleration, and the octree update below depends on the starting velocity.
  bool moving = NonZero(velocity);
  bool accelerating = NonZero(acceleration);

  if (parent) {
    Matrix3 r;
    QuatToMatrix3(&r, parent->orientation);
    // The offset is scaled by the parent's scale and laid along the rows of the parent's rotation
    // matrix, the same placement PlaceChild uses.
    GVector s = {attach_offset.x * parent->scale[0], attach_offset.y * parent->scale[1],
                 attach_offset.z * parent->scale[2]};
    const float* e = r.m;
    position = parent->position + GVector{e[0], e[1], e[2]} * s.x +
               GVector{e[3], e[4], e[5]} * s.y + GVector{e[6], e[7], e[8]} * s.z;
    // A non-dynamic child turns its own relative orientation by its angular velocity; a dynamic
    // child keeps its relative orientation fixed.
    if (!dynamic) QuatAddAngularVelocity(&rel_orientation, angvelocity * dt);
    orientation = rel_orientation;
    QuatMultiply(&orientation, parent->orientation);
    // Divided, not scaled by 1/dt: the velocity is the displacement over
    // the step to the last bit (5 units in 0.032 s are 156.25 exactly).
    GVector moved = position - prev_position;
    velocity = {moved.x / dt, moved.y / dt, moved.z / dt};
    inertia_valid = matrix_valid = 0;
  } else {
    if (moving) position += velocity * dt;
    if (NonZero(angvelocity)) {
      QuatAddAngularVelocity(&orientation, angvelocity * dt);
      // Only a turn invalidates the cached matrices; a pure translation keeps them.
      inertia_valid = matrix_valid = 0;
    }
  }

  if (accelerating) velocity += acceleration * dt;
  if (speed_limited) {
    float speed_sq = LengthSquared(velocity);
    // The velocity is rescaled to length max_speed. Example: (30, 40, 0), speed 50, with max_speed
    // 25 becomes (15, 20, 0).
    if (speed_sq > max_speed_sq) velocity *= max_speed / std::sqrt(speed_sq);
  }
  angvelocity += ang_acceleration * dt;
  // Angular speeds below 1e-6 snap to zero, so IsSpinning reports rest and the next Advance skips
  // the rotation.
  if (LengthSquared(angvelocity) < 1e-12f) angvelocity = kZero;

  // The octree is told only when the velocity at the start of the step was non-zero.
  if (moving) {
    if (Octree* tree = EngineOctree()) tree->Move(&octree_entry);
  }
}

void Object::RestorePreviousPose() {
  // Does nothing until Advance has recorded a previous pose.
  if (!prev_valid) return;
  position = prev_position;
  orientation = prev_orientation;
  inertia_valid = matrix_valid = 0;
}

// ---------------------------------------------------------------------------
// Mass and inertia

void Object::SetMass(float m) {
  // A requested mass below base_mass becomes twice base_mass. Example: with base_mass 10, a
  // request of 4 gives 20, while 12 stays 12.
  mass = (m < base_mass) ? 2.0f * base_mass : m;
  // Zero mass gives zero inverse mass, so forces produce no acceleration.
  inv_mass = (mass == 0.0f) ? 0.0f : 1.0f / mass;

  const OBBTree* tree = shape.tree;
  // A flat tree (volume 0) has no density to spread the mass with: it is
  // treated as one without mass data instead of giving an infinite density.
  bool has_tree = (shape.kind == kShapeMesh || shape.kind == kShapeLine) && tree &&
                  tree->volume != -1.0f && tree->volume != 0.0f;
  if (has_tree) {
    // The tree's moments are of the unscaled mesh. Scaling the body by the
    // object's scale keeps its mass: the centre scales with it, each second
    // moment by its axis's scale squared and each product by both axes'
    // scales (rho times the scaled integrals, volume factors cancelling).
    float rho = mass / tree->volume;
    const float* k = scale;
    // Example: scale (2, 1, 1) doubles the centre's x coordinate and turns a second moment xx of 3
    // into 12.
    GVector c = {tree->centreOfMass.x * k[0], tree->centreOfMass.y * k[1], tree->centreOfMass.z * k[2]};
    com_offset = c;
    const float s2[3] = {tree->secondMoments[0] * k[0] * k[0], tree->secondMoments[1] * k[1] * k[1],
                         tree->secondMoments[2] * k[2] * k[2]};  // xx, yy, zz
    const float sp[3] = {tree->productMoments[0] * k[0] * k[1], tree->productMoments[1] * k[1] * k[2],
                         tree->productMoments[2] * k[2] * k[0]};  // xy, yz, zx
    // Diagonal inertia about the centre of mass: the moments about the mesh origin minus mass
    // times the squared distance of the centre from the parallel axis.
    float ixx = rho * (s2[1] + s2[2]) - mass * (c.y * c.y + c.z * c.z);
    float iyy = rho * (s2[2] + s2[0]) - mass * (c.z * c.z + c.x * c.x);
    float izz = rho * (s2[0] + s2[1]) - mass * (c.x * c.x + c.y * c.y);
    // Products of inertia take the opposite sign: mass times the centre's two coordinates minus
    // the density-weighted product integral.
    float ixy = mass * c.x * c.y - rho * sp[0];
    float iyz = mass * c.y * c.z - rho * sp[1];
    float izx = mass * c.z * c.x - rho * sp[2];
    // The field holds the inertia itself until it is inverted below.
    inv_inertia = Matrix3{{ixx, ixy, izx, ixy, iyy, iyz, izx, iyz, izz}};
  } else {
    // Without mass data the inertia is the identity, so its inverse is the identity too.
    inv_inertia = Identity3();
  }
  if (mass != 0.0f) {
    // With zero mass the inverse inertia is zero, so no torque can turn the body.
    Matrix3Invert(&inv_inertia);
  } else {
    inv_inertia = Matrix3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  }
  // Both caches are marked stale, so the next use rebuilds the rotation matrix and the world
  // inverse inertia.
  inertia_valid = matrix_valid = 0;
}

void Object::UpdateWorldInverseInertia() {
  if (!matrix_valid) {
    QuatToMatrix3(&rotation, orientation);
    matrix_valid = 1;
  }
  Matrix3 rt = rotation;
  Matrix3Transpose(&rt);
  Matrix3 tmp;
  // R transposed times the body inverse inertia times R gives the inverse inertia in world axes.
  Matrix3Multiply(&tmp, rt, inv_inertia);
  Matrix3Multiply(&inv_inertia_world, tmp, rotation);
  inertia_valid = 1;
}

// ---------------------------------------------------------------------------
// Velocities and forces

GVector Object::VelocityOf(const GVector& world_point) const {
  // The lever is measured from the centre of mass, position plus com_offset.
  GVector r = world_point - (position + com_offset);
  return velocity - Cross(angvelocity, r);
}

GVector Object::EffectiveVelocity() const {
  // An attached object moves with its parent's velocity at the attached object's own position.
  return parent ? parent->VelocityOf(position) : velocity;
}

void Object::SplitForceAtPoint(const GVector& force_in, const GVector& point,
                               GVector* out_linear, GVector* out_torque) const {
  GVector r = point - (position + com_offset);
  float length = Length(r);
  if (length == 0.0f) {
    // A force at the centre of mass has no lever: all of it moves the body.
    *out_linear = force_in;
    *out_torque = kZero;
    return;
  }
  // Only the force's component along the lever moves the body; the perpendicular remainder only
  // turns it. Example: r = (2, 0, 0) and force (3, 4, 0) give linear (3, 0, 0) and torque (0, 0,
  // 8).
  GVector n = r * (1.0f / length);
  float g = Dot(force_in, n);
  GVector along = n * g;
  *out_linear = along;
  *out_torque = Cross(r, force_in - along);
}

void Object::AddForceAtPoint(const GVector& force_in, const GVector& point) {
  // Forces on objects that are not dynamic are dropped. Other forces accumulate until the next
  // StepLocal consumes them.
  if (!dynamic) return;
  GVector linear, turn;
  SplitForceAtPoint(force_in, point, &linear, &turn);
  force += linear;
  torque += turn;
}

bool Object::IsMoving() const { return NonZero(velocity); }
bool Object::IsSpinning() const { return NonZero(angvelocity); }

// ---------------------------------------------------------------------------
// Attachment

bool Object::IsAncestorOf(const Object* other) const {
  if (!other) return false;
  // The walk starts at other's parent, so no object counts as its own ancestor.
  for (const Object* p = other->parent; p; p = p->parent) {
    if (p == this) return true;
  }
  return false;
}

void Object::AddChild(Object* child, const GVector& offset, const Quaternion& rel) {
  if (!child) return;
  // The walk starts at the child itself: an object attached to itself would
  // make every walk up its parent chain endless.
  for (const Object* p = child; p; p = p->parent) {
    // The attachment is refused when this object is the child or already sits on the child's
    // parent chain. The log line is the only sign, and no reference is taken.
    if (p == this) {
      LogPrintfLevel(GetGameLog(), 1, "Warning! object(%d:%d) already child of (%d:%d).\n",
                     ObjectKeyNode(child->key), ObjectKeyId(child->key), ObjectKeyNode(key), ObjectKeyId(key));
      return;
    }
  }
  // Each link holds one reference on the child and one on this object; RemoveChild or Deactivate
  // drops both.
  child->AddRef();
  // Links are keyed by the child's key, which RemoveChild uses to find them.
  m_children[child->key] = ChildLink{offset, rel, child};
  AddRef();
  child->parent = this;
  child->attach_offset = offset;
  child->rel_orientation = rel;
  // The child is placed at once, so it sits at its attachment point before its next Advance.
  PlaceChild(child, offset, rel);
}

void Object::PlaceChild(Object* child, const GVector& offset, const Quaternion& rel) {
  // The cached rotation matrix is refreshed if the orientation changed since it was built.
  if (!matrix_valid) {
    QuatToMatrix3(&rotation, orientation);
    matrix_valid = 1;
  }
  const float* e = rotation.m;
  child->position = position + GVector{e[0], e[1], e[2]} * (offset.x * scale[0]) +
                    GVector{e[3], e[4], e[5]} * (offset.y * scale[1]) +
                    GVector{e[6], e[7], e[8]} * (offset.z * scale[2]);
  // The child's world orientation is rel composed with this object's orientation.
  child->orientation = rel;
  QuatMultiply(&child->orientation, orientation);
  child->inertia_valid = child->matrix_valid = 0;
}

void Object::RemoveChild(Object* child) {
  if (!child) return;
  // The link is found by the child's key; a child not linked here only logs a warning.
  auto it = m_children.find(child->key);
  if (it == m_children.end()) {
    LogPrintfLevel(GetGameLog(), 1, "Warning! object(%d:%d) not child of (%d:%d).\n",
                   ObjectKeyNode(child->key), ObjectKeyId(child->key), ObjectKeyNode(key), ObjectKeyId(key));
    return;
  }
  Object* linked = it->second.child;
  m_children.erase(it);
  // The pointer stored in the link is detached and released, together with the reference on this
  // object that AddChild took.
  linked->parent = nullptr;
  linked->Release();
  Release();
}
