// Scripts that misuse the toolkit, run through the binding on the whole
// user-interface stack: an owner whose dialog is destroyed before the
// pointer reaches the element it owns, matrix colour callbacks that destroy
// their matrix, a matrix whose columns are all removed before a line is
// added, a box given to a list as a child, a dialog destroyed by its own
// KILLFOCUS_CB while it is shown or by a CARET_CB during a refresh, a
// second show or a move, a dialog shown again while its box is destroyed, a
// dialog detached from the list it is a row of, a menu inside a radio
// popped up, an element named again by a callback its own destruction
// raises, a list row that destroys the list while it draws, a callback
// that destroys what an unmapping was to visit next, and a caret callback
// that destroys a box, a list or the dialog while the layout places them.
// Each script returns what it can see afterwards; every shown window is
// then drawn, and the pointer moves over the element the case names, as
// the client's window handlers route it, and a character is typed into
// what the click focused.
// Under the sanitizers any use of freed memory, access past a buffer or
// leaked widget fails the case.
#include <gtest/gtest.h>

#include <string>

#include "drivers/nqglheadless/headlessgl.h"
#include "iupbindings_test.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"

namespace {

struct MisuseCase {
    const char* name;
    const char* script;
    const char* expected;     // the script's results as Run shows them
    const char* pointerOver;  // global of the element the pointer then visits, or null
};

const MisuseCase kCases[] = {
    {"OwnerDialogDestroyedBeforePointerArrives", R"(
        b = iup.button{title = "Fire"}
        local c = iup.canvas{}
        local near = iup.dialog{iup.vbox{b}}
        local far = iup.dialog{iup.vbox{c}}
        near:showxy(10, 10)
        far:showxy(300, 10)
        iup.SetOwner(b.handle, c.handle)
        far:destroy()
        return iup.IsValid(b.handle), iup.IsValid(c.handle)
    )",
     "true, false", "b"},
    {"OwnerDestroyedBeforeClick", R"(
        b = iup.button{title = "Fire"}
        local t = iup.text{}
        local d = iup.dialog{iup.vbox{b, t}}
        d:showxy(10, 10)
        iup.SetOwner(b.handle, t.handle)
        t:destroy()
        return iup.IsValid(b.handle)
    )",
     "true", "b"},
    // Each colour callback in turn: the background one for a plain line,
    // the foreground one for a marked line.
    {"ColourCallbackDestroysMatrix", R"(
        local valid = {}
        for _, callback in ipairs{"bgcolor_cb", "fgcolor_cb"} do
          local m = iup.matrix{numcol = 2, numlin = 2, mark_mode = "LIN"}
          iup.dialog{m}:map()
          if callback == "fgcolor_cb" then m.marked = "L11" end
          m[callback] = function(self) iup.Destroy(self.handle) end
          iup.MatrixSetCell(m.handle, 1, 1, "x")
          valid[#valid + 1] = tostring(iup.IsValid(m.handle))
        end
        return table.concat(valid, " ")
    )",
     "false false", nullptr},
    {"LineAddedAfterEveryColumnRemoved", R"(
        local m = iup.matrix{}
        iup.dialog{m}:map()
        m.delcol = 0
        m.addlin = 0
        return iup.IsValid(m.handle)
    )",
     "true", nullptr},
    {"BoxInsideListShown", R"(
        local l = iup.list{}
        iup.Append(l.handle, iup.hbox{}.handle)
        local d = iup.dialog{l}
        d:showxy(2, 0)
        return iup.IsValid(l.handle)
    )",
     "true", nullptr},
    {"DialogDestroyedByItsKillFocusWhileShown", R"(
        local d = iup.dialog{iup.multiline{}}
        d.killfocus_cb = function(self) iup.Destroy(self.handle) end
        iup.ShowXY(d.handle, 120, 20)
        return iup.IsValid(d.handle)
    )",
     "false", nullptr},
    {"DialogDestroyedByCaretCallbackDuringRefresh", R"(
        local t = iup.multiline{}
        local d = iup.dialog{iup.vbox{t}}
        d:showxy(10, 20)
        t.caret_cb = function() iup.Destroy(d.handle) end
        iup.Refresh(d.handle)
        return iup.IsValid(d.handle)
    )",
     "false", nullptr},
    // The destroyed child's row goes with it; the scroll then lays out the
    // rows left.
    {"ListChildDestroyedWhileShown", R"(
        local l = iup.list{}
        local b, c = iup.button{title = "Fire"}, iup.label{title = "Hold"}
        iup.Append(l.handle, b.handle)
        iup.Append(l.handle, c.handle)
        iup.dialog{l}:showxy(10, 10)
        b:destroy()
        l.value = 2
        return iup.IsValid(l.handle), iup.IsValid(c.handle)
    )",
     "true, true", nullptr},
    {"DialogInFrameDestroyedByItsKillFocusWhileUnmapped", R"(
        local d = iup.dialog{iup.multiline{}}
        local f = iup.frame{d}
        d:showxy(10, 10)
        d.killfocus_cb = function(self) iup.Destroy(self.handle) end
        f:destroy()
        return iup.IsValid(d.handle)
    )",
     "false", nullptr},
    // The menu's widget must go with the menu: under the leak checker a
    // widget left behind fails the run.
    {"MenuInsideRadioPoppedUp", R"(
        local m = iup.menu{iup.item{title = "Dock"}}
        local r = iup.radio{iup.vbox{}}
        iup.Append(r.handle, m.handle)
        iup.Popup(m.handle, 0, 0)
        r:destroy()
        return iup.IsValid(m.handle)
    )",
     "false", nullptr},
    {"PoppedUpMenuMovedIntoAShownDialog", R"(
        local m = iup.menu{iup.item{title = "Dock"}}
        iup.Popup(m.handle, 0, 0)
        local d = iup.dialog{iup.vbox{m}}
        d:showxy(10, 20)
        d:destroy()
        return iup.IsValid(m.handle)
    )",
     "false", nullptr},
    // A callback raised while an element is destroyed names it again: the
    // running destruction finishes it, and it cannot be moved into a live
    // tree on its way out.
    {"DialogInDialogDestroyedByItsKillFocusWhileDestroyed", R"(
        local inner = iup.dialog{iup.fill{}}
        local outer = iup.dialog{inner}
        inner:showxy(10, 10)
        inner.killfocus_cb = function(self) iup.Destroy(self.handle) end
        outer:destroy()
        return iup.IsValid(inner.handle), iup.IsValid(outer.handle)
    )",
     "false, false", nullptr},
    {"DialogInDialogMovedByItsKillFocusWhileDestroyed", R"(
        local home = iup.vbox{}
        iup.dialog{home}:showxy(300, 10)
        local inner = iup.dialog{iup.fill{}}
        local outer = iup.dialog{inner}
        inner:showxy(10, 10)
        inner.killfocus_cb = function(self) iup.Append(home.handle, self.handle) end
        outer:destroy()
        return iup.IsValid(inner.handle), iup.GetNextChild(home.handle, nil) == nil
    )",
     "false, true", nullptr},
    // Placing a new multiline raises its CARET_CB, which unmaps it: the
    // set-up stops at the deleted widget.
    {"MultilineDetachedByItsCaretCallbackWhileMapped", R"(
        local box = iup.vbox{}
        local d = iup.dialog{box}
        d:showxy(10, 10)
        local t = iup.multiline{value = "1"}
        t.caret_cb = function(self) iup.Detach(self.handle) end
        iup.Append(box.handle, t.handle)
        iup.Map(t.handle)
        return iup.IsValid(t.handle), iup.GetParent(t.handle) == nil
    )",
     "true, true", nullptr},
    // A multiline row tells its owner, the list, that its caret is at the
    // end each time it is placed: the list must not take that for its own
    // scroll command, which places the rows again.
    {"MultilineRowOfAList", R"(
        local l = iup.list{}
        t = iup.multiline{value = "one\ntwo\nthree\nfour\nfive\nsix"}
        iup.Append(l.handle, t.handle)
        iup.dialog{l}:showxy(10, 10)
        l.value = 1
        return iup.IsValid(t.handle)
    )",
     "true", "t"},
    // Commands travel up the owner chain: an element made its own owner, or
    // the owner of its owner, would pass them round without end.
    {"MultilineMadeItsOwnOwner", R"(
        t = iup.multiline{value = "one\ntwo"}
        iup.dialog{t}:showxy(10, 10)
        iup.SetOwner(t.handle, t.handle)
        t.value = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine"
        return iup.IsValid(t.handle)
    )",
     "true", "t"},
    {"MultilinesOwningEachOther", R"(
        t = iup.multiline{value = "one\ntwo"}
        local u = iup.multiline{}
        iup.dialog{iup.vbox{t, u}}:showxy(10, 10)
        iup.SetOwner(u.handle, t.handle)
        iup.SetOwner(t.handle, u.handle)
        t.value = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine"
        return iup.IsValid(t.handle), iup.IsValid(u.handle)
    )",
     "true, true", "t"},
    // A character typed into a multiline redraws its text, which tells
    // CARET_CB where the caret is; the callback unmaps the multiline.
    {"MultilineUnmappedByItsCaretCallbackWhenTypedInto", R"(
        t = iup.multiline{value = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine"}
        iup.dialog{iup.vbox{t}}:showxy(10, 10)
        t.caret_cb = function(self) iup.Detach(self.handle) end
        return iup.IsValid(t.handle)
    )",
     "true", "t"},
    // A menu inside a menu, each popped up on its own: the inner menu keeps
    // its widget, which goes when the menus are destroyed.
    {"MenuInsideAMenuPoppedUpThenDestroyed", R"(
        local inner = iup.menu{}
        local outer = iup.menu{inner}
        iup.Popup(inner.handle, 255, 255)
        iup.Popup(outer.handle, 255, 255)
        outer:destroy()
        return iup.IsValid(inner.handle)
    )",
     "false", nullptr},
    // A canvas row of a focused list whose ACTION destroys the list: the
    // list's draw stops once its row has drawn.
    {"ListDestroyedByItsCanvasRowWhileDrawn", R"(
        local l = iup.list{}
        local c = iup.canvas{}
        c.action = function() l:destroy() end
        iup.Append(l.handle, c.handle)
        iup.dialog{l}:showxy(10, 10)
        iup.SetFocus(l.handle)
        local f = iup.GetFocus()
        return iup.IsValid(l.handle), f and iup.GetType(f)
    )",
     "true, list", nullptr},
    // A shown dialog inside a box, beside a canvas: unmapping the box deletes
    // the dialog's widget first, and its KILLFOCUS_CB destroys the canvas the
    // unmapping was to visit next.
    {"BrotherDestroyedWhileABoxIsUnmapped", R"(
        local d = iup.dialog{iup.fill{}}
        d:showxy(10, 10)
        local c = iup.canvas{}
        local h = iup.hbox{}
        iup.Append(h.handle, d.handle)
        iup.Append(h.handle, c.handle)
        local v = iup.vbox{h}
        d.killfocus_cb = function(self) iup.Destroy(iup.GetBrother(self.handle)) end
        v:destroy()
        return iup.IsValid(c.handle), iup.IsValid(d.handle)
    )",
     "false, false", nullptr},
    // Showing a shown dialog again lays it out, which places the multiline
    // and raises its CARET_CB; the callback destroys the dialog.
    {"DialogDestroyedByCaretCallbackWhenShownAgain", R"(
        local t = iup.multiline{}
        local d = iup.dialog{iup.vbox{t, iup.hbox{}}}
        d:showxy(16, 37)
        t.caret_cb = function(self) iup.Destroy(iup.GetDialog(self.handle)) end
        d:showxy(16, 15)
        return iup.IsValid(d.handle)
    )",
     "false", nullptr},
    // A multiline appended to a button is not laid out with the dialog, but
    // moves with it: moving the shown dialog moves the multiline, whose
    // CARET_CB destroys it, then the dialog, while the rest is still to move.
    {"CaretCallbackDestroysWhileTheDialogMoves", R"(
        local valid = {}
        for _, victim in ipairs{"multiline", "dialog"} do
          local t = iup.multiline{}
          local b = iup.button{}
          iup.Append(b.handle, t.handle)
          iup.Append(b.handle, iup.tabs{}.handle)
          local d = iup.dialog{b}
          d:showxy(7, 0)
          t.caret_cb = function(self)
            iup.Destroy(victim == "multiline" and self.handle or iup.GetDialog(self.handle))
          end
          d:showxy(16, 16)
          valid[#valid + 1] = tostring(iup.IsValid(t.handle)) .. "/" .. tostring(iup.IsValid(d.handle))
        end
        return table.concat(valid, " ")
    )",
     "false/true false/false", nullptr},
    // A shown dialog inside a split box shows itself again from its
    // KILLFOCUS_CB while the box's destruction deletes its widget: the new
    // widget stays the dialog's, and the dialog's own destruction deletes
    // it, so nothing is left behind for the next focus change.
    {"DialogShownByItsKillFocusWhileItsBoxIsDestroyed", R"(
        local d = iup.dialog{iup.fill{}}
        d:showxy(10, 108)
        local s = iup.sbox{d}
        d.killfocus_cb = function(self) iup.ShowXY(self.handle, 0, 0) end
        s:destroy()
        local other = iup.dialog{iup.fill{}}
        other:showxy(10, 10)
        return iup.IsValid(d.handle), iup.IsValid(other.handle)
    )",
     "false, true", nullptr},
    // A dialog as a list's row, detached from the list: its widget leaves
    // the row as it goes, before the list is drawn again.
    {"DialogRowDetachedFromAList", R"(
        local l = iup.list{}
        local inner = iup.dialog{iup.matrix{}}
        iup.Append(l.handle, inner.handle)
        iup.dialog{l}:showxy(0, 0)
        iup.Detach(inner.handle)
        return iup.IsValid(inner.handle), iup.GetParent(inner.handle) == nil
    )",
     "true, true", nullptr},
    // Laying a dialog out again places its widgets, and a multiline that
    // moves raises CARET_CB. The callback destroys the box the layout walk
    // is inside, or the whole dialog, while the dialog is shown at a new
    // place or given a new size.
    {"CaretCallbackDestroysWhileTheLayoutPlacesWidgets", R"(
        local valid = {}
        for _, kind in ipairs{"tabs", "sbox", "cbox"} do
          for _, victim in ipairs{"box", "dialog"} do
            for _, change in ipairs{"place", "size"} do
              local t = iup.multiline{value = "a\nb"}
              local box = iup[kind]{t}
              local d = iup.dialog{box}
              d:showxy(7, 0)
              t.caret_cb = function(self)
                iup.Destroy(victim == "box" and box.handle or iup.GetDialog(self.handle))
              end
              if change == "place" then d:showxy(16, 16) else d.rastersize = "300x200" end
              valid[#valid + 1] = tostring(iup.IsValid(box.handle)) .. "/" .. tostring(iup.IsValid(d.handle))
              if iup.IsValid(d.handle) then d:destroy() end
            end
          end
        end
        return table.concat(valid, " ")
    )",
     "false/true false/true false/false false/false false/true false/true false/false false/false "
     "false/true false/true false/false false/false",
     nullptr},
    // A list whose rows are dialogs: a row's multiline raises CARET_CB as
    // the rows are laid out again (an item set), move with the list (the
    // dialog shown at a new place) or scroll. The callback destroys the row,
    // the list or the whole dialog.
    {"CaretCallbackOfAListRowDestroysWhileTheRowsArePlaced", R"(
        local valid = {}
        for _, victim in ipairs{"row", "list", "dialog"} do
          for _, change in ipairs{"item", "place", "scroll"} do
            local l = iup.list{}
            local t = iup.multiline{value = "a\nb"}
            local row = iup.dialog{iup.vbox{t}}
            iup.Append(l.handle, row.handle)
            iup.Append(l.handle, iup.dialog{iup.vbox{iup.multiline{}}}.handle)
            local d = iup.dialog{l}
            d:showxy(0, 0)
            t.caret_cb = function(self)
              iup.Destroy((victim == "row" and row or victim == "list" and l or d).handle)
            end
            if change == "item" then l["1"] = "x"
            elseif change == "place" then d:showxy(20, 20)
            else l.posy = "10" end
            valid[#valid + 1] = tostring(iup.IsValid(row.handle)) .. "/" .. tostring(iup.IsValid(l.handle))
            if iup.IsValid(d.handle) then d:destroy() end
          end
        end
        return table.concat(valid, " ")
    )",
     "false/true false/true false/true false/false false/false false/false false/false false/false false/false",
     nullptr},
};

class MisuseScriptTest : public WindowedBindingsTest, public testing::WithParamInterface<MisuseCase> {
protected:

    // The pointer moves onto the middle of the element and clicks there.
    void PointerOver(const char* global)
    {
        Ihandle* e = Global(global);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->handle, nullptr);
        auto* w = static_cast<NQWnd*>(e->handle);
        const float x = w->m_pos[0] + w->m_size[0] / 2, y = w->m_pos[1] + w->m_size[1] / 2;
        qdPointerMove(0, 0, x, y);
        qdPointerButton(L, MB_LEFT | MB_DOWN, 0, MB_LEFT | MB_DOWN, x, y);
        qdPointerButton(L, MB_LEFT, 0, MB_LEFT, x, y);
        // A character typed into whatever the click focused.
        if (CmdTarget* holder = CmdTarget::focus) {
            CmdTargetWatch watch(holder);
            holder->OnKey('a', 1, 0);
            if (watch.Alive())
                holder->OnChar('a', 0);
        }
        qdPointerMove(0, 0, x + 1000, y + 1000);
    }
};

TEST_P(MisuseScriptTest, LeavesTheToolkitSound)
{
    const MisuseCase& c = GetParam();
    testing::internal::CaptureStdout();
    const std::string result = Run(c.script);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.expected);
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    NQWndManager::DrawAll(&gl);
    if (c.pointerOver)
        PointerOver(c.pointerOver);
}

INSTANTIATE_TEST_SUITE_P(Scripts, MisuseScriptTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MisuseCase>& info) { return info.param.name; });

}  // namespace
