// Command buffers and the deferred-release ring; formats in commandbuffer.h.
#include "nq/supervisor/commandbuffer.h"

#include <cstring>

#include "nq/kernel/nqmalloc.h"

// Records start on 16-byte boundaries of a block from the system allocator.
static_assert(alignof(std::max_align_t) >= 16, "malloc must give 16-byte aligned blocks");

namespace {

constexpr const char kSource[] = "nq/supervisor/commandbuffer";
constexpr uint64_t kMegabyteMask = CommandBuffer::kGrowth - 1;

} // namespace

CommandBuffer::CommandBuffer()
    : data(static_cast<uint8_t*>(NQMalloc(kInitialCapacity))), readPosition(0), writePosition(0),
      capacity(kInitialCapacity)
{
}

CommandBuffer::~CommandBuffer()
{
    NQFree(data);
}

void CommandBuffer::Grow()
{
    Reserve(kGrowth);
}

// Moves the records into a block `added` bytes larger. The block size is a
// 32-bit value; a buffer that would pass 4 GB is an invariant failure, like
// running out of memory.
void CommandBuffer::Reserve(uint64_t added)
{
    uint64_t grown = uint64_t(capacity) + added;
    NQ_ASSERT(grown <= UINT32_MAX, kSource);
    auto* block = static_cast<uint8_t*>(NQMalloc(size_t(grown)));
    std::memcpy(block, data, writePosition);
    NQFree(data);
    data = block;
    capacity = uint32_t(grown);
}

void* CommandBuffer::Append(NQReplayFunction replay, uint64_t size)
{
    NQ_ASSERT(size <= UINT32_MAX - kGrowth, kSource);
    if (capacity - writePosition < size)
        Reserve((size + kMegabyteMask) & ~kMegabyteMask);
    uint8_t* record = data + writePosition;
    NQCommandHeader header = {replay, uint32_t(size), 0};
    std::memcpy(record, &header, sizeof header);
    writePosition += uint32_t(size);
    return record + sizeof header;
}

void CommandBuffer::Replay(NQGL* driver)
{
    for (readPosition = 0; readPosition < writePosition;) {
        NQCommandHeader header;
        std::memcpy(&header, data + readPosition, sizeof header);
        header.replay(driver, data + readPosition + sizeof header);
        readPosition += header.size;
    }
    readPosition = 0;
    writePosition = 0;
}

// ---------------------------------------------------------------------------
// Deferred-release ring

namespace {

constexpr uint32_t kEntryBytes = sizeof(uint32_t) + sizeof(void*);

} // namespace

NQSimpleLockBuffer::NQSimpleLockBuffer() : NQRingBuffer(kInitialSize) {}

void NQSimpleLockBuffer::Expand(uint32_t bytesWanted)
{
    std::lock_guard<std::mutex> guard(mutex_);
    while (GetAvailableSpace() < bytesWanted)
        DoubleSize();
}

void NQSimpleLockBuffer::Defer(uint32_t kind, void* object)
{
    Write(&kind, sizeof kind);
    Write(&object, sizeof object);
}

// Entries are always written whole, so the ring holds whole entries.
void NQSimpleLockBuffer::RunDeferredReleases(void (*release)(uint32_t kind, void* object))
{
    while (GetUsedSpace() >= kEntryBytes) {
        uint32_t kind;
        void* object;
        Read(&kind, sizeof kind);
        Read(&object, sizeof object);
        if (object)
            release(kind, object);
    }
}
