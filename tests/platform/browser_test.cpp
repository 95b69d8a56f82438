// The address goes to the handler as one argument, never through a shell,
// and nothing starts without a display.
#include "platform/browser/browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into the string's own buffer, so the pattern must be a
        // modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "nqbrowser.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A handler that records its arguments one a line.
        handler_ = (dir_ / "handler.sh").string();
        // The handler writes to args.tmp and renames it to args only when done, so Arguments never
        // reads a half-written file.
        std::ofstream(handler_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       (dir_ / "args").string() + ".tmp\"\nmv \"" + (dir_ / "args").string() +
                                       ".tmp\" \"" + (dir_ / "args").string() + "\"\n";
        // The script must be executable to be started directly as the browser program.
        std::filesystem::permissions(handler_, std::filesystem::perms::owner_all);
        SetBrowserProgram(handler_.c_str());
        const char* display = getenv("DISPLAY");
        savedDisplay_ = display ? display : "";
        // DISPLAY is saved so that TearDown can restore it, or unset it if it was absent.
        hadDisplay_ = display != nullptr;
    }
    void TearDown() override
    {
        // Clearing the program before the directory is removed keeps later tests from reaching
        // this handler.
        SetBrowserProgram(nullptr);
        if (hadDisplay_)
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // The recorded arguments, waiting up to 5 s for the handler.
    std::string Arguments()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 5 ms because the handler runs apart from the test; if args never appears,
        // the result is empty.
        while (!std::filesystem::exists(dir_ / "args") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(dir_ / "args");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    std::string handler_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(BrowserTest, TheAddressIsOneArgumentAndNoShellRunsIt)
{
    setenv("DISPLAY", ":0", 1);
    std::string marker = (dir_ / "pwned").string();
    // The address carries a semicolon, a $(...) substitution and both kinds of quote. A shell
    // would split it or create the marker file, so the handler must receive it unchanged as a
    // single line.
    std::string url = "http://example.invalid/?a=1;touch " + marker + "&b=$(touch " + marker + ")'\"";
    ASSERT_TRUE(OpenInDefaultBrowser(url.c_str()));
    EXPECT_EQ(Arguments(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(BrowserTest, NothingStartsWithoutADisplayOrAHandler)
{
    // Without DISPLAY or WAYLAND_DISPLAY nothing is started. After that, a missing handler and a
    // null address must each fail too, and args must never appear.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(OpenInDefaultBrowser("http://example.invalid/"));
    setenv("DISPLAY", ":0", 1);
    SetBrowserProgram((dir_ / "missing-handler").c_str());
    EXPECT_FALSE(OpenInDefaultBrowser("http://example.invalid/"));
    EXPECT_FALSE(OpenInDefaultBrowser(nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
}

}  // namespace
