// Effect instances: `FXEvent` is one running instance of an effect
// definition (an explosion, the effect a missile carries, ...). It is a
// scene object that owns one emitter clone per component of its effect;
// every frame it places them at its own world position and orientation and
// steps them; they feed the shared particle groups, which draw. The event
// itself draws nothing (its draw flag is cleared at construction, so nothing
// attached to it is drawn through the scene hierarchy either).
//
// Lifecycle: created by its owner, animated once per frame, deleted by its
// owner. `finished` becomes true once no emitter has work left (or when the
// effect does not exist) and never goes back. While the quality level holds
// an event off (QualityShutoff at or above rDoEffects) it neither advances
// nor finishes. Entering a scene list passes state 1 to the emitters,
// leaving it state -1.
//
// AttachMeshEffects turns marked hierarchy nodes of a mesh into effects
// attached to a mesh object (node text, see fxmeshnodes.cpp).
//
// Game thread only; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/supervisor/nqobject.h"

class FXEmitter;

class FXEvent : public NQ3DObject {
public:
    // Looks the effect up and clones one emitter per component (each given
    // scale and timeOffset). An unknown effect gives a finished event.
    FXEvent(const char* effect, float scale, float timeOffset);
    // Copies placement and children, scale, time offset and quality shut-off;
    // state 1, intensity 1, running; fresh clones of the source's emitters.
    FXEvent(const FXEvent& source);
    ~FXEvent() override;
    FXEvent& operator=(const FXEvent&) = delete;

    NQObject* Clone() override;
    void Animate(float dt) override;
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    // Stored and passed to every emitter (also while the quality holds the
    // event off).
    virtual void SetState(int state);
    virtual void SetIntensity(float intensity);
    // Passed to every emitter as its carrier's velocity; not stored.
    virtual void SetVelocity(const GVector* velocity);

    int EmitterCount() const { return int(emitters.size()); }
    FXEmitter* Emitter(int i) const { return emitters[size_t(i)]; }

    std::vector<FXEmitter*> emitters;  // owned clones, in component order
    float timeOffset;
    float scale;
    int32_t state;
    float intensity;
    int32_t qualityShutoff;  // 0: the quality level is never consulted
    bool qualityOff;
    bool finished;

private:
    void AppendEmitter(FXEmitter* emitter);
    // Switches the emitters on or off by the quality level; false while off.
    bool CheckQuality();
};

class NQMeshObject;
// For every marked hierarchy node of the mesh of the object's first level,
// an effect attached to the object as a child (the object owns it).
void AttachMeshEffects(NQMeshObject* object);

// What a node text asks for.
struct FXNodeEffect {
    int type = -1;           // 4: attach an effect; -1: not given
    std::string effect;      // empty: the node's name
    float scale = 1.0f;
    float timeOffset = 0.0f; // repeated keys add up
    bool effectGiven = false;
};
// Parses a node text: statements "Key = value;" with the keys Type, Effect,
// Index, Scale and TimeOffset (blanks around "=" required). Never fails;
// what it cannot read is skipped.
FXNodeEffect FXParseNodeText(const char* text);
