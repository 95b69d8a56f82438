// The network event loop.
//
// One pass of Poll(0):
//
//   poll callbacks ──> ┌─> RunTimers ──> BuildFDSets ──> wait (no time-out) ──> DispatchIO ─┐
//                      └──────────────── while something was ready ─────────────────────────┘
//
//   RunTimers   fires every timer due at the engine time, oldest first, until
//               none is due or two seconds of engine time have passed.
//   BuildFDSets deletes events marked removed, then sets one bit per watched
//               descriptor and direction (bit 0 of the mode: write, bit 1: read).
//   DispatchIO  walks the IO list from the front: OnWritable, then OnReadable,
//               clearing each ready bit before its callback; a callback that
//               changes the IO list restarts the walk from the front.
//
// Timer states:   idle ──Schedule/ScheduleAt──> scheduled ──fire/Cancel──> idle
//                 (rescheduling replaces the pending entry; destruction cancels)
//
// The wait is poll(2) over the descriptors of the sets, reported back in the
// manner of select(): the sets keep only the ready bits and the result counts
// them. Any descriptor number works; a descriptor the system does not know
// fails the whole wait (-1), as select() does.
//
// Timer due times are 64-bit sums of the loop's timer time and a delay. The
// timer time is the 32-bit engine time extended to 64 bits by counting its
// wraps, so a timer scheduled before the engine time wraps to 0 stays due at
// the same moment after it. Comparisons use signed differences, and the
// candidate timer is the first one due after now - 2^31, so entries half a
// clock or more overdue do not block the others.
#include "nq/net/eventloop.h"

#include "nq/kernel/clock.h"

#include <poll.h>
#include <sys/time.h>

#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <vector>

struct EventLoopIONode {
    EventLoopIONode* prev;
    EventLoopIONode* next;
    IO_Event* event;
};

struct EventLoopPollNode {
    EventLoopPollNode* prev;
    EventLoopPollNode* next;
    Poll_Event* event;
};

namespace {

typedef std::multimap<uint64_t, Timer_Event*> TimerMap;
typedef TimerMap::iterator TimerPos;

// A level-triggered descriptor whose callback never consumes its readiness
// would keep a non-waiting Poll draining forever; the frame must go on.
const int kMaxDrainRounds = 1024;

// Timers fire for at most this much engine time per RunTimers call.
const int64_t kTimerBudgetMs = 2001;

// The 64-bit count that continues `previous` (whose low 32 bits are the
// previous reading) with a new reading of the 32-bit engine time. A step is
// the signed 32-bit difference of the two readings: a step back of more than
// 2^31 is the clock wrapping forwards past 0, and a small step back (a server
// clock sync) stays a step back, even across 0. Before the first wrap the
// count is the reading itself, so it never drops below 0.
uint64_t ExtendEngineTime(uint64_t previous, uint32_t reading) {
    const uint32_t last = uint32_t(previous);
    uint64_t wraps = previous >> 32;
    const bool forwards = int32_t(reading - last) >= 0;
    if (forwards && reading < last) wraps++;
    else if (!forwards && reading > last && wraps > 0) wraps--;
    return (wraps << 32) | reading;
}

TimerPos CandidateTimer(TimerMap& map, uint64_t now) {
    TimerPos it = map.upper_bound(now - (uint64_t(1) << 31));
    return it == map.end() ? map.begin() : it;
}

}  // namespace

struct EventLoopState {
    TimerMap timers;
    uint64_t timerTime = 0;  // the last GetTimerTimeMs result
    std::vector<pollfd> pollfds;
    FDSet readSet;
    FDSet writeSet;
};

uint32_t GetEngineTimeMs() {
    GameClock* clock = GetCurrentGameClock();
    if (clock) return uint32_t(clock->GetTime());
    return uint32_t(uint64_t(EngineNowMs()));
}

int64_t GetTimeMicroseconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// ---- FDSet ----

FDSet::FDSet() : words_(nullptr), wordCount_(0) {}

FDSet::~FDSet() { delete[] words_; }

void FDSet::Zero() {
    if (words_) std::memset(words_, 0, size_t(wordCount_) * sizeof(uint64_t));
}

void FDSet::Set(int fd) {
    if (fd < 0) return;
    int index = fd >> 6;
    if (index >= wordCount_) {
        int count = wordCount_ ? wordCount_ : 16;
        while (count <= index) count = (count > INT_MAX / 2) ? index + 1 : count * 2;
        uint64_t* words = new uint64_t[size_t(count)]();
        if (words_) std::memcpy(words, words_, size_t(wordCount_) * sizeof(uint64_t));
        delete[] words_;
        words_ = words;
        wordCount_ = count;
    }
    words_[index] |= uint64_t(1) << (fd & 63);
}

void FDSet::Clear(int fd) {
    if (fd < 0 || (fd >> 6) >= wordCount_) return;
    words_[fd >> 6] &= ~(uint64_t(1) << (fd & 63));
}

bool FDSet::IsSet(int fd) const {
    if (fd < 0 || (fd >> 6) >= wordCount_) return false;
    return (words_[fd >> 6] >> (fd & 63)) & 1;
}

// ---- Timer_Event ----

Timer_Event::Timer_Event(EventLoop* loop) : loop_(loop), scheduled_(false) {
    std::memset(mapPosition_, 0, sizeof(mapPosition_));
}

Timer_Event::~Timer_Event() { Cancel(); }

void Timer_Event::Schedule(uint64_t delayMs) { ScheduleAt(loop_->GetTimerTimeMs() + delayMs); }

void Timer_Event::ScheduleAt(uint64_t dueMs) {
    Cancel();
    loop_->InsertTimer(this, dueMs);
    scheduled_ = true;
}

void Timer_Event::Cancel() {
    if (!scheduled_) return;
    loop_->EraseTimer(this);
    scheduled_ = false;
}

void Timer_Event::Fire(uint64_t now) {
    // A pending entry must not outlive the firing: it would fire again, or
    // dangle once the timer is destroyed.
    Cancel();
    OnTimer(now);
}

// ---- Poll_Event ----

void Poll_Event::Register() {
    if (node_) return;
    EventLoopPollNode* node = new EventLoopPollNode{nullptr, loop_->pollHead_, this};
    if (loop_->pollHead_) loop_->pollHead_->prev = node;
    loop_->pollHead_ = node;
    loop_->pollCount_++;
    node_ = node;
}

void Poll_Event::Unregister() {
    if (!node_) return;
    EventLoopPollNode* node = node_;
    if (loop_->pollCursor_ == node) loop_->pollCursor_ = node->next;
    if (node->prev) node->prev->next = node->next;
    else loop_->pollHead_ = node->next;
    if (node->next) node->next->prev = node->prev;
    loop_->pollCount_--;
    delete node;
    node_ = nullptr;
}

// ---- EventLoop ----

EventLoop::EventLoop()
    : ioHead_(nullptr), ioCount_(0), state_(new EventLoopState), pollHead_(nullptr), pollCount_(0),
      pollCursor_(nullptr), listChanged_(false), stop_(0), exitCode_(0) {}

EventLoop::~EventLoop() {
    // Events that outlive the loop must not reach back into it.
    for (EventLoopPollNode* node = pollHead_; node;) {
        EventLoopPollNode* next = node->next;
        node->event->node_ = nullptr;
        delete node;
        node = next;
    }
    for (auto& entry : state_->timers) entry.second->scheduled_ = false;
    delete state_;
    for (EventLoopIONode* node = ioHead_; node;) {
        EventLoopIONode* next = node->next;
        delete node;
        node = next;
    }
}

IOEventHandle EventLoop::AddIOEvent(IO_Event* event) {
    event->removed = 0;
    EventLoopIONode* node = new EventLoopIONode{nullptr, ioHead_, event};
    if (ioHead_) ioHead_->prev = node;
    ioHead_ = node;
    ioCount_++;
    listChanged_ = true;
    return node;
}

void EventLoop::UnlinkIONode(EventLoopIONode* node) {
    if (node->prev) node->prev->next = node->next;
    else ioHead_ = node->next;
    if (node->next) node->next->prev = node->prev;
    ioCount_--;
    listChanged_ = true;
    delete node;
}

void EventLoop::RemoveIOEvent(IOEventHandle handle) {
    if (handle) UnlinkIONode(handle);
}

void EventLoop::RemoveIOEventsForFD(int fd) {
    for (EventLoopIONode* node = ioHead_; node;) {
        EventLoopIONode* next = node->next;
        if (node->event->fd == fd) UnlinkIONode(node);
        node = next;
    }
}

void EventLoop::InsertTimer(Timer_Event* timer, uint64_t due) {
    static_assert(sizeof(TimerPos) <= sizeof(timer->mapPosition_), "timer position does not fit");
    static_assert(alignof(TimerPos) <= alignof(void*), "timer position alignment");
    // multimap::insert places the entry after existing entries of the same key.
    TimerPos pos = state_->timers.insert(TimerMap::value_type(due, timer));
    new (timer->mapPosition_) TimerPos(pos);
}

void EventLoop::EraseTimer(Timer_Event* timer) {
    TimerPos* pos = std::launder(reinterpret_cast<TimerPos*>(timer->mapPosition_));
    state_->timers.erase(*pos);
}

int EventLoop::GetTimerCount() const { return int(state_->timers.size()); }

uint64_t EventLoop::GetTimerTimeMs() {
    state_->timerTime = ExtendEngineTime(state_->timerTime, GetEngineTimeMs());
    return state_->timerTime;
}

uint64_t EventLoop::RunTimers() {
    const uint64_t start = GetTimerTimeMs();
    uint64_t now = start;
    for (;;) {
        TimerMap& map = state_->timers;
        if (map.empty()) return 0;
        TimerPos it = CandidateTimer(map, now);
        int64_t wait = int64_t(it->first - now);
        if (wait > 0) return uint64_t(wait);
        it->second->Fire(now);
        now = GetTimerTimeMs();
        if (int64_t(now - start) >= kTimerBudgetMs) return 1;
    }
}

int EventLoop::CountDueTimers(uint64_t time) {
    TimerMap& map = state_->timers;
    if (map.empty()) return 0;
    const TimerPos first = CandidateTimer(map, time);
    TimerPos it = first;
    int count = 0;
    do {
        if (int64_t(it->first - time) >= 1) break;
        count++;
        if (++it == map.end()) it = map.begin();
    } while (it != first);
    return count;
}

int EventLoop::BuildFDSets(FDSet& readSet, FDSet& writeSet) {
    readSet.Zero();
    writeSet.Zero();
    // Delete events marked removed. A destructor may itself change the list,
    // so after one that did, the walk starts over.
    bool changed = listChanged_;
    for (EventLoopIONode* node = ioHead_; node;) {
        EventLoopIONode* next = node->next;
        IO_Event* event = node->event;
        if (!event->removed) {
            node = next;
            continue;
        }
        UnlinkIONode(node);
        listChanged_ = false;
        delete event;
        node = listChanged_ ? ioHead_ : next;
        changed = true;
    }
    listChanged_ = changed;

    int maxFd = -1;
    for (EventLoopIONode* node = ioHead_; node; node = node->next) {
        const IO_Event* event = node->event;
        if (event->fd < 0) continue;
        if (event->mode & IO_Event::kWantWrite) writeSet.Set(event->fd);
        if (event->mode & IO_Event::kWantRead) readSet.Set(event->fd);
        if ((event->mode & (IO_Event::kWantWrite | IO_Event::kWantRead)) && event->fd > maxFd)
            maxFd = event->fd;
    }
    return maxFd + 1;
}

void EventLoop::DispatchIO(FDSet& readSet, FDSet& writeSet) {
restart:
    listChanged_ = false;
    for (EventLoopIONode* node = ioHead_; node; node = node->next) {
        if (stop_) return;
        IO_Event* event = node->event;
        if ((event->mode & IO_Event::kWantWrite) && event->fd >= 0 && writeSet.IsSet(event->fd)) {
            writeSet.Clear(event->fd);
            event->OnWritable();
            if (listChanged_) goto restart;
        }
        // Mode and descriptor are read again: OnWritable may have changed them.
        if ((event->mode & IO_Event::kWantRead) && event->fd >= 0 && readSet.IsSet(event->fd)) {
            readSet.Clear(event->fd);
            event->OnReadable();
            if (listChanged_) goto restart;
        }
    }
}

int EventLoop::WaitForDescriptors(int n, FDSet& readSet, FDSet& writeSet, uint64_t timeoutMs, bool block) {
    std::vector<pollfd>& fds = state_->pollfds;
    fds.clear();
    for (int fd = 0; fd < n; ++fd) {
        short events = 0;
        if (readSet.IsSet(fd)) events |= POLLIN;
        if (writeSet.IsSet(fd)) events |= POLLOUT;
        if (events) fds.push_back(pollfd{fd, events, 0});
    }
    int timeout = block ? -1 : (timeoutMs > uint64_t(INT_MAX) ? INT_MAX : int(timeoutMs));
    int r = poll(fds.data(), nfds_t(fds.size()), timeout);
    if (r < 0) return -1;
    readSet.Zero();
    writeSet.Zero();
    int ready = 0;
    for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) return -1;
        // As select() does, an error or hang-up counts as ready in both directions.
        const short any = POLLERR | POLLHUP;
        if ((p.events & POLLIN) && (p.revents & (POLLIN | any))) {
            readSet.Set(p.fd);
            ready++;
        }
        if ((p.events & POLLOUT) && (p.revents & (POLLOUT | any))) {
            writeSet.Set(p.fd);
            ready++;
        }
    }
    return ready;
}

void EventLoop::RunPollPass(bool checkStop) {
    pollCursor_ = pollHead_;
    while (pollCursor_) {
        EventLoopPollNode* node = pollCursor_;
        pollCursor_ = node->next;
        if (checkStop && stop_) return;
        node->event->OnPoll();
    }
}

int EventLoop::Poll(int wait) {
    RunPollPass(false);
    FDSet& readSet = state_->readSet;
    FDSet& writeSet = state_->writeSet;
    int sum = 0;
    for (int round = 0;; ++round) {
        // Draining stops once nothing is ready; a non-waiting call also stops
        // after a bounded number of rounds.
        if (wait == 0 && round == kMaxDrainRounds) return sum;
        uint64_t ms = RunTimers();
        if (wait != 0 && stop_) return 0;
        int n = BuildFDSets(readSet, writeSet);
        if (n < 1) return 0;
        int r = wait == 0 ? WaitForDescriptors(n, readSet, writeSet, 0, false)
                          : WaitForDescriptors(n, readSet, writeSet, ms, ms == 0);
        if (r == -1) return sum;
        DispatchIO(readSet, writeSet);
        sum += r;
        if (r == 0) return sum;
    }
}

int EventLoop::Run() {
    FDSet& readSet = state_->readSet;
    FDSet& writeSet = state_->writeSet;
    while (!stop_) {
        uint64_t ms = RunTimers();
        if ((ioCount_ == 0 && state_->timers.empty()) || stop_) break;
        int n = BuildFDSets(readSet, writeSet);
        int r = WaitForDescriptors(n, readSet, writeSet, ms, ms == 0);
        if (r != -1) DispatchIO(readSet, writeSet);
        RunPollPass(true);
    }
    return exitCode_;
}

void EventLoop::Stop(int exitCode) {
    exitCode_ = exitCode;
    stop_ = 1;
}
