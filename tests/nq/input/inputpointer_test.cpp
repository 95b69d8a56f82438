// The pointer side of the input manager: touch regions and their curves (the
// envelope one read from "envelope/joystick.mot"), focus loss, the
// accelerometer and head flight, and the gamepad driving the user interface.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "nq/input/fakeginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/inifile.h"
#include "nq/utils/envelope.h"
#include "testlog.h"

namespace {

// What the scripts' call-outs and the client's key handler received.
struct Calls {
    // Static so that plain hook functions can record into it; SetUp clears it for each test.
    static inline std::vector<std::string> log;
    static void Press(int id, float u, float v) { log.push_back(Format("press", id, u, v)); }
    static void Release(int id, float u, float v) { log.push_back(Format("release", id, u, v)); }
    static void LostFocus() { log.push_back("lost"); }
    static int Key(int key, int down, uint32_t)
    {
        log.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
        return 1;
    }
    static std::string Format(const char* what, int id, float u, float v)
    {
        char text[64];
        // Two decimals, so float positions such as 0.25 compare as text.
        snprintf(text, sizeof text, "%s %d %.2f %.2f", what, id, u, v);
        return text;
    }
};

// A flat dead zone up to 0.2, then a straight line to 1 at 1.
const char kJoystickMot[] = "DREN\n1\n3\n0\n1\n0\n0\n0 1 0 0 0\n0\n0.2 1 0 0 0\n1\n1 1 0 0 0\nend 0\n";

class InputPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new directory and runs inside it, so the relative
        // "envelope/joystick.mot" that Init reads is the one written here, or absent. The previous
        // directory is saved for TearDown.
        char pattern[] = "/tmp/inputpointer_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        // Read before Init, so a subclass must set withEnvelope before calling this SetUp.
        if (withEnvelope) {
            mkdir("envelope", 0755);
            std::ofstream("envelope/joystick.mot") << kJoystickMot;
        }
        previousDriver = GetGInput();
        SetGInput(&driver);
        TheCommandConsole = console;
        GetInputConsoleValues() = InputConsoleValues();
        InputClientHooks& hooks = GetInputClientHooks();
        hooks = InputClientHooks();
        hooks.OnTouchPress = Calls::Press;
        hooks.OnTouchRelease = Calls::Release;
        hooks.OnLoseFocus = Calls::LostFocus;
        hooks.HandleKeyInput = Calls::Key;
        Calls::log.clear();
        manager->Init();
        manager->touchMode = 1;
        manager->inputEnabled = 1;
        // The override clock, the input clock and now all start at 1000, so Frame's dt is the only
        // time that passes.
        SetClockOverrideMode(-1);
        SetClockOverrideTime(1000);
        SetInputClock(1000);
    }
    void TearDown() override
    {
        SetClockOverrideMode(0);
        // Focus and capture are statics that outlive the manager.
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        delete manager;
        delete console;
        // Frees the envelope that Init loaded globally, so the next test starts without one.
        ReleaseTouchEnvelope();
        SetGInput(previousDriver);
        EXPECT_EQ(chdir(previous), 0);
        std::system(("rm -rf " + directory).c_str());
    }
    // A touch region over (0, 0)-(100, 100) feeding Turn and Pitch.
    int Region(int value, int order = 0, bool relativeX = false, const char* press = "+Shoot2")
    {
        RegionSetup setup;
        setup.xCommand = "Turn";
        setup.yCommand = "Pitch";
        setup.pressCommand = press;
        setup.relativeX = relativeX;
        setup.value = value;
        setup.x1 = setup.y1 = 100;
        setup.order = order;
        // Value is the curve number, with 0x100 for a raw region without smoothing. A lower order
        // sorts earlier in the list.
        return manager->CreateRegion(RegionList::Touch, setup);
    }
    // One frame of dt milliseconds.
    void Frame(uint32_t dt)
    {
        // The only place time moves, so the tests control every dt.
        now += dt;
        SetClockOverrideTime(now);
        manager->PollJoysticks();
    }
    int Value(int action) { return manager->GetAction(action)->state; }
    const TouchRegion& Touch(int i) { return manager->GetRegions(RegionList::Touch)[i]; }
    // kTouch1 names the first touch in OnMouseButton's first argument, and bit 0 (kDown) marks a
    // press.
    static constexpr uint32_t kTouch1 = 0x200, kDown = 1;

    bool withEnvelope = true;
    uint32_t now = 1000;
    std::string directory;
    char previous[4096];
    GInput* previousDriver = nullptr;
    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    FakeGInput driver;
    CommandConsole* console = new CommandConsole;
    InputManager* manager = new InputManager;
};

// ---- the envelope ----

TEST_F(InputPointerTest, EnvelopeIsLoadedAtInit)
{
    ASSERT_NE(GetTouchEnvelope(), nullptr);
    EXPECT_TRUE(log.Contains("Loaded sensitivity envelope for touch regions."));
    // (0.6 - 0.2) / (1 - 0.2) = 0.5 on the line past the dead zone.
    EXPECT_NEAR(GetTouchEnvelope()->Evaluate(0.6f), 0.5f, 1e-5);
}

class NoEnvelopeTest : public InputPointerTest {
protected:
    void SetUp() override
    {
        withEnvelope = false;
        InputPointerTest::SetUp();
    }
};

TEST_F(NoEnvelopeTest, MissingFileSaysNothingAndCurveFourPassesTheStickThrough)
{
    EXPECT_EQ(GetTouchEnvelope(), nullptr);
    EXPECT_TRUE(log.lines.empty());
    Region(4 | 0x100);
    manager->OnMouseButton(kTouch1 | kDown, 0, 80, 50);
    Frame(16);
    // Without an envelope, curve 4 leaves the offset alone: x 80 gives 0.6, and 0.6 x 2000 = 1200.
    EXPECT_EQ(Value(kActionTurn), 1200);
}

TEST_F(InputPointerTest, EmptyEnvelopeIsRefused)
{
    // Overwrites the file with one that a second manager's Init refuses.
    std::ofstream("envelope/joystick.mot") << "DREN\n1\n0\n0\n1\n0\nend 0\n";
    InputManager other;
    other.Init();
    EXPECT_EQ(GetTouchEnvelope(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load sensitivity envelope for touch regions."));
    manager->Init();
}

// ---- curves ----

TEST_F(InputPointerTest, CurvesShapeTheStick)
{
    // Raw regions (no smoothing): value = curve | 0x100. The stick is placed
    // by pressing at a point; offsets are -1 at the left edge, +1 at the right.
    const struct {
        int curve;
        float x;  // touch position 0..100; offset = x / 50 - 1
        int turn;
    } cases[] = {
        {2, 75, 500},    // offset 0.5: x min(1, len) = 0.25
        {1, 100, 1500},  // 0.75 x 1^3
        {1, 75, 187},    // 0.75 x 0.5^3 = 0.09375
        {3, 100, 1500},  // 0.75 x len^3 = 0.75
        {0, 75, 1000},   // unchanged
        {4, 80, 600},    // 0.6 x the envelope's 0.5 at 0.6
        {4, 55, 0},      // inside the envelope's dead zone
    };
    for (const auto& c : cases) {
        // Each case builds its own region and destroys it afterwards, so only one region is there
        // to take the touch.
        int id = Region(c.curve | 0x100);
        manager->OnMouseButton(kTouch1 | kDown, 0, c.x, 50);
        Frame(16);
        EXPECT_EQ(Value(kActionTurn), c.turn) << "curve " << c.curve << " at " << c.x;
        manager->DestroyRegion(RegionList::Touch, id);
    }
}

TEST_F(InputPointerTest, UnitDiscClampsALongStick)
{
    // Offsets beyond the rectangle come from moves past its edge.
    Region(2 | 0x100);
    manager->OnMouseButton(kTouch1 | kDown, 0, 50, 50);
    // Moves are offsets from the last point: 50 + 100 gives x 150, which is offset 2. Its
    // unit-length value gives 2000 on Turn.
    manager->OnMouseMove(kTouch1, 100, 0);  // offset (2, 0)
    Frame(16);
    EXPECT_EQ(Value(kActionTurn), 2000) << "unit length, x 2000";
    EXPECT_EQ(Value(kActionPitch), 0);
    // Back to x 75, offset 0.5, which curve 2 turns into 0.5 x 0.5 = 0.25, or 500.
    manager->OnMouseMove(kTouch1, -75, 0);  // offset (0.5, 0)
    Frame(16);
    EXPECT_EQ(Value(kActionTurn), 500) << "0.25";
}

TEST_F(InputPointerTest, SmoothingKeepsAThirdPerFiftyMilliseconds)
{
    Region(0);
    manager->OnMouseButton(kTouch1 | kDown, 0, 100, 50);
    Frame(50);
    // 1 - 0.1^0.5 of the way to 1.
    EXPECT_NEAR(Value(kActionTurn), (1 - 0.316227766) * 2000, 2);
}

// ---- touches ----

TEST_F(InputPointerTest, PressMoveAndReleaseAcrossRegions)
{
    // Sorted by order ascending, so front (order 1) comes before back (order 5) whatever their
    // creation order.
    int back = Region(0x100, 5);
    int front = Region(0x100, 1);
    EXPECT_EQ(Touch(0).id, front) << "sorted by order";
    EXPECT_EQ(Touch(1).id, back);

    manager->OnMouseButton(kTouch1 | kDown, 0, 25, 75);
    EXPECT_EQ(Touch(0).touchId, static_cast<int>(kTouch1));
    EXPECT_EQ(Value(kActionShoot2), kInputPressed);
    // A second touch finds the first region taken and presses the next.
    manager->OnMouseButton(0x400 | kDown, 0, 50, 50);
    EXPECT_EQ(Touch(1).touchId, 0x400);
    // A third finds nothing free.
    manager->OnMouseButton(0x800 | kDown, 0, 50, 50);
    // A touch that takes no region still has its point tracked.
    EXPECT_EQ(manager->TouchPointX(3), 50);
    manager->OnMouseButton(kTouch1, 0, 25, 75);
    EXPECT_EQ(Touch(0).touchId, -1);
    // Hook positions are relative to the region's size: a touch at (25, 75) in a 100 x 100 region
    // gives 0.25, 0.75.
    EXPECT_EQ(Calls::log, (std::vector<std::string>{Calls::Format("press", front, 0.25f, 0.75f),
                                                    Calls::Format("press", back, 0.5f, 0.5f),
                                                    Calls::Format("release", front, 0.25f, 0.75f)}));
    EXPECT_EQ(Value(kActionTurn), 0) << "a release zeroes the axes";
}

TEST_F(InputPointerTest, RelativeAxisReturnsToZeroWithoutMovement)
{
    Region(0x100, 0, true);
    manager->OnMouseButton(kTouch1 | kDown, 0, 50, 50);
    manager->OnMouseMove(kTouch1, 10, 0);
    Frame(16);
    // A relative axis takes the frame's movement: 10 over the half-width of 50 is 0.2, or 400.
    // With no movement in the next frame it is 0.
    EXPECT_EQ(Value(kActionTurn), 400) << "the frame's movement: 0.2";
    Frame(16);
    EXPECT_EQ(Value(kActionTurn), 0);
}

TEST_F(InputPointerTest, LosingTheFocusReleasesHeldRegions)
{
    int id = Region(0x100);
    manager->SetFocus();
    manager->OnMouseButton(kTouch1 | kDown, 0, 80, 20);
    Frame(16);
    EXPECT_NE(Value(kActionTurn), 0);
    // Losing the focus zeroes both axes and the press action, calls the release hook and then
    // OnLoseFocus, and frees the region. The touch itself stays active until its real release
    // arrives.
    manager->OnFocusLost();
    EXPECT_EQ(Value(kActionTurn), 0);
    EXPECT_EQ(Value(kActionPitch), 0);
    EXPECT_EQ(Value(kActionShoot2), 0);
    EXPECT_TRUE(manager->HasActiveTouches()) << "the release is still to come";
    EXPECT_EQ(Calls::log, (std::vector<std::string>{Calls::Format("press", id, 0.8f, 0.2f),
                                                    Calls::Format("release", id, 0.8f, 0.2f), "lost"}));
    EXPECT_EQ(Touch(0).touchId, -1);
}

TEST_F(InputPointerTest, DestroyResizeAndDiscVisibility)
{
    int both = Region(0);
    RegionSetup onlyX;
    onlyX.xCommand = "Turn";
    onlyX.x1 = onlyX.y1 = 10;
    int single = manager->CreateRegion(RegionList::Touch, onlyX);
    int pad = manager->CreateRegion(RegionList::Trackpad, onlyX);
    // Region ids come from one counter shared by all lists.
    EXPECT_EQ(pad, single + 1) << "one id counter for all lists";
    EXPECT_EQ(Touch(0).flags & 0x80, 0) << "touch regions start hidden";

    // -1 applies to every touch region with both axis events; it also becomes the default for
    // regions made later.
    manager->ChangeTouchRegionDiscVisibility(-1, true);
    EXPECT_EQ(Touch(0).flags & 0x80, 0x80);
    EXPECT_EQ(Touch(1).flags & 0x80, 0) << "only with both axis events";
    int later = Region(0);
    EXPECT_EQ(Touch(2).flags & 0x80, 0x80) << "the new default";
    manager->ChangeTouchRegionDiscVisibility(later, false);
    EXPECT_EQ(Touch(2).flags & 0x80, 0);

    manager->ChangeRegionSize(RegionList::Touch, both, 10, 20, 30, 40);
    EXPECT_EQ(Touch(0).x0, 10);
    EXPECT_EQ(Touch(0).y1, 40);
    manager->GetAction(kActionTurn)->state = 300;
    // Destroying a region zeroes the actions its axes feed.
    manager->DestroyRegion(RegionList::Touch, both);
    EXPECT_EQ(Value(kActionTurn), 0);
    EXPECT_EQ(manager->GetRegions(RegionList::Touch).size(), 2u);
    // An unknown id is ignored by both destroy and resize.
    manager->DestroyRegion(RegionList::Touch, 999);  // no such id
    manager->ChangeRegionSize(RegionList::Touch, 999, 0, 0, 1, 1);
    EXPECT_EQ(manager->GetRegions(RegionList::Touch).size(), 2u);
}

// ---- accelerometer and head flight ----

TEST_F(InputPointerTest, HeadFlightEventsFollowTheMode)
{
    EXPECT_FALSE(manager->IsHeadFlyModeEnabled());
    manager->EnableHeadFlyMode(true);
    EXPECT_TRUE(manager->IsHeadFlyModeEnabled());
    for (int a : {kActionHeadFlightPitch, kActionHeadFlightTurn, kActionHeadFlightRoll})
        manager->GetAction(a)->state = 500;
    // Suspending head flight zeroes its three actions; disabling the mode zeroes Roll again.
    manager->SetHeadFlightSuspended(true);
    for (int a : {kActionHeadFlightPitch, kActionHeadFlightTurn, kActionHeadFlightRoll})
        EXPECT_EQ(Value(a), 0) << a;
    manager->GetAction(kActionHeadFlightRoll)->state = 400;
    manager->EnableHeadFlyMode(false);
    EXPECT_FALSE(manager->IsHeadFlyModeEnabled());
    EXPECT_EQ(Value(kActionHeadFlightRoll), 0);

    // Settings go to config.ini under HeadFly as integers scaled by 100: 1.5 is stored as 150,
    // 0.25 as 25 and 0.125 as 125.
    manager->SetHeadFlySensitivity(1.5f, 0.25f, 2.0f);
    manager->SetHeadFlyDeadzone(0.05f, 0.5f, 0.125f);
    float values[3];
    manager->GetHeadFlyDeadzone(values);
    EXPECT_FLOAT_EQ(values[1], 0.5f);
    NQIniFuncsIF* ini = GetNQIniFuncs();
    EXPECT_EQ(ini->GetInt("HeadFly", "sensitivityX", 0, "config.ini"), 150);
    EXPECT_EQ(ini->GetInt("HeadFly", "sensitivityY", 0, "config.ini"), 25);
    EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneZ", 0, "config.ini"), 125);
    EXPECT_EQ(ini->GetInt("HeadFly", "deadzoneY", -1, "config.ini"), -1);
}

TEST_F(InputPointerTest, SwitchingTheAccelerometerOffZeroesItsAxes)
{
    console->Exec("bind ACCELX Roll; bind ACCELZ Accel");
    manager->GetAction(kActionRoll)->state = 700;
    manager->GetAction(kActionAccel)->state = -200;
    // Switching the accelerometer off zeroes the actions bound to its axes. A second off, with it
    // already off, leaves them as they are.
    manager->SetAccelerometerEnabled(false);
    EXPECT_EQ(Value(kActionRoll), 0);
    EXPECT_EQ(Value(kActionAccel), 0);
    manager->GetAction(kActionRoll)->state = 700;
    manager->SetAccelerometerEnabled(false);
    EXPECT_EQ(Value(kActionRoll), 700) << "only a switch from on";
}

// ---- controllers in the frame ----

TEST_F(InputPointerTest, GamepadDrivingTheInterfaceSendsKeys)
{
    FakePad pad("Pad", {0, 1}, 4, 1);
    driver.pads.push_back(&pad);
    driver.buttonKeys[0] = 0x1F60;
    // While the focus is not in the game and useGamepadInUI is set, the pad is polled silently and
    // turned into key events for the client.
    GetInputConsoleValues().useGamepadInUI = 1;
    pad.state.hats[0] = 3;  // up-right
    pad.state.buttons[0] = 1;
    Frame(16);
    EXPECT_EQ(driver.silentPolls, 1);
    // Hat 3 (up-right) sends 7955 and 7958, which are 0x1F13 and 0x1F16, the low parts of DPadUp
    // and DPadRight. Button 0 sends its driver key 0x1F60, or 8032.
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"key 7955 down", "key 7958 down", "key 8032 down"}));
    Calls::log.clear();
    pad.state.hats[0] = 2;  // right only
    Frame(16);
    // Only the direction that changed is reported: up goes up, right stays down.
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"key 7955 up"}));

    // With the focus in the game, the pad steers through its bindings.
    manager->SetFocus();
    Frame(16);
    EXPECT_EQ(driver.polls, 1);
}

TEST_F(InputPointerTest, ChangedDevicesRestartTheDriverAndTellTheScripts)
{
    static std::vector<std::string> events;
    events.clear();
    GetInputClientHooks().FireEvent = [](const char* e) { events.push_back(e); };
    FakePad pad("Pad", {0, 1}, 4, 0);
    driver.pending = {&pad};
    driver.devicesChanged = 1;
    // The device change is handled even with input disabled: the driver is restarted and the
    // scripts are told.
    manager->inputEnabled = 0;
    manager->PollJoysticks();
    EXPECT_EQ(driver.inits, 1);
    // With the pending list emptied, the next poll reports the pad lost.
    driver.pending = {};
    manager->PollJoysticks();
    EXPECT_EQ(events, (std::vector<std::string>{"JOYSTICK_DETECTED", "JOYSTICK_LOST"}));
}

}  // namespace
