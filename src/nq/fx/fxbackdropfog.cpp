// Backdrop fog and storm (fxbackdrop.h).
//
// The fog is on while its end is above 0: the supervisor's fog takes the
// colour, the key light (supervisor light 1) takes the fog colour, the light
// effects go to intensity 0 and fog particles may be posted. The storm
// replaces fog, storm ambient and key light by the storm values, at once or
// by a two-phase cross-fade of five seconds per phase:
//
//   idle (0) --StartStorm(at once)--> active, 0
//   idle (0) --StartStorm(fading)---> active, 1 --5 s--> 2 --5 s--> 0
//   active   --StopStorm(at once)---> idle
//   active   --StopStorm(fading)----> inactive, 4 --5 s--> 5 --5 s-->
//                                     StopStorm(at once) -> idle
//
// A step ends a phase when the timer reaches 1 (it then drops by 1), so a
// long frame advances one phase only. States 3 and 6 exist only inside the
// step that ends a fade. Every key-light change first saves the light's
// colour once; restoring gives it back and forgets it.
#include "nq/fx/fxbackdrop.h"

#include "nq/fx/fxevent.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/supervisor/supervisor.h"

namespace {

// The timer gains dt × 0.2 a step, so a frame of 0.1 s moves a phase forward by 0.02.
constexpr float kFadeRate = 0.2f;  // one phase per five seconds
// The fog end used when there is no fog: FogOff sets it, and fades start or end at it when no
// background or storm fog is set.
constexpr float kNoFogEnd = 61000;

// Linear blend: t = 0 gives x and t = 1 gives y; for example Mix(61000, 1000, 0.25) = 46000.
float Mix(float x, float y, float t) { return (1 - t) * x + t * y; }

void SetRgba(float out[4], const GVector& c, float a)
{
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    out[3] = a;
}

} // namespace

// Sets start, end, opaque colour and fog mode 1, then enables fog. It does nothing when there is
// no current supervisor.
void Background::FogOn(float start, float end, const GVector& colour)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    float rgba[4];
    SetRgba(rgba, colour, 1);
    sv->SetFogStart(start);
    sv->SetFogEnd(end);
    sv->SetFogColor(rgba);
    sv->SetFogMode(1);
    sv->EnableFog(1);
}

// Clears the colour and moves start and end out to 60000 and 61000 before disabling, so the fog
// values left behind are harmless.
void Background::FogOff()
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    const float none[4] = {0, 0, 0, 0};
    sv->SetFogColor(none);
    sv->SetFogStart(60000);
    sv->SetFogEnd(kNoFogEnd);
    sv->EnableFog(0);
}

// Only the first change since the last restore saves the light's colour. Repeated calls, such as
// each fade step, therefore keep the colour from before any fog, and RestoreKeyLight can return
// it.
void Background::KeyLight(const GVector& colour)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQLight* light = sv ? sv->GetLight(1) : nullptr;
    if (!light)
        return;
    if (!keyLightSaved) {
        savedKeyLight = {light->m_colour[0], light->m_colour[1], light->m_colour[2]};
        keyLightSaved = 1;
    }
    light->m_colour[0] = colour.x;
    light->m_colour[1] = colour.y;
    light->m_colour[2] = colour.z;
    sv->SetLight(1, light);
}

// Does nothing unless a colour is saved. Clearing the flag lets the next KeyLight save afresh.
void Background::RestoreKeyLight()
{
    NQSupervisor* sv = CurrentSupervisor();
    NQLight* light = sv ? sv->GetLight(1) : nullptr;
    if (!light || !keyLightSaved)
        return;
    light->m_colour[0] = savedKeyLight.x;
    light->m_colour[1] = savedKeyLight.y;
    light->m_colour[2] = savedKeyLight.z;
    sv->SetLight(1, light);
    keyLightSaved = 0;
}

void Background::LightEffectIntensity(float intensity)
{
    // Each entry of lightEffects is treated as an FXEvent.
    for (NQObject* o : lightEffects)
        static_cast<FXEvent*>(o)->SetIntensity(intensity);
}

// Storm fields are unposted from the overlay only if they are posted there. They are then deleted
// and nulled, which makes StartStorm build them again.
void Background::DropStormFields()
{
    for (StormDebrisSpec& s : stormDebris) {
        if (!s.field)
            continue;
        if (s.field->m_post == NQPOST_OVERLAY)
            s.field->RemovePost(NQPOST_OVERLAY);
        delete s.field;
        s.field = nullptr;
    }
}

// Fog fields are kept for later fog and only taken off the scene-effect list.
void Background::UnpostFogDebris()
{
    for (ParticleField* f : fogDebris)
        if (f->m_post == NQPOST_SCENE_EFFECT)
            f->RemovePost(NQPOST_SCENE_EFFECT);
}

// The values are stored and the fog particles retinted even during a storm, because StopStorm and
// the fades read fogColour, fogStart and fogEnd later.
void Background::SetFogInfo(const GVector& c, float start, float end)
{
    fogColour = c;
    fogStart = start;
    fogEnd = end;
    float tint[4];
    SetRgba(tint, c, 1);
    for (ParticleField* f : fogDebris)
        f->SetTint(tint);
    // An end at or below 0 turns fog off. While a storm runs, fog, sky and key light belong to the
    // storm, so only the fog particles are unposted.
    if (end <= 0) {
        if (!stormActive) {
            FogOff();
            const float none[4] = {0, 0, 0, 0};
            SetSkyColour(none);
            RestoreKeyLight();
            LightEffectIntensity(1);
        }
        UnpostFogDebris();
        return;
    }
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    // Fog particles appear only while renderer state 5 is nonzero and fogBlobs is set. One
    // 300-particle field is created the first time, and fields with no post (-1) are posted.
    if (gl && gl->GetState(5) != 0) {
        if (fogBlobs && fogDebris.empty()) {
            auto* field = new ParticleField("FogParticle01", 300, {750, 750, 750}, 0, 0, 0.25f);
            field->SetTint(tint);
            fogDebris.push_back(field);
        }
        for (ParticleField* f : fogDebris)
            if (fogBlobs && f->m_post == -1)
                f->AddPost(NQPOST_SCENE_EFFECT);
    }
    // A running storm keeps its own fog, sky and key light. The light effects are dimmed either
    // way.
    if (!stormActive) {
        FogOn(start, end, c);
        SetSkyColour(tint);
        KeyLight(c);
    }
    LightEffectIntensity(0);
}

void Background::StartStorm(bool atOnce)
{
    if (atOnce) {
        // An immediate start needs no fade; a fading start begins phase 1 from timer 0.
        transitionState = 0;
    } else {
        transitionTimer = 0;
        transitionState = 1;
    }
    stormActive = 1;
    float* ambientOut = BackdropStormAmbient();
    ambientOut[0] = stormAmbient.x;
    ambientOut[1] = stormAmbient.y;
    ambientOut[2] = stormAmbient.z;
    // A storm fog end of 0 leaves fog alone. Otherwise the fade runs from the present fog (or no
    // fog at kNoFogEnd) at alpha 0 to the storm fog at alpha 1, and the sky starts at the "from"
    // colour when fading.
    if (stormFogEnd != 0) {
        FogOn(stormFogStart, stormFogEnd, stormFogColour);
        if (fogEnd > 0) {
            fromFogEnd = fogEnd;
            SetRgba(fromColour, fogColour, 0);
        } else {
            fromFogEnd = kNoFogEnd;
            SetRgba(fromColour, {0, 0, 0}, 0);
        }
        toFogEnd = stormFogEnd;
        SetRgba(toColour, stormFogColour, 1);
        SetSkyColour(atOnce ? toColour : fromColour);
    }
    // Missing storm fields are created and posted. When fading they start transparent and
    // FadePhase brings them in.
    if (fogBlobs) {
        const float tint[4] = {1, 1, 1, atOnce ? 1.0f : 0.0f};
        for (StormDebrisSpec& s : stormDebris) {
            if (s.field)
                continue;
            s.field = new ParticleField(s.name.c_str(), uint32_t(s.count), s.halfExtents, s.grid, 0, 0.25f);
            s.field->SetTint(tint);
            s.field->AddPost(NQPOST_OVERLAY);
        }
    }
    // When fading, the key light and light effects are left to FadePhase and EndFade.
    if (atOnce) {
        KeyLight(stormFogColour);
        LightEffectIntensity(0);
    }
}

void Background::StopStorm(bool atOnce)
{
    // A fading stop runs from the storm fog at alpha 1 to the background fog (or none) at alpha 0.
    // stormActive drops at once, so StormStep stops animating the fields while the fade runs.
    // EndFade then calls StopStorm(true).
    if (!atOnce) {
        transitionTimer = 0;
        transitionState = 4;
        fromFogEnd = stormFogEnd != 0 ? stormFogEnd : kNoFogEnd;
        SetRgba(fromColour, stormFogEnd != 0 ? stormFogColour : GVector{0, 0, 0}, 1);
        toFogEnd = fogEnd > 0 ? fogEnd : kNoFogEnd;
        SetRgba(toColour, fogEnd > 0 ? fogColour : GVector{0, 0, 0}, 0);
        stormActive = 0;
        return;
    }
    // The immediate stop zeroes the storm ambient, deletes the storm fields and returns to the
    // background fog, or to no fog with the saved key light.
    transitionState = 0;
    float* ambientOut = BackdropStormAmbient();
    ambientOut[0] = ambientOut[1] = ambientOut[2] = 0;
    DropStormFields();
    float sky[4];
    if (fogEnd > 0) {
        KeyLight(fogColour);
        LightEffectIntensity(0);
        FogOn(fogStart, fogEnd, fogColour);
        SetRgba(sky, fogColour, 1);
    } else {
        RestoreKeyLight();
        LightEffectIntensity(1);
        FogOff();
        SetRgba(sky, {0, 0, 0}, 0);
    }
    SetSkyColour(sky);
    stormActive = 0;
}

// The look of the running phase at timer t.
void Background::FadePhase(float t)
{
    NQSupervisor* sv = CurrentSupervisor();
    // The background key colour is the fog colour while fog is on, otherwise the key light saved
    // before any fog.
    GVector base = fogEnd > 0 ? fogColour : savedKeyLight;
    GVector from = {fromColour[0], fromColour[1], fromColour[2]};
    GVector to = {toColour[0], toColour[1], toColour[2]};
    float tint[4] = {1, 1, 1, 0};
    // In phases 1 and 5 only fog alpha, fog end and key light move. Phase 1 raises the from
    // colour's alpha to t and moves the key light from base toward from; phase 5 lowers the to
    // colour's alpha to 1 − t and moves the light from to back toward base. For example, at t =
    // 0.25 in phase 1 the fog alpha is 0.25.
    if (transitionState == 1 || transitionState == 5) {
        bool in = transitionState == 1;
        float* colour = in ? fromColour : toColour;
        colour[3] = in ? t : 1 - t;
        if (sv) {
            sv->SetFogEnd(Mix(fromFogEnd, toFogEnd, t));
            sv->SetFogColor(colour);
        }
        SetSkyColour(colour);
        KeyLight(in ? t * from + (1 - t) * base : t * base + (1 - t) * to);
        if (in)
            tint[0] = tint[1] = tint[2] = 0;
    } else {
        // In phases 2 and 4 the colour blends from → to at full alpha. Storm debris fades in
        // (alpha t) in phase 2 and out (1 − t) in phase 4.
        float colour[4] = {Mix(from.x, to.x, t), Mix(from.y, to.y, t), Mix(from.z, to.z, t), 1};
        if (sv)
            sv->SetFogColor(colour);
        SetSkyColour(colour);
        KeyLight({colour[0], colour[1], colour[2]});
        tint[3] = transitionState == 2 ? t : 1 - t;
    }
    for (StormDebrisSpec& s : stormDebris)
        if (s.field)
            s.field->SetTint(tint);
}

// The step that ends a fade: newState is 3 (storm in) or 6 (storm out).
void Background::EndFade(int newState)
{
    // Snaps sky, fog colour and fog end to the target values, so the last partial phase leaves no
    // leftover blend.
    NQSupervisor* sv = CurrentSupervisor();
    SetSkyColour(toColour);
    if (sv) {
        sv->SetFogColor(toColour);
        sv->SetFogEnd(toFogEnd);
    }
    if (newState == 3)
        KeyLight({toColour[0], toColour[1], toColour[2]});
    else
        KeyLight(fogEnd > 0 ? fogColour : savedKeyLight);
    // When the storm faded out, StopStorm(true) finishes the teardown, deleting every storm field
    // and clearing transitionState. The tint below then reaches fields only after a fade in.
    if (stormActive)
        LightEffectIntensity(0);
    else
        StopStorm(true);
    const float tint[4] = {1, 1, 1, newState == 3 ? 1.0f : 0.0f};
    for (StormDebrisSpec& s : stormDebris)
        if (s.field)
            s.field->SetTint(tint);
    transitionState = 0;
}

void Background::StormStep(float dt)
{
    // The sky box and storm fields advance only while the storm is active, so a fading stop
    // freezes them.
    if (stormActive) {
        if (stormSkyBox) {
            stormSkyBox->Update(dt);
            stormSkyBox->Animate(dt);
        }
        for (StormDebrisSpec& s : stormDebris) {
            if (!s.field)
                continue;
            s.field->Update(dt);
            s.field->Animate(dt);
        }
    }
    if (transitionState == 0)
        return;
    transitionTimer += dt * kFadeRate;
    // Subtracting 1 keeps the overshoot. For example, timer 0.9 plus 0.2 becomes 0.1 in the next
    // phase. However long the frame, the state advances by only one.
    if (transitionTimer >= 1) {
        transitionTimer -= 1;
        int old = transitionState++;
        // Phases 2 and 5 are the last of each fade; their end goes to state 3 or 6 and finishes in
        // EndFade.
        if (old == 2 || old == 5) {
            EndFade(transitionState);
            return;
        }
        // Entering phase 2 fixes the fog end at the target and sets the key light toward the
        // target colour before the first blend.
        if (old == 1) {
            if (NQSupervisor* sv = CurrentSupervisor())
                sv->SetFogEnd(toFogEnd);
            KeyLight({toColour[0], toColour[1], toColour[2]});
        }
    }
    FadePhase(transitionTimer);
}
