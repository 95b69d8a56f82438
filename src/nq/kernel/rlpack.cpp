// The library packer: creates empty libraries and appends files to them.
//
// Appending rewrites the tail of the library in place:
//
//   before:  "RLB " | old entry data | old directory (P) | trailer (D, P, U)
//   after:   "RLB " | old entry data | new entry data | new directory (P')
//            | trailer (D', P', U')
//
// The new entry data start at the old directory's offset D. The old
// compressed directory and trailer are kept in memory until the new trailer
// is written; any failure on the way writes them back at D and cuts the file
// to its old length, so the library stays exactly as it was and the client's
// start-up never sees a half-written one.

#include "nq/kernel/rlpack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/raylib_int.h"
#include "nq/utils/compressor.h"
#include "nq/utils/cypher.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kTrailerMagic = 0xDEADBEEF;
constexpr uint64_t kMaxLibrarySize = UINT32_MAX;

void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendLE32(Bytes& out, uint32_t v)
{
    unsigned char b[4];
    PutLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

void MakeTrailer(unsigned char trailer[16], uint32_t D, uint32_t P, uint32_t U)
{
    PutLE32(trailer, D);
    PutLE32(trailer + 4, P);
    PutLE32(trailer + 8, U);
    PutLE32(trailer + 12, kTrailerMagic);
}

bool WriteAll(FILE* fp, const void* data, size_t len)
{
    return len == 0 || std::fwrite(data, 1, len, fp) == len;
}

// Reads a regular file whole; false when it cannot, or when it is too
// large for a library entry (sizes are 32-bit).
bool ReadFileBytes(const char* path, Bytes& out, uint64_t& length)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    struct stat st;
    bool ok = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= UINT32_MAX;
    if (ok) {
        length = uint64_t(st.st_size);
        // Rounded up to whole cipher blocks, zero-padded.
        out.assign((length + 7) & ~uint64_t(7), 0);
        ok = std::fread(out.data(), 1, length, in) == length && std::fgetc(in) == EOF;
    }
    std::fclose(in);
    return ok;
}

void Encipher(CypherContext& ctx, Bytes& bytes)
{
    bytes.resize((bytes.size() + 7) & ~size_t(7), 0);
    constexpr size_t kPiece = size_t(1) << 30;
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
        size_t len = bytes.size() - done < kPiece ? bytes.size() - done : kPiece;
        CypherEncode(&ctx, bytes.data() + done, int(len));
    }
}

// The state of one append: the old tail for the rollback, the growing
// directory and the write position.
struct Append {
    explicit Append(FILE* fp) : library(fp) {}

    FILE* library;
    uint64_t oldSize = 0;
    uint32_t D = 0;
    Bytes oldTail;          // old compressed directory and trailer
    Bytes directory;        // decoded directory, records appended
    uint64_t writePos = 0;

    int Fail(const char* format, const char* what)
    {
        rlLog(format, what);
        Rollback();
        return -1;
    }

    void Rollback()
    {
        std::clearerr(library);
        if (std::fseek(library, long(D), SEEK_SET) != 0 || !WriteAll(library, oldTail.data(), oldTail.size()) ||
            std::fflush(library) != 0 || ftruncate(fileno(library), off_t(oldSize)) != 0) {
            rlLog("rlAppendFiles: the library could not be put back as it was\n");
        }
    }
};

// Reads the trailer and the directory; -1 (nothing written) when the
// library is not valid.
int ReadOldLibrary(Append& a)
{
    FILE* fp = a.library;
    unsigned char head[4];
    unsigned char trailer[16];
    long end = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        end = std::ftell(fp);
    if (end < 20 || std::fseek(fp, 0, SEEK_SET) != 0 || std::fread(head, 1, 4, fp) != 4 ||
        std::fseek(fp, end - 16, SEEK_SET) != 0 || std::fread(trailer, 1, 16, fp) != 16) {
        rlLog("rlAppendFiles: the library is too short or cannot be read\n");
        return -1;
    }
    a.oldSize = uint64_t(end);
    a.D = GetLE32(trailer);
    const uint32_t P = GetLE32(trailer + 4), U = GetLE32(trailer + 8);
    if (std::memcmp(head, "RLB ", 4) != 0 || GetLE32(trailer + 12) != kTrailerMagic ||
        uint64_t(a.D) + P + 16 != a.oldSize || U > 64 * uint64_t(P) + 64) {
        rlLog("rlAppendFiles: the library has no valid trailer\n");
        return -1;
    }
    a.oldTail.assign(size_t(P) + 16, 0);
    if (std::fseek(fp, long(a.D), SEEK_SET) != 0 || std::fread(a.oldTail.data(), 1, a.oldTail.size(), fp) != a.oldTail.size()) {
        rlLog("rlAppendFiles: the directory cannot be read\n");
        return -1;
    }
    a.directory.assign(U, 0);
    LZHUF lzhuf;
    if (U && lzhuf.Decompress(a.directory.data(), U, a.oldTail.data(), P) != ptrdiff_t(U)) {
        rlLog("rlAppendFiles: the directory does not decode\n");
        return -1;
    }
    a.writePos = a.D;
    return 0;
}

// Compresses the file's bytes with the chosen kind when that saves more
// than minSavingPercent; otherwise clears the kind bits.
void ChooseBytes(Bytes& bytes, uint64_t length, uint32_t& flags, int minSavingPercent)
{
    const uint32_t kind = flags & RL_KIND_MASK;
    if (kind == RL_KIND_STORED)
        return;
    size_t packedLen = 0;
    Bytes packed(bytes.size(), 0);
    if (length) {
        std::unique_ptr<Compressor> codec(MakeCompressor(kind));
        codec->Init();
        packedLen = codec->Compress(packed.data(), length, bytes.data(), length);
    }
    // 100 minus the packed share in whole percent (the share rounded down),
    // so a file is kept packed exactly when it shrinks by more than
    // minSavingPercent; lengths are below 2^32, so the product fits.
    const int64_t saving = packedLen ? 100 - int64_t(uint64_t(packedLen) * 100 / length) : 0;
    if (packedLen == 0 || saving <= minSavingPercent) {
        std::puts("uncompressed used instead");
        flags &= ~uint32_t(RL_KIND_MASK);
        bytes.resize(length);
        return;
    }
    packed.resize(packedLen);
    bytes.swap(packed);
}

int AppendOne(Append& a, const char* path, uint32_t givenFlags, int minSavingPercent, CypherContext& ctx)
{
    std::printf("%s\n", path);
    std::fflush(stdout);
    Bytes bytes;
    uint64_t length = 0;
    if (!ReadFileBytes(path, bytes, length))
        return a.Fail("rlAppendFiles: cannot read '%s' (missing, not a regular file or 4 GiB and more)\n", path);
    uint32_t flags = givenFlags;
    ChooseBytes(bytes, length, flags, minSavingPercent);
    if (bytes.size() > length)
        bytes.resize(length);
    if (flags & RL_FLAG_SCRAMBLED)
        Encipher(ctx, bytes);
    if (a.writePos + bytes.size() > kMaxLibrarySize)
        return a.Fail("rlAppendFiles: the library would grow past 4 GiB with '%s'\n", path);
    if (std::fseek(a.library, long(a.writePos), SEEK_SET) != 0 || !WriteAll(a.library, bytes.data(), bytes.size()))
        return a.Fail("rlAppendFiles: cannot write '%s' to the library\n", path);
    a.writePos += bytes.size();

    const size_t nameLen = std::strlen(path) + 1;
    AppendLE32(a.directory, uint32_t(nameLen));
    AppendLE32(a.directory, uint32_t(length));
    AppendLE32(a.directory, uint32_t(bytes.size()));
    AppendLE32(a.directory, flags);
    a.directory.insert(a.directory.end(), path, path + nameLen);
    return 0;
}

int WriteDirectory(Append& a)
{
    const size_t U = a.directory.size();
    Bytes packed(2 * U, 0);
    size_t P = 0;
    if (U) {
        LZHUF lzhuf;
        lzhuf.Init();
        P = lzhuf.Compress(packed.data(), packed.size(), a.directory.data(), U);
        if (P == 0)
            return a.Fail("rlAppendFiles: %s\n", "the directory does not compress");
    }
    if (U > UINT32_MAX || a.writePos + P + 16 > kMaxLibrarySize)
        return a.Fail("rlAppendFiles: %s\n", "the library would grow past 4 GiB");
    unsigned char trailer[16];
    MakeTrailer(trailer, uint32_t(a.writePos), uint32_t(P), uint32_t(U));
    const uint64_t newSize = a.writePos + P + 16;
    if (std::fseek(a.library, long(a.writePos), SEEK_SET) != 0 || !WriteAll(a.library, packed.data(), P) ||
        !WriteAll(a.library, trailer, 16) || std::fflush(a.library) != 0 ||
        ftruncate(fileno(a.library), off_t(newSize)) != 0) {
        return a.Fail("rlAppendFiles: %s\n", "cannot write the directory");
    }
    return 1;
}

}  // namespace

int rlCreateLibrary(const char* path)
{
    if (!path || !*path)
        return -1;
    // An empty directory compresses to no bytes: D = 4, P = 0, U = 0.
    unsigned char file[20];
    std::memcpy(file, "RLB ", 4);
    MakeTrailer(file + 4, 4, 0, 0);
    std::string temp = std::string(path) + ".tmp" + std::to_string(getpid());
    FILE* fp = std::fopen(temp.c_str(), "wbx");
    if (!fp) {
        rlLog("rlCreateLibrary: cannot create '%s'\n", temp.c_str());
        return -1;
    }
    bool ok = WriteAll(fp, file, sizeof file);
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path) != 0) {
        rlLog("rlCreateLibrary: cannot write '%s'\n", path);
        std::remove(temp.c_str());
        return -1;
    }
    return 0;
}

int rlAppendFiles(const char** paths, FILE* library, int flags, int minSavingPercent, const char* password)
{
    if (!library || !paths) {
        rlLog("rlAppendFiles: no library or no file list\n");
        return -1;
    }
    Append a(library);
    if (ReadOldLibrary(a) != 0)
        return -1;
    // A library never carries the memory-entry flag. Scrambling always
    // uses a key, the default password when none is given, because the
    // reader deciphers every entry marked scrambled.
    const uint32_t given = uint32_t(flags) & ~uint32_t(RL_FLAG_MEMORY);
    CypherContext ctx;
    ctx.keyed = 0;
    if (given & RL_FLAG_SCRAMBLED) {
        unsigned char key[RL_PASSWORD_LENGTH];
        rlMakeKey(password, key);
        CypherSetKey(&ctx, key);
    }
    for (const char** p = paths; *p; ++p)
        if (AppendOne(a, *p, given, minSavingPercent, ctx) != 0)
            return -1;
    return WriteDirectory(a);
}
