// The fragment-program effect: material textures at consecutive stages,
// the shadow cascades at the fixed stages 8 to 11, the lookup textures, the
// per-light arrays of the drawn object's lights, light slots 0 and 1, and
// the material's colours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/shaders.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Names in parameter order, up to the instance arrays; the rest are looked
// up by their own rules.
const char* const kFragmentNames[] = {
    "BaseTexture", "EnvTexture", "Dot3Texture", "IllumTexture", "DetailNormalTexture", "DetailColorTexture",
    "GlossTexture", "DetailGlossTexture", "ShadowMap0", "ShadowMap1", "ShadowMap2", "ShadowMap3",
    "ShadowCascadeSliceDistances", "ShadowParams", "ShadowBias", "PoissonKernelSizes", "Normalizer", "SomeColor",
    "AmbientColor", "SpecularColor", "SpecularColorXLight0Color", "SpecularTexture", "SpecularTexture1D",
    "Light0Color", "Light0VecO", "Light0VecV", "Light1Color", "Light1VecO", "Light1VecV", "FogColor", "envtexsize",
    "EyePositionW", "ModelInverseTranspose_matrix",
};
// Index i of kFragmentNames is looked up into parameter i, so the names must stay in the same
// order as the parameter enumeration up to kModelInverseTranspose.
static_assert(sizeof kFragmentNames / sizeof kFragmentNames[0] == NQFPEffect::kModelInverseTranspose + 1,
              "one name per parameter of the fixed set");
// Usage keeps one bit per parameter, so the parameter count cannot pass 64.
static_assert(NQFPEffect::kParamCount <= 64, "usage is a 64-bit set");

// The material's texture slot of each texture parameter, in binding order.
const struct {
    int param;
    // A pointer to member, read as material->*slot in ApplyTextures; the table's order decides
    // which stage each used texture takes, since one counter starting at 0 walks it.
    NQTexture* NQMaterial::*slot;
} kTextureSlots[] = {
    {NQFPEffect::kBaseTexture, &NQMaterial::texturemap},
    {NQFPEffect::kEnvTexture, &NQMaterial::envmap},
    {NQFPEffect::kDot3Texture, &NQMaterial::bumpmap},
    {NQFPEffect::kIllumTexture, &NQMaterial::illummap},
    {NQFPEffect::kDetailNormalTexture, &NQMaterial::texture5},
    {NQFPEffect::kDetailColorTexture, &NQMaterial::texture6},
    {NQFPEffect::kGlossTexture, &NQMaterial::texture7},
    {NQFPEffect::kDetailGlossTexture, &NQMaterial::texture8},
};

// Material flag: drawn without the fog colour (additive blending).
constexpr uint32_t kNoFogColour = 0x2;
// The array size looked up for a program that draws one instance at a time.
constexpr int kSingleArraySize = 32;
// Instances per draw of a program that has no per-instance colour array.
constexpr int kDefaultInstanceCapacity = 20;
// The shadow maps are bound at stages 8 to 11 whatever the running stage counter is, so
// ApplyShadows passes a local copy and the counter of the other textures does not move.
constexpr int kFirstShadowStage = 8;
// Edge size passed as both arguments of GetNormalizationCubeMap.
constexpr int kNormalizerSize = 256;
// Name and flags are passed unchanged to GetTexture when a program uses randomTexture.
constexpr char kRandomTextureName[] = "images/ssao_random.png";
constexpr unsigned kRandomTextureFlags = 0x90;
// Formats filled with the array length; their order matches kLightsPosition onwards and the
// indices of m_lightData below.
const char* const kLightArrayNames[4] = {"LightsPosition[%d]", "LightsDirection[%d]", "LightsColor[%d]",
                                         "LightsFalloffParams[%d]"};
// Indices into m_lightData, in the order of kLightArrayNames.
enum { kPosition, kDirection, kColour, kFalloff };

// Whether the registry still holds the record; compares addresses only.
bool HoldsTexture(const NQSupervisor& sv, const NQTexture* texture)
{
    // Searches the named textures, then the unnamed list, by address only; a record that has been
    // freed and whose address was reused would still match.
    for (const auto& entry : sv.m_textures)
        if (entry.second == texture)
            return true;
    return std::find(sv.m_unnamedTextures.begin(), sv.m_unnamedTextures.end(), texture) != sv.m_unnamedTextures.end();
}

void Store4(float* out, float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

} // namespace

NQFPEffect::~NQFPEffect()
{
    ReleaseRandomTexture();
    FreeLightArrays();
}

// At shutdown the texture registry frees its records before the effects
// go; a reference to a record it no longer holds is only forgotten.
void NQFPEffect::ReleaseRandomTexture()
{
    // Set to null afterwards, so ReleaseParameters followed by the destructor hands the texture
    // back at most once.
    NQSupervisor* sv = CurrentSupervisor();
    if (m_randomTexture && sv && HoldsTexture(*sv, m_randomTexture))
        sv->ReleaseTexture(m_randomTexture);
    m_randomTexture = nullptr;
}

void NQFPEffect::FreeLightArrays()
{
    for (float*& array : m_lightData) {
        // Each pointer is reset, so Apply sees m_lightData[kDirection] as null and skips the light
        // arrays until LookupLightArrays allocates again.
        NQFree(array);
        array = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Parameters

void NQFPEffect::AcquireParameters(NQGL* gl)
{
    // Capacity and parameters are reset before the program check, so an effect without a program
    // reports one instance and no parameter in use.
    m_instanceCapacity = 1;
    for (NQEffectParam& param : m_params)
        param = NQEffectParam();
    if (!m_program)
        return;
    for (int i = 0; i <= kModelInverseTranspose; ++i)
        Lookup(&m_params[i], kFragmentNames[i]);
    // A program that uses the single colour or matrix draws one instance at a
    // time; otherwise its colour array's size is the instance count.
    bool single = Used(m_params[kSomeColor], gl) || Used(m_params[kModelInverseTranspose], gl);
    // A program that uses SomeColor or the single matrix asks for arrays of 32; otherwise the size
    // comes from the program, and the count returned becomes the capacity below.
    int count = LookupInstanceArrays(gl, single ? kSingleArraySize : 0, &m_params[kModelInverseTransposeArray],
                                     "ModelInverseTranspose_matrix_array", &m_params[kSomeColorArray],
                                     "SomeColor_array", 1);
    if (!single)
        m_instanceCapacity = count ? count : kDefaultInstanceCapacity;
    Lookup(&m_params[kRandomTexture], "randomTexture");
    NQSupervisor* sv = CurrentSupervisor();
    // Fetched only once; a re-acquire keeps the texture already held until ReleaseParameters or
    // the destructor gives it back.
    if (Used(m_params[kRandomTexture], gl) && !m_randomTexture && sv)
        m_randomTexture = sv->GetTexture(kRandomTextureName, kRandomTextureFlags);
    Lookup(&m_params[kSsaoTexture], "ssaoTexture");
    Lookup(&m_params[kSSAOParams], "SSAOParams");
    Lookup(&m_params[kInvScreenSize], "InvScreenSize");
    // Must run after the instance capacity is settled, since its second attempt sizes the names by
    // that capacity.
    LookupLightArrays(gl);
    Lookup(&m_params[kShadowScale], "ShadowScale[4]");
    Lookup(&m_params[kShadowOffset], "ShadowOffset[4]");
}

// The per-light arrays hold the maximum number of shader lights per
// instance: first tried for one instance, then for the instance capacity.
void NQFPEffect::LookupLightArrays(NQGL* gl)
{
    // Any arrays from an earlier acquire are freed first, so re-acquiring replaces them.
    FreeLightArrays();
    m_lightArrays = 0;
    int maxLights = NQMaxShaderLights();
    // With no shader lights, no arrays are made and m_lightArrays stays 0.
    if (maxLights <= 0)
        return;
    int count = maxLights;
    // Example with 8 lights and a capacity of 20: the first attempt looks up "LightsPosition[8]"
    // and so on; if that fails, the second looks up "LightsPosition[160]".
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int a = 0; a < 4; ++a) {
            char name[64];
            snprintf(name, sizeof name, kLightArrayNames[a], count);
            Lookup(&m_params[kLightsPosition + a], name);
        }
        // Only the direction array decides whether the attempt succeeded; the other three are
        // taken as they were found.
        if (Used(m_params[kLightsDirection], gl)) {
            // One four-float vector per light, one instance's worth: 8 lights give 128 bytes per
            // array, zero-filled.
            size_t bytes = size_t(maxLights) * 4 * sizeof(float);
            for (float*& array : m_lightData) {
                array = static_cast<float*>(NQMalloc(bytes));
                memset(array, 0, bytes);
            }
            m_lightArrays = 1;
            // The capacity follows the size that was found: 8/8 gives 1 instance, and 160/8 gives
            // 20.
            m_instanceCapacity = count / maxLights;
            return;
        }
        // If the second attempt also fails, the loop ends with no arrays, m_lightArrays 0 and the
        // capacity unchanged.
        count = m_instanceCapacity * maxLights;
    }
}

void NQFPEffect::ReleaseParameters(NQGL*)
{
    if (!m_program)
        return;
    for (NQEffectParam& param : m_params)
        Release(&param);
    ReleaseRandomTexture();
    FreeLightArrays();
}

// ---------------------------------------------------------------------------
// Values

void NQFPEffect::Apply(NQGL* gl, NQMaterial* material, int instance)
{
    // Nothing is set without a program or a material, or while the driver's program-effects state
    // is 1.
    if (!m_program || !material || gl->GetState(NQGL_STATE_PROGRAM_EFFECTS) == 1)
        return;
    Usage used(this, m_params, gl);
    const NQMaterial* m = material;
    Matrix4 model, inverse;
    gl->GetMatrix(&model);
    // The inverse transpose of the current model matrix feeds both the per-instance matrix array
    // and the single matrix in ApplyMaterial.
    InverseTranspose(model, &inverse);
    if (used[kSomeColorArray])
        PutVector4(gl, m_params[kSomeColorArray], m->factor, instance);
    if (used[kModelInverseTransposeArray])
        PutMatrix(gl, m_params[kModelInverseTransposeArray], inverse, instance);
    if (m_lightData[kDirection] && used[kLightsDirection])
        ApplyLightArrays(gl, instance, used);
    // Only the per-instance arrays above take the instance index; every other value is set once,
    // when instance is 0.
    if (instance != 0)
        return;
    // Running stage counter: material textures, then the random, SSAO and lookup textures take
    // consecutive stages in that order.
    int stage = 0;
    ApplyTextures(gl, material, &stage, used);
    ApplyShadows(gl, used);
    if (used[kRandomTexture])
        PutTexture(gl, m_params[kRandomTexture], m_randomTexture, &stage);
    if (used[kSsaoTexture])
        PutTexture(gl, m_params[kSsaoTexture],
                   gl->GetState(NQGL_STATE_RENDER_MODE) == 0 ? DepthTextureBinding() : nullptr, &stage);
    if (used[kInvScreenSize]) {
        float width, height;
        gl->GetRenderTargetSize(&width, &height);
        // Reciprocals of the render target size; for example, 1920 by 1080 gives about 0.00052 and
        // 0.00093.
        PutVector2(gl, m_params[kInvScreenSize], 1.0f / width, 1.0f / height);
    }
    if (used[kSSAOParams]) {
        const float ssao[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        PutVector4(gl, m_params[kSSAOParams], ssao);
    }
    ApplyLookups(gl, material, &stage, used);
    ApplyLightSlots(gl, material, model, used);
    ApplyMaterial(gl, material, inverse, used);
}

// The drawn object's lights, at most the maximum number of shader lights,
// into this instance's slot of the four arrays.
void NQFPEffect::ApplyLightArrays(NQGL* gl, int instance, Usage& used)
{
    int maxLights = NQMaxShaderLights();
    std::vector<NQLight*> lights(size_t(maxLights > 0 ? maxLights : 0));
    NQSupervisor* sv = CurrentSupervisor();
    // The lights fill the vector from the front; count is at most maxLights and is 0 without a
    // supervisor.
    int count = sv && maxLights > 0 ? sv->GetCurrentLights(lights.data(), unsigned(maxLights)) : 0;
    float* position = m_lightData[kPosition];
    float* direction = m_lightData[kDirection];
    float* colour = m_lightData[kColour];
    float* falloff = m_lightData[kFalloff];
    for (int j = 0; j < count; ++j) {
        const NQLight* light = lights[size_t(j)];
        const GVector& p = light->m_position;
        const float* f = light->m_falloff;
        // Alpha 1 marks a slot that holds a light; the loop below sets alpha 0 in every unfilled
        // slot.
        Store4(colour + 4 * j, light->m_colour[0], light->m_colour[1], light->m_colour[2], 1.0f);
        if (light->m_kind == NQLIGHT_CONE) {
            Matrix3 rotation;
            QuatToMatrix3(&rotation, light->m_orientation);
            // The cone's direction is the third row of its rotation matrix (elements 6 to 8).
            direction[4 * j] = rotation.m[6];
            direction[4 * j + 1] = rotation.m[7];
            direction[4 * j + 2] = rotation.m[8];
            Store4(position + 4 * j, p.x, p.y, p.z, 1.0f);
            // Falloff x holds the cosine of the cone angle; a point light stores -1 there instead.
            // The other three components are the light's falloff factors.
            Store4(falloff + 4 * j, std::cos(light->m_coneangle), f[0], f[1], f[2]);
        } else if (light->m_kind == NQLIGHT_POINT) {
            Store4(position + 4 * j, p.x, p.y, p.z, 1.0f);
            Store4(falloff + 4 * j, -1.0f, f[0], f[1], f[2]);
        } else if (light->m_kind == NQLIGHT_DIRECTIONAL) {
            // A directional light sets position w to 0 and points along its negated position; its
            // position xyz and falloff stay as they were last written.
            position[4 * j + 3] = 0.0f;
            direction[4 * j] = -p.x;
            direction[4 * j + 1] = -p.y;
            direction[4 * j + 2] = -p.z;
        }
    }
    for (int j = count; j < maxLights; ++j)
        colour[4 * j + 3] = 0.0f;
    // Sixteen bytes (one vector) per light for the whole maximum, so unfilled slots are sent too.
    int bytes = maxLights * 16;
    const int arrays[4] = {kLightsPosition, kLightsDirection, kLightsColor, kLightsFalloffParams};
    for (int a = 0; a < 4; ++a)
        if (used[arrays[a]])
            PutData(gl, m_params[arrays[a]], m_lightData[a], bytes, instance);
}

void NQFPEffect::ApplyTextures(NQGL* gl, NQMaterial* material, int* stage, Usage& used)
{
    for (const auto& slot : kTextureSlots)
        if (used[slot.param])
            PutTexture(gl, m_params[slot.param], material->*slot.slot, stage);
}

void NQFPEffect::ApplyShadows(NQGL* gl, Usage& used)
{
    const NQShadowBinding* binding = GetShadowBinding();
    const NQShadowConsole* console = GetShadowConsole();
    // The cascade count is 0 until the shadow maps exist, so no shadow texture is bound before
    // then.
    for (int i = 0; i < binding->cascadeCount && i < 4; ++i) {
        if (!used[kShadowMap0 + i])
            continue;
        // With no target slots, or with rdoshadows at 0, the stage gets a null texture.
        NQTexture* map = binding->targets && console->rdoshadows ? binding->targets[i] : nullptr;
        int fixedStage = kFirstShadowStage + i;
        PutTexture(gl, m_params[kShadowMap0 + i], map, &fixedStage);
    }
    if (used[kShadowScale] || used[kShadowOffset]) {
        float scales[16], offsets[16];
        for (int i = 0; i < 4; ++i) {
            const GVector& s = binding->scales[i];
            const GVector& o = binding->offsets[i];
            // Scales get w = 1 and offsets w = 0, four vectors each, sent as sixteen floats.
            Store4(scales + 4 * i, s.x, s.y, s.z, 1.0f);
            Store4(offsets + 4 * i, o.x, o.y, o.z, 0.0f);
        }
        if (used[kShadowScale])
            PutData(gl, m_params[kShadowScale], scales, sizeof scales, 0);
        if (used[kShadowOffset])
            PutData(gl, m_params[kShadowOffset], offsets, sizeof offsets, 0);
    }
    const float* split = binding->splitDistances;
    if (used[kShadowParams]) {
        // With the defaults: 0.35, 0.35 (1 when shadows are off), 0.35, and 0.5 because the second
        // split distance of 500 is above 0. It would be 1 if that split were 0 or less.
        const float params[4] = {console->rcascadeblend, console->rdoshadows ? console->rminshadowattenuation : 1.0f,
                                 console->rlightbleedfactor, split[1] > 0 ? 0.5f : 1.0f};
        PutVector4(gl, m_params[kShadowParams], params);
    }
    if (used[kShadowBias])
        PutVector4(gl, m_params[kShadowBias], console->rshadowbias);
    if (used[kPoissonKernelSizes])
        PutVector4(gl, m_params[kPoissonKernelSizes], console->rpoissonblur);
    if (used[kShadowCascadeSliceDistances]) {
        NQSupervisor* sv = CurrentSupervisor();
        // The slices scale the split distances by the clip range; with near 1 and far 1001, a
        // split of 100 gives 100000. With shadows off, every slice is the whole range.
        float depth = sv ? sv->m_farClip - sv->m_nearClip : 0.0f;
        float slices[4];
        for (int i = 0; i < 4; ++i)
            slices[i] = console->rdoshadows ? depth * split[i] : depth;
        PutVector4(gl, m_params[kShadowCascadeSliceDistances], slices);
    }
}

// The specular lookups by the material's specular power, and the
// normalisation cube map, each at the next stage.
void NQFPEffect::ApplyLookups(NQGL* gl, NQMaterial* material, int* stage, Usage& used)
{
    // Truncated toward zero: a power of 32.7 picks the lookup for 32.
    int exponent = static_cast<int>(material->specularpower);
    if (used[kSpecularTexture1D])
        PutTexture(gl, m_params[kSpecularTexture1D], GetSpecularLookup1D(exponent, gl), stage);
    if (used[kSpecularTexture])
        PutTexture(gl, m_params[kSpecularTexture], GetSpecularLookup2D(exponent, gl), stage);
    if (used[kNormalizer])
        PutTexture(gl, m_params[kNormalizer], GetNormalizationCubeMap(kNormalizerSize, kNormalizerSize), stage);
    const NQTexture* reflection = material->envmap;
    // Sent only when the material has an environment map.
    if (used[kEnvTexSize] && reflection)
        PutVector2(gl, m_params[kEnvTexSize], float(reflection->width), float(reflection->height));
}

// Driver light slots 0 and 1; an empty slot is black and points along +y.
void NQFPEffect::ApplyLightSlots(NQGL* gl, NQMaterial* material, const Matrix4& model, Usage& used)
{
    const int params[2][3] = {{kLight0Color, kLight0VecO, kLight0VecV}, {kLight1Color, kLight1VecO, kLight1VecV}};
    const float* specular = material->specular;
    for (int slot = 0; slot < 2; ++slot) {
        // The slot-0 product needs the light colour as well, so the slot is visited when only that
        // product is used.
        bool withSpecular = slot == 0 && used[kSpecularColorXLight0Color];
        if (!withSpecular && !used[params[slot][0]] && !used[params[slot][1]] && !used[params[slot][2]])
            continue;
        // Default for an empty slot: black, and pointing along +y.
        GVector v = {0, 1, 0};
        float c[3] = {0, 0, 0};
        if (NQLight* light = gl->GetLight(slot)) {
            v = light->m_position;
            c[0] = light->m_colour[0];
            c[1] = light->m_colour[1];
            c[2] = light->m_colour[2];
        }
        if (used[params[slot][0]])
            PutVector3(gl, m_params[params[slot][0]], c);
        if (withSpecular) {
            // The product's w is the specular power over 128: a power of 64 gives 0.5.
            const float value[4] = {c[0] * specular[0], c[1] * specular[1], c[2] * specular[2],
                                    material->specularpower / 128.0f};
            PutVector4(gl, m_params[kSpecularColorXLight0Color], value);
        }
        if (used[params[slot][1]]) {
            GVector inObject;
            // The transposed rotation takes the vector from world into object space; the result is
            // normalised, or zero when it has no length.
            Matrix4RotateVectorTransposed(model, v, &inObject);
            PutVector3(gl, m_params[params[slot][1]], NormalizeOrZero(inObject));
        }
        if (used[params[slot][2]]) {
            Matrix4 centre;
            GVector inView;
            // Rotated by view matrix 2 and sent without normalising.
            gl->GetViewMatrix(2, &centre);
            Matrix4RotateVector(centre, v, &inView);
            PutVector3(gl, m_params[params[slot][2]], inView);
        }
    }
}

void NQFPEffect::ApplyMaterial(NQGL* gl, NQMaterial* material, const Matrix4& inverse, Usage& used)
{
    NQMaterial* m = material;
    if (used[kSomeColor])
        PutVector3(gl, m_params[kSomeColor], m->factor);
    if (used[kAmbientColor]) {
        float ambient[3];
        gl->GetAmbient(&ambient[0], &ambient[1], &ambient[2]);
        PutVector3(gl, m_params[kAmbientColor], ambient);
    }
    if (used[kSpecularColor]) {
        // Writes into the material's fourth specular value before sending it, so the material
        // keeps power / 128 there.
        m->specular[3] = m->specularpower / 128.0f;
        PutVector4(gl, m_params[kSpecularColor], m->specular);
    }
    if (used[kFogColor]) {
        float colour[4] = {0, 0, 0, 0};
        // Materials with flag 0x2 get a fog colour of all zeros.
        if (!(m->flags & kNoFogColour))
            gl->GetFogColour(colour);
        PutVector4(gl, m_params[kFogColor], colour);
    }
    if (used[kEyePositionW]) {
        GVector eye;
        gl->GetCamera(2, &eye, nullptr, nullptr);
        PutVector3(gl, m_params[kEyePositionW], eye);
    }
    if (used[kModelInverseTranspose])
        PutMatrix(gl, m_params[kModelInverseTranspose], inverse);
}
