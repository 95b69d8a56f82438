// Primitives: the geometry record `NQPrimitive` that the render driver draws
// (DrawPrimitive, DrawBuffers) and the binding `NQOPrimitive` that ties one
// to its driver buffers and its effects material.
//
// NQPrimitive, 64 bytes, read by the driver and the render-command proxy:
//   offset  0  material          NQMaterial*
//           8  kind word         low byte the kind 0-8; 0x2000 two texture
//                                sets; 0x4000, 0x8000 for the driver only
//          12  count             vertices or points
//          16  data (48 bytes), by kind:
//     0, 2, 3  linearray      position[3] colour[4]                (lines)
//     1, 8     texturedpoint  position[3] color[4] defaultsize
//                             size[1] extra[1]                     (points)
//     4, 5     strip          vertex[3] colour texcoord[2] normal[3]
//     6, 7     trianglearray  vertex[3] colour texcoord[2] normal[3]
//                             numindices index[numindices] (16-bit)
// Every array has count entries (texcoord twice count with 0x2000); null
// means absent. Arrays are NQMalloc memory owned by whoever made the record.
#pragma once

#include <cstddef>
#include <cstdint>

class FXMaterial;
class NQGLIB;
class NQGLVB;
struct NQMaterial;

// Kinds (low byte of the kind word) and kind-word bits.
enum : uint32_t {
    NQPRIM_LINES0 = 0,
    NQPRIM_POINTS = 1,
    NQPRIM_LINE_STRIP = 2,
    NQPRIM_LINES = 3,
    NQPRIM_STRIP4 = 4,
    NQPRIM_STRIP = 5,
    NQPRIM_TRIANGLES = 6,
    NQPRIM_INDEXED_STRIP = 7,
    NQPRIM_POINTS8 = 8,
    NQPRIM_KIND_MASK = 0xff,
    NQPRIM_TWO_TEXCOORD_SETS = 0x2000,
};

struct NQLineArray {
    float* position;
    float* colour;
};

struct NQTexturedPoint {
    float* position;
    float* color;
    float defaultsize;
    float* size;
    uint32_t* extra;
};

struct NQTriangleStrip {
    float* vertex;
    float* colour;  // always null
    float* texcoord;
    float* normal;
};

struct NQTriangleArray {
    float* vertex;
    float* colour;  // always null
    float* texcoord;
    float* normal;
    int numindices;
    uint16_t* index;
};

struct NQPrimitive {
    NQMaterial* material;
    uint32_t kind;
    int count;
    union {
        NQLineArray linearray;
        NQTexturedPoint texturedpoint;
        NQTriangleStrip strip;
        NQTriangleArray trianglearray;
        unsigned char bytes[48];
    } data;

    uint32_t Kind() const { return kind & NQPRIM_KIND_MASK; }
    // Frees the arrays of the record's kind and sets count 0; the record and
    // its material stay. An unknown kind prints a message and frees nothing.
    static void FreeData(NQPrimitive* primitive);
};

static_assert(sizeof(NQPrimitive) == 64 && offsetof(NQPrimitive, data) == 16, "primitive record layout");
static_assert(offsetof(NQPrimitive, data.trianglearray.numindices) == 48 &&
                  offsetof(NQPrimitive, data.trianglearray.index) == 56 &&
                  offsetof(NQPrimitive, data.texturedpoint.size) == 40,
              "primitive arrays where the driver reads them");

// A new record with the arrays of its kind (see NewPrimitive in nqprimitive.cpp):
// optional adds colours (lines) or normals (strips and triangles).
NQPrimitive* NewPrimitive(int kindWord, int count, int numIndices, bool optional);

// A binding of a mesh: geometry, driver buffers, and the binding whose
// buffers are drawn instead (variants share their source's buffers).
struct NQOPrimitive {
    NQPrimitive* primitive;
    NQGLVB* vertexbuffer;
    NQGLIB* indexbuffer;
    const NQOPrimitive* shared;
    FXMaterial* fxmaterial;  // null: the primitive's own engine material

    // The binding whose buffers draw this one.
    const NQOPrimitive* BufferSource() const { return shared ? shared : this; }
};
