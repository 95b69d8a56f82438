// The render-command proxy's material and draw records. Each record carries
// copies of everything the driver will read, so the game thread may change
// or free its primitives and materials as soon as the call returns.
//
// DrawPrimitive record, from its offset 16:
//
//   0  64  the primitive with material 0 and each array pointer replaced by
//          the array's length in bytes (0 when absent); kinds 1 and 8 keep
//          their default size, kinds 6 and 7 their index count
//  64   4  the second argument
//  72   -  payload: positions (12 per vertex), colours (16), then by kind
//          1, 8: sizes (4), a further value per point (4)
//          4, 5: texture coordinates (8, or 16 with bit 13), normals (12)
//          6, 7: indices (2 per index, padded to 4), texture coordinates,
//                normals; the record has 4 bytes more for the padding
//
// DrawBuffers record: vertex and index buffer proxies, the primitive with
// only its kind, vertex count and index count, the instance count, and,
// without an index buffer, the primitive's 16-bit indices.
#include <cstring>

#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"
#include "nq/supervisor/nqgl_proxy_objects.h"

namespace {

// The material's texture slots in slot order, named as the assertions name
// them.
const char* const kLoadedAssertions[8] = {
    "mat->texturemap ? mat->texturemap->IsLoaded() : true",
    "mat->bumpmap ? mat->bumpmap->IsLoaded() : true",
    "mat->envmap ? mat->envmap->IsLoaded() : true",
    "mat->illummap ? mat->illummap->IsLoaded() : true",
    "mat->texture5 ? mat->texture5->IsLoaded() : true",
    "mat->texture6 ? mat->texture6->IsLoaded() : true",
    "mat->texture7 ? mat->texture7->IsLoaded() : true",
    "mat->texture8 ? mat->texture8->IsLoaded() : true",
};

int Kind(const NQProxyPrimitive& p) { return int(p.kind & 0xFF); }
bool IsIndexed(int kind) { return kind == 6 || kind == 7; }
bool IsPointSprite(int kind) { return kind == 1 || kind == 8; }

uint32_t IndexCount(const NQProxyPrimitive& p)
{
    int32_t count;
    std::memcpy(&count, &p.third, sizeof count);
    return uint32_t(count) & 0x7FFFFFFFu;
}

// One array of the payload: where the primitive keeps its pointer, and its
// length in bytes.
struct PayloadArray {
    void* NQProxyPrimitive::*slot;
    uint64_t bytes;
};

// The arrays of p in payload order; returns how many. Absent arrays have
// length 0.
int PayloadArrays(const NQProxyPrimitive& p, PayloadArray (&out)[5])
{
    uint64_t n = p.count > 0 ? uint64_t(p.count) : 0;
    auto length = [](const void* array, uint64_t bytes) { return array ? bytes : 0; };
    int k = Kind(p);
    int count = 0;
    out[count++] = {&NQProxyPrimitive::positions, length(p.positions, 12 * n)};
    out[count++] = {&NQProxyPrimitive::colours, length(p.colours, 16 * n)};
    if (IsPointSprite(k)) {
        out[count++] = {&NQProxyPrimitive::normals, length(p.normals, 4 * n)};
        out[count++] = {&NQProxyPrimitive::third, length(p.third, 4 * n)};
        return count;
    }
    if (IsIndexed(k))
        out[count++] = {&NQProxyPrimitive::indices, length(p.indices, (uint64_t(IndexCount(p)) * 2 + 3) & ~3ull)};
    if (k == 4 || k == 5 || IsIndexed(k)) {
        uint64_t texcoordBytes = (p.kind & NQPRIM_TWO_TEXCOORD_SETS) ? 16 : 8;
        out[count++] = {&NQProxyPrimitive::texcoords, length(p.texcoords, texcoordBytes * n)};
        out[count++] = {&NQProxyPrimitive::normals, length(p.normals, 12 * n)};
    }
    return count;
}

// The bytes of an array to copy: the index array holds 2 bytes per index,
// the padding after it is not read.
uint64_t SourceBytes(const NQProxyPrimitive& p, const PayloadArray& a)
{
    return a.slot == &NQProxyPrimitive::indices ? uint64_t(IndexCount(p)) * 2 : a.bytes;
}

struct DrawArgs {
    NQProxyPrimitive primitive;
    int32_t arg;
    int32_t unused;
};

static_assert(sizeof(DrawArgs) == 72, "payload follows at record offset 88");

void ReplayDrawPrimitive(NQGL* driver, void* args)
{
    DrawArgs a = NQReadRecord<DrawArgs>(args);
    PayloadArray arrays[5];
    int count = PayloadArrays(a.primitive, arrays);
    uint8_t* at = static_cast<uint8_t*>(args) + sizeof a;
    for (int i = 0; i < count; ++i) {
        uint64_t bytes;
        std::memcpy(&bytes, &(a.primitive.*arrays[i].slot), sizeof bytes);
        a.primitive.*arrays[i].slot = bytes ? at : nullptr;
        at += bytes;
    }
    driver->DrawPrimitive(reinterpret_cast<NQPrimitive*>(&a.primitive), a.arg);
}

// The replay finds each array's length in its pointer slot.
void SetLengths(NQProxyPrimitive* copy, const PayloadArray* arrays, int count)
{
    for (int i = 0; i < count; ++i)
        std::memcpy(&(copy->*arrays[i].slot), &arrays[i].bytes, sizeof arrays[i].bytes);
}

struct BuffersArgs {
    NQGLVB_Proxy* vertices;
    NQGLIB_Proxy* indices;
    NQProxyPrimitive primitive;
    int32_t instances;
    int32_t inlineIndices;  // bytes of indices after the arguments
};

static_assert(sizeof(BuffersArgs) == 88, "inline indices follow at record offset 104");

void ReplayDrawBuffers(NQGL* driver, void* args)
{
    BuffersArgs a = NQReadRecord<BuffersArgs>(args);
    if (!a.vertices->driverBuffer)
        return;
    if (a.indices)
        a.primitive.indices = a.indices->dataCopy;
    else if (a.inlineIndices)
        a.primitive.indices = static_cast<uint8_t*>(args) + sizeof a;
    driver->DrawBuffers(a.vertices->driverBuffer, a.indices ? a.indices->driverBuffer : nullptr,
                        reinterpret_cast<NQPrimitive*>(&a.primitive), a.instances);
}

void ReplaySetMaterial(NQGL* driver, void* args)
{
    driver->SetMaterial(static_cast<NQMaterial*>(args));
}

} // namespace

// A texture without a handle is loaded first; one that stays without is an
// invariant failure.
int NQGL_Proxy::SetMaterial(NQMaterial* material)
{
    material_ = material;
    if (!material)
        return -1;
    NQProxyMaterial copy;
    std::memcpy(&copy, material, sizeof copy);
    for (int i = 0; i < 8; ++i) {
        NQTexture* texture = material->*NQMaterial::kSlots[i];
        if (texture && !texture->GetHandle())
            NQAssertFail(kLoadedAssertions[i], kNQProxySource, __LINE__);
        copy.textures[i] = texture ? texture->handle : nullptr;
    }
    AppendCopy(ReplaySetMaterial, copy);
    return 0;
}

// Counts the draw, copies the primitive and makes its material current when
// none is.
void NQGL_Proxy::StartDraw(NQPrimitive* primitive, NQProxyPrimitive* copy)
{
    ++drawCalls_;
    std::memcpy(copy, primitive, sizeof *copy);
    if (!material_)
        SetMaterial(static_cast<NQMaterial*>(copy->material));
}

void NQGL_Proxy::DrawPrimitive(NQPrimitive* primitive, int arg)
{
    if (!primitive)
        return;
    NQProxyPrimitive p;
    StartDraw(primitive, &p);
    PayloadArray arrays[5];
    int count = PayloadArrays(p, arrays);
    // The 4 bytes more of an indexed primitive cover the index padding.
    uint64_t payload = 0;
    for (int i = 0; i < count; ++i)
        payload += SourceBytes(p, arrays[i]);
    uint64_t size = NQRecordSize(sizeof(DrawArgs) + payload + (IsIndexed(Kind(p)) ? 4 : 0));
    auto* at = static_cast<uint8_t*>(AppendRecord(ReplayDrawPrimitive, size));
    DrawArgs args = {p, arg, 0};
    args.primitive.material = nullptr;
    SetLengths(&args.primitive, arrays, count);
    std::memcpy(at, &args, sizeof args);
    at += sizeof args;
    for (int i = 0; i < count; ++i) {
        if (arrays[i].bytes)
            std::memcpy(at, p.*arrays[i].slot, size_t(SourceBytes(p, arrays[i])));
        at += arrays[i].bytes;
    }
}

void NQGL_Proxy::DrawBuffers(NQGLVB* vertices, NQGLIB* indices, NQPrimitive* primitive, int instances)
{
    if (!vertices && !indices) {
        DrawPrimitive(primitive, instances);
        return;
    }
    if (!vertices)
        NQ_PROXY_REFUSED();
    if (!primitive)
        return;
    NQProxyPrimitive p;
    StartDraw(primitive, &p);
    BuffersArgs args = {};
    args.vertices = static_cast<NQGLVB_Proxy*>(vertices);
    args.indices = static_cast<NQGLIB_Proxy*>(indices);
    args.primitive.kind = p.kind;
    args.primitive.count = p.count;
    bool inlineIndices = IsIndexed(Kind(p)) && !indices && p.indices;
    if (IsIndexed(Kind(p)))
        args.primitive.third = p.third;
    args.instances = instances;
    uint64_t indexBytes = inlineIndices ? uint64_t(IndexCount(p)) * 2 : 0;
    args.inlineIndices = int32_t(indexBytes != 0);
    auto* at = static_cast<uint8_t*>(AppendRecord(ReplayDrawBuffers, NQRecordSize(sizeof args + indexBytes)));
    std::memcpy(at, &args, sizeof args);
    if (indexBytes)
        std::memcpy(at + sizeof args, p.indices, size_t(indexBytes));
}
