// The scripts' interface tables in the client's Lua state: fixed answers of
// this platform, login options and the captcha, bindings through the input
// manager, console files, the effects database, the smaller tables (OVR,
// nqsound definitions, Game speed and flight mode) and immediate drawing.
#include "quorvath3/luainterface.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "nq/encode/huffman_tables.h"
#include "nq/fx/fxinfo.h"
#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/immediatedraw.h"
#include "quorvath3/luaeval.h"
#include "quorvath3/luatables.h"
#include "quorvath3/windowevents.h"

namespace {

// One controller whose axes are of the kinds given.
class OneStickDriver : public GInput {
public:
    // The pad points into this object's own axes array, so it refers to this instance's axes; more
    // kinds than kMaxControllerAxes would write past that array.
    explicit OneStickDriver(std::initializer_list<int> kinds)
    {
        int i = 0;
        for (int kind : kinds) {
            axes[i].kind = kind;
            pad.axes[i] = &axes[i];
            ++i;
        }
        pad.axisCount = i;
    }
    // The remaining overrides give fixed answers: one joystick, only index 0 returns the pad,
    // polling changes nothing and no device change is reported.
    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    int GetNumJoysticks() override { return 1; }
    const char* GetJoystickName(int) override { return "Stick"; }
    ControllerRecord* GetJoystick(int i) override { return i == 0 ? &pad : nullptr; }
    int Poll(ControllerRecord*, ControllerState*, ControllerState*) override { return 1; }
    void CenterAxes(ControllerRecord*) override {}
    int GetButtonKey(ControllerRecord*, int) override { return 0; }
    OptionModel* GetAxisList() override { return nullptr; }
    void SetAxisList(OptionModel*) override {}
    int DevicesChanged() override { return 0; }

    ControllerRecord pad;
    GIAxisInfo axes[kMaxControllerAxes];
};

// Each test gets a fresh engine and Lua state. Members are built in declaration order, so the work
// directory and the console exist before the engine and are destroyed after it.
class InterfaceTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before InitLua builds the engine's Lua state.
        InstallHuffmanContextTables();
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
    }
    // Tests install drivers that are locals; clearing the global driver keeps a later test from
    // reaching one that no longer exists.
    void TearDown() override { SetGInput(nullptr); }

    // On failure the error message left on top of the Lua stack is printed with the assertion.
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    // The results of the expression list, as tostring joined by commas.
    std::string Eval(const std::string& expressions) { return LuaEval(L, expressions); }
    // The engine's input manager registers its actions with the console.
    struct Console {
        // The destructor sets the global back to null after deleting it, so the next fixture
        // starts from a new console.
        Console() { TheCommandConsole = new CommandConsole; }
        ~Console()
        {
            delete TheCommandConsole;
            TheCommandConsole = nullptr;
        }
    };

    ScopedWorkDir dir_;
    Console console_;
    ClientEngine engine_;
    lua_State* L = nullptr;
};

TEST_F(InterfaceTableTest, FixedAnswersOfThisPlatform)
{
    // In an expression list every call but the last gives one value and the last gives all of its
    // values, so "-1,false" means Init returned nothing, and an empty result means the call
    // returned no values.
    struct Case {
        const char* call;
        const char* results;
    } cases[] = {
        {"nqinterface.GetStereoscopicMode()", "false"},
        {"nqinterface.HasMouse(), nqinterface.HasKeyboard(), nqinterface.HasTouchScreen()", "true,true,false"},
        {"nqinterface.GetScreenOrientation(), nqinterface.GetPenAxisInvert()", "0,0"},
        {"nqinterface.GSType(), nqinterface.GSIdentity(), nqinterface.GSIsLoggedIn()", "none,,false"},
        {"nqinterface.GetDigitalPenValues()", ""},
        {"nqinterface.GetUsernameAndPassword(), nqinterface.HasSystemFeature('x')", "false,false"},
        {"nqinterface.GetOSBuildInfo('SERIAL'), nqinterface.GetOSBuildInfo()", "Unknown,Unknown"},
        {"nqinterface.QueryAudio()", "BOO NO SOUND."},
        {"nqinterface.GetVideoDrivers()", "0"},
        {"nqinterface.GetCurrentVideoDriverName()", ""},
        {"nqrender.DrawLine(1, 2, 3, 4)", ""},
        {"SharedPreferences.getBoolean('s', 'k', true)", "true"},
        {"select(2, pcall(SharedPreferences.getBoolean, 's', 'k'))", "bad argument #3 to '?' (boolean expected, got no value)"},
        {"select(2, pcall(Analytics.logEvent, {}))", "bad argument #1 to '?' (string expected, got table)"},
        {"OVR.IsInStereoMode(), OVR.GetRenderDepth(), OVR.GetMirrorMode(), OVR.HasController()", "false,32,false,false"},
        {"OVR.GetMSAAMode(), OVR.GetDynamicScalingPercentage(), OVR.GetHQCompositorFlag()", "false,1,false"},
        {"TextToSpeech.Speak('x', 1), TextToSpeech.IsSpeaking(), TextToSpeech.Init()", "-1,false"},
        {"SpeechToText.IsSupported(), SpeechToText.GetState(), SpeechToText.GetResults()", "false,0"},
        {"Game.GetScreenSize(), Game.GetPrefString('a'), Game.ContainsPrefString('a')", "5,,false"},
        {"Game.GetClientBuildNumber()", "1"},
        {"select(2, pcall(nqinterface.GSGiveAchievement, {}))", "bad argument #1 to '?' (string expected, got table)"},
        {"select(2, pcall(nqinterface.SetCamera, 1, 2, 3))", "bad argument #1 to '?' (gvector expected, got number)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.results) << c.call;
    // The model and version strings come from the host, so only their shape is checked: the
    // version must begin with two words, each followed by a space.
    EXPECT_NE(Eval("nqinterface.GetOSBuildInfo('MODEL')"), "Unknown");
    EXPECT_EQ(Eval("nqinterface.GetOSBuildVERSIONInfo():match('^%S+ %S+ ') ~= nil"), "true");
}

TEST_F(InterfaceTableTest, LoginOptionsKeepSixtyFourCharacters)
{
    // Both options are cut to 64 characters: 100 'p' and 65 'u' both come back with length 64.
    Run("nqinterface.SetPasswordOption(string.rep('p', 100)) nqinterface.SetUsernameOption(string.rep('u', 65))");
    EXPECT_EQ(Eval("#nqinterface.GetPasswordOption(), #nqinterface.GetUsernameOption()"), "64,64");
    // The C accessor reads the same stored, truncated value.
    EXPECT_EQ(std::string(GetPasswordOption()), std::string(64, 'p'));
    // With no argument or nil the option is cleared, and the C accessor then gives a null pointer.
    Run("nqinterface.SetPasswordOption() nqinterface.SetUsernameOption(nil)");
    EXPECT_EQ(Eval("nqinterface.GetPasswordOption()"), "");
    EXPECT_EQ(Eval("nqinterface.GetUsernameOption()"), "");
    EXPECT_EQ(GetPasswordOption(), nullptr);
}

TEST_F(InterfaceTableTest, CaptchaIsCheckedOnceIgnoringCaseAndLeavesRandAlone)
{
    // Seeding, drawing once and reseeding with 77 means the next rand() equals expected only if
    // the captcha neither drew from nor reseeded the C generator.
    srand(77);
    int expected = rand();
    srand(77);
    EXPECT_EQ(Eval("nqinterface.GetCaptcha(120, 40, 20)"), "_captchaImg");
    EXPECT_EQ(rand(), expected) << "the captcha reseeded the shared generator";
    std::string code = GetPendingCaptcha();
    ASSERT_EQ(code.size(), 6u);
    // The code has six characters, each from the captcha alphabet.
    EXPECT_EQ(code.find_first_not_of(kCaptchaCharacters), std::string::npos);
    std::string upper = code;
    for (char& ch : upper)
        ch = static_cast<char>(toupper(ch));
    // The check ignores case, so the upper-cased code passes; that spends the pending code, so the
    // exact code then fails.
    EXPECT_EQ(Eval("nqinterface.CheckCaptcha('" + upper + "')"), "true");
    EXPECT_EQ(Eval("nqinterface.CheckCaptcha('" + code + "')"), "false");
    // Codes drawn one after another differ (31^6 possibilities).
    Run("nqinterface.GetCaptcha(10, 10, 10)");
    std::string first = GetPendingCaptcha();
    Run("nqinterface.GetCaptcha(10, 10, 10)");
    EXPECT_NE(first, GetPendingCaptcha());
    // A wrong guess also spends the pending code, so the right code checked next fails.
    EXPECT_EQ(Eval("nqinterface.CheckCaptcha('wrong1'), nqinterface.CheckCaptcha('" + std::string(GetPendingCaptcha()) + "')"),
              "false,false");
}

TEST_F(InterfaceTableTest, InputSettingsAndBindings)
{
    // The loop wraps each snippet in a function so it can run statements and then return values.
    // EnableTouchMode(1) leaves touch mode off, and only true turns it on;
    // GetCommandForKeyboardBind returns the press and the release command, both +Shoot2 here.
    struct Case {
        const char* code;
        const char* results;
    } cases[] = {
        {"nqinterface.SetMouseSensitivity(3) return nqinterface.GetMouseSensitivity()", "3"},
        {"nqinterface.SetAccelerometerCenteredAngle(0.5) return nqinterface.GetAccelerometerCenteredAngle()", "0.5"},
        {"nqinterface.SetMouseLookMode(true) return nqinterface.GetMouseLookMode()", "true"},
        {"nqinterface.EnableTouchMode(1) return nqinterface.IsTouchModeEnabled()", "false"},
        {"nqinterface.EnableTouchMode(true) return nqinterface.IsTouchModeEnabled()", "true"},
        {"return nqinterface.GetInputCodeByName('no such key')", ""},
        {"return nqinterface.BindCommand(nqinterface.GetInputCodeByName('a'), '+Shoot2')", "true"},
        {"return nqinterface.GetCommandForKeyboardBind(string.byte('a'))", "+Shoot2,+Shoot2"},
        {"return Game.GetCommandForBind(nqinterface.GetInputCodeByName('a'))", "+Shoot2"},
        {"return #nqinterface.GetBindsForCommand('+Shoot2')", "1"},
        {"nqinterface.UnbindCommand('+Shoot2') return nqinterface.GetCommandForKeyboardBind(string.byte('a'))", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval("(function() " + std::string(c.code) + " end)()"), c.results) << c.code;
    // The manager keeps half the scripts' sensitivity: 3 set from Lua reads back as 3 there but is
    // 1.5 here. The centred angle 0.5 is kept as index 5.
    EXPECT_FLOAT_EQ(GetInputManager()->mouseSensitivity, 1.5f);
    EXPECT_EQ(GetInputManager()->centerAngleIndex, 5);
}

TEST_F(InterfaceTableTest, KeyBoundOnlyToAReleaseCommand)
{
    InputBind* bind = nullptr;
    Run("nqinterface.BindCommand(nqinterface.GetInputCodeByName('b'), '+Shoot1')");
    bind = GetInputManager()->GetBindForInputCode(static_cast<InputCode>(0x10000062));
    ASSERT_NE(bind, nullptr);
    // With the press command cleared, only the release command is left; GetCommandForKeyboardBind
    // reports it as the second value, with nil first.
    bind->press = nullptr;
    EXPECT_EQ(Eval("nqinterface.GetCommandForKeyboardBind(string.byte('b'))"), "nil,+Shoot1");
}

TEST_F(InterfaceTableTest, JoystickAxesBindByTheirKind)
{
    // Axis kinds Rz (5), B (9) and an unknown kind (14).
    OneStickDriver driver{5, 9, 14};
    // The driver is a local; TearDown takes it out of the global slot.
    SetGInput(&driver);
    // Codes 0x40000069 (element 105, Rz) and 0x40000071 (113, B) reach the
    // axis of that kind.
    struct Case {
        int axis;
        const char* result;
    } cases[] = {
        {1, "true"},
        {2, "true"},
        {3, ""},  // no element for that kind
        {4, ""},  // one past the count
        {0, ""},
    };
    for (const Case& c : cases) {
        // Events are cleared before each case so a bind made by the previous case is not counted.
        for (GIAxisInfo& axis : driver.axes)
            axis.event = nullptr;
        EXPECT_EQ(Eval("nqinterface.BindJoystickCommand(0, " + std::to_string(c.axis) + ", 'Turn')"), c.result)
            << c.axis;
        // Axis numbers in the call are 1-based. A successful case must bind exactly
        // driver.axes[axis - 1] and leave the others alone; a case with an empty expected result
        // must bind none.
        for (int i = 0; i < 3; ++i) {
            bool bound = driver.axes[i].event && strcmp(driver.axes[i].event->name, "Turn") == 0;
            EXPECT_EQ(bound, c.result[0] && i + 1 == c.axis) << c.axis << " " << i;
        }
    }
    // The rescan must run without a Lua error while this driver is installed.
    Run("joystick.ScanForJoysticks()");
}

// The region, head-flight, defaults and rescan functions reach the input
// manager itself.
TEST_F(InterfaceTableTest, InputCallsReachTheInputManager)
{
    InputManager* im = GetInputManager();
    ASSERT_NE(im, nullptr);
    // Of the numbers 10, 20, 100 and 50, the first two are the position and the last two the size:
    // x1 = 10 + 100 = 110 and y1 = 20 + 50 = 70, as checked below, with curve 2 and order 3.
    Run("touch = nqinterface.CreateTouchRegion('Turn', 'Pitch', '+Shoot2', true, false, false, false, false, 2, "
        "10, 20, 100, 50, 3)");
    Run("pad = nqinterface.CreateTrackpadRegion('Turn', nil, nil, false, false, false, false, false, true, 0, 0, 1, 1)");
    ASSERT_EQ(im->GetRegions(RegionList::Touch).size(), 1u);
    const TouchRegion& touch = im->GetRegions(RegionList::Touch)[0];
    // The value returned to Lua is the region's id.
    EXPECT_EQ(Eval("touch"), std::to_string(touch.id));
    EXPECT_EQ(touch.x1, 110);
    EXPECT_EQ(touch.y1, 70);
    EXPECT_EQ(touch.order, 3);
    EXPECT_EQ(touch.curve, 2);
    EXPECT_EQ(touch.flags & 0x10, 0x10) << "invert x";
    EXPECT_EQ(im->GetRegions(RegionList::Trackpad)[0].curve, 1) << "a boolean mode reads 0 or 1";
    // Resizing to 0, 0, 5, 5 gives x1 = 0 + 5 = 5; the visibility call with -1 still sets flag
    // 0x80 on the one region.
    Run("nqinterface.ChangeTouchRegionSize(touch, 0, 0, 5, 5) nqinterface.ChangeTouchRegionDiscVisibility(-1, 1)");
    EXPECT_EQ(im->GetRegions(RegionList::Touch)[0].x1, 5);
    EXPECT_EQ(im->GetRegions(RegionList::Touch)[0].flags & 0x80, 0x80);
    Run("nqinterface.DestroyTouchRegion(touch) nqinterface.DestroyTrackpadRegion(pad)");
    EXPECT_TRUE(im->GetRegions(RegionList::Touch).empty());
    EXPECT_TRUE(im->GetRegions(RegionList::Trackpad).empty());

    // The mouse list has two entries and the accelerometer list four. The last case passes 7, NaN,
    // 1e300 and 9; each is refused, so the values 1, 2, 2 and 6 set just before are kept.
    const struct {
        const char* code;
        const char* results;
    } options[] = {
        {"local o = nqinterface.GetMouseOptions() return #o, o[1].name, o[2].value, o[2][2]", "2,X Axis,1,inverted"},
        {"nqinterface.SetMouseOptions({2, 1}) return nqinterface.GetMouseOptions()[1].value", "2"},
        {"local o = nqinterface.GetAccelerometerOptions() return #o, o[4].name, o[4].value, o[4][6]",
         "4,Default Orientation,3,Custom"},
        {"nqinterface.SetAccelerometerOptions({1, 2, 2, 6}) return nqinterface.GetAccelerometerOptions()[4].value",
         "6"},
        {"nqinterface.SetAccelerometerOptions({7, 0/0, 1e300, 9}) local o = nqinterface.GetAccelerometerOptions() "
         "return o[1].value, o[2].value, o[3].value, o[4].value", "1,2,2,6"},
    };
    for (const auto& c : options)
        EXPECT_EQ(Eval("(function() " + std::string(c.code) + " end)()"), c.results) << c.code;
    // After these calls the invert bits are 1, 8 and 16, and the centred angle index reads 5.
    EXPECT_EQ(im->invertFlags, 1u | 8u | 16u);
    EXPECT_EQ(im->centerAngleIndex, 5);

    // The deadzone is held as float and widened on return, so 0.1 reads back as 0.10000000149012
    // at Lua's 14 significant digits.
    EXPECT_EQ(Eval("(function() OVR.SetHeadFlyDeadzone(0.1, 0.2, 0.3) return OVR.GetHeadFlyDeadzone() end)()"),
              "0.10000000149012,0.20000000298023,0.30000001192093");
    Run("OVR.EnableHeadFlyMode(1)");
    EXPECT_TRUE(im->IsHeadFlyModeEnabled());

    // The sensitivity is changed directly so that the 3.0 read afterwards can only come from
    // LoadDefaults.
    im->mouseSensitivity = 5.0f;
    Run("nqinterface.LoadDefaults()");
    EXPECT_FLOAT_EQ(im->mouseSensitivity, 3.0f);
    // A new driver and a rescan bind axis 0 to Turn from the input profiles.
    OneStickDriver driver{0, 1};
    SetGInput(&driver);
    Run("joystick.ScanForJoysticks()");
    EXPECT_EQ(driver.pad.axes[0]->event ? std::string(driver.pad.axes[0]->event->name) : "", "Turn")
        << "the rescan read the profiles";
}

// While an element has the focus, the first pad's stick beyond 100 starts
// the pointer; it moves by value x dt / 2.5 at the default sensitivity and
// stops when the input manager takes the focus back.
TEST_F(InterfaceTableTest, GamepadPointerFollowsTheStick)
{
    OneStickDriver driver{0, 1};
    SetGInput(&driver);
    GetInputConsoleValues().useGamepadInUI = 1;
    // At 90 the stick is inside the dead zone, so the first update does not start the pointer.
    driver.axes[0].value = 90;
    UpdateGamepadPointer(0.1f);
    EXPECT_FALSE(GamepadPointerMode()) << "inside the dead zone";
    driver.axes[0].value = 500;
    driver.axes[1].value = -250;
    driver.axes[1].invert = 1;
    // This update only starts the pointer mode and the next one moves it once: x = 500 × 0.1 / 2.5
    // = 20, and y has size 250 × 0.1 / 2.5 = 10.
    UpdateGamepadPointer(0.1f);
    ASSERT_TRUE(GamepadPointerMode());
    UpdateGamepadPointer(0.1f);
    float x = 0, y = 0;
    GetGamepadPointerOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, 20.0f);
    EXPECT_FLOAT_EQ(y, 10.0f) << "an inverted axis is not negated";
    // A thousand more steps of 20 go far past the edge, so x stops at half the UI width.
    for (int i = 0; i < 1000; ++i)
        UpdateGamepadPointer(0.1f);
    GetGamepadPointerOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, GetUIScreenWidth() / 2) << "clamped to the screen";
    // When the game takes the input focus, the next update ends the pointer mode, and it stays off
    // while the game has the focus.
    Run("Game.SetInputMode(true)");
    UpdateGamepadPointer(0.1f);
    EXPECT_FALSE(GamepadPointerMode());
    UpdateGamepadPointer(0.1f);
    EXPECT_FALSE(GamepadPointerMode()) << "not while the game has the focus";
    Run("Game.SetInputMode(false)");
    // The console value is global, so it is reset for later tests.
    GetInputConsoleValues().useGamepadInUI = 0;
}

// In head-mouse mode the pointer mode stays on across keys: A is the
// pointer's button unless a d-pad press (with the scripts' d-pad mode) holds
// it back, and keys that do not press the button go on to the scripts.
TEST_F(InterfaceTableTest, HeadMousePointerKeysAndTheDpadMode)
{
    OneStickDriver driver{0, 1};
    SetGInput(&driver);
    GetInputConsoleValues().useGamepadInUI = 1;
    Run("OVR.EnableHeadMouseMode(true) nqinterface.SetDpadMode(true) seen = {} "
        "function OnKey(k, down) seen[#seen + 1] = 'key ' .. k end "
        "function OnMouseButton(b) seen[#seen + 1] = 'button ' .. b % 0x800000 end");   // quick presses are doubles
    driver.axes[0].value = 500;
    UpdateGamepadPointer(0.1f);
    ASSERT_TRUE(GamepadPointerMode());
    // Key entries print the code in decimal: kA 0x1F60 shows as "key 8032", kB as 8033, kDPadUp
    // 0x1F13 as 7955 and kL1 as 8038. Buttons 9 and 8 are a press and a release.
    const int kA = 0x1F60, kB = 0x1F61, kDPadUp = 0x1F13, kL1 = 0x1F66;
    const struct {
        const char* lua;  // run first, when set
        int key, down;
        const char* seen;
    } steps[] = {
        {nullptr, kA, 1, "button 9"},
        {nullptr, kA, 0, "button 8"},   // the release copies the d-pad mode into the hold
        {nullptr, kA, 1, "key 8032"},   // held back: the key goes on
        {nullptr, kA, 0, "key 8032"},
        {"nqinterface.SetDpadMode(true)", kA, 1, "button 9"},   // the hold cleared
        {nullptr, kA, 0, "button 8"},
        {"nqinterface.SetDpadMode(false)", kDPadUp, 1, "key 7955"},
        {nullptr, kA, 1, "key 8032"},   // a d-pad press holds the button back
        {nullptr, kB, 1, "key 8033"},   // B copies the d-pad mode (off) into the hold
        {nullptr, kA, 1, "button 9"},
        {nullptr, kL1, 1, "key 8038"},
    };
    for (const auto& step : steps) {
        if (step.lua)
            Run(step.lua);
        // Only the first call each key causes is compared, and the pointer mode must stay on after
        // every step.
        Run("seen = {}");
        HandleKeyInput(step.key, step.down, 0);
        EXPECT_EQ(Eval("seen[1]"), step.seen) << step.key << " " << step.down;
        EXPECT_TRUE(GamepadPointerMode());
    }
    // The head drags the pointer from where a real button went down, while
    // the button is held; the synthetic move leaves the visible cursor alone.
    Run("seen = {} function OnMouseMove(x, y, flags) seen[#seen + 1] = string.format('move %d %d %x', x, y, flags) end");
    ClientEngine* engine = &engine_;
    // Releasing A first leaves no button down, so the next move is dropped.
    HandleKeyInput(kA, 0, 0);
    Run("seen = {}");
    OnWindowMouseMove(0, engine, 300, 300, 0, 0);
    EXPECT_EQ(Eval("#seen"), "0") << "button up: dropped";
    OnWindowMouseButton(9, 0, engine, 100, 100, 0, 0);
    OnWindowMouseMove(0, engine, 130, 90, 0, 0);
    OnWindowMouseButton(8, 0, engine, 130, 90, 0, 0);
    // Only the move made between the real button's press and its release reaches OnMouseMove.
    EXPECT_EQ(Eval("table.concat(seen, ', ')"), "button 9, move 990 530 12000009, button 8");
    EXPECT_TRUE(GamepadPointerMode());

    Run("OVR.EnableHeadMouseMode(false)");
    HandleKeyInput(kL1, 0, 0);
    EXPECT_FALSE(GamepadPointerMode()) << "outside head-mouse mode other keys leave the pointer";
    GetInputConsoleValues().useGamepadInUI = 0;
}

// The input layer's touch call-outs reach the scripts' globals with the
// touch index and position; a global that is not a function is left alone.
TEST_F(InterfaceTableTest, TouchCallOutsReachTheScripts)
{
    Run("touches = {} function OnTouchPress(i, x, y) touches[#touches + 1] = string.format('press %d %g %g', i, x, y) end "
        "OnTouchRelease = 5");
    // The top is recorded to check that both call-outs, including the release whose global is a
    // number, leave the Lua stack as they found it.
    const int top = lua_gettop(L);
    LuaOnTouchPress(2, 0.5f, 0.25f);
    LuaOnTouchRelease(2, 0.5f, 0.25f);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Eval("table.concat(touches, ', ')"), "press 2 0.5 0.25");
    Run("function OnTouchRelease(i, x, y) touches[#touches + 1] = string.format('release %d %g %g', i, x, y) end");
    LuaOnTouchRelease(3, 1, 0);
    // The press is the first entry, so this release is the second.
    EXPECT_EQ(Eval("touches[2]"), "release 3 1 0");
}

TEST_F(InterfaceTableTest, ConsoleFilesAreReadOnlyInsideTheDataDirectory)
{
    // "mark word" leaves the word in the environment.
    new CommandFunc(
        "mark", [](ConsoleWords words, void*) { setenv("NQ_MARK", words && words[0] ? words[0] : "", 1); }, nullptr);
    dir_.Write("inside.cfg", "mark inside\n");
    // The outside file sits in the parent of the data root, so it can be named both by its
    // absolute path and by "../".
    std::string outside = (dir_.Root().parent_path() / "nq_outside_test.cfg").string();
    { std::ofstream(outside) << "mark outside\n"; }
    unsetenv("NQ_MARK");
    // Neither path is read, so NQ_MARK stays unset.
    Run("nqinterface.NQLoadCommands('" + outside + "') nqinterface.NQLoadCommands('../nq_outside_test.cfg')");
    EXPECT_EQ(getenv("NQ_MARK"), nullptr);
    Run("nqinterface.NQLoadCommands('inside.cfg')");
    ASSERT_NE(getenv("NQ_MARK"), nullptr);
    EXPECT_STREQ(getenv("NQ_MARK"), "inside");
    // A typed line runs through the console; with no argument nothing runs, and the mark stays
    // "typed".
    Run("nqinterface.NQProcessCommand('mark typed') nqinterface.NQProcessCommand()");
    EXPECT_STREQ(getenv("NQ_MARK"), "typed");
    std::filesystem::remove(outside);
}

TEST_F(InterfaceTableTest, EffectsDatabaseFromScripts)
{
    // The global database is swapped for a local one and put back at the end.
    FXInfo* previous = GetFXInfo();
    FXInfo info;
    SetFXInfo(&info);
    // An empty buffer still loads, as an empty database.
    ASSERT_EQ(info.LoadFromMemory("", 0), 1);
    Run("nqinterface.AddFXEffect('Loader', 'TextureList', 'x')");
    EXPECT_EQ(info.FindList("Loader"), nullptr) << "three arguments do nothing";
    // A string list keeps only the first word of each entry: 'a.dds one' and 'b.dds two' give
    // "a.dds b.dds".
    Run("nqinterface.AddFXEffect('Loader', 'TextureList', nil, {'a.dds one', 'b.dds two'})");
    EXPECT_EQ(Eval("table.concat(nqinterface.GetFXStringList('Loader'), ' ')"), "a.dds b.dds");
    // An unknown name, or no name at all, returns no values.
    EXPECT_EQ(Eval("nqinterface.GetFXStringList('missing')"), "");
    EXPECT_EQ(Eval("nqinterface.GetFXEffect()"), "");
    // The fields of a table given as the fourth argument come back from GetFXEffect under the same
    // names.
    Run("nqinterface.AddFXEffect('Spark', 'FXMat', 'Size', {Size = 4, Colour = 'red'})");
    EXPECT_EQ(Eval("nqinterface.GetFXEffect('Spark').Size, nqinterface.GetFXEffect('Spark').Colour"), "4,red");
    SetFXInfo(previous);
}

TEST_F(InterfaceTableTest, SmallTablesKeepTheirState)
{
    // Head-mouse look mode 3 is kept but 2 reads back as 0, and head-fly mode is folded to the
    // number 0 or 1.
    struct Case {
        const char* code;
        const char* results;
    } cases[] = {
        {"OVR.SetHeadMouseLookMode(3) return OVR.GetHeadMouseLookMode()", "3"},
        {"OVR.SetHeadMouseLookMode(2) return OVR.GetHeadMouseLookMode()", "0"},
        {"OVR.EnableHeadMouseMode(true) return OVR.IsHeadMouseModeEnabled()", "true"},
        {"OVR.EnableHeadMouseMode(false) return OVR.IsHeadMouseModeEnabled()", "false"},
        {"OVR.SetHeadFlySensitivity(1, 2, 3) return OVR.GetHeadFlySensitivity()", "1,2,3"},
        {"OVR.EnableHeadFlyMode(2) return OVR.IsHeadFlyModeEnabled()", "1"},
        {"OVR.EnableHeadFlyMode(0) return OVR.IsHeadFlyModeEnabled()", "0"},
        {"Game.SetFlightMode(true) return Game.GetFlightMode()", "true"},
        {"Game.SetFlightMode(false) return Game.GetFlightMode()", "false"},
        {"Game.SetDesiredSpeed(5) return Game.GetDesiredSpeed()", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval("(function() " + std::string(c.code) + " end)()"), c.results) << c.code;
    // Without a ship the limit is 1: speeds are fractions, clamped.
    Run("Game.SetDesiredSpeed(5)");
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 1.0f);
    Run("Game.SetDesiredSpeed(-2)");
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.0f);
    // NaN is stored as 0.
    Run("Game.SetDesiredSpeed(0/0)");
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.0f);
}

TEST_F(InterfaceTableTest, SoundDefinitionFlags)
{
    // A negative loop loops forever, with its size as the count: -2 gives count 2. Channels 2 and
    // width 16 set the stereo and 16-bit flags; channels 1 and width 8 set none.
    struct Case {
        const char* table;
        int flags;
        int loops;
    } cases[] = {
        {"{}", 0, 0},
        {"{loop = -2}", kSoundFlagLoop | kSoundFlagLoopForever, 2},
        {"{loop = 0}", kSoundFlagLoop, 0},
        {"{loop = 3, channels = 2, width = 16}", kSoundFlagLoop | kSoundFlagStereo | kSoundFlag16Bit, 3},
        {"{stream = true, vocal = true, channels = 1, width = 8}", kSoundFlagStream | kSoundFlagVocal, 0},
        // Numbers past the int range saturate; NaN counts as 0.
        {"{loop = -9223372036854775808}", kSoundFlagLoop | kSoundFlagLoopForever, 2147483647},
        {"{loop = 1e300}", kSoundFlagLoop, 2147483647},
        {"{loop = 0/0, channels = 2^40, width = 0/0}", kSoundFlagLoop, 0},
    };
    for (const Case& c : cases) {
        // Each table is pushed by a return chunk, read from the stack top and popped, so the stack
        // is back to its previous height before the next case.
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0);
        SoundDefinitionFlags f = ReadSoundDefinitionFlags(L, lua_gettop(L));
        lua_pop(L, 1);
        EXPECT_EQ(f.flags, c.flags) << c.table;
        EXPECT_EQ(f.loopCount, c.loops) << c.table;
    }
    // No supervisor: nothing is defined.
    EXPECT_EQ(Eval("nqsound.NQLoadSound({soundname = 'a', filename = 'a.wav'})"), "false");
    // Arguments of the wrong type still raise Lua errors that name the expected type.
    EXPECT_NE(Eval("select(2, pcall(nqsound.MuteSound, 1))").find("boolean expected"), std::string::npos);
    EXPECT_NE(Eval("select(2, pcall(nqsound.SetSoundDuckingLevel, 'x'))").find("number expected"), std::string::npos);
}

TEST(ImmediateDrawing, PrimitivesAndTheMaterialsBlendCode)
{
    // Half alpha gives material flags 45, and opaque white below gives 12.
    SetImmediateColor(1, 0, 0, 0.5f);
    EXPECT_EQ(GetImmediateMaterial().flags, 45u);
    DrawImmediateRect(nullptr, 10, 20, 30, 40);
    // p refers to the single shared immediate primitive, so each later draw replaces what it
    // holds.
    const NQPrimitive& p = GetImmediatePrimitive();
    EXPECT_EQ(p.kind, 0x4004u);
    ASSERT_EQ(p.count, 4);
    // Vertices are three floats apart; the rectangle's corners go round from (10, 20) through (30,
    // 20) and (30, 40) to (10, 40).
    const float expected[4][2] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.data.strip.vertex[3 * i], expected[i][0]) << i;
        EXPECT_EQ(p.data.strip.vertex[3 * i + 1], expected[i][1]) << i;
    }
    EXPECT_EQ(p.material, &GetImmediateMaterial());
    SetImmediateColor(1, 1, 1, 1);
    EXPECT_EQ(GetImmediateMaterial().flags, 12u);
    DrawImmediateTriangle(nullptr, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(p.kind, 0x4005u);
    EXPECT_EQ(p.count, 3);
    // Index 7 is the y of the third vertex (2 × 3 + 1), which is 6.
    EXPECT_EQ(p.data.strip.vertex[7], 6.0f);
    DrawImmediateLine(nullptr, 1, 2, 3, 4);
    EXPECT_EQ(p.kind, 0x4002u);
    // Line positions are also three floats apart, so index 3 is the second point's x, 3; in the 3D
    // line, index 5 is the second point's z, 6.
    EXPECT_EQ(p.data.linearray.position[3], 3.0f);
    DrawImmediateLine3D(GVector{1, 2, 3}, GVector{4, 5, 6}, nullptr);
    EXPECT_EQ(p.kind, 2u);
    EXPECT_EQ(p.data.linearray.position[5], 6.0f);
}

}  // namespace
