// The table of loaded meshes, the choice of reader, level-of-detail lists
// and mesh objects (see meshmanager.h for the list format).
#include "nq/supervisor/meshmanager.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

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

namespace {

// Nesting of lists in GetMesh and of objects in LoadMeshObject.
int g_listDepth = 0;
int g_objectDepth = 0;

struct DepthGuard {
    explicit DepthGuard(int* depth) : depth_(depth) { ++*depth_; }
    ~DepthGuard() { --*depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int* depth_;
};

// The request in progress: the outermost GetMesh or LoadMeshObject and
// everything it loads. The path holds a key for each list ("list:" + file)
// and each object ("object:" + mesh name) being built, outermost first.
struct MeshRequest {
    int depth = 0;
    std::vector<std::string> path;
    MeshRequestCounts counts;
    bool limitLogged = false;
};
MeshRequest g_request;

// Marks one call of the request; the outermost starts a fresh count.
struct RequestScope {
    RequestScope()
    {
        if (g_request.depth++ == 0) {
            g_request.counts = {};
            g_request.limitLogged = false;
        }
    }
    ~RequestScope() { --g_request.depth; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;
};

// Puts a key on the path for its lifetime; `entered` is false (logged)
// when the key is there already, so building it would never end.
struct PathStep {
    PathStep(const std::string& key, const char* what, const char* name)
    {
        for (const std::string& open : g_request.path)
            if (open == key) {
                LogPrintf(GetGameLog(), "Error: %s '%s' names itself through its own contents; it is skipped.\n",
                          what, name);
                return;
            }
        g_request.path.push_back(key);
        entered = true;
    }
    ~PathStep()
    {
        if (entered)
            g_request.path.pop_back();
    }
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;
    bool entered = false;
};

// Counts one file opened or object built; false (logged once a request)
// when the request has used up its limit.
bool Spend(int* count, const char* what, const char* name)
{
    if (*count >= kMeshRequestLimit) {
        if (!g_request.limitLogged)
            LogPrintf(GetGameLog(),
                      "Error: a mesh request reached its limit of %d files and %d objects; %s '%s' and the rest "
                      "are not loaded.\n",
                      kMeshRequestLimit, kMeshRequestLimit, what, name);
        g_request.limitLogged = true;
        return false;
    }
    ++*count;
    return true;
}

bool SpendFile(const char* file)
{
    return Spend(&g_request.counts.files, "file", file);
}

// One record of a list: false at the end (a line that cannot be read).
struct LodRecord {
    char object[256];
    char file[256];
    char detail[256];
};

bool ReadLodRecord(RaylibFile* f, LodRecord* r, int detailLimit)
{
    return rlfgets(r->object, 255, f) && rlfgets(r->file, 255, f) && rlfgets(r->detail, detailLimit, f);
}

// Threshold, scene detail, distance detail of a record's third line.
void ParseLodDetail(const char* line, float* threshold, int* scene, int* distance)
{
    *threshold = 0;
    *scene = *distance = 0;
    if (sscanf(line, "%f %d/%d", threshold, scene, distance) < 2)
        *scene = *distance = 0;
}

bool SafeName(const char* file, const char* from)
{
    if (rlIsSafeRelativeName(file))
        return true;
    LogPrintf(GetGameLog(), "Error: mesh file name '%s' in '%s' leaves the data directory.\n", file, from);
    return false;
}

RaylibFile* OpenList(const char* file)
{
    if (g_listDepth > kMeshNestingLimit) {
        LogPrintf(GetGameLog(), "Error: level-of-detail list '%s' is nested too deeply.\n", file);
        return nullptr;
    }
    if (!SpendFile(file))
        return nullptr;
    return rlfopen(file, "rb", nullptr);
}

std::string ListKey(const char* file)
{
    return std::string("list:") + file;
}

// The first mesh of a list that can be found (one reference).
NQMesh* GetListMesh(const char* file, NQMeshLoadCallback callback)
{
    DepthGuard depth(&g_listDepth);
    PathStep step(ListKey(file), "level-of-detail list", file);
    if (!step.entered)
        return nullptr;
    RaylibFile* f = OpenList(file);
    if (!f)
        return nullptr;
    NQMesh* result = nullptr;
    LodRecord r;
    while (!rlfeof(f) && ReadLodRecord(f, &r, 31)) {
        NQMesh* m = SafeName(r.file, file) ? GetMesh(r.file, r.object, callback) : nullptr;
        if (!result)
            result = m;
        else
            ReleaseMesh(m);
    }
    rlfclose(f);
    return result;
}

} // namespace

MeshRequestCounts LastMeshRequestCounts()
{
    return g_request.counts;
}

NQMesh* GetMesh(const char* file, const char* name, NQMeshLoadCallback callback)
{
    RequestScope request;
    MeshTable& table = Table();
    if (name) {
        auto found = table.find(name);
        if (found != table.end())
            return found->second->Instance();
    }
    if (!file)
        return nullptr;
    if (!SafeName(file, "a mesh request"))
        return nullptr;
    if (!callback)
        callback = AddNamedMesh;
    if (strstr(file, ".lod") && !strstr(file, ".gaf"))
        return GetListMesh(file, callback);  // already the caller's reference
    if (!SpendFile(file))
        return nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    NQMesh* mesh = strstr(file, ".gaf") ? LoadLegacyGAFMeshes(name, file, sv, callback)
                                        : LoadNQMeshes(name, file, sv, callback);
    return mesh ? mesh->Instance() : nullptr;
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
    if (!g_meshes) {
        ClearLegacyMaterialCache();
        return;
    }
    MeshTable* table = g_meshes;
    g_meshes = nullptr;
    for (auto& entry : *table) {
        ReleaseMesh(entry.second);
        NQFree(const_cast<char*>(entry.first));
    }
    delete table;
    // The materials legacy files share, now that no mesh uses them.
    ClearLegacyMaterialCache();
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

NQMeshObject* NewMeshObject(NQMesh* mesh, NQMesh* low1, NQMesh* low2)
{
    if (!mesh) {
        // The references handed over are given back, not lost.
        ReleaseMesh(low1);
        ReleaseMesh(low2);
        return nullptr;
    }
    if (mesh->m_progressive)
        return new PMeshObject(static_cast<NQPMesh*>(mesh), low1, low2);
    return new NQMeshObject(mesh, low1, low2);
}

namespace {

// The objects that mesh's hierarchy attaches (nodes with integer 1), loaded
// from file.
void AttachObjects(NQMeshObject* object, const NQMesh* mesh, const char* file, int flags)
{
    if (!mesh)
        return;
    for (const NQMeshNode* node : mesh->m_hierarchy) {
        if (node->integer != 1)
            continue;
        NQMeshObject* child = LoadMeshObject(node->name, file, flags);
        if (!child)
            continue;
        child->m_position = node->position;
        child->m_orientation = node->orientation;
        object->AddChild(child);
    }
}

// Attached objects of a list's object come from the mesh file of its first
// level, so the list itself is not read again.
NQMeshObject* LoadListObject(const char* file, int flags)
{
    if (!SafeName(file, "a mesh object request"))
        return nullptr;
    RaylibFile* f = OpenList(file);
    if (!f)
        return nullptr;
    NQMeshObject* object = nullptr;
    std::string firstFile;
    LodRecord r;
    while (!rlfeof(f) && ReadLodRecord(f, &r, 255)) {
        float threshold;
        int scene, distance;
        ParseLodDetail(r.detail, &threshold, &scene, &distance);
        NQMesh* m = SafeName(r.file, file) ? GetMesh(r.file, r.object, nullptr) : nullptr;
        if (!m) {
            LogPrintf(GetGameLog(), "Notice: '%s' in '%s' referenced by '%s' not found.\n", r.object, r.file, file);
            continue;
        }
        if (!object) {
            object = m->m_progressive ? new PMeshObject : new NQMeshObject;
            firstFile = r.file;
        }
        object->m_levels.push_back({m, threshold, distance, scene});
        object->m_radius = object->m_levels[0].mesh->m_radius;
    }
    rlfclose(f);
    if (!object)
        return new NQMeshObject;
    AttachObjects(object, object->m_levels[0].mesh, firstFile.c_str(), flags);
    return object;
}

NQMeshObject* LoadFileObject(const char* name, const char* file, int flags)
{
    NQMesh* m = GetMesh(file, name, nullptr);
    NQMesh* low[2] = {nullptr, nullptr};
    const char* dot = strrchr(file, '.');
    if (m && flags && dot) {
        std::string stem(file, size_t(dot - file));
        for (int i = 0; i < 2; ++i)
            if (flags & (1 << i)) {
                std::string suffix = "_lod" + std::to_string(i + 1);
                low[i] = GetMesh((stem + suffix + ".dfs").c_str(), (std::string(name ? name : "") + suffix).c_str(),
                                 nullptr);
            }
    }
    NQMeshObject* object = NewMeshObject(m, low[0], low[1]);
    if (object)
        AttachObjects(object, m, file, flags);
    return object;
}

} // namespace

NQMeshObject* LoadMeshObject(const char* name, const char* file, int flags)
{
    if (!file)
        return nullptr;
    RequestScope request;
    DepthGuard depth(&g_objectDepth);
    if (g_objectDepth > kMeshNestingLimit) {
        LogPrintf(GetGameLog(), "Error: attached object '%s' of '%s' is nested too deeply.\n", name ? name : "",
                  file);
        return nullptr;
    }
    const bool list = strstr(file, ".lod") != nullptr;
    PathStep step(list ? ListKey(file) : std::string("object:") + (name ? name : ""),
                  list ? "level-of-detail list" : "attached object", list ? file : name ? name : "");
    if (!step.entered || !Spend(&g_request.counts.objects, "object", name ? name : file))
        return nullptr;
    NQMeshObject* object = list ? LoadListObject(file, flags) : LoadFileObject(name, file, flags);
    if (object)
        object->m_name = name;
    return object;
}
