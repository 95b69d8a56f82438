// OEObject and the live-instance registry (drawn in oeobject.h).
#include "quorvath2/oeobjects/oeobject.h"

#include "quorvath2/oe/paramtable.h"

namespace {

// Only the low 15 bits form the key, so type ids 0x8005 and 0x0005 share key 5.
constexpr uint32_t kTypeKeyMask = 0x7fff;

uint32_t KeyOf(uint32_t typeId)
{
    return typeId & kTypeKeyMask;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry

LiveInstanceRegistry& LiveInstanceRegistry::Get()
{
    // Allocated on first use and never deleted.
    static LiveInstanceRegistry* registry = new LiveInstanceRegistry;  // never destroyed
    return *registry;
}

void LiveInstanceRegistry::Add(uint32_t typeId, OEObject* object)
{
    // A multimap allows the same object twice, and each Remove takes out one entry.
    entries_.emplace(KeyOf(typeId), object);
}

bool LiveInstanceRegistry::Remove(uint32_t typeId, OEObject* object)
{
    auto range = entries_.equal_range(KeyOf(typeId));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == object) {
            // The iterator is invalid after erase, so the loop returns at once.
            entries_.erase(it);
            return true;
        }
    }
    // The fallback full scan finds an entry listed under a type the object no longer has.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second == object) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool LiveInstanceRegistry::Contains(uint32_t typeId, const OEObject* object) const
{
    auto range = entries_.equal_range(KeyOf(typeId));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == object)
            return true;
    return false;
}

size_t LiveInstanceRegistry::CountOf(uint32_t typeId) const
{
    return entries_.count(KeyOf(typeId));
}

std::vector<OEObject*> LiveInstanceRegistry::ObjectsOf(uint32_t typeId) const
{
    std::vector<OEObject*> objects;
    auto range = entries_.equal_range(KeyOf(typeId));
    for (auto it = range.first; it != range.second; ++it)
        objects.push_back(it->second);
    return objects;
}

// ---------------------------------------------------------------------------
// OEObject

OEObject::OEObject() = default;

OEObject::OEObject(const OEObject& other) : WGAFObject(other)
{
    // Listed under the copied type id. The default constructor does not list.
    LiveInstanceRegistry::Get().Add(type, this);
}

OEObject::~OEObject()
{
    // Uses the type at destruction, which Remove tolerates through its full scan.
    LiveInstanceRegistry::Get().Remove(type, this);
}

Object* OEObject::Clone()
{
    return new OEObject(*this);
}

void OEObject::ReadParameters(const ParameterTable&) {}

// The walk works on a copy of the type's entries and skips an object that
// has left the registry meanwhile, so re-reading one object may delete or
// create others without disturbing it.
void OEObject::ReadParametersForType(const ParameterTable& params, uint32_t typeId)
{
    LiveInstanceRegistry& registry = LiveInstanceRegistry::Get();
    // ObjectsOf returns a copy, so changes to the registry during the walk do not invalidate it.
    for (OEObject* object : registry.ObjectsOf(typeId)) {
        // Skips objects that an earlier object's re-read removed from the registry.
        if (!registry.Contains(typeId, object))
            continue;
        // The temporary reference keeps the object alive during ReadParameters. Release may then
        // delete it.
        object->AddRef();
        object->ReadParameters(params);
        object->Release();
    }
}
