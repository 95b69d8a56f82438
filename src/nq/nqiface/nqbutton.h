// NQButton: the push button, and with a frame style the check box and the
// radio button. A nine-slice frame whose image follows the state, a caption,
// overlay images; answers the primary pointer button, its hot key and the
// confirm keys while focused; reports press, click, drag start and long
// press to its owner.
//
// State word, from the lowest bit:
//   frame style (3)  0 push button; 2 radio; 1, 3-7 check (1: caption on top)
//   state (3, signed) 0 off, else on; 4..7 read back as -4..-1
//   pressed look (1), caption alignment (4, signed: 0 centre, 1 left, else
//   right), drag started (1), long press fired (1), 3D offset on (1), hover
//   colour set explicitly (1)
//
// Geometry: users set and read the inner rectangle; the button stores it
// grown by the glow border on every side (frame and hit area included).
//
// Long press: from a press (or confirm key) of a WF_LONGPRESS button the
// button is on the supervisor's update list until the release; the timer
// runs out once per press and its release then sends no click.
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqwnd.h"

struct NQTexture;

// The input subsystem's state flags, OR-ed into CMD_LONG_PRESS; the client
// points it at its own (answers 0 until then).
extern uint32_t (*GetInputStateFlags)();

struct ButtonStateWord {
    uint16_t style : 3;
    int16_t state : 3;
    uint16_t pressed : 1;
    int16_t alignment : 4;
    uint16_t dragstarted : 1;
    uint16_t longfired : 1;
    uint16_t offset3d : 1;
    uint16_t hoverset : 1;
};
static_assert(sizeof(ButtonStateWord) == 2, "the state word is 16 bits");

class NQButton : public NQWnd {
public:
    // A null image gives "images/int_button.tga"; a null caption no caption.
    NQButton(const char* caption, CmdTarget* owner, NQWnd* parent, const char* image = nullptr);
    ~NQButton() override;

    void Animate(float dt) override;
    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void GetPosition(float* x, float* y) override;
    void GetSize(float* width, float* height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override {}
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    virtual void SetState(int state);
    virtual int GetState();

    void SetCaptionText(const char* text);
    void SetCaptionAlignment(int alignment);
    void SetFontSize(float size);
    void SetFont(const char* name);
    void SetFontSnap(int snap);
    void SetUnderlineColor(const float* rgba);
    void SetBorder(float border);
    void SetGlowBorder(float border);
    void SetSegments(float left, float top, float right, float bottom);
    void SetUV(float u0, float v0, float u1, float v1);
    void SetStateImage(int slot, const char* name);
    void SetStateTexture(int slot, NQTexture* texture);
    float GetCaptionWidth() { return m_caption ? m_caption->GetTextWidth(-1) : 0; }
    // Normal and hover text colour at once (what PROP_FORECOLOR sets).
    void SetTextColor(const float* rgba);
    void PlaceCaption();
    void PlayClickSound();

    ButtonStateWord m_state;
    float m_longpresstimer;
    float m_textheight;
    float m_glowborder;
    float m_presspoint[2];
    float m_border;
    float m_hoverframecolor[4];
    float m_framecolor[4];
    float m_hovertextcolor[4];
    float m_textcolor[4];
    float m_disabledtextcolor[4];
    char* m_sound;
    CTextDraw* m_caption;
    NQTexture* m_images[6];   // normal, pressed, disabled, hover, checked, checked-disabled
    NQSegmentedIcon m_frame;
    float m_offset3d[3];

private:
    bool HoldsCapture() { return CmdTarget::capture == this; }
    void Click(int64_t arg);
    void StartLongPress(uint32_t mods);
    void ResizeFrameToImage();
    void DrawOverlay(NQGL* gl, NQTexture* overlay, int flags);
};
