// Progressive meshes: `NQPMesh`, a mesh whose indexed triangle lists move
// between detail levels by editing their index arrays in place, and
// `PMeshObject`, the mesh object that picks the level of its own instance
// from the camera distance and the field of view.
//
// Level record i takes the mesh from level i to level i + 1 (level 0 is
// full detail). One change of a record, on primitive p:
//   collapse: p.count -= 1; index[fix.position] = fix.vertex for every fix;
//             numindices -= 3 * triangles (they sit at the end)
//   split:    p.count += 1; numindices += 3 and index[t.position..+2] =
//             t.a, t.b, t.c for every triangle; index[fix.position] =
//             splitVertex for every fix
//
// Ownership: the loaded mesh owns the levels, the shared vertex arrays and
// one reference of each material of its list; an instance (Instance) owns
// only its index arrays and primitive records. A split never writes past
// the index array the primitive was bound with (its capacity).
#pragma once

#include <string>
#include <vector>

#include "nq/supervisor/meshlist.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"

struct PMeshTriangle {
    int position, a, b, c;
};

struct PMeshFix {
    int position, vertex;
};

struct PMeshChange {
    int triangleArray;  // entry of the mesh's primitives list
    int splitVertex;    // written back as 16 bits
    std::vector<PMeshTriangle> triangles;
    std::vector<PMeshFix> fixes;
};

struct PMeshLevel {
    float threshold;
    std::vector<PMeshChange> changes;
};

struct NQPMesh : NQMesh {
    // A loaded mesh: level 0, an empty level list of its own.
    NQPMesh();
    ~NQPMesh() override;

    // A new instance sharing vertices and levels, with index arrays of its
    // own; one reference for the caller (not a shared one).
    NQMesh* Instance() override;
    // On an instance, in place: the effects materials of the variant; the
    // mesh itself with one more reference.
    NQMesh* Derive(const char* spec) override;

    // Fills the primitives list from the materials list (one primitive per
    // material) and records each one's index capacity. Called at level 0.
    void BindPrimitives();
    // Moves to the level x asks for; no move of fewer than two levels.
    void SelectLevel(float x);
    // Moves to level (clamped to 0..n); returns the previous level.
    int SetLevel(int level);
    // One step each; the caller changes m_level (after Collapse, before
    // Split).
    void Collapse();
    void Split();
    // A plain mesh with the geometry at level x; the vertex arrays and the
    // hierarchy move to it, so this mesh is only fit to be destroyed.
    NQMesh* MakeStaticMesh(float x);
    // Whether the levels are safe to move through from the current level
    // (0): each material of the list binds its own indexed triangle list,
    // every collapse and split stays inside the bound index arrays, every
    // live index names a live vertex at every level, and each level's split
    // gives back exactly what its collapse changed (so a level looks the
    // same however it is reached). Otherwise false and the reason.
    bool CheckLevels(std::string* why) const;

    int LevelCount() const { return m_levels ? m_levels->num : 0; }

    uint8_t m_instance;
    int m_level;
    List<PMeshLevel*>* m_levels;   // owned by the loaded mesh
    List<NQMaterial*> m_materials;
    List<NQPrimitive*> m_primitives;
    std::vector<int> m_capacity;   // index slots of primitives entry i
};

// Level-of-detail tables, indexed 0-19.
float PMeshSceneFactor(int index);
float PMeshDistanceExponent(int index);

class PMeshObject : public NQMeshObject {
public:
    // Entries as NQMeshObject's (mesh 1.0, low1 -1.0, low2 0.02); enabled,
    // both details 0.
    explicit PMeshObject(NQPMesh* mesh = nullptr, NQMesh* low1 = nullptr, NQMesh* low2 = nullptr);
    // Every entry gets its mesh's Instance, so the copy has its own
    // progressive instance; the details come from the first entry.
    PMeshObject(const PMeshObject& source);

    NQObject* Clone() override;
    // Refused: a progressive instance cannot be shared or re-materialed.
    NQMeshObject* CloneWithSpec(const char* spec) override;
    void ApplySpec(const char* spec) override;
    // The level of NQMeshObject, then the progressive level of the instance
    // from the distance; beyond the coarsest level the low1 entry.
    float SelectLOD() override;

    // The client's scene and distance indices (19 and 19 until it sets them).
    static void SetClientLODIndices(int sceneIndex, int distanceIndex);
    static int ClientSceneIndex();
    static int ClientDistanceIndex();

    NQPMesh* m_pmesh;
    int m_distancedetail;
    int m_scenedetail;
    int m_enabled;
};
