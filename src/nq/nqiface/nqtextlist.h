// NQTextListbox: a list of text lines with single or multiple selection. A
// plain widget whose only child is an NQListBox holding one left-aligned
// NQLabel per row; the row's record (label, user word, flags) sits in the
// list row's data word.
//
//   style      bit 0 multiple selection, bit 1 word wrap (rows grow to the
//              laid-out text), bit 2 hanging indent of continuation lines
//   selection  row clicks of the inner list come back here and become
//              selection changes; the owner gets CMD_ROW_CLICK or
//              CMD_ROW_DCLICK with the first selected row (single) or the
//              toggled row (multiple)
//   colours    selected rows in the focused or unfocused selection colour,
//              the others on a clear background
//
// Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqlistbox.h"

struct NQTextListboxRow {
    NQLabel* label;   // owned; the row's only cell
    uint64_t data;
    uint32_t flags;   // 0x1 selected, 0x2 hot
};

class NQTextListbox : public NQWnd {
public:
    enum : int32_t { STYLE_MULTIPLE = 0x1, STYLE_WORDWRAP = 0x2, STYLE_INDENT = 0x4 };
    enum : uint32_t { ROW_SELECTED = 0x1, ROW_HOT = 0x2 };

    NQTextListbox(int32_t style, CmdTarget* owner, NQWnd* parent);
    ~NQTextListbox() override;

    void SetTextColor(const float* rgba);
    void SetSelectionColor(const float* rgba);
    void SetInactiveSelectionColor(const float* rgba);

    // Rows. An index outside the rows makes a setter do nothing and a
    // getter answer its neutral value.
    int AddItem(const char* text);
    int InsertItem(int index, const char* text);
    void SetItemText(int index, const char* text);
    int RemoveItem(int index);
    int RemoveAllItems();
    int GetCount() const { return m_list.GetRowCount(); }
    float GetRowHeight(int row) const { return m_list.GetRowHeight(row); }
    uint64_t GetItemData(int index) const;
    void SetItemData(int index, uint64_t data);
    // Copies at most size - 1 characters and terminates; answers the full
    // length, -1 (buffer emptied) for a bad index.
    int GetItemText(int index, char* buffer, int size);
    int GetItemTextLength(int index);
    int FindPrefix(const char* text);
    int FindExact(const char* text);

    // Row records.
    NQTextListboxRow* CreateRow(const char* text);
    void SetRowSelected(NQTextListboxRow* row, bool on);
    void SetRowText(NQTextListboxRow* row, const char* text);
    const char* GetRowText(NQTextListboxRow* row);
    void SetRowData(NQTextListboxRow* row, uint64_t data) { row->data = data; }
    uint64_t GetRowData(const NQTextListboxRow* row) const { return row->data; }
    bool GetRowSelected(const NQTextListboxRow* row) const { return row->flags & ROW_SELECTED; }
    void ResizeRow(NQTextListboxRow* row, float width);
    void DestroyRow(NQTextListboxRow* row);
    NQTextListboxRow* Row(int index) const;

    // Selection; no command is sent.
    void SetSelection(int index);
    void SelectItem(int index, bool on);
    int GetSelectedIndex() const;
    int IsSelected(int index) const;
    int CountSelected() const;
    int GetSelectedIndices(int* indices, int max) const;
    void ChangeSelection(int row, int command);
    void SetHotRow(int index);

    void SetFlags(uint32_t flags) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;

    NQListBox m_list;
    int32_t m_style;
    int32_t m_hotrow = -1;
    float m_textcolor[4] = {1, 1, 1, 1};
    float m_selectioncolor[4] = {0, 0.4f, 0.7f, 1};
    float m_inactivecolor[4] = {0.3f, 0.3f, 0.3f, 1};
    uint8_t m_wordwrap;
    uint8_t m_indent;
    uint8_t m_passkeys = 1;
    // Set: DPadUp on the first row goes to the last and DPadDown on the last
    // to the first, before the pass-keys rule (the arrow keys do not wrap).
    uint8_t m_dpadwrap = 0;

private:
    bool Multiple() const { return m_style & STYLE_MULTIPLE; }
    const float* SelectionColor() const;
    void PaintRow(NQTextListboxRow* row);
    void PaintRow(NQTextListboxRow* row, const float* selected);
    void FitRow(NQTextListboxRow* row);
    int KeyTarget(int key, int current, int count, bool* pass) const;
};
