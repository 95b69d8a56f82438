// Engine millisecond clock, its process-wide override, the game clock and the
// loading-screen progress hook.
//
// Engine time (EngineNowMs) is wall-clock milliseconds unless the override is
// active:
//   mode  0   real time
//   mode -1   frozen: every read answers the override time
//   mode  N>0 fixed step: every GameClock::Update adds exactly N ms to the
//             override time and reads it
// Tests drive all timing through the override instead of sleeping.
#ifndef NQ_KERNEL_CLOCK_H
#define NQ_KERNEL_CLOCK_H

#include <cstdint>

// Engine time now in ms: real time when the override mode is 0, otherwise the
// override time.
int64_t EngineNowMs();

// The override mode (0 real, -1 frozen, N > 0 fixed step of N ms per update)
// and the override time in ms.
void SetClockOverrideMode(int64_t mode);
int64_t GetClockOverrideMode();
void SetClockOverrideTime(int64_t ms);
int64_t GetClockOverrideTime();

// Adds ms to the override time (a single step while frozen); returns ms.
int AdvanceFrozenTime(int ms);

// Millisecond game clock, advanced once per frame and slewed towards the
// server's time. Used by the game thread only.
class GameClock {
public:
    GameClock();

    // elapsed = ms, re-takes the engine time, clears the frame delta; keeps
    // the server-correction state.
    void Reset(int ms);
    // Advances by the engine time since the last update (plus at most one
    // 1-ms correction); returns and stores the frame time in seconds.
    float Update();
    // Game time now: elapsed + engine time since the last update, wrapping in
    // 32 bits. Does not update.
    int32_t GetTime() const;
    // Jumps to the server's time when it is more than 2.5 s off, otherwise
    // sets a slew rate of at most 1 ms per 100 ms.
    void SyncToServer(int32_t serverTime, uint32_t roundTrip);
    // Pause and resume: freezing stops engine time at this clock's last
    // reading; unfreezing returns to real time without a jump in game time.
    void Freeze();
    void Unfreeze();
    // Adds ms to the game time at once; the frame delta becomes 0.
    void Advance(int ms);

    static uint32_t ElapsedBetween(uint32_t start, uint32_t end) { return end - start; }

    int32_t GetElapsed() const { return elapsed; }
    int32_t GetDelta() const { return delta; }
    float GetDeltaSeconds() const { return deltaSeconds; }

    // State, in this order; read directly by the client where it needs the
    // stamp of the current frame.
    int32_t lastSyncLocalTime;   // local game time at the previous smooth sync, 0 before
    float driftRate;             // smoothed correction rate, within [-0.01, 0.01]
    int32_t correctionPeriod;    // ms of game time between two 1-ms corrections
    int32_t correctionStep;      // +1, -1 or 0 (no correction)
    int32_t correctionAccum;     // ms counted towards the next correction
    int64_t lastReading;         // engine time at the last update
    int32_t elapsed;             // game time in ms
    int32_t delta;               // ms added by the last update
    float deltaSeconds;          // delta / 1000
};

// The client's current game clock (null before it exists). GetEngineTimeMs of
// the network code reads it.
void SetCurrentGameClock(GameClock* clock);
GameClock* GetCurrentGameClock();

// Abstract loading-screen ticker; the concrete tickers belong to the client.
class ProgressTickerBase {
public:
    virtual ~ProgressTickerBase() {}
    // Non-zero to go on; 0 asks the loading code to stop.
    virtual int Tick(const char* file, int line) = 0;
    virtual void SetTarget(int steps) = 0;
};

void SetProgressTicker(ProgressTickerBase* ticker);
// The current ticker's Tick(file, line), or 1 when none is set.
int ProgressTick(const char* file, int line);

#endif
