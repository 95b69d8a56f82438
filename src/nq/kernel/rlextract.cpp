// The library lister and extractors. Both print one line per directory entry
// in name order and a total line, and end by closing every library.
// Extracted files go below the current directory only: absolute names and
// names with a ".." component are refused.

#include <cstring>

#include "nq/kernel/memfile.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/raylib_int.h"
#include "nq/kernel/rlpack.h"

namespace {

// Kind labels of the lister (kinds 1-4) and of the extractor (kinds 1-2).
const char* const kListKindLabels[8] = {"", " LZSS", " LZHUF", " LZ4", " LZ4HC", "", "", ""};
const char* const kExtractKindLabels[8] = {"", " LZSS", " LZHUF", "", "", "", "", ""};

double SavingPercent(double stored, double size)
{
    return 100.0 - stored * 100.0 / size;
}

struct Walk {
    const char* const* kindLabels;
    const char* password;   // extracting: the entries' password
    bool extract;
    uint64_t totalSize = 0;
    uint64_t totalStored = 0;
};

bool CopyEntry(RaylibFile* in, FILE* out)
{
    unsigned char buf[65536];
    for (;;) {
        size_t n = rlread(buf, sizeof buf, in);
        if (n == 0)
            return in->position >= in->size;
        if (std::fwrite(buf, 1, n, out) != n)
            return false;
    }
}

// Writes one entry to the disk file of its name; 0, or 2 when it cannot.
int ExtractEntry(const char* name, const char* password, const char* who)
{
    if (!rlIsSafeRelativeName(name)) {
        rlLog("%s: unsafe entry name '%s' skipped\n", who, name ? name : "(null)");
        return 2;
    }
    RaylibFile* in = rlOpenEntryOnly(name, password);
    if (!in)
        return 2;
    MakeParentDirs(name);
    FILE* out = std::fopen(name, "wb");
    if (!out) {
        rlLog("%s: cannot create '%s'\n", who, name);
        rlfclose(in);
        return 2;
    }
    bool ok = CopyEntry(in, out);
    ok = (std::fclose(out) == 0) && ok;
    rlfclose(in);
    if (!ok) {
        rlLog("%s: '%s' could not be written whole\n", who, name);
        return 2;
    }
    return 0;
}

void PrintEntry(const RaylibEntryInfo& e, void* context)
{
    Walk& walk = *static_cast<Walk*>(context);
    std::printf(" %-41s %8zu %8d %8.3f%%%s%s\n", e.name, size_t(e.size), int(e.stored),
                SavingPercent(e.stored, double(e.size)), walk.kindLabels[e.flags & RL_KIND_MASK],
                (e.flags & RL_FLAG_SCRAMBLED) ? " encrypted" : "");
    walk.totalSize += e.size;
    walk.totalStored += e.stored;
    if (walk.extract) {
        std::fflush(stdout);
        ExtractEntry(e.name, walk.password, "rlExtractLibrary");
    }
}

int WalkLibrary(const char* path, Walk& walk)
{
    if (rlOpenLibrary(path) != RL_LIBRARY_OPENED)
        return -1;
    std::printf(" Files in '%s':\n", path);
    size_t count = rlForEachEntry(PrintEntry, &walk);
    std::printf("\n%35d files: %8zu %8d %8.3f%%\n", int(count), size_t(walk.totalSize),
                int(uint32_t(walk.totalStored)), SavingPercent(double(walk.totalStored), double(walk.totalSize)));
    std::fflush(stdout);
    rlCloseAll();
    return 0;
}

}  // namespace

int rlListLibrary(const char* path)
{
    Walk walk{kListKindLabels, nullptr, false};
    return WalkLibrary(path, walk);
}

int rlExtractLibrary(const char* path, const char* password)
{
    Walk walk{kExtractKindLabels, password, true};
    return WalkLibrary(path, walk);
}

int rlExtractFile(const char* name, const char* libraryPath, const char* password)
{
    std::printf("Retrieving '%s' from '%s' library...\n", name ? name : "(null)",
                libraryPath ? libraryPath : "(null)");
    std::fflush(stdout);
    if (rlOpenLibrary(libraryPath) != RL_LIBRARY_OPENED)
        return -1;
    int result = ExtractEntry(name, password, "rlExtractFile");
    rlCloseAll();
    return result;
}
