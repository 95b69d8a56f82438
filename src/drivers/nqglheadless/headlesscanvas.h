// A picture of the headless render driver (the display's frames, a texture,
// a render target) kept as a recording: a starting picture, one pixel value
// everywhere or pixels, and the fills and 2D draws made over it since.
// Pixels are drawn only when something reads the picture (a screenshot, a
// texture read-back, a draw that samples it), so frames that nobody reads
// cost their recording and nothing more.
//
//   state      base (pixel value | pixels)  +  ops [fill | draw, ...]
//   snapshot   a shared, unchangeable view of a state; a write to a canvas
//              whose state a snapshot holds gives the canvas a copy first
//              (the copy shares the base pixels and each draw's arrays)
//   read       draws the ops over a copy of the base (or over the base
//              itself when nothing else holds it); the state then keeps
//              those pixels as its base and no ops
//
// Bounds: a draw that blends nothing (every colour, or its texture, of
// alpha 0) is not recorded. A fill or draw that leaves a rectangle opaque
// drops the earlier ops that lie inside it (when the rectangle is not tiny
// beside the picture), and one over the whole picture drops them all with
// the base. A state whose own recording grows past an eighth of the size
// of its pixels, or past that size with the recordings of the snapshots its
// draws sample, is drawn then, so a picture that is never read, nor
// cleared, stays bounded in memory and in what a copy of it costs. A draw
// sampling a snapshot that already samples others kStackedSamples deep
// draws that snapshot first, so reading never recurses further.
//
// Not thread-safe: the driver calls it with its lock held.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/nqglheadless/headlessraster.h"
#include "drivers/nqglheadless/headlesssurface.h"

namespace headless {

struct CanvasState;
using CanvasSnapshot = std::shared_ptr<CanvasState>;

// The pixels of a snapshot's picture, drawn on first use; null when there
// is no picture (0 x 0) or no memory for it (logged).
const Surface* SnapshotPixels(const CanvasSnapshot& snapshot);
// True when the snapshot holds pixel memory (for tests and counters).
bool SnapshotHasPixels(const CanvasSnapshot& snapshot);

class Canvas {
public:
    Canvas() = default;
    // width x height pixels of 0, no memory yet; 0 x 0 for a size <= 0.
    static Canvas Blank(int width, int height);
    // A picture of the given pixels (an image's texels).
    static Canvas FromPixels(Surface pixels);

    int Width() const;
    int Height() const;
    bool Empty() const { return Width() <= 0; }

    // Sets the pixels of rect (clipped to the picture) to pixel.
    void Fill(PixelRect rect, uint32_t pixel);
    // Records the primitive (its arrays are copied) to be drawn over the
    // picture; texture is what its texture slot shows, or null. The
    // primitive's own texture pointer is not read.
    void Draw(const RasterPrimitive& primitive, const CanvasSnapshot& texture);
    // The current picture, which later writes to this canvas leave alone.
    CanvasSnapshot Snapshot() const { return state_; }
    // The current picture's pixels, drawn now if need be (SnapshotPixels).
    const Surface* Pixels() { return SnapshotPixels(state_); }

private:
    // The state, made this canvas's own before a write.
    CanvasState& Writable();

    CanvasSnapshot state_;
};

}  // namespace headless
