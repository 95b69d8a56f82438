// The engine's 32-bit byte-string hash.
#pragma once

#include <cstddef>
#include <cstdint>

// Bob Jenkins' 1996 hash (lookup2) with both starting words 0xa5be5705 in
// place of the golden ratio; c starts at initval. Item-definition ids and the
// scripts' BBHash are derived from it, so the values must never change:
// HashBytes("generalitem", 11, 0xde11ca7e) == 0x95988f8f.
uint32_t HashBytes(const void* data, size_t length, uint32_t initval);
