// The headless driver's small software rasteriser for the 2D user
// interface: the screen-space kinds of DrawPrimitive (kind word bit 0x4000)
// are drawn into the current target's pixels, so the presented frame (and a
// screenshot of it) shows what the widgets drew.
//
//   16387  a line of 2 vertices, one pixel wide, in the material colour
//   16389  a strip of 4 vertices (triangles 0 1 2 and 1 3 2)
//   16390  indexed triangles (16-bit indices)
//
// Positions are target pixels (x right, y down). A triangle covers the
// pixels whose centres lie inside it (edges included). Its colour is the
// vertex colour when the primitive has colours, else the material's diffuse
// colour, times the texel of texture slot 0 when that texture has 32-bit
// pixels (nearest texel, coordinates wrapped), blended over the target by
// the resulting alpha. Everything outside the target is cut; indices past
// the vertex count and non-finite positions are skipped.
#pragma once

#include <cstdint>
#include <functional>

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
};

// True for the kinds drawn here.
bool IsScreenSpaceKind(uint32_t kind);
// Draws the primitive into target; answers the number of pixels written.
long RasterisePrimitive(Surface& target, const RasterPrimitive& p);

}  // namespace headless
