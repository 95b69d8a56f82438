// Distant backdrop objects placed relative to the camera (they move with
// it and never come nearer) that may spin:
//
//   Planet      a textured latitude/longitude sphere; inside-out it is a
//               nebula sphere seen from within
//   PlanetRing  a flat textured annulus in its x-z plane, seen from both sides
//   BGMesh      any engine mesh (a far station, wreck or asteroid)
//
// All three enter the background list whatever post kind is asked. Planet
// textures are also kept in the shared backdrop texture set, whose renderer
// textures ReleaseBackdropTextures evicts when the player moves far away.
// Game thread only.
#pragma once

#include <cstddef>

#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"

class FXMaterial;
struct NQMaterial;
struct NQTexture;

// Position, orientation and spin shared by the three kinds, with their
// step and posting.
class BackdropObject : public NQObject {
public:
    BackdropObject();
    BackdropObject(const BackdropObject&) = delete;
    BackdropObject& operator=(const BackdropObject&) = delete;

    NQObject* Clone() override;  // null
    // Turns the orientation by spin x seconds.
    void Animate(float seconds) override;
    // Turns by spin x game-clock seconds, then enters the background list.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    GVector position;  // relative to the camera
    Quaternion orientation;
    GVector spin;      // radians per second about each axis

protected:
    // Push, reset, translate to eye + position, rotate; false (nothing
    // pushed) when the sphere of radius there is outside the frustum.
    bool BeginPlaced(NQGL* gl, float radius);
    // When the sphere of radius is in the frustum: the mesh's list of pass
    // drawn in place, then the programs cleared.
    void DrawPlaced(NQGL* gl, int pass, NQMesh* mesh, float radius);
};

class Planet : public BackdropObject {
public:
    // A sphere has at most this many segments and bands (its indices are
    // 16-bit); larger counts are clamped with a log line.
    static constexpr int kMaxDivisions = 255;

    // rgb is the colour of a material made here; blend 0 to 3.
    Planet(const char* texture, const char* illumTexture, const float rgb[3], int latitudeBands,
           int longitudeSegments, float radius, int insideOut, int doubleUV, int blend);
    ~Planet() override;

    void Render(NQGL* gl, int pass) override;

    // The mesh owns the primitive with its arrays and its engine material.
    NQPrimitive* primitive;
    NQMesh* mesh;
    float radius;
    FXMaterial* fxmaterial;  // shared effect material, or null
};

class PlanetRing : public BackdropObject {
public:
    static constexpr int kMaxSegments = 16383;  // 16-bit indices

    // radius1 and radius2 are the backdrop entry's: the inner edge of the
    // texture (v = 0) lies at radius2, the outer (v = 1) at radius1.
    PlanetRing(const char* texture, const float rgb[3], int segments, float radius1, float radius2);
    ~PlanetRing() override;

    void Render(NQGL* gl, int pass) override;

    NQPrimitive* primitive;
    NQMesh* mesh;
    float firstRadius;   // radius2 of the entry
    float secondRadius;  // radius1 of the entry; the frustum test's radius
    FXMaterial* fxmaterial;
};

class BGMesh : public BackdropObject {
public:
    // The mesh registered under meshName, else loaded from meshFile; a
    // mesh that cannot be had is logged and nothing is drawn.
    BGMesh(const char* meshName, const char* meshFile);
    ~BGMesh() override;

    void Render(NQGL* gl, int pass) override;

    NQMesh* mesh;  // one reference, or null
};

// Clamps a division count of a backdrop mesh to 0..limit, with a log line
// naming what when it was outside.
int ClampDivisions(const char* what, int count, int limit);

// The shared backdrop texture set.
size_t BackdropTextureCount();
bool BackdropTexturesHold(const NQTexture* texture);
// Evicts the renderer texture of every texture in the set, then empties it.
void ReleaseBackdropTextures();
