// Reading an open name. A plain disk file follows stdio; an entry works on
// its own position and size, from memory or in place from its library file,
// and reports its end as soon as the last byte has been read.
//
// An entry read in place behaves as the library's stdio stream placed at
// the entry would (a pushed-back character is what the next read yields, a
// short library sets the end flag until the next seek), without a stream
// per handle: see RaylibFile for the window and the pushed-back bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/raylib_int.h"

namespace {

// A stated size past this is not trusted for the first block of a whole
// read (a device or a damaged entry can claim anything): the block grows
// as the bytes come.
constexpr uint64_t kFirstBlockLimit = uint64_t(64) << 20;

// The read-ahead of an entry read in place, as large as a stdio buffer.
constexpr uint32_t kWindowBytes = 4096;

uint64_t Remaining(const RaylibFile* f)
{
    return f->position < f->size ? f->size - f->position : 0;
}

// The typed readers' end test: nothing is read at the end of an entry or
// once a stream has its end flag set.
bool AtEnd(RaylibFile* f)
{
    if (!f)
        return true;
    if (f->isEntry && f->position >= f->size)
        return true;
    return f->file ? std::feof(f->file) != 0 : f->ended;
}

// Reads from the library file at the entry's offset; a short count sets the
// end flag.
size_t ReadLibraryAt(RaylibFile* f, uint64_t offset, void* buf, size_t len)
{
    size_t got = rlReadAt(f->library->fd, f->dataOffset + offset, buf, len);
    if (got < len)
        f->ended = true;
    return got;
}

// Bytes of the window at the position; zero when the position is outside.
size_t WindowAvailable(const RaylibFile* f)
{
    if (f->position < f->windowStart || f->position >= f->windowStart + f->windowLength)
        return 0;
    return size_t(f->windowStart + f->windowLength - f->position);
}

// Fills the window from the position on; false when nothing could be read.
bool FillWindow(RaylibFile* f)
{
    if (!f->window)
        f->window = static_cast<unsigned char*>(NQMalloc(kWindowBytes));
    const size_t want = size_t(std::min<uint64_t>(kWindowBytes, f->size - f->position));
    f->windowStart = f->position;
    f->windowLength = uint32_t(ReadLibraryAt(f, f->position, f->window, want));
    return f->windowLength > 0;
}

// rlread on an entry read in place; n is at most the bytes left in it.
size_t ReadInPlace(RaylibFile* f, unsigned char* out, size_t n)
{
    size_t done = 0;
    while (done < n && !f->pushedBack.empty()) {
        out[done++] = static_cast<unsigned char>(f->pushedBack.back());
        f->pushedBack.pop_back();
        f->position++;
    }
    while (done < n) {
        size_t have = WindowAvailable(f);
        if (have == 0 && n - done >= kWindowBytes) {
            size_t got = ReadLibraryAt(f, f->position, out + done, n - done);
            f->position += got;
            return done + got;
        }
        if (have == 0 && !FillWindow(f))
            break;
        have = std::min(WindowAvailable(f), n - done);
        std::memcpy(out + done, f->window + (f->position - f->windowStart), have);
        f->position += have;
        done += have;
    }
    return done;
}

// rlfgetc on an entry read in place, below its size: the byte, or -1 when
// the library file ended early.
int GetInPlace(RaylibFile* f)
{
    if (!f->pushedBack.empty()) {
        int c = static_cast<unsigned char>(f->pushedBack.back());
        f->pushedBack.pop_back();
        return c;
    }
    if (WindowAvailable(f) == 0 && !FillWindow(f))
        return -1;
    return f->window[f->position - f->windowStart];
}

template <typename T>
T ReadValue(RaylibFile* f)
{
    T value{};
    if (AtEnd(f))
        return value;
    unsigned char bytes[sizeof(T)];
    if (rlread(bytes, sizeof bytes, f) != sizeof bytes)
        return value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename T>
T TakeValue(char** cursor)
{
    T value;
    std::memcpy(&value, *cursor, sizeof value);
    *cursor += sizeof value;
    return value;
}

void ReverseBytes(void* p, size_t n)
{
    auto* b = static_cast<unsigned char*>(p);
    std::reverse(b, b + n);
}

}  // namespace

size_t rlread(void* buf, size_t len, RaylibFile* f)
{
    if (!f)
        return 0;
    if (!f->isEntry)
        return std::fread(buf, 1, len, f->file);
    size_t n = size_t(std::min<uint64_t>(len, Remaining(f)));
    if (n == 0)
        return 0;
    if (!f->data)
        return ReadInPlace(f, static_cast<unsigned char*>(buf), n);
    std::memcpy(buf, f->data + f->position, n);
    f->position += n;
    return n;
}

size_t rlfread(void* buf, size_t size, size_t count, RaylibFile* f)
{
    size_t total;
    if (__builtin_mul_overflow(size, count, &total))
        total = SIZE_MAX;
    return rlread(buf, total, f);
}

int rlfgetc(RaylibFile* f)
{
    if (!f)
        return -1;
    if (!f->isEntry)
        return std::fgetc(f->file);
    if (f->position >= f->size)
        return -1;
    int c = f->data ? f->data[f->position] : GetInPlace(f);
    if (c < 0)
        return -1;
    f->position++;
    return c;
}

int rlfungetc(int ch, RaylibFile* f)
{
    if (!f)
        return -1;
    if (!f->isEntry)
        return std::ungetc(ch, f->file);
    if (f->position == 0)
        return -1;
    f->position--;
    // In place the character stands for the byte at the position, as stdio
    // pushes it back; EOF pushes nothing and, as a seek, drops what was
    // pushed before.
    if (f->library) {
        if (ch == EOF) {
            f->pushedBack.clear();
            f->ended = false;
        } else {
            f->pushedBack.push_back(char(static_cast<unsigned char>(ch)));
        }
    }
    return ch;
}

int rlfseek(RaylibFile* f, long offset, int whence)
{
    if (!f)
        return -1;
    if (!f->isEntry)
        return std::fseek(f->file, offset, whence);
    // Unsigned arithmetic on purpose: a negative result is beyond the size
    // and ends up there.
    uint64_t pos = f->position;
    const uint64_t delta = uint64_t(int64_t(offset));
    switch (whence) {
    case SEEK_SET: pos = delta; break;
    case SEEK_CUR: pos += delta; break;
    case SEEK_END: pos = f->size + delta > f->size ? 0 : f->size + delta; break;
    default: break;
    }
    f->position = std::min(pos, f->size);
    f->pushedBack.clear();
    f->ended = false;
    return 0;
}

int rlfeof(RaylibFile* f)
{
    if (!f)
        return -1;
    if (!f->isEntry)
        return std::feof(f->file);
    if (f->position >= f->size)
        return 1;
    return f->ended ? 1 : 0;
}

long rlftell(RaylibFile* f)
{
    if (!f)
        return -1;
    if (!f->isEntry)
        return std::ftell(f->file);
    return long(f->position);
}

char* rlfgets(char* buf, int n, RaylibFile* f)
{
    if (!buf || (!f && n != 0))
        return nullptr;
    if (n <= 0) {
        buf[0] = 0;
        return buf;
    }
    int stored = 0;
    bool ended = false;
    while (stored < n) {
        int c = rlfgetc(f);
        if (c < 0) {
            ended = true;
            break;
        }
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        buf[stored++] = char(c);
        if (c == 0)
            break;
    }
    buf[stored] = 0;
    return ended && stored == 0 ? nullptr : buf;
}

int rlReadInt8(RaylibFile* f) { return ReadValue<int8_t>(f); }
int rlReadInt16(RaylibFile* f) { return ReadValue<int16_t>(f); }
int rlReadInt32(RaylibFile* f) { return ReadValue<int32_t>(f); }
unsigned rlReadUInt8(RaylibFile* f) { return ReadValue<uint8_t>(f); }
unsigned rlReadUInt16(RaylibFile* f) { return ReadValue<uint16_t>(f); }
unsigned rlReadUInt32(RaylibFile* f) { return ReadValue<uint32_t>(f); }
float rlReadFloat(RaylibFile* f) { return ReadValue<float>(f); }

unsigned rlReadRaw16(RaylibFile* f)
{
    unsigned char bytes[2] = {0, 0};
    rlread(bytes, 2, f);
    return unsigned(bytes[0]) | unsigned(bytes[1]) << 8;
}

void SwapBytes16(void* p) { ReverseBytes(p, 2); }
void SwapBytes32(void* p) { ReverseBytes(p, 4); }
void SwapBytes64(void* p) { ReverseBytes(p, 8); }

int memReadInt8(char** cursor) { return TakeValue<int8_t>(cursor); }
unsigned memReadUInt8(char** cursor) { return TakeValue<uint8_t>(cursor); }
int memReadInt16(char** cursor) { return TakeValue<int16_t>(cursor); }
unsigned memReadUInt16(char** cursor) { return TakeValue<uint16_t>(cursor); }
int memReadInt32(char** cursor) { return TakeValue<int32_t>(cursor); }
unsigned memReadUInt32(char** cursor) { return TakeValue<uint32_t>(cursor); }
float memReadFloat(char** cursor) { return TakeValue<float>(cursor); }

size_t memReadString(char** cursor, char* buf, size_t n)
{
    size_t len = strnlen(*cursor, n);
    std::memcpy(buf, *cursor, len);
    buf[len] = 0;
    *cursor += len;
    return len;
}

// --- whole reads into a view ----------------------------------------------------

namespace {

// The size the handle states: an entry's own, a disk file's by seeking to
// its end (0 when it cannot seek, as a pipe); the position is back at 0.
uint64_t StatedSize(RaylibFile* f)
{
    if (f->isEntry)
        return f->size;
    if (rlfseek(f, 0, SEEK_END) != 0)
        return 0;
    const long size = rlftell(f);
    rlfseek(f, 0, SEEK_SET);
    return size > 0 ? uint64_t(size) : 0;
}

// Makes room for at least one more byte; false when memory runs out.
bool GrowBlock(unsigned char** block, size_t* capacity)
{
    const size_t wanted = *capacity < 65536 ? 65536 : (*capacity > SIZE_MAX / 2 ? SIZE_MAX : *capacity * 2);
    auto* grown = static_cast<unsigned char*>(NQRealloc(*block, wanted));
    if (!grown)
        return false;
    *block = grown;
    *capacity = wanted;
    return true;
}

}  // namespace

bool rlReadWholeIntoView(RaylibFile* f, RaylibView* view)
{
    if (f->isEntry && f->ownsData && f->data && f->position == 0) {
        view->owned = f->data;
        view->data = f->data;
        view->size = size_t(f->size);
        f->data = nullptr;
        f->ownsData = false;
        return true;
    }
    // One byte more than the stated size, so the read that finds the end
    // needs no second block.
    size_t capacity = size_t(std::min(StatedSize(f), kFirstBlockLimit)) + 1;
    unsigned char* block = static_cast<unsigned char*>(NQRealloc(nullptr, capacity));
    size_t size = 0;
    bool ok = block != nullptr;
    while (ok) {
        if (size == capacity && !(ok = GrowBlock(&block, &capacity)))
            break;
        const size_t got = rlread(block + size, capacity - size, f);
        if (got == 0)
            break;
        size += got;
    }
    if (!ok) {
        NQFree(block);
        rlLog("rlViewFile: no memory for the bytes of a file (%zu read so far)\n", size);
        return false;
    }
    view->owned = block;
    view->data = block;
    view->size = size;
    return true;
}
