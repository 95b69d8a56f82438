// The value selector (see nqchoice.h).
#include "nq/nqiface/nqchoice.h"

#include <algorithm>
#include <cstring>

NQChoice::NQChoice(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_CHOICE), m_left(nullptr, this, this, "images/int_button_left.tga"),
      m_right(nullptr, this, this, "images/int_button_right.tga"), m_text("(empty)", this, this), m_index(-1),
      m_lines{}
{
    m_flags |= WF_FOCUSABLE | WF_SHOWN | WF_BORDER;
    m_pointertarget = 1;
    // Both arrows stay disabled until items exist.
    m_left.Disable(true);
    m_right.Disable(true);
    const float colour[4] = {0.164706f, 0.305882f, 0.333333f, 1};
    // Four lines, one per side, make the border; the widget deletes them itself.
    for (NQ2DLine*& line : m_lines)
        line = new NQ2DLine(false, this, this);
    SetBorderColor(colour);
}

NQChoice::~NQChoice()
{
    PrepareDestruction();
    for (NQ2DLine* line : m_lines)
        delete line;
}

void NQChoice::Layout()
{
    // e is the side of the square arrows inside a one-unit inset, e.g. width 120 and height 22
    // give e = 20, the right arrow at x + 99 and, with the left arrow shown, a text area 78 wide.
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1], e = h - 2;
    const float f = m_text.m_fontsize;
    m_right.SetSize(e, e);
    m_right.SetPosition(x + 1 + (w - 2) - e, y + 1);
    if (m_left.IsVisible()) {
        m_left.SetSize(e, e);
        m_left.SetPosition(x + 1, y + 1);
        m_text.SetSize((w - 2) - 2 * e, e);
        m_text.SetPosition(x + 1 + e, y + 1 + (e - f) / 2);
    } else {
        m_text.SetSize((w - 2) - e, e);
        m_text.SetPosition(x + 1, y + 1 + (e - f) / 2);
    }
    // The border runs top, right, bottom, left, each line given as a start point and a signed
    // extent.
    const float lines[4][4] = {{x, y, w - 1, 0}, {x + w - 1, y, 0, h - 1}, {x + w - 1, y + h - 1, -(w - 1), 0},
                               {x, y + h - 1, 0, -(h - 1)}};
    for (int i = 0; i < 4; ++i) {
        m_lines[i]->SetPosition(lines[i][0], lines[i][1]);
        m_lines[i]->SetSize(lines[i][2], lines[i][3]);
    }
}

void NQChoice::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    Layout();
}

void NQChoice::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    Layout();
}

void NQChoice::UpdateDisplay()
{
    const char* shown = "";
    if (m_items.empty()) {
        shown = "(empty)";
        m_index = -1;
        m_left.Disable(true);
        m_right.Disable(true);
    } else {
        const int last = int(m_items.size()) - 1;
        // An arrow clamps the index only while it is visible: with three items and index 5 the
        // right arrow sets it to 2 and disables itself.
        if (m_left.IsVisible() && m_index <= 0) {
            m_index = 0;
            m_left.Disable(true);
        } else
            m_left.Disable(false);
        if (m_right.IsVisible() && m_index >= last) {
            m_index = last;
            m_right.Disable(true);
        } else
            m_right.Disable(false);
        // Caps the index at the last item even with a hidden right arrow; with a hidden left
        // arrow, an index of -1 leaves an empty text.
        m_index = std::min(m_index, last);
        if (m_index >= 0)
            shown = m_items[size_t(m_index)].c_str();
    }
    // The shown text points into the item string, so this runs again after every change to the
    // items.
    m_text.SetProperty(PROP_TEXT, &shown);
}

int NQChoice::AddItem(const char* text)
{
    m_items.emplace_back(text ? text : "");
    UpdateDisplay();
    // Returns the new item's index; an index of -1 moves to 0 when the left arrow is visible.
    return int(m_items.size()) - 1;
}

void NQChoice::RemoveItem(int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return;
    m_items.erase(m_items.begin() + index);
    UpdateDisplay();
}

void NQChoice::SetItemText(const char* text, int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return;
    m_items[size_t(index)] = text ? text : "";
    UpdateDisplay();
}

void NQChoice::ClearItems()
{
    m_items.clear();
    UpdateDisplay();
}

void NQChoice::SetFontSize(float size)
{
    m_text.SetFontSize(size);
    Layout();
}

void NQChoice::SetBorderColor(const float* rgba)
{
    for (NQ2DLine* line : m_lines)
        memcpy(line->m_material.diffuse, rgba, 4 * sizeof(float));
}

void NQChoice::SetProperty(int code, const void* value)
{
    static const int kArrowCodes[5] = {PROP_IMAGE, PROP_IMAGE_PRESSED, PROP_IMAGE_DISABLED, PROP_IMAGE_HOT,
                                       PROP_SEGMENT_MODE};
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_MATERIAL_FLAGS:
        m_left.SetProperty(code, value);
        m_right.SetProperty(code, value);
        return;
    case PROP_FORECOLOR:
        m_text.SetProperty(code, value);
        return;
    case PROP_POS:
        // The index is not checked here; UpdateDisplay clamps it.
        m_index = *static_cast<const int32_t*>(value);
        UpdateDisplay();
        return;
    case PROP_ADD_ITEM:
        AddItem(*static_cast<const char* const*>(value));
        return;
    case PROP_CLEAR_ITEMS:
        ClearItems();
        return;
    default:
        // Codes 32 to 36 go to the left arrow and 37 to 41 to the right, in kArrowCodes order,
        // e.g. 34 sets the left arrow's disabled image.
        if (code >= 32 && code <= 36)
            m_left.SetProperty(kArrowCodes[code - 32], value);
        else if (code >= 37 && code <= 41)
            m_right.SetProperty(kArrowCodes[code - 37], value);
        else
            NQWnd::SetProperty(code, value);
    }
}

int NQChoice::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
    case PROP_MATERIAL_FLAGS:
        // Both arrows get the same values, so the right arrow's answer stands for both.
        return m_right.GetProperty(code, out);
    case PROP_FORECOLOR:
        return m_text.GetProperty(code, out);
    case PROP_POS:
        *static_cast<int32_t*>(out) = m_index;
        return PT_INT;
    default:
        return NQWnd::GetProperty(code, out);
    }
}

void NQChoice::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    if (code != CMD_CLICK)
        return;
    const int old = m_index;
    // Only clicks from the two arrows move the index; UpdateDisplay then clamps it and sets the
    // arrows' disabled looks.
    if (id == m_left.id)
        --m_index;
    else if (id == m_right.id)
        ++m_index;
    UpdateDisplay();
    // The owner's handlers (scripts among them) may delete this widget.
    CmdTargetWatch self(this);
    // Notifications are sent only when the index really moved and there is an owner: first the old
    // item is left, then the new one chosen.
    if (m_index != old && owner) {
        if (old >= 0)
            Notify(CMD_SEL_LEAVE, old);
        if (!self.Alive())
            return;
        Notify(CMD_SEL_CHANGE, m_index);
        if (!self.Alive())
            return;
    }
    // The widget takes focus after any click, changed or not.
    CmdTarget::SetFocus();
    (void)a;
    (void)b;
}

int NQChoice::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    if (!(buttons & MB_LEFT))
        return 0;
    // The press goes to the enabled arrow under the pointer; anywhere else it is unhandled.
    for (NQButton* arrow : {&m_left, &m_right})
        if (!(arrow->m_flags & WF_DISABLED) && arrow->HitTest(x, y))
            return arrow->OnMouseButton(buttons, flags, x, y);
    return 0;
}

// The owner's handler of the hover command may delete this widget.
void NQChoice::OnMouseEnter()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseEnter();
    if (!self.Alive())
        return;
    // Hover is forwarded to both arrows so their looks follow the whole widget.
    m_left.OnMouseEnter();
    if (self.Alive())
        m_right.OnMouseEnter();
}

void NQChoice::OnMouseLeave()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseLeave();
    if (!self.Alive())
        return;
    m_left.OnMouseLeave();
    if (self.Alive())
        m_right.OnMouseLeave();
}

void NQChoice::Draw(NQGL* gl)
{
    // The widget draws nothing of its own; the arrows, text and border lines are its children.
    if (IsVisible())
        DrawChildren(gl);
}
