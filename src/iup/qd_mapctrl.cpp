// The star-map widget and its map files (see qd_mapctrl.h).
#include "iup/qd_mapctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "iup/qd.h"
#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/input/inputcode.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nq2dline.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqicon.h"
#include "quorvath2/commonlua/luavector.h"

// ---- Map files ----------------------------------------------------------------------

namespace {

// A script may hand a map name of any length; this file's own log lines
// show at most this many of its characters.
constexpr size_t kLoggedNameMax = 200;

// Returns the name unchanged when it has at most kLoggedNameMax characters; a longer one is cut to
// its first 200 and tagged with its full length. For example, a 250-character name logs as its
// first 200 characters followed by "... (250 characters)".
std::string LoggedName(const char* name)
{
    size_t length = strlen(name);
    if (length <= kLoggedNameMax)
        return name;
    return std::string(name, kLoggedNameMax) + "... (" + std::to_string(length) + " characters)";
}

// Factor from map-file units to layout units. ReadItem applies it to positions and label offsets,
// and ReadDescription to bgpos and bgsize, so a file position of 3 becomes 60. Colours and font
// sizes are not scaled.
constexpr float kScale = 20;
// Positions beyond this (map units) are clamped: the layout works in floats
// and a hostile file must not push widgets to infinity.
constexpr float kMaxCoordinate = 1e6f;

// Byte count of everything the sandboxed Lua state holds. SandboxAlloc keeps `used` current and
// refuses growth past `limit`.
struct SandboxMemory {
    size_t used = 0;
    size_t limit = kMapFileMaxMemory;
};

// Lua allocator for the map sandbox. A zero new size frees the block. A request that grows a block
// is refused with null once the total would pass the limit, and shrinking is always allowed.
// `used` changes only when realloc succeeds. Example: with used 900 and a limit of 1000, growing a
// 100-byte block to 300 gives 900 - 100 + 300 = 1100, so it returns null and Lua raises a memory
// error.
void* SandboxAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* m = static_cast<SandboxMemory*>(ud);
    if (nsize == 0) {
        free(ptr);
        m->used -= osize;
        return nullptr;
    }
    if (nsize > osize && m->used - osize + nsize > m->limit)
        return nullptr;
    void* p = realloc(ptr, nsize);
    if (p)
        m->used = m->used - osize + nsize;
    return p;
}

// Instruction allowance for one map file, shared with CountHook through the registry key that
// RunJob sets.
struct Budget {
    long left = kMapFileMaxInstructions;
};
// Instructions between hook calls. CountHook charges this much at each call.
constexpr int kHookStep = 1000;

// Runs every kHookStep VM instructions and charges the budget found under "mapfile_budget". Once
// the allowance drops below zero it raises a Lua error, which unwinds to lua_cpcall in
// ReadMapDescription. With an allowance of 2500, the third call leaves -500 and raises.
void CountHook(lua_State* L, lua_Debug*)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "mapfile_budget");
    auto* b = static_cast<Budget*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (b && (b->left -= kHookStep) < 0)
        luaL_error(L, "the map file runs too long");
}

// Carries everything RunJob needs through the single light userdata that lua_cpcall passes.
// `result` starts at -1 and is set by RunJob to 0 (no usable description) or 1 (description read).
// It stays -1 when an error unwinds the call.
struct Job {
    const char* data;
    size_t size;
    const char* name;
    MapDescription* out;
    Budget* budget;
    int result;
};

// Turns a script number into a float that layout arithmetic can use. NaN and infinities become 0,
// and anything else is clamped to ±kMaxCoordinate: 3e7 gives 1e6.
float Finite(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<float>(std::clamp(v, -static_cast<double>(kMaxCoordinate), static_cast<double>(kMaxCoordinate)));
}

// Field `name` of the table at index t, raw (no metamethods), pushed.
void RawField(lua_State* L, int t, const char* name)
{
    // Rawget keeps a script's __index metamethods from running while fields are read. By then
    // RunJob has removed the count hook, so such code would run with no instruction limit.
    lua_pushstring(L, name);
    lua_rawget(L, t);
}

// A gvector field as three floats; false (out untouched) when absent or
// not a gvector.
bool VectorField(lua_State* L, int t, const char* name, float* out)
{
    // The pushed value is popped on every path, so the caller's stack is unchanged. The userdata
    // is only cast after IsGVector accepts it.
    RawField(L, t, name);
    bool ok = IsGVector(L, -1);
    if (ok) {
        const auto* v = static_cast<const GVector*>(lua_touserdata(L, -1));
        out[0] = Finite(v->x);
        out[1] = Finite(v->y);
        out[2] = Finite(v->z);
    }
    lua_pop(L, 1);
    return ok;
}

// Accepts only true numbers. A numeric string is not converted, because the type is checked rather
// than lua_isnumber.
bool NumberField(lua_State* L, int t, const char* name, double* out)
{
    RawField(L, t, name);
    bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok)
        *out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

// Copies with the Lua-reported length, so embedded zero bytes are kept. Numbers are not accepted
// as strings.
bool StringField(lua_State* L, int t, const char* name, std::string* out)
{
    RawField(L, t, name);
    bool ok = lua_type(L, -1) == LUA_TSTRING;
    if (ok) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        out->assign(s, len);
    }
    lua_pop(L, 1);
    return ok;
}

// Fields that are absent or of the wrong type leave the item's defaults in place. Positions are
// clamped twice, once raw and once after scaling. Example: x = 60000 passes the first clamp,
// becomes 1.2e6 after scaling, and ends at 1e6.
void ReadItem(lua_State* L, int t, MapItemDesc* item)
{
    float v[3];
    if (VectorField(L, t, "position", v))
        for (int i = 0; i < 3; ++i)
            item->position[i] = Finite(v[i] * kScale);
    if (VectorField(L, t, "label_offset", v))
        for (int i = 0; i < 3; ++i)
            item->labeloffset[i] = Finite(v[i] * kScale);
    // The colour is read as sRGB, converted to linear, and its alpha is forced to 1.
    if (VectorField(L, t, "color", v)) {
        float srgb[4] = {v[0], v[1], v[2], 1};
        SRGBToLinearColor(srgb, item->color);
        item->color[3] = 1;
    }
    double n;
    if (NumberField(L, t, "faction", &n))
        item->faction = qdSat(n);
    if (NumberField(L, t, "id", &n))
        item->id = qdSat(n);
    StringField(L, t, "desc", &item->desc);
    std::string s;
    if (StringField(L, t, "icon", &s))
        item->icon = s;
    if (StringField(L, t, "label", &s))
        item->label = s.substr(0, 15);
}

// Reads the returned table `t`. Entry 1 is the item array and entry 2 a flat list of 1-based item
// numbers taken in pairs. Named fields set the background and the font size.
void ReadDescription(lua_State* L, int t, const char* name, MapDescription* d)
{
    lua_rawgeti(L, t, 1);
    // The stack index of the items array is kept so each element can be fetched relative to it.
    // Length comes from lua_objlen, the array border.
    int items = lua_gettop(L);
    size_t count = lua_objlen(L, items);
    if (count > kMapMaxItems) {
        LogPrintf(GetGameLog(), "Map file %s has %zu items; only the first %zu are read\n", name, count,
                  kMapMaxItems);
        count = kMapMaxItems;
    }
    d->items.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // An element that is not a table leaves a default item in its slot, so item indices still
        // match the numbers in the connection list.
        lua_rawgeti(L, items, static_cast<int>(i + 1));
        if (lua_istable(L, -1))
            ReadItem(L, lua_gettop(L), &d->items[i]);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    lua_rawgeti(L, t, 2);
    if (lua_istable(L, -1)) {
        int conn = lua_gettop(L);
        size_t n = lua_objlen(L, conn);
        if (n > kMapMaxConnections) {
            LogPrintf(GetGameLog(), "Map file %s has %zu connection numbers; only the first %zu are read\n", name,
                      n, kMapMaxConnections);
            n = kMapMaxConnections;
        }
        n &= ~size_t(1);   // a trailing unpaired number is ignored
        d->connections.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            lua_rawgeti(L, conn, static_cast<int>(i + 1));
            // Connection numbers are converted to 0-based indices through qdSatAdd(..., -1), so
            // the pair {1, 3} becomes {0, 2}. A non-number reads as 0 and so becomes -1, which
            // LoadDescription drops as out of range.
            double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
            lua_pop(L, 1);
            d->connections.push_back(qdSatAdd(qdSat(v), -1));
        }
    }
    // Pops entry 2 whether or not it was a table.
    lua_pop(L, 1);

    float v[3];
    // bgcolor and fontsize are copied unscaled. bgpos and bgsize are scaled and stay optional, so
    // LoadDescription can tell when to fall back to the item bounds.
    if (VectorField(L, t, "bgcolor", v))
        std::copy(v, v + 3, d->bgcolor);
    if (VectorField(L, t, "fontsize", v))
        std::copy(v, v + 3, d->fontsize);
    if (VectorField(L, t, "bgpos", v))
        d->bgpos = std::array<float, 3>{Finite(v[0] * kScale), Finite(v[1] * kScale), Finite(v[2] * kScale)};
    if (VectorField(L, t, "bgsize", v))
        d->bgsize = std::array<float, 3>{Finite(v[0] * kScale), Finite(v[1] * kScale), Finite(v[2] * kScale)};
    std::string s;
    if (StringField(L, t, "bg", &s))
        d->bg = s;
    if (StringField(L, t, "bgblend", &s))
        d->bgblend = s;
}

// The names a map file sees: the vector constructor and pure functions
// only. No loaders, no file or OS access, no environment or metatable
// access, no pcall (it could swallow the instruction limit).
void PushEnvironment(lua_State* L)
{
    // These are looked up in the sandbox state's own globals, which RunJob filled from
    // luaopen_base and luaopen_math. A name missing there is stored as nil.
    static const char* const kBase[] = {"ipairs", "pairs", "next",   "select", "tonumber",
                                        "tostring", "type", "unpack", "error",  "assert"};
    lua_newtable(L);
    int env = lua_gettop(L);
    for (const char* name : kBase) {
        lua_getglobal(L, name);
        lua_setfield(L, env, name);
    }
    lua_getglobal(L, "gvector");
    lua_setfield(L, env, "gvector");
    // A copy of math, so the script's writes stay in its own table.
    lua_newtable(L);
    lua_getglobal(L, "math");
    if (lua_istable(L, -1)) {
        // Stack here: env, the new table, math, key. The key is duplicated so rawset into the new
        // table at -5 consumes one copy while lua_next keeps the other for the next step.
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -5);
        }
    }
    // Pops math, or whatever non-table value was found in its place. The new table, now on top,
    // becomes env.math.
    lua_pop(L, 1);
    lua_setfield(L, env, "math");
}

// Runs inside lua_cpcall, so load errors, runtime errors, the budget error and memory errors all
// come back as a status instead of escaping. It fills job->out and job->result.
int RunJob(lua_State* L)
{
    Job* job = static_cast<Job*>(lua_touserdata(L, 1));
    // Drops the light userdata, so the stack counts below hold only what the chunk returns.
    lua_settop(L, 0);
    // The sandbox's own state: only what the environment hands out.
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_math);
    lua_call(L, 0, 0);
    Luna<LuaGVector>::Register(L);
    // Must be stored before the hook is installed, because CountHook looks the budget up on every
    // call.
    lua_pushlightuserdata(L, job->budget);
    lua_setfield(L, LUA_REGISTRYINDEX, "mapfile_budget");
    lua_settop(L, 0);
    lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookStep);
    // A leading "@" makes Lua treat the chunk name as a file name in error messages.
    std::string chunk = std::string("@") + job->name;
    // Rethrows the load message so lua_cpcall returns it and ReadMapDescription logs it.
    if (luaL_loadbuffer(L, job->data, job->size, chunk.c_str()) != 0)
        lua_error(L);
    PushEnvironment(L);
    // The chunk's globals now resolve to the restricted environment rather than the state's
    // globals.
    lua_setfenv(L, -2);
    lua_call(L, 0, LUA_MULTRET);
    // Counting stops here; reading the description afterwards is not charged.
    lua_sethook(L, nullptr, 0, 0);
    int n = lua_gettop(L);
    // The last result is not the description: the one below it is.
    if (n < 2 || !lua_istable(L, n - 1)) {
        job->result = 0;
        return 0;
    }
    // The items array at index 1 is the one required part. Without it the job reports no
    // description.
    lua_rawgeti(L, n - 1, 1);
    bool items = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!items) {
        job->result = 0;
        return 0;
    }
    ReadDescription(L, n - 1, job->name, job->out);
    job->result = 1;
    return 0;
}

}  // namespace

// Runs map text in a fresh, memory-capped, instruction-limited Lua state and fills `out`. It
// returns -1 on refusal or error, 0 when the chunk returned no usable description and 1 when one
// was read. On anything but 1, `out` is left as an empty MapDescription.
int ReadMapDescription(const char* data, size_t size, const char* name, MapDescription* out)
{
    *out = MapDescription();
    // The shortened name is used both in log lines and as the chunk name, so Lua error messages
    // carry it too.
    std::string logged = LoggedName(name ? name : "?");
    name = logged.c_str();
    if (!data) {
        LogPrintf(GetGameLog(), "Map file %s has no data\n", name);
        return -1;
    }
    if (size > kMapFileMaxBytes) {
        LogPrintf(GetGameLog(), "Map file %s is %zu bytes, more than the %zu a map may have\n", name, size,
                  kMapFileMaxBytes);
        return -1;
    }
    // Precompiled Lua chunks start with the first byte of LUA_SIGNATURE. Such data is refused
    // before any state is made.
    if (size > 0 && data[0] == LUA_SIGNATURE[0]) {
        LogPrintf(GetGameLog(), "Map file %s is compiled Lua; only map text is read\n", name);
        return -1;
    }
    SandboxMemory memory;
    // A new state per file, with the counting allocator, so one file's memory use and globals
    // never reach another's.
    lua_State* L = lua_newstate(SandboxAlloc, &memory);
    if (!L) {
        LogPrintf(GetGameLog(), "Map file %s: no Lua state for it\n", name);
        return -1;
    }
    Budget budget;
    Job job{data, size, name, out, &budget, -1};
    int status = lua_cpcall(L, RunJob, &job);
    if (status != 0) {
        // After a failed lua_cpcall the error value is on top, and lua_tostring can give null if
        // it is not a string or number.
        const char* message = lua_gettop(L) > 0 ? lua_tostring(L, -1) : nullptr;
        LogPrintf(GetGameLog(), "Map file %s did not run: %s\n", name, message ? message : "unknown error");
        *out = MapDescription();
        job.result = -1;
    } else if (job.result != 1) {
        *out = MapDescription();
    }
    // Closing frees every block through SandboxAlloc. `out` holds only C++ copies, so it outlives
    // the state.
    lua_close(L);
    return job.result;
}

// Validates the path with rlIsSafeRelativeName, views the file, and passes its bytes to
// ReadMapDescription with the path as the map's name. It returns that call's result, or -1 when
// the name is refused or the file is not found.
int ReadMapFile(const char* path, MapDescription* out)
{
    *out = MapDescription();
    if (!path || !*path || !rlIsSafeRelativeName(path)) {
        LogPrintf(GetGameLog(), "Map file name \"%s\" refused: maps load only by relative names without \"..\"\n",
                  LoggedName(path ? path : "(null)").c_str());
        return -1;
    }
    RaylibView view;
    if (!rlViewFile(path, &view)) {
        LogPrintf(GetGameLog(), "Map file %s not found\n", LoggedName(path).c_str());
        return -1;
    }
    return ReadMapDescription(reinterpret_cast<const char*>(view.data), view.size, path, out);
}

// Looks the word up in a fixed table with a case-sensitive comparison. A null or unknown word
// gives 0.
uint32_t MapBlendFlags(const char* word)
{
    static const struct {
        const char* word;
        uint32_t flags;
    } kBlends[] = {{"one", 3}, {"srcalpha", 33}, {"premultiplied", 8193}, {"oneone", 1025}, {"destcolor", 65}};
    for (const auto& b : kBlends)
        if (word && strcmp(word, b.word) == 0)
            return b.flags;
    return 0;
}

// A name containing ".jpg" anywhere is used as is. Any other name gets the extension from the
// "fileExtension" parameter of the "map_bg_info" FX object, or "dds" when that is missing, so
// "nebula" becomes "nebula.dds".
std::string MapBackgroundName(const char* bg)
{
    if (strstr(bg, ".jpg"))
        return bg;
    const char* ext = nullptr;
    if (FXInfo* fx = GetFXInfo())
        if (FXInfoObject* o = fx->FindObject("map_bg_info"))
            ext = o->GetParam("fileExtension");
    // snprintf truncates the result to 1023 characters.
    char name[1024];
    snprintf(name, sizeof name, "%s.%s", bg, ext ? ext : "dds");
    return name;
}

// ---- The control --------------------------------------------------------------------

namespace {

// Colours in sRGB; LineStyle converts them to linear.
const float kLineColor[4] = {0.02f, 0.6f, 0.9f, 1};
const float kRouteColor[4] = {0, 1, 0.3f, 1};
const float kGridColor[4] = {0.4f, 0.4f, 0.4f, 1};
// A line's texture length is its length divided by this, so a line of 1280 units gets 2.
constexpr float kLineTextureLength = 640;
const char* const kRouteTexture = "textures/x_gradient_01.jpg";

// Packs four floats into a WndFloats record for SetProperty.
void SetColor(NQWnd* w, int code, float r, float g, float b, float a)
{
    float c[4] = {r, g, b, a};
    WndFloats rec{c};
    w->SetProperty(code, &rec);
}

void SetColor(NQWnd* w, int code, const float* rgba)
{
    float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    WndFloats rec{c};
    w->SetProperty(code, &rec);
}

void SetInt(NQWnd* w, int code, int32_t v) { w->SetProperty(code, &v); }

// Converts the sRGB colour into the line material, stores half the width, and sets the texture,
// which may be null.
void LineStyle(NQ2DLine* line, const float* srgb, float width, const char* texture)
{
    SRGBToLinearColor(srgb, line->m_material.diffuse);
    line->m_halfwidth = width / 2;
    line->SetTexture(texture);
}

// The placed widget under the pointer leaves before the widgets go. With
// the pointer over no widget the control is its own hovered child and stays
// so: its window still holds it as hovered, and a hover flag cleared under
// that record would leave the window manager pointing at a widget that
// believes it is not hovered.
void LeaveHoveredWidget(NQMapControl& map)
{
    if (map.m_hoveredchild != &map)
        map.ClearHoveredChild();
}

}  // namespace

NQMapControl::NQMapControl(CmdTarget* owner, NQWnd* parent) : GDialog(owner, parent)
{
    // Set before any map is loaded.
    m_pointertarget = 1;
}

NQMapControl::~NQMapControl()
{
    // Drag modes 1 and 2 take capture in OnMouseButton. Mode 10 is left to GDialog's handling, so
    // it is not released here.
    if (CmdTarget::capture == this && m_dragmode != 0 && m_dragmode != 10)
        ReleaseCapture();
    // Deletes every placed widget and record this control owns.
    Clear();
}

// Records a widget with its geometry in map units. Layout later turns these into screen positions.
// The record is owned by m_placed and returned so callers such as LoadDescription can keep it
// (m_lines).
NQMapControl::Placed* NQMapControl::Place(NQWnd* w, float x, float y, float z, float width, float height, float depth)
{
    auto* p = new Placed{w, x, y, z, width, height, depth};
    m_placed.push_back(p);
    return p;
}

// Deletes only the first record for `w`, then the widget itself. The hover pointer is moved back
// to the control first, so it never refers to a deleted widget.
void NQMapControl::Remove(NQWnd* w)
{
    for (size_t i = 0; i < m_placed.size(); ++i) {
        if (m_placed[i]->widget == w) {
            delete m_placed[i];
            m_placed.erase(m_placed.begin() + static_cast<long>(i));
            break;
        }
    }
    if (m_hoveredchild == w)
        m_hoveredchild = this;
    delete w;
}

// m_route and m_lines only point into the placed widgets and records, so they are simply emptied
// before those are deleted. Bounds reset to 0, which means the next LoadDescription's bounds
// always include the origin.
void NQMapControl::Clear()
{
    m_route.clear();
    m_lines.clear();
    m_itemmap.clear();
    m_items.clear();
    m_connections.clear();
    for (Placed* p : m_placed) {
        if (m_hoveredchild == p->widget)
            m_hoveredchild = this;
        delete p->widget;
        delete p;
    }
    m_placed.clear();
    m_min[0] = m_min[1] = m_max[0] = m_max[1] = 0;
    m_current = m_clicked = -1;
}

// Keys are stored as unsigned. A negative key such as -1 is converted before lookup, so it matches
// only an entry stored from the same bit pattern.
NQMapItem* NQMapControl::ItemOfKey(int key)
{
    auto it = m_itemmap.find(static_cast<unsigned>(key));
    return it == m_itemmap.end() ? nullptr : &m_items[it->second];
}

// Gives the first key in m_itemmap's iteration order, or false on an empty map.
bool NQMapControl::FirstKey(int* key) const
{
    if (m_itemmap.empty())
        return false;
    *key = static_cast<int>(m_itemmap.begin()->first);
    return true;
}

// A read result of 0 is not logged, but it still leaves an empty map like -1 does. Kind and base
// are kept either way, so later route and key handling use them.
int NQMapControl::LoadMap(int kind, const char* path, unsigned base)
{
    MapDescription d;
    int read = ReadMapFile(path, &d);
    if (read == 1)
        return LoadDescription(kind, d, base);
    if (read < 0)
        LogPrintf(GetGameLog(), "Unable to load map(%u,%s)!\n", static_cast<unsigned>(kind), path ? path : "(null)");
    LeaveHoveredWidget(*this);
    Clear();
    ClearRoute();
    m_kind = kind;
    m_base = base;
    return -1;
}

// Rebuilds every widget from `d`. The steps, in order: copy items, then centre them on the origin,
// keep valid connections, place the background, lines, icons and buttons, add the kind-2 grid,
// then fit zoom and pan. Focus is checked before Clear deletes the widgets, so it can be handed to
// the first item afterwards.
int NQMapControl::LoadDescription(int kind, const MapDescription& d, unsigned base)
{
    LeaveHoveredWidget(*this);
    bool hadFocus = CmdTarget::focus == this;
    for (Placed* p : m_placed)
        if (CmdTarget::focus == p->widget)
            hadFocus = true;
    Clear();
    m_kind = kind;
    m_base = base;

    m_items.resize(d.items.size());
    for (size_t i = 0; i < d.items.size(); ++i) {
        const MapItemDesc& s = d.items[i];
        NQMapItem& it = m_items[i];
        std::copy(s.position, s.position + 3, it.position);
        std::copy(s.labeloffset, s.labeloffset + 3, it.labeloffset);
        std::copy(s.color, s.color + 4, it.color);
        it.faction = s.faction;
        it.id = s.id;
        it.desc = s.desc;
        it.icon = s.icon;
        it.label = s.label.substr(0, 15);
        for (int a = 0; a < 2; ++a) {
            // Each item widens the bounds by 10 units on each side, starting from the zeroed
            // bounds. Example: a lone item at x = 100 gives min 0 and max 110.
            m_min[a] = std::min(m_min[a], it.position[a] - 10);
            m_max[a] = std::max(m_max[a], it.position[a] + 10);
        }
    }
    // Centring example: items at x 0 and 100 give bounds -10 to 110 and a centre of 50. The items
    // move to -50 and 50, and the bounds to -60 and 60.
    float centre[2] = {(m_min[0] + m_max[0]) / 2, (m_min[1] + m_max[1]) / 2};
    for (NQMapItem& it : m_items)
        for (int a = 0; a < 2; ++a)
            it.position[a] -= centre[a];
    for (int a = 0; a < 2; ++a) {
        m_min[a] -= centre[a];
        m_max[a] -= centre[a];
    }
    // Only pairs that name two items are kept.
    for (size_t i = 0; i + 1 < d.connections.size(); i += 2) {
        int a = d.connections[i], b = d.connections[i + 1];
        if (a >= 0 && b >= 0 && static_cast<size_t>(a) < m_items.size() && static_cast<size_t>(b) < m_items.size()) {
            m_connections.push_back(a);
            m_connections.push_back(b);
        }
    }

    // bgpos is in the file's coordinates, so it is shifted by the same centre as the items, with z
    // left as is. Without bgpos or bgsize the background covers the item bounds.
    if (d.bg) {
        std::string name = MapBackgroundName(d.bg->c_str());
        auto* icon = new NQIcon(name.c_str(), this, this);
        icon->Disable(true);
        float srgb[4] = {d.bgcolor[0], d.bgcolor[1], d.bgcolor[2], 1};
        icon->SetForeColor(srgb);
        if (d.bgblend)
            SetInt(icon, PROP_MATERIAL_FLAGS, static_cast<int32_t>(MapBlendFlags(d.bgblend->c_str())));
        float pos[3] = {0, 0, 0}, size[3] = {0, 0, 0};
        if (d.bgpos) {
            pos[0] = (*d.bgpos)[0] - centre[0];
            pos[1] = (*d.bgpos)[1] - centre[1];
            pos[2] = (*d.bgpos)[2];
        } else {
            pos[0] = m_min[0];
            pos[1] = m_min[1];
            pos[2] = 0;
        }
        if (d.bgsize) {
            std::copy(d.bgsize->begin(), d.bgsize->end(), size);
        } else {
            size[0] = m_max[0] - m_min[0];
            size[1] = m_max[1] - m_min[1];
            size[2] = 0;
        }
        Place(icon, pos[0], pos[1], pos[2], size[0], size[1], size[2]);
        // Bounds grow to hold the background, including when a size is negative, since both pos
        // and pos + size are compared.
        for (int a = 0; a < 2; ++a) {
            m_min[a] = std::min({m_min[a], pos[a], pos[a] + size[a]});
            m_max[a] = std::max({m_max[a], pos[a], pos[a] + size[a]});
        }
    }

    // One line per kept connection, starting at the first item with a signed extent, so width and
    // height can be negative.
    for (size_t i = 0; i + 1 < m_connections.size(); i += 2) {
        const float* p0 = m_items[static_cast<size_t>(m_connections[i])].position;
        const float* p1 = m_items[static_cast<size_t>(m_connections[i + 1])].position;
        auto* line = new NQ2DLine(true, this, this);
        line->Disable(true);
        float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
        line->m_texturelength = std::sqrt(dx * dx + dy * dy) / kLineTextureLength;
        LineStyle(line, kLineColor, 2, nullptr);
        m_lines.push_back(Place(line, p0[0], p0[1], p0[2], dx, dy, p1[2] - p0[2]));
        // The null keeps m_lines aligned with m_connections: the pair at c and c + 1 has its line
        // record at m_lines[c]. BuildRouteUniverse relies on this.
        m_lines.push_back(nullptr);
    }

    for (size_t i = 0; i < m_items.size(); ++i) {
        NQMapItem& it = m_items[i];
        // The dimmed colour scales alpha too, so an alpha of 1 becomes 0.4.
        for (int c = 0; c < 4; ++c)
            it.dimmed[c] = it.color[c] * 0.4f;
        const float* p = it.position;
        if (it.icon) {
            auto* icon = new NQIcon(it.icon->c_str(), this, this);
            icon->Disable(true);
            SetColor(icon, PROP_FORECOLOR, 1, 1, 1, 1);
            SetInt(icon, PROP_ORIENTATION, 0);
            SetInt(icon, PROP_MATERIAL_FLAGS, 33);
            Place(icon, p[0] - 10, p[1] - 10, p[2], 20, 20, 0);
        }
        NQButton* button;
        int key;
        // Kind-2 keys are base * 256 + id through qdSatAdd: base 3 and id 5 give key 773, and (773
        // - 1) / 256 gives 3 back in the route code. The idle background alpha is 0, and hovering
        // shows alpha 0.4.
        if (kind == 2) {
            it.color[3] = 0.4f;
            it.dimmed[3] = 0;
            button = new NQButton(nullptr, this, this, "");
            SetInt(button, PROP_ORIENTATION, 0);
            button->SetFlags(button->m_flags | WF_LONGPRESS);
            key = qdSatAdd(it.id, static_cast<long long>(base) * 256);
            SetColor(button, PROP_BACKCOLOR, it.dimmed);
            SetColor(button, PROP_HOVER_COLOR, it.color);
            Place(button, p[0] - 10, p[1] - 10, p[2], 20, 20, 0);
        } else {
            // For the other kinds the key is the item index. The label is centred horizontally on
            // position plus offset, using the measured text width.
            std::fill(it.dimmed, it.dimmed + 4, 0.0f);
            if (!it.label.empty()) {
                auto* text = new CTextDraw(it.label.c_str(), this, this, 0, 0, d.fontsize[0], d.fontsize[1]);
                float width = text->GetTextWidth();
                Place(text, p[0] + it.labeloffset[0] - width / 2, p[1] + it.labeloffset[1] - 0.4f * d.fontsize[1],
                      p[2] + it.labeloffset[2], width, d.fontsize[1], d.fontsize[2]);
            }
            button = new NQButton(nullptr, this, this, "images/nav_selection.png");
            SetInt(button, PROP_ORIENTATION, 128);
            key = static_cast<int>(i);
            SetColor(button, PROP_HOVER_COLOR, 0, 1, 0, 1);
            SetColor(button, PROP_BACKCOLOR, 0, 0, 0, 0);
            Place(button, p[0] - 15, p[1] - 15, p[2], 30, 30, 0);
        }
        // Stores the key as the button id with sign extension. OnCommand narrows it back to the
        // same int.
        button->SetId(static_cast<uint64_t>(static_cast<int64_t>(key)));
        float zero[3] = {0, 0, 0};
        WndFloats offset{zero};
        button->SetProperty(PROP_3D_OFFSET, &offset);
        SetInt(button, PROP_MATERIAL_FLAGS, 33);
        SetInt(button, PROP_SEGMENT_MODE, 0);
        button->m_state.hoverset = 1;
        it.button = button;
        // When two items share a key the later one wins, and ItemOfKey can no longer reach the
        // earlier one.
        m_itemmap[static_cast<unsigned>(key)] = i;
    }

    if (kind == 2) {
        SetFlags(m_flags | WF_LONGPRESS);
        // The bounds are split into 16 cells per axis with 17 lines each way. Columns get the
        // letters A to P and rows 1 to 16, each set one step outside the minimum edge.
        float step[2] = {(m_max[0] - m_min[0]) / 16, (m_max[1] - m_min[1]) / 16};
        for (int k = 0; k <= 16; ++k) {
            auto* h = new NQ2DLine(false, this, this);
            h->Disable(true);
            LineStyle(h, kGridColor, 1, nullptr);
            Place(h, m_min[0], m_min[1] + k * step[1], 0, m_max[0] - m_min[0], 0, 0);
            auto* v = new NQ2DLine(false, this, this);
            v->Disable(true);
            LineStyle(v, kGridColor, 1, nullptr);
            Place(v, m_min[0] + k * step[0], m_min[1], 0, 0, m_max[1] - m_min[1], 0);
        }
        for (int k = 0; k < 16; ++k) {
            char letter[2] = {static_cast<char>('A' + k), 0};
            auto* col = new NQLabel(letter, this, this);
            col->Disable(true);
            Place(col, m_min[0] + k * step[0], m_min[1] - step[1], 0, 20, 20, 0);
            char number[8];
            snprintf(number, sizeof number, "%u", static_cast<unsigned>(k + 1));
            auto* row = new NQLabel(number, this, this);
            row->Disable(true);
            row->SetAlignment(TA_CENTRE);
            Place(row, m_min[0] - step[0], m_min[1] + (k + 1) * step[1], 0, 20, 20, 0);
        }
        m_max[0] += 2;
        m_max[1] += 2;
    } else {
        SetFlags(m_flags & ~WF_LONGPRESS);
    }

    m_centre[0] = (m_min[0] + m_max[0]) / 2;
    m_centre[1] = (m_min[1] + m_max[1]) / 2;
    m_pan[0] = -m_centre[0];
    m_pan[1] = -m_centre[1];
    float cw = m_max[0] - m_min[0], ch = m_max[1] - m_min[1];
    // Zoom fits both axes into the control's current size: a 800×600 control with 400×200 of
    // content gets min(2, 3) = 2. Layout then clamps the zoom to the range 0.5 to 4.
    m_zoom = std::min(cw > 0 ? m_size[0] / cw : 1.0f, ch > 0 ? m_size[1] / ch : 1.0f);
    Layout();

    // Focus moves to the first item only for kinds other than 1, and only when the control or one
    // of its widgets held focus before the reload.
    if (kind != 1 && hadFocus && !m_itemmap.empty())
        FocusFirstItem();
    return 1;
}

// Notify may destroy the control. The weak_ptr to m_life detects that, and the method returns
// without touching members. It returns false only when there is no item, which lets SetFocus fall
// back.
bool NQMapControl::FocusFirstItem()
{
    int key;
    if (!FirstKey(&key))
        return false;
    m_focused = key;
    std::weak_ptr<int> life = m_life;
    Notify(MAPCMD_FOCUS, key);
    if (life.expired())
        return true;
    if (NQMapItem* it = ItemOfKey(key))
        it->button->CmdTarget::SetFocus();
    return true;
}

void NQMapControl::Layout()
{
    if (!(m_zoom >= 0.5f))   // also NaN
        m_zoom = 0.5f;
    if (m_zoom > 4)
        m_zoom = 4;
    for (int a = 0; a < 2; ++a) {
        // `half` is half the viewport in map units. Content smaller than the viewport is centred.
        // Otherwise pan is clamped so neither content edge leaves a gap. Example: a size of 800 at
        // zoom 2 gives half 200, and with bounds ±300 the pan is kept within -100 to 100.
        float half = m_size[a] / 2 / m_zoom;
        if ((m_max[a] - m_min[a]) * m_zoom < m_size[a]) {
            m_pan[a] = -m_centre[a];
        } else {
            if (m_min[a] + m_pan[a] > -half)
                m_pan[a] = -half - m_min[a];
            if (half > m_max[a] + m_pan[a])
                m_pan[a] = half - m_max[a];
        }
    }
    for (Placed* p : m_placed) {
        // Screen position is (map + pan) × zoom from the control's centre. Start edges are floored
        // and end edges rounded, and the size is their difference, so reversed lines get negative
        // sizes.
        float sx = std::floor((p->x + m_pan[0]) * m_zoom + m_pos[0] + m_size[0] / 2);
        float sy = std::floor((p->y + m_pan[1]) * m_zoom + m_pos[1] + m_size[1] / 2);
        float ex = std::round((p->x + p->width + m_pan[0]) * m_zoom + m_pos[0] + m_size[0] / 2);
        float ey = std::round((p->y + p->height + m_pan[1]) * m_zoom + m_pos[1] + m_size[1] / 2);
        p->widget->SetPosition(sx, sy);
        p->widget->SetSize(ex - sx, ey - sy);
        float textsize = ey - sy;
        // Text scales with the widget's screen height. A label 10 units high at zoom 2 gets font
        // size 20.
        p->widget->SetProperty(PROP_FONTSIZE, &textsize);
    }
}

void NQMapControl::SetSize(float width, float height)
{
    GDialog::SetSize(width, height);
    // Re-lays out with the current zoom and pan; the zoom is not fitted again.
    Layout();
}

// ---- Route ----------------------------------------------------------------------------

void NQMapControl::ClearRoute()
{
    // m_route is emptied before its widgets are deleted. Lines flipped by BuildRouteUniverse keep
    // their reversed geometry; only the style goes back to the default.
    std::vector<NQWnd*> route;
    route.swap(m_route);
    for (NQWnd* w : route)
        Remove(w);
    for (Placed* p : m_lines)
        if (p)
            LineStyle(static_cast<NQ2DLine*>(p->widget), kLineColor, 2, nullptr);
}

void NQMapControl::SetRoute(const int* keys, size_t count)
{
    // Keys are read in pairs. A null array only clears the old route.
    ClearRoute();
    if (!keys)
        count = 0;
    if (m_kind == 1)
        BuildRouteUniverse(keys, count);
    else
        BuildRouteSector(keys, count);
}

namespace {

// Fractional part taken toward minus infinity: -0.3 gives 0.7.
float Fraction(float v) { return v - std::floor(v); }

}  // namespace

void NQMapControl::BuildRouteUniverse(const int* keys, size_t count)
{
    float offset = 0;
    for (size_t i = 0; i + 1 < count; i += 2) {
        // Each key is turned into a number (key - 1) / 256, which is compared directly with the
        // item indices in m_connections: keys 257 and 513 give 1 and 2. A pair in the same group
        // is skipped.
        long long a = (static_cast<long long>(keys[i]) - 1) / 256;
        long long b = (static_cast<long long>(keys[i + 1]) - 1) / 256;
        if (a == b)
            continue;
        size_t found = m_connections.size();
        bool reversed = false;
        for (size_t c = 0; c + 1 < m_connections.size(); c += 2) {
            if (m_connections[c] == a && m_connections[c + 1] == b) {
                found = c;
                break;
            }
            if (m_connections[c] == b && m_connections[c + 1] == a) {
                found = c;
                reversed = true;
                break;
            }
        }
        if (found >= m_connections.size())
            return;   // no connection: the route stops here, without a layout
        Placed* p = m_lines[found];
        auto* line = static_cast<NQ2DLine*>(p->widget);
        // A line found in the other direction is flipped to start at its other end, and its pair
        // is swapped, so the same direction matches unreversed next time.
        if (reversed) {
            p->x += p->width;
            p->y += p->height;
            p->width = -p->width;
            p->height = -p->height;
            std::swap(m_connections[found], m_connections[found + 1]);
        }
        LineStyle(line, kRouteColor, 3, kRouteTexture);
        // The texture phases chain along the route. A texture length of 0.25 gives 2.5, whose
        // fraction is 0.5, so the next line starts at phase Fraction(-0.5) = 0.5.
        line->m_phase = Fraction(offset);
        offset -= Fraction(line->m_texturelength * 10);
    }
    Layout();
}

void NQMapControl::BuildRouteSector(const int* keys, size_t count)
{
    float offset = 0;
    bool first = true;
    for (size_t i = 0; i + 1 < count; i += 2) {
        // Only pairs whose first key decodes to m_base are drawn. The second key only has to name
        // an item.
        long long system = (static_cast<long long>(keys[i]) - 1) / 256;
        if (system != static_cast<long long>(m_base))
            continue;
        NQMapItem* a = ItemOfKey(keys[i]);
        NQMapItem* b = ItemOfKey(keys[i + 1]);
        if (!a || !b)
            continue;
        float dx = b->position[0] - a->position[0], dy = b->position[1] - a->position[1];
        auto* line = new NQ2DLine(true, this, this);
        line->Disable(true);
        line->m_texturelength = std::sqrt(dx * dx + dy * dy) / kLineTextureLength;
        LineStyle(line, kRouteColor, 2.5f, kRouteTexture);
        line->m_phase = Fraction(offset);
        offset -= Fraction(line->m_texturelength * 10);
        Place(line, a->position[0], a->position[1], a->position[2], dx, dy, 0);
        m_route.push_back(line);
        // The first drawn pair marks both ends. Later pairs mark only their second end, so three
        // pairs give four blips.
        for (NQMapItem* end : {a, b}) {
            if (end == a && !first)
                continue;
            auto* blip = new NQIcon("images/hud_radar_blip.gtx", this, this);
            blip->Disable(true);
            Place(blip, end->position[0] - 5, end->position[1] - 5, end->position[2], 10, 10, 0);
            m_route.push_back(blip);
        }
        first = false;
    }
    Layout();
}

// ---- Selection and colours --------------------------------------------------------------

void NQMapControl::SelectKey(int key)
{
    // Reselecting the clicked key does nothing, not even a refresh.
    if (key == m_clicked)
        return;
    NQMapItem* old = ItemOfKey(m_clicked);
    if (m_kind == 2) {
        // In kind 2 the current item keeps the colours RefreshHighlight gives it, so the old and
        // new selections are recoloured only when they are not the current item.
        if (old && m_clicked != m_current) {
            SetColor(old->button, PROP_HOVER_COLOR, old->color);
            SetColor(old->button, PROP_BACKCOLOR, old->dimmed);
        }
        m_clicked = key;
        if (NQMapItem* it = ItemOfKey(key); it && key != m_current) {
            SetColor(it->button, PROP_HOVER_COLOR, 1, 1, 0, 0.8f);
            SetColor(it->button, PROP_BACKCOLOR, 1, 1, 0, 0.6f);
        }
    } else {
        if (old)
            SetColor(old->button, PROP_BACKCOLOR, old->dimmed);
        m_clicked = key;
        if (NQMapItem* it = ItemOfKey(key))
            SetColor(it->button, PROP_BACKCOLOR, 1, 1, 0, 1);
    }
    // Reapplies the current and clicked highlights over whatever the steps above changed.
    RefreshHighlight();
}

void NQMapControl::SetCurrentKey(int key)
{
    m_current = key;
    RefreshHighlight();
}

void NQMapControl::RefreshHighlight()
{
    NQMapItem* current = ItemOfKey(m_current);
    NQMapItem* clicked = ItemOfKey(m_clicked);
    if (m_kind == 2) {
        if (current) {
            const float green[4] = {0, 1, 0, 1};
            std::copy(green, green + 4, current->color);
            std::copy(green, green + 4, current->dimmed);
            SetColor(current->button, PROP_HOVER_COLOR, 0, 1, 0, 0.8f);
            SetColor(current->button, PROP_BACKCOLOR, 0, 1, 0, 0.6f);
        }
        if (clicked && m_clicked != m_current) {
            SetColor(clicked->button, PROP_HOVER_COLOR, 1, 1, 0, 0.8f);
            SetColor(clicked->button, PROP_BACKCOLOR, 1, 1, 0, 0.6f);
        }
    } else {
        // For other kinds the clicked colour is set first, so when clicked and current are the
        // same key, red wins.
        if (clicked)
            SetColor(clicked->button, PROP_BACKCOLOR, 1, 1, 0, 1);
        if (current)
            SetColor(current->button, PROP_BACKCOLOR, 1, 0, 0, 1);
    }
}

// Gives the item a new base colour: alpha 0.6 when hovered and 0.25 when idle. It then refreshes,
// so any selection or current highlight stays on top. Unknown keys are ignored, and `rgb` needs
// three floats.
void NQMapControl::SetItemColor(int key, const float* rgb)
{
    NQMapItem* it = ItemOfKey(key);
    if (!it)
        return;
    const float color[4] = {rgb[0], rgb[1], rgb[2], 0.6f};
    const float dimmed[4] = {rgb[0], rgb[1], rgb[2], 0.25f};
    std::copy(color, color + 4, it->color);
    std::copy(dimmed, dimmed + 4, it->dimmed);
    SetColor(it->button, PROP_HOVER_COLOR, color);
    SetColor(it->button, PROP_BACKCOLOR, dimmed);
    RefreshHighlight();
}

// ---- Input ---------------------------------------------------------------------------------

void NQMapControl::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    // The button id carries the key, as set in LoadDescription.
    const int key = static_cast<int>(static_cast<int64_t>(id));
    switch (code) {
    case CMD_CLICK:
    case CMD_LONG_PRESS:
        m_focused = key;
        SelectKey(key);
        // Only `a` is forwarded; the command code becomes MAPCMD_CLICK or MAPCMD_LONGPRESS.
        if (owner)
            owner->OnCommand(id, code == CMD_CLICK ? MAPCMD_CLICK : MAPCMD_LONGPRESS, a);
        return;
    case CMD_MOUSE_ENTER: {
        // The FOCUS notification may destroy the control, so ENTER is sent only if it survived.
        std::weak_ptr<int> life = m_life;
        Notify(MAPCMD_FOCUS, key);
        if (!life.expired())
            Notify(MAPCMD_ENTER, key);
        return;
    }
    case CMD_MOUSE_LEAVE:
        Notify(MAPCMD_LEAVE, key);
        return;
    default:
        NQWnd::OnCommand(id, code, a, b);
    }
}

void NQMapControl::FocusKey(int key)
{
    m_focused = key;
    // Focusing the button may run code that destroys the control. The weak_ptr is taken first so
    // the notification is skipped in that case.
    std::weak_ptr<int> life = m_life;
    if (NQMapItem* it = ItemOfKey(key))
        it->button->CmdTarget::SetFocus();
    if (!life.expired())
        Notify(MAPCMD_FOCUS, key);
}

// Looks for a key up to 16 steps away from the focused key, then a second time from a wrapped
// start. Example: from 773, Left tries 772 down to 757, then restarts at 789 and tries 788 down to
// 773. Up steps by 16 from 757 down to 517, then restarts at 1029. Unsigned arithmetic wraps
// harmlessly, and the key counts as handled even when nothing is found.
int NQMapControl::NavigateSector(int key)
{
    int step;
    unsigned restart;
    const unsigned focused = static_cast<unsigned>(m_focused);
    switch (key) {
    case InputCode::LeftArrow:
    case InputCode::DPadLeft:
        step = -1;
        restart = focused + 16;
        break;
    case InputCode::RightArrow:
    case InputCode::DPadRight:
        step = 1;
        restart = focused - 16;
        break;
    case InputCode::UpArrow:
    case InputCode::DPadUp:
        step = -16;
        restart = focused + 256;
        break;
    default:
        step = 16;
        restart = focused - 256;
        break;
    }
    for (unsigned from : {focused, restart}) {
        unsigned k = from;
        for (int i = 0; i < 16; ++i) {
            k += static_cast<unsigned>(step);
            if (m_itemmap.count(k)) {
                FocusKey(static_cast<int>(k));
                return 1;
            }
        }
    }
    return 1;
}

int NQMapControl::NavigateOther(int key)
{
    switch (key) {
    case InputCode::LeftArrow:
    case InputCode::UpArrow:
    case InputCode::DPadUp:
    case InputCode::DPadLeft:
        // Keys cycle through 0 to 29. Left or Up from 0, or from anything out of range, gives 29.
        // Right or Down from 29 gives 0. Tab falls to the default case and only refocuses the
        // current key.
        m_focused = m_focused <= 0 || m_focused > 29 ? 29 : m_focused - 1;
        break;
    case InputCode::RightArrow:
    case InputCode::DownArrow:
    case InputCode::DPadDown:
    case InputCode::DPadRight:
        m_focused = m_focused >= 29 || m_focused < 0 ? 0 : m_focused + 1;
        break;
    default:
        break;
    }
    // m_focused changes even when no item has the new key; focus and the notification follow only
    // when one does.
    if (NQMapItem* it = ItemOfKey(m_focused)) {
        std::weak_ptr<int> life = m_life;
        it->button->CmdTarget::SetFocus();
        if (!life.expired())
            Notify(MAPCMD_FOCUS, m_focused);
    }
    return 1;
}

int NQMapControl::OnKey(int key, int down, uint32_t mods)
{
    if (!down)
        return GDialog::OnKey(key, down, mods);
    switch (key) {
    case InputCode::Escape:
    case InputCode::JoyButtonB:
        // Escape or B hands focus back to the parent and consumes the key.
        if (m_parent)
            m_parent->SetFocus();
        return 1;
    case InputCode::LeftArrow:
    case InputCode::RightArrow:
    case InputCode::UpArrow:
    case InputCode::DownArrow:
    case InputCode::DPadLeft:
    case InputCode::DPadRight:
    case InputCode::DPadUp:
    case InputCode::DPadDown:
        return m_kind == 2 ? NavigateSector(key) : NavigateOther(key);
    case InputCode::Tab:
        if (m_kind == 2)
            FocusKey(m_focused);
        else
            NavigateOther(key);
        return 1;
    case InputCode::FocusBack:
    case InputCode::FocusForward:
    case InputCode::L1:
    case InputCode::R1:
        // Focus-cycling keys skip GDialog and go to the NQWnd handling.
        return NQWnd::OnKey(key, down, mods);
    case InputCode::JoyButtonX:
        if (m_kind == 2) {
            std::weak_ptr<int> life = m_life;
            GDialog::OnKey(key, down, mods);
            if (life.expired())
                return 1;
            // After GDialog handles X, focus goes to the clicked key if it still names an item, or
            // otherwise to key 0. Each step that may destroy the control is checked through
            // m_life.
            m_focused = ItemOfKey(m_clicked) ? m_clicked : 0;
            Notify(MAPCMD_FOCUS, m_focused);
            if (life.expired())
                return 1;
            if (NQMapItem* it = ItemOfKey(m_focused))
                it->button->CmdTarget::SetFocus();
            return 1;
        }
        return GDialog::OnKey(key, down, mods);
    default:
        return GDialog::OnKey(key, down, mods);
    }
}

CmdTarget* NQMapControl::SetFocus()
{
    // When an item takes focus, the focus held before the call is returned. With no items, the
    // base SetFocus decides.
    CmdTarget* previous = CmdTarget::focus;
    if (!FocusFirstItem())
        return CmdTarget::SetFocus();
    return previous;
}

namespace {

// Bits in `buttons` that OnMouseButton treats as single wheel steps.
constexpr uint32_t kWheelUp = 0x80, kWheelDown = 0x40;

}  // namespace

int NQMapControl::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // Left-button events and drag mode 10 belong to GDialog.
    if ((buttons & MB_LEFT) || m_dragmode == 10)
        return GDialog::OnMouseButton(buttons, flags, x, y);
    if (m_dragmode == 0) {
        if (!(buttons & MB_DOWN))
            return 0;
        m_dragpoint[0] = x;
        m_dragpoint[1] = y;
        // Right press starts a pan drag (mode 1) and middle press a zoom drag (mode 2), both with
        // capture. A wheel step changes zoom by 0.1, and Layout clamps it to the range 0.5 to 4.
        if (buttons & MB_RIGHT) {
            m_dragmode = 1;
            SetCapture();
        } else if (buttons & MB_MIDDLE) {
            m_dragmode = 2;
            SetCapture();
        } else if (buttons & kWheelUp) {
            m_zoom += 0.1f;
            Layout();
        } else if (buttons & kWheelDown) {
            m_zoom -= 0.1f;
            Layout();
        }
        return 1;
    }
    // In drag mode 1 or 2, any non-left event, such as the release, ends the drag and drops
    // capture.
    m_dragmode = 0;
    if (CmdTarget::capture == this)
        ReleaseCapture();
    return 1;
}

int NQMapControl::OnMouseMove(uint32_t flags, float x, float y)
{
    if (m_dragmode != 1 && m_dragmode != 2)
        return GDialog::OnMouseMove(flags, x, y);
    float dx = x - m_dragpoint[0], dy = y - m_dragpoint[1];
    m_dragpoint[0] = x;
    m_dragpoint[1] = y;
    if (m_dragmode == 1) {
        // Pointer pixels are divided by zoom, so the map follows the pointer: 10 pixels at zoom 2
        // pans 5 units.
        m_pan[0] += dx / m_zoom;
        m_pan[1] += dy / m_zoom;
    } else {
        // Every 1024 pixels of horizontal drag adds 1 to the zoom.
        m_zoom += dx / 1024;
    }
    Layout();
    return 1;
}

void NQMapControl::OnMouseLeave()
{
    NQWnd::OnMouseLeave();
    // Key -1 tells the owner that the pointer has left the whole map rather than one item.
    Notify(MAPCMD_LEAVE, -1);
}
