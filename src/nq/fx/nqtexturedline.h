// Line geometry of the effects: `NQTexturedLine`, a polyline drawn as a
// camera-facing ribbon of constant width with one material, and
// `NQLightningLine`, a textured line between two end points whose inner
// points jump about every frame by midpoint displacement.
//
// Lines are created and owned by their users, posted to a scene list to be
// drawn and animated by the scene. The material is not owned. Game thread
// only.
#pragma once

#include <cstdint>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/utils/gvector.h"

class NQGL;
struct NQMaterial;

class NQTexturedLine : public NQObject {
public:
    // Two points a and b.
    NQTexturedLine(NQMaterial* material, const GVector& a, const GVector& b, float width);
    // segments + 1 points evenly from a to b (segments below 1: logged, one).
    NQTexturedLine(NQMaterial* material, const GVector& a, const GVector& b, int segments, float width);
    // count points copied from points when it is not null; zero points
    // otherwise, for the owner to fill. A count below 1 is logged and taken
    // as 1.
    NQTexturedLine(NQMaterial* material, const GVector* points, unsigned count, float width);
    ~NQTexturedLine() override;
    NQTexturedLine(const NQTexturedLine&) = delete;
    NQTexturedLine& operator=(const NQTexturedLine&) = delete;

    // A textured line cannot be copied: null.
    NQObject* Clone() override;
    void Animate(float dt) override;  // nothing
    // Draws the ribbon: in pass 0 for an unblended material, in every other
    // pass for a blended one.
    void Render(NQGL* gl, int pass) override;

    // Lays n points (at most capacity) evenly from a to b; n below 1 does
    // nothing.
    void SetEndpoints(const GVector& a, const GVector& b, int n);
    NQMaterial* GetMaterial() const { return primitive.material; }
    void SetMaterial(NQMaterial* material) { primitive.material = material; }

    float* positions;     // 2 x capacity vertices: left and right edge of each point
    float* texCoords;     // 2 x capacity texture coordinates
    NQPrimitive primitive;  // kind 5 strip over positions and texCoords; colours null
    float width;          // distance of each edge vertex from the line
    GVector* points;      // capacity points
    uint32_t pointCount;
    uint32_t capacity;

protected:
    // Sets the vertex count and the texture coordinates for pointCount.
    void LayTexCoords();

private:
    void Allocate(NQMaterial* material, unsigned count, float width);
};

class NQLightningLine : public NQTexturedLine {
public:
    NQLightningLine(NQMaterial* material, const GVector& a, const GVector& b, int segments, float width,
                    float jitter);

    // A new lightning line with the same material, end points, segment count,
    // width and jitter.
    NQObject* Clone() override;
    // Displaces the inner points again from the end points (dt unused).
    void Animate(float dt) override;

    // Stores a and b and lays the points evenly between them.
    void SetEndpoints(const GVector& a, const GVector& b);

    float jitter;  // displacement amplitude of the middle point
    GVector start;
    GVector end;
};
