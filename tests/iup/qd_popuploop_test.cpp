// The nested loop of a modal popup, driven by scripts: the loop here runs
// as the game's does (frames until a modal dialog's hide raises the end
// flag, which the loop clears on its way out), each frame running the next
// function of the script's table `frames`. A loop that runs out of frames
// is one nothing would end: it is counted as stuck and left.
#include <gtest/gtest.h>

#include <string>

#include "iupbindings_test.h"
#include "nq/nqiface/gdialog.h"

namespace {

lua_State* gState = nullptr;
bool gEndFlag = false;
int gLoopRuns = 0;
int gStuckLoops = 0;
int gFramesRun = 0;

// Runs frames[gFramesRun + 1]; false when there is none.
bool RunNextFrame()
{
    lua_getglobal(gState, "frames");
    lua_rawgeti(gState, -1, gFramesRun + 1);
    if (!lua_isfunction(gState, -1)) {
        lua_pop(gState, 2);
        return false;
    }
    ++gFramesRun;
    if (lua_pcall(gState, 0, 0, 0) != 0) {
        ADD_FAILURE() << "frame " << gFramesRun << ": " << lua_tostring(gState, -1);
        lua_pop(gState, 1);
    }
    lua_pop(gState, 1);
    return true;
}

void RunLoop()
{
    ++gLoopRuns;
    while (!gEndFlag)
        if (!RunNextFrame()) {
            ++gStuckLoops;
            break;
        }
    gEndFlag = false;
}

void EndLoop() { gEndFlag = true; }

// modal(h): whether the dialog's widget is shown and modal.
int ShownModal(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    auto* w = e ? static_cast<GDialog*>(e->handle) : nullptr;
    lua_pushboolean(L, w && w->IsVisible() && (w->m_flags & WF_MODAL) != 0);
    return 1;
}

// mappedchildren(h): how many of the element's children have a widget.
int MappedChildren(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    int count = 0;
    for (Ihandle* child = e ? IupGetNextChild(e, nullptr) : nullptr; child; child = IupGetNextChild(e, child))
        count += child->handle != nullptr;
    lua_pushinteger(L, count);
    return 1;
}

class PopupLoopTest : public WindowedBindingsTest {
protected:
    void SetUp() override
    {
        WindowedBindingsTest::SetUp();
        gState = L;
        gEndFlag = false;
        gLoopRuns = gStuckLoops = gFramesRun = 0;
        qdSetModalLoop(RunLoop, EndLoop);
        lua_register(L, "modal", ShownModal);
        lua_register(L, "mappedchildren", MappedChildren);
        Run("log = {}; frames = {}; function note(s) log[#log + 1] = s end");
    }
    void TearDown() override
    {
        qdSetModalLoop(nullptr, nullptr);
        gState = nullptr;
        WindowedBindingsTest::TearDown();
    }
    std::string Log() { return Run("return table.concat(log, ' ')"); }
};

// What the popup's map and show raise runs before the loop's first frame:
// MAP_CB of the dialog, CARET_CB of its multiline laid out, KILLFOCUS_CB
// of the control in another dialog that loses the focus and GETFOCUS_CB of
// the one that takes it.
TEST_F(PopupLoopTest, NotificationsOfTheMapAndShowRunBeforeTheFirstFrame)
{
    const std::string log = Quiet(R"(
        local other = iup.text{}
        local o = iup.dialog{iup.vbox{other}}
        o:showxy(0, 0)
        iup.SetFocus(other.handle)
        other.killfocus_cb = function() note("killfocus") end
        local t = iup.multiline{value = "a\nb"}
        t.caret_cb = function() note("caret") end
        t.getfocus_cb = function() note("getfocus") end
        d = iup.dialog{iup.vbox{t}}
        d.map_cb = function() note("map") end
        frames[1] = function() note("frame"); iup.Hide(d.handle) end
        iup.Popup(d.handle, 10, 10)
        note("returned")
        local seen = table.concat(log, " ")
        o:destroy()
        return seen
    )");
    const size_t frame = log.find("frame");
    ASSERT_NE(frame, std::string::npos) << log;
    for (const char* raised : {"map", "caret", "killfocus", "getfocus"}) {
        SCOPED_TRACE(raised);
        const size_t at = log.find(raised);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_LT(at, frame) << log;
    }
    EXPECT_EQ(log.substr(frame), "frame returned");
    EXPECT_EQ(gLoopRuns, 1);
    EXPECT_EQ(gStuckLoops, 0);
}

// A script that fills its dialog in MAP_CB finds it filled in the loop's
// first frame; a toolkit call of a frame is outermost at the loop's level,
// so what it raises runs before the frame goes on.
TEST_F(PopupLoopTest, DialogFilledInMapCallbackIsFilledInTheLoop)
{
    EXPECT_EQ(Quiet(R"(
        local box = iup.vbox{}
        d = iup.dialog{box}
        d.map_cb = function()
          local t = iup.multiline{value = "a\nb"}
          t.caret_cb = function() note("caret") end
          local l = iup.label{title = "filled"}
          iup.Append(box.handle, t.handle)
          iup.Append(box.handle, l.handle)
          iup.Map(t.handle)
          iup.Map(l.handle)
        end
        frames[1] = function()
          note("children " .. mappedchildren(box.handle))
          iup.Refresh(d.handle)
          note("refreshed")
          iup.Hide(d.handle)
        end
        iup.Popup(d.handle, 0, 0)
    )"),
              "");
    // The multiline appended in MAP_CB reports its caret from the frame's
    // refresh before the refresh returns.
    const std::string log = Log();
    EXPECT_NE(log.find("children 2 caret"), std::string::npos) << log;
    EXPECT_EQ(log.find("children"), log.find("children 2")) << log;
    EXPECT_EQ(log.substr(log.rfind("caret")), "caret refreshed") << log;
    EXPECT_EQ(gStuckLoops, 0);
}

// MAP_CB ends the popup before its loop starts: a hide ends the loop at
// once (the loop takes the end, none is left for an outer loop); a dialog
// destroyed with no hide runs no loop.
TEST_F(PopupLoopTest, MapCallbackThatEndsThePopupBeforeItsLoop)
{
    const struct {
        const char* name;
        const char* mapCallback;
        int loops;
        const char* log;
    } kCases[] = {
        {"hide", "iup.Hide(self.handle)", 1, "returned false"},
        {"destroy", "iup.Destroy(self.handle)", 0, "returned"},
        {"hide and destroy", "iup.Hide(self.handle); iup.Destroy(self.handle)", 1, "returned"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        gLoopRuns = gStuckLoops = gFramesRun = 0;
        ASSERT_EQ(Quiet(std::string(R"(
            log = {}
            frames = {function() note("frame") end}
            d = iup.dialog{iup.vbox{iup.label{title = "x"}}}
            d.map_cb = function(self) )") +
                        c.mapCallback + R"( end
            iup.Popup(d.handle, 0, 0)
            note("returned")
            if iup.IsValid(d.handle) then note(tostring(modal(d.handle))); d:destroy() end
        )"),
                  "");
        EXPECT_EQ(gLoopRuns, c.loops);
        EXPECT_EQ(gFramesRun, 0);
        EXPECT_FALSE(gEndFlag);
        EXPECT_EQ(Log(), c.log);
    }
}

// A dialog popped up again by its HIDE_CB while its own loop waits: the
// hide's end is taken by the inner loop, the dialog stays shown and modal,
// and each later hide ends the next loop out.
TEST_F(PopupLoopTest, DialogPoppedUpAgainInsideItsOwnLoop)
{
    for (int again : {1, 2, 3}) {
        SCOPED_TRACE(again);
        gLoopRuns = gStuckLoops = gFramesRun = 0;
        ASSERT_EQ(Quiet("again = " + std::to_string(again) + R"(
            log = {}
            frames = {}
            d = iup.dialog{iup.vbox{iup.button{title = "b"}}}
            local hides = 0
            d.hide_cb = function(self)
              hides = hides + 1
              if hides <= again then iup.Popup(self.handle, 0, 0) end
            end
            for i = 1, again + 1 do
              frames[i] = function() note(tostring(modal(d.handle))); iup.Hide(d.handle) end
            end
            iup.Popup(d.handle, 0, 0)
            note(tostring(modal(d.handle)))
            d:destroy()
        )"),
                  "");
        EXPECT_EQ(gStuckLoops, 0);
        EXPECT_EQ(gLoopRuns, again + 1);
        EXPECT_EQ(gFramesRun, again + 1);
        std::string expected;
        for (int i = 0; i <= again; ++i)
            expected += "true ";
        EXPECT_EQ(Log(), expected + "false");
    }
}

// Popups of two dialogs nest; each ends with its own hide and the outer
// dialog stays modal through the inner loop.
TEST_F(PopupLoopTest, NestedPopupsOfTwoDialogs)
{
    EXPECT_EQ(Quiet(R"(
        a = iup.dialog{iup.vbox{iup.label{title = "a"}}}
        b = iup.dialog{iup.vbox{iup.label{title = "b"}}}
        frames = {
          function() iup.Popup(b.handle, 5, 5); note("b " .. tostring(modal(b.handle))) end,
          function() note("a " .. tostring(modal(a.handle))); iup.Hide(b.handle) end,
          function() iup.Hide(a.handle) end,
        }
        iup.Popup(a.handle, 0, 0)
        note("a " .. tostring(modal(a.handle)))
    )"),
              "");
    EXPECT_EQ(Log(), "a true b false a false");
    EXPECT_EQ(gLoopRuns, 2);
    EXPECT_EQ(gStuckLoops, 0);
}

}  // namespace

namespace {

// A popup's loop ends once its dialog is hidden or destroyed, whatever
// showed, moved or popped the dialog up before: the frame after the one
// that hid it never runs, and no end is left for the loop outside.
TEST_F(PopupLoopTest, LoopEndsOnceItsDialogIsHiddenOrDestroyed)
{
    const struct {
        const char* name;
        const char* setup;  // d, the popped-up dialog, and o, another dialog, exist
        int frames;         // frames run before the loop ends
    } kCases[] = {
        {"moved by a show, which leaves it modal, then hidden",
         "frames = {function() d:showxy(20, 20); note(tostring(modal(d.handle))) end, function() iup.Hide(d.handle) "
         "end}",
         2},
        {"made visible, then hidden",
         "frames = {function() iup.SetAttribute(d.handle, 'VISIBLE', 'YES') end, function() iup.Hide(d.handle) end}",
         2},
        {"hidden by its SHOW_CB", "d.show_cb = function(self) iup.Hide(self.handle) end", 0},
        {"destroyed from a frame", "frames = {function() iup.Destroy(d.handle) end}", 1},
        {"hidden from the loop of a popup above it",
         "frames = {function() iup.Popup(o.handle, 40, 40); note('o returned') end, function() iup.Hide(d.handle) "
         "end}",
         2},
        {"destroyed from the loop of a popup above it, which ends later",
         "frames = {function() iup.Popup(o.handle, 40, 40); note('o returned') end, function() iup.Destroy(d.handle) "
         "end, function() iup.Hide(o.handle) end}",
         3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        gLoopRuns = gStuckLoops = gFramesRun = 0;
        ASSERT_EQ(Quiet(std::string(R"(
            log = {}
            frames = {}
            d = iup.dialog{iup.vbox{iup.button{title = "d"}}}
            o = iup.dialog{iup.vbox{iup.button{title = "o"}}}
            )") + c.setup + R"(
            frames[#frames + 1] = function() note("one frame too many") end
            iup.Popup(d.handle, 0, 0)
            note("returned")
            if iup.IsValid(d.handle) then d:destroy() end
            if iup.IsValid(o.handle) then o:destroy() end
        )"),
                  "");
        EXPECT_EQ(gStuckLoops, 0);
        EXPECT_EQ(gFramesRun, c.frames);
        EXPECT_FALSE(gEndFlag);
        EXPECT_EQ(Log().find("too many"), std::string::npos) << Log();
        EXPECT_NE(Log().find("returned"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("false"), std::string::npos) << Log();
    }
}

// The callbacks the popup's own map and show raise show, move or pop up
// its dialog again: the first frame hides it and the loop ends there.
TEST_F(PopupLoopTest, ShowsFromThePopupsOwnCallbacksLeaveItsLoopEndingAtTheHide)
{
    const char* const kCallbacks[] = {"map_cb", "getfocus_cb", "killfocus_cb", "caret_cb", "show_cb"};
    const char* const kShows[] = {"d:showxy(30, 30)", "iup.Popup(d.handle, 30, 30)",
                                  "iup.SetAttribute(d.handle, 'VISIBLE', 'YES')"};
    for (const char* callback : kCallbacks)
        for (const char* show : kShows) {
            SCOPED_TRACE(std::string(callback) + " " + show);
            gLoopRuns = gStuckLoops = gFramesRun = 0;
            ASSERT_EQ(Quiet(std::string("callback, show = '") + callback + "', [[" + show + R"(]]
                log = {}
                local other = iup.text{}
                o = iup.dialog{iup.vbox{other}}
                o:showxy(300, 0)
                iup.SetFocus(other.handle)
                local t = iup.multiline{value = "a\nb"}
                d = iup.dialog{iup.vbox{t}}
                local raised = false
                local function act()
                  if raised then return end
                  raised = true
                  note("raised")
                  load(show)()
                end
                if callback == "map_cb" or callback == "show_cb" then d[callback] = act
                elseif callback == "killfocus_cb" then other.killfocus_cb = act
                else t[callback] = act end
                frames = {function() note("frame"); iup.Hide(d.handle) end,
                          function() note("one frame too many") end}
                iup.Popup(d.handle, 0, 0)
                note("returned")
                if iup.IsValid(d.handle) then d:destroy() end
                o:destroy()
            )"),
                      "");
            EXPECT_EQ(gStuckLoops, 0);
            EXPECT_FALSE(gEndFlag);
            EXPECT_EQ(Log(), "raised frame returned");
        }
}

}  // namespace
