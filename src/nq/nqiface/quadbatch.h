// 2D quad batches: the quads of a text (or any run of small textured quads)
// collected per texture, each batch one indexed triangle list with a colour
// per vertex, handed to the render driver in one DrawPrimitive call.
//
//   QuadBatchList   clip rectangle, pen, batches in drawing order (owned)
//   QuadBatch       draw record (kind 0x4006), own material (texture slot 0,
//                   flags 45), built flag, positions (x, y, 0), 16-bit
//                   indices, texture coordinates, colours RGBA
//
// Only the last batch of a list is reused, so a change of texture starts a
// new batch and the drawing order is kept. An emptied list keeps its batches
// aside with the capacity of their arrays, and new batches are taken from
// there first: a text laid out again allocates nothing. A batch stays below 65534
// vertices: GetBatch opens a new one once 65530 are reached, so its indices
// fit 16 bits. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class NQGL;

// The draw-record kind word of a batch: indexed triangles in screen pixels.
constexpr uint32_t kQuadBatchKind = 16390;
constexpr int kQuadBatchMaxVertices = 65530;

// The colour a text draws with, and the one its colour codes saved.
struct QuadColor {
    float current[4];
    float saved[4];
};

struct QuadBatch {
    NQPrimitive primitive;
    NQMaterial material;
    uint8_t built;
    std::vector<float> positions;   // 3 per vertex
    std::vector<uint16_t> indices;
    std::vector<float> texcoords;   // 2 per vertex
    std::vector<float> colours;     // 4 per vertex

    int VertexCount() const { return static_cast<int>(positions.size() / 3); }
};

struct QuadBatchList {
    float clip[4] = {0, 0, 0, 0};   // x0, y0, x1, y1
    float pen[2] = {0, 0};
    std::vector<std::unique_ptr<QuadBatch>> batches;
    // Batches of earlier fillings, their arrays empty but not freed; the
    // next one to reuse is the last.
    std::vector<std::unique_ptr<QuadBatch>> spare;

    // Empties the list: every batch is emptied and set aside for reuse.
    void Clear();
};

// The last batch when it uses texture and holds fewer than 65530 vertices,
// else a new batch appended to the list.
QuadBatch* GetBatch(QuadBatchList* list, NQTexture* texture);
// Material zeroed with texture in slot 0 and flags 45; record pointing at the
// material with kind 16390; arrays emptied (their capacity kept).
void Init(QuadBatch* batch, NQTexture* texture);
// Appends the quad (x0, y0)-(x1, y1) with its texture rectangle, cut at clip
// (x0, y0, x1, y1), in the colour. False, with nothing added, when the
// colour's alpha is 0 or less or the cut quad is empty; edges that meet are
// kept.
bool AddQuad(QuadBatch* batch, const float* colour, const float* clip, float x0, float y0, float x1, float y1,
             float u0, float v0, float u1, float v1);
// Points the draw record at the arrays (null for empty ones).
void Build(QuadBatch* batch);
// Builds when needed (also after quads were added since the last build) and
// draws the batch when it has vertices.
void DrawBatch(QuadBatch* batch, NQGL* gl);
void DrawAll(QuadBatchList* list, NQGL* gl);
// Frees the four arrays.
void Destroy(QuadBatch* batch);
