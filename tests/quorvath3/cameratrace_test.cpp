// The camera end to end: the test client runs a script that switches camera
// modes and plays a cinematic, once single-threaded and once through the
// render proxies; the headless driver's trace shows each view's camera, and
// both runs hand the driver the same cameras in the same order.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Five frames each: a fixed station camera, the identity view, the static
// start-menu cinematic, and a station camera looking back along an offset.
const char kScript[] = R"(
local n = 0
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
  if n == 20 then Game.Quit() end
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
    std::ofstream(root / "config.ini") << "[Quorvath]\nfirsttime=0\nmultithreaded=" << multithreaded << "\n";
    std::ofstream(root / "qd" / "qd.lua") << kScript;
    const std::string program = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient_harness";
    const std::string command = "cd '" + root.string() + "' && QUORVATH_RESOURCES='" + root.string() +
                                "' timeout 120 '" + program + "' >/dev/null 2>&1";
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
    EXPECT_EQ(single, proxied);
    // Eye, forward and up of the scene view for each stage of the script.
    const char* const stages[] = {
        "SetCamera 0 5 6 7 0 0 1 0 1 0",
        "SetCamera 0 0 0 0 0 0 1 0 1 0",
        "SetCamera 0 789.78 150 127.467 -0.904453 -0.400819 -0.145974 -0.395698 0.916157 -0.0638638",
        "SetCamera 0 1 2 13 -0 -0 -1 0 1 -0",
    };
    for (const char* stage : stages)
        EXPECT_GE(Count(single, stage), 5) << stage;
}

}  // namespace
