// The object engine's update queue: the objects whose state goes to the
// server at the next send, at most one per key, taken out smallest key
// first (object id, then node id). The queue only files pointers; the
// engine takes and releases the reference each entry holds.
//
//   heap: (key order, object) ...   a binary min-heap in one vector
//   keys: open addressing table     the queued keys, linear probing
//
// Both keep their storage when they empty, so a queue that fills and
// drains every frame allocates only while it grows past its largest size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvath2/oe/object.h"

class ObjectUpdateQueue {
public:
    // Files the object unless an object of the same key is queued; true
    // when it was filed.
    bool Insert(Object* object);
    // Takes out the queued object of the smallest key; null when empty.
    // Objects filed meanwhile (even with a smaller key) come out in order.
    Object* TakeFirst();
    // 1 when an object of this object's key is queued, else 0.
    size_t count(const Object* object) const { return keys_.Contains(object->key) ? 1 : 0; }
    size_t size() const { return heap_.size(); }
    bool empty() const { return heap_.empty(); }

private:
    // A set of 32-bit keys: open addressing with linear probing, removal
    // by backward shift (no tombstones), at most half full.
    class KeySet {
    public:
        bool Contains(ObjectKey key) const;
        // False when the key is there already.
        bool Insert(ObjectKey key);
        void Erase(ObjectKey key);

    private:
        static constexpr uint64_t kEmpty = ~uint64_t{0};  // no 32-bit key equals it
        size_t Home(ObjectKey key) const;
        size_t Find(ObjectKey key) const;  // slot of the key, or of the empty slot that ends its probe
        void Grow();

        std::vector<uint64_t> slots_;
        size_t count_ = 0;
    };

    struct Item {
        uint32_t order;  // the key with the object id in the high half
        Object* object;
    };

    std::vector<Item> heap_;
    KeySet keys_;
};
