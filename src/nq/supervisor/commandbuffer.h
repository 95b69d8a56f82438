// Command buffers of the render-command proxy: a growable byte block of
// records that the recording thread fills and the main thread replays, and
// the deferred-release ring that frees what a replay still needed.
//
// Record layout (every record starts on a 16-byte boundary):
//
//   offset size
//        0    8  replay function, called as fn(driver, record + 16)
//        8    4  record size in bytes, header included, a multiple of 16
//       12    4  unused
//       16    -  arguments, copied by value when the call is recorded
//
// Growth: a block starts at 1 MB. A record that does not fit adds its own
// size raised to whole megabytes (1 MB for every fixed-size record).
// Blocks never shrink while their proxy lives; a replay empties them.
//
// Deferred-release ring: 12-byte entries {kind (32-bit), object (64-bit)},
// written while the buffer is recorded into and run by the recording thread
// once the buffer has come back from its replay (the objects stay valid
// until every record that names them has run).
//
// Threads: a buffer is written by one thread and replayed by another; the
// hand-over between them (the proxy's free flag) orders all access, so the
// buffer itself has no lock. The ring is used by the recording thread only;
// its mutex guards the doubling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "nq/utils/ringbuffer.h"

class NQGL;

// Replays one record on the driver; args points at the record's offset 16.
typedef void (*NQReplayFunction)(NQGL* driver, void* args);

struct NQCommandHeader {
    NQReplayFunction replay;
    uint32_t size;
    uint32_t unused;
};

static_assert(sizeof(NQCommandHeader) == 16, "record header layout");

// Growable byte buffer.
class NQSimpleBuffer {
public:
    virtual ~NQSimpleBuffer() = default;
    virtual void Grow() = 0;
};

class CommandBuffer : public NQSimpleBuffer {
public:
    static constexpr uint32_t kInitialCapacity = 1048576;
    static constexpr uint32_t kGrowth = 1048576;

    CommandBuffer();
    ~CommandBuffer() override;
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    // capacity += 1 MB, keeping the written records.
    void Grow() override;

    // Appends a record of `size` bytes (header included, a multiple of 16,
    // below 4 GB less a megabyte) and returns its argument area for the
    // caller to fill. A record that does not fit grows the block by its size
    // raised to whole megabytes, which is 1 MB for every fixed-size record.
    void* Append(NQReplayFunction replay, uint64_t size);

    // Calls every record in order, then empties the buffer.
    void Replay(NQGL* driver);

    bool Empty() const { return writePosition == 0; }

    uint8_t* data;
    uint32_t readPosition;   // 0 whenever the buffer is empty
    uint32_t writePosition;  // bytes recorded
    uint32_t capacity;

private:
    void Reserve(uint64_t added);
};

// The record size of `argumentBytes` bytes of arguments: header plus
// arguments, raised to a multiple of 16.
constexpr uint64_t NQRecordSize(uint64_t argumentBytes)
{
    return (sizeof(NQCommandHeader) + argumentBytes + 15) & ~uint64_t(15);
}

// The arguments of a record as the replay reads them: a copy, since the
// arguments start on a 16-byte boundary but are written as bytes.
template <class Args>
Args NQReadRecord(const void* args)
{
    static_assert(std::is_trivially_copyable_v<Args>, "records hold plain values");
    Args copy;
    std::memcpy(&copy, args, sizeof copy);
    return copy;
}

// Deferred-release ring of one command buffer.
class NQSimpleLockBuffer : public NQRingBuffer {
public:
    static constexpr uint32_t kInitialSize = 256;

    NQSimpleLockBuffer();
    // Doubles the ring until bytesWanted bytes are free.
    void Expand(uint32_t bytesWanted) override;

    // Queues object for release by kind once the buffer's replay has run.
    void Defer(uint32_t kind, void* object);
    // Hands every queued entry with a non-null object to release, in order,
    // and empties the ring.
    void RunDeferredReleases(void (*release)(uint32_t kind, void* object));

private:
    std::mutex mutex_;
};
