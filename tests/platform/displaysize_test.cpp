// The display's size: the override, the default without a window system,
// and, when CTest runs this under xvfb-run, the X screen's size (given to
// the test in NQ_TEST_SCREEN_SIZE).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/display/displaysize.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

std::pair<int, int> Query(bool* told)
{
    int width = 0, height = 0;
    *told = QueryDisplaySize(&width, &height);
    return {width, height};
}

// Without a window system only the override counts; a malformed one gives
// the default, as no override does.
TEST(DisplaySize, OverrideElseTheDefaultWithoutAWindowSystem)
{
    ScopedEnv noX("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        const char* override;
        std::pair<int, int> size;
        bool told;
    } cases[] = {
        {nullptr, {1920, 1080}, false},
        {"1280x720", {1280, 720}, true},
        {"320x240", {320, 240}, true},
        {"1280x", {1920, 1080}, false},
        {"0x720", {1920, 1080}, false},
        {"1280x720 ", {1920, 1080}, false},
        {"65536x10", {1920, 1080}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override ? c.override : "(none)");
        ScopedEnv size("NQ_DISPLAY_SIZE", c.override);
        bool told = false;
        EXPECT_EQ(Query(&told), c.size);
        EXPECT_EQ(told, c.told);
    }
}

TEST(DisplaySize, GetDisplaySizePrintsItsAnswer)
{
    ScopedEnv size("NQ_DISPLAY_SIZE", "800x600");
    int width = 0, height = 0;
    testing::internal::CaptureStdout();
    GetDisplaySize(&width, &height);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetDisplaySize 2 returned 800x600\n");
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

// The X screen's size, and the override still before it.
TEST(DisplaySize, AsksTheWindowSystem)
{
    const char* display = getenv("DISPLAY");
    const char* expected = getenv("NQ_TEST_SCREEN_SIZE");
    if (!display || !*display || !expected)
        GTEST_SKIP() << "no X screen of known size (CTest runs this under xvfb-run)";
    ScopedEnv noOverride("NQ_DISPLAY_SIZE", nullptr);
    bool told = false;
    std::pair<int, int> size = Query(&told);
    EXPECT_TRUE(told);
    EXPECT_EQ(std::to_string(size.first) + "x" + std::to_string(size.second), expected);
    ScopedEnv override("NQ_DISPLAY_SIZE", "640x480");
    EXPECT_EQ(Query(&told), std::make_pair(640, 480));
}

}  // namespace
