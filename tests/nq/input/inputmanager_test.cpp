// The input manager: actions, the bind list and its console commands,
// controller bindings, action values and the key ramp, the desired speed.
#include "nq/input/inputmanager.h"

#include <gtest/gtest.h>

#include "nq/input/ginput.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "testlog.h"

namespace {

// A console event that counts its runs and keeps the last value.
class CountingEvent : public BaseEvent {
public:
    // The name passed to BaseEvent is the one bind commands look up; the tests bind "+zoom" right
    // after creating the event.
    explicit CountingEvent(const char* name) : BaseEvent(name) {}
    void Execute(int value, ConsoleWords) override
    {
        ++runs;
        last = value;
    }
    int runs = 0;
    // Starts at -12345 so that a run with value 0 can be told apart from no run at all.
    int last = -12345;
};

// One controller with 12 buttons, two hats and the axes X and RZ.
class FakeDriver : public GInput {
public:
    // Axis kinds 0 and 5 match ControllerAxisKind of JOYX (100) and JOYRZ (105), so JOY0X and
    // JOY0RZ find an axis here and JOY0Z (kind 2) does not.
    FakeDriver()
    {
        pad.buttonCount = 12;
        pad.hatCount = 2;
        pad.hats[0] = &hats[0];
        pad.hats[1] = &hats[1];
        axes[0].kind = 0;
        axes[1].kind = 5;
        pad.axes[0] = &axes[0];
        pad.axes[1] = &axes[1];
        pad.axisCount = 2;
    }
    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    int GetNumJoysticks() override { return count; }
    const char* GetJoystickName(int) override { return "Pad"; }
    // Only controller 0 exists, and only while count is above 0; tests set count to 0 to take the
    // pad away.
    ControllerRecord* GetJoystick(int i) override { return i == 0 && count > 0 ? &pad : nullptr; }
    int Poll(ControllerRecord*, ControllerState*, ControllerState* scaled) override
    {
        // A poll that asks for a scaled state counts as silent; every other poll counts in polls.
        ++(scaled ? silentPolls : polls);
        return 1;
    }
    void CenterAxes(ControllerRecord*) override {}
    int GetButtonKey(ControllerRecord*, int) override { return 0; }
    OptionModel* GetAxisList() override { return nullptr; }
    void SetAxisList(OptionModel*) override {}
    int DevicesChanged() override { return 0; }

    int count = 1;
    int polls = 0, silentPolls = 0;
    ControllerRecord pad;
    ControllerHat hats[2];
    GIAxisInfo axes[2];
};

class InputManagerTest : public ::testing::Test {
protected:
    // The console, console values, client hooks and driver are all global, so they are replaced
    // before Init to keep earlier tests from leaking in. The input clock is pinned at 5000 so
    // press and release times come out exact.
    void SetUp() override
    {
        TheCommandConsole = console;
        GetInputConsoleValues() = InputConsoleValues();
        GetInputClientHooks() = InputClientHooks();
        SetGInput(&driver);
        manager->Init();
        SetInputClock(5000);
    }
    void TearDown() override
    {
        // Detaches the fake driver before the fixture, which owns it, is destroyed.
        SetGInput(nullptr);
        delete manager;
        delete console;
    }
    // Reads through GetActionValue, which clears one-shot actions and applies the key ramp, unlike
    // reading ->state directly.
    int Value(int action) { return manager->GetActionValue(action); }
    void Exec(const char* line) { console->Exec(line); }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    FakeDriver driver;
    CommandConsole* console = new CommandConsole;
    InputManager* manager = new InputManager;
};

// The key code of 'a': 0x10000000 | 0x61.
const InputCode kKeyA = 0x10000061;

TEST_F(InputManagerTest, HeldActionRecordsPressAndRelease)
{
    Exec("bind a +Shoot2");
    InputEvent* shoot = manager->GetAction(kActionShoot2);
    // OnKey takes the bare character; the manager maps 'a' to kKeyA itself.
    manager->OnKey('a', 1, 0);
    EXPECT_EQ(shoot->state, kInputPressed);
    EXPECT_EQ(shoot->pressTime, 5000);
    SetInputClock(5300);
    manager->OnKey('a', 0, 0);
    // A release clears the state and stamps releaseTime, but leaves pressTime at the press (5000).
    EXPECT_EQ(shoot->state, 0);
    EXPECT_EQ(shoot->releaseTime, 5300);
    EXPECT_EQ(shoot->pressTime, 5000);
}

TEST_F(InputManagerTest, OneShotActionResetsWhenRead)
{
    Exec("bind a ViewToggle; bind b CameraToggle; bind c DisplayShipPos");
    for (int key : {'a', 'b', 'c'})
        manager->OnKey(key, 1, 0);
    for (int action : {kActionViewToggle, kActionCameraToggle, kActionDisplayShipPos}) {
        EXPECT_EQ(Value(action), kInputPressed) << action;
        // A second read of a one-shot action gives 0, because the first read reset it.
        EXPECT_EQ(Value(action), 0) << action;
    }
    // Held and analog actions keep their value.
    manager->GetAction(kActionTurn)->Execute(300, nullptr);
    EXPECT_EQ(Value(kActionTurn), 300);
    EXPECT_EQ(Value(kActionTurn), 300);
    // Empty slots and indexes outside 0..kInputActionCount-1 read as 0 instead of failing.
    EXPECT_EQ(Value(16), 0) << "an empty slot";
    EXPECT_EQ(Value(-1), 0);
    EXPECT_EQ(Value(kInputActionCount), 0);
}

// With doKeyRamp set, the value is twice the milliseconds held, with a floor of 2 and a cap of
// 1000: 200 ms gives 400, 499 ms gives 998, and from 500 ms on it stays 1000. The ramp is worked
// out at read time from pressTime 5000, so turning it on after the press still applies.
TEST_F(InputManagerTest, KeyRampFollowsTheTimeHeld)
{
    Exec("bind a +Accelerate");
    manager->OnKey('a', 1, 0);
    EXPECT_EQ(Value(kActionAccelerate), kInputPressed) << "no ramp while doKeyRamp is 0";
    GetInputConsoleValues().doKeyRamp = 1;
    const struct {
        uint32_t held;
        int value;
    } cases[] = {{0, 2}, {1, 2}, {200, 400}, {499, 998}, {500, 1000}, {20000, 1000}};
    for (const auto& c : cases) {
        SetInputClock(5000 + c.held);
        EXPECT_EQ(Value(kActionAccelerate), c.value) << c.held << " ms";
    }
}

TEST_F(InputManagerTest, ArgumentsSetAClampedState)
{
    InputEvent* turn = manager->GetAction(kActionTurn);
    const struct {
        const char* argument;
        int state;
    } cases[] = {{"500", 500}, {"2500", 1000}, {"-2500", -1000}, {"99999999999999999999", 1000}, {"x", 0}};
    for (const auto& c : cases) {
        // The word list ends with a null pointer.
        char* words[] = {const_cast<char*>(c.argument), nullptr};
        turn->Execute(kInputPressed, words);
        EXPECT_EQ(turn->state, c.state) << c.argument;
    }
}

TEST_F(InputManagerTest, BindingAnUnknownCommandDropsTheKey)
{
    Exec("bind a +Turbo");
    Exec("bind a");
    EXPECT_TRUE(log.Contains("That key is currently bound to '+Turbo'"));
    // An unknown command does not keep the old +Turbo; the key ends up with no binding.
    Exec("bind a NoSuchThing");
    EXPECT_TRUE(log.Contains("bind: no such command 'NoSuchThing'"));
    EXPECT_EQ(manager->GetBindForInputCode(kKeyA), nullptr);
    EXPECT_TRUE(manager->GetPendingBinds().empty()) << "kept only while bindings load";
    log.Clear();
    Exec("bind a");
    EXPECT_TRUE(log.Contains("That key is currently bound to 'nothing'"));
}

TEST_F(InputManagerTest, EmptyCommandUnbindsAndRebindingKeepsThePlace)
{
    // Rebinding 'a' replaces its row in place (still index 0), and a plain command has no release
    // event.
    Exec("bind a +Turbo; bind b +Brakes; bind a ViewToggle");
    ASSERT_EQ(manager->GetBinds().size(), 2u);
    EXPECT_EQ(manager->GetBinds()[0]->code, kKeyA);
    EXPECT_STREQ(manager->GetBinds()[0]->press->name, "ViewToggle");
    EXPECT_EQ(manager->GetBinds()[0]->release, nullptr);
    // An empty command removes the row, so b's row moves to the front.
    Exec("bind a \"\"");
    ASSERT_EQ(manager->GetBinds().size(), 1u);
    EXPECT_EQ(manager->GetBinds()[0]->code, InputCode(0x10000062));
    // Three words after bind are rejected with the usage line.
    Exec("bind a b c");
    EXPECT_TRUE(log.Contains("Usage: bind <key> [command]"));
}

TEST_F(InputManagerTest, ReleaseGoesToTheMinusTwinOrThePressEvent)
{
    auto* plus = new CountingEvent("+zoom");
    auto* minus = new CountingEvent("-zoom");
    auto* plain = new CountingEvent("Jump");
    Exec("bind a +zoom; bind b Jump; bind c NONE");
    // Pressing runs +zoom; releasing runs its twin -zoom with value 0. Both calls report that
    // something ran.
    EXPECT_TRUE(manager->ExecuteBinding(kKeyA, kInputPressed));
    EXPECT_TRUE(manager->ExecuteBinding(kKeyA, 0));
    EXPECT_EQ(plus->runs, 1);
    EXPECT_EQ(minus->runs, 1);
    EXPECT_EQ(minus->last, 0);
    EXPECT_TRUE(manager->ExecuteBinding(0x10000062, kInputPressed));
    EXPECT_FALSE(manager->ExecuteBinding(0x10000062, 0)) << "a plain command runs once, on press";
    EXPECT_EQ(plain->runs, 1);
    EXPECT_FALSE(manager->ExecuteBinding(0x10000063, kInputPressed)) << "NONE does nothing";
    EXPECT_FALSE(manager->ExecuteBinding(0x10000064, kInputPressed)) << "unbound";
}

TEST_F(InputManagerTest, MouseButtonsFireTheirBindings)
{
    Exec("bind RMBUTTON +Shoot1");
    // The first argument is the button's code bits 0x20 with bit 0 as the down flag: 0x21 presses
    // RMBUTTON and 0x20 releases it.
    manager->OnMouseButton(0x21, 0, 0, 0);
    EXPECT_EQ(manager->GetAction(kActionShoot1)->state, kInputPressed);
    manager->OnMouseButton(0x20, 0, 0, 0);
    EXPECT_EQ(manager->GetAction(kActionShoot1)->state, 0);
}

TEST_F(InputManagerTest, AxisSlotsBindReportAndFeedSensors)
{
    // MOUSEX goes into a fixed axis slot, not into the bind list.
    Exec("bind MOUSEX Turn; bind ACCELY Pitch");
    EXPECT_STREQ(manager->GetAxisSlot(InputManager::kSlotMouseX)->name, "Turn");
    Exec("bind mousex");
    EXPECT_TRUE(log.Contains("That key is currently bound to 'Turn'"));
    // A sensor slot is reported through an InputBind carrying the key name and the press event.
    // ExecuteBinding passes the value straight through, so -400 becomes Pitch's state.
    InputBind* scratch = manager->GetBindForInputCode(InputCode::AccelY);
    ASSERT_NE(scratch, nullptr);
    EXPECT_STREQ(scratch->keyName, "ACCELY");
    EXPECT_STREQ(scratch->press->name, "Pitch");
    EXPECT_TRUE(manager->ExecuteBinding(InputCode::AccelY, -400));
    EXPECT_EQ(manager->GetAction(kActionPitch)->state, -400);
    // Binding MOUSEX to Nothing empties the slot.
    Exec("bind MOUSEX Nothing");
    EXPECT_EQ(manager->GetAxisSlot(InputManager::kSlotMouseX), nullptr);
    EXPECT_TRUE(manager->GetBinds().empty()) << "axis slots are not in the bind list";
}

TEST_F(InputManagerTest, UnknownCommandsAreKeptWhileLoading)
{
    // While loading, unknown commands are kept with their codes in the order given, for keys,
    // mouse axes, controller buttons (JOY0BUTTON2 is 0x40000002) and controller axes (JOY0RZ is
    // 0x40000069). They stay after loading ends.
    manager->SetLoadingBindings(true);
    Exec("bind a LaterCommand; bind MOUSEY LaterAxis; bind JOY0BUTTON2 LaterButton; bind JOY0RZ LaterStick");
    manager->SetLoadingBindings(false);
    const auto& pending = manager->GetPendingBinds();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0].command, "LaterCommand");
    EXPECT_EQ(pending[0].code, kKeyA);
    EXPECT_EQ(pending[1].code, InputCode(InputCode::MouseY));
    EXPECT_EQ(pending[2].code, InputCode(0x40000002));
    EXPECT_EQ(pending[3].code, InputCode(0x40000069));
}

TEST_F(InputManagerTest, ControllerButtonsAndHatsBindThroughTheDriver)
{
    auto* plus = new CountingEvent("+zoom");
    auto* minus = new CountingEvent("-zoom");
    Exec("bind JOY0BUTTON3 +zoom; bind JOY0POV1LEFT Activate2");
    // Controller bindings are written straight into the driver's ControllerRecord; +zoom brings
    // its -zoom twin as the release.
    EXPECT_EQ(driver.pad.buttons[3].press, plus);
    EXPECT_EQ(driver.pad.buttons[3].release, minus);
    Exec("bind JOY0BUTTON3 \"\"");
    EXPECT_EQ(driver.pad.buttons[3].press, nullptr);
    // Unbinding runs both old events once with 0 before clearing them.
    EXPECT_EQ(plus->last, 0) << "the old events are released";
    EXPECT_EQ(minus->last, 0);
    // Invalid names, parts beyond the counts and missing controllers.
    log.Clear();
    Exec("bind JOY0FOO +zoom; bind JOY +zoom");
    EXPECT_TRUE(log.lines.empty());
    // Button and hat numbers must be below the pad's counts (valid buttons 0..11, hats 0..1), and
    // controller 1 does not exist, so each bind fails with 0.
    EXPECT_EQ(manager->Bind(0x4000000C, "+zoom"), 0) << "button 12 of 12";
    EXPECT_EQ(manager->Bind(0x4000026C, "+zoom"), 0) << "hat 2 of 2";
    EXPECT_EQ(manager->Bind(0x40001003, "+zoom"), 0) << "controller 1";
    driver.count = 0;
    // With no controllers at all, the bind succeeds as having nothing to do.
    EXPECT_EQ(manager->Bind(0x40001003, "+zoom"), 1) << "no controllers: nothing to do";
}

TEST_F(InputManagerTest, ControllerAxisTakesItsValueAtOnce)
{
    // The axis's last sent value is given to the new event at once, and lastSentValue is changed
    // afterwards so the next poll sends it again.
    driver.axes[1].lastSentValue = 250;
    Exec("bind JOY0RZ Pitch");
    EXPECT_STREQ(driver.axes[1].event->name, "Pitch");
    EXPECT_EQ(manager->GetAction(kActionPitch)->state, 250);
    EXPECT_NE(driver.axes[1].lastSentValue, 250) << "the next poll sends the value again";
    Exec("bind JOY0RZ");
    EXPECT_TRUE(log.Contains("That key is currently bound to 'Pitch'"));
    Exec("bind JOY0RZ \"\"");
    EXPECT_EQ(driver.axes[1].event, nullptr);
    EXPECT_EQ(manager->GetAction(kActionPitch)->state, 0);
    // 0x40000066 is JOY0Z, kind 2, which the pad does not have.
    EXPECT_EQ(manager->Bind(0x40000066, "Roll"), 0) << "the pad has no Z axis";
}

TEST_F(InputManagerTest, FindNextBindWalksKeysThenControllerButtonsThenHats)
{
    Exec("bind JOY0POV0RIGHT ViewToggle; bind JOY0POV0LEFT ViewToggle; bind JOY0POV0DOWN ViewToggle");
    Exec("bind JOY0POV0UP ViewToggle; bind JOY0POV1DOWN viewtoggle");
    Exec("bind JOY0BUTTON7 ViewToggle; bind F1 ViewToggle; bind q ViewToggle; bind w +Turbo");
    std::vector<std::string> found;
    InputManager::BindLookup b;
    // The first call names the command, and later calls pass nullptr to go on from the state in b.
    // Matching ignores case, so "VIEWTOGGLE" finds binds written "ViewToggle" and "viewtoggle",
    // but not w's +Turbo.
    for (bool ok = manager->FindNextBindForCommand("VIEWTOGGLE", &b); ok; ok = manager->FindNextBindForCommand(nullptr, &b))
        found.push_back(InputCodeToName(b.code));
    // Each hat's directions in the order up, down, left, right.
    EXPECT_EQ(found, (std::vector<std::string>{"F1", "q", "JOY0BUTTON7", "JOY0POV0UP", "JOY0POV0DOWN", "JOY0POV0LEFT",
                                               "JOY0POV0RIGHT", "JOY0POV1DOWN"}));
}

TEST_F(InputManagerTest, UnbindCommandAndClearAllBinds)
{
    Exec("bind a +Turbo; bind b Turn; bind MOUSEX Turn; bind JOY0X Turn; bind JOY0BUTTON1 turn; bind JOY0POV0UP Turn");
    // Removes the command, in any case, from the bind list, the axis slots, controller axes,
    // buttons and hats; only a's +Turbo survives.
    manager->UnbindCommand("TURN");
    ASSERT_EQ(manager->GetBinds().size(), 1u);
    EXPECT_EQ(manager->GetAxisSlot(InputManager::kSlotMouseX), nullptr);
    EXPECT_EQ(driver.axes[0].event, nullptr);
    EXPECT_EQ(driver.pad.buttons[1].press, nullptr);
    EXPECT_EQ(driver.hats[0].press[0], nullptr);

    Exec("bind ACCELZ Roll; bind JOY0RZ Roll; bind JOY0BUTTON1 +Turbo; bind JOY0POV1LEFT +Turbo");
    // A non-zero lastValue shows that ClearAllBinds also resets the button's remembered value to
    // 0.
    driver.pad.buttons[1].lastValue = 255;
    manager->ClearAllBinds();
    EXPECT_TRUE(manager->GetBinds().empty());
    EXPECT_EQ(manager->GetAxisSlot(InputManager::kSlotAccelZ), nullptr);
    EXPECT_EQ(driver.axes[1].event, nullptr);
    EXPECT_EQ(driver.pad.buttons[1].press, nullptr);
    EXPECT_EQ(driver.pad.buttons[1].release, nullptr);
    EXPECT_EQ(driver.pad.buttons[1].lastValue, 0);
    EXPECT_EQ(driver.hats[1].release[3], nullptr);
}

TEST_F(InputManagerTest, BindListingAndPrint)
{
    Exec("bind a +Turbo; bind F1 ViewToggle");
    log.Clear();
    Exec("bind");
    // A printable key is shown quoted and a named key bare, each followed by two spaces and the
    // command.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"'a'  +Turbo", "F1  ViewToggle"}));
    log.Clear();
    Exec("print 3");
    EXPECT_EQ(log.lines.size(), 2u);
    log.Clear();
    Exec("print 1");
    EXPECT_TRUE(log.HasLine("+Shoot2"));
    // Category 1 lists actions only, so neither the bind command nor the bound key appears.
    EXPECT_FALSE(log.HasLine("bind")) << "category 1 lists only the actions";
    EXPECT_FALSE(log.Contains("'a'"));
    // A missing, non-numeric or extra argument each gives the usage line.
    for (const char* bad : {"print", "print x", "print 1 2"}) {
        log.Clear();
        Exec(bad);
        EXPECT_TRUE(log.HasLine("Usage: print <category>")) << bad;
    }
    Exec("load");
    EXPECT_TRUE(log.HasLine("Usage: load [script.txt] <script2.txt> ..."));
}

TEST_F(InputManagerTest, MouseLookCommands)
{
    // +MLook turns mouse look on and MLookToggle flips it off; each change is logged.
    Exec("+MLook");
    EXPECT_TRUE(manager->GetMouseLookMode());
    Exec("MLookToggle");
    EXPECT_FALSE(manager->GetMouseLookMode());
    EXPECT_TRUE(log.HasLine("MouseLook On"));
    EXPECT_TRUE(log.HasLine("MouseLook Off"));
}

TEST_F(InputManagerTest, CommandsOfAGoneManagerDoNothing)
{
    // Once the manager is gone, GetInputManager is null and every input console command returns
    // without output.
    delete manager;
    manager = nullptr;
    EXPECT_EQ(GetInputManager(), nullptr);
    Exec("bind a +Turbo; bind; print 3; +MLook; load x");
    EXPECT_TRUE(log.lines.empty());
    // Init on a new manager makes the commands act on it.
    manager = new InputManager;
    manager->Init();
    Exec("bind a +Turbo");
    EXPECT_EQ(manager->GetBinds().size(), 1u) << "the newest commands serve the new manager";
}

// ---- the desired-speed step ----

struct SpeedHooks {
    static inline bool active = true;
    static inline bool suspended = false;
    static inline int toggles = 0;
    static inline std::vector<std::string> events;
};

class DesiredSpeedTest : public InputManagerTest {
protected:
    // Starts from an active, unsuspended ship with 0.2 s frames, fly mode on and a desired speed
    // of 0.5. Every fired event name is recorded.
    void SetUp() override
    {
        InputManagerTest::SetUp();
        SpeedHooks::active = true;
        SpeedHooks::suspended = false;
        SpeedHooks::toggles = 0;
        SpeedHooks::events.clear();
        InputClientHooks& h = GetInputClientHooks();
        h.PlayerShipActive = [] { return SpeedHooks::active; };
        h.ShipControlsSuspended = [] { return SpeedHooks::suspended; };
        h.ToggleCameraView = [] { ++SpeedHooks::toggles; };
        h.FrameSeconds = [] { return 0.2f; };
        h.FireEvent = [](const char* e) { SpeedHooks::events.push_back(e); };
        GetInputConsoleValues().flymodeflag = 1;
        SetDesiredSpeed(0.5f);
        Exec("bind a +Accelerate; bind d +Decelerate; bind v ViewToggle");
    }
};

TEST_F(DesiredSpeedTest, AccelerateAndDecelerateMoveTheSpeed)
{
    manager->OnKey('a', 1, 0);
    // With a 0.2 s frame, a held Accelerate raises 0.5 to 0.6, fires DESIRED_SPEED_CHANGED once
    // and sets playerMoved.
    UpdateDesiredSpeedFromInput();
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.6f);
    EXPECT_EQ(SpeedHooks::events, std::vector<std::string>{"DESIRED_SPEED_CHANGED"});
    EXPECT_EQ(manager->playerMoved, 1);
    manager->OnKey('a', 0, 0);
    // An analog Accel of -300 in the next step brings the speed back from 0.6 to 0.5.
    manager->GetAction(kActionAccel)->Execute(-300, nullptr);
    UpdateDesiredSpeedFromInput();
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.5f);
}

TEST_F(DesiredSpeedTest, FullSpeedStaysWithoutAnEvent)
{
    SetDesiredSpeed(1.0f);
    manager->OnKey('a', 1, 0);
    // At 1.0 a held Accelerate leaves the speed unchanged and fires no event.
    UpdateDesiredSpeedFromInput();
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 1.0f);
    EXPECT_TRUE(SpeedHooks::events.empty());
}

TEST_F(DesiredSpeedTest, GatesAndTheViewToggle)
{
    manager->OnKey('v', 1, 0);
    manager->OnKey('a', 1, 0);
    GetInputConsoleValues().flymodeflag = 0;
    // Fly mode off blocks the speed change but not the one-shot view toggle.
    UpdateDesiredSpeedFromInput();
    EXPECT_EQ(SpeedHooks::toggles, 1) << "the toggle does not depend on the fly mode";
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.5f);
    GetInputConsoleValues().flymodeflag = 1;
    SpeedHooks::suspended = true;
    // A suspended ship and, after that, an inactive ship each leave the speed at 0.5. ViewToggle
    // was already read in the first step, so the count stays 1.
    UpdateDesiredSpeedFromInput();
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.5f);
    SpeedHooks::suspended = false;
    SpeedHooks::active = false;
    UpdateDesiredSpeedFromInput();
    EXPECT_FLOAT_EQ(GetDesiredSpeed(), 0.5f);
    EXPECT_EQ(SpeedHooks::toggles, 1);
}

}  // namespace

namespace {

TEST_F(InputManagerTest, FrameStepAdvancesTheClockAndPollsOnlyWhileEnabled)
{
    // Mode -1 makes the clock report the override time, 70000.
    SetClockOverrideMode(-1);
    SetClockOverrideTime(70000);
    // With input disabled, PollJoysticks neither polls the driver nor moves the input clock off
    // 5000.
    manager->PollJoysticks();
    EXPECT_EQ(driver.polls, 0) << "input disabled";
    EXPECT_EQ(GetInputClock(), 5000u);
    manager->inputEnabled = 1;
    manager->PollJoysticks();
    EXPECT_EQ(driver.polls, 1);
    EXPECT_EQ(GetInputClock(), 70000u);
    // The override is global, so it is turned off again.
    SetClockOverrideMode(0);
}

TEST_F(InputManagerTest, MouseAxesFollowTheMovementWhileFocused)
{
    SetClockOverrideMode(-1);
    SetClockOverrideTime(5000);
    Exec("bind MOUSEX Turn");
    manager->inputEnabled = 1;
    manager->SetFocus();
    manager->OnMouseMove(0, 108, 0);  // a tenth of the default 1080-pixel UI height
    SetClockOverrideTime(5050);
    manager->PollJoysticks();
    int first = manager->GetAction(kActionTurn)->state;
    EXPECT_GT(first, 0);
    // dt 50 ms keeps 0.1^0.5 of the old value; the target is 0.1 x 3.0.
    EXPECT_NEAR(first, int(0.3 * (1 - 0.316227766) * 2000), 2);
    SetClockOverrideTime(5100);
    manager->PollJoysticks();
    EXPECT_LT(manager->GetAction(kActionTurn)->state, first) << "a mouse that stops falls towards 0";
    // Clearing the focus makes the next step release the axis to 0.
    CmdTarget::focus = nullptr;
    manager->PollJoysticks();
    EXPECT_EQ(manager->GetAction(kActionTurn)->state, 0) << "released once the focus is gone";
    manager->ReleaseCapture();
    SetClockOverrideMode(0);
}

}  // namespace
