// Edge lines: the radar sweep that shows the triangle edges of objects
// beyond the fog. Each vertex gets a weight w = facing x ramp:
//   ramp   t = (d - start) / (middle - start)     for d < middle
//            = 1 - (d - middle) / (far - middle)  beyond, clamped to [0, 1]
//   facing f = ((F'.W - F'.E) / d + 1) / 2, 0 behind the sweep plane A'
// with E the eye of view 2, A = E x F, and A', F' turned about the up vector
// by the spin angle. Every edge with w_a + w_b > 0 becomes a line of grey
// vertices whose alpha is the weight; lines collect in one batch of 8192
// vertices, drawn in world space.
#include <algorithm>
#include <cmath>
#include <vector>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supermat.h"

namespace {

constexpr int kBatchVertices = 8192;
constexpr size_t kScratchStep = 1024;

NQMaterial MakeLineMaterial()
{
    NQMaterial m{};
    std::fill(m.diffuse, m.diffuse + 4, 1.0f);
    m.flags = 0x4025;
    return m;
}

// Game thread only, alive for the process.
struct EdgeLines {
    NQMaterial material = MakeLineMaterial();
    NQPrimitive* batch = nullptr;
    int used = 0;
    std::vector<float> world;   // three floats per vertex
    std::vector<float> weight;  // one per vertex
    float start = 0, middle = 0, far = 0;

    NQPrimitive* Batch()
    {
        if (!batch) {
            batch = NewPrimitive(NQPRIM_LINES, kBatchVertices, 0, true);
            batch->material = &material;
        }
        return batch;
    }
};

EdgeLines& Edges()
{
    static EdgeLines* edges = new EdgeLines;  // never freed: drawing may run at exit
    return *edges;
}

float g_spinAngle = 0;

void Reserve(size_t vertices)
{
    EdgeLines& e = Edges();
    if (e.weight.size() >= vertices)
        return;
    size_t size = (vertices + kScratchStep - 1) / kScratchStep * kScratchStep;
    e.world.resize(size * 3);
    e.weight.resize(size);
}

GVector WorldVertex(const float* v, const Matrix3& r, const GVector& scale, const GVector& position)
{
    GVector s = {v[0] * scale.x, v[1] * scale.y, v[2] * scale.z};
    return {r.m[0] * s.x + r.m[3] * s.y + r.m[6] * s.z + position.x,
            r.m[1] * s.x + r.m[4] * s.y + r.m[7] * s.z + position.y,
            r.m[2] * s.x + r.m[5] * s.y + r.m[8] * s.z + position.z};
}

float Ramp(float d, const EdgeLines& e)
{
    float t = d < e.middle ? (d - e.start) / (e.middle - e.start) : 1 - (d - e.middle) / (e.far - e.middle);
    return std::clamp(t, 0.0f, 1.0f);
}

struct Sweep {
    GVector eye, side, forward;
};

Sweep CurrentSweep(NQGL* gl)
{
    GVector eye, direction, up;
    gl->GetCamera(2, &eye, &direction, &up);
    Sweep s;
    s.eye = eye;
    RotateGVectorAxisAngle(&s.side, Cross(eye, direction), up, g_spinAngle);
    RotateGVectorAxisAngle(&s.forward, direction, up, g_spinAngle);
    return s;
}

float Weight(const GVector& w, const Sweep& s, const EdgeLines& e)
{
    float d = Length(w - s.eye);
    float f = d > 0 ? ((Dot(s.forward, w) - Dot(s.forward, s.eye)) / d + 1) * 0.5f : 0;
    if (f < 0 || Dot(s.side, w) - Dot(s.side, s.eye) < 0)
        f = 0;
    return f * Ramp(d, e);
}

void AppendVertex(EdgeLines& e, int index)
{
    NQLineArray& lines = e.Batch()->data.linearray;
    std::copy(&e.world[size_t(index) * 3], &e.world[size_t(index) * 3] + 3, lines.position + e.used * 3);
    float* colour = lines.colour + e.used * 4;
    colour[0] = colour[1] = colour[2] = 0.5f;
    colour[3] = e.weight[size_t(index)];
    ++e.used;
}

void AppendEdge(NQGL* gl, EdgeLines& e, int a, int b)
{
    if (e.weight[size_t(a)] + e.weight[size_t(b)] <= 0)
        return;
    AppendVertex(e, a);
    AppendVertex(e, b);
    if (e.used >= kBatchVertices)
        FlushEdgeLines(gl);
}

} // namespace

void DrawEdgeLines(NQGL* gl, const NQPrimitive* prim, NQMeshObject* object)
{
    const NQTriangleArray& t = prim->data.trianglearray;
    if (prim->count <= 0 || !t.vertex || !t.index || !object)
        return;
    EdgeLines& e = Edges();
    Reserve(size_t(prim->count));
    GVector position;
    Quaternion orientation = {0, 0, 0, 1};
    NQ3DObject::GetWorldTransform(object, &position, &orientation);
    Matrix3 r;
    QuatToMatrix3(&r, orientation);
    GVector scale = (object->m_flags & NQ3D_SCALED) ? object->m_scale : GVector{1, 1, 1};
    Sweep sweep = CurrentSweep(gl);
    for (int i = 0; i < prim->count; ++i) {
        GVector w = WorldVertex(t.vertex + i * 3, r, scale, position);
        std::copy(&w.x, &w.x + 3, &e.world[size_t(i) * 3]);
        e.weight[size_t(i)] = Weight(w, sweep, e);
    }
    for (int i = 0; i + 2 < t.numindices; i += 3) {
        int a = t.index[i], b = t.index[i + 1], c = t.index[i + 2];
        if (a >= prim->count || b >= prim->count || c >= prim->count)
            continue;  // an index beyond the vertices: the triangle is dropped
        AppendEdge(gl, e, a, b);
        AppendEdge(gl, e, b, c);
        AppendEdge(gl, e, c, a);
    }
}

void FlushEdgeLines(NQGL* gl)
{
    EdgeLines& e = Edges();
    if (e.used == 0)
        return;
    NQPrimitive* batch = e.Batch();
    batch->count = e.used;
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->DrawPrimitive(batch, 1);
    e.used = 0;
    gl->PopMatrix();
}

void ResetEdgeLines()
{
    Edges().used = 0;
}

size_t EdgeLineScratchCapacity()
{
    return Edges().weight.size();
}

NQMaterial* EdgeLineMaterial()
{
    return &Edges().material;
}

void SetEdgeLineDistances(float start, float middle, float far)
{
    EdgeLines& e = Edges();
    e.start = start;
    e.middle = middle;
    e.far = far;
}

float GetSpinAngle()
{
    return g_spinAngle;
}

void SetSpinAngle(float radians)
{
    g_spinAngle = radians;
}
