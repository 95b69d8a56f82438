// Mesh objects: level-of-detail choice, registration of the chosen level's
// bindings in the supervisor's primitive lists, direct drawing, cloning and
// material variants.
//
// Level choice (ComputeLOD), r the first mesh's radius, d the camera
// distance, s = tan(fov / 2) * d the half height of the view at d:
//   no entries / no first mesh     -> null, distance 1
//   r == 0                         -> first mesh, distance 1 (never culled)
//   outside the frustum            -> first mesh, distance 0
//   s > display height * r         -> first mesh, distance 0 (under a pixel)
//   f = clamp(r / (s * (1 + bias)), 0, 1): the last entry (walking back)
//   whose threshold >= f, else the first mesh; distance d.
//
// PrepareFrame registration, per frame for a registered object:
//   visible field 0            -> unregister, no current level
//   stays visible, new level   -> unregister old pairs, register new
//   appears                    -> register
//   vanishes                   -> unregister
#include <algorithm>
#include <atomic>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/superlists.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// The path passed to NQAssertFail by this file's assertions.
constexpr const char* kSourcePath = "nq/supervisor/nqobject";

// Written by the client's console variable, read by level choices.
std::atomic<float> g_lodBias{0.0f};

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

float MeshRadius(const NQMesh* mesh)
{
    // A null mesh counts as radius 0.
    return mesh ? mesh->m_radius : 0;
}

// The current level, else the first entry's mesh.
NQMesh* ShownMesh(const NQMeshObject* obj)
{
    // Falls back to the first entry until a level has been chosen.
    if (obj->m_currentlevel)
        return obj->m_currentlevel;
    return obj->m_levels.empty() ? nullptr : obj->m_levels[0].mesh;
}

// The object's placement on top of the renderer's current matrix.
void ApplyWorldTransform(NQMeshObject* obj, NQGL* gl)
{
    GVector position;
    // Starts as the identity quaternion. The placement is applied as translation, then rotation,
    // then scale only when NQ3D_SCALED is set.
    Quaternion orientation = {0, 0, 0, 1};
    NQ3DObject::GetWorldTransform(obj, &position, &orientation);
    gl->Translate(&position);
    gl->RotateQuaternion(&orientation);
    if (obj->m_flags & NQ3D_SCALED)
        gl->Scale(&obj->m_scale);
}

void RenderVisibleChildren(NQ3DObject* obj, NQGL* gl, int pass)
{
    // Only visible children draw; hidden ones are skipped with their subtrees.
    for (NQ3DObject* child = obj->m_firstchild; child; child = child->m_nextsibling)
        if (child->m_visible)
            child->Render(gl, pass);
}

} // namespace

float NQMeshObject::GetLODBias()
{
    // Relaxed order: only the float itself is shared, and no other data is ordered with it.
    return g_lodBias.load(std::memory_order_relaxed);
}

void NQMeshObject::SetLODBias(float bias)
{
    g_lodBias.store(bias, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Construction and destruction

NQMeshObject::NQMeshObject(NQMesh* mesh, NQMesh* low1, NQMesh* low2)
    : m_visiblethisframe(0), m_handlevalid(0), m_listnode(nullptr), m_currentlevel(nullptr),
      m_cameradistance(0), m_age(0), m_tint{1, 1, 1, 1}, m_collisiontree(nullptr), m_fogrelation(-1),
      m_octreemoved(0)
{
    m_octreeentry.Init(nullptr);
    // Thresholds 1.0, -1.0 and 0.02. Null meshes are skipped, so mesh and low2 alone give two
    // levels (1.0, 0.02). The object takes over the reference each mesh carries in, and the
    // destructor gives it back.
    const std::pair<NQMesh*, float> entries[3] = {{mesh, 1.0f}, {low1, -1.0f}, {low2, 0.02f}};
    for (const auto& entry : entries)
        if (entry.first)
            AddLevel(entry.first, entry.second, 0, 0);
}

const float* NQMeshObject::GetShaderValue(const char* name) const
{
    // Null when the name has no stored value.
    auto found = m_shadervalues.find(name);
    return found == m_shadervalues.end() ? nullptr : found->second;
}

// Registration state is not copied: the clone has no handle, list node or pairs until AddPost.
// With levels, each source mesh gains one reference through Instance.
NQMeshObject::NQMeshObject(const NQMeshObject& source, bool withLevels)
    : NQ3DObject(source), m_visiblethisframe(0), m_handlevalid(0), m_listnode(nullptr),
      m_currentlevel(nullptr), m_cameradistance(0), m_age(0),
      m_tint{source.m_tint[0], source.m_tint[1], source.m_tint[2], source.m_tint[3]},
      m_collisiontree(source.m_collisiontree), m_fogrelation(source.m_fogrelation), m_octreemoved(0)
{
    m_octreeentry.Init(nullptr);
    if (withLevels)
        for (const NQMeshLevel& level : source.m_levels)
            if (level.mesh)
                AddLevel(level.mesh->Instance(), level.threshold, level.distanceDetail, level.sceneDetail);
}

NQMeshObject::~NQMeshObject()
{
    // The object must have left the supervisor's lists (RemovePost or Detached) before it is
    // destroyed.
    if (m_handlevalid)
        NQAssertFail("!m_handlevalid", kSourcePath, __LINE__);
    if (!m_prims.empty())
        NQAssertFail("m_prims.empty()", kSourcePath, __LINE__);
    if (m_post != -1)
        RemovePost(m_post);
    // Each level's reference is given back; a mesh is destroyed only when it held its last one.
    for (NQMeshLevel& level : m_levels)
        ReleaseMesh(level.mesh);
    m_levels.clear();
}

// The radius follows the first entry's mesh.
void NQMeshObject::AddLevel(NQMesh* mesh, float threshold, int distanceDetail, int sceneDetail)
{
    // The level takes over the mesh reference passed in. The radius is recomputed from the first
    // entry on every add.
    m_levels.push_back({mesh, threshold, distanceDetail, sceneDetail});
    m_radius = MeshRadius(m_levels[0].mesh);
}

NQObject* NQMeshObject::Clone()
{
    return new NQMeshObject(*this, true);
}

std::vector<NQMeshLevel> NQMeshObject::DerivedLevels(const char* spec) const
{
    std::vector<NQMeshLevel> levels;
    for (const NQMeshLevel& level : m_levels)
        if (level.mesh)
            levels.push_back({level.mesh->Derive(spec), level.threshold, level.distanceDetail, level.sceneDetail});
    return levels;
}

NQMeshObject* NQMeshObject::CloneWithSpec(const char* spec)
{
    auto* clone = new NQMeshObject(*this, false);
    for (const NQMeshLevel& level : DerivedLevels(spec))
        clone->AddLevel(level.mesh, level.threshold, level.distanceDetail, level.sceneDetail);
    return clone;
}

void NQMeshObject::ApplySpec(const char* spec)
{
    // Derived while the old level meshes are still held, before they are released below.
    std::vector<NQMeshLevel> levels = DerivedLevels(spec);
    // The registered pairs name the old meshes' bindings (and a progressive
    // instance changes its materials in place): they go now, and the next
    // PrepareFrame registers the new level.
    if (m_currentlevel) {
        UnregisterPrimitives();
        m_currentlevel = nullptr;
    }
    for (NQMeshLevel& level : m_levels)
        ReleaseMesh(level.mesh);
    m_levels = std::move(levels);
}

// ---------------------------------------------------------------------------
// Level of detail and registration

NQMesh* NQMeshObject::ComputeLOD(NQMeshObject* obj, float* distance)
{
    *distance = 1;
    if (obj->m_levels.empty() || !obj->m_levels[0].mesh)
        return nullptr;
    NQMesh* first = obj->m_levels[0].mesh;
    float r = first->m_radius;
    // A mesh of radius 0 is always shown at full detail and never culled.
    if (r == 0)
        return first;
    NQSupervisor* sv = CurrentSupervisor();
    GVector p = obj->WorldPosition();
    if (!sv || !SphereInFrustum(sv->m_frustum, &p, r)) {
        *distance = 0;
        return first;
    }
    // The 0.001 floor keeps s above 0, so r / s never divides by zero and a visible object's
    // distance stays positive.
    float d = std::max(Length(p - sv->m_eye[0]), 0.001f);
    float s = sv->m_fovTangent * d;
    if (s > float(sv->m_videomode.height) * r) {
        *distance = 0;
        return first;
    }
    // Example: r 2, d 100, m_fovTangent 0.577 gives s 57.7, well under 720 * 2. With bias 0, f =
    // 0.035. Walking back through thresholds (1.0, 0.02), 0.02 < 0.035, so the first mesh is
    // chosen; f = 0.01 would choose the 0.02 level. A larger bias lowers f.
    float f = std::clamp(r / (s * (1 + GetLODBias())), 0.0f, 1.0f);
    NQMesh* chosen = first;
    for (auto level = obj->m_levels.rbegin(); level != obj->m_levels.rend(); ++level) {
        if (level->threshold >= f) {
            chosen = level->mesh;
            break;
        }
    }
    *distance = d;
    return chosen;
}

float NQMeshObject::SelectLOD()
{
    float d;
    // Even a culled object gets a level, the first mesh, with distance 0.
    m_currentlevel = ComputeLOD(this, &d);
    return d;
}

void NQMeshObject::PrepareFrame(float)
{
    // Only registered objects take part; others draw directly through Render.
    if (!m_handlevalid)
        return;
    if (!m_visible) {
        if (m_currentlevel) {
            UnregisterPrimitives();
            m_currentlevel = nullptr;
        }
        return;
    }
    // previous tells whether pairs are registered now, since UnregisterPrimitives drops every
    // handle whatever mesh they came from.
    NQMesh* previous = m_currentlevel;
    bool wasVisible = m_visiblethisframe != 0;
    float d = SelectLOD();
    bool visible = d > 0;
    m_cameradistance = d;
    m_visiblethisframe = visible;
    if (wasVisible == visible) {
        if (visible && m_currentlevel != previous) {
            if (previous)
                UnregisterPrimitives();
            RegisterPrimitives(m_currentlevel);
        }
    } else if (visible) {
        RegisterPrimitives(m_currentlevel);
    } else if (previous) {
        UnregisterPrimitives();
    }
    // Leaves the distance to the chosen level's surface. A culled object ends with minus that
    // radius.
    m_cameradistance -= MeshRadius(m_currentlevel);
}

void NQMeshObject::RegisterPrimitives(NQMesh* mesh)
{
    if (!mesh)
        return;
    NQSupervisor* sv = CurrentSupervisor();
    // Opaque bindings are registered before second ones. Each handle goes into m_prims for
    // UnregisterPrimitives.
    for (const std::vector<NQOPrimitive*>* list : {&mesh->m_opaque, &mesh->m_second})
        for (const NQOPrimitive* binding : *list)
            m_prims.push_back(Hooks()->AddPrimitivePair(sv, binding, this));
}

void NQMeshObject::UnregisterPrimitives()
{
    NQSupervisor* sv = CurrentSupervisor();
    for (void* handle : m_prims)
        Hooks()->RemovePrimitivePair(sv, handle);
    // Emptying m_prims is what the destructor's assertion checks.
    m_prims.clear();
}

void NQMeshObject::CollectPrimitives(NQPrimitiveList* out)
{
    NQMesh* mesh = m_levels.empty() ? nullptr : ShownMesh(this);
    if (!mesh)
        return;
    // Only opaque bindings are collected, skipping materials flagged NQMAT_BGBUFFER; a binding
    // with no material is kept.
    for (const NQOPrimitive* binding : mesh->m_opaque) {
        const NQMaterial* m = binding->primitive ? binding->primitive->material : nullptr;
        if (!m || !(m->flags & NQMAT_BGBUFFER))
            out->emplace_back(binding, this);
    }
    NQ3DObject::CollectPrimitives(out);
}

// ---------------------------------------------------------------------------
// Frame steps and drawing

void NQMeshObject::Animate(float dt)
{
    // Lights are cleared every frame step.
    m_lights.clear();
    m_age += dt;
    // Wraps the age: 86400.5 becomes 3600.5, so after the first wrap it stays between 3600 and
    // 86400.
    if (m_age > 86400)
        m_age -= 82800;
    NQ3DObject::Animate(dt);
}

void NQMeshObject::Render(NQGL* gl, int pass)
{
    // An unregistered object draws its chosen level itself. A registered one draws only its
    // visible children here, its own bindings having gone through PrepareFrame registration.
    if (!m_handlevalid) {
        RenderMesh(this, gl, pass, false);
        return;
    }
    if (m_visible && m_visiblethisframe)
        RenderVisibleChildren(this, gl, pass);
}

void NQMeshObject::RenderMesh(NQMeshObject* obj, NQGL* gl, int pass, bool firstLevel)
{
    if (!obj->m_visible)
        return;
    NQMesh* mesh;
    // The first level is drawn on top of the current matrix without culling. Otherwise a culled
    // object (distance 0) returns before touching the matrix stack, and a drawn one starts from
    // identity.
    if (firstLevel) {
        mesh = obj->m_levels.empty() ? nullptr : obj->m_levels[0].mesh;
    } else {
        float d;
        mesh = ComputeLOD(obj, &d);
        if (d <= 0)
            return;
    }
    obj->m_lights.clear();
    gl->PushMatrix();
    if (!firstLevel)
        gl->LoadIdentity();
    ApplyWorldTransform(obj, gl);
    // With no mesh, the matrix is still pushed and popped and the children still draw.
    if (mesh)
        for (const NQOPrimitive* binding : pass != 0 ? mesh->m_second : mesh->m_opaque)
            Hooks()->RenderPrimitiveFX(binding, obj, false, gl, nullptr);
    RenderVisibleChildren(obj, gl, pass);
    gl->PopMatrix();
}

void NQMeshObject::RenderWithMaterial(NQMeshObject* obj, NQMaterial* material, NQGL* gl)
{
    NQMesh* mesh = obj->m_levels.empty() ? nullptr : ShownMesh(obj);
    if (!mesh)
        return;
    gl->PushMatrix();
    // Always starts from identity. The given material replaces each binding's own, with
    // NQMAT_BGBUFFER bindings skipped as in CollectPrimitives.
    gl->LoadIdentity();
    ApplyWorldTransform(obj, gl);
    for (const NQOPrimitive* binding : mesh->m_opaque) {
        const NQMaterial* m = binding->primitive ? binding->primitive->material : nullptr;
        if (!m || !(m->flags & NQMAT_BGBUFFER))
            Hooks()->RenderPrimitive(material, 0, binding, obj, false, gl, nullptr);
    }
    gl->PopMatrix();
}

// ---------------------------------------------------------------------------
// Registration in the supervisor's lists

// The background list as every object enters it; the other kinds register
// the object for the primitive lists.
void NQMeshObject::AddPost(int kind)
{
    // The age restarts for every kind, the background one included.
    m_age = 0;
    if (kind == NQPOST_BACKGROUND) {
        NQObject::AddPost(kind);
        return;
    }
    if (m_post != -1)
        NQAssertFail("m_post==-1", kSourcePath, __LINE__);
    m_post = kind;
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor m_post is set but the handle stays invalid, so the object keeps drawing
    // directly.
    if (!sv)
        return;
    m_listnode = kind == NQPOST_FOG_VOLUME ? sv->AddFogVolume(this) : sv->AddMeshObject(this);
    m_handlevalid = 1;
}

void NQMeshObject::RemovePost(int kind)
{
    // The base class handles background only when both the request and the current post are
    // background. Any other kind must match m_post.
    if (kind == NQPOST_BACKGROUND && m_post == NQPOST_BACKGROUND) {
        NQObject::RemovePost(kind);
        return;
    }
    if (kind != m_post)
        NQAssertFail("m_post==post", kSourcePath, __LINE__);
    m_post = -1;
    LeaveMeshLists(kind);
}

void NQMeshObject::Detached()
{
    // Leaves the mesh lists but keeps m_post, so a later RemovePost still matches.
    if (m_post != NQPOST_BACKGROUND)
        LeaveMeshLists(m_post);
}

void NQMeshObject::LeaveMeshLists(int kind)
{
    // The pairs go before the list node. The handle is cleared before removal, and the kind picks
    // the fog volume or mesh object list just as AddPost did.
    if (m_currentlevel)
        UnregisterPrimitives();
    if (m_handlevalid) {
        NQSceneNode* node = m_listnode;
        m_listnode = nullptr;
        m_handlevalid = 0;
        NQSupervisor* sv = CurrentSupervisor();
        if (sv && node) {
            if (kind == NQPOST_FOG_VOLUME)
                sv->RemoveFogVolume(node);
            else
                sv->RemoveMeshObject(node);
        }
    }
    // Cleared so the next registration starts as a newly appearing object.
    m_currentlevel = nullptr;
}
