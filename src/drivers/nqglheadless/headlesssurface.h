// Pixel memory of the headless render driver: the pixels of frames, textures
// and render targets once something has drawn or read them
// (headlesscanvas.h), and the files of compressed textures.
//
// Cost model: fresh memory comes zeroed from the system (an anonymous
// mapping for large blocks, calloc for small ones), so the pages that are
// never written are never touched. A surface of 32-bit pixels also remembers
// when all its pixels hold one value, so filling it with the value it already
// has writes nothing. The thread CPU time spent allocating, filling, copying
// and drawing pixels is added to the plug-in's pixel-work counter
// (NQGLHeadless_PixelWorkNanoseconds), and the bytes held to its pixel-memory
// counter (NQGLHeadless_PixelMemoryBytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace headless {

// A zeroed or copied block of bytes that owns its memory; move-only. An
// allocation that fails leaves the block empty.
class SurfaceMemory {
public:
    SurfaceMemory() = default;
    ~SurfaceMemory();
    SurfaceMemory(SurfaceMemory&& other) noexcept;
    SurfaceMemory& operator=(SurfaceMemory&& other) noexcept;
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    static SurfaceMemory Zeroed(size_t bytes);
    static SurfaceMemory CopyOf(const void* data, size_t bytes);

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

private:
    void Release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

// A pixel rectangle, x0 <= x < x1 and y0 <= y < y1, rows counted from the top.
struct PixelRect {
    int x0, y0, x1, y1;
};

// width x height pixels of 32 bits, rows top first, no padding.
struct Surface {
    SurfaceMemory memory;
    int width = 0;
    int height = 0;
    bool uniform = false;   // every pixel equals uniformPixel
    uint32_t uniformPixel = 0;

    // A zeroed surface, uniform 0; Empty() when the memory is refused.
    static Surface Zeroed(int width, int height);
    bool Empty() const { return memory.Empty(); }
    PixelRect Whole() const { return {0, 0, width, height}; }
};

// Sets the pixels of rect (clipped to the surface) to pixel.
void FillSurface(Surface& surface, PixelRect rect, uint32_t pixel);
// Makes `to` hold the pixels of `from`; both have the same size.
void CopySurface(Surface& to, const Surface& from);

// Adds the calling thread's CPU time over its scope to the pixel-work
// counter; a timer inside another one adds nothing, so work is counted once.
class PixelWorkTimer {
public:
    PixelWorkTimer();
    ~PixelWorkTimer();
    PixelWorkTimer(const PixelWorkTimer&) = delete;
    PixelWorkTimer& operator=(const PixelWorkTimer&) = delete;

private:
    uint64_t start_;
    bool outermost_;
};

}  // namespace headless
