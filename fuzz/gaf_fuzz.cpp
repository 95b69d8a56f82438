// Fuzzes the mesh-file readers; the input is one whole file. Built three
// times, NQ_MESH_READER choosing the reader: 0 GAF (fuzz_gaf), 1 legacy GAF
// (fuzz_gaflegacy), 2 a ".lod" list through the mesh manager, whose records
// may name the list itself and a GAF file of the same bytes
// (fuzz_lodlist). Every mesh a reader builds is released again; the readers
// must never read past the bytes, whatever the counts and sizes in them say.
#include <cstdint>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/gafmesh.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "fuzztext.h"

namespace {

void Release(NQMesh* mesh, const char*)
{
    ReleaseMesh(mesh);
}

NQSupervisor* Supervisor()
{
    static NQSupervisor* sv = [] {
        fuzztext::SilenceGameLog();
        return new NQSupervisor;
    }();
    return sv;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NQSupervisor* sv = Supervisor();
    const uint8_t* file = data;
    const size_t length = size;
    switch (NQ_MESH_READER) {
    case 0:
        LoadNQMeshesFromMemory("seed", "fuzz.dfs", file, length, sv, Release);
        break;
    case 1:
        LoadLegacyGAFMeshesFromMemory("missile", "fuzz.gaf", file, length, sv, Release);
        break;
    default: {
        // A list naming files that are themselves the same bytes.
        rlAddMemoryFile("fuzz.lod", file, length);
        rlAddMemoryFile("gaf/fuzz.dfs", file, length);
        delete LoadMeshObject("fuzz", "fuzz.lod", 3);
        if (NQMesh* m = GetMesh("fuzz.lod", "x", nullptr))
            ReleaseMesh(m);
        ClearMeshes();
        rlRemoveMemoryFile("fuzz.lod");
        rlRemoveMemoryFile("gaf/fuzz.dfs");
        break;
    }
    }
    ClearLegacyMaterialCache();
    return 0;
}
