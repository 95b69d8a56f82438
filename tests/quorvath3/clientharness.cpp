// The client program for tests: runs it as main does, its headless render
// driver's trace switched on, then writes the trace to "headless.trace" in
// the resource directory. With QUORVATH_TEST_CLOSE_AFTER_FRAMES set to n, the
// driver's window is closed once the trace shows n frames ended since the
// game's frame loop began (the loading screens' frames do not count), and
// again every 10 ms until the client ends, so a driver object made later
// closes too.
// With QUORVATH_TEST_TRACE_DETAIL set, the trace shows the materials and
// primitive arrays the driver is given.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/startup.h"

namespace {

std::string PluginPath()
{
    const char* resources = getenv("QUORVATH_RESOURCES");
    return std::string(resources ? resources : ".") + "/drivers/" NQGLHEADLESS_FILE;
}

int EndedFrames(const NQGLHeadlessHooks& hooks)
{
    int n = 0;
    for (const std::string& line : NQGLHeadlessTraceLines(hooks.CopyTrace))
        n += line == "EndFrame";
    return n;
}

void CloseWindowAfter(int frames, const std::atomic<bool>* done)
{
    bool closing = false;
    int loadingFrames = -1;
    while (!done->load()) {
        NQGLHeadlessHooks hooks;
        if (NQGLHeadlessResolveHooks(PluginPath().c_str(), &hooks)) {
            if (loadingFrames < 0 && (gFrameLoopRunning.load() || gGameThreadDone.load()))
                loadingFrames = EndedFrames(hooks);
            closing = closing || (loadingFrames >= 0 && EndedFrames(hooks) - loadingFrames >= frames);
            if (closing)
                hooks.RequestQuit();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void WriteTrace()
{
    NQGLHeadlessHooks hooks;
    if (!NQGLHeadlessResolveHooks(PluginPath().c_str(), &hooks))
        return;
    FILE* out = fopen("headless.trace", "w");
    if (!out)
        return;
    for (const std::string& line : NQGLHeadlessTraceLines(hooks.CopyTrace))
        fprintf(out, "%s\n", line.c_str());
    fclose(out);
}

}  // namespace

int main(int argc, char** argv)
{
    // Loaded here first (and kept) so the trace records from the client's
    // first driver call: the client's driver loader opens the same copy.
    NQGLHeadlessHooks hooks;
    if (NQGLHeadlessResolveHooks(dlopen(PluginPath().c_str(), RTLD_NOW), &hooks)) {
        hooks.SetTraceEnabled(1);
        if (getenv("QUORVATH_TEST_TRACE_DETAIL"))
            hooks.SetTraceDetail(1);
    }
    std::atomic<bool> done{false};
    std::thread closer;
    if (const char* frames = getenv("QUORVATH_TEST_CLOSE_AFTER_FRAMES"))
        closer = std::thread(CloseWindowAfter, atoi(frames), &done);
    int status = QuorvathMain(argc, argv);
    done.store(true);
    if (closer.joinable())
        closer.join();
    WriteTrace();
    return status;
}
