// Full-screen pass effects: the glow blur's pair, the shadow-map blur's pair
// and the lens-distortion pair. Each pair draws one screen quad a pass; the
// vertex side maps the quad with the fixed pass matrix, the fragment side
// reads the material's base texture.
//
// Counted names: a program may declare "NumSamples" and "NumSamplers"; the
// count is the first location of the handle minus 1 (4 when that location
// is 0 or the name is absent). Indexed names are one letter, the character
// '0' + index, then the rest ("T0_Offset", "W1", "o2").
#include <algorithm>
#include <cmath>
#include <string>

#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/supermat.h"

namespace {

// Count used when a counted name is absent or sits at location 0; it sizes the glow effects'
// handle arrays.
constexpr int kDefaultCount = 4;

// Turns a counted parameter into a count. An absent name or location 0 gives 4, location 9 gives
// 8, location 1 gives 0, and a negative location such as -3 is clamped to 0 instead of giving -4.
int CountFrom(const NQEffectParam& param)
{
    if (!param.present)
        return kDefaultCount;
    int location = param.handle.location[0];
    if (location == 0)
        return kDefaultCount;
    // A count below zero would size the handle arrays negatively.
    return std::max(location - 1, 0);
}

// Builds the letter, the digit and the rest, so ('T', 2, "_Offset") gives "T2_Offset". The digit
// is '0' + index, which gives '0' to '9' for indices 0 to 9.
std::string IndexedName(char letter, int index, const char* rest = "")
{
    std::string name(1, letter);
    name += static_cast<char>('0' + index);
    return name + rest;
}

// True only for a non-null program whose IsParameterValid returns exactly 1; any other return
// counts as not valid.
bool Valid(NQGLEffect* program, const NQGLParamHandle& handle, NQGL* gl)
{
    return program && program->IsParameterValid(&handle, gl) == 1;
}

// Null when there is no material or no texture map. Callers pass the result to SetTexture as it
// is, null included.
NQGLTexture* BaseTextureHandle(NQMaterial* material)
{
    return material && material->texturemap ? material->texturemap->GetHandle() : nullptr;
}

} // namespace

// Orthographic projection over a width by height box centred on the origin, mapping depth
// nearClip..farClip to 0..1 as (z - near) / (far - near). With the pass values (4, 4, 0.2, 20), x
// and y are halved, m[10] = 1/19.8 and m[11] = -0.2/19.8.
void OrthoMatrix(Matrix4* out, float width, float height, float nearClip, float farClip)
{
    Matrix4Identity(out);
    out->m[0] = 2 / width;
    out->m[5] = 2 / height;
    out->m[10] = 1 / (farClip - nearClip);
    out->m[11] = nearClip / (nearClip - farClip);
}

// d is the normalised eye-to-target direction, r = up x d and u = d x r. The upper 3x3 holds r, u
// and d as its columns, and the fourth column holds minus their dots with the eye. With the pass
// values, eye (0, 0, -5) and up (0, 1, 0), the 3x3 is the identity and the z translation is +5. An
// up parallel to d normalises r, and so u, to zero.
void LookAtMatrix(Matrix4* out, const GVector& eye, const GVector& target, const GVector& up)
{
    GVector d = NormalizeOrZero(GVector{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    GVector r = NormalizeOrZero(Cross(up, d));
    GVector u = Cross(d, r);
    const float rows[16] = {r.x, u.x, d.x, -Dot(r, eye), r.y, u.y, d.y, -Dot(u, eye),
                            r.z, u.z, d.z, -Dot(d, eye), 0,   0,   0,   1};
    std::copy(rows, rows + 16, out->m);
}

// Fixed matrix of the pass effects, ortho x view x scale, so points are scaled first. Traced on
// the corner (1, 1, 0): scale gives (2, 2, 0), view gives (2, 2, 5), ortho gives (1, 1, 4.8/19.8 ≈
// 0.24). A unit quad in the z = 0 plane therefore covers the screen.
void PassMatrix(Matrix4* out)
{
    Matrix4 ortho, view, scale, orthoView;
    OrthoMatrix(&ortho, 4, 4, 0.2f, 20);
    LookAtMatrix(&view, GVector{0, 0, -5}, GVector{0, 0, 0}, GVector{0, 1, 0});
    Matrix4Identity(&scale);
    Matrix4Scale(&scale, 2, 2, 1);
    Matrix4Multiply(ortho, view, &orthoView);
    Matrix4Multiply(orthoView, scale, out);
}

// ---------------------------------------------------------------------------
// NQGlowEffect

void NQGlowEffect::AcquireParameters(NQGL*)
{
    Lookup(&m_modelViewProj, "ModelViewProj_matrix");
    Lookup(&m_numSamples, "NumSamples");
    m_sampleCount = CountFrom(m_numSamples);
    // The array is sized only while empty, so a repeated acquire keeps the earlier size.
    // ReleaseParameters clears it, and the next acquire then sizes it from the program's current
    // count.
    if (m_offsets.empty())
        m_offsets.resize(size_t(m_sampleCount));
    for (size_t j = 0; j < m_offsets.size(); ++j)
        Lookup(&m_offsets[j], IndexedName('T', int(j), "_Offset").c_str());
    // Built once per acquire; SetPassParameters only reads it.
    PassMatrix(&m_passMatrix);
}

void NQGlowEffect::ReleaseParameters(NQGL*)
{
    for (NQEffectParam& offset : m_offsets)
        Release(&offset);
    // Emptying the array lets the next AcquireParameters size it from the program's count again.
    m_offsets.clear();
    Release(&m_numSamples);
    Release(&m_modelViewProj);
}

int NQGlowEffect::PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor*)
{
    // The quad uses the position, colour and texcoord layout; the result is 1 whether or not
    // buffers were built.
    BuildColourBuffers(gl, binding);
    return 1;
}

void NQGlowEffect::SetPassParameters(NQGL* gl, NQMaterial*)
{
    if (Used(m_modelViewProj, gl))
        PutMatrix(gl, m_modelViewProj, m_passMatrix);
}

void NQGlowEffect::SetTapOffset(NQGL* gl, int sample, const float* value)
{
    // Negative or out-of-range sample numbers and unused offsets are ignored; value is read as
    // four floats.
    if (sample >= 0 && size_t(sample) < m_offsets.size() && Used(m_offsets[size_t(sample)], gl))
        PutVector4(gl, m_offsets[size_t(sample)], value);
}

// ---------------------------------------------------------------------------
// NQFPGlowEffect

void NQFPGlowEffect::AcquireParameters(NQGL*)
{
    Lookup(&m_numSamples, "NumSamples");
    m_sampleCount = CountFrom(m_numSamples);
    Lookup(&m_numSamplers, "NumSamplers");
    m_samplerCount = CountFrom(m_numSamplers);
    // All three arrays are sized together, and only while the samplers are empty: samplers by
    // NumSamplers, weights and offsets by NumSamples. For example, NumSamples at location 9 with
    // NumSamplers absent gives W0..W7, o0..o7 and the samplers T0..T3.
    if (m_samplers.empty()) {
        m_samplers.resize(size_t(m_samplerCount));
        m_weights.resize(size_t(m_sampleCount));
        m_offsets.resize(size_t(m_sampleCount));
    }
    for (size_t i = 0; i < m_samplers.size(); ++i)
        Lookup(&m_samplers[i], IndexedName('T', int(i)).c_str());
    // Weights and offsets share one index and one size, which lets SetTap bound both by m_weights.
    for (size_t j = 0; j < m_weights.size(); ++j) {
        Lookup(&m_weights[j], IndexedName('W', int(j)).c_str());
        Lookup(&m_offsets[j], IndexedName('o', int(j)).c_str());
    }
}

void NQFPGlowEffect::ReleaseParameters(NQGL*)
{
    // Offsets, weights and samplers are released and emptied, so the next acquire resizes all
    // three.
    for (auto* handles : {&m_offsets, &m_weights, &m_samplers}) {
        for (NQEffectParam& param : *handles)
            Release(&param);
        handles->clear();
    }
    Release(&m_numSamplers);
    Release(&m_numSamples);
}

void NQFPGlowEffect::SetPassParameters(NQGL* gl, NQMaterial* material)
{
    // Each used sampler Ti gets the same base texture, bound at texture unit i.
    for (size_t i = 0; i < m_samplers.size(); ++i)
        if (Used(m_samplers[i], gl))
            m_program->SetTexture(&m_samplers[i].handle, BaseTextureHandle(material), int(i), gl);
}

void NQFPGlowEffect::SetTap(NQGL* gl, int sample, const float* weight, const float* offset)
{
    // m_offsets is resized and cleared together with m_weights, so this bound covers both arrays.
    if (sample < 0 || size_t(sample) >= m_weights.size())
        return;
    if (Used(m_weights[size_t(sample)], gl))
        PutVector4(gl, m_weights[size_t(sample)], weight);
    if (Used(m_offsets[size_t(sample)], gl))
        PutVector4(gl, m_offsets[size_t(sample)], offset);
}

// ---------------------------------------------------------------------------
// The shadow-map blur

void NQFPShadowBlurEffect::AcquireParameters(NQGL*)
{
    // Without a program the handles are left untouched, and Valid then fails for them in
    // SetPassParameters.
    if (!m_program)
        return;
    m_program->GetParameterHandle("BaseTexture", &m_baseTexture);
    m_program->GetParameterHandle("TexelSize", &m_texelSize);
}

void NQFPShadowBlurEffect::ReleaseParameters(NQGL*)
{
    if (!m_program)
        return;
    m_program->ReleaseParameter(&m_baseTexture);
    m_program->ReleaseParameter(&m_texelSize);
}

void NQFPShadowBlurEffect::SetPassParameters(NQGL* gl, NQMaterial* material)
{
    // The base texture is bound at unit 0. In this file TexelSize is only acquired and released.
    if (Valid(m_program, m_baseTexture, gl))
        m_program->SetTexture(&m_baseTexture, BaseTextureHandle(material), 0, gl);
}

// ---------------------------------------------------------------------------
// The lens distortion

void NQOculusRiftEffect::AcquireParameters(NQGL*)
{
    if (!m_program)
        return;
    m_program->GetParameterHandle("ModelViewProj_matrix", &m_modelViewProj);
    // Same fixed pass matrix as the glow effect, built once per acquire.
    PassMatrix(&m_passMatrix);
}

void NQOculusRiftEffect::ReleaseParameters(NQGL*)
{
    if (m_program)
        m_program->ReleaseParameter(&m_modelViewProj);
}

int NQOculusRiftEffect::PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor*)
{
    // Buffers are built only when there is a program; the result is 1 either way.
    if (m_program)
        BuildColourBuffers(gl, binding);
    return 1;
}

void NQOculusRiftEffect::SetPassParameters(NQGL* gl, NQMaterial*)
{
    if (Valid(m_program, m_modelViewProj, gl))
        m_program->SetMatrix(&m_modelViewProj, &m_passMatrix, gl, 0);
}

// One name per handle in m_params, read in the same index order by AcquireParameters.
const char* const NQFPOculusRiftEffect::kNames[kParamCount] = {
    "T0", "LensCenter", "ScreenCenter", "Scale", "ScaleIn", "HmdWarpParam", "ChromAbParam",
};

void NQFPOculusRiftEffect::AcquireParameters(NQGL*)
{
    if (!m_program)
        return;
    for (int i = 0; i < kParamCount; ++i)
        m_program->GetParameterHandle(kNames[i], &m_params[i]);
}

void NQFPOculusRiftEffect::ReleaseParameters(NQGL*)
{
    if (!m_program)
        return;
    for (NQGLParamHandle& param : m_params)
        m_program->ReleaseParameter(&param);
}

void NQFPOculusRiftEffect::SetPassParameters(NQGL* gl, NQMaterial* material)
{
    // T0 is the only value this file sets per pass: the base texture at unit 0. The lens values
    // are only acquired and released here.
    if (Valid(m_program, m_params[kT0], gl))
        m_program->SetTexture(&m_params[kT0], BaseTextureHandle(material), 0, gl);
}
