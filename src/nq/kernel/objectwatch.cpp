// Linking and clearing of object watches (see objectwatch.h).
#include "nq/kernel/objectwatch.h"

ObjectWatchLink::ObjectWatchLink(void* object, ObjectWatchLink** first)
    : m_object(object), m_first(first), m_prev(nullptr), m_next(*first)
{
    if (m_next)
        m_next->m_prev = this;
    *first = this;
}

ObjectWatchLink::~ObjectWatchLink()
{
    if (m_prev)
        m_prev->m_next = m_next;
    else
        *m_first = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
}

void ObjectWatchLink::Forget(const void* object, ObjectWatchLink* first)
{
    for (ObjectWatchLink* w = first; w; w = w->m_next)
        if (w->m_object == object)
            w->m_object = nullptr;
}
