// The tab control (see nqtabcontrol.h).
#include "nq/nqiface/nqtabcontrol.h"

#include <algorithm>

namespace {

// Tab ids are their index when added, so this id never matches a tab.
constexpr uint64_t kFillerId = 0xffffffff;
constexpr float kCaptionMargin = 20;
constexpr float kColumnTabHeight = 32;
const float kWhite[4] = {1, 1, 1, 1};

// The orientation for a side's images: top (1) and unknown sides give 0, left 4, bottom 3, right
// 2.
int32_t SideOrientation(int side)
{
    switch (side) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 0;
    }
}

}  // namespace

NQTabControl::NQTabControl(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_TABCONTROL), m_selected(0), m_style(0), m_materialflags(3), m_fontsize(16), m_side(1)
{
    m_flags = WF_FOCUSABLE | WF_SHOWN;
    m_pointertarget = 1;
    // The filler is a child, so it is laid out, styled and deleted together with the tabs.
    m_filler = new NQSegmentedIcon("images/new/int_tabbox_ur.tga", this, this);
    m_filler->SetId(kFillerId);
    m_filler->SetProperty(PROP_ORIENTATION, &m_style);
    m_filler->SetProperty(PROP_MATERIAL_FLAGS, &m_materialflags);
    // The segment sizes become the texture's pixel size so the border cells keep the texture's own
    // scale; SetSize with the current size then rebuilds the grid with them.
    m_filler->SetSegments(0.25f, 0.25f, 0.25f, 0.25f);
    if (NQTexture* t = m_filler->m_material.texturemap) {
        m_filler->m_segment[0] = float(t->width);
        m_filler->m_segment[1] = float(t->height);
    }
    m_filler->SetSize(m_filler->m_size[0], m_filler->m_size[1]);
}

NQTabControl::~NQTabControl()
{
    // m_tabs is emptied first so no entry points at a deleted button while the children go; the
    // filler is deleted in the loop too.
    PrepareDestruction();
    m_tabs.clear();
    while (NQWnd* child = m_firstchild) {
        RemoveChild(child);
        delete child;
    }
}

NQButton* NQTabControl::Tab(int n)
{
    // Indexes m_tabs directly, so an n out of range gives null.
    return n >= 0 && n < TabCount() ? m_tabs[size_t(n)] : nullptr;
}

void NQTabControl::OnChildDestroyed(NQWnd* child)
{
    auto it = std::find(m_tabs.begin(), m_tabs.end(), child);
    if (it != m_tabs.end())
        m_tabs.erase(it);
}

void NQTabControl::ApplyStyle(NQWnd* child)
{
    // E.g. with style 0 and side 3 (bottom), a tab gets 0x83 and the filler 3.
    int32_t style = m_style | SideOrientation(m_side) | (IsTab(child) ? 0x80 : 0);
    child->SetProperty(PROP_ORIENTATION, &style);
    child->SetProperty(PROP_MATERIAL_FLAGS, &m_materialflags);
}

int NQTabControl::AddTab(const char* caption)
{
    // The new tab's index is the count before it is added.
    int index = TabCount();
    NewTab(caption);
    // Laying out again places the new tab and shrinks the filler.
    SetSize(m_size[0], m_size[1]);
    return index;
}

int NQTabControl::AddTabs(const std::vector<std::string>& captions)
{
    int first = TabCount();
    for (const std::string& caption : captions)
        NewTab(caption.c_str());
    SetSize(m_size[0], m_size[1]);
    return first;
}

NQButton* NQTabControl::NewTab(const char* caption)
{
    int index = TabCount();
    auto* tab = new NQButton(caption, this, this);
    m_tabs.push_back(tab);
    const char* off = "images/new/int_tab_off.tga";
    const char* on = "images/new/int_tab_on.tga";
    tab->SetProperty(PROP_IMAGE, &off);
    tab->SetProperty(PROP_IMAGE_PRESSED, &on);
    tab->SetProperty(PROP_FONTSIZE, &m_fontsize);
    tab->SetId(uint64_t(index));
    ApplyStyle(tab);
    tab->SetTextColor(kWhite);
    // Only the first tab starts selected.
    int32_t selected = index == 0 ? 1 : 0;
    tab->SetProperty(PROP_SELECTED, &selected);
    return tab;
}

// Rows take each caption's width plus 20 and the control's height; columns
// are as wide as the widest caption plus 20 and 32 high.
void NQTabControl::SetSize(float width, float height)
{
    // The base goes first so m_size holds the new size below.
    NQWnd::SetSize(width, height);
    // First pass: g becomes the widest caption plus margin, which is the column width.
    float g = 0;
    for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
        if (IsTab(w))
            g = std::max(g, static_cast<NQButton*>(w)->GetCaptionWidth() + kCaptionMargin);
    // Second pass: tabs follow one another from the control's corner. E.g. at x 10 with width 300
    // and captions 60 and 80 wide, the tabs are 80 and 100 wide, the pen ends at 190, and the
    // filler is 120 wide at full height.
    float pen[2] = {m_pos[0], m_pos[1]};
    for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling) {
        if (!IsTab(w))
            continue;
        w->SetPosition(pen[0], pen[1]);
        if (Vertical()) {
            w->SetSize(g, kColumnTabHeight);
            pen[1] += kColumnTabHeight;
        } else {
            float tabWidth = static_cast<NQButton*>(w)->GetCaptionWidth() + kCaptionMargin;
            w->SetSize(tabWidth, m_size[1]);
            pen[0] += tabWidth;
        }
    }
    m_filler->SetPosition(pen[0], pen[1]);
    // In a column the filler is g wide and sits below the last tab; e.g. 3 tabs use 96 pixels and
    // the filler takes the rest of the height.
    m_filler->SetSize(Vertical() ? g : m_size[0] - (pen[0] - m_pos[0]), m_size[1] - (pen[1] - m_pos[1]));
}

void NQTabControl::SelectTab(int n)
{
    // An n with no tab unselects every tab and keeps m_selected.
    NQButton* chosen = Tab(n);
    for (int i = 0; NQButton* tab = Tab(i); ++i) {
        int32_t selected = tab == chosen ? 1 : 0;
        tab->SetProperty(PROP_SELECTED, &selected);
    }
    if (chosen)
        m_selected = n;
}

void NQTabControl::SetTabColor(int n, const float* rgba)
{
    // An n of 0 or more beyond the count changes nothing.
    if (n >= 0) {
        if (NQButton* tab = Tab(n))
            tab->SetTextColor(rgba);
        return;
    }
    for (NQButton* tab : m_tabs)
        tab->SetTextColor(rgba);
}

void NQTabControl::SetTabSide(int side)
{
    // An unchanged side does nothing, not even a relayout.
    if (side == m_side)
        return;
    m_side = side;
    for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
        ApplyStyle(w);
    // The side may switch between row and column, so the strip is laid out again.
    SetSize(m_size[0], m_size[1]);
}

void NQTabControl::SetFontSize(float pixels)
{
    m_fontsize = pixels;
    for (int i = 0; NQButton* tab = Tab(i); ++i)
        tab->SetProperty(PROP_FONTSIZE, &pixels);
    // Caption widths change with the font, so the strip is laid out again.
    SetSize(m_size[0], m_size[1]);
}

void NQTabControl::GetTabPosition(int n, float* x, float* y)
{
    NQButton* tab = Tab(n);
    *x = tab ? tab->m_pos[0] : 0;
    *y = tab ? tab->m_pos[1] : 0;
}

void NQTabControl::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ORIENTATION:
        m_style = *static_cast<const int32_t*>(value);
        for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
            ApplyStyle(w);
        return;
    case PROP_ADD_ITEM:
        AddTab(*static_cast<const char* const*>(value));
        return;
    case PROP_REMOVE_ITEM: {
        // Matched by id, not by position, and the filler never goes; the loop stops at the first
        // match because w is freed.
        uint64_t id = uint64_t(*static_cast<const int32_t*>(value));
        for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
            if (w != m_filler && w->id == id) {
                RemoveChild(w);
                OnChildDestroyed(w);   // out of the index, as a tab destroyed from outside
                delete w;
                break;
            }
        SetSize(m_size[0], m_size[1]);
        return;
    }
    case PROP_MATERIAL_FLAGS:
        m_materialflags = *static_cast<const int32_t*>(value);
        for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
            ApplyStyle(w);
        return;
    default:
        NQWnd::SetProperty(code, value);
    }
}

int NQTabControl::GetProperty(int code, void* out)
{
    if (code == PROP_ORIENTATION || code == PROP_MATERIAL_FLAGS) {
        *static_cast<int32_t*>(out) = code == PROP_ORIENTATION ? m_style : m_materialflags;
        return PT_INT;
    }
    return NQWnd::GetProperty(code, out);
}

void NQTabControl::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    // Pan commands go to the base, and any command other than a click is dropped.
    if (code >= CMD_PAN_BEGIN && code <= CMD_PAN_END) {
        NQWnd::OnCommand(id, code, a, b);
        return;
    }
    if (code != CMD_CLICK)
        return;
    int position = -1;
    // Tabs are matched by id but reported by position; after a removal the two can differ, e.g.
    // removing tab 0 puts id 1 at position 0.
    for (int i = 0; NQButton* tab = Tab(i); ++i) {
        int32_t selected = tab->id == id ? 1 : 0;
        tab->SetProperty(PROP_SELECTED, &selected);
        if (selected)
            position = i;
    }
    // A click from no tab leaves every tab unselected and sends nothing.
    if (position < 0)
        return;
    m_selected = position;
    Notify(CMD_TAB_SELECTED, m_selected);
}

int NQTabControl::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // Events without bit 0x8 are not handled.
    if (!(buttons & 0x8))
        return 0;
    // The first tab under the point, in child order, gets the event.
    for (NQWnd* w = m_firstchild; w; w = w->m_nextsibling)
        if (IsTab(w) && w->HitTest(x, y))
            return w->OnMouseButton(buttons, flags, x, y);
    return 0;
}
