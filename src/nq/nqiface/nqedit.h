// NQEdit: the text-entry widget. A single-line field, or a multi-line box
// that scrolls vertically, with an optional label at its left, a nine-slice
// box behind the text, 1-pixel border lines, a caret line, password masking,
// a read-only mode and clipboard copy, cut and paste through the render
// driver. The text is a buffer of 8-bit characters that grows with the
// text up to the maximum length (which is a limit, not an allocation):
//
//   m_text[0 .. m_length)               the characters, NUL at m_length
//   m_text[m_length .. m_textcapacity)  always zero: removed characters, an
//                                       old longer text and a buffer given
//                                       up are wiped, so a password leaves
//                                       no copy behind
//   0 <= m_caret <= m_length <= m_maxlength
//   m_length < m_textcapacity <= m_maxlength + 1
//
// Copy and cut of a password field give the 12-star mask, never the text.
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

// Typed control characters and characters 128-255 are replaced through it.
extern const unsigned char EditCharTable[256];

class NQEdit : public NQWnd {
public:
    NQEdit(const char* label, CmdTarget* owner, NQWnd* parent);
    ~NQEdit() override;

    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetFlags(uint32_t flags) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnChar(int ch, int extra) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;

    void SetText(const char* text);
    void AppendText(const char* text);
    void InsertText(const char* text);
    void InsertChar(int ch);
    void SetCaretPos(int index);
    void SetMaxLength(uint32_t length);
    void SetLabel(const char* text);
    void SetLabelColor(const float* rgba);
    void SetTextColor(const float* rgba);
    void SetBorderColor(const float* rgba);
    void SetActiveBoxColor(const float* rgba);
    void SetBoxColor(const float* rgba);
    void SetFont(const char* name);
    void SetFontSize(float size);
    void SetAlignment(int alignment);
    void SetPassword(bool on);
    void SetSegments(float x0, float y0, float x1, float y1);
    void SetUV(float u0, float v0, float u1, float v1);
    void SetMultiLine(bool multiline, bool indent);
    void SetScrollPos(float offset);
    void SetScrollBarStyle(int style);
    void Layout();
    // Both tell the owner where the caret is (CMD_HOME / CMD_END), whose
    // handler may delete this field: false when it did. RecomputeScroll
    // lays the text out to measure it.
    bool RecomputeScroll();
    bool UpdateDisplay();
    const char* GetText() const { return m_text; }

    NQMaterial m_caretmaterial;
    NQPrimitive m_caretprimitive;
    float m_caretpoints[2][3];
    CTextDraw* m_label;
    CTextDraw* m_display;
    char* m_text;
    uint64_t m_length;
    uint32_t m_maxlength;
    size_t m_textcapacity;   // bytes of m_text, NUL included
    int32_t m_caret;
    NQ2DLine* m_lines[4];   // top, right, bottom, left
    NQScrollBar* m_scrollbar;   // multi-line only
    NQIcon* m_scrollbackground;
    NQSegmentedIcon m_frame;
    NQWnd m_textwindow;
    int32_t m_firstvisible;
    int32_t m_wanttab;
    int32_t m_focusonrelease;
    float m_hoverboxcolor[4];
    float m_boxcolor[4];
    float m_fontsize;
    float m_scrollrange;
    float m_scrolloffset;
    float m_leftmargin;
    float m_topmargin;
    float m_scrollbarwidth;
    uint8_t m_password;
    uint8_t m_readonly;
    uint8_t m_multiline;

private:
    // Set by RecomputeScroll after a Layout, for the size and border it
    // had; anything else that changes the text or its layout clears it.
    bool m_measured = false;
    float m_measuredsize[2] = {0, 0};
    float m_measuredborder = 0;

    bool Focused() const { return CmdTarget::focus == static_cast<const CmdTarget*>(this); }
    float Border() const { return (m_flags & WF_BORDER) ? 1.0f : 0.0f; }
    float LabelWidth() { return m_label ? m_label->GetTextWidth(-1) : 0; }
    void ClearText();
    void CopyToClipboard();
    void RemoveAt(int index);
    void Reserve(size_t length);
    void Rebuffer(size_t capacity, size_t kept);
    void ShowFromFirstVisible();
    bool ApplyOffset(float offset);   // false when the owner deleted this field
    // A move of a field whose layout and scroll range are current: the
    // parts are placed again and the owner told, nothing is measured.
    bool Measured() const;
    void PlaceParts();
    bool PlaceScroll();
    void SetFrameColor(const float* rgba);
    void DrawCaret(NQGL* gl);
    void DrawScrollBarHighlight(NQGL* gl);
    int EditKey(int key, int down, uint32_t mods);
    int ReadOnlyScrollKey(int key);
};
