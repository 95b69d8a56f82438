// Peer table of the UDP listener: coalesced hashing in one array, with a free
// cursor that only moves towards the first entry.
//
//   entries: [0] [1] [2] ... [size-1]
//                                ^ free cursor starts here
//
//   insert key k, mp = entries[hash(k) & (size-1)]:
//     mp empty                  -> k goes to mp (its next link is kept)
//     mp's key lives at mp      -> k goes to the free entry f, linked mp -> f -> old mp.next
//     mp's key came from chain o -> that key moves to f (relinked in o's chain),
//                                   k takes mp
//   then the cursor moves down to the next entry with no value and no link;
//   running off the first entry rebuilds the table at the smallest power of
//   two above the number of live entries.
//
// A removed connection leaves its key with a null value (and its links)
// until the next rebuild; its entry can serve again as a main position.
#include "nq/net/peertable.h"

#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/net/lockable.h"

namespace {

PeerTableEntry* NewEntries(int count)
{
    PeerTableEntry* e = new PeerTableEntry[count];
    memset(static_cast<void*>(e), 0, sizeof(PeerTableEntry) * size_t(count));
    return e;
}

} // namespace

PeerTable::PeerTable() : entries(NewEntries(4)), size(4), freeCursor(entries + 3) {}

PeerTable::~PeerTable()
{
    ReleaseAll();
    delete[] entries;
}

void PeerTable::ReleaseAll()
{
    for (int i = 0; i < size; ++i) {
        NQLockable* v = entries[i].value;
        entries[i].value = nullptr;
        if (v)
            v->Release();
    }
}

uint32_t PeerTable::Hash(const sockaddr_in& key)
{
    const uint8_t* ab = reinterpret_cast<const uint8_t*>(&key.sin_addr);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(&key.sin_port);
    const uint32_t a = uint32_t(ab[0]) | uint32_t(ab[1]) << 8 | uint32_t(ab[2]) << 16 | uint32_t(ab[3]) << 24;
    const uint32_t p = uint32_t(pb[0]) | uint32_t(pb[1]) << 8;
    uint32_t h = a ^ (a << 16);
    h += h >> 11;
    h ^= p << 11;
    h += h >> 11;
    h ^= h << 2;
    h += h >> 5;
    return h;
}

bool PeerTable::SameKey(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_port == b.sin_port && memcmp(&a.sin_addr, &b.sin_addr, sizeof a.sin_addr) == 0;
}

PeerTableEntry* PeerTable::MainPosition(const sockaddr_in& key) const
{
    return entries + (Hash(key) & uint32_t(size - 1));
}

PeerTableEntry* PeerTable::FindEntry(const sockaddr_in& key) const
{
    int steps = 0;
    for (PeerTableEntry* e = MainPosition(key); e && steps <= size; e = e->next, ++steps)
        if (e->value && SameKey(e->key, key))
            return e;
    return nullptr;
}

NQLockable* PeerTable::Find(const sockaddr_in& key) const
{
    PeerTableEntry* e = FindEntry(key);
    return e ? e->value : nullptr;
}

int PeerTable::CountLive() const
{
    int n = 0;
    for (int i = 0; i < size; ++i)
        if (entries[i].value)
            ++n;
    return n;
}

void PeerTable::Set(const sockaddr_in& key, NQLockable* value)
{
    if (PeerTableEntry* e = FindEntry(key)) {
        if (value)
            value->AddRef();
        NQLockable* old = e->value;
        e->value = value;
        if (old)
            old->Release();
        return;
    }
    if (value)
        Insert(key, value, false);
}

void PeerTable::Insert(const sockaddr_in& key, NQLockable* value, bool rebuilding)
{
    PeerTableEntry* mp = MainPosition(key);
    PeerTableEntry* target = mp;
    if (mp->value) {
        PeerTableEntry* f = freeCursor;
        PeerTableEntry* o = MainPosition(mp->key);
        if (o == mp) {
            f->next = mp->next;
            mp->next = f;
            target = f;
        } else {
            PeerTableEntry* prev = o;
            int steps = 0;
            while (prev->next != mp) {
                prev = prev->next;
                NQ_ASSERT(prev != nullptr && ++steps <= size, "nq/net/peertable");
            }
            prev->next = f;
            *f = *mp;
            mp->next = nullptr;
            mp->value = nullptr;
        }
    }
    target->key = key;
    target->value = value;
    if (!rebuilding)
        value->AddRef();

    while (freeCursor->value || freeCursor->next) {
        if (freeCursor == entries) {
            NQ_ASSERT(!rebuilding, "nq/net/peertable");
            Rebuild();
            return;
        }
        --freeCursor;
    }
}

void PeerTable::Rebuild()
{
    const int live = CountLive();
    int newSize = 2;
    while (newSize <= live)
        newSize *= 2;

    PeerTableEntry* old = entries;
    const int oldSize = size;
    entries = NewEntries(newSize);
    size = newSize;
    freeCursor = entries + newSize - 1;
    for (int i = 0; i < oldSize; ++i)
        if (old[i].value)
            Insert(old[i].key, old[i].value, true);
    delete[] old;
}
