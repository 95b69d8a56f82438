// The client program end to end with the OpenGL driver chosen by
// "VideoDriver": the sample run in both threading modes (through the
// render-command proxies in multithreaded mode), and a switch from the
// headless driver to the OpenGL driver and back in the middle of a run.
// Each run is a child process in a temporary run directory with no display,
// so the driver draws off screen; where it is not usable the tests skip.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 400;
constexpr char kUnusable[] = "no usable OpenGL";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class RunDirectory {
public:
    RunDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "nqopengl.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
        fs::path built = fs::path(NQ_BINARY_DIR) / "drivers";
        fs::create_directories(root_ / "drivers");
        for (const char* driver : {"nqglopengl.so", "nqglheadless.so", "capturesound.so"})
            fs::copy_file(built / driver, root_ / "drivers" / driver);
    }
    ~RunDirectory()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    void AddSampleArchive()
    {
        fs::copy_file(fs::path(NQ_BINARY_DIR) / "data" / "media.rlb", root_ / "media.rlb");
        fs::copy_file(fs::path(NQ_BINARY_DIR) / "data" / "quorvath.lfv", root_ / "quorvath.lfv");
    }
    void AddSettings(const std::string& driver, int multithreaded)
    {
        WriteFile(root_ / "config.ini", "[Quorvath]\nVideoDriver=" + driver + "\nfirsttime=0\nmultithreaded=" +
                                            std::to_string(multithreaded) + "\n");
    }
    void AddScript(const std::string& text) { WriteFile(root_ / "qd" / "qd.lua", text); }

    // Runs the client without a display, with the environment variable
    // given ("NAME=value", or none); its exit status, or -1000 when it did
    // not exit in time.
    int Run(const char* program, const char* environment = nullptr) const
    {
        std::string path = std::string(NQ_BINARY_DIR) + "/bin/" + program;
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("QUORVATH_RESOURCES", root_.c_str(), 1);
            if (environment)
                putenv(const_cast<char*>(environment));
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    }

    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string Trace() const { return ReadFile(root_ / "headless.trace"); }

private:
    fs::path root_;
};

class OpenGLSampleRun : public ::testing::TestWithParam<int> {};

TEST_P(OpenGLSampleRun, CompletesWithTheOpenGLDriver)
{
    RunDirectory dir;
    dir.AddSampleArchive();
    dir.AddSettings("OpenGL", GetParam());
    int status = dir.Run("quorvathclient");
    std::string log = dir.Log();
    if (log.find(kUnusable) != std::string::npos)
        GTEST_SKIP() << "the OpenGL driver is not usable here";
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("OpenGL: "), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam() ? "Using multithreaded rendering.\n" : "Using singlethreaded rendering.\n"),
              std::string::npos);
    EXPECT_NE(log.find("sample: 420 frames"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Threading, OpenGLSampleRun, ::testing::Values(0, 1));

// Switches at frames 10 and 20 and reports the driver in use at 10, 20 and
// 30; the display-change handler re-creates the textures on each new driver.
const char kSwitchScript[] = R"(
local frames = 0
function OnIdle(dt)
  frames = frames + 1
  if frames == 10 or frames == 20 or frames == 30 then
    print('driver at ' .. frames .. ': ' .. nqinterface.GetCurrentVideoDriverName())
  end
  if frames == 10 then nqinterface.SetVideoDriver('OpenGL') end
  if frames == 20 then nqinterface.SetVideoDriver('Headless') end
  if frames == 30 then Game.Quit() end
end
)";

class OpenGLSwitch : public ::testing::TestWithParam<int> {};

TEST_P(OpenGLSwitch, HeadlessToOpenGLAndBackMidRun)
{
    RunDirectory dir;
    dir.AddSettings("Headless", GetParam());
    dir.AddScript(kSwitchScript);
    int status = dir.Run("quorvathclient_harness");
    std::string log = dir.Log();
    if (log.find(kUnusable) != std::string::npos)
        GTEST_SKIP() << "the OpenGL driver is not usable here";
    ASSERT_EQ(status, 0) << log;
    size_t first = log.find("driver at 10: Headless\n");
    size_t second = log.find("driver at 20: OpenGL\n");
    size_t third = log.find("driver at 30: Headless\n");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(third, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(log.find("OpenGL: "), std::string::npos);
    // The headless driver made anew after the switch back has its render
    // targets made again.
    std::string trace = dir.Trace();
    size_t again = trace.rfind("Instantiate");
    ASSERT_NE(again, std::string::npos);
    ASSERT_NE(again, trace.find("Instantiate")) << "one headless driver object only";
    EXPECT_NE(trace.find("CreateTexture", again), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Threading, OpenGLSwitch, ::testing::Values(0, 1));

// With no EGL vendor library to be had, the driver says it is invalid, the
// loader logs that and drops it, and the client runs on the headless driver.
TEST(OpenGLUnusable, TheLoaderSkipsItAndTheClientRunsHeadless)
{
    RunDirectory dir;
    dir.AddSettings("OpenGL", 0);
    dir.AddScript("local frames = 0\n"
                  "function OnIdle(dt)\n"
                  "  frames = frames + 1\n"
                  "  if frames == 5 then print('driver ' .. nqinterface.GetCurrentVideoDriverName()) Game.Quit() end\n"
                  "end\n");
    ASSERT_EQ(dir.Run("quorvathclient_harness", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json"), 0)
        << dir.Log();
    std::string log = dir.Log();
    EXPECT_NE(log.find("OpenGL: no usable OpenGL (no EGL display); the driver is skipped\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("driver Headless\n"), std::string::npos) << log;
}

}  // namespace
