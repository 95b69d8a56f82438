// The client process: program entry, start-up and shutdown.
//
//   QuorvathMain  resource directory, "errors.log", machine lines, archives
//     RunGame     machine report, game log, command line, PreInitGame
//       RunThreadedGame (multithreaded)      | OpenGameWindow + DoGame
//         main thread: window, proxies,      |   (one thread)
//         replay until the game thread ends  |
//         game thread: DoGame                |
//       NQSupervisor deleted (driver names and window size saved)
//     archives closed, "errors.log" closed, definition loaders deleted
//
// DoGame (dogame.cpp) builds the game in a fixed order, runs the frame loop
// and tears everything down in the mirrored order.
#pragma once

// The program's main: returns the process exit status.
int QuorvathMain(int argc, char** argv);

int RunGame(int argc, char** argv);
int PreInitGame();
int RunThreadedGame();
// 0 success, 1 shader loading failed, -1 the window cannot be opened.
int OpenGameWindow();
int DoGame();
void InitGlobals();
void ShutdownGlobals();
void LogHardware();

// The process CPU time (all threads, CLOCK_PROCESS_CPUTIME_ID, in ms) at the
// end of each start-up stage, in the order the stages ran: what the client
// bench reports per stage. A run of QuorvathMain starts the list afresh;
// it keeps at most 32 stages. Marking costs a clock read.
struct StartupStage {
    const char* name;
    double cpuMs;
};
void MarkStartupStage(const char* name);
int StartupStageCount();
const StartupStage* StartupStages();
