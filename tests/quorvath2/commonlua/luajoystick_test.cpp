// The joystick module over a fake controller driver, and the input manager's
// Game functions.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "nq/input/fakeginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/inifile.h"
#include "quorvath2/commonlua/luainput.h"
#include "quorvath2/commonlua/luajoystick.h"
#include "testlog.h"

namespace {

// The snippet's results through tostring, joined by ", "; or "error: ...".
std::string RunLua(lua_State* L, const std::string& code)
{
    // The results are the values pushed above this top; the top is restored on both the success
    // and the error path.
    int top = lua_gettop(L);
    if (luaL_dostring(L, code.c_str()) != 0) {
        std::string message = std::string("error: ") + lua_tostring(L, -1);
        lua_settop(L, top);
        return message;
    }
    std::string out;
    // Each result goes through the global tostring, so nil and booleans come out as text; the
    // result is "" when the chunk returns nothing.
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += (i > top + 1 ? ", " : "") + std::string(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
}

struct Case {
    const char* code;
    const char* expected;
};

// Runs each test in a fresh temporary directory so config.ini writes stay there, and swaps the
// global input driver for a fake, restoring both in TearDown. The pad X has 3 axes, 6 buttons and
// 2 POVs. Script axis numbers are 1-based, so pad axis 0 holds 250 for script axis 1, and pad axis
// 1 holds raw 77 and inversion for script axis 2.
class LuaJoystickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's of the pattern in place, so the buffer must be writable.
        char pattern[] = "/tmp/luajoystick_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        previousDriver = GetGInput();
        SetGInput(&driver);
        driver.pads.push_back(&pad);
        pad.axes[0].value = 250;
        pad.axes[1].raw = 77;
        pad.axes[1].invert = 1;
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterJoystickModule(L);
    }
    void TearDown() override
    {
        lua_close(L);
        SetGInput(previousDriver);
        EXPECT_EQ(chdir(previous), 0);
        // The directory and any config.ini in it are removed by shelling out to rm -rf.
        std::system(("rm -rf " + directory).c_str());
    }
    void Check(const Case* cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(RunLua(L, cases[i].code), cases[i].expected) << cases[i].code;
    }

    std::string directory;
    char previous[4096];
    GInput* previousDriver = nullptr;
    FakeGInput driver;
    FakePad pad{"X", {0, 1, 2}, 6, 2};
    lua_State* L = nullptr;
};

TEST_F(LuaJoystickTest, CountsValuesAndMissingElements)
{
    // Missing devices 1 and -1 report 0, and 'x' answers as device 0. Axis 0 and axis 4 fall
    // outside 1..3 and read 0, out-of-range POVs read -1, and button 7 reads 0. The latching mode
    // reads false even after being set, and the sensor calls return nothing.
    const Case cases[] = {
        {"return joystick.GetJoystickNumAxes(0), joystick.GetJoystickNumButtons(0), joystick.GetJoystickNumPOVs(0)",
         "3, 6, 2"},
        {"return joystick.GetJoystickNumAxes(1), joystick.GetJoystickNumAxes(-1), joystick.GetJoystickNumAxes('x')",
         "0, 0, 3"},
        {"return joystick.GetJoystickSingleAxisValue(0, 1), joystick.GetJoystickSingleAxisValue(0, 0)", "250, 0"},
        {"return joystick.GetJoystickSingleAxisValue(0, 4), joystick.GetJoystickSingleAxisRawValue(0, 2)", "0, 77"},
        {"return joystick.GetJoystickSingleAxisInvert(0, 2), joystick.GetJoystickSingleAxisInvert(0, 1)", "true, false"},
        {"joystick.SetJoystickSingleAxisInvert(0, 1, 1); return joystick.GetJoystickSingleAxisInvert(0, 1)", "true"},
        {"return joystick.GetJoystickSinglePOVValue(0, 3), joystick.GetJoystickSinglePOVValue(0, 0)", "-1, -1"},
        {"return joystick.GetJoystickSingleButtonValue(0, 7)", "0"},
        {"joystick.SetTriggerLatchingMode(true); return joystick.GetTriggerLatchingMode(1)", "false"},
        {"return select('#', joystick.GetAccelerometerData()), select('#', joystick.GetDeviceOrientation())", "0, 0"},
        {"return select('#', joystick.GetJoystickAxisBind(3))", "0"},
    };
    Check(cases, std::size(cases));
}

TEST_F(LuaJoystickTest, DeadZoneAndSaturationAreTenTimesFiner)
{
    // Dead zone and saturation are kept in steps of 10, dropping the last digit: 155 and 905 read
    // 150 and 900, and -959 reads -950. The center keeps 33 exactly, and an unknown axis or device
    // reads zeros.
    const Case cases[] = {
        {"joystick.SetJoystickSingleAxisDeadZone(0, 1, 155, 905)", ""},
        {"return joystick.GetJoystickSingleAxisDeadZone(0, 1)", "150, 900"},
        {"joystick.SetJoystickSingleAxisSaturation(0, 1, -959, 951)", ""},
        {"return joystick.GetJoystickSingleAxisSaturation(0, 1)", "-950, 950"},
        {"joystick.SetJoystickSingleAxisCenter(0, 1, 33)", ""},
        {"return joystick.GetJoystickSingleAxisCenter(0, 1)", "33"},
        {"return joystick.GetJoystickSingleAxisSettings(0, 1)", "150, 900, -950, 950, 33"},
        {"return joystick.GetJoystickSingleAxisSettings(0, 9)", "0, 0, 0, 0, 0"},
        {"return joystick.GetJoystickSingleAxisDeadZone(5, 1)", "0, 0"},
    };
    Check(cases, std::size(cases));
    // Pad axis 0 is script axis 1.
    EXPECT_EQ(pad.axes[0].deadLo, 150) << "the driver was given 15";
    EXPECT_EQ(pad.axes[0].deadHi, 900) << "and 90";
}

TEST_F(LuaJoystickTest, DataTableIsKeptAndRefreshed)
{
    // Device -1 has no data table.
    EXPECT_EQ(RunLua(L, "return select('#', joystick.GetJoystickData(-1))"), "0");
    // Buttons holds 32 entries although the pad has 6, and POV 1 reads -1 while the hats are
    // unset.
    EXPECT_EQ(RunLua(L, "t = joystick.GetJoystickData(0); return t.Name, t[1], t.AxisNames[2], #t.Buttons, t.POV[1]"),
              "X, 250, Axis 2, 32, -1");
    pad.state.buttons[2] = 1;
    pad.state.hats[0] = 3;
    pad.state.hats[1] = 5;
    // Polling needs the record enabled; with it 0 the data call returns nothing.
    pad.record.enabled = 1;
    const Case cases[] = {
        {"u = joystick.GetJoystickData(0); return u == t, u.Buttons[3], u.POV[1], u.POV[2], u.IsEnabled", "true, 1, 45, 0, true"},
        {"return joystick.GetJoystickSinglePOVValue(0, 1), joystick.GetJoystickSingleButtonValue(0, 3)", "3, 1"},
    };
    Check(cases, std::size(cases));
    pad.state.hats[0] = 9;
    // The single POV value follows a new GetJoystickData poll, here reading 9.
    EXPECT_EQ(RunLua(L, "joystick.GetJoystickData(0); return joystick.GetJoystickSinglePOVValue(0, 1)"), "9");
    pad.record.enabled = 0;
    EXPECT_EQ(RunLua(L, "return select('#', joystick.GetJoystickData(0))"), "0") << "a failed poll";
}

TEST_F(LuaJoystickTest, BindingsByName)
{
    // The console is a local, so the global pointer is cleared at the end before it goes out of
    // scope.
    CommandConsole console;
    TheCommandConsole = &console;
    auto* turbo = new CommandFunc("+Turbo", nullptr, nullptr);
    auto* roll = new CommandFunc("Roll", nullptr, nullptr);
    pad.axes[2].event = roll;
    pad.record.buttons[1].press = turbo;
    pad.hats[0].press[1] = turbo;  // right
    pad.hats[0].press[0] = roll;   // up
    // Unbound slots read nil. Axis bind 3 is pad axis 2, button bind 2 is record button 1, POV
    // entry 1 is press[0], and entry 4 is press[1].
    const Case cases[] = {
        {"local t = joystick.GetJoystickAxisBind(0); return t[1], t[3]", "nil, Roll"},
        {"local t = joystick.GetJoystickButtonBind(0); return t[1], t[2]", "nil, +Turbo"},
        {"local t = joystick.GetJoystickPOVBind(0); return t[1], t[2], t[3], t[4]", "Roll, nil, nil, +Turbo"},
        {"local t = joystick.GetJoystickAxisInvert(0); return t[1], t[2], t[3]", "false, true, false"},
    };
    Check(cases, std::size(cases));
    // The bindings are cleared before the commands and console go away.
    pad.axes[2].event = nullptr;
    pad.record.buttons[1].press = nullptr;
    pad.hats[0].press[0] = pad.hats[0].press[1] = nullptr;
    TheCommandConsole = nullptr;
}

TEST_F(LuaJoystickTest, StickCurvesAreWrittenAtOnce)
{
    EXPECT_EQ(RunLua(L, "joystick.SetLeftStickCalibrationCurve(0, 3); joystick.SetRightStickCalibrationCurve(0, 70000)"),
              "");
    // Curves are written straight to config.ini under the pad's name. 70000 is kept in 16 bits as
    // 70000 - 65536 = 4464, and device 2 reads 0.
    EXPECT_EQ(GetNQIniFuncs()->GetInt("X", "left_stick_curve", 0, "config.ini"), 3);
    EXPECT_EQ(GetNQIniFuncs()->GetInt("X", "right_stick_curve", 0, "config.ini"), 4464) << "kept as 16 bits";
    EXPECT_EQ(RunLua(L, "return joystick.GetLeftStickCalibrationCurve(0), joystick.GetRightStickCalibrationCurve(2)"),
              "3, 0");
    EXPECT_EQ(RunLua(L, "t = joystick.GetJoystickData(0); return t.LeftCalibration, t.RightCalibration"), "3, 4464");
}

TEST_F(LuaJoystickTest, NoDriverAnswersTheDefaults)
{
    // With no driver every call answers its default and setting a curve has no effect; TearDown
    // still restores the previous driver.
    SetGInput(nullptr);
    const Case cases[] = {
        {"return joystick.GetJoystickNumAxes(0), joystick.GetJoystickSinglePOVValue(0, 1)", "0, -1"},
        {"return select('#', joystick.GetJoystickData(0)), select('#', joystick.GetJoystickButtonBind(0))", "0, 0"},
        {"joystick.SetLeftStickCalibrationCurve(0, 1); return joystick.GetLeftStickCalibrationCurve(0)", "0"},
    };
    Check(cases, std::size(cases));
}

// ---- the input manager's Game functions ----

class LuaInputTest : public ::testing::Test {
protected:
    // Resets the client hooks to defaults, initializes a fresh manager and opens the Game
    // functions. The lose-focus hook forwards to the script through the static state, since a
    // captureless lambda cannot hold L.
    void SetUp() override
    {
        TheCommandConsole = console;
        GetInputClientHooks() = InputClientHooks();
        manager->Init();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterInputLuaFunctions(L);
        state = L;
        GetInputClientHooks().OnLoseFocus = [] { LuaInputManagerOnLoseFocus(state); };
    }
    void TearDown() override
    {
        lua_close(L);
        // Focus and capture are cleared before the manager is deleted so they do not keep pointing
        // at it.
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        delete manager;
        delete console;
    }
    static inline lua_State* state = nullptr;
    RecordingLog log;
    // Routes the game log into the recording log for the test's lifetime.
    ScopedGameLog scopedLog{&log};
    CommandConsole* console = new CommandConsole;
    InputManager* manager = new InputManager;
    lua_State* L = nullptr;
};

TEST_F(LuaInputTest, SetInputModeTakesAndGivesUpTheFocus)
{
    RunLua(L, "lost = 0; function InputManagerOnLoseFocus() lost = lost + 1 end");
    console->Exec("bind ACCELX Turn");
    // Turn is bound to the ACCELX sensor axis and given a nonzero state, so releasing the focus
    // can be seen resetting it.
    manager->GetAction(kActionTurn)->state = 700;
    EXPECT_EQ(RunLua(L, "Game.SetInputMode(1)"), "");
    EXPECT_EQ(CmdTarget::focus, nullptr) << "only the boolean true";
    RunLua(L, "Game.SetInputMode(true)");
    EXPECT_EQ(CmdTarget::focus, manager);
    EXPECT_EQ(CmdTarget::capture, manager);
    RunLua(L, "Game.SetInputMode(false)");
    EXPECT_EQ(CmdTarget::focus, nullptr);
    EXPECT_EQ(CmdTarget::capture, nullptr);
    EXPECT_EQ(manager->GetAction(kActionTurn)->state, 0) << "the sensor axes are released";
    // The second false finds the manager no longer holding the focus, so lost stays at 1.
    EXPECT_EQ(RunLua(L, "Game.SetInputMode(false); return lost"), "1") << "only the holder gives the focus up";
}

TEST_F(LuaInputTest, ObjectAtScreenPosAnswersThroughTheClient)
{
    // Without a client hook the call returns nothing.
    EXPECT_EQ(RunLua(L, "return select('#', Game.GetObjectAtScreenPos(0.5, 0.5))"), "0");
    GetInputClientHooks().ObjectAtScreenPos = [](float x, float, int* node, int* object) {
        *node = 3;
        *object = static_cast<int>(x * 100);
        return true;
    };
    // x 0.25 becomes object 25 through the hook's x * 100.
    EXPECT_EQ(RunLua(L, "return Game.GetObjectAtScreenPos(0.25, 0.5)"), "3, 25");
}

}  // namespace
