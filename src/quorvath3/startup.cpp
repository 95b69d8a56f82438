/*
 * Starts the client: enters the resource directory and sends standard output to errors.log, logs
 * the system and hardware, opens the archives, runs the game, then writes the machine report and
 * closes the log. RunGame parses the command line and builds the process-wide services and the
 * supervisor. It then either opens the window and runs DoGame on this thread or, when the
 * multithreaded setting is on, runs DoGame on a second thread while this one replays its render
 * commands. MarkStartupStage records a named CPU-time stamp after each step, up to 32 of them.
 */
#include "quorvath3/startup.h"
#include "iup/qd.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/radarelement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <inttypes.h>
#include <mutex>
#include <thread>

#include "nq/fx/fxbackdrop.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "nq/net/eventloop.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/supervisor.h"
#include "platform/bundle/resourcedir.h"
#include "platform/sysinfo/sysinfo.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luaprofiler.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath3/chatfilter.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/commandline.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/logmessages.h"
#include "quorvath3/platformglue.h"
#include "quorvath3/progresstickers.h"

namespace {

constexpr int kArchiveCount = 24;
constexpr const char* kVersionFile = "quorvath.lfv";
constexpr const char* kWindowTitle = "QuorvathMark 2018";
constexpr int kStartupTickerLine = 4536;
constexpr int kStartupTickerSteps = 180;

char g_stdoutBuffer[1024];

// Mutex/condition pairs of the threaded game; nothing waits on them.
struct SignalPair {
    std::mutex mutex;
    std::condition_variable condition;
    bool flag = false;
};
SignalPair g_signals[2];

// "media.rlb", "media2.rlb" ... "media23.rlb", "demos.rlb".
void ArchiveName(int index, char* buffer, size_t size)
{
    // E.g. index 5 gives media6.rlb; index 23, the last, gives demos.rlb.
    if (index == 0)
        snprintf(buffer, size, "media.rlb");
    else if (index < kArchiveCount - 1)
        snprintf(buffer, size, "media%d.rlb", index + 1);
    else
        snprintf(buffer, size, "demos.rlb");
}

// Opens every archive; an invalid one is deleted with the version file and
// opened once more. Returns the first archive's code.
int OpenArchives()
{
    // The starting 3 is always replaced by the code of index 0.
    int first = 3;
    for (int i = 0; i < kArchiveCount; ++i) {
        char name[32];
        ArchiveName(i, name, sizeof name);
        int code = rlOpenLibrary(name);
        // Code 2 leads to one deletion and retry; the retry's code is kept whatever it is.
        if (code == 2) {
            remove(name);
            remove(kVersionFile);
            code = rlOpenLibrary(name);
        }
        if (i == 0)
            first = code;
    }
    return first;
}

void LogSystemVersion()
{
    char build[64];
    if (GetSystemBuildVersion(build, sizeof build))
        printf("build %s\n", build);
    char version[256];
    GetSystemVersionString(version, sizeof version);
    printf("MacOS version %s\n", version);
}

// Resource directory and "errors.log"; false when there is no directory.
bool EnterResourceDirectory()
{
    char directory[4096];
    // Both failures go to stderr, since stdout is not redirected yet.
    if (!GetResourceDirectory(directory, sizeof directory) || chdir(directory) != 0) {
        fprintf(stderr, "Cannot find the resource directory (set QUORVATH_RESOURCES).\n");
        return false;
    }
    if (!freopen("errors.log", "w", stdout)) {
        fprintf(stderr, "Cannot write errors.log in %s.\n", directory);
        return false;
    }
    // Line buffering sends each printed line to errors.log at once; the buffer is static because
    // stdout keeps using it for the rest of the run.
    setvbuf(stdout, g_stdoutBuffer, _IOLBF, sizeof g_stdoutBuffer);
    return true;
}

// "errors.log" ends here; standard output stays usable for whatever runs
// at exit.
void CloseErrorLog()
{
    fflush(stdout);
    // If reopening fails, stdout is closed instead.
    if (!freopen("/dev/null", "w", stdout))
        fclose(stdout);
}

void PointSupervisorAtDrivers()
{
    char cwd[4096];
    // Built in a static buffer, so the pointer handed over stays valid after return; without a
    // working directory nothing is set.
    static char drivers[4200];
    if (getcwd(cwd, sizeof cwd)) {
        snprintf(drivers, sizeof drivers, "%s/drivers", cwd);
        NQSupervisor::SetDriverDirectory(drivers);
    }
}

void GameThreadMain()
{
    UseCrashSignalStack();
    printf("Starting game thread.\n");
    DoGame();
    printf("Ending game thread.\n");
    NQSupervisor* sv = CurrentSupervisor();
    // A last Flip after DoGame returns, then the done signal that ends the main thread's loops.
    if (sv && sv->m_renderer)
        sv->m_renderer->Flip();
    {
        std::lock_guard<std::mutex> guard(g_signals[0].mutex);
        g_signals[0].flag = true;
        g_signals[0].condition.notify_all();
    }
    gGameThreadDone.store(1);
}

// Between two services the main thread sleeps until the game thread hands
// commands over, at most a millisecond so that the window is pumped all the
// same; polling would keep a core busy for nothing.
void AwaitRenderCommands(NQSupervisor* sv)
{
    if (sv->m_mainproxy)
        sv->m_mainproxy->WaitForHandOver(std::chrono::milliseconds(1));
    else
        std::this_thread::yield();
}

// The main thread's part until the game thread is done.
void ServiceRenderThread(NQSupervisor* sv)
{
    // Runs while the supervisor services and the game thread is alive; whichever ends it, the quit
    // flag is raised next so that DoGame can wind down.
    while (sv->ServiceRenderThread(0) && !gGameThreadDone.load())
        AwaitRenderCommands(sv);
    gQuitFlag.store(1);
    // The game thread may still be recording: its buffers keep being
    // replayed until it ends, whatever the window does, or it would wait
    // for a replay forever.
    while (!gGameThreadDone.load()) {
        sv->ServiceRenderThread(0);
        AwaitRenderCommands(sv);
    }
}

const char* const* ClientMessageTable()
{
    return kClientLogMessages;
}

constexpr int kMaxStartupStages = 32;
StartupStage g_startupStages[kMaxStartupStages];
std::atomic<int> g_startupStageCount{0};

}  // namespace

void MarkStartupStage(const char* name)
{
    // Load and store are separate steps, so stages must be marked from one thread at a time; past
    // 32, further marks are dropped.
    int at = g_startupStageCount.load();
    if (at >= kMaxStartupStages)
        return;
    timespec now{};
    // Process CPU time, not wall time, in milliseconds; e.g. 2 s and 500000 ns give 2000 + 0.5 =
    // 2000.5 ms.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    g_startupStages[at] = {name, double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6};
    g_startupStageCount.store(at + 1);
}

int StartupStageCount()
{
    return g_startupStageCount.load();
}

const StartupStage* StartupStages()
{
    return g_startupStages;
}

// ---------------------------------------------------------------------------

void LogHardware()
{
    char brand[64];
    if (!GetProcessorBrand(brand, sizeof brand))
        snprintf(brand, sizeof brand, "Unknown");
    printf("%s\n", brand);
    char model[128];
    if (!GetHardwareModel(model, sizeof model))
        snprintf(model, sizeof model, "???");
    // Megahertz by integer division of the hertz value; megabytes by shifting out 20 bits, e.g. 8
    // GiB gives 8192.
    unsigned mhz = static_cast<unsigned>(GetProcessorFrequencyHz() / 1000000);
    int count = GetProcessorCount();
    unsigned long long mb = GetPhysicalMemoryBytes() >> 20;
    // The processor count is printed only for two or more.
    if (count < 2)
        printf("Hardware: %s @ %u MHz, %llu MB\n", model, mhz, mb);
    else
        printf("Hardware: %s @ %u MHz (x%d), %llu MB\n", model, mhz, count, mb);
}

int QuorvathMain(int argc, char** argv)
{
    // Reset so that a repeated run records its stages from the start.
    g_startupStageCount.store(0);
    if (!EnterResourceDirectory())
        return 1;
    LogSystemVersion();
    MarkStartupStage("resource_dir");
    gClientStartup.argc = argc;
    gClientStartup.argv = argv;
    // With umask 0, files the client creates get exactly the modes they ask for.
    umask(0);
    LogHardware();
    InstallSignalHandlers();
    MarkStartupStage("hardware_lines");
    int code = OpenArchives();
    printf("archive returned %d\n", code);
    MarkStartupStage("archives");
    int status = 2;
    // Code 2 from the first archive skips the game, and the status stays 2.
    if (code != 2) {
        status = RunGame(argc, argv);
        rlCloseAll();
    }
    // The report is a memory file; here it is also left in the run
    // directory, where a user can read it.
    if (!WriteMachineReportFile("sysinfo.log"))
        printf("Cannot write sysinfo.log.\n");
    // The log is closed after the report, so the report's failure line still reaches errors.log.
    CloseErrorLog();
    ParameterTableLoader::DestroyAll();
    return status;
}

int RunGame(int argc, char** argv)
{
    // Both exit flags are cleared before anything can set them.
    gQuitFlag.store(0);
    gNestedExitFlag.store(0);
    WriteMachineReport();
    MarkStartupStage("machine_report");
    VRInit();
    SetGameLog(new GameLog);
    gClientStartup.startTimeUs = GetTimeMicroseconds();
    ParseCommandLine(argc, argv);
    SetLogVerbosity(gClientStartup.verbosity);
    // A positive fixed timestep from the command line overrides the clock.
    if (gClientStartup.fixedTimestep > 0)
        SetClockOverrideMode(gClientStartup.fixedTimestep);
    MarkStartupStage("command_line");
    PreInitGame();
    ClientStartup& s = gClientStartup;
    // The ini value replaces s.multithreaded, which is passed to GetInt as well.
    s.multithreaded = GetNQIniFuncs()->GetInt(kClientSettingsSection, "multithreaded", s.multithreaded,
                                              kClientSettingsFile) != 0;
    printf(s.multithreaded ? "Using multithreaded rendering.\n" : "Using singlethreaded rendering.\n");
    printf("Using %d physics worker threads. and g_do_mp = %d\n", static_cast<int>(s.physicsWorkers),
           static_cast<int>(s.multithreaded));
    printf("using other arch.\n");
    int result = 0;
    if (s.multithreaded) {
        result = RunThreadedGame();
    } else {
        result = OpenGameWindow();
        if (result == 0)
            DoGame();
    }
    // The supervisor made in PreInitGame is deleted after either mode, whatever the result.
    delete CurrentSupervisor();
    return result;
}

int PreInitGame()
{
    InitGlobals();
    SetLogMessageTable(ClientMessageTable(), kClientLogMessageCount);
    MarkStartupStage("globals");
    FXInfo* fx = GetFXInfo();
    // The base effects database is loaded once; the texture database follows in OpenGameWindow,
    // once the renderer can be asked about compression.
    if (fx && !fx->loaded)
        fx->Load("dat/effects.dat");
    MarkStartupStage("effects_database");
    PointSupervisorAtDrivers();
    InstallClientSupervisorHooks();
    // Later steps reach this supervisor through CurrentSupervisor.
    new NQSupervisor();
    MarkStartupStage("supervisor_settings_plugins");
    return 1;
}

int RunThreadedGame()
{
    // Cleared so that a second run does not see the previous run's signals.
    for (SignalPair& pair : g_signals)
        pair.flag = false;
    gGameThreadDone.store(0);
    int code = OpenGameWindow();
    if (code != 0)
        return code;
    NQSupervisor* sv = CurrentSupervisor();
    // Proxies are made before the thread starts; the main loop waits on m_mainproxy when it
    // exists.
    sv->CreateProxies();
    std::thread game(GameThreadMain);
    ServiceRenderThread(sv);
    // The join follows ServiceRenderThread, which returns only after the done flag is set.
    game.join();
    return 0;
}

int OpenGameWindow()
{
    NQSupervisor* sv = CurrentSupervisor();
    MarkStartupStage("threading_setting");
    // On failure the globals and the game log are torn down here, so the caller only passes the
    // code on.
    if (!sv || !sv->SetDefaultVideoMode(kWindowTitle)) {
        fprintf(stderr, "Fatal Error: Couldn't open window.\n");
        printf("Fatal Error: Couldn't open window.\n");
        ShutdownGlobals();
        GameLog* log = GetGameLog();
        SetGameLog(nullptr);
        delete log;
        return -1;
    }
    MarkStartupStage("window");
    if (sv->m_sounddriver)
        sv->InitSoundSystem();
    MarkStartupStage("sound_system");
    NQGL* gl = sv->m_renderer;
    // A pvrtc string of "YES" selects the PVR texture database; anything else, null included,
    // selects the DDS one.
    const char* pvrtc = gl->GetString("GL_IMG_texture_compression_pvrtc");
    FXInfo* fx = GetFXInfo();
    if (fx)
        fx->Load(pvrtc && strcmp(pvrtc, "YES") == 0 ? "dat/effects.pvr.dat" : "dat/effects.dds.dat");
    MarkStartupStage("effect_textures");
    // The fixed-resolution targets exist only while the logo ticker runs and are destroyed once
    // the shaders load.
    CreateFixedResolutionTargets(gl);
    auto* ticker = new IntroPart1ProgressTickerRT(kStartupTickerSteps);
    SetProgressTicker(ticker);
    ProgressTick("../quorvath3/dogame", kStartupTickerLine);
    MarkStartupStage("logos");
    // On failure the ticker stays: the program ends with it on screen.
    if (!sv->LoadShaders())
        return 1;
    SetProgressTicker(nullptr);
    delete ticker;
    DestroyFixedResolutionTargets(gl);
    MarkStartupStage("shaders");
    return 0;
}

// ---------------------------------------------------------------------------
// Process-wide services

void InitGlobals()
{
    // The console, inventory, object manager and add-on singletons are made only when absent, so a
    // second call keeps the existing ones.
    RegisterConsoleCommands();
    new CommandFunc("alias", AliasCommand, nullptr);
    CreateConsoleVariableTables();
    SetFXInfo(new FXInfo);
    CreateFXManager();
    if (!TheCommandConsole)
        TheCommandConsole = new CommandConsole;
    if (!InventoryItemDefManager::Get())
        new InventoryItemDefManager;
    NQWndManager::Init();
    qdCreateRegistries();
    if (!gObjectManager)
        gObjectManager = new ObjectManager;
    if (!AddOnDefManager::Get())
        new AddOnDefManager;
    InitEffectRegistries();
    CreateLuaAllocProfile();
}

void ShutdownGlobals()
{
    // Mostly the reverse of InitGlobals, with the Lua allocation profile last.
    ChatFilter::Release();
    FreeBlipTable();
    FreeEffectRegistries();
    // Deleting a null singleton does nothing.
    delete AddOnDefManager::Get();
    delete gObjectManager;
    gObjectManager = nullptr;
    qdFreeRegistries();
    NQWndManager::Shutdown();
    ParticleField::FreeSharedBuffers();
    FreeBackdropTargets();
    delete InventoryItemDefManager::Get();
    delete TheCommandConsole;
    DeleteFXManager();
    FXInfo* fx = GetFXInfo();
    // FXInfo is unhooked before it is deleted, so GetFXInfo never returns the freed object.
    SetFXInfo(nullptr);
    delete fx;
    DestroyConsoleVariableTables();
    DestroyLuaAllocProfile();
}
