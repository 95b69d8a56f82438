// Helpers of the mesh-file tests: a supervisor fixture whose files are
// memory entries of the archive layer (written by gafwriter's library), and
// a load callback that records what the readers hand over.
#ifndef TESTS_NQ_SUPERVISOR_MESHFILETEST_H
#define TESTS_NQ_SUPERVISOR_MESHFILETEST_H

#include <string>
#include <utility>
#include <vector>

#include "gafwriter/gafwrite.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nqobjecttest.h"

namespace meshfiletest {

// (mesh, name) pairs the callback saw; the callback registers nothing.
inline std::vector<std::pair<NQMesh*, std::string>>& Seen()
{
    static std::vector<std::pair<NQMesh*, std::string>> seen;
    return seen;
}

inline void Record(NQMesh* mesh, const char* name)
{
    Seen().emplace_back(mesh, name ? name : "");
}

class MeshFileTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Seen().clear();
    }
    void TearDown() override
    {
        ClearMeshes();
        for (const std::string& name : files_)
            rlRemoveMemoryFile(name.c_str());
        // Meshes the recording callback kept are the test's to give back.
        for (auto& entry : Seen())
            ReleaseMesh(entry.first);
        Seen().clear();
    }
    void AddFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
        files_.push_back(name);
    }
    void AddText(const std::string& name, const std::string& text)
    {
        AddFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    std::vector<std::string> files_;
};

// A kind-6 primitive of `count` vertices on a line, indices 0, 1, 2, ...
inline gafwrite::GafPrimitive Triangles(int count, const char* material, float offset = 0)
{
    gafwrite::GafPrimitive p;
    p.count = count;
    for (int i = 0; i < count; ++i) {
        p.positions.insert(p.positions.end(), {offset + float(i), float(i) * 2, -float(i)});
        p.normals.insert(p.normals.end(), {0, 0, 1});
        p.texcoords.insert(p.texcoords.end(), {float(i) / 8, 1 - float(i) / 8});
        p.indices.push_back(i % count);
    }
    if (material)
        p.material = std::string(material);
    return p;
}

inline gafwrite::GafObject Object(const std::string& name, std::vector<gafwrite::GafPrimitive> prims, float radius = 1)
{
    gafwrite::GafObject o;
    o.name = name;
    o.info = std::array<float, 2>{radius, radius * radius};
    o.primitives = std::move(prims);
    return o;
}

// A 2 x 2 32-bit TGA image.
inline std::vector<uint8_t> TinyTga()
{
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {uint8_t(40 * i), 100, 200, 255});
    return b;
}

} // namespace meshfiletest

#endif
