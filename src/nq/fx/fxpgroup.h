// Particle groups: the live particles of one particle definition of the
// effects database, kept, moved, aged and drawn for every running effect at
// once. The effect manager builds one group per definition, calls Prepare
// and posts it to scene list 0; emitters of all effects feed it through
// AddParticle; the engine steps it (Animate) and draws it (Render).
//
// Storage: records live in one array per group that grows by the kind's
// block (sprite 1024, textured line 256, mesh object 128, emitter 256)
// whenever adding a particle makes the count reach the capacity, so the
// capacity always stays above the count; it never shrinks. Removal moves the
// last record into the hole (the order of particles is not kept).
//
// Every record carries a stamp, the game time in ms at which the particle
// was added or last stepped: a step skips records stamped with the present
// frame, so a particle placed by an emitter in this frame is not moved again
// in it, whichever of the two runs first.
//
// Game thread only; no locks.
#pragma once

#include <cstdint>
#include <string>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/utils/gvector.h"

class FXEmitter;
class FXInfoObject;
class FXMaterial;
class NQEnvelope;
class NQGL;
class NQLight;
class NQMeshObject;
class NQTexturedLine;

// damper / finalTime, 0 for a final time of 0.
inline float FXDampingRate(float damper, float finalTime)
{
    return finalTime != 0.0f ? damper / finalTime : 0.0f;
}

// Why a velocity damper cannot be used with the final time (the damper or
// the damping rate out of FXBounded's range), or empty.
std::string FXCheckDamper(float damper, float finalTime);

// Size and life of the particles of a group, with the defaults of the
// definition: SizePeak defaults to SizeInitial, SizeFinal to SizePeak,
// FinalTime to the envelope's length or PeakTime + 1.
struct FXParticleLife {
    float sizeInitial;
    float sizePeak;
    float sizeFinal;
    float peakTime;
    float finalTime;
    float velocityDamper;
    int32_t scaleType;

    void Read(const FXInfoObject* obj, const NQEnvelope* envelope);
    // Why the sizes or the damper cannot be used (out of FXBounded's
    // range), or empty.
    std::string Check() const;
    // Damping per second of a velocity: (damper / final time) times it. A
    // final time of 0 ends every particle at its first step, before any
    // damping: the rate is then 0.
    float DampingRate() const { return FXDampingRate(velocityDamper, finalTime); }
};

// The size curve at an age (before the size factor). Scale types: 2 square
// root, 1 square, other linear. With decay (sprites) the peak is reached
// only after the peak time, types 3 to 5 are exponential over the whole age,
// and the size after the peak never falls below 0. An infinite decay (a
// final time of 0 or less) reaches the final size at once.
float ParticleSizeCurve(const FXParticleLife& life, float age, const float* decay);

// Reads an envelope file through the archive layer; null when the file is
// missing, not an envelope, or holds no keys, and for a name that is not a
// relative one below the data directory (logged).
NQEnvelope* FXLoadEnvelope(const char* path);
// Channel 0 of the envelope at the age, evaluated only when the age changed.
float FXEnvelopeValue(NQEnvelope* envelope, float age);

class FXParticleGroup : public NQObject {
public:
    // Reads Material, MatAgeScale, Scale, LightColor and LightScale; refuses
    // a colour that is not finite and a Scale or LightScale out of
    // FXBounded's range.
    explicit FXParticleGroup(const FXInfoObject* obj);
    ~FXParticleGroup() override;
    FXParticleGroup(const FXParticleGroup&) = delete;
    FXParticleGroup& operator=(const FXParticleGroup&) = delete;

    // The group itself (Instance): groups are shared, never copied.
    NQObject* Clone() override;
    FXParticleGroup* Instance() { return this; }
    void Animate(float dt) override = 0;

    // Builds drawing resources once the group is registered.
    virtual void Prepare();
    // position, own velocity, the carrier's velocity, the emitter's scale
    // and the particle's starting age.
    virtual void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity,
                             float scale, float age) = 0;
    // Removes every particle at once; the storage is kept.
    virtual void ClearParticles() = 0;

    virtual int ParticleCount() const = 0;
    virtual int Capacity() const = 0;
    // False when the definition was refused at build time (logged); the
    // manager then drops the group.
    bool Usable() const { return m_usable; }

    FXMaterial* m_material;  // shared, not owned; may be null
    GVector m_lightColor;
    float m_lightScale;      // particles carry lights only above 0
    float m_ageScale;        // ages are multiplied by it for the material
    float m_scale;           // multiplies every particle's scale
    bool m_hidden;           // the material's texture is "transparent.png"

protected:
    // Logs why the definition is refused (only the first reason) and marks
    // the group unusable.
    void Refuse(const FXInfoObject* obj, const char* why);
    NQMaterial* EngineMaterial() const;

    bool m_usable;
};

// Sprites: every particle a textured point; all particles of the group go to
// the driver as one primitive per material pass. Optional lights, one per
// storage slot, kept in the engine's light list exactly while the slot holds
// a live particle.
class FXSpriteParticles : public FXParticleGroup {
public:
    struct Info {
        GVector velocity;
        GVector damping;
        float age;
        float sizeFactor;
        int32_t stamp;
    };

    explicit FXSpriteParticles(const FXInfoObject* obj);
    ~FXSpriteParticles() override;

    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;
    int ParticleCount() const override { return m_prim.count; }
    int Capacity() const override { return m_capacity; }

    const GVector& Position(int i) const { return reinterpret_cast<const GVector*>(m_prim.data.texturedpoint.position)[i]; }
    float Size(int i) const { return m_prim.data.texturedpoint.size[i]; }
    const float* Color(int i) const { return m_prim.data.texturedpoint.color + 4 * i; }
    NQLight* Light(int i) const { return m_lights ? m_lights[i] : nullptr; }

    Info* m_pinfo;
    NQEnvelope* m_envelope;  // owned or null
    NQLight** m_lights;      // one per capacity slot, owned; null without lights
    NQPrimitive m_prim;      // textured points; count = live particles
    int32_t m_capacity;
    FXParticleLife m_life;
    float m_decay;           // -ln 10 / (0.3 final time); -inf without a final time above 0

private:
    void Grow();
    void Refresh(int i, int32_t now);
    void Remove(int i);
};

// Streaks from the point where a particle was emitted (its head, which stays)
// to a tail that moves with its velocity, drawn with one shared line.
class FXTextureLineParticles : public FXParticleGroup {
public:
    struct Record {
        GVector head;
        GVector tail;
        GVector velocity;
        GVector damping;
        float age;
        float sizeFactor;
        int32_t stamp;
    };

    explicit FXTextureLineParticles(const FXInfoObject* obj);
    ~FXTextureLineParticles() override;

    void Prepare() override;
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;
    int ParticleCount() const override { return m_count; }
    int Capacity() const override { return m_capacity; }

    NQTexturedLine* m_line;  // owned, made by Prepare
    int32_t m_capacity;
    int32_t m_count;
    Record* m_records;
    NQEnvelope* m_envelope;
    FXParticleLife m_life;
};

// Every particle a mesh object of its own, picked at random from an object
// list of the database, placed, turned and scaled by the group.
class FXMeshObjectParticles : public FXParticleGroup {
public:
    struct Record {
        NQMeshObject* object;  // owned; null when the mesh could not be had
        GVector position;
        GVector velocity;
        GVector damping;
        GVector angularVelocity;
        float age;
        float sizeFactor;
        int32_t stamp;
    };

    explicit FXMeshObjectParticles(const FXInfoObject* obj);
    ~FXMeshObjectParticles() override;

    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;  // nothing: the objects draw themselves
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;
    int ParticleCount() const override { return m_count; }
    int Capacity() const override { return m_capacity; }

    Record* m_records;
    std::string m_objectList;  // list name, looked up when a particle is added
    int32_t m_capacity;
    int32_t m_count;
    float m_maxAngularVelocity;
    FXParticleLife m_life;

private:
    void Release(Record* record);
};

// Every particle carries an emitter of its own that moves with it and feeds
// its own groups; the particle dies when its emitter has finished.
class FXEmitterParticles : public FXParticleGroup {
public:
    struct Record {
        GVector position;
        GVector velocity;
        GVector damping;
        float age;
        float sizeFactor;
        FXEmitter* emitter;  // owned
        int32_t stamp;
    };

    explicit FXEmitterParticles(const FXInfoObject* obj);
    ~FXEmitterParticles() override;

    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;  // nothing
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;
    int ParticleCount() const override { return m_count; }
    int Capacity() const override { return m_capacity; }

    // EmitterName: an emitter object, or else a list whose items' first
    // words name emitter objects; looked up when a particle is added.
    std::string m_emitterName;
    Record* m_records;
    int32_t m_capacity;
    int32_t m_count;
    float m_velocityDamper;
    float m_finalTime;

private:
    const FXInfoObject* PickEmitterObject() const;
    void RemoveAt(int i);
};
