// Making and freeing primitive records.
#include "nq/supervisor/nqprimitive.h"

#include <cstdio>
#include <cstring>

#include "nq/kernel/nqmalloc.h"

namespace {

// Allocates count * perVertex floats; for example, count 100 with perVertex 3 is 1200 bytes.
float* Floats(int count, int perVertex)
{
    return static_cast<float*>(NQMalloc(sizeof(float) * size_t(count) * size_t(perVertex)));
}

void FreeArray(void* slot)
{
    // slot is the address of a pointer field; after the free the field is set to null.
    void** pointer = static_cast<void**>(slot);
    NQFree(*pointer);
    *pointer = nullptr;
}

} // namespace

// Negative counts become 0. Point records get positions and defaultsize 1.0; other kinds,
// including NQPRIM_POINTS8, get no arrays.
NQPrimitive* NewPrimitive(int kindWord, int count, int numIndices, bool optional)
{
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->kind = uint32_t(kindWord);
    p->count = count < 0 ? 0 : count;
    count = p->count;
    switch (p->Kind()) {
    case NQPRIM_LINES0:
    case NQPRIM_LINE_STRIP:
    case NQPRIM_LINES:
        p->data.linearray.position = Floats(count, 3);
        if (optional)
            p->data.linearray.colour = Floats(count, 4);
        break;
    case NQPRIM_POINTS:
        p->data.texturedpoint.position = Floats(count, 3);
        p->data.texturedpoint.defaultsize = 1.0f;
        break;
    case NQPRIM_STRIP4:
    case NQPRIM_STRIP:
    case NQPRIM_TRIANGLES:
    case NQPRIM_INDEXED_STRIP: {
        NQTriangleArray& t = p->data.trianglearray;
        t.vertex = Floats(count, 3);
        t.texcoord = Floats(count, 2);
        if (optional)
            t.normal = Floats(count, 3);
        // Within this case, this selects triangle lists and indexed strips, the two kinds with an
        // index array.
        if (p->Kind() >= NQPRIM_TRIANGLES) {
            t.numindices = numIndices < 0 ? 0 : numIndices;
            t.index = static_cast<uint16_t*>(NQMalloc(sizeof(uint16_t) * size_t(t.numindices)));
        }
        break;
    }
    default:
        break;
    }
    return p;
}

void NQPrimitive::FreeData(NQPrimitive* p)
{
    switch (p->Kind()) {
    case NQPRIM_POINTS:
    case NQPRIM_POINTS8:
        FreeArray(&p->data.texturedpoint.color);
        FreeArray(&p->data.texturedpoint.size);
        FreeArray(&p->data.texturedpoint.position);
        FreeArray(&p->data.texturedpoint.extra);
        break;
    case NQPRIM_TRIANGLES:
    case NQPRIM_INDEXED_STRIP:
        // Triangle kinds free their index array, then fall through to the strip case. This works
        // because NQTriangleArray begins with the same four pointers as NQTriangleStrip.
        FreeArray(&p->data.trianglearray.index);
        p->data.trianglearray.numindices = 0;
        [[fallthrough]];
    case NQPRIM_STRIP4:
    case NQPRIM_STRIP:
        FreeArray(&p->data.strip.vertex);
        FreeArray(&p->data.strip.colour);
        FreeArray(&p->data.strip.texcoord);
        FreeArray(&p->data.strip.normal);
        break;
    case NQPRIM_LINES0:
    case NQPRIM_LINE_STRIP:
    case NQPRIM_LINES:
        FreeArray(&p->data.linearray.position);
        FreeArray(&p->data.linearray.colour);
        break;
    default:
        printf("NQPrimitive::FreeData: Unknown primitive %d\n", int(p->kind));
        fflush(stdout);
        break;
    }
    p->count = 0;
}
