// The mesh-file readers: chunked GAF files ("FORM"/"GAF1", gafmesh.cpp) and
// the legacy files "GAF Test2" to "GAF Test4b" (gaflegacy.cpp). The mesh
// manager chooses between them by the file name; both hand every mesh they
// build to a callback (mesh, object name) and return the requested one.
//
// Malformed files never reach the meshes: a count, size or index that the
// bytes do not back, or an index past the vertices, refuses the object it
// belongs to with a log line, and texture names that leave the data
// directory are not opened. An object cut short by the end of the file
// keeps the sub-chunks that are whole (logged).
#pragma once

#include <cstddef>
#include <cstdint>

#include "nq/supervisor/meshmanager.h"

class NQSupervisor;
struct NQTexture;
struct NQMaterial;

// The mesh named `name` of the GAF file (null: none is requested), after
// every object of the file went to the callback (null: none). Null when the
// file cannot be opened, is not a GAF file or lacks the object.
NQMesh* LoadNQMeshes(const char* name, const char* file, NQSupervisor* sv, NQMeshLoadCallback callback);
// The same over bytes in memory; `file` only names them in messages.
NQMesh* LoadNQMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                               NQSupervisor* sv, NQMeshLoadCallback callback);

// The progressive mesh of object `name` as read, before it becomes a plain
// mesh (bound, its levels checked, at level 0), for tests and benchmarks;
// null when the object is missing, malformed or not progressive.
struct NQPMesh;
NQPMesh* ReadGAFProgressiveMesh(const char* name, const uint8_t* data, size_t size, NQSupervisor* sv);

// The texture of a name from a mesh file, tried under "textures/", with the
// extensions .dds, .gtx, .jpg and .tga, under "temp/", and last as a .pvr
// under "pvrtextures/"; names containing "cubemap" get flag bit 0x10.
NQTexture* ResolveGAFTexture(const char* name, NQSupervisor* sv, uint32_t flags);

// The legacy reader: the object's mesh, or a placeholder sphere when the
// file or the object is missing (or unreadable); null only when the header
// is none of the four versions. The callback sees the returned mesh.
NQMesh* LoadLegacyGAFMeshes(const char* name, const char* file, NQSupervisor* sv, NQMeshLoadCallback callback);
NQMesh* LoadLegacyGAFMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                                      NQSupervisor* sv, NQMeshLoadCallback callback);
// The placeholder: a sphere of radius 2 with a white unlit-free material.
NQMesh* MakePlaceholderMesh(NQSupervisor* sv);
// Releases the materials that legacy files share (engine shutdown, after
// the meshes that use them).
void ClearLegacyMaterialCache();
size_t LegacyMaterialCacheSize();
