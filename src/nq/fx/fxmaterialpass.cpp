// Effect materials while drawing: the colour at an age, the texture frame,
// values bound to the drawn object, and the pass protocol.
//
//   BeginPass(i)  with passes: i == count ends; else pass i's own pass 0
//                 single pass: i > 0 ends; else texture matrix (scroll,
//                 rotate, scale by age), programs, glow, material states
//   EndPass       texture matrix back to identity, glow values restored
#include <cmath>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/fx/fxmaterial.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supermat.h"
#include "nq/utils/envelope.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Fade bits 4 and 5 pick the curve: with t 0.25, shape 1 gives 0.0625 and shape 2 gives 0.5. Shape
// 3 and shape 0 leave t linear.
float Shape(float t, uint32_t flags)
{
    switch ((flags & FXMAT_FADE_MASK) >> FXMAT_FADE_SHIFT) {
    case 1:
        return t * t;
    case 2:
        return std::sqrt(t);
    default:
        return t;
    }
}

void Blend(float* out, const float* from, const float* to, float t)
{
    for (int i = 0; i < 4; ++i)
        out[i] = from[i] + (to[i] - from[i]) * t;
}

// The motion bit of a bound scroll, rotate or scale value follows whether
// the value is non-zero.
void SetMotionBit(uint32_t* flags, uint32_t bit, bool on)
{
    // Setting a motion bit also turns on the texture matrix, but clearing one leaves the matrix
    // bit as it was.
    if (on)
        *flags |= bit | FXMAT_TEXTURE_MATRIX;
    else
        *flags &= ~bit;
}

bool NonZero(const float* v)
{
    // Uses the squared length, so only the first three elements are tested.
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] != 0.0f;
}

} // namespace

void FXMaterial::GetColorAtAge(float* out, float a)
{
    age = a;
    // The final colour is checked first, so a finalTime of 0 or less always yields colorFinal.
    if (a >= finalTime) {
        memcpy(out, colorFinal, sizeof colorFinal);
    } else if (a <= 0.0f) {
        memcpy(out, colorInitial, sizeof colorInitial);
    } else if (a == peakTime) {
        memcpy(out, colorPeak, sizeof colorPeak);
    } else if (a > peakTime) {
        // Reaching this branch means peakTime < a < finalTime, so the divisor is positive. With
        // peakTime 2, finalTime 4 and age 3, t is 0.5, or 0.25 when squared.
        Blend(out, colorPeak, colorFinal, Shape((a - peakTime) / (finalTime - peakTime), flags));
    } else {
        Blend(out, colorInitial, colorPeak, Shape(peakTime == 0.0f ? 1.0f : a / peakTime, flags));
    }
    // An envelope overrides the curve: channel 0 becomes alpha and channels 1 to 3 become red,
    // green and blue. Channels past the fourth are ignored.
    if (envelope) {
        envelope->Evaluate(a);
        const float* channel = envelope->Output();
        int n = envelope->ChannelCount();
        if (channel && n > 0) {
            out[3] = channel[0];
            for (int c = 1; c < n && c < 4; ++c)
                out[c - 1] = channel[c];
        }
    }
    // The conversion runs after the envelope, so envelope values are treated like curve colours.
    SRGBToLinearColor(out, out);
}

void FXMaterial::SetAge(float a)
{
    // A multi-pass material has no own curve to evaluate; each pass material keeps its own age and
    // record.
    if (!passes.empty()) {
        for (auto& pass : passes)
            pass->SetAge(a);
        return;
    }
    // GetColorAtAge stores the age, so a repeated age skips the work until ApplyValue resets age
    // to -1.
    if (!material || a == age)
        return;
    GetColorAtAge(material->diffuse, a);
    if (frameCount > 0) {
        // With frameRate 10 and age 0.37 the step is 3, giving frame 3 of 4. An age of -0.25 gives
        // step -2, which wraps to frame 2. A non-finite step uses frame 0.
        double step = std::trunc(double(a) * double(frameRate));
        long long frame = std::isfinite(step) ? (long long)std::fmod(step, double(frameCount)) : 0;
        if (frame < 0)
            frame += frameCount;
        material->texturemap = frames[size_t(frame)];
    }
}

void FXMaterial::ApplyValue(const FXMaterialBinding& b, const float* v, NQGL* gl)
{
    // At or past finalTime, an initial colour or alpha is written into the final colour.
    bool final = age >= finalTime;
    switch (b.valueIndex) {
    case FXVAL_RGB_INITIAL: memcpy(final ? colorFinal : colorInitial, v, 4 * sizeof(float)); break;
    case FXVAL_RGB_PEAK: memcpy(colorPeak, v, 4 * sizeof(float)); break;
    case FXVAL_RGB_FINAL: memcpy(colorFinal, v, 4 * sizeof(float)); break;
    case FXVAL_FACTOR: memcpy(material->factor, v, 4 * sizeof(float)); break;
    case FXVAL_ILLUM: material->illumination = v[0]; break;
    case FXVAL_SCROLL: memcpy(scroll, v, 3 * sizeof(float)); break;
    case FXVAL_ROTATE: rotate = v[0]; break;
    case FXVAL_SCALE: memcpy(scale, v, 3 * sizeof(float)); break;
    case FXVAL_ALPHA_INITIAL: (final ? colorFinal : colorInitial)[3] = v[0]; break;
    case FXVAL_ALPHA_PEAK: colorPeak[3] = v[0]; break;
    case FXVAL_ALPHA_FINAL: colorFinal[3] = v[0]; break;
    case FXVAL_SCROLL_X: case FXVAL_SCROLL_Y: case FXVAL_SCROLL_Z:
        scroll[b.valueIndex - FXVAL_SCROLL_X] = v[0];
        break;
    case FXVAL_SCALE_X: case FXVAL_SCALE_Y: case FXVAL_SCALE_Z:
        scale[b.valueIndex - FXVAL_SCALE_X] = v[0];
        break;
    case FXVAL_PROGRAM:
        if (b.program && b.program->m_program && b.program->m_program->IsParameterValid(&b.handle, gl))
            b.program->m_program->SetVector4(&b.handle, v, gl, 0);
        return;
    default:
        return;
    }
    // A bound scroll, scale or rotate value switches its motion bit on or off according to the new
    // value, so a zero value stops that motion.
    if (b.valueIndex == FXVAL_SCROLL || (b.valueIndex >= FXVAL_SCROLL_X && b.valueIndex <= FXVAL_SCROLL_Z))
        SetMotionBit(&flags, FXMAT_SCROLL, NonZero(scroll));
    else if (b.valueIndex == FXVAL_SCALE || b.valueIndex >= FXVAL_SCALE_X)
        SetMotionBit(&flags, FXMAT_SCALE, NonZero(scale));
    else if (b.valueIndex == FXVAL_ROTATE)
        SetMotionBit(&flags, FXMAT_ROTATE, rotate != 0.0f);
    else if (b.valueIndex != FXVAL_FACTOR && b.valueIndex != FXVAL_ILLUM)
        age = -1.0f;  // a colour of the curve changed: the next SetAge recomputes
}

void FXMaterial::ApplyConstants(NQMeshObject* object, int kind, NQGL* gl)
{
    bool zeroLight = kind == NQGL_RENDER_GLOW;
    // The glow pass uses the zero-light lists. A binding is applied only when the drawn object has
    // a value of that name.
    for (const FXMaterialBinding& b : zeroLight ? bindingsZeroLight : bindings)
        if (const float* value = object->GetShaderValue(b.name.c_str()))
            ApplyValue(b, value, gl);
    for (const FXMaterialConstant& c : zeroLight ? constantsZeroLight : constants)
        if (c.program && c.program->m_program && c.program->m_program->IsParameterValid(&c.handle, gl))
            c.program->m_program->SetVector4(&c.handle, c.value, gl, 0);
}

void FXMaterial::SetObjectConstants(NQMeshObject* object, int kind, NQGL* gl)
{
    // Without an object or a record, neither this material nor its passes receive values.
    if (!object || !material)
        return;
    ApplyConstants(object, kind, gl);
    for (auto& pass : passes)
        pass->SetObjectConstants(object, kind, gl);
}

void FXMaterial::ApplyTextureMatrix(NQGL* gl)
{
    gl->SetMatrixMode(0);
    if (flags & FXMAT_SCROLL) {
        // fmod keeps each offset within (-1, 1): a scroll of 0.3 at age 5 gives 1.5, which becomes
        // 0.5.
        GVector t = {std::fmod(scroll[0] * age, 1.0f), std::fmod(scroll[1] * age, 1.0f),
                     std::fmod(scroll[2] * age, 1.0f)};
        gl->Translate(&t);
    }
    if (flags & FXMAT_ROTATE) {
        static const GVector kAxis = {0, 0, 1};
        // The angle grows with age around the z axis and is wrapped by fmod to less than one turn.
        gl->Rotate(std::fmod(rotate * age, kTwoPi), &kAxis);
    }
    if (flags & FXMAT_SCALE) {
        GVector s = {scale[0], scale[1], scale[2]};
        gl->Scale(&s);
    }
}

// Steps 4 to 7 of a pass: which programs, the glow factor, then binding.
void FXMaterial::BindPrograms(NQGL* gl, int kind, int instance)
{
    bool keep = instance > 0;
    bool glowPass = kind == NQGL_RENDER_GLOW;
    // Kind 3, or a renderer with shaders off, draws with no programs at all.
    bool usable = gl->GetState(NQGL_STATE_SHADERS) != 0 && kind != 3;
    NQEffect* linked = nullptr;
    NQEffect* pixel = nullptr;
    NQEffect* vertex = nullptr;
    // In the glow pass the zero-light linked program is taken only when the material's own linked
    // program is usable. Otherwise the separate zero-light programs are tried.
    if (usable && material->linkedprogram && material->linkedprogram->m_program)
        linked = glowPass ? linkedProgram0 : material->linkedprogram;
    if (linked && !linked->m_program)
        linked = nullptr;
    if (usable && !linked) {
        pixel = glowPass ? pixelProgram0 : material->fragmentprogram;
        vertex = glowPass ? vertexProgram0 : material->vertexprogram;
        pixel = pixel && pixel->m_program ? pixel : nullptr;
        vertex = vertex && vertex->m_program ? vertex : nullptr;
    }
    // Illumination and diffuse colour are saved before the glow factor scales them; EndPass
    // restores them under the same condition.
    if (glowPass && glow < 1.0f) {
        savedIllum = material->illumination;
        memcpy(savedColor, material->diffuse, sizeof savedColor);
        material->illumination = glow;
        for (int i = 0; i < 3; ++i)
            material->diffuse[i] *= glow;
    }
    if (linked) {
        linked->Apply(gl, material, instance);
        // For later draws of an instanced batch only Apply runs, so the states bound by the first
        // draw stay in place.
        if (!keep) {
            gl->SetMaterialFlags(material->flags);
            gl->SetProgram(linked->m_program);
            gl->SetMaterial(nullptr);
        }
        return;
    }
    if (!keep)
        gl->SetProgram(nullptr);
    if (pixel) {
        pixel->Apply(gl, material, instance);
        if (!keep) {
            gl->SetFragmentProgram(pixel->m_program);
            gl->SetMaterialFlags(material->flags);
            gl->SetMaterial(nullptr);
            if (material->flags & NQMAT_ALPHA_TEST)
                gl->FixedFunction13(4, material->alphareference);
        }
    } else if (!keep) {
        gl->SetFragmentProgram(nullptr);
        // Without a pixel program the record's textures are bound through SetMaterial instead.
        gl->SetMaterial(material->LoadTextures());
    }
    if (vertex) {
        vertex->Apply(gl, material, instance);
        if (!keep)
            gl->SetVertexProgram(vertex->m_program);
    } else if (!keep) {
        gl->SetVertexProgram(nullptr);
    }
}

bool FXMaterial::BeginPassInstance(NQGL* gl, int index, int kind, int instance)
{
    // EndPass follows currentPass to find the pass material that this begin used.
    currentPass = index;
    if (!passes.empty()) {
        // An index equal to the pass count, or any other index out of range, ends the caller's
        // loop.
        if (index < 0 || index >= int(passes.size()))
            return false;
        FXMaterial* pass = passes[size_t(index)].get();
        // A pass that takes the object factor receives the parent record's factor before it
        // begins.
        if (pass->material && material && (pass->material->flags & (NQMAT_OBJECT_FACTOR | NQMAT_OBJECT_FACTOR_ALT)))
            memcpy(pass->material->factor, material->factor, sizeof material->factor);
        // Each pass material is single-pass, so its index 0 is its only pass.
        pass->BeginPassInstance(gl, 0, kind, instance);
        return true;
    }
    // A single-pass material draws once: index 1 ends the loop. A material with no record draws
    // nothing.
    if (index > 0 || !material)
        return false;
    if (flags & FXMAT_TEXTURE_MATRIX)
        ApplyTextureMatrix(gl);
    BindPrograms(gl, kind, instance);
    return true;
}

bool FXMaterial::BeginPass(NQGL* gl, int index, int kind, bool keepStates)
{
    return BeginPassInstance(gl, index, kind, keepStates ? 1 : 0);
}

void FXMaterial::EndPass(NQGL* gl, int kind)
{
    FXMaterial* m = this;
    // Descends through nested pass materials to the one last begun. A material without passes ends
    // on itself.
    while (!m->passes.empty() && m->currentPass >= 0 && m->currentPass < int(m->passes.size()))
        m = m->passes[size_t(m->currentPass)].get();
    if (m->flags & FXMAT_TEXTURE_MATRIX) {
        // Resets matrix mode 0 to identity and then selects mode -1.
        gl->SetMatrixMode(0);
        gl->LoadIdentity();
        gl->SetMatrixMode(-1);
    }
    if (kind == NQGL_RENDER_GLOW && m->glow < 1.0f && m->material) {
        m->material->illumination = m->savedIllum;
        memcpy(m->material->diffuse, m->savedColor, sizeof m->savedColor);
    }
}
