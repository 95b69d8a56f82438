// Intrusive reference count of the transports.
#include "nq/net/lockable.h"

void NQLockable::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
