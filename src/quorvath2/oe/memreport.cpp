#include "quorvath2/oe/memreport.h"

uint64_t MemoryReport::Add(const std::string& path, uint64_t bytes)
{
    // A multimap inserts after the entries of an equal key (upper bound).
    entries.emplace(bytes, path);
    return bytes;
}
