#include "quorvath2/oe/updateset.h"

#include <algorithm>

namespace {

// Object id in the high half: plain integer order is the engine's key order.
uint32_t KeyOrder(ObjectKey key)
{
    return (key << 16) | (key >> 16);
}

// Empty slots are left in place until they are this many and the majority.
constexpr size_t kTidyHoles = 64;

}  // namespace

size_t ObjectUpdateSet::LowerBound(const Object* object) const
{
    const uint32_t order = KeyOrder(object->key);
    return std::partition_point(slots_.begin(), slots_.end(), [order](const Slot& s) { return s.order < order; }) -
           slots_.begin();
}

size_t ObjectUpdateSet::Find(const Object* object) const
{
    const size_t at = LowerBound(object);
    return at < slots_.size() && slots_[at].order == KeyOrder(object->key) ? at : slots_.size();
}

size_t ObjectUpdateSet::count(const Object* object) const
{
    const size_t at = Find(object);
    return at < slots_.size() && slots_[at].object ? 1 : 0;
}

bool ObjectUpdateSet::insert(Object* object)
{
    const size_t at = LowerBound(object);
    const uint32_t order = KeyOrder(object->key);
    if (at < slots_.size() && slots_[at].order == order) {
        if (slots_[at].object)
            return false;
        // The slot an object of this key left during the walk under way.
        slots_[at].object = object;
        holes_ -= 1;
        count_ += 1;
        return true;
    }
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), Slot{order, object});
    // The cursor stays on the object it is stepping.
    if (walking_ && at <= cursor_)
        cursor_ += 1;
    count_ += 1;
    return true;
}

size_t ObjectUpdateSet::erase(const Object* object)
{
    const size_t at = Find(object);
    if (at == slots_.size() || !slots_[at].object)
        return 0;
    count_ -= 1;
    slots_[at].object = nullptr;
    holes_ += 1;
    // Emptied one by one (a world cleared) the array would move its tail at
    // every erase; slots are dropped in bulk instead.
    if (!walking_ && holes_ >= kTidyHoles && 2 * holes_ > slots_.size())
        DropHoles();
    return 1;
}

void ObjectUpdateSet::DropHoles()
{
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.object; }),
                 slots_.end());
    holes_ = 0;
}
