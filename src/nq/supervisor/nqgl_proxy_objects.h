// Objects that the render-command proxy hands out at once for driver
// objects that exist only after a replay: vertex, index and constant buffer
// proxies and the effect (program) wrapper. Texture handles are plain
// NQGLTexture records (nqgl.h) whose driverTexture the replay fills.
//
// Each object holds a slot for the driver's object, written and read only by
// the main thread's replay; the game thread creates, updates and deletes the
// object and only ever passes it back to its proxy. Memory that a record
// still needs (image copies, handle records, staging, deleted buffer
// proxies) is released after the replay through the owner's deferred-release
// ring, by these kinds:
//
//   0 image copy made by CreateTexture: its pixels and palette, then itself
//   1 texture handle record
//   2 staging memory of a buffer update
//   3, 4, 5 vertex, index, constant buffer proxy
//
// An update copies its data twice: into staging when EndUpdate records it,
// into the driver's buffer when it is replayed; the game thread never waits.
#pragma once

#include <cstdint>

#include "nq/supervisor/nqgl.h"

class NQGL_Proxy;

enum NQDeferredKind : uint32_t {
    kNQDeferImage = 0,
    kNQDeferTexture = 1,
    kNQDeferStaging = 2,
    kNQDeferVertexBuffer = 3,
    kNQDeferIndexBuffer = 4,
    kNQDeferConstantBuffer = 5,
};

// Releases one deferred object by its kind; other kinds are skipped.
void NQReleaseDeferred(uint32_t kind, void* object);

// The update a buffer proxy has handed out and not yet committed.
struct NQPendingUpdate {
    int flags = 0;
    int size = 0;
    int offset = 0;
    void* staging = nullptr;
};

// What the three buffer proxies share. BeginUpdate hands out staging for
// [offset, offset + size) (size 0: from offset to the end) and answers 0 for
// a range outside the buffer; EndUpdate records the staging for the replay.
// Lock and Unlock are refused (fatal assertions).
template <class Interface>
class NQGLBufferProxy : public Interface {
public:
    using BufferInterface = Interface;

    NQGLBufferProxy(NQGL_Proxy* owner, int size) : owner(owner), size(size) {}
    ~NQGLBufferProxy() override;
    NQGLBufferProxy(const NQGLBufferProxy&) = delete;
    NQGLBufferProxy& operator=(const NQGLBufferProxy&) = delete;

    void* Lock() override;
    void Unlock() override;
    int BeginUpdate(int offset, int size, void** data, int flags) override;
    int EndUpdate() override;
    int Reserved() override { return 0; }

    // Main thread: copies an update into the driver's buffer, or into the
    // data copy when the driver made none.
    void ApplyUpdate(const void* staging, int offset, int size, int flags);
    // Main thread: frees the data copy.
    void FreeDataCopy();

    Interface* driverBuffer = nullptr;  // null until created, or when the driver made none
    void* dataCopy = nullptr;           // the latest update's bytes while there is no driver buffer
    NQGL_Proxy* owner;
    int size;  // bytes
    NQPendingUpdate pending;
};

class NQGLVB_Proxy final : public NQGLBufferProxy<NQGLVB> {
public:
    NQGLVB_Proxy(NQGL_Proxy* owner, int vertexCount, int stride, int format, int extra)
        : NQGLBufferProxy(owner, vertexCount * stride), vertexCount(vertexCount), format(format), extra(extra)
    {
    }
    int GetUsage() override { return format; }

    int vertexCount;
    int format;
    int extra;
};

class NQGLIB_Proxy final : public NQGLBufferProxy<NQGLIB> {
public:
    NQGLIB_Proxy(NQGL_Proxy* owner, int size, int bytesPerIndex, int extra)
        : NQGLBufferProxy(owner, size), bytesPerIndex(bytesPerIndex), extra(extra)
    {
    }

    int bytesPerIndex;
    int extra;
};

class NQGLCB_Proxy final : public NQGLBufferProxy<NQGLCB> {
public:
    NQGLCB_Proxy(NQGL_Proxy* owner, int size, int extra) : NQGLBufferProxy(owner, size), extra(extra) {}

    int extra;
};

// A compiled program of the real driver as the game thread uses it through a
// proxy. The value setters record into the given gl when it is a proxy (and
// act at once through it otherwise); the parameter look-ups are forwarded to
// the driver's program at once. Deleting the wrapper leaves the program.
class NQGLEffect_Proxy final : public NQGLEffect {
public:
    // Wraps program (null allowed); the Direct3D flag is set when gl's
    // driver name contains "DirectX".
    static NQGLEffect_Proxy* Create(NQGL* gl, NQGLEffect* program);

    int SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                         int flags) override;
    int SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                          int flags) override;
    int SetVector4(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetVector3(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetVector2(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetFloat(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) override;
    int SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL* gl, int flags) override;
    int SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL* gl) override;
    int SetBuffer(const NQGLParamHandle* handle, NQGLCB* buffer, NQGL* gl) override;
    int GetParameterHandle(const char* name, NQGLParamHandle* handle) override;
    void ReleaseParameter(NQGLParamHandle* handle) override;
    int IsParameterValid(const NQGLParamHandle* handle, NQGL* gl) override;
    void EffectReserved1() override;
    void EffectReserved2() override;

    NQGLEffect* program = nullptr;  // the driver's program, may be null
    int direct3D = 0;               // parameter handles are single-variant

private:
    int SetValue(int operation, const NQGLParamHandle* handle, const void* value, int length, NQGL* gl,
                 int flags);
};

// Deletes the effect through its virtual destructor; null is ignored and gl
// is not used.
void DeleteGLEffect(NQGL* gl, NQGLEffect* effect);
