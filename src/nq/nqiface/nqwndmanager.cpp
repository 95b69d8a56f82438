// The window manager: window lists, pointer routing and drawing.
#include "nq/nqiface/nqwndmanager.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <vector>

#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqifaceclient.h"

namespace NQWndManager {

namespace {

// Bottom first, top last. The lists outlive Init and Shutdown, which only
// empty them, so a call outside that span finds no windows.
std::list<GDialog*> g_windows;
std::list<NQWnd*> g_overlays;
GDialog* g_hovered = nullptr;

// A ray turned into a point of a window's plane.
struct RayPoint {
    float x, y, depth;
    GVector hit;
};

// True when the window answers the ray record.
bool ConvertRay(NQWnd* w, const GVector* origin, const GVector* direction, RayPoint* out)
{
    float v[6] = {direction->x, direction->y, direction->z, origin->x, origin->y, origin->z};
    WndFloats record{v};
    if (w->GetProperty(PROP_RAY_TO_POINT, &record) != PT_RECORD)
        return false;
    *out = {v[0], v[1], v[2], {v[3], v[4], v[5]}};
    return true;
}

bool HasFlag(const NQWnd* w, uint32_t flag) { return (w->m_flags & flag) != 0; }

// The window asks the 2D routing to pass it over.
bool WantsNoMouse(NQWnd* w)
{
    int32_t value = 0;
    return w->GetProperty(PROP_NOMOUSE, &value) == PT_INT && value != 0;
}

// Climbs from the target, so a tree of any depth costs one loop.
bool InTree(NQWnd* root, CmdTarget* target)
{
    for (NQWnd* w = dynamic_cast<NQWnd*>(target); w; w = w->m_parent)
        if (w == root)
            return true;
    return false;
}

// Below the lowest WF_TOPMOST window, or at the top.
void InsertOnTop(GDialog* window)
{
    auto at = g_windows.end();
    if (!HasFlag(window, WF_TOPMOST)) {
        for (auto it = g_windows.begin(); it != g_windows.end(); ++it)
            if (HasFlag(*it, WF_TOPMOST)) {
                at = it;
                break;
            }
    }
    g_windows.insert(at, window);
}

// A new hovered window: the old one's hovered child leaves. False when its
// leave handler deleted the target.
bool SetHovered(GDialog* target)
{
    if (target == g_hovered)
        return true;
    CmdTargetWatch watch(target);
    if (g_hovered)
        g_hovered->ClearHoveredChild();
    if (!watch.Alive())
        return false;
    g_hovered = target;
    return true;
}

// A middle-button event while an edit field holds the focus: a press pastes.
bool IsPaste(uint32_t buttons)
{
    auto* edit = dynamic_cast<NQWnd*>(CmdTarget::focus);
    return (buttons & MB_MIDDLE) && edit && edit->m_kind == WK_EDIT;
}

int Paste(uint32_t buttons) { return (buttons & MB_DOWN) ? CmdTarget::focus->OnChar(22, 0) : 0; }

// A clicked top-level window comes to the front of its layer.
void BringToFront(std::list<GDialog*>::iterator it)
{
    GDialog* window = *it;
    if (window->m_parent)
        return;
    g_windows.erase(it);
    InsertOnTop(window);
}

} // namespace

void Init()
{
    g_windows.clear();
    g_overlays.clear();
    g_hovered = nullptr;
}

void Shutdown()
{
    g_overlays.clear();
    g_windows.clear();
    g_hovered = nullptr;
}

void AddWindow(GDialog* window, bool on_top)
{
    if (!window)
        return;
    if (on_top)
        InsertOnTop(window);
    else
        g_windows.push_front(window);
}

void RemoveWindow(NQWnd* window)
{
    if (!window)
        return;
    g_windows.remove_if([window](GDialog* w) { return static_cast<NQWnd*>(w) == window; });
    CmdTarget* holder = CmdTarget::focus;
    bool tookFocus = holder && InTree(window, holder);
    if (tookFocus) {
        CmdTarget::focus = nullptr;
        CmdTargetWatch watch(holder);
        holder->OnFocusLost();
        if (watch.Alive())
            holder->Notify(CMD_FOCUS, CMD_FOCUS_LOST);
    }
    if (static_cast<NQWnd*>(g_hovered) == window)
        g_hovered = nullptr;
    if (tookFocus)
        if (GDialog* active = GetActiveWindow())
            active->SetFocus();
}

void ForgetWindow(const GDialog* window)
{
    g_windows.remove(const_cast<GDialog*>(window));
    if (g_hovered == window)
        g_hovered = nullptr;
}

GDialog* FindWindow(NQWnd* window)
{
    for (GDialog* w : g_windows)
        if (static_cast<NQWnd*>(w) == window)
            return w;
    return nullptr;
}

GDialog* GetActiveWindow()
{
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
        if ((*it)->IsUsable())
            return *it;
    return nullptr;
}

void AddOverlay(NQWnd* window)
{
    if (window)
        g_overlays.push_back(window);
}

void RemoveOverlay(NQWnd* window)
{
    if (window)
        g_overlays.remove(window);
}

int WindowCount() { return static_cast<int>(g_windows.size()); }

// A child's leave handler may run a script that removes or deletes
// windows: the list as it was is walked, each window only while listed.
void ClearHover()
{
    const std::vector<GDialog*> windows(g_windows.rbegin(), g_windows.rend());
    for (GDialog* w : windows)
        if (FindWindow(w))
            w->ClearHoveredChild();
    if (g_hovered)
        g_hovered->ClearHoveredChild();
}

bool ismouseover(const NQWnd* widget)
{
    for (GDialog* w : g_windows)
        if (w->m_hoveredchild == widget)
            return true;
    return g_hovered && g_hovered->m_hoveredchild == widget;
}

GDialog* GetHoveredWindow() { return g_hovered; }

// ---------------------------------------------------------------------------
// Pointer routing

int MouseMove(uint32_t flags, float x, float y)
{
    GDialog* target = nullptr;
    for (auto it = g_windows.rbegin(); it != g_windows.rend() && !target; ++it) {
        GDialog* w = *it;
        bool modal = HasFlag(w, WF_MODAL);
        bool passed = !w->IsUsable() || (!w->HitTest(x, y) && !modal) || WantsNoMouse(w);
        if (!passed)
            target = w;
        else if (modal)
            return 0;
    }
    if (!target)
        return 0;
    if (!SetHovered(target))
        return 1;
    return target->OnMouseMove(flags, x, y);
}

int MouseMoveRay(const GVector* origin, const GVector* direction, uint32_t flags)
{
    GDialog* target = nullptr;
    RayPoint p{};
    for (auto it = g_windows.rbegin(); it != g_windows.rend() && !target; ++it) {
        GDialog* w = *it;
        bool modal = HasFlag(w, WF_MODAL), topmost = HasFlag(w, WF_TOPMOST);
        if (!w->IsUsable()) {
            if (topmost)
                return 0;
            continue;
        }
        bool converted = ConvertRay(w, origin, direction, &p);
        if (converted && (w->HitTest(p.x, p.y) || modal))
            target = w;
        else if (topmost || (!converted && modal))
            return 0;
    }
    if (!target)
        return 0;
    if (!SetHovered(target))
        return 1;
    return target->OnMouseMove(flags, p.x, p.y);
}

int MouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    if (IsPaste(buttons))
        return Paste(buttons);
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
        GDialog* w = *it;
        if (w->IsUsable() && w->HitTest(x, y) && !WantsNoMouse(w)) {
            BringToFront(std::prev(it.base()));
            return DispatchMouseButton(w, buttons, flags, x, y);
        }
        if (HasFlag(w, WF_MODAL)) {
            w->OnMouseButton(buttons, flags, x, y);
            return 0;
        }
    }
    return 0;
}

int MouseButtonRay(uint32_t buttons, const GVector* origin, const GVector* direction, uint32_t flags)
{
    if (IsPaste(buttons))
        return Paste(buttons);
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
        GDialog* w = *it;
        bool modal = HasFlag(w, WF_MODAL);
        RayPoint p{};
        if (w->IsUsable() && ConvertRay(w, origin, direction, &p) && (w->HitTest(p.x, p.y) || modal)) {
            BringToFront(std::prev(it.base()));
            return DispatchMouseButton(w, buttons, flags, p.x, p.y);
        }
        if (modal || HasFlag(w, WF_TOPMOST))
            return 0;
    }
    return 0;
}

// A child's handler may delete widgets, the child and this one included: an
// unanswered event then goes no further.
int DispatchMouseButton(NQWnd* widget, uint32_t buttons, uint32_t flags, float x, float y)
{
    CmdTargetWatch self(widget);
    for (NQWnd* child = widget->m_lastchild; child; child = child->m_prevsibling) {
        if (!child->IsUsable() || !child->HitTest(x, y))
            continue;
        CmdTargetWatch asked(child);
        int answer = child->m_pointertarget ? child->OnMouseButton(buttons, flags, x, y)
                                            : DispatchMouseButton(child, buttons, flags, x, y);
        if (answer)
            return answer;
        if (!self.Alive() || !asked.Alive() || child->m_parent != widget)
            return 0;
    }
    return widget->OnMouseButton(buttons, flags, x, y);
}

// ---------------------------------------------------------------------------
// Drawing and searches

int DrawAll(NQGL* gl)
{
    const float width = static_cast<float>(GetScreenWidth()), height = static_cast<float>(GetScreenHeight());
    // A window's drawing may run scripts that remove or delete windows: each
    // window of the list as it was is drawn only while it is still listed
    // (a listed window is alive).
    const std::vector<GDialog*> windows(g_windows.begin(), g_windows.end());
    for (GDialog* w : windows) {
        if (!FindWindow(w))
            continue;
        float x, y;
        w->GetPosition(&x, &y);
        if (x < width && y < height)
            w->Draw(gl);
    }
    const std::vector<NQWnd*> overlays(g_overlays.begin(), g_overlays.end());
    for (NQWnd* overlay : overlays)
        if (std::find(g_overlays.begin(), g_overlays.end(), overlay) != g_overlays.end())
            overlay->Draw(gl);
    return WindowCount();
}

NQWnd* WindowFromPoint(float x, float y)
{
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
        GDialog* w = *it;
        bool modal = HasFlag(w, WF_MODAL);
        if (w->IsUsable() && (w->HitTest(x, y) || modal))
            return w->ChildFromPoint(x, y);
        if (modal)
            return nullptr;
    }
    return nullptr;
}

NQWnd* WindowFromRay(const GVector* origin, const GVector* direction, GVector* point, GVector* hit)
{
    NQWnd* result = nullptr;
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
        GDialog* w = *it;
        RayPoint p{};
        if (w->IsUsable() && ConvertRay(w, origin, direction, &p) && p.depth < 1e8f) {
            result = w;
            *point = {p.x, p.y, p.depth};
            *hit = p.hit;
        }
        if (HasFlag(w, WF_MODAL) || HasFlag(w, WF_TOPMOST))
            break;
    }
    return result;
}

}  // namespace NQWndManager
