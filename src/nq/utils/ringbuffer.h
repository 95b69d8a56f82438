// NQRingBuffer: first-in-first-out byte buffer over a power-of-two array.
//
//   data: [0 ................................... mask]
//   not wrapped:   ....R=========W.........    read < write
//   wrapped:       ====W.........R=========    write < read
//   empty: read == write;  at most mask bytes stored (one byte stays free)
//
// A write that does not fit calls Expand once; the base Expand reports the
// shortage and stops the program. A subclass may override Expand to grow
// the array with DoubleSize (under its own lock when threads share it).
// The class itself has no locking.
#pragma once

#include <cstdint>

class NQRingBuffer {
public:
    // size must be a power of two (not checked); 0 gives no storage.
    explicit NQRingBuffer(uint32_t size);
    ~NQRingBuffer();

    NQRingBuffer(const NQRingBuffer&) = delete;
    NQRingBuffer& operator=(const NQRingBuffer&) = delete;

    uint32_t GetAvailableSpace() const;
    uint32_t GetUsedSpace() const;

    void Write(const void* src, uint32_t length);
    // Returns the bytes copied: at most length, at most what is stored.
    uint32_t Read(void* dst, uint32_t length);
    // Drops bytes as Read would, without copying them.
    void Skip(uint32_t length);

    // Must leave at least bytesWanted bytes free.
    virtual void Expand(uint32_t bytesWanted);

    // Doubles the array, keeping the stored bytes and their order.
    void DoubleSize();

    unsigned char* data;
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t mask;

private:
    uint32_t Take(unsigned char* dst, uint32_t length);
};
