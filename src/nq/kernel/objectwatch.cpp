// Linking and clearing of object watches (see objectwatch.h).
#include "nq/kernel/objectwatch.h"

ObjectWatchLink::ObjectWatchLink(void* object, Table& table)
    : m_object(object), m_table(&table), m_prev(nullptr), m_next(nullptr)
{
    if (!object)
        return;
    // try_emplace makes this the object's only watch; otherwise it goes in front as the newest, so
    // the table always points at the head.
    auto [it, fresh] = table.try_emplace(object, this);
    if (fresh)
        return;
    m_next = it->second;
    m_next->m_prev = this;
    it->second = this;
}

// A forgotten watch (null object) is linked nowhere.
ObjectWatchLink::~ObjectWatchLink()
{
    if (!m_object)
        return;
    // A watch with a newer neighbour only splices itself out; the head passes the table entry to
    // the next older watch, or erases it when it was the last.
    if (m_next)
        m_next->m_prev = m_prev;
    if (m_prev) {
        m_prev->m_next = m_next;
        return;
    }
    if (m_next)
        (*m_table)[m_object] = m_next;
    else
        m_table->erase(m_object);
}

void ObjectWatchLink::Forget(const void* object, Table& table)
{
    auto it = table.find(object);
    if (it == table.end())
        return;
    for (ObjectWatchLink* w = it->second; w;) {
        // next is read before the links are cleared, and each cleared watch then skips unlinking
        // in its destructor.
        ObjectWatchLink* next = w->m_next;
        w->m_object = nullptr;
        w->m_prev = w->m_next = nullptr;
        w = next;
    }
    table.erase(it);
}
