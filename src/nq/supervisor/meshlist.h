// `List`: the growable array of the mesh code (progressive meshes keep their
// materials, primitives and levels in it). Appending grows to 16 slots when
// there are none and doubles otherwise; Resize sets exactly s slots. Misuse
// is an internal fault and fatal ("nq/supervisor/list").
#pragma once

#include <cstddef>

#include "nq/kernel/nqmalloc.h"

template <class T>
struct List {
    T* items = nullptr;
    int num = 0;         // elements in use
    int array_size = 0;  // slots

    List() = default;
    List(const List& other) { *this = other; }
    List& operator=(const List& other)
    {
        if (this == &other)
            return *this;
        Clear();
        if (other.num > 0) {
            Resize(other.num);
            for (int i = 0; i < other.num; ++i)
                items[i] = other.items[i];
            num = other.num;
        }
        return *this;
    }
    ~List() { Clear(); }

    T& operator[](int i)
    {
        if (!(i >= 0 && i < num))
            NQAssertFail("i>=0 && i<num", kSource, 27);
        return items[i];
    }
    const T& operator[](int i) const { return const_cast<List&>(*this)[i]; }

    void Resize(int s)
    {
        if (!(s > 0))
            NQAssertFail("s>0", kSource, 43);
        if (!(s >= num))
            NQAssertFail("s>=num", kSource, 44);
        T* grown = static_cast<T*>(NQMalloc(sizeof(T) * size_t(s)));
        for (int i = 0; i < num; ++i)
            grown[i] = items[i];
        NQFree(items);
        items = grown;
        array_size = s;
    }

    void Append(const T& value)
    {
        if (!(num <= array_size))
            NQAssertFail("num<=array_size", kSource, 68);
        if (num == array_size)
            Resize(array_size == 0 ? 16 : array_size * 2);
        items[num++] = value;
    }

    // Frees the slots; the elements themselves are the owner's.
    void Clear()
    {
        NQFree(items);
        items = nullptr;
        num = 0;
        array_size = 0;
    }

    T* begin() { return items; }
    T* end() { return items + num; }
    const T* begin() const { return items; }
    const T* end() const { return items + num; }

private:
    static constexpr const char* kSource = "nq/supervisor/list";
};
