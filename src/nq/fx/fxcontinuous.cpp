// Exhaust trails, exhaust lines and the continuous emitters that own them.
//
// Exhaust trail storage, slot i for point i (i < count <= capacity):
//   m_positions[i] m_velocities[i] m_colours[4i..4i+3] m_remaining[i] m_sizes[i]
// remaining includes the start delay: a point whose remaining time is at or
// above the life span is still waiting (size 0, but it moves). A removal
// moves the last point into the hole; red, green and blue are the same for
// every point, so only alpha moves.
//
// New points per frame: the accumulator gains rate x dt (thinned with the
// camera distance); its whole part is made now, spread over the frame's
// path from the previous position and velocity to the present ones, so the
// stream looks continuous at any frame rate.
#include "nq/fx/fxcontinuous.h"

#include <algorithm>
#include <cmath>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"

namespace {

// Counts ExhaustObj instances that are constructed and not yet destroyed; read through LiveCount.
int g_liveExhausts = 0;

constexpr uint32_t kExhaustTextureFlags = 0xE8000101u;
// The most points one trail may hold: a longer definition is refused
// rather than allocating without bound.
constexpr float kMaxExhaustPoints = 1 << 20;
constexpr float kThinningDistance = 1000.0f;

// A parameter's presence alone sets its bit; its text is not looked at.
struct FlagParam {
    const char* name;
    int32_t bit;
};

const FlagParam kFlagParams[] = {
    {"MAT_ADDITIVE", EXHAUST_MAT_ADDITIVE},     {"MAT_ALPHA", EXHAUST_MAT_ALPHA},
    {"MAT_PREMUL", EXHAUST_MAT_PREMUL},         {"TRAIL_GROW", EXHAUST_TRAIL_GROW},
    {"TRAIL_SHRINK", EXHAUST_TRAIL_SHRINK},     {"TRAIL_FADEOUT", EXHAUST_TRAIL_FADEOUT},
    {"TRAIL_FADEIN", EXHAUST_TRAIL_FADEIN},     {"TRAIL_GROWFAST", EXHAUST_TRAIL_GROWFAST},
    {"TRAIL_GROWSLOW", EXHAUST_TRAIL_GROWSLOW},
};

// The third row of the rotation matrix of q, used as the direction along which exhaust is pushed
// and lines are drawn.
GVector Row2(const Quaternion& q)
{
    Matrix3 m;
    QuatToMatrix3(&m, q);
    return {m.m[6], m.m[7], m.m[8]};
}

// A new unnamed material of the current supervisor with the colour, flag
// word and first texture; null without a supervisor.
NQMaterial* OwnMaterial(const float colour[4], uint32_t flags, const std::string& texture)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQMaterial* material = sv ? sv->GetMaterial(nullptr) : nullptr;
    if (!material)
        return nullptr;
    // The colour is copied and the flag word set; a texture is looked up only for a non-empty
    // name.
    std::copy(colour, colour + 4, material->diffuse);
    material->flags = flags;
    if (!texture.empty())
        material->texturemap = sv->GetTexture(texture.c_str(), kExhaustTextureFlags);
    return material;
}

void ReleaseOwnMaterial(NQMaterial* material)
{
    // Null materials, or no supervisor, are skipped.
    NQSupervisor* sv = CurrentSupervisor();
    if (material && sv)
        sv->ReleaseMaterial(material);
}

std::string TextParam(const FXInfoObject* obj, const char* name)
{
    const char* text = FXParamText(obj, name);
    // A missing parameter becomes an empty string.
    return text ? text : "";
}

} // namespace

// ---------------------------------------------------------------------------
// GEffect

GEffect::GEffect() : m_carrierVelocity{0, 0, 0}, m_state(1), m_intensity(1.0f), m_effectScale(1.0f)
{
    m_position = {0, 0, 0};
    m_scale = {1, 1, 1};
}

// ---------------------------------------------------------------------------
// Exhaust trail parameters

void FXExhaustParams::Read(const FXInfoObject* obj)
{
    ParseRGBA(colour, FXParamText(obj, "RGB"));
    colour[3] = FXParamFloat(obj, "Alpha", 1.0f);
    flags = 0;
    for (const FlagParam& f : kFlagParams)
        if (FXParamText(obj, f.name))
            flags += f.bit;
    texture = TextParam(obj, "Texture");
    // With DegradationOverride present, Animate skips the camera-distance thinning.
    keepAtDistance = FXParamText(obj, "DegradationOverride") != nullptr;
    startDelay = FXParamFloat(obj, "StartDelay", 0.0f);
    lifeSpan = FXParamFloat(obj, "Lifespan", 0.3f);
    pointsPerSecond = FXParamFloat(obj, "NumPerSec", 150.0f);
    deviation = FXParamFloat(obj, "Deviation", 2.0f);
    sizeFactor = FXParamFloat(obj, "SizeFactor", 1.2f);
    exhaustSpeed = FXParamFloat(obj, "ExhaustSpeed", 50.0f);
}

std::string FXExhaustParams::Check() const
{
    // The negated comparisons also reject NaN, which fails every comparison.
    if (!(lifeSpan > 0.0f) || !std::isfinite(lifeSpan))
        return "Lifespan must be a positive number of seconds";
    if (!(pointsPerSecond > 0.0f) || !std::isfinite(pointsPerSecond))
        return "NumPerSec must be a positive rate";
    if (!std::isfinite(startDelay))
        return "StartDelay must be finite";
    // Points move at the speed plus the deviation and grow by the size factor.
    std::string why = FXCheckBounded({{"Deviation", &deviation}, {"SizeFactor", &sizeFactor},
                                      {"ExhaustSpeed", &exhaustSpeed}});
    if (!why.empty())
        return why;
    if (!FXFinite(colour, 4))
        return "RGB must be finite numbers";
    // The same 1.5 margin as Capacity; for example, the defaults need (0.3 + 0) × 150 × 1.5 = 67.5
    // slots.
    if ((lifeSpan + startDelay) * pointsPerSecond * 1.5f > kMaxExhaustPoints)
        return "the trail would hold more than a million points";
    return std::string();
}

int32_t FXExhaustParams::Capacity() const
{
    // The defaults give 67.5, which truncates to 67; anything under 1 gives 1 slot.
    float points = (lifeSpan + startDelay) * pointsPerSecond * 1.5f;
    return points >= 1.0f ? int32_t(std::min(points, kMaxExhaustPoints)) : 1;
}

// ---------------------------------------------------------------------------
// Exhaust trail

ExhaustObj::ExhaustObj(const FXExhaustParams& params, float scale)
    : m_count(0), m_primitive{}, m_material(nullptr), m_params(params), m_alpha(params.colour[3]),
      m_accumulator(0.0f), m_capacity(params.Capacity()), m_previousPosition{0, 0, 0}, m_previousVelocity{0, 0, 0},
      m_previousFilled(false), m_decay(-2.3025851f / (0.3f * params.lifeSpan)), m_cameraDistance(0.0f)
{
    // exp(age × m_decay) falls to 0.1 at age 0.3 × lifespan, so GROW sizes reach 90% of the size
    // factor there.
    m_effectScale = scale;
    size_t n = size_t(m_capacity);
    m_positions.assign(n, GVector{0, 0, 0});
    m_velocities.assign(n, GVector{0, 0, 0});
    m_colours.resize(4 * n);
    // Every slot gets the full colour now; later only alpha is written.
    for (size_t i = 0; i < n; ++i)
        std::copy(params.colour, params.colour + 4, &m_colours[4 * i]);
    m_remaining.assign(n, 0.0f);
    m_sizes.assign(n, 0.0f);
    uint32_t flags = (params.flags & EXHAUST_MAT_ALPHA) ? 37u : (params.flags & EXHAUST_MAT_PREMUL) ? 8197u : 7u;
    m_material = OwnMaterial(params.colour, flags, params.texture);
    m_primitive.kind = NQPRIM_POINTS;
    m_primitive.material = m_material;
    NQTexturedPoint& points = m_primitive.data.texturedpoint;
    // The primitive points into the vectors, so they must not be resized after construction.
    points.position = &m_positions[0].x;
    points.color = m_colours.data();
    points.size = m_sizes.data();
    points.defaultsize = 1.0f;
    ++g_liveExhausts;
}

ExhaustObj::~ExhaustObj()
{
    ReleaseOwnMaterial(m_material);
    --g_liveExhausts;
}

int ExhaustObj::LiveCount()
{
    return g_liveExhausts;
}

void ExhaustObj::Remove(int i)
{
    // Swaps in the last point, so the caller must test slot i again rather than advance.
    int last = --m_count;
    m_remaining[size_t(i)] = m_remaining[size_t(last)];
    m_positions[size_t(i)] = m_positions[size_t(last)];
    m_velocities[size_t(i)] = m_velocities[size_t(last)];
    m_sizes[size_t(i)] = m_sizes[size_t(last)];
    m_colours[4 * size_t(i) + 3] = m_colours[4 * size_t(last) + 3];
}

void ExhaustObj::StepPoints(float dt)
{
    const float life = m_params.lifeSpan, factor = m_params.sizeFactor;
    const int32_t flags = m_params.flags;
    for (int i = 0; i < m_count;) {
        // Delay and lifetime share one countdown. A point is removed when it reaches 0 and stays
        // invisible while remaining ≥ lifespan.
        float& remaining = m_remaining[size_t(i)];
        remaining -= dt;
        if (remaining <= 0.0f) {
            Remove(i);
            continue;
        }
        m_positions[size_t(i)] += m_velocities[size_t(i)] * dt;
        float f = remaining / life;
        float& size = m_sizes[size_t(i)];
        if (f >= 1.0f) {
            size = 0.0f;
        } else {
            // Alpha falls linearly with remaining life; for example, half life left gives half the
            // base alpha.
            m_colours[4 * size_t(i) + 3] = m_alpha * f;
            float age = life - remaining;
            // SHRINK takes factor × dt a second in the last 20% of life. With GROWFAST the curve
            // reaches 90% at 0.15 life. With GROWSLOW, at the end of life it reaches only about
            // 78.5% (1 − 10^(−2/3)).
            if ((flags & EXHAUST_TRAIL_SHRINK) && f < 0.2f)
                size -= factor * dt;
            else if (flags & EXHAUST_TRAIL_GROW)
                size = factor * (1.0f - std::exp(age * m_decay));
            else if (flags & EXHAUST_TRAIL_GROWFAST)
                size = factor * (1.0f - std::exp(age * 2.0f * m_decay));
            else if (flags & EXHAUST_TRAIL_GROWSLOW)
                size = factor * (1.0f - std::exp(age * 0.2f * m_decay));
            else
                size = factor;
            if (size < 0.0f)
                size = 0.0f;
        }
        ++i;
    }
}

// Points per second now, before the thinning with distance.
float ExhaustObj::Rate()
{
    // Effect quality 3 or more gives the full rate; 1 gives a third and 0 gives none.
    float quality = std::clamp(float(rDoEffects) / 3.0f, 0.0f, 1.0f);
    // Zero intensity also discards the fraction already owed.
    if (m_intensity == 0.0f)
        m_accumulator = 0.0f;
    return m_intensity * m_params.pointsPerSecond * quality;
}

void ExhaustObj::Emit(int k, float dt)
{
    const float life = m_params.lifeSpan, tenth = 0.1f * life;
    const int32_t flags = m_params.flags;
    const GVector V = m_carrierVelocity, P = m_position;
    const GVector push = Row2(m_orientation) * (m_params.exhaustSpeed * m_intensity);
    const float deviation = m_params.deviation;
    for (int j = 1; j <= k; ++j) {
        // s runs from (k − 1)/k down to 0; for k = 4 it is 0.75, 0.5, 0.25, 0, and the last point
        // sits at the present position. Each point starts at its share of the frame's path, moved
        // on by its velocity for the s × dt it has already lived.
        float s = float(k - j) / float(k);
        float u1 = RandomFloat01(), u2 = RandomFloat01(), u3 = RandomFloat01();
        // The carrier velocity is interpolated the same way. Deviation adds up to ±0.5 × deviation
        // per axis, and the push follows the orientation scaled by speed and intensity.
        GVector velocity = (V - (V - m_previousVelocity) * s) +
                           GVector{0.5f - u1, 0.5f - u2, 0.5f - u3} * deviation + push;
        size_t i = size_t(m_count++);
        m_velocities[i] = velocity;
        m_positions[i] = (P - (P - m_previousPosition) * s) + velocity * (s * dt);
        // Older points in the batch have already used s × dt of their life; the start delay is
        // added on top.
        float remaining = life - s * dt + m_params.startDelay;
        m_remaining[i] = remaining;
        float alpha = m_alpha;
        if ((flags & EXHAUST_TRAIL_FADEIN) && remaining <= tenth)
            alpha = 1.0f - m_alpha * remaining / tenth;
        else if ((flags & EXHAUST_TRAIL_FADEOUT) && remaining > tenth)
            alpha = (remaining - tenth) * m_alpha / (0.9f * life);
        m_colours[4 * i + 3] = alpha;
        bool grows = flags & (EXHAUST_TRAIL_GROW | EXHAUST_TRAIL_GROWFAST | EXHAUST_TRAIL_GROWSLOW);
        // Growing trails, and points still in their delay, start at size 0.
        m_sizes[i] = grows || remaining >= life ? 0.0f : m_params.sizeFactor;
    }
}

void ExhaustObj::Animate(float dt)
{
    // Existing points are aged first, so this frame's new points are not stepped twice.
    StepPoints(dt);
    if (m_state != 0) {
        float rate = Rate();
        bool making = true;
        if (m_params.keepAtDistance) {
            m_accumulator += rate * dt;
        } else if (m_cameraDistance < kThinningDistance) {
            m_accumulator += (1.0f - m_cameraDistance / kThinningDistance) * rate * dt;
        } else {
            m_accumulator = 0.0f;
            making = false;
        }
        if (making && m_accumulator >= 1.0f) {
            float n = std::floor(m_accumulator);
            // An endless frame owes nothing afterwards.
            m_accumulator = std::isfinite(n) ? m_accumulator - n : 0.0f;
            // Compared as floats: a huge frame never reaches an int cast.
            float k = std::min(n, float(m_capacity - m_count));
            // Points beyond the free slots are not made, and their share of the accumulator is
            // already spent.
            if (k >= 1.0f) {
                // On the first emission the previous state equals the present one, so the batch
                // does not stretch from the origin.
                if (!m_previousFilled) {
                    m_previousPosition = m_position;
                    m_previousVelocity = m_carrierVelocity;
                    m_previousFilled = true;
                }
                Emit(int(k), dt);
            }
        }
    }
    // The previous position and velocity are recorded every frame, even when nothing was emitted,
    // so the next batch spans only one frame.
    m_primitive.count = m_count;
    m_previousPosition = m_position;
    m_previousVelocity = m_carrierVelocity;
    m_previousFilled = true;
}

void ExhaustObj::Render(NQGL* gl, int pass)
{
    if (pass == 0 || rDoEffects == 0 || m_state == -1)
        return;
    if (m_material && m_count > 0) {
        gl->SetMaterial(m_material->LoadTextures());
        gl->DrawPrimitive(&m_primitive, 1);
    }
    NQSupervisor* sv = CurrentSupervisor();
    GVector eye = sv ? sv->m_eye[2] : GVector{0, 0, 0};
    GVector d = m_position - eye;
    // This distance feeds the next Animate's thinning.
    m_cameraDistance = std::sqrt(Dot(d, d));
}

// ---------------------------------------------------------------------------
// Exhaust line

ExhaustTexLine::ExhaustTexLine(const char* texture, const float colour[4], float length, float width, float scale)
    : m_material(OwnMaterial(colour, 7u, texture ? texture : "")), m_line(nullptr), m_length(length),
      m_alpha(colour[3]), m_shownAlpha(colour[3])
{
    m_effectScale = scale;
    m_line = new NQTexturedLine(m_material, GVector{0, 0, 0}, GVector{0, 0, 0}, width * scale);
}

ExhaustTexLine::~ExhaustTexLine()
{
    delete m_line;
    ReleaseOwnMaterial(m_material);
}

void ExhaustTexLine::Animate(float dt)
{
    // Zero intensity still shows a quarter of the length; scale 1 and intensity 1 give the full
    // length.
    float length = m_length * (0.75f * m_effectScale * m_intensity + 0.25f);
    m_line->points[0] = m_position;
    m_line->points[1] = m_position + Row2(m_orientation) * length;
    // The shown alpha eases toward the target at 2 per second, so going from 0 to 1 takes 0.5 s.
    float target = m_intensity * m_alpha, step = 2.0f * dt;
    if (m_shownAlpha < target)
        m_shownAlpha = std::min(target, m_shownAlpha + step);
    else
        m_shownAlpha = std::max(target, m_shownAlpha - step);
    if (m_material)
        m_material->diffuse[3] = m_shownAlpha;
}

void ExhaustTexLine::Render(NQGL* gl, int pass)
{
    // Drawn only in nonzero passes and for a positive state.
    if (pass != 0 && m_state > 0)
        m_line->Render(gl, pass);
}

// ---------------------------------------------------------------------------
// Continuous emitters

FXContinuousEmitter::FXContinuousEmitter(const FXInfoObject* obj)
    : FXEmitter(obj), m_object(nullptr), m_texture(TextParam(obj, "Texture")),
      m_renderList(FXParamInt(obj, "RenderList", 0)), m_posted(false)
{
}

// A copy gets no object and no post; it needs SetScale before it shows anything.
FXContinuousEmitter::FXContinuousEmitter(const FXContinuousEmitter& source)
    : FXEmitter(source), m_object(nullptr), m_texture(source.m_texture), m_renderList(source.m_renderList),
      m_posted(false)
{
}

FXContinuousEmitter::~FXContinuousEmitter()
{
    // Unposting before deletion keeps the render list from holding a deleted object.
    Unpost();
    delete m_object;
}

void FXContinuousEmitter::Unpost()
{
    if (m_posted && m_object)
        m_object->RemovePost(m_renderList);
    // The flag is cleared even when there was nothing to unpost.
    m_posted = false;
}

void FXContinuousEmitter::Adopt(GEffect* object, float scale)
{
    // The previous object is unposted and deleted first. The new object takes the emitter's state,
    // intensity and carrier velocity, so settings made before adoption carry over.
    Unpost();
    delete m_object;
    m_scale = scale;
    m_object = object;
    m_object->m_state = m_state;
    m_object->m_intensity = m_intensity;
    m_object->m_carrierVelocity = m_parentVelocity;
}

int FXContinuousEmitter::Update(float)
{
    // Always returns 1. Without an object there is nothing to move or post.
    if (!m_object)
        return 1;
    if (rDoEffects != 0) {
        m_object->m_position = m_position;
        m_object->m_orientation = m_orientation;
        // Posted once; turning effects off unposts, so the object is posted again when they come
        // back.
        if (!m_posted) {
            m_object->AddPost(m_renderList);
            m_posted = true;
        }
    } else {
        Unpost();
    }
    return 1;
}

void FXContinuousEmitter::SetState(int state)
{
    m_state = state;
    if (m_object)
        m_object->m_state = state;
}

void FXContinuousEmitter::SetIntensity(float intensity)
{
    // Negative intensities are clamped to 0.
    m_intensity = intensity < 0.0f ? 0.0f : intensity;
    if (m_object)
        m_object->m_intensity = m_intensity;
    m_object->m_carrierVelocity = m_parentVelocity;
}

void FXContinuousEmitter::SetParentVelocity(const GVector* velocity)
{
    // A null velocity leaves the stored one unchanged.
    if (!velocity)
        return;
    m_parentVelocity = *velocity;
    if (m_object)
        m_object->m_carrierVelocity = *velocity;
}

FXContinuousTrailEmitter::FXContinuousTrailEmitter(const FXInfoObject* obj) : FXContinuousEmitter(obj)
{
    m_params.Read(obj);
    // Any Check failure refuses the definition with its reason.
    if (std::string why = m_params.Check(); !why.empty())
        Refuse(obj, why.c_str());
}

void FXContinuousTrailEmitter::SetScale(float scale)
{
    // Each call builds a new trail, discarding the old one's points.
    Adopt(new ExhaustObj(m_params, scale), scale);
}

FXEmitter* FXContinuousTrailEmitter::Clone()
{
    return new FXContinuousTrailEmitter(*this);
}

FXContinuousTexLineEmitter::FXContinuousTexLineEmitter(const FXInfoObject* obj)
    : FXContinuousEmitter(obj), m_colour{1, 1, 1, 1}, m_length(FXParamFloat(obj, "Length", 1.0f)),
      m_width(FXParamFloat(obj, "Width", 0.5f))
{
    GVector rgb = FXParamVector(obj, "RGB", GVector{1, 1, 1});
    m_colour[0] = rgb.x;
    m_colour[1] = rgb.y;
    m_colour[2] = rgb.z;
    m_colour[3] = FXParamFloat(obj, "Alpha", 1.0f);
    // Bounds are checked before RGB, so only the first failure is reported.
    std::string why = FXCheckBounded({{"Length", &m_length}, {"Width", &m_width}});
    if (!why.empty())
        Refuse(obj, why.c_str());
    else if (!FXFinite(rgb))
        Refuse(obj, "RGB must be finite");
}

void FXContinuousTexLineEmitter::SetScale(float scale)
{
    // Each call builds a new line at the given scale.
    Adopt(new ExhaustTexLine(m_texture.c_str(), m_colour, m_length, m_width, scale), scale);
}

FXEmitter* FXContinuousTexLineEmitter::Clone()
{
    return new FXContinuousTexLineEmitter(*this);
}
