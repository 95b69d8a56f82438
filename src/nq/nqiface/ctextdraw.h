// CTextDraw: the text widget and the text engine of every captioned widget.
// It lays a byte string out with a bitmap font (AFont), single line or
// word-wrapped, aligned left, centred or right, with tab stops, inline colour
// codes and one highlighted (hot-key) character, clipped to its parent, and
// draws the result as quad batches. It also measures text and maps between
// character indices and positions for an edit field's caret.
//
// Markup bytes of the text:
//   9                 next tab stop (unit: 4 x the tracking of "A")
//   10, 13            line break
//   0x7F RRGGBB       colour change (sRGB hex, alpha kept; previous saved)
//   0x7F 'o'          the saved colour back
//   other < 32, >=160 glyph 127, with a warning on standard output
//
// Layout is lazy: every change sets the dirty flag and the next Draw (or
// GetWidestLine) lays the text out again. Game thread only; SetTextf uses
// one process-wide buffer.
#pragma once

#include <cstdint>
#include <string>

#include "nq/nqiface/afont.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/quadbatch.h"

enum TextFlags : uint32_t {
    TF_DIRTY = 0x1,
    TF_WORDWRAP = 0x2,
    TF_INDENT = 0x8,
};

enum TextAlignment : int32_t {
    TA_CENTRE = 0,
    TA_LEFT = 1,
    TA_RIGHT = 2,
};

class CTextDraw : public NQWnd {
public:
    CTextDraw(CmdTarget* owner, NQWnd* parent);
    // The text placed at (x, y) with a font size and width 0; unused is not
    // looked at.
    CTextDraw(const char* text, CmdTarget* owner, NQWnd* parent, float x, float y, float unused, float fontsize);
    ~CTextDraw() override;

    void SetText(const char* text);
    void SetTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetFontSize(float pixels);
    void SetFont(const char* name);
    void SetColor(const float* rgba);
    void SetRGB(float r, float g, float b);
    void SetHighlightColor(const float* rgba);
    void SetAlignment(int alignment);
    void SetHighlightIndex(int index);
    void SetWordWrap(bool on);
    void SetIndent(bool on);
    void SetSnap(bool on) { m_snap = on ? 1 : 0; }

    void SetProperty(int code, const void* value) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void UpdateClipRects() override;
    void Draw(NQGL* gl) override;

    const char* GetText() const { return m_text.c_str(); }
    AFontSize GetSizeChoice();
    float GetLineHeight();
    float GetCharAdvance(int ch);
    // Width of the first n characters (-1 or more than the length: all;
    // below 1: 0).
    float GetTextWidth(int n = -1);
    float GetWidestLine();
    // Screen position of the pen before character index (-1: the end).
    void GetCharPos(int index, float* x, float* y);
    // The character index nearest to a screen point.
    int CharFromPoint(float x, float y);
    float GetTextHeight();
    // Lays the text out into the glyph list now.
    void Layout();

    std::string m_text;
    float m_color[4];
    QuadBatchList m_glyphs;
    AFont* m_font;
    int32_t m_highlight;
    float m_highlightcolor[4];
    float m_fontsize;
    float m_layoutscreen[2];
    float m_widest;
    int32_t m_snap;
    uint32_t m_textflags;
    int32_t m_alignment;

private:
    bool WordWrap() const { return (m_textflags & TF_WORDWRAP) != 0; }
    void MarkDirty() { m_textflags |= TF_DIRTY; }
    AFont* Font();
    float AvailableWidth(bool caret) const;
    // Draws (or, with measure_only, only moves the pen over) count bytes of
    // the text from first, aligned inside the available width.
    void EmitGlyphs(int first, int count, QuadColor* colour, float x, float y, float lineWidth, float available,
                    const AFontSize& size, bool measure_only);
    // The pen's x after each byte of a run from first, as EmitGlyphs moves
    // it; fn(index, before, after, y) answers false to stop.
    template <class Fn>
    void WalkRun(int first, int count, float x, float y, const AFontSize& size, Fn&& fn) const;
    float AlignedX(float x, float lineWidth, float available, const AFontSize& size) const;
    // Lines as layout and caret mapping walk them; fn(line, p, y, indent)
    // answers false to stop.
    template <class Fn>
    void WalkLines(float available, const AFontSize& size, Fn&& fn) const;
};

// Applies the colour code at text[pos] (0x7F 'o' or 0x7F RRGGBB) to the
// colour record; count bytes are available from pos. The bytes used (2 or
// 7), 0 when there is no complete code there.
int ApplyColorCode(const char* text, int count, QuadColor* colour);
