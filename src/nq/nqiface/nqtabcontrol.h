// NQTabControl: the strip of tab buttons of a tabbed page, one button per
// tab in a row (tabs on the top or bottom side) or a column (left or right
// side), then a filler image that continues the strip's frame to the end of
// the control. It keeps which tab is selected, turns the tab images to
// their side, and tells its owner CMD_TAB_SELECTED with the tab's position.
//
//   children  the filler (id 0xffffffff, never a tab id), then the tab
//             buttons; a button's id is its index when it was added
//   sides     1 top, 2 left, 3 bottom, 4 right; the images' orientation
//             is added to the style word: left 4, bottom 3, right 2
//
// The control owns its children. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqwnd.h"

class NQTabControl : public NQWnd {
public:
    NQTabControl(CmdTarget* owner, NQWnd* parent);
    ~NQTabControl() override;

    int AddTab(const char* caption);
    // One tab per caption, as AddTab adds each, with the strip laid out
    // once; answers the first one's index.
    int AddTabs(const std::vector<std::string>& captions);
    void SelectTab(int n);
    // n < 0: every tab.
    void SetTabColor(int n, const float* rgba);
    void SetTabSide(int side);
    void SetFontSize(float pixels);
    // (0, 0) when there is no n-th tab.
    void GetTabPosition(int n, float* x, float* y);
    // The n-th tab button, or null. Constant time: the tabs are indexed.
    NQButton* Tab(int n);
    int TabCount() { return static_cast<int>(m_tabs.size()); }

    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void Draw(NQGL* gl) override { DrawChildren(gl); }

    int32_t m_selected;
    int32_t m_style;
    int32_t m_materialflags;
    float m_fontsize;
    int32_t m_side;
    NQSegmentedIcon* m_filler;

protected:
    // A tab destroyed from outside leaves the index.
    void OnChildDestroyed(NQWnd* child) override;

private:
    bool IsTab(const NQWnd* w) const { return w != m_filler && w->m_kind == WK_BUTTON; }
    // A tab button at the end, not yet laid out.
    NQButton* NewTab(const char* caption);
    void ApplyStyle(NQWnd* child);
    bool Vertical() const { return m_side == 2 || m_side == 4; }

    std::vector<NQButton*> m_tabs;   // the tab buttons in child order
};
