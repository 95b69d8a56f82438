// The engine's update sets: objects ordered by key (object id, then node
// id), at most one per key, stepped once per tick in that order.
//
//   slots:  [o1] [o4] [-] [o9] [o12]      key order; "-" an object taken out
//              ^ walk cursor              while a walk ran, dropped at its end
//
// A sorted array instead of a tree: the tick walks every object, so the
// walk is a plain run over memory, and objects come and go far less often
// than they are stepped. Taking an object out empties its slot; empty slots
// are skipped and dropped in bulk (after a walk, or once they are the
// majority). Filing in key order appends; filing out of order moves the
// tail. During a walk an object may take itself or any other object out,
// and objects may come in: one filed after the cursor is stepped in this
// walk, one before it is not, as in a walk of an ordered tree. The set
// holds no references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvath2/oe/object.h"

class ObjectUpdateSet {
    // The key is kept in its slot (object id in the high half, so plain
    // integer order is key order): searches and the walk read no object.
    // An empty slot keeps the key of the object that left it.
    struct Slot {
        uint32_t order;
        Object* object;
    };

public:
    class const_iterator {
    public:
        const_iterator() = default;
        Object* operator*() const { return slot_->object; }
        const_iterator& operator++()
        {
            ++slot_;
            Skip();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return slot_ == other.slot_; }

    private:
        friend class ObjectUpdateSet;
        const_iterator(const Slot* slot, const Slot* end) : slot_(slot), end_(end) { Skip(); }
        void Skip()
        {
            while (slot_ != end_ && !slot_->object)
                ++slot_;
        }
        const Slot* slot_ = nullptr;
        const Slot* end_ = nullptr;
    };

    const_iterator begin() const { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
    const_iterator end() const
    {
        return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // 1 when an object of this object's key is in the set, else 0.
    size_t count(const Object* object) const;
    // Files the object unless one of its key is there; true when filed.
    bool insert(Object* object);
    // Takes out the object of this object's key; returns how many (0 or 1).
    size_t erase(const Object* object);

    // Calls step(object) for every object in key order; see the walk rules
    // above. Not reentrant.
    template <typename Step>
    void Walk(Step&& step)
    {
        walking_ = true;
        for (cursor_ = 0; cursor_ < slots_.size(); ++cursor_) {
            if (Object* object = slots_[cursor_].object)
                step(object);
        }
        walking_ = false;
        if (holes_)
            DropHoles();
    }

private:
    // The first slot whose key is not below the object's key.
    size_t LowerBound(const Object* object) const;
    // The slot of the object's key, filled or empty, or slots_.size().
    size_t Find(const Object* object) const;
    void DropHoles();

    std::vector<Slot> slots_;  // key order, with empty slots (holes_ of them)
    size_t count_ = 0;
    size_t holes_ = 0;
    size_t cursor_ = 0;
    bool walking_ = false;
};
