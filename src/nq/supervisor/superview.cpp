// The supervisor's view helpers and lights.
//
// Lights come in two sorts:
//   kind 0 with a renderer   the renderer-light list; the driver applies them
//                            in its slots
//   kinds 1, 2 (and kind 0   the local-light list; filed in the light octree
//   without a renderer)      and linked to the mesh objects they reach
// Links are kept twice, object->light and light->object, each ordered by its
// first and then its second entry; a pair is in one set exactly when its
// mirror is in the other. They are refreshed once per frame
// (UpdateLocalLights, then UpdateLightLinks), so gathering the lights of an
// object only tests the lights already linked to it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Results of the octree queries; emptied before each query and never
// shrunk. Game thread only.
std::vector<RenderOctreeEntry*>& QueryScratch()
{
    static std::vector<RenderOctreeEntry*> scratch = [] {
        std::vector<RenderOctreeEntry*> v;
        v.reserve(256);
        return v;
    }();
    return scratch;
}

// Sorting happens from this many gathered lights on.
constexpr size_t kSortFrom = 11;
// The client's nearest-lights limit; 0: none. Set once before the window
// opens, read by the render passes.
std::atomic<int> g_nearestLightLimit{0};

float ReachFactor(const NQLight* light)
{
    return light->m_kind == NQLIGHT_CONE ? 3.0f : 2.0f;
}

NQLight* LightOf(const RenderOctreeEntry* entry)
{
    return static_cast<NQLight*>(entry->owner);
}

} // namespace

// ---------------------------------------------------------------------------
// View

void NQSupervisor::NearPlaneCorners(unsigned view, GVector corners[4]) const
{
    const GVector& u = m_up[view];
    const GVector& r = m_right[view];
    float h = m_fovTangent * m_nearClip;
    float w = h / m_aspect;
    GVector c = m_eye[view] + m_nearClip * m_direction[view];
    corners[kTopLeft] = c + h * u - w * r;
    corners[kBottomLeft] = c - h * u - w * r;
    corners[kTopRight] = c + h * u + w * r;
    corners[kBottomRight] = c - h * u + w * r;
}

void NQSupervisor::UnprojectScreenPoint(GVector* out, float u, float v)
{
    GVector k[4];
    NearPlaneCorners(0, k);
    GVector top = k[kTopLeft] + u * (k[kTopRight] - k[kTopLeft]);
    GVector bottom = k[kBottomLeft] + u * (k[kBottomRight] - k[kBottomLeft]);
    *out = top + v * (bottom - top);
}

void NQSupervisor::Set3DViewport(float x, float y, float width, float height)
{
    m_viewport3D[0] = x;
    m_viewport3D[1] = y;
    m_viewport3D[2] = width;
    m_viewport3D[3] = height;
}

void NQSupervisor::SetBackgroundAmbient(float r, float g, float b)
{
    m_backgroundAmbient[0] = r;
    m_backgroundAmbient[1] = g;
    m_backgroundAmbient[2] = b;
}

// 0 without fog volumes, else the deepest relation of the eye to any of them.
int NQSupervisor::CameraFogRelation(unsigned view)
{
    if (m_fogvolumeobjectList.Empty())
        return 0;
    int relation = -1;
    for (NQSceneNode* n = m_fogvolumeobjectList.First(); n != m_fogvolumeobjectList.End(); n = n->next)
        relation = std::max(relation, FogRelation(&m_eye[view], static_cast<NQMeshObject*>(n->object), 0));
    return relation;
}

// ---------------------------------------------------------------------------
// Light lists

int NQSupervisor::AddLight(NQLight* light)
{
    if (m_renderer && light->m_kind == NQLIGHT_DIRECTIONAL) {
        int slot = m_renderer->AddLight(light);
        m_rendererLights.push_back({light, slot});
        return slot;
    }
    m_localLights.push_back({light, -1});
    light->m_octreeentry.Init(light);
    light->m_radius *= ReachFactor(light);
    m_lightOctree.Insert(&light->m_octreeentry);
    LinkLight(light);
    return -1;
}

void NQSupervisor::RemoveLight(NQLight* light)
{
    auto holds = [light](const LightSlot& node) { return node.light == light; };
    auto local = std::find_if(m_localLights.begin(), m_localLights.end(), holds);
    if (local != m_localLights.end()) {
        m_lightOctree.Remove(&light->m_octreeentry);
        UnlinkLight(light);
        m_localLights.erase(local);
        return;
    }
    auto renderer = std::find_if(m_rendererLights.begin(), m_rendererLights.end(), holds);
    if (renderer != m_rendererLights.end()) {
        if (m_renderer)
            m_renderer->RemoveLight(renderer->slot);
        m_rendererLights.erase(renderer);
    }
}

NQLight* NQSupervisor::GetLight(unsigned n)
{
    return n < m_rendererLights.size() ? m_rendererLights[n].light : nullptr;
}

void NQSupervisor::SetLight(unsigned n, NQLight* light)
{
    if (n >= m_rendererLights.size())
        return;
    m_rendererLights[n].light = light;
    if (m_renderer)
        m_renderer->UpdateLight(m_rendererLights[n].slot, light);
}

void NQSupervisor::RestoreRendererLights()
{
    for (LightSlot& node : m_rendererLights)
        node.slot = m_renderer && node.light->m_kind == NQLIGHT_DIRECTIONAL ? m_renderer->AddLight(node.light) : -1;
}

void NQSupervisor::ResetLighting()
{
    m_lightOctree.Clear();
    m_lightOctree.Init();
    m_meshOctree.Clear();
    m_meshOctree.Init();
    // Registered mesh objects stay registered; their entries no longer point
    // into the freed cells, and the next link update files them again.
    for (NQSceneNode* n = m_meshobjectList.First(); n != m_meshobjectList.End(); n = n->next) {
        RenderOctreeEntry& entry = static_cast<NQMeshObject*>(n->object)->m_octreeentry;
        if (entry.owner)
            entry.Init(entry.owner);
    }
    m_objectLightLinks.clear();
    m_lightObjectLinks.clear();
    m_rendererLights.clear();
    m_localLights.clear();
}

// ---------------------------------------------------------------------------
// Links between local lights and mesh objects

void NQSupervisor::AddLink(RenderOctreeEntry* object, RenderOctreeEntry* light)
{
    m_lightObjectLinks.insert({light, object});
    m_objectLightLinks.insert({object, light});
}

void NQSupervisor::LinkLight(NQLight* light)
{
    std::vector<RenderOctreeEntry*>& found = QueryScratch();
    found.clear();
    m_meshOctree.QuerySphere(&found, light->WorldPosition(), light->m_radius, 0);
    for (RenderOctreeEntry* object : found)
        AddLink(object, &light->m_octreeentry);
}

void NQSupervisor::LinkObject(NQMeshObject* object)
{
    std::vector<RenderOctreeEntry*>& found = QueryScratch();
    found.clear();
    m_lightOctree.QuerySphere(&found, object->WorldPosition(), object->m_radius, 0);
    for (RenderOctreeEntry* light : found)
        AddLink(&object->m_octreeentry, light);
}

// Takes every pair (first, x) out of from and (x, first) out of mirror.
void NQSupervisor::Unlink(LinkSet& from, LinkSet& mirror, RenderOctreeEntry* first)
{
    auto begin = from.lower_bound({first, nullptr});
    auto end = begin;
    for (; end != from.end() && end->first == first; ++end)
        mirror.erase({end->second, first});
    from.erase(begin, end);
}

void NQSupervisor::UnlinkObject(NQMeshObject* object)
{
    Unlink(m_objectLightLinks, m_lightObjectLinks, &object->m_octreeentry);
}

void NQSupervisor::UnlinkLight(NQLight* light)
{
    Unlink(m_lightObjectLinks, m_objectLightLinks, &light->m_octreeentry);
}

void NQSupervisor::UpdateLocalLights()
{
    for (LightSlot& node : m_localLights) {
        if (m_lightOctree.Update(&node.light->m_octreeentry)) {
            UnlinkLight(node.light);
            LinkLight(node.light);
        }
    }
}

void NQSupervisor::UpdateLightLinks()
{
    m_meshobjectList.Walk([this](NQObject* item) {
        auto* object = static_cast<NQMeshObject*>(item);
        if (object->m_octreeentry.owner && m_meshOctree.Update(&object->m_octreeentry))
            object->m_octreemoved = 1;
        if (object->m_octreemoved) {
            UnlinkObject(object);
            LinkObject(object);
            object->m_octreemoved = 0;
        }
    });
}

// ---------------------------------------------------------------------------
// Gathering

int NQSupervisor::GatherLights(const GVector* position, NQLightList* out, NQMeshObject* object, float radius)
{
    out->clear();
    if (m_backgroundPassLights) {
        if (NQLight* sun = m_renderer ? m_renderer->GetLight(0) : nullptr)
            out->push_back({sun, -100.0f});
        return 1;
    }
    for (size_t i = 0; i < m_rendererLights.size(); ++i)
        out->push_back({m_rendererLights[i].light, static_cast<float>(i) - 100.0f});
    if (GetSupervisorHooks()->MaxShaderLights() <= 2)
        return static_cast<int>(out->size());
    size_t rendererCount = out->size();
    if (object && !object->m_parent) {
        RenderOctreeEntry* key = &object->m_octreeentry;
        for (auto it = m_objectLightLinks.lower_bound({key, nullptr});
             it != m_objectLightLinks.end() && it->first == key; ++it)
            GatherLinkedLight(LightOf(it->second), *position, radius, out);
    }
    size_t limit = static_cast<size_t>(g_nearestLightLimit.load(std::memory_order_relaxed));
    bool capped = limit > 0 && out->size() - rendererCount > limit;
    if (capped || out->size() >= kSortFrom)
        std::sort(out->begin(), out->end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : std::less<NQLight*>()(a.first, b.first);
        });
    if (capped)  // the renderer lights sort first: their keys are negative
        out->resize(rendererCount + limit);
    return static_cast<int>(out->size());
}

void NQSupervisor::SetNearestLightLimit(int limit)
{
    g_nearestLightLimit.store(limit > 0 ? limit : 0);
}

// Appends a point or cone light that is bright enough and within its reach
// of the position, keyed by its squared distance.
void NQSupervisor::GatherLinkedLight(NQLight* light, const GVector& position, float radius, NQLightList* out)
{
    const float* c = light->m_colour;
    if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 0.01f)
        return;
    if (light->m_kind != NQLIGHT_POINT && light->m_kind != NQLIGHT_CONE)
        return;
    float d2 = LengthSquared(position - light->WorldPosition());
    float reach = light->m_range * ReachFactor(light) + radius;
    if (d2 <= reach * reach)
        out->push_back({light, d2});
}

int NQSupervisor::GetCurrentLights(NQLight** out, unsigned max)
{
    if (!m_currentLights)
        return 0;
    unsigned count = std::min<size_t>(max, m_currentLights->size());
    for (unsigned i = 0; i < count; ++i)
        out[i] = (*m_currentLights)[i].first;
    return static_cast<int>(count);
}
