#include "nq/fx/fxflare.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/supervisor/allflares.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/envelope.h"
#include "nq/utils/mtrand.h"

namespace {

constexpr uint32_t kFlareTextureFlags = 0xE0000101u;
constexpr uint32_t kAdditiveFlags = 7;
constexpr uint32_t kBlendedFlags = 37;
// A Directional value of exactly 1 becomes this spot angle, and a flare whose spot angle equals it
// exactly gets a fixed light range of 10 instead of one derived from its size.
constexpr float kQuarterTurn = 1.57f;
// Floor on the brightness of a cone light: a spot flare whose alpha fades below this still lights
// at this level.
constexpr float kSpotMinimum = 0.37f;

// Third row of the orientation's matrix; Render takes its dot product with the direction to the
// camera to fade a spot flare that faces away.
GVector Row2(const Quaternion& q)
{
    Matrix3 m;
    QuatToMatrix3(&m, q);
    return {m.m[6], m.m[7], m.m[8]};
}

// current moved toward target by rate x dt without passing it; an unbounded
// rate (a ramp time of 0) arrives at once.
float Approach(float current, float target, float rate, float dt)
{
    if (std::isinf(rate))
        return target;
    // Example: current 0.2, target 1, rate 2, dt 0.1 gives 0.4; the min and max clamp stop it at
    // the target instead of overshooting.
    float step = rate * dt;
    return current < target ? std::min(target, current + step) : std::max(target, current - step);
}

// The shared material of the texture and blending, with the flare's colour.
NQMaterial* FlareMaterial(const FXFlareParams& p)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return nullptr;
    // The material is looked up by the texture name with 1 for additive or 0 for blended appended,
    // and every call overwrites its diffuse colour, flags and texture.
    std::string name = p.texture + (p.additive ? "1" : "0");
    NQMaterial* material = sv->GetMaterial(name.c_str());
    std::copy(p.colour, p.colour + 4, material->diffuse);
    material->flags = p.additive ? kAdditiveFlags : kBlendedFlags;
    // The texture the material already held is released before the new one takes its place.
    if (material->texturemap)
        sv->ReleaseTexture(material->texturemap);
    material->texturemap = sv->GetTexture(p.texture.c_str(), kFlareTextureFlags);
    return material;
}

} // namespace

void FXFlareParams::Read(const FXInfoObject* obj)
{
    if (const char* name = FXParamText(obj, "Texture"))
        texture = name;
    size = FXParamFloat(obj, "Size", 9);
    flickerRate = FXParamFloat(obj, "FlickerRate", 0);
    GVector rgb = FXParamVector(obj, "RGB", GVector{1, 1, 1});
    colour[0] = rgb.x;
    colour[1] = rgb.y;
    colour[2] = rgb.z;
    colour[3] = FXParamFloat(obj, "Alpha", 1);
    additive = FXParamInt(obj, "IsAdditive", 1);
    float directional = FXParamFloat(obj, "Directional", 0);
    // Directional 1 is shorthand for a quarter turn and any other value is the angle itself; 0
    // gives a point light, and SpotlightAngle, when present, overrides both.
    spotAngle = directional == 1 ? kQuarterTurn : directional;
    spotAngle = FXParamFloat(obj, "SpotlightAngle", spotAngle);
    // LightScale falls back to Lightsource and then to 1; the constructor builds no light when the
    // result is 0 or less.
    lightScale = FXParamFloat(obj, "LightScale", FXParamFloat(obj, "Lightsource", 1));
    lightColour = FXParamVector(obj, "LightColor", GVector{1, 1, 1});
    cameraOffset = FXParamFloat(obj, "CameraOffset", 0);
    rampTime = FXParamFloat(obj, "Ramptime", 0.5f);
    glow = FXParamFloat(obj, "Glow", 1);
    // Render draws a flare with mode 2 only while the glow variable is set, one with mode 1 only
    // while it is clear, and any other mode either way.
    glowMode = FXParamInt(obj, "NoGlowPass", 0);
}

std::string FXFlareParams::Check() const
{
    // Size x light scale x 6 x the effect's scale is the light range.
    std::string why = FXCheckBounded({{"Size", &size}, {"LightScale (or Lightsource)", &lightScale}});
    if (!why.empty())
        return why;
    if (!FXFinite(colour, 3))
        return "RGB must be three finite numbers";
    if (!FXFinite(lightColour))
        return "LightColor must be three finite numbers";
    return std::string();
}

// ---------------------------------------------------------------------------
// FlareObj

FlareObj::FlareObj(const FXFlareParams& p, float scale)
    : m_material(FlareMaterial(p)), m_light(nullptr), m_colour{p.colour[0], p.colour[1], p.colour[2], p.colour[3]},
      m_lightColour(p.lightColour), m_baseAlpha(p.colour[3]), m_targetAlpha(p.colour[3]), m_size(p.size),
      m_rampRate(p.rampTime > 0 ? 1 / p.rampTime : std::numeric_limits<float>::infinity()),
      m_flickerRate(p.flickerRate), m_cameraOffset(p.cameraOffset), m_glow(p.glow), m_presentSize(p.size * scale),
      m_lightScale(p.lightScale), m_spotAngle(p.spotAngle), m_glowMode(p.glowMode), m_ownsMaterial(true),
      m_hidden(p.texture.find("transparent.png") != std::string::npos)
{
    // Kept apart from m_presentSize, which ramps: Animate takes the full size as m_size times this
    // scale.
    m_effectScale = scale;
    // Without a light m_light stays null, and every path that touches it first checks it.
    if (m_lightScale <= 0)
        return;
    m_light = new NQLight(m_spotAngle != 0 ? NQLIGHT_CONE : NQLIGHT_POINT);
    m_light->m_range = 100;
    m_light->m_falloff[0] = 1;
    m_light->m_falloff[1] = m_light->m_falloff[2] = 0;
    if (m_spotAngle != 0) {
        m_light->m_coneangle = m_spotAngle;
        // A positive angle derives both cone terms from the angle; a negative one gets 0 and 1.
        m_light->m_coneterms[0] = m_spotAngle > 0 ? 1 / std::sin(m_spotAngle) : 0;
        m_light->m_coneterms[1] = m_spotAngle > 0 ? std::cos(m_spotAngle) * std::cos(m_spotAngle) : 1;
    }
    // Only a starting value: PlaceLight replaces range, falloff and radius whenever the flare is
    // posted or animated.
    m_light->m_radius = LightRange();
}

// The copy shares the material, so only the original releases it, but clones the light, so each
// flare moves its own.
FlareObj::FlareObj(const FlareObj& source)
    : GEffect(source), m_material(source.m_material),
      m_light(source.m_light ? static_cast<NQLight*>(source.m_light->Clone()) : nullptr),
      m_colour{source.m_colour[0], source.m_colour[1], source.m_colour[2], source.m_colour[3]},
      m_lightColour(source.m_lightColour), m_baseAlpha(source.m_baseAlpha), m_targetAlpha(source.m_targetAlpha),
      m_size(source.m_size), m_rampRate(source.m_rampRate), m_flickerRate(source.m_flickerRate),
      m_cameraOffset(source.m_cameraOffset), m_glow(source.m_glow), m_presentSize(source.m_presentSize),
      m_lightScale(source.m_lightScale), m_spotAngle(source.m_spotAngle), m_glowMode(source.m_glowMode),
      m_ownsMaterial(false), m_hidden(source.m_hidden)
{
}

FlareObj::~FlareObj()
{
    delete m_light;
    NQSupervisor* sv = CurrentSupervisor();
    if (m_ownsMaterial && m_material && sv)
        sv->ReleaseMaterial(m_material);
}

float FlareObj::LightRange() const
{
    // Example: size 9, effect scale 1, light scale 1 gives 9 x 6 x 1 = 54; a spot angle of exactly
    // kQuarterTurn gives 10 whatever the size.
    return m_spotAngle == kQuarterTurn ? 10.0f : m_presentSize * 6 * m_lightScale;
}

void FlareObj::WorldTransform(GVector* position, Quaternion* orientation) const
{
    // A parented flare follows its parent's world transform; a free one uses its own position and
    // orientation.
    if (m_parent) {
        GetWorldTransform(this, position, orientation);
        return;
    }
    *position = m_position;
    *orientation = m_orientation;
}

// The brightness that lights: at least 0.37 for a spot light.
float FlareObj::LightBrightness() const
{
    return m_light->m_kind == NQLIGHT_CONE ? std::max(m_colour[3], kSpotMinimum) : m_colour[3];
}

// Placement, range and attenuation of the light.
void FlareObj::PlaceLight(const GVector& position, const Quaternion& orientation)
{
    m_light->m_position = position;
    m_light->m_orientation = orientation;
    float range = LightRange();
    m_light->m_range = range;
    m_light->m_falloff[0] = 1;
    // Example: range 54 gives falloff 1, 2/54 = 0.037 and 1/2916 = 0.00034; a range of 0 gives 0
    // for both terms instead of dividing by zero.
    m_light->m_falloff[1] = range != 0 ? 2 / range : 0;
    m_light->m_falloff[2] = range != 0 ? 1 / (range * range) : 0;
    m_light->m_radius = range;
}

void FlareObj::AddPost(int kind)
{
    if (m_light) {
        GVector position;
        Quaternion orientation;
        WorldTransform(&position, &orientation);
        PlaceLight(position, orientation);
        // Posting colours the light from the material; Animate adds the
        // light colour.
        for (int i = 0; i < 3; ++i)
            m_light->m_colour[i] = (m_material ? m_material->diffuse[i] : m_colour[i]) * LightBrightness();
        m_light->AddPost(kind);
    }
    GEffect::AddPost(kind);
}

void FlareObj::RemovePost(int kind)
{
    if (m_light)
        m_light->RemovePost(kind);
    GEffect::RemovePost(kind);
}

void FlareObj::Animate(float dt)
{
    // State -1 darkens the light and freezes alpha and size, and Render skips the flare too.
    if (m_state == -1) {
        if (m_light)
            m_light->m_colour[0] = m_light->m_colour[1] = m_light->m_colour[2] = 0;
        return;
    }
    NQ3DObject::Animate(dt);
    // Alpha moves at most m_rampRate per second, so a full unit takes Ramptime seconds; a Ramptime
    // of 0 jumps at once.
    m_colour[3] = Approach(m_colour[3], m_targetAlpha, m_rampRate, dt);
    const float full = m_size * m_effectScale;
    // Target size runs from half the full size at intensity 0 to the full size at intensity 1;
    // example: size 9, scale 2, intensity 0 aims at 9 out of 18.
    m_presentSize = Approach(m_presentSize, (m_intensity + 1) * 0.5f * full, m_rampRate * full, dt);
    if (m_light) {
        GVector position;
        Quaternion orientation;
        WorldTransform(&position, &orientation);
        float m = LightBrightness();
        m_light->m_colour[0] = m_colour[0] * m * m_lightColour.x;
        m_light->m_colour[1] = m_colour[1] * m * m_lightColour.y;
        m_light->m_colour[2] = m_colour[2] * m * m_lightColour.z;
        PlaceLight(position, orientation);
    }
    // These targets take effect at the next step's ramp, not this one.
    const float steady = m_baseAlpha * m_intensity;
    if (m_state == 0) {
        m_targetAlpha = 0;
    } else if (m_flickerRate == 0) {
        m_targetAlpha = steady;
    } else if (m_colour[3] == m_targetAlpha && RandomFloat01() * m_flickerRate < dt) {
        m_colour[3] = RandomFloat01() * steady;
        m_targetAlpha = steady;
    }
}

void FlareObj::Render(NQGL* gl, int pass)
{
    const int rglow = GlowConsoleVariable();
    // Pass 0 never draws; neither does a hidden, invisible, glow-filtered, transparent or
    // switched-off flare.
    if (pass == 0 || m_hidden || !m_visible || (m_glowMode == 2 && !rglow) || (m_glowMode == 1 && rglow) ||
        !(m_colour[3] > 0) || m_state == -1)
        return;
    AllFlares* flares = GetAllFlares();
    NQSupervisor* sv = CurrentSupervisor();
    if (!flares || !sv)
        return;
    GVector position;
    Quaternion orientation;
    WorldTransform(&position, &orientation);
    if (SphereCameraDistance(&position, m_presentSize) == 0)
        return;
    float colour[4] = {m_colour[0], m_colour[1], m_colour[2], m_colour[3]};
    // In the glow pass a Glow below 1 replaces the alpha; a spot flare's facing term then
    // overrides it again.
    if (gl->GetState(NQGL_STATE_RENDER_MODE) == NQGL_RENDER_GLOW && m_glow < 1)
        colour[3] = m_glow;
    GVector toCamera = sv->m_eye[0] - position;
    float distance = std::sqrt(Dot(toCamera, toCamera));
    // Unit direction toward the camera, or zero when the camera sits within 0.001 of the flare, so
    // a spot flare there is skipped.
    GVector d = distance < 0.001f ? GVector{0, 0, 0} : toCamera * (1 / distance);
    if (m_spotAngle != 0) {
        float facing = Dot(d, Row2(orientation)) * m_colour[3];
        if (!(facing > 0))
            return;
        // Example: camera 60 degrees off the axis with alpha 1 gives a facing of 0.5 and a drawn
        // alpha of about 0.71.
        colour[3] = std::sqrt(facing);
    }
    if (!(colour[3] > 0))
        return;
    // A positive offset pulls the sprite toward the camera by that distance.
    if (m_cameraOffset != 0)
        position = position + d * m_cameraOffset;
    flares->AddFlare(gl, pass, m_material, position, colour, m_presentSize, 0);
}

// ---------------------------------------------------------------------------
// FXContinuousFlareEmitter

FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXInfoObject* obj)
    : FXContinuousEmitter(obj), m_envelopeTime(0)
{
    m_params.Read(obj);
    // A refused flare returns before its envelope is loaded, so Update never drives one.
    if (std::string why = m_params.Check(); !why.empty()) {
        Refuse(obj, why.c_str());
        return;
    }
    if (const char* path = FXParamText(obj, "AlphaEnvelope"))
        m_alphaEnvelope.reset(FXLoadEnvelope(path));
}

// The clone shares the loaded envelope but keeps its own clock, which starts at 0 until
// SetTimeOffset sets it.
FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXContinuousFlareEmitter& source)
    : FXContinuousEmitter(source), m_params(source.m_params), m_alphaEnvelope(source.m_alphaEnvelope),
      m_envelopeTime(0)
{
}

void FXContinuousFlareEmitter::SetScale(float scale)
{
    // Every call builds a fresh FlareObj at the new scale and hands it to Adopt.
    Adopt(new FlareObj(m_params, scale), scale);
}

FXEmitter* FXContinuousFlareEmitter::Clone()
{
    return new FXContinuousFlareEmitter(*this);
}

void FXContinuousFlareEmitter::SetTimeOffset(float seconds)
{
    // The first step samples the envelope at minus the offset; example: an offset of 2 starts the
    // clock at -2.
    m_envelopeTime = -seconds;
}

int FXContinuousFlareEmitter::Update(float dt)
{
    FXContinuousEmitter::Update(dt);
    FlareObj* flare = Flare();
    // With effects off, no flare or no envelope, only the base step runs and the envelope clock
    // stands still.
    if (rDoEffects == 0 || !flare || !m_alphaEnvelope)
        return 1;
    NQEnvelope* envelope = m_alphaEnvelope.get();
    float v = FXEnvelopeValue(envelope, m_envelopeTime);
    // Setting both base and current alpha shows the envelope value at once instead of ramping to
    // it, and Animate's later targets follow it.
    flare->m_baseAlpha = v;
    flare->m_colour[3] = v;
    // With four or more channels, channels 1 to 3 give the colour, written to the flare and to its
    // material, which other flares with the same texture and blending may share.
    if (envelope->ChannelCount() >= 4 && envelope->Output()) {
        for (int i = 0; i < 3; ++i) {
            flare->m_colour[i] = envelope->Output()[i + 1];
            if (flare->m_material)
                flare->m_material->diffuse[i] = envelope->Output()[i + 1];
        }
    }
    // The clock advances only after sampling, so each step reads the envelope at the time this
    // step began.
    m_envelopeTime += dt;
    return 1;
}
