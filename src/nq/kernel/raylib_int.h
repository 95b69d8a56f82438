// Internals shared by the resource-file layer's own sources; not included
// from outside nq/kernel/raylib*.cpp and rl*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "nq/kernel/raylib.h"

// An open name. The handle keeps its own copy of what it reads (size, data
// offset), so it never looks at the directory again after the open.
//
//   kind           file              data
//   plain file     the disk file     null
//   streamed entry library, own fd   null      (stored, not scrambled)
//   decoded entry  null              owned     (compressed or scrambled)
//   memory entry   null              entry's   (owned by the directory)
//   rlOpenMemory   null              owned     (block given by the caller)
struct RaylibFile {
    bool isEntry = false;       // false: plain disk file, stdio rules
    bool ownsData = false;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t dataOffset = 0;    // streamed entry: file offset of byte 0
    FILE* file = nullptr;
    unsigned char* data = nullptr;
};

// Prints one diagnostic line to standard output and flushes it.
void rlLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The 8 key bytes for a password (null: the default password), zero-padded.
void rlMakeKey(const char* password, unsigned char key[RL_PASSWORD_LENGTH]);

// Opens a directory entry only, never a disk file: null when the name is not
// in the directory or the entry cannot be read.
RaylibFile* rlOpenEntryOnly(const char* name, const char* password);

// Largest decoded size that `stored` bytes of the given kind can produce;
// anything larger is a damaged record.
uint64_t rlMaxDecodedSize(uint32_t kind, uint64_t stored);
