/*
 * Defines the start-up record and the frame-loop flags, and keeps the password option in a fixed
 * 256-byte buffer that is wiped before each take and whenever asked.
 */
#include "quorvath3/clientstate.h"

#include <cstring>
#include <string.h>

ClientStartup gClientStartup;

std::atomic<int> gQuitFlag{0};
std::atomic<int> gNestedExitFlag{0};
std::atomic<int> gGameThreadDone{0};
std::atomic<int> gShuttingDown{0};
std::atomic<int> gFrameLoopRunning{0};

namespace {

char g_password[kMaxPasswordOption + 1];
bool g_hasPassword = false;

}  // namespace

// Wipes first, so a refused value also drops any earlier password; the source bytes are blanked
// whether or not they fit. Example: a 256-character value fails n <= 255, so nothing is kept and
// false is returned.
bool TakePasswordOption(char* text)
{
    WipePasswordOption();
    if (!text)
        return false;
    size_t n = strlen(text);
    bool fits = n <= static_cast<size_t>(kMaxPasswordOption);
    if (fits) {
        memcpy(g_password, text, n + 1);
        g_hasPassword = true;
    }
    explicit_bzero(text, n);
    return fits;
}

const char* GetPasswordOption()
{
    return g_hasPassword ? g_password : nullptr;
}

void WipePasswordOption()
{
    explicit_bzero(g_password, sizeof g_password);
    g_hasPassword = false;
}
