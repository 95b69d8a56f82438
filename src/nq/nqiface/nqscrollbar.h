// NQScrollBar: a track with a button at each end and a thumb whose length is
// the visible share of the content. The bar keeps a value in [minpos, maxpos]
// and a page, but scrolls nothing: every user action becomes an owner
// command and the owner sets the value back with SetPos.
//
//   press state  0 idle
//                1 thumb held   (capture)        release: CMD_SCROLL_RELEASE
//                2 first button (capture, updates) repeats CMD_LINE_UP
//                3 second button                   repeats CMD_LINE_DOWN
//   fling        a touch release with speed: Animate steps the value every
//                1/30 s, slowing by 0.8 a step until below 0.1
//
// A held button sends its line command at once, again after 0.38 s and
// then every 0.05 s. The bar is vertical when taller than wide, otherwise
// horizontal (a square is horizontal). Geometry lives in fixed arrays and is
// rebuilt on layout, clip, range and value changes; Draw allocates nothing.
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

// The UI default font size: the scroll-bar thickness of lists and the row
// font size of text lists; 16 at start. The UI driver sets it with its
// default-font-size setting; read every time it is used.
float GetUIDefaultFontSize();
void SetUIDefaultFontSize(float size);

// The skin directory ("config.ini", section "Quorvath", key "skin").
void GetSkinDirectory(char* buffer, unsigned size);

class NQScrollBar : public NQWnd {
public:
    enum Part { TRACK, FIRST, SECOND, THUMB, FIRST_HOT, SECOND_HOT, PART_COUNT };

    NQScrollBar(CmdTarget* owner, NQWnd* parent);
    ~NQScrollBar() override;

    // maxpos >= minpos; a breach is reported and nothing changes. A page
    // not above 0 or above maxpos counts as maxpos; the value becomes min.
    void SetRange(float min, float max, float page);
    // Clamped; no command.
    void SetPos(float value);
    float GetPos() const { return m_value; }
    // Loads name (skin images) into a part; null or "" leaves it untextured.
    void SetPartImage(int part, const char* name);

    void Animate(float seconds) override;
    void Draw(NQGL* gl) override;
    void UpdateClipRects() override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnMouseLeave() override;

    bool IsHorizontal() const { return m_orientation == 1; }

    NQMaterial m_materials[PART_COUNT];
    NQPrimitive m_quads[8];   // 0-2 track, 3 first button, 4 second, 5-7 thumb
    float m_positions[8][4][3];
    float m_texcoords[8][4][2];
    float m_flingvelocity;
    float m_flingtime;
    float m_dragreference;
    int32_t m_lastdragtime;
    int32_t m_orientation;   // 0 vertical, 1 horizontal
    float m_trackstart, m_trackend;
    float m_thumbstart, m_thumbend;
    float m_tracklength;
    int32_t m_pressstate;
    float m_grabvalue;
    float m_grabposition;
    int32_t m_nobuttons;
    float m_fraction;
    float m_page;
    float minpos, maxpos;
    float m_value;
    float m_hoverpart;
    float m_repeattimer;

private:
    void Layout(float x, float y, float w, float h);
    bool RangeAllowed(float min, float max) const;
    void Recompute();   // fraction, value at minpos, thumb
    void PlaceThumb();
    void RebuildQuads();
    void SetQuad(int index, float along0, float along1, float tex0, float tex1);
    float Along(float x, float y) const { return m_orientation ? x : y; }
    void SetValueAndReport(float value);
    void StopRepeat();
    void TouchDrag(int code, CmdArg a, CmdArg b);
};
