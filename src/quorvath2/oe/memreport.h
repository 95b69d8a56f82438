// Memory report: byte counts with the dotted paths they were counted under,
// listed by ascending count; equal counts keep the order they were added in.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class MemoryReport {
public:
    using Entries = std::multimap<uint64_t, std::string>;

    // Adds (bytes, copy of path) after any entries of the same count.
    uint64_t Add(const std::string& path, uint64_t bytes);
    const Entries& Items() const { return entries; }
    void Clear() { entries.clear(); }

private:
    Entries entries;
};
