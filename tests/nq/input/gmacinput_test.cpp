// The game-controller driver over made-up HID devices: controller records
// and their names, axis scaling, hat steps, buttons, bound events fired by
// GInput::Poll from reports streamed through a socket, silent polls,
// calibration keys, the axis list, and devices that come and go.
#include "nq/input/gmacinput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nq/input/hidfakesource.h"
#include "nq/input/hidfixtures.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "testlog.h"

namespace {

using namespace hidfixtures;

// The driver made before main is the published one.
TEST(GMacInputPublishedTest, TheProcessDriverIsThisDriver)
{
    // No Init is run on the published driver here, so it is expected to behave as an empty one: no
    // controllers, a null record for index 0, and Poll answering 0 even with every argument null.
    GInput* driver = GetGInput();
    ASSERT_NE(dynamic_cast<GMacInput*>(driver), nullptr);
    EXPECT_EQ(driver->GetNumJoysticks(), 0);
    EXPECT_EQ(driver->GetJoystick(0), nullptr);
    EXPECT_EQ(driver->Poll(nullptr, nullptr, nullptr), 0);
}

// A console event that records every value it is run with.
class RecordingEvent : public BaseEvent {
public:
    explicit RecordingEvent(const char* name) : BaseEvent(name) {}
    // The console words are ignored and each value is appended in order, so a test can check what
    // fired and with what value, such as 1001 for a press and 0 for a release.
    void Execute(int value, ConsoleWords) override { values.push_back(value); }
    std::vector<int> values;
};

// Members are built in declaration order, so the log is capturing before the source and driver
// exist, and the driver is destroyed before the fake source it was created after.
class GMacInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary file name joins the process id and the running test's name, for example
        // gmacinput_1234_AxisScaling.ini, so separate tests and concurrent runs each use their own
        // settings file.
        settings = std::filesystem::temp_directory_path() /
                   ("gmacinput_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        // Any file left by an earlier run is removed first, so Init cannot read back stale
        // calibration keys.
        std::filesystem::remove(settings);
        driver.SetSettingsFile(settings.string());
    }
    void TearDown() override
    {
        // Shutdown writes the settings file, as the calibration test shows, so the file is removed
        // only after it; the other order would leave a freshly written file behind.
        driver.Shutdown();
        std::filesystem::remove(settings);
        // The console is a raw heap object from the member initializer and is freed here; the
        // input manager test clears TheCommandConsole before this runs.
        delete console;
    }
    RecordingEvent* Event(const char* name) { return new RecordingEvent(name); }
    // The downcast reaches fields that only macGIAxisInfo has, such as hasCenter, rawCenter and
    // element.
    macGIAxisInfo* Axis(ControllerRecord* r, int i) { return static_cast<macGIAxisInfo*>(r->axes[i]); }
    // The third argument is null, which makes this the firing poll; passing a second state pointer
    // instead makes Poll silent, as the silent poll test shows. A return other than 1 fails the
    // running test.
    ControllerState Poll(ControllerRecord* r)
    {
        ControllerState s;
        EXPECT_EQ(driver.Poll(r, &s, nullptr), 1);
        return s;
    }
    std::string Settings()
    {
        // A missing file gives an empty string rather than an error.
        std::ifstream in(settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    RecordingLog log;
    // This routes the game log into the recording log for as long as the fixture lives.
    ScopedGameLog scoped{&log};
    CommandConsole* console = new CommandConsole;
    FakeHIDSource source;
    GMacInput driver;
    std::filesystem::path settings;
};

TEST_F(GMacInputTest, RecordsForControllersOnly)
{
    // Only the two controller fixtures added after this device are expected to get records, so the
    // first descriptor yields no record.
    const std::vector<uint8_t> mouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x15, 0x81, 0x25, 0x7F,
                                        0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0};
    source.Add(mouse, "Mouse");
    source.Add(kJoystick, "Stick");
    source.Add(kGamePad, "Pad");
    ASSERT_EQ(driver.Init(), 1);
    ASSERT_EQ(driver.GetNumJoysticks(), 2);
    EXPECT_STREQ(driver.GetJoystickName(0), "Stick");
    EXPECT_STREQ(driver.GetJoystickName(1), "Pad");
    // Index 2 is one past the last record and yields null, as does the negative index below.
    EXPECT_EQ(driver.GetJoystickName(2), nullptr);
    EXPECT_EQ(driver.GetJoystick(-1), nullptr);
    ControllerRecord* stick = driver.GetJoystick(0);
    EXPECT_EQ(stick->enabled, 1);
    ASSERT_EQ(stick->axisCount, 3);
    EXPECT_EQ(stick->axes[0]->kind, 0);
    EXPECT_EQ(stick->axes[1]->kind, 1);
    // The slider lands in state slot 6 by its kind, while X and Y take kinds 0 and 1.
    EXPECT_EQ(stick->axes[2]->kind, 6);  // the throttle, a slider
    EXPECT_EQ(Axis(stick, 2)->hasCenter, 0);
    EXPECT_EQ(Axis(stick, 0)->hasCenter, 1);
    EXPECT_STREQ(Axis(stick, 0)->GetName(), "X-Axis");
    EXPECT_EQ(stick->hatCount, 1);
    EXPECT_EQ(stick->buttonCount, 8);
    ControllerRecord* pad = driver.GetJoystick(1);
    EXPECT_EQ(pad->axisCount, 6);
    EXPECT_EQ(pad->buttonCount, 12);
    EXPECT_EQ(pad->hatCount, 1);
    // Each found device is logged with its kind and its primary usage page and usage.
    EXPECT_TRUE(log.Contains("Found Joystick 'Stick' (1:4).\n"));
    EXPECT_TRUE(log.Contains("Found GamePad 'Pad' (1:5).\n"));
    EXPECT_TRUE(log.Contains("VendorID:ProductID:Version: 4660:22136:0\n"));
    EXPECT_TRUE(log.Contains(" Found element 'Hatswitch' (usagePage:usage:type) (1:57:Miscellaneous Input)\n"));
    // The hat's scaled range follows its physical range in degrees.
    EXPECT_TRUE(log.Contains("  scaledmin/scaledmax = 0/315\n"));
    // The hat's scaled range is in hundredths of a degree, one step short of a turn.
    EXPECT_EQ(static_cast<HIDElement*>(stick->hats[0]->element)->userMax, 31500);
}

TEST_F(GMacInputTest, NamesAreUniqueAndSafeAsSections)
{
    source.Add(kGamePad, "Pad");
    // Duplicates are numbered in the order they are found: the first keeps the plain name, then "
    // 2" and " 3" follow.
    source.Add(kGamePad, "Pad");
    source.Add(kGamePad, "Pad");
    // Brackets and control characters are dropped, and the line break between the words leaves one
    // space, so the name cannot open or break an ini section header.
    source.Add(kGamePad, "[Evil]\r\n Pad\x01");
    ASSERT_EQ(driver.Init(), 1);
    EXPECT_STREQ(driver.GetJoystickName(0), "Pad");
    EXPECT_STREQ(driver.GetJoystickName(1), "Pad 2");
    EXPECT_STREQ(driver.GetJoystickName(2), "Pad 3");
    EXPECT_STREQ(driver.GetJoystickName(3), "Evil Pad");
    // When nothing printable is left, or the name is null, the fallback section name is
    // "Controller".
    EXPECT_EQ(ControllerSectionName("[]\t\x7f"), "Controller");
    EXPECT_EQ(ControllerSectionName(nullptr), "Controller");
}

TEST_F(GMacInputTest, AxisScaling)
{
    struct Case {
        int deadZone, saturation;  // as a profile sets them: percent of the range
        int sent, expected, sliderExpected;
    } cases[] = {
        {10, 95, 0, 0, 0},          {10, 95, 100, 0, 105},     {10, 95, -100, 0, -106},
        {10, 95, 101, 1, 106},      {10, 95, 525, 500, 552},   {10, 95, -525, -500, -553},
        {10, 95, 950, 1000, 1000},  {10, 95, -950, -1000, -1000}, {10, 95, 999, 1000, 1000},
        {0, 100, 1000, 1000, 1000}, {0, 100, 1, 1, 1},         {0, 95, 475, 500, 500},
        {0, 95, -950, -1000, -1000}, {0, 95, 0, 0, 0},
    };
    // UnitStickReport sends the same scale the tests read back, so GetScaledValue equals the sent
    // value and the expectations depend only on dead zone and saturation.
    int dev = source.Add(kUnitStick, "Stick");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    ASSERT_EQ(r->axisCount, 3);
    macGIAxisInfo *x = Axis(r, 0), *y = Axis(r, 1), *slider = Axis(r, 2);
    ASSERT_EQ(slider->kind, 6);
    // With Y inverted, its expected value is the X expectation negated.
    y->invert = 1;
    for (const Case& c : cases) {
        for (macGIAxisInfo* a : {x, y, slider}) {
            // Dead zone and saturation are set again on all three axes before each report, so
            // every row stands alone.
            a->SetDeadZone(-c.deadZone, c.deadZone);
            a->SetSaturation(-c.saturation, c.saturation);
        }
        ASSERT_TRUE(source.Send(dev, UnitStickReport(c.sent, c.sent, c.sent)));
        ControllerState s = Poll(r);
        EXPECT_EQ(x->GetScaledValue(), c.sent);
        // Worked row with dead zone 10 and saturation 95: 525 lies 425 of the 850 steps between
        // 100 and 950, giving 500. Magnitudes of 100 or less give 0, and 950 or more give 1000.
        EXPECT_EQ(s.axes[0], c.expected) << c.sent;
        EXPECT_EQ(s.axes[1], -c.expected) << c.sent;
        // The slider ignores the dead zone and is measured against 950: 525 gives 552 and -525
        // gives -553, so negative results round down.
        EXPECT_EQ(s.axes[6], c.sliderExpected) << c.sent;
    }
    // The last row set dead zone 0 and saturation 95, so these read back as 0 and 95.
    int min = 0, max = 0;
    EXPECT_TRUE(x->GetDeadZone(&min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_TRUE(x->GetSaturation(&min, &max));
    EXPECT_EQ(max, 95);

    // The scripts reach the calibration through the driver interface: the
    // axis answers through its base class as through itself.
    GIAxisInfo* base = r->axes[0];
    base->SetDeadZone(-15, 15);
    base->SetCenter(3);
    EXPECT_TRUE(base->GetDeadZone(&min, &max));
    EXPECT_EQ(max, 15);
    int center = 0;
    EXPECT_TRUE(base->GetCenter(&center));
    EXPECT_EQ(center, 3);
    EXPECT_STRNE(base->GetName(), "");
    // The raw value read through the base class follows the latest report that the poll consumed.
    ASSERT_TRUE(source.Send(dev, UnitStickReport(250, 0, 0)));
    Poll(r);
    EXPECT_EQ(base->GetRawValue(), 250);
}

TEST_F(GMacInputTest, HatStepsAndTheirEvents)
{
    int dev = source.Add(kGamePad, "Pad");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    ControllerHat* hat = r->hats[0];
    RecordingEvent* press[4];
    RecordingEvent* release[4];
    for (int d = 0; d < 4; ++d) {
        // Each of the four direction indices gets its own press and release event, so changes can
        // be attributed to a single direction.
        hat->press[d] = press[d] = Event(("+dir" + std::to_string(d)).c_str());
        hat->release[d] = release[d] = Event(("-dir" + std::to_string(d)).c_str());
    }
    // 2048 is close to the middle of the pad's 0..4095 axis range, so no axis event moves.
    const int axes[6] = {2048, 2048, 2048, 2048, 2048, 2048};
    // Position 0..7 clockwise from up in 45-degree steps; 8 is the null state.
    const int bits[] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
    for (unsigned pos = 0; pos <= 8; ++pos) {
        ASSERT_TRUE(source.Send(dev, GamePadReport(axes, 0, pos)));
        EXPECT_EQ(Poll(r).hats[0], bits[pos]) << pos;
        // The record's own hatBits holds the same mask as the returned state.
        EXPECT_EQ(r->hatBits[0], bits[pos]);
    }
    // Events fired during the sweep are cleared, so the following steps are counted alone.
    for (int d = 0; d < 4; ++d) {
        press[d]->values.clear();
        release[d]->values.clear();
    }
    // Up to up-right presses right only; up-right to right releases up only.
    ASSERT_TRUE(source.Send(dev, GamePadReport(axes, 0, 0)));
    Poll(r);
    ASSERT_EQ(press[0]->values, std::vector<int>{1001});
    ASSERT_TRUE(source.Send(dev, GamePadReport(axes, 0, 1)));
    Poll(r);
    // Up to up-right adds bit 1 only, so only press[1] fires while bit 0 stays set without firing
    // again.
    EXPECT_EQ(press[1]->values, std::vector<int>{1001});
    EXPECT_EQ(press[0]->values.size(), 1u);
    EXPECT_TRUE(release[0]->values.empty());
    ASSERT_TRUE(source.Send(dev, GamePadReport(axes, 0, 2)));
    Poll(r);
    // Up-right to right clears bit 0, so release[0] fires with 0 and bit 1 does nothing.
    EXPECT_EQ(release[0]->values, std::vector<int>{0});
    EXPECT_EQ(press[1]->values.size(), 1u);
    EXPECT_TRUE(release[1]->values.empty());
}

TEST_F(GMacInputTest, ReportsReachStateAndFireBoundEvents)
{
    int dev = source.Add(kGamePad, "Pad");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    RecordingEvent* fire = Event("+fire");
    RecordingEvent* stopFire = Event("-fire");
    RecordingEvent* turn = Event("turn");
    r->buttons[2].press = fire;
    r->buttons[2].release = stopFire;
    // An axis event fires with the scaled axis value, not a press or release code.
    r->axes[0]->event = turn;
    const int right[6] = {4095, 2048, 2048, 2048, 2048, 2048};
    // Axis 0 is at the top of its range, button mask 0x4 is button index 2, and hat position 8 is
    // the null state.
    ASSERT_TRUE(source.Send(dev, GamePadReport(right, 0x4, 8)));
    ControllerState s = Poll(r);
    EXPECT_EQ(s.axes[0], 1000);
    EXPECT_EQ(s.buttons[2], 1);
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_EQ(s.hats[0], 0);
    EXPECT_EQ(fire->values, std::vector<int>{1001});
    EXPECT_EQ(turn->values, std::vector<int>{1000});
    // Nothing new: nothing fires again.
    Poll(r);
    EXPECT_EQ(fire->values.size(), 1u);
    EXPECT_EQ(turn->values.size(), 1u);
    const int centre[6] = {2048, 2048, 2048, 2048, 2048, 2048};
    // Centring the axis and clearing the button changes both, so the release fires with 0 and the
    // axis event fires again with 0.
    ASSERT_TRUE(source.Send(dev, GamePadReport(centre, 0, 8)));
    s = Poll(r);
    EXPECT_EQ(s.buttons[2], 0);
    EXPECT_EQ(stopFire->values, std::vector<int>{0});
    EXPECT_EQ(turn->values.back(), 0);
}

TEST_F(GMacInputTest, SilentPollStoresValuesAndTheNextPollFires)
{
    int dev = source.Add(kGamePad, "Pad");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    RecordingEvent* button = Event("+use");
    RecordingEvent* axis = Event("strafe");
    RecordingEvent* up = Event("+up");
    r->buttons[0].press = button;
    r->axes[1]->event = axis;
    r->hats[0]->press[0] = up;
    const int moved[6] = {2048, 0, 2048, 2048, 2048, 2048};
    // Axis 1 at 0 is the bottom of its range (-1000), mask 1 presses button 0, and hat position 0
    // is up.
    ASSERT_TRUE(source.Send(dev, GamePadReport(moved, 1, 0)));
    ControllerState values, scaled;
    // With a second state pointer, Poll fills both states but fires nothing and leaves
    // lastSentValue at 0, so the stored values differ from what was last sent.
    EXPECT_EQ(driver.Poll(r, &values, &scaled), 1);
    EXPECT_EQ(values.axes[1], -1000);
    EXPECT_EQ(scaled.axes[1], -1000);
    EXPECT_EQ(values.buttons[0], 1);
    EXPECT_EQ(values.hats[0], 1);
    EXPECT_TRUE(button->values.empty());
    EXPECT_TRUE(axis->values.empty());
    EXPECT_TRUE(up->values.empty());
    EXPECT_EQ(r->axes[1]->lastSentValue, 0);
    // The next firing poll reads no new report but still fires all three, because the stored
    // values differ from those last sent.
    Poll(r);
    EXPECT_EQ(button->values, std::vector<int>{1001});
    EXPECT_EQ(axis->values, std::vector<int>{-1000});
    EXPECT_EQ(up->values, std::vector<int>{1001});
}

TEST_F(GMacInputTest, PollRefusesMissingDisabledAndVanishedControllers)
{
    int dev = source.Add(kGamePad, "Pad");
    source.Add(kJoystick, "Stick");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    ControllerState s;
    EXPECT_EQ(driver.Poll(nullptr, &s, nullptr), 0);
    // A disabled record is refused even though its device is still present.
    r->enabled = 0;
    EXPECT_EQ(driver.Poll(r, &s, nullptr), 0);
    r->enabled = 1;
    EXPECT_EQ(driver.DevicesChanged(), 0);
    // Removing the device makes the poll fail and raises the changed flag, which was 0 until then.
    source.Remove(dev);
    EXPECT_EQ(driver.Poll(r, &s, nullptr), 0);
    EXPECT_EQ(driver.DevicesChanged(), 1);
    // A rescan drops it.
    driver.Shutdown();
    ASSERT_EQ(driver.Init(), 1);
    EXPECT_EQ(driver.GetNumJoysticks(), 1);
    EXPECT_STREQ(driver.GetJoystickName(0), "Stick");
    EXPECT_EQ(driver.DevicesChanged(), 0);
    // One plugged in shows as a change too.
    source.Add(kGamePad, "Pad");
    EXPECT_EQ(driver.DevicesChanged(), 1);
}

TEST_F(GMacInputTest, InitFailsWithoutADeviceListAndCopesWithNoDevices)
{
    // A failed enumeration makes Init return 0 and log the no-joysticks line; with enumeration
    // working, an empty device list still succeeds.
    source.failEnumerate = true;
    EXPECT_EQ(driver.Init(), 0);
    EXPECT_TRUE(log.Contains("No joysticks found.\n"));
    source.failEnumerate = false;
    EXPECT_EQ(driver.Init(), 1);
    EXPECT_EQ(driver.GetNumJoysticks(), 0);
    // With no controllers, the list holds one placeholder entry whose choices are one empty string
    // followed by a null terminator.
    OptionModel* list = driver.GetAxisList();
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].name, "No joysticks");
    EXPECT_STREQ(list->entries[0].choices[0], "");
    EXPECT_EQ(list->entries[0].choices[1], nullptr);
    driver.SetAxisList(list);  // nothing to set
}

TEST_F(GMacInputTest, CalibrationKeysAreSavedAndRead)
{
    int dev = source.Add(kJoystick, "Stick");
    // The report is sent before Init, so the values it carries seed the centres and calibration
    // below.
    ASSERT_TRUE(source.Send(dev, JoystickReport(10, 0x80, 5, 8, 0)));
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    // Each axis starts centred on the value the device last sent.
    EXPECT_EQ(Axis(r, 0)->rawCenter, 10);
    // 0x80 in the Y field's -128..127 byte reads as -128.
    EXPECT_EQ(Axis(r, 1)->rawCenter, -128);
    EXPECT_EQ(Axis(r, 0)->element->calMin, 10);
    ASSERT_TRUE(source.Send(dev, JoystickReport(20, 127, 7, 8, 0)));
    // CenterAxes reads the current report again, so the centre and both calibration ends collapse
    // onto the new value of 20.
    driver.CenterAxes(r);
    EXPECT_EQ(Axis(r, 0)->rawCenter, 20);
    EXPECT_EQ(Axis(r, 0)->element->calMin, 20);
    EXPECT_EQ(Axis(r, 0)->element->calMax, 20);
    // A slider starts with hasCenter 0, so setting it here shows that the flag is both saved and
    // read back.
    Axis(r, 2)->hasCenter = 1;
    driver.Shutdown();
    const std::string text = Settings();
    EXPECT_NE(text.find("[Stick]"), std::string::npos) << text;
    // Keys are prefixed with the element cookie: in the joystick descriptor X is cookie 3 and the
    // throttle cookie 5.
    EXPECT_NE(text.find("3_hascenter=1\n3_min=20\n3_max=20\n3_center=20"), std::string::npos) << text;
    EXPECT_NE(text.find("5_hascenter=1"), std::string::npos) << text;
    // Read back: has-centre from the file changes the axis.
    ASSERT_EQ(driver.Init(), 1);
    r = driver.GetJoystick(0);
    // Only the settings file could have set this to 1, since a slider starts without a centre.
    EXPECT_EQ(Axis(r, 2)->hasCenter, 1);
    EXPECT_EQ(Axis(r, 0)->element->calMin, 20);
}

TEST_F(GMacInputTest, AxisListCarriesEnabledAndInvert)
{
    source.Add(kJoystick, "Stick");
    ASSERT_EQ(driver.Init(), 1);
    OptionModel* list = driver.GetAxisList();
    // One entry for the device comes first, followed by one entry per axis.
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->entries[0].name, "Stick");
    EXPECT_STREQ(list->entries[0].choices[1], "Enabled");
    EXPECT_EQ(list->entries[0].value, 1);
    EXPECT_STREQ(list->entries[1].name, "X-Axis");
    EXPECT_STREQ(list->entries[3].name, "Slider");
    EXPECT_STREQ(list->entries[2].choices[1], "inverted");
    // Axis entries are offset by one from axis indices, so entry 2 is axes[1]; entry 0 holds the
    // record's enabled flag.
    list->entries[0].value = 0;
    list->entries[2].value = 1;
    driver.SetAxisList(list);
    ControllerRecord* r = driver.GetJoystick(0);
    EXPECT_EQ(r->enabled, 0);
    EXPECT_EQ(r->axes[0]->invert, 0);
    EXPECT_EQ(r->axes[1]->invert, 1);
    EXPECT_EQ(driver.GetButtonKey(r, 0), 0);
}

TEST_F(GMacInputTest, InputManagerPollsThePublishedDriver)
{
    int dev = source.Add(kGamePad, "Pad");
    // The manager polls the published driver rather than the fixture's, so the published driver is
    // initialised here on the fake source.
    auto* published = dynamic_cast<GMacInput*>(GetGInput());
    ASSERT_NE(published, nullptr);
    // Pointing the published driver at the temporary file keeps its Shutdown from writing the
    // default settings file; the default name is restored afterwards.
    published->SetSettingsFile(settings.string());
    ASSERT_EQ(published->Init(), 1);
    // The bind commands run through TheCommandConsole, so it must be set before Exec.
    TheCommandConsole = console;
    auto* manager = new InputManager;
    manager->Init();
    manager->inputEnabled = 1;
    console->Exec("bind JOY0BUTTON2 +Shoot2; bind JOY0X Turn; bind JOY0POV0RIGHT +Shoot1");
    const int right[6] = {4095, 2048, 2048, 2048, 2048, 2048};
    // Hat position 2 is right and mask 0x4 is button 2, which matches all three binds at once.
    ASSERT_TRUE(source.Send(dev, GamePadReport(right, 0x4, 2)));
    manager->PollJoysticks();
    EXPECT_EQ(manager->GetActionValue(kActionShoot2), 1001);
    EXPECT_EQ(manager->GetActionValue(kActionShoot1), 1001);
    EXPECT_EQ(manager->GetActionValue(kActionTurn), 1000);
    const int centre[6] = {2048, 2048, 2048, 2048, 2048, 2048};
    // The centred axes, the cleared button and hat position 8 release all three actions to 0.
    ASSERT_TRUE(source.Send(dev, GamePadReport(centre, 0, 8)));
    manager->PollJoysticks();
    EXPECT_EQ(manager->GetActionValue(kActionShoot2), 0);
    EXPECT_EQ(manager->GetActionValue(kActionShoot1), 0);
    EXPECT_EQ(manager->GetActionValue(kActionTurn), 0);
    // Shutdown runs before the file name is reset, so its write goes to the temporary file that
    // TearDown removes.
    published->Shutdown();
    published->SetSettingsFile("config.ini");
    delete manager;
    // Cleared before TearDown deletes the console, so no global pointer outlives it.
    TheCommandConsole = nullptr;
}

TEST_F(GMacInputTest, OverLongElementListsAreCut)
{
    // 40 buttons, 16 X axes and 5 hats: 36, 14 and 4 are kept.
    const std::vector<uint8_t> bytes = {
        0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,
        0x05, 0x09, 0x19, 0x01, 0x29, 0x28, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x28, 0x81, 0x02,
        0x05, 0x01, 0x09, 0x30, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02,
        0x09, 0x39, 0x25, 0x07, 0x75, 0x04, 0x95, 0x05, 0x81, 0x42, 0x75, 0x04, 0x95, 0x01, 0x81, 0x03,
        0xC0,
    };
    source.Add(bytes, "Big");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    EXPECT_EQ(r->buttonCount, 36);
    EXPECT_EQ(r->axisCount, 14);
    EXPECT_EQ(r->hatCount, 4);
    // One log line appears for each of the four buttons past the kept 36.
    EXPECT_EQ(log.Count("usage page 9 is not supported"), 4);
}

TEST_F(GMacInputTest, AHatWithAnEmptyRangeReadsCentred)
{
    // Logical 1..0: no step size to divide by, and every value is outside.
    const std::vector<uint8_t> bytes = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x39, 0x15, 0x01, 0x25, 0x00,
                                        0x75, 0x08, 0x95, 0x01, 0x81, 0x42, 0xC0};
    int dev = source.Add(bytes, "Odd");
    ASSERT_EQ(driver.Init(), 1);
    ControllerRecord* r = driver.GetJoystick(0);
    ASSERT_EQ(r->hatCount, 1);
    // A normal hat gets 31500 here; the empty range leaves the user maximum at 0.
    EXPECT_EQ(static_cast<HIDElement*>(r->hats[0]->element)->userMax, 0);
    for (uint8_t v : {0, 1, 255}) {
        ASSERT_TRUE(source.Send(dev, {v}));
        EXPECT_EQ(Poll(r).hats[0], 0);
    }
}

}  // namespace
