// Intrusive reference count of the transports and the counted reference that
// holds one.
#ifndef NQ_NET_LOCKABLE_H
#define NQ_NET_LOCKABLE_H

#include <atomic>

// Starts at 1 (the creator's reference). Releasing the last reference runs
// the deleting destructor. The count is atomic because a worker thread may
// hold and release a reference (a queued connect job) while the loop's
// thread holds others.
class NQLockable {
public:
    NQLockable() : refCount(1) {}
    virtual ~NQLockable() {}
    NQLockable(const NQLockable&) = delete;
    NQLockable& operator=(const NQLockable&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Out of line: the deleting destructor runs behind a call, never inlined
    // into a member function that might still be running on the object.
    void Release();
    int GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> refCount;
};

// A counted reference: takes a reference on construction and copy, releases
// it on destruction. Adopt() takes over the creator's reference instead.
template <class T>
class NQRef {
public:
    NQRef() : p(nullptr) {}
    explicit NQRef(T* object) : p(object)
    {
        if (p)
            p->AddRef();
    }
    NQRef(const NQRef& other) : NQRef(other.p) {}
    NQRef(NQRef&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~NQRef()
    {
        if (p)
            p->Release();
    }
    NQRef& operator=(NQRef other) noexcept
    {
        T* old = p;
        p = other.p;
        other.p = old;
        return *this;
    }
    static NQRef Adopt(T* object)
    {
        NQRef r;
        r.p = object;
        return r;
    }
    void Reset() { *this = NQRef(); }

    T* get() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p;
};

#endif
