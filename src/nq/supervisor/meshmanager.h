// The mesh manager: the process-wide table of loaded meshes by name, the
// choice of the mesh-file reader by the file name, level-of-detail lists,
// the buffers of every mesh, and mesh objects with their attached objects.
//
// The table maps a copy of each name (strcmp order) to a mesh and keeps the
// reference the mesh was created with until ClearMeshes. Game thread only.
//
// Level-of-detail list (".lod"): records of three text lines, no header:
//   object name            (up to 255 characters)
//   mesh file name         (up to 255 characters)
//   "%f %d/%d"             threshold, scene detail, distance detail
// A line ends at a line feed (carriage returns dropped); a longer line goes
// on as the next line read. With at most one number both details are 0;
// without a number the threshold is 0. Lists may name lists and objects
// may attach objects. So that any set of files resolves in time that grows
// with its size, one request (the outermost GetMesh or LoadMeshObject call
// and everything it loads) refuses, each with a log line:
//   - a list or an object already open on the current path (a cycle);
//   - nesting deeper than kMeshNestingLimit;
//   - more than kMeshRequestLimit files opened, or objects built;
//   - file names from lists that leave the data directory.
#pragma once

#include <cstddef>

struct NQMesh;
class NQMeshObject;

// Lists within lists, and attached objects within attached objects.
constexpr int kMeshNestingLimit = 8;
// Files (lists and mesh files) one request may open, and mesh objects it
// may build.
constexpr int kMeshRequestLimit = 1024;

// What the last (or the running) request opened and built.
struct MeshRequestCounts {
    int files = 0;
    int objects = 0;
};
MeshRequestCounts LastMeshRequestCounts();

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
// A mesh object taking over the three references (a PMeshObject for a
// progressive mesh); null without a mesh.
NQMeshObject* NewMeshObject(NQMesh* mesh, NQMesh* low1, NQMesh* low2);
// The mesh object of a ".lod" list, or of object `name` in `file` with its
// lower details (flags bit 0: "<file>_lod1.dfs" / "<name>_lod1", bit 1:
// "_lod2") and the attached objects its hierarchy names. Null without a
// file or mesh. The object's name points at `name`.
NQMeshObject* LoadMeshObject(const char* name, const char* file, int flags);
