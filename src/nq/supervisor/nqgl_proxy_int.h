// Inside the render-command proxy: its buffer slots, the fatal-assertion
// source, and the shapes in which its commands carry materials and
// primitives. Only the proxy's own files (and its tests) include this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/commandbuffer.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

// The source its fatal assertions name.
constexpr const char kNQProxySource[] = "nq/supervisor/nqgl_proxy.func";

// An operation the proxy refuses: a fatal assertion "false" with its line.
#define NQ_PROXY_REFUSED() NQAssertFail("false", kNQProxySource, __LINE__)

// Bits of the proxy's state word that its own code tests.
constexpr uint32_t kNQFogBit = 0x1;
constexpr uint32_t kNQFlipTargetBit = 0x80;   // state 17
constexpr uint32_t kNQMirrorViewBit = 0x100;  // state 19
constexpr uint32_t kNQFlipAllBit = 0x200;     // state 18

// diag(-1, 1, 1, 1) x m (row 0) or diag(1, -1, 1, 1) x m (row 1).
inline void NQNegateRow(Matrix4* m, int row)
{
    for (int c = 0; c < 4; ++c)
        m->m[row * 4 + c] = -m->m[row * 4 + c];
}

// One command buffer with its deferred releases and its hand-over state.
struct NQGL_Proxy::Slot {
    CommandBuffer commands;
    NQSimpleLockBuffer releases;
    std::mutex mutex;
    std::condition_variable freed;
    std::condition_variable handed;  // signalled at every hand-over
    bool free = true;        // under mutex
    bool recording = false;  // under mutex: the recording lock
};

// A render-side light: the main thread's copy of the light in one slot, and
// the slot the driver gave it (-1 for none).
struct NQProxyLightSlot {
    NQLight light;
    int driverSlot = -1;
};

// ---------------------------------------------------------------------------
// Records as the proxy copies them into its commands.

// A SetMaterial record: the material from its programs through its flag
// word, with each texture pointer replaced by that texture's handle. A
// handle record starts with the driver's texture just as a texture starts
// with its handle, so the driver reads the record as it reads a material.
struct NQProxyMaterial {
    void* programs[3];   // fragment, vertex, linked
    NQGLTexture* textures[8];
    float colours[16];   // diffuse, ambient, specular, factor
    float specularPower;
    float illumination;
    float alphaReference;
    uint32_t flags;
};

static_assert(sizeof(NQProxyMaterial) == offsetof(NQMaterial, name) &&
                  offsetof(NQProxyMaterial, textures) == offsetof(NQMaterial, texturemap) &&
                  offsetof(NQProxyMaterial, colours) == offsetof(NQMaterial, diffuse) &&
                  offsetof(NQProxyMaterial, flags) == offsetof(NQMaterial, flags),
              "a material record is the material up to its flag word");

// A primitive as its draw record carries it: NQPrimitive with the six
// pointer-sized slots of `data` seen alike, so the record can put each
// array's length where its pointer was.
//   kinds 0, 2, 3  positions, colours
//   kinds 1, 8     positions, colours, default size (in `texcoords`),
//                  sizes (in `normals`), a further array (in `third`)
//   kinds 4, 5     positions, colours, texcoords, normals
//   kinds 6, 7     as 4 and 5, the index count (in `third`), indices
struct NQProxyPrimitive {
    void* material;
    uint32_t kind;
    int32_t count;
    void* positions;
    void* colours;
    void* texcoords;
    void* normals;
    void* third;
    void* indices;
};

static_assert(sizeof(NQProxyPrimitive) == sizeof(NQPrimitive) &&
                  offsetof(NQProxyPrimitive, positions) == offsetof(NQPrimitive, data.trianglearray.vertex) &&
                  offsetof(NQProxyPrimitive, texcoords) == offsetof(NQPrimitive, data.texturedpoint.defaultsize) &&
                  offsetof(NQProxyPrimitive, normals) == offsetof(NQPrimitive, data.texturedpoint.size) &&
                  offsetof(NQProxyPrimitive, third) == offsetof(NQPrimitive, data.trianglearray.numindices) &&
                  offsetof(NQProxyPrimitive, third) == offsetof(NQPrimitive, data.texturedpoint.extra) &&
                  offsetof(NQProxyPrimitive, indices) == offsetof(NQPrimitive, data.trianglearray.index),
              "the slots of a primitive's data");

// The driver's texture behind a proxy's handle record; null for null.
inline NQGLTexture* NQDriverTexture(NQGLTexture* handle)
{
    return handle ? static_cast<NQGLTexture*>(handle->driverTexture) : nullptr;
}

// Four floats recorded by value for an operation that takes a float array.
struct NQFloats4 {
    float v[4];
};
