// Texture handles, buffer proxies and effect wrappers of the render-command
// proxy, the proxy operations that make and use them, and the deferred
// release of what their records needed. See nqgl_proxy_objects.h.
#include "nq/supervisor/nqgl_proxy_objects.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"

namespace {

// The record for a texture's creation: the handle whose driverTexture the replay fills, the heap
// image copy, and the flags.
struct TextureArgs {
    NQGLTexture* handle;
    GImage* image;
    uint32_t flags;
};

// The handle's size is written by the replay on the main thread while the
// game thread may read it (SetRenderTarget), so both sides access it
// atomically; the record's layout stays plain integers.
void StoreSize(NQGLTexture* handle, int32_t width, int32_t height)
{
    std::atomic_ref<int32_t>(handle->width).store(width, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(handle->height).store(height, std::memory_order_relaxed);
}

// The widths are read as floats because SetRenderTarget keeps the target size in floats.
float LoadWidth(NQGLTexture* handle)
{
    return float(std::atomic_ref<int32_t>(handle->width).load(std::memory_order_relaxed));
}

float LoadHeight(NQGLTexture* handle)
{
    return float(std::atomic_ref<int32_t>(handle->height).load(std::memory_order_relaxed));
}

void ReplayCreateTexture(NQGL* driver, void* args)
{
    TextureArgs a = NQReadRecord<TextureArgs>(args);
    // On replay the copy's own width and height replace the size stored when the call was
    // recorded.
    a.handle->driverTexture = driver->CreateTexture(a.image, a.flags);
    StoreSize(a.handle, a.image->width, a.image->height);
}

void ReplayDeleteTexture(NQGL* driver, void* args)
{
    // The record holds only the handle; whatever driver texture it has at replay time is deleted,
    // and the handle itself is released later under kNQDeferTexture.
    auto handle = NQReadRecord<NQGLTexture*>(args);
    if (NQGLTexture* texture = NQDriverTexture(handle))
        driver->DeleteTexture(texture);
    handle->driverTexture = nullptr;
}

// Operations that pass a texture handle to the driver pass its driver
// texture as it is when the record is replayed.
enum TextureOperation { kRenderTarget, kStageTexture, kTextureOption };

template <TextureOperation Operation>
struct TextureCall {
    // One layout serves all three operations; values[1] is read only by the texture option.
    struct Args {
        NQGLTexture* handle;
        int32_t values[2];
    };
    static void Replay(NQGL* driver, void* args)
    {
        Args a = NQReadRecord<Args>(args);
        if constexpr (Operation == kRenderTarget)
            driver->SetRenderTarget(NQDriverTexture(a.handle), a.values[0]);
        else if constexpr (Operation == kStageTexture)
            driver->SetStageTexture(a.values[0], NQDriverTexture(a.handle));
        else
            driver->SetTextureOption(NQDriverTexture(a.handle), a.values[0], a.values[1]);
    }
    static void Record(NQGL_Proxy* proxy, NQGLTexture* handle, int first, int second)
    {
        Args args = {handle, {first, second}};
        proxy->AppendCopy(Replay, args);
    }
};

// A buffer proxy's creation: the replay stores the driver's buffer in it.
template <class Proxy, auto Create>
struct CreateCall {
    struct Args {
        Proxy* proxy;
        int32_t values[4];
    };
    // The proxy type picks the driver call's arity at compile time: four values for a vertex
    // buffer, three for an index buffer, two for a constant buffer.
    static void Replay(NQGL* driver, void* args)
    {
        Args a = NQReadRecord<Args>(args);
        const int32_t* v = a.values;
        if constexpr (std::is_same_v<Proxy, NQGLVB_Proxy>)
            a.proxy->driverBuffer = (driver->*Create)(v[0], v[1], v[2], v[3]);
        else if constexpr (std::is_same_v<Proxy, NQGLIB_Proxy>)
            a.proxy->driverBuffer = (driver->*Create)(v[0], v[1], v[2]);
        else
            a.proxy->driverBuffer = (driver->*Create)(v[0], v[1]);
    }
    // Returns the proxy so the game thread can use it at once; its driverBuffer stays null until
    // the record is replayed.
    static Proxy* Record(NQGL_Proxy* owner, Proxy* proxy, int32_t a, int32_t b, int32_t c = 0, int32_t d = 0)
    {
        Args args = {proxy, {a, b, c, d}};
        owner->AppendCopy(Replay, args);
        return proxy;
    }
};

// A buffer proxy's deletion: the driver deletes its buffer, the data copy
// goes, and the proxy itself is released after the replay.
template <class Proxy, auto Delete, uint32_t Kind>
struct DeleteCall {
    static void Replay(NQGL* driver, void* args)
    {
        auto proxy = NQReadRecord<Proxy*>(args);
        if (proxy->driverBuffer)
            (driver->*Delete)(proxy->driverBuffer);
        proxy->driverBuffer = nullptr;
        proxy->FreeDataCopy();
    }
    static void Record(NQGL_Proxy* owner, void* buffer)
    {
        if (!buffer)
            return;
        // The buffer must have come from the matching Create call of a proxy; it is cast down
        // through its interface to the proxy type without a check.
        auto* proxy = static_cast<Proxy*>(static_cast<typename Proxy::BufferInterface*>(buffer));
        owner->AppendCopy(Replay, proxy);
        // The deferral comes after the record, so the proxy stays alive until its delete record
        // has been replayed.
        owner->Defer(Kind, proxy);
    }
};

// The driver's program behind a wrapper; anything else passes unchanged.
NQGLEffect* DriverProgram(NQGLEffect* effect)
{
    // A null effect fails the cast and is returned unchanged as null.
    auto* wrapper = dynamic_cast<NQGLEffect_Proxy*>(effect);
    return wrapper ? wrapper->program : effect;
}

} // namespace

// The kind is the one given to Defer; any unknown kind leaves the object untouched.
void NQReleaseDeferred(uint32_t kind, void* object)
{
    switch (kind) {
    case kNQDeferImage:
        // Free releases the pixels and palette the copy took over, and the delete then releases
        // the GImage object itself.
        static_cast<GImage*>(object)->Free();
        delete static_cast<GImage*>(object);
        break;
    case kNQDeferTexture:
        delete static_cast<NQGLTexture*>(object);
        break;
    case kNQDeferStaging:
        NQFree(object);
        break;
    case kNQDeferVertexBuffer:
        delete static_cast<NQGLVB_Proxy*>(object);
        break;
    case kNQDeferIndexBuffer:
        delete static_cast<NQGLIB_Proxy*>(object);
        break;
    case kNQDeferConstantBuffer:
        delete static_cast<NQGLCB_Proxy*>(object);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Textures

// The caller's image gives up its pixels and palette to a heap copy that
// the replay hands to the driver and that is freed after the replay.
NQGLTexture* NQGL_Proxy::CreateTexture(GImage* image, uint32_t flags)
{
    // A null image makes no handle and records nothing.
    if (!image)
        return nullptr;
    auto* handle = new NQGLTexture{nullptr, 0, flags, 0, 0, 0};
    // The copy takes over the pixel and palette pointers; clearing them in the caller's image
    // leaves that memory to the copy alone until its deferred release.
    auto* copy = new GImage(*image);
    image->ptr = nullptr;
    image->palette = nullptr;
    // A render target with no pixels takes the current target size, for example 1280 by 720 while
    // the display of that size is drawn to; the float sizes are truncated to int32.
    if ((flags & NQGL_TEXTURE_RENDER_TARGET) && !copy->ptr) {
        image->width = int32_t(targetWidth_);
        image->height = int32_t(targetHeight_);
    }
    // Stored now so the game thread can read the size, as SetRenderTarget does, before the replay
    // has run.
    StoreSize(handle, image->width, image->height);
    TextureArgs args = {handle, copy, flags};
    AppendCopy(ReplayCreateTexture, args);
    Defer(kNQDeferImage, copy);
    liveTextures_.insert(handle);
    return handle;
}

void NQGL_Proxy::DeleteTexture(NQGLTexture* texture)
{
    if (!texture)
        return;
    // Clearing target_ keeps the flip test in SetRenderTarget from comparing against a deleted
    // handle.
    if (texture == target_)
        target_ = nullptr;
    AppendCopy(ReplayDeleteTexture, texture);
    Defer(kNQDeferTexture, texture);
    liveTextures_.erase(texture);
}

// A driver that flips render-target projections (state 17 without 18) sees
// its projections flipped whenever drawing moves between the display and a
// texture; the cached copies follow.
void NQGL_Proxy::SetRenderTarget(NQGLTexture* target, int arg)
{
    // A null target means the display, whose size is used instead.
    targetWidth_ = target ? LoadWidth(target) : float(displayWidth);
    targetHeight_ = target ? LoadHeight(target) : float(displayHeight);
    UpdateAspect();
    // Flipping happens only when drawing switches between the display and a texture: display to
    // texture or back negates row 1 of each cached projection, while texture to texture, with both
    // non-null, does not.
    if (StateFlag(kNQFlipTargetBit) && !StateFlag(kNQFlipAllBit) && (target == nullptr) != (target_ == nullptr))
        for (Matrix4& projection : projections_)
            NQNegateRow(&projection, 1);
    target_ = target;
    TextureCall<kRenderTarget>::Record(this, target, arg, 0);
}

// The fixed-function stage texture gets the driver's texture like the other
// operations that take a handle.
void NQGL_Proxy::SetStageTexture(int stage, NQGLTexture* texture)
{
    // The stage travels as values[0]; the replay calls SetStageTexture with it and the handle's
    // driver texture at that time.
    TextureCall<kStageTexture>::Record(this, texture, stage, 0);
}

void NQGL_Proxy::SetTextureOption(NQGLTexture* texture, int option, int value)
{
    TextureCall<kTextureOption>::Record(this, texture, option, value);
}

// ---------------------------------------------------------------------------
// Buffers. Sizes whose product does not fit in 32 bits make no buffer, as
// zero sizes do.

NQGLVB* NQGL_Proxy::CreateVertexBuffer(int vertexCount, int stride, int format, int arg)
{
    // The product is computed in 64 bits, so 70000 vertices of stride 40000 (2.8 billion bytes)
    // are refused instead of wrapping; that also keeps the proxy's int size from overflowing.
    if (vertexCount <= 0 || stride <= 0 || int64_t(vertexCount) * stride > INT_MAX)
        return nullptr;
    auto* proxy = new NQGLVB_Proxy(this, vertexCount, stride, format, arg);
    return CreateCall<NQGLVB_Proxy, &NQGL::CreateVertexBuffer>::Record(this, proxy, vertexCount, stride, format,
                                                                        arg);
}

NQGLIB* NQGL_Proxy::CreateIndexBuffer(int size, int bytesPerIndex, int arg)
{
    // Only the size is checked; bytesPerIndex and arg are passed on as given.
    if (size <= 0)
        return nullptr;
    auto* proxy = new NQGLIB_Proxy(this, size, bytesPerIndex, arg);
    return CreateCall<NQGLIB_Proxy, &NQGL::CreateIndexBuffer>::Record(this, proxy, size, bytesPerIndex, arg);
}

NQGLCB* NQGL_Proxy::CreateConstantBuffer(int size, int arg)
{
    if (size <= 0)
        return nullptr;
    auto* proxy = new NQGLCB_Proxy(this, size, arg);
    return CreateCall<NQGLCB_Proxy, &NQGL::CreateConstantBuffer>::Record(this, proxy, size, arg);
}

void NQGL_Proxy::DeleteVertexBuffer(NQGLVB* buffer)
{
    DeleteCall<NQGLVB_Proxy, &NQGL::DeleteVertexBuffer, kNQDeferVertexBuffer>::Record(this, buffer);
}

void NQGL_Proxy::DeleteIndexBuffer(NQGLIB* buffer)
{
    DeleteCall<NQGLIB_Proxy, &NQGL::DeleteIndexBuffer, kNQDeferIndexBuffer>::Record(this, buffer);
}

void NQGL_Proxy::DeleteConstantBuffer(NQGLCB* buffer)
{
    DeleteCall<NQGLCB_Proxy, &NQGL::DeleteConstantBuffer, kNQDeferConstantBuffer>::Record(this, buffer);
}

template <class Interface>
NQGLBufferProxy<Interface>::~NQGLBufferProxy()
{
    // Frees staging handed out but never committed, along with any data copy.
    NQFree(pending.staging);
    NQFree(dataCopy);
}

template <class Interface>
void* NQGLBufferProxy<Interface>::Lock()
{
    NQ_PROXY_REFUSED();
}

template <class Interface>
void NQGLBufferProxy<Interface>::Unlock()
{
    NQ_PROXY_REFUSED();
}

// One update at a time; the range must lie inside the buffer.
template <class Interface>
int NQGLBufferProxy<Interface>::BeginUpdate(int offset, int length, void** data, int flags)
{
    // Refused: a null data pointer, an update already pending, negative values, or an offset at or
    // past the end. With size 256, offset 200 and length 0, the update covers 56 bytes; length 100
    // exceeds those 56 and gives 0.
    if (!data || pending.staging || offset < 0 || length < 0 || offset >= size)
        return 0;
    int bytes = length ? length : size - offset;
    if (bytes > size - offset)
        return 0;
    // The fields follow NQPendingUpdate's order: flags, size, offset, staging.
    pending = {flags, bytes, offset, NQMalloc(size_t(bytes))};
    *data = pending.staging;
    return 1;
}

template <class Interface>
int NQGLBufferProxy<Interface>::EndUpdate()
{
    struct Args {
        NQGLBufferProxy* proxy;
        void* staging;
        int32_t offset;
        int32_t size;
        int32_t flags;
    };
    // Without a pending update nothing is recorded, and the answer is still 1.
    if (!pending.staging)
        return 1;
    // A lambda without captures converts to the plain replay function pointer the record needs.
    auto replay = [](NQGL*, void* args) {
        Args a = NQReadRecord<Args>(args);
        a.proxy->ApplyUpdate(a.staging, a.offset, a.size, a.flags);
    };
    Args args = {this, pending.staging, pending.offset, pending.size, pending.flags};
    owner->AppendCopy(replay, args);
    owner->Defer(kNQDeferStaging, pending.staging);
    // Clearing the pending update lets the next BeginUpdate start at once; the staging now belongs
    // to the record and is released after the replay.
    pending = {};
    return 1;
}

// Without a driver buffer the update becomes the data copy as a whole (the
// offset does not apply); DrawBuffers uses an index buffer's copy as the
// primitive's index list.
template <class Interface>
void NQGLBufferProxy<Interface>::ApplyUpdate(const void* staging, int offset, int bytes, int flags)
{
    if (driverBuffer) {
        void* target = nullptr;
        // If the driver's buffer refuses the range, the update is dropped without any report.
        if (driverBuffer->BeginUpdate(offset, bytes, &target, flags) && target) {
            std::memcpy(target, staging, size_t(bytes));
            driverBuffer->EndUpdate();
        }
        return;
    }
    // Each update replaces the whole data copy, so after two partial updates only the second one's
    // bytes remain.
    NQFree(dataCopy);
    dataCopy = NQMalloc(size_t(bytes));
    std::memcpy(dataCopy, staging, size_t(bytes));
}

template <class Interface>
void NQGLBufferProxy<Interface>::FreeDataCopy()
{
    NQFree(dataCopy);
    dataCopy = nullptr;
}

// The member definitions live in this file, so each of the three interfaces is instantiated here
// explicitly.
template class NQGLBufferProxy<NQGLVB>;
template class NQGLBufferProxy<NQGLIB>;
template class NQGLBufferProxy<NQGLCB>;

// ---------------------------------------------------------------------------
// Programs

void NQGL_Proxy::SetVertexProgram(NQGLEffect* program) { Queue<&NQGL::SetVertexProgram>(DriverProgram(program)); }
void NQGL_Proxy::SetFragmentProgram(NQGLEffect* program)
{
    Queue<&NQGL::SetFragmentProgram>(DriverProgram(program));
}
void NQGL_Proxy::SetProgram(NQGLEffect* program) { Queue<&NQGL::SetProgram>(DriverProgram(program)); }

namespace {

// The value setters of a program, by the number the records carry.
enum EffectSetter : int32_t {
    // These numbers, 0 through 6, are the setter values stored in each record, so their order must
    // stay fixed.
    kParameterData,
    kParameterData2,
    kVector4,
    kVector3,
    kVector2,
    kFloat,
    kMatrix,
};

int CallSetter(NQGLEffect* program, int32_t setter, const NQGLParamHandle* handle, const void* value, int length,
               NQGL* gl, int flags)
{
    // The value is read as floats for the vector and float setters; any number outside 0 to 5
    // reaches SetMatrix.
    auto floats = static_cast<const float*>(value);
    switch (setter) {
    case kParameterData:
        return program->SetParameterData(handle, value, length, gl, flags);
    case kParameterData2:
        return program->SetParameterData2(handle, value, length, gl, flags);
    case kVector4:
        return program->SetVector4(handle, floats, gl, flags);
    case kVector3:
        return program->SetVector3(handle, floats, gl, flags);
    case kVector2:
        return program->SetVector2(handle, floats, gl, flags);
    case kFloat:
        return program->SetFloat(handle, floats, gl, flags);
    default:
        return program->SetMatrix(handle, static_cast<const Matrix4*>(value), gl, flags);
    }
}

// A record of one value: the program, the handle, which setter, the flags
// and the value's bytes after it.
struct ValueArgs {
    NQGLEffect* program;
    NQGLParamHandle handle;
    int32_t setter;
    int32_t flags;
    int32_t length;
    int32_t unused;
};

void ReplayValue(NQGL*, void* args)
{
    ValueArgs a = NQReadRecord<ValueArgs>(args);
    // The value bytes start right after the header; gl is passed as null in the replay, so the
    // program acts at once.
    if (a.program)
        CallSetter(a.program, a.setter, &a.handle, static_cast<uint8_t*>(args) + sizeof a, a.length, nullptr,
                   a.flags);
}

NQGLParamHandle HandleOrAbsent(const NQGLParamHandle* handle)
{
    // An absent handle has every location set to -1, which IsParameterValid reports as invalid.
    return handle ? *handle : NQGLParamHandle{{-1, -1}, {-1, -1}};
}

} // namespace

NQGLEffect_Proxy* NQGLEffect_Proxy::Create(NQGL* gl, NQGLEffect* program)
{
    auto* wrapper = new NQGLEffect_Proxy;
    wrapper->program = program;
    NQGLDescription* description = gl ? gl->GetDriverInfo() : nullptr;
    // A null gl, a missing description or a missing name leaves the flag at 0.
    wrapper->direct3D = description && description->name && std::strstr(description->name, "DirectX") ? 1 : 0;
    return wrapper;
}

void DeleteGLEffect(NQGL*, NQGLEffect* effect)
{
    delete effect;
}

// Through a proxy the value is copied into a record; through anything else
// (a driver, or null) the program acts at once.
int NQGLEffect_Proxy::SetValue(int setter, const NQGLParamHandle* handle, const void* value, int length, NQGL* gl,
                               int flags)
{
    // A null value or a negative length gives 0 and records nothing.
    if (!value || length < 0)
        return 0;
    // Whether gl is a proxy decides between recording and acting at once.
    auto* proxy = dynamic_cast<NQGL_Proxy*>(gl);
    if (!proxy)
        return program ? CallSetter(program, setter, handle, value, length, gl, flags) : 0;
    ValueArgs args = {program, HandleOrAbsent(handle), setter, flags, length, 0};
    // The size is summed in 64 bits before NQRecordSize; SetVector3, for example, asks for the
    // header plus 3 * sizeof(float) bytes.
    auto* at = static_cast<uint8_t*>(proxy->AppendRecord(ReplayValue, NQRecordSize(sizeof args + uint64_t(length))));
    std::memcpy(at, &args, sizeof args);
    std::memcpy(at + sizeof args, value, size_t(length));
    // The answer is 1 once the value is recorded, whatever the setter later returns on replay.
    return 1;
}

int NQGLEffect_Proxy::SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                                       int flags)
{
    return SetValue(kParameterData, handle, data, length, gl, flags);
}

int NQGLEffect_Proxy::SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                                        int flags)
{
    return SetValue(kParameterData2, handle, data, length, gl, flags);
}

int NQGLEffect_Proxy::SetVector4(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags)
{
    return SetValue(kVector4, handle, value, 4 * sizeof(float), gl, flags);
}

int NQGLEffect_Proxy::SetVector3(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags)
{
    return SetValue(kVector3, handle, value, 3 * sizeof(float), gl, flags);
}

int NQGLEffect_Proxy::SetVector2(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags)
{
    return SetValue(kVector2, handle, value, 2 * sizeof(float), gl, flags);
}

int NQGLEffect_Proxy::SetFloat(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags)
{
    return SetValue(kFloat, handle, value, sizeof(float), gl, flags);
}

int NQGLEffect_Proxy::SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL* gl, int flags)
{
    return SetValue(kMatrix, handle, value, sizeof(Matrix4), gl, flags);
}

int NQGLEffect_Proxy::SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL* gl)
{
    struct Args {
        NQGLEffect* program;
        NQGLTexture* texture;
        NQGLParamHandle handle;
        int32_t unit;
    };
    auto* proxy = dynamic_cast<NQGL_Proxy*>(gl);
    if (!proxy)
        return program ? program->SetTexture(handle, texture, unit, gl) : 0;
    auto replay = [](NQGL*, void* at) {
        Args a = NQReadRecord<Args>(at);
        if (a.program)
            a.program->SetTexture(&a.handle, NQDriverTexture(a.texture), a.unit, nullptr);
    };
    Args args = {program, texture, HandleOrAbsent(handle), unit};
    proxy->AppendCopy(replay, args);
    return 1;
}

int NQGLEffect_Proxy::SetBuffer(const NQGLParamHandle* handle, NQGLCB* buffer, NQGL* gl)
{
    struct Args {
        NQGLEffect* program;
        NQGLCB_Proxy* buffer;
        NQGLParamHandle handle;
    };
    auto* proxy = dynamic_cast<NQGL_Proxy*>(gl);
    if (!proxy)
        return program ? program->SetBuffer(handle, buffer, gl) : 0;
    auto replay = [](NQGL*, void* at) {
        Args a = NQReadRecord<Args>(at);
        // The replay skips a constant buffer whose driver made no buffer, as it does a null
        // program or buffer.
        if (a.program && a.buffer && a.buffer->driverBuffer)
            a.program->SetBuffer(&a.handle, a.buffer->driverBuffer, nullptr);
    };
    // The buffer must be a constant buffer proxy; it is cast down without a check.
    Args args = {program, static_cast<NQGLCB_Proxy*>(buffer), HandleOrAbsent(handle)};
    proxy->AppendCopy(replay, args);
    return 1;
}

// Parameter look-ups go to the driver's program at once; the driver keeps
// them free of drawing state.
int NQGLEffect_Proxy::GetParameterHandle(const char* name, NQGLParamHandle* handle)
{
    if (program)
        return program->GetParameterHandle(name, handle);
    // Without a program, the handle is written as absent and the answer is 0.
    if (handle)
        *handle = HandleOrAbsent(nullptr);
    return 0;
}

void NQGLEffect_Proxy::ReleaseParameter(NQGLParamHandle* handle)
{
    if (program)
        program->ReleaseParameter(handle);
}

int NQGLEffect_Proxy::IsParameterValid(const NQGLParamHandle* handle, NQGL* gl)
{
    if (!program || !handle)
        return 0;
    // Direct3D handles use location[0] only; other drivers use location[1] while gl reports fog
    // enabled and location[0] otherwise.
    if (direct3D)
        return handle->location[0] >= 0 ? 1 : 0;
    int variant = gl && gl->GetFogEnable() ? 1 : 0;
    return handle->location[variant] >= 0 ? 1 : 0;
}

void NQGLEffect_Proxy::EffectReserved1()
{
    if (program)
        program->EffectReserved1();
}

void NQGLEffect_Proxy::EffectReserved2()
{
    if (program)
        program->EffectReserved2();
}
