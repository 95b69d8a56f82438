// The headless client on the sample data, one whole run per iteration, in
// both threading modes. Each run is a child process running the client's
// main in a copy of the build's run directory (sample archive, headless
// render driver, "config.ini" with the mode). The render driver's call
// trace, which only tests read, stays off as it is at load, so the figures
// hold no cost of the headless driver's recording (a real driver keeps no
// trace). Times are CPU times of that one process
// (CLOCK_PROCESS_CPUTIME_ID, all its threads), less the CPU of the
// benchmark's own watcher thread in it. Measured:
//   first_frame_cpu_ms  the child's main to the first frame the render
//                       driver ended (its frame counter, polled every
//                       0.2 ms until then); the iteration's time. Goal:
//                       under 20 ms
//   first_frame_wall_ms the same in wall time
//   driver_first_ms     of first_frame_cpu_ms, the CPU the stand-in render
//                       driver spent on pixels (allocating, filling,
//                       copying and drawing frames and textures), work that
//                       a real driver leaves to the GPU
//   client_first_ms     first_frame_cpu_ms less driver_first_ms: the
//                       client's own start-up
//   run_cpu_ms          the whole run: start-up, the 420 frames the sample
//                       script runs, its benchmark scene, shut-down. Goal
//                       single-threaded: under 1000 ms
//   driver_run_ms       of run_cpu_ms, the driver's pixel work
//   game_cpu_us_frame   the game thread's CPU time per frame over frames
//                       50 to 420, as the sample script reports it
//   longest_frame_ms    the longest of the 420 frames (wall time); in
//                       multithreaded mode an early frame waits there for
//                       the replay of the start-up's driver work
//   quorvathmark        the score of the benchmark scene the sample plays
//                       after its 300 frames (the sample demo): the
//                       client's headline figure
//   bench_cpu_us_frame  the game thread's CPU time per frame while the
//                       sample demo plays, as the sample script reports it
//   pixel_memory_MB     the driver's pixel memory at the end of the run
//   peak_rss_MB         the child's peak resident memory. Goal: under 20 MB
// and where first_frame_cpu_ms goes, one counter per start-up stage in the
// order they run (numbered, as the output sorts counters by name):
//   s00_plugin_open_ms  opening the render driver plug-in, done by the
//                       child before the client's main so that the
//                       watcher has its frame counter; the client's own
//                       open then finds it loaded
//   sNN_<stage>_ms      the CPU of each stage the client marks
//                       (MarkStartupStage) from the end of the previous one
//   sNN_first_frame_ms  from the stage before it to the end of the first
//                       frame (a loading screen's frame may be the first:
//                       the stages after it are then start-up beyond the
//                       first frame)
// The stage counters include the watcher's CPU up to then (a frame counter
// read and a sleep every 0.2 ms).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "quorvath3/startup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxStages = 32;

// One start-up stage as the child reports it: its name and the child's CPU
// time at its end, from the child's start.
struct StageTime {
    char name[40] = {};
    double cpuMs = 0;
};

struct RunResult {
    StageTime stages[kMaxStages];
    int stageCount = 0;
    double firstFrameCpuMs = -1;
    double firstFrameWallMs = -1;
    double driverFirstMs = -1;
    double runCpuMs = -1;
    double driverRunMs = -1;
    double pixelMemoryMb = -1;
    double peakRssMb = -1;
    int status = -1;
};

double Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A copy of the build's run directory with the threading mode set.
fs::path PrepareRunDirectory(int multithreaded)
{
    std::string pattern = (fs::temp_directory_path() / "nqclientbench.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    fs::path dir = pattern;
    fs::path data = fs::path(NQ_BINARY_DIR) / "data";
    fs::copy_file(data / "media.rlb", dir / "media.rlb");
    fs::create_directories(dir / "drivers");
    fs::copy_file(data / "drivers" / NQGLHEADLESS_FILE, dir / "drivers" / NQGLHEADLESS_FILE);
    std::ofstream(dir / "config.ini") << "[Quorvath]\nfirsttime=0\nmultithreaded=" << multithreaded << "\n";
    return dir;
}

// Watches the loaded plug-in's frame counter for the first frame, which
// neither locks nor copies anything the client uses, and keeps its own CPU
// time apart from the client's.
class FirstFrameWatcher {
public:
    FirstFrameWatcher(const NQGLHeadlessHooks& driver, double startCpuMs, double startWallMs)
        : hooks(driver), startCpuMs_(startCpuMs), startWallMs_(startWallMs), thread_([this] { Watch(); })
    {
    }
    // Stops watching; the figures are final after this.
    void Stop()
    {
        done_.store(true);
        thread_.join();
    }
    const NQGLHeadlessHooks hooks;
    double firstFrameCpuMs = -1, firstFrameWallMs = -1, driverFirstMs = -1;
    double ownCpuMs = 0;

private:
    void Watch()
    {
        while (!done_.load()) {
            if (hooks.FramesEnded() > 0) {
                double own = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
                firstFrameCpuMs = Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - startCpuMs_ - own;
                firstFrameWallMs = Milliseconds(CLOCK_MONOTONIC) - startWallMs_;
                driverFirstMs = double(hooks.PixelWorkNanoseconds()) / 1e6;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ownCpuMs = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
    }

    double startCpuMs_, startWallMs_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Adds a stage at its place in time: the stages the client marks arrive in
// order, the first frame lands among them.
void AddStage(RunResult* result, const char* name, double cpuMs)
{
    if (result->stageCount >= kMaxStages)
        return;
    int at = result->stageCount++;
    for (; at > 0 && result->stages[at - 1].cpuMs > cpuMs; --at)
        result->stages[at] = result->stages[at - 1];
    StageTime& stage = result->stages[at];
    std::snprintf(stage.name, sizeof stage.name, "%s", name);
    stage.cpuMs = cpuMs;
}

// The child: the client's main with a watcher for the first frame.
[[noreturn]] void RunChild(const fs::path& dir, int out)
{
    double startCpuMs = Milliseconds(CLOCK_PROCESS_CPUTIME_ID), startWallMs = Milliseconds(CLOCK_MONOTONIC);
    setenv("QUORVATH_RESOURCES", dir.c_str(), 1);
    const std::string plugin = (dir / "drivers" / NQGLHEADLESS_FILE).string();
    // Loaded here first (and kept), so the watcher has the frame counter;
    // the client's loader then opens this copy.
    NQGLHeadlessHooks driver;
    RunResult result;
    if (!NQGLHeadlessResolveHooks(dlopen(plugin.c_str(), RTLD_NOW), &driver)) {
        if (write(out, &result, sizeof result) != sizeof result)
            _exit(3);
        _exit(0);
    }
    AddStage(&result, "plugin_open", Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - startCpuMs);
    FirstFrameWatcher watcher(driver, startCpuMs, startWallMs);
    char name[] = "quorvathclient";
    char* argv[] = {name, nullptr};
    result.status = QuorvathMain(1, argv);
    watcher.Stop();
    for (int i = 0; i < StartupStageCount(); ++i)
        AddStage(&result, StartupStages()[i].name, StartupStages()[i].cpuMs - startCpuMs);
    result.runCpuMs = Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - startCpuMs - watcher.ownCpuMs;
    result.firstFrameCpuMs = watcher.firstFrameCpuMs;
    result.firstFrameWallMs = watcher.firstFrameWallMs;
    result.driverFirstMs = watcher.driverFirstMs;
    result.driverRunMs = double(driver.PixelWorkNanoseconds()) / 1e6;
    result.pixelMemoryMb = double(driver.PixelMemoryBytes()) / (1024.0 * 1024.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (write(out, &result, sizeof result) != sizeof result)
        _exit(3);
    _exit(0);
}

RunResult RunClient(const fs::path& dir)
{
    int fds[2];
    RunResult result;
    if (pipe(fds) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunChild(dir, fds[1]);
    }
    close(fds[1]);
    if (read(fds[0], &result, sizeof result) != sizeof result)
        result = RunResult();
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

// The number after marker on the first line of the run's log that holds it,
// or -1.
double LoggedNumber(const fs::path& dir, const std::string& marker)
{
    std::ifstream log(dir / "errors.log");
    for (std::string line; std::getline(log, line);)
        if (size_t at = line.find(marker); at != std::string::npos)
            return std::atof(line.c_str() + at + marker.size());
    return -1;
}

// Sums of the per-run figures, reported as averages (maxima for memory).
struct Totals {
    double firstCpu = 0, firstWall = 0, driverFirst = 0, runCpu = 0, driverRun = 0, perFrame = 0;
    double longest = 0, pixelMemory = 0, rss = 0;
    double score = 0, benchPerFrame = 0;
    // Per stage, in the order of the first run, the CPU from the previous
    // stage's end.
    std::vector<std::pair<std::string, double>> stages;
    int runs = 0;

    void AddStages(const RunResult& r)
    {
        for (int i = 0; i < std::min(r.stageCount, kMaxStages); ++i) {
            auto at = std::find_if(stages.begin(), stages.end(),
                                   [&](const auto& stage) { return stage.first == r.stages[i].name; });
            if (at == stages.end())
                at = stages.emplace(stages.end(), r.stages[i].name, 0.0);
            at->second += r.stages[i].cpuMs - (i > 0 ? r.stages[i - 1].cpuMs : 0.0);
        }
    }

    void Add(const RunResult& r, double perFrameUs, double longestMs, double markScore, double benchPerFrameUs)
    {
        score += markScore;
        benchPerFrame += benchPerFrameUs;
        firstCpu += r.firstFrameCpuMs;
        firstWall += r.firstFrameWallMs;
        driverFirst += r.driverFirstMs;
        runCpu += r.runCpuMs;
        driverRun += r.driverRunMs;
        perFrame += perFrameUs;
        longest = std::max(longest, longestMs);
        pixelMemory = std::max(pixelMemory, r.pixelMemoryMb);
        rss = std::max(rss, r.peakRssMb);
        ++runs;
        RunResult withFirstFrame = r;
        AddStage(&withFirstFrame, "first_frame", r.firstFrameCpuMs);
        AddStages(withFirstFrame);
    }
    void Report(benchmark::State& state) const
    {
        state.counters["first_frame_cpu_ms"] = firstCpu / runs;
        state.counters["first_frame_wall_ms"] = firstWall / runs;
        state.counters["driver_first_ms"] = driverFirst / runs;
        state.counters["client_first_ms"] = (firstCpu - driverFirst) / runs;
        state.counters["run_cpu_ms"] = runCpu / runs;
        state.counters["driver_run_ms"] = driverRun / runs;
        state.counters["game_cpu_us_frame"] = perFrame / runs;
        state.counters["longest_frame_ms"] = longest;
        state.counters["quorvathmark"] = score / runs;
        state.counters["bench_cpu_us_frame"] = benchPerFrame / runs;
        state.counters["pixel_memory_MB"] = pixelMemory;
        state.counters["peak_rss_MB"] = rss;
        for (size_t i = 0; i < stages.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "s%02zu_%s_ms", i, stages[i].first.c_str());
            state.counters[name] = stages[i].second / runs;
        }
    }
};

void BM_ClientRun(benchmark::State& state)
{
    const int multithreaded = static_cast<int>(state.range(0));
    Totals totals;
    for (auto _ : state) {
        fs::path dir = PrepareRunDirectory(multithreaded);
        RunResult result = RunClient(dir);
        double perFrame = LoggedNumber(dir, "sample: game thread CPU ");
        double longestFrame = LoggedNumber(dir, "longest frame ");
        double score = LoggedNumber(dir, "QuorvathMark score ");
        double benchPerFrame = LoggedNumber(dir, "benchmark game thread CPU ");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        if (result.status != 0 || result.firstFrameCpuMs < 0 || result.driverRunMs < 0 || perFrame < 0 ||
            longestFrame < 0 || score < 0 || benchPerFrame < 0) {
            state.SkipWithError("the client run failed");
            return;
        }
        state.SetIterationTime(result.firstFrameCpuMs / 1000.0);
        totals.Add(result, perFrame, longestFrame, score, benchPerFrame);
    }
    totals.Report(state);
}

BENCHMARK(BM_ClientRun)->ArgName("multithreaded")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
