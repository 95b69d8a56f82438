// NQChoice: a value selector, a text showing the current item of a list of
// strings between a left and a right arrow button that step through them.
// The owner hears CMD_SEL_LEAVE (old index, when there was one) and then
// CMD_SEL_CHANGE (new index) for every step that changes the index.
// Invariant after UpdateDisplay: no items gives index -1 and both arrows
// disabled; otherwise the index lies within the items (below 0 only while
// the left arrow is hidden). Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqwnd.h"

class NQChoice : public NQWnd {
public:
    NQChoice(CmdTarget* owner, NQWnd* parent);
    ~NQChoice() override;

    void Draw(NQGL* gl) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    int AddItem(const char* text);
    void RemoveItem(int index);
    void SetItemText(const char* text, int index);
    void ClearItems();
    void UpdateDisplay();
    void SetFontSize(float size);
    void SetBorderColor(const float* rgba);
    void Layout();

    NQButton m_left;
    NQButton m_right;
    NQLabel m_text;
    std::vector<std::string> m_items;
    int32_t m_index;
    NQ2DLine* m_lines[4];   // top, right, bottom, left
};
