// Callbacks whose answer the toolkit uses run where they are raised, after
// the notifications that wait. Whatever those scripts detach, destroy,
// append, show or hide, the walk that raised the callback completes with
// nothing freed, and the callback's arguments describe the elements as the
// scripts left them. Under the sanitizers a walk or an argument that
// outlived what a script freed fails the case.
#include <gtest/gtest.h>

#include <string>

#include "iup/qd.h"
#include "iup/qd_matrix.h"
#include "iupbindings_test.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwnd.h"

namespace {

// Calls of the script function that clicks a matrix cell.
int gClicks = 0;

class AnsweredTest : public WindowedBindingsTest {
protected:
    // The script a waiting notification runs.
    std::string change;
};

// A dialog inside a container of another dialog: showing the outer one
// shows the inner one, whose SHOW_CB (or the GETFOCUS_CB that waits before
// it) changes the container the walk is in, or the outer dialog itself.
TEST_F(AnsweredTest, ShowCallbackOfADialogInsideAContainerOfTheShownDialog)
{
    const char* script = R"(
        local kind, how, callback, change = ...
        local field = iup.text{}
        local inner = iup.dialog{iup.vbox{field}}
        local box = iup[kind]{inner}
        local after = iup.label{title = "after"}
        local d = iup.dialog{iup.vbox{box, after}}
        local other = iup.dialog{iup.vbox{iup.label{title = "other"}}}
        local raised = 0
        local function act()
          raised = raised + 1
          if raised > 1 then return end
          if change == "detach" then iup.Detach(box.handle)
          elseif change == "destroy" then iup.Destroy(box.handle)
          elseif change == "dialog" then iup.Destroy(d.handle)
          elseif change == "append" then
            iup.Append(box.handle, iup.label{title = "new"}.handle)
            iup.Refresh(d.handle)
          elseif change == "hide" then iup.Hide(d.handle)
          elseif change == "show" then other:showxy(200, 200)
          end
        end
        if callback == "show_cb" then inner.show_cb = act else field.getfocus_cb = act end
        if how == "show" then d:showxy(0, 0) else iup.SetAttribute(d.handle, "VISIBLE", "YES") end
        local valid = tostring(iup.IsValid(box.handle)) .. "/" .. tostring(iup.IsValid(d.handle))
        if iup.IsValid(d.handle) then d:destroy() end
        if iup.IsValid(box.handle) then iup.Destroy(box.handle) end
        other:destroy()
        return raised > 0, valid
    )";
    const struct {
        const char* change;
        const char* valid;
    } kChanges[] = {{"detach", "true/true"}, {"destroy", "false/true"}, {"dialog", "false/false"},
                    {"append", "true/true"}, {"hide", "true/true"},     {"show", "true/true"}};
    for (const char* kind : {"cbox", "frame", "sbox", "tabs"})
        for (const char* how : {"show", "visible"})
            for (const char* callback : {"show_cb", "getfocus_cb"})
                for (const auto& c : kChanges) {
                    SCOPED_TRACE(std::string(kind) + " " + how + " " + callback + " " + c.change);
                    testing::internal::CaptureStdout();
                    luaL_loadbuffer(L, script, strlen(script), "=show");
                    for (const char* a : {kind, how, callback, c.change})
                        lua_pushstring(L, a);
                    const int status = lua_pcall(L, 4, 2, 0);
                    testing::internal::GetCapturedStdout();
                    ASSERT_EQ(status, 0) << lua_tostring(L, -1);
                    EXPECT_TRUE(lua_toboolean(L, -2));
                    EXPECT_STREQ(lua_tostring(L, -1), c.valid);
                    lua_pop(L, 2);
                    DrawFrame();
                }
}

// A text field holds the focus; a click on the first item of a text list
// moves the focus and selects the item. The list's GETFOCUS_CB, waiting,
// sets the items again (or destroys the list): ACTION gets the item's text
// as that script left it, or does not run.
TEST_F(AnsweredTest, ListActionTakesItsTextAfterTheWaitingNotifications)
{
    const struct {
        const char* change;
        const char* expected;
    } kChanges[] = {
        {"iup.SetAttribute(l.handle, '1', 'fresh first item')", "fresh first item 1 1"},
        {"iup.SetAttribute(l.handle, '2', nil); iup.SetAttribute(l.handle, '1', 'only')", "only 1 1"},
        {"iup.Destroy(l.handle)", "none"},
        {"iup.Destroy(d.handle)", "none"},
        {"iup.Detach(l.handle); iup.Append(other.handle, l.handle); iup.Refresh(od.handle)", "one item 1 1"},
        {"iup.Append(iup.GetParent(l.handle), iup.list{'x'}.handle); iup.Refresh(d.handle)", "one item 1 1"},
        {"iup.Hide(d.handle)", "one item 1 1"},
        {"od:hide(); od:showxy(300, 0)", "one item 1 1"},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.change);
        Quiet(std::string(R"(
            other = iup.vbox{}
            od = iup.dialog{other}
            od:showxy(300, 0)
            t = iup.text{}
            l = iup.list{"one item", "two", "three"}
            d = iup.dialog{iup.vbox{t, l}}
            d:showxy(0, 0)
            iup.SetFocus(t.handle)
            seen = "none"
            l.getfocus_cb = function() )") + c.change + R"( end
            l.action = function(self, text, item, state)
              if state == 1 then seen = tostring(text) .. " " .. item .. " " .. state end
            end
        )");
        auto* rows = dynamic_cast<NQTextListbox*>(WidgetOf("l"));
        ASSERT_NE(rows, nullptr);
        {
            QDCallScope click;
            rows->OnCommand(rows->m_list.id, CMD_ROW_CLICK, 0);
        }
        EXPECT_EQ(Quiet("return seen"), c.expected);
        DrawFrame();
        Quiet("if iup.IsValid(d.handle) then d:destroy() end; od:destroy()");
    }
}

// A click on a matrix cell: LEAVEITEM_CB hides the dialog, whose HIDE_CB
// (waiting) destroys it or changes the matrix, before the colour callback
// of the cell being marked runs.
TEST_F(AnsweredTest, MatrixColourCallbackAfterTheWaitingNotifications)
{
    const struct {
        const char* change;
        const char* expected;
    } kChanges[] = {
        {"iup.Destroy(d.handle)", "false"},
        {"iup.Destroy(m.handle)", "false"},
        {"m.numlin = 0", "true"},
        {"m.numcol = 1; m.numlin = 1", "true"},
        {"iup.Detach(m.handle)", "true"},
        {"iup.Detach(m.handle); iup.Append(other.handle, m.handle); iup.Refresh(od.handle)", "true"},
        {"iup.Append(iup.GetParent(m.handle), iup.label{title = 'x'}.handle); iup.Refresh(d.handle)", "true"},
        {"d:showxy(20, 20)", "true"},
        {"od:hide()", "true"},
    };
    for (const char* mode : {"CELL", "LIN", "COL"})
        for (const auto& c : kChanges) {
            SCOPED_TRACE(std::string(mode) + " " + c.change);
            Quiet(std::string("mode = '") + mode + R"('
                other = iup.vbox{}
                od = iup.dialog{other}
                od:showxy(300, 0)
                m = iup.matrix{numcol = 3, numlin = 3, mark_mode = mode}
                for l = 1, 3 do
                  for c = 1, 3 do iup.MatrixSetCell(m.handle, l, c, l .. c) end
                end
                d = iup.dialog{m}
                d:showxy(0, 0)
                m.bgcolor_cb = function() return 10, 20, 30, 255, iup.DEFAULT end
                m.fgcolor_cb = function() return 40, 50, 60, 255, iup.DEFAULT end
                leave = function() iup.Hide(d.handle) end
                d.hide_cb = function() )" + c.change + R"( end
            )");
            ASSERT_NE(Global("m"), nullptr);
            // The clicks come from a script's frame, as the pointer route
            // raises them inside the client's Lua calls: a colour stub that
            // called into Lua with a stack it never set up would call
            // click_cell again, or worse.
            gClicks = 0;
            lua_register(L, "click_cell", [](lua_State* L) {
                ++gClicks;
                Ihandle* m = IupGetHandle("answered_matrix");
                if (!m)
                    return luaL_error(L, "the matrix is gone");
                NQiupMatrix* w = qdMatrixDataOf(m)->widget;
                QDCallScope click;
                w->OnCommand(w->m_list.id, CMD_ROW_CLICK, luaL_checkinteger(L, 1) | int64_t(2) << 16);
                return 0;
            });
            EXPECT_EQ(Quiet("iup.SetHandle('answered_matrix', m.handle); local a, b, c = 1, 2, 3; click_cell(0); "
                            "m.leaveitem_cb = leave; click_cell(1); return a, b, c"),
                      "1, 2, 3");
            EXPECT_EQ(Quiet("return iup.IsValid(m.handle)"), c.expected);
            EXPECT_EQ(gClicks, 2);
            DrawFrame();
            Quiet("if iup.IsValid(d.handle) then d:destroy() end; od:destroy()");
            Quiet("if iup.IsValid(m.handle) then iup.Destroy(m.handle) end");
        }
}

// A canvas's ACTION runs while a frame draws its dialog: it destroys,
// detaches, appends, shows or hides what the drawing walk holds (the
// canvas, the widgets after it, its box, its dialog, another dialog).
TEST_F(AnsweredTest, CanvasActionWhileTheFrameDraws)
{
    // keeps: the canvas is still drawn when the change ran before ACTION.
    const struct {
        const char* change;
        const char* valid;
        bool keeps;
    } kChanges[] = {
        {"iup.Destroy(c.handle)", "false/true/true", false},
        {"iup.Detach(c.handle)", "true/true/true", false},
        {"iup.Destroy(after.handle)", "true/false/true", true},
        {"iup.Destroy(box.handle)", "false/false/true", false},
        {"iup.Destroy(d.handle)", "false/false/false", false},
        {"iup.Append(box.handle, iup.button{title = 'new'}.handle); iup.Refresh(d.handle)", "true/true/true", true},
        {"iup.Hide(d.handle)", "true/true/true", true},
        {"iup.Destroy(other.handle)", "true/true/true", true},
        {"iup.dialog{iup.label{title = 'popped'}}:showxy(50, 50)", "true/true/true", true},
    };
    for (bool waiting : {false, true})
    for (const auto& c : kChanges) {
        SCOPED_TRACE(std::string(waiting ? "waiting " : "in ACTION ") + c.change);
        change = c.change;
        Quiet(std::string(R"(
            c = iup.canvas{rastersize = "60x40"}
            after = iup.multiline{value = "a\nb"}
            box = iup.vbox{c, after}
            d = iup.dialog{iup.vbox{box, iup.label{title = "end"}}}
            other = iup.dialog{iup.label{title = "other"}}
            other:showxy(300, 0)
            d:showxy(0, 0)
            drawn = 0
            c.action = function()
              drawn = drawn + 1
              if drawn == 1 and not waiting then )") + c.change + R"( end
            end
        )");
        Quiet(std::string("waiting = ") + (waiting ? "true" : "false"));
        {
            // A notification of the same frame waits when ACTION is raised.
            headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
            QDCallScope frame;
            if (waiting)
                qdPost(Global("c"), [this] { Quiet(change); });
            NQWndManager::DrawAll(&gl);
        }
        DrawFrame();
        EXPECT_EQ(Quiet("local v = {}; for _, e in ipairs{c, after, d} do v[#v + 1] = tostring(iup.IsValid(e.handle)) end "
                        "return drawn > 0, table.concat(v, '/')"),
                  std::string(!waiting || c.keeps ? "true, " : "false, ") + c.valid);
        Quiet(R"(
            for _, e in ipairs{d, c, after, other} do
              if iup.IsValid(e.handle) then iup.Destroy(e.handle) end
            end
        )");
    }
}

// A key in a text field raises ACTION with the field's text; a notification
// that waits sets the field's value, or destroys the field or its dialog,
// first. ACTION gets the text the script left, or does not run.
TEST_F(AnsweredTest, TextActionTakesItsTextAfterTheWaitingNotifications)
{
    const struct {
        const char* change;
        int key;
        const char* expected;
    } kCases[] = {
        {"t.value = 'changed by the script'", 27, "27 changed by the script"},
        {"t.value = 'changed by the script'", 'x', "120 changed by the script"},
        {"iup.Destroy(t.handle)", 27, "none"},
        {"iup.Destroy(d.handle)", 'x', "none"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.change) + " " + std::to_string(c.key));
        change = c.change;
        Quiet(R"(
            t = iup.text{value = "the text a field starts with"}
            d = iup.dialog{iup.vbox{t}}
            d:showxy(0, 0)
            iup.SetFocus(t.handle)
            seen = "none"
            t.action = function(self, key, text) seen = key .. " " .. tostring(text) end
        )");
        NQWnd* w = WidgetOf("t");
        ASSERT_NE(w, nullptr);
        {
            QDCallScope key;
            qdPost(Global("t"), [this] { Quiet(change); });
            w->OnChar(c.key, 0);
        }
        EXPECT_EQ(Quiet("return seen"), c.expected);
        DrawFrame();
        Quiet("if iup.IsValid(d.handle) then d:destroy() end");
    }
}

// The field's script hooks (iup.dblclickhandler for a double click,
// iup.editclickhandler for a release inside the field and for the confirm
// button) run after what waits: they see the value a waiting script set,
// and are not called once it destroyed the field or its dialog.
TEST_F(AnsweredTest, FieldHooksAfterTheWaitingNotifications)
{
    const struct {
        const char* change;
        const char* expected;
    } kChanges[] = {
        {"t.value = 'changed by the script'", "changed by the script"},
        {"iup.Destroy(t.handle)", "none"},
        {"iup.Destroy(d.handle)", "none"},
    };
    enum { kDouble, kRelease, kConfirm };
    for (int how : {kDouble, kRelease, kConfirm})
        for (const auto& c : kChanges) {
            SCOPED_TRACE(std::string(c.change) + " " + std::to_string(how));
            change = c.change;
            Quiet(R"(
                t = iup.text{value = "the text a field starts with"}
                d = iup.dialog{iup.vbox{t}}
                d:showxy(0, 0)
                iup.SetFocus(t.handle)
                seen = "none"
                function iup.dblclickhandler(object) seen = object.value return 7 end
                function iup.editclickhandler(object, code) seen = object.value return 0 end
            )");
            NQWnd* w = WidgetOf("t");
            ASSERT_NE(w, nullptr);
            float x = w->m_pos[0] + 2, y = w->m_pos[1] + 2;
            {
                QDCallScope call;
                qdPost(Global("t"), [this] { Quiet(change); });
                if (how == kDouble)
                    w->OnMouseButton(MB_DOWN | MB_LEFT | MB_DOUBLE, 0, x, y);
                else if (how == kRelease)
                    w->OnMouseButton(MB_LEFT, 0, x, y);
                else
                    w->OnKey(8032, 1, 0);  // the confirm button
            }
            EXPECT_EQ(Quiet("return seen"), c.expected);
            DrawFrame();
            Quiet("iup.dblclickhandler = nil; iup.editclickhandler = nil\n"
                  "if iup.IsValid(d.handle) then d:destroy() end");
        }
}

// MARKED set by a script marks cell after cell, each raising its colour
// callback in place; the first one changes the matrix or what holds it.
TEST_F(AnsweredTest, MatrixColourCallbackWhileMarkedIsSet)
{
    const char* kChanges[] = {
        "iup.Destroy(d.handle)",
        "iup.Destroy(m.handle)",
        "m.numlin = 1",
        "m.numcol = 0",
        "m.marked = 'L000'",
        "iup.Detach(m.handle)",
        "iup.Detach(m.handle); iup.Append(other.handle, m.handle); iup.Refresh(od.handle)",
        "iup.Append(iup.GetParent(m.handle), iup.label{title = 'x'}.handle); iup.Refresh(d.handle)",
        "iup.Hide(d.handle)",
        "od:hide()",
    };
    for (const char* marked : {"111111111", "L111", "C111"})
        for (const char* change : kChanges) {
            SCOPED_TRACE(std::string(marked) + " " + change);
            EXPECT_EQ(Quiet(std::string("marked = '") + marked + R"('
                other = iup.vbox{}
                od = iup.dialog{other}
                od:showxy(300, 0)
                m = iup.matrix{numcol = 3, numlin = 3, mark_mode = marked == "111111111" and "CELL" or "LIN"}
                for l = 1, 3 do
                  for c = 1, 3 do iup.MatrixSetCell(m.handle, l, c, l .. c) end
                end
                d = iup.dialog{m}
                d:showxy(0, 0)
                local calls = 0
                local function colour()
                  calls = calls + 1
                  if calls == 1 then )" + change + R"( end
                  return 10, 20, 30, 255, iup.DEFAULT
                end
                m.bgcolor_cb = colour
                m.fgcolor_cb = colour
                m.marked = marked
                return calls > 0
            )"),
                      "true");
            DrawFrame();
            Quiet(R"(
                for _, e in ipairs{d, od, m} do
                  if iup.IsValid(e.handle) then iup.Destroy(e.handle) end
                end
            )");
        }
}

}  // namespace
