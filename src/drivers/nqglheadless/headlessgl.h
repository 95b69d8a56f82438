// The headless render driver: an `NQGL` that opens no window and needs no
// GPU. It keeps the state the engine reads back (description and modes,
// display size, states, cameras and matrices, lights, textures, buffers and
// render targets with host memory behind them, options, a presented frame for
// screenshots) and writes every call into the plug-in's trace.
//
// Threads: every operation takes the base's `lock`, so the calls the engine
// forwards from the game thread while the main thread replays are safe.
// Handlers are called with no lock held, so they may call back into the
// driver. Buffers and programs are used by one thread at a time (the thread
// that drives the driver); a program's parameter table has a lock of its own,
// since the engine looks parameters up from the game thread.
//
// Conventions of this driver:
//   - the world and texture matrices each have a stack of 8; Translate,
//     Scale, RotateQuaternion, Rotate and MultMatrix multiply on the right
//     with the foundation's matrix functions, so a proxy that keeps a copy
//     with the same functions stays in step;
//   - the Build... operations use the engine's left-handed view (x right,
//     y up, looking along +z), row-major with points as columns: a point
//     at the near clip projects to depth 0, at the far clip to depth 1, and
//     the aspect is height / width with a vertical field of view in degrees;
//   - Clear bit 1 clears the colour of the current target, 2 depth, 4
//     stencil. With the scissor test on (state 14) the colour clear covers
//     only the scissor rectangle, given like the viewport as fractions of
//     the target (x, y from the top-left corner, width, height), rounded to
//     whole pixels;
//   - the display keeps a drawn and a presented frame of 32-bit pixels
//     (bytes blue, green, red, alpha, rows top first). EndFrame presents:
//     the presented frame becomes what was drawn, and the drawn frame keeps
//     it. Frames, textures of 32-bit pixels and render targets are recorded
//     pictures (headlesscanvas.h): colour clears and 2D draws are recorded,
//     and pixels are drawn only when something reads them: LockFrameBuffer
//     (the presented frame), the texture read-back hook, or the drawing of
//     a picture that samples them. The pixels LockFrameBuffer answers stay
//     valid until the next LockFrameBuffer, display mode change or the
//     driver's end.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlesscanvas.h"
#include "drivers/nqglheadless/headlessprogram.h"
#include "drivers/nqglheadless/headlesssurface.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqgl.h"

namespace headless {

class HeadlessGL;

// What a new driver object starts from (the plug-in's hook settings).
struct StartSettings {
    std::string name;
    std::vector<NQGLVideoMode> modes;
    int desktopWidth;
    int desktopHeight;
    int desktopDepth;
    int isValid;
};

// ---------------------------------------------------------------------------
// Plug-in wide services (headlessplugin.cpp)

StartSettings CurrentStartSettings();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Off: Trace records nothing (a driver that draws for real keeps no trace).
void SetTraceEnabled(bool on);
// Through the engine's log service, when the engine has handed it over.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True, once per armed failure, when SetDisplayMode is to fail.
bool TakeDisplayModeFailure();
// True, once per armed failure, when a buffer's BeginUpdate is to fail.
bool TakeBufferUpdateFailure();
// Pops the oldest injected event; false when there is none.
bool TakeEvent(NQGLHeadlessEvent* out);
void RegisterInstance(HeadlessGL* gl);
void UnregisterInstance(HeadlessGL* gl);
// "1 0.5 2": n floats with %g, as the trace shows them.
std::string Floats(const float* v, int n);
// 32-bit checksum of a byte range, printed in the trace as #xxxxxxxx.
uint32_t Checksum(const void* data, size_t size);
// True while draws trace a checksum of every array of their primitive.
bool TraceDetail();
// Counters behind NQGLHeadless_FramesEnded, NQGLHeadless_PixelWorkNanoseconds
// and NQGLHeadless_PixelMemoryBytes.
void CountFrameEnded();
void AddPixelWork(uint64_t nanoseconds);
void CountPixelMemory(int64_t bytes);

// ---------------------------------------------------------------------------
// Driver objects that the engine creates through the driver: buffers and
// programs. Each knows its owner, which keeps every live one in a table and
// deletes those left over when it goes.

class HeadlessObject {
public:
    HeadlessObject(HeadlessGL* owner, const char* kind, int id);
    virtual ~HeadlessObject();
    HeadlessObject(const HeadlessObject&) = delete;
    HeadlessObject& operator=(const HeadlessObject&) = delete;

    // "vb3": kind and number, as the trace shows it.
    const std::string& Name() const { return name_; }
    // The interface pointer the engine holds (the key in the owner's table).
    virtual const void* Key() const = 0;
    // Called by the owner when it deletes leftovers, so the destructor does
    // not report back.
    void Orphan() { owner_ = nullptr; }

protected:
    HeadlessGL* owner_;
    std::string name_;
};

// Host memory of a buffer and the update in progress. BeginUpdate hands out
// a staging copy of the range; EndUpdate writes it back.
class BufferStore {
public:
    explicit BufferStore(size_t size) : bytes_(size) {}
    int Begin(const std::string& name, int offset, int size, void** data, int flags);
    int End(const std::string& name);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void* Data() { return bytes_.data(); }
    // Counts the updates committed, so a copy elsewhere knows when it is old.
    uint64_t Generation() const { return generation_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> staging_;
    size_t updateOffset_ = 0;
    bool updating_ = false;
    uint64_t generation_ = 0;
};

class HeadlessVB final : public NQGLVB, public HeadlessObject {
public:
    HeadlessVB(HeadlessGL* owner, int id, size_t size, int format);
    int GetUsage() override { return format_; }
    void* Lock() override { return store_.Data(); }
    void Unlock() override {}
    int BeginUpdate(int offset, int size, void** data, int flags) override;
    int EndUpdate() override;
    int Reserved() override { return 0; }
    const void* Key() const override { return static_cast<const NQGLVB*>(this); }
    const BufferStore& Store() const { return store_; }

private:
    BufferStore store_;
    int format_;
};

// Index and constant buffers differ only in their interface and their name.
template <class Interface>
class HeadlessBuffer final : public Interface, public HeadlessObject {
public:
    HeadlessBuffer(HeadlessGL* owner, const char* kind, int id, size_t size)
        : HeadlessObject(owner, kind, id), store_(size)
    {
    }
    void* Lock() override { return store_.Data(); }
    void Unlock() override {}
    int BeginUpdate(int offset, int size, void** data, int flags) override
    {
        return store_.Begin(name_, offset, size, data, flags);
    }
    int EndUpdate() override { return store_.End(name_); }
    int Reserved() override { return 0; }
    const void* Key() const override { return static_cast<const Interface*>(this); }
    const BufferStore& Store() const { return store_; }

private:
    BufferStore store_;
};

using HeadlessIB = HeadlessBuffer<NQGLIB>;
using HeadlessCB = HeadlessBuffer<NQGLCB>;

// A program. A declared program (headlessprogram.h) has the parameters of
// its table at their locations. In free-form text a parameter exists when
// its name (up to a '[') occurs as a word in the source; it gets the next
// location on its first look-up, the same in both fog variants. Set values
// go to the trace only.
class HeadlessProgram final : public NQGLEffect, public HeadlessObject {
public:
    HeadlessProgram(HeadlessGL* owner, int id, std::string source, std::shared_ptr<const ProgramTable> table);
    const std::string& Source() const { return source_; }
    const ProgramTable* Table() const { return table_.get(); }
    const void* Key() const override { return static_cast<const NQGLEffect*>(this); }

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

private:
    bool FindParameter(const char* operation, const NQGLParamHandle* handle, std::string* name);
    int SetFloats(const char* operation, const NQGLParamHandle* handle, const float* value, int count,
                  int flags);
    int SetBytes(const char* operation, const NQGLParamHandle* handle, const void* data, int length,
                 int flags);

    std::string source_;
    std::shared_ptr<const ProgramTable> table_;  // null for free-form text
    std::mutex parameterLock_;
    std::vector<std::string> parameters_;  // by location
};

// ---------------------------------------------------------------------------
// The driver

// A texture of 32-bit pixels, render targets among them, is a picture of
// its size that clears and 2D draws change; any other keeps its bytes as the
// image gave them (a compressed container its whole file).
struct HeadlessTexture {
    NQGLTexture handle;  // first, so the handle's address is the record's
    std::string name;    // "tex3"
    Canvas canvas;       // 0 x 0 unless pixelShift is 2
    SurfaceMemory bytes; // empty when pixelShift is 2
    int pixelShift;      // log2 of bytes per pixel; -1 for a container
};

struct HeadlessCamera {
    GVector position;
    GVector direction;
    GVector up;
};

struct MatrixStack {
    Matrix4 entries[8];
    int depth;
};

// Another driver may derive from it to keep this state and draw for real.
class HeadlessGL : public NQGL {
public:
    explicit HeadlessGL(const StartSettings& settings);
    ~HeadlessGL() override;

    // A quit request: ProcessEvents and PumpEvents answer 0 while it is set.
    void SetQuit(bool quit) { quit_.store(quit); }
    // Copies the texture's pixels when this driver made it; -1 otherwise.
    long ReadTexture(NQGLTexture* texture, void* out, size_t size);
    // "tex3" for a texture of this driver, "null", or "foreign".
    std::string TextureName(NQGLTexture* texture);
    // "cb2" for a constant buffer of this driver, "null", or "foreign".
    std::string ObjectName(const void* key);
    // Forgets a buffer or program that is being deleted.
    void Forget(HeadlessObject* object);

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
    void SetCharHandler(NQGLCharHandler fn, void* data) override;
    void SetKeyHandler(NQGLKeyHandler fn, void* data) override;
    void SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data) override;
    void SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data) override;
    void SetDisplayChangeHandler(NQGLDisplayChangeHandler fn, void* data) override;
    void SetDriverEventHandler(NQGLDriverEventHandler fn, void* data) override;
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

protected:
    static constexpr int kStates = 32;
    static constexpr int kLights = 8;

    struct LightSlot {
        NQLight* light;
        int enabled;
    };

    // Helpers; the caller holds `lock`.
    HeadlessTexture* FindTexture(NQGLTexture* handle);
    HeadlessObject* FindObject(const void* key);
    HeadlessProgram* FindProgram(const void* key);
    void TargetSize(float* width, float* height);
    void UpdateAspectFromTarget();
    void RebuildProjections();
    Matrix4& CurrentMatrix();
    void Present();
    // The current target's picture (the drawn frame when the display).
    Canvas& TargetCanvas();
    // Fills the current target (within the scissor rectangle when the
    // scissor test is on) with pixel.
    void FillTarget(uint32_t pixel);
    // Records a 2D draw record into the current target (headlessraster.h).
    void RecordScreenPrimitive(const void* record);
    void RaiseDisplayChange();
    void RegisterObject(HeadlessObject* object);
    void DeleteObject(const void* key, const char* operation);
    NQGLEffect* MakeProgram(const char* operation, std::string source, std::shared_ptr<const ProgramTable> table);
    // Compiles a program of kind (headlessprogram.cpp); refuses it with a
    // trace and a log line while programmable shading is off.
    bool CompileProgram(const char* operation, const char* source, uint32_t length, int kind,
                        std::shared_ptr<const ProgramTable>* table);

    std::atomic<bool> quit_{false};
    int isValid_;
    int nextId_ = 1;

    // Description and display.
    std::string name_;
    std::vector<NQGLVideoMode> modes_;
    NQGLDescription description_{};
    int modeIndex_ = -1;
    std::string title_;
    Canvas drawnFrame_;
    CanvasSnapshot presentedFrame_;
    CanvasSnapshot lockedFrame_;   // keeps LockFrameBuffer's pixels

    // Frame counters.
    uint32_t drawCalls_ = 0;
    uint32_t frameVertices_ = 0;
    uint32_t framePolygons_ = 0;
    uint32_t presentedVertices_ = 0;
    uint32_t presentedPolygons_ = 0;

    // Window state.
    std::string clipboard_;
    bool hasClipboard_ = false;
    int textInput_ = 0;
    int mouseCapture_ = 0;

    // View state.
    float fieldOfView_ = 60.0f;
    float aspect_ = 0.75f;
    float nearClip_ = 1.0f;
    float farClip_ = 100.0f;
    float ambient_[3] = {0, 0, 0};
    float clearColour_[4] = {0, 0, 0, 0};
    float clearDepth_ = 1.0f;
    int clearStencil_ = 0;
    HeadlessCamera cameras_[3];
    Matrix4 views_[3];
    Matrix4 projections_[3];
    int matrixMode_ = -1;
    MatrixStack stacks_[2];  // world, texture
    float viewport_[4] = {0, 0, 1, 1};
    float scissor_[4] = {0, 0, 1, 1};
    float projectionOffset_[2] = {0, 0};

    // Fog.
    int fogMode_ = 0;
    float fogDensity_ = 1.0f;
    float fogStart_ = 0.0f;
    float fogEnd_ = 1.0f;
    float fogColour_[4] = {0, 0, 0, 0};
    int fogEnable_ = 0;

    LightSlot lights_[kLights] = {};
    int states_[kStates] = {};
    int controlValue_ = 0;
    void* controlPointer_ = nullptr;
    NQMaterial* material_ = nullptr;
    uint32_t materialFlags_ = 0;
    NQGLEffect* vertexProgram_ = nullptr;
    NQGLEffect* fragmentProgram_ = nullptr;
    NQGLEffect* program_ = nullptr;

    static constexpr int kOptions = 3;
    static constexpr int kAntialiasingOption = 1;
    NQGLOption optionEntries_[kOptions];
    int appliedChoices_[kOptions];
    NQGLOptions options_{};

    std::map<NQGLTexture*, std::unique_ptr<HeadlessTexture>> textures_;
    HeadlessTexture* renderTarget_ = nullptr;  // null: the display
    std::map<const void*, HeadlessObject*> objects_;
};

}  // namespace headless
