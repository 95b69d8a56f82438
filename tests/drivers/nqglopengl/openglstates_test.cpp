// The material states of 3D draws on the OpenGL driver: the blend modes and
// depth switches of the flag word, the alpha test from the material and
// from the fixed-function call before a program, and the fixed-function
// texture stages with the texture factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../nqglheadless/headlessfixture.h"
#include "nq/utils/matrix4.h"
#include "openglfixture.h"

namespace {

// End reads the pixel at (512, 384), the centre of this size, which every square drawn here
// covers.
constexpr int kWidth = 1024, kHeight = 768;

// Shift 16 gives red, 8 green and 0 blue, matching the 0xRRGGBB words the tests compare against;
// for example, Channel(0x00FF8000, 8) is 0x80, which is 128.
int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

class OpenGLStates : public OpenGLDriverTest {
protected:
    // The camera sits at the origin looking along +z with a 60 degree view and clip planes at 1
    // and 100. A square 100 units wide at z 10 therefore overflows the view, whose half height
    // there is about 5.8, and z 5, 10 and 20 all lie inside the clip range.
    void SetUp() override
    {
        OpenGLDriverTest::SetUp();
        if (IsSkipped())
            return;
        gl->SetFieldOfView(60);
        gl->SetNearClip(1);
        gl->SetFarClip(100);
        const GVector eye = {0, 0, 0}, ahead = {0, 0, 1}, up = {0, 1, 0};
        gl->SetCamera(0, &eye, &ahead, &up);
    }

    // A square filling the view at distance z, in the material's colour.
    void DrawSquare(TestMaterial* material, float z)
    {
        // Wound clockwise on the screen: the engine's front faces.
        const float positions[12] = {50, -50, z, -50, -50, z, 50, 50, z, -50, 50, z};
        // A null material keeps the material already set, so the texture-stage test can set its
        // own material and stage states first and then draw.
        if (material)
            gl->SetMaterial(material->AsMaterial());
        TestPrimitive p;
        p.kind = 5;
        p.vertexCount = 4;
        p.positions = positions;
        gl->DrawPrimitive(p.AsPrimitive(), 0);
    }

    // The clear colour becomes the destination that the blend cases mix into.
    void Begin(float r, float g, float b)
    {
        gl->SetClearColour(r, g, b, 1);
        gl->Clear(7);
        gl->BeginScene();
    }

    // The pixel is read only after EndFrame, once the frame is finished.
    uint32_t End()
    {
        gl->EndScene();
        gl->EndFrame();
        return Pixel(kWidth / 2, kHeight / 2);
    }

    // values[0] to values[3] hold red, green, blue and alpha; the other values stay as
    // TestMaterial leaves them.
    static TestMaterial Coloured(float r, float g, float b, float a, uint32_t flags)
    {
        TestMaterial m;
        m.values[0] = r, m.values[1] = g, m.values[2] = b, m.values[3] = a;
        m.flags = flags;
        return m;
    }
};

// Each case's formula gives the expected channel. For "blended", red is 0.2*0.5 + 0.5*0.5 = 0.35,
// about 89. For "one", red is 0.1 + 0.5 = 0.6, which is 153. For "destcolor", green is 0.4*0.25 =
// 0.1, about 25.
TEST_F(OpenGLStates, BlendModesOfTheFlagWord)
{
    // Source (0.2, 0.4, 0.6) at alpha 0.5 over (0.5, 0.25, 0).
    const float src[3] = {0.2f, 0.4f, 0.6f}, dst[3] = {0.5f, 0.25f, 0}, a = 0.5f;
    struct Case {
        const char* name;
        uint32_t flags;
        float (*blend)(float s, float d, float a);
    } cases[] = {
        {"not blended", 0x0, [](float s, float, float) { return s; }},
        {"blended", 0x1, [](float s, float d, float a) { return s * a + d * (1 - a); }},
        {"one", 0x3, [](float s, float d, float a) { return s * a + d; }},
        {"destcolor", 0x41, [](float s, float d, float) { return s * d; }},
        {"oneone", 0x401, [](float s, float d, float) { return s + d; }},
        {"premultiplied", 0x2001, [](float s, float d, float a) { return s + d * (1 - a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(dst[0], dst[1], dst[2]);
        TestMaterial m = Coloured(src[0], src[1], src[2], a, c.flags);
        DrawSquare(&m, 10);
        uint32_t shown = End();
        for (int k = 0; k < 3; ++k) {
            // k 0, 1 and 2 map to shifts 16, 8 and 0. The tolerance of 2 absorbs 8-bit rounding,
            // and min clamps any sum above 1 as the framebuffer would.
            float expected = std::min(1.0f, c.blend(src[k], dst[k], a)) * 255;
            EXPECT_NEAR(Channel(shown, 16 - 8 * k), expected, 2) << "channel " << k;
        }
    }
}

// The near red square at z 5 is drawn before the far blue one at z 20. With both depth tested,
// blue fails and red stays. Flag 0x8 on the far square lets it draw over red. Flag 0x4 on the near
// square leaves no depth behind, so blue passes.
TEST_F(OpenGLStates, DepthSwitchesOfTheFlagWord)
{
    struct Case {
        const char* name;
        uint32_t farFlags, nearFlags;
        bool farOnTop;
    } cases[] = {
        {"depth tested", 0, 0, false},
        {"far one without depth test", 0x8, 0, true},
        {"near one without depth writes", 0, 0x4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(0, 0, 0);
        TestMaterial nearRed = Coloured(1, 0, 0, 1, c.nearFlags), farBlue = Coloured(0, 0, 1, 1, c.farFlags);
        DrawSquare(&nearRed, 5);
        DrawSquare(&farBlue, 20);
        EXPECT_EQ(End() & 0xFFFFFF, c.farOnTop ? 0x0000FFu : 0xFF0000u);
    }
}

// Flag 0x10 turns the test on with reference 0.5. Alpha 0.5 is dropped like 0.4, so only an alpha
// strictly above 0.5 shows green.
TEST_F(OpenGLStates, AlphaTestedMaterialsDropFragmentsAtOrBelowTheReference)
{
    for (float alpha : {0.4f, 0.5f, 0.6f}) {
        SCOPED_TRACE(alpha);
        Begin(0, 0, 0);
        TestMaterial m = Coloured(0, 1, 0, alpha, 0x10);
        m.values[18] = 0.5f;  // the alpha-test reference
        DrawSquare(&m, 10);
        EXPECT_EQ(End() & 0xFFFFFF, alpha > 0.5f ? 0x00FF00u : 0u);
    }
}

// A program drawing Colour over the whole target.
const char kFlatProgram[] = R"(
#ifdef VERTEX
in vec3 nq_Position;
uniform mat4 ModelViewProj_matrix;
void main() { gl_Position = ModelViewProj_matrix * vec4(nq_Position, 1.0); }
#endif
#ifdef FRAGMENT
uniform vec4 Colour;
out vec4 nq_FragColor;
void main() { nq_FragColor = Colour; }
#endif
)";

TEST_F(OpenGLStates, ProgramsTakeTheAlphaTestOfTheFixedFunctionCall)
{
    uint32_t length = uint32_t(sizeof kFlatProgram - 1);
    NQGLEffect* vertex = gl->CreateVertexProgram(kFlatProgram, length, 0x42);
    NQGLEffect* fragment = gl->CreateFragmentProgram(kFlatProgram, length);
    // If either stage fails to compile, linking is skipped and the assert ends the test.
    NQGLEffect* linked = vertex && fragment ? gl->LinkProgram(vertex, fragment) : nullptr;
    ASSERT_NE(linked, nullptr);
    NQGLParamHandle colour, matrix;
    ASSERT_EQ(linked->GetParameterHandle("Colour", &colour), 1);
    ASSERT_EQ(linked->GetParameterHandle("ModelViewProj_matrix", &matrix), 1);
    // The identity matrix leaves the corners as written, so the ±1 quad fills the target.
    Matrix4 identity = {};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    linked->SetMatrix(&matrix, &identity, nullptr, 0);
    NQGLVB* quad = gl->CreateVertexBuffer(4, 16, 0x42, 0);
    void* data = nullptr;
    // BeginUpdate must hand back a pointer before the copy; EndUpdate follows it. Each corner is
    // four floats, 16 bytes.
    ASSERT_EQ(quad->BeginUpdate(0, 0, &data, 0), 1);
    const float corners[4][4] = {{1, -1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, 1, 0.5f, 0}};
    std::memcpy(data, corners, sizeof corners);
    quad->EndUpdate();

    struct Case {
        const char* name;
        uint32_t flags;
        bool alphaCall;
        float alpha;
        bool drawn;
    } cases[] = {
        {"below the reference", 0x10, true, 0.3f, false},
        {"above it", 0x10, true, 0.7f, true},
        {"no alpha test", 0, false, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float rgba[4] = {1, 1, 0, c.alpha};
        // The uniform is set per case before the frame; its alpha is what the alpha test compares.
        linked->SetVector4(&colour, rgba, nullptr, 0);
        Begin(0, 0, 0);
        // The order of the effect materials' path.
        gl->SetMaterialFlags(c.flags);
        gl->SetProgram(linked);
        gl->SetMaterial(nullptr);
        // The cases treat 0.5 as the reference: 0.3 is dropped, 0.7 is shown. In "no alpha test"
        // the flags are 0 and the call is skipped, so alpha 0.3 still shows.
        if (c.alphaCall)
            gl->FixedFunction13(4, 0.5f);
        TestPrimitive p;
        p.kind = 5;
        p.vertexCount = 4;
        gl->DrawBuffers(quad, nullptr, p.AsPrimitive(), 1);
        EXPECT_EQ(End() & 0xFFFFFF, c.drawn ? 0xFFFF00u : 0u);
    }
    // The program is unbound before deletion, and the linked program goes before the two stages it
    // was built from.
    gl->SetProgram(nullptr);
    gl->DeleteVertexBuffer(quad);
    for (NQGLEffect* program : {linked, fragment, vertex})
        gl->DeleteProgram(program, 0);
}

// Red reaches stage 0 through the material slot, and blue reaches stage 1 only through the proxy
// record. Expected colours: red times diffuse 0.5 gives 0x800000; the complement of red gives
// 0x00FFFF; red plus blue gives 0xFF00FF; green factor times 0.5 gives 0x008000.
TEST_F(OpenGLStates, TextureStagesCombineTexturesAndTheTextureFactor)
{
    uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    GImage redImage = TestImage(1, 1, &red), blueImage = TestImage(1, 1, &blue);
    NQGLTexture* redTexture = gl->CreateTexture(&redImage, 0);
    NQGLTexture* blueTexture = gl->CreateTexture(&blueImage, 0);
    TestTextureSlot slot = {redTexture};
    // The proxy records its own handle record, whose first member is the
    // driver's handle.
    NQGLTexture proxyRecord = {blueTexture, 0, 0, 1, 1, 0};
    // kSelectArg1 and kColourArg1 are both 2, but one is a value and the other a state, so they
    // never meet.
    const int kColourOp = 1, kColourArg1 = 2, kColourArg2 = 3, kSelectArg1 = 2, kAdd = 7, kModulate = 4;
    const int kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kComplement = 0x10;
    struct StageState {
        int stage, state, value;
    };
    struct Case {
        const char* name;
        std::vector<StageState> states;
        bool secondTexture;
        uint32_t shown;
    } cases[] = {
        {"default: texture times diffuse", {}, false, 0x800000},
        {"the texture factor alone", {{0, kColourOp, kSelectArg1}, {0, kColourArg1, kFactor}}, false, 0x00FF00},
        {"complement of the texture", {{0, kColourOp, kSelectArg1}, {0, kColourArg1, kTexture | kComplement}},
         false, 0x00FFFF},
        {"second stage adds its texture",
         {{0, kColourOp, kSelectArg1}, {0, kColourArg1, kTexture}, {1, kColourOp, kAdd}, {1, kColourArg1, kTexture},
          {1, kColourArg2, kCurrent}},
         true, 0xFF00FF},
        {"second stage modulates by diffuse",
         {{0, kColourOp, kSelectArg1}, {0, kColourArg1, kFactor}, {1, kColourOp, kModulate},
          {1, kColourArg1, kDiffuse}, {1, kColourArg2, kCurrent}},
         false, 0x008000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(0, 0, 0);
        TestMaterial m = Coloured(0.5f, 0.5f, 0.5f, 1, 0);
        m.slots[0] = &slot;
        gl->SetMaterial(m.AsMaterial());
        // The cases read this word as the texture factor: its green byte 0xFF makes "the texture
        // factor alone" show 0x00FF00.
        gl->SetRenderState(60, int(0xFF00FF00));
        for (const StageState& s : c.states)
            gl->SetTextureStageState(s.stage, s.state, s.value);
        // Only the adding case binds a second texture; the modulating case uses stage 1 without
        // one.
        if (c.secondTexture)
            gl->SetStageTexture(1, &proxyRecord);
        DrawSquare(nullptr, 10);
        uint32_t shown = End() & 0xFFFFFF;
        // Channels are compared one by one, since half intensity may land on 127 or 128.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(shown, shift), Channel(c.shown, shift), 2) << std::hex << shown;
    }
    // Both textures outlive every case, because slot and proxyRecord point at them throughout.
    gl->DeleteTexture(redTexture);
    gl->DeleteTexture(blueTexture);
}

}  // namespace
