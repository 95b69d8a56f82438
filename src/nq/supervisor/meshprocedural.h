// Geometry computed instead of loaded: spheres, tubes, rings, cylinder
// strips, quads and grids, each filling a caller-supplied NQPrimitive (kind
// word, count and NQMalloc arrays; the colour array stays null and the
// material untouched; the caller frees the arrays with FreeData). Also the
// frame-rate graph the client draws over the scene.
#pragma once

#include "nq/supervisor/nqprimitive.h"

class NQGL;

// Kind 7: (segments + 1) x (rings + 1) vertices, one strip of
// segments x (rings + 1) x 2 indices joined at the poles. Fewer than one
// segment or ring gives an empty record of kind 7.
void MakeSpherePrimitive(int segments, int rings, bool normals, bool texcoords, bool flip, NQPrimitive* out,
                         float radius);
// Kind 6: 4 x (segments + 1) vertices in pairs (top at radius0 and height,
// bottom at radius1 and 0), 12 indices a segment drawing each quad from
// both sides. Only one ring and no normals are built; otherwise (or with
// fewer than one segment) the record is left untouched.
void MakeTubePrimitive(int segments, int rings, bool normals, bool single, NQPrimitive* out, float radius1,
                       float radius0, float height);
// Multiplies x and y of the first vertex of every pair by scale0 and of the
// second by scale1.
void ScaleTubeRings(NQPrimitive* prim, float scale0, float scale1);
// Kind 5: the outside and then the inside of an open cylinder. Rings other
// than 1 (or fewer than one segment) give an empty kind-6 record.
void MakeCylinderStripPrimitive(int segments, int rings, bool normals, bool single, NQPrimitive* out,
                                float radius, float height);
// One quad (kind 5; doubleSided adds the back), a grid (kind 6) or a strip
// along the width or the height (kind 5). doubleSided counts as 0 or 1.
void MakeRectanglePrimitive(int columns, int rows, int doubleSided, bool normals, NQPrimitive* out, float width,
                            float height);

// A line strip of the last `samples` values over a grid of lines:
//   vertex i of the line at x = (i + 1) / (samples + 1), y = (2 - value / range) / 2
//   grid line k at y = (2 - (step / range) * k) / 2, k = 0 .. range / step - 1
// so 0 sits at the bottom (y = 1) and range at mid-height.
struct FrameRateGraph {
    NQPrimitive* line = nullptr;  // kind word 0x8002
    NQPrimitive* grid = nullptr;  // kind word 0x8003; null when step is 0
    int samples = 0;
    float range = 0;
    float step = 0;

    // Materials are new unnamed ones of the current supervisor: the line's
    // colour is (red, green, blue), the grid's half of it.
    static void Init(FrameRateGraph* graph, int samples, float range, float step, float red, float green,
                     float blue);
    static void AddSample(FrameRateGraph* graph, float value);
    static void Draw(FrameRateGraph* graph, NQGL* gl);
    static void Free(FrameRateGraph* graph);
};
