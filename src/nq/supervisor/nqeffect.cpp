// The effect base: parameter look-ups and setters shared by every program
// effect, and the linked pair.
#include "nq/supervisor/nqeffect.h"

#include <cstdio>

#include "nq/supervisor/supermat.h"

// ---------------------------------------------------------------------------
// NQEffect

void NQEffect::Apply(NQGL*, NQMaterial*, int) {}

// The base's answer of 1 lets callers treat an effect without buffers of its own the same as one
// that built them.
int NQEffect::PreparePrimitive(NQGL*, NQOPrimitive*, NQSupervisor*)
{
    return 1;
}

void NQEffect::SetPassParameters(NQGL*, NQMaterial*) {}

void NQEffect::Lookup(NQEffectParam* param, const char* name)
{
    // The handle is reset first, so with no program, or when the name is missing, the parameter
    // reads absent instead of keeping locations from an earlier lookup. LookupInstanceArrays
    // relies on this because it reuses the same parameter for every size it tries.
    param->handle = {{-1, -1}, {-1, -1}};
    if (m_program)
        m_program->GetParameterHandle(name, &param->handle);
    // Present means the name exists in either fog variant; Used narrows that to the variant gl
    // currently selects.
    param->present = param->handle.location[0] >= 0 || param->handle.location[1] >= 0;
}

bool NQEffect::Used(const NQEffectParam& param, NQGL* gl)
{
    // With no program this answers false without calling into the driver.
    return param.present && m_program && m_program->IsParameterValid(&param.handle, gl) == 1;
}

void NQEffect::Release(NQEffectParam* param)
{
    if (m_program)
        m_program->ReleaseParameter(&param->handle);
    // Clearing present makes every later Used answer false, even though the handle still holds the
    // old locations.
    param->present = false;
}

int NQEffect::LookupInstanceArrays(NQGL* gl, int count, NQEffectParam* first, const char* firstName,
                                   NQEffectParam* second, const char* secondName, int decisive)
{
    // Programs declare their arrays with one of these sizes.
    constexpr int kFirstCount = 2, kLastCount = 40;
    // A nonzero count starts and ends the loop at count, so only that size is tried. Count 0 tries
    // 2, 4 … 40. For example, a program declaring a 6-element decisive array gives tries 2, 4, 6
    // and returns 6.
    for (int n = count ? count : kFirstCount; n <= (count ? count : kLastCount); n += 2) {
        // Names longer than 63 characters are cut short by snprintf.
        char name[64];
        snprintf(name, sizeof name, "%s[%d]", firstName, n);
        Lookup(first, name);
        snprintf(name, sizeof name, "%s[%d]", secondName, n);
        Lookup(second, name);
        // Only the decisive array stops the search; the other array keeps whatever the same size
        // found.
        if (Used(decisive ? *second : *first, gl))
            return n;
    }
    // Here first and second are left holding the lookups for the last size tried.
    return 0;
}

void NQEffect::InverseTranspose(const Matrix4& m, Matrix4* out)
{
    Matrix4 inverse;
    // Preloading the identity provides the result whenever the inversion leaves inverse unwritten.
    Matrix4Identity(&inverse);
    Matrix4Invert(&inverse, m);
    Matrix4Transpose(out, inverse);
}

bool NQEffect::Usage::operator[](int index)
{
    // The index must be below 64 for the shift. Both Param enums stay under that limit (45 and 33
    // entries).
    uint64_t bit = uint64_t(1) << index;
    // Negative answers are cached as well: the program is asked at most once per index, and a
    // repeat call is answered from used_.
    if (!(asked_ & bit)) {
        asked_ |= bit;
        if (effect_->Used(params_[index], gl_))
            used_ |= bit;
    }
    return (used_ & bit) != 0;
}

void NQEffect::PutMatrix(NQGL* gl, const NQEffectParam& param, const Matrix4& value, int element)
{
    m_program->SetMatrix(&param.handle, &value, gl, element);
}

void NQEffect::PutVector4(NQGL* gl, const NQEffectParam& param, const float* value, int element)
{
    m_program->SetVector4(&param.handle, value, gl, element);
}

void NQEffect::PutVector3(NQGL* gl, const NQEffectParam& param, const float* value)
{
    m_program->SetVector3(&param.handle, value, gl, 0);
}

void NQEffect::PutVector3(NQGL* gl, const NQEffectParam& param, const GVector& value)
{
    // The vector is copied into a plain three-float array because SetVector3 takes a float
    // pointer.
    const float v[3] = {value.x, value.y, value.z};
    m_program->SetVector3(&param.handle, v, gl, 0);
}

void NQEffect::PutVector2(NQGL* gl, const NQEffectParam& param, float x, float y)
{
    const float v[2] = {x, y};
    m_program->SetVector2(&param.handle, v, gl, 0);
}

void NQEffect::PutFloat(NQGL* gl, const NQEffectParam& param, float value)
{
    m_program->SetFloat(&param.handle, &value, gl, 0);
}

void NQEffect::PutData(NQGL* gl, const NQEffectParam& param, const void* data, int length, int element)
{
    m_program->SetParameterData(&param.handle, data, length, gl, element);
}

void NQEffect::PutTexture(NQGL* gl, const NQEffectParam& param, NQTexture* texture, int* stage)
{
    // The stage is used, then advanced, even for a null texture, so successive calls take
    // consecutive units.
    m_program->SetTexture(&param.handle, texture ? texture->GetHandle() : nullptr, (*stage)++, gl);
}

// ---------------------------------------------------------------------------
// NQFullEffect

NQFullEffect::NQFullEffect(NQEffect* vertexEffect, NQEffect* fragmentEffect)
    : m_vertexEffect(vertexEffect), m_fragmentEffect(fragmentEffect)
{
    // m_kind belongs to the base class, so it is set in the body rather than in the initializer
    // list.
    m_kind = NQEFFECT_LINKED;
}

void NQFullEffect::AcquireParameters(NQGL* gl)
{
    // The parts have no program of their own. Without this copy, their lookups would find nothing
    // and every parameter would read absent.
    m_vertexPart.m_program = m_program;
    m_fragmentPart.m_program = m_program;
    m_vertexPart.AcquireParameters(gl);
    m_fragmentPart.AcquireParameters(gl);
    m_lightArrays = m_vertexPart.m_lightArrays || m_fragmentPart.m_lightArrays;
    // The instance capacity comes from the vertex part only; light arrays count if either part
    // reads them.
    m_instanceCapacity = m_vertexPart.m_instanceCapacity;
}

void NQFullEffect::ReleaseParameters(NQGL* gl)
{
    // Parameters are released while the program is still set, since Release skips ReleaseParameter
    // without one.
    m_vertexPart.ReleaseParameters(gl);
    m_fragmentPart.ReleaseParameters(gl);
    m_vertexPart.m_program = nullptr;
    m_fragmentPart.m_program = nullptr;
}

void NQFullEffect::Apply(NQGL* gl, NQMaterial* material, int instance)
{
    // Both parts send through the same linked program, vertex values first.
    m_vertexPart.Apply(gl, material, instance);
    m_fragmentPart.Apply(gl, material, instance);
}
