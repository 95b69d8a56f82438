// The emitter base, the emission schedule, and the particle and planar
// emitters.
//
// Emission schedule for a step of dt seconds (rates rMin, rMax):
//
//   duration  0  -> burst: trunc(rMin) particles now, duration = -2
//   duration -1  -> endless
//   duration <=0 -> finished: Update returns 0
//   otherwise       duration -= dt (-2 once it reaches 0; this step emits)
//   accumulator -= dt; while it is negative: one particle due, accumulator
//   += interval, each interval drawn anew:
//     rMin = 0      u / rMax
//     rMin = rMax   1 / rMin           (no draw)
//     otherwise     1/rMin + u (1/rMax - 1/rMin)
//   rMax = 0 < rMin makes the second period unbounded: the interval is
//   infinite (1/rMin when u is 0), so such a stream emits one particle.
//
// The delay runs before all of it; while it runs nothing else moves. The
// random draws of one particle of the particle emitter come in the fixed
// order u1 speed, u2 azimuth, u3 cone, then u4 offset (only when offsets
// apply), then u5 u6 u7 deviation (only with a deviation); those of the
// planar emitter u1 u2 radius, u3 angle (only with a radius), u4 speed, u5
// offset (only when offsets apply).
#include <cmath>
#include <cstring>
#include <limits>

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxparams.h"
#include "nq/fx/fxpgroup.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/utils/mtrand.h"

namespace {

constexpr const char* kEmitterSource = "nq/fx/fxemitters";
constexpr double kTwoPi = 6.283185307179586;

// d M: the row vector d times the matrix M.
GVector RowTimes(const GVector& d, const Matrix3& m)
{
    const float* e = m.m;
    return {d.x * e[0] + d.y * e[3] + d.z * e[6], d.x * e[1] + d.y * e[4] + d.z * e[7],
            d.x * e[2] + d.y * e[5] + d.z * e[8]};
}

// Never called with both rates 0: such a stream is refused, and with the
// degradation override it finishes before it gets here.
float Interval(float rMin, float rMax)
{
    if (rMin == 0.0f)
        return RandomFloat01() * (1.0f / rMax);
    if (rMin == rMax)
        return 1.0f / rMin;
    float u = RandomFloat01();
    if (rMax == 0.0f)
        return u > 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / rMin;
    return 1.0f / rMin + u * (1.0f / rMax - 1.0f / rMin);
}

// v / |v|, or 0 for the zero vector.
GVector Direction(const GVector& v)
{
    float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : GVector{0.0f, 0.0f, 0.0f};
}

float Between(float lo, float hi) { return lo + RandomFloat01() * (hi - lo); }

// The groups named by the PGroup value (at most 255 characters, words split
// at spaces); words that name no group are skipped.
FXGroupList ReadGroups(const FXInfoObject* obj)
{
    FXGroupList groups;
    const char* value = FXParamText(obj, "PGroup");
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    if (!value || !info || !manager)
        return groups;
    char buffer[256];
    strncpy(buffer, value, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    for (char* word = buffer; *word;) {
        char* end = word;
        while (*end && *end != ' ')
            ++end;
        bool last = *end == '\0';
        *end = '\0';
        if (*word)
            if (FXParticleGroup* group = manager->GetParticleGroup(info->FindObject(word)))
                groups.push_back(group);
        word = last ? end : end + 1;
    }
    return groups;
}

void AddToGroups(const FXGroupList& groups, const GVector& position, const GVector& velocity,
                 const GVector& parentVelocity, float scale, float age)
{
    for (FXParticleGroup* group : groups)
        group->AddParticle(&position, &velocity, &parentVelocity, scale, age);
}

int g_nesting = 0;
bool g_nestingLogged = false;

} // namespace

// ---------------------------------------------------------------------------
// Base

FXEmitter::FXEmitter(const FXInfoObject* obj)
    : m_orientation(QuatIdentity()), m_position{0, 0, 0}, m_parentVelocity{0, 0, 0}, m_scale(1.0f),
      m_intensity(1.0f), m_state(1), m_useParentVelocity(FXParamInt(obj, "UseParentVelocity", 0) != 0),
      m_usable(true)
{
}

FXEmitter::FXEmitter(const FXEmitter& source)
    : m_orientation(QuatIdentity()), m_position(source.m_position), m_parentVelocity{0, 0, 0},
      m_scale(source.m_scale), m_intensity(source.m_intensity), m_state(source.m_state),
      m_useParentVelocity(source.m_useParentVelocity), m_usable(source.m_usable)
{
}

FXEmitter::~FXEmitter() = default;

void FXEmitter::SetState(int state) { m_state = state; }
void FXEmitter::SetIntensity(float intensity) { m_intensity = intensity; }
void FXEmitter::SetTimeOffset(float) {}

void FXEmitter::SetParentVelocity(const GVector* velocity)
{
    if (m_useParentVelocity && velocity)
        m_parentVelocity = *velocity;
}

void FXEmitter::Refuse(const FXInfoObject* obj, const char* why)
{
    if (!m_usable)
        return;
    LogOrPrintf("Emitter '%s' refused: %s\n", FXObjectLabel(obj), why);
    m_usable = false;
}

FXNestingGuard::FXNestingGuard(const char* what)
{
    m_allowed = ++g_nesting <= kMaxNesting;
    if (!m_allowed && !g_nestingLogged) {
        LogOrPrintf("Effects nest deeper than %d levels at '%s': a definition names itself\n",
                  kMaxNesting, what ? what : "");
        g_nestingLogged = true;
    }
}

FXNestingGuard::~FXNestingGuard()
{
    if (--g_nesting == 0)
        g_nestingLogged = false;
}

// ---------------------------------------------------------------------------
// Schedule

void FXEmissionSchedule::Read(const FXInfoObject* obj)
{
    rate = FXParamFloat(obj, "PPS", 1.0f);
    rateMax = FXParamFloat(obj, "PPSMax", rate);
    accumulator = 0.0f;
    duration = FXParamFloat(obj, "Duration", 0.0f);
    delay = FXParamFloat(obj, "Delay", 0.0f);
}

const char* FXEmissionSchedule::Check(bool allowZero) const
{
    if (rate < 0.0f || rateMax < 0.0f)
        return "PPS and PPSMax must not be negative";
    if (rate > kFXMaxRate || rateMax > kFXMaxRate)
        return "PPS and PPSMax must not exceed 100000";
    bool burst = duration == 0.0f;
    if (!burst && rate == 0.0f && rateMax == 0.0f && !allowZero)
        return "PPS or PPSMax must be above 0 for a stream";
    return nullptr;
}

int FXEmissionSchedule::Run(float dt, float rMin, float rMax, int* count, float* tFirst, float* tLast)
{
    *count = 0;
    *tFirst = *tLast = 0.0f;
    if (duration == 0.0f) {
        *count = int(rMin);
        duration = -2.0f;
        return 1;
    }
    if (duration != -1.0f) {
        if (duration <= 0.0f)
            return 0;
        duration -= dt;
        if (duration <= 0.0f)
            duration = -2.0f;
    }
    accumulator -= dt;
    if (!(accumulator < 0.0f))
        return 1;
    float perStep = dt > 0.0f ? 1.0f / dt : 0.0f;
    *tFirst = -accumulator * perStep;
    float before = accumulator;
    while (accumulator < 0.0f) {
        ++*count;
        before = accumulator;
        float interval = Interval(rMin, rMax);
        float next = accumulator + interval;
        if (interval > 0.0f && next == accumulator) {
            // The interval is lost against the accumulator: nothing more is due.
            accumulator = 0.0f;
            break;
        }
        accumulator = next;
    }
    *tLast = -before * perStep;
    return 1;
}

// ---------------------------------------------------------------------------
// What the particle and planar emitters share

void FXStream::Read(const FXInfoObject* obj)
{
    groups = ReadGroups(obj);
    schedule.Read(obj);
    ageOffset = 0.0f;
    particleAgeRate = FXParamFloat(obj, "ParticleAgeRate", 0.0f);
    scaleFactor = FXParamFloat(obj, "Scale", 1.0f);
    unscaledMinSpeed = FXParamFloat(obj, "MinSpeed", 0.0f);
    unscaledMaxSpeed = FXParamFloat(obj, "MaxSpeed", unscaledMinSpeed);
    unscaledMinOffset = FXParamFloat(obj, "MinOffset", 0.0f);
    unscaledMaxOffset = FXParamFloat(obj, "MaxOffset", unscaledMinOffset);
    Scale(1.0f);
}

std::string FXStream::Check(bool allowZero) const
{
    if (const char* why = schedule.Check(allowZero))
        return why;
    return FXCheckBounded({{"Scale", &scaleFactor},
                           {"MinSpeed", &unscaledMinSpeed},
                           {"MaxSpeed", &unscaledMaxSpeed},
                           {"MinOffset", &unscaledMinOffset},
                           {"MaxOffset", &unscaledMaxOffset}});
}

float FXStream::Scale(float effectScale)
{
    float scale = effectScale * scaleFactor;
    minSpeed = unscaledMinSpeed * scale;
    maxSpeed = unscaledMaxSpeed * scale;
    minOffset = unscaledMinOffset * scale;
    maxOffset = unscaledMaxOffset * scale;
    return scale;
}

void FXStream::Restart()
{
    schedule.accumulator = 0.0f;
    ageOffset = 0.0f;
}

// ---------------------------------------------------------------------------
// Particle emitter

FXParticleEmitter::FXParticleEmitter(const FXInfoObject* obj) : FXEmitter(obj)
{
    m_stream.Read(obj);
    const float kRadians = float(kTwoPi / 360.0);
    m_cosMinAngle = std::cos(FXParamFloat(obj, "MinAngle", 0.0f) * kRadians);
    m_cosMaxAngle = FXParamText(obj, "MaxAngle") ? std::cos(FXParamFloat(obj, "MaxAngle", 180.0f) * kRadians) : -1.0f;
    m_degradationOverride = FXParamFlag(obj, "DegradationOverride");
    m_deviation = FXParamFloat(obj, "Deviation", 0.0f);
    m_converge = FXParamFloat(obj, "Converge", 0.0f);
    m_historyFilled = 0;
    std::string why = m_stream.Check(m_degradationOverride);
    if (why.empty())
        why = FXCheckBounded({{"Converge", &m_converge}, {"Deviation", &m_deviation}});
    if (!why.empty())
        Refuse(obj, why.c_str());
    SetScale(1.0f);
}

FXEmitter* FXParticleEmitter::Clone()
{
    FXParticleEmitter* clone = new FXParticleEmitter(*this);
    clone->m_stream.Restart();
    clone->m_historyFilled = 0;
    return clone;
}

void FXParticleEmitter::SetScale(float scale)
{
    m_scale = m_stream.Scale(scale);
}

int FXParticleEmitter::Update(float dt)
{
    if (m_intensity == 0.0f || m_state == 0)
        return 1;
    float rMin = m_stream.schedule.rate;
    float rMax = m_stream.schedule.rateMax;
    if (m_degradationOverride) {
        float f = std::min(std::max(float(rDoEffects) / 3.0f, 0.0f), 1.0f) * m_intensity;
        rMin *= f;
        rMax *= f;
        if (rMin == 0.0f && rMax == 0.0f)
            return 0;
    }
    if (m_stream.schedule.delay > 0.0f) {
        m_stream.schedule.delay -= dt;
        return 1;
    }
    int count;
    float tFirst, tLast;
    if (!m_stream.schedule.Run(dt, rMin, rMax, &count, &tFirst, &tLast))
        return 0;
    m_stream.ageOffset += m_stream.particleAgeRate * dt;
    Matrix3 m;
    QuatToMatrix3(&m, m_orientation);
    if (!m_historyFilled) {
        m_pastPosition[0] = m_pastPosition[1] = m_position;
        m_pastParentVelocity[0] = m_pastParentVelocity[1] = m_parentVelocity;
        m_historyFilled = 1;
    }
    if (count > 0)
        Emit(count, tFirst, tLast, dt, m);
    m_pastParentVelocity[1] = m_pastParentVelocity[0];
    m_pastParentVelocity[0] = m_parentVelocity;
    m_pastPosition[1] = m_pastPosition[0];
    m_pastPosition[0] = m_position;
    return 1;
}

namespace {

// P(s) = P0 + b s + a s^2 through P0 (s = 0), P1 (s = 1) and P2 (s = 2).
struct Quadratic {
    GVector p0, b, a;
    Quadratic(const GVector& p0, const GVector& p1, const GVector& p2)
        : p0(p0), b(2.0f * p1 - 1.5f * p0 - 0.5f * p2), a(0.5f * p0 - p1 + 0.5f * p2)
    {
    }
    GVector At(float s) const { return p0 + b * s + a * (s * s); }
};

} // namespace

// The due particles of this step, spread evenly over the part of the step in
// which they fell due and placed along the emitter's path.
void FXParticleEmitter::Emit(int count, float tFirst, float tLast, float dt, const Matrix3& m)
{
    Quadratic path(m_position, m_pastPosition[0], m_pastPosition[1]);
    Quadratic carrier(m_parentVelocity, m_pastParentVelocity[0], m_pastParentVelocity[1]);
    for (int i = 0; i < count; ++i) {
        float speed = Between(m_stream.minSpeed, m_stream.maxSpeed);
        float phi = float(double(RandomFloat01()) * kTwoPi);
        float c = m_cosMaxAngle + RandomFloat01() * (m_cosMinAngle - m_cosMaxAngle);
        float elevation = std::asin(std::min(std::max(c, -1.0f), 1.0f));
        GVector d = {speed * std::cos(elevation) * std::cos(phi), speed * std::cos(elevation) * std::sin(phi),
                     speed * std::sin(elevation)};
        GVector v = RowTimes(d, m) * m_intensity;
        GVector offset = {0, 0, 0};
        if (m_converge != 0.0f) {
            offset = v * m_converge;
        } else if (speed != 0.0f && (m_stream.minOffset != 0.0f || m_stream.maxOffset != 0.0f)) {
            float distance = Between(m_stream.minOffset, m_stream.maxOffset);
            offset = Direction(v) * distance;
        }
        if (speed < 0.0f)
            v = -v;
        float tt = count == 1 ? tFirst : tFirst + (float(i) / float(count - 1)) * (tLast - tFirst);
        if (!(tt <= 1.001f))
            NQAssertFail("tt<=1.001", kEmitterSource, __LINE__);
        if (!(tt >= -0.001f))
            NQAssertFail("tt>=-0.001", kEmitterSource, __LINE__);
        if (m_deviation != 0.0f) {
            float du = 0.5f - RandomFloat01();
            float dv = 0.5f - RandomFloat01();
            float dw = 0.5f - RandomFloat01();
            v += m_deviation * GVector{du, dv, dw};
        }
        GVector vp = carrier.At(tt);
        GVector position = path.At(tt) + offset + (vp + v) * (tt * dt);
        AddToGroups(m_stream.groups, position, v, vp, m_scale, m_stream.ageOffset + tt * dt);
    }
}

// ---------------------------------------------------------------------------
// Planar emitter

FXPlanarEmitter::FXPlanarEmitter(const FXInfoObject* obj) : FXEmitter(obj)
{
    m_stream.Read(obj);
    m_unscaledMinRadius = FXParamFloat(obj, "MinRadius", 0.0f);
    m_unscaledMaxRadius = FXParamFloat(obj, "MaxRadius", m_unscaledMinRadius);
    std::string why = m_stream.Check(false);
    if (why.empty())
        why = FXCheckBounded({{"MinRadius", &m_unscaledMinRadius}, {"MaxRadius", &m_unscaledMaxRadius}});
    if (!why.empty())
        Refuse(obj, why.c_str());
    SetScale(1.0f);
}

FXEmitter* FXPlanarEmitter::Clone()
{
    FXPlanarEmitter* clone = new FXPlanarEmitter(*this);
    clone->m_stream.Restart();
    return clone;
}

void FXPlanarEmitter::SetScale(float scale)
{
    m_scale = m_stream.Scale(scale);
    m_minRadius = m_unscaledMinRadius * m_scale;
    m_maxRadius = m_unscaledMaxRadius * m_scale;
}

int FXPlanarEmitter::Update(float dt)
{
    if (m_stream.schedule.delay > 0.0f) {
        m_stream.schedule.delay -= dt;
        return 1;
    }
    int count;
    float tFirst, tLast;
    if (!m_stream.schedule.Run(dt, m_stream.schedule.rate, m_stream.schedule.rateMax, &count, &tFirst, &tLast))
        return 0;
    m_stream.ageOffset += m_stream.particleAgeRate * dt;
    Matrix3 m;
    QuatToMatrix3(&m, m_orientation);
    for (int i = 0; i < count; ++i)
        EmitOne(m);
    return 1;
}

void FXPlanarEmitter::EmitOne(const Matrix3& m)
{
    GVector p = {0, 0, 0};
    if (m_minRadius != 0.0f || m_maxRadius != 0.0f) {
        // Two draws: rho may fall below the minimum radius.
        float u1 = RandomFloat01();
        float u2 = RandomFloat01();
        float rho = m_minRadius + u2 * (u1 * m_maxRadius - m_minRadius);
        float theta = float(double(RandomFloat01()) * kTwoPi);
        p = {rho * std::cos(theta), rho * std::sin(theta), 0.0f};
    }
    float speed = Between(m_stream.minSpeed, m_stream.maxSpeed);
    GVector v = RowTimes({0.0f, 0.0f, speed}, m);
    if ((m_stream.minOffset != 0.0f || m_stream.maxOffset != 0.0f) && speed != 0.0f)
        p += Direction(v) * Between(m_stream.minOffset, m_stream.maxOffset);
    GVector position = RowTimes(p, m) + m_position;
    AddToGroups(m_stream.groups, position, v, m_parentVelocity, m_scale, m_stream.ageOffset);
}
