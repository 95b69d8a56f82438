// Fuzzes the element toolkit through its Lua binding: a byte program (drawn
// in iuplua_program.h) builds a live element tree with the script-level
// constructors (iup.button{...}), changes it (append, detach, destroy,
// attributes, owners), maps, shows, pops up and hides dialogs, gives
// elements callbacks whose Lua bodies destroy, detach or re-append the
// caller, its parent, its dialog or another element, and injects pointer,
// key and click events into the headless driver so those callbacks run.
//
// Every call into the toolkit goes through table iup: the steps call the
// functions of the driver script below, which call iup.*. The binding and
// the sample data's element scripts (data/sample/lua/iup) are opened once.
//
// Bounds that keep each input to milliseconds: kMaxSteps steps; kSlots
// elements in slots, and nested boxes a few hundred deep at most (kDeepen);
// a drag, an animation or a held button does not outlive its input; each
// input's callbacks run at most 256 times and nest at most 6 deep; a popup's
// loop runs the next steps of the program, kModalSteps at most, one a frame,
// then the player hides its dialog, and quits the game when a few hides
// each showed it again; a popup nested deeper than kMaxModalDepth quits the
// game, which ends every loop of the input. A loop ends once its dialog is
// hidden or destroyed, whatever showed, moved or popped it up since: a loop
// that gets a frame while its dialog is hidden or destroyed stops the run as
// a finding, as does a layout or loop that runs past libFuzzer's -timeout.
// So are a matrix cell that, refused, still took the element it names from
// its parent (with no callback run meanwhile), and a click of the harness's
// probe button that no longer reaches it (kProbe; the probe also runs after
// every input's last step): the UI was left without input. With no
// callback run meanwhile, a VALUE of a mapped zbox (SLIDE not set) that
// leaves two layers showing where at most the layer it showed itself was
// before is a finding, and so is an iup.Destroy step that frees a menu
// held by a submenu or a box outside what it destroys, which lives on.
// The script may also set owners; no owner chain can close a cycle. A
// matrix gets at most
// kMaxMatrixCount lines or columns at once: at its own limits (65,536 by
// 1,024) one input takes gigabytes under the sanitizers, and
// fuzz_matrixattr covers those limits. The script never makes
// an element its own ancestor (the toolkit does not refuse that, and every
// walk up the tree would then run forever).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "iup/qd_matrix.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqtabcontrol.h"
#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

#include "fuzztext.h"
#include "iuplua_program.h"

namespace {

using namespace iupluaprogram;
using fuzztext::Check;

// The driver's wheel buttons (qd_mapctrl.cpp).
constexpr uint32_t kWheelUp = 0x80, kWheelDown = 0x40;

// The driver script: table fuzz, whose functions the steps call with slot
// numbers (1 .. kSlots) and the names and values the steps chose.
constexpr const char* kDriverScript = R"lua(
local slots = ...
fuzz = {}
local E = {}
local calls, depth = 0, 0

local function live(i)
  local o = E[i]
  if o and iup.IsValid(o.handle) then return o end
end
fuzz.handle = function(i) local o = live(i) return o and o.handle end

local function same(a, b) return iup.iupluaCompareIhandle(a, b) end

-- The slot of element h, nil for one the program did not make.
local function slotof(h)
  for s = 1, slots do
    local o = live(s)
    if o and same(o.handle, h) then return s end
  end
end

-- MAP_CB given to a slot, and whether it ran since its last popup began.
local mapcb, mapran = {}, {}

-- Whether ancestor is h or lies above it.
local function within(h, ancestor)
  for _ = 1, 4096 do
    if h == nil then return false end
    if same(h, ancestor) then return true end
    h = iup.GetParent(h)
  end
  return true
end

local function append(p, c)
  if p and c and not within(p.handle, c.handle) then iup.Append(p.handle, c.handle) end
end

local single = {dialog = true, frame = true, radio = true, sbox = true, submenu = true, tabs = true}

function fuzz.create(slot, kind, childslot)
  if live(slot) then return false end
  local t = {}
  local c = live(childslot)
  if single[kind] and c and not iup.GetParent(c.handle) then t[1] = c end
  -- Tabs take their pages when made: slots childslot and the one after it.
  local d = live(childslot % slots + 1)
  if kind == "tabs" and c and d and c ~= d and not iup.GetParent(d.handle) then t[#t + 1] = d end
  if kind == "image" then t = {{1, 2}, {2, 1}, colors = {"255 0 0", "0 0 255"}} end
  if kind == "zbox" then t.value = "_" end
  E[slot] = iup[kind](t)
  mapcb[slot], mapran[slot] = nil, nil
  if not E[slot] then return false end
  iup.SetHandle("(iupluaauto " .. slot .. ")", E[slot].handle)
  return true
end

-- Slot slot = count boxes nested, kinds[i] at level i from the outside,
-- around slot inner's element when it has no parent.
function fuzz.deepen(slot, inner, count, kinds)
  if live(slot) then return end
  local c = live(inner)
  local h = c and not iup.GetParent(c.handle) and c.handle or nil
  local box
  for i = count, 1, -1 do
    local kind = kinds[(i - 1) % #kinds + 1]
    box = iup[kind]({h, value = kind == "zbox" and "_" or nil})
    if not box then return end
    h = box.handle
  end
  E[slot] = box
  iup.SetHandle("(iupluaauto " .. slot .. ")", h)
  return true
end

function fuzz.append(p, c) append(live(p), live(c)) end

local function onhandle(f)
  return function(slot, ...) local o = live(slot) if o then return f(o.handle, ...) end end
end
-- Mapping a box outside a dialog, or a zbox without VALUE or a named first
-- child, stops the program by the driver's own consistency checks: only
-- dialogs (and menus, for popups) are mapped, shown or popped up here, and
-- every zbox has a VALUE.
local function dialogof(h, menus)
  local kind = iup.GetType(h)
  if kind == "dialog" or (menus and kind == "menu") then return h end
  local d = iup.GetDialog(h)
  if d and iup.GetType(d) == "dialog" then return d end
end
local function ondialog(f, menus)
  return function(h, ...) local d = dialogof(h, menus) if d then return f(d, ...) end end
end
-- A name for an element the program made without a slot: zboxes and tabs
-- show their layers by name.
local named = 0
local function nameof(h)
  local name = iup.GetName(h)
  if name then return name end
  named = named + 1
  iup.SetHandle("_fuzz_page_" .. named, h)
  return iup.GetName(h)
end

-- The popups whose loops run, innermost last: the dialog, its slot, and
-- whether its MAP_CB must have run by its loop's first frame.
local loops = {}
local show = ondialog(iup.ShowXY)
local popup = ondialog(function(d, x, y)
  local s = slotof(d)
  local l = {h = d, slot = s, needmap = depth == 0 and s and mapcb[s] and iup.GetType(d) == "dialog"
             and not fuzz_mapped(d)}
  -- Only a loop that waits for its MAP_CB starts the count afresh: a popup
  -- raised from inside that MAP_CB must not undo the mark it just made.
  if l.needmap then mapran[s] = nil end
  loops[#loops + 1] = l
  local ok, err = pcall(iup.Popup, d, x, y)
  for i = #loops, 1, -1 do if loops[i] == l then table.remove(loops, i) break end end
  if not ok then error(err, 0) end
end, true)
-- A frame of the innermost loop (every loop above it has returned): 1 when
-- its dialog is hidden or destroyed, which ends the loop whatever showed,
-- moved or popped the dialog up since; 2 on the first frame when its
-- dialog's MAP_CB still waits; 0 when the loop may run on.
function fuzz.loopframe(first)
  local l = loops[#loops]
  if not l or l.message then return 0 end
  if not iup.IsValid(l.h) or not fuzz_shown(l.h) then return 1 end
  if first and l.needmap and not mapran[l.slot] then return 2 end
  return 0
end
-- The player closes the innermost loop's dialog: 0 when done, 1 when there
-- is no loop of the program's to close (the player then quits the game), 2
-- for a message, whose dialog the harness finds by its title.
function fuzz.loopclose()
  local l = loops[#loops]
  if not l then return 1 end
  if l.message then return 2 end
  iup.Hide(l.h)
  return 0
end
-- iup.Message with the global PARENTDIALOG naming dialog d: the message is
-- popped up and its loop runs.
local function message(d)
  iup.SetGlobal("PARENTDIALOG", nameof(d))
  local l = {message = true}
  loops[#loops + 1] = l
  local ok, err = pcall(iup.Message, fuzz_messagetitle, "message")
  for i = #loops, 1, -1 do if loops[i] == l then table.remove(loops, i) break end end
  if not ok then error(err, 0) end
end
fuzz.detach = onhandle(iup.Detach)

-- The mapped zboxes whose last VALUE the program set left one layer
-- showing: that layer (the one the zbox shows), and the callback count
-- then. A callback since may have set anything.
local zboxes = {}
local function zboxrecord(h)
  for i, r in ipairs(zboxes) do if same(r.h, h) then return r, i end end
end
-- The children of zbox h whose own VISIBLE is not NO.
local function showing(h)
  local shown, c = {}, iup.GetNextChild(h, nil)
  for _ = 1, 4096 do
    if not c then break end
    if fuzz_layershown(c) then shown[#shown + 1] = c end
    c = iup.GetNextChild(h, c)
  end
  return shown
end
-- VALUE of zbox h set to value. When at most the layer the zbox showed
-- itself shows before, and no callback runs, one layer at most shows
-- after (a slide shows two until it ends). The layer that shows alone
-- after is the one the zbox shows when it showed the one before, or when
-- it is the child VALUE names.
local function setzbox(h, value)
  if iup.GetType(h) ~= "zbox" or not fuzz_mapped(h) then return iup.SetAttribute(h, "VALUE", value) end
  local r, i = zboxrecord(h)
  if i then table.remove(zboxes, i) end
  local before, shown = calls, showing(h)
  local known = #shown == 0 or (#shown == 1 and r ~= nil and r.calls == calls and same(r.layer, shown[1]))
  local steady = iup.GetAttribute(h, "SLIDE") ~= "YES" and iup.GetAttribute(h, "ALL") ~= "YES"
  local named = type(value) == "string" and iup.GetHandle(value) or nil
  iup.SetAttribute(h, "VALUE", value)
  if not steady or calls ~= before or not iup.IsValid(h) or not fuzz_mapped(h) then return end
  shown = showing(h)
  if known and #shown > 1 then
    fuzz_finding("a zbox VALUE left " .. #shown .. " layers showing where at most the one it showed was")
  end
  if #shown == 1 and (known or (named and iup.IsValid(named) and same(shown[1], named))) then
    zboxes[#zboxes + 1] = {h = h, layer = shown[1], calls = calls}
  end
end

-- A menu inside a submenu or a box is that element's: a destruction of
-- something else that, with no callback run, frees it while that element
-- lives took what was not its own (a dialog's MENU naming it).
fuzz.destroy = onhandle(function(h)
  local held = {}
  for s = 1, slots do
    local m = live(s)
    local p = m and iup.GetType(m.handle) == "menu" and iup.GetParent(m.handle)
    if p and iup.GetType(p) ~= "dialog" and not within(m.handle, h) then
      held[#held + 1] = {m = m.handle, p = p, kind = iup.GetType(p)}
    end
  end
  local before = calls
  iup.Destroy(h)
  -- A record of a zbox or layer gone goes too: a new element may take its
  -- place.
  local kept = {}
  for _, r in ipairs(zboxes) do
    if iup.IsValid(r.h) and iup.IsValid(r.layer) then kept[#kept + 1] = r end
  end
  zboxes = kept
  if calls ~= before then return end
  for _, x in ipairs(held) do
    if not iup.IsValid(x.m) and iup.IsValid(x.p) then
      fuzz_finding("a destruction freed a menu held by a " .. x.kind .. " outside it")
    end
  end
end)
fuzz.map = onhandle(ondialog(iup.Map))
fuzz.show = onhandle(show)
fuzz.popup = onhandle(popup)
fuzz.hide = onhandle(iup.Hide)
fuzz.refresh = onhandle(iup.Refresh)
fuzz.focus = onhandle(iup.SetFocus)
-- Controls of a dialog only: an image's handle is no widget.
local function control(f)
  return onhandle(function(h, ...) if iup.GetType(h) ~= "image" and dialogof(h) then return f(h, ...) end end)
end
fuzz.force = control(iup.ForceControlVisible)
fuzz.endforce = control(iup.EndForceControlVisible)
-- The element the script gave the capture to, until it releases it or
-- the capture is free: the capture may stay with its widget (or one that
-- widget handed it to) wherever the element goes, and the probe does not
-- count a click that capture takes.
local captured
fuzz.capture = onhandle(function(h) iup.SetCapture(h) captured = h end)
fuzz.release = onhandle(function(h)
  iup.ReleaseCapture(h)
  if captured and iup.IsValid(captured) and same(h, captured) then captured = nil end
end)
fuzz.captured = function(free)
  if free then captured = nil end
  return captured ~= nil
end

local function sameornil(a, b)
  if a == nil or b == nil then return a == b end
  return same(a, b)
end
-- Cell line:column of matrix h set to value by set(): a value naming an
-- element embeds it. A refused cell changes nothing: when no callback ran
-- meanwhile, the element either fills the cell or has the parent it had.
local function setcell(h, line, column, value, set)
  local e = iup.GetType(h) == "matrix" and type(value) == "string"
            and string.find(value, "(iupluaauto ", 1, true) and iup.GetHandle(value)
  if not e then return set() end
  local parent, before = iup.GetParent(e), calls
  set()
  if calls == before and iup.IsValid(h) and iup.IsValid(e) and not sameornil(iup.GetParent(e), parent)
     and not fuzz_cellholds(h, line, column, e) then
    fuzz_finding("a refused matrix cell took its element from where it was (" .. iup.GetType(e) .. ")")
  end
end
local function setattribute(h, name, value)
  local line, column = string.match(name, "^(%d+):(%d+)$")
  if line then
    return setcell(h, tonumber(line), tonumber(column), value, function() iup.SetAttribute(h, name, value) end)
  end
  if name == "VALUE" then return setzbox(h, value) end
  iup.SetAttribute(h, name, value)
end
fuzz.set = onhandle(setattribute)
fuzz.get = onhandle(iup.GetAttribute)
fuzz.cell = onhandle(function(h, line, column, value)
  setcell(h, line, column, value, function() iup.MatrixSetCell(h, line, column, value) end)
end)

-- The slot of the live element number i (from 0, modulo their count).
local function pick(i)
  local all = {}
  for s = 1, slots do if live(s) then all[#all + 1] = s end end
  if #all > 0 then return all[i % #all + 1] end
end
-- Sets attribute name of slot to the name of the live element i picks.
function fuzz.setnamed(slot, name, i)
  local o, t = live(slot), pick(i)
  if o and t then setattribute(o.handle, name, iup.GetName(E[t].handle)) end
end
fuzz.animate = onhandle(function(h, x, y, w, hh, duration, kind)
  local function size(n) if n >= 0 then return n end end
  iup.Animate(h, nil, nil, nil, nil, x, y, size(w), size(hh), duration, kind)
end)
fuzz.drag = onhandle(function(h, effects) iup.DoDragDrop("dragged", h, effects) end)
fuzz.canceldrag = function() iup.CancelDragDrop() end
local function resize(h, w, hh)
  iup.SetAttribute(h, "RASTERSIZE", w .. "x" .. hh)
  iup.Refresh(h)
end
fuzz.resize = onhandle(ondialog(resize))
fuzz.name = function(slot, name) local o = live(slot) if o then iup.SetHandle(name, o.handle) end end

-- Slot slot = tabs (a zbox when zbox) of the elements of slots first and
-- second as pages, when they have no parent; an empty first slot gets a
-- label, an empty second one a dialog around a label. A page is put in a
-- frame when asked. A zbox shows its first layer (its second when second)
-- and slides when slide.
function fuzz.nest(slot, first, second, zbox, frame1, frame2, showsecond, slide)
  if live(slot) or first == second or slot == first or slot == second then return end
  local function made(s, o)
    if not o then return end
    E[s] = o
    mapcb[s], mapran[s] = nil, nil
    iup.SetHandle("(iupluaauto " .. s .. ")", o.handle)
    return o
  end
  local a = live(first) or made(first, iup.label{title = "one"})
  local b = live(second) or made(second, iup.dialog{iup.label{title = "two"}, title = "nested"})
  local pages = {}
  for i, p in ipairs({{a, frame1, "one"}, {b, frame2, "two"}}) do
    local o = p[1]
    if o and not iup.GetParent(o.handle) then
      local h = o.handle
      if p[2] then h = iup.frame{h}.handle end
      iup.SetAttribute(h, "TABTITLE", p[3])
      pages[#pages + 1] = h
    end
  end
  for _, h in ipairs(pages) do nameof(h) end
  local box
  if zbox then
    local shown = pages[showsecond and #pages or 1]
    pages.value = shown and nameof(shown) or "_"
    box = iup.zbox(pages)
    if box and slide then iup.SetAttribute(box.handle, "SLIDE", "YES") end
  else
    box = iup.tabs(pages)
  end
  return made(slot, box) ~= nil
end

-- Slot slot (tabs or a zbox): VALUE names its child number i (from 0,
-- modulo their count), SLIDE set first when slide is given.
-- Tabs hold their pages in an inner zbox, which slides too.
function fuzz.layer(slot, i, slide)
  local o = live(slot)
  if not o then return end
  local layers = o.handle
  if iup.GetType(layers) ~= "zbox" then
    layers = iup.GetNextChild(layers, nil)
    if not layers or iup.GetType(layers) ~= "zbox" then return end
  end
  local children, c = {}, iup.GetNextChild(layers, nil)
  while c and #children < 64 do children[#children + 1] = c c = iup.GetNextChild(layers, c) end
  if #children == 0 then return end
  if slide then iup.SetAttribute(layers, "SLIDE", slide) end
  local child = children[i % #children + 1]
  if iup.IsValid(o.handle) and iup.IsValid(child) then
    setzbox(o.handle, nameof(child))
  end
end

-- The dialog of slot i: the element itself when it is a dialog (also one
-- nested in another), else the dialog holding it.
local function dialogslot(i) local o = live(i) return o and dialogof(o.handle) end

-- PARENTDIALOG names among the dialogs of slots a, b, c (kDialogLink),
-- then a's dialog is shown, mapped, popped up, made visible or named by a
-- message's global PARENTDIALOG.
function fuzz.link(a, b, c, links, after)
  local A, B, C = dialogslot(a), dialogslot(b), dialogslot(c)
  if not A or not B then return end
  local function name(x, y) if iup.IsValid(x) and iup.IsValid(y) then iup.SetAttribute(x, "PARENTDIALOG", nameof(y)) end end
  name(A, B)
  if links == 1 then name(B, A) end
  if links >= 2 and C then
    name(B, C)
    if links == 3 then name(C, A) end
  end
  if not iup.IsValid(A) then return end
  if after == 1 then iup.Show(A)
  elseif after == 2 then show(A, 30, 30)
  elseif after == 3 then iup.Map(A)
  elseif after == 4 then popup(A, 30, 30)
  elseif after == 5 then iup.SetAttribute(A, "VISIBLE", "YES")
  elseif after == 6 then message(A)
  end
end

-- Slot a's dialog's MENU names slot b's menu (unless keep), then slot c's
-- menu pops up: after the dialog is shown (when 0), from its MAP_CB (1) or
-- SHOW_CB (2) as it is shown, or with no show (3).
function fuzz.menupopup(a, b, c, when, keep)
  local o, m, p = live(a), live(b), live(c)
  if not o or not p or iup.GetType(p.handle) ~= "menu" then return end
  local d = dialogof(o.handle)
  if not d then return end
  if not keep and m and iup.GetType(m.handle) == "menu" then iup.SetAttribute(d, "MENU", nameof(m.handle)) end
  if (when == 1 or when == 2) and iup.GetType(o.handle) == "dialog" then
    fuzz.callback(a, when == 1 and "map_cb" or "show_cb", "popuptarget", c)
    show(d, 20, 20)
    return
  end
  if when ~= 3 then show(d, 20, 20) end
  if iup.IsValid(p.handle) then popup(p.handle, 40, 40) end
end

-- A name a matrix cell embeds by: the element's own when it has one of
-- that form.
local cellnamed = 0
local function cellname(h)
  local name = iup.GetName(h)
  if name and string.find(name, "(iupluaauto ", 1, true) then return name end
  cellnamed = cellnamed + 1
  name = "(iupluaauto e" .. cellnamed .. ")"
  iup.SetHandle(name, h)
  return name
end
-- Cell line:column of matrix slot a names slot b's element (which 0), its
-- parent (1), its grandparent (2) or its dialog's first child (3); the
-- matrix first grows to hold the cell.
function fuzz.cellelement(a, b, line, column, which)
  local m, o = live(a), live(b)
  if not m or not o or iup.GetType(m.handle) ~= "matrix" then return end
  local h = o.handle
  if which == 1 then h = iup.GetParent(h)
  elseif which == 2 then h = iup.GetParent(h) h = h and iup.GetParent(h)
  elseif which == 3 then local d = iup.GetDialog(h) h = d and iup.GetNextChild(d, nil)
  end
  if not h then return end
  -- The matrix grows to hold the cell: a cell beyond its lines or columns
  -- is ignored.
  for _, need in ipairs({{"NUMLIN", line}, {"NUMCOL", column}}) do
    if iup.IsValid(m.handle) and (tonumber(iup.GetAttribute(m.handle, need[1])) or 0) < need[2] then
      iup.SetAttribute(m.handle, need[1], tostring(need[2]))
    end
  end
  if not iup.IsValid(m.handle) or not iup.IsValid(h) then return end
  local name = line .. ":" .. column
  setcell(m.handle, line, column, cellname(h), function() iup.SetAttribute(m.handle, name, cellname(h)) end)
end

-- Slot slot's callback attribute set to a stub's registered name; its own
-- stub of that callback, when it has one, runs body first.
function fuzz.foreign(slot, luaname, attribute, stub, body, own)
  if not live(slot) then return end
  if own then fuzz.callback(slot, luaname, body, slot) end
  local o = live(slot)
  if o then iup.SetAttribute(o.handle, attribute, stub) end
end

function fuzz.owner(a, b)
  local x, y = live(a), live(b)
  if x and y then iup.SetOwner(x.handle, y.handle) end
end

local colour = function() return 10, 20, 30, 255, 0 end
local bodies = {
  nothing = function() end,
  destroyself = function(self) iup.Destroy(self.handle) end,
  destroyparent = function(self) iup.Destroy(iup.GetParent(self.handle)) end,
  destroydialog = function(self) iup.Destroy(iup.GetDialog(self.handle)) end,
  destroytarget = function(self, t) if t then iup.Destroy(t.handle) end end,
  destroybrother = function(self) iup.Destroy(iup.GetBrother(self.handle)) end,
  detachself = function(self) iup.Detach(self.handle) end,
  detachtarget = function(self, t) if t then iup.Detach(t.handle) end end,
  reappendself = function(self, t) iup.Detach(self.handle) append(t, self) end,
  ownself = function(self, t) if t then iup.SetOwner(self.handle, t.handle) end end,
  owntarget = function(self, t) if t then iup.SetOwner(t.handle, self.handle) end end,
  hidedialog = function(self) iup.Hide(iup.GetDialog(self.handle)) end,
  showtarget = function(self, t) if t then show(t.handle, 0, 0) end end,
  popuptarget = function(self, t) if t then popup(t.handle, 0, 0) end end,
  close = function() return iup.CLOSE end,
  ignore = function() return iup.IGNORE end,
  colour = colour,
  destroyselfcolour = function(self) iup.Destroy(self.handle) return colour() end,
  settarget = function(self, t)
    if t then iup.SetAttribute(t.handle, "VALUE", "1") iup.SetAttribute(t.handle, "NUMLIN", "3") end
  end,
  detachselfdestroyparent = function(self)
    local p = iup.GetParent(self.handle)
    iup.Detach(self.handle)
    iup.Destroy(p)
  end,
  destroygrandparent = function(self) iup.Destroy(iup.GetParent(iup.GetParent(self.handle))) end,
  appendtarget = function(self, t)
    if not t then return end
    local boxes = {vbox = true, hbox = true, zbox = true, cbox = true, tabs = true, list = true, matrix = true}
    local box = boxes[iup.GetType(self.handle)] and self or {handle = iup.GetParent(self.handle)}
    if not box.handle then return end
    iup.Detach(t.handle)
    append(box, t)
    iup.Refresh(box.handle)
  end,
  refreshdialog = function(self) iup.Refresh(iup.GetDialog(self.handle)) end,
  hideself = function(self) iup.Hide(self.handle) end,
  showdialog = function(self) show(self.handle, 0, 0) end,
  popupdialog = function(self) popup(self.handle, 0, 0) end,
  animateself = function(self) iup.Animate(self.handle, nil, nil, nil, nil, 8, 8, nil, nil, 30) end,
  animatedialog = function(self)
    local d = dialogof(self.handle)
    if d then iup.Animate(d, nil, nil, nil, nil, 40, 30, nil, nil, 50) end
  end,
  resizedialog = function(self)
    local d = dialogof(self.handle)
    if d then resize(d, 120, 90) end
  end,
  appendtext = function(self, t)
    if t then iup.SetAttribute(t.handle, "APPEND", "a\nb") iup.SetAttribute(t.handle, "VALUE", "c") end
  end,
  dragself = function(self) iup.DoDragDrop("dragged", self.handle, 1) end,
  canceldrag = function() iup.CancelDragDrop() end,
  error = function() error("raised by the callback") end,
  detachparent = function(self) local p = iup.GetParent(self.handle) if p then iup.Detach(p) end end,
  setitems = function(self, t)
    if not t then return end
    iup.SetAttribute(t.handle, "1", "new first")
    iup.SetAttribute(t.handle, "2", "new second")
    iup.SetAttribute(t.handle, "3", nil)
  end,
  showself = function(self) show(self.handle, 20, 20) end,
  hidetarget = function(self, t) if t then iup.Hide(t.handle) end end,
  dropdowntarget = function(self, t)
    if not t then return end
    local on = iup.GetAttribute(t.handle, "DROPDOWN") == "YES"
    iup.SetAttribute(t.handle, "DROPDOWN", on and "NO" or "YES")
  end,
  focustarget = function(self, t) if t then iup.SetFocus(t.handle) end end,
  nextfield = function(self) iup.NextField(self.handle) end,
  -- kDialogActions: on target's dialog (the caller's own when target is
  -- the caller).
  dlgnothing = function() end,
  dlgshow = function(self, t) local d = t and dialogof(t.handle) if d then iup.Show(d) end end,
  dlgmove = function(self, t)
    local d = t and dialogof(t.handle)
    if d then show(d, (tonumber(iup.GetAttribute(d, "X")) or 0) + 24, 40) end
  end,
  dlgpopup = function(self, t) if t then popup(t.handle, 30, 30) end end,
  dlghide = function(self, t) local d = t and dialogof(t.handle) if d then iup.Hide(d) end end,
  dlgdestroy = function(self, t) local d = t and dialogof(t.handle) if d then iup.Destroy(d) end end,
  dlgvisible = function(self, t) local d = t and dialogof(t.handle) if d then iup.SetAttribute(d, "VISIBLE", "YES") end end,
  dlginvisible = function(self, t) local d = t and dialogof(t.handle) if d then iup.SetAttribute(d, "VISIBLE", "NO") end end,
  slidetarget = function(self, t)
    if not t then return end
    local last, c = nil, iup.GetNextChild(t.handle, nil)
    while c do last, c = c, iup.GetNextChild(t.handle, c) end
    iup.SetAttribute(t.handle, "SLIDE", "YES")
    if last then iup.SetAttribute(t.handle, "VALUE", iup.GetName(last)) end
  end,
}

-- Each callback counts against the input's budget; its errors (a handle
-- destroyed under it) end it with the default answer.
function fuzz.callback(slot, name, body, target)
  local o = live(slot)
  local f = bodies[body]
  if not o or not f then return end
  -- A MAP_CB marks that it ran before the budget is looked at: a body
  -- the budget skips was still raised.
  local ismap = name == "map_cb"
  if ismap then mapcb[slot] = true end
  -- Raised outside the body's pcall: the binding's stub hears the error.
  if body == "error" then
    o[name] = function()
      if ismap then mapran[slot] = true end
      if calls >= 256 then return end
      calls = calls + 1
      f()
    end
    return
  end
  o[name] = function(self, ...)
    if ismap then mapran[slot] = true end
    if calls >= 256 or depth >= 6 then return end
    calls, depth = calls + 1, depth + 1
    local ok, a, b, c, d, e = pcall(f, self, live(target), ...)
    depth = depth - 1
    if ok then return a, b, c, d, e end
  end
end

-- Destroys what the input left, root by root.
function fuzz.reset()
  loops, mapcb, mapran, captured, zboxes = {}, {}, {}, nil, {}
  iup.SetGlobal("PARENTDIALOG", nil)
  for i = 1, slots do
    local o = live(i)
    if o then
      local h = o.handle
      while iup.GetParent(h) do h = iup.GetParent(h) end
      iup.Destroy(h)
    end
    E[i] = nil
  end
  calls, depth = 0, 0
end
)lua";

constexpr int kMaxModalDepth = 8;
// The title of iup.Message's dialog: the player finds it by that.
constexpr const char* kMessageTitle = "fuzz message";
constexpr int kModalSteps = 8;
constexpr long long kMaxMatrixCount = 256;

lua_State* g_lua = nullptr;
std::string_view g_kinds[kSlots];  // the kind made in each slot, empty for none
headless::HeadlessGL* g_gl = nullptr;
const uint8_t* g_program = nullptr;
size_t g_size = 0, g_next = 0;  // the input's length and the offset of the next step
int g_stepsLeft = 0;
uint32_t g_held = 0;  // the buttons a gesture left down
uint32_t g_pressed = 0;  // every button pressed and not let go since (MB_DOWN, MB_DOUBLE left out)
float g_pointerX = 0, g_pointerY = 0;  // where the pointer last went
bool g_probing = false;  // the probe runs (callbacks it raises may run steps)
int g_probeClicks = 0;   // the ACTIONs the probe's button ran
int g_modalDepth = 0;
bool g_loopEnd = false;  // the nested-exit flag: ends the innermost loop, which clears it
bool g_quit = false;     // the game quits: every loop of the input ends

// A fault the toolkit does not stop on by itself: libFuzzer keeps the
// input as a crash.
[[noreturn]] void Finding(const char* what)
{
    fprintf(stderr, "iuplua fuzz: %s\n", what);
    abort();
}

// Calls fuzz.<function>(arguments...) and leaves its first result on the
// stack (nil after an error). Plain ints are slots (0-based here, 1-based in
// the script); a Number goes as it is.
struct Number {
    int value;
};
struct Flag {
    bool value;
};
void PushArgument(int slot) { lua_pushinteger(g_lua, slot % kSlots + 1); }
void PushArgument(Number n) { lua_pushinteger(g_lua, n.value); }
void PushArgument(Flag f) { lua_pushboolean(g_lua, f.value); }
void PushArgument(std::string_view text) { lua_pushlstring(g_lua, text.data(), text.size()); }
void PushArgument(const std::string& text) { lua_pushlstring(g_lua, text.data(), text.size()); }

template <typename... Args>
void CallDriver(const char* function, const Args&... arguments)
{
    lua_getglobal(g_lua, "fuzz");
    lua_getfield(g_lua, -1, function);
    lua_remove(g_lua, -2);
    (PushArgument(arguments), ...);
    if (lua_pcall(g_lua, int(sizeof...(arguments)), 1, 0) != 0) {
        lua_pop(g_lua, 1);
        lua_pushnil(g_lua);
    }
}

// Steps also run inside a popup's loop, below a Lua call: each leaves the
// stack as it found it.
template <typename... Args>
bool Call(const char* function, const Args&... arguments)
{
    CallDriver(function, arguments...);
    const bool result = lua_toboolean(g_lua, -1);
    lua_pop(g_lua, 1);
    return result;
}

// The first result as an integer, 0 when it is none.
template <typename... Args>
long long CallNumber(const char* function, const Args&... arguments)
{
    CallDriver(function, arguments...);
    const long long result = lua_tointeger(g_lua, -1);
    lua_pop(g_lua, 1);
    return result;
}

Ihandle* Element(int slot)
{
    CallDriver("handle", slot);
    Ihandle* e = iuplua_tohandle(g_lua, -1);
    lua_pop(g_lua, 1);
    return e;
}

// text with every '#' replaced by number.
std::string Fill(std::string_view text, int number)
{
    std::string out;
    for (char c : text)
        out += c == '#' ? std::to_string(number) : std::string(1, c);
    return out;
}

const IupLuaLibrary* LibraryOf(std::string_view kind)
{
    for (int i = 0; i < iupluaLibraryCount; ++i)
        if (kind == iupluaLibraries[i].stem)
            return &iupluaLibraries[i];
    return nullptr;
}

// The slot's widget, null when the slot has no mapped element (an image's
// handle is no widget).
NQWnd* WidgetOf(int slot)
{
    Ihandle* e = Element(slot);
    return e && e->handle && !iupIsType(e, IUP_TYPE_IMAGE) ? static_cast<NQWnd*>(e->handle) : nullptr;
}

// The middle of the slot's widget moved by (dx, dy); the origin when the
// slot has no mapped element.
void PointAt(int slot, int dx, int dy, float* x, float* y)
{
    *x = float(dx);
    *y = float(dy);
    if (NQWnd* w = WidgetOf(slot)) {
        *x += w->m_pos[0] + w->m_size[0] / 2;
        *y += w->m_pos[1] + w->m_size[1] / 2;
    }
}

// Pointer events go where the client's window handlers send them; a move
// carries the buttons held down, as the client's does.
void MouseMove(uint32_t flags, float x, float y)
{
    g_pointerX = x;
    g_pointerY = y;
    qdPointerMove(flags, flags | g_held, x, y);
}

void MouseButton(uint32_t buttons, float x, float y)
{
    g_pointerX = x;
    g_pointerY = y;
    g_held = buttons & MB_DOWN ? buttons & ~uint32_t(MB_DOUBLE) : 0;
    const uint32_t bits = buttons & ~uint32_t(MB_DOWN | MB_DOUBLE);
    g_pressed = buttons & MB_DOWN ? g_pressed | bits : g_pressed & ~bits;
    qdPointerButton(g_lua, buttons, 0, buttons, x, y);
}

// A pointer gesture (Gesture) at slot a's widget: from its top-left
// corner, or its top-right one, moved (dx, dy) inward.
void Gesture(int slot, int gesture, int dx, int dy)
{
    NQWnd* w = WidgetOf(slot);
    if (!w)
        return;
    const bool right = gesture & kGestureRight;
    const float x = right ? w->m_pos[0] + w->m_size[0] - 1 - float(dx) : w->m_pos[0] + float(dx);
    const float y = w->m_pos[1] + float(dy);
    const float distance = float((gesture >> 4) * 8 - 64);
    constexpr uint32_t left = MB_LEFT, down = MB_DOWN;
    MouseMove(0, x, y);
    switch (gesture % 8) {
    case kGestureMove: return;
    case kGestureClick:
        MouseButton(left | down, x, y);
        MouseButton(left, x, y);
        return;
    case kGestureDoubleClick:
        MouseButton(left | down, x, y);
        MouseButton(left, x, y);
        MouseButton(left | down | MB_DOUBLE, x, y);
        MouseButton(left, x, y);
        return;
    case kGestureWheelUp: MouseButton(kWheelUp, x, y); return;
    case kGestureWheelDown: MouseButton(kWheelDown, x, y); return;
    case kGestureRightClick:
        MouseButton(MB_RIGHT | down, x, y);
        MouseButton(MB_RIGHT, x, y);
        return;
    case kGestureDrag:
    case kGestureHold:
        MouseButton(left | down, x, y);
        MouseMove(0, x + distance / 2, y + distance / 2);
        MouseMove(0, x + distance, y + distance);
        if (gesture % 8 == kGestureDrag)
            MouseButton(left, x + distance, y + distance);
        return;
    default: return;
    }
}

void Key(int key, bool down, uint32_t mods)
{
    if (CmdTarget* holder = CmdTarget::focus) {
        CmdTargetWatch watch(holder);
        holder->OnKey(key, down, mods);
        if (down && watch.Alive())
            holder->OnChar(key, 0);
    }
}

// The tab strip among the widget's children and theirs, null when none.
NQTabControl* TabStrip(NQWnd* w, int depth = 2)
{
    for (NQWnd* c = w ? w->m_firstchild : nullptr; c; c = c->m_nextsibling) {
        if (auto* strip = dynamic_cast<NQTabControl*>(c))
            return strip;
        if (NQTabControl* inner = depth > 0 ? TabStrip(c, depth - 1) : nullptr)
            return inner;
    }
    return nullptr;
}

// A frame drawn as the game's frame draws it: one toolkit call, whose
// notifications (a row moved as the list arranges it reports its caret) run
// when it is done.
void DrawFrame()
{
    QDCallScope frame;
    NQWndManager::DrawAll(g_gl);
}

// The text list at the widget or among its children and theirs, null when
// none.
NQTextListbox* TextList(NQWnd* w, int depth = 2)
{
    if (auto* list = dynamic_cast<NQTextListbox*>(w))
        return list;
    for (NQWnd* c = w && depth > 0 ? w->m_firstchild : nullptr; c; c = c->m_nextsibling)
        if (NQTextListbox* inner = TextList(c, depth - 1))
            return inner;
    return nullptr;
}

// A click (or a double click) on item item of a text list, at x pixels into
// the list: the first point down the list that the list itself finds in
// that row. The player sees a frame first: rows are placed when drawn.
void ClickItem(int slot, int item, int x, bool twice)
{
    if (!TextList(WidgetOf(slot)))
        return;
    DrawFrame();
    NQTextListbox* list = TextList(WidgetOf(slot));
    if (!list || list->GetCount() == 0)
        return;
    item %= list->GetCount();
    const float px = list->m_pos[0] + float(x % std::max(1, int(list->m_size[0])));
    float py = -1;
    for (float y = list->m_pos[1]; y < list->m_pos[1] + list->m_size[1]; y += 1)
        if (list->m_list.RowFromPoint(px, y) == item) {
            py = y + 1;
            break;
        }
    if (py < 0)
        return;
    MouseMove(0, px, py);
    MouseButton(MB_LEFT | MB_DOWN, px, py);
    MouseButton(MB_LEFT, px, py);
    if (twice) {
        MouseButton(MB_LEFT | MB_DOWN | MB_DOUBLE, px, py);
        MouseButton(MB_LEFT, px, py);
    }
}

bool Within(const NQWnd* w, const NQWnd* ancestor)
{
    for (; w; w = w->m_parent)
        if (w == ancestor)
            return true;
    return false;
}

// A point of the widget's middle row where the pointer reaches it (it or
// a child of it is the topmost widget there, or the parent via that hands
// a press to the child it hits, as a tab strip does): the middle of the
// longest such run. False when the row has none (the widget is covered,
// clipped by its parents or hidden); (x, y) is then the widget's middle.
bool ReachablePoint(NQWnd* w, float* x, float* y, const NQWnd* via = nullptr)
{
    *x = w->m_pos[0] + w->m_size[0] / 2;
    *y = w->m_pos[1] + w->m_size[1] / 2;
    const int width = std::clamp(int(w->m_size[0]), 0, 4096);
    const int stride = std::max(1, width / 256);
    int best = -1, bestLength = 0, start = -1;
    // One point past the row closes the last run.
    for (int i = 0; i < width + stride; i += stride) {
        const float px = w->m_pos[0] + float(i) + 0.5f;
        const NQWnd* at = i < width ? NQWndManager::WindowFromPoint(px, *y) : nullptr;
        const bool hit = at && (Within(at, w) || (at == via && w->HitTest(px, *y)));
        if (hit && start < 0)
            start = i;
        if (!hit && start >= 0) {
            if (std::min(i, width) - start > bestLength) {
                best = start;
                bestLength = std::min(i, width) - start;
            }
            start = -1;
        }
    }
    if (best < 0)
        return false;
    *x = w->m_pos[0] + float(best) + float(bestLength) / 2;
    return true;
}

// Tabs: the pointer clicks tab number tab of the strip, where the strip
// shows it (a tab may lie partly beyond the strip's end). Anything else:
// the element's dialog hears a click of the element's widget, as a real
// click sends it.
void Click(int slot, int tab)
{
    NQTabControl* strip = TabStrip(WidgetOf(slot));
    if (NQButton* button = strip && strip->TabCount() > 0 ? strip->Tab(tab % strip->TabCount()) : nullptr) {
        float x = 0, y = 0;
        ReachablePoint(button, &x, &y, strip);
        MouseMove(0, x, y);
        MouseButton(MB_LEFT | MB_DOWN, x, y);
        MouseButton(MB_LEFT, x, y);
        return;
    }
    Ihandle* e = Element(slot);
    Ihandle* dialog = e ? IupGetDialog(e) : nullptr;
    if (e && e->handle && dialog && dialog->handle) {
        QDCallScope click;  // as the pointer's route holds
        static_cast<NQWnd*>(dialog->handle)->OnCommand(static_cast<NQWnd*>(e->handle)->id, CMD_CLICK);
    }
}

void SetAttribute(int slot, int attribute, int value, int number)
{
    const std::string_view kind = g_kinds[slot % kSlots];
    if (kind.empty())
        return;
    const std::string name = Fill(AttributeOf(kind, attribute), number % 10 - 1);
    if (value < 0) {
        Call("get", slot, name);
        return;
    }
    std::string text = Fill(kValues[size_t(value) % std::size(kValues)], number - 16);
    // NUMLIN, NUMCOL and their _VISIBLE forms (NUMLIN_VISIBLE grows the lines too).
    if (kind == "matrix" && name.rfind("NUM", 0) == 0 && atoll(text.c_str()) > kMaxMatrixCount)
        text = std::to_string(kMaxMatrixCount);
    Call("set", slot, name, text);
}

// The stub of the callback named kCallbacks[callback] when the kind has
// it, else one of the kind's own.
const IupLuaStub& StubOf(const IupLuaLibrary& library, int callback)
{
    const std::string_view name = kCallbacks[size_t(callback) % std::size(kCallbacks)];
    for (int i = 0; i < library.stubCount; ++i)
        if (name == library.stubs[i].luaName)
            return library.stubs[i];
    return library.stubs[callback % library.stubCount];
}
const char* CallbackOf(const IupLuaLibrary& library, int callback) { return StubOf(library, callback).luaName; }

bool HasCallback(const IupLuaLibrary* library, std::string_view name)
{
    for (int i = 0; library && i < library->stubCount; ++i)
        if (name == library->stubs[i].luaName)
            return true;
    return false;
}

// kForeignStub: the stub of kind kKinds[kind] and callback kCallbacks[callback]
// named in slot's attribute of that callback.
void ForeignStub(int slot, int kind, int callback, int body)
{
    const std::string_view own = g_kinds[slot % kSlots];
    const IupLuaLibrary* library = LibraryOf(kKinds[kind % kKindCount]);
    if (own.empty() || !library || library->stubCount == 0)
        return;
    const IupLuaStub& stub = StubOf(*library, callback);
    std::string attribute(stub.luaName);
    for (char& c : attribute)
        c = char(toupper(static_cast<unsigned char>(c)));
    Call("foreign", slot, std::string_view(stub.luaName), attribute, std::string_view(stub.name),
         kBodies[body % kBodyCount], Flag{HasCallback(LibraryOf(own), stub.luaName)});
}

void SetCallback(int slot, int callback, int body, int target)
{
    const IupLuaLibrary* library = LibraryOf(g_kinds[slot % kSlots]);
    if (library && library->stubCount > 0)
        Call("callback", slot, std::string_view(CallbackOf(*library, callback)), kBodies[body % kBodyCount],
             target);
}

// kSetBytes: slot's attribute set to the value bytes.
void SetBytes(int slot, int attribute, int number, std::string_view value)
{
    const std::string_view kind = g_kinds[slot % kSlots];
    if (kind.empty())
        return;
    std::string text(value.substr(0, value.find('\0')));
    const std::string name = Fill(AttributeOf(kind, attribute), number % 10 - 1);
    if (kind == "matrix" && name.rfind("NUM", 0) == 0 && atoll(text.c_str()) > kMaxMatrixCount)
        text = std::to_string(kMaxMatrixCount);
    Call("set", slot, name, text);
}

// kSetNamed: the '#' of a cell name are its line and column.
void SetNamed(int slot, int attribute, int pick, int number)
{
    std::string name(kNamingAttributes[size_t(attribute) % std::size(kNamingAttributes)]);
    if (const size_t at = name.find("#:#"); at != std::string::npos)
        name.replace(at, 3, std::to_string(number % 8) + ":" + std::to_string(number / 8 % 8 + 1));
    Call("setnamed", slot, name, Number{pick});
}

void Deepen(int slot, int inner, int count, int d)
{
    const size_t first = size_t(d / 2);
    const bool mixed = d / 16 % 2;
    lua_getglobal(g_lua, "fuzz");
    lua_getfield(g_lua, -1, "deepen");
    lua_remove(g_lua, -2);
    PushArgument(slot);
    PushArgument(inner);
    PushArgument(Number{count});
    lua_createtable(g_lua, mixed ? int(std::size(kBoxKinds)) : 1, 0);
    for (size_t i = 0; i < (mixed ? std::size(kBoxKinds) : 1); ++i) {
        PushArgument(kBoxKinds[(first + i) % std::size(kBoxKinds)]);
        lua_rawseti(g_lua, -2, int(i + 1));
    }
    const bool made = lua_pcall(g_lua, 4, 1, 0) == 0 && lua_toboolean(g_lua, -1);
    lua_pop(g_lua, 1);
    if (made)
        g_kinds[slot % kSlots] = kBoxKinds[first % std::size(kBoxKinds)];
}

// kNest: the slots it fills get their kinds.
void Nest(int slot, int first, int second, int d)
{
    const bool zbox = d & kNestZbox;
    const bool hadFirst = Element(first) != nullptr, hadSecond = Element(second) != nullptr;
    if (!Call("nest", slot, first, second, Flag{zbox}, Flag{(d & kNestFrameFirst) != 0},
              Flag{(d & kNestFrameSecond) != 0}, Flag{(d & kNestSecond) != 0}, Flag{(d & kNestSlide) != 0}))
        return;
    g_kinds[slot % kSlots] = zbox ? "zbox" : "tabs";
    if (!hadFirst && Element(first))
        g_kinds[first % kSlots] = "label";
    if (!hadSecond && Element(second))
        g_kinds[second % kSlots] = "dialog";
}

void Layer(int slot, int child, int slide)
{
    switch (slide % 4) {
    case kLayerSlideYes: Call("layer", slot, Number{child}, std::string_view("YES")); return;
    case kLayerSlideNo: Call("layer", slot, Number{child}, std::string_view("NO")); return;
    default: Call("layer", slot, Number{child}); return;
    }
}

// kDialogCallback: the first of kDialogCallbacks from callback on that the
// kind has; the action's target is the caller itself (its own dialog) or
// slot target's element.
void DialogCallback(int slot, int callback, int action, int target)
{
    const IupLuaLibrary* library = LibraryOf(g_kinds[slot % kSlots]);
    if (!library)
        return;
    for (size_t n = 0; n < std::size(kDialogCallbacks); ++n) {
        const std::string_view name = kDialogCallbacks[(size_t(callback) + n) % std::size(kDialogCallbacks)];
        for (int i = 0; i < library->stubCount; ++i)
            if (name == library->stubs[i].luaName) {
                const std::string body =
                    "dlg" + std::string(kDialogActions[size_t(action) % std::size(kDialogActions)]);
                Call("callback", slot, name, body, target & 1 ? target / 2 : slot);
                return;
            }
    }
}

int ProbeAction(Ihandle*)
{
    ++g_probeClicks;
    return IUP_DEFAULT;
}

// Whether the pointer may click now: no popup loop runs, no drag, and no
// capture the script took (iup.SetCapture) and has not released is held.
// Every button still down is let go first, one at a time: a widget a press
// gave the capture to keeps it until that button comes up.
bool PointerFree()
{
    for (int i = 0; i < 32 && g_pressed; ++i)
        if (const uint32_t bit = uint32_t(1) << i; g_pressed & bit)
            MouseButton(bit, g_pointerX, g_pointerY);
    if (g_modalDepth > 0 || qdDragActive())
        return false;
    return !Call("captured", Flag{CmdTarget::capture == nullptr});
}

// The harness's probe (see kProbe): a dialog of the harness's own with one
// button, shown on top; the pointer clicks the button where it is the
// topmost widget, up to three times. A button that no click reaches is a
// finding. Nothing is counted while the button is not the topmost widget
// (a dialog of the script's above it) or the pointer is not free.
void Probe()
{
    if (g_probing || !PointerFree())
        return;
    g_probing = true;
    Ihandle* button = IupButton("probe", nullptr);
    IupSetFunction("fuzz_probe_action", ProbeAction);
    IupSetAttribute(button, "ACTION", "fuzz_probe_action");
    Ihandle* dialog = IupDialog(button);
    IupSetAttribute(dialog, "TITLE", "probe");
    IupShowXY(dialog, 480, 380);
    bool reached = false, counted = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
        counted = false;
        if (!qdIsValidHandle(button) || !button->handle || !PointerFree())
            break;
        NQWnd* w = static_cast<NQWnd*>(button->handle);
        float x = 0, y = 0;
        if (!w->IsVisible() || !ReachablePoint(w, &x, &y))
            break;
        const int before = g_probeClicks;
        MouseMove(0, x, y);
        MouseButton(MB_LEFT | MB_DOWN, x, y);
        MouseButton(MB_LEFT, x, y);
        reached = g_probeClicks > before;
        counted = true;
    }
    if (qdIsValidHandle(dialog))
        IupDestroy(dialog);
    g_probing = false;
    if (counted && !reached)
        Finding("no click reaches the probe's button, shown on top with no popup loop running: the UI takes no input");
}

void Step(const uint8_t* s, std::string_view tail)
{
    const int a = s[1], b = s[2], c = s[3], d = s[4];
    float x = 0, y = 0;
    switch (s[0] % kOpCount) {
    case kCreate: {
        const std::string_view kind = kKinds[b % kKindCount];
        if (Call("create", a, kind, c))
            g_kinds[a % kSlots] = kind;
        return;
    }
    case kAppend: Call("append", a, b); return;
    case kDetach: Call("detach", a); return;
    case kDestroy: Call("destroy", a); return;
    case kSetAttribute: SetAttribute(a, b, c, d); return;
    case kGetAttribute: SetAttribute(a, b, -1, d); return;
    case kSetCallback: SetCallback(a, b, c, d); return;
    case kSetOwner: Call("owner", a, b); return;
    case kMap: Call("map", a); return;
    case kShow: Call("show", a, Number{b}, Number{c}); return;
    case kPopup: Call("popup", a, Number{b}, Number{c}); return;
    case kHide: Call("hide", a); return;
    case kRefresh: Call("refresh", a); return;
    case kFocus: Call("focus", a); return;
    case kCapture: Call(b & 1 ? "capture" : "release", a); return;
    case kMouseMove:
        PointAt(a, b - 16, c - 16, &x, &y);
        MouseMove(uint32_t(d), x, y);
        return;
    case kMouseButton:
        PointAt(a, c - 16, d - 16, &x, &y);
        MouseButton(uint32_t(b), x, y);
        return;
    case kKey: Key(a | (c & 0x80 ? 0x100 : 0), b & 1, uint32_t(c & 0x7F)); return;
    case kClick: Click(a, b); return;
    case kDraw: DrawFrame(); return;
    case kMatrixCell:
        Call("cell", a, Number{b % 8}, Number{c % 8}, Fill(kValues[size_t(d) % std::size(kValues)], d - 16));
        return;
    case kSetName: Call("name", a, "(iupluaauto " + std::to_string(b % 10) + ")"); return;
    case kSetBytes: SetBytes(a, b, c, tail); return;
    case kSetNamed: SetNamed(a, b, c, d); return;
    case kGesture: Gesture(a, b, c, d); return;
    case kTick:
        for (int n = 0; n <= c % 8; ++n)
            qdAnimationTick(float(b % 64 + 1) / 100);
        if (d & 1)
            DrawFrame();
        return;
    case kAnimate:
        Call("animate", a, Number{b - 64}, Number{c - 64}, Number{d & 0x80 ? b : -1}, Number{d & 0x80 ? c : -1},
             Number{(d & 0x3F) * 16}, Number{d >> 6 & 1});
        return;
    case kDragDrop:
        if (c & 1)
            Call("canceldrag");
        else
            Call("drag", a, Number{b % 8});
        return;
    case kResize: Call("resize", a, Number{(b + 1) * 4}, Number{(c + 1) * 4}); return;
    case kDeepen: Deepen(a, b, c + 1 + (d & 1) * 128, d); return;
    case kForceVisible:
        if (d & 1)
            Call("endforce", a);
        else
            Call("force", a, Number{b}, Number{b + c});
        return;
    case kClickItem: ClickItem(a, b % 8, c, d & 1); return;
    case kNest: Nest(a, b, c, d); return;
    case kLayer: Layer(a, b, d); return;
    case kDialogCallback: DialogCallback(a, b, c, d); return;
    case kDialogLink: Call("link", a, b, c, Number{d % 4}, Number{d / 4 % 8}); return;
    case kMenuPopup: Call("menupopup", a, b, c, Number{d % 4}, Flag{(d & kMenuKept) != 0}); return;
    case kCellElement: Call("cellelement", a, b, Number{d / 4 % 8 + 1}, Number{c % 8 + 1}, Number{d % 4}); return;
    case kForeignStub: ForeignStub(a, b, c, d); return;
    case kProbe: Probe(); return;
    default: return;
    }
}

// The length of the step at offset: kSetBytes takes its value's bytes.
size_t StepLength(size_t offset)
{
    const uint8_t* s = g_program + offset;
    return s[0] % kOpCount == kSetBytes ? kStepSize + s[4] % 64 : kStepSize;
}

bool HasSteps() { return g_stepsLeft > 0 && g_next + kStepSize <= g_size; }

void RunSteps(int count)
{
    for (int n = 0; n < count && HasSteps(); ++n) {
        const size_t offset = g_next;
        const size_t length = std::min(StepLength(offset), g_size - offset);
        g_next += length;
        --g_stepsLeft;
        Step(g_program + offset,
             std::string_view(reinterpret_cast<const char*>(g_program + offset + kStepSize), length - kStepSize));
    }
}

bool HideMessage();

// A popup's frame loop, as the game's: frames until the end flag or the
// quit flag is raised, then the end flag is cleared. The next steps of the
// program are what happens while it is up, one a frame; after them the
// player hides the popped-up dialog. A loop ends once its dialog is hidden
// or destroyed: a frame with the dialog hidden or destroyed is a finding.
// A dialog that each hide shows again (its HIDE_CB pops it up) cannot be
// closed by hiding: after a few such hides the player quits the game.
void RunModal()
{
    constexpr int kHides = 4;
    if (g_modalDepth >= kMaxModalDepth)
        g_quit = true;
    ++g_modalDepth;
    bool first = true;
    int steps = kModalSteps, hides = 0;
    while (!g_loopEnd && !g_quit) {
        switch (CallNumber("loopframe", Flag{first})) {
        case 1: Finding("a modal loop runs on with its dialog hidden or destroyed");
        case 2: Finding("a popped-up dialog's MAP_CB has not run by its loop's first frame");
        default: break;
        }
        first = false;
        if (steps > 0 && HasSteps()) {
            --steps;
            RunSteps(1);
        } else if (const long long closed = CallNumber("loopclose"); closed == 1 || (closed == 2 && !HideMessage())) {
            g_quit = true;
        } else if (++hides > kHides) {
            g_quit = true;
        }
    }
    g_loopEnd = false;
    --g_modalDepth;
}

void EndModal() { g_loopEnd = true; }

// The player closes the shown message dialog: false when there is none.
bool HideMessage()
{
    for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext()) {
        const char* title = IupGetAttribute(d, "TITLE");
        if (d->handle && title && strcmp(title, kMessageTitle) == 0 && static_cast<NQWnd*>(d->handle)->IsVisible()) {
            IupHide(d);
            return true;
        }
    }
    return false;
}

// Lua: a finding of the driver script's own checks.
int LuaFinding(lua_State* L) { Finding(luaL_checkstring(L, 1)); }

// Lua: whether cell line:column of matrix h holds element e's widget (true
// when the matrix has no widget to tell by).
int LuaCellHolds(lua_State* L)
{
    Ihandle* matrix = iuplua_tohandle(L, 1);
    const lua_Integer line = luaL_checkinteger(L, 2), column = luaL_checkinteger(L, 3);
    Ihandle* e = iuplua_tohandle(L, 4);
    const qdMatrixData* d = matrix ? qdMatrixDataOf(matrix) : nullptr;
    bool holds = true;
    if (d && d->widget && e)
        holds = line >= 1 && line <= INT32_MAX && column >= 0 && column <= INT32_MAX && e->handle &&
                d->widget->Cell(int(line - 1), int(column)) == static_cast<NQWnd*>(e->handle);
    lua_pushboolean(L, holds);
    return 1;
}

// Lua: whether element h has a widget, and whether it is shown.
int LuaMapped(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    lua_pushboolean(L, e && e->handle);
    return 1;
}
int LuaShown(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    lua_pushboolean(L, e && e->handle && static_cast<NQWnd*>(e->handle)->IsVisible());
    return 1;
}
// Lua: whether layer h of a zbox shows: it has a widget and its own VISIBLE
// is not NO (a zbox hides the layers it does not show that way).
int LuaLayerShown(lua_State* L)
{
    Ihandle* e = iuplua_tohandle(L, 1);
    lua_pushboolean(L, e && e->handle && qdParseBoolean(iupGetOwnEnv(e, "VISIBLE")) != 0);
    return 1;
}

void Open()
{
    fuzztext::SilenceGameLog();
    // The binding prints when scripts fail.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    qdCreateRegistries();
    IupOpen();
    for (void (*open)() : {IupNavmapOpen, IupTreeOpen, IupProgressbarOpen, IupModelviewOpen, IupJoystickOpen,
                           IupMatrixOpen, IupSboxOpen, IupCboxOpen, IupTabsOpen})
        open();
    NQWndManager::Init();
    qdSetModalLoop(RunModal, EndModal);
    // The element scripts are read from lua/iup below the current directory
    // while the binding opens; the fuzzer's own paths stay relative to the
    // directory it was started in.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(NQ_SOURCE_DIR "/data/sample");
    g_lua = NewLuaHostState();
    iuplua_open(g_lua);
    iupkey_open(g_lua);
    iuplua_opengamelibraries(g_lua);
    std::filesystem::current_path(started);
    lua_register(g_lua, "fuzz_mapped", LuaMapped);
    lua_register(g_lua, "fuzz_shown", LuaShown);
    lua_register(g_lua, "fuzz_layershown", LuaLayerShown);
    lua_register(g_lua, "fuzz_finding", LuaFinding);
    lua_register(g_lua, "fuzz_cellholds", LuaCellHolds);
    lua_pushstring(g_lua, kMessageTitle);
    lua_setglobal(g_lua, "fuzz_messagetitle");
    Check(luaL_loadstring(g_lua, kDriverScript) == 0, "the driver script loads");
    lua_pushinteger(g_lua, kSlots);
    Check(lua_pcall(g_lua, 1, 0, 0) == 0, "the driver script runs");
}

// Destroys everything the input left and puts the driver back as it was.
void Reset()
{
    if (CmdTarget::capture)
        CmdTarget::capture->ReleaseCapture();
    if (qdDragActive())
        qdDragClose();
    Call("reset");
    while (Ihandle* dialog = iupDlgListFirst())
        IupDestroy(dialog);
    // The animations of what went end: a tick drops entries whose element is gone.
    qdAnimationTick(1);
    for (std::string_view& kind : g_kinds)
        kind = {};
    NQWndManager::Shutdown();
    NQWndManager::Init();
    lua_gc(g_lua, LUA_GCCOLLECT, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool opened = (Open(), true);
    (void)opened;
    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    g_gl = &gl;
    g_program = data;
    g_size = size;
    g_next = 0;
    g_stepsLeft = kMaxSteps;
    g_held = g_pressed = 0;
    g_loopEnd = g_quit = false;
    RunSteps(kMaxSteps);
    Probe();
    Reset();
    Check(lua_gettop(g_lua) == 0, "the steps leave the Lua stack as they found it");
    g_gl = nullptr;
    return 0;
}
