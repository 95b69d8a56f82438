// Fuzzes the library extractors: every entry written to a disk file of its
// name below the current directory, and one entry by name.
// Input: [mode][body]
//   mode bit 0 clear  the body is a whole library file
//   mode bit 0 set    the body is [dirLen: uint16 LE][decoded directory,
//                     dirLen bytes][entry data]: a library with a valid
//                     trailer is built around them, so the fuzzer writes the
//                     entry names itself
//   mode bit 1        the entries are read with the password "password"
// The extractors work in a directory of their own, four levels below this
// process's scratch directory: afterwards each level above holds nothing
// but the next one, and no entry name that leads outside the working
// directory (absolute, or climbing with "..") names a file that was not
// there before. An extracted file never holds more than its entry's size
// (the largest one's, when several names lead to it).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"

#include "fuzzlibrary.h"
#include "fuzztext.h"

namespace {

namespace fs = std::filesystem;
using fuzzlibrary::Bytes;
using fuzztext::Check;

// scratch/a/b/c/work is the working directory; the library lies beside
// scratch, outside the tree the extractors may write.
fs::path g_scratch;
fs::path g_work;
std::string g_library;
const char* const kLevels[] = {"a", "b", "c", "work"};

void RemoveScratch()
{
    std::error_code ignored;
    fs::current_path(g_scratch.parent_path(), ignored);
    fs::remove_all(g_scratch, ignored);
    fs::remove(g_library, ignored);
}

void WriteLibrary(const unsigned char* data, size_t size)
{
    FILE* fp = std::fopen(g_library.c_str(), "wb");
    Check(fp != nullptr, "the library file can be written");
    if (size)
        Check(std::fwrite(data, 1, size, fp) == size, "the library file is written whole");
    std::fclose(fp);
}

// A fresh, empty working directory, made current.
void EnterFreshWork()
{
    std::error_code error;
    fs::current_path(g_scratch, error);
    fs::remove_all(g_scratch / kLevels[0], error);
    fs::create_directories(g_work, error);
    Check(!error, "the working directory can be made");
    fs::current_path(g_work, error);
    Check(!error, "the working directory can be entered");
}

struct Entry {
    std::string name;
    uint64_t size;
};

std::vector<Entry> ListEntries()
{
    std::vector<Entry> entries;
    rlCloseAll();
    if (rlOpenLibrary(g_library.c_str()) == RL_LIBRARY_OPENED)
        rlForEachEntry([](const RaylibEntryInfo& e, void* context) {
            static_cast<std::vector<Entry>*>(context)->push_back({e.name, e.size});
        }, &entries);
    rlCloseAll();
    return entries;
}

// Where a name leads from the working directory, when that is outside it.
bool LeadsOutside(const std::string& name, fs::path* where)
{
    const fs::path target = (g_work / name).lexically_normal();
    const fs::path relative = target.lexically_relative(g_work);
    if (!relative.empty() && *relative.begin() != "..")
        return false;
    *where = target;
    return true;
}

bool Exists(const fs::path& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Each level above the working directory holds only the next level.
void CheckLevels()
{
    fs::path dir = g_scratch;
    for (const char* level : kLevels) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            if (entry.path().filename() != level) {
                fprintf(stderr, "extracted outside the working directory: %s\n", entry.path().c_str());
                abort();
            }
        Check(!error, "a level above the working directory can be listed");
        dir /= level;
    }
}

// Names that lead to one file ("a", "./a", "a//b" and "a/b", repeats) share
// it: the file holds no more than the largest of their entries.
void CheckExtractedSizes(const std::vector<Entry>& entries)
{
    std::map<fs::path, uint64_t> largest;
    for (const Entry& e : entries) {
        fs::path outside;
        if (!LeadsOutside(e.name, &outside)) {
            uint64_t& size = largest[(g_work / e.name).lexically_normal()];
            size = std::max(size, e.size);
        }
    }
    for (const auto& [path, size] : largest) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            Check(uint64_t(st.st_size) <= size, "an extracted file holds no more than its entry's size");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The extractors report on standard output; keep the fuzzer's own readable.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    fuzztext::SilenceGameLog();
    // In memory where the system has a memory file system: every input makes
    // and removes a tree of directories and files.
    const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_scratch = base / ("rlextract_fuzz_" + std::to_string(getpid()));
    g_library = g_scratch.string() + ".rlb";
    g_work = g_scratch;
    for (const char* level : kLevels)
        g_work /= level;
    std::error_code error;
    fs::create_directories(g_work, error);
    Check(!error, "the scratch directory can be made");
    atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char* body = data + 1;
    const size_t bodySize = size - 1;
    if (data[0] & 1) {
        const Bytes library = fuzzlibrary::LibraryAround(body, bodySize);
        WriteLibrary(library.data(), library.size());
    } else {
        WriteLibrary(body, bodySize);
    }
    const char* password = (data[0] & 2) ? "password" : nullptr;
    const std::vector<Entry> entries = ListEntries();

    // Names leading outside, and whether something was there before.
    std::vector<std::pair<fs::path, bool>> outside;
    for (const Entry& e : entries) {
        fs::path where;
        if (LeadsOutside(e.name, &where))
            outside.push_back({where, Exists(where)});
    }

    EnterFreshWork();
    rlExtractLibrary(g_library.c_str(), password);
    CheckLevels();
    CheckExtractedSizes(entries);

    EnterFreshWork();
    for (const Entry& e : entries)
        rlExtractFile(e.name.c_str(), g_library.c_str(), password);
    CheckLevels();

    for (const auto& [where, existed] : outside)
        if (!existed && Exists(where)) {
            fprintf(stderr, "an entry name led outside the working directory: %s\n", where.c_str());
            abort();
        }
    return 0;
}
