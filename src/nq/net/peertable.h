// The UDP listener's table of connections by peer address: a hash table with
// coalesced chaining in one array.
#ifndef NQ_NET_PEERTABLE_H
#define NQ_NET_PEERTABLE_H

#include <netinet/in.h>

#include <cstdint>

class NQLockable;

struct PeerTableEntry {
    sockaddr_in key;     // only port and address take part
    NQLockable* value;   // one counted reference, or null
    PeerTableEntry* next;
};

class PeerTable {
public:
    PeerTable();
    // Releases every value.
    ~PeerTable();
    PeerTable(const PeerTable&) = delete;
    PeerTable& operator=(const PeerTable&) = delete;

    // The value stored for the key's port and address, or null.
    NQLockable* Find(const sockaddr_in& key) const;
    // Replaces the value of a matching entry (a reference to the new one is
    // taken, the old one released), or inserts a non-null value; a null value
    // for an unknown key does nothing.
    void Set(const sockaddr_in& key, NQLockable* value);

    int GetSize() const { return size; }
    int CountLive() const;
    const PeerTableEntry& EntryAt(int i) const { return entries[i]; }
    // Index of the free cursor's entry.
    int GetFreeCursor() const { return int(freeCursor - entries); }

    static uint32_t Hash(const sockaddr_in& key);
    static bool SameKey(const sockaddr_in& a, const sockaddr_in& b);

private:
    PeerTableEntry* MainPosition(const sockaddr_in& key) const;
    PeerTableEntry* FindEntry(const sockaddr_in& key) const;
    // Inserts a key not yet present. While rebuilding, the value's reference
    // moves over from the old array and the table never grows again.
    void Insert(const sockaddr_in& key, NQLockable* value, bool rebuilding);
    void Rebuild();
    void ReleaseAll();

    PeerTableEntry* entries;
    int size;
    PeerTableEntry* freeCursor;
};

#endif
