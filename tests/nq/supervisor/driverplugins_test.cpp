// The driver loader against real plug-ins in a temporary "drivers"
// directory: registration and its log lines, version checks, unsafe files,
// and selection by name and priority.
#include <cinttypes>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqsounddriver.h"
#include "platform/exepath/exepath.h"
#include "supervisortest.h"
#include "testlog.h"

using svtest::DriverSandbox;
using svtest::HeadlessCopy;
using svtest::IsLoaded;
using svtest::PluginHook;

namespace {

// Each test gets a recording log installed as the game log, recording hooks and a fresh driver
// sandbox; members are built in this order and destroyed in reverse, so the sandbox goes before
// the log is uninstalled.
class DriverPluginsTest : public ::testing::Test {
protected:
    // Verbosity 5 lets the leveled lines, such as NOTE and module-info lines, reach the log; the
    // verbosity test lowers it to 0.
    void SetUp() override { SetLogVerbosity(5); }

    // A supervisor that scanned the sandbox (no drivers configured).
    std::unique_ptr<NQSupervisor> Start() { return std::make_unique<NQSupervisor>(); }

    // Names of the accepted driver records in the order the supervisor registered them.
    std::vector<std::string> DriverNames(const NQSupervisor& sv) const
    {
        std::vector<std::string> names;
        for (const NQDriverInfo* record : sv.m_driverList)
            names.push_back(record->name);
        return names;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    svtest::RecordingHooks hooks;
    DriverSandbox box;
};

TEST_F(DriverPluginsTest, RegistersRecordsWithTheirLogLinesAndHandsOverTheServicesOnce)
{
    std::string path = box.InstallTestPlugin("svsound_a");
    auto sv = Start();

    ASSERT_EQ(DriverNames(*sv), std::vector<std::string>{"SoundA"});
    ASSERT_EQ(sv->m_pluginList.size(), 1u);
    char found[256];
    // The load address printed is the plug-in's entry in m_pluginList, as 16 zero-padded hex
    // digits after 0x.
    snprintf(found, sizeof found, "Found driver: \"SoundA\".  Type 1, Version 10.3.  Load @0x%016" PRIxPTR "\n",
             reinterpret_cast<uintptr_t>(sv->m_pluginList[0]));
    EXPECT_TRUE(log.HasLine(found)) << log.Joined();
    char instantiate[64];
    // The instantiate line prints the record's instantiate function with %p, so the expected text
    // is built the same way.
    snprintf(instantiate, sizeof instantiate, "Instantiate address: %p\n",
             reinterpret_cast<void*>(sv->m_driverList[0]->instantiate));
    EXPECT_TRUE(log.HasLine(instantiate));

    // The plug-in counts how often it was handed the services; exactly one call is expected.
    EXPECT_EQ(PluginHook<int (*)()>(path, "SvTestSound_SysFuncsCalls")(), 1);
    NQSysFuncs* lent = PluginHook<NQSysFuncs* (*)()>(path, "SvTestSound_SysFuncs")();
    // It holds the process-wide table from FillSysFuncs itself, with that table's ini and log
    // tables.
    EXPECT_EQ(lent, FillSysFuncs());
    EXPECT_EQ(lent->ini, GetNQIniFuncs());
    EXPECT_EQ(lent->log, GetNQLogFuncs());
}

TEST_F(DriverPluginsTest, WrongVersionRecordIsSkippedAndAPluginWithoutAcceptedRecordsIsClosed)
{
    // svmixed holds a render driver and an old-version sound driver; svsound_old holds only an
    // old-version one.
    std::string mixed = box.InstallTestPlugin("svmixed");
    std::string old = box.InstallTestPlugin("svsound_old");
    auto sv = Start();

    // The mixed plug-in stays loaded for its render driver; the old sound
    // driver only gets the note and none of its functions is called.
    EXPECT_EQ(DriverNames(*sv), std::vector<std::string>{"MixedRender"});
    EXPECT_TRUE(log.HasLine(" NOTE: \"OldSound\" is not version 10.\n"));
    EXPECT_TRUE(log.HasLine(" NOTE: \"SoundOld\" is not version 10.\n"));
    EXPECT_TRUE(log.Contains("Found driver: \"OldSound\".  Type 1, Version 9.2."));
    EXPECT_TRUE(IsLoaded(mixed));
    EXPECT_EQ(PluginHook<int (*)()>(mixed, "SvMixed_OldSoundCalls")(), 0);
    EXPECT_FALSE(IsLoaded(old));
    // Only the mixed plug-in remains in the plug-in list; the old one was closed because none of
    // its records was accepted.
    EXPECT_EQ(sv->m_pluginList.size(), 1u);
}

TEST_F(DriverPluginsTest, FilesThatAreNotDriversAreSkippedWithTheirReason)
{
    // svnoentry lacks module info; the voice-chat copy is a working sound plug-in under a name the
    // loader passes over; the .txt name does not end in .so.
    std::string noEntry = box.InstallTestPlugin("svnoentry");
    std::string voiceChat = box.InstallTestPlugin("svsound_a", "libnqvcchat.so");
    box.Install(svtest::TestPluginPath("svsound_b"), "soundb.so.txt");
    std::string garbage = box.drivers + "/garbage.so";
    std::ofstream(garbage) << "not a shared object";
    // Mode 0644 passes the permission checks, so the file reaches the dynamic loader and fails
    // there.
    chmod(garbage.c_str(), 0644);
    auto sv = Start();

    EXPECT_TRUE(sv->m_driverList.empty());
    EXPECT_TRUE(log.HasLine("Module " + noEntry + " wasn't compiled with module info\n"));
    EXPECT_FALSE(IsLoaded(noEntry));
    // The voice-chat library is never opened, and the other files are not
    // plug-ins by name.
    EXPECT_FALSE(IsLoaded(voiceChat));
    EXPECT_FALSE(log.Contains("nqvc"));
    EXPECT_FALSE(log.Contains("soundb.so.txt"));
    // A file that does not load names the loader's reason.
    EXPECT_TRUE(log.Contains("Can't load driver " + garbage + ": " + garbage)) << log.Joined();
}

TEST_F(DriverPluginsTest, LeveledLinesFollowTheLogVerbosity)
{
    box.InstallTestPlugin("svsound_old");
    std::string noEntry = box.InstallTestPlugin("svnoentry");
    std::string garbage = box.drivers + "/garbage.so";
    std::ofstream(garbage) << "x";
    chmod(garbage.c_str(), 0644);
    // At verbosity 0 the found-driver and load-failure lines still appear, but the NOTE and
    // module-info lines do not.
    SetLogVerbosity(0);
    auto sv = Start();

    EXPECT_TRUE(log.Contains("Found driver: \"SoundOld\""));
    EXPECT_FALSE(log.Contains(" NOTE:"));
    EXPECT_FALSE(log.Contains("wasn't compiled with module info"));
    EXPECT_TRUE(log.Contains("Can't load driver " + garbage));
}

TEST_F(DriverPluginsTest, MissingDirectoryLeavesBothSelectionsEmpty)
{
    // With a directory that does not exist, neither a renderer nor a sound driver is chosen and
    // both names are null.
    NQSupervisor::SetDriverDirectory((box.root + "/nowhere").c_str());
    auto sv = Start();

    EXPECT_TRUE(log.HasLine("Couldn't find driver directory.\n"));
    EXPECT_EQ(sv->m_renderer, nullptr);
    EXPECT_EQ(sv->m_sounddriver, nullptr);
    EXPECT_EQ(sv->GetVideoDriverName(), nullptr);
    EXPECT_EQ(sv->GetAudioDriverName(), nullptr);
}

TEST_F(DriverPluginsTest, UnsafePluginFilesAndDirectoriesAreRefused)
{
    // Each case sets a mode with a group or other write bit on the plug-in or on its directory; a
    // fresh sandbox per case keeps one case's mode out of the next.
    struct Case {
        const char* what;
        bool directory;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"group-writable file", false, 0664, "writable by group or others"},
        {"world-writable file", false, 0646, "writable by group or others"},
        {"group-writable directory", true, 0775, "writable by group or others"},
        {"world-writable directory", true, 0757, "writable by group or others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverSandbox local;
        std::string path = local.InstallTestPlugin("svsound_a");
        chmod(c.directory ? local.drivers.c_str() : path.c_str(), c.mode);
        // Cleared so the expected refusal line can only come from this case's supervisor.
        log.Clear();
        NQSupervisor sv;

        EXPECT_TRUE(sv.m_driverList.empty());
        EXPECT_FALSE(IsLoaded(path));
        // Directory refusals name the directory after " directory ", file refusals name the file's
        // path.
        std::string refused = "Refusing driver" + std::string(c.directory ? " directory " + local.drivers
                                                                         : " " + path) +
                              ": " + c.reason + "\n";
        EXPECT_TRUE(log.HasLine(refused)) << log.Joined();
    }
}

TEST_F(DriverPluginsTest, SymbolicLinkIsJudgedByTheFileItResolvesTo)
{
    // A second sandbox holds the real file, so the link and its target sit in directories with
    // different modes.
    DriverSandbox elsewhere;
    std::string target = elsewhere.InstallTestPlugin("svsound_a");
    std::string link = box.drivers + "/linked.so";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    // The link's own directory is safe; the target's is writable by others.
    chmod(elsewhere.drivers.c_str(), 0757);
    {
        NQSupervisor sv;
        EXPECT_TRUE(sv.m_driverList.empty());
        EXPECT_FALSE(IsLoaded(target));
        EXPECT_TRUE(log.HasLine("Refusing driver directory " + elsewhere.drivers +
                                ": writable by group or others\n"))
            << log.Joined();
    }
    // The same link to a target in a safe directory loads.
    chmod(elsewhere.drivers.c_str(), 0755);
    // With the target's directory back at 0755 the linked plug-in registers.
    NQSupervisor sv;
    EXPECT_EQ(DriverNames(sv), std::vector<std::string>{"SoundA"});
}

TEST_F(DriverPluginsTest, MalformedRecordsAreSkippedWithoutCallingThem)
{
    std::string path = box.InstallTestPlugin("svmalformed");
    auto sv = Start();

    EXPECT_EQ(DriverNames(*sv), std::vector<std::string>{"SoundGood"});
    EXPECT_STREQ(sv->GetAudioDriverName(), "SoundGood");
    EXPECT_EQ(PluginHook<int (*)()>(path, "SvMalformed_BadCalls")(), 0);
    // Each of the three malformed records logs the skip line once and none of their functions
    // runs; the one good record becomes the audio driver.
    EXPECT_EQ(log.Count("Skipping a malformed driver record (no name or a missing function).\n"), 3)
        << log.Joined();
}

TEST_F(DriverPluginsTest, PluginOwnedByAnotherUserIsRefused)
{
    // Only root can give a file another owner, here user and group 65534.
    if (geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    std::string path = box.InstallTestPlugin("svsound_a");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    auto sv = Start();

    EXPECT_TRUE(sv->m_driverList.empty());
    EXPECT_TRUE(log.HasLine("Refusing driver " + path + ": owned by user 65534\n")) << log.Joined();
}

TEST_F(DriverPluginsTest, RelativeDirectoryIsFoundBesideTheExecutableNotTheWorkingDirectory)
{
    char exeDir[1024];
    ASSERT_TRUE(GetExecutableDirectory(exeDir, sizeof exeDir));
    // The process ID in the name keeps concurrent runs from sharing this directory.
    std::string relative = "svdrivers-" + std::to_string(getpid());
    std::string besideExe = std::string(exeDir) + "/" + relative;
    ASSERT_EQ(mkdir(besideExe.c_str(), 0755), 0);
    std::string path = besideExe + "/sound.so";
    // The plug-in beside the executable is SoundB and the decoy SoundA, so the registered name
    // shows which directory was scanned.
    ASSERT_TRUE(svtest::CopyFile(svtest::TestPluginPath("svsound_b"), path, 0644));
    // A decoy of the same name in the working directory must not be used.
    std::string decoyDir = box.root + "/" + relative;
    ASSERT_EQ(mkdir(decoyDir.c_str(), 0755), 0);
    ASSERT_TRUE(svtest::CopyFile(svtest::TestPluginPath("svsound_a"), decoyDir + "/sound.so", 0644));
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // From the sandbox root, a lookup relative to the working directory would find the decoy.
    ASSERT_EQ(chdir(box.root.c_str()), 0);
    NQSupervisor::SetDriverDirectory(relative.c_str());

    {
        NQSupervisor sv;
        EXPECT_EQ(DriverNames(sv), std::vector<std::string>{"SoundB"});
        EXPECT_TRUE(IsLoaded(path));
    }
    EXPECT_EQ(chdir(cwd), 0);
    remove(path.c_str());
    rmdir(besideExe.c_str());
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(DriverPluginsTest, SoundDriverByNameOrElseTheFirstWithTheHighestPriority)
{
    box.InstallTestPlugin("svsound_a");  // -200
    box.InstallTestPlugin("svsound_b");  // -300
    box.InstallTestPlugin("svsound_c");  // -300
    box.InstallTestPlugin("svsound_long");  // -400, a name of 255 characters
    // A 255-character name, so matching must compare the whole configured name.
    const std::string longName(255, 'L');
    // Worked cases: empty and unknown names fall back to SoundA, whose -200 is the highest
    // priority; a configured name wins even at -300 or -400.
    struct Case {
        const char* configured;
        const char* chosen;
    } cases[] = {
        {"", "SoundA"},
        {"SoundB", "SoundB"},
        {"SoundC", "SoundC"},
        {"NotInstalled", "SoundA"},
        {longName.c_str(), longName.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The new supervisor reads the configured name from this settings file.
        box.WriteSettings(std::string("[Quorvath]\nAudioDriver=") + c.configured + "\n");
        NQSupervisor sv;
        ASSERT_NE(sv.m_sounddriver, nullptr);
        EXPECT_STREQ(sv.GetAudioDriverName(), c.chosen);
    }
}

TEST_F(DriverPluginsTest, SoundDriversOfEqualPriorityGoToTheFirstRegistered)
{
    box.InstallTestPlugin("svsound_b");
    box.InstallTestPlugin("svsound_c");
    auto sv = Start();

    ASSERT_EQ(sv->m_driverList.size(), 2u);
    // B and C share priority -300, so the record registered first wins.
    EXPECT_STREQ(sv->GetAudioDriverName(), sv->m_driverList[0]->name);
}

TEST_F(DriverPluginsTest, UnusableDriverIsDestroyedDroppedAndNotOfferedAgain)
{
    std::string broken = box.InstallTestPlugin("svsound_broken");  // priority 100, unusable
    box.InstallTestPlugin("svsound_a");
    box.WriteSettings("[Quorvath]\nAudioDriver=SoundBroken\n");
    auto sv = Start();

    // The configured broken driver was instantiated, found unusable and destroyed with no live
    // instance left, then removed from the list while its plug-in stays loaded; SoundA took its
    // place.
    EXPECT_STREQ(sv->GetAudioDriverName(), "SoundA");
    EXPECT_EQ(DriverNames(*sv), std::vector<std::string>{"SoundA"});
    EXPECT_EQ(PluginHook<int (*)()>(broken, "SvTestSound_Instantiated")(), 1);
    EXPECT_EQ(PluginHook<int (*)()>(broken, "SvTestSound_Live")(), 0);
    EXPECT_TRUE(IsLoaded(broken));

    // Asked for by name again, it is not there: the priority choice answers.
    NQSoundDriver* again = sv->SelectSoundDriver("SoundBroken");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(sv->GetAudioDriverName(), "SoundA");
    // Instantiated is still 1, so the broken driver's instantiate function was not called again.
    EXPECT_EQ(PluginHook<int (*)()>(broken, "SvTestSound_Instantiated")(), 1);
    // The caller destroys the object SelectSoundDriver returned, through the current driver's
    // record.
    sv->m_currentsounddriverinfo->destroy(again);
}

TEST_F(DriverPluginsTest, RenderDriversOfEqualPriorityGoToTheFirstRegistered)
{
    // Each copy installs the headless render driver under its own file name, driver name and
    // priority.
    HeadlessCopy one(box, "gl_one.so", "GLOne", 10);
    HeadlessCopy two(box, "gl_two.so", "GLTwo", 10);
    auto sv = Start();

    ASSERT_EQ(sv->m_driverList.size(), 2u);
    ASSERT_NE(sv->m_renderer, nullptr);
    EXPECT_STREQ(sv->GetVideoDriverName(), sv->m_driverList[0]->name);
    // The chosen renderer is also stored as m_directvideodriver.
    EXPECT_EQ(sv->m_renderer, sv->m_directvideodriver);
}

TEST_F(DriverPluginsTest, RenderDriversAtOrBelowMinus100AreChosenOnlyByName)
{
    // These priorities, with svmixed's -500, are all at or below -100, so with nothing configured
    // no renderer is chosen.
    HeadlessCopy low(box, "gl_low.so", "GLLow", -100);
    HeadlessCopy lower(box, "gl_lower.so", "GLLower", -150);
    box.InstallTestPlugin("svmixed");  // a render driver at -500
    {
        auto sv = Start();
        EXPECT_EQ(sv->m_renderer, nullptr);
        EXPECT_EQ(sv->GetVideoDriverName(), nullptr);
    }
    // Naming GLLower selects it despite its low priority.
    box.WriteSettings("[Quorvath]\nVideoDriver=GLLower\n");
    auto sv = Start();
    ASSERT_NE(sv->m_renderer, nullptr);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GLLower");
}

TEST_F(DriverPluginsTest, ConfiguredRenderDriverThatIsNotValidGivesWayToTheBestRemaining)
{
    HeadlessCopy bad(box, "gl_bad.so", "GLBad", 50);
    HeadlessCopy good(box, "gl_good.so", "GLGood", 10);
    HeadlessCopy worse(box, "gl_worse.so", "GLWorse", 5);
    bad.hooks.SetIsValid(0);
    box.WriteSettings("[Quorvath]\nVideoDriver=GLBad\n");
    auto sv = Start();

    // After GLBad fails, GLGood at priority 10 beats GLWorse at 5.
    EXPECT_STREQ(sv->GetVideoDriverName(), "GLGood");
    // GLBad was instantiated once and destroyed once, leaving no live instance, and is no longer
    // listed.
    EXPECT_EQ(bad.Count("Instantiate"), 1);
    EXPECT_EQ(bad.Count("Destroy"), 1);
    EXPECT_EQ(bad.hooks.LiveInstances(), 0);
    for (const NQDriverInfo* record : sv->m_driverList)
        EXPECT_STRNE(record->name, "GLBad");

    // Asking for GLBad again answers with the best remaining driver without instantiating GLBad;
    // the caller destroys the returned object.
    NQGL* again = sv->SelectVideoDriver("GLBad");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GLGood");
    EXPECT_EQ(bad.Count("Instantiate"), 1);
    sv->m_currentvideodriverinfo->destroy(again);
}

TEST_F(DriverPluginsTest, NoUsableRenderDriverClearsTheCurrentRecord)
{
    HeadlessCopy bad(box, "gl_bad.so", "GLBad", 50);
    bad.hooks.SetIsValid(0);
    box.InstallTestPlugin("svmixed");
    box.WriteSettings("[Quorvath]\nVideoDriver=MixedRender\n");
    auto sv = Start();

    // The named driver makes no object; the only other one is not valid.
    EXPECT_EQ(sv->m_renderer, nullptr);
    EXPECT_EQ(sv->GetVideoDriverName(), nullptr);
    // Both render records were dropped, and svmixed's old sound record was never accepted, so the
    // list is empty.
    EXPECT_TRUE(sv->m_driverList.empty());
}

} // namespace
