// The glow on the headless driver: target sizes, the effects moved onto
// their linked program and back, the blur passes' parameter sets, the
// composite, and the pass effects of the shadow-map blur and the lens
// distortion.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/headlessgl.h"
#include "effecttest.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/superrender.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;
using effecttest::TraceStarting;

// The vertex section's parameter names, one per line in the form ProgramText takes; with no
// "NumSamples" among them the glow falls back to four samples per pass, and the blur tests find
// T0_Offset in the trace once per pass.
const std::string kGlowVertex = "  ModelViewProj_matrix\n  T0_Offset\n  T1_Offset\n  T2_Offset\n  T3_Offset\n";
const std::string kGlowFragment = "  T0\n  W0\n  W1\n  W2\n  W3\n  o0\n  o1\n  o2\n  o3\n";

// Supplies the screen shape and stereo flag the supervisor asks for; the 1920 x 1080 default sets
// the target widths below, e.g. 512 x 1920 / 1080 rounded to 910.
class GlowHooks : public ShaderListHooks {
public:
    int GetScreenWidth() override { return width; }
    int GetScreenHeight() override { return height; }
    bool StereoMode() override { return stereo; }
    int width = 1920, height = 1080;
    bool stereo = false;
};

std::string Floats(const float* v, int n) { return headless::Floats(v, n); }

// The driver's name of a texture, as its trace shows it.
std::string Name(NQGL* gl, NQGLTexture* texture)
{
    // The static_cast holds only because every fixture here runs on the headless driver; the name
    // it returns is the one printed in SetRenderTarget and SetTextureOption lines.
    return static_cast<headless::HeadlessGL*>(gl)->TextureName(texture);
}

// Lines of the trace that contain text.
std::vector<std::string> TraceWith(const std::string& text)
{
    // Matches text anywhere in a line, unlike TraceStarting's prefix match, so callers pad names
    // with spaces to keep " T0 " from matching inside T0_Offset.
    std::vector<std::string> picked;
    for (const std::string& line : effecttest::Trace())
        if (line.find(text) != std::string::npos)
            picked.push_back(line);
    return picked;
}

class GlowTest : public testing::Test {
protected:
    // Registers glow.cg under its two factories so LoadShaders finds the glow program. The console
    // variable is set to 1 here and in the destructor because one test drives it to 0.
    GlowTest()
    {
        hooks.list = {{"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"}};
        GlowConsoleVariable() = 1;
    }
    ~GlowTest() override { GlowConsoleVariable() = 1; }

    // Loads the glow program of the two sections and starts the glow.
    void Start(const std::string& vertex = kGlowVertex, const std::string& fragment = kGlowFragment)
    {
        // Both file names get the same two sections, so either variant the supervisor loads
        // declares the same parameters.
        files.Add("shaders/glow.cg.hl", ProgramText(vertex, fragment));
        files.Add("shaders/glow.cg.0lights.hl", ProgramText(vertex, fragment));
        // The supervisor is made only after the files exist, so LoadShaders can read them; the
        // trace is then cleared so each test sees only its own driver calls.
        sv = std::make_unique<HeadlessSupervisor>();
        ASSERT_EQ(s()->LoadShaders(), 1);
        NQGLHeadless_ClearTrace();
    }
    NQSupervisor* s() { return sv->sv.get(); }

    GlowHooks hooks;
    ProgramFiles files;
    std::unique_ptr<HeadlessSupervisor> sv;
};

TEST_F(GlowTest, TargetsFollowTheScreenShapeAtTheLevelsLineCount)
{
    // Each case is the level, the span state, and the expected target size and texel width. Level
    // 2 gives a height of 512, level 0 gives 256, and the width follows the 16:9 screen. Spanning
    // doubles the width and halves the texel width again.
    struct Case {
        int level;
        bool span;  // renderer capability 7
        int width, height;
        float texelWidth;
    } cases[] = {
        {2, false, 910, 512, 1.0f / 910},  // 512 x 1920 / 1080 = 910.2
        {0, false, 456, 256, 1.0f / 456},  // 455 made even
        {2, true, 1820, 512, 1.0f / (2 * 1820)},
    };
    Start();
    for (const Case& c : cases) {
        // Labels each case as level x 10 + span, so the spanning level-2 case shows as 21.
        SCOPED_TRACE(c.level * 10 + c.span);
        // Freed first so each case builds its targets from scratch and exactly two CreateTexture
        // calls land in the trace.
        s()->FreeGlowTargets();
        s()->m_glowLevel = c.level;
        sv->gl->SetState(NQGL_STATE_EXTENT_MODE, c.span);
        NQGLHeadless_ClearTrace();
        s()->CreateGlowTargets();
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(s()->m_glowTargets[i], nullptr);
            EXPECT_EQ(s()->m_glowTargets[i]->width, c.width);
            EXPECT_EQ(s()->m_glowTargets[i]->height, c.height);
            EXPECT_EQ(s()->m_glowTargets[i]->flags, 0xe8000012u);
        }
        // Without stereo only two targets are made; the third slot stays empty.
        EXPECT_EQ(s()->m_glowTargets[2], nullptr);
        EXPECT_EQ(TraceStarting("CreateTexture").size(), 2u);
        EXPECT_FLOAT_EQ(s()->m_glowTexelSize[0], c.texelWidth);
        EXPECT_FLOAT_EQ(s()->m_glowTexelSize[1], 1.0f / c.height);
        ASSERT_NE(s()->m_glowMaterial, nullptr);
        // The glow material samples target 0, where the result of an even number of blur passes
        // ends up.
        EXPECT_EQ(s()->m_glowMaterial->texturemap, s()->m_glowTargets[0]);
    }
    sv->gl->SetState(NQGL_STATE_EXTENT_MODE, 0);
}

TEST_F(GlowTest, StereoUsesFourTargetsAndTheRightEyeBlursThePairAtTwo)
{
    // Stereo is switched on before Start, so the supervisor sees it from the beginning and
    // CreateGlowTargets fills all four slots.
    hooks.stereo = true;
    Start();
    s()->CreateGlowTargets();
    for (NQTexture* target : s()->m_glowTargets)
        ASSERT_NE(target, nullptr);
    // Eye 1 is the right eye, whose pair is targets 2 and 3; its source pass must begin by drawing
    // into target 2.
    sv->gl->SetState(NQGL_STATE_STEREO_EYE, 1);
    NQGLHeadless_ClearTrace();
    s()->RenderGlowSource(sv->gl);
    std::vector<std::string> targets = TraceStarting("SetRenderTarget");
    ASSERT_FALSE(targets.empty());
    const std::string right = TraceStarting("SetRenderTarget").front();
    // Every target drawn into is one of the right eye's pair.
    std::string third = "SetRenderTarget " + Name(sv->gl, s()->m_glowTargets[2]->handle) + " 0";
    std::string fourth = "SetRenderTarget " + Name(sv->gl, s()->m_glowTargets[3]->handle) + " 0";
    for (const std::string& line : targets)
        EXPECT_TRUE(line == third || line == fourth) << line;
    EXPECT_EQ(right, third);
    // An eye the driver reports outside 0 and 1 draws no glow at all.
    for (int eye : {3, -4}) {
        sv->gl->SetState(NQGL_STATE_STEREO_EYE, eye);
        NQGLHeadless_ClearTrace();
        s()->RenderGlowSource(sv->gl);
        EXPECT_TRUE(TraceStarting("SetRenderTarget").empty()) << eye;
    }
    s()->FreeGlowTargets();
    for (NQTexture* target : s()->m_glowTargets)
        EXPECT_EQ(target, nullptr);
}

TEST_F(GlowTest, EffectsUseTheLinkedProgramWhileTheTargetsExist)
{
    Start();
    NQEffect* vertex = s()->FindEffect("shaders/glow.cg", 0);
    NQEffect* fragment = s()->FindEffect("shaders/glow.cg", 1);
    NQEffect* linked = s()->LinkEffects(vertex, fragment);
    ASSERT_NE(linked, nullptr);
    NQGLEffect* ownVertex = vertex->m_program;
    NQGLEffect* ownFragment = fragment->m_program;
    // The reference counts before the targets exist; FreeGlowTargets must bring all three back to
    // exactly these values.
    const int counts[3] = {vertex->m_refcount, fragment->m_refcount, linked->m_refcount};

    // Creating the targets points both one-sided effects at the linked program and keeps their own
    // programs in the saved fields, which FreeGlowTargets puts back.
    s()->CreateGlowTargets();
    EXPECT_EQ(vertex->m_program, linked->m_program);
    EXPECT_EQ(fragment->m_program, linked->m_program);
    EXPECT_EQ(s()->m_glowSavedVertexProgram, ownVertex);
    EXPECT_EQ(s()->m_glowSavedFragmentProgram, ownFragment);
    EXPECT_EQ(vertex->m_refcount, counts[0] + 1);
    EXPECT_EQ(s()->m_glowSamplesPerPass, 4);  // no "NumSamples"

    // The same level again frees nothing.
    NQTexture* first = s()->m_glowTargets[0];
    NQGLHeadless_ClearTrace();
    // The level is already 2, so SetGlowQuality keeps the targets: the same texture stays in slot
    // 0 and no DeleteTexture call is made.
    s()->SetGlowQuality(2);
    EXPECT_EQ(s()->m_glowTargets[0], first);
    EXPECT_TRUE(TraceStarting("DeleteTexture").empty());

    s()->FreeGlowTargets();
    EXPECT_EQ(vertex->m_program, ownVertex);
    EXPECT_EQ(fragment->m_program, ownFragment);
    EXPECT_EQ(vertex->m_refcount, counts[0]);
    EXPECT_EQ(fragment->m_refcount, counts[1]);
    EXPECT_EQ(linked->m_refcount, counts[2]);
    EXPECT_EQ(s()->m_glowMaterial, nullptr);
    EXPECT_EQ(s()->m_glowTargets[0], nullptr);
}

TEST_F(GlowTest, WithoutTheGlowProgramTheGlowStaysOffAndRglowGoesToZero)
{
    // An empty shader list means no glow effect can be found, so CreateGlowTargets must give up
    // and switch the glow off.
    hooks.list.clear();
    Start();
    s()->CreateGlowTargets();
    EXPECT_EQ(s()->m_glowVertexEffect, nullptr);
    EXPECT_EQ(s()->m_glowMaterial, nullptr);
    EXPECT_EQ(s()->m_glowTargets[0], nullptr);
    EXPECT_FALSE(s()->GlowReady());
    EXPECT_EQ(GlowConsoleVariable(), 0);
}

// The blur passes at level 2 (five) and level 0 (four): the target they draw
// into, and per pass the four taps' weights and offsets in both programs.
TEST_F(GlowTest, BlurPassesBounceBetweenThePairWithTheirTapOffsets)
{
    // The tap offset of each pass in texels: five passes at level 2 and four at level 0. Scaled by
    // the texel size, level 2's first pass at 910 x 512 gives a = 0.5 / 910, about 0.00055, and b
    // = 0.5 / 512, about 0.00098.
    struct Case {
        int level;
        std::vector<float> offsets;
    } cases[] = {{2, {0.5f, 1.5f, 2.5f, 2.5f, 3.5f}}, {0, {0.5f, 1.5f, 1.5f, 2.5f}}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // SetGlowQuality builds the targets for the new level, so the CreateGlowTargets call after
        // it must change nothing.
        s()->SetGlowQuality(c.level);
        s()->CreateGlowTargets();  // the same level again makes nothing
        ASSERT_NE(s()->m_glowTargets[1], nullptr);
        NQGLHeadless_ClearTrace();
        s()->BlurGlow(0, sv->gl);
        const std::string names[2] = {Name(sv->gl, s()->m_glowTargets[0]->handle),
                                      Name(sv->gl, s()->m_glowTargets[1]->handle)};
        std::vector<std::string> targets = TraceStarting("SetRenderTarget");
        ASSERT_EQ(targets.size(), c.offsets.size());
        for (size_t k = 0; k < targets.size(); ++k)
            EXPECT_EQ(targets[k], "SetRenderTarget " + names[(k + 1) % 2] + " 0");
        EXPECT_EQ(TraceStarting("DrawPrimitive 0x5 4").size(), c.offsets.size());
        EXPECT_EQ(TraceStarting("SetTextureOption").size(), c.offsets.size());
        // The first pass's texture option is set on target 0, the source the glow pass drew into.
        EXPECT_EQ(TraceStarting("SetTextureOption").front(), "SetTextureOption " + names[0] + " 16 2");
        std::vector<std::string> vertexOffsets = TraceWith(" T0_Offset ");
        std::vector<std::string> weights = TraceWith(" W3 ");
        ASSERT_EQ(vertexOffsets.size(), c.offsets.size());
        ASSERT_EQ(weights.size(), c.offsets.size());
        for (size_t k = 0; k < c.offsets.size(); ++k) {
            float a = c.offsets[k] * s()->m_glowTexelSize[0], b = c.offsets[k] * s()->m_glowTexelSize[1];
            // Tap 0 is offset by (-a, b) and tap 2 by the mirrored (a, -b), e.g. ±0.00055 and
            // ±0.00098 in level 2's first pass.
            const float tap0[4] = {-a, b, 0, 0}, tap2[4] = {a, -b, 0, 0};
            EXPECT_NE(vertexOffsets[k].find(Floats(tap0, 4)), std::string::npos) << vertexOffsets[k];
            EXPECT_NE(TraceWith(" o2 ")[k].find(Floats(tap2, 4)), std::string::npos);
            // All four taps carry the same weight in every pass, as the trace prints it to two
            // decimals.
            EXPECT_NE(weights[k].find("0.29 0.29 0.29 0.29"), std::string::npos) << weights[k];
        }
        // The result lies in target 0 after four passes, in target 1 after five.
        EXPECT_EQ(s()->m_glowMaterial->texturemap, s()->m_glowTargets[c.offsets.size() % 2]);
        // The blur ends by unbinding its program, so later draws don't run with the glow shader.
        EXPECT_EQ(TraceStarting("SetProgram").back(), "SetProgram null");
    }
}

TEST_F(GlowTest, NumSamplesGivesTheTapsOfAPass)
{
    // "NumSamples" at location 3 of the linked program declares two samples.
    Start("  ModelViewProj_matrix\n  T0_Offset\n  T1_Offset\n  NumSamples\n  T2_Offset\n",
          "  T0\n  W0\n  W1\n  W2\n  o0\n  o1\n  o2\n  NumSamples\n");
    s()->CreateGlowTargets();
    EXPECT_EQ(s()->m_glowSamplesPerPass, 2);
    NQGLHeadless_ClearTrace();
    s()->BlurGlow(0, sv->gl);
    // At the default level 2 there are five passes. Each sends T1_Offset once, and nothing beyond
    // the two declared samples is sent, even though T2_Offset is declared.
    EXPECT_EQ(TraceWith(" T1_Offset ").size(), 5u);
    EXPECT_TRUE(TraceWith(" T2_Offset ").empty());
    EXPECT_TRUE(TraceWith(" W2 ").empty());
}

TEST_F(GlowTest, CompositeDrawsTheResultOnceAndNeedsRenderTargets)
{
    Start();
    s()->CreateGlowTargets();
    NQGLHeadless_ClearTrace();
    s()->CompositeGlow(sv->gl);
    EXPECT_EQ(s()->m_glowMaterial->flags, 0x40du);
    ASSERT_EQ(TraceStarting("DrawPrimitive").size(), 1u);
    // The composite draws a single four-vertex primitive, marked by kind 0x8005 rather than the
    // blur passes' 0x5.
    EXPECT_EQ(TraceStarting("DrawPrimitive").front().rfind("DrawPrimitive 0x8005 4", 0), 0u);

    // With the shaders state off, neither the composite nor the source pass may reach the driver,
    // so the trace stays empty of draws and target changes.
    sv->gl->SetState(NQGL_STATE_SHADERS, 0);
    NQGLHeadless_ClearTrace();
    s()->CompositeGlow(sv->gl);
    s()->RenderGlowSource(sv->gl);
    EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    EXPECT_TRUE(TraceStarting("SetRenderTarget").empty());
}

TEST_F(GlowTest, SourcePassDrawsIntoTheFirstTargetWithoutLightsAndRestoresTheFlags)
{
    Start();
    s()->CreateGlowTargets();
    NQGLHeadless_ClearTrace();
    s()->RenderGlowSource(sv->gl);
    std::vector<std::string> trace = effecttest::Trace();
    const std::string first = "SetRenderTarget " + Name(sv->gl, s()->m_glowTargets[0]->handle) + " 0";
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(TraceStarting("SetRenderTarget").front(), first);
    EXPECT_EQ(TraceStarting("Clear").front(), "Clear 7");
    EXPECT_EQ(TraceStarting("SetState 0").size(), 2u);  // off, then back on
    // After the source pass both pass flags read 1 again, the state they were in before it.
    EXPECT_EQ(sv->gl->GetState(NQGL_STATE_PASS_FLAG_A), 1);
    EXPECT_EQ(sv->gl->GetState(NQGL_STATE_PASS_FLAG_B), 1);
}

TEST(PassMatrixTest, MapsXAndYUnchangedAndDepthZeroToFourPointEightOverNineteenPointEight)
{
    Matrix4 m;
    PassMatrix(&m);
    // Only the depth row differs from identity: the scale is 1/19.8 and the offset 4.8/19.8, so
    // depth 0 maps to 4.8 / 19.8, about 0.2424.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 / 19.8f, 4.8f / 19.8f, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
}

// The shadow-map blur and the lens distortion: what each side sends per
// pass and the buffers each builds.
class PassEffectTest : public testing::Test {
protected:
    template <class E>
    std::unique_ptr<E> Make(int kind, const std::string& vertex, const std::string& fragment)
    {
        // Effects are compiled for the NQVF_PCT format, and their parameters are acquired before
        // they are returned. Tests call SetPassParameters only on acquired effects.
        auto effect = effecttest::CompiledEffect<E>(sv.sv.get(), kind, NQVF_PCT, vertex, fragment);
        effect->AcquireParameters(sv.gl);
        return effect;
    }

    HeadlessSupervisor sv;
    // A zeroed material passed to SetPassParameters; none of these effects need anything from it.
    NQMaterial material{};
};

TEST_F(PassEffectTest, ShadowBlurBindsItsTextureAndLeavesTexelSizeToTheShadowMaps)
{
    // With or without a declared TexelSize, the pass binds only BaseTexture and sends no floats.
    // The texel-size handle is valid only when the program declares it.
    for (const std::string fragment : {"  BaseTexture\n  TexelSize\n", "  BaseTexture\n"}) {
        SCOPED_TRACE(fragment);
        auto blur = Make<NQFPShadowBlurEffect>(NQEFFECT_FRAGMENT, "", fragment);
        NQGLHeadless_ClearTrace();
        blur->SetPassParameters(sv.gl, &material);
        ASSERT_EQ(TraceStarting("SetTexture").size(), 1u);
        EXPECT_NE(TraceStarting("SetTexture").front().find(" BaseTexture "), std::string::npos);
        EXPECT_EQ(TraceStarting("SetFloat").size(), 0u);
        EXPECT_EQ(blur->m_program->IsParameterValid(&blur->m_texelSize, sv.gl),
                  fragment.find("TexelSize") != std::string::npos ? 1 : 0);
    }
}

TEST_F(PassEffectTest, LensDistortionSendsThePassMatrixAndT0Only)
{
    auto vertex = Make<NQOculusRiftEffect>(NQEFFECT_VERTEX, "  ModelViewProj_matrix\n", "");
    auto fragment = Make<NQFPOculusRiftEffect>(
        NQEFFECT_FRAGMENT, "", "  T0\n  LensCenter\n  ScreenCenter\n  Scale\n  ScaleIn\n  HmdWarpParam\n  ChromAbParam\n");
    NQGLHeadless_ClearTrace();
    vertex->SetPassParameters(sv.gl, &material);
    fragment->SetPassParameters(sv.gl, &material);
    // Only two setters reach the driver: the pass matrix to the vertex side and T0 to the fragment
    // side. The lens, scale and warp parameters are not sent per pass.
    std::vector<std::string> setters = effecttest::SetterTrace();
    ASSERT_EQ(setters.size(), 2u);
    Matrix4 pass;
    PassMatrix(&pass);
    EXPECT_NE(setters[0].find(Floats(pass.m, 16)), std::string::npos) << setters[0];
    EXPECT_NE(setters[1].find(" T0 "), std::string::npos) << setters[1];
}

TEST_F(PassEffectTest, OnlyTheVertexSidesOfGlowAndDistortionBuildBuffers)
{
    // A four-vertex strip: three position floats and two texture coordinates per vertex.
    float positions[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    float texcoords[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    NQPrimitive quad{};
    quad.kind = NQPRIM_STRIP;
    quad.count = 4;
    quad.data.strip.vertex = positions;
    quad.data.strip.texcoord = texcoords;
    auto blur = Make<NQShadowBlurEffect>(NQEFFECT_VERTEX, "", "");
    auto lens = Make<NQOculusRiftEffect>(NQEFFECT_VERTEX, "  ModelViewProj_matrix\n", "");
    auto glow = Make<NQGlowEffect>(NQEFFECT_VERTEX, "  ModelViewProj_matrix\n", "");
    // The primitive comes first and the four nulls follow, leaving the vertex and index buffers
    // empty until PreparePrimitive fills them.
    NQOPrimitive binding{&quad, nullptr, nullptr, nullptr, nullptr};
    // The shadow blur reports success but builds no vertex buffer.
    EXPECT_EQ(blur->PreparePrimitive(sv.gl, &binding, sv.sv.get()), 1);
    EXPECT_EQ(binding.vertexbuffer, nullptr);
    for (NQEffect* effect : {static_cast<NQEffect*>(lens.get()), static_cast<NQEffect*>(glow.get())}) {
        NQOPrimitive built{&quad, nullptr, nullptr, nullptr, nullptr};
        NQGLHeadless_ClearTrace();
        EXPECT_EQ(effect->PreparePrimitive(sv.gl, &built, sv.sv.get()), 1);
        ASSERT_NE(built.vertexbuffer, nullptr);
        EXPECT_EQ(built.vertexbuffer->GetUsage(), NQVF_PCT);
        EXPECT_EQ(TraceStarting("CreateVertexBuffer").front().rfind("CreateVertexBuffer 4 24", 0), 0u)
            << TraceStarting("CreateVertexBuffer").front();
        // Buffers built by PreparePrimitive are the caller's to delete; the index buffer may stay
        // null, so it is deleted only when present.
        sv.gl->DeleteVertexBuffer(built.vertexbuffer);
        if (built.indexbuffer)
            sv.gl->DeleteIndexBuffer(built.indexbuffer);
    }
}

} // namespace
