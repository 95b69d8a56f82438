// The navigation map element "navmap": a canvas element whose widget holds
// an NQiupNavmap, which holds the star map (NQMapControl). Map files load
// through UNIMAP / SECTORMAP or the Lua function LoadNavmap; SetNavmapPath
// draws a route. The map control's owner commands become the element's
// callbacks:
//
//   1000 / 1001  CLICK_CB(element, key, status)   (long press: status 'L')
//   65517        LEAVEITEM_CB(element, key % 16, key / 16)
//   65518        ENTERITEM_CB(element, key % 16, key / 16)
//   65519        MOUSEOVER_CB(element, key, description or null)
//
// The record (element, widget) lives from CREATE to DESTROY and is found
// through a registry keyed by the element; NAVMAP_DATA names it in the
// element's table only for listings, as scripts can overwrite attributes.
// Callbacks may destroy the element: after each one the record is looked
// up again before anything of it is touched. Game thread only.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <lua.hpp>

#include "iup/icpi.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "iup/qd_mapctrl.h"
#include "iup/qdwidgets.h"
#include "nq/input/inputcode.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqbutton.h"

namespace {

// Keys a script may give SetNavmapPath at once.
constexpr size_t kMaxRouteKeys = 65536;
constexpr int kMaxSystem = (INT_MAX - 255) / 256;
// The pad key that hands the focus into the map, as JoyButtonA does.
constexpr int kPadFocusKey = 7959;
constexpr uint32_t kStatusJoy = 0x10000000;
constexpr uint32_t kStatusLong = 0x1000000;

class NQiupNavmap;

struct NavmapData {
    char empty[1] = {0};   // what NAVMAP_DATA reads as: ""
    Ihandle* element = nullptr;
    NQiupNavmap* widget = nullptr;
};

std::map<Ihandle*, NavmapData*> gRecords;

NavmapData* Data(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it == gRecords.end() ? nullptr : it->second;
}

using ElementFn = int (*)(Ihandle*);
using ElementHandleFn = int (*)(Ihandle*, Ihandle*);
using KeyTextFn = int (*)(Ihandle*, int, char*);
using TwoIntsFn = int (*)(Ihandle*, int, int);

template <typename Fn>
Fn Function(const char* name, const char* attribute)
{
    return qdCallbackFind<Fn>(name, attribute);
}

// A callback named in the element's own table.
template <typename Fn>
Fn OwnCallback(Ihandle* e, const char* attribute)
{
    const char* name = iupGetOwnEnv(e, attribute);
    return name ? Function<Fn>(name, attribute) : nullptr;
}

class NQiupNavmap : public NQWnd {
public:
    NQiupNavmap(CmdTarget* owner, NQWnd* parent, NavmapData* record)
        : NQWnd(owner, parent, static_cast<WndKind>(13)), m_record(record)
    {
        m_flags |= WF_FOCUSABLE;
        m_map = new NQMapControl(this, this);
        m_map->Show(true);
    }
    ~NQiupNavmap() override
    {
        m_map->owner = nullptr;   // its last words would reach a half-gone owner
        delete m_map;
    }

    void SetPosition(float x, float y) override
    {
        NQWnd::SetPosition(x, y);
        m_map->SetPosition(x, y);
    }
    void SetSize(float width, float height) override
    {
        NQWnd::SetSize(width, height);
        m_map->SetSize(width, height);
    }
    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    void OnFocusLost() override;
    CmdTarget* SetFocus() override;

    NQMapControl* m_map;
    NavmapData* m_record;
    bool m_losingfocus = false;   // inside OnFocusLost

private:
    // The element while it still has this widget; null once a callback
    // destroyed it.
    Ihandle* Element() const;
    // The element of the parent widget (the canvas), the way inherited
    // callbacks are found.
    Ihandle* ParentElement() const { return m_parent ? qdWndLookupFindWnd(m_parent) : nullptr; }
    // An orphan's owner (the canvas widget) may be gone.
    void DropOwnerIfOrphan()
    {
        if (!m_parent)
            owner = nullptr;
    }
};

Ihandle* NQiupNavmap::Element() const
{
    for (const auto& [e, d] : gRecords)
        if (d->widget == this)
            return e;
    return nullptr;
}

void NQiupNavmap::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    DropOwnerIfOrphan();
    const int key = static_cast<int>(a.Int());
    switch (code) {
    case MAPCMD_CLICK:
    case MAPCMD_LONGPRESS: {
        Ihandle* e = Element();
        auto cb = e ? OwnCallback<KeyTextFn>(e, "CLICK_CB") : nullptr;
        if (!cb)
            return;
        uint32_t state = GetInputStateFlags();
        if (a.Int() == InputCode::JoyButtonA)
            state |= kStatusJoy;
        if (code == MAPCMD_LONGPRESS)
            state |= kStatusLong;
        char status[18];
        qdMouseStatusString(status, state);
        cb(e, static_cast<int>(static_cast<int64_t>(id)), status);
        return;
    }
    case MAPCMD_LEAVE: {
        if (Ihandle* pe = ParentElement()) {
            if (auto cb = qdCallbackAs<TwoIntsFn>(pe, "LEAVEITEM_CB")) {
                std::weak_ptr<int> life = m_map->m_life;
                cb(pe, key % 16, key / 16);
                if (life.expired())
                    return;
            }
        }
        NQWnd::OnCommand(id, code, a, b);
        return;
    }
    case MAPCMD_ENTER: {
        Ihandle* pe = ParentElement();
        if (auto cb = pe ? qdCallbackAs<TwoIntsFn>(pe, "ENTERITEM_CB") : nullptr)
            cb(pe, key % 16, key / 16);
        return;
    }
    case MAPCMD_FOCUS: {
        Ihandle* e = Element();
        auto cb = e ? OwnCallback<KeyTextFn>(e, "MOUSEOVER_CB") : nullptr;
        if (!cb)
            return;
        NQMapItem* item = m_map->ItemOfKey(key);
        cb(e, key, item ? const_cast<char*>(item->desc.c_str()) : nullptr);
        return;
    }
    default:
        NQWnd::OnCommand(id, code, a, b);
    }
}

int NQiupNavmap::OnKey(int key, int down, uint32_t mods)
{
    if (down && (key == InputCode::JoyButtonA || key == kPadFocusKey)) {
        if (!m_map->FocusFirstItem())
            m_map->SetFocus();
        return 1;
    }
    return NQWnd::OnKey(key, down, mods);
}

// A widget whose element a focus-lost callback destroyed: the focus holder
// is told CMD_FOCUS right after OnFocusLost returns, so it is deleted then,
// through its owner, instead of under its own running code.
struct Reaper : CmdTarget {
    void OnCommand(uint64_t, int, CmdArg, CmdArg) override
    {
        std::vector<NQiupNavmap*> doomed;
        doomed.swap(pending);
        for (NQiupNavmap* w : doomed)
            delete w;
    }
    int OnChar(int, int) override { return 0; }
    int OnKey(int, int, uint32_t) override { return 0; }
    int OnMouseMove(uint32_t, float, float) override { return 0; }
    int OnMouseButton(uint32_t, uint32_t, float, float) override { return 0; }
    void OnFocusLost() override {}
    std::vector<NQiupNavmap*> pending;
};
Reaper gReaper;

void NQiupNavmap::OnFocusLost()
{
    DropOwnerIfOrphan();
    Ihandle* e = Element();
    auto cb = e ? Function<ElementHandleFn>("navmap_killfocus_cb", "KILLFOCUS_CB") : nullptr;
    if (!cb)
        return;
    m_losingfocus = true;
    cb(e, nullptr);
    m_losingfocus = false;   // the widget outlives a destroyed element until the reaper runs
}

void DeleteWidget(NQiupNavmap* w)
{
    if (!w->m_losingfocus) {
        delete w;
        return;
    }
    if (w->m_parent)
        w->m_parent->RemoveChild(w);
    w->SetOwner(&gReaper);
    gReaper.pending.push_back(w);
}

CmdTarget* NQiupNavmap::SetFocus()
{
    DropOwnerIfOrphan();
    Ihandle* e = Element();
    if (auto cb = e ? Function<ElementFn>("navmap_getfocus_cb", "GETFOCUS_CB") : nullptr) {
        CmdTargetWatch self(this);
        cb(e);
        if (!self.Alive() || Element() != e || !qdIsValidHandle(e))
            return CmdTarget::focus;   // the callback destroyed the element
    }
    return CmdTarget::SetFocus();
}

// ---- Class methods ------------------------------------------------------------------

Ihandle* Create(Iclass*, void**)
{
    Ihandle* e = IupCanvas(nullptr);
    if (!e)
        return nullptr;
    auto* d = new NavmapData;
    d->element = e;
    d->widget = new NQiupNavmap(nullptr, nullptr, d);
    gRecords[e] = d;
    iupSetEnv(e, "NAVMAP_DATA", d->empty);
    return e;
}

void DestroyNavmap(Ihandle* e)
{
    NavmapData* d = Data(e);
    if (!d)
        return;
    gRecords.erase(e);
    DeleteWidget(d->widget);
    iupSetEnv(e, "NAVMAP_DATA", nullptr);
    delete d;
}

int Map(Ihandle* e, Ihandle* parent)
{
    iupSetEnv(e, "BORDER", "NO");
    int result = iupCpiDefaultMap(e, parent);
    NavmapData* d = Data(e);
    auto* w = static_cast<NQWnd*>(e->handle);
    if (d && w) {
        w->AddChild(d->widget);
        d->widget->SetOwner(w);
    }
    return result;
}

int SetNaturalSize(Ihandle* e)
{
    int width = 0, height = 0;
    qdGetUserSize(e, &width, &height);
    int defaulted = 0;
    if (width <= 0) {
        width = 512;
        defaulted |= 1;
    }
    if (height <= 0) {
        height = 512;
        defaulted |= 2;
    }
    iupSetNaturalWidth(e, width);
    iupSetNaturalHeight(e, height);
    return defaulted;
}

int SetCurrentSize(Ihandle* e, int width, int height)
{
    iupSetCurrentWidth(e, width);
    iupSetCurrentHeight(e, height);
    return 0;
}

void SetPosition(Ihandle* e, int x, int y)
{
    iupSetPosX(e, x);
    iupSetPosY(e, y);
    qdPlaceClassWidget(e);
    NavmapData* d = Data(e);
    auto* w = static_cast<NQWnd*>(e->handle);
    if (!d || !w)
        return;
    int ox = 0, oy = 0;
    qdGetClientOrigin(w->m_parent, &ox, &oy);
    d->widget->SetPosition(static_cast<float>(0LL + ox + x), static_cast<float>(0LL + oy + y));
    d->widget->SetSize(static_cast<float>(e->currentwidth), static_cast<float>(e->currentheight));
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    return iupCpiDefaultGetAttr(e, name);
}

bool Prefix(const char* name, const char* prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    if (!e) {
        qdSetAttribute(nullptr, name, value);
        return;
    }
    NavmapData* d = Data(e);
    if (!d)
        return;
    NQMapControl* map = d->widget->m_map;
    if (Prefix(name, "UNIMAP")) {
        if (value)
            map->LoadMap(1, value, 0);
    } else if (Prefix(name, "SECTORMAP")) {
        if (value)
            map->LoadMap(2, value, 0);
    } else if (Prefix(name, "CURRENTID") && value) {
        map->SetCurrentKey(atoi(value));
    } else if (Prefix(name, "CLICKEDID") && value) {
        map->SelectKey(atoi(value));
    } else if (Prefix(name, "LOCK") && value) {
        map->m_dragmode = qdParseBoolean(value) == 0 ? 0 : 10;
    } else if (Prefix(name, "COLOR")) {
        int key = 0;
        if (!qdReadInt(name + 5, &key))
            return;
        float rgba[4];
        qdParseColor(value ? value : "", rgba);
        map->SetItemColor(key, rgba);
    }
}

// ---- Lua functions --------------------------------------------------------------------

NavmapData* CheckNavmap(lua_State* L, const char* function)
{
    Ihandle* e = iuplua_checkihandle(L, 1);
    NavmapData* d = Data(e);
    if (!d)
        LogPrintf(GetGameLog(), "%s: the element is not a navigation map; ignored\n", function);
    return d;
}

int LuaSetNavmapPath(lua_State* L)
{
    NavmapData* d = CheckNavmap(L, "SetNavmapPath");
    if (!d)
        return 0;
    std::vector<int> keys;
    if (lua_istable(L, 2)) {
        size_t n = lua_objlen(L, 2);
        if (n > kMaxRouteKeys) {
            LogPrintf(GetGameLog(), "SetNavmapPath: %zu keys; only the first %zu are used\n", n, kMaxRouteKeys);
            n = kMaxRouteKeys;
        }
        keys.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, 2, static_cast<int>(i));
            keys.push_back(qdSat(static_cast<double>(lua_tonumber(L, -1))));
            lua_pop(L, 1);
        }
    }
    NQMapControl* map = d->widget->m_map;
    map->ClearRoute();
    map->SetRoute(keys.data(), keys.size());
    return 0;
}

int LuaLoadNavmap(lua_State* L)
{
    NavmapData* d = CheckNavmap(L, "LoadNavmap");
    if (!d)
        return 0;
    int kind = qdSat(static_cast<double>(luaL_checknumber(L, 2)));
    const char* path = luaL_checkstring(L, 3);
    int base = qdSat(static_cast<double>(luaL_optnumber(L, 4, 0)));
    // Keys are the sector id plus base x 256 and must stay ints.
    if (base < 0 || base > kMaxSystem) {
        LogPrintf(GetGameLog(), "LoadNavmap: system %d is out of range; 0 is used\n", base);
        base = 0;
    }
    d->widget->m_map->LoadMap(kind, path, static_cast<unsigned>(base));
    return 0;
}

}  // namespace

void IupNavmapOpen()
{
    if (iupCpiGetClass("navmap"))
        return;
    iupCpiCreateClass("navmap", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(SetNaturalSize)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(SetPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(DestroyNavmap)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

Ihandle* IupNavmap() { return IupCreate("navmap"); }

void qdNavmapLuaOpen(lua_State* L)
{
    lua_pushcfunction(L, LuaSetNavmapPath);
    lua_setglobal(L, "SetNavmapPath");
    lua_pushcfunction(L, LuaLoadNavmap);
    lua_setglobal(L, "LoadNavmap");
}

// For tests: the map control of a navigation map element; null for others.
NQMapControl* qdNavmapControl(Ihandle* e)
{
    NavmapData* d = Data(e);
    return d ? d->widget->m_map : nullptr;
}
