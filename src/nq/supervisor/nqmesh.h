// `NQMesh`: the reference-counted mesh that mesh files load and mesh objects
// show, with two ordered lists of primitive bindings: the opaque list
// (material flag bit 0 clear) and the second, blended list.
//
// Ownership: a mesh owns its primitive records, their arrays and materials,
// its hierarchy nodes and the driver buffers of its bindings. A variant made
// by Derive has the mesh it came from as source and shares all of that: it
// owns only its binding copies and draws with its source's buffers.
// References: a loaded mesh starts with count 1, which the mesh manager
// keeps; every holder adds one with Instance and gives it back with
// ReleaseMesh. Game thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "nq/supervisor/nqprimitive.h"
#include "nq/utils/gvector.h"

class NQGL;

// An attachment node of a mesh file; integer 1 names an attached object.
struct NQMeshNode {
    char* name;        // NQMalloc memory
    GVector position;
    Quaternion orientation;
    int integer;
    char* property;    // NQMalloc memory or null
};

struct NQMesh {
    NQMesh();
    virtual ~NQMesh();
    NQMesh(const NQMesh&) = delete;
    NQMesh& operator=(const NQMesh&) = delete;

    // One more reference; the mesh itself.
    virtual NQMesh* Instance();
    // The variant of this mesh's base for a material override
    // "suffix[;key=\"value\"...]", registered in the mesh manager under
    // "%p_%s" (base, suffix); one reference for the caller.
    virtual NQMesh* Derive(const char* spec);
    // Draws the opaque list (second == 0) or the second list.
    virtual void Draw(NQGL* gl, int second);
    virtual void CreateBuffers();
    virtual void ReleaseBuffers();
    // Appends a binding to the list its material chooses; with fx the
    // primitive takes fx's engine material (one more reference).
    virtual NQOPrimitive* AddPrimitive(NQPrimitive* prim, NQGLVB* vb, NQGLIB* ib, const NQOPrimitive* shared,
                                       FXMaterial* fx);

    NQMesh* m_source;
    int m_refcount;
    float m_radius;
    float m_radiussquared;
    std::vector<NQMeshNode*> m_hierarchy;
    int m_progressive;
    std::vector<NQOPrimitive*> m_opaque;
    std::vector<NQOPrimitive*> m_second;

private:
    void CreateBindingBuffers(NQGL* gl, NQOPrimitive* binding);
};

// Gives one reference back; the mesh is destroyed when it held the last.
void ReleaseMesh(NQMesh* mesh);

// A material override: the suffix and the (key, value) pairs.
struct NQMaterialSpec {
    std::string suffix;
    std::vector<std::pair<std::string, std::string>> pairs;
};
NQMaterialSpec ParseMaterialSpec(const char* spec);
// Defines the effects-database object `name` ("FXMat", based on baseName)
// with the variant text's pairs, unless there are none or it exists; a
// "Techniques" value follows the base object's own.
void DefineMaterialVariant(const char* baseName, const std::string& name, const NQMaterialSpec& spec);
