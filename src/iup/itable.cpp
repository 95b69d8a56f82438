/*
 * Implements the chained hash table declared in the header: each key hashes to one bucket, which
 * holds a growable array of items in insertion order. Set, Get and Remove share one path: HashKey,
 * then BucketOf, then a linear FindItem scan of that bucket. Set then either replaces the value or
 * appends a new item, growing the bucket array first if needed. Iteration keeps one position,
 * iterbucket and iteritem, in the table. Grow and SeekFrom reset that position.
 */
#include "iup/itable.h"

#include <cstdlib>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"

namespace {

constexpr const char* kSource = "../iup/itable";
constexpr int kLastSizeIndex = 8;
constexpr int kBucketGrowth = 5;
// Bucket counts by sizeindex. Creation clamps sizeindex to 0..kLastSizeIndex, so this array is
// never indexed out of range.
constexpr uint32_t kPrimes[kLastSizeIndex + 1] = {31, 101, 401, 1601, 4001, 8009, 16001, 32003, 64007};

bool IsStringTable(const Itable* it)
{
    return it->indextype == IUPTABLE_STRINGINDEXED;
}

uint64_t HashKey(const Itable* it, const void* key)
{
    if (IsStringTable(it))
        return iupTableHashString(static_cast<const char*>(key));
    // In a pointer table the address itself is the hash, so BucketOf takes the address modulo the
    // bucket count.
    return reinterpret_cast<uintptr_t>(key);
}

ItableBucket* BucketOf(const Itable* it, uint64_t hash)
{
    return &it->buckets[hash % it->size];
}

#ifndef NDEBUG
void CheckCollision(const ItableItem* item, const void* key)
{
    if (strcmp(static_cast<const char*>(item->key), static_cast<const char*>(key)) != 0)
        LogOrPrintf("Itable: key \"%s\" collides with \"%s\" (hash %u)\n", static_cast<const char*>(key),
                    static_cast<const char*>(item->key), static_cast<unsigned>(item->hash));
}
#endif

// Index of the key in its bucket, -1 when absent. String keys are matched by
// hash alone, pointer keys by the pointer.
int FindItem(const Itable* it, const ItableBucket* bucket, const void* key, uint64_t hash)
{
    for (uint32_t i = 0; i < bucket->count; ++i) {
        const ItableItem* item = &bucket->items[i];
        // Only string tables compare hashes. Two different texts with equal hashes land here as
        // the same item.
        if (IsStringTable(it) ? item->hash == hash : item->key == key) {
#ifndef NDEBUG
            if (IsStringTable(it))
                CheckCollision(item, key);
#endif
            return static_cast<int>(i);
        }
    }
    return -1;
}

void FreeItem(const Itable* it, ItableItem* item)
{
    if (IsStringTable(it))
        NQFree(item->key);
    if (item->kind == IUP_STRING)
        NQFree(item->value);
}

// Appends the item to the bucket, enlarging the item array when full.
void AppendItem(ItableBucket* bucket, const ItableItem& item)
{
    // A calloc'd bucket starts with capacity 0, so its first append allocates 5 items, the sixth
    // grows it to 10, and so on.
    if (static_cast<int32_t>(bucket->count) >= bucket->capacity) {
        int32_t capacity = bucket->capacity + kBucketGrowth;
        void* items = NQRealloc(bucket->items, capacity * sizeof(ItableItem));
        if (!items)
            NQAssertFail("entry->items", kSource, 523);
        bucket->items = static_cast<ItableItem*>(items);
        bucket->capacity = capacity;
    }
    bucket->items[bucket->count++] = item;
}

// Moves every item to a bucket array of the next prime size, in bucket order
// and item order.
void Grow(Itable* it)
{
    Itable* bigger = iupTableCreateSized(it->indextype, it->sizeindex + 1);
    for (uint32_t b = 0; b < it->size; ++b) {
        ItableBucket* bucket = &it->buckets[b];
        for (uint32_t i = 0; i < bucket->count; ++i) {
            ItableItem item = bucket->items[i];
            // The hash is taken again from the stored key: the owned text copy for string tables,
            // the address for pointer tables. Both give the same value as at insertion, and only
            // the bucket index changes with the new size.
            item.hash = HashKey(it, item.key);
            AppendItem(BucketOf(bigger, item.hash), item);
        }
        NQFree(bucket->items);
    }
    NQFree(it->buckets);
    it->size = bigger->size;
    it->sizeindex = bigger->sizeindex;
    it->buckets = bigger->buckets;
    // Old positions have no meaning in the new bucket layout, so a following iupTableNext returns
    // null.
    it->iterbucket = it->iteritem = -1;
    // Only the Itable shell of the temporary table is freed. Its bucket array now belongs to it.
    NQFree(bigger);
}

bool NeedsGrowth(const Itable* it)
{
    // The check runs before the count goes up. With 31 buckets, 15 entries give 31/15 = 2 and no
    // growth, while 16 entries give 1, so the 17th new key regrows the table to 101 buckets. At
    // the last size index the table never grows.
    return it->numentries > 0 && it->sizeindex < kLastSizeIndex &&
           it->size / static_cast<uint32_t>(it->numentries) < 2;
}

// True when p points into the text `owned` (its NUL included).
bool PointsInto(const void* p, const char* owned)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    uintptr_t start = reinterpret_cast<uintptr_t>(owned);
    // The "<=" also accepts the terminating NUL, so a pointer to the empty tail of the old text
    // counts as inside it.
    return at >= start && at - start <= strlen(owned);
}

// Replaces the value of an existing item. The new value is copied before the
// old copy is freed, and a value kept by pointer that points into the old
// copy becomes a copy of its own: it would dangle once the old one is freed.
// The owned copy given back as the value stays as it is.
void ReplaceValue(ItableItem* item, void* value, int kind)
{
    if (item->kind == IUP_STRING) {
        char* old = static_cast<char*>(item->value);
        // Same pointer or equal text: nothing is copied or freed, and the item keeps kind
        // IUP_STRING even when IUP_POINTER was passed.
        if (old == value || (kind == IUP_STRING && strcmp(old, static_cast<char*>(value)) == 0))
            return;
        if (kind == IUP_POINTER && PointsInto(value, old))
            kind = IUP_STRING;
    }
    void* newValue = kind == IUP_STRING ? NQStrDup(static_cast<char*>(value)) : value;
    if (item->kind == IUP_STRING)
        NQFree(item->value);
    item->value = newValue;
    item->kind = kind;
}

void CheckArguments(const Itable* it, const void* key, unsigned line)
{
    if (!it || !key)
        NQAssertFail("it && key", kSource, line);
}

void CheckTable(const Itable* it, unsigned line)
{
    if (!it)
        NQAssertFail("it", kSource, line);
}

// The key at the iteration position, moving on to the next non-empty bucket
// from `bucket` when needed.
const void* SeekFrom(Itable* it, uint32_t bucket, uint32_t item)
{
    // Each later bucket is searched from its first item. Empty buckets are skipped until one has
    // an item at the index.
    for (; bucket < it->size; ++bucket, item = 0) {
        if (item < it->buckets[bucket].count) {
            it->iterbucket = static_cast<int32_t>(bucket);
            it->iteritem = static_cast<int32_t>(item);
            return it->buckets[bucket].items[item].key;
        }
    }
    it->iterbucket = it->iteritem = -1;
    return nullptr;
}

}  // namespace

uint32_t iupTableHashString(const char* key)
{
    uint32_t h = 0;
    // Example: "ab" gives 97, then 97 * 31 + 98 = 3105. Bytes above 127 add a negative value,
    // which wraps modulo 2^32.
    for (const char* p = key; *p; ++p)
        h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

Itable* iupTableCreate(int indextype)
{
    return iupTableCreateSized(indextype, 1);
}

Itable* iupTableCreateSized(int indextype, int sizeindex)
{
    if (sizeindex > kLastSizeIndex)
        sizeindex = kLastSizeIndex;
    if (sizeindex < 0)
        sizeindex = 0;
    // calloc leaves numentries at 0 and every bucket with count 0, capacity 0 and items null, as
    // AppendItem and Destroy expect.
    Itable* it = static_cast<Itable*>(calloc(1, sizeof(Itable)));
    if (!it)
        NQAssertFail("itable", kSource, 146);
    it->size = kPrimes[sizeindex];
    it->sizeindex = sizeindex;
    it->indextype = indextype;
    it->buckets = static_cast<ItableBucket*>(calloc(it->size, sizeof(ItableBucket)));
    if (!it->buckets)
        NQAssertFail("itable->entries", kSource, 159);
    it->iterbucket = it->iteritem = -1;
    return it;
}

void iupTableDestroy(Itable* it)
{
    if (!it)
        return;
    for (uint32_t b = 0; b < it->size; ++b) {
        ItableBucket* bucket = &it->buckets[b];
        for (uint32_t i = 0; i < bucket->count; ++i)
            FreeItem(it, &bucket->items[i]);
        NQFree(bucket->items);
    }
    NQFree(it->buckets);
    NQFree(it);
}

void iupTableSet(Itable* it, const void* key, void* value, int kind)
{
    CheckArguments(it, key, 209);
    // A null value returns before any lookup, so it neither inserts nor removes.
    if (!value)
        return;
    uint64_t hash = HashKey(it, key);
    ItableBucket* bucket = BucketOf(it, hash);
    int found = FindItem(it, bucket, key, hash);
    if (found >= 0) {
        ReplaceValue(&bucket->items[found], value, kind);
        return;
    }
    if (NeedsGrowth(it)) {
        // Grow replaces the bucket array, so the bucket pointer found above would dangle and is
        // taken again from the same hash.
        Grow(it);
        bucket = BucketOf(it, hash);
    }
    ItableItem item;
    item.kind = kind;
    item.hash = hash;
    // A string key is copied, so callers may free or reuse their text afterwards.
    item.key = IsStringTable(it) ? NQStrDup(static_cast<const char*>(key)) : const_cast<void*>(key);
    item.value = kind == IUP_STRING ? NQStrDup(static_cast<char*>(value)) : value;
    AppendItem(bucket, item);
    ++it->numentries;
}

void iupTableRemove(Itable* it, const void* key)
{
    CheckArguments(it, key, 289);
    uint64_t hash = HashKey(it, key);
    ItableBucket* bucket = BucketOf(it, hash);
    int found = FindItem(it, bucket, key, hash);
    if (found < 0)
        return;
    FreeItem(it, &bucket->items[found]);
    // Later items shift down by one, keeping insertion order within the bucket, which iteration
    // follows.
    memmove(&bucket->items[found], &bucket->items[found + 1], (bucket->count - found - 1) * sizeof(ItableItem));
    --bucket->count;
    --it->numentries;
}

void* iupTableGet(Itable* it, const void* key)
{
    CheckArguments(it, key, 328);
    uint64_t hash = HashKey(it, key);
    ItableBucket* bucket = BucketOf(it, hash);
    int found = FindItem(it, bucket, key, hash);
    return found < 0 ? nullptr : bucket->items[found].value;
}

const void* iupTableFirst(Itable* it)
{
    CheckTable(it, 342);
    return SeekFrom(it, 0, 0);
}

const void* iupTableNext(Itable* it)
{
    CheckTable(it, 358);
    if (it->iterbucket < 0)
        return nullptr;
    // Continues at the next item of the current bucket. SeekFrom moves on to later buckets when
    // that index is past the end.
    return SeekFrom(it, static_cast<uint32_t>(it->iterbucket), static_cast<uint32_t>(it->iteritem) + 1);
}

void* iupTableGetCurr(Itable* it)
{
    CheckTable(it, 383);
    // The index is checked against the bucket's count, which can shrink through removals after the
    // position was set.
    if (it->iterbucket < 0 || static_cast<uint32_t>(it->iteritem) >= it->buckets[it->iterbucket].count)
        return nullptr;
    return it->buckets[it->iterbucket].items[it->iteritem].value;
}
