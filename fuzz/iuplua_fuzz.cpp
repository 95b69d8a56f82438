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
// elements at most (so no tree is deeper than that); each input's callbacks
// run at most 256 times and nest at most 6 deep; a popup's loop runs the
// next steps of the program, nested at most 2 deep. A matrix gets at most
// kMaxMatrixCount lines or columns at once: at its own limits (65,536 by
// 1,024) one input takes gigabytes under the sanitizers, and
// fuzz_matrixattr covers those limits. The script never makes
// an element its own ancestor (the toolkit does not refuse that, and every
// walk up the tree would then run forever).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/gdialog.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath2/commonlua/luahost.h"

#include "fuzztext.h"
#include "iuplua_program.h"

namespace {

using namespace iupluaprogram;
using fuzztext::Check;

// The driver script: table fuzz, whose functions the steps call with slot
// numbers (1 .. kSlots) and the names and values the steps chose.
constexpr const char* kDriverScript = R"(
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

-- Whether ancestor is h or lies above it.
local function within(h, ancestor)
  for _ = 1, 2 * slots do
    if h == nil then return false end
    if same(h, ancestor) then return true end
    h = iup.GetParent(h)
  end
  return true
end

local function append(p, c)
  if p and c and not within(p.handle, c.handle) then iup.Append(p.handle, c.handle) end
end

local single = {dialog = true, frame = true, radio = true, sbox = true, submenu = true}

function fuzz.create(slot, kind, childslot)
  if live(slot) then return false end
  local t = {}
  local c = live(childslot)
  if single[kind] and c and not iup.GetParent(c.handle) then t[1] = c end
  if kind == "image" then t = {{1, 2}, {2, 1}, colors = {"255 0 0", "0 0 255"}} end
  if kind == "zbox" then t.value = "_" end
  E[slot] = iup[kind](t)
  return E[slot] ~= nil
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
local show, popup = ondialog(iup.ShowXY), ondialog(iup.Popup, true)
fuzz.detach = onhandle(iup.Detach)
fuzz.destroy = onhandle(iup.Destroy)
fuzz.map = onhandle(ondialog(iup.Map))
fuzz.show = onhandle(show)
fuzz.popup = onhandle(popup)
fuzz.hide = onhandle(iup.Hide)
fuzz.refresh = onhandle(iup.Refresh)
fuzz.focus = onhandle(iup.SetFocus)
fuzz.capture = onhandle(iup.SetCapture)
fuzz.release = onhandle(iup.ReleaseCapture)
fuzz.set = onhandle(iup.SetAttribute)
fuzz.get = onhandle(iup.GetAttribute)
fuzz.cell = onhandle(iup.MatrixSetCell)
fuzz.name = function(slot, name) local o = live(slot) if o then iup.SetHandle(name, o.handle) end end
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
}

-- Each callback counts against the input's budget; its errors (a handle
-- destroyed under it) end it with the default answer.
function fuzz.callback(slot, name, body, target)
  local o = live(slot)
  local f = bodies[body]
  if not o or not f then return end
  o[name] = function(self, ...)
    if calls >= 256 or depth >= 6 then return end
    calls, depth = calls + 1, depth + 1
    local ok, a, b, c, d, e = pcall(f, self, live(target), ...)
    depth = depth - 1
    if ok then return a, b, c, d, e end
  end
end

-- Destroys what the input left, root by root.
function fuzz.reset()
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
)";

constexpr int kMaxModalDepth = 2;
constexpr int kModalSteps = 8;
constexpr long long kMaxMatrixCount = 256;

lua_State* g_lua = nullptr;
std::string_view g_kinds[kSlots];  // the kind made in each slot, empty for none
headless::HeadlessGL* g_gl = nullptr;
const uint8_t* g_program = nullptr;
size_t g_stepCount = 0, g_nextStep = 0;
int g_modalDepth = 0;

// Calls fuzz.<function>(arguments...) and leaves its first result on the
// stack (nil after an error). Plain ints are slots (0-based here, 1-based in
// the script); a Number goes as it is.
struct Number {
    int value;
};
void PushArgument(int slot) { lua_pushinteger(g_lua, slot % kSlots + 1); }
void PushArgument(Number n) { lua_pushinteger(g_lua, n.value); }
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

// The middle of the slot's widget moved by (dx, dy); the origin when the
// slot has no mapped element.
void PointAt(int slot, int dx, int dy, float* x, float* y)
{
    *x = float(dx);
    *y = float(dy);
    if (Ihandle* e = Element(slot); e && e->handle) {
        auto* w = static_cast<NQWnd*>(e->handle);
        *x += w->m_pos[0] + w->m_size[0] / 2;
        *y += w->m_pos[1] + w->m_size[1] / 2;
    }
}

// Pointer events go where the client's window handlers send them.
void MouseMove(uint32_t flags, float x, float y) { qdPointerMove(flags, flags, x, y); }

void MouseButton(uint32_t buttons, float x, float y) { qdPointerButton(g_lua, buttons, 0, buttons, x, y); }

void Key(int key, bool down, uint32_t mods)
{
    if (CmdTarget* holder = CmdTarget::focus) {
        CmdTargetWatch watch(holder);
        holder->OnKey(key, down, mods);
        if (down && watch.Alive())
            holder->OnChar(key, 0);
    }
}

// The element's dialog hears a click of the element's widget, as a real
// click sends it.
void Click(int slot)
{
    Ihandle* e = Element(slot);
    Ihandle* dialog = e ? IupGetDialog(e) : nullptr;
    if (e && e->handle && dialog && dialog->handle)
        static_cast<NQWnd*>(dialog->handle)->OnCommand(static_cast<NQWnd*>(e->handle)->id, CMD_CLICK);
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

// The callback named kCallbacks[callback] when the kind has it, else one
// of the kind's own.
const char* CallbackOf(const IupLuaLibrary& library, int callback)
{
    const std::string_view name = kCallbacks[size_t(callback) % std::size(kCallbacks)];
    for (int i = 0; i < library.stubCount; ++i)
        if (name == library.stubs[i].luaName)
            return library.stubs[i].luaName;
    return library.stubs[callback % library.stubCount].luaName;
}

void SetCallback(int slot, int callback, int body, int target)
{
    const IupLuaLibrary* library = LibraryOf(g_kinds[slot % kSlots]);
    if (library && library->stubCount > 0)
        Call("callback", slot, std::string_view(CallbackOf(*library, callback)), kBodies[body % kBodyCount],
             target);
}

void Step(const uint8_t* s)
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
    case kClick: Click(a); return;
    case kDraw: NQWndManager::DrawAll(g_gl); return;
    case kMatrixCell:
        Call("cell", a, Number{b % 8}, Number{c % 8}, Fill(kValues[size_t(d) % std::size(kValues)], d - 16));
        return;
    case kSetName: Call("name", a, "(iupluaauto " + std::to_string(b % 10) + ")"); return;
    default: return;
    }
}

void RunSteps(size_t count)
{
    for (size_t n = 0; n < count && g_nextStep < g_stepCount; ++n)
        Step(g_program + kStepSize * g_nextStep++);
}

// A popup's frame loop: the next steps of the program are what the player
// does while it is up.
void RunModal()
{
    if (g_modalDepth >= kMaxModalDepth)
        return;
    ++g_modalDepth;
    RunSteps(kModalSteps);
    --g_modalDepth;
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
    qdSetModalLoop(RunModal, nullptr);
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
    g_stepCount = std::min(size / kStepSize, size_t(kMaxSteps));
    g_nextStep = 0;
    RunSteps(g_stepCount);
    Reset();
    Check(lua_gettop(g_lua) == 0, "the steps leave the Lua stack as they found it");
    g_gl = nullptr;
    return 0;
}
