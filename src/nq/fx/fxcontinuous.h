// Continuous effects: emitters that last as long as their effect and whose
// whole job is to own one scene object and keep it on the carrier.
//
//   FXContinuousTrail    FXContinuousTrailEmitter    ExhaustObj      stream of glowing points
//   FXContinuousTexLine  FXContinuousTexLineEmitter  ExhaustTexLine  textured streak
//
// The emitter makes its object in SetScale, writes its position and
// orientation every Update while the effects quality is above 0, and keeps
// it posted to its RenderList exactly then; state, intensity and carrier
// velocity are passed on. Update always answers 1: a continuous emitter ends
// with its effect, which deletes it (and with it the object).
//
// Definitions whose life span or rate could not make a trail (0, negative,
// not finite, or a trail too long to hold) are refused when the emitter is
// built, with a log line. Game thread only; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/fx/fxemitter.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/utils/gvector.h"

class NQTexturedLine;
struct NQMaterial;

// A positioned scene object with a state (1 on, 0 no new output, -1
// hidden), an intensity and the effect's scale.
class GEffect : public NQ3DObject {
public:
    GEffect();
    GVector m_carrierVelocity;  // 0 at construction
    int32_t m_state;            // 1
    float m_intensity;          // 1, never below 0 when set by an emitter
    float m_effectScale;
};

// Flag bits of an exhaust trail, one per flag parameter present.
enum : int32_t {
    EXHAUST_MAT_ADDITIVE = 1,
    EXHAUST_MAT_ALPHA = 2,
    EXHAUST_TRAIL_GROW = 4,
    EXHAUST_TRAIL_SHRINK = 8,
    EXHAUST_TRAIL_FADEOUT = 16,
    EXHAUST_TRAIL_FADEIN = 32,
    EXHAUST_TRAIL_GROWFAST = 64,
    EXHAUST_TRAIL_GROWSLOW = 128,
    EXHAUST_MAT_PREMUL = 256,
};

// What an exhaust trail is made of (the trail emitter's parameters).
struct FXExhaustParams {
    float colour[4] = {1, 1, 1, 1};
    int32_t flags = 0;
    std::string texture;
    bool keepAtDistance = false;
    float startDelay = 0.0f;
    float lifeSpan = 0.3f;
    float pointsPerSecond = 150.0f;
    float deviation = 2.0f;
    float sizeFactor = 1.2f;
    float exhaustSpeed = 50.0f;

    void Read(const FXInfoObject* obj);
    // Why a trail cannot be made of these, or empty when it can.
    std::string Check() const;
    // (life span + start delay) x rate x 1.5, truncated, at least 1.
    int32_t Capacity() const;
};

// A stream of glowing points blown out along the carrier's local +z axis.
// Storage is fixed at construction (Capacity); when it is full new points
// are dropped. All points draw as one textured-points primitive. The trail
// thins out linearly with the camera distance up to 1000 units, beyond
// which it makes no new points, unless it keeps at distance.
class ExhaustObj : public GEffect {
public:
    ExhaustObj(const FXExhaustParams& params, float scale);
    ~ExhaustObj() override;
    ExhaustObj(const ExhaustObj&) = delete;
    ExhaustObj& operator=(const ExhaustObj&) = delete;

    NQObject* Clone() override { return nullptr; }
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;

    // Live exhaust trails of the process.
    static int LiveCount();

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    const GVector& Position(int i) const { return m_positions[size_t(i)]; }
    const GVector& Velocity(int i) const { return m_velocities[size_t(i)]; }
    float Remaining(int i) const { return m_remaining[size_t(i)]; }
    float Size(int i) const { return m_sizes[size_t(i)]; }
    float Alpha(int i) const { return m_colours[4 * size_t(i) + 3]; }

    std::vector<GVector> m_positions;
    std::vector<GVector> m_velocities;
    std::vector<float> m_colours;  // red, green, blue, alpha per slot
    std::vector<float> m_remaining;
    std::vector<float> m_sizes;
    int32_t m_count;
    NQPrimitive m_primitive;  // textured points over the arrays above
    NQMaterial* m_material;   // own, unnamed; null without a supervisor
    FXExhaustParams m_params;
    float m_alpha;
    float m_accumulator;      // points owed
    int32_t m_capacity;
    GVector m_previousPosition;
    GVector m_previousVelocity;
    bool m_previousFilled;
    float m_decay;            // -ln 10 / (0.3 life span)
    float m_cameraDistance;   // measured when drawn

private:
    void StepPoints(float dt);
    void Remove(int i);
    float Rate();
    void Emit(int k, float dt);
};

// A textured streak from the carrier along its local +z axis, longer with
// the intensity: L = length x (0.75 x scale x intensity + 0.25).
class ExhaustTexLine : public GEffect {
public:
    ExhaustTexLine(const char* texture, const float colour[4], float length, float width, float scale);
    ~ExhaustTexLine() override;
    ExhaustTexLine(const ExhaustTexLine&) = delete;
    ExhaustTexLine& operator=(const ExhaustTexLine&) = delete;

    NQObject* Clone() override { return nullptr; }
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;

    NQMaterial* m_material;  // own, unnamed; null without a supervisor
    NQTexturedLine* m_line;  // owned
    float m_length;
    float m_alpha;
    float m_shownAlpha;      // follows intensity x alpha at 2 per second
};

// What the continuous emitters share: the object, its list and whether it
// is posted there.
class FXContinuousEmitter : public FXEmitter {
public:
    explicit FXContinuousEmitter(const FXInfoObject* obj);
    ~FXContinuousEmitter() override;
    int Update(float dt) override;
    void SetState(int state) override;
    void SetIntensity(float intensity) override;
    void SetParentVelocity(const GVector* velocity) override;

    GEffect* m_object;  // owned; made by SetScale
    std::string m_texture;
    int32_t m_renderList;
    bool m_posted;

protected:
    FXContinuousEmitter(const FXContinuousEmitter& source);
    // The emitter's scale = s; a new object replaces an earlier one.
    void Adopt(GEffect* object, float scale);
    void Unpost();
};

class FXContinuousTrailEmitter : public FXContinuousEmitter {
public:
    explicit FXContinuousTrailEmitter(const FXInfoObject* obj);
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    ExhaustObj* Trail() const { return static_cast<ExhaustObj*>(m_object); }

    FXExhaustParams m_params;

private:
    FXContinuousTrailEmitter(const FXContinuousTrailEmitter& source) = default;
};

class FXContinuousTexLineEmitter : public FXContinuousEmitter {
public:
    explicit FXContinuousTexLineEmitter(const FXInfoObject* obj);
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    ExhaustTexLine* Line() const { return static_cast<ExhaustTexLine*>(m_object); }

    float m_colour[4];
    float m_length;
    float m_width;

private:
    FXContinuousTexLineEmitter(const FXContinuousTexLineEmitter& source) = default;
};
