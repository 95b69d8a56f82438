// The tree view (see nqtree.h).
#include "nq/nqiface/nqtree.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Passed unchanged with every texture request that LoadImage makes.
constexpr uint32_t kImageFlags = 0xe8000110;
// Width given to every row window and label, so the row window's width does not bound an item's
// indented, unwrapped text.
constexpr float kRowWindowWidth = 1000000;
// A captured press becomes a drag only once the pointer leaves this distance in x or in y from the
// press point: pressed at (10,10), a move to (14,15) is still a press, while (10,16) starts a
// drag.
constexpr float kDragSlop = 5;
// Answered by GetItemColor for a bad index; the negative components tell it apart from any colour
// stored by SetItemColor.
const float kBadColour[4] = {-1, -1, -1, 1};

// Yields null for a null or empty name, or when there is no current supervisor, so image slots may
// hold null; LayoutItemRow hides the icon when both of an item's images are null.
NQTexture* LoadImage(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    return name && *name && sv ? sv->GetTexture(name, kImageFlags) : nullptr;
}

// Adds one reference per item slot that takes one of the tree-wide images; DestroyItem gives each
// one back through Release.
NQTexture* Hold(NQTexture* texture)
{
    if (texture)
        ++texture->refcount;
    return texture;
}

// Takes the slot by reference and nulls it in every case, so a slot that has been released cannot
// be handed back a second time.
void Release(NQTexture*& texture)
{
    if (texture && CurrentSupervisor())
        CurrentSupervisor()->ReleaseTexture(texture);
    texture = nullptr;
}

}  // namespace

NQTree::NQTree(CmdTarget* owner, NQWnd* parent) : NQListBox(owner, parent)
{
    m_pointertarget = 1;
    const float focused[4] = {0, 0.67f, 0.7f, 1}, unfocused[4] = {0.5f, 0.5f, 0.5f, 1};
    // The selection backgrounds are kept as linear colours, converted once here from the sRGB
    // values above.
    SRGBToLinearColor(focused, m_focusedcolor);
    SRGBToLinearColor(unfocused, m_unfocusedcolor);
    m_leafimage = LoadImage("images/treeleaf.png");
    m_expandedimage = LoadImage("images/treebranchexpanded.png");
    m_collapsedimage = LoadImage("images/treebranchcollapsed.png");
    // Item 0 is the root: a branch of depth 0 with empty text, selected from the start. RemoveItem
    // never removes it with itself, Backspace stays on it, and the key and removal code use 0 to
    // mean none.
    InsertItem(-1, "", false);
    m_selected = 0;
    Paint(0, SelectionColor());
    SetSpacing(0);
}

NQTree::~NQTree()
{
    // List rows are dropped before the items are destroyed, so no row still names a deleted row
    // window. The tree-wide images are released last, after every item has given back its own
    // references.
    PrepareDestruction();
    // A long press may still be timing.
    DisableUpdates();
    RemoveAllRows();
    for (NQTreeItem& item : m_items)
        DestroyItem(item);
    m_items.clear();
    Release(m_leafimage);
    Release(m_expandedimage);
    Release(m_collapsedimage);
}

// ---------------------------------------------------------------------------
// Items

int NQTree::InsertItem(int after, const char* text, bool leaf)
{
    const int count = GetItemCount();
    // At the limit nothing is inserted, and -1 is returned to the caller.
    if (count >= kMaxTreeItems) {
        printf("NQTree: item limit of %d reached, item not added\n", kMaxTreeItems);
        return -1;
    }
    // The new item comes right after `after`: one level deeper when `after` is a branch (its first
    // child), the same depth when it is a leaf. For example, after a branch of depth 2 at index 5,
    // the item goes to index 6 with depth 3. A negative `after` means the selection, or the last
    // item when nothing is selected; a large one is clamped to the last item.
    int depth = 0, at = count;
    if (count > 0) {
        if (after < 0)
            after = m_selected >= 0 ? m_selected : count - 1;
        if (after >= count)
            after = count - 1;
        const NQTreeItem& previous = m_items[size_t(after)];
        depth = (previous.flags & NQTreeItem::LEAF) ? previous.depth : previous.depth + 1;
        at = after + 1;
    }
    NQTreeItem item{};
    item.depth = depth;
    // Starts DIRTY so that the next rebuild runs LayoutItemRow on it.
    item.flags = uint8_t((leaf ? NQTreeItem::LEAF : 0) | NQTreeItem::DIRTY);
    if (!leaf && m_defaultexpanded == 1)
        item.flags |= NQTreeItem::EXPANDED;
    item.row = -1;
    memcpy(item.colour, m_textcolor, sizeof item.colour);
    // Each item holds its own references: a leaf holds the leaf image, a branch holds the
    // collapsed and expanded images.
    item.image = Hold(leaf ? m_leafimage : m_collapsedimage);
    item.expandedimage = leaf ? nullptr : Hold(m_expandedimage);
    item.text = text ? text : "";
    // Each item owns its row window, label and icon until DestroyItem deletes them.
    item.rowwindow = new NQWnd(nullptr, nullptr, WK_PLAIN);
    item.rowwindow->SetPosition(0, 0);
    item.rowwindow->SetSize(kRowWindowWidth, m_rowheight);
    item.label = new NQLabel("", item.rowwindow, item.rowwindow);
    item.label->m_text->SetWordWrap(false);
    item.label->SetFontSize(m_rowheight);
    item.label->SetSize(kRowWindowWidth, m_rowheight);
    item.label->SetAlignment(1);
    WndFloats colour{item.colour};
    item.label->SetProperty(PROP_FORECOLOR, &colour);
    item.icon = new NQIcon(nullptr, item.rowwindow, item.rowwindow);
    item.icon->SetSize(m_rowheight, m_rowheight);
    int32_t flags = 33;
    item.icon->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    // Later items move up one index. m_selected is left alone here; AddLeaf and AddBranch shift
    // it.
    m_items.insert(m_items.begin() + at, std::move(item));
    m_rebuild = 1;
    RemoveAllRows();   // rows name items by index; they are re-added lazily
    return at;
}

int NQTree::AddLeaf(int after, const char* text)
{
    const int at = InsertItem(after, text, true);
    // A selection at or after the insertion point moves with its item: with item 4 selected, an
    // insert at 3 makes the selection 5.
    if (at >= 0 && m_selected >= at)
        ++m_selected;
    return at;
}

int NQTree::AddBranch(int after, const char* text)
{
    const int at = InsertItem(after, text, false);
    if (at >= 0 && m_selected >= at)
        ++m_selected;
    return at;
}

const float* NQTree::SelectionColor() const
{
    return focus == static_cast<const CmdTarget*>(this) ? m_focusedcolor : m_unfocusedcolor;
}

void NQTree::Paint(int index, const float* rgba)
{
    if (Valid(index))
        m_items[size_t(index)].label->SetBackground(rgba);
}

// Restores an item's background after a hot highlight: the selection colour for the selected item,
// m_plain for any other.
void NQTree::PaintNormal(int index) { Paint(index, index == m_selected ? SelectionColor() : m_plain); }

// The owner's handler of the unselection may delete this tree.
void NQTree::SelectItem(int index, bool notify)
{
    // Indexes past the end are ignored, and a negative index just clears the selection.
    // CMD_ITEM_UNSELECTED goes out for the old item before m_selected changes.
    if (index >= GetItemCount())
        return;
    if (Valid(m_selected)) {
        Paint(m_selected, m_plain);
        CmdTargetWatch self(this);
        if (notify)
            Notify(CMD_ITEM_UNSELECTED, m_selected);
        if (!self.Alive())
            return;
    }
    m_selected = index;
    if (index < 0)
        return;
    Paint(index, SelectionColor());
    // While a rebuild is pending the item's row number is stale, so no scroll is tried. Otherwise
    // a failed ScrollToCell ends the call before CMD_ITEM_SELECTED is sent.
    if (!m_rebuild && !ScrollToCell(m_items[size_t(index)].row, 0))
        return;
    if (notify)
        Notify(CMD_ITEM_SELECTED, index);
}

// Silent form of SelectItem: no notifications and no scrolling. An invalid index clears the
// selection, and Paint ignores -1.
void NQTree::Select(int index)
{
    if (index == m_selected)
        return;
    Paint(m_selected, m_plain);
    m_selected = Valid(index) ? index : -1;
    Paint(m_selected, SelectionColor());
}

int NQTree::GetItemDepth(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_items[size_t(index)].depth : -1;
}

void NQTree::SetItemDepth(int index, int depth)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    m_items[size_t(index)].depth = depth;
    // The indent is applied only in LayoutItemRow, so both the item and the rows must be redone.
    m_items[size_t(index)].flags |= NQTreeItem::DIRTY;
    m_rebuild = 1;
}

int NQTree::IsLeaf(int index) const
{
    index = Resolve(index);
    // Answers -1 for a bad index, otherwise 1 or 0; IsExpanded also answers -1 for a leaf.
    return Valid(index) ? (m_items[size_t(index)].flags & NQTreeItem::LEAF) != 0 : -1;
}

int NQTree::IsExpanded(int index) const
{
    const int i = Resolve(index);
    if (!Valid(i) || (m_items[size_t(i)].flags & NQTreeItem::LEAF))
        return -1;
    return (m_items[size_t(i)].flags & NQTreeItem::EXPANDED) != 0;
}

void NQTree::SetExpanded(int index, int state)
{
    const int i = Resolve(index);
    if (!Valid(i))
        return;
    NQTreeItem& item = m_items[size_t(i)];
    if (item.flags & NQTreeItem::LEAF)
        return;
    const bool expanded = item.flags & NQTreeItem::EXPANDED;
    // A state of -1 toggles, 0 collapses and any other value expands.
    const bool wanted = state == -1 ? !expanded : state != 0;
    if (wanted == expanded)
        return;
    item.flags ^= NQTreeItem::EXPANDED;
    // The icon changes at once, but children are shown or hidden only at the next rebuild.
    item.icon->SetTexture(wanted ? item.expandedimage : item.image);
    m_rebuild = 1;
    Notify(wanted ? CMD_EXPANDED : CMD_COLLAPSED, index);
}

int NQTree::GetParentItem(int index) const
{
    index = Resolve(index);
    if (!Valid(index) || index == 0)
        return -1;
    // Returns the nearest earlier item that is shallower: with depths 0,1,2,2, the parent of item
    // 3 is item 1.
    for (int j = index - 1; j >= 0; --j)
        if (m_items[size_t(j)].depth < m_items[size_t(index)].depth)
            return j;
    return -1;
}

const char* NQTree::GetItemText(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_items[size_t(index)].text.c_str() : nullptr;
}

void NQTree::SetItemText(int index, const char* text)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    m_items[size_t(index)].text = text ? text : "";
    m_items[size_t(index)].flags |= NQTreeItem::DIRTY;
    m_rebuild = 1;
}

void NQTree::SetItemColor(int index, const float* rgba)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    NQTreeItem& item = m_items[size_t(index)];
    // Copies four floats from rgba, and the label takes the colour at once, with no rebuild.
    memcpy(item.colour, rgba, sizeof item.colour);
    WndFloats colour{item.colour};
    item.label->SetProperty(PROP_FORECOLOR, &colour);
}

const float* NQTree::GetItemColor(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_items[size_t(index)].colour : kBadColour;
}

void NQTree::SetItemData(int index, void* data)
{
    index = Resolve(index);
    if (Valid(index))
        m_items[size_t(index)].data = data;
}

void* NQTree::GetItemData(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_items[size_t(index)].data : nullptr;
}

int NQTree::FindItemByData(const void* data) const
{
    // A linear scan that answers the first item whose pointer matches.
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_items[size_t(i)].data == data)
            return i;
    return -1;
}

NQTreeItem* NQTree::GetItem(int index)
{
    index = Resolve(index);
    return Valid(index) ? &m_items[size_t(index)] : nullptr;
}

void NQTree::ReplaceImage(NQTexture** slot, const char* name)
{
    // The old image is released before the new one is loaded; a failed load leaves the slot null.
    Release(*slot);
    *slot = LoadImage(name);
}

void NQTree::SetItemImage(int index, const char* name)
{
    // Changes only this item's slot and marks it DIRTY so LayoutItemRow shows the new image.
    if (NQTreeItem* item = GetItem(index)) {
        ReplaceImage(&item->image, name);
        item->flags |= NQTreeItem::DIRTY;
        m_rebuild = 1;
    }
}

void NQTree::SetItemExpandedImage(int index, const char* name)
{
    if (NQTreeItem* item = GetItem(index)) {
        ReplaceImage(&item->expandedimage, name);
        item->flags |= NQTreeItem::DIRTY;
        m_rebuild = 1;
    }
}

// The tree-wide images are read only when an item is inserted, so these affect later items only.
void NQTree::SetLeafImage(const char* name) { ReplaceImage(&m_leafimage, name); }
void NQTree::SetCollapsedImage(const char* name) { ReplaceImage(&m_collapsedimage, name); }
void NQTree::SetExpandedImage(const char* name) { ReplaceImage(&m_expandedimage, name); }

void NQTree::SetFontSize(float size)
{
    // The row height is also the indent per depth level and the icon's side, so every item is
    // relaid out.
    m_rowheight = size;
    for (NQTreeItem& item : m_items) {
        item.label->SetFontSize(size);
        item.label->SetSize(kRowWindowWidth, size);
        item.icon->SetSize(size, size);
        item.rowwindow->SetSize(kRowWindowWidth, size);
        item.flags |= NQTreeItem::DIRTY;
    }
    m_rebuild = 1;
}

void NQTree::ScrollToItem(int index)
{
    index = Resolve(index);
    if (Valid(index))
        ScrollToCell(m_items[size_t(index)].row, 0);
}

int NQTree::HitTestItem(int index, float x, float y)
{
    index = Resolve(index);
    if (!Valid(index))
        return 0;
    const NQTreeItem& item = m_items[size_t(index)];
    const bool leaf = item.flags & NQTreeItem::LEAF;
    // Hit codes: 1 branch icon, 2 branch label, 3 leaf icon, 4 leaf label, 0 nothing. The icon is
    // tried first, and a hidden icon is never hit.
    if (item.icon->IsVisible() && item.icon->HitTest(x, y))
        return leaf ? 3 : 1;
    if (item.label->HitTest(x, y))
        return leaf ? 4 : 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Removal

void NQTree::DestroyItem(NQTreeItem& item)
{
    // Frees the item's windows and images, but the entry stays in m_items; the callers erase it or
    // clear the vector.
    delete item.label;
    delete item.icon;
    delete item.rowwindow;
    item.label = nullptr;
    item.icon = nullptr;
    item.rowwindow = nullptr;
    Release(item.image);
    Release(item.expandedimage);
}

// Deletes items first .. first + count - 1. The list rows are dropped at
// once so none names a deleted item; they come back at the next rebuild.
void NQTree::EraseItems(int first, int count)
{
    RemoveAllRows();
    for (int i = first; i < first + count; ++i)
        DestroyItem(m_items[size_t(i)]);
    m_items.erase(m_items.begin() + first, m_items.begin() + first + count);
    // A hot index at or past the erased range may now name another item or none, so it is dropped.
    if (m_hot >= first)
        m_hot = -1;
    m_rebuild = 1;
}

void NQTree::RemoveLeaf(int index)
{
    const int i = Resolve(index);
    if (!Valid(i) || !(m_items[size_t(i)].flags & NQTreeItem::LEAF))
        return;
    // Selection after removal: if the leaf was selected, the item that moves into its place takes
    // the selection when it has the same depth (a following sibling), otherwise the item before it
    // does. With depths 0,1,1 and item 2 selected and removed, the selection goes to 1. A
    // selection after the leaf moves down by one. A root selection (0) is kept as it is.
    const int depth = m_items[size_t(i)].depth;
    int selected = m_selected;
    EraseItems(i, 1);
    m_selected = -1;
    if (selected > 0) {
        if (selected == i)
            selected = Valid(i) && m_items[size_t(i)].depth == depth ? i : i - 1;
        else if (selected > i)
            --selected;
        if (selected >= GetItemCount())
            selected = GetItemCount() - 1;
    }
    m_selected = selected;
    Paint(m_selected, SelectionColor());
}

void NQTree::RemoveItem(int index, bool withItself)
{
    const int i = Resolve(index);
    // Leaves are rejected here (RemoveLeaf handles them), and the root is never removed with
    // itself.
    if (!Valid(i) || (m_items[size_t(i)].flags & NQTreeItem::LEAF) || (withItself && i == 0))
        return;
    const int depth = m_items[size_t(i)].depth;
    int end = i + 1;
    // The subtree runs until the first item that is not deeper: with depths 0,1,2,2,1 and i = 1,
    // end is 4.
    while (end < GetItemCount() && m_items[size_t(end)].depth > depth)
        ++end;
    // Without itself only the descendants go; in the example above, with itself, items 1 to 3 are
    // erased and an item selected at 4 moves to 1.
    const int first = withItself ? i : i + 1, count = end - first;
    if (count == 0)
        return;
    int selected = m_selected;
    EraseItems(first, count);
    m_selected = -1;
    // Nearest item at or before `from` whose depth is at most the removed branch's depth, or 0 if
    // there is none.
    auto earlier = [&](int from) {
        for (int j = std::min(from, GetItemCount() - 1); j >= 0; --j)
            if (m_items[size_t(j)].depth <= depth)
                return j;
        return 0;
    };
    if (selected > 0) {
        // A removed descendant hands the selection to its branch when the
        // branch stays.
        if (selected >= first && selected < first + count && !withItself)
            selected = i;
        else if (selected >= first && selected < first + count)
            selected = Valid(first) && m_items[size_t(first)].depth == depth ? first : earlier(first - 1);
        else if (selected >= first + count)
            selected -= count;
        if (selected >= GetItemCount())
            selected = earlier(first - 1);
    }
    m_selected = selected;
    Paint(m_selected, SelectionColor());
}

int NQTree::RemoveNodes(int index, int mode)
{
    // Modes: 0 descendants of a branch, 1 an item with its subtree, 2 every MARK item except the
    // root, 3 everything under the root. Returns 1 once a mode has run; then the rows are rebuilt
    // at once.
    const int i = Resolve(index);
    switch (mode) {
    case 0:
        if (!Valid(i) || (m_items[size_t(i)].flags & NQTreeItem::LEAF))
            return 0;
        RemoveItem(i, false);
        break;
    case 1:
        if (!Valid(i))
            return 0;
        if (m_items[size_t(i)].flags & NQTreeItem::LEAF)
            RemoveLeaf(i);
        else
            RemoveItem(i, true);
        break;
    case 2:
        for (int j = 1; j < GetItemCount();) {
            if (!(m_items[size_t(j)].flags & NQTreeItem::MARK)) {
                ++j;
                continue;
            }
            if (m_items[size_t(j)].flags & NQTreeItem::LEAF)
                RemoveLeaf(j);
            else
                RemoveItem(j, true);
            // Removal shifts indices and may erase a whole run of items, so the scan starts again
            // from item 1.
            j = 1;
        }
        break;
    case 3:
        if (GetItemCount() > 0)
            RemoveItem(0, false);
        break;
    default:
        return 0;
    }
    RebuildRows();
    return 1;
}

// ---------------------------------------------------------------------------
// Rows

void NQTree::LayoutItemRow(NQTreeItem& item)
{
    // The icon sits depth × row height to the right of the row window's origin, and the label
    // follows it by one row height when there is an image. At depth 2 with a row height of 20, the
    // icon is at x+40 and the label at x+60.
    const bool expanded = item.flags & NQTreeItem::EXPANDED;
    item.icon->SetTexture(expanded ? item.expandedimage : item.image);
    const bool hasImage = item.image || item.expandedimage;
    item.icon->Show(hasImage);
    const float w = hasImage ? m_rowheight : 0;
    const float x = item.rowwindow->m_pos[0], y = item.rowwindow->m_pos[1];
    const char* text = item.text.c_str();
    item.label->SetProperty(PROP_VALUE, &text);
    const float indent = float(item.depth) * m_rowheight;
    item.icon->SetPosition(x + indent, y);
    item.label->SetPosition(x + indent + w, y);
    item.flags &= uint8_t(~NQTreeItem::DIRTY);
}

// The visible items become the rows, in order. An item is hidden while it
// lies below a collapsed branch: deeper than the shallowest collapsed branch
// met since the last item at or above that branch's depth. One pass, so any
// nesting depth costs no stack.
void NQTree::RebuildRows()
{
    // Keeps the scroll offset so that the view comes back to the same place after the rows are
    // re-added.
    const float offset = m_voffset;
    RemoveAllRows();
    int hideBelow = INT_MAX;
    for (int i = 0; i < GetItemCount(); ++i) {
        NQTreeItem& item = m_items[size_t(i)];
        // A hidden item gets row -1 and its row window is detached, so it is neither drawn nor
        // hit.
        if (item.depth > hideBelow) {
            item.row = -1;
            if (item.rowwindow->m_parent)
                item.rowwindow->m_parent->RemoveChild(item.rowwindow);
            continue;
        }
        hideBelow = INT_MAX;
        if (item.flags & NQTreeItem::DIRTY)
            LayoutItemRow(item);
        item.row = AddRow(item.rowwindow);
        // The row's data word is the item index; keys and clicks go back through it to items,
        // which is why any insert or erase must drop the rows.
        SetRowData(item.row, uint64_t(i));
        if (!(item.flags & (NQTreeItem::LEAF | NQTreeItem::EXPANDED)))
            hideBelow = item.depth;
    }
    ScrollToY(offset);
    // Rows have just been replaced, so a hover highlight is cleared rather than left on a row that
    // has moved.
    if (StereoMode && Valid(m_hot)) {
        PaintNormal(m_hot);
        m_hot = -1;
    }
}

// Called first by Draw, OnKey and the pointer handlers, so row numbers and row data are current
// before any lookup.
void NQTree::EnsureRows()
{
    if (!m_rebuild)
        return;
    m_rebuild = 0;
    RebuildRows();
    ArrangeRows();   // hit tests read the arranged rows
}

void NQTree::Draw(NQGL* gl)
{
    EnsureRows();
    NQListBox::Draw(gl);
}

void NQTree::SetHotItem(int index)
{
    // Hot tracking exists only in StereoMode. The previous hot item is repainted normally, and -1
    // leaves no item hot.
    if (!StereoMode)
        return;
    if (Valid(m_hot))
        PaintNormal(m_hot);
    m_hot = index;
    if (Valid(index))
        Paint(index, SelectionColor());
}

// ---------------------------------------------------------------------------
// Keys

int NQTree::PassOn(int key, int down, uint32_t mods) { return m_passkeys ? NQListBox::OnKey(key, down, mods) : 1; }

// The nearest earlier item one level up, item 0 when none.
int NQTree::ParentLevel(int index) const
{
    const int depth = m_items[size_t(index)].depth - 1;
    for (int j = index - 1; j >= 0; --j)
        if (m_items[size_t(j)].depth == depth)
            return j;
    return 0;
}

// Long: one table of navigation keys.
int NQTree::OnKey(int key, int down, uint32_t mods)
{
    // Key releases go straight to the list box.
    if (!down)
        return NQListBox::OnKey(key, down, mods);
    EnsureRows();
    const int sel = m_selected, count = GetItemCount();
    const NQTreeItem* item = Valid(sel) ? &m_items[size_t(sel)] : nullptr;
    const bool branch = item && !(item->flags & NQTreeItem::LEAF);
    const bool expanded = branch && (item->flags & NQTreeItem::EXPANDED);
    switch (key) {
    case InputCode::Backspace:
        if (item)
            SelectItem(sel == 0 ? 0 : ParentLevel(sel), true);
        return 1;
    case InputCode::Enter:
    case InputCode::RightArrow:
    case InputCode::DPadRight:
    case InputCode::PadUnnamed:
    case InputCode::JoyButtonA:
        // A collapsed branch is opened first. A branch whose next item is deeper (an open one with
        // a child) moves the selection to that child. Anything else is passed on.
        if (branch && !expanded)
            SetExpanded(sel, 1);
        else if (item && sel + 1 < count && m_items[size_t(sel + 1)].depth > item->depth)
            SelectItem(sel + 1, true);
        else
            return PassOn(key, down, mods);
        return 1;
    case InputCode::LeftArrow:
    case InputCode::DPadLeft:
    case InputCode::JoyButtonB:
        if (expanded)
            SetExpanded(sel, 0);
        else if (sel > 0)
            SelectItem(ParentLevel(sel), true);
        else
            return PassOn(key, down, mods);
        return 1;
    case InputCode::UpArrow:
    case InputCode::DPadUp:
        if (sel <= 0)
            return PassOn(key, down, mods);
        // Walks the rows, not the items, so items hidden under collapsed branches are skipped; the
        // first row leads to the root.
        SelectItem(item->row > 0 ? int(GetRowData(item->row - 1)) : 0, true);
        return 1;
    case InputCode::Home:
        SelectItem(0, true);
        return 1;
    case InputCode::DownArrow:
    case InputCode::DPadDown: {
        const int row = item ? item->row : -1;
        // A missing next row is mapped to 0. The root is never below another row, so 0 means there
        // is no row below.
        const int below = row >= 0 && row + 1 < GetRowCount() ? int(GetRowData(row + 1)) : 0;
        if (below == 0)
            return PassOn(key, down, mods);
        SelectItem(below, true);
        return 1;
    }
    case InputCode::End:
        SelectItem(count - 1, true);
        return 1;
    case InputCode::F4:
        if (item)
            Notify(CMD_ITEM_ACTIVATE, sel);
        return 1;
    default:
        return NQListBox::OnKey(key, down, mods);
    }
}

// ---------------------------------------------------------------------------
// Pointer

void NQTree::StartDrag()
{
    // Capture and updates end first, so the long-press timer stops. The drag uses the press point,
    // not the current pointer.
    ReleaseCapture();
    DisableUpdates();
    const int row = RowFromPoint(m_presspoint[0], m_presspoint[1]);
    if (row < 0)
        return;
    const int item = int(GetRowData(row));
    CmdTargetWatch self(this);
    SelectItem(item, true);
    if (self.Alive())
        Notify(CMD_ROW_DRAG, item);
}

// Long: capture, focus, wheel, then one branch per place of the pointer.
int NQTree::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    EnsureRows();
    // A left-button event while captured ends the press. If the long press has already fired (bit
    // 0x2), the event is consumed.
    if ((buttons & MB_LEFT) && capture == static_cast<CmdTarget*>(this)) {
        ReleaseCapture();
        DisableUpdates();
        if (m_pressflags & 0x2)
            return 1;
    }
    // The focus callbacks and the owner's handlers may delete this tree.
    CmdTargetWatch self(this);
    SetFocus();
    if (!self.Alive())
        return 1;
    if (buttons & 0xc0)
        return NQListBox::OnMouseButton(buttons, flags, x, y);
    const int row = RowFromPoint(x, y);
    if (row >= 0) {
        const int item = int(GetRowData(row));
        const bool press = (buttons & MB_LEFT) && (buttons & MB_DOWN);
        // Double-clicking a branch icon toggles it; double-clicking any other part of an item
        // activates it.
        if (press && (buttons & MB_DOUBLE)) {
            const int hit = HitTestItem(item, x, y);
            if (hit == 1)
                SetExpanded(item, -1);
            else if (hit != 0)
                Notify(CMD_ITEM_ACTIVATE, item);
        } else if (press) {
            // Records the press point for the drag slop test and clears both press bits. With
            // WF_LONGPRESS the timer starts at 1 and counts down in Animate.
            m_presspoint[0] = x;
            m_presspoint[1] = y;
            m_pressflags &= uint8_t(~0x3);
            SetCapture();
            if (m_flags & WF_LONGPRESS) {
                m_longpresstimer = 1;
                EnableUpdates();
            }
            // Reselecting the selected item is skipped, so no repeat notifications go out.
            if (item != m_selected)
                SelectItem(item, true);
        } else if ((buttons & MB_RIGHT) && !(buttons & MB_DOWN)) {
            Notify(CMD_ITEM_RIGHTCLICK, item);
        }
        return 1;
    }
    // A click on no row clears the selection. m_selected changes only after the owner's handler,
    // and only if the tree still exists.
    if (row == -1 && Valid(m_selected)) {
        Paint(m_selected, m_plain);
        Notify(CMD_ITEM_UNSELECTED, m_selected);
        if (!self.Alive())
            return 1;
        m_selected = -1;
    }
    return NQListBox::OnMouseButton(buttons, flags, x, y);
}

int NQTree::OnMouseMove(uint32_t flags, float x, float y)
{
    EnsureRows();
    // While captured and not yet dragging, moves within the slop are swallowed; the first move
    // beyond it sets bit 0x1 and starts the drag.
    if (capture == static_cast<CmdTarget*>(this) && !(m_pressflags & 0x1)) {
        if (std::fabs(x - m_presspoint[0]) <= kDragSlop && std::fabs(y - m_presspoint[1]) <= kDragSlop)
            return 1;
        m_pressflags |= 0x1;
        StartDrag();
        return 1;
    }
    // Hover follows the pointer only when no press is captured.
    if (StereoMode && capture != static_cast<CmdTarget*>(this)) {
        const int row = RowFromPoint(x, y);
        SetHotItem(row >= 0 ? int(GetRowData(row)) : -1);
    }
    return NQListBox::OnMouseMove(flags, x, y);
}

void NQTree::Animate(float dt)
{
    // The timer counts down by dt: from 1 with dt = 0.016, it runs out on the 63rd update.
    if (m_longpresstimer <= 0)
        return;
    m_longpresstimer -= dt;
    if (m_longpresstimer > 0 || (m_pressflags & 0x2))
        return;
    // Both press bits are set, so the later button release is consumed and moves do not start a
    // second drag. Without an owner the press just ends.
    m_pressflags |= 0x3;
    if (owner) {
        EnsureRows();
        StartDrag();
    } else {
        ReleaseCapture();
        DisableUpdates();
    }
}

void NQTree::OnMouseLeave()
{
    if (StereoMode)
        SetHotItem(-1);
    NQListBox::OnMouseLeave();
}

CmdTarget* NQTree::SetFocus()
{
    // The selected item is repainted in the focused colour before the focus moves; Paint ignores
    // an empty selection.
    Paint(m_selected, m_focusedcolor);
    return CmdTarget::SetFocus();
}

void NQTree::OnFocusLost()
{
    // Losing focus stops updates, which ends a pending long press, and greys the selection.
    DisableUpdates();
    Paint(m_selected, m_unfocusedcolor);
}
