// Table TestDriver: lets the sample and test scripts act as a person at the
// keyboard and mouse while the client runs on the headless render driver.
// Each function queues one window event in the driver; the driver hands it
// to the client's window handlers at the frame's next event pump, so the
// event takes the same way through the routing as a real one.
//
//   TestDriver.Char(code)
//   TestDriver.Key(key, down [, flags])
//   TestDriver.MouseMove(x, y [, flags])
//   TestDriver.MouseButton(buttons, x, y [, flags])   buttons: 9 left press, 8 release
//
// Pointer positions are user-interface pixels; they are turned into the
// window point that the letterbox mapping brings back to them. Every
// function answers true when the event was queued, and false, with one log
// line, when the render driver is not the headless one.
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

// The headless driver's event queue: in a loaded plug-in, else linked in.
InjectFn FindInjector()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        for (void* handle : sv->m_pluginList)
            if (void* fn = dlsym(handle, "NQGLHeadless_InjectEvent"))
                return reinterpret_cast<InjectFn>(fn);
    return reinterpret_cast<InjectFn>(dlsym(RTLD_DEFAULT, "NQGLHeadless_InjectEvent"));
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
