// The `joystick` module: the option and calibration screens' view of the
// game controllers (state, bindings, axis calibration, stick curves), a thin
// layer over the controller driver reached through GetGInput().
//
// Controllers count from 0, axes, buttons and hats from 1; an index of 0 or
// past the count finds nothing. Dead zone and saturation reach scripts ten
// times finer than the driver keeps them (155 is set as 15 and reads back as
// 150). No function raises a Lua error: a missing driver, controller or
// element gives the documented default or no result.
#pragma once

#include <lua.hpp>

// luaL_register rows of "joystick", in registration order; ends with a null
// row.
extern const luaL_Reg kLuaJoystickFunctions[];

// luaL_register of "joystick"; the stack is left as found.
void RegisterJoystickModule(lua_State* L);
