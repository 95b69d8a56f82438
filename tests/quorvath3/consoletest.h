// Fixture of the client console tests: a console, both variable tables with
// the client's variables, a Lua state the hooks hand out, a recording game
// log with the client's message texts, and a frozen engine clock.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "nq/fx/fxparams.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/supervisor/effectbindings.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath3/clientconsole.h"
#include "testlog.h"

// Each test gets a new console, fresh client, layer, input and shadow values, and a new Lua state
// with the client's Lua functions. Its hooks hand out that state and record fired event names, and
// the engine clock is held at 100000.
class ClientConsoleTest : public ::testing::Test {
protected:
    // Static so that hook lambdas without captures can hand out the state and record into
    // firedEvents.
    static inline lua_State* state = nullptr;
    static inline std::vector<std::string> firedEvents;

    void SetUp() override
    {
        // Messages are looked up by position, so the 13 slots keep their order and the count
        // passed below must match them.
        static const char* const kMessages[] = {
            "", "", "", "", "Usage: dump [filename]", "screen dumped to %s.", "Usage: set <varname> [<value>]",
            "Error: variable '%s' not found.", "Error: variable '%s' not found.", "", "", "",
            "Usage: msg <username> <message>",
        };
        SetLogMessageTable(kMessages, 13);
        TheCommandConsole = console;
        // The clock override set here is turned back to mode 0 in TearDown.
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(-1);
        SetClockOverrideTime(100000);
        GetClientVariableStorage() = ClientVariables();
        GetClientLayerVariables() = ClientLayerVariables();
        GetInputConsoleValues() = InputConsoleValues();
        *GetShadowConsole() = NQShadowConsole();
        rDoEffects = 3;
        state = luaL_newstate();
        luaL_openlibs(state);
        firedEvents.clear();
        ClientConsoleHooks& h = GetClientConsoleHooks();
        h = ClientConsoleHooks();
        h.LuaState = [] { return state; };
        h.FireEvent = [](const char* e) { firedEvents.push_back(e); };
        RegisterClientVariables();
        RegisterClientCommands();
        RegisterClientConsoleLuaFunctions(state);
    }
    void TearDown() override
    {
        // The variable tables go before the Lua state is closed and the hooks reset; the console
        // is freed after them.
        DestroyConsoleVariableTables();
        lua_close(state);
        state = nullptr;
        GetClientConsoleHooks() = ClientConsoleHooks();
        delete console;
        SetClockOverrideMode(0);
        SetLogMessageTable(nullptr, 0);
    }
    void Exec(const char* line) { console->Exec(line); }
    // Runs a Lua chunk and answers its one result as text ("nil" for nil).
    std::string Lua(const char* chunk)
    {
        // On failure the error message is answered as text and popped, so the stack is left empty.
        if (luaL_dostring(state, chunk) != 0) {
            std::string error = lua_tostring(state, -1);
            lua_pop(state, 1);
            return "error: " + error;
        }
        std::string result = lua_gettop(state) == 0 || lua_isnil(state, -1) ? "nil" : ResultText(-1);
        // Clears every result the chunk left, not only the one read.
        lua_settop(state, 0);
        return result;
    }
    std::string Value(const char* name)
    {
        char text[300];
        // GetAsString fails for names not registered, and those are answered as (unknown).
        return GetClientVariables()->GetAsString(name, text, sizeof text) ? text : "(unknown)";
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    // Owned here and deleted in TearDown; TheCommandConsole points to it during each test.
    CommandConsole* console = new CommandConsole;

private:
    std::string ResultText(int index)
    {
        // Booleans are checked first because lua_tostring gives null for them.
        if (lua_isboolean(state, index))
            return lua_toboolean(state, index) ? "true" : "false";
        const char* s = lua_tostring(state, index);
        return s ? s : "?";
    }
};
