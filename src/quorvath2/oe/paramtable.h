// Definitions made at run time by the scripts: the ordered string table that
// carries a definition's parameters, the three strings that name it, and the
// loaders that route a new definition to its manager by type tag.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryReport;

// The name, class name and category of a definition. The pointers are
// borrowed: a receiver copies what it keeps.
struct DefinitionInfo {
    const char* name;
    const char* className;
    const char* category;
};

// Ordered map of key strings to value strings, ascending by strcmp of the
// keys. The table owns copies of both strings (NQStrDup / NQFree). Values are
// never empty: an empty or null value is ignored by SetParameter.
class ParameterTable {
public:
    ParameterTable() = default;
    ~ParameterTable();
    ParameterTable(const ParameterTable&) = delete;

    // Take-over assignment: the target's own strings are freed, then the
    // source's key and value pointers move into the target without copying,
    // and the source is left empty. Assigning a table to itself empties it.
    ParameterTable& operator=(ParameterTable& other);

    // Ignores a null key and a null or empty value. An existing key keeps its
    // key string and gets a copy of the new value.
    void SetParameter(const char* key, const char* value);
    // The stored value (owned by the table) or null.
    const char* GetParameter(const char* key) const;
    void Clear();

    // Entries in key order, for walking a table.
    size_t Count() const { return count; }
    const char* KeyAt(size_t i) const { return i < count ? entries[i].key : nullptr; }
    const char* ValueAt(size_t i) const { return i < count ? entries[i].value : nullptr; }

    // Counts the table record as 24 bytes plus strlen(key) + strlen(value) + 2
    // per entry, adds that under `path` and returns it.
    uint64_t ReportMemory(MemoryReport& report, const char* path) const;

private:
    struct Entry {
        char* key;
        char* value;
    };
    // Index of the first entry whose key is not less than `key`.
    size_t LowerBound(const char* key) const;
    void InsertAt(size_t index, char* key, char* value);

    // Three words: a sorted entry array, its length and its capacity.
    Entry* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

// Loader of one kind of definition ("object", "item", "addon"). Constructing
// a loader appends it to the global registry, which owns it from then on;
// loaders are deleted only by DestroyAll.
class ParameterTableLoader {
public:
    ParameterTableLoader();
    virtual ~ParameterTableLoader();
    // Drops every definition the loader's manager holds.
    virtual void Clear() = 0;
    virtual const char* TypeTag() = 0;
    // Hands a definition to the manager; the manager's id for it, or its
    // refusal value (0xffff or -1).
    virtual int AddTable(ParameterTable& params, const DefinitionInfo& info) = 0;

    // Finds the first registered loader whose tag equals `typeTag` and hands
    // it the definition. False when no loader has the tag, when the tag is
    // null, or when any string of `info` is null (the table is then untouched).
    static bool Dispatch(const char* typeTag, const DefinitionInfo& info, ParameterTable& params);
    // Deletes every registered loader in registration order and drops the
    // registry; a second call does nothing.
    static void DestroyAll();
};
