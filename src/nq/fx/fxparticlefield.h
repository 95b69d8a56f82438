// Particle fields: a periodic box of objects around the camera (floating
// debris meshes, distant effect events or camera-facing nebula puffs). A
// fixed set of objects looks endless because every wrap interval each object
// that has left the box around the camera is moved back by whole box widths.
// What a field holds is decided by the effects database under its name: a
// list of (mesh file, mesh name) items gives meshes, a typed object gives
// nebula puffs, an effect gives effect events.
//
// Layout is deterministic: every field seeds the process-wide generator with
// 31337 before placing, so two fields of one definition are identical.
//
// Nebula puffs of all fields are batched in the one shared BillboardBuffer
// (512 vertices, 128 billboards) and drawn with one draw call per field and
// pass; billboards past the capacity are dropped.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"

class FXEvent;
class FXInfoObject;
struct NQMaterial;

// The console variable "rDoSpaceJunk" (0 to 3: the share of debris drawn and
// stepped); the client points this at its variable, the default reads 2.
extern int32_t* gDoSpaceJunk;
// Whether the player views space (mesh debris turns and draws only then);
// the client installs its answer; the default says yes.
extern bool (*ParticleFieldInSpaceView)();

class ParticleFieldObject : public NQ3DObject {
public:
    ParticleFieldObject() = default;
    ParticleFieldObject(const ParticleFieldObject& source) = default;
    virtual void SetTint(const float rgba[4]) = 0;
};

class MeshParticleObject : public ParticleFieldObject {
public:
    // The mesh registered under name, loaded from file when absent; a missing
    // mesh gives an object that draws nothing.
    MeshParticleObject(const char* file, const char* name);
    MeshParticleObject(const MeshParticleObject& source);
    ~MeshParticleObject() override;
    NQObject* Clone() override;
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void SetTint(const float*) override {}

    NQMeshObject* mesh = nullptr;  // owned
};

class FXEventParticleObject : public ParticleFieldObject {
public:
    // distanceScale above 0: the event's intensity follows the camera
    // distance divided by it.
    FXEventParticleObject(const char* effect, float distanceScale);
    FXEventParticleObject(const FXEventParticleObject& source);
    ~FXEventParticleObject() override;
    NQObject* Clone() override;
    void Animate(float dt) override;
    void Render(NQGL*, int) override {}
    void SetTint(const float*) override {}

    FXEvent* event = nullptr;  // owned
    float distanceScale = 0;
};

class FXNebulaParticleObject : public ParticleFieldObject {
public:
    explicit FXNebulaParticleObject(const FXInfoObject* definition);
    FXNebulaParticleObject(const FXNebulaParticleObject& source);
    ~FXNebulaParticleObject() override;
    NQObject* Clone() override;
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void SetTint(const float rgba[4]) override;

    // The billboard weights for a puff seen along unit direction n with fade
    // f: +z, +x, -z, -x, +y, -y.
    static void Weights(const GVector& n, float fade, float out[6]);
    // The fade by distance (0 or below: not drawn), before the tint's alpha.
    float Fade(float distance) const;

    float inner = 0, outer = 100, radius = 100;
    float angle = 0, maxSpin = 0, spin = 0;
    float tint[4] = {1, 1, 1, 1};
    NQMaterial* material = nullptr;  // the shared "nebulamat"; one reference
};

class ParticleField : public NQObject {
public:
    ParticleField(const char* name, uint32_t count, const GVector& halfExtents, int grid, int constantIntensity,
                  float wrapInterval);
    ParticleField(const ParticleField& source);
    ~ParticleField() override;

    NQObject* Clone() override;
    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void SetTint(const float rgba[4]);

    // The objects that take part in drawing and stepping.
    uint32_t VisibleCount() const;
    // Moves p back into the box of half-extents h around centre; true when
    // any axis changed.
    static bool WrapPosition(GVector* p, const GVector& centre, const GVector& h);

    static void InitSharedBuffers();
    static void FreeSharedBuffers();

    ParticleFieldObject** objects = nullptr;  // owned, count entries
    uint32_t count = 0;
    int32_t kindLevel = 0;  // 3 for effect events
    GVector halfExtents;
    float wrapInterval;
    float wrapTimer = 0;
    int32_t grid;
    int32_t nebula = 0;
    std::string name;
    float distanceScale = 0;

private:
    // Places count objects: make(i) gives object i (null skips it).
    template <class Make>
    void Place(Make make);
    void Build(const char* name);
};

// The shared batch of nebula billboards.
class BillboardBuffer {
public:
    static constexpr uint32_t kCapacity = 512;

    BillboardBuffer();
    ~BillboardBuffer();
    BillboardBuffer(const BillboardBuffer&) = delete;
    BillboardBuffer& operator=(const BillboardBuffer&) = delete;

    // False when the buffer is full or the point is behind the viewer.
    bool AddBillboard(NQGL* gl, NQMaterial* material, const GVector& p, const float colour[4], const GVector& axis,
                      float halfSize, float angle);
    void Flush(NQGL* gl);
    uint32_t VertexCount() const { return uint32_t(primitive.count); }

    NQPrimitive primitive;
    float positions[kCapacity * 3];
    float colours[kCapacity * 4];
    float texcoords[kCapacity * 2];
    uint16_t indices[kCapacity / 4 * 6];
};

// The shared buffer, or null before InitSharedBuffers.
BillboardBuffer* GetBillboardBuffer();
