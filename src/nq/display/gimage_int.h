// Helpers shared by the image readers of nq/display; not included from
// outside this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nq/display/gimage.h"

struct RaylibFile;

// Buffered sequential reads over an open file of the archive layer, with the
// number of bytes still ahead so a reader can check a size claimed by a
// header against the real file before it allocates.
class ImageInput {
public:
    explicit ImageInput(RaylibFile* file);
    // Copies n bytes; false (and a partial copy) when the file ends first.
    bool Read(void* out, size_t n);
    bool Skip(size_t n);
    // The next byte, or -1 at the end.
    int Byte()
    {
        if (pos_ == len_ && !Fill())
            return -1;
        return buffer_[pos_++];
    }
    // Bytes not consumed yet.
    uint64_t Remaining() const { return fileLeft_ + (len_ - pos_); }

private:
    bool Fill();

    RaylibFile* file_;
    uint64_t fileLeft_ = 0;  // bytes in the file past the buffer
    size_t pos_ = 0;
    size_t len_ = 0;
    uint8_t buffer_[16384];
};

// True for 1..kGImageMaxDimension in both directions.
inline bool GImageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kGImageMaxDimension && height <= kGImageMaxDimension;
}

// Installs freshly decoded pixels: the record's old pixels (an array's
// sub-images included) are released first.
void GImageReplacePixels(GImage* image, void* pixels);

// 32-bit pixel stores that do not depend on the buffer's alignment.
inline void StoreWord32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void StoreWord16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t LoadWord32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
