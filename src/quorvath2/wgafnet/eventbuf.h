// EventBuf: the growable bit-stream buffer of one message, game event or
// object state. Its memory comes from malloc and doubles when a write needs
// more room.
#pragma once

#include "nq/encode/encbuf.h"

class EventBuf : public EncodeBuffer {
public:
    // 32 bytes, ready for writing (BeginWrite done).
    EventBuf();
    ~EventBuf() override;
    // Doubles the capacity (at least once) until it is at least `needed`.
    void Grow(unsigned needed) override;

    // Largest capacity an EventBuf may reach; a write beyond it is a fault
    // of the caller (no network input grows an EventBuf that far).
    static constexpr int kMaxCapacity = 1 << 28;
};
