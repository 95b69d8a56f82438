// Engine clock, override and game clock.
//
// Game-clock slew towards the server (SyncToServer):
//
//   error = (server + roundTrip/2) - GetTime()
//   |error| > 2500 ms ──> jump: elapsed = target, correction state cleared
//   otherwise        ──> driftRate = error * 3e-6 * dtSinceLastSync + 0.999 * driftRate
//                         clamped to +-0.01; every correctionPeriod = |1/driftRate| ms
//                         of game time Update adds correctionStep (+-1 ms)
//
// All 32-bit time arithmetic wraps (computed unsigned, so it never overflows a
// signed type); differences are read as signed, so wrap-around is harmless.
#include "nq/kernel/clock.h"

#include <sys/time.h>

#include <atomic>
#include <cmath>

namespace {

// Set by the game thread, read by any thread that asks for the time.
std::atomic<int64_t> g_overrideMode{0};
std::atomic<int64_t> g_overrideTime{0};
std::atomic<GameClock*> g_currentClock{nullptr};
std::atomic<ProgressTickerBase*> g_progressTicker{nullptr};

// Builds the microsecond count in unsigned 64-bit before dividing, so the result is whole
// milliseconds with the sub-millisecond part dropped.
int64_t RealNowMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint64_t us = uint64_t(tv.tv_sec) * 1000000u + uint64_t(tv.tv_usec);
    return int64_t(us / 1000u);
}

// Keeps only the low 32 bits through unsigned conversions; for example 2^32 + 100 becomes 100.
int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

int64_t EngineNowMs() {
    if (g_overrideMode.load(std::memory_order_relaxed) == 0)
        return RealNowMs();
    return g_overrideTime.load(std::memory_order_relaxed);
}

void SetClockOverrideMode(int64_t mode) { g_overrideMode.store(mode, std::memory_order_relaxed); }
int64_t GetClockOverrideMode() { return g_overrideMode.load(std::memory_order_relaxed); }
void SetClockOverrideTime(int64_t ms) { g_overrideTime.store(ms, std::memory_order_relaxed); }
int64_t GetClockOverrideTime() { return g_overrideTime.load(std::memory_order_relaxed); }

// Touches only the override time, so it steps engine time only while an override mode is active.
int AdvanceFrozenTime(int ms) {
    g_overrideTime.fetch_add(ms, std::memory_order_relaxed);
    return ms;
}

GameClock::GameClock()
    : lastSyncLocalTime(0), driftRate(0.0f), correctionPeriod(0), correctionStep(0),
      correctionAccum(0), lastReading(EngineNowMs()), elapsed(0), delta(0), deltaSeconds(0.0f) {}

void GameClock::Reset(int ms) {
    elapsed = ms;
    lastReading = EngineNowMs();
    delta = 0;
    deltaSeconds = 0.0f;
}

// Mode -1 adds a step of 0, so it reads the frozen time unchanged. Mode N adds N atomically and
// uses the new value; for example, override 1000 with mode 16 reads 1016.
float GameClock::Update() {
    int64_t mode = g_overrideMode.load(std::memory_order_relaxed);
    int64_t now;
    if (mode == 0) {
        now = RealNowMs();
    } else {
        int64_t step = (mode == -1) ? 0 : mode;
        now = g_overrideTime.fetch_add(step, std::memory_order_relaxed) + step;
    }
    // The difference of the wrapped low words is read as signed, so a reading whose low word
    // crosses 2^31 or 2^32 still gives the small true delta.
    delta = Sub32(Wrap32(now), Wrap32(lastReading));
    elapsed = Add32(elapsed, delta);
    lastReading = now;
    correctionAccum = Add32(correctionAccum, delta);
    // At most one correction per update, however far the accumulator ran.
    if (correctionStep != 0 && correctionPeriod != 0 && Sub32(correctionAccum, correctionPeriod) > 0) {
        delta = Add32(delta, correctionStep);
        elapsed = Add32(elapsed, correctionStep);
        correctionAccum = Sub32(correctionAccum, correctionPeriod);
    }
    deltaSeconds = float(delta / 1000.0);
    return deltaSeconds;
}

// Adds the engine time since the last update without storing it, so repeated calls between updates
// keep rising while elapsed stays put.
int32_t GameClock::GetTime() const {
    return Add32(elapsed, Sub32(Wrap32(EngineNowMs()), Wrap32(lastReading)));
}

void GameClock::SyncToServer(int32_t serverTime, uint32_t roundTrip) {
    int32_t local = GetTime();
    // Half the round trip estimates the one-way delay: server 10000 with round trip 100 gives a
    // target of 10050.
    int32_t target = int32_t(uint32_t(serverTime) + roundTrip / 2);
    int32_t error = Sub32(target, local);
    // Adding 2500 in unsigned maps errors from -2500 to 2500 onto 0 to 5000. An error of 2501
    // gives 5001, and -2501 wraps near 2^32, so both jump.
    if (uint32_t(error) + 2500u >= 5001u) {
        lastReading = EngineNowMs();
        elapsed = target;
        delta = 0;
        deltaSeconds = 0.0f;
        driftRate = 0.0f;
        correctionStep = 0;
        correctionAccum = 0;
        return;
    }
    // On the first smooth sync dt is 0, so the rate only decays by 0.999. Example: error 100 with
    // dt 1000 adds 0.3, which is clamped to 0.01, giving step +1 and period 100.
    float dt = (lastSyncLocalTime == 0) ? 0.0f : float(uint32_t(Sub32(local, lastSyncLocalTime)));
    driftRate = float(error) * 3e-6f * dt + 0.999f * driftRate;
    lastSyncLocalTime = local;
    if (driftRate > 0.01f) driftRate = 0.01f;
    if (driftRate < -0.01f) driftRate = -0.01f;
    // Clearing only the step stops corrections and leaves the old period in place.
    if (std::fabs(driftRate) < 1e-6f) {
        correctionStep = 0;
    } else {
        correctionStep = driftRate < 0.0f ? -1 : 1;
        correctionPeriod = int32_t(std::fabs(1.0f / driftRate));
    }
    if (correctionPeriod == 0) correctionStep = 0;
}

// Sets the override to this clock's last reading, so the next Update reads a delta of 0 and
// GetTime returns elapsed.
void GameClock::Freeze() {
    g_overrideMode.store(-1, std::memory_order_relaxed);
    g_overrideTime.store(lastReading, std::memory_order_relaxed);
}

void GameClock::Unfreeze() {
    g_overrideMode.store(0, std::memory_order_relaxed);
    // Reads real time directly and re-takes the reading, so the time spent frozen is never added
    // to elapsed.
    lastReading = RealNowMs();
    delta = 0;
    deltaSeconds = 0.0f;
}

void GameClock::Advance(int ms) {
    // Re-taking the reading drops any engine time since the last update, so only ms is added.
    lastReading = EngineNowMs();
    elapsed = Add32(elapsed, ms);
    delta = 0;
    deltaSeconds = 0.0f;
}

void SetCurrentGameClock(GameClock* clock) { g_currentClock.store(clock, std::memory_order_relaxed); }
GameClock* GetCurrentGameClock() { return g_currentClock.load(std::memory_order_relaxed); }

void SetProgressTicker(ProgressTickerBase* ticker) {
    g_progressTicker.store(ticker, std::memory_order_relaxed);
}

int ProgressTick(const char* file, int line) {
    ProgressTickerBase* ticker = g_progressTicker.load(std::memory_order_relaxed);
    // Without a ticker the result is 1, which lets loading go on.
    return ticker ? ticker->Tick(file, line) : 1;
}
