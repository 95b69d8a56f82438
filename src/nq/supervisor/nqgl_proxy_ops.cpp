// The render-command proxy's plain operations: what it records, what it
// remembers beside the record, what it answers from its cache, what it
// forwards at once and what it refuses.
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"

namespace {

// Copies count floats only when out is non-null, so a caller of any getter below can pass null for
// an output it does not want and that output is skipped.
void CopyFloats(float* out, const float* from, int count)
{
    if (out)
        std::memcpy(out, from, sizeof(float) * size_t(count));
}

} // namespace

// ---------------------------------------------------------------------------
// Forwarded at once: no drawing state changes in the driver.

NQGLDescription* NQGL_Proxy::GetDriverInfo()
{
    NQGL* driver = Driver();
    // Answers null when Driver() gives none, so the proxy never dereferences a missing driver.
    return driver ? driver->GetDriverInfo() : nullptr;
}

int NQGL_Proxy::GetVideoModeIndex()
{
    NQGL* driver = Driver();
    // Answers -1 when there is no driver.
    return driver ? driver->GetVideoModeIndex() : -1;
}

// The matrix builders record nothing: the driver computes into out at once, and with no driver out
// is left as it was. SetCamera below uses BuildLookAtMatrix this way to fill its cached view.
void NQGL_Proxy::BuildOrthographicMatrix(Matrix4* out, const GVector* minimum, const GVector* maximum)
{
    if (NQGL* driver = Driver())
        driver->BuildOrthographicMatrix(out, minimum, maximum);
}

void NQGL_Proxy::BuildProjectionMatrix(Matrix4* out, float fieldOfView, float aspect, float nearClip,
                                       float farClip)
{
    if (NQGL* driver = Driver())
        driver->BuildProjectionMatrix(out, fieldOfView, aspect, nearClip, farClip);
}

void NQGL_Proxy::BuildLookAtMatrix(Matrix4* out, const GVector* position, const GVector* lookAt,
                                   const GVector* up)
{
    if (NQGL* driver = Driver())
        driver->BuildLookAtMatrix(out, position, lookAt, up);
}

// ---------------------------------------------------------------------------
// Refused: real-driver operations and those without a caller.

int NQGL_Proxy::SetDisplayMode(int, const char*) { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved1() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved2() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved3() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved6() { NQ_PROXY_REFUSED(); }
int NQGL_Proxy::IsValid() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved7() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction4() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction5() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction6() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction7() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction8() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::FixedFunction9() { NQ_PROXY_REFUSED(); }
const char* NQGL_Proxy::GetProgramSuffix(const char*, int) { NQ_PROXY_REFUSED(); }
NQGLEffect* NQGL_Proxy::CreateVertexProgram(const char*, uint32_t, int) { NQ_PROXY_REFUSED(); }
NQGLEffect* NQGL_Proxy::CreateFragmentProgram(const char*, uint32_t) { NQ_PROXY_REFUSED(); }
NQGLEffect* NQGL_Proxy::LinkProgram(NQGLEffect*, NQGLEffect*) { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::DeleteProgram(NQGLEffect*, int) { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved9() { NQ_PROXY_REFUSED(); }
void NQGL_Proxy::Reserved10() { NQ_PROXY_REFUSED(); }

// Neither refused nor recorded: a call does nothing and never reaches the driver.
void NQGL_Proxy::Reserved4() {}

// Recorded; its replay reaches the driver and then fails.
void NQGL_Proxy::Reserved8()
{
    // The record carries no payload (size 0), and the lambda ignores its data pointer. On replay
    // the driver's Reserved8 runs before the refusal, so the driver sees the call before it fails.
    AppendRecord(
        [](NQGL* driver, void*) {
            driver->Reserved8();
            NQ_PROXY_REFUSED();
        },
        NQRecordSize(0));
}

// ---------------------------------------------------------------------------
// Recorded as they are.

void NQGL_Proxy::FreeText(char* text) { Queue<&NQGL::FreeText>(text); }
void NQGL_Proxy::Reserved5(const GVector* a, const GVector* b)
{
    // The vectors are read now and recorded by value. A null pointer is sent as a default GVector,
    // so replay never sees null.
    Queue<&NQGL::Reserved5>(a ? *a : GVector{}, b ? *b : GVector{});
}
void NQGL_Proxy::UnlockFrameBuffer() { Queue<&NQGL::UnlockFrameBuffer>(); }
// The setters in this group keep no cached copy, and nothing in this file answers their values
// back.
void NQGL_Proxy::Clear(uint32_t flags) { Queue<&NQGL::Clear>(flags); }
void NQGL_Proxy::SetClearColour(float r, float g, float b, float a) { Queue<&NQGL::SetClearColour>(r, g, b, a); }
void NQGL_Proxy::SetClearDepth(float depth) { Queue<&NQGL::SetClearDepth>(depth); }
void NQGL_Proxy::SetClearStencil(int value) { Queue<&NQGL::SetClearStencil>(value); }
void NQGL_Proxy::SetMaterialFlags(uint32_t flags) { Queue<&NQGL::SetMaterialFlags>(flags); }
void NQGL_Proxy::EndScene() { Queue<&NQGL::EndScene>(); }
void NQGL_Proxy::SetFogMode(int mode) { Queue<&NQGL::SetFogMode>(mode); }
void NQGL_Proxy::SetFogDensity(float density) { Queue<&NQGL::SetFogDensity>(density); }
void NQGL_Proxy::SetFogStart(float distance) { Queue<&NQGL::SetFogStart>(distance); }
void NQGL_Proxy::SetFogEnd(float distance) { Queue<&NQGL::SetFogEnd>(distance); }

// The fixed-function material path and the Direct3D state setters are
// recorded like the other setters, so a material with texture stages of its
// own draws in multithreaded mode as it does on the driver directly.
void NQGL_Proxy::FixedFunction1(int flag) { Queue<&NQGL::FixedFunction1>(flag); }
void NQGL_Proxy::FixedFunction2(int value) { Queue<&NQGL::FixedFunction2>(value); }
void NQGL_Proxy::FixedFunction3(int value) { Queue<&NQGL::FixedFunction3>(value); }
void NQGL_Proxy::FixedFunction10(int flag) { Queue<&NQGL::FixedFunction10>(flag); }
void NQGL_Proxy::FixedFunction11(int value1, int value2) { Queue<&NQGL::FixedFunction11>(value1, value2); }
void NQGL_Proxy::FixedFunction12(int flag) { Queue<&NQGL::FixedFunction12>(flag); }
void NQGL_Proxy::FixedFunction13(int value, float reference) { Queue<&NQGL::FixedFunction13>(value, reference); }
void NQGL_Proxy::SetRenderState(int state, int value) { Queue<&NQGL::SetRenderState>(state, value); }
void NQGL_Proxy::SetTextureStageState(int stage, int state, int value)
{
    Queue<&NQGL::SetTextureStageState>(stage, state, value);
}

// ---------------------------------------------------------------------------
// Remembered beside the record, and answered from the cache.

uint32_t NQGL_Proxy::GetVideoMemorySize() { return videoMemory_; }

const char* NQGL_Proxy::GetString(const char* name)
{
    // Answers only from strings_ and never asks the driver. A null or unknown name gives null. The
    // returned pointer lives in the map's string and stays usable while that entry is unchanged.
    auto it = name ? strings_.find(name) : strings_.end();
    return it == strings_.end() ? nullptr : it->second.c_str();
}

// Order: the cached member is written first, then the record, then RebuildProjections runs so that
// it reads the new value.
template <auto Method>
void NQGL_Proxy::SetProjectionValue(float* member, float value)
{
    *member = value;
    Queue<Method>(value);
    RebuildProjections();
}

void NQGL_Proxy::SetFieldOfView(float degrees) { SetProjectionValue<&NQGL::SetFieldOfView>(&fieldOfView_, degrees); }
void NQGL_Proxy::SetAspect(float ratio) { SetProjectionValue<&NQGL::SetAspect>(&aspect_, ratio); }
void NQGL_Proxy::SetNearClip(float distance) { SetProjectionValue<&NQGL::SetNearClip>(&nearClip_, distance); }
void NQGL_Proxy::SetFarClip(float distance) { SetProjectionValue<&NQGL::SetFarClip>(&farClip_, distance); }

float NQGL_Proxy::GetFieldOfView() { return fieldOfView_; }
float NQGL_Proxy::GetNearClip() { return nearClip_; }
float NQGL_Proxy::GetFarClip() { return farClip_; }

// Cached before recording, so GetAmbient sees the new colour at once, before any replay.
void NQGL_Proxy::SetAmbient(float r, float g, float b)
{
    ambient_[0] = r;
    ambient_[1] = g;
    ambient_[2] = b;
    Queue<&NQGL::SetAmbient>(r, g, b);
}

// Each component pointer is checked on its own, so a caller can ask for just one channel.
void NQGL_Proxy::GetAmbient(float* r, float* g, float* b)
{
    CopyFloats(r, &ambient_[0], 1);
    CopyFloats(g, &ambient_[1], 1);
    CopyFloats(b, &ambient_[2], 1);
}

void NQGL_Proxy::SetViewport(float x, float y, float width, float height)
{
    // The rectangle is cached before UpdateAspect runs so it sees the new size. The record
    // follows, and projections are rebuilt last, after the aspect has changed.
    const float viewport[4] = {x, y, width, height};
    std::memcpy(viewport_, viewport, sizeof viewport_);
    UpdateAspect();
    Queue<&NQGL::SetViewport>(x, y, width, height);
    RebuildProjections();
}

void NQGL_Proxy::GetViewport(float* out) { CopyFloats(out, viewport_, 4); }

void NQGL_Proxy::SetScissor(float x, float y, float width, float height)
{
    // Only cached and recorded: unlike the viewport, the scissor changes no aspect or projection.
    const float scissor[4] = {x, y, width, height};
    std::memcpy(scissor_, scissor, sizeof scissor_);
    Queue<&NQGL::SetScissor>(x, y, width, height);
}

void NQGL_Proxy::GetScissor(float* out) { CopyFloats(out, scissor_, 4); }

void NQGL_Proxy::SetProjectionOffset(float x, float y)
{
    projectionOffset_[0] = x;
    projectionOffset_[1] = y;
    Queue<&NQGL::SetProjectionOffset>(x, y);
}

void NQGL_Proxy::GetProjectionOffset(float* x, float* y)
{
    CopyFloats(x, &projectionOffset_[0], 1);
    CopyFloats(y, &projectionOffset_[1], 1);
}

void NQGL_Proxy::SetFogColour(const float* rgba)
{
    // A null colour is ignored entirely: nothing is cached and nothing is recorded.
    if (!rgba)
        return;
    std::memcpy(fogColour_, rgba, sizeof fogColour_);
    // The four floats go into an NQFloats4 value, so the record does not point at the caller's
    // array.
    Queue<&NQGL::SetFogColour>(NQFloats4{{rgba[0], rgba[1], rgba[2], rgba[3]}});
}

void NQGL_Proxy::GetFogColour(float* rgba) { CopyFloats(rgba, fogColour_, 4); }

void NQGL_Proxy::SetFogEnable(int flag)
{
    // Any nonzero flag sets the bit and zero clears it.
    stateBits_ = flag ? (stateBits_ | kNQFogBit) : (stateBits_ & ~kNQFogBit);
    Queue<&NQGL::SetFogEnable>(flag);
}

// An enabled fog answers the bit's own value rather than 1, so callers should test for nonzero.
int NQGL_Proxy::GetFogEnable() { return int(stateBits_ & kNQFogBit); }

void NQGL_Proxy::GetRenderTargetSize(float* width, float* height)
{
    // Answered from the cached size with no driver call.
    CopyFloats(width, &targetWidth_, 1);
    CopyFloats(height, &targetHeight_, 1);
}

// ---------------------------------------------------------------------------
// Cameras and matrices. The cached copies follow the driver's conventions:
// the world stack multiplies on the right with the foundation's matrix
// functions, a camera's look-at vector is its view direction.

void NQGL_Proxy::SetCamera(int index, const GVector* position, const GVector* lookAt, const GVector* up)
{
    if (!position)
        NQAssertFail("pos!=NULL", kNQProxySource, __LINE__);
    if (!lookAt)
        NQAssertFail("lookat!=NULL", kNQProxySource, __LINE__);
    if (!up)
        NQAssertFail("_up!=NULL", kNQProxySource, __LINE__);
    // Only indices 0 to 2 are cached, but any index still resets the matrix mode and is recorded.
    // The look-at vector is a direction: position (0,0,5) with lookAt (0,0,-1) gives the target
    // point (0,0,4).
    if (index >= 0 && index < 3) {
        cameras_[index] = {*position, *lookAt, *up};
        GVector point = *position + *lookAt;
        BuildLookAtMatrix(&views_[index], position, &point, up);
    }
    // After a camera change the cached mode is -1 until the next SetMatrixMode.
    matrixMode_ = -1;
    Queue<&NQGL::SetCamera>(index, *position, *lookAt, *up);
}

void NQGL_Proxy::GetCamera(int index, GVector* position, GVector* lookAt, GVector* up)
{
    // An index outside 0 to 2 leaves all three outputs untouched. Each output that is null is
    // skipped.
    if (index < 0 || index >= 3)
        return;
    if (position)
        *position = cameras_[index].position;
    if (lookAt)
        *lookAt = cameras_[index].lookAt;
    if (up)
        *up = cameras_[index].up;
}

void NQGL_Proxy::SetViewMatrix(const Matrix4* m)
{
    if (!m)
        return;
    // Only slot 0 is written. When the mirror flag is set, the cache keeps row 0 negated while the
    // record carries m as passed, so GetViewMatrix(0) answers the mirrored matrix.
    views_[0] = *m;
    if (StateFlag(kNQMirrorViewBit))
        NQNegateRow(&views_[0], 0);
    Queue<&NQGL::SetViewMatrix>(*m);
}

void NQGL_Proxy::SetProjectionMatrix(const Matrix4* m)
{
    if (!m)
        return;
    // Only slot 0 of projections_ is written here; a null matrix is ignored and not recorded.
    projections_[0] = *m;
    Queue<&NQGL::SetProjectionMatrix>(*m);
}

void NQGL_Proxy::GetProjectionMatrix(int index, Matrix4* out)
{
    // A null out or an index outside 0 to 2 leaves out untouched.
    if (out && index >= 0 && index < 3)
        *out = projections_[index];
}

void NQGL_Proxy::GetViewMatrix(int index, Matrix4* out)
{
    if (out && index >= 0 && index < 3)
        *out = views_[index];
}

void NQGL_Proxy::GetMatrix(Matrix4* out)
{
    // Answers the cached stack's top whatever the current mode is.
    if (out)
        *out = Top();
}

void NQGL_Proxy::SetMatrixMode(int mode)
{
    // Through StackMode, the cached mode decides whether the following stack calls also change the
    // cached stack. They are recorded either way.
    matrixMode_ = mode;
    Queue<&NQGL::SetMatrixMode>(mode);
}

// The stack holds eight matrices; a push past them is refused with a log
// line and not recorded, so the driver's stack keeps the depth of the
// cached one.
void NQGL_Proxy::PushMatrix()
{
    if (StackMode()) {
        // stackDepth_ is the index of the top. With eight slots the depth runs 0 to 7, and a push
        // at depth 7 is refused because 7 + 1 >= 8. The refusal only applies in stack mode;
        // outside it every push is recorded.
        if (stackDepth_ + 1 >= kStackDepth) {
            LogOrPrintf("NQGL_Proxy::PushMatrix: matrix stack is full (%d entries)\n", kStackDepth);
            return;
        }
        stack_[stackDepth_ + 1] = stack_[stackDepth_];
        ++stackDepth_;
    }
    Queue<&NQGL::PushMatrix>();
}

void NQGL_Proxy::PopMatrix()
{
    // Popping at depth 0 leaves the cache at 0 but is still recorded.
    if (StackMode() && stackDepth_ > 0)
        --stackDepth_;
    Queue<&NQGL::PopMatrix>();
}

void NQGL_Proxy::LoadMatrix(const Matrix4* m)
{
    // A null matrix is ignored: the cache is unchanged and nothing is recorded. The same holds for
    // the other pointer-taking stack calls below.
    if (!m)
        return;
    if (StackMode())
        Top() = *m;
    Queue<&NQGL::LoadMatrix>(*m);
}

void NQGL_Proxy::MultMatrix(const Matrix4* m)
{
    if (!m)
        return;
    // Computes Top = Top × m, the right-hand product the section comment names, so the cached top
    // follows the driver's.
    if (StackMode())
        Matrix4Multiply(Top(), *m, &Top());
    Queue<&NQGL::MultMatrix>(*m);
}

void NQGL_Proxy::LoadIdentity()
{
    if (StackMode())
        Matrix4Identity(&Top());
    Queue<&NQGL::LoadIdentity>();
}

void NQGL_Proxy::Translate(const GVector* v)
{
    if (!v)
        return;
    if (StackMode())
        Matrix4TranslateV(&Top(), *v);
    Queue<&NQGL::Translate>(*v);
}

void NQGL_Proxy::RotateQuaternion(const Quaternion* q)
{
    if (!q)
        return;
    if (StackMode())
        Matrix4RotateQuaternion(&Top(), *q);
    Queue<&NQGL::RotateQuaternion>(*q);
}

void NQGL_Proxy::Rotate(float radians, const GVector* axis)
{
    if (!axis)
        return;
    // The angle is in radians. The axis-angle matrix multiplies the top on the right, as
    // MultMatrix does.
    if (StackMode()) {
        Matrix4 r;
        Matrix4FromAxisAngle(&r, *axis, radians);
        Matrix4Multiply(Top(), r, &Top());
    }
    Queue<&NQGL::Rotate>(radians, *axis);
}

void NQGL_Proxy::Scale(const GVector* v)
{
    if (!v)
        return;
    if (StackMode())
        Matrix4ScaleV(&Top(), *v);
    Queue<&NQGL::Scale>(*v);
}
