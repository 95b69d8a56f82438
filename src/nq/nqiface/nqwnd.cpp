// The widget base: tree, geometry, hit tests, drawing, properties, routing
// defaults and quad clipping.
#include "nq/nqiface/nqwnd.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Commands that every widget passes on to its parent.
bool IsUpCommand(int code)
{
    return (code >= CMD_THUMB_GRAB && code <= CMD_PAN_END) || code == CMD_SCROLL_INTO_VIEW;
}

// Moves on with every change that can turn a widget's visibility: a
// WF_SHOWN flag set or cleared, a widget linked or unlinked. A widget found
// visible notes the epoch; its note holds while the epoch stays.
uint32_t s_visibilityEpoch = 1;

void VisibilityChanged()
{
    if (++s_visibilityEpoch == 0)
        s_visibilityEpoch = 1;
}

} // namespace

int LowerKey(int key) { return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key; }

// Child id -> the first child with it and how many children have it.
// Children of one parent rarely share an id; when the first of several
// goes, its successor is found by walking on from it.
struct NQWnd::ChildIds {
    struct Entry {
        NQWnd* first;
        size_t count;
    };
    std::unordered_map<uint64_t, Entry> entries;
};

NQWnd::NQWnd(CmdTarget* owner, NQWnd* parent, WndKind kind)
    : CmdTarget(owner), m_parent(nullptr), m_firstchild(nullptr), m_lastchild(nullptr), m_prevsibling(nullptr),
      m_nextsibling(nullptr), m_flags(WF_SHOWN), m_hotkey(0), m_kind(kind), m_pointertarget(0), m_hover(0),
      m_clip{0, 0, 0, 0}, m_pos{0, 0}, m_size{0, 0}
{
    id = reinterpret_cast<uintptr_t>(static_cast<CmdTarget*>(this));
    if (parent)
        parent->AddChild(this);
    Show(true);
}

NQWnd::~NQWnd()
{
    // A hovered widget tells its owner the pointer left. A window's record
    // of its hovered child is a reference that clears itself, so a widget a
    // window names without the flag (a dialog shown inside another) needs
    // nothing here.
    if (m_hover)
        NQWndManager::ClearHover();
    NQWndManager::RemoveOverlay(this);
    if (m_parent && !m_parent->going)
        m_parent->OnChildDestroyed(this);
    if (m_parent)
        m_parent->Unlink(this);
    // A child may outlive this widget (an element class keeps its own part
    // for a later map); its owner reference to this widget clears itself.
    for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling)
        child->m_parent = nullptr;
    if (m_firstchild)
        VisibilityChanged();
    delete m_childids;
}

void NQWnd::operator delete(NQWnd* widget, std::destroying_delete_t)
{
    widget->PrepareDestruction();
    void* memory = dynamic_cast<void*>(widget);
    widget->~NQWnd();
    ::operator delete(memory);
}

// The pointer leaves first, while every handler it reaches is whole.
void NQWnd::PrepareDestruction()
{
    if (going)
        return;
    if (m_hover)
        NQWndManager::ClearHover();
    going = true;
}

NQObject* NQWnd::Clone() { return nullptr; }

void NQWnd::Animate(float) {}

void NQWnd::Draw(NQGL* gl)
{
    if (IsVisible())
        DrawChildren(gl);
}

// ---------------------------------------------------------------------------
// Flags and tree

void NQWnd::SetFlags(uint32_t flags)
{
    if ((flags ^ m_flags) & WF_SHOWN)
        VisibilityChanged();
    m_flags = flags;
}

void NQWnd::Show(bool shown)
{
    if (shown != ((m_flags & WF_SHOWN) != 0))
        VisibilityChanged();
    m_flags = shown ? (m_flags | WF_SHOWN) : (m_flags & ~WF_SHOWN);
}

void NQWnd::Disable(bool disabled) { m_flags = disabled ? (m_flags | WF_DISABLED) : (m_flags & ~WF_DISABLED); }

// Climbs to the first ancestor noted visible in this epoch (or to the top)
// and notes the widgets on the way: asking again, or asking for a child, is
// then one step until something changes.
bool NQWnd::IsVisible() const
{
    const NQWnd* known = this;
    for (; known && known->m_visiblemark != s_visibilityEpoch; known = known->m_parent)
        if (!(known->m_flags & WF_SHOWN))
            return false;
    for (const NQWnd* w = this; w != known; w = w->m_parent)
        w->m_visiblemark = s_visibilityEpoch;
    return true;
}

bool NQWnd::IsStaticKind() const
{
    switch (m_kind) {
    case WK_TEXT:
    case WK_3DVIEW:
    case WK_ICON:
    case WK_LABEL:
    case WK_SEGMENTED:
        return true;
    default:
        return false;
    }
}

void NQWnd::AddChild(NQWnd* child)
{
    if (child->m_parent == this)
        return;
    if (child->m_parent)
        child->m_parent->Unlink(child);
    VisibilityChanged();
    child->m_parent = this;
    child->m_prevsibling = m_lastchild;
    child->m_nextsibling = nullptr;
    if (m_lastchild)
        m_lastchild->m_nextsibling = child;
    else
        m_firstchild = child;
    m_lastchild = child;
    IndexChild(child);
}

// A child linked last comes after any other with its id.
void NQWnd::IndexChild(NQWnd* child)
{
    if (!m_childids)
        m_childids = new ChildIds;
    auto [it, fresh] = m_childids->entries.try_emplace(child->id, ChildIds::Entry{child, 1});
    if (!fresh)
        ++it->second.count;
}

// Called while child is still linked.
void NQWnd::UnindexChild(NQWnd* child)
{
    auto it = m_childids->entries.find(child->id);
    ChildIds::Entry& entry = it->second;
    if (--entry.count == 0) {
        m_childids->entries.erase(it);
        return;
    }
    if (entry.first != child)
        return;
    NQWnd* next = child->m_nextsibling;
    while (next->id != child->id)
        next = next->m_nextsibling;
    entry.first = next;
}

NQWnd* NQWnd::ChildWithId(uint64_t childId) const
{
    if (!m_childids)
        return nullptr;
    auto it = m_childids->entries.find(childId);
    return it == m_childids->entries.end() ? nullptr : it->second.first;
}

// Out of the parent's table under the old id, in under the new one, and
// first among its namesakes if it comes before them.
void NQWnd::SetId(uint64_t newId)
{
    if (newId == id)
        return;
    if (!m_parent) {
        id = newId;
        return;
    }
    m_parent->UnindexChild(this);
    id = newId;
    auto [it, fresh] = m_parent->m_childids->entries.try_emplace(id, ChildIds::Entry{this, 1});
    if (fresh)
        return;
    ++it->second.count;
    for (NQWnd* w = m_parent->m_firstchild; w != it->second.first; w = w->m_nextsibling)
        if (w == this) {
            it->second.first = this;
            return;
        }
}

void NQWnd::RemoveChild(NQWnd* child)
{
    if (child->m_parent == this)
        Unlink(child);
}

void NQWnd::Unlink(NQWnd* child)
{
    VisibilityChanged();
    UnindexChild(child);
    if (child->m_prevsibling)
        child->m_prevsibling->m_nextsibling = child->m_nextsibling;
    else
        m_firstchild = child->m_nextsibling;
    if (child->m_nextsibling)
        child->m_nextsibling->m_prevsibling = child->m_prevsibling;
    else
        m_lastchild = child->m_prevsibling;
    child->m_parent = nullptr;
    child->m_prevsibling = nullptr;
    child->m_nextsibling = nullptr;
}

// ---------------------------------------------------------------------------
// Geometry

void NQWnd::UpdateClipRect()
{
    float x1 = m_pos[0] + m_size[0], y1 = m_pos[1] + m_size[1];
    if (!m_parent) {
        m_clip[0] = m_pos[0];
        m_clip[1] = m_pos[1];
        m_clip[2] = x1;
        m_clip[3] = y1;
        return;
    }
    const float* pc = m_parent->m_clip;
    m_clip[0] = std::max(pc[0], m_pos[0]);
    m_clip[1] = std::max(pc[1], m_pos[1]);
    m_clip[2] = std::min(pc[2], x1);
    m_clip[3] = std::min(pc[3], y1);
}

// Cascades (a move or clip refresh passed down to the descendants) take
// one call per level for the first kCascadeNesting levels. The call at that
// depth keeps the rest on a list of its own, taking them in the same order,
// so a widget tree of any depth needs bounded stack; below that depth an
// override's work after the base call runs before the descendants' turn.
namespace {

constexpr int kCascadeNesting = 64;
int s_cascadeNesting = 0;

// A child to move from one place to another; skipped when it was placed
// anew by then (an override placing its parts after the base call), or
// deleted by a script an earlier move ran (a multiline that moves tells its
// owner where its text ends).
struct CascadeMove {
    CmdTargetRef<NQWnd> widget;
    float fromx, fromy, tox, toy;
};
std::vector<CascadeMove>* s_cascadeMoves = nullptr;
std::vector<NQWnd*>* s_cascadeClips = nullptr;

// The move walks: how deep MoveChildren calls nest, and the serial of the
// outermost one's walk.
int s_moveDepth = 0;
uint64_t s_moveSerial = 0;
uint64_t s_lastMoveSerial = 0;

struct MoveWalkScope {
    MoveWalkScope()
    {
        if (s_moveDepth++ == 0)
            s_moveSerial = ++s_lastMoveSerial;
    }
    ~MoveWalkScope()
    {
        if (--s_moveDepth == 0)
            s_moveSerial = 0;
    }
};

// Runs the steps of a cascade list last first; the steps each one adds
// are taken in the order added.
template <typename Step, typename Run>
void DrainCascade(std::vector<Step>* steps, std::vector<Step>** slot, Run run)
{
    std::reverse(steps->begin(), steps->end());
    *slot = steps;
    while (!steps->empty()) {
        Step step = steps->back();
        steps->pop_back();
        size_t before = steps->size();
        run(step);
        std::reverse(steps->begin() + static_cast<std::ptrdiff_t>(before), steps->end());
    }
    *slot = nullptr;
}

// Where a walk over parent's children goes on after a visit that may have
// run a script (which may delete or move any widget): from the visited
// child while it is still parent's, else from the one that followed it
// while that one is, else nowhere. Either is null once deleted.
NQWnd* ChildAfter(const NQWnd* parent, NQWnd* visited, NQWnd* following)
{
    if (visited && visited->m_parent == parent)
        return visited->m_nextsibling;
    if (following && following->m_parent == parent)
        return following;
    return nullptr;
}

// Calls visit(child) for each child of parent, first to last, going on as
// ChildAfter says. False when parent itself went.
template <typename Visit>
bool VisitChildren(NQWnd* parent, Visit visit)
{
    CmdTargetWatch self(parent);
    for (NQWnd* child = parent->m_firstchild; child;) {
        NQWnd* next = child->m_nextsibling;
        CmdTargetWatch visited(child), following(next);
        visit(child);
        if (!self.Alive())
            return false;
        child = ChildAfter(parent, visited.Alive() ? child : nullptr, following.Alive() ? next : nullptr);
    }
    return true;
}

// One parent whose children a drawing walk draws: the child drawn last
// and the sibling that followed it then (each null once deleted), and
// whether the child's OnChildDrawn is still due.
struct DrawFrame {
    explicit DrawFrame(NQWnd* p) : parent(p) {}
    CmdTargetRef<NQWnd> parent, child, following;
    bool started = false, due = false;
};

// The innermost drawing walk: its frames, and the widget whose Draw it is
// calling, which may hand its children over.
struct DrawWalkState {
    std::vector<DrawFrame>* frames;
    NQWnd* handoff;
};
DrawWalkState* s_drawWalk = nullptr;

}  // namespace

void NQWnd::UpdateClipRects()
{
    if (s_cascadeClips) {
        for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling)
            s_cascadeClips->push_back(child);
        return;
    }
    if (s_cascadeNesting < kCascadeNesting) {
        ++s_cascadeNesting;
        for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling) {
            child->UpdateClipRect();
            child->UpdateClipRects();
        }
        --s_cascadeNesting;
        return;
    }
    std::vector<NQWnd*> clips;
    for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling)
        clips.push_back(child);
    DrainCascade(&clips, &s_cascadeClips, [](NQWnd* w) {
        w->UpdateClipRect();
        w->UpdateClipRects();
    });
}

void NQWnd::SetPosition(float x, float y)
{
    float dx = x - m_pos[0], dy = y - m_pos[1];
    m_pos[0] = x;
    m_pos[1] = y;
    UpdateClipRect();
    MoveChildren(dx, dy);
}

uint64_t NQWnd::MoveWalk()
{
    return s_moveSerial;
}

void NQWnd::MoveChildren(float dx, float dy)
{
    MoveWalkScope walk;
    std::vector<CascadeMove> local;
    std::vector<CascadeMove>* moves = s_cascadeMoves ? s_cascadeMoves : &local;
    if (!s_cascadeMoves && s_cascadeNesting < kCascadeNesting) {
        ++s_cascadeNesting;
        VisitChildren(this, [dx, dy](NQWnd* child) {
            float cx, cy;
            child->GetPosition(&cx, &cy);
            child->SetPosition(cx + dx, cy + dy);
        });
        --s_cascadeNesting;
        return;
    }
    for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling) {
        float cx, cy;
        child->GetPosition(&cx, &cy);
        moves->push_back({child, cx, cy, cx + dx, cy + dy});
    }
    if (moves != &local)
        return;
    DrainCascade(&local, &s_cascadeMoves, [](const CascadeMove& m) {
        NQWnd* widget = m.widget;
        if (!widget)
            return;
        float cx, cy;
        widget->GetPosition(&cx, &cy);
        if (cx == m.fromx && cy == m.fromy)
            widget->SetPosition(m.tox, m.toy);
    });
}

// The change may run a script that deletes or moves any widget, this one
// included: the children are held by references that clear themselves, and
// one set apart comes back only while it is alive and still parentless (one
// the change placed elsewhere stays there); one left in comes back while it
// is still this widget's.
void NQWnd::WithChildrenApart(bool (*apart)(NQWnd* child), const std::function<void()>& change)
{
    std::vector<CmdTargetRef<NQWnd>> before;
    for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling)
        before.emplace_back(child);
    std::vector<bool> out(before.size());
    for (size_t i = 0; i < before.size(); ++i)
        if ((out[i] = apart(before[i])))
            Unlink(before[i]);
    CmdTargetWatch self(this);
    change();
    if (!self.Alive())
        return;
    // The old order back, children the change added after them.
    std::vector<NQWnd*> order;
    std::unordered_set<NQWnd*> kept;
    for (size_t i = 0; i < before.size(); ++i) {
        NQWnd* child = before[i];
        if (child && (child->m_parent == this || (out[i] && !child->m_parent))) {
            order.push_back(child);
            kept.insert(child);
        }
    }
    for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling)
        if (!kept.count(child))
            order.push_back(child);
    while (m_firstchild)
        Unlink(m_firstchild);
    for (NQWnd* child : order)
        AddChild(child);
}

void NQWnd::SetSize(float width, float height)
{
    m_size[0] = width;
    m_size[1] = height;
    UpdateClipRect();
    UpdateClipRects();
}

void NQWnd::GetPosition(float* x, float* y)
{
    *x = m_pos[0];
    *y = m_pos[1];
}

void NQWnd::GetSize(float* width, float* height)
{
    *width = m_size[0];
    *height = m_size[1];
}

// ---------------------------------------------------------------------------
// Hit tests and drawing

bool NQWnd::HitTest(float x, float y)
{
    return IsVisible() && x >= m_pos[0] && x < m_pos[0] + m_size[0] && y >= m_pos[1] &&
           y < m_pos[1] + m_size[1] && x >= m_clip[0] && x <= m_clip[2] && y >= m_clip[1] && y <= m_clip[3];
}

NQWnd* NQWnd::ChildFromPoint(float x, float y)
{
    if (!HitTest(x, y))
        return nullptr;
    for (NQWnd* child = m_lastchild; child; child = child->m_prevsibling) {
        if (child->m_flags & WF_DISABLED)
            continue;
        if (child->m_pointertarget) {
            if (child->HitTest(x, y))
                return child;
            continue;
        }
        NQWnd* found = child->ChildFromPoint(x, y);
        if (found && found->IsUsable())
            return found;
    }
    return this;
}

void NQWnd::DrawChildren(NQGL* gl)
{
    if (s_drawWalk && s_drawWalk->handoff == this) {
        s_drawWalk->handoff = nullptr;
        s_drawWalk->frames->emplace_back(this);
        return;
    }
    DrawWalk(gl, this);
}

// A frame per parent whose children are being drawn, the innermost last: a
// child whose Draw hands its children over gets a frame above its parent's,
// and the parent's walk goes on once that frame is done. A child's drawing
// may run a script that deletes widgets: a frame goes on as ChildAfter
// says, and ends when its parent went.
void NQWnd::DrawWalk(NQGL* gl, NQWnd* root)
{
    std::vector<DrawFrame> frames;
    DrawWalkState walk{&frames, nullptr};
    DrawWalkState* outer = s_drawWalk;
    s_drawWalk = &walk;
    frames.emplace_back(root);
    while (!frames.empty()) {
        DrawFrame& frame = frames.back();
        NQWnd* parent = frame.parent;
        if (!parent) {
            frames.pop_back();
            continue;
        }
        if (frame.due) {
            frame.due = false;
            if (NQWnd* child = frame.child; child && child->m_parent == parent) {
                parent->OnChildDrawn(gl, child);
                continue;
            }
        }
        NQWnd* child = frame.started ? ChildAfter(parent, frame.child, frame.following) : parent->m_firstchild;
        frame.started = true;
        if (!child) {
            frames.pop_back();
            continue;
        }
        frame.child = child;
        frame.following = child->m_nextsibling;
        if (!child->IsVisible())
            continue;
        frame.due = true;
        walk.handoff = child->DrawsChildrenLast() ? child : nullptr;
        child->Draw(gl);
        walk.handoff = nullptr;
    }
    s_drawWalk = outer;
}

// ---------------------------------------------------------------------------
// Properties

void NQWnd::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_X:
        SetPosition(*static_cast<const float*>(value), m_pos[1]);
        break;
    case PROP_Y:
        SetPosition(m_pos[0], *static_cast<const float*>(value));
        break;
    case PROP_WIDTH:
        SetSize(*static_cast<const float*>(value), m_size[1]);
        break;
    case PROP_HEIGHT:
        SetSize(m_size[0], *static_cast<const float*>(value));
        break;
    case PROP_HOTKEY:
        m_hotkey = *static_cast<const int32_t*>(value);
        break;
    case PROP_FLAGS:
        SetFlags(*static_cast<const uint32_t*>(value));
        break;
    default:
        break;
    }
}

int NQWnd::GetProperty(int code, void* out)
{
    const float floats[] = {m_pos[0], m_pos[1], m_size[0], m_size[1]};
    switch (code) {
    case PROP_X:
    case PROP_Y:
    case PROP_WIDTH:
    case PROP_HEIGHT:
        *static_cast<float*>(out) = floats[code - PROP_X];
        return PT_FLOAT;
    case PROP_HOTKEY:
        *static_cast<int32_t*>(out) = m_hotkey;
        return PT_INT;
    case PROP_FLAGS:
        *static_cast<int32_t*>(out) = static_cast<int32_t>(m_flags);
        return PT_INT;
    case PROP_KIND:
        *static_cast<int32_t*>(out) = m_kind;
        return PT_INT;
    case PROP_SCROLL_STATE:
    case PROP_PAN:
        return m_parent ? m_parent->GetProperty(code, out) : PT_NONE;
    default:
        return PT_NONE;
    }
}

void NQWnd::SetColorProperty(int code, const float* rgba)
{
    float linear[4];
    SRGBToLinearColor(rgba, linear);
    WndFloats record{linear};
    SetProperty(code, &record);
}

void NQWnd::SetForeColor(const float* rgba) { SetColorProperty(PROP_FORECOLOR, rgba); }
void NQWnd::SetBackColor(const float* rgba) { SetColorProperty(PROP_BACKCOLOR, rgba); }
void NQWnd::SetHoverColor(const float* rgba) { SetColorProperty(PROP_HOVER_COLOR, rgba); }

// ---------------------------------------------------------------------------
// Routing defaults

void NQWnd::OnCommand(uint64_t, int code, CmdArg a, CmdArg b)
{
    if (IsUpCommand(code) && m_parent && !m_parent->going)
        m_parent->OnCommand(id, code, a, b);
}

int NQWnd::OnChar(int, int) { return 0; }

namespace {

// The hot keys being given, innermost first; each entry lives on the stack
// of the RouteHotKey call that gives it. Game thread only.
struct HotKeyRoute {
    int key;  // in lower case
    const HotKeyRoute* outer;
};
const HotKeyRoute* s_hotKeyRoutes = nullptr;

}  // namespace

int NQWnd::RouteHotKey(NQWnd* target, int key, int down, uint32_t mods)
{
    HotKeyRoute route{LowerKey(key), s_hotKeyRoutes};
    s_hotKeyRoutes = &route;
    int answer = target->OnKey(key, down, mods);
    s_hotKeyRoutes = route.outer;
    return answer;
}

bool NQWnd::IsRoutingHotKey(int key)
{
    int lower = LowerKey(key);
    for (const HotKeyRoute* r = s_hotKeyRoutes; r; r = r->outer)
        if (r->key == lower)
            return true;
    return false;
}

int NQWnd::OnKey(int key, int down, uint32_t mods)
{
    if (down && !IsRoutingHotKey(key)) {
        int lower = LowerKey(key);
        for (NQWnd* child = m_firstchild; child; child = child->m_nextsibling) {
            int32_t hotkey = 0;
            if (child->IsUsable() && child->GetProperty(PROP_HOTKEY, &hotkey) == PT_INT && hotkey == lower)
                return RouteHotKey(child, key, down, mods);
        }
    }
    return m_parent ? m_parent->OnKey(key, down, mods) : 0;
}

int NQWnd::OnMouseMove(uint32_t, float, float) { return 0; }

int NQWnd::OnMouseButton(uint32_t, uint32_t, float, float) { return 0; }

void NQWnd::OnFocusLost() {}

void NQWnd::OnMouseEnter()
{
    m_hover = 1;
    Notify(CMD_MOUSE_ENTER);
}

void NQWnd::OnMouseLeave()
{
    if (!m_hover)
        return;
    m_hover = 0;
    Notify(CMD_MOUSE_LEAVE);
}

// ---------------------------------------------------------------------------
// Quad clipping

namespace {

// The clipped quad: screen edges and the texture values along x (A left,
// B right) and y (C top, D bottom).
struct ClippedQuad {
    float x0, y0, x1, y1;
    float a, b, c, d;
};

// Orientation picks which texture values run along the screen axes.
ClippedQuad ClipEdges(const float* rect, const float* tex, const float* clip, int orientation)
{
    const float s0 = tex[0], t0 = tex[1], s1 = tex[2], t1 = tex[3];
    float a = s0, b = s1, c = t0, d = t1;
    switch (orientation) {
    case 1: a = s1; b = s0; c = t0; d = t1; break;
    case 2: a = t1; b = t0; c = s0; d = s1; break;
    case 3: a = s1; b = s0; c = t1; d = t0; break;
    case 4: a = t0; b = t1; c = s1; d = s0; break;
    default: break;
    }
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    // Fractions always use the unclipped edges and values.
    auto along = [](float lo, float hi, float from, float to, float at) {
        return hi == lo ? from : from + (to - from) * (at - lo) / (hi - lo);
    };
    ClippedQuad q{x0, y0, x1, y1, a, b, c, d};
    if (clip[0] > x0) {
        q.x0 = clip[0];
        q.a = along(x0, x1, a, b, clip[0]);
    }
    if (clip[1] > y0) {
        q.y0 = clip[1];
        q.c = along(y0, y1, c, d, clip[1]);
    }
    if (x1 > clip[2]) {
        q.x1 = clip[2];
        q.b = along(x0, x1, a, b, clip[2]);
    }
    if (y1 > clip[3]) {
        q.y1 = clip[3];
        q.d = along(y0, y1, c, d, clip[3]);
    }
    return q;
}

void SetVertex(float (*positions)[3], float (*texcoords)[2], int i, float x, float y, float s, float t)
{
    positions[i][0] = x;
    positions[i][1] = y;
    texcoords[i][0] = s;
    texcoords[i][1] = t;
}

} // namespace

void ClipQuad(const float* rect, const float* tex, const float* clip, int orientation, float (*positions)[3],
              float (*texcoords)[2])
{
    ClippedQuad q = ClipEdges(rect, tex, clip, orientation);
    // Turned a quarter: the x-axis values become the t coordinate.
    bool quarter = orientation == 2 || orientation == 4;
    auto st = [quarter](float along, float down, float* s, float* t) {
        *s = quarter ? down : along;
        *t = quarter ? along : down;
    };
    const float xs[4] = {q.x0, q.x1, q.x0, q.x1}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
    const float us[4] = {q.a, q.b, q.a, q.b}, vs[4] = {q.c, q.c, q.d, q.d};
    for (int i = 0; i < 4; ++i) {
        float s, t;
        st(us[i], vs[i], &s, &t);
        SetVertex(positions, texcoords, i, xs[i], ys[i], s, t);
    }
}

void ClipQuadFan(const float* rect, const float* tex, const float* clip, float (*positions)[3],
                 float (*texcoords)[2])
{
    ClippedQuad q = ClipEdges(rect, tex, clip, 0);
    SetVertex(positions, texcoords, 0, q.x0, q.y0, q.a, q.c);
    SetVertex(positions, texcoords, 1, q.x1, q.y0, q.b, q.c);
    SetVertex(positions, texcoords, 2, q.x1, q.y1, q.b, q.d);
    SetVertex(positions, texcoords, 3, q.x0, q.y1, q.a, q.d);
}

void ClipGridLines(float* lines, float* values, float lo, float hi)
{
    float p[4], v[4];
    std::copy(lines, lines + 4, p);
    std::copy(values, values + 4, v);
    auto valueAt = [&](float e) {
        if (e <= p[0])
            return v[0];
        for (int k = 0; k < 3; ++k)
            if (e <= p[k + 1])
                return p[k + 1] == p[k] ? v[k + 1] : v[k] + (v[k + 1] - v[k]) * (e - p[k]) / (p[k + 1] - p[k]);
        return v[3];
    };
    for (int i = 0; i < 4; ++i) {
        if (lines[i] < lo) {
            lines[i] = lo;
            values[i] = valueAt(lo);
        } else if (lines[i] > hi) {
            lines[i] = hi;
            values[i] = valueAt(hi);
        }
    }
}

void SetMaterialTexture(NQMaterial& material, NQTexture* texture)
{
    if (texture)
        ++texture->refcount;
    if (material.texturemap && CurrentSupervisor())
        CurrentSupervisor()->ReleaseTexture(material.texturemap);
    material.texturemap = texture;
}

bool SetMaterialProperty(NQMaterial& material, int code, const void* value)
{
    switch (code) {
    case PROP_FORECOLOR:
    case PROP_BACKCOLOR:
        memcpy(material.diffuse, static_cast<const WndFloats*>(value)->values, sizeof material.diffuse);
        return true;
    case PROP_MATERIAL_FLAGS:
        material.flags = uint32_t(*static_cast<const int32_t*>(value)) | 0xc;
        return true;
    default:
        return false;
    }
}

int GetMaterialProperty(const NQMaterial& material, int code, void* out)
{
    switch (code) {
    case PROP_FORECOLOR:
    case PROP_BACKCOLOR:
        memcpy(static_cast<WndFloats*>(out)->values, material.diffuse, sizeof material.diffuse);
        return PT_RECORD;
    case PROP_IMAGE: {
        const NQTexture* t = material.texturemap;
        *static_cast<const char**>(out) = t && t->name ? t->name : "";
        return PT_STRING;
    }
    case PROP_MATERIAL_FLAGS:
        *static_cast<int32_t*>(out) = int32_t(material.flags);
        return PT_INT;
    default:
        return PT_NONE;
    }
}
