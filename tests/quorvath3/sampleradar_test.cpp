// The radar end to end through the client program on the sample archive and
// its own main script: the "t" key, bound to the local target walk, selects
// two different objects in turn, and the picture the console's "dump"
// writes shows the radar scope in the top right corner with its contacts
// on it (the red selection ring and the white ships).
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "clientprocess.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {


std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunClient(const fs::path& dir)
{
    const std::string path = std::string(NQ_BINARY_DIR) + "/bin/quorvathclient";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("QUORVATH_RESOURCES", dir.c_str(), 1);
        std::string fixedStep = "33";
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-t"), fixedStep.data(), nullptr};
        execv(path.c_str(), argv);
        _exit(127);
    }
    return clientprocess::WaitForExit(pid);
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Picture ReadPng(const fs::path& path)
{
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        return Picture();
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

class SampleRadar : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "nqradar.XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            root_ = made;
        const fs::path data = fs::path(NQ_BINARY_DIR) / "data";
        fs::create_directories(root_ / "drivers");
        fs::copy_file(data / "media.rlb", root_ / "media.rlb");
        fs::copy_file(data / "drivers" / "nqglheadless.so", root_ / "drivers" / "nqglheadless.so");
        std::ofstream(root_ / "config.ini") << "[Quorvath]\nfirsttime=0\nfixed_timestep=32\nmultithreaded=0\n";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

TEST_F(SampleRadar, KeysCycleTargetsAndTheDumpShowsTheRadar)
{
    ASSERT_EQ(RunClient(root_), 0);
    const std::string log = ReadFile(root_ / "errors.log");

    std::regex selected("sample radar: key t selected object (\\d+) of node (\\d+)");
    std::set<std::string> targets;
    for (std::sregex_iterator it(log.begin(), log.end(), selected), end; it != end; ++it)
        targets.insert((*it)[1].str() + "/" + (*it)[2].str());
    EXPECT_EQ(targets.size(), 2u) << log;
    ASSERT_NE(log.find("screen dumped to radar.png."), std::string::npos) << log;
    EXPECT_EQ(log.find("hud_nav_target.png"), std::string::npos) << "the destination icon's image loads\n" << log;

    Picture picture = ReadPng(root_ / "radar.png");
    ASSERT_GT(picture.width, 0u);
    // The radar dialog's corner of the screen: scope lines (green), the
    // selection ring (red) and the ships (white) drawn on it.
    int green = 0, red = 0, white = 0;
    for (uint32_t y = 0; y < picture.height / 3; ++y)
        for (uint32_t x = picture.width * 3 / 4; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            green += p[1] > 120 && p[0] < 100 && p[2] < 130;
            red += p[0] > 200 && p[1] < 60 && p[2] < 60;
            white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    EXPECT_GT(green, 500);
    EXPECT_GT(red, 10);
    EXPECT_GT(white, 4);
}

}  // namespace
