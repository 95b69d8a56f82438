// Inside the render-command proxy: its buffer slots, the fatal-assertion
// source, and the layouts of the engine records the proxy copies into its
// commands. Only the proxy's own files include this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/commandbuffer.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqobject.h"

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
// Engine records by layout. These belong to the image, material and mesh
// code; the driver interface fixes their layout, and the proxy reads and
// copies them as a driver would.

// `GImage`: the image record CreateTexture receives.
struct NQProxyImage {
    void* ptr;  // pixels; for format 16 an array of two image records
    int32_t bpp;
    int32_t shift;
    int32_t width;
    int32_t height;
    int32_t format;
    uint32_t size;
    void* palette;
    float param;
    int32_t quality;
    uint32_t flags;
};

static_assert(offsetof(NQProxyImage, width) == 16 && offsetof(NQProxyImage, palette) == 32 &&
                  sizeof(NQProxyImage) == 56,
              "image record layout");

constexpr int32_t kNQImageArrayFormat = 16;

// `NQTexture`: what a material's texture slot points at; its first member is
// the renderer's texture handle, set while the texture is loaded.
struct NQProxyTexture {
    NQGLTexture* handle;
};

// `NQMaterial` from its programs through its flag word: what the driver
// reads, and what a SetMaterial record carries with texture handles in place
// of the texture pointers.
struct NQProxyMaterial {
    void* programs[3];        // fragment, vertex, linked
    void* textures[8];        // NQProxyTexture*; in a record, NQGLTexture*
    float colours[16];        // diffuse, ambient, specular, factor
    float specularPower;
    float illumination;
    float alphaReference;
    uint32_t flags;
};

static_assert(offsetof(NQProxyMaterial, textures) == 24 && offsetof(NQProxyMaterial, colours) == 88 &&
                  sizeof(NQProxyMaterial) == 168,
              "material record layout");

// `NQPrimitive`: 64 bytes; the arrays in `data` depend on the kind (low
// byte of the kind word):
//   0, 2, 3  positions, colours
//   1, 8     positions, colours, default size (a float in place of the
//            texture coordinates), sizes, a further 32-bit value per point
//   4, 5     positions, colours, texture coordinates, normals
//   6, 7     as 4 and 5, then the index count and 16-bit indices
struct NQProxyPrimitive {
    void* material;
    uint32_t kind;
    int32_t count;
    void* positions;
    void* colours;
    void* texcoords;  // kinds 1, 8: the default size in its first 4 bytes
    void* normals;    // kinds 1, 8: one 32-bit value per point
    void* third;      // kinds 6, 7: the index count (int); kinds 1, 8: a 32-bit value per point
    void* indices;
};

static_assert(sizeof(NQProxyPrimitive) == 64 && offsetof(NQProxyPrimitive, positions) == 16 &&
                  offsetof(NQProxyPrimitive, indices) == 56,
              "primitive record layout");

constexpr uint32_t kNQPrimitiveWideTexcoords = 0x2000;

// The driver's texture behind a proxy's handle record; null for null.
inline NQGLTexture* NQDriverTexture(NQGLTexture* handle)
{
    return handle ? static_cast<NQGLTexture*>(handle->driverTexture) : nullptr;
}

// Four floats recorded by value for an operation that takes a float array.
struct NQFloats4 {
    float v[4];
};
