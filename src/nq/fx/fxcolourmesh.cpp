// Vertex-coloured backdrop meshes (declared in fxcolourmesh.h).
#include "nq/fx/fxcolourmesh.h"

#include <cstring>
#include <utility>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Byte stride of one vertex and the format code passed to CreateVertexBuffer.
struct VertexLayout {
    int stride;
    int format;
};
constexpr VertexLayout kWithTexCoords = {24, 322};
constexpr VertexLayout kPlain = {16, 66};

uint8_t ColourByte(float v)
{
    // Clamps to [0, 1], then scales and truncates: 0.5 becomes 127 and 2.0 becomes 255.
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return uint8_t(v * 255.0f);
}

void WriteVertices(const NQPrimitive* p, uint8_t* out, const VertexLayout& layout, bool bgr)
{
    const NQTriangleArray& t = p->data.trianglearray;
    for (int i = 0; i < p->count; ++i, out += layout.stride) {
        // The position is 12 bytes at offset 0, the colour bytes at 12, and the texture coordinate
        // at 16 only in the 24-byte layout.
        memcpy(out, t.vertex + 3 * i, 12);
        const float* c = t.colour + 4 * i;
        uint8_t rgba[4] = {ColourByte(c[0]), ColourByte(c[1]), ColourByte(c[2]), ColourByte(c[3])};
        if (bgr)
            std::swap(rgba[0], rgba[2]);
        memcpy(out + 12, rgba, 4);
        if (layout.stride == kWithTexCoords.stride)
            memcpy(out + 16, t.texcoord + 2 * i, 8);
    }
}

// A buffer that cannot be made or filled stays null or as it is.
void MakeBindingBuffers(NQGL* gl, NQOPrimitive* binding, const VertexLayout& layout)
{
    const NQPrimitive* p = binding->primitive;
    const NQTriangleArray& t = p->data.trianglearray;
    binding->vertexbuffer = nullptr;
    binding->indexbuffer = nullptr;
    // With no renderer, no vertices, no colours, or no texture coordinates when the layout needs
    // them, both buffers stay null.
    if (!gl || p->count <= 0 || !t.colour || (layout.stride == kWithTexCoords.stride && !t.texcoord))
        return;
    const bool bgr = gl->GetState(NQGL_STATE_PARTICLE_EFFECTS) != 0;
    binding->vertexbuffer = gl->CreateVertexBuffer(p->count, layout.stride, layout.format, 0);
    void* data = nullptr;
    if (binding->vertexbuffer && binding->vertexbuffer->BeginUpdate(0, p->count * layout.stride, &data, 0) && data) {
        WriteVertices(p, static_cast<uint8_t*>(data), layout, bgr);
        binding->vertexbuffer->EndUpdate();
    }
    // Indices are 16-bit, so the byte size is twice the index count. The index buffer is built
    // even if the vertex fill failed.
    const int bytes = t.numindices * 2;
    binding->indexbuffer = gl->CreateIndexBuffer(bytes, 2, 0);
    data = nullptr;
    if (binding->indexbuffer && binding->indexbuffer->BeginUpdate(0, bytes, &data, 0) && data) {
        memcpy(data, t.index, size_t(bytes));
        binding->indexbuffer->EndUpdate();
    }
}

} // namespace

void ColourMesh::Draw(NQGL* gl, int second)
{
    // A nonzero second selects m_second, otherwise m_opaque.
    for (const NQOPrimitive* binding : second ? m_second : m_opaque)
        gl->DrawBuffers(binding->vertexbuffer, binding->indexbuffer, binding->primitive, 1);
}

void ColourMesh::CreateBuffers()
{
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    // Both lists are rebuilt with the layout fixed at construction. Without a renderer every
    // binding ends with null buffers.
    for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second})
        for (NQOPrimitive* binding : *list)
            MakeBindingBuffers(gl, binding, withTexCoords ? kWithTexCoords : kPlain);
}
