// The `joystick` module.
//
// GetJoystickData keeps one table per controller in the registry, keyed by a
// light userdata of the controller record's address; every call refreshes
// and returns the same table. Hats read there in degrees clockwise from up
// (-1 centred); the single-hat getter answers the direction mask.
#include "quorvath2/commonlua/luajoystick.h"

#include <algorithm>
#include <cstdint>

#include "nq/input/ginput.h"
#include "nq/kernel/console.h"
#include "nq/kernel/inifile.h"

namespace {

// Degrees of a hat direction mask (bits 1 up, 2 right, 4 down, 8 left);
// impossible masks read 0.
const int kHatDegrees[16] = {-1, 0, 90, 45, 180, 0, 135, 0, 270, 315, 0, 0, 225, 0, 0, 0};

// Treats argument 1 as a 0-based controller index. A missing driver or an index below 0 or above
// INT32_MAX gives null before the driver is asked, and a non-number reads as 0. An index past the
// controller count is left to GetJoystick.
ControllerRecord* Controller(lua_State* L)
{
    GInput* driver = GetGInput();
    lua_Integer index = lua_tointeger(L, 1);
    // The upper bound keeps the cast below from narrowing: 4294967296 could otherwise wrap to
    // controller 0.
    if (!driver || index < 0 || index > INT32_MAX)
        return nullptr;
    return driver->GetJoystick(static_cast<int>(index));
}

// The 1-based element index of argument 2 as 0-based, or -1 when out of
// range.
int ElementIndex(lua_State* L, int count)
{
    lua_Integer i = lua_tointeger(L, 2);
    // With count 3, argument 3 gives 2, while 4 or 0 gives -1; a non-number reads as 0 and so
    // gives -1.
    return i >= 1 && i <= count ? static_cast<int>(i - 1) : -1;
}

GIAxisInfo* Axis(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return nullptr;
    // Capping the count at kMaxControllerAxes keeps the index inside the axes array even if
    // axisCount reports more; a null entry there counts as missing too.
    int i = ElementIndex(L, std::min(r->axisCount, kMaxControllerAxes));
    return i >= 0 ? r->axes[i] : nullptr;
}

ControllerHat* Hat(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return nullptr;
    // The same capping as Axis, against the hats array.
    int i = ElementIndex(L, std::min(r->hatCount, kMaxControllerHats));
    return i >= 0 ? r->hats[i] : nullptr;
}

// Used for the accelerometer, orientation and trigger-latching setter rows: they return no values
// at all.
int Nothing(lua_State*) { return 0; }

// GetTriggerLatchingMode always answers false.
int PushFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

// Sets t[index] of the table on the stack top; a null event leaves the slot nil, so bind tables
// can have holes.
void SetIndexedName(lua_State* L, int index, const BaseEvent* e)
{
    if (!e)
        return;
    lua_pushstring(L, e->name);
    lua_rawseti(L, -2, index);
}

// The fixed part of a controller's table, made once.
void FillFixedPart(lua_State* L, ControllerRecord* r, int axes)
{
    // Expects the new controller table on the stack top, which is why every field is set at -2
    // after its push.
    lua_pushstring(L, r->name ? r->name : "");
    lua_setfield(L, -2, "Name");
    // Axis values live in the table's own array part, [1] to [axes]; these zeros are overwritten
    // by every UpdateTable.
    for (int i = 1; i <= axes; ++i) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, i);
    }
    lua_newtable(L);
    for (int i = 0; i < axes; ++i) {
        lua_pushstring(L, r->axes[i] ? r->axes[i]->GetName() : "");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "AxisNames");
    lua_newtable(L);
    // POV starts with four -1 (centred) slots; slots at or past the hat count are never updated
    // and keep -1.
    for (int i = 1; i <= 4; ++i) {
        lua_pushinteger(L, -1);
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, -2, "POV");
    lua_newtable(L);
    // Buttons starts with 32 zeros; slots at or past the button count stay 0.
    for (int i = 1; i <= 32; ++i) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, -2, "Buttons");
}

// Refreshes only the changing fields of the table on the stack top; Name and AxisNames keep what
// FillFixedPart stored.
void UpdateTable(lua_State* L, ControllerRecord* r, const ControllerState& state, int axes)
{
    lua_pushboolean(L, r->enabled != 0);
    lua_setfield(L, -2, "IsEnabled");
    lua_pushinteger(L, r->leftStickCurve);
    lua_setfield(L, -2, "LeftCalibration");
    lua_pushinteger(L, r->rightStickCurve);
    lua_setfield(L, -2, "RightCalibration");
    for (int i = 0; i < axes; ++i) {
        // Axis values come from the record itself, while hats and buttons below come from the
        // freshly polled state.
        lua_pushinteger(L, r->axes[i] ? static_cast<lua_Integer>(r->axes[i]->value) : 0);
        lua_rawseti(L, -2, i + 1);
    }
    lua_getfield(L, -1, "POV");
    for (int j = 0; j < std::min(r->hatCount, kMaxControllerHats); ++j) {
        // Masking with 15 keeps the lookup inside the 16 entries: mask 3 (up and right) reads 45,
        // mask 5 (up and down) reads 0.
        lua_pushinteger(L, kHatDegrees[state.hats[j] & 15]);
        lua_rawseti(L, -2, j + 1);
    }
    // Popping the POV subtable leaves the main table on top again, so the next field and the final
    // return address the right table.
    lua_pop(L, 1);
    lua_getfield(L, -1, "Buttons");
    for (int j = 0; j < std::min(r->buttonCount, kMaxControllerButtons); ++j) {
        lua_pushinteger(L, state.buttons[j]);
        lua_rawseti(L, -2, j + 1);
    }
    lua_pop(L, 1);
}

int GetJoystickData(lua_State* L)
{
    GInput* driver = GetGInput();
    ControllerRecord* r = Controller(L);
    ControllerState state = {};
    // driver cannot be null here, because Controller already returns null without a driver. A
    // failed poll returns no value.
    if (!r || !driver->Poll(r, &state, nullptr))
        return 0;
    int axes = std::min(r->axisCount, kMaxControllerAxes);
    // The registry key is the record's address, so the table lasts as long as the Lua state; a
    // record at a new address gets a fresh table.
    lua_pushlightuserdata(L, r);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, r);
        // The copy is consumed by lua_rawset, leaving the table itself on the stack as the result.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        // Runs only when the table is created, so a later rename or axis change is not reflected
        // in Name or AxisNames.
        FillFixedPart(L, r, axes);
    }
    UpdateTable(L, r, state, axes);
    return 1;
}

int GetJoystickAxisBind(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return 0;
    lua_newtable(L);
    for (int i = 0; i < std::min(r->axisCount, kMaxControllerAxes); ++i)
        if (r->axes[i])
            SetIndexedName(L, i + 1, r->axes[i]->event);
    return 1;
}

int GetJoystickAxisInvert(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return 0;
    lua_newtable(L);
    for (int i = 0; i < std::min(r->axisCount, kMaxControllerAxes); ++i) {
        // A null axis reads false here, so unlike the bind table this one has no holes.
        lua_pushboolean(L, r->axes[i] && r->axes[i]->invert != 0);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetJoystickButtonBind(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return 0;
    lua_newtable(L);
    // A null press event leaves a hole at that button.
    for (int i = 0; i < std::min(r->buttonCount, kMaxControllerButtons); ++i)
        SetIndexedName(L, i + 1, r->buttons[i].press);
    return 1;
}

// The first hat only: [1] up, [2] down, [3] left, [4] right.
int GetJoystickPOVBind(lua_State* L)
{
    // Output slot k reads press[kDirections[k]]: slot 2 (down) takes press[2] and slot 4 (right)
    // takes press[1].
    static const int kDirections[4] = {0, 2, 3, 1};
    ControllerRecord* r = Controller(L);
    if (!r)
        return 0;
    lua_newtable(L);
    // A controller without a first hat still returns a table, just an empty one.
    if (r->hatCount > 0 && r->hats[0])
        for (int k = 0; k < 4; ++k)
            SetIndexedName(L, k + 1, r->hats[0]->press[kDirections[k]]);
    return 1;
}

// One instance per count member; it reports the raw count, not capped by the array limits, and 0
// without a controller.
template <int ControllerRecord::*Count>
int PushCount(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    lua_pushinteger(L, r ? r->*Count : 0);
    return 1;
}

int GetJoystickSingleAxisValue(lua_State* L)
{
    GIAxisInfo* a = Axis(L);
    lua_pushinteger(L, a ? static_cast<lua_Integer>(a->value) : 0);
    return 1;
}

int GetJoystickSingleAxisRawValue(lua_State* L)
{
    GIAxisInfo* a = Axis(L);
    lua_pushinteger(L, a ? a->GetRawValue() : 0);
    return 1;
}

int GetJoystickSingleButtonValue(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    // Reads buttonValues kept in the record; unlike GetJoystickData, no poll happens here.
    int i = r ? ElementIndex(L, std::min(r->buttonCount, kMaxControllerButtons)) : -1;
    lua_pushinteger(L, i >= 0 ? r->buttonValues[i] : 0);
    return 1;
}

int GetJoystickSinglePOVValue(lua_State* L)
{
    ControllerHat* h = Hat(L);
    // This is the raw direction mask rather than degrees, so centred reads 0; only a missing hat
    // reads -1.
    lua_pushinteger(L, h ? h->bits : -1);
    return 1;
}

int GetJoystickSingleAxisInvert(lua_State* L)
{
    GIAxisInfo* a = Axis(L);
    lua_pushboolean(L, a && a->invert != 0);
    return 1;
}

int SetJoystickSingleAxisInvert(lua_State* L)
{
    if (GIAxisInfo* a = Axis(L))
        a->invert = lua_toboolean(L, 3) ? 1 : 0;
    return 0;
}

template <int16_t ControllerRecord::*Curve>
int GetCurve(lua_State* L)
{
    ControllerRecord* r = Controller(L);
    lua_pushinteger(L, r ? r->*Curve : 0);
    return 1;
}

// Stores the curve and writes it to the controller's section at once.
template <int16_t ControllerRecord::*Curve>
int SetCurve(lua_State* L, const char* key)
{
    ControllerRecord* r = Controller(L);
    if (!r)
        return 0;
    // The value is narrowed to int16_t, so 70000 would be stored as 4464.
    r->*Curve = static_cast<int16_t>(lua_tointeger(L, 2));
    char section[256];
    ControllerSectionName(r->name, section, sizeof section);
    // The stored, narrowed value is what gets written, so memory and file agree.
    GetNQIniFuncs()->WriteInt(section, key, r->*Curve, "config.ini");
    return 0;
}

int SetLeftCurve(lua_State* L) { return SetCurve<&ControllerRecord::leftStickCurve>(L, "left_stick_curve"); }
int SetRightCurve(lua_State* L) { return SetCurve<&ControllerRecord::rightStickCurve>(L, "right_stick_curve"); }

// Pushes a calibration pair times 10, or 0, 0.
void PushPair(lua_State* L, GIAxisInfo* a, bool (GIAxisInfo::*get)(int*, int*))
{
    // A null axis or a failing getter both give 0, 0. The multiply happens in lua_Integer so it
    // cannot overflow int: driver 15 reads 150.
    int low = 0, high = 0;
    if (a && !(a->*get)(&low, &high))
        low = high = 0;
    lua_pushinteger(L, static_cast<lua_Integer>(low) * 10);
    lua_pushinteger(L, static_cast<lua_Integer>(high) * 10);
}

void PushCenter(lua_State* L, GIAxisInfo* a)
{
    int center = 0;
    // Unlike dead zone and saturation, the center is passed through unscaled.
    if (a && !a->GetCenter(&center))
        center = 0;
    lua_pushinteger(L, center);
}

int GetJoystickSingleAxisDeadZone(lua_State* L)
{
    PushPair(L, Axis(L), &GIAxisInfo::GetDeadZone);
    return 2;
}

int GetJoystickSingleAxisSaturation(lua_State* L)
{
    PushPair(L, Axis(L), &GIAxisInfo::GetSaturation);
    return 2;
}

int GetJoystickSingleAxisCenter(lua_State* L)
{
    PushCenter(L, Axis(L));
    return 1;
}

int GetJoystickSingleAxisSettings(lua_State* L)
{
    GIAxisInfo* a = Axis(L);
    PushPair(L, a, &GIAxisInfo::GetDeadZone);
    PushPair(L, a, &GIAxisInfo::GetSaturation);
    PushCenter(L, a);
    // Five results: dead-zone low and high, saturation low and high, then center.
    return 5;
}

// Argument n / 10, truncating, kept within int.
int Tenth(lua_State* L, int n)
{
    // Division truncates toward zero: 155 gives 15 and -155 gives -15. The clamp keeps the cast
    // within int.
    lua_Integer v = lua_tointeger(L, n) / 10;
    return static_cast<int>(std::clamp<lua_Integer>(v, INT32_MIN, INT32_MAX));
}

int SetJoystickSingleAxisDeadZone(lua_State* L)
{
    if (GIAxisInfo* a = Axis(L))
        a->SetDeadZone(Tenth(L, 3), Tenth(L, 4));
    return 0;
}

int SetJoystickSingleAxisSaturation(lua_State* L)
{
    if (GIAxisInfo* a = Axis(L))
        a->SetSaturation(Tenth(L, 3), Tenth(L, 4));
    return 0;
}

int SetJoystickSingleAxisCenter(lua_State* L)
{
    if (GIAxisInfo* a = Axis(L))
        a->SetCenter(static_cast<int>(std::clamp<lua_Integer>(lua_tointeger(L, 3), INT32_MIN, INT32_MAX)));
    return 0;
}

}  // namespace

const luaL_Reg kLuaJoystickFunctions[] = {
    {"GetAccelerometerData", Nothing},
    {"GetRawAccelerometerData", Nothing},
    {"GetDeviceOrientation", Nothing},
    {"GetJoystickData", GetJoystickData},
    {"GetJoystickAxisBind", GetJoystickAxisBind},
    {"GetJoystickAxisInvert", GetJoystickAxisInvert},
    {"GetJoystickButtonBind", GetJoystickButtonBind},
    {"GetJoystickPOVBind", GetJoystickPOVBind},
    {"GetJoystickNumAxes", PushCount<&ControllerRecord::axisCount>},
    {"GetJoystickNumButtons", PushCount<&ControllerRecord::buttonCount>},
    {"GetJoystickNumPOVs", PushCount<&ControllerRecord::hatCount>},
    {"GetJoystickSingleAxisValue", GetJoystickSingleAxisValue},
    {"GetJoystickSingleAxisRawValue", GetJoystickSingleAxisRawValue},
    {"GetJoystickSingleButtonValue", GetJoystickSingleButtonValue},
    {"GetJoystickSinglePOVValue", GetJoystickSinglePOVValue},
    {"GetJoystickSingleAxisInvert", GetJoystickSingleAxisInvert},
    {"SetJoystickSingleAxisInvert", SetJoystickSingleAxisInvert},
    {"GetTriggerLatchingMode", PushFalse},
    {"SetTriggerLatchingMode", Nothing},
    {"GetLeftStickCalibrationCurve", GetCurve<&ControllerRecord::leftStickCurve>},
    {"SetLeftStickCalibrationCurve", SetLeftCurve},
    {"GetRightStickCalibrationCurve", GetCurve<&ControllerRecord::rightStickCurve>},
    {"SetRightStickCalibrationCurve", SetRightCurve},
    {"GetJoystickSingleAxisDeadZone", GetJoystickSingleAxisDeadZone},
    {"GetJoystickSingleAxisSaturation", GetJoystickSingleAxisSaturation},
    {"GetJoystickSingleAxisCenter", GetJoystickSingleAxisCenter},
    {"GetJoystickSingleAxisSettings", GetJoystickSingleAxisSettings},
    {"SetJoystickSingleAxisDeadZone", SetJoystickSingleAxisDeadZone},
    {"SetJoystickSingleAxisSaturation", SetJoystickSingleAxisSaturation},
    {"SetJoystickSingleAxisCenter", SetJoystickSingleAxisCenter},
    {nullptr, nullptr},
};

void RegisterJoystickModule(lua_State* L)
{
    // Standard luaL_register reuses package.loaded.joystick if it exists and sets the global
    // joystick to the table.
    luaL_register(L, "joystick", kLuaJoystickFunctions);
    lua_pop(L, 1);
}
