// GDialog: the container of every top-level window. It adds to the widget
// base the keyboard navigation between its widgets (Tab, the game-pad
// shoulder and direction buttons, arrow-key groups), a map of hot keys to
// widgets, the tracking of the child under the pointer (mouse enter and
// leave; the focus follows the pointer in head-mouse mode), showing and
// hiding with the focus moved accordingly, and a draw offset for slide
// animations.
//
// Navigation stops are widgets with WF_FOCUSABLE, without WF_DISABLED, shown
// with all their ancestors. Forward order visits a widget before its
// children, backward order its children before it; neither descends into a
// pointer target. Both wrap around the whole tree.
//
// Arrow groups live among the dialog's direct children: a group starts at a
// widget with WF_GROUP, and the static kinds (text, 3D view, icon, label,
// nine-slice) are never stopped on. Arrows move within a group and wrap
// inside it.
#pragma once

#include <map>

#include "nq/nqiface/nqwnd.h"

class GDialog : public NQWnd {
public:
    // Kind WK_DIALOG, not a pointer target, created hidden.
    GDialog(CmdTarget* owner, NQWnd* parent);
    // Leaves the window manager's lists, unlinks from the parent and drops
    // the hot-key map (its widgets stay).
    ~GDialog() override;

    // Children, offset by the draw offset when it is not (0, 0).
    void Draw(NQGL* gl) override;
    // Draw puts the offset back after the children.
    bool DrawsChildrenLast() const override { return false; }
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    // Told at the end of ShowDialog and by HideDialog; nothing here.
    virtual void OnShow();
    virtual void OnHide();

    // Takes the focus (unless disabled); shows the dialog when it or an
    // ancestor is hidden and, with post, puts it on the supervisor's 2D list.
    void ShowDialog(bool post);
    // Leaves the 2D list; hides the dialog when it is shown, handing the
    // focus to the parent when the dialog itself holds it.
    void HideDialog();
    // The hovered child gets OnMouseLeave and is forgotten.
    void ClearHoveredChild();
    // Appends an entry after those of the same key.
    void AddHotKey(int key, NQWnd* widget);
    // Removes every entry of the widget.
    void RemoveHotKey(NQWnd* widget);
    // The next (or previous) navigation stop after current, wrapping; the
    // first stop when current is null; current when there is no other.
    NQWnd* NextFocusable(NQWnd* current, bool forward);

    // Neither owns its widgets; a destroyed widget reads as null.
    std::multimap<int, CmdTargetRef<NQWnd>> m_hotkeys;
    CmdTargetRef<NQWnd> m_hoveredchild;   // this dialog when over no child
    float m_drawoffset[2];
    uint8_t m_posted;                       // on post list 2 through ShowDialog

private:
    int NavigationKey(int key, uint32_t mods);
    int ArrowKey(int key);
    int HotKey(int key, int down, uint32_t mods);
    // The focus holder as a widget of this dialog; null when the dialog
    // itself or no widget holds it.
    NQWnd* FocusedWidget();
    NQWnd* ArrowTarget(NQWnd* focused, bool forward);
};

// A navigation stop: WF_FOCUSABLE, not disabled, shown with all ancestors.
bool IsFocusStop(const NQWnd* w);
// The first stop in w and its following siblings, each before its children.
NQWnd* FirstFocusable(NQWnd* w);
// The last stop in w and its preceding siblings, each after its children.
NQWnd* LastFocusable(NQWnd* w);
