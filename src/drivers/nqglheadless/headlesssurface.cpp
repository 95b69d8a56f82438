// Pixel memory of the headless render driver; cost model in headlesssurface.h.
#include "drivers/nqglheadless/headlesssurface.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "drivers/nqglheadless/headlessgl.h"

namespace headless {
namespace {

// Blocks from this size up are mapped, so they come zeroed without a write
// whatever the allocator did with freed memory before.
constexpr size_t kMappedFrom = 256 * 1024;

// Nesting depth of PixelWorkTimer on this thread. Only the timer that raises it from 0 reads the
// clock, so an allocation inside a fill is not counted twice.
thread_local int t_timersRunning = 0;

uint64_t ThreadCpuNanoseconds()
{
    timespec now{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, so time spent waiting or
    // sleeping is never added.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 5 ns give 2000000005.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

}  // namespace

// The post-increment makes the first timer see 0 and become outermost, while a nested timer sees 1
// or more.
PixelWorkTimer::PixelWorkTimer() : start_(0), outermost_(t_timersRunning++ == 0)
{
    if (outermost_)
        start_ = ThreadCpuNanoseconds();
}

PixelWorkTimer::~PixelWorkTimer()
{
    // The count drops for every timer, outermost or not, so it is back at 0 once the outermost
    // timer ends.
    --t_timersRunning;
    if (outermost_)
        AddPixelWork(ThreadCpuNanoseconds() - start_);
}

SurfaceMemory::~SurfaceMemory() { Release(); }

// The moved-from block is left empty, so its destructor frees nothing and the memory counter is
// lowered only once.
SurfaceMemory::SurfaceMemory(SurfaceMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false))
{
}

SurfaceMemory& SurfaceMemory::operator=(SurfaceMemory&& other) noexcept
{
    if (this != &other) {
        // This block's own memory is given back, and counted off, before the other block's is
        // taken over.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void SurfaceMemory::Release()
{
    // This takes back what Zeroed or CopyOf added; an empty block added nothing.
    if (data_)
        CountPixelMemory(-int64_t(size_));
    // A mapped block must go back through munmap and any other block through free. Free of a null
    // pointer does nothing.
    if (mapped_)
        munmap(data_, size_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

SurfaceMemory SurfaceMemory::Zeroed(size_t bytes)
{
    PixelWorkTimer timer;
    SurfaceMemory block;
    // Zero bytes give an empty block and leave the counter untouched.
    if (bytes == 0)
        return block;
    if (bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // When the mapping fails, the code falls through to calloc, so a large block may still
        // come from the allocator.
        if (p != MAP_FAILED) {
            block.data_ = static_cast<uint8_t*>(p);
            block.size_ = bytes;
            block.mapped_ = true;
            CountPixelMemory(int64_t(bytes));
            return block;
        }
    }
    block.data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
    // The size stays 0 when calloc fails, so Empty() reports the refusal.
    block.size_ = block.data_ ? bytes : 0;
    if (block.data_)
        CountPixelMemory(int64_t(bytes));
    return block;
}

// Every byte is written at once, so the block comes from the allocator,
// which reuses freed blocks: a fresh mapping would fault in every page and
// cost a TLB shootdown across the process's threads when it is unmapped.
SurfaceMemory SurfaceMemory::CopyOf(const void* data, size_t bytes)
{
    PixelWorkTimer timer;
    SurfaceMemory block;
    if (bytes == 0)
        return block;
    block.data_ = static_cast<uint8_t*>(std::malloc(bytes));
    if (!block.data_)
        return block;
    block.size_ = bytes;
    CountPixelMemory(int64_t(bytes));
    std::memcpy(block.data_, data, bytes);
    return block;
}

Surface Surface::Zeroed(int width, int height)
{
    Surface surface;
    if (width <= 0 || height <= 0)
        return surface;
    // The product is taken in size_t so that 40000 x 40000 x 4 (6.4e9 bytes) does not overflow
    // int.
    surface.memory = SurfaceMemory::Zeroed(size_t(width) * size_t(height) * 4);
    if (surface.memory.Empty())
        return surface;
    surface.width = width;
    surface.height = height;
    surface.uniform = true;
    surface.uniformPixel = 0;
    return surface;
}

void FillSurface(Surface& surface, PixelRect rect, uint32_t pixel)
{
    rect.x0 = std::clamp(rect.x0, 0, surface.width);
    // Each end is clamped to at least its start, so an inverted rectangle becomes empty: x0 5, x1
    // 3 gives x1 5.
    rect.x1 = std::clamp(rect.x1, rect.x0, surface.width);
    rect.y0 = std::clamp(rect.y0, 0, surface.height);
    rect.y1 = std::clamp(rect.y1, rect.y0, surface.height);
    if (surface.Empty() || rect.x0 == rect.x1 || rect.y0 == rect.y1)
        return;
    // A surface that already holds this value everywhere is left alone, which writes nothing and
    // touches no untouched zeroed page.
    if (surface.uniform && surface.uniformPixel == pixel)
        return;
    PixelWorkTimer timer;
    auto* pixels = reinterpret_cast<uint32_t*>(surface.memory.Data());
    for (int y = rect.y0; y < rect.y1; ++y) {
        uint32_t* row = pixels + size_t(y) * size_t(surface.width);
        std::fill(row + rect.x0, row + rect.x1, pixel);
    }
    // Only a fill of the whole surface makes it uniform. A partial fill clears the flag even if
    // the other pixels happen to match.
    bool whole = rect.x0 == 0 && rect.y0 == 0 && rect.x1 == surface.width && rect.y1 == surface.height;
    surface.uniform = whole;
    surface.uniformPixel = whole ? pixel : 0;
}

void CopySurface(Surface& to, const Surface& from)
{
    // A uniform source is reproduced by a fill, which writes nothing when the target already holds
    // that value.
    if (from.uniform) {
        FillSurface(to, to.Whole(), from.uniformPixel);
        return;
    }
    PixelWorkTimer timer;
    // Only the smaller of the two sizes is copied.
    std::memcpy(to.memory.Data(), from.memory.Data(), std::min(to.memory.Size(), from.memory.Size()));
    to.uniform = false;
    to.uniformPixel = 0;
}

}  // namespace headless
