// The tree element "tree": a canvas element whose widget holds an NQiupTree,
// which wraps the widget kit's NQTree. Nodes are addressed by index in
// display order (0 the root); a node number missing from an attribute name
// means -1, the selected node. The tree's owner commands become callbacks:
//
//   161 unselected  SELECTION_CB(e, old node, 0)   166 expanded   BRANCHOPEN_CB(e, node)
//   162 selected    SELECTION_CB(e, node, 1)       167 collapsed  BRANCHCLOSE_CB(e, node)
//   163 right click RIGHTCLICK_CB(e, node)         168 drag       BEGINDRAG_CB(e, node)
//   164 activate    RENAMENODE_CB(e, node, text)
//
// Ownership: the record lives from CREATE to DESTROY and is found through a
// registry keyed by the element (TREE_DATA names it too, but a script can
// overwrite attributes). The record owns the NQiupTree, made at CREATE so
// nodes can be added before the element maps; MAP hangs it under the
// element's canvas widget. A callback may destroy the element while the
// NQTree is still inside the event that raised it: the NQiupTree is then
// only detached, and deleted when the event returns (m_busy).
//
// User ids: a node's user pointer holds the id (the Lua binding's registry
// reference plus 1). The tree never copies one node's id onto another. When
// nodes are deleted (DELNODE, or the element destroyed) the ids they carry
// are let go of here: with the element's Lua state open, each id's registry
// reference is released and its entry in iup.IUPTREEREFTABLE removed when
// the entry still names that id, as the binding itself does when a node is
// cleared. Game thread only.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "iup/qdwidgets.h"
#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqtree.h"

namespace {

constexpr WndKind kTreeKind = static_cast<WndKind>(14);
constexpr int kDefaultWidth = 200;
constexpr int kDefaultHeight = 100;
// Depths beyond the node count mean nothing; the bound keeps the tree's
// depth arithmetic (a child one deeper than its branch) in range.
constexpr int kMaxDepth = kMaxTreeItems;

class NQiupTree;

struct qdTreeData {
    char empty[1] = {0};   // what TREE_DATA reads as text: ""
    Ihandle* element = nullptr;
    NQiupTree* widget = nullptr;
    bool inlookup = false;   // the inner tree has its s_wndlookup entry
};

std::map<Ihandle*, qdTreeData*> gRecords;

qdTreeData* Data(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end()) {
        LogOrPrintf("tree: element %p has no tree record; ignored\n", static_cast<void*>(e));
        return nullptr;
    }
    return it->second;
}

// Holds the NQiupTree alive while an event of its inner tree runs.
class BusyScope {
public:
    explicit BusyScope(NQiupTree* widget);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    NQiupTree* m_widget;
};

// The NQTree whose event entry points hold its NQiupTree alive: the
// callbacks these events raise may destroy the element.
class InnerTree : public NQTree {
public:
    InnerTree(NQiupTree* outer) : NQTree(nullptr, nullptr), m_outer(outer) {}
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void Animate(float dt) override;
    CmdTarget* SetFocus() override;

private:
    NQiupTree* m_outer;
};

class NQiupTree : public NQWnd {
public:
    NQiupTree() : NQWnd(nullptr, nullptr, kTreeKind), m_tree(this)
    {
        m_tree.SetOwner(this);
        AddChild(&m_tree);
        m_tree.SetFontSize(qdMetrics.fontsize);
        Show(true);
    }

    void SetFlags(uint32_t flags) override
    {
        NQWnd::SetFlags(flags);
        m_tree.SetFlags(flags | WF_FOCUSABLE);
    }
    void SetPosition(float x, float y) override { NQWnd::SetPosition(x, y); }
    void SetSize(float width, float height) override
    {
        m_size[0] = width;
        m_size[1] = height;
        UpdateClipRect();
        UpdateClipRects();
        m_tree.NQListBox::SetSize(width, height);
    }
    void SetProperty(int code, const void* value) override { m_tree.SetProperty(code, value); }
    int GetProperty(int code, void* out) override
    {
        return code == PROP_PAN ? NQWnd::GetProperty(code, out) : m_tree.GetProperty(code, out);
    }
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    CmdTarget* SetFocus() override { return m_tree.SetFocus(); }

    InnerTree m_tree;
    qdTreeData* m_record = nullptr;   // null once the element is gone
    int m_busy = 0;
    bool m_doomed = false;            // delete when m_busy drops to 0
};

BusyScope::BusyScope(NQiupTree* widget) : m_widget(widget) { ++m_widget->m_busy; }

BusyScope::~BusyScope()
{
    if (--m_widget->m_busy == 0 && m_widget->m_doomed)
        delete m_widget;
}

int InnerTree::OnKey(int key, int down, uint32_t mods)
{
    BusyScope busy(m_outer);
    return NQTree::OnKey(key, down, mods);
}

int InnerTree::OnMouseMove(uint32_t flags, float x, float y)
{
    BusyScope busy(m_outer);
    return NQTree::OnMouseMove(flags, x, y);
}

int InnerTree::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    BusyScope busy(m_outer);
    return NQTree::OnMouseButton(buttons, flags, x, y);
}

void InnerTree::Animate(float dt)
{
    BusyScope busy(m_outer);
    NQTree::Animate(dt);
}

CmdTarget* InnerTree::SetFocus()
{
    BusyScope busy(m_outer);
    return NQTree::SetFocus();
}

// ---- Commands to callbacks ----------------------------------------------------------

using NodeFn = int (*)(Ihandle*, int);
using SelectionFn = int (*)(Ihandle*, int, int);
using RenameFn = int (*)(Ihandle*, int, char*);

// The element's callback, looked up in its own table only.
template <typename Fn>
Fn OwnCallback(Ihandle* e, const char* name)
{
    return qdCallbackFind<Fn>(iupGetEnv(e, name), name);
}

int CommandNode(const NQTree& tree, CmdArg a)
{
    int64_t node = a.Int();
    if (node < 0)
        return tree.GetSelectedItem();
    return node > INT32_MAX ? -1 : static_cast<int>(node);
}

void NQiupTree::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    if (id != m_tree.id || !m_record) {
        // Orphaned by an unmap, the widget has no owner to pass anything to.
        if (m_parent)
            NQWnd::OnCommand(id, code, a, b);
        return;
    }
    Ihandle* e = m_record->element;
    int node = CommandNode(m_tree, a);
    BusyScope busy(this);
    switch (code) {
    case CMD_ITEM_UNSELECTED:
    case CMD_ITEM_SELECTED:
        if (auto cb = OwnCallback<SelectionFn>(e, "SELECTION_CB"))
            cb(e, m_tree.GetSelectedItem(), code == CMD_ITEM_SELECTED ? 1 : 0);
        break;
    case CMD_ITEM_RIGHTCLICK:
        if (auto cb = OwnCallback<NodeFn>(e, "RIGHTCLICK_CB"))
            cb(e, node);
        break;
    case CMD_ITEM_ACTIVATE:
        if (auto cb = OwnCallback<RenameFn>(e, "RENAMENODE_CB")) {
            int selected = m_tree.GetSelectedItem();
            cb(e, selected, const_cast<char*>(m_tree.GetItemText(selected)));
        }
        break;
    case CMD_EXPANDED:
        if (auto cb = OwnCallback<NodeFn>(e, "BRANCHOPEN_CB"))
            cb(e, node);
        break;
    case CMD_COLLAPSED:
        if (auto cb = OwnCallback<NodeFn>(e, "BRANCHCLOSE_CB"))
            cb(e, node);
        break;
    case CMD_ROW_DRAG:
        if (auto cb = OwnCallback<NodeFn>(e, "BEGINDRAG_CB"))
            cb(e, node);
        break;
    default:
        NQWnd::OnCommand(id, code, a, b);
        break;
    }
}

// ---- User ids -------------------------------------------------------------------------

int IdOf(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

// Releases Lua user id `id` (registry reference id - 1) and its reference
// table entry when that entry still names this id. Raw accesses only: no
// script code runs.
void ReleaseLuaId(lua_State* L, int id)
{
    if (id <= 0)
        return;
    int top = lua_gettop(L);
    lua_pushstring(L, "iup");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "IUPTREEREFTABLE");
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    int table = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, id - 1);
    if (lua_istable(L, table) && !lua_isnil(L, -1)) {
        lua_pushvalue(L, -1);
        lua_rawget(L, table);
        bool current = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == id;
        lua_pop(L, 1);
        if (current) {
            lua_pushnil(L);
            lua_rawset(L, table);
        }
    }
    lua_settop(L, top);
    luaL_unref(L, LUA_REGISTRYINDEX, id - 1);
}

// Clears the ids of the nodes and lets the Lua side's references go.
void ReleaseIds(Ihandle* e, NQTree& tree, const std::vector<int>& nodes)
{
    lua_State* L = iuplua_getstate(e);
    for (int node : nodes) {
        int id = IdOf(tree.GetItemData(node));
        if (!id)
            continue;
        tree.SetItemData(node, nullptr);
        if (L)
            ReleaseLuaId(L, id);
    }
}

// One past the last descendant of node i.
int SubtreeEnd(const NQTree& tree, int i)
{
    int end = i + 1;
    while (end < tree.GetItemCount() && tree.m_items[size_t(end)].depth > tree.m_items[size_t(i)].depth)
        ++end;
    return end;
}

void AppendRange(std::vector<int>* nodes, int first, int end)
{
    for (int i = first; i < end; ++i)
        nodes->push_back(i);
}

// The nodes that NQTree::RemoveNodes(index, mode) deletes, found before it
// runs so their ids can be released while the indices still hold.
std::vector<int> DoomedNodes(const NQTree& tree, int index, int mode)
{
    std::vector<int> nodes;
    int count = tree.GetItemCount();
    int i = index < 0 ? tree.GetSelectedItem() : index;
    bool valid = i >= 0 && i < count;
    bool leaf = valid && (tree.m_items[size_t(i)].flags & NQTreeItem::LEAF);
    if (mode == 1 && valid && leaf)
        nodes.push_back(i);
    else if (mode == 1 && valid && i > 0)
        AppendRange(&nodes, i, SubtreeEnd(tree, i));
    else if (mode == 0 && valid && !leaf)
        AppendRange(&nodes, i + 1, SubtreeEnd(tree, i));
    else if (mode == 3 && count > 0 && !(tree.m_items[0].flags & NQTreeItem::LEAF))
        AppendRange(&nodes, 1, SubtreeEnd(tree, 0));
    else if (mode == 2)
        for (int j = 1; j < count;) {
            if (!(tree.m_items[size_t(j)].flags & NQTreeItem::MARK)) {
                ++j;
                continue;
            }
            int end = (tree.m_items[size_t(j)].flags & NQTreeItem::LEAF) ? j + 1 : SubtreeEnd(tree, j);
            AppendRange(&nodes, j, end);
            j = end;
        }
    return nodes;
}

std::vector<int> AllNodes(const NQTree& tree)
{
    std::vector<int> nodes;
    AppendRange(&nodes, 0, tree.GetItemCount());
    return nodes;
}

// ---- Class methods --------------------------------------------------------------------

Ihandle* Create(Iclass*, void**)
{
    Ihandle* e = IupCanvas(nullptr);
    if (!e)
        return nullptr;
    IupStoreAttribute(e, "ACTION", "");
    auto* d = new qdTreeData;
    d->element = e;
    d->widget = new NQiupTree;
    d->widget->m_record = d;
    iupSetEnv(e, "TREE_DATA", d->empty);
    gRecords[e] = d;
    return e;
}

void DestroyTree(Ihandle* e)
{
    qdTreeData* d = Data(e);
    if (!d)
        return;
    NQiupTree* w = d->widget;
    ReleaseIds(e, w->m_tree, AllNodes(w->m_tree));
    if (d->inlookup)
        qdWndLookupErase(&w->m_tree);
    w->m_record = nullptr;
    if (w->m_busy) {
        // An event of the tree is still running: it deletes the widget.
        if (w->m_parent)
            w->m_parent->RemoveChild(w);
        w->owner = nullptr;
        w->m_doomed = true;
    } else {
        delete w;
    }
    gRecords.erase(e);
    iupSetEnv(e, "TREE_DATA", nullptr);
    delete d;
}

int SetNaturalSize(Ihandle* e)
{
    int w = 0, h = 0;
    qdGetUserSize(e, &w, &h);
    e->expand = qdExpandFromAttribute(e);
    iupSetNaturalWidth(e, w ? w : kDefaultWidth);
    iupSetNaturalHeight(e, h ? h : kDefaultHeight);
    return 3;
}

int SetCurrentSize(Ihandle* e, int width, int height)
{
    iupSetCurrentWidth(e, width);
    iupSetCurrentHeight(e, height);
    return 0;
}

void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    auto* canvas = static_cast<NQWnd*>(e->handle);
    qdTreeData* d = Data(e);
    if (!canvas || !d)
        return;
    int ox = 0, oy = 0;
    qdGetClientOrigin(canvas->m_parent, &ox, &oy);
    float px = static_cast<float>(0LL + ox + x), py = static_cast<float>(0LL + oy + y);
    float w = static_cast<float>(e->currentwidth), h = static_cast<float>(e->currentheight);
    for (NQWnd* widget : {canvas, static_cast<NQWnd*>(d->widget)}) {
        widget->SetPosition(px, py);
        widget->SetSize(w, h);
    }
}

void SetDisabled(NQWnd* widget, bool disabled)
{
    widget->SetFlags(disabled ? widget->m_flags | WF_DISABLED : widget->m_flags & ~WF_DISABLED);
}

// The look read at map time, before the element gets its canvas.
void ApplyLook(Ihandle* e, NQiupTree* w)
{
    float border[4];
    const char* bordercolor = iupGetEnv(e, "BORDERCOLOR");
    qdParseColor(bordercolor ? bordercolor : qdBorderColor, border);
    w->m_tree.SetBorderColor(border);
    if (iupCheck(e, "BORDER") != 1)
        w->SetFlags(w->m_flags & ~WF_BORDER);
    if (const char* image = IupGetAttribute(e, "IMAGE"))
        w->SetProperty(PROP_IMAGE, &image);
    const char* mx = IupGetAttribute(e, "MARGINX");
    const char* my = IupGetAttribute(e, "MARGINY");
    const float margins[2] = {mx ? static_cast<float>(atof(mx)) : 0, my ? static_cast<float>(atof(my)) : 0};
    qdApplySetter(&w->m_tree, QDS_MARGINS, margins, 2);
    if (iupCheck(e, "ACTIVE") == 0)
        SetDisabled(w, true);
    qdApplyForeColor(w, IupGetAttribute(e, "FGCOLOR"));
    qdApplyColor(w, IupGetAttribute(e, "BGCOLOR"));
    if (OwnCallback<NodeFn>(e, "BEGINDRAG_CB"))
        w->SetFlags(w->m_flags | WF_LONGPRESS);
}

int Map(Ihandle* e, Ihandle* parent)
{
    qdTreeData* d = Data(e);
    if (!d) {
        qdMapAsPlainCanvas(e);
        return 0;
    }
    NQiupTree* w = d->widget;
    ApplyLook(e, w);
    iupSetEnv(e, "BORDER", "NO");
    iupCpiDefaultMap(e, parent);
    auto* canvas = static_cast<NQWnd*>(e->handle);
    if (!canvas)
        return 0;
    int cw = 0, ch = 0;
    qdGetCharSize(e, &cw, &ch);
    w->m_tree.SetFontSize(static_cast<float>(ch));
    canvas->AddChild(w);
    w->SetOwner(canvas);
    qdWndLookupInsert(e, &w->m_tree);
    d->inlookup = true;
    return 0;
}

// ---- Reading attributes ----------------------------------------------------------------

// The node after a prefix: none gives -1; text that is no number gives
// false, so names that merely start like a node attribute (PARENTDIALOG)
// go on to the driver.
bool NodeAfter(const char* name, const char* prefix, int* node)
{
    size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0)
        return false;
    const char* rest = name + n;
    if (!*rest) {
        *node = -1;
        return true;
    }
    char* end = nullptr;
    long long v = strtoll(rest, &end, 10);
    if (end == rest || *end)
        return false;
    *node = qdSat(v);
    return true;
}

char* Number(char* buffer, size_t size, int value)
{
    snprintf(buffer, size, "%d", value);
    return buffer;
}

char* ColorText(NQTree& tree, int node)
{
    static char buffer[64];
    const NQTreeItem* item = tree.GetItem(node);
    if (!item) {
        snprintf(buffer, sizeof buffer, "0 0 0 0");
        return buffer;
    }
    float srgb[4];
    LinearToSRGBColor(item->colour, srgb);
    snprintf(buffer, sizeof buffer, "%d %d %d %d", qdSat(srgb[0] * 255.0f), qdSat(srgb[1] * 255.0f),
             qdSat(srgb[2] * 255.0f), qdSat(srgb[3] * 255.0f));
    return buffer;
}

// The tree's answer for a node attribute in *out (null included); false
// when name is none of them.
bool NodeGetAttr(NQTree& tree, const char* name, char** out)
{
    static char value[16], depth[16], parent[16];
    int node = -1;
    char* answer = nullptr;
    if (NodeAfter(name, "VALUE", &node)) {
        answer = Number(value, sizeof value, tree.GetSelectedItem());
    } else if (NodeAfter(name, "NAME", &node)) {
        answer = const_cast<char*>(tree.GetItemText(node));
    } else if (NodeAfter(name, "KIND", &node)) {
        int leaf = tree.IsLeaf(node);
        answer = const_cast<char*>(leaf == 0 ? "BRANCH" : leaf == 1 ? "LEAF" : nullptr);
    } else if (NodeAfter(name, "DEPTH", &node)) {
        answer = Number(depth, sizeof depth, tree.GetItemDepth(node));
    } else if (NodeAfter(name, "STATE", &node)) {
        int expanded = tree.IsExpanded(node);
        answer = const_cast<char*>(expanded == 1 ? "EXPANDED" : expanded == 0 ? "COLLAPSED" : nullptr);
    } else if (NodeAfter(name, "PARENT", &node)) {
        answer = Number(parent, sizeof parent, tree.GetParentItem(node));
    } else if (NodeAfter(name, "COLOR", &node)) {
        answer = ColorText(tree, node);
    } else if (strcmp(name, "ADDEXPANDED") == 0) {
        answer = const_cast<char*>(tree.m_defaultexpanded == 1 ? "YES" : "NO");
    } else {
        return false;
    }
    *out = answer;
    return true;
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    auto it = gRecords.find(e);
    if (it == gRecords.end())
        return iupCpiDefaultGetAttr(e, name);
    char* value = nullptr;
    return NodeGetAttr(it->second->widget->m_tree, name, &value) ? value : iupCpiDefaultGetAttr(e, name);
}

// ---- Setting attributes ----------------------------------------------------------------

int ReadNumber(const char* value)
{
    int n = 0;
    qdReadInt(value, &n);
    return n;
}

// An image attribute's value: an image element's texture, else a file name.
const char* ImageName(const char* value)
{
    Ihandle* image = value ? IupGetHandle(value) : nullptr;
    if (image && iupIsType(image, IUP_TYPE_IMAGE))
        return qdGetImageTexture(image, 0);
    return value;
}

void ScrollToTop(NQTree& tree, int node)
{
    const NQTreeItem* item = node >= 0 ? tree.GetItem(node) : nullptr;
    if (!item)
        return;
    if (tree.m_rebuild) {
        tree.m_rebuild = 0;
        tree.RebuildRows();
        if (!tree.ArrangeRows())
            return;
    }
    if (item->row < 0)
        return;
    float y = 0;
    for (int row = 0; row < item->row; ++row)
        y += tree.GetRowHeight(row) + tree.m_spacing;
    tree.ScrollToY(y);
}

void DeleteNodes(Ihandle* e, NQTree& tree, int node, const char* value)
{
    static const struct {
        const char* name;
        int mode;
    } kModes[] = {{"SELECTED", 1}, {"CHILDREN", 0}, {"MARKED", 2}, {"ALL", 3}};
    for (const auto& m : kModes)
        if (value && strcmp(value, m.name) == 0) {
            ReleaseIds(e, tree, DoomedNodes(tree, node, m.mode));
            tree.RemoveNodes(node, m.mode);
            return;
        }
}

// VALUE: the selection moves without the tree's notification; SELECTION_CB
// is raised around it. Either call may destroy the element.
void SelectNode(Ihandle* e, const char* value)
{
    qdTreeData* d = Data(e);
    if (!d || !value)
        return;
    int node = ReadNumber(value);
    auto cb = OwnCallback<SelectionFn>(e, "SELECTION_CB");
    if (cb) {
        cb(e, d->widget->m_tree.GetSelectedItem(), 0);
        auto it = gRecords.find(e);
        if (it == gRecords.end())
            return;
        d = it->second;
    }
    d->widget->m_tree.SelectItem(node, false);
    if (cb)
        cb(e, d->widget->m_tree.GetSelectedItem(), 1);
}

// The node attributes that take a number; false when name is none of them.
bool SetNodeAttr(Ihandle* e, qdTreeData* d, const char* name, const char* value)
{
    NQTree& tree = d->widget->m_tree;
    int node = -1;
    if (NodeAfter(name, "ADDLEAF", &node)) {
        if (value)
            tree.AddLeaf(node, value);
    } else if (NodeAfter(name, "ADDBRANCH", &node)) {
        if (value)
            tree.AddBranch(node, value);
    } else if (NodeAfter(name, "DEPTH", &node)) {
        if (value)
            tree.SetItemDepth(node, std::clamp(ReadNumber(value), 0, kMaxDepth));
    } else if (NodeAfter(name, "NAME", &node)) {
        tree.SetItemText(node, value);
    } else if (strcmp(name, "VALUE") == 0) {
        SelectNode(e, value);
    } else if (NodeAfter(name, "DELNODE", &node)) {
        DeleteNodes(e, tree, node, value);
    } else if (NodeAfter(name, "STATE", &node)) {
        int state = !value ? -1 : strcmp(value, "COLLAPSED") == 0 ? 0 : strcmp(value, "EXPANDED") == 0 ? 1 : -1;
        if (state >= 0) {
            BusyScope busy(d->widget);
            tree.SetExpanded(node, state);
        }
    } else if (NodeAfter(name, "COLOR", &node)) {
        float rgba[4];
        qdParseColor(value, rgba);
        tree.SetItemColor(node, rgba);
    } else {
        return false;
    }
    return true;
}

// The tree-wide images and the per-node ones; false when name is none.
bool SetImageAttr(Ihandle* e, NQTree& tree, const char* name, const char* value)
{
    int node = -1;
    if (strcmp(name, "IMAGELEAF") == 0) {
        tree.SetLeafImage(ImageName(value));
    } else if (strcmp(name, "IMAGEBRANCHCOLLAPSED") == 0) {
        tree.SetCollapsedImage(ImageName(value));
    } else if (strcmp(name, "IMAGEBRANCHEXPANDED") == 0) {
        tree.SetExpandedImage(ImageName(value));
    } else if (NodeAfter(name, "IMAGEEXPANDED", &node)) {
        if (name[13]) {
            tree.SetItemExpandedImage(node, ImageName(value));
            iupSetEnv(e, name, nullptr);
        }
    } else if (NodeAfter(name, "IMAGE", &node)) {
        if (name[5]) {
            tree.SetItemImage(node, ImageName(value));
            iupSetEnv(e, name, nullptr);
        }
    } else {
        return false;
    }
    return true;
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    qdTreeData* d = e ? Data(e) : nullptr;
    if (!d) {
        iupCpiDefaultSetAttr(e, name, value);
        return;
    }
    NQiupTree* w = d->widget;
    if (strncmp(name, "VISIBLE", 7) == 0) {
        iupCpiDefaultSetAttr(e, name, value);
        if (gRecords.count(e))
            w->Show(qdParseBoolean(value) != 0);
    } else if (strncmp(name, "ACTIVE", 6) == 0) {
        iupCpiDefaultSetAttr(e, name, value);
        if (gRecords.count(e))
            SetDisabled(w, qdParseBoolean(value) == 0);
    } else if (SetNodeAttr(e, d, name, value)) {
    } else if (strcmp(name, "ADDEXPANDED") == 0) {
        int on = qdParseBoolean(value);
        if (on >= 0)
            w->m_tree.m_defaultexpanded = on;
    } else if (strcmp(name, "SETTOP") == 0) {
        if (value)
            ScrollToTop(w->m_tree, ReadNumber(value));
    } else if (!SetImageAttr(e, w->m_tree, name, value)) {
        iupCpiDefaultSetAttr(e, name, value);
    }
}

// The tree of a tree element; null (logged) for anything else.
NQTree* TreeOf(Ihandle* e)
{
    qdTreeData* d = e ? Data(e) : nullptr;
    return d ? &d->widget->m_tree : nullptr;
}

}  // namespace

// ---- Registration and the tree functions -------------------------------------------------

void IupTreeOpen()
{
    iupCpiCreateClass("tree", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(DestroyTree)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

Ihandle* IupTree() { return IupCreate("tree"); }

namespace {

// "<name><node>" into buffer; the name is cut short to fit.
const char* NodeAttribute(char* buffer, size_t size, const char* name, int node)
{
    snprintf(buffer, size, "%s%d", name ? name : "", node);
    return buffer;
}

}  // namespace

void IupTreeSetAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    IupSetAttribute(e, NodeAttribute(attribute, sizeof attribute, name, node), value);
}

void IupTreeStoreAttribute(Ihandle* e, const char* name, int node, const char* value)
{
    char attribute[56];
    IupStoreAttribute(e, NodeAttribute(attribute, sizeof attribute, name, node), value);
}

char* IupTreeGetAttribute(Ihandle* e, const char* name, int node)
{
    char attribute[64];
    return IupGetAttribute(e, NodeAttribute(attribute, sizeof attribute, name, node));
}

int IupTreeGetInt(Ihandle* e, const char* name, int node)
{
    char attribute[64];
    return IupGetInt(e, NodeAttribute(attribute, sizeof attribute, name, node));
}

float IupTreeGetFloat(Ihandle* e, const char* name, int node)
{
    char attribute[64];
    return IupGetFloat(e, NodeAttribute(attribute, sizeof attribute, name, node));
}

void IupTreeSetfAttribute(Ihandle* e, const char* name, int node, const char* format, ...)
{
    static char value[1024];
    va_list args;
    value[0] = '\0';
    va_start(args, format);
    if (format)
        vsnprintf(value, sizeof value, format, args);
    va_end(args);
    IupTreeStoreAttribute(e, name, node, value);
}

int IupTreeSetUserId(Ihandle* e, int node, int id)
{
    NQTree* tree = TreeOf(e);
    if (!tree)
        return 0;
    tree->SetItemData(node, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    return 1;
}

int IupTreeGetUserId(Ihandle* e, int node)
{
    NQTree* tree = TreeOf(e);
    return tree ? IdOf(tree->GetItemData(node)) : 0;
}

int IupTreeGetId(Ihandle* e, int id)
{
    NQTree* tree = TreeOf(e);
    return tree ? tree->FindItemByData(reinterpret_cast<void*>(static_cast<intptr_t>(id))) : -1;
}
