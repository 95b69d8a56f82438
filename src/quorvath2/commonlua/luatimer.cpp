// The "Timer" type and KillAllTimers.
#include "quorvath2/commonlua/luatimer.h"

#include "nq/kernel/fsa.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Blocks of 56 bytes, 85 to a chunk: the event-loop part of a timer is 40
// bytes here, and the callback reference, state and link follow it.
using TimerPool = FSA_Alloc<56, 85>;

EventLoop* g_loop = nullptr;
lua_State* g_mainState = nullptr;
// Singly linked through next, newest first: each LuaTimer constructor pushes its thingy here,
// Unlink removes it on collection, and Lua_KillAllTimers drops the whole chain.
LuaTimerThingy* g_liveTimers = nullptr;

void Unlink(LuaTimerThingy* thingy)
{
    // Walking a pointer to the link lets the head and an inner node be removed by the same
    // assignment; a thingy that is not on the list, as after KillAllTimers emptied it, is left as
    // it is.
    for (LuaTimerThingy** link = &g_liveTimers; *link; link = &(*link)->next) {
        if (*link == thingy) {
            *link = thingy->next;
            thingy->next = nullptr;
            return;
        }
    }
}

}  // namespace

// ---- LuaTimerThingy -----------------------------------------------------

LuaTimerThingy::LuaTimerThingy(EventLoop* loop, lua_State* state) : Timer_Event(loop), state(state) {}

LuaTimerThingy::~LuaTimerThingy()
{
    Cancel();
}

LuaTimerThingy* LuaTimerThingy::Create(EventLoop* loop, lua_State* state)
{
    static_assert(sizeof(LuaTimerThingy) <= 56, "a timer fits its pool block");
    return TimerPool::New<LuaTimerThingy>(loop, state);
}

void LuaTimerThingy::Destroy(LuaTimerThingy* thingy)
{
    TimerPool::Delete(thingy);
}

void LuaTimerThingy::ReleaseCallback()
{
    luaL_unref(state, LUA_REGISTRYINDEX, callbackRef);
    // Setting LUA_NOREF makes OnTimer return early and a second release harmless, since luaL_unref
    // ignores negative references.
    callbackRef = LUA_NOREF;
}

// The loop has already made the timer idle. Nothing of this object is
// touched after the callback returns: the callback may collect it.
void LuaTimerThingy::OnTimer(uint64_t)
{
    if (callbackRef == LUA_NOREF)
        return;
    lua_State* L = state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbackRef);
    // A stored value that is not a function is popped so the stack is left as it was found.
    if (lua_isfunction(L, -1))
        CallWithTraceback(L, 0, 0);
    else
        lua_pop(L, 1);
}

// ---- LuaTimer -----------------------------------------------------------

const char LuaTimer::LuaTypeName[] = "Timer";

const LunaMethodEntry<LuaTimer> LuaTimer::LuaMethods[] = {
    {"SetTimeout", &LuaTimer::SetTimeout},
    {"Kill", &LuaTimer::Kill},
    {"IsActive", &LuaTimer::IsActive},
    {nullptr, nullptr},
};

// The callback state is the main state when one is set, otherwise the creating state; the new
// thingy goes to the head of the live list.
LuaTimer::LuaTimer(lua_State* L) : thingy(LuaTimerThingy::Create(g_loop, g_mainState ? g_mainState : L))
{
    thingy->next = g_liveTimers;
    g_liveTimers = thingy;
}

LuaTimer::~LuaTimer()
{
    if (!thingy)
        return;
    if (thingy->callbackRef != LUA_NOREF)
        thingy->ReleaseCallback();
    Unlink(thingy);
    LuaTimerThingy::Destroy(thingy);
    thingy = nullptr;
}

int LuaTimer::SetTimeout(lua_State* L)
{
    if (!thingy)
        return 0;
    lua_Integer ms = lua_tointeger(L, 1);
    // luaL_ref pops the stack top, so with t:SetTimeout(500, f, g) it is g that is stored.
    if (lua_gettop(L) > 1) {
        thingy->ReleaseCallback();
        thingy->callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    if (g_mainState)
        thingy->state = g_mainState;
    // A time of 0, a negative one or a non-number (read as 0) leaves any earlier schedule as it
    // is.
    if (ms > 0 && thingy->GetLoop())
        thingy->Schedule(static_cast<uint64_t>(ms));
    return 0;
}

int LuaTimer::Kill(lua_State*)
{
    if (thingy) {
        thingy->Cancel();
        thingy->ReleaseCallback();
    }
    return 0;
}

int LuaTimer::IsActive(lua_State* L)
{
    lua_pushboolean(L, thingy && thingy->IsScheduled());
    return 1;
}

// ---- Host and list ------------------------------------------------------

void SetLuaTimerHost(EventLoop* loop, lua_State* mainState)
{
    g_loop = loop;
    g_mainState = mainState;
}

EventLoop* GetLuaTimerLoop()
{
    return g_loop;
}

lua_State* GetLuaTimerMainState()
{
    return g_mainState;
}

LuaTimerThingy* FirstLuaTimer()
{
    return g_liveTimers;
}

int Lua_KillAllTimers(lua_State* L)
{
    for (LuaTimerThingy* t = g_liveTimers; t; t = t->next) {
        if (t->state == L) {
            t->Cancel();
            t->ReleaseCallback();
        }
    }
    // Thingies dropped here stay allocated until their LuaTimer is collected; Unlink then finds
    // nothing to remove.
    g_liveTimers = nullptr;
    return 0;
}
