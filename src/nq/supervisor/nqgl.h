// The render driver as the engine sees it: `NQGL`, one abstract class with a
// virtual destructor and 138 operations in a fixed order, and its companions
// `NQGLVB`, `NQGLIB`, `NQGLCB` (vertex, index and constant buffers) and
// `NQGLEffect` (a compiled program with parameters).
//
// Two kinds of object implement it: a render driver made by a plug-in (type
// 5, interface version 140), and the render-command proxy that records calls
// on the game thread and replays them on the main thread. Both sides of the
// plug-in boundary compile this header, so the order of the virtual
// operations and the layouts of the records below are part of the plug-in
// interface. The base's own code lives in nqgl.cpp, which a driver plug-in
// compiles in as well.
//
// Threads: a driver is called from one thread at a time (the main thread in
// multithreaded mode, the only thread otherwise), except the operations the
// proxy forwards at once from the game thread (GetDriverInfo,
// GetVideoModeIndex, the Build... matrix operations, GetState(7), GetOptions,
// ProcessEvents and the effect parameter look-ups), which must not change the
// driver's drawing state. Handlers are called on the thread that runs the
// driver's event service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

class NQGL;
class NQGLEffect;

// Records that pass through the interface but belong to the engine's scene,
// material and image code. A driver that reads them relies on their layout.
struct NQMaterial;
struct NQPrimitive;
class NQLight;
struct GImage;

// ---------------------------------------------------------------------------
// Records of the plug-in interface

// One video mode of a driver's mode list; a mode is named by its index.
//
//   offset size
//        0    4  width in pixels
//        4    4  height in pixels
//        8    4  colour depth, bits per pixel
//       12   12  three values the engine copies but does not interpret
struct NQGLVideoMode {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t extra[3];
};

static_assert(sizeof(NQGLVideoMode) == 24, "mode record layout");
static_assert(offsetof(NQGLVideoMode, depth) == 8, "mode record layout");
static_assert(offsetof(NQGLVideoMode, extra) == 12, "mode record layout");

// The driver's description, owned by the driver (GetDriverInfo). The engine
// reads only the name and the mode list; the two members between them are
// the driver's own.
//
//   offset size
//        0    8  name text
//        8   16  driver's own
//       24    8  mode records
//       32    4  number of mode records
struct NQGLDescription {
    const char* name;
    void* driverData[2];
    NQGLVideoMode* modes;
    int32_t modeCount;
};

static_assert(offsetof(NQGLDescription, modes) == 24, "driver description layout");
static_assert(offsetof(NQGLDescription, modeCount) == 32, "driver description layout");

// The texture handle: what CreateTexture returns and SetRenderTarget,
// DeleteTexture, SetStageTexture, SetTextureOption and the effect's
// SetTexture take back. Every handle starts with this record; SetRenderTarget
// reads width and height from it. A proxy's handle points at the driver's
// handle through `driverTexture`; a driver points it wherever it likes.
struct NQGLTexture {
    void* driverTexture;
    uint64_t reserved0;  // 0
    uint32_t flags;      // creation flags
    int32_t width;       // pixels
    int32_t height;      // pixels
    uint32_t reserved1;  // 0
};

static_assert(sizeof(NQGLTexture) == 32, "texture handle layout");
static_assert(offsetof(NQGLTexture, flags) == 16, "texture handle layout");
static_assert(offsetof(NQGLTexture, width) == 20, "texture handle layout");
static_assert(offsetof(NQGLTexture, height) == 24, "texture handle layout");

// CreateTexture flag: with no pixel data, a render target of the current
// target's size (the display's when none is set).
constexpr uint32_t NQGL_TEXTURE_RENDER_TARGET = 0x40;

// One entry of the driver's option list. The client shows choices counted
// from 1 and stores the choice minus 1.
struct NQGLOption {
    const char* name;
    void* driverData;  // the driver's own; the engine leaves it alone
    int32_t choice;
};

static_assert(sizeof(NQGLOption) == 24, "option entry layout");
static_assert(offsetof(NQGLOption, choice) == 16, "option entry layout");

// The option list of GetOptions and SetOptions.
struct NQGLOptions {
    NQGLOption* entries;
    int32_t count;
};

// A program parameter as GetParameterHandle fills it: its location in the
// program variant without fog and in the variant with fog (negative: absent),
// then two values that complete texture parameters. IsParameterValid picks
// location[GetFogEnable()].
struct NQGLParamHandle {
    int32_t location[2];
    int32_t texture[2];
};

static_assert(sizeof(NQGLParamHandle) == 16, "parameter handle layout");

// ---------------------------------------------------------------------------
// Handlers the driver calls (registered with the six setters of `NQGL`)

// Mouse flag word: relative (captured) motion.
constexpr uint32_t NQGL_MOUSE_RELATIVE = 0x8000000;

typedef void (*NQGLCharHandler)(int code, void* data);
typedef void (*NQGLKeyHandler)(int key, int down, uint32_t flags, void* data);
typedef void (*NQGLMouseMoveHandler)(uint32_t flags, void* data, float x, float y, float x2, float y2);
typedef void (*NQGLMouseButtonHandler)(int buttons, uint32_t flags, void* data, float x, float y,
                                       float x2, float y2);
// The display or device was reset; the engine re-creates textures and programs.
typedef void (*NQGLDisplayChangeHandler)(void* data);
typedef void (*NQGLDriverEventHandler)(void* data);

// ---------------------------------------------------------------------------
// State table of GetState and SetState

// Identifiers the engine uses. A flag state answers nonzero when set.
enum NQGLStateId : int {
    NQGL_STATE_PASS_FLAG_A = 0,            // flag; off around the glow pass
    NQGL_STATE_PASS_FLAG_B = 2,            // flag; off around the glow pass
    NQGL_STATE_SHADERS = 4,                // flag; programmable shading available
    NQGL_STATE_FOG_PARTICLES = 5,          // asked before fog particles are added
    NQGL_STATE_LINEAR_COLOUR = 6,          // 1: linear-colour mode
    NQGL_STATE_EXTENT_MODE = 7,            // screen extents change under it
    NQGL_STATE_PROGRAM_EFFECTS = 8,        // asked by the program effects
    NQGL_STATE_FRAME_SAVED = 9,            // saved, cleared, restored by the client's frame
    NQGL_STATE_STEREO_EYE = 10,            // current eye; glow target, eye parameters
    NQGL_STATE_STEREO_SHADOW = 13,         // 0 around the stereo shadow pass
    NQGL_STATE_SCISSOR = 14,               // flag; scissor test
    NQGL_STATE_CLIENT_OPTION = 15,         // flag; set at start-up by a client setting
    NQGL_STATE_FLIP_TARGET_PROJECTION = 17,  // flag; render-target projections flipped
    NQGL_STATE_FLIP_PROJECTION = 18,       // flag; every projection flipped
    NQGL_STATE_MIRROR_VIEW = 19,           // flag; view matrices mirrored horizontally
    NQGL_STATE_SHADOW_CASCADES = 21,       // flag; asked by the shadow cascades
    NQGL_STATE_MAX_SHADER_LIGHTS = 22,     // goes into program file names
    NQGL_STATE_SHADOW_SUPPORT = 23,        // goes into program file names
    NQGL_STATE_PROGRAM_CAPABILITY = 24,    // goes into program file names
    NQGL_STATE_RENDER_MODE = 25,           // NQGLRenderMode
    NQGL_STATE_CAMERA_RELATIVE = 26,       // 1 before camera-relative drawing
    NQGL_STATE_PARTICLE_EFFECTS = 27,      // asked by particle and line effects
};

// Values of NQGL_STATE_RENDER_MODE: which pass the drawing routines serve.
enum NQGLRenderMode : int {
    NQGL_RENDER_NORMAL = 0,
    NQGL_RENDER_GLOW = 1,
    NQGL_RENDER_EDGES = 2,
    NQGL_RENDER_SHADOW = 4,
};

// Where a state's value comes from (bits of NQGLStateInfo::source).
enum : uint8_t {
    NQGL_STATE_FROM_DRIVER = 1,  // read from the driver when a proxy binds to it
    NQGL_STATE_SETTABLE = 2,     // SetState changes it
    NQGL_STATE_REAL_DRIVER = 4,  // only the real driver answers it
    NQGL_STATE_FORWARDED = 8,    // a proxy forwards it to the driver at once
};

struct NQGLStateInfo {
    int id;
    bool flag;       // flag (on/off) rather than value
    uint8_t source;  // NQGL_STATE_FROM_DRIVER ...
};

// The known states in id order; ids 1, 3 and 16 are not used.
extern const NQGLStateInfo kNQGLStates[];
extern const int kNQGLStateCount;
// The entry of id, or null for an id outside the table.
const NQGLStateInfo* NQGLFindState(int id);

// ---------------------------------------------------------------------------
// Control codes (operation Control, a code and a pointer); other codes pass
// the pointer to the driver.

enum NQGLControlCode : int {
    NQGL_CONTROL_VALUE = 0,        // pointer to a 32-bit value
    NQGL_CONTROL_FLIP = 3,         // asks for a Flip
    NQGL_CONTROL_SET_POINTER = 10, // stores the pointer
    NQGL_CONTROL_GET_POINTER = 11, // writes the stored pointer through the argument (void**)
};

// ---------------------------------------------------------------------------
// Buffers. A buffer is filled between BeginUpdate, which hands out memory for
// a range (size 0: the whole buffer), and EndUpdate, which commits it.
// BeginUpdate answers 0 and leaves the buffer unchanged when it cannot honour
// the range. The engine never calls Lock or Unlock.

class NQGLVB {
public:
    virtual ~NQGLVB() = default;
    virtual int GetUsage() = 0;  // the format word given at creation
    virtual void* Lock() = 0;
    virtual void Unlock() = 0;
    virtual int BeginUpdate(int offset, int size, void** data, int flags) = 0;
    virtual int EndUpdate() = 0;
    virtual int Reserved() = 0;  // 0
};

// The operations index and constant buffers share, in their order.
class NQGLBuffer {
public:
    virtual ~NQGLBuffer() = default;
    virtual void* Lock() = 0;
    virtual void Unlock() = 0;
    virtual int BeginUpdate(int offset, int size, void** data, int flags) = 0;
    virtual int EndUpdate() = 0;
    virtual int Reserved() = 0;  // 0
};

class NQGLIB : public NQGLBuffer {};
class NQGLCB : public NQGLBuffer {};

// ---------------------------------------------------------------------------
// A compiled program. Every setter takes the parameter handle, the value, the
// `NQGL` to act through (null: act at once) and a flag word (the element
// index: an instance index for per-instance values, else 0), and returns 1,
// or 0 when the value is null. Values are only sent for parameters whose
// IsParameterValid answers 1.

class NQGLEffect {
public:
    virtual ~NQGLEffect() = default;
    virtual int SetParameterData(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                                 int flags) = 0;
    virtual int SetParameterData2(const NQGLParamHandle* handle, const void* data, int length, NQGL* gl,
                                  int flags) = 0;
    virtual int SetVector4(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) = 0;
    virtual int SetVector3(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) = 0;
    virtual int SetVector2(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) = 0;
    virtual int SetFloat(const NQGLParamHandle* handle, const float* value, NQGL* gl, int flags) = 0;
    virtual int SetMatrix(const NQGLParamHandle* handle, const Matrix4* value, NQGL* gl, int flags) = 0;
    virtual int SetTexture(const NQGLParamHandle* handle, NQGLTexture* texture, int unit, NQGL* gl) = 0;
    virtual int SetBuffer(const NQGLParamHandle* handle, NQGLCB* buffer, NQGL* gl) = 0;
    // Fills the handle, -1 where absent; 1 when the parameter exists in a variant.
    virtual int GetParameterHandle(const char* name, NQGLParamHandle* handle) = 0;
    virtual void ReleaseParameter(NQGLParamHandle* handle) = 0;
    // 1 when the parameter exists in the variant that gl's fog state selects.
    virtual int IsParameterValid(const NQGLParamHandle* handle, NQGL* gl) = 0;
    virtual void EffectReserved1() = 0;
    virtual void EffectReserved2() = 0;
};

// ---------------------------------------------------------------------------
// The render-driver interface. Matrices are row-major `Matrix4`, vectors
// `GVector`; the world matrix stack is at most 8 deep. Where an operation
// returns a value, 0 means the driver could not honour it (BeginScene 0: skip
// the frame's drawing; PumpEvents 0: the window is gone).

class NQGL {
public:
    NQGL();
    virtual ~NQGL();
    NQGL(const NQGL&) = delete;
    NQGL& operator=(const NQGL&) = delete;

    // Window, clipboard, frame pacing.
    virtual char* GetClipboardText() = 0;  // null or text the caller returns with FreeText
    virtual void FreeText(char* text) = 0;
    virtual void SetClipboardText(const char* text, int length) = 0;
    virtual NQGLDescription* GetDriverInfo() = 0;
    virtual uint32_t GetVideoMemorySize() = 0;
    virtual int SetDisplayMode(int mode, const char* title) = 0;  // nonzero on success
    virtual int GetVideoModeIndex() = 0;
    virtual void Finish() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void CaptureMouse(int flag) = 0;
    virtual void SetTextInput(int flag) = 0;
    virtual int EndFrame() = 0;
    virtual void Flip();  // base: nothing
    virtual const char* GetString(const char* name) = 0;
    virtual uint32_t GetPolygonCount() = 0;
    virtual uint32_t GetVertexCount() = 0;
    virtual uint32_t GetDrawCallCount() = 0;

    // Projection and view.
    virtual void SetFieldOfView(float degrees) = 0;
    virtual void SetAspect(float ratio) = 0;
    virtual void Reserved4() = 0;
    virtual void SetNearClip(float distance) = 0;
    virtual void SetFarClip(float distance) = 0;
    virtual void Reserved5(const GVector* a, const GVector* b) = 0;
    virtual void SetAmbient(float r, float g, float b) = 0;
    virtual void GetAmbient(float* r, float* g, float* b) = 0;
    virtual float GetFieldOfView() = 0;
    virtual float GetNearClip() = 0;
    virtual float GetFarClip() = 0;

    // Colour conversion (base defaults); see nqgl.cpp.
    virtual uint32_t PackColour(uint32_t rgb, int unused);
    virtual uint32_t UnpackColour(uint32_t pixel, int depth);

    // Frame buffer and clearing.
    // The presented frame's pixels, displayWidth x displayHeight, in one row
    // order for every driver: rows top first (the row shown at the top of
    // the window comes first), each pixel four bytes blue, green, red,
    // alpha, *pitch bytes from one row to the next. Valid until
    // UnlockFrameBuffer, or null when the driver has no frame to give.
    virtual void* LockFrameBuffer(int* pitch) = 0;
    virtual void UnlockFrameBuffer() = 0;
    virtual void Reserved6() = 0;
    virtual void Clear(uint32_t flags) = 0;
    virtual void SetClearColour(float r, float g, float b, float a) = 0;
    virtual void SetClearDepth(float depth) = 0;
    virtual void SetClearStencil(int value) = 0;

    // Handlers: store the pair in the matching member; a null function clears it.
    virtual void SetCharHandler(NQGLCharHandler fn, void* data);
    virtual void SetKeyHandler(NQGLKeyHandler fn, void* data);
    virtual void SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data);
    virtual void SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data);
    virtual void SetDisplayChangeHandler(NQGLDisplayChangeHandler fn, void* data);
    virtual void SetDriverEventHandler(NQGLDriverEventHandler fn, void* data);
    virtual int ProcessEvents(int arg) = 0;  // 0 when the program must stop
    virtual int PumpEvents(int arg) = 0;     // 0 when the window is gone
    virtual int IsValid() = 0;

    // Textures, render targets and the scene.
    virtual NQGLTexture* CreateTexture(GImage* image, uint32_t flags) = 0;
    virtual void SetRenderTarget(NQGLTexture* target, int arg) = 0;  // null: the display
    virtual void Reserved7() = 0;
    virtual void DeleteTexture(NQGLTexture* texture) = 0;
    virtual void Reserved8() = 0;
    virtual int BeginScene() = 0;
    virtual void SetMaterialFlags(uint32_t flags) = 0;
    virtual int SetMaterial(NQMaterial* material) = 0;  // 0, or -1 for null
    virtual void DrawPrimitive(NQPrimitive* primitive, int arg) = 0;
    virtual void EndScene() = 0;
    virtual int ServiceCommands() = 0;

    // Cameras and matrices. SetCamera takes the unit view direction as its
    // look-at vector; the Build... operations are pure computations.
    virtual void SetCamera(int index, const GVector* position, const GVector* lookAt, const GVector* up) = 0;
    virtual void LoadMatrix(const Matrix4* m) = 0;
    virtual void SetViewMatrix(const Matrix4* m) = 0;
    virtual void SetProjectionMatrix(const Matrix4* m) = 0;
    virtual void GetCamera(int index, GVector* position, GVector* lookAt, GVector* up) = 0;
    virtual void GetProjectionMatrix(int index, Matrix4* out) = 0;
    virtual void GetMatrix(Matrix4* out) = 0;
    virtual void GetViewMatrix(int index, Matrix4* out) = 0;
    virtual void SetMatrixMode(int mode) = 0;  // -1 the world matrix, 0 a texture matrix
    virtual void GetRenderTargetSize(float* width, float* height) = 0;
    virtual void PushMatrix() = 0;
    virtual void PopMatrix() = 0;
    virtual void MultMatrix(const Matrix4* m) = 0;  // current = current x m
    virtual void LoadIdentity() = 0;
    virtual void Translate(const GVector* v) = 0;
    virtual void RotateQuaternion(const Quaternion* q) = 0;
    virtual void Rotate(float radians, const GVector* axis) = 0;
    virtual void Scale(const GVector* v) = 0;
    virtual void BuildOrthographicMatrix(Matrix4* out, const GVector* minimum, const GVector* maximum) = 0;
    virtual void BuildProjectionMatrix(Matrix4* out, float fieldOfView, float aspect, float nearClip,
                                       float farClip) = 0;
    virtual void BuildLookAtMatrix(Matrix4* out, const GVector* position, const GVector* lookAt,
                                   const GVector* up) = 0;
    virtual void SetViewport(float x, float y, float width, float height) = 0;  // fractions of the target
    virtual void GetViewport(float* out) = 0;                                  // four floats
    virtual void SetScissor(float x, float y, float width, float height) = 0;
    virtual void GetScissor(float* out) = 0;  // four floats
    virtual void SetProjectionOffset(float x, float y) = 0;
    virtual void GetProjectionOffset(float* x, float* y) = 0;

    // Fog.
    virtual void SetFogMode(int mode) = 0;
    virtual void SetFogDensity(float density) = 0;
    virtual void SetFogStart(float distance) = 0;
    virtual void SetFogEnd(float distance) = 0;
    virtual void SetFogColour(const float* rgba) = 0;
    virtual void GetFogColour(float* rgba) = 0;
    virtual void SetFogEnable(int flag) = 0;
    virtual int GetFogEnable() = 0;  // 0 or 1

    // The fixed-function material path; 4 to 9 have no caller.
    virtual void FixedFunction1(int flag) = 0;
    virtual void FixedFunction2(int value) = 0;
    virtual void FixedFunction3(int value) = 0;
    virtual void FixedFunction4() = 0;
    virtual void FixedFunction5() = 0;
    virtual void FixedFunction6() = 0;
    virtual void FixedFunction7() = 0;
    virtual void FixedFunction8() = 0;
    virtual void FixedFunction9() = 0;
    virtual void FixedFunction10(int flag) = 0;
    virtual void FixedFunction11(int value1, int value2) = 0;
    virtual void FixedFunction12(int flag) = 0;
    virtual void FixedFunction13(int value, float reference) = 0;

    // Lights: eight slots.
    virtual int AddLight(NQLight* light) = 0;  // first free slot, -1 when all are taken
    virtual void RemoveLight(int slot) = 0;
    virtual void EnableLight(int slot, int flag) = 0;
    virtual NQLight* GetLight(int slot) = 0;
    virtual void UpdateLight(int slot, NQLight* light) = 0;

    // Programs.
    virtual const char* GetProgramSuffix(const char* name, int kind) = 0;
    virtual NQGLEffect* CreateVertexProgram(const char* source, uint32_t length, int vertexFormat) = 0;
    virtual NQGLEffect* CreateFragmentProgram(const char* source, uint32_t length) = 0;
    virtual NQGLEffect* LinkProgram(NQGLEffect* vertexProgram, NQGLEffect* fragmentProgram) = 0;
    virtual void DeleteProgram(NQGLEffect* program, int kind) = 0;
    virtual void SetVertexProgram(NQGLEffect* program) = 0;
    virtual void SetFragmentProgram(NQGLEffect* program) = 0;
    virtual void SetProgram(NQGLEffect* program) = 0;
    virtual void Reserved9() = 0;

    // Buffers.
    virtual NQGLCB* CreateConstantBuffer(int size, int arg) = 0;
    virtual void DeleteConstantBuffer(NQGLCB* buffer) = 0;
    virtual NQGLVB* CreateVertexBuffer(int vertexCount, int stride, int format, int arg) = 0;
    virtual void DeleteVertexBuffer(NQGLVB* buffer) = 0;
    virtual NQGLIB* CreateIndexBuffer(int size, int bytesPerIndex, int arg) = 0;
    virtual void DeleteIndexBuffer(NQGLIB* buffer) = 0;
    virtual void DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances) = 0;

    // Options, states and the rest.
    virtual NQGLOptions* GetOptions() = 0;
    virtual void SetOptions(NQGLOptions* options) = 0;
    virtual int GetState(int id) = 0;
    virtual void SetState(int id, int value) = 0;
    virtual void SetStageTexture(int stage, NQGLTexture* texture) = 0;
    virtual void SetTextureOption(NQGLTexture* texture, int option, int value) = 0;
    virtual void SetRenderState(int state, int value) = 0;
    virtual void SetTextureStageState(int stage, int state, int value) = 0;
    virtual void Reserved10() = 0;
    virtual int Control(int code, void* pointer);  // base: 0

    // Display values: the proxy copies them from its driver; the engine reads
    // width and height directly.
    uint8_t colourDepth;  // 8, 15, 16, 24 or 32 bits per pixel
    int32_t displayWidth;
    int32_t displayHeight;
    // Free for implementations; no engine code takes it.
    std::mutex lock;
    NQGLCharHandler charHandler;
    NQGLKeyHandler keyHandler;
    NQGLMouseMoveHandler mouseMoveHandler;
    NQGLMouseButtonHandler mouseButtonHandler;
    NQGLDisplayChangeHandler displayChangeHandler;
    NQGLDriverEventHandler driverEventHandler;
    void* charData;
    void* keyData;
    void* mouseMoveData;
    void* mouseButtonData;
    void* displayChangeData;
    void* driverEventData;
};
