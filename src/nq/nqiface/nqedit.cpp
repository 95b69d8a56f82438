// The text-entry widget (see nqedit.h).
#include "nq/nqiface/nqedit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

// A new field has room for this many characters and the NUL; SetMaxLength also uses it as the
// smallest buffer when the maximum is higher.
constexpr uint32_t kInitialMax = 160;
// Lengths stay within the int caret and first-visible indices.
constexpr uint32_t kMaxLengthLimit = INT32_MAX;
// A password shows at most this many stars whatever its length; the mask on ShowFromFirstVisible's
// stack is sized from it.
constexpr int kMaskMax = 160;
// A password field puts these 12 stars on the clipboard, so the clipboard says nothing of the text
// or its length.
const char kMask[] = "************";
// With this bit in OnKey's mods, Tab and the page keys go to the base handler even when the field
// wants Tab.
constexpr uint32_t kControlBit = 0x40000000;

// Codes compared with OnKey's key argument; OnChar's character codes are separate.
enum : int {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_RETURN = 13, KEY_ESCAPE = 27,
    KEY_HOME = 3841, KEY_END = 3844, KEY_DELETE = 3846, KEY_PAGEUP = 3851, KEY_PAGEDOWN = 3852,
    KEY_LEFT = 3868, KEY_RIGHT = 3869, KEY_UP = 3870, KEY_DOWN = 3871,
    PAD_UP = 7955, PAD_DOWN = 7956,
};

// Built at compile time: codes 32 to 126 map to themselves and every other code to '?'. Then 9
// stays 9, 13 becomes 10, codes 128 to 159 take the letters of high in order, and the listed codes
// are overwritten. InsertChar reads it only for codes outside 32 to 126.
constexpr std::array<unsigned char, 256> MakeCharTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = i >= 32 && i < 127 ? (unsigned char)i : '?';
    t[9] = 9;
    t[13] = 10;
    const char* high = "AACENOUaaaaaaceeeeiiiinooooouuuu";   // 128-159
    for (int i = 0; i < 32; ++i)
        t[size_t(128 + i)] = (unsigned char)high[i];
    const struct { int code; char to; } rest[] = {
        {203, 'A'}, {204, 'A'}, {205, 'O'}, {210, '"'}, {211, '"'}, {212, '`'}, {213, '`'}, {216, 'y'},
        {217, 'Y'}, {218, '/'}, {226, ','}, {229, 'A'}, {230, 'E'}, {231, 'A'}, {232, 'E'}, {233, 'E'},
        {234, 'I'}, {235, 'I'}, {236, 'I'}, {237, 'I'}, {238, 'O'}, {239, 'O'}, {241, 'O'}, {242, 'U'},
        {243, 'U'}, {244, 'U'},
    };
    for (const auto& r : rest)
        t[size_t(r.code)] = (unsigned char)r.to;
    return t;
}
constexpr std::array<unsigned char, 256> kCharTable = MakeCharTable();

// A focused field passes the listed keys to NQWnd::OnKey; EditKey swallows any other key it does
// not handle.
bool PassesOn(int key)
{
    static const int keys[] = {3936, 3937, 3938, 3939, 3940, 3941, 3943, 3949, 3951, 3958, 3960, 3962,
                               7955, 7956, 7957, 7958, 7959, 8032, 8033, 8035, 8036, 8038, 8039, 8042, 8043};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The part-image codes the scroll bar takes.
bool IsScrollBarImage(int code)
{
    static const int codes[] = {32, 35, 37, 40, 42, 45, 47, 50, 52, 53};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Null without a supervisor; each caller checks for it.
NQGL* Renderer() { return CurrentSupervisor() ? CurrentSupervisor()->m_renderer : nullptr; }

}  // namespace

// Copied from kCharTable eight entries per ROW, 32 rows covering all 256 codes.
const unsigned char EditCharTable[256] = {
#define ROW(i) kCharTable[i], kCharTable[i + 1], kCharTable[i + 2], kCharTable[i + 3], kCharTable[i + 4], \
               kCharTable[i + 5], kCharTable[i + 6], kCharTable[i + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56), ROW(64), ROW(72), ROW(80),
    ROW(88), ROW(96), ROW(104), ROW(112), ROW(120), ROW(128), ROW(136), ROW(144), ROW(152), ROW(160),
    ROW(168), ROW(176), ROW(184), ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240),
    ROW(248),
#undef ROW
};

NQEdit::NQEdit(const char* label, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_EDIT), m_caretpoints{}, m_label(nullptr), m_display(nullptr), m_text(nullptr),
      m_length(0), m_maxlength(kInitialMax), m_textcapacity(0), m_caret(0), m_lines{}, m_scrollbar(nullptr),
      m_scrollbackground(nullptr), m_frame(nullptr, this, this), m_textwindow(this, this, WK_SEGMENTED),
      m_firstvisible(0), m_wanttab(0), m_focusonrelease(0), m_hoverboxcolor{0.164706f, 0.305882f, 0.305882f, 0.5f},
      m_boxcolor{0.0784314f, 0.196078f, 0.196078f, 0.5f}, m_fontsize(16), m_scrollrange(0), m_scrolloffset(0),
      m_leftmargin(0), m_topmargin(0), m_scrollbarwidth(GetUIDefaultFontSize()), m_password(0), m_readonly(0), m_multiline(0)
{
    m_flags |= WF_FOCUSABLE | WF_SHOWN | WF_BORDER;
    m_pointertarget = 1;
    Show(true);
    m_frame.SetSegments(0.5f, 0.5f, 0.5f, 0.5f);
    // Set on the material itself: the property would add the bits 0xc.
    m_frame.m_material.flags = 3;
    SetFrameColor(m_boxcolor);
    m_textwindow.Show(true);
    // The shown text is a child of the text window, the label a child of the field itself.
    m_display = new CTextDraw("", &m_textwindow, &m_textwindow, 0, 0, 0, 16);
    if (label)
        m_label = new CTextDraw(label, this, this, 0, 0, 0, 16);
    memset(&m_caretmaterial, 0, sizeof m_caretmaterial);
    // White until SetTextColor gives the caret the text's colour.
    std::fill(std::begin(m_caretmaterial.diffuse), std::end(m_caretmaterial.diffuse), 1.0f);
    m_caretmaterial.flags = 12;
    memset(&m_caretprimitive, 0, sizeof m_caretprimitive);
    m_caretprimitive.material = &m_caretmaterial;
    // The caret is one line through the two points of m_caretpoints, which DrawCaret fills every
    // frame.
    m_caretprimitive.kind = 16387;
    m_caretprimitive.count = 2;
    m_caretprimitive.data.linearray = {&m_caretpoints[0][0], nullptr};
    // The maximum plus the NUL, 161 bytes, zeroed so the text starts empty and terminated.
    m_textcapacity = m_maxlength + 1;
    m_text = static_cast<char*>(NQMalloc(m_textcapacity));
    memset(m_text, 0, m_textcapacity);
    const float lineColor[4] = {0.164706f, 0.305882f, 0.333333f, 1};
    for (NQ2DLine*& line : m_lines)
        line = new NQ2DLine(false, this, this);
    SetBorderColor(lineColor);
}

NQEdit::~NQEdit()
{
    PrepareDestruction();
    delete m_scrollbar;
    delete m_scrollbackground;
    for (NQ2DLine* line : m_lines)
        delete line;
    delete m_display;
    delete m_label;
    memset(m_text, 0, m_length);   // no copy of a password stays in freed memory
    NQFree(m_text);
    // Text input is turned off only when this field held the focus.
    if (Focused() && Renderer())
        Renderer()->SetTextInput(0);
}

// ---- text ------------------------------------------------------------------

void NQEdit::SetText(const char* text)
{
    // A longer text is cut at the maximum: with a maximum of 160, a 200-character text keeps 160.
    // The caret goes to the end and the view to the start; UpdateDisplay then scrolls to the
    // caret.
    size_t n = text ? strnlen(text, m_maxlength) : 0;
    Reserve(n);
    memcpy(m_text, text ? text : "", n);
    if (m_length > n)
        memset(m_text + n, 0, m_length - n);   // wipes what is left of a longer old text
    m_text[n] = 0;
    m_firstvisible = 0;
    m_length = n;
    m_caret = int32_t(n);
    // RecomputeScroll runs only when UpdateDisplay returns true, meaning the field is still alive.
    if (UpdateDisplay())
        RecomputeScroll();
}

void NQEdit::AppendText(const char* text)
{
    if (!text)
        return;
    // The appended text is cut to the room left (length 150, maximum 160: at most 10 characters);
    // the caret stays where it was.
    size_t n = strnlen(text, m_maxlength - m_length);
    Reserve(m_length + n);
    memcpy(m_text + m_length, text, n);
    m_length += n;
    m_text[m_length] = 0;
    // Single-line, UpdateDisplay derives the first visible character from the caret; multi-line,
    // the text is shown from the first visible character and the scroll range is measured again.
    if (!m_multiline)
        UpdateDisplay();
    else {
        ShowFromFirstVisible();
        RecomputeScroll();
    }
}

void NQEdit::InsertText(const char* text)
{
    // The room is counted before carriage returns (13) are dropped: with room 10, "a\r\nb" reads n
    // = 4 characters and keeps 3.
    const size_t room = m_maxlength - m_length;
    const size_t n = std::min(room, strlen(text));
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        kept += text[i] != 13;
    Reserve(m_length + kept);
    // The tail and its NUL move up by the kept count; the loop then writes the kept characters
    // into the gap at the caret.
    memmove(m_text + m_caret + kept, m_text + m_caret, m_length - size_t(m_caret) + 1);
    char* to = m_text + m_caret;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != 13)
            *to++ = text[i];
    m_caret += int32_t(kept);
    m_length = strlen(m_text);
    if (UpdateDisplay())
        RecomputeScroll();
}

void NQEdit::InsertChar(int ch)
{
    // Codes outside 32 to 126 go through EditCharTable, so a multi-line Return (13) is stored as
    // 10.
    unsigned c = unsigned(ch) & 0xff;
    if (c < 32 || c >= 127)
        c = EditCharTable[c];
    // At the maximum nothing is inserted; the caller's UpdateDisplay still runs.
    if (uint32_t(m_caret) >= m_maxlength || m_length >= m_maxlength)
        return;
    Reserve(m_length + 1);
    // Cleared so the next move runs the full Layout and RecomputeScroll.
    m_measured = false;
    memmove(m_text + m_caret + 1, m_text + m_caret, m_length - size_t(m_caret) + 1);
    m_text[m_caret] = char(c);
    ++m_caret;
    ++m_length;
}

void NQEdit::RemoveAt(int index)
{
    m_measured = false;
    // Precondition index < m_length; the move shifts the tail and its NUL down by one.
    memmove(m_text + index, m_text + index + 1, m_length - size_t(index));
    --m_length;
    m_text[m_length + 1] = 0;   // the byte the move left behind the NUL
}

void NQEdit::ClearText()
{
    memset(m_text, 0, m_length);
    m_firstvisible = 0;
    m_length = 0;
    m_caret = 0;
    if (UpdateDisplay())
        RecomputeScroll();
}

void NQEdit::SetCaretPos(int index)
{
    // A negative index puts the caret at the end; a larger one is clamped to the length.
    m_caret = index < 0 ? int32_t(m_length) : std::min(index, int(m_length));
    UpdateDisplay();
}

// The maximum is only a limit: the new buffer holds the kept text, and room
// for the 160 characters of a new field unless the maximum is lower, so a
// script's maximum of 2^31 - 1 allocates nothing large.
void NQEdit::SetMaxLength(uint32_t length)
{
    length = std::min<uint32_t>(length, kMaxLengthLimit);
    const size_t kept = std::min<size_t>(m_length, length);
    // With a maximum of 10 and a 40-character text: kept 10, capacity min(160, 10) + 1 = 11. With
    // a maximum of 2^31 - 1 and no text: capacity 161.
    const size_t capacity = std::min<size_t>(std::max<size_t>(kept, kInitialMax), length) + 1;
    Rebuffer(capacity, kept);
    m_maxlength = length;
    m_length = kept;
    // The caret and the first visible character stay within the kept text.
    m_caret = std::min(m_caret, int32_t(kept));
    m_firstvisible = std::min(m_firstvisible, int32_t(kept));
    UpdateDisplay();
}

void NQEdit::Rebuffer(size_t capacity, size_t kept)
{
    char* buffer = static_cast<char*>(NQMalloc(capacity));
    NQ_ASSERT(buffer, "nq/nqiface/nqedit");
    memset(buffer, 0, capacity);
    memcpy(buffer, m_text, kept);
    memset(m_text, 0, m_length);   // the old buffer leaves no copy behind
    NQFree(m_text);
    m_text = buffer;
    m_textcapacity = capacity;
}

// Room for length characters and the NUL (length <= m_maxlength); the
// buffer at least doubles, up to the maximum, so typing stays linear.
void NQEdit::Reserve(size_t length)
{
    // Enough room means length < capacity, leaving a byte for the NUL.
    if (length < m_textcapacity)
        return;
    // With capacity 161, length 161 and maximum 1000: max(162, 322) = 322, below the cap of 1001,
    // so 322 bytes.
    const size_t capacity = std::min<size_t>(std::max(length + 1, 2 * m_textcapacity), size_t(m_maxlength) + 1);
    Rebuffer(capacity, m_length);
}

void NQEdit::CopyToClipboard()
{
    NQGL* gl = Renderer();
    if (!gl)
        return;
    if (m_password)
        gl->SetClipboardText(kMask, 12);
    else
        gl->SetClipboardText(m_text, int(m_length));
}

// ---- display ---------------------------------------------------------------

void NQEdit::ShowFromFirstVisible()
{
    m_measured = false;
    if (!m_password) {
        m_display->SetText(m_text + m_firstvisible);
        return;
    }
    // Stars stand for the characters from the first visible one, at most kMaskMax, and none when
    // it lies past the length.
    int stars = std::min(int(m_length) - m_firstvisible, kMaskMax);
    char mask[kMaskMax + 1];
    memset(mask, '*', size_t(std::max(stars, 0)));
    mask[std::max(stars, 0)] = 0;
    m_display->SetText(mask);
}

bool NQEdit::ApplyOffset(float offset)
{
    // On every call the owner hears CMD_END when the offset reaches the range and CMD_HOME
    // otherwise, before the offset is stored; with a range of 0 the offset is 0 and the command is
    // CMD_END. Returns false only when the handler deleted the field.
    offset = std::clamp(offset, 0.0f, m_scrollrange);
    CmdTargetWatch self(this);   // the owner's handler may delete this field
    Notify(offset == m_scrollrange ? CMD_END : CMD_HOME);
    if (!self.Alive())
        return false;
    m_scrolloffset = offset;
    const float b = Border();
    // The shown text moves up by the offset inside the text window, which does the clipping.
    m_display->SetPosition(m_pos[0] + m_leftmargin + b, m_pos[1] - offset + m_topmargin + b);
    if (m_scrollbar)
        m_scrollbar->SetPos(offset);
    return true;
}

bool NQEdit::UpdateDisplay()
{
    // Multi-line: the text is measured again, then scrolled so the caret's line stays in view. A
    // caret above the field's top scrolls its line to the top; a line reaching the bottom sets a
    // new offset from the caret's position.
    if (m_multiline) {
        ShowFromFirstVisible();
        if (!RecomputeScroll())
            return false;
        float cx, cy;
        m_display->GetCharPos(m_caret, &cx, &cy);
        const float lh = m_display->GetLineHeight();
        const float top = m_display->m_pos[1];
        const float y = m_pos[1], h = m_size[1];
        if (cy < y)
            return ApplyOffset(cy - top);
        if (cy + lh >= y + h) {
            const float e = y + h - (cy + lh);
            return ApplyOffset(e >= y ? cy - top + lh - h : cy - top);
        }
        return true;
    }
    // The view steps back 8 characters at a time while the caret is at or before it: caret 5,
    // first visible 20 gives 12, then 4, and stops.
    while (m_caret <= m_firstvisible && m_firstvisible > 0)
        m_firstvisible = std::max(m_firstvisible - 8, 0);
    AFontSize size = m_display->GetSizeChoice();
    // Without a glyph block each character advances 0.
    auto advance = [&size](unsigned char ch) {
        return size.block ? size.block->Glyph(ch).tracking * size.scale : 0.0f;
    };
    // p is the caret's x: margin, label width, and the advances from the first visible character
    // to the caret. While p passes the limit (width less 3 and the margin) the view drops
    // characters from its left; a limit of 0 or less skips this.
    float p = m_leftmargin + LabelWidth();
    for (int i = m_firstvisible; i < m_caret; ++i)
        p += advance((unsigned char)m_text[i]);
    const float limit = m_size[0] - 3 - m_leftmargin;
    while (limit > 0 && p > limit && m_firstvisible < int(m_length)) {
        p -= advance((unsigned char)m_text[m_firstvisible]);
        ++m_firstvisible;
    }
    ShowFromFirstVisible();
    return true;
}

// ---- layout ----------------------------------------------------------------

// The parts are placed (PlaceParts), then sized to the field.
void NQEdit::Layout()
{
    m_measured = false;
    PlaceParts();
    const float w = m_size[0], h = m_size[1];
    const float L = LabelWidth(), b = Border();
    // The border lines are drawn as vectors from the corners PlaceParts sets: top to the right,
    // right downwards, bottom to the left, left upwards, hence the negative sizes.
    const float bw = std::max(w - L - b, 0.0f), bh = std::max(h - b, 0.0f);
    const float sizes[4][2] = {{bw, 0}, {0, bh}, {-bw, 0}, {0, -bh}};
    for (int i = 0; i < 4; ++i)
        m_lines[i]->SetSize(sizes[i][0], sizes[i][1]);
    // Multi-line with a scroll bar, the frame and the text window leave its width free on the
    // right.
    const float s = m_multiline && m_scrollbar ? m_scrollbarwidth : 0;
    m_frame.SetSize(std::max(bw - b - s, 0.0f), std::max(bh - b, 0.0f));
    m_textwindow.SetSize(std::max(bw - b - s - 2 * m_leftmargin, 0.0f), std::max(bh - b - 2 * m_topmargin, 0.0f));
    if (m_multiline)
        m_display->SetSize(m_textwindow.m_size[0], 0);
}

bool NQEdit::RecomputeScroll()
{
    const float b = Border();
    // The size and border are recorded so a later move that changes neither can skip measuring
    // (Measured).
    m_measured = true;
    m_measuredsize[0] = m_size[0];
    m_measuredsize[1] = m_size[1];
    m_measuredborder = b;
    if (!m_multiline)
        return true;
    // a is the visible text height; c is the whole text's height, from the display's top to the
    // end position (GetCharPos(-1)) plus one line. With a 100 and c 250: range 150, thumb 100 *
    // 150 / 250 = 60.
    const float a = m_size[1] - 2 * (m_topmargin + b);
    float ex, ey;
    m_display->GetCharPos(-1, &ex, &ey);
    const float c = ey - m_display->m_pos[1] + m_display->m_fontsize;
    m_scrollrange = std::max(c - a, 0.0f);
    const float barx = m_pos[0] + m_size[0] - m_scrollbarwidth - b, bary = m_pos[1] + b;
    if (m_scrollbackground) {
        m_scrollbackground->SetPosition(barx, bary);
        m_scrollbackground->SetSize(m_scrollbarwidth, m_size[1] - 2 * b);
    }
    if (m_scrollbar) {
        m_scrollbar->SetPosition(barx, bary);
        m_scrollbar->SetSize(m_scrollbarwidth, m_size[1] - 2 * b);
        // The thumb's share of the track is the visible share a / c.
        m_scrollbar->SetRange(0, m_scrollrange, c > 0 ? a * m_scrollrange / c : 0);
    }
    // The old offset is applied again, clamped to the new range.
    return ApplyOffset(m_scrolloffset);
}

void NQEdit::SetScrollPos(float offset)
{
    if (m_multiline)
        ApplyOffset(offset);
}

void NQEdit::SetScrollBarStyle(int style)
{
    if (m_scrollbar)
        m_scrollbar->SetProperty(PROP_ORIENTATION, &style);
}

bool NQEdit::Measured() const
{
    return m_measured && m_measuredsize[0] == m_size[0] && m_measuredsize[1] == m_size[1] &&
           m_measuredborder == Border();
}

// Where the border lines, frame, text window and display go: all a move
// changes.
void NQEdit::PlaceParts()
{
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    const float L = LabelWidth(), b = Border();
    const float bx = x + L, bw = std::max(w - L - b, 0.0f), bh = std::max(h - b, 0.0f);
    // Top-left, top-right, bottom-right, bottom-left, in the order of m_lines (top, right, bottom,
    // left), so each line starts at its corner.
    const float corners[4][2] = {{bx, y}, {bx + bw, y}, {bx + bw, y + bh}, {bx, y + bh}};
    for (int i = 0; i < 4; ++i)
        m_lines[i]->SetPosition(corners[i][0], corners[i][1]);
    m_frame.SetPosition(bx + b, y + b);
    m_textwindow.SetPosition(bx + b + m_leftmargin, y + b + m_topmargin);
    m_display->SetPosition(bx + b + m_leftmargin, y + b + m_topmargin);
}

// RecomputeScroll's placing without its measuring.
bool NQEdit::PlaceScroll()
{
    if (!m_multiline)
        return true;
    const float b = Border();
    // The bar's position as RecomputeScroll works it out, with the range and thumb left as last
    // measured.
    const float barx = m_pos[0] + m_size[0] - m_scrollbarwidth - b, bary = m_pos[1] + b;
    if (m_scrollbackground)
        m_scrollbackground->SetPosition(barx, bary);
    if (m_scrollbar)
        m_scrollbar->SetPosition(barx, bary);
    return ApplyOffset(m_scrolloffset);
}

// The border is part of the layout.
void NQEdit::SetFlags(uint32_t flags)
{
    m_measured = false;
    NQWnd::SetFlags(flags);
}

// A move changes no size: a field measured for its size is only placed.
void NQEdit::SetPosition(float x, float y)
{
    // Measured is read before the move, since the move itself changes the position.
    const bool measured = Measured();
    NQWnd::SetPosition(x, y);
    if (m_label)
        m_label->SetPosition(x, y + Border());
    if (measured) {
        PlaceParts();
        PlaceScroll();
        return;
    }
    Layout();
    RecomputeScroll();
}

void NQEdit::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    Layout();
    // A new size restarts the view at the first character.
    m_firstvisible = 0;
    RecomputeScroll();
}

// ---- appearance ------------------------------------------------------------

void NQEdit::SetFrameColor(const float* rgba)
{
    // WndFloats holds a non-const pointer, hence the const_cast; the colour is only read.
    WndFloats colour{const_cast<float*>(rgba)};
    m_frame.SetProperty(PROP_FORECOLOR, &colour);
}

void NQEdit::SetLabel(const char* text)
{
    if (!text) {
        delete m_label;
        m_label = nullptr;
    } else if (m_label)
        m_label->SetText(text);
    else {
        m_label = new CTextDraw(text, this, this, 0, 0, 0, m_fontsize);
    }
    // A label changes the label width and so the box's place, hence the new size and position.
    SetSize(m_size[0], m_size[1]);
    SetPosition(m_pos[0], m_pos[1]);
}

void NQEdit::SetLabelColor(const float* rgba)
{
    if (m_label)
        m_label->SetColor(rgba);
}

void NQEdit::SetTextColor(const float* rgba)
{
    m_display->SetColor(rgba);
    // The caret takes the text colour's red, green and blue, always at full alpha.
    memcpy(m_caretmaterial.diffuse, rgba, 3 * sizeof(float));
    m_caretmaterial.diffuse[3] = 1;
}

void NQEdit::SetBorderColor(const float* rgba)
{
    for (NQ2DLine* line : m_lines)
        memcpy(line->m_material.diffuse, rgba, 4 * sizeof(float));
}

void NQEdit::SetActiveBoxColor(const float* rgba)
{
    memcpy(m_hoverboxcolor, rgba, sizeof m_hoverboxcolor);
    if (Focused())
        SetFrameColor(m_hoverboxcolor);
}

void NQEdit::SetBoxColor(const float* rgba)
{
    memcpy(m_boxcolor, rgba, sizeof m_boxcolor);
    if (!Focused())
        SetFrameColor(m_boxcolor);
}

void NQEdit::SetFont(const char* name)
{
    if (m_label)
        m_label->SetFont(name);
    m_display->SetFont(name);
    Layout();
}

void NQEdit::SetFontSize(float size)
{
    m_fontsize = size;
    if (m_label)
        m_label->SetFontSize(size);
    m_display->SetFontSize(size);
    Layout();
}

void NQEdit::SetAlignment(int alignment) { m_display->SetAlignment(alignment); }

void NQEdit::SetPassword(bool on)
{
    m_password = on ? 1 : 0;
    ShowFromFirstVisible();
}

void NQEdit::SetSegments(float x0, float y0, float x1, float y1)
{
    m_frame.SetSegments(x0, x1, y0, y1);
    // With a texture, the frame's segment sizes become the texture's width and height; SetSize
    // with the same size applies them.
    if (NQTexture* t = m_frame.m_material.texturemap) {
        m_frame.m_segment[0] = float(t->width);
        m_frame.m_segment[1] = float(t->height);
    }
    m_frame.SetSize(m_frame.m_size[0], m_frame.m_size[1]);
}

void NQEdit::SetUV(float u0, float v0, float u1, float v1) { m_frame.SetUV(u0, v0, u1, v1); }

void NQEdit::SetMultiLine(bool multiline, bool indent)
{
    m_display->SetWordWrap(multiline);
    m_display->SetIndent(indent);
    m_multiline = multiline ? 1 : 0;
    // Multi-line creates the scroll bar and its background once; single-line deletes both. The
    // background takes the frame's texture, colour and the texture column at u = 1.
    if (multiline && !m_scrollbar)
        m_scrollbar = new NQScrollBar(this, this);
    if (multiline && !m_scrollbackground) {
        m_scrollbackground = new NQIcon(nullptr, this, this);
        m_scrollbackground->SetTexture(m_frame.m_material.texturemap);
        m_scrollbackground->SetUV(1, 0, 1, 1);
        memcpy(m_scrollbackground->m_material.diffuse, m_frame.m_material.diffuse, 4 * sizeof(float));
    } else if (!multiline) {
        delete m_scrollbar;
        m_scrollbar = nullptr;
        delete m_scrollbackground;
        m_scrollbackground = nullptr;
    }
    Layout();
    RecomputeScroll();
}

// ---- properties ------------------------------------------------------------

void NQEdit::SetProperty(int code, const void* value)
{
    // Every property marks the field unmeasured, so the next move runs the full layout.
    m_measured = false;
    const auto asInt = [value] { return *static_cast<const int32_t*>(value); };
    const auto asText = [value] { return *static_cast<const char* const*>(value); };
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_IMAGE:
    case PROP_MATERIAL_FLAGS:
        m_frame.SetProperty(code, value);
        if (m_scrollbackground)
            m_scrollbackground->SetProperty(code, value);
        // A new frame image applies the segments again from the frame's centre values.
        if (code == PROP_IMAGE)
            SetSegments(m_frame.m_centre[0], m_frame.m_centre[1], m_frame.m_centre[2], m_frame.m_centre[3]);
        return;
    case PROP_FORECOLOR:
        SetTextColor(static_cast<const WndFloats*>(value)->values);
        return;
    case PROP_BACKCOLOR: {
        const float* c = static_cast<const WndFloats*>(value)->values;
        // The back colour sets both the box and the hover colour, so hover and focus no longer
        // change the frame.
        memcpy(m_boxcolor, c, sizeof m_boxcolor);
        memcpy(m_hoverboxcolor, c, sizeof m_hoverboxcolor);
        m_frame.SetProperty(code, value);
        if (m_scrollbackground)
            m_scrollbackground->SetProperty(code, value);
        return;
    }
    case PROP_TEXT:
        SetLabel(asText());
        return;
    case PROP_ALIGNMENT:
        SetAlignment(asInt());
        return;
    case PROP_VALUE:
        SetText(asText());
        return;
    case PROP_TAB_COMMAND:
        m_wanttab = asInt();
        return;
    case PROP_FONTSIZE:
        SetFontSize(*static_cast<const float*>(value));
        return;
    case PROP_FONT:
        SetFont(asText());
        return;
    case PROP_PASSWORD:
        SetPassword(asInt() != 0);
        return;
    case PROP_READONLY:
        m_readonly = asInt() != 0;
        return;
    case PROP_SCROLLBAR_WIDTH:
        m_scrollbarwidth = *static_cast<const float*>(value);
        if (m_scrollbar) {
            Layout();
            RecomputeScroll();
        }
        return;
    case PROP_MAXLENGTH:
        // A negative maximum becomes 0.
        SetMaxLength(uint32_t(std::max(asInt(), 0)));
        return;
    case PROP_CARET:
        SetCaretPos(asInt());
        return;
    default:
        if (IsScrollBarImage(code) && m_scrollbar)
            m_scrollbar->SetProperty(code, value);
        else
            NQWnd::SetProperty(code, value);
    }
}

int NQEdit::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_IMAGE:
    case PROP_MATERIAL_FLAGS:
        return m_frame.GetProperty(code, out);
    case PROP_FORECOLOR:
        memcpy(static_cast<WndFloats*>(out)->values, m_display->m_color, 4 * sizeof(float));
        return PT_RECORD;
    case PROP_VALUE:
        *static_cast<const char**>(out) = m_text;
        return PT_STRING;
    case PROP_TAB_COMMAND:
    case PROP_PASSWORD:
    case PROP_READONLY:
    case PROP_SCROLL_STATE:
    case PROP_MAXLENGTH: {
        // PROP_SCROLL_STATE is 1 while there is anything to scroll, i.e. a range above 0.
        int32_t v = code == PROP_TAB_COMMAND ? m_wanttab
                    : code == PROP_PASSWORD  ? m_password
                    : code == PROP_READONLY  ? m_readonly
                    : code == PROP_MAXLENGTH ? int32_t(m_maxlength)
                                             : (m_scrollrange > 0 ? 1 : 0);
        *static_cast<int32_t*>(out) = v;
        return PT_INT;
    }
    case PROP_SCROLLBAR: {
        // The caller's out holds a point as two floats on entry; the answer, 2 on the scroll bar
        // and 0 elsewhere, is written over it.
        const float* p = static_cast<const float*>(out);
        *static_cast<int32_t*>(out) = m_scrollbar && m_scrollbar->HitTest(p[0], p[1]) ? 2 : 0;
        return PT_INT;
    }
    default:
        return NQWnd::GetProperty(code, out);
    }
}

// ---- commands and input ----------------------------------------------------

void NQEdit::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    switch (code) {
    case CMD_LINE_UP:
    case CMD_LINE_DOWN:
        // A line is one font size and a page half the field's height: font 16 and height 200 step
        // by 16 and 100. SetScrollPos does nothing on a single-line field.
        SetScrollPos(m_scrolloffset + (code == CMD_LINE_UP ? -1 : 1) * m_display->m_fontsize);
        return;
    case CMD_PAGE_UP:
    case CMD_PAGE_DOWN:
        SetScrollPos(m_scrolloffset + (code == CMD_PAGE_UP ? -0.5f : 0.5f) * m_size[1]);
        return;
    case CMD_HOME:
        SetScrollPos(0);
        return;
    case CMD_END:
        SetScrollPos(m_scrollrange);
        return;
    case CMD_SCROLL_POS:
        SetScrollPos(a.Float());
        return;
    case CMD_THUMB_GRAB:
    case CMD_THUMB_DRAG:
    case CMD_THUMB_RELEASE:
        // The thumb commands go on with this field's id, not the sender's.
        if (m_scrollbar)
            m_scrollbar->OnCommand(this->id, code, a, b);
        return;
    case CMD_PAN_BEGIN:
    case CMD_PAN_TRACK:
    case CMD_PAN_END:
        NQWnd::OnCommand(id, code, a, b);
        return;
    default:
        return;
    }
}

int NQEdit::OnChar(int ch, int)
{
    // Code 3 copies even on a read-only field; a read-only field returns 0 for every other
    // character.
    const int c = ch & 0xff;
    if (c == 3) {
        CopyToClipboard();
        return 1;
    }
    if (m_readonly)
        return 0;
    CmdTargetWatch self(this);   // the owner's handlers may delete this field
    // Multi-line, Tab and Return go into the text; single-line they notify the owner, Tab only
    // when the field wants it. 22 pastes, 24 cuts, and 8, 27 and 127 are left to OnKey.
    if (c == 9) {
        if (m_multiline)
            InsertChar(9);
        else if (m_wanttab)
            Notify(CMD_TAB, m_caret);
    } else if (c == 13) {
        if (m_multiline)
            InsertChar(13);
        else
            Notify(CMD_ENTER);
    } else if (c == 22) {
        NQGL* gl = Renderer();
        if (char* text = gl ? gl->GetClipboardText() : nullptr) {
            InsertText(text);
            gl->FreeText(text);
        }
    } else if (c == 24) {
        CopyToClipboard();
        ClearText();
    } else if (c != 8 && c != 27 && c != 127)
        InsertChar(c);
    // When the field survives, a typed character means the press that focused it no longer
    // refocuses it on release.
    if (!self.Alive() || !UpdateDisplay())
        return 1;
    m_focusonrelease = 0;
    return 1;
}

int NQEdit::ReadOnlyScrollKey(int key)
{
    // Line steps go down only while below the range's end and up only above 0; Home, End and the
    // page keys always scroll.
    const bool up = m_scrolloffset > 0, down = m_scrolloffset < m_scrollrange;
    int command = 0;
    switch (key) {
    case KEY_HOME: command = CMD_HOME; break;
    case KEY_END: command = CMD_END; break;
    case KEY_PAGEUP: command = CMD_PAGE_UP; break;
    case KEY_PAGEDOWN: command = CMD_PAGE_DOWN; break;
    case KEY_LEFT: case KEY_DOWN: case PAD_DOWN: command = down ? CMD_LINE_DOWN : 0; break;
    case KEY_RIGHT: case KEY_UP: case PAD_UP: command = up ? CMD_LINE_UP : 0; break;
    default: break;
    }
    if (!command)
        return 0;
    OnCommand(id, command);
    return 1;
}

int NQEdit::OnKey(int key, int down, uint32_t mods)
{
    if (!down)
        return NQWnd::OnKey(key, down, mods);
    // An unfocused field takes the focus when its hotkey matches the lower-cased key; every other
    // key goes to the base handler.
    if (!Focused()) {
        if (m_hotkey != 0 && m_hotkey == LowerKey(key)) {
            // The focus callbacks may delete this field.
            CmdTargetWatch self(this);
            SetFocus();
            if (self.Alive())
                m_focusonrelease = 1;
            return 1;
        }
        return NQWnd::OnKey(key, down, mods);
    }
    // Only a focused read-only field with a scroll background (multi-line) scrolls by keys; a
    // read-only single-line field goes to EditKey, where the m_readonly checks block edits.
    if (m_readonly && m_scrollbackground) {
        if (ReadOnlyScrollKey(key))
            return 1;
        return NQWnd::OnKey(key, down, mods);
    }
    return EditKey(key, down, mods);
}

int NQEdit::EditKey(int key, int down, uint32_t mods)
{
    CmdTargetWatch self(this);   // the owner's handlers may delete this field
    switch (key) {
    case KEY_BACKSPACE:
        // The caret moves left first, and the character now under it is removed.
        if (!m_readonly && m_caret > 0)
            RemoveAt(--m_caret);
        break;
    case KEY_DELETE:
        if (!m_readonly && m_length > 0 && uint64_t(m_caret) < m_length)
            RemoveAt(m_caret);
        break;
    case KEY_HOME:
        // Home also shows the text from its first character.
        m_caret = m_firstvisible = 0;
        break;
    case KEY_END:
        m_caret = int32_t(m_length);
        break;
    case KEY_LEFT:
        m_caret = std::max(m_caret - 1, 0);
        break;
    case KEY_RIGHT:
        m_caret = std::min(m_caret + 1, int32_t(m_length));
        break;
    case KEY_UP:
    case KEY_DOWN:
        if (m_multiline) {
            float x, y;
            m_display->GetCharPos(m_caret, &x, &y);
            // Up looks one unit above the caret's point, Down just past one line below; the hit
            // character is offset by the first visible one and clamped to the text.
            y = key == KEY_UP ? y - 1 : y + m_display->m_fontsize + 0.01f;
            m_caret = std::clamp(m_display->CharFromPoint(x, y) + m_firstvisible, 0, int32_t(m_length));
        } else
            Notify(CMD_NAV_KEY, key);
        break;
    case KEY_ESCAPE:
        Notify(CMD_ESCAPE);
        break;
    case KEY_TAB:
    case KEY_PAGEUP:
    case KEY_PAGEDOWN:
        // In a read-only or multi-line field these keys are consumed without notice; otherwise the
        // owner hears CMD_NAV_KEY, then the key goes to the base handler unless the field wants
        // Tab and no control bit is set.
        if (m_readonly || m_multiline)
            return 1;
        Notify(CMD_NAV_KEY, key);
        if (!self.Alive())
            return 1;
        if ((mods & kControlBit) || !m_wanttab)
            return NQWnd::OnKey(key, down, mods);
        break;
    default:
        if (PassesOn(key))
            return NQWnd::OnKey(key, down, mods);
        return 1;
    }
    if (!self.Alive() || !UpdateDisplay())
        return 1;
    m_focusonrelease = 0;
    return 1;
}

int NQEdit::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    const bool hit = HitTest(x, y);
    if (m_scrollbar) {
        // The wheel pages the text (up pages up) only on its down event inside an enabled field; a
        // wheel event is always consumed.
        if (buttons & (0x80 | 0x40)) {
            if ((buttons & MB_DOWN) && !(m_flags & WF_DISABLED) && hit)
                OnCommand(id, (buttons & 0x80) ? CMD_PAGE_UP : CMD_PAGE_DOWN);
            return 1;
        }
        if (m_scrollbar->HitTest(x, y))
            return m_scrollbar->OnMouseButton(buttons, flags, x, y);
    }
    if (!(buttons & MB_LEFT))
        return 1;
    if (!(m_flags & WF_DISABLED) && hit) {
        // A focused field moves the caret on any primary-button event inside it.
        if (Focused()) {
            m_caret = std::clamp(m_display->CharFromPoint(x, y) + m_firstvisible, 0, int32_t(m_length));
            m_focusonrelease = 0;
            UpdateDisplay();
            return 1;
        }
        if (m_readonly)
            return 0;
        // An unfocused field places the caret and takes the focus on the down event, marking
        // m_focusonrelease, so the release focuses it again if something took the focus in
        // between.
        if (buttons & MB_DOWN) {
            m_caret = std::clamp(m_display->CharFromPoint(x, y) + m_firstvisible, 0, int32_t(m_length));
            if (!UpdateDisplay())
                return 1;
            // The focus callbacks may delete this field.
            CmdTargetWatch self(this);
            SetFocus();
            if (self.Alive())
                m_focusonrelease = 1;
        } else if (m_focusonrelease)
            SetFocus();
        return 1;
    }
    // A press outside gives the focus to the parent and then hands it the same event.
    if ((buttons & MB_DOWN) && !hit && m_parent) {
        // This field losing the focus may delete it, or its parent.
        NQWnd* parent = m_parent;
        CmdTargetWatch watch(parent);
        parent->SetFocus();
        if (watch.Alive())
            parent->OnMouseButton(buttons, flags, x, y);
    }
    return 1;
}

int NQEdit::OnMouseMove(uint32_t flags, float x, float y)
{
    if (m_scrollbar) {
        // The scroll bar gets the move only while under the pointer; elsewhere it is told the
        // pointer left.
        if (m_scrollbar->HitTest(x, y))
            m_scrollbar->OnMouseMove(flags, x, y);
        else
            m_scrollbar->OnMouseLeave();
    }
    return NQWnd::OnMouseMove(flags, x, y);
}

// The old holder's handlers may delete this field.
CmdTarget* NQEdit::SetFocus()
{
    CmdTargetWatch self(this);
    // Text input is switched on and the frame lit only when the field survived the old holder's
    // callbacks.
    CmdTarget* previous = CmdTarget::SetFocus();
    if (!self.Alive())
        return previous;
    if (NQGL* gl = Renderer())
        gl->SetTextInput(1);
    SetFrameColor(m_hoverboxcolor);
    return previous;
}

void NQEdit::OnFocusLost()
{
    CmdTargetWatch self(this);
    // The owner hears CMD_EDIT_LEAVE before the text input is switched off and the frame dimmed.
    Notify(CMD_EDIT_LEAVE);
    if (!self.Alive())
        return;
    if (NQGL* gl = Renderer())
        gl->SetTextInput(0);
    SetFrameColor(m_boxcolor);
}

// The owner's handler of the hover command may delete this field.
void NQEdit::OnMouseEnter()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseEnter();
    if (self.Alive() && !m_readonly)
        SetFrameColor(m_hoverboxcolor);
}

void NQEdit::OnMouseLeave()
{
    // A focused field keeps its lit frame when the pointer leaves.
    if (!Focused() && !m_readonly)
        SetFrameColor(m_boxcolor);
    CmdTargetWatch self(this);
    NQWnd::OnMouseLeave();
    if (self.Alive() && m_scrollbar)
        m_scrollbar->OnMouseLeave();
}

// ---- drawing ---------------------------------------------------------------

void NQEdit::DrawCaret(NQGL* gl)
{
    const float lh = m_display->GetLineHeight();
    float cx, top;
    // Multi-line, the caret stands at the display's position for the caret character. Single-line,
    // it stands at the text width from the first visible character to the caret plus the label,
    // floored, then the margin and border; the 0.5 puts it in the middle of a pixel.
    if (m_multiline) {
        float px, py;
        m_display->GetCharPos(m_caret, &px, &py);
        cx = px + 0.5f;
        top = py + 0.5f;
    } else {
        const float b = Border();
        cx = std::floor(m_pos[0] + m_display->GetTextWidth(m_caret - m_firstvisible) + LabelWidth()) + m_leftmargin +
             b + 0.5f;
        top = m_pos[1] + m_topmargin + b + 0.5f;
    }
    float bottom = top + lh;
    // A caret outside the clip is not drawn; one crossing it is cut to the clip vertically.
    if (cx < m_clip[0] || cx > m_clip[2] || bottom < m_clip[1] || top > m_clip[3])
        return;
    top = std::max(top, m_clip[1]);
    bottom = std::min(bottom, m_clip[3]);
    m_caretpoints[0][0] = m_caretpoints[1][0] = cx;
    m_caretpoints[0][1] = top;
    m_caretpoints[1][1] = bottom;
    gl->SetMaterial(&m_caretmaterial);
    gl->DrawPrimitive(&m_caretprimitive, 1);
}

// A focused read-only box shows its scroll bar lit: drawn once more with
// every part white at 0.15 alpha, then the parts' materials are put back.
void NQEdit::DrawScrollBarHighlight(NQGL* gl)
{
    NQMaterial saved[NQScrollBar::PART_COUNT];
    // The parts' materials are saved whole and copied back after the lit draw.
    memcpy(saved, m_scrollbar->m_materials, sizeof saved);
    for (NQMaterial& m : m_scrollbar->m_materials) {
        std::fill(std::begin(m.diffuse), std::end(m.diffuse), 1.0f);
        m.diffuse[3] = 0.15f;
        m.flags = 3;
    }
    m_scrollbar->Draw(gl);
    memcpy(m_scrollbar->m_materials, saved, sizeof saved);
}

void NQEdit::Draw(NQGL* gl)
{
    // An empty clip draws nothing at all.
    if (m_clip[0] > m_clip[2] || m_clip[1] > m_clip[3])
        return;
    m_frame.Draw(gl);
    // A focused read-only field draws its frame once more, tinted 1 with a texture and 0.5
    // without, at 0.15 alpha, then puts the colour and flags back.
    if (Focused() && m_readonly) {
        float saved[4];
        memcpy(saved, m_frame.m_material.diffuse, sizeof saved);
        const uint32_t flags = m_frame.m_material.flags;
        const float t = m_frame.m_material.texturemap ? 1.0f : 0.5f;
        const float tint[4] = {t, t, t, 0.15f};
        memcpy(m_frame.m_material.diffuse, tint, sizeof tint);
        m_frame.m_material.flags = 3;
        m_frame.Draw(gl);
        memcpy(m_frame.m_material.diffuse, saved, sizeof saved);
        m_frame.m_material.flags = flags;
    }
    m_display->Draw(gl);
    if (m_label)
        m_label->Draw(gl);
    if (m_scrollbackground)
        m_scrollbackground->Draw(gl);
    if (m_scrollbar) {
        m_scrollbar->Draw(gl);
        if (Focused() && m_readonly && m_scrollbar->IsVisible())
            DrawScrollBarHighlight(gl);
    }
    // The caret is drawn only in a focused, editable field.
    if (Focused() && !m_readonly)
        DrawCaret(gl);
    // The border lines are drawn only while the first line's start lies above and left of the
    // clip's right and bottom edges.
    if ((m_flags & WF_BORDER) && m_lines[0]->m_pos[0] < m_clip[2] && m_lines[0]->m_pos[1] < m_clip[3])
        for (NQ2DLine* line : m_lines)
            line->Draw(gl);
}
