// NQCombo: the value selector as a drop-down box. The left arrow is hidden,
// the right one shows a down arrow, and a press on the box opens a popup
// (GComboDialog) holding a text list of the items, in which the user picks
// one with the pointer, the keys, the game pad or the head-tracked pointer.
//
//   closed   popup hidden and not among the top-level windows
//   open     popup shown, topmost and modal, holding the focus and the
//            pointer capture
//
// OpenPopup: a press on the box, Return or a confirm code. ClosePopup: a
// pick (the owner then hears CMD_SEL_LEAVE with the old index and
// CMD_SEL_CHANGE with the picked row, even when it is the same), a press
// outside the list, Escape or JoyButtonB (CMD_SEL_LEAVE from the popup), a
// second press on the down arrow, the loss of the focus outside head-mouse
// mode, and destruction. Game thread only.
#pragma once

#include <cstdint>

#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqtextlist.h"

class GComboDialog : public GDialog {
public:
    // Bits of m_popupstate.
    enum : uint32_t {
        STATE_FROM_POPUP = 0x1,   // the event now passed to the list comes from the popup itself
        STATE_KEY_USED = 0x2,     // a key has gone to the list since the popup opened
        STATE_HOVER = 0x4,        // the event is a head-pointer hover
    };

    GComboDialog(CmdTarget* owner, NQWnd* parent);

    int GetProperty(int code, void* out) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;
    void ResetState();

    uint32_t m_popupstate;
    float m_lastx, m_lasty;

private:
    NQTextListbox* List() const;
    void Commit();
    void HoverRelease(float x, float y);
};

class NQCombo : public NQChoice {
public:
    NQCombo(CmdTarget* owner, NQWnd* parent);
    ~NQCombo() override;

    void Draw(NQGL* gl) override;
    void SetProperty(int code, const void* value) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;

    void OpenPopup();
    void ClosePopup();
    void SetBorderColor(const float* rgba);
    void SetFocusedBorderColor(const float* rgba);
    bool IsPopupOpen() const { return m_popup.m_flags & WF_SHOWN; }

    float m_maxvisiblerows;
    float m_bordercolor[4];
    float m_focusedbordercolor[4];
    GComboDialog m_popup;
    NQTextListbox m_list;
};
