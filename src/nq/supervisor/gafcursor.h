// Internal helpers of the mesh-file readers (gafmesh.cpp, gaflegacy.cpp):
// a bounded cursor over a file's bytes and the whole-file read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Bounded little-endian reads; a read past the end gives 0 and marks the
// cursor short.
struct GAFCursor {
    const uint8_t* data = nullptr;
    size_t pos = 0;
    size_t end = 0;
    bool isShort = false;

    size_t Left() const { return end - pos; }
    bool AtEnd() const { return pos >= end; }
    bool Fits(uint64_t bytes) const { return bytes <= Left(); }
    bool Skip(uint64_t bytes)
    {
        if (!Fits(bytes)) {
            pos = end;
            isShort = true;
            return false;
        }
        pos += size_t(bytes);
        return true;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        if (Fits(4))
            memcpy(&v, data + pos, 4);
        Skip(4);
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        uint32_t u = U32();
        float v;
        memcpy(&v, &u, 4);
        return v;
    }
    void Tag(char out[5])
    {
        memset(out, 0, 5);
        if (Fits(4))
            memcpy(out, data + pos, 4);
        Skip(4);
    }
    // The next `bytes` bytes as a cursor of their own (this one moves past
    // them); false when they are not all there.
    bool Take(uint64_t bytes, GAFCursor* out)
    {
        if (!Fits(bytes))
            return false;
        *out = GAFCursor{data, pos, pos + size_t(bytes), false};
        pos += size_t(bytes);
        return true;
    }
};

// A padded name: the characters up to the NUL (the first capacity - 1 are
// kept), the NUL, and a pad byte after an even number of characters. The
// bytes consumed, or 0 when no NUL (or pad) is there.
size_t ReadPaddedName(char* buffer, size_t capacity, GAFCursor& c);
