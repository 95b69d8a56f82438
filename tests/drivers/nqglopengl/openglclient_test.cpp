// The client program end to end with the OpenGL driver chosen by
// "VideoDriver": the sample run and its tours in both threading modes
// (through the render-command proxies in multithreaded mode) with only the
// drivers a player's run directory holds, and a switch from the
// headless driver to the OpenGL driver and back in the middle of a run.
// Each run is a child process in a temporary run directory with no display,
// so the driver draws off screen; where it is not usable the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "openglrundir.h"

namespace {

using openglrun::RunDirectory;

constexpr char kUnusable[] = "no usable OpenGL";

// The lines of the sample's tours (dialog, flight, radar, camera modes) with
// every number as "N": positions and timings differ from run to run, what
// happened does not.
std::vector<std::string> TourLines(const std::string& log)
{
    static const std::regex kNumber("[0-9]+(\\.[0-9]+)?");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* prefix : {"sample ui: ", "sample flight: ", "sample radar: ", "sample: camera modes: "})
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(std::regex_replace(line, kNumber, "N"));
    return lines;
}

// The sample run as a player's run directory has it (the OpenGL and the
// capture sound drivers only): it completes, and its tours take every step
// the headless run takes, with the same log lines.
class OpenGLSampleRun : public ::testing::TestWithParam<int> {};

TEST_P(OpenGLSampleRun, CompletesTheToursAsTheHeadlessRunDoes)
{
    RunDirectory headlessDir;
    headlessDir.AddSampleArchive();
    headlessDir.AddSettings("Headless", GetParam());
    headlessDir.RemoveDriver("nqglopengl.so");
    ASSERT_EQ(headlessDir.Run("quorvathclient"), 0) << headlessDir.Log();
    std::vector<std::string> expected = TourLines(headlessDir.Log());
    ASSERT_NE(std::find(expected.begin(), expected.end(), "sample flight: N of N steps done"), expected.end());

    RunDirectory dir;
    dir.AddSampleArchive();
    dir.AddSettings("OpenGL", GetParam());
    dir.RemoveDriver("nqglheadless.so");
    int status = dir.Run("quorvathclient");
    std::string log = dir.Log();
    if (log.find(kUnusable) != std::string::npos)
        GTEST_SKIP() << "the OpenGL driver is not usable here";
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("OpenGL: "), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam() ? "Using multithreaded rendering.\n" : "Using singlethreaded rendering.\n"),
              std::string::npos);
    EXPECT_NE(log.find("sample: 420 frames"), std::string::npos) << log;
    EXPECT_NE(log.find("sample flight: 12 of 12 steps done\n"), std::string::npos) << log;
    EXPECT_EQ(TourLines(log), expected) << log;
    EXPECT_EQ(log.find("TestDriver: "), std::string::npos) << log;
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
