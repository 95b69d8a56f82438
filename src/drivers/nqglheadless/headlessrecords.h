// The engine records a render driver reads: the primitive record of
// DrawPrimitive and DrawBuffers and the material of SetMaterial, as far as a
// driver reads them. The records themselves belong to the mesh and material
// code; the layouts are checked here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace headless {

// The leading members of the engine's primitive record that the trace
// reads. The record itself belongs to the mesh code.
struct PrimitiveView {
    void* material;
    uint32_t kind;  // low byte the kind, bit 13 four-float texture coordinates
    int32_t vertexCount;
    const float* positions;
    const float* colours;
};

static_assert(offsetof(PrimitiveView, kind) == 8 && offsetof(PrimitiveView, positions) == 16,
              "primitive record layout");

// The whole primitive record, for the detailed trace: after the colours,
// texture coordinates (kinds 1, 8: a default size), normals (kinds 1, 8:
// sizes), the index count (kinds 1, 8: a further array) and the indices.
struct PrimitiveDetail {
    PrimitiveView head;
    const void* texcoords;
    const void* normals;
    const void* third;
    const void* indices;
};

static_assert(sizeof(PrimitiveDetail) == 64, "primitive record layout");

// The material record as SetMaterial hands it over, up to its flag
// word. Each texture slot points at a record whose first member is this
// driver's texture handle (the engine's texture, or a proxy's handle record
// standing in for it); the program pointers are the engine's and are not
// read.
struct MaterialView {
    const void* programs[3];
    void* const* textures[8];  // base, bump, environment, illumination, 5 to 8
    float colours[16];         // diffuse, ambient, specular, factor
    float specularPower;
    float illumination;
    float alphaReference;
    uint32_t flags;
};

static_assert(offsetof(MaterialView, textures) == 24 && offsetof(MaterialView, colours) == 88 &&
                  offsetof(MaterialView, flags) == 164,
              "material record layout");

inline int32_t IndexCount(const PrimitiveDetail* p)
{
    int32_t count;
    std::memcpy(&count, &p->third, sizeof count);
    return count & 0x7FFFFFFF;
}

}  // namespace headless
