// Effect instances.
//
// Quality states of an event with a QualityShutoff above 0, checked at the
// start of every Animate against rDoEffects:
//
//   on  --(QualityShutoff >= rDoEffects)-->  off: emitters get state -1 and
//                                            intensity 0; no steps, no finish
//   off --(QualityShutoff <  rDoEffects)-->  on:  emitters get the event's
//                                            last state and intensity back
#include "nq/fx/fxevent.h"

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxparams.h"

FXEvent::FXEvent(const char* effect, float scale, float timeOffset)
    : timeOffset(timeOffset), scale(scale), state(1), intensity(1.0f), qualityShutoff(0), qualityOff(false),
      finished(false)
{
    m_visible = 0;
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    const FXEffectDef* def = info ? info->FindEffect(effect) : nullptr;
    if (!def || !manager) {
        finished = true;
        return;
    }
    for (int i = 0; i < def->Count(); ++i) {
        if (FXEmitter* emitter = manager->GetEffectEmitter(def, i)) {
            AppendEmitter(emitter);
            continue;
        }
        const FXInfoObject* obj = def->GetObject(i);
        if (obj->kind == FXMat && obj->GetParam("QualityShutoff"))
            qualityShutoff = FXParamInt(obj, "QualityShutoff", 0);
    }
}

FXEvent::FXEvent(const FXEvent& source)
    : NQ3DObject(source), timeOffset(source.timeOffset), scale(source.scale), state(1), intensity(1.0f),
      qualityShutoff(source.qualityShutoff), qualityOff(false), finished(false)
{
    for (FXEmitter* emitter : source.emitters)
        AppendEmitter(emitter->Clone());
}

FXEvent::~FXEvent()
{
    for (FXEmitter* emitter : emitters)
        delete emitter;
}

void FXEvent::AppendEmitter(FXEmitter* emitter)
{
    emitter->SetScale(scale);
    emitter->SetTimeOffset(timeOffset);
    emitters.push_back(emitter);
}

NQObject* FXEvent::Clone()
{
    return new FXEvent(*this);
}

bool FXEvent::CheckQuality()
{
    if (qualityShutoff <= 0)
        return true;
    bool on = qualityShutoff < rDoEffects;
    if (on == !qualityOff)
        return on;
    qualityOff = !on;
    for (FXEmitter* emitter : emitters)
        emitter->SetState(on ? state : -1);
    for (FXEmitter* emitter : emitters)
        emitter->SetIntensity(on ? intensity : 0.0f);
    return on;
}

void FXEvent::Animate(float dt)
{
    if (finished)
        return;
    GVector position;
    Quaternion orientation;
    GetWorldTransform(this, &position, &orientation);
    if (!CheckQuality())
        return;
    int working = 0;
    for (FXEmitter* emitter : emitters) {
        emitter->m_position = position;
        emitter->m_orientation = orientation;
        if (m_parent)
            emitter->SetParentVelocity(&m_parent->m_velocity);
        working += emitter->Update(dt);
    }
    if (working == 0)
        finished = true;
}

void FXEvent::AddPost(int kind)
{
    SetState(1);
    NQObject::AddPost(kind);
}

void FXEvent::RemovePost(int kind)
{
    SetState(-1);
    NQObject::RemovePost(kind);
}

void FXEvent::SetState(int newState)
{
    state = newState;
    for (FXEmitter* emitter : emitters)
        emitter->SetState(newState);
}

void FXEvent::SetIntensity(float newIntensity)
{
    intensity = newIntensity;
    for (FXEmitter* emitter : emitters)
        emitter->SetIntensity(newIntensity);
}

void FXEvent::SetVelocity(const GVector* velocity)
{
    for (FXEmitter* emitter : emitters)
        emitter->SetParentVelocity(velocity);
}
