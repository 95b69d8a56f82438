// Two small self-drawing scene effects with their own material and draw
// records (no effect materials):
//
// `NQScannerEffect`, the sweep of a ship's scanner: a translucent green
// sector in the object's x-z plane around +z, with its two edges and a line
// that sweeps once from -angle/2 to +angle/2 while the sector nods through
// `tilt` degrees. Shown with AddPost, it runs one second and then takes
// itself out of its parent and its post list.
//
// `NQPolygonEffect`, a flat polygon filled and outlined in one colour. Its
// corners are in the coordinates the scene is drawn in; its owner sets them
// and clears `built`, and the next draw rebuilds the records.
//
// Both draw only in the blended passes of the normal pass kind. Game thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQScannerEffect : public NQ3DObject {
public:
    static constexpr int kFanVertices = 16;
    static constexpr int kOutlineVertices = 6;

    // radius in scene units, angle and tilt in degrees. Not drawn through
    // the parent (draw flag cleared); it draws itself in Render.
    NQScannerEffect(float radius, float angle, float tilt);
    // Leaves the update list (and, through the base, its post list) first,
    // so a scanner deleted while it runs takes itself out of the scene.
    ~NQScannerEffect() override;
    NQScannerEffect(const NQScannerEffect&) = delete;
    NQScannerEffect& operator=(const NQScannerEffect&) = delete;

    // A new scanner of the same radius, angle and tilt.
    NQObject* Clone() override;
    // The children, then the sweep; after one second the scanner leaves.
    // Stepped at most once per game-clock frame: the scene-effect list, the
    // update list and the parent may each reach it in one frame.
    void Animate(float seconds) override;
    void Render(NQGL* gl, int pass) override;
    // Without a parent it also enters (leaves) the update list, so the
    // engine animates it; either way the sweep starts over.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    void ResetSweep() { phase = 0.0f; }
    // The point of the arc at t degrees from +z (towards +x).
    GVector ArcPoint(float degrees) const;

    NQMaterial fanMaterial;
    NQMaterial outlineMaterial;
    NQPrimitive fan;      // triangle fan: origin, the arc there and back
    NQPrimitive outline;  // line pairs: both edges and the sweep line
    float phase;          // [0, 1) the sweep position
    float timer;          // seconds since shown
    float angle;
    float tilt;
    float radius;
    float fanPositions[3 * kFanVertices];
    float fanTexCoords[2 * kFanVertices];  // all 0
    float outlinePositions[3 * kOutlineVertices];
    int64_t lastStep;  // game-clock time of the last step; none before

private:
    void SetOutlinePoint(int vertex, const GVector& p);
};

class NQPolygonEffect : public NQ3DObject {
public:
    // Empty; draws nothing until it has corners.
    NQPolygonEffect();
    // rgba with SetColor and count corners (a negative count is taken as 0).
    NQPolygonEffect(const float rgba[4], const GVector* corners, int count);
    ~NQPolygonEffect() override = default;
    NQPolygonEffect(const NQPolygonEffect&) = delete;
    NQPolygonEffect& operator=(const NQPolygonEffect&) = delete;

    // A new, empty polygon effect.
    NQObject* Clone() override;
    void Render(NQGL* gl, int pass) override;

    // Fill colour rgba; outline the same colour with alpha 1.
    void SetColor(const float rgba[4]);
    // The corners become a copy of these; the records are rebuilt at the
    // next draw. A negative count is taken as 0.
    void SetPoints(const GVector* corners, int count);

    bool built;   // the records match points
    bool closed;  // points ends with a copy of the first corner
    std::vector<GVector> points;
    NQMaterial fillMaterial;
    NQMaterial outlineMaterial;
    NQPrimitive fill;     // triangle fan over the corners
    NQPrimitive outline;  // line strip over the corners and the closing one
    std::vector<float> texCoords;

private:
    void Rebuild();
};
