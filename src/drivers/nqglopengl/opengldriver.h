// The OpenGL render driver: an `NQGL` that draws with OpenGL 3.3 core on
// Mesa. It keeps the engine-visible state the way the headless driver does
// (description and modes, states, cameras and matrices, lights, fog,
// options, buffers' host copies; headlessgl.h states those conventions,
// which are the engine's) by deriving from it, and draws for real:
//
//   - every frame is drawn into a frame buffer object of the display's size;
//     EndFrame copies it to the presented frame, shows that in the SDL
//     window when there is one (glcontext.h), and LockFrameBuffer reads the
//     presented frame back (bytes blue, green, red, alpha, rows top first);
//   - clip space is the engine's: depth 0 to 1 and the top row first, so
//     every target, textures included, keeps its rows top first and no
//     projection is flipped (states 17, 18 and 19 read 0);
//   - textures and render targets are GL textures (gltexture.h: raw,
//     palette and DXT images, cube maps, sampling by the texture's flags and
//     the "Texture filtering" option); an image uploaded to GL keeps no host
//     copy of its pixels, which nothing here reads; a render target has a
//     frame buffer object and a depth buffer, made when it is first drawn
//     into or sampled (a target nothing uses costs no memory), and one with
//     point filtering or flag 0x04000000 (the shadow maps) keeps a 32-bit
//     float a texel;
//   - 3D draws follow the material flag word (blend modes, depth switches,
//     alpha test; SetMaterialFlags' word when a program draws without a
//     material), the alpha test of FixedFunction12 and 13 until the next
//     SetMaterial, and, in the driver's own program, the first two
//     fixed-function texture stages and the texture factor; their faces
//     wound counter-clockwise on the screen are backs and dropped (the
//     engine builds what shows both sides with both windings);
//   - the 2D kinds of DrawPrimitive (headlessraster.h) are drawn in target
//     pixels with nearest texel sampling, as the headless pictures are; the
//     3D kinds, and DrawBuffers without a program, with the driver's own
//     program: world, view and projection of camera 0, the lights in the
//     eight slots, the ambient colour, the material and fog (mode 2
//     exponential by the density, any other linear from start to end);
//     with a program set, DrawPrimitive and DrawBuffers draw by that
//     program (glprogram.h). DrawBuffers without either buffer draws the
//     primitive's own arrays, as DrawPrimitive does; a 3D kind with bit
//     0x8000 (the glow's composite quad) lies in fractions of the target
//     from its top-left corner, without matrices, light or fog;
//   - without usable GL, IsValid answers 0 and every drawing call does
//     nothing.
//
// Threads: GL calls happen on the thread that drives the driver (the main
// thread in multithreaded mode), which takes the context current; the
// state the engine reads from the game thread stays behind the base's lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/headlessraster.h"
#include "drivers/nqglopengl/glcontext.h"
#include "drivers/nqglopengl/glprogram.h"

namespace nqglopengl {

// A video mode whose first extra word has this bit is full screen; the
// driver lists one at the desktop's size after the windowed modes.
constexpr int32_t kFullScreenMode = 1;

// A texture, and for a colour target its frame buffer object and depth
// buffer.
struct GLTarget {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
    GLenum kind = GL_TEXTURE_2D;  // or GL_TEXTURE_CUBE_MAP
    uint32_t flags = 0;           // the creation flags
    bool hasLevels = false;
    bool deferred = false;        // a render target without storage yet
};

// GL copy of a vertex or index buffer, uploaded when its host copy changed.
struct GLBufferCopy {
    GLuint name = 0;
    uint64_t generation = ~uint64_t(0);
    uint32_t largestIndex = 0;  // index buffers: the largest 16-bit index
};

class OpenGLDriver final : public headless::HeadlessGL {
public:
    explicit OpenGLDriver(const headless::StartSettings& settings);
    ~OpenGLDriver() override;

    int IsValid() override;
    int SetDisplayMode(int mode, const char* title) override;
    void Finish() override;
    void CaptureMouse(int flag) override;
    void SetTextInput(int flag) override;
    char* GetClipboardText() override;
    void SetClipboardText(const char* text, int length) override;
    int EndFrame() override;
    const char* GetString(const char* name) override;
    void* LockFrameBuffer(int* pitch) override;
    void Clear(uint32_t flags) override;
    int PumpEvents(int arg) override;
    NQGLTexture* CreateTexture(GImage* image, uint32_t flags) override;
    void SetRenderTarget(NQGLTexture* target, int arg) override;
    void DeleteTexture(NQGLTexture* texture) override;
    int BeginScene() override;
    void DrawPrimitive(NQPrimitive* primitive, int arg) override;
    const char* GetProgramSuffix(const char* name, int kind) override;
    NQGLEffect* CreateVertexProgram(const char* source, uint32_t length, int vertexFormat) override;
    NQGLEffect* CreateFragmentProgram(const char* source, uint32_t length) override;
    NQGLEffect* LinkProgram(NQGLEffect* vertexProgram, NQGLEffect* fragmentProgram) override;
    void DeleteProgram(NQGLEffect* program, int kind) override;
    void SetVertexProgram(NQGLEffect* program) override;
    void SetFragmentProgram(NQGLEffect* program) override;
    void SetProgram(NQGLEffect* program) override;
    void DeleteVertexBuffer(NQGLVB* buffer) override;
    void DeleteIndexBuffer(NQGLIB* buffer) override;
    void DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances) override;
    void SetOptions(NQGLOptions* options) override;
    int SetMaterial(NQMaterial* material) override;
    void FixedFunction12(int flag) override;
    void FixedFunction13(int value, float reference) override;
    void SetRenderState(int state, int value) override;
    void SetStageTexture(int stage, NQGLTexture* texture) override;
    void SetTextureStageState(int stage, int state, int value) override;

private:
    struct BuiltinProgram {
        GLuint program = 0;
        std::map<std::string, GLint> uniforms;
        GLint At(const char* name);
    };

    // The first two fixed-function texture stages: operation and argument
    // codes of the Direct3D 9 texture stages; a stage without a texture of
    // its own takes the material's texture of the same slot.
    struct TextureStage {
        NQGLTexture* texture;
        int colourOp, colourArg1, colourArg2;
        int alphaOp, alphaArg1, alphaArg2;
        int constant;  // 0xAARRGGBB
    };
    static constexpr int kStages = 2;
    // Stage 0 the texture times the lit colour, stage 1 off.
    static constexpr TextureStage kDefaultStages[kStages] = {{nullptr, 4, 2, 0, 4, 2, 0, -1},
                                                             {nullptr, 1, 2, 1, 1, 2, 1, -1}};
    // The alpha test FixedFunction12 and 13 set (comparison code 0 to 7 and
    // reference), until the next SetMaterial.
    struct AlphaTest {
        bool on;
        int function;
        float reference;
    };

    // All below: the caller holds `lock` and the context is current.
    bool Ready();
    bool MakeTarget(GLTarget* target, int width, int height, bool withDepth, GLenum colourFormat = GL_RGBA8);
    void FreeTarget(GLTarget* target);
    void Realise(GLTarget* target);
    bool ResizeFrames();
    GLTarget* CurrentTarget();
    void BindTarget();
    void ApplyScissor(const GLTarget& target);
    const GLTarget* TextureOf(NQGLTexture* handle);
    GLuint MaterialTexture(int slot);
    void BindTexture(GLuint unit, NQGLTexture* handle);
    bool BuildBuiltins();
    void DrawScreenPrimitive(const void* record);
    void DrawScreenLine(const headless::RasterPrimitive& line, const GLTarget& target);
    void DrawScreenTriangle(const headless::RasterPrimitive& t, bool textured, const float* colour,
                            const GLTarget& target);
    void DrawScreenPair(const headless::RasterPrimitive& r, bool textured, const float* colour,
                        const GLTarget& target);
    void DrawScreenKind(const headless::RasterPrimitive& r, int vertices, const GLTarget& target);
    void DrawScenePrimitive(const void* record);
    void UseSceneProgram(bool hasNormals, bool points, bool targetFractions = false);
    void UseDrawingProgram(GLProgram* program);
    uint32_t DrawFlags() const;
    void SceneState();
    void UploadAlphaTest(GLuint program);
    void UseStages();
    GLProgram* DrawingProgram();
    GLuint UploadBuffer(const void* key, const headless::BufferStore& store, GLenum target, bool indices,
                        uint32_t* largestIndex);
    void DeleteBufferCopy(const void* key);
    NQGLEffect* MakeProgram(GLProgram::Kind kind, const GLuint objects[2], std::vector<GLParameter> parameters);
    NQGLEffect* CompileProgram(const char* source, uint32_t length, int kind);
    void DropPairsWith(const void* stage);
    void DeliverWindowEvents();

    GLContext context_;
    GLWindow window_;
    std::string invalidReason_;
    bool valid_ = false;
    GLTarget frame_;
    GLTarget presented_;
    std::vector<uint8_t> lockedPixels_;
    std::map<NQGLTexture*, GLTarget> glTextures_;
    std::map<const void*, GLBufferCopy> buffers_;
    std::map<std::pair<const void*, const void*>, GLProgram*> pairs_;
    GLuint vertexArray_ = 0;
    GLuint streamVertices_ = 0;
    GLuint streamIndices_ = 0;
    GLuint white_ = 0;
    GLuint nearest_ = 0;
    int filtering_ = 0;  // the "Texture filtering" choice applied
    TextureStage stages_[kStages];
    AlphaTest alphaTest_ = {false, 4, 0.0f};
    uint32_t textureFactor_ = 0xFFFFFFFF;
    BuiltinProgram screen_;
    BuiltinProgram scene_;
    // The scene program with its branch words fixed (the stages' operations
    // and arguments, lighting, points), made for each combination drawn: the
    // generic program's branches cost the software rasteriser several times
    // the work a fragment needs.
    std::map<std::string, BuiltinProgram> sceneVariants_;
    BuiltinProgram* sceneInUse_ = &scene_;
    BuiltinProgram* SceneVariant(bool lit, bool points);
    std::string programName_;  // the name GetProgramSuffix was last asked for
    std::string clipboardCopy_;
    int mouseCaptured_ = 0;
    int textWanted_ = 0;
    uint32_t buttons_ = 0;
};

}  // namespace nqglopengl
