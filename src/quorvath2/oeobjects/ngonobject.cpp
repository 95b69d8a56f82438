// NGonObject (drawn in ngonobject.h).
#include "quorvath2/oeobjects/ngonobject.h"

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"

namespace {

// Post list used by Activate. Deactivate removes the polygon only if it sits on this list.
constexpr int kPostList = 0;

OEObject* MakeNGon(const ParameterTable& params)
{
    return new NGonObject(params);
}
const bool kRegistered = RegisterPrototypeClass("NGonObject", MakeNGon);

bool Finite(const GVector& v)
{
    // False when any coordinate is NaN or infinite.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

GVector GetVertex(EncodeBuffer* buffer)
{
    GVector v;
    buffer->GetVector3f(&v.x, &v.y, &v.z, kEventCtxPosition);
    return v;
}

void PutVertex(EncodeBuffer* buffer, const GVector& v)
{
    buffer->PutVector3f(kEventCtxPosition, v.x, v.y, v.z);
}

uint32_t ColourByte(float value)
{
    // The value is scaled, truncated and clamped to 0..255. For example, 0.5 gives 127.5,
    // truncated to 127; 1.2 gives 306, clamped to 255; -0.1 and NaN both fail the test and give 0.
    const float scaled = std::trunc(value * 255.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

// ---------------------------------------------------------------------------
// N-gon

bool NGonObjectRegistered()
{
    return kRegistered;
}

NGonObject::NGonObject(const ParameterTable& params) : FixedObject(params), m_color{}, m_vertexcount(0)
{
    m_smoothingenabled = false;
    shape.kind = kShapeNone;
    parent = nullptr;
}

// The colour is copied, but the vertices and count stay empty. A clone therefore has no outline
// until its first state.
NGonObject::NGonObject(const NGonObject& other) : FixedObject(other), m_color{}, m_vertexcount(0)
{
    std::copy(other.m_color, other.m_color + 4, m_color);
    mass = 0.0f;
    inv_mass = 0.0f;
    parent = nullptr;
}

Object* NGonObject::Clone()
{
    return new NGonObject(*this);
}

void NGonObject::Activate()
{
    StdObject::Activate();
    m_polygon.AddPost(kPostList);
}

void NGonObject::Deactivate()
{
    StdObject::Deactivate();
    if (m_polygon.m_post == kPostList)
        m_polygon.RemovePost(kPostList);
}

void NGonObject::EncodeState(EncodeBuffer* buffer)
{
    // Without an engine the time is 0. Encoding also stores that time as step_time, so sending
    // changes the object.
    const uint32_t now = static_cast<uint32_t>(TheObjectEngine ? TheObjectEngine->engine_time : 0);
    step_time = static_cast<int32_t>(now);
    buffer->PutUInt32(now, kEventCtxTime);
    const bool none = m_vertices.empty();
    PutVertex(buffer, none ? position : m_vertices[0]);
    for (float channel : m_color)
        buffer->PutUInt8(ColourByte(channel), kEventCtxNumber);
    // Count 4 sends vertex 0 as field 2 and then vertices 1, 2 and 3 in the loop. With no vertices
    // the position is sent with count 1, so the loop writes nothing.
    const int count = none ? 1 : m_vertexcount;
    buffer->PutUInt16(static_cast<uint32_t>(count), kEventCtxNumber);
    for (int k = 1; k < count; ++k)
        PutVertex(buffer, m_vertices[k]);
}

void NGonObject::DecodeState(EncodeBuffer* buffer)
{
    // Every field is read before anything changes, so a dropped state leaves the object untouched.
    // The buffer is still positioned past the state.
    const uint32_t time = buffer->GetUInt32(kEventCtxTime);
    const GVector first = GetVertex(buffer);
    float colour[4];
    for (float& channel : colour)
        channel = static_cast<float>(buffer->GetUInt8(kEventCtxNumber)) / 255.0f;
    const int count = buffer->GetUInt16(kEventCtxNumber);
    // A count of 0 still makes one entry, holding the first vertex. m_vertexcount then stores 0
    // while the array and the polygon hold one point.
    std::vector<GVector> vertices(count > 0 ? count : 1);
    vertices[0] = first;
    bool finite = Finite(first);
    for (int k = 1; k < count; ++k) {
        vertices[k] = GetVertex(buffer);
        finite = finite && Finite(vertices[k]);
    }
    if (!finite) {
        LogOrPrintf("object %u:%u: received n-gon with a value that is not a number, dropped\n",
                    ObjectKeyNode(key), ObjectKeyId(key));
        return;
    }
    step_time = static_cast<int32_t>(time);
    position = first;
    std::copy(colour, colour + 4, m_color);
    // The swap installs the new array, and the old one is freed with the local vector.
    m_vertices.swap(vertices);
    m_vertexcount = count;
    m_polygon.SetPoints(m_vertices.data(), static_cast<int>(m_vertices.size()));
    m_polygon.SetColor(m_color);
}
