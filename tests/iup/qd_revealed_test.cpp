// A dialog nested in a page or layer of another dialog is shown when a
// toolkit call reveals it: a click on a tab, the VALUE of tabs or of a
// zbox (with or without SLIDE), VISIBLE on its container, an append and
// refresh into a shown container, a map. Its SHOW_CB waits for that call
// like any notification, so whatever it destroys (the page or layer shown
// before, the container, the outer dialog), the call completes on nothing
// freed; under the sanitizers a caller that went on with freed memory fails
// the case.
#include <gtest/gtest.h>

#include <string>

#include "iup/qd.h"
#include "iupbindings_test.h"

namespace {

using RevealedDialogTest = WindowedBindingsTest;

// The scene: dialog d holds the container box (tabs or zbox) with a label
// l ("one", shown first) and a frame f ("two") holding dialog inner. The
// second page or layer is revealed by the caller; inner's SHOW_CB makes
// the change. Each case checks that SHOW_CB ran once the call returned,
// what lives afterwards, and for tabs the TABCHANGE_CB arguments.
TEST_F(RevealedDialogTest, ShowCallbackOfARevealedDialogRunsAfterTheCall)
{
    const char* const kScene = R"(
        kind, caller, change = ...
        log = {}
        l = iup.label{title = "one"}
        iup.SetHandle("revealed_one", l.handle)
        inner = iup.dialog{iup.vbox{iup.text{}}}
        f = iup.frame{inner}
        iup.SetHandle("revealed_two", f.handle)
        box = iup[kind]{l, f}
        d = iup.dialog{iup.vbox{box}}
        if caller == "slide" then box.slide = "YES" end
        returned = false
        inner.show_cb = function(self, state)
          log[#log + 1] = "show " .. tostring(returned)
          if change == "old" then iup.Destroy(l.handle)
          elseif change == "container" then iup.Destroy(box.handle)
          elseif change == "dialog" then iup.Destroy(d.handle)
          end
        end
        if kind == "tabs" then
          box.tabchange_cb = function(self, new, old)
            log[#log + 1] = "tabchange " .. tostring(iup.iupluaCompareIhandle(new, f.handle)) .. " "
                            .. tostring(old ~= nil and iup.IsValid(old) and iup.iupluaCompareIhandle(old, l.handle))
          end
        end
        d:showxy(0, 0)
    )";
    const char* const kReveal = R"(
        if caller == "value" or caller == "slide" then iup.SetAttribute(box.handle, "VALUE", "revealed_two") end
        returned = true
    )";
    const char* const kAfter = R"(
        local lives = tostring(iup.IsValid(l.handle)) .. "/" .. tostring(iup.IsValid(box.handle)) .. "/"
                      .. tostring(iup.IsValid(d.handle))
        local seen = table.concat(log, ", ")
        if iup.IsValid(d.handle) then d:destroy() end
        if iup.IsValid(box.handle) then iup.Destroy(box.handle) end
        if iup.IsValid(inner.handle) then iup.Destroy(inner.handle) end
        if iup.IsValid(l.handle) then iup.Destroy(l.handle) end
        return seen, lives
    )";
    const struct {
        const char* change;
        const char* lives;
    } kChanges[] = {
        {"none", "true/true/true"},
        {"old", "false/true/true"},
        {"container", "false/false/true"},
        {"dialog", "false/false/false"},
    };
    const struct {
        const char* kind;
        const char* caller;
    } kCallers[] = {{"tabs", "click"}, {"tabs", "value"}, {"zbox", "value"}, {"zbox", "slide"}};
    for (const auto& caller : kCallers)
        for (const auto& c : kChanges) {
            SCOPED_TRACE(std::string(caller.kind) + " " + caller.caller + " " + c.change);
            Run("log = {}");
            testing::internal::CaptureStdout();
            luaL_loadbuffer(L, kScene, strlen(kScene), "=scene");
            for (const char* a : {caller.kind, caller.caller, c.change})
                lua_pushstring(L, a);
            const int status = lua_pcall(L, 3, 0, 0);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(status, 0) << lua_tostring(L, -1);
            if (std::string(caller.caller) == "click") {
                ASSERT_TRUE(ClickTab("box", 1));
                Quiet("returned = true");
            } else {
                Quiet(kReveal);
            }
            DrawFrame();
            const std::string seen = Quiet(kAfter);
            const std::string lives = seen.substr(seen.rfind(", ") + 2);
            EXPECT_EQ(lives, c.lives);
            std::string expected = "show false";
            // A click's tab change waits behind the show; it names the
            // pages while they live.
            if (std::string(caller.caller) == "click") {
                if (std::string(c.change) == "none")
                    expected += ", tabchange true true";
                else if (std::string(c.change) == "old")
                    expected += ", tabchange true false";
            }
            EXPECT_EQ(seen.substr(0, seen.rfind(", ")), expected);
        }
}

// The other callers that may reveal a nested dialog: VISIBLE on its frame,
// an append and refresh into a shown box, a map of a shown dialog's new
// child. SHOW_CB, when it runs, runs after the call, and destroys the box
// the caller works in, or the dialog.
TEST_F(RevealedDialogTest, ShowCallbackOfADialogRevealedByVisibleAppendOrMap)
{
    // An appended or mapped frame maps its dialog without showing it.
    const struct {
        const char* name;
        const char* reveal;
        bool shows;
    } kCallers[] = {
        {"visible", "f.visible = 'NO'; iup.SetAttribute(f.handle, 'VISIBLE', 'YES')", true},
        {"append", "iup.Detach(f.handle); iup.Append(box.handle, f.handle); iup.Refresh(d.handle)", false},
        {"map", "iup.Detach(f.handle); iup.Append(box.handle, f.handle); iup.Map(f.handle); iup.Refresh(d.handle)",
         false},
    };
    for (const auto& caller : kCallers)
        for (const char* change : {"none", "box", "dialog"}) {
            SCOPED_TRACE(std::string(caller.name) + " " + change);
            const std::string seen = Quiet(std::string("change = '") + change + R"('
                log = {}
                inner = iup.dialog{iup.vbox{iup.text{}}}
                f = iup.frame{inner}
                box = iup.vbox{f, iup.label{title = "after"}}
                d = iup.dialog{box}
                d:showxy(0, 0)
                returned = false
                inner.show_cb = function()
                  log[#log + 1] = tostring(returned)
                  if change == "box" then iup.Destroy(box.handle)
                  elseif change == "dialog" then iup.Destroy(d.handle) end
                end
                )" + caller.reveal + R"(
                returned = true
                local seen = table.concat(log, " ")
                if iup.IsValid(d.handle) then d:destroy() end
                if iup.IsValid(box.handle) then iup.Destroy(box.handle) end
                if iup.IsValid(f.handle) then iup.Destroy(f.handle) end
                return seen
            )");
            EXPECT_EQ(seen, caller.shows ? "false" : "");
            DrawFrame();
        }
}

// A watch made on an element already destroyed (a notification's argument
// freed by the callback before it) reads nothing of the freed element.
TEST_F(RevealedDialogTest, WatchOnADestroyedElementIsNotAlive)
{
    Ihandle* label = IupLabel("gone");
    Ihandle* d = IupDialog(IupVbox(label, nullptr));
    IupShowXY(d, 0, 0);
    IupDestroy(label);
    QDWatch watch(label);
    EXPECT_FALSE(watch.Alive());
    EXPECT_FALSE(watch.StillOn());
    IupDestroy(d);
}

}  // namespace
