// NavPointObject (drawn in navpoint.h).
#include "quorvath2/oeobjects/navpoint.h"

#include <cstdarg>
#include <cstring>

#include "nq/encode/encbuf.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

// Contexts of the state fields. Context 0 carries the blip and icon numbers, 5 carries the name
// text and 20 carries the radius.
constexpr int kCtxNumber = 0;
constexpr int kCtxText = 5;
constexpr int kCtxFloat = 20;

OEObject* MakeNavPoint(const ParameterTable& params)
{
    return new NavPointObject(params);
}
// Registration runs during static initialisation, before main. NavPointObjectRegistered reports
// this flag.
const bool kRegistered = RegisterPrototypeClass("NavPointObject", MakeNavPoint);

// Copies the text and its terminator into NQMalloc storage that the caller then owns and frees
// with NQFree. strlen needs a non-null text.
char* CopyText(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(NQMalloc(size));
    memcpy(copy, text, size);
    return copy;
}

}  // namespace

bool NavPointObjectRegistered()
{
    return kRegistered;
}

NavPointObject::NavPointObject(const ParameterTable& params)
    : m_radarblip(-1), m_hudicon(0), m_name(nullptr), m_radius(0.0f)
{
    // The members start at their no-key defaults, and ReadNavParameters then overwrites them.
    // MakeInert runs last, so the definition cannot give the point a shape or dynamics.
    ReadNavParameters(params);
    MakeInert();
}

NavPointObject::NavPointObject(const NavPointObject& other)
    : OEObject(other),
      m_radarblip(other.m_radarblip),
      m_hudicon(other.m_hudicon),
      m_name(nullptr),
      m_radius(other.m_radius)
{
    // These physical fields are set again after OEObject's copy. m_name stays null, so the copy
    // never shares the original's block, which each destructor frees.
    com_offset = other.com_offset;
    inv_inertia = other.inv_inertia;
    inv_inertia_world = other.inv_inertia_world;
    mass = other.mass;
    inv_mass = other.inv_mass;
    base_mass = other.base_mass;
}

NavPointObject::~NavPointObject()
{
    NQFree(m_name);
}

void NavPointObject::MakeInert()
{
    // Clears the shape, the dynamic flag, the inverse mass, the centre of mass and both inverse
    // inertia matrices. mass and base_mass keep what the base left.
    shape = CollisionShape();
    dynamic = 0;
    inv_mass = 0.0f;
    com_offset = {0.0f, 0.0f, 0.0f};
    inv_inertia = Matrix3{};
    inv_inertia_world = Matrix3{};
}

Object* NavPointObject::Clone()
{
    return new NavPointObject(*this);
}

void NavPointObject::ReadParameters(const ParameterTable& params)
{
    // The base reads first, so a re-read covers the whole chain and not only the nav keys.
    OEObject::ReadParameters(params);
    ReadNavParameters(params);
}

void NavPointObject::ReadNavParameters(const ParameterTable& params)
{
    m_radarblip = static_cast<int32_t>(ParamInt(params, "RadarBlip", -1));
    // HUDicon goes through the signed reader and is then cast. The text "-1" therefore becomes
    // 0xFFFFFFFF.
    m_hudicon = static_cast<uint32_t>(ParamInt(params, "HUDicon", 0));
    m_radius = ParamFloat(params, "radius", 0.0f);
}

void NavPointObject::SetName(const char* name)
{
    if (!name) {
        NQFree(m_name);
        m_name = nullptr;
        return;
    }
    if (m_name && strcmp(m_name, name) == 0)
        return;
    // The storage is reused when the new text is no longer than the current one. For example, the
    // current "Alpha" (6 bytes) can take "Beta" (5 bytes) in place. memmove allows the source to
    // overlap m_name.
    if (m_name && strlen(name) <= strlen(m_name)) {
        memmove(m_name, name, strlen(name) + 1);
        return;
    }
    // Here the new text is longer, or there was no storage, so a fresh block replaces the old one.
    NQFree(m_name);
    m_name = CopyText(name);
}

// ---------------------------------------------------------------------------
// Network state

void NavPointObject::EncodeState(EncodeBuffer* buffer)
{
    WGAFObject::EncodeState(buffer);
    // The field order must match DecodeState exactly, after the WGAFObject fields.
    buffer->PutInt32(m_radarblip, kCtxNumber);
    buffer->PutUInt32(m_hudicon, kCtxNumber);
    buffer->PutFloat32(m_radius, kCtxFloat);
    buffer->PutString(Name(), kCtxText);
}

void NavPointObject::DecodeState(EncodeBuffer* buffer)
{
    WGAFObject::DecodeState(buffer);
    m_radarblip = buffer->GetInt32(kCtxNumber);
    m_hudicon = buffer->GetUInt32(kCtxNumber);
    m_radius = buffer->GetFloat32(kCtxFloat);
    // The buffer holds kMaxReceivedName characters plus the terminator, and its size bounds
    // GetString.
    char received[kMaxReceivedName + 1];
    buffer->GetString(received, sizeof(received), kCtxText);
    // Only a changed name allocates. An empty received text against no name compares equal with
    // "", so m_name stays null.
    if (strcmp(received, Name()) != 0) {
        NQFree(m_name);
        m_name = CopyText(received);
    }
}

// ---------------------------------------------------------------------------
// Commands

long NavPointObject::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    // Exactly one pointer-sized argument is read, whatever the command, and value and number are
    // that same pointer seen as int32 or float.
    void* arg = va_arg(args, void*);
    va_end(args);
    int32_t* value = static_cast<int32_t*>(arg);
    float* number = static_cast<float*>(arg);
    switch (command) {
    case 4:
        // A null argument reaches SetName and removes the name.
        SetName(static_cast<const char*>(arg));
        return 1;
    case 5:
        if (arg)
            *static_cast<const char**>(arg) = Name();
        return 1;
    case 84:
        if (value)
            *value = m_radarblip;
        return 1;
    case 85:
        if (value)
            m_radarblip = *value;
        return 1;
    case 88:
        if (value)
            *static_cast<uint32_t*>(arg) = m_hudicon;
        return 1;
    case 89:
        if (value)
            m_hudicon = *static_cast<uint32_t*>(arg);
        return 1;
    case 90:
        if (number)
            *number = m_radius;
        return 1;
    case 91:
        if (number)
            m_radius = *number;
        return 1;
    case 121:
        if (number)
            *number = kJumpPreventionRange;
        return 1;
    default:
        // Unknown commands forward that single pointer to Object::Do.
        return Object::Do(command, arg);
    }
}
