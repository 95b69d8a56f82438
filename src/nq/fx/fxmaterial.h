// Effect materials: an `FXMat` object of the effects database turned into an
// engine material record (`NQMaterial`) plus what effects add on top: a
// colour and alpha curve over a particle's age (Initial, Peak, Final, or an
// envelope file), animated textures, a scrolling, rotating and scaling
// texture matrix, values bound to the drawn object, program constants, a
// glow factor, and multi-pass techniques with fall-backs.
//
// The effect manager builds one per definition and shares it. The age, the
// colour and the texture frame live in the shared record, so every user sets
// the age right before it draws. Game thread only.
//
// Pass protocol (the caller draws one primitive per pass):
//   for (int i = 0; m->BeginPass(gl, i, kind, keepStates); ++i) {
//       draw;
//       m->EndPass(gl, kind);
//   }
// kind is the renderer's pass kind (render state 25): 1 the glow pass with
// the zero-light programs and the glow factor, 3 without programs, any other
// the normal programs. keepStates applies only the programs' per-draw values
// (repeated draws of one instanced batch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nq/supervisor/nqgl.h"

class FXInfoObject;
class NQEffect;
class NQEnvelope;
class NQMeshObject;
struct NQMaterial;
struct NQTexture;
struct RaylibFile;

// Opens an envelope file named by a definition through the archive layer;
// null when it is missing and for a name that is not a relative one below
// the data directory (logged). Every envelope a definition names is opened
// through here.
RaylibFile* FXOpenEnvelopeFile(const char* path);

// Bit values of FXMaterial::flags.
enum : uint32_t {
    FXMAT_TEXTURE_MATRIX = 0x1,
    FXMAT_SCROLL = 0x2,
    FXMAT_ROTATE = 0x4,
    FXMAT_SCALE = 0x8,
    FXMAT_FADE_SHIFT = 4,  // bits 4 and 5: 0 linear, 1 squared, 2 square root
    FXMAT_FADE_MASK = 0x30,
    FXMAT_KEEP_MASK = 0xc0,  // bits 6 and 7 survive a rebuild
};

// Value indexes of bindable values; negative ones are program parameters.
enum FXMaterialValue : int {
    FXVAL_NONE = 0,
    FXVAL_RGB_INITIAL = 1,
    FXVAL_RGB_PEAK = 2,
    FXVAL_RGB_FINAL = 3,
    FXVAL_FACTOR = 4,
    FXVAL_ILLUM = 5,
    FXVAL_SCROLL = 6,
    FXVAL_ROTATE = 7,
    FXVAL_SCALE = 8,
    FXVAL_ALPHA_INITIAL = 9,
    FXVAL_ALPHA_PEAK = 10,
    FXVAL_ALPHA_FINAL = 11,
    FXVAL_SCROLL_X = 12,
    FXVAL_SCROLL_Y = 13,
    FXVAL_SCROLL_Z = 14,
    FXVAL_SCALE_X = 15,
    FXVAL_SCALE_Y = 16,
    FXVAL_SCALE_Z = 17,
    FXVAL_PROGRAM = -1,
};

// A value of the drawn object bound to a material value or program parameter.
struct FXMaterialBinding {
    std::string name;   // the drawn object's value name
    NQEffect* program;  // null for a material value
    int valueIndex;     // FXMaterialValue
    NQGLParamHandle handle;
};

// A fixed program constant.
struct FXMaterialConstant {
    NQEffect* program;
    int valueIndex;
    NQGLParamHandle handle;
    float value[4];
};

class FXMaterial {
public:
    // Builds from the object (null: an empty material with no record).
    explicit FXMaterial(const FXInfoObject* object);
    virtual ~FXMaterial();
    FXMaterial(const FXMaterial&) = delete;
    FXMaterial& operator=(const FXMaterial&) = delete;

    // The material itself: all users share it.
    virtual FXMaterial* Instance();

    // Releases passes and animation frames, then builds again from the
    // current definition of its name; nothing changes when the definition
    // no longer exists.
    void Reload();
    // instanceLimitZeroLight for kind 1, else instanceLimit.
    int GetInstanceLimit(int kind) const;
    // Colour and texture frame of this age into the record (the work is
    // skipped when the age did not change); with passes, every pass's age.
    void SetAge(float age);
    // Stores the age and writes the colour of the curve at that age.
    void GetColorAtAge(float* out, float age);
    // Applies the drawn object's bound values and the fixed constants of the
    // list set of this pass kind, then the same for every pass material.
    void SetObjectConstants(NQMeshObject* object, int kind, NQGL* gl);
    bool BeginPass(NQGL* gl, int index, int kind, bool keepStates);
    void EndPass(NQGL* gl, int kind);
    // BeginPass for draw `instance` of an instanced batch: instance 0 is a
    // full begin, later ones keep the states and send the programs'
    // per-instance values into that instance's slot.
    bool BeginPassInstance(NQGL* gl, int index, int kind, int instance);

    NQMaterial* GetMaterial() const { return material; }
    const char* GetName() const { return name.c_str(); }
    int PassCount() const { return int(passes.size()); }

    std::string name;
    NQMaterial* material;  // one reference held
    NQEffect* pixelProgram0;
    NQEffect* vertexProgram0;
    NQEffect* linkedProgram0;
    std::unique_ptr<NQEnvelope> envelope;
    int32_t frameCount;
    std::vector<NQTexture*> frames;  // one reference each
    float frameRate;
    float colorInitial[4];
    float colorPeak[4];
    float colorFinal[4];
    float peakTime;
    float finalTime;
    float age;
    uint32_t flags;
    float scroll[3];
    float scale[3];
    float rotate;
    float glow;
    float savedIllum;
    float savedColor[4];
    std::vector<std::unique_ptr<FXMaterial>> passes;
    int32_t currentPass;
    std::vector<FXMaterialBinding> bindings;
    std::vector<FXMaterialBinding> bindingsZeroLight;
    std::vector<FXMaterialConstant> constants;
    std::vector<FXMaterialConstant> constantsZeroLight;
    int32_t instanceLimit;
    int32_t instanceLimitZeroLight;

private:
    struct PassReader;
    FXMaterial();  // an empty pass material
    void Build(const FXInfoObject* object);
    bool BuildTechniques(const FXInfoObject* object, const char* listName);
    bool ReadPass(const FXInfoObject* object, const FXInfoObject* owner);
    void ReleasePasses();
    void ReleaseFrames();
    void ApplyValue(const FXMaterialBinding& binding, const float* value, NQGL* gl);
    void ApplyTextureMatrix(NQGL* gl);
    void ApplyConstants(NQMeshObject* object, int kind, NQGL* gl);
    void BindPrograms(NQGL* gl, int kind, int instance);
    void TakeOverFirstPass();
    void ReadColour(const PassReader& r);
    uint32_t ReadTextureFlags(const PassReader& r);
    void ReadAnimation(const PassReader& r, uint32_t textureFlags);
    void ReadMotion(const PassReader& r);
    void ReadStates(const PassReader& r);
    bool ReadPrograms(const PassReader& r);
    void ReadConstants(const PassReader& r, NQEffect* pixel, NQEffect* vertex, std::vector<FXMaterialBinding>* bound,
                       std::vector<FXMaterialConstant>* fixed);
    void ReadZeroLightPrograms(const PassReader& r);
    bool ReadTextures(const PassReader& r, uint32_t textureFlags);
    void ReadLighting(const PassReader& r);
    bool ChangesWithAge() const;
};

