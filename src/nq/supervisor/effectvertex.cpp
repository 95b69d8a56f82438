// Vertex-program effects: the vertex parameter set and its values, and the
// vertex and index buffers built for mesh primitives, with the tangent space
// of the bump-mapping layouts.
//
// Vertex layouts (32-bit floats):
//
//   code      stride  per vertex
//   0x112     32      position 3, normal 3, texcoord 2
//   0x212     40      position 3, normal 3, texcoord 2, second texcoord 2
//   0x140312  56      position 3, normal 3, texcoord 2, tangent 3, binormal 3
//   0x500412  64      position 3, normal 3, texcoord 2, second texcoord 2,
//                     tangent 3, binormal 3
//   0x142     24      position 3, colour 32 bits (0xffffffff), texcoord 2
//
// Index buffers hold the primitive's 16-bit indices unchanged.
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Names in parameter order; the instance arrays are looked up by their own
// rule and kLight0VecV has a second name.
const char* const kVertexNames[] = {
    "ModelViewProj_matrix", "ModelView_matrix", "View_matrix", "Proj_matrix", "ModelViewProj_matrix_Right",
    "ModelView_matrix_Right", "stereoInfo", "Model_matrix", "ModelInverseTranspose_matrix",
    nullptr, nullptr,
    "View0ToLight_matrix", "View1ToLight_matrix", "View2ToLight_matrix", "View3ToLight_matrix",
    "light0VecO", "light0Vec", "light0VecW", "light0color", "light1VecO", "light1VecV", "light1VecW", "light1color",
    "diffuseMaterial", "specularMaterial", "illumMaterial", "ambientcolor", "eyePosO", "eyePosW", "time", "foginfo",
    "fogcolor", "refractionSourceScale",
};
// The two null entries sit between ModelInverseTranspose_matrix and View0ToLight_matrix, at the
// instance-array positions. AcquireParameters looks those up through LookupInstanceArrays and
// never by name from this table.
static_assert(sizeof kVertexNames / sizeof kVertexNames[0] == NQBaseVPEffect::kParamCount, "one name per parameter");
// Usage keeps one bit per parameter, so the parameter count cannot pass 64.
static_assert(NQBaseVPEffect::kParamCount <= 64, "usage is a 64-bit set");

// The array size looked up for a program that draws one instance at a time.
constexpr int kSingleArraySize = 32;

// Shader clock shared by every effect and thread, and not tied to wall time. Each ApplyScene that
// writes time adds 0.001 and sends the new value, so three such draws starting from 0 send 0.001,
// 0.002 and 0.003.
std::atomic<float> g_time{0.0f};

// The light in a driver slot: its position (a direction for a directional
// light) and colour; (0, 1, 0) and black for an empty slot.
struct SlotLight {
    GVector vector = {0, 1, 0};
    GVector colour = {0, 0, 0};
};

// Only the first three colour components are copied. A slot where GetLight returns null keeps the
// defaults.
SlotLight LightInSlot(NQGL* gl, int slot)
{
    SlotLight out;
    if (NQLight* light = gl->GetLight(slot)) {
        out.vector = light->m_position;
        out.colour = {light->m_colour[0], light->m_colour[1], light->m_colour[2]};
    }
    return out;
}

// Applies the model matrix's transposed rotation to v and then normalises. For a model without
// scale this brings a world direction into object space; a zero vector stays zero.
GVector ObjectSpace(const Matrix4& model, const GVector& v)
{
    GVector out;
    Matrix4RotateVectorTransposed(model, v, &out);
    return NormalizeOrZero(out);
}

} // namespace

// ---------------------------------------------------------------------------
// Parameters

void NQBaseVPEffect::AcquireParameters(NQGL* gl)
{
    // Every handle and the capacity are reset before any lookup, so an effect without a program
    // ends with nothing present and a capacity of 1.
    m_instanceCapacity = 1;
    for (NQEffectParam& param : m_params)
        param = NQEffectParam();
    if (!m_program)
        return;
    for (int i = kModelViewProj; i <= kModelInverseTranspose; ++i)
        Lookup(&m_params[i], kVertexNames[i]);
    // A program that uses a single matrix draws one instance at a time; one
    // that does not takes its instance count from the size of its arrays.
    bool single = Used(m_params[kModel], gl) || Used(m_params[kModelInverseTranspose], gl) ||
                  Used(m_params[kModelViewProj], gl) || Used(m_params[kModelView], gl);
    // When any single matrix is used, the arrays are looked up at the fixed size 32. Otherwise
    // size 0 is passed and the returned count becomes the instance capacity.
    int count = LookupInstanceArrays(gl, single ? kSingleArraySize : 0, &m_params[kModelArray], "Model_matrix_array",
                                     &m_params[kModelInverseTransposeArray], "ModelInverseTranspose_matrix_array", 0);
    // A count of 0, meaning no arrays, leaves the capacity at 1.
    if (!single && count)
        m_instanceCapacity = count;
    for (int i = kView0ToLight; i < kParamCount; ++i) {
        Lookup(&m_params[i], kVertexNames[i]);
        // "light0Vec" is tried first for this slot, and "light0VecV" only when that is absent.
        if (i == kLight0VecV && !m_params[i].present)
            Lookup(&m_params[i], "light0VecV");
    }
}

void NQBaseVPEffect::ReleaseParameters(NQGL*)
{
    if (!m_program)
        return;
    for (NQEffectParam& param : m_params)
        Release(&param);
}

// ---------------------------------------------------------------------------
// Values

float NQBaseVPEffect::ShaderTime() { return g_time.load(); }

void NQBaseVPEffect::Apply(NQGL* gl, NQMaterial* material, int instance)
{
    if (!m_program || !material)
        return;
    // used[i] tells whether the program uses parameter i. Each branch below tests it before
    // computing anything.
    Usage used(this, m_params, gl);
    Matrix4 model, inverse;
    // The model matrix is the driver's current matrix; its inverse transpose feeds the normal
    // matrices.
    gl->GetMatrix(&model);
    InverseTranspose(model, &inverse);
    // The instance arrays are written on every call, at that instance's index.
    if (used[kModelArray])
        PutMatrix(gl, m_params[kModelArray], model, instance);
    if (used[kModelInverseTransposeArray])
        PutMatrix(gl, m_params[kModelInverseTransposeArray], inverse, instance);
    // All remaining values are written only on the call with instance 0; calls for other instances
    // change the arrays alone.
    if (instance != 0)
        return;
    if (used[kModel])
        PutMatrix(gl, m_params[kModel], model);
    if (used[kModelInverseTranspose])
        PutMatrix(gl, m_params[kModelInverseTranspose], inverse);

    const NQMaterial* m = material;
    const float* colour = m->diffuse;
    const float* specular = m->specular;
    if (used[kDiffuseMaterial]) {
        const float unlit[4] = {0, 0, 0, 1};
        // An illumination of exactly 1 sends black with alpha 1 as the diffuse value; any other
        // illumination sends the diffuse colour unchanged.
        PutVector4(gl, m_params[kDiffuseMaterial], m->illumination == 1.0f ? unlit : colour);
    }
    if (used[kIllumMaterial]) {
        // Diffuse rgb times illumination, so diffuse (0.8, 0.4, 0.2) at 0.5 gives (0.4, 0.2, 0.1).
        const float illum[3] = {colour[0] * m->illumination, colour[1] * m->illumination,
                                colour[2] * m->illumination};
        PutVector3(gl, m_params[kIllumMaterial], illum);
    }
    if (used[kSpecularMaterial]) {
        // Specular rgb, with the specular power in the fourth component.
        const float value[4] = {specular[0], specular[1], specular[2], m->specularpower};
        PutVector4(gl, m_params[kSpecularMaterial], value);
    }
    // All three take the same model matrix and the same usage set.
    ApplyMatrices(gl, model, used);
    ApplyLights(gl, model, used);
    ApplyScene(gl, model, used);
}

// View and projection products: view 0 is the left eye or the only view,
// view 1 the right eye.
void NQBaseVPEffect::ApplyMatrices(NQGL* gl, const Matrix4& model, Usage& used)
{
    Matrix4 view[2], projection[2], product;
    for (int eye = 0; eye < 2; ++eye) {
        bool right = eye == 1;
        // An eye's view and projection are fetched only when a product for that eye is used, or
        // for eye 0 also the plain view or projection. An eye whose matrices are not fetched has
        // none of them read below.
        if (used[right ? kModelViewProjRight : kModelViewProj] || used[right ? kModelViewRight : kModelView] ||
            (!right && (used[kView] || used[kProj]))) {
            gl->GetViewMatrix(eye, &view[eye]);
            gl->GetProjectionMatrix(eye, &projection[eye]);
        }
    }
    if (used[kView])
        PutMatrix(gl, m_params[kView], view[0]);
    if (used[kProj])
        PutMatrix(gl, m_params[kProj], projection[0]);
    const int modelViewProj[2] = {kModelViewProj, kModelViewProjRight};
    for (int eye = 0; eye < 2; ++eye) {
        if (used[modelViewProj[eye]]) {
            // Projection x (view x model) for that eye.
            Matrix4Multiply(view[eye], model, &product);
            Matrix4Multiply(projection[eye], product, &product);
            PutMatrix(gl, m_params[modelViewProj[eye]], product);
        }
    }
    const int modelView[2] = {kModelView, kModelViewRight};
    for (int eye = 0; eye < 2; ++eye) {
        if (used[modelView[eye]]) {
            Matrix4Multiply(view[eye], model, &product);
            PutMatrix(gl, m_params[modelView[eye]], product);
        }
    }
    if (used[kStereoInfo]) {
        bool stereo = gl->GetState(NQGL_STATE_STEREO_EYE) != 0;
        // Sends (0.5, 0.5) while a stereo eye state is set and (0, 1) otherwise.
        PutVector2(gl, m_params[kStereoInfo], stereo ? 0.5f : 0.0f, stereo ? 0.5f : 1.0f);
    }
    const NQShadowBinding* shadows = GetShadowBinding();
    for (int i = 0; i < 4; ++i)
        if (used[kView0ToLight + i])
            PutMatrix(gl, m_params[kView0ToLight + i], shadows->lightMatrices[i]);
}

void NQBaseVPEffect::ApplyLights(NQGL* gl, const Matrix4& model, Usage& used)
{
    Matrix4 view;
    // One view matrix serves both slots, and it is read only when a view-space light vector is
    // used.
    if (used[kLight0VecV] || used[kLight1VecV])
        gl->GetViewMatrix(0, &view);
    for (int slot = 0; slot < 2; ++slot) {
        // base to base + 3 are the slot's object-space vector, view-space vector, world vector and
        // colour; the static_assert below holds this order.
        int base = slot ? kLight1VecO : kLight0VecO;
        // A slot with none of its four parameters used skips the GetLight call.
        if (!used[base] && !used[base + 1] && !used[base + 2] && !used[base + 3])
            continue;
        SlotLight light = LightInSlot(gl, slot);
        if (used[base])
            PutVector3(gl, m_params[base], ObjectSpace(model, light.vector));
        if (used[base + 1]) {
            GVector inView;
            // The view-space vector is rotated only, without the normalising the object-space one
            // gets.
            Matrix4RotateVector(view, light.vector, &inView);
            PutVector3(gl, m_params[base + 1], inView);
        }
        if (used[base + 2])
            PutVector3(gl, m_params[base + 2], light.vector);
        if (used[base + 3])
            PutVector3(gl, m_params[base + 3], light.colour);
    }
    static_assert(kLight0VecV == kLight0VecO + 1 && kLight0VecW == kLight0VecO + 2 && kLight0Color == kLight0VecO + 3 &&
                      kLight1Color == kLight1VecO + 3,
                  "each light slot's four parameters in a row");
}

void NQBaseVPEffect::ApplyScene(NQGL* gl, const Matrix4& model, Usage& used)
{
    if (used[kAmbientColor]) {
        float ambient[3];
        gl->GetAmbient(&ambient[0], &ambient[1], &ambient[2]);
        PutVector3(gl, m_params[kAmbientColor], ambient);
    }
    if (used[kEyePosO] || used[kEyePosW]) {
        GVector eye;
        gl->GetCamera(2, &eye, nullptr, nullptr);
        // Eye minus the model's translation (m[3], m[7], m[11]), rotated by the transposed model
        // rotation. For example, an identity rotation, a translation of (10, 0, 0) and an eye at
        // (10, 5, 0) give (0, 5, 0).
        GVector relative = eye - GVector{model.m[3], model.m[7], model.m[11]}, inObject;
        Matrix4RotateVectorTransposed(model, relative, &inObject);
        if (used[kEyePosO])
            PutVector3(gl, m_params[kEyePosO], inObject);
        if (used[kEyePosW])
            PutVector3(gl, m_params[kEyePosW], eye);
    }
    if (used[kTime])
        PutFloat(gl, m_params[kTime], g_time.fetch_add(0.001f) + 0.001f);
    NQSupervisor* sv = CurrentSupervisor();
    // Sends density, start, end and 1/(end - start); start 100 and end 500 give 0.0025. Without a
    // current supervisor nothing is written.
    if (used[kFogInfo] && sv) {
        const float fog[4] = {sv->m_fogDensity, sv->m_fogStart, sv->m_fogEnd, 1.0f / (sv->m_fogEnd - sv->m_fogStart)};
        PutVector4(gl, m_params[kFogInfo], fog);
    }
    if (used[kFogColor]) {
        float colour[4];
        gl->GetFogColour(colour);
        PutVector4(gl, m_params[kFogColor], colour);
    }
    if (used[kRefractionSourceScale])
        PutVector2(gl, m_params[kRefractionSourceScale], VRGetRenderScale(), VRGetRenderScale());
}

// ---------------------------------------------------------------------------
// Buffers

namespace {

// A triangle primitive's arrays, as far as its kind has them (kinds 4 and 5
// are strips without indices, 6 and 7 indexed lists and strips).
struct TriangleArrays {
    int count = 0;
    const float* positions = nullptr;  // 3 floats a vertex
    const float* normals = nullptr;    // 3 floats a vertex, optional
    // Set s of vertex v starts at texcoords + 2 * (s * count + v).
    const float* texcoords = nullptr;  // 2 floats a vertex; a second set follows with two sets
    bool twoSets = false;
    int indexCount = 0;
    const uint16_t* indices = nullptr;
};

// False for a primitive that is not made of triangles.
bool ReadTriangles(const NQPrimitive& p, TriangleArrays* out)
{
    uint32_t kind = p.Kind();
    // Kinds outside strip4..indexed strip and negative counts are rejected. Every accepted kind
    // has its vertex arrays read through data.strip.
    if (kind < NQPRIM_STRIP4 || kind > NQPRIM_INDEXED_STRIP || p.count < 0)
        return false;
    const NQTriangleStrip& strip = p.data.strip;
    out->count = p.count;
    out->positions = strip.vertex;
    out->normals = strip.normal;
    out->texcoords = strip.texcoord;
    // The two-set flag is tested on the raw kind bits; the kind number comes from Kind().
    out->twoSets = (p.kind & NQPRIM_TWO_TEXCOORD_SETS) != 0;
    // Indices are taken only for the indexed kinds and only when present. A negative numindices
    // becomes 0.
    if (kind >= NQPRIM_TRIANGLES && p.data.trianglearray.index) {
        out->indexCount = p.data.trianglearray.numindices > 0 ? p.data.trianglearray.numindices : 0;
        out->indices = p.data.trianglearray.index;
    }
    return true;
}

GVector Vec3(const float* array, int v)
{
    // A null array gives the zero vector, so missing positions or normals are written as zeros.
    return array ? GVector{array[3 * v], array[3 * v + 1], array[3 * v + 2]} : GVector{0, 0, 0};
}

// The vertex's floats in layout order; returns their number.
int VertexFloats(const TriangleArrays& a, int v, bool secondSet, const GVector* tangent, const GVector* binormal,
                 float* out)
{
    // Writes at most 16 floats: 6 for position and normal, 2 or 4 for texcoords, and 6 for tangent
    // and binormal. The 0x500412 layout gives 3 + 3 + 2 + 2 + 3 + 3 = 16 floats, or 64 bytes.
    int n = 0;
    for (const GVector& g : {Vec3(a.positions, v), Vec3(a.normals, v)}) {
        out[n++] = g.x;
        out[n++] = g.y;
        out[n++] = g.z;
    }
    for (int set = 0; set < (secondSet ? 2 : 1); ++set) {
        // The second set follows the whole first set, so vertex 5 of 100 in set 1 reads
        // texcoords[210].
        const float* uv = a.texcoords ? a.texcoords + 2 * (size_t(set) * size_t(a.count) + size_t(v)) : nullptr;
        out[n++] = uv ? uv[0] : 0.0f;
        out[n++] = uv ? uv[1] : 0.0f;
    }
    // binormal is read whenever tangent is given, so both come as a pair.
    if (tangent) {
        for (const GVector& g : {tangent[v], binormal[v]}) {
            out[n++] = g.x;
            out[n++] = g.y;
            out[n++] = g.z;
        }
    }
    return n;
}

// A vertex buffer of the layout, filled vertex by vertex. A buffer the
// driver does not make, or will not open, stays without contents.
void BuildVertexBuffer(NQGL* gl, NQOPrimitive* binding, const TriangleArrays& a, int format, bool secondSet,
                       const GVector* tangent, const GVector* binormal)
{
    // Holds the widest layout: 16 floats at stride 64.
    float vertex[16];
    int stride = int(sizeof(float)) * (8 + (secondSet ? 2 : 0) + (tangent ? 6 : 0));
    // Rejects counts whose byte size would pass INT_MAX, for example more than 33,554,431 vertices
    // at stride 64.
    if (a.count > INT_MAX / stride)
        return;
    binding->vertexbuffer = gl->CreateVertexBuffer(a.count, stride, format, 0);
    void* data = nullptr;
    // If the driver makes no buffer, will not open it or gives no data, vertexbuffer keeps
    // whatever CreateVertexBuffer returned, and EndUpdate is not called.
    if (!binding->vertexbuffer || !binding->vertexbuffer->BeginUpdate(0, a.count * stride, &data, 0) || !data)
        return;
    for (int v = 0; v < a.count; ++v) {
        VertexFloats(a, v, secondSet, tangent, binormal, vertex);
        memcpy(static_cast<char*>(data) + size_t(v) * size_t(stride), vertex, size_t(stride));
    }
    binding->vertexbuffer->EndUpdate();
}

void BuildIndexBuffer(NQGL* gl, NQOPrimitive* binding, const TriangleArrays& a)
{
    if (a.indexCount > INT_MAX / 2)
        return;
    // Two bytes per index. An index count of 0 still creates a 0-byte buffer but skips the copy.
    int bytes = a.indexCount * 2;
    binding->indexbuffer = gl->CreateIndexBuffer(bytes, 2, 0);
    void* data = nullptr;
    if (!binding->indexbuffer || !binding->indexbuffer->BeginUpdate(0, bytes, &data, 0) || !data)
        return;
    if (bytes > 0)
        memcpy(data, a.indices, size_t(bytes));
    binding->indexbuffer->EndUpdate();
}

// Tangent and binormal per vertex from the first texture coordinates; a
// triangle whose texture mapping is degenerate, or that names a vertex the
// primitive does not have, adds nothing.
struct TangentSpace {
    std::vector<GVector> tangent;
    std::vector<GVector> binormal;

    // One accumulator per vertex. With no positions, texcoords or indices the vectors are returned
    // as constructed, without normalising.
    TangentSpace(const TriangleArrays& a, bool strip) : tangent(size_t(a.count)), binormal(size_t(a.count))
    {
        if (!a.positions || !a.texcoords || !a.indices)
            return;
        if (strip) {
            // A strip's alternating winding does not matter here: swapping two corners flips the
            // sign of both d and the numerators in Add, which leaves t and b unchanged.
            for (int k = 2; k < a.indexCount; ++k)
                Add(a, a.indices[k - 2], a.indices[k - 1], a.indices[k]);
        } else {
            // Indices are read in threes, and a trailing one or two are ignored.
            for (int k = 0; k + 2 < a.indexCount; k += 3)
                Add(a, a.indices[k], a.indices[k + 1], a.indices[k + 2]);
        }
        // A vertex that is in no accepted triangle normalises to zero.
        for (size_t v = 0; v < tangent.size(); ++v) {
            tangent[v] = NormalizeOrZero(tangent[v]);
            binormal[v] = NormalizeOrZero(binormal[v]);
        }
    }

    void Add(const TriangleArrays& a, int i0, int i1, int i2)
    {
        // The indices come from 16-bit values and so are never negative; only the upper bound
        // needs a check.
        if (i0 >= a.count || i1 >= a.count || i2 >= a.count)
            return;
        const float* uv = a.texcoords;
        float du1 = uv[2 * i1] - uv[2 * i0], dv1 = uv[2 * i1 + 1] - uv[2 * i0 + 1];
        float du2 = uv[2 * i2] - uv[2 * i0], dv2 = uv[2 * i2 + 1] - uv[2 * i0 + 1];
        // d is the determinant of the UV edges, and t and b solve e1 = du1 t + dv1 b and e2 = du2
        // t + dv2 b. UVs (0,0), (1,0), (0,1) give d = 1, t = e1 and b = e2.
        float d = du1 * dv2 - dv1 * du2;
        // Skips triangles whose texture coordinates are collinear or repeated.
        if (std::fabs(d) <= 1e-12f)
            return;
        GVector e1 = Vec3(a.positions, i1) - Vec3(a.positions, i0);
        GVector e2 = Vec3(a.positions, i2) - Vec3(a.positions, i0);
        GVector t = (e1 * dv2 - e2 * dv1) * (1.0f / d);
        GVector b = (e2 * du1 - e1 * du2) * (1.0f / d);
        // Every corner adds the same t and b; they are normalised after all triangles are in.
        for (int v : {i0, i1, i2}) {
            tangent[size_t(v)] += t;
            binormal[size_t(v)] += b;
        }
    }
};

// The plain layouts: 530 with two texture sets, else 274.
void BuildPlainBuffers(NQGL* gl, NQOPrimitive* binding, const TriangleArrays& a)
{
    BuildVertexBuffer(gl, binding, a, a.twoSets ? NQVF_PNTT : NQVF_PNT, a.twoSets, nullptr, nullptr);
    BuildIndexBuffer(gl, binding, a);
}

} // namespace

void BuildColourBuffers(NQGL* gl, NQOPrimitive* binding)
{
    TriangleArrays a;
    if (!gl || !binding || !binding->primitive || !ReadTriangles(*binding->primitive, &a))
        return;
    constexpr int kStride = 24;
    if (a.count > INT_MAX / kStride)
        return;
    binding->vertexbuffer = gl->CreateVertexBuffer(a.count, kStride, NQVF_PCT, 0);
    void* data = nullptr;
    if (binding->vertexbuffer && binding->vertexbuffer->BeginUpdate(0, a.count * kStride, &data, 0) && data) {
        for (int v = 0; v < a.count; ++v) {
            // Only the first texture set is used, whatever twoSets says.
            const float* uv = a.texcoords ? a.texcoords + 2 * size_t(v) : nullptr;
            GVector p = Vec3(a.positions, v);
            const uint32_t white = 0xffffffffu;
            // The colour slot is overwritten with the all-ones bit pattern by memcpy, which keeps
            // the 24-byte layout without a number conversion.
            float vertex[6] = {p.x, p.y, p.z, 0, uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f};
            memcpy(&vertex[3], &white, sizeof white);
            memcpy(static_cast<char*>(data) + size_t(v) * kStride, vertex, kStride);
        }
        binding->vertexbuffer->EndUpdate();
    }
    // The index buffer is built even when the vertex buffer was not filled.
    BuildIndexBuffer(gl, binding, a);
}

int NQVPEffect::PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor*)
{
    TriangleArrays a;
    if (gl && binding && binding->primitive && ReadTriangles(*binding->primitive, &a))
        BuildPlainBuffers(gl, binding, a);
    // The result is 1 even when the primitive is not triangles and no buffers were made.
    return 1;
}

int NQdot3Effect::PreparePrimitive(NQGL* gl, NQOPrimitive* binding, NQSupervisor*)
{
    TriangleArrays a;
    if (!gl || !binding || !binding->primitive || !ReadTriangles(*binding->primitive, &a))
        return 1;
    // Without a program the plain layouts are built in place of the tangent layouts.
    if (!m_program) {
        BuildPlainBuffers(gl, binding, a);
        return 1;
    }
    // Strip triangulation is used only for an indexed strip with one texture set; every other case
    // walks the indices in threes.
    bool strip = !a.twoSets && binding->primitive->kind == NQPRIM_INDEXED_STRIP;
    TangentSpace space(a, strip);
    // The tangent and binormal vectors have one entry per vertex, so the vertex loop can index
    // them for every vertex.
    BuildVertexBuffer(gl, binding, a, a.twoSets ? NQVF_PNTT_TB : NQVF_PNT_TB, a.twoSets, space.tangent.data(),
                      space.binormal.data());
    BuildIndexBuffer(gl, binding, a);
    return 1;
}
