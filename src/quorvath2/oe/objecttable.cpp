// ObjectTable: 256 hash buckets over one insertion-ordered object list.
//
//   objects:   [sentinel] <-> node(A) <-> node(B) <-> node(C) <-> [sentinel]
//   bucket k:  [sentinel] <-> link -> node(A) <-> link -> node(C) ...
//
//   bucket of a key = (key ^ (key >> 16)) & 0xff = low byte of (id ^ node)
//
// Every list is circular through its sentinel; new nodes and links go to the
// back, so both walks follow insertion order.
#include "quorvath2/oe/objectengine.h"

#include <string>

#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/memreport.h"

namespace {

template <typename Node>
void InitSentinel(Node& sentinel)
{
    sentinel.prev = &sentinel;
    sentinel.next = &sentinel;
}

template <typename Node>
void AppendNode(Node& sentinel, Node* node)
{
    node->prev = sentinel.prev;
    node->next = &sentinel;
    sentinel.prev->next = node;
    sentinel.prev = node;
}

template <typename Node>
void UnlinkNode(Node* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

template <typename Node>
void FreeAll(Node& sentinel)
{
    Node* node = sentinel.next;
    while (node != &sentinel) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    InitSentinel(sentinel);
}

}  // namespace

ObjectTable::ObjectTable()
{
    for (BucketList& bucket : buckets) {
        InitSentinel(bucket.sentinel);
        bucket.sentinel.node = nullptr;
        bucket.count = 0;
    }
    InitSentinel(objects.sentinel);
    objects.sentinel.object = nullptr;
    objects.count = 0;
}

ObjectTable::~ObjectTable()
{
    Clear();
}

void ObjectTable::Insert(Object* object)
{
    ObjectTableNode* node = new ObjectTableNode{nullptr, nullptr, object};
    AppendNode(objects.sentinel, node);
    ++objects.count;
    BucketList& bucket = buckets[BucketOf(object->key)];
    AppendNode(bucket.sentinel, new ObjectTableLink{nullptr, nullptr, node});
    ++bucket.count;
}

ObjectTableLink* ObjectTable::FindBucketLink(ObjectKey key) const
{
    const BucketList& bucket = buckets[BucketOf(key)];
    for (ObjectTableLink* link = bucket.sentinel.next; link != &bucket.sentinel; link = link->next) {
        if (link->node->object->key == key)
            return link;
    }
    return nullptr;
}

ObjectTableNode* ObjectTable::FindEntry(ObjectKey key) const
{
    ObjectTableLink* link = FindBucketLink(key);
    return link ? link->node : nullptr;
}

Object* ObjectTable::Find(ObjectKey key) const
{
    ObjectTableLink* link = FindBucketLink(key);
    return link ? link->node->object : nullptr;
}

Object* ObjectTable::Remove(ObjectKey key)
{
    ObjectTableLink* link = FindBucketLink(key);
    if (!link) {
        LogPrintfLevel(GetGameLog(), 1, "unable to remove object %d/%d\n", ObjectKeyNode(key), ObjectKeyId(key));
        return nullptr;
    }
    ObjectTableNode* node = link->node;
    Object* object = node->object;
    UnlinkNode(node);
    --objects.count;
    delete node;
    UnlinkNode(link);
    --buckets[BucketOf(key)].count;
    delete link;
    return object;
}

void ObjectTable::Clear()
{
    for (BucketList& bucket : buckets) {
        FreeAll(bucket.sentinel);
        bucket.count = 0;
    }
    FreeAll(objects.sentinel);
    objects.count = 0;
}

// Bucket total: one link per entry plus one bucket list per bucket. List
// total: one node per entry plus the sentinel. Only the bucket total and the
// grand total are filed; the list total has no entry of its own.
uint64_t ObjectTable::ReportMemory(MemoryReport& report, const char* path) const
{
    uint64_t bucketBytes = 0;
    for (const BucketList& bucket : buckets)
        bucketBytes += sizeof(BucketList) + static_cast<uint64_t>(bucket.count) * sizeof(ObjectTableLink);
    const uint64_t listBytes = (static_cast<uint64_t>(objects.count) + 1) * sizeof(ObjectTableNode);
    const std::string base(path ? path : "");
    report.Add(base + ".hasher", bucketBytes);
    return report.Add(base, bucketBytes + listBytes + sizeof(ObjectTable));
}
