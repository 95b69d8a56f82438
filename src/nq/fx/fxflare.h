// Flares: a glowing sprite at a point of a ship or object, optionally with a
// light, that ramps in and out, flickers, can face one way, and is queued to
// the engine's flare renderer (AllFlares) when it is in view.
//
//   FXContinuousFlare   FXContinuousFlareEmitter   FlareObj
//
// Brightness (the colour's alpha) and size never jump except by a flicker
// or the alpha envelope; every other change moves at the ramp rate
// (1 / Ramptime brightness units per second). State 1 shines, 0 fades out,
// -1 hides at once and blacks out the light. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nq/fx/fxcontinuous.h"

class NQEnvelope;
class NQLight;
struct NQMaterial;

// What a flare is made of (the flare emitter's parameters).
struct FXFlareParams {
    std::string texture;
    float colour[4] = {1, 1, 1, 1};
    int32_t additive = 1;
    int32_t glowMode = 0;         // NoGlowPass
    GVector lightColour{1, 1, 1};
    float size = 9;
    float flickerRate = 0;
    float spotAngle = 0;          // radians; 1.57 for "Directional" 1
    float cameraOffset = 0;
    float rampTime = 0.5f;
    float glow = 1;
    float lightScale = 1;

    void Read(const FXInfoObject* obj);
    // Why the parameters cannot make a flare (a size or light scale that is
    // not finite or so large that the light range would overflow, a colour
    // or light colour that is not finite), or empty.
    std::string Check() const;
};

class FlareObj : public GEffect {
public:
    FlareObj(const FXFlareParams& params, float scale);
    // Shares the material without owning it and clones the light.
    FlareObj(const FlareObj& source);
    ~FlareObj() override;
    FlareObj& operator=(const FlareObj&) = delete;

    NQObject* Clone() override { return new FlareObj(*this); }
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    // The light (when there is one) goes to the same list first.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    float Brightness() const { return m_colour[3]; }

    NQMaterial* m_material;
    NQLight* m_light;         // owned, or null
    float m_colour[4];        // red, green, blue, brightness
    GVector m_lightColour;
    float m_baseAlpha;
    float m_targetAlpha;
    float m_size;
    float m_rampRate;         // 1 / ramp time; unbounded for a ramp time of 0
    float m_flickerRate;
    float m_cameraOffset;
    float m_glow;
    float m_presentSize;
    float m_lightScale;
    float m_spotAngle;
    int32_t m_glowMode;
    bool m_ownsMaterial;
    bool m_hidden;            // the texture is "transparent.png"

private:
    void PlaceLight(const GVector& position, const Quaternion& orientation);
    void WorldTransform(GVector* position, Quaternion* orientation) const;
    float LightRange() const;
    float LightBrightness() const;
};

class FXContinuousFlareEmitter : public FXContinuousEmitter {
public:
    explicit FXContinuousFlareEmitter(const FXInfoObject* obj);
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    // The envelope starts t seconds late.
    void SetTimeOffset(float seconds) override;
    int Update(float dt) override;
    FlareObj* Flare() const { return static_cast<FlareObj*>(m_object); }

    FXFlareParams m_params;
    std::shared_ptr<NQEnvelope> m_alphaEnvelope;  // shared with clones
    float m_envelopeTime;

private:
    FXContinuousFlareEmitter(const FXContinuousFlareEmitter& source);
};
