// References a script sets (PARENTDIALOG, MENU, a matrix cell's element, a
// parent, an owner, a zbox or tabs VALUE), each set so that it would close
// a cycle or take an element from its place. After each case every owner
// chain and every parent chain ends, no element is reachable from two
// parents, and the UI still takes clicks: a button's ACTION runs when the
// pointer presses and releases on it. Every walk here is bounded, so a
// cycle fails a test instead of hanging it.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "../smallstack.h"
#include "iup/qd_dialog.h"
#include "iup/qd_matrix.h"
#include "iupbindings_test.h"
#include "scriptloop.h"

namespace {

// Far more links than any chain here has: a walk this long went round.
constexpr int kLongestChain = 20000;

NQWnd* W(Ihandle* e) { return e ? static_cast<NQWnd*>(e->handle) : nullptr; }

// ---- Lua helpers ----

using scriptloop::BarOf;
using scriptloop::ElementArg;

// click(e): the pointer presses and releases in the middle of e's widget,
// as the game's pointer route delivers it.
int Click(lua_State* L)
{
    Ihandle* e = ElementArg(L, 1);
    {
        // A frame first: rows place their cells when drawn.
        headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
        QDCallScope frame;
        NQWndManager::DrawAll(&gl);
    }
    NQWnd* w = W(e);
    if (!w)
        return luaL_error(L, "click: the element has no widget");
    const float x = w->m_pos[0] + w->m_size[0] / 2, y = w->m_pos[1] + w->m_size[1] / 2;
    qdPointerMove(0, 0, x, y);
    qdPointerButton(L, MB_LEFT | MB_DOWN, 0, MB_LEFT | MB_DOWN, x, y);
    qdPointerButton(L, MB_LEFT, 0, MB_LEFT, x, y);
    qdPointerMove(0, 0, x + 2000, y + 2000);
    return 0;
}

// ownername(e): the name of the element whose widget owns e's widget,
// "none" when nothing owns it, "?" for an owner that is no element's.
int OwnerName(lua_State* L)
{
    NQWnd* w = W(ElementArg(L, 1));
    CmdTarget* owner = w ? w->owner.Get() : nullptr;
    Ihandle* e = owner ? qdWndLookupFindWnd(dynamic_cast<NQWnd*>(owner)) : nullptr;
    const char* name = e ? IupGetName(e) : nullptr;
    lua_pushstring(L, !owner ? "none" : name ? name : "?");
    return 1;
}

// mapped(e): whether e has a widget.
int Mapped(lua_State* L)
{
    lua_pushboolean(L, W(ElementArg(L, 1)) != nullptr);
    return 1;
}

// cell(m, line, column): the name of the element in a matrix cell (line
// and column as in the cell attributes), "text" for a text cell, "empty".
int CellOf(lua_State* L)
{
    qdMatrixData* d = qdMatrixDataOf(ElementArg(L, 1));
    NQiupMatrix* w = d ? d->widget : nullptr;
    NQWnd* cell = w ? w->Cell(luaL_checkint(L, 2) - 1, luaL_checkint(L, 3)) : nullptr;
    Ihandle* e = cell && !w->IsTextCell(cell) ? qdWndLookupFindWnd(cell) : nullptr;
    const char* name = e ? IupGetName(e) : nullptr;
    lua_pushstring(L, !cell ? "empty" : w->IsTextCell(cell) ? "text" : name ? name : "?");
    return 1;
}

// Every script starts from these. dlg(tag, child) makes a dialog named tag
// holding a button named tag .. "b" (its ACTION notes tag) and the child;
// owners(...) lists "dialog:owner" for each named dialog.
const char* const kPrelude = R"(
    log = {}
    function inloop() end
    function note(s) log[#log + 1] = s end
    function button(tag)
      local b = iup.button{title = tag, rastersize = "30x20", action = function() note(tag) end}
      iup.SetHandle(tag, b.handle)
      return b
    end
    function dlg(tag, child)
      local v = iup.vbox{button(tag .. "b"), child}
      local d = iup.dialog{v}
      iup.SetHandle(tag, d.handle)
      iup.SetHandle(tag .. "v", v.handle)
      return d
    end
    function owners(...)
      local t = {}
      for _, n in ipairs{...} do t[#t + 1] = n .. ":" .. ownername(iup.GetHandle(n)) end
      return table.concat(t, " ")
    end
    function clicks(...)
      log = {}
      for _, n in ipairs{...} do click(iup.GetHandle(n)) end
      return table.concat(log, " ")
    end
)";

class ReferencesTest : public WindowedBindingsTest {
protected:
    void SetUp() override
    {
        WindowedBindingsTest::SetUp();
        scriptloop::Install(L);
        lua_register(L, "click", Click);
        lua_register(L, "ownername", OwnerName);
        lua_register(L, "mapped", Mapped);
        lua_register(L, "cell", CellOf);
        lua_register(L, "bar", BarOf);
        ASSERT_EQ(Run(kPrelude), "");
    }
    void TearDown() override
    {
        scriptloop::Install(nullptr);
        WindowedBindingsTest::TearDown();
    }

    // Every element under a dialog, reached through child links from the
    // dialog list: each once, each child's parent its parent, each chain of
    // owners and of parents ending.
    ::testing::AssertionResult TreesAndChainsEnd()
    {
        std::unordered_set<Ihandle*> seen;
        std::vector<Ihandle*> pending;
        for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext())
            if (!d->parent)
                pending.push_back(d);
        while (!pending.empty()) {
            if (seen.size() > static_cast<size_t>(kLongestChain))
                return ::testing::AssertionFailure() << "the element trees go round";
            Ihandle* e = pending.back();
            pending.pop_back();
            if (!seen.insert(e).second)
                return ::testing::AssertionFailure() << "a " << e->type << " is reached twice";
            const CmdTarget* t = W(e);
            for (int i = 0; t; ++i, t = t->owner)
                if (i == kLongestChain)
                    return ::testing::AssertionFailure() << "the owner chain of a " << e->type << " goes round";
            const Ihandle* p = e;
            for (int i = 0; p; ++i, p = p->parent)
                if (i == kLongestChain)
                    return ::testing::AssertionFailure() << "the parents of a " << e->type << " go round";
            for (Ihandle* c = e->firstchild; c; c = c->brother) {
                if (c->parent != e)
                    return ::testing::AssertionFailure() << "a " << c->type << " is listed under another parent";
                pending.push_back(c);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // A new dialog's button, clicked: its ACTION runs.
    std::string ControlClick()
    {
        return Quiet(R"(
            local d = dlg("control")
            iup.ShowXY(d.handle, 400, 300)
            return clicks("controlb")
        )");
    }
};

struct Case {
    const char* name;
    const char* script;   // returns what the case saw
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// ---- PARENTDIALOG --------------------------------------------------------------------
//
// a names b and b names a (or a longer ring) before either is mapped. The
// dialog whose name comes back to a dialog being mapped gets no owner; the
// others are owned as named. A dialog nested in the one being mapped counts
// as being mapped: it maps in its place, owned by its host. Each case then
// shows the dialogs and clicks their buttons.

#define TWO_NAMING_EACH_OTHER(route)                                \
    "local a, b = dlg('a'), dlg('b')\n"                             \
    "a.parentdialog = 'b'; b.parentdialog = 'a'\n" route "\n"       \
    "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n" \
    "return owners('a', 'b') .. ' | ' .. clicks('ab', 'bb')"

const Case kParentDialogCases[] = {
    {"ShowXY of one of two naming each other", TWO_NAMING_EACH_OTHER("iup.ShowXY(a.handle, 10, 10)"),
     "a:b b:none | ab bb"},
    {"Show of one of two naming each other", TWO_NAMING_EACH_OTHER("iup.Show(a.handle)"), "a:b b:none | ab bb"},
    {"Map of one of two naming each other", TWO_NAMING_EACH_OTHER("iup.Map(a.handle)"), "a:b b:none | ab bb"},
    {"VISIBLE YES on one of two naming each other", TWO_NAMING_EACH_OTHER("a.visible = 'YES'"),
     "a:b b:none | ab bb"},
    {"Popup of one of two naming each other",
     TWO_NAMING_EACH_OTHER("inloop = function() click(iup.GetHandle('ab')); iup.Hide(a.handle) end\n"
                           "iup.Popup(a.handle, 10, 10); note('returned')"),
     "a:b b:none | ab bb"},
    {"a ring of three",
     "local a, b, c = dlg('a'), dlg('b'), dlg('c')\n"
     "a.parentdialog = 'b'; b.parentdialog = 'c'; c.parentdialog = 'a'\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10); iup.ShowXY(c.handle, 200, 10)\n"
     "return owners('a', 'b', 'c') .. ' | ' .. clicks('ab', 'bb', 'cb')",
     "a:b b:c c:none | ab bb cb"},
    {"a chain that comes back to its second dialog",
     "local a, b, c = dlg('a'), dlg('b'), dlg('c')\n"
     "a.parentdialog = 'b'; b.parentdialog = 'c'; c.parentdialog = 'b'\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10); iup.ShowXY(c.handle, 200, 10)\n"
     "return owners('a', 'b', 'c') .. ' | ' .. clicks('ab', 'bb', 'cb')",
     "a:b b:c c:none | ab bb cb"},
    {"a dialog nested in a frame of its host, the two naming each other",
     "local n = dlg('n')\n"
     "local h = dlg('h', iup.frame{n})\n"
     "h.parentdialog = 'n'; n.parentdialog = 'h'\n"
     "iup.ShowXY(h.handle, 10, 10)\n"
     "return owners('h', 'n') .. ' | ' .. clicks('hb')",
     "h:none n:h | hb"},
    {"a dialog nested in a frame of its host, naming it",
     "local n = dlg('n')\n"
     "local h = dlg('h', iup.frame{n})\n"
     "n.parentdialog = 'h'\n"
     "iup.ShowXY(h.handle, 10, 10)\n"
     "return owners('h', 'n') .. ' | ' .. clicks('hb')",
     "h:none n:h | hb"},
    {"the same under a frame whose VISIBLE is NO",
     "local n = dlg('n')\n"
     "local h = dlg('h', iup.frame{n; visible = 'NO'})\n"
     "h.parentdialog = 'n'; n.parentdialog = 'h'\n"
     "iup.ShowXY(h.handle, 10, 10)\n"
     "return owners('h', 'n') .. ' | ' .. clicks('hb')",
     "h:none n:h | hb"},
    {"iup.Message through the global PARENTDIALOG naming one of two",
     TWO_NAMING_EACH_OTHER("iup.SetGlobal('PARENTDIALOG', 'a')\n"
                           "inloop = function() click(iup.GetHandle('IupMessageOkButton')) end\n"
                           "iup.Message('t', 'm'); iup.SetGlobal('PARENTDIALOG', '')"),
     "a:b b:none | ab bb"},
    // What worked before and stays.
    {"a chain a to b", "local a, b = dlg('a'), dlg('b')\na.parentdialog = 'b'\n"
                       "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n"
                       "return owners('a', 'b') .. ' | ' .. clicks('ab', 'bb')",
     "a:b b:none | ab bb"},
    {"a dialog naming itself", "local a = dlg('a')\na.parentdialog = 'a'\niup.ShowXY(a.handle, 10, 10)\n"
                               "return owners('a') .. ' | ' .. clicks('ab')",
     "a:none | ab"},
    {"two naming each other once one is mapped",
     "local a, b = dlg('a'), dlg('b')\niup.ShowXY(a.handle, 10, 10)\n"
     "a.parentdialog = 'b'; b.parentdialog = 'a'\n"
     "iup.ShowXY(b.handle, 100, 10); iup.ShowXY(a.handle, 10, 10)\n"
     "return owners('a', 'b') .. ' | ' .. clicks('ab', 'bb')",
     "a:none b:a | ab bb"},
    {"two naming each other once both are mapped",
     "local a, b = dlg('a'), dlg('b')\niup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n"
     "a.parentdialog = 'b'; b.parentdialog = 'a'\n"
     "iup.ShowXY(b.handle, 100, 10); iup.ShowXY(a.handle, 10, 10)\n"
     "return owners('a', 'b') .. ' | ' .. clicks('ab', 'bb')",
     "a:none b:none | ab bb"},
    {"a name that is no dialog", "local a = dlg('a')\na.parentdialog = 'ab'\niup.ShowXY(a.handle, 10, 10)\n"
                                 "return owners('a') .. ' | ' .. clicks('ab')",
     "a:none | ab"},
    {"a dialog destroyed before the map", "local a, b = dlg('a'), dlg('b')\na.parentdialog = 'b'\nb:destroy()\n"
                                          "iup.ShowXY(a.handle, 10, 10)\n"
                                          "return owners('a') .. ' | ' .. clicks('ab')",
     "a:none | ab"},
};

#undef TWO_NAMING_EACH_OTHER

// ---- Matrix cells ----------------------------------------------------------------------
//
// A cell naming an element that cannot be a cell leaves the element where
// it was, with its buttons working; a widget-bearing element moves in.

// The matrix m in dialog mat (at 10, 10) and a second dialog o (at 250,
// 10); the element `make` builds (holding button "tb" when it can) goes in
// the vbox `where` names: "ov" in o, or "matv" beside the matrix.
#define CELL_CASE(make, where)                                                               \
    "m = iup.matrix{numlin = 3, numcol = 3, rastersize = '200x100'}\n"                     \
    "local mat = dlg('mat', m)\nlocal o = dlg('o')\n"                                       \
    "local box = " make "\n"                                                                \
    "local parent = iup.GetHandle(" where ")\n"                                             \
    "iup.Append(parent, box.handle)\n"                                                      \
    "iup.ShowXY(mat.handle, 10, 10); iup.ShowXY(o.handle, 250, 10)\n"                       \
    "iup.SetHandle('(iupluaauto 1)', box.handle)\n"                                         \
    "iup.SetAttribute(m.handle, '1:1', '(iupluaauto 1)')\n"                                 \
    "local p = iup.GetParent(box.handle)\n"                                                 \
    "local kept = p ~= nil and iup.GetName(p) == " where "\n"                               \
    "local t = iup.GetHandle('tb')\n"                                                       \
    "return tostring(kept) .. ' ' .. cell(m, 1, 1) .. ' | ' .. "                             \
    "(t and mapped(t) and clicks('tb') or 'no button') .. ' ' .. clicks('ob', 'matb')"

const Case kCellCases[] = {
    {"a vbox of another dialog", CELL_CASE("iup.vbox{button('tb')}", "'ov'"), "true empty | tb ob matb"},
    {"an hbox of another dialog", CELL_CASE("iup.hbox{button('tb')}", "'ov'"), "true empty | tb ob matb"},
    {"a zbox of another dialog", CELL_CASE("iup.zbox{button('tb')}", "'ov'"), "true empty | tb ob matb"},
    {"a radio of another dialog", CELL_CASE("iup.radio{iup.vbox{button('tb')}}", "'ov'"), "true empty | tb ob matb"},
    {"a fill of another dialog", CELL_CASE("iup.fill{}", "'ov'"), "true empty | no button ob matb"},
    {"a vbox beside the matrix", CELL_CASE("iup.vbox{button('tb')}", "'matv'"), "true empty | tb ob matb"},
    {"an hbox beside the matrix", CELL_CASE("iup.hbox{button('tb')}", "'matv'"), "true empty | tb ob matb"},
    {"a zbox beside the matrix", CELL_CASE("iup.zbox{button('tb')}", "'matv'"), "true empty | tb ob matb"},
    {"a radio beside the matrix", CELL_CASE("iup.radio{iup.vbox{button('tb')}}", "'matv'"),
     "true empty | tb ob matb"},
    {"a fill beside the matrix", CELL_CASE("iup.fill{}", "'matv'"), "true empty | no button ob matb"},
    // Widget-bearing elements move into the cell and work there.
    {"a button of another dialog", CELL_CASE("button('tb')", "'ov'"), "false (iupluaauto 1) | tb ob matb"},
    {"a button beside the matrix", CELL_CASE("button('tb')", "'matv'"), "false (iupluaauto 1) | tb ob matb"},
    {"a button with no parent that owns the matrix's dialog",
     "m = iup.matrix{numlin = 3, numcol = 3, rastersize = '200x100'}\n"
     "local mat = dlg('mat', m); iup.ShowXY(mat.handle, 10, 10)\n"
     "local t = button('tb'); iup.Map(t.handle)\n"
     "iup.SetOwner(mat.handle, t.handle)\n"
     "iup.SetHandle('(iupluaauto 1)', t.handle)\n"
     "iup.SetAttribute(m.handle, '1:1', '(iupluaauto 1)')\n"
     "return tostring(iup.GetParent(t.handle) == nil) .. ' ' .. cell(m, 1, 1) .. ' | ' .. clicks('matb')",
     "true empty | matb"},
    {"a button in a cell of another matrix",
     "m = iup.matrix{numlin = 3, numcol = 3, rastersize = '200x100'}\n"
     "local m2 = iup.matrix{numlin = 3, numcol = 3, rastersize = '200x100'}\n"
     "local mat, o = dlg('mat', m), dlg('o', m2)\n"
     "iup.ShowXY(mat.handle, 10, 10); iup.ShowXY(o.handle, 250, 10)\n"
     "local t = button('tb'); iup.SetHandle('(iupluaauto 1)', t.handle)\n"
     "iup.SetAttribute(m2.handle, '1:1', '(iupluaauto 1)')\n"
     "local before = cell(m2, 1, 1)\n"
     "iup.SetAttribute(m.handle, '1:1', '(iupluaauto 1)')\n"
     "return before .. ' ' .. cell(m2, 1, 1) .. ' ' .. cell(m, 1, 1) .. ' | ' .. clicks('tb', 'ob', 'matb')",
     "(iupluaauto 1) empty (iupluaauto 1) | tb ob matb"},
};

#undef CELL_CASE

// ---- Menus, parents, owners and pages -------------------------------------------------

const Case kElementCases[] = {
    {"one menu as MENU of two dialogs",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "local a, b = dlg('a'), dlg('b'); a.menu = 'm'; b.menu = 'm'\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n"
     "return bar(a, m) .. ' ' .. bar(b, m) .. ' | ' .. clicks('ab', 'bb')",
     "none m | ab bb"},
    {"a dialog's bar detached, then MENU of another dialog",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "local a, b = dlg('a'), dlg('b'); a.menu = 'm'; b.menu = 'm'\n"
     "iup.ShowXY(a.handle, 10, 10); iup.Detach(m.handle); iup.ShowXY(b.handle, 100, 10)\n"
     "return bar(a, m) .. ' ' .. bar(b, m) .. ' | ' .. clicks('ab', 'bb')",
     "none m | ab bb"},
    {"a dialog's bar detached, then put in a submenu of another dialog's bar",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "local a = dlg('a'); a.menu = 'm'; iup.ShowXY(a.handle, 10, 10)\n"
     "iup.Detach(m.handle)\n"
     "local top = iup.menu{iup.submenu{m; title = 's'}}; iup.SetHandle('top', top.handle)\n"
     "local b = dlg('b'); b.menu = 'top'; iup.ShowXY(b.handle, 100, 10)\n"
     "return bar(a, m) .. ' ' .. bar(b, top) .. ' | ' .. clicks('ab', 'bb')",
     "none m | ab bb"},
    {"a menu mapped on its own, made a bar, then put in a submenu of another dialog's bar",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "iup.Map(m.handle)\n"
     "local a = dlg('a'); a.menu = 'm'; iup.ShowXY(a.handle, 10, 10)\n"
     "local top = iup.menu{iup.submenu{m; title = 's'}}; iup.SetHandle('top', top.handle)\n"
     "local b = dlg('b'); b.menu = 'top'; iup.ShowXY(b.handle, 100, 10)\n"
     "return tostring(iup.GetName(iup.GetParent(m.handle))) .. ' ' .. bar(a, m) .. ' ' .. bar(b, top) .. ' | ' .. "
     "clicks('ab', 'bb')",
     "a m m | ab bb"},
    {"a menu inside another dialog's submenu named as MENU",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "local top = iup.menu{iup.submenu{m; title = 's'}}; iup.SetHandle('top', top.handle)\n"
     "local a, b = dlg('a'), dlg('b'); a.menu = 'top'; b.menu = 'm'\n"
     "iup.ShowXY(b.handle, 100, 10); iup.ShowXY(a.handle, 10, 10)\n"
     "return bar(a, top) .. ' ' .. bar(b, m) .. ' | ' .. clicks('ab', 'bb')",
     "m none | ab bb"},
    {"a menu in its own submenu",
     "local m = iup.menu{iup.item{title = 'x'}}; local s = iup.submenu{iup.menu{}; title = 's'}\n"
     "iup.Append(m.handle, s.handle)\n"
     "local inner = iup.GetNextChild(s.handle, nil)\n"
     "local refused = iup.Append(inner, m.handle) == nil\n"
     "iup.SetHandle('m', m.handle)\n"
     "local a = dlg('a'); a.menu = 'm'; iup.ShowXY(a.handle, 10, 10)\n"
     "return tostring(refused) .. ' ' .. bar(a, m) .. ' | ' .. clicks('ab')",
     "true m | ab"},
    {"a dialog without children appended under its own bar",
     "local m = iup.menu{iup.item{title = 'x'}}; iup.SetHandle('m', m.handle)\n"
     "local a = dlg('a'); iup.Detach(iup.GetHandle('av')); a.menu = 'm'\n"
     "iup.ShowXY(a.handle, 10, 10)\n"
     "local refused = iup.Append(m.handle, a.handle) == nil\n"
     "local b = dlg('b'); iup.ShowXY(b.handle, 100, 10)\n"
     "return tostring(refused) .. ' ' .. bar(a, m) .. ' | ' .. clicks('bb')",
     "true m | bb"},
    {"a dialog without children appended under an item of its bar",
     "local item = iup.item{title = 'x'}\n"
     "local m = iup.menu{item}; iup.SetHandle('m', m.handle)\n"
     "local a = dlg('a'); iup.Detach(iup.GetHandle('av')); a.menu = 'm'\n"
     "iup.ShowXY(a.handle, 10, 10)\n"
     "local refused = iup.Append(item.handle, a.handle) == nil\n"
     "local b = dlg('b'); iup.ShowXY(b.handle, 100, 10)\n"
     "return tostring(refused) .. ' ' .. bar(a, m) .. ' | ' .. clicks('bb')",
     "true m | bb"},
    {"Append of itself, an ancestor and a child with a parent",
     "local a, b = dlg('a'), dlg('b')\n"
     "local av, bv = iup.GetHandle('av'), iup.GetHandle('bv')\n"
     "local r = {iup.Append(av, av), iup.Append(av, a.handle), iup.Append(bv, iup.GetHandle('ab'))}\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n"
     "return tostring(#r) .. ' | ' .. clicks('ab', 'bb')",
     "0 | ab bb"},
    {"IupSetOwner round two dialogs",
     "local a, b = dlg('a'), dlg('b')\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 100, 10)\n"
     "iup.SetOwner(a.handle, b.handle); iup.SetOwner(b.handle, a.handle)\n"
     "return owners('a', 'b') .. ' | ' .. clicks('ab', 'bb')",
     "a:b b:none | ab bb"},
    {"a zbox VALUE naming a stranger",
     "local z = iup.zbox{button('z1'), button('z2')}\n"
     "local a = dlg('a', z); iup.ShowXY(a.handle, 10, 10)\n"
     "z.value = 'ab'\n"
     "iup.Map(a.handle)\n"
     "return tostring(iup.GetAttribute(z.handle, 'VALUE')) .. ' ' .. iup.GetName(iup.GetParent(iup.GetHandle('ab'))) .. "
     "' | ' .. clicks('ab', 'z1')",
     "z1 av | ab z1"},
    {"a tabs VALUE naming a page of other tabs",
     "local t1 = iup.tabs{iup.vbox{button('p1')}, iup.vbox{button('p2')}}\n"
     "local t2 = iup.tabs{iup.vbox{button('q1')}}\n"
     "iup.SetHandle('q1v', iup.GetParent(iup.GetHandle('q1')))\n"
     "local a, b = dlg('a', t1), dlg('b', t2)\n"
     "iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 250, 10)\n"
     "local before = tostring(t1.value)\n"
     "t1.value = 'q1v'\n"
     "return tostring(t1.value == before) .. ' | ' .. clicks('p1', 'q1', 'ab', 'bb')",
     "true | p1 q1 ab bb"},
    {"a radio VALUE naming a toggle of another radio",
     "local x = iup.toggle{title = 'x'}; iup.SetHandle('x', x.handle)\n"
     "local y = iup.toggle{title = 'y'}; iup.SetHandle('y', y.handle)\n"
     "local r1, r2 = iup.radio{iup.vbox{x}}, iup.radio{iup.vbox{y}}\n"
     "local a = dlg('a', iup.vbox{r1, r2}); iup.ShowXY(a.handle, 10, 10)\n"
     "local before = tostring(x.value) .. ' ' .. tostring(y.value)\n"
     "r1.value = 'y'\n"
     "return tostring(before == tostring(x.value) .. ' ' .. tostring(y.value)) .. ' | ' .. clicks('ab')",
     "true | ab"},
};

class ReferenceCaseTest : public ReferencesTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReferenceCaseTest, EndsAndTheUiTakesClicks)
{
    const Case& c = GetParam();
    EXPECT_EQ(Quiet(c.script), c.expected);
    EXPECT_EQ(scriptloop::StuckLoops(), 0);
    EXPECT_TRUE(TreesAndChainsEnd());
    EXPECT_EQ(ControlClick(), "controlb");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(ParentDialog, ReferenceCaseTest, ::testing::ValuesIn(kParentDialogCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Element, ReferenceCaseTest, ::testing::ValuesIn(kElementCases), CaseName);
INSTANTIATE_TEST_SUITE_P(MatrixCell, ReferenceCaseTest, ::testing::ValuesIn(kCellCases), CaseName);

}  // namespace

namespace {

// A chain of dialogs, none mapped, each naming the next in PARENTDIALOG (the
// last naming the first when `ring`), mapped from the first on a small
// stack: every one is mapped, each owned by the next, the last by none.
TEST_F(ReferencesTest, ALongParentDialogChainMapsWithoutNesting)
{
    constexpr int kDialogs = 5000;
    for (bool ring : {false, true}) {
        SCOPED_TRACE(ring ? "ring" : "open chain");
        std::vector<Ihandle*> chain;
        for (int i = 0; i < kDialogs; ++i) {
            chain.push_back(IupDialog(IupButton("b", nullptr)));
            IupSetHandle(("(chain " + std::to_string(i) + ")").c_str(), chain.back());
        }
        for (int i = 0; i < kDialogs; ++i)
            if (i + 1 < kDialogs || ring)
                IupStoreAttribute(chain[static_cast<size_t>(i)], "PARENTDIALOG",
                                  ("(chain " + std::to_string((i + 1) % kDialogs) + ")").c_str());
        testing::internal::CaptureStdout();
        OnSmallStack([&] { IupMap(chain[0]); });
        testing::internal::GetCapturedStdout();
        int wrong = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            CmdTarget* expected = i + 1 < chain.size() ? W(chain[i + 1]) : nullptr;
            wrong += !W(chain[i]) || W(chain[i])->owner.Get() != expected;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(TreesAndChainsEnd());
        for (Ihandle* d : chain)
            IupDestroy(d);
    }
    EXPECT_EQ(ControlClick(), "controlb");
}

}  // namespace

namespace {

// Dialogs d0, d1, ... each holding, in a frame, a dialog that names the
// next one in PARENTDIALOG; none mapped. Mapping d0 maps each nested
// dialog's PARENTDIALOG on the way, on a small stack: every dialog is
// mapped, each nested one owned by the dialog it names.
TEST_F(ReferencesTest, NestedDialogsNamingTheNextHostMapWithoutNesting)
{
    constexpr int kHosts = 2000;
    std::vector<Ihandle*> hosts, nested;
    for (int i = 0; i < kHosts; ++i) {
        nested.push_back(IupDialog(IupButton("n", nullptr)));
        hosts.push_back(IupDialog(IupFrame(nested.back())));
        IupSetHandle(("(host " + std::to_string(i) + ")").c_str(), hosts.back());
    }
    for (int i = 0; i + 1 < kHosts; ++i)
        IupStoreAttribute(nested[static_cast<size_t>(i)], "PARENTDIALOG",
                          ("(host " + std::to_string(i + 1) + ")").c_str());
    testing::internal::CaptureStdout();
    OnSmallStack([&] { IupMap(hosts[0]); });
    testing::internal::GetCapturedStdout();
    int wrong = 0;
    for (size_t i = 0; i < hosts.size(); ++i) {
        CmdTarget* expected = i + 1 < hosts.size() ? W(hosts[i + 1]) : nullptr;
        wrong += !W(hosts[i]) || !W(nested[i]) || W(nested[i])->owner.Get() != expected;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(TreesAndChainsEnd());
    EXPECT_EQ(ControlClick(), "controlb");
}

}  // namespace
