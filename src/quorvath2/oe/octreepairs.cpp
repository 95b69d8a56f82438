// The octree's potentially-colliding set, kept on the entries.
//
//   walk index:  e1  e2  -  e4  e5 | e9  e7        (key order | since then)
//                 |       (hole: an entry left)
//   e1.leads:    (e1,e4) <-> (e1,e5)               key order of the second
//   e4.follows:  (e1,e4) <-> (e2,e4)               any order
//
// Each pair is one node in two doubly linked lists, the first entry's lead
// list and the second entry's follow list, so it leaves both in constant
// time. The walk goes through the index, then through each lead list; both
// are put in order lazily, when a walk starts (index) or reaches the entry
// (lead list), so filing and dropping pairs costs only the entries' own
// short lists. A re-filing marks the entry's pairs, confirms those it finds
// again and drops the rest (MarkUnconfirmed, Add, RemoveUnconfirmed).
#include "quorvath2/oe/octree.h"

#include "quorvath2/oe/object.h"
#include "quorvath2/oe/octreepool.h"

#include <algorithm>

namespace {

// One cache line per pair node.
using PairNodeAlloc = OctreeNodePool<64, 256>;
static_assert(sizeof(OctreePairNode) <= 64, "a pair node must fit a cache line");

// Lead lists up to this long are kept in order as pairs come in; a longer
// one takes new pairs at its front and is sorted when walked.
constexpr uint32_t kOrderedInsertLimit = 16;

constexpr size_t kTidyHoles = 1024;

// How much longer the filing entry's own list may be than the other one and
// still be the one searched for a pair.
constexpr uint32_t kOwnListSlack = 8;

// Object id in the high half: plain integer order is the engine's key order.
uint32_t KeyOrder(ObjectKey key)
{
    return (key << 16) | (key >> 16);
}

bool EntryBefore(const OctreeEntry* a, const OctreeEntry* b)
{
    return a->order < b->order;
}

// Merges two lead lists that are in order, linked by nextLead only; the
// first list wins ties, so the sort is stable.
OctreePairNode* MergeLeads(OctreePairNode* a, OctreePairNode* b)
{
    OctreePairNode head{};
    OctreePairNode* tail = &head;
    while (a && b) {
        OctreePairNode*& smaller = b->secondOrder < a->secondOrder ? b : a;
        tail->nextLead = smaller;
        tail = smaller;
        smaller = smaller->nextLead;
    }
    tail->nextLead = a ? a : b;
    return head.nextLead;
}

// Merge sort over nextLead; prevLead is left for the caller to mend.
OctreePairNode* SortLeadList(OctreePairNode* list, uint32_t length)
{
    if (length < 2)
        return list;
    const uint32_t half = length / 2;
    OctreePairNode* cut = list;
    for (uint32_t i = 1; i < half; ++i)
        cut = cut->nextLead;
    OctreePairNode* second = cut->nextLead;
    cut->nextLead = nullptr;
    return MergeLeads(SortLeadList(list, half), SortLeadList(second, length - half));
}

// A pair node lies on two doubly linked lists, its first entry's leads and
// its second entry's follows, each through its own pair of links.
struct PairLinks {
    OctreePairNode* OctreePairNode::*next;
    OctreePairNode* OctreePairNode::*prev;
};
constexpr PairLinks kLeadLinks{&OctreePairNode::nextLead, &OctreePairNode::prevLead};
constexpr PairLinks kFollowLinks{&OctreePairNode::nextFollow, &OctreePairNode::prevFollow};

// Puts node after `before` on the list at head (at its front for null).
void LinkAfter(PairLinks links, OctreePairNode*& head, OctreePairNode* before, OctreePairNode* node)
{
    node->*links.prev = before;
    node->*links.next = before ? before->*links.next : head;
    if (OctreePairNode* after = node->*links.next)
        after->*links.prev = node;
    (before ? before->*links.next : head) = node;
}

void Unlink(PairLinks links, OctreePairNode*& head, OctreePairNode* node)
{
    OctreePairNode* before = node->*links.prev;
    OctreePairNode* after = node->*links.next;
    (before ? before->*links.next : head) = after;
    if (after)
        after->*links.prev = before;
}

}  // namespace

OctreePairSet::~OctreePairSet()
{
    for (OctreeEntry* entry : index_) {
        if (!entry)
            continue;
        for (OctreePairNode* node = entry->leads; node;) {
            OctreePairNode* next = node->nextLead;
            PairNodeAlloc::Free(node);
            node = next;
        }
        entry->leads = entry->follows = nullptr;
        entry->leadCount = entry->followCount = 0;
        entry->leadsUnsorted = false;
        entry->walkSlot = OctreeEntry::kNoSlot;
    }
}

OctreePairSet::const_iterator& OctreePairSet::const_iterator::operator++()
{
    const OctreeEntry* first = node_->pair.first;
    node_ = node_->nextLead;
    if (!node_)
        *this = set_->FirstFrom(static_cast<size_t>(first->walkSlot) + 1);
    else if (node_->nextLead)
        __builtin_prefetch(node_->nextLead);
    return *this;
}

OctreePairSet::const_iterator OctreePairSet::begin() const
{
    Normalize();
    return FirstFrom(0);
}

// A walk spends most of its time waiting for memory: nodes and entries are
// scattered. While one pair is handled, the next node of the list and the
// entries a few slots on are fetched.
void OctreePairSet::PrefetchAhead(size_t slot, const OctreePairNode* node) const
{
    if (node->nextLead)
        __builtin_prefetch(node->nextLead);
    for (size_t ahead = slot + 1; ahead < slot + 4 && ahead < sorted_; ++ahead) {
        if (index_[ahead])
            __builtin_prefetch(&index_[ahead]->leads);
    }
}

// The first pair led by an entry at or after `slot` of the ordered index.
OctreePairSet::const_iterator OctreePairSet::FirstFrom(size_t slot) const
{
    for (; slot < sorted_; ++slot) {
        OctreeEntry* entry = index_[slot];
        if (!entry || !entry->leads)
            continue;
        SortLeads(entry);
        PrefetchAhead(slot, entry->leads);
        return const_iterator(this, entry->leads);
    }
    return end();
}

OctreePairSet::const_iterator OctreePairSet::upper_bound(const OctreePairKeys& keys) const
{
    Normalize();
    const uint32_t first = KeyOrder(keys.first);
    const uint32_t second = KeyOrder(keys.second);
    size_t slot = std::partition_point(index_.begin(), index_.end(),
                                       [first](const OctreeEntry* e) { return e->order < first; }) -
                  index_.begin();
    for (; slot < index_.size() && index_[slot]->order == first; ++slot) {
        OctreeEntry* entry = index_[slot];
        SortLeads(entry);
        for (OctreePairNode* node = entry->leads; node; node = node->nextLead) {
            if (node->secondOrder > second)
                return const_iterator(this, node);
        }
    }
    return FirstFrom(slot);
}

// Puts the index in key order: drops the holes, sorts the entries tracked
// since the last time and merges them in, then tells every entry its slot.
void OctreePairSet::Normalize() const
{
    if (holes_ == 0 && sorted_ == index_.size())
        return;
    const auto tail = index_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    const auto tailEnd = std::remove(tail, index_.end(), nullptr);
    std::sort(tail, tailEnd, EntryBefore);
    merged_.clear();
    merged_.reserve(index_.size());
    auto older = index_.begin();
    for (auto newer = tail; newer != tailEnd; ++newer) {
        for (; older != tail && (!*older || !EntryBefore(*newer, *older)); ++older) {
            if (*older)
                merged_.push_back(*older);
        }
        merged_.push_back(*newer);
    }
    for (; older != tail; ++older) {
        if (*older)
            merged_.push_back(*older);
    }
    index_.swap(merged_);
    for (size_t i = 0; i < index_.size(); ++i)
        index_[i]->walkSlot = static_cast<uint32_t>(i);
    sorted_ = index_.size();
    holes_ = 0;
}

void OctreePairSet::SortLeads(OctreeEntry* entry)
{
    if (!entry->leadsUnsorted)
        return;
    entry->leads = SortLeadList(entry->leads, entry->leadCount);
    OctreePairNode* previous = nullptr;
    for (OctreePairNode* node = entry->leads; node; node = node->nextLead) {
        node->prevLead = previous;
        previous = node;
    }
    entry->leadsUnsorted = false;
}

// Searches one of the two lists the pair would be in: the filing entry's
// own, which a re-filing has just walked, unless it is much the longer.
OctreePairNode* OctreePairSet::FindNode(const OctreeEntry* first, const OctreeEntry* second,
                                        const OctreeEntry* filing) const
{
    const uint32_t slack = kOwnListSlack;
    const bool leadsFirst = filing == first    ? first->leadCount <= second->followCount + slack
                            : filing == second ? first->leadCount + slack < second->followCount
                                               : first->leadCount <= second->followCount;
    if (leadsFirst) {
        for (OctreePairNode* node = first->leads; node; node = node->nextLead) {
            if (node->pair.second == second)
                return node;
        }
        return nullptr;
    }
    for (OctreePairNode* node = second->follows; node; node = node->nextFollow) {
        if (node->pair.first == first)
            return node;
    }
    return nullptr;
}

size_t OctreePairSet::count(const OctreePair& pair) const
{
    bool led = false;
    for (const OctreePairNode* node = pair.first->leads; node && !led; node = node->nextLead)
        led = node->pair.second == pair.second;
    bool followed = false;
    for (const OctreePairNode* node = pair.second->follows; node && !followed; node = node->nextFollow)
        followed = node->pair.first == pair.first;
    return led && followed ? 1 : 0;
}

void OctreePairSet::LinkLead(OctreeEntry* first, OctreePairNode* node)
{
    OctreePairNode* before = nullptr;  // the node goes after this one
    if (first->leadsUnsorted || first->leadCount > kOrderedInsertLimit) {
        first->leadsUnsorted = first->leadsUnsorted || (first->leads && first->leads->secondOrder < node->secondOrder);
    } else {
        for (OctreePairNode* at = first->leads; at && at->secondOrder <= node->secondOrder; at = at->nextLead)
            before = at;
    }
    LinkAfter(kLeadLinks, first->leads, before, node);
    first->leadCount += 1;
}

bool OctreePairSet::Add(OctreeEntry* first, OctreeEntry* second, const OctreeEntry* filing)
{
    if (OctreePairNode* found = FindNode(first, second, filing)) {
        found->unconfirmed = false;
        return false;
    }
    OctreePairNode* node = static_cast<OctreePairNode*>(PairNodeAlloc::Alloc());
    node->pair = OctreePair(first, second);
    node->secondOrder = second->order;
    node->unconfirmed = false;
    LinkLead(first, node);
    LinkAfter(kFollowLinks, second->follows, nullptr, node);
    second->followCount += 1;
    count_ += 1;
    return true;
}

void OctreePairSet::UnlinkLead(OctreePairNode* node)
{
    OctreeEntry* first = node->pair.first;
    Unlink(kLeadLinks, first->leads, node);
    first->leadCount -= 1;
    if (first->leadCount == 0)
        first->leadsUnsorted = false;
}

void OctreePairSet::UnlinkFollow(OctreePairNode* node)
{
    OctreeEntry* second = node->pair.second;
    Unlink(kFollowLinks, second->follows, node);
    second->followCount -= 1;
}

uint64_t OctreePairSet::RemoveAllOf(OctreeEntry* entry)
{
    uint64_t removed = 0;
    for (OctreePairNode* node = entry->leads; node;) {
        OctreePairNode* next = node->nextLead;
        UnlinkFollow(node);
        PairNodeAlloc::Free(node);
        node = next;
        ++removed;
    }
    entry->leads = nullptr;
    entry->leadCount = 0;
    entry->leadsUnsorted = false;
    for (OctreePairNode* node = entry->follows; node;) {
        OctreePairNode* next = node->nextFollow;
        UnlinkLead(node);
        PairNodeAlloc::Free(node);
        node = next;
        ++removed;
    }
    entry->follows = nullptr;
    entry->followCount = 0;
    count_ -= removed;
    return removed;
}

void OctreePairSet::MarkUnconfirmed(OctreeEntry* entry)
{
    for (OctreePairNode* node = entry->leads; node; node = node->nextLead)
        node->unconfirmed = true;
    for (OctreePairNode* node = entry->follows; node; node = node->nextFollow)
        node->unconfirmed = true;
}

uint64_t OctreePairSet::RemoveUnconfirmed(OctreeEntry* entry)
{
    uint64_t removed = 0;
    for (OctreePairNode* node = entry->leads; node;) {
        OctreePairNode* next = node->nextLead;
        if (node->unconfirmed) {
            UnlinkLead(node);
            UnlinkFollow(node);
            PairNodeAlloc::Free(node);
            ++removed;
        }
        node = next;
    }
    for (OctreePairNode* node = entry->follows; node;) {
        OctreePairNode* next = node->nextFollow;
        if (node->unconfirmed) {
            UnlinkLead(node);
            UnlinkFollow(node);
            PairNodeAlloc::Free(node);
            ++removed;
        }
        node = next;
    }
    count_ -= removed;
    return removed;
}

void OctreePairSet::Erase(const_iterator it)
{
    OctreePairNode* node = it.node_;
    UnlinkLead(node);
    UnlinkFollow(node);
    PairNodeAlloc::Free(node);
    count_ -= 1;
}

bool OctreePairSet::Track(OctreeEntry* entry)
{
    const uint32_t order = KeyOrder(entry->owner->key);
    if (entry->walkSlot < index_.size() && index_[entry->walkSlot] == entry) {
        if (entry->order == order)
            return true;
        Untrack(entry);
    }
    entry->order = order;
    entry->walkSlot = static_cast<uint32_t>(index_.size());
    index_.push_back(entry);
    // A world that files and drops objects without walking its pairs would
    // grow the index with holes; it is tidied once they are the majority.
    if (holes_ >= kTidyHoles && 2 * holes_ > index_.size())
        Normalize();
    return false;
}

void OctreePairSet::Untrack(OctreeEntry* entry)
{
    // The slot is checked against this index: an entry that some other
    // octree holds is not ours to take out.
    if (entry->walkSlot < index_.size() && index_[entry->walkSlot] == entry) {
        index_[entry->walkSlot] = nullptr;
        holes_ += 1;
        entry->walkSlot = OctreeEntry::kNoSlot;
    }
}
