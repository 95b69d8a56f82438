// The sample run end to end, in both threading modes: the sample's own main
// script flies the fitted ship by keys and mouse motion queued in the
// headless render driver (flight control and its weapon groups), switches
// the camera through the flight views, takes a turret seat and plays a
// cinematic. The log tells each step; the driver's trace shows the cockpit
// riding in the ship and every view it asked for.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunOutput {
    std::string log;
    std::string trace;
};

// One run of the test client on a copy of the build's sample run directory.
RunOutput SampleRun(int multithreaded)
{
    std::string pattern = (fs::temp_directory_path() / "nqflight.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    const fs::path root = pattern, data = fs::path(NQ_BINARY_DIR) / "data";
    fs::create_directories(root / "drivers");
    fs::copy_file(data / "media.rlb", root / "media.rlb");
    fs::copy_file(data / "drivers" / "nqglheadless.so", root / "drivers" / "nqglheadless.so");
    std::ofstream(root / "config.ini") << "[Quorvath]\nfirsttime=0\nmultithreaded=" << multithreaded << "\n";
    const std::string command = "cd '" + root.string() + "' && QUORVATH_RESOURCES='" + root.string() +
                                "' timeout 300 '" + NQ_BINARY_DIR + "/bin/quorvathclient_harness' >/dev/null 2>&1";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    RunOutput run{ReadFile(root / "errors.log"), ReadFile(root / "headless.trace")};
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return run;
}

class SampleFlight : public ::testing::TestWithParam<int> {};

TEST_P(SampleFlight, KeysAndMouseFlyTheShipThroughEveryView)
{
    const RunOutput run = SampleRun(GetParam());
    const std::string& log = run.log;
    for (const char* line : {
             "sample flight: cockpit of Sample Fighter at (0, -150, ",
             "sample flight: accelerate held 24 frames",
             "sample flight: turn left held 8 frames",
             "sample flight: roll held 6 frames",
             "sample flight: the mouse turns the ship",
             "sample flight: gun fired through group 0: energy 200.0 -> 196.0\n",
             "sample flight: launcher fired through group 1: rounds 6 -> 4\n",
             "sample flight: turret seat on object 2 fired",
             "sample flight: cinematic over",
             "sample flight: 12 of 12 steps done\n",
             "sample: camera modes: 7 1 2 3 4 6 1 1+cinematic 1\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("saw no answer"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;

    // The scene view's cameras: the cockpit rides in the fitted ship, which
    // keeps to x 0, y -150; the other views look at it from elsewhere.
    std::istringstream in(run.trace);
    std::set<std::string> views;
    int cockpit = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SetCamera 0 ", 0) != 0)
            continue;
        views.insert(line);
        cockpit += line.rfind("SetCamera 0 0 -150 ", 0) == 0;
    }
    EXPECT_GE(cockpit, 50);
    EXPECT_GE(views.size(), 300u);
}

INSTANTIATE_TEST_SUITE_P(Threading, SampleFlight, ::testing::Values(0, 1));

}  // namespace
