// The Lua type "Timer" and the global KillAllTimers: one-shot timers of the
// client's event loop that call a stored Lua function when they fire.
//
//   Timer(...)               a timer with no callback, not scheduled
//   t:SetTimeout(ms [, fn])  with more than one argument the stack top
//                            becomes the callback (the old one is released);
//                            ms > 0 (re)schedules, ms <= 0 leaves the schedule
//   t:Kill()                 cancels and releases the callback
//   t:IsActive()             true while scheduled
//   KillAllTimers()          see Lua_KillAllTimers
//
// States of a timer:
//
//   idle, no callback ──SetTimeout──> idle with callback ──SetTimeout ms>0──> scheduled
//          ^                             ^    ^                                 │
//          └────────── Kill ─────────────┘    └──────── fires (OnTimer) ────────┤
//          └──────────────────── Kill, KillAllTimers ───────────────────────────┘
//   any state ──__gc──> collected (cancelled, block back in the pool)
//
// Firing keeps the callback, so SetTimeout with only a time arms it again;
// a callback may re-arm its own timer. Callbacks always run on the main
// state through CallWithTraceback. Game thread only; nothing locks.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luna.h"

// The event-loop part of a timer and what it needs to call back. Lives in a
// block of a fixed-size pool; the live ones are chained through next.
class LuaTimerThingy : public Timer_Event {
public:
    LuaTimerThingy(EventLoop* loop, lua_State* state);
    ~LuaTimerThingy() override;
    void OnTimer(uint64_t now) override;

    // Releases the callback reference (it becomes LUA_NOREF).
    void ReleaseCallback();

    static LuaTimerThingy* Create(EventLoop* loop, lua_State* state);
    // Runs the destructor (which cancels) and returns the block to the pool.
    static void Destroy(LuaTimerThingy* thingy);

    int32_t callbackRef = LUA_NOREF;
    lua_State* state;
    LuaTimerThingy* next = nullptr;
};

class LuaTimer {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaTimer> LuaMethods[];

    explicit LuaTimer(lua_State* L);
    // Collection: releases the callback, leaves the live list, cancels and
    // frees the thingy.
    ~LuaTimer();

    int SetTimeout(lua_State* L);
    int Kill(lua_State* L);
    int IsActive(lua_State* L);

    LuaTimerThingy* thingy;  // null once collected
};

// The loop timers are scheduled on and the main state their callbacks run
// on; the client sets both when it creates its state and clears them when
// it closes it. Without a loop SetTimeout stores the callback but schedules
// nothing; without a main state a timer keeps the state that created it.
void SetLuaTimerHost(EventLoop* loop, lua_State* mainState);
EventLoop* GetLuaTimerLoop();
lua_State* GetLuaTimerMainState();

// Head of the process-wide list of live timers (newest first).
LuaTimerThingy* FirstLuaTimer();

// KillAllTimers(): cancels and releases every listed timer whose state is
// the calling state, then empties the list. From a coroutine (another state)
// nothing is cancelled, but the list is emptied all the same; dropped timers
// stay usable and are still freed when collected.
int Lua_KillAllTimers(lua_State* L);
