// Text dump of a table of byte counts and names (memory reports).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Ascending by byte count; equal counts keep their insertion order.
using SizeMap = std::multimap<uint64_t, std::string>;

// Creates the file at path ("w") and writes one line "%10zu %s\n" per entry,
// from the largest count to the smallest. Returns the result of fclose (0 on
// success); -1 with a log line when the file cannot be created.
int WriteSizeMap(const SizeMap& sizes, const char* path);
