// PMeshObject: the mesh object of a progressive mesh. Each object shows its
// own instance and sets its level every frame from the camera distance:
//   S = scene factor[clamp(scene detail + client scene index)]
//   E = distance exponent[clamp(distance detail + client distance index)]
//   T = tan(fov * pi / 360 / aspect * 1.2 * 0.5)
//   v = d^E * T * 2 * S / 76800;  the instance's level follows v * v
#include <atomic>
#include <cmath>
#include <cstdio>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr const char* kSourcePath = "nq/supervisor/pmobject";

// Set by the client's console variables, read by every level choice.
std::atomic<int> g_sceneIndex{19};
std::atomic<int> g_distanceIndex{19};

NQPMesh* Progressive(NQMesh* mesh)
{
    return mesh && mesh->m_progressive ? static_cast<NQPMesh*>(mesh) : nullptr;
}

} // namespace

void PMeshObject::SetClientLODIndices(int sceneIndex, int distanceIndex)
{
    g_sceneIndex.store(sceneIndex, std::memory_order_relaxed);
    g_distanceIndex.store(distanceIndex, std::memory_order_relaxed);
}

int PMeshObject::ClientSceneIndex()
{
    return g_sceneIndex.load(std::memory_order_relaxed);
}

int PMeshObject::ClientDistanceIndex()
{
    return g_distanceIndex.load(std::memory_order_relaxed);
}

PMeshObject::PMeshObject(NQPMesh* mesh, NQMesh* low1, NQMesh* low2)
    : NQMeshObject(mesh, low1, low2), m_pmesh(mesh), m_distancedetail(0), m_scenedetail(0), m_enabled(1)
{
}

PMeshObject::PMeshObject(const PMeshObject& source)
    : NQMeshObject(source, true), m_pmesh(nullptr), m_distancedetail(0), m_scenedetail(0),
      m_enabled(source.m_enabled)
{
    if (!m_levels.empty()) {
        m_pmesh = Progressive(m_levels[0].mesh);
        m_distancedetail = m_levels[0].distanceDetail;
        m_scenedetail = m_levels[0].sceneDetail;
    }
}

NQObject* PMeshObject::Clone()
{
    return new PMeshObject(*this);
}

NQMeshObject* PMeshObject::CloneWithSpec(const char* spec)
{
    printf("Attempting to make PMeshObject twin: %s\n", spec ? spec : "(null)");
    fflush(stdout);
    NQAssertFail("false", kSourcePath, __LINE__);
}

void PMeshObject::ApplySpec(const char* spec)
{
    printf("Attempting to change PMeshObject material: %s\n", spec ? spec : "(null)");
    fflush(stdout);
    NQAssertFail("false", kSourcePath, __LINE__);
}

float PMeshObject::SelectLOD()
{
    float d = NQMeshObject::SelectLOD();
    NQSupervisor* sv = CurrentSupervisor();
    if (!(d > 0) || !m_enabled || !m_pmesh || m_currentlevel != m_pmesh || !sv)
        return d;
    float S = PMeshSceneFactor(m_scenedetail + ClientSceneIndex());
    float E = PMeshDistanceExponent(m_distancedetail + ClientDistanceIndex());
    float T = std::tan(sv->m_fov * 3.1415927f / 360.0f / sv->m_aspect * 1.2f * 0.5f);
    float v = std::pow(d, E) * T * 2.0f * S / 76800.0f;
    m_pmesh->SelectLevel(v * v);
    const int n = m_pmesh->LevelCount();
    bool beyond = n > 0 ? v > (*m_pmesh->m_levels)[n - 1]->threshold : v > 0;
    if (m_pmesh->m_level == n && beyond && m_levels.size() > 1 && m_levels[1].threshold == -1.0f)
        m_currentlevel = m_levels[1].mesh;
    return d;
}
