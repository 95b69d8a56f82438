// Keeps sight of an object across a call that may delete it (a script run
// from the call may destroy any widget or element, the caller included).
// A watch lives on the stack of the call in progress, or in a record that
// waits for the call's end, and links itself into the list of its object's
// watches; a table per watched type maps each watched object to that list.
// The object's destruction calls Forget, which clears the watches of that
// object alone: its cost is constant per watch of it, whatever else is
// watched. Alive() is false once forgotten; a null object is never alive
// (and never linked).
// Single-threaded: the user interface runs on the game thread only.
#pragma once

#include <unordered_map>

// The list linking, kept out of line: one copy for every watched type.
class ObjectWatchLink {
public:
    ObjectWatchLink(const ObjectWatchLink&) = delete;
    ObjectWatchLink& operator=(const ObjectWatchLink&) = delete;

    // Watched object -> the newest of its watches.
    using Table = std::unordered_map<const void*, ObjectWatchLink*>;

protected:
    ObjectWatchLink(void* object, Table& table);
    ~ObjectWatchLink();
    // Clears the object in every watch of it in the table.
    static void Forget(const void* object, Table& table);

    void* m_object;

private:
    Table* m_table;
    ObjectWatchLink* m_prev;   // newer watch of the same object
    ObjectWatchLink* m_next;   // older watch of the same object
};

template <class T>
class ObjectWatch : public ObjectWatchLink {
public:
    explicit ObjectWatch(T* object) : ObjectWatchLink(object, Watched()) {}

    bool Alive() const { return m_object != nullptr; }
    T* Get() const { return static_cast<T*>(m_object); }

    // Forgets the object in every watch of it.
    static void Forget(const T* object) { ObjectWatchLink::Forget(object, Watched()); }

private:
    // Made on first use and never destroyed: watches may outlive static
    // destruction order.
    static Table& Watched()
    {
        static Table* table = new Table;
        return *table;
    }
};
