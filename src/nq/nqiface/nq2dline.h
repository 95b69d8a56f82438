// NQ2DLine: a line widget from its position to its position plus its size
// (the size is the direction and may be negative), cut at the parent's clip
// rectangle less one pixel on the right and bottom. A plain line is one
// pixel through pixel centres (draw kind 16387); a textured line is a band
// of a half-width (kind 16389) whose texture repeats 10 times the texture
// length along the line and scrolls one unit a second (per-frame updates
// while it has a texture). Lines never take the pointer. Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQ2DLine : public NQWnd {
public:
    NQ2DLine(bool textured, CmdTarget* owner, NQWnd* parent);
    ~NQ2DLine() override;

    // Textured lines only; null releases the texture and stops the updates.
    void SetTexture(const char* name);
    void SetMaterialFlags(uint32_t flags) { m_material.flags = flags | 0xc; }
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void UpdateClipRects() override;
    bool HitTest(float, float) override { return false; }
    void Animate(float seconds) override;
    void Draw(NQGL* gl) override;
    void UpdateGeometry();

    float m_positions[4][3];
    float m_texcoords[4][2];
    NQPrimitive m_primitive;
    NQMaterial m_material;
    uint8_t m_hidden;
    float m_texturelength;
    float m_halfwidth;
    int32_t m_textured;
    float m_texstart;
    float m_texend;
    float m_phase;

private:
    void SetTexcoords();
};
