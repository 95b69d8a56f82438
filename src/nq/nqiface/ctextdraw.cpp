// Text drawing (see ctextdraw.h).
#include "nq/nqiface/ctextdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/nqiface/nqifaceclient.h"

namespace {

// Pixel indent given to each wrapped line that follows a line not ending in '\n', when TF_INDENT
// is set (see WalkLines).
constexpr float kIndent = 50.0f;
const float kWhite[4] = {1, 1, 1, 1};
const float kHighlight[4] = {1 / 255.0f, 241 / 255.0f, 1, 1};

// Any byte that is not a hex digit in either case reads as 0, so a malformed colour code still
// yields a colour instead of being rejected.
int HexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// EmitGlyphs tests this only after tab, line break and 0x7F have been handled, and warns only when
// drawing, not when measuring.
bool IsDrawnAsBox(unsigned char c) { return c < 32 || c >= 160; }

void WarnUndrawable(unsigned char c)
{
    printf("CTextDraw warning: trying to display character %u 0x%02x ('%c')\n", c, c, c);
    fflush(stdout);
}

}  // namespace

// Needs the marker plus at least one byte. With 'o' the saved colour is copied back into current.
// Otherwise seven bytes are needed: for example 0x7F "FF8000" gives {255, 128, 0} / 255 before the
// sRGB-to-linear step, with alpha taken from the current colour.
int ApplyColorCode(const char* text, int count, QuadColor* colour)
{
    if (count < 2 || static_cast<unsigned char>(text[0]) != 0x7F)
        return 0;
    if (text[1] == 'o') {
        memcpy(colour->current, colour->saved, sizeof colour->current);
        return 2;
    }
    // A code cut short returns 0, and callers then treat the 0x7F byte as an ordinary glyph.
    if (count < 7)
        return 0;
    // Only one level is saved, so 'o' returns to the colour in force just before the latest code.
    memcpy(colour->saved, colour->current, sizeof colour->saved);
    float rgba[4];
    for (int k = 0; k < 3; ++k)
        rgba[k] = float(HexDigit(text[1 + 2 * k]) * 16 + HexDigit(text[2 + 2 * k])) / 255.0f;
    rgba[3] = colour->current[3];
    SRGBToLinearColor(rgba, colour->current);
    return 7;
}

// The widget starts dirty so the first Draw lays it out. A null font means Font() picks the
// default. A highlight of -1 matches no byte index.
CTextDraw::CTextDraw(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_TEXT), m_font(nullptr), m_highlight(-1), m_fontsize(16), m_layoutscreen{0, 0},
      m_widest(0), m_snap(1), m_textflags(TF_DIRTY), m_alignment(TA_LEFT)
{
    memcpy(m_color, kWhite, sizeof m_color);
    memcpy(m_highlightcolor, kHighlight, sizeof m_highlightcolor);
}

// Delegates to the plain constructor, then sets text, position and size; the width argument is
// ignored.
CTextDraw::CTextDraw(const char* text, CmdTarget* owner, NQWnd* parent, float x, float y, float, float fontsize)
    : CTextDraw(owner, parent)
{
    SetText(text);
    SetPosition(x, y);
    SetFontSize(fontsize);
}

CTextDraw::~CTextDraw() = default;   // the glyph list frees its batches, spare ones too

// Null counts as empty text. Identical text returns early, so setting the same caption each frame
// does not force a new layout.
void CTextDraw::SetText(const char* text)
{
    if (!text)
        text = "";
    if (m_text == text)
        return;
    m_text = text;
    MarkDirty();
}

// The static 255-byte buffer is shared by every instance. Longer output is truncated by vsnprintf,
// and SetText copies the result into m_text before the buffer can be reused.
void CTextDraw::SetTextf(const char* format, ...)
{
    static char buffer[255];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    SetText(buffer);
}

// Clearing m_size[0] makes AvailableWidth(true) fall back to the screen width for a parentless
// widget. The widget is marked dirty even when the size is unchanged.
void CTextDraw::SetFontSize(float pixels)
{
    m_fontsize = pixels;
    m_size[0] = 0;
    MarkDirty();
}

void CTextDraw::SetFont(const char* name) { m_font = AFont::GetFont(name); }

// The colour is baked into the glyph quads at Layout, so only a real change, checked bytewise,
// marks the widget dirty.
void CTextDraw::SetColor(const float* rgba)
{
    if (memcmp(m_color, rgba, sizeof m_color) == 0)
        return;
    memcpy(m_color, rgba, sizeof m_color);
    MarkDirty();
}

// Keeps the current alpha.
void CTextDraw::SetRGB(float r, float g, float b)
{
    const float rgba[4] = {r, g, b, m_color[3]};
    SetColor(rgba);
}

void CTextDraw::SetHighlightColor(const float* rgba)
{
    if (memcmp(m_highlightcolor, rgba, sizeof m_highlightcolor) == 0)
        return;
    memcpy(m_highlightcolor, rgba, sizeof m_highlightcolor);
    MarkDirty();
}

void CTextDraw::SetAlignment(int alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    MarkDirty();
}

// The index counts bytes of m_text, markup included, because EmitGlyphs compares it with the raw
// byte index.
void CTextDraw::SetHighlightIndex(int index)
{
    m_highlight = index;
    MarkDirty();
}

void CTextDraw::SetWordWrap(bool on)
{
    m_textflags = on ? (m_textflags | TF_WORDWRAP) : (m_textflags & ~uint32_t(TF_WORDWRAP));
    MarkDirty();
}

void CTextDraw::SetIndent(bool on)
{
    m_textflags = on ? (m_textflags | TF_INDENT) : (m_textflags & ~uint32_t(TF_INDENT));
    MarkDirty();
}

// value points to an int32_t for alignment, a float for font size, a char pointer for the font
// name, or a WndFloats for the underline colour; other codes go to NQWnd.
void CTextDraw::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ALIGNMENT:
        SetAlignment(*static_cast<const int32_t*>(value));
        return;
    case PROP_FONTSIZE:
        SetFontSize(*static_cast<const float*>(value));
        return;
    case PROP_FONT:
        SetFont(*static_cast<const char* const*>(value));
        return;
    case PROP_UNDERLINE_COLOR:
        SetHighlightColor(static_cast<const WndFloats*>(value)->values);
        return;
    default:
        NQWnd::SetProperty(code, value);
    }
}

// Glyph positions are absolute, so moving the widget needs a new layout.
void CTextDraw::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    MarkDirty();
}

void CTextDraw::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    MarkDirty();
}

// Layout copies the parent's clip into the glyph list, so new clip rects need a new layout.
void CTextDraw::UpdateClipRects()
{
    NQWnd::UpdateClipRects();
    MarkDirty();
}

AFont* CTextDraw::Font()
{
    if (!m_font)
        m_font = AFont::GetDefaultFont();
    return m_font;
}

// The block may be null, in which case every measure below yields 0.
AFontSize CTextDraw::GetSizeChoice() { return Font()->GetSize(m_snap, m_fontsize); }

float CTextDraw::GetLineHeight()
{
    AFontSize size = GetSizeChoice();
    return size.block ? size.block->h * size.scale : 0;
}

float CTextDraw::GetCharAdvance(int ch)
{
    AFontSize size = GetSizeChoice();
    return size.block ? size.block->Glyph(unsigned(ch)).tracking * size.scale : 0;
}

// With a parent, this is the parent's width minus this widget's offset inside it: a parent at x
// 100 of width 300 and text at x 140 give 260. Without a parent, layout uses the clip width, which
// Layout sets to the screen; caret mapping uses the widget's own width, or the screen width when
// that is 0.
float CTextDraw::AvailableWidth(bool caret) const
{
    if (m_parent)
        return m_parent->m_size[0] - (m_pos[0] - m_parent->m_pos[0]);
    if (!caret)
        return m_glyphs.clip[2] - m_glyphs.clip[0];
    return m_size[0] != 0 ? m_size[0] : float(GetScreenWidth());
}

// For available 200 and a line of 120, right alignment adds 80 and centring adds 40. At scale 1
// with snapping on, x is floored so glyphs sit on whole pixels.
float CTextDraw::AlignedX(float x, float lineWidth, float available, const AFontSize& size) const
{
    if (m_alignment == TA_RIGHT)
        x += available - lineWidth;
    else if (m_alignment == TA_CENTRE)
        x += (available - lineWidth) / 2;
    if (size.scale == 1.0f && m_snap)
        x = std::floor(x);
    return x;
}

// A line feed inside a run starts the next line at the run's aligned x.
template <class Fn>
void CTextDraw::WalkRun(int first, int count, float x, float y, const AFontSize& size, Fn&& fn) const
{
    // Each tab jumps to the next stop measured from the run's start x. A complete colour code
    // calls fn once for its marker byte, with before equal to after, and its other bytes are
    // skipped. The walk stops at a NUL byte.
    const char* text = m_text.c_str() + first;
    float pen = x, unit = TabUnit(size), lineHeight = size.block ? size.block->h * size.scale : 0;
    for (int i = 0; i < count && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        float before = pen;
        int skip = 0;
        if (c == 9) {
            pen = x + NextTabStop(pen - x, unit);
        } else if (c == 10 || c == 13) {
            y += lineHeight;
            pen = x;
        } else if (c == 0x7F) {
            // A scratch record is used because only the code's length matters here; the caller's
            // colour stays untouched.
            QuadColor scratch{};
            skip = ApplyColorCode(text + i, count - i, &scratch);
            if (!skip && size.block)
                pen += size.block->Glyph(c).tracking * size.scale;
        } else if (size.block) {
            pen += size.block->Glyph(c).tracking * size.scale;
        }
        if (!fn(first + i, before, pen, y))
            return;
        // Skips the rest of the code; the loop's own ++i covers the last byte.
        if (skip)
            i += skip - 1;
    }
}

// x is aligned once for the whole run, so a line break inside the run returns the pen to the
// aligned x.
void CTextDraw::EmitGlyphs(int first, int count, QuadColor* colour, float x, float y, float lineWidth,
                           float available, const AFontSize& size, bool measure_only)
{
    x = AlignedX(x, lineWidth, available, size);
    if (size.scale == 1.0f && m_snap)
        y = std::floor(y);
    m_glyphs.pen[0] = x;
    m_glyphs.pen[1] = y;
    const char* text = m_text.c_str();
    // When this widget or its parent is disabled, the highlighted character keeps the normal
    // colour but is still passed as highlighted.
    bool disabled = (m_flags & WF_DISABLED) || (m_parent && (m_parent->m_flags & WF_DISABLED));
    float unit = TabUnit(size), lineHeight = size.block ? size.block->h * size.scale : 0;
    QuadColor highlight{};
    memcpy(highlight.current, m_highlightcolor, sizeof highlight.current);
    for (int i = first; i < first + count && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 9) {
            m_glyphs.pen[0] = x + NextTabStop(m_glyphs.pen[0] - x, unit);
            continue;
        }
        if (c == 10 || c == 13) {
            m_glyphs.pen[0] = x;
            m_glyphs.pen[1] += lineHeight;
            continue;
        }
        // The colour record is the caller's, so a code changes the colour for every later run and
        // line. An incomplete code falls through and is drawn as a glyph.
        if (int used = c == 0x7F ? ApplyColorCode(text + i, first + count - i, colour) : 0) {
            i += used - 1;
            continue;
        }
        if (IsDrawnAsBox(c) && !measure_only)
            WarnUndrawable(c);
        bool highlighted = i == m_highlight;
        const QuadColor* use = highlighted && !disabled ? &highlight : colour;
        Font()->DrawGlyph(&m_glyphs, size, c, use, highlighted, measure_only);
    }
}

// line.start and line.end are relative to p. If a line consumes nothing, the walk still moves on
// by start + 1, so it always ends. Only '\n', not CR, resets the indent. The const walk uses
// m_font or the default directly instead of Font().
template <class Fn>
void CTextDraw::WalkLines(float available, const AFontSize& size, Fn&& fn) const
{
    int length = int(m_text.size()), p = 0;
    float y = m_pos[1], indent = 0, lineHeight = size.block ? size.block->h * size.scale : 0;
    const AFont* font = m_font ? m_font : AFont::GetDefaultFont();
    while (p < length) {
        AFontLine line = font->BreakLine(m_text.c_str() + p, length - p, p != 0, available - indent, size);
        if (!fn(line, p, y, indent))
            return;
        bool linefeed = line.end > 0 && m_text[size_t(p + line.end - 1)] == '\n';
        if (m_textflags & TF_INDENT)
            indent = linefeed ? 0 : kIndent;
        p += line.end > line.start ? line.end : line.start + 1;
        y += lineHeight;
    }
}

// The screen size is recorded so Draw can notice a change. The colour record starts with the
// widget colour as both current and saved. When the font has no block, or the text starts right of
// the clip or (single line) below it, the glyph list stays empty and m_widest keeps its old value.
void CTextDraw::Layout()
{
    m_layoutscreen[0] = float(GetScreenWidth());
    m_layoutscreen[1] = float(GetScreenHeight());
    m_glyphs.Clear();
    AFontSize size = GetSizeChoice();
    QuadColor colour{};
    memcpy(colour.current, m_color, sizeof colour.current);
    memcpy(colour.saved, m_color, sizeof colour.saved);
    const float screen[4] = {0, 0, m_layoutscreen[0], m_layoutscreen[1]};
    memcpy(m_glyphs.clip, m_parent ? m_parent->m_clip : screen, sizeof m_glyphs.clip);
    float* clip = m_glyphs.clip;
    float available = AvailableWidth(false);
    if (!size.block || m_pos[0] > clip[2] || (!WordWrap() && m_pos[1] > clip[3]))
        return;
    float lineHeight = size.block->h * size.scale;
    int length = int(m_text.size());
    if (WordWrap()) {
        m_widest = 0;
        WalkLines(available, size, [&](const AFontLine& line, int p, float y, float indent) {
            // Lines outside the clip are not drawn. A skipped line still applies the colour code
            // BreakLine reports at colorpos, carrying that colour into the lines below.
            if (clip[1] <= y + lineHeight && y < clip[3]) {
                // An empty line emits at most one byte, and none once the text is used up.
                int count = line.end > line.start ? line.end - line.start : std::min(1, length - p - line.start);
                EmitGlyphs(p + line.start, count, &colour, m_pos[0] + indent, y, line.width, available - indent,
                           size, false);
                // m_widest counts only lines that were drawn.
                m_widest = std::max(m_widest, line.width);
            } else if (line.colorpos >= 0) {
                ApplyColorCode(m_text.c_str() + p + line.colorpos, length - p - line.colorpos, &colour);
            }
            clip[3] = std::min(clip[3], m_layoutscreen[1]);
            return true;
        });
        return;
    }
    // The single-line width is the sum of every byte's tracking.
    float width = 0;
    for (unsigned char c : m_text)
        width += size.block->Glyph(c).tracking * size.scale;
    m_widest = width;
    if (clip[1] <= m_pos[1] + lineHeight && clip[0] <= m_pos[0] + width && m_pos[1] < clip[3])
        EmitGlyphs(0, length, &colour, m_pos[0], m_pos[1], width, available, size, false);
}

// Empty text draws nothing. After a screen resize, re-setting the parent to its own size makes it
// lay itself out again. The dirty bit is cleared before Layout.
void CTextDraw::Draw(NQGL* gl)
{
    if (m_text.empty())
        return;
    if (m_layoutscreen[0] != float(GetScreenWidth()) || m_layoutscreen[1] != float(GetScreenHeight())) {
        MarkDirty();
        m_layoutscreen[0] = float(GetScreenWidth());
        m_layoutscreen[1] = float(GetScreenHeight());
        if (m_parent) {
            float w, h;
            m_parent->GetSize(&w, &h);
            m_parent->SetSize(w, h);
        }
    }
    if (m_textflags & TF_DIRTY) {
        m_textflags &= ~uint32_t(TF_DIRTY);
        Layout();
    }
    DrawAll(&m_glyphs, gl);
}

// Lays the text out first when dirty, so the width matches what Draw would show.
float CTextDraw::GetWidestLine()
{
    if (m_textflags & TF_DIRTY) {
        m_textflags &= ~uint32_t(TF_DIRTY);
        Layout();
    }
    return m_widest;
}

// A line break splits the width only with word wrap on. A colour marker skips one more byte for
// 'o' and six otherwise. For "ab\ncd" with wrap, the result is the wider of "ab" and "cd".
float CTextDraw::GetTextWidth(int n)
{
    int length = int(m_text.size());
    if (n == -1 || n > length)
        n = length;
    AFontSize size = GetSizeChoice();
    if (n < 1 || !size.block)
        return 0;
    float unit = TabUnit(size), w = 0, widest = 0;
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(m_text[size_t(i)]);
        if (c == 9) {
            w = NextTabStop(w, unit);
        } else if ((c == 10 || c == 13) && WordWrap()) {
            widest = std::max(widest, w);
            w = 0;
        } else if (c == 0x7F) {
            i += (i + 1 < length && m_text[size_t(i) + 1] == 'o') ? 1 : 6;
        } else {
            w += size.block->Glyph(c).tracking * size.scale;
        }
    }
    return std::max(widest, w);
}

// An out-of-range index means the end. The position is worked out relative to the widget, and
// m_pos is added at the end.
void CTextDraw::GetCharPos(int index, float* x, float* y)
{
    int length = int(m_text.size());
    if (index < 0 || index > length)
        index = length;
    AFontSize size = GetSizeChoice();
    float available = AvailableWidth(true), px = 0, py = 0;
    if (!WordWrap()) {
        px = AlignedX(0, GetTextWidth(-1), available, size);
        WalkRun(0, index, px, 0, size, [&](int, float, float after, float lineY) {
            px = after;
            py = lineY;
            return true;
        });
    } else {
        float lineHeight = size.block ? size.block->h * size.scale : 0;
        bool found = false;
        WalkLines(available, size, [&](const AFontLine& line, int p, float lineY, float indent) {
            int end = line.end > line.start ? line.end : line.start + 1;
            py = lineY - m_pos[1];
            px = AlignedX(indent, line.width, available - indent, size);
            // A line ending at or before index is passed over, unless it is the last line, which
            // takes any index beyond it.
            if (index >= p + end && p + end < length)
                return true;
            WalkRun(p + line.start, std::max(0, index - p - line.start), px, py, size,
                    [&](int, float, float after, float) {
                        px = after;
                        return true;
                    });
            // A pen past the available width puts the caret at the start of the next line.
            if (px > available) {
                px = 0;
                py += lineHeight;
            }
            found = true;
            return false;
        });
        // A trailing '\n' with no line found puts the end position at the start of the empty line
        // after it.
        if (!found && !m_text.empty() && m_text.back() == '\n') {
            px = 0;
            py += lineHeight;
        }
    }
    *x = px + m_pos[0];
    *y = py + m_pos[1];
}

// limit is x relative to the widget. Within a glyph spanning 10 to 20, limit 14 gives i and 16
// gives i + 1. A point past every glyph gives the run's end.
int CTextDraw::CharFromPoint(float x, float y)
{
    int length = int(m_text.size());
    AFontSize size = GetSizeChoice();
    float available = AvailableWidth(true), limit = x - m_pos[0];
    int answer = length;
    auto measure = [&](int first, int count, float startX) {
        WalkRun(first, count, startX, 0, size, [&](int i, float before, float after, float) {
            if (limit >= after)
                return true;
            answer = limit < (before + after) / 2 ? i : i + 1;
            return false;
        });
    };
    if (!WordWrap()) {
        measure(0, length, AlignedX(0, GetTextWidth(-1), available, size));
        return answer;
    }
    float lineHeight = size.block ? size.block->h * size.scale : 0;
    WalkLines(available, size, [&](const AFontLine& line, int p, float lineY, float indent) {
        // Lines whose bottom is at or above y are passed over, so the first line reaching below y
        // is the one searched.
        if (lineY + lineHeight <= y)
            return true;
        answer = p + line.end;
        measure(p + line.start, line.end - line.start, AlignedX(indent, line.width, available - indent, size));
        // A point right of a line ending in '\n' maps to just before the line feed, not after it.
        if (answer == p + line.end && answer > 0 && m_text[size_t(answer) - 1] == '\n' && line.width < limit)
            --answer;
        return false;
    });
    return answer;
}

// The end position's y relative to the widget, plus the font size in pixels rather than the line
// height.
float CTextDraw::GetTextHeight()
{
    float x, y;
    GetCharPos(-1, &x, &y);
    return y - m_pos[1] + m_fontsize;
}
