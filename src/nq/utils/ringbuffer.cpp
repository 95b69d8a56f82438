// Byte ring buffer. A run that would cross the end of the array is split
// into the part up to the end and the part from index 0.
//
// DoubleSize keeps the order by writing the old array twice:
//
//   old (n):   [ wrapped part | free | head part ]    write < read
//   new (2n):  [ wrapped part | .... | head part | wrapped part | .... | head part ]
//                                                  read moves up by n ^
//   reading from read + n runs to 2n, wraps to 0 and meets the wrapped part.
#include "nq/utils/ringbuffer.h"

#include "nq/kernel/nqmalloc.h"

#include <cstdio>
#include <cstring>

NQRingBuffer::NQRingBuffer(uint32_t size)
    : data(size ? new unsigned char[size] : nullptr), readIndex(0), writeIndex(0),
      mask(size ? size - 1 : 0)
{
}

NQRingBuffer::~NQRingBuffer()
{
    delete[] data;
    data = nullptr;
    mask = readIndex = writeIndex = 0;
}

uint32_t NQRingBuffer::GetAvailableSpace() const
{
    if (readIndex < writeIndex)
        return mask + readIndex - writeIndex;
    if (readIndex == writeIndex)
        return mask;
    return readIndex - writeIndex - 1;
}

uint32_t NQRingBuffer::GetUsedSpace() const
{
    if (readIndex < writeIndex)
        return writeIndex - readIndex;
    if (readIndex == writeIndex)
        return 0;
    return mask + 1 - (readIndex - writeIndex);
}

void NQRingBuffer::Write(const void* src, uint32_t length)
{
    if (GetAvailableSpace() < length)
        Expand(length);
    // An override that left too little room must not make us write past
    // the array: the base report stops the program instead.
    if (GetAvailableSpace() < length)
        NQRingBuffer::Expand(length);
    if (length == 0)
        return;

    const unsigned char* in = static_cast<const unsigned char*>(src);
    if (writeIndex + length > mask) {
        uint32_t first = mask - writeIndex + 1;
        memcpy(data + writeIndex, in, first);
        memcpy(data, in + first, length - first);
        writeIndex = length - first;
    } else {
        memcpy(data + writeIndex, in, length);
        writeIndex += length;
    }
}

uint32_t NQRingBuffer::Read(void* dst, uint32_t length)
{
    return Take(static_cast<unsigned char*>(dst), length);
}

void NQRingBuffer::Skip(uint32_t length)
{
    Take(nullptr, length);
}

// Copies out (when dst is set) and advances the read index.
uint32_t NQRingBuffer::Take(unsigned char* dst, uint32_t length)
{
    if (readIndex == writeIndex)
        return 0;
    if (readIndex < writeIndex) {
        uint32_t n = writeIndex - readIndex;
        if (length < n)
            n = length;
        if (dst)
            memcpy(dst, data + readIndex, n);
        readIndex = (readIndex + n) & mask;
        return n;
    }
    uint32_t tail = mask + 1 - readIndex;
    if (length > tail) {
        uint32_t rest = length - tail;
        if (rest > writeIndex)
            rest = writeIndex;
        if (dst) {
            memcpy(dst, data + readIndex, tail);
            memcpy(dst + tail, data, rest);
        }
        readIndex = rest & mask;
        return tail + rest;
    }
    if (dst)
        memcpy(dst, data + readIndex, length);
    readIndex = (readIndex + length) & mask;
    return length;
}

void NQRingBuffer::Expand(uint32_t bytesWanted)
{
    printf("GetAvailableSpace() = %u, bytesWanted = %u\n", GetAvailableSpace(), bytesWanted);
    NQ_ASSERT(GetAvailableSpace() >= bytesWanted, "nq/utils/ringbuffer");
}

void NQRingBuffer::DoubleSize()
{
    NQ_ASSERT(mask < 0x7fffffffu, "nq/utils/ringbuffer");
    uint32_t n = mask + 1;
    unsigned char* grown = new unsigned char[2 * n];
    if (data) {
        memcpy(grown, data, n);
        memcpy(grown + n, data, n);
    } else {
        memset(grown, 0, 2 * n);
    }
    if (writeIndex < readIndex)
        readIndex += n;
    mask = 2 * n - 1;
    delete[] data;
    data = grown;
}
