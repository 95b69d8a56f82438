// NQTree: the tree view. A list box of one column whose rows are the
// visible items of a flat item array in depth-first order (an item's
// descendants follow it with larger depths). Each item owns a row window
// holding its icon and label, indented by depth times the row height.
//
//   rebuild   changes to items set m_rebuild; Draw (and any key or pointer
//             event, so rows never name removed items) re-adds the row
//             windows of the visible items as list rows, each row's data
//             word the item's index; collapsed branches hide their
//             descendants (row -1)
//   commands  161 unselected, 162 selected, 163 right click, 164 activate,
//             166 expanded, 167 collapsed, 168 drag, each with the index
//   pointer   a press selects and captures; a move of more than 5 pixels,
//             or a held press of one second with WF_LONGPRESS, starts a
//             drag of the item under the press point
//
// Items are bounded (kMaxTreeItems) since scripts add them. Game thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqlistbox.h"

struct NQTexture;

constexpr int kMaxTreeItems = kMaxListRows;

struct NQTreeItem {
    enum : uint8_t { LEAF = 0x1, MARK = 0x2, EXPANDED = 0x4, DIRTY = 0x8 };
    int32_t depth;
    uint8_t flags;
    int32_t row;   // list row showing the item, -1 while hidden
    float colour[4];
    void* data;
    NQTexture* image;           // leaf image, or collapsed branch image
    NQTexture* expandedimage;   // null for a leaf
    NQLabel* label;             // owned
    NQIcon* icon;               // owned
    NQWnd* rowwindow;           // owned; the list row's cell
    std::string text;
};

class NQTree : public NQListBox {
public:
    NQTree(CmdTarget* owner, NQWnd* parent);
    ~NQTree() override;

    // An index below 0 means the selected item below; a setter given a bad
    // index does nothing and a getter answers its neutral value.
    int InsertItem(int after, const char* text, bool leaf);
    int AddLeaf(int after, const char* text);
    int AddBranch(int after, const char* text);
    void SelectItem(int index, bool notify);
    int GetSelectedItem() const { return m_selected; }
    int GetItemCount() const { return int(m_items.size()); }
    int GetItemDepth(int index) const;
    void SetItemDepth(int index, int depth);
    int IsLeaf(int index) const;
    int IsExpanded(int index) const;
    void SetExpanded(int index, int state);   // 1 expand, 0 collapse, -1 toggle
    int GetParentItem(int index) const;
    const char* GetItemText(int index) const;
    void SetItemText(int index, const char* text);
    void SetItemColor(int index, const float* rgba);
    const float* GetItemColor(int index) const;
    void SetItemData(int index, void* data);
    void* GetItemData(int index) const;
    int FindItemByData(const void* data) const;
    NQTreeItem* GetItem(int index);
    void SetItemImage(int index, const char* name);
    void SetItemExpandedImage(int index, const char* name);
    void SetLeafImage(const char* name);
    void SetCollapsedImage(const char* name);
    void SetExpandedImage(const char* name);
    void SetFontSize(float size);
    void ScrollToItem(int index);
    // 1 a branch's icon, 3 a leaf's icon, 2 a branch's label, 4 a leaf's
    // label, 0 elsewhere.
    int HitTestItem(int index, float x, float y);

    void RemoveLeaf(int index);
    void RemoveItem(int index, bool withItself);
    // 0 descendants, 1 the item, 2 marked items, 3 all after the root.
    int RemoveNodes(int index, int mode);
    void RebuildRows();
    void SetHotItem(int index);

    void Animate(float dt) override;
    void Draw(NQGL* gl) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;

    std::vector<NQTreeItem> m_items;
    float m_rowheight = 16;
    int32_t m_hot = -1;
    int32_t m_selected = -1;
    int32_t m_rebuild = 0;
    float m_focusedcolor[4];
    float m_unfocusedcolor[4];
    float m_plain[4] = {0, 0, 0, 0};
    float m_textcolor[4] = {1, 1, 1, 1};
    int32_t m_defaultexpanded = 1;
    uint8_t m_passkeys = 1;
    NQTexture* m_leafimage = nullptr;
    NQTexture* m_expandedimage = nullptr;
    NQTexture* m_collapsedimage = nullptr;

private:
    bool Valid(int index) const { return index >= 0 && index < GetItemCount(); }
    int Resolve(int index) const { return index < 0 ? m_selected : index; }
    const float* SelectionColor() const;
    void Paint(int index, const float* rgba);
    void PaintNormal(int index);
    void LayoutItemRow(NQTreeItem& item);
    void DestroyItem(NQTreeItem& item);
    void EraseItems(int first, int count);
    void EnsureRows();
    void Select(int index);   // moves the selection without commands
    int ParentLevel(int index) const;
    int PassOn(int key, int down, uint32_t mods);
    void StartDrag();
    void ReplaceImage(NQTexture** slot, const char* name);
};
