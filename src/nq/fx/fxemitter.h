// Emitters: the working components of a running effect. Each is built from a
// typed object of the effects database and each frame throws particles into
// shared particle groups (FXParticleEmitter, FXPlanarEmitter), runs another
// emitter or a nested effect after a delay (FXMultiEmitter, FXEventEmitter),
// or lays down the points of a trail line (FXTrailEmitter).
//
// Ownership: the effect manager keeps one prototype per definition and hands
// out clones; whoever gets a clone owns it, calls SetScale on it before its
// first Update, writes position and orientation every frame and deletes it.
// Prototypes are never updated. Groups and materials are the manager's.
//
// Update returns 1 while the emitter has work and 0 once it has finished.
// Game thread only; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/utils/gvector.h"

class FXEvent;
class FXInfoObject;
class FXMaterial;
class FXParticleGroup;
class FXTrailEmitter;
class NQTrailLine;

class FXEmitter {
public:
    explicit FXEmitter(const FXInfoObject* obj);
    virtual ~FXEmitter();

    // Takes the effect's scale; each kind multiplies it by its Scale.
    virtual void SetScale(float scale) = 0;
    // A new emitter with the prototype's parameters, owned by the caller.
    virtual FXEmitter* Clone() = 0;
    // One step of dt seconds; 1 while there is work, 0 when finished.
    virtual int Update(float dt) = 0;
    virtual void SetState(int state);
    virtual void SetIntensity(float intensity);
    // Nothing in these kinds.
    virtual void SetTimeOffset(float seconds);
    // Copies the velocity when the emitter uses its carrier's velocity.
    virtual void SetParentVelocity(const GVector* velocity);

    // False when the definition was refused at build time (logged).
    bool Usable() const { return m_usable; }

    Quaternion m_orientation;
    GVector m_position;
    GVector m_parentVelocity;
    float m_scale;
    float m_intensity;
    int32_t m_state;
    bool m_useParentVelocity;

protected:
    // A clone's base: parameters, intensity, state and flag copied; fresh
    // orientation and parent velocity.
    FXEmitter(const FXEmitter& source);
    // Logs why the definition is refused (only the first reason) and marks
    // the emitter unusable.
    void Refuse(const FXInfoObject* obj, const char* why);
    bool m_usable;
};

// The highest rate (particles per second) a particle or planar emitter may
// ask for: above it an interval vanishes against a long frame's time in
// float arithmetic, and one burst would ask for more particles than a
// frame can hold.
constexpr float kFXMaxRate = 100000.0f;

// The emission schedule of the particle and planar emitters: delay, then a
// burst (Duration 0), an endless stream (-1) or a stream of Duration seconds,
// at intervals drawn between the periods of the two rates.
struct FXEmissionSchedule {
    float rate;         // PPS
    float rateMax;      // PPSMax
    float accumulator;  // seconds until the next particle; negative: overdue
    float duration;     // remaining; 0 burst, -1 endless, -2 finished
    float delay;        // remaining

    void Read(const FXInfoObject* obj);
    // Why these rates cannot be used, or null when they can: negative rates
    // (the interval loop would never end), both rates 0 in a stream (every
    // interval divides by zero; allowZero: the emitter finishes instead), and
    // rates above kFXMaxRate.
    const char* Check(bool allowZero) const;
    // One step: 0 when finished. count particles are due; with times, the
    // first and last due moment as fractions of the step (1 its beginning,
    // 0 its end; both 0 in a burst).
    int Run(float dt, float rMin, float rMax, int* count, float* tFirst, float* tLast);
};

// The particle groups named by PGroup, in word order.
typedef std::vector<FXParticleGroup*> FXGroupList;

// What the particle and planar emitters share: the groups they feed, the
// schedule, the starting age of new particles (age offset, growing at the
// particle age rate) and the speeds and offsets that SetScale scales.
struct FXStream {
    FXGroupList groups;
    FXEmissionSchedule schedule;
    float ageOffset;
    float particleAgeRate;
    float scaleFactor;  // the Scale parameter
    float unscaledMinSpeed, unscaledMaxSpeed, unscaledMinOffset, unscaledMaxOffset;
    float minSpeed, maxSpeed, minOffset, maxOffset;

    void Read(const FXInfoObject* obj);
    // Why the stream cannot be used (the schedule's reason, then a Scale,
    // speed or offset out of FXBounded's range), or empty.
    std::string Check(bool allowZero) const;
    // The emitter's scale for the effect's scale; speeds and offsets follow.
    float Scale(float effectScale);
    // A clone starts with an empty accumulator and age offset.
    void Restart();
};

// FXEmitterExplosion: particles in a cone or zone about the local +z axis,
// placed along the emitter's path through the frame.
class FXParticleEmitter : public FXEmitter {
public:
    explicit FXParticleEmitter(const FXInfoObject* obj);
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    int Update(float dt) override;

    FXStream m_stream;
    float m_cosMinAngle, m_cosMaxAngle;
    bool m_degradationOverride;
    float m_deviation;
    float m_converge;
    GVector m_pastPosition[2];        // one and two frames ago
    GVector m_pastParentVelocity[2];  // one and two frames ago
    int32_t m_historyFilled;

private:
    FXParticleEmitter(const FXParticleEmitter& source) = default;
    void Emit(int count, float tFirst, float tLast, float dt, const Matrix3& m);
};

// FXEmitterPlanar: particles from a disc in the local x-y plane, moving along
// the local +z axis.
class FXPlanarEmitter : public FXEmitter {
public:
    explicit FXPlanarEmitter(const FXInfoObject* obj);
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    int Update(float dt) override;

    FXStream m_stream;
    float m_minRadius, m_maxRadius;
    float m_unscaledMinRadius, m_unscaledMaxRadius;

private:
    FXPlanarEmitter(const FXPlanarEmitter& source) = default;
    void EmitOne(const Matrix3& m);
};

// The start of the multi and event emitters: what EventName names, started
// once Delay seconds have passed.
struct FXDelayedStart {
    std::string name;  // EventName
    float delay;
    float elapsed;
    float scaleFactor;  // the Scale parameter

    explicit FXDelayedStart(const FXInfoObject* obj);
    // Why the Scale, which scales the started emitter or effect, cannot be
    // used, or empty.
    std::string Check() const;
    // The same start, not yet begun (for a clone).
    FXDelayedStart Fresh() const;
    // Counts dt; true while the delay has not passed.
    bool Waiting(float dt);
};

// FXEmitterMultiEvent: another emitter (EventName names its object), started
// after Delay seconds.
class FXMultiEmitter : public FXEmitter {
public:
    explicit FXMultiEmitter(const FXInfoObject* obj);
    ~FXMultiEmitter() override;
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    int Update(float dt) override;
    void SetParentVelocity(const GVector* velocity) override;

    FXEmitter* m_inner;  // owned; made by SetScale
    FXDelayedStart m_start;

private:
    FXMultiEmitter(const FXMultiEmitter& source);
};

// FXEmitterEvent: a whole nested effect (EventName names its definition),
// started after Delay seconds.
class FXEventEmitter : public FXEmitter {
public:
    explicit FXEventEmitter(const FXInfoObject* obj);
    ~FXEventEmitter() override;
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    int Update(float dt) override;
    void SetParentVelocity(const GVector* velocity) override;

    FXEvent* m_effect;  // owned; made by SetScale
    FXDelayedStart m_start;

private:
    FXEventEmitter(const FXEventEmitter& source);
};

// What trail emitters use of the trail lines; the trail lines replace the
// defaults, which make no line (the emitter then only counts time).
class FXTrailLineHooks {
public:
    virtual ~FXTrailLineHooks() = default;
    // A new line of capacity points posted to scene list 0 and entered in the
    // trail-line registry with its emitter; null when there are no lines.
    virtual NQTrailLine* CreateLine(FXTrailEmitter* emitter, FXMaterial* material, int capacity, float widthInitial,
                                    float widthPeak, float widthFinal, float peakTime, float lifetime);
    // A copy of a line for a cloned emitter, entered in the registry with it.
    virtual NQTrailLine* CloneLine(NQTrailLine* line, FXTrailEmitter* emitter);
    virtual void SetHead(NQTrailLine* line, const GVector& position);
    virtual void AddPoint(NQTrailLine* line, const GVector& position);
    // The emitter is going: the registry entry of the line loses it.
    virtual void ForgetEmitter(NQTrailLine* line);
};
FXTrailLineHooks* GetFXTrailLineHooks();
// Installs hooks (null restores the defaults); the caller keeps ownership.
void SetFXTrailLineHooks(FXTrailLineHooks* hooks);

// FXEmitterTrail: one trail point every 1/PPS seconds at the emitter, on a
// line that outlives the emitter. Never finishes by itself.
class FXTrailEmitter : public FXEmitter {
public:
    explicit FXTrailEmitter(const FXInfoObject* obj);
    ~FXTrailEmitter() override;
    void SetScale(float scale) override;
    FXEmitter* Clone() override;
    int Update(float dt) override;
    // Called by a trail line that is destroyed: the emitter forgets it.
    void DetachLine(NQTrailLine* line);

    NQTrailLine* m_line;     // not owned
    FXMaterial* m_material;  // shared
    float m_interval;        // 1 / PPS
    int32_t m_pointCount;    // FinalTime x PPS; below 1 no line is made
    float m_accumulator;
    float m_delay;
    float m_sizeInitial, m_sizePeak, m_sizeFinal, m_peakTime, m_finalTime;
    float m_scaleFactor;

private:
    FXTrailEmitter(const FXTrailEmitter& source);
};

// Guards the nesting of emitters and effects that make one another (an
// emitter group whose emitters feed it, an effect that names itself): a
// definition cycle stops at kMaxNesting levels with one log line instead of
// recursing without end.
class FXNestingGuard {
public:
    static constexpr int kMaxNesting = 16;
    explicit FXNestingGuard(const char* what);
    ~FXNestingGuard();
    FXNestingGuard(const FXNestingGuard&) = delete;
    FXNestingGuard& operator=(const FXNestingGuard&) = delete;
    // False when the level is too deep: the caller does not nest further.
    bool Allowed() const { return m_allowed; }

private:
    bool m_allowed;
};
