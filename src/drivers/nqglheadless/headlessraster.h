// The headless driver's small software rasteriser for the 2D user
// interface: the screen-space kinds of DrawPrimitive (kind word bit 0x4000)
// are drawn into a target's pixels, so a presented frame (and a screenshot
// of it) shows what the widgets drew. The driver records these draws and
// runs them here only when something reads the pixels (headlesscanvas.h).
//
//   16386  a line strip (each vertex joined to the next), as 16387
//   16385  points: a square of the point size (pixels) about each vertex,
//          in its colour, the texture stretched over it
//   16387  a line of 2 vertices, one pixel wide, in the material colour
//   16388  a fan of 4 vertices (triangles 0 1 2 and 0 2 3), or 3: one
//          triangle
//   16389  a strip of 4 vertices (triangles 0 1 2 and 1 3 2), or 3: one
//          triangle
//   16390  indexed triangles (16-bit indices)
//
// Positions are target pixels (x right, y down). A triangle covers the
// pixels whose centres lie inside it (edges included). Two triangles that
// make one axis-aligned rectangle, with texture coordinates and colours
// that vary linearly across it, are drawn as that rectangle: each pixel
// once, the diagonal included. Its colour is the vertex colour when the
// primitive has colours, else the material's diffuse colour, times the texel
// of texture slot 0 when that texture has 32-bit pixels, blended over the
// target by the resulting alpha. Texels are sampled nearest, coordinates
// wrapped; a sample within a millionth of a texel of a texel edge takes the
// texel after the edge, so rounding in the interpolation never picks between
// the two. Everything outside the target is cut; indices past the vertex
// count and non-finite positions are skipped.
//
// Cost: no division per pixel. A rectangle walks its pixel rows; a triangle
// walks its bounding box stepping three edge functions.
#pragma once

#include <cstdint>

#include "drivers/nqglheadless/headlesssurface.h"

namespace headless {

// What the rasteriser reads of a draw record and its material.
struct RasterPrimitive {
    uint32_t kind;
    int vertexCount;
    const float* positions;   // 3 per vertex
    const float* colours;     // 4 per vertex, or null
    const float* texcoords;   // 2 per vertex, or null
    int indexCount;
    const uint16_t* indices;
    const float* materialColour;   // 4 floats, or null (white)
    const Surface* texture;        // 32-bit texels, or null
    float pointSize = 0;           // points: the edge of each point's square
};

// True for the kinds drawn here.
bool IsScreenSpaceKind(uint32_t kind);
// The number of leading vertices the primitive reads (2 for a line, all of
// a line strip, 3 or 4 for a strip or fan, up to the highest index below
// the vertex count for indexed triangles); 0 when it draws nothing.
int VerticesRead(const RasterPrimitive& p);
// Draws the primitive into target; answers the number of pixels written.
long RasterisePrimitive(Surface& target, const RasterPrimitive& p);

// Calls fn(x, y, colour, data) for every pixel a line or line strip lights,
// in drawing order, with the colour it blends (the colour of the segment's
// first vertex): the pixels RasterisePrimitive draws for it.
using LinePixelFn = void (*)(int x, int y, const float* colour, void* data);
void ForEachLinePixel(const RasterPrimitive& p, int width, int height, LinePixelFn fn, void* data);

// True when every colour the primitive would blend has alpha 0 (without its
// texture), so drawing it changes no pixel.
bool BlendsNothing(const RasterPrimitive& p);
// The pixels of a width x height target that the primitive may write.
PixelRect PrimitiveBounds(const RasterPrimitive& p, int width, int height);
// True when the primitive is one rectangle that leaves every pixel it covers
// opaque whatever was there (colours of alpha 1 and, with textureOpaque, a
// texture of alpha 1 everywhere); *covered is then that pixel rectangle.
bool CoversOpaque(const RasterPrimitive& p, bool textureOpaque, int width, int height, PixelRect* covered);

}  // namespace headless
