// The dialog container: focus navigation, arrow groups, hot keys, pointer
// tracking, showing and hiding, and the draw offset.
#include "nq/nqiface/gdialog.h"

#include <tuple>
#include <vector>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"

bool IsFocusStop(const NQWnd* w) { return (w->m_flags & WF_FOCUSABLE) && w->IsUsable(); }

// Both walks keep their pending places on a stack of their own, so a tree of
// any depth takes bounded C stack.

// Depth first from w and its next siblings, each widget before its children.
NQWnd* FirstFocusable(NQWnd* w)
{
    std::vector<NQWnd*> resume;   // where each entered sibling chain goes on
    for (;;) {
        if (!w) {
            if (resume.empty())
                return nullptr;
            w = resume.back();
            resume.pop_back();
            continue;
        }
        if (IsFocusStop(w))
            return w;
        if (!w->m_pointertarget && w->m_firstchild) {
            resume.push_back(w->m_nextsibling);
            w = w->m_firstchild;
        } else {
            w = w->m_nextsibling;
        }
    }
}

// The mirror walk from w and its previous siblings, each widget after its
// children.
NQWnd* LastFocusable(NQWnd* w)
{
    std::vector<NQWnd*> pending;   // entered widgets, tested once their children are
    for (;;) {
        while (w) {
            if (!w->m_pointertarget && w->m_lastchild) {
                pending.push_back(w);
                w = w->m_lastchild;
                continue;
            }
            if (IsFocusStop(w))
                return w;
            w = w->m_prevsibling;
        }
        if (pending.empty())
            return nullptr;
        w = pending.back();
        pending.pop_back();
        if (IsFocusStop(w))
            return w;
        w = w->m_prevsibling;
    }
}

GDialog::GDialog(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_DIALOG), m_hoveredchild(nullptr), m_drawoffset{0, 0}, m_posted(0)
{
    m_flags &= ~WF_SHOWN;
}

// The parent is left by ~NQWnd, which first tells the parent (a list
// forgets the row the dialog was).
GDialog::~GDialog() { NQWndManager::ForgetWindow(this); }

// ---------------------------------------------------------------------------
// Showing and hiding

// Focus and hover handlers may run scripts that delete this dialog: each
// step below goes on only while it is alive.
void GDialog::ShowDialog(bool post)
{
    CmdTargetWatch self(this);
    if (!(m_flags & WF_DISABLED))
        SetFocus();
    if (!self.Alive())
        return;
    if (!IsVisible()) {
        Show(true);
        // A dialog hidden without HideDialog may still be on a post list;
        // entering a second one is refused by the engine object.
        if (post && m_post == -1) {
            AddPost(NQPOST_2D);
            m_posted = 1;
        }
    }
    ClearHoveredChild();
    if (self.Alive())
        OnShow();
}

void GDialog::HideDialog()
{
    if (m_posted)
        RemovePost(NQPOST_2D);
    m_posted = 0;
    CmdTargetWatch self(this);
    if (IsVisible()) {
        Show(false);
        OnHide();
        if (!self.Alive())
            return;
        if (CmdTarget::focus == static_cast<CmdTarget*>(this) && m_parent)
            m_parent->SetFocus();
        if (!self.Alive())
            return;
    }
    ClearHoveredChild();
}

void GDialog::ClearHoveredChild()
{
    NQWnd* child = m_hoveredchild;
    m_hoveredchild = nullptr;
    if (child)
        child->OnMouseLeave();
}

void GDialog::OnShow() {}
void GDialog::OnHide() {}
void GDialog::OnFocusLost() {}

// ---------------------------------------------------------------------------
// Hot keys

void GDialog::AddHotKey(int key, NQWnd* widget) { m_hotkeys.emplace(key, widget); }

void GDialog::RemoveHotKey(NQWnd* widget)
{
    std::erase_if(m_hotkeys, [widget](const auto& entry) { return entry.second == widget; });
}

int GDialog::HotKey(int key, int down, uint32_t mods)
{
    if (down && !IsRoutingHotKey(key)) {
        auto [first, last] = m_hotkeys.equal_range(key);
        if (first == last)
            std::tie(first, last) = m_hotkeys.equal_range(LowerKey(key));
        for (auto it = first; it != last; ++it)
            if (it->second && it->second->IsUsable())
                return RouteHotKey(it->second, key, down, mods);
    }
    return NQWnd::OnKey(key, down, mods);
}

// ---------------------------------------------------------------------------
// Focus navigation

NQWnd* GDialog::NextFocusable(NQWnd* current, bool forward)
{
    if (!current)
        return FirstFocusable(m_firstchild);
    NQWnd* root = current;
    while (root->m_parent)
        root = root->m_parent;
    NQWnd* found = nullptr;
    if (forward) {
        if (!current->m_pointertarget)
            found = FirstFocusable(current->m_firstchild);
        if (!found)
            found = FirstFocusable(current->m_nextsibling);
        for (NQWnd* a = current->m_parent; a && !found; a = a->m_parent)
            found = FirstFocusable(a->m_nextsibling);
        if (!found)
            found = FirstFocusable(root);
    } else {
        found = LastFocusable(current->m_prevsibling);
        for (NQWnd* a = current->m_parent; a && !found; a = a->m_parent)
            found = IsFocusStop(a) ? a : LastFocusable(a->m_prevsibling);
        if (!found)
            found = LastFocusable(root);
    }
    return found ? found : current;
}

NQWnd* GDialog::FocusedWidget()
{
    auto* w = dynamic_cast<NQWnd*>(CmdTarget::focus);
    return w == this ? nullptr : w;
}

int GDialog::NavigationKey(int key, uint32_t mods)
{
    bool backward = (mods & InputCode::ModShift) || key == InputCode::FocusBack || key == InputCode::DPadUp ||
                    key == InputCode::DPadLeft || key == InputCode::L1;
    NQWnd* target = CmdTarget::focus == static_cast<CmdTarget*>(this) ? FirstFocusable(m_firstchild)
                                                                      : NextFocusable(FocusedWidget(), !backward);
    if (target)
        target->SetFocus();
    return 1;
}

namespace {

bool IsNavigationKey(int key)
{
    switch (key) {
    case InputCode::Tab:
    case InputCode::FocusBack:
    case InputCode::FocusForward:
    case InputCode::DPadUp:
    case InputCode::DPadDown:
    case InputCode::DPadLeft:
    case InputCode::DPadRight:
    case InputCode::L1:
    case InputCode::R1:
        return true;
    default:
        return false;
    }
}

bool IsArrowKey(int key) { return key >= InputCode::LeftArrow && key <= InputCode::DownArrow; }

bool IsGroupStart(const NQWnd* w) { return (w->m_flags & WF_GROUP) != 0; }

// Neighbours among the siblings, wrapping around the parent's children.
NQWnd* After(NQWnd* w) { return w->m_nextsibling ? w->m_nextsibling : w->m_parent->m_firstchild; }
NQWnd* Before(NQWnd* w) { return w->m_prevsibling ? w->m_prevsibling : w->m_parent->m_lastchild; }

// A button of the toggle style (bit 0x200 of its style word).
bool IsToggleButton(NQWnd* w)
{
    int32_t style = 0;
    return w->m_kind == WK_BUTTON && w->GetProperty(PROP_ORIENTATION, &style) == PT_INT && (style & 0x200);
}

} // namespace

// The walks below end: the loops stop at the first group start or static
// widget, and the starting neighbour is one of them.
NQWnd* GDialog::ArrowTarget(NQWnd* focused, bool forward)
{
    if (!m_firstchild)
        return nullptr;
    NQWnd* s = focused ? focused : (forward ? m_firstchild : m_lastchild);
    if (forward) {
        NQWnd* n = After(s);
        if (!IsGroupStart(n) && !n->IsStaticKind())
            return n;
        for (NQWnd* w = n;;) {
            if (!IsGroupStart(w) && w->IsStaticKind())
                return focused;
            w = Before(w);
            if (IsGroupStart(w))
                return w;
        }
    }
    NQWnd* p = Before(s);
    if (!IsGroupStart(p) && !p->IsStaticKind())
        return p;
    for (NQWnd* w = After(p);;) {
        NQWnd* q = After(w);
        if (IsGroupStart(q))
            return w;
        if (q->IsStaticKind())
            return focused;
        w = q;
    }
}

int GDialog::ArrowKey(int key)
{
    NQWnd* focused = FocusedWidget();
    // Groups are made of the dialog's own children.
    if (focused && !focused->m_parent)
        focused = nullptr;
    bool forward = key == InputCode::RightArrow || key == InputCode::DownArrow;
    NQWnd* target = ArrowTarget(focused, forward);
    if (!target)
        return 1;
    CmdTargetWatch watch(target);   // the click's handlers may delete the toggle
    if (IsToggleButton(target)) {
        int32_t selected = 1;
        target->SetProperty(PROP_SELECTED, &selected);
        target->Notify(CMD_CLICK, 0);
    }
    if (watch.Alive())
        target->SetFocus();
    return 1;
}

int GDialog::OnKey(int key, int down, uint32_t mods)
{
    if (down && IsNavigationKey(key))
        return NavigationKey(key, mods);
    if (down && IsArrowKey(key))
        return ArrowKey(key);
    return HotKey(key, down, mods);
}

// ---------------------------------------------------------------------------
// Pointer

// The leave, enter and focus handlers may run scripts that delete this
// dialog or the child: each step goes on only while both are alive.
int GDialog::OnMouseMove(uint32_t flags, float x, float y)
{
    NQWnd* c = ChildFromPoint(x, y);
    if (c != m_hoveredchild) {
        CmdTargetWatch self(this), entered(c);
        if (NQWnd* left = m_hoveredchild) {
            m_hoveredchild = nullptr;
            left->OnMouseLeave();
            if (!self.Alive() || (c && !entered.Alive()))
                return 1;
        }
        if (!c) {
            if (HeadMouseMode)
                SetFocus();
            return 1;
        }
        // The child becomes the hovered one once it has entered, so that
        // one deleted by its own enter handler is never left behind here.
        c->OnMouseEnter();
        if (!self.Alive() || !entered.Alive())
            return 1;
        m_hoveredchild = c;
        if (HeadMouseMode)
            c->SetFocus();
        if (!self.Alive() || !entered.Alive())
            return 1;
    }
    if (c && c != this)
        c->OnMouseMove(flags, x, y);
    return 1;
}

int GDialog::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    NQWnd* c = ChildFromPoint(x, y);
    return c && c != this ? c->OnMouseButton(buttons, flags, x, y) : 0;
}

// ---------------------------------------------------------------------------
// Drawing

void GDialog::Draw(NQGL* gl)
{
    const bool offset = m_drawoffset[0] != 0 || m_drawoffset[1] != 0;
    const bool stereo = StereoMode;
    float viewport[4] = {0, 0, 1, 1};
    if (offset) {
        if (stereo) {
            GVector by{m_drawoffset[0], m_drawoffset[1], 0};
            gl->PushMatrix();
            gl->Translate(&by);
        } else {
            gl->GetViewport(viewport);
            gl->SetViewport(viewport[0] + m_drawoffset[0] / static_cast<float>(GetScreenWidth()),
                            viewport[1] + m_drawoffset[1] / static_cast<float>(GetScreenHeight()), viewport[2],
                            viewport[3]);
        }
    }
    NQWnd::Draw(gl);
    if (offset) {
        if (stereo)
            gl->PopMatrix();
        else
            gl->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}
