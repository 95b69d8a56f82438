// The headless client on the sample data, one whole run per iteration, in
// both threading modes. Each run is a child process running the client's
// main in a copy of the build's run directory (sample archive, headless
// render driver, "config.ini" with the mode). Measured:
//   first_frame_ms      process start (the child's main) to the first
//                       frame the render driver ended (its frame counter,
//                       polled every 0.2 ms until then); the iteration's
//                       time
//   driver_buffers_ms   of that, the time the stand-in render driver spent
//                       on its own pixel memory (frames and textures:
//                       allocating, filling, copying), work that a real
//                       driver leaves to the GPU
//   client_ms           first_frame_ms less driver_buffers_ms: the client's
//                       own start-up. In multithreaded mode the driver's
//                       work runs on the main thread beside the game
//                       thread, so this is a lower bound there.
//   game_cpu_us_frame   the game thread's CPU time per frame over frames
//                       50 to 300, as the sample script reports it
//   longest_frame_ms    the longest of the 300 frames the sample script
//                       runs; in multithreaded mode an early frame waits
//                       there for the replay of the start-up's driver work
//   peak_rss_MB         the child's peak resident memory
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "quorvath3/startup.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    double firstFrameMs = -1;
    double driverBuffersMs = -1;
    double peakRssMb = -1;
    int status = -1;
};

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

// The child: the client's main with a watcher for the first frame.
[[noreturn]] void RunChild(const fs::path& dir, int out)
{
    auto start = std::chrono::steady_clock::now();
    setenv("QUORVATH_RESOURCES", dir.c_str(), 1);
    std::string plugin = (dir / "drivers" / NQGLHEADLESS_FILE).string();
    std::atomic<bool> done{false};
    double firstFrameMs = -1, driverBuffersMs = -1;
    // Polls two counters of the loaded plug-in, which neither locks nor
    // copies anything the client uses.
    std::thread watcher([&] {
        NQGLHeadlessHooks hooks;
        bool resolved = false;
        while (!done.load()) {
            resolved = resolved || NQGLHeadlessResolveHooks(plugin.c_str(), &hooks);
            if (resolved && hooks.FramesEnded() > 0) {
                firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                driverBuffersMs = double(hooks.PixelWorkNanoseconds()) / 1e6;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    char name[] = "quorvathclient";
    char* argv[] = {name, nullptr};
    RunResult result;
    result.status = QuorvathMain(1, argv);
    done.store(true);
    watcher.join();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.firstFrameMs = firstFrameMs;
    result.driverBuffersMs = driverBuffersMs;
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

void BM_ClientRun(benchmark::State& state)
{
    const int multithreaded = static_cast<int>(state.range(0));
    double firstFrame = 0, driverBuffers = 0, cpu = 0, rss = 0, longest = 0;
    int runs = 0;
    for (auto _ : state) {
        fs::path dir = PrepareRunDirectory(multithreaded);
        RunResult result = RunClient(dir);
        double perFrame = LoggedNumber(dir, "sample: game thread CPU ");
        double longestFrame = LoggedNumber(dir, "longest frame ");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        if (result.status != 0 || result.firstFrameMs < 0 || perFrame < 0 || longestFrame < 0) {
            state.SkipWithError("the client run failed");
            return;
        }
        state.SetIterationTime(result.firstFrameMs / 1000.0);
        firstFrame += result.firstFrameMs;
        driverBuffers += result.driverBuffersMs;
        cpu += perFrame;
        rss = std::max(rss, result.peakRssMb);
        longest = std::max(longest, longestFrame);
        ++runs;
    }
    state.counters["first_frame_ms"] = firstFrame / runs;
    state.counters["driver_buffers_ms"] = driverBuffers / runs;
    state.counters["client_ms"] = (firstFrame - driverBuffers) / runs;
    state.counters["game_cpu_us_frame"] = cpu / runs;
    state.counters["peak_rss_MB"] = rss;
    state.counters["longest_frame_ms"] = longest;
}

BENCHMARK(BM_ClientRun)->ArgName("multithreaded")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
