// Scripts never run inside a toolkit walk: notifications raised while the
// toolkit maps, lays out, places, moves, slides or animates wait until the
// outermost toolkit call returns, in the order raised, and are dropped when
// their element is gone by then. Each case has a callback destroy, detach
// or append what the walk holds; under the sanitizers a walk that went on
// with freed memory fails the case, and the layout checks fail when a walk
// stopped early.
#include <gtest/gtest.h>

#include <string>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/qd.h"
#include "iupbindings_test.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

struct WalkCase {
    const char* name;
    const char* script;
    const char* expected;
};

const WalkCase kCases[] = {
    // The widget walk held the box above a multiline whose CARET_CB
    // detached the multiline and destroyed that box.
    {"CaretCallbackDestroysTheBoxAboveDuringPlacement", R"(
        local valid = {}
        for _, change in ipairs{"refresh", "rastersize"} do
          local t = iup.multiline{value = "a\nb"}
          local inner = iup.vbox{t, iup.label{title = "below"}}
          local d = iup.dialog{iup.vbox{inner, iup.label{title = "after"}}}
          d:showxy(10, 10)
          t.caret_cb = function(self)
            iup.Detach(self.handle)
            iup.Destroy(inner.handle)
          end
          if change == "refresh" then iup.Refresh(d.handle) else d.rastersize = "300x200" end
          valid[#valid + 1] = tostring(iup.IsValid(inner.handle)) .. "/" .. tostring(iup.IsValid(t.handle))
          d:destroy()
          if iup.IsValid(t.handle) then iup.Destroy(t.handle) end
        end
        return table.concat(valid, " ")
    )",
     "false/true false/true"},
    // A canvas-based container with scroll bars moved with its dialog: the
    // base move of its children raised the callback that deleted it.
    {"CaretCallbackDestroysAScrolledContainerWhileItMoves", R"(
        local valid = {}
        for _, kind in ipairs{"tabs", "sbox"} do
          for _, victim in ipairs{"box", "dialog"} do
            local t = iup.multiline{value = "a\nb"}
            local box = iup[kind]{iup.vbox{t}}
            box.scrollbar = "YES"
            local d = iup.dialog{box}
            d:showxy(5, 5)
            t.caret_cb = function()
              iup.Destroy(victim == "box" and box.handle or d.handle)
            end
            d:showxy(40, 30)
            valid[#valid + 1] = tostring(iup.IsValid(box.handle)) .. "/" .. tostring(iup.IsValid(d.handle))
            if iup.IsValid(d.handle) then d:destroy() end
          end
        end
        return table.concat(valid, " ")
    )",
     "false/true false/false false/true false/false"},
    // A control list's rows are placed by the map walk; a row's CARET_CB
    // destroys the list or the dialog on the first show.
    {"RowCaretCallbackDestroysTheListWhileItMaps", R"(
        local valid = {}
        for _, victim in ipairs{"list", "dialog"} do
          local l = iup.list{}
          local t = iup.multiline{value = "a\nb"}
          iup.Append(l.handle, iup.dialog{iup.vbox{t}}.handle)
          iup.Append(l.handle, iup.dialog{iup.vbox{iup.label{title = "second"}}}.handle)
          local d = iup.dialog{l}
          t.caret_cb = function()
            iup.Destroy(victim == "list" and l.handle or d.handle)
          end
          d:showxy(0, 0)
          valid[#valid + 1] = tostring(iup.IsValid(l.handle)) .. "/" .. tostring(iup.IsValid(d.handle))
          if iup.IsValid(d.handle) then d:destroy() end
        end
        return table.concat(valid, " ")
    )",
     "false/true false/false"},
    // Notifications posted by one toolkit call run once it returns, in the
    // order raised; one whose element an earlier one destroyed is dropped.
    {"PostedNotificationsRunInOrderAfterTheCall", R"(
        local seen = {}
        local a = iup.multiline{value = "a\nb"}
        local b = iup.multiline{value = "c\nd"}
        local d = iup.dialog{iup.vbox{a, b}}
        d:showxy(0, 0)
        a.caret_cb = function(self, lin, col) seen[#seen + 1] = "a" .. lin .. col end
        b.caret_cb = function(self, lin, col) seen[#seen + 1] = "b" .. lin .. col end
        d:showxy(8, 8)
        local inOrder = table.concat(seen, " ")
        seen = {}
        a.caret_cb = function() seen[#seen + 1] = "a"; iup.Destroy(b.handle) end
        d:showxy(16, 16)
        local dropped = table.concat(seen, " ")
        d:destroy()
        return inOrder, dropped
    )",
     "a00 a00 b00 b00 a00 b00, a a a"},
};

class WalkRuleTest : public WindowedBindingsTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkRuleTest, LeavesTheToolkitSound)
{
    const WalkCase& c = GetParam();
    testing::internal::CaptureStdout();
    const std::string result = Run(c.script);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.expected);
    DrawFrame();
}

INSTANTIATE_TEST_SUITE_P(Scripts, WalkRuleTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// An animation step moves a multiline, whose CARET_CB destroys or detaches
// it or destroys its dialog; the step, the tick that completes it and the
// start inside iup.Animate go on with nothing freed.
TEST_F(WalkRuleTest, CaretCallbackOfAnAnimatedMultiline)
{
    for (const char* victim : {"self", "detach", "dialog"}) {
        SCOPED_TRACE(victim);
        Quiet(std::string("victim = '") + victim + R"('
            t = iup.multiline{value = "a\nb"}
            d = iup.dialog{iup.vbox{t}}
            d:showxy(0, 0)
            called = false
            t.caret_cb = function(self)
              called = true
              if victim == "self" then iup.Destroy(self.handle)
              elseif victim == "detach" then iup.Detach(self.handle)
              else iup.Destroy(d.handle) end
            end
            iup.Animate(t.handle, 0, 0, 50, 20, 100, 60, 80, 30, 100, 0)
        )");
        for (int i = 0; i < 8; ++i) {
            qdAnimationTick(0.032f);
            DrawFrame();
        }
        Quiet(R"(
            if iup.IsValid(t.handle) then iup.Destroy(t.handle) end
            if iup.IsValid(d.handle) then d:destroy() end
        )");
        EXPECT_TRUE(qdAnimations().empty());
        EXPECT_EQ(Quiet("return called"), "true");
    }
}

// A zbox sliding from one layer to the next: the old layer's multiline
// moves out and its CARET_CB destroys the zbox, the next layer or the
// dialog, while the value is set or while the slide runs.
TEST_F(WalkRuleTest, CaretCallbackDestroysASlidingZbox)
{
    const struct {
        const char* victim;
        const char* expected;
    } kVictims[] = {{"zbox", "false, true"}, {"next", "true, true"}, {"dialog", "false, false"}};
    for (const auto& v : kVictims) {
        SCOPED_TRACE(v.victim);
        Quiet(std::string("victim = '") + v.victim + R"('
            t = iup.multiline{value = "a\nb"}
            second = iup.multiline{value = "c\nd"}
            iup.SetHandle("walkrule_first", t.handle)
            iup.SetHandle("walkrule_second", second.handle)
            z = iup.zbox{t, second}
            z.slide = "YES"
            d = iup.dialog{z}
            d:showxy(0, 0)
            t.caret_cb = function()
              local target = victim == "zbox" and z or victim == "next" and second or d
              if iup.IsValid(target.handle) then iup.Destroy(target.handle) end
            end
            z.value = "walkrule_second"
        )");
        for (int i = 0; i < 20; ++i) {
            qdAnimationTick(0.032f);
            DrawFrame();
        }
        EXPECT_EQ(Quiet("return iup.IsValid(z.handle), iup.IsValid(d.handle)"), v.expected);
        Quiet("if iup.IsValid(d.handle) then d:destroy() end");
    }
}

// A tab clicked shows its page; TABCHANGE_CB, or the page's multiline
// reporting its caret, destroys the tabs or the dialog.
TEST_F(WalkRuleTest, TabClickWhosePageDestroysTheTabs)
{
    for (const char* victim : {"tabs", "dialog"}) {
        SCOPED_TRACE(victim);
        Quiet(std::string("victim = '") + victim + R"('
            t = iup.multiline{value = "a\nb"}
            tabs = iup.tabs{iup.vbox{iup.label{title = "one"}}, iup.vbox{t}}
            d = iup.dialog{tabs}
            d:showxy(0, 0)
            changes = 0
            local function destroy()
              local target = victim == "tabs" and tabs or d
              if iup.IsValid(target.handle) then iup.Destroy(target.handle) end
            end
            tabs.tabchange_cb = function() changes = changes + 1; destroy() end
            t.caret_cb = destroy
        )");
        ASSERT_TRUE(ClickTab("tabs", 1));
        EXPECT_EQ(Quiet("return changes, iup.IsValid(tabs.handle)"), "1, false");
        DrawFrame();
    }
}

// A hovered button let go of the hover as the layout moved it; its
// LEAVEWINDOW_CB destroyed the box above it.
TEST_F(WalkRuleTest, LeaveCallbackOfAMovedButtonDestroysItsBox)
{
    Quiet(R"(
        b = iup.button{title = "Hover"}
        inner = iup.vbox{b, iup.label{title = "below"}}
        top = iup.label{title = "top"}
        d = iup.dialog{iup.vbox{top, inner}}
        d:showxy(10, 10)
        b.leavewindow_cb = function() iup.Destroy(inner.handle) end
    )");
    NQWnd* w = WidgetOf("b");
    ASSERT_NE(w, nullptr);
    qdPointerMove(0, 0, w->m_pos[0] + 2, w->m_pos[1] + 2);
    EXPECT_EQ(Quiet(R"(
        top.title = "top\nline\nline\nline"
        iup.Refresh(d.handle)
        return iup.IsValid(inner.handle)
    )"),
              "false");
    DrawFrame();
}

// Elements detached from the walk's tree and appended elsewhere by a
// callback the walk raised end up under their new parent's widget.
TEST_F(WalkRuleTest, ElementMovedByACallbackDuringTheMapWalk)
{
    Quiet(R"(
        other = iup.vbox{}
        od = iup.dialog{other}
        od:showxy(300, 0)
        t = iup.multiline{value = "a\nb"}
        later = iup.button{title = "later"}
        d = iup.dialog{iup.vbox{t, iup.vbox{later}}}
        moved = false
        t.caret_cb = function()
          if moved then return end
          moved = true
          iup.Detach(later.handle)
          iup.Append(other.handle, later.handle)
          iup.Refresh(od.handle)
        end
        d:showxy(0, 0)
    )");
    Ihandle* later = Global("later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(IupGetDialog(later), Global("od"));
    NQWnd* w = WidgetOf("later");
    NQWnd* dialog = WidgetOf("od");
    ASSERT_NE(w, nullptr);
    bool under = false;
    for (NQWnd* p = w->m_parent; p; p = p->m_parent)
        under = under || p == dialog;
    EXPECT_TRUE(under);
    DrawFrame();
}

// A callback that changes an unrelated dialog no longer stops the walk:
// the elements after a tabs or split box and every row of a control list
// are placed as if no callback had run.
TEST_F(WalkRuleTest, ACallbackElsewhereDoesNotStopTheWalk)
{
    const char* build = R"(
        local kind, withCallback = ...
        local t = iup.multiline{value = "a\nb"}
        local after = iup.button{title = "after"}
        local d = iup.dialog{iup.vbox{iup[kind]{iup.vbox{t}}, after}}
        d:showxy(0, 0)
        if withCallback then
          t.caret_cb = function() iup.Append(unrelated.handle, iup.label{title = "x"}.handle) end
        end
        d.rastersize = "320x240"
        iup.Refresh(d.handle)
        local where = after.x .. "," .. after.y
        d:destroy()
        return where
    )";
    Run("unrelated = iup.vbox{}; iup.dialog{unrelated}:showxy(400, 0)");
    for (const char* kind : {"tabs", "sbox"}) {
        SCOPED_TRACE(kind);
        auto place = [&](bool withCallback) {
            luaL_loadbuffer(L, build, strlen(build), "=build");
            lua_pushstring(L, kind);
            lua_pushboolean(L, withCallback);
            EXPECT_EQ(lua_pcall(L, 2, 1, 0), 0);
            std::string where = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return where;
        };
        testing::internal::CaptureStdout();
        const std::string plain = place(false);
        const std::string called = place(true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(called, plain);
    }
}

TEST_F(WalkRuleTest, EveryRowOfAControlListIsAddedWhenACallbackChangesAnotherTree)
{
    EXPECT_EQ(Quiet(R"(
        local unrelated = iup.vbox{}
        iup.dialog{unrelated}:showxy(400, 0)
        local l = iup.list{}
        local rows = {}
        for i = 1, 4 do
          local t = iup.multiline{value = "a\nb"}
          t.caret_cb = function() iup.Append(unrelated.handle, iup.label{title = "x"}.handle) end
          rows[i] = iup.dialog{iup.vbox{t}}
          iup.Append(l.handle, rows[i].handle)
        end
        local d = iup.dialog{l}
        d:showxy(0, 0)
        local mapped = 0
        for i = 1, 4 do
          if rows[i].wid ~= nil and rows[i].wid ~= "" then mapped = mapped + 1 end
        end
        return mapped
    )"),
              "4");
}

}  // namespace
