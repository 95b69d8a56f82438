// The collision-tree cache and the trees' memory report.
//
// Get(name) looks the name up in the cache (a private copy of the name is the
// key; a cached null means a file was found but not read). A miss tries, in
// this order, until one opens:
//
//   gaf/<name>.obb    gaf/<name lower-cased>.obb
//   temp/<name>.obb   temp/<name lower-cased>.obb      (".obb2" for variant 2)
//
// and caches what ReadOBB made of it. When none opens, a warning is logged and
// the "default" mesh's tree is returned; nothing is cached under the missing
// name, so every later request warns again. Trees and cache live until exit.
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/memreport.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

using TreeCache = std::map<std::string, OBBTree*>;

// Only the game thread loads trees; the mutex keeps the map sound should
// another thread ask.
std::mutex g_cacheMutex;
TreeCache* g_cache = nullptr;

enum { kPathBufferSize = 256 };

// Opens prefix + name + extension as written and then lower-cased. A path that
// does not fit the path buffer is not tried.
RaylibFile* OpenTreeFile(const char* prefix, const char* name, const char* extension)
{
    char path[kPathBufferSize];
    int len = snprintf(path, sizeof path, "%s%s%s", prefix, name, extension);
    if (len < 0 || len >= int(sizeof path))
        return nullptr;
    if (RaylibFile* f = rlfopen(path, "rb", nullptr))
        return f;
    for (char* c = path; *c; ++c)
        *c = char(tolower(static_cast<unsigned char>(*c)));
    return rlfopen(path, "rb", nullptr);
}

OBBTree* GetLocked(const char* name, bool variant2)
{
    if (!g_cache)
        g_cache = new TreeCache;
    if (!name)
        return nullptr;
    std::string key(name);
    auto found = g_cache->find(key);
    if (found != g_cache->end())
        return found->second;
    const char* extension = variant2 ? ".obb2" : ".obb";
    RaylibFile* f = OpenTreeFile("gaf/", name, extension);
    if (!f)
        f = OpenTreeFile("temp/", name, extension);
    if (!f) {
        if (variant2 || key == "default")
            return nullptr;
        LogOrPrintf("WARNING! Using default OBB for meshname: '%s'\n", name);
        return GetLocked("default", false);
    }
    OBBTree* tree = ReadOBB(f);
    g_cache->emplace(std::move(key), tree);
    rlfclose(f);
    return tree;
}

} // namespace

OBBTree* OBBTree::Get(const char* name, bool variant2)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    return GetLocked(name, variant2);
}

void OBBTree::ReleaseAll()
{
    // Objects keep raw pointers to trees until the process ends.
}

uint64_t OBBTree::MemorySize(const OBBTree* tree, MemoryReport& report, const char* path)
{
    if (!tree)
        return 0;
    uint64_t bytes = OBB_TREE_RECORD_SIZE;
    if (tree->nodes)
        bytes += uint64_t(tree->numNodes) * OBB_NODE_SIZE + uint64_t(tree->numFaces) * OBB_FACE_SIZE +
                 uint64_t(tree->numVerts) * OBB_VERTEX_SIZE;
    return report.Add(path ? path : "", bytes);
}

uint64_t OBBTree::ReportCache(MemoryReport& report, const char* path)
{
    std::string root(path ? path : "");
    uint64_t total = sizeof(TreeCache);
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (g_cache) {
        for (const auto& [name, tree] : *g_cache) {
            if (tree)
                total += MemorySize(tree, report, (root + "[" + name + "]").c_str());
        }
    }
    return report.Add(root, total);
}
