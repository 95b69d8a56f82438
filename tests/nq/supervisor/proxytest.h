// Helpers for the render-command proxy's tests: headless driver objects made
// in-process, the driver's trace, images and primitives, and a
// runner that plays the game thread against a proxy while the calling thread
// serves as the main thread.
#ifndef TESTS_NQ_SUPERVISOR_PROXYTEST_H
#define TESTS_NQ_SUPERVISOR_PROXYTEST_H

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"
#include "nq/supervisor/supervisor.h"

namespace proxytest {

// A headless driver object made through the driver's record, destroyed with
// the holder.
class Driver {
public:
    Driver() : gl_(static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr))) {}
    ~Driver() { NQGLHeadlessRecord()->destroy(gl_); }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    NQGL* get() const { return gl_; }
    NQGL* operator->() const { return gl_; }

private:
    NQGL* gl_;
};

// Resets the headless driver's plug-in state around a test, its trace
// switched on.
class HeadlessReset {
public:
    HeadlessReset()
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
    }
    ~HeadlessReset() { NQGLHeadless_Reset(); }
};

inline std::vector<std::string> Trace() { return NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace); }

// The operation name of a trace line.
inline std::string Operation(const std::string& line) { return line.substr(0, line.find(' ')); }

// Trace lines whose operation is op.
inline std::vector<std::string> TraceOf(const std::string& op)
{
    std::vector<std::string> picked;
    for (const std::string& line : Trace())
        if (Operation(line) == op)
            picked.push_back(line);
    return picked;
}

// An image with 32-bit pixels from the engine allocator, or none.
inline GImage MakeImage(int width, int height, bool pixels, uint8_t seed = 1)
{
    GImage image;
    image.bpp = 32;
    image.shift = 2;
    image.width = width;
    image.height = height;
    image.format = 5;
    if (pixels) {
        size_t bytes = size_t(width) * size_t(height) * 4;
        image.ptr = NQMalloc(bytes);
        for (size_t i = 0; i < bytes; ++i)
            static_cast<uint8_t*>(image.ptr)[i] = uint8_t(seed + i * 7);
    }
    return image;
}

inline NQPrimitive* AsPrimitive(NQProxyPrimitive* p) { return reinterpret_cast<NQPrimitive*>(p); }

inline void SetIndexCount(NQProxyPrimitive* p, int32_t count)
{
    p->third = nullptr;
    std::memcpy(&p->third, &count, sizeof count);
}

// Runs game on a thread of its own as the proxy's recording thread (it takes
// the recording lock first and flips what is left at the end) while this
// thread pumps the window and replays, as the main thread does, until game
// has returned and every buffer it handed over has been replayed.
inline void RunAsGameThread(NQGL_Proxy& proxy, const std::function<void()>& game)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        proxy.Lock();
        game();
        proxy.Flip();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        proxy.PumpEvents(0);
        if (!proxy.ServiceCommands())
            std::this_thread::yield();
    }
    thread.join();
    while (proxy.ServiceCommands()) {
    }
}

// Calls step until it answers true, for at most ten seconds (a guard
// against a hang, not a timing check).
inline bool Eventually(const std::function<bool()>& step)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!step()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs game on a game thread while the calling thread serves as the main
// thread (the supervisor's render-thread step) until game has returned and
// its last frame is replayed.
inline void PlayOnGameThread(NQSupervisor* sv, const std::function<void()>& game)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        sv->PrepareRendering();
        game();
        sv->m_renderer->EndFrame();
        done.store(true);
    });
    while (!done.load())
        if (!sv->ServiceRenderThread(0))
            std::this_thread::yield();
    thread.join();
    while (sv->m_mainproxy->ServiceCommands()) {
    }
}

} // namespace proxytest

#endif
