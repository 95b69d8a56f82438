// The glow: the frame's glowing geometry drawn again into a small target,
// blurred by passes that bounce between the two targets of a pair, then laid
// over the finished frame with one screen quad.
//
//   off --CreateGlowTargets--> ready --FreeGlowTargets--> off
//   ready: targets 0-1 (and 2-3 for the right eye in stereo mode), the glow
//          effects on their linked program, the material and the two quads
//   frame: RenderGlowSource (ends with BlurGlow), scene, CompositeGlow
//
// Targets are h lines high (512 above level 0, else 256) and
// trunc(h x screen width / screen height) wide, made even; twice as wide
// under renderer capability 7. With 4 blur passes the result ends in
// target p, with 5 in target p + 1; the material points at it.
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

constexpr uint32_t kGlowTextureFlags = 0xe8000012;
constexpr uint32_t kGlowMaterialFlags = 12;
constexpr uint32_t kCompositeMaterialFlags = 0x40d;
constexpr uint32_t kCompositeQuadFlag = 0x8000;
// The vertex and the fragment effect are both looked up in this one program.
constexpr const char* kGlowProgram = "shaders/glow.cg";

// Each quad has four corners in strip order, three floats each. The blur quad spans -1..1, the
// composite quad 0..1, and the span variant stretches x from -1 to 2. The four texture coordinate
// pairs match the corners in order.
const float kBlurVertices[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
const float kCompositeVertices[12] = {1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
const float kSpanCompositeVertices[12] = {2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0};
const float kTexcoords[8] = {1, 1, 0, 1, 1, 0, 0, 0};

// These are the tap distances in texels, one per blur pass. The table has 4 entries for level 0
// and 5 for finer levels, matching the pass counts in BlurGlow.
const float kOffsetsLevel0[] = {0.5f, 1.5f, 1.5f, 2.5f};
const float kOffsetsFine[] = {0.5f, 1.5f, 2.5f, 2.5f, 3.5f};
// No more than four taps are set per pass, and no more than the fragment effect's sample count;
// every tap has the same weight.
constexpr int kTapsPerPass = 4;
const float kTapWeight[4] = {0.29f, 0.29f, 0.29f, 0.29f};

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

// The target description: no pixels, 24 bits in 32-bit words.
GImage TargetDescription(int level, bool span)
{
    GImage image;
    image.bpp = 24;
    image.shift = 2;
    image.format = GIMAGE_888;
    image.height = level > 0 ? 512 : 256;
    int screenHeight = Hooks()->GetScreenHeight();
    // Example for a 1280x720 screen at level 0: 256 x 1280 / 720 gives 455, which is made even as
    // 456, or 912 when spanning. At a higher level, 512 x 1280 / 720 gives 910. A screen height of
    // 0 gives width 0.
    int64_t width = screenHeight > 0 ? int64_t(image.height) * Hooks()->GetScreenWidth() / screenHeight : 0;
    if (width & 1)
        ++width;
    image.width = int32_t(span ? 2 * width : width);
    return image;
}

void SetQuad(NQPrimitive* quad, uint32_t kind, float* vertices, float* texcoords, NQMaterial* material)
{
    // The primitive is zeroed before the strip is filled in, so no field keeps an old value.
    std::memset(quad, 0, sizeof *quad);
    quad->material = material;
    quad->kind = kind;
    quad->count = 4;
    quad->data.strip.vertex = vertices;
    quad->data.strip.texcoord = texcoords;
}

NQGLTexture* HandleOf(NQTexture* texture)
{
    return texture ? texture->handle : nullptr;
}

} // namespace

// The two screen quads drawn with the glow material; they share one set of
// texture coordinates.
struct NQGlowQuads {
    NQPrimitive blur;
    NQPrimitive composite;
    float blurVertices[12];
    float compositeVertices[12];
    float texcoords[8];
};

int& GlowConsoleVariable()
{
    // The variable starts on; GlowReady turns it off when glow cannot run, and it stays off until
    // set again.
    static int rglow = 1;
    return rglow;
}

int NQSupervisor::GlowTargetsInUse() const
{
    // In stereo mode, each eye has its own pair: slots 0-1 and 2-3.
    return Hooks()->StereoMode() ? 4 : 2;
}

void NQSupervisor::SetGlowQuality(int level)
{
    // The target size depends on the level, so a new level frees everything and creates it again
    // through the hooks.
    if (level == m_glowLevel)
        return;
    Hooks()->FreeGlowTargets(this);
    m_glowLevel = level;
    Hooks()->CreateGlowTargets(this);
}

void NQSupervisor::CreateGlowTargets()
{
    GImage description = TargetDescription(m_glowLevel, GetRendererCap7());
    // Targets that still exist but have lost their renderer texture get a new one built from the
    // current description.
    for (int i = 0; i < GlowTargetsInUse(); ++i)
        if (NQTexture* target = m_glowTargets[i]; target && !target->handle && m_renderer)
            target->handle = m_renderer->CreateTexture(&description, target->flags);

    // Effects are looked up and linked only when absent, so repeated creation reuses them.
    if (!m_glowVertexEffect)
        m_glowVertexEffect = FindEffect(kGlowProgram, NQEFFECT_VERTEX);
    if (!m_glowFragmentEffect)
        m_glowFragmentEffect = FindEffect(kGlowProgram, NQEFFECT_FRAGMENT);
    if (!m_glowLinkedEffect)
        m_glowLinkedEffect = LinkEffects(m_glowVertexEffect, m_glowFragmentEffect);
    // Without both effect halves, all three are released and nothing else is built; GlowReady then
    // fails.
    if (!m_glowVertexEffect || !m_glowFragmentEffect) {
        for (NQEffect** effect : {&m_glowVertexEffect, &m_glowFragmentEffect, &m_glowLinkedEffect}) {
            if (*effect)
                Hooks()->ReleaseEffect(this, *effect);
            *effect = nullptr;
        }
        return;
    }

    // Both halves are switched to the linked program, and their own programs are saved for
    // FreeGlowTargets to restore. Parameters are released before the switch and acquired after it,
    // so they bind to the linked program.
    if (m_glowLinkedEffect && m_glowLinkedEffect->m_program) {
        NQGLEffect* linked = m_glowLinkedEffect->m_program;
        if (m_glowFragmentEffect->m_program != linked)
            m_glowSavedFragmentProgram = m_glowFragmentEffect->m_program;
        if (m_glowVertexEffect->m_program != linked)
            m_glowSavedVertexProgram = m_glowVertexEffect->m_program;
        m_glowFragmentEffect->ReleaseParameters(m_renderer);
        m_glowVertexEffect->ReleaseParameters(m_renderer);
        m_glowFragmentEffect->m_program = linked;
        m_glowVertexEffect->m_program = linked;
        m_glowFragmentEffect->AcquireParameters(m_renderer);
        m_glowVertexEffect->AcquireParameters(m_renderer);
    }
    if (auto* fragment = dynamic_cast<NQFPGlowEffect*>(m_glowFragmentEffect))
        m_glowSamplesPerPass = fragment->m_sampleCount;

    for (int i = 0; i < GlowTargetsInUse(); ++i) {
        if (m_glowTargets[i])
            continue;
        // If the first attempt fails, a square target of 512 or 256 is tried; if that fails too,
        // everything is freed.
        m_glowTargets[i] = SetTextureImage(&description, kGlowTextureFlags, nullptr, nullptr);
        if (!m_glowTargets[i]) {
            description.width = description.height = m_glowLevel > 0 ? 512 : 256;
            m_glowTargets[i] = SetTextureImage(&description, kGlowTextureFlags, nullptr, nullptr);
        }
        if (!m_glowTargets[i]) {
            Hooks()->FreeGlowTargets(this);
            return;
        }
    }

    // The texel size comes from the final description, so it is square after a fallback; width 456
    // gives 1/456. Under capability 7 the horizontal size is halved.
    m_glowTexelSize[0] = 1.0f / float(description.width);
    m_glowTexelSize[1] = 1.0f / float(description.height);
    if (GetRendererCap7())
        m_glowTexelSize[0] *= 0.5f;

    // An existing material is only pointed back at target 0; its quads are kept.
    if (m_glowMaterial) {
        m_glowMaterial->texturemap = m_glowTargets[0];
        return;
    }
    m_glowMaterial = GetMaterial(nullptr);
    for (float& c : m_glowMaterial->diffuse)
        c = 1;
    m_glowMaterial->illumination = 0;
    m_glowMaterial->flags = kGlowMaterialFlags;
    m_glowMaterial->texturemap = m_glowTargets[0];

    m_glowQuads = new NQGlowQuads;
    std::memcpy(m_glowQuads->blurVertices, kBlurVertices, sizeof kBlurVertices);
    std::memcpy(m_glowQuads->compositeVertices, kCompositeVertices, sizeof kCompositeVertices);
    std::memcpy(m_glowQuads->texcoords, kTexcoords, sizeof kTexcoords);
    SetQuad(&m_glowQuads->blur, NQPRIM_STRIP, m_glowQuads->blurVertices, m_glowQuads->texcoords, m_glowMaterial);
    SetQuad(&m_glowQuads->composite, NQPRIM_STRIP | kCompositeQuadFlag, m_glowQuads->compositeVertices,
            m_glowQuads->texcoords, m_glowMaterial);
    // These drivers sample texel corners: shift to the centres.
    const NQGLDescription* info = m_renderer ? m_renderer->GetDriverInfo() : nullptr;
    if (info && info->name &&
        (std::strstr(info->name, "DirectX9 NQGL driver") || std::strstr(info->name, "DirectX8.1 NQGL driver")))
        for (int v = 0; v < 4; ++v) {
            // With a 456-wide target, each u moves by 1/912.
            m_glowQuads->texcoords[2 * v] += 0.5f * m_glowTexelSize[0];
            m_glowQuads->texcoords[2 * v + 1] += 0.5f * m_glowTexelSize[1];
        }
}

void NQSupervisor::FreeGlowTargets()
{
    struct Slot {
        NQEffect** effect;
        NQGLEffect** saved;
    };
    // Saved programs are put back before release, one reference is dropped, and the hook releases
    // the effect. The linked effect has no saved program. Every pointer is nulled, so a second
    // call finds nothing to release.
    for (Slot slot : {Slot{&m_glowVertexEffect, &m_glowSavedVertexProgram},
                      Slot{&m_glowFragmentEffect, &m_glowSavedFragmentProgram}, Slot{&m_glowLinkedEffect, nullptr}}) {
        NQEffect* effect = *slot.effect;
        if (!effect)
            continue;
        if (slot.saved && *slot.saved) {
            effect->m_program = *slot.saved;
            *slot.saved = nullptr;
        }
        effect->m_refcount -= 1;
        Hooks()->ReleaseEffect(this, effect);
        *slot.effect = nullptr;
    }
    for (int i = 0; i < GlowTargetsInUse(); ++i) {
        if (m_glowTargets[i])
            Hooks()->ReleaseTexture(this, m_glowTargets[i]);
        m_glowTargets[i] = nullptr;
    }
    if (m_glowMaterial) {
        // The material's texture is cleared before the material is released, so it no longer
        // refers to a released target.
        m_glowMaterial->texturemap = nullptr;
        ReleaseMaterial(m_glowMaterial);
        m_glowMaterial = nullptr;
    }
    delete m_glowQuads;
    m_glowQuads = nullptr;
}

void NQSupervisor::ClearGlowTargetRefs()
{
    // Only the pointers are forgotten; nothing is released.
    for (int i = 0; i < GlowTargetsInUse(); ++i)
        m_glowTargets[i] = nullptr;
    if (m_glowMaterial)
        m_glowMaterial->texturemap = nullptr;
}

bool NQSupervisor::GlowReady()
{
    int& rglow = GlowConsoleVariable();
    if (rglow && m_glowMaterial && m_glowFragmentEffect && m_glowFragmentEffect->m_program)
        return true;
    rglow = 0;
    return false;
}

void NQSupervisor::RestoreLostGlowTargets()
{
    NQTexture* first = m_glowTargets[0];
    // Only the first target is checked for a lost renderer texture; if it has lost one, all
    // targets are released and rebuilt.
    if (!first || first->handle)
        return;
    for (int i = 0; i < GlowTargetsInUse(); ++i) {
        if (m_glowTargets[i])
            Hooks()->ReleaseTexture(this, m_glowTargets[i]);
        m_glowTargets[i] = nullptr;
    }
    Hooks()->CreateGlowTargets(this);
}

void NQSupervisor::RenderGlowSource(NQGL* gl)
{
    // Eye 0 gives (1 / 2) x 2 = pair 0; eye 1 gives (2 / 2) x 2 = pair 2.
    int pair = 0;
    if (Hooks()->StereoMode())
        pair = ((gl->GetState(NQGL_STATE_STEREO_EYE) + 1) / 2) * 2;
    // An eye value other than 0 or 1 names no pair of the four slots.
    if (pair < 0 || pair > 2 || !m_glowTargets[pair] || !gl->GetState(NQGL_STATE_SHADERS))
        return;
    const bool fog = m_fogOn != 0;
    gl->SetRenderTarget(HandleOf(m_glowTargets[pair]), 0);
    if (VRGetRenderScale() < 1)
        gl->SetViewport(0, 0, 1, 1);
    // Scene lights are switched off and the glow ambient is set for the glow passes; both are
    // restored after them.
    for (const LightSlot& light : m_rendererLights)
        if (light.slot >= 0)
            gl->EnableLight(light.slot, 0);
    gl->SetAmbient(m_glowAmbient[0], m_glowAmbient[1], m_glowAmbient[2]);
    gl->SetClearColour(0, 0, 0, 0);
    gl->Clear(7);
    // The two pass flags are cleared for the glow passes and set again afterwards only if they
    // were set before.
    const int flagA = gl->GetState(NQGL_STATE_PASS_FLAG_A);
    const int flagB = gl->GetState(NQGL_STATE_PASS_FLAG_B);
    gl->SetState(NQGL_STATE_PASS_FLAG_A, 0);
    gl->SetState(NQGL_STATE_PASS_FLAG_B, 0);
    // Black fog makes distant glowing geometry fade to black in the glow target.
    if (fog) {
        static const float kBlack[4] = {0, 0, 0, 1};
        gl->SetFogEnable(1);
        gl->SetFogColour(kBlack);
        gl->SetFogStart(m_fogStart);
        gl->SetFogEnd(m_fogEnd);
        gl->SetFogMode(m_fogMode);
        gl->SetFogDensity(m_fogDensity);
    }
    RenderBackgroundPass(1, gl);
    RenderOpaquePass(1, gl);
    RenderTransparentPass(1, gl);
    // Only the fog colour is restored here. BlurGlow turns fog off, so fog is switched on again
    // after it.
    if (fog)
        gl->SetFogColour(m_fogColour);
    if (flagA)
        gl->SetState(NQGL_STATE_PASS_FLAG_A, 1);
    if (flagB)
        gl->SetState(NQGL_STATE_PASS_FLAG_B, 1);
    for (const LightSlot& light : m_rendererLights)
        if (light.slot >= 0)
            gl->EnableLight(light.slot, 1);
    gl->SetAmbient(m_sceneAmbient[0], m_sceneAmbient[1], m_sceneAmbient[2]);
    BlurGlow(pair, gl);
    if (fog)
        gl->SetFogEnable(1);
}

void NQSupervisor::BlurGlow(int pair, NQGL* gl)
{
    if (pair < 0 || pair > 2 || !m_glowTargets[pair] || !m_glowTargets[pair]->handle)
        return;
    if (!m_glowVertexEffect || !m_glowVertexEffect->m_program || !m_glowFragmentEffect ||
        !m_glowFragmentEffect->m_program || !m_glowMaterial || !m_glowQuads)
        return;
    // Either cast may give null, and then that half's tap setup is skipped.
    auto* vertex = dynamic_cast<NQGlowEffect*>(m_glowVertexEffect);
    auto* fragment = dynamic_cast<NQFPGlowEffect*>(m_glowFragmentEffect);
    gl->SetFogEnable(0);
    const bool fine = m_glowLevel > 0;
    const float* offsets = fine ? kOffsetsFine : kOffsetsLevel0;
    const int passes = fine ? 5 : 4;
    const int taps = m_glowSamplesPerPass < kTapsPerPass ? m_glowSamplesPerPass : kTapsPerPass;
    NQTexture* source = m_glowTargets[pair];
    for (int k = 0; k < passes; ++k) {
        // Even passes draw into p + 1 from p, and odd passes draw into p from p + 1.
        NQTexture* destination = m_glowTargets[pair + (k % 2 == 0 ? 1 : 0)];
        gl->SetRenderTarget(HandleOf(destination), 0);
        m_glowMaterial->flags = kGlowMaterialFlags;
        m_glowMaterial->texturemap = source;
        gl->SetMaterial(m_glowMaterial->LoadTextures());
        gl->SetTextureOption(HandleOf(source), 16, 2);
        gl->SetMaterialFlags(kGlowMaterialFlags);
        gl->SetVertexProgram(m_glowVertexEffect->m_program);
        m_glowVertexEffect->SetPassParameters(gl, m_glowMaterial);
        gl->SetFragmentProgram(m_glowFragmentEffect->m_program);
        m_glowFragmentEffect->SetPassParameters(gl, m_glowMaterial);
        if (m_glowLinkedEffect)
            gl->SetProgram(m_glowLinkedEffect->m_program);
        // With offset 1.5 and texel size 1/456, a is about 0.0033. The four taps sit diagonally
        // around the sample.
        const float a = offsets[k] * m_glowTexelSize[0], b = offsets[k] * m_glowTexelSize[1];
        const float tap[kTapsPerPass][4] = {{-a, b, 0, 0}, {a, b, 0, 0}, {a, -b, 0, 0}, {-a, -b, 0, 0}};
        for (int j = 0; j < taps; ++j) {
            if (fragment)
                fragment->SetTap(gl, j, kTapWeight, tap[j]);
            if (vertex)
                vertex->SetTapOffset(gl, j, tap[j]);
        }
        gl->DrawPrimitive(&m_glowQuads->blur, 1);
        source = destination;
    }
    // The material is left on the last destination, which is the texture CompositeGlow draws.
    m_glowMaterial->texturemap = source;
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetProgram(nullptr);
}

void NQSupervisor::CompositeGlow(NQGL* gl)
{
    // Nothing is drawn without shaders or until a blur has pointed the material at a texture that
    // has a renderer handle.
    if (!gl->GetState(NQGL_STATE_SHADERS) || !m_glowVertexEffect || !m_glowVertexEffect->m_program ||
        !m_glowFragmentEffect || !m_glowFragmentEffect->m_program || !m_glowMaterial || !m_glowQuads ||
        !m_glowMaterial->texturemap || !m_glowMaterial->texturemap->handle)
        return;
    if (GetRendererCap7())
        std::memcpy(m_glowQuads->compositeVertices, kSpanCompositeVertices, sizeof kSpanCompositeVertices);
    // The composite flags stay on the material until BlurGlow sets the blur flags again on its
    // next pass.
    m_glowMaterial->flags = kCompositeMaterialFlags;
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetMaterial(m_glowMaterial->LoadTextures());
    gl->SetTextureOption(HandleOf(m_glowMaterial->texturemap), 16, 2);
    gl->DrawPrimitive(&m_glowQuads->composite, 1);
    gl->SetVertexProgram(nullptr);
}
