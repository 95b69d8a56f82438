// The client program end to end: started in a temporary run directory with
// the headless render driver, in both threading modes, with and without its
// main script, without a render driver, with an invalid archive and with a
// password option.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "clientprocess.h"

namespace fs = std::filesystem;

namespace {


// A script that reports the field of view and HUD size it starts with, runs
// `frames` frames, reports them and quits.
std::string CountingScript(int frames)
{
    // The frame count is spliced in as a decimal literal, so CountingScript(200) compares against
    // 200 and quits on exactly that OnIdle call; the cvar line is printed once, when the script is
    // first run.
    return "print(string.format('main script sees fov %g, HUD %gx%g', Game.GetCVar('fov'),\n"
           "  Game.GetCVar('rHUDxscale'), Game.GetCVar('rHUDyscale')))\n"
           "local frames = 0\n"
           "function OnIdle(dt)\n"
           "  frames = frames + 1\n"
           "  if frames == " + std::to_string(frames) + " then\n"
           "    print('test frames ' .. frames)\n"
           "    Game.Quit()\n"
           "  end\n"
           "end\n";
}

// A missing file yields an empty string rather than an error, so log and trace checks on a failed
// run simply find nothing.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Parent directories are created first so nested paths such as qd/qd.lua work in a fresh run
    // directory.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int CountLines(const std::string& text, const std::string& line)
{
    // std::getline drops the newline, so only lines equal to `line` in full count; "EndFrame" does
    // not match "EndFrame 2".
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

class RunDirectory {
public:
    RunDirectory()
    {
        // mkdtemp rewrites the six X characters in place, which is why a mutable copy of the
        // pattern is passed; if it fails, root_ stays empty.
        std::string pattern = (fs::temp_directory_path() / "nqclient.XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made)
            root_ = made;
    }
    ~RunDirectory()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Copies are deleted because each copy's destructor would remove the same directory tree.
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    const fs::path& Root() const { return root_; }

    void AddDrivers()
    {
        fs::create_directories(root_ / "drivers");
        fs::path target = root_ / "drivers" / "nqglheadless.so";
        // copy_file throws if the target already exists, so AddDrivers is meant to be called once
        // per directory; the permissions that follow amount to mode 0755.
        fs::copy_file(fs::path(NQ_BINARY_DIR) / "drivers" / "nqglheadless.so", target);
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    void AddSettings(int multithreaded)
    {
        // config.ini is overwritten as a whole each time; tests that need extra keys write the
        // file themselves instead.
        WriteFile(root_ / "config.ini",
                  "[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" + std::to_string(multithreaded) + "\n");
    }
    void AddScript(const std::string& text) { WriteFile(root_ / "qd" / "qd.lua", text); }

    // Runs a program of the build's bin directory with the resource
    // directory set; the exit status, or -1000 when it did not exit.
    int Run(const char* program, std::vector<std::string> args = {}, int closeAfterFrames = 0) const
    {
        // The environment variables are set only in the child after fork, so the test process's
        // own environment is untouched; args is a by-value copy, so its data() pointers stay valid
        // until execv.
        std::string path = std::string(NQ_BINARY_DIR) + "/bin/" + program;
        pid_t pid = fork();
        if (pid == 0) {
            setenv("QUORVATH_RESOURCES", root_.c_str(), 1);
            if (closeAfterFrames > 0)
                setenv("QUORVATH_TEST_CLOSE_AFTER_FRAMES", std::to_string(closeAfterFrames).c_str(), 1);
            std::vector<char*> argv{path.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            // _exit rather than return or exit, so the child never runs the forked RunDirectory
            // destructor, which would delete the run directory while the parent still uses it; 127
            // marks a failed exec.
            _exit(127);
        }
        return Wait(pid);
    }

    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string Trace() const { return ReadFile(root_ / "headless.trace"); }

private:
    static int Wait(pid_t pid)
    {
        return clientprocess::WaitForExit(pid);
    }

    fs::path root_;
};

// The parameter is the multithreaded setting; the suite is instantiated with 0 and 1.
class ClientModes : public ::testing::TestWithParam<int> {};

TEST_P(ClientModes, ScriptedFramesRunUntilQuit)
{
    const int multithreaded = GetParam();
    RunDirectory dir;
    dir.AddDrivers();
    dir.AddSettings(multithreaded);
    dir.AddScript(CountingScript(200));
    // ASSERT stops the test before the log checks if the run failed, and the streamed log shows
    // why.
    ASSERT_EQ(dir.Run("quorvathclient_harness"), 0) << dir.Log();

    std::string log = dir.Log();
    EXPECT_NE(log.find("MacOS version "), std::string::npos);
    EXPECT_NE(log.find("Hardware: "), std::string::npos);
    EXPECT_NE(log.find("archive returned 3\n"), std::string::npos);  // no media.rlb
    EXPECT_NE(log.find(multithreaded ? "Using multithreaded rendering.\n" : "Using singlethreaded rendering.\n"),
              std::string::npos);
    // Comparing presence with `multithreaded == 1` checks both directions: the game-thread line
    // must appear in threaded mode and must be absent otherwise.
    EXPECT_EQ(log.find("Starting game thread.\n") != std::string::npos, multithreaded == 1);
    EXPECT_NE(log.find("Using 4 physics worker threads. and g_do_mp = " + std::to_string(multithreaded)),
              std::string::npos);
    // An optional file that is missing is only logged.
    EXPECT_NE(log.find("Unable to load lua/datagen/makeobjtable_direct.lua!"), std::string::npos);
    EXPECT_NE(log.find("test frames 200\n"), std::string::npos);
    EXPECT_NE(log.find("main script sees fov 60, HUD 900x675\n"), std::string::npos);

    std::string trace = dir.Trace();
    // Lower bounds rather than exact counts, so frames drawn besides the 200 counted by the script
    // do not fail the test.
    EXPECT_GE(CountLines(trace, "EndFrame"), 200);
    EXPECT_GE(CountLines(trace, "BeginScene"), 200);
    EXPECT_NE(trace.find("CreateTexture 1920x1080 0xe8000312"), std::string::npos);
    EXPECT_NE(trace.find("CreateTexture 3840x2160 0xe8000312"), std::string::npos);
    EXPECT_NE(trace.find("SetRenderTarget display"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Threading, ClientModes, ::testing::Values(0, 1));

TEST(ClientProgram, RealProgramRunsTheScriptAndExitsZero)
{
    RunDirectory dir;
    dir.AddDrivers();
    dir.AddSettings(1);
    dir.AddScript(CountingScript(50));
    EXPECT_EQ(dir.Run("quorvathclient"), 0) << dir.Log();
    EXPECT_NE(dir.Log().find("test frames 50\n"), std::string::npos);
}

TEST(ClientProgram, MissingMainScriptIsLoggedAndTheGameRunsOn)
{
    // Each mode gets a fresh directory; with no script to call Quit, the third argument sets
    // QUORVATH_TEST_CLOSE_AFTER_FRAMES=20 to end the run.
    for (int multithreaded : {0, 1}) {
        RunDirectory dir;
        dir.AddDrivers();
        dir.AddSettings(multithreaded);
        EXPECT_EQ(dir.Run("quorvathclient_harness", {}, 20), 0) << dir.Log();
        std::string log = dir.Log();
        EXPECT_NE(log.find("Unable to load qd/qd.lua!"), std::string::npos) << log;
        EXPECT_GE(CountLines(dir.Trace(), "EndFrame"), 20);
    }
}

TEST(ClientProgram, FirstPersonCinematicsSettingIsReadAtStart)
{
    for (const char* value : {"0", "1"}) {
        RunDirectory dir;
        dir.AddDrivers();
        WriteFile(dir.Root() / "config.ini",
                  std::string("[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=0\ndofirstpersoncinematics=") + value + "\n");
        // The script prints once when it is loaded and quits on the first OnIdle call.
        dir.AddScript("print('first person ' .. tostring(Game.GetDoFirstPersonCinematics())) function OnIdle() Game.Quit() end");
        ASSERT_EQ(dir.Run("quorvathclient_harness"), 0) << dir.Log();
        // The expected word is chosen from the first character of the setting: "1" expects "true",
        // "0" expects "false".
        EXPECT_NE(dir.Log().find(std::string("first person ") + (value[0] == '1' ? "true" : "false")),
                  std::string::npos)
            << value;
    }
}

TEST(ClientProgram, MissingRenderDriverEndsWithTheWindowCode)
{
    RunDirectory dir;
    dir.AddSettings(1);
    dir.AddScript(CountingScript(5));
    // An exit code of -1 shows up as 255 in the 8-bit wait status; no drivers directory is added,
    // so no window can be opened.
    EXPECT_EQ(dir.Run("quorvathclient"), 255);  // -1
    EXPECT_NE(dir.Log().find("Fatal Error: Couldn't open window.\n"), std::string::npos) << dir.Log();
}

TEST(ClientProgram, InvalidFirstArchiveIsDeletedWithTheVersionFile)
{
    RunDirectory dir;
    dir.AddDrivers();
    dir.AddSettings(0);
    dir.AddScript(CountingScript(5));
    // A media.rlb that is not a valid archive, together with a version file: both are expected to
    // be deleted, and the client still exits 0.
    WriteFile(dir.Root() / "media.rlb", "not an archive");
    WriteFile(dir.Root() / "quorvath.lfv", "version");
    EXPECT_EQ(dir.Run("quorvathclient"), 0) << dir.Log();
    EXPECT_FALSE(fs::exists(dir.Root() / "media.rlb"));
    EXPECT_FALSE(fs::exists(dir.Root() / "quorvath.lfv"));
    EXPECT_NE(dir.Log().find("archive returned 3\n"), std::string::npos);
}

TEST(ClientProgram, PasswordOptionLeavesNoTrace)
{
    RunDirectory dir;
    dir.AddDrivers();
    dir.AddSettings(1);
    // The script reads its own /proc/self/cmdline, whose arguments are NUL-separated; string.find
    // with plain=true searches for literal text, not a Lua pattern.
    dir.AddScript("local f = io.open('/proc/self/cmdline', 'rb')\n"
                  "local line = f:read('*a')\n"
                  "f:close()\n"
                  "print(line:find('hunter2', 1, true) and 'cmdline shows password' or 'cmdline clean')\n"
                  "print(line:find('pilot', 1, true) and 'cmdline shows user' or 'cmdline lost user')\n"
                  "function OnIdle() Game.Quit() end\n");
    // The password "hunter2-secret" contains "hunter2", so a prefix search is enough; the user
    // name must stay visible while the password must appear neither in the command line nor
    // anywhere in the log.
    EXPECT_EQ(dir.Run("quorvathclient", {"-u", "pilot", "-p", "hunter2-secret", "-v", "3"}), 0);
    std::string log = dir.Log();
    EXPECT_NE(log.find("cmdline clean\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cmdline shows user\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

}  // namespace
