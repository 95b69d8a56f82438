// Reading an open name. A plain disk file follows stdio; an entry works on
// its own position and size, from memory or from its library stream, and
// reports its end as soon as the last byte has been read.

#include <algorithm>
#include <cstring>

#include "nq/kernel/raylib.h"
#include "nq/kernel/raylib_int.h"

namespace {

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
    return f->file && std::feof(f->file);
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
    size_t got = n;
    if (f->data)
        std::memcpy(buf, f->data + f->position, n);
    else
        got = std::fread(buf, 1, n, f->file);
    f->position += got;
    return got;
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
    int c = f->data ? f->data[f->position] : std::fgetc(f->file);
    if (c == EOF)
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
    // A stream that refuses the character (EOF) is put back in step with
    // the position instead.
    if (f->file && std::ungetc(ch, f->file) == EOF)
        std::fseek(f->file, long(f->dataOffset + f->position), SEEK_SET);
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
    if (f->file)
        std::fseek(f->file, long(f->dataOffset + f->position), SEEK_SET);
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
    return f->file ? std::feof(f->file) : 0;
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
