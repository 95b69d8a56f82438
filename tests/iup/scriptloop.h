// What the script-driven toolkit tests share: a popup's modal loop whose
// frames run the script, and the element a Lua argument stands for.
#ifndef TESTS_IUP_SCRIPTLOOP_H
#define TESTS_IUP_SCRIPTLOOP_H

#include <gtest/gtest.h>

#include "iup/iupdriver.h"
#include "iup/qd_dialog.h"
#include "iup/iuplua5/iuplua.h"

namespace scriptloop {

// The loop runs the script's function `inloop` once, as a frame of the game
// would while the popup waits; a loop that frame did not end is counted as
// stuck and left.
struct State {
    lua_State* L = nullptr;
    bool ended = false;
    int stuck = 0;
};

inline State& Loop()
{
    static State state;
    return state;
}

inline void RunFrame()
{
    lua_State* L = Loop().L;
    lua_getglobal(L, "inloop");
    if (lua_pcall(L, 0, 0, 0) != 0) {
        ADD_FAILURE() << "inloop: " << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    if (!Loop().ended)
        ++Loop().stuck;
    Loop().ended = false;
}

inline void EndFrame() { Loop().ended = true; }

// Popups of the driver run their loops on L from now on; null hands the
// loop back.
inline void Install(lua_State* L)
{
    Loop() = State{L, false, 0};
    if (L)
        qdSetModalLoop(RunFrame, EndFrame);
    else
        qdSetModalLoop(nullptr, nullptr);
}

inline int StuckLoops() { return Loop().stuck; }

// An element argument: its handle, or a binding table holding one.
inline Ihandle* ElementArg(lua_State* L, int index)
{
    if (lua_istable(L, index)) {
        lua_getfield(L, index, "handle");
        lua_replace(L, index);
    }
    return iuplua_checkihandle(L, index);
}

// bar(d [, m]): "m" when menu m's widget is the bar dialog d shows, "none"
// when d shows no bar, "other" for another bar (any bar without m).
inline int BarOf(lua_State* L)
{
    Ihandle* d = ElementArg(L, 1);
    auto* dialog = dynamic_cast<GiupDialog*>(static_cast<NQWnd*>(d->handle));
    NQWnd* bar = dialog ? dialog->m_menu.Get() : nullptr;
    NQWnd* menu = lua_isnoneornil(L, 2) ? nullptr : static_cast<NQWnd*>(ElementArg(L, 2)->handle);
    lua_pushstring(L, !bar || bar->m_parent != dialog ? "none" : bar == menu ? "m" : "other");
    return 1;
}

}  // namespace scriptloop

#endif
