// Scene objects: list membership by post kind, the 3D object's motion,
// placement and child tree, lights and cameras, the list part of the mesh
// object, and the frustum tests.
//
// Post kinds and lists (the supervisor's, superlists.h):
//   0 scene-effect (back)   1 overlay (front)   2 / -2 2D (back / front)
//   3 / 4 background (back / front)   other: m_post only
// Lights enter the supervisor's light list instead; mesh objects
// (nqmeshobject.cpp) the mesh-object list, the fog-volume list (kind 5) or
// the background list (3).
#include "nq/supervisor/nqobject.h"

#include <cmath>

#include "nq/kernel/clock.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/superlists.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr const char* kSourcePath = "nq/supervisor/nqobject";

// The list of a post kind and whether the object goes to its front; null
// for kinds without a list.
NQSceneList* PostList(NQSupervisor* sv, int kind, bool* front)
{
    *front = false;
    switch (kind) {
    case NQPOST_SCENE_EFFECT:
        return &sv->m_sceneEffectList;
    case NQPOST_OVERLAY:
        *front = true;
        return &sv->m_overlayList;
    case NQPOST_2D_FRONT:
        *front = true;
        return &sv->m_2dList;
    case NQPOST_2D:
        return &sv->m_2dList;
    case NQPOST_BACKGROUND_FRONT:
        *front = true;
        return &sv->m_backgroundList;
    case NQPOST_BACKGROUND:
        return &sv->m_backgroundList;
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// NQObject

NQObject::NQObject() : m_post(-1), m_postnode(nullptr), m_enableupdates(0), m_updatenode(nullptr) {}

// Delegating to the default constructor leaves the copy off every list, with no post node and
// updates disabled, whatever the source was on.
NQObject::NQObject(const NQObject&) : NQObject() {}

NQObject::~NQObject()
{
    // The qualified call runs the base removal directly. An NQLight's destructor has already run
    // its own RemovePost and set m_post to -1 before this point, so lights skip this branch.
    if (m_post != -1) {
        NQObject::RemovePost(m_post);
        m_post = -1;
    }
    // Owners must call DisableUpdates before destruction. The update list has no node-clearing
    // path here.
    if (m_enableupdates != 0)
        NQAssertFail("m_enableupdates==0", kSourcePath, __LINE__);
}

void NQObject::Update(float) {}

void NQObject::Draw(NQGL*) {}

void NQObject::Render(NQGL* gl, int pass)
{
    // Other passes draw nothing for a plain object.
    if (pass == 0)
        Draw(gl);
}

void NQObject::AddPost(int kind)
{
    if (m_post != -1)
        NQAssertFail("m_post==-1", kSourcePath, __LINE__);
    // m_post is recorded before the supervisor check. With no supervisor the kind is still set but
    // m_postnode stays null, and RemovePost then only resets the fields.
    m_post = kind;
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    // Scene effects enter through the supervisor's PostSceneEffect rather than a direct push,
    // although PostList also maps kind 0.
    if (kind == NQPOST_SCENE_EFFECT) {
        m_postnode = sv->PostSceneEffect(this);
        return;
    }
    bool front;
    // A kind with no list, such as 5 on a plain object, leaves m_postnode null.
    if (NQSceneList* list = PostList(sv, kind, &front))
        m_postnode = front ? list->PushFront(this) : list->PushBack(this);
}

void NQObject::RemovePost(int kind)
{
    if (kind != m_post)
        NQAssertFail("m_post==post", kSourcePath, __LINE__);
    // Both fields are cleared before the supervisor and node checks, so the object is reset even
    // when nothing has to be unlinked.
    m_post = -1;
    NQSceneNode* node = m_postnode;
    m_postnode = nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv || !node)
        return;
    switch (kind) {
    case NQPOST_SCENE_EFFECT:
        sv->UnpostSceneEffect(node);
        break;
    case NQPOST_OVERLAY:
        sv->UnpostOverlay(node);
        break;
    case NQPOST_2D:
    // Kinds 2 and -2 share the 2D list and differ only in the end they entered, so one unpost
    // serves both.
    case NQPOST_2D_FRONT:
        sv->Unpost2D(node);
        break;
    case NQPOST_BACKGROUND:
    case NQPOST_BACKGROUND_FRONT:
        sv->UnpostBackground(node);
        break;
    default:
        break;
    }
}

void NQObject::EnableUpdates()
{
    if (m_enableupdates)
        return;
    m_enableupdates = 1;
    // Without a supervisor the flag is still set but no node is stored; DisableUpdates then only
    // clears the flag.
    if (NQSupervisor* sv = CurrentSupervisor())
        m_updatenode = sv->m_updateList.PushBack(this);
}

void NQObject::DisableUpdates()
{
    if (!m_enableupdates)
        return;
    m_enableupdates = 0;
    NQSceneNode* node = m_updatenode;
    m_updatenode = nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && node)
        sv->RemoveFromUpdateList(node);
}

// ---------------------------------------------------------------------------
// NQ3DObject

NQ3DObject::NQ3DObject()
    : m_visible(1), m_position{0, 0, 0}, m_scale{1, 1, 1}, m_radius(0), m_orientation{0, 0, 0, 1},
      m_firstchild(nullptr), m_nextsibling(nullptr), m_parent(nullptr), m_flags(0), m_velocity{0, 0, 0},
      m_angvelocity{0, 0, 0}, m_lastupdatetime(0), m_name(nullptr)
{
}

NQ3DObject::NQ3DObject(const NQ3DObject& source)
    : NQObject(source), m_visible(source.m_visible), m_position(source.m_position), m_scale(source.m_scale),
      m_radius(source.m_radius), m_orientation(source.m_orientation), m_firstchild(nullptr),
      m_nextsibling(nullptr), m_parent(nullptr), m_flags(source.m_flags), m_velocity(source.m_velocity),
      m_angvelocity(source.m_angvelocity), m_lastupdatetime(0), m_name(source.m_name)
{
    // Clone returns NQObject*, and the cast assumes every child's clone is an NQ3DObject. Clones
    // are appended in the source's order.
    for (NQ3DObject* child = source.m_firstchild; child; child = child->m_nextsibling)
        // A kind that cannot be cloned (a plain NQ3DObject) is left out.
        if (NQObject* copy = child->Clone())
            AddChild(static_cast<NQ3DObject*>(copy));
}

NQ3DObject::~NQ3DObject()
{
    NQ3DObject* child = m_firstchild;
    m_firstchild = nullptr;
    while (child) {
        // The next sibling is read before the delete, because the child's memory is gone
        // afterwards.
        NQ3DObject* next = child->m_nextsibling;
        // Clearing m_parent stops the child's own destructor from walking this object's child
        // list. That list is already null at this point.
        child->m_parent = nullptr;
        child->m_nextsibling = nullptr;
        delete child;
        child = next;
    }
    // A child deleted by someone else than its parent leaves the parent's
    // list, so the parent never reaches a freed object.
    if (m_parent) {
        // Walking a pointer to the link lets the first child and later siblings be unlinked by the
        // same assignment.
        NQ3DObject** link = &m_parent->m_firstchild;
        while (*link && *link != this)
            link = &(*link)->m_nextsibling;
        if (*link)
            *link = m_nextsibling;
    }
}

NQObject* NQ3DObject::Clone()
{
    return nullptr;
}

void NQ3DObject::Update(float dt)
{
    GameClock* clock = GetCurrentGameClock();
    // With no game clock, now equals the last time, so elapsed is 0 and nothing moves.
    int now = clock ? clock->GetElapsed() : m_lastupdatetime;
    // The clock wraps in 32 bits; the difference of two readings does not.
    int elapsed = static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_lastupdatetime));
    // Milliseconds become seconds: 272 ms gives t = 0.272. dt plays no part in the object's own
    // motion.
    float t = static_cast<float>(elapsed) * 0.001f;
    m_lastupdatetime = now;
    if ((m_flags & NQ3D_MOVES) && t != 0)
        m_position += m_velocity * t;
    if (t != 0 && (m_flags & NQ3D_SPINS))
        QuatAddAngularVelocity(&m_orientation, m_angvelocity * t);
    for (NQ3DObject* child = m_firstchild; child; child = child->m_nextsibling)
        child->Update(dt);
}

void NQ3DObject::Animate(float dt)
{
    for (NQ3DObject* child = m_firstchild; child; child = child->m_nextsibling)
        child->Animate(dt);
}

void NQ3DObject::Render(NQGL* gl, int pass)
{
    // Later passes still descend through objects with children, since a child may draw in that
    // pass; leaves are skipped because Draw only runs in pass 0.
    if (!m_visible || (pass != 0 && !m_firstchild))
        return;
    // The push and pop bracket the object's placement, so children are drawn in this object's
    // frame, scale included. Siblings are unaffected.
    gl->PushMatrix();
    gl->Translate(&m_position);
    gl->RotateQuaternion(&m_orientation);
    if (m_flags & NQ3D_SCALED)
        gl->Scale(&m_scale);
    if (pass == 0)
        Draw(gl);
    for (NQ3DObject* child = m_firstchild; child; child = child->m_nextsibling)
        if (child->m_visible)
            child->Render(gl, pass);
    gl->PopMatrix();
}

void NQ3DObject::CollectPrimitives(NQPrimitiveList* out)
{
    for (NQ3DObject* child = m_firstchild; child; child = child->m_nextsibling)
        if (child->m_visible)
            child->CollectPrimitives(out);
}

void NQ3DObject::Detached() {}

void NQ3DObject::AddChild(NQ3DObject* child)
{
    child->m_parent = this;
    child->m_nextsibling = nullptr;
    // Appending at the tail keeps children in AddChild order, which Update, Render and the copy
    // constructor follow.
    NQ3DObject** link = &m_firstchild;
    while (*link)
        link = &(*link)->m_nextsibling;
    *link = child;
}

void NQ3DObject::RemoveChild(NQ3DObject* child)
{
    NQ3DObject** link = &m_firstchild;
    while (*link && *link != child)
        link = &(*link)->m_nextsibling;
    if (!*link)
        return;
    *link = child->m_nextsibling;
    child->m_nextsibling = nullptr;
    child->m_parent = nullptr;
    child->Detached();
}

// Each ancestor p takes the point into its own frame: p's scale, then its
// rotation (rows of the matrix are p's axes), then its position.
void NQ3DObject::GetWorldTransform(const NQ3DObject* obj, GVector* position, Quaternion* orientation)
{
    if (position)
        *position = obj->m_position;
    if (orientation)
        *orientation = obj->m_orientation;
    // Ancestors are applied nearest first. For example, a child at (1, 0, 0) under a parent with
    // scale (2, 2, 2) set, identity rotation and position (0, 5, 0) comes out at (2, 5, 0).
    for (const NQ3DObject* p = obj->m_parent; p; p = p->m_parent) {
        if (position) {
            Matrix3 m;
            QuatToMatrix3(&m, p->m_orientation);
            GVector v = *position;
            if (p->m_flags & NQ3D_SCALED)
                v = {v.x * p->m_scale.x, v.y * p->m_scale.y, v.z * p->m_scale.z};
            const float* e = m.m;
            *position = {v.x * e[0] + v.y * e[3] + v.z * e[6] + p->m_position.x,
                         v.x * e[1] + v.y * e[4] + v.z * e[7] + p->m_position.y,
                         v.x * e[2] + v.y * e[5] + v.z * e[8] + p->m_position.z};
        }
        // Each ancestor's rotation is folded into the accumulated orientation in the same
        // nearest-first order.
        if (orientation)
            QuatMultiply(orientation, p->m_orientation);
    }
}

bool NQ3DObject::IsInFrustum(const float (*frustum)[4]) const
{
    // The bounding sphere is tested at the world position, and the radius is used unscaled.
    GVector centre = WorldPosition();
    return SphereInFrustum(frustum, &centre, m_radius);
}

// ---------------------------------------------------------------------------
// NQLight and NQCamera

NQLight::NQLight(int kind)
    : m_kind(kind), m_colour{1, 1, 1}, m_range(100), m_falloff{1, 0, 0}, m_coneparam(0), m_coneangle(0),
      m_coneterms{0, 0}
{
    // Lights are not drawn; the radius of 100 matches the default range.
    m_visible = 0;
    m_radius = 100;
    // The octree entry points back at this light.
    m_octreeentry.Init(this);
}

NQLight::NQLight(const NQLight& source)
    : NQ3DObject(source), m_kind(source.m_kind), m_colour{source.m_colour[0], source.m_colour[1], source.m_colour[2]},
      m_range(source.m_range), m_falloff{source.m_falloff[0], source.m_falloff[1], source.m_falloff[2]},
      m_coneparam(source.m_coneparam), m_coneangle(source.m_coneangle),
      m_coneterms{source.m_coneterms[0], source.m_coneterms[1]}
{
    // The copy registers its own octree entry rather than sharing the source's.
    m_octreeentry.Init(this);
}

NQLight::~NQLight()
{
    // The qualified call is needed because, once this destructor finishes, NQObject's destructor
    // would use the list-based removal. Setting m_post to -1 here makes that branch skip.
    if (m_post != -1)
        NQLight::RemovePost(m_post);
}

NQObject* NQLight::Clone()
{
    return new NQLight(*this);
}

void NQLight::Render(NQGL*, int) {}

void NQLight::AddPost(int kind)
{
    // Every kind, including -1 or one with no list, sends the light to the light list.
    m_post = kind;
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->AddLight(this);
}

void NQLight::RemovePost(int)
{
    m_post = -1;
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->RemoveLight(this);
}

NQObject* NQCamera::Clone()
{
    return new NQCamera(*this);
}

void NQCamera::Render(NQGL*, int) {}

// ---------------------------------------------------------------------------
// Frustum tests

bool SphereInFrustum(const float (*frustum)[4], const GVector* centre, float radius)
{
    for (int i = 0; i < 6; ++i) {
        const float* p = frustum[i];
        // A negative result means the centre lies more than radius behind this plane, so the
        // sphere is wholly outside. For example, with plane (1, 0, 0, 0), centre x = -3 and radius
        // 2, the sum is -1 and the sphere is rejected.
        if (p[0] * centre->x + p[1] * centre->y + p[2] * centre->z + p[3] + radius < 0)
            return false;
    }
    // Passing all six planes is conservative: a sphere just beyond a frustum corner can still
    // pass.
    return true;
}

float SphereCameraDistance(const GVector* centre, float radius)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv || !SphereInFrustum(sv->m_frustum, centre, radius))
        return 0;
    float d = Length(*centre - sv->m_eye[0]);
    // The clamp keeps 0 reserved for "not visible", even for a sphere centred on the eye.
    return d < 0.001f ? 0.001f : d;
}
