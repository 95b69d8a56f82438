// NQIcon: one textured (or plain-coloured) quad cut at its clip rectangle,
// with an image orientation and a texture sub-rectangle. NQLabel: static
// word-wrapped text with an alignment and an optional coloured background
// (an NQIcon made on the first visible background colour and kept).
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQIcon : public NQWnd {
public:
    // A named image is loaded with texture flags 0xe8000110.
    NQIcon(const char* image, CmdTarget* owner, NQWnd* parent);
    ~NQIcon() override;

    void Draw(NQGL* gl) override;
    // Draw puts the flat state back after the children.
    bool DrawsChildrenLast() const override { return false; }
    void UpdateClipRects() override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;

    // Null or "": no texture. "c<N>": draw-flat flag N; "c<R>,<G>,<B>": the
    // colour (alpha kept); other names load with flags | 0x100 (names
    // starting with 'c') or | 0x500 (deferred). The old texture goes last.
    void SetImage(const char* name, uint32_t flags);
    void SetTexture(NQTexture* texture);
    void SetUV(float u0, float v0, float u1, float v1);
    void SetOrientation(int orientation);
    void RebuildQuad();

    NQMaterial m_material;
    NQPrimitive m_primitive;
    float m_positions[4][3];
    float m_texcoords[4][2];
    int32_t m_orientation;
    int32_t m_drawflat;
    float m_uv[4];
    int32_t m_rebuilds = 0;   // quads built, for tests and statistics
};

class NQLabel : public NQWnd {
public:
    NQLabel(const char* text, CmdTarget* owner, NQWnd* parent);
    ~NQLabel() override;

    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;

    // 0 centre, 1 left, 2 right; other values centre.
    void SetAlignment(int alignment);
    void SetFontSize(float size);
    void SetBackground(const float* rgba);

    CTextDraw* m_text;
    int32_t m_alignment;
    float m_fontsize;
    NQIcon* m_background;
    int32_t m_layouts = 0;   // layouts run, for tests
};
