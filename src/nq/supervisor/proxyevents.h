// The window-event queues of the render-command proxies: one key queue and
// one mouse queue for the whole process, shared by every proxy.
//
// Each queue is a ring of 256 entries with exactly one writer (the main
// thread, inside the driver's PumpEvents, through the queue callbacks that a
// proxy registers on its driver) and one reader (the game thread, inside the
// proxy's ProcessEvents), and no lock:
//
//   entries[256], write index W (written by the writer only),
//                 read index R (written by the reader only)
//   empty: W == R;  full: (W + 1) & 255 == R, so at most 255 entries wait
//   writer: store the entry, then publish W + 1 (release)
//   reader: copy the entry out, then publish R + 1 (release)
//
// A full queue drops the event; the key queue says so in the log.
#pragma once

#include <atomic>
#include <cstdint>

class NQGL;

// Key queue entry: a key (kind 1 pressed, 0 released) or a character (kind 2).
struct NQKeyEvent {
    int32_t key;        // 0 for a character
    int32_t character;  // 0 for a key
    int32_t kind;
    uint32_t flags;     // 0 for a character
};

static_assert(sizeof(NQKeyEvent) == 16, "key queue entry layout");

constexpr int32_t kNQCharacterEvent = 2;

// Mouse queue entry: a button event (buttons nonzero) or a move (buttons 0).
struct NQMouseEvent {
    int32_t buttons;
    uint32_t flags;  // NQGL_MOUSE_RELATIVE marks relative motion
    float x, y, x2, y2;
};

static_assert(sizeof(NQMouseEvent) == 24, "mouse queue entry layout");

template <class Entry>
class NQEventRing {
public:
    static constexpr uint32_t kEntries = 256;
    static constexpr uint32_t kMask = kEntries - 1;

    // Writer side; false (nothing stored) when the ring is full.
    bool Push(const Entry& entry)
    {
        uint32_t w = write_.load(std::memory_order_relaxed);
        uint32_t next = (w + 1) & kMask;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        entries_[w] = entry;
        write_.store(next, std::memory_order_release);
        return true;
    }
    // Reader side; false when the ring is empty.
    bool Pop(Entry* out)
    {
        uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return false;
        *out = entries_[r];
        read_.store((r + 1) & kMask, std::memory_order_release);
        return true;
    }
    // Empties the ring; only while neither side runs.
    void Reset()
    {
        read_.store(0, std::memory_order_relaxed);
        write_.store(0, std::memory_order_release);
    }

private:
    Entry entries_[kEntries] = {};
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
};

NQEventRing<NQKeyEvent>& NQKeyEventQueue();
NQEventRing<NQMouseEvent>& NQMouseEventQueue();

// Queue callbacks, registered on a driver as its character, key, mouse-move
// and mouse-button handlers (the data pointer is not used).
void NQQueueCharEvent(int code, void* data);
void NQQueueKeyEvent(int key, int down, uint32_t flags, void* data);
void NQQueueMouseMove(uint32_t flags, void* data, float x, float y, float x2, float y2);
void NQQueueMouseButton(int buttons, uint32_t flags, void* data, float x, float y, float x2, float y2);

// Game thread: delivers every waiting entry of one queue to gl's handlers,
// each with the data registered beside it. A character reaches the
// character handler as code & 0xFF only while text input is on, and is
// dropped otherwise; a move reaches the move handler only when its relative
// bit equals captureWord (NQGL_MOUSE_RELATIVE while the mouse is captured,
// else 0). Entries without a handler are dropped.
void NQDeliverKeyEvents(NQGL& gl, bool textInput);
void NQDeliverMouseEvents(NQGL& gl, uint32_t captureWord);
