// The render-command proxy: an `NQGL` that stands in front of the real
// driver in multithreaded mode. The game thread (the producer) calls it; most
// calls become records in a command buffer, queries are answered from the
// proxy's own copy of the driver state, and a few are forwarded at once. The
// main thread (the consumer) replays finished buffers on the driver.
//
// Two command buffers alternate. Each has a mutex and condition with two
// flags under it:
//
//   free       1 while the buffer belongs to the producer, 0 from its
//              hand-over until its replay has emptied it
//   recording  the recording lock: held by the producer while it records
//              into the buffer, by the consumer while it replays it
//
//            Flip / flush: free = 0, recording = 0
//   producer ------------------------------------> handed over
//      ^                                              | ServiceCommands:
//      | producer, after free == 1:                   | try the mutex, take
//      | recording = 1, run deferred releases         | recording, replay,
//      +----------------------------------------------+ free = 1, recording = 0
//
// The producer switches buffers at every hand-over and the consumer after
// every replay, so both walk the buffers in the same order. The producer
// waits only when the buffer before last has not been replayed yet, or in a
// synchronous flush, which waits for the replay of its own buffer. The
// consumer never blocks: a buffer that is not ready makes ServiceCommands
// return 0; between services the main thread may wait for the next
// hand-over (WaitForHandOver) instead of polling. The recording lock is a flag rather than a mutex so that a
// producer thread may end while it holds it (the game thread does).
//
// Threads and ownership:
//   - Producer: the thread that owns the proxy (the game thread for the main
//     proxy, a shadow worker for the others). It alone records, reads and
//     writes the cached state, flips and runs the deferred releases.
//   - Consumer: the main thread. It replays, binds the proxy (SetDriver,
//     while no producer runs or while the producer waits in a flush), pumps
//     the window (PumpEvents) and sets the display-changed and driver-event
//     flags. The render-side lights belong to it.
//   - Polygon and vertex counts (written by a replay), the quit flag and the
//     two notification flags are atomics; the driver pointer is an atomic
//     that the consumer stores and both sides read.
//   - Window events cross in the rings of proxyevents.h.
//   - Refused operations and broken invariants are fatal assertions naming
//     "nq/supervisor/nqgl_proxy.func".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "nq/supervisor/commandbuffer.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/matrix4.h"

struct NQDriverInfo;
struct NQProxyLightSlot;
struct NQProxyPrimitive;

class NQGL_Proxy : public NQGL {
public:
    static constexpr int kLightSlots = 8;
    static constexpr int kStackDepth = 8;
    static constexpr int kStateIds = 28;

    NQGL_Proxy();
    ~NQGL_Proxy() override;

    // Binds (or rebinds) the proxy on the main thread: resets the cached
    // state, registers the event-queue callbacks on the driver, fills the
    // query-string cache and refreshes from the driver.
    void SetDriver(NQGL* driver);
    // Points the proxy at a driver without touching it or the cached state
    // (a driver switch attaches first and binds once the mode is set).
    void AttachDriver(NQGL* driver);
    // Full refresh of the cached state from another NQGL, normally another
    // proxy (the shadow pass copies the main proxy's view).
    void CopyStateFrom(NQGL* source);
    // Takes the recording lock of the first buffer; the recording thread
    // calls it once before it records anything.
    void Lock();
    // Main thread: flag a display change or a driver event for the producer's
    // next ProcessEvents (or SetOptions).
    void NotifyDisplayChanged();
    void NotifyDriverEvent();
    // Runs the current supervisor's SwitchVideoDriverDirect(record, mode) on
    // the main thread after the driver's Finish, and returns its result; the
    // caller waits until everything recorded before has been replayed.
    int RunOnRenderThread(NQDriverInfo* record, const NQGLVideoMode* mode);
    // Records a command whose replay replays other's next handed-over buffer
    // on the replaying driver. other's producer must have flipped it before
    // this proxy's buffer is replayed.
    void QueueReplayOf(NQGL_Proxy* other);

    // The driver the proxy stands in front of. The producer may pass it only
    // to the operations that the proxy itself forwards at once.
    NQGL* Driver() const { return driver_.load(std::memory_order_acquire); }

    // Recording thread: appends a record of `size` bytes to the current
    // command buffer and returns its argument area; queues an object for
    // release once the current buffer has been replayed. Used by the
    // texture, buffer and effect proxies.
    void* AppendRecord(NQReplayFunction replay, uint64_t size);
    void Defer(uint32_t kind, void* object);
    // Appends a record whose arguments are a copy of args.
    template <class Args>
    void AppendCopy(NQReplayFunction replay, const Args& args)
    {
        static_assert(std::is_trivially_copyable_v<Args>, "records hold plain values");
        std::memcpy(AppendRecord(replay, NQRecordSize(sizeof args)), &args, sizeof args);
    }
    // Recording thread: bytes recorded into the current command buffer.
    uint32_t RecordedBytes() const;

    // ---- NQGL
    char* GetClipboardText() override;
    void FreeText(char* text) override;
    void SetClipboardText(const char* text, int length) override;
    NQGLDescription* GetDriverInfo() override;
    uint32_t GetVideoMemorySize() override;
    int SetDisplayMode(int mode, const char* title) override;
    int GetVideoModeIndex() override;
    void Finish() override;
    void Reserved1() override;
    void Reserved2() override;
    void Reserved3() override;
    void CaptureMouse(int flag) override;
    void SetTextInput(int flag) override;
    int EndFrame() override;
    void Flip() override;
    const char* GetString(const char* name) override;
    uint32_t GetPolygonCount() override;
    uint32_t GetVertexCount() override;
    uint32_t GetDrawCallCount() override;
    void SetFieldOfView(float degrees) override;
    void SetAspect(float ratio) override;
    void Reserved4() override;
    void SetNearClip(float distance) override;
    void SetFarClip(float distance) override;
    void Reserved5(const GVector* a, const GVector* b) override;
    void SetAmbient(float r, float g, float b) override;
    void GetAmbient(float* r, float* g, float* b) override;
    float GetFieldOfView() override;
    float GetNearClip() override;
    float GetFarClip() override;
    void* LockFrameBuffer(int* pitch) override;
    void UnlockFrameBuffer() override;
    void Reserved6() override;
    void Clear(uint32_t flags) override;
    void SetClearColour(float r, float g, float b, float a) override;
    void SetClearDepth(float depth) override;
    void SetClearStencil(int value) override;
    int ProcessEvents(int arg) override;
    int PumpEvents(int arg) override;
    int IsValid() override;
    NQGLTexture* CreateTexture(GImage* image, uint32_t flags) override;
    void SetRenderTarget(NQGLTexture* target, int arg) override;
    void Reserved7() override;
    void DeleteTexture(NQGLTexture* texture) override;
    void Reserved8() override;
    int BeginScene() override;
    void SetMaterialFlags(uint32_t flags) override;
    int SetMaterial(NQMaterial* material) override;
    void DrawPrimitive(NQPrimitive* primitive, int arg) override;
    void EndScene() override;
    int ServiceCommands() override;
    // Main thread, between services: returns when the producer has handed
    // the next buffer over, or after `timeout` (so the window keeps being
    // pumped).
    void WaitForHandOver(std::chrono::microseconds timeout);
    void SetCamera(int index, const GVector* position, const GVector* lookAt, const GVector* up) override;
    void LoadMatrix(const Matrix4* m) override;
    void SetViewMatrix(const Matrix4* m) override;
    void SetProjectionMatrix(const Matrix4* m) override;
    void GetCamera(int index, GVector* position, GVector* lookAt, GVector* up) override;
    void GetProjectionMatrix(int index, Matrix4* out) override;
    void GetMatrix(Matrix4* out) override;
    void GetViewMatrix(int index, Matrix4* out) override;
    void SetMatrixMode(int mode) override;
    void GetRenderTargetSize(float* width, float* height) override;
    void PushMatrix() override;
    void PopMatrix() override;
    void MultMatrix(const Matrix4* m) override;
    void LoadIdentity() override;
    void Translate(const GVector* v) override;
    void RotateQuaternion(const Quaternion* q) override;
    void Rotate(float radians, const GVector* axis) override;
    void Scale(const GVector* v) override;
    void BuildOrthographicMatrix(Matrix4* out, const GVector* minimum, const GVector* maximum) override;
    void BuildProjectionMatrix(Matrix4* out, float fieldOfView, float aspect, float nearClip,
                               float farClip) override;
    void BuildLookAtMatrix(Matrix4* out, const GVector* position, const GVector* lookAt,
                           const GVector* up) override;
    void SetViewport(float x, float y, float width, float height) override;
    void GetViewport(float* out) override;
    void SetScissor(float x, float y, float width, float height) override;
    void GetScissor(float* out) override;
    void SetProjectionOffset(float x, float y) override;
    void GetProjectionOffset(float* x, float* y) override;
    void SetFogMode(int mode) override;
    void SetFogDensity(float density) override;
    void SetFogStart(float distance) override;
    void SetFogEnd(float distance) override;
    void SetFogColour(const float* rgba) override;
    void GetFogColour(float* rgba) override;
    void SetFogEnable(int flag) override;
    int GetFogEnable() override;
    void FixedFunction1(int flag) override;
    void FixedFunction2(int value) override;
    void FixedFunction3(int value) override;
    void FixedFunction4() override;
    void FixedFunction5() override;
    void FixedFunction6() override;
    void FixedFunction7() override;
    void FixedFunction8() override;
    void FixedFunction9() override;
    void FixedFunction10(int flag) override;
    void FixedFunction11(int value1, int value2) override;
    void FixedFunction12(int flag) override;
    void FixedFunction13(int value, float reference) override;
    int AddLight(NQLight* light) override;
    void RemoveLight(int slot) override;
    void EnableLight(int slot, int flag) override;
    NQLight* GetLight(int slot) override;
    void UpdateLight(int slot, NQLight* light) override;
    const char* GetProgramSuffix(const char* name, int kind) override;
    NQGLEffect* CreateVertexProgram(const char* source, uint32_t length, int vertexFormat) override;
    NQGLEffect* CreateFragmentProgram(const char* source, uint32_t length) override;
    NQGLEffect* LinkProgram(NQGLEffect* vertexProgram, NQGLEffect* fragmentProgram) override;
    void DeleteProgram(NQGLEffect* program, int kind) override;
    void SetVertexProgram(NQGLEffect* program) override;
    void SetFragmentProgram(NQGLEffect* program) override;
    void SetProgram(NQGLEffect* program) override;
    void Reserved9() override;
    NQGLCB* CreateConstantBuffer(int size, int arg) override;
    void DeleteConstantBuffer(NQGLCB* buffer) override;
    NQGLVB* CreateVertexBuffer(int vertexCount, int stride, int format, int arg) override;
    void DeleteVertexBuffer(NQGLVB* buffer) override;
    NQGLIB* CreateIndexBuffer(int size, int bytesPerIndex, int arg) override;
    void DeleteIndexBuffer(NQGLIB* buffer) override;
    void DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances) override;
    NQGLOptions* GetOptions() override;
    void SetOptions(NQGLOptions* options) override;
    int GetState(int id) override;
    void SetState(int id, int value) override;
    void SetStageTexture(int stage, NQGLTexture* texture) override;
    void SetTextureOption(NQGLTexture* texture, int option, int value) override;
    void SetRenderState(int state, int value) override;
    void SetTextureStageState(int stage, int state, int value) override;
    void Reserved10() override;
    int Control(int code, void* pointer) override;

    // Records a call whose replay calls Method on the driver with the
    // recorded values (a pointer parameter gets the address of its copy).
    template <auto Method, class... Values>
    void Queue(Values... values);

private:
    struct Slot;
    struct Camera {
        GVector position;
        GVector lookAt;
        GVector up;
    };

    // Buffers and hand-over (nqgl_proxy.cpp).
    Slot& Current();
    void HandOver(Slot& slot);
    void WaitUntilFree(Slot& slot, bool takeRecording);
    void RunDeferredReleases(Slot& slot);
    void SynchronousFlush();
    bool ReplayIfHandedOver(Slot& slot, NQGL* driver, bool tryOnly);
    void SwitchConsumer();
    static void ReplayOther(NQGL* driver, void* args);
    static void ReplaySwitch(NQGL* driver, void* args);
    static void ReplayEndFrame(NQGL* driver, void* args);

    // Cached state (nqgl_proxy.cpp).
    void ResetState();
    void Refresh(NQGL* from, bool full);
    void RefreshStates(NQGL* from);
    void RebuildProjections();
    void UpdateAspect();
    bool StateFlag(uint32_t bit) const { return (stateBits_ & bit) != 0; }
    Matrix4& Top() { return stack_[stackDepth_]; }
    bool StackMode() const { return matrixMode_ < 0; }
    void TakeNotifications();

    // Cached values that the projections depend on (nqgl_proxy_ops.cpp).
    template <auto Method>
    void SetProjectionValue(float* member, float value);
    // Draw records (nqgl_proxy_draw.cpp).
    void StartDraw(NQPrimitive* primitive, NQProxyPrimitive* copy);

    // Lights (nqgl_proxy_lights.cpp).
    void RecordLight(NQReplayFunction replay, int slot, NQLight* light);
    void ResetRenderLights();
    static void ReplayAddLight(NQGL* driver, void* args);
    static void ReplayUpdateLight(NQGL* driver, void* args);
    static void ReplayRemoveLight(NQGL* driver, void* args);
    static void ReplayEnableLight(NQGL* driver, void* args);

    std::atomic<NQGL*> driver_{nullptr};

    // Cached state: the producer's, written by the consumer only in SetDriver.
    NQMaterial* material_ = nullptr;
    NQGLTexture* target_ = nullptr;
    float viewport_[4] = {0, 0, 1, 1};
    float scissor_[4] = {0, 0, 0, 0};
    float fieldOfView_ = 0.5f;
    float aspect_ = 1.0f;
    float nearClip_ = 1.0f;
    float farClip_ = 100.0f;
    float projectionOffset_[2] = {0, 0};
    float ambient_[3] = {0, 0, 0};
    float fogColour_[4] = {0, 0, 0, 0};
    std::map<std::string, std::string> strings_;
    Camera cameras_[3] = {};
    int stackDepth_ = 0;
    Matrix4 stack_[kStackDepth];
    Matrix4 views_[3];
    Matrix4 projections_[3];
    int matrixMode_ = -1;
    NQLight* lights_[kLightSlots] = {};
    float targetWidth_ = 0;
    float targetHeight_ = 0;
    uint32_t videoMemory_ = 0;
    uint32_t stateBits_ = 0;
    int stateValues_[kStateIds] = {};
    void* controlPointer_ = nullptr;
    int textInput_ = 0;
    uint32_t mouseCapture_ = 0;
    uint32_t drawCalls_ = 0;
    std::atomic<uint32_t> polygons_{0};
    std::atomic<uint32_t> vertices_{0};
    std::atomic<bool> quit_{false};

    // Double buffering.
    std::unique_ptr<Slot> slots_[2];
    int producer_ = 0;
    std::atomic<int> consumer_{0};
    std::atomic<uint32_t> displayChanged_{0};
    std::atomic<uint32_t> driverEvent_{0};
    int switchResult_ = 0;  // written by the switch's replay, read after the flush

    // Texture handle records made and not yet deleted; the engine does not
    // delete its textures one by one at shutdown, so the proxy frees these
    // when it goes.
    std::unordered_set<NQGLTexture*> liveTextures_;

    // Render-side lights, the consumer's (nqgl_proxy_lights.cpp).
    std::unique_ptr<NQProxyLightSlot[]> renderLights_;
};

// ---------------------------------------------------------------------------
// Recording of plain calls

namespace nqproxy {

// The values of one record, packed in order with their natural alignment.
template <class... T>
struct Pack {};
template <class T, class... Rest>
struct Pack<T, Rest...> {
    T first;
    [[no_unique_address]] Pack<Rest...> rest;
};

inline Pack<> MakePack() { return {}; }
template <class T, class... Rest>
Pack<T, Rest...> MakePack(T first, Rest... rest)
{
    return {first, MakePack(rest...)};
}

template <size_t I, class P>
auto& Get(P& pack)
{
    if constexpr (I == 0)
        return pack.first;
    else
        return Get<I - 1>(pack.rest);
}

template <class>
struct MethodTraits;
template <class R, class... P>
struct MethodTraits<R (NQGL::*)(P...)> {
    using Params = std::tuple<P...>;
};

// A recorded value as the driver's parameter: the value itself, or the
// address of the copy when the parameter is a pointer and the copy is the
// value (a vector, a matrix, an array of floats in a struct).
template <class Param, class Stored>
Param Pass(Stored& stored)
{
    if constexpr (std::is_pointer_v<Param> && !std::is_pointer_v<Stored>)
        return reinterpret_cast<Param>(&stored);
    else
        return stored;
}

template <auto Method, class... Values>
void Replay(NQGL* driver, void* args)
{
    using Params = typename MethodTraits<decltype(Method)>::Params;
    auto& stored = *static_cast<Pack<Values...>*>(args);
    [&]<size_t... I>(std::index_sequence<I...>) {
        (driver->*Method)(Pass<std::tuple_element_t<I, Params>>(Get<I>(stored))...);
    }(std::index_sequence_for<Values...>{});
}

} // namespace nqproxy

template <auto Method, class... Values>
void NQGL_Proxy::Queue(Values... values)
{
    using Stored = nqproxy::Pack<Values...>;
    static_assert(std::is_trivially_copyable_v<Stored> && alignof(Stored) <= 16, "records hold plain values");
    constexpr uint64_t bytes = std::is_empty_v<Stored> ? 0 : sizeof(Stored);
    [[maybe_unused]] void* at = AppendRecord(&nqproxy::Replay<Method, Values...>, NQRecordSize(bytes));
    if constexpr (bytes != 0)
        new (at) Stored(nqproxy::MakePack(values...));
}
