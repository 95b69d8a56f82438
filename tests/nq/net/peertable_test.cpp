/*
 * Tests the peer table that maps IPv4 address and port keys to reference-counted objects. A
 * counted object bumps an outside counter when it is deleted, so tests can see when the table lets
 * go of its references. Keys are built with junk in the unused bytes, and ports are searched so
 * that chosen keys land on a chosen main position of a power-of-two table. The tests pin the hash
 * formula, growth, removal inside a collision chain, replacement, and a long random run checked
 * against a std::map, and they check the text form of a peer address.
 */
#include "nq/net/peertable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "nq/net/lockable.h"
#include "nq/net/udplisten.h"

namespace {

// A counted object that reports its own deletion.
class Counted : public NQLockable {
public:
    // deletions must outlive the object, since the destructor writes through it.
    explicit Counted(int* deletions) : deletions_(deletions) {}
    ~Counted() override { ++*deletions_; }

private:
    int* deletions_;
};

sockaddr_in Key(uint32_t address, uint16_t port)
{
    sockaddr_in a;
    memset(&a, 0xee, sizeof a);  // bytes outside port and address do not count
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

// First port from start whose key has the given main position in a table of
// the given size.
uint16_t PortWithMainPosition(uint32_t address, int position, int size, uint16_t start = 1000)
{
    // size must be a power of two, because the hash is masked with size - 1; each candidate port
    // is hashed as a full key.
    for (uint16_t p = start;; ++p)
        if (int(PeerTable::Hash(Key(address, p)) & uint32_t(size - 1)) == position)
            return p;
}

TEST(PeerTable, HashMixesAddressAndPortBytes)
{
    // a = 0x0100007f (127.0.0.1 read little-endian), p = 0x2e52 (port 21038 stored big-endian).
    uint32_t a = 0x0100007f, p = 0x2e52;
    // Rebuilds Hash step by step, so any change to the mixing breaks the equality.
    uint32_t h = a ^ (a << 16);
    h += h >> 11;
    h ^= p << 11;
    h += h >> 11;
    h ^= h << 2;
    h += h >> 5;
    EXPECT_EQ(PeerTable::Hash(Key(0x7f000001, 21038)), h);
    // Neighbouring ports must give different hashes.
    EXPECT_NE(PeerTable::Hash(Key(0x7f000001, 21038)), PeerTable::Hash(Key(0x7f000001, 21039)));
}

TEST(PeerTable, FourLiveConnectionsRebuildToEightEntries)
{
    int deletions = 0;
    {
        PeerTable table;
        std::vector<Counted*> values;
        // Uses one port for each main position 0 to 3 of a four-entry table, so no two keys
        // collide at first.
        for (int position = 0; position < 4; ++position) {
            values.push_back(new Counted(&deletions));
            table.Set(Key(0x0a000001, PortWithMainPosition(0x0a000001, position, 4)), values.back());
            // Three live entries fit the first four slots; the fourth forces a rebuild to eight.
            EXPECT_EQ(table.GetSize(), position < 3 ? 4 : 8) << "after " << position + 1;
        }
        for (int position = 0; position < 4; ++position) {
            const sockaddr_in k = Key(0x0a000001, PortWithMainPosition(0x0a000001, position, 4));
            EXPECT_EQ(table.Find(k), values[position]);
            // Two references: the test's own from new, and the table's.
            EXPECT_EQ(values[position]->GetRefCount(), 2);
            // Dropping the test's reference leaves the table as the only owner, so nothing is
            // deleted until the table is destroyed.
            values[position]->Release();
        }
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 4);  // the table held the last references
}

TEST(PeerTable, ChainSurvivesRemovalOfItsFirstEntry)
{
    int deletions = 0;
    PeerTable table;
    // p1 and p2 share main position 2, so p2 has to be reached through a chain from p1's slot.
    const uint16_t p1 = PortWithMainPosition(0x7f000001, 2, 4);
    const uint16_t p2 = PortWithMainPosition(0x7f000001, 2, 4, p1 + 1);
    NQRef<Counted> first = NQRef<Counted>::Adopt(new Counted(&deletions));
    NQRef<Counted> second = NQRef<Counted>::Adopt(new Counted(&deletions));
    table.Set(Key(0x7f000001, p1), first.get());
    table.Set(Key(0x7f000001, p2), second.get());
    EXPECT_EQ(table.Find(Key(0x7f000001, p1)), first.get());
    EXPECT_EQ(table.Find(Key(0x7f000001, p2)), second.get());

    // Setting null removes p1 and releases the table's reference, so first is held only by its
    // NQRef.
    table.Set(Key(0x7f000001, p1), nullptr);
    EXPECT_EQ(table.Find(Key(0x7f000001, p1)), nullptr);
    // p2 must still be found after the first entry of its chain is gone.
    EXPECT_EQ(table.Find(Key(0x7f000001, p2)), second.get());
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(table.CountLive(), 1);

    // The freed main position takes a new key; the chain still leads on.
    const uint16_t p3 = PortWithMainPosition(0x7f000001, 2, 4, p2 + 1);
    NQRef<Counted> third = NQRef<Counted>::Adopt(new Counted(&deletions));
    table.Set(Key(0x7f000001, p3), third.get());
    EXPECT_EQ(table.Find(Key(0x7f000001, p3)), third.get());
    EXPECT_EQ(table.Find(Key(0x7f000001, p2)), second.get());
}

TEST(PeerTable, NullForUnknownKeyDoesNothingAndReplaceSwapsReferences)
{
    int deletions = 0;
    PeerTable table;
    // Null for a key that is not present adds no entry.
    table.Set(Key(1, 1), nullptr);
    EXPECT_EQ(table.CountLive(), 0);

    NQRef<Counted> a = NQRef<Counted>::Adopt(new Counted(&deletions));
    NQRef<Counted> b = NQRef<Counted>::Adopt(new Counted(&deletions));
    table.Set(Key(1, 1), a.get());
    // A second value for the same key releases the first and holds the new one, without adding a
    // second entry.
    table.Set(Key(1, 1), b.get());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(table.CountLive(), 1);
    EXPECT_EQ(table.Find(Key(1, 1)), b.get());
}

TEST(PeerTable, RandomInsertsAndRemovalsMatchAMap)
{
    int deletions = 0;
    std::mt19937 rng(7);
    std::map<std::pair<uint32_t, uint16_t>, NQRef<Counted>> model;
    {
        PeerTable table;
        for (int step = 0; step < 4000; ++step) {
            // 8 addresses by 16 ports give 128 keys, so the same keys are hit many times; one step
            // in three removes.
            const uint32_t address = 0x0a000000 + rng() % 8;
            const uint16_t port = uint16_t(5000 + rng() % 16);
            const sockaddr_in k = Key(address, port);
            if (rng() % 3 == 0) {
                table.Set(k, nullptr);
                model.erase({address, port});
            } else {
                NQRef<Counted> v = NQRef<Counted>::Adopt(new Counted(&deletions));
                table.Set(k, v.get());
                // The map keeps its own reference, which is why each live value counts 2 while the
                // table exists.
                model[{address, port}] = v;
            }
            // Every 97 steps all 128 keys are checked against the map, and absent keys must give
            // null.
            if (step % 97 == 0) {
                for (uint32_t a = 0; a < 8; ++a)
                    for (uint16_t p = 0; p < 16; ++p) {
                        auto it = model.find({0x0a000000 + a, uint16_t(5000 + p)});
                        NQLockable* expected = it == model.end() ? nullptr : it->second.get();
                        ASSERT_EQ(table.Find(Key(0x0a000000 + a, uint16_t(5000 + p))), expected);
                    }
                ASSERT_EQ(table.CountLive(), int(model.size()));
                // The table always keeps more slots than live entries.
                ASSERT_GT(table.GetSize(), table.CountLive());
            }
        }
        for (auto& kv : model)
            EXPECT_EQ(kv.second->GetRefCount(), 2);
    }
    // After the table is destroyed, only the map's reference remains.
    for (auto& kv : model)
        EXPECT_EQ(kv.second->GetRefCount(), 1);
}

TEST(PeerTable, AddressTextIsDottedQuadAndHostOrderPort)
{
    char text[32];
    // Address and port go to Key in host order and come back as a dotted quad and a decimal port.
    UDPListen::FormatPeerText(Key(0x0a000001, 21141), text, sizeof text);
    EXPECT_STREQ(text, "10.0.0.1:21141");
    UDPListen::FormatPeerText(Key(0xffffffff, 65535), text, sizeof text);
    EXPECT_STREQ(text, "255.255.255.255:65535");
    // The widest address and port take 21 characters.
    EXPECT_LE(strlen(text), 23u);
}

} // namespace
