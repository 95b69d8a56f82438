// The camera end to end: the test client runs a script that switches camera
// modes, plays a cinematic and turns the free camera by mouse motion queued
// in the headless driver, once single-threaded and once through the render
// proxies; the driver's trace shows each view's camera, and both runs hand
// the driver the same cameras in the same order (the mouse's motion may
// arrive a frame apart, which only repeats a still view).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Five frames each: a fixed station camera, the identity view, the static
// start-menu cinematic, and a station camera looking back along an offset.
// Then the free camera in mouse-look mode: the input manager holds the
// mouse, so two relative motions (x, then y) turn it; each one's smoothed
// turn dies out long before the next.
const char kScript[] = R"(
local n = 0
nqinterface.SetTimestep(32)
nqinterface.BindCommand(nqinterface.GetInputCodeByName("MOUSEX"), "+LookX")
nqinterface.BindCommand(nqinterface.GetInputCodeByName("MOUSEY"), "+LookY")
local relative = 0x8000000
Game.SetupStationCamera(gvector(5, 6, 7), 0, 0, false, gvector(0, 0, 10), true)
Game.SetCameraMode(7)
function OnIdle(dt)
  n = n + 1
  if n == 5 then Game.SetCameraMode(8) end
  if n == 10 then Game.StartCinematic(101) end
  if n == 15 then
    Game.StopCinematic()
    Game.SetupStationCamera(gvector(1, 2, 3), 0, 0, false, gvector(0, 0, 10), false)
    Game.SetCameraMode(7)
  end
  if n == 20 then
    Game.EnableInput()
    Game.SetInputMode(true)
    nqinterface.SetMouseLookMode(true)
    Game.SetCameraMode(5)
  end
  if n == 22 then TestDriver.MouseMove(120, 0, relative) end
  if n == 60 then TestDriver.MouseMove(0, -80, relative) end
  if n == 100 then Game.Quit() end
end
)";

// The camera lines of one run of the test client in a fresh directory.
std::vector<std::string> CameraTrace(int multithreaded)
{
    std::string pattern = (fs::temp_directory_path() / "nqcamera.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    const fs::path root = pattern;
    fs::create_directories(root / "drivers");
    fs::create_directories(root / "qd");
    fs::copy_file(fs::path(NQ_BINARY_DIR) / "drivers" / "nqglheadless.so", root / "drivers" / "nqglheadless.so");
    std::ofstream(root / "config.ini") << "[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" << multithreaded << "\n";
    std::ofstream(root / "qd" / "qd.lua") << kScript;
    const std::string program = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient_harness";
    const std::string command = "cd '" + root.string() + "' && QUORVATH_RESOURCES='" + root.string() +
                                "' timeout 600 '" + program + "' >/dev/null 2>&1";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(root / "headless.trace");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SetCamera ", 0) == 0)
            lines.push_back(line);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return lines;
}

// The scene view's cameras to four decimals (a still free camera turns in
// the last digit as its rotation is normalised each frame), with runs of
// one repeated camera kept once.
std::vector<std::string> DistinctSceneViews(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind("SetCamera 0 ", 0) != 0)
            continue;
        std::istringstream in(line.substr(12));
        std::string rounded;
        char number[32];
        for (double v; in >> v;) {
            snprintf(number, sizeof number, " %.4f", v + 0.0);
            rounded += strcmp(number, " -0.0000") == 0 ? " 0.0000" : number;
        }
        if (out.empty() || out.back() != rounded)
            out.push_back(rounded);
    }
    return out;
}

int Count(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l == line;
    return n;
}

TEST(CameraTrace, ModesAndCinematicReachTheDriverAlikeInBothThreadingModes)
{
    const std::vector<std::string> single = CameraTrace(0);
    const std::vector<std::string> proxied = CameraTrace(1);
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(DistinctSceneViews(single), DistinctSceneViews(proxied));
    // Eye, forward and up of the scene view for each stage of the script.
    const char* const stages[] = {
        "SetCamera 0 5 6 7 0 0 1 0 1 0",
        "SetCamera 0 0 0 0 0 0 1 0 1 0",
        "SetCamera 0 789.78 150 127.467 -0.904453 -0.400819 -0.145974 -0.395698 0.916157 -0.0638638",
        "SetCamera 0 1 2 13 -0 -0 -1 0 1 -0",
    };
    for (const char* stage : stages)
        EXPECT_GE(Count(single, stage), 5) << stage;
    // The free camera (no ship: it looks down +z from the last eye) turns
    // over several frames right with the first motion, then down with the
    // second; the eye stays.
    const std::vector<std::string> views = DistinctSceneViews(single);
    const std::string start = " 1.0000 2.0000 13.0000 0.0000 0.0000 1.0000 0.0000 1.0000 0.0000";
    auto free = std::find(views.begin(), views.end(), start);
    ASSERT_NE(free, views.end());
    EXPECT_GE(views.end() - free, 10);
    EXPECT_EQ(views.back(), " 1.0000 2.0000 13.0000 0.1381 0.0925 0.9861 -0.0128 0.9957 -0.0916");
}

}  // namespace
