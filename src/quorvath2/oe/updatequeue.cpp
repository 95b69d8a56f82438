#include "quorvath2/oe/updatequeue.h"

#include <algorithm>

namespace {

// Object id high, node id low: plain integer order is the engine's key order.
uint32_t KeyOrder(ObjectKey key)
{
    return (key << 16) | (key >> 16);
}

struct Later {
    template <class Item>
    bool operator()(const Item& a, const Item& b) const { return a.order > b.order; }
};

}  // namespace

bool ObjectUpdateQueue::Insert(Object* object)
{
    if (!keys_.Insert(object->key))
        return false;
    heap_.push_back(Item{KeyOrder(object->key), object});
    std::push_heap(heap_.begin(), heap_.end(), Later());
    return true;
}

Object* ObjectUpdateQueue::TakeFirst()
{
    if (heap_.empty())
        return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), Later());
    Object* object = heap_.back().object;
    heap_.pop_back();
    keys_.Erase(object->key);
    return object;
}

size_t ObjectUpdateQueue::KeySet::Home(ObjectKey key) const
{
    const uint32_t mixed = key * 0x9E3779B1u;  // Fibonacci hashing spreads ids and nodes alike
    return (mixed ^ (mixed >> 15)) & (slots_.size() - 1);
}

size_t ObjectUpdateQueue::KeySet::Find(ObjectKey key) const
{
    const size_t mask = slots_.size() - 1;
    size_t i = Home(key);
    while (slots_[i] != kEmpty && slots_[i] != key)
        i = (i + 1) & mask;
    return i;
}

bool ObjectUpdateQueue::KeySet::Contains(ObjectKey key) const
{
    return count_ != 0 && slots_[Find(key)] == key;
}

bool ObjectUpdateQueue::KeySet::Insert(ObjectKey key)
{
    if (2 * (count_ + 1) > slots_.size())
        Grow();
    const size_t i = Find(key);
    if (slots_[i] == key)
        return false;
    slots_[i] = key;
    ++count_;
    return true;
}

// Closes the gap the key leaves: every later key of the probe run whose home
// does not lie cyclically in (gap, its slot] moves back into the gap.
void ObjectUpdateQueue::KeySet::Erase(ObjectKey key)
{
    if (count_ == 0)
        return;
    const size_t mask = slots_.size() - 1;
    size_t gap = Find(key);
    if (slots_[gap] != key)
        return;
    for (size_t j = (gap + 1) & mask; slots_[j] != kEmpty; j = (j + 1) & mask) {
        const size_t home = Home(static_cast<ObjectKey>(slots_[j]));
        const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (!stays) {
            slots_[gap] = slots_[j];
            gap = j;
        }
    }
    slots_[gap] = kEmpty;
    --count_;
}

void ObjectUpdateQueue::KeySet::Grow()
{
    std::vector<uint64_t> old(slots_.empty() ? 64 : 2 * slots_.size(), kEmpty);
    old.swap(slots_);
    count_ = 0;
    for (uint64_t slot : old) {
        if (slot != kEmpty)
            Insert(static_cast<ObjectKey>(slot));
    }
}
