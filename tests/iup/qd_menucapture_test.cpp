// The mouse capture that menus take, against every way a script or the
// pointer ends what took it: a dialog's menu bar popped up (after the show,
// from MAP_CB or SHOW_CB), a popup hidden or turned into a bar while open, a
// bar whose dialog hides or goes while its submenu is open, items whose
// ACTION hides or destroys their menu or dialog, and presses on a bar that
// choose nothing. After each route no menu holds the capture or stays open,
// and the pointer's clicks reach the buttons of another dialog and of the
// bar's own dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/qdmenu.h"
#include "iupbindings_test.h"

namespace {

// Two dialogs with a button each; A's bar M has an item, a submenu More
// (menu DM with the item Deep) and a disabled item. Deep's ACTION runs
// deepaction when a route sets one. Nothing is shown yet.
constexpr const char* kSetUp = R"(
    clicked, deepaction, plainaction = nil, nil, nil
    ob = iup.button{title = "Other", action = function() clicked = "other" end}
    other = iup.dialog{iup.vbox{ob}}
    ab = iup.button{title = "Mine", action = function() clicked = "mine" end}
    deep = iup.item{title = "Deep", action = function() if deepaction then deepaction() end end}
    DM = iup.menu{deep}
    M = iup.menu{iup.item{title = "Open"}, iup.submenu{DM; title = "More"}, iup.item{title = "Off", active = "NO"}}
    iup.SetHandle("capturebar", M.handle)
    A = iup.dialog{iup.vbox{ab}; menu = "capturebar", rastersize = "200x100"}
    P = iup.menu{iup.item{title = "Plain", action = function() if plainaction then plainaction() end end}}
    other:showxy(420, 150)
)";

constexpr const char* kShowA = "A:showxy(200, 150)";

enum class Act {
    Script,          // runs text
    ClickRow,        // press and release on row `row` of menu `text`
    OpenRow,         // the same on a submenu row, which opens its submenu
    PressRowAway,    // press on the row, release far from every menu
    ClickButton,     // a click on button `text`, which must run its ACTION
};

struct Step {
    Act act;
    const char* text;
    int row = 0;
};

enum RouteFlags : unsigned {
    A_GONE = 1,        // the route destroys A
    BAR_HIDDEN = 2,    // the route hides the bar itself
};

struct Route {
    const char* name;
    std::vector<Step> steps;
    unsigned flags = 0;
};

class MenuCaptureTest : public WindowedBindingsTest {
protected:
    // A press and release at the point, after a move there, as the pointer
    // route delivers them.
    void PointerClick(float x, float y, float releaseX, float releaseY)
    {
        qdPointerMove(0, 0, x, y);
        qdPointerButton(L, MB_LEFT | MB_DOWN, 0, MB_LEFT | MB_DOWN, x, y);
        qdPointerMove(0, 0, releaseX, releaseY);
        qdPointerButton(L, MB_LEFT, 0, MB_LEFT, releaseX, releaseY);
    }

    NQMenu* MenuWidget(const char* global) { return qdMenuWidget(Global(global)); }

    void RunStep(const Step& step)
    {
        if (step.act == Act::Script) {
            ASSERT_EQ(Quiet(step.text), "") << step.text;
            return;
        }
        if (step.act == Act::ClickButton) {
            EXPECT_EQ(ClickButton(step.text), ActionOf(step.text));
            return;
        }
        NQMenu* menu = MenuWidget(step.text);
        ASSERT_NE(menu, nullptr) << step.text;
        ASSERT_LT(static_cast<size_t>(step.row), menu->m_rows.size()) << step.text;
        NQLabel* label = menu->m_rows[static_cast<size_t>(step.row)].label;
        const float x = label->m_pos[0] + label->m_size[0] / 2, y = label->m_pos[1] + label->m_size[1] / 2;
        if (step.act == Act::PressRowAway) {
            PointerClick(x, y, 600, 460);
            return;
        }
        PointerClick(x, y, x, y);
        if (step.act == Act::OpenRow) {
            NQMenu* sub = menu->m_rows[static_cast<size_t>(step.row)].submenu;
            ASSERT_TRUE(sub && sub->IsVisible()) << step.text;
            ASSERT_EQ(CmdTarget::capture, menu);
        }
    }

    static std::string ActionOf(const std::string& button) { return button == "ob" ? "other" : "mine"; }

    // What a click on the centre of the global button ran: its ACTION sets
    // `clicked`.
    std::string ClickButton(const char* global)
    {
        NQWnd* w = WidgetOf(global);
        if (!w || !w->IsVisible())
            return std::string(global) + " is not shown";
        Quiet("clicked = nil");
        const float x = w->m_pos[0] + w->m_size[0] / 2, y = w->m_pos[1] + w->m_size[1] / 2;
        PointerClick(x, y, x, y);
        return Quiet("return clicked");
    }

    // The popup menus among the globals that are still open.
    std::string OpenPopups()
    {
        std::string open;
        for (const char* global : {"M", "DM", "P"})
            if (NQMenu* menu = MenuWidget(global); menu && menu->m_mode == 0 && menu->IsVisible())
                open += std::string(global) + " ";
        return open;
    }
};

TEST_F(MenuCaptureTest, EveryRouteGivesTheCaptureBack)
{
    const Route routes[] = {
        {"bar popped up after the show", {{Act::Script, kShowA}, {Act::Script, "iup.Popup(M.handle, 10, 10)"}}},
        {"bar popped up from MAP_CB",
         {{Act::Script, "A.map_cb = function() iup.Popup(M.handle, 10, 10) end"}, {Act::Script, kShowA}}},
        {"bar popped up from SHOW_CB",
         {{Act::Script, "A.show_cb = function() iup.Popup(M.handle, 10, 10) end"}, {Act::Script, kShowA}}},
        {"bar popped up, then hidden",
         {{Act::Script, kShowA}, {Act::Script, "iup.Popup(M.handle, 10, 10); iup.Hide(M.handle)"}},
         BAR_HIDDEN},
        {"popup menu, then hidden",
         {{Act::Script, kShowA}, {Act::Script, "iup.Popup(P.handle, 10, 10); iup.Hide(P.handle)"}}},
        {"popup menu, then a shown dialog's bar",
         {{Act::Script, "iup.Popup(P.handle, 10, 10)"},
          {Act::Script, "iup.SetHandle('capturebar', P.handle); A:showxy(200, 150)"}}},
        {"popup item that destroys its menu",
         {{Act::Script, kShowA}, {Act::Script, "plainaction = function() P:destroy() end; iup.Popup(P.handle, 10, 10)"},
          {Act::ClickRow, "P", 0}}},
        {"popup item that hides its menu",
         {{Act::Script, kShowA},
          {Act::Script, "plainaction = function() iup.Hide(P.handle) end; iup.Popup(P.handle, 10, 10)"},
          {Act::ClickRow, "P", 0}}},
        {"popup item that destroys the dialog",
         {{Act::Script, kShowA}, {Act::Script, "plainaction = function() A:destroy() end; iup.Popup(P.handle, 10, 10)"},
          {Act::ClickRow, "P", 0}},
         A_GONE},
        {"bar submenu's menu popped up on its own, item chosen",
         {{Act::Script, kShowA}, {Act::Script, "iup.Popup(DM.handle, 10, 10)"}, {Act::ClickRow, "DM", 0}}},
        {"bar submenu open, then the dialog hidden and shown again",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1}, {Act::Script, "A:hide()"}, {Act::Script, kShowA}}},
        {"bar submenu open, then the dialog's VISIBLE NO and YES",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1}, {Act::Script, "A.visible = 'NO'"},
          {Act::Script, "A.visible = 'YES'"}}},
        {"bar submenu open, then the dialog destroyed",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1}, {Act::Script, "A:destroy()"}},
         A_GONE},
        {"bar submenu open, then the bar hidden",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1}, {Act::Script, "iup.Hide(M.handle)"}},
         BAR_HIDDEN},
        {"bar submenu open, then its menu hidden",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1}, {Act::Script, "iup.Hide(DM.handle)"}}},
        // A hide that no hide call makes (SHOW_CB refusing a new show): the
        // bar gives the capture back at the next event, a click that goes
        // on to the button under it.
        {"bar submenu open, then SHOW_CB of a new show hides the dialog",
         {{Act::Script, kShowA}, {Act::OpenRow, "M", 1},
          {Act::Script, "A.show_cb = function() return iup.CLOSE end; A:showxy(200, 150)"},
          {Act::ClickButton, "ob"}, {Act::Script, "A.show_cb = nil; A:showxy(200, 150)"}}},
        {"bar submenu item that hides the dialog",
         {{Act::Script, "deepaction = function() A:hide() end"}, {Act::Script, kShowA}, {Act::OpenRow, "M", 1},
          {Act::ClickRow, "DM", 0}, {Act::Script, kShowA}}},
        {"bar submenu item that destroys the dialog",
         {{Act::Script, "deepaction = function() A:destroy() end"}, {Act::Script, kShowA}, {Act::OpenRow, "M", 1},
          {Act::ClickRow, "DM", 0}},
         A_GONE},
        {"bar item pressed, released away from the bar",
         {{Act::Script, kShowA}, {Act::PressRowAway, "M", 0}}},
        {"disabled bar item clicked", {{Act::Script, kShowA}, {Act::ClickRow, "M", 2}}},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        ASSERT_EQ(Quiet(kSetUp), "");
        for (const Step& step : route.steps)
            RunStep(step);
        EXPECT_EQ(CmdTarget::capture, nullptr);
        EXPECT_EQ(OpenPopups(), "");
        EXPECT_EQ(ClickButton("ob"), "other");
        if (!(route.flags & A_GONE)) {
            EXPECT_EQ(ClickButton("ab"), "mine");
            // A's bar is a bar in A's widget, as the show made it (hidden
            // when the route hid it).
            Ihandle* bar = IupGetHandle("capturebar");
            NQMenu* widget = qdMenuWidget(bar);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->m_mode, 1);
            EXPECT_EQ(widget->m_parent, WidgetOf("A"));
            EXPECT_EQ(widget->IsVisible(), !(route.flags & BAR_HIDDEN));
        }
        if (CmdTarget::capture)
            CmdTarget::capture->ReleaseCapture();
        Quiet("for _, e in ipairs{other, A, M, P} do if iup.IsValid(e.handle) then e:destroy() end end");
    }
}

// A bar popped up is refused with a log line and the answer of a menu
// popup; a menu that only a hidden, unmapped dialog names is no bar yet and
// pops up.
TEST_F(MenuCaptureTest, PoppingUpABarIsRefused)
{
    ASSERT_EQ(Quiet(kSetUp), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("return iup.Popup(M.handle, 10, 10)"), "0");
    NQMenu* menu = MenuWidget("M");
    const bool opened = menu && menu->m_mode == 0 && menu->IsVisible() && CmdTarget::capture == menu;
    EXPECT_EQ(Run("iup.Hide(M.handle); A:showxy(200, 150); return iup.Popup(M.handle, 10, 10)"), "0");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(opened);
    const std::string refused = "menu bar cannot be popped up";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find(refused), log.rfind(refused)) << log;
    ASSERT_EQ(MenuWidget("M"), menu);
    EXPECT_EQ(menu->m_mode, 1);
    EXPECT_EQ(menu->m_parent, WidgetOf("A"));
    EXPECT_EQ(CmdTarget::capture, nullptr);
}

}  // namespace
