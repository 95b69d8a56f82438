// DoGame: the game's initialisation in a fixed order, the frame loop, and
// the shutdown sequence that mirrors it. Runs on the game thread in
// multithreaded mode, else on the only thread.
//
//   1  effect programs, "BGBUFFER", fixed-resolution targets
//   2  first-person cinematics setting
//   3  ClientEngine                  4  Lua state and LuaLog
//   5  client console variables      6  "wgaf.cfg" (restricted console)
//   7  "dat/materials.dat", "dat/effectcomponents.dat"
//   8  random seed  9 menu music  10 loading ticker  11 sound table
//   13 resource caches (failure: straight to 21)  14 mouse cursor
//   17 physics workers               18 ClientEngine::Init (failure: 20)
//   19 frame loop until the quit flag, the nested-exit flag or the window
//   20 frame statistics objects      21 shutdown sequence
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "nq/fx/fxinfo.h"
#include "nq/input/ginput.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath3/benchmark.h"
#include "quorvath3/clientbackdrop.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/commandline.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/framestats.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/mousecursor.h"
#include "quorvath3/progresstickers.h"
#include "quorvath3/resourcecaches.h"
#include "quorvath3/startup.h"

namespace {

constexpr const char* kTickerFile = "../quorvath3/dogame";
// Loading ticks of the game start with and without the resource caches.
constexpr int kCachedLoadSteps = 1830;
constexpr int kLoadSteps = 988;

void RunConsoleScript()
{
    if (!TheCommandConsole)
        return;
    TheCommandConsole->restricted = 1;
    TheCommandConsole->ExecFile("wgaf.cfg");
    TheCommandConsole->restricted = 0;
}

void LoadMaterialTables()
{
    if (FXInfo* fx = GetFXInfo()) {
        fx->Load("dat/materials.dat");
        fx->Load("dat/effectcomponents.dat");
    }
}

// The game start's loading ticker, installed as the current one while it
// lives.
class InstalledTicker {
public:
    void Install(ProgressTickerBase* ticker)
    {
        ticker_.reset(ticker);
        SetProgressTicker(ticker);
    }
    void Remove()
    {
        if (!ticker_)
            return;
        SetProgressTicker(nullptr);
        ticker_.reset();
    }
    ~InstalledTicker() { Remove(); }

private:
    std::unique_ptr<ProgressTickerBase> ticker_;
};

void RunFrameLoop(NQSupervisor* sv, InstalledTicker& ticker)
{
    ProgressTick(kTickerFile, 4738);
    gQuitFlag.store(0);
    gClientStartup.startupDemo = "loop";
    gClientStartup.loadTimeMs =
        static_cast<uint32_t>((GetTimeMicroseconds() - gClientStartup.startTimeUs) / 1000);
    ticker.Remove();
    CreateFrameStatistics();
    FireEvent("STARTBENCHMARKMODE");
    BeginBenchmarkScene();
    SetFrameRateCap(0);
    MarkStartupStage("frame_loop_setup");
    gFrameLoopRunning.store(1);
    while (sv->ProcessEvents(0) && !gNestedExitFlag.load() && !gQuitFlag.load())
        GameFrame(1);
    gFrameLoopRunning.store(0);
    gNestedExitFlag.store(0);
    FinishDemoAndBenchmark();
    DestroyFrameStatistics();
}

void ShutdownSequence(NQSupervisor* sv, std::optional<ClientEngine>& engine)
{
    gShuttingDown.store(1);
    delete InventoryItemDefManager::Get();
    ReleaseCachedTextures();
    ReleaseCachedImages();
    DeleteMouseCursor();
    // The backdrop draws with effect materials: it goes before the effects
    // database is emptied.
    DestroyCurrentBackground();
    DeleteBackgroundPicture();
    if (FXInfo* fx = GetFXInfo())
        fx->Clear();
    if (gObjectManager)
        gObjectManager->Clear();
    ParameterTableLoader::DestroyAll();
    if (sv->m_sounddriver)
        sv->ShutdownSoundSystem();
    FreeSampleCache();
    if (GInput* driver = GetGInput())
        driver->Shutdown();
    engine.reset();
    ShutdownGlobals();
    DestroyFixedResolutionTargets(sv->m_renderer);
    GameLog* log = GetGameLog();
    SetGameLog(nullptr);
    delete log;
}

}  // namespace

int DoGame()
{
    NQSupervisor* sv = CurrentSupervisor();
    sv->PrepareRendering();
    CreateFixedResolutionTargets(sv->m_renderer);
    SetFirstPersonCinematics(
        GetNQIniFuncs()->GetInt(kClientSettingsSection, "dofirstpersoncinematics", 0, kClientSettingsFile) != 0);
    MarkStartupStage("render_setup");
    std::optional<ClientEngine> engine;
    engine.emplace();
    engine->InitLua();
    MarkStartupStage("lua_state");
    RegisterClientVariables();
    RunConsoleScript();
    MarkStartupStage("console_script");
    LoadMaterialTables();
    MarkStartupStage("material_tables");
    srand(static_cast<unsigned>(time(nullptr)));
    StartMenuMusic();
    InstalledTicker ticker;
    ticker.Install(new IntroPart2ProgressTickerGT(gClientStartup.cachedResources ? kCachedLoadSteps : kLoadSteps));
    ProgressTick(kTickerFile, 4672);
    MarkStartupStage("music_ticker");
    if (sv->m_sounddriver)
        LoadSoundTable();
    if (GInput* driver = GetGInput(); driver && driver->Init())
        printf("Input driver initialized.\n");
    MarkStartupStage("sound_table_input");
    if (CacheImages() && CacheTextures() && CacheObjects()) {
        MarkStartupStage("resource_caches");
        CreateMouseCursor(GetWindowWidth(), GetWindowHeight());
        ProgressTick(kTickerFile, 4732);
        engine->objectEngine.SetNumWorkerThreads(static_cast<int>(gClientStartup.physicsWorkers));
        ProgressTick(kTickerFile, 4736);
        MarkStartupStage("cursor_workers");
        if (engine->Init(gClientStartup.cachedResources))
            RunFrameLoop(sv, ticker);
    }
    ticker.Remove();
    ShutdownSequence(sv, engine);
    return 0;
}
