/*
 * Keeps named text files in memory in one map guarded by one mutex, and wraps the POSIX calls for
 * directories and paths. Opening finds or creates an entry by name, and the puts, printf and
 * append calls add text to its contents under the lock. All formatting goes through one shared
 * buffer that the same lock covers. MemFile pointers stay valid until the entry is deleted, since
 * std::map nodes do not move. EnumerateFiles lists the matching memory files before the directory
 * on disk.
 */
#include "nq/kernel/memfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// One memory file; name repeats its map key, and mode is the mode given when it was first created,
// as a reopen does not change it.
struct MemFile {
    std::string name;
    std::string mode;
    std::string contents;
};

namespace {

// Formatted text longer than 65534 characters is cut to that length before being appended.
constexpr size_t kFormatBufferSize = 65535;
constexpr size_t kPathBufferSize = 1024;

// The store: files by name (byte-wise order), one mutex for the map, every
// file's contents and the shared formatting buffer.
struct MemFileStore {
    std::mutex lock;
    std::map<std::string, MemFile> files;
    char buffer[kFormatBufferSize];
};

MemFileStore& Store()
{
    static MemFileStore store;
    return store;
}

// Made before main so plug-ins' threads never race its construction.
[[maybe_unused]] MemFileStore& g_storeInit = Store();

// The caller holds store.lock. An existing file is reused, and emptied when the mode starts with
// 'w'. A missing one is created empty with this name and mode, whatever the mode, 'r' included.
MemFile* OpenLocked(MemFileStore& store, const char* name, const char* mode)
{
    auto it = store.files.find(name);
    if (it != store.files.end()) {
        if (mode[0] == 'w')
            it->second.contents.clear();
        return &it->second;
    }
    MemFile& file = store.files[name];
    file.name = name;
    file.mode = mode;
    return &file;
}

// The caller holds the lock, which also guards the shared buffer; the count returned is what
// vsnprintf returns.
int VPrintfLocked(MemFileStore& store, MemFile* file, const char* format, va_list args)
{
    int n = vsnprintf(store.buffer, sizeof store.buffer, format, args);
    file->contents += store.buffer;
    return n;
}

int StatMode(const char* path, mode_t* mode)
{
    struct stat st;
    int r = stat(path, &st);
    if (r < 0)
        return r;
    *mode = st.st_mode;
    return 0;
}

} // namespace

// ---- file-system helpers ---------------------------------------------------

int EnumerateFiles(const char* path, EnumerateFilesCallbackIF* callback)
{
    MemFileEnumerate(path, callback);
    // A relative path is joined to the current directory; when that does not
    // fit the buffer the path is used as it is, which names the same entries.
    char cwd[kPathBufferSize] = "";
    // With cwd "/home/g" and path "data", the directory opened is "/home/g/data" and each entry is
    // stat'ed as "/home/g/data/<name>"; an absolute path or a failed getcwd uses path alone.
    bool joined = path[0] != '/' && getcwd(cwd, sizeof cwd);
    DIR* dir = joined ? opendir((std::string(cwd) + "/" + path).c_str()) : opendir(path);
    if (!dir)
        return 1;
    while (struct dirent* entry = readdir(dir)) {
        char full[kPathBufferSize];
        int n = joined ? snprintf(full, sizeof full, "%s%s%s%s%s", cwd, "/", path, "/", entry->d_name)
                       : snprintf(full, sizeof full, "%s%s%s", path, "/", entry->d_name);
        if (n < 0 || size_t(n) >= sizeof full)
            continue; // a joined name that does not fit is skipped
        struct stat st;
        // An entry that cannot be stat'ed is reported on standard output with errno and skipped.
        if (stat(full, &st) != 0) {
            printf("\terrno = %d, '%s'\n", errno, strerror(errno));
            continue;
        }
        // Each entry readdir returns, "." and ".." included when listed, is reported by its bare
        // name together with the path as given.
        if (S_ISDIR(st.st_mode))
            callback->OnDirectory(entry->d_name, 1, path);
        else
            callback->OnFile(entry->d_name, 2, path);
    }
    closedir(dir);
    return 2;
}

int MakeDir(const char* path) { return mkdir(path, 0777); }

// Creates every directory before each '/', ignoring failures such as ones that already exist:
// "a/b/c.txt" makes "a" then "a/b", never "a/b/c.txt" itself.
void MakeParentDirs(const char* path)
{
    std::string prefix;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == '/')
            mkdir(prefix.c_str(), 0777);
        prefix += path[i];
    }
}

int RenameFile(const char* from, const char* to) { return rename(from, to); }
int RemoveFile(const char* path) { return unlink(path); }

// 1 when stat succeeds, 0 when the path does not exist, and stat's -1 for any other failure.
int FileExists(const char* path)
{
    struct stat st;
    int r = stat(path, &st);
    if (r == 0)
        return 1;
    return errno == ENOENT ? 0 : r;
}

// Both test the file type, not the single bit 0x4000: sockets and block
// devices carry that bit too.
int IsDirectory(const char* path)
{
    mode_t mode;
    int r = StatMode(path, &mode);
    return r < 0 ? r : S_ISDIR(mode) ? 1 : 0;
}

int IsNotDirectory(const char* path)
{
    mode_t mode;
    int r = StatMode(path, &mode);
    return r < 0 ? r : S_ISDIR(mode) ? 0 : 1;
}

// ---- memory files ------------------------------------------------------------

MemFile* MemFileOpen(const char* name, const char* mode)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    return OpenLocked(store, name, mode);
}

// Nothing is released; the pointer stays usable until MemFileDelete or MemFileDeleteByPrefix
// removes the file.
int MemFileClose(MemFile*) { return 0; }

unsigned long MemFilePuts(MemFile* file, const char* text)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    file->contents += text;
    return strlen(text);
}

int MemFileVPrintf(MemFile* file, const char* format, va_list args)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    return VPrintfLocked(store, file, format, args);
}

int MemFilePrintf(MemFile* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = MemFileVPrintf(file, format, args);
    va_end(args);
    return n;
}

long MemFileAppend(const char* name, const char* text)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    MemFile* file = OpenLocked(store, name, "a");
    if (!file)
        return -1;
    file->contents += text;
    return long(strlen(text));
}

int MemFileVAppendf(const char* name, const char* format, va_list args)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    MemFile* file = OpenLocked(store, name, "a");
    if (!file)
        return -1;
    return VPrintfLocked(store, file, format, args);
}

int MemFileAppendf(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = MemFileVAppendf(name, format, args);
    va_end(args);
    return n;
}

int MemFileAppendTimedf(const char* name, const char* format, ...)
{
    char stamp[1023] = "";
    time_t now = time(nullptr);
    struct tm local;
    // When the local time or its locale formatting fails, the stamp is empty and the line starts
    // with "[] ".
    if (!localtime_r(&now, &local) || strftime(stamp, sizeof stamp, "%c", &local) == 0)
        stamp[0] = '\0';
    // The stamp and the message are two locked steps: another thread's text
    // may fall between them.
    MemFileAppendf(name, "[%s] ", stamp);
    va_list args;
    va_start(args, format);
    // The count returned covers only the message, not the stamp.
    int n = MemFileVAppendf(name, format, args);
    va_end(args);
    return n;
}

const char* MemFileGetContents(const char* name)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    auto it = store.files.find(name);
    // Null for an unknown name.
    return it == store.files.end() ? nullptr : it->second.contents.c_str();
}

int MemFileDelete(const char* name)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // 0 when a file was removed, -1 when no file had that name.
    return store.files.erase(name) ? 0 : -1;
}

void MemFileDeleteByPrefix(const char* prefix)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    size_t len = strlen(prefix);
    // erase returns the next iterator, so the loop stays valid while removing; an empty prefix
    // removes every file.
    for (auto it = store.files.begin(); it != store.files.end();) {
        if (it->first.compare(0, len, prefix) == 0)
            it = store.files.erase(it);
        else
            ++it;
    }
}

int MemFileEnumerate(const char* path, EnumerateFilesCallbackIF* callback)
{
    MemFileStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // Names are reported after the path and one separator: with path "saves", "saves/a.ini" is
    // reported as "a.ini". A name equal to the path or shorter than the path plus one character is
    // skipped.
    size_t skip = strlen(path) + 1;
    for (const auto& [name, file] : store.files) {
        if (name == path || name.find(path) == std::string::npos || name.size() < skip)
            continue;
        callback->OnFile(name.c_str() + skip, 2, path);
    }
    return 1;
}
