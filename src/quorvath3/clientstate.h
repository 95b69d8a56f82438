// The client process's start-up state: what the command line and
// "config.ini" set before the game runs, the flags that end the frame loops,
// and the password option kept apart from everything else.
//
// Threads: the quit, nested-exit, game-thread-done and shutting-down flags
// are read and written by the main thread and the game thread and are
// atomics. Everything else is written by the main thread before the game
// thread starts and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>

class NQSupervisor;

struct ClientStartup {
    int argc = 0;
    char** argv = nullptr;
    uint8_t multithreaded = 0;
    unsigned physicsWorkers = 4;
    uint8_t cachedResources = 0;
    const char* startupDemo = nullptr;  // "-d", "tutorial", then "loop"
    int objectDebug = 0;
    const char* userName = nullptr;     // "-u"; borrowed from argv
    const char* signUp = nullptr;       // "-s"; borrowed from argv
    int64_t fixedTimestep = 0;          // ms; 0 none
    int verbosity = 0;
    int maxShaderLights = 0;            // 0: not given
    int maxNearestLights = 0;
    unsigned unloadTextures = 0;
    int tiledBenchmarkGridSize = 4;
    int64_t startTimeUs = 0;
    uint32_t loadTimeMs = 0;
};

extern ClientStartup gClientStartup;

// Frame-loop flags shared by the main thread and the game thread.
extern std::atomic<int> gQuitFlag;
extern std::atomic<int> gNestedExitFlag;
extern std::atomic<int> gGameThreadDone;
extern std::atomic<int> gShuttingDown;
// Set while DoGame runs its frame loop (loading is over).
extern std::atomic<int> gFrameLoopRunning;

// The "-p" option. The value is copied here as soon as the command line is
// read and its bytes in the argument vector are overwritten, so it appears
// in no log, no process listing and no later argument walk. It is wiped
// once the login proof is done (logged in or refused) and at shutdown.
// Longer values than kMaxPasswordOption are refused.
constexpr int kMaxPasswordOption = 255;
// Copies the text and blanks it in place; false (nothing kept) when too long.
bool TakePasswordOption(char* text);
// The kept password, or null when none was given or it has been wiped.
const char* GetPasswordOption();
void WipePasswordOption();
