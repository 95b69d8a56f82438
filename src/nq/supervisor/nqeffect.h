// Effects: an `NQEffect` wraps one driver program and turns engine state
// into the values of the program's named parameters. The names are the
// contract with the program files: each class looks up a fixed set of names
// once (AcquireParameters) and, per draw (Apply), sends a value for every
// name the program has and uses in the driver's current fog variant.
//
//   class            kind      parameters                  PreparePrimitive
//   NQBaseVPEffect   vertex    matrices, lights, material  builds nothing
//   NQVPEffect       vertex    as NQBaseVPEffect           layouts 274 / 530
//   NQdot3Effect     vertex    as NQBaseVPEffect           + tangent space
//   NQFPEffect       fragment  textures, lights, shadows   builds nothing
//   NQFullEffect     linked    a vertex and a fragment part
//   NQGlowEffect ... full-screen passes: values per pass, not per primitive
//
// Ownership: the supervisor's effect registry (shaders.h) owns every effect
// and its name (NQStrDup memory, freed by the registry, not by the
// destructor); effects live until the registry is freed at shutdown.
// Threads: one thread at a time uses an effect (the window's thread while
// programs compile, then the game thread, or a shadow worker for the
// shadow materials' effects); Apply sends through the NQGL it is given,
// which records in multithreaded mode. The "time" counter and the lookup
// texture caches are shared by all threads.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/supervisor/nqgl.h"

class NQSupervisor;
struct NQOPrimitive;
struct NQTexture;

enum NQEffectKind : int {
    NQEFFECT_VERTEX = 0,
    NQEFFECT_FRAGMENT = 1,
    NQEFFECT_LINKED = 2,
};

// Vertex format codes: what CreateVertexProgram receives and the layouts
// PreparePrimitive builds.
enum NQVertexFormat : int {
    NQVF_PNT = 0x112,         // position, normal, texture coordinates: 32 bytes
    NQVF_PNTT = 0x212,        // + second texture coordinates: 40 bytes
    NQVF_PCT = 0x142,         // position, colour, texture coordinates: 24 bytes
    NQVF_PNT_TB = 0x140312,   // + tangent, binormal: 56 bytes
    NQVF_PNTT_TB = 0x500412,  // two sets + tangent, binormal: 64 bytes
};

// One named parameter: the handle the program filled and whether the
// program has it in either fog variant.
struct NQEffectParam {
    NQGLParamHandle handle = {{-1, -1}, {-1, -1}};
    bool present = false;
};

class NQEffect {
public:
    NQEffect() = default;
    virtual ~NQEffect() = default;
    NQEffect(const NQEffect&) = delete;
    NQEffect& operator=(const NQEffect&) = delete;

    // Sends the parameters for drawing with material; instance > 0 sends only
    // the per-instance values into that instance's slot. Base: nothing.
    virtual void Apply(NQGL* gl, NQMaterial* material, int instance);
    // Looks the parameter names up in the program (nothing without one).
    virtual void AcquireParameters(NQGL* gl) = 0;
    virtual void ReleaseParameters(NQGL* gl) = 0;
    // Builds the binding's vertex and index buffers; 1. Base: builds nothing.
    virtual int PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor* sv);
    // Per-pass values of the full-screen effects. Base: nothing.
    virtual void SetPassParameters(NQGL* gl, NQMaterial* material);

    NQGLEffect* m_program = nullptr;  // the driver's program, wrapped in multithreaded mode
    char* m_name = nullptr;           // owned by the registry
    int m_kind = NQEFFECT_VERTEX;
    int m_vertexFormat = 0;
    int m_lightArrays = 0;            // 1 when the program reads the per-light arrays
    int m_refcount = 0;
    int m_instanceCapacity = 1;       // instances per instanced draw

protected:
    // Fills param from the program; present when either location is 0 or more.
    void Lookup(NQEffectParam* param, const char* name);
    // Present and valid in gl's fog variant.
    bool Used(const NQEffectParam& param, NQGL* gl);
    void Release(NQEffectParam* param);
    // Per-instance arrays: looks up "<firstName>[count]" into first and
    // "<secondName>[count]" into second, for the one count given, or for
    // count 0 for 2, 4 ... 40 until the array `decisive` (0 first, 1 second)
    // is used. Returns that count, or 0 when none was.
    int LookupInstanceArrays(NQGL* gl, int count, NQEffectParam* first, const char* firstName, NQEffectParam* second,
                             const char* secondName, int decisive);
    // transpose(inverse(m)); the identity's when m has no inverse.
    static void InverseTranspose(const Matrix4& m, Matrix4* out);

    // Which of an effect's parameters are used in gl's fog variant, asking
    // the program at most once per parameter.
    class Usage {
    public:
        Usage(NQEffect* effect, const NQEffectParam* params, NQGL* gl) : effect_(effect), params_(params), gl_(gl) {}
        bool operator[](int index);

    private:
        NQEffect* effect_;
        const NQEffectParam* params_;
        NQGL* gl_;
        uint64_t asked_ = 0;
        uint64_t used_ = 0;
    };

    // Setters for a parameter known to be used; element 0 unless given.
    void PutMatrix(NQGL* gl, const NQEffectParam& param, const Matrix4& value, int element = 0);
    void PutVector4(NQGL* gl, const NQEffectParam& param, const float* value, int element = 0);
    void PutVector3(NQGL* gl, const NQEffectParam& param, const float* value);
    void PutVector3(NQGL* gl, const NQEffectParam& param, const GVector& value);
    void PutVector2(NQGL* gl, const NQEffectParam& param, float x, float y);
    void PutFloat(NQGL* gl, const NQEffectParam& param, float value);
    void PutData(NQGL* gl, const NQEffectParam& param, const void* data, int length, int element);
    // Binds the texture's handle (none for none) at *stage and advances it.
    void PutTexture(NQGL* gl, const NQEffectParam& param, NQTexture* texture, int* stage);
};

// ---------------------------------------------------------------------------
// Vertex programs

class NQBaseVPEffect : public NQEffect {
public:
    void Apply(NQGL* gl, NQMaterial* material, int instance) override;
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;

    enum Param {
        kModelViewProj, kModelView, kView, kProj, kModelViewProjRight, kModelViewRight, kStereoInfo, kModel,
        kModelInverseTranspose,
        kModelArray, kModelInverseTransposeArray,
        kView0ToLight, kView1ToLight, kView2ToLight, kView3ToLight,
        kLight0VecO, kLight0VecV, kLight0VecW, kLight0Color, kLight1VecO, kLight1VecV, kLight1VecW, kLight1Color,
        kDiffuseMaterial, kSpecularMaterial, kIllumMaterial, kAmbientColor, kEyePosO, kEyePosW, kTime, kFogInfo,
        kFogColor, kRefractionSourceScale,
        kParamCount
    };
    NQEffectParam m_params[kParamCount];

    // The process-wide "time" counter: 0 at start, raised by 0.001 by every
    // send, which carries the raised value.
    static float ShaderTime();

private:
    void ApplyMatrices(NQGL* gl, const Matrix4& model, Usage& used);
    void ApplyLights(NQGL* gl, const Matrix4& model, Usage& used);
    void ApplyScene(NQGL* gl, const Matrix4& model, Usage& used);
};

// Plain buffers: layout 274, or 530 for primitives with two texture sets.
class NQVPEffect : public NQBaseVPEffect {
public:
    int PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor* sv) override;
};

// Buffers with tangent space for bump mapping: layout 0x140312, or 0x500412
// with two texture sets; the plain layouts without a program.
class NQdot3Effect : public NQBaseVPEffect {
public:
    int PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor* sv) override;
};

// ---------------------------------------------------------------------------
// Fragment programs

class NQFPEffect : public NQEffect {
public:
    ~NQFPEffect() override;
    void Apply(NQGL* gl, NQMaterial* material, int instance) override;
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    // Gives back the "images/ssao_random.png" reference, if held.
    void ReleaseRandomTexture();

    enum Param {
        kBaseTexture, kEnvTexture, kDot3Texture, kIllumTexture, kDetailNormalTexture, kDetailColorTexture,
        kGlossTexture, kDetailGlossTexture, kShadowMap0, kShadowMap1, kShadowMap2, kShadowMap3,
        kShadowCascadeSliceDistances, kShadowParams, kShadowBias, kPoissonKernelSizes, kNormalizer, kSomeColor,
        kAmbientColor, kSpecularColor, kSpecularColorXLight0Color, kSpecularTexture, kSpecularTexture1D,
        kLight0Color, kLight0VecO, kLight0VecV, kLight1Color, kLight1VecO, kLight1VecV, kFogColor, kEnvTexSize,
        kEyePositionW, kModelInverseTranspose,
        kModelInverseTransposeArray, kSomeColorArray,
        kRandomTexture, kSsaoTexture, kSSAOParams, kInvScreenSize,
        kLightsPosition, kLightsDirection, kLightsColor, kLightsFalloffParams,
        kShadowScale, kShadowOffset,
        kParamCount
    };
    NQEffectParam m_params[kParamCount];
    // Per-light arrays of maximum-shader-lights x 4 floats, while the
    // program reads them: position, direction, colour, falloff.
    float* m_lightData[4] = {nullptr, nullptr, nullptr, nullptr};
    NQTexture* m_randomTexture = nullptr;

private:
    void LookupLightArrays(NQGL* gl);
    void FreeLightArrays();
    void ApplyLightArrays(NQGL* gl, int instance, Usage& used);
    void ApplyTextures(NQGL* gl, NQMaterial* material, int* stage, Usage& used);
    void ApplyShadows(NQGL* gl, Usage& used);
    void ApplyLookups(NQGL* gl, NQMaterial* material, int* stage, Usage& used);
    void ApplyLightSlots(NQGL* gl, NQMaterial* material, const Matrix4& model, Usage& used);
    void ApplyMaterial(NQGL* gl, NQMaterial* material, const Matrix4& inverse, Usage& used);
};

// ---------------------------------------------------------------------------
// A linked pair: a vertex part and a fragment part sharing the pair's
// program, made from the two registered effects it was linked from.

class NQFullEffect : public NQEffect {
public:
    // Kind 2; the fragment part gives back its random texture when the
    // pair is destroyed.
    NQFullEffect(NQEffect* vertexEffect, NQEffect* fragmentEffect);
    void Apply(NQGL* gl, NQMaterial* material, int instance) override;
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;

    NQEffect* GetVertexEffect() const { return m_vertexEffect; }
    NQEffect* GetFragmentEffect() const { return m_fragmentEffect; }

    NQBaseVPEffect m_vertexPart;
    NQFPEffect m_fragmentPart;

private:
    NQEffect* m_vertexEffect;
    NQEffect* m_fragmentEffect;
};

// ---------------------------------------------------------------------------
// Full-screen pass effects of the glow, the shadow-map blur and the lens
// distortion (effectpass.cpp). They send nothing per primitive: their values
// go out once per pass through SetPassParameters.

// OrthoMatrix(4, 4, 0.2, 20) * LookAtMatrix((0, 0, -5), 0, (0, 1, 0)) *
// scale (2, 2, 1): x and y unchanged, depth 0 at 4.8 / 19.8.
void PassMatrix(Matrix4* out);
// Rows (2/w, 0, 0, 0), (0, 2/h, 0, 0), (0, 0, 1/(f - n), n/(n - f)), (0, 0, 0, 1).
void OrthoMatrix(Matrix4* out, float width, float height, float nearClip, float farClip);
// View matrix looking from eye at target; a vector of squared length below
// 0.000001 normalises to zero.
void LookAtMatrix(Matrix4* out, const GVector& eye, const GVector& target, const GVector& up);
// Vertex buffer of layout 322 (position, opaque white, texture coordinates)
// and the 16-bit index buffer of a triangle primitive; others get none.
void BuildColourBuffers(NQGL* gl, NQOPrimitive* binding);

// The glow blur's vertex program: the pass matrix and one tap offset per
// sample ("T0_Offset", "T1_Offset" ...).
class NQGlowEffect final : public NQEffect {
public:
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    int PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor* sv) override;
    void SetPassParameters(NQGL* gl, NQMaterial* material) override;
    // The tap offset of sample j, when the program has and uses it.
    void SetTapOffset(NQGL* gl, int sample, const float* value);

    NQEffectParam m_modelViewProj;
    NQEffectParam m_numSamples;
    int m_sampleCount = 4;
    std::vector<NQEffectParam> m_offsets;  // one a sample
    Matrix4 m_passMatrix{};
};

// The glow blur's fragment program: samplers "T0" ... bound to the
// material's base texture, and per sample a weight "W0" ... and an offset
// "o0" ....
class NQFPGlowEffect final : public NQEffect {
public:
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    void SetPassParameters(NQGL* gl, NQMaterial* material) override;
    // The weight and the offset of sample j, each when present and used.
    void SetTap(NQGL* gl, int sample, const float* weight, const float* offset);

    NQEffectParam m_numSamples;
    NQEffectParam m_numSamplers;
    int m_sampleCount = 4;
    int m_samplerCount = 4;
    std::vector<NQEffectParam> m_samplers;
    std::vector<NQEffectParam> m_weights;
    std::vector<NQEffectParam> m_offsets;
};

// The shadow-map blur's vertex program: no parameters, no buffers.
class NQShadowBlurEffect final : public NQEffect {
public:
    void AcquireParameters(NQGL*) override {}
    void ReleaseParameters(NQGL*) override {}
};

// The shadow-map blur's fragment program: "BaseTexture" from the material;
// the shadow maps send "TexelSize" themselves through m_texelSize.
class NQFPShadowBlurEffect final : public NQEffect {
public:
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    void SetPassParameters(NQGL* gl, NQMaterial* material) override;

    NQGLParamHandle m_baseTexture = {{-1, -1}, {-1, -1}};
    NQGLParamHandle m_texelSize = {{-1, -1}, {-1, -1}};
};

// The lens-distortion pass's vertex program: the pass matrix.
class NQOculusRiftEffect final : public NQEffect {
public:
    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    int PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor* sv) override;
    void SetPassParameters(NQGL* gl, NQMaterial* material) override;

    NQGLParamHandle m_modelViewProj = {{-1, -1}, {-1, -1}};
    Matrix4 m_passMatrix{};
};

// The lens-distortion pass's fragment program: "T0" from the material; the
// lens values keep the program's own defaults.
class NQFPOculusRiftEffect final : public NQEffect {
public:
    enum { kT0, kLensCenter, kScreenCenter, kScale, kScaleIn, kHmdWarpParam, kChromAbParam, kParamCount };
    static const char* const kNames[kParamCount];

    void AcquireParameters(NQGL* gl) override;
    void ReleaseParameters(NQGL* gl) override;
    void SetPassParameters(NQGL* gl, NQMaterial* material) override;

    NQGLParamHandle m_params[kParamCount] = {};
};

// ---------------------------------------------------------------------------
// Lookup textures, generated once per exponent and shared by all effects.

// Textures are made through gl, the driver the effect draws with.
// 256 x 1: every byte of texel i is trunc(255 (i / 256)^e); 0 when e <= 0.
NQTexture* GetSpecularLookup1D(int exponent, NQGL* gl);
// 256 x 256: alpha trunc(255 (row / 256)^e), red, green and blue
// trunc(255 column / 256).
NQTexture* GetSpecularLookup2D(int exponent, NQGL* gl);
// Six faces of normalised directions, made once for the process (and given
// its image again after the renderer lost it); the size of the first call
// counts.
NQTexture* GetNormalizationCubeMap(int width, int height);
// The two exponent caches: made at the client's start, freed at its end.
// Outside that span the lookups answer none.
void InitEffectRegistries();
void FreeEffectRegistries();
