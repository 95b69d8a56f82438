// Internals shared by the resource-file layer's own sources; not included
// from outside nq/kernel/raylib*.cpp and rl*.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "nq/kernel/raylib.h"

// An open library file. The directory's entries and every handle reading in
// place share one descriptor per library, read with pread only (so threads
// never move a shared file offset); the last owner closes it, so a handle
// outlives rlCloseAll.
struct RaylibLibraryFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;   // which file fd is, to tell whether the path still names it
    ino_t inode = 0;

    RaylibLibraryFile() = default;
    RaylibLibraryFile(const RaylibLibraryFile&) = delete;
    RaylibLibraryFile& operator=(const RaylibLibraryFile&) = delete;
    ~RaylibLibraryFile();
};

// An open name. The handle keeps its own copy of what it reads (size, data
// offset), so it never looks at the directory again after the open.
//
//   kind           file              library   data
//   plain file     the disk file     null      null
//   streamed entry null              shared    null     (stored, not scrambled)
//   decoded entry  null              null      owned    (compressed or scrambled)
//   memory entry   null              null      entry's  (owned by the directory)
//   rlOpenMemory   null              null      owned    (block given by the caller)
//
// A streamed entry reads by pread at dataOffset + position. Reads smaller
// than the window go through it (a read-ahead of the entry's next bytes, as
// a stdio buffer); larger ones go straight into the caller's buffer.
// Characters pushed back by rlfungetc stand in front of the bytes, the last
// one pushed first, until they are read or a seek drops them.
struct RaylibFile {
    bool isEntry = false;       // false: plain disk file, stdio rules
    bool ownsData = false;
    bool ended = false;         // streamed entry: the library file ended early
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t dataOffset = 0;    // streamed entry: file offset of byte 0
    FILE* file = nullptr;
    unsigned char* data = nullptr;
    std::shared_ptr<const RaylibLibraryFile> library;
    unsigned char* window = nullptr;   // NQMalloc, made at the first small read
    uint64_t windowStart = 0;          // entry offset of window[0]
    uint32_t windowLength = 0;         // bytes valid in the window
    std::string pushedBack;            // back() is the byte at position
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

// Reads up to len bytes at offset, retrying interrupted and partial reads:
// the bytes read, fewer only at the end of the file or on an error.
size_t rlReadAt(int fd, uint64_t offset, void* buf, size_t len);

// Reads everything a handle just opened yields into a block the view owns
// (a handle's own decoded block is taken over, not copied). False, with the
// view empty, when the block cannot be had.
bool rlReadWholeIntoView(RaylibFile* f, RaylibView* view);
