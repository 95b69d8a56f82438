// The directory of the resource-file layer: libraries, memory entries, and
// opening a name (directory first, then disk).
//
// Resource library file (all integers 32-bit unsigned little-endian):
//
//   0        "RLB "
//   4        entry data: every entry's stored bytes, in directory order,
//            back to back (the first at offset 4, each next one where the
//            previous one ends)
//   D        the directory, LZHUF-compressed, P bytes (U once decoded)
//   size-16  D | P | U | 0xDEADBEEF          valid when D + P + 16 == size
//
// Decoded directory, one record after another:
//
//   +0 L (name length with its NUL) | +4 size (decoded) | +8 stored
//   +12 flags | +16 name, L bytes
//
//   flags: bits 0-2 kind (0 stored, 1 LZSS, 2 LZHUF, 3/4 LZ4, 5-7 stored)
//          bit 3 scrambled (enciphered after compression, stored padded
//          to whole 8-byte blocks with zero bytes)
//          bit 4 memory entry (never taken from a library)
//
// A damaged directory (a name running past its end or not terminated, an
// entry whose data lies outside the entry data) makes the whole library
// invalid: its record boundaries can no longer be trusted. A damaged entry
// only fails its own open.
//
// The library file stays open from rlOpenLibrary on, one descriptor shared
// by its entries and their handles. An open still asks the path first: when
// it names the same file, readable as far as its mode tells, the shared
// descriptor serves; when it names another file (or the mode leaves doubt),
// that file is opened for this handle alone, as the path says; when nothing
// readable is there, the library is lost for this entry.

#include "nq/kernel/raylib.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib_int.h"
#include "nq/kernel/rlpack.h"
#include "nq/utils/compressor.h"
#include "nq/utils/cypher.h"

namespace {

constexpr char kBuiltinDefaultPassword[] = "Hs3vQyLa";
constexpr uint32_t kTrailerMagic = 0xDEADBEEF;
constexpr size_t kTrailerSize = 16;
constexpr size_t kRecordHeader = 16;
// An LZHUF symbol costs at least one bit and yields at most one byte, a
// match at least ten bits for at most 60 bytes: 48 bytes out per byte in.
constexpr uint64_t kMaxDirectoryRatio = 64;

struct RaylibEntry {
    uint64_t size = 0;
    uint32_t stored = 0;
    uint32_t offset = 0;                   // library entry: file offset of its data
    uint32_t flags = 0;
    // Memory entry: its own copy of the bytes, shared with the views of it.
    std::shared_ptr<unsigned char> memData;
    std::shared_ptr<const RaylibLibraryFile> library;  // library entry: the file it came from
};

using Directory = std::map<std::string, RaylibEntry, std::less<>>;

// The directory and the set of library paths. Opens only look entries up;
// every change holds the lock, and no file is read while it is held.
struct Layer {
    std::mutex lock;
    Directory directory;
    std::set<std::string, std::less<>> libraries;
    char defaultPassword[RL_PASSWORD_LENGTH + 1] = {};

    Layer() { std::memcpy(defaultPassword, kBuiltinDefaultPassword, RL_PASSWORD_LENGTH); }
};

Layer& TheLayer()
{
    static Layer layer;
    return layer;
}

uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

void FreeEntryData(RaylibEntry& entry)
{
    entry.memData.reset();
}

// Replaces any entry of the name; the caller holds the lock.
void PutEntry(Directory& directory, const std::string& name, const RaylibEntry& entry)
{
    auto it = directory.find(name);
    if (it != directory.end()) {
        FreeEntryData(it->second);
        it->second = entry;
    } else {
        directory.emplace(name, entry);
    }
}

struct ParsedRecord {
    std::string name;
    RaylibEntry entry;
};

// --- reading a library file -------------------------------------------------

int Invalid(const char* path, const char* why)
{
    rlLog("rlOpenLibrary: '%s' is not a valid resource library: %s\n", path, why);
    return RL_LIBRARY_INVALID;
}

bool ReadAt(int fd, uint64_t offset, void* buf, size_t len)
{
    return rlReadAt(fd, offset, buf, len) == len;
}

// Decodes the directory described by the trailer; false when it is damaged.
bool DecodeDirectory(int fd, uint32_t D, uint32_t P, uint32_t U, std::vector<unsigned char>& out)
{
    out.assign(U, 0);
    if (U == 0)
        return true;
    std::vector<unsigned char> packed(P);
    if (P && !ReadAt(fd, D, packed.data(), P))
        return false;
    LZHUF lzhuf;
    ptrdiff_t n = lzhuf.Decompress(out.data(), U, packed.data(), P);
    return n == ptrdiff_t(U);
}

int ParseDirectory(const char* path, const std::vector<unsigned char>& dir, uint32_t D,
                   std::vector<ParsedRecord>& records)
{
    const uint64_t U = dir.size();
    uint64_t pos = 0;
    uint64_t dataOffset = 4;
    char why[160];
    while (pos + kRecordHeader < U) {
        const unsigned char* rec = dir.data() + pos;
        uint64_t nameLen = ReadLE32(rec);
        uint32_t stored = ReadLE32(rec + 8);
        if (nameLen == 0 || nameLen > U - pos - kRecordHeader) {
            std::snprintf(why, sizeof why, "the name of the record at %llu runs past the directory",
                          (unsigned long long)pos);
            return Invalid(path, why);
        }
        const char* name = reinterpret_cast<const char*>(rec + kRecordHeader);
        if (!std::memchr(name, 0, nameLen)) {
            std::snprintf(why, sizeof why, "the name of the record at %llu is not terminated",
                          (unsigned long long)pos);
            return Invalid(path, why);
        }
        if (dataOffset + stored > D) {
            std::snprintf(why, sizeof why, "the data of the record at %llu lie outside the entry data",
                          (unsigned long long)pos);
            return Invalid(path, why);
        }
        ParsedRecord r;
        r.name = name;
        r.entry.size = ReadLE32(rec + 4);
        r.entry.stored = stored;
        r.entry.offset = uint32_t(dataOffset);
        r.entry.flags = ReadLE32(rec + 12) & ~uint32_t(RL_FLAG_MEMORY);
        records.push_back(std::move(r));
        dataOffset += stored;
        pos += kRecordHeader + nameLen;
    }
    return RL_LIBRARY_OPENED;
}

// Reads the directory of the library open at file.fd and notes which file
// that is.
int ReadLibrary(RaylibLibraryFile& file, std::vector<ParsedRecord>& records)
{
    const char* path = file.path.c_str();
    unsigned char magic[4];
    if (!ReadAt(file.fd, 0, magic, 4) || std::memcmp(magic, "RLB ", 4) != 0)
        return Invalid(path, "no \"RLB \" magic");
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Invalid(path, "cannot find its end");
    file.device = st.st_dev;
    file.inode = st.st_ino;
    if (st.st_size < off_t(4 + kTrailerSize))
        return Invalid(path, "too short for a trailer");
    const uint64_t fileSize = uint64_t(st.st_size);
    unsigned char trailer[kTrailerSize];
    if (!ReadAt(file.fd, fileSize - kTrailerSize, trailer, kTrailerSize))
        return Invalid(path, "the trailer cannot be read");
    const uint32_t D = ReadLE32(trailer), P = ReadLE32(trailer + 4), U = ReadLE32(trailer + 8);
    if (ReadLE32(trailer + 12) != kTrailerMagic)
        return Invalid(path, "bad trailer magic");
    if (uint64_t(D) + P + kTrailerSize != fileSize)
        return Invalid(path, "the trailer does not match the file size");
    if (U > kMaxDirectoryRatio * P + 64)
        return Invalid(path, "the directory size is larger than its compressed bytes can hold");
    std::vector<unsigned char> dir;
    if (!DecodeDirectory(file.fd, D, P, U, dir))
        return Invalid(path, "the directory does not decode");
    return ParseDirectory(path, dir, D, records);
}

// --- opening a name -----------------------------------------------------------

enum class Lookup { Absent, Found };

// A copy of the entry, taken under the lock; the library it names stays
// open for as long as the copy holds it.
Lookup FindEntry(const char* name, RaylibEntry& out)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    auto it = layer.directory.find(std::string_view(name));
    if (it == layer.directory.end())
        return Lookup::Absent;
    out = it->second;
    return Lookup::Found;
}

// The lost-library case: forgets this one entry, unless it was replaced
// meanwhile.
void ForgetLostEntry(const char* name, const RaylibEntry& copy)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    auto it = layer.directory.find(std::string_view(name));
    if (it == layer.directory.end() || !it->second.library)
        return;
    if (it->second.library == copy.library && it->second.offset == copy.offset)
        layer.directory.erase(it);
}

// True when the mode bits alone say that this process may read the file;
// false also when they leave doubt (a supplementary group, for one).
bool ModeAllowsReading(const struct stat& st)
{
    const uid_t user = geteuid();
    if (user == 0)
        return true;
    if (st.st_uid == user)
        return (st.st_mode & S_IRUSR) != 0;
    if (st.st_gid == getegid())
        return (st.st_mode & S_IRGRP) != 0;
    return (st.st_mode & S_IRGRP) && (st.st_mode & S_IROTH);
}

// The file to read an entry of this library from: the shared descriptor
// when the path still names that file, a private descriptor on whatever
// file the path names now, or null when it names nothing readable.
std::shared_ptr<const RaylibLibraryFile> LibraryForOpen(const std::shared_ptr<const RaylibLibraryFile>& library)
{
    struct stat st;
    if (stat(library->path.c_str(), &st) == 0 && st.st_dev == library->device && st.st_ino == library->inode &&
        ModeAllowsReading(st))
        return library;
    int fd = open(library->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto own = std::make_shared<RaylibLibraryFile>();
    own->path = library->path;
    own->fd = fd;
    return own;
}

RaylibFile* OpenDiskFile(const char* name)
{
    FILE* fp = std::fopen(name, "rb");
    if (!fp)
        return nullptr;
    RaylibFile* f = new RaylibFile;
    f->file = fp;
    return f;
}

RaylibFile* MakeMemoryHandle(unsigned char* data, uint64_t size, bool owns)
{
    RaylibFile* f = new RaylibFile;
    f->isEntry = true;
    f->size = size;
    f->data = data;
    f->ownsData = owns;
    return f;
}

void Decipher(unsigned char* buf, uint64_t len, const char* password)
{
    unsigned char key[RL_PASSWORD_LENGTH];
    rlMakeKey(password, key);
    CypherContext ctx;
    ctx.keyed = 0;
    CypherSetKey(&ctx, key);
    // CypherDecode counts in int; whole blocks keep the pieces independent.
    constexpr uint64_t kPiece = uint64_t(1) << 30;
    for (uint64_t done = 0; done < len; done += kPiece)
        CypherDecode(&ctx, buf + done, int(len - done < kPiece ? len - done : kPiece));
}

bool PaddingIsZero(const unsigned char* buf, uint64_t from, uint64_t to)
{
    for (uint64_t i = from; i < to; ++i)
        if (buf[i])
            return false;
    return true;
}

RaylibFile* Fail(const char* name, const char* library, const char* why, unsigned char* a = nullptr,
                 unsigned char* b = nullptr)
{
    rlLog("rlfopen: cannot read '%s' from %s: %s\n", name, library, why);
    NQFree(a);
    NQFree(b);
    return nullptr;
}

// Reads an entry of the library open as `library`: in place when stored as
// is, else decoded whole into memory.
RaylibFile* OpenLibraryEntry(std::shared_ptr<const RaylibLibraryFile> library, const char* name,
                             const RaylibEntry& e, const char* password)
{
    const char* lib = library->path.c_str();
    const uint32_t kind = e.flags & RL_KIND_MASK;
    const bool scrambled = (e.flags & RL_FLAG_SCRAMBLED) != 0;
    const bool compressed = kind >= RL_KIND_LZSS && kind <= RL_KIND_LZ4HC;
    if (!compressed && !scrambled) {
        if (e.size > e.stored)
            return Fail(name, lib, "damaged entry (size larger than its stored bytes)");
        RaylibFile* f = new RaylibFile;
        f->isEntry = true;
        f->size = e.size;
        f->dataOffset = e.offset;
        f->library = std::move(library);
        return f;
    }
    const uint64_t bufLen = RoundUp8(e.stored);
    if (!compressed && e.size > bufLen)
        return Fail(name, lib, "damaged entry (size larger than its stored bytes)");
    if (compressed && e.size > rlMaxDecodedSize(kind, e.stored))
        return Fail(name, lib, "damaged entry (size larger than its stored bytes can decode to)");
    auto* raw = static_cast<unsigned char*>(NQMalloc(bufLen ? bufLen : 1));
    std::memset(raw, 0, bufLen);
    size_t got = rlReadAt(library->fd, e.offset, raw, e.stored);
    if (got != e.stored)
        return Fail(name, lib, "the library is cut short", raw);
    if (scrambled)
        Decipher(raw, bufLen, password);
    if (!compressed) {
        if (!PaddingIsZero(raw, e.size, bufLen))
            return Fail(name, lib, "it does not decipher (wrong password or damaged entry)", raw);
        return MakeMemoryHandle(raw, e.size, true);
    }
    std::unique_ptr<Compressor> codec(MakeCompressor(kind));
    auto* out = static_cast<unsigned char*>(NQMalloc(e.size ? e.size : 1));
    ptrdiff_t n = codec->Decompress(out, e.size, raw, e.stored);
    NQFree(raw);
    if (n < 0 || uint64_t(n) != e.size) {
        return Fail(name, lib,
                    scrambled ? "it does not decode (wrong password or damaged entry)"
                              : "it does not decode to its recorded size (damaged entry)",
                    out);
    }
    return MakeMemoryHandle(out, e.size, true);
}

RaylibFile* OpenName(const char* name, const char* password, bool diskFallback)
{
    if (!name || !*name)
        return nullptr;
    RaylibEntry copy;
    if (FindEntry(name, copy) == Lookup::Absent)
        return diskFallback ? OpenDiskFile(name) : nullptr;
    if (copy.flags & RL_FLAG_MEMORY)
        return MakeMemoryHandle(copy.memData.get(), copy.size, false);
    std::shared_ptr<const RaylibLibraryFile> library = LibraryForOpen(copy.library);
    if (!library) {
        rlLog("WARNING: lost %s, using direct file access now.\n", copy.library->path.c_str());
        ForgetLostEntry(name, copy);
        return diskFallback ? OpenDiskFile(name) : nullptr;
    }
    return OpenLibraryEntry(std::move(library), name, copy, password);
}

// --- views ---------------------------------------------------------------------

// Bytes from which a disk file or stored entry is mapped rather than read.
// Unmapping a view costs a TLB shootdown on every core that runs one of the
// process's threads (the client runs several): far more than copying a
// file of a few megabytes, which is what game data files are.
constexpr uint64_t kMapMinimum = uint64_t(64) << 20;

// Maps `length` (>= kMapMinimum) bytes of fd from `offset` on into the
// view; the mapping starts at the page that holds the offset. False when
// the bytes are fewer or the mapping cannot be made: the caller reads them.
bool MapIntoView(int fd, uint64_t offset, uint64_t length, RaylibView* view)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t start = offset - offset % page;
    const uint64_t lead = offset - start;
    if (length < kMapMinimum || length > SIZE_MAX - lead)
        return false;
    void* p = mmap(nullptr, size_t(lead + length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, off_t(start));
    if (p == MAP_FAILED)
        return false;
    view->mapping = p;
    view->mappingLength = size_t(lead + length);
    view->data = static_cast<const unsigned char*>(p) + lead;
    view->size = size_t(length);
    return true;
}

// The `length` (> 0) bytes of fd from `offset` on into the view: mapped
// when there are enough of them, else read into a block of the view's own
// with one read. False, the view left empty, when fewer bytes can be had.
bool ViewBytes(int fd, uint64_t offset, uint64_t length, RaylibView* view)
{
    if (MapIntoView(fd, offset, length, view))
        return true;
    if (length == 0 || length > SIZE_MAX)
        return false;
    auto* block = static_cast<unsigned char*>(NQRealloc(nullptr, size_t(length)));
    if (!block)
        return false;
    if (rlReadAt(fd, offset, block, size_t(length)) != length) {
        NQFree(block);
        return false;
    }
    view->owned = block;
    view->data = block;
    view->size = size_t(length);
    return true;
}

bool ReadHandleIntoView(RaylibFile* f, RaylibView* view)
{
    if (!f)
        return false;
    bool ok = rlReadWholeIntoView(f, view);
    rlfclose(f);
    return ok;
}

// A disk file: a regular file with bytes is viewed as far as fstat says it
// reaches; anything else (a pipe, an empty or size-less file, one that has
// shrunk since) is read on this descriptor until it ends. A directory is
// refused.
bool ViewDiskFile(const char* name, RaylibView* view)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        rlLog("rlViewFile: '%s' is a directory or cannot be examined, not a file to read\n", name);
        close(fd);
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ViewBytes(fd, 0, uint64_t(st.st_size), view)) {
        close(fd);  // the view holds the bytes (a mapping, the file)
        return true;
    }
    FILE* fp = fdopen(fd, "rb");
    if (!fp) {
        close(fd);
        return false;
    }
    RaylibFile* f = new RaylibFile;
    f->file = fp;
    return ReadHandleIntoView(f, view);
}

// A directory entry: a memory entry lends its bytes, a stored entry whose
// bytes all lie in its library is viewed there, anything else goes through
// a handle (decoded entries, a lost library, a damaged or short one: the
// handle logs why and reads what there is).
bool ViewEntry(const char* name, const RaylibEntry& e, RaylibView* view)
{
    if (e.flags & RL_FLAG_MEMORY) {
        view->lent = e.memData;
        view->data = e.memData.get();
        view->size = size_t(e.size);
        return true;
    }
    const uint32_t kind = e.flags & RL_KIND_MASK;
    const bool compressed = kind >= RL_KIND_LZSS && kind <= RL_KIND_LZ4HC;
    if (!compressed && !(e.flags & RL_FLAG_SCRAMBLED) && e.size > 0 && e.size <= e.stored) {
        std::shared_ptr<const RaylibLibraryFile> library = LibraryForOpen(e.library);
        struct stat st;
        if (library && fstat(library->fd, &st) == 0 && uint64_t(e.offset) + e.size <= uint64_t(st.st_size) &&
            ViewBytes(library->fd, e.offset, e.size, view))
            return true;
    }
    return ReadHandleIntoView(OpenName(name, nullptr, true), view);
}

}  // namespace

// --- shared helpers -----------------------------------------------------------

RaylibLibraryFile::~RaylibLibraryFile()
{
    if (fd >= 0)
        close(fd);
}

size_t rlReadAt(int fd, uint64_t offset, void* buf, size_t len)
{
    auto* out = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = pread(fd, out + done, len - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

void rlLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void rlMakeKey(const char* password, unsigned char key[RL_PASSWORD_LENGTH])
{
    std::memset(key, 0, RL_PASSWORD_LENGTH);
    if (password) {
        std::memcpy(key, password, strnlen(password, RL_PASSWORD_LENGTH));
        return;
    }
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    std::memcpy(key, layer.defaultPassword, strnlen(layer.defaultPassword, RL_PASSWORD_LENGTH));
}

uint64_t rlMaxDecodedSize(uint32_t kind, uint64_t stored)
{
    // LZSS yields at most 144 bytes per 17, LZHUF 48 per byte (see above),
    // an LZ4 block about 255 per byte.
    if (kind == RL_KIND_LZ4 || kind == RL_KIND_LZ4HC)
        return 256 * stored + 64;
    if (kind == RL_KIND_LZSS || kind == RL_KIND_LZHUF)
        return 64 * stored + 64;
    return stored;
}

bool rlIsSafeRelativeName(const char* name)
{
    if (!name || !*name || name[0] == '/')
        return false;
    for (const char* p = name;;) {
        const char* slash = std::strchr(p, '/');
        size_t len = slash ? size_t(slash - p) : std::strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
        if (!slash)
            return true;
        p = slash + 1;
    }
}

RaylibFile* rlOpenEntryOnly(const char* name, const char* password)
{
    return OpenName(name, password, false);
}

// --- public interface -----------------------------------------------------------

int rlOpenLibrary(const char* path)
{
    if (!path)
        return RL_LIBRARY_UNREADABLE;
    Layer& layer = TheLayer();
    {
        std::lock_guard<std::mutex> hold(layer.lock);
        if (layer.libraries.count(std::string_view(path)))
            return RL_LIBRARY_ALREADY_OPEN;
    }
    auto file = std::make_shared<RaylibLibraryFile>();
    file->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (file->fd < 0)
        return RL_LIBRARY_UNREADABLE;
    file->path = path;
    std::vector<ParsedRecord> records;
    int result = ReadLibrary(*file, records);
    if (result != RL_LIBRARY_OPENED)
        return result;

    std::lock_guard<std::mutex> hold(layer.lock);
    if (!layer.libraries.emplace(path).second)
        return RL_LIBRARY_ALREADY_OPEN;
    for (ParsedRecord& r : records) {
        r.entry.library = file;
        PutEntry(layer.directory, r.name, r.entry);
    }
    return RL_LIBRARY_OPENED;
}

int rlCloseAll()
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    for (auto& [name, entry] : layer.directory)
        FreeEntryData(entry);
    layer.directory.clear();
    layer.libraries.clear();
    return 0;
}

int rlAddMemoryFile(const char* name, const void* data, size_t size)
{
    if (!name || (!data && size)) {
        rlLog("rlAddMemoryFile: no name or no data given\n");
        return 0;
    }
    RaylibEntry entry;
    entry.size = size;
    entry.flags = RL_FLAG_MEMORY;
    entry.memData.reset(static_cast<unsigned char*>(NQMalloc(size ? size : 1)), NQFree);
    if (size)
        std::memcpy(entry.memData.get(), data, size);
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    PutEntry(layer.directory, name, entry);
    return 0;
}

int rlRemoveMemoryFile(const char* name)
{
    if (!name)
        return 0;
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    auto it = layer.directory.find(std::string_view(name));
    if (it != layer.directory.end()) {
        FreeEntryData(it->second);
        layer.directory.erase(it);
    }
    return 0;
}

size_t rlDirectorySize()
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    size_t total = 24;
    for (const auto& [name, entry] : layer.directory) {
        total += name.size() + 49;
        if (entry.flags & RL_FLAG_MEMORY)
            total += entry.size;
    }
    return total;
}

int rlExists(const char* name)
{
    if (!name || !*name)
        return 0;
    RaylibEntry copy;
    if (FindEntry(name, copy) == Lookup::Found)
        return 1;
    FILE* fp = std::fopen(name, "rb");
    if (!fp)
        return 0;
    std::fclose(fp);
    return 1;
}

void rlSetDefaultPassword(const char* password)
{
    if (!password)
        password = kBuiltinDefaultPassword;
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    std::memset(layer.defaultPassword, 0, sizeof layer.defaultPassword);
    std::memcpy(layer.defaultPassword, password, strnlen(password, RL_PASSWORD_LENGTH));
}

void rlGetDefaultPassword(char out[RL_PASSWORD_LENGTH + 1])
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> hold(layer.lock);
    std::memcpy(out, layer.defaultPassword, RL_PASSWORD_LENGTH + 1);
}

RaylibFile* rlfopen(const char* name, const char* /*mode*/, const char* password)
{
    return OpenName(name, password, true);
}

RaylibFile* rlOpenMemory(void* data, size_t size)
{
    if (!data && size) {
        rlLog("rlOpenMemory: no data for %zu bytes\n", size);
        return nullptr;
    }
    return MakeMemoryHandle(static_cast<unsigned char*>(data), size, true);
}

int rlfclose(RaylibFile* f)
{
    if (!f)
        return -1;
    if (f->ownsData)
        NQFree(f->data);
    NQFree(f->window);
    if (f->file)
        std::fclose(f->file);
    delete f;
    return 0;
}

size_t rlForEachEntry(void (*fn)(const RaylibEntryInfo& entry, void* context), void* context)
{
    std::vector<std::pair<std::string, RaylibEntryInfo>> snapshot;
    {
        Layer& layer = TheLayer();
        std::lock_guard<std::mutex> hold(layer.lock);
        snapshot.reserve(layer.directory.size());
        for (const auto& [name, e] : layer.directory) {
            bool memory = (e.flags & RL_FLAG_MEMORY) != 0;
            uint32_t stored = memory ? uint32_t(e.size) : e.stored;
            snapshot.push_back({name, RaylibEntryInfo{nullptr, e.size, stored, e.flags}});
        }
    }
    for (auto& [name, info] : snapshot) {
        info.name = name.c_str();
        fn(info, context);
    }
    return snapshot.size();
}

// --- views ----------------------------------------------------------------------

RaylibView::~RaylibView()
{
    rlReleaseView(this);
}

bool rlViewFile(const char* name, RaylibView* view)
{
    if (!view)
        return false;
    rlReleaseView(view);
    if (!name || !*name)
        return false;
    RaylibEntry copy;
    if (FindEntry(name, copy) == Lookup::Found)
        return ViewEntry(name, copy, view);
    return ViewDiskFile(name, view);
}

void rlReleaseView(RaylibView* view)
{
    if (!view)
        return;
    if (view->mapping)
        munmap(view->mapping, view->mappingLength);
    NQFree(view->owned);
    view->lent.reset();
    view->mapping = nullptr;
    view->mappingLength = 0;
    view->owned = nullptr;
    view->data = nullptr;
    view->size = 0;
}
