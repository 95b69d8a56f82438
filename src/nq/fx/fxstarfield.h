// `StarField`: a sphere of small additive star quads around the viewer, read
// from a star catalogue or scattered at random from a fixed seed, built
// lazily into one `StarMesh` and drawn centred on the camera so the stars
// never come nearer.
//
// Catalogue file: one star a line, "%f %f %f %f %f %f"; the first two
// numbers are ignored, then the magnitude and the position (x, y, z).
//
// A field holds at most kMaxStars stars (its indices are 16-bit); a larger
// count is clamped with a log line. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/fx/fxcolourmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"

struct NQMaterial;
struct RaylibFile;

struct StarPoint {
    float size;        // 1 for a star of magnitude 1
    float brightness;  // 0..1
    GVector position;
};

// The star field's mesh: 24-byte driver vertices (position, colour as four
// bytes, texture coordinate) and 16-bit indices. Like every mesh it frees
// its primitives, their arrays and materials with itself.
class StarMesh : public ColourMesh {
public:
    StarMesh() : ColourMesh(true) {}
};

class StarField : public NQObject {
public:
    static constexpr int kMaxStars = 16384;
    static constexpr float kReferenceRadius = 15000.0f;

    // file may be null (random stars from seed); nothing is built yet.
    StarField(const char* file, int numStars, uint32_t seed, float radius);
    ~StarField() override;
    StarField(const StarField&) = delete;
    StarField& operator=(const StarField&) = delete;

    NQObject* Clone() override;  // null
    // Builds when not built.
    void Animate(float seconds) override;
    // Not in the glow pass; without a mesh, one is built for this draw only.
    void Render(NQGL* gl, int pass) override;
    // Builds, then enters the background list whatever kind is asked.
    void AddPost(int kind) override;
    // Leaves the background list and releases the mesh.
    void RemovePost(int kind) override;

    // Builds the mesh when none exists, reading the stars from file (a
    // missing file counts as none).
    void Build(const char* file);

    StarMesh* mesh;       // one reference held; null until built
    // The arrays of the primitive, owned by it: 4 vertices a star with 3
    // position floats, 4 colour floats and 2 texture floats each; 6 indices.
    float* positions;
    float* colours;
    float* texcoords;
    uint16_t* indices;
    int numStars;
    float radius;
    char* fileName;       // owned copy, may be null
    uint32_t seed;
    int built;
    NQMaterial* material;    // unnamed; the mesh releases it with itself
    NQPrimitive* primitive;  // the record handed to the mesh, which frees it

private:
    void ReleaseMesh();
    void AllocateArrays();
    // Size, brightness and position of every star.
    void ReadCatalogue(RaylibFile* file, std::vector<StarPoint>* stars) const;
    void Scatter(std::vector<StarPoint>* stars) const;
    void PlaceQuads(const std::vector<StarPoint>& stars);
};

// Size and brightness of a catalogue star of magnitude m, and of a random
// star from a draw r in [0, 1]. Stars below size 0.2 keep that size and
// dim instead.
void StarSizeFromMagnitude(float m, float* size, float* brightness);
void StarSizeFromDraw(float r, float* size, float* brightness);
// The four corners of a star's quad (half size h about p, facing the
// centre), in vertex order.
void StarQuadCorners(const GVector& p, float h, GVector out[4]);
