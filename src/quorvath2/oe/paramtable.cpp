// Parameter tables and the registry of definition loaders.
//
// A table is one sorted array of owned string pairs:
//
//   entries -> [ key0 | value0 ][ key1 | value1 ] ... [ key(count-1) | ... ]
//              strcmp(key0, key1) < 0 < ...           (capacity slots in all)
//
// Lookups are binary searches (lower bound, then an equality check); an
// insertion shifts the tail up by one slot.
#include "quorvath2/oe/paramtable.h"

#include <cstring>
#include <vector>

#include "nq/kernel/nqmalloc.h"
#include "quorvath2/oe/memreport.h"

namespace {

// The memory report counts the table record as the three words of the map.
constexpr uint64_t kTableRecordBytes = 24;

}  // namespace

ParameterTable::~ParameterTable()
{
    Clear();
    NQFree(entries);
}

void ParameterTable::Clear()
{
    for (size_t i = 0; i < count; ++i) {
        NQFree(entries[i].key);
        NQFree(entries[i].value);
    }
    count = 0;
}

ParameterTable& ParameterTable::operator=(ParameterTable& other)
{
    Clear();
    if (&other != this) {
        NQFree(entries);
        entries = other.entries;
        count = other.count;
        capacity = other.capacity;
        other.entries = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    return *this;
}

size_t ParameterTable::LowerBound(const char* key) const
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (strcmp(entries[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void ParameterTable::InsertAt(size_t index, char* key, char* value)
{
    if (count == capacity) {
        size_t grown = capacity ? capacity * 2 : 8;
        NQ_ASSERT(grown > capacity && grown <= SIZE_MAX / sizeof(Entry), "oe/paramtable");
        Entry* bigger = static_cast<Entry*>(NQMalloc(grown * sizeof(Entry)));
        if (count)
            memcpy(bigger, entries, count * sizeof(Entry));
        NQFree(entries);
        entries = bigger;
        capacity = grown;
    }
    memmove(entries + index + 1, entries + index, (count - index) * sizeof(Entry));
    entries[index] = Entry{key, value};
    ++count;
}

void ParameterTable::SetParameter(const char* key, const char* value)
{
    if (!key || !value || !*value)
        return;
    size_t i = LowerBound(key);
    if (i < count && strcmp(key, entries[i].key) == 0) {
        NQFree(entries[i].value);
        entries[i].value = NQStrDup(value);
        return;
    }
    InsertAt(i, NQStrDup(key), NQStrDup(value));
}

const char* ParameterTable::GetParameter(const char* key) const
{
    if (!key)
        return nullptr;
    size_t i = LowerBound(key);
    if (i < count && strcmp(key, entries[i].key) == 0)
        return entries[i].value;
    return nullptr;
}

uint64_t ParameterTable::ReportMemory(MemoryReport& report, const char* path) const
{
    uint64_t bytes = kTableRecordBytes;
    for (size_t i = 0; i < count; ++i)
        bytes += strlen(entries[i].key) + strlen(entries[i].value) + 2;
    return report.Add(path ? path : "", bytes);
}

// ---------------------------------------------------------------------------
// Loader registry: created by the first registration, in registration order.

namespace {

std::vector<ParameterTableLoader*>* g_loaders = nullptr;

}  // namespace

ParameterTableLoader::ParameterTableLoader()
{
    if (!g_loaders)
        g_loaders = new std::vector<ParameterTableLoader*>();
    g_loaders->push_back(this);
}

ParameterTableLoader::~ParameterTableLoader() = default;

bool ParameterTableLoader::Dispatch(const char* typeTag, const DefinitionInfo& info,
                                    ParameterTable& params)
{
    if (!g_loaders || !typeTag)
        return false;
    for (ParameterTableLoader* loader : *g_loaders) {
        if (!loader || strcmp(loader->TypeTag(), typeTag) != 0)
            continue;
        if (!info.name || !info.className || !info.category)
            return false;
        loader->AddTable(params, info);
        return true;
    }
    return false;
}

void ParameterTableLoader::DestroyAll()
{
    if (!g_loaders)
        return;
    // Detach first so that a loader's destructor sees no half-torn registry.
    std::vector<ParameterTableLoader*>* loaders = g_loaders;
    g_loaders = nullptr;
    for (ParameterTableLoader* loader : *loaders)
        delete loader;
    delete loaders;
}
