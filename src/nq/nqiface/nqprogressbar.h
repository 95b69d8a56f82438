// NQProgressbar: a horizontal or vertical bar split at a value into a filled
// (lower) part and a remaining (upper) part, and in trinary mode at a second
// value with a middle part between the two. Each part draws from its own
// material, as one stretched quad or, segmented, as a nine-slice image whose
// ends are the bar's thickness times their share of the texture.
//
//   parts      material 0 upper, 1 lower, 2 middle above (value above the
//              second value), 3 middle below; draw record 0 upper, 1 lower,
//              2 middle
//   records    a 4 x 4 vertex grid, row by row; 54 indices, nine quads of
//              (v, v + 1, v + 4) (v + 4, v + 1, v + 5)
//   dirty      users write the fields directly and set m_dirty; Draw
//              rebuilds the geometry only then
//
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQProgressbar : public NQWnd {
public:
    NQProgressbar(CmdTarget* owner, NQWnd* parent);
    ~NQProgressbar() override;

    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    // 6 PROP_BACKCOLOR: the colour of the target part (all four for -1);
    // 71 PROP_MATERIAL_FLAGS: the target's flags | 0xc (all four as given).
    void SetProperty(int code, const void* value) override;

    // The part's base texture (flags 0xe8000111); the old one goes after.
    void SetImage(int part, const char* name);
    // The first four vertices of a part's record as a quad; the next
    // rebuild overwrites them.
    void SetQuadUV(int part, float u0, float u1, float v0, float v1);
    void SetQuadRect(int part, float x0, float x1, float y0, float y1);
    void RebuildGeometry();

    struct Record {
        float positions[16][3];
        float texcoords[16][2];
        NQPrimitive primitive;
    };

    float m_value = 0;
    float m_secondvalue = 0;
    float m_minimum = 0;
    float m_maximum = 1;
    float m_scale = 1;
    int32_t m_orientation = 0;   // 0 horizontal from the left, 1 vertical from the bottom
    int32_t m_trinary = 0;
    int32_t m_colortarget = -1;
    int32_t m_dirty = 1;
    int32_t m_segmented = 0;
    float m_uv[4] = {0, 0, 1, 1};
    float m_centre[4] = {0, 0, 1, 1};
    NQMaterial* m_materials[4];
    Record m_records[3];
    int32_t m_rebuilds = 0;   // geometry builds, for tests

private:
    void FillPart(Record& record, float x0, float y0, float x1, float y1, float scale);
};
