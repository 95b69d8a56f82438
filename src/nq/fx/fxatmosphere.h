// `PlanetAtmosphere`: the haze over a backdrop planet's disc and the glow
// around its limb. Colours are computed once on the processor per vertex by
// the per-vertex form of O'Neil's atmospheric scattering (Rayleigh and Mie,
// with a precomputed optical-depth table), for a viewer at the camera and
// light 1 as the sun, and kept as vertex colours of two meshes: an inner
// sphere at the planet's radius and an outer band at 1.01 times the
// atmosphere's radius covering the visible limb. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/fx/fxcolourmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"

class FXMaterial;
struct NQMaterial;

// Optical depths by altitude (columns) and ray angle (rows), 128 x 128
// entries of (Rayleigh density ratio, Rayleigh depth, Mie density ratio,
// Mie depth).
struct OpticalDepthTable {
    static constexpr int kSize = 128;

    void Build(float inner, float outer, float rayleighScaleDepth, float mieScaleDepth);
    // Bilinear look-up; altitude and angle are fractions 0..1 (clamped to
    // the table).
    void Interpolate(float altitude, float angle, float out[4]) const;
    const float* Entry(int row, int column) const { return &entries[(size_t(row) * kSize + size_t(column)) * 4]; }

    std::vector<float> entries;  // kSize * kSize * 4
};

// 16-byte driver vertices (position, colour as four bytes), 16-bit indices.
// The primitives stay with the atmosphere: the mesh deletes only its
// bindings and buffers (and the material reference an effect material's
// binding took).
class AtmosphereMesh : public ColourMesh {
public:
    AtmosphereMesh() : ColourMesh(false) {}
    ~AtmosphereMesh() override;
};

class PlanetAtmosphere : public NQObject {
public:
    static constexpr int kBandSegments = 100;
    static constexpr int kBandRings = 20;

    PlanetAtmosphere(const float rgb[3], int latitudeBands, int longitudeSegments, float inner, float outer);
    ~PlanetAtmosphere() override;
    PlanetAtmosphere(const PlanetAtmosphere&) = delete;
    PlanetAtmosphere& operator=(const PlanetAtmosphere&) = delete;

    NQObject* Clone() override;          // null
    void Animate(float seconds) override;  // nothing
    // Pass 0 only, not in the glow pass.
    void Render(NQGL* gl, int pass) override;
    // The background list whatever kind is asked.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    // The planet centre relative to the camera; builds the outer band.
    void SetPosition(const GVector& p);
    void SetOrientation(const Quaternion& q);
    // Only light 1 colours the shells; light 2 is kept.
    void SetLights(const GVector& point1, const GVector& colour1, const GVector& point2, const GVector& colour2);
    void ComputeColours();

    // Colour of one vertex v of a shell whose frame holds the camera at -p
    // (light direction and table as ComputeColours sets them).
    void Scatter(const OpticalDepthTable& table, const GVector& p, const GVector& v, float out[3]) const;

    int samples;
    float kr, kr4pi, km, km4pi, eSun, g;
    float innerRadius, outerRadius, scale;
    float wavelength[3], wavelength4[3];
    float rayleighScaleDepth, mieScaleDepth;
    GVector lightDirection;
    GVector position;
    Quaternion innerOrientation, bandOrientation;
    FXMaterial* innerFx;
    FXMaterial* outerFx;
    NQMaterial* innerMaterial;  // engine material when there is no effect material
    NQMaterial* outerMaterial;
    // The shells' records with their NQMalloc arrays (the colour arrays hold
    // 4 floats a vertex); the outer one is empty until SetPosition.
    NQPrimitive inner, outer;
    AtmosphereMesh* innerMesh;
    AtmosphereMesh* outerMesh;
    GVector light1, light2, colour1, colour2;
    float colour[3];
    uint8_t built;

private:
    void ColourShell(const OpticalDepthTable& table, const Quaternion& q, NQPrimitive* shell);
    void Register(AtmosphereMesh* mesh, NQPrimitive* shell, FXMaterial* fx);
    void DrawShell(NQGL* gl, const Quaternion& q, AtmosphereMesh* mesh, FXMaterial* fx);
};

// The three wavelengths (micrometres) of an atmosphere colour's hue.
void AtmosphereWavelengths(const float rgb[3], float out[3]);
// The limb band's first latitude (alpha) and the angle beta at which the
// planet, |p| away, turns its limb to the camera. A camera inside the
// atmosphere (|p| at most the outer radius) gives beta 0.
void AtmosphereBandAngles(float inner, float outer, const GVector& p, float* alpha, float* beta);
