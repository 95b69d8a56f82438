// NQSegmentedIcon: an image that stretches like a frame. A centre rectangle
// (texture fractions) cuts the texture into a 3 x 3 grid; the corners keep
// their size, the edges stretch in one direction and the centre in both.
// With both segment sizes 0 it is one plain stretched quad. It can be
// turned or mirrored (orientation 0-4 as PROP_ORIENTATION), tinted, and is
// cut at its clip rectangle with the texture kept in place.
//
//   grid vertices  4 x 4, row by row (vertex = row * 4 + column)
//   indices        54: the eight border cells, then the centre
//   draw record    16390 (grid, 16 vertices) or 16389 (plain, 4 vertices)
//
// GWindow adds the window frame styles with their frame insets. Geometry
// is rebuilt on every change; Draw only sends the prepared record. Game
// thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQSegmentedIcon : public NQWnd {
public:
    // A plain quad of 32 x 32 showing the image (none for null).
    NQSegmentedIcon(const char* image, CmdTarget* owner, NQWnd* parent);
    ~NQSegmentedIcon() override;

    // Null or "": no texture. "c<r>,<g>,<b>" (0-255): the colour, alpha kept,
    // no texture. Otherwise the texture of that name (flags | 0xe8000510);
    // one that cannot be loaded leaves the image without texture.
    void SetImage(const char* name, uint32_t flags = 0);
    // Uses a loaded texture (one more reference); null for none.
    void SetTexture(NQTexture* texture);
    // The centre rectangle; the segment sizes become 0.
    void SetSegments(float x0, float x1, float y0, float y1);
    void SetUV(float u0, float v0, float u1, float v1);
    void Rebuild();

    void SetPosition(float x, float y) override;
    // Raised first to at least the total border.
    void SetSize(float width, float height) override;
    void UpdateClipRects() override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void Draw(NQGL* gl) override;

    float m_positions[16][3];
    float m_texcoords[16][2];
    uint16_t m_indices[54];
    NQPrimitive m_primitive;
    NQMaterial m_material;   // texture slot 0 holds one reference
    int32_t m_orientation;
    float m_uv[4];           // u0, v0, u1, v1
    float m_centre[4];       // x0, y0, x1, y1
    float m_segment[2];      // pixels the whole texture width and height stand for
    bool m_centrecell = true;   // false: the grid leaves out its centre cell

private:
    void RebuildGrid();
};

// The 4 x 4 vertices (row by row) of a nine-slice image over rect (x, y,
// width, height). uv is the texture rectangle and centre the centre rectangle in
// it (u0, v0, u1, v1 each); a border column or row is its texture share
// times scale[0] (columns) or scale[1] (rows) pixels, and the centre takes
// what is left, never less than 0. orientation as PROP_ORIENTATION (0-4);
// the grid is cut at clip with the texture kept in place. The third
// coordinate of every position is 0. Shared by every widget that draws a
// nine-slice image.
void BuildNineSliceGrid(const float* rect, const float* uv, const float* centre, const float* scale,
                        int orientation, const float* clip, float (*positions)[3], float (*texcoords)[2]);

// The frame insets of a window: left, top, right, bottom.
struct GWindowInsets {
    float left, top, right, bottom;
};

class GWindow : public NQSegmentedIcon {
public:
    GWindow(CmdTarget* owner, NQWnd* parent);

    void SetFrameStyle(int type, bool mirrored);
    using NQSegmentedIcon::SetSegments;
    // The centre rectangle from x0, y0, x1, y1; segment sizes 0.
    void SetSegments(const float* record);
    void SetFrameInsets(const GWindowInsets& insets) { m_insets = insets; }
    // Off: a nine-slice frame draws its border cells only.
    void SetDrawCentre(bool on);
    GWindowInsets GetFrameInsets() const { return m_insets; }
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;

    int32_t m_style;   // mirrored in bit 0, frame type from bit 4
    GWindowInsets m_insets;
};
