// The multi, event and trail emitters.
//
// Multi and event emitters count their elapsed time; while it is below the
// delay they answer 1; from the frame on which it reaches the delay they
// pass the whole step on to the inner emitter or nested effect (made by
// SetScale) and answer what it answers; without one they answer 0.
//
// The trail emitter adds at most one trail point per step: when its
// accumulator falls below 0 it gains whole intervals until it is 0 or more,
// then one point is added at the emitter. Its line holds FinalTime x PPS
// points (truncated); with fewer than 1 it could hold no point, so no line
// is made and the emitter only counts time.
#include <cmath>

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxparams.h"

// ---------------------------------------------------------------------------
// Delayed start

FXDelayedStart::FXDelayedStart(const FXInfoObject* obj)
    : delay(FXParamFloat(obj, "Delay", 0.0f)), elapsed(0.0f), scaleFactor(FXParamFloat(obj, "Scale", 1.0f))
{
    const char* value = FXParamText(obj, "EventName");
    name = value ? value : "";
}

std::string FXDelayedStart::Check() const
{
    return FXCheckBounded({{"Scale", &scaleFactor}});
}

FXDelayedStart FXDelayedStart::Fresh() const
{
    FXDelayedStart fresh = *this;
    fresh.elapsed = 0.0f;
    return fresh;
}

bool FXDelayedStart::Waiting(float dt)
{
    elapsed += dt;
    return elapsed < delay;
}

// ---------------------------------------------------------------------------
// Multi emitter

FXMultiEmitter::FXMultiEmitter(const FXInfoObject* obj) : FXEmitter(obj), m_inner(nullptr), m_start(obj)
{
    if (std::string why = m_start.Check(); !why.empty())
        Refuse(obj, why.c_str());
}

FXMultiEmitter::FXMultiEmitter(const FXMultiEmitter& source)
    : FXEmitter(source), m_inner(nullptr), m_start(source.m_start.Fresh())
{
}

FXMultiEmitter::~FXMultiEmitter()
{
    delete m_inner;
}

FXEmitter* FXMultiEmitter::Clone()
{
    return new FXMultiEmitter(*this);
}

void FXMultiEmitter::SetScale(float scale)
{
    m_scale = scale * m_start.scaleFactor;
    delete m_inner;
    m_inner = nullptr;
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    FXNestingGuard guard(m_start.name.c_str());
    if (!info || !manager || !guard.Allowed())
        return;
    m_inner = manager->GetEmitter(info->FindObject(m_start.name.c_str()));
    if (m_inner) {
        m_inner->SetScale(m_scale);
        m_inner->m_useParentVelocity = m_useParentVelocity;
    }
}

int FXMultiEmitter::Update(float dt)
{
    if (m_start.Waiting(dt))
        return 1;
    if (!m_inner)
        return 0;
    m_inner->m_position = m_position;
    m_inner->m_orientation = m_orientation;
    return m_inner->Update(dt);
}

void FXMultiEmitter::SetParentVelocity(const GVector* velocity)
{
    FXEmitter::SetParentVelocity(velocity);
    if (m_inner)
        m_inner->SetParentVelocity(velocity);
}

// ---------------------------------------------------------------------------
// Event emitter

FXEventEmitter::FXEventEmitter(const FXInfoObject* obj) : FXEmitter(obj), m_effect(nullptr), m_start(obj)
{
    if (std::string why = m_start.Check(); !why.empty())
        Refuse(obj, why.c_str());
}

FXEventEmitter::FXEventEmitter(const FXEventEmitter& source)
    : FXEmitter(source), m_effect(nullptr), m_start(source.m_start.Fresh())
{
}

FXEventEmitter::~FXEventEmitter()
{
    delete m_effect;
}

FXEmitter* FXEventEmitter::Clone()
{
    return new FXEventEmitter(*this);
}

void FXEventEmitter::SetScale(float scale)
{
    m_scale = scale * m_start.scaleFactor;
    delete m_effect;
    m_effect = nullptr;
    FXNestingGuard guard(m_start.name.c_str());
    if (guard.Allowed())
        m_effect = new FXEvent(m_start.name.c_str(), m_scale, 0.0f);
}

int FXEventEmitter::Update(float dt)
{
    if (m_start.Waiting(dt))
        return 1;
    if (!m_effect)
        return 0;
    m_effect->m_position = m_position;
    m_effect->m_orientation = m_orientation;
    m_effect->Update(dt);
    m_effect->Animate(dt);
    return m_effect->finished ? 0 : 1;
}

void FXEventEmitter::SetParentVelocity(const GVector* velocity)
{
    FXEmitter::SetParentVelocity(velocity);
    if (m_effect)
        m_effect->SetVelocity(velocity);
}

// ---------------------------------------------------------------------------
// Trail lines as trail emitters see them; the defaults stand for "no trail
// lines": no line is made and nothing else happens.

NQTrailLine* FXTrailLineHooks::CreateLine(FXTrailEmitter*, FXMaterial*, int, float, float, float, float, float)
{
    return nullptr;
}
NQTrailLine* FXTrailLineHooks::CloneLine(NQTrailLine*, FXTrailEmitter*) { return nullptr; }
void FXTrailLineHooks::SetHead(NQTrailLine*, const GVector&) {}
void FXTrailLineHooks::AddPoint(NQTrailLine*, const GVector&) {}
void FXTrailLineHooks::ForgetEmitter(NQTrailLine*) {}

namespace {

FXTrailLineHooks g_defaultTrailHooks;
FXTrailLineHooks* g_trailHooks = &g_defaultTrailHooks;

// Trail points a line may hold: its capacity is allocated at once.
constexpr float kMaxTrailPoints = 65536.0f;

} // namespace

FXTrailLineHooks* GetFXTrailLineHooks() { return g_trailHooks; }
void SetFXTrailLineHooks(FXTrailLineHooks* hooks) { g_trailHooks = hooks ? hooks : &g_defaultTrailHooks; }

// ---------------------------------------------------------------------------
// Trail emitter

FXTrailEmitter::FXTrailEmitter(const FXInfoObject* obj)
    : FXEmitter(obj), m_line(nullptr), m_material(nullptr), m_accumulator(0.0f)
{
    FXInfo* info = GetFXInfo();
    const char* materialName = FXParamText(obj, "Material");
    if (FXManager* manager = GetFXManager())
        m_material = manager->GetMaterial(info && materialName ? info->FindObject(materialName) : nullptr);
    m_scaleFactor = FXParamFloat(obj, "Scale", 1.0f);
    m_sizeInitial = FXParamFloat(obj, "SizeInitial", 1.0f);
    m_sizePeak = FXParamFloat(obj, "SizePeak", 1.0f);
    m_sizeFinal = FXParamFloat(obj, "SizeFinal", 1.0f);
    m_peakTime = FXParamFloat(obj, "PeakTime", 1.0f);
    m_finalTime = FXParamFloat(obj, "FinalTime", 1.0f);
    m_delay = FXParamFloat(obj, "Delay", 0.0f);
    float rate = FXParamFloat(obj, "PPS", 1.0f);
    m_interval = rate > 0.0f ? 1.0f / rate : 0.0f;
    float points = m_finalTime * rate;
    m_pointCount = points >= 1.0f && points <= kMaxTrailPoints ? int32_t(points) : 0;
    if (!(rate > 0.0f))
        Refuse(obj, "PPS must be above 0");
    else if (points > kMaxTrailPoints)
        Refuse(obj, "FinalTime x PPS must give at most 65536 trail points");
    // The sizes times the scale are the widths of the line.
    std::string why = FXCheckBounded({{"Scale", &m_scaleFactor},
                                      {"SizeInitial", &m_sizeInitial},
                                      {"SizePeak", &m_sizePeak},
                                      {"SizeFinal", &m_sizeFinal}});
    if (!why.empty())
        Refuse(obj, why.c_str());
}

FXTrailEmitter::FXTrailEmitter(const FXTrailEmitter& source)
    : FXEmitter(source), m_line(nullptr), m_material(source.m_material ? source.m_material->Instance() : nullptr),
      m_interval(source.m_interval), m_pointCount(source.m_pointCount), m_accumulator(0.0f),
      m_delay(source.m_delay), m_sizeInitial(source.m_sizeInitial), m_sizePeak(source.m_sizePeak),
      m_sizeFinal(source.m_sizeFinal), m_peakTime(source.m_peakTime), m_finalTime(source.m_finalTime),
      m_scaleFactor(source.m_scaleFactor)
{
    if (source.m_line)
        m_line = GetFXTrailLineHooks()->CloneLine(source.m_line, this);
}

FXTrailEmitter::~FXTrailEmitter()
{
    if (m_line)
        GetFXTrailLineHooks()->ForgetEmitter(m_line);
}

FXEmitter* FXTrailEmitter::Clone()
{
    return new FXTrailEmitter(*this);
}

void FXTrailEmitter::SetScale(float scale)
{
    m_scale = scale * m_scaleFactor;
    if (m_line || m_pointCount < 1)
        return;
    m_line = GetFXTrailLineHooks()->CreateLine(this, m_material, m_pointCount, m_sizeInitial * m_scale,
                                               m_sizePeak * m_scale, m_sizeFinal * m_scale, m_peakTime, m_finalTime);
}

int FXTrailEmitter::Update(float dt)
{
    FXTrailLineHooks* lines = GetFXTrailLineHooks();
    if (m_line)
        lines->SetHead(m_line, m_position);
    if (m_intensity == 0.0f || m_state == 0)
        return 1;
    if (m_delay > 0.0f) {
        m_delay -= dt;
        return 1;
    }
    m_accumulator -= dt;
    if (m_accumulator < 0.0f) {
        // Whole intervals until the accumulator is 0 or more, in one step.
        m_accumulator += std::ceil(-m_accumulator / m_interval) * m_interval;
        if (m_accumulator < 0.0f)
            m_accumulator += m_interval;
        if (m_line)
            lines->AddPoint(m_line, m_position);
    }
    return 1;
}

void FXTrailEmitter::DetachLine(NQTrailLine* line)
{
    if (line == m_line)
        m_line = nullptr;
}
