// The OpenGL render driver's drawing operations (opengldriver.h).
#include "drivers/nqglopengl/opengldriver.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drivers/nqglheadless/headlessraster.h"
#include "drivers/nqglheadless/headlessrecords.h"
#include "drivers/nqglopengl/glbuiltin.h"
#include "drivers/nqglopengl/gltexture.h"
#include "drivers/nqglopengl/sdlfunctions.h"
#include "nq/display/gimage.h"
#include "nq/supervisor/nqobject.h"

namespace nqglopengl {
namespace {

using Guard = std::lock_guard<std::mutex>;
using headless::MaterialView;
using headless::PrimitiveDetail;

// Bits of Clear's flag word. Each adds one GL buffer bit, and Clear first reopens that buffer's
// write mask, since an earlier draw may have closed it.
constexpr int kClearColour = 1, kClearDepth = 2, kClearStencil = 4;
// Material flag word bits.
constexpr uint32_t kBlendedMaterial = 0x1, kNoDepthWrites = 0x4, kNoDepthTest = 0x8, kAlphaTested = 0x10;
// UploadAlphaTest sends one more than the code, so that 0 in nq_AlphaFunc stays free for "no
// test". "Greater" reaches the program as 5.
constexpr int kAlphaGreater = 4;  // the alpha test's comparison codes count from "never"

// Blend modes by flag bit; the first is that of a blended material with no
// mode bit.
struct BlendMode {
    // The material flag bit that selects this mode; SceneState tests it against DrawFlags().
    uint32_t flag;
    GLenum source, destination;
};
// SceneState starts from the first entry and then takes the last entry whose bit is set. Flags 0x1
// alone give SRC_ALPHA, ONE_MINUS_SRC_ALPHA; flags 0x1 | 0x400 give ONE, ONE. Alpha is always
// blended as ONE, ONE_MINUS_SRC_ALPHA, whatever the mode.
const BlendMode kBlendModes[] = {
    {0x1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},     // blended
    {0x2, GL_SRC_ALPHA, GL_ONE},                     // "one": added in by alpha
    {0x20, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},    // "srcalpha"
    {0x40, GL_DST_COLOR, GL_ZERO},                   // "destcolor": multiplied in
    {0x400, GL_ONE, GL_ONE},                         // "oneone": added in
    {0x2000, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},        // "premultiplied"
};

// 0xAARRGGBB into red, green, blue, alpha.
void UnpackARGB(uint32_t v, float* out)
{
    // Each channel is scaled from 0..255 to 0..1. For example, 0x80FF0000 gives red 1, green 0,
    // blue 0 and alpha 128/255, about 0.502.
    out[0] = float(v >> 16 & 255) / 255, out[1] = float(v >> 8 & 255) / 255, out[2] = float(v & 255) / 255;
    out[3] = float(v >> 24) / 255;
}
// Indices into appliedChoices_: EndFrame reads vertical sync, and BuildBuiltins and SetOptions
// read filtering.
constexpr int kVerticalSyncOption = 0, kFilteringOption = 2;

// Vertex inputs by location, as glprogram.h binds them.
enum Attribute : GLuint { kPosition, kNormal, kTexCoord, kTexCoord2, kTangent, kBinormal, kColour, kAttributes };

// Buffer layouts by format word: byte offsets of each input, -1 absent.
struct VertexLayout {
    // The format word of the vertex buffer, as GetUsage returns it; LayoutOf matches it exactly.
    int format;
    // Bytes from one vertex to the next, passed as the stride of every input.
    int stride;
    // By Attribute. DrawBuffers reads colour as four normalised unsigned bytes, the texture
    // coordinates as two floats and every other input as three floats.
    int offsets[kAttributes];
};

// The strides follow from the offsets. In 0x112, the position (12 bytes) is at 0, the normal (12)
// at 12 and the texture coordinate (8) at 24, 32 in all. In 0x142, the colour's 4 bytes sit at 12
// and the texture coordinate at 16, 24 in all. A format not listed here draws nothing through
// DrawBuffers.
const VertexLayout kLayouts[] = {
    {0x112, 32, {0, 12, 24, -1, -1, -1, -1}},
    {0x212, 40, {0, 12, 24, 32, -1, -1, -1}},
    {0x142, 24, {0, -1, 16, -1, -1, -1, 12}},
    {0x42, 16, {0, -1, -1, -1, -1, -1, 12}},
    {0x140312, 56, {0, 12, 24, -1, 32, 44, -1}},
    {0x500412, 64, {0, 12, 24, 32, 40, 52, -1}},
};

// Linear search over the six layouts; null for an unknown format word.
const VertexLayout* LayoutOf(int format)
{
    for (const VertexLayout& layout : kLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

// Extra names GetString answers while the driver is valid. Any other name besides the renderer and
// version names then gets null, without asking the base.
const struct {
    const char* name;
    const char* value;
} kStrings[] = {
    {"isnewhardware", "1"},
};

// Set once the constructor has the context. The constructor marks the driver invalid unless both
// are found, so the draw paths call them without checking for null.
PFNGLCLIPCONTROLPROC g_clipControl = nullptr;
PFNGLTEXTUREBARRIERPROC g_textureBarrier = nullptr;

// The GL mode of a kind drawn from its arrays; false for kinds drawn as
// nothing.
bool SceneMode(int kind, GLenum* mode)
{
    // Kinds 6 and 7 are also the indexed kinds in DrawScenePrimitive and DrawBuffers. Any kind
    // above 8 or below 0 returns false, and the caller draws nothing.
    switch (kind) {
    case 0:
    case 2: *mode = GL_LINE_STRIP; return true;
    case 3: *mode = GL_LINES; return true;
    case 1:
    case 8: *mode = GL_POINTS; return true;
    case 4:
    case 6: *mode = GL_TRIANGLES; return true;
    case 5:
    case 7: *mode = GL_TRIANGLE_STRIP; return true;
    default: return false;
    }
}

// True when four corners span an axis-aligned rectangle (two x values and
// two y values, each taken twice).
bool IsAxisRectangle(const float* positions)
{
    // Counts the corners that share the first corner's value on this axis. At most one other value
    // is allowed.
    auto twoValuesTwice = [positions](int axis) {
        float first = positions[axis];
        int same = 0;
        float other = first;
        // Example with x values 10, 20, 10, 20: same reaches 2 and other becomes 20, so the axis
        // passes. With 10, 10, 10, 20, same is 3 and the axis fails. With 10, 20, 30, 10, the
        // third value is neither 10 nor 20, so it fails at once.
        for (int i = 0; i < 4; ++i) {
            float v = positions[3 * i + axis];
            if (v == first)
                ++same;
            else if (other == first)
                other = v;
            else if (v != other)
                return false;
        }
        // Exactly two corners must take the first value; the loop has already ensured that the
        // rest share a single other value.
        return same == 2;
    };
    // Both x and y must pass. A rotated square therefore fails and goes to DrawScreenPair.
    return twoValuesTwice(0) && twoValuesTwice(1);
}

// A matrix of the engine's (rows, points as columns) into a program.
void Upload(GLint at, const Matrix4& m)
{
    // GL_TRUE transposes, since the engine keeps rows. A uniform the program does not have
    // (location -1) is skipped.
    if (at >= 0)
        glUniformMatrix4fv(at, 1, GL_TRUE, m.m);
}

// Streams arrays of floats into the stream buffer as consecutive blocks and
// points the inputs at them; an absent array takes the constant given.
struct StreamArray {
    // The input location the array feeds.
    Attribute input;
    // When null, the input is disabled and reads constant for every vertex.
    const float* data;  // null: constant
    // Components per vertex, and the count passed to glVertexAttribPointer.
    int size;           // floats per vertex
    // Used only when data is null. It is set with glVertexAttrib4fv, so all four components count.
    float constant[4];
};

// The arrays go into one buffer, end to end, in the order given. For example, 10 vertices with a
// 3-float position and a 4-float colour give 120 bytes at offset 0 and 160 bytes at offset 120.
void StreamArrays(GLuint buffer, const StreamArray* arrays, int count, int vertices)
{
    // The size of the buffer covers only the arrays that are present; constants take no space.
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        if (arrays[i].data)
            total += size_t(arrays[i].size) * size_t(vertices) * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Reallocating with no data drops the previous draw's contents before the new ones are
    // written.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_STREAM_DRAW);
    // Disables all seven inputs, so that an array left enabled by an earlier draw cannot feed an
    // input this draw gives no array for.
    for (GLuint input = 0; input < kAttributes; ++input)
        glDisableVertexAttribArray(input);
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        const StreamArray& a = arrays[i];
        if (!a.data) {
            // The generic attribute value takes effect because the input stays disabled.
            glVertexAttrib4fv(a.input, a.constant);
            continue;
        }
        size_t bytes = size_t(a.size) * size_t(vertices) * sizeof(float);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), a.data);
        glEnableVertexAttribArray(a.input);
        // With a buffer bound, the pointer argument is a byte offset into it.
        glVertexAttribPointer(a.input, a.size, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(offset));
        offset += bytes;
    }
}

// Screen-space kinds that DrawScreenPrimitive treats apart: points are turned into squares, and
// the triangles are the only indexed screen kind.
constexpr uint32_t kScreenPoints = 16385, kScreenTriangles = 16390;
// A 3D kind with this bit has positions in fractions of the target from its
// top-left corner (x right, y down), drawn with no matrices, light or fog:
// the glow's composite quad.
constexpr uint32_t kTargetFractions = 0x8000;

// Screen points as the headless pictures draw them: each a square of the
// primitive's point size about its vertex, texture coordinates 0 to 1 across
// it, in the vertex's colour (the material's without colours), covering the
// pixels whose centres lie in it, edges included. Each square is given as
// the rectangle of whole pixels those centres fill (GL's own rule leaves out
// centres on the right and bottom edges), its texture coordinates carried
// on to the new edges; as indexed triangles, at most as many points as
// 16-bit indices reach.
struct PointSquares {
    // Three floats a corner for positions, four for colours and two for texture coordinates, with
    // four corners a point.
    std::vector<float> positions, colours, texcoords;
    // Six indices a point: two triangles over its four corners.
    std::vector<uint16_t> indices;
};

// False when nothing is left to draw, and then the caller draws nothing.
bool ExpandScreenPoints(const PrimitiveDetail& p, const float* materialColour, PointSquares* out)
{
    // The colour used when the primitive has no colours and there is no material.
    static const float kWhite[4] = {1, 1, 1, 1};
    float size = 0;
    // The bits of the texcoords pointer field are read as a float.
    std::memcpy(&size, &p.texcoords, sizeof size);  // the point size is kept where texture coordinates are
    // Capped at 16384 points. Four corners each gives 65536 corners, so the highest index, 65535,
    // still fits in 16 bits.
    const int count = std::min(p.head.vertexCount, 65536 / 4);
    // The test !(size > 0) also rejects a NaN size.
    if (!(size > 0) || count <= 0 || !p.head.positions)
        return false;
    // The pixel edges around the centres within lo..hi, and the texture
    // coordinate there.
    auto span = [size](float lo, float hi, float edges[2], float coordinates[2]) {
        // The first pixel whose centre (edge + 0.5) is at or past lo.
        edges[0] = std::ceil(lo - 0.5f);
        // One past the last pixel whose centre is at or before hi. Example: centre 10, size 3
        // gives lo 8.5 and hi 11.5, so the edges are 8 and 12, covering centres 8.5 to 11.5
        // inclusive.
        edges[1] = std::floor(hi - 0.5f) + 1;
        // The coordinates run from 0 at lo to 1 at hi and are carried on to the whole-pixel edges.
        // In the example above, that gives (8 - 8.5) / 3, about -0.167, and (12 - 8.5) / 3, about
        // 1.167.
        coordinates[0] = (edges[0] - lo) / size;
        coordinates[1] = (edges[1] - lo) / size;
        // Empty when no centre falls inside. Size 0.5 at 10.0 gives lo 9.75 and hi 10.25, so both
        // edges are 10.
        return edges[1] > edges[0];
    };
    // Half the point size, the distance from the vertex to each side of its square.
    const float h = size * 0.5f;
    for (int i = 0; i < count; ++i) {
        const float* at = p.head.positions + 3 * i;
        float xs[2], ys[2], us[2], vs[2];
        // A point with a non-finite position, or one that covers no pixel centre on either axis,
        // is skipped without adding corners.
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !span(at[0] - h, at[0] + h, xs, us) ||
            !span(at[1] - h, at[1] + h, ys, vs))
            continue;
        // Per-vertex colour first, then the material's colour, then white.
        const float* colour = p.head.colours ? p.head.colours + 4 * i : materialColour ? materialColour : kWhite;
        // The index of this square's first corner. The cap on count keeps it within 16 bits.
        const auto first = uint16_t(out->positions.size() / 3);
        for (int corner = 0; corner < 4; ++corner) {
            // Corner bits: 0 is (left, top), 1 is (right, top), 2 is (left, bottom) and 3 is
            // (right, bottom).
            const int cx = corner & 1, cy = corner >> 1;
            out->positions.insert(out->positions.end(), {xs[cx], ys[cy], at[2]});
            out->colours.insert(out->colours.end(), colour, colour + 4);
            out->texcoords.insert(out->texcoords.end(), {us[cx], vs[cy]});
        }
        // Two triangles, (0, 1, 2) and (1, 3, 2), share the diagonal from corner 1 to corner 2.
        for (int k : {0, 1, 2, 1, 3, 2})
            out->indices.push_back(uint16_t(first + k));
    }
    // Empty when every point was skipped.
    return !out->indices.empty();
}

}  // namespace

// Looked up on first use and kept.
GLint OpenGLDriver::BuiltinProgram::At(const char* name)
{
    // Names not found in the program are cached as -1 too. Later glUniform calls with -1 do
    // nothing, and the program is not asked again.
    auto found = uniforms.find(name);
    if (found != uniforms.end())
        return found->second;
    GLint at = glGetUniformLocation(program, name);
    uniforms.emplace(name, at);
    return at;
}

// ---------------------------------------------------------------------------
// Life cycle

OpenGLDriver::OpenGLDriver(const headless::StartSettings& settings) : HeadlessGL(settings)
{
    // These four states start off before the base is used.
    for (int id : {NQGL_STATE_FLIP_TARGET_PROJECTION, NQGL_STATE_FLIP_PROJECTION, NQGL_STATE_MIRROR_VIEW,
                   NQGL_STATE_PARTICLE_EFFECTS})
        states_[id] = 0;
    // Texture stages start at the defaults, as SetMaterial restores them.
    std::copy_n(kDefaultStages, kStages, stages_);
    // Held through setup, since the context and SDL are opened here.
    Guard guard(lock);
    // SDL is loaded here, for the driver that is chosen, not when the
    // plug-in is opened.
    if (!LoadSDL(&invalidReason_) || !context_.Open(&invalidReason_))
        return;
    // Both entry points are needed: clip control is set once below, and the texture barrier is
    // called before every screen draw.
    g_clipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(eglGetProcAddress("glClipControl"));
    g_textureBarrier = reinterpret_cast<PFNGLTEXTUREBARRIERPROC>(eglGetProcAddress("glTextureBarrier"));
    if (!g_clipControl || !g_textureBarrier) {
        invalidReason_ = "no clip control or texture barrier (OpenGL 4.5)";
        context_.Close();
        return;
    }
    // Window row 0 becomes the top of the picture, so targets store rows top first. glReadPixels
    // then hands rows to the window in that order, and the scissor's top-left fractions count rows
    // the same way. Depth runs 0 to 1.
    g_clipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // valid_ stays false unless the frames and the built-in programs were all made. Ready() then
    // refuses every later GL call.
    valid_ = ResizeFrames() && BuildBuiltins();
    if (!valid_) {
        invalidReason_ = "the driver's own frame buffers or programs can't be made";
        return;
    }
    // Logged only when the driver came up fully.
    headless::Log("OpenGL: %s, %s\n", context_.Renderer().c_str(), context_.Version().c_str());
}

OpenGLDriver::~OpenGLDriver()
{
    // Without a current context nothing can be deleted, so the destructor returns before touching
    // any GL object.
    Guard guard(lock);
    if (!context_.MakeCurrent())
        return;
    // Linked pairs are made by DrawingProgram with no owner and belong to pairs_ alone.
    for (auto& pair : pairs_)
        delete pair.second;
    pairs_.clear();
    // Every texture copy and render target the engine did not delete.
    for (auto& entry : glTextures_)
        FreeTarget(&entry.second);
    for (auto& entry : buffers_)
        glDeleteBuffers(1, &entry.second.name);
    FreeTarget(&frame_);
    FreeTarget(&presented_);
    GLuint buffers[] = {streamVertices_, streamIndices_};
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteTextures(1, &white_);
    glDeleteSamplers(1, &nearest_);
    glDeleteProgram(screen_.program);
    glDeleteProgram(scene_.program);
    for (auto& entry : sceneVariants_)
        glDeleteProgram(entry.second.program);
    // Programs and buffers the engine left behind go while the context is
    // still there.
    std::map<const void*, headless::HeadlessObject*> leftovers;
    leftovers.swap(objects_);
    for (auto& entry : leftovers) {
        // Called before delete on each object.
        entry.second->Orphan();
        delete entry.second;
    }
}

int OpenGLDriver::IsValid()
{
    // Logs why the driver is skipped, as the constructor recorded it.
    if (!valid_) {
        headless::Log("OpenGL: no usable OpenGL (%s); the driver is skipped\n", invalidReason_.c_str());
        return 0;
    }
    // A valid driver defers to the base's own checks.
    return HeadlessGL::IsValid();
}

// Each GL path calls this under the lock. It makes the context current on the calling thread, so
// any thread may call into the driver.
bool OpenGLDriver::Ready() { return valid_ && context_.MakeCurrent(); }

// Rebuilds the target from nothing. Its flags are saved first, because FreeTarget resets every
// field.
bool OpenGLDriver::MakeTarget(GLTarget* target, int width, int height, bool withDepth, GLenum colourFormat)
{
    uint32_t flags = target->flags;
    FreeTarget(target);
    target->width = width;
    target->height = height;
    target->flags = flags;
    glGenTextures(1, &target->texture);
    glBindTexture(GL_TEXTURE_2D, target->texture);
    // The depth-value format is one float a texel, swizzled so it samples as grey with alpha 1.
    if (colourFormat == GL_R32F) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    // A target has one level, so mip-mapped filters are never chosen for it.
    ApplySampling(GL_TEXTURE_2D, flags, false, filtering_);
    glGenFramebuffers(1, &target->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    // Depth and stencil share one 24/8 renderbuffer.
    if (withDepth) {
        glGenRenderbuffers(1, &target->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target->depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->depth);
    }
    // Completeness is checked before the clear, and the clear runs either way.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The scissor is disabled so the whole new target clears: colour to transparent black, depth
    // to 1 and stencil to 0.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (withDepth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    // MakeTarget left the new framebuffer bound; this restores the current target and its scissor.
    BindTarget();
    return complete;
}

// Each name is deleted only if it exists. The reset also clears deferred, so Realise does nothing
// for a freed target.
void OpenGLDriver::FreeTarget(GLTarget* target)
{
    if (target->framebuffer)
        glDeleteFramebuffers(1, &target->framebuffer);
    if (target->depth)
        glDeleteRenderbuffers(1, &target->depth);
    if (target->texture)
        glDeleteTextures(1, &target->texture);
    *target = GLTarget();
}

// The display's drawn and presented frames at the display's size.
bool OpenGLDriver::ResizeFrames()
{
    // At least 1 x 1, even before a display mode is set.
    int width = std::max(displayWidth, 1), height = std::max(displayHeight, 1);
    // A locked copy of the old size is dropped with the old frames.
    lockedPixels_.clear();
    // frame_ receives the drawing and has depth; presented_ holds only the last finished frame's
    // colour.
    return MakeTarget(&frame_, width, height, true) && MakeTarget(&presented_, width, height, false);
}

// A render target is given storage on first use. Without a render target, with an unknown handle,
// or with a texture that has no framebuffer, drawing goes to frame_.
GLTarget* OpenGLDriver::CurrentTarget()
{
    if (!renderTarget_)
        return &frame_;
    auto found = glTextures_.find(&renderTarget_->handle);
    if (found != glTextures_.end())
        Realise(&found->second);
    return found != glTextures_.end() && found->second.framebuffer ? &found->second : &frame_;
}

void OpenGLDriver::BindTarget()
{
    // Framebuffer and scissor are set together, since the scissor is computed in the target's own
    // pixels.
    GLTarget* target = CurrentTarget();
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    ApplyScissor(*target);
}

// The scissor rectangle, fractions of the target from its top-left corner,
// while state 14 is on.
void OpenGLDriver::ApplyScissor(const GLTarget& target)
{
    // State 14 off means the scissor test is off.
    if (!states_[NQGL_STATE_SCISSOR]) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Rounds a fraction to a pixel edge and clamps it to 0..size.
    auto at = [](float fraction, int size) {
        return int(std::clamp(std::lround(double(fraction) * size), 0L, long(size)));
    };
    // Example: scissor 0.25, 0.5, 0.5, 0.25 on 800 x 600 gives x0 200, y0 300, x1 600 and y1 450,
    // so glScissor gets (200, 300, 400, 150).
    int x0 = at(scissor_[0], target.width), y0 = at(scissor_[1], target.height);
    int x1 = at(scissor_[0] + scissor_[2], target.width), y1 = at(scissor_[1] + scissor_[3], target.height);
    glEnable(GL_SCISSOR_TEST);
    // A rectangle that rounds to nothing, or is inverted, becomes zero-sized, which clips every
    // pixel.
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// ---------------------------------------------------------------------------
// Display, window and frames

int OpenGLDriver::SetDisplayMode(int mode, const char* title)
{
    // The base sets the mode first; the lock is taken only afterwards.
    int result = HeadlessGL::SetDisplayMode(mode, title);
    Guard guard(lock);
    if (!result || !Ready())
        return result;
    // The frames follow the new display size; the result is not checked here.
    ResizeFrames();
    if (GLWindow::DisplayPresent()) {
        std::string error;
        // The window is full screen when the chosen mode's extra word has the full-screen bit.
        bool fullScreen = modes_[size_t(modeIndex_)].extra[0] & kFullScreenMode;
        // A window that cannot be shown is logged, and drawing goes on off screen.
        if (!window_.Show(displayWidth, displayHeight, title_.c_str(), fullScreen, &error))
            headless::Log("OpenGL: no window (%s); drawing on without one\n", error.c_str());
    }
    return result;
}

void OpenGLDriver::Finish()
{
    Guard guard(lock);
    if (Ready())
        glFinish();
}

void OpenGLDriver::CaptureMouse(int flag)
{
    HeadlessGL::CaptureMouse(flag);
    Guard guard(lock);
    // Relative mouse mode is set only when there is a window; the flag is recorded either way.
    mouseCaptured_ = flag;
    if (window_.IsOpen())
        SDL().SetRelativeMouseMode(flag ? SDL_TRUE : SDL_FALSE);
}

void OpenGLDriver::SetTextInput(int flag)
{
    HeadlessGL::SetTextInput(flag);
    Guard guard(lock);
    // Recorded for the driver; the base was told first.
    textWanted_ = flag;
}

char* OpenGLDriver::GetClipboardText()
{
    {
        // The lock covers only the SDL path. It is released before the base is asked.
        Guard guard(lock);
        if (window_.IsOpen()) {
            // SDL's string is copied with strdup, so the caller gets C-heap memory; SDL's own copy
            // is released with SDL's free.
            char* text = SDL().HasClipboardText() ? SDL().GetClipboardText() : nullptr;
            char* copy = text ? strdup(text) : nullptr;
            SDL().free(text);
            return copy;
        }
    }
    return HeadlessGL::GetClipboardText();
}

void OpenGLDriver::SetClipboardText(const char* text, int length)
{
    HeadlessGL::SetClipboardText(text, length);
    Guard guard(lock);
    if (window_.IsOpen() && text)
        SDL().SetClipboardText(clipboard_.c_str());
}

int OpenGLDriver::EndFrame()
{
    // The base ends its frame first.
    int result = HeadlessGL::EndFrame();
    Guard guard(lock);
    if (!Ready())
        return result;
    // The finished frame is copied to presented_, so that LockFrameBuffer and the window read a
    // finished picture while the next frame draws into frame_.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, presented_.framebuffer);
    // Blits obey the scissor, so it is turned off here. BindTarget at the end restores it.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, frame_.width, frame_.height, 0, 0, presented_.width, presented_.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (window_.IsOpen()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, presented_.framebuffer);
        int pitch = 0;
        // When the window lends its pixels, they are read straight into them.
        if (void* direct = window_.LockPixels(presented_.width, presented_.height, &pitch)) {
            // Straight into the window's pixels: no copy, no conversion.
            glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
            glReadPixels(0, 0, presented_.width, presented_.height, GL_BGRA, GL_UNSIGNED_BYTE, direct);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            window_.ShowLocked();
        } else {
            // Otherwise the pixels go through a tightly packed copy, with a pitch of width * 4.
            std::vector<uint8_t> pixels(size_t(presented_.width) * size_t(presented_.height) * 4);
            glReadPixels(0, 0, presented_.width, presented_.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            window_.Present(pixels.data(), presented_.width, presented_.height, presented_.width * 4);
        }
        // Waits for the display refresh only while the vertical sync option is on.
        if (appliedChoices_[kVerticalSyncOption])
            window_.WaitForRefresh();
    }
    BindTarget();
    return result;
}

const char* OpenGLDriver::GetString(const char* name)
{
    // While valid, only the names below are answered and anything else gives null. The base
    // answers only for an invalid driver.
    if (name && valid_) {
        if (std::strcmp(name, "GL_RENDERER") == 0)
            return context_.Renderer().c_str();
        if (std::strcmp(name, "GL_VERSION") == 0)
            return context_.Version().c_str();
        if (std::strcmp(name, "hardwaredesc") == 0)
            return context_.Renderer().c_str();
        for (const auto& s : kStrings)
            if (std::strcmp(name, s.name) == 0)
                return s.value;
        return nullptr;
    }
    return HeadlessGL::GetString(name);
}

// The pointer stays usable until the next lock or ResizeFrames, which resize or clear the vector.
void* OpenGLDriver::LockFrameBuffer(int* pitch)
{
    Guard guard(lock);
    if (!Ready())
        return nullptr;
    lockedPixels_.resize(size_t(presented_.width) * size_t(presented_.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, presented_.framebuffer);
    // An alignment of 4 matches rows of width * 4 bytes, so the pitch returned is exact.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, presented_.width, presented_.height, GL_BGRA, GL_UNSIGNED_BYTE, lockedPixels_.data());
    BindTarget();
    if (pitch)
        *pitch = presented_.width * 4;
    return lockedPixels_.data();
}

// BindTarget applies the scissor first, so while the scissor state is on, only its rectangle is
// cleared.
void OpenGLDriver::Clear(uint32_t flags)
{
    Guard guard(lock);
    if (!Ready())
        return;
    BindTarget();
    GLbitfield bits = 0;
    if (flags & kClearColour) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        glDepthMask(GL_TRUE);
        glClearDepth(clearDepth_);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glStencilMask(0xFF);
        glClearStencil(clearStencil_);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

// ---------------------------------------------------------------------------
// Textures and render targets

// A render target with point filtering, or with flag 0x04000000, keeps
// depth values (the shadow maps): one 32-bit float a texel, read as grey.
static bool KeepsDepthValues(uint32_t flags)
{
    // Point filtering (0x10000000 alone in the filter bits) or bit 0x04000000 selects this. For
    // example, 0x18000000 (anisotropic) shares bit 0x08000000 but not the exact point value, so it
    // does not.
    return (flags & 0x18000000) == 0x10000000 || (flags & 0x04000000);
}

NQGLTexture* OpenGLDriver::CreateTexture(GImage* image, uint32_t flags)
{
    // The base makes the handle; the GL copy is added only when the driver is ready.
    NQGLTexture* handle = HeadlessGL::CreateTexture(image, flags);
    Guard guard(lock);
    if (!handle || !Ready())
        return handle;
    // An entry is made even when the upload fails. Its texture stays 0, TextureOf then returns
    // null, and the draws use white.
    GLTarget& t = glTextures_[handle];
    t.flags = flags;
    t.width = handle->width;
    t.height = handle->height;
    // An image without pixels is a render target. Its storage waits for Realise, when it is first
    // drawn to or sampled.
    if (!image->ptr) {
        t.deferred = true;
        return handle;
    }
    GLImageTexture uploaded = UploadImage(*image, flags);
    t.texture = uploaded.name;  // 0: drawn as white
    t.kind = uploaded.kind;
    t.hasLevels = uploaded.hasLevels;
    if (t.texture) {
        // Sampling is applied while UploadImage's binding is still current.
        ApplySampling(t.kind, flags, t.hasLevels, filtering_);
        // The base's copy of the pixels is for its own pictures; this driver
        // draws from the GL copy alone.
        if (headless::HeadlessTexture* own = FindTexture(handle)) {
            own->canvas = headless::Canvas();
            own->bytes = headless::SurfaceMemory();
        }
    }
    return handle;
}

// Makes a render target's storage on its first use.
void OpenGLDriver::Realise(GLTarget* target)
{
    // Only targets that CreateTexture left deferred get storage. MakeTarget resets deferred, so
    // this runs once.
    if (!target->deferred)
        return;
    int width = target->width, height = target->height;
    // The new target is cleared whatever masks the last draw left.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The target always has depth; its colour is float grey for depth-value targets and RGBA8
    // otherwise.
    if (!MakeTarget(target, width, height, true, KeepsDepthValues(target->flags) ? GL_R32F : GL_RGBA8))
        headless::Log("OpenGL: render target %dx%d is incomplete\n", width, height);
}

// A new filtering choice reaches every texture at once.
void OpenGLDriver::SetOptions(NQGLOptions* options)
{
    HeadlessGL::SetOptions(options);
    Guard guard(lock);
    // Nothing is rebound unless the applied filtering choice differs from the one already in use.
    if (!Ready() || filtering_ == appliedChoices_[kFilteringOption])
        return;
    filtering_ = appliedChoices_[kFilteringOption];
    for (auto& entry : glTextures_) {
        GLTarget& t = entry.second;
        if (!t.texture)
            continue;
        // Each texture is bound on whichever unit is active, since glTexParameter acts on the
        // bound texture.
        glBindTexture(t.kind, t.texture);
        ApplySampling(t.kind, t.flags, t.hasLevels, filtering_);
    }
}

// ---------------------------------------------------------------------------
// Fixed-function states

// A new material starts from the default stages (its base texture times
// the lit colour) and the alpha test its flags ask for.
int OpenGLDriver::SetMaterial(NQMaterial* material)
{
    int result = HeadlessGL::SetMaterial(material);
    Guard guard(lock);
    // Both stages and the alpha test return to their defaults, so a setting from the last material
    // does not carry over.
    std::copy_n(kDefaultStages, kStages, stages_);
    alphaTest_.on = false;
    return result;
}

void OpenGLDriver::FixedFunction12(int flag)
{
    HeadlessGL::FixedFunction12(flag);
    Guard guard(lock);
    // Turns the test on or off and keeps the last function and reference.
    alphaTest_.on = flag != 0;
}

void OpenGLDriver::FixedFunction13(int value, float reference)
{
    HeadlessGL::FixedFunction13(value, reference);
    Guard guard(lock);
    // Setting a function also turns the test on.
    alphaTest_ = {true, value, reference};
}

// Of the render states only the texture factor (60) reaches the stages.
void OpenGLDriver::SetRenderState(int state, int value)
{
    HeadlessGL::SetRenderState(state, value);
    Guard guard(lock);
    // Kept as 0xAARRGGBB; UseStages unpacks it into nq_TextureFactor.
    if (state == 60)
        textureFactor_ = uint32_t(value);
}

// A handle a proxy recorded is the proxy's record, whose first member is
// this driver's handle.
void OpenGLDriver::SetStageTexture(int stage, NQGLTexture* texture)
{
    HeadlessGL::SetStageTexture(stage, texture);
    Guard guard(lock);
    // Stages outside 0..kStages-1 are ignored here, after the base has seen them.
    if (stage < 0 || stage >= kStages)
        return;
    // A handle that is not this driver's is taken as a proxy record. Its driverTexture is used if
    // that one is this driver's. Otherwise the stage gets null, and UseStages falls back to the
    // material's texture.
    if (texture && !FindTexture(texture))
        texture = FindTexture(static_cast<NQGLTexture*>(texture->driverTexture)) ?
                      static_cast<NQGLTexture*>(texture->driverTexture) : nullptr;
    stages_[stage].texture = texture;
}

void OpenGLDriver::SetTextureStageState(int stage, int state, int value)
{
    HeadlessGL::SetTextureStageState(stage, state, value);
    static const struct {
        int state;
        int TextureStage::*field;
    } kFields[] = {
        {1, &TextureStage::colourOp},  {2, &TextureStage::colourArg1}, {3, &TextureStage::colourArg2},
        {4, &TextureStage::alphaOp},   {5, &TextureStage::alphaArg1},  {6, &TextureStage::alphaArg2},
        {32, &TextureStage::constant},
    };
    Guard guard(lock);
    if (stage < 0 || stage >= kStages)
        return;
    // Only states 1 to 6 and 32 reach the stages; the table maps each one to its field.
    for (const auto& f : kFields)
        if (f.state == state)
            stages_[stage].*f.field = value;
}

void OpenGLDriver::SetRenderTarget(NQGLTexture* target, int arg)
{
    HeadlessGL::SetRenderTarget(target, arg);
    Guard guard(lock);
    // The new target is bound at once, with its own scissor.
    if (Ready())
        BindTarget();
}

void OpenGLDriver::DeleteTexture(NQGLTexture* texture)
{
    HeadlessGL::DeleteTexture(texture);
    Guard guard(lock);
    auto found = glTextures_.find(texture);
    // A handle without a GL entry has nothing more to release.
    if (found == glTextures_.end())
        return;
    if (Ready())
        FreeTarget(&found->second);
    // The entry is erased even when the GL names cannot be deleted.
    glTextures_.erase(found);
    // If the deleted texture was the render target, CurrentTarget now falls back to frame_.
    if (Ready())
        BindTarget();
}

// The GL texture of a handle of this driver; null for others and for images
// it has no GL copy of.
const GLTarget* OpenGLDriver::TextureOf(NQGLTexture* handle)
{
    // FindTexture confirms the handle belongs to this driver before the map is searched; otherwise
    // the result is null.
    auto found = handle && FindTexture(handle) ? glTextures_.find(handle) : glTextures_.end();
    // A render target sampled before it was ever drawn to gets its storage now.
    if (found != glTextures_.end())
        Realise(&found->second);
    // Null also for an image whose upload failed, with texture 0.
    return found != glTextures_.end() && found->second.texture ? &found->second : nullptr;
}

// The 2D texture of a slot of the current material, or the white texture.
GLuint OpenGLDriver::MaterialTexture(int slot)
{
    // A null material, an empty slot, or a texture without a GL copy all give white.
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    const GLTarget* t = m && m->textures[slot] ? TextureOf(static_cast<NQGLTexture*>(*m->textures[slot])) : nullptr;
    // A cube map gives white as well, since the scene program samples 2D textures on these units.
    return t && t->kind == GL_TEXTURE_2D ? t->texture : white_;
}

// Binds a program's texture to its unit by its kind; a texture the driver
// has no copy of samples as white.
void OpenGLDriver::BindTexture(GLuint unit, NQGLTexture* handle)
{
    // The texture unit of the program's parameter, as Upload passes it.
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLTarget* t = TextureOf(handle);
    // Binds to the texture's own target, so cube maps bind as cube maps.
    glBindTexture(t ? t->kind : GL_TEXTURE_2D, t ? t->texture : white_);
}

// ---------------------------------------------------------------------------
// Drawing

bool OpenGLDriver::BuildBuiltins()
{
    // Both stages are compiled without fog. They are deleted after linking, since the program
    // keeps what it needs; deleting name 0 after a failed compile is ignored.
    auto build = [](const char* name, const char* source, BuiltinProgram* out) {
        size_t length = std::strlen(source);
        GLuint vertex = CompileStage(name, source, length, GLProgram::kVertex, false);
        GLuint fragment = CompileStage(name, source, length, GLProgram::kFragment, false);
        out->program = vertex && fragment ? LinkStages(name, vertex, fragment) : 0;
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return out->program != 0;
    };
    // Without both built-in programs the driver is invalid.
    if (!build("screen", kScreenProgram, &screen_) || !build("scene", kSceneProgram, &scene_))
        return false;
    // One vertex array, bound here and kept for every draw. DrawBuffers binds it again before
    // setting inputs.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &streamVertices_);
    glGenBuffers(1, &streamIndices_);
    // The 1 x 1 white texture stands in for every missing texture.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, white);
    // The screen draws bind this sampler over both units, so pixels are sampled exactly, whatever
    // filtering the texture has.
    glGenSamplers(1, &nearest_);
    glSamplerParameteri(nearest_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearest_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The filtering choice at start; SetOptions compares later choices with it.
    filtering_ = appliedChoices_[kFilteringOption];
    // Matches the four-byte pixels that LockFrameBuffer and EndFrame read.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return true;
}

int OpenGLDriver::BeginScene()
{
    int result = HeadlessGL::BeginScene();
    Guard guard(lock);
    if (Ready())
        BindTarget();
    return result;
}

void OpenGLDriver::DrawPrimitive(NQPrimitive* primitive, int arg)
{
    Guard guard(lock);
    const auto* p = reinterpret_cast<const PrimitiveDetail*>(primitive);
    // Nothing is drawn, and nothing is counted, without vertices or positions.
    if (!p || p->head.vertexCount <= 0 || !p->head.positions || !Ready())
        return;
    // Counts for the frame's statistics. Polygons are vertices / 3 whatever the kind, so 100
    // vertices count 33.
    uint32_t vertices = uint32_t(p->head.vertexCount);
    ++drawCalls_;
    frameVertices_ += vertices;
    framePolygons_ += vertices / 3;
    (void)arg;
    // Screen-space kinds draw in target pixels; the rest go through the matrices.
    if (headless::IsScreenSpaceKind(p->head.kind))
        DrawScreenPrimitive(p);
    else
        DrawScenePrimitive(p);
}


void OpenGLDriver::DrawScreenPrimitive(const void* record)
{
    const auto* p = static_cast<const PrimitiveDetail*>(record);
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    // Only kScreenTriangles takes the primitive's indices; other screen kinds pass none.
    bool indexed = p->head.kind == kScreenTriangles;
    headless::RasterPrimitive r{p->head.kind, p->head.vertexCount, p->head.positions, p->head.colours,
                                static_cast<const float*>(p->texcoords), indexed ? headless::IndexCount(p) : 0,
                                indexed ? static_cast<const uint16_t*>(p->indices) : nullptr,
                                m ? m->colours : nullptr, nullptr};
    PointSquares squares;
    // Points are replaced by their squares as indexed triangles, with the material colour kept.
    if (p->head.kind == kScreenPoints) {
        if (!ExpandScreenPoints(*p, m ? m->colours : nullptr, &squares))
            return;
        r = {kScreenTriangles, int(squares.positions.size() / 3), squares.positions.data(), squares.colours.data(),
             squares.texcoords.data(), int(squares.indices.size()), squares.indices.data(), r.materialColour, nullptr};
    }
    // The count the raster code would read. None means nothing is drawn.
    int vertices = headless::VerticesRead(r);
    if (vertices <= 0)
        return;
    GLTarget* target = CurrentTarget();
    const float white[4] = {1, 1, 1, 1};
    const float* colour = m ? m->colours : white;
    // Texture coordinates are streamed only with a real texture; on white they stay constant.
    GLuint texture = MaterialTexture(0);
    StreamArray arrays[] = {
        {kPosition, r.positions, 3, {0, 0, 0, 1}},
        {kColour, r.colours, 4, {colour[0], colour[1], colour[2], colour[3]}},
        {kTexCoord, texture != white_ ? r.texcoords : nullptr, 2, {0, 0, 0, 1}},
    };
    glUseProgram(screen_.program);
    glUniform2f(screen_.At("nq_TargetSize"), float(target->width), float(target->height));
    glUniform1i(screen_.At("nq_Texture"), 0);
    // The program reads the current target itself on unit 1, while that target is also the
    // framebuffer being drawn to.
    glUniform1i(screen_.At("nq_Target"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, target->texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Both units sample with the nearest sampler bound in BuildBuiltins.
    glBindSampler(0, nearest_);
    glBindSampler(1, nearest_);
    glViewport(0, 0, target->width, target->height);
    // No culling, depth or GL blending; only the program decides each pixel.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // Draws before this one are made visible to the program's reads of the target.
    g_textureBarrier();  // the draws before are visible to the reads below
    // Reset for each draw; only DrawScreenTriangle turns it on.
    glUniform1i(screen_.At("nq_Exact"), 0);
    // 16388 is a fan and 16389 a strip, as DrawScreenKind draws them.
    bool shape = r.kind == 16388 || r.kind == 16389;
    // Three vertices are one exact triangle. Four that are not an axis-aligned rectangle are an
    // exact pair. Anything else is rasterized by GL.
    if (shape && vertices == 3) {
        DrawScreenTriangle(r, texture != white_, colour, *target);
    } else if (shape && vertices == 4 && !IsAxisRectangle(r.positions)) {
        DrawScreenPair(r, texture != white_, colour, *target);
    } else {
        StreamArrays(streamVertices_, arrays, 3, vertices);
        DrawScreenKind(r, vertices, *target);
    }
    // The samplers are unbound so later draws use each texture's own filtering. The target is
    // unbound from unit 1 so that it is not sampled while being drawn to.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// A lone triangle covers the pixels whose centres lie inside it, edges
// included (GL's own rule leaves out some edges): its bounding box is drawn
// and the program keeps those pixels.
void OpenGLDriver::DrawScreenTriangle(const headless::RasterPrimitive& t, bool textured, const float* colour,
                                      const GLTarget& target)
{
    float corners[6], colours[12], texcoords[6] = {};
    // Starting bounds that the first finite corner always replaces.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i = 0; i < 3; ++i) {
        corners[2 * i] = t.positions[3 * i];
        corners[2 * i + 1] = t.positions[3 * i + 1];
        // Any non-finite corner drops the whole triangle.
        if (!std::isfinite(corners[2 * i]) || !std::isfinite(corners[2 * i + 1]))
            return;
        x0 = std::min(x0, corners[2 * i]), x1 = std::max(x1, corners[2 * i]);
        y0 = std::min(y0, corners[2 * i + 1]), y1 = std::max(y1, corners[2 * i + 1]);
        // Per-vertex colours, or the given colour for all three corners.
        std::copy_n(t.colours ? t.colours + 4 * i : colour, 4, colours + 4 * i);
        // Texture coordinates stay 0 unless the draw is textured and has them.
        if (textured && t.texcoords)
            std::copy_n(t.texcoords + 2 * i, 2, texcoords + 2 * i);
    }
    // The box runs from the floor of the minimum to one past the ceiling of the maximum, clipped
    // to the target. Example: corners (10.2, 5.7), (20.6, 5.7) and (15, 12.3) give x 10..22 and y
    // 5..14, assuming the target is larger.
    x0 = std::max(std::floor(x0), 0.0f), y0 = std::max(std::floor(y0), 0.0f);
    x1 = std::min(std::ceil(x1) + 1, float(target.width)), y1 = std::min(std::ceil(y1) + 1, float(target.height));
    // A triangle wholly off the target draws nothing.
    if (x0 >= x1 || y0 >= y1)
        return;
    // In exact mode the program decides each pixel in the box from the three corners passed below.
    glUniform1i(screen_.At("nq_Exact"), 1);
    glUniform2fv(screen_.At("nq_Corner"), 3, corners);
    glUniform4fv(screen_.At("nq_CornerColour"), 3, colours);
    glUniform2fv(screen_.At("nq_CornerTexCoord"), 3, texcoords);
    const float box[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    StreamArray arrays[] = {{kPosition, box, 3, {0, 0, 0, 1}}};
    StreamArrays(streamVertices_, arrays, 1, 4);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// A strip or fan of four vertices that is no axis-aligned rectangle is two
// triangles, each covering the pixels whose centres lie inside it or on an
// edge (those on the shared edge twice), as the headless pictures have it.
void OpenGLDriver::DrawScreenPair(const headless::RasterPrimitive& r, bool textured, const float* colour,
                                  const GLTarget& target)
{
    // The triangle splits: strip (0, 1, 2) and (1, 3, 2), fan (0, 1, 2) and (0, 2, 3).
    static const int kStrip[2][3] = {{0, 1, 2}, {1, 3, 2}}, kFan[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // Kind 16388 is the fan; any other kind uses the strip order.
    const int(*order)[3] = r.kind == 16388 ? kFan : kStrip;
    for (int n = 0; n < 2; ++n) {
        float positions[9], colours[12], texcoords[6];
        for (int k = 0; k < 3; ++k) {
            int v = order[n][k];
            std::copy_n(r.positions + 3 * v, 3, positions + 3 * k);
            if (r.colours)
                std::copy_n(r.colours + 4 * v, 4, colours + 4 * k);
            if (r.texcoords)
                std::copy_n(r.texcoords + 2 * v, 2, texcoords + 2 * k);
        }
        // Each triangle keeps the pair's kind and material colour, with only its own three
        // vertices.
        headless::RasterPrimitive triangle = r;
        triangle.positions = positions;
        triangle.colours = r.colours ? colours : nullptr;
        triangle.texcoords = r.texcoords ? texcoords : nullptr;
        // The second triangle's program reads pixels the first one wrote.
        g_textureBarrier();  // the first triangle's pixels are read back by the second
        DrawScreenTriangle(triangle, textured, colour, target);
    }
}

void OpenGLDriver::DrawScreenKind(const headless::RasterPrimitive& r, int vertices, const GLTarget& target)
{
    switch (r.kind) {
    // Both line kinds go to DrawScreenLine.
    case 16386:
    case 16387:
        DrawScreenLine(r, target);
        break;
    case 16388: glDrawArrays(GL_TRIANGLE_FAN, 0, vertices); break;
    case 16389: glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices); break;
    default: {
        // Triangles with an index past the vertex count are left out.
        std::vector<uint16_t> kept;
        // Example with 4 vertices: indices 0, 1, 2, 1, 5, 2 keep only the first triangle. Indices
        // after the last full group of three are dropped.
        for (int i = 0; i + 2 < r.indexCount; i += 3)
            if (r.indices[i] < vertices && r.indices[i + 1] < vertices && r.indices[i + 2] < vertices)
                kept.insert(kept.end(), r.indices + i, r.indices + i + 3);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
        // Two bytes an index.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kept.size() * 2), kept.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(kept.size()), GL_UNSIGNED_SHORT, nullptr);
        break;
    }
    }
}

// A line lights the pixels the headless pictures light: drawn as one point
// per pixel, at its centre, in the colour of its segment's first vertex.
void OpenGLDriver::DrawScreenLine(const headless::RasterPrimitive& line, const GLTarget& target)
{
    // Seven floats a lit pixel.
    std::vector<float> points;  // x, y, z, then r, g, b, a per pixel
    headless::ForEachLinePixel(line, target.width, target.height,
                               [](int x, int y, const float* colour, void* data) {
                                   auto* out = static_cast<std::vector<float>*>(data);
                                   // The point sits at the pixel's centre, so it lights exactly
                                   // that pixel.
                                   out->insert(out->end(), {x + 0.5f, y + 0.5f, 0.0f});
                                   out->insert(out->end(), colour, colour + 4);
                               },
                               &points);
    if (points.empty())
        return;
    // Seven floats a point, as written above.
    int count = int(points.size() / 7);
    // Replaces the material texture on unit 0, so the program samples white.
    glBindTexture(GL_TEXTURE_2D, white_);
    // Writes the interleaved points directly, not through StreamArrays, so position and colour
    // share a 28-byte stride.
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(points.size() * sizeof(float)), points.data(), GL_STREAM_DRAW);
    for (GLuint input = 0; input < kAttributes; ++input)
        glDisableVertexAttribArray(input);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(kColour);
    glVertexAttribPointer(kColour, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawArrays(GL_POINTS, 0, count);
}

// The material flag word of a draw: the material's; without one, while a
// program is set (the effect materials' way), the word SetMaterialFlags
// gave; else none.
uint32_t OpenGLDriver::DrawFlags() const
{
    // Depth, blending and the alpha test all read this word.
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    // A linked program, or both stages, count as a program set.
    bool byProgram = program_ || (vertexProgram_ && fragmentProgram_);
    return m ? m->flags : byProgram ? materialFlags_ : 0;
}

// Depth, blending and the viewport of a 3D draw, by the draw's flags.
void OpenGLDriver::SceneState()
{
    // The viewport is given in fractions of the target. For example, 0, 0, 1, 1 on 800 x 600 gives
    // (0, 0, 800, 600).
    GLTarget* target = CurrentTarget();
    glViewport(GLint(std::lround(viewport_[0] * target->width)), GLint(std::lround(viewport_[1] * target->height)),
               GLsizei(std::lround(viewport_[2] * target->width)), GLsizei(std::lround(viewport_[3] * target->height)));
    // Faces wound clockwise as the engine's view shows them are the fronts
    // (its meshes, sky boxes and mirrored spheres are built so; what must
    // show both sides it builds with both windings): backs are dropped.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // The same word UploadAlphaTest reads later.
    uint32_t flags = DrawFlags();
    bool blended = flags & kBlendedMaterial;
    if (flags & kNoDepthTest)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    // LEQUAL lets a second pass at the same depth draw over the first.
    glDepthFunc(GL_LEQUAL);
    // Blended draws never write depth, nor do materials with kNoDepthWrites.
    glDepthMask(blended || (flags & kNoDepthWrites) ? GL_FALSE : GL_TRUE);
    if (!blended) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // The first entry is the default, and the last matching entry overrides it (see the table).
    BlendMode mode = kBlendModes[0];
    for (const BlendMode& b : kBlendModes)
        if (flags & b.flag)
            mode = b;
    // Colour uses the chosen mode; alpha always blends as over.
    glBlendFuncSeparate(mode.source, mode.destination, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The alpha test of a draw: the one FixedFunction13 gave, else the
// material's when its flags ask for one (alpha above its reference).
void OpenGLDriver::UploadAlphaTest(GLuint program)
{
    // FixedFunction13's test comes first. Failing that, the material's flags decide. Without
    // either, function 0 means no test.
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    int function = 0;
    float reference = 0;
    if (alphaTest_.on) {
        // The code is clamped to 0..7 and raised by one, so "greater", code 4, becomes 5.
        function = 1 + std::clamp(alphaTest_.function, 0, 7);
        reference = alphaTest_.reference;
    } else if (DrawFlags() & kAlphaTested) {
        function = 1 + kAlphaGreater;
        // The material's reference. Without a material, the last reference FixedFunction13 gave.
        reference = m ? m->alphaReference : alphaTest_.reference;
    }
    // The locations are looked up for each draw, since this serves both the built-in programs and
    // the engine's. A program without these uniforms gets location -1, which glUniform ignores.
    glUniform1i(glGetUniformLocation(program, "nq_AlphaFunc"), function);
    glUniform1f(glGetUniformLocation(program, "nq_AlphaRef"), reference);
}

namespace {

// source with the declaration "uniform <declared>;" turned into
// "const <value>;".
std::string FixUniform(std::string source, const std::string& declared, const std::string& value)
{
    // Only the first declaration is replaced. If there is none, the source is left as it is, and
    // the program keeps a real uniform.
    std::string from = "uniform " + declared + ";";
    size_t at = source.find(from);
    if (at != std::string::npos)
        source.replace(at, from.size(), "const " + value + ";");
    return source;
}

}  // namespace

// The scene program for the current stages, lighting and points, compiled
// on first use (a handful of combinations in a run); the generic program
// when a variant does not build.
OpenGLDriver::BuiltinProgram* OpenGLDriver::SceneVariant(bool lit, bool points)
{
    // Only stages 0 and 1 are built into the variant's text.
    const TextureStage& a = stages_[0];
    const TextureStage& b = stages_[1];
    char ops[96], args[192], key[300];
    std::snprintf(ops, sizeof ops, "int nq_StageOp[4] = int[4](%d, %d, %d, %d)", a.colourOp, a.alphaOp, b.colourOp,
                  b.alphaOp);
    std::snprintf(args, sizeof args, "ivec4 nq_StageArgs[2] = ivec4[2](ivec4(%d, %d, %d, %d), ivec4(%d, %d, %d, %d))",
                  a.colourArg1, a.colourArg2, a.alphaArg1, a.alphaArg2, b.colourArg1, b.colourArg2, b.alphaArg1,
                  b.alphaArg2);
    // The key is made from the same constant text that is compiled, so equal keys give equal
    // programs.
    std::snprintf(key, sizeof key, "%d %d %s %s", lit ? 1 : 0, points ? 1 : 0, ops, args);
    auto found = sceneVariants_.find(key);
    // A variant that failed to build is kept with program 0, so each draw falls back to the
    // generic program and does not recompile.
    if (found != sceneVariants_.end())
        return found->second.program ? &found->second : &scene_;
    // Each replacement turns a uniform into a constant that the GLSL compiler can fold.
    std::string source = FixUniform(kSceneProgram, "int nq_StageOp[4]", ops);
    source = FixUniform(source, "ivec4 nq_StageArgs[2]", args);
    source = FixUniform(source, "int nq_Lit", lit ? "int nq_Lit = 1" : "int nq_Lit = 0");
    source = FixUniform(source, "int nq_Points", points ? "int nq_Points = 1" : "int nq_Points = 0");
    // The entry is made before compiling, so a failure is recorded too.
    BuiltinProgram& variant = sceneVariants_[key];
    GLuint vertex = CompileStage("scene", source.c_str(), source.size(), GLProgram::kVertex, false);
    GLuint fragment = CompileStage("scene", source.c_str(), source.size(), GLProgram::kFragment, false);
    variant.program = vertex && fragment ? LinkStages("scene", vertex, fragment) : 0;
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return variant.program ? &variant : &scene_;
}

// The texture stages into the scene program: textures on units 0 and 1.
void OpenGLDriver::UseStages()
{
    // Uses the program SceneVariant just chose.
    BuiltinProgram& s = *sceneInUse_;
    GLint ops[2 * kStages], args[4 * kStages];
    float constants[4 * kStages];
    for (int i = 0; i < kStages; ++i) {
        const TextureStage& t = stages_[i];
        ops[2 * i] = t.colourOp, ops[2 * i + 1] = t.alphaOp;
        const GLint stageArgs[4] = {t.colourArg1, t.colourArg2, t.alphaArg1, t.alphaArg2};
        std::copy_n(stageArgs, 4, args + 4 * i);
        // The stage constant is unpacked like the texture factor (0xAARRGGBB).
        UnpackARGB(uint32_t(t.constant), constants + 4 * i);
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        const GLTarget* own = TextureOf(t.texture);
        // The stage's own 2D texture, else the material's texture for the same slot, which is
        // white when there is none.
        glBindTexture(GL_TEXTURE_2D, own && own->kind == GL_TEXTURE_2D ? own->texture : MaterialTexture(i));
    }
    glActiveTexture(GL_TEXTURE0);
    // In a variant these names are constants, so At returns -1 and the upload does nothing. Only
    // the generic program reads them.
    glUniform1iv(s.At("nq_StageOp"), 2 * kStages, ops);
    glUniform4iv(s.At("nq_StageArgs"), kStages, args);
    glUniform4fv(s.At("nq_StageConstant"), kStages, constants);
    float factor[4];
    UnpackARGB(textureFactor_, factor);
    glUniform4fv(s.At("nq_TextureFactor"), 1, factor);
    // Stage 0 samples unit 0, stage 1 unit 1, as bound in the loop above.
    glUniform1i(s.At("nq_Texture"), 0);
    glUniform1i(s.At("nq_Texture1"), 1);
}

// The scene program with the matrices of camera 0, the lights, the
// material, the texture of slot 0 and fog.
void OpenGLDriver::UseSceneProgram(bool hasNormals, bool points, bool targetFractions)
{
    // A variant for lit or unlit and for points or not, with the current stages.
    sceneInUse_ = SceneVariant(hasNormals, points);
    BuiltinProgram& s = *sceneInUse_;
    glUseProgram(s.program);
    // Target fractions to clip space: x 0..1 to -1..1, y 0..1 to 1..-1.
    static const Matrix4 kFractions = {{2, 0, 0, -1, 0, -2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}};
    Matrix4 identity;
    Matrix4Identity(&identity);
    // The top of matrix stack 0, unless the positions are target fractions.
    Upload(s.At("nq_World"), targetFractions ? identity : stacks_[0].entries[stacks_[0].depth]);
    Upload(s.At("nq_View"), targetFractions ? identity : views_[0]);
    Upload(s.At("nq_Projection"), targetFractions ? kFractions : projections_[0]);
    GLTarget* target = CurrentTarget();
    // Projection m[5] is the y scale, times half the viewport's height in pixels. For example,
    // m[5] = 1 with a full 600-pixel viewport gives 300.
    glUniform1f(s.At("nq_PointScale"), projections_[0].m[5] * float(target->height) * viewport_[3] * 0.5f);
    glUniform1i(s.At("nq_Points"), points ? 1 : 0);
    glUniform1i(s.At("nq_Lit"), hasNormals ? 1 : 0);
    glUniform3fv(s.At("nq_Ambient"), 1, ambient_);
    float directions[8][3] = {}, colours[8][3] = {};
    int lights = 0;
    // Only enabled slots with a light count. They are packed into the first entries in order, and
    // nq_LightCount gives how many.
    for (const LightSlot& slot : lights_) {
        if (!slot.light || !slot.enabled)
            continue;
        // The light's position is normalised into a direction; a zero vector stays zero.
        GVector d = NormalizeOrZero(slot.light->m_position);
        directions[lights][0] = d.x;
        directions[lights][1] = d.y;
        directions[lights][2] = d.z;
        std::copy(slot.light->m_colour, slot.light->m_colour + 3, colours[lights]);
        ++lights;
    }
    glUniform1i(s.At("nq_LightCount"), lights);
    glUniform3fv(s.At("nq_LightDirection"), 8, directions[0]);
    glUniform3fv(s.At("nq_LightColour"), 8, colours[0]);
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    glUniform1f(s.At("nq_Illumination"), m ? m->illumination : 0.0f);
    glUniform1i(s.At("nq_FogMode"), fogMode_);
    // The fourth component turns fog on, and the composite quad in target fractions is never
    // fogged.
    glUniform4f(s.At("nq_Fog"), fogStart_, fogEnd_, fogDensity_, fogEnable_ && !targetFractions ? 1.0f : 0.0f);
    glUniform4fv(s.At("nq_FogColour"), 1, fogColour_);
    UseStages();
    UploadAlphaTest(s.program);
    // Lets the vertex program set the point size; it is turned off again after the draw.
    if (points)
        glEnable(GL_PROGRAM_POINT_SIZE);
}

void OpenGLDriver::DrawScenePrimitive(const void* record)
{
    const auto* p = static_cast<const PrimitiveDetail*>(record);
    // The low byte is the kind. Higher bits, such as kTargetFractions, are flags.
    int kind = int(p->head.kind & 0xFF);
    GLenum mode;
    if (!SceneMode(kind, &mode))
        return;
    int vertices = p->head.vertexCount;
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    const float white[4] = {1, 1, 1, 1};
    const float* diffuse = m ? m->colours : white;
    // Normals and texture coordinates are streamed only for the triangle kinds 4 to 7.
    bool triangles = kind >= 4 && kind <= 7;
    bool points = kind == 1 || kind == 8;
    // Point sprites: a default size after the colours, then one size each.
    const float* sizes = points ? static_cast<const float*>(p->normals) : nullptr;
    float defaultSize = 1.0f;
    // The default size is taken from the bits of the texcoords pointer field, as
    // ExpandScreenPoints reads it.
    if (points && p->texcoords)
        std::memcpy(&defaultSize, &p->texcoords, sizeof defaultSize);
    const float* normals = triangles ? static_cast<const float*>(p->normals) : nullptr;
    StreamArray arrays[] = {
        {kPosition, p->head.positions, 3, {0, 0, 0, 1}},
        {kColour, p->head.colours, 4, {diffuse[0], diffuse[1], diffuse[2], diffuse[3]}},
        {kTexCoord, triangles ? static_cast<const float*>(p->texcoords) : nullptr, 2, {0, 0, 0, 1}},
        {kNormal, normals, 3, {0, 0, 0, 0}},
        {kTexCoord2, sizes, 1, {defaultSize, 0, 0, 1}},
    };
    SceneState();
    // The composite quad is not culled, whatever its winding.
    if (p->head.kind & kTargetFractions)
        glDisable(GL_CULL_FACE);
    // A program set by the engine draws the primitive (the glow's blur
    // passes); else the driver's own, which leaves the composite quad in
    // target fractions.
    if (GLProgram* program = DrawingProgram())
        UseDrawingProgram(program);
    else
        UseSceneProgram(normals != nullptr, points, p->head.kind & kTargetFractions);
    // Streamed after the program is chosen, with all five inputs set.
    StreamArrays(streamVertices_, arrays, 5, vertices);
    if (kind == 6 || kind == 7) {
        int count = headless::IndexCount(p);
        const auto* indices = static_cast<const uint16_t*>(p->indices);
        if (!indices || count <= 0)
            return;
        // Every index is checked against the vertex count before anything is uploaded.
        for (int i = 0; i < count; ++i)
            if (indices[i] >= vertices)
                return;  // a malformed list draws nothing
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
        // Two bytes an index.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, indices, GL_STREAM_DRAW);
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(mode, 0, vertices);
    }
    if (points)
        glDisable(GL_PROGRAM_POINT_SIZE);
}

// ---------------------------------------------------------------------------
// Buffers

GLuint OpenGLDriver::UploadBuffer(const void* key, const headless::BufferStore& store, GLenum target, bool indices,
                                  uint32_t* largestIndex)
{
    // One GL copy per engine buffer, made on first use.
    GLBufferCopy& copy = buffers_[key];
    if (!copy.name)
        glGenBuffers(1, &copy.name);
    glBindBuffer(target, copy.name);
    // The bytes are uploaded again only when the store's generation has changed, so unchanged
    // buffers cost only a bind.
    if (copy.generation != store.Generation()) {
        const std::vector<uint8_t>& bytes = store.Bytes();
        glBufferData(target, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        copy.generation = store.Generation();
        copy.largestIndex = 0;
        if (indices) {
            // An odd trailing byte is not read as an index.
            const size_t n = bytes.size() / 2;
            for (size_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, bytes.data() + i * 2, 2);
                // Example: indices 0, 3, 2 give 3. DrawBuffers compares this with the vertex
                // buffer's capacity.
                copy.largestIndex = std::max<uint32_t>(copy.largestIndex, v);
            }
        }
    }
    // The cached value is returned even when nothing was uploaded.
    if (largestIndex)
        *largestIndex = copy.largestIndex;
    return copy.name;
}

void OpenGLDriver::DeleteBufferCopy(const void* key)
{
    Guard guard(lock);
    auto found = buffers_.find(key);
    if (found == buffers_.end())
        return;
    // The map entry goes either way; the GL name is deleted only with a current context.
    if (Ready())
        glDeleteBuffers(1, &found->second.name);
    buffers_.erase(found);
}

void OpenGLDriver::DeleteVertexBuffer(NQGLVB* buffer)
{
    // The GL copy is removed before the base deletes the buffer, while the key still names it.
    DeleteBufferCopy(buffer);
    HeadlessGL::DeleteVertexBuffer(buffer);
}

void OpenGLDriver::DeleteIndexBuffer(NQGLIB* buffer)
{
    DeleteBufferCopy(buffer);
    HeadlessGL::DeleteIndexBuffer(buffer);
}

// A program of the engine's with its parameters and textures, in the
// variant of the fog state.
void OpenGLDriver::UseDrawingProgram(GLProgram* program)
{
    // Fog on selects the variant compiled with FOG.
    int variant = fogEnable_ ? 1 : 0;
    glUseProgram(program->Object(variant));
    // Parameter values and textures set since the last draw are uploaded into this variant.
    program->Upload(variant, [this](NQGLTexture* texture, int unit) { BindTexture(GLuint(unit), texture); });
    UploadAlphaTest(program->Object(variant));
}

// The program a draw uses: the linked program, else a pair of stages
// linked here once, else none.
GLProgram* OpenGLDriver::DrawingProgram()
{
    // A linked program set with SetProgram takes priority over stages.
    if (program_)
        return dynamic_cast<GLProgram*>(static_cast<NQGLEffect*>(program_));
    if (!vertexProgram_ || !fragmentProgram_)
        return nullptr;
    // The pair is keyed by the two stage handles.
    auto key = std::make_pair<const void*, const void*>(vertexProgram_, fragmentProgram_);
    auto found = pairs_.find(key);
    // A pair whose link failed is cached as null, so it is not linked again on every draw.
    if (found != pairs_.end())
        return found->second;
    auto* vertex = dynamic_cast<GLProgram*>(vertexProgram_);
    auto* fragment = dynamic_cast<GLProgram*>(fragmentProgram_);
    GLProgram* linked = nullptr;
    if (vertex && fragment) {
        // Both variants must link; otherwise neither is kept.
        GLuint programs[2] = {LinkStages(programName_, vertex->Object(0), fragment->Object(0)),
                              LinkStages(programName_, vertex->Object(1), fragment->Object(1))};
        if (programs[0] && programs[1]) {
            // Made with no owner or id and not registered: pairs_ owns it, and DropPairsWith or
            // the destructor deletes it.
            linked = new GLProgram(nullptr, 0, GLProgram::kLinked, programs, LinkedParameters(programs));
        } else {
            glDeleteProgram(programs[0]);
            glDeleteProgram(programs[1]);
        }
    }
    pairs_[key] = linked;
    if (linked) {
        // Values are copied only when the pair is made. The fragment stage is copied second, so a
        // name present in both takes its value.
        linked->CopyValuesFrom(*vertex);
        linked->CopyValuesFrom(*fragment);
    }
    return linked;
}

// Without either buffer the primitive carries its own arrays (the backdrop's
// faces): it is drawn as DrawPrimitive draws it.
void OpenGLDriver::DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances)
{
    // Falls through to DrawPrimitive, which takes the lock itself.
    if (!vertices && !indices) {
        DrawPrimitive(primitive, instances);
        return;
    }
    Guard guard(lock);
    const auto* p = reinterpret_cast<const PrimitiveDetail*>(primitive);
    // Both handles must be this driver's objects of the right kinds; otherwise nothing is drawn.
    auto* vb = dynamic_cast<headless::HeadlessVB*>(FindObject(vertices));
    auto* ib = indices ? dynamic_cast<headless::HeadlessIB*>(FindObject(indices)) : nullptr;
    const VertexLayout* layout = vb ? LayoutOf(vb->GetUsage()) : nullptr;
    int kind = p ? int(p->head.kind & 0xFF) : -1;
    GLenum mode;
    if (!p || !layout || (indices && !ib) || instances <= 0 || !SceneMode(kind, &mode) || !Ready())
        return;
    int count = p->head.vertexCount;
    // The whole vertices the buffer holds. For example, 3200 bytes at stride 32 give 100.
    size_t capacity = vb->Store().Bytes().size() / size_t(layout->stride);
    // Only kinds 6 and 7 use the index buffer; other kinds ignore it.
    bool indexed = ib && (kind == 6 || kind == 7);
    int indexCount = indexed ? headless::IndexCount(p) : 0;
    ++drawCalls_;
    frameVertices_ += uint32_t(std::max(count, 0)) * uint32_t(instances);
    // Polygons count from the indices when indexed, else from the vertices, times the instances.
    framePolygons_ += uint32_t(std::max(indexed ? indexCount : count, 0)) / 3 * uint32_t(instances);

    glBindVertexArray(vertexArray_);
    uint32_t largest = 0;
    if (indexed) {
        UploadBuffer(indices, ib->Store(), GL_ELEMENT_ARRAY_BUFFER, true, &largest);
        // An index past the buffer's vertices, or more indices than the index buffer holds, draws
        // nothing.
        if (largest >= capacity || size_t(indexCount) * 2 > ib->Store().Bytes().size())
            return;  // indices past the buffer's vertices draw nothing
    } else if (count <= 0 || size_t(count) > capacity) {
        return;
    }
    UploadBuffer(vertices, vb->Store(), GL_ARRAY_BUFFER, false, nullptr);
    for (GLuint input = 0; input < kAttributes; ++input) {
        int offset = layout->offsets[input];
        if (offset < 0) {
            glDisableVertexAttribArray(input);
            continue;
        }
        glEnableVertexAttribArray(input);
        // Colour is four bytes read as 0..1.
        if (input == kColour)
            glVertexAttribPointer(input, 4, GL_UNSIGNED_BYTE, GL_TRUE, layout->stride,
                                  reinterpret_cast<const void*>(intptr_t(offset)));
        else
            glVertexAttribPointer(input, input == kTexCoord || input == kTexCoord2 ? 2 : 3, GL_FLOAT, GL_FALSE,
                                  layout->stride, reinterpret_cast<const void*>(intptr_t(offset)));
    }
    const auto* m = reinterpret_cast<const MaterialView*>(material_);
    SceneState();
    GLProgram* program = DrawingProgram();
    if (program) {
        UseDrawingProgram(program);
    } else {
        // A layout without colour takes the material's colour as a constant, or white.
        if (layout->offsets[kColour] < 0) {
            const float white[4] = {1, 1, 1, 1};
            glVertexAttrib4fv(kColour, m ? m->colours : white);
        }
        // Point size 1. No points reach this path, but the input may still hold a size from an
        // earlier draw.
        glVertexAttrib4f(kTexCoord2, 1, 0, 0, 1);
        // Lit only when the layout has normals; never points.
        UseSceneProgram(layout->offsets[kNormal] >= 0, false);
    }
    if (indexed)
        glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, nullptr, instances);
    else
        glDrawArraysInstanced(mode, 0, count, instances);
    // Leaves unit 0 active, as the other paths do.
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// Programs

const char* OpenGLDriver::GetProgramSuffix(const char* name, int kind)
{
    // The name is kept for log messages from the compiles and links that follow.
    HeadlessGL::GetProgramSuffix(name, kind);
    Guard guard(lock);
    programName_ = name ? name : "";
    // The ".glsl" suffix is offered only while valid and while the shader state is on; otherwise
    // null.
    return valid_ && states_[NQGL_STATE_SHADERS] ? ".glsl" : nullptr;
}

NQGLEffect* OpenGLDriver::MakeProgram(GLProgram::Kind kind, const GLuint objects[2],
                                      std::vector<GLParameter> parameters)
{
    // Registered so FindObject recognises it; each program gets the next id.
    auto* program = new GLProgram(this, nextId_++, kind, objects, std::move(parameters));
    RegisterObject(program);
    return program;
}

NQGLEffect* OpenGLDriver::CompileProgram(const char* source, uint32_t length, int kind)
{
    if (!source || !Ready() || !states_[NQGL_STATE_SHADERS])
        return nullptr;
    // Both variants are compiled, without and with fog, with the alpha test appended, as
    // CompileStage offers it.
    GLuint shaders[2] = {CompileStage(programName_, source, length, kind, false, true),
                         CompileStage(programName_, source, length, kind, true, true)};
    // If either variant fails, both are discarded and no program is made.
    if (!shaders[0] || !shaders[1]) {
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        return nullptr;
    }
    // The parameters come from the source text, not from GL.
    return MakeProgram(GLProgram::Kind(kind), shaders, DeclaredParameters(source, length));
}

NQGLEffect* OpenGLDriver::CreateVertexProgram(const char* source, uint32_t length, int)
{
    Guard guard(lock);
    return CompileProgram(source, length, GLProgram::kVertex);
}

NQGLEffect* OpenGLDriver::CreateFragmentProgram(const char* source, uint32_t length)
{
    Guard guard(lock);
    return CompileProgram(source, length, GLProgram::kFragment);
}

NQGLEffect* OpenGLDriver::LinkProgram(NQGLEffect* vertexProgram, NQGLEffect* fragmentProgram)
{
    Guard guard(lock);
    auto* vertex = dynamic_cast<GLProgram*>(FindObject(vertexProgram));
    auto* fragment = dynamic_cast<GLProgram*>(FindObject(fragmentProgram));
    // Only a vertex stage followed by a fragment stage links.
    if (!vertex || !fragment || vertex->ProgramKind() != GLProgram::kVertex ||
        fragment->ProgramKind() != GLProgram::kFragment || !Ready())
        return nullptr;
    GLuint programs[2] = {LinkStages(programName_, vertex->Object(0), fragment->Object(0)),
                          LinkStages(programName_, vertex->Object(1), fragment->Object(1))};
    // Both variants must link, as with the pairs in DrawingProgram.
    if (!programs[0] || !programs[1]) {
        glDeleteProgram(programs[0]);
        glDeleteProgram(programs[1]);
        return nullptr;
    }
    return MakeProgram(GLProgram::kLinked, programs, LinkedParameters(programs));
}

void OpenGLDriver::DropPairsWith(const void* stage)
{
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        // Any pair using the stage, in either place, is deleted.
        if (it->first.first == stage || it->first.second == stage) {
            delete it->second;
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
}

void OpenGLDriver::DeleteProgram(NQGLEffect* program, int kind)
{
    {
        Guard guard(lock);
        // Cached pairs built from this stage go before the base deletes it.
        if (Ready())
            DropPairsWith(program);
    }
    HeadlessGL::DeleteProgram(program, kind);
}

void OpenGLDriver::SetVertexProgram(NQGLEffect* program)
{
    Guard guard(lock);
    // Only this driver's programs are accepted. Anything else clears the slot, and draws fall back
    // to the scene program.
    vertexProgram_ = dynamic_cast<GLProgram*>(FindObject(program)) ? program : nullptr;
}

void OpenGLDriver::SetFragmentProgram(NQGLEffect* program)
{
    Guard guard(lock);
    fragmentProgram_ = dynamic_cast<GLProgram*>(FindObject(program)) ? program : nullptr;
}

void OpenGLDriver::SetProgram(NQGLEffect* program)
{
    Guard guard(lock);
    // Same rule for the linked program, which DrawingProgram prefers over a pair of stages.
    program_ = dynamic_cast<GLProgram*>(FindObject(program)) ? program : nullptr;
}

}  // namespace nqglopengl
