// Toolkit calls of several steps whose steps raise callbacks (the focus
// leaving or arriving, MAP_CB, SHOW_CB, HIDE_CB, a list's or a text's
// ACTION), each callback destroying what the call works on: the focused
// field, the nested dialog, the frame or box that holds it, the host
// dialog, or another dialog. Every call either finishes with what it was
// given or stops cleanly; under the sanitizers a step that went on with a
// freed element fails the case. After each case the dialogs left still take
// clicks through the pointer's route.
//
// Then two references followed across a change: the layer a zbox shows,
// after its name went to another element, and a menu a dialog's MENU names
// while it belongs to another element.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "iup/qd.h"
#include "iup/qd_dialog.h"
#include "iup/qdmenu.h"
#include "iupbindings_test.h"
#include "scriptloop.h"

namespace {

NQWnd* W(Ihandle* e) { return e ? static_cast<NQWnd*>(e->handle) : nullptr; }

// ---- Lua helpers ----

using scriptloop::BarOf;
using scriptloop::ElementArg;

// One render driver for the test's frames: making one per frame would
// cost more than the cases.
headless::HeadlessGL* gGl = nullptr;

void DrawAll()
{
    QDCallScope frame;
    NQWndManager::DrawAll(gGl);
}

void PointerClick(lua_State* L, float x, float y)
{
    qdPointerMove(0, 0, x, y);
    qdPointerButton(L, MB_LEFT | MB_DOWN, 0, MB_LEFT | MB_DOWN, x, y);
    qdPointerButton(L, MB_LEFT, 0, MB_LEFT, x, y);
    qdPointerMove(0, 0, x + 2000, y + 2000);
}

// frame(): every shown window drawn once, as a frame of the game does (a
// list places its rows then).
int Frame(lua_State*)
{
    DrawAll();
    return 0;
}

// click(e): the pointer presses and releases in the middle of e's widget,
// as the game's pointer route delivers it; false when e has no widget.
int Click(lua_State* L)
{
    Ihandle* e = ElementArg(L, 1);
    NQWnd* w = W(e);
    if (w)
        PointerClick(L, w->m_pos[0] + w->m_size[0] / 2, w->m_pos[1] + w->m_size[1] / 2);
    lua_pushboolean(L, w != nullptr);
    return 1;
}

// clickrow(menu, n): the pointer presses and releases on row n (from 1) of
// a menu's widget; false when the menu has no widget or no such row.
int ClickRow(lua_State* L)
{
    NQMenu* menu = qdMenuWidget(ElementArg(L, 1));
    const auto n = static_cast<size_t>(luaL_checkint(L, 2));
    DrawAll();
    if (!menu || n < 1 || n > menu->m_rows.size()) {
        lua_pushboolean(L, false);
        return 1;
    }
    NQLabel* row = menu->m_rows[n - 1].label;
    PointerClick(L, row->m_pos[0] + row->m_size[0] / 2, row->m_pos[1] + row->m_size[1] / 2);
    lua_pushboolean(L, true);
    return 1;
}

// opened(menu): whether the menu's widget is shown.
int Opened(lua_State* L)
{
    NQMenu* menu = qdMenuWidget(ElementArg(L, 1));
    lua_pushboolean(L, menu && menu->IsVisible());
    return 1;
}

// key(c): character c typed, as the client's key route delivers it to the
// focus holder.
int Key(lua_State* L)
{
    const char* c = luaL_checkstring(L, 1);
    QDCallScope ui;
    if (CmdTarget* holder = CmdTarget::focus)
        holder->OnChar(static_cast<unsigned char>(c[0]), 0);
    return 0;
}

// treesok(): "" when every element under a dialog is reached once through
// child links, each child's parent its parent; else what is wrong.
int TreesOk(lua_State* L)
{
    std::unordered_set<Ihandle*> seen;
    std::vector<Ihandle*> pending;
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext())
        if (!d->parent)
            pending.push_back(d);
    std::string wrong;
    while (!pending.empty() && wrong.empty()) {
        Ihandle* e = pending.back();
        pending.pop_back();
        if (!seen.insert(e).second)
            wrong = std::string("a ") + e->type + " is reached twice";
        for (Ihandle* c = e->firstchild; c && wrong.empty(); c = c->brother) {
            if (c->parent != e)
                wrong = std::string("a ") + c->type + " is listed under another parent";
            pending.push_back(c);
        }
    }
    lua_pushstring(L, wrong.c_str());
    return 1;
}

// ---- The scene and the case runner ----------------------------------------------------
//
// Host dialog H (at 10, 10): vbox hv { button hb, C }, C a vbox, zbox or
// tabs { label L1, frame F { nested dialog D { vbox { text T, text T2,
// list Ls } } } } (a zbox or tabs shows F). Other dialog O (at 320, 10):
// vbox ov { button ob }. Dialog P (a text) and menu M wait unmapped. T
// holds the focus.
//
// Every callback of the scene goes to fire(kind, who), which notes it
// while the case is armed, runs the call's hook (a call made from a
// callback), then the case's reaction:
// - mode "SetFocus" or "NextField": T's first KILLFOCUS_CB puts the focus
//   back on T (iup.SetFocus) or on the next field (iup.NextField);
// - the first callback of the case's kind (after that move, for
//   KILLFOCUS_CB) destroys the victim; in mode "NextField" the focus then
//   moves on from a field left.
const char* const kPrelude = R"(
    -- A popup's loop: a click on the button named `closer` (a predefined
    -- dialog's), else the dialog popped up hidden.
    function inloop()
      local b = closer and iup.GetHandle(closer)
      if b then
        frame()
        click(b)
      elseif popped and iup.IsValid(popped.handle) then
        iup.Hide(popped.handle)
      end
    end

    -- f(...) with the objects among the arguments as their handles; nothing
    -- when one of them is gone.
    function go(f, ...)
      local args = {...}
      for i = 1, select("#", ...) do
        local a = args[i]
        if type(a) == "table" then
          if not iup.IsValid(a.handle) then return end
          args[i] = a.handle
        end
      end
      return f(unpack(args, 1, select("#", ...)))
    end
    function alive(o) return o ~= nil and iup.IsValid(o.handle) end
    function same(a, b) return a ~= nil and b ~= nil and iup.iupluaCompareIhandle(a, b) end

    local reacting = {
      killfocus = {T = true, T2 = true, Ls = true},
      getfocus = {T = true, T2 = true, Ls = true},
      action = {T = true, T2 = true, Ls = true},
      map = {D = true, H = true, O = true, P = true},
      show = {D = true, H = true, O = true, P = true},
      hide = {D = true, H = true, O = true, P = true},
    }

    local function react(kind, who)
      if mode ~= "now" and kind == "killfocus" and who == "T" and not moved then
        moved = true
        if mode == "SetFocus" then go(iup.SetFocus, S.T) else go(iup.NextField, S.T) end
        return
      end
      if kind ~= cb or done or not reacting[kind][who] then return end
      if kind == "killfocus" and mode ~= "now" and not moved then return end
      done = true
      go(iup.Destroy, S[victim])
      if mode == "NextField" then
        for _, n in ipairs{"T2", "T", "Ls", "hb", "ob"} do
          if alive(S[n]) and S[n].wid ~= nil and S[n].wid ~= "" then iup.NextField(S[n].handle); break end
        end
      end
    end

    function fire(kind, who)
      if not armed then return end
      seen[#seen + 1] = kind .. ":" .. who
      if reacting[kind] and reacting[kind][who] then raised[kind] = true end
      local ok, message = pcall(function()
        if hook and hook.kind == kind and hook.who == who then
          local f = hook.f
          hook = nil
          f()
        end
        react(kind, who)
      end)
      if not ok then errors[#errors + 1] = tostring(message) end
    end

    local function watch(o, who, kinds)
      for _, k in ipairs(kinds) do
        o[k == "action" and "action" or k .. "_cb"] = function() fire(k, who) end
      end
    end

    function build(kind)
      armed, moved, done, hook, popped, closer = false, false, false, nil, nil, nil
      seen, errors, acted, raised = {}, {}, {}, {}
      local function button(tag)
        return iup.button{title = tag, rastersize = "40x20", action = function() acted[#acted + 1] = tag end}
      end
      S = {}
      S.T = iup.text{rastersize = "80x20"}
      S.T2 = iup.text{rastersize = "80x20"}
      S.Ls = iup.list{"one", "two", "three", rastersize = "80x60"}
      S.D = iup.dialog{iup.vbox{S.T, S.T2, S.Ls}}
      S.F = iup.frame{S.D}
      S.L1 = iup.label{title = "first"}
      S.C = iup[kind]{S.L1, S.F}
      S.hb = button("hb")
      S.hv = iup.vbox{S.hb, S.C}
      S.H = iup.dialog{S.hv}
      S.ob = button("ob")
      S.ov = iup.vbox{S.ob}
      S.O = iup.dialog{S.ov}
      S.P = iup.dialog{iup.vbox{iup.text{rastersize = "80x20"}}}
      S.M = iup.menu{iup.item{title = "x"}}
      iup.SetHandle("midcall_L1", S.L1.handle)
      iup.SetHandle("midcall_F", S.F.handle)
      iup.SetHandle("midcall_M", S.M.handle)
      if kind ~= "vbox" then S.C.value = "midcall_F" end
      for _, n in ipairs{"T", "T2", "Ls"} do watch(S[n], n, {"killfocus", "getfocus", "action"}) end
      for _, n in ipairs{"D", "H", "O", "P"} do watch(S[n], n, {"map", "show", "hide", "getfocus", "killfocus"}) end
      iup.ShowXY(S.O.handle, 320, 10)
      iup.ShowXY(S.H.handle, 10, 10)
      iup.SetFocus(S.T.handle)
      return same(iup.GetFocus(), S.T.handle)
    end

    -- After the call: whether the reaction destroyed the victim, the
    -- kinds raised on reacting elements, the callbacks seen, and what went
    -- wrong ("" when nothing).
    function check(call)
      armed = false
      local wrong = {}
      for _, m in ipairs(errors) do wrong[#wrong + 1] = "callback error: " .. m end
      if done and alive(S[victim]) then wrong[#wrong + 1] = victim .. " outlived its destruction" end
      if call.gone and not hook and alive(S[call.gone]) then wrong[#wrong + 1] = call.gone .. " outlived the call" end
      local trees = treesok()
      if trees ~= "" then wrong[#wrong + 1] = trees end
      -- Each dialog left, shown again, takes a click on its button.
      frame()
      for _, pair in ipairs{{"H", "hb"}, {"O", "ob"}} do
        local d, b = S[pair[1]], S[pair[2]]
        if alive(d) and alive(b) and same(iup.GetDialog(b.handle), d.handle) then
          acted = {}
          iup.ShowXY(d.handle, pair[1] == "H" and 10 or 320, 10)
          click(b)
          if acted[1] ~= pair[2] then wrong[#wrong + 1] = "a click on " .. pair[2] .. " ran nothing" end
        end
      end
      local kinds = {}
      for k in pairs(raised) do kinds[#kinds + 1] = k end
      table.sort(kinds)
      return tostring(done) .. "|" .. table.concat(kinds, " ") .. "|" .. table.concat(seen, " ") .. "|"
             .. table.concat(wrong, "; ")
    end

    -- One case: the scene, the call's set-up, then the call armed; what
    -- check saw, the scene gone.
    function case(call, kind, setup, run)
      local result = "false|||T does not hold the focus"
      if build(kind) then
        local ok, message = pcall(function()
          assert(loadstring(setup))()
          armed = true
          assert(loadstring(run))()
        end)
        if not ok then errors[#errors + 1] = "the call: " .. tostring(message) end
        result = check(call)
      end
      cleanup()
      return result
    end

    function cleanup()
      armed = false
      iup.SetGlobal("PARENTDIALOG", "")
      for _, n in ipairs{"H", "O", "P", "M", "hv", "C", "F", "D", "L1", "T", "T2", "Ls", "hb", "ov", "ob", "mx"} do
        if alive(S[n]) and iup.GetParent(S[n].handle) == nil then iup.Destroy(S[n].handle) end
      end
      for _, n in ipairs{"D", "P", "H", "O"} do
        if alive(S[n]) then iup.Destroy(S[n].handle) end
      end
    end

    -- A new dialog's button, clicked: "control" when its ACTION ran.
    function controlclick()
      local ran = "nothing"
      local b = iup.button{title = "c", rastersize = "40x20", action = function() ran = "control" end}
      local d = iup.dialog{iup.vbox{b}}
      iup.ShowXY(d.handle, 400, 300)
      frame()
      click(b)
      d:destroy()
      return ran
    end
)";

class MidCallTest : public WindowedBindingsTest {
protected:
    void SetUp() override
    {
        WindowedBindingsTest::SetUp();
        scriptloop::Install(L);
        gGl = new headless::HeadlessGL{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
        lua_register(L, "click", Click);
        lua_register(L, "frame", Frame);
        lua_register(L, "clickrow", ClickRow);
        lua_register(L, "opened", Opened);
        lua_register(L, "bar", BarOf);
        lua_register(L, "key", Key);
        lua_register(L, "treesok", TreesOk);
        ASSERT_EQ(Run(kPrelude), "");
    }
    void TearDown() override
    {
        scriptloop::Install(nullptr);
        delete gGl;
        gGl = nullptr;
        WindowedBindingsTest::TearDown();
    }
};

// ---- The table of calls -----------------------------------------------------------------

// A call of the table: the container C it needs (vbox, zbox or tabs),
// what runs before the case is armed, the call itself, the callback kinds
// it raises on the scene's reacting elements when nothing reacts, and
// what it always destroys.
struct Call {
    const char* name;
    const char* container;
    const char* setup;
    const char* run;
    const char* raises;
    const char* gone;
};

// Destroy, detach, append and map.
const Call kDestroyAndDetach[] = {
    // IupDestroy tells the focus holder, then detaches: two steps that each
    // raise T's KILLFOCUS_CB when the first puts the focus back.
    {"DestroyNestedDialog", "vbox", "", "go(iup.Destroy, S.D)", "killfocus", "D"},
    // The same destroy from T's GETFOCUS_CB, raised as the call that gave
    // T the focus returned.
    {"DestroyNestedDialogFromGetfocus", "vbox", "iup.SetFocus(S.T2.handle)",
     "hook = {kind = 'getfocus', who = 'T', f = function() go(iup.Destroy, S.D) end}\n"
     "go(iup.SetFocus, S.T)",
     "getfocus killfocus", "D"},
    {"DestroyFrame", "vbox", "", "go(iup.Destroy, S.F)", "killfocus", "F"},
    {"DestroyHostsVbox", "vbox", "", "go(iup.Destroy, S.hv)", "killfocus", "hv"},
    {"DestroyHost", "vbox", "", "go(iup.Destroy, S.H)", "killfocus", "H"},
    {"DestroyField", "vbox", "", "go(iup.Destroy, S.T)", "", "T"},
    {"DetachNestedDialog", "vbox", "", "go(iup.Detach, S.D)", "killfocus", nullptr},
    {"DetachFrameAppendToOtherDialog", "vbox", "",
     "go(iup.Detach, S.F); go(iup.Append, S.ov, S.F); go(iup.Map, S.F); go(iup.Refresh, S.O)", "killfocus",
     nullptr},
    {"DetachNestedDialogAppendBack", "vbox", "",
     "go(iup.Detach, S.D); go(iup.Append, S.F, S.D); go(iup.Map, S.D); go(iup.Refresh, S.H)", "killfocus map",
     nullptr},
    {"MapFrameAppendedBackThenShowNested", "vbox", "iup.Detach(S.F.handle)",
     "go(iup.Append, S.C, S.F); go(iup.Map, S.F); go(iup.Show, S.D); go(iup.SetFocus, S.T); go(iup.Refresh, S.H)",
     "show getfocus", nullptr},
    {"MapNewDialog", "vbox", "", "go(iup.Map, S.P); go(iup.ShowXY, S.P, 200, 200)", "map show", nullptr},
};

// Hide, show and VISIBLE of the host, the nested dialog, another dialog.
const Call kShowAndHide[] = {
    {"HideHost", "vbox", "", "go(iup.Hide, S.H)", "hide killfocus", nullptr},
    {"HideNestedDialog", "vbox", "", "go(iup.Hide, S.D)", "hide killfocus", nullptr},
    {"ShowHost", "vbox", "iup.Hide(S.H.handle)", "go(iup.Show, S.H)", "show getfocus", nullptr},
    {"ShowNestedDialog", "vbox", "iup.Hide(S.D.handle)", "go(iup.Show, S.D)", "show getfocus", nullptr},
    {"ShowXYHost", "vbox", "", "go(iup.ShowXY, S.H, 40, 30)", "show", nullptr},
    {"ShowXYHiddenHost", "vbox", "iup.Hide(S.H.handle)", "go(iup.ShowXY, S.H, 20, 20)", "show getfocus", nullptr},
    {"ShowXYNestedDialog", "vbox", "", "go(iup.ShowXY, S.D, 5, 5)", "show", nullptr},
    {"ShowXYOtherDialog", "vbox", "", "go(iup.ShowXY, S.O, 300, 40)", "show killfocus", nullptr},
    {"VisibleOfFrame", "vbox", "",
     "go(iup.SetAttribute, S.F, 'VISIBLE', 'NO'); go(iup.SetAttribute, S.F, 'VISIBLE', 'YES')", "show killfocus",
     nullptr},
    {"VisibleOfNestedDialog", "vbox", "",
     "go(iup.SetAttribute, S.D, 'VISIBLE', 'NO'); go(iup.SetAttribute, S.D, 'VISIBLE', 'YES')",
     "hide show killfocus", nullptr},
    {"VisibleOfHost", "vbox", "",
     "go(iup.SetAttribute, S.H, 'VISIBLE', 'NO'); go(iup.SetAttribute, S.H, 'VISIBLE', 'YES')",
     "hide show killfocus", nullptr},
};

// Attribute setters that show, hide, map or move elements, and a refresh.
const Call kAttributeSetters[] = {
    {"ZboxValue", "zbox", "",
     "go(iup.SetAttribute, S.C, 'VALUE', 'midcall_L1'); go(iup.SetAttribute, S.C, 'VALUE', 'midcall_F')",
     "show killfocus", nullptr},
    {"TabsValue", "tabs", "",
     "go(iup.SetAttribute, S.C, 'VALUE', 'midcall_L1'); go(iup.SetAttribute, S.C, 'VALUE', 'midcall_F')",
     "show killfocus", nullptr},
    {"MenuOfShownHost", "vbox", "", "go(iup.SetAttribute, S.H, 'MENU', 'midcall_M'); go(iup.Refresh, S.H)", "",
     nullptr},
    {"MenuOfHiddenHostThenShow", "vbox", "iup.Hide(S.H.handle)",
     "go(iup.SetAttribute, S.H, 'MENU', 'midcall_M'); go(iup.Show, S.H)", "show getfocus", nullptr},
    {"MenuOfNestedDialog", "vbox", "", "go(iup.SetAttribute, S.D, 'MENU', 'midcall_M'); go(iup.Refresh, S.H)", "",
     nullptr},
    // A matrix cell naming the focused field takes it out of the nested
    // dialog and maps it into the cell (the field's focus goes with its
    // widget, unannounced, as when it is detached or destroyed itself).
    {"MatrixCellTakesTheField", "vbox",
     "S.mx = iup.matrix{numlin = 2, numcol = 2, rastersize = '120x60'}\n"
     "iup.Append(S.ov.handle, S.mx.handle); iup.Map(S.mx.handle); iup.Refresh(S.O.handle)\n"
     "iup.SetFocus(S.T.handle); iup.SetHandle('(iupluaauto 1)', S.T.handle)",
     "go(iup.SetAttribute, S.mx, '1:1', '(iupluaauto 1)'); go(iup.Refresh, S.O)", "", nullptr},
    {"Refresh", "vbox", "", "go(iup.SetAttribute, S.hb, 'TITLE', 'a longer title'); go(iup.Refresh, S.H)", "",
     nullptr},
};

// Popups, the predefined dialogs, the focus moved, the pointer and the keys.
const Call kPopupsAndInput[] = {
    {"PopupNewDialog", "vbox", "", "popped = S.P; go(iup.Popup, S.P, 30, 30)", "map show hide killfocus", nullptr},
    {"PopupNestedDialog", "vbox", "", "popped = S.D; go(iup.Popup, S.D, 30, 30)", "show", nullptr},
    {"PopupShownHost", "vbox", "", "popped = S.H; go(iup.Popup, S.H, 10, 10)", "show", nullptr},
    {"PopupMenu", "vbox", "", "go(iup.Popup, S.M, 30, 30); go(iup.Hide, S.M)", "killfocus", nullptr},
    // The predefined dialogs, owned by the host through the global
    // PARENTDIALOG; their loop clicks their first button.
    {"MessageOwnedByHost", "vbox",
     "iup.SetHandle('midcall_H', S.H.handle); iup.SetGlobal('PARENTDIALOG', 'midcall_H')\n"
     "closer = 'IupMessageOkButton'",
     "iup.Message('title', 'message')", "killfocus", nullptr},
    {"AlarmOwnedByHost", "vbox",
     "iup.SetHandle('midcall_H', S.H.handle); iup.SetGlobal('PARENTDIALOG', 'midcall_H')\n"
     "closer = 'IupAlarmButton1'",
     "iup.Alarm('title', 'message', 'one', 'two')", "killfocus", nullptr},
    {"NextField", "vbox", "", "go(iup.NextField, S.T); go(iup.NextField, S.T2)", "killfocus getfocus", nullptr},
    {"ListClicked", "vbox", "frame()", "go(click, S.Ls)", "action", nullptr},
    {"KeyTypedIntoText", "vbox", "", "key('a')", "action", nullptr},
};

// A group of the table's calls: one test each, so that a group's cases
// share the process start.
struct CallGroup {
    const char* name;
    const Call* calls;
    size_t count;
};

template <size_t N>
constexpr CallGroup Group(const char* name, const Call (&calls)[N])
{
    return {name, calls, N};
}

void PrintTo(const CallGroup& g, std::ostream* out) { *out << g.name; }

const CallGroup kGroups[] = {
    Group("DestroyAndDetach", kDestroyAndDetach),
    Group("ShowAndHide", kShowAndHide),
    Group("AttributeSetters", kAttributeSetters),
    Group("PopupsAndInput", kPopupsAndInput),
};

const char* const kCallbacks[] = {"killfocus", "getfocus", "map", "show", "hide", "action"};
const char* const kVictims[] = {"T", "D", "F", "hv", "H", "O"};
const char* const kModes[] = {"now", "SetFocus", "NextField"};

// What one case saw.
struct Outcome {
    bool done = false;          // the reaction destroyed the victim
    std::string raised;         // the kinds raised on reacting elements
    std::string seen;           // every callback, in order, " " around each
    std::string wrong;          // "" when the case ended clean
};

class MidCallTableTest : public MidCallTest, public ::testing::WithParamInterface<CallGroup> {
protected:
    // Every case of one call (below).
    void RunCall(const Call& call);

    Outcome RunCase(const Call& call, const std::string& cb, const std::string& victim, const std::string& mode)
    {
        lua_getglobal(L, "case");
        lua_newtable(L);
        if (call.gone) {
            lua_pushstring(L, call.gone);
            lua_setfield(L, -2, "gone");
        }
        for (const char* a : {call.container, call.setup, call.run})
            lua_pushstring(L, a);
        lua_pushstring(L, cb.c_str());
        lua_setglobal(L, "cb");
        lua_pushstring(L, victim.c_str());
        lua_setglobal(L, "victim");
        lua_pushstring(L, mode.c_str());
        lua_setglobal(L, "mode");
        testing::internal::CaptureStdout();
        const int status = lua_pcall(L, 4, 1, 0);
        testing::internal::GetCapturedStdout();
        Outcome out;
        std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        if (status != 0) {
            out.wrong = "error: " + result;
            return out;
        }
        std::vector<std::string> fields;
        for (size_t at = 0, bar; fields.size() < 3 && (bar = result.find('|', at)) != std::string::npos; at = bar + 1) {
            fields.push_back(result.substr(at, bar - at));
            if (fields.size() == 3)
                out.wrong = result.substr(bar + 1);
        }
        if (fields.size() < 3)
            return {false, "", "", "unreadable: " + result};
        out.done = fields[0] == "true";
        out.raised = " " + fields[1] + " ";
        out.seen = " " + fields[2] + " ";
        return out;
    }
};

// The scene's elements from the field up to the host, each holding the
// one before.
const char* const kAncestry[] = {"T", "D", "F", "C", "hv", "H"};

// The number of victims holding what the call destroys.
int VictimsAbove(const Call& call)
{
    int n = 0;
    bool above = false;
    for (const char* e : kAncestry) {
        for (const char* v : kVictims)
            n += above && std::string(v) == e;
        above = above || (call.gone && std::string(call.gone) == e);
    }
    return n;
}

// The rows of the issue's own script and its kin: the call destroys an
// element (the nested dialog, from the script or from T's GETFOCUS_CB, or
// a box holding it); T's first KILLFOCUS_CB puts the focus back into it,
// the second destroys what holds it, while the first destruction is still
// running.
bool IsTheFaultPath(const Call& call, const std::string& cb, const std::string& mode, const std::string& victim)
{
    if (cb != "killfocus" || mode == "now" || !call.gone)
        return false;
    bool above = false;
    for (const char* e : kAncestry) {
        if (above && victim == e)
            return true;
        above = above || std::string(call.gone) == e;
    }
    return false;
}

// Every callback kind × victim × way of moving the focus, for one call.
// A run with no reaction (cb "none") first tells which kinds the call
// raises, and whether T's focus leaves; the rest would repeat that run
// step for step (no reaction until a callback of their kind), so only the
// kinds raised are crossed with the victims, and the ways of moving the
// focus only where T's KILLFOCUS_CB runs.
void MidCallTableTest::RunCall(const Call& call)
{
    std::string raisedByCall = " ";
    int faultRows = 0;
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string(call.name) + " / no reaction / focus moved " + mode);
        const Outcome plain = RunCase(call, "none", "T", mode);
        ASSERT_EQ(plain.wrong, "") << "callbacks seen: " << plain.seen;
        if (std::string(mode) == "now")
            raisedByCall = plain.raised;
        for (const char* cb : kCallbacks) {
            if (plain.raised.find(std::string(" ") + cb + " ") == std::string::npos)
                continue;
            // Putting the focus back on T or on the next field differ for
            // the focus callbacks; for the others the next field stands
            // for both.
            const bool focusKind = std::string(cb) == "killfocus" || std::string(cb) == "getfocus";
            if (!focusKind && std::string(mode) == "SetFocus")
                continue;
            for (const char* victim : kVictims) {
                SCOPED_TRACE(std::string(call.name) + " / " + cb + " destroys " + victim + " / focus moved " + mode);
                const Outcome o = RunCase(call, cb, victim, mode);
                EXPECT_EQ(o.wrong, "") << "callbacks seen: " << o.seen;
                if (IsTheFaultPath(call, cb, mode, victim)) {
                    ++faultRows;
                    // T's KILLFOCUS_CB ran twice (the second time T's or,
                    // after iup.NextField, T2's), and the second destroyed
                    // the victim while the destroy of D was still running.
                    const std::string second = std::string(mode) == "SetFocus" ? " killfocus:T " : " killfocus:T2 ";
                    const size_t one = o.seen.find(" killfocus:T ");
                    ASSERT_NE(one, std::string::npos) << o.seen;
                    EXPECT_NE(o.seen.find(second, one + 1), std::string::npos) << o.seen;
                    EXPECT_TRUE(o.done) << o.seen;
                }
            }
        }
        if (plain.seen.find(" killfocus:T ") == std::string::npos)
            break;
    }
    // Each destroy whose element T's focus leaves reaches the fault path
    // with each victim above it, both ways of putting the focus back.
    if (std::string(call.raises).find("killfocus") != std::string::npos) {
        EXPECT_EQ(faultRows, 2 * VictimsAbove(call));
    }
    // The call raises what it is there for.
    for (const char* kind : kCallbacks) {
        if (std::string(call.raises).find(kind) != std::string::npos) {
            EXPECT_NE(raisedByCall.find(std::string(" ") + kind + " "), std::string::npos) << kind;
        }
    }
}

TEST_P(MidCallTableTest, CallsEndCleanAndTheDialogsLeftTakeClicks)
{
    const CallGroup& group = GetParam();
    for (const Call* call = group.calls; call != group.calls + group.count; ++call) {
        SCOPED_TRACE(call->name);
        RunCall(*call);
    }
    EXPECT_EQ(scriptloop::StuckLoops(), 0);
    EXPECT_EQ(Quiet("return controlclick()"), "control");
}

std::string GroupName(const ::testing::TestParamInfo<CallGroup>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Calls, MidCallTableTest, ::testing::ValuesIn(kGroups), GroupName);

// ---- The layer a zbox shows ------------------------------------------------------------
//
// Zbox z in a shown dialog holds labels p1 (shown), p2 and p3, named
// zb_p1, zb_p2, zb_p3. A change moves the name zb_p1 (or p1 itself), then
// VALUE is set to each name of a list in turn: after each, exactly the
// layer expected shows among the zbox's children.

struct ZboxCase {
    const char* name;
    const char* change;
    const char* values;     // Lua list of names set as VALUE in turn
    const char* expected;   // the layers showing after each, "|" between
};

void PrintTo(const ZboxCase& c, std::ostream* out) { *out << c.name; }

const ZboxCase kZboxCases[] = {
    {"NameGivenToAnotherElement", "iup.SetHandle('zb_p1', iup.label{title = 'stranger'}.handle)",
     "{'zb_p2', 'zb_p3', 'zb_p2'}", "p2|p3|p2"},
    {"NameGivenToAnElementThenDestroyed",
     "local x = iup.label{title = 'x'}; iup.SetHandle('zb_p1', x.handle); iup.Destroy(x.handle)",
     "{'zb_p2', 'zb_p3'}", "p2|p3"},
    {"NameGivenToALabelOfAnotherDialog", "iup.SetHandle('zb_p1', iup.GetHandle('zb_ob'))",
     "{'zb_p2', 'zb_p1', 'zb_p3'}", "p2|p2|p3"},
    {"NameGivenToTheNextLayer", "iup.SetHandle('zb_p1', p2.handle)", "{'zb_p1', 'zb_p3', 'zb_p1'}", "p2|p3|p2"},
    {"NameGivenAwayThenBack",
     "iup.SetHandle('zb_p1', iup.label{title = 'stranger'}.handle); iup.SetHandle('zb_p1', p1.handle)",
     "{'zb_p2', 'zb_p1'}", "p2|p1"},
    {"ShownLayerDetachedToAnotherDialog",
     "iup.Detach(p1.handle); iup.Append(iup.GetHandle('zb_ov'), p1.handle); iup.Map(p1.handle)",
     "{'zb_p2', 'zb_p3'}", "p2|p3"},
    {"ShownLayerDestroyed", "iup.Destroy(p1.handle)", "{'zb_p2', 'zb_p3'}", "p2|p3"},
    {"NoChange", "", "{'zb_p2', 'zb_p1', 'zb_p3'}", "p2|p1|p3"},
};

class ZboxLayerTest : public MidCallTest, public ::testing::WithParamInterface<ZboxCase> {};

TEST_P(ZboxLayerTest, OneLayerShowsAfterEveryValue)
{
    const ZboxCase& c = GetParam();
    ASSERT_EQ(Quiet(R"(
        acted = {}
        local function button(tag)
          return iup.button{title = tag, rastersize = "40x20", action = function() acted[#acted + 1] = tag end}
        end
        p1, p2, p3 = iup.label{title = "one"}, iup.label{title = "two"}, iup.label{title = "three"}
        iup.SetHandle("zb_p1", p1.handle); iup.SetHandle("zb_p2", p2.handle); iup.SetHandle("zb_p3", p3.handle)
        z = iup.zbox{p1, p2, p3}
        zb = button("zb")
        zd = iup.dialog{iup.vbox{zb, z}}
        ob = button("ob")
        iup.SetHandle("zb_ob", ob.handle)
        local ov = iup.vbox{ob}
        iup.SetHandle("zb_ov", ov.handle)
        od = iup.dialog{ov}
        iup.ShowXY(zd.handle, 10, 10); iup.ShowXY(od.handle, 300, 10)
        z.value = "zb_p1"
        -- The layers of z showing: their tags, in order.
        function showing()
          local t = {}
          for _, p in ipairs{{p1, "p1"}, {p2, "p2"}, {p3, "p3"}} do
            if iup.IsValid(p[1].handle) and same(iup.GetParent(p[1].handle), z.handle)
               and iup.GetAttribute(p[1].handle, "VISIBLE") == "YES" then
              t[#t + 1] = p[2]
            end
          end
          return table.concat(t, " ")
        end
        return showing()
    )"),
              "p1");
    const std::string shown = Quiet(std::string(c.change) + "\nlocal after = {}\nfor _, v in ipairs(" + c.values +
                                    ") do z.value = v; after[#after + 1] = showing() end\n"
                                    "return table.concat(after, '|')");
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(Quiet("acted = {}; frame(); click(zb); click(ob); return table.concat(acted, ' ')"), "zb ob");
    EXPECT_EQ(Quiet("return controlclick()"), "control");
}

std::string ZboxCaseName(const ::testing::TestParamInfo<ZboxCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Changes, ZboxLayerTest, ::testing::ValuesIn(kZboxCases), ZboxCaseName);

// ---- A menu named by MENU that belongs to another element ------------------------------
//
// Dialog A's MENU names menu m, which is the menu of a submenu of dialog
// B's bar, or a child of a box in dialog B. A's map refuses it as a bar;
// A's destruction leaves it to its holder, with a log line, and B's submenu
// still opens it, its item still acts.

using DialogMenuTest = MidCallTest;

TEST_F(DialogMenuTest, DestroyedDialogLeavesAMenuHeldElsewhere)
{
    for (const char* holder : {"submenu", "box"}) {
        SCOPED_TRACE(holder);
        Run(std::string("holder = '") + holder + R"('
            acted = {}
            local function button(tag)
              return iup.button{title = tag, rastersize = "40x20", action = function() acted[#acted + 1] = tag end}
            end
            m = iup.menu{iup.item{title = "inner", action = function() acted[#acted + 1] = "inner" end}}
            iup.SetHandle("held_m", m.handle)
            bb = button("bb")
            if holder == "submenu" then
              top = iup.menu{iup.submenu{m; title = "sub"}}
              iup.SetHandle("held_top", top.handle)
              b = iup.dialog{iup.vbox{bb}; menu = "held_top"}
            else
              box = iup.vbox{bb, m}
              b = iup.dialog{box}
            end
            ab = button("ab")
            a = iup.dialog{iup.vbox{ab}; menu = "held_m"}
            iup.ShowXY(b.handle, 10, 10)
            iup.ShowXY(a.handle, 300, 10)
        )");
        testing::internal::CaptureStdout();
        Run("iup.Destroy(a.handle)");
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find("\"held_m\""), std::string::npos) << logged;
        ASSERT_EQ(Quiet("return iup.IsValid(m.handle)"), "true");
        if (std::string(holder) == "submenu") {
            EXPECT_EQ(Quiet("return same(iup.GetParent(iup.GetParent(m.handle)), top.handle)"), "true");
            // The pointer opens the submenu on B's bar and picks the item.
            EXPECT_EQ(Quiet("return bar(b, top)"), "m");
            EXPECT_EQ(Quiet("return clickrow(top, 1), opened(m)"), "true, true");
            EXPECT_EQ(Quiet("acted = {}; clickrow(m, 1); return table.concat(acted, ' ')"), "inner");
        } else {
            EXPECT_EQ(Quiet("return same(iup.GetParent(m.handle), box.handle)"), "true");
        }
        EXPECT_EQ(Quiet("acted = {}; frame(); click(bb); return table.concat(acted, ' ')"), "bb");
        Quiet("b:destroy()");
        EXPECT_EQ(Quiet("return controlclick()"), "control");
    }
}

// One menu named by two dialogs' MENU is the bar of the one shown last and
// goes with either dialog, as before; the other dialog takes clicks.
TEST_F(DialogMenuTest, MenuNamedByTwoDialogsGoesWithEither)
{
    for (const char* destroyed : {"a", "b"}) {
        SCOPED_TRACE(destroyed);
        EXPECT_EQ(Quiet(std::string("destroyed = '") + destroyed + R"('
            acted = {}
            local function button(tag)
              return iup.button{title = tag, rastersize = "40x20", action = function() acted[#acted + 1] = tag end}
            end
            m = iup.menu{iup.item{title = "x"}}
            iup.SetHandle("shared_m", m.handle)
            local ab, bb = button("ab"), button("bb")
            a = iup.dialog{iup.vbox{ab}; menu = "shared_m"}
            b = iup.dialog{iup.vbox{bb}; menu = "shared_m"}
            iup.ShowXY(a.handle, 10, 10); iup.ShowXY(b.handle, 300, 10)
            local before = bar(a, m) .. " " .. bar(b, m)
            local gone, left, leftbutton = a, b, bb
            if destroyed == "b" then gone, left, leftbutton = b, a, ab end
            iup.Destroy(gone.handle)
            frame()
            click(leftbutton)
            local result = before .. " | " .. tostring(iup.IsValid(m.handle)) .. " " .. bar(left) .. " | "
                           .. table.concat(acted, " ")
            left:destroy()
            return result
        )"),
                  std::string("none m | false none | ") + (std::string(destroyed) == "a" ? "bb" : "ab"));
    }
}

}  // namespace
