// Table TestDriver: lets the sample and test scripts act as a person at the
// keyboard and mouse. Each function queues one window event in the active
// render driver; the driver hands it to the client's window handlers at the
// frame's next event pump, so the event takes the same way through the
// routing as a real one.
//
//   TestDriver.Char(code)
//   TestDriver.Key(key, down [, flags])
//   TestDriver.MouseMove(x, y [, flags])
//   TestDriver.MouseButton(buttons, x, y [, flags])   buttons: 9 left press, 8 release
//
// Pointer positions are user-interface pixels; they are turned into the
// window point that the letterbox mapping brings back to them. A driver
// takes injected events when the module its code lives in (its plug-in, or
// the program for a linked-in driver) exports NQGLHeadless_InjectEvent. Every
// function answers true when the event was queued, and false, with one log
// line, when the active render driver takes none.
#include <dlfcn.h>

#include <lua.hpp>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/luatables.h"

namespace {

using InjectFn = void (*)(const NQGLHeadlessEvent*);

// The event queue of the module that holds the active render driver's code
// (found by its object's virtual table); null when that module has none or
// no driver is active. Only the active driver's own queue will do: an event
// queued in another plug-in waits for a driver object that never pumps it.
InjectFn FindInjector()
{
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* driver = sv ? sv->m_directvideodriver : nullptr;
    Dl_info active;
    if (!driver || !dladdr(*reinterpret_cast<void**>(driver), &active))
        return nullptr;
    auto inModule = [&active](void* handle) -> InjectFn {
        void* fn = dlsym(handle, "NQGLHeadless_InjectEvent");
        Dl_info found;
        bool same = fn && dladdr(fn, &found) && found.dli_fbase == active.dli_fbase;
        return same ? reinterpret_cast<InjectFn>(fn) : nullptr;
    };
    for (void* handle : sv->m_pluginList)
        if (InjectFn fn = inModule(handle))
            return fn;
    return inModule(RTLD_DEFAULT);
}

int Inject(lua_State* L, NQGLHeadlessEvent event)
{
    InjectFn inject = FindInjector();
    if (!inject) {
        static bool told = false;
        if (!told)
            LogPrintf(GetGameLog(), "TestDriver: the render driver takes no injected events.\n");
        told = true;
        lua_pushboolean(L, 0);
        return 1;
    }
    inject(&event);
    lua_pushboolean(L, 1);
    return 1;
}

// The window point that the letterbox offset and scale map onto the
// user-interface point (x, y).
void InterfaceToWindow(float* x, float* y)
{
    float ox = 0, oy = 0, sx = 1, sy = 1;
    WindowToTargetOffset(&ox, &oy);
    WindowToTargetScale(&sx, &sy);
    if (NQSupervisor* sv = CurrentSupervisor(); sv && sv->GetRendererCap7())
        *x += GetUIScreenWidth() / 3;
    *x = (sx != 0 ? *x / sx : *x) - ox;
    *y = (sy != 0 ? *y / sy : *y) - oy;
}

// Numbers from scripts: flags outside 0..2^32-1 (or NaN) count as 0, codes
// outside the int range as 0, positions are kept within +-1e9 (NaN as 0).
uint32_t Flags(lua_State* L, int index)
{
    double v = luaL_optnumber(L, index, 0);
    return v >= 0 && v <= 4294967295.0 ? static_cast<uint32_t>(v) : 0;
}

int32_t Code(lua_State* L, int index)
{
    double v = luaL_checknumber(L, index);
    return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int32_t>(v) : 0;
}

float Position(lua_State* L, int index)
{
    double v = luaL_checknumber(L, index);
    return v >= -1e9 && v <= 1e9 ? static_cast<float>(v) : 0.0f;
}

int LuaChar(lua_State* L)
{
    return Inject(L, {NQGLHEADLESS_CHAR, Code(L, 1), 0, 0, 0, 0, 0, 0});
}

int LuaKey(lua_State* L)
{
    return Inject(L, {NQGLHEADLESS_KEY, Code(L, 1), lua_toboolean(L, 2), Flags(L, 3), 0, 0, 0, 0});
}

int LuaMouseMove(lua_State* L)
{
    float x = Position(L, 1), y = Position(L, 2);
    InterfaceToWindow(&x, &y);
    return Inject(L, {NQGLHEADLESS_MOUSE_MOVE, 0, 0, Flags(L, 3), x, y, 0, 0});
}

int LuaMouseButton(lua_State* L)
{
    int32_t buttons = Code(L, 1);
    float x = Position(L, 2), y = Position(L, 3);
    InterfaceToWindow(&x, &y);
    return Inject(L, {NQGLHEADLESS_MOUSE_BUTTON, buttons, 0, Flags(L, 4), x, y, 0, 0});
}

}  // namespace

void RegisterTestDriverLuaFunctions(lua_State* L)
{
    static const struct {
        const char* name;
        lua_CFunction fn;
    } kFunctions[] = {{"Char", LuaChar}, {"Key", LuaKey}, {"MouseMove", LuaMouseMove}, {"MouseButton", LuaMouseButton}};
    for (const auto& f : kFunctions)
        RegisterLuaFunction(L, "TestDriver", f.name, f.fn);
}
