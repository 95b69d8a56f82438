// The particle-group base: the parameters every kind reads, the size curve,
// the size envelope and the storage helpers.
#include "nq/fx/fxpgroup.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/utils/envelope.h"

void* FXGrowArray(void* data, size_t elemSize, int32_t count, const char* expr)
{
    // A negative count, or one whose byte size would overflow size_t, fails the assertion with the
    // caller's expression text, as does a failed reallocation.
    if (count < 0 || size_t(count) > std::numeric_limits<size_t>::max() / elemSize)
        NQAssertFail(expr, kFXGroupSource, __LINE__);
    void* grown = NQRealloc(data, elemSize * size_t(count));
    if (!grown)
        NQAssertFail(expr, kFXGroupSource, __LINE__);
    return grown;
}

void FXParticleLife::Read(const FXInfoObject* obj, const NQEnvelope* envelope)
{
    // The defaults chain: with only SizeInitial 2 given, peak and final are 2 as well and the size
    // stays flat.
    sizeInitial = FXParamFloat(obj, "SizeInitial", 1.0f);
    sizePeak = FXParamFloat(obj, "SizePeak", sizeInitial);
    sizeFinal = FXParamFloat(obj, "SizeFinal", sizePeak);
    peakTime = FXParamFloat(obj, "PeakTime", 0.0f);
    // With an envelope, the final time defaults to its last key's time (FXLoadEnvelope refuses
    // envelopes without keys); without one, to a second after the peak.
    float length = envelope ? envelope->Keys().back().time : peakTime + 1.0f;
    finalTime = FXParamFloat(obj, "FinalTime", length);
    // Scale type 2, the square-root shape, when absent.
    scaleType = FXParamInt(obj, "ScaleType", 2);
    velocityDamper = FXParamFloat(obj, "VelocityDamper", 0.0f);
}

std::string FXParticleLife::Check() const
{
    std::string why =
        FXCheckBounded({{"SizeInitial", &sizeInitial}, {"SizePeak", &sizePeak}, {"SizeFinal", &sizeFinal}});
    // The sizes are checked first, and the damper only when they pass, so at most one reason comes
    // back.
    return why.empty() ? FXCheckDamper(velocityDamper, finalTime) : why;
}

std::string FXCheckDamper(float damper, float finalTime)
{
    // A damper of 2 and a final time of 4 give a rate of 0.5; both the damper and the rate must be
    // in range.
    float rate = FXDampingRate(damper, finalTime);
    return FXCheckBounded({{"VelocityDamper", &damper}, {"VelocityDamper / FinalTime", &rate}});
}

namespace {

float Shape(float t, int scaleType)
{
    // Shapes of the normalised time: 0.25 gives 0.5 (square root), 0.0625 (square) or 0.25
    // (linear).
    if (scaleType == 2)
        return std::sqrt(t);
    if (scaleType == 1)
        return t * t;
    return t;
}

// Types 3, 4 and 5 index kRate 0, 1 and 2.
bool IsExponential(int scaleType) { return scaleType >= 3 && scaleType <= 5; }

// The exponential types of sprites, over the whole age. At age 0 the curve
// starts at the peak size whatever the decay (so an infinite one gives no
// 0 x infinity).
float ExponentialT(int scaleType, float age, float decay)
{
    static const float kRate[3] = {1.0f, 2.0f, 0.2f};
    if (age == 0.0f)
        return 0.0f;
    // The decay is negative, so t rises from 0 toward 1. With decay -ln 10 / (0.3 final time), at
    // age 0.3 final time type 3 gives 1 - 0.1 = 0.9 and type 4 gives 0.99; a decay of -infinity
    // gives t 1 at any age above 0.
    return 1.0f - std::exp(age * kRate[scaleType - 3] * decay);
}

} // namespace

float ParticleSizeCurve(const FXParticleLife& life, float age, const float* decay)
{
    // With decay, the peak time itself already falls; without it, the peak time still rises and
    // gives exactly the peak size.
    bool beforePeak = decay ? age < life.peakTime : age <= life.peakTime;
    if (beforePeak) {
        // A peak time of 0 jumps straight to the peak size. With initial 1, peak 3, peak time 2,
        // type 2 and age 0.5: sqrt(0.25) = 0.5, for a size of 2.
        float t = life.peakTime == 0.0f ? 1.0f : Shape(age / life.peakTime, life.scaleType);
        return (1.0f - t) * life.sizeInitial + t * life.sizePeak;
    }
    float t;
    if (decay && IsExponential(life.scaleType)) {
        t = ExponentialT(life.scaleType, age, *decay);
    } else {
        // A final time at or before the peak leaves no fall: the final size.
        float span = life.finalTime - life.peakTime;
        // With peak time 1, final time 3, type 1 and age 2: ((2 - 1) / 2) squared = 0.25, a
        // quarter of the way to the final size. Ages past the final time give t above 1 and
        // extrapolate.
        t = span > 0.0f ? Shape((age - life.peakTime) / span, life.scaleType) : 1.0f;
    }
    float size = (1.0f - t) * life.sizePeak + t * life.sizeFinal;
    // Only with decay is a negative size clamped to 0.
    return decay && size < 0.0f ? 0.0f : size;
}

NQEnvelope* FXLoadEnvelope(const char* path)
{
    if (!path)
        return nullptr;
    RaylibFile* file = FXOpenEnvelopeFile(path);
    if (!file)
        return nullptr;
    NQEnvelope* envelope = new NQEnvelope(0, 0.0f, 0.0f, 1.0f);
    int read = envelope->Read(file);
    rlfclose(file);
    // The file is closed before the check, so every path after a successful open closes it. A
    // failed read, no keys or no channel deletes the envelope.
    if (!read || envelope->Keys().empty() || envelope->ChannelCount() < 1) {
        delete envelope;
        return nullptr;
    }
    // The cache starts valid: the output row holds the value at time 0.
    envelope->Evaluate(0.0f);
    return envelope;
}

float FXEnvelopeValue(NQEnvelope* envelope, float age)
{
    // An exact comparison: an age equal to the last evaluated one reads the cached channel 0
    // without evaluating. The envelope must not be null.
    if (envelope->LastTime() != age)
        return envelope->Evaluate(age);
    return envelope->Output()[0];
}

FXParticleGroup::FXParticleGroup(const FXInfoObject* obj)
    : m_material(nullptr), m_lightColor{1.0f, 1.0f, 1.0f}, m_lightScale(-1.0f), m_ageScale(1.0f), m_scale(1.0f),
      m_hidden(false), m_usable(true)
{
    const char* materialName = FXParamText(obj, "Material");
    FXInfo* info = GetFXInfo();
    // Without a name or a database, the lookup is skipped and GetMaterial receives null;
    // m_material stays null when there is no manager.
    const FXInfoObject* matObj = info && materialName ? info->FindObject(materialName) : nullptr;
    if (FXManager* manager = GetFXManager())
        m_material = manager->GetMaterial(matObj);
    float ageScale = FXParamFloat(obj, "MatAgeScale", 1.0f);
    // The age scale is inverted: a MatAgeScale of 2 makes m_ageScale 0.5. Without a material name,
    // or with a value of 0 or less, it stays 1.
    if (materialName && ageScale > 0.0f)
        m_ageScale = 1.0f / ageScale;
    m_scale = FXParamFloat(obj, "Scale", 1.0f);
    m_lightColor = FXParamVector(obj, "LightColor", m_lightColor);
    m_lightScale = FXParamFloat(obj, "LightScale", -1.0f);
    // Refusing does not stop construction: every field is still read, and only the first reason is
    // logged.
    if (!FXFinite(m_lightColor))
        Refuse(obj, "LightColor must be three finite numbers");
    if (std::string why = FXCheckBounded({{"Scale", &m_scale}, {"LightScale", &m_lightScale}}); !why.empty())
        Refuse(obj, why.c_str());
    const char* texture = FXParamText(matObj, "Texture");
    // Any texture name containing "transparent.png" hides the group; no texture leaves it shown.
    m_hidden = texture && strstr(texture, "transparent.png") != nullptr;
}

FXParticleGroup::~FXParticleGroup() = default;

NQObject* FXParticleGroup::Clone()
{
    // Returns this group rather than a copy, so the caller gets the shared group back.
    return Instance();
}

void FXParticleGroup::Prepare() {}

void FXParticleGroup::Refuse(const FXInfoObject* obj, const char* why)
{
    if (!m_usable)
        return;
    LogOrPrintf("Particle group '%s' refused: %s\n", FXObjectLabel(obj), why);
    m_usable = false;
}

NQMaterial* FXParticleGroup::EngineMaterial() const
{
    // The engine material of the shared effects material, or null when none was found.
    return m_material ? m_material->GetMaterial() : nullptr;
}
