// The network event loop: one single-threaded reactor for descriptors,
// one-shot timers on the game clock, and per-pass poll callbacks.
//
// Everything here belongs to one thread (the game thread); nothing locks.
#ifndef NQ_NET_EVENTLOOP_H
#define NQ_NET_EVENTLOOP_H

#include <cstdint>

class EventLoop;
struct EventLoopIONode;
struct EventLoopPollNode;
struct EventLoopState;

// Game time in ms as unsigned 32 bits (the current GameClock, or engine time
// while no game clock exists). Wraps after 2^32 ms; the event loop's timers
// run on it extended past the wrap (EventLoop::GetTimerTimeMs).
uint32_t GetEngineTimeMs();
// Wall-clock microseconds (gettimeofday), for ping and traffic statistics.
int64_t GetTimeMicroseconds();

// Handle of an IO_Event's node in the loop's IO list.
typedef EventLoopIONode* IOEventHandle;

// A set of descriptors of any size (no 1024 limit), the loop's equivalent of
// a select() set.
class FDSet {
public:
    FDSet();
    ~FDSet();
    FDSet(const FDSet&) = delete;
    FDSet& operator=(const FDSet&) = delete;

    void Zero();
    void Set(int fd);  // ignores negative descriptors
    void Clear(int fd);
    bool IsSet(int fd) const;

private:
    uint64_t* words_;
    int wordCount_;
};

// A descriptor watched by the loop. The owner registers it with
// EventLoop::AddIOEvent, keeps the returned handle and removes it with
// EventLoop::RemoveIOEvent (usually in its destructor) — except when the
// loop deleted it through the removed flag, which already dropped its node.
class IO_Event {
public:
    enum { kWantWrite = 1, kWantRead = 2 };

    IO_Event() : mode(0), removed(0), fd(-1) {}
    virtual ~IO_Event() {}
    virtual void OnReadable() {}
    virtual void OnWritable() {}

    // Bit 0 writable, bit 1 readable; takes effect at the next pass.
    void SetMode(int newMode) { mode = newMode; }
    int GetMode() const { return mode; }
    int GetFD() const { return fd; }

    int mode;     // interest: 0 = registered but not watched
    int removed;  // set: the loop deletes this event at the start of its next pass
    int fd;       // negative: never watched
};

// A one-shot timer. Firing or Cancel makes it idle; OnTimer may schedule it
// again. Destruction cancels it.
class Timer_Event {
public:
    explicit Timer_Event(EventLoop* loop);
    virtual ~Timer_Event();
    // now: the loop's timer time (EventLoop::GetTimerTimeMs) at which the
    // loop fired it; its low 32 bits are GetEngineTimeMs().
    virtual void OnTimer(uint64_t now) = 0;

    // Due at the loop's timer time + delay; replaces a pending schedule.
    // Timers due at the same time fire in the order they were scheduled.
    void Schedule(uint64_t delayMs);
    // dueMs is a time on the loop's timer time, not a 32-bit engine time.
    void ScheduleAt(uint64_t dueMs);
    void Cancel();
    // Makes the timer idle and calls OnTimer(now).
    void Fire(uint64_t now);

    bool IsScheduled() const { return scheduled_; }
    EventLoop* GetLoop() const { return loop_; }

private:
    friend class EventLoop;
    // Position of this timer's entry in the loop's timer map while scheduled
    // (an iterator, placed here by the loop).
    alignas(void*) unsigned char mapPosition_[2 * sizeof(void*)];
    EventLoop* loop_;
    bool scheduled_;
};

// A callback run after every pass of the loop while registered.
// Unregister before destroying it.
class Poll_Event {
public:
    explicit Poll_Event(EventLoop* loop) : loop_(loop), node_(nullptr) {}
    virtual ~Poll_Event() {}
    virtual void OnPoll() = 0;

    // Registering an already registered event does nothing.
    void Register();
    // Safe from inside any OnPoll, including this event's own.
    void Unregister();
    bool IsRegistered() const { return node_ != nullptr; }

private:
    friend class EventLoop;
    EventLoop* loop_;
    EventLoopPollNode* node_;
};

class EventLoop {
public:
    EventLoop();
    // Deletes no event. Timers still scheduled and poll events still
    // registered are left idle and unregistered.
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Clears the event's removed flag and puts it at the front of the IO list.
    IOEventHandle AddIOEvent(IO_Event* event);
    // Drops the node; the event itself is not touched.
    void RemoveIOEvent(IOEventHandle handle);
    void RemoveIOEventsForFD(int fd);

    // Runs until stopped or until there is nothing left to wait for; returns
    // the exit code.
    int Run();
    // One round of poll callbacks, timers and descriptor dispatch. wait = 0
    // never blocks; otherwise waits for the next timer or readiness.
    int Poll(int wait);
    // Fires due timers (for at most about two seconds of engine time);
    // returns the ms until the next timer, 0 when none is scheduled.
    uint64_t RunTimers();
    // Deletes events marked removed, fills the sets from the interest modes;
    // returns the highest descriptor + 1 (0 when none is watched).
    int BuildFDSets(FDSet& readSet, FDSet& writeSet);
    // Calls OnWritable then OnReadable for every ready event, front to back.
    void DispatchIO(FDSet& readSet, FDSet& writeSet);
    // How many timers are due at or before the given timer time.
    int CountDueTimers(uint64_t time);
    // The time base of the timers: GetEngineTimeMs() extended to 64 bits by
    // counting its wraps past 0, so that a wrap delays no timer. Equal to the
    // engine time until its first wrap. The loop counts a wrap when a reading
    // is more than 2^31 ms behind the previous one, and counts it back when a
    // reading steps back across 0, so the loop must read it (any pass does)
    // at least once every 2^31 ms.
    uint64_t GetTimerTimeMs();

    // Makes Run and the dispatch stop; Run returns exitCode.
    void Stop(int exitCode);
    bool IsStopped() const { return stop_ != 0; }

    int GetIOEventCount() const { return ioCount_; }
    int GetTimerCount() const;
    int GetPollEventCount() const { return pollCount_; }

private:
    friend class Timer_Event;
    friend class Poll_Event;

    void InsertTimer(Timer_Event* timer, uint64_t due);
    void EraseTimer(Timer_Event* timer);
    void UnlinkIONode(EventLoopIONode* node);
    void RunPollPass(bool checkStop);
    int WaitForDescriptors(int n, FDSet& readSet, FDSet& writeSet, uint64_t timeoutMs, bool block);

    EventLoopIONode* ioHead_;
    int ioCount_;
    EventLoopState* state_;  // timer map and the descriptor scratch of a wait
    EventLoopPollNode* pollHead_;
    int pollCount_;
    EventLoopPollNode* pollCursor_;
    bool listChanged_;
    int stop_;
    int exitCode_;
};

#endif
