// The mesh manager, as far as meshes, mesh objects and the supervisor need
// it so far: the process-wide table of loaded meshes by name, lookups, the
// buffers of every mesh, and mesh objects from meshes. The mesh-file readers
// (GAF files, level-of-detail lists) come later; until then GetMesh finds
// only registered meshes and a file that is not yet registered yields null.
//
// The table maps a copy of each name (strcmp order) to a mesh and keeps the
// reference the mesh was created with until ClearMeshes. Game thread only.
#pragma once

#include <cstddef>

struct NQMesh;
class NQMeshObject;

// Called by the readers for every object they load.
typedef void (*NQMeshLoadCallback)(NQMesh* mesh, const char* name);

// Registers mesh under name; a duplicate name is logged and the mesh stays
// unregistered.
void AddNamedMesh(NQMesh* mesh, const char* name);
// The registered mesh (loaded from file when a reader exists) with one new
// reference for the caller, or null. A null callback means AddNamedMesh.
NQMesh* GetMesh(const char* file, const char* name, NQMeshLoadCallback callback);
// Forgets a name; the mesh is not released.
void RemoveNamedMesh(const char* name);
// Releases every mesh and destroys the table.
void ClearMeshes();
// CreateBuffers / ReleaseBuffers of every registered mesh in name order,
// with a progress tick before each (a tick of 0 stops the creation).
void CreateAllMeshBuffers();
void ReleaseAllMeshBuffers();
size_t MeshCount();
// fn(name, mesh, data) for every entry in name order.
void VisitMeshes(void (*fn)(const char* name, NQMesh* mesh, void* data), void* data);
// A mesh object taking over the three references; null without a mesh.
NQMeshObject* NewMeshObject(NQMesh* mesh, NQMesh* low1, NQMesh* low2);
