// Recorded pictures of the headless render driver (see headlesscanvas.h).
#include "drivers/nqglheadless/headlesscanvas.h"

#include <algorithm>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"

namespace headless {

namespace {

// How deep draws may sample pictures that sample pictures before the
// sampled one is drawn.
constexpr int kStackedSamples = 4;
// A recording may grow to this part of its picture's pixel size, and to at
// least kSmallestBudget, before the picture is drawn; with the recordings
// its draws sample, to the pixel size.
constexpr size_t kBudgetDivisor = 8;
constexpr size_t kSmallestBudget = 64 * 1024;
constexpr int64_t kCullFraction = 256;

}  // namespace

// A 2D draw's arrays as they were when it was recorded, and the picture its
// texture slot showed then. Shared, unchanged, by every state that copies
// the op.
struct RecordedDraw {
    uint32_t kind;
    int vertexCount;
    std::vector<float> positions, colours, texcoords;
    std::vector<uint16_t> indices;
    float materialColour[4];
    bool hasMaterialColour;
    float pointSize;
    CanvasSnapshot texture;

    size_t Bytes() const
    {
        return sizeof *this + (positions.size() + colours.size() + texcoords.size()) * sizeof(float) +
               indices.size() * sizeof(uint16_t);
    }
};

struct CanvasOp {
    PixelRect bounds;   // every pixel it may write
    uint32_t pixel;     // a fill's value
    std::shared_ptr<const RecordedDraw> draw;   // null for a fill
    size_t cost;        // bytes of its own recording
    size_t held;        // bytes of the recording it samples
    int depth;          // how deep reading it samples recorded pictures
};

struct CanvasState {
    int width = 0;
    int height = 0;
    uint32_t basePixel = 0;               // the base when basePixels is null
    std::shared_ptr<Surface> basePixels;  // shared by copies of the state
    bool opaque = false;                  // every pixel's alpha is 255
    bool clear = true;                    // every pixel's alpha is 0
    std::vector<CanvasOp> ops;
    size_t cost = 0;   // the ops' costs
    size_t held = 0;   // the ops' held bytes
    int depth = 0;     // the deepest op's
};

namespace {

bool Contains(const PixelRect& outer, const PixelRect& inner)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

bool IsWhole(const CanvasState& s, const PixelRect& r)
{
    return r.x0 <= 0 && r.y0 <= 0 && r.x1 >= s.width && r.y1 >= s.height;
}

PixelRect Clip(PixelRect r, int width, int height)
{
    r.x0 = std::clamp(r.x0, 0, width);
    r.x1 = std::clamp(r.x1, r.x0, width);
    r.y0 = std::clamp(r.y0, 0, height);
    r.y1 = std::clamp(r.y1, r.y0, height);
    return r;
}

std::shared_ptr<RecordedDraw> Record(const RasterPrimitive& p, const CanvasSnapshot& texture)
{
    auto draw = std::make_shared<RecordedDraw>();
    size_t n = size_t(VerticesRead(p));
    draw->kind = p.kind;
    draw->vertexCount = int(n);
    draw->positions.assign(p.positions, p.positions + n * 3);
    if (p.colours)
        draw->colours.assign(p.colours, p.colours + n * 4);
    if (p.texcoords)
        draw->texcoords.assign(p.texcoords, p.texcoords + n * 2);
    if (p.indices && p.indexCount > 0)
        draw->indices.assign(p.indices, p.indices + p.indexCount);
    draw->hasMaterialColour = p.materialColour != nullptr;
    draw->pointSize = p.pointSize;
    for (int k = 0; k < 4; ++k)
        draw->materialColour[k] = p.materialColour ? p.materialColour[k] : 1;
    draw->texture = texture;
    return draw;
}

RasterPrimitive View(const RecordedDraw& d, const Surface* texture)
{
    auto array = [](const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
    return {d.kind,
            d.vertexCount,
            d.positions.data(),
            array(d.colours),
            array(d.texcoords),
            int(d.indices.size()),
            d.indices.empty() ? nullptr : d.indices.data(),
            d.hasMaterialColour ? d.materialColour : nullptr,
            texture,
            d.pointSize};
}

// Pixels holding the state's base that the state may draw over: its own
// when nothing else holds them, else a copy.
std::shared_ptr<Surface> StartingPixels(const CanvasState& s)
{
    if (s.basePixels && s.basePixels.use_count() == 1)
        return s.basePixels;
    auto pixels = std::make_shared<Surface>(Surface::Zeroed(s.width, s.height));
    if (pixels->Empty())
        return nullptr;
    if (s.basePixels)
        CopySurface(*pixels, *s.basePixels);
    else
        FillSurface(*pixels, pixels->Whole(), s.basePixel);
    return pixels;
}

void Apply(Surface& pixels, const CanvasOp& op)
{
    if (!op.draw) {
        FillSurface(pixels, op.bounds, op.pixel);
        return;
    }
    const Surface* texture = nullptr;
    if (op.draw->texture) {
        texture = SnapshotPixels(op.draw->texture);
        if (!texture)
            return;   // logged; drawn without it the texels would be wrong
    }
    RasterisePrimitive(pixels, View(*op.draw, texture));
}

// Draws the state's ops over its base; the state keeps the result as its
// base. The picture is the same before and after, so this is done on
// shared states too.
const Surface* Resolve(CanvasState& s)
{
    if (s.width <= 0)
        return nullptr;
    if (s.basePixels && s.ops.empty())
        return s.basePixels.get();
    PixelWorkTimer timer;
    std::shared_ptr<Surface> pixels = StartingPixels(s);
    if (!pixels) {
        Log("Headless: no memory to draw a %dx%d picture\n", s.width, s.height);
        return nullptr;
    }
    for (const CanvasOp& op : s.ops)
        Apply(*pixels, op);
    s.basePixels = std::move(pixels);
    std::vector<CanvasOp>().swap(s.ops);
    s.cost = 0;
    s.held = 0;
    s.depth = 0;
    return s.basePixels.get();
}

size_t PixelBytes(const CanvasState& s) { return std::max(kSmallestBudget, size_t(s.width) * size_t(s.height) * 4); }

// What the state's own recording may grow to.
size_t Budget(const CanvasState& s) { return std::max(kSmallestBudget, PixelBytes(s) / kBudgetDivisor); }

bool OverBudget(const CanvasState& s) { return s.cost > Budget(s) || s.cost + s.held > PixelBytes(s); }

// Drops the ops that lie inside covered. Only a rectangle of at least
// 1/kCullFraction of the picture looks, so many small opaque quads do not
// make recording quadratic.
void Cull(CanvasState& s, const PixelRect& covered)
{
    int64_t area = int64_t(covered.x1 - covered.x0) * (covered.y1 - covered.y0);
    if (area * kCullFraction < int64_t(s.width) * s.height)
        return;
    size_t before = s.ops.size();
    std::erase_if(s.ops, [&covered](const CanvasOp& o) { return Contains(covered, o.bounds); });
    if (s.ops.size() == before)
        return;
    s.cost = 0;
    s.held = 0;
    s.depth = 0;
    for (const CanvasOp& o : s.ops) {
        s.cost += o.cost;
        s.held += o.held;
        s.depth = std::max(s.depth, o.depth);
    }
}

// Adds op; covered, when given, is a rectangle the op leaves opaque.
void Append(CanvasState& s, CanvasOp op, const PixelRect* covered)
{
    if (covered && IsWhole(s, *covered)) {
        s.ops.clear();
        s.basePixels.reset();
        s.basePixel = 0;
        s.opaque = true;
        s.clear = false;
        s.cost = 0;
        s.held = 0;
        s.depth = 0;
    } else if (covered) {
        Cull(s, *covered);
    }
    s.cost += op.cost;
    s.held += op.held;
    s.depth = std::max(s.depth, op.depth);
    s.ops.push_back(std::move(op));
    if (OverBudget(s))
        Resolve(s);
}

// True when every pixel's alpha is `alpha`.
bool AllAlpha(const Surface& pixels, uint32_t alpha)
{
    const auto* p = reinterpret_cast<const uint32_t*>(pixels.memory.Data());
    size_t n = size_t(pixels.width) * size_t(pixels.height);
    return std::all_of(p, p + n, [alpha](uint32_t pixel) { return (pixel >> 24) == alpha; });
}

}  // namespace

const Surface* SnapshotPixels(const CanvasSnapshot& snapshot)
{
    return snapshot ? Resolve(*snapshot) : nullptr;
}

bool SnapshotHasPixels(const CanvasSnapshot& snapshot) { return snapshot && snapshot->basePixels; }

Canvas Canvas::Blank(int width, int height)
{
    Canvas canvas;
    if (width > 0 && height > 0) {
        canvas.state_ = std::make_shared<CanvasState>();
        canvas.state_->width = width;
        canvas.state_->height = height;
    }
    return canvas;
}

Canvas Canvas::FromPixels(Surface pixels)
{
    Canvas canvas = Blank(pixels.width, pixels.height);
    if (canvas.state_ && !pixels.Empty()) {
        canvas.state_->opaque = AllAlpha(pixels, 0xff);
        canvas.state_->clear = AllAlpha(pixels, 0);
        canvas.state_->basePixels = std::make_shared<Surface>(std::move(pixels));
    }
    return canvas;
}

int Canvas::Width() const { return state_ ? state_->width : 0; }

int Canvas::Height() const { return state_ ? state_->height : 0; }

CanvasState& Canvas::Writable()
{
    if (state_.use_count() > 1)
        state_ = std::make_shared<CanvasState>(*state_);
    return *state_;
}

void Canvas::Fill(PixelRect rect, uint32_t pixel)
{
    if (!state_)
        return;
    rect = Clip(rect, state_->width, state_->height);
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1)
        return;
    bool opaque = (pixel >> 24) == 0xff, clear = (pixel >> 24) == 0;
    if (IsWhole(*state_, rect)) {
        auto blank = std::make_shared<CanvasState>();
        blank->width = state_->width;
        blank->height = state_->height;
        blank->basePixel = pixel;
        blank->opaque = opaque;
        blank->clear = clear;
        state_ = std::move(blank);
        return;
    }
    CanvasState& s = Writable();
    Append(s, CanvasOp{rect, pixel, nullptr, sizeof(CanvasOp), 0, 0}, opaque ? &rect : nullptr);
    s.opaque = s.opaque && opaque;
    s.clear = s.clear && clear;
}

void Canvas::Draw(const RasterPrimitive& primitive, const CanvasSnapshot& texture)
{
    // A draw whose every colour, or whose texture, has alpha 0 blends nothing.
    if (!state_ || BlendsNothing(primitive) || (texture && texture->clear))
        return;
    PixelRect bounds = PrimitiveBounds(primitive, state_->width, state_->height);
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1)
        return;
    // A sampled picture deep in samples, or with a large recording of its
    // own, is drawn first: its ops cost what they cover, where drawing this
    // canvas later over budget would shade every pixel this draw covers
    // (a frame presented from a target that is never cleared).
    if (texture && (texture->depth >= kStackedSamples ||
                    (!texture->ops.empty() && texture->cost + texture->held > Budget(*texture))))
        SnapshotPixels(texture);
    PixelRect covered;
    bool covers = CoversOpaque(primitive, !texture || texture->opaque, state_->width, state_->height, &covered);
    std::shared_ptr<RecordedDraw> draw = Record(primitive, texture);
    size_t cost = draw->Bytes() + sizeof(CanvasOp), held = texture ? texture->cost + texture->held : 0;
    int depth = texture && !texture->ops.empty() ? texture->depth + 1 : 0;
    CanvasState& s = Writable();
    Append(s, CanvasOp{bounds, 0, std::move(draw), cost, held, depth}, covers ? &covered : nullptr);
    s.clear = false;
}

}  // namespace headless
