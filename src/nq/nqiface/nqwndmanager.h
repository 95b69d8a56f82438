// The window manager: the process-wide lists of top-level windows and
// overlays, the hovered window, the pointer routing into the window tree
// (a 2D screen point, or a 3D pointer ray that each window turns into a
// point of its own plane) and the drawing of all windows.
//
//   top-level list  bottom window first, top window last; the windows with
//                   WF_TOPMOST lie above all others (kept by every insertion)
//   overlay list    drawn after all windows; no pointer input
//   hovered window  the window that last received a pointer move, or null
//
// The lists do not own their windows: their users create, remove and delete
// them. A window should leave the lists before it is deleted; one deleted
// while listed is dropped silently by its destructor. A usable
// window is shown with all its ancestors and not disabled. Searches go from
// the top window down. A modal window (WF_MODAL) takes every pointer event,
// also outside its rectangle, and hides the windows below it from the
// pointer even while it is itself hidden.
//
// The keyboard-focus and mouse-capture holders belong to CmdTarget; while a
// target holds the capture the client layer sends pointer events to it
// instead of here. Game thread only.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class GDialog;
class NQGL;
class NQWnd;

namespace NQWndManager {

// Start both lists empty; Shutdown empties them (windows are not deleted).
void Init();
void Shutdown();

// Null is ignored. on_top: directly below the lowest WF_TOPMOST window, or at
// the very top when there is none or the window has WF_TOPMOST itself;
// otherwise at the bottom. A window added twice is listed twice.
void AddWindow(GDialog* window, bool on_top);
// Removes every occurrence. When the focus holder lies in the window's tree,
// the focus is cleared (holder told, owner gets CMD_FOCUS_LOST) and goes to
// the active window, if any; a hovered window is forgotten.
void RemoveWindow(NQWnd* window);
// Called by a dialog's destructor: every occurrence leaves the list and the
// hovered window is forgotten when it is this one; no one is told.
void ForgetWindow(const GDialog* window);
// The window when it is listed, else null.
GDialog* FindWindow(NQWnd* window);
// The topmost usable window, or null.
GDialog* GetActiveWindow();
void AddOverlay(NQWnd* window);
void RemoveOverlay(NQWnd* window);
// The number of listed windows (occurrences).
int WindowCount();

// Every window's hovered child, from the top down, then the hovered window's,
// gets OnMouseLeave and is forgotten. The hovered window stays.
void ClearHover();
// True when the widget is the hovered child of a listed window or of the
// hovered window.
bool ismouseover(const NQWnd* widget);
// The hovered window, or null.
GDialog* GetHoveredWindow();

// Pointer routing; non-zero: the event was taken.
int MouseMove(uint32_t flags, float x, float y);
int MouseMoveRay(const GVector* origin, const GVector* direction, uint32_t flags);
int MouseButton(uint32_t buttons, uint32_t flags, float x, float y);
int MouseButtonRay(uint32_t buttons, const GVector* origin, const GVector* direction, uint32_t flags);
// Delivery inside one window: the topmost usable child at the point (a
// pointer target directly, others recursively) until one answers non-zero,
// else the widget itself.
int DispatchMouseButton(NQWnd* widget, uint32_t buttons, uint32_t flags, float x, float y);

// Draws the windows bottom to top (those whose top-left corner lies right of
// or below the logical screen are skipped), then the overlays; answers the
// number of windows.
int DrawAll(NQGL* gl);

// The widget under a point: ChildFromPoint of the first usable window hit
// (or modal); null when a passed-over modal window stops the search.
NQWnd* WindowFromPoint(float x, float y);
// The lowest usable window above the first modal or topmost window (which
// counts itself) that takes the ray at a depth below 1e8; point gets x, y
// and the depth, hit the world point. Null when none; outputs untouched then.
NQWnd* WindowFromRay(const GVector* origin, const GVector* direction, GVector* point, GVector* hit);

}  // namespace NQWndManager
