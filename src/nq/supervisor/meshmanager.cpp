// The table of loaded meshes.
#include "nq/supervisor/meshmanager.h"

#include <map>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supermat.h"

namespace {

constexpr const char* kSource = "nq/supervisor/gafman";

typedef std::map<const char*, NQMesh*, NQNameLess> MeshTable;

// Created at first use, destroyed by ClearMeshes.
MeshTable* g_meshes = nullptr;

MeshTable& Table()
{
    if (!g_meshes)
        g_meshes = new MeshTable;
    return *g_meshes;
}

} // namespace

void AddNamedMesh(NQMesh* mesh, const char* name)
{
    if (!name)
        return;
    MeshTable& table = Table();
    if (table.count(name)) {
        LogPrintf(GetGameLog(), "Warning: Loading duplicate mesh '%s'. This will leak memory.\n", name);
        return;
    }
    table.emplace(NQStrDup(name), mesh);
}

NQMesh* GetMesh(const char* file, const char* name, NQMeshLoadCallback)
{
    MeshTable& table = Table();
    if (name) {
        auto found = table.find(name);
        if (found != table.end())
            return found->second->Instance();
    }
    // No mesh-file reader exists yet: a file that is not loaded gives null.
    (void)file;
    return nullptr;
}

void RemoveNamedMesh(const char* name)
{
    if (!g_meshes || !name)
        return;
    auto found = g_meshes->find(name);
    if (found == g_meshes->end())
        return;
    const char* key = found->first;
    g_meshes->erase(found);
    NQFree(const_cast<char*>(key));
}

void ClearMeshes()
{
    if (!g_meshes)
        return;
    MeshTable* table = g_meshes;
    g_meshes = nullptr;
    for (auto& entry : *table) {
        ReleaseMesh(entry.second);
        NQFree(const_cast<char*>(entry.first));
    }
    delete table;
}

void CreateAllMeshBuffers()
{
    if (!g_meshes)
        return;
    for (auto& entry : *g_meshes) {
        if (ProgressTick(kSource, 312) == 0)
            return;
        entry.second->CreateBuffers();
    }
}

void ReleaseAllMeshBuffers()
{
    if (!g_meshes)
        return;
    for (auto& entry : *g_meshes) {
        ProgressTick(kSource, 329);
        entry.second->ReleaseBuffers();
    }
}

size_t MeshCount()
{
    return g_meshes ? g_meshes->size() : 0;
}

void VisitMeshes(void (*fn)(const char* name, NQMesh* mesh, void* data), void* data)
{
    if (g_meshes)
        for (auto& entry : *g_meshes)
            fn(entry.first, entry.second, data);
}

// Progressive meshes come later; until then every mesh gets a plain object.
NQMeshObject* NewMeshObject(NQMesh* mesh, NQMesh* low1, NQMesh* low2)
{
    if (!mesh) {
        // The references handed over are given back, not lost.
        ReleaseMesh(low1);
        ReleaseMesh(low2);
        return nullptr;
    }
    return new NQMeshObject(mesh, low1, low2);
}
