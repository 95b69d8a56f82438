/*
 * Gives an EventBuf zero-filled malloc memory that starts at 32 bytes and doubles through realloc
 * when a write needs more; the destructor frees it.
 */
#include "quorvath2/wgafnet/eventbuf.h"

#include <cstdlib>
#include <cstring>

#include "nq/kernel/nqmalloc.h"

namespace {
constexpr int kInitialCapacity = 32;
}

EventBuf::EventBuf()
{
    void* bytes = malloc(kInitialCapacity);
    NQ_ASSERT(bytes != nullptr, "wgafnet/eventbuf");
    memset(bytes, 0, kInitialCapacity);
    SetData(bytes, kInitialCapacity);
    BeginWrite();
}

EventBuf::~EventBuf()
{
    free(m_data);
}

void EventBuf::Grow(unsigned needed)
{
    // Example: capacity 32 with 100 needed doubles to 64, then 128; the loop always doubles at
    // least once.
    int64_t capacity = m_capacity > 0 ? m_capacity : kInitialCapacity;
    do
        capacity *= 2;
    while (capacity < int64_t(needed));
    NQ_ASSERT(capacity <= kMaxCapacity, "wgafnet/eventbuf");
    void* bytes = realloc(m_data, size_t(capacity));
    NQ_ASSERT(bytes != nullptr, "wgafnet/eventbuf");
    // Fresh bytes start at zero so that coded bytes can be ORed in.
    memset(static_cast<uint8_t*>(bytes) + m_capacity, 0, size_t(capacity - m_capacity));
    m_data = static_cast<uint8_t*>(bytes);
    m_capacity = int(capacity);
}
