// Menus, dialogs and radios against scripts that pull them apart: a menu
// destroyed or detached under a submenu of a shown menu bar, a menu bar
// whose dialog goes, parent links that would close a loop, a popup whose
// loop ends before it hides or that starts while another dialog maps, a
// dialog destroyed by its focus callback and shown again, and a radio whose
// chain of children is very deep.
// Under the sanitizers any use of freed memory fails the case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "iupbindings_test.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

int gLoopRuns = 0;
int gLoopEnds = 0;
std::function<void()> gLoopBody;   // what the nested loop does, once

void RunLoop()
{
    ++gLoopRuns;
    if (auto body = std::exchange(gLoopBody, nullptr))
        body();
}
void EndLoop() { ++gLoopEnds; }

class MenuDialogTest : public WindowedBindingsTest {
protected:
    void SetUp() override
    {
        WindowedBindingsTest::SetUp();
        gLoopRuns = gLoopEnds = 0;
        qdSetModalLoop(RunLoop, EndLoop);
    }
    void TearDown() override
    {
        qdSetModalLoop(nullptr, nullptr);
        gLoopBody = nullptr;
        WindowedBindingsTest::TearDown();
    }
};

// The submenu of a shown dialog's bar held the widget of the menu inside
// it: once that menu is destroyed or detached, every read, setting and
// animation of the submenu finds no widget.
TEST_F(MenuDialogTest, SubmenuDropsTheWidgetOfItsRemovedMenu)
{
    const char* removals[] = {"m:destroy()", "iup.Detach(m.handle)"};
    const char* uses[] = {"return tostring(sub.x ~= false)", "return tostring(sub.w ~= false)",
                          "sub.image = 'img'; return 'set'", "sub.tabstop = 'NO'; return 'set'",
                          "sub.font = 'Helvetica, 12'; return 'set'",
                          "iup.Animate(sub.handle, 0, 0, 10, 10, 5, 5, 20, 20, 100); return 'set'"};
    for (const char* removal : removals)
        for (const char* use : uses) {
            SCOPED_TRACE(std::string(removal) + " then " + use);
            ASSERT_EQ(Quiet(R"(
                m = iup.menu{iup.item{title = "Deep"}}
                sub = iup.submenu{m; title = "Sub"}
                local bar = iup.menu{sub}
                iup.SetHandle("subbar", bar.handle)
                d = iup.dialog{iup.vbox{iup.label{title = "x"}}; menu = "subbar"}
                d:showxy(10, 10)
            )"),
                      "");
            ASSERT_EQ(Quiet(removal), "");
            EXPECT_NE(Quiet(use).rfind("error", 0), 0u);
            EXPECT_EQ(Global("sub")->handle, nullptr);
            Quiet("d:destroy(); if iup.IsValid(m.handle) then m:destroy() end");
        }
}

// A bar given up for another keeps no link to the dialog once the dialog
// is destroyed.
TEST_F(MenuDialogTest, OldMenuBarForgetsItsDestroyedDialog)
{
    // How the bar stops being the dialog's before the dialog goes: MENU
    // names another bar, the bar's name names another menu, or the bar is
    // detached.
    for (const char* change : {"menu", "name", "detach"}) {
        SCOPED_TRACE(change);
        EXPECT_EQ(Quiet(std::string("change = '") + change + R"('
            local item = iup.item{title = "Old"}
            local old = iup.menu{item}
            iup.SetHandle("oldbar", old.handle)
            local new = iup.menu{iup.item{title = "New"}}
            iup.SetHandle("newbar", new.handle)
            local d = iup.dialog{iup.vbox{}; menu = "oldbar"}
            d:showxy(10, 10)
            if change == "menu" then d.menu = "newbar"
            elseif change == "name" then iup.SetHandle("oldbar", new.handle)
            else
              -- The dialog still names the bar, and its destruction would
              -- take the bar along: the link is checked here.
              iup.Detach(old.handle)
              return iup.GetParent(old.handle) == nil, iup.IsValid(old.handle)
            end
            d:destroy()
            item.visible = "NO"
            return iup.GetParent(old.handle) == nil, iup.IsValid(old.handle)
        )"),
                  "true, true");
    }
}

// Parent links that would close a loop are refused where they are made:
// every climb up from these elements then ends.
TEST_F(MenuDialogTest, ParentLinksNeverCloseALoop)
{
    struct Case {
        const char* name;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"dialog inside the menu it names", R"(
            local d = iup.dialog{iup.vbox{}; menu = "loopbar"}
            local bar = iup.menu{iup.submenu{iup.vbox{d}; title = "In"}}
            iup.SetHandle("loopbar", bar.handle)
            d:showxy(10, 10)
            return iup.GetParent(bar.handle) == nil, d.font ~= false
        )",
         "true, true"},
        {"bar appended under its own dialog's tree", R"(
            local box = iup.vbox{}
            local bar = iup.menu{iup.item{title = "a"}}
            iup.SetHandle("ownbar", bar.handle)
            local d = iup.dialog{box; menu = "ownbar"}
            d:showxy(10, 10)
            return iup.Append(bar.handle, d.handle) == nil, d.font ~= false
        )",
         "true, true"},
        {"element appended under its descendant", R"(
            local inner = iup.vbox{}
            local outer = iup.vbox{iup.hbox{inner}}
            return iup.Append(inner.handle, outer.handle) == nil
        )",
         "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Quiet(c.script), c.expected);
    }
}

// A popup whose loop ended without the dialog hiding (the loop stopped on
// its own) is modal no more: a later hide ends no loop, which the game's
// own frame loop would take for itself.
TEST_F(MenuDialogTest, PopupModalStateEndsWithItsLoop)
{
    EXPECT_EQ(Quiet(R"(
        local d = iup.dialog{iup.vbox{iup.button{title = "b"}}}
        iup.Popup(d.handle, 20, 20)
        iup.Hide(d.handle)
        return iup.IsValid(d.handle)
    )"),
              "true");
    EXPECT_EQ(gLoopRuns, 1);
    EXPECT_EQ(gLoopEnds, 0);
}

// A dialog popped up while another dialog maps (the mapping's parent
// widget is the other dialog's) is a window of its own, and hiding it ends
// its loop.
TEST_F(MenuDialogTest, DialogPoppedUpWhileAnotherMapsIsTopLevel)
{
    ASSERT_EQ(Quiet(R"(
        popup = iup.dialog{iup.vbox{iup.label{title = "p"}}}
        host = iup.dialog{iup.vbox{iup.label{title = "h"}}}
        host:showxy(10, 10)
    )"),
              "");
    Ihandle* popup = Global("popup");
    Ihandle* host = Global("host");
    NQWnd* parent = reinterpret_cast<NQWnd*>(1);
    bool listed = false;
    gLoopBody = [&] {
        auto* w = static_cast<NQWnd*>(popup->handle);
        ASSERT_NE(w, nullptr);
        parent = w->m_parent;
        listed = NQWndManager::FindWindow(static_cast<GDialog*>(w));
        IupHide(popup);
    };
    {
        QDParentScope mapping;
        mapping.Set(static_cast<NQWnd*>(host->handle), host);
        IupPopup(popup, 30, 30);
    }
    EXPECT_EQ(gLoopRuns, 1);
    EXPECT_EQ(parent, nullptr);
    EXPECT_TRUE(listed);
    EXPECT_EQ(gLoopEnds, 1);
}

// A dialog destroyed from a focus callback that its own destruction raises,
// after the callback showed it again: nothing of it stays in the lookup or
// the window manager, and the next show gives the focus to live windows.
TEST_F(MenuDialogTest, DialogDestroyedFromAFocusCallbackLeavesNoWindow)
{
    EXPECT_EQ(Quiet(R"(
        local other = iup.dialog{iup.vbox{iup.text{}}}
        local d = iup.dialog{iup.vbox{iup.text{}}}
        other:showxy(300, 10)
        d:showxy(10, 10)
        other.getfocus_cb = function()
          if iup.IsValid(d.handle) then d:showxy(20, 20); iup.Destroy(d.handle) end
        end
        d:destroy()
        other.getfocus_cb = nil
        local next = iup.dialog{iup.vbox{}}
        next:showxy(100, 100)
        iup.ShowXY(other.handle, 300, 10)
        return iup.IsValid(d.handle)
    )"),
              "false");
    for (GDialog* w = NQWndManager::GetActiveWindow(); w; w = nullptr)
        EXPECT_NE(qdWndLookupFindWnd(w), nullptr);
}

// A radio over a chain 2,000 deep, of each kind a chain can be made of,
// shows: a show that walked the chain more than once per level would not
// end at this depth.
TEST_F(MenuDialogTest, DeepRadioChainShows)
{
    for (const char* kind : {"vbox", "hbox", "zbox", "frame", "radio"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Quiet(std::string("local kind = '") + kind + R"('
            local inner = iup.toggle{title = "t"}
            for i = 1, 2000 do inner = iup[kind]{inner} end
            local d = iup.dialog{iup.radio{inner}}
            d:showxy(10, 10)
            local valid = iup.IsValid(d.handle)
            d:destroy()
            return valid
        )"),
                  "true");
    }
}

}  // namespace

// A menu popped up on its own, then put under a submenu of a dialog's bar:
// the bar's mapping takes the menu's widget for the submenu instead of
// making a second one over it, and whichever goes first, the menu or the
// bar with its dialog, the widget goes with the menu.
TEST_F(MenuDialogTest, MenuPoppedUpBeforeItsBarMapsKeepsOneWidget)
{
    const char* removals[] = {
        "d:destroy(); if iup.IsValid(bar.handle) then bar:destroy() end",
        "m:destroy(); d:destroy(); if iup.IsValid(bar.handle) then bar:destroy() end",
    };
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        ASSERT_EQ(Quiet(R"(
            m = iup.menu{iup.item{title = "Quit"}}
            sub = iup.submenu{m; title = "Sub"}
            bar = iup.menu{iup.item{title = "File"}, sub}
            iup.SetHandle("poppedbar", bar.handle)
            iup.Popup(m.handle, 2, 4)
        )"),
                  "");
        auto* popped = static_cast<NQWnd*>(Global("m")->handle);
        ASSERT_NE(popped, nullptr);
        CmdTargetWatch watch(popped);
        ASSERT_EQ(Quiet(R"(
            d = iup.dialog{iup.vbox{iup.label{title = "x"}}; menu = "poppedbar"}
            d:showxy(10, 20)
            iup.Popup(m.handle, 6, 8)
        )"),
                  "");
        EXPECT_EQ(Global("m")->handle, popped);
        EXPECT_EQ(Global("sub")->handle, popped);
        ASSERT_EQ(Quiet(removal), "");
        EXPECT_FALSE(watch.Alive());
    }
}
