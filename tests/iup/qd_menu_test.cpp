// Menus: mapping rows from elements, bar and popup layout, the pointer
// protocol (opening submenus, choosing items through the owner or the
// item's ACTION), check marks and the rows' life with their elements.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iuptest.h"

namespace {

using MenuTest = IupTest;

// An owner that records the commands it gets.
class Recorder : public CmdTarget {
public:
    void OnCommand(uint64_t, int code, CmdArg a, CmdArg) override { commands.push_back({code, a.Pointer<Ihandle>()}); }
    int OnChar(int, int) override { return 0; }
    int OnKey(int, int, uint32_t) override { return 0; }
    int OnMouseMove(uint32_t, float, float) override { return 0; }
    int OnMouseButton(uint32_t, uint32_t, float, float) override { return 0; }
    void OnFocusLost() override {}

    struct Command {
        int code;
        Ihandle* element;
    };
    std::vector<Command> commands;
};

std::vector<Ihandle*> gActions;

int RecordAction(Ihandle* e)
{
    gActions.push_back(e);
    return IUP_DEFAULT;
}

Ihandle* Item(const char* title)
{
    Ihandle* item = IupItem(title, "menu_test_action");
    return item;
}

NQMenu* MapMenu(Ihandle* menu)
{
    IupMap(menu);
    return qdMenuWidget(menu);
}

// The centre of a row's label.
struct Point {
    float x, y;
};
Point Centre(const NQMenuRow& row)
{
    NQLabel* l = row.label;
    return {l->m_pos[0] + l->m_size[0] / 2, l->m_pos[1] + l->m_size[1] / 2};
}

int Press(NQMenu* m, Point p) { return m->OnMouseButton(MB_DOWN | MB_LEFT, 0, p.x, p.y); }
int Release(NQMenu* m, Point p) { return m->OnMouseButton(MB_LEFT, 0, p.x, p.y); }
int Click(NQMenu* m, Point p)
{
    Press(m, p);
    return Release(m, p);
}

class MenuPointerTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        gActions.clear();
        IupSetFunction("menu_test_action", RecordAction);
    }
    void TearDown() override
    {
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        IupTest::TearDown();
    }
};

TEST_F(MenuTest, BarRowsWrapOntoNewLines)
{
    // Three rows of the same text: each is its text width + 15 wide.
    Ihandle* menu = IupMenu(IupItem("File", nullptr), IupItem("File", nullptr), IupItem("File", nullptr), nullptr);
    NQMenu* bar = MapMenu(menu);
    ASSERT_NE(bar, nullptr);
    bar->SetMode(1);
    bar->SetPosition(10, 20);
    const float w = bar->m_rows[0].label->m_text->GetTextWidth(-1) + 15;
    const float h = bar->m_rowheight;
    struct Case {
        float width;
        int lines;
        int thirdLine;   // the line the third row lies on
        float thirdX;    // its x relative to the bar
    } cases[] = {
        {3 * w, 1, 0, 2 * w},      // all fit
        {2.5f * w, 2, 1, 0},       // the third wraps (120-pixel rows in 300)
        {2 * w - 1, 3, 2, 0},      // each wraps
        {w - 1, 3, 2, 0},          // the first on a line never wraps
    };
    for (const Case& c : cases) {
        bar->SetSize(c.width, 0);
        EXPECT_FLOAT_EQ(bar->m_size[0], c.width) << c.width;
        EXPECT_FLOAT_EQ(bar->m_size[1], (h + 4) * static_cast<float>(c.lines)) << c.width;
        NQLabel* third = bar->m_rows[2].label;
        EXPECT_FLOAT_EQ(third->m_pos[0], 10 + c.thirdX) << c.width;
        EXPECT_FLOAT_EQ(third->m_pos[1], 20 + (h + 4) * static_cast<float>(c.thirdLine) + 2) << c.width;
        EXPECT_FLOAT_EQ(third->m_size[0], w) << c.width;
    }
    EXPECT_TRUE(bar->m_flags & WF_SHOWN);
}

TEST_F(MenuTest, PopupStaysOnTheScreen)
{
    Ihandle* menu = IupMenu(IupItem("Open", nullptr), IupItem("Close", nullptr), nullptr);
    NQMenu* popup = MapMenu(menu);
    ASSERT_NE(popup, nullptr);
    const float sw = static_cast<float>(qdScreenWidth()), sh = static_cast<float>(qdScreenHeight());
    const float mw = popup->m_size[0], mh = popup->m_size[1];
    ASSERT_GT(mw, 32);
    ASSERT_FLOAT_EQ(mh, 2 * (popup->m_rowheight + 4));
    struct Case {
        float x, y, wantX, wantY;
    } cases[] = {
        {100, 100, 100, 100},
        {sw - 10, 100, sw - mw, 100},   // near the right edge: moved left
        {-30, 100, 0, 100},             // left of the screen
        {100, sh - 5, 100, sh - mh},    // below the bottom
        {sw, sh, sw - mw, sh - mh},
    };
    for (const Case& c : cases) {
        popup->SetPosition(c.x, c.y);
        EXPECT_FLOAT_EQ(popup->m_pos[0], c.wantX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(popup->m_pos[1], c.wantY) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(popup->m_rows[0].label->m_pos[0], c.wantX + 16);
    }
    // A bar is placed as given.
    popup->SetMode(1);
    popup->SetPosition(sw - 1, -40);
    EXPECT_FLOAT_EQ(popup->m_pos[0], sw - 1);
    EXPECT_FLOAT_EQ(popup->m_pos[1], -40);
}

TEST_F(MenuTest, PopupRowsAndSeparator)
{
    Ihandle* sub = IupMenu(IupItem("Inner", nullptr), nullptr);
    Ihandle* menu = IupMenu(IupItem("Alpha", nullptr), IupSeparator(), IupSubmenu("More", sub), nullptr);
    NQMenu* popup = MapMenu(menu);
    ASSERT_EQ(popup->m_rows.size(), 3u);
    const float h = popup->m_rowheight;
    EXPECT_STREQ(popup->m_rows[1].label->m_text->GetText(), "------");
    EXPECT_TRUE(popup->m_rows[1].label->m_flags & WF_DISABLED);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(popup->m_rows[i].label->m_pos[1], popup->m_pos[1] + static_cast<float>(i) * (h + 4));
    // Only the submenu row has an arrow, right of the labels.
    EXPECT_EQ(popup->m_rows[0].arrow, nullptr);
    ASSERT_NE(popup->m_rows[2].arrow, nullptr);
    EXPECT_STREQ(popup->m_rows[2].arrow->m_text->GetText(), ">");
    EXPECT_FLOAT_EQ(popup->m_rows[2].arrow->m_pos[0], popup->m_pos[0] + popup->m_widest + 16);
    EXPECT_EQ(popup->m_rows[2].submenu, qdMenuWidget(sub));
    EXPECT_EQ(qdMenuWidget(sub)->owner, popup);
    // As a bar the separator and the arrow are gone.
    popup->SetMode(1);
    EXPECT_FALSE(popup->m_rows[1].label->m_flags & WF_SHOWN);
    EXPECT_EQ(popup->m_rows[2].arrow, nullptr);
}

TEST_F(MenuTest, CheckMarksByItemNumber)
{
    Ihandle* checkedAtMap = IupItem("On", nullptr);
    IupSetAttribute(checkedAtMap, "VALUE", "ON");
    Ihandle* lowerOn = IupItem("on", nullptr);
    IupSetAttribute(lowerOn, "VALUE", "on");   // only "ON" exactly checks
    Ihandle* plain = IupItem("Plain", nullptr);
    Ihandle* deep = IupItem("Deep", nullptr);
    Ihandle* menu = IupMenu(checkedAtMap, lowerOn, plain, IupSubmenu("Sub", IupMenu(deep, nullptr)), nullptr);
    NQMenu* popup = MapMenu(menu);
    EXPECT_EQ(popup->GetRowChecked(checkedAtMap->serial), 1);
    EXPECT_EQ(popup->GetRowChecked(lowerOn->serial), -1);
    EXPECT_EQ(popup->GetRowChecked(plain->serial), -1);   // never checked
    EXPECT_EQ(popup->GetRowChecked(12345678), -1);        // no such row
    popup->SetRowChecked(12345678, true);                 // nothing

    popup->SetRowChecked(plain->serial, true);
    NQMenuRow* row = popup->FindRow(plain->serial);
    ASSERT_NE(row->checkmark, nullptr);
    EXPECT_FLOAT_EQ(row->checkmark->m_size[0], 16);
    EXPECT_FLOAT_EQ(row->checkmark->m_size[1], 16);
    EXPECT_FLOAT_EQ(row->checkmark->m_pos[0], popup->m_pos[0]);
    EXPECT_FLOAT_EQ(row->checkmark->m_pos[1], row->label->m_pos[1] + (popup->m_rowheight - 16) / 2);
    EXPECT_EQ(popup->GetRowChecked(plain->serial), 1);
    popup->SetRowChecked(plain->serial, false);
    EXPECT_EQ(popup->GetRowChecked(plain->serial), 0);

    // Rows of submenus are found depth first, through the top menu.
    popup->SetRowChecked(deep->serial, true);
    EXPECT_EQ(popup->GetRowChecked(deep->serial), 1);
    NQMenuRow* deepRow = popup->FindRow(deep->serial);
    EXPECT_EQ(deepRow->checkmark->m_parent, deepRow->label->m_parent);
}

TEST_F(MenuTest, RowTextAndActiveState)
{
    Ihandle* item = IupItem("Short", nullptr);
    Ihandle* menu = IupMenu(item, nullptr);
    NQMenu* popup = MapMenu(menu);
    float before = popup->m_widest;
    popup->SetRowText(item->serial, "A much longer caption than before");
    EXPECT_STREQ(popup->FindRow(item->serial)->label->m_text->GetText(), "A much longer caption than before");
    EXPECT_GE(popup->m_widest, before);
    popup->SetRowActive(item->serial, false);
    EXPECT_TRUE(popup->FindRow(item->serial)->label->m_flags & WF_DISABLED);
    popup->SetRowActive(item->serial, true);
    EXPECT_FALSE(popup->FindRow(item->serial)->label->m_flags & WF_DISABLED);
    // The caption-change command lays the rows out again.
    popup->SetRowText(item->serial, "x");
    popup->OnCommand(0, CMD_MENU_RELAYOUT);
    EXPECT_FLOAT_EQ(popup->m_widest, popup->FindRow(item->serial)->label->m_text->GetTextWidth(-1));
}

TEST_F(MenuPointerTest, PopupItemRunsItsActionAndCloses)
{
    Ihandle* disabled = Item("Disabled");
    IupSetAttribute(disabled, "ACTIVE", "NO");
    Ihandle* open = Item("Open");
    Ihandle* menu = IupMenu(disabled, IupSeparator(), open, nullptr);
    NQMenu* popup = MapMenu(menu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    EXPECT_EQ(CmdTarget::capture, popup);
    EXPECT_EQ(CmdTarget::focus, popup);
    EXPECT_TRUE(popup->IsVisible());

    struct Case {
        int row;
        bool chosen;
    } cases[] = {{0, false}, {1, false}, {2, true}};   // disabled, separator, enabled
    for (const Case& c : cases) {
        gActions.clear();
        Point p = Centre(popup->m_rows[static_cast<size_t>(c.row)]);
        EXPECT_EQ(Press(popup, p), 1) << c.row;
        Release(popup, p);
        EXPECT_EQ(gActions, c.chosen ? std::vector<Ihandle*>{open} : std::vector<Ihandle*>{}) << c.row;
        EXPECT_EQ(popup->IsVisible(), !c.chosen) << c.row;
    }
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

TEST_F(MenuPointerTest, PressOutsideClosesAPopup)
{
    Ihandle* menu = IupMenu(Item("Open"), nullptr);
    NQMenu* popup = MapMenu(menu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    EXPECT_EQ(Press(popup, {5, 5}), 0);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(gActions.empty());
}

// A shown dialog's menu bar with a submenu, driven through the bar (which
// holds the capture while a submenu is open, as the client routes the
// pointer). The bar is a child of the dialog widget, so it only takes the
// pointer while the dialog is shown.
class MenuBarTest : public MenuPointerTest {
protected:
    void SetUp() override
    {
        MenuPointerTest::SetUp();
        save = Item("Save");
        locked = Item("Locked");
        IupSetAttribute(locked, "ACTIVE", "NO");
        fileMenu = IupMenu(save, locked, nullptr);
        file = IupSubmenu("File", fileMenu);
        help = Item("Help");
        menu = IupMenu(file, help, nullptr);
        IupSetHandle("menu_test_bar", menu);
        dialog = IupDialog(IupLabel("content"));
        IupSetAttribute(dialog, "MENU", "menu_test_bar");
        IupShow(dialog);
        bar = qdMenuWidget(menu);
        sub = qdMenuWidget(fileMenu);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(sub, nullptr);
        bar->owner = &recorder;
        bar->SetPosition(0, 0);
        bar->SetSize(400, 0);
    }
    void TearDown() override
    {
        bar->owner = nullptr;
        MenuPointerTest::TearDown();
    }
    Point SubRow(int n) { return Centre(sub->m_rows[static_cast<size_t>(n)]); }

    Ihandle *save, *locked, *fileMenu, *file, *help, *menu, *dialog;
    NQMenu *bar, *sub;
    Recorder recorder;
};

TEST_F(MenuBarTest, DialogMenuIsABar)
{
    EXPECT_EQ(bar->m_mode, 1);
    EXPECT_EQ(sub->m_mode, 0);
    EXPECT_EQ(sub->m_parentmenu, bar);
    EXPECT_FALSE(sub->IsVisible());
}

TEST_F(MenuBarTest, SubmenuItemGoesToTheOwnerAndAllMenusClose)
{
    Point fileRow = Centre(bar->m_rows[0]);
    EXPECT_EQ(Press(bar, fileRow), 1);
    EXPECT_TRUE(sub->IsVisible());
    EXPECT_EQ(bar->m_openrow, 0);
    EXPECT_EQ(CmdTarget::capture, bar);
    // Below the bar, at the row's x.
    EXPECT_FLOAT_EQ(sub->m_pos[0], bar->m_rows[0].label->m_pos[0]);
    EXPECT_FLOAT_EQ(sub->m_pos[1], bar->m_pos[1] + bar->m_size[1]);
    EXPECT_EQ(Release(bar, fileRow), 1);   // the submenu stays open
    EXPECT_TRUE(sub->IsVisible());

    // The pointer moves onto "Save": the submenu highlights it.
    EXPECT_EQ(bar->OnMouseMove(0, SubRow(0).x, SubRow(0).y), 1);
    EXPECT_EQ(sub->m_highlight, sub->m_rows[0].label);

    // A disabled item does nothing and the menus stay open.
    Click(bar, SubRow(1));
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_TRUE(sub->IsVisible());

    Click(bar, SubRow(0));
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].code, CMD_MENU_ACTION);
    EXPECT_EQ(recorder.commands[0].element, save);
    EXPECT_TRUE(gActions.empty());   // the owner runs the ACTION, not the menu
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_EQ(bar->m_openrow, -1);
    EXPECT_EQ(bar->m_highlight, nullptr);
    EXPECT_EQ(sub->m_highlight, nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(bar->IsVisible());
}

TEST_F(MenuBarTest, BarItemAndPressesElsewhere)
{
    // A bar item is chosen on release.
    Point helpRow = Centre(bar->m_rows[1]);
    EXPECT_EQ(Press(bar, helpRow), 1);
    EXPECT_TRUE(recorder.commands.empty());
    Release(bar, helpRow);
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].element, help);

    // An item element destroyed since mapping is not passed on.
    IupDestroy(help);
    Click(bar, helpRow);
    EXPECT_EQ(recorder.commands.size(), 1u);

    // A second press on the open row closes its submenu.
    Point fileRow = Centre(bar->m_rows[0]);
    Click(bar, fileRow);
    ASSERT_TRUE(sub->IsVisible());
    Press(bar, fileRow);
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_EQ(CmdTarget::capture, nullptr);

    // A press outside both closes the submenu; the bar stays and reports the
    // press as not handled.
    Click(bar, fileRow);
    ASSERT_TRUE(sub->IsVisible());
    EXPECT_EQ(Press(bar, {390, 900}), 0);
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

int RecordAndClose(Ihandle* e)
{
    gActions.push_back(e);
    return IUP_CLOSE;
}

// The bar of a shown dialog, reached the way the client routes the pointer:
// presses through the dialog widget, then through the capture holder.
TEST_F(MenuPointerTest, ADialogsBarTakesPressesAndRunsItemsThroughTheDialog)
{
    IupSetFunction("menu_test_close", RecordAndClose);
    Ihandle* save = Item("Save");
    Ihandle* quit = Item("Quit");
    IupSetAttribute(quit, "ACTION", "menu_test_close");
    Ihandle* fileMenu = IupMenu(save, quit, nullptr);
    Ihandle* menu = IupMenu(IupSubmenu("File", fileMenu), nullptr);
    IupSetHandle("menu_test_dialog_bar", menu);
    Ihandle* dialog = IupDialog(IupLabel("content"));
    IupSetAttribute(dialog, "MENU", "menu_test_dialog_bar");
    IupShow(dialog);
    auto* w = dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(dialog->handle));
    NQMenu* bar = qdMenuWidget(menu);
    NQMenu* sub = qdMenuWidget(fileMenu);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_parent, w);
    EXPECT_EQ(bar->owner, w);

    auto openFile = [&] {
        Point fileRow = Centre(bar->m_rows[0]);
        EXPECT_EQ(w->OnMouseButton(MB_DOWN | MB_LEFT, 0, fileRow.x, fileRow.y), 1);
        EXPECT_TRUE(sub->IsVisible());
        EXPECT_EQ(CmdTarget::capture, bar);   // the bar, not a drag of the dialog
        Release(bar, fileRow);
    };
    openFile();
    Click(bar, Centre(sub->m_rows[0]));
    EXPECT_EQ(gActions, std::vector<Ihandle*>{save});
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_TRUE(w->IsVisible());

    // An item whose ACTION answers IUP_CLOSE closes the dialog.
    openFile();
    Click(bar, Centre(sub->m_rows[1]));
    EXPECT_EQ(gActions, (std::vector<Ihandle*>{save, quit}));
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_FALSE(w->IsVisible());
}

TEST_F(MenuPointerTest, MovingAcrossABarWhileCapturedSwitchesSubmenus)
{
    Ihandle* fileMenu = IupMenu(Item("Save"), nullptr);
    Ihandle* viewMenu = IupMenu(Item("Zoom"), nullptr);
    Ihandle* menu = IupMenu(IupSubmenu("File", fileMenu), IupSubmenu("View", viewMenu), nullptr);
    NQMenu* bar = MapMenu(menu);
    bar->SetMode(1);
    bar->SetSize(400, 0);
    NQMenu* first = qdMenuWidget(fileMenu);
    NQMenu* second = qdMenuWidget(viewMenu);
    Press(bar, Centre(bar->m_rows[0]));
    ASSERT_TRUE(first->IsVisible());
    bar->OnMouseMove(0, Centre(bar->m_rows[1]).x, Centre(bar->m_rows[1]).y);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(bar->m_highlight, bar->m_rows[1].label);
    EXPECT_EQ(bar->m_openrow, 1);
    // Without the capture a move only highlights.
    bar->ReleaseCapture();
    bar->OnMouseMove(0, Centre(bar->m_rows[0]).x, Centre(bar->m_rows[0]).y);
    EXPECT_EQ(bar->m_highlight, bar->m_rows[0].label);
    EXPECT_EQ(bar->m_openrow, 1);
    // A bar without an owner runs the item's ACTION itself and stays.
    Click(bar, Centre(second->m_rows[0]));
    EXPECT_EQ(gActions.size(), 1u);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_FALSE(second->IsVisible());
}

TEST_F(MenuPointerTest, NestedPopupPassesTheItemUp)
{
    Ihandle* inner = Item("Inner");
    Ihandle* subMenu = IupMenu(inner, nullptr);
    Ihandle* menu = IupMenu(IupSubmenu("More", subMenu), Item("Top"), nullptr);
    NQMenu* popup = MapMenu(menu);
    NQMenu* sub = qdMenuWidget(subMenu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    Press(popup, Centre(popup->m_rows[0]));
    ASSERT_TRUE(sub->IsVisible());
    // To the right of the popup, level with the row.
    EXPECT_FLOAT_EQ(sub->m_pos[0], popup->m_pos[0] + popup->m_size[0]);
    EXPECT_FLOAT_EQ(sub->m_pos[1], popup->m_rows[0].label->m_pos[1]);
    Release(popup, Centre(popup->m_rows[0]));
    Click(popup, Centre(sub->m_rows[0]));
    // No owner above the top popup: it closes and runs the ACTION.
    EXPECT_EQ(gActions, std::vector<Ihandle*>{inner});
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_FALSE(sub->IsVisible());
}

TEST_F(MenuPointerTest, ElementsGoingAwayLeaveNoDanglingRows)
{
    Ihandle* subMenu = IupMenu(Item("Inner"), nullptr);
    Ihandle* submenu = IupSubmenu("More", subMenu);
    Ihandle* top = Item("Top");
    Ihandle* menu = IupMenu(submenu, top, nullptr);
    NQMenu* popup = MapMenu(menu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    // A destroyed item's row is not chosen.
    IupDestroy(top);
    EXPECT_EQ(Click(popup, Centre(popup->m_rows[1])), 1);
    EXPECT_TRUE(gActions.empty());
    popup->Popup(true);
    Press(popup, Centre(popup->m_rows[0]));
    ASSERT_EQ(popup->m_openrow, 0);
    // The open submenu's element goes: the row forgets it.
    IupDestroy(submenu);
    EXPECT_EQ(popup->m_rows[0].submenu, nullptr);
    EXPECT_EQ(popup->m_openrow, -1);
    EXPECT_EQ(popup->OnMouseMove(0, 500, 500), 1);   // still captured
    EXPECT_EQ(Press(popup, {500, 500}), 0);
    // The open popup goes with its element (overlay and capture too).
    popup->Popup(true);
    IupDestroy(menu);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(CmdTarget::focus, nullptr);
}

// A popup over a submenu whose menu element goes while the submenu element
// stays, and a submenu's menu that outlives the menu above it (detached
// from its open submenu first, mapped again alone): each one left is still
// hovered, pressed, clicked and changed.
TEST_F(MenuPointerTest, MenusOutlivingTheirNeighboursStayUsable)
{
    Ihandle* subMenu = IupMenu(Item("Inner"), nullptr);
    Ihandle* submenu = IupSubmenu("More", subMenu);
    Ihandle* menu = IupMenu(submenu, Item("Top"), nullptr);
    NQMenu* popup = MapMenu(menu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    IupDestroy(subMenu);
    const Point row = Centre(popup->m_rows[0]);
    popup->OnMouseMove(0, row.x, row.y);
    EXPECT_EQ(Click(popup, row), 1);
    IupSetAttribute(submenu, "TITLE", "Less");
    IupSetAttribute(submenu, "ACTIVE", "NO");
    IupDestroy(menu);
    EXPECT_TRUE(gActions.empty());

    subMenu = IupMenu(Item("Inner"), nullptr);
    submenu = IupSubmenu("More", subMenu);
    menu = IupMenu(submenu, nullptr);
    popup = MapMenu(menu);
    NQMenu* sub = qdMenuWidget(subMenu);
    popup->Popup(true);
    Press(popup, Centre(popup->m_rows[0]));
    ASSERT_TRUE(sub->IsVisible());
    IupDetach(subMenu);
    IupDestroy(menu);
    sub = MapMenu(subMenu);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_parentmenu, nullptr);
    sub->Popup(true);
    const Point inner = Centre(sub->m_rows[0]);
    sub->OnMouseMove(0, inner.x, inner.y);
    EXPECT_EQ(Click(sub, inner), 1);
    EXPECT_EQ(gActions.size(), 1u);
    IupDestroy(subMenu);
}

Ihandle* gMenuToDestroy = nullptr;

int DestroyMenu(Ihandle*)
{
    if (gMenuToDestroy)
        IupDestroy(gMenuToDestroy);
    gMenuToDestroy = nullptr;
    return IUP_DEFAULT;
}

// Opening a submenu takes the focus; the old holder's KILLFOCUS_CB destroys
// the whole menu, the one whose row was pressed included.
TEST_F(MenuPointerTest, SubmenuOpeningMayDestroyTheMenu)
{
    Ihandle* text = IupText(nullptr);
    Ihandle* dialog = IupDialog(IupVbox(text, nullptr));
    IupShow(dialog);
    Ihandle* menu = IupMenu(IupSubmenu("More", IupMenu(Item("Inner"), nullptr)), nullptr);
    NQMenu* popup = MapMenu(menu);
    popup->SetPosition(100, 100);
    popup->Popup(true);
    const Point row = Centre(popup->m_rows[0]);
    IupSetFunction("menu_test_destroy", DestroyMenu);
    IupSetAttribute(text, "KILLFOCUS_CB", "menu_test_destroy");
    for (bool press : {true, false}) {
        SCOPED_TRACE(press ? "press" : "hover while captured");
        IupSetFocus(text);
        gMenuToDestroy = menu;
        if (press) {
            Press(popup, row);
        } else {
            popup->SetCapture();
            popup->OnMouseMove(0, row.x, row.y);
        }
        EXPECT_EQ(gMenuToDestroy, nullptr);
        EXPECT_EQ(qdIsValidHandle(menu), false);
        if (press) {
            menu = IupMenu(IupSubmenu("More", IupMenu(Item("Inner"), nullptr)), nullptr);
            popup = MapMenu(menu);
            popup->SetPosition(100, 100);
            popup->Popup(true);
        }
    }
    IupDestroy(dialog);
}

// Submenus nested 100,000 deep map with their own list: every menu gets its
// widget and every submenu row the widget of the menu below it, numbered in
// tree order (the chain is built and checked with loops).
TEST_F(MenuTest, SubmenusNestedDeepMapWithoutRecursion)
{
    constexpr int kDepth = 100000;
    Ihandle* menu = IupMenu(IupItem("leaf", nullptr), nullptr);
    for (int i = 0; i < kDepth; ++i)
        menu = IupMenu(IupSubmenu("deeper", menu), nullptr);
    OnSmallStack([menu] { qdMapChosen(menu); }, 1 << 20);
    int levels = 0;
    for (Ihandle* m = menu; ; ++levels) {
        ASSERT_NE(m->handle, nullptr) << levels;
        Ihandle* row = m->firstchild;
        ASSERT_EQ(row->serial, m->serial + 1) << levels;
        if (iupIsType(row, IUP_TYPE_ITEM)) {
            EXPECT_EQ(row->handle, m->handle);
            break;
        }
        Ihandle* below = row->firstchild;
        ASSERT_EQ(below->serial, row->serial + 1) << levels;
        ASSERT_EQ(row->handle, below->handle) << levels;
        m = below;
    }
    EXPECT_EQ(levels, kDepth);
    // The top menu finds the leaf's row through every level, and a number
    // no row has after searching them all.
    Ihandle* leaf = menu;
    while (!iupIsType(leaf, IUP_TYPE_ITEM))
        leaf = leaf->firstchild;
    NQMenuRow* found = nullptr;
    NQMenuRow* missing = nullptr;
    OnSmallStack([&] {
        found = qdMenuWidget(menu)->FindRow(leaf->serial);
        missing = qdMenuWidget(menu)->FindRow(-1);
    }, 1 << 20);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, leaf->serial);
    EXPECT_EQ(missing, nullptr);
    IupDestroy(menu);
}

}  // namespace
