// Menus: the NQMenu widget (see qdmenu.h) and the mapping of menu elements
// onto it.
//
// Pointer protocol of one menu (x, y inside the menu finds the row under
// them; a bar by the label's rectangle, a popup by the first row whose label
// reaches below the pointer):
//
//   press on a row       no submenu open: open the row's submenu, take the
//                        capture when nobody holds it; on the open row:
//                        close its submenu, release the capture
//   press elsewhere      the open submenu first; not taken there: close it,
//                        release, clear; a popup then closes itself
//   release on an item   close the open submenu, release, choose the item
//                        (other rows take the release and do nothing)
//   release elsewhere    the open submenu first; not taken there: close it
//   move                 the open submenu first; over a row: highlight it
//                        and, while holding the capture, open its submenu
//
// A bar holding the capture with no submenu open gives it back on a press
// elsewhere and on a release that leaves nothing open (an item pressed and
// released off it, a disabled row or submenu released on). A menu holding
// the capture while not visible (itself or its dialog hidden) gives it back
// at the next event, which then goes to the window manager as if no one
// held it.
//
// An item's ACTION may destroy the menu: after choosing, no member is read.
#include "iup/qdmenu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "iup/qdclient.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

constexpr float kCheckSize = 16;   // check marks and submenu arrows
constexpr float kBarRowPadding = 15;
constexpr float kRowExtra = 4;     // a row is the character height + 4 high

// The next number handed to a menu or menu child when a menu maps.
int gMenuCounter = 1;

bool Disabled(const NQMenuRow& row)
{
    return (row.label->m_flags & WF_DISABLED) != 0;
}

float TextWidth(NQLabel* label)
{
    return label->m_text ? label->m_text->GetTextWidth(-1) : 0;
}

// A 16 by 16 check-mark button (style 256) at the row's left edge,
// centred on the row, inside the menu that holds the row.
void MakeCheckmark(NQMenuRow& row, float rowheight)
{
    NQWnd* menu = row.label->m_parent;
    row.checkmark = new NQButton("", menu, menu);
    int32_t style = 256;
    row.checkmark->SetProperty(PROP_ORIENTATION, &style);
    row.checkmark->SetPosition(menu ? menu->m_pos[0] : 0, row.label->m_pos[1] + (rowheight - kCheckSize) / 2);
    row.checkmark->SetSize(kCheckSize, kCheckSize);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------

NQMenu::NQMenu(CmdTarget* owner, NQWnd* parent, float rowheight)
    : NQIcon(nullptr, owner, parent), m_mode(0), m_widest(0), m_openrow(-1), m_highlight(nullptr),
      m_rowheight(rowheight), m_parentmenu(nullptr)
{
    qdApplyColor(this, qdMenuColor);
    Show(false);
}

NQMenu::~NQMenu()
{
    NQWndManager::RemoveOverlay(this);
    if (NQMenu* parent = m_parentmenu)
        parent->ForgetSubmenu(this);
    for (NQMenuRow& row : m_rows) {
        delete row.label;
        delete row.checkmark;
        delete row.arrow;
    }
}

// The submenu element of the row holds the going widget as its handle too
// (the row's own reference may have cleared itself already): it drops it.
void NQMenu::ForgetSubmenu(NQMenu* submenu)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Ihandle* holder = m_rows[i].item;
        bool held = qdIsValidHandle(holder) && holder->handle == submenu;
        if (m_rows[i].submenu != submenu && !held)
            continue;
        m_rows[i].submenu = nullptr;
        if (held)
            holder->handle = nullptr;
        if (m_openrow == static_cast<int>(i))
            m_openrow = -1;
    }
}

NQMenuRow* NQMenu::AddRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu)
{
    if (submenu) {
        submenu->SetOwner(this);
        submenu->m_parentmenu = this;
    }
    auto* label = new NQLabel(text ? text : "", this, this);
    label->SetFontSize(m_rowheight);
    label->SetAlignment(1);
    label->SetForeColor(qdTextColor);
    m_rows.push_back({label, submenu, item, number, -1, nullptr, nullptr, kind});
    NQMenuRow& row = m_rows.back();
    if (kind == QD_ROW_SUBMENU_DISABLED || (kind & QD_ROW_SEPARATOR)) {
        label->Disable(true);
        label->SetForeColor(qdMenuDisabledColor);
    }
    return &row;
}

void NQMenu::AddBarRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu)
{
    if (kind & QD_ROW_SEPARATOR) {
        if (submenu) {
            submenu->SetOwner(this);
            submenu->m_parentmenu = this;
        }
        return;
    }
    AddRow(item, kind, number, text, submenu);
    if (m_adding)
        m_unplaced = true;
    else
        LayoutBar(m_size[0]);
}

void NQMenu::AddPopupRow(Ihandle* item, int kind, int number, const char* text, NQMenu* submenu)
{
    bool separator = (kind & QD_ROW_SEPARATOR) != 0;
    NQMenuRow* row = AddRow(item, kind, number, separator ? "------" : text, submenu);
    m_widest = std::max(m_widest, TextWidth(row->label));
    if (!m_adding) {
        SetSize(m_widest, (m_rowheight + kRowExtra) * static_cast<float>(m_rows.size()));
        return;
    }
    // The arrow is made now, as the row's own layout would make it, so the
    // menu's children keep their order.
    if (submenu)
        row->arrow = new NQLabel(">", this, this);
    m_unplaced = true;
}

void NQMenu::EndRows()
{
    m_adding = false;
    if (!m_unplaced)
        return;
    m_unplaced = false;
    if (m_mode == 1)
        LayoutBar(m_size[0]);
    else
        SetSize(m_widest, (m_rowheight + kRowExtra) * static_cast<float>(m_rows.size()));
}

void NQMenu::SetMode(int mode)
{
    // A popup that is open when it becomes a bar (its dialog maps) closes
    // first: a bar never sits on the overlay list or holds a popup's capture.
    if (mode == 1 && m_mode == 0)
        Dismiss();
    m_mode = mode;
    if (mode == 1) {
        Show(true);
        LayoutBar(m_size[0]);
        return;
    }
    m_widest = MeasureWidest();
    SetSize(m_widest, (m_rowheight + kRowExtra) * static_cast<float>(m_rows.size()));
}

float NQMenu::MeasureWidest()
{
    float widest = 0;
    for (NQMenuRow& row : m_rows)
        widest = std::max(widest, TextWidth(row.label));
    return widest;
}

// ---- Layout ------------------------------------------------------------------------------

void NQMenu::SetPosition(float x, float y)
{
    if (m_mode == 0) {
        float sw = static_cast<float>(qdScreenWidth()), sh = static_cast<float>(qdScreenHeight());
        if (y + m_size[1] > sh)
            y = sh - m_size[1];
        if (x + m_size[0] > sw)
            x = sw - m_size[0];
        else if (x < 0)
            x = 0;
    }
    NQIcon::SetPosition(x, y);
}

void NQMenu::SetSize(float width, float height)
{
    if (m_mode == 1) {
        LayoutBar(width);
        return;
    }
    (void)height;
    LayoutPopup(width);
}

// Rows left to right, each its text width + 15; a row that would pass the
// width starts a new line unless it is the first on its line. Bars show no
// check marks, arrows or separators.
void NQMenu::LayoutBar(float width)
{
    const float h = m_rowheight, x = m_pos[0], y = m_pos[1];
    float pen = x;
    int line = 0;
    bool lineEmpty = true;
    for (NQMenuRow& row : m_rows) {
        delete row.checkmark;
        delete row.arrow;
        row.checkmark = nullptr;
        row.arrow = nullptr;
        if (row.kind & QD_ROW_SEPARATOR) {
            row.label->Show(false);
            continue;
        }
        float w = TextWidth(row.label) + kBarRowPadding;
        if (pen + w > x + width && !lineEmpty) {
            ++line;
            pen = x;
        }
        row.label->Show(true);
        row.label->SetPosition(pen, y + (h + kRowExtra) * static_cast<float>(line) + 2);
        row.label->SetSize(w, h);
        pen += w;
        lineEmpty = false;
    }
    NQIcon::SetSize(width, (h + kRowExtra) * static_cast<float>(line + 1));
}

void NQMenu::LayoutPopup(float width)
{
    const float h = m_rowheight, x = m_pos[0];
    float rowy = m_pos[1];
    for (NQMenuRow& row : m_rows) {
        row.label->Show(true);
        row.label->SetPosition(x + kCheckSize, rowy);
        row.label->SetSize(width, h + kRowExtra);
        if (row.checked > 0) {
            if (!row.checkmark)
                MakeCheckmark(row, h);
            row.checkmark->SetPosition(x, rowy + (h - kCheckSize) / 2);
            row.checkmark->SetSize(kCheckSize, kCheckSize);
        }
        if (row.submenu) {
            if (!row.arrow)
                row.arrow = new NQLabel(">", this, this);
            row.arrow->SetPosition(x + width + kCheckSize, rowy);
            row.arrow->SetSize(kCheckSize, h + kRowExtra);
        }
        rowy += h + kRowExtra;
    }
    NQIcon::SetSize(width + 2 * kCheckSize, rowy - m_pos[1]);
}

// ---- Rows by number --------------------------------------------------------------------

// Depth first, each menu's own rows before its submenus, with a list of the
// menus still to search instead of one call per level of submenus.
NQMenuRow* NQMenu::FindRow(int number)
{
    // Numbers are unique: the row added last, whose state mapping sets
    // right after adding it, is answered without a search.
    if (!m_rows.empty() && m_rows.back().number == number)
        return &m_rows.back();
    std::vector<NQMenu*> pending{this};
    while (!pending.empty()) {
        NQMenu* menu = pending.back();
        pending.pop_back();
        for (NQMenuRow& row : menu->m_rows)
            if (row.number == number)
                return &row;
        for (auto row = menu->m_rows.rbegin(); row != menu->m_rows.rend(); ++row)
            if (row->submenu)
                pending.push_back(row->submenu);
    }
    return nullptr;
}

void NQMenu::SetRowActive(int number, bool on)
{
    NQMenuRow* row = FindRow(number);
    if (!row)
        return;
    row->label->Disable(!on);
    row->label->SetForeColor(on ? qdTextColor : qdMenuDisabledColor);
}

void NQMenu::SetRowChecked(int number, bool on)
{
    NQMenuRow* row = FindRow(number);
    if (!row)
        return;
    row->checked = on ? 1 : 0;
    if (on && !row->checkmark)
        MakeCheckmark(*row, m_rowheight);
    if (row->checkmark) {
        int32_t selected = row->checked;
        row->checkmark->SetProperty(PROP_SELECTED, &selected);
    }
}

int NQMenu::GetRowChecked(int number)
{
    NQMenuRow* row = FindRow(number);
    if (!row)
        return -1;
    // A bar shows no check marks but keeps the rows' state.
    if (!row->checkmark)
        return row->checked;
    int32_t selected = 0;
    row->checkmark->GetProperty(PROP_SELECTED, &selected);
    return selected;
}

void NQMenu::SetRowText(int number, const char* text)
{
    NQMenuRow* row = FindRow(number);
    if (!row)
        return;
    const char* value = text ? text : "";
    row->label->SetProperty(PROP_TEXT, &value);
    SetMode(m_mode);
}

// ---- Opening and closing ---------------------------------------------------------------

void NQMenu::Popup(bool capture)
{
    if (capture)
        SetCapture();
    Show(true);
    NQWndManager::RemoveOverlay(this);
    NQWndManager::AddOverlay(this);
    SetFocus();
}

bool NQMenu::OpenSubmenu(int index)
{
    NQMenuRow& row = m_rows[static_cast<size_t>(index)];
    NQMenu* sub = row.submenu;
    if (!sub)
        return true;
    if (m_mode == 1)
        sub->SetPosition(row.label->m_pos[0], m_pos[1] + m_size[1]);
    else
        sub->SetPosition(m_pos[0] + m_size[0], row.label->m_pos[1]);
    sub->Show(true);
    NQWndManager::RemoveOverlay(sub);
    NQWndManager::AddOverlay(sub);
    CmdTargetWatch watch(this);
    sub->SetFocus();
    if (!watch.Alive())
        return false;
    const auto at = static_cast<size_t>(index);
    m_openrow = at < m_rows.size() && m_rows[at].submenu ? index : -1;
    return true;
}

NQMenu* NQMenu::OpenMenu() const
{
    return m_openrow >= 0 ? m_rows[static_cast<size_t>(m_openrow)].submenu : nullptr;
}

void NQMenu::CloseSubmenu()
{
    if (NQMenu* sub = OpenMenu())
        sub->CloseMenu();
    m_openrow = -1;
}

void NQMenu::ClearHighlight()
{
    if (m_highlight)
        m_highlight->SetForeColor(qdTextColor);
    m_highlight = nullptr;
}

void NQMenu::CloseMenu()
{
    if (IsVisible()) {
        Show(false);
        NQWndManager::RemoveOverlay(this);
    }
    EndOpened();
}

void NQMenu::Dismiss()
{
    // The open submenu of another menu closes through it: that menu forgets
    // its open row and, a bar, gives back the capture it held for it.
    if (NQMenu* parent = m_parentmenu; parent && parent->OpenMenu() == this) {
        parent->CloseSubmenu();
        parent->ReleaseIdleCapture();
    }
    if (m_mode == 0)
        CloseMenu();
    else
        EndOpened();
}

void NQMenu::EndOpened()
{
    CloseSubmenu();
    ClearHighlight();
    if (CmdTarget::capture == this)
        ReleaseCapture();
}

void NQMenu::ReleaseIdleCapture()
{
    if (m_mode == 1 && !OpenMenu() && CmdTarget::capture == this)
        ReleaseCapture();
}

bool NQMenu::GaveBackWhileHidden()
{
    if (CmdTarget::capture != this || IsVisible())
        return false;
    Dismiss();
    return true;
}

void qdReleaseHiddenMenuCapture()
{
    auto* menu = dynamic_cast<NQMenu*>(CmdTarget::capture);
    if (menu && !menu->IsVisible())
        menu->Dismiss();
}

// ---- Pointer ----------------------------------------------------------------------------

bool NQMenu::Inside(float x, float y) const
{
    return x >= m_pos[0] && y >= m_pos[1] && x < m_pos[0] + m_size[0] && y < m_pos[1] + m_size[1];
}

int NQMenu::RowAt(float x, float y)
{
    if (!IsVisible() || !Inside(x, y))
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        NQLabel* l = m_rows[i].label;
        if (!(l->m_flags & WF_SHOWN))
            continue;
        if (m_mode == 1) {
            if (x >= l->m_pos[0] && x < l->m_pos[0] + l->m_size[0] && y >= l->m_pos[1] &&
                y < l->m_pos[1] + l->m_size[1])
                return static_cast<int>(i);
        } else if (l->m_pos[1] + l->m_size[1] > y) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int NQMenu::OnMouseMove(uint32_t flags, float x, float y)
{
    if (GaveBackWhileHidden())
        return NQWndManager::MouseMove(flags, x, y);
    if (NQMenu* sub = OpenMenu())
        if (int taken = sub->OnMouseMove(flags, x, y))
            return taken;
    if (!Inside(x, y) || !IsVisible()) {
        if (CmdTarget::capture == this)
            return 1;
        if (!OpenMenu())
            ClearHighlight();
        return 0;
    }
    int index = RowAt(x, y);
    if (index < 0)
        return 1;
    NQMenuRow& row = m_rows[static_cast<size_t>(index)];
    if (row.label == m_highlight)
        return 1;
    ClearHighlight();
    if (Disabled(row))
        return 1;
    m_highlight = row.label;
    row.label->SetForeColor(qdMenuHighlightColor);
    if (CmdTarget::capture == this) {
        CloseSubmenu();
        OpenSubmenu(index);   // this menu may be gone after it
    }
    return 1;
}

int NQMenu::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    if (GaveBackWhileHidden())
        return NQWndManager::MouseButton(buttons, flags, x, y);
    int index = RowAt(x, y);
    bool press = (buttons & MB_DOWN) != 0;
    if (index < 0) {
        if (NQMenu* sub = OpenMenu()) {
            if (int taken = sub->OnMouseButton(buttons, flags, x, y))
                return taken;   // the item's ACTION may have deleted this menu
            CloseSubmenu();
            ReleaseCapture();
            ClearHighlight();
        }
        if (press && m_mode == 0) {
            CloseMenu();
            ReleaseCapture();
        }
        ReleaseIdleCapture();
        return 0;
    }
    NQMenuRow& row = m_rows[static_cast<size_t>(index)];
    if (press) {
        if (m_openrow < 0) {
            if (row.submenu && !Disabled(row) && !OpenSubmenu(index))
                return 1;
            if (!CmdTarget::capture)
                SetCapture();
        } else if (m_openrow == index) {
            CloseSubmenu();
            ReleaseCapture();
        }
        return 1;
    }
    // A release on a disabled row, a separator or a submenu row is taken and
    // does nothing: the menus stay open.
    if (row.kind != QD_ROW_ITEM || Disabled(row)) {
        ReleaseIdleCapture();
        return 1;
    }
    Ihandle* item = row.item;
    // An item element that was detached or destroyed since is not chosen.
    bool live = qdIsValidHandle(item) && item->handle == row.label->m_parent;
    CloseSubmenu();
    ReleaseCapture();
    if (live)
        Choose(item);
    return 1;
}

void NQMenu::Choose(Ihandle* item)
{
    if (owner) {
        // A chosen popup closes also when its owner runs the ACTION: one
        // popped up on its own that is also a bar's submenu would otherwise
        // stay on the screen with no capture to close it.
        if (m_mode == 0)
            CloseMenu();
        Notify(CMD_MENU_ACTION, item);
        return;
    }
    // A popup closes; a bar without an owner (its dialog widget does not
    // take menu commands) stays: only its open submenu and highlight go.
    Dismiss();
    if (qdIsValidHandle(item))
        if (auto action = qdCallbackFind<Icallback>(IupGetAttribute(item, "ACTION"), "ACTION"))
            action(item);
}

void NQMenu::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    if (code == CMD_MENU_RELAYOUT) {
        SetMode(m_mode);
    } else if (code == CMD_MENU_ACTION) {
        CloseSubmenu();
        ClearHighlight();
        Choose(a.Pointer<Ihandle>());
    } else {
        NQIcon::OnCommand(id, code, a, b);
    }
}

// ---- Mapping ------------------------------------------------------------------------------

NQMenu* qdMenuWidget(Ihandle* menu)
{
    if (!iupIsType(menu, IUP_TYPE_MENU) || !menu->handle)
        return nullptr;
    return dynamic_cast<NQMenu*>(static_cast<NQWnd*>(menu->handle));
}

namespace {

bool IsSubmenuRow(Ihandle* child)
{
    return iupIsType(child, IUP_TYPE_SUBMENU) || iupIsType(child, IUP_TYPE_MENU);
}

// A submenu row, once the widget of its menu (null without one) exists.
void AddSubmenuRow(NQMenu* menu, Ihandle* child, NQMenu* subWidget)
{
    child->handle = subWidget;
    int kind = qdCheck(child, "ACTIVE") == 0 ? QD_ROW_SUBMENU_DISABLED : QD_ROW_SUBMENU;
    menu->AddPopupRow(child, kind, child->serial, IupGetAttribute(child, "TITLE"), subWidget);
}

void AddMenuRow(NQMenu* menu, Ihandle* child)
{
    const char* title = IupGetAttribute(child, "TITLE");
    if (iupIsType(child, IUP_TYPE_ITEM)) {
        child->handle = menu;
        menu->AddPopupRow(child, QD_ROW_ITEM, child->serial, title, nullptr);
        if (qdCheck(child, "ACTIVE") == 0)
            menu->SetRowActive(child->serial, false);
        const char* value = IupGetAttribute(child, "VALUE");
        if (value && strcmp(value, "ON") == 0)
            menu->SetRowChecked(child->serial, true);
    } else if (iupIsType(child, IUP_TYPE_SEPARATOR)) {
        menu->AddPopupRow(child, QD_ROW_SEPARATOR, child->serial, nullptr, nullptr);
    }
}

NQMenu* NewMenuWidget(Ihandle* menu)
{
    auto* w = new NQMenu(qdCurrentParentWnd, nullptr, qdMetrics.charheight);
    menu->serial = gMenuCounter++;
    menu->handle = w;
    w->BeginRows();
    return w;
}

// A menu being mapped: its widget, the next child to number and add, and
// the submenu row that waits for the menu mapped above this one.
struct MenuFrame {
    NQMenu* widget;
    Ihandle* next;
    Ihandle* waiting;
};

}  // namespace

// Menus and their submenus are numbered in tree order (a menu, then each
// child, a submenu's menu before the next child); a submenu row is added
// once its menu's widget exists. The menus in progress are kept on a heap
// list, so submenus nested any depth map without one C frame per level.
NQWnd* qdMapMenu(Ihandle* root)
{
    NQMenu* rootWidget = NewMenuWidget(root);
    std::vector<MenuFrame> frames{{rootWidget, root->firstchild, nullptr}};
    NQMenu* finished = nullptr;   // the widget of the menu mapped last
    while (!frames.empty()) {
        MenuFrame& f = frames.back();
        if (f.waiting) {
            AddSubmenuRow(f.widget, f.waiting, finished);
            f.waiting = nullptr;
        }
        Ihandle* c = f.next;
        if (!c) {
            finished = f.widget;
            finished->EndRows();
            frames.pop_back();
            continue;
        }
        f.next = c->brother;
        // A menu put in a menu that was popped up on its own keeps its
        // widget and gets no row: the row would take over its handle and
        // the widget would be lost. Unmapping or destroying the menu deletes
        // the widget, before its parent's.
        if (iupIsType(c, IUP_TYPE_MENU) && c->handle)
            continue;
        c->serial = gMenuCounter++;
        if (!IsSubmenuRow(c)) {
            AddMenuRow(f.widget, c);
            continue;
        }
        Ihandle* sub = c->firstchild;
        if (!iupIsType(sub, IUP_TYPE_MENU)) {
            AddSubmenuRow(f.widget, c, nullptr);
            continue;
        }
        // The menu under a submenu was popped up on its own already: its
        // widget, rows and all, becomes the submenu's. A new one would take
        // over its handle and the first widget would never be deleted.
        if (sub->handle) {
            AddSubmenuRow(f.widget, c, qdMenuWidget(sub));
            continue;
        }
        f.waiting = c;
        NQMenu* subWidget = NewMenuWidget(sub);
        frames.push_back({subWidget, sub->firstchild, nullptr});
    }
    return rootWidget;
}
