// The headless render driver's `NQGL` operations. Conventions and locking are
// drawn in headlessgl.h; every operation traces one line (headlessplugin.cpp).
#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/headlessraster.h"
#include "drivers/nqglheadless/headlessrecords.h"

#include "nq/display/gimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace headless {
namespace {

using Guard = std::lock_guard<std::mutex>;

// Used only by GetVideoMemorySize, which reports it as is. No texture, canvas or buffer allocation
// in this driver is counted against it or limited by it.
constexpr uint32_t kVideoMemory = 536870912;
// SaneSize rejects any side above this, for the start size, display modes and textures alike. At
// the limit a canvas of 16384 x 16384 pixels at 4 bytes each comes to 1,073,741,824 bytes.
constexpr int kMaxSide = 16384;                    // largest display or texture side
// 256 MiB, that is 268,435,456 bytes. The buffer creators compare a 64-bit size against it, so a
// product of two ints is checked before it can wrap.
constexpr int64_t kMaxBufferBytes = 256LL << 20;  // largest buffer
// The only bit of Clear's flags that does anything here: it fills the target with the clear
// colour. Any other bits are traced and otherwise ignored, so depth and stencil clears change
// nothing.
constexpr uint32_t kClearColour = 1;
// Used only to turn Perspective's field of view, given in degrees, into half the angle in radians.
constexpr double kPi = 3.14159265358979323846;

// Gives "#" and eight hex digits of Checksum, or "-" for a null array. With a null array the size
// is never read. The 16-byte buffer holds the 10 characters this needs, the terminator included.
std::string Sum(const void* data, size_t size)
{
    char text[16];
    std::snprintf(text, sizeof text, data ? "#%08x" : "-", data ? Checksum(data, size) : 0u);
    return text;
}

// " [positions colours ...]" as the primitive's kind uses its arrays.
std::string ArrayDetail(const PrimitiveDetail* p)
{
    // A negative vertex count counts as zero, so the byte sizes below never wrap to a huge size_t.
    // With -3, every array is checksummed over 0 bytes.
    size_t n = p->head.vertexCount > 0 ? size_t(p->head.vertexCount) : 0;
    // Only the low byte picks which arrays the primitive carries. Bits above it, such as 0x2000
    // below, are tested separately and change only an array's size.
    int kind = int(p->head.kind & 0xFF);
    // Appended piece by piece: g++ 12 at -O3 misreads "literal" + string&&
    // as an overlapping copy.
    std::string text = " [";
    // Puts a space before every piece but the first, so the result reads " [#1234abcd -]" rather
    // than starting with a blank.
    auto add = [&text](const std::string& sum, bool spaced) {
        if (spaced)
            text += ' ';
        text += sum;
    };
    // Positions are summed over 12 bytes a vertex, the same span DrawPrimitive's own checksum
    // covers, and colours over 16. A null array shows as "-" in its place.
    add(Sum(p->head.positions, 12 * n), false);
    add(Sum(p->head.colours, 16 * n), true);
    // For these two kinds the normals and third slots each hold 4 bytes a vertex. The same normals
    // slot is read at 12 bytes a vertex for kinds 4 to 7.
    if (kind == 1 || kind == 8) {
        add(Sum(p->normals, 4 * n), true);
        add(Sum(p->third, 4 * n), true);
    }
    // With bit 0x2000 set the texture coordinates take 16 bytes a vertex, otherwise 8. For
    // example, kind 0x2005 with 10 vertices is summed over 160 bytes.
    if (kind >= 4 && kind <= 7) {
        add(Sum(p->texcoords, ((p->head.kind & 0x2000) ? 16 : 8) * n), true);
        add(Sum(p->normals, 12 * n), true);
    }
    // Only kinds 6 and 7 carry 2-byte indices, and IndexCount gives how many.
    if (kind == 6 || kind == 7)
        add(Sum(p->indices, 2 * size_t(IndexCount(p))), true);
    text += ']';
    return text;
}

// Each choice list ends in a null, and SetOptions counts the choices by walking to it. The null
// must stay last, or the count and the clamp read past the list.
const char* const kOnOff[] = {"Off", "On", nullptr};
const char* const kSamples[] = {"Off", "2x", "4x", nullptr};
const char* const kFilters[] = {"Bilinear", "Trilinear", "Anisotropic", nullptr};

// Query strings; GetString answers null for any other name.
const struct {
    // GetString finds a name with strcmp, taking the first match. GL_RENDERER is answered from
    // description_ before this table is searched.
    const char* name;
    const char* value;
} kStrings[] = {
    {"GL_VERSION", "1.40 headless"},
    {"hardwaredesc", "Headless render driver (no window, no GPU)"},
    {"isnewhardware", "1"},
};

// A null pointer prints as "null", so a trace line still shows every argument when the caller
// passed none.
std::string Vector(const GVector* v) { return v ? Floats(&v->x, 3) : std::string("null"); }
std::string Matrix(const Matrix4* m) { return m ? Floats(m->m, 16) : std::string("null"); }

// Copies the 16 values in order into m. The braced lists below are laid out four to a line, so
// each written line becomes four consecutive entries of m.
void SetRows(Matrix4* out, const float (&rows)[16]) { std::memcpy(out->m, rows, sizeof rows); }

// Left-handed camera: x right, y up, z along the view direction.
void LookAt(Matrix4* out, const GVector& eye, const GVector& target, const GVector& up)
{
    // f, r and u become the first three rows, and each row's last entry moves eye to the origin
    // along that axis. With eye (0,0,-5) and f (0,0,1), -Dot(f, eye) is 5, so the eye lands at
    // depth 0 and the origin at depth 5.
    GVector f = NormalizeOrZero(target - eye);
    GVector r = NormalizeOrZero(Cross(up, f));
    GVector u = Cross(f, r);
    SetRows(out, {r.x, r.y, r.z, -Dot(r, eye),  //
                  u.x, u.y, u.z, -Dot(u, eye),  //
                  f.x, f.y, f.z, -Dot(f, eye),  //
                  0, 0, 0, 1});
}

// Vertical field of view in degrees, aspect height / width; depth 0 at the
// near clip, 1 at the far clip. Degenerate arguments give the identity.
void Perspective(Matrix4* out, float fieldOfView, float aspect, float nearClip, float farClip)
{
    // Halves the angle while converting degrees to radians: fieldOfView * pi / 360. At 90 degrees
    // t is 1, so the x scale becomes aspect and the y scale 1.
    float t = static_cast<float>(std::tan(double(fieldOfView) * kPi / 360.0));
    // These are the values that would divide by zero below. An identity matrix is written in their
    // place, so the output is always defined.
    if (t == 0.0f || aspect == 0.0f || farClip == nearClip) {
        Matrix4Identity(out);
        return;
    }
    // z' = depth * z - near * depth, with w = z. With near 1 and far 101, depth is 1.01. At z = 1
    // that gives 0; at z = 101 it gives (102.01 - 1.01) / 101 = 1.
    float depth = farClip / (farClip - nearClip);
    SetRows(out, {aspect / t, 0, 0, 0,  //
                  0, 1 / t, 0, 0,       //
                  0, 0, depth, -nearClip * depth,  //
                  0, 0, 1, 0});
}

// The box lo..hi to x, y in -1..1 and z in 0..1.
void Orthographic(Matrix4* out, const GVector& lo, const GVector& hi)
{
    // A box that is flat on any axis would divide by zero, so it gives the identity instead.
    if (hi.x == lo.x || hi.y == lo.y || hi.z == lo.z) {
        Matrix4Identity(out);
        return;
    }
    // For lo (0,0,0) and hi (640,480,1), x' = x / 320 - 1, so x = 0 maps to -1 and 640 to 1. z
    // passes through unchanged.
    float w = hi.x - lo.x, h = hi.y - lo.y, d = hi.z - lo.z;
    SetRows(out, {2 / w, 0, 0, -(hi.x + lo.x) / w,  //
                  0, 2 / h, 0, -(hi.y + lo.y) / h,  //
                  0, 0, 1 / d, -lo.z / d,           //
                  0, 0, 0, 1});
}

uint8_t ColourByte(float c)
{
    // Clamps before scaling, so anything at or below 0 gives 0 and anything at or above 1 gives
    // 255. 0.5 becomes 127.5, which lround takes to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

bool SaneSize(int width, int height)
{
    // Both sides must lie in 1..kMaxSide, so a zero, negative or oversized mode or texture is
    // refused rather than allocated.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle and plug-in hooks

HeadlessGL::HeadlessGL(const StartSettings& settings)
    : isValid_(settings.isValid), name_(settings.name), modes_(settings.modes)
{
    // Clamped so the cast to uint8_t cannot wrap: a depth of 300 is stored as 255 and -1 as 0.
    colourDepth = static_cast<uint8_t>(std::clamp(settings.desktopDepth, 0, 255));
    displayWidth = settings.desktopWidth;
    displayHeight = settings.desktopHeight;
    // When the start size is not sane, both frames stay default canvases until SetDisplayMode
    // succeeds.
    if (SaneSize(displayWidth, displayHeight)) {
        drawnFrame_ = Canvas::Blank(displayWidth, displayHeight);
        // The presented frame starts as its own blank picture of the display's size, so
        // LockFrameBuffer has pixels to return before the first EndFrame.
        presentedFrame_ = Canvas::Blank(displayWidth, displayHeight).Snapshot();
    }
    // description_ points into name_ and modes_. Those members must not change after construction,
    // because GetDriverInfo hands out this record's address.
    description_.name = name_.c_str();
    description_.modes = modes_.empty() ? nullptr : modes_.data();
    description_.modeCount = static_cast<int32_t>(modes_.size());
    // With the position at the origin, the direction doubles as the target point. That gives the
    // same view that SetCamera builds from position + direction.
    for (int i = 0; i < 3; ++i) {
        cameras_[i] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        LookAt(&views_[i], cameras_[i].position, cameras_[i].direction, cameras_[i].up);
    }
    // Each stack starts with a single identity entry. PushMatrix and PopMatrix move depth within
    // 0..7.
    for (MatrixStack& stack : stacks_) {
        Matrix4Identity(&stack.entries[0]);
        stack.depth = 0;
    }
    // Fills all three projections from the current field of view, aspect and clip distances.
    RebuildProjections();
    for (int id : {NQGL_STATE_PASS_FLAG_A, NQGL_STATE_PASS_FLAG_B, NQGL_STATE_SHADERS})
        states_[id] = 1;
    states_[NQGL_STATE_MAX_SHADER_LIGHTS] = kLights;
    states_[NQGL_STATE_SHADOW_SUPPORT] = 1;
    states_[NQGL_STATE_PROGRAM_CAPABILITY] = 1;
    // The lists are never written through these pointers; SetOptions reads them back as const. The
    // third value is the starting choice: sync On, antialiasing Off, filtering Trilinear.
    optionEntries_[0] = {"Vertical sync", const_cast<char**>(kOnOff), 1};
    optionEntries_[1] = {"Antialiasing", const_cast<char**>(kSamples), 0};
    optionEntries_[2] = {"Texture filtering", const_cast<char**>(kFilters), 1};
    // GetOptions hands out this record and the engine may edit it in place. That is why the
    // applied choices are also kept in their own copy.
    options_ = {optionEntries_, kOptions};
    // The last applied choices, which SetOptions compares against to tell whether antialiasing
    // really changed.
    for (int k = 0; k < kOptions; ++k)
        appliedChoices_[k] = optionEntries_[k].choice;
    RegisterInstance(this);
}

HeadlessGL::~HeadlessGL()
{
    UnregisterInstance(this);
    // The map is emptied under the lock, and the objects are orphaned and deleted after the lock
    // is released. Nothing that deleting an object does then runs with the lock held.
    std::map<const void*, HeadlessObject*> leftovers;
    {
        Guard guard(lock);
        leftovers.swap(objects_);
    }
    for (auto& entry : leftovers) {
        entry.second->Orphan();
        delete entry.second;
    }
}

long HeadlessGL::ReadTexture(NQGLTexture* texture, void* out, size_t size)
{
    Guard guard(lock);
    // An unknown handle gives -1, which keeps it apart from a known texture with no pixels, which
    // gives 0.
    HeadlessTexture* t = FindTexture(texture);
    if (!t)
        return -1;
    const SurfaceMemory* memory = &t->bytes;
    // Textures of 4 bytes a pixel live in a canvas. Its recorded ops are drawn now, and those
    // pixels are what gets copied.
    if (t->pixelShift == 2) {
        const Surface* pixels = t->canvas.Pixels();
        if (!pixels)
            return 0;
        memory = &pixels->memory;
    }
    // Copies at most size bytes but always returns the full size. A caller can pass a null out to
    // learn how big a buffer it needs.
    if (out && !memory->Empty())
        std::memcpy(out, memory->Data(), std::min(size, memory->Size()));
    return static_cast<long>(memory->Size());
}

std::string HeadlessGL::TextureName(NQGLTexture* texture)
{
    // Answered without the lock, then the lock is taken for the lookup. Callers must therefore not
    // hold the lock, as SetStageTexture does not.
    if (!texture)
        return "null";
    Guard guard(lock);
    HeadlessTexture* t = FindTexture(texture);
    return t ? t->name : "foreign";
}

std::string HeadlessGL::ObjectName(const void* key)
{
    if (!key)
        return "null";
    Guard guard(lock);
    HeadlessObject* object = FindObject(key);
    return object ? object->Name() : "foreign";
}

void HeadlessGL::Forget(HeadlessObject* object)
{
    Guard guard(lock);
    // Only unlinks the object from the map; it does not delete it.
    objects_.erase(object->Key());
}

// ---------------------------------------------------------------------------
// Helpers (the caller holds `lock`)

HeadlessTexture* HeadlessGL::FindTexture(NQGLTexture* handle)
{
    // Keyed by the handle's address, which CreateTexture returns as the texture's handle.
    auto it = textures_.find(handle);
    return it == textures_.end() ? nullptr : it->second.get();
}

HeadlessObject* HeadlessGL::FindObject(const void* key)
{
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

HeadlessProgram* HeadlessGL::FindProgram(const void* key)
{
    // The cast gives null for objects that are not programs. A buffer passed where a program is
    // wanted therefore reads as foreign.
    return dynamic_cast<HeadlessProgram*>(FindObject(key));
}

void HeadlessGL::TargetSize(float* width, float* height)
{
    *width = static_cast<float>(renderTarget_ ? renderTarget_->handle.width : displayWidth);
    *height = static_cast<float>(renderTarget_ ? renderTarget_->handle.height : displayHeight);
}

// The aspect of the viewport on the current target, as the proxy keeps it.
void HeadlessGL::UpdateAspectFromTarget()
{
    float width, height;
    TargetSize(&width, &height);
    // A zero target width or viewport width leaves aspect_ as it was, with no division. With an
    // 800 x 600 display and viewport (0, 0, 1, 1), aspect_ becomes 0.75; with (0, 0, 0.5, 1) it
    // becomes 1.5. The projections are not rebuilt here, so callers that need them rebuilt call
    // RebuildProjections next, as SetViewport does.
    if (width > 0 && viewport_[2] > 0)
        aspect_ = (height * viewport_[3]) / (width * viewport_[2]);
}

void HeadlessGL::RebuildProjections()
{
    // All three projections get the same matrix. Any matrix that SetProjectionMatrix stored in the
    // first is overwritten.
    for (Matrix4& projection : projections_)
        Perspective(&projection, fieldOfView_, aspect_, nearClip_, farClip_);
}

Matrix4& HeadlessGL::CurrentMatrix()
{
    // A negative mode selects stack 0 and any other value stack 1. GetMatrix always reads stack 0.
    MatrixStack& stack = stacks_[matrixMode_ < 0 ? 0 : 1];
    return stack.entries[stack.depth];
}

void HeadlessGL::Present()
{
    // The snapshot shares the drawn frame's state. The next write to drawnFrame_ gives it its own
    // copy, so the presented picture stays as it was.
    presentedFrame_ = drawnFrame_.Snapshot();
    // The frame counters move to the presented pair and restart at zero. GetVertexCount and
    // GetPolygonCount report the last frame ended, not the one being drawn.
    presentedVertices_ = frameVertices_;
    presentedPolygons_ = framePolygons_;
    frameVertices_ = 0;
    framePolygons_ = 0;
}

Canvas& HeadlessGL::TargetCanvas() { return renderTarget_ ? renderTarget_->canvas : drawnFrame_; }

void HeadlessGL::FillTarget(uint32_t pixel)
{
    Canvas& canvas = TargetCanvas();
    // PixelRect is taken as two corners here, so the whole target runs from 0,0 to width,height.
    PixelRect rect = {0, 0, canvas.Width(), canvas.Height()};
    // Scissor values are fractions of the target. On 800 x 600 with scissor (0.25, 0.5, 0.5, 0.5),
    // the rect spans x 200..600 and y 300..600.
    if (states_[NQGL_STATE_SCISSOR]) {
        auto at = [](float fraction, int size) {
            // Fractions outside 0..1 are clamped to the picture's edges, so the rect never leaves
            // it.
            return int(std::clamp(std::lround(double(fraction) * size), 0L, long(size)));
        };
        rect = {at(scissor_[0], rect.x1), at(scissor_[1], rect.y1), at(scissor_[0] + scissor_[2], rect.x1),
                at(scissor_[1] + scissor_[3], rect.y1)};
    }
    canvas.Fill(rect, pixel);
}

// A second object with the same key replaces the first in the map. The caller holds the lock.
void HeadlessGL::RegisterObject(HeadlessObject* object) { objects_[object->Key()] = object; }

// Handlers run without the lock, so they may call back into the driver.
void HeadlessGL::RaiseDisplayChange()
{
    // The handler and its data are copied under the lock and called after it is released. A
    // handler that calls back into the driver then does not block on the non-recursive mutex.
    NQGLDisplayChangeHandler fn;
    void* data;
    {
        Guard guard(lock);
        fn = displayChangeHandler;
        data = displayChangeData;
    }
    if (fn)
        fn(data);
}

void HeadlessGL::DeleteObject(const void* key, const char* operation)
{
    HeadlessObject* object;
    {
        Guard guard(lock);
        object = FindObject(key);
        // Traced before the lookup result is acted on, so deleting a null or foreign key still
        // leaves a line.
        Trace("%s %s", operation, key ? (object ? object->Name().c_str() : "foreign") : "null");
        if (!object)
            return;
        objects_.erase(key);
        // Clears any current program slot that names the object, so no slot keeps pointing at it
        // after the delete below.
        for (NQGLEffect** current : {&vertexProgram_, &fragmentProgram_, &program_})
            if (*current == key)
                *current = nullptr;
        object->Orphan();
    }
    // The delete runs after the lock is released, as in the destructor.
    delete object;
}

// ---------------------------------------------------------------------------
// Window, clipboard, frame pacing

char* HeadlessGL::GetClipboardText()
{
    Guard guard(lock);
    Trace("GetClipboardText");
    // Returns a malloc'd copy, which the caller gives back through FreeText. Null means no text
    // has been set, or the last set was null.
    return hasClipboard_ ? strdup(clipboard_.c_str()) : nullptr;
}

void HeadlessGL::FreeText(char* text)
{
    Trace("FreeText");
    std::free(text);
}

void HeadlessGL::SetClipboardText(const char* text, int length)
{
    Guard guard(lock);
    hasClipboard_ = text != nullptr;
    // A null text clears the clipboard. A negative length means the text is null-terminated.
    // Otherwise strnlen stops at the first NUL, so "abc\0de" with length 6 stores "abc".
    clipboard_ = text ? std::string(text, length < 0 ? std::strlen(text) : strnlen(text, size_t(length)))
                      : std::string();
    Trace("SetClipboardText %d", static_cast<int>(clipboard_.size()));
}

NQGLDescription* HeadlessGL::GetDriverInfo()
{
    Trace("GetDriverInfo");
    return &description_;  // never changes after construction
}

uint32_t HeadlessGL::GetVideoMemorySize()
{
    Trace("GetVideoMemorySize");
    return kVideoMemory;
}

int HeadlessGL::SetDisplayMode(int mode, const char* title)
{
    {
        Guard guard(lock);
        // The title is kept even when the mode below is refused.
        if (title)
            title_ = title;
        bool known = mode >= 0 && mode < static_cast<int>(modes_.size());
        // The index is checked first, so modes_[mode] is read only for a known mode.
        if (!known || !SaneSize(modes_[mode].width, modes_[mode].height) || TakeDisplayModeFailure()) {
            Trace("SetDisplayMode %d \"%s\" -> 0", mode, title_.c_str());
            Log("Headless: display mode %d refused\n", mode);
            return 0;
        }
        const NQGLVideoMode& m = modes_[mode];
        modeIndex_ = mode;
        displayWidth = m.width;
        displayHeight = m.height;
        colourDepth = static_cast<uint8_t>(std::clamp(m.depth, 0, 255));
        // Both frames restart blank at the new size, and whatever was drawn or presented before is
        // dropped.
        drawnFrame_ = Canvas::Blank(m.width, m.height);
        presentedFrame_ = Canvas::Blank(m.width, m.height).Snapshot();
        // This drops the snapshot that kept LockFrameBuffer's pixels alive. A pointer from an
        // earlier lock is not to be used after a mode change.
        lockedFrame_.reset();
        // The aspect follows the new size only when no render target is set.
        UpdateAspectFromTarget();
        Trace("SetDisplayMode %d \"%s\" -> 1", mode, title_.c_str());
    }
    // Raised after the lock is released, so the handler can query the new mode.
    RaiseDisplayChange();
    return 1;
}

int HeadlessGL::GetVideoModeIndex()
{
    Guard guard(lock);
    Trace("GetVideoModeIndex");
    return modeIndex_;
}

void HeadlessGL::Finish() { Trace("Finish"); }
void HeadlessGL::Reserved1() { Trace("Reserved1"); }
void HeadlessGL::Reserved2() { Trace("Reserved2"); }
void HeadlessGL::Reserved3() { Trace("Reserved3"); }

void HeadlessGL::CaptureMouse(int flag)
{
    Guard guard(lock);
    mouseCapture_ = flag;
    Trace("CaptureMouse %d", flag);
}

void HeadlessGL::SetTextInput(int flag)
{
    Guard guard(lock);
    textInput_ = flag;
    Trace("SetTextInput %d", flag);
}

int HeadlessGL::EndFrame()
{
    Guard guard(lock);
    Present();
    Trace("EndFrame");
    CountFrameEnded();
    return 1;
}

void HeadlessGL::Flip() { Trace("Flip"); }

const char* HeadlessGL::GetString(const char* name)
{
    Trace("GetString %s", name ? name : "null");
    if (!name)
        return nullptr;
    // Answered from description_, so it is the driver's name given at start. Every answer points
    // at storage the driver keeps, and nothing is to be freed.
    if (std::strcmp(name, "GL_RENDERER") == 0)
        return description_.name;
    for (const auto& s : kStrings)
        if (std::strcmp(name, s.name) == 0)
            return s.value;
    return nullptr;
}

uint32_t HeadlessGL::GetPolygonCount()
{
    Guard guard(lock);
    Trace("GetPolygonCount");
    return presentedPolygons_;
}

uint32_t HeadlessGL::GetVertexCount()
{
    Guard guard(lock);
    Trace("GetVertexCount");
    return presentedVertices_;
}

uint32_t HeadlessGL::GetDrawCallCount()
{
    Guard guard(lock);
    Trace("GetDrawCallCount");
    // BeginScene zeroes this counter and EndFrame does not. It counts draws since the last scene
    // began.
    return drawCalls_;
}

// ---------------------------------------------------------------------------
// Projection and view

void HeadlessGL::SetFieldOfView(float degrees)
{
    Guard guard(lock);
    fieldOfView_ = degrees;
    // Each of these setters rebuilds all three projections at once, so the new value takes effect
    // on the next read.
    RebuildProjections();
    Trace("SetFieldOfView %g", double(degrees));
}

void HeadlessGL::SetAspect(float ratio)
{
    Guard guard(lock);
    aspect_ = ratio;
    RebuildProjections();
    Trace("SetAspect %g", double(ratio));
}

void HeadlessGL::Reserved4() { Trace("Reserved4"); }

void HeadlessGL::SetNearClip(float distance)
{
    Guard guard(lock);
    nearClip_ = distance;
    RebuildProjections();
    Trace("SetNearClip %g", double(distance));
}

void HeadlessGL::SetFarClip(float distance)
{
    Guard guard(lock);
    farClip_ = distance;
    RebuildProjections();
    Trace("SetFarClip %g", double(distance));
}

void HeadlessGL::Reserved5(const GVector* a, const GVector* b)
{
    Trace("Reserved5 %s %s", Vector(a).c_str(), Vector(b).c_str());
}

void HeadlessGL::SetAmbient(float r, float g, float b)
{
    Guard guard(lock);
    ambient_[0] = r;
    ambient_[1] = g;
    ambient_[2] = b;
    Trace("SetAmbient %s", Floats(ambient_, 3).c_str());
}

void HeadlessGL::GetAmbient(float* r, float* g, float* b)
{
    Guard guard(lock);
    Trace("GetAmbient");
    float* out[3] = {r, g, b};
    // Outputs passed as null are skipped one by one, so a caller can ask for a single channel.
    for (int i = 0; i < 3; ++i)
        if (out[i])
            *out[i] = ambient_[i];
}

float HeadlessGL::GetFieldOfView()
{
    Guard guard(lock);
    Trace("GetFieldOfView");
    return fieldOfView_;
}

float HeadlessGL::GetNearClip()
{
    Guard guard(lock);
    Trace("GetNearClip");
    return nearClip_;
}

float HeadlessGL::GetFarClip()
{
    Guard guard(lock);
    Trace("GetFarClip");
    return farClip_;
}

// ---------------------------------------------------------------------------
// Frame buffer and clearing

void* HeadlessGL::LockFrameBuffer(int* pitch)
{
    Guard guard(lock);
    Trace("LockFrameBuffer");
    // Holding the presented snapshot keeps these pixels alive after the next EndFrame replaces
    // presentedFrame_. They stay alive until the next lock or mode change.
    lockedFrame_ = presentedFrame_;
    const Surface* pixels = SnapshotPixels(lockedFrame_);
    // There are no pixels for a 0 x 0 frame or when memory ran out. The function then returns null
    // and leaves pitch untouched.
    if (!pixels)
        return nullptr;
    if (pitch)
        *pitch = pixels->width * 4;
    return const_cast<uint8_t*>(pixels->memory.Data());
}

// Does nothing beyond the trace: the locked snapshot is kept until the next LockFrameBuffer.
void HeadlessGL::UnlockFrameBuffer() { Trace("UnlockFrameBuffer"); }
void HeadlessGL::Reserved6() { Trace("Reserved6"); }

void HeadlessGL::Clear(uint32_t flags)
{
    Guard guard(lock);
    Trace("Clear %u", flags);
    // Depth and stencil clears are not acted on. Their clear values are only stored.
    if (!(flags & kClearColour))
        return;
    // Packs alpha, red, green, blue from the high byte down. A clear colour of (1, 0.5, 0, 1)
    // gives 0xFFFF8000.
    uint32_t pixel = uint32_t(ColourByte(clearColour_[3])) << 24 | uint32_t(ColourByte(clearColour_[0])) << 16 |
                     uint32_t(ColourByte(clearColour_[1])) << 8 | ColourByte(clearColour_[2]);
    FillTarget(pixel);
}

void HeadlessGL::SetClearColour(float r, float g, float b, float a)
{
    Guard guard(lock);
    clearColour_[0] = r;
    clearColour_[1] = g;
    clearColour_[2] = b;
    clearColour_[3] = a;
    Trace("SetClearColour %s", Floats(clearColour_, 4).c_str());
}

void HeadlessGL::SetClearDepth(float depth)
{
    Guard guard(lock);
    clearDepth_ = depth;
    Trace("SetClearDepth %g", double(depth));
}

void HeadlessGL::SetClearStencil(int value)
{
    Guard guard(lock);
    clearStencil_ = value;
    Trace("SetClearStencil %d", value);
}

// ---------------------------------------------------------------------------
// Handlers and events

void HeadlessGL::SetCharHandler(NQGLCharHandler fn, void* data)
{
    Guard guard(lock);
    // The base class stores the handler. It is set under the lock because PumpEvents copies these
    // fields under the same lock.
    NQGL::SetCharHandler(fn, data);
    Trace("SetCharHandler %s", fn ? "set" : "null");
}

void HeadlessGL::SetKeyHandler(NQGLKeyHandler fn, void* data)
{
    Guard guard(lock);
    NQGL::SetKeyHandler(fn, data);
    Trace("SetKeyHandler %s", fn ? "set" : "null");
}

void HeadlessGL::SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data)
{
    Guard guard(lock);
    NQGL::SetMouseMoveHandler(fn, data);
    Trace("SetMouseMoveHandler %s", fn ? "set" : "null");
}

void HeadlessGL::SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data)
{
    Guard guard(lock);
    NQGL::SetMouseButtonHandler(fn, data);
    Trace("SetMouseButtonHandler %s", fn ? "set" : "null");
}

void HeadlessGL::SetDisplayChangeHandler(NQGLDisplayChangeHandler fn, void* data)
{
    Guard guard(lock);
    NQGL::SetDisplayChangeHandler(fn, data);
    Trace("SetDisplayChangeHandler %s", fn ? "set" : "null");
}

void HeadlessGL::SetDriverEventHandler(NQGLDriverEventHandler fn, void* data)
{
    Guard guard(lock);
    NQGL::SetDriverEventHandler(fn, data);
    Trace("SetDriverEventHandler %s", fn ? "set" : "null");
}

// Window events are delivered only by PumpEvents, on the thread that owns the
// window; ProcessEvents only reports a quit request.
int HeadlessGL::ProcessEvents(int arg)
{
    Trace("ProcessEvents %d", arg);
    // Reads the atomic flag without the lock and delivers no events. 0 means a quit was requested.
    return quit_.load() ? 0 : 1;
}

int HeadlessGL::PumpEvents(int arg)
{
    Trace("PumpEvents %d", arg);
    NQGLHeadlessEvent e;
    // Each event's handler is copied under the lock and called after it is released, so a handler
    // may call any driver function. Events of unknown kinds are dropped.
    while (TakeEvent(&e)) {
        std::unique_lock<std::mutex> guard(lock);
        switch (e.kind) {
        case NQGLHEADLESS_CHAR: {
            NQGLCharHandler fn = charHandler;
            void* data = charData;
            guard.unlock();
            if (fn)
                fn(e.code, data);
            break;
        }
        case NQGLHEADLESS_KEY: {
            NQGLKeyHandler fn = keyHandler;
            void* data = keyData;
            guard.unlock();
            if (fn)
                fn(e.code, e.down, e.flags, data);
            break;
        }
        case NQGLHEADLESS_MOUSE_MOVE: {
            NQGLMouseMoveHandler fn = mouseMoveHandler;
            void* data = mouseMoveData;
            guard.unlock();
            if (fn)
                fn(e.flags, data, e.x, e.y, e.x2, e.y2);
            break;
        }
        case NQGLHEADLESS_MOUSE_BUTTON: {
            NQGLMouseButtonHandler fn = mouseButtonHandler;
            void* data = mouseButtonData;
            guard.unlock();
            if (fn)
                fn(e.code, e.flags, data, e.x, e.y, e.x2, e.y2);
            break;
        }
        case NQGLHEADLESS_DISPLAY_CHANGE:
            guard.unlock();
            RaiseDisplayChange();
            break;
        case NQGLHEADLESS_DRIVER_EVENT: {
            NQGLDriverEventHandler fn = driverEventHandler;
            void* data = driverEventData;
            guard.unlock();
            if (fn)
                fn(data);
            break;
        }
        default:
            break;
        }
    }
    return quit_.load() ? 0 : 1;
}

int HeadlessGL::IsValid()
{
    Trace("IsValid");
    return isValid_;
}

// ---------------------------------------------------------------------------
// Textures and render targets

NQGLTexture* HeadlessGL::CreateTexture(GImage* image, uint32_t flags)
{
    Guard guard(lock);
    // A render-target texture given no pixels takes the current target's size and writes it back
    // into the image. With no target on a 1024 x 768 display it becomes 1024 x 768.
    if (image && !image->ptr && (flags & NQGL_TEXTURE_RENDER_TARGET)) {
        float width, height;
        TargetSize(&width, &height);
        image->width = static_cast<int32_t>(width);
        image->height = static_cast<int32_t>(height);
    }
    if (!image || !SaneSize(image->width, image->height)) {
        Trace("CreateTexture %dx%d %#x -> null", image ? image->width : 0, image ? image->height : 0, flags);
        return nullptr;
    }
    auto texture = std::make_unique<HeadlessTexture>();
    texture->handle = {texture.get(), 0, flags, image->width, image->height, 0};
    // Ids come from one counter shared with programs and buffers. Numbers are unique across every
    // kind of object, but they are not consecutive within a kind.
    texture->name = "tex" + std::to_string(nextId_++);
    // Four bytes a pixel, backed by a canvas: the case for render targets and plain colour images.
    texture->pixelShift = 2;
    size_t pixels = size_t(image->width) * size_t(image->height);
    size_t wanted = 0;
    if (!image->ptr) {
        // No memory is taken until something draws into it or reads it.
        texture->canvas = Canvas::Blank(image->width, image->height);
    } else if (GImageIsContainer(image->format)) {
        texture->bytes = SurfaceMemory::CopyOf(image->ptr, image->size);
        texture->pixelShift = -1;
        wanted = image->size;
    } else if (image->format != GIMAGE_ARRAY && image->shift >= 0 && image->shift <= 2) {
        texture->pixelShift = image->shift;
        // One, two or four bytes a pixel. A 256 x 256 image with shift 1 is copied as 131,072
        // bytes.
        wanted = pixels << image->shift;
        texture->bytes = SurfaceMemory::CopyOf(image->ptr, wanted);
    }
    // A copy was wanted but came back empty, which is taken as the allocation failing.
    bool refused = wanted > 0 && texture->bytes.Empty();
    // Four-byte texels are moved into a canvas, which leaves bytes empty. After this, reads and
    // draws see only the canvas.
    if (!refused && texture->pixelShift == 2 && image->ptr) {
        Surface texels;
        texels.memory = std::move(texture->bytes);
        texels.width = image->width;
        texels.height = image->height;
        texture->canvas = Canvas::FromPixels(std::move(texels));
    }
    if (refused) {
        Trace("CreateTexture %dx%d %#x -> null", image->width, image->height, flags);
        Log("Headless: no memory for a %dx%d texture\n", image->width, image->height);
        return nullptr;
    }
    Trace("CreateTexture %dx%d %#x -> %s", image->width, image->height, flags, texture->name.c_str());
    NQGLTexture* handle = &texture->handle;
    // The map owns the texture. The handle's address stays valid because the texture lives on the
    // heap and moving the unique_ptr does not move it.
    textures_[handle] = std::move(texture);
    return handle;
}

void HeadlessGL::SetRenderTarget(NQGLTexture* target, int arg)
{
    Guard guard(lock);
    HeadlessTexture* texture = FindTexture(target);
    Trace("SetRenderTarget %s %d", target ? (texture ? texture->name.c_str() : "foreign") : "display", arg);
    // An unknown non-null target is ignored and the current target stays. A null target selects
    // the display.
    if (target && !texture)
        return;
    // The aspect is updated, but the projections are rebuilt only by the next setter that calls
    // RebuildProjections.
    renderTarget_ = texture;
    UpdateAspectFromTarget();
}

void HeadlessGL::Reserved7() { Trace("Reserved7"); }

void HeadlessGL::DeleteTexture(NQGLTexture* texture)
{
    Guard guard(lock);
    HeadlessTexture* t = FindTexture(texture);
    Trace("DeleteTexture %s", texture ? (t ? t->name.c_str() : "foreign") : "null");
    if (!t)
        return;
    // Cleared so later draws and clears go to the display, not to a texture about to be freed.
    if (renderTarget_ == t)
        renderTarget_ = nullptr;
    textures_.erase(texture);
}

void HeadlessGL::Reserved8() { Trace("Reserved8"); }

int HeadlessGL::BeginScene()
{
    Guard guard(lock);
    drawCalls_ = 0;
    Trace("BeginScene");
    return 1;
}

void HeadlessGL::SetMaterialFlags(uint32_t flags)
{
    Guard guard(lock);
    materialFlags_ = flags;
    Trace("SetMaterialFlags %#x", flags);
}

// With trace detail on, the line goes on with what the driver would use of
// the material: the flag word, the texture of every slot ("-" for an empty
// slot, "null" for a texture not loaded) and the colour values.
int HeadlessGL::SetMaterial(NQMaterial* material)
{
    Guard guard(lock);
    // The pointer is stored before the null check. RecordScreenPrimitive later reads it to find
    // the texture in slot 0 and the colours, so the material is read at draw time, not now.
    material_ = material;
    if (!material) {
        Trace("SetMaterial null");
        return -1;
    }
    if (!TraceDetail()) {
        Trace("SetMaterial material");
        return 0;
    }
    const auto* m = reinterpret_cast<const MaterialView*>(material);
    std::string slots;
    // A null slot prints "-", a slot holding a null texture prints "null", and a handle not
    // created here prints "foreign".
    for (void* const* slot : m->textures) {
        if (!slots.empty())
            slots += ' ';
        if (!slot) {
            slots += '-';
        } else {
            auto* handle = static_cast<NQGLTexture*>(*slot);
            HeadlessTexture* t = FindTexture(handle);
            slots += handle ? (t ? t->name : std::string("foreign")) : std::string("null");
        }
    }
    const float values[3] = {m->specularPower, m->illumination, m->alphaReference};
    Trace("SetMaterial material %#x [%s] %s %s", m->flags, slots.c_str(), Floats(m->colours, 16).c_str(),
          Floats(values, 3).c_str());
    return 0;
}

// The trace shows the kind word, the vertex count and a checksum of the
// positions, so a replayed primitive can be compared with the original.
void HeadlessGL::DrawPrimitive(NQPrimitive* primitive, int arg)
{
    Guard guard(lock);
    const PrimitiveView* p = reinterpret_cast<const PrimitiveView*>(primitive);
    if (!p) {
        Trace("DrawPrimitive null %d", arg);
        return;
    }
    // A negative count is treated as zero. Polygons are counted as vertices / 3 for every kind, so
    // 10 vertices count as 3.
    uint32_t vertices = p->vertexCount > 0 ? uint32_t(p->vertexCount) : 0;
    uint32_t sum = p->positions ? Checksum(p->positions, size_t(vertices) * 12) : 0;
    ++drawCalls_;
    frameVertices_ += vertices;
    framePolygons_ += vertices / 3;
    std::string detail = TraceDetail() ? ArrayDetail(reinterpret_cast<const PrimitiveDetail*>(p)) : "";
    Trace("DrawPrimitive %#x %u #%08x %d%s", p->kind, vertices, sum, arg, detail.c_str());
    // Only screen-space kinds reach the canvas. Every other primitive is counted and traced but
    // never drawn.
    if (IsScreenSpaceKind(p->kind))
        RecordScreenPrimitive(reinterpret_cast<const PrimitiveDetail*>(p));
}

// The 2D kinds are recorded into the current target's picture
// (headlesscanvas.h), with the picture texture slot 0 shows now.
void HeadlessGL::RecordScreenPrimitive(const void* record)
{
    const auto* p = static_cast<const PrimitiveDetail*>(record);
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    CanvasSnapshot texture;
    // Only a known four-byte texture with a picture is sampled. Container textures, foreign
    // handles and 0 x 0 textures give a draw with no texture.
    if (m && m->textures[0]) {
        HeadlessTexture* t = FindTexture(static_cast<NQGLTexture*>(*m->textures[0]));
        if (t && t->pixelShift == 2 && !t->canvas.Empty())
            texture = t->canvas.Snapshot();
    }
    // Only this exact kind word passes indices and an index count. For any other kind both stay
    // zero.
    bool indexed = p->head.kind == 16390;
    // Points keep their default size where the other kinds keep texture
    // coordinates.
    bool points = p->head.kind == 16385;
    float pointSize = 0;
    if (points)
        memcpy(&pointSize, &p->texcoords, sizeof pointSize);
    RasterPrimitive r{p->head.kind, p->head.vertexCount, p->head.positions, p->head.colours,
                      points ? nullptr : static_cast<const float*>(p->texcoords), indexed ? IndexCount(p) : 0,
                      indexed ? static_cast<const uint16_t*>(p->indices) : nullptr, m ? m->colours : nullptr, nullptr,
                      pointSize};
    // Goes to the render target's canvas when one is set, otherwise to the drawn frame.
    TargetCanvas().Draw(r, texture);
}

void HeadlessGL::EndScene() { Trace("EndScene"); }

int HeadlessGL::ServiceCommands()
{
    Trace("ServiceCommands");
    return 0;
}

// ---------------------------------------------------------------------------
// Cameras and matrices

void HeadlessGL::SetCamera(int index, const GVector* position, const GVector* lookAt, const GVector* up)
{
    Guard guard(lock);
    Trace("SetCamera %d %s %s %s", index, Vector(position).c_str(), Vector(lookAt).c_str(), Vector(up).c_str());
    // A bad index or any null vector leaves the camera as it was, though the call has already been
    // traced.
    if (index < 0 || index > 2 || !position || !lookAt || !up)
        return;
    // The camera keeps lookAt as a direction. The view looks at position + lookAt, unlike
    // BuildLookAtMatrix, which takes lookAt as the target point.
    cameras_[index] = {*position, *lookAt, *up};
    LookAt(&views_[index], *position, *position + *lookAt, *up);
}

void HeadlessGL::LoadMatrix(const Matrix4* m)
{
    Guard guard(lock);
    Trace("LoadMatrix %s", Matrix(m).c_str());
    if (m)
        CurrentMatrix() = *m;
}

void HeadlessGL::SetViewMatrix(const Matrix4* m)
{
    Guard guard(lock);
    Trace("SetViewMatrix %s", Matrix(m).c_str());
    // Only the first view is set. Views 1 and 2 change only through SetCamera.
    if (m)
        views_[0] = *m;
}

void HeadlessGL::SetProjectionMatrix(const Matrix4* m)
{
    Guard guard(lock);
    Trace("SetProjectionMatrix %s", Matrix(m).c_str());
    // Only the first projection is set, and the next call that rebuilds projections overwrites it.
    if (m)
        projections_[0] = *m;
}

void HeadlessGL::GetCamera(int index, GVector* position, GVector* lookAt, GVector* up)
{
    Guard guard(lock);
    Trace("GetCamera %d", index);
    if (index < 0 || index > 2)
        return;
    if (position)
        *position = cameras_[index].position;
    if (lookAt)
        *lookAt = cameras_[index].direction;
    if (up)
        *up = cameras_[index].up;
}

void HeadlessGL::GetProjectionMatrix(int index, Matrix4* out)
{
    Guard guard(lock);
    Trace("GetProjectionMatrix %d", index);
    if (index >= 0 && index <= 2 && out)
        *out = projections_[index];
}

void HeadlessGL::GetMatrix(Matrix4* out)
{
    Guard guard(lock);
    Trace("GetMatrix");
    if (out)
        *out = stacks_[0].entries[stacks_[0].depth];
}

void HeadlessGL::GetViewMatrix(int index, Matrix4* out)
{
    Guard guard(lock);
    Trace("GetViewMatrix %d", index);
    if (index >= 0 && index <= 2 && out)
        *out = views_[index];
}

void HeadlessGL::SetMatrixMode(int mode)
{
    Guard guard(lock);
    matrixMode_ = mode;
    Trace("SetMatrixMode %d", mode);
}

void HeadlessGL::GetRenderTargetSize(float* width, float* height)
{
    Guard guard(lock);
    Trace("GetRenderTargetSize");
    float w, h;
    TargetSize(&w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// A push beyond the eighth entry keeps the top as it is.
void HeadlessGL::PushMatrix()
{
    Guard guard(lock);
    Trace("PushMatrix");
    MatrixStack& stack = stacks_[matrixMode_ < 0 ? 0 : 1];
    // Eight entries, so the depth stays within 0..7: a push from depth 7 is refused and logged.
    if (stack.depth + 1 >= 8) {
        Log("Headless: matrix stack overflow\n");
        return;
    }
    // The top is copied upward, so later changes apply to the copy and a pop restores the
    // original.
    stack.entries[stack.depth + 1] = stack.entries[stack.depth];
    ++stack.depth;
}

void HeadlessGL::PopMatrix()
{
    Guard guard(lock);
    Trace("PopMatrix");
    MatrixStack& stack = stacks_[matrixMode_ < 0 ? 0 : 1];
    // A pop at depth 0 does nothing, so the bottom entry is never lost.
    if (stack.depth > 0)
        --stack.depth;
}

void HeadlessGL::MultMatrix(const Matrix4* m)
{
    Guard guard(lock);
    Trace("MultMatrix %s", Matrix(m).c_str());
    // The current matrix is the first operand and m the second, with the result written back to
    // the current matrix.
    if (m)
        Matrix4Multiply(CurrentMatrix(), *m, &CurrentMatrix());
}

void HeadlessGL::LoadIdentity()
{
    Guard guard(lock);
    Trace("LoadIdentity");
    Matrix4Identity(&CurrentMatrix());
}

void HeadlessGL::Translate(const GVector* v)
{
    Guard guard(lock);
    Trace("Translate %s", Vector(v).c_str());
    if (v)
        Matrix4TranslateV(&CurrentMatrix(), *v);
}

void HeadlessGL::RotateQuaternion(const Quaternion* q)
{
    Guard guard(lock);
    Trace("RotateQuaternion %s", q ? Floats(&q->x, 4).c_str() : "null");
    if (q)
        Matrix4RotateQuaternion(&CurrentMatrix(), *q);
}

void HeadlessGL::Rotate(float radians, const GVector* axis)
{
    Guard guard(lock);
    Trace("Rotate %g %s", double(radians), Vector(axis).c_str());
    if (!axis)
        return;
    Matrix4 r;
    // Built from an axis and an angle, then applied the same way MultMatrix applies a matrix.
    Matrix4FromAxisAngle(&r, *axis, radians);
    Matrix4Multiply(CurrentMatrix(), r, &CurrentMatrix());
}

void HeadlessGL::Scale(const GVector* v)
{
    Guard guard(lock);
    Trace("Scale %s", Vector(v).c_str());
    if (v)
        Matrix4ScaleV(&CurrentMatrix(), *v);
}

// The three builders are pure: no lock, no driver state.
void HeadlessGL::BuildOrthographicMatrix(Matrix4* out, const GVector* minimum, const GVector* maximum)
{
    // Unlike the other operations, these take no lock and read no driver fields, so they may be
    // called from any thread.
    Trace("BuildOrthographicMatrix %s %s", Vector(minimum).c_str(), Vector(maximum).c_str());
    if (out && minimum && maximum)
        Orthographic(out, *minimum, *maximum);
}

void HeadlessGL::BuildProjectionMatrix(Matrix4* out, float fieldOfView, float aspect, float nearClip,
                                       float farClip)
{
    Trace("BuildProjectionMatrix %g %g %g %g", double(fieldOfView), double(aspect), double(nearClip),
          double(farClip));
    if (out)
        Perspective(out, fieldOfView, aspect, nearClip, farClip);
}

void HeadlessGL::BuildLookAtMatrix(Matrix4* out, const GVector* position, const GVector* lookAt,
                                   const GVector* up)
{
    Trace("BuildLookAtMatrix %s %s %s", Vector(position).c_str(), Vector(lookAt).c_str(), Vector(up).c_str());
    // Here lookAt is the target point itself, not a direction added to the position as in
    // SetCamera.
    if (out && position && lookAt && up)
        LookAt(out, *position, *lookAt, *up);
}

void HeadlessGL::SetViewport(float x, float y, float width, float height)
{
    Guard guard(lock);
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
    // The aspect must be updated first, because RebuildProjections reads aspect_.
    UpdateAspectFromTarget();
    RebuildProjections();
    Trace("SetViewport %s", Floats(viewport_, 4).c_str());
}

void HeadlessGL::GetViewport(float* out)
{
    Guard guard(lock);
    Trace("GetViewport");
    if (out)
        std::copy(viewport_, viewport_ + 4, out);
}

void HeadlessGL::SetScissor(float x, float y, float width, float height)
{
    Guard guard(lock);
    scissor_[0] = x;
    scissor_[1] = y;
    scissor_[2] = width;
    scissor_[3] = height;
    // Stored only. FillTarget applies it to clears while the scissor state is non-zero; 2D draws
    // are not clipped by it.
    Trace("SetScissor %s", Floats(scissor_, 4).c_str());
}

void HeadlessGL::GetScissor(float* out)
{
    Guard guard(lock);
    Trace("GetScissor");
    if (out)
        std::copy(scissor_, scissor_ + 4, out);
}

void HeadlessGL::SetProjectionOffset(float x, float y)
{
    Guard guard(lock);
    projectionOffset_[0] = x;
    projectionOffset_[1] = y;
    Trace("SetProjectionOffset %s", Floats(projectionOffset_, 2).c_str());
}

void HeadlessGL::GetProjectionOffset(float* x, float* y)
{
    Guard guard(lock);
    Trace("GetProjectionOffset");
    if (x)
        *x = projectionOffset_[0];
    if (y)
        *y = projectionOffset_[1];
}

// ---------------------------------------------------------------------------
// Fog

void HeadlessGL::SetFogMode(int mode)
{
    Guard guard(lock);
    // The fog settings are only stored and read back; nothing drawn here uses them.
    fogMode_ = mode;
    Trace("SetFogMode %d", mode);
}

void HeadlessGL::SetFogDensity(float density)
{
    Guard guard(lock);
    fogDensity_ = density;
    Trace("SetFogDensity %g", double(density));
}

void HeadlessGL::SetFogStart(float distance)
{
    Guard guard(lock);
    fogStart_ = distance;
    Trace("SetFogStart %g", double(distance));
}

void HeadlessGL::SetFogEnd(float distance)
{
    Guard guard(lock);
    fogEnd_ = distance;
    Trace("SetFogEnd %g", double(distance));
}

void HeadlessGL::SetFogColour(const float* rgba)
{
    Guard guard(lock);
    // A null colour leaves the stored colour as it was.
    if (rgba)
        std::copy(rgba, rgba + 4, fogColour_);
    Trace("SetFogColour %s", rgba ? Floats(fogColour_, 4).c_str() : "null");
}

void HeadlessGL::GetFogColour(float* rgba)
{
    Guard guard(lock);
    Trace("GetFogColour");
    if (rgba)
        std::copy(fogColour_, fogColour_ + 4, rgba);
}

void HeadlessGL::SetFogEnable(int flag)
{
    Guard guard(lock);
    // Any non-zero flag is stored as 1, so GetFogEnable answers only 0 or 1.
    fogEnable_ = flag ? 1 : 0;
    Trace("SetFogEnable %d", flag);
}

int HeadlessGL::GetFogEnable()
{
    Guard guard(lock);
    Trace("GetFogEnable");
    return fogEnable_;
}

// ---------------------------------------------------------------------------
// The fixed-function path: traced, no state.

void HeadlessGL::FixedFunction1(int flag) { Trace("FixedFunction1 %d", flag); }
// These calls keep no state; each leaves only its trace line.
void HeadlessGL::FixedFunction2(int value) { Trace("FixedFunction2 %d", value); }
void HeadlessGL::FixedFunction3(int value) { Trace("FixedFunction3 %d", value); }
void HeadlessGL::FixedFunction4() { Trace("FixedFunction4"); }
void HeadlessGL::FixedFunction5() { Trace("FixedFunction5"); }
void HeadlessGL::FixedFunction6() { Trace("FixedFunction6"); }
void HeadlessGL::FixedFunction7() { Trace("FixedFunction7"); }
void HeadlessGL::FixedFunction8() { Trace("FixedFunction8"); }
void HeadlessGL::FixedFunction9() { Trace("FixedFunction9"); }
void HeadlessGL::FixedFunction10(int flag) { Trace("FixedFunction10 %d", flag); }
void HeadlessGL::FixedFunction11(int value1, int value2) { Trace("FixedFunction11 %d %d", value1, value2); }
void HeadlessGL::FixedFunction12(int flag) { Trace("FixedFunction12 %d", flag); }
void HeadlessGL::FixedFunction13(int value, float reference)
{
    Trace("FixedFunction13 %d %g", value, double(reference));
}

// ---------------------------------------------------------------------------
// Lights

int HeadlessGL::AddLight(NQLight* light)
{
    Guard guard(lock);
    int slot = -1;
    // Takes the lowest free slot. A null light or a full table gives -1, and nothing is stored.
    for (int i = 0; light && i < kLights && slot < 0; ++i)
        if (!lights_[i].light)
            slot = i;
    if (slot >= 0)
        lights_[slot] = {light, 1};
    Trace("AddLight -> %d", slot);
    return slot;
}

void HeadlessGL::RemoveLight(int slot)
{
    Guard guard(lock);
    Trace("RemoveLight %d", slot);
    // Out-of-range slots are ignored. The freed slot can be reused by the next AddLight.
    if (slot >= 0 && slot < kLights)
        lights_[slot] = {nullptr, 0};
}

void HeadlessGL::EnableLight(int slot, int flag)
{
    Guard guard(lock);
    Trace("EnableLight %d %d", slot, flag);
    // Only an occupied slot can be enabled or disabled; the call does nothing for a free one.
    if (slot >= 0 && slot < kLights && lights_[slot].light)
        lights_[slot].enabled = flag;
}

NQLight* HeadlessGL::GetLight(int slot)
{
    Guard guard(lock);
    Trace("GetLight %d", slot);
    return slot >= 0 && slot < kLights ? lights_[slot].light : nullptr;
}

void HeadlessGL::UpdateLight(int slot, NQLight* light)
{
    Guard guard(lock);
    Trace("UpdateLight %d", slot);
    // Replaces the light only in an occupied slot and only with a non-null one, so this never
    // fills a free slot.
    if (slot >= 0 && slot < kLights && lights_[slot].light && light)
        lights_[slot].light = light;
}

// ---------------------------------------------------------------------------
// Programs

NQGLEffect* HeadlessGL::MakeProgram(const char* operation, std::string source,
                                     std::shared_ptr<const ProgramTable> table)
{
    // The caller holds the lock. The new program is owned through objects_ until DeleteObject or
    // the destructor deletes it.
    HeadlessProgram* program = new HeadlessProgram(this, nextId_++, std::move(source), std::move(table));
    RegisterObject(program);
    Trace("%s -> %s", operation, program->Name().c_str());
    return program;
}

NQGLEffect* HeadlessGL::CreateVertexProgram(const char* source, uint32_t length, int vertexFormat)
{
    Guard guard(lock);
    if (!source) {
        Trace("CreateVertexProgram null -> null");
        return nullptr;
    }
    char operation[64];
    // The longest text this can produce, with both numbers at their widest, is well under 64
    // characters.
    std::snprintf(operation, sizeof operation, "CreateVertexProgram %u %d", length, vertexFormat);
    std::shared_ptr<const ProgramTable> table;
    // When compiling fails, no object is made and null is returned.
    if (!CompileProgram(operation, source, length, kVertexProgramKind, &table))
        return nullptr;
    // The source is kept by length, so bytes past a NUL inside it are kept too.
    return MakeProgram(operation, std::string(source, length), std::move(table));
}

NQGLEffect* HeadlessGL::CreateFragmentProgram(const char* source, uint32_t length)
{
    Guard guard(lock);
    if (!source) {
        Trace("CreateFragmentProgram null -> null");
        return nullptr;
    }
    char operation[64];
    std::snprintf(operation, sizeof operation, "CreateFragmentProgram %u", length);
    std::shared_ptr<const ProgramTable> table;
    if (!CompileProgram(operation, source, length, kFragmentProgramKind, &table))
        return nullptr;
    return MakeProgram(operation, std::string(source, length), std::move(table));
}

NQGLEffect* HeadlessGL::LinkProgram(NQGLEffect* vertexProgram, NQGLEffect* fragmentProgram)
{
    Guard guard(lock);
    HeadlessProgram* vp = FindProgram(vertexProgram);
    HeadlessProgram* fp = FindProgram(fragmentProgram);
    std::string operation = "LinkProgram " + (vp ? vp->Name() : std::string("foreign")) + " " +
                            (fp ? fp->Name() : std::string("foreign"));
    // Both inputs must be programs made here, otherwise nothing is linked.
    if (!vp || !fp) {
        Trace("%s -> null", operation.c_str());
        return nullptr;
    }
    // The linked program is a new object holding both sources joined by a newline, with a table
    // from LinkProgramTables.
    return MakeProgram(operation.c_str(), vp->Source() + "\n" + fp->Source(),
                       LinkProgramTables(vp->Table(), fp->Table()));
}

void HeadlessGL::DeleteProgram(NQGLEffect* program, int kind)
{
    char operation[32];
    // The kind appears only in the trace; any object with that key is deleted.
    std::snprintf(operation, sizeof operation, "DeleteProgram %d", kind);
    DeleteObject(program, operation);
}

void HeadlessGL::SetVertexProgram(NQGLEffect* program)
{
    Guard guard(lock);
    HeadlessProgram* object = FindProgram(program);
    Trace("SetVertexProgram %s", program ? (object ? object->Name().c_str() : "foreign") : "null");
    // An unknown or foreign program clears the slot rather than storing a pointer the driver
    // cannot look up.
    vertexProgram_ = object ? program : nullptr;
}

void HeadlessGL::SetFragmentProgram(NQGLEffect* program)
{
    Guard guard(lock);
    HeadlessProgram* object = FindProgram(program);
    Trace("SetFragmentProgram %s", program ? (object ? object->Name().c_str() : "foreign") : "null");
    fragmentProgram_ = object ? program : nullptr;
}

void HeadlessGL::SetProgram(NQGLEffect* program)
{
    Guard guard(lock);
    HeadlessProgram* object = FindProgram(program);
    Trace("SetProgram %s", program ? (object ? object->Name().c_str() : "foreign") : "null");
    program_ = object ? program : nullptr;
}

void HeadlessGL::Reserved9() { Trace("Reserved9"); }

// ---------------------------------------------------------------------------
// Buffers

NQGLCB* HeadlessGL::CreateConstantBuffer(int size, int arg)
{
    Guard guard(lock);
    // The size must lie in 1..kMaxBufferBytes.
    if (size <= 0 || size > kMaxBufferBytes) {
        Trace("CreateConstantBuffer %d %d -> null", size, arg);
        return nullptr;
    }
    auto* buffer = new HeadlessCB(this, "cb", nextId_++, size_t(size));
    RegisterObject(buffer);
    Trace("CreateConstantBuffer %d %d -> %s", size, arg, buffer->Name().c_str());
    return buffer;
}

void HeadlessGL::DeleteConstantBuffer(NQGLCB* buffer) { DeleteObject(buffer, "DeleteConstantBuffer"); }

NQGLVB* HeadlessGL::CreateVertexBuffer(int vertexCount, int stride, int format, int arg)
{
    Guard guard(lock);
    // Computed in 64 bits: 70000 vertices of stride 70000 give 4,900,000,000, which is refused
    // instead of wrapping.
    int64_t size = int64_t(vertexCount) * stride;
    if (vertexCount <= 0 || stride <= 0 || size > kMaxBufferBytes) {
        Trace("CreateVertexBuffer %d %d %#x %d -> null", vertexCount, stride, format, arg);
        return nullptr;
    }
    auto* buffer = new HeadlessVB(this, nextId_++, size_t(size), format);
    RegisterObject(buffer);
    Trace("CreateVertexBuffer %d %d %#x %d -> %s", vertexCount, stride, format, arg, buffer->Name().c_str());
    return buffer;
}

void HeadlessGL::DeleteVertexBuffer(NQGLVB* buffer) { DeleteObject(buffer, "DeleteVertexBuffer"); }

NQGLIB* HeadlessGL::CreateIndexBuffer(int size, int bytesPerIndex, int arg)
{
    Guard guard(lock);
    if (size <= 0 || size > kMaxBufferBytes) {
        Trace("CreateIndexBuffer %d %d %d -> null", size, bytesPerIndex, arg);
        return nullptr;
    }
    // bytesPerIndex appears only in the trace; the store is size bytes whatever the index width.
    auto* buffer = new HeadlessIB(this, "ib", nextId_++, size_t(size));
    RegisterObject(buffer);
    Trace("CreateIndexBuffer %d %d %d -> %s", size, bytesPerIndex, arg, buffer->Name().c_str());
    return buffer;
}

void HeadlessGL::DeleteIndexBuffer(NQGLIB* buffer) { DeleteObject(buffer, "DeleteIndexBuffer"); }

// The trace shows each buffer with a checksum of its whole content.
void HeadlessGL::DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances)
{
    Guard guard(lock);
    // Generic so it serves both buffer types. The typed pointer comes from a dynamic_cast, so a
    // key of the wrong kind shows as foreign.
    auto describe = [](const void* key, auto* typed) {
        if (!key)
            return std::string("null");
        if (!typed)
            return std::string("foreign");
        const std::vector<uint8_t>& bytes = typed->Store().Bytes();
        char sum[16];
        std::snprintf(sum, sizeof sum, "#%08x", Checksum(bytes.data(), bytes.size()));
        return typed->Name() + " " + sum;
    };
    auto* vb = dynamic_cast<HeadlessVB*>(FindObject(vertices));
    auto* ib = dynamic_cast<HeadlessIB*>(FindObject(indices));
    const PrimitiveView* p = reinterpret_cast<const PrimitiveView*>(primitive);
    uint32_t count = p && p->vertexCount > 0 ? uint32_t(p->vertexCount) : 0;
    ++drawCalls_;
    // Instances of zero or fewer count as none. 300 vertices drawn 4 times add 1200 vertices and
    // 400 polygons.
    uint32_t drawn = count * uint32_t(instances > 0 ? instances : 0);
    frameVertices_ += drawn;
    framePolygons_ += drawn / 3;
    std::string detail;
    auto* full = reinterpret_cast<const PrimitiveDetail*>(p);
    // Nothing is recorded onto any canvas here; buffered draws are only counted and traced.
    if (TraceDetail() && full && full->indices)
        detail = " indices " + Sum(full->indices, 2 * size_t(IndexCount(full)));
    Trace("DrawBuffers %s %s %#x %u %d%s", describe(vertices, vb).c_str(), describe(indices, ib).c_str(),
          p ? p->kind : 0u, count, instances, detail.c_str());
}

// ---------------------------------------------------------------------------
// Options, states and the rest

NQGLOptions* HeadlessGL::GetOptions()
{
    Guard guard(lock);
    Trace("GetOptions");
    return &options_;
}

// Applies the choices of entries whose names are ours (compared with the
// choices applied before, since the engine edits the record GetOptions gave
// it in place); a new antialiasing choice resets the device, which the
// display-change handler reports.
void HeadlessGL::SetOptions(NQGLOptions* options)
{
    bool reset = false;
    {
        Guard guard(lock);
        int applied[kOptions];
        // Choices start from the last applied ones, so entries not named in the request keep their
        // value.
        std::copy(appliedChoices_, appliedChoices_ + kOptions, applied);
        for (int i = 0; options && options->entries && i < options->count; ++i) {
            const NQGLOption& wanted = options->entries[i];
            for (int k = 0; k < kOptions; ++k) {
                // Entries with no name or a name not ours are skipped. When a name repeats, the
                // last one wins.
                if (!wanted.name || std::strcmp(wanted.name, optionEntries_[k].name) != 0)
                    continue;
                int choices = 0;
                for (const char* const* c = static_cast<const char* const*>(optionEntries_[k].driverData); *c; ++c)
                    ++choices;
                // Clamped to the list: antialiasing asked at 5 becomes 2 ("4x"), and -1 becomes 0.
                applied[k] = std::clamp(wanted.choice, 0, choices - 1);
            }
        }
        // Only a change of antialiasing resets the device; sync and filtering changes are only
        // stored.
        reset = applied[kAntialiasingOption] != appliedChoices_[kAntialiasingOption];
        for (int k = 0; k < kOptions; ++k)
            optionEntries_[k].choice = appliedChoices_[k] = applied[k];
        Trace("SetOptions %d %d %d", applied[0], applied[1], applied[2]);
    }
    // Raised after the lock is released, like every handler call.
    if (reset)
        RaiseDisplayChange();
}

int HeadlessGL::GetState(int id)
{
    Guard guard(lock);
    Trace("GetState %d", id);
    // Ids outside 0..kStates-1 read as 0, and SetState ignores them.
    return id >= 0 && id < kStates ? states_[id] : 0;
}

void HeadlessGL::SetState(int id, int value)
{
    Guard guard(lock);
    Trace("SetState %d %d", id, value);
    if (id >= 0 && id < kStates)
        states_[id] = value;
}

void HeadlessGL::SetStageTexture(int stage, NQGLTexture* texture)
{
    // Takes no lock here because TextureName takes it itself.
    Trace("SetStageTexture %d %s", stage, TextureName(texture).c_str());
}

void HeadlessGL::SetTextureOption(NQGLTexture* texture, int option, int value)
{
    Trace("SetTextureOption %s %d %d", TextureName(texture).c_str(), option, value);
}

void HeadlessGL::SetRenderState(int state, int value) { Trace("SetRenderState %d %d", state, value); }

void HeadlessGL::SetTextureStageState(int stage, int state, int value)
{
    Trace("SetTextureStageState %d %d %d", stage, state, value);
}

void HeadlessGL::Reserved10() { Trace("Reserved10"); }

int HeadlessGL::Control(int code, void* pointer)
{
    // Handled before the lock is taken; Flip only traces.
    if (code == NQGL_CONTROL_FLIP) {
        Trace("Control %d", code);
        Flip();
        return 1;
    }
    Guard guard(lock);
    Trace("Control %d", code);
    switch (code) {
    case NQGL_CONTROL_VALUE:
        // Copies as many bytes as controlValue_ holds, so the caller's buffer must have at least
        // that many.
        if (pointer)
            std::memcpy(&controlValue_, pointer, sizeof controlValue_);
        return 1;
    case NQGL_CONTROL_SET_POINTER:
        controlPointer_ = pointer;
        return 1;
    case NQGL_CONTROL_GET_POINTER:
        if (pointer)
            *static_cast<void**>(pointer) = controlPointer_;
        return 1;
    default:
        // Unknown codes return 0 and change nothing.
        return 0;
    }
}

}  // namespace headless
