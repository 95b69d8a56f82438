// Itable: the chained hash table behind every table of the element core
// (element attributes, globals, callbacks, names, classes, control names).
//
// Keys are texts (IUPTABLE_STRINGINDEXED, the key text is copied) or
// pointers (IUPTABLE_POINTERINDEXED, the pointer is the key). In a string
// table a key is identified by its 32-bit hash alone: two texts with the same
// hash are one key, and the entry keeps the text it was created with. A debug
// build also compares the texts and logs such a collision.
//
// Values are kept by pointer (IUP_POINTER) or are owned copies of texts
// (IUP_STRING), freed when replaced, removed or when the table goes.
//
// The bucket count follows the prime list 31, 101, 401 ... 64007; a table
// grows to the next prime when an insertion finds more keys than half its
// buckets. One iteration position per table (iupTableFirst / iupTableNext).
#pragma once

#include <cstdint>

enum ItableIndexType { IUPTABLE_POINTERINDEXED = 10, IUPTABLE_STRINGINDEXED = 11 };
enum ItableValueKind { IUP_POINTER = 0, IUP_STRING = 1 };

struct ItableItem {
    int32_t kind;
    uint64_t hash;  // string hash, or the key's address in a pointer table
    void* key;      // owned copy of the text, or the pointer
    void* value;
};

struct ItableBucket {
    uint32_t count;
    int32_t capacity;
    ItableItem* items;
};

struct Itable {
    uint32_t size;
    int32_t numentries;
    int32_t sizeindex;
    int32_t indextype;
    ItableBucket* buckets;
    int32_t iterbucket;  // -1: no iteration position
    int32_t iteritem;
};

// A table of 101 buckets. Allocation failure is a fatal assertion.
Itable* iupTableCreate(int indextype);
// A table of the prime at min(sizeindex, 8).
Itable* iupTableCreateSized(int indextype, int sizeindex);
// Frees the owned key and value copies and the table; null does nothing.
void iupTableDestroy(Itable* it);

// Enters or replaces key. A null value does nothing (it does not remove).
// With IUP_STRING a value equal to the copy already held keeps that copy.
void iupTableSet(Itable* it, const void* key, void* value, int kind);
void iupTableRemove(Itable* it, const void* key);
// The value, or null when the key is absent.
void* iupTableGet(Itable* it, const void* key);

// Iteration by bucket, then by insertion order within the bucket. Each
// returns the key at the new position, null at the end.
const void* iupTableFirst(Itable* it);
const void* iupTableNext(Itable* it);
// The value at the iteration position, null without one.
void* iupTableGetCurr(Itable* it);

// The string hash: h = h * 31 + (signed char) c over the bytes, 32-bit.
uint32_t iupTableHashString(const char* key);
