// The tools side of resource libraries: packer, lister and extractors.
// They report on standard output and are meant to run alone: the lister and
// the extractors end by closing every library (rlCloseAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes an empty library: the magic, an empty directory and the trailer.
// Written to a temporary file first and renamed, so an existing file at the
// path is either replaced whole or left alone. 0, or -1 on failure.
int rlCreateLibrary(const char* path);

// Appends the files of the null-terminated list to the library stream
// (opened "r+b"), each under its path as given. flags bits 0-2 choose the
// kind, bit 3 asks for scrambling (with the default password when none is
// given), other bits are copied into each record. A file is stored plain
// unless compressing saves more than minSavingPercent. Returns 1, or -1
// when the library is not valid or a file cannot be read or written; on -1
// the library is put back as it was.
int rlAppendFiles(const char** paths, FILE* library, int flags, int minSavingPercent,
                  const char* password);

// Prints the directory after opening the library; -1 when it does not open.
int rlListLibrary(const char* path);
// Writes every entry to a disk file of its name below the current
// directory; absolute names and names with ".." are refused. -1 when the
// library does not open, else 0.
int rlExtractLibrary(const char* path, const char* password);
// One entry: 0 done, -1 when the library does not open, 2 when the entry is
// not in it, cannot be read or its file cannot be created.
int rlExtractFile(const char* name, const char* libraryPath, const char* password);

// Calls fn for every directory entry in name order (memory entries have
// stored = size). Returns the number of entries.
struct RaylibEntryInfo {
    const char* name;
    uint64_t size;
    uint32_t stored;
    uint32_t flags;
};
size_t rlForEachEntry(void (*fn)(const RaylibEntryInfo& entry, void* context), void* context);
