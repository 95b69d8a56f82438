// The object engine's octree: a grid of cubic cells that grows on demand,
// the broad phase of the collision step (the potentially-colliding set of
// object pairs) and the sphere and cylinder range queries.
#pragma once

#include "quorvath2/oe/octreeentry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

class MemoryReport;

// A node of a cell's entry list; the entry keeps it in `links` to unlink
// itself without a search.
struct OctreeLink {
    OctreeLink* prev;
    OctreeLink* next;
    OctreeEntry* entry;
};

// Child index bit 0 selects the upper half in x, bit 1 in y, bit 2 in z.
struct OctreeCell {
    OctreeCell* children[8];
    OctreeCell* parent;
    OctreeLink* objects;    // front of the entry list, most recently filed first
    uint32_t objectCount;
    uint32_t childCount;
    uint32_t stamp;         // stamp of the last insertion that paired with this cell
};

using OctreePair = std::pair<OctreeEntry*, OctreeEntry*>;

// The owners' keys of a pair (ObjectKeys: id low, node high). The collision
// step resumes its walk by the keys of the last pair it saw.
struct OctreePairKeys {
    uint32_t first;
    uint32_t second;
};

// One pair of the set: a node in the lead list of its first entry and in
// the follow list of its second.
struct OctreePairNode {
    OctreePair pair;
    uint32_t secondOrder;  // pair.second->order when the pair was filed
    bool unconfirmed;      // not yet found again by the re-filing under way
    OctreePairNode* nextLead;
    OctreePairNode* prevLead;
    OctreePairNode* nextFollow;
    OctreePairNode* prevFollow;
};

// The potentially-colliding set. Each pair is one node kept on its two
// entries (see OctreeEntry), so filing a pair, testing for one and taking
// out every pair of an entry cost the lengths of two short lists instead
// of searches of the whole set. Nodes come from a fixed-size pool, and the
// walk index keeps its storage, so a steady world allocates nothing.
//
// Pairs order by (first owner's object id, node id, second owner's object
// id, node id). A walk goes through the filed entries in key order (the
// walk index; sorted again when a walk starts after entries came or went)
// and through each entry's lead list (sorted when the walk reaches it
// after pairs were filed out of order). An iterator stays valid while the
// set does not change; a walk that lets it change goes on from
// upper_bound of the keys it saw last. Going on to the next entry goes by
// the entry's current slot, so the index may be put in order meanwhile.
// The world keeps keys unique: two filed entries of one key would walk in
// no fixed order.
class OctreePairSet {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OctreePair;
        using difference_type = std::ptrdiff_t;
        using pointer = const OctreePair*;
        using reference = const OctreePair&;

        const_iterator() = default;
        reference operator*() const { return node_->pair; }
        pointer operator->() const { return &node_->pair; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return node_ == other.node_; }

    private:
        friend class OctreePairSet;
        const_iterator(const OctreePairSet* set, OctreePairNode* node) : set_(set), node_(node) {}
        const OctreePairSet* set_ = nullptr;
        OctreePairNode* node_ = nullptr;  // null at the end
    };
    using iterator = const_iterator;

    OctreePairSet() = default;
    // Returns every node to the pool and leaves the entries without pairs
    // and out of the walk order.
    ~OctreePairSet();
    OctreePairSet(const OctreePairSet&) = delete;
    OctreePairSet& operator=(const OctreePairSet&) = delete;

    const_iterator begin() const;
    const_iterator end() const { return const_iterator(); }
    // The first pair whose keys come after `keys` in pair order.
    const_iterator upper_bound(const OctreePairKeys& keys) const;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // 1 when the pair is filed (on both of its entries), else 0.
    size_t count(const OctreePair& pair) const;

    // Files (first, second) unless it is there (then it is confirmed);
    // true when filed. `filing` names the one of the two being filed, if
    // either is.
    bool Add(OctreeEntry* first, OctreeEntry* second, const OctreeEntry* filing = nullptr);
    // Takes out every pair the entry is in; returns how many.
    uint64_t RemoveAllOf(OctreeEntry* entry);
    void Erase(const_iterator it);
    // Puts the entry in the walk order with its owner's current key; an
    // entry already there stays unless its key changed. True when it was
    // there under this key, so the pairs it has were filed with it.
    bool Track(OctreeEntry* entry);
    // A re-filing: every pair of the entry is marked, Add clears the mark
    // of each pair it finds again, and RemoveUnconfirmed takes out those
    // still marked (returning how many).
    void MarkUnconfirmed(OctreeEntry* entry);
    uint64_t RemoveUnconfirmed(OctreeEntry* entry);
    // Takes the entry out of the walk order (it must have no pairs left).
    void Untrack(OctreeEntry* entry);

private:
    void Normalize() const;
    const_iterator FirstFrom(size_t slot) const;
    void PrefetchAhead(size_t slot, const OctreePairNode* node) const;
    OctreePairNode* FindNode(const OctreeEntry* first, const OctreeEntry* second,
                             const OctreeEntry* filing) const;
    static void LinkLead(OctreeEntry* first, OctreePairNode* node);
    static void UnlinkLead(OctreePairNode* node);
    static void UnlinkFollow(OctreePairNode* node);
    static void SortLeads(OctreeEntry* entry);

    // Filed entries: [0, sorted_) in key order with holes (null) where
    // entries left, then the entries tracked since, in no order.
    mutable std::vector<OctreeEntry*> index_;
    mutable std::vector<OctreeEntry*> merged_;  // scratch of Normalize
    mutable size_t sorted_ = 0;
    mutable size_t holes_ = 0;
    size_t count_ = 0;
};

class Octree {
public:
    Octree();
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // Files the entry in eight cells at the level its size and speed choose,
    // pairing it on the way. False when corner 0 lies beyond 10,000,000 in a
    // coordinate; the entry is then not filed.
    bool Insert(OctreeEntry* entry);
    // Takes the entry's pairs out of the set, then unlinks it from its cells
    // and frees cells left empty. An entry that is not filed is harmless.
    int Remove(OctreeEntry* entry);
    // Re-files the entry when corner 0 of its box left the cell it is in.
    void Move(OctreeEntry* entry);
    // Erases the pair at `it` (from both of its entries).
    void RemoveFromPCS(OctreePairSet::iterator it);
    uint64_t ReportMemory(MemoryReport& report, const char* path) const;

    // Names an object type in the octree's log lines; the object manager
    // installs its type-name lookup here. Until then every type is "unknown".
    using TypeNameFunc = const char* (*)(uint32_t type);
    static void SetTypeNameFunc(TypeNameFunc func);

    // Range queries: append the matching entries to `out` (never cleared)
    // and return how many were appended. A generic filter of -1 accepts every
    // category, otherwise the category must equal it without bit 15, and bit
    // 15 set requires bit 15 of the object's type. A class filter of -1
    // accepts every collision class, otherwise it must match.
    int QuerySphere(std::vector<OctreeEntry*>& out, const GVector& centre, int genericFilter,
                    int classFilter, float radius);
    int QueryCylinder(std::vector<OctreeEntry*>& out, const GVector& start, const GVector& end,
                      int genericFilter, int classFilter, float radius);

    OctreeCell* root;
    float rootEdge;
    float origin;           // minimum corner of the root cube on every axis
    float minCellEdge;      // a cell whose half-edge is not above this is not split
    OctreePairSet pairs;
    // Grows with every insertion into and erasure from `pairs`: a walk of the
    // set whose count is unchanged may keep its iterator.
    uint64_t pairChanges = 0;
    uint32_t stamp;

private:
    struct QueryState;

    void RemovePairsOf(OctreeEntry* entry);
    bool File(OctreeEntry* entry, bool keepPairs);
    void AddPair(OctreeEntry* first, OctreeEntry* second, const OctreeEntry* filing);
    void GrowToContain(const GVector& point);
    void Grow(bool down);
    OctreeCell* FindCell(const GVector& point, bool record, OctreeEntry* entry, uint32_t insertStamp,
                         float size);
    void PairWithCell(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp);
    void PairWithSubtree(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp);
    void FileInCell(OctreeEntry* entry, int corner, OctreeCell* cell);
    void UnlinkCorner(OctreeEntry* entry, int corner);
    void FreeCells(OctreeCell* cell);
    void FreeLinks(OctreeCell* cell);
    void VisitSphere(QueryState& q, OctreeCell* cell, const GVector& min, float edge);
    void VisitCylinder(QueryState& q, OctreeCell* cell, const GVector& centre, float halfSize);
    int TakeEntries(QueryState& q, OctreeCell* cell);

    std::mutex mutex;       // held by insertions, unlinking and range queries
};
