// Shaped particle groups: every particle a small solid (a sphere, a plain or
// tapered cylinder, a square) with an orientation and a spin, drawn one by
// one with the shared particle meshes. They follow the particle-group rules
// of fxpgroup.h (storage in blocks of 256, common step, size curve).
//
// The shared meshes are one set of primitives for the whole process, built
// by FXInitSharedMeshes at start-up and freed by FXFreeSharedMeshes at
// shutdown (both called by the client). Level 0 is the finest:
//
//   spheres  (14,18) (10,14) (8,10) (6,8)  segments, rings; radius 1
//   tubes    24 18 12 8 segments           rings of radius 1 at z = 1 and z = 0
//   bands    32 24 16 10 segments          open cylinder, radius 1, z 0..1
//   plane    one square of side 1 in the x-y plane
//
// A tapered cylinder reshapes the tube of its level in place by the ratio
// of its radii to the tube's present ring radii (kept in tubeRadii), so all
// drawing of tapered cylinders happens on the game thread, one particle
// after the other. Shaped groups draw nothing while the meshes do not exist.
#pragma once

#include <cstdint>

#include "nq/fx/fxpgroup.h"
#include "nq/utils/gvector.h"

struct SharedParticleMeshes {
    NQPrimitive* spheres = nullptr;  // 4 levels
    NQPrimitive* tubes = nullptr;    // 4 levels
    // Present radius of each tube's ring at z = 1 and at z = 0, per level.
    float tubeRadii[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    NQPrimitive* bands = nullptr;    // 4 levels
    NQPrimitive* plane = nullptr;    // 1
};

extern SharedParticleMeshes gSharedParticleMeshes;

constexpr int kSharedMeshLevels = 4;

// Builds the four arrays (spheres, tubes with their radii, bands, plane);
// a second call without a free in between does nothing.
void FXInitSharedMeshes();
// Frees the plane, bands, tubes and spheres and sets the pointers to null.
void FXFreeSharedMeshes();

// The level of detail of a mesh: distance x detail factor / (size x quality
// factor), truncated and clamped to [0, 3]; a size of 0 gives 3.
int FXShapedDetailLevel(float distance, float detailFactor, float size, float qualityFactor);

class FXSphereParticles : public FXParticleGroup {
public:
    struct Record {
        GVector position;
        GVector velocity;
        Quaternion orientation;
        GVector damping;
        GVector angularVelocity;  // radians per second, world axes
        float age;
        float sizeFactor;
        int32_t stamp;
    };

    explicit FXSphereParticles(const FXInfoObject* obj);
    ~FXSphereParticles() override;

    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;
    int ParticleCount() const override { return m_count; }
    int Capacity() const override { return m_capacity; }

    Record* m_records;
    NQEnvelope* m_envelope;  // owned or null
    int32_t m_capacity;
    int32_t m_count;
    float m_detailFactor;    // 1 / Detail, or 1
    FXParticleLife m_life;
    GVector m_rotation;
    GVector m_minAngularVelocity;
    GVector m_maxAngularVelocity;

protected:
    // The particle's size at its age (curve or envelope) times its factor.
    float SizeAt(const Record& r);
    // Draws prim with every pass of the material at the particle's age.
    void DrawWithPasses(NQGL* gl, NQPrimitive* prim, const Record& r, int kind);
    void Reserve();
    // Moves the last record into slot i (a cylinder's lights stay with
    // their slot).
    void Remove(int i);
    bool CanDraw(int pass) const;
};

class FXCylinderParticles : public FXSphereParticles {
public:
    explicit FXCylinderParticles(const FXInfoObject* obj);
    ~FXCylinderParticles() override;

    void Animate(float dt) override;
    void Render(NQGL* gl, int pass) override;
    void AddParticle(const GVector* position, const GVector* velocity, const GVector* parentVelocity, float scale,
                     float age) override;
    void ClearParticles() override;

    struct Shape {
        float length, radius, radius2;
    };
    // Length and radii at the particle's age times its size factor; radius2
    // is 0 when the cylinder is not tapered.
    Shape ShapeAt(const Record& r);

    NQLight** m_lights;  // four per capacity slot, owned; null without lights
    float m_lengthInitial, m_lengthPeak, m_lengthFinal;
    float m_radius2Initial, m_radius2Peak, m_radius2Final;
    bool m_tapered;

private:
    void GrowLights();
    void PlaceLights(int i);
};

class FXPlaneParticles : public FXSphereParticles {
public:
    explicit FXPlaneParticles(const FXInfoObject* obj) : FXSphereParticles(obj) {}
    void Render(NQGL* gl, int pass) override;
};
