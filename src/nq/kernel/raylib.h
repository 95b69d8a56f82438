// The resource-file layer: one process-wide directory of named entries, filled
// from resource libraries (".rlb") and from memory entries, with a small
// stdio-like reader over a name found there or, failing that, on disk.
//
// A name is looked up in the directory first; a name that is not there is
// read from the disk file of that name, relative to the current directory.
// A later library (or memory entry) replaces an earlier entry of the same name.
//
// Opening and reading may run on several threads at once (every handle has
// its own position and buffer; library files are read at explicit offsets).
// Entries must not be removed, replaced or closed away while handles on
// memory entries are open; handles on library entries outlive rlCloseAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct RaylibFile;

// rlOpenLibrary results.
enum {
    RL_LIBRARY_OPENED = 0,
    RL_LIBRARY_ALREADY_OPEN = 1,
    RL_LIBRARY_INVALID = 2,
    RL_LIBRARY_UNREADABLE = 3,
};

// Directory flags: bits 0-2 the kind, then scrambled and memory entry.
enum : uint32_t {
    RL_KIND_MASK = 7,
    RL_KIND_STORED = 0,
    RL_KIND_LZSS = 1,
    RL_KIND_LZHUF = 2,
    RL_KIND_LZ4 = 3,
    RL_KIND_LZ4HC = 4,
    RL_FLAG_SCRAMBLED = 8,
    RL_FLAG_MEMORY = 0x10,
};

// Library and directory.
int rlOpenLibrary(const char* path);
int rlCloseAll();
// Registers a copy of the bytes under the name, replacing any entry of it.
int rlAddMemoryFile(const char* name, const void* data, size_t size);
int rlRemoveMemoryFile(const char* name);
size_t rlDirectorySize();
int rlExists(const char* name);
// True for a relative name without ".." components: safe to create below
// the current directory, and safe to take from a data file.
bool rlIsSafeRelativeName(const char* name);

// The password that serves scrambled entries when a caller passes none.
// Only its first 8 bytes count. Null restores the built-in default.
enum { RL_PASSWORD_LENGTH = 8 };
void rlSetDefaultPassword(const char* password);
// Copies the current default password (at most 8 characters) and a NUL.
void rlGetDefaultPassword(char out[RL_PASSWORD_LENGTH + 1]);

// Handles. The mode is accepted and not used; a null password selects the
// default password. Null when the name is in neither the directory nor on
// disk, and when an entry is damaged or cannot be deciphered.
RaylibFile* rlfopen(const char* name, const char* mode, const char* password);
// Takes over a block allocated with NQMalloc and frees it when closed.
RaylibFile* rlOpenMemory(void* data, size_t size);
int rlfclose(RaylibFile* f);

// A read-only view of a whole file's bytes, for a reader that parses them
// once and keeps nothing: data holds size bytes (never null once viewed,
// also when size is 0) until rlReleaseView. A memory entry's bytes are
// never copied, a very large file's are mapped; everything else is read,
// since unmapping costs more than copying a file of a few megabytes:
//
//   memory entry              its own bytes, lent; they stay alive while
//                             viewed, even if the entry is removed
//   disk file, stored entry   of 64 MiB and more: the file's pages mapped
//                             read-only (private, populated at once), only
//                             as far as the file reaches when viewed (a
//                             stored entry that runs past its library is
//                             read instead). A file cut shorter by someone
//                             else while it is viewed can end the process
//                             with SIGBUS, as with any mapping; accepted,
//                             since game data is viewed only while it is
//                             parsed at load, and updates that replace a
//                             file by renaming leave the mapped one whole
//   anything else             read into a block of its own (smaller files
//                             and stored entries, compressed or scrambled
//                             entries, pipes, empty files)
//
// The pieces other than data and size are the view's own. A view is not
// copied; its destructor releases it.
struct RaylibView {
    const unsigned char* data = nullptr;
    size_t size = 0;
    void* mapping = nullptr;                   // mmap'ed pages
    size_t mappingLength = 0;
    unsigned char* owned = nullptr;            // NQMalloc block
    std::shared_ptr<const unsigned char> lent; // a memory entry's bytes

    RaylibView() = default;
    RaylibView(const RaylibView&) = delete;
    RaylibView& operator=(const RaylibView&) = delete;
    ~RaylibView();
};

// Views the whole of a name, looked up as rlfopen does (directory first,
// then disk), with the default password. Releases what the view held
// first. False, with a line logged where the layer knows why, when the
// name is in neither place, when it names a directory, when an entry is
// damaged, or when the bytes cannot be had; the view is then empty.
bool rlViewFile(const char* name, RaylibView* view);
// Gives the bytes back and empties the view; a second release does nothing.
void rlReleaseView(RaylibView* view);

size_t rlread(void* buf, size_t len, RaylibFile* f);
// Returns the number of bytes read, not of items.
size_t rlfread(void* buf, size_t size, size_t count, RaylibFile* f);
int rlfgetc(RaylibFile* f);
int rlfungetc(int ch, RaylibFile* f);
int rlfseek(RaylibFile* f, long offset, int whence);
// On an entry, non-zero directly after its last byte was read.
int rlfeof(RaylibFile* f);
long rlftell(RaylibFile* f);
// Stores at most n characters and a NUL: buf holds n + 1 bytes, so callers
// pass their buffer size minus one. Carriage returns are dropped; the line
// feed ends the line and is not stored. Null at the end of the data.
char* rlfgets(char* buf, int n, RaylibFile* f);

// Typed reads in the machine's byte order; 0 at the end or when short.
int rlReadInt8(RaylibFile* f);
int rlReadInt16(RaylibFile* f);
int rlReadInt32(RaylibFile* f);
unsigned rlReadUInt8(RaylibFile* f);
unsigned rlReadUInt16(RaylibFile* f);
unsigned rlReadUInt32(RaylibFile* f);
float rlReadFloat(RaylibFile* f);
// Up to two bytes into a zeroed value, without an end test.
unsigned rlReadRaw16(RaylibFile* f);

void SwapBytes16(void* p);
void SwapBytes32(void* p);
void SwapBytes64(void* p);

// Cursor readers: each returns the value at *cursor and advances it.
int memReadInt8(char** cursor);
unsigned memReadUInt8(char** cursor);
int memReadInt16(char** cursor);
unsigned memReadUInt16(char** cursor);
int memReadInt32(char** cursor);
unsigned memReadUInt32(char** cursor);
float memReadFloat(char** cursor);
// Copies at most n characters of the string at *cursor and a NUL (buf holds
// n + 1 bytes); advances past the characters copied; returns their number.
size_t memReadString(char** cursor, char* buf, size_t n);

// Token readers of the engine's text parsers. A token is one punctuation
// character other than '-', '.', '/' and '_', or a word of other characters.
// Without skipBlanks a word starts with one blank and blanks belong to it.
//
// buf holds bufSize bytes. A token that does not fit is an error: it is
// consumed, a line is logged, buf is left empty and the result is 0 (as at
// the end of the data), so a parser stops instead of reading half a word.
enum { RL_TOKEN_BUFFER = 256 };
int rlReadToken(RaylibFile* f, char* buf, int skipBlanks, size_t bufSize = RL_TOKEN_BUFFER);
// Returns where the next token starts.
const char* ReadTokenFromString(const char* s, char* buf, int skipBlanks,
                                size_t bufSize = RL_TOKEN_BUFFER);
int IsTokenWord(const char* s);
// The rest of a double-quoted string whose opening quote was read. 0 and an
// empty buf when a NUL, the end of the data or a string longer than
// bufSize - 1 comes first.
int rlReadQuoted(RaylibFile* f, char* buf, size_t bufSize = RL_TOKEN_BUFFER);
// Skips the rest of the line and the line breaks after it; returns the next
// character (pushed back), 0 at a NUL byte, -1 at the end of the data.
int rlSkipLine(RaylibFile* f);
