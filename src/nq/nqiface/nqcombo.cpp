// The drop-down box and its popup (see nqcombo.h).
#include "nq/nqiface/nqcombo.h"

#include <algorithm>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Button bits for the wheel, tested with MB_LEFT and MB_DOWN in the popup's button handler; a
// wheel notch over the list becomes kWheelLines line commands.
constexpr uint32_t WHEEL_UP = 0x80, WHEEL_DOWN = 0x40;
constexpr int kWheelLines = 3;

// Does nothing without a current supervisor or when the sound does not start; otherwise the handle
// is released straight away, so nothing keeps it.
void PlayClick()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        if (NQSoundHandle* handle = sv->StartSound("androidclick"))
            ReleaseSoundHandle(handle);
}

// The render driver's screen height; the logical one without a driver.
float ScreenHeight()
{
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->m_renderer)
        return float(sv->m_renderer->displayHeight);
    return float(GetScreenHeight());
}

// The keys that move the list's selection: the popup hands these to the list under
// STATE_FROM_POPUP, so the row command the list then reports is not taken as a pick.
bool IsListKey(int key)
{
    switch (key) {
    case InputCode::Home: case InputCode::End: case InputCode::PageUp: case InputCode::PageDown:
    case InputCode::UpArrow: case InputCode::DownArrow: case InputCode::DPadUp: case InputCode::DPadDown:
        return true;
    default:
        return false;
    }
}

// In the popup a confirm commits the selected row, or in head-mouse mode before any list key
// selects the row at the last pointer position; on a closed box it opens the popup.
bool IsConfirmKey(int key)
{
    return key == InputCode::Enter || key == InputCode::PadUnnamed || key == InputCode::JoyButtonA;
}

}  // namespace

// ---- the popup -------------------------------------------------------------

GComboDialog::GComboDialog(CmdTarget* owner, NQWnd* parent)
    : GDialog(owner, parent), m_popupstate(0), m_lastx(0), m_lasty(0)
{
}

// Called on every opening, so STATE_KEY_USED starts unset each time; m_lasty is left alone here
// and OpenPopup clears it itself.
void GComboDialog::ResetState()
{
    m_popupstate = 0;
    m_lastx = 0;
}

// The list is the popup's first child because NQCombo's constructor adds it; the cast relies on no
// other child coming first.
NQTextListbox* GComboDialog::List() const { return static_cast<NQTextListbox*>(m_firstchild); }

// The owner hears CMD_ROW_CLICK with the list's id and its first selected
// row: a pick.
void GComboDialog::Commit()
{
    NQTextListbox* list = List();
    if (owner && list)
        owner->OnCommand(list->id, CMD_ROW_CLICK, int64_t(list->GetSelectedIndex()));
}

// A primary-button release on the list at (x, y), marked as the popup's own
// hover: the row under the pointer is selected without a pick.
void GComboDialog::HoverRelease(float x, float y)
{
    // Both bits hold only for this call, so the row command the list reports from it reaches
    // OnCommand as a hover: no commit and no click. Other bits are kept.
    m_popupstate |= STATE_FROM_POPUP | STATE_HOVER;
    if (NQTextListbox* list = List())
        list->OnMouseButton(MB_LEFT, 0, x, y);
    m_popupstate &= ~uint32_t(STATE_FROM_POPUP | STATE_HOVER);
}

int GComboDialog::GetProperty(int code, void* out)
{
    // Only the scroll state comes from the list; every other code is the window's own.
    if (code == PROP_SCROLL_STATE && List())
        return List()->GetProperty(code, out);
    return NQWnd::GetProperty(code, out);
}

void GComboDialog::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    NQTextListbox* list = List();
    switch (code) {
    // Thumb commands from the list's scroll bar arrive here and are handed back to the list.
    case CMD_THUMB_GRAB:
    case CMD_THUMB_DRAG:
    case CMD_THUMB_RELEASE:
        if (list)
            list->OnCommand(id, code, a, b);
        return;
    case CMD_PAN_BEGIN:
    case CMD_PAN_TRACK:
    case CMD_PAN_END:
        NQWnd::OnCommand(id, code, a, b);
        return;
    // Row commands from any other sender are ignored. A pointer click on the list (no
    // STATE_FROM_POPUP) commits, a key handed on by OnKey (FROM_POPUP without HOVER) only clicks,
    // and a hover release (both bits) is silent.
    case CMD_ROW_CLICK:
    case CMD_ROW_DCLICK:
        if (!list || id != list->id)
            return;
        if (!(m_popupstate & STATE_FROM_POPUP))
            Commit();
        else if (!(m_popupstate & STATE_HOVER))
            PlayClick();   // a key moved the selection
        return;
    default:
        return;
    }
}

int GComboDialog::OnKey(int key, int down, uint32_t)
{
    // Releases are consumed too, so while the popup is open no key gets past it.
    if (!down)
        return 1;
    if (IsListKey(key)) {
        // An assignment, not an OR: STATE_HOVER is dropped, and after the list has handled the key
        // only STATE_KEY_USED stays, so a later confirm commits the row the keys chose.
        m_popupstate = STATE_FROM_POPUP | STATE_KEY_USED;
        if (NQTextListbox* list = List())
            list->OnKey(key, down, 0);
        m_popupstate = STATE_KEY_USED;
    } else if (IsConfirmKey(key)) {
        if (!HeadMouseMode || (m_popupstate & STATE_KEY_USED))
            Commit();
        else
            HoverRelease(m_lastx, m_lasty);
    } else if (key == InputCode::Escape || key == InputCode::JoyButtonB) {
        // NQCombo answers CMD_SEL_LEAVE by closing the popup, leaving the index unchanged.
        if (owner)
            owner->OnCommand(id, CMD_SEL_LEAVE);
    }
    return 1;
}

int GComboDialog::OnMouseMove(uint32_t flags, float x, float y)
{
    // Kept for the confirm key's HoverRelease; in head-mouse mode each move also selects the row
    // under the pointer.
    m_lastx = x;
    m_lasty = y;
    if (HeadMouseMode)
        HoverRelease(x, y);
    return GDialog::OnMouseMove(flags, x, y);
}

int GComboDialog::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // Only the primary button and the wheel are handled, and nothing is handled without an owner;
    // the event is still consumed.
    if (!(buttons & (MB_LEFT | WHEEL_UP | WHEEL_DOWN)) || !owner)
        return 1;
    NQTextListbox* list = List();
    if (list && list->HitTest(x, y)) {
        list->OnMouseButton(buttons, flags, x, y);
        // The wheel acts on its down event only: one wheel-up notch over the list sends
        // CMD_LINE_UP three times.
        if ((buttons & MB_DOWN) && (buttons & (WHEEL_UP | WHEEL_DOWN)))
            for (int i = 0; i < kWheelLines; ++i)
                list->OnCommand(id, (buttons & WHEEL_UP) ? CMD_LINE_UP : CMD_LINE_DOWN);
        return 1;
    }
    // A press outside the list sends CMD_PRESS with the popup's id, which NQCombo takes as a
    // toggle, so it closes the open popup.
    if ((buttons & MB_LEFT) && (buttons & MB_DOWN)) {
        PlayClick();
        owner->OnCommand(id, CMD_PRESS, int64_t(buttons));
    }
    return 1;
}

void GComboDialog::OnFocusLost()
{
    // In head-mouse mode losing the focus leaves the popup open.
    if (!HeadMouseMode && owner)
        owner->OnCommand(id, CMD_SEL_LEAVE);
}

// ---- the drop-down box -----------------------------------------------------

NQCombo::NQCombo(CmdTarget* owner, NQWnd* parent)
    : NQChoice(owner, parent), m_maxvisiblerows(10), m_bordercolor{1, 1, 1, 1},
      m_focusedbordercolor{0.1f, 0.94f, 0.96f, 1}, m_popup(this, nullptr), m_list(0, &m_popup, nullptr)
{
    const float white[4] = {1, 1, 1, 1}, selection[4] = {0, 0, 0.8f, 1};
    m_list.SetTextColor(white);
    m_list.SetSelectionColor(selection);
    m_list.SetInactiveSelectionColor(selection);
    m_list.m_flags |= WF_DISABLED;
    m_list.m_dpadwrap = 1;   // the d-pad goes round the popup's rows
    // The popup hands its keys to the list: a key the list passed on would
    // come back to the popup and round again without end.
    m_list.m_passkeys = 0;
    // The list is the popup's child from here on; the destructor takes it out again before the
    // members are destroyed.
    m_popup.AddChild(&m_list);
    // WF_SHOWN cleared means IsPopupOpen is false, so the box starts closed.
    m_popup.m_flags |= WF_TOPMOST | WF_MODAL;
    m_popup.m_flags &= ~uint32_t(WF_SHOWN);
    m_left.Show(false);
    const char* down = "images/int_button_down.tga";
    m_right.SetProperty(PROP_IMAGE, &down);
    m_text.SetAlignment(1);
    for (NQButton* arrow : {&m_left, &m_right})
        std::fill(std::begin(arrow->m_offset3d), std::end(arrow->m_offset3d), 0.0f);
    // UpdateDisplay after Layout sets the index and arrows for the empty item list.
    Layout();
    UpdateDisplay();
}

NQCombo::~NQCombo()
{
    // The popup is closed before the members go, so it gives up the capture and leaves the window
    // manager's list first.
    PrepareDestruction();
    ClosePopup();
    m_popup.RemoveChild(&m_list);
}

void NQCombo::OpenPopup()
{
    // The popup covers the box and the list: m is the box height plus the list's margins and
    // borders plus one font-size line per row, capped at m_maxvisiblerows. With f 16, h 20, margin
    // 2, border 1 and 4 items: m = 4 + 20 + 2 + 64 = 90.
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    m_list.m_flags = (m_list.m_flags & ~uint32_t(WF_BORDER)) | (m_flags & WF_BORDER);
    const float f = m_text.m_fontsize, screen = ScreenHeight();
    const float rows = std::min(float(m_items.size()), m_maxvisiblerows);
    float m = 2 * m_list.m_list.m_marginy + h + 2 * m_list.m_list.GetBorderHeight() + rows * f;
    float top = y;
    // When the popup would reach the screen's bottom it opens upwards, its bottom at the box's
    // bottom (top = y + h - m); if that still goes above 0, top becomes 0 and the height screen -
    // y.
    const bool upwards = y + m >= screen;
    if (upwards) {
        top = y + h - m;
        if (top < 0) {
            top = 0;
            m = screen - y;
        }
    }
    // The rows are rebuilt from m_items at every opening, so items changed while closed show up.
    m_list.RemoveAllItems();
    m_popup.ResetState();
    m_popup.m_lasty = 0;
    m_popup.SetPosition(x, top);
    m_popup.SetSize(w, m);
    m_list.SetSize(w, m - h);
    // The list takes the popup's height less the box height: below the box when opening downwards,
    // at the popup's top when opening upwards.
    m_list.SetPosition(x, upwards ? top : y + h);
    m_list.m_list.SetHeaderFontSize(f);
    for (const std::string& item : m_items)
        m_list.AddItem(item.c_str());
    m_list.SetSelection(m_index);
    m_popup.Show(true);
    NQWndManager::AddWindow(&m_popup, true);
    // The box gives up the pointer capture before the popup takes it.
    ReleaseCapture();
    // The old holder of the focus may delete this box as it loses it.
    CmdTargetWatch self(this);
    m_popup.SetFocus();
    if (self.Alive())
        m_popup.SetCapture();
}

void NQCombo::ClosePopup()
{
    m_popup.ReleaseCapture();
    NQWndManager::RemoveWindow(&m_popup);
    m_popup.Show(false);
}

void NQCombo::SetBorderColor(const float* rgba)
{
    // Kept as the unfocused colour: Draw sets the box's border from this or the focused colour
    // each frame.
    std::copy(rgba, rgba + 4, m_bordercolor);
    m_list.m_list.SetBorderColor(rgba);
    NQChoice::SetBorderColor(rgba);
}

void NQCombo::SetFocusedBorderColor(const float* rgba) { std::copy(rgba, rgba + 4, m_focusedbordercolor); }

void NQCombo::SetProperty(int code, const void* value)
{
    // PROP_IMAGE and the listed codes style the popup's list; every other code styles the box
    // itself.
    static const int kListCodes[] = {PROP_IMAGE, 32, 35, 37, 40, 42, 45, 47, 50, 52, 53};
    if (std::find(std::begin(kListCodes), std::end(kListCodes), code) != std::end(kListCodes))
        m_list.SetProperty(code, value);
    else
        NQChoice::SetProperty(code, value);
}

void NQCombo::OnCommand(uint64_t id, int code, CmdArg a, CmdArg)
{
    switch (code) {
    case CMD_SEL_LEAVE:
        if (IsPopupOpen())
            ClosePopup();
        return;
    case CMD_PRESS:
        // CMD_PRESS toggles, and only from the down arrow or from a press outside the popup's
        // list.
        if (id != m_right.id && id != m_popup.id)
            return;
        if (IsPopupOpen())
            ClosePopup();
        else
            OpenPopup();
        return;
    case CMD_ROW_CLICK: {
        if (id != m_list.id)
            return;
        // The row is the selected index Commit sent as the first argument.
        const int32_t row = int32_t(a.Int());
        PlayClick();
        ClosePopup();
        CmdTargetWatch self(this);   // the owner's handler may delete this box
        Notify(CMD_SEL_LEAVE, int64_t(m_index));
        if (!self.Alive())
            return;
        // m_index is written only after the owner's CMD_SEL_LEAVE handler has left the box alive.
        m_index = row;
        UpdateDisplay();
        Notify(CMD_SEL_CHANGE, int64_t(row));
        return;
    }
    default:
        return;
    }
}

int NQCombo::OnMouseButton(uint32_t buttons, uint32_t, float x, float y)
{
    // Only a primary-button down inside an enabled box with an owner opens the popup; every button
    // event is consumed.
    if ((buttons & (MB_LEFT | MB_DOWN)) == (MB_LEFT | MB_DOWN) && HitTest(x, y) && owner &&
        !(m_flags & WF_DISABLED))
        OpenPopup();
    return 1;
}

int NQCombo::OnKey(int key, int down, uint32_t mods)
{
    // A confirm key on a visible box opens the popup; every other key, and any key on a hidden
    // box, goes to the base handler.
    if (down && IsConfirmKey(key) && IsVisible()) {
        OpenPopup();
        return 1;
    }
    return NQWnd::OnKey(key, down, mods);
}

void NQCombo::Draw(NQGL* gl)
{
    // The focus is checked every frame and the border colour set before each draw, so the colour
    // follows the focus without focus callbacks.
    const bool focused = CmdTarget::focus == static_cast<CmdTarget*>(this);
    NQChoice::SetBorderColor(focused ? m_focusedbordercolor : m_bordercolor);
    NQChoice::Draw(gl);
}
