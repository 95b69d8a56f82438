// NQMenu: the widget of a menu element, a coloured quad holding a list of
// rows. It is either a dialog's menu bar (rows side by side, wrapping to
// further lines) or a popup (rows stacked, opened by IupPopup or as the
// submenu of another menu's row).
//
//   row kinds   1024 item, 256 submenu, 272 disabled submenu, 512 separator
//   owner       a popup with no owner runs the chosen item's ACTION itself;
//               otherwise the owner gets CMD_MENU_ACTION (1337) with the item
//               element, and a parent menu passes it on to its own owner
//               until a dialog runs the ACTION
//   capture     a press on a row makes the menu the mouse-capture holder
//               (when nobody holds it); while it holds it the menu forwards
//               pointer events to its open submenu and opens submenus as the
//               pointer moves over rows. A popup holds it while it is open,
//               a bar only while a submenu of it is open or a press on a row
//               waits for its release; a menu that closes, or that is no
//               longer visible (itself or its dialog hidden), gives it back.
//               A bar is never popped up (IupPopup refuses it).
//
// The menu owns its rows' labels, check marks and submenu arrows; a row's
// submenu belongs to its own element, and the two hold each other by
// references that turn null when the other goes. Shown popups sit on the window
// manager's overlay list until they close or are deleted. Game thread only.
#pragma once

#include <vector>

#include "iup/iup.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqicon.h"

enum : int {
    QD_ROW_SUBMENU = 256,
    QD_ROW_SUBMENU_DISABLED = 272,
    QD_ROW_SEPARATOR = 512,
    QD_ROW_ITEM = 1024,
};
// Owner command that lays a menu's rows out again (a row's caption changed).
enum : int { CMD_MENU_RELAYOUT = 1338 };

class NQMenu;

struct NQMenuRow {
    NQLabel* label;        // owned
    CmdTargetRef<NQMenu> submenu;   // owned by its own element; null for items or once it goes
    Ihandle* item;
    int number;
    int checked;           // -1 never checked, else 0 or 1
    NQButton* checkmark;   // made on demand, owned
    NQLabel* arrow;        // ">" made on demand, owned
    int kind;
};

class NQMenu : public NQIcon {
public:
    // Empty, hidden (a bar is shown by SetMode), popup mode; rowheight is
    // the driver's default character height (each row is rowheight + 4 high).
    NQMenu(CmdTarget* owner, NQWnd* parent, float rowheight);
    ~NQMenu() override;

    // A popup stays on the UI screen; a bar is placed as given.
    void SetPosition(float x, float y) override;
    // The rows are laid out for the width (bar) or label width (popup).
    void SetSize(float width, float height) override;
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    // Hides the menu (when it is visible) and takes it off the overlay
    // list; its open submenu closes too, the highlight is cleared and a
    // mouse capture the menu holds is given back.
    virtual void CloseMenu();
    // Ends what the menu has open, as a press outside it would: a popup
    // closes; a bar stays, its open submenu closes and its highlight goes.
    // A capture held by the menu or by a menu it opened is given back; the
    // menu that opened this one forgets it (a bar gives back its capture).
    void Dismiss();

    void AddBarRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu);
    void AddPopupRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu);
    // Between the two, added rows are not laid out: EndRows lays the menu
    // out once, as the last row's addition would have.
    void BeginRows() { m_adding = true; }
    void EndRows();
    // 1 bar, 0 popup; the rows are laid out again.
    void SetMode(int mode);
    // Rows by item number, in this menu or (depth first) its submenus; an
    // unknown number does nothing (GetRowChecked: -1, also for a row that
    // was never checked).
    void SetRowActive(int number, bool on);
    void SetRowChecked(int number, bool on);
    int GetRowChecked(int number);
    void SetRowText(int number, const char* text);
    NQMenuRow* FindRow(int number);
    // Shows the popup on the overlay list with the focus; takes the mouse
    // capture when asked.
    void Popup(bool capture);

    std::vector<NQMenuRow> m_rows;
    int m_mode;
    float m_widest;          // widest row text (popup)
    int m_openrow;           // index of the row whose submenu is open, -1
    NQLabel* m_highlight;    // the highlighted row's label, or null
    float m_rowheight;
    CmdTargetRef<NQMenu> m_parentmenu;   // the menu one of whose rows opens this one; null once it goes

private:
    bool m_adding = false;    // between BeginRows and EndRows
    bool m_unplaced = false;  // a row was added since BeginRows
    NQMenuRow* AddRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu);
    void LayoutBar(float width);
    void LayoutPopup(float width);
    float MeasureWidest();
    // False when this menu was destroyed meanwhile (taking the focus runs
    // the old holder's callbacks, which may destroy any menu).
    bool OpenSubmenu(int row);
    void CloseSubmenu();
    void ClearHighlight();
    int RowAt(float x, float y);
    bool Inside(float x, float y) const;
    void Choose(Ihandle* item);
    // The open submenu closes, the highlight goes and a capture this menu
    // holds is given back.
    void EndOpened();
    // A bar that holds the capture with no submenu open gives it back.
    void ReleaseIdleCapture();
    // True when the menu held the capture while not visible (itself or its
    // dialog hidden): it is dismissed, and the caller passes the event on
    // to where it would have gone with no holder.
    bool GaveBackWhileHidden();
    void ForgetSubmenu(NQMenu* submenu);
    NQMenu* OpenMenu() const;
};

// The menu widget of a mapped menu element, null otherwise.
NQMenu* qdMenuWidget(Ihandle* menu);
// When the mouse-capture holder is a menu that is no longer visible (a hide
// took it, or its dialog, off the screen), it is dismissed (NQMenu::Dismiss).
void qdReleaseHiddenMenuCapture();
