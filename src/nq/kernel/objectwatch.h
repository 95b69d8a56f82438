// Keeps sight of an object across a call that may delete it (a script run
// from the call may destroy any widget or element, the caller included).
// A watch lives on the stack of the call in progress and links itself into
// one list per watched type; the object's destruction calls Forget, which
// walks that list (one entry per call in progress) and clears the watches
// of it. Alive() is false once forgotten; a null object is never alive.
// Single-threaded: the user interface runs on the game thread only.
#pragma once

// The list linking, kept out of line: one copy for every watched type.
class ObjectWatchLink {
public:
    ObjectWatchLink(const ObjectWatchLink&) = delete;
    ObjectWatchLink& operator=(const ObjectWatchLink&) = delete;

protected:
    ObjectWatchLink(void* object, ObjectWatchLink** first);
    ~ObjectWatchLink();
    // Clears the object in every watch of the list that starts at first.
    static void Forget(const void* object, ObjectWatchLink* first);

    void* m_object;

private:
    ObjectWatchLink** m_first;
    ObjectWatchLink* m_prev;
    ObjectWatchLink* m_next;
};

template <class T>
class ObjectWatch : public ObjectWatchLink {
public:
    explicit ObjectWatch(T* object) : ObjectWatchLink(object, &s_first) {}

    bool Alive() const { return m_object != nullptr; }
    T* Get() const { return static_cast<T*>(m_object); }

    // Forgets the object in every watch of it.
    static void Forget(const T* object) { ObjectWatchLink::Forget(object, s_first); }

private:
    static inline ObjectWatchLink* s_first = nullptr;
};
