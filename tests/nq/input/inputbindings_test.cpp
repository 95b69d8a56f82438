// The bindings file, the input settings and the controller profiles, in a
// temporary working directory with a fake controller driver.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "nq/input/fakeginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/inifile.h"
#include "testlog.h"

namespace {

// A console command that only exists to be bound.
class Command : public BaseEvent {
public:
    // Registers under the given name through BaseEvent; the tests later reach these commands by
    // name through the console and the bindings.
    explicit Command(const char* name) : BaseEvent(name) {}
    // Counts every execution, so a test can tell whether reading a bindings file ran a command
    // instead of only binding it.
    void Execute(int, ConsoleWords) override { ++runs; }
    int runs = 0;
};

// Returns the whole file as raw bytes; a missing file yields an empty string, so the find-based
// checks then fail rather than crash.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs in a fresh directory under /tmp with a dat subfolder, so the relative names
// wgaf.cfg, config.ini, dat/wgaf.cfg.master and dat/joyprofiles.ini start absent on every run.
class BindingFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so pattern then holds the created
        // directory's name.
        char pattern[] = "/tmp/inputbindings_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // The old working directory is saved before the chdir so TearDown can return to it before
        // deleting the temporary tree.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        ASSERT_EQ(mkdir("dat", 0755), 0);
        // The previous controller driver is kept and the fake one installed; TearDown puts the
        // previous one back.
        previousDriver = GetGInput();
        SetGInput(&driver);
        // Set before any Command is constructed; the tests later find those commands through this
        // console.
        TheCommandConsole = console;
        // Resets the client hooks to a default-constructed value so a hook left by another test
        // cannot change this one.
        GetInputClientHooks() = InputClientHooks();
        // These commands are the targets of the built-in and gamepad defaults that the tests
        // expect; a binding to a name outside this set stays pending.
        for (const char* name : {"ConsoleToggle", "Quit", "Activate", "missionchat", "say_channel", "RadarNextFront",
                                 "RadarNextNearestEnemy", "+zoom", "Throttle"})
            new Command(name);
        // Subclasses clear this flag before calling SetUp to see the fallback used when
        // FlyModeToggle does not exist.
        if (withFlyModeToggle)
            new Command("FlyModeToggle");
        // Init runs only after all commands exist, so whatever it binds can resolve them.
        manager->Init();
    }
    // The manager is deleted before the console it binds into, and the working directory is
    // restored before the temporary tree is removed.
    void TearDown() override
    {
        delete manager;
        delete console;
        SetGInput(previousDriver);
        EXPECT_EQ(chdir(previous), 0);
        std::system(("rm -rf " + directory).c_str());
    }
    // The temporary ofstream is flushed and closed at the end of the statement, before the next
    // call reads the file.
    void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    // The command bound to a key name (bind list and axis slots), or "".
    std::string Bound(const char* key)
    {
        // A MOUSEX binding lands in the mouse X axis slot rather than the bind list, hence the
        // second lookup; other axis slots are checked directly, as with kSlotAccelY.
        InputCode code = InputNameToCode(key);
        InputBind* b = manager->GetBindForInputCode(code);
        if (b && b->press)
            return b->press->name;
        if (code == InputCode::MouseX && manager->GetAxisSlot(InputManager::kSlotMouseX))
            return manager->GetAxisSlot(InputManager::kSlotMouseX)->name;
        return "";
    }
    // The pointer is only stored; the pad must outlive the driver's use of it, which the stack
    // pads in each test do.
    void Plug(FakePad* pad)
    {
        driver.pads.push_back(pad);
    }
    // Null means unbound and maps to the empty string, matching Bound.
    std::string PressName(const BaseEvent* e) { return e ? e->name : ""; }
    std::string AxisEvent(FakePad& pad, int i) { return PressName(pad.axes[i].event); }

    // Read by SetUp, so it must be set before SetUp runs.
    bool withFlyModeToggle = true;
    std::string directory;
    // Filled by getcwd; SetUp asserts the path fits in the 4096 bytes.
    char previous[4096];
    GInput* previousDriver = nullptr;
    RecordingLog log;
    // Declared after log, so it is built after it and destroyed before it.
    ScopedGameLog scopedLog{&log};
    FakeGInput driver;
    // Both are allocated when the fixture is constructed, before SetUp, and freed in TearDown.
    CommandConsole* console = new CommandConsole;
    InputManager* manager = new InputManager;
};

// ---- the bindings file ----

TEST_F(BindingFilesTest, SavedBindingsReadBackTheSame)
{
    new Command("LaterCommand");  // exists only while saving; see below
    // While the loading flag is on, binds to unknown commands are kept as pending text instead of
    // being dropped.
    manager->SetLoadingBindings(true);
    console->Exec("bind a +Shoot2; bind F1 ViewToggle; bind '\"' CameraToggle; bind MOUSEX Turn; bind ACCELY Pitch");
    console->Exec("bind b NotYetDefined; bind JoyButtonB NotYetDefined2");
    manager->SetLoadingBindings(false);
    DefineAlias(console, "hello", "echo hi");
    // A null path writes wgaf.cfg in the working directory; 1 means success and 0 failure, as the
    // unopenable-path test expects.
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);

    std::string text = ReadFile("wgaf.cfg");
    EXPECT_NE(text.find("alias"), std::string::npos) << "aliases come first";
    EXPECT_NE(text.find("bind \"a\" +Shoot2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bind F1 ViewToggle\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bind '\"' CameraToggle\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bind MOUSEX Turn\n"), std::string::npos);
    EXPECT_NE(text.find("bind ACCELY Pitch\n"), std::string::npos);
    EXPECT_NE(text.find("bind \"b\" NotYetDefined\n"), std::string::npos) << "pending binds are kept";
    EXPECT_NE(text.find("bind JoyButtonB NotYetDefined2\n"), std::string::npos);
    EXPECT_TRUE(manager->GetPendingBinds().empty()) << "a save empties the pending list";

    // Clearing first shows that everything checked below comes from the file just written.
    manager->ClearAllBinds();
    ASSERT_EQ(manager->LoadBindings(nullptr), 1);
    const struct {
        const char* key;
        const char* command;
    } cases[] = {{"a", "+Shoot2"}, {"F1", "ViewToggle"}, {"\"", "CameraToggle"}, {"MOUSEX", "Turn"}};
    for (const auto& c : cases)
        EXPECT_EQ(Bound(c.key), c.command) << c.key;
    EXPECT_EQ(PressName(manager->GetAxisSlot(InputManager::kSlotAccelY)), "Pitch");
    // Both unknown names go back on the pending list, so a second save would write them again.
    EXPECT_EQ(manager->GetPendingBinds().size(), 2u) << "still unknown: pending again for the next save";
}

TEST_F(BindingFilesTest, FirstStartRunsTheMasterFileAndTheEmergencyBindings)
{
    // No file at all: the back-quote and Escape still work.
    EXPECT_EQ(manager->LoadBindings(nullptr), 0);
    // With no bindings file and no master file, only the back-quote and Escape bindings are
    // present.
    EXPECT_EQ(Bound("`"), "ConsoleToggle");
    EXPECT_EQ(Bound("Escape"), "Quit");

    Write("dat/wgaf.cfg.master", "bind x +Turbo\n");
    manager->ClearAllBinds();
    EXPECT_EQ(manager->LoadBindings(nullptr), 1);
    EXPECT_EQ(Bound("x"), "+Turbo");
    // Once the master file is read, the Escape binding from the empty start is absent.
    EXPECT_EQ(Bound("Escape"), "");
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);
    EXPECT_NE(ReadFile("wgaf.cfg").find("bind \"x\" +Turbo"), std::string::npos) << "the save writes wgaf.cfg";

    // A user file in the working directory takes precedence: the master file's x binding is gone.
    Write("wgaf.cfg", "bind y +Brakes\n");
    manager->ClearAllBinds();
    manager->LoadBindings(nullptr);
    EXPECT_EQ(Bound("y"), "+Brakes") << "wgaf.cfg wins over the master file";
    EXPECT_EQ(Bound("x"), "");
}

TEST_F(BindingFilesTest, NothingWrittenRunsMoreThanItsOwnBind)
{
    // Quit is one of the commands created in SetUp, so the cast holds.
    auto* quit = static_cast<Command*>(console->Find("Quit"));
    manager->SetLoadingBindings(true);
    // Commands that would split or quote differently when read back.
    console->Exec("bind c \"Quit;Quit\"; bind d \"two words\"; bind e 'say \"x\"'");
    manager->SetLoadingBindings(false);
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);
    std::string text = ReadFile("wgaf.cfg");
    // The command containing double quotes cannot be written so that it reads back whole, so
    // nothing of it reaches the file.
    EXPECT_EQ(text.find("say"), std::string::npos) << "no quoting keeps it whole: " << text;
    manager->LoadBindings(nullptr);
    // Reading back must not split "Quit;Quit" into two Quit commands; both quoted texts come back
    // as single pending binds.
    EXPECT_EQ(quit->runs, 0) << text;
    ASSERT_EQ(manager->GetPendingBinds().size(), 2u) << text;
    EXPECT_EQ(manager->GetPendingBinds()[0].command, "Quit;Quit");
    EXPECT_EQ(manager->GetPendingBinds()[1].command, "two words");
}

TEST_F(BindingFilesTest, UnwritableCommandTextIsNotKept)
{
    // A pending L1 would keep its gamepad default away, and a save could not
    // write it back: the next start would differ from this one.
    manager->SetLoadingBindings(true);
    // The byte 0x11 makes the command text unwritable, so the bind is dropped rather than kept as
    // pending.
    console->Exec("bind L1 \"+Sh\x11\"");
    manager->SetLoadingBindings(false);
    EXPECT_TRUE(manager->GetPendingBinds().empty());
    // With nothing bound to L1, the gamepad default +Shoot2 is applied.
    manager->ReadControllerProfiles("config.ini");
    EXPECT_EQ(Bound("L1"), "+Shoot2");
}

TEST_F(BindingFilesTest, ALaterBindingReplacesPendingText)
{
    manager->SetLoadingBindings(true);
    // Rebinding a key replaces its pending text, and binding it to the empty string removes it, so
    // nothing stays pending.
    console->Exec("bind a Unknown; bind a +Shoot2; bind b Unknown2; bind b \"\"");
    manager->SetLoadingBindings(false);
    EXPECT_TRUE(manager->GetPendingBinds().empty());
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);
    manager->LoadBindings(nullptr);
    EXPECT_EQ(Bound("a"), "+Shoot2") << ReadFile("wgaf.cfg");
}

TEST_F(BindingFilesTest, SaveFailsWhenTheFileCannotBeOpened)
{
    // The save reports 0 when the bindings file cannot be opened, yet config.ini has already been
    // written.
    EXPECT_EQ(manager->SaveBindings("missing/dir/wgaf.cfg"), 0);
    EXPECT_NE(ReadFile("config.ini").find("mlook"), std::string::npos) << "settings are written before";
}

// ---- input settings ----

TEST_F(BindingFilesTest, InputSettingsRoundTripThroughConfigIni)
{
    // Example values: 4.5 is stored as 9, 0.25 as 25 and -0.5235984 radians as -30 degrees, as the
    // reads below expect.
    manager->invertFlags = 1 | 8 | 16;
    manager->mouseSensitivity = 4.5f;
    manager->accelSensitivity = 0.25f;
    manager->centerAngleIndex = 5;
    manager->customCenterAngle = -0.5235984f;
    manager->SetMouseLookMode(false);
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);
    NQIniFuncsIF* ini = GetNQIniFuncs();
    EXPECT_EQ(ini->GetInt("Mouse", "sensitivity", 0, "config.ini"), 9);
    EXPECT_EQ(ini->GetInt("Accel", "sensitivity", 0, "config.ini"), 25);
    EXPECT_EQ(ini->GetInt("Accel", "centerangleCustom", 0, "config.ini"), -30);

    // LoadDefaults resets the invert flags and mouse-look mode; the following load takes them back
    // from config.ini.
    manager->LoadDefaults();
    EXPECT_EQ(manager->invertFlags, 0u);
    EXPECT_TRUE(manager->GetMouseLookMode());
    manager->LoadBindings(nullptr);
    EXPECT_EQ(manager->invertFlags, 1u | 8u | 16u);
    EXPECT_FLOAT_EQ(manager->mouseSensitivity, 4.5f);
    EXPECT_FLOAT_EQ(manager->accelSensitivity, 0.25f);
    EXPECT_EQ(manager->centerAngleIndex, 5);
    EXPECT_NEAR(manager->customCenterAngle, -30 * 3.14159f / 180, 1e-6);
    EXPECT_FALSE(manager->GetMouseLookMode());
}

TEST_F(BindingFilesTest, CentreAngleChoiceOutOfRangeReadsAsTwo)
{
    // 9, 6 and -1 all lie outside the accepted choices and fall back to choice 2.
    for (int stored : {9, 6, -1}) {
        Write("config.ini", "[Accel]\ncenterangle=" + std::to_string(stored) + "\n");
        manager->LoadBindings(nullptr);
        EXPECT_EQ(manager->centerAngleIndex, 2) << stored;
        // The fallback custom angle is -45 degrees, expressed in radians.
        EXPECT_NEAR(manager->customCenterAngle, -45 * 3.14159f / 180, 1e-6) << "default: the preset in degrees";
    }
}

// ---- controller profiles ----

TEST_F(BindingFilesTest, DefaultsFollowTheAxisCount)
{
    // Only two axes, so the small stick gets Turn and Pitch while the six-axis pad gets StrafeLR
    // and AccelTouch.
    FakePad small("Stick", {0, 1}, 8, 0);
    FakePad big("Pad", {0, 1, 2, 5, 3, 4}, 12, 1);
    Plug(&small);
    Plug(&big);
    manager->ReadControllerProfiles("config.ini");
    EXPECT_EQ(AxisEvent(small, 0), "Turn");
    EXPECT_EQ(AxisEvent(small, 1), "Pitch");
    EXPECT_EQ(PressName(small.record.buttons[0].press), "+Shoot2");
    EXPECT_EQ(AxisEvent(big, 0), "StrafeLR");
    EXPECT_EQ(AxisEvent(big, 1), "AccelTouch");
    EXPECT_EQ(PressName(big.record.buttons[0].press), "FlyModeToggle");
    EXPECT_EQ(PressName(big.hats[0].press[0]), "+StrafeUp");
    // Axis defaults: y, z and Rx inverted on a pad with 4 or more axes.
    EXPECT_EQ(small.axes[1].invert, 0);
    EXPECT_EQ(big.axes[1].invert, 1);
    EXPECT_EQ(big.axes[2].invert, 1);
    EXPECT_EQ(big.axes[4].invert, 1) << "Rx";
    EXPECT_EQ(big.axes[3].invert, 0) << "Rz";
    // The expected default dead zone is ±100 and the saturation ±950.
    EXPECT_EQ(big.axes[0].deadHi, 100);
    EXPECT_EQ(big.axes[0].deadLo, -100);
    EXPECT_EQ(big.axes[0].satHi, 950);
    EXPECT_EQ(big.axes[0].satLo, -950);
}

TEST_F(BindingFilesTest, XInputPadsGetNoButtonDefaults)
{
    // A name containing XInput leaves all 12 buttons unbound, while axes and the hat still get
    // their defaults.
    FakePad pad("XInput Gamepad Controller", {0, 1, 2, 5}, 12, 1);
    Plug(&pad);
    manager->ReadControllerProfiles("config.ini");
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(pad.record.buttons[b].press, nullptr) << b;
    EXPECT_EQ(AxisEvent(pad, 0), "StrafeLR");
    EXPECT_EQ(PressName(pad.hats[0].press[0]), "+StrafeUp");
}

TEST_F(BindingFilesTest, SettingsOverrideTheProfileWhichOverridesTheDefault)
{
    // Precedence per key: config.ini, then the profile file, then the built-in default; the
    // profile's xaxisdeadzone of 20 gives deadHi 200.
    Write("dat/joyprofiles.ini",
          "[Pad]\nJOYX=Roll\nJOYBUTTON0=+Turbo\nxaxisdeadzone=20\nxaxismindeadzone=-5\nyaxisinvert=0\n");
    Write("config.ini", "[Pad]\nJOYBUTTON0=+Brakes\n");
    FakePad pad("Pad", {0, 1, 2, 5}, 4, 0);
    Plug(&pad);
    manager->ReadControllerProfiles("config.ini");
    EXPECT_EQ(AxisEvent(pad, 0), "Roll") << "profile";
    EXPECT_EQ(PressName(pad.record.buttons[0].press), "+Brakes") << "settings";
    EXPECT_EQ(PressName(pad.record.buttons[1].press), "Activate") << "the built-in default";
    EXPECT_EQ(pad.axes[0].deadHi, 200);
    // The profile's xaxismindeadzone of -5 is ignored, so the lower limit mirrors the upper: -200.
    EXPECT_EQ(pad.axes[0].deadLo, -200) << "the lower limit is read from the settings only";
    EXPECT_EQ(pad.axes[1].invert, 0);

    // LoadDefaults consults only the profile file, so button 0 goes back to +Turbo despite
    // config.ini.
    manager->LoadDefaults();
    EXPECT_EQ(PressName(pad.record.buttons[0].press), "+Turbo") << "defaults read the profile file only";
}

TEST_F(BindingFilesTest, ControllerSectionsReadByTheSettingsFileRules)
{
    // Each case rewrites both files and rereads the same pad; dead zones scale by 10, so "30abc"
    // reads as 30 and gives 300, and an empty settings value falls through to the profile's 40 for
    // 400.
    const struct {
        const char* name;
        const char* settings;
        const char* profile;
        const char* button0;
        int deadHi;
    } cases[] = {
        {"first of repeated keys", "[Pad]\nJOYBUTTON0=+Brakes\nJOYBUTTON0=Activate\n", "", "+Brakes", 100},
        {"empty value reads the profile", "[Pad]\nJOYBUTTON0=\nJOYBUTTON0=+Brakes\n", "[Pad]\nJOYBUTTON0=+Turbo\n",
         "+Turbo", 100},
        {"second occurrence of the section unread", "[Pad]\nenabled=1\n[Other]\n[Pad]\nJOYBUTTON0=+Brakes\n",
         "[Pad]\nJOYBUTTON0=+Turbo\n", "+Turbo", 100},
        {"blanks around key and value", "  [Pad]  \n  JOYBUTTON0  =  +Brakes  \n", "", "+Brakes", 100},
        {"section names are case-sensitive", "[pad]\nJOYBUTTON0=+Brakes\n", "[Pad]\nJOYBUTTON0=+Turbo\n", "+Turbo",
         100},
        {"comment-like line is another key", "[Pad]\n;JOYBUTTON0=+Brakes\n", "[Pad]\nJOYBUTTON0=+Turbo\n", "+Turbo",
         100},
        {"integers like atoi, first line wins", "[Pad]\nxaxisdeadzone=30abc\nxaxisdeadzone=50\n", "[Pad]\nJOYBUTTON0=+Turbo\n",
         "+Turbo", 300},
        {"settings over profile for integers", "[Pad]\nxaxisdeadzone=\n", "[Pad]\nxaxisdeadzone=40\n", "", 400},
    };
    FakePad pad("Pad", {0, 1, 2, 5}, 4, 0);
    Plug(&pad);
    for (const auto& c : cases) {
        Write("config.ini", c.settings);
        Write("dat/joyprofiles.ini", c.profile);
        manager->ReadControllerProfiles("config.ini");
        // An empty expected command means the case checks only the dead zone.
        if (c.button0[0]) {
            EXPECT_EQ(PressName(pad.record.buttons[0].press), c.button0) << c.name;
        }
        EXPECT_EQ(pad.axes[0].deadHi, c.deadHi) << c.name;
        EXPECT_EQ(pad.axes[0].deadLo, -c.deadHi) << c.name;
    }
}

TEST_F(BindingFilesTest, ProfilesSurviveARescan)
{
    FakePad pad("Pad", {0, 1}, 4, 1);
    Plug(&pad);
    manager->ReadControllerProfiles("config.ini");
    // These changes are made after the profiles were read; the rescan must keep them instead of
    // reapplying the defaults.
    console->Exec("bind JOY0BUTTON2 +Brakes; bind JOY0X Roll; bind JOY0POV0LEFT +Turbo");
    pad.axes[0].SetDeadZone(-3, 7);
    pad.axes[0].SetCenter(12);
    FakePad second("Pad 2", {0}, 2, 0);
    // The fake driver presents these pads on the rescan: the first one again plus a new one.
    driver.pending = {&pad, &second};
    EXPECT_EQ(manager->RescanJoysticks(), 1);
    EXPECT_EQ(driver.shutdowns, 1);
    EXPECT_EQ(PressName(pad.record.buttons[2].press), "+Brakes");
    EXPECT_EQ(AxisEvent(pad, 0), "Roll");
    EXPECT_EQ(PressName(pad.hats[0].press[3]), "+Turbo");
    // SetDeadZone(-3, 7) is kept through the rescan and reads back as -30 and 70, on the same
    // scale of 10.
    EXPECT_EQ(pad.axes[0].deadLo, -30);
    EXPECT_EQ(pad.axes[0].deadHi, 70);
    EXPECT_EQ(pad.axes[0].center, 12);
    EXPECT_EQ(AxisEvent(second, 0), "Turn") << "a new pad gets the defaults";
    NQIniFuncsIF* ini = GetNQIniFuncs();
    // The binds key is saved as "-", which an integer read gives as 0.
    EXPECT_EQ(ini->GetInt("Pad", "binds", 0, "config.ini"), 0);
    char text[64];
    ini->GetString("Pad", "binds", "", text, sizeof text, "config.ini");
    EXPECT_STREQ(text, "-");
}

TEST_F(BindingFilesTest, DeviceNamesCannotOpenSectionsOfTheirOwn)
{
    // The name carries a bracket, a line break and a control byte, which could start a new [Mouse]
    // section in config.ini.
    FakePad pad("Evil]\r\n[Mouse\x01", {0, 1}, 2, 0);
    Plug(&pad);
    manager->ReadControllerProfiles("config.ini");
    manager->mouseSensitivity = 2.0f;
    ASSERT_EQ(manager->SaveBindings(nullptr), 1);
    std::string text = ReadFile("config.ini");
    // Brackets, line breaks and control bytes are dropped and spaces kept, so the section becomes
    // [EvilMouse] and the real Mouse section still holds 2.0.
    EXPECT_NE(text.find("[EvilMouse]"), std::string::npos) << text;
    EXPECT_EQ(text.find("\x01"), std::string::npos);
    manager->LoadBindings(nullptr);
    EXPECT_FLOAT_EQ(manager->mouseSensitivity, 2.0f) << "the Mouse section is the real one";

    const struct {
        const char* name;
        const char* section;
    } cases[] = {{"[Pad]", "Pad"}, {"A\tB", "AB"}, {"", ""}, {"Plain Pad 2", "Plain Pad 2"}};
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(ControllerSectionName(c.name, out, sizeof out), c.section) << c.name;
    }
    // A 4-byte buffer holds three characters and the terminator, so "Gamepad" is cut to "Gam".
    char tiny[4];
    EXPECT_STREQ(ControllerSectionName("Gamepad", tiny, sizeof tiny), "Gam");
}

TEST_F(BindingFilesTest, GamepadKeysGetDefaultsWhenUnbound)
{
    // An existing gamepad-key binding is kept; only unbound keys receive defaults.
    console->Exec("bind DPadUp +Brakes");
    manager->ReadControllerProfiles("config.ini");
    EXPECT_EQ(Bound("DPadUp"), "+Brakes") << "an existing binding stays";
    EXPECT_EQ(Bound("DPadDown"), "+StrafeDown");
    EXPECT_EQ(Bound("JoyButtonA"), "FlyModeToggle");
    EXPECT_EQ(Bound("Start"), "+zoom");
}

// Same fixture without a FlyModeToggle command, to check the default that replaces it.
class NoFlyModeTest : public BindingFilesTest {
protected:
    void SetUp() override
    {
        withFlyModeToggle = false;
        BindingFilesTest::SetUp();
    }
};

TEST_F(NoFlyModeTest, ButtonAFallsBackToThePrimaryWeapon)
{
    // Without FlyModeToggle, JoyButtonA gets the primary weapon bind instead.
    manager->ReadControllerProfiles("config.ini");
    EXPECT_EQ(Bound("JoyButtonA"), "+Shoot2");
}

}  // namespace
