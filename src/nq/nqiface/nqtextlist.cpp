// The text list (see nqtextlist.h).
#include "nq/nqiface/nqtextlist.h"

#include <algorithm>
#include <cstring>

#include "nq/nqiface/nqifaceclient.h"

namespace {

// Background for rows that are neither selected nor hot.
const float kPlain[4] = {0, 0, 0, 0};
// Rows moved by a page key.
constexpr int kPageRows = 10;

}  // namespace

NQTextListbox::NQTextListbox(int32_t style, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_LIST), m_list(this, this), m_style(style), m_wordwrap((style & STYLE_WORDWRAP) ? 1 : 0),
      m_indent((style & STYLE_INDENT) ? 1 : 0)
{
    m_flags = WF_SHOWN;
    m_pointertarget = 1;
    m_list.SetSpacing(0);
    // The inner list's flags become the flags of both widgets.
    SetFlags(m_list.m_flags);
}

NQTextListbox::~NQTextListbox()
{
    PrepareDestruction();
    // A destroyed row's label leaves the list, so the last row goes first.
    for (int r = GetCount() - 1; r >= 0; --r)
        DestroyRow(Row(r));
}

// CreateRow copies the colour into new rows' labels only; existing rows keep theirs.
void NQTextListbox::SetTextColor(const float* rgba) { memcpy(m_textcolor, rgba, sizeof m_textcolor); }
void NQTextListbox::SetSelectionColor(const float* rgba) { memcpy(m_selectioncolor, rgba, sizeof m_selectioncolor); }
void NQTextListbox::SetInactiveSelectionColor(const float* rgba)
{
    memcpy(m_inactivecolor, rgba, sizeof m_inactivecolor);
}

NQTextListboxRow* NQTextListbox::Row(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // Each row's data slot holds the pointer to its record, set in InsertItem.
    return reinterpret_cast<NQTextListboxRow*>(uintptr_t(m_list.GetRowData(index)));
}

const float* NQTextListbox::SelectionColor() const
{
    // The active colour while this list holds the focus, the inactive one otherwise.
    return focus == static_cast<const CmdTarget*>(this) ? m_selectioncolor : m_inactivecolor;
}

void NQTextListbox::PaintRow(NQTextListboxRow* row, const float* selected)
{
    // Selected or hot rows take the given colour, and all others kPlain.
    row->label->SetBackground(row->flags & (ROW_SELECTED | ROW_HOT) ? selected : kPlain);
}

void NQTextListbox::PaintRow(NQTextListboxRow* row) { PaintRow(row, SelectionColor()); }

// ---------------------------------------------------------------------------
// Rows

// Width of the view, height of the font; with word wrap as tall as the
// laid-out text.
void NQTextListbox::FitRow(NQTextListboxRow* row)
{
    float vw = 0, vh = 0;
    m_list.GetViewSize(&vw, &vh);
    ResizeRow(row, vw);
}

void NQTextListbox::ResizeRow(NQTextListboxRow* row, float width)
{
    // The height is set to the font first so the wrapped layout uses the new width, then grows to
    // the text but never below the font. With width 200 and font 16, text 48 high gives 200 x 48
    // and text 10 high gives 200 x 16.
    const float fontsize = m_list.m_headerfontsize;
    row->label->SetSize(width, fontsize);
    if (m_wordwrap && row->label->m_text) {
        row->label->m_text->Layout();
        row->label->SetSize(width, std::max(fontsize, row->label->m_text->GetTextHeight()));
    }
}

NQTextListboxRow* NQTextListbox::CreateRow(const char* text)
{
    // The label has no owner or parent here; InsertItem hands it to the inner list as a row. Flags
    // and data start at 0.
    auto* row = new NQTextListboxRow{new NQLabel(text ? text : "", nullptr, nullptr), 0, 0};
    NQLabel* label = row->label;
    label->m_text->SetWordWrap(m_wordwrap != 0);
    if (m_wordwrap)
        label->m_text->SetIndent(m_indent != 0);
    WndFloats colour{m_textcolor};
    label->SetProperty(PROP_FORECOLOR, &colour);
    label->SetFontSize(m_list.m_headerfontsize);
    label->SetAlignment(1);
    FitRow(row);
    label->SetBackground(kPlain);
    return row;
}

void NQTextListbox::DestroyRow(NQTextListboxRow* row)
{
    if (!row)
        return;
    delete row->label;
    delete row;
}

int NQTextListbox::AddItem(const char* text) { return InsertItem(GetCount(), text); }

int NQTextListbox::InsertItem(int index, const char* text)
{
    // Insertion shifts rows under the pointer, so the hot row is cleared.
    SetHotRow(-1);
    NQTextListboxRow* row = CreateRow(text);
    const int at = m_list.InsertRow(row->label, index);
    if (at < 0) {   // the list is full
        // When the list takes no row, the record and its label are freed.
        DestroyRow(row);
        return -1;
    }
    // Stores the record pointer where Row finds it.
    m_list.SetRowData(at, uint64_t(reinterpret_cast<uintptr_t>(row)));
    return at;
}

void NQTextListbox::SetRowText(NQTextListboxRow* row, const char* text)
{
    const char* value = text ? text : "";
    row->label->SetProperty(PROP_VALUE, &value);
    // Wrapped text may change height, so the row is refitted and the list marked for relayout.
    if (m_wordwrap) {
        FitRow(row);
        m_list.m_dirty = 1;
    }
}

void NQTextListbox::SetItemText(int index, const char* text)
{
    if (NQTextListboxRow* row = Row(index)) {
        SetRowText(row, text);
        SetHotRow(-1);
    }
}

// The label answers its text under PROP_TEXT only; PROP_VALUE is asked
// first for labels that answer it.
const char* NQTextListbox::GetRowText(NQTextListboxRow* row)
{
    const char* text = nullptr;
    if (row->label->GetProperty(PROP_VALUE, &text) == PT_STRING && text)
        return text;
    text = nullptr;
    if (row->label->GetProperty(PROP_TEXT, &text) != PT_STRING || !text)
        return "";
    return text;
}

int NQTextListbox::RemoveItem(int index)
{
    NQTextListboxRow* row = Row(index);
    // An out-of-range index leaves the count unchanged.
    if (!row)
        return GetCount();
    SetHotRow(-1);
    // The row leaves the list before its label is deleted.
    m_list.RemoveRow(index);
    DestroyRow(row);
    return GetCount();
}

int NQTextListbox::RemoveAllItems()
{
    // Removes the first row over and over until none is left.
    while (GetCount() > 0)
        RemoveItem(0);
    return 0;
}

uint64_t NQTextListbox::GetItemData(int index) const
{
    const NQTextListboxRow* row = Row(index);
    return row ? row->data : 0;
}

void NQTextListbox::SetItemData(int index, uint64_t data)
{
    if (NQTextListboxRow* row = Row(index))
        row->data = data;
}

int NQTextListbox::GetItemText(int index, char* buffer, int size)
{
    NQTextListboxRow* row = Row(index);
    // With no row it answers -1 and leaves the buffer empty when there is room.
    if (!row) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return -1;
    }
    const char* text = GetRowText(row);
    // Answers the full length even when the buffer holds less: "hello" into size 3 writes "he" and
    // answers 5.
    const int length = int(strlen(text));
    if (buffer && size > 0) {
        const int n = std::min(length, size - 1);
        memcpy(buffer, text, size_t(n));
        buffer[n] = 0;
    }
    return length;
}

int NQTextListbox::GetItemTextLength(int index)
{
    NQTextListboxRow* row = Row(index);
    return row ? int(strlen(GetRowText(row))) : -1;
}

int NQTextListbox::FindPrefix(const char* text)
{
    // Null or empty text has length 0 and so matches the first row; the comparison is
    // case-sensitive.
    const size_t n = text ? strlen(text) : 0;
    for (int r = 0; r < GetCount(); ++r)
        if (strncmp(GetRowText(Row(r)), text ? text : "", n) == 0)
            return r;
    return -1;
}

int NQTextListbox::FindExact(const char* text)
{
    // Null text matches the first row whose text is empty.
    for (int r = 0; r < GetCount(); ++r)
        if (strcmp(GetRowText(Row(r)), text ? text : "") == 0)
            return r;
    return -1;
}

// ---------------------------------------------------------------------------
// Selection

void NQTextListbox::SetRowSelected(NQTextListboxRow* row, bool on)
{
    row->flags = on ? row->flags | ROW_SELECTED : row->flags & ~ROW_SELECTED;
    PaintRow(row);
}

void NQTextListbox::SetSelection(int index)
{
    // Unselects every other row, then selects index and scrolls to it, so index -1 only clears.
    // Only rows whose state changes are repainted.
    for (int r = 0; r < GetCount(); ++r) {
        NQTextListboxRow* row = Row(r);
        if (r != index && (row->flags & ROW_SELECTED))
            SetRowSelected(row, false);
    }
    NQTextListboxRow* row = Row(index);
    if (!row)
        return;
    if (!(row->flags & ROW_SELECTED))
        SetRowSelected(row, true);
    m_list.ScrollToCell(index, 0);
}

void NQTextListbox::SelectItem(int index, bool on)
{
    // -1 clears every row; any other index sets that row alone and leaves the others as they are,
    // for multiple selection.
    if (index == -1) {
        SetSelection(-1);
        return;
    }
    if (NQTextListboxRow* row = Row(index))
        SetRowSelected(row, on);
}

int NQTextListbox::GetSelectedIndex() const
{
    for (int r = 0; r < GetCount(); ++r)
        if (Row(r)->flags & ROW_SELECTED)
            return r;
    return -1;
}

int NQTextListbox::IsSelected(int index) const
{
    const NQTextListboxRow* row = Row(index);
    // -1 when there is no row, otherwise 0 or 1.
    return row ? (row->flags & ROW_SELECTED) != 0 : -1;
}

int NQTextListbox::CountSelected() const
{
    int count = 0;
    for (int r = 0; r < GetCount(); ++r)
        count += (Row(r)->flags & ROW_SELECTED) != 0;
    return count;
}

int NQTextListbox::GetSelectedIndices(int* indices, int max) const
{
    int written = 0;
    // written never exceeds max, so indices needs room for max entries.
    for (int r = 0; r < GetCount() && r < max; ++r)
        if (Row(r)->flags & ROW_SELECTED)
            indices[written++] = r;
    return written;
}

void NQTextListbox::ChangeSelection(int row, int command)
{
    // Single selection: exactly the given row is selected, or none for an out-of-range row, and
    // the owner gets the resulting index (-1 for none).
    if (!Multiple()) {
        for (int r = 0; r < GetCount(); ++r)
            SetRowSelected(Row(r), r == row);
        Notify(command, GetSelectedIndex());
        return;
    }
    // Multiple selection: the row toggles and the owner gets the clicked row.
    if (NQTextListboxRow* record = Row(row))
        SetRowSelected(record, !(record->flags & ROW_SELECTED));
    Notify(command, row);
}

void NQTextListbox::SetHotRow(int index)
{
    // Hot rows exist only in stereo mode; elsewhere nothing changes, m_hotrow included.
    if (!StereoMode)
        return;
    for (int r = 0; r < GetCount(); ++r) {
        NQTextListboxRow* row = Row(r);
        if (r != index && (row->flags & ROW_HOT)) {
            row->flags &= ~ROW_HOT;
            PaintRow(row);
        }
    }
    NQTextListboxRow* row = Row(index);
    if (row && !(row->flags & ROW_HOT)) {
        row->flags |= ROW_HOT;
        PaintRow(row);
    }
    // -1 when index has no row.
    m_hotrow = row ? index : -1;
}

// ---------------------------------------------------------------------------
// Geometry and properties

void NQTextListbox::SetFlags(uint32_t flags)
{
    NQWnd::SetFlags(flags);
    m_list.SetFlags(flags);
}

void NQTextListbox::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    // The rows move under the pointer.
    SetHotRow(-1);
}

void NQTextListbox::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    m_list.SetSize(width, height);
    float vw = 0, vh = 0;
    m_list.GetViewSize(&vw, &vh);
    // Without a view width yet, the rows keep their size.
    if (vw > 0)
        for (int r = 0; r < GetCount(); ++r)
            ResizeRow(Row(r), vw);
    m_list.m_dirty = 1;
    SetHotRow(-1);
}

// Adding and clearing rows stay here: the inner list reads PROP_ADD_ITEM as
// a widget pointer, while a caller of the generic property hands a text, and
// its PROP_CLEAR_ITEMS would drop the rows without their labels and records.
void NQTextListbox::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ADD_ITEM:
        AddItem(*static_cast<const char* const*>(value));
        return;
    case PROP_CLEAR_ITEMS:
        RemoveAllItems();
        return;
    default:
        m_list.SetProperty(code, value);
    }
}

int NQTextListbox::GetProperty(int code, void* out)
{
    // Pan is read from this widget, and everything else from the inner list.
    if (code == PROP_PAN)
        return NQWnd::GetProperty(code, out);
    return m_list.GetProperty(code, out);
}

// ---------------------------------------------------------------------------
// Commands, keys and pointer

void NQTextListbox::OnCommand(uint64_t sender, int code, CmdArg a, CmdArg b)
{
    // Commands from elsewhere: scroll and thumb commands go to the inner list under this widget's
    // id, pan commands to the base, and all others are dropped.
    if (sender != m_list.id) {
        if ((code >= CMD_LINE_UP && code <= CMD_SCROLL_POS) || (code >= CMD_THUMB_GRAB && code <= CMD_THUMB_RELEASE))
            m_list.OnCommand(id, code, a, b);
        else if (code >= CMD_PAN_BEGIN && code <= CMD_PAN_END)
            NQWnd::OnCommand(sender, code, a, b);
        return;
    }
    const int row = int(a.Int());   // one column: the argument is the row
    switch (code) {
    case CMD_ROW_CLICK:
    case CMD_ROW_DCLICK: {
        // The focus callbacks and the owner's handlers may delete this list.
        CmdTargetWatch self(this);
        // Multiple selection puts the focus on the inner list; single selection puts it on this
        // list, so selected rows get the active colour.
        if (Multiple())
            m_list.SetFocus();
        else
            SetFocus();
        if (!self.Alive())
            return;
        // Multiple selection reports double clicks as clicks.
        ChangeSelection(row, Multiple() ? CMD_ROW_CLICK : code);
        // In stereo mode a click also goes through the double-click path.
        if (StereoMode && self.Alive())
            ChangeSelection(row, CMD_ROW_DCLICK);
        return;
    }
    case CMD_ROW_BUTTON:
        return;
    case CMD_ROW_DRAG:
        // Drags go on to the owner with both arguments.
        Notify(code, a, b);
        return;
    default:
        NQWnd::OnCommand(sender, code, a, b);
    }
}

// The row a navigation key moves to; *pass when the key goes on instead.
int NQTextListbox::KeyTarget(int key, int current, int count, bool* pass) const
{
    *pass = false;
    // E.g. 5 rows at row 0: DPadUp gives row 4 with wrap on. Otherwise, as UpArrow, the key passes
    // on when m_passkeys is set, and the target is -1 when it is not.
    switch (key) {
    case InputCode::Home:
        return 0;
    case InputCode::End:
        // End with no rows gives -1.
        return count - 1;
    case InputCode::PageUp:
        // Page keys may go out of range; OnKey then finds no row and moves nothing.
        return current - kPageRows;
    case InputCode::PageDown:
        return current + kPageRows;
    case InputCode::DPadUp:
        if (m_dpadwrap && current < 1 && count > 0)
            return count - 1;
        [[fallthrough]];
    case InputCode::UpArrow:
        *pass = current < 1 && m_passkeys;
        return current - 1;
    case InputCode::DPadDown:
        if (m_dpadwrap && current + 1 >= count && count > 0)
            return 0;
        [[fallthrough]];
    case InputCode::DownArrow:
        *pass = current + 1 >= count && m_passkeys;
        return current + 1;
    default:
        *pass = true;
        return -1;
    }
}

int NQTextListbox::OnKey(int key, int down, uint32_t mods)
{
    // Key releases and multiple-selection lists get the base handling.
    if (!down || Multiple())
        return NQWnd::OnKey(key, down, mods);
    const int current = GetSelectedIndex(), count = GetCount();
    // Confirm keys send a double click for the selected row; when none is selected, the owner gets
    // -1.
    if (key == InputCode::Enter || key == InputCode::PadUnnamed || key == InputCode::JoyButtonA) {
        ChangeSelection(current, CMD_ROW_DCLICK);
        return 1;
    }
    bool pass = false;
    const int target = KeyTarget(key, current, count, &pass);
    if (pass)
        return NQWnd::OnKey(key, down, mods);
    NQTextListboxRow* row = Row(target);
    // Selects only when the inner list's first cell in that row is this row's label.
    if (row && m_list.GetColumnCount() > 0 && m_list.GetCell(target, 0) == row->label) {
        CmdTargetWatch self(this);   // the owner's handler may delete this list
        ChangeSelection(target, CMD_ROW_CLICK);
        if (self.Alive())
            m_list.ScrollToCell(target, 0);
    }
    // A key that reaches here is used up even when no row moved.
    return 1;
}

int NQTextListbox::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    return m_list.OnMouseButton(buttons, flags, x, y);
}

int NQTextListbox::OnMouseMove(uint32_t flags, float x, float y)
{
    if (StereoMode) {
        // Outside any row the hot row stays as it is.
        const int row = m_list.RowFromPoint(x, y);
        if (row >= 0)
            SetHotRow(row);
    }
    return m_list.OnMouseMove(flags, x, y);
}

void NQTextListbox::OnMouseLeave()
{
    SetHotRow(-1);
    NQWnd::OnMouseLeave();
}

CmdTarget* NQTextListbox::SetFocus()
{
    // The colour is passed directly instead of through SelectionColor, which reads focus before
    // the base call below has handed it over.
    for (int r = 0; r < GetCount(); ++r)
        if (Row(r)->flags & ROW_SELECTED)
            PaintRow(Row(r), m_selectioncolor);
    return CmdTarget::SetFocus();
}

void NQTextListbox::OnFocusLost()
{
    // Selected rows get the inactive colour directly, for the same reason, and the hot row is
    // cleared.
    for (int r = 0; r < GetCount(); ++r)
        if (Row(r)->flags & ROW_SELECTED)
            PaintRow(Row(r), m_inactivecolor);
    SetHotRow(-1);
}
