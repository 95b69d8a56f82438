// Effect materials: building from an `FXMat` object.
//
//   FXMaterial(object)
//     Techniques given ->  BuildTechniques: for each technique (list item)
//                          one pass material per object of the effect that
//                          the item names; the first technique whose passes
//                          all read wins; the first pass's record is copied
//     else             ->  ReadPass(object, no owner): a single pass
//
// ReadPass reads, in order: colour curve or envelope, texture flags and
// animation, texture-matrix motions, glow and state word, programs and their
// constants (normal and zero-light sets), instance limits, textures, the
// lighting values. Parameter values go through two rules (PassReader::Get):
// "/name" inside a technique pass is the owner's parameter `name`, "_name"
// binds the parameter to the drawn object's value `name` and counts as
// absent for now.
#include "nq/fx/fxmaterial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxnumber.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/envelope.h"
#include "nq/utils/gvector.h"

namespace {

struct ValueName {
    const char* name;
    FXMaterialValue index;
};

const ValueName kValueNames[] = {
    {"RGBInitial", FXVAL_RGB_INITIAL}, {"RGBPeak", FXVAL_RGB_PEAK},     {"RGBFinal", FXVAL_RGB_FINAL},
    {"Factor", FXVAL_FACTOR},          {"Illum", FXVAL_ILLUM},          {"scroll", FXVAL_SCROLL},
    {"rotate", FXVAL_ROTATE},          {"scale", FXVAL_SCALE},          {"AlphaInitial", FXVAL_ALPHA_INITIAL},
    {"AlphaPeak", FXVAL_ALPHA_PEAK},   {"AlphaFinal", FXVAL_ALPHA_FINAL}, {"scroll.x", FXVAL_SCROLL_X},
    {"scroll.y", FXVAL_SCROLL_Y},      {"scroll.z", FXVAL_SCROLL_Z},    {"scale.x", FXVAL_SCALE_X},
    {"scale.y", FXVAL_SCALE_Y},        {"scale.z", FXVAL_SCALE_Z},
};

FXMaterialValue ValueIndexOf(const char* param)
{
    for (const ValueName& v : kValueNames)
        if (strcmp(param, v.name) == 0)
            return v.index;
    return FXVAL_NONE;
}

struct BlendWord {
    const char* word;
    uint32_t bits;
};

const BlendWord kBlendWords[] = {
    {"one", 0x3}, {"srcalpha", 0x21}, {"premultiplied", 0x2001}, {"oneone", 0x401}, {"destcolor", 0x41},
};

const BlendWord kFilterWords[] = {
    {"Linear", NQTEX_FILTER_LINEAR}, {"Point", NQTEX_FILTER_POINT}, {"Anisotropic", NQTEX_FILTER_ANISOTROPIC},
};

// Texture parameters in reading order with their slot and flag rule.
enum TextureFlagRule { kFlagsAndMip, kBumpFlags, kFlagsOnly };
struct TextureParam {
    const char* name;
    NQTexture* NQMaterial::*slot;
    TextureFlagRule rule;
};

const TextureParam kTextureParams[] = {
    {"Texture", &NQMaterial::texturemap, kFlagsAndMip},
    {"EnvTexture", &NQMaterial::envmap, kFlagsAndMip},
    {"IllumTexture", &NQMaterial::illummap, kFlagsAndMip},
    {"BumpTexture", &NQMaterial::bumpmap, kBumpFlags},
    {"DetailNormalTexture", &NQMaterial::texture5, kBumpFlags},
    {"DetailColorTexture", &NQMaterial::texture6, kFlagsAndMip},
    {"GlossTexture", &NQMaterial::texture7, kFlagsOnly},
    {"DetailGlossTexture", &NQMaterial::texture8, kFlagsOnly},
};

constexpr uint32_t kTextureMip = 0x100;
constexpr uint32_t kBumpTextureFlags = 0x21;

// Single numbers are decimal: "nan", "inf" and hexadecimal read as 0, like
// any other text that is not a number.
float ParseFloat(const char* text)
{
    return FXLeadingFloat(text);
}

// Three numbers (missing parts 0), each finite.
GVector ParseVector(const char* text)
{
    GVector v;
    ParseGVector(&v, text);
    FXFiniteOrZero(&v.x, 3);
    return v;
}

// Up to four numbers (missing parts 1), each finite.
void ParseColour(float out[4], const char* text)
{
    ParseRGBA(out, text);
    FXFiniteOrZero(out, 4);
}

bool HasDriverEffect(const NQEffect* effect)
{
    return effect && effect->m_program;
}

} // namespace

// Reads the parameters of one pass object with the value rules.
struct FXMaterial::PassReader {
    FXMaterial* m;
    const FXInfoObject* object;
    const FXInfoObject* owner;

    // The value of param, or null when absent or bound (the binding then
    // goes to `into`, or to m->bindings for a material value).
    const char* Get(const char* param, NQEffect* program = nullptr, const NQGLParamHandle* handle = nullptr,
                    std::vector<FXMaterialBinding>* into = nullptr) const
    {
        const char* value = object->GetParam(param);
        if (value && value[0] == '/' && owner)
            value = owner->GetParam(value + 1);
        if (!value || value[0] != '_')
            return value;
        FXMaterialBinding b{value + 1, program, program ? int(FXVAL_PROGRAM) : int(ValueIndexOf(param)), {}};
        if (handle)
            b.handle = *handle;
        (into ? into : &m->bindings)->push_back(b);
        return nullptr;
    }
    float Float(const char* param, float fallback) const
    {
        const char* v = Get(param);
        return v ? ParseFloat(v) : fallback;
    }
    // A colour of three floats; alpha 1.
    void RGB(const char* param, float* out, const float* fallback) const
    {
        const char* v = Get(param);
        if (!v) {
            memcpy(out, fallback, 4 * sizeof(float));
            return;
        }
        GVector c = ParseVector(v);
        out[0] = c.x, out[1] = c.y, out[2] = c.z, out[3] = 1.0f;
    }
    bool Is(const char* param, const char* word) const
    {
        const char* v = Get(param);
        return v && strcmp(v, word) == 0;
    }
};

FXMaterial::FXMaterial()
    : material(nullptr), pixelProgram0(nullptr), vertexProgram0(nullptr), linkedProgram0(nullptr), frameCount(0),
      frameRate(1.0f), colorInitial{1, 1, 1, 1}, colorPeak{1, 1, 1, 1}, colorFinal{1, 1, 1, 1}, peakTime(0),
      finalTime(1.0f), age(-1.0f), flags(0), scroll{0, 0, 0}, scale{1, 1, 1}, rotate(0), glow(1.0f), savedIllum(0),
      savedColor{0, 0, 0, 0}, currentPass(0), instanceLimit(1), instanceLimitZeroLight(1)
{
}

FXMaterial::FXMaterial(const FXInfoObject* object) : FXMaterial()
{
    if (!object)
        return;
    name = object->name ? object->name : "";
    Build(object);
}

FXMaterial::~FXMaterial()
{
    ReleasePasses();
    ReleaseFrames();
    if (material)
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->ReleaseMaterial(material);
}

FXMaterial* FXMaterial::Instance()
{
    return this;
}

void FXMaterial::Reload()
{
    FXInfo* db = GetFXInfo();
    const FXInfoObject* object = db ? db->FindObject(name.c_str()) : nullptr;
    if (!object)
        return;  // the definition is gone: keep what was built
    ReleasePasses();
    ReleaseFrames();
    Build(object);
}

int FXMaterial::GetInstanceLimit(int kind) const
{
    return kind == NQGL_RENDER_GLOW ? instanceLimitZeroLight : instanceLimit;
}

void FXMaterial::ReleasePasses()
{
    passes.clear();  // each pass releases its own record
}

void FXMaterial::ReleaseFrames()
{
    // Without a supervisor the records and textures are gone already.
    NQSupervisor* sv = CurrentSupervisor();
    for (NQTexture* frame : frames) {
        if (!sv)
            break;
        if (material && material->texturemap == frame)
            material->texturemap = nullptr;
        sv->ReleaseTexture(frame);
    }
    frames.clear();
    frameCount = 0;
}

void FXMaterial::Build(const FXInfoObject* object)
{
    if (const char* list = object->GetParam("Techniques"))
        BuildTechniques(object, list);
    else
        ReadPass(object, nullptr);
}

bool FXMaterial::BuildTechniques(const FXInfoObject* object, const char* listName)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return false;
    if (!material)
        material = sv->GetMaterial(object->name);
    FXInfo* db = GetFXInfo();
    FXInfoList* list = db ? db->FindList(listName) : nullptr;
    if (!list) {
        LogOrPrintf("Error: NULL technique list for effect '%s', technique '%s'!\n", name.c_str(), listName);
        return false;
    }
    for (int item = 0; item < list->Count(); ++item) {
        const char* technique = list->GetItem(unsigned(item))->GetString(0);
        const FXEffectDef* def = technique ? db->FindEffect(technique) : nullptr;
        if (!def) {
            LogOrPrintf("Error: NULL passes for technique '%s' in effect '%s!\n", technique ? technique : "",
                        name.c_str());
            continue;
        }
        bool ok = def->Count() > 0;
        for (int i = 0; ok && i < def->Count(); ++i) {
            passes.push_back(std::unique_ptr<FXMaterial>(new FXMaterial()));
            ok = passes.back()->ReadPass(def->GetObject(i), object);
        }
        if (ok) {
            TakeOverFirstPass();
            return true;
        }
        ReleasePasses();
    }
    return false;
}

// This material's record becomes a copy of the first pass's record; the
// texture, program and zero-light references are counted again.
void FXMaterial::TakeOverFirstPass()
{
    NQSupervisor* sv = CurrentSupervisor();
    const FXMaterial* first = passes.front().get();
    instanceLimit = first->instanceLimit;
    instanceLimitZeroLight = first->instanceLimitZeroLight;
    for (NQTexture* NQMaterial::*slot : NQMaterial::kSlots)
        if (material->*slot)
            sv->ReleaseTexture(material->*slot);
    char* ownName = material->name;
    int32_t ownCount = material->refcount;
    *material = *first->material;
    material->name = ownName;
    material->refcount = ownCount;
    for (NQTexture* NQMaterial::*slot : NQMaterial::kSlots)
        if (material->*slot)
            (material->*slot)->refcount += 1;
    for (NQEffect* program : {material->fragmentprogram, material->vertexprogram, material->linkedprogram})
        if (program)
            program->m_refcount += 1;
    pixelProgram0 = first->pixelProgram0;
    vertexProgram0 = first->vertexProgram0;
    linkedProgram0 = first->linkedProgram0;
}

bool FXMaterial::ReadPass(const FXInfoObject* object, const FXInfoObject* owner)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv || !object)
        return false;
    if (!material)
        material = sv->GetMaterial(object->name);
    flags &= FXMAT_KEEP_MASK;
    ReleaseFrames();
    pixelProgram0 = vertexProgram0 = linkedProgram0 = nullptr;
    bindings.clear();
    bindingsZeroLight.clear();
    constants.clear();
    constantsZeroLight.clear();
    envelope.reset();
    material->flags = 0;

    PassReader r{this, object, owner};
    ReadColour(r);
    uint32_t textureFlags = ReadTextureFlags(r);
    ReadAnimation(r, textureFlags);
    age = -1.0f;
    SetAge(0.0f);
    ReadMotion(r);
    ReadStates(r);
    if (!ReadPrograms(r))
        return false;
    if (!ReadTextures(r, textureFlags))
        return false;
    ReadLighting(r);
    if (ChangesWithAge())
        instanceLimit = instanceLimitZeroLight = 1;
    return true;
}

RaylibFile* FXOpenEnvelopeFile(const char* path)
{
    // Names from definition files stay below the data directory.
    if (!rlIsSafeRelativeName(path)) {
        LogOrPrintf("Envelope '%s' refused: not a relative name below the data directory\n", path);
        return nullptr;
    }
    return rlfopen(path, "rb", nullptr);
}

// The colour curve (Initial, Peak, Final; each default the one before), or
// the envelope form: the record colour is then the base that the envelope's
// channels change.
void FXMaterial::ReadColour(const PassReader& r)
{
    static const float kWhite[4] = {1, 1, 1, 1};
    if (const char* path = r.Get("Envelope")) {
        bool dropped = false;
        if (RaylibFile* f = FXOpenEnvelopeFile(path)) {
            envelope = std::make_unique<NQEnvelope>(1, 0.0f, 1.0f, 0.0f);
            envelope->Read(f);
            rlfclose(f);
            dropped = envelope->Keys().empty();
            if (dropped)
                envelope.reset();
        }
        float* colour = material->diffuse;
        if (dropped) {
            memcpy(colour, kWhite, sizeof kWhite);
        } else {
            r.RGB("RGBInitial", colour, kWhite);
            colour[3] = r.Float("AlphaInitial", 1.0f);
        }
        memcpy(colorInitial, colour, sizeof colorInitial);
        memcpy(colorPeak, colour, sizeof colorPeak);
        memcpy(colorFinal, colour, sizeof colorFinal);
        peakTime = finalTime = 0.0f;
        return;
    }
    r.RGB("RGBInitial", colorInitial, kWhite);
    r.RGB("RGBPeak", colorPeak, colorInitial);
    r.RGB("RGBFinal", colorFinal, colorPeak);
    colorInitial[3] = r.Float("AlphaInitial", 1.0f);
    colorPeak[3] = r.Float("AlphaPeak", colorInitial[3]);
    colorFinal[3] = r.Float("AlphaFinal", colorPeak[3]);
    peakTime = r.Float("PeakTime", 0.0f);
    finalTime = r.Float("FinalTime", 1.0f);
    const char* fade = r.Get("FadeType");
    flags |= (fade ? uint32_t(FXLeadingInt(fade)) & 3 : 0) << FXMAT_FADE_SHIFT;
}

uint32_t FXMaterial::ReadTextureFlags(const PassReader& r)
{
    const char* base = r.Get("TextureFlags");
    uint32_t textureFlags = base ? FXLeadingUnsigned(base) : 1u;
    if (r.Is("ClampUVW", "true"))
        textureFlags |= NQTEX_CLAMP_UVW;
    if (const char* filter = r.Get("Filter")) {
        const BlendWord* found = nullptr;
        for (const BlendWord& f : kFilterWords)
            if (strcmp(filter, f.word) == 0)
                found = &f;
        if (found)
            textureFlags |= found->bits;
        else
            LogPrintfLevel(GetGameLog(), 1, "Unknown FXMaterial Filter type: %s\n", filter);
    }
    return textureFlags;
}

// Frames of "TextureAnim": the first word of each item of the list. A frame
// that cannot be loaded is left out; a rate that is not a positive finite
// number is refused (a negative one would pick frames before the first).
void FXMaterial::ReadAnimation(const PassReader& r, uint32_t textureFlags)
{
    const char* listName = r.Get("TextureAnim");
    if (!listName)
        return;
    FXInfo* db = GetFXInfo();
    FXInfoList* list = db ? db->FindList(listName) : nullptr;
    if (!list) {
        LogOrPrintf("FXMaterial '%s': no TextureAnim list '%s'\n", name.c_str(), listName);
        return;
    }
    NQSupervisor* sv = CurrentSupervisor();
    for (int i = 0; i < list->Count(); ++i) {
        const char* texture = list->GetItem(unsigned(i))->GetString(0);
        NQTexture* frame = texture ? sv->GetTexture(texture, textureFlags | kTextureMip) : nullptr;
        if (frame)
            frames.push_back(frame);
        else
            LogOrPrintf("FXMaterial '%s': animation frame '%s' not loaded\n", name.c_str(), texture ? texture : "");
    }
    frameCount = int32_t(frames.size());
    frameRate = r.Float("TextureAnimRate", 1.0f);
    if (!(frameRate > 0.0f) || !std::isfinite(frameRate)) {
        LogOrPrintf("FXMaterial '%s': TextureAnimRate %g refused; 1 used\n", name.c_str(), double(frameRate));
        frameRate = 1.0f;
    }
}

void FXMaterial::ReadMotion(const PassReader& r)
{
    static const struct {
        const char* whole;
        const char* parts[3];
        uint32_t bit;
    } kMotions[] = {
        {"scroll", {"scroll.x", "scroll.y", "scroll.z"}, FXMAT_SCROLL},
        {"scale", {"scale.x", "scale.y", "scale.z"}, FXMAT_SCALE},
    };
    float* vectors[2] = {scroll, scale};
    for (int m = 0; m < 2; ++m) {
        if (const char* v = r.Get(kMotions[m].whole)) {
            GVector g = ParseVector(v);
            vectors[m][0] = g.x, vectors[m][1] = g.y, vectors[m][2] = g.z;
            flags |= kMotions[m].bit | FXMAT_TEXTURE_MATRIX;
        }
        for (int c = 0; c < 3; ++c)
            if (const char* v = r.Get(kMotions[m].parts[c])) {
                vectors[m][c] = ParseFloat(v);
                flags |= kMotions[m].bit | FXMAT_TEXTURE_MATRIX;
            }
    }
    if (const char* v = r.Get("rotate")) {
        rotate = ParseFloat(v);
        flags |= FXMAT_ROTATE | FXMAT_TEXTURE_MATRIX;
    }
}

// Glow and the state word.
void FXMaterial::ReadStates(const PassReader& r)
{
    glow = r.Float("Glow", 1.0f);
    r.Get("sRGB");  // bindable, no effect of its own
    if (const char* v = r.Get("AlphaTest")) {
        material->alphareference = std::fmin(std::fmax(ParseFloat(v), 0.0f), 1.0f);
        material->flags |= NQMAT_ALPHA_TEST;
    }
    if (const char* blend = r.Get("Blend"))
        for (const BlendWord& b : kBlendWords)
            if (strcmp(blend, b.word) == 0)
                material->flags |= b.bits;
    if (r.Is("ZWriteEnable", "false"))
        material->flags |= NQMAT_NO_ZWRITE;
    if (r.Is("ZEnable", "false"))
        material->flags |= NQMAT_NO_ZTEST;
    const char* factor = r.Get("UseTFACTOR");
    if (factor && strcmp(factor, "true") == 0)
        material->flags |= NQMAT_OBJECT_FACTOR;
    else if (factor && strcmp(factor, "-1") == 0)
        material->flags |= NQMAT_OBJECT_FACTOR_ALT;
}

// Programs by name (the record keeps earlier ones when a name is absent),
// the linked pair, the constants of both sets and the instance limits. A
// named program that is missing or has no driver program fails the pass.
bool FXMaterial::ReadPrograms(const PassReader& r)
{
    NQSupervisor* sv = CurrentSupervisor();
    static const struct {
        const char* param;
        int kind;
        NQEffect* NQMaterial::*slot;
    } kPrograms[] = {
        {"PixelProgram", NQEFFECT_FRAGMENT, &NQMaterial::fragmentprogram},
        {"VertexProgram", NQEFFECT_VERTEX, &NQMaterial::vertexprogram},
    };
    for (const auto& p : kPrograms) {
        const char* programName = r.Get(p.param);
        if (!programName)
            continue;
        NQEffect* effect = sv->FindEffect(programName, p.kind);
        if (!HasDriverEffect(effect)) {
            LogOrPrintf("FXMaterial '%s': program '%s' not available\n", name.c_str(), programName);
            material->fragmentprogram = material->vertexprogram = material->linkedprogram = nullptr;
            return false;
        }
        material->*p.slot = effect;
    }
    material->linkedprogram = sv->LinkEffects(material->vertexprogram, material->fragmentprogram);
    NQEffect* vertexSide = material->linkedprogram ? material->linkedprogram : material->vertexprogram;
    ReadConstants(r, material->fragmentprogram, vertexSide, &bindings, &constants);
    ReadZeroLightPrograms(r);
    instanceLimit = vertexSide ? vertexSide->m_instanceCapacity : 1;
    NQEffect* vertexSide0 = linkedProgram0 ? linkedProgram0 : vertexProgram0;
    instanceLimitZeroLight = vertexSide0 ? vertexSide0->m_instanceCapacity : 1;
    return true;
}

// "PP_<name>" and "VP_<name>" parameters that name a parameter of the pixel
// or vertex program: a bound value or a fixed constant of four floats.
void FXMaterial::ReadConstants(const PassReader& r, NQEffect* pixel, NQEffect* vertex,
                               std::vector<FXMaterialBinding>* bound, std::vector<FXMaterialConstant>* fixed)
{
    for (const auto& param : r.object->params) {
        const char* key = param.first.c_str();
        NQEffect* program = strncmp(key, "PP_", 3) == 0 ? pixel : strncmp(key, "VP_", 3) == 0 ? vertex : nullptr;
        NQGLParamHandle handle = {{-1, -1}, {-1, -1}};
        if (!HasDriverEffect(program) || !program->m_program->GetParameterHandle(key + 3, &handle))
            continue;
        const char* value = r.Get(key, program, &handle, bound);
        if (!value)
            continue;
        FXMaterialConstant c{program, int(FXVAL_PROGRAM), handle, {1, 1, 1, 1}};
        ParseColour(c.value, value);
        fixed->push_back(c);
    }
}

void FXMaterial::ReadZeroLightPrograms(const PassReader& r)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQEffect** slots[2] = {&pixelProgram0, &vertexProgram0};
    NQEffect* normal[2] = {material->fragmentprogram, material->vertexprogram};
    const int kinds[2] = {NQEFFECT_FRAGMENT, NQEFFECT_VERTEX};
    for (int i = 0; i < 2; ++i) {
        if (!normal[i] || !normal[i]->m_name)
            continue;
        char zeroName[512];
        snprintf(zeroName, sizeof zeroName, "%s.0lights", normal[i]->m_name);
        NQEffect* effect = sv->FindEffect(zeroName, kinds[i]);
        *slots[i] = HasDriverEffect(effect) ? effect : nullptr;
    }
    if (!pixelProgram0 || !vertexProgram0)
        return;
    linkedProgram0 = sv->LinkEffects(vertexProgram0, pixelProgram0);
    ReadConstants(r, pixelProgram0, linkedProgram0 ? linkedProgram0 : vertexProgram0, &bindingsZeroLight,
                  &constantsZeroLight);
}

// Each given texture replaces (and releases) what its slot held; one that
// cannot be had fails the pass. Animation frames own the base slot.
bool FXMaterial::ReadTextures(const PassReader& r, uint32_t textureFlags)
{
    NQSupervisor* sv = CurrentSupervisor();
    for (const TextureParam& t : kTextureParams) {
        const char* texture = r.Get(t.name);
        if (!texture || (t.slot == &NQMaterial::texturemap && frameCount > 0))
            continue;
        if (strcmp(texture, "BGBUFFER") == 0)
            material->flags |= NQMAT_BGBUFFER;
        uint32_t f = t.rule == kBumpFlags ? kBumpTextureFlags
                     : t.rule == kFlagsAndMip ? textureFlags | kTextureMip : textureFlags;
        NQTexture* loaded = sv->GetTexture(texture, f);
        if (!loaded) {
            LogOrPrintf("FXMaterial '%s': texture '%s' not loaded\n", name.c_str(), texture);
            return false;
        }
        if (material->*t.slot)
            sv->ReleaseTexture(material->*t.slot);
        material->*t.slot = loaded;
    }
    return true;
}

// Illumination, specular power and colour (the owner's when the pass has
// none), ambient and factor colours.
void FXMaterial::ReadLighting(const PassReader& r)
{
    material->illumination = r.Float("Illum", material->illumination);
    const char* power = r.Get("SpecularPower");
    if (!power && r.owner)
        power = r.owner->GetParam("SpecularPower");
    if (power)
        material->specularpower = ParseFloat(power);
    const char* specular = r.Get("SpecularColor");
    if (!specular && r.owner)
        specular = r.owner->GetParam("SpecularColor");
    if (specular) {
        ParseColour(material->specular, specular);
        material->specular[3] = 1.0f;
        SRGBToLinearColor(material->specular, material->specular);
    }
    if (const char* ambient = r.Get("Ambient")) {
        ParseColour(material->ambient, ambient);
        SRGBToLinearColor(material->ambient, material->ambient);
        material->flags |= NQMAT_FILE_CLEARED;
    }
    if (const char* factor = r.Get("Factor"))
        ParseColour(material->factor, factor);
}

bool FXMaterial::ChangesWithAge() const
{
    if ((flags & 0x3f) || frameCount > 0 || envelope)
        return true;
    return memcmp(colorInitial, colorPeak, sizeof colorPeak) != 0 ||
           memcmp(colorPeak, colorFinal, sizeof colorFinal) != 0;
}
